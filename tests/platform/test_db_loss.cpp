// A session lost at the end of a unit of work, and a server that refuses the new session for a while: the COMMIT
// and the ROLLBACK are never sent again on a new session, the unit fails whole, and a failed reconnect leaves
// the connection lost so that a later statement opens the session again.
#include "platform/crash/crashreport.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/monitor.h"
#include "platform/db/query.h"
#include "tests/support/tcprelay.h"
#include "tests/support/testdb.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

using namespace kivo::db;
using kivo::test::TcpRelay;
using kivo::test::TestDatabase;

namespace {

class LossTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_db = new TestDatabase(QStringLiteral("dbloss"), {}, false); }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }
    void SetUp() override
    {
        s_db->exec(QStringLiteral("DROP TABLE IF EXISTS T"));
        s_db->exec(QStringLiteral("CREATE TABLE T (ID INT PRIMARY KEY, V INT NOT NULL) ENGINE=InnoDB"));
        m_relay = std::make_unique<TcpRelay>(s_db->params().port);
        ConnectParams p = s_db->connectParams();
        p.port = m_relay->port();
        m_conn = std::make_unique<Connection>();
        m_conn->SetParams(p);
        m_conn->Connect();
    }
    void TearDown() override
    {
        m_conn.reset();
        m_relay.reset();
    }
    int rows(int id) { return s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM T WHERE ID = %1").arg(id)).toInt(); }
    void insert(int id) { m_conn->ExecSQL(QStringLiteral("INSERT INTO T (ID, V) VALUES (%1, 1)").arg(id)); }

    static TestDatabase *s_db;
    std::unique_ptr<TcpRelay> m_relay;
    std::unique_ptr<Connection> m_conn;
};

TestDatabase *LossTest::s_db = nullptr;

struct EndCut
{
    const char *name;
    bool commit;
    TcpRelay::Cut how;
    int storedRows;   // -1: either (the COMMIT reached the server, its answer did not come back)
    const char *text; // the message must say this; a COMMIT that may have run never claims it was taken back
};

void PrintTo(const EndCut &c, std::ostream *os)
{
    *os << c.name;
}

class EndCutTest : public LossTest, public ::testing::WithParamInterface<EndCut>
{
};

