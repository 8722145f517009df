// The current receipt's datasets on a tenant database: the empty receipt, new lines, line amounts, header sums
// per VAT code, gross rounding, packing units, the stock-check modes, serial numbers, part-list deletion, and
// failures of the header writes.
#include "tests/core/receiptfixture.h"

#include "platform/db/dberror.h"

using namespace kivo;
using kivo::test::ReceiptFixture;

namespace {

// Posts lines through the receipt module's datasets on a tenant database, then compares the field
// buffers with the rows that were really stored. Each test calls open() first, which creates the
// current receipt or picks up the existing one. addLine() then fills and posts one line, item()
// reads the current line and stored() reads the header row. Posting a line also drives the checks
// on it and the header sums, so most tests change a line and look at the header. The window,
// message and task objects record what the cashier would see, and their answers must be set before
// the post that asks.
class Receipt : public ReceiptFixture
{
};

TEST_F(Receipt, OpeningWithoutAReceiptMakesExactlyOne)
{
    open();
    ASSERT_EQ(dm->qryJournal.RecordCount(), 1);
    EXPECT_GT(dm->JournalID(), 0);
    EXPECT_EQ(stored(QStringLiteral("KUN_NAME1")).toString(), QStringLiteral("Barverkauf"));
    EXPECT_EQ(stored(QStringLiteral("ADDR_ID")).toInt(), -2);
    EXPECT_EQ(stored(QStringLiteral("TERM_ID")).toInt(), 3);
    EXPECT_EQ(stored(QStringLiteral("KASSEN_ID")).toInt(), 3);
    EXPECT_EQ(stored(QStringLiteral("QUELLE")).toInt(), 13);
    EXPECT_EQ(stored(QStringLiteral("QUELLE_SUB")).toInt(), 2);
    EXPECT_EQ(stored(QStringLiteral("BRUTTO_FLAG")).toString(), QStringLiteral("Y"));
    EXPECT_EQ(stored(QStringLiteral("PR_EBENE")).toInt(), 5);
    EXPECT_EQ(stored(QStringLiteral("MWST_1")).toDouble(), 19);
    EXPECT_EQ(stored(QStringLiteral("MWST_2")).toDouble(), 7);
    EXPECT_EQ(stored(QStringLiteral("FIRMA_ID")).toInt(), 1);
    EXPECT_EQ(stored(QStringLiteral("ERST_NAME")).toString(), QStringLiteral("Anna Schmidt"));
    EXPECT_EQ(stored(QStringLiteral("ZAHLART")).toInt(), 1);
    EXPECT_EQ(stored(QStringLiteral("POS_TA_ID")).toInt(), -1) << "the table's default";
    EXPECT_EQ(window.customerText, QStringLiteral("Barverkauf"));
    EXPECT_TRUE(window.calls.contains(QStringLiteral("LockUnlock(false)")));
    EXPECT_TRUE(dm->qryItems.Active());
    EXPECT_TRUE(dm->qryItems.IsEmpty());
    // The id is kept so that the second open() can be shown to pick up the same receipt. The row
    // count of 1 proves that no further header was inserted along the way.
    const qint32 first = dm->JournalID();
    open();
    EXPECT_EQ(dm->JournalID(), first);
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM JOURNAL")).toInt(), 1);
}

TEST_F(Receipt, AFailedAllocationIsShownAndLeavesNoLines)
{
    settings->CashRegisterNumber = QStringLiteral("99999999999"); // beyond TERM_ID's range: the insert fails
    open();
    // After a failed insert the id is -1, and the line dataset is nevertheless open and empty.
    // Code that reads the lines therefore finds no rows instead of a closed dataset, and the
    // cashier gets exactly one error message.
    EXPECT_EQ(dm->JournalID(), -1);
    EXPECT_TRUE(dm->qryItems.Active());
    EXPECT_TRUE(dm->qryItems.IsEmpty());
    ASSERT_EQ(message.shown.size(), 1);
    EXPECT_EQ(message.shown[0].errorTyp, peError);
    EXPECT_TRUE(message.shown[0].text.startsWith(QStringLiteral("Der neue Bon konnte nicht angelegt werden:")));
}

TEST_F(Receipt, NewLinesGetTheirDefaultsAndTheNextFreePosition)
{
    open();
    ASSERT_TRUE(addLine(1, 1, 0.59, 1));
    EXPECT_EQ(item("POSITION").AsInteger(), 1);
    EXPECT_EQ(item("VIEW_POS").AsString().trimmed(), QStringLiteral("1"));
    EXPECT_EQ(item("GEBUCHT").AsString(), QStringLiteral("N"));
    EXPECT_EQ(item("JOURNAL_ID").AsInteger(), dm->JournalID());
    EXPECT_EQ(item("QUELLE").AsInteger(), 13);
    EXPECT_EQ(item("ADDR_ID").AsInteger(), -2);
    // This bare Append shows the default quantity of 1, which addLine would hide because it sets
    // its own quantity. Cancel drops the row again, so it takes no position from the lines that
    // follow.
    ASSERT_TRUE(dm->qryItems.Append());
    EXPECT_EQ(item("MENGE").AsFloat(), 1);
    dm->qryItems.Cancel();
    ASSERT_TRUE(addLine(2, 1, 1.49, 1));
    ASSERT_TRUE(addLine(3, 1, 2.29, 2));
    dm->qryItems.SetRecNo(2);
    ASSERT_TRUE(dm->qryItems.Delete());
    ASSERT_TRUE(addLine(4, 1, 0.95, 0));
    // Positions 1 and 3 remain after the delete, so the new line gets the highest position plus
    // one. Neither the gap at 2 nor the row count plus one, which would be 3 and a duplicate, is
    // used.
    EXPECT_EQ(item("POSITION").AsInteger(), 4) << "a deleted middle line leaves its place empty";
}

TEST_F(Receipt, TextLinesCarryNoAmounts)
{
    open();
    // Quantity, price, purchase price, VAT code and trade group all go in with real values, so the
    // zeros and the -1 read back below come from posting a line of type T and not from fields that
    // were left unset.
    ASSERT_TRUE(addLine(-1, 3, 9.99, 1, [](db::DataSet &ds) {
        ds.FieldByName(QStringLiteral("ARTIKELTYP")).SetAsString(QStringLiteral("T"));
        ds.FieldByName(QStringLiteral("WARENGRUPPE")).SetAsInteger(3);
        ds.FieldByName(QStringLiteral("EK_PREIS")).SetAsFloat(2);
    }));
    // The id is taken from the current line so that the columns can be read from JOURNALPOS
    // itself; the dataset's buffer alone would not prove what was stored.
    const QVariant id = item("REC_ID").Value();
    auto col = [&](const char *c) {
        return s_db->scalar(
            QStringLiteral("SELECT %1 FROM JOURNALPOS WHERE REC_ID=%2").arg(QString::fromLatin1(c)).arg(id.toInt()));
    };
    EXPECT_EQ(col("MENGE").toDouble(), 0);
    EXPECT_EQ(col("EPREIS").toDouble(), 0);
    EXPECT_EQ(col("GPREIS").toDouble(), 0);
    EXPECT_EQ(col("EK_PREIS").toDouble(), 0);
    EXPECT_EQ(col("STEUER_CODE").toInt(), 0);
    EXPECT_EQ(col("WARENGRUPPE").toInt(), -1);
    EXPECT_EQ(head("BSUMME"), 0);
}

// One line's input and its expected amounts. The discounts apply one after the other: 100 less 10
// % is 90, less 5 % is 85.50, which makes a discount of 14.50 and, at 7 %, a net of 79.91. The
// profit is the net amount less quantity times purchase price: 10.00 - 2 * 3 = 4.00. A return
// keeps its sign throughout, so -10.00 less -5.00 gives -5.00.
struct LineCase
{
    const char *name;
    bool gross;
    double menge, epreis, prEinheit, rabatt, rabatt2, ek;
    qint32 code;
    double gpreis, nsumme, gbrutto, gRabatt, gRgewinn;
    QString mwst;
};

TEST_F(Receipt, LineAmounts)
{
    // In the price per 100 case only GPREIS is divided by PR_EINHEIT: 250 * 4.00 / 100 = 10.00.
    // CALC_GBRUTTO is expected as 250 * 4.00 = 1000.00, and NSUMME as that amount without 19 %
    // VAT, 840.34.
    const LineCase cases[] = {
        {"gross 19 %", true, 2, 5.95, 1, 0, 0, 3, 1, 11.90, 10.00, 11.90, 0, 4.00, QStringLiteral("19%")},
        {"net 19 %", false, 2, 5.95, 1, 0, 0, 3, 1, 11.90, 11.90, 14.16, 0, 5.90, QStringLiteral("19%")},
        {"both discounts", true, 1, 100, 1, 10, 5, 0, 2, 85.50, 79.91, 85.50, 14.50, 79.91, QStringLiteral("7%")},
        {"price per 100", true, 250, 4.00, 100, 0, 0, 0, 1, 10.00, 840.34, 1000.00, 0, 840.34, QStringLiteral("19%")},
        {"return", true, -1, 11.90, 1, 0, 0, 5, 1, -11.90, -10.00, -11.90, 0, -5.00, QStringLiteral("19%")},
        {"code 0", true, 1, 0.95, 1, 0, 0, 0.57, 0, 0.95, 0.95, 0.95, 0, 0.38, QStringLiteral("-")},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.name);
        // With the old header gone, open() has to create a new receipt. Without this the next case
        // would go on with the previous receipt, its lines and its changed BRUTTO_FLAG.
        s_db->exec(QStringLiteral("DELETE FROM JOURNAL"));
        s_db->exec(QStringLiteral("DELETE FROM JOURNALPOS"));
        open();
        // A new receipt starts as gross, so only the net case has to change the header. It does so
        // before the line is added, because the line's amounts are worked out from the flag when
        // it is posted.
        if (!c.gross) {
            dm->qryJournal.Edit();
            dm->qryJournal.FieldByName(QStringLiteral("BRUTTO_FLAG")).SetAsString(QStringLiteral("N"));
            dm->qryJournal.Post();
        }
        ASSERT_TRUE(addLine(1, c.menge, c.epreis, c.code, [&](db::DataSet &ds) {
            ds.FieldByName(QStringLiteral("PR_EINHEIT")).SetAsFloat(c.prEinheit);
            ds.FieldByName(QStringLiteral("RABATT")).SetAsFloat(c.rabatt);
            ds.FieldByName(QStringLiteral("RABATT2")).SetAsFloat(c.rabatt2);
            ds.FieldByName(QStringLiteral("EK_PREIS")).SetAsFloat(c.ek);
        }));
        EXPECT_EQ(cents(item("GPREIS").AsFloat()), cents(c.gpreis));
        EXPECT_EQ(cents(item("NSUMME").AsFloat()), cents(c.nsumme));
        EXPECT_EQ(cents(item("CALC_GBRUTTO").AsFloat()), cents(c.gbrutto));
        EXPECT_EQ(cents(item("G_RABATT_BETRAG").AsFloat()), cents(c.gRabatt));
        EXPECT_EQ(cents(item("G_RGEWINN").AsFloat()), cents(c.gRgewinn));
        EXPECT_EQ(item("MWST").AsString(), c.mwst);
        const double stored =
            s_db->scalar(
                    QStringLiteral("SELECT GPREIS FROM JOURNALPOS WHERE REC_ID=%1").arg(item("REC_ID").AsInteger()))
                .toDouble();
        EXPECT_EQ(cents(stored), cents(c.gpreis)) << "the amounts are stored with the line";
    }
}

