#pragma once
// The three small dialogs of the Austrian RKSV signing, opened from the sales window:
//   TfrmRKSVSetting  registers the till: card reader, certificate serial of the signature card, card PIN, the AES
//                    key of the turnover counter with its check value; marks the signature unit failed or back in
//                    service, registers a new one and makes the start receipt. Reader, serial, PIN and key are
//                    stored by "RKSV-Daten speichern" only; "Schließen" without saving reads the RKSV switch, the
//                    reader and the serial back from the settings.
//   TfrmRKSVInfo     shows what the operator reports to the tax office's portal and the start receipt's
//                    machine-readable code as text and as QR code.
//   TfrmReceiptNull  makes null and month receipts on demand.
// Both RKSV dialogs show the AES key, so the sales window opens them only with the settings right (10925); the
// PIN is masked.

#include "sales/kivoqrcode.h"
#include "ui/tools/kivo_globals.h"

#include <QDialog>
#include <QImage>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace kivo {

class TDM1;
class TfrmMain;
class TKIVORKSV;
class TTillSettings;

class TfrmRKSVSetting : public QDialog
{
    Q_OBJECT
public:
    TfrmRKSVSetting(TfrmMain &Main, TDM1 &DM, TTillSettings &Settings, TKIVORKSV &RKSV, QWidget *Parent = nullptr);

    void FormShow();
    void PagerChange();
    void cbUseRKSVClick();
    void cbCardreaderChange();
    void editFieldChange();
    void edPinNumberChange();
    void btnGetAESKeyClick();
    void btnNewSignatureClick();
    void btnSaveClick();
    void btnCreateStartRecordClick();
    void btnSigFailClick();
    void btnResetSigFailClick();
    void btnCloseClick();
    // Refills the reader list and selects the configured reader (the first when none is configured or it is
    // missing).
    void SetCardReader(const QStringList &ReaderList);
    const QString &ErrorText() const { return FErrorText; }
    void SetErrorText(const QString &Value);
    bool IsSave() const { return FIsSave; }
    // The serial field is in its error state (no usable card).
    bool SerialError() const { return FSerialError; }

    QTabWidget *Pager = nullptr;
    QWidget *pageRegister = nullptr, *pageSignature = nullptr, *pageDecommission = nullptr;
    QCheckBox *cbUseRKSV = nullptr;
    QLineEdit *edSerialNumber = nullptr, *edCashNumber = nullptr, *edAESKey = nullptr, *edAESCheck = nullptr;
    QLineEdit *edPinNumber = nullptr;
    QComboBox *cbCardreader = nullptr;
    QPushButton *btnNewSignature = nullptr, *btnGetAESKey = nullptr, *btnCreateStartRecord = nullptr,
                *btnSave = nullptr, *btnSigFail = nullptr, *btnResetSigFail = nullptr, *btnClose = nullptr;
    QLabel *lblInfo = nullptr, *lblSigFail = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    void UpdateSerialField();
    void SetSigFailLabel(bool Failed);
    void AskCollectReceipt();
    QString SelectedReader() const;
    TfrmMain &FMain;
    TDM1 &DM;
    TTillSettings &FSettings;
    TKIVORKSV &FRKSV;
    QString FErrorText;
    bool FIsSave = false;
    bool FSerialError = false;
    bool FFilling = false; // the reader list is being filled
};

class TfrmRKSVInfo : public QDialog
{
    Q_OBJECT
public:
    TfrmRKSVInfo(TDM1 &DM, TTillSettings &Settings, TKIVORKSV &RKSV, QWidget *Parent = nullptr);

    void FormShow();
    void FormClose();
    const QImage &QRBitmap() const { return FQRBitmap; }

    QLineEdit *edCashNumber = nullptr, *edAESKey = nullptr, *edAESCheck = nullptr, *edSerialNumber = nullptr;
    QGroupBox *grpDevice = nullptr, *grpRegister = nullptr, *grpQrCode = nullptr, *grpCode = nullptr;
    QWidget *pbQrCode = nullptr;
    QPlainTextEdit *memoCode = nullptr;
    QLabel *lblError = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void DrawStartReceiptCode();
    void pbQrCodePaint();
    TDM1 &DM;
    TTillSettings &FSettings;
    TKIVORKSV &FRKSV;
    TKIVOQRCode FQRCode;
    QImage FQRBitmap;
};

class TfrmReceiptNull : public QDialog
{
    Q_OBJECT
public:
    TfrmReceiptNull(TfrmMain &Main, TTillSettings &Settings, QWidget *Parent = nullptr);

    void FormShow();
    void btnCreateNullClick();
    void btnCreateMonthClick();
    quint16 Days() const { return FDays; }
    // The clock of the month's end (days from today to its last day); empty: the settings'.
    std::function<quint16()> DaysToMonthEnd;

    QLabel *lblMonth = nullptr;
    QPushButton *btnCreateNull = nullptr, *btnCreateMonth = nullptr, *btnClose = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    // False when outage bookings wait for their collect receipt (the collect receipt is offered first).
    bool CheckCollect();
    TfrmMain &FMain;
    TTillSettings &FSettings;
    quint16 FDays = 0;
};

} // namespace kivo
