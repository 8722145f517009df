// The RKSV set-up, information and null-receipt dialogs.
#include "sales/frmrksv.h"

#include "core/dm1.h"
#include "core/idialogs.h"
#include "core/kivotax.h"
#include "core/tillsettings.h"
#include "core/tillsettings_keys.h"
#include "fiscal/kivorksv.h"
#include "sales/frmmain.h"
#include "sales/saleslog.h"
#include "ui/vexacolor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kivo {

using namespace Qt::StringLiterals;
namespace tk = tillkeys;

namespace {

const QString kCollectQuestion = u"Es bestehen Buchungen die während des Signaturausfalls erstellt wurden.<br>Soll ein "
                                 "Sammelbeleg erstellt werden?"_s;

QLineEdit *readOnlyEdit(QWidget *Parent, const char *Name)
{
    auto *e = new QLineEdit(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    e->setReadOnly(true);
    return e;
}

void setTextColor(QWidget *W, const char *Color)
{
    W->setStyleSheet(QString::fromLatin1(Color).isEmpty() ? QString() : u"color: "_s + QString::fromLatin1(Color));
}

QPushButton *button(QWidget *Parent, const QString &Caption, const char *Name)
{
    auto *b = new QPushButton(Caption, Parent);
    b->setObjectName(QString::fromLatin1(Name));
    return b;
}

} // namespace

// ==== TfrmRKSVSetting ===========================================================================================

TfrmRKSVSetting::TfrmRKSVSetting(TfrmMain &Main, TDM1 &Dm, TTillSettings &Settings, TKIVORKSV &RKSV, QWidget *Parent)
    : QDialog(Parent), FMain(Main), DM(Dm), FSettings(Settings), FRKSV(RKSV)
{
    setObjectName(u"frmRKSVSetting"_s);
    setWindowTitle(u"Einstellungen RKSV (AT)"_s);
    auto *outer = new QVBoxLayout(this);
    Pager = new QTabWidget(this);
    outer->addWidget(Pager);

    pageRegister = new QWidget(Pager);
    auto *form = new QFormLayout(pageRegister);
    cbUseRKSV = new QCheckBox(u"RKSV Pflicht besteht"_s, pageRegister);
    cbUseRKSV->setObjectName(u"cbUseRKSV"_s);
    form->addRow(cbUseRKSV);
    edCashNumber = readOnlyEdit(pageRegister, "edCashNumber");
    form->addRow(u"Kassen-ID"_s, edCashNumber);
    cbCardreader = new QComboBox(pageRegister);
    cbCardreader->setObjectName(u"cbCardreader"_s);
    form->addRow(u"Kartenleser"_s, cbCardreader);
    auto *device = new QHBoxLayout;
    device->addWidget(new QLabel(u"Signaturkarte"_s, pageRegister));
    device->addWidget(new QLabel(u"AT1 A-Trust"_s, pageRegister));
    form->addRow(u"Sicherheitseinrichtung"_s, device);
    edSerialNumber = readOnlyEdit(pageRegister, "edSerialNumber");
    form->addRow(u"Zertifikat-Seriennummer"_s, edSerialNumber);
    edPinNumber = new QLineEdit(pageRegister);
    edPinNumber->setObjectName(u"edPinNumber"_s);
    edPinNumber->setEchoMode(QLineEdit::Password);
    edPinNumber->setMaxLength(6);
    edPinNumber->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,6}"_s), edPinNumber));
    form->addRow(u"PIN der Signaturkarte"_s, edPinNumber);
    edAESKey = readOnlyEdit(pageRegister, "edAESKey");
    edAESKey->setMinimumWidth(380);
    btnGetAESKey = button(pageRegister, u"AES-Schlüssel erstellen"_s, "btnGetAESKey");
    auto *key = new QHBoxLayout;
    key->addWidget(edAESKey, 1);
    key->addWidget(btnGetAESKey);
    form->addRow(u"AES-Schlüssel"_s, key);
    edAESCheck = readOnlyEdit(pageRegister, "edAESCheck");
    form->addRow(u"Prüfwert AES-Schlüssel"_s, edAESCheck);
    btnCreateStartRecord = button(pageRegister, u"Startbeleg erstellen"_s, "btnCreateStartRecord");
    form->addRow(btnCreateStartRecord);
    lblInfo = new QLabel(u"Daten noch nicht gespeichert!"_s, pageRegister);
    lblInfo->setObjectName(u"lblInfo"_s);
    setTextColor(lblInfo, "red");
    form->addRow(lblInfo);
    Pager->addTab(pageRegister, u"Registrierdaten"_s);

