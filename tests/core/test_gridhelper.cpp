// The grid-layout helper and the visible-columns dialog against the private server, on the offscreen platform:
// what Init does to a grid (tags, the purchase-price right, options, popup), stored layout texts and what they
// become (same column count, a hidden column, more or fewer columns than stored, malformed), saving, resetting,
// the sort row, the popup's items, and the dialog (set KIVO_SHOT_DIR to keep a PNG picture).
#include "core/forms/frmdbgridlayoutdialog.h"
#include "core/forms/kivogridhelper.h"

#include "core/dm1.h"
#include "platform/db/memtable.h"
#include "tests/support/testdb.h"
#include "ui/vexatag.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// GoogleTest finds PrintTo by argument-dependent lookup, so the overload has to sit in the
// namespace QString belongs to, which these macros open when Qt is built with one. With it a
// failed comparison shows the quoted text instead of the bytes of the object.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace kivo;
using kivo::test::TestDatabase;

namespace {

// Stands in for the message boxes, so that no test waits for a click. Info texts are collected for
// comparison, warnings and errors are dropped, and the questions return a fixed answer.
class InfoDialog : public IKIVOTaskDialog
{
public:
    // Grows over the whole test. Comparing it with a list of one entry therefore also shows that
    // no earlier step of that test sent an info message.
    QStringList infos;
    void Info(const QString &Content) override { infos << Content; }
    void Warning(const QString &) override {}
    void Error(const QString &) override {}
    int Question(const QString &) override { return 7; }
    int QuestionCancel(const QString &) override { return 2; }
    int ErrorQuestion(const QString &) override { return 7; }
    int WarningAsk(const QString &) override { return 7; }
};

// Used both as the M001 name in the written kivo15.cfg and as the name given to SetConnect, so the
// two must stay equal.
const QString kTenant = QStringLiteral("KIVO Test GmbH");
// The NAME of the grid's layout row in REGISTRY; the sort row adds "_SORT" to it. Some SQL texts
// below spell the key out and have to change together with it.
const QString kKey = QStringLiteral("KASSE_ARTIKEL");

void Shoot(QWidget *w, const char *name)
{
    const QString dir = qEnvironmentVariable("KIVO_SHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    w->grab().save(dir + u'/' + QString::fromLatin1(name) + QStringLiteral(".png"));
}

class GridHelperTest : public ::testing::Test
{
protected:
    // Runs once for the suite. The folders are redirected to a temporary directory before the
    // first TDM1 is made, and the one test database is shared by the tests, which is why TearDown
    // has to clear the user settings.
    static void SetUpTestSuite()
    {
        s_dirs = new QTemporaryDir;
        qputenv("KIVO_COMMON_DOCUMENTS", (s_dirs->path() + QStringLiteral("/documents")).toUtf8());
        qputenv("KIVO_COMMON_APPDATA", (s_dirs->path() + QStringLiteral("/appdata")).toUtf8());
        qputenv("XDG_DATA_HOME", (s_dirs->path() + QStringLiteral("/data")).toUtf8());
        // A settings file named from outside keeps precedence; the one in the source tree is used
        // only if the variable is unset or empty.
        if (qEnvironmentVariableIsEmpty("KIVO_INSTALL_SETTINGS"))
            qputenv("KIVO_INSTALL_SETTINGS", KIVO_SOURCE_DIR "/app/kivotill.ini");
        s_db = new TestDatabase(QStringLiteral("gridhelper"));
        const auto &p = s_db->params();
        QFile cfg(s_dirs->path() + QStringLiteral("/kivo15.cfg"));
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        // The password goes into the file in its encoded form. The arg call with five strings
        // fills %1 to %5 in one pass and leaves %6 for the port, which is a number and needs its
        // own call.
        cfg.write(QStringLiteral("[MANDANTEN]\r\nM001=%1\r\nM001_SERVER=%2\r\nM001_USER=%3\r\nM001_PASS_C=%4\r\n"
                                 "M001_DB=%5\r\nM001_PORT=%6\r\n")
                      .arg(kTenant, p.host, p.user, TKIVOClients::EncodeString(p.password), s_db->name())
                      .arg(p.port)
                      .toLatin1());
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        delete s_dirs;
    }

    void SetUp() override { login("chef"); }
    // The helper was built on a reference to *m_dm, so it goes first. Deleting the USERSETTINGS
    // rows keeps a layout saved by one test from being loaded by the next.
    void TearDown() override
    {
        m_helper.reset();
        m_dm.reset();
        s_db->exec(QStringLiteral("DELETE FROM REGISTRY WHERE MAINKEY LIKE 'USERSETTINGS%'"));
    }

    // Replaces the session: a new data module, connected to the test tenant, and a new helper on
    // top of it. The old helper is dropped before the data module it refers to. The user name also
    // serves as the password; a null user connects without logging in.
    void login(const char *user)
    {
        m_helper.reset();
        m_dm = std::make_unique<TDM1>();
        ASSERT_TRUE(m_dm->Clients->ReadClients(QStringLiteral("kivo15.cfg"), s_dirs->path()));
        m_dm->SetDialogs(&m_dialog, nullptr, nullptr);
        ASSERT_TRUE(m_dm->Clients->SetConnect(kTenant));
        ASSERT_TRUE(m_dm->Clients->Connect()) << m_dm->Clients->LastError().toStdString();
        if (user) {
            ASSERT_TRUE(m_dm->Clients->Login(QString::fromLatin1(user), QString::fromLatin1(user), false))
                << m_dm->Clients->LastError().toStdString();
        }
        m_helper = std::make_unique<TKIVOGridHelper>(*m_dm);
    }

    // The article list as the search shows it: shown, shown, hidden by default (1), purchase price (10), never
    // shown (-1).
    std::unique_ptr<TDBKIVOGrid> articleGrid()
    {
        // The table is made once per test and shared by its grids, even across a change of user.
        // The field order matters: field i is shown in grid column i + 1, so CALC_EK, field 3, is
        // column 4.
        if (!m_articles) {
            m_articles = std::make_unique<db::MemTable>();
            for (const char *f : {"ARTNUM", "MATCHCODE", "BARCODE", "CALC_EK", "ERSTELLT"})
                m_articles->AddFieldDef(QString::fromLatin1(f), db::FieldType::String, 40);
            m_articles->CreateDataSet();
            const char *rows[][5] = {{"1001", "Kabel HDMI", "4006381333931", "3,20", "01.02.2026"},
                                     {"1002", "Maus", "4006381333948", "7,80", "02.02.2026"}};
            for (const auto &r : rows) {
                m_articles->Append();
                for (int i = 0; i < 5; ++i)
                    m_articles->Fields(i).SetAsString(QString::fromUtf8(r[i]));
                m_articles->Post();
            }
            // Append leaves the cursor on the last record, so it is put back on the first before a
            // grid is attached.
            m_articles->First();
        }
        auto g = std::make_unique<TDBKIVOGrid>();
        g->AddColumn(QStringLiteral("ARTNUM"), QStringLiteral("Artikel-Nr."), 90);
        g->AddColumn(QStringLiteral("MATCHCODE"), QStringLiteral("Suchbegriff"), 120);
        g->AddColumn(QStringLiteral("BARCODE"), QStringLiteral("EAN"), 110, 1);
        g->AddColumn(QStringLiteral("CALC_EK"), QStringLiteral("EK-Preis"), 70, 10);
        g->AddColumn(QStringLiteral("ERSTELLT"), QStringLiteral("Erstellt"), 80, -1);
        g->SetDataSource(m_articles.get());
        // Column 0 is the fixed column in front of the data. It is counted in the layout texts,
        // which is why five fields give "6#16,...".
        g->SetColWidth(0, 16);
        g->SetRegistryKey(kKey);
        g->resize(520, 200);
        return g;
    }
    // Writes a layout row without going through the helper, and REPLACE lets a loop store one text
    // after the other. Four backslashes in the source are two in the SQL and one in the stored
    // key, giving USERSETTINGS\chef\LAYOUT. The 24 in VAL_INT2 is the row height that loading is
    // expected to apply.
    void storeLayout(const QString &text, const char *user = "chef")
    {
        s_db->exec(QStringLiteral("REPLACE INTO REGISTRY (MAINKEY, NAME, VAL_BIN, VAL_INT2, VAL_TYP) VALUES "
                                  "('USERSETTINGS\\\\%1\\\\LAYOUT', '%2', '%3', 24, 6)")
                       .arg(QString::fromLatin1(user), kKey, text));
    }
    // Reads one column of a layout or sort row. Without a matching row the result is an invalid
    // QVariant, which turns into an empty byte array; the tests use both to show that a row is
    // gone.
    QVariant stored(const char *column, const QString &name = kKey, const char *user = "chef")
    {
        return s_db->scalar(QStringLiteral("SELECT %1 FROM REGISTRY WHERE MAINKEY='USERSETTINGS\\\\%2\\\\LAYOUT' "
                                           "AND NAME='%3'")
                                .arg(QString::fromLatin1(column), QString::fromLatin1(user), name));
    }
    // Describes columns 1 to 5 as widths, with "-" for a hidden one. A column shown with width 0
    // gives "0", so the two states stay apart. ColWidth takes the column's own number, not its
    // position, so moving columns does not reorder the result.
    static QString hidden(const TDBKIVOGrid &g)
    {
        QStringList l;
        for (int c = 1; c < g.ColCount(); ++c)
            l << (g.IsHiddenColumn(c) ? QStringLiteral("-") : QString::number(g.ColWidth(c)));
        return l.join(u' ');
    }

    static QTemporaryDir *s_dirs;
    static TestDatabase *s_db;
    // Declared before m_dm, which holds a pointer to it, so that it is destroyed after the data
    // module.
    InfoDialog m_dialog;
    std::unique_ptr<TDM1> m_dm;
    std::unique_ptr<TKIVOGridHelper> m_helper;
    std::unique_ptr<db::MemTable> m_articles;
};

QTemporaryDir *GridHelperTest::s_dirs = nullptr;
TestDatabase *GridHelperTest::s_db = nullptr;

} // namespace

// ---- Init -----------------------------------------------------------------------------------------------------

TEST_F(GridHelperTest, InitHidesColumnsByTagAndPurchasePricesWithoutTheRight)
{
    // Both users start with the purchase-price column hidden. The difference is in its tag: with
    // the right it stays 10, without it Init turns it into -1, the tag of a column that is not
    // shown at all.
    const struct
    {
        const char *user;
        bool purchasePrices;
        int ekTag;
    } cases[] = {{"chef", true, 10}, {"kasse", false, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user);
        login(c.user);
        EXPECT_EQ(m_helper->CanSeePurchasePrices(), c.purchasePrices);
        auto g = articleGrid();
        m_helper->Init(g.get(), {cZeigeAktiveZeile, cKeinSpaltenVerschieben, cEditieren});
        EXPECT_EQ(hidden(*g), QStringLiteral("90 120 - - -"));
        EXPECT_EQ(g->ColumnTag(4), c.ekTag);
        // The layout text has four parts separated by "#": number of columns, widths, order, and a
        // visible flag per column. Hidden columns keep their default widths here, 110, 70 and 80,
        // so that showing them later has a width to go back to.
        EXPECT_EQ(g->KIVOColumnStates(), QStringLiteral("6#16,90,120,110,70,80#0,1,2,3,4,5#1,1,1,0,0,0"));
        EXPECT_TRUE(g->KIVOActiveRowShow());
        EXPECT_FALSE(g->ColMoving());
        EXPECT_TRUE(g->Editing());
        EXPECT_TRUE(g->Bands());
        EXPECT_EQ(g->ActiveRowColor(), QColor(0xC6, 0xE6, 0xFF));
        EXPECT_EQ(g->PopupMenu(), m_helper->Popup());
        ASSERT_TRUE(g->OnColumnSize);
        // only a column that is not hidden may be resized
        bool allow = true;
        // Column 3 is BARCODE, hidden by its tag 1. The same variable is passed on to the call for
        // column 2, which shows that the handler also sets true and does not merely leave the
        // value alone.
        g->OnColumnSize(3, allow);
        EXPECT_FALSE(allow);
        g->OnColumnSize(2, allow);
        EXPECT_TRUE(allow);
        EXPECT_EQ(g->SearchFooter()->btnNext->text(), QStringLiteral("Nächster"));
        EXPECT_EQ(g->SearchFooter()->cbMatchCase->width(), 200);
        // a stored layout that shows the purchase-price column does not show it without the right
        storeLayout(QStringLiteral("6#16,90,120,110,70,80#0,1,2,3,4,5#1,1,1,1,1,1"), c.user);
        auto g2 = articleGrid();
        m_helper->Init(g2.get(), {cLadeLayout});
        EXPECT_EQ(hidden(*g2), c.purchasePrices ? QStringLiteral("90 120 110 70 -") : QStringLiteral("90 120 110 - -"));
        // Loading a layout that shows the column changes tag 10 to 11. Without the right the -1
        // set by Init outlasts the stored flag.
        EXPECT_EQ(g2->ColumnTag(4), c.purchasePrices ? 11 : -1);
        // ... nor in the clipboard
        g2->selectAll();
        EXPECT_EQ(g2->SelectionText().contains(QStringLiteral("3,20")), c.purchasePrices);
    }
}

TEST_F(GridHelperTest, InitPutsTheHelpersItemsIntoAGridsOwnMenu)
{
    auto g = articleGrid();
    QMenu own;
    QAction *mine = own.addAction(QStringLiteral("Neu"));
    g->SetPopupMenu(&own);
    m_helper->Init(g.get());
    // The menu's own item, one action between, and the helper's six make 8. The helper's items
    // therefore start at index 2, and the indices used below rely on that.
    ASSERT_EQ(own.actions().size(), 1 + 1 + 6);
    EXPECT_EQ(own.actions()[0], mine);
    EXPECT_EQ(Tag(own.actions()[2]), 5001);
    EXPECT_EQ(own.actions()[4]->text(), QStringLiteral("Layout &Speichern"));
    // a second Init adds nothing (the copy item is there)
    m_helper->Init(g.get());
    EXPECT_EQ(own.actions().size(), 8);
    // the layout items only for a grid with a registry key
    own.setProperty("kivoPopupComponent", QVariant::fromValue<QObject *>(g.get()));
    // OnPopup is called directly, as no menu is opened here. It finds the grid through the
    // kivoPopupComponent property set just before and adjusts which items are visible.
    m_helper->OnPopup(&own);
    EXPECT_TRUE(own.actions()[5]->isVisible());
    g->SetRegistryKey(QString());
    m_helper->OnPopup(&own);
    EXPECT_FALSE(own.actions()[5]->isVisible());
    EXPECT_TRUE(own.actions()[2]->isVisible());
    // copy acts on the grid the menu belongs to
    g->setCurrentIndex(g->GridModel()->index(1, 1));
    own.actions()[2]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Maus"));
}

// ---- stored layouts -------------------------------------------------------------------------------------------

TEST_F(GridHelperTest, StoredLayoutTextsAndWhatTheyBecome)
{
    // A usable text is applied and its row may be rewritten; an unusable one leaves the grid at
    // its defaults and deletes the row. With flags 1,1,0,1,0,0 the columns 2, 4 and 5 come back as
    // shown with width 0, and the row is rewritten that way. Four stored columns are filled up to
    // six by appending 4 and 5 with width 0. In each case column 5 stays hidden in the grid
    // because of its tag -1, whatever the row says.
    const struct
    {
        const char *what;
        const char *stored;  // VAL_BIN before loading
        const char *columns; // widths of columns 1..5 after loading ("-" hidden)
        const char *states;  // the grid's column states after loading
        const char *after;   // VAL_BIN after loading (empty: the row is gone)
    } cases[] = {
        {"same column count", "6#16,95,125,110,70,80#0,2,1,3,4,5#1,1,1,1,1,1", "95 125 110 70 -",
         "6#16,95,125,110,70,80#0,2,1,3,4,5#1,1,1,1,1,0", "6#16,95,125,110,70,80#0,2,1,3,4,5#1,1,1,1,1,1"},
        {"a hidden column", "6#16,95,125,110,70,80#0,1,2,3,4,5#1,1,0,1,0,0", "95 0 110 0 -",
         "6#16,95,0,110,0,0#0,1,2,3,4,5#1,1,1,1,1,0", "6#16,95,0,110,0,0#0,1,2,3,4,5#1,1,1,1,1,1"},
        {"more columns than stored", "4#16,95,125,110#0,2,1,3#1,1,1,1", "95 125 110 0 -",
         "6#16,95,125,110,0,0#0,2,1,3,4,5#1,1,1,1,1,0", "6#16,95,125,110,0,0#0,2,1,3,4,5#1,1,1,1,1,0"},
        {"fewer columns than stored", "8#16,95,125,110,70,80,50,50#0,1,2,3,4,5,6,7#1,1,1,1,1,1,1,1", "90 120 - - -",
         "6#16,90,120,110,70,80#0,1,2,3,4,5#1,1,1,0,0,0", ""},
        {"malformed", "6#16,95,x,110,70,80#0,1,2,3,4,5#1,1,1,1,1,1", "90 120 - - -",
         "6#16,90,120,110,70,80#0,1,2,3,4,5#1,1,1,0,0,0", ""},
        {"no fields at all", "kaputt", "90 120 - - -", "6#16,90,120,110,70,80#0,1,2,3,4,5#1,1,1,0,0,0", ""},
        {"order not a permutation", "6#16,95,125,110,70,80#0,1,1,3,4,5#1,1,1,1,1,1", "90 120 - - -",
         "6#16,90,120,110,70,80#0,1,2,3,4,5#1,1,1,0,0,0", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        storeLayout(QString::fromLatin1(c.stored));
        auto g = articleGrid();
        m_helper->Init(g.get(), {cLadeLayout});
        EXPECT_EQ(hidden(*g), QString::fromLatin1(c.columns));
        // ColumnStatesToString gives the grid as it stands now, whereas KIVOColumnStates, checked
        // below, gives the defaults kept for a reset.
        EXPECT_EQ(g->ColumnStatesToString(), QString::fromLatin1(c.states));
        // Read only after Init, because loading itself rewrites or deletes the row.
        EXPECT_EQ(QString::fromUtf8(stored("VAL_BIN").toByteArray()), QString::fromLatin1(c.after));
        // the defaults of a reset stay the grid's own
        EXPECT_EQ(g->KIVOColumnStates(), QStringLiteral("6#16,90,120,110,70,80#0,1,2,3,4,5#1,1,1,0,0,0"));
    }
    // a shown purchase-price column counts as made visible by the user
    storeLayout(QStringLiteral("6#16,95,125,110,70,80#0,1,2,3,4,5#1,1,1,1,1,1"));
    auto g = articleGrid();
    m_helper->Init(g.get(), {cLadeLayout});
    EXPECT_EQ(g->ColumnTag(4), 11);
    // The data rows take the 24 that storeLayout put into VAL_INT2; the header row has its own
    // height of 20.
    EXPECT_EQ(g->DefaultRowHeight(), 24);
    EXPECT_EQ(g->FixedRowHeight(), 20);
}

TEST_F(GridHelperTest, SavingAndResettingTheLayout)
{
    auto g = articleGrid();
    m_helper->Init(g.get(), {cLadeLayout});
    // Each of the three changes shows up in one part of the saved text: the width 150 at column 2,
    // the order 0,2,1 from the move, and the flag 1 for column 4. Widths stay sorted by column
    // number, so the move does not swap 90 and 150.
    g->SetColWidth(2, 150);
    g->MoveColumn(2, 1);
    g->UnHideColumn(4);
    m_helper->GridSaveLayout(g.get());
    EXPECT_EQ(QString::fromUtf8(stored("VAL_BIN").toByteArray()),
              QStringLiteral("6#16,90,150,110,70,80#0,2,1,3,4,5#1,1,1,0,1,0"));
    EXPECT_EQ(stored("VAL_TYP").toInt(), 6);
    EXPECT_EQ(stored("VAL_INT2").toInt(), g->RowHeight(1));
    // an existing row is edited
    g->SetColWidth(1, 60);
    m_helper->GridSaveLayout(g.get());
    // Counts by the key's beginning and not by the exact name, so a second row saved under another
    // name would be noticed as well.
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM REGISTRY WHERE MAINKEY LIKE 'USERSETTINGS%'")).toInt(),
              1);
    EXPECT_EQ(QString::fromUtf8(stored("VAL_BIN").toByteArray()).section(u'#', 1, 1),
              QStringLiteral("16,60,150,110,70,80"));

    // a new grid of the same user gets it back
    auto again = articleGrid();
    m_helper->Init(again.get(), {cLadeLayout});
    // RealColumn translates a position into a column number: position 1 now holds column 2,
    // MATCHCODE. ColWidth(1) below still means column 1, ARTNUM, with its 60.
    EXPECT_EQ(again->RealColumn(1), 2);
    EXPECT_EQ(again->ColWidth(1), 60);
    // "Layout Laden" after moving columns brings the stored order back, not a permutation of the moved one
    again->MoveColumn(3, 1);
    // Before this call the order is 3,2,1. Loading has to start from the column numbers and not
    // from the current positions to arrive at the stored 2,1,3.
    m_helper->GridLoadLayout(again.get());
    EXPECT_EQ(again->RealColumn(1), 2);
    EXPECT_EQ(again->RealColumn(2), 1);
    EXPECT_EQ(again->RealColumn(3), 3);

    // reset: defaults, row gone, purchase-price tag back to 10, the info message
    m_helper->GridDeleteLayout(again.get());
    // This grid loaded a stored layout during Init, so the equality holds only if the defaults
    // were noted before the loading.
    EXPECT_EQ(again->ColumnStatesToString(), again->KIVOColumnStates());
    EXPECT_EQ(hidden(*again), QStringLiteral("90 120 - - -"));
    EXPECT_EQ(again->ColumnTag(4), 10);
    EXPECT_FALSE(stored("VAL_BIN").isValid());
    EXPECT_EQ(m_dialog.infos, QStringList{QStringLiteral("Layout zurückgesetzt.")});

    // without a logged-in user nothing is saved, and loading reads the row of the empty user name
    login(nullptr);
    // The reset above has removed the only row, so a count of 0 after this save means that the
    // save itself wrote nothing.
    auto anon = articleGrid();
    m_helper->Init(anon.get());
    m_helper->GridSaveLayout(anon.get());
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM REGISTRY WHERE MAINKEY LIKE 'USERSETTINGS%'")).toInt(),
              0);
    // Eight backslashes in the source become two in the stored key, with the empty user name
    // between them.
    s_db->exec(QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, VAL_BIN, VAL_TYP) VALUES "
                              "('USERSETTINGS\\\\\\\\LAYOUT', 'KASSE_ARTIKEL', "
                              "'6#16,90,33,110,70,80#0,1,2,3,4,5#1,1,1,0,0,0', 6)"));
    m_helper->GridLoadLayout(anon.get());
    EXPECT_EQ(anon->ColWidth(2), 33);
}

