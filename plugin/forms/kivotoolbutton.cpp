/*
 * Paints the plug-in's flat tool buttons and separators itself, with one fixed set of colours
 * shared by all buttons. Hover events and property setters request repaints; paintEvent then
 * derives the state from the widget and draws face, border, picture and caption in turn. sizeHint
 * adds up the same paddings, gap and font that paintEvent uses, so changes to the layout have to
 * be made in both.
 */
#include "plugin/forms/kivotoolbutton.h"

#include "plugin/forms/kivocolor.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace kivo::find {

namespace {

constexpr int kPictureGap = 4;
constexpr int kPadding = 6;

// The vertical glow: upper half from colour to colour-to, lower half from mirror to mirror-to. The fixed
// appearance gives all four the same value per state.
void PaintFace(QPainter &p, const QRectF &r, quint32 color, bool rounded)
{
    QLinearGradient upper(r.topLeft(), QPointF(r.left(), r.center().y()));
    upper.setColorAt(0, BgrColor(color));
    upper.setColorAt(1, BgrColor(color));
    QLinearGradient lower(QPointF(r.left(), r.center().y()), r.bottomLeft());
    lower.setColorAt(0, BgrColor(color));
    lower.setColorAt(1, BgrColor(color));
    QPainterPath face;
    if (rounded)
        face.addRoundedRect(r, 3, 3);
    else
        face.addRect(r);
    // The clip gives the two rectangular fills their rounded corners; without the restore it would
    // also cut the border and caption drawn afterwards.
    p.save();
    p.setClipPath(face);
    p.fillRect(QRectF(r.left(), r.top(), r.width(), r.height() / 2), upper);
    p.fillRect(QRectF(r.left(), r.center().y(), r.width(), r.height() / 2), lower);
    p.restore();
}

void PaintBorder(QPainter &p, const QRectF &r, quint32 color, bool rounded)
{
    p.setPen(QPen(BgrColor(color), 1));
    p.setBrush(Qt::NoBrush);
    if (rounded)
        p.drawRoundedRect(r, 3, 3);
    else
        p.drawRect(r);
}

} // namespace

QFont KivoControlFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // A pixel size keeps the text height independent of the screen's logical dpi, in step with the
    // fixed button height.
    font.setPixelSize(12);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

const TKIVOToolbutton::Appearance &TKIVOToolbutton::FixedAppearance()
{
    // The values are matched to the members of Appearance by position, so their order must follow
    // the struct. The numbers are in blue-green-red order, as BgrColor expects.
    static const Appearance a{
        clSilver, 12289087, 8421504, 16513011, 12695724, 16635307, 16635307,
        14671839, clWhite,  clGray,  clBlack,  true,     true,
    };
    return a;
}

TKIVOToolbutton::TKIVOToolbutton(QWidget *parent) : QAbstractButton(parent)
{
    // Makes Qt send the hover events that event() turns into repaints.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(28);
}

void TKIVOToolbutton::SetRounded(bool value)
{
    FRounded = value;
    update();
}

void TKIVOToolbutton::SetPicture(const QPixmap &picture)
{
    FPicture = picture;
    // The preferred width depends on the picture, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void TKIVOToolbutton::SetShowCaption(bool value)
{
    FShowCaption = value;
    updateGeometry();
    update();
}

QSize TKIVOToolbutton::sizeHint() const
{
    // A 20 pixel picture alone gives 6 + 20 + 6 = 32; a caption 50 pixels wide adds the gap and
    // its own width, 86 in all.
    int w = 2 * kPadding;
    if (!FPicture.isNull())
        w += FPicture.width() / int(FPicture.devicePixelRatio());
    if (FShowCaption && !text().isEmpty()) {
        if (!FPicture.isNull())
            w += kPictureGap;
        // The ampersand is drawn as an underline and takes no room, so it is left out of the
        // measurement.
        w += QFontMetrics(KivoControlFont()).horizontalAdvance(QString(text()).remove(QLatin1Char('&')));
    }
    return QSize(w, 28);
}

bool TKIVOToolbutton::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
        update();
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}

void TKIVOToolbutton::paintEvent(QPaintEvent *)
{
    const Appearance &a = FixedAppearance();
    QPainter p(this);
    // Square buttons have only straight edges and stay crisp without antialiasing.
    p.setRenderHint(QPainter::Antialiasing, FRounded);
    // The half-pixel inset keeps the one pixel border wholly inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);

    const bool enabled = isEnabled();
    // A disabled button counts as neither pressed, checked nor hovered.
    const bool down = enabled && isDown();
    const bool checked = enabled && isChecked();
    const bool hot = enabled && underMouse();
    quint32 textColor = a.TextColor;
    if (!enabled) {
        PaintFace(p, r, a.ColorDisabled, FRounded);
        PaintBorder(p, r, a.BorderColorDisabled, FRounded);
        textColor = a.TextColorDisabled;
    } else if (down || hot || checked) {
        // Pressed wins over checked, and checked over hovered; a button both checked and pressed
        // also keeps the normal text colour.
        PaintFace(p, r, down ? a.ColorDown : checked ? a.ColorChecked : a.ColorHot, FRounded);
        PaintBorder(p, r, a.BorderColorActive, FRounded);
        if (checked && !down)
            textColor = a.TextColorChecked;
    } else {
        if (!a.Transparent)
            PaintFace(p, r, a.Color, FRounded);
        // Focus is tested before BorderNone, so the focused button shows a border even where idle
        // ones have none.
        if (hasFocus())
            PaintBorder(p, r, a.BorderColorActive, FRounded);
        else if (!a.BorderNone)
            PaintBorder(p, r, a.BorderColor, FRounded);
    }

    int x = kPadding;
    if (!FPicture.isNull()) {
        const QSize size = FPicture.size() / FPicture.devicePixelRatio();
        // Centred vertically: a 20 pixel picture in a 28 pixel button starts at y = 4.
        const QRect target(x, (height() - size.height()) / 2, size.width(), size.height());
        if (enabled) {
            p.drawPixmap(target, FPicture);
        } else {
            p.setOpacity(0.4);
            p.drawPixmap(target, FPicture);
            p.setOpacity(1);
        }
        // With a 20 pixel picture the caption starts at 6 + 20 + 4 = 30.
        x += size.width() + kPictureGap;
    }
    if (FShowCaption && !text().isEmpty()) {
        p.setFont(KivoControlFont());
        p.setPen(BgrColor(textColor));
        p.drawText(QRect(x, 0, width() - x - kPadding, height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, text());
    }
}

TKIVOSeparator::TKIVOSeparator(QWidget *parent) : QWidget(parent)
{
    setFixedWidth(1);
}

void TKIVOSeparator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(BgrColor(clBtnShadow));
    // Leaves three pixels free at each end: at height 28 the line runs from y = 3 to 24.
    p.drawLine(0, 3, 0, height() - 4);
}

} // namespace kivo::find
