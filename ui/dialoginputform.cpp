/*
 * Drives the modal entry form for quantities, prices, discounts and texts. SetDialogTyp lays the
 * form out for one kind of value and copies FEditText into edEdit; btnApplyClick caps the value,
 * copies the text back and accepts, while a rejected dialog leaves FEditText as it was. Keypad
 * clicks reach KeyClick and keyboard events reach eventFilter, and for piAmount both lead to
 * Recalculate, which keeps quantity and line total in step. FActiveEdit names the edit the keypad
 * writes to, because the keys take no focus themselves. FNoCalculate lets the key release after a
 * change of field pass without recalculating.
 */
#include "ui/dialoginputform.h"

#include "core/texts/kivolanguages.h"
#include "ui/vexabutton.h"
#include "ui/vexaedit.h"
#include "ui/vexapanels.h"
#include "ui/vexapictures.h"
#include "ui/vexatag.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include <algorithm>

namespace kivo {

namespace {

// Equals kWidthPlain plus kKeypadWidth (400 + 220), since the keypad panel starts at x =
// kWidthPlain; change the three together.
constexpr int kWidthKeypad = 620;
constexpr int kWidthPlain = 400;
constexpr int kHeight = 290;
constexpr int kKeypadWidth = 220;
constexpr int kKey = 50;
constexpr int kGap = 4;
// Bounds the quantity in both directions and the line total upwards, as edit range and as cap in
// Recalculate.
constexpr double kAmountLimit = 99999999;

// Keypad keys: caption, tag, row, column, rows spanned.
struct KeyDef
{
    const char16_t *Caption;
    // Also the argument of KeyClick, which relies on the digits 1 to 9 carrying digit + 3, so 7
    // has tag 10.
    int Tag;
    int Row;
    int Column;
    // A key of two rows also covers the gap between them: 2 * 50 + 4 = 104 pixels for OK.
    int Rows;
};
constexpr KeyDef kKeys[] = {
    {u"7", 10, 0, 0, 1}, {u"8", 11, 0, 1, 1},  {u"9", 12, 0, 2, 1}, {u"C", 13, 0, 3, 1}, {u"4", 7, 1, 0, 1},
    {u"5", 8, 1, 1, 1},  {u"6", 9, 1, 2, 1},   {u"-", 16, 1, 3, 1}, {u"1", 4, 2, 0, 1},  {u"2", 5, 2, 1, 1},
    {u"3", 6, 2, 2, 1},  {u"OK", 15, 2, 3, 2}, {u"0", 1, 3, 0, 1},  {u"00", 2, 3, 1, 1}, {u",", 3, 3, 2, 1},
};

enum : int {
    txtArtikelbezeichnungAendern = 41,
    txtProjektbezeichnungAendern = 42,
    txtNeueArtikelbezeichnung = 43,
    txtNeueProjektbezeichnung = 44,
    txtArtikelrabattAendern = 45,
    txtArtikelrabattEingeben = 46,
    txtArtikelmengeAendern = 47,
    txtArtikelmengeErfassen = 48,
    txtNeueArtikelmenge = 49,
    txtGesamtpreis = 50,
    txtMengeEingeben = 51,
    txtArtikelpreisAendern = 52,
    txtNeuerArtikelpreis = 53,
};

QString T(int n)
{
    return TKIVOLanguages::Text(n);
}

QString Prompt(int n)
{
    return T(n) + QStringLiteral(": ");
}

} // namespace

TfrmInputDialog::TfrmInputDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmInputDialog"));
    setWindowTitle(QStringLiteral("KIVO-Kasse Pro"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    // The order matters: SetDialogTyp picks the picture by index, 0 for quantity, 1 for text, 2
    // for price and 3 for discount.
    imgHeader.Add(VexaPicture(TVEXAPicture::Quantity));
    imgHeader.Add(VexaPicture(TVEXAPicture::Text));
    imgHeader.Add(VexaPicture(TVEXAPicture::Price));
    imgHeader.Add(VexaPicture(TVEXAPicture::Discount));

    pnlMain = new TVEXAInfoPanel(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    pnlMain->SetHeaderImages(&imgHeader);
    pnlMain->setGeometry(0, 0, kWidthPlain, kHeight);

    QFont editFont = font();
    editFont.setPointSize(14);
    edEdit = new TVEXAEdit(pnlMain);
    edEdit->setObjectName(QStringLiteral("edEdit"));
    edEdit->setFont(editFont);
    edEdit->setGeometry(16, 110, kWidthPlain - 32, 36);
    edPrice = new TVEXAEdit(pnlMain);
    edPrice->setObjectName(QStringLiteral("edPrice"));
    edPrice->setFont(editFont);
    edPrice->setGeometry(16, 174, kWidthPlain - 32, 36);
    edPrice->setVisible(false);
    // Escape, F12 and Enter have to be caught before the edit itself handles them, so both edits
    // are filtered.
    for (TVEXAEdit *e : {edEdit, edPrice})
        e->installEventFilter(this);

    btnApply = new TVEXAButton(QStringLiteral("Übernehmen"), pnlMain);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnClose = new TVEXAButton(QStringLiteral("Schließen"), pnlMain);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(kWidthPlain - 16 - 130, kHeight - 54, 130, 42);
    btnApply->setGeometry(kWidthPlain - 16 - 130 - 8 - 130, kHeight - 54, 130, 42);
    // Without a focus policy a click leaves the edit its cursor and selection and triggers no
    // FocusOut.
    for (TVEXAButton *b : {btnApply, btnClose})
        b->setFocusPolicy(Qt::NoFocus);
    connect(btnApply, &QPushButton::clicked, this, &TfrmInputDialog::btnApplyClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    pnlInput = new QWidget(this);
    pnlInput->setObjectName(QStringLiteral("pnlInput"));
    QPalette pal = pnlInput->palette();
    pal.setColor(QPalette::Window, ToQColor(0xE6E6E6));
    pnlInput->setPalette(pal);
    pnlInput->setAutoFillBackground(true);
    pnlInput->setGeometry(kWidthPlain, 0, kKeypadWidth, kHeight);
    BuildKeypad();

    FActiveEdit = edEdit;
    // Needs the finished keypad, because SetDialogTyp uses Key(16) without a check.
    SetDialogTyp(piAmount);
}

void TfrmInputDialog::BuildKeypad()
{
    QFont keyFont = font();
    keyFont.setPointSize(14);
    keyFont.setBold(true);
    // Centres four keys and three gaps: (220 - 212) / 2 = 4 pixels on each side.
    const int left = (kKeypadWidth - (4 * kKey + 3 * kGap)) / 2;
    const int top = 66;
    for (const KeyDef &k : kKeys) {
        auto *b = new TVEXAButton(QString::fromUtf16(k.Caption), pnlInput);
        b->setObjectName(QStringLiteral("btnKey%1").arg(k.Tag));
        SetTag(b, k.Tag);
        b->setFont(keyFont);
        b->setFocusPolicy(Qt::NoFocus);
        b->setGeometry(left + k.Column * (kKey + kGap), top + k.Row * (kKey + kGap), kKey,
                       k.Rows * kKey + (k.Rows - 1) * kGap);
        const int tag = k.Tag;
        connect(b, &QPushButton::clicked, this, [this, tag] { KeyClick(tag); });
        Keys.append(b);
    }
}

// Gives nullptr for a tag that no key has. kivo::Tag is qualified because the parameter hides the
// function.
TVEXAButton *TfrmInputDialog::Key(int Tag) const
{
    for (TVEXAButton *b : Keys) {
        if (kivo::Tag(b) == Tag)
            return b;
    }
    return nullptr;
}

// Resets what a former kind may have changed, then applies the settings of Value, so one instance
// can switch between kinds. The form takes over DeciPoint, HeadText, LabelText and EditText only
// here; setting them later shows no effect until the next call.
void TfrmInputDialog::SetDialogTyp(TKIVOPosInputDialogTyp Value)
{
    FDialogTyp = Value;
    Key(16)->setEnabled(false);
    edPrice->setVisible(false);
    edPrice->SetLabelCaption(QString());
    FOkKeyCloses = true;

    bool keypad = true;
    QString headline;
    int image = 0;
    QString prompt;
    int editTop = 110;
    edEdit->SetEditType(TVEXAEditType::etFloat);
    edEdit->SetSigned(false);
    edEdit->SetRange(0, 0);
    switch (Value) {
    case piAmount:
    case piReadAmount:
        Key(16)->setEnabled(true);
        headline = T(Value == piAmount ? txtArtikelmengeAendern : txtArtikelmengeErfassen);
        prompt = Prompt(Value == piAmount ? txtNeueArtikelmenge : txtMengeEingeben);
        edEdit->SetSigned(true);
        edEdit->SetRange(-kAmountLimit, kAmountLimit);
        edEdit->SetPrecision(3);
        if (Value == piAmount) {
            editTop = 94;
            FOkKeyCloses = false;
        }
        break;
    case piCaption:
        keypad = false;
        // HeadText and LabelText replace the standard wording for this kind only; an empty one
        // falls back to it.
        headline = FHeadText.isEmpty() ? T(txtArtikelbezeichnungAendern) : FHeadText;
        image = 1;
        prompt = FLabelText.isEmpty() ? Prompt(txtNeueArtikelbezeichnung) : FLabelText;
        edEdit->SetEditType(TVEXAEditType::etString);
        break;
    case piPrice:
        headline = T(txtArtikelpreisAendern);
        image = 2;
        prompt = Prompt(txtNeuerArtikelpreis);
        edEdit->SetPrecision(FDeciPoint);
        break;
    case piDiscount:
        headline = T(txtArtikelrabattAendern);
        image = 3;
        prompt = Prompt(txtArtikelrabattEingeben);
        edEdit->SetRange(0, 100);
        edEdit->SetPrecision(2);
        break;
    case piProject:
        keypad = false;
        headline = T(txtProjektbezeichnungAendern);
        image = 1;
        prompt = Prompt(txtNeueProjektbezeichnung);
        edEdit->SetEditType(TVEXAEditType::etString);
        break;
    }

    setFixedSize(keypad ? kWidthKeypad : kWidthPlain, kHeight);
    pnlInput->setVisible(keypad);
    pnlMain->SetHeadline(headline);
    pnlMain->SetHeadtext(QString());
    pnlMain->SetHeaderImageIndex(image);
    edEdit->move(16, editTop);
    edEdit->SetLabelCaption(prompt);
    // Loaded after the switch, so the edit already has the type, sign, range and precision of this
    // kind.
    edEdit->setText(FEditText);

    if (Value == piAmount) {
        edPrice->SetEditType(TVEXAEditType::etFloat);
        edPrice->SetSigned(false);
        edPrice->SetRange(0, kAmountLimit);
        edPrice->SetPrecision(2);
        edPrice->setVisible(true);
        edPrice->SetLabelCaption(Prompt(txtGesamtpreis));
        // The total follows from the start quantity: 2,5 at a unit price of 4 gives 10. Without a
        // positive unit price there is nothing to derive, so it starts empty.
        if (FUnitPrice > 0)
            edPrice->SetFloatValue(edEdit->FloatValue() * FUnitPrice);
        else
            edPrice->clear();
    }
    FActiveEdit = edEdit;
}

// edPrice counts only for piAmount, as it is hidden for the other kinds; there the keypad writes
// to edEdit whatever FActiveEdit says.
TVEXAEdit *TfrmInputDialog::FocusedEdit() const
{
    if (FDialogTyp == piAmount && FActiveEdit == edPrice)
        return edPrice;
    return edEdit;
}

void TfrmInputDialog::FocusEdit(TVEXAEdit *Edit)
{
    // Set directly and not only by FocusIn, so the keypad has its target even if the edit cannot
    // take focus yet.
    FActiveEdit = Edit;
    Edit->setFocus(Qt::OtherFocusReason);
    Edit->selectAll();
}

void TfrmInputDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FocusEdit(edEdit);
}

void TfrmInputDialog::TypeIntoFocused(const QString &Text)
{
    TVEXAEdit *e = FocusedEdit();
    // "0" and key 5 give "5", "-0" and 5 give "-5", "0" and the comma give "0,". A text that
    // already has a comma is kept, so 0,05 can be entered although 0,0 is still zero.
    if (e->EditType() == TVEXAEditType::etFloat && e->FloatValue() == 0 && !e->text().contains(u',')) {
        // A number that is still zero starts anew; a comma starts "0,". A sign already typed stays.
        const QString sign = e->text().startsWith(u'-') ? QStringLiteral("-") : QString();
        e->setText(Text == QLatin1String(",") ? sign + QStringLiteral("0") : sign);
    }
    e->TypeText(Text);
    // eventFilter recalculates on key releases from the keyboard; keypad input has to ask for it
    // here.
    if (FDialogTyp == piAmount)
        Recalculate(e);
}

void TfrmInputDialog::KeyClick(int Tag)
{
    // Moving between the fields with OK leaves the flag set by FocusOut, and no key release
    // follows to use it up. Were it kept, the next digit from the keypad would not update the
    // other field.
    FNoCalculate = false;
    TVEXAEdit *e = FocusedEdit();
    switch (Tag) {
    case 1:
        TypeIntoFocused(QStringLiteral("0"));
        break;
    case 2:
        TypeIntoFocused(QStringLiteral("00"));
        break;
    case 3:
        if (!e->text().contains(u','))
            TypeIntoFocused(QStringLiteral(","));
        break;
    case 13:
        e->clear();
        e->selectAll();
        if (FDialogTyp == piAmount)
            Recalculate(e);
        break;
    case 15:
        // For piAmount, OK only switches between quantity and total; the dialog is then accepted
        // by btnApply or F12.
        if (FDialogTyp == piAmount)
            FocusEdit(e == edEdit ? edPrice : edEdit);
        else if (FOkKeyCloses)
            btnApplyClick();
        break;
    case 16:
        // The sign goes in front of the number; a selection is replaced by it.
        if (e == edEdit && !edEdit->text().contains(u'-')) {
            // A minus over a selection replaces the selected digits; otherwise the present number
            // turns negative, 5 becoming -5.
            if (edEdit->hasSelectedText()) {
                TypeIntoFocused(QStringLiteral("-"));
            } else {
                // A plain zero becomes "-" rather than "-0".
                if (edEdit->FloatValue() == 0 && !edEdit->text().contains(u','))
                    edEdit->clear();
                edEdit->setText(QStringLiteral("-") + edEdit->text());
                // The next digits belong behind the number, wherever the cursor was.
                edEdit->setCursorPosition(int(edEdit->text().size()));
                if (FDialogTyp == piAmount)
                    Recalculate(edEdit);
            }
        }
        break;
    default:
        // Tag 4 types 1 and tag 12 types 9; a tag without a key, such as 14, does nothing.
        if (Tag >= 4 && Tag <= 12)
            TypeIntoFocused(QString::number(Tag - 3));
        break;
    }
}

// Derives the other field from Source. At a unit price of 2,50 a quantity of 3 gives a total of
// 7,50, and a total of 10 gives a quantity of 4. It runs on key releases and keypad clicks, not on
// text changes, so setting the other field does not call it back.
void TfrmInputDialog::Recalculate(TVEXAEdit *Source)
{
    // Skips one call only. Otherwise the release of the Enter key that led from quantity to total
    // would calculate backwards from a rounded total: 1,234 at 0,99 shows 1,22, and 1,22 / 0,99
    // would turn the quantity into 1,232.
    if (FNoCalculate) {
        FNoCalculate = false;
        return;
    }
    if (FDialogTyp != piAmount)
        return;
    if (Source == edPrice) {
        const double total = edPrice->FloatValue();
        // A positive total without a positive unit price leaves the quantity alone, which also
        // rules out a division by zero. The cap matters for small prices: 99999999 at 0,01 would
        // give 9999999900.
        if (total > 0 && FUnitPrice > 0)
            edEdit->SetFloatValue(std::min(total / FUnitPrice, kAmountLimit));
        else if (total == 0)
            edEdit->SetFloatValue(0);
    } else {
        const double quantity = edEdit->FloatValue();
        // A negative quantity matches neither branch and leaves the total as it stands.
        if (quantity > 0 && FUnitPrice > 0)
            edPrice->SetFloatValue(std::min(quantity * FUnitPrice, kAmountLimit));
        else if (quantity == 0)
            edPrice->SetFloatValue(0);
    }
}

void TfrmInputDialog::btnApplyClick()
{
    if (FDialogTyp == piDiscount && edEdit->FloatValue() > 100)
        edEdit->SetFloatValue(100);
    if (FDialogTyp == piAmount) {
        if (edEdit->FloatValue() > kAmountLimit)
            edEdit->SetFloatValue(kAmountLimit);
        else if (edEdit->FloatValue() < -kAmountLimit)
            edEdit->SetFloatValue(-kAmountLimit);
    }
    // The caller gets the text of edEdit, not a number. For piAmount that is the quantity; the
    // total only served to work it out.
    FEditText = edEdit->text();
    done(QDialog::Accepted);
}

void TfrmInputDialog::CloseWindow()
{
    FHeadText.clear();
    FLabelText.clear();
    // A dialog that is already hidden does not go through done, so its result is set to cancel
    // here.
    setResult(QDialog::Rejected);
    if (isVisible())
        done(QDialog::Rejected);
}

// Serves Escape and F12 while the focus is outside the two edits; inside them eventFilter has
// already consumed both keys.
void TfrmInputDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_F12) {
        btnApplyClick();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfrmInputDialog::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<TVEXAEdit *>(watched);
    if (!edit || (edit != edEdit && edit != edPrice))
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *ke = static_cast<QKeyEvent *>(event);
        switch (ke->key()) {
        case Qt::Key_Escape:
            reject();
            return true;
        case Qt::Key_F12:
            btnApplyClick();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter mirrors the OK key: it switches fields for piAmount and applies for the other
            // kinds. Returning true keeps it from QDialog, which could press a default button.
            if (edit == edPrice)
                FocusEdit(edEdit);
            else if (FDialogTyp == piAmount)
                FocusEdit(edPrice);
            else
                btnApplyClick();
            return true;
        default:
            break;
        }
        break;
    }
    case QEvent::KeyRelease:
        // The releases of a held key are ignored until the real one, so they neither recalculate
        // nor use up FNoCalculate.
        if (FDialogTyp == piAmount && !static_cast<QKeyEvent *>(event)->isAutoRepeat())
            Recalculate(edit);
        break;
    case QEvent::FocusIn:
        // Keeps the keypad on the field that was entered by mouse or Tab.
        FActiveEdit = edit;
        break;
    case QEvent::FocusOut: {
        // The key release that follows a change of field must not recalculate.
        FNoCalculate = true;
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Outside piAmount edEdit is the only input, so it takes the focus back, except when the
        // window was deactivated or a popup opened.
        if (edit == edEdit && FDialogTyp != piAmount && reason != Qt::ActiveWindowFocusReason &&
            reason != Qt::PopupFocusReason) {
            // The focus change is still under way, so the return waits for the event loop; by then
            // the dialog may be closed, hence the check for visibility.
            QTimer::singleShot(0, this, [this] {
                if (isVisible())
                    edEdit->setFocus(Qt::OtherFocusReason);
            });
        }
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kivo
