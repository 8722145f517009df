#pragma once
#include <QLoggingCategory>

namespace kivo {
// Log category of the booking engine (part of the fiscal subsystem's "kivo.fiscal").
Q_DECLARE_LOGGING_CATEGORY(lcKasse)
} // namespace kivo
