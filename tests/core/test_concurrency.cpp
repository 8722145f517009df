// Two tills at the same moment, each with its own session in its own thread: numbers drawn from one range are
// never handed out twice, and appends to one chained log never fork the chain.
#include "core/kivochain.h"
#include "core/kivoclients.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/query.h"
#include "tests/support/testdb.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// Texts in failure messages as text.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace kivo;
using kivo::test::TestDatabase;

namespace {

constexpr int kTills = 2;

class ConcurrencyTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dirs = new QTemporaryDir;
        qputenv("KIVO_COMMON_DOCUMENTS", (s_dirs->path() + QStringLiteral("/documents")).toUtf8());
        qputenv("KIVO_COMMON_APPDATA", (s_dirs->path() + QStringLiteral("/appdata")).toUtf8());
        s_db = new TestDatabase(QStringLiteral("concurrency"));
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        delete s_dirs;
    }

    static db::ConnectParams params()
    {
        db::ConnectParams p;
        p.server = s_db->params().host;
        p.port = s_db->params().port;
        p.userName = s_db->params().user;
        p.password = s_db->params().password;
        p.database = s_db->name();
        return p;
    }

    // Runs work(till, connection) for every till in a thread of its own, each with a connection made, used and
    // closed in that thread; all start together. Rethrows the first failure.
    static void runTills(const std::function<void(int, db::Connection &)> &work)
    {
        std::atomic<int> ready{0};
        std::vector<std::exception_ptr> failures(kTills);
        std::vector<std::thread> threads;
        for (int till = 0; till < kTills; ++till) {
            threads.emplace_back([&, till] {
                try {
                    db::Connection conn;
                    conn.SetParams(params());
                    conn.Connect();
                    ++ready;
                    while (ready.load() < kTills)
                        std::this_thread::yield();
                    work(till, conn);
                } catch (...) {
                    failures[size_t(till)] = std::current_exception();
                    ++ready;
                }
            });
        }
        for (std::thread &t : threads)
            t.join();
        for (const std::exception_ptr &f : failures)
            if (f)
                std::rethrow_exception(f);
    }

    static QStringList column(const QString &sql)
    {
        QStringList out;
        db::Connection conn;
        conn.SetParams(params());
        conn.Connect();
        db::Query q(&conn);
        q.SQL().Add(sql);
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            out << q.Fields(0).AsString();
        return out;
    }

    static TestDatabase *s_db;
    static QTemporaryDir *s_dirs;
};

TestDatabase *ConcurrencyTest::s_db = nullptr;
QTemporaryDir *ConcurrencyTest::s_dirs = nullptr;

TEST_F(ConcurrencyTest, TwoTillsDrawingFromOneRangeNeverGetTheSameNumber)
{
    constexpr int kDraws = 500;
    std::vector<std::vector<qint64>> drawn(kTills);
    runTills([&](int till, db::Connection &conn) {
        TKIVOClients clients(&conn);
        conn.Connect();
        clients.Settings.ActiveUser = QStringLiteral("kasse%1").arg(till + 1);
        for (int i = 0; i < kDraws; ++i)
            drawn[size_t(till)].push_back(clients.IncrementNumberRange(22, QStringLiteral("MAIN\\NUMBERS"), i));
    });

    QSet<qint64> all;
    for (const auto &numbers : drawn)
        for (qint64 n : numbers)
            all.insert(n);
    EXPECT_EQ(all.size(), kTills * kDraws);
    EXPECT_EQ(*std::min_element(all.cbegin(), all.cend()), 1);
    EXPECT_EQ(*std::max_element(all.cbegin(), all.cend()), kTills * kDraws);
    EXPECT_EQ(
        s_db->scalar(QStringLiteral("SELECT VAL_INT2 FROM REGISTRY WHERE MAINKEY='MAIN\\\\NUMBERS' AND NAME='22'"))
            .toLongLong(),
        kTills * kDraws + 1);

    // Every number has its log row, and the log's chain holds: each value is the row's own text and the value of
    // the row before it, as the server rebuilds that row.
    const QStringList hashes = column(QStringLiteral("SELECT HASHSUM FROM NUMMERN_LOG ORDER BY REC_ID"));
    const QStringList own = column(QStringLiteral("SELECT CONCAT_WS('|','V1',QUELLE,JOURNAL_ID,NUMMER,ANGELEGT,"
                                                  "ANGELEGT_NAME) FROM NUMMERN_LOG ORDER BY REC_ID"));
    const QStringList rebuilt = column(QStringLiteral("SELECT CONCAT_WS('|','V1',REC_ID,QUELLE,JOURNAL_ID,NUMMER,"
                                                      "ANGELEGT,ANGELEGT_NAME) FROM NUMMERN_LOG ORDER BY REC_ID"));
    ASSERT_EQ(hashes.size(), kTills * kDraws);
    const QStringList numbers = column(QStringLiteral("SELECT NUMMER FROM NUMMERN_LOG"));
    EXPECT_EQ(QSet<QString>(numbers.cbegin(), numbers.cend()).size(), kTills * kDraws);
    for (int i = 0; i < hashes.size(); ++i) {
        const QString previous = i == 0 ? QStringLiteral("$$") : ChainEncrypt(rebuilt[i - 1]);
        ASSERT_EQ(ChainDecrypt(hashes[i]), own[i] + u'|' + previous) << "row " << i + 1;
    }
}

