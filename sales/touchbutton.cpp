#include "sales/touchbutton.h"

#include <QPainter>
#include <QPainterPath>

namespace kivo {

namespace {
constexpr qreal kCornerRadius = 6.0;
constexpr int kTextMargin = 4;
} // namespace

TTouchButton::TTouchButton(QWidget *Parent) : QAbstractButton(Parent)
{
    SetColors(kDefaultColor, clBlack);
    setFocusPolicy(Qt::NoFocus);
}

void TTouchButton::SetColors(TColor Color, TColor FontColor)
{
    FColor = ToQColor(Color);
    FFontColor = ToQColor(FontColor);
    if (!FColor.isValid())
        FColor = ToQColor(kDefaultColor);
    if (!FFontColor.isValid())
        FFontColor = Qt::black;
    update();
}

QSize TTouchButton::sizeHint() const
{
    return {100, 60};
}

void TTouchButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(frame, kCornerRadius, kCornerRadius);
    // one colour in every state: the border is the colour a shade darker, the caption always the font colour
    p.fillPath(path, FColor);
    p.setPen(QPen(FColor.darker(130), 1.0));
    p.drawPath(path);
    p.setPen(FFontColor);
    p.setFont(font());
    p.drawText(rect().adjusted(kTextMargin, kTextMargin, -kTextMargin, -kTextMargin),
               Qt::AlignCenter | Qt::TextWordWrap, text());
}

} // namespace kivo
