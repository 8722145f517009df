// Benchmark of the statistics the booking engine refreshes after every booking: the order statistics
// (UpdateOrderData) and the open-items list (UpdateOpenItemList), on generated tenants of 10,000 and 100,000
// documents. Not a test: it prints the time per call (wall clock, the work is the server's).
//
// The generated tenant, per 100 documents: 85 booked till receipts (cash customer, STADIUM 8/9), 8 invoices to
// customers (STADIUM 2 or 7; half paid in full, a quarter half paid, a quarter unpaid), 2 credit notes (half paid
// out), 3 shop orders (STADIUM 0, 1 or 2) and 2 open documents (QUELLE 13). Every document has 3 lines over 2,000
// articles; a third of the open documents' lines and every invoice line have a delivery-note line. The shop order
// status is 8, so the shop-order part runs too.
//
//   bench_article [--without-added-indexes] [Google Benchmark flags]
// --without-added-indexes drops the two indexes the schema carries for these statements, for comparison.
// The server is the private test server (KIVO_TEST_DB_HOST/PORT/USER/PASSWORD, as for the tests).
#include "core/kivoarticle.h"
#include "core/kivoclients.h"
#include "platform/db/connection.h"
#include "tests/support/testdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace kivo;
using kivo::test::TestDatabase;

namespace {

const char *const kGenerateTenant = R"SQL(
INSERT INTO JOURNAL (REC_ID, QUELLE, QUELLE_SUB, ADDR_ID, TERM_ID, RDATUM, STADIUM, BSUMME, WAEHRUNG, VRENUM)
SELECT seq,
  CASE WHEN seq % 100 < 93 THEN 3 WHEN seq % 100 < 95 THEN 4 WHEN seq % 100 < 98 THEN 8 ELSE 13 END,
  IF(seq % 100 < 85, 2, 0),
  IF(seq % 100 < 85, -2, 1 + seq % 500),
  1,
  '2015-01-01' + INTERVAL (seq % 3650) DAY,
  CASE WHEN seq % 100 < 85 THEN 8 + seq % 2 WHEN seq % 100 < 93 THEN IF(seq % 3 = 0, 7, 2)
       WHEN seq % 100 < 95 THEN 2 WHEN seq % 100 < 98 THEN seq % 3 ELSE 0 END,
  IF(seq % 100 BETWEEN 93 AND 94, -(10 + seq % 90), 10 + seq % 90),
  'EUR', CONCAT('R', seq)
FROM seq_1_to_@N@;
INSERT INTO JOURNALPOS (JOURNAL_ID, QUELLE, QUELLE_SUB, POSITION, TOP_POS_ID, ARTIKELTYP, ARTIKEL_ID, MENGE, EPREIS,
  GPREIS, STEUER_CODE, STATUS_FLAG, GEBUCHT)
SELECT J.REC_ID, J.QUELLE, J.QUELLE_SUB, S.seq, -1, 'N', 1 + CRC32(CONCAT(J.REC_ID, '-', S.seq)) % 2000,
  1 + S.seq % 3, 5, 5 * (1 + S.seq % 3), 1, IF(J.QUELLE = 13 AND J.REC_ID % 17 = 0, 127, 0),
  IF(J.QUELLE = 13, 'N', 'Y')
FROM JOURNAL J JOIN seq_1_to_3 S;
INSERT INTO ZAHLUNGEN (QUELLE, JOURNAL_ID, ADDR_ID, BETRAG, SKONTO_BETRAG, GEBUCHT, DATUM, ZAHLART)
SELECT IF(J.QUELLE_SUB = 2, 13, J.QUELLE), J.REC_ID, J.ADDR_ID,
  IF(J.QUELLE = 3 AND J.QUELLE_SUB = 0 AND J.REC_ID % 4 = 2, J.BSUMME / 2, J.BSUMME), 0, 'J', J.RDATUM, 1
FROM JOURNAL J
WHERE J.QUELLE IN (3, 4) AND NOT (J.QUELLE = 3 AND J.QUELLE_SUB = 0 AND J.REC_ID % 4 = 3)
  AND NOT (J.QUELLE = 4 AND J.REC_ID % 2 = 1);
INSERT INTO LIEFERSCHEIN_POS (LIEFERSCHEIN_ID, RECHPOS_ID, ARTIKEL_ID, MENGE)
SELECT 1, P.REC_ID, P.ARTIKEL_ID, 1 FROM JOURNALPOS P
WHERE (P.QUELLE = 13 AND P.REC_ID % 3 = 0) OR (P.QUELLE = 3 AND P.QUELLE_SUB = 0);
INSERT INTO REGISTRY (MAINKEY, NAME, VAL_INT, VAL_INT2) VALUES ('SHOP\\ORDERSTATUS', '1', 1, 8);
ANALYZE TABLE JOURNAL, JOURNALPOS, ZAHLUNGEN, LIEFERSCHEIN_POS, ARTIKEL_BDATEN, JOURNAL_OP;
)SQL";

