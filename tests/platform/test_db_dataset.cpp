// Queries and datasets against the private server: binding, inserts with server defaults, updates of changed
// columns, deletes, events, calculated fields, Locate, master-detail, transactions, in-memory tables, scripts.
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/memtable.h"
#include "platform/db/query.h"
#include "tests/support/tcprelay.h"
#include "tests/support/testdb.h"

#include <QSqlQuery>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace kivo::db;
using kivo::test::TestDatabase;

namespace {

// Checks the dataset layer by running its classes against real MariaDB tables and comparing what a
// dataset shows with what the server holds. One test database is shared by the suite through s_db,
// while the two tables and the connection m_conn are made anew for each test. The tests work
// through datasets on m_conn; s_db prepares rows, plays the part of a second client and reads back
// the stored result. A wrong cache and a wrong write therefore show up separately. Datasets keep
// the raw pointer from m_conn, so they are locals of the test body and are gone before TearDown
// drops the connection.
class DataSetTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, so the cost of setting up the database is not
    // paid per test. Nothing a test leaves in it may matter to the next one, which is why SetUp
    // rebuilds the tables.
    static void SetUpTestSuite() { s_db = new TestDatabase(QStringLiteral("dbdataset"), {}, false); }
    static void TearDownTestSuite()
    {
        // The pointer is static and outlives the suite, so it is cleared after the delete and
        // never left pointing at a freed object.
        delete s_db;
        s_db = nullptr;
    }
    void SetUp() override
    {
        // Dropping first makes the CREATE work whatever the previous test left behind. Fresh
        // tables also let tests count or concatenate over the whole table without filtering out
        // foreign rows.
        s_db->exec(QStringLiteral("DROP TABLE IF EXISTS POS"));
        s_db->exec(QStringLiteral("DROP TABLE IF EXISTS HEAD"));
        s_db->exec(QStringLiteral(
            "CREATE TABLE HEAD (REC_ID INT AUTO_INCREMENT PRIMARY KEY, NAME VARCHAR(40) NOT NULL DEFAULT '', "
            "TERM_ID INT NOT NULL DEFAULT 0)"));
        // The defaults are picked to differ from the empty value of their type: -1 for JOURNAL_ID
        // and STATUS_FLAG, 1 for MENGE. A dataset that showed 0 in a new row, instead of the
        // column default, would therefore be caught. ERSTELLT has a default that the server has to
        // compute.
        s_db->exec(QStringLiteral(
            "CREATE TABLE POS (REC_ID INT AUTO_INCREMENT PRIMARY KEY, JOURNAL_ID INT NOT NULL DEFAULT -1, "
            "MENGE DOUBLE NOT NULL DEFAULT 1, EPREIS DECIMAL(10,2) NOT NULL DEFAULT 0, "
            "STATUS_FLAG TINYINT NOT NULL DEFAULT -1, GEBUCHT ENUM('N','Y') NOT NULL DEFAULT 'N', "
            "BEZEICHNUNG VARCHAR(80) NULL, ERSTELLT DATETIME NULL DEFAULT CURRENT_TIMESTAMP, INFO TEXT NULL)"));
        // A connection per test keeps settings such as a field type rule or a changed port from
        // reaching the next test.
        m_conn = std::make_unique<Connection>();
        m_conn->SetParams(s_db->connectParams());
        m_conn->Connect();
    }
    void TearDown() override { m_conn.reset(); }

    // Stores a row past the datasets, leaving STATUS_FLAG, GEBUCHT, ERSTELLT and INFO to the
    // server defaults. The text is pasted between quotes without escaping, so callers must pass
    // text without apostrophes. It is filled in last, so a percent sign followed by a digit in it
    // cannot be taken for one of the other markers.
    void addPos(int journal, double menge, double preis, const char *text)
    {
        s_db->exec(QStringLiteral("INSERT INTO POS (JOURNAL_ID, MENGE, EPREIS, BEZEICHNUNG) VALUES (%1, %2, %3, '%4')")
                       .arg(journal)
                       .arg(menge)
                       .arg(preis)
                       .arg(QString::fromUtf8(text)));
    }

    // Owned by the suite hooks and not by a fixture object, because GoogleTest builds a new
    // fixture for each test.
    static TestDatabase *s_db;
    std::unique_ptr<Connection> m_conn;
};

TestDatabase *DataSetTest::s_db = nullptr;

// Sends a value of each kind through named parameters and reads the row back through a second
// dataset, so binding and reading are checked against each other.
TEST_F(DataSetTest, BindsTypedValuesAndNullsByName)
{
    Sql ins(m_conn.get());
    ins.SQL().Add(
        QStringLiteral("INSERT INTO POS (JOURNAL_ID, MENGE, EPREIS, BEZEICHNUNG, ERSTELLT, INFO, STATUS_FLAG)"));
    ins.SQL().Add(QStringLiteral("VALUES (:J, :M, :P, :B, :E, :I, :S)"));
    // Holds both kinds of quotes, characters outside ASCII and the end of a statement followed by
    // a DROP. If it were pasted into the SQL instead of bound, the insert would break or the table
    // would be lost, and the row count at the end would fail.
    const QString tricky = QStringLiteral("O'Brien \"Ä€\" '); DROP TABLE POS; --");
    // The 29th of February exists only in a leap year, and the time has no milliseconds because a
    // plain DATETIME column stores whole seconds; a fraction would make the comparison fail.
    const QDateTime when(QDate(2024, 2, 29), QTime(23, 59, 58));
    ins.ParamByName(QStringLiteral("J")).SetAsInteger(7);
    ins.ParamByName(QStringLiteral("M")).SetAsFloat(2.5);
    ins.ParamByName(QStringLiteral("P")).SetAsFloat(11.9);
    ins.ParamByName(QStringLiteral("B")).SetAsString(tricky);
    ins.ParamByName(QStringLiteral("E")).SetAsDateTime(when);
    // Clear binds an explicit NULL. That differs from leaving a parameter untouched, which is
    // refused when the statement is run, as the end of this test shows.
    ins.ParamByName(QStringLiteral("I")).Clear();
    // A Boolean bound to the TINYINT column is stored as 1, which the integer read below confirms.
    ins.ParamByName(QStringLiteral("S")).SetAsBoolean(true);
    ins.Execute();
    EXPECT_EQ(ins.RowsAffected(), 1);
    const qint64 id = ins.LastInsertId();
    EXPECT_GT(id, 0);

    Query q(m_conn.get());
    // The name ID is the beginning of ID_TEXT, so the parser has to take the longest name;
    // replacing :ID as plain text would damage the other parameter. AND binds tighter than OR, so
    // the row is found by its key and text together.
    q.SQL().SetText(
        QStringLiteral("SELECT * FROM POS WHERE REC_ID = :ID AND BEZEICHNUNG = :ID_TEXT OR INFO = :NOTHING"));
    q.ParamByName(QStringLiteral("ID")).SetAsInteger(id);
    q.ParamByName(QStringLiteral("ID_TEXT")).SetAsString(tricky);
    q.ParamByName(QStringLiteral("NOTHING")).Clear(); // = NULL matches nothing
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("JOURNAL_ID")).AsInteger(), 7);
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("MENGE")).AsFloat(), 2.5);
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("EPREIS")).AsFloat(), 11.9);
    EXPECT_EQ(q.FieldByName(QStringLiteral("BEZEICHNUNG")).AsString(), tricky);
    EXPECT_EQ(q.FieldByName(QStringLiteral("ERSTELLT")).AsDateTime(), when);
    EXPECT_TRUE(q.FieldByName(QStringLiteral("INFO")).IsNull());
    // NULL reads as empty text. QString compares a null and an empty string as equal, so this line
    // accepts either.
    EXPECT_EQ(q.FieldByName(QStringLiteral("INFO")).AsString(), QString());
    EXPECT_EQ(q.FieldByName(QStringLiteral("STATUS_FLAG")).AsInteger(), 1);
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM POS")).toInt(), 1);

    // repeated names take the one value; a parameter without value is refused before anything runs
    Query r(m_conn.get());
    // With V set to 20 and W still open, the first Open must throw. Once W has a value, the same
    // dataset opens and S is 20 + 20 = 40.
    r.SQL().SetText(QStringLiteral("SELECT :V + :V AS S, :W AS W"));
    r.ParamByName(QStringLiteral("V")).SetAsInteger(20);
    EXPECT_THROW(r.Open(), DbError);
    // The lower-case name reaches :W, so parameter lookup ignores case.
    r.ParamByName(QStringLiteral("w")).SetAsString(QStringLiteral("x"));
    r.Open();
    EXPECT_EQ(r.FieldByName(QStringLiteral("S")).AsInteger(), 40);
    // ParamByName throws for an unknown name; FindParam, used further down, returns a null pointer
    // instead.
    EXPECT_THROW(r.ParamByName(QStringLiteral("NONE")), DbError);
}

