#pragma once
// TKIVOClients: the tenant object of the till. It knows the tenants of kivo15.cfg, opens the connection to the
// chosen one through the server-version gate and the schema checks, and serves the whole program with the
// logged-in user and rights, the REGISTRY settings with their change log, per-user values, number ranges, the
// chain values of its logs and the query objects on the tenant connection.
//
// The data module owns one instance (DM1->Clients) bound to its connection. Failures of the business operations
// come back as a Boolean (or empty) result with LastError (German text) and LastErrorCode; database errors of
// reads propagate as kivo::db::DbError.
//
// The class is implemented in several files of core/:
//   kivoclients.cpp          tenants, connection, checks, base settings, factories, look-ups
//   kivoclients_registry.cpp REGISTRY settings, change log, per-user values
//   kivoclients_local.cpp    remembered login in the per-machine store, serial ports
//   kivoclients_login.cpp    login and rights
//   kivoclients_numbers.cpp  number ranges
//   kivochain_clients.cpp    chain cipher and the chain values of REGISTRY_LOG and NUMMERN_LOG

#include "core/kivoglobals.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/mariadb.h"
#include "platform/db/query.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <stdexcept>

namespace kivo {

class IKIVOMessageBoxes;

// Base of the program's own exceptions: a German message text.
class EKIVOException : public std::runtime_error
{
public:
    explicit EKIVOException(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

// The schema version of the tenant database is newer or older than the one the till works with.
class EDatabaseVersionToHigh : public EKIVOException
{
public:
    using EKIVOException::EKIVOException;
};
class EDatabaseVersionToLow : public EKIVOException
{
public:
    using EKIVOException::EKIVOException;
};

// One tenant of kivo15.cfg.
struct TKIVOClientStructure
{
    QString sName;       // display name, selects the tenant
    QString sServer;     // database host
    QString sUser;       // database user
    QString sPassword;   // clear text, in memory only (the file holds it scrambled)
    QString sDatabase;   // schema name
    qint32 iPort = 3306; // TCP port
    QString sDBProvider = QStringLiteral("MySQL");
    bool UseSSL = false; // TLS with a checked server certificate and host name
    bool Test = false;   // test tenant (carried, nothing acts on it)
};

// VAT rates in percent by VAT code 0 to 3.
using TVATTable = std::array<double, 4>;

// Run-time values shared with the whole program.
struct TKIVOSettings
{
    QString DBVersion;       // MAIN\DB_VERSION of the last connect (decimal point replaced by the comma)
    QString ActiveUser;      // login name
    QString ActiveUserName;  // display name
    qint32 ActiveUserId = 0; // employee id
    qint32 ActiveUserGroupId = -1;
    double UserMaxDiscount = 0; // maximum line discount of the user
    bool TouchScreen = false;   // use the touch login
    QString RegUser;            // remembered login
    QString RegPassword;        // always empty: no password is remembered
    QString RegClient;          // remembered tenant
    QString RegStaffCard;
    QString StandortName; // the till's location
    qint32 StandortID = 0;
    bool LoginFromCard = false; // the next login is a staff-card login
    QString CardGUID;           // scanned staff-card code
    bool RegAutoLogin = false;
    QString AnchorCurrency;   // currency symbol
    qint32 GrossRounding = 0; // gross rounding value of documents
    TVATTable VatTable{0, 19, 7, 0};
    qint32 DefaultTaxCode = 0; // not set by the till
    QString Guid;              // not set by the till
    QString MainDirectory;     // program folder with a trailing "/"
    QString TempDirectory;     // temporary folder
    QString PublicDirectory;   // common documents + "Kivo-Office"
    qint32 ProxyPort = 3128;   // section UPDATE of kivo15.cfg (not used by the till)
    QString ProxyIp;
    QString ProxyUser;
    QString ProxyPass;
    QString Theme = QStringLiteral("Windows");
};

// One entry of a rights list (the till fills ModuleID, SubModuleID and Permissions).
struct TKIVOPermissions
{
    qint32 ModuleID = 0;
    qint32 SubModuleID = 0;
    QString ModuleName;
    QString SubModuleName;
    bool CanOpen = false;
    bool CanEdit = false;
    bool CanInsert = false;
    bool CanDelete = false;
    quint16 Permissions = 0;
    quint16 Mask = 0;
};

// A text with its number, for filling a combo box (text shown, number as the item's data).
using TKIVOComboItem = QPair<QString, qint32>;

class TKIVOClients
{
public:
    explicit TKIVOClients(db::Connection *Connection = nullptr);
    ~TKIVOClients();
    TKIVOClients(const TKIVOClients &) = delete;
    TKIVOClients &operator=(const TKIVOClients &) = delete;

    // ---- connection and tenants (kivoclients.cpp) -------------------------------------------------------

    db::Connection *Connection() const { return FConnection; }
    // Another connection is closed, kept, and the object's queries are bound to it.
    void SetConnection(db::Connection *Value);

    // Where message boxes of the tenant object go (the server warnings after connecting, the postcode look-up);
    // without one they are logged.
    void SetMessageBoxes(IKIVOMessageBoxes *Value) { FMessageBoxes = Value; }

    // kivo15.cfg in the program folder, else in <local application data>/Kivo-Office/<program folder name>/
    // (KIVOVersion 15); other versions look in the public folder, then the program folder. True when at least
    // one tenant was read.
    bool ReadClientsFromConfig();
    // Reads the tenants of FileName (empty: "kivo15.cfg") in Path (empty: the public folder), else of the same name
    // in the program folder. False when neither exists (the list is unchanged). A tenant whose port is not a
    // number is left out; its message is logged and kept in LastError.
    bool ReadClients(const QString &FileName = QString(), const QString &Path = QString());
    int ClientCount() const { return int(FClients.size()); }
    const QList<TKIVOClientStructure> &Clients() const { return FClients; }
    // The tenant names in list order; false when there is none.
    bool GetClientNames(QStringList &Names) const;

    // Chooses the tenant by its exact name or by zero-based index; clears ClientActive.
    bool SetConnect(const QString &ClientName);
    bool SetConnect(int Index);
    const TKIVOClientStructure &ActiveClient() const { return FActiveClient; }

    // Opens the connection to ActiveClient and runs the after-connect check. False leaves the reason in
    // LastError / LastErrorCode ("DATABASE_VERSION_TO_HIGH", "DATABASE_VERSION_TO_LOW", or empty).
    bool Connect();

    // The server version gate. Version is the server's version text ("10.6.12-MariaDB-log"), FullVersion its full
    // description; answers whether the server is supported and sets Deprecated.
    static bool CheckServerVersion(const QString &Version, const QString &FullVersion, bool &Deprecated);

    // Closes every open dataset that was registered with the object (the shared datasets of the data module).
    void CloseDataSets();
    void RegisterDataSet(db::DataSet *DataSet);
    void UnregisterDataSet(db::DataSet *DataSet);

    // Loads VatTable, AnchorCurrency, GrossRounding, MainDirectory and TempDirectory.
    void LoadBaseSettings();

    const QString &LastError() const { return FLastError; }
    void SetLastError(const QString &Value) { FLastError = Value; }
    const QString &LastErrorCode() const { return FLastErrorCode; }
    void SetLastErrorCode(const QString &Value) { FLastErrorCode = Value; }

    bool DBDeprecated() const { return FDBDeprecated; }
    bool CheckDBVersion() const { return FCheckDBVersion; }
    void SetCheckDBVersion(bool Value) { FCheckDBVersion = Value; }
    bool LocalRegistry() const { return FLocalRegistry; }
    void SetLocalRegistry(bool Value) { FLocalRegistry = Value; }
    qint32 KIVOVersion() const { return FKIVOVersion; }
    void SetKIVOVersion(qint32 Value) { FKIVOVersion = Value; }
    qint32 MinDBMinor() const { return FMinDBMinor; }
    qint32 MinDBMajor() const { return FMinDBMajor; }
    qint32 MaxDBMinor() const { return FMaxDBMinor; }
    qint32 MaxDBMajor() const { return FMaxDBMajor; }
    const QString &ConfigGuid() const { return FGuid; }
    const QString &InstallPath() const { return FInstallPath; }
    const QString &PublicDirectory() const { return FPublicDirectory; }

    // ---- factories (kivoclients.cpp): new objects on the tenant connection; the caller owns them and frees
    // them before the tenant object goes.
    std::unique_ptr<db::Query> GetQuery();
    std::unique_ptr<db::Sql> GetSql();
    std::unique_ptr<db::Script> GetScript();
    // A query over all rows of one table (TableName: letters, digits and "_" only).
    std::unique_ptr<db::Query> GetTable(const QString &TableName);

    // ---- look-ups (kivoclients.cpp) ---------------------------------------------------------------------

    // The city of a postcode; several or no city: empty (with a message box for several, and for none when
    // ShowInfo).
    QString GetCityFromZipCode(const QString &ZipCode, const QString &Country, bool ShowInfo);
    int GetSerialNumberCount(qint32 ArticleId, const QString &Status);
    bool GetJournalItemQuantity(qint32 JournalId, qint32 ArticleId, double &Quantity);
    // The till locations (NAME, REC_ID) ordered by REC_ID.
    QList<TKIVOComboItem> GetComboCashierPlaces();

    // ---- REGISTRY settings, change log, per-user values (kivoclients_registry.cpp) -------------------------
    // Reads answer the default when there is no row. Writes store only a changed value; with Log a change first
    // appends the old value to REGISTRY_LOG, in one transaction with the update. A new row is never logged.
    // A write answers false with LastError when the database refused it (nothing was changed then).

    bool RegKeyExists(const QString &Key, const QString &Name);
    bool DeleteRegKey(const QString &Key, const QString &Name);

    bool GetRegValue(const QString &Key, const QString &Name, bool Default);
    QString GetRegValue(const QString &Key, const QString &Name, const QString &Default);
    qint32 GetRegValue(const QString &Key, const QString &Name, qint32 Default);
    double GetRegValue(const QString &Key, const QString &Name, double Default);
    qint64 GetRegValue(const QString &Key, const QString &Name, qint64 Default);
    // A string literal would otherwise pick the Boolean form.
    QString GetRegValue(const QString &Key, const QString &Name, const char *Default) = delete;
    QString GetRegValueLong(const QString &Key, const QString &Name, const QString &Default);

    bool setRegValue(const QString &Key, const QString &Name, const QString &Value, bool Log);
    bool setRegValue(const QString &Key, const QString &Name, bool Value, bool Log);
    bool setRegValue(const QString &Key, const QString &Name, qint32 Value, bool Log);
    bool setRegValue(const QString &Key, const QString &Name, double Value, bool Log);
    bool setRegValue(const QString &Key, const QString &Name, qint64 Value, bool Log);
    bool setRegValue(const QString &Key, const QString &Name, const char *Value, bool Log) = delete;
    bool setRegValueLong(const QString &Key, const QString &Name, const QString &Value, bool Log);

    // Appends one REGISTRY_LOG row with the old value of (Key, Name), chained to the newest log row. Runs inside
    // the caller's transaction when there is one. Throws db::DbError.
    void LogRegValue(const QString &Key, const QString &Name, const QString &OldValue, qint32 ValueType,
                     TKIVOLogType LogType);
    void LogRegValue(const QString &Key, const QString &Name, bool OldValue, qint32 ValueType, TKIVOLogType LogType);
    void LogRegValue(const QString &Key, const QString &Name, qint32 OldValue, qint32 ValueType, TKIVOLogType LogType);
    void LogRegValue(const QString &Key, const QString &Name, double OldValue, qint32 ValueType, TKIVOLogType LogType);
    void LogRegValueLong(const QString &Key, const QString &Name, const QString &OldValue, qint32 ValueType,
                         TKIVOLogType LogType);
    static QString GetLogRegSql(TKIVORegValueLogType Kind);
    static QString GetLogRegText(TKIVOLogType LogType);

    // The logged-in user's display name, else the login name: the name of every log row of this object.
    QString GetUserName() const;
    // "USERSETTINGS\" + login name [+ "\" + Key]; empty when no user is logged in.
    QString GetUserKey(const QString &Key) const;

    qint32 GetUserValue(const QString &Key, const QString &Name, qint32 Default);
    bool GetUserValue(const QString &Key, const QString &Name, bool Default);
    QString GetUserValue(const QString &Key, const QString &Name, const QString &Default);
    double GetUserValue(const QString &Key, const QString &Name, double Default);
    qint64 GetUserValue(const QString &Key, const QString &Name, qint64 Default);
    QString GetUserValue(const QString &Key, const QString &Name, const char *Default) = delete;
    QString GetUserValueLong(const QString &Key, const QString &Name, const QString &Default);
    // Never logged. False when nothing was stored: no user is logged in (LastError untouched), or the database
    // refused the write (LastError says why).
    bool setUserValue(const QString &Key, const QString &Name, qint32 Value);
    bool setUserValue(const QString &Key, const QString &Name, bool Value);
    bool setUserValue(const QString &Key, const QString &Name, const QString &Value);
    bool setUserValue(const QString &Key, const QString &Name, double Value);
    bool setUserValue(const QString &Key, const QString &Name, qint64 Value);
    bool setUserValue(const QString &Key, const QString &Name, const char *Value) = delete;
    bool setUserValueLong(const QString &Key, const QString &Name, const QString &Value);

    // The registry row query: one REGISTRY row with its chain text HASHSTRING.
    db::Query &RegistryQuery() { return *FRegistryQuery; }

    // ---- per-machine store (kivoclients_local.cpp) ---------------------------------------------------------

    // Remembered tenant, login name and theme from registry.kivo into Settings.
    void ReadUserConfigRegistry();
    // Settings.RegUser, RegClient and Theme into registry.kivo (a remembered password is removed).
    void WriteUserConfigRegistry();
    // The serial ports offered in the settings: "COM1".."COM16" whose device node exists.
    static QStringList ReadSerialPorts();
    // The hex scrambler of kivo15.cfg passwords (an empty key is the installation's default key).
    static QString EncodeString(const QString &Text, const QString &Key = QString());
    static QString DecodeString(const QString &Text, const QString &Key = QString());

    // ---- login and rights (implemented in kivoclients_login.cpp) -------------------------------------------

    // Logs the user in by name and password, or by staff card when Settings.LoginFromCard (code in
    // Settings.CardGUID). False with the reason in LastError. SaveLogin goes to Settings.RegAutoLogin; no
    // password is stored.
    bool Login(const QString &UserName, const QString &Password, bool SaveLogin);
    bool ClientActive() const { return FClientActive; }

    // The rights word of (module, submodule): group 1 has every right; a user row replaces the group's word.
    quint16 GetPermissions(qint32 ModulID, qint32 SubModulID) const;
    // CanOpenModul always asks submodule 0.
    bool CanOpenModul(qint32 ModulID, qint32 SubModulID) const;
    bool CanEdit(qint32 ModulID, qint32 SubModulID) const;
    bool CanInsert(qint32 ModulID, qint32 SubModulID) const;
    bool CanDelete(qint32 ModulID, qint32 SubModulID) const;
    bool CanEKView(qint32 ModulID, qint32 SubModulID) const;
    bool CanEKEdit(qint32 ModulID, qint32 SubModulID) const;
    bool CanImport(qint32 ModulID, qint32 SubModulID) const;
    bool CanExport(qint32 ModulID, qint32 SubModulID) const;
    bool CanFinish(qint32 ModulID, qint32 SubModulID) const;
    bool CanPrint(qint32 ModulID, qint32 SubModulID) const;
    bool CanEditPrintForm(qint32 ModulID, qint32 SubModulID) const;
    bool CanAssign(qint32 ModulID, qint32 SubModulID) const;
    const QList<TKIVOPermissions> &GroupPermissions() const { return FGroupPermissions; }
    const QList<TKIVOPermissions> &UserPermissions() const { return FUserPermissions; }

    // ---- number ranges (implemented in kivoclients_numbers.cpp) --------------------------------------------

    // Draws the next number of range Source under MainKey ("MAIN\NUMBERS" folds sources 11 to 19 into 10) for
    // document JournalId (-1 for none); the draw is atomic across tills. Throws db::DbError when it fails.
    qint64 IncrementNumberRange(qint32 Source, const QString &MainKey, qint32 JournalId);
    // The same, formatted with the range's mask; SourceName names a row this call creates (empty: the source).
    QString IncrementStringNumberRange(qint32 Source, const QString &MainKey, const QString &SourceName,
                                       qint32 JournalId);
    // The mask of Source under "MAIN\NUMBERS"; creates the range when missing.
    QString GetNumberFormat(qint32 Source);
    // Appends the NUMMERN_LOG row of a drawn number (only the logged sources).
    void LogNumberRange(qint32 Source, qint32 RecId, const QString &Number);

    // ---- hash chains (implemented in kivochain_clients.cpp) ------------------------------------------------

    // E: the chain cipher (Blowfish CFB-8 of the Windows-1252 bytes, as Base64).
    QString CryptHashString(const QString &Text);
    // Takes the server lock under which rows of the chained log Table are appended. The caller holds it from
    // reading the previous row until the new row is committed. Throws db::DbError when it cannot be had.
    std::unique_ptr<db::NamedLock> LockChain(const QString &Table);
    // HASHSUM of a new REGISTRY_LOG row for the REGISTRY row whose V1 text (column HASHSTRING of the registry
    // query) is given, chained to the newest REGISTRY_LOG row ("$$" when there is none); kept in FHash.
    QString SetRegistryLogHash(const QString &RegistryHashString);
    // HASHSUM of a new NUMMERN_LOG row with these values, chained to the newest NUMMERN_LOG row.
    QString GetNumberLogHash(qint32 Source, qint32 JournalId, const QString &Number, const QDateTime &Created,
                             const QString &UserName);
    const QString &Hash() const { return FHash; }

    // Run-time values shared with the whole program.
    TKIVOSettings Settings;

private:
    void ConnectionAfterConnect();
    void BindQueries();
    static QString ProgramFolder();
    static QString ProgramFolderName();
    static QString ProgramPath();

    // Registry helpers (kivoclients_registry.cpp).
    enum class RegRow { None, One, Several };
    RegRow OpenRegRow(const QString &Key, const QString &Name);
    struct RegWrite;
    bool WriteRegValue(const QString &Key, const QString &Name, const RegWrite &W, bool Log);
    bool FailWrite(const QString &Key, const QString &Name, const QString &Why);
    void AppendRegistryLog(const QString &Key, const QString &Name, TKIVORegValueLogType Kind, const QVariant &OldValue,
                           qint32 ValueType, TKIVOLogType LogType);

    db::Connection *FConnection = nullptr;
    IKIVOMessageBoxes *FMessageBoxes = nullptr;
    std::unique_ptr<db::Query> FQuery;         // look-ups, login, rights, number ranges
    std::unique_ptr<db::Sql> FLogSql;          // inserts into REGISTRY_LOG and NUMMERN_LOG
    std::unique_ptr<db::Query> FLogQuery;      // newest log row of a chain
    std::unique_ptr<db::Query> FRegistryQuery; // one REGISTRY row
    QList<TKIVOClientStructure> FClients;
    TKIVOClientStructure FActiveClient;
    QString FLastError;
    QString FLastErrorCode;
    QList<TKIVOPermissions> FGroupPermissions;
    QList<TKIVOPermissions> FUserPermissions;
    bool FClientActive = false;
    QString FDBConfig;
    QString FInstallPath;
    QString FPublicDirectory;
    QString FGuid;
    QString FHash;
    QString FAppName;
    QString FWinUserName;
    QString FMachineName;
    qint32 FMinDBMinor = 1, FMinDBMajor = 5, FMaxDBMinor = 7, FMaxDBMajor = 5;
    qint32 FKIVOVersion = 15;
    bool FCheckDBVersion = true;
    bool FLocalRegistry = true;
    bool FDBDeprecated = false;
    QList<db::DataSet *> FDataSets;
};

} // namespace kivo
