#include "fiscal/kivokasselog.h"

namespace kivo {
Q_LOGGING_CATEGORY(lcKasse, "kivo.fiscal")
} // namespace kivo
