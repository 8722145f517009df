#pragma once
// Prepared statements kept for the next execution of the same text. A query or statement object owns one cache
// and hands it to Connection::execute, which runs a statement it prepared before on the same session again with
// the new values (one round trip fewer and no close), and prepares it anew after a reconnect: a statement
// prepared on an older session is never used. At most a few texts are kept per object; the oldest goes first.
//
// What an object lets go of (the oldest text when its cache is full, everything when the object goes) goes to
// its connection's pool, where the next object that runs the same text on the same session finds it: the booking
// engine makes its query objects for one operation, and the next operation runs the same texts again. The pool
// keeps a bounded number of statements; it is emptied when the session ends.

#include <QList>
#include <QSqlQuery>
#include <QString>

#include <memory>
#include <optional>

namespace kivo::db {

class Connection;

// The statements a connection keeps for objects to come (owned by the connection).
class StatementPool
{
public:
    static constexpr int kMaxEntries = 64;

    void clear() { m_entries.clear(); }
    int size() const { return int(m_entries.size()); }
    // A statement prepared for text on the session, taken out of the pool.
    std::optional<QSqlQuery> take(quint64 session, const QString &text);
    void give(quint64 session, const QString &text, const QSqlQuery &query);

private:
    struct Entry
    {
        quint64 session = 0;
        QString text;
        QSqlQuery query;
    };
    QList<Entry> m_entries; // the most recently given last
};

class StatementCache
{
public:
    StatementCache() = default;
    ~StatementCache();
    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;

    void clear() { m_entries.clear(); }
    int size() const { return int(m_entries.size()); }

    static constexpr int kMaxEntries = 8;

private:
    friend class Connection;
    // The statement prepared for text on this connection's current session, taken out of the cache.
    std::optional<QSqlQuery> take(const Connection *db, quint64 session, const QString &text);
    // Keeps a statement that was prepared (and ran) for text on the session.
    void put(const Connection *db, quint64 session, const QString &text, const QSqlQuery &query);
    // The connection's pool, for what this cache lets go of (not kept alive by the cache).
    void setPool(const std::shared_ptr<StatementPool> &pool) { m_pool = pool; }

    struct Entry
    {
        QString text;
        QSqlQuery query;
    };
    const Connection *m_db = nullptr;
    quint64 m_session = 0;
    QList<Entry> m_entries; // the most recently used last
    std::weak_ptr<StatementPool> m_pool;
};

} // namespace kivo::db
