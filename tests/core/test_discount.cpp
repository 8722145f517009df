// Receipt discounts in both modes, the discount line, the dominant tax code, discount-group prices, and the lines
// of the RKSV special and collect receipts.
#include "tests/core/receiptfixture.h"

#include "platform/db/dberror.h"

using namespace kivo;
using kivo::test::ReceiptFixture;

namespace {

// Runs receipts through the data module's discount and special-receipt calls and checks the item
// rows, the journal header and the recorded messages they leave. A test opens a receipt, adds
// lines whose arguments are article, quantity, price and tax code, makes the call, then reads rows
// through the item dataset and the total through stored(). Amounts are compared as whole cents, so
// floating-point noise cannot fail a test. Several cases change the tables directly with SQL to
// produce a state the data module would not create itself.
class Discount : public ReceiptFixture
{
protected:
    // Walks the whole item dataset and returns one column as text, one entry per row. The cursor
    // is left at the end, so a test that then wants a certain row has to position the dataset
    // again.
    QStringList column(const char *col)
    {
        QStringList out;
        for (dm->qryItems.First(); !dm->qryItems.Eof(); dm->qryItems.Next())
            out << item(col).AsString();
        return out;
    }
};

TEST_F(Discount, APercentageOnEveryLine)
{
    open();
    ASSERT_TRUE(addLine(1, 1, 10.00, 1));
    ASSERT_TRUE(addLine(2, 2, 5.00, 1));
    // The first argument is the factor that remains, so 0.9 means 10 % off. Mode 1 keeps the unit
    // price and puts the percentage on the line: 1 x 10.00 and 2 x 5.00 both drop from 10.00 to
    // 9.00, 18.00 together.
    dm->CalculateDiscount(0.9, 1);
    EXPECT_EQ(column("RABATT2"), QStringList({QStringLiteral("10"), QStringLiteral("10")}));
    EXPECT_EQ(column("GPREIS"), QStringList({QStringLiteral("9"), QStringLiteral("9")}));
    EXPECT_EQ(cents(stored(QStringLiteral("BSUMME")).toDouble()), 1800);
    // Takes a percentage, not a factor, and replaces the earlier one. Half of the undiscounted
    // 20.00 is 10.00; stacking it on the first discount would give 9.00.
    dm->SetGlobalDiscount(50);
    EXPECT_EQ(cents(stored(QStringLiteral("BSUMME")).toDouble()), 1000);
    dm->CalculateDiscount(0.5, 7); // neither mode: nothing
    EXPECT_EQ(cents(stored(QStringLiteral("BSUMME")).toDouble()), 1000);
}

TEST_F(Discount, RecalculatedPrices)
{
    open();
    ASSERT_TRUE(addLine(1, 1, 9.99, 1));
    // Mode 0 lowers the unit price itself: 9.99 x 0.9 = 8.991, stored as 8.99.
    dm->CalculateDiscount(0.9, 0);
    EXPECT_EQ(cents(item("EPREIS").AsFloat()), 899);
    EXPECT_EQ(cents(stored(QStringLiteral("BSUMME")).toDouble()), 899);
}

TEST_F(Discount, ABatchThatFailsPartWayLeavesTheHeaderMatchingItsLines)
{
    open();
    ASSERT_TRUE(addLine(1, 1, 10.00, 1));
    ASSERT_TRUE(addLine(2, 1, 10.00, 1));
    ASSERT_TRUE(addLine(3, 1, 10.00, 2));
    // The dataset still holds this row, so the batch stores the first line and then fails on the
    // second.
    s_db->exec(QStringLiteral("DELETE FROM JOURNALPOS WHERE ARTIKEL_ID=2")); // gone behind the till's back
    EXPECT_THROW(dm->SetGlobalDiscount(10), db::DbError);
    // The flag and the disabled controls must be undone while the exception passes through,
    // otherwise they would stay set after the failed batch.
    EXPECT_FALSE(dm->DoNotCheck());
    EXPECT_FALSE(dm->qryItems.ControlsDisabled());
    // Line one counts 9.00, and the two lines the batch did not finish count their full 10.00, so
    // the header reads 29.00.
    EXPECT_EQ(cents(stored(QStringLiteral("BSUMME")).toDouble()), 900 + 1000 + 1000)
        << "the first line's discount is in the header";
}

TEST_F(Discount, TheDiscountLineAndItsRemoval)
{
    open();
    ASSERT_TRUE(addLine(1, 1, 50.00, 1));
    // The configured trade group has to turn up in WARENGRUPPE of the discount line below.
    settings->SetDiscountTradeGroup(4);
    // The amount is passed as a positive number. The line gets quantity -1, so its total is -5.00
    // and the receipt falls from 50.00 to 45.00, while G_RABATT_BETRAG keeps the positive 5.00.
    dm->InsertDiscountPos(5.00, QStringLiteral("Rabatt 10 %"));
    EXPECT_EQ(cents(stored(QStringLiteral("BSUMME")).toDouble()), 4500);
    dm->qryItems.Last();
    EXPECT_EQ(item("ARTIKEL_ID").AsInteger(), -100);
    EXPECT_EQ(item("ARTIKELTYP").AsString(), QStringLiteral("F"));
    EXPECT_EQ(item("MENGE").AsFloat(), -1);
    EXPECT_EQ(cents(item("GPREIS").AsFloat()), -500);
    EXPECT_EQ(cents(item("G_RABATT_BETRAG").AsFloat()), 500);
    EXPECT_EQ(item("WARENGRUPPE").AsInteger(), 4);
    EXPECT_EQ(item("STEUER_CODE").AsInteger(), 1);
    EXPECT_EQ(item("BEZEICHNUNG").AsString(), QStringLiteral("Rabatt 10 %"));
    // Adds a percentage on top of the discount line, so the removal below has two kinds of
    // discount to clear.
    dm->SetGlobalDiscount(10);
    dm->DeleteGlobaldiscount(true); // a back-office document keeps its discounts
    EXPECT_EQ(dm->qryItems.RecordCount(), 2);
    // Deletes the discount line and sets RABATT2 back to 0, which brings the total back to the
    // full 50.00.
    dm->DeleteGlobaldiscount(false);
    EXPECT_EQ(dm->qryItems.RecordCount(), 1);
    EXPECT_EQ(column("RABATT2"), QStringList{QStringLiteral("0")});
    EXPECT_EQ(cents(stored(QStringLiteral("BSUMME")).toDouble()), 5000);
}

TEST_F(Discount, RemovingFromAnEmptyReceiptOnlyRecomputes)
{
    open();
    // A wrong total is planted in the header and loaded by the refresh. Only a real recomputation
    // over zero lines can turn the 12 into 0.
    s_db->exec(QStringLiteral("UPDATE JOURNAL SET BSUMME=12"));
    dm->qryJournal.Refresh();
    dm->DeleteGlobaldiscount(false);
    EXPECT_EQ(stored(QStringLiteral("BSUMME")).toDouble(), 0);
}

TEST_F(Discount, TheDominantTaxCode)
{
    // The code with the largest amount wins and 2 is the fallback. The tie shows this best: codes
    // 1 and 3 have 20 each, and the answer is 2 although no line carries it.
    struct Case
    {
        const char *name;
        QList<std::pair<qint32, double>> lines;
        qint32 code;
    } cases[] = {
        {"no lines", {}, 2},
        {"larger code 1", {{1, 30}, {2, 20}}, 1},
        {"larger code 2", {{1, 20}, {2, 30}}, 2},
        {"tie", {{1, 20}, {3, 20}}, 2},
        {"only negative", {{1, -5}}, 2},
        {"cancelled lines left out", {{1, 30}, {3, 20}}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both tables are emptied so that lines from the previous case do not add to the sums of
        // this one.
        s_db->exec(QStringLiteral("DELETE FROM JOURNAL"));
        s_db->exec(QStringLiteral("DELETE FROM JOURNALPOS"));
        open();
        for (const auto &[code, amount] : c.lines)
            ASSERT_TRUE(addLine(1, 1, amount, code));
        // The cancelled state is set directly in the table after the lines are added. With the 30
        // of code 1 left out, the 20 of code 3 is the largest amount.
        if (QByteArray(c.name).startsWith("cancelled"))
            s_db->exec(QStringLiteral("UPDATE JOURNALPOS SET STATUS_FLAG=125 WHERE STEUER_CODE=1"));
        EXPECT_EQ(dm->GetDominantTaxCode(), c.code);
    }
}

TEST_F(Discount, DiscountGroupPrices)
{
    // The type 5 row answers for level 0. The type 3 rows answer for the level held in
    // LIEF_RABGRP, here 2 for GR1 and 1 for gr2.
    s_db->exec(
        QStringLiteral("INSERT INTO RABATTGRUPPEN (RABGRP_ID, RABGRP_TYP, LIEF_RABGRP, RABATT1, RABATT2, RABATT3) "
                       "VALUES ('GR1', 5, 0, 10, 5, 2), ('GR1', 3, 2, 10, 0, 0), ('gr2', 3, 1, 50, 0, 0)"));
    settings->Init(); // the number of price levels in use (5 by default)
    ASSERT_EQ(settings->CountPrice(), 5);
    // Group names match by exact case, so gr1 and GR2 find nothing. Level 0 results keep three
    // decimals, the other levels two: 9.99 less 10 % is 8.991 and becomes 8.99, and half of 3.33
    // is 1.665 and becomes 1.67. A price of 0 counts as success.
    struct Case
    {
        const char *group;
        qint32 level;
        double price;
        bool ok;
        double result;
    } cases[] = {
        {"-", 0, 10, false, 10},      {"", 0, 10, false, 10},
        {"GR1", 5, 10, false, 10},    {"GR1", 0, 0, true, 0},
        {"GR1", 0, 10, true, 8.379}, // 10 - 10 % - 5 % - 2 %
        {"gr1", 0, 10, false, 10},    {"GR1", 2, 9.99, true, 8.99},
        {"GR1", 1, 10, false, 10},    {"GR2", 1, 10, false, 10},
        {"gr2", 1, 3.33, true, 1.67}, {"GR1", 0, 9.99, true, 8.371} // 8.37082 to three places,
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.group << " level " << c.level);
        // The price is passed by reference and overwritten on success, so each case works on a
        // copy. When the call returns false the price must be unchanged.
        double p = c.price;
        EXPECT_EQ(dm->CalculateDiscountGroup(QString::fromLatin1(c.group), c.level, p), c.ok);
        // Compared in thousandths, because cents would hide the third decimal of the level 0
        // prices.
        EXPECT_EQ(std::llround(p * 1000), std::llround(c.result * 1000));
    }
}

TEST_F(Discount, TheWarningGoesToTheMessageDialog)
{
    dm->ShowDiscountWarning();
    ASSERT_EQ(message.shown.size(), 1);
    EXPECT_EQ(message.shown[0].errorTyp, peError);
    EXPECT_EQ(message.shown[0].text,
              QStringLiteral("Der zu vergebende Rabatt ist höher als der maximal zulässige Rabatt!"));
}

// ---- special receipts

TEST_F(Discount, SpecialReceiptLines)
{
    open();
    const std::pair<TKIVOPosReceiptType, const char *> kinds[] = {
        {ntStart, "STARTBELEG"}, {ntNull, "NULLBELEG"}, {ntMonth, "MONATSBELEG"}, {ntYear, "JAHRESBELEG"}};
    // Each kind has its own article number, counting down from -150 to -153 in this order.
    for (const auto &[kind, text] : kinds)
        dm->InsertNilReceipt(kind);
    // An ordinary line among the special ones shows that DeleteNilReceipt leaves real sales alone.
    ASSERT_TRUE(addLine(1, 1, 1.00, 1));
    EXPECT_EQ(column("ARTIKEL_ID"), QStringList({QStringLiteral("-150"), QStringLiteral("-151"), QStringLiteral("-152"),
                                                 QStringLiteral("-153"), QStringLiteral("1")}));
    EXPECT_EQ(column("BEZEICHNUNG").mid(0, 4),
              QStringList({QStringLiteral("STARTBELEG"), QStringLiteral("NULLBELEG"), QStringLiteral("MONATSBELEG"),
                           QStringLiteral("JAHRESBELEG")}));
    // column() left the cursor behind the last row, so the checks on the first line need this.
    dm->qryItems.First();
    EXPECT_EQ(item("ARTIKELTYP").AsString(), QStringLiteral("F"));
    EXPECT_EQ(item("MENGE").AsFloat(), 1);
    EXPECT_EQ(item("GPREIS").AsFloat(), 0);
    EXPECT_EQ(item("WARENGRUPPE").AsInteger(), -1);
    EXPECT_EQ(item("BRUTTO_FLAG").AsString(), QStringLiteral("Y"));
    dm->DeleteNilReceipt();
    EXPECT_EQ(column("ARTIKEL_ID"), QStringList{QStringLiteral("1")});
    EXPECT_FALSE(dm->qryItems.ControlsDisabled());
}

TEST_F(Discount, ACollectReceiptListsWhatWaited)
{
    // Just the first two rows qualify: the third belongs to till 4 and the fourth has
    // SIG_AUSGEFALLEN set to N.
    s_db->exec(QStringLiteral("INSERT INTO JOURNAL (QUELLE, QUELLE_SUB, KASSEN_ID, VRENUM, SIG_AUSGEFALLEN) VALUES "
                              "(3, 2, 3, '000017', 'Y'), (3, 2, 3, '000018', 'Y'), (3, 2, 4, '000019', 'Y'), "
                              "(3, 2, 3, '000020', 'N')"));
    // Besides returning the answer, the call puts it into the settings and into the till's
    // REGISTRY row.
    EXPECT_TRUE(dm->CheckCollectRecord());
    EXPECT_TRUE(settings->CollectRecord());
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT VAL_INT FROM REGISTRY WHERE MAINKEY='KASSE3' AND "
                                          "NAME='SAMMELBELEG'"))
                  .toInt(),
              1);
    open();
    dm->InsertCollectReceipt();
    EXPECT_EQ(column("BEZEICHNUNG"), QStringList({QStringLiteral("Sammelbeleg"), QStringLiteral("BELEG 000017"),
                                                  QStringLiteral("BELEG 000018")}));
    // The heading and both receipt lines share article number -154; the list constructor repeats
    // the value three times.
    EXPECT_EQ(column("ARTIKEL_ID"), QStringList(3, QStringLiteral("-154")));
}

