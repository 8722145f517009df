#include "plugin/logic/findlog.h"

Q_LOGGING_CATEGORY(lcFind, "kivo.find")