    pageSignature = new QWidget(Pager);
    auto *sig = new QVBoxLayout(pageSignature);
    lblSigFail = new QLabel(u"-"_s, pageSignature);
    lblSigFail->setObjectName(u"lblSigFail"_s);
    sig->addWidget(lblSigFail);
    btnSigFail = button(pageSignature, u"Auf Ausgefallen setzen"_s, "btnSigFail");
    btnResetSigFail = button(pageSignature, u"Ausgefallen zurücksetzten"_s, "btnResetSigFail");
    btnNewSignature = button(pageSignature, u"Neue Signatureinheit"_s, "btnNewSignature");
    for (QPushButton *b : {btnSigFail, btnResetSigFail, btnNewSignature})
        sig->addWidget(b);
    sig->addStretch();
    Pager->addTab(pageSignature, u"Signatureinheit"_s);
    pageDecommission = new QWidget(Pager);
    Pager->addTab(pageDecommission, u"Außerbetriebnahme"_s);
    Pager->setTabVisible(Pager->indexOf(pageDecommission), false);

    auto *buttons = new QHBoxLayout;
    btnSave = button(this, u"RKSV-Daten speichern"_s, "btnSave");
    btnClose = button(this, u"Schließen"_s, "btnClose");
    buttons->addWidget(btnSave);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    outer->addLayout(buttons);

    connect(Pager, &QTabWidget::currentChanged, this, [this] { PagerChange(); });
    connect(cbUseRKSV, &QCheckBox::clicked, this, [this] { cbUseRKSVClick(); });
    connect(cbCardreader, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            cbCardreaderChange();
    });
    connect(edSerialNumber, &QLineEdit::textChanged, this, [this] { editFieldChange(); });
    connect(edAESKey, &QLineEdit::textChanged, this, [this] { editFieldChange(); });
    connect(edPinNumber, &QLineEdit::textEdited, this, [this] { edPinNumberChange(); });
    connect(btnGetAESKey, &QPushButton::clicked, this, [this] { btnGetAESKeyClick(); });
    connect(btnNewSignature, &QPushButton::clicked, this, [this] { btnNewSignatureClick(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnCreateStartRecord, &QPushButton::clicked, this, [this] { btnCreateStartRecordClick(); });
    connect(btnSigFail, &QPushButton::clicked, this, [this] { btnSigFailClick(); });
    connect(btnResetSigFail, &QPushButton::clicked, this, [this] { btnResetSigFailClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
}

void TfrmRKSVSetting::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    if (!Event->spontaneous())
        FormShow();
}

void TfrmRKSVSetting::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Escape) {
        reject(); // without the read-back of "Schließen"
        return;
    }
    QDialog::keyPressEvent(Event);
}

QString TfrmRKSVSetting::SelectedReader() const
{
    return cbCardreader->currentIndex() >= 0 ? cbCardreader->currentText() : QString();
}

