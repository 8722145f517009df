// What the data grid shows on the offscreen platform after each change of its list (rows appended and deleted at
// the end and in the middle, rows edited, the cursor and the selection moved, the list scrolled, a row inserted
// before others) is, pixel for pixel, what a fresh rendering of the grid draws: the grid repaints only the rows
// that changed and lets the window move the rest when it scrolls, and nothing may be left stale or smeared. Set
// KIVO_SHOT_DIR to keep both pictures of the first step that differs.
#include "ui/dbkivogrid.h"

#include "platform/db/memtable.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kivo;
using db::FieldType;
using db::MemTable;

namespace {

std::unique_ptr<MemTable> Lines(int count)
{
    auto t = std::make_unique<MemTable>();
    t->AddFieldDef(QStringLiteral("POSITION"), FieldType::Integer);
    t->AddFieldDef(QStringLiteral("BEZEICHNUNG"), FieldType::String, 40);
    t->AddFieldDef(QStringLiteral("STADIUM"), FieldType::Integer);
    t->AddFieldDef(QStringLiteral("GPREIS"), FieldType::Float);
    t->CreateDataSet();
    for (int i = 1; i <= count; ++i) {
        t->Append();
        t->FieldByName(QStringLiteral("POSITION")).SetAsInteger(i);
        t->FieldByName(QStringLiteral("BEZEICHNUNG")).SetAsString(QStringLiteral("Artikel %1").arg(i));
        t->FieldByName(QStringLiteral("STADIUM")).SetAsInteger(i % 7 == 0 ? 127 : 9);
        t->FieldByName(QStringLiteral("GPREIS")).SetAsFloat(i * 1.25);
        t->Post();
    }
    return t;
}

void AppendLine(MemTable &t, int n)
{
    t.Append();
    t.FieldByName(QStringLiteral("POSITION")).SetAsInteger(n);
    t.FieldByName(QStringLiteral("BEZEICHNUNG")).SetAsString(QStringLiteral("Neu %1").arg(n));
    t.FieldByName(QStringLiteral("STADIUM")).SetAsInteger(n % 3 == 0 ? 126 : 9);
    t.FieldByName(QStringLiteral("GPREIS")).SetAsFloat(n * 0.5);
    t.Post();
}

// Lets the event loop lay out, repaint what was marked and flush it, until nothing more is painted.
void Settle()
{
    for (int i = 0; i < 6; ++i)
        QCoreApplication::processEvents();
}

// The number of pixels in which the window's backing store differs from a fresh rendering of the grid.
int DifferingPixels(TDBKIVOGrid &g, const char *step)
{
    Settle();
    const QImage shown =
        QGuiApplication::primaryScreen()->grabWindow(g.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    // a fresh rendering paints every part of the grid anew (marking them dirty instead would have the next step
    // start from a full repaint and hide what that step leaves stale)
    const QImage drawn = g.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (shown.size() != drawn.size())
        return -1;
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(shown.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(drawn.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x)
            differing += a[x] != b[x];
    }
    const QString dir = qEnvironmentVariable("KIVO_SHOT_DIR");
    if (differing > 0 && !dir.isEmpty()) {
        QDir().mkpath(dir);
        shown.save(dir + QStringLiteral("/gridrepaint-%1-shown.png").arg(QString::fromLatin1(step)));
        drawn.save(dir + QStringLiteral("/gridrepaint-%1-drawn.png").arg(QString::fromLatin1(step)));
    }
    return differing;
}

struct Look
{
    const char *name;
    std::function<void(TDBKIVOGrid &)> apply;
};

} // namespace

class GridRepaint : public ::testing::TestWithParam<Look>
{
};

TEST_P(GridRepaint, WhatIsShownIsAFreshRenderingAfterEveryChange)
{
    auto t = Lines(5);
    TDBKIVOGrid g;
    g.AddColumn(QStringLiteral("POSITION"), QStringLiteral("Pos"), 40);
    g.AddColumn(QStringLiteral("BEZEICHNUNG"), QStringLiteral("Bezeichnung"), 160);
    g.AddColumn(QStringLiteral("STADIUM"), QStringLiteral("S"), 40);
    g.AddColumn(QStringLiteral("GPREIS"), QStringLiteral("Preis"), 70);
    g.SetColumnAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
    GetParam().apply(g);
    g.SetDataSource(t.get());
    g.resize(360, 200); // about seven rows: the list scrolls from the eighth on
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    EXPECT_EQ(DifferingPixels(g, "start"), 0);

    int n = 100;
    // appended rows, first into the free room, then scrolling the list row by row as the cursor follows them
    for (int i = 0; i < 8; ++i) {
        AppendLine(*t, ++n);
        ASSERT_EQ(DifferingPixels(g, "append"), 0) << "after append " << i;
    }
    // the last row deleted, and appended again
    for (int i = 0; i < 3; ++i) {
        t->Last();
        t->Delete();
        ASSERT_EQ(DifferingPixels(g, "delete-last"), 0) << "after delete " << i;
        AppendLine(*t, ++n);
        ASSERT_EQ(DifferingPixels(g, "append-again"), 0) << "after append " << i;
    }
    // the cursor moves up (the list scrolls back) and down again, with the keys of the grid
    g.setFocus();
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(&g, Qt::Key_Up);
        ASSERT_EQ(DifferingPixels(g, "up"), 0) << "after up " << i;
    }
    QTest::keyClick(&g, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&g, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(DifferingPixels(g, "select"), 0);
    // a row in the middle edited, deleted; a row inserted before others
    t->SetRecNo(4);
    t->Edit();
    t->FieldByName(QStringLiteral("BEZEICHNUNG")).SetAsString(QStringLiteral("Geändert"));
    t->FieldByName(QStringLiteral("STADIUM")).SetAsInteger(127);
    EXPECT_EQ(DifferingPixels(g, "editing"), 0);
    t->Post();
    EXPECT_EQ(DifferingPixels(g, "edited"), 0);
    t->SetRecNo(3);
    t->Delete();
    EXPECT_EQ(DifferingPixels(g, "delete-middle"), 0);
    t->SetRecNo(2);
    t->Insert();
    t->FieldByName(QStringLiteral("BEZEICHNUNG")).SetAsString(QStringLiteral("Eingefügt"));
    EXPECT_EQ(DifferingPixels(g, "inserting"), 0);
    t->Post();
    EXPECT_EQ(DifferingPixels(g, "inserted"), 0);
    // the list scrolled by its bar, then rows appended while the cursor is far up
    g.verticalScrollBar()->setValue(2);
    EXPECT_EQ(DifferingPixels(g, "scrolled"), 0);
    for (int i = 0; i < 3; ++i) {
        AppendLine(*t, ++n);
        ASSERT_EQ(DifferingPixels(g, "append-scrolled"), 0) << "after append " << i;
    }
    // an appended row cancelled, and the rows deleted from the end down to an empty list
    t->Append();
    EXPECT_EQ(DifferingPixels(g, "appending"), 0);
    t->Cancel();
    EXPECT_EQ(DifferingPixels(g, "cancelled"), 0);
    while (!t->IsEmpty()) {
        t->Last();
        t->Delete();
        ASSERT_EQ(DifferingPixels(g, "delete-to-empty"), 0) << "rows left " << t->RecordCount();
    }
    AppendLine(*t, ++n);
    EXPECT_EQ(DifferingPixels(g, "first-again"), 0);
}

INSTANTIATE_TEST_SUITE_P(Looks, GridRepaint,
                         ::testing::Values(Look{"plain", [](TDBKIVOGrid &) {}},
                                           Look{"bands_and_marks",
                                                [](TDBKIVOGrid &g) {
                                                    g.SetBands(true);
                                                    g.SetKIVOStadiumFarben(
                                                        QStringLiteral("9=gebucht|$0000C000,126=Storno|255"));
                                                }},
                                           Look{"active_row",
                                                [](TDBKIVOGrid &g) {
                                                    g.SetKIVOActiveRowShow(true);
                                                    g.SetActiveRowColor(QColor(0xC6, 0xE6, 0xFF));
                                                }},
                                           Look{"owner_colours",
                                                [](TDBKIVOGrid &g) {
                                                    g.OnGetCellColor = [&g](int, int row, TDBKIVOCellStyle &s) {
                                                        if (row == g.RowCount() - 1)
                                                            s.Bold =
                                                                true; // the last row, which moves as rows come and go
                                                    };
                                                }},
                                           // colours from the row's own values, the context never changing
                                           Look{"owner_colours_of_the_row",
                                                [](TDBKIVOGrid &g) {
                                                    g.OnGetCellColor = [&g](int, int row, TDBKIVOCellStyle &s) {
                                                        if (g.GetValue(QStringLiteral("GPREIS"), row, 0.0) > 52)
                                                            s.FontColor = Qt::red;
                                                    };
                                                    g.OnCellColorContext = [] { return QVariant(1); };
                                                }},
                                           // colours from the row and a limit that changes with the row count
                                           // (as the sales grid's with the header's gross flag): the context says
                                           // so, and every change of it repaints every row
                                           Look{"owner_colours_with_context", [](TDBKIVOGrid &g) {
                                                    const auto limit = [&g] {
                                                        const db::DataSet *ds = g.DataSource();
                                                        return ds && ds->Active() ? ds->RecordCount() * 5.0 : 0.0;
                                                    };
                                                    g.OnGetCellColor = [&g, limit](int, int row, TDBKIVOCellStyle &s) {
                                                        if (g.GetValue(QStringLiteral("GPREIS"), row, 0.0) > limit())
                                                            s.Bold = true;
                                                    };
                                                    g.OnCellColorContext = [limit] { return QVariant(limit()); };
                                                }}),
                         [](const ::testing::TestParamInfo<Look> &info) { return std::string(info.param.name); });
