// Benchmark of booking a till receipt (TKIVOKasse::BookReceipt) with the software TSE on the private server, for
// receipts of 1, 10 and 50 lines, beside its floor: one bare transaction through the same data layer that writes
// the rows the booking cannot do without (number range and number log, header, lines, stock history, stock, TSE
// log), one plain statement per row, and commits. Not a test: it prints both figures per size
// and their ratio (the target is a 10-line receipt within 6 times its floor). Each iteration times only the call
// itself (manual time); making the receipt and starting its TSE transaction are left out.
//
// Every booked receipt is a fresh open receipt of article lines that move stock (the fixture's articles 1 to 4),
// its TSE transaction started beforehand as the sales screen starts it with the first line; the booking itself
// draws the number, computes the sums, writes header, lines, stock and history, refreshes the order statistics and
// the open items and finishes the TSE transaction (a signature and its chained TSE_LOG row).
//
//   bench_booking [Google Benchmark flags]
// The server is the private test server (KIVO_TEST_DB_HOST/PORT/USER/PASSWORD, as for the tests).
#include "core/dm1.h"
#include "core/tillsettings.h"
#include "fiscal/kivokasse.h"
#include "tests/support/benchtill.h"
#include "tests/support/testdb.h"
#include "tests/support/tserig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

using namespace kivo;

namespace {

struct Rig : test::BenchTill
{
    Rig() : BenchTill(QStringLiteral("bench_booking"))
    {
        // the number range the floor moves on (apart from the till's own)
        insert(QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, VAL_INT, VAL_INT2) VALUES ('BENCH\\\\FLOOR', '99', "
                              "99, 1)"));
    }

    qint32 insert(const QString &sql)
    {
        QSqlQuery q(fixture);
        if (!q.exec(sql))
            throw std::runtime_error(q.lastError().text().toStdString());
        return q.lastInsertId().toInt();
    }
    // A fresh open receipt of n stock-article lines; ids of its lines in lines.
    qint32 receipt(int n, QList<qint32> &lines)
    {
        const qint32 id = insert(QStringLiteral("INSERT INTO JOURNAL (QUELLE, QUELLE_SUB, TERM_ID, KASSEN_ID, "
                                                "BRUTTO_FLAG, MWST_1, MWST_2) VALUES (13, 2, 1, 1, 'Y', 19, 7)"));
        lines.clear();
        for (int i = 0; i < n; ++i) {
            const int article = 1 + i % 4;
            lines << insert(QStringLiteral("INSERT INTO JOURNALPOS (JOURNAL_ID, QUELLE, QUELLE_SUB, POSITION, "
                                           "ARTIKELTYP, ARTIKEL_ID, MENGE, EPREIS, GPREIS, STEUER_CODE, BEZEICHNUNG) "
                                           "VALUES (%1, 13, 2, %2, 'N', %3, 1, 1.19, 1.19, %4, 'Artikel')")
                                .arg(id)
                                .arg(i + 1)
                                .arg(article)
                                .arg(article == 3 ? 2 : 1));
        }
        return id;
    }
};

Rig *g_rig = nullptr;
std::map<int, double> g_booking, g_floor; // milliseconds per operation, by line count

void BookReceipt(benchmark::State &state)
{
    const int n = int(state.range(0));
    QList<qint32> lines;
    for (auto _ : state) {
        const qint32 id = g_rig->receipt(n, lines);
        g_rig->dm->StartTransaction(32, id);
        auto header = g_rig->dm->GetQuery();
        header->SQL().SetText(QStringLiteral("SELECT * FROM JOURNAL WHERE REC_ID=:ID"));
        header->ParamByName(QStringLiteral("ID")).SetAsInteger(id);
        header->Open();
        TKIVOKasse k(g_rig->dm.get());
        QElapsedTimer timer;
        timer.start();
        const bool booked = !k.BookReceipt(*header, 1, 50, 1, ntNormal, false).isEmpty();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!booked)
            state.SkipWithError("the receipt was not booked");
    }
}

