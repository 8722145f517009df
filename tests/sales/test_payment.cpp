// Paying at the sales window end to end against the private server, the software TSE and a pseudo-terminal
// receipt printer: cash with change, exact cash, EC and credit card, the printed bytes and the drawer code, the
// TSE end row of a receipt, a parked and an aborted receipt, taking a parked receipt back, the receipt file sent
// to COM and LPT ports, and the next empty receipt after each end.
#include "tests/sales/paymentfixture.h"
#include "tests/support/ptypair.h"

#include "output/forms/frmprint.h"
#include "output/kivoreceipt.h"
#include "output/serial.h"
#include "platform/rtl/floatformat.h"
#include "tests/support/pdftools.h"
#include "ui/vexabutton.h"

#include <QFile>
#include <QFileInfo>

using namespace kivo;
using namespace kivo::test;

namespace {
const QString kWasser = QStringLiteral("4000000000013");
const QString kSaft = QStringLiteral("4000000000020");
const QByteArray kDrawer("\x1Bp\x00\x19\xFA", 5);
} // namespace

class TillPaymentTest : public PaymentTest
{
protected:
    void SetUp() override
    {
        PaymentTest::SetUp();
        pty = std::make_unique<PtyPair>(s_dir->path(), QStringLiteral("prn"));
        mapFile = s_dir->path() + QStringLiteral("/ports.ini");
        lptFile = s_dir->path() + QStringLiteral("/lp0.out");
        QFile f(mapFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((QStringLiteral("COM7=") + pty->nodeA() + QStringLiteral("\nLPT1=") + lptFile + u'\n').toUtf8());
        f.close();
        qputenv("KIVO_PORTS_MAP", mapFile.toLocal8Bit());
        COMManager().RecheckPorts();
        for (const auto &[name, value] :
             std::initializer_list<std::pair<const char *, const char *>>{{"DEFAULT", "Epson TM-T88"},
                                                                          {"INIT", "\\x1B\\x40"},
                                                                          {"ABSCHNEIDEN", "\\x1DV\\x00"},
                                                                          {"RLFEED", "\\x0A"},
                                                                          {"SCHUBLADE_AUF", "\\x1Bp\\x00\\x19\\xFA"}})
            s_db->exec(
                QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, VAL_CHAR, VAL_TYP) VALUES "
                               "('TREIBER\\\\BONDRUCKER\\\\EPSON', '%1', '%2', 1)")
                    .arg(QString::fromLatin1(name), QString::fromLatin1(value).replace(u'\\', QStringLiteral("\\\\"))));
        setTill("BONDRUCKER", 1);
        setTill("SOFORTDRUCK", 1);
        setTillText("DRUCKERTREIBER", QStringLiteral("EPSON"));
        setTillText("DRUCKERPORT", QStringLiteral("COM7"));
        setTillText("DRUCKERPORTPARA", QStringLiteral("9600,8,N,1"));
    }
    void TearDown() override
    {
        PaymentTest::TearDown();
        pty.reset();
        releasePorts();
    }
    // Opens the payment dialog from the window and lets Drive act in it while it is showing modally.
    void payWith(const std::function<void(TfrmZahlung &)> &Drive)
    {
        stopModalGuard();
        bool shownModal = false;
        win->OnPaymentShown = [&](TfrmZahlung &f) {
            shownModal = true;
            Drive(f);
            if (f.isVisible())
                f.btnAbort->click();
        };
        win->btnPayClick();
        EXPECT_TRUE(shownModal);
    }
    QVariant journal(qint32 id, const char *column)
    {
        return scalar(
            QStringLiteral("SELECT %1 FROM JOURNAL WHERE REC_ID=%2").arg(QString::fromLatin1(column)).arg(id));
    }
    // A code of the printer driver as the back office stores it (backslash escapes as text).
    static void setDriverCode(const char *name, const char *value)
    {
        s_db->exec(
            QStringLiteral("UPDATE REGISTRY SET VAL_CHAR='%2' WHERE MAINKEY='TREIBER\\\\BONDRUCKER\\\\EPSON' "
                           "AND NAME='%1'")
                .arg(QString::fromLatin1(name), QString::fromLatin1(value).replace(u'\\', QStringLiteral("\\\\"))));
    }
    // Pays the open receipt in cash.
    void payCash(double Amount)
    {
        payWith([Amount](TfrmZahlung &f) {
            f.edPayed->SetFloatValue(Amount);
            f.btnApplyClick();
        });
    }
    QString endRow(qint32 id, const char *column)
    {
        return scalar(QStringLiteral("SELECT %1 FROM TSE_LOG WHERE JOURNAL_ID=%2 AND TYP_FLAG='E'")
                          .arg(QString::fromLatin1(column))
                          .arg(id))
            .toString();
    }
    std::unique_ptr<PtyPair> pty;
    QString mapFile, lptFile;
};

