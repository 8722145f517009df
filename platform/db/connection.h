#pragma once
// One database connection: QMYSQL for the tenant database, QSQLITE for the local stores. Every statement of
// the layer runs through Connection::execute, the one place that traces it, binds its values, turns errors into
// DbError and handles a lost connection:
//   server errors 2006/2013/1927 -> reconnect once with the same parameters; the statement runs again when it had
//   not started (it failed while being prepared or could not be sent) or when it is a read that depends on nothing
//   of the session; a write cut off while it ran is reported and not repeated; inside a transaction, or while a
//   named lock is held, the whole operation fails (the server has rolled it back) and is reported.
//   The COMMIT and the ROLLBACK belong to their transaction: the transaction counts as open until the server has
//   answered them, so a loss there fails with the broken-transaction error and they are never sent again on the
//   new session (a COMMIT cut off after it was sent is reported as of unknown outcome).
//   A reconnect that fails leaves the connection lost, not closed (Connected() stays true): the next statement
//   tries to open the session again, so the connection works again as soon as the server does.
// A deadlock (server error 1213) inside a transaction likewise ends the whole transaction on the server: the
// transaction is marked broken, so its later statements and its commit fail instead of running in auto-commit.
// Values of secret parameters never leave execute: neither in the monitor nor in the server's messages, where
// they are replaced by ***.

#include "platform/db/sqltext.h"
#include "platform/db/value.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

namespace kivo::db {

class SqlMonitor;
class DbError;
class StatementCache;
class StatementPool;

enum class Provider { MySQL, SQLite };

struct ConnectParams
{
    Provider provider = Provider::MySQL;
    QString server; // host name or address (MySQL)
    int port = 3306;
    QString database; // database name (MySQL) or file (SQLite)
    QString userName;
    QString password;
    // TLS for tenants marked for SSL: the server's certificate is checked against the CA file or folder
    // (the system's trusted authorities when both are empty) and against the host name.
    bool useSsl = false;
    QString sslCaFile;
    QString sslCaPath;
    QString sslCertFile; // client certificate, optional
    QString sslKeyFile;
    int connectTimeout = 15; // seconds
};

// One statement as it goes to the server.
struct Statement
{
    QString text;        // with "?" at the places of the parameters
    QString shownText;   // as written (":NAME"), for the monitor and error texts
    QStringList places;  // parameter name of each "?"
    QVariantList values; // value of each "?"; an invalid QVariant is NULL
    QList<bool> secret;  // value of each "?" must not be shown
};

struct ColumnInfo
{
    QString name;
    QString dataType; // as the server names it (lower case)
    bool nullable = true;
    bool primaryKey = false;
    bool autoIncrement = false;
    int size = 0;                         // characters of text columns
    std::optional<QVariant> defaultValue; // literal defaults only (not expressions such as current_timestamp())
};

// The server, user and database of the parameters as the monitor and error texts name them (never the password).
QString describe(const ConnectParams &p);

struct TableInfo
{
    QString name;
    QList<ColumnInfo> columns;
    QStringList primaryKey;
    const ColumnInfo *column(const QString &name) const;
};

class Connection
{
public:
    explicit Connection(const QString &name = QString());
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    const QString &Name() const { return m_name; }
    void SetParams(const ConnectParams &p);
    const ConnectParams &Params() const { return m_params; }
    Provider provider() const { return m_params.provider; }
    const sqltext::Dialect &dialect() const { return m_dialect; }

    // Connects with the parameters (a connected connection is closed first). Throws DbError.
    void Connect();
    void Disconnect();
    bool Connected() const;

    // The server's version text ("10.11.14-MariaDB") and its full description ("10.11.14-MariaDB Debian 12").
    QString ServerVersion();
    QString ServerVersionFull();
    // The server's id of this session (CONNECTION_ID()); changes with a reconnect.
    qint64 SessionId();
    // Counts (re)connects; a transaction or lock of an older session is gone.
    quint64 sessionNumber() const { return m_session; }

    // Of the last statement run through this connection.
    qint64 LastInsertId() const { return m_lastInsertId; }
    int RowsAffected() const { return m_rowsAffected; }

    // Runs one statement without parameters (ExecSQL of the platform); returns the affected rows.
    int ExecSQL(const QString &text);