// Macros are text replacement inside the SQL, for parts such as a table name that a bound
// parameter cannot supply.
TEST_F(DataSetTest, MacrosArePutInBeforePreparing)
{
    addPos(1, 1, 1, "a");
    addPos(2, 1, 1, "b");
    Query q(m_conn.get());
    q.SQL().SetText(QStringLiteral("SELECT COUNT(*) AS N FROM &TAB WHERE JOURNAL_ID &COND"));
    q.MacroByName(QStringLiteral("TAB")).SetValue(QStringLiteral("POS"));
    // After expansion the condition reads JOURNAL_ID >= :MINJ. MINJ appears only inside the macro
    // value and has been given no value, so the Open that follows throws.
    q.MacroByName(QStringLiteral("COND")).SetValue(QStringLiteral(">= :MINJ"));
    // the macro's text brings a parameter of its own; it is known once the text is expanded
    EXPECT_THROW(q.Open(), DbError);
    // Here :MINJ stands in the text itself, so it can be set before the text is expanded.
    q.SQL().SetText(QStringLiteral("SELECT COUNT(*) AS N FROM &TAB WHERE JOURNAL_ID >= :MINJ &MORE"));
    q.MacroByName(QStringLiteral("TAB")).SetValue(QStringLiteral("POS"));
    q.ParamByName(QStringLiteral("MINJ")).SetAsInteger(2);
    q.Open(); // &MORE has no value and stands for nothing
    // The rows have JOURNAL_ID 1 and 2 and the condition is >= 2, so one row is counted.
    EXPECT_EQ(q.FieldByName(QStringLiteral("N")).AsInteger(), 1);
}

// Follows one appended row from its defaults, through Post, to the stored row that is read back.
TEST_F(DataSetTest, InsertWritesAssignedColumnsAndTakesServerDefaults)
{
    Query q(m_conn.get());
    // GEZAHLT is a computed column with no counterpart in POS. The insert has to leave it out, or
    // the server would reject an unknown column.
    q.SQL().SetText(QStringLiteral("SELECT *, 0.00 AS GEZAHLT FROM POS WHERE JOURNAL_ID = :ID"));
    // -1 is also the default of JOURNAL_ID, so the query starts out empty and the row posted below
    // still belongs to its result although JOURNAL_ID is never assigned.
    q.ParamByName(QStringLiteral("ID")).SetAsInteger(-1);
    q.Open();
    EXPECT_TRUE(q.IsEmpty());
    int flagWhileNew = 0;
    QString bookedWhileNew;
    // Reads the fields inside Append, before the test assigns anything, so the captured values can
    // come only from the column defaults.
    q.OnNewRecord = [&](DataSet &ds) {
        flagWhileNew = ds.FieldByName(QStringLiteral("STATUS_FLAG")).AsInteger();
        bookedWhileNew = ds.FieldByName(QStringLiteral("GEBUCHT")).AsString();
    };
    ASSERT_TRUE(q.Append());
    q.FieldByName(QStringLiteral("BEZEICHNUNG")).SetAsString(QStringLiteral("Brot"));
    ASSERT_TRUE(q.Post());
    // the new row shows the table's defaults before posting and the stored row afterwards
    EXPECT_EQ(flagWhileNew, -1);
    EXPECT_EQ(bookedWhileNew, QStringLiteral("N"));
    // The key is generated by the server, so the dataset must bring it into the row after the
    // insert. Without it, a later update or delete of this row would have nothing to address it
    // by.
    const qint64 id = q.FieldByName(QStringLiteral("REC_ID")).AsLargeInt();
    EXPECT_GT(id, 0);
    EXPECT_EQ(id, q.LastInsertId());
    EXPECT_EQ(q.FieldByName(QStringLiteral("STATUS_FLAG")).AsInteger(), -1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("GEBUCHT")).AsString(), QStringLiteral("N"));
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("MENGE")).AsFloat(), 1.0);
    EXPECT_EQ(q.FieldByName(QStringLiteral("JOURNAL_ID")).AsInteger(), -1);
    // an expression default only the server knows: present because the column was not written
    EXPECT_FALSE(q.FieldByName(QStringLiteral("ERSTELLT")).IsNull());
    // Asks the server itself, because the checks above could pass on cached values alone.
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM POS WHERE ERSTELLT IS NOT NULL AND STATUS_FLAG=-1 "
                                          "AND GEBUCHT='N' AND BEZEICHNUNG='Brot'"))
                  .toInt(),
              1);
    EXPECT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.State(), DataSetState::Browse);
}

// Shows that an update names just the columns whose value differs and finds its row by key, so two
// clients can change different columns of one row.
TEST_F(DataSetTest, UpdateWritesOnlyChangedColumnsByKey)
{
    addPos(5, 2, 3.5, "alt");
    addPos(5, 1, 1, "zwei");
    Query q(m_conn.get());
    q.SQL().SetText(QStringLiteral("SELECT * FROM POS WHERE JOURNAL_ID = 5 ORDER BY REC_ID"));
    q.Open();
    ASSERT_EQ(q.RecordCount(), 2);
    // another till changes a column of the same row meanwhile
    s_db->exec(QStringLiteral("UPDATE POS SET EPREIS = 9.99 WHERE BEZEICHNUNG = 'alt'"));
    ASSERT_TRUE(q.Edit());
    // The cache still holds EPREIS 3.50 while the server has 9.99. Writing the whole row would put
    // the old price back and give 4/3.50; writing the changed MENGE alone gives 4/9.99.
    q.FieldByName(QStringLiteral("MENGE")).SetAsFloat(4);
    q.FieldByName(QStringLiteral("BEZEICHNUNG")).SetAsString(QStringLiteral("alt")); // same value: not written
    ASSERT_TRUE(q.Post());
    EXPECT_EQ(
        s_db->scalar(QStringLiteral("SELECT CONCAT(MENGE, '/', EPREIS) FROM POS WHERE BEZEICHNUNG='alt'")).toString(),
        QStringLiteral("4/9.99"));
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT MENGE FROM POS WHERE BEZEICHNUNG='zwei'")).toDouble(), 1.0);

    // a row another till deleted is reported, not taken as written
    q.Next();
    s_db->exec(QStringLiteral("DELETE FROM POS WHERE BEZEICHNUNG='zwei'"));
    // The cached row can still be edited, since the dataset learns of the deletion only when the
    // update matches no row.
    q.Edit();
    q.FieldByName(QStringLiteral("MENGE")).SetAsFloat(8);
    EXPECT_THROW(q.Post(), DbError);
    // A failed Post leaves the dataset in its edit, so the caller can correct the values or must
    // end it with Cancel, as the next line does.
    EXPECT_EQ(q.State(), DataSetState::Edit);
    q.Cancel();
}

// Deletes the middle of three rows so that the cursor position afterwards can be told apart from
// staying on the previous row.
TEST_F(DataSetTest, DeleteRemovesTheRowByKey)
{
    addPos(6, 1, 1, "a");
    addPos(6, 1, 1, "b");
    addPos(6, 1, 1, "c");
    Query q(m_conn.get());
    // REC_ID has to be among the selected columns, because the delete addresses the row by it.
    q.SQL().SetText(QStringLiteral("SELECT REC_ID, BEZEICHNUNG FROM POS WHERE JOURNAL_ID = 6 ORDER BY REC_ID"));
    q.Open();
    q.Next();
    ASSERT_TRUE(q.Delete());
    EXPECT_EQ(q.RecordCount(), 2);
    // The cursor was on the second row, b. With b gone, c moves up into that place and becomes the
    // current row.
    EXPECT_EQ(q.FieldByName(QStringLiteral("BEZEICHNUNG")).AsString(), QStringLiteral("c"));
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT GROUP_CONCAT(BEZEICHNUNG ORDER BY REC_ID) FROM POS")).toString(),
              QStringLiteral("a,c"));
    // Removes the current row behind the dataset's back. The following Delete matches nothing on
    // the server and has to throw instead of dropping the cached row as if it had worked.
    s_db->exec(QStringLiteral("DELETE FROM POS WHERE BEZEICHNUNG='c'"));
    EXPECT_THROW(q.Delete(), DbError);
}

