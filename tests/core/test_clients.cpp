// The tenant object: the tenant list of kivo15.cfg, the server-version gate, connecting with the schema checks
// and the base settings, the factories and the look-ups, against the private server (and, for a deprecated
// server, a second private server that reports an old version).
#include "core/idialogs.h"
#include "core/inifile.h"
#include "core/kivoclients.h"
#include "core/scrambler.h"
#include "core/texts/plainmessage.h"
#include "core/texts/translatetext.h"
#include "platform/rtl/cp1252.h"
#include "tests/support/testdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::TestDatabase;

namespace {

// Stands in for the real message boxes. Calls are appended to shown in the order they come, with
// the kind as a prefix, so a test can check that nothing was shown or tell an error from a warning
// without a dialog blocking the run.
class FakeBoxes : public IKIVOMessageBoxes
{
public:
    QStringList shown;
    void ErrorBox(const QString &Text) override { shown << QStringLiteral("error:") + Text; }
    void WarningBox(const QString &Text) override { shown << QStringLiteral("warning:") + Text; }
    void InfoBox(const QString &Text) override { shown << QStringLiteral("info:") + Text; }
};

// Creates the parent folders first, because QFile::open does not. The function has to return void
// for ASSERT_TRUE to compile, and a failed assertion leaves just this function, not the calling
// test. The QFile destructor flushes and closes the file, so its content is complete when the
// caller goes on to read it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// The lines of a kivo15.cfg, written as the back office writes it: Windows-1252, CR LF.
QByteArray cfg(const QStringList &lines)
{
    // The last line gets its CR LF too. Encoding matters for the names used below: in Windows-1252
    // the euro sign is the single byte 0x80, so a reader that took the file for Latin-1 or UTF-8
    // would fail the comparison of "Bäckerei Müller €".
    return rtl::Cp1252Encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// Builds the keys of one tenant from its number: with m = "M001" the first line is M001=name and
// the rest are M001_SERVER, M001_USER and so on. The password goes through EncodeString because
// the reader expects M001_PASS_C scrambled.
QStringList tenantLines(const QString &m, const QString &name, const test::ServerParams &p, const QString &db)
{
    return {m + u'=' + name,
            m + QStringLiteral("_SERVER=") + p.host,
            m + QStringLiteral("_USER=") + p.user,
            m + QStringLiteral("_PASS_C=") + EncodeString(p.password, QString()),
            m + QStringLiteral("_DB=") + db,
            m + QStringLiteral("_PORT=") + QString::number(p.port)};
}

// ---- the version gate --------------------------------------------------------------------------------------

struct GateCase
{
    // The gate takes both texts, the short version and the full one. The two expected answers are
    // independent of each other: 10.2.44 is supported and deprecated, 5.6.1 is refused and
    // deprecated, 11.4.2 is refused without being deprecated.
    const char *version;
    const char *full;
    bool supported;
    bool deprecated;
};

class ServerVersionGate : public ::testing::TestWithParam<GateCase>
{
};

TEST_P(ServerVersionGate, AnswersAsTheTableSays)
{
    const GateCase &c = GetParam();
    bool deprecated = !c.deprecated; // the gate must set it either way
    const bool supported =
        TKIVOClients::CheckServerVersion(QString::fromUtf8(c.version), QString::fromUtf8(c.full), deprecated);
    EXPECT_EQ(supported, c.supported) << c.version << " / " << c.full;
    EXPECT_EQ(deprecated, c.deprecated) << c.version << " / " << c.full;
}

// The rows sit close to the limits. For MariaDB 10.11 the patch level decides: 14 passes, 15 does
// not. Between 10.2.44 and 10.3.0 the deprecated flag drops while both stay supported. The
// PostgreSQL rows show that the full text matters as well, since 10.4 passes and 10.4.1 does not.
// Two empty texts are accepted and not deprecated.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerVersionGate,
    ::testing::Values(GateCase{"10.11.14-MariaDB", "10.11.14-MariaDB Debian 12", true, false},
                      GateCase{"10.11.15-MariaDB", "10.11.15-MariaDB", false, false},
                      GateCase{"10.12.1-MariaDB", "10.12.1-MariaDB", false, false},
                      GateCase{"10.2.44-MariaDB", "10.2.44-MariaDB", true, true},
                      GateCase{"11.4.2-MariaDB", "11.4.2-MariaDB", false, false},
                      GateCase{"10.6.12-MariaDB-log", "10.6.12-MariaDB-log", true, false},
                      GateCase{"10.3.0-MariaDB", "10.3.0-MariaDB", true, false},
                      GateCase{"10.10.99-MariaDB", "10.10.99-MariaDB", true, false},
                      GateCase{"10.11-MariaDB", "10.11-MariaDB", true, false}, // no patch counts as 0
                      GateCase{"10-MariaDB", "10-MariaDB", true, true},        // no minor counts as 0
                      GateCase{"5.5.68-MariaDB", "5.5.68-MariaDB", true, true},
                      GateCase{"5.6.1-MariaDB", "5.6.1-MariaDB", false, true},
                      GateCase{"9.1.0-MariaDB", "9.1.0-MariaDB", false, false},
                      GateCase{"10.6.1", "10.6.1-mariadb", true, false}, // the full text is compared upper-cased
                      GateCase{"8.0.36", "8.0.36 MySQL Community Server - GPL", false, true},
                      GateCase{"10.4", "PostgreSQL 10.4", true, false},
                      GateCase{"10.4.1", "PostgreSQL 10.4.1", false, false}, GateCase{"", "", true, false}));

// ---- the INI reader ----------------------------------------------------------------------------------------

// A file of many keys (1.6 MB) is read whole; every key is found, the first of a name (in any case) counts. The
// reader's time per key stays the same for any number of keys (bench_inifile prints it).
TEST(IniFile, AFileOfManyKeysIsReadWhole)
{
    // The keys run from 0 to 99999, so the name built from kKeys itself, Schluessel100000, is the
    // first one that must not exist.
    constexpr int kKeys = 100000;
    QString text = QStringLiteral("[Mandanten]\n");
    // A single arg() call fills both places marked %1, so i = 7 gives "Schluessel7=Wert 7".
    for (int i = 0; i < kKeys; ++i)
        text += QStringLiteral("Schluessel%1=Wert %1\n").arg(i);
    // Adds two traps behind the numbered keys: a repeated key in other case inside the same
    // section, and a second section whose name differs from the first in case alone. Neither may
    // change a value or add to the count of the first section.
    text += QStringLiteral("SCHLUESSEL7=spaeter\n[Zweite]\nA=1\n[MANDANTEN]\nSchluessel1=versteckt\n");
    EXPECT_GT(text.size(), 1600000);
    TIniFile ini(QString{});
    ini.SetText(text);
    EXPECT_EQ(ini.ReadSection(QStringLiteral("mandanten")).size(), kKeys);
    // 0 and kKeys - 1 are the two ends; 1 and 7 are the names that appear again later in the text
    // with other values, so they would return "versteckt" or "spaeter" if a later entry won.
    for (int i : {0, 1, 7, 4711, kKeys - 1})
        EXPECT_EQ(ini.ReadString(QStringLiteral("MANDANTEN"), QStringLiteral("schluessel%1").arg(i), QString()),
                  QStringLiteral("Wert %1").arg(i));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("zweite"), QStringLiteral("a"), 0), 1);
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Mandanten"), QStringLiteral("Schluessel%1").arg(kKeys)));
}

