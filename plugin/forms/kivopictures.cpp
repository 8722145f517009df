/*
 * Draws each picture with vector calls on a transparent square pixmap and returns it by value, so
 * no image files are needed. Within a picture the order of the calls is the stacking order: later
 * shapes cover earlier ones.
 */
#include "plugin/forms/kivopictures.h"

#include <QPainter>
#include <QPainterPath>

namespace kivo::find {

namespace {

QPixmap Blank(int size)
{
    QPixmap pm(size, size);
    // A new pixmap has undefined content; the transparent fill also lets the surface behind the
    // picture show through.
    pm.fill(Qt::transparent);
    return pm;
}

} // namespace

QPixmap SearchHeaderPicture()
{
    QPixmap pm = Blank(48);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A sheet with lines under a magnifying glass.
    p.setPen(QPen(QColor(0x9A, 0xA8, 0xB8), 1.5));
    p.setBrush(QColor(0xFF, 0xFF, 0xFF));
    p.drawRoundedRect(QRectF(6, 3, 28, 36), 2, 2);
    p.setPen(QPen(QColor(0xB8, 0xC4, 0xD0), 2));
    // Gives five lines, at y = 11, 16, 21, 26 and 31.
    for (int y = 11; y <= 31; y += 5)
        p.drawLine(QPointF(11, y), QPointF(29, y));
    // The handle comes before the lens so that the ring covers its inner end. The lens edge lies
    // on the diagonal at about 26 + 7.07 = 33.07, where the handle starts.
    p.setPen(QPen(QColor(0x3F, 0x84, 0xBB), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(33, 33), QPointF(43, 43));
    p.setPen(QPen(QColor(0x2E, 0x5E, 0x8A), 3));
    // The alpha of 170 keeps the sheet's lines visible through the glass.
    p.setBrush(QColor(0xAB, 0xD5, 0xFD, 170));
    p.drawEllipse(QPointF(26, 26), 10, 10);
    return pm;
}

QPixmap PagePicture()
{
    QPixmap pm = Blank(20);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x5A, 0x6A, 0x7A), 1));
    p.setBrush(QColor(0xE8, 0xEE, 0xF4));
    // Half-pixel coordinates centre the one pixel pen on whole pixels, which keeps the edges sharp
    // under antialiasing. This rear sheet is partly covered by the next one.
    p.drawRect(QRectF(6.5, 2.5, 11, 14));
    p.setBrush(QColor(0xFF, 0xFF, 0xFF));
    p.drawRect(QRectF(2.5, 5.5, 11, 12));
    p.setPen(QPen(QColor(0x3F, 0x84, 0xBB), 1));
    for (int y = 9; y <= 15; y += 3)
        p.drawLine(QPointF(5, y), QPointF(11, y));
    return pm;
}

QPixmap ClearPicture()
{
    QPixmap pm = Blank(20);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // An eraser.
    QPainterPath eraser;
    eraser.moveTo(3, 13);
    eraser.lineTo(11, 5);
    eraser.lineTo(17, 11);
    eraser.lineTo(11, 17);
    eraser.lineTo(7, 17);
    eraser.closeSubpath();
    p.setPen(QPen(QColor(0x80, 0x50, 0x50), 1));
    p.setBrush(QColor(0xF0, 0x9A, 0x9A));
    p.drawPath(eraser);
    p.setBrush(QColor(0xFF, 0xFF, 0xFF));
    // The corners (7, 9) and (13, 15) lie on the eraser's long edges, so the white end fits its
    // outline exactly.
    p.drawPolygon(QPolygonF({QPointF(3, 13), QPointF(7, 9), QPointF(13, 15), QPointF(11, 17), QPointF(7, 17)}));
    return pm;
}

QPixmap CancelPicture()
{
    QPixmap pm = Blank(20);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xC0, 0x30, 0x30), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 5), QPointF(15, 15));
    p.drawLine(QPointF(15, 5), QPointF(5, 15));
    return pm;
}

QPixmap OkPicture()
{
    QPixmap pm = Blank(20);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x2E, 0x8B, 0x3A), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(4, 10), QPointF(8, 14), QPointF(16, 5)}));
    return pm;
}

} // namespace kivo::find
