// The touch-screen login and its on-screen keyboard.

#include "core/forms/frmtouchscreenlogin.h"

#include "core/corelog.h"
#include "core/dm1.h"
#include "core/forms/translation.h"
#include "core/texts/plainmessage.h"
#include "core/texts/translatetext.h"

#include "platform/db/dberror.h"
#include "ui/tools/kivo_tools.h"
#include "ui/vexaedit.h"
#include "ui/vexapictures.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <exception>

namespace kivo {

namespace {

// One key of the on-screen keyboard: its row, its width in key units, what it types without and with Shift, and
// the Qt key it sends for the function keys.
struct TKeyDef
{
    // Index into the running offsets of resizeEvent, so it must stay within 0 to 4.
    int Row;
    // The widths of each row add up to 15 units, the divisor resizeEvent uses. Row 2, for example,
    // is 1.75 + 11 * 1 + 2.25. A key added or widened must be made up for in the same row.
    double Width;
    // UTF-8 text, decoded with fromUtf8. For the function keys it is only the caption and is never
    // typed.
    const char *Normal;
    const char *Shifted;
    // Any value but 0 makes KeyText return no text, the space bar excepted. The -1 of LOGIN and
    // ABBRUCH is never sent as a key, because Press does not pass these two on to TypeKey.
    int QtKey; // 0: a character key
};

// 0..54 the German keyboard, 55 LOGIN, 56 ABBRUCH.
const TKeyDef kKeys[TTouchKeyboard::KeyCount] = {
    // row 0
    {0, 1, "^", "°", 0},
    {0, 1, "1", "!", 0},
    {0, 1, "2", "\"", 0},
    {0, 1, "3", "§", 0},
    {0, 1, "4", "$", 0},
    {0, 1, "5", "%", 0},
    {0, 1, "6", "&", 0},
    {0, 1, "7", "/", 0},
    {0, 1, "8", "(", 0},
    {0, 1, "9", ")", 0},
    {0, 1, "0", "=", 0},
    {0, 1, "ß", "?", 0},
    {0, 1, "´", "`", 0},
    {0, 2, "←", "←", Qt::Key_Backspace},
    // row 1
    {1, 1.5, "->", "->", Qt::Key_Tab},
    {1, 1, "q", "Q", 0},
    {1, 1, "w", "W", 0},
    {1, 1, "e", "E", 0},
    {1, 1, "r", "R", 0},
    {1, 1, "t", "T", 0},
    {1, 1, "z", "Z", 0},
    {1, 1, "u", "U", 0},
    {1, 1, "i", "I", 0},
    {1, 1, "o", "O", 0},
    {1, 1, "p", "P", 0},
    {1, 1, "ü", "Ü", 0},
    {1, 1, "+", "*", 0},
    {1, 1.5, "Enter", "Enter", Qt::Key_Return},
    // row 2
    {2, 1.75, "Caps", "Caps", Qt::Key_CapsLock},
    {2, 1, "a", "A", 0},
    {2, 1, "s", "S", 0},
    {2, 1, "d", "D", 0},
    {2, 1, "f", "F", 0},
    {2, 1, "g", "G", 0},
    {2, 1, "h", "H", 0},
    {2, 1, "j", "J", 0},
    {2, 1, "k", "K", 0},
    {2, 1, "l", "L", 0},
    {2, 1, "ö", "Ö", 0},
    {2, 1, "ä", "Ä", 0},
    {2, 2.25, "#", "'", 0},
    // row 3
    {3, 1.25, "Shift", "Shift", Qt::Key_Shift},
    {3, 1, "<", ">", 0},
    {3, 1, "y", "Y", 0},
    {3, 1, "x", "X", 0},
    {3, 1, "c", "C", 0},
    {3, 1, "v", "V", 0},
    {3, 1, "b", "B", 0},
    {3, 1, "n", "N", 0},
    {3, 1, "m", "M", 0},
    {3, 1, ",", ";", 0},
    {3, 1, ".", ":", 0},
    {3, 1, "-", "_", 0},
    {3, 2.75, "Shift", "Shift", Qt::Key_Shift},
    // row 4
    {4, 8, " ", " ", Qt::Key_Space},
    {4, 3.5, "LOGIN", "LOGIN", -1},
    {4, 3.5, "ABBRUCH", "ABBRUCH", -1},
};

bool IsLetter(const TKeyDef &k)
{
    // Decoded before the length is checked: "ü" is two bytes in UTF-8 but one QChar, so it counts
    // as a single letter.
    const QString n = QString::fromUtf8(k.Normal);
    return k.QtKey == 0 && n.size() == 1 && n.at(0).isLetter();
}

} // namespace

// ---- keyboard ----------------------------------------------------------------------------------------------------

TTouchKeyboard::TTouchKeyboard(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("Keyboard"));
    for (int i = 0; i < KeyCount; ++i) {
        auto *b = new QPushButton(this);
        b->setObjectName(QStringLiteral("Key%1").arg(i));
        // TypeKey sends to the widget that has the focus. A button that took the focus when
        // clicked would receive the key itself instead of the input field.
        b->setFocusPolicy(Qt::NoFocus);
        // Push buttons inside a QDialog are auto-default unless told otherwise, and Enter could
        // then click one of them.
        b->setAutoDefault(false);
        // Holding Backspace down keeps emitting clicked, so it goes on deleting; every other key
        // types once for each click.
        b->setAutoRepeat(kKeys[i].QtKey == Qt::Key_Backspace);
        connect(b, &QPushButton::clicked, this, [this, i] { Press(i); });
        // The list is filled in table order, so FKeys[i] and kKeys[i] are the same key everywhere
        // below.
        FKeys << b;
    }
    // UpdateCaptions sets style sheets for Shift and Caps Lock only, so the colours of these two
    // buttons last.
    FKeys[KeyLogin]->setStyleSheet(
        QStringLiteral("QPushButton { background: #1978DD; color: white; font-weight: bold; }"));
    FKeys[KeyCancel]->setStyleSheet(
        QStringLiteral("QPushButton { background: #C8372D; color: white; font-weight: bold; }"));
    UpdateCaptions();
}