TEST(IniFile, ReadsAsTheBackOfficeWritesIt)
{
    // The path leads to no file, yet SetText makes the keys readable, so the parsing is tested
    // apart from the disk.
    TIniFile ini(QStringLiteral("/nonexistent"));
    EXPECT_FALSE(ini.Exists());
    ini.SetText(
        QStringLiteral("; comment\n[Mandanten]\nM001 = Müller \\\\srv\\db \nm001_port=\nM001=second\n"
                       "M002=\"quoted\"\nM003='x'\nFLAG=1\nHEX=0x1F\nDOLLAR=$10\nBAD=12a\n[mandanten]\nM009=hidden\n"
                       "[UPDATE]\nPROXYPORT=8080\n"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("MANDANTEN"), QStringLiteral("m001"), QString()),
              QStringLiteral("Müller \\\\srv\\db")); // backslashes and inner blanks stay; the first key counts
    // A key that is present with nothing after the equals sign returns the empty text, not the
    // default 3306. The tenant list depends on this difference: a tenant without a port key gets
    // 3306, one with an empty port key is left out.
    EXPECT_EQ(ini.ReadString(QStringLiteral("MANDANTEN"), QStringLiteral("M001_PORT"), QStringLiteral("3306")),
              QString());
    // For a key that is absent the default comes back unchanged. An unlikely text as the default
    // therefore lets a caller tell a missing key from an empty one.
    EXPECT_EQ(ini.ReadString(QStringLiteral("MANDANTEN"), QStringLiteral("M004"), QStringLiteral("@EOF@")),
              QStringLiteral("@EOF@"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("MANDANTEN"), QStringLiteral("M002"), QString()), QStringLiteral("quoted"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("MANDANTEN"), QStringLiteral("M003"), QString()), QStringLiteral("x"));
    // M009 stands in the second [mandanten] block. Section names are compared without case and the
    // first block counts, so the later one is neither merged nor reachable.
    EXPECT_EQ(ini.ReadString(QStringLiteral("MANDANTEN"), QStringLiteral("M009"), QStringLiteral("-")),
              QStringLiteral("-"));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("MANDANTEN"), QStringLiteral("FLAG"), false));
    // Two ways of writing hexadecimal are accepted: 0x1F is 1 * 16 + 15 = 31, and $10 is 16. A
    // value with trailing letters such as 12a is no number as a whole, so the default 7 is
    // returned and not the leading 12.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("MANDANTEN"), QStringLiteral("HEX"), 0), 31);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("MANDANTEN"), QStringLiteral("DOLLAR"), 0), 16);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("MANDANTEN"), QStringLiteral("BAD"), 7), 7);
    // Names come back in file order and in the spelling of the file, which is why m001_port stays
    // in lower case. The second M001 is not listed again.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("MANDANTEN")),
              (QStringList{QStringLiteral("M001"), QStringLiteral("m001_port"), QStringLiteral("M002"),
                           QStringLiteral("M003"), QStringLiteral("FLAG"), QStringLiteral("HEX"),
                           QStringLiteral("DOLLAR"), QStringLiteral("BAD")}));
    EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("Mandanten"), QStringLiteral("UPDATE")}));
}

