#pragma once
// The widget side of the data module's dialogs: TVEXADialog, TfrmDialog and owner-less message boxes behind the
// interfaces of core/idialogs.h.

#include "core/idialogs.h"

#include <QPointer>

namespace kivo {

class TVEXADialog;
class TfrmDialog;

class TTaskDialogAdapter : public IKIVOTaskDialog
{
public:
    explicit TTaskDialogAdapter(TVEXADialog *Dialog) : FDialog(Dialog) {}
    TVEXADialog *Dialog() const { return FDialog; }

    void Info(const QString &Content) override;
    void Warning(const QString &Content) override;
    void Error(const QString &Content) override;
    int Question(const QString &Content) override;
    int QuestionCancel(const QString &Content) override;
    int ErrorQuestion(const QString &Content) override;
    int WarningAsk(const QString &Content) override;

private:
    TVEXADialog *FDialog;
};

// The message dialog is made by the main window; until then (or after it is gone) Show logs its text and the
// result is cancel.
class TMessageDialogAdapter : public IKIVOMessageDialog
{
public:
    explicit TMessageDialogAdapter(TfrmDialog *Dialog = nullptr);
    void SetDialog(TfrmDialog *Dialog);
    TfrmDialog *Dialog() const;

    void SetErrorTyp(TKIVOPosDialogErrorTyp Value) override;
    void SetDialogTyp(TKIVOPosDialogType Value) override;
    void Show(const QString &Content) override;
    TKIVOPosDialogResult BtnResult() const override;

private:
    QPointer<TfrmDialog> FDialog;
    TKIVOPosDialogErrorTyp FErrorTyp = peInfo;
    TKIVOPosDialogType FDialogTyp = pdOK;
};

// Message boxes without an owner window, titled with the program's name.
class TMessageBoxAdapter : public IKIVOMessageBoxes
{
public:
    void ErrorBox(const QString &Text) override;
    void WarningBox(const QString &Text) override;
    void InfoBox(const QString &Text) override;
};

} // namespace kivo
