// The article editor of the article window: the save's defaults per article type (accounts, the automatic number,
// factor prices), the article log rows and their chain, the delete with its dependent rows and the refusal of an
// article on document lines, rights and training mode, the price pairs, serial entry, an unsaved edit at closing,
// a save the database refuses; and pictures of the three pages.
#include "tests/sales/salesfixture.h"

#include "core/kivochain.h"
#include "sales/frmarticle_edit.h"
#include "ui/dbkivogrid.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

using namespace kivo;
using namespace kivo::test;

namespace {
class ArticleEditTest : public SalesWindowTest
{
protected:
    void SetUp() override
    {
        SalesWindowTest::SetUp();
        for (const char *t : {"ARTIKEL_LOG", "ARTIKEL_TO_KAT", "ARTIKEL_LTEXT", "ARTIKEL_STUECKLIST"})
            s_db->exec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(t));
        s_db->exec(QStringLiteral("DELETE FROM ARTIKEL_SERNUM WHERE SNUM_ID > 3"));
    }
    static void setArticleKey(const char *name, const QString &value, int type)
    {
        s_db->exec(QStringLiteral("DELETE FROM REGISTRY WHERE MAINKEY='MAIN\\\\ARTIKEL' AND NAME='%1'")
                       .arg(QString::fromLatin1(name)));
        s_db->exec(QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, %1, VAL_TYP) VALUES "
                                  "('MAIN\\\\ARTIKEL', '%2', '%3', %4)")
                       .arg(type == 3 ? QStringLiteral("VAL_INT") : QStringLiteral("VAL_DOUBLE"),
                            QString::fromLatin1(name), value)
                       .arg(type));
    }
    TfrmArticle *form() { return win->ArticleForm(); }
    TfrmArticleEditor *editor() { return form()->Editor(); }
    db::Query &qry() { return form()->qryArticle; }
    bool go(int id) { return qry().Locate(QStringLiteral("REC_ID"), id); }
    // Types a text into an edit and leaves it, as the cashier does.
    static void type(QLineEdit *e, const QString &text)
    {
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
    }
    QString value(const QString &sql) { return scalar(sql).toString(); }
};
} // namespace

