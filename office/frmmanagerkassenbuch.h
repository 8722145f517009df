#pragma once
// TfrmManagerKassenbuch: the till's cash book on the manager page ("Kassenbuch"), and the booking page the Z
// closing embeds for its correcting booking.
//
// Four pages, switched by the form itself: the cash book (the till's cash-account rows of a period with their
// balances, cancellation, opening balance, prints), the manual booking ("Manuelle Buchung"), the secondary cash
// book ("Nebenkassenbuch") and the count of the secondary cash. The writes go through TKIVOCashBooking
// (office/cashbook): a booking, a cancellation and an opening balance are each one database transaction.
//
// Inside the closing the closing sets CallFromReport and MaxBookDate, calls FormActivate (the booking page opens
// at once), then hands over the correcting booking with SetAccountNumber, SetEntryType and SetDifferenceValue and
// calls cbEntryTypeChange; the booking's result goes back through ClosingHost.
#include "core/forms/ikivomanagerhost.h"
#include "office/cashbook/kivocashbooking.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace kivo {

class IKIVOClosingHost;
class TDBKIVOGrid;
class TDM1;
class TKIVOKasse;
class TVEXAEdit;
class TVEXAInfoPanel;
class TVEXAPageControl;
class TfrmAnfangsbestand;
namespace db {
class BulkSession;
class Query;
}

class TfrmManagerKassenbuch : public QWidget
{
    Q_OBJECT
public:
    // Host: the sales window (prints, "Beenden"); may be null inside the closing's tests.
    TfrmManagerKassenbuch(TDM1 &DataModule, IKIVOManagerHost *Host, QWidget *Parent = nullptr);
    ~TfrmManagerKassenbuch() override;

    // ---- what the Z closing sets ------------------------------------------------------------------------------
    bool CallFromReport() const { return FCallFromReport; }
    void SetCallFromReport(bool Value) { FCallFromReport = Value; }
    // Latest booking date inside the closing; an invalid date (or one not after 30.12.1899) sets no such limit.
    void SetMaxBookDate(const QDate &Value) { FMaxBookDate = Value; }
    // The booking number of the correcting booking (written into "Belegnummer:").
    void SetAccountNumber(const QString &Value);
    const QString &AccountNumber() const { return FAccountNumber; }
    // 0 "Entnahme" or 1 "Einlage"; the caller then runs cbEntryTypeChange.
    void SetEntryType(qint32 Value);
    // The amount of the correcting booking: written into "Betrag:", which is then locked.
    void SetDifferenceValue(double Value);
    // The closing page this form is embedded in (not owned; null on the manager page).
    IKIVOClosingHost *ClosingHost = nullptr;

    // ---- the dialogs tests answer (unset: the real dialogs) ---------------------------------------------------
    // The reason of a cancellation; false when the dialog was cancelled.
    std::function<bool(QString &Reason)> AskCancelReason;
    // Shows the opening-balance dialog modally and answers its modal result.
    std::function<int(TfrmAnfangsbestand &Dialog)> ExecOpenBalance;

    // ---- handlers ---------------------------------------------------------------------------------------------
    void FormActivate(QObject *Sender);
    void FormDeactivate(QObject *Sender);
    void btnAccountingClick();
    void btnTransferClick();
    void btnCancelClick();
    void btnPrevClick();
    void btnBookCancelClick();
    void btnCancelRecordClick();
    void btnPrintClick();
    void btnPrintJournalClick();
    void btnOpenBalanceClick();
    void btnNebenkasseClick();
    void btnKassenbuchClick();
    void btnKassensturzNebenkasseClick();
    void VEXAToolbutton3Click();
    void btnProtocolClick();
    void pBuchhaltungChange();
    void qryCashBookAfterScroll();
    void CashBookDateChange();
    void dtKassenbuchBisChange();
    void cbDatumRangeChange();
    void dtNebenkasseVonChange();
    void dtNebenkasseBisChange();
    void cbDatumNebenkasseRangeChange();
    void cbEntryTypeChange();
    void cbAccountChange();
    void edKontoChange();
    void edRecordNumberChange();
    void Calculate();
    void KeyClick(int Tag);

    // ---- operations -------------------------------------------------------------------------------------------
    void ResetInput();
    void UpdateBalances();
    void OpenCashBook();
    void UpdatePeriodBalances();
    void OpenSecondaryCashBook();
    void UpdateSecondaryBalances();
    void CheckOpenBalance();
    void SetBookDateLimits();
    void LoadBankAccounts();
    void LoadVatRates();
    void PrintBooking();
    // The receipt-printer text of the next print (the cash book or the booking FRecordId) into FTemplate.
    void CreatePrintText();
    void LoadSecondaryBalance();
    bool SaveSecondaryProtocol();
    // The origin text of a ZAHLUNGEN.QUELLE.
    static QString SourceText(qint32 Quelle);

