// The article editor of the article window: the save's defaults per article type (accounts, the automatic number,
// factor prices), the article log rows and their chain, the delete with its dependent rows and the refusal of an
// article on document lines, rights and training mode, the price pairs, serial entry, an unsaved edit at closing,
// a save the database refuses; the lookups with their stored keys, the memos, the focus colour and the currency of
// the amounts, the two stock switches, every way a row is posted in one unit of work with its log row; and pictures
// of the three pages.
#include "tests/sales/salesfixture.h"

#include "core/kivochain.h"
#include "core/tillsettings.h"
#include "sales/frmarticle_edit.h"
#include "tests/support/tcprelay.h"
#include "ui/dbkivogrid.h"
#include "ui/vexacolor.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <functional>
#include <utility>

using namespace kivo;
using namespace kivo::test;

namespace {
// The fixture's message dialog, with work to run while the next text is up (the idle lock's timer firing while its
// question is open).
class WhileShown : public IKIVOMessageDialog
{
public:
    // Keeps only a reference, so the recording dialog must outlive this one. Every call is passed
    // on to it, which is why answers queued in message and texts checked with shown() work the
    // same with this wrapper in place.
    explicit WhileShown(RecordingMessageDialog &Inner) : inner(Inner) {}
    std::function<void()> work;
    void SetErrorTyp(TKIVOPosDialogErrorTyp Value) override { inner.SetErrorTyp(Value); }
    void SetDialogTyp(TKIVOPosDialogType Value) override { inner.SetDialogTyp(Value); }
    void Show(const QString &Content) override
    {
        // The text goes to the recorder first, so the question already counts as shown when the
        // work runs.
        inner.Show(Content);
        // The work is taken out of the member before it is called. If it leads to another text,
        // that nested Show() finds work empty and does not run it again, so one assignment runs
        // once.
        if (const auto w = std::exchange(work, nullptr))
            w();
    }
    TKIVOPosDialogResult BtnResult() const override { return inner.BtnResult(); }

private:
    RecordingMessageDialog &inner;
};

// Shared ground for the editor tests. A test writes its registry keys and rows through s_db, opens
// the till's window with start() and showSearch(), then drives the editor or its query and reads
// the outcome back with value() or scalar(). Tests of a lost connection also put a relay between
// the till and the server, while s_db keeps its direct connection and can still check what was
// stored.
class ArticleEditTest : public SalesWindowTest
{
protected:
    // Runs the common setup first, then empties the tables that the editor tests fill themselves.
    // Several checks read ARTIKEL_LOG without a condition on the article, so they depend on it
    // starting empty.
    void SetUp() override
    {
        SalesWindowTest::SetUp();
        for (const char *t : {"ARTIKEL_LOG", "ARTIKEL_TO_KAT", "ARTIKEL_LTEXT", "ARTIKEL_STUECKLIST"})
            s_db->exec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(t));
        // Keeps the serial numbers with SNUM_ID 1 to 3. The tests count on exactly three of them
        // for article 5.
        s_db->exec(QStringLiteral("DELETE FROM ARTIKEL_SERNUM WHERE SNUM_ID > 3"));
        // The triggers are dropped here as well as in the tests, because a failed ASSERT leaves a
        // test at once and would otherwise leave its trigger refusing the saves of the next one.
        for (const char *sql :
             {"DELETE FROM RABATTGRUPPEN", "DELETE FROM HERSTELLER", "DELETE FROM MENGENEINHEIT WHERE REC_ID > 1",
              "DROP TRIGGER IF EXISTS ARTIKEL_REFUSED", "DROP TRIGGER IF EXISTS ARTIKEL_LOG_REFUSED"})
            s_db->exec(QString::fromLatin1(sql));
    }
    // Closes the till and starts it again within one test. The window goes before the data module
    // it was started with is replaced, and the new module gets its dialogs before start() uses it.
    void restart(const char *user = "chef")
    {
        // form() goes through win, so it may be called only while there is a window.
        if (win)
            form()->hide();
        win.reset();
        dm = std::make_unique<TDM1>();
        dm->SetDialogs(&task, &message, nullptr);
        start(QString::fromLatin1(user));
    }
    // Writes one key of the article section, replacing an older row of that name so that there is
    // just one. Type 3 puts the value in VAL_INT, any other type in VAL_DOUBLE: "1.5" with type 4
    // becomes VAL_DOUBLE 1.5 and VAL_TYP 4. The four backslashes are two in the SQL text and one
    // in the stored key.
    static void setArticleKey(const char *name, const QString &value, int type)
    {
        s_db->exec(QStringLiteral("DELETE FROM REGISTRY WHERE MAINKEY='MAIN\\\\ARTIKEL' AND NAME='%1'")
                       .arg(QString::fromLatin1(name)));
        // The first arg() fills %1 to %3 in one go and the second one fills the remaining %4 with
        // the type.
        s_db->exec(QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, %1, VAL_TYP) VALUES "
                                  "('MAIN\\\\ARTIKEL', '%2', '%3', %4)")
                       .arg(type == 3 ? QStringLiteral("VAL_INT") : QStringLiteral("VAL_DOUBLE"),
                            QString::fromLatin1(name), value)
                       .arg(type));
    }
    TfrmArticle *form() { return win->ArticleForm(); }
    TfrmArticleEditor *editor() { return form()->Editor(); }
    db::Query &qry() { return form()->qryArticle; }
    // Moves the list's current row to the article and returns false when the list does not hold
    // it, so the tests assert on it before they edit.
    bool go(int id) { return qry().Locate(QStringLiteral("REC_ID"), id); }
    // Types a text into an edit and leaves it, as the cashier does.
    static void type(QLineEdit *e, const QString &text)
    {
        e->setFocus();
        // With the old text selected, the first key replaces it instead of adding to it.
        e->selectAll();
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
    }
    // A NULL from the database comes back as an empty string. Queries that must tell the two
    // apart, or that compare several columns at once, use IFNULL in the SQL.
    QString value(const QString &sql) { return scalar(sql).toString(); }
    // The till's connection goes through a relay that can cut it at a statement, as a lost network does.
    void throughRelay()
    {
        // Call this after start(), since it changes the parameters of the connection the till
        // already has. The relay listens on a port of its own and leads to the server's port, and
        // the till connects anew through it. Only the till is affected by a cut: triggers and
        // checks run over s_db.
        relay = std::make_unique<TcpRelay>(s_db->params().port);
        db::ConnectParams p = dm->Connection.Params();
        p.server = QStringLiteral("127.0.0.1");
        p.port = relay->port();
        p.connectTimeout = 2;
        dm->Connection.SetParams(p);
        dm->Connection.Connect();
    }
    // The connection is cut at the next COMMIT before it reaches the server: the server rolls the unit back.
    void loseTheNextCommit() { relay->cutAt("COMMIT", TcpRelay::Cut::BeforeSending); }
    // Empty until throughRelay() is called, so every cut has to come after that call.
    std::unique_ptr<TcpRelay> relay;
};
} // namespace