TEST_F(ArticleEditTest, SaveDefaultsPerArticleType)
{
    setArticleKey("VK1_CALC_FAKTOR", QStringLiteral("1.5"), 4);
    setTill("ARTNUM_AUTO", 1, "MAIN\\\\ARTIKEL");
    s_db->exec(QStringLiteral("UPDATE WARENGRUPPEN SET DEF_EKTO=8300, DEF_AKTO=-1 WHERE ID=3"));
    start();
    showSearch();
    struct Case
    {
        const char *type;
        int group;       // the trade group typed (the tree's stays "alle")
        int expense;     // AUFW_KTO typed before the save
        int revenue;     // ERLOES_KTO typed
        const char *expect; // AUFW_KTO|ERLOES_KTO|VK1|VK1B|NO_EK_FLAG|STEUER_CODE|numbered
    };
    const Case cases[] = {
        {"N", 4, -1, -1, "3400|8400|5.0000|5.3500|N|2|Y"},
        {"S", 4, -1, -1, "3400|8400|5.0000|5.3500|Y|2|N"},
        {"L", 4, 3400, 8400, "3401|8401|5.0000|5.3500|N|2|N"},
        {"L", 4, 3500, 8500, "3500|8500|5.0000|5.3500|N|2|N"},
        {"K", 4, -1, -1, "3400|8400|2.0000|2.3800|N|2|Y"},
        {"T", 4, 3400, 8400, "-1|-1|0.0000|2.3800|N|0|N"},
    };
    QStringList numbers;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        editor()->NewArticle();
        ASSERT_EQ(qry().State(), db::DataSetState::Insert);
        EXPECT_EQ(form()->Pager->currentWidget(), editor()->pgGeneral);
        db::Query &q = qry();
        EXPECT_EQ(q.FieldByName(QStringLiteral("STEUER_CODE")).AsInteger(), 2) << "the default tax code";
        q.FieldByName(QStringLiteral("ARTIKELTYP")).SetAsString(QString::fromLatin1(c.type));
        q.FieldByName(QStringLiteral("WARENGRUPPE")).SetAsInteger(c.group);
        q.FieldByName(QStringLiteral("MATCHCODE")).SetAsString(QStringLiteral("neu ") + QString::fromLatin1(c.type));
        q.FieldByName(QStringLiteral("EK_PREIS")).SetAsFloat(3.333);
        q.FieldByName(QStringLiteral("VK1")).SetAsFloat(2);
        q.FieldByName(QStringLiteral("VK1B")).SetAsFloat(2.38);
        q.FieldByName(QStringLiteral("AUFW_KTO")).SetAsInteger(c.expense);
        q.FieldByName(QStringLiteral("ERLOES_KTO")).SetAsInteger(c.revenue);
        q.FieldByName(QStringLiteral("DIMENSION")).SetAsString(QStringLiteral("10x10"));
        ASSERT_TRUE(editor()->Save()) << shownTexts().join(u'\n').toStdString();
        const int id = q.FieldByName(QStringLiteral("REC_ID")).AsInteger();
        ASSERT_GT(id, 6);
        const QString artnum = value(QStringLiteral("SELECT ARTNUM FROM ARTIKEL WHERE REC_ID=%1").arg(id));
        EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|', AUFW_KTO, ERLOES_KTO, ROUND(VK1,4), ROUND(VK1B,4), "
                                       "NO_EK_FLAG, STEUER_CODE) FROM ARTIKEL WHERE REC_ID=%1")
                            .arg(id)) +
                      (artnum.isEmpty() ? QStringLiteral("|N") : QStringLiteral("|Y")),
                  QString::fromLatin1(c.expect));
        if (!artnum.isEmpty())
            numbers << artnum;
        EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|', MATCHCODE, ERST_NAME, GEAEND_NAME, "
                                       "ERSTELLT IS NOT NULL, MENGE_AKT, AUTODEL_FLAG) FROM ARTIKEL WHERE REC_ID=%1")
                            .arg(id)),
                  QStringLiteral("NEU %1|%2|%2|1|0|N").arg(QString::fromLatin1(c.type), dm->Clients->GetUserName()));
        const bool cleared = QByteArray("LT").contains(c.type);
        EXPECT_EQ(value(QStringLiteral("SELECT IFNULL(DIMENSION,'') FROM ARTIKEL WHERE REC_ID=%1").arg(id)),
                  cleared ? QString() : QStringLiteral("10x10"));
    }
    // the automatic numbers come from range 98, one after the other
    ASSERT_EQ(numbers.size(), 2);
    EXPECT_NE(numbers.at(0), numbers.at(1));
    EXPECT_EQ(numbers.at(1).toLongLong(), numbers.at(0).toLongLong() + 1) << numbers.join(u',').toStdString();

    // the tree's trade group gives the accounts where it has them
    editor()->NewArticle();
    qry().FieldByName(QStringLiteral("WARENGRUPPE")).SetAsInteger(0);
    ASSERT_FALSE(editor()->Save()) << "neither the row nor the tree names a trade group";
    EXPECT_TRUE(shown(QStringLiteral("Sie müssen eine Warengruppe angeben!")));
    EXPECT_EQ(qry().State(), db::DataSetState::Insert) << "the edit stays";
    qry().FieldByName(QStringLiteral("WARENGRUPPE")).SetAsInteger(3);
    ASSERT_TRUE(editor()->Save());
    // the tree chose no group: the row's own group does not give accounts, the defaults do
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|', AUFW_KTO, ERLOES_KTO) FROM ARTIKEL WHERE REC_ID=%1")
                        .arg(qry().FieldByName(QStringLiteral("REC_ID")).AsInteger())),
              QStringLiteral("3400|8400"));
}