QString TTouchKeyboard::KeyText(int Index) const
{
    if (Index < 0 || Index >= KeyCount)
        return QString();
    const TKeyDef &k = kKeys[Index];
    if (k.QtKey == Qt::Key_Space)
        return QStringLiteral(" ");
    if (k.QtKey != 0)
        return QString();
    // Caps Lock affects letters only, and Shift reverses it. With both on, the q key gives "q";
    // with Caps Lock alone it gives "Q", while the 1 key still gives "1" and needs Shift for "!".
    const bool upper = IsLetter(k) ? (FShift != FCaps) : FShift;
    return QString::fromUtf8(upper ? k.Shifted : k.Normal);
}

void TTouchKeyboard::UpdateCaptions()
{
    for (int i = 0; i < KeyCount; ++i) {
        const TKeyDef &k = kKeys[i];
        QString caption;
        if (k.QtKey == Qt::Key_Space)
            caption = QString();
        else if (k.QtKey != 0)
            caption = QString::fromUtf8(k.Normal);
        else
            caption = KeyText(i);
        FKeys[i]->setText(caption);
        // Both Shift keys share one flag, so pressing either highlights both, and an empty style
        // sheet takes the highlight away again.
        if (k.QtKey == Qt::Key_Shift)
            FKeys[i]->setStyleSheet(FShift ? QStringLiteral("QPushButton { background: #BBD7F5; }") : QString());
        if (k.QtKey == Qt::Key_CapsLock)
            FKeys[i]->setStyleSheet(FCaps ? QStringLiteral("QPushButton { background: #BBD7F5; }") : QString());
    }
}

void TTouchKeyboard::Press(int Index)
{
    if (Index < 0 || Index >= KeyCount)
        return;
    // The form's slot is connected directly and runs to its end before this line returns. For
    // LOGIN the whole login attempt therefore happens inside this call.
    Q_EMIT KeyboardKeyClick(Index);
    if (Index != KeyLogin && Index != KeyCancel)
        TypeKey(Index);
}

void TTouchKeyboard::TypeKey(int Index)
{
    // There is no range check here; Press has already made it.
    const TKeyDef &k = kKeys[Index];
    // Shift and Caps Lock only switch a state of this keyboard and redraw the captions. No key
    // event is sent for them.
    if (k.QtKey == Qt::Key_Shift) {
        FShift = !FShift;
        UpdateCaptions();
        return;
    }
    if (k.QtKey == Qt::Key_CapsLock) {
        FCaps = !FCaps;
        UpdateCaptions();
        return;
    }
    QWidget *target = QApplication::focusWidget();
    // With no focus, or with the focus in another window, the key press is dropped. A Shift that
    // is on then stays on for the next key.
    if (!target || !window()->isAncestorOf(target))
        return;
    // Read before Shift is released further down, otherwise a shifted key would type its normal
    // character.
    const QString text = KeyText(Index);
    // A character key has no Qt key code of its own here; the input field takes the character from
    // the event's text.
    const int key = k.QtKey != 0 ? k.QtKey : Qt::Key_unknown;
    // No modifier is passed even with Shift on, because the text already holds the shifted
    // character.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Backspace ? QString() : text);
    // sendEvent delivers at once and does not take ownership, which is why the event can live on
    // the stack.
    QCoreApplication::sendEvent(target, &press);
    // Sent to the widget that got the press, even if the press, such as Tab, has moved the focus
    // on.
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString());
    QCoreApplication::sendEvent(target, &release);
    // The space bar, Tab, Enter and Backspace have a Qt key and leave Shift on. Shift, space, q
    // gives " Q", and the next q gives "q".
    if (FShift && k.QtKey == 0) { // Shift holds for one character
        FShift = false;
        UpdateCaptions();
    }
}

