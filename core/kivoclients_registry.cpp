// REGISTRY settings of the tenant object: typed reads with defaults, writes only on change, the hash-chained
// change log REGISTRY_LOG and the per-user values under "USERSETTINGS\".
//
// A logged change is one unit of work: the chain lock of REGISTRY_LOG is taken, the row is read again, the log row
// with the old value and the update of the setting are written in one transaction and committed before the lock
// is given back. A change that cannot be written leaves no log row behind and answers false with LastError.
//
// Secret settings (core/secretsetting.h: the RKSV AES key and the card PIN, by name under any main key) are kept
// protected at rest, whatever form of the calls writes them: the protected text stands in VAL_CHAR (VAL_TYP 1;
// VAL_BLOB with VAL_TYP 5 for the long-text forms) and the row's other value columns are NULL. Reads hand back
// the plain value. A row stored in plain by an older version reads as it stands and is protected at the next
// write, also when the value stays the same. A protected text that fails its check reads as the caller's
// default and is logged (never with a value). Their statements mark the value secret for the SQL monitor, and a
// change-log row holds the old value in its protected form only.

#include "core/kivoclients.h"

#include "core/corelog.h"
#include "core/installsettings.h"
#include "core/secretsetting.h"

#include "platform/db/dberror.h"
#include "platform/rtl/format.h"

#include <functional>
#include <optional>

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

// ---- secret settings -----------------------------------------------------------------------------------------

// How a secret setting is kept by one form of the calls.
struct SecretForm
{
    const char *column;           // the protected text: VAL_CHAR, for long texts VAL_BLOB
    qint32 valTyp;                // VAL_TYP of a protected row
    TKIVORegValueLogType logKind; // change-log column of the protected old value
    // The plain text of a row an older version stored in plain; nullopt when it reads as the caller's default.
    std::optional<QString> (*legacy)(db::Query &q);
};

std::optional<QString> LegacyText(db::Query &q)
{
    return field(q, "VAL_CHAR");
}

std::optional<QString> LegacyLongText(db::Query &q)
{
    return field(q, "VAL_BLOB");
}

std::optional<QString> LegacyInteger(db::Query &q)
{
    const db::Field &f = q.FieldByName(QStringLiteral("VAL_INT"));
    return QString::number(f.IsNull() ? 0 : qint32(f.AsLargeInt()));
}

std::optional<QString> LegacyBoolean(db::Query &q)
{
    const db::Field &f = q.FieldByName(QStringLiteral("VAL_INT"));
    return QString::number(!f.IsNull() && f.AsLargeInt() == 1 ? 1 : 0);
}

std::optional<QString> LegacyDouble(db::Query &q)
{
    const db::Field &f = q.FieldByName(QStringLiteral("VAL_DOUBLE"));
    return QString::number(f.IsNull() ? 0.0 : f.AsFloat(), 'g', 17);
}

std::optional<QString> LegacyInt64(db::Query &q)
{
    const db::Field &f = q.FieldByName(QStringLiteral("VAL_INT"));
    if (f.IsNull())
        return std::nullopt;
    return QString::number(qint64(qint32(f.AsLargeInt())));
}

const SecretForm kSecretText{"VAL_CHAR", kTypString, slString, &LegacyText};
const SecretForm kSecretLongText{"VAL_BLOB", kTypLong, slLongString, &LegacyLongText};
const SecretForm kSecretInteger{"VAL_CHAR", kTypString, slString, &LegacyInteger};
const SecretForm kSecretBoolean{"VAL_CHAR", kTypString, slString, &LegacyBoolean};
const SecretForm kSecretDouble{"VAL_CHAR", kTypString, slString, &LegacyDouble};
const SecretForm kSecretInt64{"VAL_CHAR", kTypString, slString, &LegacyInt64};

// The value columns of REGISTRY: a protected row holds its value in one of them only.
const char *const kValueColumns[] = {"VAL_CHAR", "VAL_INT", "VAL_DOUBLE", "VAL_BLOB"};

