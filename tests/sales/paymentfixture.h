#pragma once
// The payment dialog on the sales window's open receipt: a host that records what the dialog asks of the window
// (bookings, reprints, display screens, sounds), articles of chosen gross prices, and a back-office document
// loaded into the receipt datasets as the invoice payment mode does.
#include "sales/frmzahlung.h"
#include "tests/sales/salesfixture.h"

#include "platform/rtl/format.h"
#include "ui/vexaedit.h"

#include <QDir>
#include <QLabel>

namespace kivo::test {

class FakePaymentHost : public IPaymentHost
{
public:
    struct Booking
    {
        qint32 method;
        double payed, change, toPay, changeMoney;
        qint32 payTyp;
    };
    QList<Booking> bookings;
    bool booked = true;
    int prints = 0;
    bool useInvoicePrint = false;
    int sounds = 0;
    QStringList display;
    TDisplayDriver driver;
    bool signaturOk = true, isFirst = true;
    QString zertifikat = QStringLiteral("CERT-1");
    int removedCounters = 0;

    FakePaymentHost()
    {
        driver.Bild20 = QStringLiteral("20|%0:.2f|%1:.2f|%2:s");
        driver.Bild25 = QStringLiteral("25|%0:.2f|%1:.2f|%2:s|%3:s");
        driver.Bild30 = QStringLiteral("30|%0:.2f|%1:.2f|%2:s|%3:.2f|%4:.2f|%5:s");
        driver.Bild35 = QStringLiteral("35|%0:.2f|%1:.2f|%2:s|%3:.2f|%4:.2f|%5:s");
    }
    void BookReceipt(qint32 m, double p, double c, double t, double cm, qint32 pt) override
    {
        bookings.append({m, p, c, t, cm, pt});
    }
    bool Booked() const override { return booked; }
    void PrintLastReceipt() override { ++prints; }
    void SetUseInvoicePrint(bool Value) override { useInvoicePrint = Value; }
    void PlayInfoSound() override { ++sounds; }
    const TDisplayDriver &PaymentDisplayDriver() const override { return driver; }
    void SendPaymentDisplay(const QString &Screen, const QList<rtl::FormatArg> &Data) override
    {
        display << rtl::Format(Screen, Data);
    }
    bool RKSVSignaturOk() override { return signaturOk; }
    QString RKSVZertifikatNr() override { return zertifikat; }
    bool RKSVIsFirst() override { return isFirst; }
    void RKSVRemoveUmsatzzaehler() override { ++removedCounters; }
};

class PaymentTest : public SalesWindowTest
{
protected:
    // An article of the given gross price (19 %), barcode 49000000000nn.
    QString article(int id, double gross)
    {
        const QString code = QStringLiteral("490000000%1").arg(id, 4, 10, QLatin1Char('0'));
        s_db->exec(QStringLiteral("INSERT INTO ARTIKEL (REC_ID, ARTIKELTYP, ARTNUM, MATCHCODE, BARCODE, WARENGRUPPE, "
                                  "KURZNAME, KAS_NAME, LANGNAME, ME_ID, EK_PREIS, VK1, VK1B, STEUER_CODE, MENGE_AKT, "
                                  "MENGE_START, MENGE_MIN, MENGE_FLAG, SN_FLAG, FSK18_FLAG) VALUES (%1, 'N', 'A%1', "
                                  "'ART%1', '%2', 1, 'Artikel %1', 'Artikel %1', 'Artikel %1', 1, 0.1, %3, %4, 1, "
                                  "100, 100, 0, 0, 'N', 'N')")
                       .arg(id)
                       .arg(code)
                       .arg(gross / 1.19, 0, 'f', 4)
                       .arg(gross, 0, 'f', 2));
        return code;
    }
    // Starts the window and puts one line of the given gross price on the receipt.
    void receiptOf(double gross)
    {
        start();
        ASSERT_FALSE(dm->InClose()) << shownTexts().join(u'|').toStdString();
        scan(article(900, gross));
        ASSERT_EQ(lines(), 1) << shownTexts().join(u'|').toStdString();
        dm->EnsureHeaderSums();
    }
    double bsumme() { return dm->qryJournal.FieldByName(QStringLiteral("BSUMME")).AsFloat(); }
    // Loads a back-office document (QUELLE 3 invoice, 4 credit note, 5 purchase invoice) into the header dataset
    // with the amount paid so far, as the invoice payment mode does.
    void document(int quelle, double total, double paid, int days = 0, double skonto = 0, int daysAgo = 0)
    {
        s_db->exec(QStringLiteral("INSERT INTO JOURNAL (REC_ID, QUELLE, QUELLE_SUB, VRENUM, BSUMME, NSUMME, BSUMME_1, "
                                  "MWST_1, MWST_2, STADIUM, GEGENKONTO, KUN_NAME1, WAEHRUNG, SOLL_STAGE, SOLL_SKONTO, "
                                  "RDATUM, TERM_ID, ADDR_ID) VALUES (7000, %1, 1, 'RE-7000', %2, %3, %2, 19, 7, 2, "
                                  "8400, 'Max Mustermann', 'EUR', %4, %5, CURDATE() - INTERVAL %6 DAY, 0, 1)")
                       .arg(quelle)
                       .arg(total, 0, 'f', 2)
                       .arg(total / 1.19, 0, 'f', 2)
                       .arg(days)
                       .arg(skonto, 0, 'f', 2)
                       .arg(daysAgo));
        s_db->exec(QStringLiteral("DELETE FROM JOURNALPOS WHERE JOURNAL_ID=7000"));
        s_db->exec(QStringLiteral("INSERT INTO JOURNALPOS (JOURNAL_ID, QUELLE, QUELLE_SUB, POSITION, ARTIKELTYP, "
                                  "ARTIKEL_ID, MENGE, EPREIS, GPREIS, STEUER_CODE, BEZEICHNUNG, GEBUCHT) VALUES "
                                  "(7000, %1, 1, 1, 'N', 1, 1, %2, %2, 1, 'Leistung', 'Y')")
                       .arg(quelle)
                       .arg(total, 0, 'f', 2));
        dm->qryJournal.Close();
        dm->qryJournal.SQL().SetText(
            QStringLiteral("SELECT *, %1 AS GEZAHLT FROM JOURNAL WHERE REC_ID=7000 AND TERM_ID<>:TID")
                .arg(paid, 0, 'f', 2));
        dm->qryJournal.Open();
    }
    void makeDialog(bool isInvoice = false, int globaldiscount = TfrmZahlung::gdOneLine,
                    int choice = TfrmZahlung::pcCash)
    {
        stopModalGuard();
        dlg = std::make_unique<TfrmZahlung>(*dm, host);
        dlg->SetIsInvoice(isInvoice);
        dlg->SetGlobaldiscount(globaldiscount);
        dlg->SetPaymentChoice(choice);
        dlg->show();
        dlg->activateWindow();
        dlg->FormShow();
        QCoreApplication::processEvents();
    }
    // The payment dialog is the modal window these tests expect: the fixture's guard must not close it.
    void stopModalGuard()
    {
        if (modalGuard)
            modalGuard->stop();
    }
    void pay(double amount) { dlg->edPayed->SetFloatValue(amount); }
    void grab(const QString &name)
    {
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/grabs");
        QDir().mkpath(dir);
        dlg->grab().save(dir + QStringLiteral("/") + name + QStringLiteral(".png"));
    }
    FakePaymentHost host;
    std::unique_ptr<TfrmZahlung> dlg;

    void TearDown() override
    {
        dlg.reset();
        SalesWindowTest::TearDown();
    }
};

} // namespace kivo::test
