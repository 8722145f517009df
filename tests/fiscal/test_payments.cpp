// Payments of back-office documents at the till and their reversal: invoice, credit note and purchase invoice,
// the cash account, the discount share, refusals before anything is written, the open-items table and the
// paid state after a reversal.
#include "tests/fiscal/kassefixture.h"

using namespace kivo;
using namespace kivo::test;

namespace {

class Payments : public KasseTest
{
protected:
    // A booked back-office document of customer 1.
    static qint32 document(int quelle, double gross, int stadium = 2)
    {
        return insertId(QStringLiteral("INSERT INTO JOURNAL (QUELLE, QUELLE_SUB, ADDR_ID, VRENUM, RDATUM, STADIUM, "
                                       "BSUMME, BSUMME_1, MWST_1, MWST_2, GEGENKONTO, KUN_NAME1, KUN_NAME2, WAEHRUNG) "
                                       "VALUES (%1, 0, 1, 'RE-%2', NOW(), %3, %4, %4, 19, 7, 8400, 'Max Mustermann', "
                                       "NULL, '€')")
                            .arg(quelle)
                            .arg(qint64(gross * 100))
                            .arg(stadium)
                            .arg(gross));
    }
    static QString payment(qint32 id, const char *column)
    {
        return text(
            QStringLiteral("SELECT %1 FROM ZAHLUNGEN WHERE REC_ID=%2").arg(QString::fromLatin1(column)).arg(id));
    }
    // Pays as the sales screen does: the document's TSE transaction was started when it was loaded.
    bool payInvoice(TKIVOKasse &k, qint32 doc, qint32 payment, double toPay, double payed, double discount)
    {
        const int quelle = count(QStringLiteral("SELECT QUELLE FROM JOURNAL WHERE REC_ID=%1").arg(doc));
        m_dm->StartTransaction(qint8(quelle), doc);
        return k.PayInvoice(doc, payment, 1, toPay, payed, discount, false);
    }
    static int openItems(qint32 document)
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM JOURNAL_OP WHERE JOURNAL_ID=%1").arg(document));
    }
};

TEST_F(Payments, AnInvoicePaidInCashWithDiscount)
{
    const qint32 doc = document(3, 100);
    TKIVOKasse k(m_dm.get());
    k.UpdateOpenInvoice();
    ASSERT_EQ(openItems(doc), 1);
    const qint64 range = nextNumber(-90, "POS\\\\REPORTNUMBER");
    ASSERT_TRUE(payInvoice(k, doc, 1, 98, 100, 2)) << k.ErrorInfo().toStdString();
    const qint32 pay = k.LastInsertId();
    ASSERT_GT(pay, 0);
    EXPECT_EQ(k.Recordnumber(), QString::number(range));
    EXPECT_EQ(payment(pay, "ZAHLBELEG"), k.Recordnumber());
    EXPECT_EQ(payment(pay, "FIBU_KTO").toInt(), 1600) << "cash books to KASSE_KTO, not to FIBU_KONTEN";
    EXPECT_EQ(payment(pay, "FIBU_GEGENKTO").toInt(), 8400);
    EXPECT_EQ(payment(pay, "QUELLE").toInt(), 3);
    EXPECT_EQ(cents(payment(pay, "BETRAG").toDouble()), 9800);
    EXPECT_EQ(cents(payment(pay, "SKONTO_BETRAG").toDouble()), 200);
    EXPECT_EQ(payment(pay, "SKONTO_PROZ").toDouble(), 2);
    EXPECT_EQ(cents(payment(pay, "GEGEBEN").toDouble()), 10000);
    EXPECT_EQ(payment(pay, "VERW_ZWECK"), QStringLiteral("ZE VK-RE Max Mustermann"));
    EXPECT_EQ(payment(pay, "BELEGNUM"), QStringLiteral("RE-10000"));
    EXPECT_EQ(payment(pay, "ZAHLART_NAME"), QStringLiteral("Bar"));
    EXPECT_EQ(payment(pay, "GEBUCHT"), QStringLiteral("Y"));
    EXPECT_EQ(payment(pay, "KA_ID").toInt(), -1);
    EXPECT_EQ(payment(pay, "ERSTELLT_NAME"), QStringLiteral("Klaus Becker"));
    EXPECT_EQ(payment(pay, "WAEHRUNG"), QStringLiteral("€"));
    EXPECT_EQ(openItems(doc), 0) << "paid with discount, nothing is open";
    EXPECT_EQ(k.PayName(), QStringLiteral("Bar"));
    EXPECT_EQ(cents(k.TSEDaten().Brutto[4]), 10000);
    EXPECT_EQ(cents(k.TSEDaten().Brutto[1]), 10000);
    EXPECT_EQ(tseEnd(doc, "ZAHLUNG_ID").toInt(), pay);
    EXPECT_EQ(tseEnd(doc, "QUELLE").toInt(), 3);
}

