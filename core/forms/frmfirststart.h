#pragma once
// TfrmFirstStart: the first start of the till on a workstation ("Erster Start"). The user gives the till number;
// "Prüfen" registers the workstation for it under a new GUID: a free number is claimed and may take over the
// settings of another till (once per dialog), a released number is taken over after a question (the till keeps
// its own settings), a number in use is refused. A claim another workstation won in the meantime is refused like
// a number in use. "Übernehmen" (F12) closes with OK; "Abbrechen" (Esc) closes without registering more; the
// window's close box does nothing. A registration made by "Prüfen" stays when the dialog is then cancelled.

#include <QDialog>
#include <QUuid>

#include <functional>

class QComboBox;
class QGroupBox;
class QSpinBox;

namespace kivo {

class TDM1;
class TVEXAButton;
class TVEXAInfoPanel;

class TfrmFirstStart : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmFirstStart(TDM1 &DM, QWidget *Parent = nullptr);
    ~TfrmFirstStart() override;

    QString Path;          // the public folder (set by the caller, not used here)
    QString sGuid;         // the GUID registered by this dialog (38 characters with braces)
    qint32 RegisterNumber = 0;
    QUuid Guid;            // made when the dialog is shown
    // The question whether a released till is replaced: true for "Ersetzen". Default: the task dialog.
    std::function<bool()> AskReplace;

    void btnTestCashRegisterNumberClick();
    void LoadCashRegister();
    void btnCopySettingsClick();

    TVEXAInfoPanel *pnlInfo = nullptr;
    QSpinBox *seCashRegisterNumber = nullptr;
    TVEXAButton *btnTestCashRegisterNumber = nullptr;
    QGroupBox *gbCopySettings = nullptr;
    QComboBox *cboCashRegister = nullptr;
    TVEXAButton *btnCopySettings = nullptr;
    TVEXAButton *btnOk = nullptr;
    TVEXAButton *btnCancel = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    void ShowError(const QString &Text);
    void Registered(qint32 Number, bool Copy);
    bool AskReplaceDefault();

    TDM1 &FDM;
};

} // namespace kivo
