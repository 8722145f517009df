#pragma once
// Prepared statements kept for the next execution of the same text. A query or statement object owns one cache
// and hands it to Connection::execute, which runs a statement it prepared before on the same session again with
// the new values (one round trip fewer and no close), and prepares it anew after a reconnect: a statement
// prepared on an older session is never used. At most a few texts are kept per object; the oldest goes first.

#include <QList>
#include <QSqlQuery>
#include <QString>

#include <optional>

namespace kivo::db {

class Connection;

class StatementCache
{
public:
    StatementCache() = default;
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

    struct Entry
    {
        QString text;
        QSqlQuery query;
    };
    const Connection *m_db = nullptr;
    quint64 m_session = 0;
    QList<Entry> m_entries; // the most recently used last
};

} // namespace kivo::db
