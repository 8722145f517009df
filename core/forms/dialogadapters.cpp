/*
 * Passes message and question calls on to the dialog widgets and hands their answers back. The
 * task dialog calls go straight through, with nothing kept in between. The message dialog adapter
 * remembers the error type and button type itself, so callers set these first, then call Show,
 * then read BtnResult. The message boxes need no dialog object at all.
 */
#include "core/forms/dialogadapters.h"

#include "core/corelog.h"
#include "ui/dialogform.h"
#include "ui/tools/kivo_tools.h"
#include "ui/vexadialog.h"

#include <QMessageBox>

namespace kivo {

void TTaskDialogAdapter::Info(const QString &Content)
{
    // The pointer is used here and in the methods below without a null check, so a live dialog
    // must stand behind it.
    FDialog->Info(Content);
}

void TTaskDialogAdapter::Warning(const QString &Content)
{
    FDialog->Warning(Content);
}

void TTaskDialogAdapter::Error(const QString &Content)
{
    FDialog->Error(Content);
}

int TTaskDialogAdapter::Question(const QString &Content)
{
    // The dialog's number is returned unmapped, so callers depend on its own result codes.
    return FDialog->Question(Content);
}

int TTaskDialogAdapter::QuestionCancel(const QString &Content)
{
    return FDialog->QuestionCancel(Content);
}

int TTaskDialogAdapter::ErrorQuestion(const QString &Content)
{
    return FDialog->ErrorQuestion(Content);
}

int TTaskDialogAdapter::WarningAsk(const QString &Content)
{
    return FDialog->WarningAsk(Content);
}

TMessageDialogAdapter::TMessageDialogAdapter(TfrmDialog *Dialog)
{
    SetDialog(Dialog);
}

void TMessageDialogAdapter::SetDialog(TfrmDialog *Dialog)
{
    // The adapter does not own the dialog: the QPointer turns null by itself when the dialog is
    // destroyed, and null may be set as well.
    FDialog = Dialog;
}

TfrmDialog *TMessageDialogAdapter::Dialog() const
{
    return FDialog.data();
}

void TMessageDialogAdapter::SetErrorTyp(TKIVOPosDialogErrorTyp Value)
{
    // Kept even while there is no dialog, since Show applies it again to whichever dialog is set
    // by then.
    FErrorTyp = Value;
    if (FDialog)
        FDialog->SetErrorTyp(Value);
}

void TMessageDialogAdapter::SetDialogTyp(TKIVOPosDialogType Value)
{
    FDialogTyp = Value;
    if (FDialog)
        FDialog->SetDialogTyp(Value);
}

void TMessageDialogAdapter::Show(const QString &Content)
{
    if (!FDialog) {
        qCWarning(lcCore).noquote() << "message (no dialog yet):" << Content;
        return;
    }
    // Both types are handed over again because the dialog may have been set or replaced after the
    // setters ran. The error type stays for later messages, unlike the button type.
    FDialog->SetErrorTyp(FErrorTyp);
    FDialog->SetDialogTyp(FDialogTyp);
    FDialog->Show(Content);
    // The dialog is back to its OK button once it has closed; so is what we hand it next time.
    FDialogTyp = pdOK;
}

TKIVOPosDialogResult TMessageDialogAdapter::BtnResult() const
{
    // Cancel as the fallback means that a question nobody could see is not taken as agreed.
    return FDialog ? FDialog->BtnResult() : prBtnCancel;
}

void TMessageBoxAdapter::ErrorBox(const QString &Text)
{
    // The static call is modal and returns only once the user has closed the box.
    QMessageBox::critical(nullptr, tools::ApplicationTitle(), Text, QMessageBox::Ok);
}

void TMessageBoxAdapter::WarningBox(const QString &Text)
{
    QMessageBox::warning(nullptr, tools::ApplicationTitle(), Text, QMessageBox::Ok);
}

void TMessageBoxAdapter::InfoBox(const QString &Text)
{
    QMessageBox::information(nullptr, tools::ApplicationTitle(), Text, QMessageBox::Ok);
}

} // namespace kivo
