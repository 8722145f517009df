// A query that reads its rows on a session of its own: the same fields and values as on the connection for every
// column type, the connection's path wherever the session could answer otherwise (a transaction's own rows, text
// values, values in the select list, locking reads, columns left to the driver, SQLite), a select sent ahead and
// taken later (also after a lost session), and the server's errors in the connection's words.
#include "platform/db/bulkread.h"
#include "platform/db/dberror.h"
#include "platform/db/monitor.h"
#include "platform/db/query.h"
#include "tests/support/tcprelay.h"
#include "tests/support/testdb.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kivo::db;
using kivo::test::TcpRelay;
using kivo::test::TestDatabase;

namespace {

// A value with its type, as a test message can show it.
std::string described(const QVariant &v)
{
    // An invalid variant has no type name to print, so it leaves here, before the last line builds
    // a string from that name. A null that still carries a type goes on and shows as the type with
    // an empty text, so the two kinds of null differ in a comparison.
    if (!v.isValid())
        return "NULL";
    QString text;
    switch (v.metaType().id()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // The time spec is added because the ISO text of a local time has no offset: without the
        // number, two values with the same clock reading but a different spec could look alike.
        text = dt.toString(Qt::ISODateWithMs) + u' ' + QString::number(int(dt.timeSpec()));
        break;
    }
    case QMetaType::QByteArray:
        // Hex keeps bytes visible that a text would hide or change; the blob 0x00ff of row 4 shows
        // as 00ff.
        text = QString::fromLatin1(v.toByteArray().toHex());
        break;
    case QMetaType::Double:
        // 17 significant digits tell any two different doubles apart: 0.1 + 0.2 shows as
        // 0.30000000000000004 and not as 0.3.
        text = QString::number(v.toDouble(), 'g', 17);
        break;
    default:
        text = v.toString();
    }
    // The type name is part of the text, so an int 1 ("int:1") and a qlonglong 1 ("qlonglong:1")
    // count as different even though both show 1.
    return std::string(v.metaType().name()) + ":" + text.toStdString();
}