// Saves one new article per row of the table with the same prices and dimension, so that
// differences in the stored row come from the type and the accounts typed. Afterwards it checks
// the automatic numbers as a series, and an article saved without a trade group and then with one.
TEST_F(ArticleEditTest, SaveDefaultsPerArticleType)
{
    setArticleKey("VK1_CALC_FAKTOR", QStringLiteral("1.5"), 4);
    setTill("ARTNUM_AUTO", 1, "MAIN\\\\ARTIKEL");
    // Group 3 gets an account of its own, 8300, for the last part of the test, where an article of
    // that group must still be stored with 3400 and 8400.
    s_db->exec(QStringLiteral("UPDATE WARENGRUPPEN SET DEF_EKTO=8300, DEF_AKTO=-1 WHERE ID=3"));
    start();
    showSearch();
    struct Case
    {
        const char *type;
        int group;          // the trade group typed (the tree's stays "alle")
        int expense;        // AUFW_KTO typed before the save
        int revenue;        // ERLOES_KTO typed
        const char *expect; // AUFW_KTO|ERLOES_KTO|VK1|VK1B|NO_EK_FLAG|STEUER_CODE|numbered
    };
    // With the factor 1.5 and the purchase price 3.333, the net price is 4.9995, rounded to 5.00,
    // and 7% tax makes 5.35 gross. Type K keeps the prices typed, 2.00 and 2.38. Type L turns the
    // accounts 3400 and 8400 into 3401 and 8401 but leaves 3500 and 8500 alone. Type T loses its
    // accounts, net price and tax code, while the gross price typed stays.
    const Case cases[] = {
        {"N", 4, -1, -1, "3400|8400|5.0000|5.3500|N|2|Y"},     {"S", 4, -1, -1, "3400|8400|5.0000|5.3500|Y|2|N"},
        {"L", 4, 3400, 8400, "3401|8401|5.0000|5.3500|N|2|N"}, {"L", 4, 3500, 8500, "3500|8500|5.0000|5.3500|N|2|N"},
        {"K", 4, -1, -1, "3400|8400|2.0000|2.3800|N|2|Y"},     {"T", 4, 3400, 8400, "-1|-1|0.0000|2.3800|N|0|N"},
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
        // Chosen so that the factor price does not come out even: 3.333 times 1.5 is 4.9995, which
        // shows whether the save rounds to cents.
        q.FieldByName(QStringLiteral("EK_PREIS")).SetAsFloat(3.333);
        q.FieldByName(QStringLiteral("VK1")).SetAsFloat(2);
        q.FieldByName(QStringLiteral("VK1B")).SetAsFloat(2.38);
        q.FieldByName(QStringLiteral("AUFW_KTO")).SetAsInteger(c.expense);
        q.FieldByName(QStringLiteral("ERLOES_KTO")).SetAsInteger(c.revenue);
        q.FieldByName(QStringLiteral("DIMENSION")).SetAsString(QStringLiteral("10x10"));
        ASSERT_TRUE(editor()->Save()) << shownTexts().join(u'\n').toStdString();
        // The save has to bring the new key back into the query's row, because every check below
        // finds the article by it.
        const int id = q.FieldByName(QStringLiteral("REC_ID")).AsInteger();
        ASSERT_GT(id, 6);
        const QString artnum = value(QStringLiteral("SELECT ARTNUM FROM ARTIKEL WHERE REC_ID=%1").arg(id));
        // The article number itself is not known beforehand, so only whether there is one is
        // appended, as Y or N, to make the last part of the expected text.
        EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|', AUFW_KTO, ERLOES_KTO, ROUND(VK1,4), ROUND(VK1B,4), "
                                       "NO_EK_FLAG, STEUER_CODE) FROM ARTIKEL WHERE REC_ID=%1")
                            .arg(id)) +
                      (artnum.isEmpty() ? QStringLiteral("|N") : QStringLiteral("|Y")),
                  QString::fromLatin1(c.expect));
        if (!artnum.isEmpty())
            numbers << artnum;
        // The match code is typed in small letters and stored in capitals. Both name columns hold
        // the user logged in, which is why %2 appears twice, and a new article starts with a stock
        // of 0.
        EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|', MATCHCODE, ERST_NAME, GEAEND_NAME, "
                                       "ERSTELLT IS NOT NULL, MENGE_AKT, AUTODEL_FLAG) FROM ARTIKEL WHERE REC_ID=%1")
                            .arg(id)),
                  QStringLiteral("NEU %1|%2|%2|1|0|N").arg(QString::fromLatin1(c.type), dm->Clients->GetUserName()));
        // The types are single letters, so this search in "LT" is true for L and T only. These two
        // lose the dimension that was typed for every type.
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
    // Group 0 means none is chosen. The refused save leaves the same insert open, and the group is
    // then set in that insert and saved again without a second NewArticle().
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

