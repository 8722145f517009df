// The sales window's rights for the logged-in user, the idle lock (parking, the logout row, the next login and its
// rights, an open dialog answered first, the document payment mode left first, a receipt just booked not parked),
// the database ping across a stop and start of a server of its own, the user-field search switch, the settled
// size, the two option pages and full screen.
#include "tests/sales/salesfixture.h"

#include "core/kivocodes.h"
#include "core/tillsettings.h"
#include "output/forms/frmprint.h"
#include "platform/db/connection.h"
#include "tests/support/privateserver.h"
#include "ui/tools/kivo_tools.h"
#include "ui/vexagroupbox.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;

namespace {
class RightsTest : public SalesWindowTest
{
protected:
    void SetUp() override
    {
        SalesWindowTest::SetUp();
        s_db->exec(QStringLiteral("DELETE FROM BENUTZERRECHTE WHERE REC_ID >= 100"));
        s_db->exec(QStringLiteral("DELETE FROM BENUTZERRECHTE WHERE REC_ID BETWEEN 10 AND 20"));
        // the cashier group's rights as the fixture has them
        s_db->exec(QStringLiteral(
            "INSERT INTO BENUTZERRECHTE (REC_ID, GRUPPEN_ID, USER_ID, MODUL_ID, SUBMODUL_ID, RECHTE) VALUES "
            "(10, 2, -1, 10010, 0, 12289), (11, 2, -1, 10100, 0, 1), (12, 2, -1, 10104, 0, 1), "
            "(13, 2, -1, 10106, 0, 1), (14, 2, -1, 10107, 0, 1), (15, 2, -1, 10110, 0, 1), "
            "(16, 2, -1, 10111, 0, 1), (17, 2, -1, 10114, 0, 1), (18, 2, -1, 10200, 0, 1), "
            "(19, 2, -1, 10300, 0, 1), (20, 2, -1, 10980, 0, 1)"));
    }
    static void cashierRight(int rec, int modul, int rights)
    {
        s_db->exec(QStringLiteral("INSERT INTO BENUTZERRECHTE (REC_ID, GRUPPEN_ID, USER_ID, MODUL_ID, SUBMODUL_ID, "
                                  "RECHTE) VALUES (%1, 2, -1, %2, 0, %3)")
                       .arg(rec)
                       .arg(modul)
                       .arg(rights));
    }
    // The next logins (the lock's) log User in and are counted.
    void loginsOf(const QString &User, int &Count)
    {
        win->Login = [this, User, &Count](bool, QString &client) {
            ++Count;
            client = QStringLiteral("Test");
            return dm->Clients->Login(User, User, false);
        };
    }
    bool managerItemShown(const QString &caption) const
    {
        for (int i = 0; i < win->mManager->count(); ++i)
            if (win->mManager->item(i)->text() == caption)
                return !win->mManager->item(i)->isHidden();
        return false;
    }
    // What the user sees of the rights, as one text.
    QString seen() const
    {
        IKIVOMainWindow &m = *win;
        const int tab = win->PageMain->indexOf(win->pManager);
        auto b = [](bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); };
        QStringList out;
        out << u"mgr="_s + b(win->PageMain->isTabVisible(tab)) + b(win->PageMain->isTabEnabled(tab));
        out << u"del="_s + b(m.ControlVisible(TMainControl::btnDeleteLastItem)) +
                   b(m.ControlVisible(TMainControl::miDeleteLastPosition)) +
                   b(m.ControlVisible(TMainControl::btnBonAbbruch));
        out << u"lines="_s + b(m.ControlVisible(TMainControl::btnChangeQuantity)) +
                   b(m.ControlVisible(TMainControl::btnChangeDescription)) +
                   b(m.ControlVisible(TMainControl::btnChangePrice)) +
                   b(m.ControlVisible(TMainControl::btnChangeDiscount)) + b(m.ControlVisible(TMainControl::miChangeVat));
        out << u"cust="_s + b(!win->btnChangeCustomer->isHidden()) + u" doc="_s + b(!win->btnPayInvoice->isHidden()) +
                   u" storno="_s + b(m.ControlVisible(TMainControl::btnCancelReceipt));
        QStringList list;
        for (const char *c : {"Buchungen", "Kassenbuch", "Kassensturz", "Berichte", "Zwischenbericht X-Bon",
                              "Kassenabschluss Z-Bon", "Kassenjournal"})
            list << b(managerItemShown(QString::fromUtf8(c)));
        out << u"list="_s + list.join(QString());
        return out.join(u' ');
    }
    // The option commands as one text: per control "-" hidden, "1" shown and enabled, "0" shown but disabled;
    // then the second level's button, the options box's caption and the page shown.
    QString options() const
    {
        auto w = [](const QWidget *v) { return v->isHidden() ? u"-"_s : v->isEnabled() ? u"1"_s : u"0"_s; };
        auto a = [](const QAction *v) { return !v->isVisible() ? u"-"_s : v->isEnabled() ? u"1"_s : u"0"_s; };
        const QAction *finish = nullptr;
        for (QAction *act : win->findChildren<QAction *>())
            if (act->text() == u"Lieferschein erstellen")
                finish = act;
        QStringList out;
        out << u"srch="_s + w(win->btnSearchItem) + a(win->miSearch);
        out << u"qty="_s + a(win->miChangeQuantity) + w(win->gbChangeItems);
        out << u"fwd="_s + w(win->btnCustomerInvoice) + (finish ? a(finish) : u"?"_s);
        out << u"var="_s + w(win->gbVariant);
        out << u"proj="_s + w(win->btnEditProject) + a(win->miEditProject);
        out << u"prev="_s + w(win->btnPrintPreview) + u" null="_s + w(win->grpReceiptNull);
        out << u"lvl="_s + w(win->btnOpt2Panel) + u':' + win->grpOptions->Caption() + u':' +
                   QString::number(win->OptionPager->currentIndex() + 1);
        return out.join(u' ');
    }
};
} // namespace