// Gives each test a new connection to one shared table and traces what is sent. The trace is how a
// test tells whether the read session or the connection ran a select, since the rows should look
// the same either way.
class ReadSessionTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Database and table are made once for all tests of the suite. Several tests count on T
        // holding exactly the four rows written below, so a test that adds a row has to take it
        // back.
        s_db = new TestDatabase(QStringLiteral("readsession"), {}, false);
        s_db->exec(QStringLiteral(
            "CREATE TABLE T (ID INT PRIMARY KEY, TI TINYINT NULL, TB TINYINT(1) NULL, TU TINYINT UNSIGNED NULL, "
            "SI SMALLINT NULL, SU SMALLINT UNSIGNED NULL, MI MEDIUMINT NULL, IU INT UNSIGNED NULL, BI BIGINT NULL, "
            "BU BIGINT UNSIGNED NULL, M DECIMAL(12,2) NULL, D DOUBLE NULL, F FLOAT NULL, S VARCHAR(40) NULL, "
            "SB VARCHAR(10) COLLATE utf8mb4_bin NULL, C CHAR(3) NULL, TX TEXT NULL, MT MEDIUMTEXT NULL, "
            "VB VARBINARY(20) NULL, BL BLOB NULL, DA DATE NULL, DT DATETIME NULL, D3 DATETIME(3) NULL, "
            "D6 DATETIME(6) NULL, TS TIMESTAMP NULL, TM TIME NULL, E ENUM('a','b') NULL, ST SET('x','y') NULL, "
            "BT BIT(8) NULL, YR YEAR NULL)"));
        s_db->exec(QStringLiteral("SET SESSION sql_mode = ''")); // the zero dates
        // Rows 1 and 2 hold mostly the ends of the ranges (65535 and 0 in SU), empty texts and
        // zero dates; row 3 is NULL in every column but ID. Row 4 has the odd ones: 2 in the
        // boolean column TB, bytes 00 and 0a0d, and clock times that Central European daylight
        // saving skips (02:30 on 31 March) or has twice (02:30 on 27 October).
        s_db->exec(QStringLiteral(
            "INSERT INTO T VALUES "
            "(1, 7, 1, 255, -32768, 65535, -8388608, 4294967295, 9223372036854775807, 18446744073709551615, "
            "12345.67, 0.1e0 + 0.2e0, 0.1, 'Größe \"A\" €', 'Abc', 'ab', 'Zeile\\r\\nzwei', REPEAT('x', 300), 'ab', "
            "'blob', '2024-03-31', '2024-03-31 18:05:09', '2024-03-31 18:05:09.123', '2024-03-31 18:05:09.987654', "
            "'2024-03-31 01:30:00', '10:00:01', 'b', 'x,y', b'101', 2024), "
            "(2, -128, 0, 0, 32767, 0, 8388607, 0, -9223372036854775808, 0, -0.01, -2.5e-300, -3.4e38, '', '', '', "
            "'', '', '', '', '0000-00-00', '0000-00-00 00:00:00', '1999-12-31 23:59:59.999', "
            "'2000-01-01 00:00:00.000999', NULL, '-838:59:59', 'a', '', b'0', 1901), "
            "(3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
            "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
            "(4, 0, 2, 1, 0, 1, 0, 1, 0, 1, 0, -0.0e0, 1e-7, ' 12 ', 'z', 'xyz', '1e3', 'ä', 0x00ff, 0x0a0d, "
            "'2024-03-31', '2024-03-31 02:30:00', '2024-10-27 02:30:00.5', '1970-01-01 00:00:00', "
            "'2038-01-19 03:14:07', '838:59:59', NULL, 'y', b'11111111', 2155)"));
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }
    void SetUp() override
    {
        m_conn.SetParams(s_db->connectParams());
        m_conn.Connect();
        m_conn.SetFieldType(QStringLiteral("TB"), FieldType::Boolean); // a field-type rule holds on both paths
        m_monitor.setFileName(m_dir.filePath(QStringLiteral("trace.sql")));
        m_monitor.setActive(true);
        m_conn.SetMonitor(&m_monitor);
    }
    void TearDown() override
    {
        // The connection must let go of the monitor here: members are destroyed in reverse order,
        // so m_monitor goes first, then m_dir, and m_conn last, which would otherwise still point
        // to a destroyed monitor.
        m_conn.SetMonitor(nullptr);
        m_monitor.setActive(false);
    }

    // Statements the read session has sent so far.
    int readAside() { return traced("/bulk SQL: "); }
    // ... and the connection.
    int readByConnection() { return traced(m_conn.Name().toUtf8() + " SQL: "); }
    // Counts how often the text stands in the whole trace, or gives -1 when the file can't be
    // opened. The count grows through a test, so callers note it before a step and look at the
    // difference. The connection's pattern has its name directly before " SQL: ", which keeps
    // lines marked "/bulk" out of its count.
    int traced(const QByteArray &what)
    {
        QFile f(m_monitor.fileName());
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        return int(f.readAll().count(what));
    }

    static void setValues(Query &q, const QList<std::pair<const char *, QVariant>> &values)
    {
        for (const auto &[name, value] : values)
            q.ParamByName(QString::fromLatin1(name)).SetValue(value);
    }

    // Fields (name, type, size, origin) and every value (type and value) alike.
    static void expectSame(Query &want, Query &got, const std::string &what)
    {
        // A failed ASSERT leaves only this function, not the calling test. It is needed before the
        // loops, which use the field count of one query as index into both.
        ASSERT_EQ(got.FieldCount(), want.FieldCount()) << what;
        for (int f = 0; f < want.FieldCount(); ++f) {
            const Field &a = want.Fields(f), &b = got.Fields(f);
            const std::string where = what + ", " + a.FieldName().toStdString();
            EXPECT_EQ(b.FieldName(), a.FieldName()) << where;
            EXPECT_EQ(int(b.DataType()), int(a.DataType())) << where;
            EXPECT_EQ(b.Size(), a.Size()) << where;
            EXPECT_EQ(b.originTable(), a.originTable()) << where;
        }
        ASSERT_EQ(got.RecordCount(), want.RecordCount()) << what;
        // Values are compared through described() and not as variants, because QVariant treats
        // numbers of different types as equal and a wrong column type would go unnoticed.
        for (int r = 0; r < want.RecordCount(); ++r)
            for (int f = 0; f < want.FieldCount(); ++f)
                EXPECT_EQ(described(got.valueRef(r, f)), described(want.valueRef(r, f)))
                    << what << ", row " << r + 1 << ", " << want.Fields(f).FieldName().toStdString();
    }

    static TestDatabase *s_db;
    Connection m_conn;
    QTemporaryDir m_dir;
    SqlMonitor m_monitor;
};

TestDatabase *ReadSessionTest::s_db = nullptr;

