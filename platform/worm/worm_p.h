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
    // The log messages of the last signing call, in order: counted here, published (renamed from their staged
    // file) after this state was stored. Opening the TSE publishes those a kill left staged.
    std::vector<std::string> pending;
    // The last journal record this state file holds (the state file is the journal's checkpoint).
    uint64_t journalSeq = 0;
};

// The state file's text and its reading; false when the text is no state.
std::string SerialiseState(const State &s);
bool ParseState(const std::string &text, State &s);

// A signed log message: its DER bytes, its TR-03153 file name and what the caller is answered.
struct LogMessage
{
    Bytes der;
    std::string name;
    Bytes signature;
    uint64_t signatureCounter = 0;
    int64_t logTime = 0;
};

// A log message as a journal record keeps it: its file name and its DER bytes.
struct JournalMessage
{
    std::string name;
    Bytes der;
};

// The log messages one call may sign (set-up: the initialisation and its client's registration).
inline constexpr int kMaxStagedLogs = 2;

class Device
{
public:
    // Opens the TSE at the folder (creating the factory state in an empty one); 0 or an error code.
    static int Open(const std::string &folder, Device *&device);
    ~Device();

    const std::string &Folder() const { return m_folder; }
    State &St() { return m_state; }
    // Re-reads the state (another context may have changed it) and writes it back. Loading first makes the log
    // agree with the stored state: a message the stored state counts is published, one it does not is dropped.
    //
    // What a call changes becomes durable as one record appended to the folder's journal and synced (the state
    // after the call and the log messages it signed): one durable write a call. The log files are written after
    // that without a sync of their own; the journal keeps what they hold until a checkpoint (every
    // CheckpointRecords records) has synced the file system and stored the state file, which then holds the state
    // of the last record. Loading takes the state file and the records after it; a record's messages whose files a
    // kill left missing are written again, and after a power loss (a record of another boot) those of every
    // record are compared and written again before the checkpoint that makes them durable.
    int Load();
    int Save();
    // Says that the messages of the last Save are all in the log folder.
    void Published();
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

    // The messages of one signing call: each is kept as the call's message number `slot`; the caller then saves
    // the state that counts them (State::pending), whose journal record holds them, and publishes them into the log
    // folder (written as the staged file `slot`, then renamed). A kill before the record is synced leaves messages
    // nobody counted, so their counters are used again; a kill after it leaves counted messages, which the next
    // Load writes.
    bool StageLog(int slot, const LogMessage &message);
    bool PublishLog(int slot, const std::string &name);

    // A transaction log message (operation "Start", "Update" or "Finish") and a system log message (operation as
    // TR-03151 names it, data the DER of its systemOperationData); an empty signature when signing failed.
    LogMessage TransactionLog(const std::string &operation, const std::string &client, const Bytes &processData,
                              const std::string &processType, uint64_t transactionNumber, int64_t logTime,
                              uint64_t signatureCounter) const;
    LogMessage SystemLog(const std::string &operation, const Bytes &systemOperationData, int64_t logTime,
                         uint64_t signatureCounter) const;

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
    int Recover(bool otherBoot, const std::vector<JournalMessage> &afterCheckpoint);
    int LoadJournal(bool &otherBoot, std::vector<JournalMessage> &afterCheckpoint);
    bool EnsureLog(int slot, const std::string &name, const Bytes &der, bool compareContent);
    bool Checkpoint();
    void Remember(bool published);
    LogMessage Signed(const Bytes &certifiedDataType, const Bytes &certifiedData, int64_t logTime,
                      uint64_t signatureCounter) const;
    std::string StagedPath(int slot) const;

    std::string m_folder;
    State m_state;
    EVP_PKEY *m_key = nullptr;
    Bytes m_serial;
    Bytes m_publicKey;
    std::string m_certPem;
    int m_lockFd = -1;

    std::vector<JournalMessage> m_staged;       // signed by this call, stored by its Save
    State m_saved;                              // the state as the journal's last record (or the state file) holds it
    uint64_t m_seq = 0;                         // the number of that record
    int m_records = 0;                          // the records in the journal
    std::vector<JournalMessage> m_lastMessages; // the messages of the journal's last record
    std::string m_verified;                     // the boot in which the log files were last made to agree
};

// The journal records after which a Save first checkpoints (development hook: worm_dev_setCheckpointRecords).
int CheckpointRecords();
// This boot of the machine (its boot id); a development power cycle makes it another.
std::string BootId();
void NewBoot();

// The folder of a mount point such as "D:", empty when the text names no drive.
std::string FolderOf(const char *mountPoint);
// Writes a file whole and durably: through path + ".tmp", its data synced, renamed, and its folder synced.
bool WriteFileDurably(const std::string &path, const void *data, size_t size);
// Writes a file in place without a sync (a log file whose message a journal record keeps).
bool WriteFileUnsynced(const std::string &path, const void *data, size_t size);
// Renames a file without a sync.
bool RenameFile(const std::string &from, const std::string &to);
// Renames a file and syncs its folder.
bool RenameDurably(const std::string &from, const std::string &to);
bool SyncFolder(const std::string &folder);
bool FileExists(const std::string &path);
// A step that makes a file change durable; the development hook worm_dev_killAtStep ends the process at one.
void DurableStep();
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