// A number drawn inside a longer unit of work (a booking) leaves its log row uncommitted until the unit ends.
// Another till appending meanwhile must wait for that unit (for the chain's lock, which the unit keeps, or for
// its row) and then chain to its row, or to the row before it when the unit is rolled back; reading the last
// committed row would fork the chain.
TEST_F(ConcurrencyTest, AnAppendWaitsForTheOpenUnitOfWorkOfAnotherTill)
{
    const QString mainKey = QStringLiteral("MAIN\\NUMBERS");
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "booking committed" : "booking rolled back");
        s_db->exec(QStringLiteral("TRUNCATE TABLE NUMMERN_LOG"));
        db::Connection a;
        a.SetParams(params());
        TKIVOClients tillA(&a);
        a.Connect();
        tillA.Settings.ActiveUser = QStringLiteral("kasse1");
        tillA.IncrementNumberRange(25, mainKey, 1); // a committed row to chain to

        std::atomic<bool> done{false};
        std::exception_ptr failure;
        {
            db::Transaction booking(a);
            tillA.IncrementNumberRange(25, mainKey, 2);
            std::thread tillB([&] {
                try {
                    db::Connection b;
                    b.SetParams(params());
                    TKIVOClients clients(&b);
                    b.Connect();
                    clients.Settings.ActiveUser = QStringLiteral("kasse2");
                    clients.IncrementNumberRange(29, mainKey, 3);
                } catch (...) {
                    failure = std::current_exception();
                }
                done = true;
            });
            struct Joiner
            {
                std::thread &thread;
                ~Joiner() { thread.join(); }
            } joiner{tillB};
            // Till B runs until it is held for the chain's lock or in its read of the newest log row (finishing
            // first is the fault).
            const QString waiting = QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB='%1' "
                                                   "AND ID <> CONNECTION_ID() AND (INFO LIKE '%GET_LOCK%' OR INFO "
                                                   "LIKE '%FROM   NUMMERN_LOG ORDER BY REC_ID DESC%')")
                                        .arg(s_db->name());
            while (!done && s_db->scalar(waiting).toInt() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (commit)
                booking.Commit();
            else
                booking.Rollback();
        }
        if (failure)
            std::rethrow_exception(failure);

        const QStringList hashes = column(QStringLiteral("SELECT HASHSUM FROM NUMMERN_LOG ORDER BY REC_ID"));
        const QStringList own = column(QStringLiteral("SELECT CONCAT_WS('|','V1',QUELLE,JOURNAL_ID,NUMMER,ANGELEGT,"
                                                      "ANGELEGT_NAME) FROM NUMMERN_LOG ORDER BY REC_ID"));
        const QStringList rebuilt = column(QStringLiteral("SELECT CONCAT_WS('|','V1',REC_ID,QUELLE,JOURNAL_ID,"
                                                          "NUMMER,ANGELEGT,ANGELEGT_NAME) FROM NUMMERN_LOG ORDER BY "
                                                          "REC_ID"));
        const QStringList journals = column(QStringLiteral("SELECT JOURNAL_ID FROM NUMMERN_LOG ORDER BY REC_ID"));
        EXPECT_EQ(journals, commit ? QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")})
                                   : QStringList({QStringLiteral("1"), QStringLiteral("3")}));
        for (int i = 0; i < hashes.size(); ++i) {
            const QString previous = i == 0 ? QStringLiteral("$$") : ChainEncrypt(rebuilt[i - 1]);
            EXPECT_EQ(ChainDecrypt(hashes[i]), own[i] + u'|' + previous) << "row " << i + 1;
        }
    }
    s_db->exec(QStringLiteral("TRUNCATE TABLE NUMMERN_LOG"));
}

