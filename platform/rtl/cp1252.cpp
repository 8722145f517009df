#include "platform/rtl/cp1252.h"

#include <QList>

#include <array>

namespace kivo::rtl {

namespace {

// 0x80 to 0x9F; the unassigned bytes map to the C1 control of the same value.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

QString Cp1252Decode(const QByteArray &Bytes)
{
    QString out;
    out.reserve(Bytes.size());
    for (const char ch : Bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out += QChar(b >= 0x80 && b <= 0x9F ? kHigh[b - 0x80] : char16_t(b));
    }
    return out;
}

int Cp1252Byte(char32_t CodePoint)
{
    if (CodePoint < 0x80 || (CodePoint >= 0xA0 && CodePoint <= 0xFF))
        return static_cast<int>(CodePoint);
    for (size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == CodePoint)
            return static_cast<int>(0x80 + i);
    return -1;
}

QByteArray Cp1252Encode(const QString &Text)
{
    QByteArray out;
    out.reserve(Text.size());
    const QList<uint> codePoints = Text.toUcs4(); // a lone surrogate becomes U+FFFD, hence "?"
    for (const uint cp : codePoints) {
        const int b = Cp1252Byte(cp);
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

} // namespace kivo::rtl