// Header sums expected for a list of lines; n, m and b hold net, VAT and gross, indexed by VAT
// code 0 to 3. In the mixed case the two code 1 lines add up to 17.85 gross, which is 15.00 net
// and 2.85 VAT. With 10.00 and 0.70 for code 2 and 0.95 for code 0 the totals are 25.95 + 3.55 =
// 29.50.
struct SumCase
{
    const char *name;
    bool gross;
    bool vatFree;
    QList<std::pair<qint32, double>> lines; // code, amount (MENGE 1)
    double n[4], m[4], b[4], nsumme, msumme, bsumme;
};

TEST_F(Receipt, HeaderSumsPerVatCode)
{
    const SumCase cases[] = {
        {"gross, one line",
         true,
         false,
         {{1, 11.90}},
         {0, 10, 0, 0},
         {0, 1.90, 0, 0},
         {0, 11.90, 0, 0},
         10,
         1.90,
         11.90},
        {"net, one line",
         false,
         false,
         {{1, 11.90}},
         {0, 11.90, 0, 0},
         {0, 2.26, 0, 0},
         {0, 14.16, 0, 0},
         11.90,
         2.26,
         14.16},
        {"gross, mixed",
         true,
         false,
         {{1, 11.90}, {2, 10.70}, {0, 0.95}, {1, 5.95}},
         {0.95, 15.00, 10.00, 0},
         {0, 2.85, 0.70, 0},
         {0.95, 17.85, 10.70, 0},
         25.95,
         3.55,
         29.50},
        {"VAT free", false, true, {{1, 10.00}, {2, 5.00}}, {0, 10, 5, 0}, {0, 0, 0, 0}, {0, 10, 5, 0}, 15, 0, 15},
    };
    for (const SumCase &c : cases) {
        SCOPED_TRACE(c.name);
        s_db->exec(QStringLiteral("DELETE FROM JOURNAL"));
        s_db->exec(QStringLiteral("DELETE FROM JOURNALPOS"));
        open();
        dm->qryJournal.Edit();
        dm->qryJournal.FieldByName(QStringLiteral("BRUTTO_FLAG"))
            .SetAsString(c.gross ? QStringLiteral("Y") : QStringLiteral("N"));
        dm->qryJournal.FieldByName(QStringLiteral("MWST_FREI_FLAG"))
            .SetAsString(c.vatFree ? QStringLiteral("Y") : QStringLiteral("N"));
        // A rate other than zero is needed to prove this: if it were applied, the 0.95 line of the
        // mixed case would split into 0.86 net and 0.09 VAT instead of staying 0.95 with no VAT.
        dm->qryJournal.FieldByName(QStringLiteral("MWST_0")).SetAsFloat(10); // code 0 never carries VAT
        dm->qryJournal.Post();
        for (const auto &[code, amount] : c.lines)
            ASSERT_TRUE(addLine(1, 1, amount, code));
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(cents(stored(QStringLiteral("NSUMME_%1").arg(k)).toDouble()), cents(c.n[k])) << k;
            EXPECT_EQ(cents(stored(QStringLiteral("MSUMME_%1").arg(k)).toDouble()), cents(c.m[k])) << k;
            EXPECT_EQ(cents(stored(QStringLiteral("BSUMME_%1").arg(k)).toDouble()), cents(c.b[k])) << k;
        }
        EXPECT_EQ(cents(stored(QStringLiteral("NSUMME")).toDouble()), cents(c.nsumme));
        EXPECT_EQ(cents(stored(QStringLiteral("MSUMME")).toDouble()), cents(c.msumme));
        EXPECT_EQ(cents(stored(QStringLiteral("BSUMME")).toDouble()), cents(c.bsumme));
    }
}

