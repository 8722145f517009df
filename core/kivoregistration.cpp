// Workstation registrations and the settings copy of a new till.

#include "core/kivoregistration.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/query.h"

using namespace Qt::StringLiterals;

namespace kivo {

namespace {

// Reads the holder and the in-use flag of one number together, so State takes both from the same
// row.
const QString kState = u"SELECT VAL_INT, VAL_CHAR FROM REGISTRY WHERE MAINKEY=:KEY AND NAME=:NAME"_s;
// A plain INSERT on purpose: an existing row for the number raises the duplicate-key error that
// Claim turns into false. An upsert would overwrite the GUID of the workstation holding it.
const QString kInsert = u"INSERT INTO REGISTRY SET VAL_INT=1, MAINKEY=:KEY, NAME=:NAME, VAL_CHAR=:VAL_CHAR"_s;
// only a released row is taken over
const QString kReplace = u"UPDATE REGISTRY SET VAL_INT=1,VAL_CHAR=:VAL_CHAR WHERE MAINKEY=:KEY AND NAME=:NAME "
                         "AND IFNULL(VAL_INT,0)<>1"_s;
// VAL_INT is not tested, so released registrations are listed too. A row whose VAL_CHAR is NULL
// drops out, because a comparison with NULL is not true in SQL.
const QString kOthers = u"SELECT * FROM REGISTRY WHERE MAINKEY = :key AND VAL_CHAR != :guid"_s;
const QString kSource =
    u"SELECT * FROM REGISTRY WHERE MAINKEY = :mainkey AND NAME NOT IN('KARTENLESER_NAME','RKSV_AESKEY','RKSV_CERTI',"
    "'RKSV_CERTISERIAL','RKSV_PINNUMBER','SIG_FAIL','START_ID', 'KASSE_SERIENNUMER','KASSENSTANDORT','TSE_DOEXPORT',"
    "'TSE_MOUNT','TSE_CLIENTID','TSE_EXPORT') AND NAME NOT LIKE 'PROTOKOLL_KASSE%' "_s;
const QString kTarget = u"SELECT * FROM REGISTRY WHERE MAINKEY = :mainkey"_s;

// The MySQL/MariaDB server error for a duplicate value in a unique key.
constexpr int kDuplicateKey = 1062;

QString mainKey()
{
    return QString::fromLatin1(TKIVORegistration::kMainKey);
}

} // namespace

TKIVORegistration::TState TKIVORegistration::State(const QString &Number, QString *Guid) const
{
    db::Query q(&FDb);
    q.SQL().SetText(kState);
    q.ParamByName(u"KEY"_s).SetAsString(mainKey());
    q.ParamByName(u"NAME"_s).SetAsString(Number);
    q.Open();
    // Filled before the early return, so a caller that gets Free also gets its "@@".
    if (Guid)
        *Guid = q.IsEmpty() ? u"@@"_s : q.FieldByName(u"VAL_CHAR"_s).AsString();
    if (q.IsEmpty())
        return TState::Free;
    // NULL counts as released, just as IFNULL(VAL_INT,0)<>1 does in kReplace; the two tests must
    // stay in step, or State would report numbers as Released that Replace then refuses.
    const db::Field &inUse = q.FieldByName(u"VAL_INT"_s);
    return !inUse.IsNull() && inUse.AsInteger() == 1 ? TState::InUse : TState::Released;
}

bool TKIVORegistration::Claim(const QString &Number, const QString &Guid)
{
    db::Sql sql(&FDb);
    sql.SQL().SetText(kInsert);
    sql.ParamByName(u"KEY"_s).SetAsString(mainKey());
    sql.ParamByName(u"NAME"_s).SetAsString(Number);
    sql.ParamByName(u"VAL_CHAR"_s).SetAsString(Guid);
    try {
        sql.Execute();
    } catch (const db::DbError &e) {
        // Only the duplicate key is an answer. Other database errors travel on, so that a failed
        // statement is not mistaken for a number already taken.
        if (e.errorCode() == kDuplicateKey)
            return false; // another workstation holds a row for the number
        throw;
    }
    return true;
}

bool TKIVORegistration::Replace(const QString &Number, const QString &Guid)
{
    db::Sql sql(&FDb);
    sql.SQL().SetText(kReplace);
    sql.ParamByName(u"VAL_CHAR"_s).SetAsString(Guid);
    sql.ParamByName(u"KEY"_s).SetAsString(mainKey());
    sql.ParamByName(u"NAME"_s).SetAsString(Number);
    sql.Execute();
    // A matching row goes from another VAL_INT to 1, so it really changes and counts as affected
    // even when the GUID stays the same. 0 means no row, or one in use.
    return sql.RowsAffected() == 1;
}

QStringList TKIVORegistration::OtherTills(const QString &Guid) const
{
    db::Query q(&FDb);
    q.SQL().SetText(kOthers);
    q.ParamByName(u"key"_s).SetAsString(mainKey());
    q.ParamByName(u"guid"_s).SetAsString(Guid);
    q.Open();
    QStringList tills;
    // NAME "3" becomes "KASSE3".
    for (q.First(); !q.Eof(); q.Next())
        tills << u"KASSE"_s + q.FieldByName(u"NAME"_s).AsString();
    return tills;
}

int TKIVORegistration::CopySettings(const QString &Source, const QString &Target)
{
    db::Transaction tx(FDb);
    db::Query source(&FDb);
    source.SQL().SetText(kSource);
    source.ParamByName(u"mainkey"_s).SetAsString(Source);
    source.Open();
    db::Query target(&FDb);
    target.SQL().SetText(kTarget);
    target.ParamByName(u"mainkey"_s).SetAsString(Target);
    target.Open();
    const QStringList fields = source.FieldNames();
    int copied = 0;
    for (source.First(); !source.Eof(); source.Next()) {
        const QString name = source.FieldByName(u"NAME"_s).AsString();
        // a name the target key still holds from an earlier life of the number is replaced
        if (target.Locate(u"NAME"_s, name, db::LocateOptions{true, false}))
            target.Edit();
        else
            target.Append();
        for (const QString &f : fields) {
            db::Field *to = target.FindField(f);
            if (!to)
                continue;
            // The one column not copied: with the source's MAINKEY the row would be posted under
            // the source key instead of the target's.
            if (f.compare(u"MAINKEY"_s, Qt::CaseInsensitive) == 0)
                to->SetAsString(Target);
            else
                to->SetValue(source.FieldByName(f).Value());
        }
        target.Post();
        ++copied;
    }
    // Reached only after the last Post; an exception in the loop skips it, which is what makes the
    // copy all or none.
    tx.Commit();
    return copied;
}

} // namespace kivo
