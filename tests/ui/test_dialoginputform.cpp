// The touch input dialog: layouts per type, keypad sequences, the quantity/total recalculation, clamps and keys.
#include "ui/dialoginputform.h"
#include "ui/vexabutton.h"
#include "ui/vexaedit.h"
#include "ui/vexapanels.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <initializer_list>
#include <memory>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Drives the touch input dialog as a user at the till does and checks what its fields show and
// which text it hands back. A helper sets the start values and the type and waits for an active
// window; the tests then click numbered keypad keys, send keyboard events or press the apply
// button. Keypad keys act on the field that has the focus, which matters for quantities, where a
// change in one field recalculates the other. EditText() is read after the dialog has closed, to
// tell an applied entry from a cancelled one. The layout test also saves a picture of each type.
void SaveShot(QWidget &w, const QString &name)
{
    QDir().mkpath(QStringLiteral("/tmp/kivo-shots"));
    w.grab().save(QStringLiteral("/tmp/kivo-shots/%1.png").arg(name));
}

// Start values for one dialog. The cases may stop after the text: a unit price of 0 then means
// that there is nothing to calculate with, so the total of a quantity stays empty.
struct OpenAs
{
    TKIVOPosInputDialogTyp type;
    const char16_t *editText;
    double unitPrice = 0;
    int deciPoint = 2;
};

// The caller owns the returned dialog, which is already on screen. The tests need the active
// window because they ask for hasFocus() and click keypad keys that write into the focused field.
std::unique_ptr<TfrmInputDialog> Open(const OpenAs &s)
{
    auto dlg = std::make_unique<TfrmInputDialog>();
    dlg->SetEditText(QString::fromUtf16(s.editText));
    dlg->SetUnitPrice(s.unitPrice);
    dlg->SetDeciPoint(s.deciPoint);
    // The type comes after the values it has to show: for piAmount, the quantity 4 and the unit
    // price 2.5 must already appear as the total 10,00 when the dialog opens.
    dlg->SetDialogTyp(s.type);
    dlg->show();
    dlg->activateWindow();
    (void)QTest::qWaitForWindowActive(dlg.get());
    return dlg;
}

// A pseudo key of the tables: drop the selection of the value field, as a tap into the field does.
constexpr int kDeselect = -1;

} // namespace

TEST(InputDialog, LayoutPerType)
{
    // The expected look of one type. The flag for minus is about key 16 being enabled, not
    // visible, and the last member serves both as the picture's file name and as the label of a
    // failed check.
    struct Case
    {
        TKIVOPosInputDialogTyp type;
        int width;
        bool keypad;
        bool minus;
        bool price;
        const char16_t *headline;
        const char16_t *prompt;
        const char *shot;
    };
    const Case cases[] = {
        {piAmount, 620, true, true, true, u"Artikelmenge ändern", u"Bitte neue Artikelmenge eingeben: ",
         "input-piAmount"},
        {piReadAmount, 620, true, true, false, u"Artikelmenge erfassen", u"Bitte Menge eingeben: ",
         "input-piReadAmount"},
        {piCaption, 400, false, false, false, u"Artikelbezeichnung ändern", u"Bitte neue Artikelbezeichnung eingeben: ",
         "input-piCaption"},
        {piPrice, 620, true, false, false, u"Artikelpreis ändern", u"Bitte neuen Artikelpreis eingeben: ",
         "input-piPrice"},
        {piDiscount, 620, true, false, false, u"Artikelrabatt ändern", u"Bitte Artikelrabatt eingeben: ",
         "input-piDiscount"},
        {piProject, 400, false, false, false, u"Projektbezeichnung ändern", u"Bitte neue Projektbezeichnung eingeben: ",
         "input-piProject"},
    };
    for (const Case &c : cases) {
        const bool text = c.type == piCaption || c.type == piProject;
        // The unit price is passed for every type, so the total is hidden because of the type and
        // not for want of a price.
        auto dlg = Open({c.type, text ? u"Kaffee Crema 1kg" : u"4", 2.5});
        EXPECT_EQ(dlg->width(), c.width) << c.shot;
        EXPECT_EQ(dlg->pnlInput->isVisible(), c.keypad) << c.shot;
        EXPECT_EQ(dlg->Key(16)->isEnabled(), c.minus) << c.shot;
        EXPECT_EQ(dlg->edPrice->isVisible(), c.price) << c.shot;
        EXPECT_EQ(dlg->pnlMain->Headline(), QString::fromUtf16(c.headline)) << c.shot;
        EXPECT_EQ(dlg->pnlMain->Headtext(), QString()) << c.shot;
        EXPECT_EQ(dlg->edEdit->Label()->text(), QString::fromUtf16(c.prompt)) << c.shot;
        EXPECT_EQ(dlg->edEdit->EditType(), text ? TVEXAEditType::etString : TVEXAEditType::etFloat) << c.shot;
        EXPECT_EQ(dlg->edEdit->text(), text ? QStringLiteral("Kaffee Crema 1kg") : QStringLiteral("4")) << c.shot;
        // Nothing is cut off: every shown control lies inside the window.
        for (QWidget *w : dlg->findChildren<QWidget *>()) {
            // Controls that this type hides, such as the keypad of the two text types, take no
            // part in the check.
            if (w->isVisible() && w->parentWidget() && w->parentWidget()->isVisible()) {
                // mapTo() turns the control's own corner into dialog coordinates, so a control
                // nested in a panel is measured against the whole window and not against its
                // panel.
                EXPECT_TRUE(
                    QRect(QPoint(0, 0), dlg->size()).contains(QRect(w->mapTo(dlg.get(), QPoint(0, 0)), w->size())))
                    << c.shot << " " << w->objectName().toStdString();
            }
        }
        SaveShot(*dlg, QString::fromLatin1(c.shot));
    }
}

