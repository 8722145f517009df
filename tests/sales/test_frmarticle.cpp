// The article search: its statement from the filter choices and the sort, the hit limit, the trade-group tree,
// articles listed once, the commit into the sales window, what is stored whichever way the window is left, the
// grid's layout and menus, the purchase-price column, the editing hook, the window bounds, the filter keys and the
// search timer; and pictures of the sales window with a few lines and of the search.
#include "tests/sales/salesfixture.h"

#include "core/forms/frmdbgridlayoutdialog.h"
#include "core/forms/kivogridhelper.h"
#include "ui/dbkivogrid.h"
#include "ui/formsize.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>

using namespace kivo;
using namespace kivo::test;

namespace {
// Walks the tree depth first and tests the node itself before its children, so the start node can
// be the answer. The id is read from the user data of column 0; an item without such data reads as
// 0. The node must not be null, because it is read before any check. Nothing found gives nullptr,
// which the trade-group tests use to prove that a group is not shown.
QTreeWidgetItem *findGroup(QTreeWidgetItem *node, int id)
{
    if (node->data(0, Qt::UserRole).toInt() == id)
        return node;
    for (int i = 0; i < node->childCount(); ++i)
        if (QTreeWidgetItem *found = findGroup(node->child(i), id))
            return found;
    return nullptr;
}

// count more articles, ARTNUM 2000nn, all in trade group 4
void addArticles(TestDatabase &db, int count)
{
    QStringList rows;
    // The number is padded to two digits and fills all three places of the row: 7 gives ARTNUM
    // 200007, EXTRA07 and "Extra 07". The padding matters to the timer test, where EXTRA1 must
    // find EXTRA10 to EXTRA19 but not EXTRA01.
    for (int i = 1; i <= count; ++i)
        rows << QStringLiteral("('N', '2000%1', 'EXTRA%1', 4, 'Extra %1', 1, 1.19, 1)").arg(i, 2, 10, QChar(u'0'));
    // All rows go in with one statement, so count must be at least 1; with 0 nothing would follow
    // VALUES.
    db.exec(QStringLiteral("INSERT INTO ARTIKEL (ARTIKELTYP, ARTNUM, MATCHCODE, WARENGRUPPE, KAS_NAME, VK1, VK1B, "
                           "STEUER_CODE) VALUES ") +
            rows.join(QStringLiteral(", ")));
}

// what a click on the header of a field's column does
void clickHeader(TDBKIVOGrid *grid, const char *field)
{
    // The grid's sort hook is called directly instead of sending a mouse event, so no header
    // position has to be worked out. The hook does the sorting itself, which is why the tests read
    // the new order right after this call and the flag's final value is not looked at.
    bool canSort = true;
    grid->DoCanSort(grid->ColumnByFieldName(QString::fromLatin1(field)), canSort);
}

// Stands in for the real editor and logs one word per call. The test compares the whole list at
// once, so a missing call, an extra call or a wrong order all fail. The search window holds only a
// plain pointer to it.
class FakeEditing : public IArticleEditing
{
public:
    QStringList calls;
    void NewArticle() override { calls << QStringLiteral("new"); }
    void CopyArticle() override { calls << QStringLiteral("copy"); }
    void DeleteArticle() override { calls << QStringLiteral("delete"); }
    void ShowGeneralPage() override { calls << QStringLiteral("general"); }
    void SettleEdit() override { calls << QStringLiteral("settle"); }
};
} // namespace

