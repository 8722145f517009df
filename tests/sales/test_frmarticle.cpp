// The article search: its statement from the filter choices, the hit limit, the trade-group tree, articles listed
// once, the commit into the sales window; and a picture of the sales window with a few lines.
#include "tests/sales/salesfixture.h"

#include "ui/dbkivogrid.h"

#include <QComboBox>
#include <QLabel>
#include <QTreeWidget>

using namespace kivo;
using namespace kivo::test;

namespace {
QTreeWidgetItem *findGroup(QTreeWidgetItem *node, int id)
{
    if (node->data(0, Qt::UserRole).toInt() == id)
        return node;
    for (int i = 0; i < node->childCount(); ++i)
        if (QTreeWidgetItem *found = findGroup(node->child(i), id))
            return found;
    return nullptr;
}
} // namespace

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
    const Case cases[] = {
        {8, "> 10", true, "( MENGE_AKT > 10)", nullptr, false},
        {8, "<5", true, "( MENGE_AKT < 5)", nullptr, false},
        {8, "10", false, nullptr, nullptr, true},
        {8, "=abc", false, nullptr, nullptr, false},
        {8, "> 10 OR 1=1", false, nullptr, nullptr, false},
        {0, "wasser", true, "(ARTIKEL.KAS_NAME like '%wasser%')", nullptr, false},
        {2, "x' OR '1'='1", true, nullptr, "OR '1'='1", false},
        {5, "X-1", true, "EXISTS (SELECT 1 FROM ARTIKEL_PREIS AP", nullptr, false},
        {2, "", true, "ARTIKEL.NO_VK_FLAG = 'N'", "like", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TfrmArticle::TSearchRequest r;
        r.FilterField = c.field;
        r.FilterText = QString::fromLatin1(c.text);
        QString sql, msg;
        EXPECT_EQ(TfrmArticle::BuildSearchSql(*dm, r, sql, msg), c.runs);
        EXPECT_EQ(!msg.isEmpty(), c.message);
        if (c.contains)
            EXPECT_TRUE(sql.contains(QString::fromLatin1(c.contains))) << sql.toStdString();
        if (c.notContains)
            EXPECT_FALSE(sql.contains(QString::fromLatin1(c.notContains))) << sql.toStdString();
    }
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
    s_db->exec(QStringLiteral("UPDATE ARTIKEL SET NO_VK_FLAG='Y' WHERE REC_ID=4"));
    s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_PREIS (ARTIKEL_ID, ADRESS_ID, PREIS_TYP, PREIS, BESTNUM) VALUES "
                              "(1, 5, 5, 0.2, 'LX-1'), (1, 6, 5, 0.21, 'LX-2')"));
    s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_BDATEN (ARTIKEL_ID, QUELLE, JAHR, MONAT, SUM_MENGE) VALUES "
                              "(1, 26, 2026, 1, 4), (1, 26, 2026, 2, 6)"));
    start();
    TfrmArticle *f = win->ArticleForm();
    f->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(f->qryArticle.RecordCount(), 5);
    ASSERT_TRUE(f->qryArticle.Locate(QStringLiteral("REC_ID"), 1));
    EXPECT_EQ(std::llround(f->qryArticle.FieldByName(QStringLiteral("MENGE_BESTELLT")).AsFloat()), 10);
    f->cbFilterField->setCurrentIndex(5);
    f->edFilter->setText(QStringLiteral("LX"));
    f->SearchArticles();
    EXPECT_EQ(f->qryArticle.RecordCount(), 1); // two supplier rows, one article
    f->cbFilterField->setCurrentIndex(8);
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
    s_db->exec(QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, VAL_INT, VAL_TYP) VALUES "
                              "('USERSETTINGS\\\\chef', 'KAS_ARTIKEL_TREFFER', 5, 3), "
                              "('USERSETTINGS\\\\chef\\\\KASSE', 'ARTIKEL_FILTERFIELD', 12, 3)"));
    start();
    TfrmArticle *f = win->ArticleForm();
    f->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(f->Limit(), 10);
    EXPECT_EQ(f->cbFilterField->currentIndex(), 2);
    f->HitActions.last()->trigger(); // "alle Treffer"
    EXPECT_EQ(f->Limit(), -1);
    EXPECT_TRUE(f->HitActions.last()->isChecked());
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
    s_db->exec(QStringLiteral("INSERT INTO WARENGRUPPEN (ID, TOP_ID, NAME, STEUER_CODE, SORT) VALUES "
                              "(7, 0, 'Verwaist', 1, 9)"));
    start();
    TfrmArticle *f = win->ArticleForm();
    f->show();
    QCoreApplication::processEvents();
    QTreeWidgetItem *root = f->tvTradeGroups->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), QStringLiteral("alle Warengruppen"));
    EXPECT_EQ(findGroup(root, 7), nullptr); // TOP_ID 0 is shown nowhere
    QTreeWidgetItem *drinks = findGroup(root, 1);
    ASSERT_NE(drinks, nullptr);
    ASSERT_NE(findGroup(drinks, 2), nullptr); // Saft below Getränke
    f->tvTradeGroups->setCurrentItem(drinks);
    EXPECT_EQ(f->GroupIds(), QStringLiteral("1, 2"));
    EXPECT_EQ(f->qryArticle.RecordCount(), 2);
    f->tvTradeGroups->setCurrentItem(root);
    EXPECT_EQ(f->GroupIds(), QStringLiteral("-1"));
    EXPECT_EQ(f->WGR(), 1); // kept for a new article
    f->hide();
    s_db->exec(QStringLiteral("DELETE FROM WARENGRUPPEN WHERE ID=7"));
}

TEST_F(SalesWindowTest, TheCommittedArticleBecomesALine)
{
    start();
    TfrmArticle *f = win->ArticleForm();
    f->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(f->qryArticle.Locate(QStringLiteral("REC_ID"), 3));
    f->SetQuantity(2);
    QTest::keyClick(f, Qt::Key_F12);
    ASSERT_EQ(lines(), 1);
    EXPECT_EQ(item("ARTIKEL_ID").AsInteger(), 3);
    EXPECT_EQ(std::llround(item("MENGE").AsFloat()), 2);
    EXPECT_TRUE(f->isVisible()); // stays open for the next article
    QTest::keyClick(f, Qt::Key_F12, Qt::AltModifier);
    EXPECT_EQ(lines(), 2);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->result(), 1); // mrOk
}

TEST_F(SalesWindowTest, PictureOfTheWindowWithAFewLines)
{
    setTill("ARTIKEL_ZUSAMMENFASSEN", 1);
    start();
    win->resize(1024, 700);
    for (const char *code : {"4000000000013", "4000000000013", "4000000000020", "4000000000037", "4000000000044"})
        scan(QString::fromLatin1(code));
    win->edInput->setText(QStringLiteral("3,49"));
    QTest::keyClick(win->edInput, Qt::Key_F3, Qt::ControlModifier);
    ASSERT_EQ(lines(), 5);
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
    start();
    TfrmArticle *f = win->ArticleForm();
    f->SearchString = QStringLiteral("1000");
    f->show();
    QCoreApplication::processEvents();
    const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/article_window.png");
    ASSERT_TRUE(f->grab().save(file));
    f->hide();
}
