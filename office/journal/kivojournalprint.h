#pragma once
// TKIVOJournalPrint: the receipt journal as receipt-printer text. BuildJournalLayout formats the frame template and
// fills its blocks ("@GEBUCHT@", "@STORNO@", "@KASSENSUMME@", "@ZAHLUNGSSUMME@", "@WARENGRUPPEN@", "@KASSIERER@")
// with one formatted entry per document or sum row of the range; "@INIT@", "@KOPF@", "@FUSS@" and printer codes
// stay for the print entry point. The sum blocks fold the range's rows as the page's sum tables do and leave out
// what the page leaves out (aborted, training and transferred receipts).
//
// A template that does not format shows its message through OnFormatError; the print goes on without that entry
// (or, for the frame, with the frame unformatted). Database errors throw db::DbError.

#include "platform/db/memtable.h"
#include "platform/rtl/format.h"

#include <QDate>
#include <QString>
#include <functional>

namespace kivo {

namespace db {
class Connection;
class Query;
} // namespace db

// The six layout templates; an empty one takes its built-in default.
struct TJournalTemplates
{
    QString Frame, Booked, PosSum, PaySum, PartGroup, Agent;
};

// The export statements of the journal: documents (one row per document, or per payment on an RKSV till) and
// their lines, over the range parameters VON, BIS and BIS_NEXT (TKIVOJournal::SetRange).
QString JournalDocumentsExportSql(bool Rksv);
QString JournalLinesExportSql();

class TKIVOJournal;

class TKIVOJournalPrint
{
public:
    // The page's statements and tables give the block rows their statements and structure.
    TKIVOJournalPrint(TKIVOJournal &Journal, db::Connection *Connection) : FJournal(Journal), FConnection(Connection) {}

    std::function<void(const QString &Message)> OnFormatError;

    QString BuildJournalLayout(const QDate &FromDate, const QDate &ToDate, const TJournalTemplates &Templates);

    // The block rows of the range (a table of the page's sum-table structure).
    void LoadTillLayoutRows(const QDate &FromDate, const QDate &ToDate, db::MemTable &Table);
    void LoadPaymentLayoutRows(const QDate &FromDate, const QDate &ToDate, db::MemTable &Table);
    void LoadGroupLayoutRows(const QDate &FromDate, const QDate &ToDate, db::MemTable &Table);
    void LoadEmployeeLayoutRows(const QDate &FromDate, const QDate &ToDate, db::MemTable &Table);

private:
    void openRange(db::Query &Query, const QString &Sql, const QDate &FromDate, const QDate &ToDate);
    QString entries(const QString &Template, const char *DefaultName, const char *TitleWord, db::DataSet &Rows,
                    const std::function<QList<rtl::FormatArg>(db::DataSet &)> &Args);

    TKIVOJournal &FJournal;
    db::Connection *FConnection;
};

} // namespace kivo
