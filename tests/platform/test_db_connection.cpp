// The connection against the private server: session settings, version texts, lost connections (reconnect and
// repeat, or report), named locks, TLS refusal, the SQL monitor, and the SQLite provider.
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/mariadb.h"
#include "platform/db/monitor.h"
#include "platform/db/query.h"
#include "tests/support/testdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <QUuid>
#include <atomic>
#include <ctime>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <thread>

using namespace kivo::db;
using kivo::test::TestDatabase;

namespace {

class ConnectionTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_db = new TestDatabase(QStringLiteral("dbconn"), {}, false); }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }
    void SetUp() override
    {
        s_db->exec(QStringLiteral("DROP TABLE IF EXISTS T"));
        s_db->exec(QStringLiteral("CREATE TABLE T (ID INT AUTO_INCREMENT PRIMARY KEY, V INT NOT NULL DEFAULT 0, "
                                  "NAME VARCHAR(40) NULL)"));
        s_db->exec(QStringLiteral("INSERT INTO T (ID, V, NAME) VALUES (1, 10, 'eins')"));
        m_conn = std::make_unique<Connection>();
        m_conn->SetParams(s_db->connectParams());
        m_conn->Connect();
        m_extraName = s_db->openExtra(QStringLiteral("killer")).connectionName();
    }
    void TearDown() override
    {
        m_conn.reset();
        TestDatabase::closeExtra(m_extraName);
    }
    // Ends our session from a second one, as a server restart or a network cut would.
    void killOurSession()
    {
        const qint64 id = m_conn->SessionId();
        QSqlQuery q(QSqlDatabase::database(m_extraName));
        ASSERT_TRUE(q.exec(QStringLiteral("KILL CONNECTION %1").arg(id))) << q.lastError().text().toStdString();
        QThread::msleep(100);
    }
    QString sessionValue(const QString &expr)
    {
        Query q(m_conn.get());
        q.SQL().SetText(QStringLiteral("SELECT ") + expr + QStringLiteral(" AS X"));
        q.Open();
        return q.FieldByName(QStringLiteral("X")).AsString();
    }

    static TestDatabase *s_db;
    std::unique_ptr<Connection> m_conn;
    QString m_extraName;
};

TestDatabase *ConnectionTest::s_db = nullptr;

TEST_F(ConnectionTest, SessionIsPinnedAndVersionIsKnown)
{
    EXPECT_EQ(sessionValue(QStringLiteral("@@SESSION.sql_mode")), QString::fromLatin1(mariadb::kSqlMode));
    EXPECT_EQ(sessionValue(QStringLiteral("@@character_set_connection")), QStringLiteral("utf8mb4"));
    EXPECT_EQ(sessionValue(QStringLiteral("@@autocommit")), QStringLiteral("1"));
    EXPECT_EQ(m_conn->ServerVersion(), QStringLiteral("10.11.14-MariaDB"));
    EXPECT_TRUE(m_conn->ServerVersionFull().startsWith(QStringLiteral("10.11.14-MariaDB")));
    EXPECT_TRUE(m_conn->ServerVersionFull().toUpper().contains(QStringLiteral("MARIADB")));
}

TEST_F(ConnectionTest, ReadAfterLostConnectionSucceedsOnANewSession)
{
    m_conn->ExecSQL(QStringLiteral("SET SESSION sql_mode = 'ANSI_QUOTES'"));
    const qint64 before = m_conn->SessionId();
    int lostCalls = 0;
    m_conn->OnConnectionLost = [&] { ++lostCalls; };
    killOurSession();
    Query q(m_conn.get());
    q.SQL().SetText(QStringLiteral("SELECT NAME FROM T WHERE ID = :ID"));
    q.ParamByName(QStringLiteral("ID")).SetAsInteger(1);
    ASSERT_NO_THROW(q.Open());
    EXPECT_EQ(q.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("eins"));
    EXPECT_EQ(lostCalls, 1);
    EXPECT_NE(m_conn->SessionId(), before);
    // the new session is pinned again
    EXPECT_EQ(sessionValue(QStringLiteral("@@SESSION.sql_mode")), QString::fromLatin1(mariadb::kSqlMode));
}

