// Tenants, connection, server and schema checks, base settings, factories and look-ups of the tenant object.

#include "core/kivoclients.h"

#include "core/corelog.h"
#include "core/idialogs.h"
#include "core/inifile.h"
#include "core/installsettings.h"
#include "core/requiredtables.h"
#include "core/scrambler.h"
#include "core/texts/plainmessage.h"
#include "core/texts/translatetext.h"

#include "platform/db/dberror.h"
#include "platform/rtl/convert.h"
#include "platform/rtl/format.h"
#include "platform/rtl/formatsettings.h"
#include "ui/tools/kivo_tools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace kivo {

namespace {

// CONCAT_WS skips NULL arguments, so the VAL_ columns pass through IFNULL with '-'. Without it an
// unset column would vanish and the ones after it would move up. The "V1" prefix and the column
// order are part of the text that goes into the chain value of a log row, so changing either one
// changes the hash.
const QString kRegistryQueryText = QStringLiteral(
    "SELECT *,CONCAT_WS('|','V1',MAINKEY,NAME,IFNULL(VAL_CHAR,'-'),IFNULL(VAL_DATE,'-'),IFNULL(VAL_INT,'-'),"
    "IFNULL(VAL_INT2,'-'),IFNULL(VAL_INT3,'-'),IFNULL(VAL_DOUBLE,'-'),IFNULL(VAL_BLOB,'-'),IFNULL(VAL_BIN,'-'),"
    "IFNULL(VAL_TYP,'-'),CACHABLE,READONLY) AS HASHSTRING  FROM REGISTRY WHERE MAINKEY=:KEY and NAME=:NAME");

const QString kConfigFile = QStringLiteral("kivo15.cfg");
// Passed as the default value when probing for a tenant key, which tells a missing key from one
// that is present but empty.
const QString kEof = QStringLiteral("@EOF@");
const QString kSectionClients = QStringLiteral("MANDANTEN");
const QString kSectionUpdate = QStringLiteral("UPDATE");

// "10.6.12-MariaDB-log" -> 10, 6, 12: each part is the number of its leading digits, 0 without any.
int versionPart(const QStringList &parts, int i)
{
    // A short version is padded with zeros: "10.4" has no third part, so its patch level is 0.
    if (i >= parts.size())
        return 0;
    const QString &p = parts[i];
    qsizetype n = 0;
    while (n < p.size() && p[n] >= u'0' && p[n] <= u'9')
        ++n;
    if (n == 0)
        return 0;
    bool ok = false;
    // Nine digits are at most 999999999, which fits an int, so a very long digit run is cut
    // instead of overflowing.
    const int v = p.left(std::min<qsizetype>(n, 9)).toInt(&ok);
    return ok ? v : 0;
}

// An empty folder would turn into "/", the filesystem root, so callers test for an empty path
// before they come here.
QString withSlash(const QString &dir)
{
    return dir.endsWith(u'/') ? dir : dir + u'/';
}

// Builds error texts from translatable templates. Connect also catches EConvertError, so without
// the fallback a broken template would take the place of the actual reason, and of its error code.
QString format1(const QString &fmt, const QString &arg)
{
    try {
        return rtl::Format(fmt, {rtl::FormatArg(arg)});
    } catch (const rtl::EConvertError &) {
        // a translated text with a broken template still names the value
        return fmt + u' ' + arg;
    }
}

} // namespace

// ---- creation ----------------------------------------------------------------------------------------------

