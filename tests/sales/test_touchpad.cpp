// The quick-access pads: their pages by category, the row layout and its wrapping, colours and captions, the till
// filter, what a touched button hands on, a pad whose table cannot be read; and the sort dialog's saved order.
#include "core/dm1.h"
#include "core/kivoclients.h"
#include "core/tillsettings.h"
#include "sales/frmsorttoucharticle.h"
#include "sales/kivotoucharticle.h"
#include "sales/touchbutton.h"
#include "tests/core/dm1fixture.h"
#include "ui/vexapagecontrol.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>

using namespace kivo;
using namespace kivo::test;

namespace {

class TouchPadTest : public DataModuleRig
{
protected:
    void SetUp() override
    {
        DataModuleRig::SetUp();
        for (const char *t : {"ARTIKEL_SCHNELLZUGRIFF", "ARTIKEL", "WARENGRUPPEN"})
            s_db->exec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(t));
        // groups 1 and 2 share the name "Obst"; "Getränke" sorts first
        s_db->exec(QStringLiteral("INSERT INTO WARENGRUPPEN (ID, TOP_ID, NAME, SORT) VALUES (1, -1, 'Obst', 5), "
                                  "(2, -1, 'Obst', 6), (3, -1, 'Getränke', 1), (4, -1, 'Backwaren', 9)"));
        s_db->exec(QStringLiteral(
            "INSERT INTO ARTIKEL (REC_ID, ARTIKELTYP, ARTNUM, WARENGRUPPE, KAS_NAME, VK1B, VK2B, VK5B) VALUES "
            "(11, 'N', 'A11', 1, 'Apfel', 1.10, 1.20, 1.50), (12, 'N', 'A12', 2, 'Birne', 2.10, 2.20, 2.50), "
            "(13, 'N', 'A13', 3, 'Wasser', 0.80, 0.90, 0.95), (14, 'N', 'A14', 3, 'Saft', 1.80, 1.90, 1.95), "
            "(15, 'N', 'A15', 3, 'Limo', 1.40, 1.45, 1.49)"));
        m_parent.resize(300, 400);
    }

    static void button(int till, int article, int group, const QString &more = {}, const QString &values = {})
    {
        s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_SCHNELLZUGRIFF (KASSEN_ID, ARTIKEL_ID, WG_ID%1) VALUES "
                                  "(%2, %3, %4%5)")
                       .arg(more.isEmpty() ? QString() : QStringLiteral(", ") + more)
                       .arg(till)
                       .arg(article)
                       .arg(group)
                       .arg(values.isEmpty() ? QString() : QStringLiteral(", ") + values));
    }

    std::unique_ptr<TKIVOTouchArticle> pad(TKIVOTouchPadKind kind)
    {
        auto p = std::make_unique<TKIVOTouchArticle>(*m_dm, kind, &m_parent);
        if (p->Pager())
            p->Pager()->resize(m_parent.size());
        p->Clear();
        p->Fill();
        return p;
    }

    static QStringList captions(const QList<TTouchButton *> &buttons, QWidget *on = nullptr)
    {
        QStringList out;
        for (TTouchButton *b : buttons)
            if (!on || b->parentWidget() == on)
                out << b->text();
        return out;
    }

    void grab(QWidget *w, const QString &name)
    {
        const QString dir = QDir::current().filePath(QStringLiteral("screens"));
        QDir().mkpath(dir);
        EXPECT_TRUE(w->grab().save(QDir(dir).filePath(name)));
    }

    QWidget m_parent;
};

TEST_F(TouchPadTest, CategoriesArePagesInTheGroupsOrderAndSameNamesShareOne)
{
    m_settings->SetUseSameArticles(true);
    button(1, 11, -1, QStringLiteral("SORT"), QStringLiteral("2"));
    button(1, 12, -1, QStringLiteral("SORT"), QStringLiteral("1"));  // other group, same name: same page
    button(1, 13, -1, QStringLiteral("KATEGORIE_NAME"), QStringLiteral("'  '")); // blank: its group's name
    button(1, 14, -1, QStringLiteral("KATEGORIE_NAME"), QStringLiteral("'Aktion'"));
    auto p = pad(TKIVOTouchPadKind::Article);
    ASSERT_FALSE(p->IsEmpty());
    TVEXAPageControl *pager = p->Pager();
    ASSERT_EQ(pager->count(), 3);
    // "Aktion" and "Getränke" (both of Getränke, SORT 1, then by their text) before "Obst" (SORT 5)
    QStringList tabs;
    for (int i = 0; i < pager->count(); ++i)
        tabs << pager->tabText(i);
    EXPECT_EQ(tabs, (QStringList{QStringLiteral("Aktion"), QStringLiteral("Getränke"), QStringLiteral("Obst")}));
    EXPECT_EQ(pager->currentIndex(), 0);
    QWidget *obst = pager->widget(2);
    EXPECT_EQ(obst->objectName(),
              QStringLiteral("G") + QString::fromLatin1(QCryptographicHash::hash(QStringLiteral("Obst").toUtf8(),
                                                                                 QCryptographicHash::Md5)
                                                            .toHex()));
    EXPECT_EQ(captions(p->Buttons(), obst), (QStringList{QStringLiteral("Birne"), QStringLiteral("Apfel")}));
}