TEST_F(ConnectionTest, WriteThatWasNeverSentRunsOnceOnTheNewSession)
{
    killOurSession();
    Sql ins(m_conn.get());
    ins.SQL().SetText(QStringLiteral("INSERT INTO T (V, NAME) VALUES (:V, :N)"));
    ins.ParamByName(QStringLiteral("V")).SetAsInteger(5);
    ins.ParamByName(QStringLiteral("N")).SetAsString(QStringLiteral("neu"));
    ASSERT_NO_THROW(ins.Execute());
    EXPECT_EQ(ins.RowsAffected(), 1);
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM T WHERE NAME='neu'")).toInt(), 1);
}

TEST_F(ConnectionTest, WriteCutOffWhileRunningIsReportedNotRepeated)
{
    // a second session holds the row, so our update waits on the server until we cut it off
    const QString holderName = s_db->openExtra(QStringLiteral("holder")).connectionName();
    QSqlDatabase holder = QSqlDatabase::database(holderName);
    QSqlQuery h(holder);
    ASSERT_TRUE(h.exec(QStringLiteral("START TRANSACTION")));
    ASSERT_TRUE(h.exec(QStringLiteral("SELECT V FROM T WHERE ID = 1 FOR UPDATE")));
    const qint64 victim = m_conn->SessionId();
    const auto params = s_db->params();
    const QString dbName = s_db->name();
    std::atomic<bool> killed{false};
    std::thread killer([&] {
        const QString name = QStringLiteral("killer_thread_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            QSqlDatabase k = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
            k.setHostName(params.host);
            k.setPort(params.port);
            k.setUserName(params.user);
            k.setPassword(params.password);
            k.setDatabaseName(dbName);
            if (k.open()) {
                QSqlQuery q(k);
                // wait until the update is waiting for the row lock, then end its session
                for (int i = 0; i < 1500 && !killed; ++i) {
                    // only our own session of our own database (other test programs run beside this one), and only
                    // once the update runs: a kill while it is being prepared would rightly let it run again
                    q.exec(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1 AND "
                                          "DB = '%2' AND COMMAND = 'Execute' AND INFO LIKE 'UPDATE T SET V%'")
                               .arg(victim)
                               .arg(dbName));
                    if (q.next() && q.value(0).toInt() == 1) {
                        killed = q.exec(QStringLiteral("KILL CONNECTION %1").arg(victim));
                        break;
                    }
                    QThread::msleep(20);
                }
                k.close();
            }
        }
        QSqlDatabase::removeDatabase(name);
    });
    Sql upd(m_conn.get());
    upd.SQL().SetText(QStringLiteral("UPDATE T SET V = V + 1 WHERE ID = 1"));
    bool reported = false;
    try {
        upd.Execute();
    } catch (const DbError &e) {
        reported = true;
        EXPECT_TRUE(e.connectionLost()) << e.errorCode() << " " << e.message().toStdString();
        EXPECT_EQ(e.statement(), QStringLiteral("UPDATE T SET V = V + 1 WHERE ID = 1"));
    }
    killer.join();
    ASSERT_TRUE(killed) << "the update was not seen waiting";
    EXPECT_TRUE(reported);
    ASSERT_TRUE(h.exec(QStringLiteral("ROLLBACK")));
    h = QSqlQuery();
    holder = QSqlDatabase();
    TestDatabase::closeExtra(holderName);
    // not repeated on the new session, and the connection works again
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT V FROM T WHERE ID = 1")).toInt(), 10);
    EXPECT_EQ(sessionValue(QStringLiteral("(SELECT COUNT(*) FROM T)")), QStringLiteral("1"));
}

TEST_F(ConnectionTest, LostConnectionInsideATransactionFailsTheWholeUnit)
{
    {
        Transaction tx(*m_conn);
        m_conn->ExecSQL(QStringLiteral("INSERT INTO T (V, NAME) VALUES (1, 'tx1')"));
        killOurSession();
        EXPECT_THROW(m_conn->ExecSQL(QStringLiteral("INSERT INTO T (V, NAME) VALUES (2, 'tx2')")), DbError);
        // later statements of the unit fail too instead of running outside it
        EXPECT_THROW(m_conn->ExecSQL(QStringLiteral("INSERT INTO T (V, NAME) VALUES (3, 'tx3')")), DbError);
        EXPECT_THROW(tx.Commit(), DbError);
    }
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM T WHERE NAME LIKE 'tx%'")).toInt(), 0);
    EXPECT_FALSE(m_conn->InTransaction());
    m_conn->ExecSQL(QStringLiteral("INSERT INTO T (V, NAME) VALUES (4, 'danach')"));
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM T WHERE NAME='danach'")).toInt(), 1);
}

