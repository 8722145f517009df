// The data grid over the data layer's datasets, on the offscreen platform: the model under Qt's model tester
// while a query on the private server opens, appends, posts, edits, deletes and refreshes; the current row in
// both directions; the sort a header click chooses (mapping table, suffix rules, the allowed fields); row
// colours, strike-out and the enabled state; cell values, cell saving, the context menu, the clipboard and the
// look (set KIVO_SHOT_DIR to keep a PNG picture).
#include "ui/dbkivogrid.h"

#include "platform/db/connection.h"
#include "platform/db/memtable.h"
#include "platform/db/query.h"
#include "tests/support/testdb.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace kivo;
using db::FieldType;
using db::MemTable;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Collects what Qt's model tester reports (it reports through warnings of its own category).
struct ModelTesterLog
{
    static QStringList &messages()
    {
        static QStringList m;
        return m;
    }
    QtMessageHandler previous;
    ModelTesterLog()
    {
        messages().clear();
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &ctx, const QString &msg) {
            if (ctx.category && QByteArray(ctx.category).startsWith("qt.modeltest"))
                messages() << msg;
            else if (type == QtFatalMsg)
                abort();
        });
    }
    ~ModelTesterLog() { qInstallMessageHandler(previous); }
};

void Shoot(QWidget *w, const char *name)
{
    const QString dir = qEnvironmentVariable("KIVO_SHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    w->grab().save(dir + u'/' + QString::fromLatin1(name) + QStringLiteral(".png"));
}

// A journal of documents: number, customer, stadium, delivery status, amount, a memo and a flag.
std::unique_ptr<MemTable> Journal(const QList<std::tuple<const char *, const char *, int, double>> &rows)
{
    auto t = std::make_unique<MemTable>();
    t->AddFieldDef(QStringLiteral("VRENUM"), FieldType::String, 20);
    t->AddFieldDef(QStringLiteral("KUN_NAME"), FieldType::String, 40);
    t->AddFieldDef(QStringLiteral("STADIUM"), FieldType::Integer);
    t->AddFieldDef(QStringLiteral("BSUMME"), FieldType::Float);
    t->AddFieldDef(QStringLiteral("INFO"), FieldType::Memo);
    t->AddFieldDef(QStringLiteral("GEBUCHT"), FieldType::Boolean);
    t->CreateDataSet();
    for (const auto &[num, name, stadium, sum] : rows) {
        t->Append();
        t->FieldByName(QStringLiteral("VRENUM")).SetAsString(QString::fromUtf8(num));
        t->FieldByName(QStringLiteral("KUN_NAME")).SetAsString(QString::fromUtf8(name));
        t->FieldByName(QStringLiteral("STADIUM")).SetAsInteger(stadium);
        t->FieldByName(QStringLiteral("BSUMME")).SetAsFloat(sum);
        t->FieldByName(QStringLiteral("GEBUCHT")).SetAsBoolean(stadium != 127);
        t->Post();
    }
    t->First();
    return t;
}

std::unique_ptr<TDBKIVOGrid> JournalGrid(db::DataSet *ds)
{
    auto g = std::make_unique<TDBKIVOGrid>();
    g->AddColumn(QStringLiteral("VRENUM"), QStringLiteral("Beleg-Nr."), 80);
    g->AddColumn(QStringLiteral("KUN_NAME"), QStringLiteral("Name"), 140);
    g->AddColumn(QStringLiteral("STADIUM"), QStringLiteral("S"), 40);
    g->AddColumn(QStringLiteral("BSUMME"), QStringLiteral("Brutto"), 80);
    g->AddColumn(QStringLiteral("GEBUCHT"), QStringLiteral("Gebucht"), 60);
    g->SetDataSource(ds);
    g->resize(520, 240);
    return g;
}

const QList<std::tuple<const char *, const char *, int, double>> kThree = {
    {"1001", "Barverkauf", 9, 12.5}, {"1002", "Müller", 127, 20}, {"1003", "Schulz", 126, -20}};

} // namespace

// ---- the model under Qt's model tester, against the private server ---------------------------------------------

class GridModelTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_db = new test::TestDatabase(QStringLiteral("grid"), {}, false);
        s_db->exec(QStringLiteral("CREATE TABLE LISTE (REC_ID INT AUTO_INCREMENT PRIMARY KEY, "
                                  "NAME VARCHAR(40) NULL, STADIUM INT NOT NULL DEFAULT 0, INFO TEXT NULL)"));
    }
    static void TearDownTestSuite() { delete s_db; }
    void SetUp() override
    {
        s_db->exec(QStringLiteral("DELETE FROM LISTE"));
        m_conn = std::make_unique<db::Connection>();
        m_conn->SetParams(s_db->connectParams());
        m_conn->Connect();
    }
    void TearDown() override { m_conn.reset(); }
    void add(const char *name, int stadium)
    {
        s_db->exec(QStringLiteral("INSERT INTO LISTE (NAME, STADIUM) VALUES ('%1', %2)")
                       .arg(QString::fromUtf8(name))
                       .arg(stadium));
    }

    static test::TestDatabase *s_db;
    std::unique_ptr<db::Connection> m_conn;
};

test::TestDatabase *GridModelTest::s_db = nullptr;

TEST_F(GridModelTest, ModelFollowsTheQueryThroughEveryChange)
{
    add("a", 0);
    add("b", 0);
    add("c", 127);
    db::Query q(m_conn.get());
    q.SQL().SetText(QStringLiteral("SELECT * FROM LISTE ORDER BY REC_ID"));
    TDBKIVOGrid grid;
    grid.AddColumn(QStringLiteral("NAME"), QStringLiteral("Name"));
    grid.AddColumn(QStringLiteral("STADIUM"), QStringLiteral("S"));
    grid.AddColumn(QStringLiteral("INFO"), QStringLiteral("Info"));
    ModelTesterLog log;
    QAbstractItemModelTester tester(grid.GridModel(), QAbstractItemModelTester::FailureReportingMode::Warning);
    grid.SetDataSource(&q);
    grid.resize(400, 300);
    grid.show();
    TDBKIVOGridModel *m = grid.GridModel();
    auto names = [&] {
        QStringList l;
        for (int r = 0; r < m->rowCount(); ++r)
            l << m->index(r, 0).data().toString();
        return l.join(u',');
    };

    EXPECT_EQ(m->rowCount(), 0);
    q.Open();
    EXPECT_EQ(names(), QStringLiteral("a,b,c"));
    EXPECT_EQ(grid.currentIndex().row(), 0);

    // the appended row shows at the end while it is being inserted, and takes the posted values
    q.Append();
    EXPECT_EQ(m->rowCount(), 4);
    EXPECT_EQ(grid.currentIndex().row(), 3);
    q.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("d"));
    EXPECT_EQ(m->index(3, 0).data().toString(), QStringLiteral("d"));
    q.Post();
    EXPECT_EQ(names(), QStringLiteral("a,b,c,d"));
    EXPECT_EQ(m->index(3, 1).data().toString(), QStringLiteral("0")); // the server's default, read back

    // a row inserted in the middle, then cancelled
    q.SetRecNo(2);
    q.Insert();
    EXPECT_EQ(m->rowCount(), 5);
    EXPECT_EQ(m->index(1, 0).data().toString(), QString());
    EXPECT_EQ(m->index(2, 0).data().toString(), QStringLiteral("b"));
    q.Cancel();
    EXPECT_EQ(names(), QStringLiteral("a,b,c,d"));
    EXPECT_EQ(grid.currentIndex().row(), 1);
    EXPECT_EQ(q.RecNo(), 2);

    // an edit shows before it is posted
    q.Edit();
    q.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("B"));
    EXPECT_EQ(m->index(1, 0).data().toString(), QStringLiteral("B"));
    q.Post();
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT GROUP_CONCAT(NAME ORDER BY REC_ID) FROM LISTE")).toString(),
              QStringLiteral("a,B,c,d"));

    // delete the middle row; the cursor and the view's current row stay together
    q.Delete();
    EXPECT_EQ(names(), QStringLiteral("a,c,d"));
    EXPECT_EQ(grid.currentIndex().row(), q.RecNo() - 1);

    // rows of another till come with a refresh
    add("e", 126);
    q.Refresh();
    EXPECT_EQ(names(), QStringLiteral("a,c,d,e"));

    q.Close();
    EXPECT_EQ(m->rowCount(), 0);
    EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join(u'\n').toStdString();
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT GROUP_CONCAT(NAME ORDER BY REC_ID) FROM LISTE")).toString(),
              QStringLiteral("a,c,d,e"));
}

