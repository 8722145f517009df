// Copies of receipts and their hand-over to a delivery note or an invoice in preparation: the copy as a new open
// receipt without its source's links, the delivery note with its lines, serial numbers and stock, the transferred
// receipt, and the checks of parked receipts.
#include "tests/fiscal/kassefixture.h"

using namespace kivo;
using namespace kivo::test;

namespace {

class Copies : public KasseTest
{
};

TEST_F(Copies, ACopyIsANewOpenReceiptOfTheCashCustomer)
{
    QList<qint32> ids;
    const qint32 src = makeReceipt({{.type = "S", .article = 6, .price = 2.99},
                                    {.article = 1, .quantity = 2, .price = 0, .parent = 0},
                                    {.article = 3, .quantity = 1, .price = 0, .code = 2, .parent = 0},
                                    {.article = 2, .quantity = 2, .price = 1.49},
                                    {.type = "F", .article = -100, .quantity = 1, .price = -0.50}},
                                   {.customer = 1}, &ids);
    ASSERT_FALSE(book(src).isEmpty());
    TKIVOKasse cancel(m_dm.get());
    cancel.SetRecordId(src);
    ASSERT_GT(cancel.CancelReceipt(false), 0);
    const int before = count(QStringLiteral("SELECT COUNT(*) FROM JOURNAL"));

    TKIVOKasse k(m_dm.get());
    const qint32 copy = k.CopyReceipt(src, QStringLiteral("3"), false);
    ASSERT_GT(copy, src);
    EXPECT_EQ(k.LastInsertId(), copy);
    EXPECT_EQ(k.RecordId(), copy);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNAL")), before + 1);
    EXPECT_EQ(journal(copy, "QUELLE").toInt(), quOffen);
    EXPECT_EQ(journal(copy, "QUELLE_SUB").toInt(), 2);
    EXPECT_EQ(journal(copy, "TERM_ID").toInt(), 3);
    EXPECT_EQ(journal(copy, "KASSEN_ID").toInt(), 3);
    EXPECT_EQ(journal(copy, "STADIUM").toInt(), stKopie);
    EXPECT_EQ(journal(copy, "VRENUM"), QString());
    EXPECT_EQ(journal(copy, "HASHSUM"), QStringLiteral("$$"));
    EXPECT_EQ(journal(copy, "ADDR_ID").toInt(), -2);
    EXPECT_EQ(journal(copy, "KUN_NAME1"), QStringLiteral("Barverkauf"));
    EXPECT_EQ(journal(copy, "STORNO_ID").toInt(), -1) << "the copy is not tied to its source's cancellation";
    EXPECT_EQ(journal(copy, "STORNO_INFO"), QString());
    EXPECT_EQ(journal(copy, "REFVRNUM"), QString());
    EXPECT_EQ(journal(copy, "POS_TA_ID").toInt(), -1);
    EXPECT_EQ(journal(copy, "ERST_NAME"), QStringLiteral("Klaus Becker"));
    // lines: the receipt discount stays behind; the components point to the copied part list
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE JOURNAL_ID=%1").arg(copy)), 4);
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE JOURNAL_ID=%1 AND ARTIKEL_ID=-100").arg(copy)), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE JOURNAL_ID=%1 AND GEBUCHT='N' AND QUELLE=13")
                        .arg(copy)),
              4);
    const int parent =
        count(QStringLiteral("SELECT REC_ID FROM JOURNALPOS WHERE JOURNAL_ID=%1 AND ARTIKELTYP='S'").arg(copy));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE JOURNAL_ID=%1 AND TOP_POS_ID=%2")
                        .arg(copy)
                        .arg(parent)),
              2);
    // the sums are those of the copied lines
    EXPECT_EQ(cents(journalF(copy, "BSUMME")), 299 + 298);
    EXPECT_EQ(cents(journalF(src, "BSUMME")), 299 + 298 - 50);

    EXPECT_EQ(k.CopyReceipt(987654, QStringLiteral("1"), false), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNAL")), before + 1);

    const qint32 kept = k.CopyReceipt(src, QStringLiteral("1"), true);
    EXPECT_EQ(journal(kept, "ADDR_ID").toInt(), 1);
    EXPECT_EQ(journal(kept, "KUN_NAME1"), QStringLiteral("Max Mustermann"));
}

