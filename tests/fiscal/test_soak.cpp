// A soak of several tills: each a process of its own (kivo_testtill) booking random receipts against a private
// server that is stopped and started again now and then, while one till after the other is killed and started
// again. Afterwards every till starts once more (writing what it kept and comparing its TSE with TSE_LOG), and
// what each till was told is held against what is stored: nothing told booked is missing, nothing told failed is
// booked, no receipt number is doubled, every TSE transaction has its end row (but those of receipts still open),
// and the TSE_LOG and KASSE_LOG chains do not fork.
//
// Short by default; KIVO_SOAK_SECONDS (and KIVO_SOAK_TILLS) make it longer (README, developer notes). It prints
// its figures.
#include "tests/support/privateserver.h"
#include "tests/support/testdb.h"
#include "tests/support/tillrig.h"
#include "tests/support/tserig.h"

#include "core/kivochain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>
#include <QThread>
#include <csignal>
#include <iostream>

using namespace kivo;
using namespace kivo::test;

namespace {

int setting(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariable(name).toInt(&ok);
    return ok && v > 0 ? v : fallback;
}

struct Till
{
    int number = 0;
    QString letter, client, out;
    std::unique_ptr<QProcess> process;
};

// The envelope chain of a log table: every row's value is the one its own text and the row before give.
int forks(QSqlDatabase &db, const QString &table)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT HASHSUM FROM %1 ORDER BY REC_ID").arg(table)))
        return -1;
    int bad = 0;
    QString previous;
    bool first = true;
    while (q.next()) {
        const QString hash = q.value(0).toString();
        const QString text = ChainDecrypt(hash);
        const qsizetype at = text.indexOf(QLatin1String(kEnvelopePrevious));
        const QString own = at < 0 ? text : text.left(at);
        if (!first && EnvelopeHash(previous, own) != hash)
            ++bad;
        previous = hash;
        first = false;
    }
    return bad;
}

} // namespace

