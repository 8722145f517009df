// WormStore, WormInfo and WormTransactionResponse over the TSE library.
#include "fiscal/tse/wormstore.h"

#include "platform/worm/worm.h"

#include <QLoggingCategory>
#include <QSaveFile>

#include <stdexcept>
#include <vector>

Q_LOGGING_CATEGORY(lcTse, "kivo.fiscal.tse")

namespace kivo {

namespace {

void check(int code)
{
    if (code != 0)
        throw EWormException(code);
}

QString hexOrBase64(const QString &hex, bool asBase64)
{
    return asBase64 ? QString::fromLatin1(hex.toLatin1().toBase64()) : hex;
}

template <typename Getter> QString bytesHex(Getter get)
{
    const unsigned char *p = nullptr;
    int n = 0;
    get(&p, &n);
    return p && n > 0 ? WormHex(p, n) : QString();
}

enum { kStart, kUpdate, kFinish, kLast };

} // namespace

QString WormHex(const unsigned char *Data, int Length)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(Data), Length).toHex().toUpper());
}

// ---- WormInfo -----------------------------------------------------------------------------------------------

WormInfo::WormInfo(::WormContext *worm_context)
{
    info = worm_info_new(worm_context);
    if (!info)
        throw std::runtime_error("Fehler beim initialisieren des WormInfo Objekts.");
    Refresh();
}

WormInfo::~WormInfo()
{
    worm_info_free(info);
}

void WormInfo::Refresh()
{
    check(worm_info_read(info));
}

quint32 WormInfo::capacity() const
{
    return worm_info_capacity(info);
}
quint32 WormInfo::size() const
{
    return worm_info_size(info);
}
quint32 WormInfo::createdSignatures() const
{
    return worm_info_createdSignatures(info);
}
quint32 WormInfo::maxSignatures() const
{
    return worm_info_maxSignatures(info);
}
quint32 WormInfo::remainingSignatures() const
{
    return worm_info_remainingSignatures(info);
}
quint32 WormInfo::registeredClients() const
{
    return worm_info_registeredClients(info);
}
quint32 WormInfo::maxRegisteredClients() const
{
    return worm_info_maxRegisteredClients(info);
}
quint32 WormInfo::startedTransactions() const
{
    return worm_info_startedTransactions(info);
}
quint32 WormInfo::maxStartedTransactions() const
{
    return worm_info_maxStartedTransactions(info);
}
quint32 WormInfo::maxTimeSynchronizationDelay() const
{
    return worm_info_maxTimeSynchronizationDelay(info);
}
quint32 WormInfo::maxUpdateDelay() const
{
    return worm_info_maxUpdateDelay(info);
}
quint32 WormInfo::timeUntilNextSelfTest() const
{
    return worm_info_timeUntilNextSelfTest(info);
}
quint64 WormInfo::tarExportSize() const
{
    return worm_info_tarExportSize(info);
}
quint64 WormInfo::tarExportSizeInSectors() const
{
    return worm_info_tarExportSizeInSectors(info);
}
bool WormInfo::hasValidTime() const
{
    return worm_info_hasValidTime(info) != 0;
}
bool WormInfo::hasPassedSelftest() const
{
    return worm_info_hasPassedSelfTest(info) != 0;
}
bool WormInfo::isCtssInterfaceActive() const
{
    return worm_info_isCtssInterfaceActive(info) != 0;
}
bool WormInfo::isExportEnabledIfCspTestFails() const
{
    return worm_info_isExportEnabledIfCspTestFails(info) != 0;
}
bool WormInfo::isDataImportInProgress() const
{
    return worm_info_isDataImportInProgress(info) != 0;
}
bool WormInfo::isDevelopmentFirmware() const
{
    return worm_info_isDevelopmentFirmware(info) != 0;
}
bool WormInfo::hasChangedPuk() const
{
    return worm_info_hasChangedPuk(info) != 0;
}
bool WormInfo::hasChangedAdminPin() const
{
    return worm_info_hasChangedAdminPin(info) != 0;
}
bool WormInfo::hasChangedTimeAdminPin() const
{
    return worm_info_hasChangedTimeAdminPin(info) != 0;
}
bool WormInfo::isInitialized() const
{
    return worm_info_initializationState(info) == WORM_INIT_INITIALIZED;
}
bool WormInfo::isDecommisioned() const
{
    return worm_info_initializationState(info) == WORM_INIT_DECOMMISSIONED;
}

QString WormInfo::tseSerialNumber(bool AsBase64) const
{
    return hexOrBase64(bytesHex([this](const unsigned char **p, int *n) { worm_info_tseSerialNumber(info, p, n); }),
                       AsBase64);
}