TEST_F(TillPaymentTest, ACashSaleWithChangeIsBookedPrintedAndOpensTheDrawer)
{
    start();
    ASSERT_FALSE(dm->InClose()) << shownTexts().join(u'|').toStdString();
    ASSERT_EQ(win->PrinterPort(), QStringLiteral("COM7"));
    scan(kWasser);
    scan(kSaft);
    ASSERT_EQ(lines(), 2);
    const qint32 id = dm->JournalID();
    pty->drainB(100);
    const double total = bsumme();
    ASSERT_GT(total, 1.0);
    payWith([total](TfrmZahlung &f) {
        EXPECT_EQ(f.TotalText(), rtl::FormatFloat(QStringLiteral(",#0.00"), total) + QStringLiteral(" €"));
        f.edPayed->SetFloatValue(5.00);
        EXPECT_EQ(f.ChangeText(), rtl::FormatFloat(QStringLiteral(",#0.00"), 5.00 - total) + QStringLiteral(" €"));
        f.btnApplyClick();
        EXPECT_EQ(f.btnAbort->text(), QStringLiteral("Schließen"));
        EXPECT_TRUE(f.btnPrint->isEnabled());
    });
    EXPECT_TRUE(win->Gebucht());
    // booked: number, hash, payment method, the till's own receipt again
    const QString number = journal(id, "VRENUM").toString();
    EXPECT_FALSE(number.isEmpty());
    EXPECT_EQ(win->LastReceiptNumber(), number);
    EXPECT_EQ(win->LastReceiptId(), id);
    EXPECT_FALSE(journal(id, "HASHSUM").toString().isEmpty());
    EXPECT_EQ(journal(id, "ZAHLART").toInt(), zaBar);
    EXPECT_EQ(journal(id, "TERM_ID").toInt(), 1);
    EXPECT_EQ(endRow(id, "BON_TYP"), QStringLiteral("Beleg"));
    EXPECT_EQ(endRow(id, "TSE_TA_VORGANGSART"), QStringLiteral("Kassenbeleg-V1"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM KASSE_LOG WHERE QUELLE=1")).toInt(), 1);
    // the drawer pulse, then the receipt itself on the printer
    const QByteArray printed = pty->drainB(600);
    const qsizetype drawer = printed.indexOf(kDrawer);
    EXPECT_GE(drawer, 0);
    EXPECT_GT(printed.indexOf(QByteArray("Mineralwasser")), drawer);
    EXPECT_GE(printed.indexOf(QByteArray("Apfelsaft")), 0);
    EXPECT_GE(printed.indexOf(number.toLatin1()), 0);
    EXPECT_GE(printed.indexOf(QByteArray("\x1B\x40")), 0);
    // the next empty receipt
    EXPECT_NE(dm->JournalID(), id);
    EXPECT_EQ(lines(), 0);
    EXPECT_TRUE(win->btnPrintLastReceipt->isEnabled());
    // the menu command sends the last receipt again
    win->printReceipt(win->miPrintLastReceipt);
    EXPECT_GE(pty->drainB(400).indexOf(QByteArray("Apfelsaft")), 0);
}

TEST_F(TillPaymentTest, ExactCashAndCardsBookTheirPaymentMethods)
{
    start();
    struct Case
    {
        int tag;
        qint32 zahlart;
    };
    for (const Case &c : {Case{TfrmZahlung::tagCashMatching, zaBar}, Case{TfrmZahlung::tagEcCard, zaECKarte},
                          Case{TfrmZahlung::tagCreditCard, zaKreditkarte}}) {
        SCOPED_TRACE(c.zahlart);
        scan(kSaft);
        const qint32 id = dm->JournalID();
        payWith([&](TfrmZahlung &f) {
            f.SelectPaymentMethod(c.tag);
            f.btnApplyClick();
        });
        EXPECT_EQ(journal(id, "ZAHLART").toInt(), c.zahlart);
        EXPECT_FALSE(journal(id, "VRENUM").toString().isEmpty());
        EXPECT_EQ(endRow(id, "BON_TYP"), QStringLiteral("Beleg"));
        EXPECT_NE(dm->JournalID(), id);
        EXPECT_EQ(lines(), 0);
    }
}

TEST_F(TillPaymentTest, CancellingThePaymentBooksNothingAndKeepsTheReceipt)
{
    start();
    scan(kSaft);
    const qint32 id = dm->JournalID();
    payWith([](TfrmZahlung &f) { f.edPayed->SetFloatValue(1.00); });
    EXPECT_FALSE(win->Gebucht());
    EXPECT_TRUE(journal(id, "VRENUM").toString().isEmpty());
    EXPECT_EQ(dm->JournalID(), id);
    EXPECT_EQ(lines(), 1);
}

TEST_F(TillPaymentTest, AParkedReceiptLeavesTheTillAndComesBack)
{
    start();
    scan(kWasser);
    scan(kSaft);
    const qint32 id = dm->JournalID();
    win->ParkReceipt();
    EXPECT_EQ(journal(id, "TERM_ID").toInt(), 99999);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE JOURNAL_ID=%1 AND JOURNAL_SRC=-1").arg(id))
                  .toInt(),
              2);
    EXPECT_EQ(endRow(id, "BON_TYP"), QStringLiteral("Bestellung"));
    EXPECT_EQ(endRow(id, "TSE_TA_VORGANGSART"), QStringLiteral("Bestellung-V1"));
    EXPECT_EQ(win->LastParkedReceipt(), id);
    EXPECT_NE(dm->JournalID(), id);
    EXPECT_EQ(lines(), 0);
    // parking an empty receipt changes nothing
    const qint32 empty = dm->JournalID();
    win->ParkReceipt();
    EXPECT_EQ(journal(empty, "TERM_ID").toInt(), 1);
    // taken back: the empty receipt goes, the parked one is the till's open receipt again
    win->SetLastParkedReceipt(id);
    win->ReloadParkedReceipt();
    EXPECT_EQ(dm->JournalID(), id);
    EXPECT_EQ(lines(), 2);
    EXPECT_EQ(journal(id, "TERM_ID").toInt(), 1);
}

TEST_F(TillPaymentTest, AnAbortedReceiptRecordsItsReasonAndTheTSEAbort)
{
    start();
    scan(kSaft);
    const qint32 id = dm->JournalID();
    message.answers.push_back(prBtnOk); // "Soll der Bon wirklich storniert werden?"
    win->AskAbortReason = [](QString &reason) {
        reason.clear();
        return true;
    };
    win->AbortReceipt(false);
    EXPECT_TRUE(shown(QStringLiteral("Soll der Bon wirklich storniert werden?")));
    EXPECT_EQ(journal(id, "STORNO_INFO").toString(), QStringLiteral("Belegabbruch"));
    EXPECT_EQ(endRow(id, "BON_TYP"), QStringLiteral("AVBelegabbruch"));
    EXPECT_NE(dm->JournalID(), id);
    EXPECT_EQ(lines(), 0);
    // answered no: nothing happens
    scan(kSaft);
    const qint32 next = dm->JournalID();
    win->AbortReceipt(false);
    EXPECT_EQ(dm->JournalID(), next);
    EXPECT_EQ(lines(), 1);
}

TEST_F(TillPaymentTest, ADrawerCodeThatCannotBeDecodedIsTheDrawersErrorAndTheSaleIsBookedAndPrinted)
{
    setDriverCode("SCHUBLADE_AUF", "\\x1Bp\\400");
    start();
    ASSERT_FALSE(dm->InClose()) << shownTexts().join(u'|').toStdString();
    scan(kWasser);
    const qint32 id = dm->JournalID();
    pty->drainB(100);
    payCash(5.00);
    EXPECT_TRUE(win->Gebucht());
    EXPECT_FALSE(journal(id, "VRENUM").toString().isEmpty());
    EXPECT_TRUE(win->DeviceError().startsWith(QStringLiteral("Die Kassenlade konnte nicht geöffnet werden: ")))
        << win->DeviceError().toStdString();
    EXPECT_TRUE(win->DeviceError().contains(QStringLiteral("Konstante zu gross")));
    EXPECT_GE(pty->drainB(600).indexOf(QByteArray("Mineralwasser")), 0);
    EXPECT_TRUE(win->btnPrintLastReceipt->isEnabled());
    EXPECT_FALSE(shown(QStringLiteral("Konstante zu gross")));

    // the drawer button and the menu's reprint of a file with such a code: the device's error, no exception
    EXPECT_NO_THROW(win->OeffneLade(loManuell));
    EXPECT_TRUE(win->DeviceError().startsWith(QStringLiteral("Die Kassenlade konnte nicht geöffnet werden: ")));
    const QString file =
        TKIVOReceipt::ReceiptFile(dm->Clients->Settings.PublicDirectory, QStringLiteral("BON_"), QStringLiteral("1"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Summe \\400 2,08\r\n");
    }
    EXPECT_NO_THROW(win->printReceipt(win->miPrintLastReceipt));
    EXPECT_TRUE(win->DeviceError().startsWith(QStringLiteral("Fehler beim Drucken auf COM7: ")))
        << win->DeviceError().toStdString();
}

TEST_F(TillPaymentTest, AnInitCodeThatCannotBeDecodedStartsTheTillWithoutItsPrinter)
{
    setDriverCode("INIT", "\\x1B\\400");
    EXPECT_NO_THROW(start());
    ASSERT_FALSE(dm->InClose()) << shownTexts().join(u'|').toStdString();
    EXPECT_TRUE(win->DeviceError().startsWith(QStringLiteral("Fehler beim Initialisieren des Druckers: ")))
        << win->DeviceError().toStdString();
    // it sells; what it cannot print is shown as not printed
    scan(kWasser);
    const qint32 id = dm->JournalID();
    payCash(5.00);
    EXPECT_TRUE(win->Gebucht());
    EXPECT_EQ(journal(id, "QUELLE").toInt(), 3);
    EXPECT_EQ(endRow(id, "BON_TYP"), QStringLiteral("Beleg"));
    EXPECT_TRUE(win->DeviceError().startsWith(QStringLiteral("Fehler beim Drucken auf COM7: ")))
        << win->DeviceError().toStdString();
    EXPECT_EQ(pty->drainB(300), QByteArray());
}

TEST_F(TillPaymentTest, APortThatDoesNotExistFailsWithItsReasonAndNoFileIsMadeInItsPlace)
{
    const QString com = s_dir->path() + QStringLiteral("/ttyGone");
    const QString lpt = s_dir->path() + QStringLiteral("/lpGone");
    {
        QFile f(mapFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((QStringLiteral("COM9=") + com + QStringLiteral("\nLPT1=") + lpt + u'\n').toUtf8());
    }
    COMManager().RecheckPorts();
    setTillText("DRUCKERPORT", QStringLiteral("COM9"));
    start();
    ASSERT_FALSE(dm->InClose()) << shownTexts().join(u'|').toStdString();
    win->OeffneLade(loManuell);
    EXPECT_EQ(win->DeviceError(),
              QStringLiteral("Die Kassenlade konnte nicht geöffnet werden: COM9 ist nicht geöffnet"));
    EXPECT_FALSE(QFileInfo::exists(com));
    // the row stays where it is written, before the pulse
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM KASSE_LOG WHERE QUELLE=2")).toInt(), 1);
    scan(kWasser);
    payCash(5.00);
    EXPECT_TRUE(win->Gebucht());
    EXPECT_EQ(win->DeviceError(), QStringLiteral("Fehler beim Drucken auf COM9: COM9 ist nicht geöffnet"));
    EXPECT_FALSE(QFileInfo::exists(com));

    setTillText("DRUCKERPORT", QStringLiteral("LPT1"));
    win->INIT(isRefresh);
    ASSERT_EQ(win->PrinterPort(), QStringLiteral("LPT1"));
    win->OeffneLade(loManuell);
    EXPECT_TRUE(win->DeviceError().startsWith(QStringLiteral("Die Kassenlade konnte nicht geöffnet werden: LPT1")))
        << win->DeviceError().toStdString();
    const QString file =
        TKIVOReceipt::ReceiptFile(dm->Clients->Settings.PublicDirectory, QStringLiteral("BON_"), QStringLiteral("1"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Summe 2,08\r\n");
    }
    win->SendPrintFile(0);
    EXPECT_TRUE(win->DeviceError().startsWith(QStringLiteral("Fehler beim Drucken auf LPT1: ")))
        << win->DeviceError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(lpt));
}

TEST_F(TillPaymentTest, TheReceiptFileGoesToACOMPortUpToANulAndToAPrinterPortLineByLine)
{
    start();
    const QString file =
        TKIVOReceipt::ReceiptFile(dm->Clients->Settings.PublicDirectory, QStringLiteral("BON_"), QStringLiteral("1"));
    QDir().mkpath(QFileInfo(file).path());
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("Summe \\x1B!\\x30 2,08\r\nEnde\0Rest", 31));
    }
    pty->drainB(100);
    win->SendPrintFile(0);
    const QByteArray com = pty->drainB(400);
    EXPECT_GE(com.indexOf(QByteArray("Summe \x1B!\x30 2,08\r\nEnde")), 0);
    EXPECT_LT(com.indexOf(QByteArray("Rest")), 0);
    // the same file on LPT1 (a device written like a file, here one that exists): each line decoded and ended
    // with a line break
    ASSERT_TRUE(QFile(lptFile).open(QIODevice::WriteOnly));
    setTillText("DRUCKERPORT", QStringLiteral("LPT1"));
    win->INIT(isRefresh);
    ASSERT_EQ(win->PrinterPort(), QStringLiteral("LPT1"));
    win->SendPrintFile(0);
    QFile out(lptFile);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), QByteArray("Summe \x1B!\x30 2,08\r\nEnde\0Rest\r\n", 27));
    // the drawer on LPT1: the driver's code, and a failure is shown, not swallowed
    win->OeffneLade(loManuell);
    out.seek(0);
    EXPECT_EQ(out.readAll(), kDrawer);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM KASSE_LOG WHERE QUELLE=2")).toInt(), 1);
    QFile::remove(lptFile);
    QFile(mapFile).open(QIODevice::WriteOnly | QIODevice::Append) &&
        QFile(mapFile).remove(); // no map: LPT1 is /dev/usb/lp0, which this machine has not
    win->OeffneLade(loManuell);
    EXPECT_TRUE(win->DeviceError().startsWith(QStringLiteral("Die Kassenlade konnte nicht geöffnet werden")));
}