// Follows one article from its creation to its delete. Of four stored changes three are logged:
// the new article, the new price and the delete, but not the change of KAS_NAME alone. Afterwards
// the hash sums of the three rows are decrypted to check that each points to the row before it.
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
    // A change of this column only must leave no log row. If it did, the list of three entries
    // expected below would have four.
    q.FieldByName(QStringLiteral("KAS_NAME")).SetAsString(QStringLiteral("nur der Name"));
    ASSERT_TRUE(editor()->Save());
    ASSERT_TRUE(q.Edit());
    q.FieldByName(QStringLiteral("VK1")).SetAsFloat(2.5);
    ASSERT_TRUE(editor()->Save());
    // dependent rows that go with the article
    s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_SERNUM (ARTIKEL_ID, SERNUMMER) VALUES (%1, 'L-1')").arg(id));
    // Two rows, one with the article as the owner of a parts list and one with it as a part of
    // article 6. The delete has to remove both, or article 6 would keep a part that no longer
    // exists.
    s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_STUECKLIST (REC_ID, ART_ID) VALUES (%1, 1), (6, %1)").arg(id));
    s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_TO_KAT (ARTIKEL_ID) VALUES (%1)").arg(id));
    s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_LTEXT (ARTIKEL_ID) VALUES (%1)").arg(id));
    s_db->exec(
        QStringLiteral("INSERT INTO ARTIKEL_PREIS (ARTIKEL_ID, ADRESS_ID, PREIS_TYP) VALUES (%1, -99, 3)").arg(id));
    // The answers are used up in order: the first DeleteArticle() is cancelled and must leave the
    // article alone, the second one is confirmed.
    message.answers = {prBtnCancel, prBtnOk};
    editor()->DeleteArticle();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ARTIKEL WHERE REC_ID=%1").arg(id)).toInt(), 1)
        << "answered no";
    // Sets the current row again before the second try, since DeleteArticle() takes no article and
    // works on the current one.
    ASSERT_TRUE(go(id));
    editor()->DeleteArticle();
    EXPECT_TRUE(shown(QStringLiteral("Möchten Sie diesen Artikel wirklich löschen?")));
    for (const char *sql :
         {"SELECT COUNT(*) FROM ARTIKEL WHERE REC_ID=%1", "SELECT COUNT(*) FROM ARTIKEL_SERNUM WHERE ARTIKEL_ID=%1",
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
    const QStringList ids =
        value(QStringLiteral("SELECT GROUP_CONCAT(REC_ID ORDER BY REC_ID) FROM ARTIKEL_LOG")).split(u',');
    ASSERT_EQ(ids.size(), 3);
    for (int i = 0; i < ids.size(); ++i) {
        // A decrypted hash sum starts with V1, the article and its number, and its last part
        // stands for the row before. In the first row of the log that part is $$.
        const QString own =
            ChainDecrypt(value(QStringLiteral("SELECT HASHSUM FROM ARTIKEL_LOG WHERE REC_ID=%1").arg(ids.at(i))));
        ASSERT_TRUE(own.startsWith(QStringLiteral("V1|%1|LOG-1|").arg(id))) << own.toStdString();
        if (i == 0) {
            EXPECT_TRUE(own.endsWith(QStringLiteral("|$$"))) << own.toStdString();
            continue;
        }
        // In a later row the last part is itself encrypted. Decrypted, it starts with V1, the
        // REC_ID of the previous log row and the article, so the second row must name ids.at(0)
        // and the third ids.at(1).
        const QString previous = ChainDecrypt(own.section(u'|', -1));
        EXPECT_TRUE(previous.startsWith(QStringLiteral("V1|%1|%2|").arg(ids.at(i - 1)).arg(id)))
            << previous.toStdString();
    }
}

// One document line is enough to refuse the delete. The refusal has to come before anything is
// removed, so the serial numbers, the log and the line itself are checked along with the article.
TEST_F(ArticleEditTest, ArticleOnDocumentLinesIsNotDeleted)
{
    start();
    showSearch();
    // Inserted after the window is open, so the refusal has to come from what the database holds
    // at the time of the delete and not from something read when the list was loaded.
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

// Opens the window once for each mix of user and training mode and compares buttons, read-only
// state and purchase prices. Each round ends by closing the window and replacing the data module,
// so no setting is carried over to the next user.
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
        // The remembered display is switched on for each case. For the user kasse the purchase
        // prices must be hidden all the same, so the right counts for more than the remembered
        // setting.
        win->SetLastF9(true);
        TfrmArticle *f = showSearch();
        TfrmArticleEditor *e = editor();
        // isVisible() is true only for a widget whose page is the current one, so the page with
        // btnNew has to be in front before it is checked.
        f->Pager->setCurrentWidget(e->pgGeneral);
        QCoreApplication::processEvents();
        EXPECT_EQ(f->actNew->isVisible(), c.insert);
        EXPECT_EQ(e->btnNew->isVisible(), c.insert);
        EXPECT_EQ(f->actCopy->isEnabled(), c.insert);
        EXPECT_EQ(f->actPurchasePrices->isEnabled(), c.f9);
        EXPECT_EQ(!qry().ReadOnly(), c.edit && !c.training);
        EXPECT_EQ(e->EK_Preis->isReadOnly(), !c.edit || c.training);
        // isHidden() tells whether the widget itself was hidden, whatever page is in front.
        // isVisible() would mix that with the state of the page.
        for (QWidget *w : std::initializer_list<QWidget *>{e->EK_Preis, e->Gewinnfaktor, e->lblFaktor, e->gbPurchase})
            EXPECT_EQ(w->isHidden() == false, c.purchase) << w->objectName().toStdString();
        f->Pager->setCurrentWidget(e->pgExtended);
        EXPECT_EQ(e->vk_rgw[0]->isHidden() == false, c.purchase) << f->actPurchasePrices->isChecked();
        ASSERT_TRUE(go(1));
        // ReadOnly() is only a flag, so the edit is also really started where it is allowed, and
        // cancelled at once to leave the row unchanged.
        if (!qry().ReadOnly()) {
            EXPECT_TRUE(qry().Edit());
            qry().Cancel();
        }
        // The display starts switched on, so the first F9 hides the purchase price and the second
        // brings it back.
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

// Types into the price fields one after the other and reads the fields that must follow. The steps
// build on each other: the net price of 10.00 comes from the gross price typed before it, and the
// tax code is changed on the price that the factor gave.
TEST_F(ArticleEditTest, PricesFollowNetGrossMarginFactorAndTaxCode)
{
    // Gross prices are rounded to steps of 5 cents. This has to be in the registry before the till
    // starts in this test, and the expected values below depend on it.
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
    // 11.92 is 1192 cents, or 238.4 steps, rounded to 238 steps and so 11.90. The net price is
    // then worked out from the rounded gross price: 11.90 divided by 1.19 is 10.00.
    type(e->vk_brutto[0], QStringLiteral("11,92"));
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("VK1B")).AsFloat(), 11.90) << "snapped to the step";
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("VK1")).AsFloat(), 10.00);
    EXPECT_EQ(e->vk_rgw[0]->text(), QStringLiteral("9,70 €")) << "net 10.00 less the purchase price 0.30";
    // the currency goes while the amount has the focus and comes back after it
    e->vk_rgw[0]->setFocus();
    EXPECT_EQ(e->vk_rgw[0]->text(), QStringLiteral("9,70"));
    e->vk[0]->setFocus();
    EXPECT_EQ(e->vk_rgw[0]->text(), QStringLiteral("9,70 €"));
    EXPECT_TRUE(e->vk_mwst[0]->text().endsWith(QStringLiteral(" €"))) << e->vk_mwst[0]->text().toStdString();
    // a margin typed gives the net price
    e->vk_rgw[1]->setFocus();
    e->vk_rgw[1]->selectAll();
    // No Return here, unlike in type(): the net price has to follow while the margin is being
    // typed. The purchase price 0.30 plus the margin 1 gives 1.30.
    QTest::keyClicks(e->vk_rgw[1], QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("VK2")).AsFloat(), 1.30);
    // a factor typed for the till's price level 1, rounded as the save's factor prices are
    q.FieldByName(QStringLiteral("EK_PREIS")).SetAsFloat(3.333);
    f->Pager->setCurrentWidget(e->pgGeneral);
    // 3.333 times 1.5 is 4.9995, rounded to 5.00. With 19% tax that is 5.95, which already lies on
    // a 5 cent step.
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
    EXPECT_EQ(e->edArtnum->palette().color(QPalette::Base), QColor(Qt::red));
    e->edArtnum->setText(QStringLiteral("100001"));
    EXPECT_NE(e->edArtnum->palette().color(QPalette::Base), QColor(Qt::red)) << "its own number";
}

