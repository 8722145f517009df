#pragma once
// Logging category of the till's controls and common dialogs.
#include <QLoggingCategory>

namespace kivo {
Q_DECLARE_LOGGING_CATEGORY(lcUi)
}
