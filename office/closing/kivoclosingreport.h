#pragma once
// TKIVOClosingReport: what the X report and Z closing page reads before a closing, without a screen: the period
// of the till's next closing (the open documents' first and last day and the old-year rule), the cancellations
// and balances of the summary, and the reversal of a correcting booking when an open closing is left.
//
// The period rule: the open documents are the till's booked receipts no closing has taken yet and the documents
// paid at the till whose payment no closing has taken. When some of them lie in an earlier year than now, the
// closing takes the oldest such year first: the period ends on 31 December of that year (or on its last open day
// when nothing later is open) and the old-year flag is set, so every year is closed on its own, one per closing.
// When nothing is open the period runs from the last closing to now, and a last closing of the previous year
// closes that year's cash book up to 31 December.
//
// Reads run on the tenant connection; the open receipts are one range of the index on (KASSEN_ID, POS_TA_ID, …)
// and the open payments one of the index on (KA_ID), so the work follows the open rows, not the closed history.
// Database errors reach the caller as db::DbError.

#include "fiscal/kivokasse.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace kivo {

class TDM1;

struct TClosingPeriod
{
    QDateTime FromDate, ToDate, BookDate;
    bool HasBookInOldYear = false;
    // No open document was found: the period runs from the last closing.
    bool NoOpenDocuments = false;
    // The page's notice "Es sind Buchungen des Vorjahres vorhanden, …".
    bool ShowOldYearInfo() const { return HasBookInOldYear && !NoOpenDocuments; }
};

// The summary's figures, named after the labels that show them.
struct TClosingSummary
{
    double Bareinnahmen = 0;       // cash takings less cash cancellations
    double EinnahmenEC = 0;
    double EinnahmenScheck = 0;
    double EinnahmenKreditkarte = 0;
    double RechnungBar = 0;        // "… über Rechnung": document payments at the till
    double RechnungEC = 0;
    double RechnungScheck = 0;
    double RechnungKreditkarte = 0;
    double EinkaufGutschriftBar = 0;
    double BareinnahmenGesamt = 0;
    double Gesamt = 0;
    double StornoBar = 0;          // cancelling receipts by payment kind
    double StornoEC = 0;
    double StornoScheck = 0;
    double StornoKreditkarte = 0;
    double Saldo = 0;              // cash book without the manual entries
    double EntnahmeEinlage = 0;    // manual entries not yet closed
    double KassenbestandSoll = 0;  // expected cash
    double StornoRechnungBar = 0;  // "Information"
    double StornoEinkaufGutschriftBar = 0;
    double StornoRechnungEC = 0;
    double StornoRechnungKreditkarte = 0;
};

// The documents of a till no closing has taken yet, read in one statement: the first and last day of the open
// documents (the till's booked receipts and the documents paid at the till whose payment is open; both invalid
// when there is none), the till's cancelling receipts and documents by payment kind, and its open takings by
// payment kind as the expected cash sums them, with their first and last day. The closing page's period and
// summary and the cash book's earliest booking day come from here.
struct TOpenDocuments
{
    QDateTime FirstDay, LastDay;
    double CancelCash = 0, CancelCard = 0, CancelCheck = 0, CancelCredit = 0;
    TKIVOOpenTakings Takings;
    QDateTime TakingsFrom, TakingsTo;
};
TOpenDocuments ReadOpenDocuments(TDM1 &DataModule, qint32 Till);

class TKIVOClosingReport
{
public:
    explicit TKIVOClosingReport(TDM1 &DataModule);
    ~TKIVOClosingReport();
    TKIVOClosingReport(const TKIVOClosingReport &) = delete;
    TKIVOClosingReport &operator=(const TKIVOClosingReport &) = delete;

    // The period of Till's next closing as of Now.
    TClosingPeriod ReadPeriod(qint32 Till, const QDateTime &Now);
    // The summary of Till's cash account at the book date of the period. Right after ReadPeriod of the same till
    // it takes the cancellations and takings that read brought along, so that the open receipts are read once
    // and the page's figures are one picture of the till.
    TClosingSummary ReadSummary(qint32 CashAccount, qint32 Till, const QDateTime &BookDate);

    // The balances of the last ReadSummary.
    TKIVOKasse &Kasse() { return *FKasse; }

private:
    TDM1 &FDM;
    std::unique_ptr<TKIVOKasse> FKasse;
    // what the last ReadPeriod read, kept for the ReadSummary that follows it (FOpenTill -1: nothing kept)
    TOpenDocuments FOpen;
    qint32 FOpenTill = -1;
};

// The manual booking that undoes the correcting booking CashRowId of an open closing that is left: the opposite
// entry kind with the same amount, VAT rate and day, its own running number and TSE transaction, in one unit of
// work. A row that a closing has taken (KA_ID not -1), that is cancelled or that is no manual entry (kinds 0 and 1)
// is left alone. Answers the German message of a failure; empty when the reversal was booked or nothing was due.
QString ReverseCorrectingBooking(TDM1 &DataModule, qint32 Till, qint32 CashAccount, qint32 CashRowId);

} // namespace kivo
