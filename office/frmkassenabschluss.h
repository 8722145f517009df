#pragma once
// TfrmKassenabschluss: the manager page of the X report ("Zwischenbericht X-Bon": the figures since the last
// closing, nothing written or printed) and of the guided Z closing ("Kassenabschluss Z-Bon"): summary, "Weiter" to
// the embedded cash count, the optional correcting booking in the embedded cash book, back to the summary, then
// "Kasse abschließen" runs the closing chain (TKIVOClosing, office/closing), whose export follows the commit, and
// prints the closing.
//
// The period and the summary's figures come from TKIVOClosingReport (office/closing/kivoclosingreport.h); the page
// only shows them and hands the period, the count and the till to Closing. The embedded cash count and cash book
// reach the page through IKIVOClosingHost; the page reaches them through the two small interfaces below: the
// till's own count and cash book (TfrmManagerKassensturz, TfrmManagerKassenbuch) unless the factories make others.
//
// Once a closing has committed, "Kasse abschließen" is hidden and stays hidden: a further press does nothing, and
// a failing export or print afterwards is shown and logged without touching the closing. Leaving a closing that
// is under way asks first; on Yes its correcting booking is undone by an opposite booking, never deleted.
#include "office/closing/kivoclosing.h"
#include "office/closing/kivoclosingreport.h"
#include "office/dsfinvk/dsfinvkclosingexport.h"
#include "office/ikivoclosinghost.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;

namespace kivo {

class IKIVOManagerHost;
class IKIVOReceiptHost;
class TVEXAGroupBox;
class TVEXAImageList;
class TVEXAInfoPanel;
class TVEXALabel;
class TVEXAPageControl;
class TVEXAToolbutton;
class TVEXAToolPanel;

// The print entry point of a finished closing (the sales window's PrintProtocol of a closing).
class IClosingPrint
{
public:
    virtual ~IClosingPrint() = default;
    virtual void PrintClosing(qint32 ClosingId) = 0;
};

// The cash count as the closing embeds it.
class IClosingCashCount
{
public:
    virtual ~IClosingCashCount() = default;
    virtual QWidget *MainPanel() = 0;
    virtual void SetCallFromReport(bool Value) = 0;
    virtual void FormActivate(QObject *Sender) = 0;
    virtual void FormDeactivate(QObject *Sender) = 0;
    virtual void SetAccountNumber(const QString &Value) = 0;
    // The closing's book date: the count's expected cash is read at it.
    virtual void SetBookDate(const QDateTime &Value) = 0;
    // Focuses the 500-euro field.
    virtual void FocusFirstField() = 0;
};

// The cash book as the closing embeds it for the correcting booking.
class IClosingCashBook
{
public:
    virtual ~IClosingCashBook() = default;
    virtual QWidget *MainPanel() = 0;
    virtual void SetCallFromReport(bool Value) = 0;
    // The latest booking date inside the closing (null: no limit).
    virtual void SetMaxBookDate(const QDate &Value) = 0;
    virtual void FormActivate(QObject *Sender) = 0;
    virtual void FormDeactivate(QObject *Sender) = 0;
    virtual void SetAccountNumber(const QString &Value) = 0;
    virtual void SetEntryType(qint32 Value) = 0;
    virtual void SetDifferenceValue(double Value) = 0;
    virtual void cbEntryTypeChange() = 0;
};

class TfrmKassenabschluss : public QWidget, public IKIVOClosingHost
{
    Q_OBJECT
public:
    explicit TfrmKassenabschluss(TDM1 &DataModule, QWidget *Parent = nullptr);
    ~TfrmKassenabschluss() override;

    // ---- the page as the manager area drives it -----------------------------------------------------------------
    void FormActivate(QObject *Sender);
    void FormDeactivate(QObject *Sender);
    void SetCallAsXProtocol(bool Value) { FCallAsXProtocol = Value; }
    bool CallAsXProtocol() const { return FCallAsXProtocol; }
    // false after FormDeactivate when the user chose to stay in the running closing
    bool CancelReport() const { return FCancelReport; }

    // ---- handlers ----------------------------------------------------------------------------------------------
    void btnNextClick();
    void btnLockCashierClick();
    void btnCancelClick();
    void cboStandortChange();

    // ---- IKIVOClosingHost: the embedded count and cash book hand over their results ----------------------------
    void SetProtocolId(qint32 Value) override { FProtocolId = Value; }
    void SetCheckBalance(double Value) override { FCheckBalance = Value; }
    void SetAccountNumber(const QString &Value) override { FAccountNumber = Value; }
    void SetTransferId(qint32 Value) override { FTransferId = Value; }
    void SetTransferBalance(double Value) override { FTransferBalance = Value; }
    void ProtocolReport() override;
    void ShowSummaryPage() override;
    void ShowCorrectingBooking(const QString &AccountNumber, qint32 EntryType, double DifferenceValue) override;