// Adds one serial number with the button and tries a second, already stored one with Return, so
// both ways of entry are used. The count is taken from the open query and from the table, since a
// refused number must appear in neither.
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
    // A number entered by hand is stored as in stock, marked as manual, with a date and with -1 as
    // AT_SNUM_ID.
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

// First a save that the database refuses, then two closings with an unsaved edit, one answered yes
// and one answered no. The query reference is taken once and used across the closings, so the form
// must stay the same object while it is hidden and shown again.
TEST_F(ArticleEditTest, UnsavedEditAtClosingAndARefusedSave)
{
    start();
    TfrmArticle *f = showSearch();
    TfrmArticleEditor *e = editor();
    ASSERT_TRUE(go(2));
    db::Query &q = qry();
    // the database refuses the row: its error is shown, the edit stays
    ASSERT_TRUE(q.Edit());
    // 300 characters are more than the database accepts for this column. The refused text must
    // still be in the edit in full afterwards, so that the user can shorten it.
    q.FieldByName(QStringLiteral("KURZNAME")).SetAsString(QString(300, u'x'));
    EXPECT_FALSE(e->Save());
    EXPECT_EQ(q.State(), db::DataSetState::Edit);
    EXPECT_EQ(message.shown.size(), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("KURZNAME")).AsString().size(), 300);
    q.FieldByName(QStringLiteral("KURZNAME")).SetAsString(QStringLiteral("Apfelsaft naturtrüb"));
    // One answer is queued, for the first closing. At the second closing the queue is empty and
    // the question counts as answered no, so the change is dropped.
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

// The connection lost at the COMMIT of a new article's save and of a delete: the user is told, nothing is kept,
// the new article stays in its insert with the values typed and the next save stores it once; the article whose
// delete failed stays in the list and in the database until a delete commits. A COMMIT that ran but lost its
// answer saves the new article. A new row cancelled is not logged.
TEST_F(ArticleEditTest, ANewArticleOrADeleteWhoseCommitIsLost)
{
    start();
    TfrmArticle *f = showSearch();
    TfrmArticleEditor *e = editor();
    throughRelay();
    db::Query &q = qry();
    // The rows of the till's list and the rows of the table are counted separately, because a
    // failed save could leave a trace in either one without the other.
    const int listed = q.RecordCount();
    const int stored = scalar(QStringLiteral("SELECT COUNT(*) FROM ARTIKEL")).toInt();
    // Returns the log entries of an article in the order they were written, or an empty string if
    // it has none. The log is kept after a delete, so this also works for an article that is gone.
    const auto log = [this](int id) {
        return value(QStringLiteral("SELECT IFNULL(GROUP_CONCAT(INFO ORDER BY REC_ID), '') FROM ARTIKEL_LOG WHERE "
                                    "ARTIKEL_ID=%1")
                         .arg(id));
    };
    e->NewArticle();
    ASSERT_EQ(q.State(), db::DataSetState::Insert);
    e->Cancel();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ARTIKEL_LOG")), QStringLiteral("0"))
        << "a new row dropped is logged for no article";

    e->NewArticle();
    q.FieldByName(QStringLiteral("WARENGRUPPE")).SetAsInteger(4);
    q.FieldByName(QStringLiteral("ARTNUM")).SetAsString(QStringLiteral("lost-1"));
    q.FieldByName(QStringLiteral("MATCHCODE")).SetAsString(QStringLiteral("Verlorener Artikel"));
    q.FieldByName(QStringLiteral("VK1")).SetAsFloat(3.5);
    // the save fails at its log row (refused by the database) or at its COMMIT (the connection lost)
    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "COMMIT lost" : "log row refused");
        message.shown.clear();
        if (lost)
            loseTheNextCommit();
        else
            s_db->exec(QStringLiteral("CREATE TRIGGER ARTIKEL_LOG_REFUSED BEFORE INSERT ON ARTIKEL_LOG FOR EACH ROW "
                                      "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Protokoll gesperrt'"));
        EXPECT_FALSE(e->Save());
        // Removed before the next round, which has to get as far as its COMMIT.
        if (!lost)
            s_db->exec(QStringLiteral("DROP TRIGGER ARTIKEL_LOG_REFUSED"));
        EXPECT_EQ(message.shown.size(), 1) << shownTexts().join(u'\n').toStdString();
        EXPECT_TRUE(
            shown(QStringLiteral("Der Artikel konnte nicht gespeichert werden:\r\n") +
                  (lost ? QStringLiteral("Die Verbindung zur Datenbank") : QStringLiteral("Protokoll gesperrt"))))
            << shownTexts().join(u'\n').toStdString();
        EXPECT_EQ(q.State(), db::DataSetState::Insert) << "the new article stays in its insert";
        EXPECT_EQ(q.FieldByName(QStringLiteral("ARTNUM")).AsString(), QStringLiteral("lost-1"));
        EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("VK1")).AsFloat(), 3.5);
        EXPECT_EQ(e->edArtnum->text(), QStringLiteral("lost-1"));
        // RecordCount() leaves out the row still being inserted, while the grid's model shows it.
        // That is why the two numbers differ by one until the save succeeds.
        EXPECT_EQ(q.RecordCount(), listed) << "the list has no row the database does not hold";
        EXPECT_EQ(f->grdArticle->model()->rowCount(), listed + 1) << "the list shows the insert's row";
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ARTIKEL")).toInt(), stored);
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ARTIKEL_LOG")), QStringLiteral("0"));
    }
    // The pictures are taken while the insert is still unsaved, one of the page in front and one
    // of the first page. The folder is made first, because save() returns false if it cannot write
    // the file.
    const QString dir = QStringLiteral(KIVO_SOURCE_DIR "/build/pictures");
    QDir().mkpath(dir);
    f->resize(1100, 680);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f->grab().save(dir + QStringLiteral("/article_commit_lost.png")));
    f->Pager->setCurrentIndex(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f->grab().save(dir + QStringLiteral("/article_commit_lost_list.png")));

    // The third save of the same insert, over a connection that was cut in the round before. It
    // passes only if the till connects again by itself, and the counts below show that the two
    // failed tries left nothing behind.
    ASSERT_TRUE(e->Save()) << shownTexts().join(u'\n').toStdString();
    const int id = q.FieldByName(QStringLiteral("REC_ID")).AsInteger();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ARTIKEL")).toInt(), stored + 1);
    EXPECT_EQ(
        value(QStringLiteral("SELECT CONCAT_WS(':', ARTNUM, ROUND(VK1, 2)) FROM ARTIKEL WHERE REC_ID=%1").arg(id)),
        QStringLiteral("LOST-1:3.50"));
    EXPECT_EQ(log(id), QStringLiteral("Artikel angelegt"));
    EXPECT_EQ(q.RecordCount(), listed + 1);

    message.answers = {prBtnOk};
    // The confirmed delete runs into the cut, so the server undoes it. The article, its single log
    // entry and its place in the list must all still be there for the second delete.
    loseTheNextCommit();
    e->DeleteArticle();
    EXPECT_TRUE(shown(QStringLiteral("Der Artikel konnte nicht gelöscht werden:\r\nDie Verbindung zur Datenbank")))
        << shownTexts().join(u'\n').toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ARTIKEL WHERE REC_ID=%1").arg(id)).toInt(), 1);
    EXPECT_EQ(log(id), QStringLiteral("Artikel angelegt"));
    EXPECT_EQ(q.RecordCount(), listed + 1);
    ASSERT_TRUE(go(id)) << "still in the list";
    message.answers = {prBtnOk};
    e->DeleteArticle();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ARTIKEL WHERE REC_ID=%1").arg(id)).toInt(), 0);
    EXPECT_EQ(log(id), QStringLiteral("Artikel angelegt,Artikel gelöscht"));
    EXPECT_FALSE(go(id));

    // the COMMIT of a new article ran, only its answer was lost: the article is saved, once
    e->NewArticle();
    q.FieldByName(QStringLiteral("WARENGRUPPE")).SetAsInteger(4);
    q.FieldByName(QStringLiteral("ARTNUM")).SetAsString(QStringLiteral("lost-2"));
    message.shown.clear();
    // The server gets the COMMIT and carries it out, and only the answer is lost. The save must
    // find that out and report success: a message would be false, and storing the article again
    // would make a second one.
    relay->cutAt("COMMIT", TcpRelay::Cut::AfterSending);
    EXPECT_TRUE(e->Save()) << shownTexts().join(u'\n').toStdString();
    EXPECT_TRUE(message.shown.isEmpty()) << shownTexts().join(u'\n').toStdString();
    EXPECT_EQ(q.State(), db::DataSetState::Browse);
    const int second = q.FieldByName(QStringLiteral("REC_ID")).AsInteger();
    // GROUP_CONCAT lists every article with this number, so a second copy would show up as two ids
    // and fail the comparison.
    EXPECT_EQ(value(QStringLiteral("SELECT GROUP_CONCAT(REC_ID) FROM ARTIKEL WHERE ARTNUM='LOST-2'")),
              QString::number(second));
    EXPECT_EQ(log(second), QStringLiteral("Artikel angelegt"));
    EXPECT_TRUE(go(second));
}

