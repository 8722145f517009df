// The list of cash counts and the manager start page against the private server: every till's counts with their
// Z numbers ("-" outside a closing), each sort column, the range and its per-user memory; the start page's items
// by the user's rights; and the pages the manager area gets for their module tags.
#include "office/frmmanagermain.h"
#include "office/frmmanagerprotokoll.h"
#include "office/managerpages.h"

#include "core/dm1.h"
#include "core/kivoclients.h"
#include "office/kivocashcount.h"
#include "tests/support/testdb.h"
#include "tests/support/tillrig.h"
#include "ui/dbkivogrid.h"
#include "ui/tools/kivo_tools.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QFileInfo>
#include <QListWidget>
#include <QTabWidget>

#include <gtest/gtest.h>

using namespace kivo;
using namespace Qt::StringLiterals;

namespace {

class NoHost : public IKIVOManagerHost
{
public:
    void SetManagerStandardPage() override {}
    void ReceiptPrint(qint32, qint32) override {}
    void ReceiptDraftPrint(qint32) override {}
    void PrintProtocol(qint32) override {}
    void PrintProtocol(qint32, TKIVOPosProtocolTyp, const QString &) override {}
    void PrintJournal(const QDate &, const QDate &, TKIVOPosProtocolTyp, const QString &) override {}
    void PrintCashBook(const QDate &, const QDate &, const QDate &, double, double, const QString &,
                       TKIVOPosProtocolTyp, const QString &) override
    {
    }
};

class ManagerPagesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dirs = test::makeSuiteFolders();
        s_db = new test::TestDatabase(u"managerpages"_s);
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        delete s_dirs;
    }
    void SetUp() override
    {
        for (const char *t : {"KASSE_PROTOKOLL", "KASSE_ABSCHLUSS"})
            s_db->exec(u"DELETE FROM "_s + QString::fromLatin1(t));
        s_db->exec(u"DELETE FROM BENUTZERRECHTE WHERE MODUL_ID=10500"_s);
        s_db->exec(u"DELETE FROM REGISTRY WHERE MAINKEY LIKE 'USERSETTINGS%'"_s);
        dm = std::make_unique<TDM1>();
        dm->Connection.SetParams(s_db->connectParams());
        dm->Connection.Connect();
        dm->Clients->LoadBaseSettings();
        ASSERT_TRUE(dm->Clients->Login(u"kasse"_s, u"kasse"_s, false));
    }
    void TearDown() override { dm.reset(); }

    static qint32 closing(const char *number)
    {
        s_db->exec(u"INSERT INTO KASSE_ABSCHLUSS (KASSEN_ID, LFD_NUMMER, DATUM) VALUES (1, '%1', NOW())"_s.arg(
            QString::fromLatin1(number)));
        return s_db->scalar(u"SELECT MAX(REC_ID) FROM KASSE_ABSCHLUSS"_s).toInt();
    }
    static void count(int till, double soll, double ist, const char *when, const char *name, qint32 closingId = -1)
    {
        s_db->exec(u"INSERT INTO KASSE_PROTOKOLL (KASSEN_ID, ANFANG_BESTAND, ANFANG_DATUM, END_BESTAND, END_DATUM, "
                   "END_MA_ID, END_NAME, KA_ID) VALUES (%1, %2, '%4', %3, '%4', 2, '%5', %6)"_s.arg(till)
                       .arg(soll, 0, 'f', 2)
                       .arg(ist, 0, 'f', 2)
                       .arg(QString::fromLatin1(when), QString::fromLatin1(name))
                       .arg(closingId));
    }
    // Six counts of three tills around March 2026; two were taken by Z closings 9 and 10.
    static void sixCounts()
    {
        const qint32 z9 = closing("9");
        const qint32 z10 = closing("10");
        count(1, 100, 99.5, "2026-03-02 10:00:00", "Anna", z9);
        count(2, 50, 50, "2026-03-05 18:00:00", "Bernd", z10);
        count(3, 20, 25, "2026-03-05 08:00:00", "Carla");
        count(1, 10, 12, "2026-03-31 23:30:00", "Dora");
        count(1, 5, 5, "2026-04-01 00:00:00", "nach dem Zeitraum");
        count(2, 70, 7, "2026-03-01 00:00:00", "Emil");
        count(2, 1, 1, "2026-02-28 23:59:59", "vor dem Zeitraum");
    }
    static QStringList column(db::DataSet &list, const char *field)
    {
        QStringList values;
        for (list.First(); !list.Eof(); list.Next())
            values << list.FieldByName(QString::fromLatin1(field)).AsString();
        return values;
    }
    void setRange(TfrmManagerProtokoll &form, const QDate &from, const QDate &to)
    {
        form.DateTo->setDate(QDate(2100, 1, 1));
        form.DateFrom->setDate(from);
        form.DateTo->setDate(to);
    }

    static QTemporaryDir *s_dirs;
    static test::TestDatabase *s_db;
    std::unique_ptr<TDM1> dm;
};
QTemporaryDir *ManagerPagesTest::s_dirs = nullptr;
test::TestDatabase *ManagerPagesTest::s_db = nullptr;