QString WormInfo::tsePublicKey(bool AsBase64) const
{
    return hexOrBase64(bytesHex([this](const unsigned char **p, int *n) { worm_info_tsePublicKey(info, p, n); }),
                       AsBase64);
}

QString WormInfo::tseDescription() const
{
    return QString::fromLatin1(worm_info_tseDescription(info));
}

QString WormInfo::formFactor() const
{
    return QString::fromLatin1(worm_info_formFactor(info));
}

QString WormInfo::customizationIdentifier() const
{
    const unsigned char *p = nullptr;
    int n = 0;
    worm_info_customizationIdentifier(info, &p, &n);
    return p && n > 0 ? QString::fromLatin1(reinterpret_cast<const char *>(p), n) : QString();
}

QString WormInfo::VersionText(quint32 Value)
{
    return QStringLiteral("%1.%2.%3").arg(Value >> 16).arg((Value >> 8) & 0xFF).arg(Value & 0xFF);
}

QString WormInfo::hardwareVersion() const
{
    return VersionText(worm_info_hardwareVersion(info));
}

QString WormInfo::softwareVersion() const
{
    return VersionText(worm_info_softwareVersion(info));
}

QDateTime WormInfo::certificateExpirationDate() const
{
    return QDateTime::fromSecsSinceEpoch(worm_info_certificateExpirationDate(info), Qt::UTC);
}

// ---- WormTransactionResponse ---------------------------------------------------------------------------------

WormTransactionResponse::WormTransactionResponse(::WormContext *worm_context)
{
    Fresponse_pointer = worm_transaction_response_new(worm_context);
    if (!Fresponse_pointer)
        throw std::runtime_error("Fehler beim initialisieren des TransactionResponse Objekts.");
}

WormTransactionResponse::~WormTransactionResponse()
{
    worm_transaction_response_free(Fresponse_pointer);
}

quint64 WormTransactionResponse::TransactionNumber() const
{
    return worm_transaction_response_transactionNumber(Fresponse_pointer);
}

quint64 WormTransactionResponse::TransactionLogTime() const
{
    return worm_transaction_response_logTime(Fresponse_pointer);
}

quint64 WormTransactionResponse::TransactionSignatureCounter() const
{
    return worm_transaction_response_signatureCounter(Fresponse_pointer);
}

QString WormTransactionResponse::TransactionSerialNumber(bool AsBase64) const
{
    return hexOrBase64(bytesHex([this](const unsigned char **p, int *n) {
                           worm_transaction_response_serialNumber(Fresponse_pointer, p, n);
                       }),
                       AsBase64);
}

QString WormTransactionResponse::TransactionSignature(bool AsBase64) const
{
    return hexOrBase64(bytesHex([this](const unsigned char **p, int *n) {
                           worm_transaction_response_signature(Fresponse_pointer, p, n);
                       }),
                       AsBase64);
}

// ---- export callback ------------------------------------------------------------------------------------------

extern "C" int WormExportCallback(const unsigned char *chunk, unsigned int chunkLength, void *callbackData)
{
    try {
        static_cast<QByteArray *>(callbackData)->append(reinterpret_cast<const char *>(chunk), qsizetype(chunkLength));
        return 0;
    } catch (...) {
        return 1;
    }
}

// ---- WormStore ------------------------------------------------------------------------------------------------

WormStore::WormStore(const QString &driveLetter, bool IsDebug)
{
    Q_UNUSED(IsDebug);
    const QByteArray path = (driveLetter + QLatin1Char(':')).toLatin1();
    check(worm_init(&worm_context, path.constData()));
    try {
        FInfo = std::make_unique<WormInfo>(worm_context);
    } catch (...) {
        worm_cleanup(worm_context);
        worm_context = nullptr;
        throw;
    }
}

WormStore::~WormStore()
{
    const int rc = worm_cleanup(worm_context);
    if (rc != 0)
        qCWarning(lcTse) << "worm_cleanup answered" << rc;
    FInfo.reset();
}

WormInfo &WormStore::info()
{
    FInfo->Refresh();
    return *FInfo;
}

QString WormStore::version()
{
    return QString::fromLatin1(worm_getVersion());
}

QString WormStore::signatureAlgorithm()
{
    return QString::fromLatin1(worm_signatureAlgorithm());
}

QString WormStore::logTimeFormat()
{
    return QString::fromLatin1(worm_logTimeFormat());
}

void WormStore::user_login(WormUserId id, const QByteArray &pin)
{
    int remaining = -1;
    check(worm_user_login(worm_context, static_cast<::WormUserId>(id), pin.constData(), int(pin.size()), &remaining));
}