TEST_F(ArticleEditTest, ArticleLogRowsTheirChainAndTheDelete)
{
    start();
    showSearch();
    editor()->NewArticle();
    db::Query &q = qry();
    q.FieldByName(QStringLiteral("WARENGRUPPE")).SetAsInteger(4);
    q.FieldByName(QStringLiteral("ARTNUM")).SetAsString(QStringLiteral("log-1"));
    q.FieldByName(QStringLiteral("VK1")).SetAsFloat(1.5);
    ASSERT_TRUE(editor()->Save());
    const int id = q.FieldByName(QStringLiteral("REC_ID")).AsInteger();
    ASSERT_TRUE(q.Edit());
    q.FieldByName(QStringLiteral("KAS_NAME")).SetAsString(QStringLiteral("nur der Name"));
    ASSERT_TRUE(editor()->Save());
    ASSERT_TRUE(q.Edit());
    q.FieldByName(QStringLiteral("VK1")).SetAsFloat(2.5);
    ASSERT_TRUE(editor()->Save());
    // dependent rows that go with the article
    s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_SERNUM (ARTIKEL_ID, SERNUMMER) VALUES (%1, 'L-1')").arg(id));
    s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_STUECKLIST (REC_ID, ART_ID) VALUES (%1, 1), (6, %1)").arg(id));
    s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_TO_KAT (ARTIKEL_ID) VALUES (%1)").arg(id));
    s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_LTEXT (ARTIKEL_ID) VALUES (%1)").arg(id));
    s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_PREIS (ARTIKEL_ID, ADRESS_ID, PREIS_TYP) VALUES (%1, -99, 3)").arg(id));
    message.answers = {prBtnCancel, prBtnOk};
    editor()->DeleteArticle();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ARTIKEL WHERE REC_ID=%1").arg(id)).toInt(), 1)
        << "answered no";
    ASSERT_TRUE(go(id));
    editor()->DeleteArticle();
    EXPECT_TRUE(shown(QStringLiteral("Möchten Sie diesen Artikel wirklich löschen?")));
    for (const char *sql : {"SELECT COUNT(*) FROM ARTIKEL WHERE REC_ID=%1",
                            "SELECT COUNT(*) FROM ARTIKEL_SERNUM WHERE ARTIKEL_ID=%1",
                            "SELECT COUNT(*) FROM ARTIKEL_STUECKLIST WHERE REC_ID=%1 OR ART_ID=%1",
                            "SELECT COUNT(*) FROM ARTIKEL_TO_KAT WHERE ARTIKEL_ID=%1",
                            "SELECT COUNT(*) FROM ARTIKEL_LTEXT WHERE ARTIKEL_ID=%1",
                            "SELECT COUNT(*) FROM ARTIKEL_PREIS WHERE ARTIKEL_ID=%1"})
        EXPECT_EQ(scalar(QString::fromLatin1(sql).arg(id)).toInt(), 0) << sql;
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ARTIKEL_STUECKLIST WHERE REC_ID=6")).toInt(), 0);

    // new, the edit of a logged column (with the price before it), the delete (with the price stored last)
    EXPECT_EQ(value(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(':', INFO, ARTNUM, ROUND(VK1,2)) ORDER BY REC_ID "
                                   "SEPARATOR ',') FROM ARTIKEL_LOG WHERE ARTIKEL_ID=%1")
                        .arg(id)),
              QStringLiteral("Artikel angelegt:LOG-1:1.50,Artikel verändert:LOG-1:1.50,Artikel gelöscht:LOG-1:2.50"));
    // each row carries the row before it
    const QStringList ids = value(QStringLiteral("SELECT GROUP_CONCAT(REC_ID ORDER BY REC_ID) FROM ARTIKEL_LOG"))
                                .split(u',');
    ASSERT_EQ(ids.size(), 3);
    for (int i = 0; i < ids.size(); ++i) {
        const QString own = ChainDecrypt(value(QStringLiteral("SELECT HASHSUM FROM ARTIKEL_LOG WHERE REC_ID=%1")
                                                   .arg(ids.at(i))));
        ASSERT_TRUE(own.startsWith(QStringLiteral("V1|%1|LOG-1|").arg(id))) << own.toStdString();
        if (i == 0) {
            EXPECT_TRUE(own.endsWith(QStringLiteral("|$$"))) << own.toStdString();
            continue;
        }
        const QString previous = ChainDecrypt(own.section(u'|', -1));
        EXPECT_TRUE(previous.startsWith(QStringLiteral("V1|%1|%2|").arg(ids.at(i - 1)).arg(id)))
            << previous.toStdString();
    }
}

