#pragma once
// THostInterface: the 20 callback slots the back-office host hands to KivoPluginInit, and the four calls the
// plug-in makes through them. All slots are zero until the host hands them over; a call whose slot is zero is
// not made and gives its default (a text the host returns as a null pointer counts as empty).
#include <QString>

#include <array>

namespace kivo::find {

struct THostInterface
{
    std::array<void *, 20> Slots{};

    bool IsSet(int slot) const { return slot >= 0 && slot < int(Slots.size()) && Slots[size_t(slot)] != nullptr; }

    QString ReadSettingString(const QString &Key, const QString &Name, const QString &Default) const; // slot 1
    bool ReadSettingBool(const QString &Key, const QString &Name, bool Default) const;                // slot 3
    void WriteUserString(const QString &Key, const QString &Name, const QString &Value) const;        // slot 18
    QString ReadUserString(const QString &Key, const QString &Name, const QString &Default) const;    // slot 19
};

// The library's one host interface.
THostInterface &HostInterface();

} // namespace kivo::find
