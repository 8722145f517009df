#pragma once
#include <QLoggingCategory>

namespace kivo::db {
Q_DECLARE_LOGGING_CATEGORY(lcDb)
}