TEST_F(RightsTest, ApplyRightsPerUserTrainingAndCountry)
{
    struct Case
    {
        const char *name;
        const char *user;
        std::function<void()> before; // rights and till settings before the login
        bool training;
        const char *country;
        bool rksv;
        const char *expect;
        const char *options;
    };
    const QString doc = tools::IsDebugBuild() ? u"1"_s : u"0"_s; // a debug build always offers document payment
    const char *const levelOne = "lvl=1:Optionen (Ebene 1):1";
    const char *const noLevel = "lvl=-:Optionen:1";
    const auto dropRight = [](int rec) {
        return [rec] { s_db->exec(QStringLiteral("DELETE FROM BENUTZERRECHTE WHERE REC_ID=%1").arg(rec)); };
    };
    const Case cases[] = {
        {"chef", "chef", {}, false, "DE", false, "mgr=11 del=111 lines=11110 cust=1 doc=1 storno=1 list=1111011",
         "srch=11 qty=11 fwd=10 var=- proj=-- prev=- null=- L1"},
        {"chef in training", "chef", {}, true, "DE", false,
         "mgr=10 del=111 lines=11110 cust=1 doc=D storno=1 list=1111011",
         "srch=11 qty=11 fwd=00 var=- proj=-- prev=- null=- LD"},
        {"chef in Austria", "chef", {}, false, "AT", false,
         "mgr=11 del=111 lines=11111 cust=1 doc=1 storno=1 list=1111011",
         "srch=11 qty=11 fwd=11 var=- proj=-- prev=- null=- L1"},
        {"cashier", "kasse", {}, false, "DE", false, "mgr=01 del=111 lines=10010 cust=1 doc=D storno=0 list=0000000",
         "srch=11 qty=11 fwd=-- var=- proj=-- prev=- null=- LD"},
        {"cashier with cash book only", "kasse", [] { cashierRight(100, 10500, 0x0003); }, false, "DE", false,
         "mgr=11 del=111 lines=10010 cust=1 doc=D storno=0 list=1100000",
         "srch=11 qty=11 fwd=-- var=- proj=-- prev=- null=- LD"},
        {"cashier with the journal by import", "kasse", [] { cashierRight(100, 10500, 0x0401); }, false, "DE", false,
         "mgr=11 del=111 lines=10010 cust=1 doc=D storno=0 list=0001001",
         "srch=11 qty=11 fwd=-- var=- proj=-- prev=- null=- LD"},
        {"cashier with closing and cash count", "kasse", [] { cashierRight(100, 10500, 0x0109); }, false, "DE",
         false, "mgr=11 del=111 lines=10010 cust=1 doc=D storno=0 list=1011011",
         "srch=11 qty=11 fwd=-- var=- proj=-- prev=- null=- LD"},
        // search and quantity taken away: the line box stays for the discount
        {"cashier without search and quantity",
         "kasse",
         [&] {
             dropRight(16)();
             dropRight(18)();
         },
         false, "DE", false, "mgr=01 del=111 lines=00010 cust=1 doc=D storno=0 list=0000000",
         "srch=-- qty=-1 fwd=-- var=- proj=-- prev=- null=- LD"},
        {"cashier without any line change",
         "kasse",
         [&] {
             dropRight(12)();
             dropRight(16)();
         },
         false, "DE", false, "mgr=01 del=111 lines=00000 cust=1 doc=D storno=0 list=0000000",
         "srch=11 qty=-- fwd=-- var=- proj=-- prev=- null=- LD"},
        {"cashier with forwarding", "kasse", [] { cashierRight(100, 10105, 1); }, false, "DE", false,
         "mgr=01 del=111 lines=10010 cust=1 doc=D storno=0 list=0000000",
         "srch=11 qty=11 fwd=10 var=- proj=-- prev=- null=- LD"},
        {"cashier with forwarding in Austria", "kasse", [] { cashierRight(100, 10105, 1); }, false, "AT", false,
         "mgr=01 del=111 lines=10010 cust=1 doc=D storno=0 list=0000000",
         "srch=11 qty=11 fwd=11 var=- proj=-- prev=- null=- LD"},
        {"cashier with forwarding in training", "kasse", [] { cashierRight(100, 10105, 1); }, true, "AT", false,
         "mgr=00 del=111 lines=10010 cust=1 doc=D storno=0 list=0000000",
         "srch=11 qty=11 fwd=00 var=- proj=-- prev=- null=- LD"},
        // each command of the second page brings the second level
        {"cashier with the project field", "kasse", [] { setTill("SHOWPROJECTFIELD", 1); }, false, "DE", false,
         "mgr=01 del=111 lines=10010 cust=1 doc=D storno=0 list=0000000",
         "srch=11 qty=11 fwd=-- var=- proj=11 prev=- null=- L1"},
        {"cashier with variants offered", "kasse", [] { setTill("SEARCH_VAR", 1); }, false, "DE", false,
         "mgr=01 del=111 lines=10010 cust=1 doc=D storno=0 list=0000000",
         "srch=11 qty=11 fwd=-- var=1 proj=-- prev=- null=- L1"},
        {"cashier with the receipt printer", "kasse", [] { setTill("BONDRUCKER", 1); }, false, "DE", false,
         "mgr=01 del=111 lines=10010 cust=1 doc=D storno=0 list=0000000",
         "srch=11 qty=11 fwd=-- var=- proj=-- prev=1 null=- L1"},
        {"cashier in Austria with RKSV", "kasse", {}, false, "AT", true,
         "mgr=01 del=111 lines=10010 cust=1 doc=D storno=0 list=0000000",
         "srch=11 qty=11 fwd=-- var=- proj=-- prev=- null=1 L1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.before)
            c.before();
        start(QString::fromLatin1(c.user));
        dm->SetTrainingsmodus(c.training);
        dm->SetFiscalCountry(QString::fromLatin1(c.country));
        win->frmSettings()->SetUseRKSV(c.rksv);
        // as after a login: the till's receipt opens (the lock of the document mode follows the state), then the
        // rights
        win->LockUnlock(false);
        win->Commands().ApplyRights();
        const QString expect = QString::fromLatin1(c.expect).replace(u"doc=D"_s, u"doc="_s + doc);
        EXPECT_EQ(seen(), expect);
        EXPECT_EQ(win->Pager->currentWidget(), win->pageSales);
        if (expect.contains(u"doc=1"_s))
            EXPECT_EQ(win->grpOptions->Caption(), QStringLiteral("Optionen (Ebene 1)")) << "document payment offered";
        // LD: the second level comes with document payment alone, which a debug build always offers
        QString options = QString::fromLatin1(c.options);
        options.replace(u"L1"_s, QString::fromLatin1(levelOne))
            .replace(u"LD"_s, QString::fromLatin1(doc == u"1" ? levelOne : noLevel));
        EXPECT_EQ(this->options(), options);
        TearDown();
    }
}

TEST_F(RightsTest, TakingAPositionBackStandsInOutsideGermany)
{
    s_db->exec(QStringLiteral("DELETE FROM BENUTZERRECHTE WHERE REC_ID=15")); // no 10110, but 10114
    start(QStringLiteral("kasse"));
    IKIVOMainWindow &m = *win;
    EXPECT_FALSE(m.ControlVisible(TMainControl::btnDeleteLastItem)) << "Germany: nothing stands in";
    dm->SetFiscalCountry(QStringLiteral("AT"));
    win->ApplyRights();
    EXPECT_TRUE(m.ControlVisible(TMainControl::btnDeleteLastItem));
    EXPECT_TRUE(m.ControlVisible(TMainControl::miDeleteLastPosition));
    EXPECT_FALSE(m.ControlVisible(TMainControl::btnBonAbbruch));
    for (QPushButton *b : win->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Pos. zurück"))
            return SUCCEED();
    ADD_FAILURE() << "no button \"Pos. zurück\"";
}

TEST_F(RightsTest, TheStartPageOfTheUser)
{
    s_db->exec(QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, VAL_INT, VAL_TYP) VALUES "
                              "('USERSETTINGS\\\\kasse', 'CASHREGISTER_START', 2, 3)"));
    start(QStringLiteral("kasse"));
    EXPECT_EQ(win->PageMain->currentWidget(), win->pProductsGroup);
    s_db->exec(QStringLiteral("DELETE FROM BENUTZERRECHTE WHERE REC_ID=11")); // no trade groups any more
    dm->Clients->Login(QStringLiteral("kasse"), QStringLiteral("kasse"), false);
    win->ApplyRights();
    EXPECT_EQ(win->PageMain->currentWidget(), win->pMain);
}

