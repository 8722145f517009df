/*
 * Turns doubles into display text, either in one of five fixed forms or after a mask. Both ways
 * convert the value to at most 15 decimal digits, answer NaN and infinity at once, round the
 * digits and only then decide about the sign, so that the sign depends on the rounded value. The
 * fixed forms build an unsigned body and add the minus or the currency pattern last. A mask is
 * split into sections, one is chosen by the value's sign, analyse counts its placeholders, and
 * renderSection walks it again to put the digits in place. Separators and currency come from the
 * settings passed in.
 */
#include "platform/rtl/floatformat.h"

#include "platform/rtl/decimal_p.h"

#include <QStringList>

#include <algorithm>

namespace kivo::rtl {

using detail::Decimal;

namespace {

constexpr int kBaseDigits = 15;

QString specialText(const Decimal &d)
{
    if (d.nan)
        return QStringLiteral("NAN");
    return d.negative ? QStringLiteral("-INF") : QStringLiteral("INF");
}

QString latin(const std::string &s)
{
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// Integer digits with the thousands separator every three digits.
QString grouped(const std::string &digits, QChar separator)
{
    QString out;
    const int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        out += QLatin1Char(digits[static_cast<size_t>(i)]);
        const int remaining = n - 1 - i;
        // A null separator switches grouping off. The test on the remaining digits keeps a
        // separator from ending the number: "1234567" is cut after 1 and after 4.
        if (!separator.isNull() && remaining > 0 && remaining % 3 == 0)
            out += separator;
    }
    return out;
}

// Pads the exponent to minDigits without counting the sign; a longer exponent is kept whole.
// Exponent 4 with plusAlways and two digits gives "+04".
QString exponentText(int exponent, bool plusAlways, int minDigits)
{
    QString s;
    if (exponent < 0)
        s += QLatin1Char('-');
    else if (plusAlways)
        s += QLatin1Char('+');
    QString digits = QString::number(exponent < 0 ? -exponent : exponent);
    while (digits.size() < minDigits)
        digits.prepend(QLatin1Char('0'));
    return s + digits;
}

// General form of an already rounded decimal; no sign.
QString generalText(const Decimal &d, int precision, int expDigits, const FormatSettings &fs)
{
    if (d.isZero())
        return QStringLiteral("0");
    const int n = static_cast<int>(d.digits.size());
    // The exponent counts the digits before the point, so numbers with more integer digits than
    // the precision go scientific. At the small end 0.0001 has exponent -3 and stays "0,0001",
    // while 0.00001 has -4 and becomes "1E-5".
    if (d.exponent > precision || d.exponent < -3) {
        QString s{QLatin1Char(d.digits[0])};
        if (n > 1)
            s += fs.DecimalSeparator + latin(d.digits.substr(1));
        return s + QLatin1Char('E') + exponentText(d.exponent - 1, false, expDigits);
    }
    QString intPart = d.exponent > 0 ? latin(detail::integerDigits(d)) : QStringLiteral("0");
    const int fracCount = n - d.exponent; // digits after the point, leading zeros included
    if (fracCount <= 0)
        return intPart;
    return intPart + fs.DecimalSeparator + latin(detail::fractionDigits(d, fracCount));
}

QString exponentForm(const Decimal &d, int precision, int expDigits, const FormatSettings &fs)
{
    std::string digits = d.digits;
    // Stripped zeros come back here, since this form shows exactly precision digits. It also makes
    // digits[0] valid for zero, whose digit string is empty; precision must therefore be at least
    // 1, which FloatToStrF ensures.
    digits.resize(static_cast<size_t>(precision), '0');
    QString s{QLatin1Char(digits[0])};
    if (precision > 1)
        s += fs.DecimalSeparator + latin(digits.substr(1));
    return s + QLatin1Char('E') + exponentText(d.isZero() ? 0 : d.exponent - 1, true, expDigits);
}

// Expects the number without a sign, as the negative patterns place the minus or the brackets
// themselves. Codes without a case of their own use the default pattern: 3 for positive amounts
// and 8 for negative ones.
QString withCurrency(const QString &number, bool negative, const FormatSettings &fs)
{
    const QString &c = fs.CurrencyString;
    if (!negative) {
        switch (fs.CurrencyFormat) {
        case 0:
            return c + number;
        case 1:
            return number + c;
        case 2:
            return c + QLatin1Char(' ') + number;
        default:
            return number + QLatin1Char(' ') + c;
        }
    }
    const QString m = QStringLiteral("-");
    switch (fs.NegCurrFormat) {
    case 0:
        return QLatin1Char('(') + c + number + QLatin1Char(')');
    case 1:
        return m + c + number;
    case 2:
        return c + m + number;
    case 3:
        return c + number + m;
    case 4:
        return QLatin1Char('(') + number + c + QLatin1Char(')');
    case 5:
        return m + number + c;
    case 6:
        return number + m + c;
    case 7:
        return number + c + m;
    case 9:
        return m + c + QLatin1Char(' ') + number;
    case 10:
        return number + QLatin1Char(' ') + c + m;
    case 11:
        return c + QLatin1Char(' ') + number + m;
    case 12:
        return c + QLatin1Char(' ') + m + number;
    case 13:
        return number + m + QLatin1Char(' ') + c;
    case 14:
        return QStringLiteral("(") + c + QLatin1Char(' ') + number + QLatin1Char(')');
    case 15:
        return QLatin1Char('(') + number + QLatin1Char(' ') + c + QLatin1Char(')');
    default:
        return m + number + QLatin1Char(' ') + c; // 8
    }
}

// ---- masks ------------------------------------------------------------------------------

struct MaskInfo
{
    // Filled by analyse and read by renderSection. The placeholder counts must be complete before
    // the first digit is written, because the place value of an integer placeholder depends on how
    // many follow it.
    int intPlaceholders = 0;
    int firstIntZero = -1; // index of the first "0" among the integer placeholders
    int decPlaceholders = 0;
    int lastDecZero = -1; // index of the last "0" among the decimal placeholders
    bool hasPoint = false;
    bool thousands = false;
    bool scientific = false;
    int expDigits = 0;
};

bool isQuote(QChar c)
{
    return c == QLatin1Char('\'') || c == QLatin1Char('"');
}

// Splits at ";" outside quotes.
QStringList splitSections(const QString &mask)
{
    // Quotes stay in the section text, since analyse and renderSection need them to recognise
    // literals. There is at least one section, and empty ones are kept: ";;0" gives "", "" and
    // "0". An unclosed quote runs to the end of the mask, semicolons included.
    QStringList sections;
    QString current;
    QChar quote;
    for (QChar c : mask) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (isQuote(c)) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            sections << current;
            current.clear();
            continue;
        }
        current += c;
    }
    sections << current;
    return sections;
}

