#pragma once
// TfrmLogin: the keyboard login of the till. The cashier chooses the tenant and logs in by user name and password,
// or by staff card (card mode: the card reader types the card's code into the password field), optionally in
// training mode (Germany only).
//
// The form drives the tenant object of the data module: SetConnect and Connect on the first login, Login on every
// attempt. Its modal result tells the main window what happened: mrOk logged in; mrCancel, mrAbort or mrClose end
// the program. Error texts go to the data module's task dialog.

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;

namespace kivo {

class TDM1;
struct TKIVOSettings;
class TVEXAButton;
class TVEXAEdit;
class TVEXAInfoPanel;

// The modal results of the login forms.
enum TLoginModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrClose = 8 };

// Marks the data module as closing and ends the application's event loops.
void TerminateApplication(TDM1 &DM);

// Makes a password field show Char for every character it holds.
void SetPasswordCharacter(QLineEdit *Edit, QChar Char);

class TfrmLogin : public QDialog
{
    Q_OBJECT
public:
    // FormCreate: the tenant names fill the tenant box; without tenants the task dialog shows the tenant object's
    // LastError.
    explicit TfrmLogin(TDM1 &DM, QWidget *Parent = nullptr);
    ~TfrmLogin() override;

    // Components (in the order of the form).
    TVEXAEdit *edUserName = nullptr;
    TVEXAEdit *edPassWord = nullptr;
    TVEXAButton *btnClose = nullptr;
    TVEXAButton *btnLogin = nullptr;
    TVEXAInfoPanel *pnlMain = nullptr;
    QComboBox *cboClient = nullptr;
    TVEXAButton *btnCard = nullptr;
    QFrame *cardPanel = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *imgLogo = nullptr;
    QCheckBox *cbTraining = nullptr;

    // The tenant chosen at the last login attempt.
    const QString &ClientName() const { return FsClientName; }
    // The tenant box is enabled exactly when true; the training box when the tenant box is and the data module is
    // not in training mode already. True for the first login, false for a re-login.
    bool ChooseClient() const { return FChooseClient; }
    void SetChooseClient(bool Value);

    // What the main window puts into the form before showing it: the remembered user name, an empty password and
    // the remembered tenant (by its name).
    void SetRememberedLogin(const TKIVOSettings &Settings);

    // The main window's lock timer, switched on after a successful login.
    std::function<void()> OnEnableLockTimer;

    int ModalResult() const { return FModalResult; }
    // A result other than mrNone closes the form with it.
    void SetModalResult(int Value);

    // IKIVOInterface: nothing to do here.
    void Init(int Stage) { Q_UNUSED(Stage); }
    void Translate() {}

    // Handlers.
    void FormShow();
    void btnCloseClick();
    void btnCardClick();
    void btnLoginClick();
    void FieldChange(QObject *Sender);

    // The card panel's second line of the welcome text.
    static QString CardLine();
    static QString PasswordLine();

protected:
    void showEvent(QShowEvent *Event) override;
    void done(int Result) override;
    void keyPressEvent(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    bool FormKeyDown(QKeyEvent *Event);
    bool edPassWordKeyDown(QKeyEvent *Event);
    bool FieldEnter(QObject *Sender);
    void FormClose();
    void SetSecondLine(const QString &Line);
    void UpdateLoginButton(QObject *Sender);
    void ShowError(const QString &Text);
    bool CardMode() const;
    void LayoutForm();

    TDM1 &FDM;
    QString FStaffCard;
    QString FScannedText;
    QString FsClientName;
    bool FChooseClient = false;
    int FModalResult = mrNone;
    bool FClosing = false;
};

} // namespace kivo