void TfrmRKSVSetting::FormShow()
{
    Pager->setCurrentWidget(pageRegister);
    FIsSave = false;
    btnSave->setEnabled(false);
    btnGetAESKey->setEnabled(false);
    const QString till = FSettings.CashRegisterNumber;
    edCashNumber->setText(till);
    const bool registered = !FSettings.CertiSerialNumber().isEmpty() || !FSettings.AESBase64Key().isEmpty();
    edAESKey->setText(registered ? FRKSV.GetAESBase64Key(till) : QString());
    setTextColor(edAESKey, "");
    {
        const QSignalBlocker block(edPinNumber);
        const qint32 pin = FSettings.PinNumberSerialCard();
        edPinNumber->setText(pin > 0 ? QString::number(pin) : QString());
    }
    cbUseRKSV->setChecked(FSettings.UseRKSV());
    cbUseRKSV->setEnabled(!FSettings.UseRKSV());
    lblInfo->setVisible(edAESKey->text().isEmpty() || FSettings.CertiSerialNumber().isEmpty());
    const bool sigFail = FSettings.SigFail();
    const bool keyAndSerial = !edAESKey->text().isEmpty() && !FSettings.CertiSerialNumber().isEmpty();
    btnResetSigFail->setEnabled(sigFail);
    btnSigFail->setEnabled(!sigFail && keyAndSerial);
    btnNewSignature->setEnabled(sigFail && keyAndSerial);
    SetSigFailLabel(sigFail);
    const QString key = FRKSV.AESBase64Key();
    if (key.size() == 44) {
        edAESCheck->setText(TKIVORKSV::GetAESCheck(key));
    } else if (key.isEmpty()) {
        btnGetAESKey->setEnabled(true);
    } else {
        edAESKey->setText(u"AES-Schlüssel fehlerhaft"_s);
        setTextColor(edAESKey, "red");
    }
    if (FSettings.UseRKSV())
        SetErrorText(u"Keine Signatureinheit gefunden"_s);
    else
        UpdateSerialField();
    btnCreateStartRecord->setEnabled(FSettings.UseRKSV() && !FRKSV.isFirst());
    PagerChange();
}

void TfrmRKSVSetting::SetSigFailLabel(bool Failed)
{
    lblSigFail->setText(Failed ? u"Signatureinheit ausgefallen!"_s : u"-"_s);
    setTextColor(lblSigFail, Failed ? "red" : "black");
}

void TfrmRKSVSetting::SetErrorText(const QString &Value)
{
    FErrorText = Value;
    UpdateSerialField();
}

void TfrmRKSVSetting::UpdateSerialField()
{
    if (FRKSV.SignaturOk()) {
        edSerialNumber->setText(FRKSV.ZertifikatNr());
        setTextColor(edSerialNumber, "black");
        FSerialError = false;
    } else {
        FSerialError = true; // before the text: the change event reads it
        edSerialNumber->setText(FErrorText);
        setTextColor(edSerialNumber, "red");
    }
    editFieldChange();
}

void TfrmRKSVSetting::PagerChange()
{
    btnSave->setVisible(Pager->currentWidget() == pageRegister);
}

void TfrmRKSVSetting::SetCardReader(const QStringList &ReaderList)
{
    {
        const QScopedValueRollback<bool> filling(FFilling, true);
        cbCardreader->clear();
        cbCardreader->addItems(ReaderList);
        if (ReaderList.isEmpty())
            return;
        const qsizetype configured = ReaderList.indexOf(FSettings.CardReaderName());
        cbCardreader->setCurrentIndex(configured >= 0 ? int(configured) : 0);
    }
    cbCardreaderChange();
}

void TfrmRKSVSetting::cbUseRKSVClick()
{
    FSettings.SetUseRKSV(cbUseRKSV->isChecked());
    FMain.FormActivate();
    UpdateSerialField();
}

void TfrmRKSVSetting::cbCardreaderChange()
{
    const QString reader = SelectedReader();
    FSettings.SetCardReaderName(reader);
    if (!reader.isEmpty())
        FMain.SetCardInsertEvent(true);
    editFieldChange();
}

