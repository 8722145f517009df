// The C interface of the software TSE.
#include "platform/worm/worm_p.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <new>

using namespace kivo::worm;

namespace {

const char *const kDescription = "kivotill software TSE - uncertified development firmware";

// One call on the device: the folder's lock, the state as stored, an injected answer, and the state written back
// when the call changed it.
class Call
{
public:
    Call(WormContext *ctx, const char *function) : m_ctx(ctx)
    {
        if (!ctx || !ctx->device) {
            m_rc = WORM_ERROR_INVALID_PARAMETER;
            return;
        }
        ctx->device->Lock();
        m_locked = true;
        m_rc = ctx->device->Load();
        if (m_rc == 0)
            m_rc = ctx->device->Injected(function);
    }
    ~Call()
    {
        if (m_locked)
            m_ctx->device->Unlock();
    }
    int rc() const { return m_rc; }
    Device &dev() { return *m_ctx->device; }
    State &st() { return m_ctx->device->St(); }
    int save() { return dev().Save(); }
    // The log messages this call has signed and staged, in order.
    std::vector<std::string> staged;

private:
    WormContext *m_ctx;
    int m_rc = 0;
    bool m_locked = false;
};

std::string text(const char *s)
{
    return s ? std::string(s) : std::string();
}

// TR-03151 signs a client id as a PrintableString of 1 to 30 characters: letters, digits, space and ' ( ) + , - . :
// = ? — and "/" as well, which this TSE refuses since its file names carry the id.
bool validClientId(const char *id)
{
    if (!id)
        return false;
    const size_t n = std::strlen(id);
    if (n == 0 || n > 30)
        return false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(id[i]);
        const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum && !std::strchr(" '()+,-.:=?", c))
            return false;
    }
    return true;
}

// A client that may sign: registered, which only a valid id can be (a TSE set up before ids were checked may
// still list one that is not, and it does not sign either).
bool signingClient(Device &d, const char *id)
{
    return validClientId(id) && d.IsClient(id);
}

bool validProcessType(const char *t)
{
    if (!t)
        return false;
    const size_t n = std::strlen(t);
    if (n > 100)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(t[i]) < 0x20 || static_cast<unsigned char>(t[i]) > 0x7E)
            return false;
    return true;
}