struct ReadCase
{
    const char *name;
    const char *sql;
    QList<std::pair<const char *, QVariant>> values;
    bool aside;         // read on the session (else the connection reads)
    bool tried = false; // sent to the session, whose answer then holds a column the layer leaves to the driver
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay beside
// the type; without it a failing case would be printed as raw bytes.
void PrintTo(const ReadCase &c, std::ostream *os)
{
    *os << c.name;
}

// Later than every DT in T, so the condition DT < :HI OR DT IS NULL keeps all four rows.
const QDateTime kHigh(QDate(2030, 1, 1), QTime(0, 0));

// The first case lists all columns except BT and YR; SELECT * adds these two, and the session's
// answer is then given up for the connection's. A value before the FROM is no obstacle as long as
// it is only compared (DT < :J); one that is itself shown (:X, or :H inside IF) sends the select
// to the connection. In NoRows the limit 0.5 lies below the smallest ID, 1, so fields are compared
// without a row.
const ReadCase kReadCases[] = {
    {"EveryConvertedType",
     "SELECT ID, TI, TB, TU, SI, SU, MI, IU, BI, BU, M, D, F, S, SB, C, TX, MT, VB, BL, DA, DT, D3, D6, TS, TM, E, ST "
     "FROM T WHERE ID >= :LO ORDER BY ID",
     {{"LO", QVariant(1)}},
     true},
    {"Expressions",
     "SELECT t.ID, IFNULL(t.S, '-') AS S, DATE(t.DT) AS DAY, CONCAT_WS(' ', t.S, t.TX) AS J, t.M * 2 AS M2, "
     "SUM(t.M) OVER () AS TOTAL, COUNT(*) OVER () AS N, CAST(t.D6 AS DATE) AS CD, NULL AS NOTHING, 1 AS ONE, "
     "'x' AS LIT, t.TI = 7 AS FLAG, t.DT AS ADT, t.D + 1 AS DX, MAX(t.DT) OVER () AS LAST FROM T t "
     "WHERE t.ID >= :LO AND (t.DT < :HI OR t.DT IS NULL) ORDER BY DATE(t.DT), t.ID",
     {{"LO", QVariant(qint64(1))}, {"HI", QVariant(kHigh)}},
     true},
    {"JoinedTables", "SELECT a.ID, b.S, b.DT FROM T a LEFT JOIN T b ON b.ID = a.ID + 1 ORDER BY a.ID", {}, true},
    {"NoRows", "SELECT ID, S, DT, M FROM T WHERE ID < :LO", {{"LO", QVariant(0.5)}}, true},
    {"EveryColumnWithBitAndYear", "SELECT * FROM T ORDER BY ID", {}, false, true},
    {"TextValue",
     "SELECT ID, S FROM T WHERE S = :S OR ID = :ID",
     {{"S", QVariant(QStringLiteral("Abc"))}, {"ID", 2}},
     false},
    {"ValueInTheSelectList", "SELECT :X AS X, ID FROM T WHERE ID > :LO", {{"X", QVariant(2.5)}, {"LO", 1}}, false},
    {"ValueShownInAnExpression", "SELECT ID, IF(ID > :G, :H, M) AS G FROM T", {{"G", 2}, {"H", QVariant(1.25)}}, false},
    {"ValuesComparedBeforeTheFrom",
     "SELECT SUM(IF(DT < :J, M, 0)) AS J, SUM(M) AS M, MAX(DT) AS L, (SELECT MAX(S) FROM T U WHERE U.ID > :K AND "
     "U.DA >= :D) AS K, (MIN(ID) = :E) AS E, (SELECT SUM(F) FROM T V WHERE :V <= V.ID) AS V FROM T WHERE ID >= :LO",
     {{"J", QVariant(QDateTime(QDate(2024, 3, 31), QTime(12, 0)))},
      {"K", 1},
      {"D", QVariant(QDate(2024, 1, 1))},
      {"E", 1},
      {"V", QVariant(qint64(2))},
      {"LO", 0}},
     true},
    {"LockingRead", "SELECT ID, S FROM T WHERE ID >= :LO FOR UPDATE", {{"LO", 1}}, false},
    {"SessionValue", "SELECT ID, LAST_INSERT_ID() AS L FROM T WHERE ID >= :LO", {{"LO", 1}}, false},
};

class ReadSessionCaseTest : public ReadSessionTest, public ::testing::WithParamInterface<ReadCase>
{
};

TEST_P(ReadSessionCaseTest, GivesTheConnectionsFieldsAndValuesOrLetsTheConnectionRead)
{
    const ReadCase &c = GetParam();
    BulkSession bulk(m_conn);
    // Both passes use the same session, so the second also shows that it is still usable after the
    // first.
    for (const bool ahead : {false, true}) {
        const std::string what = std::string(c.name) + (ahead ? ", sent ahead" : "");
        Query want(&m_conn), got(&m_conn);
        got.SetReadSession(&bulk);
        for (Query *q : {&want, &got}) {
            q->SQL().SetText(QString::fromUtf8(c.sql));
            setValues(*q, c.values);
        }
        // Opened before the counters are read, so that its own statement is not counted as one of
        // the query under test.
        want.Open();
        const int before = readAside(), connectionBefore = readByConnection();
        // Also called in the cases meant for the connection: the counts below then require that
        // nothing was sent to the session in advance.
        if (ahead)
            got.Prefetch();
        got.Open();
        // Expected sends, session and connection: 1 and 0 for a select read aside, 1 and 1 for one
        // that is only tried, 0 and 1 for the rest. The counts are the same when sent ahead, so
        // Open() has to take the waiting answer and not send the select a second time.
        EXPECT_EQ(readAside() - before, c.aside || c.tried ? 1 : 0) << what;
        EXPECT_EQ(readByConnection() - connectionBefore, c.aside ? 0 : 1) << what;
        expectSame(want, got, what);
    }
}

INSTANTIATE_TEST_SUITE_P(Statements, ReadSessionCaseTest, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase> &i) { return std::string(i.param.name); });

