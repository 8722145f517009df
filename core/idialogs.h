#pragma once
// The dialogs that the data module and the tenant object show, as the non-visual code sees them. The widget side
// implements these over TfrmDialog, TVEXADialog and message boxes (core/forms/dialogadapters.h); tests fake them.
// Without an implementation the texts go to the log and questions answer their "no" or "cancel".

#include "ui/tools/kivo_globals.h"

#include <QString>

namespace kivo {

// The common modal message dialog (the data module's frmDialog): set the error type and the button set, call Show
// with text that may hold "<br>" and "<b>", read the button that closed it.
class IKIVOMessageDialog
{
public:
    virtual ~IKIVOMessageDialog() = default;
    virtual void SetErrorTyp(TKIVOPosDialogErrorTyp Value) = 0;
    virtual void SetDialogTyp(TKIVOPosDialogType Value) = 0;
    virtual void Show(const QString &Content) = 0;
    virtual TKIVOPosDialogResult BtnResult() const = 0;
};

// Shows Content in the message dialog with the error type Typ and the button set Buttons and answers the button that
// closed it. Without a dialog nothing is shown and the answer is prBtnCancel (a question answers "no"); the caller
// logs what must not be lost.
inline TKIVOPosDialogResult ShowMessageDialog(IKIVOMessageDialog *Dialog, TKIVOPosDialogErrorTyp Typ,
                                              const QString &Content, TKIVOPosDialogType Buttons = pdOK)
{
    if (!Dialog)
        return prBtnCancel;
    Dialog->SetErrorTyp(Typ);
    Dialog->SetDialogTyp(Buttons);
    Dialog->Show(Content);
    return Dialog->BtnResult();
}

// The task-dialog wrapper (the data module's Dialog). Results are the ids of the task dialog: 1 OK, 2 Cancel,
// 6 Yes, 7 No.
class IKIVOTaskDialog
{
public:
    virtual ~IKIVOTaskDialog() = default;
    virtual void Info(const QString &Content) = 0;
    virtual void Warning(const QString &Content) = 0;
    virtual void Error(const QString &Content) = 0;
    virtual int Question(const QString &Content) = 0;
    virtual int QuestionCancel(const QString &Content) = 0;
    virtual int ErrorQuestion(const QString &Content) = 0;
    virtual int WarningAsk(const QString &Content) = 0;
};

// Plain message boxes without an owner form (icon and an OK button).
class IKIVOMessageBoxes
{
public:
    virtual ~IKIVOMessageBoxes() = default;
    virtual void ErrorBox(const QString &Text) = 0;
    virtual void WarningBox(const QString &Text) = 0;
    virtual void InfoBox(const QString &Text) = 0;
};

} // namespace kivo
