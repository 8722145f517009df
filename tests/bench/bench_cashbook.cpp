// Benchmark of the cash book on the private server: 200,000 ZAHLUNGEN rows over five years and ten tills. Two
// figures of the cash book's form (offscreen), each beside its floor measured in the same run on a bare connection:
//   - the cash book opened on a month (OpenCashBook: the list of that month's rows of till 1's cash account into
//     the grid, and the period's balances); floor: that month's rows read by one indexed range query;
//   - the balance recomputed after an amount change on the booking page (the amount typed: UpdateBalances, the
//     expected cash at the booking date and the secondary cash); floor: the sum of the till's cash-account rows
//     of the year up to that date by one indexed range query.
// Both are measured again after every row of other tills and other years is deleted (till 1's month and year
// stay as they were): equal figures show that neither grows with other tills' or years' rows. Before each
// measurement the server's purge of the deleted rows' old versions has finished (SET GLOBAL
// innodb_max_purge_lag_wait = 0 waits for it), so that it does not run in the background while the figures are
// taken. The form sends the period's balances ahead on a session of its own and reads its list on another one
// meanwhile; "the list's query alone" is read the same way, "the period's balances" alone on the connection. Not
// a test: it prints the figures, floors and ratios (targets: open within 2x, balance within 5x its floor), the
// statements one opening sends, and beside the floor the same bare read taking every value of every row.
//
//   bench_cashbook [runs]
// The server is the private test server (KIVO_TEST_DB_HOST/PORT/USER/PASSWORD, as for the tests).
#include "core/dm1.h"
#include "office/cashbook/kivocashbooking.h"
#include "office/frmmanagerkassenbuch.h"
#include "platform/db/bulkread.h"
#include "platform/db/monitor.h"
#include "platform/db/query.h"
#include "tests/support/benchtools.h"
#include "tests/support/benchtill.h"
#include "ui/vexaedit.h"

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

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

// Waits until the server has purged the old versions of deleted and changed rows (its history list is empty).
void waitForPurge(QSqlDatabase &db)
{
    run(db, QStringLiteral("SET GLOBAL innodb_max_purge_lag_wait = 0"));
}

// Rows: Total rows spread evenly over tills 1..10 and the days of 2022..2026 (till 1 gets one in ten).
void fill(QSqlDatabase &db, int Total)
{
    run(db, QStringLiteral("DELETE FROM ZAHLUNGEN"));
    run(db, QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS SEQ (N INT PRIMARY KEY)"));
    run(db, QStringLiteral("DELETE FROM SEQ"));
    run(db, QStringLiteral("INSERT INTO SEQ (N) SELECT seq FROM seq_0_to_%1").arg(Total - 1));
    // 1826 days from 1 January 2022; DATUM at a time of day that varies with the row
    run(db, QStringLiteral("INSERT INTO ZAHLUNGEN (FIBU_KTO, FIBU_GEGENKTO, QUELLE, JOURNAL_ID, BELEGNUM, DATUM, "
                           "BETRAG, VERW_ZWECK, ERSTELLT_AM, ERSTELLT_NAME, WAEHRUNG, MA_ID, GEBUCHT, KASSEN_ID, "
                           "LFD_NUMMMER, GV_TYP, SUB_QUELLE) "
                           "SELECT 1600, 4900, 99, -1, N, '2022-01-01' + INTERVAL (N DIV 10) MOD 1826 DAY + "
                           "INTERVAL N MOD 86400 SECOND, IF(N MOD 3 = 0, -12.5, 20.25), 'Buchung', NOW(), 'Bench', "
                           "'EUR', 1, 'Y', 1 + N MOD 10, N, 'Einzahlung', 1 FROM SEQ"));
    run(db, QStringLiteral("ANALYZE TABLE ZAHLUNGEN"));
    waitForPurge(db);
}

struct Figures
{
    double open, openFloor, openFloorValues, balance, balanceFloor, periodBalances, plainList;
    int monthRows;
};

// The month's rows by one indexed range query on the bare connection; with Values each value of each row is
// also taken from the driver (as any reader of the rows must), beside the floor, which only fetches the rows.
void bareMonth(QSqlDatabase &bare, const QDate &from, const QDate &to, bool Values)
{
    QSqlQuery q(bare);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT REC_ID, DATUM, QUELLE, JOURNAL_ID, BETRAG, VERW_ZWECK, BELEGNUM, "
                             "FIBU_GEGENKTO, SKONTO_PROZ, SKONTO_BETRAG, ERSTELLT_AM, ERSTELLT_NAME, MA_ID, "
                             "STORNO, STORNOGRUND, KASSEN_ID, KA_ID, ZAHLBELEG FROM ZAHLUNGEN WHERE KASSEN_ID=? "
                             "AND FIBU_KTO=? AND DATUM >= ? AND DATUM < ?"));
    q.addBindValue(1);
    q.addBindValue(1600);
    q.addBindValue(QDateTime(from, QTime(0, 0)));
    q.addBindValue(QDateTime(to.addDays(1), QTime(0, 0)));
    if (!q.exec())
        throw std::runtime_error(q.lastError().text().toStdString());
    const int columns = q.record().count();
    QVariant v;
    while (q.next())
        if (Values)
            for (int i = 0; i < columns; ++i)
                v = q.value(i);
}

