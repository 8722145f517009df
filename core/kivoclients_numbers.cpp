// TKIVOClients: number ranges.
//
// A range is a REGISTRY row (MAINKEY = family, VAL_INT = source, VAL_CHAR = mask, VAL_INT2 = next number, VAL_INT3
// = maximum length in digits). Every till and the back office draw from the same rows, so a draw is one unit of
// work: the look-up locks the row it finds (SELECT ... FOR UPDATE), the update addresses that row by its key
// (MAINKEY, NAME), and the number's NUMMERN_LOG row is written in the same unit. Whatever fails rolls the draw
// back and reaches the caller: a number is handed out only when the range moved on and its log row stands.
#include "core/corelog.h"
#include "core/kivochain.h"
#include "core/kivoclients.h"

#include "platform/db/dberror.h"
#include "platform/rtl/floatformat.h"

namespace kivo {

namespace {

const QString kMainNumbers = QStringLiteral("MAIN\\NUMBERS");
const QString kNewMask = QStringLiteral("000000");
constexpr qint32 kNewMaxLen = 6;

constexpr int kDeadlock = 1213;     // the server rolled the whole transaction back
constexpr int kDuplicateKey = 1062; // another till created the same range at the same moment
constexpr int kAttempts = 3;

const char *const kRangeQuery = "select VAL_INT, VAL_CHAR,\n"
                                "VAL_INT2, VAL_INT3, MAINKEY, NAME\n"
                                "from REGISTRY\n"
                                "where MAINKEY= :MAINKEY\n"
                                "and VAL_INT=:ID\n"
                                "FOR UPDATE";

const char *const kFormatQuery = "select VAL_INT as QUELLE, VAL_CHAR as FORMAT,\n"
                                 "VAL_INT2 as NEXT_NUM, VAL_INT3 as MAXLEN, MAINKEY, NAME\n"
                                 "from REGISTRY\n"
                                 "where MAINKEY=:MAINKEY\n"
                                 "and VAL_INT=:ID";

const char *const kInsertRange =
    "INSERT INTO REGISTRY (MAINKEY, NAME, VAL_CHAR, VAL_INT, VAL_INT2, VAL_INT3, CACHABLE, "
    "READONLY) VALUES (:MAINKEY, :NAME, :VAL_CHAR, :VAL_INT, :VAL_INT2, :VAL_INT3, 'N', 'N')";

const char *const kUpdateRange = "UPDATE REGISTRY SET VAL_INT2=:VAL_INT2 WHERE MAINKEY=:MAINKEY AND NAME=:NAME";

const char *const kInsertNumberLog =
    "INSERT INTO NUMMERN_LOG (QUELLE,JOURNAL_ID,NUMMER,ANGELEGT,ANGELEGT_NAME,HASHSUM) "
    "VALUES(:QUELLE,:JOURNAL_ID,:NUMMER,:ANGELEGT,:ANGELEGT_NAME,:HASHSUM)";

// Under "MAIN\NUMBERS" the sources 11 to 19 share the range of source 10.
qint32 foldedSource(qint32 source, const QString &mainKey)
{
    if (mainKey == kMainNumbers && source >= 11 && source <= 19)
        return 10;
    return source;
}

bool isLoggedSource(qint32 source)
{
    switch (source) {
    case 3:
    case 4:
    case 5:
    case 22:
    case 25:
    case 29:
        return true;
    default:
        return false;
    }
}

// The next number after the one handed out: one more, or 1 again once the number has more digits than the
// range allows. A missing or non-positive maximum length sets no limit (it would otherwise hand out 1 for ever).
qint64 nextNumber(qint64 handedOut, const db::Field &maxLen)
{
    if (!maxLen.IsNull() && maxLen.AsInteger() > 0 && QString::number(handedOut).size() > maxLen.AsInteger())
        return 1;
    return handedOut + 1;
}

void insertRange(db::Connection &db, const QString &mainKey, const QString &name, qint32 source, qint64 next)
{
    db::Sql ins(&db);
    ins.SQL().Add(QString::fromLatin1(kInsertRange));
    ins.ParamByName(QStringLiteral("MAINKEY")).SetAsString(mainKey);
    ins.ParamByName(QStringLiteral("NAME")).SetAsString(name);
    ins.ParamByName(QStringLiteral("VAL_CHAR")).SetAsString(kNewMask);
    ins.ParamByName(QStringLiteral("VAL_INT")).SetAsInteger(source);
    ins.ParamByName(QStringLiteral("VAL_INT2")).SetAsInteger(next);
    ins.ParamByName(QStringLiteral("VAL_INT3")).SetAsInteger(kNewMaxLen);
    ins.Execute();
}

struct Drawn
{
    qint64 number = 0;
    QString mask;
};

// One draw inside the caller's unit of work: the number handed out and the mask of the row it came from.
Drawn drawNumber(db::Connection &db, qint32 source, const QString &mainKey, const QString &newName)
{
    for (int attempt = 1;; ++attempt) {
        db::Query q(&db);
        q.SQL().SetText(QString::fromLatin1(kRangeQuery));
        q.ParamByName(QStringLiteral("MAINKEY")).SetAsString(mainKey);
        q.ParamByName(QStringLiteral("ID")).SetAsInteger(source);
        q.Open();
        if (q.IsEmpty()) {
            try {
                insertRange(db, mainKey, newName.isEmpty() ? QString::number(source) : newName, source, 2);
            } catch (const db::DbError &e) {
                if (e.errorCode() != kDuplicateKey || attempt >= kAttempts)
                    throw;
                continue; // the row came meanwhile: draw from it
            }
            return {1, kNewMask};
        }
        q.First();
        Drawn d;
        d.number = q.FieldByName(QStringLiteral("VAL_INT2")).AsLargeInt();
        d.mask = q.FieldByName(QStringLiteral("VAL_CHAR")).AsString();
        const qint64 next = nextNumber(d.number, q.FieldByName(QStringLiteral("VAL_INT3")));
        db::Sql upd(&db);
        upd.SQL().Add(QString::fromLatin1(kUpdateRange));
        upd.ParamByName(QStringLiteral("VAL_INT2")).SetAsInteger(next);
        upd.ParamByName(QStringLiteral("MAINKEY")).SetAsString(q.FieldByName(QStringLiteral("MAINKEY")).AsString());
        upd.ParamByName(QStringLiteral("NAME")).SetAsString(q.FieldByName(QStringLiteral("NAME")).AsString());
        upd.Execute();
        if (upd.RowsAffected() != 1 && next != d.number)
            throw db::DbError(QStringLiteral("Der Nummernkreis %1 / %2 konnte nicht fortgeschrieben werden.")
                                  .arg(mainKey)
                                  .arg(source),
                              QString::fromLatin1(kUpdateRange));
        return d;
    }
}

} // namespace

// Runs one draw with its log row as a unit of work. When the draw is the whole unit (no transaction of the
// caller is open) a deadlock between two tills creating the same range is tried again.
template <typename Body> static auto drawUnit(db::Connection &db, Body body)
{
    const bool ownUnit = !db.InTransaction();
    for (int attempt = 1;; ++attempt) {
        try {
            db::Transaction tx(db);
            auto result = body();
            tx.Commit();
            return result;
        } catch (const db::DbError &e) {
            if (!ownUnit || e.errorCode() != kDeadlock || attempt >= kAttempts)
                throw;
            qCInfo(lcCore) << "number range draw met a deadlock, trying again";
        }
    }
}

qint64 TKIVOClients::IncrementNumberRange(qint32 Source, const QString &MainKey, qint32 JournalId)
{
    db::Connection &db = db::requireConnection(FConnection);
    const qint32 source = foldedSource(Source, MainKey);
    return drawUnit(db, [&] {
        const Drawn d = drawNumber(db, source, MainKey, QString());
        LogNumberRange(source, JournalId, QString::number(d.number));
        return d.number;
    });
}

QString TKIVOClients::IncrementStringNumberRange(qint32 Source, const QString &MainKey, const QString &SourceName,
                                                 qint32 JournalId)
{
    db::Connection &db = db::requireConnection(FConnection);
    const qint32 source = foldedSource(Source, MainKey);
    return drawUnit(db, [&] {
        const Drawn d = drawNumber(db, source, MainKey, SourceName);
        // A mask the formatter refuses fails the draw (rtl::EConvertError), so the number is not used up.
        const QString text = rtl::FormatFloat(d.mask, double(d.number));
        LogNumberRange(source, JournalId, text);
        return text;
    });
}

QString TKIVOClients::GetNumberFormat(qint32 Source)
{
    db::Connection &db = db::requireConnection(FConnection);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        db::Query q(&db);
        q.SQL().SetText(QString::fromLatin1(kFormatQuery));
        q.ParamByName(QStringLiteral("MAINKEY")).SetAsString(kMainNumbers);
        q.ParamByName(QStringLiteral("ID")).SetAsInteger(Source);
        q.Open();
        if (!q.IsEmpty()) {
            q.First();
            return q.FieldByName(QStringLiteral("FORMAT")).AsString();
        }
        if (attempt == 2)
            break;
        try {
            insertRange(db, kMainNumbers, QString::number(Source), Source, 1);
            return kNewMask;
        } catch (const db::DbError &e) {
            // Created by another till meanwhile (read it once more), or refused: no mask then.
            qCWarning(lcCore) << "number range" << Source << "could not be created:" << e.message();
        }
    }
    return QString();
}

