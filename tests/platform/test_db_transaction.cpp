// Units of work against the private server: work deferred to the end of the outermost transaction, named locks
// held to that end, and a deadlock that ends the whole transaction on the server.
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/mariadb.h"
#include "platform/db/query.h"
#include "tests/support/testdb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <atomic>
#include <chrono>
#include <exception>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace kivo::db;
using kivo::test::TestDatabase;

namespace {

class TransactionTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_db = new TestDatabase(QStringLiteral("dbtx"), {}, false); }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }
    void SetUp() override
    {
        s_db->exec(QStringLiteral("DROP TABLE IF EXISTS T"));
        s_db->exec(QStringLiteral("CREATE TABLE T (ID INT PRIMARY KEY, V INT NOT NULL) ENGINE=InnoDB"));
        s_db->exec(QStringLiteral("INSERT INTO T (ID, V) VALUES (1, 10), (2, 20)"));
        m_conn = std::make_unique<Connection>();
        m_conn->SetParams(s_db->connectParams());
        m_conn->Connect();
    }
    void TearDown() override { m_conn.reset(); }

    // Whether a session other than ours could take the named lock now.
    static bool freeForOthers(const QString &lock)
    {
        return s_db->scalar(QStringLiteral("SELECT IS_FREE_LOCK('%1')").arg(lock)).toInt() == 1;
    }
    // Waits until the session is held in a statement that starts with the text.
    static bool seenWaiting(qint64 session, const QString &statementStart)
    {
        for (int i = 0; i < 1000; ++i) {
            const QString sql = QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1 "
                                               "AND INFO LIKE '%2%'")
                                    .arg(session)
                                    .arg(statementStart);
            if (s_db->scalar(sql).toInt() == 1)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    static TestDatabase *s_db;
    std::unique_ptr<Connection> m_conn;
};

TestDatabase *TransactionTest::s_db = nullptr;

// How the work meets the units of work around it.
enum class End {
    None,
    Commit,
    Rollback,
    InnerCommitThenOuterCommit,
    InnerCommitThenOuterRollback,
    CommitOfFailedInner
};

struct EndCase
{
    const char *name;
    End end;
};

TEST_F(TransactionTest, WorkDeferredToTheTransactionEndRunsOnceAtTheOutermostEnd)
{
    const EndCase cases[] = {
        {"no transaction", End::None},
        {"commit", End::Commit},
        {"rollback", End::Rollback},
        {"inner commit, outer commit", End::InnerCommitThenOuterCommit},
        {"inner commit, outer rollback", End::InnerCommitThenOuterRollback},
        {"inner without commit, outer commit fails", End::CommitOfFailedInner},
    };
    for (const EndCase &c : cases) {
        SCOPED_TRACE(c.name);
        int runs = 0;
        bool ranInTransaction = false;
        const auto work = [&] {
            ++runs;
            ranInTransaction = m_conn->InTransaction();
        };
        if (c.end == End::None) {
            m_conn->AtTransactionEnd(work);
            EXPECT_EQ(runs, 1);
            continue;
        }
        {
            Transaction outer(*m_conn);
            {
                Transaction inner(*m_conn);
                m_conn->AtTransactionEnd(work);
                if (c.end != End::CommitOfFailedInner)
                    inner.Commit();
            }
            EXPECT_EQ(runs, 0) << "ran before the outermost transaction ended";
            if (c.end == End::Rollback || c.end == End::InnerCommitThenOuterRollback)
                outer.Rollback();
            else if (c.end == End::CommitOfFailedInner)
                EXPECT_THROW(outer.Commit(), DbError);
            else
                outer.Commit();
            EXPECT_EQ(runs, 1);
        }
        EXPECT_EQ(runs, 1) << "ran again";
        EXPECT_FALSE(ranInTransaction);
    }
}

TEST_F(TransactionTest, DeferredWorkRunsWhenTheTransactionEndsWithALostConnection)
{
    int runs = 0;
    {
        Transaction tx(*m_conn);
        m_conn->AtTransactionEnd([&] { ++runs; });
        const QString killer = s_db->openExtra(QStringLiteral("killer")).connectionName();
        {
            QSqlQuery k(QSqlDatabase::database(killer));
            ASSERT_TRUE(k.exec(QStringLiteral("KILL CONNECTION %1").arg(m_conn->SessionId())))
                << k.lastError().text().toStdString();
        }
        TestDatabase::closeExtra(killer);
        QThread::msleep(100);
        EXPECT_THROW(m_conn->ExecSQL(QStringLiteral("UPDATE T SET V = 11 WHERE ID = 1")), DbError);
        EXPECT_EQ(runs, 0);
        EXPECT_THROW(tx.Commit(), DbError);
        EXPECT_EQ(runs, 1);
    }
    EXPECT_EQ(runs, 1);
    // and when the connection is closed inside the transaction
    Transaction tx(*m_conn);
    m_conn->AtTransactionEnd([&] { ++runs; });
    m_conn->Disconnect();
    EXPECT_EQ(runs, 2);
}