// A header change between the first and the second line, with the sums expected afterwards.
// ARTIKELTYP decides which sum takes the line: N goes to WARE, K to TKOST and L to LOHN, while the
// other two stay 0.
struct HeaderChangeCase
{
    const char *name;
    bool grossBefore;
    const char *column; // the header column changed after the first line
    QVariant value;
    const char *typ; // the lines' ARTIKELTYP
    double ware, tkost, lohn;
};

// A line of 11.90 at 19 %, then a change of the header, then two lines of 1.50: the goods, cost and labour sums
// take every line's net amount under the header as it is now, not as it was when the first line was read.
TEST_F(Receipt, HeaderSumsFollowAChangedHeader)
{
    // The expected values are written as additions because each line's net amount is rounded
    // before it is added. At 7 % the lines give 11.12 + 1.40 + 1.40 = 13.92, whereas taking the
    // VAT out of the whole 14.90 at once would give 13.93.
    const HeaderChangeCase cases[] = {
        {"gross to net", true, "BRUTTO_FLAG", QStringLiteral("N"), "N", 14.90, 0, 0},
        {"net to gross", false, "BRUTTO_FLAG", QStringLiteral("Y"), "N", 10.00 + 1.26 + 1.26, 0, 0},
        {"rate 19 to 7 %", true, "MWST_1", 7.0, "N", 11.12 + 1.40 + 1.40, 0, 0},
        {"costs, gross to net", true, "BRUTTO_FLAG", QStringLiteral("N"), "K", 0, 14.90, 0},
        {"labour, rate 19 to 7 %", true, "MWST_1", 7.0, "L", 0, 0, 11.12 + 1.40 + 1.40},
    };
    for (const HeaderChangeCase &c : cases) {
        SCOPED_TRACE(c.name);
        s_db->exec(QStringLiteral("DELETE FROM JOURNAL"));
        s_db->exec(QStringLiteral("DELETE FROM JOURNALPOS"));
        open();
        const auto typ = [&](db::DataSet &ds) {
            ds.FieldByName(QStringLiteral("ARTIKELTYP")).SetAsString(QString::fromLatin1(c.typ));
        };
        const auto setHeader = [&](const char *column, const QVariant &value) {
            dm->qryJournal.Edit();
            dm->qryJournal.FieldByName(QString::fromLatin1(column)).SetValue(value);
            dm->qryJournal.Post();
        };
        if (!c.grossBefore)
            setHeader("BRUTTO_FLAG", QStringLiteral("N"));
        ASSERT_TRUE(addLine(1, 1, 11.90, 1, typ));
        // The change has to come after the first line was posted and before the others. A sum that
        // kept the first line's earlier net amount would end at 13.00 instead of 14.90 in the
        // first case, since 11.90 gross was 10.00 net.
        setHeader(c.column, c.value);
        ASSERT_TRUE(addLine(2, 1, 1.50, 1, typ));
        ASSERT_TRUE(addLine(3, 1, 1.50, 1, typ));
        EXPECT_EQ(cents(stored(QStringLiteral("WARE")).toDouble()), cents(c.ware));
        EXPECT_EQ(cents(stored(QStringLiteral("TKOST")).toDouble()), cents(c.tkost));
        EXPECT_EQ(cents(stored(QStringLiteral("LOHN")).toDouble()), cents(c.lohn));
    }
}

