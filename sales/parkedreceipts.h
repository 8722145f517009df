#pragma once
// The writes by which a till takes a parked receipt, or single lines of one, as its own. Several tills list the
// same parked receipts, so each write claims its rows: the precondition (the receipt is still parked, the line
// still free or still chosen) sits in the statement's WHERE and the write counts only when every row it needs
// was affected; otherwise nothing is changed and the caller tells the cashier that another till was quicker.
// No screen here: the parked-receipt dialog and the sales window call these on their tenant connection.

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

namespace kivo::db {
class Connection;
}

namespace kivo::parked {

// JOURNAL.TERM_ID of a parked receipt.
inline constexpr qint32 kParkedTermId = 99999;

struct TTakeOver
{
    qint32 ParkedId = -1; // the parked receipt
    qint32 EmptyId = -1;  // the till's current empty receipt, deleted with its lines (-1: none)
    qint32 Till = 0;      // TERM_ID and KASSEN_ID from now on
    qint32 UserId = -1;   // MA_ID from now on; -1 keeps the receipt's own
    QString UserName;     // GEAEND_NAME
    QDate Today;          // GEAEND
};

// Makes the parked receipt the till's current receipt: claims it (it must still be parked), deletes the till's
// empty receipt and frees the marks of lines chosen on it for moving, all in one transaction. AfterCommit runs
// once the receipt is the till's (the TSE start of its transaction). False, with nothing changed, when the
// receipt is no longer parked. Database errors propagate, with the transaction rolled back.
bool TakeOver(db::Connection &Db, const TTakeOver &T, const std::function<void()> &AfterCommit = {});

// Chooses a line of a parked receipt for moving: marks it (JOURNAL_SRC := its JOURNAL_ID) while it is free and
// its receipt still parked. False when another till chose it first or the receipt is gone.
bool ChooseLine(db::Connection &Db, qint32 LineId);

// Gives chosen lines back (JOURNAL_SRC := -1), as far as they are still chosen and in their parked receipt.
void ReleaseLines(db::Connection &Db, const QList<qint32> &LineIds);

// Moves the chosen lines into the receipt Target with the customer CustomerId (header and lines) and deletes
// every source receipt left without lines, in one transaction. False, with nothing changed, unless every line is
// still chosen and in its parked receipt.
bool MoveLines(db::Connection &Db, const QList<qint32> &LineIds, qint32 Target, qint32 CustomerId);

} // namespace kivo::parked