// Two appends to one chain inside one unit of work of till A, with till B appending in between: the chain's lock
// stays with A until A's unit ends (A's first append holds the newest row until then), so A's second append takes
// it again at once and B follows after A's commit. Giving the lock back at the first append would leave B holding
// it while waiting for A's row, and A waiting for the lock.
TEST_F(ConcurrencyTest, TwoAppendsInOneUnitOfWorkKeepTheChainLockFromAnotherTill)
{
    const QString mainKey = QStringLiteral("MAIN\\NUMBERS");
    s_db->exec(QStringLiteral("TRUNCATE TABLE NUMMERN_LOG"));
    db::Connection a;
    a.SetParams(params());
    TKIVOClients tillA(&a);
    a.Connect();
    tillA.Settings.ActiveUser = QStringLiteral("kasse1");
    tillA.IncrementNumberRange(25, mainKey, 1);

    std::atomic<qint64> sessionB{0};
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    {
        db::Transaction booking(a);
        tillA.IncrementNumberRange(25, mainKey, 2);
        std::thread tillB([&] {
            try {
                db::Connection b;
                b.SetParams(params());
                TKIVOClients clients(&b);
                b.Connect();
                sessionB = b.SessionId();
                clients.Settings.ActiveUser = QStringLiteral("kasse2");
                clients.IncrementNumberRange(29, mainKey, 4);
            } catch (...) {
                failure = std::current_exception();
            }
            done = true;
        });
        struct Joiner
        {
            std::thread &thread;
            ~Joiner() { thread.join(); }
        } joiner{tillB};
        // Till B runs until it is held, for the chain's lock or in its read of the newest log row.
        while (!done && sessionB == 0)
            std::this_thread::yield();
        const auto heldB = [&] {
            return s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1 "
                                               "AND (INFO LIKE '%GET_LOCK%' OR INFO LIKE '%FROM   NUMMERN_LOG ORDER "
                                               "BY REC_ID DESC%')")
                                    .arg(sessionB.load()))
                       .toInt() == 1;
        };
        while (!done && !heldB())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(done) << "till B appended inside till A's open unit of work";
        ASSERT_NO_THROW(tillA.IncrementNumberRange(25, mainKey, 3));
        EXPECT_FALSE(done) << "till B appended inside till A's open unit of work";
        ASSERT_NO_THROW(booking.Commit());
    }
    if (failure)
        std::rethrow_exception(failure);

    const QStringList hashes = column(QStringLiteral("SELECT HASHSUM FROM NUMMERN_LOG ORDER BY REC_ID"));
    const QStringList own = column(QStringLiteral("SELECT CONCAT_WS('|','V1',QUELLE,JOURNAL_ID,NUMMER,ANGELEGT,"
                                                  "ANGELEGT_NAME) FROM NUMMERN_LOG ORDER BY REC_ID"));
    const QStringList rebuilt = column(QStringLiteral("SELECT CONCAT_WS('|','V1',REC_ID,QUELLE,JOURNAL_ID,NUMMER,"
                                                      "ANGELEGT,ANGELEGT_NAME) FROM NUMMERN_LOG ORDER BY REC_ID"));
    const QStringList journals = column(QStringLiteral("SELECT JOURNAL_ID FROM NUMMERN_LOG ORDER BY REC_ID"));
    EXPECT_EQ(journals,
              QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));
    ASSERT_EQ(hashes.size(), 4);
    for (int i = 0; i < hashes.size(); ++i) {
        const QString previous = i == 0 ? QStringLiteral("$$") : ChainEncrypt(rebuilt[i - 1]);
        EXPECT_EQ(ChainDecrypt(hashes[i]), own[i] + u'|' + previous) << "row " << i + 1;
    }
    // every take of the chain's lock was given back
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT IS_FREE_LOCK('%1')")
                               .arg(TKIVOChainLock::LockName(a, QStringLiteral("NUMMERN_LOG"))))
                  .toInt(),
              1);
    s_db->exec(QStringLiteral("TRUNCATE TABLE NUMMERN_LOG"));
}

