// Benchmark of the address book's search and the document payment dialog's list: one address search on 1,000 and
// on 100,000 addresses (filter fields "Name" and "Ort"), and opening the list of 10,000 open documents, each as
// the till does it (the statement built by core/kivocustomers.h or core/kivodocuments.h, read into a query of the
// data layer) against its floor: the same SELECT on a bare Qt SQL connection, every row and column read once.
// Not a test: it prints the median of the rounds, the floor's median and their ratio.
//
//   bench_customers [rounds]
// The server is the private test server (KIVO_TEST_DB_HOST/PORT/USER/PASSWORD, as for the tests).
#include "core/dm1.h"
#include "core/kivoclients.h"
#include "core/kivocustomers.h"
#include "core/kivodocuments.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "tests/support/testdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kivo;
using namespace Qt::StringLiterals;

namespace {

double medianMs(int rounds, const std::function<int()> &work, int &rows)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        rows = work();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

int readAll(QSqlQuery &q)
{
    int rows = 0;
    while (q.next()) {
        const QSqlRecord r = q.record();
        for (int c = 0; c < r.count(); ++c)
            (void)q.value(c);
        ++rows;
    }
    return rows;
}

void report(const char *what, double ours, double floor, int rows)
{
    std::printf("%-44s %7d rows  %9.2f ms  floor %9.2f ms  ratio %5.2f\n", what, rows, ours, floor, ours / floor);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    QTemporaryDir dir;
    qputenv("KIVO_COMMON_DOCUMENTS", (dir.path() + u"/documents"_s).toUtf8());
    qputenv("KIVO_COMMON_APPDATA", (dir.path() + u"/appdata"_s).toUtf8());
    qputenv("XDG_DATA_HOME", (dir.path() + u"/local"_s).toUtf8());
    test::TestDatabase db(u"bench_customers"_s, {u"fixtures/base.sql"_s});
    const test::ServerParams &p = db.params();

    TDM1 dm;
    db::ConnectParams cp;
    cp.server = p.host;
    cp.port = p.port;
    cp.userName = p.user;
    cp.password = p.password;
    cp.database = db.name();
    dm.Connection.SetParams(cp);
    dm.Connection.Connect();

    QSqlDatabase bare = QSqlDatabase::addDatabase(u"QMYSQL"_s, u"bare"_s);
    bare.setHostName(p.host);
    bare.setPort(p.port);
    bare.setUserName(p.user);
    bare.setPassword(p.password);
    bare.setDatabaseName(db.name());
    if (!bare.open()) {
        std::fprintf(stderr, "bare connection: %s\n", qPrintable(bare.lastError().text()));
        return 1;
    }
    QSqlQuery(u"SET NAMES utf8mb4"_s, bare);

    const char *towns[] = {"Berlin", "Hamburg", "München", "Köln", "Frankfurt", "Stuttgart", "Düsseldorf",
                           "Leipzig", "Dortmund", "Essen"};
    const char *names[] = {"Schmidt", "Müller", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker",
                           "Schulz", "Hoffmann", "Koch", "Richter", "Klein", "Wolf", "Schröder", "Neumann"};
    auto addAddresses = [&](int from, int to) {
        QString townCase = u"CASE seq % 10"_s, nameCase = u"CASE seq % 16"_s;
        for (int i = 0; i < 10; ++i)
            townCase += u" WHEN %1 THEN '%2'"_s.arg(i).arg(QString::fromUtf8(towns[i]));
        for (int i = 0; i < 16; ++i)
            nameCase += u" WHEN %1 THEN '%2'"_s.arg(i).arg(QString::fromUtf8(names[i]));
        db.exec(u"INSERT INTO ADRESSEN (REC_ID, KUNNUM1, KUNDENGRUPPE, ANREDE, NAME1, NAME2, STRASSE, HAUSNR, LAND, "
                "PLZ, ORT, TELE1, EMAIL) SELECT seq + 10, CONCAT('K', seq), 1 + seq % 5, IF(seq % 2, 'Herr', 'Frau'), "
                "CONCAT(%1 END, ' ', seq % 997), IF(seq % 7 = 0, 'GmbH', NULL), CONCAT('Straße ', seq % 300), "
                "seq % 120, 'DE', LPAD(seq % 99999, 5, '0'), %2 END, CONCAT('0', seq), CONCAT('k', seq, "
                "'@example.de') FROM seq_%3_to_%4"_s.arg(nameCase, townCase)
                    .arg(from)
                    .arg(to));
        db.exec(u"ANALYZE TABLE ADRESSEN"_s);
    };
    auto addressSearch = [&](int field, const QString &text, const char *what) {
        customers::TAddressListRequest r;
        r.GroupId = -1;
        r.FilterField = field;
        r.FilterText = text;
        QString sql, message;
        int rows = 0, floorRows = 0;
        const double ours = medianMs(rounds, [&] {
            customers::BuildAddressListSql(dm, r, sql, message);
            db::Query q(&dm.Connection);
            q.SQL().SetText(sql);
            q.Open();
            return q.RecordCount();
        }, rows);
        customers::BuildAddressListSql(dm, r, sql, message);
        const double floor = medianMs(rounds, [&] {
            QSqlQuery q(bare);
            q.setForwardOnly(true);
            q.exec(sql);
            return readAll(q);
        }, floorRows);
        if (rows != floorRows)
            std::fprintf(stderr, "%s: %d rows against %d\n", what, rows, floorRows);
        report(what, ours, floor, rows);
    };

    std::printf("bench_customers: median of %d rounds\n", rounds);
    addAddresses(1, 990);
    addressSearch(0, u"schmidt"_s, "address search Name, 1,000 addresses");
    addressSearch(5, u"Köln"_s, "address search Ort, 1,000 addresses");
    addAddresses(991, 99990);
    addressSearch(0, u"schmidt"_s, "address search Name, 100,000 addresses");
    addressSearch(5, u"Köln"_s, "address search Ort, 100,000 addresses");

    db.exec(u"INSERT INTO JOURNAL (REC_ID, QUELLE, QUELLE_SUB, VRENUM, RDATUM, STADIUM, NSUMME, MSUMME, BSUMME, "
            "MWST_0, MWST_1, MWST_2, MWST_3, KUN_NAME1, KUN_STRASSE, KUN_HAUSNR, KUN_LAND, KUN_PLZ, KUN_ORT) SELECT "
            "seq + 100, 3, 1, CONCAT('RE-', seq), '2026-01-01' + INTERVAL (seq % 360) DAY, IF(seq % 3, 2, 7), "
            "seq % 900, (seq % 900) * 0.19, (seq % 900) * 1.19, 0, 19, 7, 0, CONCAT('Kunde ', seq), 'Weg', "
            "seq % 50, 'DE', '10115', 'Berlin' FROM seq_1_to_10000"_s);
    db.exec(u"ANALYZE TABLE JOURNAL"_s);
    const QString listSql = documents::DocumentListSql(1, u"RDATUM"_s, true);
    const TVATTable vat{0, 19, 7, 0};
    int rows = 0, floorRows = 0;
    const double ours = medianMs(rounds, [&] {
        db::Query q(&dm.Connection);
        q.SQL().SetText(documents::DocumentListSql(1, u"RDATUM"_s, true));
        for (int i = 1; i <= 3; ++i)
            q.ParamByName(u"MWST_%1"_s.arg(i)).SetAsFloat(vat[size_t(i)]);
        q.Open();
        return q.RecordCount();
    }, rows);
    const double floor = medianMs(rounds, [&] {
        QSqlQuery q(bare);
        q.setForwardOnly(true);
        q.prepare(listSql);
        for (int i = 1; i <= 3; ++i)
            q.bindValue(u":MWST_%1"_s.arg(i), vat[size_t(i)]);
        q.exec();
        return readAll(q);
    }, floorRows);
    if (rows != floorRows)
        std::fprintf(stderr, "document list: %d rows against %d\n", rows, floorRows);
    report("document list, 10,000 open documents", ours, floor, rows);
    return 0;
}
