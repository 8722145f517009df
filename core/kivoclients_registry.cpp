// REGISTRY settings of the tenant object: typed reads with defaults, writes only on change, the hash-chained
// change log REGISTRY_LOG and the per-user values under "USERSETTINGS\".
//
// A logged change is one unit of work: the chain lock of REGISTRY_LOG is taken, the row is read again, the log row
// with the old value and the update of the setting are written in one transaction and committed before the lock
// is given back. A change that cannot be written leaves no log row behind and answers false with LastError.

#include "core/kivoclients.h"

#include "core/corelog.h"

#include "platform/db/dberror.h"
#include "platform/rtl/format.h"

#include <functional>

namespace kivo {

namespace {

const QString kLogTable = QStringLiteral("REGISTRY_LOG");

// VAL_TYP of the rows the till writes.
constexpr qint32 kTypString = 1;
constexpr qint32 kTypInteger = 3;
constexpr qint32 kTypDouble = 4;
constexpr qint32 kTypLong = 5;

QString field(db::Query &q, const char *name)
{
    return q.FieldByName(QString::fromLatin1(name)).AsString();
}

} // namespace

// How one overload compares, stores and logs its value.
struct TKIVOClients::RegWrite
{
    QString column;                              // value column
    qint32 valTyp = 0;                           // VAL_TYP written with it
    std::function<bool(const db::Field &)> same; // the stored value reads as the new one
    std::function<void(db::Field &)> store;      // sets the value column
    std::function<void(TKIVOClients &, const QString &, const QString &, const db::Field &)> logOld;
};

// ---- reading -----------------------------------------------------------------------------------------------

TKIVOClients::RegRow TKIVOClients::OpenRegRow(const QString &Key, const QString &Name)
{
    db::Query &q = *FRegistryQuery;
    q.Close();
    q.ParamByName(QStringLiteral("KEY")).SetAsString(Key);
    q.ParamByName(QStringLiteral("NAME")).SetAsString(Name);
    q.Open();
    q.First();
    const int n = q.RecordCount();
    return n == 0 ? RegRow::None : n == 1 ? RegRow::One : RegRow::Several;
}

bool TKIVOClients::RegKeyExists(const QString &Key, const QString &Name)
{
    const bool exists = OpenRegRow(Key, Name) != RegRow::None;
    FRegistryQuery->Close();
    return exists;
}

bool TKIVOClients::DeleteRegKey(const QString &Key, const QString &Name)
{
    try {
        db::Sql del(FConnection);
        del.SQL().SetText(QStringLiteral("DELETE FROM REGISTRY WHERE MAINKEY=:KEY AND NAME=:NAME"));
        del.ParamByName(QStringLiteral("KEY")).SetAsString(Key);
        del.ParamByName(QStringLiteral("NAME")).SetAsString(Name);
        del.Execute();
        return true;
    } catch (const db::DbError &e) {
        return FailWrite(Key, Name, e.message());
    }
}

bool TKIVOClients::GetRegValue(const QString &Key, const QString &Name, bool Default)
{
    if (OpenRegRow(Key, Name) == RegRow::None)
        return Default;
    const db::Field &f = FRegistryQuery->FieldByName(QStringLiteral("VAL_INT"));
    return !f.IsNull() && f.AsLargeInt() == 1;
}

QString TKIVOClients::GetRegValue(const QString &Key, const QString &Name, const QString &Default)
{
    if (OpenRegRow(Key, Name) == RegRow::None)
        return Default;
    return FRegistryQuery->FieldByName(QStringLiteral("VAL_CHAR")).AsString();
}

qint32 TKIVOClients::GetRegValue(const QString &Key, const QString &Name, qint32 Default)
{
    if (OpenRegRow(Key, Name) == RegRow::None)
        return Default;
    const db::Field &f = FRegistryQuery->FieldByName(QStringLiteral("VAL_INT"));
    return f.IsNull() ? 0 : qint32(f.AsLargeInt());
}

double TKIVOClients::GetRegValue(const QString &Key, const QString &Name, double Default)
{
    if (OpenRegRow(Key, Name) == RegRow::None)
        return Default;
    const db::Field &f = FRegistryQuery->FieldByName(QStringLiteral("VAL_DOUBLE"));
    return f.IsNull() ? 0.0 : f.AsFloat();
}

qint64 TKIVOClients::GetRegValue(const QString &Key, const QString &Name, qint64 Default)
{
    if (OpenRegRow(Key, Name) == RegRow::None)
        return Default;
    const db::Field &f = FRegistryQuery->FieldByName(QStringLiteral("VAL_INT"));
    return f.IsNull() ? Default : qint64(qint32(f.AsLargeInt()));
}

QString TKIVOClients::GetRegValueLong(const QString &Key, const QString &Name, const QString &Default)
{
    if (OpenRegRow(Key, Name) == RegRow::None)
        return Default;
    return FRegistryQuery->FieldByName(QStringLiteral("VAL_BLOB")).AsString();
}

// ---- writing -----------------------------------------------------------------------------------------------

bool TKIVOClients::FailWrite(const QString &Key, const QString &Name, const QString &Why)
{
    FLastError = rtl::Format(QStringLiteral("Die Einstellung %s / %s konnte nicht gespeichert werden: %s"),
                             {rtl::FormatArg(Key), rtl::FormatArg(Name), rtl::FormatArg(Why)});
    FLastErrorCode = QStringLiteral("REGISTRY_WRITE");
    qCWarning(lcCore).noquote() << FLastError;
    return false;
}

bool TKIVOClients::WriteRegValue(const QString &Key, const QString &Name, const RegWrite &W, bool Log)
{
    db::Query &q = *FRegistryQuery;
    try {
        const RegRow row = OpenRegRow(Key, Name);
        if (row == RegRow::Several)
            return FailWrite(Key, Name, QStringLiteral("die Einstellung ist mehrfach vorhanden"));
        if (row == RegRow::None) {
            // a new row is never logged
            q.Append();
            q.FieldByName(QStringLiteral("MAINKEY")).SetAsString(Key);
            q.FieldByName(QStringLiteral("NAME")).SetAsString(Name);
            W.store(q.FieldByName(W.column));
            q.FieldByName(QStringLiteral("VAL_TYP")).SetAsInteger(W.valTyp);
            q.FieldByName(QStringLiteral("CACHABLE")).SetAsString(QStringLiteral("N"));
            q.FieldByName(QStringLiteral("READONLY")).SetAsString(QStringLiteral("N"));
            q.Post();
            q.Close();
            return true;
        }
        if (W.same(q.FieldByName(W.column)))
            return true;
        if (!Log) {
            q.Edit();
            W.store(q.FieldByName(W.column));
            q.FieldByName(QStringLiteral("VAL_TYP")).SetAsInteger(W.valTyp);
            q.Post();
            q.Close();
            return true;
        }

        // the log row and the change stand or fall together, chained under the log's lock
        const std::unique_ptr<db::NamedLock> lock = LockChain(kLogTable);
        db::Transaction tx(*FConnection);
        const RegRow again = OpenRegRow(Key, Name);
        if (again != RegRow::One)
            return FailWrite(Key, Name, QStringLiteral("die Einstellung wurde inzwischen gelöscht"));
        if (W.same(q.FieldByName(W.column))) {
            q.Close();
            return true;
        }
        W.logOld(*this, Key, Name, q.FieldByName(W.column));
        q.Edit();
        W.store(q.FieldByName(W.column));
        q.FieldByName(QStringLiteral("VAL_TYP")).SetAsInteger(W.valTyp);
        q.Post();
        tx.Commit();
        q.Close();
        return true;
    } catch (const db::DbError &e) {
        if (q.Active())
            q.Cancel();
        q.Close();
        return FailWrite(Key, Name, e.message());
    }
}

bool TKIVOClients::setRegValue(const QString &Key, const QString &Name, const QString &Value, bool Log)
{
    RegWrite w;
    w.column = QStringLiteral("VAL_CHAR");
    w.valTyp = kTypString;
    w.same = [&](const db::Field &f) { return f.AsString() == Value; };
    w.store = [&](db::Field &f) { f.SetAsString(Value); };
    w.logOld = [](TKIVOClients &c, const QString &k, const QString &n, const db::Field &f) {
        c.LogRegValue(k, n, f.AsString(), kTypString, ltEdit);
    };
    return WriteRegValue(Key, Name, w, Log);
}

bool TKIVOClients::setRegValue(const QString &Key, const QString &Name, bool Value, bool Log)
{
    RegWrite w;
    w.column = QStringLiteral("VAL_INT");
    w.valTyp = kTypInteger;
    w.same = [&](const db::Field &f) { return (f.IsNull() ? 0 : f.AsLargeInt()) == (Value ? 1 : 0); };
    w.store = [&](db::Field &f) { f.SetAsInteger(Value ? 1 : 0); };
    w.logOld = [](TKIVOClients &c, const QString &k, const QString &n, const db::Field &f) {
        c.LogRegValue(k, n, !f.IsNull() && f.AsLargeInt() > 0, kTypInteger, ltEdit);
    };
    return WriteRegValue(Key, Name, w, Log);
}

bool TKIVOClients::setRegValue(const QString &Key, const QString &Name, qint32 Value, bool Log)
{
    RegWrite w;
    w.column = QStringLiteral("VAL_INT");
    w.valTyp = kTypInteger;
    w.same = [&](const db::Field &f) { return (f.IsNull() ? 0 : qint32(f.AsLargeInt())) == Value; };
    w.store = [&](db::Field &f) { f.SetAsInteger(Value); };
    w.logOld = [](TKIVOClients &c, const QString &k, const QString &n, const db::Field &f) {
        c.LogRegValue(k, n, f.IsNull() ? 0 : qint32(f.AsLargeInt()), kTypInteger, ltEdit);
    };
    return WriteRegValue(Key, Name, w, Log);
}

bool TKIVOClients::setRegValue(const QString &Key, const QString &Name, double Value, bool Log)
{
    RegWrite w;
    w.column = QStringLiteral("VAL_DOUBLE");
    w.valTyp = kTypDouble;
    w.same = [&](const db::Field &f) { return (f.IsNull() ? 0.0 : f.AsFloat()) == Value; };
    w.store = [&](db::Field &f) { f.SetAsFloat(Value); };
    w.logOld = [](TKIVOClients &c, const QString &k, const QString &n, const db::Field &f) {
        c.LogRegValue(k, n, f.IsNull() ? 0.0 : f.AsFloat(), kTypDouble, ltEdit);
    };
    return WriteRegValue(Key, Name, w, Log);
}

bool TKIVOClients::setRegValue(const QString &Key, const QString &Name, qint64 Value, bool Log)
{
    // VAL_INT holds 32 bits: the low 32 bits of the value are stored
    const qint32 stored = qint32(quint32(quint64(Value) & 0xFFFFFFFFu));
    RegWrite w;
    w.column = QStringLiteral("VAL_INT");
    w.valTyp = kTypInteger;
    // a NULL reads as the caller's default, so it never counts as the same value
    w.same = [&](const db::Field &f) { return !f.IsNull() && qint64(qint32(f.AsLargeInt())) == Value; };
    w.store = [stored](db::Field &f) { f.SetAsInteger(stored); };
    w.logOld = [](TKIVOClients &c, const QString &k, const QString &n, const db::Field &f) {
        c.LogRegValue(k, n, f.IsNull() ? 0 : qint32(f.AsLargeInt()), kTypInteger, ltEdit);
    };
    return WriteRegValue(Key, Name, w, Log);
}

bool TKIVOClients::setRegValueLong(const QString &Key, const QString &Name, const QString &Value, bool Log)
{
    RegWrite w;
    w.column = QStringLiteral("VAL_BLOB");
    w.valTyp = kTypLong;
    w.same = [&](const db::Field &f) { return f.AsString() == Value; };
    w.store = [&](db::Field &f) { f.SetAsString(Value); };
    w.logOld = [](TKIVOClients &c, const QString &k, const QString &n, const db::Field &f) {
        c.LogRegValueLong(k, n, f.AsString(), kTypLong, ltEdit);
    };
    return WriteRegValue(Key, Name, w, Log);
}

// ---- change log --------------------------------------------------------------------------------------------

QString TKIVOClients::GetLogRegSql(TKIVORegValueLogType Kind)
{
    QString column;
    switch (Kind) {
    case slString:
        column = QStringLiteral("VAL_CHAR");
        break;
    case slInteger:
        column = QStringLiteral("VAL_INT");
        break;
    case slDouble:
        column = QStringLiteral("VAL_DOUBLE");
        break;
    case slLongString:
        column = QStringLiteral("VAL_BLOB");
        break;
    case slDateTime:
        break;
    }
    return QStringLiteral("INSERT INTO REGISTRY_LOG (MAINKEY,NAME,") + column +
           QStringLiteral(",VAL_TYP,INFO,GEAEND,GEAEND_NAME,HASHSUM) VALUES(:MAINKEY,:NAME,:VALUE,:VAL_TYP,:INFO,"
                          ":GEAEND,:GEAEND_NAME,:HASHSUM)");
}

QString TKIVOClients::GetLogRegText(TKIVOLogType LogType)
{
    switch (LogType) {
    case ltNew:
        return QStringLiteral("Einstellung angelegt");
    case ltEdit:
        return QStringLiteral("Einstellung verändert");
    case ltDelete:
        return QStringLiteral("Einstellung gelöscht");
    default:
        return QString();
    }
}

void TKIVOClients::AppendRegistryLog(const QString &Key, const QString &Name, TKIVORegValueLogType Kind,
                                     const QVariant &OldValue, qint32 ValueType, TKIVOLogType LogType)
{
    if (Kind == slDateTime)
        throw db::DbError(QStringLiteral("Datumswerte werden im Änderungsprotokoll der Einstellungen nicht geführt."));
    // Outside a transaction of the caller the row takes the chain lock itself; inside one the caller holds it.
    std::unique_ptr<db::NamedLock> lock;
    if (!FConnection->InTransaction())
        lock = LockChain(kLogTable);

    // the chain text is the setting's row as it stands, still holding the old value
    db::Query &q = *FRegistryQuery;
    const bool onRow = q.Active() && !q.IsEmpty() && q.State() == db::DataSetState::Browse &&
                       field(q, "MAINKEY").compare(Key, Qt::CaseInsensitive) == 0 &&
                       field(q, "NAME").compare(Name, Qt::CaseInsensitive) == 0;
    if (!onRow)
        OpenRegRow(Key, Name);
    const QString rowText = q.IsEmpty() ? QString() : field(q, "HASHSTRING");
    FHash = SetRegistryLogHash(rowText);

    struct ClearText
    {
        db::Sql &sql;
        ~ClearText() { sql.SQL().Clear(); }
    } clear{*FLogSql};
    FLogSql->SQL().SetText(GetLogRegSql(Kind));
    FLogSql->ParamByName(QStringLiteral("MAINKEY")).SetAsString(Key);
    FLogSql->ParamByName(QStringLiteral("NAME")).SetAsString(Name);
    db::Param &value = FLogSql->ParamByName(QStringLiteral("VALUE"));
    switch (Kind) {
    case slInteger:
        value.SetAsInteger(OldValue.toLongLong());
        break;
    case slDouble:
        value.SetAsFloat(OldValue.toDouble());
        break;
    case slLongString:
        value.SetAsBlob(OldValue.toString().toUtf8());
        break;
    default:
        value.SetAsString(OldValue.toString());
        break;
    }
    FLogSql->ParamByName(QStringLiteral("VAL_TYP")).SetAsInteger(ValueType);
    FLogSql->ParamByName(QStringLiteral("INFO")).SetAsString(GetLogRegText(LogType));
    FLogSql->ParamByName(QStringLiteral("GEAEND")).SetAsDateTime(QDateTime::currentDateTime());
    FLogSql->ParamByName(QStringLiteral("GEAEND_NAME")).SetAsString(GetUserName());
    FLogSql->ParamByName(QStringLiteral("HASHSUM")).SetAsString(FHash);
    FLogSql->Execute();
}

void TKIVOClients::LogRegValue(const QString &Key, const QString &Name, const QString &OldValue, qint32 ValueType,
                               TKIVOLogType LogType)
{
    AppendRegistryLog(Key, Name, slString, QVariant(OldValue), ValueType, LogType);
}

void TKIVOClients::LogRegValue(const QString &Key, const QString &Name, bool OldValue, qint32 ValueType,
                               TKIVOLogType LogType)
{
    AppendRegistryLog(Key, Name, slInteger, QVariant(OldValue ? 1 : 0), ValueType, LogType);
}

void TKIVOClients::LogRegValue(const QString &Key, const QString &Name, qint32 OldValue, qint32 ValueType,
                               TKIVOLogType LogType)
{
    AppendRegistryLog(Key, Name, slInteger, QVariant(OldValue), ValueType, LogType);
}

void TKIVOClients::LogRegValue(const QString &Key, const QString &Name, double OldValue, qint32 ValueType,
                               TKIVOLogType LogType)
{
    AppendRegistryLog(Key, Name, slDouble, QVariant(OldValue), ValueType, LogType);
}

void TKIVOClients::LogRegValueLong(const QString &Key, const QString &Name, const QString &OldValue, qint32 ValueType,
                                   TKIVOLogType LogType)
{
    AppendRegistryLog(Key, Name, slLongString, QVariant(OldValue), ValueType, LogType);
}

// ---- per-user values ---------------------------------------------------------------------------------------

QString TKIVOClients::GetUserName() const
{
    return Settings.ActiveUserName.isEmpty() ? Settings.ActiveUser : Settings.ActiveUserName;
}

QString TKIVOClients::GetUserKey(const QString &Key) const
{
    if (Settings.ActiveUser.isEmpty())
        return QString();
    QString k = QStringLiteral("USERSETTINGS\\") + Settings.ActiveUser;
    if (!Key.isEmpty())
        k += u'\\' + Key;
    return k;
}

qint32 TKIVOClients::GetUserValue(const QString &Key, const QString &Name, qint32 Default)
{
    const QString k = GetUserKey(Key);
    return k.isEmpty() ? Default : GetRegValue(k, Name, Default);
}

bool TKIVOClients::GetUserValue(const QString &Key, const QString &Name, bool Default)
{
    const QString k = GetUserKey(Key);
    return k.isEmpty() ? Default : GetRegValue(k, Name, Default);
}

QString TKIVOClients::GetUserValue(const QString &Key, const QString &Name, const QString &Default)
{
    const QString k = GetUserKey(Key);
    if (k.isEmpty())
        return Default;
    const QString v = GetRegValue(k, Name, Default);
    return v.isEmpty() ? Default : v;
}

double TKIVOClients::GetUserValue(const QString &Key, const QString &Name, double Default)
{
    const QString k = GetUserKey(Key);
    return k.isEmpty() ? Default : GetRegValue(k, Name, Default);
}

qint64 TKIVOClients::GetUserValue(const QString &Key, const QString &Name, qint64 Default)
{
    const QString k = GetUserKey(Key);
    return k.isEmpty() ? Default : GetRegValue(k, Name, Default);
}

QString TKIVOClients::GetUserValueLong(const QString &Key, const QString &Name, const QString &Default)
{
    const QString k = GetUserKey(Key);
    return k.isEmpty() ? Default : GetRegValueLong(k, Name, Default);
}

bool TKIVOClients::setUserValue(const QString &Key, const QString &Name, qint32 Value)
{
    const QString k = GetUserKey(Key);
    return !k.isEmpty() && setRegValue(k, Name, Value, false);
}

bool TKIVOClients::setUserValue(const QString &Key, const QString &Name, bool Value)
{
    const QString k = GetUserKey(Key);
    return !k.isEmpty() && setRegValue(k, Name, Value, false);
}

bool TKIVOClients::setUserValue(const QString &Key, const QString &Name, const QString &Value)
{
    const QString k = GetUserKey(Key);
    return !k.isEmpty() && setRegValue(k, Name, Value, false);
}

bool TKIVOClients::setUserValue(const QString &Key, const QString &Name, double Value)
{
    const QString k = GetUserKey(Key);
    return !k.isEmpty() && setRegValue(k, Name, Value, false);
}

bool TKIVOClients::setUserValue(const QString &Key, const QString &Name, qint64 Value)
{
    const QString k = GetUserKey(Key);
    return !k.isEmpty() && setRegValue(k, Name, Value, false);
}

bool TKIVOClients::setUserValueLong(const QString &Key, const QString &Name, const QString &Value)
{
    const QString k = GetUserKey(Key);
    return !k.isEmpty() && setRegValueLong(k, Name, Value, false);
}

} // namespace kivo
