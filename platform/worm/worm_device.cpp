// The TSE's folder: where a mount point leads, the state file, the key pair with its certificate, error injection.
#include "platform/worm/worm_p.h"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <map>
#include <mutex>

namespace kivo::worm {

namespace {

// Each name starts with a slash because it is appended straight to the TSE's folder. The state
// file decides what Open does with a folder, since its absence starts the check for a new TSE.
const char *const kStateFile = "/state";
const char *const kKeyFile = "/key.pem";
const char *const kCertFile = "/cert.pem";
const char *const kInjectFile = "/inject";
const char *const kLockFile = "/.lock";
const char *const kLogFolder = "/log";
constexpr int kCertificateYears = 5;

// An unset variable and one set to nothing both give an empty string, so callers fall back to
// their default in either case.
std::string env(const char *name)
{
    const char *v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string trim(const std::string &s)
{
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return std::string();
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

bool isDir(const std::string &p)
{
    struct stat st = {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Empty fields in the middle are kept, but a separator at the end adds no empty last field: "a,,b"
// gives three fields and "a," gives one. Text ending in a newline therefore yields no extra empty
// line.
std::vector<std::string> split(const std::string &s, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        out.push_back(cur);
    return out;
}

} // namespace

int64_t HostNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Writes two upper-case digits per byte, high nibble first, so 0x0A becomes "0A".
std::string Hex(const unsigned char *data, size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// Accepts a drive letter only, in forms such as "t", "T:" or "T:\", and gives an empty string for
// null or anything longer, which Open turns into WORM_ERROR_IO. The map file is asked first, then
// a folder named after the letter below the root.
std::string FolderOf(const char *mountPoint)
{
    if (!mountPoint)
        return std::string();
    std::string p = trim(mountPoint);
    // The slashes have to go before the colon: "T:\" becomes "T:" and then "T". With the colon
    // tested first, the backslash would hide it.
    while (!p.empty() && (p.back() == '\\' || p.back() == '/'))
        p.pop_back();
    if (!p.empty() && p.back() == ':')
        p.pop_back();
    if (p.size() != 1 || !std::isalpha(static_cast<unsigned char>(p[0])))
        return std::string();
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));

    const std::string map = env("KIVO_TSE_MAP");
    if (!map.empty()) {
        std::string text;
        // An unreadable map, or one without a line for this letter, is no error: the search goes
        // on with the root folder.
        if (ReadFile(map, text)) {
            for (const std::string &line : split(text, '\n')) {
                const std::string l = trim(line);
                // The length test comes first, so that l[0] and l[1] exist. It also skips a line
                // such as "T=", which names no folder.
                if (l.size() > 2 && std::toupper(static_cast<unsigned char>(l[0])) == letter && l[1] == '=')
                    return trim(l.substr(2));
            }
        }
    }
    std::string root = env("KIVO_TSE_ROOT");
    if (root.empty()) {
        const std::string data = env("XDG_DATA_HOME");
        // With neither KIVO_TSE_ROOT nor XDG_DATA_HOME set, T: leads to
        // $HOME/.local/share/kivo/tse/T.
        root = (data.empty() ? env("HOME") + "/.local/share" : data) + "/kivo/tse";
    }
    return root + "/" + letter;
}

// If the file can't be opened, content stays as the caller passed it. If reading fails midway, the
// result is false and content holds the part read so far.
bool ReadFile(const std::string &path, std::string &content)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    content.clear();
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        content.append(buf, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

namespace {

// Steps left until the process kills itself, shared by all devices and threads of the process.
// Zero means disarmed.
std::atomic<int> killCountdown{0};

// Gives "." for a bare name, "/" for "/state" and "/a" for "/a/b", so the result can always be
// opened as a folder name.
std::string folderOfPath(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Writes the whole file, and syncs its data when asked to.
bool writeWhole(const std::string &path, const void *data, size_t size, bool sync)
{
    // O_TRUNC drops the old content at once, which is why WriteFileDurably points this at a
    // temporary name. Mode 0600 matters because the private key is written through here as well.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    DurableStep();
    const char *p = static_cast<const char *>(data);
    size_t left = size;
    while (left > 0) {
        // A write may take fewer bytes than asked, so the loop advances by what was accepted.
        // EINTR is retried, and other errors remove the partial file.
        const ssize_t w = ::write(fd, p, left);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            ::unlink(path.c_str());
            return false;
        }
        p += w;
        left -= size_t(w);
    }
    DurableStep();
    if ((sync && ::fdatasync(fd) != 0) || ::close(fd) != 0) {
        ::unlink(path.c_str());
        return false;
    }
    if (sync)
        DurableStep();
    return true;
}

bool writeSynced(const std::string &path, const void *data, size_t size)
{
    return writeWhole(path, data, size, true);
}

} // namespace

// Marks a point between two file operations where a crash can be simulated. SIGKILL can't be
// caught, so no destructor or cleanup runs and the files stay just as they are at that step.
void DurableStep()
{
    // fetch_sub returns the value before the subtraction, so the call that finds 1 is the one that
    // dies: a countdown of 3 lets two steps pass and kills at the third. The load in front keeps a
    // disarmed counter at zero.
    if (killCountdown.load() > 0 && killCountdown.fetch_sub(1) == 1)
        ::raise(SIGKILL);
}

// A rename changes the folder, not the file, so it can be lost in a power failure until the folder
// itself has been synced.
bool SyncFolder(const std::string &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    DurableStep();
    return ok;
}

bool FileExists(const std::string &path)
{
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0;
}

// False does not prove that nothing happened: the rename may have succeeded and only the folder
// sync failed.
bool RenameDurably(const std::string &from, const std::string &to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        return false;
    DurableStep();
    return SyncFolder(folderOfPath(to));
}

// Writes in place and truncates first, so an interruption can leave a short file. The content may
// still be only in the page cache on return.
bool WriteFileUnsynced(const std::string &path, const void *data, size_t size)
{
    return writeWhole(path, data, size, false);
}

// The switch of names is atomic for other processes, but without a folder sync it may not outlast
// a power failure. RenameDurably adds that sync.
bool RenameFile(const std::string &from, const std::string &to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        return false;
    DurableStep();
    return true;
}


// Syncs the content under a temporary name before renaming it over the target, so a crash leaves
// either the old file or the complete new one. It passes five DurableStep points: after open,
// after writing, after the data sync, after the rename and after the folder sync. A countdown of 4
// thus dies with the new name in place but not yet synced.
bool WriteFileDurably(const std::string &path, const void *data, size_t size)
{
    const std::string tmp = path + ".tmp";
    if (!writeSynced(tmp, data, size))
        return false;
    if (!RenameDurably(tmp, path)) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

// ---- state file ---------------------------------------------------------------------------------------------

std::string SerialiseState(const State &s)
{
    std::ostringstream o;
    o << "format=1\n"
      << "initState=" << s.initState << "\n"
      << "salt=" << s.salt << "\n"
      << "seedHash=" << s.seedHash << "\n"
      << "pukHash=" << s.pukHash << "\n"
      << "pinHash=" << s.pinHash << "\n"
      << "timePinHash=" << s.timePinHash << "\n"
      << "pukRetries=" << s.pukRetries << "\n"
      << "pinRetries=" << s.pinRetries << "\n"
      << "timePinRetries=" << s.timePinRetries << "\n"
      << "changedPuk=" << s.changedPuk << "\n"
      << "changedPin=" << s.changedPin << "\n"
      << "changedTimePin=" << s.changedTimePin << "\n"
      << "selfTestAt=" << s.selfTestAt << "\n"
      << "timeBase=" << s.timeBase << "\n"
      << "timeSetAt=" << s.timeSetAt << "\n"
      << "transactionCounter=" << s.transactionCounter << "\n"
      << "signatureCounter=" << s.signatureCounter << "\n"
      << "remainingSignatures=" << s.remainingSignatures << "\n"
      << "certificateExpiry=" << s.certificateExpiry << "\n"
      << "ctssActive=" << s.ctssActive << "\n"
      << "exportIfCspTestFails=" << s.exportIfCspTestFails << "\n";
    for (const std::string &c : s.clients)
        o << "client=" << c << "\n";
    // The client goes last here and in the "last" lines, so that a comma in its id can't be taken
    // for a field border.
    for (const auto &[nr, t] : s.open)
        o << "open=" << nr << "," << t.started << "," << t.client << "\n";
    for (const auto &[client, l] : s.last)
        o << "last=" << l.transactionNumber << "," << l.logTime << "," << l.signatureCounter << "," << l.signatureHex
          << "," << client << "\n";
    for (const std::string &p : s.pending)
        o << "pending=" << p << "\n";
    // Left out at zero, in which case ParseState keeps the default of a fresh State.
    if (s.journalSeq != 0)
        o << "journalSeq=" << s.journalSeq << "\n";
    return o.str();
}

// Starts from a fresh State, so absent keys keep their defaults. The text is accepted only with a
// format=1 line, and s has been overwritten even when the result is false.
bool ParseState(const std::string &text, State &s)
{
    s = State();
    bool format = false;
    for (const std::string &line : split(text, '\n')) {
        // Only the first '=' separates, so a value may contain further ones.
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string k = line.substr(0, eq);
        const std::string v = line.substr(eq + 1);
        // Decimal only, and text that is no number reads as 0 without failing the parse.
        const auto i64 = [&] { return std::strtoll(v.c_str(), nullptr, 10); };
        const auto u64 = [&] { return std::strtoull(v.c_str(), nullptr, 10); };
        if (k == "format")
            format = v == "1";
        else if (k == "initState")
            s.initState = int(i64());
        else if (k == "salt")
            s.salt = v;
        else if (k == "seedHash")
            s.seedHash = v;
        else if (k == "pukHash")
            s.pukHash = v;
        else if (k == "pinHash")
            s.pinHash = v;
        else if (k == "timePinHash")
            s.timePinHash = v;
        else if (k == "pukRetries")
            s.pukRetries = int(i64());
        else if (k == "pinRetries")
            s.pinRetries = int(i64());
        else if (k == "timePinRetries")
            s.timePinRetries = int(i64());
        else if (k == "changedPuk")
            s.changedPuk = v == "1";
        else if (k == "changedPin")
            s.changedPin = v == "1";
        else if (k == "changedTimePin")
            s.changedTimePin = v == "1";
        else if (k == "selfTestAt")
            s.selfTestAt = i64();
        else if (k == "timeBase")
            s.timeBase = i64();
        else if (k == "timeSetAt")
            s.timeSetAt = i64();
        else if (k == "transactionCounter")
            s.transactionCounter = u64();
        else if (k == "signatureCounter")
            s.signatureCounter = u64();
        else if (k == "remainingSignatures")
            s.remainingSignatures = uint32_t(u64());
        else if (k == "certificateExpiry")
            s.certificateExpiry = i64();
        else if (k == "ctssActive")
            s.ctssActive = v == "1";
        else if (k == "exportIfCspTestFails")
            s.exportIfCspTestFails = v == "1";
        else if (k == "client")
            s.clients.push_back(v);
        else if (k == "pending")
            s.pending.push_back(v);
        else if (k == "journalSeq")
            s.journalSeq = u64();
        else if (k == "open") {
            // The form is number, start, client. For "7,1700000000,till,1" the first two commas
            // split, leaving "till,1" as the client of transaction 7.
            const size_t a = v.find(','), b = v.find(',', a + 1);
            if (a == std::string::npos || b == std::string::npos)
                return false;
            OpenTransaction t;
            t.started = std::strtoll(v.substr(a + 1, b - a - 1).c_str(), nullptr, 10);
            t.client = v.substr(b + 1);
            s.open[std::strtoull(v.substr(0, a).c_str(), nullptr, 10)] = t;
        } else if (k == "last") {
            const std::vector<std::string> f = split(v, ',');
            if (f.size() < 5)
                return false;
            LastResponse l;
            l.transactionNumber = std::strtoull(f[0].c_str(), nullptr, 10);
            l.logTime = std::strtoll(f[1].c_str(), nullptr, 10);
            l.signatureCounter = std::strtoull(f[2].c_str(), nullptr, 10);
            l.signatureHex = f[3];
            std::string client = f[4];
            // split cut the client id at its commas as well, so the pieces from the sixth on are
            // joined again.
            for (size_t i = 5; i < f.size(); ++i)
                client += "," + f[i];
            s.last[client] = l;
        }
    }
    return format;
}

// ---- the device ---------------------------------------------------------------------------------------------

int Device::Open(const std::string &folder, Device *&device)
{
    device = nullptr;
    if (folder.empty() || !isDir(folder))
        return WORM_ERROR_IO;
    Device *d = new Device;
    d->m_folder = folder;
    // The lock has a file of its own, because the state file is replaced by rename and a lock on
    // it would stay with the old inode. O_CLOEXEC keeps a started program from inheriting the
    // descriptor and with it the lock.
    d->m_lockFd = ::open((folder + kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (d->m_lockFd < 0) {
        delete d;
        return WORM_ERROR_IO;
    }
    ::flock(d->m_lockFd, LOCK_EX);
    int rc = 0;
    struct stat st = {};
    if (::stat((folder + kStateFile).c_str(), &st) != 0) {
        // a new TSE only in a folder without a key: a TSE whose state is gone never gets a second key
        rc = ::stat((folder + kKeyFile).c_str(), &st) == 0 ? WORM_ERROR_TSE_UNSPECIFIED : d->CreateFactoryState();
    }
    // Runs for a new TSE too: CreateFactoryState only writes the files and frees its own key, so
    // the key is read back here in the same way as for an existing folder.
    if (rc == 0)
        rc = d->LoadKey();
    if (rc == 0)
        rc = d->Load();
    ::flock(d->m_lockFd, LOCK_UN);
    if (rc != 0) {
        delete d;
        return rc;
    }
    device = d;
    return 0;
}

// Drops only this device's reference to the key; the cache and other devices of the same folder
// hold their own. Closing the descriptor also gives up a lock still held.
Device::~Device()
{
    EVP_PKEY_free(m_key);
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

// Blocks until the lock is free. flock belongs to the open descriptor, so two Device objects in
// one process exclude each other too. Opening the same folder again in a thread that holds the
// lock would wait forever.
void Device::Lock()
{
    ::flock(m_lockFd, LOCK_EX);
}

void Device::Unlock()
{
    ::flock(m_lockFd, LOCK_UN);
}

// Writes key, certificate and log folder first and the state file last. A state file therefore
// implies that the others were made, and Open can take it as the sign of a finished TSE. Leaving
// the block early keeps the error code in rc and still reaches the frees at the end, which accept
// null.
int Device::CreateFactoryState()
{
    EVP_PKEY *key = EVP_EC_gen("brainpoolP384r1");
    if (!key)
        return WORM_ERROR_TSE_UNSPECIFIED;
    int rc = WORM_ERROR_TSE_UNSPECIFIED;
    X509 *cert = X509_new();
    BIO *keyBio = BIO_new(BIO_s_mem());
    BIO *certBio = BIO_new(BIO_s_mem());
    const int64_t now = HostNow();
    // Years of 365 days: 5 * 365 * 86400 = 157680000 seconds. Leap days are not counted, so the
    // expiry falls slightly before the calendar anniversary. The same value goes into the
    // certificate and into the state.
    const int64_t expiry = now + int64_t(kCertificateYears) * 365 * 86400;
    do {
        if (!cert || !keyBio || !certBio)
            break;
        unsigned char serial[16];
        if (RAND_bytes(serial, sizeof serial) != 1)
            break;
        // With the top bit cleared the DER integer needs no leading zero byte, so the serial
        // number fits in 16 bytes.
        serial[0] &= 0x7F;
        BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
        ASN1_INTEGER *sn = bn ? BN_to_ASN1_INTEGER(bn, nullptr) : nullptr;
        BN_free(bn);
        if (!sn)
            break;
        X509_set_serialNumber(cert, sn);
        ASN1_INTEGER_free(sn);
        // X.509 counts versions from zero, so 2 means version 3.
        X509_set_version(cert, 2);
        X509_time_adj_ex(X509_getm_notBefore(cert), 0, 0, nullptr);
        ASN1_TIME_set(X509_getm_notAfter(cert), time_t(expiry));
        X509_NAME *name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("DE"), -1, -1, 0);
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char *>("kivotill development"), -1, -1, 0);
        X509_NAME_add_entry_by_txt(
            name, "CN", MBSTRING_ASC,
            reinterpret_cast<const unsigned char *>("kivotill software TSE (uncertified development firmware)"), -1, -1,
            0);
        // Issuer equals subject and the key signs its own certificate. X509_sign must come after
        // all the setters, since the signature covers the fields they fill.
        X509_set_issuer_name(cert, name);
        X509_set_pubkey(cert, key);
        if (X509_sign(cert, key, EVP_sha384()) <= 0)
            break;
        if (PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
            PEM_write_bio_X509(certBio, cert) != 1)
            break;
        char *p = nullptr;
        // p points into the memory BIO and is not a copy, so the BIO must live until the file is
        // written.
        long n = BIO_get_mem_data(keyBio, &p);
        if (!WriteFileDurably(m_folder + kKeyFile, p, size_t(n)))
            break;
        n = BIO_get_mem_data(certBio, &p);
        if (!WriteFileDurably(m_folder + kCertFile, p, size_t(n)))
            break;
        if (::mkdir((m_folder + kLogFolder).c_str(), 0700) != 0 && errno != EEXIST)
            break;
        // Makes the new log folder's entry durable before a state file can appear.
        if (!SyncFolder(m_folder))
            break;
        m_state = State();
        unsigned char salt[16];
        if (RAND_bytes(salt, sizeof salt) != 1)
            break;
        // The salt is kept as 32 hex characters, and SecretHash uses those characters themselves,
        // not the 16 bytes behind them.
        m_state.salt = Hex(salt, sizeof salt);
        m_state.certificateExpiry = expiry;
        const std::string text = SerialiseState(m_state);
        rc = WriteFileDurably(m_folder + kStateFile, text.data(), text.size()) ? 0 : WORM_ERROR_IO;
    } while (false);
    BIO_free(keyBio);
    BIO_free(certBio);
    X509_free(cert);
    EVP_PKEY_free(key);
    return rc;
}

// The key of a folder, read once per process: parsing a PEM key costs more than a signature. The entry is
// taken again when the key file is another one (a new TSE in the same folder).
namespace {

struct KeyEntry
{
    // Device, inode and modification time together identify the key file that was read. Replacing
    // it by rename changes the inode even if the path stays the same.
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime = {};
    // The cache's own reference, released when the entry is replaced.
    EVP_PKEY *key = nullptr;
    Bytes publicKey;
    Bytes serial;
    std::string certPem;
};

std::mutex keyCacheMutex;
std::map<std::string, KeyEntry> keyCache;

// May fail with e.key already set, so the caller has to free it on error.
int readKey(const std::string &folder, KeyEntry &e)
{
    std::string pem;
    if (!ReadFile(folder + kKeyFile, pem) || !ReadFile(folder + kCertFile, e.certPem))
        return WORM_ERROR_IO;
    BIO *bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
    e.key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    // Wipes the private key's text from memory before the string is freed, and does so on the
    // failing path as well, since it stands before the check.
    OPENSSL_cleanse(pem.data(), pem.size());
    if (!e.key)
        return WORM_ERROR_TSE_UNSPECIFIED;
    size_t len = 0;
    // The first call, without a buffer, only asks for the length; the second fills the buffer.
    if (EVP_PKEY_get_octet_string_param(e.key, "encoded-pub-key", nullptr, 0, &len) != 1)
        return WORM_ERROR_TSE_UNSPECIFIED;
    e.publicKey.resize(len);
    if (EVP_PKEY_get_octet_string_param(e.key, "encoded-pub-key", e.publicKey.data(), len, &len) != 1)
        return WORM_ERROR_TSE_UNSPECIFIED;
    e.publicKey.resize(len);
    e.serial.resize(SHA256_DIGEST_LENGTH);
    // The TSE's serial number is the SHA-256 of its encoded public key: 32 bytes, fixed by the key
    // and unrelated to the random serial number in the certificate.
    SHA256(e.publicKey.data(), e.publicKey.size(), e.serial.data());
    return 0;
}

} // namespace

int Device::LoadKey()
{
    struct stat st = {};
    if (::stat((m_folder + kKeyFile).c_str(), &st) != 0)
        return WORM_ERROR_IO;
    // Held to the end of the method, so no other thread can replace the entry and free its key
    // before the reference is taken below.
    std::lock_guard<std::mutex> guard(keyCacheMutex);
    auto it = keyCache.find(m_folder);
    if (it == keyCache.end() || it->second.dev != st.st_dev || it->second.ino != st.st_ino ||
        it->second.mtime.tv_sec != st.st_mtim.tv_sec || it->second.mtime.tv_nsec != st.st_mtim.tv_nsec) {
        KeyEntry e;
        const int rc = readKey(m_folder, e);
        if (rc != 0) {
            EVP_PKEY_free(e.key);
            return rc;
        }
        e.dev = st.st_dev;
        e.ino = st.st_ino;
        e.mtime = st.st_mtim;
        // Frees only the cache's reference to the old key. A device still using it goes on with
        // its own.
        if (it != keyCache.end())
            EVP_PKEY_free(it->second.key);
        it = keyCache.insert_or_assign(m_folder, std::move(e)).first;
    }
    const KeyEntry &e = it->second;
    // The extra reference is the one that the destructor gives back.
    if (EVP_PKEY_up_ref(e.key) != 1)
        return WORM_ERROR_TSE_UNSPECIFIED;
    m_key = e.key;
    m_publicKey = e.publicKey;
    m_serial = e.serial;
    m_certPem = e.certPem;
    return 0;
}

// 64 hex digits of the serial number followed by the suffix.
std::string Device::CertificateFileName() const
{
    return Hex(m_serial.data(), m_serial.size()) + "_X509.pem";
}

bool Device::IsClient(const std::string &id) const
{
    return std::find(m_state.clients.begin(), m_state.clients.end(), id) != m_state.clients.end();
}

// A zero selfTestAt means that no test counts; worm_dev_powerCycle sets it to force a new one. The
// result lapses once the full interval has passed.
bool Device::SelfTestPassed() const
{
    return m_state.selfTestAt != 0 && HostNow() - m_state.selfTestAt < int64_t(kSelfTestInterval);
}

// Zero when a test is due, otherwise the seconds left: with 100 seconds gone, the interval less
// 100.
uint32_t Device::TimeUntilNextSelfTest() const
{
    if (!SelfTestPassed())
        return 0;
    return uint32_t(int64_t(kSelfTestInterval) - (HostNow() - m_state.selfTestAt));
}

// A negative difference means the host clock was set back after the time was set, so the derived
// time can't be relied on and must be set again.
bool Device::HasValidTime() const
{
    if (m_state.timeBase == 0)
        return false;
    const int64_t since = HostNow() - m_state.timeSetAt;
    return since >= 0 && since <= int64_t(kMaxTimeSynchronizationDelay);
}

// The time last set plus the host seconds since then: 1000 set at host time 5000 reads as 1030 at
// host time 5030. It checks nothing itself, so ask HasValidTime first.
int64_t Device::TseTime() const
{
    return m_state.timeBase + (HostNow() - m_state.timeSetAt);
}

// The second of expiry itself still counts as valid. This reads the state, not the certificate.
bool Device::CertificateExpired() const
{
    return HostNow() > m_state.certificateExpiry;
}

// Returns 96 bytes, r then s, or an empty result on any failure, which callers have to check.
Bytes Device::Sign(const Bytes &data) const
{
    Bytes plain;
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    size_t len = 0;
    Bytes der;
    if (md && EVP_DigestSignInit(md, nullptr, EVP_sha384(), nullptr, m_key) == 1 &&
        EVP_DigestSign(md, nullptr, &len, data.data(), data.size()) == 1) {
        // The first call gave the maximum size; a DER signature is often shorter, so the second
        // call's length trims the buffer.
        der.resize(len);
        if (EVP_DigestSign(md, der.data(), &len, data.data(), data.size()) == 1)
            der.resize(len);
        else
            der.clear();
    }
    EVP_MD_CTX_free(md);
    if (der.empty())
        return plain;
    // DER (r, s) to the plain form: both as 48-byte big-endian numbers
    const unsigned char *p = der.data();
    // d2i moves the pointer it is given, hence the separate p.
    ECDSA_SIG *sig = d2i_ECDSA_SIG(nullptr, &p, long(der.size()));
    if (!sig)
        return plain;
    plain.assign(96, 0);
    const BIGNUM *r = nullptr, *s = nullptr;
    ECDSA_SIG_get0(sig, &r, &s);
    // Pads on the left with zeros: an r of only 47 significant bytes still fills 48, so s always
    // starts at offset 48.
    if (BN_bn2binpad(r, plain.data(), 48) != 48 || BN_bn2binpad(s, plain.data() + 48, 48) != 48)
        plain.clear();
    ECDSA_SIG_free(sig);
    return plain;
}

// The result depends on the salt, the 20000 rounds and SHA-256; changing one of them makes earlier
// hashes stop matching. An empty string means that the derivation failed.
std::string Device::SecretHash(const std::string &secret) const
{
    unsigned char out[32];
    const std::string salt = m_state.salt;
    if (PKCS5_PBKDF2_HMAC(secret.data(), int(secret.size()), reinterpret_cast<const unsigned char *>(salt.data()),
                          int(salt.size()), 20000, EVP_sha256(), sizeof out, out) != 1)
        return std::string();
    return Hex(out, sizeof out);
}

// Sorted by the number after "_Sig-", not by name, so 9 comes before 10; equal numbers fall back
// to the name. A folder that can't be opened gives an empty list.
std::vector<std::string> Device::LogFiles() const
{
    std::vector<std::pair<uint64_t, std::string>> found;
    if (DIR *d = ::opendir((m_folder + kLogFolder).c_str())) {
        while (const dirent *e = ::readdir(d)) {
            const std::string n = e->d_name;
            const size_t at = n.find("_Sig-");
            if (n.size() < 5 || n.compare(n.size() - 4, 4, ".log") != 0 || at == std::string::npos)
                continue;
            // The 5 is the length of "_Sig-". Parsing stops at the first character that is no
            // digit.
            found.emplace_back(std::strtoull(n.c_str() + at + 5, nullptr, 10), n);
        }
        ::closedir(d);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto &f : found)
        names.push_back(f.second);
    return names;
}

// Each line reads name, code, count. A count of 0 stays in force, while a positive one is used up:
// "f 5 2" returns 5 twice, the file changing to "f 5 1" and then losing the line, after which the
// result is 0. Only the first matching line with a nonzero code applies.
int Device::Injected(const char *function)
{
    const std::string path = m_folder + kInjectFile;
    std::string text;
    if (!ReadFile(path, text))
        return 0;
    int code = 0;
    bool changed = false;
    std::string rest;
    for (const std::string &line : split(text, '\n')) {
        std::istringstream in(line);
        std::string name;
        int c = 0, count = 0;
        in >> name >> c >> count;
        if (name == function && code == 0) {
            code = c;
            if (count > 0) {
                changed = true;
                if (--count == 0)
                    continue;
                rest += name + " " + std::to_string(c) + " " + std::to_string(count) + "\n";
                continue;
            }
        }
        rest += line + "\n";
    }
    // If the used-up count can't be stored, this failure is reported in place of the injected
    // code.
    if (changed && !WriteFileDurably(path, rest.data(), rest.size()))
        return WORM_ERROR_IO;
    return code;
}

} // namespace kivo::worm

// ---- development hooks ------------------------------------------------------------------------------------------

using namespace kivo::worm;

namespace {

// Opens the device, runs f under the lock and closes it again; f's result is returned unless
// opening or loading fails.
template <typename F> int withDevice(const char *mountPoint, F f)
{
    Device *d = nullptr;
    const int rc = Device::Open(FolderOf(mountPoint), d);
    if (rc != 0)
        return rc;
    d->Lock();
    // Open gave up its lock before returning, so another process may have saved since. Without
    // this second load, f could write back an outdated state.
    int r = d->Load();
    if (r == 0)
        r = f(*d);
    d->Unlock();
    delete d;
    return r;
}

} // namespace

extern "C" {

WORMAPI int worm_dev_injectError(const char *mountPoint, const char *function, int code, int count)
{
    // Injected reads the line back by whitespace, so a space or newline in the name would break it
    // apart.
    if (!function || !*function || std::strchr(function, ' ') || std::strchr(function, '\n') || count < 0)
        return WORM_ERROR_INVALID_PARAMETER;
    const std::string folder = FolderOf(mountPoint);
    if (folder.empty() || !isDir(folder))
        return WORM_ERROR_IO;
    const std::string path = folder + "/inject";
    std::string text, rest;
    // The result is ignored on purpose: without a file, text stays empty and a new one is started.
    ReadFile(path, text);
    for (const std::string &line : split(text, '\n')) {
        std::istringstream in(line);
        std::string name;
        in >> name;
        if (!name.empty() && name != function)
            rest += line + "\n";
    }
    // Earlier lines for this function have been dropped above, so the new setting replaces them,
    // and code 0 simply ends the injection.
    if (code != 0)
        rest += std::string(function) + " " + std::to_string(code) + " " + std::to_string(count) + "\n";
    return WriteFileDurably(path, rest.data(), rest.size()) ? 0 : WORM_ERROR_IO;
}

// 1 kills at the next DurableStep and 0 disarms. The setting applies to this process only and is
// not stored.
WORMAPI int worm_dev_killAtStep(int step)
{
    if (step < 0)
        return WORM_ERROR_INVALID_PARAMETER;
    killCountdown.store(step);
    return 0;
}

WORMAPI int worm_dev_powerCycle(const char *mountPoint)
{
    return withDevice(mountPoint, [](Device &d) {
        // what was written and not yet synced may be lost as well: the journal's records are of an earlier boot
        NewBoot();
        // These zeros make SelfTestPassed and HasValidTime false, so both the self-test and the
        // time setting are due again.
        d.St().selfTestAt = 0;
        d.St().timeBase = 0;
        d.St().timeSetAt = 0;
        return d.Save();
    });
}

WORMAPI int worm_dev_setCertificateExpiration(const char *mountPoint, int64_t expiration)
{
    return withDevice(mountPoint, [expiration](Device &d) {
        // Changes only the state that CertificateExpired reads, in seconds since the epoch; the
        // certificate file keeps its own date.
        d.St().certificateExpiry = expiration;
        return d.Save();
    });
}

WORMAPI int worm_dev_setRemainingSignatures(const char *mountPoint, uint32_t remaining)
{
    return withDevice(mountPoint, [remaining](Device &d) {
        d.St().remainingSignatures = remaining;
        return d.Save();
    });
}
}
