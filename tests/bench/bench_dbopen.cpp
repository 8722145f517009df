// The data layer's Open of a large result beside its floor, Qt's bare forward-only query walking the same rows:
// 15 columns of 500,000 JOURNALPOS rows (the first argument or KIVO_BENCH_ROWS gives another count). Open reads
// every row into the dataset; the walk then visits every value of every row through the cursor. The floor runs the
// same statement prepared and forward-only, with the data layer's precision policy, and touches every value.
// Each side runs five times, alternating; the best time of each counts.
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "tests/support/testdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>

using namespace kivo;

namespace {

const QString kSelect = QStringLiteral(
    "SELECT REC_ID, JOURNAL_ID, POSITION, BEZEICHNUNG, ARTNUM, BARCODE, WARENGRUPPE, WARENGRUPPENNAME, MENGE, "
    "PR_EINHEIT, ME_EINHEIT, EPREIS, ARTIKEL_ID, GPREIS, STEUER_CODE FROM JOURNALPOS ORDER BY REC_ID");

void exec(QSqlDatabase &c, const QString &sql)
{
    QSqlQuery q(c);
    if (!q.exec(sql)) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(sql), qPrintable(q.lastError().text()));
        std::exit(2);
    }
}

// Something of every value, so that neither side can skip one.
quint64 touch(const QVariant &v)
{
    return quint64(v.metaType().id()) + (v.isNull() ? 1 : 0);
}

double qtBare(db::Connection &conn, qint64 &rows, quint64 &sum)
{
    QElapsedTimer t;
    t.start();
    QSqlQuery q(conn.qtDatabase());
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!q.prepare(kSelect) || !q.exec()) {
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        std::exit(2);
    }
    const int cols = 15;
    rows = 0;
    while (q.next()) {
        for (int i = 0; i < cols; ++i)
            sum += touch(q.value(i));
        ++rows;
    }
    return t.elapsed() / 1000.0;
}

double layerOpenAndWalk(db::Connection &conn, qint64 &rows, quint64 &sum, double &openSec)
{
    QElapsedTimer t;
    t.start();
    db::Query q(&conn);
    q.SQL().SetText(kSelect);
    q.Open();
    openSec = t.elapsed() / 1000.0;
    const int cols = q.FieldCount();
    rows = 0;
    for (q.First(); !q.Eof(); q.Next()) {
        for (int i = 0; i < cols; ++i)
            sum += touch(q.Fields(i).Value());
        ++rows;
    }
    const double sec = t.elapsed() / 1000.0;
    q.Close();
    return sec;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int n = argc > 1 ? std::atoi(argv[1]) : qEnvironmentVariableIntValue("KIVO_BENCH_ROWS");
    if (n <= 0)
        n = 500000;
    test::TestDatabase tdb(QStringLiteral("bench_dbopen"));
    QSqlDatabase c = tdb.connection();
    exec(c, QStringLiteral(
                "INSERT INTO JOURNALPOS (JOURNAL_ID, POSITION, TOP_POS_ID, ARTIKEL_ID, ARTNUM, BARCODE, WARENGRUPPE, "
                "WARENGRUPPENNAME, BEZEICHNUNG, MENGE, PR_EINHEIT, ME_EINHEIT, EPREIS, GPREIS, STEUER_CODE) "
                "SELECT 1 + seq DIV 5, 1 + seq MOD 5, -1, 1000 + seq MOD 97, CONCAT('A-', seq MOD 97), "
                "'4000000000001', 3, 'Getränke', CONCAT('Artikel ', seq MOD 97), 1 + seq MOD 3, 1, 'Stk', 7.5, "
                "7.5 * (1 + seq MOD 3), 1 + seq MOD 2 FROM seq_1_to_%1")
                .arg(n));
    exec(c, QStringLiteral("ANALYZE TABLE JOURNALPOS"));

    db::Connection conn(QStringLiteral("bench"));
    conn.SetParams(tdb.connectParams());
    conn.Connect();
    double bestQt = 1e9, bestLayer = 1e9, bestOpen = 1e9;
    qint64 rowsQt = 0, rowsLayer = 0;
    quint64 sumQt = 0, sumLayer = 0;
    for (int round = 0; round < 5; ++round) {
        sumQt = sumLayer = 0;
        bestQt = std::min(bestQt, qtBare(conn, rowsQt, sumQt));
        double open = 0;
        bestLayer = std::min(bestLayer, layerOpenAndWalk(conn, rowsLayer, sumLayer, open));
        bestOpen = std::min(bestOpen, open);
    }
    if (rowsQt != n || rowsLayer != n)
        std::printf("WARNING: rows read %lld (Qt) and %lld (layer), expected %d\n", static_cast<long long>(rowsQt),
                    static_cast<long long>(rowsLayer), n);
    std::printf("floor, Qt forward-only prepared query: %lld rows in %.3f s = %.0f rows/s\n",
                static_cast<long long>(rowsQt), bestQt, rowsQt / bestQt);
    std::printf("data layer Open + walk             : %lld rows in %.3f s = %.0f rows/s (Open alone %.3f s)\n",
                static_cast<long long>(rowsLayer), bestLayer, rowsLayer / bestLayer, bestOpen);
    std::printf("ratio layer/floor: %.2f (target <= 1.3)\n", bestLayer / bestQt);
    return 0;
}