void TfrmRKSVSetting::editFieldChange()
{
    btnSave->setEnabled(!edSerialNumber->text().isEmpty() && !FSerialError && !edAESKey->text().isEmpty() &&
                        edAESKey->text().size() == 44 && !SelectedReader().isEmpty());
}

void TfrmRKSVSetting::edPinNumberChange()
{
    if (edPinNumber->text() != QString::number(FSettings.PinNumberSerialCard()))
        ShowMessageDialog(DM.frmDialog, peWarning,
                          u"Achtung: Wenn der Pincode geändert wird, muss dieser mit dem Pin der Signaturkarte "
                          "übereinstimmen. Es kann ansonsten nicht signiert werden!"_s);
}

void TfrmRKSVSetting::btnGetAESKeyClick()
{
    if (!edAESKey->text().isEmpty())
        return;
    const QString key = TKIVORKSV::MakeBase64AESKey();
    setTextColor(edAESKey, "");
    edAESKey->setText(key);
    edAESCheck->setText(TKIVORKSV::GetAESCheck(key));
    btnGetAESKey->setEnabled(edAESKey->text().isEmpty());
}

void TfrmRKSVSetting::AskCollectReceipt()
{
    if (!DM.CheckCollectRecord())
        return;
    if (ShowMessageDialog(DM.frmDialog, peQuestion, kCollectQuestion, pdYesNo) != prBtnOk)
        return;
    hide();
    FMain.MakeCollectReceipt();
    accept();
}

void TfrmRKSVSetting::btnSaveClick()
{
    FMain.SetCardInsertEvent(true);
    if (!btnSave->isEnabled())
        return;
    const QString key = edAESKey->text();
    const QString pin = edPinNumber->text();
    if (pin.size() != 4 && pin.size() != 6) {
        ShowMessageDialog(DM.frmDialog, peError, u"Die PIN der Signaturkarte muss 4 oder 6 Ziffern haben!"_s);
        return;
    }
    // counter and DEP rows hang on the key the start receipt was made with
    if (FRKSV.isFirst() && key != FSettings.AESBase64Key()) {
        ShowMessageDialog(DM.frmDialog, peError,
                          u"Nach dem Startbeleg kann kein anderer AES-Schlüssel gespeichert werden:<br>Umsatzzähler "
                          "und Datenerfassungsprotokoll hängen an ihm."_s);
        return;
    }
    // 1. warnings, shown once; saving goes on
    QStringList warnings;
    if (DM.KIVOTax && (qRound64(DM.KIVOTax->DefaultTaxValue1() * 100) != 2000 ||
                       qRound64(DM.KIVOTax->DefaultTaxValue2() * 100) != 1000))
        warnings << u"Die Mehrwertsteuersätze sind nicht komform zur RKSV.<br>Mwst-Satz 1 muss 20%, MwSt-Satz 2 muss "
                    "10% enthalten!"_s;
    if (FSettings.Controls.cbUseReceiptPrinter)
        warnings << u"Es wird ein Bon-Drucker genutzt. Der Bon-Drucker muss als Windowsdrucker eingerichtet sein, "
                    "ansonsten kein Druck des QR-Codes möglich!"_s;
    if (!warnings.isEmpty()) {
        warnings << u"Weitere Informationen finden Sie im Handbuch der Kasse unter \"RKSV (Österreich)\"."_s;
        ShowMessageDialog(DM.frmDialog, peWarning, warnings.join(u"<br>"_s));
    }
    const qint32 till = FSettings.CashRegisterNumber.toInt();
    const QString reader = SelectedReader();
    const QString serial = edSerialNumber->text();
    // 2.-5. the settings, each write checked (key and PIN are kept protected by the settings store)
    bool ok = FSettings.Write(tk::RKSV, FSettings.UseRKSV(), false) &&
              (!FSettings.UseRKSV() || FSettings.Write(tk::USE_NOCASH, true, false)) &&
              FSettings.Write(tk::RKSV_AESKEY, key, false);
    if (ok) {
        FSettings.SetAESBase64Key(key);
        FRKSV.SetAESBase64Key(key);
        if (serial != FSettings.CertiSerialNumber())
            DM.WriteRKSVLog(9, -1, till, serial, u"Neue Signatureinheit - Kartenleser ("_s + reader + u')', false);
        ok = FSettings.Write(tk::RKSV_CERTISERIAL, serial, false) &&
             FSettings.Write(tk::KARTENLESER_NAME, reader, false) &&
             FSettings.Write(tk::RKSV_PINNUMBER, pin.toInt(), false);
    }
    if (!ok) {
        ShowMessageDialog(DM.frmDialog, peError,
                          u"Die RKSV-Daten konnten nicht gespeichert werden:<br>"_s + VexaHtmlEscape(FSettings.LastError()));
        return;
    }
    FSettings.SetCardReaderName(reader);
    FSettings.SetCertiSerialNumber(serial);
    FSettings.SetPinNumberSerialCard(pin.toInt());
    FRKSV.SetCardPIN(pin);
    // 6.
    FMain.SetReadCert(true);
    lblInfo->hide();
    FIsSave = true;
    ShowMessageDialog(DM.frmDialog, peInfo,
                      u"Daten für Kassenregistrierung gespeichert!\r\nRegistrieren Sie die Kasse bei Finanzonline mit "
                      "den angegeben Daten.\r\nErstellen Sie danach einen Startbeleg, sofern dies noch nicht geschehen "
                      "ist."_s);
    // 7.
    btnCreateStartRecord->setEnabled(!FRKSV.isFirst() && FSettings.UseRKSV());
    FMain.SetReceiptNullVisible(FSettings.UseRKSV());
    // 8.
    AskCollectReceipt();
}

