#pragma once
// The TSE layer: the one place that calls the TSE library (platform/worm/worm.h). Everything else talks to the
// TSE through these classes.
//
//   WormStore store(QStringLiteral("D"));                 // worm_init on "D:"; EWormException 3 without a TSE
//   if (!store.info().hasPassedSelftest()) store.tse_runSelfTest(clientId);
//   TransactionResult r = store.transaction_start(clientId, "Kassenbeleg-V1");
//   ...                                                    // the destructor ends the session (worm_cleanup)
//
// Every operation that calls the library raises EWormException with the library's code when it is not 0 and then
// changes nothing of its result. A missing info or response object raises a plain std::runtime_error. A store is
// one session for one operation; it is used from one thread.
//
// Texts that the library takes as 8-bit text (client ids, PINs, process types) are QByteArray. Process data go to
// the TSE as ASCII: every character outside 7-bit ASCII becomes "?" (AsciiData), and that is the text it signs.
//
// This library sits below the data module: it links the TSE library and Qt Core, nothing of the till.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <string>

struct WormContext;
struct WormInfoObject;
struct WormTransactionResponseObject;

namespace kivo {

// An error code of the TSE library; the message is "TSE Fehler: " followed by the code's text.
class EWormException : public std::exception
{
public:
    explicit EWormException(qint32 ACode);
    qint32 ErrorCode;
    const QString &Message() const { return FMessage; }
    const char *what() const noexcept override { return FWhat.c_str(); }
    // The text of a code ("No error." for 0, empty for 2); codes outside the table get a text of their own.
    static QString ErrorText(qint32 Code);

private:
    QString FMessage;
    std::string FWhat;
};

// Users for login and logout.
enum class WormUserId { Unauthenticated = 0, Admin = 1, TimeAdmin = 2 };

// The result of a transaction call.
struct TransactionResult
{
    qint64 logTime = 0;      // the TSE's log time, seconds since 1970-01-01 (UTC)
    QByteArray serialNumber; // Base64 of the upper-case hexadecimal text of the serial number
    qint64 signatureCounter = 0;
    QByteArray signature; // upper-case hexadecimal text
    qint64 transactionNumber = 0;
};

struct WormFlashHealthSummary
{
    quint32 uncorrectableEccErrors = 0;
    quint8 percentageRemainingSpareBlocks = 0;
    quint8 percentageRemainingEraseCounts = 0;
    quint8 percentageRemainingTenYearsDataRetention = 0;
    bool needsReplacement = false;
};

// Status and identity of the TSE, as last refreshed.
class WormInfo
{
public:
    explicit WormInfo(::WormContext *worm_context); // makes the info object and refreshes it once
    ~WormInfo();
    WormInfo(const WormInfo &) = delete;
    WormInfo &operator=(const WormInfo &) = delete;

    void Refresh();

    quint32 capacity() const;
    quint32 size() const;
    quint32 createdSignatures() const;
    quint32 maxSignatures() const;
    quint32 remainingSignatures() const;
    quint32 registeredClients() const;
    quint32 maxRegisteredClients() const;
    quint32 startedTransactions() const;
    quint32 maxStartedTransactions() const;
    quint32 maxTimeSynchronizationDelay() const;
    quint32 maxUpdateDelay() const;
    quint32 timeUntilNextSelfTest() const;
    quint64 tarExportSize() const;
    quint64 tarExportSizeInSectors() const;
    bool hasValidTime() const;
    bool hasPassedSelftest() const;
    bool isCtssInterfaceActive() const;
    bool isExportEnabledIfCspTestFails() const;
    bool isDataImportInProgress() const;
    bool isDevelopmentFirmware() const;
    bool hasChangedPuk() const;
    bool hasChangedAdminPin() const;
    bool hasChangedTimeAdminPin() const;
    bool isInitialized() const;
    bool isDecommisioned() const;
    // Upper-case hexadecimal text; with AsBase64 the Base64 text of that hexadecimal text.
    QString tseSerialNumber(bool AsBase64 = false) const;
    QString tsePublicKey(bool AsBase64 = false) const;
    QString tseDescription() const;
    QString formFactor() const;
    QString customizationIdentifier() const;
    QString hardwareVersion() const; // "major.minor.patch"
    QString softwareVersion() const;
    QDateTime certificateExpirationDate() const; // the seconds as they are, in UTC

    ::WormInfoObject *info = nullptr;