// Pins down the exact order of handlers, since application code hooks into several of them and
// relies on what has already happened when each runs.
TEST_F(DataSetTest, EventsComeInTheirOrder)
{
    addPos(7, 1, 1, "a");
    Query q(m_conn.get());
    q.SQL().SetText(QStringLiteral("SELECT * FROM POS WHERE JOURNAL_ID = 7 ORDER BY REC_ID"));
    QStringList log;
    // Builds a handler that appends its own name to the log. The log is captured by reference and
    // the name as a pointer, which is fine for the string literals passed here because they live
    // as long as the program.
    auto rec = [&log](const char *name) { return [&log, name](DataSet &) { log << QString::fromLatin1(name); }; };
    q.AfterOpen = rec("AfterOpen");
    q.BeforeInsert = rec("BeforeInsert");
    // Also assigns a field, which shows that setting a value in OnNewRecord adds no event to the
    // sequence.
    q.OnNewRecord = [&log](DataSet &ds) {
        log << QStringLiteral("OnNewRecord");
        ds.FieldByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(7);
    };
    q.AfterInsert = rec("AfterInsert");
    q.BeforeEdit = rec("BeforeEdit");
    q.AfterEdit = rec("AfterEdit");
    q.BeforePost = rec("BeforePost");
    q.AfterPost = rec("AfterPost");
    q.BeforeCancel = rec("BeforeCancel");
    q.AfterCancel = rec("AfterCancel");
    q.BeforeDelete = rec("BeforeDelete");
    q.AfterDelete = rec("AfterDelete");
    q.BeforeScroll = rec("BeforeScroll");
    q.AfterScroll = rec("AfterScroll");
    q.Open();
    q.Append();
    q.FieldByName(QStringLiteral("BEZEICHNUNG")).SetAsString(QStringLiteral("b"));
    q.Post();
    q.Edit();
    q.FieldByName(QStringLiteral("MENGE")).SetAsFloat(3);
    q.Post();
    q.Edit();
    q.Cancel();
    // b is the last row, so the cursor falls back to a. The scroll events therefore surround
    // AfterDelete.
    q.Delete();
    // a is the only row left, so this step reaches the end without changing the record; it still
    // fires both BeforeScroll and AfterScroll.
    q.Next();
    // BeforeScroll fires here too, as the last entry of the expected list shows; what is missing
    // is the AfterScroll.
    q.Next(); // at the end already: no further scroll
    // Read by call: Open gives two entries, Append five, each Post, Edit and Cancel two, Delete
    // four, the first Next two and the second Next one, 24 in all.
    const QStringList expected = {
        QStringLiteral("AfterOpen"),    QStringLiteral("AfterScroll"), QStringLiteral("BeforeInsert"),
        QStringLiteral("BeforeScroll"), QStringLiteral("OnNewRecord"), QStringLiteral("AfterInsert"),
        QStringLiteral("AfterScroll"),  QStringLiteral("BeforePost"),  QStringLiteral("AfterPost"),
        QStringLiteral("BeforeEdit"),   QStringLiteral("AfterEdit"),   QStringLiteral("BeforePost"),
        QStringLiteral("AfterPost"),    QStringLiteral("BeforeEdit"),  QStringLiteral("AfterEdit"),
        QStringLiteral("BeforeCancel"), QStringLiteral("AfterCancel"), QStringLiteral("BeforeDelete"),
        QStringLiteral("BeforeScroll"), QStringLiteral("AfterDelete"), QStringLiteral("AfterScroll"),
        QStringLiteral("BeforeScroll"), QStringLiteral("AfterScroll"), QStringLiteral("BeforeScroll")};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT GROUP_CONCAT(BEZEICHNUNG) FROM POS")).toString(),
              QStringLiteral("a"));
}

// A handler stops an operation by throwing Abort. The operation then returns false and no
// exception reaches the caller, unlike a real failure, which arrives as DbError.
TEST_F(DataSetTest, BeforeHandlersStopOperationsSilently)
{
    addPos(8, 1, 1, "a");
    Query q(m_conn.get());
    q.SQL().SetText(QStringLiteral("SELECT * FROM POS WHERE JOURNAL_ID = 8"));
    q.Open();
    // a refused new line is discarded, as the stock check does
    q.BeforePost = [](DataSet &ds) {
        // Cancel comes before the throw. Abort alone would refuse the post but leave the row in
        // its edit, whereas this handler wants the new row gone, so the state afterwards is
        // Browse.
        if (ds.FieldByName(QStringLiteral("MENGE")).AsFloat() > 100) {
            ds.Cancel();
            throw Abort{};
        }
    };
    ASSERT_TRUE(q.Append());
    // 500 is above the handler's limit of 100, so Post is refused and the count stays at the one
    // stored row.
    q.FieldByName(QStringLiteral("MENGE")).SetAsFloat(500);
    EXPECT_FALSE(q.Post());
    EXPECT_EQ(q.State(), DataSetState::Browse);
    EXPECT_EQ(q.RecordCount(), 1);
    q.BeforeDelete = [](DataSet &) { throw Abort{}; };
    EXPECT_FALSE(q.Delete());
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM POS")).toInt(), 1);
    // outside edit state fields cannot be written
    EXPECT_THROW(q.FieldByName(QStringLiteral("MENGE")).SetAsFloat(1), DbError);
    // Read-only is treated as an error of the caller, so Append throws instead of returning false
    // as it would for an Abort.
    q.SetReadOnly(true);
    EXPECT_THROW(q.Append(), DbError);
}

// Checks that derived fields are filled for rows other than the current one, follow an edit that
// is not posted yet, and cannot be used to change data.
TEST_F(DataSetTest, CalculatedFieldsFollowEveryRowAndEveryChange)
{
    addPos(9, 2, 1.5, "a");
    addPos(9, 3, 2, "b");
    Query q(m_conn.get());
    q.SQL().SetText(QStringLiteral("SELECT * FROM POS WHERE JOURNAL_ID = 9 ORDER BY REC_ID"));
    // Calculated fields are declared before Open, so they are part of the field list when the rows
    // are read and computed.
    q.AddCalculatedField(QStringLiteral("CALC_GPREIS"), FieldType::Float);
    q.AddCalculatedField(QStringLiteral("CALC_TEXT"), FieldType::String, 20);
    // The handler may assign calculated fields although the dataset is not in an edit; a data
    // field assigned from here is refused, as the end of the test shows.
    q.OnCalcFields = [](DataSet &ds) {
        ds.FieldByName(QStringLiteral("CALC_GPREIS"))
            .SetAsFloat(ds.FieldByName(QStringLiteral("MENGE")).AsFloat() *
                        ds.FieldByName(QStringLiteral("EPREIS")).AsFloat());
        ds.FieldByName(QStringLiteral("CALC_TEXT"))
            .SetAsString(ds.FieldByName(QStringLiteral("BEZEICHNUNG")).AsString().toUpper());
    };
    q.Open();
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("CALC_GPREIS")).AsFloat(), 3.0);
    // valueAt counts rows from 0 and leaves the cursor where it is. Row 1 is b, with 3 * 2 = 6, so
    // its value exists without the row ever having been current.
    EXPECT_DOUBLE_EQ(q.valueAt(1, q.FieldByName(QStringLiteral("CALC_GPREIS")).Index()).toDouble(), 6.0);
    q.Next();
    EXPECT_EQ(q.FieldByName(QStringLiteral("CALC_TEXT")).AsString(), QStringLiteral("B"));
    q.Edit();
    q.FieldByName(QStringLiteral("MENGE")).SetAsFloat(10);
    // MENGE is now 10 and EPREIS is 2, giving 20 before anything is written.
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("CALC_GPREIS")).AsFloat(), 20.0); // while editing
    q.Post();
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("CALC_GPREIS")).AsFloat(), 20.0);
    EXPECT_TRUE(q.FieldByName(QStringLiteral("CALC_GPREIS")).Calculated());
    // a handler that writes a data field is refused
    q.OnCalcFields = [](DataSet &ds) { ds.FieldByName(QStringLiteral("MENGE")).SetAsFloat(1); };
    // Refresh reads the rows again and so runs the handler again, which brings its forbidden
    // assignment to light as a DbError.
    EXPECT_THROW(q.Refresh(), DbError);
}

// Covers matching on several fields, the two options, the conversion of the sought value and the
// cursor after a miss.
TEST_F(DataSetTest, LocateFindsByOneOrMoreFields)
{
    addPos(10, 1, 1, "Apfel");
    addPos(10, 2, 1, "Birne");
    addPos(11, 2, 1, "birnensaft");
    Query q(m_conn.get());
    q.SQL().SetText(QStringLiteral("SELECT * FROM POS ORDER BY REC_ID"));
    q.Open();
    int scrolls = 0;
    q.AfterScroll = [&](DataSet &) { ++scrolls; };
    // Both values must match: Birne also has MENGE 2, but its JOURNAL_ID is 10. The result is the
    // third row, as RecNo counts from 1, and the jump counts as one scroll.
    EXPECT_TRUE(q.Locate(QStringLiteral("JOURNAL_ID;MENGE"), {11, 2.0}));
    EXPECT_EQ(q.RecNo(), 3);
    EXPECT_EQ(scrolls, 1);
    // The first option ignores case and the second allows a match on the beginning of the text.
    // The search finds row 2 from row 3, so it is not limited to the rows after the cursor.
    EXPECT_TRUE(q.Locate(QStringLiteral("BEZEICHNUNG"), QStringLiteral("BIRNE"), {true, false}));
    EXPECT_EQ(q.RecNo(), 2);
    EXPECT_FALSE(q.Locate(QStringLiteral("BEZEICHNUNG"), QStringLiteral("BIRNE"))); // case counts by default
    EXPECT_EQ(q.RecNo(), 2);
    // With partial matching on and case still significant, birnens is the beginning of birnensaft
    // only.
    EXPECT_TRUE(q.Locate(QStringLiteral("BEZEICHNUNG"), QStringLiteral("birnens"), {false, true}));
    EXPECT_EQ(q.RecNo(), 3);
    EXPECT_FALSE(q.Locate(QStringLiteral("JOURNAL_ID"), 99));
    EXPECT_EQ(q.RecNo(), 3);
    // A text is compared with an integer column after conversion. Two rows carry 10, and the first
    // of them is chosen.
    EXPECT_TRUE(q.Locate(QStringLiteral("JOURNAL_ID"), QStringLiteral("10")));
    EXPECT_EQ(q.RecNo(), 1);
}

