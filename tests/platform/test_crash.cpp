// The crash reporter: the report text and file, a fatal signal and std::terminate in a child process.
#include "platform/crash/crashreport.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// A file that can't be opened gives an empty text, so the checks for its content fail and nothing
// else happens.
QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Each test gets its own report path in a folder that does not exist yet, so the writer has to
// make it. The path and the two versions are settings of the whole process and are set anew before
// each test.
class CrashReport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("sub/bugreport.txt"));
        kivo::crash::setReportPath(m_path);
        kivo::crash::setProgramVersion(QStringLiteral("KIVO-Kasse 15.0.0.0"));
        kivo::crash::setDatabaseServerVersion(QStringLiteral("10.11.14-MariaDB Debian 12"));
    }
    QTemporaryDir m_dir;
    QString m_path;
};

TEST_F(CrashReport, WriterAppendsAPrivateReportWithEveryPart)
{
    ASSERT_TRUE(kivo::crash::writeReport(QStringLiteral("Fehler beim Buchen des Bons: Testfall")));
    ASSERT_TRUE(kivo::crash::writeReport(QStringLiteral("zweiter Bericht")));
    const QString text = readAll(m_path);
    // Two headings show that the second report was added behind the first and did not replace it.
    EXPECT_EQ(text.count(QStringLiteral("==== Fehlerbericht ====")), 2);
    EXPECT_TRUE(text.contains(QStringLiteral("Programmversion: KIVO-Kasse 15.0.0.0\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Datenbankserver: 10.11.14-MariaDB Debian 12\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Meldung: Fehler beim Buchen des Bons: Testfall\n")));
    EXPECT_TRUE(
        text.contains(QRegularExpression(QStringLiteral("Zeit: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC\n"))));
    const qsizetype bt = text.indexOf(QStringLiteral("Backtrace:\n"));
    ASSERT_GE(bt, 0);
    EXPECT_GE(text.mid(bt).count(u'\n'), 3) << "no frames in the backtrace";
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(m_path).constData(), &st), 0);
    // The mask strips the file type from the mode; what is left must be read and write for the
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CrashReport, EscapedExceptionIsReportedAndTold)
{
    QString toldPath, toldMessage;
    kivo::crash::setReportListener([&](const QString &p, const QString &m) {
        toldPath = p;
        toldMessage = m;
    });
    // make_exception_ptr supplies the exception without a throw. The message is a fixed German
    // prefix followed by what(), and the listener and the file must get the same text.
    kivo::crash::reportEscapedException(std::make_exception_ptr(std::runtime_error("Datenbank weg")));
    // The listener refers to two locals and is taken out before they end.
    kivo::crash::setReportListener({});
    EXPECT_EQ(toldPath, m_path);
    EXPECT_EQ(toldMessage, QStringLiteral("Nicht behandelte Ausnahme: Datenbank weg"));
    EXPECT_TRUE(readAll(m_path).contains(QStringLiteral("Meldung: Nicht behandelte Ausnahme: Datenbank weg")));
}

using CrashReportDeathTest = CrashReport;

// Without a local application data folder the report has no place: never the filesystem root.
TEST_F(CrashReportDeathTest, WithoutADataFolderThereIsNoReportFile)
{
    // Runs in a child process, so the removed variables and the emptied path don't touch the other
    // tests. Expectations made in the child would not reach the parent, so the exit code carries
    // the result. Qt takes / as the home folder when HOME is missing, hence the look at the root.
    EXPECT_EXIT(
        {
            qunsetenv("XDG_DATA_HOME");
            qunsetenv("HOME");
            kivo::crash::setReportPath(QString());
            const bool none = kivo::crash::reportPath().isEmpty() && !kivo::crash::writeReport(QStringLiteral("x"));
            std::exit(none && !QFileInfo::exists(QStringLiteral("/Kivo-Office")) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A link planted in the report's place is not followed, not by the writer and not by the signal handler; a report
// file made earlier with wider rights becomes private.
TEST_F(CrashReportDeathTest, APlantedLinkIsRefusedAndAnOpenFileMadePrivate)
{
    ASSERT_TRUE(kivo::crash::writeReport(QStringLiteral("erster Bericht"))); // makes the folder
    QFile::remove(m_path);
    // The target does not exist, so writing through the link would create it; that it is still
    // missing afterwards is the proof.
    const QString target = m_dir.filePath(QStringLiteral("fremd.txt"));
    ASSERT_TRUE(QFile::link(target, m_path));
    EXPECT_FALSE(kivo::crash::writeReport(QStringLiteral("durch den Verweis")));
    EXPECT_FALSE(QFile::exists(target)) << "the link was followed";
    // The child must still die of the signal when the handler has no file to write to.
    EXPECT_EXIT(
        {
            kivo::crash::install();
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    EXPECT_FALSE(QFile::exists(target)) << "the signal handler followed the link";

    // Removes the link itself, not what it points to, and makes room for an ordinary file.
    QFile::remove(m_path);
    {
        QFile f(m_path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("alt\n");
    }
    // Set explicitly so that the starting rights don't depend on the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(m_path).constData(), 0644), 0);
    ASSERT_TRUE(kivo::crash::writeReport(QStringLiteral("zweiter Bericht")));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(m_path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The old content stays in front: the rights are tightened on the existing file, which is not
    // made anew.
    EXPECT_TRUE(readAll(m_path).startsWith(QStringLiteral("alt\n==== Fehlerbericht")));
}

TEST_F(CrashReportDeathTest, FatalSignalWritesTheReportAndEndsTheProgram)
{
    // The handlers are installed in the child alone. It is a fork in gtest's default style, so it
    // has the same path and versions, and the parent can read the report afterwards. The program
    // must end by the signal itself; an ordinary exit after the report would fail here.
    EXPECT_EXIT(
        {
            kivo::crash::install();
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const QString text = readAll(m_path);
    EXPECT_TRUE(text.contains(QStringLiteral("Meldung: Schwerer Fehler, Signal 11 SIGSEGV")));
    EXPECT_TRUE(text.contains(QStringLiteral("Programmversion: KIVO-Kasse 15.0.0.0\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Datenbankserver: 10.11.14-MariaDB Debian 12\n")));
    EXPECT_TRUE(
        text.contains(QRegularExpression(QStringLiteral("Zeit: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC\n"))));
    // The heading's own line end counts as one, so at least two more lines must follow it.
    EXPECT_GE(text.mid(text.indexOf(QStringLiteral("Backtrace:"))).count(u'\n'), 3);
}

TEST_F(CrashReportDeathTest, TerminateReportsTheExceptionOnce)
{
    EXPECT_EXIT(
        {
            kivo::crash::install();
            try {
                // terminate is called inside the catch block, where the exception is still the
                // current one and its message can be fetched.
                throw std::logic_error("Kassenbuch inkonsistent");
            } catch (...) {
                std::terminate();
            }
        },
        ::testing::KilledBySignal(SIGABRT), "");
    const QString text = readAll(m_path);
    EXPECT_TRUE(text.contains(QStringLiteral("Meldung: Nicht behandelte Ausnahme: Kassenbuch inkonsistent\n")));
    // terminate ends in SIGABRT, itself a fatal signal; the abort must not add a second report to
    // that of the exception.
    EXPECT_EQ(text.count(QStringLiteral("==== Fehlerbericht ====")), 1);
}

} // namespace
