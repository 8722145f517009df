#pragma once
// Assigning one serial number to a receipt line. Several tills offer the same numbers of an article, so the
// assignment claims the number: its ARTIKEL_SERNUM row is locked (FOR UPDATE) while the status and the open
// documents holding it are checked and the JOURNALPOS_SERNUM row is written, in one transaction. The line never
// gets more numbers than it needs. No screen here: the serial-number dialogs call it on their tenant connection.

#include <QtGlobal>

namespace kivo::db {
class Connection;
}

namespace kivo::serials {

// The line that receives the numbers and how many it needs.
struct TSerialLine
{
    qint32 ArticleId = -1;
    qint32 JournalId = -1;
    qint32 JournalPosId = -1;
    qint32 Required = 0;
};

enum TAssignResult {
    arAssigned, // the row is written
    arFull,     // the line holds the numbers it needs already
    arTaken     // the number is no longer in the fitting status or another open document holds it
};

// Return false: a number in stock (LAGER) that no open document of the sources 12, 13 or 15 holds; Return true: a
// sold number (VK_RECH) that no open till document (source 13) holds. Database errors propagate, rolled back.
TAssignResult AssignSerialNumber(db::Connection &Db, const TSerialLine &Line, qint32 SnumId, bool Return);

} // namespace kivo::serials