TEST_F(RightsTest, TheLockParksLogsOffAndTheNextUserGetsOwnRights)
{
    setTill("AUTOLOGOUT", 1);
    setTill("LOGOUTTIME", 5);
    s_db->exec(QStringLiteral("DELETE FROM BENUTZERRECHTE WHERE REC_ID=13")); // the cashier may not park
    qint64 now = 1000;
    beforeCreate = [&now](TfrmMain &w) { w.TickCount = [&now] { return now; }; };
    start(QStringLiteral("chef"));
    ASSERT_TRUE(win->AutoLogout());
    ASSERT_EQ(win->LogoutTime(), 300000);
    ASSERT_TRUE(win->LockTimer()->isActive());
    EXPECT_TRUE(win->PageMain->isTabVisible(win->PageMain->indexOf(win->pManager)));
    scan(QStringLiteral("4000000000013"));
    ASSERT_EQ(lines(), 1);
    const int parkedBefore = scalar(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE TERM_ID=99999")).toInt();
    int logins = 0;
    loginsOf(QStringLiteral("kasse"), logins);
    now += 300000;
    win->LockTimerTimer();
    EXPECT_EQ(logins, 0) << "not more than the logout time yet";
    now += 1;
    win->LockTimerTimer();
    ASSERT_EQ(logins, 1);
    EXPECT_EQ(lines(), 0) << "the receipt went";
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE TERM_ID=99999")).toInt(), parkedBefore + 1)
        << "parked";
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM LOGIN WHERE MA_ID=1 AND BEMERKUNG='Benutzer abgemeldet'"))
                  .toInt(),
              1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM LOGIN WHERE MA_ID=2 AND BEMERKUNG='Benutzer angemeldet'"))
                  .toInt(),
              1);
    EXPECT_FALSE(win->PageMain->isTabVisible(win->PageMain->indexOf(win->pManager)))
        << "the cashier has no manager right";
    EXPECT_TRUE(win->LockTimer()->isActive());
    EXPECT_EQ(win->GetIdleTime(), 0u) << "the login counts as input";

    // the cashier's own receipt: parked whatever the parking right
    scan(QStringLiteral("4000000000020"));
    ASSERT_EQ(lines(), 1);
    now += 300001;
    win->LockTimerTimer();
    EXPECT_EQ(logins, 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE TERM_ID=99999")).toInt(), parkedBefore + 2);
    // an empty receipt: nothing parked
    now += 300001;
    win->LockTimerTimer();
    EXPECT_EQ(logins, 3);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE TERM_ID=99999")).toInt(), parkedBefore + 2);
    // input keeps the till open
    now += 300001;
    QTest::keyClick(win->edInput, Qt::Key_1);
    win->LockTimerTimer();
    EXPECT_EQ(logins, 3);
}

TEST_F(RightsTest, AnOpenDialogIsAnsweredFirstAndTheLockFollows)
{
    setTill("AUTOLOGOUT", 1);
    setTill("LOGOUTTIME", 1);
    qint64 now = 1000;
    beforeCreate = [&now](TfrmMain &w) { w.TickCount = [&now] { return now; }; };
    start();
    modalGuard->stop(); // the dialog below is expected
    int logins = 0;
    loginsOf(QStringLiteral("chef"), logins);
    int result = -1, loginsWhileAsking = -1;
    QTimer::singleShot(0, win.get(), [&] {
        QDialog question(win.get());
        question.setModal(true);
        QTimer::singleShot(20, win.get(), [&] {
            now += 60001;
            win->LockTimerTimer(); // the idle till meets the open question
        });
        result = question.exec();
        loginsWhileAsking = logins; // the asking operation goes on under the same user
    });
    QTRY_VERIFY_WITH_TIMEOUT(result != -1, 5000);
    EXPECT_EQ(result, QDialog::Rejected) << "answered as Cancel";
    EXPECT_EQ(loginsWhileAsking, 0);
    win->LockTimerTimer();
    EXPECT_EQ(logins, 1) << "the lock once the operation returned";
}

TEST_F(RightsTest, PingTellsALostConnectionUntilTheServerIsBack)
{
    PrivateServer server;
    ASSERT_TRUE(server.start());
    db::ConnectParams p;
    p.server = QStringLiteral("127.0.0.1");
    p.port = server.port();
    p.userName = QStringLiteral("kivo");
    p.password = QStringLiteral("kivo");
    p.connectTimeout = 2;
    TDM1 own;
    RecordingTaskDialog tasks;
    own.SetDialogs(&tasks, &message, nullptr);
    own.Connection.SetParams(p);
    own.Connection.Connect();
    TfrmMain w(own);
    w.PingTimerTimer();
    EXPECT_TRUE(tasks.errors.isEmpty());
    ASSERT_TRUE(server.stop());
    w.PingTimerTimer();
    w.PingTimerTimer();
    ASSERT_EQ(tasks.errors.size(), 2) << "once per tick while the server is away";
    EXPECT_TRUE(tasks.errors.first().startsWith(
        QStringLiteral("Die Datenbankverbindung wurde unterbrochen, Datenbank nicht erreichbar!\n\r")))
        << tasks.errors.first().toStdString();
    ASSERT_TRUE(server.start());
    w.PingTimerTimer();
    EXPECT_EQ(tasks.errors.size(), 2) << "back: nothing more to tell";
    EXPECT_EQ(own.Connection.ExecSQL(QStringLiteral("DO 1")), 0);
}

TEST_F(RightsTest, UserFieldSearchIsStoredAndTheSizeSettlesOnce)
{
    setTill("BENUTZERFELDSUCHE", 1);
    start();
    QAction *userFields = nullptr;
    for (QAction *a : win->findChildren<QAction *>())
        if (a->text() == QStringLiteral("Benutzerfelder durchsuchen"))
            userFields = a;
    ASSERT_NE(userFields, nullptr);
    userFields->trigger();
    EXPECT_TRUE(win->UseUserFieldSearch());
    EXPECT_EQ(scalar(QStringLiteral("SELECT VAL_INT FROM REGISTRY WHERE MAINKEY='KASSE1' AND NAME='SEARCH_USERFIELD'"))
                  .toInt(),
              1);
    EXPECT_TRUE(win->QuerySearch().contains(QStringLiteral("USERFELD"))) << win->QuerySearch().toStdString();
    // the pads are laid out once after a burst of size changes, on the quick-access page only
    win->PageMain->setCurrentWidget(win->pArticle);
    const int before = win->SizeLayouts();
    for (int i = 0; i < 5; ++i)
        win->resize(900 + 10 * i, 650);
    QTRY_COMPARE_WITH_TIMEOUT(win->SizeLayouts(), before + 1, 3000);
    QTest::qWait(300);
    EXPECT_EQ(win->SizeLayouts(), before + 1);
    win->PageMain->setCurrentWidget(win->pMain);
    win->resize(950, 640);
    QTest::qWait(300);
    EXPECT_EQ(win->SizeLayouts(), before + 1);
}

// The lock in the document payment mode leaves the mode first: the document's TSE transaction ends as aborted,
// nothing is parked, the document stays as it was and the next user finds the till's own empty receipt.
TEST_F(RightsTest, TheLockLeavesTheDocumentModeFirst)
{
    setTill("AUTOLOGOUT", 1);
    setTill("LOGOUTTIME", 1);
    s_db->exec(QStringLiteral(
        "INSERT INTO JOURNAL (REC_ID, QUELLE, QUELLE_SUB, VRENUM, BSUMME, BSUMME_1, NSUMME, NSUMME_1, MSUMME, "
        "MSUMME_1, MWST_0, MWST_1, MWST_2, MWST_3, STADIUM, KUN_NAME1, WAEHRUNG, RDATUM, TERM_ID, ADDR_ID) VALUES "
        "(7101, 3, 1, 'RE-71', 119, 119, 100, 100, 19, 19, 0, 19, 7, 0, 2, 'Max Mustermann', 'EUR', NOW(), 0, 1)"));
    s_db->exec(QStringLiteral("INSERT INTO JOURNALPOS (JOURNAL_ID, QUELLE, QUELLE_SUB, POSITION, ARTIKELTYP, "
                              "ARTIKEL_ID, MENGE, EPREIS, GPREIS, STEUER_CODE, BEZEICHNUNG, GEBUCHT) VALUES "
                              "(7101, 3, 1, 1, 'N', 1, 1, 119, 119, 1, 'Leistung', 'Y')"));
    const auto document = [] {
        return scalar(QStringLiteral("SELECT CONCAT_WS('|', QUELLE, QUELLE_SUB, TERM_ID, STADIUM, BSUMME, "
                                     "IFNULL(GEAEND, '-')) FROM JOURNAL WHERE REC_ID=7101"))
            .toString();
    };
    const QString before = document();
    qint64 now = 1000;
    beforeCreate = [&now](TfrmMain &w) { w.TickCount = [&now] { return now; }; };
    start();
    win->edInput->setText(QStringLiteral("RE-71"));
    win->miPayInvoiceClick();
    ASSERT_TRUE(win->IsInvoice()) << shownTexts().join(u'|').toStdString();
    ASSERT_EQ(lines(), 1);
    int logins = 0;
    loginsOf(QStringLiteral("kasse"), logins);
    now += 60001;
    win->LockTimerTimer();
    ASSERT_EQ(logins, 1);
    EXPECT_FALSE(win->IsInvoice());
    EXPECT_EQ(win->LastParkedReceipt(), -1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE TERM_ID=99999")).toInt(), 0)
        << "the document is not parked";
    EXPECT_EQ(document(), before);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TSE_LOG WHERE JOURNAL_ID=7101 AND TYP_FLAG='E' AND "
                                    "BON_TYP='AVBelegabbruch'"))
                  .toInt(),
              1);
    EXPECT_EQ(dm->qryJournal.FieldByName(QStringLiteral("QUELLE")).AsInteger(), 13);
    EXPECT_EQ(lines(), 0);
    EXPECT_FALSE(win->lblInvoiceText->isVisibleTo(win.get()));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM LOGIN WHERE MA_ID=1 AND BEMERKUNG='Benutzer abgemeldet'"))
                  .toInt(),
              1);
    EXPECT_TRUE(win->btnSearchItem->isEnabled()) << "the next user's screen is open again";
}

