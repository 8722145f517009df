#pragma once
// Inside the software TSE: the device state in its folder, the key, the log messages and the TAR export.

#include "platform/worm/worm.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;

namespace kivo::worm {

using Bytes = std::vector<unsigned char>;

inline constexpr int kPinRetries = 3;
inline constexpr uint32_t kMaxSignatures = 20000000;
inline constexpr uint32_t kMaxRegisteredClients = 100;
inline constexpr uint32_t kMaxStartedTransactions = 512;
inline constexpr uint32_t kMaxTimeSynchronizationDelay = 1800; // seconds the set time stays valid
inline constexpr uint32_t kMaxUpdateDelay = 45;
inline constexpr uint32_t kSelfTestInterval = 25 * 3600; // a passed self test lasts 25 hours
inline constexpr uint32_t kCapacity = 7800000;           // sectors of 512 bytes
inline constexpr uint32_t kSoftwareVersion = 0x010000;   // 1.0.0
inline constexpr uint32_t kHardwareVersion = 0x000100;   // 0.1.0

struct OpenTransaction
{
    std::string client;
    int64_t started = 0; // log time of the start
};

struct LastResponse
{
    uint64_t transactionNumber = 0;
    int64_t logTime = 0;
    uint64_t signatureCounter = 0;
    std::string signatureHex;
};

// What the TSE keeps in "state" of its folder (one "key=value" per line).
struct State
{
    int initState = WORM_INIT_UNINITIALIZED; // a WormInitializationState
    std::string salt;                        // hex; of the secret hashes below
    std::string seedHash, pukHash, pinHash, timePinHash;
    int pukRetries = kPinRetries, pinRetries = kPinRetries, timePinRetries = kPinRetries;
    bool changedPuk = false, changedPin = false, changedTimePin = false;
    std::vector<std::string> clients;
    int64_t selfTestAt = 0; // host time of the last passed self test, 0 none (lost on a power cycle)
    int64_t timeBase = 0;   // the TSE time set, 0 none (lost on a power cycle)
    int64_t timeSetAt = 0;  // host time when it was set
    uint64_t transactionCounter = 0;
    uint64_t signatureCounter = 0;
    uint32_t remainingSignatures = kMaxSignatures;
    int64_t certificateExpiry = 0;
    bool ctssActive = true;
    bool exportIfCspTestFails = false;
    std::map<uint64_t, OpenTransaction> open;
    std::map<std::string, LastResponse> last;
};

class Device
{
public:
    // Opens the TSE at the folder (creating the factory state in an empty one); 0 or an error code.
    static int Open(const std::string &folder, Device *&device);
    ~Device();

    const std::string &Folder() const { return m_folder; }
    State &St() { return m_state; }
    // Re-reads the state (another context may have changed it) and writes it back.
    int Load();
    int Save();
    // Holds the folder's lock (another process or context may use the same TSE).
    void Lock();
    void Unlock();

    bool IsClient(const std::string &id) const;
    bool SelfTestPassed() const;
    bool HasValidTime() const;
    int64_t TseTime() const;
    bool CertificateExpired() const;
    uint32_t TimeUntilNextSelfTest() const;

    const Bytes &SerialNumber() const { return m_serial; } // SHA-256 of the public key
    const Bytes &PublicKey() const { return m_publicKey; } // uncompressed point
    const std::string &CertificatePem() const { return m_certPem; }
    std::string CertificateFileName() const;

    // Signs data (ecdsa-plain-SHA384: r and s of 48 bytes each); empty on failure.
    Bytes Sign(const Bytes &data) const;
    // A hash of a secret for the state file.
    std::string SecretHash(const std::string &secret) const;

    // Writes one transaction log message, not yet visible, and answers its file name (empty on failure). The
    // caller stores the state that counts the message first and then publishes it (PublishLog), so that a crash
    // in between leaves a gap in the signature counter, never a counter used twice.
    std::string WriteTransactionLog(const std::string &operation, const std::string &client, const Bytes &processData,
                                    const std::string &processType, uint64_t transactionNumber, int64_t logTime,
                                    uint64_t signatureCounter, Bytes &signature);

    bool PublishLog(const std::string &name);

    // The names of the stored log messages, oldest first.
    std::vector<std::string> LogFiles() const;
    // The TAR of info file, certificate and the log messages the filter lets through.
    Bytes Tar(const std::vector<std::string> &logs) const;
    uint64_t TarSize() const;

    // The injected answer of a function, 0 when none; counts a limited injection down.
    int Injected(const char *function);

private:
    Device() = default;
    int CreateFactoryState();
    int LoadKey();

    std::string m_folder;
    State m_state;
    EVP_PKEY *m_key = nullptr;
    Bytes m_serial;
    Bytes m_publicKey;
    std::string m_certPem;
    int m_lockFd = -1;
};

// The folder of a mount point such as "D:", empty when the text names no drive.
std::string FolderOf(const char *mountPoint);
// Writes a file whole and durably (through path + ".tmp" and a rename; without rename the data stay in the
// temporary file); false on failure.
bool WriteFileDurably(const std::string &path, const void *data, size_t size, bool rename = true);
bool ReadFile(const std::string &path, std::string &content);
std::string Hex(const unsigned char *data, size_t size);
int64_t HostNow();

// DER pieces.
Bytes DerTlv(unsigned char tag, const Bytes &content);
Bytes DerUnsigned(uint64_t value);

} // namespace kivo::worm

struct WormContext
{
    kivo::worm::Device *device = nullptr;
    bool admin = false;
    bool timeAdmin = false;
};

struct WormInfoObject
{
    WormContext *context = nullptr;
    kivo::worm::State state;
    bool valid = false;
    bool validTime = false, passedSelfTest = false;
    uint32_t timeUntilSelfTest = 0;
    uint64_t tarSize = 0;
    uint32_t size = 0;
    kivo::worm::Bytes serial, publicKey;
};

struct WormTransactionResponseObject
{
    WormContext *context = nullptr;
    uint64_t transactionNumber = 0;
    uint64_t logTime = 0;
    uint64_t signatureCounter = 0;
    kivo::worm::Bytes serial;
    kivo::worm::Bytes signature;
};
