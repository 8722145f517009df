// What the till is told is what is stored: a booking or cancellation whose session goes after its COMMIT is
// reported done, and the TSE's answer kept on the workstation reaches TSE_LOG when the session is back; a start
// row the database refuses is kept so the finish finds it; a till killed between the TSE's answer and its row
// leaves the answer for the next start; a drawer row lost with the session is written later with its moment.
// The session is cut with the test relay, which can make the server "go away" at a chosen statement.
#include "tests/fiscal/kassefixture.h"
#include "tests/support/tcprelay.h"

#include "core/kivochain.h"
#include "core/kivokept.h"
#include "core/kivokeptrows.h"

#include <QProcess>
#include <QThread>
#include <csignal>

using namespace kivo;
using namespace kivo::test;

namespace {

class Kept : public KasseTest
{
protected:
    void SetUp() override
    {
        KasseTest::SetUp();
        // the module talks to the server through the relay
        m_relay = std::make_unique<TcpRelay>(s_db->params().port);
        db::ConnectParams p = s_db->connectParams();
        p.port = m_relay->port();
        p.connectTimeout = 2;
        m_dm->Connection.Disconnect();
        m_dm->Connection.SetParams(p);
        m_dm->Connection.Connect();
        // nothing a test before left behind
        m_dm->WriteKeptRows();
    }
    void TearDown() override
    {
        m_relay->up();
        KasseTest::TearDown();
        m_relay.reset();
    }
    // The till starts again on this workstation (a new data module, straight to the server).
    void restartTill()
    {
        DM1 = nullptr;
        m_dm->frmSettings = nullptr;
        m_settings.reset();
        m_dm.reset();
        m_dm = std::make_unique<TDM1>();
        connectModule(*m_dm);
        m_dm->SetDialogs(nullptr, &m_dialog, &m_boxes);
        m_dm->MainWindow = &m_window;
        m_settings = std::make_unique<TTillSettings>(*m_dm->Clients, m_host);
        ASSERT_NO_FATAL_FAILURE(setUpTillOne(*m_settings));
        m_dm->frmSettings = m_settings.get();
        DM1 = m_dm.get();
    }
    // Till 1 as a process of its own, through the relay.
    std::unique_ptr<QProcess> startTill()
    {
        auto till = std::make_unique<QProcess>();
        till->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        till->start(QStringLiteral(KIVO_TEST_TILL), {s_db->name(), QStringLiteral("1"), QStringLiteral("D"),
                                                     QStringLiteral("KASSE1M1"), QString::number(m_relay->port())});
        EXPECT_TRUE(till->waitForStarted(10000));
        return till;
    }
    // Sends a command line to the till; its answer line.
    static QByteArray tell(QProcess &till, const QString &command)
    {
        till.write(command.toLatin1() + '\n');
        if (!till.waitForBytesWritten(10000))
            return {};
        while (!till.canReadLine())
            if (!till.waitForReadyRead(30000))
                return {};
        return till.readLine().trimmed();
    }
    // Sends a command line and kills the till once the relay holds the statement it waits at.
    void killAt(QProcess &till, const QString &command, const QByteArray &statement)
    {
        m_relay->holdAt(statement);
        till.write(command.toLatin1() + '\n');
        ASSERT_TRUE(till.waitForBytesWritten(10000));
        for (int i = 0; i < 600 && !m_relay->held(); ++i)
            QThread::msleep(50);
        ASSERT_TRUE(m_relay->held());
        ::kill(pid_t(till.processId()), SIGKILL);
        till.waitForFinished(10000);
    }
    static QList<quint64> openInTse()
    {
        WormStore store(QStringLiteral("D"));
        return store.transaction_listStartedTransactions("KASSE1M1");
    }
    static int rows(const QString &where)
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM TSE_LOG WHERE ") + where);
    }
    std::unique_ptr<TcpRelay> m_relay;
};

struct CutPoint
{
    const char *statement; // where the server goes away after the booking's COMMIT
    const char *what;
};

class KeptBooking : public Kept, public ::testing::WithParamInterface<CutPoint>
{
};

} // namespace

