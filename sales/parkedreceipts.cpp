// The claims on parked receipts and their lines.
#include "sales/parkedreceipts.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace kivo::parked {

namespace {

// The receipt becomes the till's only while it is still parked: the claim carries that in its WHERE, so of two
// tills taking it over at once the second finds no row.
const char *const kClaimSql = "UPDATE JOURNAL SET TERM_ID=:TERM_ID, %1KASSEN_ID=:KASSEN_ID, GEAEND=:GEAEND, "
                              "GEAEND_NAME=:GNAME WHERE REC_ID = :REC_ID AND TERM_ID=99999 AND QUELLE=13";
// Lines another till chose for moving stay with the receipt.
const char *const kFreeMarksSql = "UPDATE JOURNALPOS SET JOURNAL_SRC=-1 WHERE JOURNAL_ID=:REC_ID AND "
                                  "JOURNAL_SRC=JOURNAL_ID";
const char *const kDeleteEmptyLinesSql = "DELETE FROM JOURNALPOS WHERE JOURNAL_ID= :JOURNAL_ID";
const char *const kDeleteEmptySql = "DELETE FROM JOURNAL WHERE REC_ID= :JOURNAL_ID AND QUELLE=13";
// A line is chosen only while it is free and its receipt is parked.
const char *const kChooseSql = "UPDATE JOURNALPOS SET JOURNAL_SRC=JOURNAL_ID WHERE REC_ID=:REC_ID AND "
                               "JOURNAL_SRC<=0 AND TOP_POS_ID=-1 AND JOURNAL_ID IN (SELECT REC_ID FROM JOURNAL "
                               "WHERE TERM_ID=99999 AND QUELLE=13)";
const char *const kReleaseSql = "UPDATE JOURNALPOS SET JOURNAL_SRC=-1 WHERE REC_ID IN (%1) AND "
                                "JOURNAL_SRC=JOURNAL_ID";
// Moving takes every chosen line that is still chosen and in its parked receipt; the caller needs all of them.
const char *const kMoveSql = "UPDATE JOURNALPOS SET JOURNAL_ID=:JOURNAL_ID, ADDR_ID=:ADDR_ID, POSITION=POSITION+:BASE "
                             "WHERE REC_ID IN (%1) AND JOURNAL_SRC=JOURNAL_ID AND JOURNAL_ID IN (SELECT REC_ID FROM "
                             "JOURNAL WHERE TERM_ID=99999 AND QUELLE=13)";
const char *const kLastPositionSql = "SELECT IFNULL(MAX(POSITION),0) AS LAST_POS FROM JOURNALPOS WHERE "
                                     "JOURNAL_ID=:JOURNAL_ID";
// The components of a part list and the serial numbers of the lines go with them.
const char *const kMoveComponentsSql = "UPDATE JOURNALPOS SET JOURNAL_ID=:JOURNAL_ID, ADDR_ID=:ADDR_ID WHERE "
                                       "TOP_POS_ID IN (%1) AND JOURNAL_ID IN (%2)";
const char *const kMoveSerialsSql = "UPDATE JOURNALPOS_SERNUM SET JOURNAL_ID=:JOURNAL_ID WHERE QUELLE=13 AND "
                                    "JOURNALPOS_ID IN (SELECT REC_ID FROM JOURNALPOS WHERE JOURNAL_ID=:JOURNAL_ID)";
const char *const kSourcesSql = "SELECT DISTINCT JOURNAL_ID FROM JOURNALPOS WHERE REC_ID IN (%1)";
const char *const kHeaderCustomerSql = "UPDATE JOURNAL SET ADDR_ID=:ADDR_ID WHERE REC_ID=:REC_ID";
const char *const kDeleteEmptiedSql = "DELETE FROM JOURNAL WHERE REC_ID IN (%1) AND TERM_ID=99999 AND QUELLE=13 AND "
                                      "NOT EXISTS (SELECT 1 FROM JOURNALPOS P WHERE P.JOURNAL_ID=JOURNAL.REC_ID)";

QString idList(const QList<qint32> &Ids)
{
    QStringList out;
    out.reserve(Ids.size());
    for (qint32 id : Ids)
        out << QString::number(id);
    return out.join(u',');
}

int run(db::Connection &Db, const QString &Text, const std::function<void(db::Sql &)> &Bind = {})
{
    db::Sql s(&Db);
    s.SQL().SetText(Text);
    if (Bind)
        Bind(s);
    s.Execute();
    return s.RowsAffected();
}

} // namespace

