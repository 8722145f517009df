// Booking a till receipt against the private server: the sums per VAT code as a table of receipts (gross and net,
// VAT-exempt, gross rounding, the used-part tax), the STADIUM and ZAHLART codes, training, the printed line
// numbers, stock and serial-number effects, and failures that leave nothing of the booking but the TSE finish
// with its error.
#include "tests/fiscal/kassefixture.h"

#include <functional>

using namespace kivo;
using namespace kivo::test;

namespace {

class Booking : public KasseTest
{
};

struct SumCase
{
    const char *what;
    Header header;
    QList<Line> lines;
    qint32 rounding;
    bool exchangeTax;
    // expected, in cents: NSUMME_1, MSUMME_1, BSUMME_1, NSUMME_2, MSUMME_2, BSUMME, MSUMME, TSE total, TSE code 1
    qint64 net1, tax1, gross1, net2, tax2, total, taxTotal, tseTotal, tse1;
};

TEST_F(Booking, SumsPerVatCode)
{
    const SumCase cases[] = {
        {"gross prices, 19 % and 7 %",
         {},
         {{.price = 11.90, .code = 1}, {.price = 5.35, .code = 2}},
         1,
         false,
         1000,
         190,
         1190,
         500,
         35,
         1725,
         225,
         1725,
         1190},
        {"net prices",
         {.gross = "N"},
         {{.price = 10.00, .code = 1}, {.price = 5.00, .code = 2}},
         1,
         false,
         1000,
         190,
         1190,
         500,
         35,
         1725,
         225,
         1725,
         1190},
        {"VAT-exempt customer with net prices",
         {.gross = "N", .exempt = "Y"},
         {{.price = 10.00, .code = 1}, {.price = 5.00, .code = 2}},
         1,
         false,
         1000,
         0,
         1000,
         500,
         0,
         1500,
         0,
         1500,
         1000},
        {"gross rounding 5 rounds the total, not the TSE total",
         {},
         {{.price = 10.02, .code = 1}},
         5,
         false,
         842,
         160,
         1002,
         0,
         0,
         1000,
         160,
         1002,
         1002},
        {"gross rounding 1 leaves the total",
         {},
         {{.price = 10.02, .code = 1}},
         1,
         false,
         842,
         160,
         1002,
         0,
         0,
         1002,
         160,
         1002,
         1002},
        {"gross rounding 0 leaves the total",
         {},
         {{.price = 10.02, .code = 1}},
         0,
         false,
         842,
         160,
         1002,
         0,
         0,
         1002,
         160,
         1002,
         1002},
        {"used-part tax: in the total and the 19 % TSE entry, not in BSUMME_1",
         {},
         {{.price = 119.00, .code = 1, .usedPart = 50}},
         1,
         true,
         10000,
         1900,
         11900,
         0,
         0,
         12850,
         2850,
         12850,
         12850},
    };
    for (const SumCase &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(
            m_dm->Clients->setRegValue(QStringLiteral("MAIN"), QStringLiteral("USE_EXTAX"), c.exchangeTax, false));
        m_dm->Clients->Settings.GrossRounding = c.rounding;
        const qint32 id = makeReceipt(c.lines, c.header);
        TKIVOKasse k(m_dm.get());
        ASSERT_FALSE(book(id, 1, 20, &k).isEmpty()) << m_dialog.texts.join(u'|').toStdString();
        EXPECT_EQ(cents(journalF(id, "NSUMME_1")), c.net1);
        EXPECT_EQ(cents(journalF(id, "MSUMME_1")), c.tax1);
        EXPECT_EQ(cents(journalF(id, "BSUMME_1")), c.gross1);
        EXPECT_EQ(cents(journalF(id, "NSUMME_2")), c.net2);
        EXPECT_EQ(cents(journalF(id, "MSUMME_2")), c.tax2);
        EXPECT_EQ(cents(journalF(id, "BSUMME")), c.total);
        EXPECT_EQ(cents(journalF(id, "MSUMME")), c.taxTotal);
        EXPECT_EQ(cents(journalF(id, "NSUMME")), c.net1 + c.net2);
        EXPECT_EQ(cents(k.TSEDaten().Brutto[4]), c.tseTotal);
        EXPECT_EQ(cents(k.TSEDaten().Brutto[1]), c.tse1);
        EXPECT_EQ(k.TSEDaten().MwStSatz[1], 19);
        EXPECT_EQ(cents(journalF(id, "ATMSUMME")), c.exchangeTax ? 950 : 0);
        // a VAT-exempt receipt books every line with tax code 0
        EXPECT_EQ(
            count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE JOURNAL_ID=%1 AND STEUER_CODE<>0").arg(id)),
            QString::fromLatin1(c.header.exempt) == u"Y" ? 0 : int(c.lines.size()));
    }
    m_dm->Clients->Settings.GrossRounding = 1;
    ASSERT_TRUE(m_dm->Clients->setRegValue(QStringLiteral("MAIN"), QStringLiteral("USE_EXTAX"), false, false));
}

TEST_F(Booking, ProductWageChargeProfitAndWeight)
{
    const qint32 id = makeReceipt({{.type = "N", .quantity = 2, .price = 5.95, .code = 1, .weight = 1.5},
                                   {.type = "L", .price = 11.90, .code = 1},
                                   {.type = "K", .price = 1.07, .code = 2},
                                   {.type = "N", .quantity = 1, .price = 0, .code = 1, .weight = 1000000}});
    ASSERT_FALSE(book(id).isEmpty());
    EXPECT_EQ(cents(journalF(id, "WARE")), 1000);
    EXPECT_EQ(cents(journalF(id, "LOHN")), 1000);
    EXPECT_EQ(cents(journalF(id, "TKOST")), 100);
    EXPECT_EQ(cents(journalF(id, "WERT_NETTO")), 1000);
    EXPECT_EQ(cents(journalF(id, "KOST_NETTO")), 100);
    EXPECT_EQ(cents(journalF(id, "ROHGEWINN")), cents(1.19 + 1.19 + 0.107));
    EXPECT_EQ(journalF(id, "GEWICHT"), 999999) << "a weight of a million is stored as 999999";
}

struct CodeCase
{
    qint32 payment;
    double skonto;
    bool training;
    int stadium;
    int zahlart;
};

TEST_F(Booking, StadiumAndPaymentCodes)
{
    const CodeCase cases[] = {{zaBar, 0, false, stBezahlt, zaBar},
                              {zaScheck, 0, false, stBezahlt, zaScheck},
                              {zaECKarte, 2, false, stBezahltSkonto, zaECKarte},
                              {zaKreditkarte, 3, false, stBezahltSkonto, zaKreditkarte},
                              {zaOrdavi, 0, false, stGebucht, zaOrdavi},
                              {2, 0, false, stGebucht, 2},
                              {zaBar, 0, true, stTraining, zaKeine}};
    for (const CodeCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "payment " << c.payment << (c.training ? " training" : ""));
        m_dm->SetTrainingsmodus(c.training);
        const qint64 range22 = nextNumber(22), range29 = nextNumber(29);
        const qint32 id = makeReceipt({{.price = 1.19}}, {.skonto = c.skonto});
        const QString number = book(id, c.payment, 5);
        ASSERT_FALSE(number.isEmpty());
        EXPECT_EQ(number, QString::number(c.training ? range29 : range22));
        EXPECT_EQ(nextNumber(22), c.training ? range22 : range22 + 1);
        EXPECT_EQ(nextNumber(29), c.training ? range29 + 1 : range29);
        EXPECT_EQ(journal(id, "STADIUM").toInt(), c.stadium);
        EXPECT_EQ(journal(id, "ZAHLART").toInt(), c.zahlart);
        EXPECT_EQ(journal(id, "QUELLE").toInt(), quVerkauf);
        EXPECT_EQ(journal(id, "QUELLE_SUB").toInt(), qsKassenbeleg);
        EXPECT_EQ(journal(id, "VRENUM"), number);
        EXPECT_EQ(journalF(id, "GEGEBEN"), c.training ? 0 : 5);
        EXPECT_EQ(journal(id, "KASSEN_ID").toInt(), 1);
        EXPECT_EQ(journal(id, "FIRMA_ID").toInt(), 1);
        EXPECT_EQ(journal(id, "SIG_AUSGEFALLEN"), QStringLiteral("N"));
        EXPECT_EQ(journal(id, "STORNO_INFO"), c.training ? QStringLiteral("Trainingsbuchung") : QString());
        EXPECT_EQ(text(QStringLiteral("SELECT CONCAT(GEBUCHT, STATUS_FLAG, VRENUM) FROM JOURNALPOS WHERE JOURNAL_ID=%1")
                           .arg(id)),
                  (c.training ? QStringLiteral("N120") : QStringLiteral("Y-1")) + number);
        EXPECT_EQ(tseEnd(id, "BON_TYP"), c.training ? QStringLiteral("AVTraining") : QStringLiteral("Beleg"));
        EXPECT_EQ(tseEnd(id, "QUELLE").toInt(), quKassenbeleg);
        EXPECT_EQ(tseEnd(id, "TSE_TA_FEHLER"), QString());
    }
    m_dm->SetTrainingsmodus(false);
    // the payment texts of the method are stored with the receipt, also in training
    const qint32 id = makeReceipt({{.price = 2}});
    ASSERT_FALSE(book(id, zaECKarte).isEmpty());
    EXPECT_EQ(journal(id, "ZAHLART_NAME"), QStringLiteral("EC-Karte"));
    EXPECT_EQ(journal(id, "ZAHLART_LANG"), QStringLiteral("Bezahlt mit EC-Karte am %ZDATUM% um %ZUHRZEIT% Uhr."));
}

