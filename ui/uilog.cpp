/*
 * Defines the logging category that ui/uilog.h declares for other sources.
 */
#include "ui/uilog.h"

namespace kivo {
Q_LOGGING_CATEGORY(lcUi, "kivo.ui")
}
