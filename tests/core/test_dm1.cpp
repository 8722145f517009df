// The data module: creation without tenants, the SQL monitor switch and its pair, the query factory, the shared
// datasets on a tenant database (their texts run, the receipt journal's computed columns, master and detail), a
// connection killed from a second session, and the fiscal country of the machine.
#include "core/dm1.h"
#include "core/kivolocalregistry.h"
#include "core/scrambler.h"
#include "tests/support/testdb.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kivo;
using kivo::test::TestDatabase;

namespace {

// Builds data modules against temporary folders and, further down, against a tenant database, and
// checks what they report and load. The base fixture redirects the document, application and user
// data folders through environment variables, so a TDM1 created afterwards finds just what the
// test put there. The derived fixture also writes a tenant entry, creates the module and connects
// it. That order matters, since the module reads its configuration from those folders. The tenant
// database is shared by the whole suite, while the folders and the module are new for each test.
class DataModule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("KIVO_COMMON_DOCUMENTS", path(QStringLiteral("documents")).toLocal8Bit());
        qputenv("KIVO_COMMON_APPDATA", path(QStringLiteral("appdata")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", path(QStringLiteral("local")).toLocal8Bit());
        // A configuration beside the test program would be found before the one in the temporary
        // folder, so the tests refuse to run with it.
        ASSERT_FALSE(QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/kivo15.cfg")));
    }
    QString path(const QString &rel) const { return m_dir.filePath(rel); }
    QString officeFolder() const { return path(QStringLiteral("documents/Kivo-Office/")); }

    // kivo15.cfg where the till looks for it when the program folder has none.
    void writeConfig(const QStringList &lines)
    {
        // The last part of the path is the name of the folder the test program runs from, so the
        // place depends on where the binary was built.
        const QString dir =
            path(QStringLiteral("local/Kivo-Office/")) + QFileInfo(QCoreApplication::applicationDirPath()).fileName();
        QDir().mkpath(dir);
        QFile f(dir + QStringLiteral("/kivo15.cfg"));
        // An ASSERT in a helper returns from the helper and not from the test, which goes on with
        // the failure recorded.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Written with CRLF line ends and in Latin-1; a character outside Latin-1 would not
        // survive.
        f.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
    }
    // Describes one tenant under the key M001. The line with the bare key gives its name, and the
    // M001_ lines give the connection details, with the password passed through EncodeString
    // first.
    void writeTenant(const TestDatabase &t)
    {
        const test::ServerParams &p = t.params();
        writeConfig({QStringLiteral("[MANDANTEN]"), QStringLiteral("M001=Test"),
                     QStringLiteral("M001_SERVER=") + p.host, QStringLiteral("M001_USER=") + p.user,
                     QStringLiteral("M001_PASS_C=") + EncodeString(p.password, QString()),
                     QStringLiteral("M001_DB=") + t.name(), QStringLiteral("M001_PORT=") + QString::number(p.port)});
    }

    QTemporaryDir m_dir;
};

TEST_F(DataModule, WithoutTenantsNothingIsConnected)
{
    TDM1 dm;
    // With no configuration file the module is still usable: it reports the missing tenants
    // through Clients, has no receipt (-1) and takes DE as its country.
    EXPECT_EQ(dm.Clients->ClientCount(), 0);
    EXPECT_EQ(dm.Clients->LastError(), QStringLiteral("Keine Mandanten vorhanden!"));
    EXPECT_EQ(dm.Clients->LastErrorCode(), QStringLiteral("NO_CLIENTS"));
    EXPECT_FALSE(dm.Connection.Connected());
    EXPECT_FALSE(dm.SQLMonitor.active());
    EXPECT_EQ(dm.JournalID(), -1);
    EXPECT_EQ(dm.FiscalCountry(), QStringLiteral("DE"));
}

TEST_F(DataModule, AnEmptyListKeepsTheReasonBehindTheMessage)
{
    // The tenant has a name but no server, and its port is not a number. It is left out of the
    // list, and the message must name it after the general text.
    writeConfig({QStringLiteral("[MANDANTEN]"), QStringLiteral("M001=Nur"), QStringLiteral("M001_PORT=abc")});
    TDM1 dm;
    EXPECT_EQ(dm.Clients->LastErrorCode(), QStringLiteral("NO_CLIENTS"));
    EXPECT_TRUE(dm.Clients->LastError().startsWith(QStringLiteral("Keine Mandanten vorhanden!\n\nDer Mandant \"Nur\"")))
        << dm.Clients->LastError().toStdString();
}

TEST_F(DataModule, TheFiscalCountryComesFromTheMachine)
{
    {
        // The inner scope ends the local registry object before the data module is created and
        // reads the value.
        TKIVOLocalRegistry local;
        ASSERT_TRUE(local.SetFiscalCountry(QStringLiteral("AT")));
    }
    TDM1 dm;
    EXPECT_EQ(dm.FiscalCountry(), QStringLiteral("AT"));
}

TEST_F(DataModule, TheMonitorFollowsItsFlagFileAndThePairRestoresIt)
{
    {
        TDM1 dm;
        EXPECT_FALSE(dm.SQLMonitor.active());
        // Off remembers the current state and On brings it back, so the pair cannot start a
        // monitor that was not running.
        dm.SQlMonitorOff();
        dm.SQLMonitorOn();
        EXPECT_FALSE(dm.SQLMonitor.active()) << "the pair restores off as off";
    }
    QDir().mkpath(officeFolder());
    // The file's presence is the switch and its content does not matter, so it stays empty.
    QFile flag(officeFolder() + QStringLiteral("SQLMONITOR.KIVO"));
    ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
    flag.close();

    // A new module is created after the flag file, and its monitor has to be running straight
    // after construction.
    TDM1 dm;
    ASSERT_TRUE(dm.SQLMonitor.active());
    struct stat st
    {
    };
    ASSERT_EQ(::stat(TDM1::SQLMonitorTraceFile().toLocal8Bit().constData(), &st), 0);
    // The mask strips the file type bits from st_mode. What remains, 0600, is read and write for
    // the owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "only its user may read the trace";
    dm.SQlMonitorOff();
    EXPECT_FALSE(dm.SQLMonitor.active());
    dm.SQLMonitorOn();
    EXPECT_TRUE(dm.SQLMonitor.active());
    // the pair does not nest: a second Off loses the remembered state
    dm.SQlMonitorOff();
    // The first Off remembered "on"; this one finds the monitor stopped and remembers "off" over
    // it. The On that follows therefore restores off.
    dm.SQlMonitorOff();
    dm.SQLMonitorOn();
    EXPECT_FALSE(dm.SQLMonitor.active());
}

// Adds a connected data module to the base fixture. Rows a test writes stay in the shared database
// for the tests after it, so a test should clear what it depends on or put back what it changed.
class DataModuleOnTenant : public DataModule
{
protected:
    static void SetUpTestSuite() { s_db = new TestDatabase(QStringLiteral("dm1")); }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }
    void SetUp() override
    {
        // The base part comes first because it sets the folders that writeTenant writes into. The
        // module follows last, when the tenant entry is there to be read.
        DataModule::SetUp();
        writeTenant(*s_db);
        m_dm = std::make_unique<TDM1>();
        ASSERT_EQ(m_dm->Clients->ClientCount(), 1);
        ASSERT_TRUE(m_dm->Clients->SetConnect(0));
        ASSERT_TRUE(m_dm->Clients->Connect()) << m_dm->Clients->LastError().toStdString();
    }
    // Destroys the module, and with it its connection, before the suite's teardown deletes the
    // database.
    void TearDown() override { m_dm.reset(); }

    static TestDatabase *s_db;
    std::unique_ptr<TDM1> m_dm;
};
TestDatabase *DataModuleOnTenant::s_db = nullptr;

TEST_F(DataModuleOnTenant, TheQueryFactory)
{
    auto q = m_dm->GetQuery();
    q->SQL().SetText(QStringLiteral("SELECT COUNT(*) AS N FROM MITARBEITER"));
    q->Open();
    EXPECT_EQ(q->FieldByName(QStringLiteral("N")).AsInteger(), 2);
    // Runs one statement without a dataset. The result is read over the test's own connection,
    // which shows that the change reached the server.
    m_dm->ExecOneSQL(QStringLiteral("UPDATE KASSE_STANDORT SET ORT='Potsdam' WHERE REC_ID=1"));
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT ORT FROM KASSE_STANDORT WHERE REC_ID=1")).toString(),
              QStringLiteral("Potsdam"));
    // A failing statement raises DbError; there is no return value to check, so a caller has to
    // expect the exception.
    EXPECT_THROW(m_dm->ExecOneSQL(QStringLiteral("UPDATE GIBTESNICHT SET X=1")), db::DbError);
    auto sql = m_dm->GetUniSql();
    sql->SQL().SetText(QStringLiteral("UPDATE KASSE_STANDORT SET ORT=:ORT WHERE REC_ID=1"));
    // The value is bound as a parameter and needs no quoting in the statement text.
    sql->ParamByName(QStringLiteral("ORT")).SetAsString(QStringLiteral("Berlin"));
    sql->Execute();
    EXPECT_EQ(sql->RowsAffected(), 1);
}