TEST_P(KeptBooking, ABookingWhoseSessionGoesAfterItsCommitIsReportedBookedAndItsEndRowFollows)
{
    const qint32 id = makeReceipt({{.article = 1, .quantity = 2, .price = 0.59, .text = "Mineralwasser"},
                                   {.article = 3, .quantity = 1, .price = 2.29, .code = 2, .text = "Brot"}});
    m_dm->StartTransaction(32, id);
    ASSERT_EQ(rows(QStringLiteral("JOURNAL_ID=%1 AND TYP_FLAG='S'").arg(id)), 1);
    const qint64 range = nextNumber(22);
    m_relay->goDownAt(GetParam().statement);
    TKIVOKasse k(m_dm.get());
    auto h = header(id);
    QString number;
    ASSERT_NO_THROW(number = k.BookReceipt(*h, 1, 5.0, 1, ntNormal, false)) << GetParam().what;
    EXPECT_TRUE(m_relay->down()) << "the server never went away";
    // told booked, and it is booked; the end row waits on this workstation
    EXPECT_EQ(number, QString::number(range)) << m_dialog.texts.join(u'|').toStdString();
    EXPECT_EQ(journal(id, "QUELLE").toInt(), 3);
    EXPECT_EQ(journal(id, "VRENUM"), number);
    EXPECT_EQ(rows(QStringLiteral("JOURNAL_ID=%1 AND TYP_FLAG='E'").arg(id)), 0);
    EXPECT_EQ(m_dm->KeptRowCount(), 1);

    // the session is back: the next occasion writes the row, once
    m_relay->up();
    EXPECT_TRUE(m_dm->WriteKeptRows());
    EXPECT_TRUE(m_dm->WriteKeptRows());
    EXPECT_EQ(m_dm->KeptRowCount(), 0);
    ASSERT_EQ(rows(QStringLiteral("JOURNAL_ID=%1 AND TYP_FLAG='E'").arg(id)), 1);
    EXPECT_EQ(tseEnd(id, "BON_TYP"), QStringLiteral("Beleg"));
    EXPECT_EQ(tseEnd(id, "TSE_TA_FEHLER"), QString());
    EXPECT_GT(tseEnd(id, "TSE_TA_SIGZ").toInt(), 0);
    EXPECT_FALSE(tseEnd(id, "TSE_TA_SIG").isEmpty());
    EXPECT_EQ(tseEnd(id, "TSE_TA_VORGANGSDATEN"), QStringLiteral("Beleg^1.18_2.29_0.00_0.00_0.00^3.47:Bar"));
    EXPECT_EQ(tseEnd(id, "TSE_TANR"),
              text(QStringLiteral("SELECT TSE_TANR FROM TSE_LOG WHERE JOURNAL_ID=%1 AND TYP_FLAG='S'").arg(id)));
}

INSTANTIATE_TEST_SUITE_P(AfterTheCommit, KeptBooking,
                         ::testing::Values(CutPoint{"SELECT TSE_TANR",
                                                    "the start row's look-up fails: the finish is made later"},
                                           CutPoint{"INSERT INTO TSE_LOG", "the TSE has signed: its answer is kept"}));

TEST_F(Kept, ACancellationWhoseSessionGoesAfterItsCommitIsReportedDone)
{
    const qint32 id = makeReceipt({{.article = 1, .quantity = 1, .price = 0.59, .text = "Mineralwasser"}});
    ASSERT_FALSE(book(id).isEmpty());
    m_relay->goDownAt("INSERT INTO TSE_LOG");
    TKIVOKasse k(m_dm.get());
    k.SetRecordId(id);
    qint32 storno = -1;
    ASSERT_NO_THROW(storno = k.CancelReceipt(false));
    EXPECT_GT(storno, 0) << m_boxes.errors.join(u'|').toStdString();
    EXPECT_EQ(journal(storno, "QUELLE").toInt(), 3);
    m_relay->up();
    EXPECT_TRUE(m_dm->WriteKeptRows());
    // its start row and its end row, one transaction
    EXPECT_EQ(rows(QStringLiteral("JOURNAL_ID=%1 AND TYP_FLAG='S'").arg(storno)), 1);
    EXPECT_EQ(rows(QStringLiteral("JOURNAL_ID=%1 AND TYP_FLAG='E'").arg(storno)), 1);
    EXPECT_EQ(tseEnd(storno, "TSE_TA_FEHLER"), QString());
    EXPECT_EQ(tseEnd(storno, "TSE_TANR"),
              text(QStringLiteral("SELECT TSE_TANR FROM TSE_LOG WHERE JOURNAL_ID=%1 AND TYP_FLAG='S'").arg(storno)));
}