bool equalSecret(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && !a.empty() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// An initialised TSE (set up and not decommissioned): 0, otherwise the code of its state.
int initialised(const State &s)
{
    if (s.initState == WORM_INIT_DECOMMISSIONED)
        return WORM_ERROR_TSE_DECOMMISSIONED;
    if (s.initState != WORM_INIT_INITIALIZED)
        return WORM_ERROR_TSE_NOT_INITIALIZED;
    return 0;
}

// What a transaction needs of the TSE's state.
int transactionReady(Device &d, const char *clientId)
{
    const State &s = d.St();
    if (const int rc = initialised(s))
        return rc;
    if (!d.SelfTestPassed())
        return WORM_ERROR_WRONG_STATE_NEEDS_SELF_TEST;
    if (!d.HasValidTime())
        return WORM_ERROR_TIME_NOT_SET;
    if (d.CertificateExpired())
        return WORM_ERROR_CERTIFICATE_EXPIRED;
    if (!clientId)
        return WORM_ERROR_INVALID_PARAMETER;
    if (!signingClient(d, clientId))
        return WORM_ERROR_CLIENT_NOT_REGISTERED;
    if (s.remainingSignatures == 0)
        return WORM_ERROR_SIGNATURES_EXCEEDED;
    return 0;
}

// Stages a signed message of this call and counts it in the state; the caller saves the state with the rest of its
// changes and then publishes the staged messages (saveAndPublish).
int stage(Call &c, const LogMessage &m)
{
    if (m.signature.empty())
        return WORM_ERROR_SIGNATURE_CREATION;
    State &s = c.st();
    if (c.staged.size() >= size_t(kMaxStagedLogs) || !c.dev().StageLog(int(c.staged.size()), m))
        return WORM_ERROR_IO;
    c.staged.push_back(m.name);
    s.pending = c.staged;
    s.signatureCounter = m.signatureCounter;
    --s.remainingSignatures;
    return 0;
}

// The state first, then the messages: once the state is stored, what it counts is in the log, even after a kill.
int saveAndPublish(Call &c)
{
    if (const int rc = c.save())
        return rc;
    for (size_t slot = 0; slot < c.staged.size(); ++slot)
        if (!c.dev().PublishLog(int(slot), c.staged[slot]))
            return WORM_ERROR_IO;
    c.dev().Published();
    return 0;
}

// Signs and stages the log message of a transaction call and keeps it as the client's last answer.
int logTransaction(Call &c, const char *operation, const char *clientId, uint64_t number, const unsigned char *data,
                   uint64_t length, const char *processType, WormTransactionResponseObject *response)
{
    Device &d = c.dev();
    State &s = c.st();
    const Bytes processData = data ? Bytes(data, data + length) : Bytes();
    const LogMessage m =
        d.TransactionLog(operation, clientId, processData, processType, number, d.TseTime(), s.signatureCounter + 1);
    if (const int rc = stage(c, m))
        return rc;
    LastResponse &last = s.last[clientId];
    last.transactionNumber = number;
    last.logTime = m.logTime;
    last.signatureCounter = m.signatureCounter;
    last.signatureHex = Hex(m.signature.data(), m.signature.size());
    response->transactionNumber = number;
    response->logTime = uint64_t(m.logTime);
    response->signatureCounter = m.signatureCounter;
    response->serial = d.SerialNumber();
    response->signature = m.signature;
    return 0;
}

// The time a system log carries: the TSE's clock, 0 while it was never set since the last power cycle.
int64_t systemLogTime(Device &d)
{
    return d.St().timeBase == 0 ? 0 : d.TseTime();
}

Bytes descriptionData()
{
    return DerTlv(0x30, DerTlv(0x13, Bytes(kDescription, kDescription + std::strlen(kDescription))));
}

Bytes clientData(const char *clientId)
{
    return DerTlv(0x30, DerTlv(0x13, Bytes(clientId, clientId + std::strlen(clientId))));
}

// Signs and stages a system log message.
int logSystem(Call &c, const char *operation, const Bytes &data)
{
    if (c.st().remainingSignatures == 0)
        return WORM_ERROR_SIGNATURES_EXCEEDED;
    return stage(c, c.dev().SystemLog(operation, data, systemLogTime(c.dev()), c.st().signatureCounter + 1));
}

int exportTar(WormContext *context, const char *function, WormExportTarCallback callback, void *callbackData,
              bool (*keep)(const std::string &, const void *), const void *filter)
{
    if (!callback)
        return WORM_ERROR_INVALID_PARAMETER;
    Bytes tar;
    {
        Call c(context, function);
        if (c.rc())
            return c.rc();
        std::vector<std::string> logs;
        for (const std::string &n : c.dev().LogFiles())
            if (!keep || keep(n, filter))
                logs.push_back(n);
        if (keep && logs.empty())
            return WORM_ERROR_EXPORT_NO_MATCHING_ENTRIES;
        tar = c.dev().Tar(logs);
        if (tar.empty())
            return WORM_ERROR_IO;
    }
    constexpr size_t chunk = 64 * 1024;
    for (size_t at = 0; at < tar.size(); at += chunk) {
        const size_t n = std::min(chunk, tar.size() - at);
        if (callback(tar.data() + at, static_cast<unsigned int>(n), callbackData) != 0)
            return WORM_ERROR_EXPORT_FAILED;
    }
    return 0;
}

// The fields of a log file name: Unixt_<time>_Sig-<n>_Log-Tra_No-<nr>_<Op>_Client-<id>.log, or
// Unixt_<time>_Sig-<n>_Log-Sys_<Op>.log for a system log, which has neither transaction nor client.
struct LogName
{
    int64_t time = 0;
    bool system = false;
    uint64_t number = 0;
    std::string client;
};

LogName parseName(const std::string &n)
{
    LogName l;
    l.time = std::strtoll(n.c_str() + n.find('_') + 1, nullptr, 10);
    l.system = n.find("_Log-Sys_") != std::string::npos;
    if (l.system)
        return l;
    const size_t no = n.find("_No-");
    if (no != std::string::npos)
        l.number = std::strtoull(n.c_str() + no + 4, nullptr, 10);
    const size_t cl = n.find("_Client-");
    if (cl != std::string::npos)
        l.client = n.substr(cl + 8, n.size() - cl - 8 - 4);
    return l;
}

struct RangeFilter
{
    uint64_t from, to;
    std::string client;
};

// Hands out a byte field of an info or response object; without the object (null) the caller gets no bytes.
void exposeBytes(const Bytes *bytes, const unsigned char **data, int *length)
{
    if (data)
        *data = bytes ? bytes->data() : nullptr;
    if (length)
        *length = bytes ? int(bytes->size()) : 0;
}

} // namespace

