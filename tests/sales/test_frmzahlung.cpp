// The payment dialog on the sales window's receipt against the private server: change and the Book button, the
// card methods, discounts from a short payment and their limits, partial payment and cash discount of a document,
// the drawer-cash check, exact cash with F12, cleaning up after a cancel, and the customer display steps.
#include "tests/sales/paymentfixture.h"

#include "core/tillsettings.h"
#include "ui/vexabutton.h"

#include <QLabel>

using namespace kivo;
using namespace kivo::test;

TEST_F(PaymentTest, CashShowsTheChangeAndHoldsBackBookingUntilPaid)
{
    receiptOf(12.50);
    makeDialog();
    EXPECT_EQ(dlg->TotalText(), QStringLiteral("12,50 €"));
    EXPECT_EQ(dlg->MethodText(), QStringLiteral("BAR"));
    pay(20.00);
    EXPECT_EQ(dlg->ChangeText(), QStringLiteral("7,50 €"));
    EXPECT_FALSE(dlg->ChangeIsRed());
    EXPECT_TRUE(dlg->btnApply->isEnabled());
    grab(QStringLiteral("zahlung_bar_20"));
    pay(10.00);
    EXPECT_EQ(dlg->ChangeText(), QStringLiteral("-2,50 €"));
    EXPECT_TRUE(dlg->ChangeIsRed());
    EXPECT_FALSE(dlg->btnApply->isEnabled());
    // the banknotes add up in the paid field
    pay(0);
    dlg->KeyClick(TfrmZahlung::tagBanknote + 10);
    dlg->KeyClick(TfrmZahlung::tagBanknote + 5);
    EXPECT_EQ(dlg->edPayed->text(), QStringLiteral("15,00"));
    EXPECT_TRUE(dlg->btnApply->isEnabled());
    dlg->btnApplyClick();
    ASSERT_EQ(host.bookings.size(), 1);
    const auto &b = host.bookings[0];
    EXPECT_EQ(b.method, zaBar);
    EXPECT_DOUBLE_EQ(b.payed, 15.00);
    EXPECT_DOUBLE_EQ(b.toPay, 12.50);
    EXPECT_DOUBLE_EQ(b.changeMoney, 2.50);
    EXPECT_DOUBLE_EQ(b.change, 0.0);
    EXPECT_EQ(b.payTyp, TfrmZahlung::ptyFull);
    // booked once: every input is locked, "Schließen" closes with OK, the reprint is offered
    EXPECT_FALSE(dlg->btnApply->isEnabled());
    EXPECT_FALSE(dlg->edPayed->isEnabled());
    EXPECT_EQ(dlg->btnAbort->text(), QStringLiteral("Schließen"));
    EXPECT_TRUE(dlg->btnPrint->isEnabled());
    dlg->btnApplyClick();
    EXPECT_EQ(host.bookings.size(), 1);
    dlg->btnPrint->click();
    EXPECT_EQ(host.prints, 1);
    EXPECT_FALSE(host.useInvoicePrint);
    dlg->btnAbort->click();
    EXPECT_EQ(dlg->result(), int(QDialog::Accepted));
}

TEST_F(PaymentTest, TheDigitPadTypesIntoTheFocusedField)
{
    receiptOf(12.50);
    makeDialog();
    dlg->edPayed->setFocus();
    dlg->edPayed->selectAll();
    for (int tag : {int(TfrmZahlung::padDigit1) + 1, int(TfrmZahlung::padDigit0), int(TfrmZahlung::padComma),
                    int(TfrmZahlung::padDigit1) + 4}) // "2", "0", ",", "5"
        dlg->KeyClick(tag);
    EXPECT_EQ(dlg->edPayed->text(), QStringLiteral("20,5"));
    EXPECT_EQ(dlg->ChangeText(), QStringLiteral("8,00 €"));
    dlg->KeyClick(TfrmZahlung::padMinus);
    EXPECT_EQ(dlg->edPayed->text(), QStringLiteral("20,5-"));
    dlg->KeyClick(TfrmZahlung::padPlus); // removes it again
    EXPECT_EQ(dlg->edPayed->text(), QStringLiteral("20,5"));
    dlg->KeyClick(TfrmZahlung::padClear);
    EXPECT_EQ(dlg->edPayed->text(), QString());
    QTest::keyClicks(dlg->edPayed, QStringLiteral("1x2.5"));
    EXPECT_EQ(dlg->edPayed->text(), QStringLiteral("12,5")); // letters dropped, the point types the comma
    EXPECT_TRUE(dlg->btnApply->isEnabled());
}