TEST_F(Kept, AStartRowTheDatabaseRefusesIsKeptAndTheFinishFindsIt)
{
    const qint32 id = makeReceipt({{.article = 1, .quantity = 1, .price = 0.59, .text = "Mineralwasser"}});
    m_relay->goDownAt("INSERT INTO TSE_LOG");
    ASSERT_NO_THROW(m_dm->StartTransaction(32, id));
    EXPECT_EQ(rows(QStringLiteral("JOURNAL_ID=%1").arg(id)), 0);
    EXPECT_EQ(m_dm->KeptRowCount(), 1);
    m_relay->up();
    TKIVOKasse k(m_dm.get());
    auto h = header(id);
    EXPECT_FALSE(k.BookReceipt(*h, 1, 0, 1, ntNormal, false).isEmpty());
    // the kept start row went first; the finish found its transaction (no 4104)
    EXPECT_EQ(rows(QStringLiteral("JOURNAL_ID=%1 AND TYP_FLAG='S'").arg(id)), 1);
    EXPECT_EQ(tseEnd(id, "TSE_TA_FEHLER"), QString());
    EXPECT_GT(tseEnd(id, "TSE_TANR").toInt(), 0);
    EXPECT_EQ(m_dm->KeptRowCount(), 0);
}

TEST_F(Kept, ADrawerRowLostWithTheSessionIsWrittenLaterWithTheMomentOfTheOpening)
{
    const QDateTime opened(QDate(2026, 12, 24), QTime(11, 47, 13));
    m_dm->Clock = [opened] { return opened; };
    m_relay->goDownAt("INSERT INTO KASSE_LOG");
    ASSERT_NO_THROW(m_dm->LogKasseKept(2, QStringLiteral("Kassenlade manuell geöffnet")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM KASSE_LOG WHERE DATUM='2026-12-24 11:47:13'")), 0);
    m_relay->up();
    m_dm->Clock = [] { return QDateTime(QDate(2026, 12, 24), QTime(12, 0, 0)); };
    EXPECT_TRUE(m_dm->WriteKeptRows());
    EXPECT_TRUE(m_dm->WriteKeptRows());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM KASSE_LOG WHERE DATUM='2026-12-24 11:47:13' AND QUELLE=2 "
                                   "AND KASSEN_ID=1 AND BEMERKUNG='Kassenlade manuell geöffnet' AND HASHSUM<>''")),
              1);
}

// A drawer row whose session goes at a COMMIT, with another opening of the same till in the same second already
// stored (a busy till opens its drawer several times a second): the row reaches KASSE_LOG exactly once, whether
// the COMMIT ran or not, and whether it was the first write's or the write-back's.
struct DrawerCut
{
    const char *what;
    bool firstWriteFailsBeforeCommit; // the server goes away at the row's INSERT; the cut then meets the write-back
    TcpRelay::Cut cut;
};

class KeptDrawerRow : public Kept, public ::testing::WithParamInterface<DrawerCut>
{
};