// Checks the statement builder without opening the search: BuildSearchSql gets a request and
// returns whether a search may run, handing back the statement and a message for the user. Only
// the data module is needed, hence the bare start().
TEST_F(SalesWindowTest, SearchStatementFromTheFilter)
{
    start();
    struct Case
    {
        int field;
        const char *text;
        bool runs;
        const char *contains;    // in the statement
        const char *notContains; // never in the statement
        bool message;
    };
    // Field 8 compares the stock and needs an operator followed by a whole number, which may be
    // negative. Two kinds of refusal are kept apart: "10" has no operator and brings a message,
    // while "=abc" has an operator but no usable number and is refused silently. The other fields
    // take free text, and an empty text still runs, only without a like condition.
    const Case cases[] = {
        {8, "> 10", true, "( MENGE_AKT > 10)", nullptr, false},
        {8, "<5", true, "( MENGE_AKT < 5)", nullptr, false},
        {8, "10", false, nullptr, nullptr, true},
        {8, "=abc", false, nullptr, nullptr, false},
        {8, "> 10 OR 1=1", false, nullptr, nullptr, false},
        {8, "=  7", true, "( MENGE_AKT = 7)", nullptr, false}, // blanks before the number
        {8, ">10 ", false, nullptr, nullptr, false},           // but not after it
        {8, "> 99999999999", false, nullptr, nullptr, false},  // beyond a whole number
        {8, "<-3", true, "( MENGE_AKT < -3)", nullptr, false},
        {0, "wasser", true, "(ARTIKEL.KAS_NAME like '%wasser%')", nullptr, false},
        {2, "x' OR '1'='1", true, nullptr, "OR '1'='1", false},
        {5, "X-1", true, "EXISTS (SELECT 1 FROM ARTIKEL_PREIS AP", nullptr, false},
        {2, "", true, "ARTIKEL.NO_VK_FLAG = 'N'", "like", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Only the filter is set, so group, sort and limit keep the defaults of a fresh request
        // and cannot disturb the result.
        TfrmArticle::TSearchRequest r;
        r.FilterField = c.field;
        r.FilterText = QString::fromLatin1(c.text);
        QString sql, msg;
        EXPECT_EQ(TfrmArticle::BuildSearchSql(*dm, r, sql, msg), c.runs);
        EXPECT_EQ(!msg.isEmpty(), c.message);
        if (c.contains) {
            EXPECT_TRUE(sql.contains(QString::fromLatin1(c.contains))) << sql.toStdString();
        }
        // For the text x' OR '1'='1 this fails if the quotes arrive in the statement as typed,
        // because the text would then end the literal and become part of the condition.
        if (c.notContains) {
            EXPECT_FALSE(sql.contains(QString::fromLatin1(c.notContains))) << sql.toStdString();
        }
    }
    // the sort: what a header click gives, as a column of the list
    const std::pair<const char *, const char *> sorts[] = {
        {"ARTNUM", "ARTNUM"},
        {"VK1", "VK1"},
        {"CALC_VK2B", "VK2B"},
        {"EK_PREIS", "EK_PREIS"},
        {"CALC_EK", "EK_PREIS"},
        {"STEUER", "STEUER_CODE"},
        {"STEUER_CODE", "STEUER_CODE"},
        {"USERFELD_03", "USERFELD_03"},
        {"MENGE_BESTELLT", "MENGE_BESTELLT"},
        {"LANGNAME", ""},
        {"(EK_PREIS * MENGE)", ""},
        {"ARTNUM DESC", ""},
    };
    // An empty result means that the field cannot be sorted by. Calculated columns are mapped to
    // the stored column behind them, such as CALC_VK2B to VK2B, and the name has to match as a
    // whole: "ARTNUM DESC" is refused although ARTNUM alone is accepted.
    for (const auto &[field, column] : sorts)
        EXPECT_EQ(TfrmArticle::SqlSortField(QString::fromLatin1(field)), QString::fromLatin1(column)) << field;
    {
        // The limit is left at its default, which shows up as LIMIT 0,50. The direction brings its
        // own leading blank, so it can be put straight behind the column name.
        TfrmArticle::TSearchRequest r;
        r.SortField = QStringLiteral("STEUER");
        r.SortDirection = QStringLiteral(" DESC");
        QString sql, msg;
        ASSERT_TRUE(TfrmArticle::BuildSearchSql(*dm, r, sql, msg));
        EXPECT_TRUE(sql.contains(QStringLiteral(" ORDER BY STEUER_CODE DESC LIMIT 0,50"))) << sql.toStdString();
    }
    // Group ids are taken one by one between the commas: "1" is a number and stays, " 2; DROP
    // TABLE ARTIKEL" is not and is dropped whole, including its 2. The unknown sort field leaves
    // out ORDER BY, and a limit of -1 leaves out LIMIT.
    TfrmArticle::TSearchRequest r;
    r.GroupIds = QStringLiteral("1, 2; DROP TABLE ARTIKEL");
    r.SortField = QStringLiteral("ARTNUM; DELETE FROM ARTIKEL");
    r.Limit = -1;
    QString sql, msg;
    ASSERT_TRUE(TfrmArticle::BuildSearchSql(*dm, r, sql, msg));
    EXPECT_TRUE(sql.contains(QStringLiteral("ARTIKEL.WARENGRUPPE IN (1)"))) << sql.toStdString();
    EXPECT_FALSE(sql.contains(QStringLiteral("DROP")));
    EXPECT_FALSE(sql.contains(QStringLiteral("ORDER BY")));
    EXPECT_FALSE(sql.contains(QStringLiteral("LIMIT")));
}

TEST_F(SalesWindowTest, SearchListsArticlesWithoutSalesLockOnceEach)
{
    // Article 4 gets the sales lock, which leaves 5 of the fixture's 6 articles for the unfiltered
    // search.
    s_db->exec(QStringLiteral("UPDATE ARTIKEL SET NO_VK_FLAG='Y' WHERE REC_ID=4"));
    // Article 1 gets two supplier prices whose order numbers both match LX, and below two monthly
    // quantities. Joined plainly to the articles, either pair would list article 1 twice.
    s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_PREIS (ARTIKEL_ID, ADRESS_ID, PREIS_TYP, PREIS, BESTNUM) VALUES "
                              "(1, 5, 5, 0.2, 'LX-1'), (1, 6, 5, 0.21, 'LX-2')"));
    s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_BDATEN (ARTIKEL_ID, QUELLE, JAHR, MONAT, SUM_MENGE) VALUES "
                              "(1, 26, 2026, 1, 4), (1, 26, 2026, 2, 6)"));
    start();
    TfrmArticle *f = showSearch();
    EXPECT_EQ(f->qryArticle.RecordCount(), 5);
    ASSERT_TRUE(f->qryArticle.Locate(QStringLiteral("REC_ID"), 1));
    // The two months are added up, 4 + 6 = 10, in the one row of the article. The value is a
    // floating-point number, so it is rounded before the comparison.
    EXPECT_EQ(std::llround(f->qryArticle.FieldByName(QStringLiteral("MENGE_BESTELLT")).AsFloat()), 10);
    f->cbFilterField->setCurrentIndex(5);
    f->edFilter->setText(QStringLiteral("LX"));
    f->SearchArticles();
    EXPECT_EQ(f->qryArticle.RecordCount(), 1); // two supplier rows, one article
    f->cbFilterField->setCurrentIndex(8);
    // A stock filter without an operator is refused: the message comes up and the filter edit is
    // emptied.
    f->edFilter->setText(QStringLiteral("10"));
    f->SearchArticles();
    EXPECT_TRUE(f->edFilter->text().isEmpty());
    EXPECT_TRUE(shown(QStringLiteral("Die Suche nach Lagermenge erfordert einen besonderen Filtertext")));
    f->hide();
    s_db->exec(QStringLiteral("DELETE FROM ARTIKEL_PREIS WHERE PREIS_TYP=5"));
    s_db->exec(QStringLiteral("DELETE FROM ARTIKEL_BDATEN"));
}

