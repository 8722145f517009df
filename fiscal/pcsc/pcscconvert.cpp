#include "fiscal/pcsc/pcscconvert.h"

namespace kivo::pcsc {

namespace {

template <typename Char> bool splitNames(const Char *Names, qsizetype Size, QStringList &List)
{
    List.clear();
    if (!Names || Size < 2 || Names[Size - 1] != 0 || Names[Size - 2] != 0) {
        // a list of no names is one zero
        return Names && Size == 1 && Names[0] == 0;
    }
    qsizetype start = 0;
    for (qsizetype i = 0; i < Size - 1; ++i) {
        if (Names[i] != 0)
            continue;
        if (i > start) {
            if constexpr (sizeof(Char) == 1)
                List << QString::fromUtf8(reinterpret_cast<const char *>(Names + start), i - start);
            else
                List << QString(reinterpret_cast<const QChar *>(Names + start), i - start);
        }
        start = i + 1;
    }
    return true;
}

} // namespace

bool PCSCMultiStringToList(const char16_t *Names, qsizetype Size, QStringList &List)
{
    return splitNames(Names, Size, List);
}

bool PCSCMultiStringToList(const char *Names, qsizetype Size, QStringList &List)
{
    return splitNames(Names, Size, List);
}

QString BytesToHexText(const QByteArray &Bytes)
{
    return QString::fromLatin1(Bytes.toHex(' ').toUpper());
}

QString BytesToDigitText(const QByteArray &Bytes)
{
    QString digits;
    for (QChar c : QString::fromLatin1(Bytes.toHex()))
        if (c.isDigit())
            digits += c;
    return digits;
}

int HexCharValue(QChar C)
{
    const char16_t c = C.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

QByteArray HexTextToBytes(const QString &Text)
{
    QList<int> nibbles;
    for (QChar c : Text) {
        const int v = HexCharValue(c);
        if (v >= 0)
            nibbles << v;
    }
    if (nibbles.size() % 2)
        nibbles.prepend(0);
    QByteArray bytes;
    bytes.reserve(nibbles.size() / 2);
    for (qsizetype i = 0; i < nibbles.size(); i += 2)
        bytes.append(char((nibbles.at(i) << 4) | nibbles.at(i + 1)));
    return bytes;
}

} // namespace kivo::pcsc