// Checks the flags for both ends of the rows and that Refresh follows the record instead of the
// row number.
TEST_F(DataSetTest, CursorAndRefreshKeepTheRecord)
{
    addPos(12, 1, 1, "a");
    addPos(12, 2, 1, "b");
    Query q(m_conn.get());
    q.SQL().SetText(QStringLiteral("SELECT * FROM POS WHERE JOURNAL_ID = 12 ORDER BY BEZEICHNUNG"));
    q.Open();
    EXPECT_TRUE(q.Bof());
    EXPECT_FALSE(q.Eof());
    q.Next();
    // The first Next moved to the last row. This one finds nothing further, sets Eof and leaves
    // the cursor on row 2, so fields can still be read at the end.
    q.Next();
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.RecNo(), 2);
    q.Prior();
    q.Prior();
    EXPECT_TRUE(q.Bof());
    q.Last();
    EXPECT_EQ(q.FieldByName(QStringLiteral("BEZEICHNUNG")).AsString(), QStringLiteral("b"));
    // a new row sorts before the current one; Refresh stays on the same record
    s_db->exec(QStringLiteral("INSERT INTO POS (JOURNAL_ID, BEZEICHNUNG) VALUES (12, '0')"));
    // The text 0 sorts before a, so b moves from the second to the third place. Keeping the old
    // number would leave the cursor on a.
    q.Refresh();
    EXPECT_EQ(q.RecordCount(), 3);
    EXPECT_EQ(q.FieldByName(QStringLiteral("BEZEICHNUNG")).AsString(), QStringLiteral("b"));
    EXPECT_EQ(q.RecNo(), 3);
    int n = 0;
    // Eof becomes true only when Next tries to pass the last row, so the loop body runs for the
    // last row too and counts 3.
    for (q.First(); !q.Eof(); q.Next())
        ++n;
    EXPECT_EQ(n, 3);
}

// Reads just the rows whose keys are given, replaces those already cached and adds the others, so
// a large list need not be read in full after a small change.
TEST_F(DataSetTest, RefreshRowsReadsOnlyTheNamedRowsAndAppendsNewOnes)
{
    addPos(14, 1, 1, "a");
    addPos(14, 2, 2, "b");
    Query q(m_conn.get());
    q.SQL().SetText(QStringLiteral("SELECT * FROM POS WHERE JOURNAL_ID = 14 ORDER BY REC_ID"));
    q.SetUpdatingTable(QStringLiteral("POS"));
    q.AddCalculatedField(QStringLiteral("SUMME"), FieldType::Float);
    q.OnCalcFields = [](DataSet &ds) {
        ds.FieldByName(QStringLiteral("SUMME"))
            .SetAsFloat(ds.FieldByName(QStringLiteral("MENGE")).AsFloat() *
                        ds.FieldByName(QStringLiteral("EPREIS")).AsFloat());
    };
    q.Open();
    const int a = q.FieldByName(QStringLiteral("REC_ID")).AsInteger();
    // Puts the cursor on b, a row that is not refreshed, so the checks below can tell whether
    // refreshing others moves it.
    q.Last();
    const int b = q.FieldByName(QStringLiteral("REC_ID")).AsInteger();
    // beside the dataset: row a changes, row b changes too but is not named, a row c is added
    s_db->exec(QStringLiteral("UPDATE POS SET MENGE=5, STATUS_FLAG=125 WHERE REC_ID IN (%1, %2)").arg(a).arg(b));
    addPos(14, -1, 1, "c");
    // The row added last has the highest generated key, so MAX returns the key of c.
    const int c = s_db->scalar(QStringLiteral("SELECT MAX(REC_ID) FROM POS")).toInt();
    // a is cached and gets replaced, c is not cached and gets added at the end. No row has the key
    // 999999, and it is passed over without an error.
    q.RefreshRows(QStringLiteral("REC_ID"), {a, c, 999999});
    ASSERT_EQ(q.RecordCount(), 3);
    EXPECT_EQ(q.FieldByName(QStringLiteral("REC_ID")).AsInteger(), b) << "the cursor stays on its row";
    EXPECT_EQ(q.FieldByName(QStringLiteral("MENGE")).AsFloat(), 2.0) << "a row not named is not read";
    q.First();
    EXPECT_EQ(q.FieldByName(QStringLiteral("MENGE")).AsFloat(), 5.0);
    EXPECT_EQ(q.FieldByName(QStringLiteral("STATUS_FLAG")).AsInteger(), 125);
    // The calculated field was redone with the fresh values: 5 * 1 = 5. For the added row c it is
    // -1 * 1 = -1.
    EXPECT_EQ(q.FieldByName(QStringLiteral("SUMME")).AsFloat(), 5.0);
    q.Last();
    EXPECT_EQ(q.FieldByName(QStringLiteral("REC_ID")).AsInteger(), c);
    EXPECT_EQ(q.FieldByName(QStringLiteral("BEZEICHNUNG")).AsString(), QStringLiteral("c"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("SUMME")).AsFloat(), -1.0);
    // the appended row is an ordinary row: it can be edited and posted
    q.Edit();
    q.FieldByName(QStringLiteral("MENGE")).SetAsFloat(-2);
    EXPECT_TRUE(q.Post());
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT MENGE FROM POS WHERE REC_ID=%1").arg(c)).toDouble(), -2.0);
}

// PutRow is for a caller who already knows what was stored. It changes the cache and nothing else,
// so the caller answers for the values being true.
TEST_F(DataSetTest, PutRowTakesStoredValuesWithoutReadingOrEvents)
{
    addPos(15, 1, 1, "a");
    addPos(15, 2, 2, "b");
    Query q(m_conn.get());
    q.SQL().SetText(QStringLiteral("SELECT * FROM POS WHERE JOURNAL_ID = 15 ORDER BY REC_ID"));
    q.SetUpdatingTable(QStringLiteral("POS"));
    q.AddCalculatedField(QStringLiteral("SUMME"), FieldType::Float);
    q.OnCalcFields = [](DataSet &ds) {
        ds.FieldByName(QStringLiteral("SUMME"))
            .SetAsFloat(ds.FieldByName(QStringLiteral("MENGE")).AsFloat() *
                        ds.FieldByName(QStringLiteral("EPREIS")).AsFloat());
    };
    int events = 0;
    // Points one counting handler at all the listed events, which are public members of the
    // dataset. Open and Last below raise scroll events themselves, hence the counter is set back
    // to 0 before the calls under test.
    for (DataSet::Event *e : {&q.BeforeInsert, &q.OnNewRecord, &q.BeforeEdit, &q.BeforePost, &q.AfterPost,
                              &q.BeforeScroll, &q.AfterScroll})
        *e = [&events](DataSet &) { ++events; };
    q.Open();
    const int a = q.FieldByName(QStringLiteral("REC_ID")).AsInteger();
    q.Last();
    const int b = q.FieldByName(QStringLiteral("REC_ID")).AsInteger();
    events = 0;
    // what the caller stored: row a changed, a new row 999 (the server is not asked: it has neither)
    q.PutRow(QStringLiteral("REC_ID"), a, {{QStringLiteral("MENGE"), 5}, {QStringLiteral("STATUS_FLAG"), 125}});
    // No cached row has the key 999, so a row is added at the end. MENGE is not given and starts
    // at its default 1, which makes SUMME 1 * 3 = 3.
    q.PutRow(QStringLiteral("REC_ID"), 999, {{QStringLiteral("JOURNAL_ID"), 15}, {QStringLiteral("EPREIS"), 3}});
    EXPECT_EQ(events, 0) << "no event fires";
    ASSERT_EQ(q.RecordCount(), 3);
    EXPECT_EQ(q.FieldByName(QStringLiteral("REC_ID")).AsInteger(), b) << "the cursor stays on its row";
    q.First();
    EXPECT_EQ(q.FieldByName(QStringLiteral("MENGE")).AsFloat(), 5.0);
    EXPECT_EQ(q.FieldByName(QStringLiteral("STATUS_FLAG")).AsInteger(), 125);
    EXPECT_EQ(q.FieldByName(QStringLiteral("BEZEICHNUNG")).AsString(), QStringLiteral("a")) << "the rest stays";
    EXPECT_EQ(q.FieldByName(QStringLiteral("SUMME")).AsFloat(), 5.0);
    q.Last();
    EXPECT_EQ(q.FieldByName(QStringLiteral("REC_ID")).AsInteger(), 999);
    EXPECT_EQ(q.FieldByName(QStringLiteral("EPREIS")).AsFloat(), 3.0);
    EXPECT_EQ(q.FieldByName(QStringLiteral("MENGE")).AsFloat(), 1.0) << "a new row starts from the column defaults";
    EXPECT_EQ(q.FieldByName(QStringLiteral("STATUS_FLAG")).AsInteger(), -1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("SUMME")).AsFloat(), 3.0);
    // The server still has the original quantity 1 for row a, while the cache shows 5.
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT MENGE FROM POS WHERE REC_ID=%1").arg(a)).toDouble(), 1.0)
        << "nothing is written";
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM POS WHERE JOURNAL_ID=15")).toInt(), 2);
}