TEST_F(GridModelTest, ChoosingARowInTheViewMovesTheCursorAndPostsTheEditedRow)
{
    add("a", 0);
    add("b", 0);
    add("c", 0);
    db::Query q(m_conn.get());
    q.SQL().SetText(QStringLiteral("SELECT * FROM LISTE ORDER BY REC_ID"));
    q.Open();
    TDBKIVOGrid grid;
    grid.AddColumn(QStringLiteral("NAME"), QStringLiteral("Name"), 120);
    grid.SetDataSource(&q);
    grid.SetEditing(true);
    grid.resize(300, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    const QRect third = grid.visualRect(grid.GridModel()->index(2, 0));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, third.center());
    EXPECT_EQ(q.RecNo(), 3);
    EXPECT_EQ(q.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("c"));

    // a cell edit of the current row, then a click on the first row posts it
    ASSERT_TRUE(grid.GridModel()->setData(grid.GridModel()->index(2, 0), QStringLiteral("C\nneu")));
    EXPECT_EQ(q.State(), db::DataSetState::Edit);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.GridModel()->index(0, 0)).center());
    EXPECT_EQ(q.RecNo(), 1);
    EXPECT_EQ(q.State(), db::DataSetState::Browse);
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT NAME FROM LISTE ORDER BY REC_ID LIMIT 2,1")).toString(),
              QStringLiteral("Cneu")); // line feeds leave a single-line text field

    // a new row: moving off it before anything was typed drops it
    q.Append();
    EXPECT_EQ(grid.GridModel()->rowCount(), 4);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.GridModel()->index(1, 0)).center());
    EXPECT_EQ(grid.GridModel()->rowCount(), 3);
    EXPECT_EQ(q.RecNo(), 2);
    EXPECT_EQ(q.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("b"));

    // a typed new row above is posted when a cell further down is edited; the edit reaches the row shown
    q.SetRecNo(1);
    q.Insert();
    q.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("neu"));
    ASSERT_EQ(grid.GridModel()->index(2, 0).data().toString(), QStringLiteral("b"));
    ASSERT_TRUE(grid.GridModel()->setData(grid.GridModel()->index(2, 0), QStringLiteral("bb")));
    q.Post();
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT GROUP_CONCAT(NAME ORDER BY REC_ID) FROM LISTE")).toString(),
              QStringLiteral("a,bb,Cneu,neu"));
    EXPECT_EQ(grid.GridModel()->index(0, 0).data().toString() + grid.GridModel()->index(1, 0).data().toString() +
                  grid.GridModel()->index(2, 0).data().toString(),
              QStringLiteral("neuabb"));
}

// ---- sorting --------------------------------------------------------------------------------------------------

TEST(GridSort, MappingTableAndSuffixRules)
{
    const struct
    {
        const char *name;
        const char *expression;
    } cases[] = {
        {"STADIUM_STR", "STADIUM"},
        {"s", "STADIUM"},
        {"CalcStad", "STADIUM"},
        {"CALC_PRINT_FLAG_GELANGEN", "GEDRUCKT"},
        {"CALC_LS_STADIUM_STR", "LIEF_STADIUM"},
        {"CALC_RE_STADIUM", "STADIUM"},
        {"LS", "LIEFER_STATUS"},
        {"WV_DATUM-STR", "TERMIN"},
        {"VK", "VK5"},
        {"CALC_EK", "EK_PREIS"},
        {"CALC_EK_GESAMT", "(EK_PREIS * MENGE)"},
        {"RGW", " (PREIS - EK_PREIS) "},
        {"LIEFERANTSTR", " NAME1, NAME2, NAME3 "},
        {"VVTNUM", " LENGTH(VVTNUM),VVTNUM "},
        {"CALC_LAUFZEIT_MIN", "ERSTELLT"},
        {"CALC_VK1B", "VK1B"},
        {"CALC_X_CALC_Y", "X_Y"},        // every CALC_ goes
        {"KUN_NAME_STRING", "KUN_NAME"}, // _STRING before _STR
        {"ZAHLART_STR", "ZAHLART"},      // _STR goes
        {"KUN_STRASSE", "KUN_STRASSE"},  // ... but not from a _STRASSE name
        {"CALC_KUN_STR", "KUN_STR"},     // CALC_ wins, _STR stays
        {"rdatum", "RDATUM"},            // upper-cased, otherwise as it is
    };
    for (const auto &c : cases)
        EXPECT_EQ(KIVOSortExpression(QString::fromLatin1(c.name)), QString::fromLatin1(c.expression)) << c.name;
}