TEST(Soak, TillsBookingWhileTheServerGoesAndTillsAreKilledAreToldWhatIsStored)
{
    const int seconds = setting("KIVO_SOAK_SECONDS", 20);
    const int tills = setting("KIVO_SOAK_TILLS", 3);
    std::unique_ptr<QTemporaryDir> dirs(makeSuiteFolders());
    PrivateServer server;
    ASSERT_TRUE(server.start());
    qputenv("KIVO_TEST_DB_PORT", QByteArray::number(server.port()));
    TestDatabase db(QStringLiteral("soak"));
    TseRig tse;
    std::vector<Till> till(static_cast<size_t>(tills));
    for (int i = 0; i < tills; ++i) {
        Till &t = till[size_t(i)];
        t.number = i + 1;
        t.letter = QString(QLatin1Char(char('D' + i)));
        t.client = QStringLiteral("KASSE%1M1").arg(t.number);
        t.out = dirs->filePath(QStringLiteral("till%1.txt").arg(t.number));
        tse.make(t.letter, {t.client});
    }
    QElapsedTimer clock;
    clock.start();
    const qint64 end = qint64(seconds) * 1000;
    int seed = 1;
    const auto launch = [&](Till &t) {
        const qint64 left = std::max<qint64>(1, (end - clock.elapsed()) / 1000);
        t.process = std::make_unique<QProcess>();
        t.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        t.process->setStandardOutputFile(QProcess::nullDevice());
        t.process->start(QStringLiteral(KIVO_TEST_TILL),
                         {db.name(), QString::number(t.number), t.letter, t.client, QString::number(server.port()),
                          QStringLiteral("soak"), t.out, QString::number(left), QString::number(seed++)});
        EXPECT_TRUE(t.process->waitForStarted(10000));
    };
    for (Till &t : till)
        launch(t);

    // the server goes away every few seconds for a moment; a till is killed in between and started again
    int stops = 0, kills = 0;
    const qint64 serverEvery = std::max<qint64>(4000, end / 4);
    const qint64 killEvery = std::max<qint64>(3000, end / 5);
    qint64 nextStop = serverEvery, nextKill = killEvery / 2;
    while (clock.elapsed() < end - 1500) {
        if (clock.elapsed() >= nextStop) {
            ASSERT_TRUE(server.stop());
            QThread::msleep(300);
            ASSERT_TRUE(server.start());
            ++stops;
            nextStop += serverEvery;
        }
        if (clock.elapsed() >= nextKill) {
            Till &t = till[size_t(kills % tills)];
            QThread::msleep(QRandomGenerator::global()->bounded(200));
            ::kill(pid_t(t.process->processId()), SIGKILL);
            t.process->waitForFinished(10000);
            ++kills;
            launch(t);
            nextKill += killEvery;
        }
        QThread::msleep(50);
    }
    for (Till &t : till)
        EXPECT_TRUE(t.process->waitForFinished(120000)) << "till " << t.number << " did not end";

    // every till starts once more: what it kept is written, its TSE compared with TSE_LOG
    int keptLeft = 0, finishedAtStart = 0;
    for (Till &t : till) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(KIVO_TEST_TILL),
                {db.name(), QString::number(t.number), t.letter, t.client, QString::number(server.port())});
        ASSERT_TRUE(p.waitForStarted(10000));
        p.write("settle\nquit\n");
        p.waitForBytesWritten(10000);
        ASSERT_TRUE(p.waitForFinished(120000));
        const QList<QByteArray> answer = p.readAllStandardOutput().trimmed().split(' ');
        ASSERT_EQ(answer.size(), 3) << "till " << t.number;
        keptLeft += answer.at(1).toInt();
        finishedAtStart += answer.at(2).toInt();
    }

    // what each till was told against what is stored
    QSqlDatabase c = db.connection();
    c.close(); // its session went with the server
    ASSERT_TRUE(c.open());
    const auto scalar = [&](const QString &sql) {
        QSqlQuery q(c);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        return q.next() ? q.value(0) : QVariant();
    };
    QSet<qint32> booked, stored;
    {
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT REC_ID FROM JOURNAL WHERE QUELLE=3")));
        while (q.next())
            stored << q.value(0).toInt();
    }
    int drawers = 0;
    int attempted = 0, toldBooked = 0, toldFailed = 0, lost = 0, failedButStored = 0, untold = 0, untoldStored = 0;
    for (const Till &t : till) {
        QFile f(t.out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QSet<qint32> open;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QList<QByteArray> w = line.split(' ');
            if (w.size() < 2)
                continue;
            const qint32 id = w.at(1).toInt();
            if (w.at(0) == "A") {
                ++attempted;
                open << id;
            } else if (w.at(0) == "B") {
                ++toldBooked;
                open.remove(id);
                booked << id;
                if (!stored.contains(id))
                    ++lost;
            } else if (w.at(0) == "O") {
                ++drawers;
            } else if (w.at(0) == "F") {
                ++toldFailed;
                open.remove(id);
                if (stored.contains(id))
                    ++failedButStored;
            }
        }
        // killed while booking: told nothing
        untold += int(open.size());
        for (qint32 id : open)
            untoldStored += stored.contains(id) ? 1 : 0;
    }
    const int doubled = scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT VRENUM FROM JOURNAL WHERE QUELLE=3 GROUP "
                                              "BY VRENUM HAVING COUNT(*)>1) d"))
                            .toInt();
    // start rows whose transaction has no end row, but those of receipts still open (their booking ends them)
    const int withoutEnd =
        scalar(QStringLiteral("SELECT COUNT(*) FROM TSE_LOG S WHERE S.TYP_FLAG='S' AND S.TSE_TANR>0 AND NOT EXISTS "
                              "(SELECT 1 FROM TSE_LOG E WHERE E.TYP_FLAG='E' AND E.KASSEN_ID=S.KASSEN_ID AND "
                              "E.TSE_TANR=S.TSE_TANR AND E.TSE_SERIAL=S.TSE_SERIAL) AND NOT EXISTS (SELECT 1 FROM "
                              "JOURNAL J WHERE J.REC_ID=S.JOURNAL_ID AND J.QUELLE=13)"))
            .toInt();
    if (withoutEnd > 0) {
        QSqlQuery q(c);
        q.exec(
            QStringLiteral("SELECT S.KASSEN_ID, S.JOURNAL_ID, S.TSE_TANR, (SELECT QUELLE FROM JOURNAL WHERE "
                           "REC_ID=S.JOURNAL_ID), (SELECT GROUP_CONCAT(CONCAT(E.TSE_TANR, ':', E.TSE_TA_FEHLER)) FROM "
                           "TSE_LOG E WHERE E.TYP_FLAG='E' AND E.JOURNAL_ID=S.JOURNAL_ID) FROM TSE_LOG S WHERE "
                           "S.TYP_FLAG='S' AND S.TSE_TANR>0 AND NOT EXISTS (SELECT 1 FROM TSE_LOG E WHERE "
                           "E.TYP_FLAG='E' AND E.KASSEN_ID=S.KASSEN_ID AND E.TSE_TANR=S.TSE_TANR)"));
        while (q.next())
            std::cout << "  without end row: till " << q.value(0).toInt() << " receipt " << q.value(1).toInt()
                      << " transaction " << q.value(2).toInt() << " receipt QUELLE " << q.value(3).toInt()
                      << " its end rows " << q.value(4).toString().toStdString() << '\n';
    }
    int openInTse = 0, openOfOpenReceipts = 0;
    for (const Till &t : till) {
        WormStore store(t.letter);
        for (const quint64 n : store.transaction_listStartedTransactions(t.client.toLatin1())) {
            ++openInTse;
            openOfOpenReceipts +=
                scalar(QStringLiteral("SELECT COUNT(*) FROM TSE_LOG S JOIN JOURNAL J ON J.REC_ID=S.JOURNAL_ID WHERE "
                                      "S.TYP_FLAG='S' AND S.KASSEN_ID=%1 AND S.TSE_TANR=%2 AND J.QUELLE=13")
                           .arg(t.number)
                           .arg(n))
                    .toInt() > 0;
        }
    }
    const int drawerRows = scalar(QStringLiteral("SELECT COUNT(*) FROM KASSE_LOG WHERE QUELLE=1")).toInt();
    const int tseForks = forks(c, QStringLiteral("TSE_LOG"));
    const int kasseForks = forks(c, QStringLiteral("KASSE_LOG"));

    std::cout << "soak: " << tills << " tills, " << seconds << " s, server stopped " << stops << "x, tills killed "
              << kills << "x\n"
              << "  attempted " << attempted << ", told booked " << toldBooked << ", stored " << stored.size()
              << ", told failed " << toldFailed << ", lost " << lost << ", told failed but stored " << failedButStored
              << "\n  killed while booking (told nothing) " << untold << ", of them stored " << untoldStored
              << "\n  TSE transactions without end row " << withoutEnd << ", open in the TSE " << openInTse
              << " (of open receipts " << openOfOpenReceipts << "), ended at the last start " << finishedAtStart
              << ", kept rows left " << keptLeft << "\n  drawers opened " << drawers << ", their rows " << drawerRows
              << "\n  doubled numbers " << doubled << ", chain breaks TSE_LOG " << tseForks << ", KASSE_LOG "
              << kasseForks << std::endl;

    EXPECT_GT(toldBooked, 0);
    EXPECT_GT(stops, 0);
    EXPECT_GT(kills, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(failedButStored, 0);
    EXPECT_EQ(stored.size(), toldBooked + untoldStored);
    EXPECT_EQ(doubled, 0);
    EXPECT_EQ(withoutEnd, 0);
    EXPECT_EQ(openInTse, openOfOpenReceipts);
    EXPECT_EQ(keptLeft, 0);
    EXPECT_GE(drawerRows, drawers);
    EXPECT_LE(drawerRows, drawers + kills);
    EXPECT_EQ(tseForks, 0);
    EXPECT_EQ(kasseForks, 0);
}