QStringList names(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *n : list)
        out << QString::fromUtf8(n);
    return out;
}

} // namespace

TEST_F(ManagerPagesTest, TheCountListShowsEveryTillsCountsWithTheirZNumbers)
{
    sixCounts();
    TfrmManagerProtokoll form(*dm);
    form.resize(1000, 600);
    form.show();
    form.FormActivate(&form);
    EXPECT_EQ(form.TotalSortField(), u"END_DATUM"_s);
    setRange(form, QDate(2026, 3, 1), QDate(2026, 3, 31));
    db::Query &list = form.qryTotalProtocol;
    ASSERT_TRUE(list.Active());
    EXPECT_EQ(column(list, "BENUTZER"), names({"Emil", "Anna", "Carla", "Bernd", "Dora"}))
        << "both days included, by the count's date";
    EXPECT_EQ(column(list, "KASSEN_ID"), names({"2", "1", "3", "2", "1"}));
    EXPECT_EQ(column(list, "ZBON"), names({"-", "9", "-", "10", "-"}));
    // the grid shows the columns in the list's order, the amounts with two decimals
    QStringList headers;
    for (int c = 1; c < form.gridTotal->ColCount(); ++c)
        headers << form.gridTotal->ColumnHeader(c);
    EXPECT_EQ(headers, names({"Kassennummer", "Zähldatum", "Sollbestand", "Istbestand", "Kassenabschluss",
                              "gezählt von"}));
    EXPECT_EQ(form.gridTotal->Cells(form.gridTotal->ColumnByFieldName(u"ZBON"_s), 1), u"-"_s);
    EXPECT_EQ(form.gridTotal->Cells(form.gridTotal->ColumnByFieldName(u"IST"_s), 2), u"99,50"_s);
    QCoreApplication::processEvents();
    const QString file = QCoreApplication::applicationDirPath() + u"/managerprotokoll.png"_s;
    ASSERT_TRUE(form.grab().save(file));
    EXPECT_GT(QFileInfo(file).size(), 0);
}

