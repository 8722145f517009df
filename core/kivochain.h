#pragma once
// Hash-chained log tables and the hash of a booked receipt.
//
// Chain cipher: E(text) = Base64 of the text's Windows-1252 bytes enciphered with Blowfish in CFB-8 mode; the key
// is the SHA-1 digest of the installation's chain key ([Secrets] ChainKey of kivotill.ini), the initial vector the
// encryption of the all-zero block. Every text starts from a fresh cipher, so equal texts give equal values and
// any value can be recomputed; D is the inverse.
//
// V1 chains (REGISTRY_LOG, NUMMERN_LOG, ARTIKEL_LOG, LOGIN, RKSV_LOG, ARTIKEL_SCHNELLZUGRIFF_LOG):
//   HASHSUM = E(T + "|" + P), T the V1 text of the new row ("V1|field|field..."), P = "$$" for the first row of the
//   table, else E(V1 text of the newest row as the server rebuilds it from its columns).
// Envelope chains (KASSE_LOG, TSE_LOG):
//   HASHSUM = E(NewText [+ "|@#2@|" + the previous row's fields read out of its HASHSUM]); NewText starts "@#1@|".
//
// Appending: a chain forks when two tills read the same newest row. Every append therefore runs under the
// table's chain lock (TKIVOChainLock: a named server lock plus a unit of work), from reading the newest row until
// the new row and its HASHSUM are committed; the newest row is read with a locking read. Inside a longer
// transaction (a booking) the lock is held until that transaction ends, so the next append of another till waits
// for it.
// While a chain value is computed the connection's SQL monitor is off (TKIVOMonitorOff).
//
//   TKIVOJournalHash hash(&db);
//   hash.AppendV1Row(QStringLiteral("LOGIN"), text, [&](const QString &hashsum) { ...INSERT with :HASHSUM... });

#include "platform/db/connection.h"
#include "platform/db/mariadb.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace kivo {

// The previous-row text of the first row of a V1 chain.
inline constexpr const char *kChainFirstRow = "$$";
// Markers of the envelope chains.
inline constexpr const char *kEnvelopeOwn = "@#1@|";
inline constexpr const char *kEnvelopePrevious = "|@#2@|";

// E and D of the chain cipher. The chain key comes from the installation settings (InstallSettingsError when it
// is missing). Characters outside Windows-1252 become "?" before enciphering, as in every chain text.
QString ChainEncrypt(const QString &text);
QString ChainDecrypt(const QString &value);

// The V1 text of a new row: "V1" and the fields, separated by "|".
QString V1Text(const QStringList &fields);

// The envelope value of a new row: NewText, and "|@#2@|" + the previous row's own fields when lastHash deciphers
// to a text that holds "@#1@|" (an empty or foreign previous value chains nothing).
QString EnvelopeHash(const QString &lastHash, const QString &newText);

// The chained log tables; a name outside this list is refused before it reaches any statement.
bool IsChainedLogTable(const QString &table);

// Switches the connection's SQL monitor off and restores its earlier state when it ends (also after an error).
class TKIVOMonitorOff
{
public:
    explicit TKIVOMonitorOff(db::Connection &db);
    ~TKIVOMonitorOff();
    TKIVOMonitorOff(const TKIVOMonitorOff &) = delete;
    TKIVOMonitorOff &operator=(const TKIVOMonitorOff &) = delete;

private:
    db::Connection &m_db;
    bool m_wasActive = false;
};

// Serialises the appends to one chained log table across every till and the back office: takes the table's named
// server lock (waiting up to kChainLockTimeout seconds; a lock not given fails with DbError) and opens a unit of
// work on the connection (joining one that is open). Commit() commits and then gives the lock back; without
// Commit the destructor rolls back and gives the lock back. Inside a longer transaction the lock is given back
// only when that transaction ends (its locking read of the newest row holds the row until then); a further append
// of the same transaction takes the lock again without waiting.
class TKIVOChainLock
{
public:
    static constexpr int kChainLockTimeout = 30;

    TKIVOChainLock(db::Connection &db, const QString &table);
    ~TKIVOChainLock();
    TKIVOChainLock(const TKIVOChainLock &) = delete;
    TKIVOChainLock &operator=(const TKIVOChainLock &) = delete;

