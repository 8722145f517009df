#pragma once
// TfrmTouchscreenLogin: the login of touch-screen tills, a maximised window with an on-screen keyboard.
//
// The keyboard (TTouchKeyboard) has 57 keys numbered from 0: the keys of a German QWERTZ keyboard with
// Backspace, Tab ("->"), Enter, Caps Lock, both Shift keys and the space bar (0 to 54), then 55 "LOGIN" and
// 56 "ABBRUCH". Every key but the last two types into the focused field. The first login connects to the chosen
// tenant; a re-login after the automatic lock keeps the tenant and the open connection.

#include "core/forms/frmlogin.h"

#include <QDialog>
#include <QList>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace kivo {

class TDM1;
struct TKIVOSettings;
class TVEXAEdit;

class TTouchKeyboard : public QWidget
{
    Q_OBJECT
public:
    explicit TTouchKeyboard(QWidget *Parent = nullptr);

    static constexpr int KeyCount = 57;
    static constexpr int KeyLogin = 55;
    static constexpr int KeyCancel = 56;

    // The key button of an index (for tests and the layout).
    QPushButton *Key(int Index) const { return FKeys.value(Index); }
    bool Shift() const { return FShift; }
    bool CapsLock() const { return FCaps; }
    // What a key types now (empty for the function keys).
    QString KeyText(int Index) const;

    // Presses key Index: raises KeyboardKeyClick, then types it into the focused widget unless it is 55 or 56.
    void Press(int Index);

Q_SIGNALS:
    void KeyboardKeyClick(int Index);

protected:
    void resizeEvent(QResizeEvent *Event) override;

private:
    void UpdateCaptions();
    void TypeKey(int Index);

    QList<QPushButton *> FKeys;
    bool FShift = false;
    bool FCaps = false;
};

class TfrmTouchscreenLogin : public QDialog
{
    Q_OBJECT
public:
    // FormCreate: the tenant names fill the tenant box; without tenants the form closes when shown.
    explicit TfrmTouchscreenLogin(TDM1 &DM, QWidget *Parent = nullptr);
    ~TfrmTouchscreenLogin() override;

    QWidget *pnlMain = nullptr;
    QLabel *imgLogin = nullptr;
    QLabel *lblHeader = nullptr;
    TVEXAEdit *edPassword = nullptr;
    QComboBox *cboClient = nullptr;
    TVEXAEdit *edUserName = nullptr;
    TTouchKeyboard *Keyboard = nullptr;

    const QString &ClientName() const { return FClientName; }
    void SetClientName(const QString &Value) { FClientName = Value; }

    void SetRememberedLogin(const TKIVOSettings &Settings);

    int ModalResult() const { return FModalResult; }
    void SetModalResult(int Value);

    // IKIVOInterface: Init does nothing; Translate runs the form translation.
    void Init(int Stage) { Q_UNUSED(Stage); }
    void Translate();

    void FormShow();
    void KeyboardKeyClick(int Index);

protected:
    void showEvent(QShowEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void done(int Result) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    void Login();
    void ShowError(const QString &Text);
    void LayoutForm();

    TDM1 &FDM;
    QString FClientName;
    int FModalResult = mrNone;
    bool FClosing = false;
};

} // namespace kivo
