// The program's entry: the crash reporter, the single-instance guard, then the application's long-lived objects.

#include "core/corelog.h"
#include "core/dm1.h"
#include "core/forms/dialogadapters.h"
#include "core/forms/translation.h"
#include "core/instanceguard.h"
#include "core/texts/kivolanguages.h"
#include "platform/crash/crashreport.h"
#include "office/managerpages.h"
#include "sales/frmmain.h"
#include "sales/kivotoucharticle.h"
#include "ui/dialogform.h"
#include "ui/tools/kivo_tools.h"
#include "ui/vexadialog.h"

#include <QApplication>
#include <QMessageBox>

#include <memory>

using namespace kivo;

namespace {

// Held for the whole run; the kernel gives the lock back when the process ends.
TInstanceGuard guard;

QStringList arguments(int argc, char *argv[])
{
    QStringList out;
    for (int i = 0; i < argc; ++i)
        out << QString::fromLocal8Bit(argv[i]);
    return out;
}

// With KIVO_AUTOCONNECT=1 the till connects to its first tenant and says how that went (for scripts).
int autoConnect(TKIVOClients &clients)
{
    if (!clients.SetConnect(0)) {
        qCCritical(lcCore).noquote() << "Kein Mandant zum Verbinden vorhanden.";
        return 1;
    }
    const QString name = clients.ActiveClient().sName;
    if (!clients.Connect()) {
        qCCritical(lcCore).noquote() << QStringLiteral(
                                            "Datenbankfehler! Verbindung zu Mandant \"%1\" fehlgeschlagen: %2")
                                            .arg(name, clients.LastError());
        return 1;
    }
    const QString server = clients.Connection()->ServerVersionFull();
    crash::setDatabaseServerVersion(server);
    if (clients.DBDeprecated()) {
        qCWarning(lcCore).noquote() << QStringLiteral("Verbunden mit Mandant \"%1\", der Server %2 wird nicht mehr "
                                                      "unterstützt; das Programm endet.")
                                           .arg(name, server);
        return 1;
    }
    qCInfo(lcCore).noquote() << QStringLiteral("Verbunden mit Mandant \"%1\" (Server %2, Datenbankversion %3).")
                                    .arg(name, server, clients.Settings.DBVersion);
    return 0;
}

// The sales window: it logs the cashier in (the touch form when the tenant setting asks for it), opens the till
// and runs until it is closed. A cancelled login ends the program.
int runTill(TDM1 &dm)
{
    TfrmMain window(dm);
    window.MakeManagerModule = [&dm, &window](TManagerModul Kind) { return MakeManagerPage(dm, window, Kind); };
    window.MakeTouchPad = [&dm, &window](TKIVOTouchPadKind Kind, QWidget *Parent) -> std::unique_ptr<IKIVOTouchPad> {
        auto pad = std::make_unique<TKIVOTouchArticle>(dm, Kind, Parent);
        pad->CurrentQuantity = [&window] { return window.Quantity(); };
        return pad;
    };
    window.FormCreate();
    if (dm.InClose() || window.Logout())
        return 0;
    crash::setDatabaseServerVersion(dm.Clients->Connection()->ServerVersionFull());
    qCInfo(lcCore).noquote() << QStringLiteral("Angemeldet: %1 bei Mandant \"%2\"%3.")
                                    .arg(dm.Clients->Settings.ActiveUser, window.ClientName(),
                                         dm.Trainingsmodus() ? QStringLiteral(", Trainingsmodus") : QString());
    window.show();
    const int rc = QApplication::exec();
    return rc;
}

} // namespace

int main(int argc, char *argv[])
{
    crash::install();

    if (guard.Acquire(arguments(argc, argv)) == TInstanceGuard::Result::AlreadyRunning) {
        QApplication refused(argc, argv);
        QMessageBox::critical(nullptr, QString(), TKIVOLanguages::Text(0), QMessageBox::Ok);
        return 0;
    }

    crash::Guarded<QApplication> app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KIVO-Kasse"));
    QApplication::setApplicationDisplayName(QStringLiteral("KIVO-Kasse"));
    // Messages of the non-visual code appear as message boxes from here on.
    InstallPlainMessageBox();
    tools::SetShellErrorReporter([](const QString &text, const QString &caption) {
        QMessageBox::critical(QApplication::activeWindow(), caption, text, QMessageBox::Ok);
    });

    // the data module: it reads the tenants and connects nothing
    auto dataModule = std::make_unique<TDM1>();
    DM1 = dataModule.get();
    TVEXADialog dialog;
    TTaskDialogAdapter taskDialog(&dialog);
    TfrmDialog frmDialog;
    TMessageDialogAdapter messageDialog(&frmDialog);
    TMessageBoxAdapter messageBoxes;
    DM1->SetDialogs(&taskDialog, &messageDialog, &messageBoxes);

    TKIVOClients &clients = *DM1->Clients;
    if (clients.ClientCount() == 0) {
        // Without a tenant there is nothing to log in to: the cashier sees why.
        qCCritical(lcCore).noquote() << clients.LastError();
        dialog.Error(clients.LastError());
        return 1;
    }
    qCInfo(lcCore).noquote() << QStringLiteral("%1 Mandanten gelesen").arg(clients.ClientCount());

    int rc = 0;
    if (qEnvironmentVariable("KIVO_AUTOCONNECT") == u"1")
        rc = autoConnect(clients);
    else
        rc = runTill(*DM1);

    DM1 = nullptr;
    dataModule.reset();
    return rc;
}
