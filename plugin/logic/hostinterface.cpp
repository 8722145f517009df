#include "plugin/logic/hostinterface.h"

#include "plugin/kivofind.h"

namespace kivo::find {

namespace {

const char16_t *Utf16(const QString &s)
{
    return reinterpret_cast<const char16_t *>(s.utf16());
}

QString FromHost(const char16_t *text)
{
    return text ? QString::fromUtf16(text) : QString();
}

template <typename Fn> Fn Slot(const THostInterface &host, int slot)
{
    return reinterpret_cast<Fn>(host.Slots[size_t(slot)]);
}

} // namespace

THostInterface &HostInterface()
{
    static THostInterface host;
    return host;
}

QString THostInterface::ReadSettingString(const QString &Key, const QString &Name, const QString &Default) const
{
    if (!IsSet(KIVO_SLOT_READ_SETTING_STRING))
        return Default;
    return FromHost(
        Slot<TReadSettingString>(*this, KIVO_SLOT_READ_SETTING_STRING)(Utf16(Key), Utf16(Name), Utf16(Default)));
}

bool THostInterface::ReadSettingBool(const QString &Key, const QString &Name, bool Default) const
{
    if (!IsSet(KIVO_SLOT_READ_SETTING_BOOL))
        return Default;
    return Slot<TReadSettingBool>(*this, KIVO_SLOT_READ_SETTING_BOOL)(Utf16(Key), Utf16(Name), Default);
}

void THostInterface::WriteUserString(const QString &Key, const QString &Name, const QString &Value) const
{
    if (!IsSet(KIVO_SLOT_WRITE_USER_STRING))
        return;
    Slot<TWriteUserString>(*this, KIVO_SLOT_WRITE_USER_STRING)(Utf16(Key), Utf16(Name), Utf16(Value));
}

QString THostInterface::ReadUserString(const QString &Key, const QString &Name, const QString &Default) const
{
    if (!IsSet(KIVO_SLOT_READ_USER_STRING))
        return Default;
    return FromHost(Slot<TReadUserString>(*this, KIVO_SLOT_READ_USER_STRING)(Utf16(Key), Utf16(Name), Utf16(Default)));
}

} // namespace kivo::find
