// The per-installation settings file.
#include "core/installsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Sets (or, with a null value, unsets) an environment variable for the lifetime of the object.
class EnvironmentVariable
{
public:
    // The old state is noted in the initialiser list, before the body changes the variable. A null
    // QString unsets it, whereas an empty but non-null one sets it to empty text. Only the pointer
    // to the name is kept, so the name must outlive the object; the tests pass literals.
    EnvironmentVariable(const char *name, const QString &value)
        : m_name(name), m_hadOld(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toLocal8Bit());
    }
    // m_hadOld tells a variable that was set to empty text from one that was not set, so the
    // latter is removed again. Several objects on one variable undo each other properly because
    // locals are destroyed in reverse order.
    ~EnvironmentVariable()
    {
        if (m_hadOld)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_hadOld;
    QByteArray m_old;
};

// The exact message expected for a key that cannot be read. It is the same for a missing file, a
// missing key and an empty value.
QString missing(const char *key)
{
    return QStringLiteral("Die Installationseinstellungen sind unvollständig: %1 fehlt.").arg(QLatin1String(key));
}

class InstallSettingsTest : public ::testing::Test
{
protected:
    // Writes a file below the test's own directory, making the folders in between, and returns its
    // path. It is opened without text mode, so line ends and byte order mark reach the disk as
    // given, and it is closed on return, before anything reads it. The check is an EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    QString write(const QByteArray &content, const QString &name = QStringLiteral("kivotill.ini"))
    {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(InstallSettingsTest, ShippedFileHoldsTheSecretsInTheirForms)
{
    // Points at the file in the source tree, so the test depends neither on an installed copy nor
    // on the caller's environment. Two of the values are checked by their form only and may be
    // replaced by others of the same form.
    EnvironmentVariable file("KIVO_INSTALL_SETTINGS", QStringLiteral(KIVO_SOURCE_DIR "/app/kivotill.ini"));
    EXPECT_EQ(InstallSettings::scramblerKey(), QStringLiteral("5130kqv264bXRtz31"));
    const QRegularExpression guid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    EXPECT_TRUE(guid.match(InstallSettings::chainKey()).hasMatch());
    const QRegularExpression prefix(QStringLiteral("^[A-Za-z0-9]{17}$"));
    EXPECT_TRUE(prefix.match(InstallSettings::receiptHashPrefix()).hasMatch());
}

TEST_F(InstallSettingsTest, MissingFileOrKeyIsAnError)
{
    // Each case comes down to the same missing-key error. A key counts only inside its section, a
    // line starting with ";" or "#" is skipped, and a value of blanks is treated as empty.
    const struct
    {
        const char *name;
        QByteArray content; // empty: no file at all
        const char *key;
    } cases[] = {
        {"no file", QByteArray(), "ChainKey"},
        {"no such key", "[Secrets]\nScramblerKey=abc\n", "ChainKey"},
        {"key in another section", "[Other]\nChainKey=abc\n[Secrets]\nScramblerKey=abc\n", "ChainKey"},
        {"key before any section", "ChainKey=abc\n[Secrets]\n", "ChainKey"},
        {"empty value", "[Secrets]\nReceiptHashPrefix=  \n", "ReceiptHashPrefix"},
        {"commented out", "[Secrets]\n;ChainKey=abc\n#ChainKey=abc\n", "ChainKey"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // For the case without content nothing is written, so absent.ini really does not exist.
        const QString path = c.content.isEmpty()
                                 ? m_dir.filePath(QStringLiteral("absent.ini"))
                                 : write(c.content, QString::fromLatin1(c.name) + QStringLiteral(".ini"));
        EnvironmentVariable file("KIVO_INSTALL_SETTINGS", path);
        // Starts with a text so that the check below shows the failing call clearing the value and
        // not just leaving it alone.
        QString value = QStringLiteral("stale");
        QString error;
        EXPECT_FALSE(InstallSettings::value(QStringLiteral("Secrets"), QString::fromLatin1(c.key), value, error));
        EXPECT_EQ(value, QString());
        EXPECT_EQ(error, missing(c.key));
        // Written out instead of using EXPECT_THROW because the message of the exception is
        // compared too. This overload throws where the one above returns false.
        try {
            InstallSettings::value(QStringLiteral("Secrets"), QString::fromLatin1(c.key));
            ADD_FAILURE() << "no error";
        } catch (const InstallSettingsError &e) {
            EXPECT_EQ(e.message(), missing(c.key));
        }
    }
}

TEST_F(InstallSettingsTest, ValuesAreReadAsWritten)
{
    // The hex escape of the byte order mark ends at the ";" since that is no hex digit; a letter
    // from a to f there would be taken into the escape. The line "chainkey=A=B,C;D" is split at
    // its first "=" only, and the ";" inside the value starts no comment. The prefix under "[
    // other ]" is passed over, while "[SECRETS]" continues the first section.
    const QString path = write("\xEF\xBB\xBF; comment\r\n"
                               "[Secrets]\r\n"
                               "  ScramblerKey = 5130kqv264bXRtz31  \r\n"
                               "chainkey=A=B,C;D\r\n"
                               "ChainKey=second\r\n"
                               "[ other ]\r\n"
                               "ReceiptHashPrefix=elsewhere\r\n"
                               " [SECRETS] \r\n"
                               "ReceiptHashPrefix=Grüße\r\n");
    EnvironmentVariable file("KIVO_INSTALL_SETTINGS", path);
    EXPECT_EQ(InstallSettings::scramblerKey(), QStringLiteral("5130kqv264bXRtz31"));
    EXPECT_EQ(InstallSettings::chainKey(), QStringLiteral("A=B,C;D")); // names without case, first one counts
    EXPECT_EQ(InstallSettings::receiptHashPrefix(), QStringLiteral("Grüße"));
}

TEST_F(InstallSettingsTest, FileLocation)
{
    const QString appData = m_dir.filePath(QStringLiteral("appdata"));
    // The folder does not exist yet, which gives the first step below its case without a shared
    // file.
    EnvironmentVariable common("KIVO_COMMON_APPDATA", appData);
    // The null text unsets the variable, so a value from outside cannot decide the location.
    EnvironmentVariable unset("KIVO_INSTALL_SETTINGS", QString());

    // Without a file in the common application data folder: the program's folder.
    EXPECT_EQ(InstallSettings::filePath(),
              QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kivotill.ini")));

    // With one there: that file.
    const QString shared = write("[Secrets]\nChainKey=shared\n", QStringLiteral("appdata/Kivo-Office/kivotill.ini"));
    EXPECT_EQ(InstallSettings::filePath(), shared);
    EXPECT_EQ(InstallSettings::chainKey(), QStringLiteral("shared"));

    // The environment variable wins, even when its file is missing.
    const QString absent = m_dir.filePath(QStringLiteral("absent.ini"));
    // A second object on the same variable; at the end of the test it first restores the unset
    // state that the object above had made.
    EnvironmentVariable explicitFile("KIVO_INSTALL_SETTINGS", absent);
    EXPECT_EQ(InstallSettings::filePath(), absent);
    // The shared file with a ChainKey is still there, so the exception shows that there is no
    // falling back to it.
    EXPECT_THROW(InstallSettings::chainKey(), InstallSettingsError);
}

// kivotill.ini is read only from the places README.md names: not from the working directory, neither when the
// common application data folder cannot be made nor when the variable holds a relative name.
TEST_F(InstallSettingsTest, TheWorkingDirectoryIsNeverAPlace)
{
    // A plain file stands where a folder would be needed, so "datei/ordner" cannot be made below
    // it.
    const QString blocker = write("", QStringLiteral("datei"));
    EnvironmentVariable common("KIVO_COMMON_APPDATA", blocker + QStringLiteral("/ordner"));
    EnvironmentVariable data("XDG_DATA_HOME", blocker + QStringLiteral("/ordner"));
    const QByteArray planted = "[Secrets]\nChainKey=untergeschoben\n";
    // The planted files cover both relative forms: the bare file name and the one with the
    // Kivo-Office folder in front.
    write(planted, QStringLiteral("work/kivotill.ini"));
    write(planted, QStringLiteral("work/Kivo-Office/kivotill.ini"));
    const QString oldCwd = QDir::currentPath();
    // The working directory belongs to the whole process, so it is put back at the end for the
    // tests that follow and before m_dir is removed.
    ASSERT_TRUE(QDir::setCurrent(m_dir.filePath(QStringLiteral("work"))));
    // The null text leaves the variable unset for the first round; the second gives a relative
    // name that would match the planted file.
    for (const QString &variable : {QString(), QStringLiteral("kivotill.ini")}) {
        EnvironmentVariable env("KIVO_INSTALL_SETTINGS", variable);
        const QString path = InstallSettings::filePath();
        EXPECT_TRUE(path.isEmpty() || QDir::isAbsolutePath(path)) << path.toStdString();
        EXPECT_FALSE(path.startsWith(m_dir.filePath(QStringLiteral("work")))) << path.toStdString();
        QString value, error;
        EXPECT_FALSE(InstallSettings::value(QStringLiteral("Secrets"), QStringLiteral("ChainKey"), value, error));
        EXPECT_EQ(error, missing("ChainKey"));
    }
    QDir::setCurrent(oldCwd);
}
