// The per-machine store registry.kivo: its folder rule, typed round trips, unique keys (also for a store of an
// earlier installation holding a key twice), the remembered login of the tenant object, the fiscal country and
// the serial ports offered in the settings.
#include "core/dm1.h"
#include "core/kivoclients.h"
#include "core/kivolocalregistry.h"
#include "core/portmap.h"
#include "ui/tools/kivo_tools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Gives each test its own temporary tree and points the two shared folders at it through
// environment variables, so no test touches the real store of the machine or sees what another one
// wrote.
class LocalRegistry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no store is opened
        // without a valid directory.
        ASSERT_TRUE(m_dir.isValid());
        // The variables belong to the process and stay set after the test; there is no TearDown.
        // Each SetUp overwrites them, so a test may change them freely as long as the next one
        // uses this fixture.
        qputenv("KIVO_COMMON_DOCUMENTS", docs().toLocal8Bit());
        qputenv("KIVO_COMMON_APPDATA", appData().toLocal8Bit());
        qunsetenv("KIVO_PORTS_MAP");
    }
    // Only builds the path. The folder does not exist until a test or the store creates it, which
    // some tests rely on.
    QString docs() const { return m_dir.filePath(QStringLiteral("documents")); }
    QString appData() const { return m_dir.filePath(QStringLiteral("appdata")); }

    // Rows of the store, read past the class.
    static QList<QStringList> rows(const QString &file, const QString &where = QString())
    {
        QList<QStringList> out;
        {
            // A named connection of its own, so the default one is left alone. The inner block
            // makes the database and query objects go out of scope before removeDatabase, which Qt
            // requires: a connection still referenced is reported as in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
            db.setDatabaseName(file);
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            // The where text goes into the statement as it is, so it must be a complete WHERE
            // clause written by the test. Sorting by rowid keeps the order of the results fixed.
            EXPECT_TRUE(q.exec(QStringLiteral("SELECT REGKEY, NAME, STR_VALUE, INT_VALUE, FLOAT_VALUE, BOOL_VALUE FROM "
                                              "REGISTRY ") +
                               where + QStringLiteral(" ORDER BY rowid")));
            while (q.next()) {
                QStringList r;
                // NULL becomes a visible marker because toString would turn it into an empty
                // string, and a column never written could not be told from one holding empty
                // text.
                for (int i = 0; i < 6; ++i)
                    r << (q.isNull(i) ? QStringLiteral("<null>") : q.value(i).toString());
                out << r;
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("peek"));
        return out;
    }

    // Removes the whole tree when the fixture is destroyed, after each test.
    QTemporaryDir m_dir;
};