TEST_F(DataModuleOnTenant, TheSharedDatasetsOpen)
{
    TDM1 &dm = *m_dm;
    // Parameters are set before opening. The -1 stands for a receipt that does not exist, so those
    // queries run and return no rows.
    dm.qryJournal.ParamByName(QStringLiteral("TID")).SetAsInteger(1);
    dm.qryItems.ParamByName(QStringLiteral("ID")).SetAsInteger(-1);
    dm.qryReceipt.ParamByName(QStringLiteral("id")).SetAsInteger(-1);
    dm.qryReceiptItems.ParamByName(QStringLiteral("ID")).SetAsInteger(-1);
    dm.qryDEPExport.ParamByName(QStringLiteral("ID")).SetAsInteger(1);
    dm.Query.ParamByName(QStringLiteral("ID")).SetAsInteger(-1);
    for (db::Query *q : {&dm.Query, &dm.qryItems, &dm.qryJournal, &dm.qrySerialNumbers, &dm.qryReceipt,
                         &dm.qryReceiptItems, &dm.qryCompany, &dm.qryCustomerGroups, &dm.qryTradeGroups, &dm.qryCountry,
                         &dm.qryManufacturer, &dm.qryQuantityUnit, &dm.qryDiscountGroup, &dm.qryDiscountGroupCustomer,
                         &dm.qryDEPExport, &dm.qryLieferarten}) {
        // A misspelt column or table in one of the texts would fail here, and the message prints
        // the SQL that caused it.
        EXPECT_NO_THROW(q->Open()) << q->SQL().Text().toStdString();
        EXPECT_TRUE(q->Active());
    }
    EXPECT_EQ(dm.qryCompany.FieldByName(QStringLiteral("NAME1")).AsString(), QStringLiteral("KIVO Test GmbH"));
    EXPECT_EQ(dm.qryCountry.RecordCount(), 2);
    EXPECT_EQ(dm.qrySerialNumbers.RecordCount(), 3);
    EXPECT_EQ(dm.qryTradeGroups.RecordCount(), 4);
    EXPECT_TRUE(dm.qryManufacturer.ReadOnly());
    // The field types are part of what users of the dataset rely on: a changed column or mapping
    // would alter how these two values are read.
    EXPECT_EQ(dm.qryJournal.FindField(QStringLiteral("AUSLAND_TYP"))->DataType(), db::FieldType::Boolean);
    EXPECT_EQ(dm.qryJournal.FindField(QStringLiteral("PR_EBENE"))->DataType(), db::FieldType::SmallInt);

    // closing before a login closes them all
    dm.Clients->CloseDataSets();
    EXPECT_FALSE(dm.qryCompany.Active());
    EXPECT_FALSE(dm.qryJournal.Active());
}