// The idle lock closes the window with an unsaved edit, the question is answered yes and the save fails (refused
// by the database or its COMMIT lost): the window stays open with the edit and the till stays unlocked; at the
// lock's next tick the question comes again (a further tick while it is up asks nothing more), the save goes
// through, the window goes, and then the till locks.
TEST_F(ArticleEditTest, TheIdleLockKeepsTheWindowWhenTheSaveAfterItsQuestionFails)
{
    setTill("AUTOLOGOUT", 1);
    setTill("LOGOUTTIME", 1);
    // A clock that the test moves by hand. The window reads it through TickCount, set before the
    // window is created, so idle time passes without waiting.
    qint64 now = 1000;
    beforeCreate = [&now](TfrmMain &w) { w.TickCount = [&now] { return now; }; };
    // Passes everything on to message, so answers and shown texts are handled as usual. It is
    // needed for the tick that comes while the question is open.
    WhileShown dialog(message);
    dm->SetDialogs(&task, &dialog, nullptr);
    start();
    throughRelay();
    int logins = 0;
    // Stands in for the login dialog and counts how often the lock asks for it. It logs chef in at
    // once, so the till is unlocked again and the next round can go on.
    win->Login = [this, &logins](bool, QString &client) {
        ++logins;
        client = QStringLiteral("Test");
        return dm->Clients->Login(QStringLiteral("chef"), QStringLiteral("chef"), false);
    };
    const QString question =
        QStringLiteral("Der aktuelle Artikel wurde verändert.\r\nWollen Sie die Änderung speichern?");
    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "COMMIT lost" : "refused");
        // Puts the price and the log back to the same start for both rounds. This goes over s_db
        // before the window is shown and before the trigger is created, which would refuse this
        // update too.
        s_db->exec(QStringLiteral("UPDATE ARTIKEL SET VK1=1.25 WHERE REC_ID=2"));
        s_db->exec(QStringLiteral("DELETE FROM ARTIKEL_LOG"));
        if (!lost)
            s_db->exec(QStringLiteral("CREATE TRIGGER ARTIKEL_REFUSED BEFORE UPDATE ON ARTIKEL FOR EACH ROW BEGIN "
                                      "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Preis gesperrt'; END"));
        TfrmArticle *f = showSearch();
        ASSERT_TRUE(go(2));
        ASSERT_TRUE(qry().Edit());
        qry().FieldByName(QStringLiteral("VK1")).SetAsFloat(1.75);
        message.shown.clear();
        message.answers = {prBtnOk};
        if (lost)
            loseTheNextCommit();
        const int loginsBefore = logins;
        // Each step of 60001 takes the clock just past the idle time set by LOGOUTTIME. The tick
        // is then called directly instead of waiting for the timer.
        now += 60001;
        win->LockTimerTimer();
        EXPECT_TRUE(shown(question));
        EXPECT_TRUE(shown(QStringLiteral("Der Artikel konnte nicht gespeichert werden:")))
            << shownTexts().join(u'\n').toStdString();
        EXPECT_TRUE(f->isVisible()) << "the window stays with the edit";
        EXPECT_EQ(qry().State(), db::DataSetState::Edit);
        EXPECT_DOUBLE_EQ(qry().FieldByName(QStringLiteral("VK1")).AsFloat(), 1.75);
        EXPECT_EQ(value(QStringLiteral("SELECT ROUND(VK1, 2) FROM ARTIKEL WHERE REC_ID=2")), QStringLiteral("1.25"));
        EXPECT_EQ(logins, loginsBefore) << "not locked under the open edit";
        // From here on the save can succeed. In the other round nothing has to be undone, since
        // the cut applied to one COMMIT only.
        if (!lost)
            s_db->exec(QStringLiteral("DROP TRIGGER ARTIKEL_REFUSED"));
        message.shown.clear();
        message.answers = {prBtnOk};
        now += 60001;
        // Runs while the question is on the screen: the idle time has passed again and the timer
        // ticks once more. This inner tick must return without a second question.
        dialog.work = [&] {
            now += 60001;
            win->LockTimerTimer();
        };
        win->LockTimerTimer();
        // The whole list of texts is compared, so this also shows that the save brought no error
        // message.
        EXPECT_EQ(shownTexts(), QStringList{question}) << "asked again, once";
        EXPECT_FALSE(f->isVisible());
        EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS(':', ROUND(VK1, 2), (SELECT GROUP_CONCAT(INFO) FROM "
                                       "ARTIKEL_LOG WHERE ARTIKEL_ID=2)) FROM ARTIKEL WHERE REC_ID=2")),
                  QStringLiteral("1.75:Artikel verändert"));
        now += 60001;
        win->LockTimerTimer();
        // Exactly one login over the tick that closed the window and the tick after it: the till
        // locks once, and only after the edit was saved.
        EXPECT_EQ(logins, loginsBefore + 1) << "the lock once the window went";
    }
}

