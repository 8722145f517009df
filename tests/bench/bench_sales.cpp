// Benchmark: from a barcode in the sales window's input line (Enter) to the line stored and shown, on receipts of
// 1, 20 and 100 lines, against the private server with the software TSE. Not a test: it prints the figures.
//
// Each round types the barcode of an article not yet on the receipt into edInput and presses Enter (the key
// handler stores the line: look-up, pricing, insert, header sums, TSE and display as the window does them), then
// lets the event loop do what it does after an input event until two passes in a row paint nothing: posted
// events and due timers (the view's layout among them), the repaint of every widget marked dirty and the flush of
// the window to its backing store. The timed figure ends there: the line is stored and the window shows it. Nothing
// is repainted by force; what gets painted is what the widgets marked (in the grid the rows that changed, what its
// scrolling uncovers and its row header; the input line, the sum and the scroll bar). "paint ms" is the part after the
// key handler returned. Then (not timed) the new line is deleted again and the loop settles, so the receipt keeps
// its length. The window is asked for 1280 x 800 (its own minimum width applies), so 20 lines do not yet fill the
// list and 100 lines scroll it.
//
// The floor, measured in the same run, is the line's own statements on a bare Qt SQL connection, each prepared
// once: the barcode look-up, the article read, the INSERT of the line, its re-read by id and the header's sum
// update. "statements" counts what the server received for one scan (all sessions; the benchmark is alone on its
// server).
//
// Figures per receipt length: median and 95th percentile of ours and of the floor, the ratio of the medians.
// Targets: ratio within 4, 95th percentile under 100 ms at 100 lines, no growth with the receipt's length.
//
//   bench_sales [rounds]        (default 60; KIVO_TEST_DB_* as for the tests; build RelWithDebInfo)
//   KIVO_BENCH_TRACE=1          lists the widgets and regions painted in the first rounds of each length
//   KIVO_BENCH_SHOT=<prefix>    saves, per length, what the window shows (its backing store, <prefix>N-shown.png)
//                               and a fresh rendering of it (<prefix>N-drawn.png): the two must be the same
#include "core/dm1.h"
#include "core/kivoclients.h"
#include "core/kivolocalregistry.h"
#include "core/scrambler.h"
#include "sales/frmmain.h"
#include "tests/support/benchtools.h"
#include "tests/support/salesbench.h"
#include "tests/support/tenantconfig.h"
#include "tests/support/testdb.h"
#include "tests/support/tserig.h"
#include "ui/dbkivogrid.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPaintEvent>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kivo;
using namespace kivo::test;

namespace {

// The server's count of statements received (all sessions; the benchmark is alone on its server).
qint64 questions(QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SHOW GLOBAL STATUS LIKE 'Questions'")) || !q.next())
        return 0;
    return q.value(1).toLongLong();
}

// Counts the paint events of all widgets (an application-wide filter sees every event).
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool trace = false;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
            if (trace) {
                const QRegion &region = static_cast<QPaintEvent *>(e)->region();
                std::printf("  paint %s %s", o->metaObject()->className(), qPrintable(o->objectName()));
                for (const QRect &r : region)
                    std::printf(" %d,%d %dx%d", r.x(), r.y(), r.width(), r.height());
                std::printf("\n");
            }
        }
        return false;
    }
};

