// Connecting the tenant object to real servers that report versions the till does not work with: a deprecated
// MariaDB, a MySQL server and a MariaDB newer than the till supports. Each is a private server of its own (Debian's
// MariaDB in its own data folder, with its own socket and loopback port, reporting the version set for it), started
// for this suite and stopped after it. The version the gate judges is the one the server reports on the connection.
#include "core/idialogs.h"
#include "core/kivoclients.h"
#include "core/scrambler.h"
#include "platform/db/connection.h"
#include "platform/rtl/cp1252.h"
#include "tests/support/testdb.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kivo;

namespace {

const QString kUser = QStringLiteral("kivo");
const QString kPassword = QStringLiteral("kivo");
// A database without a single table: any schema check or settings read would refuse it.
const QString kEmptyDatabase = QStringLiteral("alt");

const QString kBackupSentence = QStringLiteral(
    "Datensicherungen lassen sich über das Programm KIVO-ADMIN durchführen, um auf eine neuere Datenbankversion zu "
    "wechseln.");

// ---- the private servers -------------------------------------------------------------------------------------

// The account that may administer a fresh data folder over its socket: the system user running the test.
QString osUser()
{
    const passwd *pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("root");
}

// Distinct free loopback ports: all sockets stay bound until every port is known.
QList<int> freePorts(int count)
{
    QList<int> ports;
    QList<int> sockets;
    for (int i = 0; i < count; ++i) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (s < 0 || ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
            if (s >= 0)
                ::close(s);
            ports << 0;
            continue;
        }
        sockets << s;
        ports << ntohs(a.sin_port);
    }
    for (int s : std::as_const(sockets))
        ::close(s);
    return ports;
}

QString tail(const QString &path, int lines)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QStringList all = QString::fromLocal8Bit(f.readAll()).split(u'\n');
    return all.mid(std::max<qsizetype>(0, all.size() - lines)).join(u'\n');
}

// One private server: its data folder made by BeginInstall/FinishInstall, the server process started by
// StartServer, ready once the account kivo/kivo on 127.0.0.1 and the empty database exist, stopped by the process
// id in its pid file.
class PrivateServer
{
public:
    PrivateServer(const QString &folder, const QString &version, int port)
        : m_dir(folder), m_version(version), m_port(port)
    {
    }
    ~PrivateServer() { Stop(); }

    const QString &version() const { return m_version; }
    int port() const { return m_port; }
    bool ready() const { return m_ready; }
    const QString &error() const { return m_error; }
    QString socket() const { return m_dir + QStringLiteral("/mysqld.sock"); }