TEST_P(KeptDrawerRow, ADrawerRowWhoseCommitIsCutStandsOnceBesideAnotherOfTheSameSecond)
{
    const DrawerCut &c = GetParam();
    const QDateTime opened(QDate(2026, 12, 23), QTime(9, 15, 7));
    m_dm->Clock = [opened] { return opened; };
    const QString text = QStringLiteral("Kassenlade über Bondrucker geöffnet");
    const QString rows = QStringLiteral("SELECT COUNT(*) FROM KASSE_LOG WHERE DATUM='2026-12-23 09:15:07' AND QUELLE=1 "
                                        "AND KASSEN_ID=1");
    const int before = count(rows);
    m_dm->LogKasseKept(1, text);
    ASSERT_EQ(count(rows), before + 1);
    if (c.firstWriteFailsBeforeCommit) {
        m_relay->goDownAt("INSERT INTO KASSE_LOG");
        ASSERT_NO_THROW(m_dm->LogKasseKept(1, text));
        m_relay->up();
        ASSERT_EQ(count(rows), before + 1);
    }
    const int cuts = m_relay->cuts();
    m_relay->cutAt("COMMIT", c.cut);
    if (c.firstWriteFailsBeforeCommit)
        EXPECT_FALSE(m_dm->WriteKeptRows()) << c.what;
    else
        ASSERT_NO_THROW(m_dm->LogKasseKept(1, text));
    EXPECT_EQ(m_relay->cuts(), cuts + 1) << c.what;
    EXPECT_EQ(m_dm->KeptRowCount(), 1) << c.what;
    EXPECT_TRUE(m_dm->WriteKeptRows()) << c.what;
    EXPECT_TRUE(m_dm->WriteKeptRows()) << c.what;
    EXPECT_EQ(m_dm->KeptRowCount(), 0) << c.what;
    EXPECT_EQ(count(rows), before + 2) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    AtTheCommit, KeptDrawerRow,
    ::testing::Values(DrawerCut{"the row's COMMIT never reached the server", false, TcpRelay::Cut::BeforeSending},
                      DrawerCut{"the row's COMMIT ran, its answer was lost", false, TcpRelay::Cut::AfterSending},
                      DrawerCut{"the write-back's COMMIT never reached the server", true,
                                TcpRelay::Cut::BeforeSending},
                      DrawerCut{"the write-back's COMMIT ran, its answer was lost", true, TcpRelay::Cut::AfterSending}),
    [](const ::testing::TestParamInfo<DrawerCut> &info) {
        return std::string(info.param.firstWriteFailsBeforeCommit ? "WriteBack" : "FirstWrite") +
               (info.param.cut == TcpRelay::Cut::BeforeSending ? "CommitNotRun" : "AnswerLost");
    });

// The till as a process of its own is killed while the row of its TSE's answer is on the way: the next start of
// the till writes it.
TEST_F(Kept, ATillKilledBetweenTheTseAnswerAndItsRowWritesTheRowAtItsNextStart)
{
    const qint32 id = makeReceipt({{.article = 1, .quantity = 1, .price = 0.59, .text = "Mineralwasser"}});
    std::unique_ptr<QProcess> till = startTill();
    ASSERT_EQ(tell(*till, QStringLiteral("start %1").arg(id)), QByteArray("started"));
    ASSERT_NO_FATAL_FAILURE(killAt(*till, QStringLiteral("book %1").arg(id), "INSERT INTO TSE_LOG"));
    // booked, signed by the TSE, no end row
    EXPECT_EQ(journal(id, "QUELLE").toInt(), 3);
    EXPECT_EQ(rows(QStringLiteral("JOURNAL_ID=%1 AND TYP_FLAG='E'").arg(id)), 0);

    // the next start of till 1 on this workstation
    ASSERT_NO_FATAL_FAILURE(restartTill());
    EXPECT_EQ(m_dm->KeptRowCount(), 1);
    EXPECT_TRUE(m_dm->WriteKeptRows());
    ASSERT_EQ(rows(QStringLiteral("JOURNAL_ID=%1 AND TYP_FLAG='E'").arg(id)), 1);
    EXPECT_EQ(tseEnd(id, "TSE_TA_FEHLER"), QString());
    EXPECT_GT(tseEnd(id, "TSE_TA_SIGZ").toInt(), 0);
}