    // "major.minor.patch" of a packed version value.
    static QString VersionText(quint32 Value);
};

// The result object of one transaction call.
class WormTransactionResponse
{
public:
    explicit WormTransactionResponse(::WormContext *worm_context);
    ~WormTransactionResponse();
    WormTransactionResponse(const WormTransactionResponse &) = delete;
    WormTransactionResponse &operator=(const WormTransactionResponse &) = delete;

    ::WormTransactionResponseObject *response_pointer() const { return Fresponse_pointer; }
    quint64 TransactionNumber() const;
    quint64 TransactionLogTime() const;
    quint64 TransactionSignatureCounter() const;
    QString TransactionSerialNumber(bool AsBase64 = false) const;
    QString TransactionSignature(bool AsBase64 = false) const;

private:
    ::WormTransactionResponseObject *Fresponse_pointer = nullptr;
};

// The export callback: appends the chunk to the QByteArray passed as callback data; 0, or 1 when that failed.
extern "C" int WormExportCallback(const unsigned char *chunk, unsigned int chunkLength, void *callbackData);

// One open session with the TSE at a drive letter.
class WormStore
{
public:
    // worm_init on the drive letter followed by ":"; IsDebug has no effect.
    explicit WormStore(const QString &driveLetter, bool IsDebug = false);
    ~WormStore();
    WormStore(const WormStore &) = delete;
    WormStore &operator=(const WormStore &) = delete;

    // The store's own info, refreshed.
    WormInfo &info();

    static QString version();
    static QString signatureAlgorithm();
    static QString logTimeFormat();

    void user_login(WormUserId id, const QByteArray &pin);
    void user_logout(WormUserId id);
    void tse_setup(const QByteArray &credentialSeed, const QByteArray &adminPuk, const QByteArray &adminPin,
                   const QByteArray &timeAdminPin, const QByteArray &clientId);
    void tse_registerClient(const QByteArray &clientId);
    void tse_deregisterClient(const QByteArray &clientId);
    void tse_runSelfTest(const QByteArray &clientId);
    // The registered clients (at most 17, in the TSE's order).
    QStringList tse_listRegisteredClients();
    bool clientExists(const QByteArray &client);
    // Every registered client, read page by page (the TSE answers 17 a call).
    QStringList allRegisteredClients();
    // Sets the TSE's time to the current time in UTC.
    void tse_updateTime();
    void tse_updateTime(qint64 UnixSeconds);

    TransactionResult transaction_start(const QByteArray &clientId, const QByteArray &processType);
    TransactionResult transaction_update(const QByteArray &clientId, quint64 transactionNumber, const QString &Data,
                                         const QByteArray &processType);
    TransactionResult transaction_finish(const QByteArray &clientId, quint64 transactionNumber, const QString &Data,
                                         const QByteArray &processType);
    TransactionResult transaction_lastResponse(const QByteArray &clientId);
    // The numbers of the transactions the client has started and not finished, lowest first (those a killed or
    // cut-off till left open); an empty clientId lists every client's. A client that is not registered raises 4113.
    QList<quint64> transaction_listStartedTransactions(const QByteArray &clientId);

    QByteArray getLogMessageCertificateAsString();
    void getLogMessageCertificate(const QString &Filename);
    void export_tar(const QString &Filename);
    void export_tar_filtered_transaction(quint64 transactionNumberStart, quint64 transactionNumberEnd,
                                         const QByteArray &clientId, const QString &Filename);
    void export_tar_filtered_time(quint64 startDate, quint64 endDate, const QByteArray &clientId,
                                  const QString &Filename);
    WormFlashHealthSummary flashHealthSummary();

    void tse_ctss_enable();
    void tse_ctss_disable();
    void tse_decommission();
    void tse_factoryReset();
    void tse_initialize();
    void tse_enableExportIfCspTestFails();
    void tse_disableExportIfCspTestFails();

    ::WormContext *worm_context = nullptr;

    // The process data as the TSE receives them: ASCII, "?" for every other character.
    static QByteArray AsciiData(const QString &Data);

private:
    TransactionResult Transaction(int Kind, const QByteArray &clientId, quint64 transactionNumber, const QString &Data,
                                  const QByteArray &processType);
    static void SaveExport(const QByteArray &Data, const QString &Filename);

    std::unique_ptr<WormInfo> FInfo;
};

// Upper-case hexadecimal text of bytes, two digits a byte.
QString WormHex(const unsigned char *Data, int Length);

} // namespace kivo