TEST(InputDialog, AmountShowsTheTotalAndCaptionTakesCallerTexts)
{
    auto dlg = Open({piAmount, u"4", 2.50});
    EXPECT_EQ(dlg->edPrice->text(), QStringLiteral("10,00"));
    EXPECT_EQ(dlg->edPrice->Label()->text(), QStringLiteral("Bitte Gesamtpreis eingeben, um Menge zu berechnen: "));
    auto noPrice = Open({piAmount, u"4", 0});
    EXPECT_EQ(noPrice->edPrice->text(), QString());

    // This dialog is never shown: SetDialogTyp() alone puts the caller's texts, set before it, in
    // place of the default headline and prompt.
    TfrmInputDialog caption;
    caption.SetHeadText(QStringLiteral("Stornogrund"));
    caption.SetLabelText(QStringLiteral("Bitte Grund der Stornierung eingeben:"));
    caption.SetDialogTyp(piCaption);
    EXPECT_EQ(caption.pnlMain->Headline(), QStringLiteral("Stornogrund"));
    EXPECT_EQ(caption.edEdit->Label()->text(), QStringLiteral("Bitte Grund der Stornierung eingeben:"));
}

// The keys are given by number, not by their face. Going by the results, 1 types 0, 2 types 00, 3
// the comma, 4 types 1, 6 to 10 type 3 to 7, 13 empties the field, 15 is OK and 16 is the minus
// sign.
TEST(InputDialog, KeypadSequences)
{
    struct Case
    {
        OpenAs setup;
        std::initializer_list<int> keys;
        const char16_t *edit;
        const char16_t *price; // nullptr: not checked
    };
    // Example for the quantity 4 at 2.5: keys 15, 8 move to the total and replace 10,00 by 5, and
    // 5 / 2.5 = 2 goes into the quantity with three decimals as 2,000. Then 15, 10 move back and
    // replace that by 7, which makes the total 7 * 2.5 = 17,50. The field being typed into keeps
    // the text as entered; only the other one is formatted.
    const Case cases[] = {
        // A value of zero starts anew; the comma makes "0,".
        {{piPrice, u"0"}, {3, 8}, u"0,5", nullptr},
        {{piPrice, u"0"}, {8}, u"5", nullptr},
        {{piPrice, u"0"}, {3, 3, 8}, u"0,5", nullptr},
        {{piPrice, u""}, {4, 2}, u"100", nullptr},
        // The start value is selected: the first key replaces it.
        {{piPrice, u"12,5"}, {4, 3, 2}, u"1,00", nullptr},
        {{piPrice, u"12,5"}, {kDeselect, 8}, u"12,55", nullptr},
        {{piDiscount, u"0"}, {4, 1, 1}, u"100", nullptr},
        {{piDiscount, u"10"}, {13, 7, 8}, u"45", nullptr},
        // The minus key: only for quantities, once, in front of the number.
        {{piReadAmount, u""}, {16, 8}, u"-5", nullptr},
        {{piReadAmount, u""}, {16, 16, 8}, u"-5", nullptr},
        {{piReadAmount, u"5"}, {kDeselect, 16}, u"-5", nullptr},
        {{piReadAmount, u"5"}, {16, 6}, u"-3", nullptr},
        {{piPrice, u""}, {16, 8}, u"5", nullptr},
        {{piDiscount, u"2"}, {kDeselect, 16}, u"2", nullptr},
        // Quantity and total follow each other through the unit price.
        {{piAmount, u"4", 2.5}, {}, u"4", u"10,00"},
        {{piAmount, u"4", 2.5}, {9}, u"6", u"15,00"},
        {{piAmount, u"4", 2.5}, {15, 8}, u"2,000", u"5"},
        {{piAmount, u"4", 2.5}, {15, 8, 15, 10}, u"7", u"17,50"},
        {{piAmount, u"4", 2.5}, {13}, u"", u"0,00"},
        {{piAmount, u"4", 2.5}, {15, 13}, u"0,000", u""},
        {{piAmount, u"4", 2.5},
         {16, 8},
         u"-5",
         u"0,00"}, // a quantity of 0 (the bare sign) gives 0; negatives change nothing
        {{piAmount, u"4", 0}, {9}, u"6", u""},
        // The OK key switches between the fields and does not close.
        {{piAmount, u"4", 2.5}, {15, 15, 8}, u"5", u"12,50"},
    };
    for (const Case &c : cases) {
        // Each case gets a fresh dialog, so the start value is selected again and the focus is
        // back in the first field.
        auto dlg = Open(c.setup);
        QString keys;
        for (int k : c.keys) {
            keys += QString::number(k) + u' ';
            if (k == kDeselect)
                dlg->edEdit->deselect();
            else
                dlg->Key(k)->click();
        }
        const QString where = QStringLiteral("type %1 start '%2' keys %3")
                                  .arg(int(c.setup.type))
                                  .arg(QString::fromUtf16(c.setup.editText), keys);
        EXPECT_EQ(dlg->edEdit->text(), QString::fromUtf16(c.edit)) << where.toStdString();
        if (c.price) {
            EXPECT_EQ(dlg->edPrice->text(), QString::fromUtf16(c.price)) << where.toStdString();
        }
        // Key 15 occurs only in the piAmount cases, where it must leave the dialog open.
        EXPECT_TRUE(dlg->isVisible()) << where.toStdString();
    }
}