TEST_F(Booking, PrintedLineNumbersSkipTextsAndSubLines)
{
    QList<qint32> ids;
    const qint32 id = makeReceipt({{.type = "N", .price = 1},
                                   {.type = "T", .price = 0, .code = 0},
                                   {.type = "S", .article = 6, .price = 2.99},
                                   {.type = "N", .article = 1, .quantity = 2, .price = 0, .parent = 2},
                                   {.type = "N", .article = 3, .quantity = 1, .price = 0, .parent = 2},
                                   {.type = "N", .price = 1}},
                                  {}, &ids);
    ASSERT_FALSE(book(id).isEmpty());
    QStringList shown;
    for (qint32 line : ids)
        shown << text(QStringLiteral("SELECT VIEW_POS FROM JOURNALPOS WHERE REC_ID=%1").arg(line));
    EXPECT_EQ(shown.join(u','), QStringLiteral("1,0,2,0,0,3"));
}

// A receipt longer than one block of lines: every line is booked with its own tax code and shown position, and
// every stock line moves its article once.
TEST_F(Booking, ALongReceiptBooksEveryLine)
{
    QList<Line> lines;
    QStringList expectedShown, expectedCodes;
    int shown = 0, water = 0, bread = 0;
    for (int i = 0; i < 205; ++i) {
        if (i % 7 == 3) {
            lines.append({.type = "T", .price = 0, .code = 0});
            expectedShown << QStringLiteral("0");
            expectedCodes << QStringLiteral("0");
            continue;
        }
        const bool isWater = i % 2 == 0;
        lines.append({.article = isWater ? 1 : 3, .price = isWater ? 0.59 : 2.29, .code = isWater ? 1 : 2});
        (isWater ? water : bread) += 1;
        expectedShown << QString::number(++shown);
        expectedCodes << QString::number(isWater ? 1 : 2);
    }
    const double waterBefore = stock(1), breadBefore = stock(3);
    QList<qint32> ids;
    const qint32 id = makeReceipt(lines, {}, &ids);
    const QString number = book(id);
    ASSERT_FALSE(number.isEmpty());
    QStringList shownRows, codeRows;
    for (qint32 line : ids) {
        shownRows << text(QStringLiteral("SELECT VIEW_POS FROM JOURNALPOS WHERE REC_ID=%1").arg(line));
        codeRows << text(QStringLiteral("SELECT STEUER_CODE FROM JOURNALPOS WHERE REC_ID=%1").arg(line));
    }
    EXPECT_EQ(shownRows, expectedShown);
    EXPECT_EQ(codeRows, expectedCodes);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE JOURNAL_ID=%1 AND GEBUCHT='Y' AND QUELLE=3 "
                                   "AND STATUS_FLAG=-1 AND VRENUM='%2'")
                        .arg(id)
                        .arg(number)),
              205);
    EXPECT_EQ(stock(1), waterBefore - water);
    EXPECT_EQ(stock(3), breadBefore - bread);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ARTIKEL_HISTORIE WHERE QUELLE=25 AND JID=%1").arg(id)),
              water + bread);
}