TKIVOClients::TKIVOClients(db::Connection *Connection)
{
    FInstallPath = ProgramFolder();
    const QString documents = tools::GetSpecialFolder(tools::CSIDL_COMMON_DOCUMENTS);
    // no common documents folder: no public folder either (never the filesystem root)
    if (documents.isEmpty())
        qCWarning(lcCore) << "the common documents folder cannot be found or made: no public folder";
    else
        FPublicDirectory = withSlash(documents) + QStringLiteral("Kivo-Office");
    // mkpath also succeeds when the folder already exists. A failure is only logged and the path
    // is kept.
    if (!FPublicDirectory.isEmpty() && !QDir().mkpath(FPublicDirectory))
        qCWarning(lcCore) << "public folder cannot be made:" << FPublicDirectory;
    FAppName = tools::ApplicationTitle();
    FWinUserName = tools::GetWindowsUserName();
    FMachineName = tools::GetComputerNameStr();
    FDBConfig = FPublicDirectory.isEmpty() ? QString() : FPublicDirectory + QStringLiteral("/KIVOConfig.db");
    Settings.PublicDirectory = FPublicDirectory;

    // All four objects start without a connection. They must exist before SetConnection runs,
    // because BindQueries dereferences each of them.
    FQuery = std::make_unique<db::Query>();
    FLogSql = std::make_unique<db::Sql>();
    FLogQuery = std::make_unique<db::Query>();
    FRegistryQuery = std::make_unique<db::Query>();
    FRegistryQuery->SetDefaultValues(true);
    FRegistryQuery->SQL().SetText(kRegistryQueryText);
    FRegistryQuery->SetUpdatingTable(QStringLiteral("REGISTRY"));
    // The same pair that the WHERE clause of the query selects by.
    FRegistryQuery->SetKeyFields(QStringLiteral("MAINKEY;NAME"));
    // Comes last because it binds the queries made above. With a null Connection it returns at
    // once, as FConnection is null already, and the queries stay unbound until a later
    // SetConnection.
    SetConnection(Connection);
}

TKIVOClients::~TKIVOClients()
{
    // The connection is closed but not deleted: it belongs to the caller and has to outlive this
    // object.
    if (FConnection && FConnection->Connected())
        FConnection->Disconnect();
}

void TKIVOClients::SetConnection(db::Connection *Value)
{
    // Setting the same connection again is a no-op, so an open session survives it.
    if (Value == FConnection)
        return;
    // It is the incoming connection that gets closed, since a session opened elsewhere has not
    // been through the checks of ConnectionAfterConnect. The previous connection is left in
    // whatever state it has.
    if (Value && Value->Connected())
        Value->Disconnect();
    FConnection = Value;
    BindQueries();
}

void TKIVOClients::BindQueries()
{
    FRegistryQuery->SetConnection(FConnection);
    FQuery->SetConnection(FConnection);
    FLogSql->SetConnection(FConnection);
    FLogQuery->SetConnection(FConnection);
}