    // ---- components -------------------------------------------------------------------------------------------
    QWidget *pnlMain;
    TVEXAPageControl *pBuchhaltung;
    QWidget *pKassenBuch, *pManuelleBuchung, *pageNebenkasse, *pageNebenkasseKassensturz;
    TVEXAInfoPanel *pnlBook, *pnlAccounting, *pnlNebenkasse, *pnlNebenkasseKassensturz;
    // the cash-book page
    QDateEdit *dtKassenbuchVon, *dtKassenbuchBis;
    QComboBox *cbDatumRange;
    TDBKIVOGrid *gridCashBook;
    // the list and the period's balances are read on sessions of their own, both at once
    std::unique_ptr<db::BulkSession> FListSession, FBalanceSession;
    std::unique_ptr<db::Query> qryCashBook;
    QLabel *lblStartDate, *lblStartBalance, *lblEndDate, *lblEndBalance, *lblEndSaldoBar;
    QLabel *lblBookBalance, *lblBookCash, *lblBookCashBalance;
    QPushButton *btnAccounting, *btnCancelRecord, *btnPrint, *btnPrintJournal, *btnOpenBalance, *btnNebenkasse,
        *btnUebertrag, *btnBookCancel;
    // the booking page
    QComboBox *cbEntryType, *cbAccount, *cbMwSt;
    QSpinBox *edKonto;
    QLineEdit *edRecordNumber;
    TVEXAEdit *edBetrag;
    QDateEdit *dtBuchungsdatum;
    QPlainTextEdit *memoEntryText;
    QLabel *lblEndSaldo, *lblBalance, *lblCash, *lblCashCard, *lblCashBalance, *lblSaldoNebenkasse;
    QPushButton *btnTransfer, *btnCancel, *btnPrev;
    // the secondary cash book
    QDateEdit *dtNebenkasseVon, *dtNebenkasseBis;
    QComboBox *cbDatumNebenkasseRange;
    TDBKIVOGrid *grdNebenkasse;
    std::unique_ptr<db::Query> qryNebenkasse;
    QLabel *lblNebenkasseStart, *lblNebenkasseStartBestand, *lblNebenkasseEnd, *lblNebenkasseEndBestand,
        *lblNebenkasseBestand, *lblNebenkasseGesamtBestand;
    QPushButton *btnKassenbuch, *btnDruckeJournalNebenkasse, *btnKassensturzNebenkasse, *btnNebenkasseBeenden;
    // the secondary count
    std::array<QLineEdit *, 15> edCount{};
    QList<QPushButton *> Keys;
    QLabel *lblKassenbestandNebenkasse, *total, *Difference;
    QPushButton *btnProtocol, *btnPrintCount, *VEXAToolbutton3, *btnCountBeenden;

    // ---- state (read by tests and by the closing's flow) ------------------------------------------------------
    double FBestandKasse = 0, FBestandNebenkasse = 0, FSaldoNebenkasse = 0, FAmount = 0, FDifference = 0;
    double FStartBalance = 0, FEndBalance = 0;
    QDateTime FLastBookDate;
    QString FPeriodeText;
    QString FTemplate;
    qint32 FRecordId = -1;
    bool FUseAccountingBook = false;
    bool FIsTransfer = false;
    qint32 FKassenNummer = 0;
    TCashBookAccounts Accounts() const;
    QString Currency() const;

private:
    void BuildCashBookPage();
    void BuildBookingPage();
    void BuildSecondaryPage();
    void BuildCountPage();
    void ShowPage(QWidget *Page);
    void ApplyRange(QComboBox *Range, QDateEdit *From, QDateEdit *To);
    void SetCancelEnabled();
    bool CanCancelCurrent() const;
    void ShowError(const QString &Text);
    QString Money(double Value) const;
    void MatchKeyPress(QWidget *Control);
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void ConnectDateHandlers(bool On);
    TCashBookEntry CurrentEntry() const;

    TDM1 &FDM;
    IKIVOManagerHost *FHost;
    std::unique_ptr<db::Query> FQuery, FQueryAccount;
    std::unique_ptr<TKIVOKasse> KIVOKasse;
    QString FKontenrahmen = QStringLiteral("SKR04");
    qint32 FBankKonto = 1200, FKassenKonto = 1600, FNebenkasseKto = 1610, FPrivatentnahmeKto = 2100,
           FPrivateinlageKto = 2180;
    bool FCallFromReport = false;
    double FDifferenceValue = 0;
    qint32 FEntryType = 0;
    QString FAccountNumber;
    QDate FMaxBookDate;
    bool FHandlersOn = false;
    QList<QMetaObject::Connection> FDateConnections;
};

} // namespace kivo
