// Adding to the receipt beyond the plain scan: merging back to the line that was current, weight codes and part
// lists when merged, magazine codes, customer prices as a discount on the list price, customer cards and numbers,
// refused articles and trade groups, and the extended input of an article chosen outside the input line.
#include "tests/sales/salesfixture.h"

#include "sales/frmserialnumbers.h"
#include <QPushButton>

#include <cmath>
#include <optional>
#include <string_view>

using namespace kivo;
using namespace kivo::test;

namespace {
const QString kWasser = QStringLiteral("4000000000013");
const QString kSaft = QStringLiteral("4000000000020");

class AddItemTest : public SalesWindowTest
{
protected:
    void TearDown() override
    {
        s_db->exec(QStringLiteral("DELETE FROM ARTIKEL_PREIS WHERE ADRESS_ID=1"));
        s_db->exec(QStringLiteral("DELETE FROM KARTEN WHERE TYP='K'"));
        s_db->exec(QStringLiteral("UPDATE WARENGRUPPEN SET STEUER_CODE=1 WHERE ID=4"));
        s_db->exec(QStringLiteral("DELETE FROM ARTIKEL_VAR"));
        SalesWindowTest::TearDown();
    }
    // The customer of the open receipt with his price level.
    void setCustomer(int id, int level)
    {
        db::Query &j = dm->qryJournal;
        j.Edit();
        j.FieldByName(QStringLiteral("ADDR_ID")).SetAsInteger(id);
        j.FieldByName(QStringLiteral("PR_EBENE")).SetAsInteger(level);
        ASSERT_TRUE(j.Post());
    }
    double stored(const char *column, int line)
    {
        return scalar(QStringLiteral("SELECT %1 FROM JOURNALPOS WHERE REC_ID=%2")
                          .arg(QString::fromLatin1(column))
                          .arg(line))
            .toDouble();
    }
};
} // namespace