TEST_F(GridHelperTest, SortRowsAreStoredAndRestoredOnlyWhenTheyNameTheList)
{
    auto g = articleGrid();
    g->SetKIVOSort(QStringLiteral("ARTNUM"));
    m_helper->Init(g.get(), {cSortieren});
    EXPECT_TRUE(g->SortIndicatorVisible());
    bool can = true;
    // The first call on a new column sorts ascending, the second turns it to descending. The sort
    // text names EK_PREIS although the grid column shows the field CALC_EK, so both names have to
    // be stored.
    g->DoCanSort(4, can); // CALC_EK
    g->DoCanSort(4, can);
    ASSERT_EQ(g->KIVOSort(), QStringLiteral("EK_PREIS DESC"));
    m_helper->GridSaveSort(g.get());
    // The sort is split over three columns: the sort name, the direction with its leading blank,
    // and the grid's field name. Joining the first two gives "EK_PREIS DESC" again.
    EXPECT_EQ(stored("VAL_CHAR", kKey + QStringLiteral("_SORT")).toString(), QStringLiteral("EK_PREIS"));
    EXPECT_EQ(stored("VAL_BLOB", kKey + QStringLiteral("_SORT")).toByteArray(), QByteArray(" DESC"));
    EXPECT_EQ(stored("VAL_BIN", kKey + QStringLiteral("_SORT")).toByteArray(), QByteArray("CALC_EK"));
    EXPECT_EQ(stored("VAL_TYP", kKey + QStringLiteral("_SORT")).toInt(), 6);
    m_helper->GridSaveSort(g.get()); // replaces its row
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM REGISTRY WHERE NAME='KASSE_ARTIKEL_SORT'")).toInt(), 1);

    auto again = articleGrid();
    again->SetKIVOSort(QStringLiteral("ARTNUM"));
    m_helper->Init(again.get(), {cSortieren});
    // The stored row wins over the preset ARTNUM, and the field name from VAL_BIN leads back to
    // column 4 for the sort indicator.
    EXPECT_EQ(again->KIVOSort(), QStringLiteral("EK_PREIS DESC"));
    EXPECT_EQ(again->SortColumn(), 4);
    EXPECT_EQ(again->KIVOFieldName(), QStringLiteral("CALC_EK"));

    // a row written by someone else that names no column of the list: the preset sort stays
    s_db->exec(QStringLiteral("UPDATE REGISTRY SET VAL_CHAR='ARTNUM; DROP TABLE ARTIKEL' "
                              "WHERE NAME='KASSE_ARTIKEL_SORT'"));
    auto third = articleGrid();
    third->SetKIVOSort(QStringLiteral("ARTNUM"));
    m_helper->Init(third.get(), {cSortieren});
    EXPECT_EQ(third->KIVOSort(), QStringLiteral("ARTNUM"));
}