// Saves a picture of each editor page under the name of its tab. Article 5 is used because its
// serial number page is enabled, and the purchase prices are switched on so that they are in the
// pictures.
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
        const QString name =
            dir + QStringLiteral("/article_") + f->Pager->tabText(f->Pager->indexOf(page)) + QStringLiteral(".png");
        EXPECT_TRUE(f->grab().save(name)) << name.toStdString();
    }
    EXPECT_FALSE(e->vk_mwst[0]->text().isEmpty());
    EXPECT_EQ(e->lblVat->text(), QStringLiteral("MwSt (19,0%)"));
}

// Each row of the table stores a key directly, lets the window read it, checks the item shown,
// then makes a choice or edits another field and reads the stored key after the save. This covers
// both directions between key and text, the empty item and keys missing from the lookup table.
TEST_F(ArticleEditTest, LookupsShowAndStoreTheStoredKeys)
{
    s_db->exec(QStringLiteral("INSERT INTO MENGENEINHEIT (REC_ID, BEZEICHNUNG) VALUES (2, 'kg')"));
    s_db->exec(QStringLiteral("INSERT INTO RABATTGRUPPEN (RABGRP_ID, RABGRP_TYP, BESCHREIBUNG, RABATT1) VALUES "
                              "('A', 5, 'Stammkunden', 3), ('B', 5, 'Vereine', 5)"));
    s_db->exec(QStringLiteral("INSERT INTO HERSTELLER (HERSTELLER_ID, HERSTELLER_NAME) VALUES (11, 'Bosch'), "
                              "(12, 'Miele')"));
    start();
    TfrmArticle *f = showSearch();
    TfrmArticleEditor *e = editor();
    struct Case
    {
        const char *field;
        QComboBox *TfrmArticleEditor::*box;
        const char *stored; // SQL value before the window reads the row
        int index;          // the item shown: 0 the empty one, -1 none, 1 one of the table
        const char *shown;
        const char *choose; // the item's text chosen; null: none chosen, another field is edited
        const char *saved;  // the column afterwards (NULL as "NULL")
    };
    // The empty item is stored differently from column to column: -1 for ME_ID, '-' for RABGRP_ID
    // and NULL for HERKUNFTSLAND. A key that the lookup table does not have, such as 99 or Z,
    // shows no item, and saving another field must not overwrite it.
    const Case cases[] = {
        {"ME_ID", &TfrmArticleEditor::cbUnit, "1", 1, "Stück", "kg", "2"},
        {"ME_ID", &TfrmArticleEditor::cbUnit, "-1", 0, "", "Stück", "1"},
        {"ME_ID", &TfrmArticleEditor::cbUnit, "99", -1, "", nullptr, "99"},
        {"ME_ID", &TfrmArticleEditor::cbUnit, "2", 1, "kg", "", "-1"},
        {"RABGRP_ID", &TfrmArticleEditor::cbDiscountGroup, "'-'", 0, "", "A", "A"},
        {"RABGRP_ID", &TfrmArticleEditor::cbDiscountGroup, "'B'", 1, "B", "", "-"},
        {"RABGRP_ID", &TfrmArticleEditor::cbDiscountGroup, "'Z'", -1, "", nullptr, "Z"},
        {"WARENGRUPPE", &TfrmArticleEditor::cbTradeGroup, "2", 1, "Saft", "Haushalt", "4"},
        {"HERKUNFTSLAND", &TfrmArticleEditor::cbCountry, "NULL", 0, "", "Österreich", "AT"},
        {"HERKUNFTSLAND", &TfrmArticleEditor::cbCountry, "'AT'", 1, "Österreich", "", "NULL"},
        {"HERSTELLER_ID", &TfrmArticleEditor::cbManufacturer, "-1", 0, "", "Miele", "12"},
        {"HERSTELLER_ID", &TfrmArticleEditor::cbManufacturer, "7", -1, "", nullptr, "7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.stored);
        const QString field = QString::fromLatin1(c.field);
        // KAS_NAME is reset too, so that the rows without a choice make a real change when they
        // set it to "Wasser still".
        s_db->exec(QStringLiteral("UPDATE ARTIKEL SET %1=%2, KAS_NAME='Wasser' WHERE REC_ID=1")
                       .arg(field, QString::fromLatin1(c.stored)));
        // The row was changed over another connection, so the list has to read it again before the
        // box can show the new key.
        f->RefreshList();
        ASSERT_TRUE(go(1));
        QComboBox *box = e->*c.box;
        // For an item of the table only a position after the empty item is checked, as the exact
        // one depends on the order of the table. The text is compared below.
        if (c.index > 0)
            EXPECT_GT(box->currentIndex(), 0);
        else
            EXPECT_EQ(box->currentIndex(), c.index);
        EXPECT_EQ(box->currentText(), QString::fromUtf8(c.shown));
        EXPECT_TRUE(box->isEnabled());
        if (c.choose) {
            // An empty text to choose means the empty item, which is the first one, so it is taken
            // by its position and not searched for.
            const int i = *c.choose ? box->findText(QString::fromUtf8(c.choose)) : 0;
            ASSERT_GE(i, 0);
            box->setCurrentIndex(i);
            // Sent by hand, because setCurrentIndex() does not send activated(). Edit() is not
            // called in this branch, so the choice itself has to start the edit that the save then
            // stores.
            Q_EMIT box->activated(i);
        } else {
            ASSERT_TRUE(qry().Edit());
            qry().FieldByName(QStringLiteral("KAS_NAME")).SetAsString(QStringLiteral("Wasser still"));
        }
        ASSERT_TRUE(e->Save()) << shownTexts().join(u'\n').toStdString();
        EXPECT_EQ(
            value(QStringLiteral("SELECT IFNULL(CAST(%1 AS CHAR), 'NULL') FROM ARTIKEL WHERE REC_ID=1").arg(field)),
            QString::fromUtf8(c.saved));
    }
    // the discount groups list their description and rates beside the key
    const auto *model = e->cbDiscountGroup->model();
    ASSERT_EQ(model->columnCount(), 5);
    // Row 0 is the empty item, so row 1 is group A, with its description in column 1 and its first
    // rate in column 2.
    EXPECT_EQ(model->index(1, 1).data().toString(), QStringLiteral("Stammkunden"));
    EXPECT_EQ(model->index(1, 2).data().toString(), QStringLiteral("3,00"));
    // the trade group's number beside its name follows the choice
    auto *groupKey = e->pgGeneral->findChild<QLineEdit *>(QStringLiteral("WARENGRUPPE"));
    ASSERT_TRUE(groupKey);
    // 4 is the key of "Haushalt", the last trade group chosen above. The later rows of the table
    // change other columns only.
    EXPECT_EQ(groupKey->text(), QStringLiteral("4"));
}

// First starts the till with three settings of the two stock switches. The last window then stays
// open for the edit colour, the long text with its line breaks, and the info memo that is saved
// while it still has the focus.
TEST_F(ArticleEditTest, MemosFocusColourAndTheStockSwitches)
{
    struct Case
    {
        const char *stock;   // "ARTIKEL_ME_EDI" before the start (null: no row)
        const char *ordered; // "ARTIKEL_MEBEST_EDI"
        const char *after;   // both rows afterwards: count and value of each
        bool stockTyped;
        bool orderedSwitch;
    };
    // A missing row is created once with 0, and a row already there keeps its value: "1:1|1:0"
    // means one row with 1 for the first switch and one new row with 0 for the second.
    const Case cases[] = {
        {nullptr, nullptr, "1:0|1:0", false, false},
        {"1", nullptr, "1:1|1:0", true, false},
        {"0", "1", "1:0|1:1", false, true},
    };
    const QString rows = QStringLiteral(
        "SELECT CONCAT((SELECT CONCAT(COUNT(*), ':', IFNULL(MAX(VAL_INT), '-')) FROM REGISTRY WHERE MAINKEY='' "
        "AND NAME='ARTIKEL_ME_EDI'), '|', (SELECT CONCAT(COUNT(*), ':', IFNULL(MAX(VAL_INT), '-')) FROM REGISTRY "
        "WHERE MAINKEY='' AND NAME='ARTIKEL_MEBEST_EDI'))");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.stock ? c.stock : "-") + "/" + (c.ordered ? c.ordered : "-"));
        s_db->exec(QStringLiteral("DELETE FROM REGISTRY WHERE MAINKEY='' AND NAME LIKE 'ARTIKEL_ME%_EDI'"));
        for (const auto &[name, v] : {std::pair{"ARTIKEL_ME_EDI", c.stock}, std::pair{"ARTIKEL_MEBEST_EDI", c.ordered}})
            if (v)
                s_db->exec(
                    QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, VAL_INT, VAL_TYP) VALUES ('', '%1', %2, 3)")
                        .arg(QString::fromLatin1(name), QString::fromLatin1(v)));
        // The registry was changed over s_db, so the till is started anew with a fresh data module
        // for each case.
        restart();
        showSearch();
        ASSERT_TRUE(go(1));
        EXPECT_EQ(value(rows), QString::fromLatin1(c.after));
        EXPECT_EQ(editor()->edStock->isReadOnly(), !c.stockTyped);
        EXPECT_EQ(editor()->Edit().OrderedSwitch(), c.orderedSwitch);
        EXPECT_TRUE(editor()->edOrdered->isReadOnly()) << "the sum of the orders is never typed";
    }
    TfrmArticle *f = form();
    TfrmArticleEditor *e = editor();
    f->activateWindow();
    f->Pager->setCurrentWidget(e->pgGeneral);
    QCoreApplication::processEvents();
    // every field takes the edit colour while it has the focus
    const QColor editColour = ToQColor(dm->frmSettings->EditColor());
    for (QWidget *w : std::initializer_list<QWidget *>{e->edMatchcode, e->mmLongText, e->EK_Preis}) {
        w->setFocus();
        EXPECT_EQ(w->palette().color(QPalette::Base), editColour) << w->objectName().toStdString();
        // Moving the focus to another field has to bring back the normal colour, which is checked
        // on the field just left.
        e->edArtnum->setFocus();
        EXPECT_NE(w->palette().color(QPalette::Base), editColour) << w->objectName().toStdString();
    }
    // the long text: Enter goes on, Ctrl+Enter breaks the line; leaving it stores CR LF and names an empty till name
    ASSERT_TRUE(qry().Edit());
    // The till name is emptied so that leaving the long text has to fill it. It takes the first
    // line only, "Wasser", and not the text after the line break.
    qry().FieldByName(QStringLiteral("KAS_NAME")).SetAsString(QString());
    e->mmLongText->setFocus();
    e->mmLongText->selectAll();
    QTest::keyClicks(e->mmLongText, QStringLiteral("Wasser"));
    QTest::keyClick(e->mmLongText, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(e->mmLongText, QStringLiteral("still"));
    // Without Ctrl, Return must move the focus on and not add a line. Losing the focus is also
    // what writes the text into the query's row.
    QTest::keyClick(e->mmLongText, Qt::Key_Return);
    EXPECT_FALSE(e->mmLongText->hasFocus());
    EXPECT_EQ(qry().FieldByName(QStringLiteral("LANGNAME")).AsString(), QStringLiteral("Wasser\r\nstill"));
    EXPECT_EQ(qry().FieldByName(QStringLiteral("KAS_NAME")).AsString(), QStringLiteral("Wasser"));
    // the info memo keeps what is typed when the save comes while it has the focus
    e->mmInfo->setFocus();
    e->mmInfo->insertPlainText(QStringLiteral("kühl lagern"));
    ASSERT_TRUE(e->Save());
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|', LANGNAME, INFO, KAS_NAME) FROM ARTIKEL WHERE REC_ID=1")),
              QStringLiteral("Wasser\r\nstill|kühl lagern|Wasser"));
    f->RefreshList();
    ASSERT_TRUE(go(1));
    // The database holds CR LF, while the text edit gives back a plain line feed for the same
    // break.
    EXPECT_EQ(e->mmLongText->toPlainText(), QStringLiteral("Wasser\nstill"));
}