TEST_F(SalesWindowTest, SearchHitLimitsAndStoredChoices)
{
    // Both stored values are ones the window does not take over as they are: the hit limit 5 comes
    // out as 10, and the filter field 12 as index 2. They must be in the table before the search
    // is shown, because the window reads them while it is set up.
    s_db->exec(QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, VAL_INT, VAL_TYP) VALUES "
                              "('USERSETTINGS\\\\chef', 'KAS_ARTIKEL_TREFFER', 5, 3), "
                              "('USERSETTINGS\\\\chef\\\\KASSE', 'ARTIKEL_FILTERFIELD', 12, 3)"));
    start();
    TfrmArticle *f = showSearch();
    EXPECT_EQ(f->Limit(), 10);
    EXPECT_EQ(f->cbFilterField->currentIndex(), 2);
    f->HitActions.last()->trigger(); // "alle Treffer"
    EXPECT_EQ(f->Limit(), -1);
    EXPECT_TRUE(f->HitActions.last()->isChecked());
    // The choice is written as soon as the menu entry is triggered; the window is still open here.
    // "All hits" is stored as -1, the same value Limit() returns.
    EXPECT_EQ(scalar(QStringLiteral("SELECT VAL_INT FROM REGISTRY WHERE MAINKEY='USERSETTINGS\\\\chef' AND "
                                    "NAME='KAS_ARTIKEL_TREFFER'"))
                  .toInt(),
              -1);
    f->HitActions.first()->trigger();
    EXPECT_EQ(f->Limit(), 10);
    f->hide();
}

TEST_F(SalesWindowTest, TradeGroupTreeNarrowsTheSearch)
{
    // A group with TOP_ID 0 is not a top group, so it must not turn up anywhere below the root.
    s_db->exec(QStringLiteral("INSERT INTO WARENGRUPPEN (ID, TOP_ID, NAME, STEUER_CODE, SORT) VALUES "
                              "(7, 0, 'Verwaist', 1, 9)"));
    start();
    TfrmArticle *f = showSearch();
    QTreeWidgetItem *root = f->tvTradeGroups->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), QStringLiteral("alle Warengruppen"));
    EXPECT_EQ(findGroup(root, 7), nullptr); // TOP_ID 0 is shown nowhere
    QTreeWidgetItem *drinks = findGroup(root, 1);
    ASSERT_NE(drinks, nullptr);
    ASSERT_NE(findGroup(drinks, 2), nullptr); // Saft below Getränke
    f->tvTradeGroups->setCurrentItem(drinks);
    // Selecting a group includes its subgroups: 1 brings along 2. The selection also starts the
    // search, so the record count on the next line already belongs to the narrowed list.
    EXPECT_EQ(f->GroupIds(), QStringLiteral("1, 2"));
    EXPECT_EQ(f->qryArticle.RecordCount(), 2);
    f->tvTradeGroups->setCurrentItem(root);
    // The root stands for no restriction and gives -1, but WGR() keeps the group selected before
    // it.
    EXPECT_EQ(f->GroupIds(), QStringLiteral("-1"));
    EXPECT_EQ(f->WGR(), 1); // kept for a new article
    f->hide();
    s_db->exec(QStringLiteral("DELETE FROM WARENGRUPPEN WHERE ID=7"));
}

TEST_F(SalesWindowTest, TheCommittedArticleBecomesALine)
{
    start();
    TfrmArticle *f = showSearch();
    // The commit takes the article under the list's cursor, so the cursor has to be put on article
    // 3 before F12 is sent.
    ASSERT_TRUE(f->qryArticle.Locate(QStringLiteral("REC_ID"), 3));
    f->SetQuantity(2);
    QTest::keyClick(f, Qt::Key_F12);
    ASSERT_EQ(lines(), 1);
    EXPECT_EQ(item("ARTIKEL_ID").AsInteger(), 3);
    EXPECT_EQ(std::llround(item("MENGE").AsFloat()), 2);
    EXPECT_TRUE(f->isVisible()); // stays open for the next article
    // Alt+F12 commits as F12 does and then closes the window. The article is added a second time
    // as its own line, which makes two.
    QTest::keyClick(f, Qt::Key_F12, Qt::AltModifier);
    EXPECT_EQ(lines(), 2);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->result(), 1); // mrOk
}