TEST_F(Copies, ATransferMakesADeliveryNoteAndClosesTheReceipt)
{
    m_dm->SetLieferartId(1);
    exec(QStringLiteral("INSERT INTO LIEFERARTEN (REC_ID, NAME, TEXT_LANG) VALUES (1, 'Abholung', 'Vom Kunden "
                        "abgeholt.')"));
    const double water = stock(1), kettle = stock(5);
    const qint32 serial = newSerial(5, QStringLiteral("TF-1"));
    QList<qint32> ids;
    const qint32 id = makeReceipt({{.article = 1, .quantity = 3, .price = 0.59, .text = "Wasser", .weight = 1},
                                   {.article = 5, .quantity = 1, .price = 24.99, .serial = "Y", .weight = 2},
                                   {.type = "S", .article = 6, .price = 2.99},
                                   {.article = 3, .quantity = 1, .price = 0, .code = 2, .parent = 2}},
                                  {.customer = 1}, &ids);
    assignSerial(id, ids[1], 5, serial);
    exec(QStringLiteral("UPDATE ARTIKEL SET KURZNAME='' WHERE REC_ID=5"));
    const qint64 range2 = nextNumber(2), range29 = nextNumber(29);

    m_dm->StartTransaction(32, id);
    TKIVOKasse k(m_dm.get());
    k.SetRecordId(id);
    k.SetCustomerId(1);
    const QString number = k.CopyCashToDelivery(1);
    ASSERT_FALSE(number.isEmpty()) << m_dialog.texts.join(u'|').toStdString();
    EXPECT_EQ(number, QStringLiteral("%1").arg(range2, 6, 10, QLatin1Char('0')));
    const qint32 note = k.LastInsertId();
    ASSERT_GT(note, 0);
    const auto noteCol = [&](const char *c) {
        return text(
            QStringLiteral("SELECT %1 FROM LIEFERSCHEIN WHERE REC_ID=%2").arg(QString::fromLatin1(c)).arg(note));
    };
    EXPECT_EQ(noteCol("VLSNUM"), number);
    EXPECT_EQ(noteCol("ADDR_ID").toInt(), 1);
    EXPECT_EQ(noteCol("LIEFART").toInt(), 1);
    EXPECT_EQ(noteCol("LIEFART_NAME"), QStringLiteral("Abholung"));
    EXPECT_EQ(noteCol("ZAHLART_NAME"), QString()) << "the open receipt had no payment method";
    EXPECT_EQ(noteCol("MWST_1").toDouble(), 19);
    EXPECT_EQ(noteCol("GEWICHT").toDouble(), 5);
    EXPECT_EQ(noteCol("FIRMA_ID").toInt(), 1);
    EXPECT_EQ(cents(noteCol("BSUMME").toDouble()), 177 + 2499 + 299);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZUSATZDATEN WHERE FREMD_ID=%1 AND FREMD_QUELLE=2").arg(note)),
              1);
    // lines, short texts, sub-lines
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LIEFERSCHEIN_POS WHERE LIEFERSCHEIN_ID=%1").arg(note)), 4);
    EXPECT_EQ(text(QStringLiteral("SELECT KURZBEZEICHNUNG FROM LIEFERSCHEIN_POS WHERE LIEFERSCHEIN_ID=%1 AND "
                                  "ARTIKEL_ID=1")
                       .arg(note)),
              QStringLiteral("Mineralwasser still 1,0 l"))
        << "the article's short name";
    EXPECT_EQ(text(QStringLiteral("SELECT KURZBEZEICHNUNG FROM LIEFERSCHEIN_POS WHERE LIEFERSCHEIN_ID=%1 AND "
                                  "ARTIKEL_ID=5")
                       .arg(note)),
              QStringLiteral("Artikel"))
        << "without one, the description";
    const int noteSet = count(
        QStringLiteral("SELECT REC_ID FROM LIEFERSCHEIN_POS WHERE LIEFERSCHEIN_ID=%1 AND ARTIKELTYP='S'").arg(note));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LIEFERSCHEIN_POS WHERE TOP_POS_ID=%1").arg(noteSet)), 1);
    // serial numbers move to the delivery-note line
    const int kettleLine = count(
        QStringLiteral("SELECT REC_ID FROM LIEFERSCHEIN_POS WHERE LIEFERSCHEIN_ID=%1 AND ARTIKEL_ID=5").arg(note));
    EXPECT_EQ(
        text(QStringLiteral("SELECT CONCAT(STATUS,'/',MANUELL) FROM ARTIKEL_SERNUM WHERE SNUM_ID=%1").arg(serial)),
        QStringLiteral("VK_LIEF/0"));
    EXPECT_EQ(text(QStringLiteral("SELECT CONCAT(QUELLE,'/',JOURNAL_ID,'/',JOURNALPOS_ID) FROM JOURNALPOS_SERNUM WHERE "
                                  "SNUM_ID=%1")
                       .arg(serial)),
              QStringLiteral("2/%1/%2").arg(note).arg(kettleLine));
    // stock leaves through the delivery note (the component of the part list too)
    EXPECT_EQ(stock(1), water - 3);
    EXPECT_EQ(stock(5), kettle - 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ARTIKEL_HISTORIE WHERE QUELLE=2 AND JID=%1").arg(note)), 3);
    // the receipt is closed as transferred
    EXPECT_EQ(journal(id, "STADIUM").toInt(), stTransfer);
    EXPECT_EQ(journal(id, "QUELLE").toInt(), quVerkauf);
    EXPECT_EQ(journal(id, "ZAHLART").toInt(), zaKeine);
    EXPECT_EQ(journal(id, "STORNO_INFO"), QStringLiteral("Belegtransfer"));
    EXPECT_EQ(journal(id, "FOLGENR").toInt(), note);
    EXPECT_EQ(journal(id, "VLSNUM"), number);
    EXPECT_EQ(journal(id, "VRENUM"), QString::number(range29));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE JOURNAL_ID=%1 AND STATUS_FLAG=121 AND "
                                   "GEBUCHT='N'")
                        .arg(id)),
              4);
    EXPECT_EQ(tseEnd(id, "BON_TYP"), QStringLiteral("AVTransfer"));
}

