#pragma once
// TfrmManagerKassensturz ("Kassensturz"): counts the cash in the drawer note by note and coin by coin (or takes
// the counted total typed directly), compares it with the till's expected cash at the book date, stores the count
// as a KASSE_PROTOKOLL row (office/kivocashcount.h) and prints its receipt through the sales window.
//
// Two callers: the manager page (module "Kassensturz"), where "Protokollieren" stores the count and a difference
// only advises a manual booking; and the Z closing, which embeds the page with CallFromReport set: "Weiter"
// stores intermediate counts ("Nein") or the final one ("Ja"), which it hands to the closing, and a difference
// may lead straight to the correcting booking on the closing's booking page. The closing is reached only through
// IKIVOClosingHost, the sales window only through IKIVOManagerHost.
//
// Amounts are compared in whole cents; the difference is shown red whenever it is not zero.

#include "core/forms/ikivomanagerhost.h"

#include <QDateTime>
#include <QWidget>

#include <array>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kivo {

class IKIVOClosingHost;
class TDM1;
class TKIVOKasse;
class TVEXAEdit;
class TVEXAInfoPanel;
namespace db {
class Query;
}

class TfrmManagerKassensturz : public QWidget
{
    Q_OBJECT
public:
    // The keypad's tags: "0", "00", ",", the digits "1" to "9" from kpDigit1 on, "C" and "E" (Enter).
    enum TKeyTag { kpDigit0 = 1, kpDoubleZero = 2, kpComma = 3, kpDigit1 = 4, kpClear = 13, kpEnter = 14 };
    // The fifteen denominations, in the order of the page (500 euro first, 1 cent last).
    static constexpr int kDenominations = 15;
    static const std::array<qint64, kDenominations> FaceValueCents;

    // Host may be null (then nothing is printed and "Beenden" only ends the count).
    TfrmManagerKassensturz(TDM1 &DataModule, IKIVOManagerHost *Host, QWidget *Parent = nullptr);
    ~TfrmManagerKassensturz() override;

    // ---- properties -------------------------------------------------------------------------------------------
    // The page runs inside the Z closing; the closing is reached through ClosingHost (set it first).
    void SetCallFromReport(bool Value) { FCallFromReport = Value; }
    bool CallFromReport() const { return FCallFromReport; }
    void SetClosingHost(IKIVOClosingHost *Value) { FClosingHost = Value; }
    void SetManagerHost(IKIVOManagerHost *Value) { FHost = Value; }
    // The booking number of a correcting booking (the closing passes its own).
    void SetAccountNumber(const QString &Value) { FAccountNumber = Value; }
    const QString &AccountNumber() const { return FAccountNumber; }
    // The date of the expected cash: reloads it and shows the difference anew.
    void SetBookDate(const QDateTime &Value);
    const QDateTime &BookDate() const { return FBookDate; }

    double CashBalance() const { return FCashBalance; }
    double Amount() const { return FAmount; }
    double CountDifference() const { return FDifference; }
    qint32 RecordId() const { return FRecordId; }
    bool IsFromSave() const { return FIsFromSave; }
    const QString &Template() const { return FTemplate; }

    // ---- handlers and methods ---------------------------------------------------------------------------------
    void FormActivate(QObject *Sender);
    void FormDeactivate(QObject *Sender);
    // A denomination field or the direct amount changed (Sender: that field).
    void Calculate(QObject *Sender);
    void edEnter(QLineEdit *Field);
    void edBalanceEnter();
    void KeyClick(int Tag);
    void btnProtocolClick();
    void btnPrintClick();
    // "Beenden": back to the manager start page, once the click has been handled.
    void btnCancelClick();
    void btnPrevClick();
    void LoadCashBalance();
    // Stores the count; Lock also locks the keypad and the denomination fields. FRecordId is -1 after a failure.
    void SaveProtocol(bool Lock);
    // True when the closing (or the page) may go on; false when the correcting booking has been opened.
    bool CheckDifference();
    void ClearCount();
    void CreateProtocolText();

    // ---- components -------------------------------------------------------------------------------------------
    QWidget *pnlMain = nullptr;
    TVEXAInfoPanel *pnlInfo = nullptr;
    QGroupBox *grpNotes = nullptr;
    QGroupBox *grpCoins = nullptr;
    std::array<QLineEdit *, kDenominations> edCount{}; // 500 euro .. 1 cent
    QLabel *total = nullptr;
    QLabel *Difference = nullptr;
    QGroupBox *grpManualCashBalance = nullptr;
    TVEXAEdit *edBalance = nullptr;
    QLabel *lblCash = nullptr;
    QLabel *lblCashBalance = nullptr;
    QWidget *pnlKeypad = nullptr;
    QPushButton *btnEnterKey = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnProtocol = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnPrev = nullptr;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void BuildForm();
    QString Money(double Value) const;
    QString Currency() const;
    void ShowDifference();
    void FocusNextCount(QLineEdit *From);
    int CountIndex(const QObject *Field) const;
    void AddKeypadText(const QString &Text);

    TDM1 &DM;
    IKIVOManagerHost *FHost = nullptr;
    IKIVOClosingHost *FClosingHost = nullptr;
    std::unique_ptr<db::Query> FQuery;
    std::unique_ptr<TKIVOKasse> KIVOPos;
    qint32 FCashAccount = 1600;
    qint32 FCashRegisterNumber = 0;
    QDateTime FBookDate;
    double FCashBalance = 0;
    double FAmount = 0;
    double FDifference = 0;
    qint32 FRecordId = -1;
    bool FIsFromSave = false;
    bool FIsClose = false;
    QString FTemplate;
    bool FCallFromReport = false;
    QString FAccountNumber;
};

} // namespace kivo
