/*
 * Paints each dialog picture with QPainter on a transparent square pixmap and wraps it in an icon.
 * A switch picks the drawing; most cases lay a disc or rounded tile first and put a glyph or lines
 * over it. Nothing is cached, so every request draws again, and as pixmaps are used, a GUI
 * application object must exist first.
 */
#include "ui/vexapictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kivo {

namespace {

// The disc, tile, glyph and warning triangle scale with this; the cross, receipt and clock hands
// use literal coordinates laid out for 96 and would have to be changed along with it.
constexpr int kSize = 96;

void Circle(QPainter &p, const QColor &color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(6, 6, kSize - 12, kSize - 12));
}

// The size is set in pixels, despite the parameter's name, so the glyph keeps its proportion to
// the canvas at any screen resolution. dy moves the whole text box down.
void Glyph(QPainter &p, const QString &text, int pointSize, const QColor &color = Qt::white, qreal dy = 0)
{
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(pointSize);
    p.setFont(f);
    p.setPen(color);
    p.drawText(QRectF(0, dy, kSize, kSize), Qt::AlignCenter, text);
}

void Tile(QPainter &p, const QColor &color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(6, 6, kSize - 12, kSize - 12), 14, 14);
}

QPixmap Draw(TVEXAPicture picture)
{
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const QColor blue(0x1F, 0x6F, 0xC5);
    // A value without a case would leave the pixmap fully transparent.
    switch (picture) {
    case TVEXAPicture::Information:
        Circle(p, blue);
        Glyph(p, QStringLiteral("i"), 60);
        break;
    case TVEXAPicture::Warning: {
        QPainterPath tri;
        tri.moveTo(kSize / 2.0, 8);
        tri.lineTo(kSize - 6, kSize - 10);
        tri.lineTo(6, kSize - 10);
        tri.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xF2, 0xB1, 0x1B));
        p.drawPath(tri);
        // The shift of 8 puts the mark's centre at y = 56 instead of 48, nearer the triangle's
        // centre of mass at y = 60.
        Glyph(p, QStringLiteral("!"), 56, QColor(0x30, 0x30, 0x30), 8);
        break;
    }
    case TVEXAPicture::Question:
        Circle(p, blue);
        Glyph(p, QStringLiteral("?"), 60);
        break;
    case TVEXAPicture::Error: {
        Circle(p, QColor(0xD3, 0x2F, 0x2F));
        QPen pen(Qt::white);
        pen.setWidth(10);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // Both strokes run from 32 to 64, so they cross at 48, the centre of the disc.
        p.drawLine(QPointF(32, 32), QPointF(64, 64));
        p.drawLine(QPointF(64, 32), QPointF(32, 64));
        break;
    }
    case TVEXAPicture::ContinueReceipt: {
        // A receipt with an arrow pointing on.
        p.setPen(QPen(QColor(0x60, 0x60, 0x60), 3));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(14, 8, 46, 76));
        p.setPen(QPen(QColor(0x90, 0x90, 0x90), 3));
        // Five text lines, at y = 22, 32, 42, 52 and 62.
        for (int y = 22; y <= 62; y += 10)
            p.drawLine(22, y, 52, y);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2E, 0x9D, 0x3A));
        // Drawn after the sheet so that it covers the lower right corner. Its centre is (68, 68),
        // and the arrow's tip and shaft are centred on the same height.
        p.drawEllipse(QRectF(46, 46, 44, 44));
        QPainterPath arrow;
        arrow.moveTo(56, 62);
        arrow.lineTo(70, 62);
        arrow.lineTo(70, 54);
        arrow.lineTo(82, 68);
        arrow.lineTo(70, 82);
        arrow.lineTo(70, 74);
        arrow.lineTo(56, 74);
        arrow.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(arrow);
        break;
    }
    case TVEXAPicture::Quantity:
        Tile(p, blue);
        Glyph(p, QStringLiteral("123"), 34);
        break;
    case TVEXAPicture::Text:
        Tile(p, QColor(0x4E, 0x7D, 0x3B));
        Glyph(p, QStringLiteral("Abc"), 34);
        break;
    case TVEXAPicture::Price:
        Tile(p, QColor(0xC7, 0x7C, 0x0E));
        Glyph(p, QString(QChar(0x20AC)), 56);
        break;
    case TVEXAPicture::Discount:
        Tile(p, QColor(0xB0, 0x3A, 0x2E));
        Glyph(p, QStringLiteral("%"), 56);
        break;
    case TVEXAPicture::Wait: {
        Circle(p, blue);
        QPen pen(Qt::white);
        pen.setWidth(8);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // The long hand points straight up and the shorter one to about four o'clock.
        p.drawLine(QPointF(48, 48), QPointF(48, 24));
        p.drawLine(QPointF(48, 48), QPointF(66, 58));
        break;
    }
    case TVEXAPicture::Logo:
        Tile(p, QColor(0x1F, 0x4E, 0x8C));
        Glyph(p, QStringLiteral("K"), 62);
        break;
    }
    return pm;
}

} // namespace

QIcon VexaPicture(TVEXAPicture picture)
{
    return QIcon(Draw(picture));
}

} // namespace kivo