// Runs five ways of leaving an edited row, none of which calls Save() from the test, against four
// outcomes each. Whatever the way, price and log row must be stored together or not at all, and
// after a failure the edit must still be open on article 2.
TEST_F(ArticleEditTest, EveryPostOfAnEditIsOneUnitWithItsLogRow)
{
    start();
    TfrmArticle *f = showSearch();
    TfrmArticleEditor *e = editor();
    // The trigger refuses the price 9.99 only. It can therefore stay for the whole test, and the
    // price set in a round decides whether the database refuses it.
    s_db->exec(QStringLiteral("CREATE TRIGGER ARTIKEL_REFUSED BEFORE UPDATE ON ARTIKEL FOR EACH ROW BEGIN IF "
                              "NEW.VK1 = 9.99 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Preis gesperrt'; "
                              "END IF; END"));
    struct Way
    {
        const char *name;
        std::function<void()> post;
        bool closes; // the window goes when the save succeeds
    };
    const Way ways[] = {
        {"another row in the list",
         [&] {
             const QModelIndex current = f->grdArticle->currentIndex();
             // The edit is in row 1, so going to row 0 leaves it and makes the list post it. The
             // column is kept, or is 0 if the grid has no current cell, whose column would be -1.
             f->grdArticle->setCurrentIndex(f->grdArticle->model()->index(0, std::max(0, current.column())));
         },
         false},
        {"refresh", [&] { f->RefreshList(); }, false},
        {"search", [&] { f->SearchArticles(); }, false},
        {"new article", [&] { e->NewArticle(); }, false},
        {"closing, yes",
         [&] {
             message.answers = {prBtnOk};
             f->reject();
         },
         true},
    };
    throughRelay();
    // stored; refused by the database at the row's statement; the connection lost at the COMMIT after every
    // statement of the unit ran; the COMMIT run but its answer lost (stored, and told so)
    enum Outcome { Stored, Refused, CommitLost, AnswerLost };
    for (const Way &w : ways) {
        for (const Outcome outcome : {Refused, CommitLost, AnswerLost, Stored}) {
            // Covers both outcomes in which nothing is stored, although only one of them is a
            // refusal by the database.
            const bool refused = outcome == Refused || outcome == CommitLost;
            SCOPED_TRACE(std::string(w.name) + (outcome == Refused      ? ", refused"
                                                : outcome == CommitLost ? ", lost"
                                                : outcome == AnswerLost ? ", answer lost"
                                                                        : ""));
            s_db->exec(QStringLiteral("DELETE FROM ARTIKEL_LOG"));
            s_db->exec(QStringLiteral("UPDATE ARTIKEL SET VK1=1.25, GEAEND=NULL WHERE REC_ID=2"));
            // The closing way hides the window when its save succeeds, so the round after it has
            // to show it again.
            if (!f->isVisible())
                showSearch();
            f->RefreshList();
            ASSERT_TRUE(go(2));
            // Sets the grid's current cell as well as the query's row, because one of the ways
            // moves away from it in the grid. The check that follows makes sure that the second
            // row really is article 2.
            f->grdArticle->setCurrentIndex(f->grdArticle->model()->index(1, 1));
            ASSERT_EQ(qry().FieldByName(QStringLiteral("REC_ID")).AsInteger(), 2);
            message.shown.clear();
            ASSERT_TRUE(qry().Edit());
            const double price = outcome == Refused ? 9.99 : 1.75;
            qry().FieldByName(QStringLiteral("VK1")).SetAsFloat(price);
            const int cuts = relay->cuts();
            if (outcome == CommitLost)
                loseTheNextCommit();
            else if (outcome == AnswerLost)
                relay->cutAt("COMMIT", TcpRelay::Cut::AfterSending);
            w.post();
            QCoreApplication::processEvents();
            EXPECT_EQ(value(QStringLiteral("SELECT ROUND(VK1, 2) FROM ARTIKEL WHERE REC_ID=2")),
                      refused ? QStringLiteral("1.25") : QStringLiteral("1.75"));
            // the log row carries the price as it was stored before
            EXPECT_EQ(value(QStringLiteral("SELECT IFNULL(GROUP_CONCAT(CONCAT_WS(':', INFO, ROUND(VK1, 2))), '') "
                                           "FROM ARTIKEL_LOG WHERE ARTIKEL_ID=2")),
                      refused ? QString() : QStringLiteral("Artikel verändert:1.25"));
            // Shows that the planned cut took place. Without this, a round with a lost answer
            // whose cut never came would look just like a normal save.
            EXPECT_EQ(relay->cuts(), cuts + (outcome == CommitLost || outcome == AnswerLost ? 1 : 0));
            if (refused) {
                EXPECT_TRUE(shown(QStringLiteral("Der Artikel konnte nicht gespeichert werden:")))
                    << shownTexts().join(u'\n').toStdString();
                EXPECT_TRUE(shown(outcome == Refused ? QStringLiteral("Preis gesperrt")
                                                     : QStringLiteral("Die Verbindung zur Datenbank wurde")))
                    << shownTexts().join(u'\n').toStdString();
                EXPECT_EQ(qry().State(), db::DataSetState::Edit) << "the edit stays";
                EXPECT_EQ(qry().FieldByName(QStringLiteral("REC_ID")).AsInteger(), 2);
                EXPECT_DOUBLE_EQ(qry().FieldByName(QStringLiteral("VK1")).AsFloat(), price);
                // The old value of the field has to be the stored 1.25. If it were the failed
                // price, the next save would compare with a price the database never had.
                EXPECT_DOUBLE_EQ(qry().FieldByName(QStringLiteral("VK1")).OldValue().toDouble(), 1.25)
                    << "the list's row holds what the database holds";
                EXPECT_TRUE(f->isVisible());
                // A lost COMMIT can be repeated, and the second save must give one change and one
                // log row. In the refused round the price is still 9.99 and would be refused
                // again, so that edit is cancelled.
                if (outcome == CommitLost) { // saved again: stored once, with one log row
                    ASSERT_TRUE(e->Save()) << shownTexts().join(u'\n').toStdString();
                    EXPECT_EQ(
                        value(QStringLiteral("SELECT CONCAT_WS(':', ROUND(VK1, 2), (SELECT GROUP_CONCAT(INFO) "
                                             "FROM ARTIKEL_LOG WHERE ARTIKEL_ID=2)) FROM ARTIKEL WHERE REC_ID=2")),
                        QStringLiteral("1.75:Artikel verändert"));
                } else {
                    qry().Cancel();
                }
            } else {
                EXPECT_FALSE(shown(QStringLiteral("Preis gesperrt")));
                EXPECT_FALSE(shown(QStringLiteral("konnte nicht gespeichert werden")))
                    << shownTexts().join(u'\n').toStdString();
                EXPECT_EQ(f->isVisible(), !w.closes);
                // After the "new article" way the query is already in the next insert. It is
                // dropped so that the next round starts without an open edit.
                if (qry().State() == db::DataSetState::Insert)
                    qry().Cancel();
            }
        }
    }
    s_db->exec(QStringLiteral("DROP TRIGGER ARTIKEL_REFUSED"));
}