TEST_F(PaymentTest, CardsBookTheDueAmountWithTheirCodes)
{
    struct Case
    {
        int tag;
        qint32 code;
        const char *text;
    };
    for (const Case &c : {Case{TfrmZahlung::tagEcCard, zaECKarte, "EC-KARTE"},
                          Case{TfrmZahlung::tagCreditCard, zaKreditkarte, "KREDITKARTE"},
                          Case{TfrmZahlung::tagCheck, zaScheck, "SCHECK"}}) {
        SCOPED_TRACE(c.text);
        host.bookings.clear();
        if (!win)
            receiptOf(12.50);
        makeDialog();
        dlg->SelectPaymentMethod(c.tag);
        EXPECT_EQ(dlg->MethodText(), QString::fromUtf8(c.text));
        EXPECT_EQ(dlg->edPayed->text(), QStringLiteral("12,50"));
        EXPECT_FALSE(dlg->edPayed->isEnabled());
        EXPECT_FALSE(dlg->edDiscountPercent->isEnabled());
        EXPECT_TRUE(dlg->btnApply->isEnabled());
        dlg->btnApplyClick();
        ASSERT_EQ(host.bookings.size(), 1);
        EXPECT_EQ(host.bookings[0].method, c.code);
        EXPECT_EQ(host.bookings[0].payTyp, TfrmZahlung::ptyFull);
        EXPECT_DOUBLE_EQ(host.bookings[0].toPay, 12.50);
        EXPECT_DOUBLE_EQ(host.bookings[0].payed, 12.50);
        dlg.reset();
    }
}

TEST_F(PaymentTest, AShortCashPaymentBecomesADiscountLine)
{
    receiptOf(12.50);
    makeDialog(false, TfrmZahlung::gdOneLine);
    ASSERT_TRUE(dlg->edDiscountPercent->isEnabled()); // chef has the discount right and 100 % at most
    pay(10.00);
    message.answers.push_back(prBtnOk); // "Wollen Sie einen Rabatt vergeben ?" yes
    dlg->edPayedKeyPress(dlg->edPayed);
    ASSERT_FALSE(message.shown.isEmpty());
    EXPECT_TRUE(message.shown.last().text.contains(QStringLiteral("Wollen Sie einen Rabatt vergeben ?")));
    EXPECT_EQ(host.sounds, 1);
    EXPECT_EQ(dlg->edDiscountPercent->text(), QStringLiteral("20,00"));
    EXPECT_EQ(dlg->edDiscountValue->text(), QStringLiteral("2,50"));
    EXPECT_EQ(lines(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE JOURNAL_ID=%1 AND ARTIKEL_ID=-100 AND "
                                    "BEZEICHNUNG='Rabatt 20 %' AND GPREIS=-2.50")
                         .arg(dm->JournalID()))
                  .toInt(),
              1);
    EXPECT_EQ(qRound64(bsumme() * 100), 1000);
    EXPECT_EQ(dlg->TotalText(), QStringLiteral("10,00 €"));
    EXPECT_TRUE(dlg->btnApply->isEnabled());
    grab(QStringLiteral("zahlung_rabatt"));
    dlg->btnApplyClick();
    ASSERT_EQ(host.bookings.size(), 1);
    EXPECT_EQ(host.bookings[0].payTyp, TfrmZahlung::ptyDiscount);
    EXPECT_DOUBLE_EQ(host.bookings[0].change, 2.50);
    EXPECT_DOUBLE_EQ(host.bookings[0].toPay, 10.00);
}

TEST_F(PaymentTest, DiscountFieldsStayWithinTheirLimitsAndACancelRemovesTheDiscount)
{
    receiptOf(12.50);
    makeDialog(false, TfrmZahlung::gdEveryLine);
    struct Case
    {
        TVEXAEdit *field;
        double typed;
        const char *percent, *value;
    };
    for (const Case &c :
         {Case{dlg->edDiscountPercent, 150, "100,00", "12,50"}, Case{dlg->edDiscountValue, 20, "100,00", "12,50"},
          Case{dlg->edDiscountPercent, -5, "0,00", "0,00"}, Case{dlg->edDiscountValue, 2.5, "20,00", "2,50"}}) {
        SCOPED_TRACE(c.typed);
        c.field->SetFloatValue(c.typed);
        EXPECT_EQ(dlg->edDiscountPercent->text(), QString::fromLatin1(c.percent));
        EXPECT_EQ(dlg->edDiscountValue->text(), QString::fromLatin1(c.value));
    }
    // discount per line: every line carries 20 %
    EXPECT_DOUBLE_EQ(item("RABATT2").AsFloat(), 20.0);
    EXPECT_EQ(qRound64(bsumme() * 100), 1000);
    dlg->btnAbort->click(); // cancel: the discount goes again
    EXPECT_EQ(dlg->result(), int(QDialog::Rejected));
    EXPECT_EQ(scalar(QStringLiteral("SELECT SUM(RABATT2) FROM JOURNALPOS WHERE JOURNAL_ID=%1").arg(dm->JournalID()))
                  .toDouble(),
              0.0);
    dm->EnsureHeaderSums();
    EXPECT_EQ(qRound64(bsumme() * 100), 1250);
}