// Links two details to one master in the two possible ways and counts the openings, because each
// opening is a query on the server.
TEST_F(DataSetTest, DetailFollowsTheMastersCurrentRow)
{
    s_db->exec(QStringLiteral("INSERT INTO HEAD (REC_ID, NAME) VALUES (1, 'eins'), (2, 'zwei'), (3, 'leer')"));
    addPos(1, 1, 1, "1a");
    addPos(1, 1, 1, "1b");
    addPos(2, 1, 1, "2a");
    Query master(m_conn.get());
    master.SQL().SetText(QStringLiteral("SELECT * FROM HEAD ORDER BY REC_ID"));
    Query byParam(m_conn.get());
    byParam.SQL().SetText(QStringLiteral("SELECT * FROM POS WHERE JOURNAL_ID=:ID ORDER BY REC_ID"));
    // The detail's text has the parameter ID, so the master's REC_ID is passed in as its value.
    byParam.SetMasterSource(&master, QStringLiteral("REC_ID"), QStringLiteral("ID"));
    Query byField(m_conn.get()); // no parameter: the link adds its condition
    // The text already has a WHERE and an ORDER BY, in lower case. The added condition has to join
    // the first and come before the second for the statement to remain valid.
    byField.SQL().SetText(QStringLiteral("select * from POS where MENGE > 0 order by REC_ID"));
    byField.SetMasterSource(&master, QStringLiteral("REC_ID"), QStringLiteral("JOURNAL_ID"));
    // Counts the AfterOpen events of byParam, and so how often its query is run.
    int opens = 0;
    byParam.AfterOpen = [&](DataSet &) { ++opens; };
    master.Open();
    byParam.Open();
    byField.Open();
    EXPECT_EQ(byParam.RecordCount(), 2);
    EXPECT_EQ(byField.RecordCount(), 2);
    EXPECT_EQ(opens, 1);
    master.Next();
    EXPECT_EQ(byParam.RecordCount(), 1);
    EXPECT_EQ(byField.FieldByName(QStringLiteral("BEZEICHNUNG")).AsString(), QStringLiteral("2a"));
    EXPECT_EQ(opens, 2);
    master.Edit(); // no move of the key: no new opening
    master.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Zwei"));
    master.Post();
    EXPECT_EQ(opens, 2);
    // Moves to the master row 3, which has no lines. That is the third opening, and an empty
    // detail is its proper result.
    master.Next();
    EXPECT_TRUE(byParam.IsEmpty());
    // a new detail row belongs to the master row
    ASSERT_TRUE(byField.Append());
    byField.FieldByName(QStringLiteral("BEZEICHNUNG")).SetAsString(QStringLiteral("3a"));
    byField.Post();
    // The test never assigned JOURNAL_ID. The 3 comes from the master row; without the link the
    // column default -1 would be stored.
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT JOURNAL_ID FROM POS WHERE BEZEICHNUNG='3a'")).toInt(), 3);
    // while the master's controls are disabled the details wait
    master.DisableControls();
    // The master is back on row 1, but byParam still shows the empty result for row 3 and has not
    // been opened again.
    master.First();
    EXPECT_EQ(opens, 3);
    EXPECT_TRUE(byParam.IsEmpty());
    // Releasing the controls catches up with a single opening for the row the master is on now.
    master.EnableControls();
    EXPECT_EQ(opens, 4);
    EXPECT_EQ(byParam.RecordCount(), 2);
    // A detail has no meaning without a master row, so closing the master closes it as well.
    master.Close();
    EXPECT_FALSE(byParam.Active());
}

// Transaction is a scope object: leaving the block without Commit rolls back, on an early return
// or an exception too.
TEST_F(DataSetTest, TransactionRollsBackUnlessCommitted)
{
    {
        Transaction tx(*m_conn);
        m_conn->ExecSQL(QStringLiteral("INSERT INTO HEAD (NAME) VALUES ('weg')"));
        EXPECT_TRUE(m_conn->InTransaction());
    } // no Commit: rolled back
    EXPECT_FALSE(m_conn->InTransaction());
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM HEAD")).toInt(), 0);
    {
        Transaction tx(*m_conn);
        m_conn->ExecSQL(QStringLiteral("INSERT INTO HEAD (NAME) VALUES ('bleibt')"));
        tx.Commit();
    }
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM HEAD")).toInt(), 1);
    // an inner unit that fails takes the outer one with it
    {
        Transaction outer(*m_conn);
        m_conn->ExecSQL(QStringLiteral("INSERT INTO HEAD (NAME) VALUES ('aussen')"));
        {
            // Ends its block without Commit. The insert of the outer unit shares the same database
            // transaction, so it cannot be kept by itself.
            Transaction inner(*m_conn);
            m_conn->ExecSQL(QStringLiteral("INSERT INTO HEAD (NAME) VALUES ('innen')"));
        }
        // Commit must throw here, otherwise the caller would believe that rows were stored which
        // have been given up. The list read afterwards holds neither aussen nor innen.
        EXPECT_THROW(outer.Commit(), DbError);
    }
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT GROUP_CONCAT(NAME) FROM HEAD")).toString(), QStringLiteral("bleibt"));
    // autocommit again after the units
    m_conn->ExecSQL(QStringLiteral("INSERT INTO HEAD (NAME) VALUES ('auto')"));
    // The row was inserted without a transaction and is seen at once through s_db, next to the one
    // committed earlier.
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM HEAD")).toInt(), 2);
}

// PostFrame wraps the writing of a row. The cases show that Post and the calls that post a pending
// edit on their way, Next, Locate and Refresh, go through it alike.
TEST_F(DataSetTest, EveryPostRunsInThePostFrameAndARefusedOneKeepsTheRow)
{
    // None lets the post succeed, Aborted makes BeforePost throw Abort, and ServerError sends a
    // value that the server rejects.
    enum Refusal { None, Aborted, ServerError };
    struct Case
    {
        const char *way;
        std::function<void(Query &)> post;
        Refusal refusal;
    };
    // An aborted Post returns false, while the implicit posts throw. Turning false into a DbError
    // lets the loop below expect the same outcome in each refused case.
    const auto post = [](Query &q) {
        if (!q.Post())
            throw DbError(QStringLiteral("refused"));
    };
    const Case cases[] = {
        {"Post", post, None},
        {"Post", post, Aborted},
        {"Post", post, ServerError},
        {"Next", [](Query &q) { q.Next(); }, None},
        {"Next", [](Query &q) { q.Next(); }, Aborted},
        {"Next", [](Query &q) { q.Next(); }, ServerError},
        {"Locate", [](Query &q) { q.Locate(QStringLiteral("BEZEICHNUNG"), QStringLiteral("b")); }, Aborted},
        {"Refresh", [](Query &q) { q.Refresh(); }, ServerError},
    };
    for (const Case &c : cases) {
        // Names the case in failure output, as all cases share the same assertions.
        SCOPED_TRACE(std::string(c.way) + " refusal " + std::to_string(c.refusal));
        s_db->exec(QStringLiteral("DELETE FROM POS"));
        s_db->exec(QStringLiteral("DELETE FROM HEAD"));
        addPos(9, 1, 1, "a");
        addPos(9, 1, 2, "b");
        Query q(m_conn.get());
        q.SQL().SetText(QStringLiteral("SELECT * FROM POS WHERE JOURNAL_ID = 9 ORDER BY REC_ID"));
        q.Open();
        int frames = 0;
        // The frame must call write itself and pass its result on. On false, or when write throws,
        // the block is left without Commit and the transaction undoes whatever was written inside
        // it.
        q.PostFrame = [&](DataSet &, const std::function<bool()> &write) {
            ++frames;
            Transaction tx(*m_conn);
            if (!write())
                return false;
            tx.Commit();
            return true;
        };
        // a row beside the edit, as a change log is: it goes with the edit or not at all
        q.BeforePost = [&](DataSet &) {
            // Uses m_conn, the connection of the frame's transaction, so this row is part of the
            // same unit. That it disappears after a refusal also shows that BeforePost runs inside
            // the frame and not ahead of it.
            m_conn->ExecSQL(QStringLiteral("INSERT INTO HEAD (NAME) VALUES ('log')"));
            if (c.refusal == Aborted)
                throw Abort{};
        };
        ASSERT_TRUE(q.Edit());
        // DECIMAL(10,2) leaves eight digits before the point, so its largest value is 99999999.99
        // and 1e12 does not fit.
        const double price = c.refusal == ServerError ? 1e12 : 5; // beyond DECIMAL(10,2): the server refuses
        q.FieldByName(QStringLiteral("EPREIS")).SetAsFloat(price);
        if (c.refusal == None) {
            c.post(q);
            EXPECT_EQ(q.State(), DataSetState::Browse);
        } else {
            // Next, Locate and Refresh may not go on after a refused post. They throw and stay on
            // row a, or the unsaved value would be lost.
            EXPECT_THROW(c.post(q), DbError);
            EXPECT_EQ(q.State(), DataSetState::Edit) << "the edit stays";
            EXPECT_EQ(q.FieldByName(QStringLiteral("BEZEICHNUNG")).AsString(), QStringLiteral("a")) << "on its row";
            EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("EPREIS")).AsFloat(), price);
            // Ends the edit that was kept, since nothing else would leave it.
            q.Cancel();
        }
        // The frame is entered once per attempt, also when the post is refused within it.
        EXPECT_EQ(frames, 1);
        EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT GROUP_CONCAT(EPREIS ORDER BY REC_ID) FROM POS")).toString(),
                  c.refusal == None ? QStringLiteral("5.00,2.00") : QStringLiteral("1.00,2.00"));
        // The log row shares the fate of the edit: one row after a success, none after a refusal.
        EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM HEAD")).toInt(), c.refusal == None ? 1 : 0);
        EXPECT_FALSE(m_conn->InTransaction());
    }
}