// An E counts as an exponent only with a sign right behind it; any other E is ordinary text. The
// bounds check comes before the look at the next character.
bool isExponentAt(const QString &s, qsizetype i)
{
    return (s[i] == QLatin1Char('E') || s[i] == QLatin1Char('e')) && i + 1 < s.size() &&
           (s[i + 1] == QLatin1Char('+') || s[i + 1] == QLatin1Char('-'));
}

// Must skip quotes and recognise the exponent by the same rules as the loop in renderSection, or
// the counts would no longer match the placeholders met there.
MaskInfo analyse(const QString &section)
{
    MaskInfo m;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (isQuote(c)) {
            const qsizetype close = section.indexOf(c, i + 1);
            i = close < 0 ? section.size() : close;
            continue;
        }
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (!m.hasPoint) {
                if (c == QLatin1Char('0') && m.firstIntZero < 0)
                    m.firstIntZero = m.intPlaceholders;
                ++m.intPlaceholders;
            } else {
                if (c == QLatin1Char('0'))
                    m.lastDecZero = m.decPlaceholders;
                ++m.decPlaceholders;
            }
        } else if (c == QLatin1Char('.')) {
            m.hasPoint = true;
        } else if (c == QLatin1Char(',')) {
            // The position of the comma does not matter: one unquoted comma ahead of any exponent
            // turns on grouping for the whole integer part.
            m.thousands = true;
        } else if (isExponentAt(section, i)) {
            m.scientific = true;
            i += 2;
            while (i < section.size() && section[i] == QLatin1Char('0')) {
                ++m.expDigits;
                ++i;
            }
            m.expDigits = std::min(m.expDigits, 4);
            break; // the rest of the section is copied as text
        }
    }
    return m;
}

