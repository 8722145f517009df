// The manager page of the sales window with pages that record what the window does to them: selecting a module,
// selecting it again, a header item, the closing page's veto and the start page beside it; and the print entry
// points' routing by the print right and the protocol setting, on the private server.
#include "tests/sales/salesfixture.h"

#include "core/forms/frmeinstellungen.h"
#include "output/forms/frmprint.h"
#include "output/kivoreceipt.h"

#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace kivo;
using namespace kivo::test;

namespace {

// A page whose panel is a labelled widget; it logs "+kind" on activation and "-kind" on deactivation.
class FakePage : public IKIVOManagerModule
{
public:
    FakePage(TManagerModul Kind, QStringList &Log, bool &Veto) : FKind(Kind), FLog(Log), FVeto(Veto)
    {
        FPanel = new QLabel(QStringLiteral("Seite %1").arg(qint32(Kind)), &FForm);
        FPanel->setObjectName(QStringLiteral("pnlMain"));
    }
    ~FakePage() override { FLog << QStringLiteral("~%1").arg(qint32(FKind)); }
    QWidget *Form() override { return &FForm; }
    QWidget *MainPanel() override { return FPanel; }
    void FormActivate(QObject *) override { FLog << QStringLiteral("+%1%2").arg(qint32(FKind)).arg(FX ? QStringLiteral("X") : QString()); }
    void FormDeactivate(QObject *) override { FLog << QStringLiteral("-%1").arg(qint32(FKind)); }
    bool CancelReport() const override { return FKind != mmXBon || !FVeto; }
    void SetCallAsXProtocol(bool Value) override { FX = Value; }

private:
    TManagerModul FKind;
    QStringList &FLog;
    bool &FVeto;
    QWidget FForm;
    QLabel *FPanel;
    bool FX = false;
};

class ManagerPageTest : public SalesWindowTest
{
protected:
    void startWithPages(const QString &user = QStringLiteral("chef"))
    {
        beforeCreate = [this](TfrmMain &w) {
            w.MakeManagerModule = [this](TManagerModul kind) {
                ++made;
                return std::make_unique<FakePage>(kind, log, veto);
            };
        };
        start(user);
        ASSERT_FALSE(dm->InClose()) << shownTexts().join(u'|').toStdString();
        win->ShowManagerPage();
        log.clear();
    }
    // The panels the manager page shows.
    QStringList shown() const
    {
        QStringList r;
        for (QLabel *l : win->pnlManager->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
            r << l->text();
        return r;
    }
    QStringList log;
    bool veto = false;
    int made = 0;
};

struct SwitchCase
{
    const char *name;
    QList<qint32> selections;
    const char *expectedLog;
    qint32 lastId;
    QStringList shown;
};

} // namespace

TEST_F(ManagerPageTest, SelectingModulesFollowsTheTagsAndTheClosingsVeto)
{
    const SwitchCase cases[] = {
        {"the journal twice is activated once", {mmKassenjournal, mmKassenjournal}, "--1 ~-1 +1202", 1202,
         {QStringLiteral("Seite 1202")}},
        {"a header item releases and shows nothing", {mmKassenbuch, mmKeines}, "--1 ~-1 +1100 -1100 ~1100", 1100, {}},
        {"the Z closing is the closing page as Z", {mmZBon}, "--1 ~-1 +1200", 1201, {QStringLiteral("Seite 1200")}},
        {"X after Z takes the same page again", {mmZBon, mmXBon}, "--1 ~-1 +1200 -1200 ~1200 +1200X", 1200,
         {QStringLiteral("Seite 1200")}},
        {"the vetoing closing stays with its Tag", {mmZBon, -2, mmKassenbuch}, "--1 ~-1 +1200 -1200", 1201,
         {QStringLiteral("Seite 1200")}},
    };
    startWithPages();
    for (const SwitchCase &c : cases) {
        SCOPED_TRACE(c.name);
        veto = false;
        win->SetManagerStandardPage();
        log.clear();
        for (qint32 tag : c.selections) {
            if (tag == -2) { // from here the closing vetoes
                veto = true;
                continue;
            }
            win->SelectManagerModule(tag);
        }
        EXPECT_EQ(log.join(u' ').toStdString(), std::string(c.expectedLog));
        EXPECT_EQ(win->LastManagerModulId(), c.lastId);
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(win->CancelReport(), !veto);
    }
}

TEST_F(ManagerPageTest, TheStartPageGoesBesideAVetoingClosingAndLeavesItAlone)
{
    startWithPages();
    win->SelectManagerModule(mmZBon);
    veto = true;
    log.clear();
    win->SetManagerStandardPage();
    EXPECT_EQ(log.join(u' '), QStringLiteral("-1200 +-1"));
    EXPECT_EQ(win->LastManagerModulId(), qint32(mmStartseite));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Seite 1200"), QStringLiteral("Seite -1")}));
    // once the closing lets go, the next selection releases both
    veto = false;
    log.clear();
    win->SelectManagerModule(mmKassensturz);
    EXPECT_TRUE(log.join(u' ').startsWith(QStringLiteral("-1200 ~1200 -1 ~-1")) ||
                log.join(u' ').startsWith(QStringLiteral("--1 ~-1 -1200 ~1200")))
        << log.join(u' ').toStdString();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Seite 1101")});
}

TEST_F(ManagerPageTest, TheListCarriesTheModulesAndLeadsBackToTheSalesPage)
{
    startWithPages();
    QStringList captions;
    for (int i = 0; i < win->mManager->count(); ++i)
        captions << win->mManager->item(i)->text();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Buchungen"), QStringLiteral("Kassenbuch"),
                                     QStringLiteral("Kassensturz"), QStringLiteral("Berichte"),
                                     QStringLiteral("Zwischenbericht X-Bon"), QStringLiteral("Kassenabschluss Z-Bon"),
                                     QStringLiteral("Kassenjournal"), QStringLiteral("Sonstiges"),
                                     QStringLiteral("Protokoll"), QString(), QStringLiteral("Zurück zur Hauptseite")}));
    ASSERT_EQ(win->mManager->count(), 11);
    // a click on "Kassenbuch" embeds it; the window as a person sees it
    win->mManager->itemClicked(win->mManager->item(1));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Seite 1100")});
    EXPECT_EQ(win->Pager->currentWidget(), win->pageManager);
    QCoreApplication::processEvents();
    // KIVO_GRAB_DIR keeps the picture for a look after the run
    const QString png = QDir(qEnvironmentVariable("KIVO_GRAB_DIR", s_dir->path())).filePath(QStringLiteral("manager.png"));
    ASSERT_TRUE(win->grab().save(png));
    qInfo("manager page: %s", qPrintable(png));
    win->mManager->itemClicked(win->mManager->item(10));
    EXPECT_EQ(win->Pager->currentWidget(), win->pageSales);
}

