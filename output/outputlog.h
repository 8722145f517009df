#pragma once
#include <QLoggingCategory>

namespace kivo {
// Log categories of the receipt output: the serial ports and devices, and the receipt renderer.
Q_DECLARE_LOGGING_CATEGORY(lcSerial)
Q_DECLARE_LOGGING_CATEGORY(lcOutput)
} // namespace kivo