TEST_F(AddItemTest, MergingGoesBackToTheLineThatWasCurrent)
{
    setTill("ARTIKEL_ZUSAMMENFASSEN", 1);
    setTill("BENUTZE_EAN_GEWICHT", 1, "KASSE_X");
    setTill("WERT_EAN_GEWICHT", 1, "KASSE_X");                                            // prefix "21"
    s_db->exec(QStringLiteral("UPDATE ARTIKEL SET ARTNUM='2001', VPE=0 WHERE REC_ID=3")); // sold by weight
    start();
    scan(kWasser);
    const int wasser = item("REC_ID").AsInteger();
    scan(kSaft);
    const int saft = item("REC_ID").AsInteger();
    scan(kWasser);
    ASSERT_EQ(lines(), 2);
    EXPECT_EQ(std::llround(stored("MENGE", wasser)), 2);
    EXPECT_EQ(item("REC_ID").AsInteger(), saft); // the cursor stays where it was
    EXPECT_EQ(win->LastSound(), stInfo);

    // a weight code merges only while the weight box is on as well
    const QString gouda = QStringLiteral("2120010007504"); // 0,750 kg of article 2001
    win->frmSettings()->Controls.cbWeightSumDuplicate = true;
    scan(gouda);
    scan(gouda);
    ASSERT_EQ(lines(), 3) << shownTexts().join(u'|').toStdString();
    const int cheese = dm->qryItems.Locate(QStringLiteral("ARTIKEL_ID"), 3) ? item("REC_ID").AsInteger() : -1;
    EXPECT_EQ(std::llround(stored("MENGE", cheese) * 1000), 1500);
    win->frmSettings()->Controls.cbWeightSumDuplicate = false;
    scan(gouda);
    EXPECT_EQ(lines(), 4);

    // a merged part list takes its components along
    scan(QStringLiteral("4000000000068"));
    scan(QStringLiteral("4000000000068"));
    ASSERT_EQ(lines(), 5);
    ASSERT_TRUE(dm->qryItems.Locate(QStringLiteral("ARTIKEL_ID"), 6));
    const int set = item("REC_ID").AsInteger();
    EXPECT_EQ(std::llround(item("MENGE").AsFloat()), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT SUM(MENGE) FROM JOURNALPOS WHERE TOP_POS_ID=%1").arg(set)).toInt(), 6);

    // a serial-number article is never merged: its new line asks for its serial number
    s_db->exec(QStringLiteral("INSERT INTO JOURNALPOS (JOURNAL_ID, POSITION, TOP_POS_ID, ARTIKEL_ID, ARTIKELTYP, "
                              "ARTNUM, BEZEICHNUNG, SN_FLAG, MENGE, EPREIS, STEUER_CODE, GEBUCHT) VALUES "
                              "(%1, 9, -1, 5, 'N', '100005', 'Wasserkocher 1,7 l', 'Y', 1, 24.99, 1, 'N')")
                   .arg(dm->JournalID()));
    dm->qryItems.Refresh();
    int asked = 0;
    win->SerialNumbersForm()->OnShown = [&asked](TfrmSerialNumbersBase &d) {
        ++asked;
        d.btnClose->click(); // given up: the new line goes again
    };
    scan(QStringLiteral("4000000000051"));
    win->SerialNumbersForm()->OnShown = nullptr;
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT SUM(MENGE) FROM JOURNALPOS WHERE ARTIKEL_ID=5")).toInt(), 1);
}

TEST_F(AddItemTest, MagazineCodesBecomeLinesOfTheMagazineTradeGroup)
{
    setTill("ZEITSCHRIFTEN_AKTIV", 1, "KASSE_X");
    setTill("ZEITSCHRIFTEN_WG", 3, "KASSE_X");
    start();
    scan(QStringLiteral("4190012303505")); // 7 %, article 00123, 3,50
    ASSERT_EQ(lines(), 1) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(item("ARTIKEL_ID").AsInteger(), -99);
    EXPECT_EQ(item("ARTNUM").AsString(), QStringLiteral("00123"));
    EXPECT_EQ(item("BEZEICHNUNG").AsString(), QStringLiteral("Zeitschrift"));
    EXPECT_EQ(item("BARCODE").AsString(), QStringLiteral("4190012303505"));
    EXPECT_EQ(item("WARENGRUPPE").AsInteger(), 3);
    EXPECT_EQ(item("STEUER_CODE").AsInteger(), 2);
    EXPECT_EQ(std::llround(item("EPREIS").AsFloat() * 100), 350);

    // an age-restricted magazine asks with OK and Cancel; Cancel drops the input
    message.shown.clear();
    win->edInput->setText(QStringLiteral("4390012303502"));
    win->AddItem(win->InputText(), -1, 1.0);
    ASSERT_EQ(message.shown.size(), 1);
    EXPECT_EQ(message.shown.first().dialogTyp, pdOKCancel);
    EXPECT_TRUE(message.shown.first().text.startsWith(QStringLiteral("Dieser Artikel unterliegt einer Altersbeschr")));
    EXPECT_EQ(win->InputText(), QString());
    EXPECT_EQ(lines(), 1);
    message.answers.push_back(prBtnOk);
    scan(QStringLiteral("4390012303502"));
    ASSERT_EQ(lines(), 2);
    EXPECT_EQ(item("STEUER_CODE").AsInteger(), 2);
}

// Strict stock checking (entry 2: nothing beyond the stock, the message offers only "Ok") has nothing to check on a
// line without an article of its own: a magazine code and a trade-group key sell without a message.
TEST_F(AddItemTest, StrictStockCheckingSellsMagazinesAndTradeGroups)
{
    setTill("ARTMENGENPRUEFUNG", 3);
    setTill("ZEITSCHRIFTEN_AKTIV", 1, "KASSE_X");
    setTill("ZEITSCHRIFTEN_WG", 3, "KASSE_X");
    start();
    ASSERT_EQ(win->frmSettings()->Controls.cboCheckStock.ItemIndex, 2);
    scan(QStringLiteral("4190012303505")); // a magazine of 3,50
    ASSERT_EQ(lines(), 1) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(item("ARTIKEL_ID").AsInteger(), -99);
    win->edInput->setText(QStringLiteral("5,50"));
    QTest::keyClick(win->edInput, Qt::Key_F1, Qt::ControlModifier); // trade group 1
    ASSERT_EQ(lines(), 2) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(item("ARTIKEL_ID").AsInteger(), -99);
    EXPECT_EQ(std::llround(item("EPREIS").AsFloat() * 100), 550);
    EXPECT_TRUE(message.shown.isEmpty()) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE ARTIKEL_ID=-99")).toInt(), 2);
}

TEST_F(AddItemTest, CustomerPricesBecomeADiscountOnTheListPrice)
{
    s_db->exec(QStringLiteral("UPDATE ARTIKEL SET VK1=0, VK1B=0 WHERE REC_ID=4"));
    s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_PREIS (ARTIKEL_ID, ADRESS_ID, PREIS_TYP, PREIS) VALUES "
                              "(1, 1, 3, 0.6), (3, 1, 3, 1.4), (4, 1, 3, 0.5)"));
    s_db->exec(QStringLiteral("UPDATE ARTIKEL_PREIS SET BESTNUM='BROT-77' WHERE ARTIKEL_ID=3 AND ADRESS_ID=1"));
    start();
    win->SetCustomerDiscount(1);
    setCustomer(1, 1);
    const QString above = QStringLiteral("Der Kundenpreis 0,71 ist höher als der Verkaufspreis 0,59 !\r\n"
                                         "Soll der Kundenpreis übernommen werden?");
    struct Case
    {
        const char *code;
        std::optional<TKIVOPosDialogResult> answer; // to the question of a customer price above the list price
        qint64 priceCents;
        qint64 discountMills;
    };
    const Case cases[] = {
        {"4000000000037", std::nullopt, 229, 34498}, // 1,50 of 2,29: the list price with 34,498 % off
        {"4000000000013", prBtnOk, 71, 0},           // 0,71 above 0,59, taken: the customer's price
        {"4000000000013", prBtnCancel, 59, 0},       // not taken: the list price
        {"4000000000044", prBtnCancel, 0, 0},        // list price 0: no discount, never an undefined one
        {"4000000000044", prBtnOk, 50, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        message.shown.clear();
        if (c.answer)
            message.answers.push_back(*c.answer);
        const int before = lines();
        scan(QString::fromLatin1(c.code));
        ASSERT_EQ(lines(), before + 1) << shownTexts().join(u'|').toStdString();
        EXPECT_EQ(std::llround(item("EPREIS").AsFloat() * 100), c.priceCents);
        const double discount = item("RABATT").AsFloat();
        EXPECT_FALSE(std::isnan(discount));
        EXPECT_EQ(std::llround(discount * 1000), c.discountMills);
        ASSERT_EQ(message.shown.size(), c.answer ? 1 : 0);
        if (c.answer && c.code == std::string_view("4000000000013")) {
            EXPECT_EQ(message.shown.first().text, above);
            EXPECT_EQ(message.shown.first().errorTyp, peWarning);
            EXPECT_EQ(message.shown.first().dialogTyp, pdYesNo);
        }
    }
    // the customer's order number takes the place of the article number
    ASSERT_TRUE(dm->qryItems.Locate(QStringLiteral("ARTIKEL_ID"), 3));
    EXPECT_EQ(item("ARTNUM").AsString(), QStringLiteral("BROT-77"));
}

