// The claim on one serial number.
#include "sales/serialnumberclaim.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"

using namespace Qt::StringLiterals;

namespace kivo::serials {

namespace {

// The number's row stays locked until the assignment is committed: a second till assigning it waits here and
// then finds it held.
const char *const kLockNumberSql = "SELECT STATUS FROM ARTIKEL_SERNUM WHERE SNUM_ID=:SNUM_ID AND "
                                   "ARTIKEL_ID=:ARTIKEL_ID FOR UPDATE";
const char *const kHeldSaleSql = "SELECT COUNT(*) FROM JOURNALPOS_SERNUM WHERE ARTIKEL_ID=:ARTIKEL_ID AND "
                                 "SNUM_ID=:SNUM_ID AND QUELLE IN (12,13,15) LOCK IN SHARE MODE";
const char *const kHeldReturnSql = "SELECT COUNT(*) FROM JOURNALPOS_SERNUM WHERE ARTIKEL_ID=:ARTIKEL_ID AND "
                                   "SNUM_ID=:SNUM_ID AND QUELLE=13 LOCK IN SHARE MODE";
const char *const kLineCountSql = "SELECT COUNT(*) FROM JOURNALPOS_SERNUM WHERE JOURNAL_ID=:JOURNAL_ID AND "
                                  "JOURNALPOS_ID=:JOURNALPOS_ID";
const char *const kInsertSql = "INSERT INTO JOURNALPOS_SERNUM SET QUELLE=13, JOURNAL_ID=:JOURNAL_ID,"
                               "JOURNALPOS_ID=:JOURNALPOS_ID,ARTIKEL_ID=:ARTIKEL_ID,SNUM_ID=:SNUM_ID";

} // namespace

TAssignResult AssignSerialNumber(db::Connection &Db, const TSerialLine &Line, qint32 SnumId, bool Return)
{
    db::Transaction tx(Db);
    db::Query q(&Db);
    q.SQL().SetText(QString::fromLatin1(kLineCountSql));
    q.ParamByName(u"JOURNAL_ID"_s).SetAsInteger(Line.JournalId);
    q.ParamByName(u"JOURNALPOS_ID"_s).SetAsInteger(Line.JournalPosId);
    q.Open();
    if (q.Fields(0).AsInteger() >= Line.Required)
        return arFull;
    q.Close();
    q.SQL().SetText(QString::fromLatin1(kLockNumberSql));
    q.ParamByName(u"SNUM_ID"_s).SetAsInteger(SnumId);
    q.ParamByName(u"ARTIKEL_ID"_s).SetAsInteger(Line.ArticleId);
    q.Open();
    if (q.RecordCount() != 1 || q.Fields(0).AsString() != (Return ? u"VK_RECH"_s : u"LAGER"_s))
        return arTaken;
    q.Close();
    q.SQL().SetText(QString::fromLatin1(Return ? kHeldReturnSql : kHeldSaleSql));
    q.ParamByName(u"SNUM_ID"_s).SetAsInteger(SnumId);
    q.ParamByName(u"ARTIKEL_ID"_s).SetAsInteger(Line.ArticleId);
    q.Open();
    if (q.Fields(0).AsInteger() > 0)
        return arTaken;
    q.Close();
    db::Sql s(&Db);
    s.SQL().SetText(QString::fromLatin1(kInsertSql));
    s.ParamByName(u"JOURNAL_ID"_s).SetAsInteger(Line.JournalId);
    s.ParamByName(u"JOURNALPOS_ID"_s).SetAsInteger(Line.JournalPosId);
    s.ParamByName(u"ARTIKEL_ID"_s).SetAsInteger(Line.ArticleId);
    s.ParamByName(u"SNUM_ID"_s).SetAsInteger(SnumId);
    s.Execute();
    tx.Commit();
    return arAssigned;
}

} // namespace kivo::serials
