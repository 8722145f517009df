#include "core/kivokeptrows.h"

#include "core/kivolocalregistry.h"

#include "platform/db/query.h"

#include <QJsonDocument>

namespace kivo {

namespace {

const QString kFile = QStringLiteral("kept.kivo");
const QString kCreate = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS KEPT (REC_ID INTEGER PRIMARY KEY AUTOINCREMENT, TENANT VARCHAR(250) NOT NULL, "
    "KASSEN_ID INTEGER NOT NULL, KIND VARCHAR(20) NOT NULL, DATA TEXT NOT NULL)");
const QString kInsert =
    QStringLiteral("INSERT INTO KEPT (TENANT, KASSEN_ID, KIND, DATA) VALUES (:TENANT, :KASSEN_ID, :KIND, :DATA)");
const QString kDelete = QStringLiteral("DELETE FROM KEPT WHERE REC_ID=:REC_ID");
const QString kReplace = QStringLiteral("UPDATE KEPT SET KIND=:KIND, DATA=:DATA WHERE REC_ID=:REC_ID");
const QString kRows =
    QStringLiteral("SELECT REC_ID, KIND, DATA FROM KEPT WHERE TENANT=:TENANT AND KASSEN_ID=:KASSEN_ID ORDER BY REC_ID");
const QString kRowsOfKind = QStringLiteral("SELECT REC_ID, KIND, DATA FROM KEPT WHERE TENANT=:TENANT AND "
                                           "KASSEN_ID=:KASSEN_ID AND KIND=:KIND ORDER BY REC_ID");

} // namespace

TKIVOKeptRows::TKIVOKeptRows()
{
    FConnection = TKIVOLocalRegistry::OpenStoreFile(kFile, &FFileName);
    // A write-ahead log synchronised at its checkpoints: a kept row survives the end of the process the moment
    // Keep returns, without a flush to the disk at every row (several per receipt).
    FConnection->ExecSQL(QStringLiteral("PRAGMA journal_mode=WAL"));
    FConnection->ExecSQL(QStringLiteral("PRAGMA synchronous=NORMAL"));
    FConnection->ExecSQL(kCreate);
}

TKIVOKeptRows::~TKIVOKeptRows() = default;

QString TKIVOKeptRows::Tenant(const db::ConnectParams &Params)
{
    return Params.database;
}

qint64 TKIVOKeptRows::Keep(const QString &Tenant, qint32 Till, const QString &Kind, const QJsonObject &Data)
{
    db::Sql sql(FConnection.get());
    sql.SQL().SetText(kInsert);
    sql.ParamByName(QStringLiteral("TENANT")).SetAsString(Tenant);
    sql.ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(Till);
    sql.ParamByName(QStringLiteral("KIND")).SetAsString(Kind);
    sql.ParamByName(QStringLiteral("DATA"))
        .SetAsString(QString::fromUtf8(QJsonDocument(Data).toJson(QJsonDocument::Compact)));
    sql.Execute();
    return sql.LastInsertId();
}

void TKIVOKeptRows::Drop(qint64 Id)
{
    db::Sql sql(FConnection.get());
    sql.SQL().SetText(kDelete);
    sql.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(Id);
    sql.Execute();
}

void TKIVOKeptRows::Replace(qint64 Id, const QString &Kind, const QJsonObject &Data)
{
    db::Sql sql(FConnection.get());
    sql.SQL().SetText(kReplace);
    sql.ParamByName(QStringLiteral("KIND")).SetAsString(Kind);
    sql.ParamByName(QStringLiteral("DATA"))
        .SetAsString(QString::fromUtf8(QJsonDocument(Data).toJson(QJsonDocument::Compact)));
    sql.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(Id);
    sql.Execute();
}

QList<TKIVOKeptRow> TKIVOKeptRows::Rows(const QString &Tenant, qint32 Till, const QString &Kind)
{
    QList<TKIVOKeptRow> rows;
    db::Query q(FConnection.get());
    q.SQL().SetText(Kind.isEmpty() ? kRows : kRowsOfKind);
    q.ParamByName(QStringLiteral("TENANT")).SetAsString(Tenant);
    q.ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(Till);
    if (!Kind.isEmpty())
        q.ParamByName(QStringLiteral("KIND")).SetAsString(Kind);
    q.Open();
    for (q.First(); !q.Eof(); q.Next())
        rows.append({q.FieldByName(QStringLiteral("REC_ID")).AsLargeInt(),
                     q.FieldByName(QStringLiteral("KIND")).AsString(),
                     QJsonDocument::fromJson(q.FieldByName(QStringLiteral("DATA")).AsString().toUtf8()).object()});
    q.Close();
    return rows;
}

} // namespace kivo