    // Transactions; use the unit of work Transaction rather than these.
    bool InTransaction() const { return m_txDepth > 0; }
    void StartTransaction();
    void Commit();
    void Rollback();
    // Runs work when the outermost transaction has ended (after its COMMIT or ROLLBACK, also when it ended with a
    // lost connection or the connection was closed), in the order given; at once when no transaction is open.
    // Work that throws is logged and does not stop the rest. Work still pending when the connection is destroyed
    // is dropped.
    void AtTransactionEnd(std::function<void()> work);

    // Field-type rule for every dataset on the connection: the column is read as this type.
    void SetFieldType(const QString &column, FieldType type);
    std::optional<FieldType> fieldTypeRule(const QString &column) const;

    // The SQL monitor that traces every statement (not owned); nullptr for none.
    void SetMonitor(SqlMonitor *m) { m_monitor = m; }
    SqlMonitor *Monitor() const { return m_monitor; }

    // Called after a lost connection was established again (before the statement runs again or is reported).
    std::function<void()> OnConnectionLost;

    // The one exec helper. The returned query is positioned before its first row. Throws DbError.
    // With a cache, a statement of the same text prepared before on this session runs again without being
    // prepared, and the statement is kept there for the next time; the caller reads the rows before it executes
    // the same text through that cache again.
    QSqlQuery execute(const Statement &st, StatementCache *cache = nullptr);
    // execute with the connection's own kept statements, for the few short statements it runs itself again and
    // again (server locks); the caller reads the result at once, before the next such statement.
    QSqlQuery executeKept(const Statement &st);
    // Column catalogue of a table of the database, cached until a statement changes table structures.
    const TableInfo &tableInfo(const QString &table);

    // Named server locks held through NamedLock.
    void lockTaken() { ++m_locksHeld; }
    void lockGiven()
    {
        if (m_locksHeld > 0)
            --m_locksHeld;
    }

    QSqlDatabase qtDatabase() const;

private:
    friend class Transaction;
    void openSession();
    void reconnectAfterLoss(const QString &why);
    bool tryReconnect(const QString &why, QString &failure);
    static QString maskSecretValues(const QString &message, const Statement &st);
    bool runOnce(QSqlQuery &q, const Statement &st, bool &prepared, int &code, QString &message, bool reuse = false);
    QSqlQuery internalQuery(const QString &text, const QVariantList &values = {});
    void endTransaction(bool commit);
    void runTransactionEndWork();
    void breakTransaction(int code);
    DbError brokenTransactionError(const QString &statement) const;

    QString m_name;
    ConnectParams m_params;
    sqltext::Dialect m_dialect;
    bool m_added = false;
    SqlMonitor *m_monitor = nullptr;
    qint64 m_lastInsertId = 0;
    int m_rowsAffected = 0;
    quint64 m_session = 0;
    QString m_version, m_versionFull;
    qint64 m_sessionId = -1;
    int m_txDepth = 0;
    bool m_txRollbackOnly = false;
    bool m_txBroken = false;
    bool m_txEnding = false; // the COMMIT or ROLLBACK of the outermost transaction is on its way
    bool m_lost = false;     // the session is gone and could not be opened again yet
    int m_txBrokenCode = 0;  // why: a lost connection or a deadlock
    QList<std::function<void()>> m_txEndWork;
    int m_locksHeld = 0;
    // Statements the query objects let go of, for the next object that runs the same text (see stmtcache.h),
    // and the connection's own START TRANSACTION, COMMIT and ROLLBACK, prepared once per session.
    std::shared_ptr<StatementPool> m_pool;
    std::unique_ptr<StatementCache> m_ownStatements;
    bool m_textProtocol = false; // the last statement ran in the text protocol (cannot be run again prepared)
    QHash<QString, FieldType> m_typeRules;
    QHash<QString, TableInfo> m_tables;
};

// A unit of work: Transaction tx(db); ...; tx.Commit(); the destructor rolls back what was not committed.
// A Transaction made while another is open joins it: only the outermost commits, and an inner one that ends
// without Commit makes the whole unit roll back.
class Transaction
{
public:
    explicit Transaction(Connection &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void Commit();
    void Rollback();
    bool Active() const { return m_active; }

private:
    Connection &m_db;
    bool m_active = false;
};

} // namespace kivo::db