void TfrmRKSVSetting::btnCreateStartRecordClick()
{
    FMain.SetCardInsertEvent(true);
    if (FSettings.SigFail()) {
        ShowMessageDialog(DM.frmDialog, peError,
                          u"Startbeleg nicht erstellbar, da Kasse auf<br><b>Signatureinheit ausgefallen</b><br>gestellt "
                          "ist!"_s);
        return;
    }
    if (!edSerialNumber->text().isEmpty() && !FSerialError && !edAESKey->text().isEmpty() &&
        edAESKey->text() == FSettings.AESBase64Key() && !SelectedReader().isEmpty()) {
        hide();
        FRKSV.SetUmsatzzaehlerNull();
        FMain.SetReceiptType(ntStart);
        FMain.MakeFirstReceipt();
        accept();
        return;
    }
    ShowMessageDialog(DM.frmDialog, peWarning, u"Startbeleg nicht erstellbar!<br><br>Registrierdaten gespeichert?"_s);
}

void TfrmRKSVSetting::btnSigFailClick()
{
    const qint32 till = FSettings.CashRegisterNumber.toInt();
    DM.WriteRKSVLog(2, -1, till, QString(),
                    u"Signatureinheit auf Ausgefallen gesetzt! Kartenleser ("_s + FSettings.CardReaderName() + u')',
                    false);
    ShowMessageDialog(DM.frmDialog, peInfo, u"Melden Sie bei FON, dass die Signatureinheit ausgefallen ist!"_s);
    if (!FSettings.SetSigFail(true))
        ShowMessageDialog(DM.frmDialog, peError, VexaHtmlEscape(FSettings.LastError()));
    FRKSV.SetSigFail(true);
    SetSigFailLabel(true);
    btnSigFail->setEnabled(false);
    btnResetSigFail->setEnabled(true);
    btnNewSignature->setEnabled(true);
}