// What the event loop does after an input event: posted events, due timers, the repaint of what was marked
// dirty and its flush, until two passes in a row paint nothing.
void settle(PaintCounter &counter)
{
    int quiet = 0;
    for (int pass = 0; pass < 50 && quiet < 2; ++pass) {
        const int before = counter.paints;
        QCoreApplication::processEvents();
        quiet = counter.paints == before ? quiet + 1 : 0;
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(5, atoi(argv[1])) : 60;

    BenchSalesTenant tenant(QStringLiteral("benchsales"));
    if (!tenant.ok)
        return 1;
    TestDatabase &db = tenant.db;
    // 200 articles of their own barcodes, copies of article 1
    insertBarcodeArticles(db, 200, 1000);

    TDM1 dm;
    TfrmMain win(dm);
    if (!startBenchWindow(dm, win))
        return 1;
    win.resize(1280, 800);
    win.show();
    QCoreApplication::processEvents();
    win.SetShowArticleForm(false);

    // the floor's bare connection
    QSqlDatabase bare = db.openExtra(QStringLiteral("bare"));
    QSqlQuery find(bare), article(bare), insert(bare), reread(bare), header(bare), remove(bare);
    checkOrExit(find, find.prepare(QStringLiteral("SELECT REC_ID FROM ARTIKEL WHERE BARCODE=? LIMIT 0,2")));
    checkOrExit(article, article.prepare(QStringLiteral(
                       "SELECT A.*, W.NAME AS WARENGRUPPENNAME, P.PREIS, P.PREIS_TYP, P.ADRESS_ID, P.BESTNUM, "
                       "ME.BEZEICHNUNG AS ME_EINHEIT, ME.ME_CODE FROM ARTIKEL A LEFT JOIN WARENGRUPPEN W ON "
                       "W.ID=A.WARENGRUPPE LEFT JOIN ARTIKEL_PREIS P ON P.ARTIKEL_ID=A.REC_ID LEFT JOIN MENGENEINHEIT "
                       "ME ON ME.REC_ID=A.ME_ID WHERE A.REC_ID=? GROUP BY A.REC_ID, P.PREIS_TYP, P.ADRESS_ID")));
    checkOrExit(insert,
          insert.prepare(QStringLiteral(
              "INSERT INTO JOURNALPOS (JOURNAL_ID, QUELLE, QUELLE_SUB, ARTIKEL_ID, ARTIKELTYP, ARTNUM, BARCODE, "
              "BEZEICHNUNG, MENGE, EPREIS, GPREIS, STEUER_CODE, POSITION, GEBUCHT, BRUTTO_FLAG) VALUES "
              "(?, 13, 2, ?, 'N', ?, ?, ?, 1, ?, ?, 1, ?, 'N', 'Y')")));
    checkOrExit(reread, reread.prepare(QStringLiteral("SELECT * FROM JOURNALPOS WHERE REC_ID=?")));
    checkOrExit(header, header.prepare(QStringLiteral("UPDATE JOURNAL SET BSUMME=BSUMME+?, NSUMME=NSUMME+?, "
                                                "MSUMME=MSUMME+? WHERE REC_ID=?")));
    checkOrExit(remove, remove.prepare(QStringLiteral("DELETE FROM JOURNALPOS WHERE REC_ID=?")));

    db::Query &items = dm.qryItems;
    PaintCounter counter;
    app.installEventFilter(&counter);
    const bool trace = qEnvironmentVariableIsSet("KIVO_BENCH_TRACE");
    int next = 1;
    std::printf("bench_sales: barcode to stored and shown line, %d rounds per receipt length, window %dx%d\n", rounds,
                win.width(), win.height());
    std::printf("%8s %12s %12s %12s %12s %8s %10s %10s\n", "lines", "median ms", "p95 ms", "floor med", "floor p95",
                "ratio", "statements", "paint ms");
    std::vector<std::pair<int, Stats>> ours;
    bool ok = true;
    for (int length : {1, 20, 100}) {
        while (items.RecordCount() < length) {
            win.edInput->setText(benchBarcode(next++ % 200 + 1));
            QTest::keyClick(win.edInput, Qt::Key_Return);
        }
        settle(counter);
        std::vector<double> t, f, perLine, paint;
        for (int r = 0; r < rounds + 5; ++r) {
            const QString code = benchBarcode(next++ % 200 + 1);
            const qint64 before = questions(bare);
            QElapsedTimer clock;
            clock.start();
            win.edInput->setText(code);
            QTest::keyClick(win.edInput, Qt::Key_Return);
            const qint64 stored = clock.nsecsElapsed();
            counter.trace = trace && r < 3;
            settle(counter);
            counter.trace = false;
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            const double paintMs = double(clock.nsecsElapsed() - stored) / 1e6;
            const qint64 statements = questions(bare) - before - 1;
            if (items.RecordCount() != length + 1) {
                std::fprintf(stderr, "the line was not added (%s)\n", qPrintable(code));
                return 1;
            }
            items.Last();
            items.Delete(); // back to the length (not timed)
            settle(counter);

            clock.restart();
            find.addBindValue(code);
            checkOrExit(find, find.exec() && find.next());
            const int id = find.value(0).toInt();
            find.finish();
            article.addBindValue(id);
            checkOrExit(article, article.exec() && article.next());
            const QString name = article.value(QStringLiteral("KAS_NAME")).toString();
            const double price = article.value(QStringLiteral("VK1B")).toDouble();
            article.finish();
            for (const QVariant &v :
                 QVariantList{dm.JournalID(), id, QStringLiteral("A"), code, name, price, price, length + 1})
                insert.addBindValue(v);
            checkOrExit(insert, insert.exec());
            const int line = insert.lastInsertId().toInt();
            reread.addBindValue(line);
            checkOrExit(reread, reread.exec() && reread.next());
            reread.finish();
            for (const QVariant &v : QVariantList{price, price / 1.19, price - price / 1.19, dm.JournalID()})
                header.addBindValue(v);
            checkOrExit(header, header.exec());
            const double floor = double(clock.nsecsElapsed()) / 1e6;
            remove.addBindValue(line);
            checkOrExit(remove, remove.exec());
            for (const QVariant &v : QVariantList{-price, -price / 1.19, -(price - price / 1.19), dm.JournalID()})
                header.addBindValue(v);
            checkOrExit(header, header.exec());
            if (r >= 5) { // the first rounds warm up
                t.push_back(ms);
                f.push_back(floor);
                perLine.push_back(double(statements));
                paint.push_back(paintMs);
            }
        }
        if (!qEnvironmentVariableIsEmpty("KIVO_BENCH_SHOT")) {
            const QString base = qEnvironmentVariable("KIVO_BENCH_SHOT") + QString::number(length);
            QGuiApplication::primaryScreen()->grabWindow(win.winId()).save(base + QStringLiteral("-shown.png"));
            win.grab().save(base + QStringLiteral("-drawn.png"));
        }
        const Stats s = stats(t), fl = stats(f);
        const double ratio = fl.median > 0 ? s.median / fl.median : 0;
        std::printf("%8d %12.2f %12.2f %12.2f %12.2f %8.2f %10.0f %10.2f\n", length, s.median, s.p95, fl.median, fl.p95,
                    ratio, stats(perLine).median, stats(paint).median);
        ours.push_back({length, s});
        if (ratio > 4)
            ok = false;
    }
    const double growth = ours.front().second.median > 0 ? ours.back().second.median / ours.front().second.median : 0;
    const double p95at100 = ours.back().second.p95;
    std::printf("growth 1 -> 100 lines: %.2fx (target: none, about 1.0)\n", growth);
    std::printf("p95 at 100 lines: %.2f ms (target < 100 ms)\n", p95at100);
    std::printf("ratio target: within 4x the floor at every length: %s\n", ok ? "met" : "NOT met");
    items.Close();
    return 0;
}
