// Benchmark of opening the Z closing page on the private server: till 1 with 100,000 receipts that closings have
// taken (and 50,000 of other tills) and 2,000 open ones of the day, some by card and some cancelled. Figures:
//   - the page opened (TfrmKassenabschluss::FormActivate: the period, the summary with its balances, the
//     location check and list, the labels), with the places of the embedded count and cash book left empty;
//   - its period and summary alone (TKIVOClosingReport);
//   - for information, the page opened with the till's own count and cash book activated inside it;
// beside the floor measured in the same run on a bare Qt SQL connection: one indexed range count of the open
// receipts. Then again with a tenth of the closed history, to show whether the page grows with it: the last line
// sets the page's two figures against each other. Not a test: it prints the figures and their ratios (target:
// within 10x the floor, not growing with the closed history).
//
//   QT_QPA_PLATFORM=offscreen bench_closingpage [runs]
// The server is the private test server (KIVO_TEST_DB_HOST/PORT/USER/PASSWORD, as for the tests).
#include "core/dm1.h"
#include "office/closing/kivoclosingreport.h"
#include "office/frmkassenabschluss.h"
#include "tests/support/benchtools.h"
#include "tests/support/benchtill.h"
#include "ui/vexalabels.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

using namespace kivo;
using kivo::test::median;
using kivo::test::timeIt;