// A value beyond the limit is replaced by the limit, written with the decimals of its type: a
// discount of 150 becomes 100,00 and a quantity of 123456789 becomes 99999999,000. A value within
// the limit keeps its typed form, so 99,5 is not padded to 99,50. The price case shows that the
// quantity limit does not apply to prices.
TEST(InputDialog, ApplyClampsAndStoresTheText)
{
    struct Case
    {
        TKIVOPosInputDialogTyp type;
        const char16_t *entered;
        const char16_t *stored;
    };
    const Case cases[] = {
        {piDiscount, u"150", u"100,00"},
        {piDiscount, u"99,5", u"99,5"},
        {piDiscount, u"100", u"100"},
        {piAmount, u"123456789", u"99999999,000"},
        {piAmount, u"-123456789", u"-99999999,000"},
        {piAmount, u"12", u"12"},
        {piPrice, u"123456789", u"123456789"},
        {piCaption, u"Neuer Text", u"Neuer Text"},
        {piProject, u"Umbau Filiale", u"Umbau Filiale"},
    };
    for (const Case &c : cases) {
        auto dlg = Open({c.type, u"0"});
        // setText() goes past the keypad and the keyboard, so any change in the stored text comes
        // from applying.
        dlg->edEdit->setText(QString::fromUtf16(c.entered));
        dlg->btnApply->click();
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        EXPECT_EQ(dlg->EditText(), QString::fromUtf16(c.stored)) << int(c.type);
    }
    // The OK key of the keypad applies outside the quantity mode.
    auto discount = Open({piDiscount, u"0"});
    discount->Key(4)->click();
    discount->Key(15)->click();
    EXPECT_EQ(discount->result(), QDialog::Accepted);
    EXPECT_EQ(discount->EditText(), QStringLiteral("1"));
}