TEST_F(SalesWindowTest, PictureOfTheWindowWithAFewLines)
{
    // With this setting on, the two scans of the code ending in 013 share one line. The five scans
    // therefore give four lines, and the 3,49 entered with Ctrl+F3 makes the fifth.
    setTill("ARTIKEL_ZUSAMMENFASSEN", 1);
    start();
    win->resize(1024, 700);
    for (const char *code : {"4000000000013", "4000000000013", "4000000000020", "4000000000037", "4000000000044"})
        scan(QString::fromLatin1(code));
    win->edInput->setText(QStringLiteral("3,49"));
    QTest::keyClick(win->edInput, Qt::Key_F3, Qt::ControlModifier);
    ASSERT_EQ(lines(), 5);
    // Pending layout and paint events are handled first, so that the picture shows the window with
    // all its lines. The file is written next to the test program.
    QCoreApplication::processEvents();
    const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/sales_window.png");
    ASSERT_TRUE(win->grab().save(file));
    EXPECT_TRUE(QFileInfo(file).size() > 0);
    // the sum on screen is the stored header's
    const double bsumme =
        scalar(QStringLiteral("SELECT BSUMME FROM JOURNAL WHERE REC_ID=%1").arg(dm->JournalID())).toDouble();
    EXPECT_GT(bsumme, 0);
    EXPECT_EQ(win->lblSum->text(), QString::number(bsumme, 'f', 2).replace(u'.', u',') + QStringLiteral(" EUR"));
}

TEST_F(SalesWindowTest, PictureOfTheArticleWindow)
{
    // The stock is set before start(), so the first search already reads the negative quantity.
    s_db->exec(QStringLiteral("UPDATE ARTIKEL SET MENGE_AKT=-2 WHERE REC_ID=3"));
    start();
    TfrmArticle *f = win->ArticleForm();
    // The search text has to be set before show(), since the window takes it into the filter edit
    // while it is being shown.
    f->SearchString = QStringLiteral("1000");
    f->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f->windowTitle().endsWith(QStringLiteral(" | Artikelauswahl"))) << f->windowTitle().toStdString();
    // the opener's text with the caret at its end, nothing selected
    EXPECT_EQ(f->edFilter->text(), QStringLiteral("1000"));
    EXPECT_FALSE(f->edFilter->hasSelectedText());
    EXPECT_EQ(f->edFilter->cursorPosition(), 4);
    // prices in the till's formats with the currency; the quantity in German
    const int vk1b = f->grdArticle->ColumnByFieldName(QStringLiteral("CALC_VK1B"));
    // Locate moves the list's cursor and the grid's current row follows it, so Row() below points
    // at the article just found.
    ASSERT_TRUE(f->qryArticle.Locate(QStringLiteral("REC_ID"), 5));
    EXPECT_EQ(f->grdArticle->Cells(vk1b, f->grdArticle->Row()), QStringLiteral("24,99€"));
    EXPECT_EQ(f->seQuantity->text(), QStringLiteral("1,000"));
    // a stock below 0 in red
    const int stock = f->grdArticle->ColumnByFieldName(QStringLiteral("MENGE_AKT"));
    ASSERT_TRUE(f->qryArticle.Locate(QStringLiteral("REC_ID"), 3));
    EXPECT_EQ(f->grdArticle->CellStyle(stock, f->grdArticle->Row()).FontColor, QColor(Qt::red));
    // The counter-check: an article whose stock was not lowered must not be red, or a column
    // coloured throughout would pass as well.
    ASSERT_TRUE(f->qryArticle.Locate(QStringLiteral("REC_ID"), 2));
    EXPECT_NE(f->grdArticle->CellStyle(stock, f->grdArticle->Row()).FontColor, QColor(Qt::red));
    const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/article_window.png");
    ASSERT_TRUE(f->grab().save(file));
    f->hide();
}