    qint32 ProtocolId() const { return FProtocolId; }
    double CheckBalance() const { return FCheckBalance; }
    qint32 TransferId() const { return FTransferId; }
    double TransferBalance() const { return FTransferBalance; }
    const QString &AccountNumber() const { return FAccountNumber; }
    const TClosingPeriod &Period() const { return FPeriod; }

    // Runs the closing; on success "Kasse abschließen" is hidden and the closing is printed.
    void RunClosing();
    void PrintClosing();

    // ---- what the program connects -----------------------------------------------------------------------------
    TKIVOClosing Closing;
    IClosingPrint *Printer = nullptr;
    // "Beenden" returns to its start page.
    IKIVOManagerHost *ManagerHost = nullptr;
    // The renderer's host for a closing printed on the receipt printer (the sales window's).
    IKIVOReceiptHost *ReceiptHost = nullptr;
    // unset: the till's own count and cash book
    std::function<std::unique_ptr<IClosingCashCount>(IKIVOClosingHost &, QWidget *Owner)> MakeCashCount;
    std::function<std::unique_ptr<IClosingCashBook>(IKIVOClosingHost &, QWidget *Owner)> MakeCashBook;
    IClosingCashCount *CashCount() const { return FCashCount.get(); }
    IClosingCashBook *CashBook() const { return FCashBook.get(); }

    // ---- after-closing export (DSFinV-K files and the TSE's TAR of a German closing) ----------------------------
    // Called by the closing chain after the commit (Closing.Export); its outcome never stops the chain.
    bool ExportAfterClosing();
    office::dsfinvk::TDSFinVKClosingExport DSFinVKExport;
    // ---- end of the after-closing export ----------------------------------------------------------------------

    // ---- components --------------------------------------------------------------------------------------------
    TVEXAInfoPanel *pnlInfo;
    TVEXAPageControl *pageMain;
    QWidget *pPosReport, *pCheckCash, *pTransfer, *pnlCheckCash, *pnlTransfer;
    TVEXALabel *lblInfo, *lblPeriode;
    // "Buchungen"
    TVEXALabel *lblCash, *lblEC, *lblCheck, *lblCredit, *lblInvoiceCash, *lblInvoiceEC, *lblInvoiceCheck,
        *lblInvoiceCredit, *lblPurchase, *lblCashIncome, *lblTotal, *lblCancelCash, *lblCancelEC, *lblCancelCheck,
        *lblCancelCredit, *lblReturns;
    // their captions that follow the setting ChangePayCaption
    TVEXALabel *capCheck, *capCredit, *capInvoiceCheck, *capInvoiceCredit, *capCancelCheck, *capCancelCredit;
    // "Kassenbuch", "Protokoll", "Information"
    TVEXALabel *lblPosStock, *lblManualEntry, *lblCashTotal, *lblActualBalance, *lblDifference, *lblTransfer,
        *lblActualCashTotal, *lblInfoInvoiceCash, *lblInfoPurchase, *lblInfoInvoiceEC, *lblInfoInvoiceCredit;
    TVEXAGroupBox *grpStandort;
    QComboBox *cboStandort;
    TVEXAToolPanel *pnlTool;
    TVEXAToolbutton *btnCancel, *btnNext, *btnLockCashier;

private:
    void BuildForm();
    QString Amount(double Value) const;
    void ShowSummary();
    // The company and location check of a German till: false (with the message) when either is missing.
    bool CheckCompanyLocation();
    void FillLocations();
    bool Ask(const QString &Text);
    void ShowError(const QString &Text);
    // Undoes the correcting booking of this closing (on leaving it).
    void ReverseTransfer();
    QDateTime Now() const;

    TDM1 &FDM;
    std::unique_ptr<TKIVOClosingReport> FReport;
    std::unique_ptr<IClosingCashCount> FCashCount;
    std::unique_ptr<IClosingCashBook> FCashBook;
    std::unique_ptr<TVEXAImageList> FHeaderImages;
    TClosingPeriod FPeriod;
    TClosingSummary FSummary;
    bool FCallAsXProtocol = false;
    bool FCancelReport = true;
    bool FIsCancelReport = false;
    bool FNoCompany = false, FNoLocation = false;
    qint32 FProtocolId = -1;
    qint32 FTransferId = -1;
    double FDifference = 0;
    double FCheckBalance = 0;
    double FTransferBalance = 0;
    QString FAccountNumber;
};

} // namespace kivo
