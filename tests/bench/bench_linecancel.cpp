// Benchmark: cancelling line 2 of the open receipt at the sales window (its number typed into the input line, the
// position-cancel command) on receipts of 10, 50 and 200 lines, against the private server. Not a test: it prints
// the figures.
//
// Each round times the command as the window runs it: the line located by its number, then in one transaction the
// cancelling line appended and the cancelled one marked by the booking engine (from the line as the window holds
// it), its serial numbers released and the header sums stored; the window takes both lines and the sums as stored,
// without reading them again; then the check of the positions. Then (not timed) the receipt is put back as it was.
//
// The floor, measured in the same run, is the same row changes as bare statements in one transaction on a bare Qt
// SQL connection, each prepared once: the INSERT of the negated line, the UPDATE that marks the cancelled line,
// the removal of its serial numbers and the header's sum update, then COMMIT.
//
// Figures per receipt length: median and 95th percentile of ours and of the floor, the ratio of the medians.
// Target: within 4x the floor.
//
//   bench_linecancel [rounds]        (default 40; KIVO_TEST_DB_* as for the tests; build RelWithDebInfo)
#include "core/dm1.h"
#include "core/kivoclients.h"
#include "core/kivolocalregistry.h"
#include "sales/frmmain.h"
#include "tests/support/benchtools.h"
#include "tests/support/salesbench.h"
#include "tests/support/tenantconfig.h"
#include "tests/support/testdb.h"
#include "tests/support/tserig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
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

void exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    checkOrExit(q, q.exec(sql));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(5, atoi(argv[1])) : 40;

    BenchSalesTenant tenant(QStringLiteral("benchlinecancel"));
    if (!tenant.ok)
        return 1;
    TestDatabase &db = tenant.db;

    TDM1 dm;
    TfrmMain win(dm);
    if (!startBenchWindow(dm, win))
        return 1;
    win.show();
    QCoreApplication::processEvents();

    QSqlDatabase bare = db.openExtra(QStringLiteral("bare"));
    // the floor's statements, on a receipt of its own
    QSqlQuery insert(bare), mark(bare), serials(bare), header(bare);
    checkOrExit(insert, insert.prepare(QStringLiteral(
                      "INSERT INTO JOURNALPOS (JOURNAL_ID, QUELLE, QUELLE_SUB, TOP_POS_ID, ARTIKEL_ID, ARTIKELTYP, "
                      "ARTNUM, BEZEICHNUNG, MENGE, EPREIS, GPREIS, STEUER_CODE, POSITION, GEBUCHT, BRUTTO_FLAG, "
                      "STATUS_FLAG, REFERENZ_ID, SN_FLAG) VALUES (?, 13, 2, -1, 1, 'N', '100001', ?, -1, 0.59, -0.59, "
                      "1, ?, 'N', 'Y', 126, ?, 'N')")));
    checkOrExit(mark, mark.prepare(QStringLiteral(
                    "UPDATE JOURNALPOS SET STATUS_FLAG=125, REFERENZ_ID=?, SN_FLAG='N' WHERE REC_ID=?")));
    checkOrExit(serials,
          serials.prepare(QStringLiteral("DELETE FROM JOURNALPOS_SERNUM WHERE JOURNAL_ID=? AND JOURNALPOS_ID=?")));
    checkOrExit(header, header.prepare(QStringLiteral("UPDATE JOURNAL SET BSUMME=BSUMME-0.59, NSUMME=NSUMME-0.4958, "
                                                "MSUMME=MSUMME-0.0942 WHERE REC_ID=?")));

    db::Query &items = dm.qryItems;
    std::printf("bench_linecancel: cancelling line 2 by its number, %d rounds per receipt length\n", rounds);
    std::printf("%8s %12s %12s %12s %12s %8s\n", "lines", "median ms", "p95 ms", "floor med", "floor p95", "ratio");
    bool ok = true;
    for (const int length : {10, 50, 200}) {
        // the till's open receipt with Length lines, and the floor's receipt beside it
        const qint32 receipt = dm.JournalID();
        exec(bare, QStringLiteral("DELETE FROM JOURNALPOS WHERE JOURNAL_ID=%1").arg(receipt));
        for (int i = 1; i <= length; ++i)
            exec(bare, QStringLiteral("INSERT INTO JOURNALPOS (JOURNAL_ID, QUELLE, QUELLE_SUB, TOP_POS_ID, ARTIKEL_ID, "
                                      "ARTIKELTYP, ARTNUM, BEZEICHNUNG, MENGE, EPREIS, GPREIS, STEUER_CODE, POSITION, "
                                      "VIEW_POS, GEBUCHT, BRUTTO_FLAG, EK_PREIS) VALUES (%1, 13, 2, -1, 1, 'N', "
                                      "'100001', 'Mineralwasser still 1,0 l', 1, 0.59, 0.59, 1, %2, '%2', 'N', 'Y', "
                                      "0.3)")
                           .arg(receipt)
                           .arg(i));
        exec(bare,
             QStringLiteral("INSERT INTO JOURNAL (QUELLE, QUELLE_SUB, TERM_ID, KASSEN_ID) VALUES (13, 2, 77, 77)"));
        QSqlQuery last(bare);
        checkOrExit(last, last.exec(QStringLiteral("SELECT LAST_INSERT_ID()")) && last.next());
        const int floorReceipt = last.value(0).toInt();
        exec(bare, QStringLiteral("INSERT INTO JOURNALPOS (JOURNAL_ID, QUELLE, QUELLE_SUB, TOP_POS_ID, POSITION, "
                                  "ARTIKEL_ID, MENGE) SELECT %1, 13, 2, -1, POSITION, ARTIKEL_ID, MENGE FROM "
                                  "JOURNALPOS WHERE JOURNAL_ID=%2")
                       .arg(floorReceipt)
                       .arg(receipt));
        QSqlQuery second(bare);
        checkOrExit(
            second,
            second.exec(
                QStringLiteral("SELECT REC_ID FROM JOURNALPOS WHERE JOURNAL_ID=%1 AND POSITION=2").arg(floorReceipt)) &&
                second.next());
        const int floorLine = second.value(0).toInt();
        items.Refresh();
        dm.qryItemsAfterPost();

        std::vector<double> t, f;
        for (int r = 0; r < rounds + 5; ++r) {
            QElapsedTimer clock;
            clock.start();
            win.edInput->setText(QStringLiteral("2"));
            win.btnDeleteLastItemClick();
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            if (items.RecordCount() != length + 1) {
                std::fprintf(stderr, "line 2 was not cancelled\n");
                return 1;
            }
            // back to the receipt as it was (not timed)
            exec(bare, QStringLiteral("DELETE FROM JOURNALPOS WHERE JOURNAL_ID=%1 AND STATUS_FLAG=126").arg(receipt));
            exec(
                bare,
                QStringLiteral("UPDATE JOURNALPOS SET STATUS_FLAG=0, REFERENZ_ID=-1 WHERE JOURNAL_ID=%1").arg(receipt));
            items.Refresh();
            dm.qryItemsAfterPost();

            clock.restart();
            checkOrExit(insert, bare.transaction());
            for (const QVariant &v :
                 QVariantList{floorReceipt, QStringLiteral("Mineralwasser... -STORNO-"), length + 1, floorLine})
                insert.addBindValue(v);
            checkOrExit(insert, insert.exec());
            const QVariant cancelling = insert.lastInsertId();
            mark.addBindValue(cancelling);
            mark.addBindValue(floorLine);
            checkOrExit(mark, mark.exec());
            serials.addBindValue(floorReceipt);
            serials.addBindValue(floorLine);
            checkOrExit(serials, serials.exec());
            header.addBindValue(floorReceipt);
            checkOrExit(header, header.exec());
            checkOrExit(insert, bare.commit());
            const double floor = double(clock.nsecsElapsed()) / 1e6;
            exec(bare, QStringLiteral("DELETE FROM JOURNALPOS WHERE REC_ID=%1").arg(cancelling.toInt()));
            if (r >= 5) { // the first rounds warm up
                t.push_back(ms);
                f.push_back(floor);
            }
        }
        const Stats s = stats(t), fl = stats(f);
        const double ratio = fl.median > 0 ? s.median / fl.median : 0;
        std::printf("%8d %12.2f %12.2f %12.2f %12.2f %8.2f\n", length, s.median, s.p95, fl.median, fl.p95, ratio);
        if (ratio > 4)
            ok = false;
    }
    std::printf("ratio target: within 4x the floor at every length: %s\n", ok ? "met" : "NOT met");
    items.Close();
    return 0;
}
