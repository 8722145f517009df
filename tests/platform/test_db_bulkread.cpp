// Forward-only bulk reads on a session of their own: every value reads as the connection reads it, values go
// into the statement only as numbers, dates and NULL, one read runs at a time, and a session lost before the first
// row is repeated while one lost after it fails with the connection's words.
#include "platform/db/bulkread.h"
#include "platform/db/command.h"
#include "platform/db/dberror.h"
#include "platform/db/monitor.h"
#include "tests/support/tcprelay.h"
#include "tests/support/testdb.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace kivo::db;
using kivo::test::TcpRelay;
using kivo::test::TestDatabase;

namespace {

class BulkReadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_db = new TestDatabase(QStringLiteral("bulkread"), {}, false);
        s_db->exec(QStringLiteral(
            "CREATE TABLE V (ID INT PRIMARY KEY, I INT NULL, B BIGINT NULL, U INT UNSIGNED NULL, D DOUBLE NULL, "
            "F FLOAT NULL, M DECIMAL(12,3) NULL, S VARCHAR(40) NULL, T TEXT NULL, DT DATETIME NULL, DA DATE NULL, "
            "TI TIME NULL, BL VARBINARY(20) NULL)"));
        s_db->exec(QStringLiteral(
            "INSERT INTO V VALUES "
            "(1, 7, 9007199254740993, 4000000000, 0.1e0 + 0.2e0, 0.1, 2.675, 'Größe \"A\"', 'Zeile\\r\\nzwei', "
            "'2024-03-31 18:05:09', '2024-03-31', '10:00:01', 'ab'), "
            "(2, -3, -1, 0, 2.675e0, -2.5, -2.5, ' 12 ', '12.5', '1999-12-31 23:59:59.5', '1970-01-01', '-01:02:03', "
            "''), "
            "(3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
            "(4, 0, 0, 1, 1e20, 3.4e38, 0, '', '1e3', '2024-02-29 00:00:00', '2024-02-29', '00:00:00', 'x'), "
            "(5, 2147483647, 9223372036854775807, 4294967295, -0.0e0, 1e-7, 999999999.999, '+7', 'abc', "
            "'2038-01-19 03:14:08', '9999-12-31', '838:59:59', NULL), "
            "(6, 1, 2, 3, 1e0/3, 2.5, 1.005, '9999999999', '-2.5', NULL, NULL, NULL, 'ä')"));
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }
    void SetUp() override { m_conn.SetParams(s_db->connectParams()); }

    static Statement statement(const QString &text, const QVariantList &values = {})
    {
        Statement st;
        st.shownText = text;
        const sqltext::Positional p = sqltext::toPositional(text);
        st.text = p.text;
        st.places = p.places;
        st.values = values;
        return st;
    }
    static qint64 countAll(BulkSession &s, const Statement &st)
    {
        BulkRead r(s, st);
        qint64 n = 0;
        while (r.next())
            ++n;
        return n;
    }

    static TestDatabase *s_db;
    Connection m_conn;
};

TestDatabase *BulkReadTest::s_db = nullptr;

TEST_F(BulkReadTest, EveryValueReadsAsTheConnectionReadsIt)
{
    const QString sql =
        QStringLiteral("SELECT V.*, IF(I>0,'',I) AS MIXED, DATE_FORMAT(DT,'%Y-%m-%dT%T') AS ISO, D / 100 + 1 AS EXPR, "
                       "CONCAT_WS(' ', S, T) AS JOINED, 0 AS ZERO, SUM(I) OVER () AS TOTAL FROM V ORDER BY ID");
    m_conn.Connect();
    QSqlQuery q = m_conn.execute(statement(sql));
    BulkSession bulk(m_conn);
    BulkRead r(bulk, statement(sql));
    int rows = 0;
    while (q.next()) {
        ASSERT_TRUE(r.next()) << "row " << rows;
        ASSERT_EQ(r.columnCount(), q.record().count());
        for (int i = 0; i < r.columnCount(); ++i) {
            const QVariant v = q.value(i); // a NULL as the connection gives it: a null of the column's type
            const BulkValue b = r.value(i);
            const std::string where = "row " + std::to_string(rows + 1) + ", " + q.record().fieldName(i).toStdString();
            EXPECT_EQ(b.isNull(), q.isNull(i)) << where;
            EXPECT_EQ(b.toString().toStdString(), v.toString().toStdString()) << where;
            EXPECT_EQ(b.toLongLong(), v.toLongLong()) << where;
            EXPECT_EQ(b.toInt(), v.toInt()) << where;
            EXPECT_EQ(b.toDouble(), v.toDouble()) << where; // exactly the same double
        }
        ++rows;
    }
    EXPECT_FALSE(r.next());
    EXPECT_EQ(rows, 6);
}

