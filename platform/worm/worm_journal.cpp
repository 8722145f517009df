// The TSE's journal: what a call changes becomes durable as one record appended to the file "journal" of its
// folder and synced, and the state file is its checkpoint.
//
// A record: "KJR1", the length of its content (4 bytes, little-endian), the content, and the SHA-256 of the
// content. The content: its number (8 bytes), the boot it was written in, the state text after the call (as the
// state file holds it) and the log messages the call signed (file name and DER bytes each); lengths as 2 or 4
// bytes, little-endian. A record that is cut off or whose hash does not fit ends the journal: a kill or a power
// loss while it was written, before the call answered.
//
// The log files are written after the record without a sync; a record keeps its messages until a checkpoint has
// synced the file system (syncfs) and stored the state file with the record's number. A kill leaves the page cache
// as it was, so only the last record's files can be missing (its call was killed before it wrote them), and
// loading writes them. After a power loss (the journal has records of another boot) every record's files are
// compared and written again, and a checkpoint follows.
//
// The state, the journal's record count and the last record's messages are kept per folder in this process, with
// the identities of the two files: a call finds them unchanged (no other context or process wrote) and reads
// neither file.
#include "platform/worm/worm_p.h"

#include <openssl/sha.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace kivo::worm {

namespace {

const char *const kStateFile = "/state";
const char *const kJournalFile = "/journal";
const char *const kLogFolder = "/log";
const char kMagic[4] = {'K', 'J', 'R', '1'};
constexpr uint32_t kMaxRecord = 64u * 1024 * 1024;

std::atomic<int> checkpointRecords{128};
std::atomic<int> bootGeneration{0};

// A file as stat sees it: a change by anyone else changes one of these.
struct FileId
{
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime = {};
    bool operator==(const FileId &o) const
    {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

FileId idOf(const std::string &path)
{
    FileId id;
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0)
        return id;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtime = st.st_mtim;
    return id;
}

// What this process knows of a folder after its last load or save.
struct Known
{
    FileId state, journal;
    State saved;
    uint64_t seq = 0;
    int records = 0;
    std::vector<JournalMessage> last;
    bool published = false;
    std::string verified;
};

std::mutex knownMutex;
std::map<std::string, Known> known;

void putInt(Bytes &out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
}

void putText(Bytes &out, const void *data, size_t size, int lengthBytes)
{
    putInt(out, size, lengthBytes);
    const auto *p = static_cast<const unsigned char *>(data);
    out.insert(out.end(), p, p + size);
}

// Reads the content of a record, within its bounds.
class Reader
{
public:
    Reader(const unsigned char *data, size_t size) : m_p(data), m_left(size) {}
    bool number(uint64_t &v, int bytes)
    {
        if (m_left < size_t(bytes))
            return false;
        v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= uint64_t(m_p[i]) << (8 * i);
        m_p += bytes;
        m_left -= size_t(bytes);
        return true;
    }
    template <typename T> bool text(T &out, int lengthBytes)
    {
        uint64_t n = 0;
        if (!number(n, lengthBytes) || n > m_left)
            return false;
        out.assign(m_p, m_p + n);
        m_p += n;
        m_left -= size_t(n);
        return true;
    }
    bool atEnd() const { return m_left == 0; }

private:
    const unsigned char *m_p;
    size_t m_left;
};

struct Record
{
    uint64_t seq = 0;
    std::string boot;
    std::string state;
    std::vector<JournalMessage> messages;
};

Bytes encode(const Record &r)
{
    Bytes content;
    putInt(content, r.seq, 8);
    putText(content, r.boot.data(), r.boot.size(), 2);
    putText(content, r.state.data(), r.state.size(), 4);
    putInt(content, r.messages.size(), 1);
    for (const JournalMessage &m : r.messages) {
        putText(content, m.name.data(), m.name.size(), 2);
        putText(content, m.der.data(), m.der.size(), 4);
    }
    Bytes out(kMagic, kMagic + 4);
    putInt(out, content.size(), 4);
    out.insert(out.end(), content.begin(), content.end());
    unsigned char hash[SHA256_DIGEST_LENGTH];
    SHA256(content.data(), content.size(), hash);
    out.insert(out.end(), hash, hash + sizeof hash);
    return out;
}

// The record at `at`, and the bytes it takes; false when there is none whole there.
bool decode(const std::string &journal, size_t at, Record &r, size_t &used)
{
    if (journal.size() - at < 8 || std::memcmp(journal.data() + at, kMagic, 4) != 0)
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(journal.data() + at);
    const uint32_t length = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
    if (length > kMaxRecord || journal.size() - at - 8 < size_t(length) + SHA256_DIGEST_LENGTH)
        return false;
    unsigned char hash[SHA256_DIGEST_LENGTH];
    SHA256(p + 8, length, hash);
    if (std::memcmp(hash, p + 8 + length, sizeof hash) != 0)
        return false;
    Reader in(p + 8, length);
    uint64_t count = 0;
    if (!in.number(r.seq, 8) || !in.text(r.boot, 2) || !in.text(r.state, 4) || !in.number(count, 1))
        return false;
    r.messages.resize(size_t(count));
    for (JournalMessage &m : r.messages)
        if (!in.text(m.name, 2) || !in.text(m.der, 4))
            return false;
    if (!in.atEnd())
        return false;
    used = 8 + length + SHA256_DIGEST_LENGTH;
    return true;
}

bool writeAll(int fd, const Bytes &data)
{
    const unsigned char *p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t w = ::write(fd, p, left);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        left -= size_t(w);
    }
    return true;
}

} // namespace

