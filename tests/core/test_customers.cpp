// Two tills give one new customer his numbers at the same moment: he gets one customer number and one debtor
// number, and both receipts carry them.
#include "core/kivoclients.h"
#include "core/kivocustomers.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "tests/support/testdb.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <thread>
#include <vector>

using namespace kivo;
using namespace Qt::StringLiterals;

namespace {

class CustomerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        qputenv("KIVO_COMMON_DOCUMENTS", (s_dir->path() + u"/documents"_s).toUtf8());
        qputenv("KIVO_COMMON_APPDATA", (s_dir->path() + u"/appdata"_s).toUtf8());
        s_db = new test::TestDatabase(u"customers"_s);
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        delete s_dir;
    }
    static db::ConnectParams params() { return s_db->connectParams(); }
    static inline test::TestDatabase *s_db = nullptr;
    static inline QTemporaryDir *s_dir = nullptr;
};

TEST_F(CustomerTest, TwoTillsNumberOneNewCustomer)
{
    constexpr int kTills = 2;
    qint64 lastNext = 0;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        s_db->exec(u"DELETE FROM ADRESSEN"_s);
        s_db->exec(u"DELETE FROM JOURNAL"_s);
        s_db->exec(u"INSERT INTO ADRESSEN (REC_ID, KUNNUM1, DEB_NUM, NAME1) VALUES (7, '0', 0, 'Neukunde')"_s);
        s_db->exec(u"INSERT INTO JOURNAL (REC_ID, QUELLE, QUELLE_SUB, TERM_ID) VALUES (1, 13, 2, 1), (2, 13, 2, 2)"_s);
        std::atomic<int> ready{0};
        std::vector<std::exception_ptr> failures(kTills);
        std::vector<std::thread> tills;
        for (int till = 0; till < kTills; ++till)
            tills.emplace_back([&, till] {
                try {
                    db::Connection conn;
                    conn.SetParams(params());
                    conn.Connect();
                    TKIVOClients clients(&conn);
                    conn.Connect();
                    clients.Settings.ActiveUser = u"kasse%1"_s.arg(till + 1);
                    ++ready;
                    while (ready.load() < kTills)
                        std::this_thread::yield();
                    customers::AssignCustomerNumbers(clients, 7);
                    // the receipt takes the numbers the address has now
                    std::unique_ptr<db::Query> a = customers::ReadAddress(conn, 7);
                    db::Sql u(&conn);
                    u.SQL().SetText(u"UPDATE JOURNAL SET KUN_NUM=:K, GEGENKONTO=:D WHERE REC_ID=:ID"_s);
                    u.ParamByName(u"K"_s).SetAsString(a->FieldByName(u"KUNNUM1"_s).AsString());
                    u.ParamByName(u"D"_s).SetAsInteger(a->FieldByName(u"DEB_NUM"_s).AsLargeInt());
                    u.ParamByName(u"ID"_s).SetAsInteger(till + 1);
                    u.Execute();
                } catch (...) {
                    failures[size_t(till)] = std::current_exception();
                    ++ready;
                }
            });
        for (std::thread &t : tills)
            t.join();
        for (const std::exception_ptr &f : failures)
            if (f)
                std::rethrow_exception(f);
        const QString kunnum = s_db->scalar(u"SELECT KUNNUM1 FROM ADRESSEN WHERE REC_ID=7"_s).toString();
        const qint64 deb = s_db->scalar(u"SELECT DEB_NUM FROM ADRESSEN WHERE REC_ID=7"_s).toLongLong();
        EXPECT_FALSE(customers::IsEmptyNumber(kunnum));
        EXPECT_NE(deb, 0);
        EXPECT_EQ(s_db->scalar(u"SELECT COUNT(DISTINCT CONCAT(KUN_NUM,'|',GEGENKONTO)) FROM JOURNAL"_s).toInt(), 1);
        EXPECT_EQ(s_db->scalar(u"SELECT KUN_NUM FROM JOURNAL WHERE REC_ID=2"_s).toString(), kunnum);
        // one draw of each range per new customer: the losing till gave its number back
        const qint64 next =
            s_db->scalar(u"SELECT VAL_INT2 FROM REGISTRY WHERE MAINKEY='MAIN\\\\NUMBERS' AND NAME='31'"_s).toLongLong();
        if (round > 0)
            EXPECT_EQ(next, lastNext + 1);
        lastNext = next;
    }
}

} // namespace