TEST_F(ManagerPagesTest, EachColumnHeaderSortsTheCountList)
{
    sixCounts();
    TfrmManagerProtokoll form(*dm);
    form.FormActivate(&form);
    setRange(form, QDate(2026, 3, 1), QDate(2026, 3, 31));
    struct SortCase
    {
        const char *field; // the column clicked
        const char *sortField;
        bool descending;
        QStringList order;
    };
    const SortCase cases[] = {
        {"DATUM", "DATUM", false, names({"Emil", "Anna", "Carla", "Bernd", "Dora"})},
        {"DATUM", "DATUM", true, names({"Dora", "Bernd", "Carla", "Anna", "Emil"})},
        {"IST", "IST", false, names({"Emil", "Dora", "Carla", "Bernd", "Anna"})},
        {"SOLL", "SOLL", false, names({"Dora", "Carla", "Bernd", "Emil", "Anna"})},
        {"SOLL", "SOLL", true, names({"Anna", "Emil", "Bernd", "Carla", "Dora"})},
        {"KASSEN_ID", "KASSEN_ID", false, names({"Anna", "Dora", "Bernd", "Emil", "Carla"})},
        {"ZBON", "ZBON", false, names({"Carla", "Dora", "Emil", "Anna", "Bernd"})},
        {"ZBON", "ZBON", true, names({"Bernd", "Anna", "Emil", "Dora", "Carla"})},
        {"BENUTZER", "BENUTZER", false, names({"Anna", "Bernd", "Carla", "Dora", "Emil"})},
    };
    for (const SortCase &c : cases) {
        SCOPED_TRACE(std::string(c.field) + (c.descending ? " descending" : ""));
        const int col = form.gridTotal->ColumnByFieldName(QString::fromLatin1(c.field));
        ASSERT_GT(col, 0);
        bool canSort = true;
        form.gridTotal->DoCanSort(col, canSort); // a click on the header
        EXPECT_FALSE(canSort) << "the grid never sorts itself";
        EXPECT_EQ(form.TotalSortField(), QString::fromLatin1(c.sortField));
        EXPECT_EQ(form.TotalSortDescending(), c.descending);
        EXPECT_EQ(form.gridTotal->SortColumn(), col);
        EXPECT_EQ(form.gridTotal->SortDescending(), c.descending);
        EXPECT_EQ(column(form.qryTotalProtocol, "BENUTZER"), c.order);
    }
    // a sort field that names no column never reaches the statement: the list keeps the count's date
    OpenCashCountList(form.qryTotalProtocol, QDate(2026, 3, 1), QDate(2026, 3, 31), u"1; DROP TABLE JOURNAL"_s, false);
    EXPECT_EQ(column(form.qryTotalProtocol, "BENUTZER"), names({"Emil", "Anna", "Carla", "Bernd", "Dora"}));
    // the sort starts again on the count's date at the next activation
    form.FormDeactivate(&form);
    form.FormActivate(&form);
    EXPECT_EQ(form.TotalSortField(), u"END_DATUM"_s);
    EXPECT_FALSE(form.TotalSortDescending());
}