TEST_F(BulkReadTest, ValuesGoIntoTheStatementAsLiteralsAndTextIsRefused)
{
    QTemporaryDir dir;
    SqlMonitor monitor;
    monitor.setFileName(dir.filePath(QStringLiteral("trace.sql")));
    monitor.setActive(true);
    m_conn.SetMonitor(&monitor);
    BulkSession bulk(m_conn);
    {
        BulkRead r(bulk, statement(QStringLiteral("SELECT ':X?', :A, :B, :C, :D, :E, :F, :G -- :H ?"),
                                   {QVariant(qint64(-42)), QVariant(2.675), QVariant(QDate(2024, 3, 31)),
                                    QVariant(QDateTime(QDate(2024, 3, 31), QTime(18, 5, 9, 250))), QVariant(),
                                    QVariant(true), QVariant(quint64(18446744073709551615ULL))}));
        ASSERT_TRUE(r.next());
        EXPECT_EQ(r.value(0).toString(), QStringLiteral(":X?"));
        EXPECT_EQ(r.value(1).toLongLong(), -42);
        EXPECT_EQ(r.value(2).toDouble(), 2.675);
        EXPECT_EQ(r.value(3).toString(), QStringLiteral("2024-03-31"));
        EXPECT_EQ(r.value(4).bytes(), QByteArrayView("2024-03-31 18:05:09.250"));
        EXPECT_TRUE(r.value(5).isNull());
        EXPECT_EQ(r.value(6).toInt(), 1);
        EXPECT_EQ(r.value(7).bytes(), QByteArrayView("18446744073709551615"));
        EXPECT_FALSE(r.next());
    }
    for (const QVariant &text : {QVariant(QStringLiteral("1 OR 1=1")), QVariant(QByteArray("1"))}) {
        try {
            BulkRead r(bulk, statement(QStringLiteral("SELECT ID FROM V WHERE S = :S"), {text}));
            ADD_FAILURE() << "a text value was taken";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("nur Zahlen"))) << e.message().toStdString();
        }
    }
    m_conn.SetMonitor(nullptr);
    monitor.setActive(false);
    QFile trace(monitor.fileName());
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    const QByteArray traced = trace.readAll();
    EXPECT_TRUE(traced.contains("SELECT ':X?', :A")) << traced.constData();
    EXPECT_TRUE(traced.contains("CONNECT ")) << traced.constData();
}

TEST_F(BulkReadTest, OneReadAtATimeAndAnUnfinishedReadClosesItsSession)
{
    BulkSession bulk(m_conn);
    const Statement many = statement(QStringLiteral("SELECT seq, REPEAT('x', 200) FROM seq_1_to_200000"));
    {
        BulkRead r(bulk, many);
        ASSERT_TRUE(r.next());
        EXPECT_THROW(BulkRead(bulk, statement(QStringLiteral("SELECT 1"))), DbError);
        EXPECT_TRUE(r.next());
    } // left after two rows of 200,000
    EXPECT_FALSE(bulk.Connected());
    const qint64 first = bulk.SessionId();
    // a read that has come to its end leaves the session to the next one
    EXPECT_EQ(countAll(bulk, many), 200000);
    EXPECT_EQ(countAll(bulk, statement(QStringLiteral("SELECT ID FROM V"))), 6);
    EXPECT_EQ(bulk.SessionId(), first);
    EXPECT_THROW(BulkRead(bulk, statement(QStringLiteral("SELECT NOSUCHCOLUMN FROM V"))), DbError);
    EXPECT_EQ(countAll(bulk, statement(QStringLiteral("SELECT ID FROM V"))), 6);
}

