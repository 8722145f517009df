// The single-instance guard across processes: this test program starts copies of itself that take the guard as
// the till does at its start and report the outcome ("GUARD <n>"); a copy that got the lock keeps it until it is
// ended.
#include "core/instanceguard.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <signal.h>

using namespace kivo;

namespace {

// Marks a process as a started copy. Its mere presence counts, so an empty value means a copy
// without further arguments.
const char *kChildVar = "KIVO_GUARD_CHILD_ARGS";

// A started copy takes the guard with the arguments given in the environment ("|"-separated) before the tests
// would run, reports, holds the lock until it is ended and never runs a test.
struct ChildMode
{
    // Runs while the global childMode is initialised, before main and thus before GoogleTest
    // starts. In the normal test process the variable is not set and the constructor returns at
    // once.
    ChildMode()
    {
        if (!qEnvironmentVariableIsSet(kChildVar))
            return;
        QStringList args{QStringLiteral("/proc/self/exe")};
        const QString extra = qEnvironmentVariable(kChildVar);
        if (!extra.isEmpty())
            args << extra.split(u'|');
        TInstanceGuard guard;
        const TInstanceGuard::Result r = guard.Acquire(args);
        std::printf("GUARD %d\n", int(r));
        // Output to a pipe is buffered, so without the flush the parent would wait for the report
        // while the copy sleeps.
        std::fflush(stdout);
        // Keeps the guard object alive and with it the lock. The limit of 120 seconds ends a copy
        // that nobody has killed.
        if (r == TInstanceGuard::Result::Acquired || r == TInstanceGuard::Result::Skipped)
            QThread::sleep(120);
        // Leaves without returning to the start-up, so main is not reached and no test runs in the
        // copy.
        std::_Exit(0);
    }
} childMode;

class InstanceGuard : public ::testing::Test
{
protected:
    // A runtime directory of its own puts the lock file in a temporary place, away from a till
    // running on the same machine. The copies inherit it through the environment.
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid());
        m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
    }
    void TearDown() override
    {
        // Copies that hold the lock sleep on, so they are killed and waited for before the process
        // objects are deleted.
        for (QProcess *p : std::as_const(m_children)) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
            delete p;
        }
        qputenv("XDG_RUNTIME_DIR", m_oldRuntime);
    }

    // Starts a copy and waits for its report.
    std::pair<QProcess *, int> start(const QString &args = QString())
    {
        // Entered into m_children before the start, so TearDown also cleans up a copy that fails
        // to start. Callers must not delete the returned pointer.
        auto *p = new QProcess;
        m_children << p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVar), args);
        p->setProcessEnvironment(env);
        p->start(QCoreApplication::applicationFilePath(), {});
        if (!p->waitForStarted(10000))
            return {p, -1};
        QByteArray out;
        // Waits at most 200 times 100 ms, about 20 seconds, and collects the output because it may
        // arrive in pieces.
        for (int i = 0; i < 200 && !out.contains("GUARD "); ++i) {
            p->waitForReadyRead(100);
            out += p->readAllStandardOutput();
        }
        const qsizetype at = out.indexOf("GUARD ");
        // "GUARD " is six characters long, so the result is the one digit after it; results must
        // stay below 10. No report gives -1, which matches no outcome.
        return {p, at < 0 ? -1 : out.mid(at + 6, 1).toInt()};
    }

    QTemporaryDir m_runtime;
    QByteArray m_oldRuntime;
    QList<QProcess *> m_children;
};

constexpr int kAcquired = int(TInstanceGuard::Result::Acquired);
constexpr int kSkipped = int(TInstanceGuard::Result::Skipped);
constexpr int kRunning = int(TInstanceGuard::Result::AlreadyRunning);

TEST_F(InstanceGuard, ASecondInstanceIsRefusedAndTheSwitchRunsBeside)
{
    // Shows that the redirected directory is in use before any copy is started.
    EXPECT_EQ(TInstanceGuard::LockFilePath(), m_runtime.path() + QStringLiteral("/KIVO_KASSE_15.lock"));
    auto [first, r1] = start();
    ASSERT_EQ(r1, kAcquired);
    auto [second, r2] = start();
    EXPECT_EQ(r2, kRunning);
    // A refused copy ends by itself, while the first and third stay asleep until TearDown.
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitCode(), 0);
    auto [third, r3] = start(QStringLiteral("nomutex"));
    EXPECT_EQ(r3, kSkipped) << "any case of the switch runs beside the first";
    EXPECT_EQ(first->state(), QProcess::Running) << "the first instance runs on untouched";
}

// SIGKILL leaves the process no chance to clean up, so the lock has to go with the process and
// must not depend on the file being removed.
TEST_F(InstanceGuard, AKilledFirstInstanceReleasesTheLock)
{
    auto [first, r1] = start();
    ASSERT_EQ(r1, kAcquired);
    ::kill(pid_t(first->processId()), SIGKILL);
    // The process must really have ended before the next copy tries, or the lock could still be
    // held.
    ASSERT_TRUE(first->waitForFinished(10000));
    auto [next, r2] = start();
    EXPECT_EQ(r2, kAcquired);
}

TEST_F(InstanceGuard, EndingTheFirstInstanceReleasesTheLock)
{
    // Here the test process itself holds the lock, so that Release can be tested without the
    // process ending.
    TInstanceGuard mine;
    ASSERT_EQ(mine.Acquire({QStringLiteral("kivotill")}), TInstanceGuard::Result::Acquired);
    auto [other, r1] = start();
    EXPECT_EQ(r1, kRunning);
    mine.Release();
    auto [next, r2] = start();
    EXPECT_EQ(r2, kAcquired);
}

struct SwitchCase
{
    const char *arg;
    bool skips;
};

class GuardSwitch : public ::testing::TestWithParam<SwitchCase>
{
};

TEST_P(GuardSwitch, OnlyTheWholeWordInAnyCase)
{
    const SwitchCase &c = GetParam();
    EXPECT_EQ(TInstanceGuard::SkipRequested({QStringLiteral("/opt/kivo/kivotill"), QString::fromUtf8(c.arg)}), c.skips)
        << c.arg;
}

// The switch has to be the whole argument: a leading "/" or "-", an added digit, a blank inside or
// an empty argument do not count.
INSTANTIATE_TEST_SUITE_P(Cases, GuardSwitch,
                         ::testing::Values(SwitchCase{"NOMUTEX", true}, SwitchCase{"nomutex", true},
                                           SwitchCase{"NoMutex", true}, SwitchCase{"/NOMUTEX", false},
                                           SwitchCase{"-nomutex", false}, SwitchCase{"NOMUTEX2", false},
                                           SwitchCase{"NO MUTEX", false}, SwitchCase{"", false}));

// The first argument is compared like the others. A path that merely ends in the word is not equal
// to it and therefore does not count.
TEST(GuardSwitchProgramPath, TheProgramPathCountsToo)
{
    EXPECT_TRUE(TInstanceGuard::SkipRequested({QStringLiteral("nomutex")}));
    EXPECT_FALSE(TInstanceGuard::SkipRequested({QStringLiteral("/usr/bin/nomutex")}));
}

} // namespace