TEST(InputDialog, KeysOfTheForm)
{
    // Esc cancels and keeps the start value.
    auto esc = Open({piPrice, u"1,99"});
    // The field now holds 5 in place of the selected 1,99. Only so do the checks of EditText()
    // show that typing alone does not change the stored text.
    esc->Key(8)->click();
    QTest::keyClick(esc->edEdit, Qt::Key_Escape);
    EXPECT_FALSE(esc->isVisible());
    EXPECT_EQ(esc->result(), QDialog::Rejected);
    EXPECT_EQ(esc->EditText(), QStringLiteral("1,99"));

    // F12 applies.
    auto f12 = Open({piPrice, u"1,99"});
    f12->Key(8)->click();
    QTest::keyClick(f12->edEdit, Qt::Key_F12);
    EXPECT_EQ(f12->result(), QDialog::Accepted);
    EXPECT_EQ(f12->EditText(), QStringLiteral("5"));

    // Enter applies, except in the quantity mode, where it moves between the two fields.
    auto enter = Open({piCaption, u"Alt"});
    QTest::keyClick(enter->edEdit, Qt::Key_Return);
    EXPECT_EQ(enter->result(), QDialog::Accepted);
    EXPECT_EQ(enter->EditText(), QStringLiteral("Alt"));

    auto amount = Open({piAmount, u"4", 2.5});
    QTest::keyClick(amount->edEdit, Qt::Key_Return);
    EXPECT_TRUE(amount->isVisible());
    EXPECT_TRUE(amount->edPrice->hasFocus());
    amount->Key(8)->click(); // into the total now
    EXPECT_EQ(amount->edPrice->text(), QStringLiteral("5"));
    // Qt tells the Enter key of the number block from the main Return key used above; both must
    // switch the field.
    QTest::keyClick(amount->edPrice, Qt::Key_Enter);
    EXPECT_TRUE(amount->edEdit->hasFocus());
    EXPECT_TRUE(amount->isVisible());
}

TEST(InputDialog, TypedKeysRecalculateButAFieldChangeDoesNot)
{
    auto dlg = Open({piAmount, u"4", 2.5});
    ASSERT_TRUE(dlg->edEdit->hasFocus());
    QTest::keyClick(dlg->edEdit, Qt::Key_8); // replaces the selected 4
    EXPECT_EQ(dlg->edEdit->text(), QStringLiteral("8"));
    EXPECT_EQ(dlg->edPrice->text(), QStringLiteral("20,00"));

    // Enter moves on; its key release lands in the total and must not write the quantity back as "8,000".
    QTest::keyPress(dlg->edEdit, Qt::Key_Return);
    ASSERT_TRUE(dlg->edPrice->hasFocus());
    // Press and release are sent one by one because the focus moves in between. A keyClick() would
    // send both to the quantity and miss the case, in which 20,00 / 2.5 would come back as 8,000.
    QTest::keyRelease(dlg->edPrice, Qt::Key_Return);
    EXPECT_EQ(dlg->edEdit->text(), QStringLiteral("8"));

    // A number field takes no letters and no second comma from the keyboard.
    QTest::keyClicks(dlg->edPrice, QStringLiteral("3a,5,0"));
    EXPECT_EQ(dlg->edPrice->text(), QStringLiteral("3,50"));
    // Of the typed keys 3, comma, 5 and 0 get through and replace the 20,00; 3.50 / 2.5 = 1.4
    // gives the quantity 1,400.
    EXPECT_EQ(dlg->edEdit->text(), QStringLiteral("1,400"));
}

TEST(InputDialog, CloseWindowCancelsAndForgetsTheCallerTexts)
{
    TfrmInputDialog dlg;
    dlg.SetHeadText(QStringLiteral("Stornogrund"));
    dlg.SetLabelText(QStringLiteral("Grund:"));
    dlg.SetEditText(QStringLiteral("alt"));
    dlg.SetDialogTyp(piCaption);
    int result = -1;
    // exec() blocks until the dialog closes, so the close is queued beforehand and runs once
    // exec() has started its event loop.
    QTimer::singleShot(0, &dlg, [&] { dlg.CloseWindow(); });
    result = dlg.exec();
    EXPECT_EQ(result, QDialog::Rejected);
    // The caller's texts last for one run only, while the start text stays readable after a
    // cancel.
    EXPECT_EQ(dlg.HeadText(), QString());
    EXPECT_EQ(dlg.LabelText(), QString());
    EXPECT_EQ(dlg.EditText(), QStringLiteral("alt"));
    // The next caption dialog shows the default texts again.
    dlg.SetDialogTyp(piCaption);
    EXPECT_EQ(dlg.pnlMain->Headline(), QStringLiteral("Artikelbezeichnung ändern"));
}