TEST_F(TouchPadTest, ButtonsWrapAtThePageWidth)
{
    struct Case
    {
        const char *name;
        QList<int> widths;
        int pageWidth;
        QList<QPoint> expected;
    };
    const QList<Case> cases = {
        {"the third of three 100-wide buttons wraps at 300", {100, 100, 100}, 300, {{10, 10}, {115, 10}, {10, 75}}},
        {"all three fit at 340", {100, 100, 100}, 340, {{10, 10}, {115, 10}, {220, 10}}},
        {"a button wider than the page wraps even first", {290, 100}, 300, {{10, 75}, {10, 140}}},
    };
    m_settings->SetUseSameArticles(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        s_db->exec(QStringLiteral("DELETE FROM ARTIKEL_SCHNELLZUGRIFF"));
        int sort = 0;
        for (int w : c.widths)
            button(1, 13, -1, QStringLiteral("BUTTON_BREITE, BUTTON_HOEHE, SORT"),
                   QStringLiteral("%1, 60, %2").arg(w).arg(++sort));
        m_parent.resize(c.pageWidth, 300);
        auto p = pad(TKIVOTouchPadKind::Article);
        ASSERT_EQ(p->Buttons().size(), c.expected.size());
        for (int i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(p->Buttons().at(i)->pos(), c.expected.at(i)) << "button " << i;
            EXPECT_EQ(p->Buttons().at(i)->width(), c.widths.at(i));
        }
    }
}

TEST_F(TouchPadTest, ColoursCaptionsAndPricesFollowTheRow)
{
    m_settings->SetUseSameArticles(true);
    m_dm->Clients->Settings.AnchorCurrency = QStringLiteral("€");
    // FARBE 0 is the default colour, 255 red; NULL KURZNAME takes KAS_NAME, an empty one stays empty
    button(1, 13, -1, QStringLiteral("FARBE, FONT_FARBE, SORT, PREIS_ANZEIGEN"), QStringLiteral("0, 0, 1, 1"));
    button(1, 14, -1, QStringLiteral("FARBE, FONT_FARBE, SORT, KURZNAME, FONT_FETT"),
           QStringLiteral("255, 16777215, 2, 'Orangensaft frisch gepresst', 0"));
    button(1, 15, -1, QStringLiteral("SORT, KURZNAME"), QStringLiteral("3, ''"));
    auto p = pad(TKIVOTouchPadKind::Article);
    p->SetPriceLevel(2);
    p->Clear();
    p->Fill();
    ASSERT_EQ(p->Buttons().size(), 3);
    const TTouchButton *water = p->Buttons().at(0);
    EXPECT_EQ(water->text(), QStringLiteral("Wasser\n0,90 €"));
    EXPECT_EQ(water->Color(), ToQColor(TTouchButton::kDefaultColor));
    EXPECT_TRUE(water->font().bold());
    const TTouchButton *juice = p->Buttons().at(1);
    EXPECT_EQ(juice->text(), QStringLiteral("Orangensaft frisch gepresst"));
    EXPECT_EQ(juice->Color(), QColor(Qt::red));
    EXPECT_EQ(juice->FontColor(), QColor(Qt::white));
    EXPECT_FALSE(juice->font().bold());
    EXPECT_EQ(p->Buttons().at(2)->text(), QString());
    // one colour whatever the state: a pressed, a disabled and a normal button look alike
    TTouchButton probe;
    probe.resize(100, 60);
    probe.SetColors(255, 0);
    const QImage normal = probe.grab().toImage();
    probe.setDown(true);
    EXPECT_EQ(probe.grab().toImage(), normal);
    probe.setDown(false);
    probe.setEnabled(false);
    EXPECT_EQ(probe.grab().toImage(), normal);
    EXPECT_EQ(normal.pixelColor(50, 30), QColor(Qt::red));
    EXPECT_NE(normal.pixelColor(0, 0), QColor(Qt::red)) << "rounded corners";
    // price levels outside 1..5 read the fifth
    EXPECT_EQ(TKIVOTouchArticle::PriceColumn(0), QStringLiteral("VK5B"));
    EXPECT_EQ(TKIVOTouchArticle::PriceColumn(3), QStringLiteral("VK3B"));
    m_parent.show();
    grab(&m_parent, QStringLiteral("touchpad_articles.png"));
}