// Line and header treat code 0 differently. The line takes the 10 % of MWST_0 out of its price,
// 11.00 / 1.10 = 10.00, while the header books the full 11.00 as net under code 0 and no VAT at
// all.
TEST_F(Receipt, ACodeZeroLineIsNetWithTheRateOfCodeZero)
{
    open();
    dm->qryJournal.Edit();
    dm->qryJournal.FieldByName(QStringLiteral("MWST_0")).SetAsFloat(10);
    dm->qryJournal.Post();
    ASSERT_TRUE(addLine(4, 1, 11.00, 0));
    EXPECT_EQ(cents(item("NSUMME").AsFloat()), 1000);
    EXPECT_EQ(cents(stored(QStringLiteral("MSUMME")).toDouble()), 0);
    EXPECT_EQ(cents(stored(QStringLiteral("NSUMME_0")).toDouble()), 1100);
}

// Runs the receipt with a gross rounding unit of 5 cents. The unit is assigned ahead of the base
// SetUp so that it is already in place for everything that is built there.
class RoundedReceipt : public Receipt
{
protected:
    void SetUp() override
    {
        grossRounding = 5;
        Receipt::SetUp();
    }
};

// Rounding goes to the nearest multiple of 5 cents in both directions: 12.33 becomes 12.35 and
// 12.32 becomes 12.30. The sum of the single VAT code keeps the exact 12.32, so the total may
// differ from the sum of the codes.
TEST_F(RoundedReceipt, TheGrossTotalIsRoundedToTheRoundingUnit)
{
    open();
    ASSERT_TRUE(addLine(1, 1, 12.33, 1));
    EXPECT_EQ(cents(stored(QStringLiteral("BSUMME")).toDouble()), 1235);
    ASSERT_TRUE(dm->qryItems.Edit());
    item("EPREIS").SetAsFloat(12.32);
    ASSERT_TRUE(dm->qryItems.Post());
    EXPECT_EQ(cents(stored(QStringLiteral("BSUMME")).toDouble()), 1230);
    EXPECT_EQ(cents(stored(QStringLiteral("BSUMME_1")).toDouble()), 1232) << "only the total is rounded";
}

// A quantity, its packing unit and the quantity expected after posting. The suggestions are the
// multiples named in the message, written with a decimal comma and a space after each one. For 2
// with a unit of 0.3 they are 1.5, 1.8 and 2.1, and the line is stored with 2.1.
struct PackingCase
{
    double menge, vpe, stored;
    const char *suggestions; // no message expected when empty
};