extern "C" {

WORMAPI const char *worm_getVersion(void)
{
    return "kivotill software TSE 1.0.0 (uncertified development firmware)";
}

WORMAPI const char *worm_signatureAlgorithm(void)
{
    return "ecdsa-plain-SHA384";
}

WORMAPI const char *worm_logTimeFormat(void)
{
    return "unixTime";
}

WORMAPI int worm_init(WormContext **context, const char *mountPoint)
{
    if (!context)
        return WORM_ERROR_INVALID_PARAMETER;
    *context = nullptr;
    Device *d = nullptr;
    const int rc = Device::Open(FolderOf(mountPoint), d);
    if (rc != 0)
        return rc;
    {
        d->Lock();
        const int injected = d->Injected("worm_init");
        d->Unlock();
        if (injected != 0) {
            delete d;
            return injected;
        }
    }
    WormContext *ctx = new (std::nothrow) WormContext;
    if (!ctx) {
        delete d;
        return WORM_ERROR_OUT_OF_MEMORY;
    }
    ctx->device = d;
    *context = ctx;
    return 0;
}

WORMAPI int worm_cleanup(WormContext *context)
{
    if (!context)
        return WORM_ERROR_INVALID_PARAMETER;
    delete context->device;
    delete context;
    return 0;
}

// ---- info -----------------------------------------------------------------------------------------------------

WORMAPI WormInfoObject *worm_info_new(WormContext *context)
{
    if (!context)
        return nullptr;
    WormInfoObject *info = new (std::nothrow) WormInfoObject;
    if (info)
        info->context = context;
    return info;
}

WORMAPI void worm_info_free(WormInfoObject *info)
{
    delete info;
}

WORMAPI int worm_info_read(WormInfoObject *info)
{
    if (!info)
        return WORM_ERROR_INVALID_PARAMETER;
    Call c(info->context, "worm_info_read");
    if (c.rc())
        return c.rc();
    info->state = c.st();
    info->validTime = c.dev().HasValidTime();
    info->passedSelfTest = c.dev().SelfTestPassed();
    info->timeUntilSelfTest = c.dev().TimeUntilNextSelfTest();
    info->serial = c.dev().SerialNumber();
    info->publicKey = c.dev().PublicKey();
    info->tarSize = 0;
    info->valid = true;
    return 0;
}

#define INFO_FIELD(type, name, expr)                                                                                   \
    WORMAPI type worm_info_##name(const WormInfoObject *info)                                                          \
    {                                                                                                                  \
        if (!info || !info->valid)                                                                                     \
            return 0;                                                                                                  \
        const State &s = info->state;                                                                                  \
        (void)s;                                                                                                       \
        return (expr);                                                                                                 \
    }

INFO_FIELD(uint32_t, capacity, kCapacity)
INFO_FIELD(uint32_t, size, uint32_t(s.signatureCounter))
INFO_FIELD(uint32_t, createdSignatures, uint32_t(s.signatureCounter))
INFO_FIELD(uint32_t, maxSignatures, kMaxSignatures)
INFO_FIELD(uint32_t, remainingSignatures, s.remainingSignatures)
INFO_FIELD(uint32_t, registeredClients, uint32_t(s.clients.size()))
INFO_FIELD(uint32_t, maxRegisteredClients, kMaxRegisteredClients)
INFO_FIELD(uint32_t, startedTransactions, uint32_t(s.open.size()))
INFO_FIELD(uint32_t, maxStartedTransactions, kMaxStartedTransactions)
INFO_FIELD(uint32_t, maxTimeSynchronizationDelay, kMaxTimeSynchronizationDelay)
INFO_FIELD(uint32_t, maxUpdateDelay, kMaxUpdateDelay)
INFO_FIELD(uint32_t, timeUntilNextSelfTest, info->timeUntilSelfTest)
INFO_FIELD(int, hasValidTime, info->validTime ? 1 : 0)
INFO_FIELD(int, hasPassedSelfTest, info->passedSelfTest ? 1 : 0)
INFO_FIELD(int, isCtssInterfaceActive, s.ctssActive ? 1 : 0)
INFO_FIELD(int, isExportEnabledIfCspTestFails, s.exportIfCspTestFails ? 1 : 0)
INFO_FIELD(int, isDataImportInProgress, 0)
INFO_FIELD(int, isDevelopmentFirmware, 1)
INFO_FIELD(int, hasChangedPuk, s.changedPuk ? 1 : 0)
INFO_FIELD(int, hasChangedAdminPin, s.changedPin ? 1 : 0)
INFO_FIELD(int, hasChangedTimeAdminPin, s.changedTimePin ? 1 : 0)
INFO_FIELD(int, initializationState, s.initState)
INFO_FIELD(uint32_t, hardwareVersion, kHardwareVersion)
INFO_FIELD(uint32_t, softwareVersion, kSoftwareVersion)
INFO_FIELD(int64_t, certificateExpirationDate, s.certificateExpiry)

WORMAPI uint64_t worm_info_tarExportSize(const WormInfoObject *info)
{
    if (!info || !info->valid || !info->context || !info->context->device)
        return 0;
    WormInfoObject *self = const_cast<WormInfoObject *>(info);
    if (self->tarSize == 0)
        self->tarSize = info->context->device->TarSize();
    return self->tarSize;
}

WORMAPI uint64_t worm_info_tarExportSizeInSectors(const WormInfoObject *info)
{
    return (worm_info_tarExportSize(info) + 511) / 512;
}

WORMAPI void worm_info_tseSerialNumber(const WormInfoObject *info, const unsigned char **serialNumber,
                                       int *serialNumberLength)
{
    exposeBytes(info && info->valid ? &info->serial : nullptr, serialNumber, serialNumberLength);
}

WORMAPI void worm_info_tsePublicKey(const WormInfoObject *info, const unsigned char **publicKey, int *publicKeyLength)
{
    exposeBytes(info && info->valid ? &info->publicKey : nullptr, publicKey, publicKeyLength);
}

WORMAPI const char *worm_info_tseDescription(const WormInfoObject *info)
{
    return info && info->valid ? kDescription : "";
}

WORMAPI const char *worm_info_formFactor(const WormInfoObject *info)
{
    return info && info->valid ? "software" : "";
}

WORMAPI void worm_info_customizationIdentifier(const WormInfoObject *info, const unsigned char **id, int *idLength)
{
    static const unsigned char ident[] = {'K', 'I', 'V', 'O', 'D', 'E', 'V'};
    if (id)
        *id = info && info->valid ? ident : nullptr;
    if (idLength)
        *idLength = info && info->valid ? int(sizeof ident) : 0;
}

// ---- users ----------------------------------------------------------------------------------------------------

WORMAPI int worm_user_login(WormContext *context, WormUserId id, const char *pin, int pinLength, int *remainingRetries)
{
    Call c(context, "worm_user_login");
    if (c.rc())
        return c.rc();
    if ((id != WORM_USER_ADMIN && id != WORM_USER_TIME_ADMIN) || !pin || pinLength <= 0)
        return WORM_ERROR_INVALID_PARAMETER;
    State &s = c.st();
    if (s.initState == WORM_INIT_UNINITIALIZED)
        return WORM_ERROR_TSE_NOT_INITIALIZED;
    if (s.initState == WORM_INIT_DECOMMISSIONED)
        return WORM_ERROR_TSE_DECOMMISSIONED;
    int &retries = id == WORM_USER_ADMIN ? s.pinRetries : s.timePinRetries;
    const std::string &stored = id == WORM_USER_ADMIN ? s.pinHash : s.timePinHash;
    if (retries <= 0) {
        if (remainingRetries)
            *remainingRetries = 0;
        return WORM_ERROR_AUTHENTICATION_PIN_BLOCKED;
    }
    std::string given(pin, size_t(pinLength));
    const std::string hash = c.dev().SecretHash(given);
    OPENSSL_cleanse(given.data(), given.size());
    if (!equalSecret(hash, stored)) {
        --retries;
        if (remainingRetries)
            *remainingRetries = retries;
        const int rc = c.save();
        return rc ? rc : (retries == 0 ? WORM_ERROR_AUTHENTICATION_PIN_BLOCKED : WORM_ERROR_AUTHENTICATION_FAILED);
    }
    const bool reset = retries != kPinRetries;
    retries = kPinRetries;
    if (remainingRetries)
        *remainingRetries = retries;
    if (reset) {
        if (const int rc = c.save())
            return rc;
    }
    (id == WORM_USER_ADMIN ? context->admin : context->timeAdmin) = true;
    return 0;
}

WORMAPI int worm_user_logout(WormContext *context, WormUserId id)
{
    Call c(context, "worm_user_logout");
    if (c.rc())
        return c.rc();
    if (id != WORM_USER_ADMIN && id != WORM_USER_TIME_ADMIN)
        return WORM_ERROR_INVALID_PARAMETER;
    bool &flag = id == WORM_USER_ADMIN ? context->admin : context->timeAdmin;
    if (!flag)
        return WORM_ERROR_AUTHENTICATION_USER_NOT_LOGGED_IN;
    flag = false;
    return 0;
}

// ---- set-up and maintenance -----------------------------------------------------------------------------------

WORMAPI int worm_tse_setup(WormContext *context, const char *credentialSeed, int credentialSeedLength,
                           const char *adminPuk, int adminPukLength, const char *adminPin, int adminPinLength,
                           const char *timeAdminPin, int timeAdminPinLength, const char *clientId)
{
    Call c(context, "worm_tse_setup");
    if (c.rc())
        return c.rc();
    State &s = c.st();
    if (s.initState == WORM_INIT_INITIALIZED)
        return WORM_ERROR_TSE_ALREADY_INITIALIZED;
    if (s.initState == WORM_INIT_DECOMMISSIONED)
        return WORM_ERROR_TSE_DECOMMISSIONED;
    if (!credentialSeed || credentialSeedLength <= 0 || credentialSeedLength > 32 || !adminPuk || adminPukLength != 6 ||
        !adminPin || adminPinLength != 5 || !timeAdminPin || timeAdminPinLength != 5 || !validClientId(clientId))
        return WORM_ERROR_INVALID_PARAMETER;
    if (!c.dev().SelfTestPassed())
        return WORM_ERROR_WRONG_STATE_NEEDS_SELF_TEST;
    s.seedHash = c.dev().SecretHash(std::string(credentialSeed, size_t(credentialSeedLength)));
    s.pukHash = c.dev().SecretHash(std::string(adminPuk, size_t(adminPukLength)));
    s.pinHash = c.dev().SecretHash(std::string(adminPin, size_t(adminPinLength)));
    s.timePinHash = c.dev().SecretHash(std::string(timeAdminPin, size_t(timeAdminPinLength)));
    if (s.seedHash.empty() || s.pukHash.empty() || s.pinHash.empty() || s.timePinHash.empty())
        return WORM_ERROR_TSE_UNSPECIFIED;
    s.pukRetries = s.pinRetries = s.timePinRetries = kPinRetries;
    s.changedPuk = s.changedPin = s.changedTimePin = true;
    s.initState = WORM_INIT_INITIALIZED;
    if (const int rc = logSystem(c, "Initialize", descriptionData()))
        return rc;
    if (!c.dev().IsClient(clientId)) {
        s.clients.push_back(clientId);
        if (const int rc = logSystem(c, "RegisterClient", clientData(clientId)))
            return rc;
    }
    return saveAndPublish(c);
}

WORMAPI int worm_tse_registerClient(WormContext *context, const char *clientId)
{
    Call c(context, "worm_tse_registerClient");
    if (c.rc())
        return c.rc();
    State &s = c.st();
    if (const int rc = initialised(s))
        return rc;
    if (!context->admin)
        return WORM_ERROR_AUTHENTICATION_USER_NOT_LOGGED_IN;
    if (!validClientId(clientId))
        return WORM_ERROR_INVALID_PARAMETER;
    if (c.dev().IsClient(clientId))
        return 0;
    if (s.clients.size() >= kMaxRegisteredClients)
        return WORM_ERROR_MAX_REGISTERED_CLIENTS;
    s.clients.push_back(clientId);
    if (const int rc = logSystem(c, "RegisterClient", clientData(clientId)))
        return rc;
    return saveAndPublish(c);
}

WORMAPI int worm_tse_deregisterClient(WormContext *context, const char *clientId)
{
    Call c(context, "worm_tse_deregisterClient");
    if (c.rc())
        return c.rc();
    State &s = c.st();
    if (const int rc = initialised(s))
        return rc;
    if (!context->admin)
        return WORM_ERROR_AUTHENTICATION_USER_NOT_LOGGED_IN;
    if (!signingClient(c.dev(), clientId))
        return WORM_ERROR_CLIENT_NOT_REGISTERED;
    for (const auto &[nr, t] : s.open)
        if (t.client == clientId)
            return WORM_ERROR_CLIENT_HAS_UNFINISHED_TRANSACTIONS;
    s.clients.erase(std::find(s.clients.begin(), s.clients.end(), std::string(clientId)));
    if (const int rc = logSystem(c, "DeregisterClient", clientData(clientId)))
        return rc;
    return saveAndPublish(c);
}

WORMAPI int worm_tse_listRegisteredClients(WormContext *context, int toSkip, WormRegisteredClients *clients)
{
    Call c(context, "worm_tse_listRegisteredClients");
    if (c.rc())
        return c.rc();
    if (!clients || toSkip < 0)
        return WORM_ERROR_INVALID_PARAMETER;
    std::memset(clients, 0, sizeof *clients);
    const std::vector<std::string> &all = c.st().clients;
    uint32_t n = 0;
    for (size_t i = size_t(toSkip); i < all.size() && n < WORM_CLIENT_ID_SLOTS; ++i, ++n)
        std::strncpy(clients->clientIds[n], all[i].c_str(), WORM_CLIENT_ID_SLOT - 1);
    clients->amount = n;
    return 0;
}

WORMAPI int worm_tse_runSelfTest(WormContext *context, const char *clientId)
{
    Call c(context, "worm_tse_runSelfTest");
    if (c.rc())
        return c.rc();
    // the key must still sign
    if (c.dev().Sign(Bytes{'s', 'e', 'l', 'f', 't', 'e', 's', 't'}).empty())
        return WORM_ERROR_SIGNATURE_CREATION;
    c.st().selfTestAt = HostNow();
    if (const int rc = c.save())
        return rc;
    // the test itself has passed; an initialised TSE still says when it does not know the client
    if (c.st().initState == WORM_INIT_INITIALIZED && !signingClient(c.dev(), clientId))
        return WORM_ERROR_CLIENT_NOT_REGISTERED;
    return 0;
}

WORMAPI int worm_tse_updateTime(WormContext *context, uint64_t timestamp)
{
    Call c(context, "worm_tse_updateTime");
    if (c.rc())
        return c.rc();
    State &s = c.st();
    if (const int rc = initialised(s))
        return rc;
    if (!c.dev().SelfTestPassed())
        return WORM_ERROR_WRONG_STATE_NEEDS_SELF_TEST;
    if (!context->timeAdmin)
        return WORM_ERROR_AUTHENTICATION_USER_NOT_LOGGED_IN;
    if (timestamp == 0 || timestamp > uint64_t(INT64_MAX))
        return WORM_ERROR_INVALID_PARAMETER;
    const int64_t before = systemLogTime(c.dev());
    s.timeBase = int64_t(timestamp);
    s.timeSetAt = HostNow();
    Bytes data = DerTlv(0x02, DerUnsigned(uint64_t(before)));
    const Bytes after = DerTlv(0x02, DerUnsigned(timestamp));
    data.insert(data.end(), after.begin(), after.end());
    if (const int rc = logSystem(c, "UpdateTime", DerTlv(0x30, data)))
        return rc;
    return saveAndPublish(c);
}

static int adminStateChange(WormContext *context, const char *function, bool needsAdmin, void (*change)(State &))
{
    Call c(context, function);
    if (c.rc())
        return c.rc();
    if (c.st().initState == WORM_INIT_DECOMMISSIONED)
        return WORM_ERROR_TSE_DECOMMISSIONED;
    if (needsAdmin && !context->admin)
        return WORM_ERROR_AUTHENTICATION_USER_NOT_LOGGED_IN;
    change(c.st());
    return c.save();
}

WORMAPI int worm_tse_ctss_enable(WormContext *context)
{
    return adminStateChange(context, "worm_tse_ctss_enable", true, [](State &s) { s.ctssActive = true; });
}

WORMAPI int worm_tse_ctss_disable(WormContext *context)
{
    return adminStateChange(context, "worm_tse_ctss_disable", true, [](State &s) { s.ctssActive = false; });
}

WORMAPI int worm_tse_enableExportIfCspTestFails(WormContext *context)
{
    return adminStateChange(context, "worm_tse_enableExportIfCspTestFails", true,
                            [](State &s) { s.exportIfCspTestFails = true; });
}

WORMAPI int worm_tse_disableExportIfCspTestFails(WormContext *context)
{
    return adminStateChange(context, "worm_tse_disableExportIfCspTestFails", true,
                            [](State &s) { s.exportIfCspTestFails = false; });
}

WORMAPI int worm_tse_initialize(WormContext *context)
{
    Call c(context, "worm_tse_initialize");
    if (c.rc())
        return c.rc();
    if (c.st().initState == WORM_INIT_INITIALIZED)
        return WORM_ERROR_TSE_ALREADY_INITIALIZED;
    if (c.st().initState == WORM_INIT_DECOMMISSIONED)
        return WORM_ERROR_TSE_DECOMMISSIONED;
    // initialising needs the secrets of the set-up
    if (c.st().pinHash.empty())
        return WORM_ERROR_CMD_NOT_ALLOWED;
    c.st().initState = WORM_INIT_INITIALIZED;
    if (const int rc = logSystem(c, "Initialize", descriptionData()))
        return rc;
    return saveAndPublish(c);
}

WORMAPI int worm_tse_decommission(WormContext *context)
{
    Call c(context, "worm_tse_decommission");
    if (c.rc())
        return c.rc();
    if (const int rc = initialised(c.st()))
        return rc;
    if (!context->admin)
        return WORM_ERROR_AUTHENTICATION_USER_NOT_LOGGED_IN;
    if (!c.st().open.empty())
        return WORM_ERROR_TSE_HAS_UNFINISHED_TRANSACTIONS;
    c.st().initState = WORM_INIT_DECOMMISSIONED;
    return c.save();
}

WORMAPI int worm_tse_factoryReset(WormContext *context)
{
    // development firmware only: back to the state of a new device with the same key; the logs stay
    Call c(context, "worm_tse_factoryReset");
    if (c.rc())
        return c.rc();
    State &s = c.st();
    const State old = s;
    s = State();
    s.salt = old.salt;
    s.certificateExpiry = old.certificateExpiry;
    s.transactionCounter = old.transactionCounter;
    s.signatureCounter = old.signatureCounter;
    s.remainingSignatures = old.remainingSignatures;
    context->admin = context->timeAdmin = false;
    return c.save();
}

// ---- transactions ---------------------------------------------------------------------------------------------

WORMAPI WormTransactionResponseObject *worm_transaction_response_new(WormContext *context)
{
    if (!context)
        return nullptr;
    WormTransactionResponseObject *r = new (std::nothrow) WormTransactionResponseObject;
    if (r)
        r->context = context;
    return r;
}

WORMAPI void worm_transaction_response_free(WormTransactionResponseObject *response)
{
    delete response;
}

WORMAPI uint64_t worm_transaction_response_logTime(const WormTransactionResponseObject *response)
{
    return response ? response->logTime : 0;
}

WORMAPI void worm_transaction_response_serialNumber(const WormTransactionResponseObject *response,
                                                    const unsigned char **serialNumber, int *serialNumberLength)
{
    exposeBytes(response ? &response->serial : nullptr, serialNumber, serialNumberLength);
}

WORMAPI uint64_t worm_transaction_response_signatureCounter(const WormTransactionResponseObject *response)
{
    return response ? response->signatureCounter : 0;
}

WORMAPI void worm_transaction_response_signature(const WormTransactionResponseObject *response,
                                                 const unsigned char **signature, int *signatureLength)
{
    exposeBytes(response ? &response->signature : nullptr, signature, signatureLength);
}

WORMAPI uint64_t worm_transaction_response_transactionNumber(const WormTransactionResponseObject *response)
{
    return response ? response->transactionNumber : 0;
}

WORMAPI int worm_transaction_start(WormContext *context, const char *clientId, const unsigned char *processData,
                                   uint64_t processDataLength, const char *processType,
                                   WormTransactionResponseObject *response)
{
    Call c(context, "worm_transaction_start");
    if (c.rc())
        return c.rc();
    if (!response || !validProcessType(processType) || (!processData && processDataLength > 0))
        return WORM_ERROR_INVALID_PARAMETER;
    if (const int rc = transactionReady(c.dev(), clientId))
        return rc;
    State &s = c.st();
    if (s.open.size() >= kMaxStartedTransactions)
        return WORM_ERROR_MAX_PARALLEL_TRANSACTIONS;
    const uint64_t number = s.transactionCounter + 1;
    if (const int rc =
            logTransaction(c, "Start", clientId, number, processData, processDataLength, processType, response))
        return rc;
    s.transactionCounter = number;
    s.open[number] = OpenTransaction{clientId, int64_t(response->logTime)};
    return saveAndPublish(c);
}

static int continueTransaction(WormContext *context, const char *function, const char *operation, bool finish,
                               const char *clientId, uint64_t transactionNumber, const unsigned char *processData,
                               uint64_t processDataLength, const char *processType,
                               WormTransactionResponseObject *response)
{
    Call c(context, function);
    if (c.rc())
        return c.rc();
    if (!response || !validProcessType(processType) || (!processData && processDataLength > 0))
        return WORM_ERROR_INVALID_PARAMETER;
    if (const int rc = transactionReady(c.dev(), clientId))
        return rc;
    State &s = c.st();
    const auto open = s.open.find(transactionNumber);
    if (open == s.open.end() || open->second.client != clientId)
        return WORM_ERROR_TRANSACTION_NOT_STARTED;
    if (const int rc = logTransaction(c, operation, clientId, transactionNumber, processData, processDataLength,
                                      processType, response))
        return rc;
    if (finish)
        s.open.erase(open);
    return saveAndPublish(c);
}

WORMAPI int worm_transaction_update(WormContext *context, const char *clientId, uint64_t transactionNumber,
                                    const unsigned char *processData, uint64_t processDataLength,
                                    const char *processType, WormTransactionResponseObject *response)
{
    return continueTransaction(context, "worm_transaction_update", "Update", false, clientId, transactionNumber,
                               processData, processDataLength, processType, response);
}

WORMAPI int worm_transaction_finish(WormContext *context, const char *clientId, uint64_t transactionNumber,
                                    const unsigned char *processData, uint64_t processDataLength,
                                    const char *processType, WormTransactionResponseObject *response)
{
    return continueTransaction(context, "worm_transaction_finish", "Finish", true, clientId, transactionNumber,
                               processData, processDataLength, processType, response);
}

WORMAPI int worm_transaction_lastResponse(WormContext *context, const char *clientId,
                                          WormTransactionResponseObject *response)
{
    Call c(context, "worm_transaction_lastResponse");
    if (c.rc())
        return c.rc();
    if (!response || !validClientId(clientId))
        return WORM_ERROR_INVALID_PARAMETER;
    const auto it = c.st().last.find(clientId);
    if (it == c.st().last.end())
        return WORM_ERROR_NO_LAST_TRANSACTION;
    const LastResponse &l = it->second;
    response->transactionNumber = l.transactionNumber;
    response->logTime = uint64_t(l.logTime);
    response->signatureCounter = l.signatureCounter;
    response->serial = c.dev().SerialNumber();
    response->signature.clear();
    for (size_t i = 0; i + 1 < l.signatureHex.size(); i += 2)
        response->signature.push_back(
            static_cast<unsigned char>(std::strtoul(l.signatureHex.substr(i, 2).c_str(), nullptr, 16)));
    return 0;
}

WORMAPI int worm_transaction_listStartedTransactions(WormContext *context, const char *clientId, int toSkip,
                                                     uint64_t *transactionNumbers, int transactionNumbersLength,
                                                     int *storedTransactionNumbersLength)
{
    Call c(context, "worm_transaction_listStartedTransactions");
    if (c.rc())
        return c.rc();
    if (toSkip < 0 || transactionNumbersLength < 0 || (!transactionNumbers && transactionNumbersLength > 0) ||
        !storedTransactionNumbersLength)
        return WORM_ERROR_INVALID_PARAMETER;
    if (const int rc = initialised(c.st()))
        return rc;
    const bool all = !clientId || !*clientId;
    if (!all && !signingClient(c.dev(), clientId))
        return WORM_ERROR_CLIENT_NOT_REGISTERED;
    int skipped = 0, stored = 0;
    for (const auto &[nr, t] : c.st().open) { // ordered by number
        if (!all && t.client != clientId)
            continue;
        if (skipped < toSkip) {
            ++skipped;
            continue;
        }
        if (stored == transactionNumbersLength)
            break;
        transactionNumbers[stored++] = nr;
    }
    *storedTransactionNumbersLength = stored;
    return 0;
}

// ---- certificate and export -----------------------------------------------------------------------------------

WORMAPI int worm_getLogMessageCertificate(WormContext *context, unsigned char *certificate, uint32_t *certificateLength)
{
    Call c(context, "worm_getLogMessageCertificate");
    if (c.rc())
        return c.rc();
    if (!certificateLength)
        return WORM_ERROR_INVALID_PARAMETER;
    const std::string &pem = c.dev().CertificatePem();
    if (!certificate) {
        *certificateLength = uint32_t(pem.size());
        return 0;
    }
    if (*certificateLength < pem.size())
        return WORM_ERROR_INVALID_PARAMETER;
    std::memcpy(certificate, pem.data(), pem.size());
    *certificateLength = uint32_t(pem.size());
    return 0;
}

WORMAPI int worm_export_tar(WormContext *context, WormExportTarCallback callback, void *callbackData)
{
    return exportTar(context, "worm_export_tar", callback, callbackData, nullptr, nullptr);
}

WORMAPI int worm_export_tar_filtered_transaction(WormContext *context, uint64_t transactionNumberStart,
                                                 uint64_t transactionNumberEnd, const char *clientId,
                                                 WormExportTarCallback callback, void *callbackData)
{
    if (transactionNumberStart > transactionNumberEnd)
        return WORM_ERROR_INVALID_PARAMETER;
    const RangeFilter f{transactionNumberStart, transactionNumberEnd, text(clientId)};
    return exportTar(
        context, "worm_export_tar_filtered_transaction", callback, callbackData,
        [](const std::string &n, const void *p) {
            const RangeFilter &f = *static_cast<const RangeFilter *>(p);
            const LogName l = parseName(n);
            return !l.system && l.number >= f.from && l.number <= f.to && (f.client.empty() || l.client == f.client);
        },
        &f);
}

WORMAPI int worm_export_tar_filtered_time(WormContext *context, uint64_t startDate, uint64_t endDate,
                                          const char *clientId, WormExportTarCallback callback, void *callbackData)
{
    if (startDate > endDate)
        return WORM_ERROR_INVALID_PARAMETER;
    const RangeFilter f{startDate, endDate, text(clientId)};
    return exportTar(
        context, "worm_export_tar_filtered_time", callback, callbackData,
        [](const std::string &n, const void *p) {
            const RangeFilter &f = *static_cast<const RangeFilter *>(p);
            const LogName l = parseName(n);
            // a client's export holds its transactions; the system logs belong to no client
            return uint64_t(l.time) >= f.from && uint64_t(l.time) <= f.to &&
                   (f.client.empty() || (!l.system && l.client == f.client));
        },
        &f);
}

// ---- flash health ---------------------------------------------------------------------------------------------

WORMAPI int worm_flash_health_summary(WormContext *context, uint32_t *uncorrectableEccErrors,
                                      uint8_t *percentageRemainingSpareBlocks, uint8_t *percentageRemainingEraseCounts,
                                      uint8_t *percentageRemainingTenYearsDataRetention)
{
    Call c(context, "worm_flash_health_summary");
    if (c.rc())
        return c.rc();
    if (!uncorrectableEccErrors || !percentageRemainingSpareBlocks || !percentageRemainingEraseCounts ||
        !percentageRemainingTenYearsDataRetention)
        return WORM_ERROR_INVALID_PARAMETER;
    *uncorrectableEccErrors = 0;
    *percentageRemainingSpareBlocks = 100;
    *percentageRemainingEraseCounts = 100;
    *percentageRemainingTenYearsDataRetention = 100;
    return 0;
}

WORMAPI int worm_flash_health_needs_replacement(uint32_t uncorrectableEccErrors, uint8_t percentageRemainingSpareBlocks,
                                                uint8_t percentageRemainingEraseCounts)
{
    return uncorrectableEccErrors > 0 || percentageRemainingSpareBlocks < 10 || percentageRemainingEraseCounts < 10 ? 1
                                                                                                                    : 0;
}
}