TEST_F(ManagerPagesTest, TheRangeMovesItsOtherEndAndIsKeptPerUser)
{
    sixCounts();
    TfrmManagerProtokoll form(*dm);
    form.FormActivate(&form);
    // the first activation shows the current month
    const QDate today = QDate::currentDate();
    EXPECT_EQ(form.DateFrom->date(), QDate(today.year(), today.month(), 1));
    EXPECT_EQ(form.DateTo->date(), QDate(today.year(), today.month(), 1).addMonths(1).addDays(-1));

    setRange(form, QDate(2026, 3, 1), QDate(2026, 3, 3));
    // "von" past "bis" moves "bis" along: the counts of that one day
    form.DateFrom->setDate(QDate(2026, 3, 5));
    EXPECT_EQ(form.DateTo->date(), QDate(2026, 3, 5));
    EXPECT_EQ(column(form.qryTotalProtocol, "BENUTZER"), names({"Carla", "Bernd"}));
    // "bis" before "von" moves "von" along
    form.DateTo->setDate(QDate(2026, 3, 2));
    EXPECT_EQ(form.DateFrom->date(), QDate(2026, 3, 2));
    EXPECT_EQ(column(form.qryTotalProtocol, "BENUTZER"), names({"Anna"}));

    // the other pages load nothing
    const int rowsBefore = form.qryTotalProtocol.RecordCount();
    count(1, 3, 3, "2026-03-02 12:00:00", "Fritz");
    form.pageProtocol->setCurrentWidget(form.pArticle);
    form.pageProtocol->setCurrentWidget(form.pNumbers);
    EXPECT_EQ(form.qryTotalProtocol.RecordCount(), rowsBefore);
    EXPECT_TRUE(form.pArticle->children().isEmpty());
    form.pageProtocol->setCurrentWidget(form.pTotal);
    EXPECT_EQ(column(form.qryTotalProtocol, "BENUTZER"), names({"Anna", "Fritz"}));

    // leaving stores the range as seconds of the day as it stands; the next activation reads it back
    form.FormDeactivate(&form);
    EXPECT_FALSE(form.qryTotalProtocol.Active());
    const qint64 march2 = QDateTime(QDate(2026, 3, 2), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    EXPECT_EQ(dm->Clients->GetUserValue(u"KASSE"_s, u"MANAGERPROTOCOL_FROM"_s, qint64(0)), march2);
    EXPECT_EQ(dm->Clients->GetUserValue(u"KASSE"_s, u"MANAGERPROTOCOL_TO"_s, qint64(0)), march2);
    TfrmManagerProtokoll again(*dm);
    again.FormActivate(&again);
    EXPECT_EQ(again.DateFrom->date(), QDate(2026, 3, 2));
    EXPECT_EQ(again.DateTo->date(), QDate(2026, 3, 2));
    EXPECT_EQ(column(again.qryTotalProtocol, "BENUTZER"), names({"Anna", "Fritz"}));
    again.FormDeactivate(&again);
}

TEST_F(ManagerPagesTest, TheStartPageListsTheFunctionsOfTheUsersRights)
{
    struct RightsCase
    {
        const char *name;
        int rights; // RECHTE of module 10500 for the cashier's group; -1 no row
        bool debug;
        bool accounting, cashCheck, reportZ, journal, protocol;
    };
    const RightsCase cases[] = {
        {"no row", -1, false, false, false, false, false, false},
        {"open only", 0x0001, false, false, false, false, false, false},
        {"edit", 0x0002, false, true, false, false, false, false},
        {"delete", 0x0008, false, false, true, false, false, false},
        {"purchase prices", 0x0100, false, false, false, true, true, false},
        {"import", 0x0400, false, false, false, false, true, false},
        {"all", 0xFFFF, false, true, true, true, true, false},
        {"all in a debug build", 0xFFFF, true, true, true, true, true, true},
        {"none in a debug build", 0, true, false, false, false, false, true},
    };
    for (const RightsCase &c : cases) {
        SCOPED_TRACE(c.name);
        s_db->exec(u"DELETE FROM BENUTZERRECHTE WHERE MODUL_ID=10500"_s);
        if (c.rights >= 0)
            s_db->exec(u"INSERT INTO BENUTZERRECHTE (GRUPPEN_ID, USER_ID, MODUL_ID, SUBMODUL_ID, RECHTE) "
                       "VALUES (2, -1, 10500, 0, %1)"_s.arg(c.rights));
        ASSERT_TRUE(dm->Clients->Login(u"kasse"_s, u"kasse"_s, false)); // the rights are read at login
        TfrmManagerMain page(*dm);
        EXPECT_EQ(page.DebugBuild, tools::IsDebugBuild());
        page.DebugBuild = c.debug;
        page.FormActivate(&page);
        EXPECT_EQ(!page.miAccounting->isHidden(), c.accounting);
        EXPECT_EQ(!page.miCashCheck->isHidden(), c.cashCheck);
        EXPECT_TRUE(page.miPosReportX->isHidden()) << "the X report is never listed";
        EXPECT_EQ(!page.miPosReportZ->isHidden(), c.reportZ);
        EXPECT_EQ(!page.miPosReport->isHidden(), c.journal);
        EXPECT_EQ(!page.miProtokoll->isHidden(), c.protocol);
        if (c.rights == 0xFFFF && c.debug) {
            page.resize(800, 600);
            page.show();
            QCoreApplication::processEvents();
            const QString file = QCoreApplication::applicationDirPath() + u"/managermain.png"_s;
            ASSERT_TRUE(page.grab().save(file));
        }
    }
    // the tags are the module list's
    TfrmManagerMain page(*dm);
    const QList<QPair<QListWidgetItem *, TManagerModul>> tags = {
        {page.miAccounting, mmKassenbuch}, {page.miCashCheck, mmKassensturz}, {page.miPosReportX, mmXBon},
        {page.miPosReportZ, mmZBon},       {page.miPosReport, mmKassenjournal}, {page.miProtokoll, mmProtokoll}};
    for (const auto &[item, tag] : tags)
        EXPECT_EQ(item->data(Qt::UserRole).toInt(), int(tag));
}

TEST_F(ManagerPagesTest, TheManagerAreaGetsAPageForEachOfTheseTags)
{
    NoHost host;
    for (TManagerModul kind : {mmStartseite, mmKassensturz, mmProtokoll}) {
        SCOPED_TRACE(int(kind));
        std::unique_ptr<IKIVOManagerModule> page = MakeManagerPage(*dm, host, kind);
        ASSERT_TRUE(page);
        ASSERT_TRUE(page->MainPanel());
        EXPECT_EQ(page->MainPanel()->objectName(), u"pnlMain"_s);
        EXPECT_EQ(page->MainPanel()->parentWidget(), page->Form());
    }
}
