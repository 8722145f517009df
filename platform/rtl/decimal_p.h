#pragma once
// Internal: a double as decimal digits, and decimal rounding on those digits.
//
// Every formatter works on the value's 15 significant digits (the precision a double's text
// form carries) and rounds that decimal text half away from zero. So 2.675, stored as
// 2.67499999999999982..., prints as "2,68" with two decimals, as a cashier reads the amount.

#include <string>

namespace kivo::rtl::detail {

struct Decimal
{
    bool negative = false;
    bool nan = false;
    bool inf = false;
    std::string digits; // significant digits, no leading or trailing zeros; empty means zero
    int exponent = 0;   // value = 0.<digits> * 10^exponent

    bool isSpecial() const { return nan || inf; }
    bool isZero() const { return !isSpecial() && digits.empty(); }
};

// The value rounded (to nearest) to the given number of significant digits (1 to 17).
Decimal toDecimal(double value, int significant = 15);

// Keeps `keep` leading digits, rounding half away from zero; keep <= 0 may give zero or a carry.
void roundAt(Decimal &d, int keep);
// Rounds half away from zero to `decimals` digits after the decimal point.
inline void roundDecimals(Decimal &d, int decimals)
{
    roundAt(d, d.exponent + decimals);
}
// Rounds half away from zero to `significant` significant digits.
inline void roundSignificant(Decimal &d, int significant)
{
    roundAt(d, significant);
}

// Digits before the point (no leading zeros, empty for a value below 1).
std::string integerDigits(const Decimal &d);
// Exactly `count` digits after the point (padded with zeros).
std::string fractionDigits(const Decimal &d, int count);

} // namespace kivo::rtl::detail
