// Number ranges against the private server: a missing range, the wrap after the maximum length, the sources that
// share one range, the number log, the masks, and a draw that fails without using up a number.
#include "core/kivochain.h"
#include "core/kivoclients.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "tests/support/tcprelay.h"
#include "tests/support/testdb.h"

#include <QSet>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// Texts in failure messages as text.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace kivo;
using kivo::test::TestDatabase;

namespace {

const QString kMain = QStringLiteral("MAIN\\NUMBERS");
const QString kReport = QStringLiteral("POS\\REPORTNUMBER");

class NumberRangeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dirs = new QTemporaryDir;
        qputenv("KIVO_COMMON_DOCUMENTS", (s_dirs->path() + QStringLiteral("/documents")).toUtf8());
        qputenv("KIVO_COMMON_APPDATA", (s_dirs->path() + QStringLiteral("/appdata")).toUtf8());
    }
    static void TearDownTestSuite() { delete s_dirs; }
    void SetUp() override
    {
        // A fresh database per test: the ranges start as the fixture sets them.
        m_db = std::make_unique<TestDatabase>(QStringLiteral("numbers"));
        m_conn = std::make_unique<db::Connection>();
        db::ConnectParams p;
        p.server = m_db->params().host;
        p.port = m_db->params().port;
        p.userName = m_db->params().user;
        p.password = m_db->params().password;
        p.database = m_db->name();
        m_conn->SetParams(p);
        m_clients = std::make_unique<TKIVOClients>(m_conn.get());
        m_conn->Connect();
        m_clients->Settings.ActiveUser = QStringLiteral("kasse");
        m_clients->Settings.ActiveUserName = QStringLiteral("Anna Schmidt");
    }
    void TearDown() override
    {
        m_clients.reset();
        m_conn.reset();
        m_db.reset();
    }
    QVariant rangeColumn(const QString &mainKey, const QString &name, const char *column) const
    {
        return m_db->scalar(
            QStringLiteral("SELECT %1 FROM REGISTRY WHERE MAINKEY='%2' AND NAME='%3'")
                .arg(QString::fromLatin1(column), QString(mainKey).replace(u'\\', QStringLiteral("\\\\")), name));
    }
    int logRows() const { return m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM NUMMERN_LOG")).toInt(); }

    static QTemporaryDir *s_dirs;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<db::Connection> m_conn;
    std::unique_ptr<TKIVOClients> m_clients;
};

QTemporaryDir *NumberRangeTest::s_dirs = nullptr;

TEST_F(NumberRangeTest, AMissingRangeStartsAtOne)
{
    EXPECT_EQ(m_clients->IncrementStringNumberRange(50, kMain, QString(), -1), QStringLiteral("000001"));
    EXPECT_EQ(rangeColumn(kMain, QStringLiteral("50"), "VAL_INT2").toLongLong(), 2);
    EXPECT_EQ(rangeColumn(kMain, QStringLiteral("50"), "VAL_CHAR").toString(), QStringLiteral("000000"));
    EXPECT_EQ(rangeColumn(kMain, QStringLiteral("50"), "VAL_INT3").toInt(), 6);
    EXPECT_EQ(rangeColumn(kMain, QStringLiteral("50"), "VAL_INT").toInt(), 50);
    EXPECT_EQ(m_clients->IncrementNumberRange(50, kMain, -1), 2);

    // A name given for the new row.
    EXPECT_EQ(m_clients->IncrementStringNumberRange(60, kMain, QStringLiteral("Kundennummern"), -1),
              QStringLiteral("000001"));
    EXPECT_EQ(rangeColumn(kMain, QStringLiteral("Kundennummern"), "VAL_INT").toInt(), 60);
    EXPECT_EQ(m_clients->IncrementNumberRange(60, kMain, -1), 2);

    // The mask of a missing source creates the range with next number 1.
    EXPECT_EQ(m_clients->GetNumberFormat(77), QStringLiteral("000000"));
    EXPECT_EQ(rangeColumn(kMain, QStringLiteral("77"), "VAL_INT2").toLongLong(), 1);
    EXPECT_EQ(m_clients->IncrementNumberRange(77, kMain, -1), 1);
}

TEST_F(NumberRangeTest, ANumberLongerThanTheMaximumIsTheLastBeforeOne)
{
    m_db->exec(QStringLiteral("UPDATE REGISTRY SET VAL_INT2=999999 WHERE MAINKEY='MAIN\\\\NUMBERS' AND NAME='22'"));
    EXPECT_EQ(m_clients->IncrementNumberRange(22, kMain, -1), 999999);
    EXPECT_EQ(m_clients->IncrementNumberRange(22, kMain, -1), 1000000);
    EXPECT_EQ(m_clients->IncrementNumberRange(22, kMain, -1), 1);
    EXPECT_EQ(m_clients->IncrementNumberRange(22, kMain, -1), 2);

    // Without a maximum length the range simply counts on.
    m_db->exec(QStringLiteral("UPDATE REGISTRY SET VAL_INT2=999999, VAL_INT3=NULL WHERE MAINKEY='MAIN\\\\NUMBERS' AND "
                              "NAME='2'"));
    EXPECT_EQ(m_clients->IncrementNumberRange(2, kMain, -1), 999999);
    EXPECT_EQ(m_clients->IncrementNumberRange(2, kMain, -1), 1000000);
    EXPECT_EQ(m_clients->IncrementNumberRange(2, kMain, -1), 1000001);
}