TEST(GridSort, DescendingAppliesToEveryPartOfAnExpression)
{
    EXPECT_EQ(KIVOSortText(QStringLiteral("RDATUM"), QString()), QStringLiteral("RDATUM"));
    EXPECT_EQ(KIVOSortText(QStringLiteral("RDATUM"), QStringLiteral(" DESC")), QStringLiteral("RDATUM DESC"));
    EXPECT_EQ(KIVOSortText(QStringLiteral("(EK_PREIS * MENGE)"), QStringLiteral(" DESC")),
              QStringLiteral("(EK_PREIS * MENGE) DESC"));
    EXPECT_EQ(KIVOSortText(QStringLiteral(" NAME1, NAME2, NAME3 "), QStringLiteral(" DESC")),
              QStringLiteral(" NAME1 DESC, NAME2 DESC, NAME3 DESC "));
    EXPECT_EQ(KIVOSortText(QStringLiteral(" LENGTH(VVTNUM),VVTNUM "), QStringLiteral(" DESC")),
              QStringLiteral(" LENGTH(VVTNUM) DESC,VVTNUM DESC "));
}

TEST(GridSort, HeaderClicksToggleTheDirectionAndRaiseTheFormsEvent)
{
    auto t = Journal(kThree);
    TDBKIVOGrid g;
    const int ek = g.AddColumn(QStringLiteral("CALC_EK_GESAMT"), QStringLiteral("EK gesamt"));
    const int name = g.AddColumn(QStringLiteral("KUN_NAME"), QStringLiteral("Name"));
    const int label = g.AddColumn(QString(), QStringLiteral("Bemerkung; DROP TABLE JOURNAL"));
    g.SetDataSource(t.get());
    QStringList sorts;
    g.OnCanSort = [&](int, bool &canSort) {
        EXPECT_FALSE(canSort);
        sorts << g.KIVOSort();
    };
    bool can = true;
    g.DoCanSort(ek, can);
    EXPECT_FALSE(can);
    EXPECT_EQ(g.KIVOSortField(), QStringLiteral("(EK_PREIS * MENGE)"));
    EXPECT_EQ(g.KIVOSortDirection(), QString());
    EXPECT_EQ(g.KIVOFieldName(), QStringLiteral("CALC_EK_GESAMT"));
    g.DoCanSort(ek, can);
    EXPECT_EQ(g.KIVOSortDirection(), QStringLiteral(" DESC"));
    EXPECT_TRUE(g.SortDescending());
    g.DoCanSort(ek, can);
    EXPECT_EQ(g.KIVOSortDirection(), QString());
    g.DoCanSort(ek, can);
    // another column after a descending sort starts ascending there
    g.DoCanSort(name, can);
    EXPECT_EQ(g.KIVOSort(), QStringLiteral("KUN_NAME"));
    EXPECT_EQ(g.SortColumn(), name);
    EXPECT_EQ(sorts, (QStringList{QStringLiteral("(EK_PREIS * MENGE)"), QStringLiteral("(EK_PREIS * MENGE) DESC"),
                                  QStringLiteral("(EK_PREIS * MENGE)"), QStringLiteral("(EK_PREIS * MENGE) DESC"),
                                  QStringLiteral("KUN_NAME")}));
    // a header text that is no column of the list never reaches SQL: the click is ignored
    g.DoCanSort(label, can);
    EXPECT_EQ(g.KIVOSort(), QStringLiteral("KUN_NAME"));
    EXPECT_EQ(sorts.size(), 5);
    // the header of the sort column is bold, the others are not
    EXPECT_TRUE(g.GridModel()->headerData(name - 1, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(g.GridModel()->headerData(ek - 1, Qt::Horizontal, Qt::FontRole).isValid());
    // a real click on the header does the same
    g.resize(400, 200);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    QHeaderView *h = g.horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(name - 1) + 10, h->height() / 2));
    EXPECT_EQ(g.KIVOSort(), QStringLiteral("KUN_NAME DESC"));
}