TEST_F(Copies, AFailedTransferTakesTheDeliveryNoteBack)
{
    exec(QStringLiteral(
        "CREATE TRIGGER REFUSE_TRANSFER BEFORE UPDATE ON JOURNALPOS FOR EACH ROW BEGIN IF "
        "NEW.STATUS_FLAG = 121 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'gesperrt'; END IF; END"));
    const double water = stock(1);
    const int notes = count(QStringLiteral("SELECT COUNT(*) FROM LIEFERSCHEIN"));
    const qint64 range2 = nextNumber(2);
    const qint32 id = makeReceipt({{.article = 1, .quantity = 3, .price = 0.59}}, {.customer = 1});
    m_dm->StartTransaction(32, id);
    TKIVOKasse k(m_dm.get());
    k.SetRecordId(id);
    k.SetCustomerId(1);
    EXPECT_EQ(k.CopyCashToDelivery(1), QString());
    exec(QStringLiteral("DROP TRIGGER REFUSE_TRANSFER"));
    ASSERT_EQ(m_dialog.texts.size(), 1);
    EXPECT_EQ(m_dialog.texts[0], QStringLiteral("Fehler beim Transfer der Bonposition:gesperrt"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LIEFERSCHEIN")), notes);
    EXPECT_EQ(nextNumber(2), range2);
    EXPECT_EQ(stock(1), water);
    EXPECT_EQ(journal(id, "QUELLE").toInt(), quOffen);
    EXPECT_EQ(tseEnd(id, "TSE_TA_FEHLER"), m_dialog.texts[0]);

    // without a customer nothing happens
    k.SetCustomerId(-1);
    EXPECT_EQ(k.CopyCashToDelivery(1), QString());
    EXPECT_EQ(k.LastInsertId(), -1);
}

TEST_F(Copies, GrossLinesGetTheCustomersRatesOnTheDeliveryNote)
{
    // a customer in Austria with country-specific VAT: 20 % instead of 19 %
    exec(QStringLiteral("INSERT INTO ADRESSEN (REC_ID, NAME1, LAND, MWST_LAND_FLAG, KUN_ZAHLART) VALUES (50, 'Wien "
                        "GmbH', 'AT', 'Y', 5)"));
    const qint32 id = makeReceipt(
        {{.article = 1, .quantity = 3, .price = 1.19}, {.article = 2, .quantity = 0, .price = 1.19}}, {.customer = 50});
    m_dm->StartTransaction(32, id);
    TKIVOKasse k(m_dm.get());
    k.SetRecordId(id);
    k.SetCustomerId(50);
    ASSERT_TRUE(k.GetCustomerPayment());
    EXPECT_EQ(k.PaymentId(), 5);
    k.SetUseCustomerPayment(true);
    ASSERT_FALSE(k.CopyCashToDelivery(1).isEmpty()) << m_dialog.texts.join(u'|').toStdString();
    const qint32 note = k.LastInsertId();
    EXPECT_EQ(text(QStringLiteral("SELECT CONCAT(EPREIS,'/',GPREIS,'/',G_RGEWINN) FROM LIEFERSCHEIN_POS WHERE "
                                  "LIEFERSCHEIN_ID=%1 AND ARTIKEL_ID=1")
                       .arg(note)),
              QStringLiteral("1.2/3.6/0"));
    EXPECT_EQ(text(QStringLiteral("SELECT E_RGEWINN FROM LIEFERSCHEIN_POS WHERE LIEFERSCHEIN_ID=%1 AND ARTIKEL_ID=2")
                       .arg(note)),
              QStringLiteral("0"))
        << "a line of quantity 0 has no unit profit";
    EXPECT_EQ(
        text(QStringLiteral("SELECT CONCAT(MWST_1,'/',ZAHLART,'/',ZAHLART_NAME) FROM LIEFERSCHEIN WHERE REC_ID=%1")
                 .arg(note)),
        QStringLiteral("20/5/Scheck"));
}

TEST_F(Copies, ParkedReceiptChecks)
{
    TKIVOKasse k(m_dm.get());
    EXPECT_FALSE(k.IsReceiptModified()) << "no receipt";
    EXPECT_FALSE(k.IsExistSourceReceipt());
    QList<qint32> ids;
    const qint32 parked = makeReceipt({{.price = 1}, {.price = 2}}, {.till = 99999}, &ids);
    k.SetRecordId(parked);
    EXPECT_FALSE(k.IsReceiptModified());
    EXPECT_TRUE(k.IsExistSourceReceipt());
    exec(QStringLiteral("UPDATE JOURNAL SET TERM_ID=2 WHERE REC_ID=%1").arg(parked));
    EXPECT_TRUE(k.IsReceiptModified()) << "another till took it";
    exec(QStringLiteral("UPDATE JOURNAL SET TERM_ID=99999, QUELLE=3 WHERE REC_ID=%1").arg(parked));
    EXPECT_TRUE(k.IsReceiptModified()) << "booked";
    k.SetRecordId(987654);
    EXPECT_TRUE(k.IsReceiptModified());
    EXPECT_FALSE(k.IsExistSourceReceipt());

    k.SetRecordId(ids[0]);
    EXPECT_FALSE(k.IsReceiptItemsModified());
    exec(QStringLiteral("UPDATE JOURNALPOS SET QUELLE=3 WHERE REC_ID=%1").arg(ids[0]));
    EXPECT_TRUE(k.IsReceiptItemsModified());

    exec(QStringLiteral("UPDATE JOURNALPOS SET POSITION=40 WHERE REC_ID=%1").arg(ids[0]));
    exec(QStringLiteral("UPDATE JOURNALPOS SET POSITION=70 WHERE REC_ID=%1").arg(ids[1]));
    k.SetRecordId(parked);
    k.UpdateReceiptPositionNumber();
    EXPECT_EQ(text(QStringLiteral("SELECT GROUP_CONCAT(POSITION ORDER BY POSITION) FROM JOURNALPOS WHERE JOURNAL_ID=%1")
                       .arg(parked)),
              QStringLiteral("1,2"));
}

TEST_F(Copies, AnInvoiceInPreparationFromAReceipt)
{
    const qint32 id = makeReceipt({{.article = 1, .quantity = 2, .price = 0.59}}, {.customer = 1});
    const double water = stock(1);
    m_dm->StartTransaction(32, id);
    TKIVOKasse k(m_dm.get());
    k.SetRecordId(id);
    k.SetCustomerId(1);
    const QString number = k.CopyCashToInvoice(1);
    ASSERT_FALSE(number.isEmpty());
    const qint32 invoice = k.LastInsertId();
    EXPECT_EQ(journal(invoice, "QUELLE").toInt(), quOffen);
    EXPECT_EQ(journal(invoice, "QUELLE_SUB").toInt(), 1);
    EXPECT_EQ(journal(invoice, "VRENUM"), number);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE JOURNAL_ID=%1").arg(invoice)), 1);
    EXPECT_EQ(journal(id, "STADIUM").toInt(), stTransfer);
    EXPECT_EQ(stock(1), water) << "an invoice in preparation moves no stock";
}

// Outside Germany the receipt itself becomes the invoice in preparation, with its lines, for the customer.
TEST_F(Copies, OutsideGermanyTheReceiptBecomesTheInvoice)
{
    m_dm->SetFiscalCountry(QStringLiteral("AT"));
    const qint32 id = makeReceipt({{.price = 1.00}, {.price = 2.00}}, {.customer = 1});
    TKIVOKasse k(m_dm.get());
    k.SetRecordId(id);
    k.SetCustomerId(1);
    const QString number = k.CopyCashToInvoice(1);
    m_dm->SetFiscalCountry(QStringLiteral("DE"));
    ASSERT_FALSE(number.isEmpty());
    EXPECT_EQ(journal(id, "VRENUM"), number);
    EXPECT_EQ(journal(id, "QUELLE").toInt(), quOffen);
    EXPECT_EQ(journal(id, "QUELLE_SUB").toInt(), qsKeine);
    EXPECT_EQ(journal(id, "ADDR_ID").toInt(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE JOURNAL_ID=%1 AND ADDR_ID=1 AND QUELLE=%2 "
                                   "AND QUELLE_SUB=%3")
                        .arg(id)
                        .arg(qint32(quOffen))
                        .arg(qint32(qsKeine))),
              2);
}

} // namespace