void TfrmRKSVSetting::btnResetSigFailClick()
{
    FMain.SetReadCert(true);
    FMain.SetCardInsertEvent(false);
    editFieldChange();
    if (FSerialError) {
        ShowMessageDialog(DM.frmDialog, peError, u"Es konnte keine Signaturkarte gefunden werden!"_s);
        return;
    }
    const qint32 till = FSettings.CashRegisterNumber.toInt();
    DM.WriteRKSVLog(2, -1, till, QString(),
                    u"Signatureinheit von Ausgefallen auf Betrieb gesetzt! Kartenleser ("_s +
                        FSettings.CardReaderName() + u')',
                    false);
    ShowMessageDialog(DM.frmDialog, peInfo, u"Melden Sie bei FON, dass die Signatureinheit wieder verfügbar ist!"_s);
    if (!FSettings.SetSigFail(false))
        ShowMessageDialog(DM.frmDialog, peError, VexaHtmlEscape(FSettings.LastError()));
    FRKSV.SetSigFail(false);
    SetSigFailLabel(false);
    btnResetSigFail->setEnabled(false);
    btnSigFail->setEnabled(true);
    AskCollectReceipt();
}

void TfrmRKSVSetting::btnNewSignatureClick()
{
    const QString reader = SelectedReader();
    if (reader.isEmpty()) {
        ShowMessageDialog(DM.frmDialog, peError, u"Es wurde kein Kartenleser gefunden!"_s);
        return;
    }
    if (ShowMessageDialog(DM.frmDialog, peQuestion, u"Soll eine neue Signatureinheit registriert werden?"_s,
                          pdYesNo) != prBtnOk)
        return;
    btnNewSignature->setEnabled(false);
    if (!FSettings.SetSigFail(false))
        ShowMessageDialog(DM.frmDialog, peError, VexaHtmlEscape(FSettings.LastError()));
    FRKSV.SetSigFail(false);
    SetSigFailLabel(false);
    FIsSave = false;
    lblInfo->show();
    FSettings.SetCertiSerialNumber(QString());
    FSettings.SetCardReaderName(reader);
    FMain.SetReadCert(true);
    FMain.SetCardInsertEvent(true);
    editFieldChange();
}

void TfrmRKSVSetting::btnCloseClick()
{
    if (!FIsSave) {
        FMain.SetReadCert(true);
        FSettings.SetUseRKSV(FSettings.Read(tk::RKSV, false));
        FSettings.SetCardReaderName(FSettings.Read(tk::KARTENLESER_NAME));
        FSettings.SetCertiSerialNumber(FSettings.Read(tk::RKSV_CERTISERIAL));
    }
    accept();
}

// ==== TfrmRKSVInfo ==============================================================================================

