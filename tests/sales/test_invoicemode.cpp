// The invoice payment mode: entering it by number and from the document list, the locked screen, credit-note
// signs, leaving it (TSE abort, a new empty receipt), paying the document in full or in part, parking in the mode.
#include "core/kivodocuments.h"
#include "sales/frmvorgangszahlung.h"
#include "tests/sales/paymentfixture.h"
#include "ui/dbkivogrid.h"
#include "ui/vexabutton.h"

#include <QAction>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace kivo::test {

class InvoiceModeTest : public PaymentTest
{
protected:
    // A back-office document with one line of its gross total (19 %).
    static void doc(int id, int quelle, const char *number, double total, int stadium = 2, int sub = 1,
                    double mwst1 = 19)
    {
        s_db->exec(u"INSERT INTO JOURNAL (REC_ID, QUELLE, QUELLE_SUB, VRENUM, BSUMME, BSUMME_1, NSUMME, NSUMME_1, "
                   "MSUMME, MSUMME_1, MWST_0, MWST_1, MWST_2, MWST_3, STADIUM, KUN_NAME1, KUN_ORT, WAEHRUNG, "
                   "RDATUM, TERM_ID, ADDR_ID) VALUES (%1, %2, %3, '%4', %5, %5, %6, %6, %7, %7, 0, %8, 7, 0, %9, "
                   "'Max Mustermann', 'Berlin', 'EUR', NOW() - INTERVAL %1 SECOND, 0, 1)"_s.arg(id)
                       .arg(quelle)
                       .arg(sub)
                       .arg(QString::fromLatin1(number))
                       .arg(total, 0, 'f', 2)
                       .arg(total / 1.19, 0, 'f', 2)
                       .arg(total - total / 1.19, 0, 'f', 2)
                       .arg(mwst1)
                       .arg(stadium));
        s_db->exec(u"INSERT INTO JOURNALPOS (JOURNAL_ID, QUELLE, QUELLE_SUB, POSITION, ARTIKELTYP, ARTIKEL_ID, "
                   "MENGE, EPREIS, GPREIS, STEUER_CODE, BEZEICHNUNG, GEBUCHT) VALUES (%1, %2, 1, 1, 'N', 1, 2, %3, "
                   "%4, 1, 'Leistung', 'Y')"_s.arg(id)
                       .arg(quelle)
                       .arg(total / 2, 0, 'f', 2)
                       .arg(total, 0, 'f', 2));
    }
    void enter(const QString &number)
    {
        win->edInput->setText(number);
        win->miPayInvoiceClick();
    }
    qint32 tseRows(qint32 journal, const char *typ)
    {
        return scalar(u"SELECT COUNT(*) FROM TSE_LOG WHERE JOURNAL_ID=%1 AND TYP_FLAG='%2'"_s.arg(journal).arg(
                          QString::fromLatin1(typ)))
            .toInt();
    }
};

// A number that matches no open document, or several, leaves the till as it is.
TEST_F(InvoiceModeTest, ANumberMustNameExactlyOneOpenDocumentWithTheTenantsRates)
{
    doc(7001, 3, "RE-1", 119.00);
    doc(7002, 3, "RE-OTHERVAT", 119.00, 2, 1, 16);
    doc(7003, 3, "RE-PAID", 119.00, 8);
    doc(7004, 3, "RE-TILL", 119.00, 2, 2);
    doc(7005, 3, "RE-TWICE", 10.00);
    doc(7006, 4, "RE-TWICE", 10.00);
    start();
    const qint32 till = dm->JournalID();
    for (const char *n : {"RE-OTHERVAT", "RE-PAID", "RE-TILL", "RE-NONE"}) {
        SCOPED_TRACE(n);
        enter(QString::fromLatin1(n));
        EXPECT_TRUE(shown(u"Die Rechnung / Gutschrift %1 wurde nicht gefunden."_s.arg(QString::fromLatin1(n))));
        EXPECT_FALSE(win->IsInvoice());
        EXPECT_TRUE(win->edInput->text().isEmpty());
    }
    enter(u"RE-TWICE"_s);
    EXPECT_TRUE(shown(u"Die Vorgangsnummer RE-TWICE wurde mehrfach gefunden."_s));
    EXPECT_FALSE(win->IsInvoice());
    EXPECT_EQ(dm->JournalID(), till);
    EXPECT_EQ(scalar(u"SELECT QUELLE FROM JOURNAL WHERE REC_ID=%1"_s.arg(till)).toInt(), 13);

    // lines on any open receipt of this till refuse the mode; a parked receipt's do not
    struct Case
    {
        int termId;
        bool refused;
    } cases[] = {{99999, false}, {999, true}, {1, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.termId);
        s_db->exec(u"INSERT INTO JOURNAL (REC_ID, QUELLE, QUELLE_SUB, TERM_ID, KASSEN_ID) VALUES (7100, 13, 2, %1, 1)"_s
                       .arg(c.termId));
        s_db->exec(u"INSERT INTO JOURNALPOS (JOURNAL_ID, QUELLE, QUELLE_SUB, MENGE) VALUES (7100, 13, 2, 1)"_s);
        EXPECT_EQ(documents::TillHasOpenLines(dm->Connection, 1), c.refused);
        s_db->exec(u"DELETE FROM JOURNALPOS WHERE JOURNAL_ID=7100"_s);
        s_db->exec(u"DELETE FROM JOURNAL WHERE REC_ID=7100"_s);
    }
    scan(article(900, 5.00));
    enter(u"RE-1"_s);
    EXPECT_TRUE(shown(u"Es bestehen Positionen im aktuellen Bon."_s));
    EXPECT_FALSE(win->IsInvoice());
}