TEST_F(AddItemTest, CustomerCardsAndCustomerNumbers)
{
    s_db->exec(QStringLiteral("INSERT INTO KARTEN (ID, TYP, GUID) VALUES (1, 'K', 'KK000777')"));
    start();
    RecordingCommands commands(*win);
    win->SetCommands(&commands);
    scan(QStringLiteral("kk000777")); // read upper-cased
    EXPECT_EQ(win->LastSound(), stInfo);
    scan(QStringLiteral("KK999"));
    EXPECT_EQ(win->LastSound(), stFatal);
    EXPECT_EQ(commands.calls, QStringList{QStringLiteral("SetAddress(1)")});
    setCustomer(-2, 0);

    // with customers required: a K number chooses the customer, an article needs one first
    win->SetUseCustomer(true);
    commands.calls.clear();
    scan(kWasser);
    EXPECT_EQ(lines(), 0);
    EXPECT_TRUE(shown(QStringLiteral("Es muss ein Kunde zugewiesen sein!\n\rKundennummerneingabe in der Form von Kxxxx "
                                     "(z.B. K1000)")));
    scan(QStringLiteral("K77"));
    scan(QStringLiteral("K1000"));
    EXPECT_EQ(commands.calls, (QStringList{QStringLiteral("SelectCustomer()"), QStringLiteral("SetAddress(1)")}));
    scan(kWasser);
    EXPECT_EQ(lines(), 1);
    win->SetCommands(nullptr);
}