TEST_F(SalesWindowTest, SearchStoresTheFilterFieldWhicheverWayItIsLeft)
{
    start();
    TfrmArticle *f = win->ArticleForm();
    // One way of leaving the window: its name for the failure text, the action, and the dialog
    // result expected from it, 1 after a commit and 2 without one.
    struct Way
    {
        const char *name;
        std::function<void()> leave;
        int result;
    };
    const Way ways[] = {
        {"Escape", [f] { QTest::keyClick(f->edFilter, Qt::Key_Escape); }, 2},
        {"Schließen",
         [f] {
             // The button is found by its caption among all push buttons of the window, so
             // changing the caption would make this way do nothing and the visibility check fail.
             for (QPushButton *b : f->findChildren<QPushButton *>())
                 if (b->text() == QStringLiteral("Schließen"))
                     b->click();
         },
         2},
        {"Übernehmen + Schließen", [f] { f->btnAddClose->click(); }, 1},
        {"lock", [f] { f->CloseWindow(); }, 2},
    };
    int field = 0;
    for (const Way &w : ways) {
        SCOPED_TRACE(w.name);
        f->show();
        QCoreApplication::processEvents();
        ASSERT_TRUE(dm->qryTradeGroups.Active());
        // Every round picks a new filter field, 1 to 4. A way that did not store anything would
        // leave the value of the round before in the table and be noticed.
        f->cbFilterField->setCurrentIndex(++field);
        w.leave();
        QCoreApplication::processEvents();
        EXPECT_FALSE(f->isVisible());
        EXPECT_EQ(f->result(), w.result);
        EXPECT_EQ(scalar(QStringLiteral("SELECT VAL_INT FROM REGISTRY WHERE MAINKEY='USERSETTINGS\\\\chef\\\\KASSE' "
                                        "AND NAME='ARTIKEL_FILTERFIELD'"))
                      .toInt(),
                  field);
        EXPECT_FALSE(dm->qryTradeGroups.Active()); // the lookups are closed again
    }
    // Four ways out, but only "Übernehmen + Schließen" takes the article over; the other three
    // must not add a line.
    EXPECT_EQ(lines(), 1); // the one commit
}

TEST_F(SalesWindowTest, SearchSortsByTheStoredFieldAndByHeaderClicks)
{
    // The field name is stored as text and the direction as a number, where 1 means descending.
    // Both rows have to exist before the search is shown for the first time.
    s_db->exec(QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, VAL_CHAR, VAL_INT, VAL_TYP) VALUES "
                              "('USERSETTINGS\\\\chef\\\\KASSE', 'ARTIKEL_SORTFIELD', 'STEUER_CODE', NULL, 1), "
                              "('USERSETTINGS\\\\chef\\\\KASSE', 'ARTIKEL_SORTDIRECTION', NULL, 1, 3)"));
    start();
    TfrmArticle *f = showSearch();
    TDBKIVOGrid *g = f->grdArticle;
    // the VAT code, marked on the column of the VAT rate, descending
    EXPECT_EQ(g->SortColumn(), g->ColumnByFieldName(QStringLiteral("CALC_STEUER")));
    EXPECT_TRUE(g->SortDescending());
    EXPECT_TRUE(g->SortIndicatorVisible());
    // The cursor goes to the first record before reading, because a new search need not leave it
    // there.
    auto firstCode = [f] {
        f->qryArticle.First();
        return f->qryArticle.FieldByName(QStringLiteral("STEUER_CODE")).AsInteger();
    };
    auto firstId = [f] {
        f->qryArticle.First();
        return f->qryArticle.FieldByName(QStringLiteral("REC_ID")).AsInteger();
    };
    EXPECT_EQ(firstCode(), 2);
    clickHeader(g, "CALC_STEUER"); // the same column again: ascending
    EXPECT_EQ(firstCode(), 0);
    // Another column starts ascending, and the second click turns it round: article 1 comes first,
    // then article 5.
    clickHeader(g, "CALC_VK1");
    EXPECT_EQ(firstId(), 1); // the cheapest net price of level 1
    clickHeader(g, "CALC_VK1");
    EXPECT_EQ(firstId(), 5);
    EXPECT_TRUE(message.shown.isEmpty()) << shownTexts().join(u'|').toStdString();
    // After this line f, g and the two lambdas must not be used, as they point into the destroyed
    // window. Only the registry is read from here on.
    win.reset(); // the window goes with the sales window
    EXPECT_EQ(scalar(QStringLiteral("SELECT VAL_CHAR FROM REGISTRY WHERE MAINKEY='USERSETTINGS\\\\chef\\\\KASSE' AND "
                                    "NAME='ARTIKEL_SORTFIELD'"))
                  .toString(),
              QStringLiteral("STEUER_CODE")); // as it was read
    // The direction went from descending to ascending with the first click, to ascending on
    // CALC_VK1 and back to descending with the last one, which is 1 again. The stored field, in
    // contrast, does not follow the clicks.
    EXPECT_EQ(scalar(QStringLiteral("SELECT VAL_INT FROM REGISTRY WHERE MAINKEY='USERSETTINGS\\\\chef\\\\KASSE' AND "
                                    "NAME='ARTIKEL_SORTDIRECTION'"))
                  .toInt(),
              1); // as the grid showed it last
}

