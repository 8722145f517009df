/*
 * Builds and runs a modal message box with a header, a rich text and up to three buttons. A caller
 * picks the header with SetErrorTyp and the buttons with SetDialogTyp, then calls Show, which
 * blocks until a button, a key or the close box ends it. The outcome is kept in FBtnResult,
 * because OK and the option button both finish as Accepted. Each way out sets the dialog type back
 * to pdOK, so the type has to be chosen again before each Show.
 */
#include "ui/dialogform.h"

#include "core/texts/kivolanguages.h"
#include "ui/vexabutton.h"
#include "ui/vexacolor.h"
#include "ui/vexapanels.h"
#include "ui/vexapictures.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace kivo {

namespace {

// Header and button row take 98 of the 214 pixels, which leaves 116 for the text before the dialog
// has to grow.
constexpr int kClientWidth = 400;
constexpr int kClientHeight = 214;
constexpr int kHeaderHeight = 60;
constexpr int kButtonRowHeight = 38;
constexpr int kTextMargin = 8;

// Numbers of the shared message texts that caption the dialog.
enum : int {
    txtAbbruch = 67,
    txtOk = 68,
    txtLieferschein = 70,
    txtJa = 71,
    txtNein = 72,
    txtRechnung = 73,
    txtSchliessen = 74,
    txtTeilzahlung = 75,
    txtSkonto = 76,
    txtAngeschlossen = 77,
    // The header texts start at txtInformation and are reached by adding the error type to it, so
    // their numbers must stay consecutive.
    txtAusgefallen = 78,
    txtInformation = 79,
};

QString T(int n)
{
    return TKIVOLanguages::Text(n);
}

TVEXAButton *MakeButton(const QString &caption, QWidget *parent)
{
    auto *b = new TVEXAButton(caption, parent);
    // Four pixels less than the row, matching its margins of 2 above and below.
    b->setFixedSize(112, kButtonRowHeight - 4);
    // Without focus on the buttons, key presses go to the dialog, where keyPressEvent handles
    // Escape, F10 and F12.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

TfrmDialog::TfrmDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDialog"));
    setWindowTitle(QStringLiteral("KIVO-Kasse Pro"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    // SetErrorTyp uses the error type as an index into this list, so the order of the pictures has
    // to follow the values of TKIVOPosDialogErrorTyp.
    imageHeader.Add(VexaPicture(TVEXAPicture::Information));
    imageHeader.Add(VexaPicture(TVEXAPicture::Warning));
    imageHeader.Add(VexaPicture(TVEXAPicture::Question));
    imageHeader.Add(VexaPicture(TVEXAPicture::Error));
    imageHeader.Add(VexaPicture(TVEXAPicture::ContinueReceipt));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlMain = new TVEXAInfoPanel(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    pnlMain->setFixedHeight(kHeaderHeight);
    pnlMain->SetHeaderImages(&imageHeader);
    pnlMain->SetHeadline(QStringLiteral("Meldung"));
    layout->addWidget(pnlMain);

    InfoText = new QLabel(this);
    InfoText->setObjectName(QStringLiteral("InfoText"));
    InfoText->setTextFormat(Qt::RichText);
    InfoText->setWordWrap(true);
    InfoText->setAlignment(Qt::AlignCenter);
    InfoText->setContentsMargins(kTextMargin, kTextMargin, kTextMargin, kTextMargin);
    InfoText->setTextInteractionFlags(Qt::NoTextInteraction);
    // The stretch gives the text whatever height the two fixed rows leave over.
    layout->addWidget(InfoText, 1);

    pnlButton = new QWidget(this);
    pnlButton->setObjectName(QStringLiteral("pnlButton"));
    pnlButton->setFixedHeight(kButtonRowHeight);
    auto *row = new QHBoxLayout(pnlButton);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(4);
    row->addStretch(1);
    btnCancel = MakeButton(QStringLiteral("Abbruch"), pnlButton);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->SetImageIndex(14);
    btnOk = MakeButton(QStringLiteral("OK"), pnlButton);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOption = MakeButton(QStringLiteral("Lieferschein"), pnlButton);
    btnOption->setObjectName(QStringLiteral("btnOption"));
    row->addWidget(btnCancel);
    row->addWidget(btnOk);
    row->addWidget(btnOption);
    layout->addWidget(pnlButton);

    connect(btnCancel, &QPushButton::clicked, this, &TfrmDialog::btnCancelClick);
    connect(btnOk, &QPushButton::clicked, this, &TfrmDialog::btnOkClick);
    connect(btnOption, &QPushButton::clicked, this, &TfrmDialog::btnOptionClick);

    setFixedSize(kClientWidth, kClientHeight);
    // Comes last, since it sets captions and visibility on the widgets created above.
    FormCreate();
}

void TfrmDialog::FormCreate()
{
    SetErrorTyp(peInfo);
    SetDialogTyp(pdOK);
}

void TfrmDialog::SetImages(const TVEXAImageList *Images)
{
    btnCancel->SetImages(Images);
    btnOk->SetImages(Images);
    btnOption->SetImages(Images);
}

void TfrmDialog::SetErrorTyp(TKIVOPosDialogErrorTyp Value)
{
    FErrorTyp = Value;
    const int index = int(Value);
    // One number selects both text and picture: a value of 2 gives text 81 and the picture at
    // index 2.
    pnlMain->SetHeadline(T(txtInformation + index));
    pnlMain->SetHeaderImageIndex(index);
    // Paint the new header at once; nothing else runs in between.
    if (pnlMain->isVisible())
        pnlMain->repaint();
}

// Sets the default captions first and lets each case change what differs. Callers must read
// FBtnResult by button, not by caption, because the same word can sit on different buttons.
void TfrmDialog::SetDialogTyp(TKIVOPosDialogType Value)
{
    FDialogTyp = Value;
    btnCancel->setText(T(txtAbbruch));
    btnOk->setText(T(txtOk));
    btnOk->SetImageIndex(6);
    btnOption->setText(T(txtLieferschein));
    bool okShown = true;
    bool optionShown = false;
    switch (Value) {
    case pdOK:
        // The single button shown is btnCancel under the caption for OK, so confirming this type
        // reports prBtnCancel and Rejected.
        btnCancel->setText(T(txtOk));
        okShown = false;
        break;
    case pdOKCancel:
        break;
    case pdYesNo:
        // No is the cancel button here, so Escape and the close box also answer No.
        btnCancel->setText(T(txtNein));
        btnOk->setText(T(txtJa));
        break;
    case pdContinue:
        btnCancel->setText(T(txtSchliessen));
        btnOk->setText(T(txtRechnung));
        optionShown = true;
        break;
    case pdYesNoCancel:
        btnOk->setText(T(txtJa));
        // With three choices, No moves to the option button and reports prBtnOption; btnCancel
        // keeps its default caption and remains a separate answer.
        btnOption->setText(T(txtNein));
        btnOption->SetImageIndex(8);
        optionShown = true;
        break;
    case pdPayMode:
        btnOk->setText(T(txtTeilzahlung));
        btnOk->SetImageIndex(60);
        btnOption->setText(T(txtSkonto));
        btnOption->SetImageIndex(61);
        optionShown = true;
        break;
    case pdSigFail:
        // Escape and the close box give the same result as this caption, as both end in
        // btnCancelClick.
        btnCancel->setText(T(txtAngeschlossen));
        btnOk->setText(T(txtAusgefallen));
        break;
    }
    btnCancel->setVisible(true);
    btnOk->setVisible(okShown);
    btnOption->setVisible(optionShown);
}

void TfrmDialog::Show(const QString &Content)
{
    QString body = Content;
    // Carriage returns become line breaks, since rich text would treat them as plain white space.
    body.replace(u'\r', QStringLiteral("<br>"));
    FInfoMarkup = QStringLiteral("<FONT  size=\"10\"><P align=\"center\">") + body + QStringLiteral("</P></FONT>");
    InfoText->setText(VexaHtmlToQt(FInfoMarkup));
    // Needs the new text in the label already, because the height is measured from it.
    FitToText();
    // Clears the answer of an earlier run, so the result is cancel until a button handler sets
    // another.
    FBtnResult = prBtnCancel;
    exec();
}

void TfrmDialog::FitToText()
{
    // The dialog keeps its designed size unless the text needs more room; then it grows downwards.
    const int textWidth = kClientWidth;
    // The layout has no side margins, so the label gets the full client width; its own margins are
    // part of the measured height.
    const int needed = InfoText->heightForWidth(textWidth);
    // A text 150 pixels high gives 60 + 150 + 38 = 248; one of 100 would give 198, so the 214
    // stay.
    int height = qMax(kClientHeight, kHeaderHeight + needed + kButtonRowHeight);
    if (const QScreen *s = screen())
        height = qMin(height, s->availableGeometry().height() - 40);
    // The lower bound is applied again after the screen limit, so even a very low screen doesn't
    // shrink the dialog below its designed height.
    setFixedSize(kClientWidth, qMax(kClientHeight, height));
}

void TfrmDialog::btnCancelClick()
{
    // Puts the type back to pdOK before closing; FBtnResult is what the caller has left to
    // evaluate.
    SetDialogTyp(pdOK);
    FBtnResult = prBtnCancel;
    done(QDialog::Rejected);
}

void TfrmDialog::btnOkClick()
{
    SetDialogTyp(pdOK);
    FBtnResult = prBtnOk;
    done(QDialog::Accepted);
}

void TfrmDialog::btnOptionClick()
{
    SetDialogTyp(pdOK);
    FBtnResult = prBtnOption;
    done(QDialog::Accepted);
}

// Ends in done() by way of btnCancelClick, not in QDialog::reject(), so FBtnResult and the dialog
// type are set here too.
void TfrmDialog::reject()
{
    // The window's close button and every other way out but the buttons count as cancel.
    btnCancelClick();
}

void TfrmDialog::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        btnCancelClick();
        event->accept();
        return;
    case Qt::Key_F10:
        // These are the three types for which SetDialogTyp shows the option button. For the others
        // the key is swallowed without effect.
        if (FDialogTyp == pdContinue || FDialogTyp == pdYesNoCancel || FDialogTyp == pdPayMode)
            btnOptionClick();
        event->accept();
        return;
    case Qt::Key_F12:
        // Under pdOK btnOk is hidden, so F12 does nothing there; Escape still closes the dialog.
        if (btnOk->isVisibleTo(this))
            btnOkClick();
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

} // namespace kivo