struct LossCase
{
    const char *name;
    int cutRow; // the connection breaks after this many rows reached the client; -1 before sending, -2 after
    bool fails; // else the read is repeated on a new session and gives all rows
};

void PrintTo(const LossCase &c, std::ostream *os)
{
    *os << c.name;
}

class BulkLossTest : public BulkReadTest, public ::testing::WithParamInterface<LossCase>
{
};

TEST_P(BulkLossTest, ALostSessionRepeatsAReadThatGaveNoRowAndFailsOneThatDid)
{
    const LossCase c = GetParam();
    TcpRelay relay(s_db->params().port);
    ConnectParams p = s_db->connectParams();
    p.port = relay.port();
    m_conn.SetParams(p);
    BulkSession bulk(m_conn);
    const qint64 session = bulk.SessionId();
    const QString sql = QStringLiteral("SELECT seq, REPEAT('y', 100) FROM seq_1_to_50000 ORDER BY seq");
    if (c.cutRow >= 0)
        relay.cutInResult("SELECT SEQ", c.cutRow);
    else
        relay.cutAt(sql.toUpper().toUtf8(),
                    c.cutRow == -1 ? TcpRelay::Cut::BeforeSending : TcpRelay::Cut::AfterSending);
    qint64 rows = 0, last = 0;
    bool failed = false;
    try {
        BulkRead r(bulk, statement(sql));
        while (r.next()) {
            ++rows;
            EXPECT_EQ(r.value(0).toLongLong(), last + 1) << "a row came twice or was left out";
            last = r.value(0).toLongLong();
        }
    } catch (const DbError &e) {
        failed = true;
        EXPECT_TRUE(e.connectionLost()) << e.errorCode();
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Die Verbindung zur Datenbank wurde unterbrochen (")))
            << e.message().toStdString();
        EXPECT_EQ(e.statement(), sql);
    }
    EXPECT_EQ(relay.cuts(), 1);
    EXPECT_EQ(failed, c.fails);
    EXPECT_EQ(rows, c.fails ? c.cutRow : 50000);
    // the next read runs on a new session
    EXPECT_EQ(countAll(bulk, statement(QStringLiteral("SELECT ID FROM V"))), 6);
    EXPECT_NE(bulk.SessionId(), session);
}

INSTANTIATE_TEST_SUITE_P(Cuts, BulkLossTest,
                         ::testing::Values(LossCase{"NeverSent", -1, false}, LossCase{"NoAnswer", -2, false},
                                           LossCase{"BeforeTheFirstRow", 0, false}, LossCase{"AfterThreeRows", 3, true},
                                           LossCase{"AfterManyRows", 20000, true}),
                         [](const ::testing::TestParamInfo<LossCase> &i) { return std::string(i.param.name); });

TEST_F(BulkReadTest, ASessionThatCannotBeOpenedAgainIsTriedAtTheNextRead)
{
    auto relay = std::make_unique<TcpRelay>(s_db->params().port);
    ConnectParams p = s_db->connectParams();
    p.port = relay->port();
    m_conn.SetParams(p);
    BulkSession bulk(m_conn);
    relay->cutInResult("SELECT SEQ", 1);
    const Statement st = statement(QStringLiteral("SELECT seq, REPEAT('z', 100) FROM seq_1_to_50000"));
    {
        BulkRead r(bulk, st);
        ASSERT_TRUE(r.next());
        relay.reset(); // the server cannot be reached any more
        EXPECT_THROW(while (r.next()){}, DbError);
    }
    for (int i = 0; i < 2; ++i) {
        try {
            countAll(bulk, st);
            ADD_FAILURE() << "a read ran without a session";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.connectionLost());
            EXPECT_TRUE(e.message().startsWith(QStringLiteral(
                "Die Verbindung zur Datenbank wurde unterbrochen und konnte noch nicht wieder hergestellt werden")))
                << e.message().toStdString();
        }
    }
    m_conn.SetParams(s_db->connectParams()); // the server is back (here: by its own port)
    EXPECT_EQ(countAll(bulk, st), 50000);
}

} // namespace