TEST_F(SalesWindowTest, SearchGridLayoutMenusAndStoredLayout)
{
    start();
    TfrmArticle *f = showSearch();
    TDBKIVOGrid *g = f->grdArticle;
    ASSERT_NE(g->PopupMenu(), nullptr);
    // A separator is an action without text, hence the empty string in the expected list. The
    // ampersands mark the menu's shortcut letters and belong to the text.
    QStringList items;
    for (QAction *a : g->PopupMenu()->actions())
        items << a->text();
    EXPECT_EQ(items, (QStringList{QStringLiteral("in Zwischenablage &kopieren"), QString(),
                                  QStringLiteral("Layout &Speichern"), QStringLiteral("Layout &Laden"),
                                  QStringLiteral("Layout Löschen"), QStringLiteral("Sichtbare Spalten")}));
    // Hiding a column does not change its index, so the indexes found here stay valid throughout
    // and also fit the grid of the second window below.
    const int barcode = g->ColumnByFieldName(QStringLiteral("BARCODE"));
    const int artnum = g->ColumnByFieldName(QStringLiteral("ARTNUM"));
    EXPECT_TRUE(g->IsHiddenColumn(barcode));
    EXPECT_TRUE(g->IsHiddenColumn(g->ColumnByFieldName(QStringLiteral("USERFELD_10"))));
    EXPECT_FALSE(g->IsHiddenColumn(artnum));
    // the user shows the barcode, widens the article number and stores the layout
    g->UnHideColumn(barcode);
    g->SetColWidth(artnum, 150);
    f->actSaveLayout->trigger();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM REGISTRY WHERE MAINKEY='USERSETTINGS\\\\chef\\\\LAYOUT' AND "
                                    "NAME='KASSE_ARTIKEL'"))
                  .toInt(),
              1);
    f->actVisibleColumns->trigger(); // the visible-columns dialog comes up (closed by the guard)
    EXPECT_EQ(modalsClosed, 1);
    f->hide();
    {
        // A second window with the same user has to pick up the stored layout by itself. This
        // shows that the layout comes from the registry and not from the state of the first grid.
        TfrmArticle other(*dm, win.get());
        other.show();
        QCoreApplication::processEvents();
        EXPECT_FALSE(other.grdArticle->IsHiddenColumn(barcode));
        EXPECT_EQ(other.grdArticle->ColWidth(artnum), 150);
        // "Layout Löschen": the defaults again, the hidden columns hidden
        other.GridHelper().GridDeleteLayout(other.grdArticle);
        EXPECT_TRUE(other.grdArticle->IsHiddenColumn(barcode));
        EXPECT_EQ(other.grdArticle->ColWidth(artnum), 90);
        other.hide();
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM REGISTRY WHERE MAINKEY='USERSETTINGS\\\\chef\\\\LAYOUT' AND "
                                    "NAME='KASSE_ARTIKEL'"))
                  .toInt(),
              0);
    // after a change of tenant the set-up starts again from the grid's defaults, not from the last layout
    const int wg = g->ColumnByFieldName(QStringLiteral("WARENGRUPPE"));
    // WARENGRUPPE is hidden by hand and BARCODE is still shown from above. With the stored layout
    // deleted, INIT must turn both round, since it goes back to the grid's defaults.
    g->HideColumn(wg);
    f->INIT(isFirst);
    EXPECT_FALSE(g->IsHiddenColumn(wg));
    EXPECT_TRUE(g->IsHiddenColumn(barcode));
}

TEST_F(SalesWindowTest, SearchPurchasePricesFollowF9AndTheRight)
{
    struct Case
    {
        const char *user;
        bool right;
    };
    // The same steps run for a user with the right to purchase prices and for one without, and
    // each expectation is written in terms of that right. For the cashier the column stays hidden
    // throughout, even though F9 was remembered as on.
    for (const Case c : {Case{"chef", true}, Case{"kasse", false}}) {
        SCOPED_TRACE(c.user);
        start(QString::fromLatin1(c.user));
        win->SetLastF9(true); // remembered on, as a user with the right may have left it
        TfrmArticle *f = win->ArticleForm();
        const int ek = f->grdArticle->ColumnByFieldName(QStringLiteral("CALC_EK"));
        f->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(!f->grdArticle->IsHiddenColumn(ek), c.right);
        EXPECT_EQ(f->actPurchasePrices->isEnabled(), c.right);
        EXPECT_EQ(f->actNew->isVisible(), c.right); // the cashier may not create or delete articles
        EXPECT_EQ(f->actDelete->isVisible(), c.right);
        // For chef this hides the column and the remembered state goes to false. For kasse nothing
        // changes: the column was hidden already and the state stays true.
        QTest::keyClick(f->edFilter, Qt::Key_F9);
        EXPECT_TRUE(f->grdArticle->IsHiddenColumn(ek));
        EXPECT_EQ(win->LastF9(), !c.right); // only a user with the right changes the remembered state
        f->hide();
        f->show(); // the next showing follows it
        QCoreApplication::processEvents();
        EXPECT_TRUE(f->grdArticle->IsHiddenColumn(ek));
        QTest::keyClick(f->edFilter, Qt::Key_F9);
        EXPECT_EQ(!f->grdArticle->IsHiddenColumn(ek), c.right);
        f->hide();
        // The windows hold a reference to the data module, so they must go before it is replaced.
        // The new module knows no dialogs yet and gets the test's own again before the next user
        // starts.
        win.reset();
        dm = std::make_unique<TDM1>();
        dm->SetDialogs(&task, &message, nullptr);
    }
}