TEST_F(ArticleEditTest, ArticleOnDocumentLinesIsNotDeleted)
{
    start();
    showSearch();
    s_db->exec(QStringLiteral("INSERT INTO JOURNALPOS (JOURNAL_ID, ARTIKEL_ID) VALUES (1, 5)"));
    ASSERT_TRUE(go(5));
    message.answers = {prBtnOk};
    editor()->DeleteArticle();
    EXPECT_TRUE(shown(QStringLiteral("VK-Sperre")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ARTIKEL WHERE REC_ID=5")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ARTIKEL_SERNUM WHERE ARTIKEL_ID=5")).toInt(), 3);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ARTIKEL_LOG")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT ARTIKEL_ID FROM JOURNALPOS")).toInt(), 5) << "the line is as it was";
}

TEST_F(ArticleEditTest, RightsTrainingModeAndPurchasePrices)
{
    struct Case
    {
        const char *user;
        bool training;
        bool insert, edit, purchase, f9;
    };
    // in training mode the remembered display stays, but F9 and every change are off
    for (const Case c : {Case{"chef", false, true, true, true, true}, Case{"chef", true, false, false, true, false},
                         Case{"kasse", false, false, false, false, false}}) {
        SCOPED_TRACE(std::string(c.user) + (c.training ? " training" : ""));
        start(QString::fromLatin1(c.user));
        dm->SetTrainingsmodus(c.training);
        win->SetLastF9(true);
        TfrmArticle *f = showSearch();
        TfrmArticleEditor *e = editor();
        f->Pager->setCurrentWidget(e->pgGeneral);
        QCoreApplication::processEvents();
        EXPECT_EQ(f->actNew->isVisible(), c.insert);
        EXPECT_EQ(e->btnNew->isVisible(), c.insert);
        EXPECT_EQ(f->actCopy->isEnabled(), c.insert);
        EXPECT_EQ(f->actPurchasePrices->isEnabled(), c.f9);
        EXPECT_EQ(!qry().ReadOnly(), c.edit && !c.training);
        EXPECT_EQ(e->EK_Preis->isReadOnly(), !c.edit || c.training);
        for (QWidget *w : std::initializer_list<QWidget *>{e->EK_Preis, e->Gewinnfaktor, e->lblFaktor, e->gbPurchase})
            EXPECT_EQ(w->isHidden() == false, c.purchase) << w->objectName().toStdString();
        f->Pager->setCurrentWidget(e->pgExtended);
        EXPECT_EQ(e->vk_rgw[0]->isHidden() == false, c.purchase)
            << f->actPurchasePrices->isChecked();
        ASSERT_TRUE(go(1));
        if (!qry().ReadOnly()) {
            EXPECT_TRUE(qry().Edit());
            qry().Cancel();
        }
        if (c.f9) {
            QTest::keyClick(f->edFilter, Qt::Key_F9);
            EXPECT_FALSE(e->EK_Preis->isHidden() == false) << "F9 turns them off";
            QTest::keyClick(f->edFilter, Qt::Key_F9);
            EXPECT_TRUE(e->EK_Preis->isHidden() == false);
        }
        f->hide();
        win.reset();
        dm = std::make_unique<TDM1>();
        dm->SetDialogs(&task, &message, nullptr);
    }
}

