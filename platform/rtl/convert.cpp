#include "platform/rtl/convert.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace kivo::rtl {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Parses into an unsigned magnitude; hexadecimal numbers may use the whole width (limit = 2^bits - 1),
// decimal ones up to the signed limit.
bool parseInteger(const QString &s, int bits, qint64 &out)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n && isBlank(s[i]))
        ++i;
    bool negative = false;
    if (i < n && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < n && s[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && s[i] == QLatin1Char('0') &&
               (s[i + 1] == QLatin1Char('x') || s[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    if (i >= n)
        return false;
    const quint64 hexLimit = bits == 64 ? std::numeric_limits<quint64>::max() : 0xFFFFFFFFull;
    const quint64 decLimit = bits == 64 ? static_cast<quint64>(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0)
                                        : 0x7FFFFFFFull + (negative ? 1 : 0);
    const quint64 limit = base == 16 ? hexLimit : decLimit;
    quint64 v = 0;
    for (; i < n; ++i) {
        const int d = base == 16 ? HexDigitValue(s[i])
                                 : (s[i] >= QLatin1Char('0') && s[i] <= QLatin1Char('9') ? s[i].unicode() - '0' : -1);
        if (d < 0)
            return false;
        if (v > (limit - static_cast<quint64>(d)) / static_cast<quint64>(base))
            return false;
        v = v * static_cast<quint64>(base) + static_cast<quint64>(d);
    }
    if (base == 16 && bits == 32)
        v = static_cast<quint64>(static_cast<qint64>(static_cast<qint32>(static_cast<quint32>(v))));
    const qint64 signedValue = static_cast<qint64>(v);
    out = negative ? static_cast<qint64>(0 - static_cast<quint64>(signedValue)) : signedValue;
    return true;
}

[[noreturn]] void invalidInteger(const QString &s)
{
    throw EConvertError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(s));
}

} // namespace

bool TryStrToInt(const QString &S, int &Value)
{
    qint64 v = 0;
    if (!parseInteger(S, 32, v))
        return false;
    Value = static_cast<int>(v);
    return true;
}

bool TryStrToInt64(const QString &S, qint64 &Value)
{
    return parseInteger(S, 64, Value);
}

int StrToInt(const QString &S)
{
    int v = 0;
    if (!TryStrToInt(S, v))
        invalidInteger(S);
    return v;
}

qint64 StrToInt64(const QString &S)
{
    qint64 v = 0;
    if (!TryStrToInt64(S, v))
        invalidInteger(S);
    return v;
}

int StrToIntDef(const QString &S, int Default)
{
    int v = 0;
    return TryStrToInt(S, v) ? v : Default;
}

qint64 StrToInt64Def(const QString &S, qint64 Default)
{
    qint64 v = 0;
    return TryStrToInt64(S, v) ? v : Default;
}

QString IntToStr(qint64 Value)
{
    return QString::number(Value);
}

bool TryStrToFloat(const QString &S, double &Value, const FormatSettings &Settings)
{
    qsizetype i = 0;
    qsizetype n = S.size();
    while (i < n && isBlank(S[i]))
        ++i;
    while (n > i && isBlank(S[n - 1]))
        --n;
    // Build the plain ASCII form "-123.45e-6" and let the correctly rounding parser read it.
    std::string text;
    if (i < n && (S[i] == QLatin1Char('-') || S[i] == QLatin1Char('+'))) {
        if (S[i] == QLatin1Char('-'))
            text.push_back('-');
        ++i;
    }
    int mantissaDigits = 0;
    bool point = false;
    for (; i < n; ++i) {
        const QChar c = S[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            text.push_back(static_cast<char>(c.unicode()));
            ++mantissaDigits;
        } else if (c == Settings.DecimalSeparator && !point) {
            point = true;
            text.push_back('.');
        } else {
            break;
        }
    }
    if (mantissaDigits == 0)
        return false;
    if (i < n && (S[i] == QLatin1Char('e') || S[i] == QLatin1Char('E'))) {
        text.push_back('e');
        ++i;
        if (i < n && (S[i] == QLatin1Char('-') || S[i] == QLatin1Char('+'))) {
            text.push_back(static_cast<char>(S[i].unicode()));
            ++i;
        }
        int expDigits = 0;
        for (; i < n && S[i] >= QLatin1Char('0') && S[i] <= QLatin1Char('9'); ++i, ++expDigits)
            text.push_back(static_cast<char>(S[i].unicode()));
        if (expDigits == 0)
            return false;
    }
    if (i != n)
        return false;
    double v = 0.0;
    const char *first = text.data();
    const char *last = text.data() + text.size();
    const auto res = std::from_chars(first, last, v);
    if (res.ec != std::errc() || res.ptr != last || !std::isfinite(v))
        return false;
    Value = v;
    return true;
}

double StrToFloat(const QString &S, const FormatSettings &Settings)
{
    double v = 0.0;
    if (!TryStrToFloat(S, v, Settings))
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(S));
    return v;
}

double StrToFloatDef(const QString &S, double Default, const FormatSettings &Settings)
{
    double v = 0.0;
    return TryStrToFloat(S, v, Settings) ? v : Default;
}

int HexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace kivo::rtl
