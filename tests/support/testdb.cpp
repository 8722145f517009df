#include "testdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <stdexcept>

namespace kivo::test {

ServerParams serverParams()
{
    ServerParams p;
    p.host = qEnvironmentVariable("KIVO_TEST_DB_HOST", QStringLiteral("127.0.0.1"));
    p.port = qEnvironmentVariable("KIVO_TEST_DB_PORT", QStringLiteral("33061")).toInt();
    p.user = qEnvironmentVariable("KIVO_TEST_DB_USER", QStringLiteral("kivo"));
    p.password = qEnvironmentVariable("KIVO_TEST_DB_PASSWORD", QStringLiteral("kivo"));
    return p;
}

QString dbFile(const QString &relative)
{
    return QStringLiteral(KIVO_SOURCE_DIR "/db/") + relative;
}

static QSqlDatabase openServer(const QString &connName, const ServerParams &p, const QString &database)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connName);
    db.setHostName(p.host);
    db.setPort(p.port);
    db.setUserName(p.user);
    db.setPassword(p.password);
    if (!database.isEmpty())
        db.setDatabaseName(database);
    if (!db.open())
        throw std::runtime_error("cannot connect to the test server: " + db.lastError().text().toStdString());
    QSqlQuery q(db);
    q.exec(QStringLiteral("SET NAMES utf8mb4"));
    return db;
}

void runSqlText(QSqlDatabase &db, const QString &text, const QString &origin)
{
    QString stmt;
    const QStringList lines = text.split(QLatin1Char('\n'));
    int lineNo = 0;
    for (const QString &raw : lines) {
        ++lineNo;
        const QString line = raw.trimmed();
        if (stmt.isEmpty() && (line.isEmpty() || line.startsWith(QStringLiteral("--"))))
            continue;
        stmt += raw + QLatin1Char('\n');
        if (line.endsWith(QLatin1Char(';'))) {
            QSqlQuery q(db);
            if (!q.exec(stmt))
                throw std::runtime_error(QStringLiteral("%1 (line %2): %3\n%4")
                                             .arg(origin)
                                             .arg(lineNo)
                                             .arg(q.lastError().text(), stmt.left(400))
                                             .toStdString());
            stmt.clear();
        }
    }
    if (!stmt.trimmed().isEmpty()) {
        QSqlQuery q(db);
        if (!q.exec(stmt))
            throw std::runtime_error((origin + QStringLiteral(": ") + q.lastError().text()).toStdString());
    }
}

void runSqlFile(QSqlDatabase &db, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    runSqlText(db, QString::fromUtf8(f.readAll()), path);
}

TestDatabase::TestDatabase(const QString &name, const QStringList &fixtures, bool withSchema) : m_params(serverParams())
{
    m_name = QStringLiteral("kt_%1_%2").arg(name.toLower()).arg(QCoreApplication::applicationPid());
    m_connName = QStringLiteral("testdb_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        const QString admin = m_connName + QStringLiteral("_admin");
        {
            QSqlDatabase a = openServer(admin, m_params, QString());
            QSqlQuery q(a);
            if (!q.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(m_name)) ||
                !q.exec(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(m_name)))
                throw std::runtime_error(q.lastError().text().toStdString());
            a.close();
        }
        QSqlDatabase::removeDatabase(admin);
    }
    QSqlDatabase db = openServer(m_connName, m_params, m_name);
    QDir schema(dbFile(QStringLiteral("schema")));
    const QStringList files = schema.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    if (withSchema)
        for (const QString &f : files)
            runSqlFile(db, schema.filePath(f));
    for (const QString &f : fixtures)
        runSqlFile(db, dbFile(f));
}

TestDatabase::~TestDatabase()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connName, false);
        if (db.isValid()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(m_name));
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(m_connName);
}

db::ConnectParams TestDatabase::connectParams() const
{
    db::ConnectParams p;
    p.server = m_params.host;
    p.port = m_params.port;
    p.userName = m_params.user;
    p.password = m_params.password;
    p.database = m_name;
    return p;
}

QSqlDatabase TestDatabase::openExtra(const QString &tag) const
{
    return openServer(m_connName + QLatin1Char('_') + tag, m_params, m_name);
}

void TestDatabase::closeExtra(const QString &connectionName)
{
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

void TestDatabase::exec(const QString &sql) const
{
    QSqlQuery q(connection());
    if (!q.exec(sql))
        throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
}

QVariant TestDatabase::scalar(const QString &sql) const
{
    QSqlQuery q(connection());
    if (!q.exec(sql))
        throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
    return q.next() ? q.value(0) : QVariant();
}

} // namespace kivo::test