TEST(GridSort, StoredSortIsRestoredOnlyFromAllowedFieldsAndDirections)
{
    auto t = Journal(kThree);
    TDBKIVOGrid g;
    g.AddColumn(QStringLiteral("VRENUM"));
    const int stadium = g.AddColumn(QStringLiteral("STADIUM_STR"));
    g.SetDataSource(t.get());
    g.SetKIVOSort(QStringLiteral("RDATUM")); // the form's preset stands as given
    EXPECT_EQ(g.KIVOSort(), QStringLiteral("RDATUM"));
    const struct
    {
        const char *field, *direction, *fname, *sort;
        int glyph;
    } cases[] = {
        {"STADIUM", " DESC", "STADIUM_STR", "STADIUM DESC", 2}, // mapped: glyph on the column of the field name
        {"VRENUM", "", "", "VRENUM", 1},
        {"KUN_NAME", " DESC", "", "KUN_NAME DESC", -1},               // a field of the dataset without a column
        {"VRENUM; DELETE FROM JOURNAL", "", "", "KUN_NAME DESC", -1}, // ignored
        {"VRENUM", " DESC; --", "", "KUN_NAME DESC", -1},             // ignored
        {"SLEEP(10)", "", "", "KUN_NAME DESC", -1},                   // ignored
    };
    for (const auto &c : cases) {
        g.SetSort(QString::fromLatin1(c.field), QString::fromLatin1(c.direction), QString::fromLatin1(c.fname));
        EXPECT_EQ(g.KIVOSort(), QString::fromLatin1(c.sort)) << c.field;
        EXPECT_EQ(g.SortColumn(), c.glyph) << c.field;
    }
    EXPECT_EQ(stadium, 2);
}

// ---- colours, enabled state, values ---------------------------------------------------------------------------

TEST(GridLook, AbortedAndCancellingDocumentsAreColouredInEveryColumn)
{
    auto t = Journal(kThree);
    auto g = JournalGrid(t.get());
    const struct
    {
        int row;
        QColor font;
        bool strikeOut;
    } cases[] = {{1, QColor(), false}, {2, ToQColor(clSilver), true}, {3, ToQColor(clNavy), false}};
    for (const auto &c : cases)
        for (int col = 1; col < g->ColCount(); ++col) {
            const TDBKIVOCellStyle s = g->CellStyle(col, c.row);
            EXPECT_EQ(s.FontColor, c.font) << c.row << "/" << col;
            EXPECT_EQ(s.StrikeOut, c.strikeOut) << c.row << "/" << col;
            EXPECT_TRUE(s.DefaultDraw);
        }
    // the owner's colour event comes after the grid's own rules
    g->OnGetCellColor = [](int col, int, TDBKIVOCellStyle &s) {
        if (col == 4)
            s.Bold = true;
    };
    EXPECT_TRUE(g->CellStyle(4, 2).Bold);
    EXPECT_TRUE(g->CellStyle(4, 2).StrikeOut);
    // without a STADIUM column nothing is coloured
    TDBKIVOGrid plain;
    plain.AddColumn(QStringLiteral("VRENUM"));
    plain.SetDataSource(t.get());
    EXPECT_FALSE(plain.CellStyle(1, 2).StrikeOut);
}

