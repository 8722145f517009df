// The receipt journal over a year of about 200,000 till receipts (2 lines each), 10,000 back-office invoices paid at
// the till in two payments each, and a Z closing per day (the first argument or KIVO_BENCH_RECEIPTS gives another
// receipt count). Prints, beside the floor measured in the same run (the day's rows by one range query on the
// indexed JOURNAL.KBDATUM through a bare Qt SQL connection):
//  - a day's move in the day list: the "Summe Zahlart" page and the day details (also the other three sum pages);
//  - opening a month and a year (the day list);
//  - a month's export to CSV and to .xls: time and the process's peak memory during it;
//  - the plan (EXPLAIN) of the day statements, which must read JOURNAL and ZAHLUNGEN by their date indexes.
#include "office/export/kivo_exportfunctions.h"
#include "office/journal/kivojournal.h"
#include "office/journal/kivojournalprint.h"
#include "platform/db/connection.h"
#include "tests/support/benchtools.h"
#include "tests/support/testdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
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

const QDate kYearStart(2025, 1, 1);

void generate(QSqlDatabase &c, int n)
{
    const int seconds = int(365LL * 86400 / n);
    exec(c, QStringLiteral("CREATE TEMPORARY TABLE NUMS (N INT NOT NULL PRIMARY KEY)"));
    exec(c, QStringLiteral("INSERT INTO NUMS SELECT seq FROM seq_1_to_%1").arg(n));
    // till receipts: cash or card, the tills 1 to 3, two cashiers, two lines at both rates; one in 50 training
    exec(c, QStringLiteral(
                "INSERT INTO JOURNAL (REC_ID, QUELLE, QUELLE_SUB, VRENUM, RDATUM, KBDATUM, STADIUM, MA_ID, ERST_NAME, "
                "KASSEN_ID, POS_TA_ID, ZAHLART, MWST_0, MWST_1, MWST_2, BRUTTO_FLAG, NSUMME_1, MSUMME_1, BSUMME_1, "
                "NSUMME_2, MSUMME_2, BSUMME_2, NSUMME, MSUMME, BSUMME, WAEHRUNG, KUN_NAME1) SELECT N, 3, 2, N, "
                "'2025-01-01 08:00:00' + INTERVAL N * %1 SECOND, '2025-01-01 08:00:00' + INTERVAL N * %1 SECOND, "
                "IF(N MOD 50 = 0, 120, 9), 1 + N MOD 2, 'Anna', 1 + N MOD 3, -1, IF(N MOD 3 = 0, 6, 1), 0, 19, 7, "
                "'Y', 10, 1.90, 11.90, 5, 0.35, 5.35, 15, 2.25, 17.25, '€', 'Barverkauf' FROM NUMS")
                .arg(seconds));
    exec(c, QStringLiteral("INSERT INTO JOURNALPOS (JOURNAL_ID, QUELLE, POSITION, TOP_POS_ID, ARTIKELTYP, ARTIKEL_ID, "
                           "ARTNUM, WARENGRUPPE, BEZEICHNUNG, MENGE, EPREIS, GPREIS, STEUER_CODE, BRUTTO_FLAG) SELECT "
                           "N.N, 3, S.seq, -1, 'N', 1000 + S.seq, CONCAT('A-', S.seq), S.seq, CONCAT('Artikel ', S.seq), "
                           "1, IF(S.seq = 1, 11.90, 5.35), IF(S.seq = 1, 11.90, 5.35), S.seq, 'Y' FROM NUMS N JOIN "
                           "seq_1_to_2 S"));
    // invoices paid at the till: cash and card, each a payment row
    const int invoices = n / 20;
    exec(c, QStringLiteral(
                "INSERT INTO JOURNAL (REC_ID, QUELLE, QUELLE_SUB, VRENUM, RDATUM, KBDATUM, STADIUM, MA_ID, KASSEN_ID, "
                "POS_TA_ID, ZAHLART, MWST_1, BRUTTO_FLAG, NSUMME_1, MSUMME_1, BSUMME_1, NSUMME, MSUMME, BSUMME, "
                "BEZAHLT_KASSE, WAEHRUNG, KUN_NAME1) SELECT %1 + N, 3, 0, CONCAT('RE-', N), '2025-01-01 09:00:00' + "
                "INTERVAL N * %2 SECOND, '2025-01-01 09:00:00' + INTERVAL N * %2 SECOND, 9, 1, 1, -1, 1, 19, 'Y', "
                "84.03, 15.97, 100, 84.03, 15.97, 100, 'Y', '€', 'Max Mustermann' FROM NUMS WHERE N <= %3")
                .arg(n)
                .arg(seconds * 20)
                .arg(invoices));
    exec(c, QStringLiteral("INSERT INTO JOURNALPOS (JOURNAL_ID, QUELLE, POSITION, TOP_POS_ID, ARTIKELTYP, ARTIKEL_ID, "
                           "WARENGRUPPE, BEZEICHNUNG, MENGE, EPREIS, GPREIS, STEUER_CODE, BRUTTO_FLAG) SELECT REC_ID, 3, "
                           "1, -1, 'N', 1, 1, 'Leistung', 1, 100, 100, 1, 'Y' FROM JOURNAL WHERE QUELLE_SUB = 0"));
    exec(c, QStringLiteral("INSERT INTO ZAHLUNGEN (QUELLE, JOURNAL_ID, KASSEN_ID, ZAHLART, DATUM, BETRAG, STORNO, "
                           "MA_ID) SELECT 3, REC_ID, 1, S.seq, KBDATUM + INTERVAL S.seq MINUTE, IF(S.seq = 1, 60, 40), "
                           "0, 1 FROM JOURNAL JOIN (SELECT 1 AS seq UNION SELECT 6) S WHERE QUELLE_SUB = 0"));
    // a closing a day with a few rows
    exec(c, QStringLiteral("INSERT INTO KASSE_ABSCHLUSS (REC_ID, KASSEN_ID, LFD_NUMMER, DATUM, ERSTELLT_NAME) SELECT "
                           "seq, 1, seq, '2025-01-01 21:00:00' + INTERVAL seq - 1 DAY, 'Anna' FROM seq_1_to_365"));
    exec(c, QStringLiteral("INSERT INTO KASSE_ABSCHLUSS_POS (ABSCHLUSS_ID, QUELLE, SUB_QUELLE, ZAHLART_TEXT, BSUMME, "
                           "NSUMME) SELECT A.REC_ID, Q.seq, 0, 'Bar', 1000, 840 FROM KASSE_ABSCHLUSS A JOIN (SELECT 3 "
                           "AS seq UNION SELECT 4 UNION SELECT 6 UNION SELECT 7 UNION SELECT 18 UNION SELECT 19) Q"));
    exec(c, QStringLiteral("ANALYZE TABLE JOURNAL, JOURNALPOS, ZAHLUNGEN, KASSE_ABSCHLUSS, KASSE_ABSCHLUSS_POS"));
}