TEST_F(DataModuleOnTenant, TheReceiptJournal)
{
    // The test uses fixed record numbers in a shared database, so rows left from an earlier run
    // would make its inserts fail on a duplicate key.
    s_db->exec(QStringLiteral("DELETE FROM JOURNAL WHERE REC_ID IN (9001, 9002, 9003)"));
    s_db->exec(QStringLiteral("DELETE FROM ZAHLUNGEN WHERE REC_ID = 9101"));
    // a till receipt paid by EC card, a transferred till receipt and an invoice paid in cash at the till
    s_db->exec(QStringLiteral(
        "INSERT INTO JOURNAL (REC_ID, QUELLE, QUELLE_SUB, STADIUM, VRENUM, KBDATUM, RDATUM, BSUMME, NSUMME, ZAHLART, "
        "KUN_NAME1, KUN_NAME2, KUN_NAME3, KASSEN_ID, FOLGENR, BEZAHLT_KASSE) VALUES "
        "(9001, 3, 2, 9, '000101', '2024-03-01 10:00:00', '2024-03-01 10:00:00', 11.90, 10, 6, 'Barverkauf', '', NULL, "
        "1, -1, 'N'),"
        "(9002, 3, 2, 121, '000102', '2024-03-01 11:00:00', '2024-03-01 11:00:00', 5, 4.2, 1, 'Max', 'Mustermann', '', "
        "1, 77, 'N'),"
        "(9003, 3, 0, 2, 'RE-5', '2024-02-01 09:00:00', '2024-02-01 09:00:00', 100, 84.03, 1, 'Firma', '', '', -1, -1, "
        "'Y')"));
    s_db->exec(
        QStringLiteral("INSERT INTO ZAHLUNGEN (REC_ID, JOURNAL_ID, ZAHLART, BETRAG, DATUM, STORNO, ZAHLBELEG) VALUES "
                       "(9101, 9003, 1, 100, '2024-03-01 12:00:00', 0, 'ZB-1')"));
    // Three lines for receipt 9001: an ordinary one, a null receipt line (-150) and one of type X,
    // which the detail query hides.
    s_db->exec(QStringLiteral(
        "INSERT INTO JOURNALPOS (JOURNAL_ID, POSITION, ARTIKEL_ID, ARTIKELTYP, TOP_POS_ID, MENGE) VALUES "
        "(9001, 1, 1, 'N', -1, 2), (9001, 2, -150, 'F', -1, 1), (9001, 3, 1, 'X', -1, 1)"));

    TDM1 &dm = *m_dm;
    // Both ends are the same day and the range covers all of it. Invoice 9003 is dated in February
    // and gets in through its payment of 1 March.
    dm.qryReceiptJournal.ParamByName(QStringLiteral("VON")).SetAsDate(QDate(2024, 3, 1));
    dm.qryReceiptJournal.ParamByName(QStringLiteral("BIS")).SetAsDate(QDate(2024, 3, 1));
    dm.qryReceiptJournal.Open();
    dm.qryReceiptJournalPos.Open();
    ASSERT_EQ(dm.qryReceiptJournal.RecordCount(), 3);
    auto f = [&](const char *n) -> const db::Field & {
        return dm.qryReceiptJournal.FieldByName(QString::fromLatin1(n));
    };

    dm.qryReceiptJournal.First();
    EXPECT_EQ(f("REC_ID").AsInteger(), 9001);
    EXPECT_EQ(f("QID").DataType(), db::FieldType::LargeInt);
    // QUELLE 3 with QUELLE_SUB 2 gives 32. The invoice has sub-source 0 but was paid at the till
    // and gets 31, so the number is not simply the two columns joined.
    EXPECT_EQ(f("QID").AsInteger(), 32);
    EXPECT_EQ(f("QUELLE_STR").AsString(), QStringLiteral("Kasse"));
    // Set because the receipt contains the -150 line.
    EXPECT_EQ(f("IST_NULLBELEG").AsInteger(), 1);
    // ZAHLART decides which sum column carries the total: 6 fills the EC column and leaves cash at
    // 0, while 1 fills cash.
    EXPECT_EQ(f("ZSUMME_EC").AsFloat(), 11.90);
    EXPECT_EQ(f("ZSUMME_BAR").AsFloat(), 0);
    EXPECT_EQ(f("KUN_NAME").AsString(), QStringLiteral("Barverkauf"));
    EXPECT_EQ(f("RE_BELEG").AsString(), QStringLiteral("-"));
    EXPECT_EQ(f("BELEGINFO").AsString(), QStringLiteral("-"));
    EXPECT_EQ(f("KBDATUM").AsDateTime(), QDateTime(QDate(2024, 3, 1), QTime(10, 0)));
    // the lines of the selected row, without the hidden ones
    EXPECT_EQ(dm.qryReceiptJournalPos.RecordCount(), 2);

    // Moving the master reloads the detail dataset: the line count goes from 2 to 0 without the
    // test touching it.
    dm.qryReceiptJournal.Next();
    EXPECT_EQ(f("REC_ID").AsInteger(), 9002);
    // STADIUM 121 marks the transfer to a delivery note, and FOLGENR (77) appears as LS_ID.
    EXPECT_EQ(f("QUELLE_STR").AsString(), QStringLiteral("Kasse->LS"));
    EXPECT_EQ(f("BELEGINFO").AsString(), QStringLiteral("Transfer Lieferschein"));
    EXPECT_EQ(f("LS_ID").AsInteger(), 77);
    // The name parts are joined by one space and the empty third part adds none. On the first
    // receipt the third part was NULL and did not wipe out the name.
    EXPECT_EQ(f("KUN_NAME").AsString(), QStringLiteral("Max Mustermann"));
    EXPECT_EQ(f("ZSUMME_BAR").AsFloat(), 5);
    EXPECT_EQ(dm.qryReceiptJournalPos.RecordCount(), 0);

    dm.qryReceiptJournal.Next();
    EXPECT_EQ(f("REC_ID").AsInteger(), 9003);
    EXPECT_EQ(f("QID").AsInteger(), 31);
    EXPECT_EQ(f("QUELLE_STR").AsString(), QStringLiteral("Verkauf"));
    EXPECT_EQ(f("PAY_ID").AsInteger(), 9101);
    // For a paid invoice the payment's number takes the place of the receipt number, and the
    // invoice number moves to RE_BELEG.
    EXPECT_EQ(f("VRENUM").AsString(), QStringLiteral("ZB-1"));
    EXPECT_EQ(f("RE_BELEG").AsString(), QStringLiteral("RE-5"));
    EXPECT_EQ(f("ZSUMME_BAR").AsFloat(), 100);
    EXPECT_EQ(f("KBDATUM").AsDateTime(), QDateTime(QDate(2024, 3, 1), QTime(12, 0))) << "the payment's date";
}