TEST(GridLook, EnabledStateContextMenuAndColoursOfAnEmptyList)
{
    auto t = Journal({});
    auto g = JournalGrid(t.get());
    QMenu menu;
    menu.addAction(QStringLiteral("in Zwischenablage &kopieren"));
    g->SetPopupMenu(&menu);
    g->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(g.get()));
    EXPECT_FALSE(g->isEnabled());
    // no menu over an empty list
    QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(20, 40), g->mapToGlobal(QPoint(20, 40)));
    QApplication::sendEvent(g->viewport(), &ev);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_FALSE(g->CellStyle(3, 1).StrikeOut);
    // while a row is being inserted the grid is enabled
    t->Append();
    EXPECT_TRUE(g->isEnabled());
    t->Cancel();
    EXPECT_FALSE(g->isEnabled());
    g->SetKIVOGridEnabled(true);
    EXPECT_TRUE(g->isEnabled());
    g->SetKIVOGridEnabled(false);
    t->Append();
    t->FieldByName(QStringLiteral("STADIUM")).SetAsInteger(127);
    t->Post();
    EXPECT_TRUE(g->isEnabled());
    QApplication::sendEvent(g->viewport(), &ev);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.property("kivoPopupComponent").value<QObject *>(), g.get());
    menu.hide();
    // the row counts: an active row colour only with more than one row
    g->SetKIVOActiveRowShow(true);
    EXPECT_NE(g->CellStyle(1, 1).Brush, g->ActiveRowColor());
    t->Append();
    t->FieldByName(QStringLiteral("STADIUM")).SetAsInteger(9);
    t->Post();
    EXPECT_EQ(g->CellStyle(1, 2).Brush, g->ActiveRowColor());
    EXPECT_NE(g->CellStyle(1, 1).Brush, g->ActiveRowColor());
}

TEST(GridLook, GetValueReadsCellsByFieldName)
{
    auto t = Journal(kThree);
    t->FieldByName(QStringLiteral("BSUMME")).SetDisplayFormat(QStringLiteral(",#0.00"));
    auto g = JournalGrid(t.get());
    EXPECT_EQ(g->GetValue(QStringLiteral("KUN_NAME"), 2, QStringLiteral("-")), QStringLiteral("Müller"));
    EXPECT_EQ(g->GetValue(QStringLiteral("kun_name"), 3, QStringLiteral("-")), QStringLiteral("Schulz"));
    EXPECT_EQ(g->GetValue(QStringLiteral("ADRESSE"), 2, QStringLiteral("-")), QStringLiteral("-"));
    EXPECT_EQ(g->GetValue(QStringLiteral("STADIUM"), 2, 0), 127);
    EXPECT_EQ(g->GetValue(QStringLiteral("KUN_NAME"), 2, 5), 5); // no number: the default
    EXPECT_EQ(g->GetValue(QStringLiteral("ADRESSE"), 2, 5), -1); // no column: -1
    EXPECT_DOUBLE_EQ(g->GetValue(QStringLiteral("BSUMME"), 3, 0.0), -20.0);
    EXPECT_DOUBLE_EQ(g->GetValue(QStringLiteral("BSUMME"), 1, 0.0), 12.5);
    EXPECT_DOUBLE_EQ(g->GetValue(QStringLiteral("ADRESSE"), 1, 7.0), -1.0);
    EXPECT_EQ(g->Cells(2, 0), QStringLiteral("Name"));
    EXPECT_EQ(g->Cells(4, 1), QStringLiteral("12,50"));
}