TEST_F(NumberRangeTest, SourcesElevenToNineteenShareRangeTenUnderMainNumbersOnly)
{
    m_db->exec(QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, VAL_INT, VAL_CHAR, VAL_INT2, VAL_INT3) VALUES "
                              "('MAIN\\\\NUMBERS', '10', 10, '000000', 500, 6)"));
    EXPECT_EQ(m_clients->IncrementNumberRange(15, kMain, -1), 500);
    EXPECT_EQ(m_clients->IncrementNumberRange(11, kMain, -1), 501);
    EXPECT_EQ(m_clients->IncrementNumberRange(19, kMain, -1), 502);
    EXPECT_EQ(m_clients->IncrementNumberRange(10, kMain, -1), 503);
    EXPECT_EQ(m_clients->IncrementNumberRange(20, kMain, -1), 1); // not in the shared band: its own new range
    EXPECT_TRUE(rangeColumn(kMain, QStringLiteral("15"), "VAL_INT").isNull());
    // Under the report numbers 15 is till 15's own closing number.
    EXPECT_EQ(m_clients->IncrementNumberRange(15, kReport, -1), 1);
    EXPECT_EQ(m_clients->IncrementNumberRange(15, kReport, -1), 2);
    EXPECT_EQ(rangeColumn(kReport, QStringLiteral("15"), "VAL_INT2").toLongLong(), 3);
    EXPECT_EQ(logRows(), 0); // none of these sources is logged
}

TEST_F(NumberRangeTest, LoggedSourcesAppendAChainedRow)
{
    EXPECT_EQ(m_clients->IncrementNumberRange(22, kMain, 4711), 1);
    EXPECT_EQ(m_clients->IncrementNumberRange(98, kMain, 12), 100007); // not logged
    EXPECT_EQ(m_clients->IncrementStringNumberRange(29, kMain, QString(), 4712), QStringLiteral("000001"));
    ASSERT_EQ(logRows(), 2);
    EXPECT_EQ(m_db->scalar(QStringLiteral("SELECT CONCAT_WS('|',QUELLE,JOURNAL_ID,NUMMER,ANGELEGT_NAME) FROM "
                                          "NUMMERN_LOG WHERE REC_ID=1"))
                  .toString(),
              QStringLiteral("22|4711|1|Anna Schmidt"));
    EXPECT_EQ(m_db->scalar(QStringLiteral("SELECT CONCAT_WS('|',QUELLE,JOURNAL_ID,NUMMER) FROM NUMMERN_LOG WHERE "
                                          "REC_ID=2"))
                  .toString(),
              QStringLiteral("29|4712|000001"));
    // The stored ANGELEGT is the time in the chain text.
    const QString first =
        ChainDecrypt(m_db->scalar(QStringLiteral("SELECT HASHSUM FROM NUMMERN_LOG WHERE REC_ID=1")).toString());
    const QString angelegt =
        m_db->scalar(QStringLiteral("SELECT DATE_FORMAT(ANGELEGT,'%Y-%m-%d %H:%i:%s') FROM NUMMERN_LOG WHERE REC_ID=1"))
            .toString();
    EXPECT_EQ(first, QStringLiteral("V1|22|4711|1|") + angelegt + QStringLiteral("|Anna Schmidt|$$"));
    const QString second =
        ChainDecrypt(m_db->scalar(QStringLiteral("SELECT HASHSUM FROM NUMMERN_LOG WHERE REC_ID=2")).toString());
    EXPECT_TRUE(second.endsWith(
        u'|' + ChainEncrypt(QStringLiteral("V1|1|22|4711|1|") + angelegt + QStringLiteral("|Anna Schmidt"))))
        << second.toStdString();

    // Without a display name the login name signs the row.
    m_clients->Settings.ActiveUserName.clear();
    m_clients->IncrementNumberRange(22, kMain, 4713);
    EXPECT_EQ(m_db->scalar(QStringLiteral("SELECT ANGELEGT_NAME FROM NUMMERN_LOG WHERE REC_ID=3")).toString(),
              QStringLiteral("kasse"));
}