// ---- the visible-columns dialog -------------------------------------------------------------------------------

TEST_F(GridHelperTest, DialogOffersWhatTheUserMaySeeAndAppliesTheChecks)
{
    // m_articles outlives the change of user within the test, so the second round works on the
    // same table with a new grid and a new dialog.
    for (const char *user : {"kasse", "chef"}) {
        SCOPED_TRACE(user);
        login(user);
        auto g = articleGrid();
        // The dialog takes its captions from the dataset's display labels and not from the grid's
        // titles. Only MATCHCODE gets a label here; BARCODE is therefore listed under its field
        // name although its grid title is "EAN".
        m_articles->FieldByName(QStringLiteral("MATCHCODE")).SetDisplayLabel(QStringLiteral("Suchbegriff"));
        m_helper->Init(g.get());
        TfrmDbGridLayoutDialog dlg;
        // Init has to come before FillList, because it sets the tag -1 that keeps CALC_EK out of
        // the list for a user without the right. ERSTELLT has that tag from the start and is
        // missing for both users.
        dlg.FillList(g.get());
        QStringList offered;
        for (int i = 0; i < dlg.lstColumns->count(); ++i)
            offered << dlg.lstColumns->item(i)->text() + (dlg.lstColumns->item(i)->checkState() == Qt::Checked
                                                              ? QStringLiteral("+")
                                                              : QStringLiteral("-"));
        const bool chef = QLatin1String(user) == QLatin1String("chef");
        EXPECT_EQ(offered.join(u' '), chef ? QStringLiteral("ARTNUM+ Suchbegriff+ BARCODE- CALC_EK-")
                                           : QStringLiteral("ARTNUM+ Suchbegriff+ BARCODE-"));
        // The rest needs the fourth entry, CALC_EK, which only chef is offered.
        if (!chef)
            continue;
        dlg.resize(280, 360);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        Shoot(&dlg, "frmDbGridLayoutDialog");
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("sichtbare Spalten"));
        EXPECT_EQ(dlg.minimumSize(), QSize(245, 340));
        // Only the last column is left out of the list, so entry i stands for grid column i + 1:
        // ARTNUM is switched off and CALC_EK on.
        dlg.lstColumns->item(0)->setCheckState(Qt::Unchecked);
        dlg.lstColumns->item(3)->setCheckState(Qt::Checked);
        // The button both applies the checks and closes the dialog, which the next two checks tell
        // apart.
        QTest::mouseClick(dlg.BitBtn1, Qt::LeftButton);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(hidden(*g), QStringLiteral("- 120 - 70 -"));
        EXPECT_EQ(g->ColumnHeader(4), QStringLiteral("CALC_EK")); // the header takes the list's caption
        // a column shown with width 0 (as a stored layout brings a hidden one back) is offered unchecked and
        // comes back with its default width
        g->UnHideColumn(1);
        g->SetColWidth(1, 0);
        dlg.FillList(g.get());
        EXPECT_EQ(dlg.lstColumns->item(0)->checkState(), Qt::Unchecked);
        dlg.lstColumns->item(0)->setCheckState(Qt::Checked);
        // The dialog is closed by now, so the handler is called directly instead of through a
        // mouse click.
        dlg.BitBtn1Click();
        EXPECT_EQ(g->ColWidth(1), 90);
        // the grid as it now stands
        g->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(g.get()));
        Shoot(g.get(), "gridhelper_grid");
    }
}
