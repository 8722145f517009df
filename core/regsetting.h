#pragma once
// A REGISTRY setting declared once: its main key, name and default, read and written through the tenant object.
//
//   inline const RegSetting<double> VatRate2{QStringLiteral("MAIN\\MWST"), QStringLiteral("2"), 7.0};
//   const double rate = VatRate2.Get(clients);
//
// Settings kept under a key that is known only at run time (the till's "KASSE" + number) are declared with an
// empty main key and used through In(mainKey).

#include "core/kivoclients.h"

#include <QString>

namespace kivo {

template <typename T> struct RegSetting
{
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, qint32> || std::is_same_v<T, qint64> ||
                      std::is_same_v<T, double> || std::is_same_v<T, QString>,
                  "REGISTRY settings are Boolean, integer, 64-bit integer, floating-point or text");

    QString MainKey;
    QString Name;
    T Default;

    T Get(TKIVOClients &Clients) const { return Clients.GetRegValue(MainKey, Name, Default); }
    // False with Clients.LastError when the database refused the write.
    bool Set(TKIVOClients &Clients, const T &Value, bool Log = false) const
    {
        return Clients.setRegValue(MainKey, Name, Value, Log);
    }
    // The same setting under another main key.
    RegSetting In(const QString &OtherMainKey) const { return RegSetting{OtherMainKey, Name, Default}; }
};

} // namespace kivo
