// Benchmark: taking over a parked receipt of 50 lines at the sales window, against the private server with the
// software TSE. Not a test: it prints the figures.
//
// Each round the cashier's list of parked receipts takes the receipt over (the window's command opens the list,
// the list's "Bon übernehmen" runs as soon as it shows): the check that the receipt is still parked, the VAT codes
// of its lines, the claim of the receipt with the deletion of the till's empty receipt in one transaction, the TSE
// start of its transaction, then the window's reopening of the receipt, the renumbering of its lines and the
// counts in the status bar. "take-over" is the list's button alone (the claim, the checks and the TSE start);
// "command" is the whole command from the window. Then (not timed) the receipt is parked again, which gives the
// till a new empty receipt.
//
// The floor, measured in the same run, is the same row changes as bare statements in one transaction on a bare Qt
// SQL connection, each prepared once: the claim of another parked receipt of 50 lines, the freeing of its chosen
// lines, the deletion of an empty receipt's lines and of its row, and the commit.
//
// "claim" is our claim alone (the take-over's one transaction, without the checks before it and the TSE start
// after it) on the floor's receipt, through the data layer on the till's own connection.
//
// "TSE start" is the data module's start of a receipt's TSE transaction alone (the software TSE and its TSE_LOG
// row), which the take-over runs after its commit; the transaction is ended again (not timed).
//
// Figures: median and 95th percentile of ours and of the floor, the ratio of the medians (target: within 4).
//
//   bench_parked [rounds]       (default 40; KIVO_TEST_DB_* as for the tests; build RelWithDebInfo)
#include "core/dm1.h"
#include "core/kivoclients.h"
#include "core/kivolocalregistry.h"
#include "sales/frmgeparktebons.h"
#include "sales/frmmain.h"
#include "sales/parkedreceipts.h"
#include "tests/support/salesbench.h"
#include "tests/support/tenantconfig.h"
#include "tests/support/testdb.h"
#include "tests/support/tserig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kivo;
using namespace kivo::test;

namespace {

constexpr int kLines = 50;

struct Stats
{
    double median = 0, p95 = 0;
};

Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    if (v.empty())
        return {};
    return {v[v.size() / 2], v[std::min(v.size() - 1, size_t(double(v.size()) * 0.95))]};
}

void check(QSqlQuery &q, bool ok)
{
    if (!ok) {
        std::fprintf(stderr, "floor statement failed: %s\n", qPrintable(q.lastError().text()));
        std::exit(1);
    }
}