TEST_F(Receipt, PackingUnits)
{
    // the check is decided on the decimal values: 2.1 / 0.3 is 7.000000000000001 in binary floating point
    const PackingCase cases[] = {
        {7, 3, 9, "3 6 9 "},                    // the next multiple
        {-7, 3, -3, "3 6 9 "},                  // a return: toward zero
        {6, 3, 6, nullptr},                     // a multiple
        {2.1, 0.3, 2.1, nullptr},               // 7 packing units
        {0.07, 0.01, 0.07, nullptr},            // 7 packing units
        {0.3, 0.1, 0.3, nullptr},               // 3 packing units
        {1.5, 0.5, 1.5, nullptr},               // 3 packing units
        {2, 0.3, 2.1, "1,5 1,8 2,1 "},          // 6.67 packing units
        {0.075, 0.01, 0.08, "0,06 0,07 0,08 "}, // 7.5 packing units
        {1.5, 0, 1.5, nullptr},                 // no packing unit
    };
    open();
    for (const PackingCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.menge << " with packing unit " << c.vpe);
        // All cases add their lines to the one receipt opened above, so the recorded errors have
        // to be emptied here; otherwise the size check below would count the messages of earlier
        // cases.
        task.errors.clear();
        ASSERT_TRUE(addLine(1, c.menge, 1, 1,
                            [&](db::DataSet &ds) { ds.FieldByName(QStringLiteral("VPE")).SetAsFloat(c.vpe); }));
        // Compares quantities as whole millionths, which ignores binary noise such as that of 7 *
        // 0.3. Whole cents would be too coarse here, because 0.075 would round to the same 8 as
        // the corrected 0.08.
        const auto millionths = [](double v) { return std::llround(v * 1e6); };
        EXPECT_EQ(millionths(item("MENGE").AsFloat()), millionths(c.stored));
        const double stored =
            s_db->scalar(QStringLiteral("SELECT MENGE FROM JOURNALPOS WHERE REC_ID=%1").arg(item("REC_ID").AsInteger()))
                .toDouble();
        EXPECT_EQ(millionths(stored), millionths(c.stored));
        if (!c.suggestions) {
            EXPECT_TRUE(task.errors.isEmpty()) << task.errors.join(u'|').toStdString();
            continue;
        }
        ASSERT_EQ(task.errors.size(), 1);
        EXPECT_EQ(task.errors[0],
                  QStringLiteral("Die Menge muss gleich oder ein Vielfaches der Verpackungseinheit sein !\r\nz.B. ") +
                      QString::fromLatin1(c.suggestions) + QStringLiteral(" ..."));
    }
}

// One stock-check setting, chosen by its index in the combo box, and a second line for article 3.
// Entry 0 checks nothing. Entries 1 and 2 compare with the 20 in stock, 3 and 4 with the 15 left
// after reservations. 1 and 3 ask the cashier, 2 and 4 refuse outright. The 4 already on the
// receipt count too: 4 + 16 = 20 passes under entry 1 and 4 + 17 = 21 does not.
struct StockCase
{
    int entry;
    double menge;
    std::optional<TKIVOPosDialogResult> answer; // no dialog expected when empty
    bool stored;
    TKIVOPosDialogType dialog;
    // Null leaves the wording unchecked, as in the case that differs from the one before it only
    // in the button pressed.
    const char *text;
};

TEST_F(Receipt, StockCheckModes)
{
    // article 3: 20 in stock, 5 reserved for sales; 4 already in this receipt
    s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_BDATEN (ARTIKEL_ID, QUELLE, SUM_MENGE) VALUES (3, 19, 5)"));
    const StockCase cases[] = {
        {0, 30, std::nullopt, true, pdOK, nullptr},
        {1, 16, std::nullopt, true, pdOK, nullptr},
        {1, 17, prBtnOk, true, pdYesNo,
         "Gewünschte Menge ist nicht mehr vorhanden!<br>Verfügbare Lagermenge : 20,00 <br>Bereits in diesem Bon : 4,00 "
         "<br>Gewünschte Menge : 17,00 <br><br>Artikel trotzdem übernehmen?"},
        {1, 17, prBtnCancel, false, pdYesNo, nullptr},
        {2, 17, prBtnOk, false, pdOK,
         "Gewünschte Menge ist nicht mehr vorhanden!<br>Verfügbare Lagerenge : 20,00 <br>Bereits in diesem Bon : 4,00 "
         "<br>Gewünschte Menge : 17,00 <br>"},
        {3, 11, std::nullopt, true, pdOK, nullptr},
        {3, 12, prBtnOk, true, pdYesNo,
         "Gewünschte Menge ist nicht mehr vorhanden!<br>Verfügbare Menge : 15,00 <br>Bereits in diesem Bon : 4,00 "
         "<br>Gewünschte Menge : 12,00 <br><br>Artikel trotzdem übernehmen?"},
        {4, 12, prBtnOk, false, pdOK,
         "Gewünschte Menge ist nicht mehr vorhanden!<br>Verfügbare Menge : 15,00 <br>Bereits in diesem Bon : 4,00 "
         "<br>Gewünschte Menge : 12,00 <br>"},
    };
    for (const StockCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "entry " << c.entry << " quantity " << c.menge);
        s_db->exec(QStringLiteral("DELETE FROM JOURNAL"));
        s_db->exec(QStringLiteral("DELETE FROM JOURNALPOS"));
        open();
        // This line is posted under the setting the previous case left behind, since a case
        // without a dialog skips the reset at the end of the loop. Its quantity of 4 fits both
        // limits, 20 and 15, so it raises no question under any entry.
        ASSERT_TRUE(addLine(3, 4, 2.29, 2));
        settings->Controls.cboCheckStock.ItemIndex = c.entry;
        message.shown.clear();
        // The dialog is answered while the line is being posted, so its answer has to be queued
        // before addLine.
        if (c.answer)
            message.answers.push_back(*c.answer);
        const int before = dm->qryItems.RecordCount();
        const bool posted = addLine(3, c.menge, 2.29, 2);
        EXPECT_EQ(posted, c.stored);
        EXPECT_EQ(dm->qryItems.RecordCount(), before + (c.stored ? 1 : 0));
        EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS")).toInt(), before + (c.stored ? 1 : 0));
        // A refused line must not leave the dataset in insert or edit state, or the next line
        // would start from the rejected one.
        EXPECT_EQ(dm->qryItems.State(), db::DataSetState::Browse);
        if (!c.answer) {
            EXPECT_TRUE(message.shown.isEmpty());
            continue;
        }
        ASSERT_EQ(message.shown.size(), 1);
        EXPECT_EQ(message.shown[0].errorTyp, peInfo);
        EXPECT_EQ(message.shown[0].dialogTyp, c.dialog);
        if (c.text)
            EXPECT_EQ(message.shown[0].text, QString::fromUtf8(c.text));
        settings->Controls.cboCheckStock.ItemIndex = 0;
    }
}