TEST_F(Discount, ACollectReceiptOfPaymentsOnly)
{
    // Payments are listed by their ZAHLBELEG number when no journal receipt is waiting.
    s_db->exec(QStringLiteral("INSERT INTO ZAHLUNGEN (KASSEN_ID, ZAHLBELEG, SIG_AUSGEFALLEN) VALUES (3, 'Z-1', 'Y'), "
                              "(3, 'Z-2', 'Y')"));
    open();
    dm->InsertCollectReceipt();
    EXPECT_EQ(column("BEZEICHNUNG"), QStringList({QStringLiteral("Sammelbeleg"), QStringLiteral("ZAHLBELEG Z-1"),
                                                  QStringLiteral("ZAHLBELEG Z-2")}));
}

TEST_F(Discount, NothingWaitingLeavesTheSettingAlone)
{
    // The row starts at 1, so the last check can tell an untouched row from one that was reset to
    // 0.
    s_db->exec(QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, VAL_INT) VALUES ('KASSE3', 'SAMMELBELEG', 1)"));
    EXPECT_FALSE(dm->CheckCollectRecord());
    EXPECT_FALSE(settings->CollectRecord());
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT VAL_INT FROM REGISTRY WHERE MAINKEY='KASSE3' AND "
                                          "NAME='SAMMELBELEG'"))
                  .toInt(),
              1);
}

TEST_F(Discount, ALineThatCannotBeStoredIsShownAndCancelled)
{
    open();
    // The trigger makes the server refuse every insert into JOURNALPOS, which is how the post is
    // made to fail.
    s_db->exec(QStringLiteral("CREATE TRIGGER refuse_line BEFORE INSERT ON JOURNALPOS FOR EACH ROW SIGNAL SQLSTATE "
                              "'45000' SET MESSAGE_TEXT='voll'"));
    dm->InsertNilReceipt(ntNull);
    // Dropped before the checks, because a failing ASSERT returns from the test and would leave
    // the trigger in the database.
    s_db->exec(QStringLiteral("DROP TRIGGER refuse_line"));
    // An empty dataset in Browse state means the half-entered row was cancelled; left in insert
    // state, it would still be pending for the next operation.
    EXPECT_TRUE(dm->qryItems.IsEmpty());
    EXPECT_EQ(dm->qryItems.State(), db::DataSetState::Browse);
    ASSERT_FALSE(message.shown.isEmpty());
    EXPECT_EQ(message.shown.last().errorTyp, peError);
    EXPECT_TRUE(message.shown.last().text.startsWith(QStringLiteral("E:(qryItems):")))
        << message.shown.last().text.toStdString();
}

} // namespace