TEST(GridLook, CellSavingStripsLineFeedsOnlyFromSingleLineText)
{
    auto t = Journal(kThree);
    TDBKIVOGrid g;
    g.AddColumn(QStringLiteral("KUN_NAME"));
    g.AddColumn(QStringLiteral("INFO"));
    g.AddColumn(QStringLiteral("BSUMME"));
    g.AddColumn(QStringLiteral("GEBUCHT"));
    g.SetDataSource(t.get());
    g.SetEditing(true);
    TDBKIVOGridModel *m = g.GridModel();
    ASSERT_TRUE(m->setData(m->index(1, 0), QStringLiteral("Mül\nler")));
    ASSERT_TRUE(m->setData(m->index(1, 1), QStringLiteral("Zeile 1\nZeile 2")));
    ASSERT_TRUE(m->setData(m->index(1, 2), QStringLiteral("7,25")));
    ASSERT_TRUE(m->setData(m->index(1, 3), Qt::Unchecked, Qt::CheckStateRole));
    QStringList errors;
    g.OnEditError = [&](const QString &e) { errors << e; };
    EXPECT_FALSE(m->setData(m->index(1, 2), QStringLiteral("sieben")));
    EXPECT_EQ(errors.size(), 1);
    ASSERT_TRUE(t->Post());
    EXPECT_EQ(t->FieldByName(QStringLiteral("KUN_NAME")).AsString(), QStringLiteral("Müller"));
    EXPECT_EQ(t->FieldByName(QStringLiteral("INFO")).AsString(), QStringLiteral("Zeile 1\nZeile 2"));
    EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("BSUMME")).AsFloat(), 7.25);
    EXPECT_FALSE(t->FieldByName(QStringLiteral("GEBUCHT")).AsBoolean());
    // without editing the cells are read-only
    g.SetEditing(false);
    EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->setData(m->index(0, 0), QStringLiteral("x")));
}

TEST(GridLook, StatusMarksCopyAndPicture)
{
    auto t = Journal(kThree);
    auto g = JournalGrid(t.get());
    const int lief = g->AddColumn(QStringLiteral("LIEF_STATUS"), QStringLiteral("LS"), 40);
    EXPECT_EQ(lief, 6);
    const QHash<QString, QString> parsed =
        KIVOParseStatusColors(QStringLiteral("9=gebucht|$0000C000,\"127=ab gebrochen|255\",126=Storno|abc"));
    EXPECT_EQ(parsed.value(QStringLiteral("9")), QStringLiteral("$0000C000"));
    EXPECT_EQ(parsed.value(QStringLiteral("127")), QStringLiteral("255"));
    EXPECT_EQ(parsed.value(QStringLiteral("126")), QStringLiteral("abc"));
    g->SetKIVOStadiumFarben(QStringLiteral("9=gebucht|$0000C000,\"127=ab gebrochen|255\",126=Storno|abc"));
    g->SetKIVOStadiumElipse(true);
    // the STADIUM cells show only their mark; the other columns keep their text
    EXPECT_FALSE(g->CellStyle(3, 1).DefaultDraw);
    EXPECT_TRUE(g->CellStyle(2, 1).DefaultDraw);
    EXPECT_TRUE(g->CellStyle(lief, 1).DefaultDraw);
    g->SetKIVOLiefStadiumFarben(QStringLiteral("1=offen|65535"));
    EXPECT_FALSE(g->CellStyle(lief, 1).DefaultDraw);
    EXPECT_TRUE(g->CellStyle(lief, 0).DefaultDraw); // never in the header row

    // the clipboard copy leaves out hidden columns
    g->HideColumn(4);
    g->selectAll();
    const QStringList lines = g->SelectionText().split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1].split(u'\t').size(), 5);
    EXPECT_FALSE(lines[0].contains(QStringLiteral("12,5")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("1002\tMüller\t")));
    g->UnHideColumn(4);
    g->clearSelection();
    g->SetColumnAlignment(4, Qt::AlignRight | Qt::AlignVCenter);

    g->SetBands(true);
    g->SetKIVOActiveRowShow(true);
    g->SetActiveRowColor(ToQColor(0x00FFE6C6));
    g->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(g.get()));
    const QImage img = g->grab().toImage();
    Shoot(g.get(), "dbkivogrid");
    // the mark of the booked row (green) sits inside the STADIUM cell of row 1
    const QRect cell = g->visualRect(g->GridModel()->index(0, 2)).translated(g->viewport()->pos());
    EXPECT_EQ(img.pixelColor(cell.center()), QColor(0x00, 0xC0, 0x00));
    // the struck-out row has no status colour of its own text: its mark is red (255 = $000000FF)
    const QRect aborted = g->visualRect(g->GridModel()->index(1, 2)).translated(g->viewport()->pos());
    EXPECT_EQ(img.pixelColor(aborted.center()), QColor(0xFF, 0x00, 0x00));
    // an unknown colour text gives a white mark
    const QRect storno = g->visualRect(g->GridModel()->index(2, 2)).translated(g->viewport()->pos());
    EXPECT_EQ(img.pixelColor(storno.center()), QColor(Qt::white));
}