TEST_F(AddItemTest, LockedArticlesAndForeignVatCodesAddNothing)
{
    s_db->exec(QStringLiteral("UPDATE ARTIKEL SET NO_VK_FLAG='Y' WHERE REC_ID=2"));
    s_db->exec(QStringLiteral("UPDATE ARTIKEL SET STEUER_CODE=5 WHERE REC_ID=3"));
    s_db->exec(QStringLiteral("UPDATE WARENGRUPPEN SET STEUER_CODE=5 WHERE ID=4"));
    start();
    struct Case
    {
        QString input;
        Qt::Key key; // Enter scans, F4 with Ctrl is trade group 4
        const char *text;
    };
    const Case cases[] = {
        {kSaft, Qt::Key_Return, "Dieser Artikel hat eine Verkaufssperre\r\nund kann deshalb nicht verwendet werden !"},
        {QStringLiteral("4000000000037"), Qt::Key_Return,
         "Der Mehrwertsteuersatz des Artikels entspricht nicht den Vorgaben!\r\nBuchen des Artikels nicht möglich"},
        {QStringLiteral("2,50"), Qt::Key_F4,
         "Der Mehrwertsteuersatz der Warengruppe entspricht nicht den Vorgaben!\r\nBuchen des Artikels nicht möglich"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        message.shown.clear();
        win->edInput->setText(c.input);
        QTest::keyClick(win->edInput, c.key, c.key == Qt::Key_F4 ? Qt::ControlModifier : Qt::NoModifier);
        EXPECT_EQ(lines(), 0);
        EXPECT_EQ(shownTexts(), QStringList{QString::fromUtf8(c.text)});
        EXPECT_EQ(win->InputText(), QString());
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS")).toInt(), 0);
}

TEST_F(AddItemTest, TheExtendedInputAlsoHoldsForAnArticleChosenElsewhere)
{
    setTill("ERW_EINGABE", 1, "KASSE");
    start();
    // the article search and the pads hand over an article while the input line still holds the text
    win->edInput->setText(QStringLiteral("WASSER 0,45 5"));
    win->AddArticle(1, nullptr, 1.0);
    ASSERT_EQ(lines(), 1) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(std::llround(item("EPREIS").AsFloat() * 100), 45);
    EXPECT_EQ(std::llround(item("RABATT").AsFloat() * 100), 500);
}

TEST_F(AddItemTest, SearchFieldsWithAndWithoutTheUserFields)
{
    s_db->exec(QStringLiteral("UPDATE ARTIKEL SET USERFELD_03='LIEF-77' WHERE REC_ID=2"));
    start();
    QString userFields;
    for (int i = 1; i <= 10; ++i)
        userFields += QStringLiteral(" OR (USERFELD_%1=:SEARCH)").arg(i, 2, 10, QChar(u'0'));
    struct Case
    {
        const char *field;
        bool userFields;
        QString sql;
    };
    const Case cases[] = {
        {"BARCODE", false, QStringLiteral("BARCODE=:SEARCH")},
        {"ARTNUMBARCODE", false, QStringLiteral("(ARTNUM=:SEARCH) OR (BARCODE=:SEARCH)")},
        {"MATCHCODE", true, QStringLiteral("(MATCHCODE=:SEARCH)") + userFields},
        {"ARTNUMBARCODE", true, QStringLiteral("(ARTNUM=:SEARCH) OR (BARCODE=:SEARCH)") + userFields},
    };
    for (const Case &c : cases) {
        win->SetSearchField(QString::fromLatin1(c.field));
        win->SetUseUserFieldSearch(c.userFields);
        win->BuildSearchSQL();
        EXPECT_EQ(win->QuerySearch(), c.sql) << c.field << c.userFields;
    }
    // on the server: a user field finds its article, the match code its own (typed in lower case)
    win->SetShowArticleForm(false);
    scan(QStringLiteral("lief-77"));
    ASSERT_EQ(lines(), 1) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(item("ARTIKEL_ID").AsInteger(), 2);
    win->edInput->setText(QStringLiteral("vollkornbrot"));
    QTest::keyClick(win->edInput, Qt::Key_M, Qt::ControlModifier);
    ASSERT_EQ(lines(), 2);
    EXPECT_EQ(item("ARTIKEL_ID").AsInteger(), 3);
    EXPECT_EQ(win->QuerySearch(), QStringLiteral("(ARTNUM=:SEARCH) OR (BARCODE=:SEARCH)") + userFields); // restored
}

TEST_F(AddItemTest, AVariantMasterOffersItsVariants)
{
    // article 4 is the master of article 1 and has no price of its own; article 2 is locked for sale and master too
    s_db->exec(QStringLiteral("UPDATE ARTIKEL SET VK1=0, VK1B=0 WHERE REC_ID=4"));
    s_db->exec(QStringLiteral("UPDATE ARTIKEL SET NO_VK_FLAG='Y' WHERE REC_ID=2"));
    s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_VAR (MASTER_ARTIKEL_ID, SLAVE_ARTIKEL_ID) VALUES (4, 1), (2, 3)"));
    start();
    RecordingCommands commands(*win);
    win->SetCommands(&commands);

    // the chosen variant is added with the quantity of the master
    commands.variants = {1};
    win->edInput->setText(QStringLiteral("2"));
    QTest::keyClick(win->edInput, Qt::Key_Asterisk);
    scan(QStringLiteral("4000000000044"));
    ASSERT_EQ(lines(), 1) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(item("ARTIKEL_ID").AsInteger(), 1);
    EXPECT_EQ(std::llround(item("MENGE").AsFloat()), 2);
    // nothing chosen: the master without a price is refused
    scan(QStringLiteral("4000000000044"));
    EXPECT_EQ(lines(), 1);
    EXPECT_TRUE(
        shown(QStringLiteral("Der Variantenartikel hat keinen Preis\r\nund kann deshalb nicht verwendet werden !")));
    // a master locked for sale offers its variants only where the till offers variants; a customer's level counts
    setCustomer(1, 3);
    scan(QStringLiteral("4000000000020"));
    EXPECT_TRUE(shown(QStringLiteral("Dieser Artikel hat eine Verkaufssperre")));
    win->SetVariantItem(true);
    commands.variants = {3};
    scan(QStringLiteral("4000000000020"));
    ASSERT_EQ(lines(), 2);
    EXPECT_EQ(item("ARTIKEL_ID").AsInteger(), 3);
    EXPECT_EQ(commands.calls, (QStringList{QStringLiteral("ShowVariants(4,1,1)"), QStringLiteral("ShowVariants(4,1,1)"),
                                           QStringLiteral("ShowVariants(2,3,1)")}));
    win->SetCommands(nullptr);
}