// In the mode the screen is locked, the label names the document and its open amount, the till's empty receipt
// is out of sight; the second click aborts the document's TSE transaction and brings a new empty receipt.
TEST_F(InvoiceModeTest, EnteringLocksTheScreenAndLeavingAbortsAndMakesANewReceipt)
{
    doc(7001, 3, "RE-1", 119.00);
    s_db->exec(u"INSERT INTO ZAHLUNGEN (JOURNAL_ID, BETRAG, SKONTO_BETRAG, GEBUCHT, STORNO) VALUES "
               "(7001, 20, 0, 'Y', 0), (7001, 5, 0, 'S', 0), (7001, 7, 0, 'Y', 1)"_s);
    doc(7002, 4, "GS-1", 50.00);
    start();
    const qint32 till = dm->JournalID();
    struct Control
    {
        TMainControl control;
        bool outside; // enabled outside the mode (chef has every right, Germany)
        // (miChangeVat is left out: the line dataset's scroll sets it from the current line as well)
    } controls[] = {{TMainControl::edInput, true},           {TMainControl::btnChangePrice, true},
                    {TMainControl::btnBonAbbruch, true},     {TMainControl::btnParkReceipt, true},
                    {TMainControl::miDeleteLastPosition, true}, {TMainControl::miFinishInvoice, false},
                    {TMainControl::btnAmountPlus, true}};
    auto enabled = [this](TMainControl c) { return win->ControlEnabled(c); };
    for (const Control &c : controls)
        EXPECT_EQ(enabled(c.control), c.outside) << int(c.control);
    EXPECT_EQ(win->btnPayInvoice->text(), u"Vorgang zahlen");

    enter(u"RE-1"_s);
    ASSERT_TRUE(win->IsInvoice()) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(dm->JournalID(), 7001);
    EXPECT_EQ(lines(), 1);
    for (const Control &c : controls)
        EXPECT_FALSE(enabled(c.control)) << int(c.control);
    EXPECT_FALSE(win->miSelectCustomer->isEnabled());
    EXPECT_EQ(win->btnPayInvoice->text(), u"Vorgang abbrechen");
    EXPECT_EQ(win->miPayInvoice->text(), u"Vorgang zahlen abbrechen");
    EXPECT_TRUE(win->lblInvoiceText->isVisibleTo(win.get()));
    EXPECT_EQ(win->lblInvoiceText->text(), u"Rechnung RE-1 ausgewählt!\r\noffener Betrag: 99,00 €");
    EXPECT_EQ(scalar(u"SELECT QUELLE FROM JOURNAL WHERE REC_ID=%1"_s.arg(till)).toInt(), -13);
    EXPECT_EQ(tseRows(7001, "S"), 1);

    win->miPayInvoiceClick(); // leave
    EXPECT_FALSE(win->IsInvoice());
    EXPECT_EQ(tseRows(7001, "E"), 1);
    EXPECT_EQ(scalar(u"SELECT BON_TYP FROM TSE_LOG WHERE JOURNAL_ID=7001 AND TYP_FLAG='E'"_s).toString(),
              u"AVBelegabbruch");
    EXPECT_NE(dm->JournalID(), till);
    EXPECT_EQ(dm->qryJournal.FieldByName(u"QUELLE"_s).AsInteger(), 13);
    EXPECT_EQ(lines(), 0);
    EXPECT_FALSE(win->lblInvoiceText->isVisibleTo(win.get()));
    for (const Control &c : controls)
        EXPECT_EQ(enabled(c.control), c.outside) << int(c.control);

    // a credit note shows its sums and quantities paid out
    enter(u"GS-1"_s);
    ASSERT_TRUE(win->IsInvoice());
    EXPECT_EQ(qRound(dm->qryJournal.FieldByName(u"BSUMME"_s).AsFloat() * 100), -5000);
    for (const char *f : {"NSUMME", "NSUMME_0", "NSUMME_1", "MSUMME", "BSUMME_1"})
        EXPECT_LE(dm->qryJournal.FieldByName(QString::fromLatin1(f)).AsFloat(), 0) << f;
    EXPECT_EQ(qRound(item("MENGE").AsFloat()), -2);
    EXPECT_EQ(qRound(item("GPREIS").AsFloat() * 100), -5000);
    EXPECT_EQ(win->lblInvoiceText->text(), u"Gutschrift GS-1 ausgewählt!\r\noffener Betrag: -50,00 €");
    // parking in the mode ends it as leaving does
    win->ParkReceipt();
    EXPECT_FALSE(win->IsInvoice());
    EXPECT_EQ(tseRows(7002, "E"), 1);
    EXPECT_EQ(dm->qryJournal.FieldByName(u"QUELLE"_s).AsInteger(), 13);
}