// At start-up (and before a Z closing) the till compares its client's open transactions in the TSE with TSE_LOG
// and what it keeps: a kept answer gets its end row, a transaction whose receipt was booked since is finished as
// its booking, one of a still open receipt stays open, and one nobody knows is ended as an abort, with the reason.
TEST_F(Kept, TheComparisonWithTheTseEndsWhatALostSessionOrAKilledTillLeftOpen)
{
    m_dm->ReconcileTSE();
    ASSERT_TRUE(openInTse().isEmpty());
    // booked, and the till killed before its finish reached the TSE
    const qint32 booked = makeReceipt({{.article = 1, .quantity = 2, .price = 0.59, .text = "Mineralwasser"},
                                       {.article = 3, .quantity = 1, .price = 2.29, .code = 2, .text = "Brot"}});
    {
        std::unique_ptr<QProcess> till = startTill();
        ASSERT_EQ(tell(*till, QStringLiteral("start %1").arg(booked)), QByteArray("started"));
        ASSERT_NO_FATAL_FAILURE(killAt(*till, QStringLiteral("book %1").arg(booked), "SELECT TSE_TANR"));
    }
    ASSERT_EQ(journal(booked, "QUELLE").toInt(), 3);
    // a receipt still open
    const qint32 open = makeReceipt({{.article = 1, .quantity = 1, .price = 0.59, .text = "Mineralwasser"}});
    m_dm->StartTransaction(32, open);
    // a transaction the TSE started whose start row never came (the till went at once)
    quint64 unknown = 0;
    {
        WormStore store(QStringLiteral("D"));
        unknown = store.transaction_start("KASSE1M1", "Kassenbeleg-V1").transactionNumber;
    }
    // a finish the TSE signed whose row the session lost
    const qint32 signedOnly = makeReceipt({{.article = 1, .quantity = 1, .price = 0.59, .text = "Mineralwasser"}});
    m_dm->StartTransaction(32, signedOnly);
    m_relay->goDownAt("INSERT INTO TSE_LOG");
    {
        TKIVOKasse k(m_dm.get());
        auto h = header(signedOnly);
        ASSERT_FALSE(k.BookReceipt(*h, 1, 0, 1, ntNormal, false).isEmpty());
    }
    m_relay->up();
    const qint32 openTanr = text(QStringLiteral("SELECT TSE_TANR FROM TSE_LOG WHERE JOURNAL_ID=%1").arg(open)).toInt();
    ASSERT_EQ(openInTse().size(), 3);

    // the next start of till 1
    ASSERT_NO_FATAL_FAILURE(restartTill());
    EXPECT_EQ(m_dm->ReconcileTSE(), 2);
    EXPECT_EQ(m_dm->KeptRowCount(), 0);
    EXPECT_EQ(openInTse(), QList<quint64>{quint64(openTanr)});
    // the kept answer
    EXPECT_EQ(rows(QStringLiteral("JOURNAL_ID=%1 AND TYP_FLAG='E'").arg(signedOnly)), 1);
    EXPECT_EQ(tseEnd(signedOnly, "TSE_TA_FEHLER"), QString());
    // the booking, as its own finish would have signed it
    ASSERT_EQ(rows(QStringLiteral("JOURNAL_ID=%1 AND TYP_FLAG='E'").arg(booked)), 1);
    EXPECT_EQ(tseEnd(booked, "BON_TYP"), QStringLiteral("Beleg"));
    EXPECT_EQ(tseEnd(booked, "TSE_TA_FEHLER"), QString());
    EXPECT_EQ(tseEnd(booked, "TSE_TA_VORGANGSDATEN"), QStringLiteral("Beleg^1.18_2.29_0.00_0.00_0.00^3.47:Bar"));
    EXPECT_GT(tseEnd(booked, "TSE_TA_SIGZ").toInt(), 0);
    // the unknown one: an abort with its reason
    EXPECT_EQ(text(QStringLiteral("SELECT BON_TYP FROM TSE_LOG WHERE TYP_FLAG='E' AND TSE_TANR=%1").arg(unknown)),
              QStringLiteral("AVBelegabbruch"));
    EXPECT_FALSE(
        text(QStringLiteral("SELECT TSE_TA_FEHLER FROM TSE_LOG WHERE TYP_FLAG='E' AND TSE_TANR=%1").arg(unknown))
            .isEmpty());
    EXPECT_GT(
        text(QStringLiteral("SELECT TSE_TA_SIGZ FROM TSE_LOG WHERE TYP_FLAG='E' AND TSE_TANR=%1").arg(unknown)).toInt(),
        0);
    // the open receipt's transaction is still there for its booking
    EXPECT_EQ(m_dm->ReconcileTSE(), 0);
}