TEST_P(EndCutTest, TheEndOfTheUnitFailsAndIsNeverSentAgain)
{
    const EndCut c = GetParam();
    const QByteArray end = c.commit ? QByteArrayLiteral("COMMIT") : QByteArrayLiteral("ROLLBACK");
    bool failed = false;
    {
        Transaction tx(*m_conn);
        insert(1);
        insert(2);
        m_relay->cutAt(end, c.how);
        try {
            if (c.commit)
                tx.Commit();
            else
                tx.Rollback();
        } catch (const DbError &e) {
            failed = true;
            EXPECT_TRUE(e.connectionLost()) << e.errorCode();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.text))) << e.message().toStdString();
            if (c.how == TcpRelay::Cut::AfterSending)
                EXPECT_FALSE(e.message().contains(QStringLiteral("zurückgenommen"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Die Verbindung zur Datenbank")))
                << e.message().toStdString();
        }
    }
    EXPECT_TRUE(failed) << "the unit was reported as ended normally";
    EXPECT_EQ(m_relay->cuts(), 1);
    // the end statement ran at most where it was cut, never on the new session
    EXPECT_EQ(m_relay->seen(end), c.how == TcpRelay::Cut::AfterSending ? 1 : 0);
    EXPECT_FALSE(m_conn->InTransaction());
    if (c.storedRows >= 0) {
        EXPECT_EQ(rows(1), c.storedRows);
        EXPECT_EQ(rows(2), c.storedRows);
    } else {
        EXPECT_EQ(rows(1), rows(2)); // whole or nothing
    }
    // the connection works on, on its new session
    insert(3);
    EXPECT_EQ(rows(3), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, EndCutTest,
    ::testing::Values(EndCut{"CommitNeverSent", true, TcpRelay::Cut::BeforeSending, 0, "Transaktion"},
                      EndCut{"CommitWithoutAnswer", true, TcpRelay::Cut::AfterSending, -1, "unbekannt"},
                      EndCut{"RollbackNeverSent", false, TcpRelay::Cut::BeforeSending, 0, "Transaktion"}),
    [](const ::testing::TestParamInfo<EndCut> &i) { return std::string(i.param.name); });

TEST_F(LossTest, ASessionKilledJustBeforeCommitFailsTheUnit)
{
    const QString killerName = s_db->openExtra(QStringLiteral("killer")).connectionName();
    bool failed = false;
    {
        Transaction tx(*m_conn);
        insert(1);
        const qint64 id = m_conn->SessionId();
        {
            QSqlQuery k(QSqlDatabase::database(killerName));
            ASSERT_TRUE(k.exec(QStringLiteral("KILL CONNECTION %1").arg(id))) << k.lastError().text().toStdString();
        }
        QThread::msleep(100);
        try {
            tx.Commit();
        } catch (const DbError &e) {
            failed = true;
            EXPECT_TRUE(e.connectionLost());
        }
    }
    TestDatabase::closeExtra(killerName);
    EXPECT_TRUE(failed);
    EXPECT_EQ(m_relay->seen("COMMIT"), 0);
    EXPECT_EQ(rows(1), 0);
    insert(4);
    EXPECT_EQ(rows(4), 1);
}

// An account that the server refuses for a while (locked, as while an administrator works on it): every
// statement meanwhile fails with a German text; once the account may log in again the next statement works.
TEST_F(LossTest, AFailedReconnectIsTriedAgainAtTheNextStatement)
{
    const QString user = QStringLiteral("kt_lock_%1").arg(QCoreApplication::applicationPid());
    s_db->exec(QStringLiteral("DROP USER IF EXISTS '%1'@'127.0.0.1'").arg(user));
    s_db->exec(QStringLiteral("CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY 'kt-lock'").arg(user));
    s_db->exec(QStringLiteral("GRANT ALL ON `%1`.* TO '%2'@'127.0.0.1'").arg(s_db->name(), user));
    ConnectParams p = s_db->connectParams();
    p.userName = user;
    p.password = QStringLiteral("kt-lock");
    Connection c;
    c.SetParams(p);
    c.Connect();
    int restored = 0;
    c.OnConnectionLost = [&] { ++restored; };
    {
        // a unit that loses its session while no new one is given stays broken, also once the server is back:
        // none of its later statements runs in auto-commit on the new session
        Transaction tx(c);
        c.ExecSQL(QStringLiteral("INSERT INTO T (ID, V) VALUES (10, 1)"));
        s_db->exec(QStringLiteral("ALTER USER '%1'@'127.0.0.1' ACCOUNT LOCK").arg(user));
        s_db->exec(QStringLiteral("KILL CONNECTION %1").arg(c.SessionId()));
        QThread::msleep(100);
        EXPECT_THROW(c.ExecSQL(QStringLiteral("INSERT INTO T (ID, V) VALUES (12, 1)")), DbError);
        s_db->exec(QStringLiteral("ALTER USER '%1'@'127.0.0.1' ACCOUNT UNLOCK").arg(user));
        EXPECT_THROW(c.ExecSQL(QStringLiteral("INSERT INTO T (ID, V) VALUES (13, 1)")), DbError);
        EXPECT_THROW(tx.Commit(), DbError);
    }
    EXPECT_EQ(rows(10) + rows(12) + rows(13), 0);
    c.ExecSQL(QStringLiteral("INSERT INTO T (ID, V) VALUES (14, 1)"));
    EXPECT_EQ(restored, 1);

    s_db->exec(QStringLiteral("ALTER USER '%1'@'127.0.0.1' ACCOUNT LOCK").arg(user));
    s_db->exec(QStringLiteral("KILL CONNECTION %1").arg(c.SessionId()));
    QThread::msleep(100);
    for (int i = 0; i < 3; ++i) {
        try {
            Query q(&c);
            q.SQL().SetText(QStringLiteral("SELECT COUNT(*) AS N FROM T"));
            q.Open();
            FAIL() << "a statement ran while the account was locked";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.connectionLost()) << e.errorCode();
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Die Verbindung zur Datenbank wurde unterbrochen und "
                                                              "konnte noch nicht wieder hergestellt werden")))
                << e.message().toStdString();
        }
        EXPECT_TRUE(c.Connected()) << "a failed reconnect closed the connection";
    }
    EXPECT_EQ(restored, 1);

    s_db->exec(QStringLiteral("ALTER USER '%1'@'127.0.0.1' ACCOUNT UNLOCK").arg(user));
    // as the main window's ping does
    Query ping(&c);
    ping.SQL().SetText(QStringLiteral("SELECT 1 AS X"));
    ASSERT_NO_THROW(ping.Open());
    EXPECT_EQ(restored, 2);
    c.ExecSQL(QStringLiteral("INSERT INTO T (ID, V) VALUES (11, 1)"));
    EXPECT_EQ(rows(11), 1);
    c.Disconnect();
    s_db->exec(QStringLiteral("DROP USER '%1'@'127.0.0.1'").arg(user));
}

