#pragma once
#include <QLoggingCategory>

namespace kivo {
// Log category of the start-up, the data module, the tenant object and the settings stores.
Q_DECLARE_LOGGING_CATEGORY(lcCore)
} // namespace kivo
