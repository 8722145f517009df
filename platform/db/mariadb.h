#pragma once
// What is particular to MariaDB: the session settings, the version texts, the server's error codes for a lost
// connection, the column catalogue, named server locks (GET_LOCK/RELEASE_LOCK) and the check of a TLS peer.

#include <QString>

namespace kivo::db {

class Connection;
struct ConnectParams;

namespace mariadb {

// MariaDB's default sql_mode: no ONLY_FULL_GROUP_BY, no ANSI_QUOTES, no NO_BACKSLASH_ESCAPES.
inline constexpr const char *kSqlMode =
    "STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_AUTO_CREATE_USER,NO_ENGINE_SUBSTITUTION";

inline constexpr int kServerGone = 2006;       // the statement could not be sent
inline constexpr int kServerLost = 2013;       // the connection broke while the statement ran
inline constexpr int kConnectionKilled = 1927; // the server ended the session (KILL CONNECTION, shutdown)
// The codes by which a session is gone and must be established again.
inline constexpr bool isConnectionLoss(int code)
{
    return code == kServerGone || code == kServerLost || code == kConnectionKilled;
}
// A deadlock: the server has rolled back the whole transaction of the session that got it.
inline constexpr int kDeadlock = 1213;
// The client library's report that a prepared statement could not be reset before it ran again (the statement
// was not sent). The Qt driver gives no code of its own for it.
inline bool isStatementResetFailure(const QString &driverText)
{
    return driverText.contains(QLatin1String("reset statement"), Qt::CaseInsensitive);
}
inline constexpr int kNotPreparable = 1295; // the statement cannot be prepared; it is sent as text

// Statements that pin the session after every (re)connect.
QStringList sessionStatements();
// VERSION() and the version comment.
inline constexpr const char *kVersionQuery = "SELECT VERSION(), @@version_comment";
inline constexpr const char *kSessionIdQuery = "SELECT CONNECTION_ID()";
inline constexpr const char *kSslCipherQuery = "SHOW SESSION STATUS LIKE 'Ssl_cipher'";
// Columns of one table of the current database (bound: the table name).
inline constexpr const char *kColumnsQuery =
    "SELECT COLUMN_NAME, COLUMN_DEFAULT, IS_NULLABLE, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, COLUMN_KEY, EXTRA "
    "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = :TABLE_NAME "
    "ORDER BY ORDINAL_POSITION";

// Opens a TLS session to the server the way the client library does and checks the server's certificate
// against the trusted authorities (the given CA file or folder, else the system's) and the host name.
// Throws DbError when the server offers no TLS or its certificate does not prove that it is the host.
void verifyTlsPeer(const ConnectParams &p);

} // namespace mariadb

// A named server lock (GET_LOCK), held from construction until Release() or destruction. Locks of one name
// exclude each other across all sessions of the server; the server drops them with the session. A session may
// take a lock it holds once more (without waiting); every take is given back by its own release.
class NamedLock
{
public:
    // Waits up to timeoutSeconds for the lock; Acquired() tells whether it was given. Throws DbError on error.
    NamedLock(Connection &db, const QString &name, int timeoutSeconds);
    ~NamedLock();
    NamedLock(const NamedLock &) = delete;
    NamedLock &operator=(const NamedLock &) = delete;

    bool Acquired() const { return m_held; }
    // Gives the lock back; a lock lost with its session is not released again.
    void Release();
    // From now on Release (and the destructor) inside a transaction gives the lock back only when the outermost
    // transaction has ended: row locks taken under the lock last until then, and a lock given back earlier would
    // let another session wait on those rows while holding the lock this session's next take waits for.
    void HoldToTransactionEnd() { m_holdToTransactionEnd = true; }

private:
    Connection &m_db;
    QString m_name;
    bool m_held = false;
    bool m_holdToTransactionEnd = false;
    quint64 m_session = 0;
};

} // namespace kivo::db