// ---- the tenant list ---------------------------------------------------------------------------------------

class TenantList : public ::testing::Test
{
protected:
    // Both variables are set for the whole process and stay set after the test, so they have to be
    // written anew for each temporary folder before a tenant object looks for its files. Qt on
    // Linux takes the folder for local application data from XDG_DATA_HOME, which keeps the tests
    // away from the real files of the user.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("KIVO_COMMON_DOCUMENTS", m_dir.filePath(QStringLiteral("documents")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("local")).toLocal8Bit());
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

// Tenants are numbered without gaps: the reader takes M001 and M002, finds no M003 and stops, so
// M004 is not listed although it is in the file. M001 sets nearly all the keys and M002 little
// more than a port, which shows the given values and the defaults side by side.
TEST_F(TenantList, StopsAtTheFirstGapAndKeepsTheFileAsItIs)
{
    const QString scrambled = EncodeString(QStringLiteral("geheim"), QString());
    writeFile(path(QStringLiteral("cfg/kivo15.cfg")),
              cfg({QStringLiteral("[MANDANTEN]"), QStringLiteral("M001=Bäckerei Müller €"),
                   QStringLiteral("m001_server=db\\host"), QStringLiteral("M001_USER=Kasse"),
                   QStringLiteral("M001_PASS_C=") + scrambled, QStringLiteral("M001_DB=kivo_a"),
                   QStringLiteral("M001_SSL=1"), QStringLiteral("M001_TEST=1"),
                   QStringLiteral("M001_PROVIDER=MariaDB/MySQL"), QStringLiteral("M002=Filiale Süd"),
                   QStringLiteral("M002_PORT=3307"), QStringLiteral("M004=nach der Lücke"), QStringLiteral(""),
                   QStringLiteral("[UPDATE]"), QStringLiteral("PROXYPORT=8080"), QStringLiteral("PROXYIP=10.0.0.1")}));
    TKIVOClients c;
    ASSERT_TRUE(c.ReadClients(QStringLiteral("kivo15.cfg"), path(QStringLiteral("cfg"))));
    ASSERT_EQ(c.ClientCount(), 2);
    const TKIVOClientStructure &a = c.Clients()[0];
    EXPECT_EQ(a.sName, QStringLiteral("Bäckerei Müller €"));
    EXPECT_EQ(a.sServer, QStringLiteral("db\\host"));
    EXPECT_EQ(a.sUser, QStringLiteral("Kasse"));
    EXPECT_EQ(a.sPassword, QStringLiteral("geheim"));
    EXPECT_EQ(a.sDatabase, QStringLiteral("kivo_a"));
    // M001 has no port key at all, so the default port applies.
    EXPECT_EQ(a.iPort, 3306);
    // The provider text "MariaDB/MySQL" is reduced to "MySQL", the same value that M002 gets below
    // without a provider key.
    EXPECT_EQ(a.sDBProvider, QStringLiteral("MySQL"));
    EXPECT_TRUE(a.UseSSL);
    EXPECT_TRUE(a.Test);
    const TKIVOClientStructure &b = c.Clients()[1];
    EXPECT_EQ(b.sName, QStringLiteral("Filiale Süd"));
    EXPECT_EQ(b.iPort, 3307);
    EXPECT_EQ(b.sDBProvider, QStringLiteral("MySQL"));
    EXPECT_FALSE(b.UseSSL);
    // The proxy settings come from the [UPDATE] section and are filled by the same ReadClients
    // call.
    EXPECT_EQ(c.Settings.ProxyPort, 8080);
    EXPECT_EQ(c.Settings.ProxyIp, QStringLiteral("10.0.0.1"));
    QStringList names;
    ASSERT_TRUE(c.GetClientNames(names));
    EXPECT_EQ(names, (QStringList{QStringLiteral("Bäckerei Müller €"), QStringLiteral("Filiale Süd")}));
}

// The numbering has to start at M001. When it is missing the reader stops at once, so two
// otherwise valid entries give an empty list and ReadClients reports failure.
TEST_F(TenantList, WithoutTheFirstKeyThereIsNoTenant)
{
    writeFile(path(QStringLiteral("cfg/kivo15.cfg")),
              cfg({QStringLiteral("[MANDANTEN]"), QStringLiteral("M002=Zwei"), QStringLiteral("M003=Drei")}));
    TKIVOClients c;
    EXPECT_FALSE(c.ReadClients(QStringLiteral("kivo15.cfg"), path(QStringLiteral("cfg"))));
    EXPECT_EQ(c.ClientCount(), 0);
    // The list is filled beforehand so that a failing GetClientNames that cleared it would be
    // noticed.
    QStringList names{QStringLiteral("unverändert")};
    EXPECT_FALSE(c.GetClientNames(names));
    EXPECT_EQ(names, QStringList{QStringLiteral("unverändert")});
}

// Unlike a gap in the numbering, a bad port does not end the reading: M001 is left out and M002 is
// still read. ReadClients returns true while LastError holds the messages, so a caller has to look
// at the text after a success too.
TEST_F(TenantList, APortThatIsNoNumberLeavesOnlyThatTenantOut)
{
    writeFile(path(QStringLiteral("cfg/kivo15.cfg")),
              cfg({QStringLiteral("[MANDANTEN]"), QStringLiteral("M001=Erster"), QStringLiteral("M001_PORT=33o6"),
                   QStringLiteral("M002=Zweiter"), QStringLiteral("M002_PORT=3310"), QStringLiteral("M003=Dritter"),
                   QStringLiteral("M003_PORT=")}));
    TKIVOClients c;
    ASSERT_TRUE(c.ReadClients(QStringLiteral("kivo15.cfg"), path(QStringLiteral("cfg"))));
    ASSERT_EQ(c.ClientCount(), 1);
    // Position 0 holds M002 here. Once an entry is left out, positions in the list no longer
    // follow the numbers in the file.
    EXPECT_EQ(c.Clients()[0].sName, QStringLiteral("Zweiter"));
    EXPECT_EQ(c.Clients()[0].iPort, 3310);
    EXPECT_TRUE(c.LastError().contains(QStringLiteral("Der Mandant \"Erster\" (M001) wird übergangen: die Portangabe "
                                                      "\"33o6\" ist keine Zahl.")))
        << c.LastError().toStdString();
    // The empty port of M003 is treated like a text that is no number, and its message is kept
    // together with the one for M001.
    EXPECT_TRUE(c.LastError().contains(QStringLiteral("\"Dritter\" (M003)"))) << c.LastError().toStdString();
}

// One good read comes first, because with an empty list it would be impossible to tell "left as it
// was" from "cleared".
TEST_F(TenantList, MissingFileLeavesTheListAsItWas)
{
    writeFile(path(QStringLiteral("cfg/kivo15.cfg")),
              cfg({QStringLiteral("[MANDANTEN]"), QStringLiteral("M001=Eins")}));
    TKIVOClients c;
    ASSERT_TRUE(c.ReadClients(QStringLiteral("kivo15.cfg"), path(QStringLiteral("cfg"))));
    EXPECT_FALSE(c.ReadClients(QStringLiteral("fehlt.cfg"), path(QStringLiteral("cfg"))));
    EXPECT_EQ(c.ClientCount(), 1);
}

TEST_F(TenantList, ConfigFileUnderLocalApplicationData)
{
    // the program folder holds no kivo15.cfg, so the per-user copy below local application data is read
    ASSERT_FALSE(QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/kivo15.cfg")));
    // The per-user file lies in a folder named after the last part of the program folder: a
    // program in /opt/kivo/bin would read Kivo-Office/bin/kivo15.cfg below local application data.
    const QString folder = QFileInfo(QCoreApplication::applicationDirPath()).fileName();
    writeFile(path(QStringLiteral("local/Kivo-Office/") + folder + QStringLiteral("/kivo15.cfg")),
              cfg({QStringLiteral("[MANDANTEN]"), QStringLiteral("M001=Lokal")}));
    TKIVOClients c;
    ASSERT_TRUE(c.ReadClientsFromConfig());
    EXPECT_EQ(c.Clients()[0].sName, QStringLiteral("Lokal"));
}

// A tenant can be chosen by name, with case respected, or by its position counted from 0. With two
// tenants, 2 is one past the end. A refused choice leaves the active tenant as it was, which the
// last check shows after both bad positions.
TEST_F(TenantList, SetConnectComparesExactly)
{
    writeFile(path(QStringLiteral("cfg/kivo15.cfg")),
              cfg({QStringLiteral("[MANDANTEN]"), QStringLiteral("M001=Alpha"), QStringLiteral("M002=Beta")}));
    TKIVOClients c;
    ASSERT_TRUE(c.ReadClients(QStringLiteral("kivo15.cfg"), path(QStringLiteral("cfg"))));
    EXPECT_FALSE(c.SetConnect(QStringLiteral("beta")));
    EXPECT_TRUE(c.SetConnect(QStringLiteral("Beta")));
    EXPECT_EQ(c.ActiveClient().sName, QStringLiteral("Beta"));
    EXPECT_TRUE(c.SetConnect(0));
    EXPECT_EQ(c.ActiveClient().sName, QStringLiteral("Alpha"));
    EXPECT_FALSE(c.SetConnect(2));
    EXPECT_FALSE(c.SetConnect(-1));
    EXPECT_EQ(c.ActiveClient().sName, QStringLiteral("Alpha"));
}

// ---- connecting to the private server ----------------------------------------------------------------------

class Connecting : public ::testing::Test
{
protected:
    // One database serves the whole suite, so what a test changes in it is seen by the tests that
    // run later. SchemaVersion inherits this function and gets a database of its own through the
    // same pointer; that works because GoogleTest finishes one suite, including its tear-down,
    // before it starts the next.
    static void SetUpTestSuite() { s_db = new TestDatabase(QStringLiteral("clients")); }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("KIVO_COMMON_DOCUMENTS", m_dir.filePath(QStringLiteral("documents")).toLocal8Bit());
        // Puts back the version that an earlier test may have changed. An UPDATE cannot bring back
        // a deleted row, so a test that deletes it has to insert it again itself.
        s_db->exec(QStringLiteral("UPDATE REGISTRY SET VAL_CHAR='1.42' WHERE MAINKEY='MAIN' AND NAME='DB_VERSION'"));
        m_clients = std::make_unique<TKIVOClients>(&m_conn);
        m_clients->SetMessageBoxes(&m_boxes);
        connectTo(*s_db);
    }
    // The tenant object was given the addresses of m_conn and m_boxes, so it has to go before
    // them. The order of the members below gives the same result, since they are destroyed from
    // the last to the first; keep m_clients behind the other two.
    void TearDown() override { m_clients.reset(); }

    // Writes the configuration file anew, reads it and selects the tenant, but does not connect;
    // the test calls Connect itself. The parameters are copied, so another password changes the
    // file and not the shared database object. An empty password keeps the right one.
    void connectTo(const TestDatabase &t, const QString &password = QString())
    {
        test::ServerParams p = t.params();
        if (!password.isEmpty())
            p.password = password;
        writeFile(m_dir.filePath(QStringLiteral("cfg/kivo15.cfg")),
                  cfg(QStringList{QStringLiteral("[MANDANTEN]")} +
                      tenantLines(QStringLiteral("M001"), QStringLiteral("Test"), p, t.name())));
        ASSERT_TRUE(m_clients->ReadClients(QStringLiteral("kivo15.cfg"), m_dir.filePath(QStringLiteral("cfg"))));
        ASSERT_TRUE(m_clients->SetConnect(QStringLiteral("Test")));
    }

    static TestDatabase *s_db;
    QTemporaryDir m_dir;
    db::Connection m_conn;
    FakeBoxes m_boxes;
    std::unique_ptr<TKIVOClients> m_clients;
};
TestDatabase *Connecting::s_db = nullptr;

TEST_F(Connecting, ConnectsChecksAndLoadsTheBaseSettings)
{
    // Without rows for the paths the defaults apply, which the directory checks below rely on. The
    // four backslashes become two in the SQL text, and the server reads those as one: MAIN\PFADE.
    s_db->exec(QStringLiteral("DELETE FROM REGISTRY WHERE MAINKEY='MAIN\\\\PFADE'"));
    s_db->exec(QStringLiteral("REPLACE INTO REGISTRY (MAINKEY, NAME, VAL_INT, VAL_TYP) VALUES "
                              "('MAIN\\\\BELEGE', 'BRUTTO_RUNDUNG_WERT', 5, 3)"));
    ASSERT_TRUE(m_clients->Connect()) << m_clients->LastError().toStdString();
    EXPECT_TRUE(m_conn.Connected());
    EXPECT_FALSE(m_clients->DBDeprecated());
    EXPECT_TRUE(m_clients->LastError().isEmpty());
    // The stored 1.42 appears with a comma because the version check rewrites it; with the check
    // switched off it keeps the point.
    EXPECT_EQ(m_clients->Settings.DBVersion, QStringLiteral("1,42"));
    EXPECT_EQ(m_clients->Settings.VatTable, (TVATTable{0, 19, 7, 0}));
    EXPECT_EQ(m_clients->Settings.GrossRounding, 5);
    // The main directory falls back to the program folder and ends with a slash, so the temporary
    // directory is formed by simply appending "TMP/".
    EXPECT_EQ(m_clients->Settings.MainDirectory, QCoreApplication::applicationDirPath() + u'/');
    EXPECT_EQ(m_clients->Settings.TempDirectory, m_clients->Settings.MainDirectory + QStringLiteral("TMP/"));
    EXPECT_TRUE(m_boxes.shown.isEmpty());
}

struct VersionCase
{
    // The texts in error and code are compared in full with LastError and LastErrorCode, and both
    // are empty when the connect succeeds.
    const char *stored; // nullptr: no DB_VERSION row
    bool ok;
    const char *error;
    const char *code;
};

// Connecting already derives from testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base and make the class ambiguous.
class SchemaVersion : public Connecting, public ::testing::WithParamInterface<VersionCase>
{
};

TEST_P(SchemaVersion, MustBeExactly142)
{
    const VersionCase &c = GetParam();
    if (c.stored)
        s_db->exec(QStringLiteral("UPDATE REGISTRY SET VAL_CHAR='%1' WHERE MAINKEY='MAIN' AND NAME='DB_VERSION'")
                       .arg(QString::fromUtf8(c.stored)));
    else
        s_db->exec(QStringLiteral("DELETE FROM REGISTRY WHERE MAINKEY='MAIN' AND NAME='DB_VERSION'"));
    EXPECT_EQ(m_clients->Connect(), c.ok) << m_clients->LastError().toStdString();
    EXPECT_EQ(m_clients->LastError(), QString::fromUtf8(c.error));
    EXPECT_EQ(m_clients->LastErrorCode(), QString::fromUtf8(c.code));
    if (!c.ok) {
        EXPECT_FALSE(m_conn.Connected()) << "a refused database is not worked on";
    }
    // SetUp merely updates this row, so after the case without it the row must be inserted again,
    // or the tests that follow would find no version.
    if (!c.stored)
        s_db->exec(QStringLiteral(
            "INSERT INTO REGISTRY (MAINKEY, NAME, VAL_CHAR, VAL_TYP) VALUES ('MAIN', 'DB_VERSION', '1.42', 1)"));
}

// 1.420 passes, so the version is compared as a number and not as text. One hundredth below or
// above is refused with its own code, and a missing row counts as 0,00 and is therefore too old.
INSTANTIATE_TEST_SUITE_P(
    Cases, SchemaVersion,
    ::testing::Values(VersionCase{"1.42", true, "", ""}, VersionCase{"1.420", true, "", ""},
                      VersionCase{"1.41", false, "Datenbankversion 1,41 zu alt", "DATABASE_VERSION_TO_LOW"},
                      VersionCase{"1.43", false, "Datenbankversion 1,43 zu neu", "DATABASE_VERSION_TO_HIGH"},
                      VersionCase{nullptr, false, "Datenbankversion 0,00 zu alt", "DATABASE_VERSION_TO_LOW"}));

// A text that cannot be converted makes Connect return false with the text in the message; no
// exception reaches the caller.
TEST_F(Connecting, AVersionTextThatIsNoNumberFailsTheConnect)
{
    s_db->exec(QStringLiteral("UPDATE REGISTRY SET VAL_CHAR='eins' WHERE MAINKEY='MAIN' AND NAME='DB_VERSION'"));
    EXPECT_FALSE(m_clients->Connect());
    EXPECT_TRUE(m_clients->LastError().contains(QStringLiteral("eins"))) << m_clients->LastError().toStdString();
}

// Switching the check off skips the comparison with 1.42, but the base settings are still loaded,
// as the tax rate at index 1 shows.
TEST_F(Connecting, WithoutTheChecksAnOldSchemaIsAccepted)
{
    s_db->exec(QStringLiteral("UPDATE REGISTRY SET VAL_CHAR='1.41' WHERE MAINKEY='MAIN' AND NAME='DB_VERSION'"));
    m_clients->SetCheckDBVersion(false);
    ASSERT_TRUE(m_clients->Connect()) << m_clients->LastError().toStdString();
    EXPECT_EQ(m_clients->Settings.DBVersion, QStringLiteral("1.41")); // read, but not turned into the comma form
    EXPECT_EQ(m_clients->Settings.VatTable[1], 19);
}

TEST_F(Connecting, AWrongPasswordFailsWithTheServersMessage)
{
    connectTo(*s_db, QStringLiteral("falsch"));
    EXPECT_FALSE(m_clients->Connect());
    EXPECT_FALSE(m_clients->LastError().isEmpty());
    // A failed login carries a message without a code. The codes tested here belong to the refused
    // schema versions, so a caller can tell the two apart.
    EXPECT_TRUE(m_clients->LastErrorCode().isEmpty());
    EXPECT_FALSE(m_clients->LastError().contains(QStringLiteral("falsch"))) << "no password in the error text";
    // the next connect with the right password closes nothing left over and succeeds
    connectTo(*s_db);
    EXPECT_TRUE(m_clients->Connect()) << m_clients->LastError().toStdString();
}

// The file is written here and not by connectTo, because the SSL key has to be added to the
// tenant. Connect must fail rather than fall back to an unencrypted connection. Just the start of
// the message is compared, which leaves the wording after it free.
TEST_F(Connecting, ATenantMarkedForTlsIsNotConnectedWithoutAVerifiedPeer)
{
    const test::ServerParams &p = s_db->params();
    writeFile(m_dir.filePath(QStringLiteral("cfg/kivo15.cfg")),
              cfg(QStringList{QStringLiteral("[MANDANTEN]")} +
                  tenantLines(QStringLiteral("M001"), QStringLiteral("Tls"), p, s_db->name()) +
                  QStringList{QStringLiteral("M001_SSL=1")}));
    ASSERT_TRUE(m_clients->ReadClients(QStringLiteral("kivo15.cfg"), m_dir.filePath(QStringLiteral("cfg"))));
    ASSERT_TRUE(m_clients->SetConnect(QStringLiteral("Tls")));
    ASSERT_TRUE(m_clients->ActiveClient().UseSSL);
    // the private server offers no TLS with a certificate for this host
    EXPECT_FALSE(m_clients->Connect());
    EXPECT_TRUE(
        m_clients->LastError().startsWith(QStringLiteral("Verschlüsselte Verbindung zur Datenbank nicht möglich")))
        << m_clients->LastError().toStdString();
    EXPECT_FALSE(m_conn.Connected());
}

TEST_F(Connecting, LookUps)
{
    ASSERT_TRUE(m_clients->Connect()) << m_clients->LastError().toStdString();
    // Emptying the table fixes the number of matches for the calls below: one for 10115, two for
    // 99999 and none for 12345.
    s_db->exec(QStringLiteral("DELETE FROM PLZ"));
    s_db->exec(QStringLiteral("INSERT INTO PLZ (LAND, PLZ, NAME) VALUES ('DE', '10115', 'Berlin'), "
                              "('DE', '99999', 'Adorf'), ('DE', '99999', 'Bdorf')"));
    QStringList messages;
    // The handler collects the messages and keeps a reference to the local list, so the previous
    // handler has to be set again before the list goes out of scope.
    const PlainMessageHandler old = SetPlainMessageHandler([&](const QString &t) { messages << t; });
    // Blanks around the postcode and the case of the country code do not matter: " 10115 " with
    // "de" finds the row stored as 10115 and DE.
    EXPECT_EQ(m_clients->GetCityFromZipCode(QStringLiteral(" 10115 "), QStringLiteral("de"), true),
              QStringLiteral("Berlin"));
    EXPECT_TRUE(messages.isEmpty());
    // Two places share this postcode, so the result is empty and the message comes even with the
    // flag set to false. The flag decides about the message for an unknown postcode.
    EXPECT_EQ(m_clients->GetCityFromZipCode(QStringLiteral("99999"), QStringLiteral("DE"), false), QString());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], ReplaceBreakTags(QStringLiteral("Zur Postleitzahl 99999 wurden 2 Städte ermittelt.<br>Eine "
                                                           "eindeutige Zuordnung ist somit nicht möglich")));
    EXPECT_EQ(m_clients->GetCityFromZipCode(QStringLiteral("12345"), QStringLiteral("DE"), false), QString());
    EXPECT_EQ(messages.size(), 1) << "no message for an unknown postcode without the info flag";
    EXPECT_EQ(m_clients->GetCityFromZipCode(QStringLiteral("12345"), QStringLiteral("DE"), true), QString());
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[1], QStringLiteral("Zur Postleitzahl 12345 konnte kein Ort ermittelt werden"));
    SetPlainMessageHandler(old);

    EXPECT_EQ(m_clients->GetSerialNumberCount(5, QStringLiteral("LAGER")), 3);
    EXPECT_EQ(m_clients->GetSerialNumberCount(5, QStringLiteral("VK_RECH")), 0);

    // Starting from -1 proves that the call writes the value. An unknown journal entry is no
    // error: the result is true and the quantity is 0.
    double quantity = -1;
    EXPECT_TRUE(m_clients->GetJournalItemQuantity(-12345, 1, quantity));
    EXPECT_EQ(quantity, 0);

    const QList<TKIVOComboItem> places = m_clients->GetComboCashierPlaces();
    ASSERT_EQ(places.size(), 1);
    EXPECT_EQ(places[0], TKIVOComboItem(QStringLiteral("Testfiliale"), 1));
}