// The server quotes a value it refuses; a secret value never reaches the error, the monitor or a crash report.
TEST_F(LossTest, ARefusedSecretValueIsMaskedInTheServersMessage)
{
    QTemporaryDir dir;
    kivo::crash::setReportPath(dir.filePath(QStringLiteral("bugreport.txt")));
    SqlMonitor monitor;
    monitor.setFileName(dir.filePath(QStringLiteral("monitor.log")));
    monitor.setActive(true);
    m_conn->SetMonitor(&monitor);
    struct Case
    {
        const char *sql;
        const char *param;
        bool markSecret;
        QString value;
    };
    const QString longSecret = QStringLiteral("Karte-") + QString(90, u'7'); // the server shortens duplicates
    s_db->exec(QStringLiteral("DROP TABLE IF EXISTS S"));
    s_db->exec(QStringLiteral("CREATE TABLE S (K VARCHAR(200) PRIMARY KEY)"));
    s_db->exec(QStringLiteral("INSERT INTO S VALUES ('%1')").arg(longSecret));
    const Case cases[] = {
        {"INSERT INTO T (ID, V) VALUES (30, :KARTE)", "KARTE", true, QStringLiteral("GeheimeKarte42")},
        {"INSERT INTO T (ID, V) VALUES (31, :USER_PASSWORD)", "USER_PASSWORD", false, QStringLiteral("Pw-Geheim")},
        {"INSERT INTO S (K) VALUES (:CODE)", "CODE", true, longSecret},
    };
    for (const Case &c : cases) {
        Sql s(m_conn.get());
        s.SQL().SetText(QString::fromLatin1(c.sql));
        s.ParamByName(QString::fromLatin1(c.param)).SetSecret(c.markSecret).SetAsString(c.value);
        try {
            s.Execute();
            ADD_FAILURE() << "the server took " << c.sql;
        } catch (const DbError &e) {
            EXPECT_NE(e.errorCode(), 0);
            EXPECT_FALSE(e.message().contains(c.value.left(10))) << e.message().toStdString();
            EXPECT_FALSE(QString::fromUtf8(e.what()).contains(c.value.left(10)));
            EXPECT_TRUE(e.message().contains(QStringLiteral("***"))) << e.message().toStdString();
            kivo::crash::reportEscapedException(std::make_exception_ptr(e)); // as when it escapes the event loop
        }
    }
    monitor.setActive(false);
    m_conn->SetMonitor(nullptr);
    QFile f(monitor.fileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR 1366")) || log.contains(QStringLiteral("ERROR 1265")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR 1062"))) << log.toStdString();
    QFile r(dir.filePath(QStringLiteral("bugreport.txt")));
    ASSERT_TRUE(r.open(QIODevice::ReadOnly));
    const QString report = QString::fromUtf8(r.readAll());
    EXPECT_EQ(report.count(QStringLiteral("==== Fehlerbericht")), 3);
    EXPECT_TRUE(report.contains(QStringLiteral("Incorrect integer value: '***'"))) << report.toStdString();
    for (const Case &c : cases) {
        EXPECT_FALSE(log.contains(c.value.left(10))) << log.toStdString();
        EXPECT_FALSE(report.contains(c.value.left(10))) << report.toStdString();
    }
}

} // namespace
