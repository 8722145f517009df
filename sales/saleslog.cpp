#include "sales/saleslog.h"

namespace kivo {
Q_LOGGING_CATEGORY(lcSales, "kivo.sales")
} // namespace kivo
