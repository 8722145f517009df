// Figures of the quick-access pads on the offscreen platform: the article pad filled with 20 categories of 30
// buttons and the trade-group pad with 50 buttons (clear and fill, up to the painted frame of the page shown),
// against the floor of the same run: the same rows by one query on a bare Qt SQL connection plus as many plain
// QPushButtons placed on one widget, painted once. Target: the pads within 3 times the floor. Each figure is the
// median of many runs, in milliseconds.
#include "sales/kivotoucharticle.h"
#include "tests/support/benchtill.h"
#include "ui/vexapagecontrol.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kivo;

namespace {

constexpr int kCategories = 20;
constexpr int kPerCategory = 30;
constexpr int kGroupButtons = 50;
constexpr int kRuns = 21;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void seed(QSqlDatabase &db)
{
    QSqlQuery q(db);
    const auto run = [&](const QString &sql) {
        if (!q.exec(sql))
            std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
    };
    run(QStringLiteral("DELETE FROM ARTIKEL_SCHNELLZUGRIFF"));
    run(QStringLiteral("INSERT INTO WARENGRUPPEN (ID, TOP_ID, NAME, SORT) SELECT 1000 + seq, -1, "
                       "CONCAT('Gruppe ', seq), seq FROM seq_1_to_%1")
            .arg(kGroupButtons));
    run(QStringLiteral("INSERT INTO ARTIKEL (REC_ID, ARTIKELTYP, ARTNUM, WARENGRUPPE, KAS_NAME, VK1B, VK5B) SELECT "
                       "10000 + seq, 'N', CONCAT('P', seq), 1001 + (seq - 1) %% %1, CONCAT('Artikel ', seq), "
                       "seq / 10, seq / 10 FROM seq_1_to_%2")
            .replace(QStringLiteral("%%"), QStringLiteral("%"))
            .arg(kCategories)
            .arg(kCategories * kPerCategory));
    run(QStringLiteral("INSERT INTO ARTIKEL_SCHNELLZUGRIFF (KASSEN_ID, ARTIKEL_ID, WG_ID, SORT, PREIS_ANZEIGEN) "
                       "SELECT 1, 10000 + seq, -1, seq, seq %% 2 FROM seq_1_to_%1")
            .replace(QStringLiteral("%%"), QStringLiteral("%"))
            .arg(kCategories * kPerCategory));
    run(QStringLiteral("INSERT INTO ARTIKEL_SCHNELLZUGRIFF (KASSEN_ID, ARTIKEL_ID, WG_ID, SORT) "
                       "SELECT 1, -1, 1000 + seq, seq FROM seq_1_to_%1")
            .arg(kGroupButtons));
    run(QStringLiteral("ANALYZE TABLE ARTIKEL_SCHNELLZUGRIFF, ARTIKEL, WARENGRUPPEN"));
}

// Our pads: clear and fill both, then paint the article page shown and the group panel.
double measurePads(TDM1 &dm, int &buttons)
{
    QWidget articles, groups;
    articles.resize(1024, 700);
    groups.resize(1024, 400);
    TKIVOTouchArticle article(dm, TKIVOTouchPadKind::Article, &articles);
    TKIVOTouchArticle group(dm, TKIVOTouchPadKind::TradeGroup, &groups);
    article.Pager()->resize(articles.size());
    article.SetPriceLevel(1);
    articles.show();
    groups.show();
    std::vector<double> times;
    QElapsedTimer t;
    for (int r = 0; r < kRuns; ++r) {
        t.start();
        article.Clear();
        article.Fill();
        group.Clear();
        group.Fill();
        article.Pager()->currentWidget()->repaint();
        groups.repaint();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
        buttons = int(article.Buttons().size() + group.Buttons().size());
    }
    return Median(times);
}

// The floor: the same rows by one query on a bare connection, and as many plain buttons on one widget.
double measureFloor(QSqlDatabase &db, int &buttons)
{
    const QString sql = QStringLiteral(
        "SELECT S.ARTIKEL_ID, S.WG_ID, S.BUTTON_BREITE, S.BUTTON_HOEHE, IFNULL(S.KURZNAME, IFNULL(A.KAS_NAME, "
        "W.NAME)) AS CAPTION, A.VK1B FROM ARTIKEL_SCHNELLZUGRIFF S LEFT JOIN ARTIKEL A ON A.REC_ID = S.ARTIKEL_ID "
        "LEFT JOIN WARENGRUPPEN W ON W.ID = IF(S.WG_ID > 0, S.WG_ID, A.WARENGRUPPE) ORDER BY S.SORT");
    QWidget parent;
    parent.resize(1024, 700);
    parent.show();
    std::vector<double> times;
    QElapsedTimer t;
    for (int r = 0; r < kRuns; ++r) {
        t.start();
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.exec(sql);
        std::vector<QPushButton *> made;
        int left = 10, top = 10;
        while (q.next()) {
            auto *b = new QPushButton(q.value(4).toString(), &parent);
            const int w = q.value(2).toInt(), h = q.value(3).toInt();
            if (left + w + 5 > 1024) {
                left = 10;
                top += h + 5;
            }
            b->setGeometry(left, top, w, h);
            b->show();
            left += w + 5;
            made.push_back(b);
        }
        parent.repaint();
        for (QPushButton *b : made)
            delete b;
        times.push_back(double(t.nsecsElapsed()) / 1e6);
        buttons = int(made.size());
    }
    return Median(times);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    test::BenchTill till(QStringLiteral("bench_touchpad"));
    till.settings->SetUseSameArticles(false);
    till.settings->SetUseSameTradegroups(false);
    seed(till.fixture);
    int ours = 0, bare = 0;
    measurePads(*till.dm, ours); // warm-up: fonts, styles, statements
    measureFloor(till.fixture, bare);
    const double pads = measurePads(*till.dm, ours);
    const double floor = measureFloor(till.fixture, bare);
    std::printf("bench_touchpad: median of %d runs, milliseconds; %d categories x %d article buttons + %d group "
                "buttons\n",
                kRuns, kCategories, kPerCategory, kGroupButtons);
    std::printf("%-44s %10.2f  (%d buttons)\n", "pads cleared, filled and painted", pads, ours);
    std::printf("%-44s %10.2f  (%d buttons)\n", "floor: one bare query + plain QPushButtons", floor, bare);
    const double ratio = pads / floor;
    std::printf("ratio %.2f, target <= 3: %s\n", ratio, ratio <= 3 ? "met" : "NOT met");
    return 0;
}
