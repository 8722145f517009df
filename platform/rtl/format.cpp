/*
 * Expands a format string in one pass from left to right, copying plain characters and replacing
 * each percent item by one argument. Within an item the order is index, left flag, width,
 * precision, type, and all parts move the same read position and argument position. An argument
 * must have exactly the kind its type letter asks for; integers are not converted to floats.
 * Floating values go to FloatToStrF, integers and texts are formatted here, and padding to the
 * width comes last.
 */
#include "platform/rtl/format.h"

#include "platform/rtl/floatformat.h"

namespace kivo::rtl {

namespace {

[[noreturn]] void invalidFormat(const QString &fmt)
{
    throw EConvertError(QStringLiteral("Format '%1' ungültig oder nicht kompatibel mit Argument").arg(fmt));
}

[[noreturn]] void argumentMissing(const QString &fmt)
{
    throw EConvertError(QStringLiteral("Kein Argument für Format '%1'").arg(fmt));
}

QString padDigits(QString digits, int precision)
{
    while (digits.size() < precision)
        digits.prepend(QLatin1Char('0'));
    return digits;
}

// Negative arguments from 32-bit types keep 32 bits, so -1 as int gives FFFFFFFF with %x, whereas
// a wide -1 gives sixteen F.
quint64 asUnsigned(const FormatArg &arg)
{
    if (arg.integer() < 0 && !arg.isWide())
        return static_cast<quint32>(static_cast<qint32>(arg.integer()));
    return static_cast<quint64>(arg.integer());
}

} // namespace

QString Format(const QString &Fmt, const QList<FormatArg> &Args, const FormatSettings &Settings)
{
    QString out;
    qsizetype argIndex = 0;
    const qsizetype n = Fmt.size();
    qsizetype i = 0;

    auto nextArg = [&]() -> const FormatArg & {
        if (argIndex < 0 || argIndex >= Args.size())
            argumentMissing(Fmt);
        // Moves on after use, so an explicit index also sets where later items continue: "%1:s %s"
        // takes arguments 1 and 2, counted from 0.
        return Args[argIndex++];
    };
    // Reads digits or "*"; returns false when neither is there.
    auto readNumber = [&](int &value) -> bool {
        if (i < n && Fmt[i] == QLatin1Char('*')) {
            ++i;
            const FormatArg &a = nextArg();
            // a negative width left-justifies; beyond the bound (either way) the item is broken
            if (a.kind() != FormatArg::Kind::Integer || a.integer() > kMaxFormatWidth || a.integer() < -kMaxFormatWidth)
                invalidFormat(Fmt);
            value = static_cast<int>(a.integer());
            return true;
        }
        if (i >= n || Fmt[i] < QLatin1Char('0') || Fmt[i] > QLatin1Char('9'))
            return false;
        qint64 v = 0;
        while (i < n && Fmt[i] >= QLatin1Char('0') && Fmt[i] <= QLatin1Char('9')) {
            v = v * 10 + (Fmt[i].unicode() - '0');
            // Checking after each digit stops a long number before v can overflow.
            if (v > kMaxFormatWidth)
                invalidFormat(Fmt);
            ++i;
        }
        value = static_cast<int>(v);
        return true;
    };

    while (i < n) {
        const QChar c = Fmt[i];
        if (c != QLatin1Char('%')) {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i >= n)
            invalidFormat(Fmt);
        if (Fmt[i] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }

        bool left = false;
        int width = 0;
        int precision = -1;
        int number = 0;
        bool widthDone = false;
        // The first number may be an index or a width, and only a colon behind it decides: "%2:d"
        // selects argument 2, "%2d" sets width 2.
        if (readNumber(number)) {
            if (i < n && Fmt[i] == QLatin1Char(':')) {
                argIndex = number;
                ++i;
            } else {
                width = number;
                widthDone = true;
            }
        }
        if (!widthDone) {
            if (i < n && Fmt[i] == QLatin1Char('-')) {
                left = true;
                ++i;
            }
            if (readNumber(number))
                width = number;
        }
        if (i < n && Fmt[i] == QLatin1Char('.')) {
            ++i;
            // A point without a number means precision 0, which differs from no point at all (-1):
            // "%.f" shows no decimals, "%f" shows two.
            if (!readNumber(precision))
                precision = 0;
        }
        if (width < 0) { // "*" gave a negative width
            left = true;
            width = -width;
        }
        if (precision < -1)
            precision = -1;
        if (i >= n)
            invalidFormat(Fmt);
        const QChar type = Fmt[i].toLower();
        ++i;

        // Fetched after the stars, so "%*.*f" consumes width, precision and value in that order.
        const FormatArg &arg = nextArg();
        QString text;
        switch (type.unicode()) {
        case 'd': {
            if (arg.kind() != FormatArg::Kind::Integer)
                invalidFormat(Fmt);
            const qint64 v = arg.integer();
            // Negating in unsigned arithmetic also works for the smallest qint64, whose positive
            // counterpart does not fit the signed type.
            const quint64 magnitude = v < 0 ? 0 - static_cast<quint64>(v) : static_cast<quint64>(v);
            // Padded before the minus is added, so the precision counts digits only: -5 with
            // "%.3d" gives "-005".
            text = padDigits(QString::number(magnitude), precision);
            if (v < 0)
                text.prepend(QLatin1Char('-'));
            break;
        }
        case 'u':
            if (arg.kind() != FormatArg::Kind::Integer)
                invalidFormat(Fmt);
            text = padDigits(QString::number(asUnsigned(arg)), precision);
            break;
        case 'x':
            if (arg.kind() != FormatArg::Kind::Integer)
                invalidFormat(Fmt);
            text = padDigits(QString::number(asUnsigned(arg), 16).toUpper(), precision);
            break;
        case 's':
            if (arg.kind() != FormatArg::Kind::String)
                invalidFormat(Fmt);
            text = precision >= 0 ? arg.string().left(precision) : arg.string();
            break;
        case 'f':
        case 'n':
        case 'm':
        case 'e':
        case 'g': {
            if (arg.kind() != FormatArg::Kind::Float)
                invalidFormat(Fmt);
            const double v = arg.floating();
            // With precision 18 the E form appears only for more than 18 integer digits.
            if (type == QLatin1Char('f'))
                text = FloatToStrF(v, TFloatFormat::ffFixed, 18, precision < 0 ? 2 : precision, Settings);
            else if (type == QLatin1Char('n'))
                text = FloatToStrF(v, TFloatFormat::ffNumber, 18, precision < 0 ? 2 : precision, Settings);
            else if (type == QLatin1Char('m'))
                text = FloatToStrF(v, TFloatFormat::ffCurrency, 18,
                                   precision < 0 ? Settings.CurrencyDecimals : precision, Settings);
            else if (type == QLatin1Char('e'))
                text = FloatToStrF(v, TFloatFormat::ffExponent, precision < 1 ? 15 : precision, 3, Settings);
            else
                text = FloatToStrF(v, TFloatFormat::ffGeneral, precision < 1 ? 15 : precision, 0, Settings);
            break;
        }
        default:
            invalidFormat(Fmt);
        }

        // Width is a minimum; longer text is kept whole.
        if (width > text.size()) {
            const QString pad(width - text.size(), QLatin1Char(' '));
            text = left ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}

} // namespace kivo::rtl