    // Writes my.cnf and begins making the data folder; FinishInstall waits for it.
    void BeginInstall()
    {
        if (m_port == 0)
            return fail(QStringLiteral("no free port"));
        // a temporary folder of its own: a starting server removes every leftover "#sql" file in its temporary
        // folder, and in a shared /tmp those would be the files of the servers running beside it
        if (!QDir().mkpath(m_dir + QStringLiteral("/tmp")))
            return fail(QStringLiteral("cannot make ") + m_dir);
        QFile cnf(cnfPath());
        if (!cnf.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(QStringLiteral("cannot write ") + cnf.fileName());
        QString text = QStringLiteral("[mysqld]\n"
                                      "datadir=%1/data\n"
                                      "socket=%1/mysqld.sock\n"
                                      "port=%2\n"
                                      "bind-address=127.0.0.1\n"
                                      "pid-file=%1/mysqld.pid\n"
                                      "log-error=%1/error.log\n"
                                      "tmpdir=%1/tmp\n"
                                      "lower_case_table_names=1\n"
                                      "version=%3\n"
                                      "skip-name-resolve\n"
                                      "character-set-server=utf8mb4\n"
                                      "collation-server=utf8mb4_general_ci\n"
                                      "innodb_buffer_pool_size=32M\n"
                                      "innodb_log_file_size=8M\n")
                           .arg(m_dir)
                           .arg(m_port)
                           .arg(m_version);
        if (::geteuid() == 0)
            text += QStringLiteral("user=root\n");
        cnf.write(text.toUtf8());
        cnf.close();
        m_install.setProgram(QStringLiteral("mariadb-install-db"));
        m_install.setArguments(
            {QStringLiteral("--defaults-file=") + cnfPath(), QStringLiteral("--auth-root-authentication-method=socket"),
             QStringLiteral("--auth-root-socket-user=") + osUser(), QStringLiteral("--skip-test-db")});
        m_install.setStandardInputFile(QProcess::nullDevice());
        m_install.setProcessChannelMode(QProcess::MergedChannels);
        m_install.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_install.start();
    }

    void FinishInstall()
    {
        if (!m_error.isEmpty())
            return;
        if (!m_install.waitForFinished(60000) || m_install.exitStatus() != QProcess::NormalExit ||
            m_install.exitCode() != 0)
            fail(QStringLiteral("mariadb-install-db failed (%1):\n").arg(m_install.errorString()) +
                 tail(m_dir + QStringLiteral("/error.log"), 15));
    }

    void StartServer()
    {
        if (!m_error.isEmpty())
            return;
        m_server.setProgram(QStringLiteral("/usr/sbin/mariadbd"));
        m_server.setArguments({QStringLiteral("--defaults-file=") + cnfPath()});
        m_server.setStandardInputFile(QProcess::nullDevice());
        m_server.setStandardOutputFile(QProcess::nullDevice());
        m_server.setStandardErrorFile(QProcess::nullDevice());
        // a session of its own, as the project's scripts start it; and it goes with the test program should that
        // end without stopping it
        m_server.setChildProcessModifier([] {
            ::setsid();
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
        m_server.start();
        if (!m_server.waitForStarted(10000))
            fail(QStringLiteral("mariadbd did not start: ") + m_server.errorString());
    }

    // One attempt to create the account and the empty database over the socket; true once done.
    bool TrySetUp()
    {
        if (m_ready || !m_error.isEmpty())
            return true;
        if (m_server.state() == QProcess::NotRunning) {
            fail(QStringLiteral("mariadbd ended:\n") + tail(m_dir + QStringLiteral("/error.log"), 15));
            return true;
        }
        QProcess client;
        client.start(QStringLiteral("mariadb"),
                     {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + socket(),
                      QStringLiteral("--user=") + osUser(), QStringLiteral("--execute"),
                      QStringLiteral("CREATE USER IF NOT EXISTS '%1'@'127.0.0.1' IDENTIFIED BY '%2'; "
                                     "GRANT ALL ON *.* TO '%1'@'127.0.0.1'; CREATE DATABASE IF NOT EXISTS %3;")
                          .arg(kUser, kPassword, kEmptyDatabase)});
        if (client.waitForFinished(10000) && client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0)
            m_ready = true;
        else
            m_lastClientError = QString::fromLocal8Bit(client.readAllStandardError());
        return m_ready;
    }

    void TimedOut()
    {
        if (!m_ready && m_error.isEmpty())
            fail(QStringLiteral("not ready in time: ") + m_lastClientError);
    }

    // Ends the server by the process id in its pid file (SIGTERM, SIGKILL after a grace period).
    void Stop()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        QFile pidFile(m_dir + QStringLiteral("/mysqld.pid"));
        const qint64 pid = pidFile.open(QIODevice::ReadOnly) ? pidFile.readAll().trimmed().toLongLong() : 0;
        // the pid file names the process this suite started, or nothing is killed by it
        if (pid > 0 && pid == m_server.processId())
            ::kill(pid_t(pid), SIGTERM);
        else
            m_server.terminate();
        if (!m_server.waitForFinished(15000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

private:
    QString cnfPath() const { return m_dir + QStringLiteral("/my.cnf"); }
    void fail(const QString &why) { m_error = m_version + QStringLiteral(": ") + why; }

    QString m_dir;
    QString m_version;
    int m_port = 0;
    QProcess m_install;
    QProcess m_server;
    bool m_ready = false;
    QString m_error;
    QString m_lastClientError;
};

// ---- what the tenant object shows -----------------------------------------------------------------------------

struct Shown
{
    QString kind; // "error", "warning", "info"
    QString text;
    bool operator==(const Shown &o) const { return kind == o.kind && text == o.text; }
};

void PrintTo(const Shown &s, std::ostream *os)
{
    *os << s.kind.toStdString() << ": \"" << s.text.toStdString() << '"';
}

class RecordingBoxes : public IKIVOMessageBoxes
{
public:
    QList<Shown> shown;
    void ErrorBox(const QString &Text) override { shown << Shown{QStringLiteral("error"), Text}; }
    void WarningBox(const QString &Text) override { shown << Shown{QStringLiteral("warning"), Text}; }
    void InfoBox(const QString &Text) override { shown << Shown{QStringLiteral("info"), Text}; }
};

// ---- the suite ------------------------------------------------------------------------------------------------

enum Server { Deprecated, MySql, TooNew, ServerCount };

class ServerGate : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        ASSERT_TRUE(s_dir->isValid());
        const QStringList versions{QStringLiteral("10.2.44-MariaDB"), QStringLiteral("8.0.36"),
                                   QStringLiteral("11.4.2-MariaDB")};
        const QList<int> ports = freePorts(ServerCount);
        for (int i = 0; i < ServerCount; ++i)
            s_servers[size_t(i)] =
                std::make_unique<PrivateServer>(s_dir->filePath(QString::number(i)), versions[i], ports[i]);
        // the three are made and started side by side
        for (auto &s : s_servers)
            s->BeginInstall();
        for (auto &s : s_servers)
            s->FinishInstall();
        for (auto &s : s_servers)
            s->StartServer();
        const QDeadlineTimer deadline(60000);
        for (;;) {
            bool all = true;
            for (auto &s : s_servers)
                all = s->TrySetUp() && all;
            if (all || deadline.hasExpired())
                break;
            QThread::msleep(100);
        }
        for (auto &s : s_servers) {
            s->TimedOut();
            ASSERT_TRUE(s->ready()) << s->error().toStdString();
        }
    }

    static void TearDownTestSuite()
    {
        for (auto &s : s_servers)
            if (s)
                s->Stop();
        for (auto &s : s_servers)
            s.reset();
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("KIVO_COMMON_DOCUMENTS", m_dir.filePath(QStringLiteral("documents")).toLocal8Bit());
    }

    static const PrivateServer &server(Server s) { return *s_servers[size_t(s)]; }

    // kivo15.cfg with one tenant per server (named by the version it reports), each on database Database.
    void writeTenants(const QString &Database)
    {
        QStringList lines{QStringLiteral("[MANDANTEN]")};
        for (int i = 0; i < ServerCount; ++i) {
            const QString m = QStringLiteral("M%1").arg(i + 1, 3, 10, QLatin1Char('0'));
            lines << m + u'=' + s_servers[size_t(i)]->version() << m + QStringLiteral("_SERVER=127.0.0.1")
                  << m + QStringLiteral("_USER=") + kUser
                  << m + QStringLiteral("_PASS_C=") + EncodeString(kPassword, QString())
                  << m + QStringLiteral("_DB=") + Database
                  << m + QStringLiteral("_PORT=") + QString::number(s_servers[size_t(i)]->port());
        }
        QFile f(m_dir.filePath(QStringLiteral("kivo15.cfg")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(rtl::Cp1252Encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    }

    // A tenant object on Connection with every server as a tenant; values the after-connect check would replace
    // are preset so that a check or a settings read that ran is seen.
    std::unique_ptr<TKIVOClients> makeClients(db::Connection &Connection, RecordingBoxes &Boxes,
                                              const QString &Database = kEmptyDatabase)
    {
        writeTenants(Database);
        auto c = std::make_unique<TKIVOClients>(&Connection);
        c->SetMessageBoxes(&Boxes);
        EXPECT_TRUE(c->ReadClients(QStringLiteral("kivo15.cfg"), m_dir.path()));
        EXPECT_EQ(c->ClientCount(), int(ServerCount));
        presetSettings(*c);
        return c;
    }

    static void presetSettings(TKIVOClients &c)
    {
        c.Settings.DBVersion = QStringLiteral("unread");
        c.Settings.VatTable = {1, 2, 3, 4};
        c.Settings.AnchorCurrency = QStringLiteral("unread");
        c.Settings.GrossRounding = -7;
        c.Settings.MainDirectory.clear();
        c.Settings.TempDirectory.clear();
    }

    static void expectSettingsUnread(const TKIVOClients &c)
    {
        EXPECT_EQ(c.Settings.DBVersion, QStringLiteral("unread")) << "the schema version was read";
        EXPECT_EQ(c.Settings.VatTable, (TVATTable{1, 2, 3, 4})) << "the base settings were loaded";
        EXPECT_EQ(c.Settings.AnchorCurrency, QStringLiteral("unread"));
        EXPECT_EQ(c.Settings.GrossRounding, -7);
        EXPECT_TRUE(c.Settings.MainDirectory.isEmpty());
        EXPECT_TRUE(c.Settings.TempDirectory.isEmpty());
    }

    static QTemporaryDir *s_dir;
    static std::array<std::unique_ptr<PrivateServer>, ServerCount> s_servers;
    QTemporaryDir m_dir;
};
QTemporaryDir *ServerGate::s_dir = nullptr;
std::array<std::unique_ptr<PrivateServer>, ServerCount> ServerGate::s_servers;

// What connecting to each server ends in.
struct ConnectCase
{
    Server server;
    bool connects;
    bool deprecated;
    QList<Shown> shown;
    QString lastError;
};

QList<ConnectCase> connectCases()
{
    return {
        {Deprecated,
         true,
         true,
         {{QStringLiteral("warning"),
           QStringLiteral("Die Unterstützung für MariaDB Version 10.2.44-MariaDB  ist eingestellt. \n"
                          "Bitte wechseln Sie auf MariaDB in Version 10.3.x oder höher.\n\n") +
               kBackupSentence}},
         QString()},
        {MySql,
         true,
         true,
         {{QStringLiteral("error"), QStringLiteral("Die Unterstützung für MySQL ist eingestellt. \n"
                                                   "Wechseln Sie auf MariaDB in Version 10.3.x oder höher.\n\n") +
                                        kBackupSentence}},
         QString()},
        {TooNew,
         false,
         false,
         {},
         QStringLiteral("Der angewählte Server: 11.4.2-MariaDB wird von Kivo-Office nicht unterstützt !")},
    };
}

void expectOutcome(const ConnectCase &c, const PrivateServer &server, bool connected, const TKIVOClients &clients,
                   db::Connection &conn, const RecordingBoxes &boxes)
{
    EXPECT_EQ(connected, c.connects);
    EXPECT_EQ(clients.DBDeprecated(), c.deprecated);
    EXPECT_EQ(boxes.shown, c.shown);
    EXPECT_EQ(clients.LastError(), c.lastError);
    EXPECT_TRUE(clients.LastErrorCode().isEmpty()) << clients.LastErrorCode().toStdString();
    // a deprecated server stays connected (the login screen ends the program); a refused one is let go
    EXPECT_EQ(conn.Connected(), c.connects);
    if (conn.Connected()) {
        EXPECT_EQ(conn.ServerVersion(), server.version());
        // Debian's build names only the distribution in its version comment, so the full text names MariaDB
        // exactly when the reported version does
        EXPECT_EQ(conn.ServerVersionFull().contains(QStringLiteral("MariaDB"), Qt::CaseInsensitive),
                  server.version().contains(QStringLiteral("MariaDB")))
            << conn.ServerVersionFull().toStdString();
    }
}

TEST_F(ServerGate, ConnectAnswersAsTheReportedVersionSays)
{
    for (const ConnectCase &c : connectCases()) {
        const PrivateServer &s = server(c.server);
        SCOPED_TRACE(s.version().toStdString());
        db::Connection conn;
        RecordingBoxes boxes;
        std::unique_ptr<TKIVOClients> clients = makeClients(conn, boxes);
        ASSERT_TRUE(clients->SetConnect(s.version()));
        const bool connected = clients->Connect();
        expectOutcome(c, s, connected, *clients, conn, boxes);
        // none of them gets a schema check (the database holds no table at all) or a settings read
        expectSettingsUnread(*clients);
    }
}

// The login screen keeps the data module's connection and tenant object while the user tries one tenant after
// another: every connect is judged by the server it reached, not by one before it.
TEST_F(ServerGate, OneConnectionTakenFromServerToServer)
{
    const QList<ConnectCase> cases = connectCases();
    db::Connection conn;
    RecordingBoxes boxes;
    std::unique_ptr<TKIVOClients> clients = makeClients(conn, boxes);
    for (Server next : {Deprecated, TooNew, MySql, Deprecated, TooNew, MySql}) {
        const ConnectCase &c = cases[next];
        const PrivateServer &s = server(c.server);
        SCOPED_TRACE(s.version().toStdString());
        boxes.shown.clear();
        presetSettings(*clients);
        ASSERT_TRUE(clients->SetConnect(s.version()));
        const bool connected = clients->Connect();
        expectOutcome(c, s, connected, *clients, conn, boxes);
        expectSettingsUnread(*clients);
    }
}

// Without the checks a server the gate refuses is worked on: the schema version is read as it is stored, no
// version or table check runs (the database holds only the settings tables), and the base settings load.
TEST_F(ServerGate, WithoutTheChecksATooNewServerIsAccepted)
{
    const PrivateServer &s = server(TooNew);
    const QString database = QStringLiteral("unchecked");
    const QString admin = QStringLiteral("servergate_admin");
    {
        QSqlDatabase a = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), admin);
        a.setHostName(QStringLiteral("127.0.0.1"));
        a.setPort(s.port());
        a.setUserName(kUser);
        a.setPassword(kPassword);
        ASSERT_TRUE(a.open()) << a.lastError().text().toStdString();
        QSqlQuery q(a);
        ASSERT_TRUE(q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(database)) &&
                    q.exec(QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(database)))
            << q.lastError().text().toStdString();
        ASSERT_TRUE(q.exec(QStringLiteral("USE %1").arg(database))) << q.lastError().text().toStdString();
        ASSERT_NO_THROW(test::runSqlFile(a, test::dbFile(QStringLiteral("schema/31_settings_users.sql"))));
        ASSERT_NO_THROW(test::runSqlText(
            a,
            QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, VAL_CHAR, VAL_INT, VAL_DOUBLE, VAL_TYP) VALUES\n"
                           "  ('MAIN', 'DB_VERSION', '1.41', NULL, NULL, 1),\n"
                           "  ('MAIN\\\\MWST', '0', NULL, NULL, 0, 4),\n"
                           "  ('MAIN\\\\MWST', '1', NULL, NULL, 20, 4),\n"
                           "  ('MAIN\\\\MWST', '2', NULL, NULL, 10, 4),\n"
                           "  ('MAIN\\\\MWST', '3', NULL, NULL, 13, 4),\n"
                           "  ('MAIN', 'LEITWAEHRUNG', 'CHF', NULL, NULL, 1),\n"
                           "  ('MAIN\\\\BELEGE', 'BRUTTO_RUNDUNG_WERT', NULL, 5, NULL, 3),\n"
                           "  ('MAIN\\\\PFADE', 'TMP_DIR', '/var/tmp/kivo/', NULL, NULL, 1);\n"),
            QStringLiteral("settings")));
        a.close();
    }
    QSqlDatabase::removeDatabase(admin);

    db::Connection conn;
    RecordingBoxes boxes;
    std::unique_ptr<TKIVOClients> clients = makeClients(conn, boxes, database);
    clients->SetCheckDBVersion(false);
    ASSERT_TRUE(clients->SetConnect(s.version()));
    ASSERT_TRUE(clients->Connect()) << clients->LastError().toStdString();
    EXPECT_EQ(conn.ServerVersion(), QStringLiteral("11.4.2-MariaDB"));
    EXPECT_FALSE(clients->DBDeprecated());
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_TRUE(clients->LastError().isEmpty());
    EXPECT_EQ(clients->Settings.DBVersion, QStringLiteral("1.41")); // the comma replaces the point only for the check
    EXPECT_EQ(clients->Settings.VatTable, (TVATTable{0, 20, 10, 13}));
    EXPECT_EQ(clients->Settings.AnchorCurrency, QStringLiteral("CHF"));
    EXPECT_EQ(clients->Settings.GrossRounding, 5);
    EXPECT_EQ(clients->Settings.MainDirectory, clients->InstallPath());
    EXPECT_EQ(clients->Settings.TempDirectory, QStringLiteral("/var/tmp/kivo/"));
}

} // namespace