// The document list: kinds, the VAT condition, signs; a typed number is found with Enter, taken with F12.
TEST_F(InvoiceModeTest, TheDocumentListFindsTheChosenDocument)
{
    doc(7001, 3, "RE-1", 119.00);
    doc(7002, 3, "RE-TILL", 10.00, 2, 2);
    doc(7003, 3, "RE-VAT", 10.00, 2, 1, 16);
    doc(7004, 4, "GS-1", 50.00);
    doc(7005, 3, "RE-DUP", 11.00);
    doc(7006, 3, "RE-DUP", 12.00);
    start();
    stopModalGuard();
    TfrmVorgangszahlung *f = win->VorgangszahlungForm();
    f->FormShow();
    f->show();
    EXPECT_EQ(f->qryJournal.RecordCount(), 3); // RE-1 and both RE-DUP
    EXPECT_EQ(f->lblHead->text(), u"Rechnung bezahlen");
    f->edDocumentNumber->setText(u"RE-TILL"_s);
    EXPECT_FALSE(f->FindDocument());
    EXPECT_TRUE(shown(u"Rechnung / Gutschrift mit Belegnummer RE-TILL nicht vorhanden!"_s));
    EXPECT_FALSE(f->btnApply->isEnabled());
    // of two rows with one number, the one the cashier selected
    ASSERT_TRUE(f->qryJournal.Locate(u"REC_ID"_s, 7006));
    ASSERT_TRUE(f->FindDocument());
    EXPECT_EQ(f->RecId(), 7006);
    f->FilterClick(2);
    EXPECT_EQ(f->lblHead->text(), u"Gutschrift auszahlen");
    ASSERT_EQ(f->qryJournal.RecordCount(), 1);
    EXPECT_EQ(f->qryJournal.FieldByName(u"BSUMME"_s).AsFloat(), -50.0);
    EXPECT_EQ(f->qryJournal.FieldByName(u"VKTYP"_s).AsString(), u"Gutschrift");
    {
        const QString dir = QCoreApplication::applicationDirPath() + u"/grabs"_s;
        QDir().mkpath(dir);
        f->grab().save(dir + u"/document_list.png"_s);
    }
    f->hide();

    // from the window: the list opens on invoices again; Enter finds, a second Enter stays, F12 takes
    f->FilterClick(3);
    f->OnShown = [](TfrmVorgangszahlung &d) {
        EXPECT_EQ(d.LastFilterButton(), 1);
        d.edDocumentNumber->setText(u"RE-1"_s);
        QTest::keyClick(d.edDocumentNumber, Qt::Key_Return);
        QTest::keyClick(d.edDocumentNumber, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        QTest::keyClick(&d, Qt::Key_F12);
    };
    win->edInput->clear();
    win->miPayInvoiceClick();
    ASSERT_TRUE(win->IsInvoice()) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(dm->JournalID(), 7001);
    EXPECT_TRUE(f->edDocumentNumber->text().isEmpty());
    win->miPayInvoiceClick();
}

// A full and a partial payment through the payment dialog; the mode ends with the booking.
TEST_F(InvoiceModeTest, APaymentInTheModeIsBookedAndLeavesTheMode)
{
    doc(7001, 3, "RE-1", 100.00);
    doc(7002, 3, "RE-2", 100.00);
    start();
    stopModalGuard();
    struct Case
    {
        const char *number;
        qint32 id;
        double payed;
        qint32 stadium;
    } cases[] = {{"RE-1", 7001, 100.00, stBezahlt}, {"RE-2", 7002, 40.00, stTeilzahlung}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        enter(QString::fromLatin1(c.number));
        ASSERT_TRUE(win->IsInvoice());
        win->OnPaymentShown = [&](TfrmZahlung &z) {
            z.edPayed->SetFloatValue(c.payed);
            if (c.stadium == stTeilzahlung)
                message.answers.push_back(prBtnOk); // "Teilzahlung"
            z.edPayedKeyPress(z.edPayed);
            z.btnApplyClick();
            if (z.isVisible())
                z.btnAbort->click();
        };
        win->btnPayClick();
        EXPECT_TRUE(win->Gebucht()) << shownTexts().join(u'|').toStdString();
        EXPECT_EQ(scalar(u"SELECT STADIUM FROM JOURNAL WHERE REC_ID=%1"_s.arg(c.id)).toInt(), c.stadium);
        EXPECT_EQ(qRound(scalar(u"SELECT SUM(BETRAG) FROM ZAHLUNGEN WHERE JOURNAL_ID=%1"_s.arg(c.id)).toDouble() * 100),
                  qRound(c.payed * 100));
        EXPECT_FALSE(win->IsInvoice());
        EXPECT_EQ(dm->qryJournal.FieldByName(u"QUELLE"_s).AsInteger(), 13);
        EXPECT_FALSE(win->lblInvoiceText->isVisibleTo(win.get()));
    }
}

} // namespace kivo::test