TEST_F(Booking, StockAndSerialNumbersMove)
{
    const double water = stock(1), bread = stock(3), kettle = stock(5), stamp = stock(4);
    const qint32 sold = newSerial(5, QStringLiteral("BK-S1"));
    const qint32 back = newSerial(5, QStringLiteral("BK-R1"));
    exec(QStringLiteral("UPDATE ARTIKEL_SERNUM SET STATUS='VK_RECH' WHERE SNUM_ID=%1").arg(back));
    QList<qint32> ids;
    const qint32 id = makeReceipt({{.article = 1, .quantity = 3, .price = 0.59},
                                   {.article = 3, .quantity = -1, .price = 2.29, .code = 2},
                                   {.article = 5, .quantity = 1, .price = 24.99, .serial = "Y"},
                                   {.article = 5, .quantity = -1, .price = 24.99, .serial = "Y"},
                                   {.article = 4, .quantity = 5, .price = 0.95, .code = 0, .booked = "Y"}},
                                  {}, &ids);
    assignSerial(id, ids[2], 5, sold);
    assignSerial(id, ids[3], 5, back);
    const QString receiptNo = book(id);
    ASSERT_FALSE(receiptNo.isEmpty());

    EXPECT_EQ(stock(1), water - 3);
    EXPECT_EQ(stock(3), bread + 1) << "a return raises the stock";
    EXPECT_EQ(stock(5), kettle) << "one sold, one returned";
    EXPECT_EQ(stock(4), stamp) << "a line booked before moves no stock";
    EXPECT_EQ(number(QStringLiteral("SELECT SUM(MENGE_GEBUCHT) FROM ARTIKEL_HISTORIE WHERE QUELLE=25 AND JID=%1 AND "
                                    "ARTIKEL_ID=1")
                         .arg(id)),
              -3);
    EXPECT_EQ(number(QStringLiteral("SELECT MENGE_GEBUCHT FROM ARTIKEL_HISTORIE WHERE QUELLE=25 AND JID=%1 AND "
                                    "ARTIKEL_ID=3")
                         .arg(id)),
              1);
    EXPECT_EQ(text(QStringLiteral("SELECT QUELLE_STR FROM ARTIKEL_HISTORIE WHERE JID=%1 AND ARTIKEL_ID=1").arg(id)),
              QStringLiteral("Kassebon ") + receiptNo);
    EXPECT_EQ(text(QStringLiteral("SELECT STATUS FROM ARTIKEL_SERNUM WHERE SNUM_ID=%1").arg(sold)),
              QStringLiteral("VK_RECH"));
    EXPECT_EQ(text(QStringLiteral("SELECT STATUS FROM ARTIKEL_SERNUM WHERE SNUM_ID=%1").arg(back)),
              QStringLiteral("LAGER"));
    EXPECT_EQ(count(QStringLiteral("SELECT QUELLE FROM JOURNALPOS_SERNUM WHERE SNUM_ID=%1").arg(sold)), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT QUELLE FROM JOURNALPOS_SERNUM WHERE SNUM_ID=%1").arg(back)), 4);
}

TEST_F(Booking, TrainingMovesNothingAndDropsTheSerialRows)
{
    m_dm->SetTrainingsmodus(true);
    const double water = stock(1);
    const qint32 serial = newSerial(5, QStringLiteral("TR-1"));
    QList<qint32> ids;
    const qint32 id =
        makeReceipt({{.article = 1, .price = 0.59}, {.article = 5, .price = 24.99, .serial = "Y"}}, {}, &ids);
    assignSerial(id, ids[1], 5, serial);
    ASSERT_FALSE(book(id).isEmpty());
    m_dm->SetTrainingsmodus(false);
    EXPECT_EQ(stock(1), water);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ARTIKEL_HISTORIE WHERE JID=%1").arg(id)), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS_SERNUM WHERE JOURNAL_ID=%1").arg(id)), 0);
    EXPECT_EQ(text(QStringLiteral("SELECT STATUS FROM ARTIKEL_SERNUM WHERE SNUM_ID=%1").arg(serial)),
              QStringLiteral("LAGER"));
    EXPECT_EQ(tseEnd(id, "TSE_TA_VORGANGSART"), QStringLiteral("SonstigerVorgang"));
}