template <class F> double ms(F &&f, int times = 1)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < times; ++i)
        f();
    return double(t.nsecsElapsed()) / 1e6 / times;
}

// A statement of the page with its range put in as text.
QString withRange(QString sql, const QDate &from, const QDate &to)
{
    const auto lit = [](const QDate &d) { return u'\'' + d.toString(QStringLiteral("yyyy-MM-dd")) + u'\''; };
    return sql.replace(QStringLiteral(":BIS_NEXT"), lit(to.addDays(1)))
        .replace(QStringLiteral(":VON"), lit(from))
        .replace(QStringLiteral(":BIS"), lit(to));
}

// EXPLAIN of a statement of the page with the range of one day put in.
void explain(QSqlDatabase &c, const char *name, QString sql, const QDate &day)
{
    sql = withRange(sql, day, day);
    QSqlQuery q(c);
    if (!q.exec(QStringLiteral("EXPLAIN ") + sql)) {
        std::printf("EXPLAIN %s failed: %s\n", name, qPrintable(q.lastError().text()));
        return;
    }
    std::printf("EXPLAIN %s:\n", name);
    const QSqlRecord r = q.record();
    while (q.next())
        std::printf("  %-10s %-8s %-28s rows %-8s %s\n", qPrintable(q.value(r.indexOf(QStringLiteral("table"))).toString()),
                    qPrintable(q.value(r.indexOf(QStringLiteral("type"))).toString()),
                    qPrintable(q.value(r.indexOf(QStringLiteral("key"))).toString()),
                    qPrintable(q.value(r.indexOf(QStringLiteral("rows"))).toString()),
                    qPrintable(q.value(r.indexOf(QStringLiteral("Extra"))).toString()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int n = argc > 1 ? std::atoi(argv[1]) : qEnvironmentVariableIntValue("KIVO_BENCH_RECEIPTS");
    if (n <= 0)
        n = 200000;
    test::TestDatabase tdb(QStringLiteral("bench_journal"));
    QSqlDatabase c = tdb.connection();
    QElapsedTimer t;
    t.start();
    generate(c, n);
    std::printf("generated %d till receipts (2 lines), %d invoices (2 payments), 365 closings in %.1f s\n", n, n / 20,
                t.elapsed() / 1000.0);

    db::Connection conn(QStringLiteral("bench"));
    conn.SetParams(tdb.connectParams());
    conn.Connect();
    TKIVOJournal j(&conn);

    const QDate monthFrom(2025, 6, 1), monthTo(2025, 6, 30);
    // the floor: one day's JOURNAL rows by the KBDATUM index on a bare Qt SQL connection
    QList<QDate> days;
    for (int d = 0; d < 10; ++d)
        days << monthFrom.addDays(d);
    qint64 floorRows = 0;
    const double floorMs = ms(
        [&] {
            for (const QDate &day : days) {
                QSqlQuery q(c);
                q.setForwardOnly(true);
                q.prepare(QStringLiteral("SELECT * FROM JOURNAL WHERE KBDATUM >= ? AND KBDATUM < ?"));
                q.addBindValue(day);
                q.addBindValue(day.addDays(1));
                q.exec();
                const int cols = q.record().count();
                while (q.next()) {
                    for (int i = 0; i < cols; ++i)
                        (void)q.value(i);
                    ++floorRows;
                }
            }
        }) / days.size();
    std::printf("floor: a day's JOURNAL rows by one indexed range query (bare Qt SQL): %.2f ms (%lld rows a day)\n",
                floorMs, floorRows / days.size());

    double openMonth = ms([&] { j.OpenJournal(monthFrom, monthTo); });
    std::printf("open a month: %.1f ms (%d days, %d documents)\n", openMonth, j.vtJournal.RecordCount(),
                j.qryJournal.RecordCount());

    // a day's move: the payment-kind page and the details of the day
    int dayNo = 0;
    const double move = ms(
        [&] {
            j.vtJournal.SetRecNo(1 + (dayNo++ % j.vtJournal.RecordCount()));
            j.OpenPaySum();
            j.OpenDetails();
        },
        10);
    std::printf("a day's move (Summe Zahlart and details, %d documents): %.1f ms, %.1f x the floor\n",
                j.vtDetails.RecordCount(), move, move / floorMs);
    const double groups = ms([&] { j.FillGroupSums(); }, 5);
    const double agents = ms([&] { j.FillEmployeeSums(); }, 5);
    const double tills = ms([&] { j.FillTillSums(); }, 5);
    std::printf("a day's other sum pages: Warengruppe %.1f ms, Mitarbeiter %.1f ms, Kassen %.1f ms (%.1f, %.1f, "
                "%.1f x the floor)\n",
                groups, agents, tills, groups / floorMs, agents / floorMs, tills / floorMs);

    // the year's day-list statement alone, every value read on a bare Qt SQL connection
    const double yearStatement = ms([&] {
        QSqlQuery q(c);
        q.setForwardOnly(true);
        q.exec(withRange(j.qryJournal.SQL().Text(), QDate(2025, 1, 1), QDate(2025, 12, 31)));
        const int cols = q.record().count();
        while (q.next())
            for (int i = 0; i < cols; ++i)
                (void)q.value(i);
    });
    std::printf("the year's day-list statement alone (bare Qt SQL): %.1f ms\n", yearStatement);
    const double openYear = ms([&] { j.OpenJournal(QDate(2025, 1, 1), QDate(2025, 12, 31)); });
    std::printf("open a year: %.1f ms (%d days, %d documents), %.1f x the floor of a day, %.2f x the statement "
                "alone\n",
                openYear, j.vtJournal.RecordCount(), j.qryJournal.RecordCount(), openYear / floorMs,
                openYear / yearStatement);

    // a month's export, documents and lines, to CSV and to .xls
    QTemporaryDir dir;
    for (const char *ext : {"csv", "xls"}) {
        for (int lines = 0; lines < 2; ++lines) {
            db::Query q(&conn);
            q.SetReadOnly(true);
            q.SQL().SetText(lines ? JournalLinesExportSql() : JournalDocumentsExportSql(false));
            const QString file = dir.filePath(QStringLiteral("umsatz%1.%2").arg(lines).arg(QString::fromLatin1(ext)));
            const long before = currentKiB();
            resetPeak();
            int left = 0;
            const double time = ms([&] {
                TKIVOJournal::SetRange(q, monthFrom, monthTo);
                q.Open();
                if (QByteArray(ext) == "xls")
                    left = ExportDatasetToXLS(file, q, true);
                else
                    ExportDatasetToCSV(file, q, QStringLiteral(";"), false, true, true, false, nullptr);
            });
            std::printf("a month's %s export to .%s: %d rows in %.0f ms, %lld bytes, peak memory +%ld KiB over %ld KiB%s\n",
                        lines ? "lines" : "documents", ext, q.RecordCount(), time,
                        static_cast<long long>(QFileInfo(file).size()), peakKiB() - before, before,
                        left ? qPrintable(QStringLiteral(" (%1 left out)").arg(left)) : "");
        }
    }

    const QDate day(2025, 6, 10);
    explain(c, "qryPaySum", j.qryPaySum.SQL().Text(), day);
    explain(c, "qryDetail", j.qryDetail.SQL().Text(), day);
    explain(c, "qryPartGroup", j.qryPartGroup.SQL().Text(), day);
    return 0;
}