TEST_F(ArticleEditTest, PricesFollowNetGrossMarginFactorAndTaxCode)
{
    setTill("BRUTTO_RUNDUNG_WERT", 5, "MAIN\\\\ARTIKEL");
    start();
    TfrmArticle *f = showSearch();
    TfrmArticleEditor *e = editor();
    ASSERT_TRUE(go(1));
    f->Pager->setCurrentWidget(e->pgExtended);
    QCoreApplication::processEvents();
    db::Query &q = qry();
    type(e->vk[0], QStringLiteral("10,01"));
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("VK1B")).AsFloat(), 11.90) << "1191.19 to 1191, 238.2 to 238, x5";
    type(e->vk_brutto[0], QStringLiteral("11,92"));
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("VK1B")).AsFloat(), 11.90) << "snapped to the step";
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("VK1")).AsFloat(), 10.00);
    EXPECT_EQ(e->vk_rgw[0]->text(), QStringLiteral("9,70")) << "net 10.00 less the purchase price 0.30";
    // a margin typed gives the net price
    e->vk_rgw[1]->setFocus();
    e->vk_rgw[1]->selectAll();
    QTest::keyClicks(e->vk_rgw[1], QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("VK2")).AsFloat(), 1.30);
    // a factor typed for the till's price level 1, rounded as the save's factor prices are
    q.FieldByName(QStringLiteral("EK_PREIS")).SetAsFloat(3.333);
    f->Pager->setCurrentWidget(e->pgGeneral);
    type(e->Gewinnfaktor, QStringLiteral("1,5"));
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("VK1")).AsFloat(), 5.00) << "4.9995 shown is 5.00 billed";
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("VK1B")).AsFloat(), 5.95);
    // another tax code: every gross follows
    e->MwstCB->setCurrentIndex(e->MwstCB->findData(2));
    e->MwstCBChange();
    EXPECT_EQ(q.FieldByName(QStringLiteral("STEUER_CODE")).AsInteger(), 2);
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("VK1B")).AsFloat(), 5.35);
    ASSERT_TRUE(e->Save());
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|', ROUND(VK1,4), ROUND(VK1B,4), STEUER_CODE) FROM ARTIKEL "
                                   "WHERE REC_ID=1")),
              QStringLiteral("5.0000|5.3500|2"));
    // a duplicate article number turns the edit red; the save does not refuse it
    e->edArtnum->setText(QStringLiteral("100002"));
    EXPECT_EQ(e->edArtnum->palette().color(QPalette::Text), QColor(Qt::red));
    e->edArtnum->setText(QStringLiteral("100001"));
    EXPECT_NE(e->edArtnum->palette().color(QPalette::Text), QColor(Qt::red)) << "its own number";
}