int CheckpointRecords()
{
    return checkpointRecords.load();
}

std::string BootId()
{
    static const std::string machine = [] {
        std::string id;
        ReadFile("/proc/sys/kernel/random/boot_id", id);
        while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
            id.pop_back();
        return id;
    }();
    return machine + "#" + std::to_string(bootGeneration.load());
}

void NewBoot()
{
    // what this process knew is gone with the power
    ++bootGeneration;
    std::lock_guard<std::mutex> guard(knownMutex);
    known.clear();
}

std::string Device::StagedPath(int slot) const
{
    return m_folder + kLogFolder + "/.staged-" + std::to_string(slot);
}

int Device::Load()
{
    m_staged.clear();
    const FileId stateId = idOf(m_folder + kStateFile), journalId = idOf(m_folder + kJournalFile);
    bool hit = false, published = true;
    {
        std::lock_guard<std::mutex> guard(knownMutex);
        const auto it = known.find(m_folder);
        if (stateId.exists && it != known.end() && it->second.state == stateId && it->second.journal == journalId &&
            it->second.verified == BootId()) {
            const Known &k = it->second;
            m_verified = k.verified;
            m_saved = k.saved;
            m_seq = k.seq;
            m_records = k.records;
            m_lastMessages = k.last;
            published = k.published;
            hit = true;
        }
    }
    if (hit) {
        m_state = m_saved;
        if (published)
            return 0;
        // the last save of this process did not get its messages out
        for (size_t slot = 0; slot < m_lastMessages.size(); ++slot)
            if (!EnsureLog(int(slot), m_lastMessages[slot].name, m_lastMessages[slot].der, false))
                return WORM_ERROR_IO;
        Remember(true);
        return 0;
    }
    std::string text;
    if (!ReadFile(m_folder + kStateFile, text) || !ParseState(text, m_saved))
        return WORM_ERROR_IO;
    m_seq = m_saved.journalSeq;
    m_records = 0;
    m_lastMessages.clear();
    bool otherBoot = false;
    std::vector<JournalMessage> afterCheckpoint;
    if (const int rc = LoadJournal(otherBoot, afterCheckpoint))
        return rc;
    m_state = m_saved;
    if (const int rc = Recover(otherBoot, afterCheckpoint))
        return rc;
    m_verified = BootId();
    Remember(true);
    return 0;
}

int Device::LoadJournal(bool &otherBoot, std::vector<JournalMessage> &afterCheckpoint)
{
    const std::string path = m_folder + kJournalFile;
    if (!FileExists(path))
        return 0;
    std::string journal;
    if (!ReadFile(path, journal))
        return WORM_ERROR_IO;
    const std::string boot = BootId();
    std::string lastState;
    size_t at = 0;
    Record r;
    size_t used = 0;
    while (at < journal.size() && decode(journal, at, r, used)) {
        at += used;
        ++m_records;
        if (r.seq <= m_seq)
            continue; // the state file holds it already
        if (r.boot != boot)
            otherBoot = true;
        m_seq = r.seq;
        lastState.swap(r.state);
        m_lastMessages = r.messages;
        afterCheckpoint.insert(afterCheckpoint.end(), r.messages.begin(), r.messages.end());
    }
    // a record cut off by a kill or a power loss goes, so that the next one follows the last whole one
    if (at < journal.size() && ::truncate(path.c_str(), off_t(at)) != 0)
        return WORM_ERROR_IO;
    if (!lastState.empty()) {
        const uint64_t checkpoint = m_saved.journalSeq;
        if (!ParseState(lastState, m_saved))
            return WORM_ERROR_IO;
        m_saved.journalSeq = checkpoint;
    }
    return 0;
}

// Runs under the folder's lock before any call reads the state: what a call killed between its steps left behind
// is either counted by the stored state (written now) or not (dropped, its counter is used again).
int Device::Recover(bool otherBoot, const std::vector<JournalMessage> &afterCheckpoint)
{
    if (otherBoot) {
        // files written before a power loss without a sync may be gone or cut off
        for (size_t i = 0; i < afterCheckpoint.size(); ++i)
            if (!EnsureLog(int(i % size_t(kMaxStagedLogs)), afterCheckpoint[i].name, afterCheckpoint[i].der, true))
                return WORM_ERROR_IO;
        Checkpoint();
    } else {
        for (size_t slot = 0; slot < m_lastMessages.size(); ++slot)
            if (!EnsureLog(int(slot), m_lastMessages[slot].name, m_lastMessages[slot].der, false))
                return WORM_ERROR_IO;
    }
    // a folder written before the journal: its state names the messages it counts, staged and synced
    for (size_t slot = 0; slot < m_state.pending.size() && slot < size_t(kMaxStagedLogs); ++slot) {
        const std::string &name = m_state.pending[slot];
        if (FileExists(m_folder + kLogFolder + "/" + name))
            continue;
        if (FileExists(StagedPath(int(slot))) &&
            !RenameDurably(StagedPath(int(slot)), m_folder + kLogFolder + "/" + name))
            return WORM_ERROR_IO;
    }
    for (int slot = 0; slot < kMaxStagedLogs; ++slot)
        if (FileExists(StagedPath(slot)) && ::unlink(StagedPath(slot).c_str()) != 0)
            return WORM_ERROR_IO;
    return 0;
}