// The objects work on the same data: the row is changed through GetSql and then read back through
// GetTable. The script at the end sets ORT to another value again, as the database is shared with
// the rest of the suite.
TEST_F(Connecting, FactoriesHandOutObjectsOnTheTenantConnection)
{
    ASSERT_TRUE(m_clients->Connect()) << m_clients->LastError().toStdString();
    auto q = m_clients->GetQuery();
    q->SQL().SetText(QStringLiteral("SELECT NAME FROM KASSE_STANDORT WHERE REC_ID=:ID"));
    q->ParamByName(QStringLiteral("ID")).SetAsInteger(1);
    q->Open();
    EXPECT_EQ(q->FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Testfiliale"));
    auto sql = m_clients->GetSql();
    sql->SQL().SetText(QStringLiteral("UPDATE KASSE_STANDORT SET ORT=:ORT WHERE REC_ID=1"));
    sql->ParamByName(QStringLiteral("ORT")).SetAsString(QStringLiteral("Köln"));
    sql->Execute();
    EXPECT_EQ(sql->RowsAffected(), 1);
    auto table = m_clients->GetTable(QStringLiteral("KASSE_STANDORT"));
    table->Open();
    EXPECT_EQ(table->FieldByName(QStringLiteral("ORT")).AsString(), QStringLiteral("Köln"));
    // A table name cannot be passed as a bound parameter, so GetTable checks it and throws DbError
    // for a text that is no plain name.
    EXPECT_THROW(m_clients->GetTable(QStringLiteral("LAND; DROP TABLE LAND")), db::DbError);
    // Line breaks are tried at both ends because a pattern closed with $ also matches just before
    // a final line break and would let "LAND\n" through.
    for (const char *bad : {"LAND\n", "LAND\r\n", "\nLAND", "LAND\n-- ", ""})
        EXPECT_THROW(m_clients->GetTable(QString::fromLatin1(bad)), db::DbError) << bad;
    // The script is split at the semicolons, and the SELECT counts as a statement like the UPDATE,
    // which gives 2.
    auto script = m_clients->GetScript();
    script->SQL().SetText(QStringLiteral("UPDATE KASSE_STANDORT SET ORT='Berlin' WHERE REC_ID=1;\nSELECT 1;"));
    script->Execute();
    EXPECT_EQ(script->StatementsRun(), 2);

    // CloseDataSets closes what was registered
    q->Open();
    // Registration passes a raw pointer while q keeps the ownership. It has to be unregistered
    // before q is destroyed, so that no pointer to a dead object stays behind.
    m_clients->RegisterDataSet(q.get());
    m_clients->CloseDataSets();
    EXPECT_FALSE(q->Active());
    m_clients->UnregisterDataSet(q.get());
}

// Uses a database of its own, since the dropped tables would make Connect fail for the tests that
// share one. The tables are dropped in a different order from the one expected in the message, so
// the order there cannot come from the order of dropping.
TEST(MissingTables, AreListedInListOrder)
{
    TestDatabase t(QStringLiteral("clients_missing"));
    for (const char *name : {"ZUSATZDATEN", "ADRESSEN_ASP", "KASSE_LOG"})
        t.exec(QStringLiteral("DROP TABLE %1").arg(QString::fromLatin1(name)));
    QTemporaryDir dir;
    qputenv("KIVO_COMMON_DOCUMENTS", dir.filePath(QStringLiteral("documents")).toLocal8Bit());
    writeFile(dir.filePath(QStringLiteral("kivo15.cfg")),
              cfg(QStringList{QStringLiteral("[MANDANTEN]")} +
                  tenantLines(QStringLiteral("M001"), QStringLiteral("T"), t.params(), t.name())));
    db::Connection conn;
    TKIVOClients c(&conn);
    ASSERT_TRUE(c.ReadClients(QStringLiteral("kivo15.cfg"), dir.path()));
    ASSERT_TRUE(c.SetConnect(0));
    EXPECT_FALSE(c.Connect());
    // The expected text runs through ReplaceBreakTags too, so the test does not depend on what a
    // break tag is turned into.
    EXPECT_EQ(c.LastError(), ReplaceBreakTags(QStringLiteral("Folgende Tabellen fehlen<br><br>")) +
                                 QStringLiteral("ADRESSEN_ASP, KASSE_LOG, ZUSATZDATEN"));
    EXPECT_TRUE(c.LastErrorCode().isEmpty());
}

} // namespace
