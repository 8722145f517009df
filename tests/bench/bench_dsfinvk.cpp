// DSFinV-K export of one closing with many receipts (default 500,000 receipts of 5 lines; the first argument or
// KIVO_BENCH_RECEIPTS gives another count). Prints the export's time, the rows it wrote per second and the peak
// memory of the process during the export, beside the floor measured in the same run: bare SELECTs of the same
// rows (the lines three times for lines, lines_vat and itemamounts, the receipts with their TSE row three times for
// transactions, transactions_vat and datapayment, the TSE rows once) written to a file without formatting.
#include "office/dsfinvk/kivodsfinvk.h"
#include "platform/db/connection.h"
#include "tests/support/testdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <string>

using namespace kivo;

namespace {

// Peak resident memory of this process in KiB since the last reset.
long peakKiB()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}
long currentKiB()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void exec(QSqlDatabase &c, const QString &sql)
{
    QSqlQuery q(c);
    if (!q.exec(sql)) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(sql), qPrintable(q.lastError().text()));
        std::exit(2);
    }
}

// One closing (REC_ID 1) with n receipts of 5 lines (one line in five sold below its article price), each with its
// TSE end row.
void generate(QSqlDatabase &c, int n)
{
    exec(c, QStringLiteral("INSERT INTO KASSE_ABSCHLUSS (REC_ID, KASSEN_ID, LFD_NUMMER, DATUM) VALUES "
                           "(1, 1, '1', '2024-03-31 18:05:09')"));
    exec(c, QStringLiteral("INSERT INTO KASSE_ABSCHLUSS_TSE (Z_NR, Z_KASSE_ID, NAME, TSE_ID, TSE_PUBLIC_KEY, "
                           "TSE_ZERTIFIKAT) VALUES (1, '1', 'Bench', 1, 'BAsd', REPEAT('A', 1500))"));
    exec(c, QStringLiteral("CREATE TEMPORARY TABLE NUMS (N INT NOT NULL PRIMARY KEY)"));
    exec(c, QStringLiteral("INSERT INTO NUMS SELECT seq FROM seq_1_to_%1").arg(n));
    exec(c,
         QStringLiteral(
             "INSERT INTO JOURNAL (REC_ID, QUELLE, QUELLE_SUB, VRENUM, RDATUM, STADIUM, MA_ID, ERST_NAME, KASSEN_ID, "
             "POS_TA_ID, ZAHLART, MWST_1, MWST_2, NSUMME_1, MSUMME_1, BSUMME_1, NSUMME_2, MSUMME_2, BSUMME_2, BSUMME, "
             "KUN_NAME1) SELECT N, 3, 2, CONCAT('B', N), '2024-03-31 10:00:00' + INTERVAL N SECOND, 1, 7, 'Anna', 1, "
             "1, 1, 19, 7, 25.21, 4.79, 30, 9.35, 0.65, 10, 40, 'Kunde' FROM NUMS"));
    exec(c, QStringLiteral(
                "INSERT INTO JOURNALPOS (JOURNAL_ID, POSITION, TOP_POS_ID, ARTIKEL_ID, ARTNUM, BARCODE, WARENGRUPPE, "
                "WARENGRUPPENNAME, BEZEICHNUNG, MENGE, PR_EINHEIT, ME_EINHEIT, EPREIS, GPREIS, ART_EPREIS, "
                "STEUER_CODE) SELECT N.N, S.seq, -1, 1000 + S.seq, CONCAT('A-', S.seq), '4000000000001', 3, "
                "'Getränke', CONCAT('Artikel ', S.seq), 1, 1, 'Stk', IF(S.seq=5, 10, 7.5), IF(S.seq=5, 10, 7.5), "
                "IF(S.seq=1, 9, IF(S.seq=5, 10, 7.5)), IF(S.seq=5, 2, 1) FROM NUMS N JOIN seq_1_to_5 S"));
    exec(c, QStringLiteral(
                "INSERT INTO TSE_LOG (KASSEN_ID, JOURNAL_ID, QUELLE, TYP_FLAG, BON_START, BON_ENDE, BON_TYP, TSE_ID, "
                "TSE_TANR, TSE_TA_START, TSE_TA_ENDE, TSE_TA_VORGANGSART, TSE_TA_SIGZ, TSE_TA_SIG, "
                "TSE_TA_VORGANGSDATEN, Z_NR) SELECT 1, N, 32, 'E', '2024-03-31 10:00:00', '2024-03-31 10:01:00', "
                "'Beleg', 1, N, 1711879200 + N, 1711879260 + N, 'Kassenbeleg-V1', N, "
                "REPEAT('0123456789abcdef', 12), 'Beleg^30.00_10.00_0.00_0.00_0.00^40.00:Bar', 1 FROM NUMS"));
    exec(c, QStringLiteral("ANALYZE TABLE JOURNAL, JOURNALPOS, TSE_LOG"));
}

// Writes every row of one statement to the file as its values joined by tabs: the floor of one pass.
qint64 bare(db::Connection &conn, QFile &out, const QString &sql)
{
    QSqlQuery q = conn.execute(db::Statement{sql, sql, {}, {}, {}});
    const int cols = q.record().count();
    qint64 rows = 0;
    QByteArray buf;
    while (q.next()) {
        for (int i = 0; i < cols; ++i) {
            buf += q.value(i).toString().toUtf8();
            buf += '\t';
        }
        buf += '\n';
        ++rows;
        if (buf.size() > 256 * 1024) {
            out.write(buf);
            buf.clear();
        }
    }
    out.write(buf);
    return rows;
}