TEST_F(SalesWindowTest, SearchEditingCommandsGoToTheEditor)
{
    start();
    TfrmArticle *f = showSearch();
    ASSERT_NE(f->Editing, nullptr) << "the window has its editor";
    // The window's own editor answers Ctrl+N by putting the list into insert state. The Cancel
    // below drops the new record, so that the next steps do not start on an open edit.
    QTest::keyClick(f->edFilter, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(f->qryArticle.State(), db::DataSetState::Insert);
    f->qryArticle.Cancel();
    // Without an editor the command stays available but only brings up a message.
    f->Editing = nullptr;
    QTest::keyClick(f->edFilter, Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(shown(QStringLiteral("Das Bearbeiten von Artikeln ist in dieser Ausgabe der Kasse noch nicht "
                                     "enthalten.")));
    FakeEditing editor;
    f->Editing = &editor;
    f->actNew->trigger();
    // the filter edit has the focus: the menu's keys still reach the menu
    QTest::keyClick(f->edFilter, Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(f->edFilter, Qt::Key_Delete, Qt::ControlModifier);
    TDBKIVOGrid *g = f->grdArticle;
    // A cell of the second row is aimed at through its rectangle in the viewport. The single click
    // before the double click must not log anything: "general" is expected exactly once.
    const QRect cell = g->visualRect(g->model()->index(1, 2));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, cell.center());
    // Hiding the window asks the editor to settle an open edit, which gives the last entry of the
    // list.
    f->hide();
    EXPECT_EQ(editor.calls, (QStringList{QStringLiteral("new"), QStringLiteral("copy"), QStringLiteral("delete"),
                                         QStringLiteral("general"), QStringLiteral("settle")}));
    // The fake is a local of this test while the search window belongs to the sales window and
    // lives longer, so the pointer has to be cleared before the fake goes away.
    f->Editing = nullptr;
}

TEST_F(SalesWindowTest, SearchWindowBoundsKeptPerUserAndComputer)
{
    start();
    {
        TfrmArticle a(*dm, win.get());
        a.show();
        QCoreApplication::processEvents();
        // The size is set after the window has come up, so that the placement done while showing
        // cannot overwrite it. The block ends before the file is read, which lets the first window
        // finish storing.
        a.setGeometry(60, 40, 840, 520);
        a.hide();
    }
    QSettings ini(TFormSize::RegistryFileName(), QSettings::IniFormat);
    bool found = false;
    // Only the beginning of the group name is compared, since the rest depends on who runs the
    // test and where.
    for (const QString &g : ini.childGroups())
        found = found || g.contains(QStringLiteral("POSArticleForm-"));
    EXPECT_TRUE(found) << ini.childGroups().join(u' ').toStdString();
    // The second window is not shown at all: the stored size must already be in place after
    // construction.
    TfrmArticle b(*dm, win.get());
    EXPECT_EQ(b.size(), QSize(840, 520));
}

TEST_F(SalesWindowTest, SearchHitLimitAllAndOneArticleSetting)
{
    // The 60 new articles and the fixture's 6 make 66, enough to tell "all hits" from the limit of
    // 50 chosen further down.
    addArticles(*s_db, 60);
    s_db->exec(QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, VAL_INT, VAL_TYP) VALUES "
                              "('USERSETTINGS\\\\chef', 'KAS_ARTIKEL_TREFFER', -1, 3), "
                              "('MAIN\\\\ARTIKEL', 'EIN_ARTIKEL', 1, 3)"));
    start();
    TfrmArticle *f = win->ArticleForm();
    // A price level of -1 counts as not set; showing the window replaces it with 5.
    f->PriceLevel = -1;
    f->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(f->PriceLevel, 5);
    EXPECT_EQ(f->Limit(), -1);
    EXPECT_TRUE(f->HitActions.last()->isChecked());
    EXPECT_EQ(f->qryArticle.RecordCount(), 66); // an empty filter: every article of every group
    f->HitActions.at(1)->trigger();
    EXPECT_EQ(f->qryArticle.RecordCount(), 50);
    QTest::keyClick(f->edFilter, Qt::Key_F12); // with "one article" set, a commit closes the window
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->result(), 1);
    EXPECT_EQ(lines(), 1);
}

TEST_F(SalesWindowTest, SearchTreeTextsOrderAndStrayGroups)
{
    s_db->exec(QStringLiteral("INSERT INTO WARENGRUPPEN (ID, TOP_ID, NAME, STEUER_CODE, SORT) VALUES "
                              "(8, 99, 'Ohne Eltern', 1, 9), (9, -2, 'Alt', 1, 9), (10, 4, 'Elektro', 1, 9)"));
    // One setting puts the number in front, padded to three digits, the other sorts by name. The
    // order 1, 4, 3 expected below proves the second, because sorting by number would give 1, 3,
    // 4.
    s_db->exec(QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, VAL_INT, VAL_TYP) VALUES "
                              "('MAIN\\\\ARTIKEL', 'WGR_MIT_NR', 1, 3), ('MAIN\\\\ARTIKEL', 'WGR_SORT', 1, 3)"));
    start();
    TfrmArticle *f = showSearch();
    QTreeWidgetItem *root = f->tvTradeGroups->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    QStringList top;
    for (int i = 0; i < root->childCount(); ++i)
        top << root->child(i)->text(0);
    // by name, with the number in front; a group below -1 keeps the top groups
    EXPECT_EQ(top, (QStringList{QStringLiteral("001 - Getränke"), QStringLiteral("004 - Haushalt"),
                                QStringLiteral("003 - Lebensmittel")}));
    EXPECT_EQ(findGroup(root, 8), nullptr); // its parent does not exist
    EXPECT_EQ(findGroup(root, 9), nullptr);
    QTreeWidgetItem *household = findGroup(root, 4);
    ASSERT_NE(household, nullptr);
    EXPECT_EQ(household->childCount(), 1);
    f->tvTradeGroups->setCurrentItem(household);
    // Group 10 was added below 4, so choosing the parent searches both.
    EXPECT_EQ(f->GroupIds(), QStringLiteral("4, 10"));
    f->hide();
    s_db->exec(QStringLiteral("DELETE FROM WARENGRUPPEN WHERE ID IN (8, 9, 10)"));
}

