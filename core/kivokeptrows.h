#pragma once
// TKIVOKeptRows: what happened at this till but could not yet be written to the tenant database, kept on the
// workstation until the session is back. A TSE answer is kept the moment it comes, before its TSE_LOG row is
// written, and dropped once the row stands; so a lost session or a killed till leaves the answer here, and the
// data module writes it at the next occasion (the next TSE start or finish, the start-up, the Z closing).
//
// The rows live in "kept.kivo", a SQLite file beside registry.kivo (same folder rule, same guards against a link
// in its place), in one table KEPT: REC_ID (the order of keeping), TENANT (the name of the tenant database),
// KASSEN_ID (the till), KIND and DATA (the row's values as JSON). Several tills on one machine share the file;
// each reads only its own tenant and till. A row stands once Keep returns, also when the process ends right
// after (SQLite's write-ahead log; it reaches the disk itself at the log's checkpoints).
//
// Failures: db::DbError when the file cannot be opened or written.
//
//   TKIVOKeptRows kept;
//   const qint64 id = kept.Keep(tenant, till, TKIVOKeptRows::kTseLog, row);
//   ... write the row to the tenant database ...
//   kept.Drop(id);

#include "platform/db/connection.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace kivo {

struct TKIVOKeptRow
{
    qint64 Id = 0;
    QString Kind;
    QJsonObject Data;
};

class TKIVOKeptRows
{
public:
    // The kinds of rows.
    static inline const QString kTseLog = QStringLiteral("TSE_LOG");           // a TSE_LOG row, start or end
    static inline const QString kTseFinish = QStringLiteral("TSE_FINISH");     // a finish not yet sent to the TSE
    static inline const QString kKasseLog = QStringLiteral("KASSE_LOG");       // a KASSE_LOG row
    static inline const QString kJournalHash = QStringLiteral("JOURNAL_HASH"); // a booked header's hash columns

    // Opens (and makes) the store. Throws db::DbError.
    TKIVOKeptRows();
    ~TKIVOKeptRows();
    TKIVOKeptRows(const TKIVOKeptRows &) = delete;
    TKIVOKeptRows &operator=(const TKIVOKeptRows &) = delete;

    // The tenant a connection works on, as the store names it (its database name).
    static QString Tenant(const db::ConnectParams &Params);

    qint64 Keep(const QString &Tenant, qint32 Till, const QString &Kind, const QJsonObject &Data);
    void Drop(qint64 Id);
    // Puts another row in the place of a kept one (the same order), as one write.
    void Replace(qint64 Id, const QString &Kind, const QJsonObject &Data);
    // The rows of a tenant and till in the order they were kept (of one kind when Kind is not empty).
    QList<TKIVOKeptRow> Rows(const QString &Tenant, qint32 Till, const QString &Kind = QString());
    const QString &FileName() const { return FFileName; }

private:
    QString FFileName;
    std::unique_ptr<db::Connection> FConnection;
};

} // namespace kivo