qint64 dataLines(const QString &folder)
{
    qint64 n = 0;
    for (const QString &f : QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files)) {
        QFile file(QDir(folder).filePath(f));
        file.open(QIODevice::ReadOnly);
        while (!file.atEnd()) {
            file.readLine();
            ++n;
        }
        --n; // header
    }
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int n = argc > 1 ? std::atoi(argv[1]) : qEnvironmentVariableIntValue("KIVO_BENCH_RECEIPTS");
    if (n <= 0)
        n = 500000;
    test::TestDatabase tdb(QStringLiteral("bench_dsfinvk"));
    QSqlDatabase c = tdb.connection();
    QElapsedTimer t;
    t.start();
    generate(c, n);
    std::printf("generated %d receipts x 5 lines in %.1f s\n", n, t.elapsed() / 1000.0);

    db::Connection conn(QStringLiteral("bench"));
    conn.SetParams(tdb.connectParams());
    conn.Connect();
    QTemporaryDir dir;

    // Floor: the same rows, unformatted.
    const QString lines = QStringLiteral(
        "SELECT J.REC_ID, J.STADIUM, J.MWST_1, J.MWST_2, P.POSITION, P.BEZEICHNUNG, P.ARTNUM, P.BARCODE, "
        "P.WARENGRUPPE, P.WARENGRUPPENNAME, P.MENGE, P.PR_EINHEIT, P.ME_EINHEIT, P.EPREIS, P.GPREIS, P.ART_EPREIS, "
        "P.ARTIKEL_ID, P.STEUER_CODE FROM JOURNAL J JOIN JOURNALPOS P ON P.JOURNAL_ID=J.REC_ID AND P.TOP_POS_ID=-1 "
        "WHERE J.QUELLE=3 AND J.QUELLE_SUB=2 AND J.POS_TA_ID=1");
    const QString discounted = lines + QStringLiteral(" AND P.ART_EPREIS<>0 AND P.EPREIS<>P.ART_EPREIS");
    const QString heads = QStringLiteral(
        "SELECT J.REC_ID, J.VRENUM, J.STADIUM, J.MA_ID, J.ERST_NAME, J.BSUMME, J.KUN_NAME1, J.KUN_NUM, J.KUN_STRASSE, "
        "J.KUN_PLZ, J.KUN_ORT, J.KUN_LAND, J.KUN_UST_NUM, J.ZAHLART, J.MWST_1, J.MWST_2, J.NSUMME_1, J.MSUMME_1, "
        "J.BSUMME_1, J.NSUMME_2, J.MSUMME_2, J.BSUMME_2, T.BON_TYP, T.BON_START, T.BON_ENDE, T.TSE_TA_START, "
        "T.TSE_TA_ENDE FROM JOURNAL J LEFT JOIN TSE_LOG T ON T.JOURNAL_ID=J.REC_ID AND T.TYP_FLAG='E' "
        "WHERE J.QUELLE=3 AND J.QUELLE_SUB=2 AND J.POS_TA_ID=1");
    const QString tse =
        QStringLiteral("SELECT JOURNAL_ID, ZAHLUNG_ID, QUELLE, TSE_ID, TSE_TANR, BON_START, BON_ENDE, TSE_TA_START, "
                       "TSE_TA_ENDE, TSE_TA_VORGANGSART, TSE_TA_SIGZ, TSE_TA_SIG, TSE_TA_FEHLER, TSE_TA_VORGANGSDATEN "
                       "FROM TSE_LOG WHERE TYP_FLAG='E' AND Z_NR=1");
    resetPeak();
    const long floorBase = currentKiB();
    t.restart();
    qint64 floorRows = 0;
    {
        QFile out(dir.filePath(QStringLiteral("floor.txt")));
        out.open(QIODevice::WriteOnly);
        for (const QString *s : {&lines, &lines, &discounted, &heads, &heads, &heads, &tse})
            floorRows += bare(conn, out, *s);
    }
    const double floorSec = t.elapsed() / 1000.0;
    const long floorPeak = peakKiB();
    QFile::remove(dir.filePath(QStringLiteral("floor.txt")));

    resetPeak();
    const long exportBase = currentKiB();
    t.restart();
    {
        office::dsfinvk::TKIVODSFINVK x(&conn);
        x.SetExportPath(dir.path());
        x.DoExport(1);
    }
    const double exportSec = t.elapsed() / 1000.0;
    const long exportPeak = peakKiB();
    const qint64 rows = dataLines(dir.path());

    std::printf("floor : %lld rows in %.2f s = %.0f rows/s, peak RSS %ld KiB (%+ld KiB over the start)\n",
                static_cast<long long>(floorRows), floorSec, floorRows / floorSec, floorPeak, floorPeak - floorBase);
    std::printf("export: %lld rows in %.2f s = %.0f rows/s, peak RSS %ld KiB (%+ld KiB over the start)\n",
                static_cast<long long>(rows), exportSec, rows / exportSec, exportPeak, exportPeak - exportBase);
    std::printf("ratio export/floor: %.2f (target <= 2)\n", exportSec / floorSec);
    std::printf("Bonpos rows (lines.csv) per second of the whole export: %.0f (aim >= 245000)\n", 5.0 * n / exportSec);
    return 0;
}