// The lock that comes while the receipt just booked is still on screen (here: while its print form is up) does
// not park it: nothing more is written for the booked receipt, and the booking finishes as it began.
TEST_F(RightsTest, TheLockDoesNotParkAReceiptJustBooked)
{
    setTill("AUTOLOGOUT", 1);
    setTill("LOGOUTTIME", 1);
    setTill("DRUCKDIALOG", 1);
    qint64 now = 1000;
    beforeCreate = [&now](TfrmMain &w) { w.TickCount = [&now] { return now; }; };
    start();
    scan(QStringLiteral("4000000000013"));
    ASSERT_EQ(lines(), 1);
    const qint32 id = dm->JournalID();
    const auto booked = [id] {
        return scalar(QStringLiteral("SELECT CONCAT_WS('|', QUELLE, TERM_ID, STADIUM, VRENUM, BSUMME, "
                                     "(SELECT COUNT(*) FROM JOURNALPOS WHERE JOURNAL_ID=J.REC_ID), "
                                     "(SELECT COUNT(*) FROM TSE_LOG WHERE JOURNAL_ID=J.REC_ID)) FROM JOURNAL J "
                                     "WHERE REC_ID=%1")
                          .arg(id))
            .toString();
    };
    int logins = 0;
    loginsOf(QStringLiteral("chef"), logins);
    QString atLock, afterLock;
    TfrmPrint *print = win->PrintForm();
    print->PrintToFile = s_dir->filePath(QStringLiteral("booked.pdf"));
    print->ExecDialog = [&](QDialog &) {
        atLock = booked();
        now += 60001;
        win->LockTimerTimer(); // the till has been idle since the booking began
        afterLock = booked();
        return int(QDialog::Rejected);
    };
    dm->EnsureHeaderSums();
    const double total = dm->qryJournal.FieldByName(QStringLiteral("BSUMME")).AsFloat();
    win->BookReceipt(zaBar, total, 0, total, 0, -1);
    ASSERT_EQ(logins, 1) << "the lock came during the print form";
    ASSERT_FALSE(atLock.isEmpty());
    EXPECT_TRUE(atLock.startsWith(QStringLiteral("3|1|"))) << atLock.toStdString(); // booked at till 1
    EXPECT_EQ(afterLock, atLock) << "the lock wrote nothing for the booked receipt";
    EXPECT_EQ(booked(), atLock);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE TERM_ID=99999")).toInt(), 0);
    EXPECT_EQ(win->LastParkedReceipt(), -1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM LOGIN WHERE MA_ID=1 AND BEMERKUNG='Benutzer abgemeldet'"))
                  .toInt(),
              1);
    EXPECT_NE(dm->JournalID(), id);
    EXPECT_EQ(lines(), 0) << "the next empty receipt";
}