TEST_F(PaymentTest, ADiscountAboveTheUsersMaximumIsRefused)
{
    receiptOf(12.50);
    dm->Clients->Settings.UserMaxDiscount = 10;
    makeDialog(false, TfrmZahlung::gdOneLine);
    dlg->edDiscountPercent->SetFloatValue(15);
    EXPECT_TRUE(shown(QStringLiteral("Der zu vergebende Rabatt ist höher als der maximal zulässige Rabatt!")));
    EXPECT_EQ(dlg->edDiscountPercent->text(), QStringLiteral("0,00"));
    EXPECT_EQ(lines(), 1);
}

TEST_F(PaymentTest, AnInvoiceIsPaidInPartOrWithCashDiscount)
{
    start();
    for (const bool skonto : {false, true}) {
        SCOPED_TRACE(skonto);
        host.bookings.clear();
        s_db->exec(QStringLiteral("DELETE FROM JOURNAL WHERE REC_ID=7000"));
        document(3, 100.00, 30.00);
        makeDialog(true);
        EXPECT_EQ(dlg->lblHead->text(), QStringLiteral("Rechnung RE-7000"));
        EXPECT_EQ(dlg->TotalText(), QStringLiteral("70,00 €"));
        pay(50.00);
        EXPECT_TRUE(dlg->ChangeIsRed());
        EXPECT_TRUE(dlg->lblPayInfo->isVisible());
        EXPECT_FALSE(dlg->btnApply->isEnabled());
        message.answers.push_back(skonto ? prBtnOption : prBtnOk);
        dlg->edPayedKeyPress(dlg->edPayed);
        EXPECT_EQ(message.shown.last().dialogTyp, pdPayMode);
        EXPECT_TRUE(dlg->btnApply->isEnabled());
        if (skonto)
            EXPECT_EQ(dlg->edDiscountValue->text(), QStringLiteral("20,00"));
        dlg->btnApplyClick();
        ASSERT_EQ(host.bookings.size(), 1);
        const auto &b = host.bookings[0];
        EXPECT_EQ(b.payTyp, skonto ? TfrmZahlung::ptyDiscount : TfrmZahlung::ptyPartial);
        EXPECT_DOUBLE_EQ(b.payed, 50.00);
        EXPECT_DOUBLE_EQ(b.change, skonto ? 20.00 : 0.0);
        EXPECT_DOUBLE_EQ(b.toPay, 50.00);
        dlg.reset();
    }
}

TEST_F(PaymentTest, TheCashDiscountIsPresetWithinItsPeriodOnly)
{
    start();
    for (const int daysAgo : {10, 11}) {
        SCOPED_TRACE(daysAgo);
        s_db->exec(QStringLiteral("DELETE FROM JOURNAL WHERE REC_ID=7000"));
        document(3, 100.00, 0, 10, 3, daysAgo);
        makeDialog(true);
        EXPECT_EQ(dlg->edDiscountPercent->text(), daysAgo == 10 ? QStringLiteral("3,00") : QStringLiteral("0,00"));
        EXPECT_EQ(dlg->TotalText(), daysAgo == 10 ? QStringLiteral("97,00 €") : QStringLiteral("100,00 €"));
        dlg.reset();
    }
}

TEST_F(PaymentTest, ACreditNoteIsPaidOutAtMostWithItsOpenAmountAndOnlyFromTheDrawer)
{
    start();
    document(4, 40.00, 0);
    makeDialog(true);
    EXPECT_EQ(dlg->lblHead->text(), QStringLiteral("Gutschrift RE-7000"));
    EXPECT_FALSE(dlg->btnCheck->isEnabled());
    pay(55.00);
    EXPECT_EQ(dlg->edPayed->text(), QStringLiteral("40,00")); // fell back to the limit
    EXPECT_TRUE(dlg->btnApply->isEnabled());
    // the drawer is empty: the payment out is refused and the dialog stays open
    dlg->btnApplyClick();
    EXPECT_TRUE(shown(QStringLiteral("Der Kassenbestand ist <b>niedriger</b> als die Entnahme!")));
    EXPECT_TRUE(host.bookings.isEmpty());
    EXPECT_TRUE(dlg->btnApply->isEnabled());
    // with 50,00 in the till's cash book the same payment goes through
    s_db->exec(QStringLiteral("INSERT INTO ZAHLUNGEN (QUELLE, SUB_QUELLE, KASSEN_ID, FIBU_KTO, BETRAG, DATUM, STORNO) "
                              "VALUES (99, 0, 1, 1600, 50.00, NOW(), 0)"));
    dlg->btnApplyClick();
    ASSERT_EQ(host.bookings.size(), 1);
    EXPECT_EQ(host.bookings[0].payTyp, TfrmZahlung::ptyFull);
}