TEST_F(Booking, AReceiptWithoutLinesKeepsTheSumsTheObjectHolds)
{
    const qint32 id = makeReceipt({});
    ASSERT_FALSE(book(id).isEmpty());
    EXPECT_EQ(journalF(id, "BSUMME"), 0);
    EXPECT_EQ(journal(id, "QUELLE").toInt(), quVerkauf);
}

// A line the database refuses: every row of the booking is rolled back, the number returns to its range, the
// cashier sees the text and the TSE finish records it.
TEST_F(Booking, AFailedLineLeavesNoTraceButTheTseFinish)
{
    exec(QStringLiteral("CREATE TRIGGER REFUSE_LINE BEFORE UPDATE ON JOURNALPOS FOR EACH ROW BEGIN IF "
                        "NEW.BEZEICHNUNG = 'GESPERRT' AND NEW.GEBUCHT = 'Y' THEN SIGNAL SQLSTATE '45000' SET "
                        "MESSAGE_TEXT = 'Zeile gesperrt'; END IF; END"));
    const double water = stock(1);
    const qint64 range = nextNumber(22);
    const qint32 serial = newSerial(5, QStringLiteral("FL-1"));
    QList<qint32> ids;
    const qint32 id = makeReceipt({{.article = 1, .quantity = 2, .price = 0.59},
                                   {.article = 5, .price = 24.99, .serial = "Y"},
                                   {.price = 1, .text = "GESPERRT"}},
                                  {}, &ids);
    assignSerial(id, ids[1], 5, serial);
    TKIVOKasse k(m_dm.get());
    EXPECT_EQ(book(id, 1, 0, &k), QString());
    EXPECT_EQ(k.Recordnumber(), QString());
    exec(QStringLiteral("DROP TRIGGER REFUSE_LINE"));

    ASSERT_EQ(m_dialog.texts.size(), 1);
    EXPECT_TRUE(m_dialog.texts[0].startsWith(QStringLiteral("Fehler beim Buchen der Bonposition:")))
        << m_dialog.texts[0].toStdString();
    EXPECT_TRUE(m_dialog.texts[0].contains(QStringLiteral("Zeile gesperrt")));
    EXPECT_EQ(m_dialog.types.value(0), peError);
    EXPECT_EQ(journal(id, "QUELLE").toInt(), quOffen);
    EXPECT_EQ(journal(id, "VRENUM"), QString());
    EXPECT_EQ(journal(id, "STADIUM").toInt(), stKopie);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE JOURNAL_ID=%1 AND GEBUCHT='Y'").arg(id)), 0);
    EXPECT_EQ(stock(1), water);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ARTIKEL_HISTORIE WHERE JID=%1").arg(id)), 0);
    EXPECT_EQ(text(QStringLiteral("SELECT STATUS FROM ARTIKEL_SERNUM WHERE SNUM_ID=%1").arg(serial)),
              QStringLiteral("LAGER"));
    EXPECT_EQ(nextNumber(22), range) << "the number returns to its range with the rollback";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM NUMMERN_LOG WHERE JOURNAL_ID=%1").arg(id)), 0);
    EXPECT_EQ(tseEnd(id, "TSE_TA_FEHLER"), m_dialog.texts[0]);

    // booked again, it gets the number no one else has had
    const QString number = book(id);
    EXPECT_EQ(number, QString::number(range));
    EXPECT_EQ(stock(1), water - 2);
}

