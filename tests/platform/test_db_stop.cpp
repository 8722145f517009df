// The scripts' kivo_db_stop on a private server of the test's own: it returns only once the folder's server has
// exited, whatever state the server and its pid file are in, so a server started right after on the same folder
// runs; and it signals no process that is not that server, and says nothing, when none runs. And kivo_db_start
// after a crash: a pid file left behind, even one whose number another process has now, does not pass for a
// running server.
#include "tests/support/privateserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

using namespace kivo::test;

namespace {

struct Outcome
{
    int code = -1;
    QString output;
};

// One call of the scripts' functions, with what it printed.
Outcome script(const QString &call, const QStringList &environment = {})
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &e : environment)
        env.insert(e.section(u'=', 0, 0), e.section(u'=', 1));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("bash"),
            {QStringLiteral("-c"),
             QStringLiteral("source \"%1/scripts/common.sh\" && %2").arg(QStringLiteral(KIVO_SOURCE_DIR), call)});
    if (!p.waitForFinished(180000))
        p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAll())};
}

// A process that has exited (a zombie not yet reaped holds nothing of the folder any more).
bool exited(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QList<QByteArray> fields = stat.readAll().split(' ');
    return fields.size() > 2 && fields.at(2) == "Z";
}

struct Case
{
    const char *name;
    const char *what;
    bool server;                                    // a server is started in the folder first
    std::function<void(const QString &dir, qint64 server, QProcess &bystander)> before; // what is done then
    QStringList environment;
    bool speaks; // kivo_db_stop says that it stops a server
};

// A temporary folder for a server of the test's own, and a process of someone else's that must live on.
template <class C>
class ServerFolder : public testing::TestWithParam<C>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path();
        bystander.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        ASSERT_TRUE(bystander.waitForStarted());
    }
    void TearDown() override
    {
        script(QStringLiteral("kivo_db_stop '%1' >/dev/null").arg(folder)); // what a failed check left running
        bystander.kill();
        bystander.waitForFinished();
    }
    QTemporaryDir dir;
    QString folder;
    QProcess bystander;
};

using DbStop = ServerFolder<Case>;

TEST_P(DbStop, ReturnsOnceTheFoldersServerHasExitedAndTouchesNothingElse)
{
    const Case &c = GetParam();
    SCOPED_TRACE(c.what);
    const int port = freePort();
    const QString start = QStringLiteral("kivo_db_start '%1' %2 >/dev/null").arg(folder).arg(port);
    const QString stop = QStringLiteral("kivo_db_stop '%1'").arg(folder);
    qint64 pid = 0;
    if (c.server) {
        const Outcome started = script(start);
        ASSERT_EQ(started.code, 0) << started.output.toStdString();
        QFile pidFile(folder + QStringLiteral("/mysqld.pid"));
        ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
        pid = pidFile.readAll().trimmed().toLongLong();
        ASSERT_GT(pid, 0);
    }
    c.before(folder, pid, bystander);

    const Outcome stopped = script(stop, c.environment);
    EXPECT_EQ(stopped.code, 0) << stopped.output.toStdString();
    if (pid > 0) {
        EXPECT_TRUE(exited(pid)) << "kivo_db_stop returned while the server still ran";
        ::kill(pid_t(pid), SIGCONT);
    }
    EXPECT_EQ(stopped.output.contains(QStringLiteral("stopping private database server")), c.speaks)
        << stopped.output.toStdString();
    if (!c.speaks)
        EXPECT_TRUE(stopped.output.isEmpty()) << stopped.output.toStdString();
    EXPECT_EQ(bystander.state(), QProcess::Running) << "kivo_db_stop signalled a process that is not the server";
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/mysqld.pid")));

    if (c.server) {
        // a run that starts at once on the same folder gets a server of its own that stays
        const Outcome again = script(start);
        EXPECT_EQ(again.code, 0) << again.output.toStdString();
        const Outcome answer = script(QStringLiteral("sleep 1; mariadb --no-defaults -S '%1/mysqld.sock' -u\"$(id -un)\" "
                                                 "-N -e 'SELECT 1'")
                                      .arg(folder));
        EXPECT_EQ(answer.code, 0) << answer.output.toStdString();
        EXPECT_EQ(answer.output.trimmed(), QStringLiteral("1"));
        EXPECT_EQ(script(stop).code, 0);
    }
}

const auto nothing = [](const QString &, qint64, QProcess &) {};