TEST(GridLook, ColumnStatesRoundTrip)
{
    auto t = Journal(kThree);
    auto g = JournalGrid(t.get());
    g->SetColWidth(0, 16);
    EXPECT_EQ(g->ColumnStatesToString(), QStringLiteral("6#16,80,140,40,80,60#0,1,2,3,4,5#1,1,1,1,1,1"));
    g->HideColumn(2);
    g->MoveColumn(4, 1);
    g->SetColWidth(3, 0);
    const QString moved = g->ColumnStatesToString();
    EXPECT_EQ(moved, QStringLiteral("6#16,80,140,0,80,60#0,2,3,4,1,5#1,1,0,1,1,1"));
    EXPECT_EQ(g->RealColumn(1), 4);
    // a visible column of width 0 stays visible (it can be dragged open)
    EXPECT_FALSE(g->IsHiddenColumn(3));
    EXPECT_FALSE(g->horizontalHeader()->isSectionHidden(2));
    // back to the reference order and the stored states again
    g->ResetColumnOrder();
    g->UnHideColumnsAll();
    EXPECT_EQ(g->RealColumn(1), 1);
    ASSERT_TRUE(g->StringToColumnStates(moved));
    EXPECT_EQ(g->ColumnStatesToString(), moved);
    for (const char *bad : {"5#16,80,140,0,80#0,1,2,3,4#1,1,1,1,1", "6#16,80,140,0,80,60#0,1,1,3,4,5#1,1,1,1,1,1",
                            "6#16,80,x,0,80,60#0,1,2,3,4,5#1,1,1,1,1,1", "6#16,80,140,0,80,60#1,0,2,3,4,5#1,1,1,1,1,1",
                            "6#16,80,140,0,80,60#0,1,2,3,4,5", ""})
        EXPECT_FALSE(g->StringToColumnStates(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(g->ColumnStatesToString(), moved);
}

TEST(GridLook, RowsAreSizedTogetherAndTheSearchFooterFindsRows)
{
    auto t = Journal(kThree);
    auto g = JournalGrid(t.get());
    g->SetRowSizing(true);
    int ended = 0;
    g->OnEndRowSize = [&] { ++ended; };
    g->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(g.get()));
    // the user drags one row's border: every row takes its height, and the end is reported on release
    g->verticalHeader()->resizeSection(1, 31);
    EXPECT_EQ(g->RowHeight(1), 31);
    EXPECT_EQ(g->RowHeight(3), 31);
    EXPECT_EQ(ended, 0);
    QTest::mouseRelease(g->verticalHeader()->viewport(), Qt::LeftButton, {}, QPoint(4, 40));
    EXPECT_EQ(ended, 1);

    // the footer: next and previous match over the visible cells, case as chosen
    g->SetSearchFooterVisible(true);
    EXPECT_TRUE(g->SearchFooter()->isVisible());
    EXPECT_LE(g->viewport()->geometry().bottom(), g->SearchFooter()->geometry().top());
    g->SearchFooter()->edSearch->setText(QStringLiteral("SCHULZ"));
    EXPECT_TRUE(g->SearchFooter()->Search(true));
    EXPECT_EQ(t->RecNo(), 3);
    g->SearchFooter()->cbMatchCase->setChecked(true);
    EXPECT_FALSE(g->SearchFooter()->Search(false));
    g->SearchFooter()->edSearch->setText(QStringLiteral("100"));
    EXPECT_TRUE(g->SearchFooter()->Search(false));
    EXPECT_EQ(t->RecNo(), 2);
    // a hidden column is not searched
    g->HideColumn(1);
    EXPECT_FALSE(g->SearchFooter()->Search(true));
    // highlighting paints matching cells in the highlight colour
    g->UnHideColumn(1);
    g->SearchFooter()->cbHighlight->setChecked(true);
    Shoot(g.get(), "dbkivogrid_footer");
}
