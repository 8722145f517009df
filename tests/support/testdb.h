#pragma once
// A fresh tenant database on the private test server, made from db/schema plus optional fixture files.

#include "platform/db/connection.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace kivo::test {

struct ServerParams
{
    QString host;
    int port = 0;
    QString user;
    QString password;
};

// Connection parameters of the private server (KIVO_TEST_DB_HOST/PORT/USER/PASSWORD; scripts/test sets them).
ServerParams serverParams();

// Runs a file of SQL statements (separated by ';' at line ends, "--" comments) on db. Throws std::runtime_error.
void runSqlFile(QSqlDatabase &db, const QString &path);
void runSqlText(QSqlDatabase &db, const QString &text, const QString &origin = QString());

// Absolute path of a file below the source tree's db/ folder.
QString dbFile(const QString &relative);

class TestDatabase
{
public:
    // Creates database "kt_<name>_<pid>", loads every db/schema/*.sql and then the given fixture files
    // (paths relative to db/). The database is dropped again in the destructor.
    // withSchema false makes an empty database (for tests of the data layer that bring their own tables).
    explicit TestDatabase(const QString &name, const QStringList &fixtures = {QStringLiteral("fixtures/base.sql")},
                          bool withSchema = true);
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    const QString &name() const { return m_name; }
    const ServerParams &params() const { return m_params; }
    // The same server and database as parameters of our data layer's connection.
    db::ConnectParams connectParams() const;
    // A Qt connection (QMYSQL) to the test database, named uniquely; closed in the destructor.
    QSqlDatabase connection() const { return QSqlDatabase::database(m_connName); }
    // A further independent connection (second session); the caller removes it with closeExtra.
    QSqlDatabase openExtra(const QString &tag) const;
    static void closeExtra(const QString &connectionName);
    // Runs one statement on the fixture connection and fails loudly on error.
    void exec(const QString &sql) const;
    // First column of the first row of a query, or a null QVariant.
    QVariant scalar(const QString &sql) const;

private:
    QString m_name;
    QString m_connName;
    ServerParams m_params;
};

} // namespace kivo::test