INSTANTIATE_TEST_SUITE_P(
    States, DbStop,
    testing::Values(
        Case{"Running", "a running server", true, nothing, {}, true},
        Case{"PidFileGone", "a server past the removal of its pid file, as in the middle of its shutdown", true,
             [](const QString &dir, qint64, QProcess &) { QFile::remove(dir + QStringLiteral("/mysqld.pid")); },
             {},
             true},
        Case{"DeafToShutdown", "a server that does not heed the request to shut down", true,
             [](const QString &, qint64 pid, QProcess &) { ::kill(pid_t(pid), SIGSTOP); },
             {QStringLiteral("KIVO_DB_STOP_SECONDS=1")},
             true},
        Case{"StalePidFile", "no server, and a pid file left over whose number another process has now", false,
             [](const QString &dir, qint64, QProcess &bystander) {
                 QFile f(dir + QStringLiteral("/mysqld.pid"));
                 ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                 f.write(QByteArray::number(bystander.processId()) + '\n');
             },
             {},
             false},
        Case{"Nothing", "an empty folder", false, nothing, {}, false}),
    [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// ---- kivo_db_start over what a crashed server left -------------------------------------------------------------

struct StartCase
{
    const char *name;
    const char *what;
    bool crash; // the server is killed first, as a crash would end it
    std::function<void(const QString &dir, QProcess &bystander)> before; // what is done then
    bool starts; // kivo_db_start starts a server (else it finds the first one running)
};

using DbStart = ServerFolder<StartCase>;

TEST_P(DbStart, BringsUpTheFoldersServerUnlessOneOfItsOwnLives)
{
    const StartCase &c = GetParam();
    SCOPED_TRACE(c.what);
    const QString start = QStringLiteral("kivo_db_start '%1' %2").arg(folder).arg(freePort());
    const QString pids = QStringLiteral("kivo_db_pids '%1'").arg(folder);
    const Outcome first = script(start);
    ASSERT_EQ(first.code, 0) << first.output.toStdString();
    const qint64 server = script(pids).output.trimmed().toLongLong();
    ASSERT_GT(server, 0);
    if (c.crash) {
        ::kill(pid_t(server), SIGKILL);
        for (int i = 0; i < 200 && !exited(server); ++i)
            QThread::msleep(50);
        ASSERT_TRUE(exited(server));
        ASSERT_TRUE(QFile::exists(folder + QStringLiteral("/mysqld.pid"))) << "a killed server leaves its pid file";
    }
    c.before(folder, bystander);

    const Outcome again = script(start);
    EXPECT_EQ(again.code, 0) << again.output.toStdString();
    EXPECT_EQ(again.output.contains(QStringLiteral("starting private database server")), c.starts)
        << again.output.toStdString();
    EXPECT_EQ(again.output.contains(QStringLiteral("already running")), !c.starts) << again.output.toStdString();
    const QStringList live = script(pids).output.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(live.size(), 1) << "one server of the folder: " << live.join(u' ').toStdString();
    EXPECT_EQ(live.first().toLongLong() == server, !c.starts);
    const Outcome answer = script(
        QStringLiteral("mariadb --no-defaults -S '%1/mysqld.sock' -u\"$(id -un)\" -N -e 'SELECT 1'").arg(folder));
    EXPECT_EQ(answer.code, 0) << answer.output.toStdString();
    EXPECT_EQ(answer.output.trimmed(), QStringLiteral("1"));
    EXPECT_EQ(bystander.state(), QProcess::Running);

    EXPECT_EQ(script(QStringLiteral("kivo_db_stop '%1'").arg(folder)).code, 0);
}

INSTANTIATE_TEST_SUITE_P(
    States, DbStart,
    testing::Values(
        StartCase{"PidFileOfAnotherProcess", "a crashed server whose pid file's number another process has now", true,
                  [](const QString &dir, QProcess &bystander) {
                      QFile f(dir + QStringLiteral("/mysqld.pid"));
                      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                      f.write(QByteArray::number(bystander.processId()) + '\n');
                  },
                  true},
        StartCase{"PidFileOfNoProcess", "a crashed server's pid file as the crash left it", true,
                  [](const QString &, QProcess &) {}, true},
        StartCase{"Running", "the folder's server runs", false, [](const QString &, QProcess &) {}, false}),
    [](const testing::TestParamInfo<StartCase> &info) { return std::string(info.param.name); });

} // namespace
