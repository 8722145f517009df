// DSFinV-K export of one closing with many receipts (default 500,000 receipts of 5 lines; the first argument or
// KIVO_BENCH_RECEIPTS gives another count). Prints the export's time, the rows it wrote per second and the peak
// memory of the process during the export, beside two floors measured in the same run:
//  - the export's own SELECTs (taken from the server's general log of a first, unmeasured export) read by
//    MariaDB's bare C client (mysql_use_result), every value written to a file unformatted: the floor;
//  - bare SELECTs of the same rows through our data layer (the lines three times for lines, lines_vat and
//    itemamounts, the receipts with their TSE row three times for transactions, transactions_vat and datapayment,
//    the TSE rows once), written the same way, as this benchmark measured before the C client's floor.
// For the choice of reader, the export's SELECTs are also read through Qt's forward-only prepared query.
// KIVO_BENCH_VERBOSE=1 prints each SELECT's rows and time in the C client's floor.
#include "office/dsfinvk/kivodsfinvk.h"
#include "platform/db/connection.h"
#include "tests/support/benchtools.h"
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
#include <mysql.h>
#include <string>

using namespace kivo;

namespace {

using test::currentKiB;
using test::peakKiB;
using test::resetPeak;

void exec(QSqlDatabase &c, const QString &sql)
{
    test::execOrExit(c, sql);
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

// Appends every row of an executed query to buf as its values joined by tabs, writing buf out as it fills.
qint64 writeRows(QSqlQuery &q, QFile &out, QByteArray &buf)
{
    const int cols = q.record().count();
    qint64 rows = 0;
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
    return rows;
}

// Writes every row of one statement to the file: the floor of one pass.
qint64 bare(db::Connection &conn, QFile &out, const QString &sql)
{
    QSqlQuery q = conn.execute(db::Statement{sql, sql, {}, {}, {}});
    QByteArray buf;
    const qint64 rows = writeRows(q, out, buf);
    out.write(buf);
    return rows;
}

// The SELECTs the export sent as text (its bulk session): from the general log of an export run with it on.
QList<QByteArray> exportSelects(QSqlDatabase &c, db::Connection &conn, const QString &folder)
{
    exec(c, QStringLiteral("SET GLOBAL log_output = 'TABLE'"));
    exec(c, QStringLiteral("TRUNCATE TABLE mysql.general_log"));
    exec(c, QStringLiteral("SET GLOBAL general_log = 1"));
    {
        office::dsfinvk::TKIVODSFINVK x(&conn);
        x.SetExportPath(folder);
        x.DoExport(1);
    }
    exec(c, QStringLiteral("SET GLOBAL general_log = 0"));
    QSqlQuery q(c);
    q.exec(QStringLiteral("SELECT CONVERT(argument USING utf8mb4) FROM mysql.general_log WHERE command_type = "
                          "'Query' AND argument LIKE 'SELECT%' ORDER BY event_time"));
    QList<QByteArray> out;
    while (q.next())
        out << q.value(0).toString().toUtf8();
    exec(c, QStringLiteral("TRUNCATE TABLE mysql.general_log"));
    return out;
}

// The floor: every statement read by the bare C client, each value written out as the server sent it.
qint64 cClient(const db::ConnectParams &p, const QList<QByteArray> &statements, QFile &out)
{
    MYSQL *m = mysql_init(nullptr);
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (!mysql_real_connect(m, p.server.toUtf8().constData(), p.userName.toUtf8().constData(),
                            p.password.toUtf8().constData(), p.database.toUtf8().constData(), unsigned(p.port), nullptr,
                            0)) {
        std::fprintf(stderr, "%s\n", mysql_error(m));
        std::exit(2);
    }
    qint64 rows = 0;
    QByteArray buf;
    buf.reserve(300 * 1024);
    for (const QByteArray &st : statements) {
        QElapsedTimer one;
        one.start();
        const qint64 before = rows;
        if (mysql_real_query(m, st.constData(), st.size()) != 0) {
            std::fprintf(stderr, "%s\n", mysql_error(m));
            std::exit(2);
        }
        MYSQL_RES *res = mysql_use_result(m);
        const unsigned cols = mysql_num_fields(res);
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            const unsigned long *len = mysql_fetch_lengths(res);
            for (unsigned i = 0; i < cols; ++i) {
                if (row[i])
                    buf.append(row[i], qsizetype(len[i]));
                buf += '\t';
            }
            buf += '\n';
            ++rows;
            if (buf.size() > 256 * 1024) {
                out.write(buf);
                buf.clear();
            }
        }
        if (mysql_errno(m) != 0) {
            std::fprintf(stderr, "%s\n", mysql_error(m));
            std::exit(2);
        }
        mysql_free_result(res);
        if (qEnvironmentVariableIsSet("KIVO_BENCH_VERBOSE"))
            std::fprintf(stderr, "%7lld rows %6.2f s  %.110s\n", static_cast<long long>(rows - before),
                         one.elapsed() / 1000.0, st.constData());
    }
    out.write(buf);
    mysql_close(m);
    return rows;
}

// The same statements through Qt's forward-only prepared query, each value taken as text.
qint64 qtForwardOnly(QSqlDatabase &c, const QList<QByteArray> &statements, QFile &out)
{
    qint64 rows = 0;
    QByteArray buf;
    for (const QByteArray &st : statements) {
        QSqlQuery q(c);
        q.setForwardOnly(true);
        q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        if (!q.prepare(QString::fromUtf8(st)) || !q.exec()) {
            std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
            std::exit(2);
        }
        rows += writeRows(q, out, buf);
    }
    out.write(buf);
    return rows;
}

struct Phase
{
    qint64 rows = 0;
    double sec = 0;
    long peak = 0, over = 0;
    void print(const char *what) const
    {
        std::printf("%-44s %9lld rows in %6.2f s = %8.0f rows/s, peak RSS %ld KiB (%+ld KiB over the start)\n", what,
                    static_cast<long long>(rows), sec, rows / sec, peak, over);
    }
};

template <typename F> Phase measure(F work)
{
    resetPeak();
    const long base = currentKiB();
    QElapsedTimer t;
    t.start();
    Phase ph;
    ph.rows = work();
    ph.sec = t.elapsed() / 1000.0;
    ph.peak = peakKiB();
    ph.over = ph.peak - base;
    return ph;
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
    QTemporaryDir dir, first;

    // The export's own statements, from a first run that also brings the rows into the server's memory.
    const QList<QByteArray> selects = exportSelects(c, conn, first.path());
    std::printf("the export's own SELECTs: %lld statements\n", static_cast<long long>(selects.size()));

    const QString floorFile = dir.filePath(QStringLiteral("floor.txt"));
    const Phase cFloor = measure([&] {
        QFile out(floorFile);
        out.open(QIODevice::WriteOnly);
        return cClient(tdb.connectParams(), selects, out);
    });
    QFile::remove(floorFile);
    const Phase qtFloor = measure([&] {
        QFile out(floorFile);
        out.open(QIODevice::WriteOnly);
        return qtForwardOnly(c, selects, out);
    });
    QFile::remove(floorFile);

    // The former floor: the same rows, unformatted, through our data layer.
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
    const Phase layerFloor = measure([&] {
        QFile out(floorFile);
        out.open(QIODevice::WriteOnly);
        qint64 rows = 0;
        for (const QString *s : {&lines, &lines, &discounted, &heads, &heads, &heads, &tse})
            rows += bare(conn, out, *s);
        return rows;
    });
    QFile::remove(floorFile);

    const Phase exported = measure([&] {
        office::dsfinvk::TKIVODSFINVK x(&conn);
        x.SetExportPath(dir.path());
        x.DoExport(1);
        return dataLines(dir.path());
    });

    cFloor.print("floor, bare C client (the export's SELECTs):");
    qtFloor.print("Qt forward-only query (the export's SELECTs):");
    layerFloor.print("former floor, bare SELECTs via our layer:");
    exported.print("export:");
    std::printf("lines.csv rows per second of the whole export: %.0f\n", 5.0 * n / exported.sec);
    std::printf("ratio export/C-client floor: %.2f (target <= 2); export/former floor: %.2f; "
                "Qt forward-only/C client: %.2f\n",
                exported.sec / cFloor.sec, exported.sec / layerFloor.sec, qtFloor.sec / cFloor.sec);
    return 0;
}