// The protection's own failures (no SettingsKey in the installation, OpenSSL) reach the callers as the data
// layer's error, like a refused statement.
QString Protect(const QString &Plain, const QString &Key, const QString &Name)
{
    try {
        return ProtectSettingValue(Plain, Key, Name);
    } catch (const InstallSettingsError &e) {
        throw db::DbError(e.message());
    } catch (const ESecretSetting &e) {
        throw db::DbError(e.message());
    }
}

// A secret row as it is stored.
struct StoredSecret
{
    QString stored;               // text of the form's column
    bool isProtected = false;     // in the protected form (else stored in plain by an older version)
    std::optional<QString> plain; // the plain value; nullopt: reads as the caller's default
};

// The secret setting of the row the registry query stands on. A protected text that fails its check is logged.
StoredSecret ReadStoredSecret(db::Query &q, const QString &Key, const QString &Name, const SecretForm &F)
{
    StoredSecret s;
    s.stored = field(q, F.column);
    s.isProtected = IsProtectedSettingValue(s.stored);
    if (!s.isProtected) {
        s.plain = F.legacy(q);
        return s;
    }
    QString plain;
    bool ok = false;
    try {
        ok = UnprotectSettingValue(s.stored, Key, Name, plain);
    } catch (const InstallSettingsError &e) {
        throw db::DbError(e.message());
    } catch (const ESecretSetting &e) {
        throw db::DbError(e.message());
    }
    if (ok) {
        s.plain = plain;
    } else {
        qCWarning(lcCore).noquote() << rtl::Format(
            QStringLiteral("Die geschützte Einstellung %s / %s kann nicht gelesen werden: der gespeicherte Wert ist "
                           "beschädigt oder wurde verändert. Es gilt der Vorgabewert."),
            {rtl::FormatArg(Key), rtl::FormatArg(Name)});
    }
    return s;
}

// The value of a secret setting in the caller's form, or Default.
template <typename T, typename Parse>
T ReadSecret(db::Query &q, const QString &Key, const QString &Name, const SecretForm &F, const T &Default, Parse parse)
{
    const StoredSecret s = ReadStoredSecret(q, Key, Name, F);
    q.Close();
    if (!s.plain)
        return Default;
    const std::optional<T> value = parse(*s.plain);
    return value ? *value : Default;
}

