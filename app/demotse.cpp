// kivo_demo_tse: makes the demo's software TSE (scripts/demo). Under $KIVO_TSE_ROOT it sets up the TSE of the
// drive letter (default D) for the client id (default KASSE1M1) with the installation's credential seed and
// time-admin PIN, so that the demo till finds a working TSE; a TSE that is set up already is left as it is.
//
//   kivo_demo_tse [letter] [client id]
#include "core/installsettings.h"
#include "fiscal/tse/wormstore.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

using namespace kivo;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString letter = args.size() > 1 ? args.at(1) : QStringLiteral("D");
    const QByteArray client = (args.size() > 2 ? args.at(2) : QStringLiteral("KASSE1M1")).toLatin1();
    const QString root = qEnvironmentVariable("KIVO_TSE_ROOT");
    if (root.isEmpty()) {
        std::fprintf(stderr, "KIVO_TSE_ROOT ist nicht gesetzt.\n");
        return 1;
    }
    QDir().mkpath(root + u'/' + letter);
    try {
        const QByteArray seed =
            InstallSettings::value(QStringLiteral("Secrets"), QStringLiteral("TseCredentialSeed")).toLatin1();
        const QByteArray timePin =
            InstallSettings::value(QStringLiteral("Secrets"), QStringLiteral("TseTimeAdminPin")).toLatin1();
        // the demo's own administrator PIN and PUK; they protect nothing but the demonstration TSE
        const QByteArray adminPin =
            qgetenv("KIVO_DEMO_TSE_ADMIN_PIN").isEmpty() ? QByteArray("12345") : qgetenv("KIVO_DEMO_TSE_ADMIN_PIN");
        const QByteArray puk =
            qgetenv("KIVO_DEMO_TSE_PUK").isEmpty() ? QByteArray("123456") : qgetenv("KIVO_DEMO_TSE_PUK");
        WormStore store(letter);
        if (!store.info().isInitialized()) {
            store.tse_runSelfTest("KIVO_SELBSTEST");
            store.tse_setup(seed, puk, adminPin, timePin, client);
            std::printf("TSE %s eingerichtet für %s\n", qPrintable(letter), client.constData());
        }
        if (!store.clientExists(client)) {
            store.user_login(WormUserId::Admin, adminPin);
            store.tse_registerClient(client);
            store.user_logout(WormUserId::Admin);
        }
        return 0;
    } catch (const EWormException &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return 1;
}