TEST_F(ConnectionTest, NamedLocksExcludeOtherSessions)
{
    Connection other;
    other.SetParams(s_db->connectParams());
    other.Connect();
    {
        NamedLock mine(*m_conn, QStringLiteral("KASSE_LOG"), 1);
        ASSERT_TRUE(mine.Acquired());
        NamedLock theirs(other, QStringLiteral("KASSE_LOG"), 0);
        EXPECT_FALSE(theirs.Acquired());
    }
    NamedLock later(other, QStringLiteral("KASSE_LOG"), 1);
    EXPECT_TRUE(later.Acquired());
    later.Release();
    // a lock lost with its session fails the statement that finds the session gone
    NamedLock held(*m_conn, QStringLiteral("CHAIN"), 1);
    ASSERT_TRUE(held.Acquired());
    killOurSession();
    EXPECT_THROW(m_conn->ExecSQL(QStringLiteral("UPDATE T SET V = 2 WHERE ID = 1")), DbError);
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT V FROM T WHERE ID = 1")).toInt(), 10);
    held.Release(); // gone with the old session: nothing to give back
    EXPECT_EQ(sessionValue(QStringLiteral("IS_FREE_LOCK('CHAIN')")), QStringLiteral("1"));
}

TEST_F(ConnectionTest, TlsIsRefusedWhenTheServerOffersNone)
{
    ConnectParams p = s_db->connectParams();
    p.useSsl = true;
    Connection c;
    c.SetParams(p);
    try {
        c.Connect();
        FAIL() << "connected without TLS";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Verschlüsselung"))) << e.message().toStdString();
    }
    EXPECT_FALSE(c.Connected());
}

TEST_F(ConnectionTest, ConnectErrorNamesNoPassword)
{
    ConnectParams p = s_db->connectParams();
    p.password = QStringLiteral("falschesGeheimnis");
    Connection c;
    c.SetParams(p);
    try {
        c.Connect();
        FAIL() << "connected with a wrong password";
    } catch (const DbError &e) {
        EXPECT_EQ(e.errorCode(), 1045);
        EXPECT_FALSE(e.statement().contains(QStringLiteral("falschesGeheimnis")));
        EXPECT_FALSE(e.message().contains(QStringLiteral("falschesGeheimnis")));
    }
}

TEST_F(ConnectionTest, MonitorFileIsPrivateAndHoldsNoSecrets)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sqlmonitor.log"));
    {
        QFile f(path); // made earlier with rights for everyone
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("alt\n");
        f.close();
        ::chmod(QFile::encodeName(path).constData(), 0644);
    }
    SqlMonitor monitor;
    monitor.setFileName(path);
    monitor.setActive(true);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    m_conn->SetMonitor(&monitor);
    m_conn->Connect(); // the connect line names user and server, not the password
    Sql upd(m_conn.get());
    upd.SQL().SetText(
        QStringLiteral("UPDATE T SET NAME = :NAME WHERE ID = :ID AND NAME <> :PASSWORT AND NAME <> :WERT"));
    upd.ParamByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("sichtbar"));
    upd.ParamByName(QStringLiteral("ID")).SetAsInteger(1);
    upd.ParamByName(QStringLiteral("PASSWORT")).SetAsString(QStringLiteral("Geheim-1"));
    upd.ParamByName(QStringLiteral("WERT")).SetAsString(QStringLiteral("Geheim-2")).SetSecret();
    upd.Execute();
    try {
        m_conn->ExecSQL(QStringLiteral("CREATE USER 'kt_nobody'@'localhost' IDENTIFIED BY 'Geheim-3' "
                                       "REQUIRE NONE WITH MAX_QUERIES_PER_HOUR -1"));
    } catch (const DbError &e) {
        EXPECT_FALSE(e.statement().contains(QStringLiteral("Geheim-3")));
    }
    monitor.setActive(false);
    m_conn->SetMonitor(nullptr);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(log.contains(QStringLiteral("UPDATE T SET NAME = :NAME")));
    EXPECT_TRUE(log.contains(QStringLiteral("'sichtbar'")));
    EXPECT_TRUE(log.contains(QStringLiteral("CONNECT ")));
    EXPECT_TRUE(log.contains(QStringLiteral("CREATE USER")));
    EXPECT_FALSE(log.contains(QStringLiteral("Geheim")));
    const auto &sp = s_db->params();
    EXPECT_TRUE(
        log.contains(QStringLiteral("CONNECT %1@%2:%3/%4\n").arg(sp.user, sp.host).arg(sp.port).arg(s_db->name())));
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SqliteConnection, LocalStoreWithDefaultsAndReadBack)
{
    QTemporaryDir dir;
    ConnectParams p;
    p.provider = Provider::SQLite;
    p.database = dir.filePath(QStringLiteral("registry.kivo"));
    Connection c;
    c.SetParams(p);
    c.Connect();
    EXPECT_TRUE(c.ServerVersionFull().startsWith(QStringLiteral("SQLite ")));
    c.ExecSQL(QStringLiteral("CREATE TABLE REGISTRY (REC_ID INTEGER PRIMARY KEY AUTOINCREMENT, REGKEY TEXT, "
                             "NAME TEXT, STR_VALUE TEXT DEFAULT 'x', INT_VALUE INTEGER DEFAULT -1)"));
    Query q(&c);
    q.SQL().SetText(QStringLiteral("SELECT * FROM REGISTRY WHERE REGKEY = :K"));
    q.ParamByName(QStringLiteral("K")).SetAsString(QStringLiteral("MAIN"));
    q.Open();
    q.Append();
    EXPECT_EQ(q.FieldByName(QStringLiteral("INT_VALUE")).AsInteger(), -1);
    q.FieldByName(QStringLiteral("REGKEY")).SetAsString(QStringLiteral("MAIN"));
    q.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("O'Reilly\\"));
    q.Post();
    EXPECT_EQ(q.FieldByName(QStringLiteral("REC_ID")).AsInteger(), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("STR_VALUE")).AsString(), QStringLiteral("x"));
    q.Edit();
    q.FieldByName(QStringLiteral("INT_VALUE")).SetAsInteger(42);
    q.Post();
    q.Close();
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("INT_VALUE")).AsInteger(), 42);
    EXPECT_EQ(q.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("O'Reilly\\"));
    {
        Transaction tx(c);
        q.Delete();
    }
    q.Refresh();
    EXPECT_EQ(q.RecordCount(), 1);
}

} // namespace