TEST_F(TillPaymentTest, AnInvoicePaidInPartAtTheTillIsMarkedAndItsPaymentBooked)
{
    start();
    document(3, 100.00, 30.00);
    dm->StartTransaction(3, 7000); // as the invoice payment mode does when it loads the document
    ASSERT_TRUE(win->IsInvoice());
    payWith([this](TfrmZahlung &f) {
        EXPECT_EQ(f.lblHead->text(), QStringLiteral("Rechnung RE-7000"));
        f.edPayed->SetFloatValue(50.00);
        message.answers.push_back(prBtnOk); // "Teilzahlung"
        f.edPayedKeyPress(f.edPayed);
        f.btnApplyClick();
    });
    EXPECT_TRUE(win->Gebucht()) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(journal(7000, "BEZAHLT_KASSE").toString(), QStringLiteral("Y"));
    EXPECT_EQ(journal(7000, "STADIUM").toInt(), stTeilzahlung);
    EXPECT_EQ(journal(7000, "KASSEN_ID").toInt(), 1);
    EXPECT_FALSE(journal(7000, "HASHSUM").toString().isEmpty());
    EXPECT_GT(win->LastPayId(), 0);
    EXPECT_EQ(win->LastReceiptNumber(), QStringLiteral("RE-7000"));
    EXPECT_DOUBLE_EQ(
        scalar(QStringLiteral("SELECT BETRAG FROM ZAHLUNGEN WHERE REC_ID=%1").arg(win->LastPayId())).toDouble(), 50.00);
    EXPECT_FALSE(endRow(7000, "BON_TYP").isEmpty());
    // the payment voucher went to the printer
    EXPECT_GE(pty->drainB(600).indexOf(QByteArray("RE-7000")), 0);
}

