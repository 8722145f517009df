// REGISTRY settings of the tenant object against the private server: typed reads with defaults and NULLs,
// writes only on change, the change log (only when asked, never for a new row, together with the change or not at
// all), per-user values and the typed setting handle.
#include "core/kivoclients.h"
#include "tests/support/testdb.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::TestDatabase;

namespace {

// Main key for the rows these tests create. The helpers stored and put spell the same text out in
// their SQL, so changing it here means changing it there and in SetUp's delete too.
const QString K = QStringLiteral("KASSE_TEST");

// Each test gets its own connection, temporary directory and tenant object, while the database is
// shared by the suite. Tests act through m_clients and check the tables through s_db, so a wrong
// column or type code shows even where the object's own getter and setter agree with each other.
class Registry : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_db = new TestDatabase(QStringLiteral("registry")); }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The variable holds for the whole process, so each test points it at its own directory
        // before the tenant object is built.
        qputenv("KIVO_COMMON_DOCUMENTS", m_dir.path().toLocal8Bit());
        // The database outlives the single test, so leftovers must go first. USERSETTINGS rows are
        // included because the per-user test writes outside the KASSE_TEST key.
        s_db->exec(
            QStringLiteral("DELETE FROM REGISTRY WHERE MAINKEY LIKE 'KASSE_TEST%' OR MAINKEY LIKE 'USERSETTINGS%'"));
        // An empty log lets tests compare absolute row counts and read the log without a filter.
        // The chain value check also needs it, as it expects the first row of the log.
        s_db->exec(QStringLiteral("DELETE FROM REGISTRY_LOG"));
        db::ConnectParams p;
        p.server = s_db->params().host;
        p.port = s_db->params().port;
        p.userName = s_db->params().user;
        p.password = s_db->params().password;
        p.database = s_db->name();
        m_conn.SetParams(p);
        m_conn.Connect();
        m_clients = std::make_unique<TKIVOClients>();
        m_clients->SetConnection(&m_conn); // a connection handed over is closed ...
        m_conn.Connect();                  // ... and the tenant object works on it once it is open again
        // The two names serve different ends: ActiveUser becomes part of the per-user main key,
        // ActiveUserName is what a log row carries in GEAEND_NAME.
        m_clients->Settings.ActiveUser = QStringLiteral("anna");
        m_clients->Settings.ActiveUserName = QStringLiteral("Anna Schmidt");
    }
    // The tenant object was given the address of m_conn, so it is released while that connection
    // still exists.
    void TearDown() override { m_clients.reset(); }

    // Counts the whole log and not just one setting, so a row logged for an unexpected key fails
    // the test as well.
    static int logRows() { return s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM REGISTRY_LOG")).toInt(); }
    // Reads one column directly from the table. A NULL turns into 0 with toInt(), so a test that
    // must tell NULL from 0 also has to check isNull(). Both arguments become part of the SQL text
    // and must be plain names.
    static QVariant stored(const QString &name, const char *column)
    {
        return s_db->scalar(QStringLiteral("SELECT %1 FROM REGISTRY WHERE MAINKEY='KASSE_TEST' AND NAME='%2'")
                                .arg(QString::fromLatin1(column), name));
    }
    // Builds rows the setters would not leave behind, such as a typed row without a value. The
    // second argument is an SQL assignment list like "VAL_INT=2, VAL_TYP=3"; columns left out get
    // their table defaults.
    static void put(const QString &name, const QString &columnsAndValues)
    {
        s_db->exec(
            QStringLiteral("INSERT INTO REGISTRY SET MAINKEY='KASSE_TEST', NAME='%1', %2").arg(name, columnsAndValues));
    }

    static TestDatabase *s_db;
    QTemporaryDir m_dir;
    db::Connection m_conn;
    std::unique_ptr<TKIVOClients> m_clients;
};
TestDatabase *Registry::s_db = nullptr;

