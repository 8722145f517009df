#pragma once
#include <QLoggingCategory>

namespace kivo {
// Log category of the translation look-ups and message texts.
Q_DECLARE_LOGGING_CATEGORY(lcTexts)
} // namespace kivo
