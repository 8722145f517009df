// Benchmark of the report engine: a journal of 10,000 detail lines (the demo's journal template, its detail
// section fed from memory) laid out and rendered to a PDF file, against the floor of the same run: the same
// strings at the same places drawn by QPainter on the same PDF device, with nothing else. Not a test: it prints
// both times, their ratio (the target is at most 3) and the time per page in the first and the last tenth of the
// pages (it must not grow with the page number).
//
//   bench_report [lines]
#include "platform/report/report.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cstdio>

using namespace kivo::report;
using namespace Qt::StringLiterals;

namespace {

QList<TPipelineField> names(const QString &spaced)
{
    QList<TPipelineField> out;
    for (const QString &n : spaced.split(u' ', Qt::SkipEmptyParts))
        out << TPipelineField{n, {}};
    return out;
}

// The floor: the laid-out strings at their places in one font, nothing else.
double floorSeconds(const QList<TLaidPage> &pages, const QString &file)
{
    QElapsedTimer t;
    t.start();
    QPdfWriter pdf(file);
    pdf.setResolution(600);
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setPageSize(QPageSize(pages.first().size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    QPainter p(&pdf);
    const double s = pdf.width() / pages.first().size.width();
    QFont f(u"DejaVu Sans"_s);
    f.setPointSizeF(7);
    p.setFont(f);
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0)
            pdf.newPage();
        for (const TDrawItem &d : pages[i].items)
            if (d.kind == TDrawItem::Text)
                p.drawText(QRectF(d.rect.x() * s, d.rect.y() * s, d.rect.width() * s, d.rect.height() * s),
                           Qt::AlignLeft | Qt::AlignTop, d.text);
    }
    p.end();
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lines = argc > 1 ? atoi(argv[1]) : 10000;
    QFile f(QStringLiteral(KIVO_SOURCE_DIR "/db/demo/reports/VK_KAS_JOURNAL.json"));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no journal template\n");
        return 1;
    }
    QString error;
    auto t = ReadTemplate(f.readAll(), &error);
    if (!t) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // the journal's detail section only, over generated documents
    t->sections = {t->sections.first()};
    const QString cols = u"QUELLE_STR VRENUM RDATUM_ZEIT ZAHLART_KURZ NSUMME MSUMME BSUMME ERST_NAME ZEITRAUM"_s;
    TListPipeline details(u"Tagesdetails"_s, names(cols));
    TListPipeline company(u"Firmendaten"_s, names(u"NAME1"_s));
    company.SetRows({{u"KIVO Test GmbH"_s}});
    QList<QVariantList> rows;
    const QDateTime day(QDate(2026, 12, 27), QTime(8, 0));
    for (int i = 0; i < lines; ++i) {
        const double gross = 1 + (i % 997) * 0.37;
        rows << QVariantList{i % 7 ? u"Kasse"_s : u"Verkauf"_s, QString::number(100000 + i), day.addSecs(i * 7),
                             i % 3 ? u"Bar"_s : u"EC-Karte"_s, gross / 1.19, gross - gross / 1.19, gross,
                             u"Klaus Becker"_s, u"27.12.2026"_s};
    }
    details.SetRows(rows);
    TReport r;
    r.SetTemplate(*t);
    r.AddPipeline(&details);
    r.AddPipeline(&company);
    r.DocumentName = u"Kivo-Office Kassenjournal"_s;
    QTemporaryDir dir;

    // ours: layout and rendering, each page timed
    QElapsedTimer total;
    total.start();
    if (!r.Layout(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const double layout = total.nsecsElapsed() / 1e9;
    QPdfWriter pdf(dir.filePath(u"ours.pdf"_s));
    pdf.setResolution(600);
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setPageSize(QPageSize(r.Pages().first().size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    QPainter p(&pdf);
    QList<double> perPage;
    for (int i = 0; i < r.Pages().size(); ++i) {
        QElapsedTimer pt;
        pt.start();
        if (i > 0)
            pdf.newPage();
        r.Paint(p, i);
        perPage << pt.nsecsElapsed() / 1e6;
    }
    p.end();
    const double ours = total.nsecsElapsed() / 1e9;
    const double floor = floorSeconds(r.Pages(), dir.filePath(u"floor.pdf"_s));

    const qsizetype n = perPage.size(), tenth = qMax<qsizetype>(1, n / 10);
    double first = 0, last = 0;
    for (qsizetype i = 0; i < tenth; ++i) {
        first += perPage[i];
        last += perPage[n - 1 - i];
    }
    std::printf("report of %d detail lines, %lld pages\n", lines, static_cast<long long>(n));
    std::printf("ours:  %.3f s (layout %.3f s, rendering %.3f s)\n", ours, layout, ours - layout);
    std::printf("floor: %.3f s (the same strings at the same places by QPainter on the same PDF device)\n", floor);
    std::printf("ratio: %.2f (target at most 3)\n", ours / floor);
    std::printf("per page: first tenth %.2f ms, last tenth %.2f ms\n", first / tenth, last / tenth);
    return 0;
}