// A number range that cannot be drawn fails the operation in its first step: nothing is booked, the range keeps
// its number, the cashier sees the text and the TSE transaction of the receipt is finished with it. Booking and
// aborting a receipt alike.
TEST_F(Booking, ANumberRangeThatCannotBeDrawnFailsTheOperationAndFinishesItsTse)
{
    struct Case
    {
        const char *what;
        int range;
        const char *text;
        std::function<QString(TKIVOKasse &, qint32)> run;
    };
    const Case cases[] = {
        {"booking", 22,
         "Fehler beim Buchen des Bons:", [&](TKIVOKasse &k, qint32 id) { return book(id, zaBar, 0, &k); }},
        {"abort", 29, "Fehler beim Stornieren des Bons:",
         [&](TKIVOKasse &k, qint32 id) {
             m_dm->StartTransaction(quKassenbeleg, id);
             k.StornoReceipt(id, 1, QStringLiteral("Abbruch"));
             return k.Recordnumber();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_dialog.texts.clear();
        m_dialog.types.clear();
        const qint64 range = nextNumber(c.range);
        ASSERT_GT(range, 0) << "the range exists, so the draw updates its row";
        exec(QStringLiteral("CREATE TRIGGER REFUSE_DRAW BEFORE UPDATE ON REGISTRY FOR EACH ROW BEGIN IF "
                            "OLD.MAINKEY = 'MAIN\\\\NUMBERS' AND OLD.VAL_INT = %1 THEN SIGNAL SQLSTATE '45000' SET "
                            "MESSAGE_TEXT = 'Nummernkreis gesperrt'; END IF; END")
                 .arg(c.range));
        const double water = stock(1);
        const qint32 id = makeReceipt({{.article = 1, .quantity = 2, .price = 0.59}});
        TKIVOKasse k(m_dm.get());
        EXPECT_EQ(c.run(k, id), QString());
        exec(QStringLiteral("DROP TRIGGER REFUSE_DRAW"));

        ASSERT_EQ(m_dialog.texts.size(), 1);
        EXPECT_EQ(m_dialog.texts[0], QString::fromUtf8(c.text) + QStringLiteral("Nummernkreis gesperrt"));
        EXPECT_EQ(m_dialog.types.value(0), peError);
        EXPECT_EQ(k.Recordnumber(), QString());
        EXPECT_EQ(journal(id, "QUELLE").toInt(), quOffen);
        EXPECT_EQ(journal(id, "STADIUM").toInt(), stKopie);
        EXPECT_EQ(journal(id, "VRENUM"), QString());
        EXPECT_EQ(stock(1), water);
        EXPECT_EQ(nextNumber(c.range), range) << "the number is given back";
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM NUMMERN_LOG WHERE JOURNAL_ID=%1").arg(id)), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TSE_LOG WHERE JOURNAL_ID=%1 AND TYP_FLAG='E'").arg(id)),
                  1);
        EXPECT_EQ(tseEnd(id, "TSE_TA_FEHLER"), m_dialog.texts[0]) << "the TSE finish carries the error";
    }
}