// The floor: the rows the booking cannot do without, written as one bare unit of work on the same connection,
// one plain statement per row and nothing read: the number range row and its number log row, the header, every
// line, a stock history row per line, the stock of each article and the TSE log row of the finish. What the
// booking adds to this is its own: the reads, the chain locks and hashes, the sums, the order statistics and
// open items, and the TSE itself.
void BareTransaction(benchmark::State &state)
{
    const int n = int(state.range(0));
    QList<qint32> lines;
    db::Connection &c = g_rig->dm->Connection;
    for (auto _ : state) {
        const qint32 id = g_rig->receipt(n, lines);
        QElapsedTimer timer;
        timer.start();
        db::Transaction tx(c);
        db::Sql range(&c);
        range.SQL().SetText(QStringLiteral("UPDATE REGISTRY SET VAL_INT2=:NEXT WHERE MAINKEY=:MAINKEY AND NAME=:NAME"));
        range.ParamByName(QStringLiteral("NEXT")).SetAsInteger(id + 1);
        range.ParamByName(QStringLiteral("MAINKEY")).SetAsString(QStringLiteral("BENCH\\FLOOR"));
        range.ParamByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("99"));
        range.Execute();
        const QDateTime now = QDateTime::currentDateTime();
        db::Sql numberLog(&c);
        numberLog.SQL().SetText(QStringLiteral("INSERT INTO NUMMERN_LOG (QUELLE,JOURNAL_ID,NUMMER,ANGELEGT,"
                                               "ANGELEGT_NAME,HASHSUM) VALUES (99,:JOURNAL_ID,:NUMMER,:ANGELEGT,"
                                               ":ANGELEGT_NAME,:HASHSUM)"));
        numberLog.ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(id);
        numberLog.ParamByName(QStringLiteral("NUMMER")).SetAsString(QString::number(id));
        numberLog.ParamByName(QStringLiteral("ANGELEGT")).SetAsDateTime(now);
        numberLog.ParamByName(QStringLiteral("ANGELEGT_NAME")).SetAsString(QStringLiteral("Anna Schmidt"));
        numberLog.ParamByName(QStringLiteral("HASHSUM")).SetAsString(QString(64, u'0'));
        numberLog.Execute();
        db::Sql head(&c);
        head.SQL().SetText(
            QStringLiteral("UPDATE JOURNAL SET QUELLE=3, STADIUM=9, VRENUM=:VRENUM WHERE REC_ID=:REC_ID"));
        head.ParamByName(QStringLiteral("VRENUM")).SetAsString(QString::number(id));
        head.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(id);
        head.Execute();
        db::Sql line(&c);
        line.SQL().SetText(QStringLiteral(
            "UPDATE JOURNALPOS SET QUELLE=3, VRENUM=:VRENUM, GEBUCHT='Y', STATUS_FLAG=-1 WHERE REC_ID=:REC_ID"));
        for (qint32 l : lines) {
            line.ParamByName(QStringLiteral("VRENUM")).SetAsString(QString::number(id));
            line.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(l);
            line.Execute();
        }
        db::Sql history(&c);
        history.SQL().SetText(QStringLiteral(
            "INSERT INTO ARTIKEL_HISTORIE (ARTIKEL_ID, QUELLE, QUELLE_STR, MENGE_LAGER, MENGE_GEBUCHT, JID, GEAND, "
            "GEAND_NAME) VALUES (:ARTIKEL_ID, 25, :QUELLE_STR, 0, -1, :JID, :GEAND, :GEAND_NAME)"));
        for (int i = 0; i < lines.size(); ++i) {
            history.ParamByName(QStringLiteral("ARTIKEL_ID")).SetAsInteger(1 + i % 4);
            history.ParamByName(QStringLiteral("QUELLE_STR"))
                .SetAsString(QStringLiteral("Kassebon ") + QString::number(id));
            history.ParamByName(QStringLiteral("JID")).SetAsInteger(id);
            history.ParamByName(QStringLiteral("GEAND")).SetAsDateTime(now);
            history.ParamByName(QStringLiteral("GEAND_NAME")).SetAsString(QStringLiteral("Anna Schmidt"));
            history.Execute();
        }
        db::Sql stock(&c);
        stock.SQL().SetText(QStringLiteral("UPDATE ARTIKEL SET MENGE_AKT = MENGE_AKT - :MENGE WHERE REC_ID = :ID"));
        for (int a = 1; a <= std::min(n, 4); ++a) {
            stock.ParamByName(QStringLiteral("MENGE")).SetAsFloat((n - a) / 4 + 1);
            stock.ParamByName(QStringLiteral("ID")).SetAsInteger(a);
            stock.Execute();
        }
        db::Sql tseLog(&c);
        tseLog.SQL().SetText(QStringLiteral("INSERT INTO TSE_LOG (KASSEN_ID, JOURNAL_ID, QUELLE, TYP_FLAG, BON_ENDE, "
                                            "TSE_TA_VORGANGSDATEN, HASHSUM) VALUES (1, :JOURNAL_ID, 32, 'E', "
                                            ":BON_ENDE, :DATEN, :HASHSUM)"));
        tseLog.ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(id);
        tseLog.ParamByName(QStringLiteral("BON_ENDE")).SetAsDateTime(now);
        tseLog.ParamByName(QStringLiteral("DATEN")).SetAsString(QStringLiteral("Beleg^0.00_0.00_0.00_0.00_0.00^"));
        tseLog.ParamByName(QStringLiteral("HASHSUM")).SetAsString(QString(64, u'0'));
        tseLog.Execute();
        tx.Commit();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

class Collector : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration)
                continue;
            const std::string name = r.benchmark_name();
            const int n = std::stoi(name.substr(name.find('/') + 1));
            const double ms = r.GetAdjustedRealTime(); // in the benchmark's unit (ms)
            (name.rfind("BookReceipt", 0) == 0 ? g_booking : g_floor)[n] = ms;
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dirs;
    qputenv("KIVO_COMMON_DOCUMENTS", (dirs.path() + QStringLiteral("/documents")).toUtf8());
    qputenv("KIVO_COMMON_APPDATA", (dirs.path() + QStringLiteral("/appdata")).toUtf8());
    qputenv("XDG_DATA_HOME", (dirs.path() + QStringLiteral("/local")).toUtf8());
    if (qEnvironmentVariableIsEmpty("KIVO_INSTALL_SETTINGS"))
        qputenv("KIVO_INSTALL_SETTINGS", KIVO_SOURCE_DIR "/app/kivotill.ini");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    try {
        Rig rig;
        g_rig = &rig;
        for (int n : {1, 10, 50}) {
            benchmark::RegisterBenchmark("BookReceipt", BookReceipt)
                ->Arg(n)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime();
            benchmark::RegisterBenchmark("BareTransaction", BareTransaction)
                ->Arg(n)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime();
        }
        Collector reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        std::printf("\n%-7s %14s %14s %8s\n", "lines", "booking (ms)", "floor (ms)", "ratio");
        for (const auto &[n, ms] : g_booking)
            if (g_floor.count(n))
                std::printf("%-7d %14.3f %14.3f %8.2f%s\n", n, ms, g_floor[n], ms / g_floor[n],
                            n == 10 ? (ms / g_floor[n] <= 6 ? "   (target <= 6: met)" : "   (target <= 6: not met)")
                                    : "");
        g_rig = nullptr;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_booking: %s\n", e.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