void WormStore::user_logout(WormUserId id)
{
    check(worm_user_logout(worm_context, static_cast<::WormUserId>(id)));
}

void WormStore::tse_setup(const QByteArray &credentialSeed, const QByteArray &adminPuk, const QByteArray &adminPin,
                          const QByteArray &timeAdminPin, const QByteArray &clientId)
{
    check(worm_tse_setup(worm_context, credentialSeed.constData(), int(credentialSeed.size()), adminPuk.constData(),
                         int(adminPuk.size()), adminPin.constData(), int(adminPin.size()), timeAdminPin.constData(),
                         int(timeAdminPin.size()), clientId.constData()));
}

void WormStore::tse_registerClient(const QByteArray &clientId)
{
    check(worm_tse_registerClient(worm_context, clientId.constData()));
}

void WormStore::tse_deregisterClient(const QByteArray &clientId)
{
    check(worm_tse_deregisterClient(worm_context, clientId.constData()));
}

void WormStore::tse_runSelfTest(const QByteArray &clientId)
{
    check(worm_tse_runSelfTest(worm_context, clientId.constData()));
}

namespace {

// One page of the client list from toSkip on.
QStringList ClientPage(::WormContext *Context, int toSkip)
{
    // 531 bytes: a 4-byte little-endian count, then 17 slots of 30 characters and a terminating zero
    static_assert(sizeof(WormRegisteredClients) == 531);
    unsigned char buffer[531] = {};
    check(worm_tse_listRegisteredClients(Context, toSkip, reinterpret_cast<WormRegisteredClients *>(buffer)));
    const quint32 count =
        quint32(buffer[0]) | quint32(buffer[1]) << 8 | quint32(buffer[2]) << 16 | quint32(buffer[3]) << 24;
    QStringList list;
    for (quint32 i = 0; i < count && i < 17; ++i) {
        const char *slot = reinterpret_cast<const char *>(buffer + 4 + i * 31);
        list << QString::fromLatin1(slot, qsizetype(qstrnlen(slot, 31)));
    }
    return list;
}

} // namespace

QStringList WormStore::tse_listRegisteredClients()
{
    return ClientPage(worm_context, 0);
}

QStringList WormStore::allRegisteredClients()
{
    QStringList all;
    for (;;) {
        const QStringList page = ClientPage(worm_context, int(all.size()));
        all += page;
        if (page.size() < WORM_CLIENT_ID_SLOTS || all.size() >= 100000)
            return all;
    }
}

bool WormStore::clientExists(const QByteArray &client)
{
    return tse_listRegisteredClients().contains(QString::fromLatin1(client));
}

void WormStore::tse_updateTime()
{
    // the TSE keeps true UTC
    tse_updateTime(QDateTime::currentSecsSinceEpoch());
}

void WormStore::tse_updateTime(qint64 UnixSeconds)
{
    check(worm_tse_updateTime(worm_context, quint64(UnixSeconds)));
}

QByteArray WormStore::AsciiData(const QString &Data)
{
    QByteArray out;
    out.reserve(Data.size());
    for (const char32_t c : Data.toUcs4())
        out.append(c < 0x80 ? char(c) : '?');
    return out;
}

TransactionResult WormStore::Transaction(int Kind, const QByteArray &clientId, quint64 transactionNumber,
                                         const QString &Data, const QByteArray &processType)
{
    WormTransactionResponse response(worm_context);
    const QByteArray bytes = AsciiData(Data);
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    int rc = 0;
    switch (Kind) {
    case kStart:
        rc = worm_transaction_start(worm_context, clientId.constData(), nullptr, 0, processType.constData(),
                                    response.response_pointer());
        break;
    case kUpdate:
        rc = worm_transaction_update(worm_context, clientId.constData(), transactionNumber, data, quint64(bytes.size()),
                                     processType.constData(), response.response_pointer());
        break;
    case kFinish:
        rc = worm_transaction_finish(worm_context, clientId.constData(), transactionNumber, data, quint64(bytes.size()),
                                     processType.constData(), response.response_pointer());
        break;
    default:
        rc = worm_transaction_lastResponse(worm_context, clientId.constData(), response.response_pointer());
        break;
    }
    check(rc);
    TransactionResult r;
    r.transactionNumber = qint64(response.TransactionNumber());
    r.logTime = qint64(response.TransactionLogTime());
    r.serialNumber = response.TransactionSerialNumber(true).toLatin1();
    r.signatureCounter = qint64(response.TransactionSignatureCounter());
    r.signature = response.TransactionSignature(false).toLatin1();
    return r;
}

TransactionResult WormStore::transaction_start(const QByteArray &clientId, const QByteArray &processType)
{
    return Transaction(kStart, clientId, 0, QString(), processType);
}