// A serial number sold meanwhile by another till is claimed by that sale: this booking is refused as a whole.
TEST_F(Booking, ASerialNumberSoldMeanwhileRefusesTheBooking)
{
    const double water = stock(1);
    const qint32 serial = newSerial(5, QStringLiteral("SM-1"));
    QList<qint32> ids;
    const qint32 id =
        makeReceipt({{.article = 1, .price = 0.59}, {.article = 5, .price = 24.99, .serial = "Y"}}, {}, &ids);
    assignSerial(id, ids[1], 5, serial);
    exec(QStringLiteral("UPDATE ARTIKEL_SERNUM SET STATUS='VK_RECH' WHERE SNUM_ID=%1").arg(serial));
    EXPECT_EQ(book(id), QString());
    ASSERT_EQ(m_dialog.texts.size(), 1);
    EXPECT_TRUE(m_dialog.texts[0].startsWith(QStringLiteral("Fehler beim Buchen der Seriennummern:")));
    EXPECT_EQ(journal(id, "QUELLE").toInt(), quOffen);
    EXPECT_EQ(stock(1), water);
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS_SERNUM WHERE SNUM_ID=%1 AND QUELLE=13").arg(serial)), 1);
}

TEST_F(Booking, WithoutASigningObjectNothingIsBookedUnderRksv)
{
    const qint64 range = nextNumber(22);
    const qint32 id = makeReceipt({{.price = 1}});
    TKIVOKasse k(m_dm.get());
    auto h = header(id);
    EXPECT_EQ(k.BookReceipt(*h, 1, 1, 1, ntNormal, true), QString());
    EXPECT_EQ(journal(id, "QUELLE").toInt(), quOffen);
    EXPECT_EQ(nextNumber(22), range);
    EXPECT_TRUE(m_dialog.texts.isEmpty()) << "a refused signature shows nothing";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TSE_LOG WHERE JOURNAL_ID=%1").arg(id)), 0)
        << "and runs no TSE finish";
}

