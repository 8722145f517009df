// The sales window's rights for the logged-in user, the idle lock (parking, the logout row, the next login and its
// rights, an open dialog answered first), the database ping across a stop and start of a server of its own, the
// user-field search switch and the settled size.
#include "tests/sales/salesfixture.h"

#include "platform/db/connection.h"
#include "tests/support/privateserver.h"
#include "ui/tools/kivo_tools.h"
#include "ui/vexagroupbox.h"

#include <QAction>
#include <QListWidget>
#include <QPushButton>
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
};
} // namespace

TEST_F(RightsTest, ApplyRightsPerUserTrainingAndCountry)
{
    struct Case
    {
        const char *name;
        const char *user;
        std::function<void()> rights; // before the login
        bool training;
        const char *country;
        const char *expect;
    };
    const QString doc = tools::IsDebugBuild() ? u"1"_s : u"0"_s; // a debug build always offers document payment
    const Case cases[] = {
        {"chef", "chef", {}, false, "DE",
         "mgr=11 del=111 lines=11110 cust=1 doc=1 storno=1 list=1111011"},
        {"chef in training", "chef", {}, true, "DE",
         "mgr=10 del=111 lines=11110 cust=1 doc=D storno=1 list=1111011"},
        {"chef in Austria", "chef", {}, false, "AT",
         "mgr=11 del=111 lines=11111 cust=1 doc=1 storno=1 list=1111011"},
        {"cashier", "kasse", {}, false, "DE",
         "mgr=01 del=111 lines=10010 cust=1 doc=D storno=0 list=0000000"},
        {"cashier with cash book only", "kasse", [] { cashierRight(100, 10500, 0x0003); }, false, "DE",
         "mgr=11 del=111 lines=10010 cust=1 doc=D storno=0 list=1100000"},
        {"cashier with the journal by import", "kasse", [] { cashierRight(100, 10500, 0x0401); }, false, "DE",
         "mgr=11 del=111 lines=10010 cust=1 doc=D storno=0 list=0001001"},
        {"cashier with closing and cash count", "kasse", [] { cashierRight(100, 10500, 0x0109); }, false, "DE",
         "mgr=11 del=111 lines=10010 cust=1 doc=D storno=0 list=1011011"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.rights)
            c.rights();
        start(QString::fromLatin1(c.user));
        dm->SetTrainingsmodus(c.training);
        dm->SetFiscalCountry(QString::fromLatin1(c.country));
        win->Commands().ApplyRights();
        const QString expect = QString::fromLatin1(c.expect).replace(u"doc=D"_s, u"doc="_s + doc);
        EXPECT_EQ(seen(), expect);
        EXPECT_EQ(win->Pager->currentWidget(), win->pageSales);
        if (expect.contains(u"doc=1"_s))
            EXPECT_EQ(win->grpOptions->Caption(), QStringLiteral("Optionen (Ebene 1)")) << "document payment offered";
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
    win->Login = [this, &logins](bool, QString &client) {
        ++logins;
        client = QStringLiteral("Test");
        return dm->Clients->Login(QStringLiteral("kasse"), QStringLiteral("kasse"), false);
    };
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
    win->Login = [this, &logins](bool, QString &client) {
        ++logins;
        client = QStringLiteral("Test");
        return dm->Clients->Login(QStringLiteral("chef"), QStringLiteral("chef"), false);
    };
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