TransactionResult WormStore::transaction_update(const QByteArray &clientId, quint64 transactionNumber,
                                                const QString &Data, const QByteArray &processType)
{
    return Transaction(kUpdate, clientId, transactionNumber, Data, processType);
}

TransactionResult WormStore::transaction_finish(const QByteArray &clientId, quint64 transactionNumber,
                                                const QString &Data, const QByteArray &processType)
{
    return Transaction(kFinish, clientId, transactionNumber, Data, processType);
}

TransactionResult WormStore::transaction_lastResponse(const QByteArray &clientId)
{
    return Transaction(kLast, clientId, 0, QString(), QByteArray());
}

QList<quint64> WormStore::transaction_listStartedTransactions(const QByteArray &clientId)
{
    // one page holds every transaction a TSE keeps open, so the list is read in one call as a rule
    QList<quint64> numbers;
    std::vector<uint64_t> page(512);
    for (;;) {
        int stored = 0;
        check(worm_transaction_listStartedTransactions(worm_context, clientId.isEmpty() ? nullptr : clientId.constData(),
                                                       int(numbers.size()), page.data(), int(page.size()), &stored));
        for (int i = 0; i < stored; ++i)
            numbers.append(quint64(page[size_t(i)]));
        if (stored < int(page.size()))
            return numbers;
    }
}

QByteArray WormStore::getLogMessageCertificateAsString()
{
    quint32 size = 0;
    check(worm_getLogMessageCertificate(worm_context, nullptr, &size));
    QByteArray buffer(qsizetype(size), '\0');
    check(worm_getLogMessageCertificate(worm_context, reinterpret_cast<unsigned char *>(buffer.data()), &size));
    buffer.truncate(qsizetype(size));
    return buffer;
}

void WormStore::SaveExport(const QByteArray &Data, const QString &Filename)
{
    QSaveFile f(Filename);
    if (!f.open(QIODevice::WriteOnly) || f.write(Data) != Data.size() || !f.commit())
        throw std::runtime_error(QStringLiteral("Die Datei %1 konnte nicht geschrieben werden: %2")
                                     .arg(Filename, f.errorString())
                                     .toStdString());
}

void WormStore::getLogMessageCertificate(const QString &Filename)
{
    SaveExport(getLogMessageCertificateAsString(), Filename);
}

void WormStore::export_tar(const QString &Filename)
{
    QByteArray stream;
    check(worm_export_tar(worm_context, &WormExportCallback, &stream));
    SaveExport(stream, Filename);
}

void WormStore::export_tar_filtered_transaction(quint64 transactionNumberStart, quint64 transactionNumberEnd,
                                                const QByteArray &clientId, const QString &Filename)
{
    QByteArray stream;
    check(worm_export_tar_filtered_transaction(worm_context, transactionNumberStart, transactionNumberEnd,
                                               clientId.constData(), &WormExportCallback, &stream));
    SaveExport(stream, Filename);
}

void WormStore::export_tar_filtered_time(quint64 startDate, quint64 endDate, const QByteArray &clientId,
                                         const QString &Filename)
{
    QByteArray stream;
    check(worm_export_tar_filtered_time(worm_context, startDate, endDate, clientId.constData(), &WormExportCallback,
                                        &stream));
    SaveExport(stream, Filename);
}

WormFlashHealthSummary WormStore::flashHealthSummary()
{
    WormFlashHealthSummary s;
    check(worm_flash_health_summary(worm_context, &s.uncorrectableEccErrors, &s.percentageRemainingSpareBlocks,
                                    &s.percentageRemainingEraseCounts, &s.percentageRemainingTenYearsDataRetention));
    s.needsReplacement = worm_flash_health_needs_replacement(s.uncorrectableEccErrors, s.percentageRemainingSpareBlocks,
                                                             s.percentageRemainingEraseCounts) != 0;
    return s;
}

void WormStore::tse_ctss_enable()
{
    check(worm_tse_ctss_enable(worm_context));
}
void WormStore::tse_ctss_disable()
{
    check(worm_tse_ctss_disable(worm_context));
}
void WormStore::tse_decommission()
{
    check(worm_tse_decommission(worm_context));
}
void WormStore::tse_factoryReset()
{
    check(worm_tse_factoryReset(worm_context));
}
void WormStore::tse_initialize()
{
    check(worm_tse_initialize(worm_context));
}
void WormStore::tse_enableExportIfCspTestFails()
{
    check(worm_tse_enableExportIfCspTestFails(worm_context));
}
void WormStore::tse_disableExportIfCspTestFails()
{
    check(worm_tse_disableExportIfCspTestFails(worm_context));
}

} // namespace kivo