    void Commit();

    // The server lock's name for a table of the connection's database.
    static QString LockName(db::Connection &db, const QString &table);

private:
    db::NamedLock m_lock;
    std::optional<db::Transaction> m_tx;
};

// The chain operations of the log writers and the receipt hash. One object per connection; not shared between
// threads.
class TKIVOJournalHash
{
public:
    explicit TKIVOJournalHash(db::Connection *db);
    ~TKIVOJournalHash();
    TKIVOJournalHash(const TKIVOJournalHash &) = delete;
    TKIVOJournalHash &operator=(const TKIVOJournalHash &) = delete;

    db::Connection *Connection() const { return m_db; }

    // Assigning a JOURNAL REC_ID computes the receipt hash into Hash.
    int JournalID() const { return m_recordId; }
    void SetJournalID(int id);
    // Assigning an article id computes the ARTIKEL_LOG chain value (with TaxValue, set first) into Hash.
    int ArticleID() const { return m_articleId; }
    void SetArticleID(int id);
    int UserId() const { return m_userId; }
    void SetUserId(int id) { m_userId = id; }
    const QString &Hash() const { return m_hash; }
    void SetHash(const QString &h) { m_hash = h; }
    const QString &JournalHash() const { return m_journalHash; }
    void SetJournalHash(const QString &h) { m_journalHash = h; }
    const QString &TaxValue() const { return m_taxValue; }
    void SetTaxValue(const QString &v) { m_taxValue = v; }
    int PayArtId() const { return m_payArtId; }
    void SetPayArtId(int id) { m_payArtId = id; }

    // E and D.
    QString EncryptString(const QString &text) const { return ChainEncrypt(text); }
    QString DecryptString(const QString &value) const { return ChainDecrypt(value); }

    // V1 chain values of a new row with the text T into Hash; the newest row of the table is read here, so the
    // caller holds the table's TKIVOChainLock until its row is written (AppendV1Row does all of it).
    void SetLoginHash(const QString &text);
    void SetRKSVHash(const QString &text);
    // Any V1 table with its own rebuilding query (the first column the newest row's V1 text).
    void SetV1Hash(const QString &previousRowQuery, const QString &text);
    // Envelope chain value into Hash.
    void SetLogHash(const QString &lastHash, const QString &newText);

    // P of a V1 table: "$$" without rows, else E(the newest row's V1 text) read with a locking read.
    QString PreviousV1Value(const QString &previousRowQuery);
    // The HASHSUM of the newest row of an envelope table (empty when none), with a locking read.
    QString LastLogHash(const QString &table);

    // A whole append to a V1 table: under the table's chain lock and with the SQL monitor off, computes the value
    // of text and calls insert with it; committed when insert returns. Answers the chain value.
    QString AppendV1Row(const QString &table, const QString &text, const std::function<void(const QString &)> &insert);
    // A whole append to an envelope table: under the chain lock and with the monitor off, reads the last HASHSUM,
    // calls insert (which writes the row with an empty HASHSUM and answers its REC_ID), builds NewText with
    // newText(REC_ID), and updates the row's HASHSUM by REC_ID; committed at the end. Answers the REC_ID.
    qint64 AppendEnvelopeRow(const QString &table, const std::function<qint64()> &insert,
                             const std::function<QString(qint64)> &newText);

    // The statements (as the back office knows them).
    static QString ReceiptHashQuery();
    static QString LoginPreviousQuery();
    static QString RksvPreviousQuery();
    static QString ArticleLogPreviousQuery();
    static QString ArticleTextQuery();
    static QString NumberLogPreviousQuery();
    static QString RegistryLogPreviousQuery();

    // The previous-row query of a V1 table (empty for ARTIKEL_SCHNELLZUGRIFF_LOG, whose writer builds its own).
    static QString PreviousQueryOf(const QString &table);

private:
    db::Connection *m_db = nullptr;
    int m_recordId = -1;
    int m_articleId = -1;
    int m_userId = -1;
    int m_payArtId = -1;
    QString m_hash;
    QString m_journalHash;
    QString m_taxValue;
};

} // namespace kivo
