#include "core/kivolocalregistry.h"

#include "core/corelog.h"

#include "platform/db/dberror.h"
#include "ui/tools/kivo_tools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kivo {

namespace {

const QString kFile = QStringLiteral("registry.kivo");
const QString kRowQuery = QStringLiteral("SELECT * FROM REGISTRY WHERE REGKEY = :KEY AND NAME = :NAME");
const QString kCreate = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS REGISTRY ( [REGKEY] VARCHAR(250)  NULL, [NAME] VARCHAR(250)  NULL, [STR_VALUE] "
    "VARCHAR(250)  NULL, [INT_VALUE] INTEGER  NULL, [FLOAT_VALUE] FLOAT  NULL, [BOOL_VALUE] BOOLEAN  NULL)");
// A store of an earlier installation may hold a key twice: the first row of each stays.
const QString kDedupe =
    QStringLiteral("DELETE FROM REGISTRY WHERE rowid NOT IN (SELECT MIN(rowid) FROM REGISTRY GROUP BY REGKEY, NAME)");
const QString kUnique = QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS REGISTRY_KEY ON REGISTRY (REGKEY, NAME)");

QString withSlash(const QString &dir)
{
    return dir.endsWith(u'/') ? dir : dir + u'/';
}

QString programFolderName()
{
    const QString exe = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                     : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QFileInfo(QFileInfo(exe).absolutePath()).fileName();
}

} // namespace

QString TKIVOLocalRegistry::StoreFolder()
{
    const QString appData =
        withSlash(tools::GetSpecialFolder(tools::CSIDL_COMMON_APPDATA)) + QStringLiteral("Kivo-Office/");
    if (QFileInfo::exists(appData + kFile))
        return appData;
    return withSlash(tools::GetSpecialFolder(tools::CSIDL_COMMON_DOCUMENTS)) + QStringLiteral("Kivo-Office/");
}

QString TKIVOLocalRegistry::Suffix()
{
    return tools::GetWindowsUserName() + u'_' + tools::GetComputerNameStr() + u'_' + programFolderName();
}

TKIVOLocalRegistry::TKIVOLocalRegistry()
{
    const QString folder = StoreFolder();
    if (!QDir().mkpath(folder))
        throw db::DbError(QStringLiteral("Der Ordner %1 kann nicht angelegt werden.").arg(folder));
    FFileName = folder + kFile;
    FConnection = std::make_unique<db::Connection>();
    db::ConnectParams p;
    p.provider = db::Provider::SQLite;
    p.database = FFileName;
    FConnection->SetParams(p);
    FConnection->Connect();
    FConnection->ExecSQL(kCreate);
    try {
        FConnection->ExecSQL(kUnique);
    } catch (const db::DbError &) {
        FConnection->ExecSQL(kDedupe);
        FConnection->ExecSQL(kUnique);
    }
    FQuery = std::make_unique<db::Query>(FConnection.get());
    FQuery->SQL().SetText(kRowQuery);
}

TKIVOLocalRegistry::~TKIVOLocalRegistry()
{
    FQuery.reset();
    FConnection.reset();
}

bool TKIVOLocalRegistry::openRow(const QString &Key, const QString &Name)
{
    FQuery->Close();
    FQuery->ParamByName(QStringLiteral("KEY")).SetAsString(Key);
    FQuery->ParamByName(QStringLiteral("NAME")).SetAsString(Name);
    FQuery->Open();
    FQuery->First();
    return FQuery->RecordCount() == 1;
}

bool TKIVOLocalRegistry::Read(const QString &Key, const QString &Name, bool Default)
{
    if (!openRow(Key, Name))
        return Default;
    const db::Field &f = FQuery->FieldByName(QStringLiteral("BOOL_VALUE"));
    return !f.IsNull() && f.AsLargeInt() != 0;
}

double TKIVOLocalRegistry::Read(const QString &Key, const QString &Name, double Default)
{
    if (!openRow(Key, Name))
        return Default;
    return FQuery->FieldByName(QStringLiteral("FLOAT_VALUE")).AsFloat();
}