// A trade-group line (and a press-code magazine, booked the same way) has no article of its own and moves no
// stock: no stock-check mode refuses it or asks about it.
TEST_F(Receipt, ATradeGroupLineIsSoldUnderEveryStockCheckMode)
{
    // Starts at 1 because entry 0 does no check and would prove nothing.
    for (int entry = 1; entry <= 4; ++entry) {
        SCOPED_TRACE(testing::Message() << "entry " << entry);
        s_db->exec(QStringLiteral("DELETE FROM JOURNAL"));
        s_db->exec(QStringLiteral("DELETE FROM JOURNALPOS"));
        open();
        settings->Controls.cboCheckStock.ItemIndex = entry;
        message.shown.clear();
        message.answers.push_back(prBtnCancel); // what a question would be answered with
        EXPECT_TRUE(addLine(-99, 1, 5.50, 1, [](db::DataSet &ds) {
            ds.FieldByName(QStringLiteral("ARTIKELTYP")).SetAsString(QStringLiteral("F"));
            ds.FieldByName(QStringLiteral("WARENGRUPPE")).SetAsInteger(1);
        }));
        EXPECT_TRUE(message.shown.isEmpty()) << message.shown.value(0).text.toStdString();
        EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE ARTIKEL_ID=-99")).toInt(), 1);
        EXPECT_EQ(cents(stored(QStringLiteral("BSUMME")).toDouble()), 550);
        // No question is expected, so the queued answer is still there. It is removed so that the
        // answers do not pile up over the entries.
        message.answers.clear();
    }
}

TEST_F(Receipt, AnEditedLineThatFailsTheStockCheckKeepsItsStoredValues)
{
    open();
    ASSERT_TRUE(addLine(3, 10, 2.29, 2));
    settings->Controls.cboCheckStock.ItemIndex = 2;
    message.answers.push_back(prBtnOk);
    ASSERT_TRUE(dm->qryItems.Edit());
    item("MENGE").SetAsFloat(21);
    // Entry 2 refuses 21 against a stock of 20. Post returns false and drops the edit by itself,
    // so the field shows 10 again without a Cancel and the line can be edited anew.
    EXPECT_FALSE(dm->qryItems.Post());
    EXPECT_EQ(item("MENGE").AsFloat(), 10);
    ASSERT_TRUE(dm->qryItems.Edit());
    item("MENGE").SetAsFloat(20); // the line's own 10 are not counted twice
    EXPECT_TRUE(dm->qryItems.Post());
}

TEST_F(Receipt, AChangeOfNoSumWritesNoHeader)
{
    open();
    ASSERT_TRUE(addLine(1, 1, 0.59, 1));
    // The old date serves as a marker, because a written header gets a current RDATUM. Renaming
    // the article leaves 2001 in place, while the change to 2 pieces writes the header with 2 *
    // 0.59 = 1.18.
    s_db->exec(QStringLiteral("UPDATE JOURNAL SET RDATUM='2001-01-01 00:00:00'"));
    ASSERT_TRUE(dm->qryItems.Edit());
    item("BEZEICHNUNG").SetAsString(QStringLiteral("Wasser"));
    ASSERT_TRUE(dm->qryItems.Post());
    EXPECT_EQ(stored(QStringLiteral("RDATUM")).toDateTime().date().year(), 2001);
    ASSERT_TRUE(dm->qryItems.Edit());
    item("MENGE").SetAsFloat(2);
    ASSERT_TRUE(dm->qryItems.Post());
    EXPECT_GT(stored(QStringLiteral("RDATUM")).toDateTime().date().year(), 2001);
    EXPECT_EQ(cents(stored(QStringLiteral("BSUMME")).toDouble()), 118);
}

TEST_F(Receipt, AnOverweightReceiptStopsAtTheMaximum)
{
    open();
    ASSERT_TRUE(
        addLine(1, 2, 1, 1, [](db::DataSet &ds) { ds.FieldByName(QStringLiteral("GEWICHT")).SetAsFloat(600000); }));
    // Two pieces of 600000 would weigh 1200000. The header takes the maximum of 999999 instead,
    // the line is still accepted, and the cashier is told through the window.
    EXPECT_EQ(stored(QStringLiteral("GEWICHT")).toDouble(), 999999);
    EXPECT_TRUE(window.infos.contains(QStringLiteral("Das Gesammtgewicht überschreitet das Maxium!")));
}

TEST_F(Receipt, ABatchWithControlsDisabledLeavesTheHeaderToItsEnd)
{
    open();
    ASSERT_TRUE(addLine(1, 1, 1.00, 1));
    // While controls are disabled, posting stores the line but leaves the header alone, so BSUMME
    // stays at 1.00. Whoever runs such a batch has to enable the controls and then call
    // qryItemsAfterPost, which brings the header to 3.00.
    dm->qryItems.DisableControls();
    ASSERT_TRUE(addLine(1, 1, 2.00, 1));
    EXPECT_EQ(cents(stored(QStringLiteral("BSUMME")).toDouble()), 100);
    dm->qryItems.EnableControls();
    dm->qryItemsAfterPost();
    EXPECT_EQ(cents(stored(QStringLiteral("BSUMME")).toDouble()), 300);
}

