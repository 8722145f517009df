#pragma once
// The amounts of one receipt line under its receipt's header: the quantity times the unit price, less the line's
// two discounts and rounded to the cent, is the gross amount on a gross receipt and the net amount on a net one;
// the other follows with the line's VAT rate. The line dataset shows them as its calculated fields, and the
// header's goods, cost and labour sums add them up with the header as it is at that moment.
#include "ui/tools/kivo_tools.h"

namespace kivo {

struct TLineAmounts
{
    double Net = 0;
    double Gross = 0;
};

inline TLineAmounts LineAmounts(double Menge, double EPreis, double Rabatt, double Rabatt2, double Rate,
                                bool GrossReceipt)
{
    double a = Menge * EPreis;
    if (Rabatt != 0)
        a = a - Rabatt * a / 100;
    if (Rabatt2 != 0)
        a = a - Rabatt2 * a / 100;
    const double f = tools::RoundDecimals(a, 2);
    if (GrossReceipt)
        return {f - tools::RoundDecimals(Rate * f / (Rate + 100), 2), f};
    return {f, tools::RoundDecimals(f * (Rate + 100) / 100, 2)};
}

} // namespace kivo
