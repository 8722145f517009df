#pragma once
// TKIVOJournal: what the receipt journal page shows, without the page. It holds the page's queries and in-memory
// tables, runs them for a range or a day and folds the query rows into the tables (FillJournalDays, the three
// sum tables, FillDayDetails). Nothing here writes to the database.
//
// The documents of a range are the journal's sales, credit notes and purchases that are till receipts or were paid
// at a till, each row joined with its payments (cash, cheque, EC card, credit card). A row's day is its payment
// date, else its booking date (KBDATUM). The statements find the candidate documents by range predicates on the
// indexed KBDATUM of JOURNAL and DATUM of ZAHLUNGEN, then test the day exactly as said.
//
// Failures: database errors throw db::DbError (the tables keep what they held before the fill that failed).
//
//   kivojournal.cpp         statements, opening and the fillers of the page
//   kivojournal_print.cpp   the journal's printer text (BuildJournalLayout and its block loaders)
//   kivojournal_export.cpp  the export statements

#include "platform/db/memtable.h"
#include "platform/db/query.h"

#include <QDate>
#include <QString>
#include <functional>
#include <memory>

namespace kivo {

namespace db {
class Connection;
}

// The totals below the day list.
struct TJournalTotals
{
    double Netto = 0, MwSt = 0, Brutto = 0, Gezahlt = 0;
};

class TKIVOJournal
{
public:
    explicit TKIVOJournal(db::Connection *Connection);

    // ---- queries of the page ----------------------------------------------------------------------------
    db::Query qryJournal, qryPaySum, qryPartGroup, qryAgent, qryCashier, qryDetail, qryDetailPos;
    db::Query qryFinish, qryFinishBooked, qryFinishCancel, qryFinishPartGroup, qryFinishAgent, qryFinishManual,
        qryFinishCheckCash, qryFinishSum;
    // ---- in-memory tables -------------------------------------------------------------------------------
    db::MemTable vtJournal, vtPartGroup, vtAgent, vtCashier, vtDetails;

    // The closing-row queries in the order of their pages ("Gebucht" to "Kassensturz"; "Summen" last).
    QList<db::Query *> FinishRowQueries();

    // Sets the range parameters of a statement over the documents of From to To (both days included).
    static void SetRange(db::Query &Query, const QDate &From, const QDate &To);

    // Opens qryJournal for the range and folds it into vtJournal; answers the totals.
    TJournalTotals OpenJournal(const QDate &From, const QDate &To);
    TJournalTotals FillJournalDays();
    // The day of vtJournal's current row (invalid without rows).
    QDate SelectedDay() const;

    // The sum pages of the selected day.
    void OpenPaySum();
    void FillGroupSums();
    void FillEmployeeSums();
    void FillTillSums();
    void CloseSums();
    // The folds behind the three sum tables, for any statement of the same columns and any table of the same
    // structure (the journal print folds the whole range). ByDay also starts a new till row with each day (DID).
    static void FoldGroupSums(db::Query &Rows, db::MemTable &Target);
    static void FoldEmployeeSums(db::Query &Rows, db::MemTable &Target);
    static void FoldTillSums(db::Query &Rows, db::MemTable &Target, bool ByDay);

    // The documents of the selected day (qryDetail folded into vtDetails) and the lines of the selected one.
    void OpenDetails();
    void FillDayDetails();
    void OpenDetailPos();

    // Closings of this till in the range, ordered by SortField (checked against the list's columns); the rows of
    // the selected closing follow with OpenFinishRows.
    void OpenFinish(const QDate &From, const QDate &To, qint32 CashRegisterNumber, const QString &SortField = {},
                    bool Descending = false);
    void OpenFinishRows();

    // Sorts the day list in memory by one of its fields; false when the field is not one of them.
    bool SortJournalDays(const QString &Field, bool Descending);

    // Payment captions: the settings may call cheque and credit card "Mastercard" and "Visa".
    void SetChangedPayCaptions(bool On);

    // Item counts are taken as whole numbers, halves away from zero.
    static qint64 WholeItems(double Count);

private:
    void defineTables();
    void openDayQuery(db::Query &Query);

    db::Connection *FConnection;
};

} // namespace kivo
