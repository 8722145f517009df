// Number and text conversion and the money rounding.
#include "ui/tools/kivo_tools.h"

#include "platform/rtl/convert.h"
#include "platform/rtl/floatformat.h"

#include <QUuid>

#include <cfloat>
#include <cmath>
#include <limits>

// The rounding bias is added in the 80-bit extended format; a narrower long double would
// round amounts such as 100.4999999999999 differently.
static_assert(std::numeric_limits<long double>::digits == 64, "long double must have a 64-bit mantissa");
// Double products must really be rounded to double before they are biased.
static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must not be kept in extended precision");

namespace kivo::tools {

double StrToFloatNoThousands(const QString &Text)
{
    const rtl::FormatSettings &fs = rtl::programFormatSettings();
    QString s = Text.trimmed();
    if (!fs.ThousandSeparator.isNull())
        s.remove(fs.ThousandSeparator);
    double v = 0.0;
    return rtl::TryStrToFloat(s, v, fs) ? v : 0.0;
}

QString FloatToStrDot(double Value)
{
    const rtl::FormatSettings &fs = rtl::programFormatSettings();
    QString s = rtl::FloatToStr(Value, fs);
    if (fs.DecimalSeparator != QLatin1Char('.')) {
        const qsizetype at = s.indexOf(fs.DecimalSeparator);
        if (at >= 0)
            s[at] = QLatin1Char('.');
    }
    return s;
}

QString NewGuidString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

qint64 RoundAwayFromZero(double Value)
{
    static constexpr long double Bias = 0.500000001L;
    if (std::isnan(Value))
        return 0;
    const long double v = Value;
    const long double r = v > 0 ? std::trunc(v + Bias) : std::trunc(v - Bias);
    constexpr long double Limit = 9223372036854775808.0L; // 2^63
    if (r >= Limit)
        return std::numeric_limits<qint64>::max();
    if (r <= -Limit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(r);
}

double RoundDecimals(double Value, int Decimals)
{
    if (Decimals < 0)
        Decimals = 0;
    if (Decimals > 9)
        Decimals = 9; // the factor is a 32-bit integer
    if (Decimals == 0)
        return static_cast<double>(RoundAwayFromZero(Value));
    qint32 factor = 1;
    for (int i = 0; i < Decimals; ++i)
        factor *= 10;
    // The product is rounded to a double first: it is the stored double that gets the bias.
    const double product = Value * static_cast<double>(factor);
    return static_cast<double>(RoundAwayFromZero(product)) / static_cast<double>(factor);
}

long double RoundToDecimals(long double Value, int Decimals)
{
    long double power = 1.0L;
    for (int i = 0; i < (Decimals < 0 ? -Decimals : Decimals); ++i)
        power *= 10.0L;
    if (Decimals < 0)
        power = 1.0L / power;
    const long double x = Value * power;
    const long double whole = std::trunc(x);
    const long double result = whole + std::trunc((x - whole) * 2.0L);
    return result / power;
}

} // namespace kivo::tools