TEST_F(Booking, BuildInsertSqlCopiesARowLessTheNamedColumns)
{
    const qint32 id = makeReceipt({{.price = 3, .text = "Kopie"}});
    TKIVOKasse k(m_dm.get());
    auto line = m_dm->GetQuery();
    line->SQL().SetText(QStringLiteral("SELECT * FROM JOURNALPOS WHERE JOURNAL_ID=:ID"));
    line->ParamByName(QStringLiteral("ID")).SetAsInteger(id);
    line->Open();
    auto s = m_dm->GetUniSql();
    k.SetWithoutQueryField(QStringLiteral("rec_id"));
    k.SetWithoutQueryField(QStringLiteral("MENGE"));
    k.BuildInsertSQL(*line, *s, QStringLiteral("JOURNALPOS"));
    EXPECT_TRUE(s->SQL().Text().startsWith(QStringLiteral("INSERT INTO JOURNALPOS SET\n")));
    EXPECT_FALSE(s->SQL().Text().contains(QStringLiteral("REC_ID=")));
    EXPECT_FALSE(s->SQL().Text().contains(QStringLiteral("MENGE=")));
    EXPECT_FALSE(s->SQL().Text().endsWith(u','));
    s->SQL().SetText(s->SQL().Text() + QStringLiteral("\n,MENGE=:MENGE"));
    s->ParamByName(QStringLiteral("MENGE")).SetAsFloat(7);
    s->Execute();
    const qint64 copy = s->LastInsertId();
    EXPECT_EQ(text(QStringLiteral("SELECT CONCAT(BEZEICHNUNG, '/', MENGE, '/', GPREIS) FROM JOURNALPOS WHERE REC_ID=%1")
                       .arg(copy)),
              QStringLiteral("Kopie/7/3"));
    // the next call names its left-out columns anew
    k.BuildInsertSQL(*line, *s, QStringLiteral("JOURNALPOS"));
    EXPECT_TRUE(s->SQL().Text().contains(QStringLiteral("REC_ID=:REC_ID")));
}

} // namespace