// The frame's COMMIT fails after the row was written (the connection is cut before the COMMIT reaches the
// server, which rolls the unit back): the cached rows keep what the database holds and the row is back in its edit
// with the values it had, ready to be posted again.
TEST_F(DataSetTest, APostWhoseCommitFailsPutsTheEditBack)
{
    // The relay stands between m_conn and the server, so that connection can be cut at a chosen
    // moment. s_db was connected before and keeps working, which allows looking at the server
    // after the cut.
    kivo::test::TcpRelay relay(s_db->params().port);
    ConnectParams p = s_db->connectParams();
    p.port = relay.port();
    m_conn->SetParams(p);
    m_conn->Connect();
    // An edit and an insert are undone differently: the first has an old row to restore, the
    // second must take its new row out of the cache again.
    for (const bool insert : {false, true}) {
        SCOPED_TRACE(insert ? "insert" : "edit");
        s_db->exec(QStringLiteral("DELETE FROM POS"));
        addPos(9, 1, 1, "a");
        addPos(9, 1, 2, "b");
        Query q(m_conn.get());
        q.SQL().SetText(QStringLiteral("SELECT * FROM POS WHERE JOURNAL_ID = 9 ORDER BY REC_ID"));
        q.Open();
        q.PostFrame = [&](DataSet &, const std::function<bool()> &write) {
            Transaction tx(*m_conn);
            if (!write())
                return false;
            tx.Commit();
            return true;
        };
        // what a grid sees: the rows it counts and the row being edited
        struct Watch : DataSetObserver
        {
            int rows = 0;
            void rowInserted(DataSet &, int) override { ++rows; }
            void rowRemoved(DataSet &, int) override { --rows; }
        } watch;
        q.addObserver(&watch);
        q.Last();
        if (insert) {
            ASSERT_TRUE(q.Append());
            q.FieldByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(9);
            q.FieldByName(QStringLiteral("BEZEICHNUNG")).SetAsString(QStringLiteral("neu"));
        } else {
            ASSERT_TRUE(q.Edit());
        }
        q.FieldByName(QStringLiteral("EPREIS")).SetAsFloat(7);
        // The state of the server while the edit is open and nothing is sent, used below to prove
        // that the failed post left no trace.
        const QString before = s_db->scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(':', BEZEICHNUNG, EPREIS) "
                                                           "ORDER BY REC_ID) FROM POS"))
                                   .toString();
        // The relay counts its cuts over both rounds, so the check compares with the number before
        // this post.
        const int cuts = relay.cuts();
        // Set right before Post, so that the cut meets the COMMIT of this post and not an earlier
        // one.
        relay.cutAt("COMMIT", kivo::test::TcpRelay::Cut::BeforeSending);
        EXPECT_THROW(q.Post(), DbError);
        EXPECT_EQ(relay.cuts(), cuts + 1);
        EXPECT_EQ(q.State(), insert ? DataSetState::Insert : DataSetState::Edit);
        EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("EPREIS")).AsFloat(), 7);
        EXPECT_EQ(q.FieldByName(QStringLiteral("BEZEICHNUNG")).AsString(),
                  insert ? QStringLiteral("neu") : QStringLiteral("b"));
        // Two rows are cached in both rounds: the row of a failed insert is back in its edit and
        // no longer counts as a record.
        EXPECT_EQ(q.RecordCount(), 2);
        EXPECT_EQ(watch.rows, 0);
        // valueAt reads the cached row, which is back at 2, whereas FieldByName reads the open
        // edit, which still shows 7.
        EXPECT_DOUBLE_EQ(q.valueAt(1, q.FieldByName(QStringLiteral("EPREIS")).Index()).toDouble(), 2)
            << "the cached row holds what the database holds";
        // For the edit, the old value is the stored 2, so the second post still recognises EPREIS
        // as changed. For the insert it is the column default 0.
        EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("EPREIS")).OldValue().toDouble(), insert ? 0 : 2);
        EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(':', BEZEICHNUNG, EPREIS) ORDER BY "
                                              "REC_ID) FROM POS"))
                      .toString(),
                  before);
        EXPECT_FALSE(m_conn->InTransaction());
        // posted again on the new session: stored once
        ASSERT_TRUE(q.Post());
        EXPECT_EQ(q.State(), DataSetState::Browse);
        // The insert adds exactly one row, making 3, so neither the cache nor the server has the
        // row twice after the second attempt.
        EXPECT_EQ(q.RecordCount(), insert ? 3 : 2);
        EXPECT_EQ(watch.rows, insert ? 1 : 0);
        EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(':', BEZEICHNUNG, EPREIS) ORDER BY "
                                              "REC_ID) FROM POS"))
                      .toString(),
                  insert ? QStringLiteral("a:1.00,b:2.00,neu:7.00") : QStringLiteral("a:1.00,b:7.00"));
        // watch is declared after q and is therefore destroyed first; it has to be unregistered
        // before the dataset can notify it again.
        q.removeObserver(&watch);
    }
}

// Uses the same editing calls as on a query, this time without a server, and then moves rows from
// memory to a table and back.
TEST_F(DataSetTest, MemTableHoldsRowsAndFeedsATable)
{
    MemTable m;
    m.AddFieldDef(QStringLiteral("NAME"), FieldType::String, 40);
    m.AddFieldDef(QStringLiteral("TERM_ID"), FieldType::Integer);
    m.AddCalculatedField(QStringLiteral("LABEL"), FieldType::String);
    m.OnCalcFields = [](DataSet &ds) {
        ds.FieldByName(QStringLiteral("LABEL"))
            .SetAsString(ds.FieldByName(QStringLiteral("NAME")).AsString() + u'/' +
                         ds.FieldByName(QStringLiteral("TERM_ID")).AsString());
    };
    // The field definitions have to be complete here, since this call opens the table with them.
    m.CreateDataSet();
    for (int i = 1; i <= 3; ++i) {
        m.Append();
        m.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("K%1").arg(i));
        m.FieldByName(QStringLiteral("TERM_ID")).SetAsInteger(i);
        m.Post();
    }
    m.First();
    // Removes K1, so the edit that follows works on K2 and changes its TERM_ID from 2 to 20.
    m.Delete();
    m.Edit();
    m.FieldByName(QStringLiteral("TERM_ID")).SetAsInteger(20);
    m.Post();
    EXPECT_EQ(m.RecordCount(), 2);
    EXPECT_EQ(m.FieldByName(QStringLiteral("LABEL")).AsString(), QStringLiteral("K2/20"));

    Query head(m_conn.get());
    head.SQL().SetText(QStringLiteral("SELECT * FROM HEAD"));
    head.Open();
    // Returns the number of rows copied. HEAD has no LABEL column, so the calculated field is not
    // carried over, and REC_ID is left for the server to generate.
    EXPECT_EQ(AppendRecords(m, head), 2);
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(NAME, ':', TERM_ID) ORDER BY REC_ID) FROM HEAD"))
                  .toString(),
              QStringLiteral("K2:20,K3:3"));

    MemTable copy;
    // copy has no field definitions of its own; both the fields and the rows come from the source.
    copy.CopyFrom(head);
    EXPECT_EQ(copy.RecordCount(), 2);
    copy.Last();
    EXPECT_EQ(copy.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("K3"));
    copy.EmptyTable();
    EXPECT_TRUE(copy.IsEmpty());
}

// Checks how a text is cut into statements and what remains after one of them fails.
TEST_F(DataSetTest, ScriptRunsStatementsAndStopsAtTheFirstFailure)
{
    Script sc(m_conn.get());
    // Neither the semicolon inside the quotes nor the one in the comment line ends a statement, so
    // exactly two statements are run.
    sc.SQL().SetText(QStringLiteral("INSERT INTO HEAD (NAME) VALUES ('a;1');\n-- Kommentar;\n"
                                    "INSERT INTO HEAD (NAME) VALUES ('b');\n"));
    sc.Execute();
    EXPECT_EQ(sc.StatementsRun(), 2);
    sc.SQL().SetText(QStringLiteral("INSERT INTO HEAD (NAME) VALUES ('c');\nINSERT INTO NOPE VALUES (1);\n"
                                    "INSERT INTO HEAD (NAME) VALUES ('d');"));
    try {
        sc.Execute();
        // Reached only if no exception came. FAIL leaves the test at once, so the checks below do
        // not run on a wrong state.
        FAIL() << "script with a bad statement ran through";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.statement().contains(QStringLiteral("NOPE")));
        // 1146 is the server's error for a table that does not exist. Together with the statement
        // text it tells the caller which part of the script failed.
        EXPECT_EQ(e.errorCode(), 1146);
    }
    // c was stored before the failure and stays, because the script is not one transaction; d
    // comes after the failure and was never sent.
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT GROUP_CONCAT(NAME ORDER BY REC_ID) FROM HEAD")).toString(),
              QStringLiteral("a;1,b,c"));
}