TfrmRKSVInfo::TfrmRKSVInfo(TDM1 &Dm, TTillSettings &Settings, TKIVORKSV &RKSV, QWidget *Parent)
    : QDialog(Parent), DM(Dm), FSettings(Settings), FRKSV(RKSV)
{
    setObjectName(u"frmRKSVInfo"_s);
    setWindowTitle(u"RKSV Info (AT)"_s);
    auto *outer = new QVBoxLayout(this);
    auto group = [this, outer](const QString &Title, const char *Name) {
        auto *g = new QGroupBox(Title, this);
        g->setObjectName(QString::fromLatin1(Name));
        outer->addWidget(g);
        return g;
    };
    grpDevice = group(u"Sicherheitseinrichtung"_s, "grpDevice");
    auto *device = new QFormLayout(grpDevice);
    device->addRow(u"Art"_s, new QLabel(u"Signaturkarte"_s, grpDevice));
    device->addRow(u"Vertrauensdiensteanbieter"_s, new QLabel(u"AT1 A-Trust"_s, grpDevice));
    edSerialNumber = readOnlyEdit(grpDevice, "edSerialNumber");
    device->addRow(u"Zertifikat-Seriennummer"_s, edSerialNumber);
    grpRegister = group(u"Kassenregistrierung"_s, "grpRegister");
    auto *reg = new QFormLayout(grpRegister);
    edCashNumber = readOnlyEdit(grpRegister, "edCashNumber");
    reg->addRow(u"Kassen-ID"_s, edCashNumber);
    edAESKey = readOnlyEdit(grpRegister, "edAESKey");
    edAESKey->setMinimumWidth(380);
    reg->addRow(u"AES-Schlüssel"_s, edAESKey);
    edAESCheck = readOnlyEdit(grpRegister, "edAESCheck");
    reg->addRow(u"Prüfwert"_s, edAESCheck);
    grpQrCode = group(u"QR-Code Startbeleg"_s, "grpQrCode");
    auto *qr = new QVBoxLayout(grpQrCode);
    pbQrCode = new QWidget(grpQrCode);
    pbQrCode->setObjectName(u"pbQrCode"_s);
    pbQrCode->setMinimumSize(260, 260);
    pbQrCode->installEventFilter(this);
    qr->addWidget(pbQrCode, 0, Qt::AlignHCenter);
    grpCode = group(u"Maschinenlesbarer-Code Startbeleg"_s, "grpCode");
    auto *code = new QVBoxLayout(grpCode);
    memoCode = new QPlainTextEdit(grpCode);
    memoCode->setObjectName(u"memoCode"_s);
    memoCode->setReadOnly(true);
    memoCode->setMaximumHeight(80);
    code->addWidget(memoCode);
    lblError = new QLabel(this);
    lblError->setObjectName(u"lblError"_s);
    setTextColor(lblError, "red");
    outer->addWidget(lblError);
    auto *close = new QPushButton(u"Schließen"_s, this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    outer->addWidget(close, 0, Qt::AlignRight);
}

void TfrmRKSVInfo::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    if (!Event->spontaneous())
        FormShow();
}

void TfrmRKSVInfo::closeEvent(QCloseEvent *Event)
{
    FormClose();
    QDialog::closeEvent(Event);
}