// The sales window writes a booked header's number, change and hash columns after the booking; when the session
// has gone by then they are kept, and the write-back computes the hash over the stored rows.
TEST_F(Kept, ABookedHeadersHashColumnsFollowWhenTheSessionIsBack)
{
    const qint32 id = makeReceipt({{.article = 1, .quantity = 1, .price = 0.59, .text = "Mineralwasser"}});
    const QString number = book(id);
    ASSERT_FALSE(number.isEmpty());
    exec(QStringLiteral("UPDATE JOURNAL SET HASHSUM='', GEAEND_NAME='' WHERE REC_ID=%1").arg(id));
    m_dm->KeepBookedHeader(id, number, QDateTime(QDate(2026, 12, 24), QTime(0, 0)), QStringLiteral("Klaus Becker"), 1);
    EXPECT_EQ(m_dm->KeptRowCount(), 1);
    EXPECT_TRUE(m_dm->WriteKeptRows());
    EXPECT_EQ(journal(id, "GEAEND_NAME"), QStringLiteral("Klaus Becker"));
    EXPECT_EQ(journal(id, "VRENUM"), number);
    m_dm->ClassInstance();
    m_dm->HashClass->SetJournalID(id);
    EXPECT_FALSE(journal(id, "HASHSUM").isEmpty());
    EXPECT_EQ(journal(id, "HASHSUM"), m_dm->HashClass->Hash());
}

// A till that ends after its finish went to the TSE and before the answer was kept: the finish was kept before it
// was sent, and the next start takes the answer from the TSE (its last answer for the client).
TEST_F(Kept, AFinishSignedWhileTheTillEndedGetsItsAnswerFromTheTse)
{
    const qint32 id = makeReceipt({{.article = 1, .quantity = 1, .price = 0.59, .text = "Mineralwasser"}});
    m_dm->StartTransaction(32, id);
    const TTransData start = m_dm->GetTransactionData(id, 32);
    ASSERT_GT(start.TransNr, 0);
    const QString data = QStringLiteral("Beleg^0.59_0.00_0.00_0.00_0.00^0.59:Bar");
    // what the till kept, then the TSE signed; the till went before it kept the answer
    TKIVOKept::TFinish f{id, 32, 1, {}, QString(), ptBeleg, -1, true, start, data};
    const TDM1::TKeptMoment moment{QDateTime(QDate(2026, 12, 24), QTime(10, 0, 0)), 1, QStringLiteral("Klaus Becker")};
    TKIVOKeptRows().Keep(TKIVOKeptRows::Tenant(m_dm->Connection.Params()), 1, TKIVOKeptRows::kTseFinish,
                         TKIVOKept::SentFinishToJson(f, moment));
    TransactionResult signedBy;
    {
        WormStore store(QStringLiteral("D"));
        signedBy = store.transaction_finish("KASSE1M1", quint64(start.TransNr), data, "Kassenbeleg-V1");
    }
    ASSERT_NO_FATAL_FAILURE(restartTill());
    EXPECT_TRUE(m_dm->WriteKeptRows());
    EXPECT_EQ(m_dm->KeptRowCount(), 0);
    ASSERT_EQ(rows(QStringLiteral("JOURNAL_ID=%1 AND TYP_FLAG='E'").arg(id)), 1);
    EXPECT_EQ(tseEnd(id, "TSE_TA_SIGZ").toLongLong(), signedBy.signatureCounter);
    EXPECT_EQ(tseEnd(id, "TSE_TA_SIG"), QString::fromLatin1(signedBy.signature));
    EXPECT_EQ(tseEnd(id, "TSE_TA_ENDE").toLongLong(), signedBy.logTime);
    EXPECT_EQ(tseEnd(id, "TSE_TA_VORGANGSDATEN"), data);
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM TSE_LOG WHERE JOURNAL_ID=%1 AND BON_ENDE='2026-12-24 10:00:00'")
                  .arg(id)),
        1);
    EXPECT_EQ(tseEnd(id, "TSE_TA_FEHLER"), QString());
}