TEST_F(Payments, CreditNotesAndPurchaseInvoicesPayOut)
{
    TKIVOKasse k(m_dm.get());
    const qint32 credit = document(4, 50);
    ASSERT_TRUE(payInvoice(k, credit, 1, 50, 50, 0)) << k.ErrorInfo().toStdString();
    EXPECT_EQ(cents(payment(k.LastInsertId(), "BETRAG").toDouble()), -5000);
    EXPECT_EQ(payment(k.LastInsertId(), "VERW_ZWECK"), QStringLiteral("ZE VK-GS Max Mustermann"));
    EXPECT_EQ(cents(k.TSEDaten().Brutto[4]), -5000);
    EXPECT_EQ(cents(k.TSEDaten().Brutto[1]), 5000) << "a credit note's sums as stored";

    const qint32 purchase = document(5, 30);
    ASSERT_TRUE(payInvoice(k, purchase, 6, 30, 30, 0.60)) << k.ErrorInfo().toStdString();
    EXPECT_EQ(cents(payment(k.LastInsertId(), "BETRAG").toDouble()), -3000);
    EXPECT_EQ(cents(payment(k.LastInsertId(), "SKONTO_BETRAG").toDouble()), -60);
    EXPECT_EQ(payment(k.LastInsertId(), "FIBU_KTO").toInt(), 1460) << "EC card books to its FIBU_KONTEN account";
    EXPECT_EQ(cents(k.TSEDaten().Brutto[1]), -3000);
    EXPECT_EQ(cents(k.TSEDaten().Brutto[4]), -3000);
}