// The two option pages: the everyday commands on the first, the project, print preview, variants, document
// payment and RKSV receipts on the second; no two shown buttons of a page overlap. Full screen covers the screen
// without a frame and gives the bounds or the maximized state back.
TEST_F(RightsTest, TheOptionPagesAndFullScreen)
{
    setTill("SHOWPROJECTFIELD", 1);
    setTill("SEARCH_VAR", 1);
    setTill("SEARCH_ZUB", 1);
    setTill("BONDRUCKER", 1);
    start();
    ASSERT_FALSE(dm->InClose());
    win->resize(1024, 700);
    QCoreApplication::processEvents();
    for (QWidget *w : {static_cast<QWidget *>(win->btnSearchItem), win->gbChangeItems,
                       static_cast<QWidget *>(win->btnCustomerInvoice)})
        EXPECT_EQ(w->parentWidget(), win->pOption1) << w->objectName().toStdString();
    for (QWidget *w : {static_cast<QWidget *>(win->btnEditProject), static_cast<QWidget *>(win->btnPrintPreview),
                       win->gbVariant, static_cast<QWidget *>(win->btnPayInvoice), win->grpReceiptNull})
        EXPECT_EQ(w->parentWidget(), win->pOption2) << w->objectName().toStdString();
    const auto noOverlap = [](QWidget *page) {
        QList<QRect> seen;
        for (QWidget *w : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!w->isVisible())
                continue;
            EXPECT_TRUE(page->rect().contains(w->geometry())) << w->objectName().toStdString();
            for (const QRect &r : seen)
                EXPECT_FALSE(r.intersects(w->geometry())) << w->objectName().toStdString();
            seen << w->geometry();
        }
        return seen.size();
    };
    const auto save = [this](const char *name) {
        QCoreApplication::processEvents();
        const QString file = QCoreApplication::applicationDirPath() + u'/' + QString::fromLatin1(name);
        EXPECT_TRUE(win->grab().save(file)) << file.toStdString();
    };
    ASSERT_TRUE(win->btnOpt2Panel->isVisible());
    EXPECT_EQ(win->OptionPager->currentWidget(), win->pOption1);
    EXPECT_EQ(win->grpOptions->Caption(), QStringLiteral("Optionen (Ebene 1)"));
    EXPECT_EQ(noOverlap(win->pOption1), 18) << "every everyday command is shown";
    save("sales_window_options_1.png");

    QTest::mouseClick(win->btnOpt2Panel, Qt::LeftButton);
    EXPECT_EQ(win->OptionPager->currentWidget(), win->pOption2);
    EXPECT_EQ(win->grpOptions->Caption(), QStringLiteral("Optionen (Ebene 2)"));
    EXPECT_TRUE(win->btnEditProject->isVisible());
    EXPECT_TRUE(win->gbVariant->isVisible());
    EXPECT_FALSE(win->btnSearchItem->isVisible());
    EXPECT_EQ(noOverlap(win->pOption2), 4) << "project, preview, variants, document payment";
    save("sales_window_options_2.png");
    QTest::mouseClick(win->btnOpt1Panel, Qt::LeftButton);
    EXPECT_EQ(win->OptionPager->currentWidget(), win->pOption1);
    EXPECT_EQ(win->grpOptions->Caption(), QStringLiteral("Optionen (Ebene 1)"));

    // full screen from a framed window and back to its bounds
    win->PageMain->setCurrentWidget(win->pArticle);
    win->setGeometry(40, 50, 1000, 680);
    QCoreApplication::processEvents();
    const QRect bounds = win->geometry();
    win->miToggleFullscreen->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(win->FullScreen());
    EXPECT_TRUE(win->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(win->isVisible());
    // the screen's bounds (the offscreen screen is narrower than the window may become)
    const QRect screen = win->screen()->geometry();
    EXPECT_EQ(win->geometry(), QRect(screen.topLeft(), screen.size().expandedTo(win->minimumSize())));
    save("sales_window_fullscreen.png");
    win->miToggleFullscreen->trigger();
    QCoreApplication::processEvents();
    EXPECT_FALSE(win->FullScreen());
    EXPECT_FALSE(win->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(win->geometry(), bounds);
    // from a maximized window and back to maximized
    win->showMaximized();
    QCoreApplication::processEvents();
    win->miToggleFullscreenClick();
    EXPECT_EQ(win->geometry(), QRect(screen.topLeft(), screen.size().expandedTo(win->minimumSize())));
    win->miToggleFullscreenClick();
    QCoreApplication::processEvents();
    EXPECT_TRUE(win->isMaximized());
    EXPECT_FALSE(win->FullScreen());
    win->PageMain->setCurrentWidget(win->pMain);
}

// The view menu's boxes: folding the customer box moves the customer's name above the receipt lines, and both
// menu checks follow their boxes.
TEST_F(RightsTest, AFoldedCustomerBoxShowsTheCustomerAboveTheLines)
{
    start();
    ASSERT_FALSE(dm->InClose());
    EXPECT_TRUE(win->lblPositionCustomer->isHidden());
    win->ToggleCustomerPanel();
    EXPECT_FALSE(win->miShowCustomer->isChecked());
    EXPECT_FALSE(win->grpCustomer->Expanded());
    EXPECT_FALSE(win->grpPositions->HeaderGradient());
    EXPECT_TRUE(win->lblPositionCustomer->isVisible());
    EXPECT_FALSE(win->lblPositionCustomer->text().isEmpty());
    EXPECT_EQ(win->lblPositionCustomer->text(), win->lblCustomer->text());
    win->SetCustomerText(QStringLiteral("Max Mustermann"));
    EXPECT_EQ(win->lblPositionCustomer->text(), QStringLiteral("Max Mustermann"));
    win->ToggleCustomerPanel();
    EXPECT_TRUE(win->miShowCustomer->isChecked());
    EXPECT_TRUE(win->grpCustomer->Expanded());
    EXPECT_TRUE(win->lblPositionCustomer->isHidden());
    win->miShowOptionsClick();
    EXPECT_FALSE(win->miShowOptions->isChecked());
    EXPECT_FALSE(win->grpOptions->Expanded());
    win->miShowOptionsClick();
    EXPECT_TRUE(win->grpOptions->Expanded());
}
