#include "output/outputlog.h"

namespace kivo {
Q_LOGGING_CATEGORY(lcSerial, "kivo.serial")
Q_LOGGING_CATEGORY(lcOutput, "kivo.output")
} // namespace kivo