TEST_F(Receipt, AFailedHeaderWriteIsShownAndMendedBeforePaying)
{
    open();
    ASSERT_TRUE(addLine(1, 1, 1.00, 1));
    // The trigger refuses every UPDATE of JOURNAL but leaves JOURNALPOS alone, so the line gets
    // stored while its header sums do not. That is the state HeaderSumsStale reports.
    s_db->exec(QStringLiteral("CREATE TRIGGER refuse_header BEFORE UPDATE ON JOURNAL FOR EACH ROW SIGNAL SQLSTATE "
                              "'45000' SET MESSAGE_TEXT='gesperrt'"));
    message.shown.clear();
    ASSERT_TRUE(addLine(1, 1, 2.00, 1)) << "the line itself is stored";
    // The trigger has to go before EnsureHeaderSums, whose own header update would be refused as
    // well. Until that call the stored total stays at 1.00 although the lines already make 3.00.
    s_db->exec(QStringLiteral("DROP TRIGGER refuse_header"));
    EXPECT_TRUE(dm->HeaderSumsStale());
    ASSERT_EQ(message.shown.size(), 1);
    EXPECT_EQ(message.shown[0].errorTyp, peError);
    EXPECT_TRUE(message.shown[0].text.startsWith(QStringLiteral("Die Summen des Bons konnten nicht gespeichert")));
    EXPECT_EQ(cents(stored(QStringLiteral("BSUMME")).toDouble()), 100);
    dm->EnsureHeaderSums();
    EXPECT_FALSE(dm->HeaderSumsStale());
    EXPECT_EQ(cents(stored(QStringLiteral("BSUMME")).toDouble()), 300);
}

TEST_F(Receipt, AfterScrollSetsTheLineButtons)
{
    open();
    ASSERT_TRUE(addLine(1, 1, 1.00, 1));
    EXPECT_TRUE(window.enabled.value(TMainControl::btnPay));
    EXPECT_TRUE(window.enabled.value(TMainControl::btnDeleteLastItem));
    EXPECT_TRUE(window.enabled.value(TMainControl::btnChangePrice));
    EXPECT_EQ(dm->ArticleDescription(), QStringLiteral("Artikel 1"));
    // The flag is written past the dataset, so Refresh has to load it first. The scroll handler is
    // then called directly to set the buttons for the line as it now stands.
    s_db->exec(QStringLiteral("UPDATE JOURNALPOS SET STATUS_FLAG=125"));
    dm->qryItems.Refresh();
    dm->qryItemsAfterScroll();
    EXPECT_FALSE(window.enabled.value(TMainControl::btnChangePrice));
    EXPECT_TRUE(window.calls.contains(QStringLiteral("UpdatePosButton()")));
}

TEST_F(Receipt, ALineFromATouchButtonTakesTheArticlePriceWhenTheCashierSaysSo)
{
    open();
    window.fromBtn = true;
    // The question comes up because 2.00 and the article's 1.19 differ in their whole amount. The
    // yes replaces the line's price with 1.19 and puts the special-price text at the end of the
    // description.
    task.answer = 6; // yes
    ASSERT_TRUE(addLine(2, 1, 2.00, 1));
    EXPECT_FALSE(window.fromBtn) << "cleared once the price was found";
    ASSERT_EQ(task.questions.size(), 1);
    EXPECT_EQ(task.questions[0], QStringLiteral("Positionspreis 2,00 unterscheidet sich vom Artikelpreis 1,19\r\nSoll "
                                                "der Artikelpreis übernommen werden?"));
    EXPECT_EQ(cents(item("EPREIS").AsFloat()), 119) << "the special price";
    EXPECT_TRUE(item("BEZEICHNUNG").AsString().endsWith(article->SpecialItemText()));
    EXPECT_FALSE(article->SpecialItemText().isEmpty());
    // The mark was cleared by the first line, so it has to be set again; without it the second
    // line would not count as coming from a button, and the missing question would prove nothing.
    window.fromBtn = true;
    task.questions.clear();
    ASSERT_TRUE(addLine(2, 1, 1.40, 1));
    EXPECT_TRUE(task.questions.isEmpty()) << "1.40 and 1.19 are the same whole amount";
    EXPECT_EQ(cents(item("EPREIS").AsFloat()), 140);
}

TEST_F(Receipt, MarginCheck)
{
    settings->SetDeckungsbetrag(10);
    open();
    ASSERT_TRUE(
        addLine(1, 1, 0.59, 1, [](db::DataSet &ds) { ds.FieldByName(QStringLiteral("EK_PREIS")).SetAsFloat(1); }));
    // 1.31 gross holds 0.21 VAT: 1.10 net is exactly the purchase price plus 10 %
    EXPECT_FALSE(dm->CheckEKUnterschritten(1.31));
    // 1.30 gross is 1.09 net, one cent below the 1.10 required, so the check reports true. At
    // exactly 1.10 it does not, which makes the limit itself still allowed.
    EXPECT_TRUE(dm->CheckEKUnterschritten(1.30));
}

// ---- serial numbers

