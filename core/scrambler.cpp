#include "core/scrambler.h"

#include "core/installsettings.h"
#include "platform/rtl/convert.h"

namespace kivo {

namespace {

QString effectiveKey(const QString &key)
{
    return key.isEmpty() ? InstallSettings::scramblerKey() : key;
}

} // namespace

QString EncodeString(const QString &text, const QString &key)
{
    if (text.isEmpty())
        return {};
    const QString k = effectiveKey(key);
    QString result;
    result.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const uint sum = uint(text[i].unicode()) + uint(k[i % k.size()].unicode());
        result += QString::number(sum, 16).toUpper();
    }
    return result;
}

QString DecodeString(const QString &text, const QString &key, bool *ok)
{
    if (ok)
        *ok = true;
    if (text.isEmpty())
        return {};
    const QString k = effectiveKey(key);
    QString result;
    result.reserve(text.size() / 2);
    for (qsizetype i = 0; i + 2 <= text.size(); i += 2) {
        const int hi = rtl::HexDigitValue(text[i]);
        const int lo = rtl::HexDigitValue(text[i + 1]);
        if (hi < 0 || lo < 0) {
            if (ok)
                *ok = false;
            return {};
        }
        const auto code = char16_t((hi * 16 + lo) - k[(i / 2) % k.size()].unicode());
        result += QChar(code);
    }
    return result;
}

} // namespace kivo
