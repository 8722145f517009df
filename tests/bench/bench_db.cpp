// Figures of the data layer on the private server: a typical receipt-line insert (the line dataset's append and
// post, which writes the assigned columns and reads the row back) and the opening of a 50-line receipt. Each
// benchmark reports the server round trips per operation (the session's "Questions" counter) beside the time.
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "tests/support/testdb.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

#include <memory>

using namespace kivo;

namespace {

std::unique_ptr<test::TestDatabase> g_db;

db::ConnectParams params()
{
    db::ConnectParams p;
    p.server = g_db->params().host;
    p.port = g_db->params().port;
    p.userName = g_db->params().user;
    p.password = g_db->params().password;
    p.database = g_db->name();
    return p;
}

// Statements the server has received from this session (the asking statement itself not counted).
qint64 questions(db::Connection &c)
{
    QSqlQuery q = c.execute(db::Statement{QStringLiteral("SHOW SESSION STATUS LIKE 'Questions'"), {}, {}, {}, {}});
    return q.next() ? q.value(1).toLongLong() : 0;
}

const QString kLines =
    QStringLiteral("SELECT * FROM JOURNALPOS WHERE TOP_POS_ID=-1 and JOURNAL_ID=:ID ORDER BY POSITION");

void ReceiptLineInsert(benchmark::State &state)
{
    db::Connection c;
    c.SetParams(params());
    c.Connect();
    c.ExecSQL(QStringLiteral("DELETE FROM JOURNALPOS WHERE JOURNAL_ID=7001"));
    db::Query items(&c);
    items.SQL().SetText(kLines);
    items.ParamByName(QStringLiteral("ID")).SetAsInteger(7001);
    items.Open();
    int position = 0;
    qint64 trips = 0, ops = 0;
    for (auto _ : state) {
        const qint64 before = questions(c);
        items.Append();
        items.FieldByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(7001);
        items.FieldByName(QStringLiteral("POSITION")).SetAsInteger(++position);
        items.FieldByName(QStringLiteral("ARTIKEL_ID")).SetAsInteger(1);
        items.FieldByName(QStringLiteral("ARTIKELTYP")).SetAsString(QStringLiteral("N"));
        items.FieldByName(QStringLiteral("ARTNUM")).SetAsString(QStringLiteral("100001"));
        items.FieldByName(QStringLiteral("BEZEICHNUNG")).SetAsString(QStringLiteral("Mineralwasser 1,0 l"));
        items.FieldByName(QStringLiteral("MENGE")).SetAsFloat(1);
        items.FieldByName(QStringLiteral("EPREIS")).SetAsFloat(0.59);
        items.FieldByName(QStringLiteral("GPREIS")).SetAsFloat(0.59);
        items.FieldByName(QStringLiteral("STEUER_CODE")).SetAsInteger(1);
        items.Post();
        trips += questions(c) - before - 1;
        ++ops;
    }
    state.counters[QStringLiteral("round_trips").toStdString()] = double(trips) / double(std::max<qint64>(ops, 1));
}

void Open50LineReceipt(benchmark::State &state)
{
    db::Connection c;
    c.SetParams(params());
    c.Connect();
    c.ExecSQL(QStringLiteral("DELETE FROM JOURNALPOS WHERE JOURNAL_ID=7002"));
    for (int i = 1; i <= 50; ++i)
        c.ExecSQL(QStringLiteral("INSERT INTO JOURNALPOS (JOURNAL_ID, POSITION, ARTIKEL_ID, ARTIKELTYP, TOP_POS_ID, "
                                 "BEZEICHNUNG, MENGE, EPREIS, GPREIS) VALUES (7002, %1, 1, 'N', -1, 'Artikel %1', 1, "
                                 "1.5, 1.5)")
                      .arg(i));
    db::Query items(&c);
    items.SQL().SetText(kLines);
    items.ParamByName(QStringLiteral("ID")).SetAsInteger(7002);
    qint64 trips = 0, ops = 0;
    for (auto _ : state) {
        const qint64 before = questions(c);
        items.Close();
        items.Open();
        benchmark::DoNotOptimize(items.RecordCount());
        trips += questions(c) - before - 1;
        ++ops;
    }
    if (items.RecordCount() != 50)
        state.SkipWithError("the receipt does not hold 50 lines");
    state.counters[QStringLiteral("round_trips").toStdString()] = double(trips) / double(std::max<qint64>(ops, 1));
}

BENCHMARK(ReceiptLineInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(Open50LineReceipt)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    g_db = std::make_unique<test::TestDatabase>(QStringLiteral("bench_db"));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_db.reset();
    return 0;
}