namespace {

// Under RKSV every booking is signed before anything is written; the signature gets the gross sums by tax code.
TEST_F(Booking, RksvSigningGetsTheGrossSumsAndMarksAnOutage)
{
    FakeRksv rksv;
    rksv.sigFail = true;
    m_dm->RKSV = &rksv;
    const qint32 id = makeReceipt({{.price = 11.90, .code = 1}, {.price = 5.35, .code = 2}, {.price = 1, .code = 0}});
    TKIVOKasse k(m_dm.get());
    m_dm->StartTransaction(32, id);
    auto h = header(id);
    const QString number = k.BookReceipt(*h, 1, 20, 1, ntNormal, true);
    ASSERT_FALSE(number.isEmpty());
    EXPECT_EQ(rksv.fremdId, id);
    EXPECT_EQ(rksv.quelle, 32);
    EXPECT_EQ(rksv.belegnummer, number.toLatin1());
    EXPECT_FALSE(rksv.storno);
    EXPECT_EQ(rksv.type, ntNormal);
    EXPECT_EQ(cents(rksv.normal), 1190);
    EXPECT_EQ(cents(rksv.ermaessigt1), 535);
    EXPECT_EQ(cents(rksv.ermaessigt2), 0);
    EXPECT_EQ(cents(rksv.null), 100);
    EXPECT_EQ(rksv.besonders, 0);
    EXPECT_EQ(cents(rksv.beleg), 1825);
    EXPECT_EQ(rksv.counted, QList<double>{rksv.beleg});
    EXPECT_EQ(journal(id, "SIG_AUSGEFALLEN"), QStringLiteral("Y")) << "signed in outage";

    // the cancellation signs the negated sums as a cancelling receipt
    rksv = FakeRksv();
    k.SetRecordId(id);
    const qint32 storno = k.CancelReceipt(true);
    ASSERT_GT(storno, 0);
    EXPECT_TRUE(rksv.storno);
    EXPECT_EQ(rksv.type, ntStorno);
    EXPECT_EQ(rksv.fremdId, storno);
    EXPECT_EQ(cents(rksv.normal), -1190);
    EXPECT_EQ(cents(rksv.null), -100);
    EXPECT_EQ(journal(storno, "SIG_AUSGEFALLEN"), QStringLiteral("N"));
    m_dm->RKSV = nullptr;
}

TEST_F(Booking, AFailedSignatureBooksNothing)
{
    FakeRksv rksv;
    rksv.proceedOk = false;
    m_dm->RKSV = &rksv;
    const qint64 range = nextNumber(22);
    const qint32 id = makeReceipt({{.price = 3}});
    TKIVOKasse k(m_dm.get());
    auto h = header(id);
    EXPECT_EQ(k.BookReceipt(*h, 1, 3, 1, ntNormal, true), QString());
    EXPECT_EQ(rksv.rolledBack, QList<qint32>{-1}) << "the counter is restored";
    EXPECT_EQ(journal(id, "QUELLE").toInt(), quOffen);
    EXPECT_EQ(nextNumber(22), range);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TSE_LOG WHERE JOURNAL_ID=%1").arg(id)), 0);
    EXPECT_TRUE(m_dialog.texts.isEmpty());

    // a cancellation whose signature fails leaves the receipt as it is
    rksv.proceedOk = true;
    ASSERT_FALSE(k.BookReceipt(*h, 1, 3, 1, ntNormal, true).isEmpty());
    const int receipts = count(QStringLiteral("SELECT COUNT(*) FROM JOURNAL"));
    rksv.counterOk = false;
    k.SetRecordId(id);
    EXPECT_EQ(k.CancelReceipt(true), -1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNAL")), receipts);
    EXPECT_EQ(journal(id, "STADIUM").toInt(), stBezahlt);
    EXPECT_TRUE(m_boxes.errors.isEmpty()) << "a refused signature shows nothing";
    m_dm->RKSV = nullptr;
}

} // namespace
