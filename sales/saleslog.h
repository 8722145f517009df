#pragma once
#include <QLoggingCategory>

namespace kivo {
// Log category of the sales window and its dialogs.
Q_DECLARE_LOGGING_CATEGORY(lcSales)
} // namespace kivo
