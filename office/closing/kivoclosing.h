#pragma once
// TKIVOClosing: the Z closing ("Kassenabschluss") of one till, the non-visual chain behind the closing page
// (TfrmKassenabschluss). RunClosing writes the header row of KASSE_ABSCHLUSS, every detail row of
// KASSE_ABSCHLUSS_POS in a fixed order, for a German till the fiscal master data of KASSE_ABSCHLUSS_TSE and the
// rows per VAT key, discount, cash movement and payment kind, marks the receipts, payments, cash count and TSE
// records it took and books the closing's cash takings into the cash book.
//
// Steps 2 to 37 run in one database transaction: the Z number is drawn inside it, the first step that fails
// shows its text (peError, through the data module's message dialog) followed by the server's message and the
// whole closing is rolled back. The after-closing export runs only after the commit, through IClosingExport.
// A TSE that cannot be read does not stop the closing: its error is shown and recorded in KASSE_ABSCHLUSS_TSE.
//
// Periods are ranges on the indexed date columns (from the first day of the year; with FHasBookInOldYear up
// to the end of the year of FToDate). Amounts are summed by the server and rounded here with the program's
// rounding, never by the server's ROUND().
//
// Implemented in:
//   kivoclosing.cpp         object, the step family, RunClosing, the header and the marking steps
//   kivoclosing_rows.cpp    the detail rows of steps 3 to 19 and the totals of steps 32 to 37
//   kivoclosing_de.cpp      the ten German steps

#include "core/dm1.h"
#include "core/kivocashierrecord.h"
#include "fiscal/kivokasse.h"
#include "ui/tools/kivo_globals.h"

#include "platform/db/query.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <array>
#include <memory>

namespace kivo {

// The totals the steps sum up.
struct TKasseSumme
{
    double TotalAll = 0;
    double TotalAllCancel = 0;
    double TotalAllCash = 0;
    double TotalCashCancel = 0;
    double TotalCash = 0;
    double TotalTransfer = 0;
    double TotalDebit = 0;
    double TotalActual = 0;
};

// What the German rows and the export need of the closing: the payments, the transaction-id range (0: none
// yet) and the export's target.
struct TKasseTSE
{
    double Z_SE_Zahlungen = 0;
    double Z_SE_Barzahlungen = 0;
    qint32 StartId = 0;
    qint32 EndeId = 0;
    QString ExportDirectory;
    QString ExportDatei;
    QString ExportJahr;
};

// The after-closing export (fiscal country "DE"); its result does not change the closing.
class IClosingExport
{
public:
    virtual ~IClosingExport() = default;
    virtual bool ExportAfterClosing(qint32 ClosingId, const TKasseTSE &TSE) = 0;
};

// DSFinV-K net amount of a gross amount at a rate in percent (the amount itself at rate 0).
double NetFromGross(double Rate, double Amount);

class TKIVOClosing
{
public:
    explicit TKIVOClosing(TDM1 &DataModule);
    ~TKIVOClosing();
    TKIVOClosing(const TKIVOClosing &) = delete;
    TKIVOClosing &operator=(const TKIVOClosing &) = delete;

    // Runs the whole chain; true when the closing was committed.
    bool RunClosing();

    // ---- the period and the closing's inputs (set by the page before RunClosing) --------------------------
    qint32 FCashRegisterNumber = 0;
    qint32 FCashAccount = 1600;
    QDateTime FFromDate, FToDate, FBookDate;
    bool FHasBookInOldYear = false;
    qint32 FProtocolId = -1;
    IClosingExport *Export = nullptr;

    // ---- state after a run -------------------------------------------------------------------------------------
    qint32 FLastInsertId = -1;
    QString FRecordNumber;
    TKasseSumme FSumme;
    TKasseTSE FTSE;

    // ---- the steps, in the order of the chain -------------------------------------------------------------------
    bool ResetSums();
    bool InsertClosing();
    bool InsertSales();
    bool InsertInvoiceSales();
    bool InsertCancellations();
    bool InsertAborts();
    bool InsertTraining();
    bool InsertTransfers();
    bool InsertInvoiceCancellations();
    bool InsertPayments();
    bool InsertInvoicePayments();
    bool InsertCancelledPayments();
    bool InsertCancelledInvoicePayments();
    bool InsertProductGroups();
    bool InsertInvoiceProductGroups();
    bool InsertEmployees();
    bool InsertInvoiceEmployees();
    bool InsertManualBookings();
    bool InsertOpeningBalance();
    // German steps (kivoclosing_de.cpp)
    bool InsertParkedReceipts();
    bool InsertTSEMasterData();
    bool UpdateTSEData();
    bool InsertTurnover();
    bool InsertReceivables();
    bool InsertDiscounts();
    bool InsertCashMovements();
    bool InsertPaymentTotals();
    bool MarkTSELog();
    bool MarkNoVatAssignment();
    // marks and totals
    bool MarkManualBookings();
    bool MarkInvoicePayments();
    bool InsertCashCount();
    bool MarkCashCount();
    bool InsertTotals();
    bool InsertCashTotals();
    bool MarkReceipts();
    bool InsertCashBalance();

private:
    // the step family
    db::Query &Source(const QString &Sql);
    void BindPeriod(db::Query &Q);
    QString Period(const QString &Column) const;
    bool WriteRow(qint32 Quelle, qint32 SubQuelle, const KIVOCashierRecord &R, const QString &FailText);
    bool Exec(db::Sql &S, const QString &FailText);
    void ShowError(const QString &Text);
    void WidenIds(qint64 Low, qint64 High);
    // The condition on TSE_LOG T of the records MarkTSELog gives this closing (parameters KASSEN_ID and BIS).
    QString TakenTSELog() const;
    void BindTakenTSELog(db::Param &Bis) const;
    QString PaymentText(qint32 Zahlart);
    QDateTime Now() const;
    // One row of a source query added to an aggregate (sums negated with Sign -1).
    void AddSourceRow(KIVOCashierRecord &R, db::Query &Q, double Sign, bool CountRows);
    // Steps 3, 5 to 8: one aggregate per VAT-rate combination of the till's receipts of STADIUM condition.
    bool InsertReceiptRows(qint32 Quelle, const QString &Stadium, const QString &FailText, double *Total);
    // The document steps 4, 11 and 13.
    bool InsertDocumentPaymentRows(qint32 Quelle, bool Cancelled, bool PerKind, const QString &FailText);
    bool InsertRunRows(qint32 Quelle, bool Employees, const QString &FailText);
    bool InsertBookingRow(qint32 Quelle, qint32 ZahlungQuelle, const QString &FailText);

    TDM1 &FDM;
    std::unique_ptr<db::Query> FQuery;
    std::unique_ptr<db::Sql> FUniSql;
    std::unique_ptr<TKIVOKasse> FKasse;
    QList<TKIVOMwSt> FMwStList;
    QList<TKIVOUmsatz> FUmsatzList;
    QHash<qint32, QString> FPaymentTexts;
    bool FPaymentTextsRead = false;
    QDateTime FStarted;
};

} // namespace kivo