// A lock held to the transaction's end may be taken again by the same transaction without waiting; every take is
// given back once, after the commit, and none earlier.
TEST_F(TransactionTest, ANamedLockHeldToTheTransactionEndIsGivenBackOnceForEveryTake)
{
    const QString name = QStringLiteral("KT_TX_LOCK");
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        {
            Transaction outer(*m_conn);
            for (int take = 0; take < 2; ++take) {
                NamedLock lock(*m_conn, name, 0);
                ASSERT_TRUE(lock.Acquired()) << "take " << take + 1;
                lock.HoldToTransactionEnd();
                Transaction inner(*m_conn);
                m_conn->ExecSQL(QStringLiteral("UPDATE T SET V = V + 1 WHERE ID = 1"));
                inner.Commit();
            } // given back only at the outer end
            EXPECT_FALSE(freeForOthers(name));
            if (commit)
                outer.Commit();
            else
                outer.Rollback();
        }
        EXPECT_TRUE(freeForOthers(name)) << "a take was not given back";
        // the session's count is back to none: a lost connection now is no lost lock, and a read runs again
        const QString killer = s_db->openExtra(QStringLiteral("killer")).connectionName();
        {
            QSqlQuery k(QSqlDatabase::database(killer));
            ASSERT_TRUE(k.exec(QStringLiteral("KILL CONNECTION %1").arg(m_conn->SessionId())));
        }
        TestDatabase::closeExtra(killer);
        QThread::msleep(100);
        Query q(m_conn.get());
        q.SQL().SetText(QStringLiteral("SELECT V FROM T WHERE ID = 1"));
        ASSERT_NO_THROW(q.Open());
        EXPECT_EQ(q.Fields(0).AsInteger(), commit ? 12 : 10);
        q.Close();
        s_db->exec(QStringLiteral("UPDATE T SET V = 10 WHERE ID = 1"));
    }
    // a lock without the hold is given back at its release, inside a transaction too
    Transaction tx(*m_conn);
    {
        NamedLock lock(*m_conn, name, 0);
        ASSERT_TRUE(lock.Acquired());
    }
    EXPECT_TRUE(freeForOthers(name));
    tx.Commit();
}

// Our transaction and another session each hold a row the other wants. The other session has changed more rows,
// so the server picks ours to roll back.
TEST_F(TransactionTest, ADeadlockEndsTheWholeTransaction)
{
    std::atomic<qint64> otherSession{0};
    std::atomic<bool> otherLocked{false};
    std::exception_ptr otherFailure;
    {
        Transaction tx(*m_conn);
        m_conn->ExecSQL(QStringLiteral("UPDATE T SET V = 11 WHERE ID = 1"));
        std::thread other([&] {
            try {
                Connection c;
                c.SetParams(s_db->connectParams());
                c.Connect();
                otherSession = c.SessionId();
                Transaction otx(c);
                c.ExecSQL(QStringLiteral("INSERT INTO T (ID, V) VALUES (100, 0), (101, 0), (102, 0), (103, 0), "
                                         "(104, 0), (105, 0), (106, 0), (107, 0)"));
                c.ExecSQL(QStringLiteral("UPDATE T SET V = 22 WHERE ID = 2"));
                otherLocked = true;
                c.ExecSQL(QStringLiteral("UPDATE T SET V = 12 WHERE ID = 1")); // waits for our row
                otx.Commit();
            } catch (...) {
                otherFailure = std::current_exception();
            }
        });
        struct Joiner
        {
            std::thread &t;
            ~Joiner() { t.join(); }
        } joiner{other};
        while (!otherLocked && !otherFailure)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(seenWaiting(otherSession, QStringLiteral("UPDATE T SET V = 12")))
            << "the other session never waited";
        try {
            m_conn->ExecSQL(QStringLiteral("UPDATE T SET V = 21 WHERE ID = 2"));
            FAIL() << "no deadlock";
        } catch (const DbError &e) {
            EXPECT_EQ(e.errorCode(), mariadb::kDeadlock);
            EXPECT_FALSE(e.connectionLost());
            EXPECT_TRUE(e.message().contains(QStringLiteral("Deadlock"))) << e.message().toStdString();
        }
        // the rest of the unit does not run on its own in auto-commit
        try {
            m_conn->ExecSQL(QStringLiteral("INSERT INTO T (ID, V) VALUES (3, 30)"));
            FAIL() << "ran after the deadlock";
        } catch (const DbError &e) {
            EXPECT_EQ(e.errorCode(), mariadb::kDeadlock);
            EXPECT_TRUE(e.message().contains(QStringLiteral("zurückgenommen"))) << e.message().toStdString();
        }
        EXPECT_TRUE(m_conn->InTransaction());
        EXPECT_THROW(tx.Commit(), DbError);
        EXPECT_FALSE(m_conn->InTransaction());
    }
    if (otherFailure)
        std::rethrow_exception(otherFailure);
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT V FROM T WHERE ID = 1")).toInt(), 12);
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT V FROM T WHERE ID = 2")).toInt(), 22);
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM T WHERE ID = 3")).toInt(), 0);

    // the connection works again, with transactions and without
    {
        Transaction tx(*m_conn);
        m_conn->ExecSQL(QStringLiteral("INSERT INTO T (ID, V) VALUES (4, 40)"));
        tx.Commit();
    }
    m_conn->ExecSQL(QStringLiteral("INSERT INTO T (ID, V) VALUES (5, 50)"));
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM T WHERE ID IN (4, 5)")).toInt(), 2);
}

} // namespace