// A parked receipt of kLines lines of article 1 for till 1 and user chef; its REC_ID.
int parkedReceipt(TestDatabase &db)
{
    QSqlDatabase c = db.connection();
    QSqlQuery q(c);
    q.exec(QStringLiteral("INSERT INTO JOURNAL (QUELLE, QUELLE_SUB, TERM_ID, KASSEN_ID, MA_ID, BRUTTO_FLAG, RDATUM, "
                          "ADDR_ID, MWST_1, MWST_2) VALUES (13, 2, 99999, 1, 1, 'Y', NOW(), -2, 19, 7)"));
    const int id = q.lastInsertId().toInt();
    for (int i = 1; i <= kLines; ++i)
        q.exec(QStringLiteral("INSERT INTO JOURNALPOS (JOURNAL_ID, QUELLE, QUELLE_SUB, POSITION, ARTIKEL_ID, "
                              "ARTIKELTYP, ARTNUM, BEZEICHNUNG, MENGE, EPREIS, GPREIS, STEUER_CODE, GEBUCHT, "
                              "BRUTTO_FLAG) VALUES (%1, 13, 2, %2, 1, 'N', '100001', 'Mineralwasser', 1, 0.59, 0.59, "
                              "1, 'N', 'Y')")
                   .arg(id)
                   .arg(i));
    return id;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(5, atoi(argv[1])) : 40;

    BenchSalesTenant tenant(QStringLiteral("benchparked"));
    if (!tenant.ok)
        return 1;
    TestDatabase &db = tenant.db;

    TDM1 dm;
    TfrmMain win(dm);
    if (!startBenchWindow(dm, win))
        return 1;
    win.resize(1280, 800);
    win.show();
    QCoreApplication::processEvents();

    QSqlDatabase bare = db.openExtra(QStringLiteral("bare"));
    QSqlQuery claim(bare), marks(bare), emptyLines(bare), emptyRow(bare), reset(bare), makeEmpty(bare);
    check(claim, claim.prepare(QStringLiteral("UPDATE JOURNAL SET TERM_ID=?, MA_ID=?, KASSEN_ID=?, GEAEND=?, "
                                              "GEAEND_NAME=? WHERE REC_ID = ? AND TERM_ID=99999 AND QUELLE=13")));
    check(marks, marks.prepare(QStringLiteral("UPDATE JOURNALPOS SET JOURNAL_SRC=-1 WHERE JOURNAL_ID=? AND "
                                              "JOURNAL_SRC=JOURNAL_ID")));
    check(emptyLines, emptyLines.prepare(QStringLiteral("DELETE FROM JOURNALPOS WHERE JOURNAL_ID=?")));
    check(emptyRow, emptyRow.prepare(QStringLiteral("DELETE FROM JOURNAL WHERE REC_ID=? AND QUELLE=13")));
    check(reset, reset.prepare(QStringLiteral("UPDATE JOURNAL SET TERM_ID=99999 WHERE REC_ID=?")));
    check(makeEmpty, makeEmpty.prepare(QStringLiteral("INSERT INTO JOURNAL (QUELLE, QUELLE_SUB, TERM_ID, KASSEN_ID, "
                                                      "MA_ID) VALUES (13, 2, 2, 2, 2)")));

    const int ours = parkedReceipt(db);
    const int theirs = parkedReceipt(db);
    TfrmGeparkteBons *list = win.ParkedReceiptsForm();
    std::vector<double> command, button, floor, claimOnly, tseOnly;
    double buttonNs = 0;
    list->OnShown = [&](TfrmGeparkteBons &f) {
        f.qryJournal.Locate(QStringLiteral("REC_ID"), ours);
        QElapsedTimer t;
        t.start();
        f.btnApplyClick();
        buttonNs = double(t.nsecsElapsed());
    };
    std::printf("bench_parked: taking over a parked receipt of %d lines, %d rounds\n", kLines, rounds);
    for (int r = 0; r < rounds + 3; ++r) {
        win.Commands().UpdateParkedReceiptText();
        QElapsedTimer clock;
        clock.start();
        win.Commands().ShowParkedReceipts();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (dm.JournalID() != ours || dm.qryItems.RecordCount() != kLines) {
            std::fprintf(stderr, "the receipt was not taken over\n");
            return 1;
        }
        win.ParkReceipt(); // parked again, a new empty receipt (not timed)
        QCoreApplication::processEvents();

        makeEmpty.exec();
        const int empty = makeEmpty.lastInsertId().toInt();
        clock.restart();
        check(claim, bare.transaction());
        for (const QVariant &v : QVariantList{2, 2, 2, QDate::currentDate(), QStringLiteral("kasse"), theirs})
            claim.addBindValue(v);
        check(claim, claim.exec() && claim.numRowsAffected() == 1);
        marks.addBindValue(theirs);
        check(marks, marks.exec());
        emptyLines.addBindValue(empty);
        check(emptyLines, emptyLines.exec());
        emptyRow.addBindValue(empty);
        check(emptyRow, emptyRow.exec());
        check(claim, bare.commit());
        const double floorMs = double(clock.nsecsElapsed()) / 1e6;
        reset.addBindValue(theirs);
        check(reset, reset.exec());

        makeEmpty.exec();
        parked::TTakeOver t;
        t.ParkedId = theirs;
        t.EmptyId = makeEmpty.lastInsertId().toInt();
        t.Till = 2;
        t.UserId = 2;
        t.UserName = QStringLiteral("kasse");
        t.Today = QDate::currentDate();
        clock.restart();
        if (!parked::TakeOver(dm.Connection, t)) {
            std::fprintf(stderr, "the claim failed\n");
            return 1;
        }
        const double claimMs = double(clock.nsecsElapsed()) / 1e6;
        reset.addBindValue(theirs);
        check(reset, reset.exec());
        clock.restart();
        dm.StartTransaction(32, theirs);
        const double tseMs = double(clock.nsecsElapsed()) / 1e6;
        dm.FinishTransaction(theirs, 32, -1, TTSEProzessDaten{}, QString(), ptParken, -1);
        if (r >= 3) {
            tseOnly.push_back(tseMs);
            claimOnly.push_back(claimMs); // the first rounds warm the statements and caches
            command.push_back(ms);
            button.push_back(buttonNs / 1e6);
            floor.push_back(floorMs);
        }
    }
    const Stats c = stats(command), b = stats(button), f = stats(floor), k = stats(claimOnly), e = stats(tseOnly);
    std::printf("%-28s %12s %12s\n", "", "median ms", "p95 ms");
    std::printf("%-28s %12.3f %12.3f\n", "command (list to receipt)", c.median, c.p95);
    std::printf("%-28s %12.3f %12.3f\n", "take-over (Bon übernehmen)", b.median, b.p95);
    std::printf("%-28s %12.3f %12.3f\n", "claim (one transaction)", k.median, k.p95);
    std::printf("%-28s %12.3f %12.3f\n", "TSE start alone", e.median, e.p95);
    std::printf("%-28s %12.3f %12.3f\n", "floor (bare statements)", f.median, f.p95);
    std::printf("ratio take-over / floor: %.2f (target within 4)\n", f.median > 0 ? b.median / f.median : 0.0);
    std::printf("ratio claim / floor:     %.2f\n", f.median > 0 ? k.median / f.median : 0.0);
    std::printf("ratio command / floor:   %.2f\n", f.median > 0 ? c.median / f.median : 0.0);
    return 0;
}
