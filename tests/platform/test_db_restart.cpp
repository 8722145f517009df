// A server that goes away and comes back while the till writes: the test starts a private MariaDB server of its
// own (the scripts' kivo_db_start, in a temporary folder on a free port, so the shared test server is never
// disturbed), stops it for a moment during a loop of two-row units of work and starts it again. What failed
// meanwhile failed whole with a German text; afterwards the writes succeed on the same connection object; no
// write is lost, doubled or half-written.
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/query.h"
#include "tests/support/privateserver.h"

#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace kivo::db;
using kivo::test::PrivateServer;

namespace {

TEST(ServerRestart, WritesGoOnAfterTheServerIsBackAndNoneIsLostDoubledOrHalfWritten)
{
    PrivateServer server;
    ASSERT_TRUE(server.start());
    ConnectParams p;
    p.server = QStringLiteral("127.0.0.1");
    p.port = server.port();
    p.userName = QStringLiteral("kivo");
    p.password = QStringLiteral("kivo");
    p.connectTimeout = 2;
    {
        ConnectParams admin = p;
        admin.database.clear();
        Connection c;
        c.SetParams(admin);
        c.Connect();
        c.ExecSQL(QStringLiteral("CREATE DATABASE IF NOT EXISTS kt_restart"));
        c.ExecSQL(QStringLiteral("CREATE TABLE kt_restart.W (ID INT AUTO_INCREMENT PRIMARY KEY, SEQ INT NOT NULL, "
                                 "PART INT NOT NULL) ENGINE=InnoDB"));
    }
    p.database = QStringLiteral("kt_restart");

    enum Phase { Before, Down, After };
    std::atomic<int> phase{Before};
    std::atomic<bool> stop{false};
    std::atomic<int> okAfter{0}, okBefore{0}, failedWhileDown{0};
    std::mutex mutex;
    std::map<int, bool> outcome; // sequence number -> reported as written
    QString firstError;
    std::thread writer([&] {
        Connection c(QStringLiteral("restart_writer"));
        c.SetParams(p);
        c.Connect();
        for (int seq = 1; !stop && seq < 100000; ++seq) {
            bool ok = false;
            try {
                Transaction tx(c);
                c.ExecSQL(QStringLiteral("INSERT INTO W (SEQ, PART) VALUES (%1, 1)").arg(seq));
                c.ExecSQL(QStringLiteral("INSERT INTO W (SEQ, PART) VALUES (%1, 2)").arg(seq));
                tx.Commit();
                ok = true;
            } catch (const DbError &e) {
                std::lock_guard lock(mutex);
                if (firstError.isEmpty())
                    firstError = e.message();
                if (phase == Down)
                    ++failedWhileDown;
            }
            {
                std::lock_guard lock(mutex);
                outcome[seq] = ok;
            }
            if (ok)
                ++(phase == After ? okAfter : okBefore);
            QThread::msleep(10);
        }
    });
    while (okBefore < 20)
        QThread::msleep(10);
    phase = Down;
    EXPECT_TRUE(server.stop());
    QThread::msleep(1500);
    EXPECT_TRUE(server.start());
    phase = After;
    for (int i = 0; i < 3000 && okAfter < 30; ++i)
        QThread::msleep(10);
    stop = true;
    writer.join();

    EXPECT_GE(okAfter, 30) << "no write succeeded after the restart";
    EXPECT_GT(failedWhileDown, 0);
    EXPECT_TRUE(firstError.startsWith(QStringLiteral("Die Verbindung zur Datenbank"))) << firstError.toStdString();

    Connection check;
    check.SetParams(p);
    check.Connect();
    Query q(&check);
    q.SQL().SetText(QStringLiteral("SELECT SEQ, COUNT(*) AS N, SUM(PART) AS PARTS FROM W GROUP BY SEQ"));
    q.Open();
    std::map<int, std::pair<int, int>> stored;
    for (q.First(); !q.Eof(); q.Next())
        stored[int(q.FieldByName(QStringLiteral("SEQ")).AsInteger())] = {
            int(q.FieldByName(QStringLiteral("N")).AsInteger()), int(q.FieldByName(QStringLiteral("PARTS")).AsFloat())};
    int lost = 0, doubled = 0, half = 0;
    for (const auto &[seq, ok] : outcome) {
        const auto it = stored.find(seq);
        const int n = it == stored.end() ? 0 : it->second.first;
        if (ok && n == 0)
            ++lost;
        if (n > 2)
            ++doubled;
        if (n == 1 || (n == 2 && it->second.second != 3))
            ++half;
    }
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(doubled, 0);
    EXPECT_EQ(half, 0);
    for (const auto &[seq, row] : stored)
        EXPECT_TRUE(outcome.count(seq)) << "a row of an unknown write " << seq;
}

} // namespace