TEST_F(ReadSessionTest, ATransactionsOwnRowsAreReadOnTheConnection)
{
    BulkSession bulk(m_conn);
    for (const bool sentBefore : {false, true}) {
        Query q(&m_conn);
        q.SetReadSession(&bulk);
        q.SQL().SetText(QStringLiteral("SELECT ID, S FROM T WHERE ID >= :LO ORDER BY ID"));
        // Of the four shared rows only ID 4 passes this limit; with the uncommitted row 100 the
        // transaction must see two.
        q.ParamByName(QStringLiteral("LO")).SetAsInteger(4);
        if (sentBefore)
            q.Prefetch(); // sent before the row was written: its answer does not hold it
        Transaction tx(m_conn);
        m_conn.ExecSQL(QStringLiteral("INSERT INTO T (ID, S) VALUES (100, 'neu')"));
        q.Open();
        ASSERT_EQ(q.RecordCount(), 2) << sentBefore;
        // The order by ID puts row 100 last, so this moves to the row the transaction wrote.
        q.Last();
        EXPECT_EQ(q.FieldByName(QStringLiteral("S")).AsString(), QStringLiteral("neu")) << sentBefore;
        // Taking the row back also lets the second pass insert ID 100 again and leaves T at four
        // rows for the other tests.
        tx.Rollback();
        // after the transaction the session reads again, and the row is gone
        q.Close();
        // Read only now, so that a select sent ahead before the transaction is not counted: the
        // one expected below must be sent by this new Open().
        const int before = readAside();
        q.Open();
        EXPECT_EQ(q.RecordCount(), 1) << sentBefore;
        EXPECT_EQ(readAside() - before, 1) << sentBefore;
    }
}

TEST_F(ReadSessionTest, ASelectSentAheadIsTakenOnlyForTheSameValues)
{
    BulkSession bulk(m_conn);
    Query q(&m_conn);
    q.SetReadSession(&bulk);
    q.SQL().SetText(QStringLiteral("SELECT ID FROM T WHERE ID >= :LO ORDER BY ID"));
    q.ParamByName(QStringLiteral("LO")).SetAsInteger(1);
    q.Prefetch();
    // the connection goes on meanwhile
    m_conn.ExecSQL(QStringLiteral("DO SLEEP(0)"));
    // The answer under way is for LO = 1 and would bring four rows. With LO = 3 it must be dropped
    // and the select run again, which gives IDs 3 and 4.
    q.ParamByName(QStringLiteral("LO")).SetAsInteger(3);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldByName(QStringLiteral("ID")).AsInteger(), 3);
    // the session stays usable for the next select, sent ahead or not
    q.Close();
    q.Prefetch();
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2);
    // a session closed before the answer was taken: the select is sent again
    q.Close();
    q.Prefetch();
    bulk.Close();
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldByName(QStringLiteral("ID")).AsInteger(), 3);
    // Open() has to have connected the closed session again; the right rows alone could also have
    // come from the connection.
    EXPECT_TRUE(bulk.Connected());
}