// Renders one section with the value's magnitude; the caller decides about the sign.
QString renderSection(const QString &section, const Decimal &value, const FormatSettings &fs, bool &isZero)
{
    const MaskInfo m = analyse(section);
    Decimal d = value;
    d.negative = false;

    std::string intDigits;
    std::string fracDigits;
    int exp10 = 0;
    if (m.scientific) {
        // Scientific form needs a digit before the point even if the mask has no placeholder
        // there. With "0.00E+00", 12345 is rounded to three digits, "123", and the exponent is 5 -
        // 1 = 4, giving "1,23E+04".
        const int intCount = std::max(m.intPlaceholders, 1);
        detail::roundSignificant(d, intCount + m.decPlaceholders);
        // Taken after rounding so that a carry counts: 9.996 under "0.00E+0" becomes 1,00E+1.
        exp10 = d.isZero() ? 0 : d.exponent - intCount;
        std::string all = d.digits;
        all.resize(static_cast<size_t>(intCount + m.decPlaceholders), '0');
        intDigits = all.substr(0, static_cast<size_t>(intCount));
        fracDigits = all.substr(static_cast<size_t>(intCount));
        isZero = d.isZero();
    } else {
        detail::roundDecimals(d, m.decPlaceholders);
        intDigits = detail::integerDigits(d);
        fracDigits = detail::fractionDigits(d, m.decPlaceholders);
        isZero = d.isZero();
        // Every integer placeholder from the first "0" on demands a digit, even a "#" behind it.
        // "#,##0" has four placeholders with the first zero at index 3, so one digit is forced;
        // "#.##" forces none, and 0.5 prints as ",5".
        const int minInt = m.firstIntZero < 0 ? 0 : m.intPlaceholders - m.firstIntZero;
        if (static_cast<int>(intDigits.size()) < minInt)
            intDigits.insert(0, static_cast<size_t>(minInt) - intDigits.size(), '0');
    }
    // Zeros behind the last "0" placeholder are optional: under "0.0##" the value 1.5 has "500"
    // and keeps "5", while 1 has "000" and keeps "0".
    const int minFrac = m.lastDecZero + 1;
    while (static_cast<int>(fracDigits.size()) > minFrac && fracDigits.back() == '0')
        fracDigits.pop_back();

    const int nInt = static_cast<int>(intDigits.size());
    const QChar sep = m.thousands && !m.scientific ? fs.ThousandSeparator : QChar();
    // Counting from the units puts the separator in the right place whatever placeholders or
    // literals the mask has: it follows a digit at position 3, 6 and so on.
    auto emitInt = [&](QString &out, int pos) { // digit at position pos (0 = units)
        out += QLatin1Char(intDigits[static_cast<size_t>(nInt - 1 - pos)]);
        if (!sep.isNull() && pos > 0 && pos % 3 == 0)
            out += sep;
    };

    QString out;
    bool pointSeen = false;
    int intIndex = 0;
    int decIndex = 0;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (isQuote(c)) {
            const qsizetype close = section.indexOf(c, i + 1);
            const qsizetype stop = close < 0 ? section.size() : close;
            out += section.mid(i + 1, stop - i - 1);
            i = stop;
            continue;
        }
        if ((c == QLatin1Char('0') || c == QLatin1Char('#')) && !pointSeen) {
            const int pos = m.intPlaceholders - 1 - intIndex;
            // Digits beyond the number of placeholders go out before the first one, so none is
            // lost: 1234 under "0" writes 1, 2 and 3 here and the 4 below.
            if (intIndex == 0) {
                for (int p = nInt - 1; p > pos; --p)
                    emitInt(out, p);
            }
            // A placeholder left of the highest digit writes nothing. Required zeros are already
            // part of intDigits, so "0" and "#" need no distinction here.
            if (pos < nInt)
                emitInt(out, pos);
            ++intIndex;
        } else if ((c == QLatin1Char('0') || c == QLatin1Char('#')) && pointSeen) {
            if (decIndex < static_cast<int>(fracDigits.size()))
                out += QLatin1Char(fracDigits[static_cast<size_t>(decIndex)]);
            ++decIndex;
        } else if (c == QLatin1Char('.') && !pointSeen) {
            pointSeen = true;
            // Without integer placeholders nothing has written the integer digits yet, so they go
            // out before the point: 12.5 under ".00" gives "12,50".
            if (m.intPlaceholders == 0) {
                for (int p = nInt - 1; p >= 0; --p)
                    emitInt(out, p);
            }
            // The separator disappears together with the last optional decimal: 3 under "0.##" is
            // "3". A second point in the section is copied as text.
            if (!fracDigits.empty())
                out += fs.DecimalSeparator;
        } else if (c == QLatin1Char(',')) {
            // grouping flag only
        } else if (m.scientific && isExponentAt(section, i)) {
            const bool plusAlways = section[i + 1] == QLatin1Char('+');
            i += 2;
            while (i < section.size() && section[i] == QLatin1Char('0'))
                ++i;
            // Steps back to the last character of the exponent, so that copying the rest starts at
            // i + 1.
            --i;
            out += c + exponentText(exp10, plusAlways, m.expDigits);
            // what follows is plain text
            for (qsizetype j = i + 1; j < section.size(); ++j) {
                const QChar t = section[j];
                if (isQuote(t)) {
                    const qsizetype close = section.indexOf(t, j + 1);
                    const qsizetype stop = close < 0 ? section.size() : close;
                    out += section.mid(j + 1, stop - j - 1);
                    j = stop;
                } else {
                    out += t;
                }
            }
            break;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

QString FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits, const FormatSettings &Settings)
{
    // At least one digit must remain, as exponentForm reads the first one. Values above 15 only
    // add zeros or raise the limit for the fixed forms, because toDecimal delivers no more than 15
    // digits.
    Precision = std::clamp(Precision, 1, 18);
    Decimal d = detail::toDecimal(Value, kBaseDigits);
    if (d.isSpecial())
        return specialText(d);

    QString body;
    switch (Format) {
    case TFloatFormat::ffGeneral:
        detail::roundSignificant(d, Precision);
        body = generalText(d, Precision, std::clamp(Digits, 0, 4), Settings);
        break;
    case TFloatFormat::ffExponent:
        detail::roundSignificant(d, Precision);
        body = exponentForm(d, Precision, std::clamp(Digits, 0, 4), Settings);
        break;
    case TFloatFormat::ffFixed:
    case TFloatFormat::ffNumber:
    case TFloatFormat::ffCurrency: {
        // More integer digits than Precision: the rounded value still has an exponent above
        // Precision, so generalText writes it in E form. 1E20 with Precision 18 has exponent 21
        // and gives "1E20"; ffCurrency still puts the currency around it.
        if (d.exponent > Precision && !d.isZero()) {
            detail::roundSignificant(d, Precision);
            body = generalText(d, Precision, 0, Settings);
            break;
        }
        const int decimals = std::clamp(Digits, 0, 18);
        detail::roundDecimals(d, decimals);
        std::string intDigits = detail::integerDigits(d);
        // A value below 1 has no integer digits, but these forms show the zero: "0,50".
        if (intDigits.empty())
            intDigits = "0";
        body = Format == TFloatFormat::ffFixed ? latin(intDigits) : grouped(intDigits, Settings.ThousandSeparator);
        if (decimals > 0)
            body += Settings.DecimalSeparator + latin(detail::fractionDigits(d, decimals));
        break;
    }
    }
    // Tested on the rounded digits: -0.004 with two decimals is already zero here and prints as
    // "0,00".
    const bool negative = d.negative && !d.isZero();
    if (Format == TFloatFormat::ffCurrency)
        return withCurrency(body, negative, Settings);
    return negative ? QLatin1Char('-') + body : body;
}

QString FloatToStr(double Value, const FormatSettings &Settings)
{
    return FloatToStrF(Value, TFloatFormat::ffGeneral, kBaseDigits, 0, Settings);
}

QString FormatFloat(const QString &Mask, double Value, const FormatSettings &Settings)
{
    const Decimal d = detail::toDecimal(Value, kBaseDigits);
    if (d.isSpecial())
        return specialText(d);

    const QStringList sections = splitSections(Mask);
    // A missing section reads as an empty one, so short masks need no special case below.
    auto section = [&](int i) { return i < sections.size() ? sections[i] : QString(); };
    const bool haveNegative = !section(1).isEmpty();
    const bool haveZero = !section(2).isEmpty();

    // Zero, negative zero included, takes the third section and negative values the second,
    // provided it has text; otherwise the first section serves them.
    int index = 0;
    if (d.isZero() && haveZero)
        index = 2;
    else if (d.negative && !d.isZero() && haveNegative)
        index = 1;

    if (section(index).isEmpty())
        return FloatToStr(Value, Settings);

    bool roundedZero = false;
    QString text = renderSection(section(index), d, Settings, roundedZero);
    if (index == 2)
        return text;
    if (roundedZero) {
        // A value that the mask rounds to zero is shown as zero: no minus sign, and in the
        // zero section when the mask has one.
        if (haveZero)
            return renderSection(section(2), Decimal{}, Settings, roundedZero);
        if (index == 1)
            return renderSection(section(0), Decimal{}, Settings, roundedZero);
        return text;
    }
    // Only the first section gets an automatic minus. The negative section must bring its own
    // mark: -1.5 under "0.00;(0.00)" gives "(1,50)".
    if (d.negative && index == 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

} // namespace kivo::rtl