TEST_F(DataModuleOnTenant, AReadAfterTheConnectionWasKilledSucceeds)
{
    TDM1 &dm = *m_dm;
    // Two numbers are kept: the server's id, needed to kill the session, and the module's own
    // counter, which shows a reconnect.
    const qint64 session = dm.Connection.SessionId();
    const quint64 before = dm.Connection.sessionNumber();
    {
        // A second connection issues the kill. The block ends the life of its handle and query
        // before closeExtra runs, as Qt expects no user of a connection when it is removed.
        QSqlDatabase other = s_db->openExtra(QStringLiteral("killer"));
        QSqlQuery k(other);
        ASSERT_TRUE(k.exec(QStringLiteral("KILL CONNECTION %1").arg(session)));
        other.close();
    }
    test::TestDatabase::closeExtra(s_db->connection().connectionName() + QStringLiteral("_killer"));
    dm.Query.Close();
    dm.Query.ParamByName(QStringLiteral("ID")).SetAsInteger(-1);
    // The first read after the kill must succeed without the caller noticing or retrying.
    EXPECT_NO_THROW(dm.Query.Open());
    EXPECT_EQ(dm.Query.RecordCount(), 0);
    EXPECT_GT(dm.Connection.sessionNumber(), before) << "the data layer connected again";
    EXPECT_NE(dm.Connection.SessionId(), session);
}

} // namespace