TEST_F(DataSetTest, FieldTypeRulesAndFlagColumns)
{
    addPos(13, 1, 1, "a");
    // A rule on the connection goes by column name and reaches the queries opened on it, while the
    // one set on q below concerns this dataset alone.
    m_conn->SetFieldType(QStringLiteral("STATUS_FLAG"), FieldType::SmallInt);
    Query q(m_conn.get());
    q.SQL().SetText(QStringLiteral("SELECT REC_ID, GEBUCHT, STATUS_FLAG FROM POS"));
    q.SetFieldType(QStringLiteral("GEBUCHT"), FieldType::Boolean);
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("GEBUCHT")).DataType(), FieldType::Boolean);
    EXPECT_FALSE(q.FieldByName(QStringLiteral("GEBUCHT")).AsBoolean());
    EXPECT_EQ(q.FieldByName(QStringLiteral("STATUS_FLAG")).DataType(), FieldType::SmallInt);
    q.Edit();
    q.FieldByName(QStringLiteral("GEBUCHT")).SetAsBoolean(true);
    q.Post();
    // The Boolean has to be written as the letter. In an ENUM column a number is the position in
    // the list, so a plain 1 would select the first member, N.
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT GEBUCHT FROM POS")).toString(), QStringLiteral("Y"));
}

// Handlers that post, refresh or move their own dataset must work without endless nesting and
// without losing the record.
TEST_F(DataSetTest, HandlersMayWorkOnTheirOwnDataset)
{
    // the header pattern: opening without a row appends one at once; its before-post call sees the insert state
    Query head(m_conn.get());
    head.SQL().SetText(QStringLiteral("SELECT *, 0.00 AS GEZAHLT FROM HEAD WHERE TERM_ID=:TID LIMIT 0,1"));
    head.ParamByName(QStringLiteral("TID")).SetAsInteger(4);
    int appended = 0;
    // Serves as AfterOpen and as BeforePost. The Post inside it calls it again while the dataset
    // is still empty; the test for the Insert state is what stops it from appending a second time.
    const auto afterOpen = [&](DataSet &ds) {
        if (ds.IsEmpty() && ds.State() != DataSetState::Insert) {
            ds.Append();
            ds.FieldByName(QStringLiteral("TERM_ID")).SetAsInteger(4);
            ds.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Barverkauf"));
            ds.Post();
            ++appended;
        }
    };
    head.AfterOpen = afterOpen;
    head.BeforePost = afterOpen;
    head.Open();
    EXPECT_EQ(appended, 1);
    EXPECT_EQ(head.RecordCount(), 1);
    EXPECT_GT(head.FieldByName(QStringLiteral("REC_ID")).AsInteger(), 0);
    head.Close();
    head.Open();
    // The row carries TERM_ID 4 and so meets the query's own condition. The second Open finds it
    // and appends nothing.
    EXPECT_EQ(appended, 1);
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM HEAD WHERE TERM_ID=4")).toInt(), 1);

    // the line pattern: after a post the dataset is read again and the cursor goes back to the line
    Query lines(m_conn.get());
    lines.SQL().SetText(QStringLiteral("SELECT * FROM POS WHERE JOURNAL_ID=:ID ORDER BY REC_ID"));
    lines.ParamByName(QStringLiteral("ID")).SetAsInteger(head.FieldByName(QStringLiteral("REC_ID")).AsInteger());
    int recomputed = 0;
    lines.AfterPost = [&](DataSet &ds) {
        // A post made while the controls are disabled is part of a larger operation and triggers
        // no new sum.
        if (ds.ControlsDisabled())
            return;
        // The key is taken before the loop, which leaves the cursor on the last row. Refresh would
        // keep that last row, so Locate is needed to return to the line just posted.
        const int id = ds.FieldByName(QStringLiteral("REC_ID")).AsInteger();
        // Keeps views from following each step of the loop; they are told once when the controls
        // are enabled again.
        ds.DisableControls();
        double sum = 0;
        for (ds.First(); !ds.Eof(); ds.Next())
            sum += ds.FieldByName(QStringLiteral("MENGE")).AsFloat();
        ds.Refresh();
        ds.Locate(QStringLiteral("REC_ID"), id);
        ds.EnableControls();
        // Posting head calls its BeforePost handler, which does nothing because head now has a
        // row.
        head.Edit();
        head.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Summe %1").arg(sum));
        head.Post();
        ++recomputed;
    };
    lines.Open();
    for (int i = 1; i <= 3; ++i) {
        lines.Append();
        lines.FieldByName(QStringLiteral("JOURNAL_ID"))
            .SetAsInteger(head.FieldByName(QStringLiteral("REC_ID")).AsInteger());
        lines.FieldByName(QStringLiteral("MENGE")).SetAsFloat(i);
        lines.Post();
    }
    lines.First();
    lines.Edit();
    lines.FieldByName(QStringLiteral("MENGE")).SetAsFloat(10);
    lines.Post();
    // Three appended lines and one edited line make four posts, so neither the loop nor Refresh
    // inside the handler causes further ones.
    EXPECT_EQ(recomputed, 4);
    EXPECT_EQ(lines.RecNo(), 1);
    // After the last post the quantities are 10, 2 and 3, so the sum written into the header is
    // 15.
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT NAME FROM HEAD WHERE TERM_ID=4")).toString(),
              QStringLiteral("Summe 15"));
}

// Compares the exact messages an observer gets for an open, an insert, an edit and a delete under
// disabled controls.
TEST_F(DataSetTest, ViewsAreToldOfChangesExceptWhileControlsAreDisabled)
{
    // Logs each message with its row number. Rows count from 0 here, so the row appended after a
    // is row 1.
    struct Log : DataSetObserver
    {
        QStringList events;
        void dataSetReset(DataSet &) override { events << QStringLiteral("reset"); }
        void rowChanged(DataSet &, int row) override { events << QStringLiteral("changed %1").arg(row); }
        void rowInserted(DataSet &, int row) override { events << QStringLiteral("inserted %1").arg(row); }
        void rowRemoved(DataSet &, int row) override { events << QStringLiteral("removed %1").arg(row); }
    } log;
    addPos(14, 1, 1, "a");
    Query q(m_conn.get());
    q.SQL().SetText(QStringLiteral("SELECT * FROM POS WHERE JOURNAL_ID = 14"));
    q.addObserver(&log);
    q.Open();
    q.Append();
    q.FieldByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(14);
    q.Post();
    q.Edit();
    q.FieldByName(QStringLiteral("MENGE")).SetAsFloat(2);
    q.Post();
    q.DisableControls();
    q.First();
    // Neither the move nor this delete is reported by itself. One reset after EnableControls
    // stands for both, so views have to read everything again at that point.
    q.Delete();
    EXPECT_TRUE(q.ControlsDisabled());
    q.EnableControls();
    q.removeObserver(&log);
    EXPECT_EQ(log.events, (QStringList{QStringLiteral("reset"), QStringLiteral("inserted 1"),
                                       QStringLiteral("changed 1"), QStringLiteral("reset")}));
}

// A view that keeps its own row count is told of a delete while the row still stands, and only after the
// database took it; a refused delete announces nothing.
TEST_F(DataSetTest, ADeleteIsAnnouncedBeforeTheRowLeavesTheCache)
{
    struct Log : DataSetObserver
    {
        QStringList events;
        // Reads the row through valueAt while it is still in the cache. At this moment the count
        // still includes it and the row number is still valid.
        void rowAboutToBeRemoved(DataSet &ds, int row) override
        {
            events << QStringLiteral("about %1 of %2: %3")
                          .arg(row)
                          .arg(ds.RecordCount())
                          .arg(ds.valueAt(row, ds.FieldByName(QStringLiteral("BEZEICHNUNG")).Index()).toString());
        }
        // The row is gone by now: the count is one lower and the number names a place that may
        // belong to another row or to none.
        void rowRemoved(DataSet &ds, int row) override
        {
            events << QStringLiteral("removed %1 of %2").arg(row).arg(ds.RecordCount());
        }
    } log;
    addPos(15, 1, 1, "a");
    addPos(15, 2, 1, "b");
    Query q(m_conn.get());
    q.SQL().SetText(QStringLiteral("SELECT * FROM POS WHERE JOURNAL_ID = 15 ORDER BY REC_ID"));
    q.addObserver(&log);
    q.Open();
    q.Last();
    // Refuses the first Delete. The log expected at the end holds the messages of one delete only,
    // so the refused one was not announced.
    q.BeforeDelete = [](DataSet &) { throw Abort(); };
    EXPECT_FALSE(q.Delete());
    // An empty handler counts as none, so the second Delete goes through.
    q.BeforeDelete = nullptr;
    EXPECT_TRUE(q.Delete());
    q.removeObserver(&log);
    EXPECT_EQ(log.events, (QStringList{QStringLiteral("about 1 of 2: b"), QStringLiteral("removed 1 of 1")}));
}

} // namespace

