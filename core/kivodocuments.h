#pragma once
// Open back-office documents paid at the till, without a window: finding the document by its number, the check
// that the till holds no receipt lines, putting the till's empty receipt out of sight, the queries the receipt
// datasets take for a document and back for the till, and the list of open documents of the document payment
// dialog. The sales window's invoice payment mode and the dialog call these; tests call them directly.
//
// An open document is a JOURNAL row with QUELLE 3 (invoice), 4 (credit note) or 5 (purchase invoice), QUELLE_SUB
// other than 2 (not a till receipt), STADIUM up to 7 (not fully paid) and the tenant's current VAT rates 1 to 3.
// Database failures come back as db::DbError.

#include "core/kivoclients.h"

#include <QString>

namespace kivo {

namespace db {
class Connection;
class Query;
} // namespace db

namespace documents {

// TERM_ID of a parked receipt.
inline constexpr qint32 kParkedTermId = 99999;

// Whether an open receipt of till Till other than the parked ones has lines.
bool TillHasOpenLines(db::Connection &Db, qint32 Till);
// The open documents with VRENUM Number (rates 1 to 3 of Vat): their count; with exactly one, its REC_ID and
// QUELLE.
int FindOpenDocument(db::Connection &Db, const QString &Number, const TVATTable &Vat, qint32 &RecId,
                     qint32 &Quelle);
// Puts the till's empty receipt out of sight: its QUELLE and that of its lines negated, in one unit of work.
void HideTillReceipt(db::Connection &Db, qint32 JournalId);
// The receipt datasets' queries for a document of source Quelle (header :REC_ID, lines :ID; a credit note with
// its money sums, quantities and line totals negated), and back for the till's own receipt (:TID).
void SetDocumentQueries(db::Query &Journal, db::Query &Items, qint32 Quelle);
void SetTillQueries(db::Query &Journal, db::Query &Items, qint32 Till);

// ---- the list of the document payment dialog ----------------------------------------------------------------

// The kinds of its buttons (Tag): 1 invoices, 2 credit notes, 3 purchase invoices.
qint32 QuelleOfKind(int Kind);
// The list's statement for a kind, ordered by SortField (a column of the list; anything else: RDATUM) with its
// direction; parameters :MWST_1 to :MWST_3.
QString DocumentListSql(int Kind, const QString &SortField, bool Descending);
// The ORDER BY expression of a column of the list, empty for any other text.
QString DocumentListSortExpression(const QString &SortField);

} // namespace documents
} // namespace kivo