TEST_F(SalesWindowTest, SearchFilterKeysAndTheSearchTimer)
{
    addArticles(*s_db, 20);
    start();
    TfrmArticle *f = showSearch();
    db::Query &q = f->qryArticle;
    ASSERT_EQ(q.RecordCount(), 26);
    // The keys go to the filter edit but move the list. A page is 10 records and stops at the
    // ends: from record 1 to 11, 21 and then 26 instead of 31, back to 16, and Up on record 1
    // stays there.
    const std::pair<Qt::Key, int> keys[] = {
        {Qt::Key_PageDown, 11}, {Qt::Key_PageDown, 21}, {Qt::Key_PageDown, 26}, {Qt::Key_PageUp, 16},
        {Qt::Key_Home, 1},      {Qt::Key_Up, 1},        {Qt::Key_Down, 2},      {Qt::Key_End, 26},
    };
    for (const auto &[key, recNo] : keys) {
        QTest::keyClick(f->edFilter, key);
        EXPECT_EQ(q.RecNo(), recNo) << key;
    }
    // F5 reads the list again
    s_db->exec(QStringLiteral("UPDATE ARTIKEL SET KAS_NAME='Extra neu' WHERE ARTNUM='200020'"));
    QTest::keyClick(f->edFilter, Qt::Key_F5);
    ASSERT_TRUE(q.Locate(QStringLiteral("ARTNUM"), QStringLiteral("200020")));
    EXPECT_EQ(q.FieldByName(QStringLiteral("KAS_NAME")).AsString(), QStringLiteral("Extra neu"));
    q.Close(); // Enter searches even when the list is closed
    f->edFilter->setText(QStringLiteral("EXTRA1"));
    f->cbFilterField->setCurrentIndex(1);
    QTest::keyClick(f->edFilter, Qt::Key_Return);
    ASSERT_TRUE(q.Active());
    EXPECT_EQ(q.RecordCount(), 10); // EXTRA10 .. EXTRA19
    // with the search timer the search runs on the 16th tick after the last change, never on "%"
    dm->frmSettings->Controls.cbSearchTimer = true;
    // More than 16 ticks pass with a lone "%", yet the count stays at the 10 hits of the search
    // before.
    f->edFilter->setText(QStringLiteral("%"));
    for (int i = 0; i < 20; ++i)
        f->SearchTimer();
    EXPECT_EQ(q.RecordCount(), 10);
    f->edFilter->setText(QStringLiteral("EXTRA0"));
    // The change of text starts the count anew, otherwise the ticks spent on "%" would already
    // have set off a search. After 15 ticks the old 10 hits are still there, and the 16th brings
    // the 9 new ones.
    for (int i = 0; i < 15; ++i)
        f->SearchTimer();
    EXPECT_EQ(q.RecordCount(), 10);
    f->SearchTimer();
    EXPECT_EQ(q.RecordCount(), 9); // EXTRA01 .. EXTRA09
    // nothing found: nothing to commit
    f->edFilter->setText(QStringLiteral("NICHTDA"));
    QTest::keyClick(f->edFilter, Qt::Key_Return);
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_FALSE(f->btnAdd->isEnabled());
    EXPECT_FALSE(f->actAdd->isEnabled());
    // F12 is sent although button and action are disabled, to make sure that the key does not get
    // past them and add an empty line.
    QTest::keyClick(f->edFilter, Qt::Key_F12);
    EXPECT_EQ(lines(), 0);
    f->hide();
}

TEST_F(SalesWindowTest, SearchSkipsItsSetUpWhileTheProgramCloses)
{
    start();
    // The flag is set before the window is built, so construction, showing and hiding all happen
    // while the program counts as closing. It is reset only after the window is gone.
    dm->SetInClose(true);
    {
        TfrmArticle f(*dm, win.get());
        f.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(f.tvTradeGroups->topLevelItemCount(), 0);
        EXPECT_FALSE(f.qryArticle.Active());
        EXPECT_FALSE(f.btnAdd->isEnabled());
        f.hide();
    }
    dm->SetInClose(false);
    // No filter field may be stored for any user, since a window that was not set up has no choice
    // worth keeping.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM REGISTRY WHERE NAME='ARTIKEL_FILTERFIELD'")).toInt(), 0);
    EXPECT_TRUE(message.shown.isEmpty()) << shownTexts().join(u'|').toStdString();
}
