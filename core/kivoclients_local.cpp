// The tenant object's use of the per-machine store: the remembered tenant, login name and theme; the serial
// ports offered in the settings; the password scrambler of kivo15.cfg.

#include "core/kivoclients.h"

#include "core/corelog.h"
#include "core/kivolocalregistry.h"
#include "core/portmap.h"
#include "core/scrambler.h"

#include "platform/db/dberror.h"

#include <QCoreApplication>

namespace kivo {

namespace {
const QString kError = QStringLiteral("@ERROR@");
}

void TKIVOClients::ReadUserConfigRegistry()
{
    FInstallPath = ProgramFolderName();
    TKIVOLocalRegistry reg;
    const QString suffix = TKIVOLocalRegistry::Suffix();
    const QString client = reg.Read(QStringLiteral("AKTMANDANT_") + FInstallPath, FAppName, kError);
    if (!client.isEmpty() && client != kError) {
        Settings.RegClient = client;
        Settings.RegUser = reg.Read(QStringLiteral("LOGIN_USER_") + suffix, FAppName, QString());
        Settings.Theme = reg.Read(QStringLiteral("THEME_") + suffix, FAppName, QStringLiteral("Windows"));
        Settings.RegPassword.clear();
        Settings.RegAutoLogin = false;
        return;
    }
    Settings.RegClient.clear();
    Settings.RegUser.clear();
    Settings.RegPassword.clear();
    // first start on this workstation: the program's path and an empty last tenant
    if (!reg.Write(QStringLiteral("APPLICATION"), FAppName, ProgramPath()) ||
        !reg.Write(QStringLiteral("AKTMANDANT_") + FInstallPath, FAppName, QString()))
        qCInfo(lcCore) << "registry.kivo: first-start values not stored";
}

void TKIVOClients::WriteUserConfigRegistry()
{
    TKIVOLocalRegistry reg;
    reg.WriteLogin(FAppName, Settings.RegUser);
    FInstallPath = ProgramFolderName();
    const QString suffix = TKIVOLocalRegistry::Suffix();
    reg.Write(QStringLiteral("AKTMANDANT_") + FInstallPath, FAppName, Settings.RegClient);
    reg.Write(QStringLiteral("THEME_") + suffix, FAppName, Settings.Theme);
}

QStringList TKIVOClients::ReadSerialPorts()
{
    return AvailableSerialPorts();
}

QString TKIVOClients::EncodeString(const QString &Text, const QString &Key)
{
    return kivo::EncodeString(Text, Key);
}

QString TKIVOClients::DecodeString(const QString &Text, const QString &Key)
{
    return kivo::DecodeString(Text, Key);
}

} // namespace kivo