TEST_F(NumberRangeTest, TheRangeMaskFormatsTheNumber)
{
    m_db->exec(QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, VAL_INT, VAL_CHAR, VAL_INT2, VAL_INT3) VALUES "
                              "('MAIN\\\\NUMBERS', '40', 40, '\"K\"0000', 7, 6), "
                              "('MAIN\\\\NUMBERS', '41', 41, '#,##0', 12345, 9), "
                              "('MAIN\\\\NUMBERS', '42', 42, NULL, 5, 6)"));
    struct Case
    {
        qint32 source;
        QString text;
        QString mask;
    };
    const QList<Case> cases{{31, QStringLiteral("10001"), QStringLiteral("0")},
                            {98, QStringLiteral("100007"), QStringLiteral("000000")},
                            {40, QStringLiteral("K0007"), QStringLiteral("\"K\"0000")},
                            {41, QStringLiteral("12.345"), QStringLiteral("#,##0")},
                            {42, QStringLiteral("5"), QString()}};
    for (const Case &c : cases) {
        EXPECT_EQ(m_clients->GetNumberFormat(c.source), c.mask) << c.source;
        EXPECT_EQ(m_clients->IncrementStringNumberRange(c.source, kMain, QString(), -1), c.text) << c.source;
    }
}

TEST_F(NumberRangeTest, AFailedDrawHandsOutNothing)
{
    // The number log cannot be written: the draw fails and the range stays where it was.
    m_db->exec(QStringLiteral("RENAME TABLE NUMMERN_LOG TO NUMMERN_LOG_WEG"));
    EXPECT_THROW(m_clients->IncrementNumberRange(22, kMain, 1), db::DbError);
    m_db->exec(QStringLiteral("RENAME TABLE NUMMERN_LOG_WEG TO NUMMERN_LOG"));
    EXPECT_EQ(rangeColumn(kMain, QStringLiteral("22"), "VAL_INT2").toLongLong(), 1);
    EXPECT_EQ(m_clients->IncrementNumberRange(22, kMain, 1), 1);

    // A draw inside a unit of work that is rolled back leaves range and log as they were.
    {
        db::Transaction tx(*m_conn);
        EXPECT_EQ(m_clients->IncrementNumberRange(22, kMain, 2), 2);
    }
    EXPECT_EQ(rangeColumn(kMain, QStringLiteral("22"), "VAL_INT2").toLongLong(), 2);
    EXPECT_EQ(logRows(), 1);
}

// Draws whose session is cut at their COMMIT (before it reaches the server, or after it ran there without its
// answer coming back) fail, and no number is ever handed out twice: not the closing number, not an article number.
TEST_F(NumberRangeTest, NumbersDrawnUnderCutsAtCommitNeverRepeat)
{
    test::TcpRelay relay(m_db->params().port);
    db::ConnectParams p = m_conn->Params();
    p.port = relay.port();
    db::Connection conn;
    conn.SetParams(p);
    TKIVOClients clients(&conn);
    conn.Connect();
    clients.Settings.ActiveUser = QStringLiteral("kasse");
    struct Range
    {
        QString mainKey;
        qint32 source;
    };
    const Range ranges[] = {{kReport, 1}, {kMain, 22}, {kMain, 3}};
    for (const Range &r : ranges) {
        QSet<qint64> handedOut;
        int failed = 0, cuts = relay.cuts();
        for (int i = 0; i < 12; ++i) {
            if (i % 3 == 1)
                relay.cutAt("COMMIT", i % 2 ? test::TcpRelay::Cut::BeforeSending : test::TcpRelay::Cut::AfterSending);
            try {
                const qint64 n = clients.IncrementNumberRange(r.source, r.mainKey, -1);
                EXPECT_FALSE(handedOut.contains(n)) << r.mainKey.toStdString() << " " << n << " handed out twice";
                handedOut.insert(n);
            } catch (const db::DbError &e) {
                ++failed;
                EXPECT_TRUE(e.connectionLost()) << e.message().toStdString();
            }
        }
        EXPECT_EQ(relay.cuts() - cuts, 4);
        EXPECT_EQ(failed, 4) << "a draw cut at its COMMIT was reported as done";
        EXPECT_EQ(handedOut.size(), 8);
        // every number handed out stands in its log (sources that keep one), and the range moved past it
        const qint64 next =
            m_db->scalar(QStringLiteral("SELECT VAL_INT2 FROM REGISTRY WHERE MAINKEY='%1' AND VAL_INT=%2")
                             .arg(QString(r.mainKey).replace(u'\\', QStringLiteral("\\\\")))
                             .arg(r.source))
                .toLongLong();
        for (qint64 n : std::as_const(handedOut))
            EXPECT_LT(n, next);
        if (r.source == 3 || r.source == 22)
            for (qint64 n : std::as_const(handedOut))
                EXPECT_EQ(
                    m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM NUMMERN_LOG WHERE QUELLE=%1 AND NUMMER='%2'")
                                     .arg(r.source)
                                     .arg(n))
                        .toInt(),
                    1);
    }
}

} // namespace
