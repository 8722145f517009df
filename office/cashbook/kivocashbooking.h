#pragma once
// TKIVOCashBooking: the manual bookings of the till's cash book, without a screen. One booking is one or two
// ZAHLUNGEN rows (QUELLE 99 on the till's cash account, QUELLE 88 on the secondary cash account), each with its
// running number of POS\REPORTNUMBER source -99, written with their numbers in one database transaction; after the
// commit the QUELLE 99 row gets its TSE transaction (start and finish). A refusal (outflow above the balance, no
// VAT rate) or a failure writes nothing and hands back the German message the cash book shows; a committed
// booking is done, whatever the TSE then answers.
#include "core/kivocodes.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace kivo {

class TDM1;
namespace db {
class Query;
}

// ZAHLUNGEN.QUELLE of the cash-book rows the till writes.
enum TKassenbuchQuelle : qint32 {
    kqAnfangsbestand = 0,  // the opening balance of a year
    kqNebenkasse = 88,     // a manual booking on the secondary cash account
    kqManuell = 99         // a manual booking on the till's cash account
};

// ZAHLUNGEN.SUB_QUELLE of a manual booking: the entry kind, as the booking page lists them.
enum TKassenbuchArt : qint32 {
    kaEntnahme = 0,
    kaEinlage = 1,
    kaPrivatentnahme = 2,
    kaPrivateinlage = 3,
    kaKasseBank = 4,
    kaBankKasse = 5,
    kaKasseNebenkasse = 6,
    kaNebenkasseKasse = 7
};

// The accounts of REGISTRY MAIN\FIBU with their defaults.
struct TCashBookAccounts
{
    qint32 Kasse = 1600;
    qint32 Nebenkasse = 1610;
    qint32 Bank = 1200;
    qint32 Privatentnahme = 2100;
    qint32 Privateinlage = 2180;
};

struct TCashBookEntry
{
    TKassenbuchArt Kind = kaEntnahme;
    qint32 CounterAccount = 0;
    QString RecordNumber; // "Belegnummer:"; empty: the running number (single-row kinds)
    double Amount = 0;    // as typed, positive
    QDateTime BookDate;   // single-row kinds: its date counts; the transfers are dated now
    QString Text;
    qint32 VatCode = -1;  // kinds 0 and 1: the tax code of the chosen rate (0..3)
};

struct TCashBookResult
{
    bool Booked = false;
    QString Message;       // the refusal's or failure's text; when booked, what the TSE reported (else empty)
    qint32 CashRowId = -1; // the QUELLE 99 row
    double SignedAmount = 0;
};

class TKIVOCashBooking
{
public:
    TKIVOCashBooking(TDM1 &DataModule, qint32 TillNumber, const TCashBookAccounts &Accounts);
    // The list text, preset booking text and business-case text (GV_TYP) of a kind.
    static QString KindText(TKassenbuchArt Kind);
    static QString BusinessCase(TKassenbuchArt Kind);
    // Whether the kind takes money out of the till's cash (checked against the expected cash).
    static bool IsCashOutflow(TKassenbuchArt Kind);
    // Books Entry. ExpectedCash is the till's expected cash at the booking date (the outflow check, in cents).
    TCashBookResult Book(const TCashBookEntry &Entry, double ExpectedCash);
    // Opens List on the cash-book rows of the till's cash account whose day lies from From to To (both days
    // inclusive; cancelled rows too), by day, then REC_ID; STORNOGRUND NULL reads "-". The days are a range on
    // DATUM, so the index on (KASSEN_ID, FIBU_KTO, DATUM) carries the read.
    void OpenCashBook(db::Query &List, const QDate &From, const QDate &To) const;
    // Cancels the cash-book row RecId in one transaction: the row gets STORNO 1, the reason and "--STORNO--"
    // under its text; a document the row paid (JOURNAL_ID > 0) goes back to STADIUM 2 when no booked payment
    // remains, else to 7. Refused with a message (nothing written): a row of a transfer to or from the secondary
    // cash, and a row that is no longer open (cancelled, taken by a Z closing, or with a payment voucher).
    TCashBookResult Cancel(qint32 RecId, const QString &Reason);
    // The sum of the till's cash-book rows (not cancelled) of Year; 0 without rows.
    double YearBalance(qint32 Year) const;
    // Whether the till's cash book has an opening balance (not cancelled) in Year.
    bool HasOpeningBalance(qint32 Year) const;
    // Books the opening balance of Year (QUELLE 0, dated 1 January, no running number, no TSE record).
    TCashBookResult BookOpeningBalance(qint32 Year, double Amount, const QString &Text);
    // Between the rows of a transfer, and between a cancellation's mark and its document (tests: a failure
    // there must leave nothing written).
    std::function<void()> BetweenTransferRows;

private:
    QString UserName() const;
    qint32 InsertRow(qint32 Quelle, qint32 Account, qint32 Counter, double Amount, const QString &Text,
                     const QString &RecordNumber, bool UseNumberAsRecord, const QDateTime &Date, const TCashBookEntry &E,
                     bool WithVat);
    TDM1 &FDM;
    qint32 FTill;
    TCashBookAccounts FAccounts;
};

} // namespace kivo