QString TKIVOLocalRegistry::Read(const QString &Key, const QString &Name, const QString &Default)
{
    if (!openRow(Key, Name))
        return Default;
    return FQuery->FieldByName(QStringLiteral("STR_VALUE")).AsString();
}

int TKIVOLocalRegistry::Read(const QString &Key, const QString &Name, int Default)
{
    if (!openRow(Key, Name))
        return Default;
    return int(FQuery->FieldByName(QStringLiteral("INT_VALUE")).AsLargeInt());
}

bool TKIVOLocalRegistry::write(const QString &Key, const QString &Name, const char *Column, const QVariant &Value)
{
    try {
        FQuery->Close();
        const QString col = QString::fromLatin1(Column);
        db::Sql up(FConnection.get());
        up.SQL().SetText(QStringLiteral("INSERT INTO REGISTRY (REGKEY, NAME, %1) VALUES (:KEY, :NAME, :VALUE) "
                                        "ON CONFLICT (REGKEY, NAME) DO UPDATE SET %1 = excluded.%1")
                             .arg(col));
        up.ParamByName(QStringLiteral("KEY")).SetAsString(Key);
        up.ParamByName(QStringLiteral("NAME")).SetAsString(Name);
        up.ParamByName(QStringLiteral("VALUE")).SetValue(Value);
        up.Execute();
        return true;
    } catch (const db::DbError &e) {
        qCWarning(lcCore).noquote() << "registry.kivo: value" << Key << "/" << Name << "not stored:" << e.message();
        return false;
    }
}

bool TKIVOLocalRegistry::Write(const QString &Key, const QString &Name, bool Value)
{
    return write(Key, Name, "BOOL_VALUE", QVariant(Value ? 1 : 0));
}

bool TKIVOLocalRegistry::Write(const QString &Key, const QString &Name, double Value)
{
    return write(Key, Name, "FLOAT_VALUE", QVariant(Value));
}

bool TKIVOLocalRegistry::Write(const QString &Key, const QString &Name, const QString &Value)
{
    return write(Key, Name, "STR_VALUE", QVariant(Value));
}

bool TKIVOLocalRegistry::Write(const QString &Key, const QString &Name, int Value)
{
    return write(Key, Name, "INT_VALUE", QVariant(qint64(Value)));
}

bool TKIVOLocalRegistry::Delete(const QString &Key, const QString &Name)
{
    try {
        FQuery->Close();
        db::Sql del(FConnection.get());
        del.SQL().SetText(QStringLiteral("DELETE FROM REGISTRY WHERE REGKEY = :KEY AND NAME = :NAME"));
        del.ParamByName(QStringLiteral("KEY")).SetAsString(Key);
        del.ParamByName(QStringLiteral("NAME")).SetAsString(Name);
        del.Execute();
        return true;
    } catch (const db::DbError &e) {
        qCWarning(lcCore).noquote() << "registry.kivo: value" << Key << "/" << Name << "not deleted:" << e.message();
        return false;
    }
}

void TKIVOLocalRegistry::WriteLogin(const QString &Title, const QString &User)
{
    const QString suffix = Suffix();
    Delete(QStringLiteral("LOGIN_USER_") + suffix, Title);
    Delete(QStringLiteral("LOGIN_PASS_") + suffix, Title);
    Write(QStringLiteral("LOGIN_USER_") + suffix, Title, User);
}

QString TKIVOLocalRegistry::FiscalCountry()
{
    return Read(QStringLiteral("KASSE"), QStringLiteral("FISCALCOUNTRY"), QStringLiteral("DE"));
}

bool TKIVOLocalRegistry::SetFiscalCountry(const QString &Value)
{
    const QString v = Value.trimmed().toUpper();
    if (v != u"DE" && v != u"AT")
        return false;
    return Write(QStringLiteral("KASSE"), QStringLiteral("FISCALCOUNTRY"), v);
}

} // namespace kivo