bool Device::EnsureLog(int slot, const std::string &name, const Bytes &der, bool compareContent)
{
    const std::string path = m_folder + kLogFolder + "/" + name;
    struct stat st = {};
    if (::stat(path.c_str(), &st) == 0 && st.st_size == off_t(der.size())) {
        if (!compareContent)
            return true;
        std::string content;
        if (ReadFile(path, content) && content.size() == der.size() &&
            std::memcmp(content.data(), der.data(), der.size()) == 0)
            return true;
    }
    return WriteFileUnsynced(StagedPath(slot), der.data(), der.size()) && RenameFile(StagedPath(slot), path);
}

bool Device::StageLog(int slot, const LogMessage &message)
{
    if (slot < 0 || slot >= kMaxStagedLogs || size_t(slot) > m_staged.size())
        return false;
    m_staged.resize(size_t(slot));
    m_staged.push_back(JournalMessage{message.name, message.der});
    return true;
}

bool Device::PublishLog(int slot, const std::string &name)
{
    if (slot < 0 || size_t(slot) >= m_staged.size() || m_staged[size_t(slot)].name != name)
        return false;
    const Bytes &der = m_staged[size_t(slot)].der;
    return WriteFileUnsynced(StagedPath(slot), der.data(), der.size()) &&
           RenameFile(StagedPath(slot), m_folder + kLogFolder + "/" + name);
}

void Device::Published()
{
    // Save has just remembered the state and the journal; publishing wrote under the log folder only
    {
        std::lock_guard<std::mutex> guard(knownMutex);
        if (const auto it = known.find(m_folder); it != known.end()) {
            it->second.published = true;
            return;
        }
    }
    Remember(true);
}

int Device::Save()
{
    // a full journal is first made the state file (what it holds stays until then)
    if (m_records >= CheckpointRecords())
        Checkpoint();
    Record r;
    r.seq = m_seq + 1;
    r.boot = BootId();
    r.state = SerialiseState(m_state);
    r.messages = m_staged;
    const Bytes record = encode(r);
    const std::string path = m_folder + kJournalFile;
    const bool existed = FileExists(path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return WORM_ERROR_IO;
    struct stat st = {};
    const bool sized = ::fstat(fd, &st) == 0;
    const bool written = sized && writeAll(fd, record);
    DurableStep();
    const bool synced = written && ::fdatasync(fd) == 0;
    if (!synced) {
        // nothing half written stays behind for the next record to follow
        if (sized && ::ftruncate(fd, st.st_size) != 0)
            ::unlink(path.c_str());
        ::close(fd);
        return WORM_ERROR_IO;
    }
    DurableStep();
    if (::close(fd) != 0 || (!existed && !SyncFolder(m_folder)))
        return WORM_ERROR_IO;
    m_seq = r.seq;
    ++m_records;
    m_saved = m_state;
    m_lastMessages = m_staged;
    Remember(m_staged.empty());
    return 0;
}

bool Device::Checkpoint()
{
    // the log files first, then the state that no longer needs the journal's records for them
    if (::syncfs(m_lockFd) != 0)
        return false;
    DurableStep();
    State s = m_saved;
    s.journalSeq = m_seq;
    const std::string text = SerialiseState(s);
    if (!WriteFileDurably(m_folder + kStateFile, text.data(), text.size()))
        return false;
    m_saved.journalSeq = m_seq;
    if (::truncate((m_folder + kJournalFile).c_str(), 0) != 0 && errno != ENOENT)
        return false;
    DurableStep();
    m_records = 0;
    return true;
}

void Device::Remember(bool published)
{
    Known k;
    k.state = idOf(m_folder + kStateFile);
    k.journal = idOf(m_folder + kJournalFile);
    k.saved = m_saved;
    k.seq = m_seq;
    k.records = m_records;
    k.last = m_lastMessages;
    k.published = published;
    k.verified = m_verified;
    std::lock_guard<std::mutex> guard(knownMutex);
    known[m_folder] = std::move(k);
}

} // namespace kivo::worm

using namespace kivo::worm;

extern "C" {

WORMAPI int worm_dev_setCheckpointRecords(int records)
{
    if (records < 1)
        return WORM_ERROR_INVALID_PARAMETER;
    checkpointRecords.store(records);
    return 0;
}
}
