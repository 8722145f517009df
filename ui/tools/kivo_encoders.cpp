// Base32 and Base64 forms, the RKSV OCR code, the byte swap and the escape decoder.
#include "ui/tools/kivo_tools.h"

#include "platform/rtl/convert.h"

#include <QStringList>
#include <QtEndian>

#include <algorithm>

namespace kivo::tools {

// Reads each 5 bytes as one 40-bit group and writes it as eight 5-bit digits, highest bits first.
// The byte 0x66 alone gives the bits 01100 110(00), which are digits 12 and 24, so the result is
// "MY======".
QString BytesToBase32(const QByteArray &Bytes)
{
    static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    // Characters kept for a final group of 1 to 5 real bytes.
    static const int Kept[] = {0, 2, 4, 5, 7, 8};
    QString out;
    // The exact final length: 6 bytes need (6 + 4) / 5 = 2 groups, so 16 characters.
    out.reserve((Bytes.size() + 4) / 5 * 8);
    for (qsizetype at = 0; at < Bytes.size(); at += 5) {
        const int real = static_cast<int>(std::min<qsizetype>(5, Bytes.size() - at));
        quint64 group = 0;
        // Runs five times for a short group too; the zero fill keeps the real bytes at the top of
        // the 40 bits, where the shifts below expect them. The cast stops bytes from 0x80 up from
        // being sign-extended into the group.
        for (int i = 0; i < 5; ++i)
            group = (group << 8) | (i < real ? static_cast<unsigned char>(Bytes[at + i]) : 0u);
        for (int i = 0; i < 8; ++i) {
            if (i < Kept[real])
                out += QLatin1Char(Alphabet[(group >> (35 - 5 * i)) & 0x1F]);
            else
                out += QLatin1Char('=');
        }
    }
    return out;
}

QString Base64ToBase32(const QString &Base64)
{
    // By default fromBase64 skips characters outside the standard alphabet, so malformed text
    // gives the Base32 of whatever could be decoded, not an error.
    return BytesToBase32(QByteArray::fromBase64(Base64.toLatin1()));
}

QString Base64EncodeBytes(const QByteArray &Bytes)
{
    return QString::fromLatin1(Bytes.toBase64());
}

QString Base64UrlEncodeBytes(const QByteArray &Bytes)
{
    return QString::fromLatin1(Bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString Base64UrlEncodeString(const QString &Text)
{
    return Base64UrlEncodeBytes(Text.toLatin1());
}

QString RKSVCodeToOCR(const QString &Code)
{
    // "_" + 13 fields: the split gives an empty part before the first "_" and the fields 1 to 13.
    QStringList parts = Code.split(QLatin1Char('_'));
    if (parts.size() != 14 || !parts.first().isEmpty())
        return QString();
    // The empty first part makes the list index equal to the field number; it also makes the join
    // below put the leading "_" back.
    for (const int field : {10, 12, 13})
        parts[field] = Base64ToBase32(parts[field]);
    return parts.join(QLatin1Char('_'));
}

void SwapInt64BigEndian(qint64 &Value)
{
    Value = qbswap(Value);
}

namespace {

// Gives -1 for anything but an ASCII octal digit, so callers test for >= 0.
int octalDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('7') ? c.unicode() - '0' : -1;
}

} // namespace

// Works in one pass from left to right: each branch moves i past what it consumed, and decoded
// output is never read again. An escaped backslash followed by n therefore gives a backslash and
// an n, not a line feed.
QString DecodeEscapeString(const QString &Text)
{
    QString out;
    out.reserve(Text.size());
    const qsizetype n = Text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = Text[i];
        if (c != QLatin1Char('\\') || i + 1 >= n) {
            out += c; // plain character, or a backslash that ends the text
            ++i;
            continue;
        }
        const QChar e = Text[i + 1];
        switch (e.unicode()) {
        case '"':
        case '\'':
        case '?':
        case '\\':
            out += e;
            i += 2;
            continue;
        case 'a':
            out += QChar(7);
            i += 2;
            continue;
        case 'b':
            out += QChar(8);
            i += 2;
            continue;
        case 'f':
            out += QChar(12);
            i += 2;
            continue;
        case 'n':
            out += QChar(10);
            i += 2;
            continue;
        case 'r':
            out += QChar(13);
            i += 2;
            continue;
        case 't':
            out += QChar(9);
            i += 2;
            continue;
        case 'v':
            out += QChar(11);
            i += 2;
            continue;
        case 'x': {
            qsizetype j = i + 2;
            int code = 0;
            int digits = 0;
            // Stops after two digits: "\x1B5" gives character 27 and then a plain "5".
            while (j < n && digits < 2 && rtl::HexDigitValue(Text[j]) >= 0) {
                code = code * 16 + rtl::HexDigitValue(Text[j]);
                ++j;
                ++digits;
            }
            if (digits == 0) {
                out += QLatin1String("\\x");
                i += 2;
            } else {
                out += QChar(code);
                i = j;
            }
            continue;
        }
        default:
            break;
        }
        // The first digit is e itself, so at least one digit is always read: "\101" gives 1 * 64 +
        // 0 * 8 + 1 = 65, "A".
        if (octalDigit(e) >= 0) {
            qsizetype j = i + 1;
            int code = 0;
            int digits = 0;
            while (j < n && digits < 3 && octalDigit(Text[j]) >= 0) {
                code = code * 8 + octalDigit(Text[j]);
                ++j;
                ++digits;
            }
            out += QChar(code);
            i = j;
            continue;
        }
        out += c;
        out += e;
        i += 2;
    }
    return out;
}

} // namespace kivo::tools
