// The keyboard login of the till.

#include "core/forms/frmlogin.h"

#include "core/corelog.h"
#include "core/dm1.h"
#include "core/kivolocalregistry.h"

#include "platform/db/dberror.h"
#include "ui/tools/kivo_tools.h"
#include "ui/vexabutton.h"
#include "ui/vexaedit.h"
#include "ui/vexapanels.h"
#include "ui/vexapictures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProxyStyle>

namespace kivo {

namespace {

// Runs the login dialog, either with user name and password or with a staff card whose reader
// types into the password field. An event filter sees the keys of the controls first and handles
// Esc, F5, a finished card code and Enter before the controls do. Typed and scanned logins both
// end in btnLoginClick, which opens the database connection if needed, logs in and closes the
// dialog on success. The checked state of btnCard is the mode, and btnCardClick brings the panel
// and the client settings in line with it. Closing goes through done, which fixes the result
// before FormClose reads it.
const QString kKeyKasse = QStringLiteral("KASSE");
// FormShow reads the stored card login choice under this pair of names and FormClose writes it, so
// both must use the same ones.
const QString kCardLogin = QStringLiteral("CARDLOGIN");

// The picture of the card panel: a staff card held to the reader.
QPixmap CardPicture()
{
    QPixmap pm(96, 64);
    // A new pixmap has undefined content, so it is cleared before painting.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x19, 0x78, 0xDD), 2));
    p.setBrush(QColor(0xE8, 0xF1, 0xFB));
    p.drawRoundedRect(QRectF(2, 2, 92, 60), 8, 8);
    p.setBrush(QColor(0x19, 0x78, 0xDD));
    p.drawRect(QRectF(2, 14, 92, 10));
    p.setBrush(QColor(0xD4, 0xA0, 0x17));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(12, 32, 18, 14), 3, 3);
    return pm;
}

// Qt reports the main Return key and the Enter key of the number pad as different keys; the form
// treats them alike.
bool IsEnter(const QKeyEvent *e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

} // namespace

namespace {

// Shows a fixed character for every character of a password field.
class TPasswordCharStyle : public QProxyStyle
{
public:
    explicit TPasswordCharStyle(QChar Char) : FChar(Char) {}
    int styleHint(StyleHint Hint, const QStyleOption *Option, const QWidget *Widget,
                  QStyleHintReturn *ReturnData) const override
    {
        if (Hint == SH_LineEdit_PasswordCharacter)
            return FChar.unicode();
        // Only the password character is replaced; other hints keep the answer of the underlying
        // style.
        return QProxyStyle::styleHint(Hint, Option, Widget, ReturnData);
    }

private:
    QChar FChar;
};

} // namespace

void SetPasswordCharacter(QLineEdit *Edit, QChar Char)
{
    auto *style = new TPasswordCharStyle(Char);
    // QWidget::setStyle does not take ownership, so the field becomes the parent and deletes the
    // style with itself.
    style->setParent(Edit);
    Edit->setStyle(style);
}

// The flag is set before the quit request. quit() returns to the caller, so code after this call
// still runs and has to leave or close the dialog itself.
void TerminateApplication(TDM1 &DM)
{
    DM.SetInClose(true);
    QCoreApplication::quit();
}

QString TfrmLogin::CardLine()
{
    return QStringLiteral("Anmeldung mit Mitarbeiterkarte");
}

QString TfrmLogin::PasswordLine()
{
    return QStringLiteral("Anmeldung mit Benutzername und Kennwort oder Mitarbeiterkarte");
}

TfrmLogin::TfrmLogin(TDM1 &DM, QWidget *Parent) : QDialog(Parent), FDM(DM)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    edUserName = new TVEXAEdit(this);
    edUserName->setObjectName(QStringLiteral("edUserName"));
    edUserName->SetLabelCaption(QStringLiteral("Benutzername:"));
    edPassWord = new TVEXAEdit(this);
    edPassWord->setObjectName(QStringLiteral("edPassWord"));
    edPassWord->SetLabelCaption(QStringLiteral("Kennwort:"));
    edPassWord->setEchoMode(QLineEdit::Password);
    SetPasswordCharacter(edPassWord, u'*');
    btnClose = new TVEXAButton(QStringLiteral("Abbrechen"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnLogin = new TVEXAButton(QStringLiteral("Anmelden"), this);
    btnLogin->setObjectName(QStringLiteral("btnLogin"));
    btnLogin->setEnabled(false);
    btnLogin->setDefault(false);
    // No button reacts to Enter by default, because Enter is handled by the event filter and
    // depends on which fields are filled.
    btnLogin->setAutoDefault(false);
    btnClose->setAutoDefault(false);
    pnlMain = new TVEXAInfoPanel(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    pnlMain->SetHeadline(QStringLiteral("<font color=\"#1978DD\">Willkommen bei KIVO-Kasse Pro</font>"));
    pnlMain->SetHeadtext(PasswordLine());
    pnlMain->SetHeaderPicture(VexaPicture(TVEXAPicture::Logo).pixmap(48, 48));
    auto *lblClient = new QLabel(QStringLiteral("Mandant:"), this);
    lblClient->setObjectName(QStringLiteral("lblClient"));
    cboClient = new QComboBox(this);
    cboClient->setObjectName(QStringLiteral("cboClient"));
    lblClient->setBuddy(cboClient);
    btnCard = new TVEXAButton(QStringLiteral("Kartenlogin"), this);
    btnCard->setObjectName(QStringLiteral("btnCard"));
    btnCard->setCheckable(true);
    btnCard->setAutoDefault(false);
    cardPanel = new QFrame(this);
    cardPanel->setObjectName(QStringLiteral("cardPanel"));
    cardPanel->setFrameShape(QFrame::StyledPanel);
    cardPanel->setAutoFillBackground(true);
    cardPanel->setStyleSheet(QStringLiteral("#cardPanel { background: white; border: 1px solid #1978DD; }"));
    Image1 = new QLabel(cardPanel);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(CardPicture());
    Image1->setAlignment(Qt::AlignCenter);
    auto *cardText = new QLabel(QStringLiteral("Karte scannen"), cardPanel);
    cardText->setObjectName(QStringLiteral("lblCardPanel"));
    cardText->setAlignment(Qt::AlignCenter);
    QFont f = cardText->font();
    f.setPointSize(14);
    f.setBold(true);
    cardText->setFont(f);
    cardPanel->setVisible(false);
    imgLogo = new QLabel(this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setPixmap(VexaPicture(TVEXAPicture::Logo).pixmap(128, 128));
    imgLogo->setAlignment(Qt::AlignCenter);
    cbTraining = new QCheckBox(QStringLiteral("Trainingsmodus"), this);
    cbTraining->setObjectName(QStringLiteral("cbTraining"));

    // Key preview: the form sees every key of its controls first.
    for (QWidget *w :
         std::initializer_list<QWidget *>{edUserName, edPassWord, cboClient, cbTraining, btnCard, btnClose, btnLogin})
        w->installEventFilter(this);
    // FieldEnter moves along this chain with focusNextChild, so the order also decides where Enter
    // leads from a field that is not ready for login.
    setTabOrder(cboClient, edUserName);
    setTabOrder(edUserName, edPassWord);
    setTabOrder(edPassWord, cbTraining);
    setTabOrder(cbTraining, btnLogin);
    setTabOrder(btnLogin, btnClose);
    setTabOrder(btnClose, btnCard);

    connect(btnClose, &QPushButton::clicked, this, &TfrmLogin::btnCloseClick);
    connect(btnLogin, &QPushButton::clicked, this, &TfrmLogin::btnLoginClick);
    connect(btnCard, &QPushButton::clicked, this, &TfrmLogin::btnCardClick);
    // textChanged also fires for text set by code, so a name filled in by SetRememberedLogin
    // updates the login button too.
    connect(edUserName, &QLineEdit::textChanged, this, [this] { FieldChange(edUserName); });
    connect(edPassWord, &QLineEdit::textChanged, this, [this] { FieldChange(edPassWord); });

    LayoutForm();
    // Needs the panel's final width, so it has to follow LayoutForm.
    cardText->setGeometry(0, 120, cardPanel->width(), 40);
    Image1->setGeometry(0, 30, cardPanel->width(), 80);

    // FormCreate.
    FStaffCard = FDM.Clients->Settings.RegStaffCard;
    QStringList names;
    // If the names cannot be read, the list stays empty, and without a selected client the login
    // button stays disabled in password mode.
    if (FDM.Clients->GetClientNames(names))
        cboClient->addItems(names);
    else
        ShowError(FDM.Clients->LastError());
}

TfrmLogin::~TfrmLogin() = default;

void TfrmLogin::LayoutForm()
{
    setFixedSize(600, 400);
    pnlMain->setGeometry(0, 0, 600, 60);
    imgLogo->setGeometry(24, 96, 140, 140);
    const int x = 200, w = 370;
    findChild<QLabel *>(QStringLiteral("lblClient"))->setGeometry(x, 78, w, 20);
    cboClient->setGeometry(x, 100, w, 30);
    edUserName->setGeometry(x, 164, w, 30);
    edPassWord->setGeometry(x, 228, w, 30);
    cbTraining->setGeometry(x, 268, w, 26);
    // The panel has to cover the input fields: it spans 190 to 580 across and 72 to 302 down,
    // while the fields lie within 200 to 570 and 78 to 294. The buttons start at 336 and stay
    // reachable.
    cardPanel->setGeometry(190, 72, 390, 230);
    btnCard->setGeometry(24, 336, 150, 44);
    btnClose->setGeometry(300, 336, 130, 44);
    btnLogin->setGeometry(440, 336, 130, 44);
}

void TfrmLogin::SetChooseClient(bool Value)
{
    FChooseClient = Value;
    cboClient->setEnabled(Value);
    // Evaluated at the time of the call: the box is usable only if the client may be chosen and
    // training mode is not already on.
    cbTraining->setEnabled(Value && !FDM.Trainingsmodus());
}

// Fills in the last user and client but never a password. Called before the dialog is shown, it
// makes FormShow put the focus on the password field. A client that is no longer in the list
// leaves the selection as it is.
void TfrmLogin::SetRememberedLogin(const TKIVOSettings &Settings)
{
    edUserName->setText(Settings.RegUser);
    edPassWord->clear();
    const int i = cboClient->findText(Settings.RegClient);
    if (i >= 0)
        cboClient->setCurrentIndex(i);
}

// mrNone is only stored and leaves the dialog open; any other value closes it through done.
void TfrmLogin::SetModalResult(int Value)
{
    FModalResult = Value;
    if (Value != mrNone)
        done(Value);
}

// Code that changes the button with setChecked must call btnCardClick itself, because setChecked
// does not emit clicked.
bool TfrmLogin::CardMode() const
{
    return btnCard->isChecked();
}

void TfrmLogin::ShowError(const QString &Text)
{
    if (FDM.Dialog)
        FDM.Dialog->Error(Text);
    else
        qCWarning(lcCore).noquote() << Text;
}

void TfrmLogin::SetSecondLine(const QString &Line)
{
    pnlMain->SetHeadtext(Line);
}

// ---- show, close ---------------------------------------------------------------------------------------------------

void TfrmLogin::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; they must not reset a login in progress.
    if (!Event->spontaneous())
        FormShow();
}

void TfrmLogin::FormShow()
{
    FDM.SetInClose(false);
    tools::SetFormCaption(this, QStringLiteral("Benutzer anmelden"));
    // The result for a dialog that is closed without a decision, since done does not let a plain
    // rejection overwrite it.
    FModalResult = mrAbort;
    FClosing = false;
    if (cboClient->currentIndex() < 0 && cboClient->count() > 0)
        cboClient->setCurrentIndex(0);
    FScannedText.clear();
    if (!edUserName->text().isEmpty())
        edPassWord->setFocus();
    else
        edUserName->setFocus();
    cbTraining->setVisible(FDM.FiscalCountry() == u"DE");
    bool card = false;
    try {
        TKIVOLocalRegistry local;
        // The default of false and the handler below have the same effect: with no stored choice
        // or an unreadable registry the login starts in password mode.
        card = local.Read(kKeyKasse, kCardLogin, false);
    } catch (const db::DbError &e) {
        qCWarning(lcCore).noquote() << "registry.kivo not readable, card login off:" << e.message();
    }
    btnCard->setChecked(card);
    if (card)
        btnCardClick();
    // btnCardClick has run only for card mode, so the line for password mode is set here.
    SetSecondLine(CardMode() ? CardLine() : PasswordLine());
}

void TfrmLogin::done(int Result)
{
    // Closing can be requested again while it is under way. The guard makes FormClose run once per
    // show; FormShow resets it.
    if (FClosing)
        return;
    FClosing = true;
    // A plain reject() arrives as Rejected and keeps the stored value, so after FormShow exec()
    // returns mrAbort and not 0.
    if (Result != QDialog::Rejected)
        FModalResult = Result;
    // Must follow the assignment above, because FormClose decides by FModalResult whether the
    // program ends.
    FormClose();
    QDialog::done(FModalResult);
}

void TfrmLogin::FormClose()
{
    try {
        TKIVOLocalRegistry local;
        // Stored on every way of closing, including a cancelled login. A failed write is only
        // logged, so it cannot keep the dialog open.
        local.Write(kKeyKasse, kCardLogin, btnCard->isChecked());
    } catch (const db::DbError &e) {
        qCWarning(lcCore).noquote() << "the card login choice was not stored:" << e.message();
    }
    // btnLoginClick uses mrCancel for a server that is no longer supported. btnCloseClick has
    // already requested the end and uses mrAbort, so it is not requested twice.
    if (FModalResult == mrCancel)
        TerminateApplication(FDM);
}

void TfrmLogin::btnCloseClick()
{
    FDM.SetInClose(true);
    TerminateApplication(FDM);
    SetModalResult(mrAbort);
}

// ---- card mode -----------------------------------------------------------------------------------------------------

void TfrmLogin::btnCardClick()
{
    // Runs for a click, for F5 and from FormShow, each time after the checked state has changed.
    TKIVOSettings &s = FDM.Clients->Settings;
    if (btnCard->isChecked()) {
        cardPanel->setVisible(true);
        cardPanel->raise();
        // The password field lies hidden under the panel but keeps the focus, because the reader
        // types its code there. Clearing it keeps a half-typed password from becoming part of the
        // code.
        edPassWord->setFocus();
        edPassWord->clear();
        s.LoginFromCard = true;
        SetSecondLine(CardLine());
        cbTraining->setVisible(false);
        // The hidden box must not stay checked, because btnLoginClick reads it after a card login
        // as well.
        cbTraining->setChecked(false);
    } else {
        edPassWord->clear();
        cardPanel->setVisible(false);
        s.LoginFromCard = false;
        SetSecondLine(PasswordLine());
        cbTraining->setVisible(FDM.FiscalCountry() == u"DE");
    }
}

// ---- keys --------------------------------------------------------------------------------------------------------

bool TfrmLogin::FormKeyDown(QKeyEvent *Event)
{
    // Returning true keeps Esc from QDialog, which would only reject the dialog and not end the
    // program.
    if (Event->key() == Qt::Key_Escape) {
        btnCloseClick();
        return true;
    }
    if (Event->key() == Qt::Key_F5) {
        btnCard->setChecked(!btnCard->isChecked());
        // Called directly because setChecked changes the state without emitting clicked.
        btnCardClick();
        return true;
    }
    return false;
}

// The card reader types the card's code: more than ten characters are no code; ten beginning with "MK" are one.
bool TfrmLogin::edPassWordKeyDown(QKeyEvent *Event)
{
    Q_UNUSED(Event);
    // The filter runs before the field receives the key, so this is the text left by the earlier
    // keys. A code such as "MK12345678" has its ten characters complete when the next key arrives,
    // typically the Enter sent by the reader, and that key starts the login.
    const QString code = edPassWord->text();
    if (code.size() > 10) {
        // The current key is not used up: it goes on and may be the first character of a new scan.
        edPassWord->clear();
        return false;
    }
    if (code.size() == 10 && code.startsWith(u"MK")) {
        TKIVOSettings &s = FDM.Clients->Settings;
        s.CardGUID = code;
        s.LoginFromCard = true;
        // This runs inside the event filter, and Qt does not support exceptions passing through
        // its event delivery, so they end here in the log.
        try {
            btnLoginClick();
        } catch (const std::exception &e) {
            qCWarning(lcCore).noquote() << "card login failed:" << QString::fromUtf8(e.what());
        }
        return true; // the key that ended the code is used up
    }
    return false;
}

// Enter logs in once client, name and password are all present and otherwise moves to the next
// control. With a name but no password, for example, it only moves on. The key counts as handled
// in both cases.
bool TfrmLogin::FieldEnter(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (cboClient->currentIndex() >= 0 && !edUserName->text().isEmpty() && !edPassWord->text().isEmpty())
        btnLoginClick();
    else
        focusNextChild();
    return true;
}

bool TfrmLogin::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(Watched, Event);
    auto *key = static_cast<QKeyEvent *>(Event);
    // The order matters: Esc and F5 work everywhere, then a finished card code is taken, and only
    // then does Enter get its usual meaning.
    if (FormKeyDown(key))
        return true;
    // Limited to card mode, so an ordinary password that begins with "MK" or is longer than ten
    // characters is left alone.
    if (Watched == edPassWord && CardMode() && edPassWordKeyDown(key))
        return true;
    if (IsEnter(key) &&
        (Watched == edUserName || Watched == edPassWord || Watched == cboClient || Watched == cbTraining))
        return FieldEnter(Watched);
    return QDialog::eventFilter(Watched, Event);
}

// Receives keys that the filter did not use up or that went to the form itself. Esc and Enter stop
// here, before QDialog could reject the dialog or press a button.
void TfrmLogin::keyPressEvent(QKeyEvent *Event)
{
    if (FormKeyDown(Event))
        return;
    if (IsEnter(Event)) // no default button
        return;
    QDialog::keyPressEvent(Event);
}

// ---- fields --------------------------------------------------------------------------------------------------------

void TfrmLogin::UpdateLoginButton(QObject *Sender)
{
    // In card mode the name is not needed, so the button follows the field that changed last: the
    // password field enables it, the name field disables it, and any other sender leaves it
    // unchanged.
    if (CardMode()) {
        if (Sender == edPassWord)
            btnLogin->setEnabled(true);
        else if (Sender == edUserName)
            btnLogin->setEnabled(false);
        return;
    }
    btnLogin->setEnabled(!edUserName->text().isEmpty() && !edPassWord->text().isEmpty() &&
                         cboClient->currentIndex() >= 0);
}

void TfrmLogin::FieldChange(QObject *Sender)
{
    UpdateLoginButton(Sender);
}

// ---- login -------------------------------------------------------------------------------------------------------

void TfrmLogin::btnLoginClick()
{
    TKIVOClients &clients = *FDM.Clients;
    TKIVOSettings &s = clients.Settings;

    // 1. A code left over from an earlier attempt never stands in for what is typed now.
    FDM.SetInClose(false);
    FsClientName = cboClient->currentText();
    // Taken once at the start, so the card code and the login below work with the same text even
    // if the field changes meanwhile.
    const QString typed = edPassWord->text();
    s.CardGUID.clear();

    // 2. The first login opens the tenant's connection.
    if (FDM.DisconnectDB()) {
        // SetConnect has to select the client before Connect can open its database. An unusable
        // client ends the program, while a failed connection leaves the dialog open for another
        // try.
        if (!clients.SetConnect(FsClientName)) {
            ShowError(QStringLiteral("Datenbankparamter nicht zuweisbar, oder kein Mandant vorhanden!"));
            TerminateApplication(FDM);
            return;
        }
        clients.SetCheckDBVersion(FDM.CheckDBVersion());
        if (!clients.Connect()) {
            ShowError(QStringLiteral("Datenbankfehler!") + u'\n' + clients.LastError());
            return;
        }
    }

    // 3. A server that is no longer supported ends the program (its warning was shown by Connect).
    if (clients.DBDeprecated()) {
        SetModalResult(mrCancel);
        return;
    }

    // 4. In card mode the password field holds the card's code.
    if (CardMode() && !typed.isEmpty())
        s.CardGUID = typed;
    // Set again for each attempt, so the client settings match the mode in which this login was
    // started.
    s.LoginFromCard = CardMode();

    // 5. Log in.
    bool ok = false;
    try {
        ok = clients.Login(edUserName->text(), typed, false);
    } catch (const db::DbError &e) {
        // A database error is turned into the stored error text. ok stays false, and the user sees
        // it through the same message as a refused login.
        clients.SetLastError(e.message());
    }
    if (ok) {
        if (OnEnableLockTimer)
            OnEnableLockTimer();
        // Training mode needs both the country DE and the checked box; if DisconnectDB() is false,
        // the current mode is left untouched.
        if (FDM.DisconnectDB())
            FDM.SetTrainingsmodus(FDM.FiscalCountry() == u"DE" && cbTraining->isChecked());
        SetModalResult(mrOk);
        return;
    }
    ShowError(QStringLiteral("Loginfehler!") + u'\n' + clients.LastError());
    // A code that was refused is not offered again with the next scan.
    if (CardMode())
        edPassWord->clear();
    // With the password field as sender the button is enabled in card mode even though the field
    // was just cleared; in password mode the three fields decide again.
    UpdateLoginButton(edPassWord);
}

} // namespace kivo