TEST_F(ArticleEditTest, SerialEntryWithADuplicate)
{
    start();
    TfrmArticle *f = showSearch();
    TfrmArticleEditor *e = editor();
    const int serialTab = f->Pager->indexOf(e->pgSerial);
    ASSERT_TRUE(go(1));
    EXPECT_FALSE(f->Pager->isTabEnabled(serialTab)) << "no serial numbers for this article";
    ASSERT_TRUE(go(5));
    ASSERT_TRUE(f->Pager->isTabEnabled(serialTab));
    f->Pager->setCurrentIndex(serialTab);
    QCoreApplication::processEvents();
    EXPECT_EQ(e->qrySerial.RecordCount(), 3);
    EXPECT_FALSE(e->btnSerialAdd->isEnabled());
    QTest::keyClicks(e->edSerial, QStringLiteral("WK-0009"));
    EXPECT_TRUE(e->btnSerialAdd->isEnabled());
    QTest::mouseClick(e->btnSerialAdd, Qt::LeftButton);
    EXPECT_EQ(e->qrySerial.RecordCount(), 4);
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|', STATUS, AT_SNUM_ID, MANUELL, DATUM IS NOT NULL) FROM "
                                   "ARTIKEL_SERNUM WHERE ARTIKEL_ID=5 AND SERNUMMER='WK-0009'")),
              QStringLiteral("LAGER|-1|1|1"));
    EXPECT_TRUE(e->edSerial->text().isEmpty());
    QTest::keyClicks(e->edSerial, QStringLiteral("WK-0001"));
    QTest::keyClick(e->edSerial, Qt::Key_Return);
    EXPECT_TRUE(shown(QStringLiteral("Seriennummern WK-0001 existiert bereits!")));
    EXPECT_EQ(e->qrySerial.RecordCount(), 4);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ARTIKEL_SERNUM WHERE ARTIKEL_ID=5")).toInt(), 4);
    f->Pager->setCurrentWidget(e->pgGeneral);
    EXPECT_FALSE(e->qrySerial.Active()) << "closed when the page is left";
}

TEST_F(ArticleEditTest, UnsavedEditAtClosingAndARefusedSave)
{
    start();
    TfrmArticle *f = showSearch();
    TfrmArticleEditor *e = editor();
    ASSERT_TRUE(go(2));
    db::Query &q = qry();
    // the database refuses the row: its error is shown, the edit stays
    ASSERT_TRUE(q.Edit());
    q.FieldByName(QStringLiteral("KURZNAME")).SetAsString(QString(300, u'x'));
    EXPECT_FALSE(e->Save());
    EXPECT_EQ(q.State(), db::DataSetState::Edit);
    EXPECT_EQ(message.shown.size(), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("KURZNAME")).AsString().size(), 300);
    q.FieldByName(QStringLiteral("KURZNAME")).SetAsString(QStringLiteral("Apfelsaft naturtrüb"));
    message.answers = {prBtnOk};
    f->hide();
    EXPECT_TRUE(shown(QStringLiteral("Der aktuelle Artikel wurde verändert.\r\nWollen Sie die Änderung speichern?")));
    EXPECT_EQ(value(QStringLiteral("SELECT KURZNAME FROM ARTIKEL WHERE REC_ID=2")),
              QStringLiteral("Apfelsaft naturtrüb"));
    showSearch();
    ASSERT_TRUE(go(2));
    ASSERT_TRUE(q.Edit());
    q.FieldByName(QStringLiteral("KURZNAME")).SetAsString(QStringLiteral("verworfen"));
    f->hide(); // answered no
    EXPECT_EQ(value(QStringLiteral("SELECT KURZNAME FROM ARTIKEL WHERE REC_ID=2")),
              QStringLiteral("Apfelsaft naturtrüb"));
}

TEST_F(ArticleEditTest, PicturesOfTheEditorPages)
{
    start();
    win->SetLastF9(true);
    TfrmArticle *f = showSearch();
    TfrmArticleEditor *e = editor();
    f->resize(1100, 680);
    ASSERT_TRUE(go(5));
    const QString dir = QStringLiteral(KIVO_SOURCE_DIR "/build/pictures");
    QDir().mkpath(dir);
    for (QWidget *page : {e->pgGeneral, e->pgExtended, e->pgSerial}) {
        f->Pager->setCurrentWidget(page);
        QCoreApplication::processEvents();
        const QString name = dir + QStringLiteral("/article_") + f->Pager->tabText(f->Pager->indexOf(page)) +
                             QStringLiteral(".png");
        EXPECT_TRUE(f->grab().save(name)) << name.toStdString();
    }
    EXPECT_FALSE(e->vk_mwst[0]->text().isEmpty());
    EXPECT_EQ(e->lblVat->text(), QStringLiteral("MwSt (19,0%)"));
}