TEST_F(TouchPadTest, ATouchedButtonHandsOnItsIdAndTheQuantity)
{
    m_settings->SetUseSameArticles(true);
    m_settings->SetUseSameTradegroups(true);
    button(1, 13, -1);
    button(1, -1, 3);
    button(1, -1, 4, QStringLiteral("KURZNAME"), QStringLiteral("'Brot'"));
    for (const TKIVOTouchPadKind kind : {TKIVOTouchPadKind::Article, TKIVOTouchPadKind::TradeGroup}) {
        auto p = pad(kind);
        QList<std::tuple<qint32, double, QObject *>> added;
        p->OnAddItem = [&](qint32 id, double q, QObject *s) { added.append({id, q, s}); };
        p->CurrentQuantity = [] { return 3.0; };
        ASSERT_FALSE(p->Buttons().isEmpty());
        TTouchButton *b = p->Buttons().first();
        QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_EQ(added.size(), 1);
        // group buttons in the groups' name order: "Backwaren" (Brot) first
        EXPECT_EQ(std::get<0>(added.first()), kind == TKIVOTouchPadKind::Article ? 13 : 4);
        EXPECT_EQ(std::get<1>(added.first()), 3.0);
        EXPECT_EQ(std::get<2>(added.first()), b);
        EXPECT_EQ(b->ImageIndex, kind == TKIVOTouchPadKind::TradeGroup ? TTouchButton::kTradeGroupImage : -1);
        if (kind == TKIVOTouchPadKind::TradeGroup)
            EXPECT_EQ(captions(p->Buttons()), (QStringList{QStringLiteral("Brot"), QStringLiteral("Getränke")}));
    }
}

TEST_F(TouchPadTest, OtherTillsButtonsShowOnlyWhileTheTillSharesThem)
{
    button(1, 13, -1);
    button(2, 14, -1);
    button(1, -1, 3);
    button(2, -1, 4);
    for (const bool same : {true, false}) {
        SCOPED_TRACE(same ? "shared" : "this till's");
        m_settings->SetUseSameArticles(same);
        m_settings->SetUseSameTradegroups(same);
        auto articles = pad(TKIVOTouchPadKind::Article);
        EXPECT_EQ(captions(articles->Buttons()).size(), same ? 2 : 1);
        EXPECT_TRUE(captions(articles->Buttons()).contains(QStringLiteral("Wasser")));
        auto groups = pad(TKIVOTouchPadKind::TradeGroup);
        EXPECT_EQ(captions(groups->Buttons()).size(), same ? 2 : 1);
    }
    // a refill keeps the page shown, a clear takes every page and button
    m_settings->SetUseSameArticles(true);
    button(1, 11, -1);
    auto p = pad(TKIVOTouchPadKind::Article);
    ASSERT_EQ(p->Pager()->count(), 2);
    p->SetPageIndex(1);
    const int page = p->PageIndex();
    p->Clear();
    EXPECT_EQ(p->Pager()->count(), 0);
    p->Fill();
    p->SetPageIndex(page);
    EXPECT_EQ(p->PageIndex(), 1);
}

TEST_F(TouchPadTest, APadWhoseTableCannotBeReadStaysEmpty)
{
    button(1, 13, -1);
    button(1, -1, 3);
    s_db->exec(QStringLiteral("RENAME TABLE ARTIKEL_SCHNELLZUGRIFF TO ARTIKEL_SCHNELLZUGRIFF_WEG"));
    for (const TKIVOTouchPadKind kind : {TKIVOTouchPadKind::Article, TKIVOTouchPadKind::TradeGroup}) {
        auto p = pad(kind);
        EXPECT_TRUE(p->IsEmpty());
        EXPECT_TRUE(p->Buttons().isEmpty());
    }
    s_db->exec(QStringLiteral("RENAME TABLE ARTIKEL_SCHNELLZUGRIFF_WEG TO ARTIKEL_SCHNELLZUGRIFF"));
    EXPECT_FALSE(pad(TKIVOTouchPadKind::Article)->IsEmpty());
}

// ---- the sort dialog ------------------------------------------------------------------------------------------

class SortTouchArticleTest : public TouchPadTest
{
protected:
    QList<int> sorts(const QString &where = QStringLiteral("KASSEN_ID=1"))
    {
        QList<int> out;
        QSqlQuery q(s_db->connection());
        q.exec(QStringLiteral("SELECT SORT FROM ARTIKEL_SCHNELLZUGRIFF WHERE %1 ORDER BY REC_ID").arg(where));
        while (q.next())
            out << q.value(0).toInt();
        return out;
    }
    static int groupSort(int id) { return scalar(QStringLiteral("SELECT SORT FROM WARENGRUPPEN WHERE ID=%1").arg(id)).toInt(); }
    static QStringList gridCaptions(TfrmSortTouchArticle &f)
    {
        QStringList out;
        for (int v = 0; v < f.grid->rowCount(); ++v)
            out << f.grid->item(f.grid->verticalHeader()->logicalIndex(v), TfrmSortTouchArticle::colCaption)->text();
        return out;
    }
};