// A process that uses the data layer and was started without TZ names the system's zone file in TZ, so that
// glibc reads the file once instead of looking at it again for every local time; a TZ it was given stays. Local
// times are the same either way.
TEST(LocalZone, TheSystemsZoneFileIsNamedAndLocalTimesStayTheSame)
{
    QFile initial(QStringLiteral("/proc/self/environ"));
    ASSERT_TRUE(initial.open(QIODevice::ReadOnly));
    QByteArray startTz;
    bool hadTz = false;
    for (const QByteArray &entry : initial.readAll().split('\0'))
        if (entry.startsWith("TZ=")) {
            hadTz = true;
            startTz = entry.mid(3);
        }
    if (hadTz)
        EXPECT_EQ(qgetenv("TZ"), startTz);
    else if (QFileInfo::exists(QStringLiteral("/etc/localtime")))
        EXPECT_EQ(qgetenv("TZ"), QByteArray(":/etc/localtime"));
    else
        EXPECT_FALSE(qEnvironmentVariableIsSet("TZ"));

    // winter, summer and the hours around both changes of the German and Austrian clocks
    const QDateTime moments[] = {QDateTime(QDate(2026, 1, 15), QTime(12, 0)),
                                 QDateTime(QDate(2026, 3, 29), QTime(1, 59, 59)),
                                 QDateTime(QDate(2026, 3, 29), QTime(3, 0)),
                                 QDateTime(QDate(2026, 7, 1), QTime(12, 0)),
                                 QDateTime(QDate(2026, 10, 25), QTime(1, 59, 59)),
                                 QDateTime(QDate(2026, 10, 25), QTime(3, 0))};
    const auto offsets = [&] {
        tzset();
        QList<int> out;
        for (const QDateTime &m : moments) {
            const QDateTime local(m.date(), m.time());
            out << local.offsetFromUtc();
            const time_t t = time_t(local.toSecsSinceEpoch());
            struct tm tm{};
            localtime_r(&t, &tm);
            out << int(tm.tm_gmtoff);
        }
        return std::pair{out, QTimeZone::systemTimeZoneId()};
    };
    const QByteArray was = qgetenv("TZ");
    qputenv("TZ", ":/etc/localtime");
    const auto named = offsets();
    qunsetenv("TZ");
    const auto unset = offsets();
    if (was.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", was);
    tzset();
    EXPECT_EQ(named.first, unset.first);
    EXPECT_EQ(named.second, unset.second);
    EXPECT_FALSE(named.second.isEmpty());
}
