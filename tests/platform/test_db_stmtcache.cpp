// Prepared statements kept per query object: prepared once per session, run again with new values, never used
// on a new session after a reconnect.
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/query.h"
#include "tests/support/testdb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <gtest/gtest.h>

using namespace kivo::db;
using kivo::test::TestDatabase;

namespace {

class StatementCacheTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_db = new TestDatabase(QStringLiteral("stmtcache"), {}, false); }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }
    void SetUp() override
    {
        s_db->exec(QStringLiteral("DROP TABLE IF EXISTS T"));
        s_db->exec(QStringLiteral("CREATE TABLE T (ID INT AUTO_INCREMENT PRIMARY KEY, V INT NOT NULL DEFAULT 0)"));
        m_conn = std::make_unique<Connection>();
        m_conn->SetParams(s_db->connectParams());
        m_conn->Connect();
    }
    void TearDown() override { m_conn.reset(); }
    qint64 status(const char *name)
    {
        QSqlQuery q = m_conn->execute(
            Statement{QStringLiteral("SHOW SESSION STATUS LIKE '%1'").arg(QString::fromLatin1(name)), {}, {}, {}, {}});
        return q.next() ? q.value(1).toLongLong() : -1;
    }
    static TestDatabase *s_db;
    std::unique_ptr<Connection> m_conn;
};
TestDatabase *StatementCacheTest::s_db = nullptr;

TEST_F(StatementCacheTest, AStatementIsPreparedOnceAndRunsWithEachNewValue)
{
    const qint64 prepares = status("Com_stmt_prepare");
    Sql ins(m_conn.get());
    ins.SQL().SetText(QStringLiteral("INSERT INTO T (V) VALUES (:V)"));
    Query sel(m_conn.get());
    sel.SQL().SetText(QStringLiteral("SELECT V FROM T WHERE ID = :ID"));
    for (int i = 1; i <= 3; ++i) {
        ins.ParamByName(QStringLiteral("V")).SetAsInteger(i * 10);
        ins.Execute();
        EXPECT_EQ(ins.LastInsertId(), i);
        EXPECT_EQ(ins.RowsAffected(), 1);
        sel.Close();
        sel.ParamByName(QStringLiteral("ID")).SetAsInteger(i);
        sel.Open();
        ASSERT_EQ(sel.RecordCount(), 1);
        EXPECT_EQ(sel.FieldByName(QStringLiteral("V")).AsInteger(), i * 10);
    }
    sel.Close();
    sel.ParamByName(QStringLiteral("ID")).SetAsInteger(99);
    sel.Open();
    EXPECT_TRUE(sel.IsEmpty());
    EXPECT_EQ(status("Com_stmt_prepare") - prepares, 2 + 1) << "the insert, the select and this status query";
}

TEST_F(StatementCacheTest, AKeptWriteAfterALostSessionRunsOnceOnTheNewSession)
{
    Sql ins(m_conn.get());
    ins.SQL().SetText(QStringLiteral("INSERT INTO T (V) VALUES (:V)"));
    ins.ParamByName(QStringLiteral("V")).SetAsInteger(1);
    ins.Execute();
    const quint64 session = m_conn->sessionNumber();
    {
        const QString killer = s_db->openExtra(QStringLiteral("killer")).connectionName();
        QSqlQuery k(QSqlDatabase::database(killer));
        ASSERT_TRUE(k.exec(QStringLiteral("KILL CONNECTION %1").arg(m_conn->SessionId())))
            << k.lastError().text().toStdString();
        k = QSqlQuery();
        TestDatabase::closeExtra(killer);
        QThread::msleep(100);
    }
    ins.ParamByName(QStringLiteral("V")).SetAsInteger(2);
    ASSERT_NO_THROW(ins.Execute());
    EXPECT_GT(m_conn->sessionNumber(), session);
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT GROUP_CONCAT(V ORDER BY ID) FROM T")).toString(),
              QStringLiteral("1,2"));
    ins.ParamByName(QStringLiteral("V")).SetAsInteger(3);
    ASSERT_NO_THROW(ins.Execute()) << "kept again on the new session";
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 3);
}

TEST_F(StatementCacheTest, AFailedStatementIsNotKept)
{
    s_db->exec(QStringLiteral("ALTER TABLE T ADD UNIQUE KEY UQ_V (V)"));
    Sql ins(m_conn.get());
    ins.SQL().SetText(QStringLiteral("INSERT INTO T (V) VALUES (:V)"));
    ins.ParamByName(QStringLiteral("V")).SetAsInteger(7);
    ins.Execute();
    EXPECT_THROW(ins.Execute(), DbError) << "duplicate";
    ins.ParamByName(QStringLiteral("V")).SetAsInteger(8);
    EXPECT_NO_THROW(ins.Execute());
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 2);
}

} // namespace