TEST_F(LocalRegistry, RoundTripOfEveryType)
{
    {
        TKIVOLocalRegistry reg;
        EXPECT_EQ(reg.FileName(), docs() + QStringLiteral("/Kivo-Office/registry.kivo"));
        EXPECT_TRUE(reg.Write(QStringLiteral("KASSE"), QStringLiteral("CARDLOGIN"), true));
        EXPECT_TRUE(reg.Write(QStringLiteral("POS_GUID"), QStringLiteral("Mandant Ä"), QStringLiteral("{0A-1B}")));
        EXPECT_TRUE(reg.Write(QStringLiteral("K"), QStringLiteral("I"), -42));
        // 2.75 has an exact binary form, so the equality check on the double further down needs no
        // tolerance.
        EXPECT_TRUE(reg.Write(QStringLiteral("K"), QStringLiteral("F"), 2.75));
    }
    TKIVOLocalRegistry reg; // a later use finds what an earlier one wrote
    // The type of the default chooses the value column that is read. Its value is the opposite of
    // what was stored, so a read that found nothing would fail here and not pass by luck.
    EXPECT_TRUE(reg.Read(QStringLiteral("KASSE"), QStringLiteral("CARDLOGIN"), false));
    EXPECT_EQ(reg.Read(QStringLiteral("POS_GUID"), QStringLiteral("Mandant Ä"), QString()), QStringLiteral("{0A-1B}"));
    EXPECT_EQ(reg.Read(QStringLiteral("K"), QStringLiteral("I"), 0), -42);
    EXPECT_EQ(reg.Read(QStringLiteral("K"), QStringLiteral("F"), 0.0), 2.75);
    // missing keys give the defaults
    EXPECT_EQ(reg.Read(QStringLiteral("K"), QStringLiteral("X"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(reg.Read(QStringLiteral("K"), QStringLiteral("X"), 7), 7);
    EXPECT_TRUE(reg.Read(QStringLiteral("K"), QStringLiteral("X"), true));
    // a delete removes the row
    EXPECT_TRUE(reg.Delete(QStringLiteral("K"), QStringLiteral("I")));
    // The stored value was -42, so getting 5 shows that the default is used again after the
    // delete.
    EXPECT_EQ(reg.Read(QStringLiteral("K"), QStringLiteral("I"), 5), 5);
}

TEST_F(LocalRegistry, AKeyHoldsOneRowAndAWriteReplacesItsValue)
{
    TKIVOLocalRegistry reg;
    reg.Write(QStringLiteral("K"), QStringLiteral("N"), QStringLiteral("eins"));
    reg.Write(QStringLiteral("K"), QStringLiteral("N"), QStringLiteral("zwei"));
    // The same key is now written as an integer. That fills INT_VALUE of the existing row and
    // leaves STR_VALUE alone, so both reads below find their value.
    reg.Write(QStringLiteral("K"), QStringLiteral("N"), 3);
    EXPECT_EQ(reg.Read(QStringLiteral("K"), QStringLiteral("N"), QString()), QStringLiteral("zwei"));
    EXPECT_EQ(reg.Read(QStringLiteral("K"), QStringLiteral("N"), 0), 3);
    const auto r = rows(reg.FileName());
    ASSERT_EQ(r.size(), 1);
    // The columns are those selected by rows(): key, name, then string, integer, float and
    // boolean. The last two were never written and stay NULL.
    EXPECT_EQ(r[0], (QStringList{QStringLiteral("K"), QStringLiteral("N"), QStringLiteral("zwei"), QStringLiteral("3"),
                                 QStringLiteral("<null>"), QStringLiteral("<null>")}));
}

TEST_F(LocalRegistry, AStoreWithDuplicateKeysKeepsTheFirstRow)
{
    // a store of an earlier installation without the unique index
    QDir().mkpath(docs() + QStringLiteral("/Kivo-Office"));
    const QString file = docs() + QStringLiteral("/Kivo-Office/registry.kivo");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("legacy"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(
            q.exec(QStringLiteral("CREATE TABLE REGISTRY ( [REGKEY] VARCHAR(250)  NULL, [NAME] VARCHAR(250)  NULL, "
                                  "[STR_VALUE] VARCHAR(250)  NULL, [INT_VALUE] INTEGER  NULL, [FLOAT_VALUE] "
                                  "FLOAT  NULL, [BOOL_VALUE] BOOLEAN  NULL)")));
        // Two rows share the key POS_GUID/M and a third is unrelated, so the clean-up can be seen
        // to remove the duplicate and nothing else.
        ASSERT_TRUE(
            q.exec(QStringLiteral("INSERT INTO REGISTRY (REGKEY, NAME, STR_VALUE) VALUES ('POS_GUID', 'M', 'erste'), "
                                  "('POS_GUID', 'M', 'zweite'), ('X', 'Y', 'z')")));
        db.close();
    }
    // The raw connection is closed and removed before the class opens the file, so the store is
    // alone with it when it deals with the duplicate.
    QSqlDatabase::removeDatabase(QStringLiteral("legacy"));

    TKIVOLocalRegistry reg;
    EXPECT_EQ(reg.Read(QStringLiteral("POS_GUID"), QStringLiteral("M"), QString()), QStringLiteral("erste"));
    EXPECT_TRUE(reg.Write(QStringLiteral("POS_GUID"), QStringLiteral("M"), QStringLiteral("neu")));
    EXPECT_EQ(reg.Read(QStringLiteral("POS_GUID"), QStringLiteral("M"), QString()), QStringLiteral("neu"));
    // Three rows went in and the second M row is gone. The write of the new value replaced the
    // remaining one; had it added a row, the count would be 3.
    EXPECT_EQ(rows(file).size(), 2);
}

TEST_F(LocalRegistry, TheStoreInCommonApplicationDataWinsWhenItIsThere)
{
    // With no store in either place the rule falls back to the documents folder.
    EXPECT_EQ(TKIVOLocalRegistry::StoreFolder(), docs() + QStringLiteral("/Kivo-Office/"));
    QDir().mkpath(appData() + QStringLiteral("/Kivo-Office"));
    QFile f(appData() + QStringLiteral("/Kivo-Office/registry.kivo"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)); // an empty file is an empty SQLite database
    f.close();
    // The file just created is what switches the answer, so the rule is evaluated on each call and
    // not remembered from the first one.
    EXPECT_EQ(TKIVOLocalRegistry::StoreFolder(), appData() + QStringLiteral("/Kivo-Office/"));
    TKIVOLocalRegistry reg;
    EXPECT_EQ(reg.FileName(), appData() + QStringLiteral("/Kivo-Office/registry.kivo"));
    EXPECT_TRUE(reg.Write(QStringLiteral("A"), QStringLiteral("B"), 1));
    // Shows that the write went to one place only, and that asking for the folder earlier did not
    // create a store as a side effect.
    EXPECT_FALSE(QFileInfo::exists(docs() + QStringLiteral("/Kivo-Office/registry.kivo")));
}

TEST_F(LocalRegistry, FiscalCountryIsAValueOfTheMachine)
{
    TKIVOLocalRegistry reg;
    // Nothing has been stored yet, so DE is the default.
    EXPECT_EQ(reg.FiscalCountry(), QStringLiteral("DE"));
    EXPECT_TRUE(reg.SetFiscalCountry(QStringLiteral("at")));
    EXPECT_EQ(reg.FiscalCountry(), QStringLiteral("AT"));
    // A refused country must leave the stored one untouched, which the next line checks; the
    // lower-case entry before it was accepted and kept in upper case.
    EXPECT_FALSE(reg.SetFiscalCountry(QStringLiteral("CH")));
    EXPECT_EQ(reg.FiscalCountry(), QStringLiteral("AT"));
    EXPECT_EQ(reg.Read(QStringLiteral("KASSE"), QStringLiteral("FISCALCOUNTRY"), QString()), QStringLiteral("AT"));
}

TEST_F(LocalRegistry, RememberedLoginOfTheTenantObject)
{
    const QString title = tools::ApplicationTitle();
    const QString folder = QFileInfo(QCoreApplication::applicationDirPath()).fileName();
    // User, computer and program folder are joined with underscores, so the remembered login is
    // separate for each user, workstation and installation folder.
    const QString suffix = tools::GetWindowsUserName() + u'_' + tools::GetComputerNameStr() + u'_' + folder;
    EXPECT_EQ(TKIVOLocalRegistry::Suffix(), suffix);

    TKIVOClients c;
    // first start on this workstation: the program's path and an empty last tenant are written
    c.Settings.RegUser = QStringLiteral("alt");
    c.ReadUserConfigRegistry();
    EXPECT_TRUE(c.Settings.RegClient.isEmpty());
    EXPECT_TRUE(c.Settings.RegUser.isEmpty());
    {
        TKIVOLocalRegistry reg;
        EXPECT_EQ(reg.Read(QStringLiteral("APPLICATION"), title, QString()), QCoreApplication::applicationFilePath());
        // The odd default separates the two cases: an empty result means the row exists and holds
        // empty text, while a missing row would return the marker.
        EXPECT_EQ(reg.Read(QStringLiteral("AKTMANDANT_") + folder, title, QStringLiteral("@ERROR@")), QString());
        // an earlier installation remembered a password
        reg.Write(QStringLiteral("LOGIN_PASS_") + suffix, title, QStringLiteral("geheim"));
    }

    c.Settings.RegUser = QStringLiteral("kasse");
    c.Settings.RegClient = QStringLiteral("KIVO Demo GmbH");
    c.Settings.Theme = QStringLiteral("Dunkel");
    // Saving the login also has to remove the password planted above, although nothing in the
    // settings mentions it.
    c.WriteUserConfigRegistry();
    {
        TKIVOLocalRegistry reg;
        EXPECT_EQ(reg.Read(QStringLiteral("LOGIN_PASS_") + suffix, title, QStringLiteral("weg")),
                  QStringLiteral("weg"));
        // Searches by value and not by key, so a password that had merely been moved to another
        // name would still be found.
        EXPECT_TRUE(rows(reg.FileName(), QStringLiteral("WHERE STR_VALUE = 'geheim'")).isEmpty());
    }

    // A second object starts without the values set above, so what it shows can only have come
    // from the store.
    TKIVOClients later;
    later.ReadUserConfigRegistry();
    EXPECT_EQ(later.Settings.RegClient, QStringLiteral("KIVO Demo GmbH"));
    EXPECT_EQ(later.Settings.RegUser, QStringLiteral("kasse"));
    EXPECT_EQ(later.Settings.Theme, QStringLiteral("Dunkel"));
    EXPECT_TRUE(later.Settings.RegPassword.isEmpty());
    EXPECT_FALSE(later.Settings.RegAutoLogin);
}

TEST_F(LocalRegistry, SerialPortsFollowTheMachinesPortMap)
{
    // An ordinary file stands in for the device node. The checks below depend only on whether the
    // path exists, so no serial hardware is needed.
    const QString node = m_dir.filePath(QStringLiteral("ttyFake"));
    QFile n(node);
    ASSERT_TRUE(n.open(QIODevice::WriteOnly));
    n.close();
    QFile map(m_dir.filePath(QStringLiteral("ports.ini")));
    ASSERT_TRUE(map.open(QIODevice::WriteOnly));
    // The map has a comment line, a key in lower case, and a COM1 entry whose target does not
    // exist. Passing both paths to one arg call replaces them in a single step, so a percent sign
    // in the first path cannot be taken for a placeholder.
    map.write(
        QStringLiteral("; Kasse 3\ncom3=%1\nCOM1=%2\n").arg(node, m_dir.filePath(QStringLiteral("fehlt"))).toUtf8());
    map.close();
    qputenv("KIVO_PORTS_MAP", map.fileName().toLocal8Bit());

    EXPECT_EQ(PortDevice(QStringLiteral("COM3")), node);
    // A port without an entry falls back to the system's numbering, which starts at zero: COM5
    // becomes ttyS4. The lower-case name is accepted too.
    EXPECT_EQ(PortDevice(QStringLiteral("com5")), QStringLiteral("/dev/ttyS4"));
    EXPECT_EQ(PortDevice(QStringLiteral("LPT1")), QStringLiteral("/dev/usb/lp0"));
    EXPECT_TRUE(PortDevice(QStringLiteral("USB")).isEmpty());

    const QStringList ports = TKIVOClients::ReadSerialPorts();
    EXPECT_TRUE(ports.contains(QStringLiteral("COM3")));
    EXPECT_FALSE(ports.contains(QStringLiteral("COM1"))) << "its mapped node does not exist";
    // The nodes depend on the machine running the test, so each expectation is computed from
    // whether the path exists. COM1 and COM3 are left out because the map redirects them.
    for (int i = 2; i <= 16; ++i) {
        if (i == 3)
            continue;
        const QString name = QStringLiteral("COM%1").arg(i);
        EXPECT_EQ(ports.contains(name), QFileInfo::exists(QStringLiteral("/dev/ttyS%1").arg(i - 1)))
            << name.toStdString();
    }
    // The map file disappears with the temporary directory. If an assertion ends the test earlier,
    // the next SetUp removes the variable instead.
    qunsetenv("KIVO_PORTS_MAP");
}

// A link planted in the store's place is refused with a message, in either folder, and its target is never made.
TEST_F(LocalRegistry, APlantedLinkIsRefused)
{
    for (const QString &folder : {docs(), appData()}) {
        const QString file = folder + QStringLiteral("/Kivo-Office/registry.kivo");
        const QString target = m_dir.filePath(QStringLiteral("fremd.kivo"));
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Kivo-Office")));
        // The target does not exist, so the link dangles. Opening a database through it would
        // create the target, which is what the check after the catch looks for.
        ASSERT_TRUE(QFile::link(target, file));
        try {
            TKIVOLocalRegistry reg;
            ADD_FAILURE() << "opened through a link in " << folder.toStdString();
        } catch (const db::DbError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("symbolischer Verweis"))) << e.message().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(target));
        // Removes the link itself and not what it points to. Without this the second round and the
        // store opened after the loop would meet the link from the documents folder.
        QFile::remove(file);
    }
    TKIVOLocalRegistry ok; // a plain file again
    EXPECT_TRUE(ok.Write(QStringLiteral("KASSE"), QStringLiteral("X"), 1));
}

// Shared folders that can be neither found nor made: nothing resolves to the filesystem root or to the working
// directory, and the store fails with its message.
TEST_F(LocalRegistry, AnEmptySpecialFolderIsNeverTheRootNorTheWorkingDirectory)
{
    QFile blocker(m_dir.filePath(QStringLiteral("datei")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A path below an ordinary file cannot be created by anyone, not even by root, whom a mere
    // lack of permissions would not stop.
    const QByteArray impossible = QFile::encodeName(blocker.fileName() + QStringLiteral("/ordner"));
    qputenv("KIVO_COMMON_DOCUMENTS", impossible);
    qputenv("KIVO_COMMON_APPDATA", impossible);
    // Kept so that it can be restored at the end, because the fixture does not manage this
    // variable.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", impossible);
    const QString oldCwd = QDir::currentPath();
    // A new, empty working directory, so anything created through a relative path is visible at
    // the end.
    QTemporaryDir work;
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    // The machine may already have such a folder, so the state is noted first and only a change
    // counts as a failure.
    const bool rootHadOffice = QFileInfo::exists(QStringLiteral("/Kivo-Office"));

    EXPECT_TRUE(tools::GetSpecialFolder(tools::CSIDL_COMMON_DOCUMENTS).isEmpty());
    EXPECT_TRUE(TKIVOLocalRegistry::StoreFolder().isEmpty());
    try {
        TKIVOLocalRegistry reg;
        ADD_FAILURE() << "a store was opened in " << reg.FileName().toStdString();
    } catch (const db::DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("registry.kivo"))) << e.message().toStdString();
    }
    EXPECT_TRUE(TDM1::SQLMonitorTraceFile().isEmpty());
    EXPECT_TRUE(TDM1::SQLMonitorFlagFile().isEmpty());
    {
        // The inner block destroys the object before the file checks below, so anything written on
        // destruction would be noticed as well.
        TKIVOClients clients(nullptr);
        EXPECT_TRUE(clients.PublicDirectory().isEmpty());
        EXPECT_FALSE(clients.ReadClientsFromConfig());
    }
    EXPECT_EQ(QFileInfo::exists(QStringLiteral("/Kivo-Office")), rootHadOffice);
    EXPECT_TRUE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
        << "something was made in the working directory";

    // Leaves the directory before work is destroyed at the end of the test and deletes it;
    // otherwise later tests would run in a directory that no longer exists.
    QDir::setCurrent(oldCwd);
    qputenv("XDG_DATA_HOME", oldData);
    // qgetenv returns an empty array both for an unset and for an empty variable. It is unset in
    // either case, so no empty value is left behind where there was none.
    if (oldData.isEmpty())
        qunsetenv("XDG_DATA_HOME");
}

} // namespace