bool TakeOver(db::Connection &Db, const TTakeOver &T, const std::function<void()> &AfterCommit)
{
    {
        db::Transaction tx(Db);
        const QString claim = QString::fromLatin1(kClaimSql).arg(T.UserId >= 0 ? u"MA_ID=:MA_ID, "_s : QString());
        const int claimed = run(Db, claim, [&T](db::Sql &s) {
            s.ParamByName(u"TERM_ID"_s).SetAsInteger(T.Till);
            if (T.UserId >= 0)
                s.ParamByName(u"MA_ID"_s).SetAsInteger(T.UserId);
            s.ParamByName(u"KASSEN_ID"_s).SetAsInteger(T.Till);
            s.ParamByName(u"GEAEND"_s).SetValue(T.Today);
            s.ParamByName(u"GNAME"_s).SetAsString(T.UserName);
            s.ParamByName(u"REC_ID"_s).SetAsInteger(T.ParkedId);
        });
        if (claimed != 1)
            return false; // rolled back: the till keeps its empty receipt
        run(Db, QString::fromLatin1(kFreeMarksSql),
            [&T](db::Sql &s) { s.ParamByName(u"REC_ID"_s).SetAsInteger(T.ParkedId); });
        if (T.EmptyId > 0 && T.EmptyId != T.ParkedId)
            for (const char *text : {kDeleteEmptyLinesSql, kDeleteEmptySql})
                run(Db, QString::fromLatin1(text),
                    [&T](db::Sql &s) { s.ParamByName(u"JOURNAL_ID"_s).SetAsInteger(T.EmptyId); });
        tx.Commit();
    }
    if (AfterCommit)
        AfterCommit();
    return true;
}

bool ChooseLine(db::Connection &Db, qint32 LineId)
{
    return run(Db, QString::fromLatin1(kChooseSql),
               [LineId](db::Sql &s) { s.ParamByName(u"REC_ID"_s).SetAsInteger(LineId); }) == 1;
}

void ReleaseLines(db::Connection &Db, const QList<qint32> &LineIds)
{
    if (!LineIds.isEmpty())
        run(Db, QString::fromLatin1(kReleaseSql).arg(idList(LineIds)));
}

bool MoveLines(db::Connection &Db, const QList<qint32> &LineIds, qint32 Target, qint32 CustomerId)
{
    if (LineIds.isEmpty())
        return false;
    const QString ids = idList(LineIds);
    db::Transaction tx(Db);
    QList<qint32> sources;
    {
        db::Query q(&Db);
        q.SQL().SetText(QString::fromLatin1(kSourcesSql).arg(ids));
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            sources << q.Fields(0).AsInteger();
        q.Close();
        q.SQL().SetText(QString::fromLatin1(kLastPositionSql));
        q.ParamByName(u"JOURNAL_ID"_s).SetAsInteger(Target);
        q.Open();
        const qint64 base = q.Fields(0).AsLargeInt();
        const int moved = run(Db, QString::fromLatin1(kMoveSql).arg(ids), [&](db::Sql &s) {
            s.ParamByName(u"JOURNAL_ID"_s).SetAsInteger(Target);
            s.ParamByName(u"ADDR_ID"_s).SetAsInteger(CustomerId);
            s.ParamByName(u"BASE"_s).SetAsInteger(base);
        });
        if (moved != LineIds.size() || sources.isEmpty())
            return false; // rolled back: some line was given back or taken over meanwhile
    }
    const QString from = idList(sources);
    run(Db, QString::fromLatin1(kMoveComponentsSql).arg(ids, from), [&](db::Sql &s) {
        s.ParamByName(u"JOURNAL_ID"_s).SetAsInteger(Target);
        s.ParamByName(u"ADDR_ID"_s).SetAsInteger(CustomerId);
    });
    run(Db, QString::fromLatin1(kMoveSerialsSql),
        [&](db::Sql &s) { s.ParamByName(u"JOURNAL_ID"_s).SetAsInteger(Target); });
    run(Db, QString::fromLatin1(kHeaderCustomerSql), [&](db::Sql &s) {
        s.ParamByName(u"ADDR_ID"_s).SetAsInteger(CustomerId);
        s.ParamByName(u"REC_ID"_s).SetAsInteger(Target);
    });
    run(Db, QString::fromLatin1(kDeleteEmptiedSql).arg(from));
    tx.Commit();
    return true;
}

} // namespace kivo::parked