TEST_F(TillPaymentTest, WithoutAReceiptPrinterTheReceiptPrintsThroughTheTenantsTemplate)
{
    setTill("BONDRUCKER", 0);
    {
        QSqlDatabase c = s_db->connection();
        runSqlFile(c, dbFile(QStringLiteral("demo/60_reports.sql")));
    }
    start();
    ASSERT_FALSE(dm->InClose()) << shownTexts().join(u'|').toStdString();
    const QString pdf = s_dir->path() + QStringLiteral("/receipt.pdf");
    QFile::remove(pdf);
    win->PrintForm()->PrintToFile = pdf;
    scan(kWasser);
    scan(kSaft);
    const qint32 id = dm->JournalID();
    payWith([](TfrmZahlung &f) {
        f.edPayed->SetFloatValue(5.00);
        f.btnApplyClick();
    });
    ASSERT_TRUE(win->Gebucht());
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Mineralwasser"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Apfelsaft")));
    EXPECT_EQ(pdfInfo(pdf, QStringLiteral("Title")),
              QStringLiteral("Kivo-Office Kassenbon Nr.: ") + journal(id, "VRENUM").toString());
    // the menu command prints the last receipt again
    QFile::remove(pdf);
    win->printReceipt(win->miPrintLastReceipt);
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("Apfelsaft")));
}