TEST_F(ManagerPageTest, ProtocolsFollowTheSettingAndThePrintRight)
{
    struct Case
    {
        const char *name;
        bool onReceiptPrinter;
        bool right;
        bool fileWritten;
        bool reportRun;
    };
    const Case cases[] = {
        {"receipt printer with the right renders the protocol file", true, true, true, false},
        {"receipt printer without the right prints nothing", true, false, false, false},
        {"report path with the right runs the print form", false, true, false, true},
        {"report path without the right prints nothing", false, false, false, false},
    };
    startWithPages(QStringLiteral("kasse"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // the rights are read at the login
        s_db->exec(QStringLiteral("UPDATE BENUTZERRECHTE SET RECHTE=%1 WHERE REC_ID=10").arg(c.right ? 12289 : 4097));
        ASSERT_TRUE(dm->Clients->Login(QStringLiteral("kasse"), QStringLiteral("kasse"), false));
        TTillSettingsControls &s = win->SettingsForm()->Settings().Controls;
        s.cbPrintProtocolOnReceipt = c.onReceiptPrinter;
        s.cbShowProtocolPrintDialog = false;
        const QString file = TKIVOReceipt::ReceiptFile(dm->Clients->Settings.PublicDirectory, QStringLiteral("PROTO_"),
                                                       QStringLiteral("1"));
        QFile::remove(file);
        TfrmPrint *form = win->PrintForm();
        form->PrintToFile = s_dir->filePath(QStringLiteral("proto.pdf"));
        form->ExecDialog = [](QDialog &) { return int(QDialog::Rejected); };
        form->LastError = QStringLiteral("untouched");
        const qsizetype before = shownTexts().count(QStringLiteral("Für diese Funktion fehlen Ihnen die Rechte."));
        win->PrintProtocol(7, ptCheckCash, QStringLiteral("Kassensturz 7\r\n"));
        EXPECT_EQ(QFile::exists(file), c.fileWritten);
        if (c.fileWritten) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_TRUE(f.readAll().contains("Kassensturz 7"));
        }
        EXPECT_EQ(form->LastError != QStringLiteral("untouched"), c.reportRun);
        EXPECT_EQ(shownTexts().count(QStringLiteral("Für diese Funktion fehlen Ihnen die Rechte.")) - before,
                  c.right ? 0 : 1);
    }
    s_db->exec(QStringLiteral("UPDATE BENUTZERRECHTE SET RECHTE=12289 WHERE REC_ID=10"));
}

TEST_F(ManagerPageTest, AReceiptIdBelowOneIsNotPrinted)
{
    startWithPages();
    TfrmPrint *form = win->PrintForm();
    form->LastError = QStringLiteral("untouched");
    win->SettingsForm()->Settings().Controls.cbUseReceiptPrinter = false;
    win->ReceiptPrint(-1, -1);
    win->PrintProtocol(0);
    EXPECT_EQ(form->LastError, QStringLiteral("untouched"));
    EXPECT_EQ(win->LastReceiptId(), -1);
}