// The statements one opening of the month sends, as the SQL monitor writes them.
QStringList statementsOfOneOpening(TfrmManagerKassenbuch &form)
{
    QTemporaryDir dir;
    db::SqlMonitor monitor;
    monitor.setFileName(dir.filePath(QStringLiteral("trace.txt")));
    monitor.setActive(true);
    db::Connection &c = *form.qryCashBook->GetConnection();
    c.SetMonitor(&monitor);
    form.OpenCashBook();
    c.SetMonitor(nullptr);
    monitor.setActive(false);
    QFile f(monitor.fileName());
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("the statement trace cannot be read");
    QStringList out;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (const qsizetype at = line.indexOf(" SQL: "); at >= 0)
            out << QString::fromUtf8(line.mid(at + 6));
    return out;
}

Figures measure(TfrmManagerKassenbuch &form, QSqlDatabase &bare, int Runs)
{
    const QDate from(2025, 6, 1), to(2025, 6, 30);
    const QDate bookDate(2025, 6, 17);
    Figures f{};
    form.dtKassenbuchVon->setDate(from);
    form.dtKassenbuchBis->setDate(to);
    f.open = timeIt(Runs, [&] { form.OpenCashBook(); });
    f.periodBalances = timeIt(Runs, [&] { form.UpdatePeriodBalances(); });
    db::Query plain(form.qryCashBook->GetConnection());
    db::BulkSession plainSession(*form.qryCashBook->GetConnection());
    plain.SetReadSession(&plainSession);
    f.plainList = timeIt(Runs, [&] { TKIVOCashBooking(*DM1, 1, TCashBookAccounts{}).OpenCashBook(plain, from, to); });
    f.monthRows = form.qryCashBook->RecordCount();
    f.openFloor = timeIt(Runs, [&] { bareMonth(bare, from, to, false); });
    f.openFloorValues = timeIt(Runs, [&] { bareMonth(bare, from, to, true); });
    // the booking page at the booking date; each run types another amount
    form.btnAccountingClick();
    form.dtBuchungsdatum->setMaximumDate(bookDate);
    form.dtBuchungsdatum->setDate(bookDate);
    double amount = 1;
    f.balance = timeIt(Runs, [&] { form.edBetrag->SetFloatValue(amount += 1); });
    f.balanceFloor = timeIt(Runs, [&] {
        QSqlQuery q(bare);
        q.prepare(QStringLiteral("SELECT SUM(BETRAG) FROM ZAHLUNGEN WHERE KASSEN_ID=? AND FIBU_KTO=? AND DATUM >= ? "
                                 "AND DATUM < ? AND STORNO=0"));
        q.addBindValue(1);
        q.addBindValue(1600);
        q.addBindValue(QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
        q.addBindValue(QDateTime(bookDate.addDays(1), QTime(0, 0)));
        if (!q.exec() || !q.next())
            throw std::runtime_error(q.lastError().text().toStdString());
    });
    form.btnCancelClick();
    return f;
}

void print(const char *What, const Figures &f)
{
    std::printf("%s (%d rows in the month of till 1):\n", What, f.monthRows);
    std::printf("  open a month:    %8.3f ms, floor %8.3f ms, ratio %.2f (target <= 2)\n", f.open, f.openFloor,
                f.open / f.openFloor);
    std::printf("    of which the period's balances %.3f ms; the list's query alone %.3f ms\n", f.periodBalances,
                f.plainList);
    std::printf("    the bare read taking every value: %.3f ms (open %.2fx that)\n", f.openFloorValues,
                f.open / f.openFloorValues);
    std::printf("  balance:         %8.3f ms, floor %8.3f ms, ratio %.2f (target <= 5)\n", f.balance, f.balanceFloor,
                f.balance / f.balanceFloor);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 15;
    try {
        test::BenchTill rig(QStringLiteral("bench_cashbook"));
        QSqlDatabase bare = rig.fixture;
        fill(bare, 200000);
        TfrmManagerKassenbuch form(*rig.dm, nullptr);
        form.FormActivate(nullptr);
        form.dtKassenbuchVon->setDate(QDate(2025, 6, 1));
        form.dtKassenbuchBis->setDate(QDate(2025, 6, 30));
        const QStringList statements = statementsOfOneOpening(form);
        std::printf("statements of one opening of the month: %d\n", int(statements.size()));
        for (const QString &st : statements)
            std::printf("  %s\n", qPrintable(st));
        const Figures all = measure(form, bare, runs);
        print("200000 rows, ten tills, five years", all);
        // only till 1's cash-account rows of 2025 are left
        run(bare, QStringLiteral("DELETE FROM ZAHLUNGEN WHERE KASSEN_ID <> 1 OR DATUM < '2025-01-01' OR "
                                 "DATUM >= '2026-01-01'"));
        run(bare, QStringLiteral("ANALYZE TABLE ZAHLUNGEN"));
        waitForPurge(bare);
        const Figures alone = measure(form, bare, runs);
        print("till 1's year alone", alone);
        std::printf("growth with other tills' and years' rows: open %.2fx, balance %.2fx\n", all.open / alone.open,
                    all.balance / alone.balance);
        form.FormDeactivate(nullptr);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_cashbook: %s\n", e.what());
        return 1;
    }
    return 0;
}