class SerialReceipt : public Receipt
{
protected:
    // The dialog assigns the first free serial numbers until the line holds the count asked for.
    void assignFree()
    {
        window.serialNumberDialog = [this](bool, const IKIVOMainWindow::TSerialNumberRequest &r) {
            // Numbers assigned earlier to this line are removed first, so a repeated request for
            // the same line replaces them instead of adding to them.
            s_db->exec(QStringLiteral("DELETE FROM JOURNALPOS_SERNUM WHERE JOURNALPOS_ID=%1").arg(r.JournalPosId));
            s_db->exec(QStringLiteral("INSERT INTO JOURNALPOS_SERNUM (QUELLE, JOURNAL_ID, JOURNALPOS_ID, ARTIKEL_ID, "
                                      "SNUM_ID) SELECT 13, %1, %2, ARTIKEL_ID, SNUM_ID FROM ARTIKEL_SERNUM WHERE "
                                      "ARTIKEL_ID=%3 AND STATUS='LAGER' ORDER BY SNUM_ID LIMIT %4")
                           .arg(r.JournalId)
                           .arg(r.JournalPosId)
                           .arg(r.ArticleId)
                           .arg(r.SerialNumberCount));
            return true;
        };
    }
    bool addSerialLine(double menge)
    {
        return addLine(5, menge, 24.99, 1, [](db::DataSet &ds) {
            ds.FieldByName(QStringLiteral("SN_FLAG")).SetAsString(QStringLiteral("Y"));
        });
    }
    // Counts the assignments of all lines, which is enough as long as a test posts a single
    // serial-number line.
    int assigned() { return s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS_SERNUM")).toInt(); }
};

TEST_F(SerialReceipt, ASoldLineGetsItsSerialNumbers)
{
    assignFree();
    open();
    ASSERT_TRUE(addSerialLine(2));
    EXPECT_EQ(assigned(), 2);
    EXPECT_EQ(cents(stored(QStringLiteral("BSUMME")).toDouble()), 4998);
    EXPECT_TRUE(window.calls.contains(QStringLiteral("ShowSerialNumberDialog(false,2)")));
}

TEST_F(SerialReceipt, AShortageReducesTheQuantity)
{
    // Takes two numbers out of the LAGER status, which leaves one free for a line that asks for
    // two. The line is then kept with quantity 1, and the header follows with 24.99 instead of
    // 49.98.
    s_db->exec(QStringLiteral("UPDATE ARTIKEL_SERNUM SET STATUS='VK_RECH' WHERE SNUM_ID IN (2,3)"));
    assignFree();
    open();
    addSerialLine(2);
    ASSERT_EQ(task.errors.size(), 1);
    EXPECT_EQ(task.errors[0],
              QStringLiteral("Es sind nicht genügend Seriennummern vorhanden,\r\ndeshalb wurde die Menge reduziert."));
    EXPECT_EQ(item("MENGE").AsFloat(), 1);
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT MENGE FROM JOURNALPOS")).toDouble(), 1);
    EXPECT_EQ(assigned(), 1);
    EXPECT_EQ(cents(stored(QStringLiteral("BSUMME")).toDouble()), 2499);
}

// assignFree() is not called here, so the line never gets a number. The line is cancelled through
// the window, and the typed input is cleared so that it does not stay behind for the next entry.
TEST_F(SerialReceipt, AGivenUpDialogCancelsTheLine)
{
    open();
    window.input = QStringLiteral("100005");
    addSerialLine(1);
    EXPECT_TRUE(window.input.isEmpty());
    EXPECT_TRUE(window.calls.contains(QStringLiteral("CancelSerialNumberLine()")));
}

// Nothing was sold earlier in this test, so there is no sold number to take back. The return ends
// with an error and a cancelled line, not with a smaller quantity as a sale does.
TEST_F(SerialReceipt, AReturnNeedsSoldSerialNumbers)
{
    open();
    addSerialLine(-1);
    ASSERT_EQ(task.errors.size(), 1);
    EXPECT_EQ(task.errors[0], QStringLiteral("Es sind nicht genügend Seriennummern für die Rückgabe vorhanden."));
    EXPECT_TRUE(window.calls.contains(QStringLiteral("CancelSerialNumberLine()")));
}

TEST_F(SerialReceipt, DeletingAPartListTakesItsSubLinesAndTheirSerialNumbersOnly)
{
    open();
    ASSERT_TRUE(addLine(6, 1, 2.99, 1, [](db::DataSet &ds) {
        ds.FieldByName(QStringLiteral("ARTIKELTYP")).SetAsString(QStringLiteral("S"));
    }));
    const int top = item("REC_ID").AsInteger();
    ASSERT_TRUE(addLine(1, 1, 0.59, 1));
    const int other = item("REC_ID").AsInteger();
    const int j = dm->JournalID();
    // Rows 9001 and 9002 hang below the part list, 9003 below the other line. They are inserted by
    // SQL, so the deletion has to find them in the table through TOP_POS_ID. Row 9003 and its
    // serial number show that sub-lines of another line are left alone.
    s_db->exec(QStringLiteral("INSERT INTO JOURNALPOS (REC_ID, JOURNAL_ID, TOP_POS_ID, ARTIKEL_ID, SN_FLAG) VALUES "
                              "(9001, %1, %2, 5, 'Y'), (9002, %1, %2, 1, 'N'), (9003, %1, %3, 5, 'Y')")
                   .arg(j)
                   .arg(top)
                   .arg(other));
    s_db->exec(QStringLiteral("INSERT INTO JOURNALPOS_SERNUM (QUELLE, JOURNAL_ID, JOURNALPOS_ID, ARTIKEL_ID, SNUM_ID) "
                              "VALUES (13, %1, 9001, 5, 1), (13, %1, 9003, 5, 2)")
                   .arg(j));
    // Delete removes the current row, and after the second addLine that is the other line. The
    // cursor goes back to the part list first, and the check below makes sure of it.
    dm->qryItems.First();
    ASSERT_EQ(item("REC_ID").AsInteger(), top);
    ASSERT_TRUE(dm->qryItems.Delete());
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT GROUP_CONCAT(REC_ID ORDER BY REC_ID) FROM JOURNALPOS")).toString(),
              QStringLiteral("%1,9003").arg(other));
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT GROUP_CONCAT(JOURNALPOS_ID) FROM JOURNALPOS_SERNUM")).toString(),
              QStringLiteral("9003"));
}

} // namespace