const char *const kDropAddedIndexes = R"SQL(
ALTER TABLE JOURNAL DROP KEY IDX_JOURNAL_QUELLE_STADIUM;
ALTER TABLE ZAHLUNGEN DROP KEY IDX_ZAHLUNGEN_JOURNAL_PAID;
ANALYZE TABLE JOURNAL, ZAHLUNGEN;
)SQL";

// One generated tenant with the objects a booking-engine object would use.
struct Tenant
{
    explicit Tenant(int documents, bool withoutAddedIndexes)
        : documents(documents),
          db(QStringLiteral("bench_article_%1").arg(documents), {QStringLiteral("fixtures/base.sql")})
    {
        QElapsedTimer timer;
        timer.start();
        QSqlDatabase fixture = db.connection();
        test::runSqlText(fixture,
                         QString::fromUtf8(kGenerateTenant).replace(QStringLiteral("@N@"), QString::number(documents)),
                         QStringLiteral("tenant"));
        if (withoutAddedIndexes)
            test::runSqlText(fixture, QString::fromUtf8(kDropAddedIndexes), QStringLiteral("indexes"));
        std::printf("tenant of %d documents: %lld lines, %lld payments, %lld delivery-note lines, made in %.1f s%s\n",
                    documents, count("JOURNALPOS"), count("ZAHLUNGEN"), count("LIEFERSCHEIN_POS"),
                    double(timer.elapsed()) / 1000.0, withoutAddedIndexes ? " (added indexes dropped)" : "");
        std::fflush(stdout);

        conn = std::make_unique<db::Connection>();
        conn->SetParams(db.connectParams());
        clients = std::make_unique<TKIVOClients>(conn.get());
        conn->Connect();
        clients->LoadBaseSettings();
        article = std::make_unique<TKIVOArticle>(*clients);
    }
    ~Tenant()
    {
        article.reset();
        clients.reset();
        conn.reset();
    }
    long long count(const char *table) const
    {
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(table)).toLongLong();
    }
    long long count(const QString &sql) const { return db.scalar(sql).toLongLong(); }

    int documents;
    TestDatabase db;
    std::unique_ptr<db::Connection> conn;
    std::unique_ptr<TKIVOClients> clients;
    std::unique_ptr<TKIVOArticle> article;
};

void registerFor(Tenant &t)
{
    const std::string n = std::to_string(t.documents);
    benchmark::RegisterBenchmark(
        ("UpdateOrderData/" + n).c_str(),
        [&t](benchmark::State &state) {
            for (auto _ : state)
                t.article->UpdateOrderData();
            state.counters["rows13"] =
                double(t.count(QStringLiteral("SELECT COUNT(*) FROM ARTIKEL_BDATEN WHERE QUELLE = 13")));
            state.counters["rows28"] =
                double(t.count(QStringLiteral("SELECT COUNT(*) FROM ARTIKEL_BDATEN WHERE QUELLE = 28")));
        })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("UpdateOpenItemList/" + n).c_str(),
                                 [&t](benchmark::State &state) {
                                     for (auto _ : state)
                                         t.article->UpdateOpenItemList();
                                     state.counters["open_items"] = double(t.count("JOURNAL_OP"));
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("AfterBooking/" + n).c_str(),
                                 [&t](benchmark::State &state) {
                                     for (auto _ : state) {
                                         t.article->UpdateOrderData();
                                         t.article->UpdateOpenItemList();
                                     }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dirs;
    qputenv("KIVO_COMMON_DOCUMENTS", (dirs.path() + QStringLiteral("/documents")).toUtf8());
    qputenv("KIVO_COMMON_APPDATA", (dirs.path() + QStringLiteral("/appdata")).toUtf8());

    bool withoutAddedIndexes = false;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--without-added-indexes") == 0)
            withoutAddedIndexes = true;
        else
            args.push_back(argv[i]);
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;

    std::vector<std::unique_ptr<Tenant>> tenants;
    try {
        for (int documents : {10000, 100000}) {
            tenants.push_back(std::make_unique<Tenant>(documents, withoutAddedIndexes));
            registerFor(*tenants.back());
        }
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_article: %s\n", e.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
