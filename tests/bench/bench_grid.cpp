// Figures of the data grid over cached rows (no database: the rows are in the dataset already), on the offscreen
// platform: a model reset up to the first painted frame, and a page-down near the end of the list up to its
// painted frame, for 1,000, 10,000 and 100,000 rows. The 1,000-row figures are the floor; each larger list prints
// its ratio to the floor (target: 100,000 rows within 1.5 times the floor, since painting a screenful must read
// only the rows on screen). Each figure is the median of many runs, in microseconds.
#include "ui/dbkivogrid.h"

#include "platform/db/dataset.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kivo;

namespace {

// A journal-like list of n rows made when it is opened.
class Rows : public db::DataSet
{
public:
    explicit Rows(int n) : m_n(n) {}

protected:
    void internalOpen(QList<db::FieldDef> &defs, QList<Row> &rows) override
    {
        const struct
        {
            const char *name;
            db::FieldType type;
        } cols[] = {{"REC_ID", db::FieldType::Integer},    {"RDATUM", db::FieldType::DateTime},
                    {"VRENUM", db::FieldType::String},     {"KUN_NAME", db::FieldType::String},
                    {"KUN_ORT", db::FieldType::String},    {"STADIUM", db::FieldType::Integer},
                    {"NSUMME", db::FieldType::Float},      {"MSUMME", db::FieldType::Float},
                    {"BSUMME", db::FieldType::Float},      {"ERST_NAME", db::FieldType::String},
                    {"KASSEN_ID", db::FieldType::Integer}, {"PROJEKT", db::FieldType::String}};
        for (const auto &c : cols)
            defs.append({QString::fromLatin1(c.name), c.type, 40, false});
        const QDateTime start(QDate(2026, 1, 1), QTime(8, 0));
        rows.reserve(m_n);
        for (int i = 0; i < m_n; ++i) {
            const double net = (i % 997) * 1.25;
            rows.append(Row{qint64(i + 1), start.addSecs(i * 37), QString::number(100000 + i),
                            QStringLiteral("Kunde %1").arg(i % 4000), QStringLiteral("Ort %1").arg(i % 300),
                            qint64(i % 50 == 0 ? 127 : (i % 70 == 0 ? 126 : 9)), net, net * 0.19, net * 1.19,
                            QStringLiteral("Anna Schmidt"), qint64(1 + i % 3), QString()});
        }
    }

private:
    int m_n;
};

// Counts the paint events of the grid's viewport.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Figures
{
    double reset = 0;
    double pageDown = 0;
};

Figures Measure(int n, int runs)
{
    Rows rows(n);
    rows.Open();
    rows.FieldByName(QStringLiteral("BSUMME")).SetDisplayFormat(QStringLiteral(",#0.00"));
    rows.FieldByName(QStringLiteral("RDATUM")).SetDisplayFormat(QStringLiteral("dd.mm.yyyy hh:nn"));
    TDBKIVOGrid grid;
    for (const char *f : {"RDATUM", "VRENUM", "KUN_NAME", "KUN_ORT", "STADIUM", "NSUMME", "MSUMME", "BSUMME",
                          "ERST_NAME", "KASSEN_ID", "PROJEKT"})
        grid.AddColumn(QString::fromLatin1(f), QString::fromLatin1(f), 100);
    grid.SetBands(true);
    grid.SetKIVOActiveRowShow(true);
    grid.resize(1280, 800);
    grid.show();
    PaintCounter counter;
    grid.viewport()->installEventFilter(&counter);
    grid.SetDataSource(&rows);
    QApplication::processEvents();

    Figures f;
    std::vector<double> resets, pages;
    QElapsedTimer t;
    for (int r = 0; r < runs; ++r) {
        // model reset (the dataset tells its views once controls are enabled again) to the painted frame
        rows.DisableControls();
        const int before = counter.paints;
        t.start();
        rows.EnableControls();
        grid.viewport()->repaint();
        resets.push_back(double(t.nsecsElapsed()) / 1000.0);
        if (counter.paints == before)
            std::fprintf(stderr, "no frame painted\n");

        // page-down near the end, to the painted frame
        rows.SetRecNo(std::max(1, n - 60));
        QApplication::processEvents();
        const int recNo = rows.RecNo();
        t.start();
        QTest::keyClick(&grid, Qt::Key_PageDown);
        grid.viewport()->repaint();
        pages.push_back(double(t.nsecsElapsed()) / 1000.0);
        if (rows.RecNo() <= recNo)
            std::fprintf(stderr, "page-down did not move the cursor\n");
    }
    f.reset = Median(resets);
    f.pageDown = Median(pages);
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = 41;
    Measure(1000, 5); // warm-up: fonts, styles, glyph caches
    const Figures floor = Measure(1000, runs);
    std::printf("bench_grid: median of %d runs, microseconds; floor = 1,000 rows; target 100,000 rows <= 1.5 x floor\n",
                runs);
    std::printf("%9s %14s %8s %14s %8s\n", "rows", "reset+paint", "ratio", "pagedown+paint", "ratio");
    bool met = true;
    for (int n : {1000, 10000, 100000}) {
        const Figures f = n == 1000 ? floor : Measure(n, runs);
        const double r1 = f.reset / floor.reset, r2 = f.pageDown / floor.pageDown;
        std::printf("%9d %14.1f %8.2f %14.1f %8.2f\n", n, f.reset, r1, f.pageDown, r2);
        if (n == 100000)
            met = r1 <= 1.5 && r2 <= 1.5;
    }
    std::printf("target %s\n", met ? "met" : "NOT met");
    return 0;
}
