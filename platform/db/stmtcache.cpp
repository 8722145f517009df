#include "stmtcache.h"

namespace kivo::db {

std::optional<QSqlQuery> StatementPool::take(quint64 session, const QString &text)
{
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        if (m_entries[i].session != session) {
            m_entries.removeAt(i); // prepared on a session that is gone
            continue;
        }
        if (m_entries[i].text == text) {
            QSqlQuery q = m_entries[i].query;
            m_entries.removeAt(i);
            return q;
        }
    }
    return std::nullopt;
}

void StatementPool::give(quint64 session, const QString &text, const QSqlQuery &query)
{
    if (m_entries.size() >= kMaxEntries)
        m_entries.removeFirst();
    m_entries.append({session, text, query});
}

StatementCache::~StatementCache()
{
    if (const std::shared_ptr<StatementPool> pool = m_pool.lock())
        for (const Entry &e : std::as_const(m_entries))
            pool->give(m_session, e.text, e.query);
}

std::optional<QSqlQuery> StatementCache::take(const Connection *db, quint64 session, const QString &text)
{
    if (db != m_db || session != m_session) {
        // another connection or a new session: what was prepared before does not exist there
        m_entries.clear();
        m_db = db;
        m_session = session;
        return std::nullopt;
    }
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i)
        if (m_entries[i].text == text) {
            QSqlQuery q = m_entries[i].query;
            m_entries.removeAt(i);
            return q;
        }
    return std::nullopt;
}

void StatementCache::put(const Connection *db, quint64 session, const QString &text, const QSqlQuery &query)
{
    if (db != m_db || session != m_session) {
        m_entries.clear();
        m_db = db;
        m_session = session;
    }
    if (m_entries.size() >= kMaxEntries) {
        if (const std::shared_ptr<StatementPool> pool = m_pool.lock())
            pool->give(m_session, m_entries.first().text, m_entries.first().query);
        m_entries.removeFirst();
    }
    m_entries.append({text, query});
}

} // namespace kivo::db