QString TKIVOClients::ProgramPath()
{
    // Qt knows the program path only once an application object exists; before that the link in
    // /proc is resolved instead.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString TKIVOClients::ProgramFolder()
{
    const QString program = ProgramPath();
    if (program.isEmpty()) // unknown: never the working directory
        return QString();
    return withSlash(QFileInfo(program).absolutePath());
}

QString TKIVOClients::ProgramFolderName()
{
    // For /opt/kivo/till this gives "kivo". It starts from ProgramPath because ProgramFolder ends
    // in a slash, and fileName() of such a path is empty.
    return QFileInfo(QFileInfo(ProgramPath()).absolutePath()).fileName();
}

// ---- tenant list -------------------------------------------------------------------------------------------

bool TKIVOClients::ReadClientsFromConfig()
{
    if (FKIVOVersion == 15) {
        const QString beside = ProgramFolder().isEmpty() ? QString() : ProgramFolder() + kConfigFile;
        // A file beside the program wins over the per-user one, even if it turns out to hold no
        // usable tenant.
        if (!beside.isEmpty() && QFileInfo::exists(beside))
            return ReadClients(kConfigFile, ProgramFolder());
        const QString localData = tools::GetSpecialFolder(tools::CSIDL_LOCAL_APPDATA);
        if (localData.isEmpty())
            return false; // no local folder: never one relative to the filesystem root
        // The name of the program folder is part of the path, so installations in differently
        // named folders keep separate tenant lists for the same user.
        const QString local = withSlash(localData) + QStringLiteral("Kivo-Office/") + ProgramFolderName() + u'/';
        return ReadClients(kConfigFile, local);
    }
    // An empty path makes ReadClients begin with the public folder.
    return ReadClients(kConfigFile, QString());
}

bool TKIVOClients::ReadClients(const QString &FileName, const QString &Path)
{
    // The work runs in three stages: find the file, count the tenant keys, then read each tenant
    // into a local list that replaces FClients at the end.
    const QString name = FileName.isEmpty() ? kConfigFile : FileName;
    QString file;
    if (!Path.isEmpty())
        file = withSlash(Path) + name;
    else if (!FPublicDirectory.isEmpty())
        file = FPublicDirectory + u'/' + name;
    // The program folder is the fallback for an explicit Path too, not just for the public folder.
    if ((file.isEmpty() || !QFileInfo::exists(file)) && !ProgramFolder().isEmpty())
        file = ProgramFolder() + name;
    if (file.isEmpty() || !QFileInfo::exists(file))
        return false;

    const TIniFile ini(file);
    int count = 0;
    // Counting stops at the first gap: with M001, M002 and M004 present the count is 2 and M004 is
    // not read. The limit of 999 is the largest number that fits the three-digit key.
    while (count < 999) {
        const QString key = QStringLiteral("M%1").arg(count + 1, 3, 10, QLatin1Char('0'));
        if (ini.ReadString(kSectionClients, key, kEof) == kEof)
            break;
        ++count;
    }

    // Filled separately so that the early return on an InstallSettingsError leaves the previous
    // tenant list in place.
    QList<TKIVOClientStructure> list;
    QStringList problems;
    for (int i = 1; i <= count; ++i) {
        const QString m = QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0'));
        TKIVOClientStructure c;
        c.sName = ini.ReadString(kSectionClients, m, QString());
        c.sServer = ini.ReadString(kSectionClients, m + QStringLiteral("_SERVER"), QString());
        c.sUser = ini.ReadString(kSectionClients, m + QStringLiteral("_USER"), QString());
        const QString scrambled = ini.ReadString(kSectionClients, m + QStringLiteral("_PASS_C"), QString());
        c.sDatabase = ini.ReadString(kSectionClients, m + QStringLiteral("_DB"), QString());
        // Read as text so that a bad entry can be quoted in the message below.
        const QString port = ini.ReadString(kSectionClients, m + QStringLiteral("_PORT"), QStringLiteral("3306"));
        c.UseSSL = ini.ReadBool(kSectionClients, m + QStringLiteral("_SSL"), false);
        c.Test = ini.ReadBool(kSectionClients, m + QStringLiteral("_TEST"), false);
        c.sDBProvider = ini.ReadString(kSectionClients, m + QStringLiteral("_PROVIDER"), QStringLiteral("MySQL"));
        // Connect accepts only the provider name "MySQL", so the combined name is mapped to it
        // here.
        if (c.sDBProvider == u"MariaDB/MySQL")
            c.sDBProvider = QStringLiteral("MySQL");

        int portNumber = 0;
        if (!rtl::TryStrToInt(port, portNumber)) {
            const QString text = rtl::Format(
                QStringLiteral("Der Mandant \"%s\" (%s) wird übergangen: die Portangabe \"%s\" ist keine Zahl."),
                {rtl::FormatArg(c.sName), rtl::FormatArg(m), rtl::FormatArg(port)});
            qCWarning(lcCore).noquote() << text << "in" << file;
            problems << text;
            // Skipping an entry shifts the ones behind it: if M002 is left out, M003 ends up at
            // index 1 of FClients. An index for SetConnect is therefore a list position, not the
            // number in the key.
            continue;
        }
        c.iPort = portNumber;

        try {
            bool ok = true;
            // A password that cannot be decoded costs only the password and the tenant stays in
            // the list. An InstallSettingsError, by contrast, ends the whole read.
            c.sPassword = kivo::DecodeString(scrambled, QString(), &ok);
            if (!ok)
                qCWarning(lcCore).noquote() << "the password of tenant" << m << "in" << file
                                            << "is not in the scrambled form; it is left empty";
        } catch (const InstallSettingsError &e) {
            FLastError = e.message();
            FLastErrorCode.clear();
            qCWarning(lcCore).noquote() << e.message();
            return false;
        }
        list << c;
    }

    // Without this section the proxy values from an earlier read stay as they are.
    if (ini.SectionExists(kSectionUpdate)) {
        Settings.ProxyPort = ini.ReadInteger(kSectionUpdate, QStringLiteral("PROXYPORT"), 3128);
        Settings.ProxyIp = ini.ReadString(kSectionUpdate, QStringLiteral("PROXYIP"), QString());
        Settings.ProxyUser = ini.ReadString(kSectionUpdate, QStringLiteral("PROXYUSER"), QString());
        Settings.ProxyPass = ini.ReadString(kSectionUpdate, QStringLiteral("PROXYPASS"), QString());
    }

    // FActiveClient is a separate copy, so it goes on describing the tenant chosen earlier until
    // SetConnect is called again.
    FClients = list;
    // LastError can be set although the result is true, namely when some tenants were read and
    // others skipped. A read without problems does not clear an older message.
    if (!problems.isEmpty()) {
        FLastError = problems.join(u'\n');
        FLastErrorCode = QStringLiteral("CLIENT_PORT");
    }
    // A file without any usable tenant gives false and an emptied list, whereas a missing file
    // leaves the list alone.
    return !FClients.isEmpty();
}

bool TKIVOClients::GetClientNames(QStringList &Names) const
{
    // Names is left untouched in this case.
    if (FClients.isEmpty())
        return false;
    Names.clear();
    for (const TKIVOClientStructure &c : FClients)
        Names << c.sName;
    return true;
}

bool TKIVOClients::SetConnect(const QString &ClientName)
{
    // Cleared before the search, so an unknown name drops the flag as well, while FActiveClient
    // keeps the earlier tenant. The connection is not touched; it moves to the new tenant only
    // with Connect.
    FClientActive = false;
    // The comparison is case-sensitive, and among equal names the first in the list wins.
    for (const TKIVOClientStructure &c : std::as_const(FClients))
        if (c.sName == ClientName) {
            FActiveClient = c;
            return true;
        }
    return false;
}

bool TKIVOClients::SetConnect(int Index)
{
    // As in the form by name, the flag is cleared even when the index is out of range.
    FClientActive = false;
    if (Index < 0 || Index >= FClients.size())
        return false;
    FActiveClient = FClients[Index];
    return true;
}

// ---- connection ---------------------------------------------------------------------------------------------

bool TKIVOClients::CheckServerVersion(const QString &Version, const QString &FullVersion, bool &Deprecated)
{
    // The result and Deprecated are independent answers, and ConnectionAfterConnect acts on their
    // combination: a server can be supported yet deprecated, or refused without being deprecated.
    Deprecated = false;
    // A server that reports nothing about itself passes the gate.
    if (Version.isEmpty() && FullVersion.isEmpty())
        return true;
    const QString full = FullVersion.toUpper();
    // Tested before the MariaDB check, which would otherwise class PostgreSQL as deprecated. Only
    // the exact version text "10.4" passes.
    if (full.contains(QStringLiteral("POSTGRESQL")))
        return Version == u"10.4";
    if (!full.contains(QStringLiteral("MARIADB"))) {
        Deprecated = true;
        return false;
    }
    const QStringList parts = Version.split(u'.');
    const int major = versionPart(parts, 0);
    const int minor = versionPart(parts, 1);
    const int patch = versionPart(parts, 2);
    // 5.5 is supported but deprecated; 5.6 and later are deprecated and not supported.
    if (major == 5) {
        Deprecated = true;
        return minor <= 5;
    }
    // Up to 10.2 is supported but deprecated, 10.3 to 10.10 pass with any patch level, and 10.11
    // passes up to 10.11.14, so 10.11.15 is refused.
    if (major == 10) {
        if (minor <= 2) {
            Deprecated = true;
            return true;
        }
        if (minor <= 10)
            return true;
        if (minor == 11)
            return patch <= 14;
        return false;
    }
    return false;
}

// Expects SetConnect to have chosen the tenant. It copies FActiveClient into the connection
// parameters, opens the connection and runs ConnectionAfterConnect; an exception from either step
// becomes LastError.
bool TKIVOClients::Connect()
{
    FLastError.clear();
    FLastErrorCode.clear();
    FDBDeprecated = false;
    if (!FConnection) {
        FLastError = QStringLiteral("Keine Datenbankverbindung vorhanden.");
        return false;
    }
    // The old session is closed before the provider is checked, so a refused provider also leaves
    // the object disconnected.
    if (FConnection->Connected())
        FConnection->Disconnect();

    if (FActiveClient.sDBProvider.compare(QStringLiteral("MySQL"), Qt::CaseInsensitive) != 0) {
        FLastError =
            format1(QStringLiteral("Der Datenbanktreiber %s wird nicht unterstützt."), FActiveClient.sDBProvider);
        return false;
    }
    db::ConnectParams p;
    p.provider = db::Provider::MySQL;
    p.server = FActiveClient.sServer;
    p.port = FActiveClient.iPort;
    p.database = FActiveClient.sDatabase;
    p.userName = FActiveClient.sUser;
    p.password = FActiveClient.sPassword;
    p.useSsl = FActiveClient.UseSSL;
    FConnection->SetParams(p);

    // The two version exceptions have to be caught before their base class EKIVOException,
    // otherwise its handler would take them and LastErrorCode would stay empty.
    try {
        FConnection->Connect();
        ConnectionAfterConnect();
        return true;
    } catch (const EDatabaseVersionToHigh &e) {
        FLastError = e.message();
        FLastErrorCode = QStringLiteral("DATABASE_VERSION_TO_HIGH");
    } catch (const EDatabaseVersionToLow &e) {
        FLastError = e.message();
        FLastErrorCode = QStringLiteral("DATABASE_VERSION_TO_LOW");
    } catch (const EKIVOException &e) {
        FLastError = e.message();
    } catch (const db::DbError &e) {
        FLastError = e.message();
    } catch (const rtl::EConvertError &e) {
        // Covers a DB_VERSION entry that cannot be read as a number.
        FLastError = e.message();
    }
    // a database the checks refused is not worked on
    if (FConnection->Connected())
        FConnection->Disconnect();
    qCWarning(lcCore).noquote() << "connect to tenant" << FActiveClient.sName << "failed:" << FLastError;
    return false;
}

void TKIVOClients::ConnectionAfterConnect()
{
    if (!FConnection || !FConnection->Connected())
        return;
    const QString version = FConnection->ServerVersion();
    const QString full = FConnection->ServerVersionFull();
    bool deprecated = false;
    const bool supported = CheckServerVersion(version, full, deprecated);
    // Stored before anything below can throw, so DBDeprecated is also valid after a refused
    // connect.
    FDBDeprecated = deprecated;
    const bool mariaDb = full.toUpper().contains(QStringLiteral("MARIADB"));
    const QString backup =
        QStringLiteral("Datensicherungen lassen sich über das Programm KIVO-ADMIN durchführen, um auf eine neuere "
                       "Datenbankversion zu wechseln.");
    if (deprecated && !mariaDb) {
        const QString text = QStringLiteral("Die Unterstützung für MySQL ist eingestellt. \n"
                                            "Wechseln Sie auf MariaDB in Version 10.3.x oder höher.\n\n") +
                             backup;
        if (FMessageBoxes)
            FMessageBoxes->ErrorBox(text);
        else
            qCWarning(lcCore).noquote() << text;
    } else if (supported && deprecated) {
        // Reached for MariaDB up to 5.5 and from 10.0 to 10.2.
        const QString text = QStringLiteral("Die Unterstützung für MariaDB Version ") + version +
                             QStringLiteral("  ist eingestellt. \nBitte wechseln Sie auf MariaDB in Version 10.3.x "
                                            "oder höher.\n\n") +
                             backup;
        if (FMessageBoxes)
            FMessageBoxes->WarningBox(text);
        else
            qCWarning(lcCore).noquote() << text;
    }
    // For a deprecated server the work ends here without an exception: Connect returns true, but
    // neither the schema checks nor LoadBaseSettings have run, so Settings keeps its earlier
    // values.
    if (deprecated)
        return;
    if (!supported && FCheckDBVersion)
        throw EKIVOException(
            format1(TranslateText(QStringLiteral("WRONG_DATABASE_VERSION"),
                                  QStringLiteral("Der angewählte Server: %s wird von Kivo-Office nicht unterstützt !")),
                    version));

    const rtl::FormatSettings &fs = rtl::programFormatSettings();
    // Read even when the check is switched off, so that Settings.DBVersion is filled either way.
    // With no entry the default 0.00 is below the required version, and the check reports the
    // database as too old.
    Settings.DBVersion = GetRegValue(QStringLiteral("MAIN"), QStringLiteral("DB_VERSION"), QStringLiteral("0.00"));
    if (FCheckDBVersion) {
        // The registry holds the version with a point. Where the program uses a comma, "1.42"
        // becomes "1,42", so that StrToFloat can read it with the same settings; the error texts
        // show this form too.
        if (fs.DecimalSeparator != u'.')
            Settings.DBVersion.replace(u'.', fs.DecimalSeparator);
        const double v = rtl::StrToFloat(Settings.DBVersion, fs);
        // The literal is written with a point, so it is parsed with point settings whatever the
        // program's own separator is.
        const double required = rtl::StrToFloat(QStringLiteral("1.42"), rtl::pointFormatSettings());
        // Only an equal version passes: 1.43 is reported as too new and 1.41 as too old.
        if (v > required)
            throw EDatabaseVersionToHigh(format1(
                TranslateText(QStringLiteral("DATABASE_VERSION_TOHIGH"), QStringLiteral("Datenbankversion %s zu neu")),
                Settings.DBVersion));
        if (v < required)
            throw EDatabaseVersionToLow(format1(
                TranslateText(QStringLiteral("DATABASE_VERSION_TOLOW"), QStringLiteral("Datenbankversion %s zu alt")),
                Settings.DBVersion));

        // FQuery is shared by the look-ups, so each user closes it before setting a new text and
        // again when done.
        FQuery->Close();
        FQuery->SQL().SetText(QStringLiteral("SHOW TABLES"));
        FQuery->Open();
        // The server names the result column after the schema. If the configured name does not
        // match it, the first column is taken, which holds the table names as well.
        const QString column = QStringLiteral("Tables_in_") + FActiveClient.sDatabase;
        db::Field *f = FQuery->FindField(column);
        if (!f && FQuery->FieldCount() > 0)
            f = &FQuery->Fields(0);
        QSet<QString> present;
        // Both sides are compared in upper case because the server's platform and settings decide
        // how table names are stored.
        for (FQuery->First(); !FQuery->Eof(); FQuery->Next())
            present.insert(f->AsString().toUpper());
        FQuery->Close();
        QStringList missing;
        for (std::string_view t : kRequiredTables) {
            // Built with an explicit length because a string_view need not end in a zero
            // character.
            const QString name = QString::fromLatin1(t.data(), qsizetype(t.size()));
            if (!present.contains(name.toUpper()))
                missing << name;
        }
        // All gaps are collected first, so that one message names every missing table.
        if (!missing.isEmpty())
            throw EKIVOException(format1(TranslateText(QStringLiteral("DATABASE_MISSING_TABLES"),
                                                       QStringLiteral("Folgende Tabellen fehlen<br><br>%s")),
                                         missing.join(QStringLiteral(", "))));
    }
    // Runs only after the checks have passed, and needs the open connection because it reads
    // REGISTRY.
    LoadBaseSettings();
}

void TKIVOClients::LoadBaseSettings()
{
    const QString mwst = QStringLiteral("MAIN\\MWST");
    const double defaults[4] = {0, 19, 7, 0};
    // The entries are named "0" to "3" after the VAT code. The defaults are doubles, which selects
    // the double form of GetRegValue; a missing entry for code 1 gives 19 percent.
    for (int i = 0; i < 4; ++i)
        Settings.VatTable[size_t(i)] = GetRegValue(mwst, QString::number(i), defaults[i]);
    Settings.AnchorCurrency = GetRegValue(QStringLiteral("MAIN"), QStringLiteral("LEITWAEHRUNG"), QStringLiteral("€"));
    // The cast of the default picks the 32-bit integer form among the GetRegValue overloads.
    Settings.GrossRounding =
        GetRegValue(QStringLiteral("MAIN\\BELEGE"), QStringLiteral("BRUTTO_RUNDUNG_WERT"), qint32(0));
    // Has to be set before TempDirectory, whose default is built from it: "/opt/kivo/" gives
    // "/opt/kivo/TMP/".
    Settings.MainDirectory = ProgramFolder();
    Settings.TempDirectory = GetRegValue(QStringLiteral("MAIN\\PFADE"), QStringLiteral("TMP_DIR"),
                                         Settings.MainDirectory + QStringLiteral("TMP/"));
}

void TKIVOClients::CloseDataSets()
{
    if (!FConnection || !FConnection->Connected())
        return;
    // The datasets stay registered after closing, so they are covered again after the next
    // connect.
    for (db::DataSet *ds : std::as_const(FDataSets))
        if (ds->Active())
            ds->Close();
}

void TKIVOClients::RegisterDataSet(db::DataSet *DataSet)
{
    // Null and repeated registrations are ignored. The list holds plain pointers it does not own,
    // so a dataset must be unregistered before it is destroyed, or CloseDataSets would use a
    // dangling pointer.
    if (DataSet && !FDataSets.contains(DataSet))
        FDataSets << DataSet;
}

void TKIVOClients::UnregisterDataSet(db::DataSet *DataSet)
{
    FDataSets.removeAll(DataSet);
}

// ---- factories ---------------------------------------------------------------------------------------------

std::unique_ptr<db::Query> TKIVOClients::GetQuery()
{
    // The new object gets the connection that is current at this moment. A later SetConnection
    // rebinds only the four internal queries, not objects handed out here.
    return std::make_unique<db::Query>(FConnection);
}

std::unique_ptr<db::Sql> TKIVOClients::GetSql()
{
    return std::make_unique<db::Sql>(FConnection);
}

std::unique_ptr<db::Script> TKIVOClients::GetScript()
{
    return std::make_unique<db::Script>(FConnection);
}

std::unique_ptr<db::Query> TKIVOClients::GetTable(const QString &TableName)
{
    // anchored at the very end: "$" alone would also match before a final line break
    static const QRegularExpression ident(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*")));
    // A table name cannot be passed as a query parameter, so it is checked before it is joined to
    // the SQL text. "KASSE_STANDORT" passes; an empty name, "2X" or "A B" throws.
    if (!ident.match(TableName).hasMatch())
        throw db::DbError(format1(QStringLiteral("Ungültiger Tabellenname: %s"), TableName));
    auto q = std::make_unique<db::Query>(FConnection);
    q->SQL().SetText(QStringLiteral("SELECT * FROM ") + TableName);
    // Handed over unopened; the caller opens it when the rows are needed.
    return q;
}

// ---- look-ups ----------------------------------------------------------------------------------------------

QString TKIVOClients::GetCityFromZipCode(const QString &ZipCode, const QString &Country, bool ShowInfo)
{
    // Postcode and country are trimmed and put in upper case, so " d " finds rows stored under
    // "D".
    const QString zip = ZipCode.trimmed().toUpper();
    FQuery->Close();
    FQuery->SQL().SetText(QStringLiteral("SELECT LAND,PLZ,NAME FROM PLZ WHERE LAND = :COUNTRY AND PLZ = :ZIP"));
    FQuery->ParamByName(QStringLiteral("COUNTRY")).SetAsString(Country.trimmed().toUpper());
    FQuery->ParamByName(QStringLiteral("ZIP")).SetAsString(zip);
    FQuery->Open();
    // The count and the city are taken before Close, and the messages follow it, so the shared
    // query is free again while a message is shown.
    const int rows = FQuery->RecordCount();
    QString city;
    if (rows == 1)
        city = FQuery->FieldByName(QStringLiteral("NAME")).AsString();
    FQuery->Close();
    if (rows > 1)
        ShowPlainMessage(ReplaceBreakTags(rtl::Format(
            QStringLiteral("Zur Postleitzahl %s wurden %s Städte ermittelt.<br>Eine eindeutige Zuordnung ist somit "
                           "nicht möglich"),
            {rtl::FormatArg(zip), rtl::FormatArg(QString::number(rows))})));
    else if (rows == 0 && ShowInfo)
        ShowPlainMessage(format1(QStringLiteral("Zur Postleitzahl %s konnte kein Ort ermittelt werden"), zip));
    return city;
}

int TKIVOClients::GetSerialNumberCount(qint32 ArticleId, const QString &Status)
{
    FQuery->Close();
    FQuery->SQL().SetText(
        QStringLiteral("SELECT COUNT(*) AS CNT FROM ARTIKEL_SERNUM WHERE ARTIKEL_ID=:ARTIKEL_ID AND STATUS=:STATUS"));
    FQuery->ParamByName(QStringLiteral("ARTIKEL_ID")).SetAsInteger(ArticleId);
    FQuery->ParamByName(QStringLiteral("STATUS")).SetAsString(Status);
    FQuery->Open();
    // COUNT without GROUP BY always returns exactly one row, so the field can be read without
    // testing for an empty result.
    const int n = FQuery->FieldByName(QStringLiteral("CNT")).AsInteger();
    FQuery->Close();
    return n;
}

bool TKIVOClients::GetJournalItemQuantity(qint32 JournalId, qint32 ArticleId, double &Quantity)
{
    FQuery->Close();
    FQuery->SQL().SetText(QStringLiteral("SELECT SUM(MENGE) AS JPOSQuantity FROM JOURNALPOS WHERE JOURNAL_ID= "
                                         ":JOURNAL_ID AND ARTIKEL_ID= :ITEM_ID"));
    FQuery->ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(JournalId);
    FQuery->ParamByName(QStringLiteral("ITEM_ID")).SetAsInteger(ArticleId);
    FQuery->Open();
    // SUM without GROUP BY returns one row even when no position matches, and its value is then
    // NULL. The result therefore tells that a row came back, not that positions exist.
    const bool one = FQuery->RecordCount() == 1;
    Quantity = one ? FQuery->FieldByName(QStringLiteral("JPOSQuantity")).AsFloat() : 0;
    FQuery->Close();
    return one;
}

QList<TKIVOComboItem> TKIVOClients::GetComboCashierPlaces()
{
    QList<TKIVOComboItem> items;
    FQuery->Close();
    FQuery->SQL().SetText(QStringLiteral("SELECT REC_ID, NAME FROM KASSE_STANDORT ORDER BY REC_ID"));
    FQuery->Open();
    // REC_ID travels with each name, so two locations with the same name can still be told apart.
    // A table without rows gives an empty list.
    for (FQuery->First(); !FQuery->Eof(); FQuery->Next())
        items << TKIVOComboItem(FQuery->FieldByName(QStringLiteral("NAME")).AsString(),
                                FQuery->FieldByName(QStringLiteral("REC_ID")).AsInteger());
    FQuery->Close();
    return items;
}

} // namespace kivo