TEST_F(Payments, RefusalsWriteNothing)
{
    TKIVOKasse k(m_dm.get());
    const int payments = count(QStringLiteral("SELECT COUNT(*) FROM ZAHLUNGEN"));
    const qint64 range = nextNumber(-90, "POS\\\\REPORTNUMBER");

    EXPECT_FALSE(payInvoice(k, 987654, 1, 10, 10, 0)) << "a document that does not exist";
    EXPECT_EQ(k.ErrorInfo(), QStringLiteral("Der Beleg (Nr. 987654) wurde nicht gefunden."));

    const qint32 doc = document(3, 40);
    ASSERT_TRUE(payInvoice(k, doc, 1, 40, 40, 0));
    const int afterFirst = count(QStringLiteral("SELECT COUNT(*) FROM ZAHLUNGEN"));
    const qint64 rangeAfterFirst = nextNumber(-90, "POS\\\\REPORTNUMBER");
    k.SetErrorInfo(QString());
    EXPECT_FALSE(payInvoice(k, doc, 1, 10, 10, 0)) << "nothing is open any more";
    EXPECT_EQ(k.ErrorInfo(), QStringLiteral("Der Beleg RE-4000 ist bereits bezahlt."));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZAHLUNGEN")), afterFirst);
    EXPECT_EQ(nextNumber(-90, "POS\\\\REPORTNUMBER"), rangeAfterFirst);
    EXPECT_EQ(afterFirst, payments + 1);
    EXPECT_EQ(rangeAfterFirst, range + 1);

    // a payment method without a positive account books nothing and says nothing of its own
    exec(QStringLiteral("INSERT INTO ZAHLUNGSARTEN (REC_ID, NAME, FIBU_KONTEN) VALUES (77, 'Gutschein', '0,1200')"));
    k.SetErrorInfo(QStringLiteral("alt"));
    EXPECT_FALSE(payInvoice(k, document(3, 10), 77, 10, 10, 0));
    EXPECT_EQ(k.BankAccount(), 0);
    EXPECT_EQ(k.ErrorInfo(), QStringLiteral("alt"));
    // an account that is no whole number is refused with its text
    exec(QStringLiteral("INSERT INTO ZAHLUNGSARTEN (REC_ID, NAME, FIBU_KONTEN) VALUES (78, 'Scheck alt', 'x12')"));
    EXPECT_FALSE(payInvoice(k, document(3, 10), 78, 10, 10, 0));
    EXPECT_TRUE(k.ErrorInfo().contains(QStringLiteral("x12")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZAHLUNGEN")), afterFirst);
}

// A payment the database refuses ends its TSE transaction with the refusal as its error, as a booking does.
TEST_F(Payments, ARefusedPaymentFinishesItsTseTransactionWithItsError)
{
    TKIVOKasse k(m_dm.get());
    const qint32 doc = document(3, 25);
    exec(QStringLiteral("CREATE TRIGGER REFUSE_PAYMENT BEFORE INSERT ON ZAHLUNGEN FOR EACH ROW SIGNAL SQLSTATE "
                        "'45000' SET MESSAGE_TEXT = 'Zahlung gesperrt'"));
    const bool paid = payInvoice(k, doc, 1, 25, 25, 0);
    exec(QStringLiteral("DROP TRIGGER REFUSE_PAYMENT"));
    EXPECT_FALSE(paid);
    EXPECT_TRUE(k.ErrorInfo().contains(QStringLiteral("Zahlung gesperrt"))) << k.ErrorInfo().toStdString();
    EXPECT_EQ(tseEnd(doc, "TSE_TA_FEHLER"), k.ErrorInfo());
    EXPECT_EQ(tseEnd(doc, "ZAHLUNG_ID").toInt(), -1);
    // and a document already paid: its refusal is the error of the finish as well
    ASSERT_TRUE(payInvoice(k, doc, 1, 25, 25, 0));
    EXPECT_EQ(tseEnd(doc, "TSE_TA_FEHLER"), QString());
    EXPECT_FALSE(payInvoice(k, doc, 1, 5, 5, 0));
    EXPECT_FALSE(k.ErrorInfo().isEmpty());
    EXPECT_EQ(tseEnd(doc, "TSE_TA_FEHLER"), k.ErrorInfo());
}

TEST_F(Payments, AReversalNegatesThePaymentAndReopensTheDocument)
{
    const qint32 doc = document(3, 80);
    TKIVOKasse k(m_dm.get());
    ASSERT_TRUE(payInvoice(k, doc, 1, 30, 50, 0));
    const qint32 first = k.LastInsertId();
    ASSERT_TRUE(payInvoice(k, doc, 6, 20, 20, 0));
    const qint32 second = k.LastInsertId();
    exec(QStringLiteral("UPDATE JOURNAL SET BEZAHLT_KASSE='N', STADIUM=2 WHERE REC_ID=%1").arg(doc));
    EXPECT_EQ(openItems(doc), 1);

    const qint32 back = k.CancelPayment(first, 2, false);
    ASSERT_GT(back, 0) << m_boxes.errors.join(u'|').toStdString();
    EXPECT_EQ(cents(payment(back, "BETRAG").toDouble()), -3000);
    EXPECT_EQ(cents(payment(back, "GEGEBEN").toDouble()), -5000);
    EXPECT_EQ(payment(back, "STORNO").toInt(), 2);
    EXPECT_EQ(payment(back, "REFERENZ_ID").toInt(), first);
    EXPECT_EQ(payment(back, "STORNOGRUND"), QStringLiteral("Zahlung rückgängig"));
    EXPECT_EQ(payment(back, "VERW_ZWECK"), QStringLiteral("ZE VK-RE Max Mustermann -Storno-"));
    EXPECT_EQ(payment(back, "KASSEN_ID").toInt(), 2);
    EXPECT_EQ(payment(back, "FIBU_KTO").toInt(), 1600);
    EXPECT_EQ(payment(back, "ZAHLBELEG"), k.Recordnumber());
    EXPECT_EQ(payment(first, "STORNO").toInt(), 2);
    EXPECT_EQ(payment(first, "REFERENZ_ID").toInt(), back);
    EXPECT_EQ(journal(doc, "STADIUM").toInt(), stTeilzahlung) << "a booked payment is left";
    EXPECT_EQ(journal(doc, "BEZAHLT_KASSE"), QStringLiteral("Y"));
    EXPECT_EQ(number(QStringLiteral("SELECT GEZAHLT FROM JOURNAL_OP WHERE JOURNAL_ID=%1").arg(doc)), 20);
    // the TSE records the reversed amount as the payment did
    EXPECT_EQ(cents(k.TSEDaten().Brutto[4]), -3000);
    EXPECT_EQ(cents(k.TSEDaten().Brutto[1]), -8000);
    EXPECT_EQ(tseEnd(doc, "ZAHLUNG_ID").toInt(), back);

    // reversed once, never twice
    EXPECT_EQ(k.CancelPayment(first, 2, false), -1);
    EXPECT_EQ(k.CancelPayment(back, 2, false), -1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZAHLUNGEN WHERE REFERENZ_ID=%1").arg(first)), 1);
    EXPECT_EQ(k.CancelPayment(0, 2, false), -1);

    ASSERT_GT(k.CancelPayment(second, 2, false), 0);
    EXPECT_EQ(journal(doc, "STADIUM").toInt(), stGebucht) << "no booked payment is left";
    EXPECT_EQ(number(QStringLiteral("SELECT GEZAHLT FROM JOURNAL_OP WHERE JOURNAL_ID=%1").arg(doc)), 0);
}

} // namespace

namespace {

// Under RKSV a payment document takes its number from the receipt range and signs the amount; its reversal signs
// the reversed payment's amount negated (what the payment recorded), not the cash handed over.
TEST_F(Payments, RksvPaymentsAndReversalsAreSigned)
{
    FakeRksv rksv;
    m_dm->RKSV = &rksv;
    const qint32 doc = document(3, 60);
    const qint64 range22 = nextNumber(22);
    TKIVOKasse k(m_dm.get());
    m_dm->StartTransaction(3, doc);
    ASSERT_TRUE(k.PayInvoice(doc, 1, 1, 60, 100, 0, true)) << k.ErrorInfo().toStdString();
    EXPECT_EQ(k.Recordnumber(), QStringLiteral("%1").arg(range22, 6, 10, QLatin1Char('0')));
    EXPECT_EQ(nextNumber(22), range22 + 1);
    EXPECT_EQ(cents(rksv.null), 6000);
    EXPECT_EQ(rksv.quelle, 3);
    EXPECT_EQ(rksv.fremdId, k.LastInsertId());

    rksv = FakeRksv();
    rksv.sigFail = true;
    const qint32 back = k.CancelPayment(k.LastInsertId(), 1, true);
    ASSERT_GT(back, 0);
    EXPECT_EQ(cents(rksv.null), -6000);
    EXPECT_EQ(payment(back, "SIG_AUSGEFALLEN"), QStringLiteral("Y"));

    // a payment whose signature fails is not written
    rksv = FakeRksv();
    rksv.proceedOk = false;
    const int payments = count(QStringLiteral("SELECT COUNT(*) FROM ZAHLUNGEN"));
    EXPECT_FALSE(k.PayInvoice(doc, 1, 1, 60, 60, 0, true));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZAHLUNGEN")), payments);
    m_dm->RKSV = nullptr;
}

} // namespace