TEST_F(PaymentTest, ARefundInCashNeedsTheDrawerAndCardsOnlyWhenAllowed)
{
    receiptOf(-12.50);
    makeDialog();
    EXPECT_FALSE(dlg->btnEcCard->isEnabled());
    EXPECT_FALSE(dlg->btnCheck->isEnabled());
    EXPECT_FALSE(dlg->edDiscountPercent->isEnabled());
    pay(-12.50);
    EXPECT_TRUE(dlg->btnApply->isEnabled());
    dlg->btnApplyClick();
    EXPECT_TRUE(shown(QStringLiteral("Der Kassenbestand ist <b>niedriger</b> als die Entnahme!")));
    EXPECT_TRUE(host.bookings.isEmpty());
}

TEST_F(PaymentTest, ExactCashBooksWithF12AndClosesItself)
{
    receiptOf(12.50);
    makeDialog(false, 2, 1);
    EXPECT_EQ(dlg->MethodText(), QStringLiteral("BAR Passend"));
    EXPECT_EQ(dlg->edPayed->text(), QStringLiteral("12,50"));
    QTest::keyClick(dlg.get(), Qt::Key_F12);
    ASSERT_EQ(host.bookings.size(), 1);
    EXPECT_EQ(host.bookings[0].method, zaBar);
    EXPECT_DOUBLE_EQ(host.bookings[0].changeMoney, 0.0);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), int(QDialog::Accepted));
}

TEST_F(PaymentTest, KeysChooseMethodsAndBanknotesAndTheDisplayFollows)
{
    receiptOf(12.50);
    makeDialog();
    ASSERT_FALSE(host.display.isEmpty());
    EXPECT_EQ(host.display.first(), QStringLiteral("20|10,50|12,50|EUR"));
    QTest::keyClick(dlg.get(), Qt::Key_F2, Qt::AltModifier); // 10
    QTest::keyClick(dlg.get(), Qt::Key_F1, Qt::AltModifier); // 5
    EXPECT_EQ(dlg->edPayed->text(), QStringLiteral("15,00"));
    QTest::keyClick(dlg.get(), Qt::Key_F4, Qt::ControlModifier); // nothing
    EXPECT_EQ(dlg->MethodText(), QStringLiteral("BAR"));
    QTest::keyClick(dlg.get(), Qt::Key_F4);
    EXPECT_EQ(dlg->MethodText(), QStringLiteral("EC-KARTE"));
    EXPECT_EQ(host.display.last(), QStringLiteral("25|10,50|12,50|EC-KARTE|EUR"));
    QTest::keyClick(dlg.get(), Qt::Key_F12);
    ASSERT_EQ(host.bookings.size(), 1);
    EXPECT_EQ(host.display.last(), QStringLiteral("35|10,50|12,50|EC-KARTE|12,50|0,00|EUR"));
}

TEST_F(PaymentTest, RKSVRefusesAnUnregisteredTillAndAReceiptWithoutStartReceipt)
{
    receiptOf(12.50);
    TTillSettings *s = win->frmSettings();
    s->SetUseRKSV(true);
    makeDialog();
    pay(20);
    dlg->btnApplyClick();
    EXPECT_TRUE(shown(QStringLiteral("da die Kasse nicht registriert ist!")));
    s->SetAESBase64Key(QStringLiteral("a2V5"));
    s->SetCertiSerialNumber(QStringLiteral("CERT-1"));
    host.isFirst = false;
    dlg->btnApplyClick();
    EXPECT_TRUE(shown(QStringLiteral("da kein Startbeleg erstellt wurde!")));
    EXPECT_TRUE(host.bookings.isEmpty());
    dlg->SetReceiptType(ntStart); // the start receipt itself, with the registered certificate
    dlg->btnApplyClick();
    EXPECT_EQ(host.bookings.size(), 1);
    s->SetUseRKSV(false);
}