void TTouchKeyboard::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    constexpr double unitsPerRow = 15.0;
    const int gap = 6;
    // One gap is taken off first, so that the right edge keeps a margin like the left. At width
    // 906 a unit is 60: Backspace starts at 13 * 60 + 6 = 786, is 2 * 60 - 6 = 114 wide and ends
    // at 900.
    const double unit = (width() - gap) / unitsPerRow;
    const int keyHeight = (height() - gap) / 5;
    // The units already used in each row. Keys are placed by adding up widths, so within a row the
    // table must list them from left to right.
    double x[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < KeyCount; ++i) {
        const TKeyDef &k = kKeys[i];
        const int left = int(x[k.Row] * unit) + gap;
        const int w = int(k.Width * unit) - gap;
        FKeys[i]->setGeometry(left, k.Row * keyHeight + gap, w, keyHeight - gap);
        x[k.Row] += k.Width;
    }
    QFont f = font();
    // The font follows the key height between 10 and 20 points: a height of 50 gives 14, while 80
    // would give 22.4 and is held at 20.
    f.setPointSizeF(qBound(10.0, keyHeight * 0.28, 20.0));
    for (QPushButton *b : FKeys)
        b->setFont(f);
}

// ---- form --------------------------------------------------------------------------------------------------------

TfrmTouchscreenLogin::TfrmTouchscreenLogin(TDM1 &DM, QWidget *Parent) : QDialog(Parent), FDM(DM)
{
    setObjectName(QStringLiteral("frmTouchscreenLogin"));
    setWindowState(Qt::WindowMaximized);
    setModal(true);

    pnlMain = new QWidget(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    pnlMain->setAutoFillBackground(true);
    pnlMain->setStyleSheet(QStringLiteral("#pnlMain { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                          "stop:0 #FFFFFF, stop:1 #DCE8F6); }"));
    imgLogin = new QLabel(pnlMain);
    imgLogin->setObjectName(QStringLiteral("imgLogin"));
    imgLogin->setPixmap(VexaPicture(TVEXAPicture::Logo).pixmap(96, 96));
    imgLogin->setAlignment(Qt::AlignCenter);
    lblHeader = new QLabel(QStringLiteral("KIVO-Kasse Touch-Login"), pnlMain);
    lblHeader->setObjectName(QStringLiteral("lblHeader"));
    QFont hf = lblHeader->font();
    hf.setPointSize(24);
    hf.setBold(true);
    lblHeader->setFont(hf);
    lblHeader->setStyleSheet(QStringLiteral("color: #1978DD;"));

    QFont ff = font();
    ff.setPointSize(16);
    cboClient = new QComboBox(pnlMain);
    cboClient->setObjectName(QStringLiteral("cboClient"));
    cboClient->setFont(ff);
    auto *lblClient = new QLabel(QStringLiteral("Mandant"), pnlMain);
    lblClient->setObjectName(QStringLiteral("lblClient"));
    lblClient->setFont(ff);
    lblClient->setBuddy(cboClient);
    edUserName = new TVEXAEdit(pnlMain);
    edUserName->setObjectName(QStringLiteral("edUserName"));
    edUserName->setFont(ff);
    edUserName->SetLabelCaption(QStringLiteral("Benutzer"));
    edUserName->Label()->setFont(ff);
    edPassword = new TVEXAEdit(pnlMain);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setFont(ff);
    edPassword->SetLabelCaption(QStringLiteral("Passwort"));
    edPassword->Label()->setFont(ff);
    edPassword->setEchoMode(QLineEdit::Password);
    SetPasswordCharacter(edPassword, u'#');
    Keyboard = new TTouchKeyboard(pnlMain);
    connect(Keyboard, &TTouchKeyboard::KeyboardKeyClick, this, &TfrmTouchscreenLogin::KeyboardKeyClick);
    // The Tab key of the on-screen keyboard relies on this order to get from the user name to the
    // password.
    setTabOrder(edUserName, edPassword);

    // FormCreate.
    QStringList names;
    // If the names can't be read the box stays empty, and FormShow then closes the form.
    if (FDM.Clients->GetClientNames(names))
        cboClient->addItems(names);
    resize(1024, 768);
}

TfrmTouchscreenLogin::~TfrmTouchscreenLogin() = default;

void TfrmTouchscreenLogin::resizeEvent(QResizeEvent *Event)
{
    QDialog::resizeEvent(Event);
    LayoutForm();
}

void TfrmTouchscreenLogin::LayoutForm()
{
    pnlMain->setGeometry(rect());
    const int w = width();
    const int h = height();
    const int fieldW = qMin(520, w - 40);
    const int fx = (w - fieldW) / 2;
    const int fieldH = 48;
    // 110 is the 96 pixels of the logo plus a gap of 14. The header may be wider than the fields
    // if its text needs it, but not wider than the window less 20.
    const int headW = qMin(w - 20, qMax(fieldW, 110 + lblHeader->sizeHint().width()));
    const int hx = (w - headW) / 2;
    imgLogin->setGeometry(hx, 16, 96, 96);
    lblHeader->setGeometry(hx + 110, 16, headW - 110, 96);
    int y = 150;
    // The label is a local variable of the constructor, so it is found by its object name; a new
    // name must be set in both places.
    findChild<QLabel *>(QStringLiteral("lblClient"))->setGeometry(fx, y - 34, fieldW, 30);
    cboClient->setGeometry(fx, y, fieldW, fieldH);
    // The 44 pixels between two fields leave room for the caption above the next one. The fields
    // start at 150, 242 and 334, and the keyboard at 406 or lower.
    y += fieldH + 44;
    edUserName->setGeometry(fx, y, fieldW, fieldH);
    y += fieldH + 44;
    edPassword->setGeometry(fx, y, fieldW, fieldH);
    y += fieldH + 24;
    const int kbW = qMin(w - 20, 1100);
    // The height is a third of the width, five rows to fifteen units, limited by the space left
    // but at least 200. At 1024 x 768 the width is 1004, so the height is min(352, 334) = 334 and
    // the top is 768 - 334 - 10 = 424.
    const int kbH = qMax(200, qMin(h - y - 10, kbW * 5 / 15));
    Keyboard->setGeometry((w - kbW) / 2, qMax(y, h - kbH - 10), kbW, kbH);
}

void TfrmTouchscreenLogin::SetRememberedLogin(const TKIVOSettings &Settings)
{
    // Belongs before the form is shown, because FormShow picks the field to focus by whether a
    // user name is present.
    edUserName->setText(Settings.RegUser);
    edPassword->clear();
    // A remembered tenant that is no longer in the list gives -1 and leaves the current selection
    // alone.
    const int i = cboClient->findText(Settings.RegClient);
    if (i >= 0)
        cboClient->setCurrentIndex(i);
}

void TfrmTouchscreenLogin::Translate()
{
    // A failed translation is reported and goes no further, so the form can still be used.
    try {
        TTranslation::GetInstance(this)->Translate();
    } catch (const std::exception &e) {
        ShowPlainMessage(QString::fromUtf8(e.what()));
    }
}

void TfrmTouchscreenLogin::ShowError(const QString &Text)
{
    // Without a task dialog the text goes to the log, so the error is not lost.
    if (FDM.Dialog)
        FDM.Dialog->Error(Text);
    else
        qCWarning(lcCore).noquote() << Text;
}

void TfrmTouchscreenLogin::SetModalResult(int Value)
{
    // mrNone is only stored and leaves the form open; any other value also closes it through done.
    FModalResult = Value;
    if (Value != mrNone)
        done(Value);
}

void TfrmTouchscreenLogin::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. They must not reset the result and the focus in the middle of a login.
    if (!Event->spontaneous())
        FormShow();
}

void TfrmTouchscreenLogin::FormShow()
{
    tools::SetFormCaption(this, TranslateText(QStringLiteral("USER_LOGIN"), QStringLiteral("Benutzer anmelden")));
    // The result that applies if the form is closed without a decision. done keeps it when Qt
    // reports a plain rejection, so closing the window ends the program.
    FModalResult = mrAbort;
    // Needed when the same form is shown again: done leaves the flag set and would ignore every
    // later close.
    FClosing = false;
    if (cboClient->currentIndex() < 0 && cboClient->count() > 0)
        cboClient->setCurrentIndex(0);
    // A re-login after the lock stays with the tenant whose connection is open.
    cboClient->setEnabled(FDM.DisconnectDB());
    if (cboClient->count() == 0) { // no tenant: the form closes, which ends the program
        // Delayed until the show event has been handled, so the form is not closed while it is
        // still being shown. With this as context the call is dropped if the form is destroyed
        // first.
        QTimer::singleShot(0, this, [this] { SetModalResult(mrAbort); });
        return;
    }
    // One of the two fields must have the focus from the start, since the on-screen keyboard types
    // only into the focused widget.
    if (!edUserName->text().isEmpty())
        edPassword->setFocus();
    else
        edUserName->setFocus();
}

void TfrmTouchscreenLogin::done(int Result)
{
    // Closing may lead back here; only the first call since the form was shown counts.
    if (FClosing)
        return;
    FClosing = true;
    // Rejected is 0, the same value as mrNone, and says nothing about the reason, so the stored
    // result stays. After Esc, Result is 0 and FModalResult is still mrAbort from FormShow.
    if (Result != QDialog::Rejected)
        FModalResult = Result;
    if (FModalResult == mrCancel || FModalResult == mrAbort || FModalResult == mrClose)
        TerminateApplication(FDM);
    // Passes on the stored result instead of Result, so the caller of the dialog sees mrAbort and
    // not 0 after Esc.
    QDialog::done(FModalResult);
}

void TfrmTouchscreenLogin::keyPressEvent(QKeyEvent *Event)
{
    // Enter only types into the field: there is no default button.
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter)
        return;
    // Esc still reaches QDialog, which rejects the form and so ends the program through done.
    QDialog::keyPressEvent(Event);
}

void TfrmTouchscreenLogin::KeyboardKeyClick(int Index)
{
    if (Index == TTouchKeyboard::KeyCancel) {
        TerminateApplication(FDM);
        SetModalResult(mrAbort);
        return;
    }
    // LOGIN does nothing while either field is empty. The signal comes for typing keys too, and
    // they fall through here without effect.
    if (Index == TTouchKeyboard::KeyLogin && !edUserName->text().isEmpty() && !edPassword->text().isEmpty())
        Login();
}

void TfrmTouchscreenLogin::Login()
{
    TKIVOClients &clients = *FDM.Clients;
    // A reference to the tenant object's own settings, so the card fields reset below are changed
    // there and not in a copy.
    TKIVOSettings &s = clients.Settings;
    // Set before the attempt, so ClientName also gives the chosen tenant after a failed one.
    FClientName = cboClient->currentText();

    // 1, 2. The first login opens the tenant's connection; a re-login works on the open one.
    if (FDM.DisconnectDB()) {
        // The tenant's connection data must be set before Connect is called.
        if (!clients.SetConnect(FClientName)) {
            ShowError(TranslateText(QStringLiteral("LOGIN_ERROR_PARAM"),
                                    QStringLiteral("Datenbankparamter nicht zuweisbar, oder kein Mandant vorhanden!")));
            TerminateApplication(FDM);
            return;
        }
        clients.SetCheckDBVersion(FDM.CheckDBVersion());
        if (!clients.Connect()) {
            ShowError(TranslateText(QStringLiteral("DB_ERROR"), QStringLiteral("Datenbankfehler!")) + u'\n' +
                      clients.LastError());
            // The form stays open after a failed connection, so the cashier can try again.
            return;
        }
    }

    // 3. A server that is no longer supported ends the program.
    if (clients.DBDeprecated()) {
        // mrCancel is one of the results for which done ends the program.
        SetModalResult(mrCancel);
        return;
    }

    // 4. Name and password only: this form has no card mode, and no card code of an earlier attempt counts.
    s.LoginFromCard = false;
    s.CardGUID.clear();
    bool ok = false;
    try {
        ok = clients.Login(edUserName->text(), edPassword->text(), false);
    } catch (const db::DbError &e) {
        // A database error is stored as the last error, so it takes the same path as a refused
        // login and its text appears in the message below.
        clients.SetLastError(e.message());
    }
    if (ok) {
        // done closes the form with mrOk and leaves the application running.
        SetModalResult(mrOk);
        return;
    }
    // The form stays open with both fields unchanged, ready for another attempt.
    ShowError(TranslateText(QStringLiteral("LOGIN_ERROR"), QStringLiteral("Loginfehler!")) + u'\n' +
              clients.LastError());
}

} // namespace kivo