void TfrmRKSVInfo::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Escape) {
        FormClose();
        reject();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TfrmRKSVInfo::FormClose()
{
    FQRBitmap = QImage();
}

void TfrmRKSVInfo::FormShow()
{
    const QString till = FSettings.CashRegisterNumber;
    edCashNumber->setText(till);
    edAESKey->setText(FRKSV.GetAESBase64Key(till));
    edAESCheck->setText(TKIVORKSV::GetAESCheck(FRKSV.AESBase64Key()));
    FQRBitmap = QImage();
    const bool signature = FRKSV.SignaturOk();
    const bool key = FRKSV.AESBase64Key().size() == 44;
    for (QGroupBox *g : {grpDevice, grpRegister, grpQrCode, grpCode})
        g->setVisible(signature && key);
    if (signature && key) {
        edSerialNumber->setText(FRKSV.ZertifikatNr());
        lblError->hide();
        DrawStartReceiptCode();
        return;
    }
    QStringList errors;
    if (!signature)
        errors << u"Keine Signatureinheit gefunden, oder Signaturkarte nicht registriert"_s;
    if (!key)
        errors << u"AES-Schlüssel nicht vorhanden oder fehlerhaft"_s;
    lblError->setText(errors.join(u'\n'));
    lblError->show();
}

void TfrmRKSVInfo::DrawStartReceiptCode()
{
    const QString code = FRKSV.GetStartMaschcode();
    FQRCode.SetData(code);
    memoCode->setPlainText(code);
    FQRCode.SetEncoding(qrAuto);
    FQRCode.SetQuietZone(2);
    const int n = FQRCode.Rows();
    FQRBitmap = QImage();
    if (n > 0) {
        FQRBitmap = QImage(FQRCode.Columns(), n, QImage::Format_RGB32);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < FQRCode.Columns(); ++c)
                FQRBitmap.setPixel(c, r, FQRCode.IsBlack(r, c) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    }
    pbQrCode->update();
}

bool TfrmRKSVInfo::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == pbQrCode && Event->type() == QEvent::Paint) {
        pbQrCodePaint();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

void TfrmRKSVInfo::pbQrCodePaint()
{
    QPainter p(pbQrCode);
    p.fillRect(pbQrCode->rect(), Qt::white);
    if (FQRBitmap.isNull())
        return;
    // whole pixels per module, so that the modules stay square and sharp
    const int box = std::min(pbQrCode->width(), pbQrCode->height());
    const int scale = box / FQRBitmap.width();
    if (scale < 1)
        return;
    p.drawImage(QRect(0, 0, scale * FQRBitmap.width(), scale * FQRBitmap.height()), FQRBitmap);
}

// ==== TfrmReceiptNull ===========================================================================================

TfrmReceiptNull::TfrmReceiptNull(TfrmMain &Main, TTillSettings &Settings, QWidget *Parent)
    : QDialog(Parent), FMain(Main), FSettings(Settings)
{
    setObjectName(u"frmReceiptNull"_s);
    setWindowTitle(u"Null-Belege"_s);
    setMinimumWidth(460);
    auto *outer = new QVBoxLayout(this);
    lblMonth = new QLabel(this);
    lblMonth->setObjectName(u"lblMonth"_s);
    lblMonth->setWordWrap(true);
    setTextColor(lblMonth, "red");
    outer->addWidget(lblMonth);
    btnCreateNull = button(this, u"Nullbeleg erstellen"_s, "btnCreateNull");
    btnCreateMonth = button(this, u"Monatseleg erstellen"_s, "btnCreateMonth");
    btnClose = button(this, u"Schließen"_s, "btnClose");
    for (QPushButton *b : {btnCreateNull, btnCreateMonth, btnClose})
        outer->addWidget(b);
    connect(btnCreateNull, &QPushButton::clicked, this, [this] { btnCreateNullClick(); });
    connect(btnCreateMonth, &QPushButton::clicked, this, [this] { btnCreateMonthClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmReceiptNull::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    if (!Event->spontaneous())
        FormShow();
}

void TfrmReceiptNull::FormShow()
{
    FDays = DaysToMonthEnd ? DaysToMonthEnd() : FSettings.DaysToMonthEnd();
    if (FDays >= 1 && FDays <= 3)
        lblMonth->setText(u"Das Monatsende ist in "_s + QString::number(FDays) +
                          u" Tagen erreicht. Monatsbeleg muss bald erstellt werden!"_s);
    else if (FDays == 0)
        lblMonth->setText(u"Das Monatsende ist erreicht. Erstellen Sie einen Monatsbeleg!"_s);
    lblMonth->setVisible(FDays < 4);
}

bool TfrmReceiptNull::CheckCollect()
{
    if (!FSettings.UseRKSV() || FSettings.SigFail() || !FSettings.CollectRecord())
        return true;
    if (FMain.AskRKSVQuestion(u"Es bestehen Buchungen die während des Signaturausfalls erstellt wurden.<br>Sie müssen "
                              "zuerst einen Sammelbeleg erstellen!"_s))
        FMain.MakeCollectReceipt();
    else
        reject();
    return false;
}

void TfrmReceiptNull::btnCreateNullClick()
{
    if (!CheckCollect())
        return;
    FMain.SetCardInsertEvent(true);
    hide();
    FMain.MakeNullReceipt(ntNull);
    accept();
}

void TfrmReceiptNull::btnCreateMonthClick()
{
    if (!CheckCollect())
        return;
    if (FDays > 3 && !FMain.AskRKSVQuestion(u"Das Monatsende ist noch nicht erreicht.<br><br>Soll trotzdem ein "
                                            "Monatsbeleg erstellt werden?"_s))
        return;
    FMain.SetCardInsertEvent(true);
    hide();
    FMain.MakeNullReceipt(ntMonth);
    accept();
}

} // namespace kivo