namespace {

QSqlQuery run(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
    return q;
}

constexpr int kOpen = 2000;

// Closed receipts of till 1 (half as many again of tills 2 and 3), 500 a day back from yesterday, each day taken
// by its closing with its cash-takings row; then the open receipts of today.
void fill(QSqlDatabase &db, int Closed)
{
    // emptied anew, so that no deleted rows of the last round are left in the indexes
    for (const char *t : {"JOURNAL", "ZAHLUNGEN", "KASSE_ABSCHLUSS"})
        run(db, QStringLiteral("TRUNCATE TABLE ") + QString::fromLatin1(t));
    const int history = Closed + Closed / 2;
    const char *receipt =
        "INSERT INTO JOURNAL (QUELLE, QUELLE_SUB, TERM_ID, KASSEN_ID, ADDR_ID, VRENUM, RDATUM, KBDATUM, STADIUM, "
        "POS_TA_ID, ZAHLART, BRUTTO_FLAG, BSUMME, BSUMME_1, NSUMME, NSUMME_1, MSUMME, MSUMME_1, MWST_1, MWST_2, "
        "WAEHRUNG, MA_ID, BEZAHLT_KASSE) ";
    // closed: till 1 for two thirds of the rows, tills 2 and 3 for the rest
    run(db, QString::fromLatin1(receipt) +
                QStringLiteral("SELECT 3, 2, T, T, -2, CONCAT('B', seq), D, D, IF(seq MOD 50 = 0, 126, 9), "
                               "1 + seq DIV 500, IF(seq MOD 4 = 0, 6, 1), 'Y', 11.90, 11.90, 10, 10, 1.90, 1.90, 19, "
                               "7, 'EUR', 1, 'N' FROM (SELECT seq, IF(seq MOD 3 = 2, 2 + seq MOD 2, 1) AS T, "
                               "NOW() - INTERVAL (1 + seq DIV 750) DAY AS D FROM seq_0_to_%1) S")
                    .arg(history - 1));
    run(db, QStringLiteral("INSERT INTO KASSE_ABSCHLUSS (KASSEN_ID, LFD_NUMMER, DATUM) SELECT 1, seq + 1, NOW() - "
                           "INTERVAL (1 + seq) DAY FROM seq_0_to_%1")
                .arg(history / 750));
    run(db, QStringLiteral("INSERT INTO ZAHLUNGEN (FIBU_KTO, FIBU_GEGENKTO, QUELLE, JOURNAL_ID, BELEGNUM, DATUM, "
                           "BETRAG, KASSEN_ID, KA_ID, STORNO, GEBUCHT) SELECT 1600, -1, 13, -1, 'diverse', NOW() - "
                           "INTERVAL (1 + seq) DAY, 4000, 1, seq + 1, 0, 'Y' FROM seq_0_to_%1")
                .arg(history / 750));
    // open: today, a quarter by card, one in fifty cancelled
    run(db, QString::fromLatin1(receipt) +
                QStringLiteral("SELECT 3, 2, 1, 1, -2, CONCAT('O', seq), NOW(), NOW(), IF(seq MOD 50 = 0, 126, 9), -1, "
                               "IF(seq MOD 4 = 0, 6, 1), 'Y', IF(seq MOD 50 = 0, -11.90, 11.90), 11.90, 10, 10, 1.90, "
                               "1.90, 19, 7, 'EUR', 1, 'N' FROM seq_0_to_%1")
                    .arg(kOpen - 1));
    // the day's opening balance and two manual bookings
    run(db, QStringLiteral("INSERT INTO ZAHLUNGEN (FIBU_KTO, QUELLE, SUB_QUELLE, DATUM, BETRAG, KASSEN_ID, KA_ID, "
                           "STORNO, GEBUCHT) VALUES (1600, 0, 0, NOW(), 200, 1, -1, 0, 'Y'), (1600, 99, 0, NOW(), -50, "
                           "1, -1, 0, 'Y'), (1600, 99, 1, NOW(), 30, 1, -1, 0, 'Y')"));
    run(db, QStringLiteral("ANALYZE TABLE JOURNAL, ZAHLUNGEN, KASSE_ABSCHLUSS"));
}

// The place of an embedded page left empty: the page's own work measured without the count's and cash book's.
struct NoCount : IClosingCashCount
{
    QWidget *MainPanel() override { return nullptr; }
    void SetCallFromReport(bool) override {}
    void FormActivate(QObject *) override {}
    void FormDeactivate(QObject *) override {}
    void SetAccountNumber(const QString &) override {}
    void SetBookDate(const QDateTime &) override {}
    void FocusFirstField() override {}
};
struct NoBook : IClosingCashBook
{
    QWidget *MainPanel() override { return nullptr; }
    void SetCallFromReport(bool) override {}
    void SetMaxBookDate(const QDate &) override {}
    void FormActivate(QObject *) override {}
    void FormDeactivate(QObject *) override {}
    void SetAccountNumber(const QString &) override {}
    void SetEntryType(qint32) override {}
    void SetDifferenceValue(double) override {}
    void cbEntryTypeChange() override {}
};

struct Figures
{
    double page, embedded, report, floor;
    int open;
    QString expected;
};

Figures measure(test::BenchTill &rig, QSqlDatabase &bare, int Runs)
{
    Figures f{};
    TfrmKassenabschluss page(*rig.dm);
    f.embedded = timeIt(Runs, [&] {
        page.FormActivate(nullptr);
        page.FormDeactivate(nullptr);
    });
    page.MakeCashCount = [](IKIVOClosingHost &, QWidget *) { return std::make_unique<NoCount>(); };
    page.MakeCashBook = [](IKIVOClosingHost &, QWidget *) { return std::make_unique<NoBook>(); };
    f.page = timeIt(Runs, [&] {
        page.FormActivate(nullptr);
        page.FormDeactivate(nullptr);
    });
    page.FormActivate(nullptr);
    f.expected = page.lblCashTotal->Caption();
    page.FormDeactivate(nullptr);
    TKIVOClosingReport report(*rig.dm);
    f.report = timeIt(Runs, [&] {
        const TClosingPeriod p = report.ReadPeriod(1, QDateTime::currentDateTime());
        report.ReadSummary(1600, 1, p.BookDate);
    });
    f.floor = timeIt(Runs, [&] {
        QSqlQuery q(bare);
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE KASSEN_ID=? AND QUELLE=3 AND QUELLE_SUB=2 AND "
                                 "POS_TA_ID=-1"));
        q.addBindValue(1);
        if (!q.exec() || !q.next())
            throw std::runtime_error(q.lastError().text().toStdString());
        f.open = q.value(0).toInt();
    });
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 31;
    try {
        test::BenchTill rig(QStringLiteral("bench_closingpage"));
        QSqlDatabase bare = rig.fixture;
        std::vector<double> pages;
        for (const int closed : {100000, 10000}) {
            fill(bare, closed);
            // the first pass lets the server finish what the fill left it (index merges, purge); the second counts
            measure(rig, bare, runs);
            const Figures f = measure(rig, bare, runs);
            pages.push_back(f.page);
            std::printf("%d closed receipts of till 1, %d open (expected cash %s):\n", closed, f.open,
                        qPrintable(f.expected));
            std::printf("  open the Z page:          %8.3f ms, floor %8.3f ms, ratio %.2f (target <= 10)\n", f.page,
                        f.floor, f.page / f.floor);
            std::printf("  its period and summary:   %8.3f ms, floor %8.3f ms, ratio %.2f\n", f.report, f.floor,
                        f.report / f.floor);
            std::printf("  with the embedded count and cash book activated: %8.3f ms, ratio %.2f\n", f.embedded,
                        f.embedded / f.floor);
        }
        std::printf("the page with 100000 closed receipts against 10000: %.3f ms / %.3f ms = %.2f (target: about 1)\n",
                    pages[0], pages[1], pages[0] / pages[1]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_closingpage: %s\n", e.what());
        return 1;
    }
    return 0;
}
