#include "core/kivolocalregistry.h"

#include "core/corelog.h"

#include "platform/db/dberror.h"
#include "ui/tools/kivo_tools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // a folder that cannot be found or made is empty: never the filesystem root
    const QString common = tools::GetSpecialFolder(tools::CSIDL_COMMON_APPDATA);
    if (!common.isEmpty()) {
        const QString appData = withSlash(common) + QStringLiteral("Kivo-Office/");
        const QFileInfo there(appData + kFile);
        if (there.exists() || there.isSymLink()) // a link there is refused, not passed by
            return appData;
    }
    const QString documents = tools::GetSpecialFolder(tools::CSIDL_COMMON_DOCUMENTS);
    if (documents.isEmpty())
        return QString();
    return withSlash(documents) + QStringLiteral("Kivo-Office/");
}

// The store file is opened by name by SQLite, which follows a symbolic link (and creates its target). So the file
// is first opened (or made) here without following a link, and after SQLite has opened it, the name must still
// be that same regular file. Returns the descriptor to be closed once the check is done; throws when refused.
static int claimStoreFile(const QString &file)
{
    const QString refused =
        QStringLiteral("Die lokale Einstellungsdatei %1 ist ein symbolischer Verweis oder keine gewöhnliche Datei; "
                       "sie wird nicht geöffnet.")
            .arg(file);
    const QByteArray native = QFile::encodeName(file);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644);
    if (fd < 0) {
        if (errno == ELOOP)
            throw db::DbError(refused);
        throw db::DbError(QStringLiteral("Die lokale Einstellungsdatei %1 kann nicht geöffnet werden.").arg(file));
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw db::DbError(refused);
    }
    return fd;
}

static bool sameFile(int fd, const QString &file)
{
    struct stat a
    {
    }, b{};
    return ::fstat(fd, &a) == 0 && ::lstat(QFile::encodeName(file).constData(), &b) == 0 && S_ISREG(b.st_mode) &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

QString TKIVOLocalRegistry::Suffix()
{
    return tools::GetWindowsUserName() + u'_' + tools::GetComputerNameStr() + u'_' + programFolderName();
}

std::unique_ptr<db::Connection> TKIVOLocalRegistry::OpenStoreFile(const QString &Name, QString *FileName)
{
    const QString folder = StoreFolder();
    if (folder.isEmpty())
        throw db::DbError(
            QStringLiteral("Der Ordner für die lokale Datei %1 kann nicht gefunden oder angelegt werden.").arg(Name));
    if (!QDir().mkpath(folder))
        throw db::DbError(QStringLiteral("Der Ordner %1 kann nicht angelegt werden.").arg(folder));
    const QString file = folder + Name;
    if (FileName)
        *FileName = file;
    const int fd = claimStoreFile(file);
    struct CloseFd
    {
        int fd;
        ~CloseFd() { ::close(fd); }
    } closeFd{fd};
    auto connection = std::make_unique<db::Connection>();
    db::ConnectParams p;
    p.provider = db::Provider::SQLite;
    p.database = file;
    connection->SetParams(p);
    connection->Connect();
    if (!sameFile(fd, file))
        throw db::DbError(QStringLiteral("Die lokale Einstellungsdatei %1 wurde beim Öffnen ausgetauscht; sie wird "
                                         "nicht verwendet.")
                              .arg(file));
    return connection;
}

TKIVOLocalRegistry::TKIVOLocalRegistry()
{
    FConnection = OpenStoreFile(kFile, &FFileName);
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