// The two kinds of chain: V1 rows that chain to the server's text of their predecessor, envelope rows that carry
// the fields read out of their predecessor's value.
class ConcurrentChainTest : public ConcurrencyTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(ConcurrentChainTest, TwoTillsAppendingToOneLogLeaveAnUnbrokenChain)
{
    constexpr int kRows = 200;
    const QString table = QString::fromLatin1(GetParam());
    s_db->exec(QStringLiteral("TRUNCATE TABLE ") + table);
    runTills([&](int till, db::Connection &conn) {
        TKIVOJournalHash hash(&conn);
        for (int i = 0; i < kRows; ++i) {
            const QString remark = QStringLiteral("Kasse %1 Zeile %2").arg(till + 1).arg(i);
            if (table == QLatin1String("LOGIN")) {
                hash.AppendV1Row(table, QStringLiteral("V1|%1|%2|%3").arg(till + 1).arg(till + 1).arg(remark),
                                 [&](const QString &h) {
                                     db::Sql ins(&conn);
                                     ins.SQL().Add(
                                         QStringLiteral("INSERT INTO LOGIN SET MA_ID=:MA_ID,KASSEN_ID=:KASSEN_ID,"
                                                        "BEMERKUNG=:BEMERKUNG,HASHSUM=:HASHSUM"));
                                     ins.ParamByName(QStringLiteral("MA_ID")).SetAsInteger(till + 1);
                                     ins.ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(till + 1);
                                     ins.ParamByName(QStringLiteral("BEMERKUNG")).SetAsString(remark);
                                     ins.ParamByName(QStringLiteral("HASHSUM")).SetAsString(h);
                                     ins.Execute();
                                 });
            } else {
                hash.AppendEnvelopeRow(
                    table,
                    [&] {
                        db::Sql ins(&conn);
                        ins.SQL().Add(QStringLiteral("INSERT INTO KASSE_LOG (KASSEN_ID,QUELLE,BEMERKUNG,HASHSUM) "
                                                     "VALUES (:KASSEN_ID,1,:BEMERKUNG,'')"));
                        ins.ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(till + 1);
                        ins.ParamByName(QStringLiteral("BEMERKUNG")).SetAsString(remark);
                        ins.Execute();
                        return ins.LastInsertId();
                    },
                    [&](qint64 recId) { return QStringLiteral("@#1@|%1|%2|%3").arg(recId).arg(till + 1).arg(remark); });
            }
        }
    });

    const QStringList hashes =
        column(QStringLiteral("SELECT HASHSUM FROM ") + table + QStringLiteral(" ORDER BY REC_ID"));
    ASSERT_EQ(hashes.size(), kTills * kRows);
    if (table == QLatin1String("LOGIN")) {
        const QStringList own = column(QStringLiteral("SELECT CONCAT_WS('|','V1',MA_ID,KASSEN_ID,BEMERKUNG) FROM LOGIN "
                                                      "ORDER BY REC_ID"));
        const QStringList rebuilt =
            column(QStringLiteral("SELECT CONCAT_WS('|','V1',REC_ID,MA_ID,KASSEN_ID,LOGIN,LOGOUT,"
                                  "STANDORT,BEMERKUNG,MA_NAME) FROM LOGIN ORDER BY REC_ID"));
        for (int i = 0; i < hashes.size(); ++i) {
            const QString previous = i == 0 ? QStringLiteral("$$") : ChainEncrypt(rebuilt[i - 1]);
            ASSERT_EQ(ChainDecrypt(hashes[i]), own[i] + u'|' + previous) << "row " << i + 1;
        }
    } else {
        const QStringList fields = column(QStringLiteral("SELECT CONCAT_WS('|',REC_ID,KASSEN_ID,BEMERKUNG) FROM "
                                                         "KASSE_LOG ORDER BY REC_ID"));
        for (int i = 0; i < hashes.size(); ++i) {
            const QString expected =
                QStringLiteral("@#1@|") + fields[i] + (i == 0 ? QString() : QStringLiteral("|@#2@|") + fields[i - 1]);
            ASSERT_EQ(ChainDecrypt(hashes[i]), expected) << "row " << i + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Logs, ConcurrentChainTest, ::testing::Values("LOGIN", "KASSE_LOG"));

} // namespace