TEST_F(ReadSessionTest, RowsTakenWholeLeaveTheSessionToTheNextRead)
{
    const auto statement = [](const char *text) {
        Statement st;
        st.text = st.shownText = QString::fromLatin1(text);
        return st;
    };
    BulkSession bulk(m_conn);
    // Whole brings in all rows, so that the session is free for another statement while this read
    // is still being stepped through.
    BulkRead whole(bulk, statement("SELECT ID FROM T ORDER BY ID"), BulkRead::Fetch::Whole);
    ASSERT_TRUE(whole.next());
    EXPECT_EQ(whole.variant(0), QVariant(1));
    {
        BulkRead next(bulk, statement("SELECT COUNT(*) FROM T"), BulkRead::Fetch::Sent);
        ASSERT_TRUE(next.next());
        // COUNT(*) is a BIGINT on the server, hence the qlonglong here and the plain int for ID
        // above.
        EXPECT_EQ(next.variant(0), QVariant(qlonglong(4)));
    }
    bulk.Close(); // the rows are in, whatever becomes of the session
    QVariantList rest;
    while (whole.next())
        rest << whole.variant(0);
    // Row 1 was taken before the second read, so 2, 3 and 4 remain.
    EXPECT_EQ(rest, (QVariantList{2, 3, 4}));
}

TEST_F(ReadSessionTest, AnSqliteConnectionReadsItself)
{
    Connection lite;
    ConnectParams p;
    p.provider = Provider::SQLite;
    // Every SQLite connection to :memory: gets an empty database of its own; a second session
    // would not find table L at all.
    p.database = QStringLiteral(":memory:");
    lite.SetParams(p);
    lite.Connect();
    lite.ExecSQL(QStringLiteral("CREATE TABLE L (ID INTEGER PRIMARY KEY, S TEXT)"));
    lite.ExecSQL(QStringLiteral("INSERT INTO L VALUES (1, 'a'), (2, 'b')"));
    BulkSession bulk(lite);
    Query q(&lite);
    q.SetReadSession(&bulk);
    q.SQL().SetText(QStringLiteral("SELECT ID, S FROM L WHERE ID >= :LO"));
    q.ParamByName(QStringLiteral("LO")).SetAsInteger(2);
    q.Prefetch();
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("S")).AsString(), QStringLiteral("b"));
    // Neither Prefetch() nor Open() may have opened the session.
    EXPECT_FALSE(bulk.Connected());
}