// Text put into a number field is read in the database's form or in the program's German form; a comma is the
// decimal separator, never a thousands separator.
TEST(FieldText, FloatFieldReadsBothForms)
{
    // With a dot alone, the dot is the decimal point, as in 1.25. With a comma, the comma is the
    // decimal separator and dots group thousands, so 1.234,5 is 1234.5 and 1,250 is 1.25. Spaces
    // around the number are ignored.
    struct Case
    {
        const char *text;
        double value;
    } const cases[] = {{"1.25", 1.25}, {"1,250", 1.25}, {"1.234,5", 1234.5}, {" -0,5 ", -0.5}, {"12", 12.0}};
    MemTable m;
    m.AddFieldDef(QStringLiteral("BETRAG"), FieldType::Float);
    m.CreateDataSet();
    // The value is read before Post, so the conversion is checked at the assignment itself.
    for (const Case &c : cases) {
        m.Append();
        m.FieldByName(QStringLiteral("BETRAG")).SetAsString(QString::fromLatin1(c.text));
        EXPECT_DOUBLE_EQ(m.FieldByName(QStringLiteral("BETRAG")).AsFloat(), c.value) << c.text;
        m.Post();
    }
}

TEST_F(DataSetTest, ARowTheDriverCannotFetchFailsTheOpenInsteadOfEndingItsRows)
{
    // A text parameter in the select list gets a result buffer sized before its value is known; the driver then
    // cannot fetch the rows. That is a failure of the read, not an empty result.
    addPos(1, 1, 1.0, "a");
    addPos(1, 2, 2.0, "b");
    Query q(m_conn.get());
    q.SQL().SetText(QStringLiteral("SELECT REC_ID, :ZEITRAUM AS ZEITRAUM FROM POS WHERE JOURNAL_ID = :J"));
    // Far longer than the single character used in the second half of the test; this length is
    // what makes the rows unreadable for the driver.
    q.ParamByName(QStringLiteral("ZEITRAUM"))
        .SetAsString(QStringLiteral("01.01.2026 - 31.12.2026, alle Kassen und alle Bediener des Mandanten"));
    q.ParamByName(QStringLiteral("J")).SetAsInteger(1);
    try {
        q.Open();
        // ADD_FAILURE records the error and carries on, so the second half of the test still runs.
        // The message gives the number of rows that were wrongly taken as the whole result.
        ADD_FAILURE() << "read " << q.RecordCount() << " of 2 rows without an error";
    } catch (const DbError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("nicht vollständig gelesen"))) << e.what();
    }
    // the same statement without the long value reads every row
    q.Close();
    // Only the value differs from the first attempt, so reading two rows here shows that the
    // statement and the dataset are still usable after the failure.
    q.ParamByName(QStringLiteral("ZEITRAUM")).SetAsString(QStringLiteral("x"));
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2);
}

// A list opened again sets its text again: the parameters keep their values, the list is closed as by any new
// text, and what the text names is read again only when the text or the way it is read changed.
TEST_F(DataSetTest, ATextSetAgainKeepsItsParametersAndClosesTheList)
{
    addPos(1, 1, 1.0, "a");
    addPos(2, 1, 2.0, "b");
    Query q(m_conn.get());
    // Everything after the # is a comment for MariaDB, so :HIDDEN is not a parameter and needs no
    // value.
    const QString text = QStringLiteral("SELECT REC_ID, BEZEICHNUNG FROM POS WHERE JOURNAL_ID = :J # AND :HIDDEN");
    q.SQL().SetText(text);
    ASSERT_EQ(q.ParamCount(), 1); // "#" starts a comment on MariaDB
    q.ParamByName(QStringLiteral("J")).SetAsInteger(2);
    q.Open();
    // Two rounds, so that setting the text again is tried both after the first opening and after a
    // reopening.
    for (int round = 0; round < 2; ++round) {
        q.SQL().SetText(text);
        EXPECT_FALSE(q.Active());
        EXPECT_EQ(q.ParamCount(), 1);
        // The value 2 was set once before the loop and must survive each new setting of the text,
        // otherwise the Open below would throw for lack of a value.
        EXPECT_EQ(q.ParamByName(QStringLiteral("J")).AsInteger(), 2);
        q.Open();
        ASSERT_EQ(q.RecordCount(), 1);
        EXPECT_EQ(q.FieldByName(QStringLiteral("BEZEICHNUNG")).AsString(), QStringLiteral("b"));
    }
    // another text and back: a name named again keeps its value, one the text no longer names is gone
    q.SQL().SetText(QStringLiteral("SELECT REC_ID FROM POS WHERE JOURNAL_ID = :J AND MENGE > :M"));
    EXPECT_EQ(q.ParamCount(), 2);
    // A name that appears for the first time is listed but has no value yet; the value of J is
    // left alone.
    EXPECT_FALSE(q.ParamByName(QStringLiteral("M")).Assigned());
    q.SQL().SetText(text);
    EXPECT_EQ(q.FindParam(QStringLiteral("M")), nullptr);
    EXPECT_EQ(q.ParamByName(QStringLiteral("J")).AsInteger(), 2);
    // the same text on a connection of another dialect is read again: there "#" starts no comment
    Connection lite;
    ConnectParams p;
    p.provider = Provider::SQLite;
    p.database = QStringLiteral(":memory:");
    lite.SetParams(p);
    q.SetConnection(&lite);
    // In SQLite's dialect the # does not hide the rest of the line, so HIDDEN becomes a second
    // parameter next to J.
    EXPECT_EQ(q.ParamCount(), 2);
    EXPECT_NE(q.FindParam(QStringLiteral("HIDDEN")), nullptr);
    EXPECT_EQ(q.ParamByName(QStringLiteral("J")).AsInteger(), 2);
}

// Dates come as the driver gives them; a date the driver cannot make a valid one of (the zero date) is NULL.
TEST_F(DataSetTest, DatesReadAsTheyAreAndTheZeroDateAsNull)
{
    // SetUp does not know this table, so the test clears away what an earlier run may have left.
    s_db->exec(QStringLiteral("DROP TABLE IF EXISTS DATES"));
    s_db->exec(QStringLiteral("CREATE TABLE DATES (ID INT PRIMARY KEY, D DATE NULL, DT DATETIME NULL)"));
    // The empty sql_mode applies to this one INSERT and lets the server accept the zero date,
    // which a strict mode can refuse. The settings of the session stay as they were.
    s_db->exec(QStringLiteral("SET STATEMENT sql_mode = '' FOR INSERT INTO DATES VALUES "
                              "(1, '2024-02-29', '2024-02-29 23:59:58'), (2, '0000-00-00', '0000-00-00 00:00:00'), "
                              "(3, NULL, NULL), (4, '1899-12-30', '2026-12-31 00:00:00')"));
    // What each row must give: an invalid date or time stands for NULL. Row 4 holds an early date
    // and a time of midnight, two valid values that must not be mistaken for empty ones.
    struct Case
    {
        int id;
        QDate date;     // invalid: NULL
        QDateTime when; // invalid: NULL
    } const cases[] = {{1, QDate(2024, 2, 29), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58))},
                       {2, QDate(), QDateTime()},
                       {3, QDate(), QDateTime()},
                       {4, QDate(1899, 12, 30), QDateTime(QDate(2026, 12, 31), QTime(0, 0))}};
    Query q(m_conn.get());
    q.SQL().SetText(QStringLiteral("SELECT ID, D, DT FROM DATES ORDER BY ID"));
    q.Open();
    ASSERT_EQ(q.RecordCount(), int(std::size(cases)));
    for (const Case &c : cases) {
        // The row is found by ID and not by its place, so the expected values cannot be compared
        // with the wrong row.
        ASSERT_TRUE(q.Locate(QStringLiteral("ID"), c.id));
        const Field &d = q.FieldByName(QStringLiteral("D")), &dt = q.FieldByName(QStringLiteral("DT"));
        EXPECT_EQ(d.IsNull(), !c.date.isValid()) << c.id;
        EXPECT_EQ(dt.IsNull(), !c.when.isValid()) << c.id;
        // A NULL reads as an invalid date, which equals the default QDate of rows 2 and 3, so one
        // comparison serves all cases.
        EXPECT_EQ(d.AsDateTime().date(), c.date) << c.id;
        EXPECT_EQ(dt.AsDateTime(), c.when) << c.id;
        // A DATE column has to deliver a QDate and not a date with time. NULL has to come as a
        // QVariant without a type, the zero date included.
        EXPECT_EQ(d.Value().metaType().id(), c.date.isValid() ? QMetaType::QDate : QMetaType::UnknownType) << c.id;
    }
}
