#pragma once
// TfrmDialog: the till's modal message box for touch operation. A header with picture and headline (by
// ErrorTyp), the message in the middle, and up to three large buttons (by DialogTyp). Callers set the two
// types, call Show and read BtnResult afterwards. One instance is reused for the whole run.
#include "ui/tools/kivo_globals.h"
#include "ui/vexaimagelist.h"

#include <QDialog>

class QLabel;
class QWidget;

namespace kivo {

class TVEXAButton;
class TVEXAInfoPanel;

class TfrmDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDialog(QWidget *parent = nullptr);

    TKIVOPosDialogErrorTyp ErrorTyp() const { return FErrorTyp; }
    // Sets headline and picture and repaints the header at once.
    void SetErrorTyp(TKIVOPosDialogErrorTyp Value);
    TKIVOPosDialogType DialogTyp() const { return FDialogTyp; }
    // Sets the captions, pictures and visibility of the three buttons.
    void SetDialogTyp(TKIVOPosDialogType Value);
    TKIVOPosDialogResult BtnResult() const { return FBtnResult; }

    // Shows Content modally. Content is markup: it may hold "<b>", "<br>" and FONT tags; every carriage return
    // becomes a line break. Text taken from exceptions or data must be escaped first (VexaHtmlEscape).
    // BtnResult is cancel until a button is pressed; closing the window counts as cancel.
    void Show(const QString &Content);

    // The shared pictures of the buttons (the main window's image list): 14 on the cancel button, 6 on the OK
    // button, 8, 60 and 61 for the payment and yes/no/cancel sets. Not owned.
    void SetImages(const TVEXAImageList *Images);

    // The markup that Show handed to the message text, before it is turned into Qt rich text.
    QString InfoMarkup() const { return FInfoMarkup; }

    // Components.
    TVEXAInfoPanel *pnlMain = nullptr;
    QLabel *InfoText = nullptr;
    QWidget *pnlButton = nullptr;
    TVEXAButton *btnCancel = nullptr;
    TVEXAButton *btnOk = nullptr;
    TVEXAButton *btnOption = nullptr;
    TVEXAImageList imageHeader;

    void btnCancelClick();
    void btnOkClick();
    void btnOptionClick();

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormCreate();
    void FitToText();

    TKIVOPosDialogErrorTyp FErrorTyp = peInfo;
    TKIVOPosDialogType FDialogTyp = pdOK;
    TKIVOPosDialogResult FBtnResult = prBtnCancel;
    QString FInfoMarkup;
};

} // namespace kivo