void TKIVOClients::LogNumberRange(qint32 Source, qint32 RecId, const QString &Number)
{
    if (!isLoggedSource(Source))
        return;
    db::Connection &db = db::requireConnection(FConnection);
    TKIVOChainLock lock(db, QStringLiteral("NUMMERN_LOG"));
    // One moment for the chain text and the stored row, to the second as the column keeps it.
    QDateTime now = QDateTime::currentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    const QString user = GetUserName();
    const QString hash = GetNumberLogHash(Source, RecId, Number, now, user);
    struct ClearText
    {
        db::Sql &sql;
        ~ClearText() { sql.SQL().Clear(); }
    } clear{*FLogSql};
    FLogSql->SQL().SetText(QString::fromLatin1(kInsertNumberLog));
    FLogSql->ParamByName(QStringLiteral("QUELLE")).SetAsInteger(Source);
    FLogSql->ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(RecId);
    FLogSql->ParamByName(QStringLiteral("NUMMER")).SetAsString(Number);
    FLogSql->ParamByName(QStringLiteral("ANGELEGT")).SetAsDateTime(now);
    FLogSql->ParamByName(QStringLiteral("ANGELEGT_NAME")).SetAsString(user);
    FLogSql->ParamByName(QStringLiteral("HASHSUM")).SetAsString(hash);
    FLogSql->Execute();
    lock.Commit();
}

} // namespace kivo