TEST_F(SortTouchArticleTest, MovedRowsAndTabsAreSavedInTheirNewOrder)
{
    m_settings->SetUseSameArticles(false);
    button(1, 13, -1, QStringLiteral("SORT"), QStringLiteral("1")); // Wasser
    button(1, 14, -1, QStringLiteral("SORT"), QStringLiteral("2")); // Saft
    button(1, 15, -1, QStringLiteral("SORT"), QStringLiteral("3")); // Limo
    button(1, 11, -1, QStringLiteral("SORT"), QStringLiteral("1")); // Apfel (Obst)
    button(2, 14, -1, QStringLiteral("SORT"), QStringLiteral("7")); // another till's: neither shown nor sorted
    TfrmSortTouchArticle f(*m_dm);
    f.CashRegisterId = 1;
    f.show();
    ASSERT_EQ(f.pager->count(), 2);
    EXPECT_EQ(f.pager->tabText(0), QStringLiteral("Getränke"));
    EXPECT_EQ(gridCaptions(f), (QStringList{QStringLiteral("Wasser"), QStringLiteral("Saft"), QStringLiteral("Limo")}));
    grab(&f, QStringLiteral("touchpad_sort.png"));

    // Limo up twice with Ctrl+Up: Limo, Wasser, Saft
    f.grid->setCurrentCell(2, TfrmSortTouchArticle::colCaption);
    QTest::keyClick(f.grid, Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(f.grid, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(gridCaptions(f), (QStringList{QStringLiteral("Limo"), QStringLiteral("Wasser"), QStringLiteral("Saft")}));
    // changing the tab keeps the order shown so far
    f.pager->setCurrentIndex(1);
    EXPECT_EQ(sorts(), (QList<int>{2, 3, 1, 1}));
    EXPECT_EQ(gridCaptions(f), QStringList{QStringLiteral("Apfel")});
    // the categories' order follows the tabs: "Obst" dragged first
    f.pager->tabBar()->moveTab(1, 0);
    EXPECT_TRUE(f.SaveSortOrder());
    EXPECT_EQ(groupSort(1), 0);
    EXPECT_EQ(groupSort(3), 1);
    EXPECT_EQ(sorts(QStringLiteral("KASSEN_ID=2")), QList<int>{7});
    // saving again without moves writes the same values
    EXPECT_TRUE(f.SaveSortOrder());
    EXPECT_EQ(sorts(), (QList<int>{2, 3, 1, 1}));
    // Ctrl+S saves and closes
    QTest::keyClick(f.grid, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_FALSE(f.isVisible());
}

TEST_F(SortTouchArticleTest, EscapeClosesAndAFailedSaveKeepsTheStoredOrder)
{
    m_settings->SetUseSameArticles(true);
    button(1, 13, -1, QStringLiteral("SORT"), QStringLiteral("1"));
    button(1, 14, -1, QStringLiteral("SORT"), QStringLiteral("2"));
    {
        TfrmSortTouchArticle f(*m_dm);
        f.show();
        f.grid->setCurrentCell(1, TfrmSortTouchArticle::colCaption);
        QTest::keyClick(f.grid, Qt::Key_Up, Qt::ControlModifier);
        QTest::keyClick(&f, Qt::Key_Escape);
        EXPECT_EQ(f.result(), QDialog::Rejected);
        EXPECT_EQ(sorts(), (QList<int>{1, 2}));
    }
    TfrmSortTouchArticle f(*m_dm);
    f.show();
    f.grid->setCurrentCell(1, TfrmSortTouchArticle::colCaption);
    QTest::keyClick(f.grid, Qt::Key_Up, Qt::ControlModifier);
    // the trade groups cannot be written: nothing of the save stays, the dialog stays open with the error
    s_db->exec(QStringLiteral("CREATE TRIGGER WG_NO_SORT BEFORE UPDATE ON WARENGRUPPEN FOR EACH ROW "
                              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'gesperrt'"));
    m_dialog.shown.clear();
    f.btnSave->click();
    s_db->exec(QStringLiteral("DROP TRIGGER WG_NO_SORT"));
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(sorts(), (QList<int>{1, 2}));
    ASSERT_EQ(m_dialog.shown.size(), 1);
    EXPECT_TRUE(m_dialog.shown.first().contains(QStringLiteral("gesperrt")));
    f.btnSave->click();
    EXPECT_EQ(sorts(), (QList<int>{2, 1}));
    EXPECT_EQ(f.result(), QDialog::Accepted);
}

} // namespace