TEST_F(Registry, MissingRowsReadTheDefault)
{
    TKIVOClients &c = *m_clients;
    EXPECT_TRUE(c.GetRegValue(K, QStringLiteral("X"), true));
    EXPECT_EQ(c.GetRegValue(K, QStringLiteral("X"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(c.GetRegValue(K, QStringLiteral("X"), qint32(42)), 42);
    EXPECT_EQ(c.GetRegValue(K, QStringLiteral("X"), 2.5), 2.5);
    // 1 << 40 does not fit into 32 bits, so this shows that a default comes back uncut, although
    // stored 64-bit values are cut.
    EXPECT_EQ(c.GetRegValue(K, QStringLiteral("X"), qint64(1) << 40), qint64(1) << 40);
    EXPECT_EQ(c.GetRegValueLong(K, QStringLiteral("X"), QStringLiteral("lang")), QStringLiteral("lang"));
    EXPECT_FALSE(c.RegKeyExists(K, QStringLiteral("X")));
}

TEST_F(Registry, NullValuesReadAsTheirTypesEmptyValue)
{
    // The row exists but has no value, which is a different case from a missing row: most typed
    // reads then answer empty, 0 or false and ignore the default passed in.
    put(QStringLiteral("N"), QStringLiteral("VAL_TYP=1"));
    TKIVOClients &c = *m_clients;
    EXPECT_TRUE(c.RegKeyExists(K, QStringLiteral("N")));
    EXPECT_FALSE(c.GetRegValue(K, QStringLiteral("N"), true));
    EXPECT_EQ(c.GetRegValue(K, QStringLiteral("N"), QStringLiteral("d")), QString());
    EXPECT_EQ(c.GetRegValue(K, QStringLiteral("N"), qint32(42)), 0);
    EXPECT_EQ(c.GetRegValue(K, QStringLiteral("N"), 2.5), 0.0);
    EXPECT_EQ(c.GetRegValue(K, QStringLiteral("N"), qint64(7)), 7) << "the 64-bit read answers the default for NULL";
    EXPECT_EQ(c.GetRegValueLong(K, QStringLiteral("N"), QStringLiteral("lang")), QString());

    // writes that a read could not tell apart are not made; the 64-bit one is, since NULL reads as its default
    EXPECT_TRUE(c.setRegValue(K, QStringLiteral("N"), QString(), true));
    EXPECT_TRUE(c.setRegValue(K, QStringLiteral("N"), qint32(0), true));
    // Must be checked before the next write, which does replace the NULL.
    EXPECT_TRUE(stored(QStringLiteral("N"), "VAL_INT").isNull());
    EXPECT_TRUE(c.setRegValue(K, QStringLiteral("N"), qint64(0), false));
    EXPECT_EQ(stored(QStringLiteral("N"), "VAL_INT").toInt(), 0);
    // The toInt() check above would also pass for NULL; only this one proves that a real 0 was
    // written.
    EXPECT_FALSE(stored(QStringLiteral("N"), "VAL_INT").isNull());
    EXPECT_EQ(logRows(), 0);
}

TEST_F(Registry, StringsAreWrittenOnlyOnChangeAndLoggedOnlyWhenAsked)
{
    TKIVOClients &c = *m_clients;
    // a new row is never logged, also with Log
    ASSERT_TRUE(c.setRegValue(K, QStringLiteral("S"), QStringLiteral("ABC"), true));
    EXPECT_EQ(logRows(), 0);
    // The type code is 1 for text here; the later tests expect 3 for qint32, 4 for double and 5
    // for long text.
    EXPECT_EQ(stored(QStringLiteral("S"), "VAL_TYP").toInt(), 1);
    EXPECT_EQ(stored(QStringLiteral("S"), "CACHABLE").toString(), QStringLiteral("N"));
    EXPECT_EQ(stored(QStringLiteral("S"), "READONLY").toString(), QStringLiteral("N"));

    // the same text again: nothing written, nothing logged
    ASSERT_TRUE(c.setRegValue(K, QStringLiteral("S"), QStringLiteral("ABC"), true));
    EXPECT_EQ(logRows(), 0);

    // abc over ABC is a change (case counts): the old value goes to the log first
    const QString rowText =
        s_db
            ->scalar(QStringLiteral(
                "SELECT CONCAT_WS('|','V1',MAINKEY,NAME,IFNULL(VAL_CHAR,'-'),IFNULL(VAL_DATE,'-'),IFNULL(VAL_INT,'-'),"
                "IFNULL(VAL_INT2,'-'),IFNULL(VAL_INT3,'-'),IFNULL(VAL_DOUBLE,'-'),IFNULL(VAL_BLOB,'-'),IFNULL(VAL_BIN,'"
                "-'),"
                "IFNULL(VAL_TYP,'-'),CACHABLE,READONLY) FROM REGISTRY WHERE MAINKEY='KASSE_TEST' AND NAME='S'"))
            .toString();
    // The row text has to be read before this write, because afterwards the row holds abc.
    // CONCAT_WS skips NULL arguments, so IFNULL puts a dash in their place and keeps the positions
    // fixed. With the unused columns NULL the text is V1|KASSE_TEST|S|ABC|-|-|-|-|-|-|-|1|N|N.
    ASSERT_TRUE(c.setRegValue(K, QStringLiteral("S"), QStringLiteral("abc"), true));
    EXPECT_EQ(c.GetRegValue(K, QStringLiteral("S"), QString()), QStringLiteral("abc"));
    ASSERT_EQ(logRows(), 1);
    QSqlQuery q(s_db->connection());
    ASSERT_TRUE(
        q.exec(QStringLiteral("SELECT MAINKEY, NAME, VAL_CHAR, VAL_TYP, INFO, GEAEND_NAME, HASHSUM, GEAEND FROM "
                              "REGISTRY_LOG")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), K);
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("S"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("ABC"));
    EXPECT_EQ(q.value(3).toInt(), 1);
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("Einstellung verändert"));
    EXPECT_EQ(q.value(5).toString(), QStringLiteral("Anna Schmidt"));
    // the chain value of the first log row is built from the setting's row as it stood before the change
    EXPECT_EQ(q.value(6).toString(), c.CryptHashString(rowText + QStringLiteral("|$$")));
    EXPECT_FALSE(q.value(7).isNull());

    // without Log the value changes and no row is added
    ASSERT_TRUE(c.setRegValue(K, QStringLiteral("S"), QStringLiteral("xyz"), false));
    EXPECT_EQ(c.GetRegValue(K, QStringLiteral("S"), QString()), QStringLiteral("xyz"));
    EXPECT_EQ(logRows(), 1);
}

TEST_F(Registry, BooleansIntegersAndDoubles)
{
    TKIVOClients &c = *m_clients;
    put(QStringLiteral("B"), QStringLiteral("VAL_INT=2, VAL_TYP=3"));
    // The default is true on purpose: a read that fell back to it, or took any non-zero number as
    // true, would fail here.
    EXPECT_FALSE(c.GetRegValue(K, QStringLiteral("B"), true)) << "only 1 reads as true";
    ASSERT_TRUE(c.setRegValue(K, QStringLiteral("B"), true, false));
    EXPECT_EQ(stored(QStringLiteral("B"), "VAL_INT").toInt(), 1);
    EXPECT_TRUE(c.GetRegValue(K, QStringLiteral("B"), false));

    s_db->exec(QStringLiteral("UPDATE REGISTRY SET VAL_INT=2 WHERE MAINKEY='KASSE_TEST' AND NAME='B'"));
    // The getter reads 2 as false, yet writing false is not skipped. For the setter the old 2
    // counts as true, so it stores 0 and logs 1.
    ASSERT_TRUE(c.setRegValue(K, QStringLiteral("B"), false, true));
    EXPECT_EQ(stored(QStringLiteral("B"), "VAL_INT").toInt(), 0);
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT VAL_INT FROM REGISTRY_LOG WHERE NAME='B'")).toInt(), 1)
        << "the old value 2 is logged as true";
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT VAL_TYP FROM REGISTRY_LOG WHERE NAME='B'")).toInt(), 3);

    ASSERT_TRUE(c.setRegValue(K, QStringLiteral("I"), qint32(-17), true));
    EXPECT_EQ(c.GetRegValue(K, QStringLiteral("I"), qint32(0)), -17);
    EXPECT_EQ(stored(QStringLiteral("I"), "VAL_TYP").toInt(), 3);
    ASSERT_TRUE(c.setRegValue(K, QStringLiteral("I"), qint32(5), true));
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT VAL_INT FROM REGISTRY_LOG WHERE NAME='I'")).toInt(), -17);

    ASSERT_TRUE(c.setRegValue(K, QStringLiteral("D"), 19.5, false));
    EXPECT_EQ(c.GetRegValue(K, QStringLiteral("D"), 0.0), 19.5);
    EXPECT_EQ(stored(QStringLiteral("D"), "VAL_TYP").toInt(), 4);
    // Writing 19.5 again must add nothing to the log even though logging is asked for. The count
    // of 1 below then belongs to the change to 7.0 alone.
    ASSERT_TRUE(c.setRegValue(K, QStringLiteral("D"), 19.5, true));
    ASSERT_TRUE(c.setRegValue(K, QStringLiteral("D"), 7.0, true));
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT VAL_DOUBLE FROM REGISTRY_LOG WHERE NAME='D'")).toDouble(), 19.5);
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM REGISTRY_LOG WHERE NAME='D'")).toInt(), 1);

    // the 64-bit form keeps the low 32 bits
    const qint64 big = (qint64(3) << 32) + 5;
    // big is 3 * 4294967296 + 5 = 12884901893; the upper part, the 3, is lost and 5 remains.
    ASSERT_TRUE(c.setRegValue(K, QStringLiteral("L"), big, false));
    EXPECT_EQ(stored(QStringLiteral("L"), "VAL_INT").toLongLong(), 5);
    EXPECT_EQ(c.GetRegValue(K, QStringLiteral("L"), qint64(0)), 5);
    // The low 32 bits of -1 are all ones, which read back as a signed number give -1 again, so
    // small negative values survive the cut.
    ASSERT_TRUE(c.setRegValue(K, QStringLiteral("L"), qint64(-1), false));
    EXPECT_EQ(c.GetRegValue(K, QStringLiteral("L"), qint64(0)), -1);
}

TEST_F(Registry, LongTexts)
{
    TKIVOClients &c = *m_clients;
    // Line breaks, a character outside ASCII and 5000 further characters together show that
    // neither encoding nor length changes the text.
    const QString text = QStringLiteral("[BONPRINTER]\r\nFORMULAR=Kassenbon €\r\n") + QString(5000, u'x');
    ASSERT_TRUE(c.setRegValueLong(K, QStringLiteral("T"), text, true));
    EXPECT_EQ(c.GetRegValueLong(K, QStringLiteral("T"), QString()), text);
    EXPECT_EQ(stored(QStringLiteral("T"), "VAL_TYP").toInt(), 5);
    ASSERT_TRUE(c.setRegValueLong(K, QStringLiteral("T"), QStringLiteral("neu"), true));
    // The log keeps the old long text as UTF-8 bytes in VAL_BLOB, so it is decoded before the
    // comparison.
    EXPECT_EQ(QString::fromUtf8(
                  s_db->scalar(QStringLiteral("SELECT VAL_BLOB FROM REGISTRY_LOG WHERE NAME='T'")).toByteArray()),
              text);
}

TEST_F(Registry, AFailedChangeLeavesNeitherValueNorLogRow)
{
    TKIVOClients &c = *m_clients;
    ASSERT_TRUE(c.setRegValue(K, QStringLiteral("BLOCKED"), QStringLiteral("alt"), false));
    // The trigger refuses updates of this one setting only. The row was inserted before it exists,
    // and writing the log is not blocked, so a log row already made for the change has to be
    // undone together with it.
    s_db->exec(QStringLiteral("CREATE TRIGGER REGISTRY_BLOCK BEFORE UPDATE ON REGISTRY FOR EACH ROW BEGIN "
                              "IF NEW.NAME = 'BLOCKED' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'gesperrt'; "
                              "END IF; END"));
    // The result is kept and checked only after the trigger is dropped, so that no failed check
    // can leave the trigger behind in the shared database.
    const bool ok = c.setRegValue(K, QStringLiteral("BLOCKED"), QStringLiteral("neu"), true);
    s_db->exec(QStringLiteral("DROP TRIGGER REGISTRY_BLOCK"));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(c.LastError().startsWith(QStringLiteral("Die Einstellung KASSE_TEST / BLOCKED konnte nicht gespeichert "
                                                        "werden: ")))
        << c.LastError().toStdString();
    EXPECT_TRUE(c.LastError().contains(QStringLiteral("gesperrt")));
    EXPECT_EQ(stored(QStringLiteral("BLOCKED"), "VAL_CHAR").toString(), QStringLiteral("alt"));
    EXPECT_EQ(logRows(), 0) << "no log row stands for a change that did not happen";

    // a new row that the server refuses is reported too
    EXPECT_FALSE(c.setRegValue(QString(300, u'K'), QStringLiteral("X"), QStringLiteral("v"), false));
    EXPECT_EQ(c.LastErrorCode(), QStringLiteral("REGISTRY_WRITE"));
    // and the object works on afterwards
    EXPECT_TRUE(c.setRegValue(K, QStringLiteral("BLOCKED"), QStringLiteral("neu"), true));
    EXPECT_EQ(logRows(), 1);
}

TEST_F(Registry, DeleteAndExists)
{
    TKIVOClients &c = *m_clients;
    ASSERT_TRUE(c.setRegValue(K, QStringLiteral("DEL"), qint32(1), false));
    EXPECT_TRUE(c.RegKeyExists(K, QStringLiteral("DEL")));
    EXPECT_TRUE(c.DeleteRegKey(K, QStringLiteral("DEL")));
    EXPECT_FALSE(c.RegKeyExists(K, QStringLiteral("DEL")));
    EXPECT_TRUE(c.DeleteRegKey(K, QStringLiteral("DEL"))) << "deleting what is not there is no failure";
    EXPECT_EQ(logRows(), 0);
}

TEST_F(Registry, PerUserValues)
{
    TKIVOClients &c = *m_clients;
    EXPECT_EQ(c.GetUserKey(QStringLiteral("KASSE")), QStringLiteral("USERSETTINGS\\anna\\KASSE"));
    // An empty section ends the key at the user name, without a trailing backslash.
    EXPECT_EQ(c.GetUserKey(QString()), QStringLiteral("USERSETTINGS\\anna"));
    ASSERT_TRUE(c.setUserValue(QStringLiteral("KASSE"), QStringLiteral("ADDRESS_SORTFIELD"), QStringLiteral("NAME1")));
    ASSERT_TRUE(
        c.setUserValue(QStringLiteral("KASSE"), QStringLiteral("ADDRESS_SORTFIELD"), QStringLiteral("KUNNUM1")));
    // Four backslashes in the C++ literal are two in the SQL text, which the server reads as one,
    // matching the key GetUserKey builds.
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT VAL_CHAR FROM REGISTRY WHERE MAINKEY='USERSETTINGS\\\\anna\\\\KASSE' "
                                          "AND NAME='ADDRESS_SORTFIELD'"))
                  .toString(),
              QStringLiteral("KUNNUM1"));
    // The second write changed an existing row, which is the case where a log row could arise at
    // all.
    EXPECT_EQ(logRows(), 0) << "per-user values are never logged";
    EXPECT_EQ(c.GetUserValue(QStringLiteral("KASSE"), QStringLiteral("ADDRESS_SORTFIELD"), QStringLiteral("d")),
              QStringLiteral("KUNNUM1"));
    ASSERT_TRUE(c.setUserValue(QStringLiteral("KASSE"), QStringLiteral("LEER"), QString()));
    // This differs from GetRegValue, where a row with NULL text answers an empty string and not
    // the default.
    EXPECT_EQ(c.GetUserValue(QStringLiteral("KASSE"), QStringLiteral("LEER"), QStringLiteral("d")), QStringLiteral("d"))
        << "an empty stored text answers the default";
    ASSERT_TRUE(c.setUserValue(QStringLiteral("KASSE"), QStringLiteral("N"), qint32(3)));
    EXPECT_EQ(c.GetUserValue(QStringLiteral("KASSE"), QStringLiteral("N"), qint32(0)), 3);
    ASSERT_TRUE(c.setUserValueLong(QStringLiteral("BONDRUCKER"), QStringLiteral("EINSTELLUNGEN"),
                                   QStringLiteral("[BONPRINTER]")));
    EXPECT_EQ(c.GetUserValueLong(QStringLiteral("BONDRUCKER"), QStringLiteral("EINSTELLUNGEN"), QString()),
              QStringLiteral("[BONPRINTER]"));

    // before a login (no user) the defaults answer and nothing is written
    c.Settings.ActiveUser.clear();
    EXPECT_TRUE(c.GetUserKey(QStringLiteral("KASSE")).isEmpty());
    // The value 3 stored above for anna is still in the table, but without a user there is no key
    // to find it by, so 9 comes back.
    EXPECT_EQ(c.GetUserValue(QStringLiteral("KASSE"), QStringLiteral("N"), qint32(9)), 9);
    EXPECT_FALSE(c.setUserValue(QStringLiteral("KASSE"), QStringLiteral("NEU"), qint32(1)));
    // Searches by name alone, so a row written under some other main key would be found too.
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM REGISTRY WHERE NAME='NEU'")).toInt(), 0);
    EXPECT_EQ(c.GetUserName(), QStringLiteral("Anna Schmidt"));
    c.Settings.ActiveUserName.clear();
    c.Settings.ActiveUser = QStringLiteral("anna");
    // With the display name empty, GetUserName falls back to the login name; the check before it
    // shows that the display name is enough without a login.
    EXPECT_EQ(c.GetUserName(), QStringLiteral("anna"));
}

} // namespace
