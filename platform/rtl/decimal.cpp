/*
 * Splits a double into sign, digit string and decimal exponent, so that rounding and cutting work
 * on text instead of binary fractions. A value passes through toDecimal, then roundAt, and
 * integerDigits and fractionDigits read out the result. Rounding strips trailing zeros again,
 * because an empty digit string is what marks zero.
 */
#include "platform/rtl/decimal_p.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace kivo::rtl::detail {

namespace {

void stripTrailingZeros(Decimal &d)
{
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty())
        d.exponent = 0;
}

} // namespace

Decimal toDecimal(double value, int significant)
{
    Decimal d;
    if (std::isnan(value)) {
        d.nan = true;
        return d;
    }
    d.negative = std::signbit(value);
    if (std::isinf(value)) {
        d.inf = true;
        return d;
    }
    if (value == 0.0)
        return d;
    if (significant < 1)
        significant = 1;
    if (significant > 17)
        significant = 17;

    char buf[64];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, significant - 1);
    const char *p = buf;
    const char *end = res.ptr;
    // "d.ddddde+XX"
    while (p < end && *p != 'e') {
        if (*p >= '0' && *p <= '9')
            d.digits.push_back(*p);
        ++p;
    }
    int exp10 = 0;
    if (p < end && *p == 'e')
        exp10 = std::atoi(std::string(p + 1, end).c_str());
    // The text has one digit before the point and Decimal has none, hence the plus one: 1234.5
    // gives e+03, digits "12345", exponent 4.
    d.exponent = exp10 + 1;
    stripTrailingZeros(d);
    return d;
}

void roundAt(Decimal &d, int keep)
{
    if (d.isSpecial() || d.digits.empty() || keep >= static_cast<int>(d.digits.size()))
        return;
    // The cut lies left of even the first digit's neighbour, so the value is below half a unit:
    // 0.04 without decimals has keep -1.
    if (keep < 0) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') {
            d.digits[static_cast<size_t>(i)] = '0';
            --i;
        }
        // The carry ran past the first digit, or no digit was kept: 9.96 to one decimal becomes
        // "1" with exponent 2, 0.7 to none becomes "1" with exponent 1.
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            d.exponent += 1;
        } else {
            ++d.digits[static_cast<size_t>(i)];
        }
    }
    stripTrailingZeros(d);
}

std::string integerDigits(const Decimal &d)
{
    if (d.digits.empty() || d.exponent <= 0)
        return {};
    std::string s;
    for (int i = 0; i < d.exponent; ++i)
        s.push_back(i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(i)] : '0');
    return s;
}

std::string fractionDigits(const Decimal &d, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i) {
        // A negative index is a zero between the point and the first digit: 0.05 has exponent -1.
        const int idx = d.exponent + i;
        s.push_back(idx >= 0 && idx < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(idx)] : '0');
    }
    return s;
}

} // namespace kivo::rtl::detail
