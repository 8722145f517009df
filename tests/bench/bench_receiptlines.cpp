// Adding the n-th line to receipts of 10, 50 and 200 lines through the data module's line dataset, against the
// private server, beside the floor measured in the same run: one prepared INSERT of the same columns into
// JOURNALPOS plus the re-read of that row by its id, on a bare Qt SQL connection with both statements prepared
// once. Two figures per receipt size: the line's append and post alone (header recomputation suspended, as in a
// batch), and the whole post with the recomputation and storage of the header sums. Each figure is the median
// wall time of one line over many, the three operations taking turns so that each sees the same load; the mean
// client CPU time and the server's statement counters per line are printed beside it.
//
//   bench_receiptlines [iterations]        (KIVO_TEST_DB_* as for the tests; build RelWithDebInfo)
#include "core/dm1.h"
#include "core/kivoarticle.h"
#include "core/kivotax.h"
#include "core/tillsettings.h"
#include "tests/support/fakemainwindow.h"
#include "tests/support/testdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <vector>

using namespace kivo;

namespace {

class Host : public ITillSettingsHost
{
public:
    QString FiscalCountry() const override { return QStringLiteral("DE"); }
    bool CheckCollectRecord() override { return false; }
    qint32 LieferartId() const override { return 0; }
    void SetLieferartId(qint32) override {}
    QList<TKIVOComboItem> DeliveryMethods() override { return {}; }
    void SetPaymentCaptions(bool) override {}
    void Terminate() override {}
    QStringList PrinterNames() override { return {}; }
};

// The columns the line dataset writes for an ordinary article line (defaults of a new line, the caller's fields
// and the amounts of the before-post work).
const char *const kColumns[] = {"JOURNAL_ID",      "QUELLE",     "QUELLE_SUB", "MENGE",       "ADDR_ID",
                                "VRENUM",          "GEBUCHT",    "RABATT",     "POSITION",    "VIEW_POS",
                                "ARTIKEL_ID",      "ARTIKELTYP", "ARTNUM",     "BEZEICHNUNG", "EPREIS",
                                "STEUER_CODE",     "G_RGEWINN",  "E_RGEWINN",  "GPREIS",      "G_RABATT_BETRAG",
                                "E_RABATT_BETRAG", "CALC_FAKTOR"};

struct Figure
{
    double medianMs = 0;
    double cpuMs = 0;                              // mean client CPU time
    double prepares = 0, executes = 0, resets = 0; // per line
};

std::map<QString, qint64> statementCounters(QSqlDatabase db)
{
    std::map<QString, qint64> out;
    QSqlQuery q(db);
    q.exec(QStringLiteral("SHOW SESSION STATUS WHERE Variable_name IN ('Com_stmt_prepare','Com_stmt_execute',"
                          "'Com_stmt_reset','Com_stmt_close')"));
    while (q.next())
        out[q.value(0).toString()] = q.value(1).toLongLong();
    return out;
}

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// One measured operation: step is timed and its statements counted; after() runs untimed and uncounted.
struct Operation
{
    QSqlDatabase counterDb;
    std::function<void(int)> step;
    std::function<void()> after;
};

// Runs the operations in turn, n rounds after a warm-up, so that each sees the same load of the machine.
std::vector<Figure> measure(int n, const std::vector<Operation> &ops)
{
    for (int i = 0; i < 20; ++i)
        for (const Operation &op : ops) {
            op.step(-1 - i);
            op.after();
        }
    std::vector<std::vector<double>> times(ops.size());
    std::vector<std::map<QString, qint64>> sums(ops.size());
    std::vector<double> cpu(ops.size(), 0.0);
    for (int i = 0; i < n; ++i)
        for (size_t k = 0; k < ops.size(); ++k) {
            const Operation &op = ops[k];
            const auto before = statementCounters(op.counterDb);
            QElapsedTimer t;
            const double cpu0 = cpuMs();
            t.start();
            op.step(i);
            times[k].push_back(double(t.nsecsElapsed()) / 1e6);
            cpu[k] += cpuMs() - cpu0;
            const auto afterStep = statementCounters(op.counterDb);
            for (const auto &[name, v] : afterStep)
                sums[k][name] += v - before.at(name);
            op.after();
        }
    std::vector<Figure> out;
    for (size_t k = 0; k < ops.size(); ++k) {
        std::sort(times[k].begin(), times[k].end());
        Figure f;
        f.medianMs = times[k][times[k].size() / 2];
        f.cpuMs = cpu[k] / n;
        f.prepares = double(sums[k][QStringLiteral("Com_stmt_prepare")]) / n;
        f.executes = double(sums[k][QStringLiteral("Com_stmt_execute")]) / n;
        f.resets = double(sums[k][QStringLiteral("Com_stmt_reset")]) / n;
        out.push_back(f);
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int iterations = argc > 1 ? std::max(20, atoi(argv[1])) : 300;
    QTemporaryDir dirs;
    qputenv("KIVO_COMMON_DOCUMENTS", (dirs.path() + QStringLiteral("/documents")).toLocal8Bit());
    qputenv("KIVO_COMMON_APPDATA", (dirs.path() + QStringLiteral("/appdata")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (dirs.path() + QStringLiteral("/local")).toLocal8Bit());
    test::TestDatabase tenant(QStringLiteral("bench_receiptlines"));

    // the data module with the sales window's part faked, on the tenant
    TDM1 dm;
    dm.Connection.SetParams(tenant.connectParams());
    dm.Connection.Connect();
    dm.Clients->Settings.ActiveUserId = 2;
    dm.Clients->Settings.ActiveUserName = QStringLiteral("Anna Schmidt");
    dm.Clients->Settings.AnchorCurrency = QStringLiteral("EUR");
    Host host;
    TTillSettings settings(*dm.Clients, host);
    settings.CashRegisterNumber = QStringLiteral("3");
    settings.CashRegisterMainKey = QStringLiteral("KASSE3");
    settings.Controls.cboCheckStock.ItemIndex = 0;
    settings.Controls.cboPriceLevel.ItemIndex = 0;
    TKIVOArticle article(*dm.Clients);
    dm.KIVOTax = std::make_unique<TKIVOTax>(*dm.Clients);
    test::FakeMainWindow window;
    window.settings = &settings;
    window.article = &article;
    dm.MainWindow = &window;

    // the floor's bare connection
    const test::ServerParams sp = tenant.params();
    QSqlDatabase bare = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("bench_floor"));
    bare.setHostName(sp.host);
    bare.setPort(sp.port);
    bare.setUserName(sp.user);
    bare.setPassword(sp.password);
    bare.setDatabaseName(tenant.name());
    if (!bare.open()) {
        std::fprintf(stderr, "floor connection: %s\n", qPrintable(bare.lastError().text()));
        return 1;
    }
    QSqlDatabase counters = dm.Connection.qtDatabase();

    std::printf("receipt line benchmark, %d lines per figure, median wall time of one line\n", iterations);
    std::printf("%-7s %-24s %8s %8s %9s %7s %8s %8s %8s\n", "lines", "operation", "ms", "cpu ms", "floor ms", "ratio",
                "prep/ln", "exec/ln", "reset/ln");
    bool allMet = true;
    for (const int size : {10, 50, 200}) {
        tenant.exec(QStringLiteral("DELETE FROM JOURNAL"));
        tenant.exec(QStringLiteral("DELETE FROM JOURNALPOS"));
        dm.qryJournal.Close();
        dm.qryJournal.ParamByName(QStringLiteral("TID")).SetAsInteger(3);
        dm.qryJournal.Open();
        db::Query &items = dm.qryItems;
        auto addLine = [&](int i) {
            items.Append();
            items.FieldByName(QStringLiteral("ARTIKEL_ID")).SetAsInteger(1);
            items.FieldByName(QStringLiteral("ARTIKELTYP")).SetAsString(QStringLiteral("N"));
            items.FieldByName(QStringLiteral("ARTNUM")).SetAsString(QStringLiteral("100001"));
            items.FieldByName(QStringLiteral("BEZEICHNUNG")).SetAsString(QStringLiteral("Mineralwasser still 1,0 l"));
            // a price of its own per line, so that every post changes the header sums
            items.FieldByName(QStringLiteral("EPREIS")).SetAsFloat(0.59 + 0.01 * (i % 50 + 50));
            items.FieldByName(QStringLiteral("STEUER_CODE")).SetAsInteger(1);
            items.Post();
        };
        items.DisableControls();
        for (int i = 0; i < size - 1; ++i)
            addLine(i);
        items.EnableControls();
        dm.qryItemsAfterPost();
        auto removeLast = [&] {
            items.DisableControls();
            items.Last();
            items.Delete();
            items.EnableControls();
        };
        if (items.RecordCount() != size - 1) {
            std::fprintf(stderr, "receipt has %d lines\n", items.RecordCount());
            return 1;
        }

        // floor
        QSqlQuery ins(bare), sel(bare), del(bare);
        QStringList cols, marks;
        for (const char *c : kColumns) {
            cols << QString::fromLatin1(c);
            marks << QStringLiteral("?");
        }
        ins.prepare(QStringLiteral("INSERT INTO JOURNALPOS (%1) VALUES (%2)")
                        .arg(cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        sel.prepare(QStringLiteral("SELECT * FROM JOURNALPOS WHERE REC_ID = ?"));
        qint64 lastId = 0;
        int sink = 0;
        const Operation floorOp{
            bare,
            [&](int i) {
                const QVariant values[] = {dm.JournalID(),
                                           13,
                                           2,
                                           1.0,
                                           -2,
                                           QString(),
                                           QStringLiteral("N"),
                                           0.0,
                                           size,
                                           QString::number(size),
                                           1,
                                           QStringLiteral("N"),
                                           QStringLiteral("100001"),
                                           QStringLiteral("Mineralwasser still 1,0 l"),
                                           0.59 + 0.01 * i,
                                           1,
                                           0.29,
                                           0.29,
                                           0.59,
                                           0.0,
                                           0.0,
                                           1.65};
                for (int k = 0; k < int(std::size(values)); ++k)
                    ins.bindValue(k, values[k]);
                if (!ins.exec())
                    std::fprintf(stderr, "floor insert: %s\n", qPrintable(ins.lastError().text()));
                lastId = ins.lastInsertId().toLongLong();
                sel.bindValue(0, lastId);
                sel.exec();
                if (sel.next()) {
                    const int n = sel.record().count();
                    for (int k = 0; k < n; ++k)
                        sink += sel.value(k).isValid() ? 1 : 0;
                }
            },
            [&] { del.exec(QStringLiteral("DELETE FROM JOURNALPOS WHERE REC_ID=%1").arg(lastId)); }};

        // the line alone: header work suspended
        const Operation postOp{counters,
                               [&](int i) {
                                   items.DisableControls();
                                   addLine(i);
                                   items.EnableControls();
                               },
                               removeLast};
        // the whole post with the header sums
        const Operation wholeOp{counters, addLine, removeLast};
        const std::vector<Figure> figures = measure(iterations, {floorOp, postOp, wholeOp});
        const Figure &floor = figures[0], &post = figures[1], &whole = figures[2];

        const double rPost = post.medianMs / floor.medianMs;
        const double rWhole = whole.medianMs / floor.medianMs;
        allMet = allMet && rPost <= 3 && rWhole <= 6;
        std::printf("%-7d %-24s %8.3f %8.3f %9s %7s %8.2f %8.2f %8.2f\n", size, "floor INSERT + re-read",
                    floor.medianMs, floor.cpuMs, "", "", floor.prepares, floor.executes, floor.resets);
        std::printf("%-7d %-24s %8.3f %8.3f %9.3f %6.2fx %8.2f %8.2f %8.2f  (target 3x: %s)\n", size,
                    "line append + post", post.medianMs, post.cpuMs, floor.medianMs, rPost, post.prepares,
                    post.executes, post.resets, rPost <= 3 ? "met" : "NOT met");
        std::printf("%-7d %-24s %8.3f %8.3f %9.3f %6.2fx %8.2f %8.2f %8.2f  (target 6x: %s)\n", size,
                    "... with header sums", whole.medianMs, whole.cpuMs, floor.medianMs, rWhole, whole.prepares,
                    whole.executes, whole.resets, rWhole <= 6 ? "met" : "NOT met");
        if (sink < 0)
            std::printf("%d\n", sink);
    }
    dm.qryItems.Close();
    dm.qryJournal.Close();
    std::printf("targets %s\n", allMet ? "met" : "not met");
    bare.close();
    return 0;
}