TEST_F(ReadSessionTest, AUserAllowedOneSessionReadsOnTheConnection)
{
    // Accounts belong to the whole server and not to the test database, so the process id keeps
    // runs at the same time apart; the DROP below clears what an aborted run with the same id left
    // behind.
    const QString user = QStringLiteral("kt_one_%1").arg(QCoreApplication::applicationPid());
    s_db->exec(QStringLiteral("DROP USER IF EXISTS '%1'@'%'").arg(user));
    s_db->exec(QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY 'eins' WITH MAX_USER_CONNECTIONS 1").arg(user));
    s_db->exec(QStringLiteral("GRANT SELECT ON `%1`.* TO '%2'@'%'").arg(s_db->name(), user));
    {
        ConnectParams p = s_db->connectParams();
        p.userName = user;
        p.password = QStringLiteral("eins");
        Connection one;
        one.SetParams(p);
        // This login uses up the one session the account may have, so the server refuses the read
        // session's login from here on.
        one.Connect();
        BulkSession bulk(one);
        for (const bool ahead : {false, true}) {
            // The rows to compare with come from the suite's own account. The field-type rule for
            // TB is set on that connection alone, and TB is not among the columns selected here.
            Query want(&m_conn), got(&one);
            got.SetReadSession(&bulk);
            for (Query *q : {&want, &got})
                q->SQL().SetText(QStringLiteral("SELECT ID, S, DT, M FROM T WHERE ID >= :LO ORDER BY ID"));
            want.ParamByName(QStringLiteral("LO")).SetAsInteger(2);
            got.ParamByName(QStringLiteral("LO")).SetAsInteger(2);
            if (ahead)
                got.Prefetch();
            want.Open();
            got.Open();
            expectSame(want, got, ahead ? "sent ahead" : "read");
            // Holds after each pass: a refused login must not surface as an error, neither when
            // sending ahead nor when opening.
            EXPECT_FALSE(bulk.Connected());
        }
    }
    s_db->exec(QStringLiteral("DROP USER '%1'@'%'").arg(user));
}

TEST_F(ReadSessionTest, TheServersErrorReadsAsTheConnectionsError)
{
    BulkSession bulk(m_conn);
    const QString sql = QStringLiteral("SELECT ID, NOSUCH FROM T WHERE ID >= :LO");
    // Runs the failing select and returns message, statement and error code as one string, so a
    // single comparison covers all three. A null session gives the connection's own error, the
    // model for the others.
    const auto failure = [&](BulkSession *session, bool ahead) {
        Query q(&m_conn);
        q.SetReadSession(session);
        q.SQL().SetText(sql);
        q.ParamByName(QStringLiteral("LO")).SetAsInteger(1);
        // Outside the try on purpose: an error of a select sent ahead has to wait for Open(), and
        // one thrown here would escape and fail the test.
        if (ahead)
            q.Prefetch();
        try {
            q.Open();
        } catch (const DbError &e) {
            return e.message() + u'|' + e.statement() + u'|' + QString::number(e.errorCode());
        }
        return QStringLiteral("no error");
    };
    const QString want = failure(nullptr, false);
    // Makes sure the model is a real error; if the select had run, "no error" would come back and
    // fail here.
    EXPECT_TRUE(want.contains(QStringLiteral("NOSUCH"))) << want.toStdString();
    for (const bool ahead : {false, true}) {
        const int before = readAside();
        EXPECT_EQ(failure(&bulk, ahead), want) << ahead;
        // One send shows that the error came from the session; the same text could also result
        // from the connection reading after all.
        EXPECT_EQ(readAside() - before, 1) << ahead;
    }
    // the session answers the next select
    Query q(&m_conn);
    q.SetReadSession(&bulk);
    q.SQL().SetText(QStringLiteral("SELECT ID FROM T"));
    q.Open();
    EXPECT_EQ(q.RecordCount(), 4);
}

struct SentLoss
{
    const char *name;
    int cutRow; // the answer breaks after this many rows; -1 before the select reaches the server, -2 after
};

void PrintTo(const SentLoss &c, std::ostream *os)
{
    *os << c.name;
}

class ReadSessionLossTest : public ReadSessionTest, public ::testing::WithParamInterface<SentLoss>
{
};

TEST_P(ReadSessionLossTest, ASelectSentAheadRunsOnceMoreOnANewSessionWhenItsSessionIsLost)
{
    const SentLoss c = GetParam();
    // The connection under test is set up with the relay's port, while m_conn goes straight to the
    // server and gives the undisturbed rows.
    TcpRelay relay(s_db->params().port);
    ConnectParams p = s_db->connectParams();
    p.port = relay.port();
    Connection viaRelay;
    viaRelay.SetParams(p);
    viaRelay.Connect();
    BulkSession bulk(viaRelay);
    // Kept to show at the end that the answer came over another session than this one.
    const qint64 session = bulk.SessionId();
    const QString sql = QStringLiteral("SELECT ID, S, DT, M FROM T ORDER BY ID");
    Query want(&m_conn), got(&viaRelay);
    want.SQL().SetText(sql);
    got.SQL().SetText(sql);
    got.SetReadSession(&bulk);
    want.Open();
    // The cut is set up after the login and before the select is sent. It is tied to the text of
    // the select, so the DO 1 sent in between does not set it off.
    if (c.cutRow >= 0)
        relay.cutInResult("SELECT ID, S, DT", c.cutRow);
    else
        relay.cutAt(sql.toUpper().toUtf8(),
                    c.cutRow == -1 ? TcpRelay::Cut::BeforeSending : TcpRelay::Cut::AfterSending);
    got.Prefetch();
    viaRelay.ExecSQL(QStringLiteral("DO 1")); // the connection's own statement meanwhile
    got.Open();
    // Exactly one cut: the loss did happen, and the repeated select got through.
    EXPECT_EQ(relay.cuts(), 1);
    // With the cut after two rows this also shows that the partial answer was thrown away: keeping
    // it and reading again would give six rows instead of four.
    expectSame(want, got, c.name);
    EXPECT_NE(bulk.SessionId(), session);
}

INSTANTIATE_TEST_SUITE_P(Cuts, ReadSessionLossTest,
                         ::testing::Values(SentLoss{"NeverSent", -1}, SentLoss{"NoAnswer", -2},
                                           SentLoss{"BeforeTheFirstRow", 0}, SentLoss{"AfterTwoRows", 2}),
                         [](const ::testing::TestParamInfo<SentLoss> &i) { return std::string(i.param.name); });

} // namespace