std::optional<qint64> ParseInteger(const QString &Text)
{
    bool ok = false;
    const qint64 v = Text.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// Appends the protected row (its value bound as a secret).
void InsertSecret(db::Connection *Connection, const QString &Key, const QString &Name, const SecretForm &F,
                  const QString &Protected)
{
    const QString column = QString::fromLatin1(F.column);
    db::Sql ins(Connection);
    ins.SQL().SetText(QStringLiteral("INSERT INTO REGISTRY (MAINKEY,NAME,") + column +
                      QStringLiteral(",VAL_TYP,CACHABLE,READONLY) VALUES (:KEY,:NAME,:VALUE,:VAL_TYP,'N','N')"));
    ins.ParamByName(QStringLiteral("KEY")).SetAsString(Key);
    ins.ParamByName(QStringLiteral("NAME")).SetAsString(Name);
    db::Param &value = ins.ParamByName(QStringLiteral("VALUE"));
    if (column == u"VAL_BLOB")
        value.SetAsBlob(Protected.toUtf8());
    else
        value.SetAsString(Protected);
    value.SetSecret();
    ins.ParamByName(QStringLiteral("VAL_TYP")).SetAsInteger(F.valTyp);
    ins.Execute();
}

// Replaces the row's value by the protected text; the other value columns are emptied, so no plain copy of an
// older version stays behind. Throws db::DbError when the row is gone.
void UpdateSecret(db::Connection *Connection, const QString &Key, const QString &Name, const SecretForm &F,
                  const QString &Protected)
{
    const QString column = QString::fromLatin1(F.column);
    QString sets = column + QStringLiteral("=:VALUE");
    for (const char *other : kValueColumns)
        if (column != QLatin1StringView(other))
            sets += u',' + QString::fromLatin1(other) + QStringLiteral("=NULL");
    db::Sql upd(Connection);
    upd.SQL().SetText(QStringLiteral("UPDATE REGISTRY SET ") + sets +
                      QStringLiteral(",VAL_TYP=:VAL_TYP WHERE MAINKEY=:KEY AND NAME=:NAME"));
    db::Param &value = upd.ParamByName(QStringLiteral("VALUE"));
    if (column == u"VAL_BLOB")
        value.SetAsBlob(Protected.toUtf8());
    else
        value.SetAsString(Protected);
    value.SetSecret();
    upd.ParamByName(QStringLiteral("VAL_TYP")).SetAsInteger(F.valTyp);
    upd.ParamByName(QStringLiteral("KEY")).SetAsString(Key);
    upd.ParamByName(QStringLiteral("NAME")).SetAsString(Name);
    upd.Execute();
    // the protected text is new on every write, so an existing row always counts as changed
    if (upd.RowsAffected() == 0)
        throw db::DbError(QStringLiteral("die Einstellung wurde inzwischen gelöscht"));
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
    // a secret setting: how this form keeps it, and the new value as plain text
    const SecretForm *secret = nullptr;
    QString plain;

    // Writes a secret setting whose row the registry query has just opened (none or one). Throws db::DbError.
    static void WriteSecret(TKIVOClients &C, const QString &Key, const QString &Name, const RegWrite &W, bool Log,
                            RegRow Row);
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
    if (IsSecretSetting(Name))
        return ReadSecret(*FRegistryQuery, Key, Name, kSecretBoolean, Default,
                          [](const QString &t) { return std::optional<bool>(t == u"1"); });
    const db::Field &f = FRegistryQuery->FieldByName(QStringLiteral("VAL_INT"));
    return !f.IsNull() && f.AsLargeInt() == 1;
}

QString TKIVOClients::GetRegValue(const QString &Key, const QString &Name, const QString &Default)
{
    if (OpenRegRow(Key, Name) == RegRow::None)
        return Default;
    if (IsSecretSetting(Name))
        return ReadSecret(*FRegistryQuery, Key, Name, kSecretText, Default,
                          [](const QString &t) { return std::optional<QString>(t); });
    return FRegistryQuery->FieldByName(QStringLiteral("VAL_CHAR")).AsString();
}

qint32 TKIVOClients::GetRegValue(const QString &Key, const QString &Name, qint32 Default)
{
    if (OpenRegRow(Key, Name) == RegRow::None)
        return Default;
    if (IsSecretSetting(Name))
        return ReadSecret(*FRegistryQuery, Key, Name, kSecretInteger, Default, [](const QString &t) {
            const std::optional<qint64> v = ParseInteger(t);
            return v && *v == qint32(*v) ? std::optional<qint32>(qint32(*v)) : std::nullopt;
        });
    const db::Field &f = FRegistryQuery->FieldByName(QStringLiteral("VAL_INT"));
    return f.IsNull() ? 0 : qint32(f.AsLargeInt());
}

double TKIVOClients::GetRegValue(const QString &Key, const QString &Name, double Default)
{
    if (OpenRegRow(Key, Name) == RegRow::None)
        return Default;
    if (IsSecretSetting(Name))
        return ReadSecret(*FRegistryQuery, Key, Name, kSecretDouble, Default, [](const QString &t) {
            bool ok = false;
            const double v = t.toDouble(&ok);
            return ok ? std::optional<double>(v) : std::nullopt;
        });
    const db::Field &f = FRegistryQuery->FieldByName(QStringLiteral("VAL_DOUBLE"));
    return f.IsNull() ? 0.0 : f.AsFloat();
}

qint64 TKIVOClients::GetRegValue(const QString &Key, const QString &Name, qint64 Default)
{
    if (OpenRegRow(Key, Name) == RegRow::None)
        return Default;
    if (IsSecretSetting(Name))
        return ReadSecret(*FRegistryQuery, Key, Name, kSecretInt64, Default, &ParseInteger);
    const db::Field &f = FRegistryQuery->FieldByName(QStringLiteral("VAL_INT"));
    return f.IsNull() ? Default : qint64(qint32(f.AsLargeInt()));
}

QString TKIVOClients::GetRegValueLong(const QString &Key, const QString &Name, const QString &Default)
{
    if (OpenRegRow(Key, Name) == RegRow::None)
        return Default;
    if (IsSecretSetting(Name))
        return ReadSecret(*FRegistryQuery, Key, Name, kSecretLongText, Default,
                          [](const QString &t) { return std::optional<QString>(t); });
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
        if (W.secret && IsSecretSetting(Name)) {
            RegWrite::WriteSecret(*this, Key, Name, W, Log, row);
            return true;
        }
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

void TKIVOClients::RegWrite::WriteSecret(TKIVOClients &C, const QString &Key, const QString &Name, const RegWrite &W,
                                         bool Log, RegRow Row)
{
    db::Query &q = *C.FRegistryQuery;
    const SecretForm &F = *W.secret;
    if (Row == RegRow::None) {
        // a new row is never logged
        q.Close();
        InsertSecret(C.FConnection, Key, Name, F, Protect(W.plain, Key, Name));
        return;
    }
    // "written only on change" compares the plain values; a row still in plain is protected even when the value
    // stays, and that is no change for the log
    StoredSecret now = ReadStoredSecret(q, Key, Name, F);
    if (now.plain == W.plain && now.isProtected) {
        q.Close();
        return;
    }
    if (now.plain == W.plain || !Log) {
        q.Close();
        UpdateSecret(C.FConnection, Key, Name, F, Protect(W.plain, Key, Name));
        return;
    }

    // the log row and the change stand or fall together, chained under the log's lock
    const std::unique_ptr<db::NamedLock> lock = C.LockChain(kLogTable);
    db::Transaction tx(*C.FConnection);
    if (C.OpenRegRow(Key, Name) != RegRow::One)
        throw db::DbError(QStringLiteral("die Einstellung wurde inzwischen gelöscht"));
    now = ReadStoredSecret(q, Key, Name, F);
    if (now.plain == W.plain && now.isProtected) {
        q.Close();
        return;
    }
    if (now.plain != W.plain) {
        if (!now.isProtected) {
            // the old value goes into the chain (and the log) only in its protected form
            q.Close();
            UpdateSecret(C.FConnection, Key, Name, F, Protect(now.plain.value_or(QString()), Key, Name));
            C.OpenRegRow(Key, Name);
        }
        C.AppendRegistryLog(Key, Name, F.logKind, QVariant(field(q, F.column)), F.valTyp, ltEdit);
    }
    q.Close();
    UpdateSecret(C.FConnection, Key, Name, F, Protect(W.plain, Key, Name));
    tx.Commit();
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
    w.secret = &kSecretText;
    w.plain = Value;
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
    w.secret = &kSecretBoolean;
    w.plain = QString::number(Value ? 1 : 0);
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
    w.secret = &kSecretInteger;
    w.plain = QString::number(Value);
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
    w.secret = &kSecretDouble;
    w.plain = QString::number(Value, 'g', 17);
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
    // a secret keeps its whole value: it is text, not VAL_INT
    w.secret = &kSecretInt64;
    w.plain = QString::number(Value);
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
    w.secret = &kSecretLongText;
    w.plain = Value;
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
    // the old value of a secret is logged in its protected form only, as text
    const bool secret = IsSecretSetting(Name);
    QVariant old = OldValue;
    if (secret) {
        QString text = Kind == slInteger  ? QString::number(OldValue.toLongLong())
                       : Kind == slDouble ? QString::number(OldValue.toDouble(), 'g', 17)
                                          : OldValue.toString();
        if (!IsProtectedSettingValue(text))
            text = Protect(text, Key, Name);
        Kind = Kind == slLongString ? slLongString : slString;
        ValueType = Kind == slLongString ? kTypLong : kTypString;
        old = QVariant(text);
    }
    // Every append takes the chain lock; a caller that holds it already takes it once more (the server counts
    // the takes of one session), and inside a transaction it stays held until that transaction ends.
    const std::unique_ptr<db::NamedLock> lock = LockChain(kLogTable);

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
        value.SetAsInteger(old.toLongLong());
        break;
    case slDouble:
        value.SetAsFloat(old.toDouble());
        break;
    case slLongString:
        value.SetAsBlob(old.toString().toUtf8());
        break;
    default:
        value.SetAsString(old.toString());
        break;
    }
    value.SetSecret(secret);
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
