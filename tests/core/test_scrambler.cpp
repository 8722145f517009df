// The hex scrambler of the kivo15.cfg passwords.
#include "core/installsettings.h"
#include "core/scrambler.h"

#include <gtest/gtest.h>

using namespace kivo;

namespace {

const QString kShippedDefaultKey = QStringLiteral("5130kqv264bXRtz31");

// Points the installation settings at a file for the lifetime of the object.
class SettingsFile
{
public:
    explicit SettingsFile(const QString &path)
        : m_hadOld(qEnvironmentVariableIsSet("KIVO_INSTALL_SETTINGS")), m_old(qgetenv("KIVO_INSTALL_SETTINGS"))
    {
        qputenv("KIVO_INSTALL_SETTINGS", path.toLocal8Bit());
    }
    ~SettingsFile()
    {
        if (m_hadOld)
            qputenv("KIVO_INSTALL_SETTINGS", m_old);
        else
            qunsetenv("KIVO_INSTALL_SETTINGS");
    }

private:
    bool m_hadOld;
    QByteArray m_old;
};

QString shippedFile()
{
    return QStringLiteral(KIVO_SOURCE_DIR "/app/kivotill.ini");
}

} // namespace

TEST(Scrambler, KnownValues)
{
    SettingsFile settings(shippedFile());
    const struct
    {
        const char *text;
        QString key;
        const char *encoded;
    } cases[] = {
        {"kivodemo", QString(), "A09AA99FCFD6E3A1"}, // the configured default key
        {"kivodemo", kShippedDefaultKey, "A09AA99FCFD6E3A1"},
        {"aaa", QStringLiteral("AB"), "A2A3A2"}, // the key repeats
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EncodeString(QString::fromLatin1(c.text), c.key), QString::fromLatin1(c.encoded));
        bool ok = false;
        EXPECT_EQ(DecodeString(QString::fromLatin1(c.encoded), c.key, &ok), QString::fromLatin1(c.text));
        EXPECT_TRUE(ok);
    }
    // Lower-case digits are read as well.
    EXPECT_EQ(DecodeString(QStringLiteral("a09aa99fcfd6e3a1"), QString()), QStringLiteral("kivodemo"));
}

TEST(Scrambler, PrintableAsciiRoundTripsWithTwoDigitsPerCharacter)
{
    SettingsFile settings(shippedFile());
    QString allPrintable;
    for (char16_t c = 0x20; c <= 0x7E; ++c)
        allPrintable += QChar(c);
    const QString texts[] = {QStringLiteral("a"), QStringLiteral("kivodemo"), QStringLiteral("P@ss w0rd!~"),
                             QStringLiteral("exactly17letters."), allPrintable};
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        for (const QString &key : {QString(), QStringLiteral("Zz9")}) {
            const QString encoded = EncodeString(text, key);
            if (key.isEmpty()) {
                EXPECT_EQ(encoded.size(), 2 * text.size());
            }
            EXPECT_EQ(DecodeString(encoded, key), text);
        }
    }
}

TEST(Scrambler, EmptyTextOddTailAndBadDigits)
{
    {
        // An empty text needs no key at all.
        SettingsFile settings(QStringLiteral("/nonexistent/kivotill.ini"));
        EXPECT_EQ(EncodeString(QString(), QString()), QString());
        bool ok = false;
        EXPECT_EQ(DecodeString(QString(), QString(), &ok), QString());
        EXPECT_TRUE(ok);
    }
    SettingsFile settings(shippedFile());
    // A single trailing character is ignored.
    EXPECT_EQ(DecodeString(QStringLiteral("A09AF"), QString()), QStringLiteral("ki"));
    EXPECT_EQ(DecodeString(QStringLiteral("A"), QString()), QString());
    // A pair that is not hexadecimal gives no text.
    bool ok = true;
    EXPECT_EQ(DecodeString(QStringLiteral("A09AZZ"), QString(), &ok), QString());
    EXPECT_FALSE(ok);
    // Sums above 0xFF are written in full, as the back office writes them (they do not decode back).
    EXPECT_EQ(EncodeString(QStringLiteral("€"), QStringLiteral("5")), QStringLiteral("20E1"));
}

TEST(Scrambler, MissingDefaultKeyIsAnError)
{
    SettingsFile settings(QStringLiteral("/nonexistent/kivotill.ini"));
    try {
        EncodeString(QStringLiteral("kivodemo"), QString());
        FAIL() << "encoded without a key";
    } catch (const InstallSettingsError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Die Installationseinstellungen sind unvollständig: ScramblerKey fehlt."));
    }
    EXPECT_THROW(DecodeString(QStringLiteral("A09A"), QString()), InstallSettingsError);
    // A key of its own still works.
    EXPECT_EQ(EncodeString(QStringLiteral("kivodemo"), kShippedDefaultKey), QStringLiteral("A09AA99FCFD6E3A1"));
}
