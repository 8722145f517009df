/*
 * Draws a framed box with a header strip and folds the box down to that strip on a click. The
 * appearance setters store a value and ask for a repaint; those that can change the header's
 * height also renew the contents margins, which keep a layout's children below the strip. A click
 * goes from mouseReleaseEvent through SetExpanded to ApplyExpanded, the one place that changes the
 * height and the shown state. Before the first paint SetExpanded just records the wanted state,
 * and paintEvent then carries it out.
 */
#include "ui/vexagroupbox.h"

#include "ui/vexaimagelist.h"
#include "ui/vexastyle.h"
#include "ui/vexatag.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kivo {

namespace {
constexpr int kGlyphWidth = 22;

// The active style's colour wins only if the style is custom and that colour is valid; a custom
// style can therefore leave a colour unset and the box's own one stays in use.
QColor Pick(const QColor &fromStyle, TColor own)
{
    return (TVEXAStyle::Active().IsCustom() && fromStyle.isValid()) ? fromStyle : ToQColor(own);
}
} // namespace

TVEXAGroupBox::TVEXAGroupBox(QWidget *parent) : QWidget(parent)
{
    FHeaderFont = font();
    setAttribute(Qt::WA_Hover);
    // Without tracking, move events arrive only while a button is held, and the chevron would not
    // darken under a hovering mouse.
    setMouseTracking(true);
    UpdateMargins();
}

TVEXAGroupBox::TVEXAGroupBox(const QString &caption, QWidget *parent) : TVEXAGroupBox(parent)
{
    SetCaption(caption);
}

void TVEXAGroupBox::SetCaption(const QString &caption)
{
    FCaption = caption;
    update();
}

void TVEXAGroupBox::SetHeaderFont(const QFont &font)
{
    FHeaderFont = font;
    UpdateMargins();
    update();
}

void TVEXAGroupBox::SetDefaultHeaderFont(bool value)
{
    FDefaultHeaderFont = value;
    UpdateMargins();
    update();
}

void TVEXAGroupBox::SetHeaderFontBold(bool value)
{
    FHeaderFontBold = value;
    UpdateMargins();
    update();
}

void TVEXAGroupBox::SetSeparator(bool value)
{
    FSeparator = value;
    UpdateMargins();
    update();
}

void TVEXAGroupBox::SetSeparatorColor(TColor value)
{
    FSeparatorColor = value;
    update();
}

void TVEXAGroupBox::SetFrameColor(TColor value)
{
    FFrameColor = value;
    update();
}

void TVEXAGroupBox::SetHeaderColor(TColor value)
{
    FHeaderColor = value;
    update();
}

void TVEXAGroupBox::SetHeaderColorFrom(TColor value)
{
    FHeaderColorFrom = value;
    update();
}

void TVEXAGroupBox::SetHeaderColorTo(TColor value)
{
    FHeaderColorTo = value;
    update();
}

void TVEXAGroupBox::SetHeaderGradient(bool value)
{
    FHeaderGradient = value;
    update();
}

void TVEXAGroupBox::SetHorizontal(bool value)
{
    FHorizontal = value;
    update();
}

void TVEXAGroupBox::SetHeaderFlat(bool value)
{
    FHeaderFlat = value;
    update();
}

void TVEXAGroupBox::SetHeaderPadding(int value)
{
    FHeaderPadding = value;
    update();
}

void TVEXAGroupBox::SetBorderStyle(TVEXAGroupBorderStyle value)
{
    FBorderStyle = value;
    update();
}

void TVEXAGroupBox::SetImages(const TVEXAImageList *images)
{
    FImages = images;
    update();
}

void TVEXAGroupBox::SetImageIndex(int index)
{
    FImageIndex = index;
    update();
}

void TVEXAGroupBox::SetExpandImages(const TVEXAImageList *images)
{
    FExpandImages = images;
    update();
}

void TVEXAGroupBox::SetExpandImageIndexButtonUp(int index)
{
    FExpandImageIndexButtonUp = index;
    update();
}

void TVEXAGroupBox::SetExpandImagesIndexButtoDown(int index)
{
    FExpandImagesIndexButtoDown = index;
    update();
}

// A header font of its own lends its family and other traits, but takes the point size of the
// box's font and is never bold; FHeaderFontBold counts only while the default font is in use.
QFont TVEXAGroupBox::EffectiveHeaderFont() const
{
    if (!FDefaultHeaderFont) {
        QFont f = FHeaderFont;
        f.setPointSizeF(font().pointSizeF());
        f.setBold(false);
        return f;
    }
    QFont f = font();
    f.setBold(FHeaderFontBold);
    return f;
}

// Font height plus 4 with the separator or 8 without: a 16 pixel font gives 20 or 24. The margins,
// the painted strip and the folded height all rest on this value.
int TVEXAGroupBox::HeaderHeight() const
{
    const QFontMetrics fm(EffectiveHeaderFont());
    return fm.height() + (FSeparator ? 4 : 8);
}

// One pixel at the sides and bottom leaves room for the frame. With a 16 pixel font the top margin
// is 24 + 5 = 29, or 20 + 2 = 22 with the separator.
void TVEXAGroupBox::UpdateMargins()
{
    setContentsMargins(1, HeaderHeight() + (FSeparator ? 2 : 5), 1, 1);
}

void TVEXAGroupBox::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The header font takes at least its size from the box's font, so a new font moves the top
    // margin as well.
    if (event->type() == QEvent::FontChange)
        UpdateMargins();
}

QRect TVEXAGroupBox::GlyphRect() const
{
    return QRect(width() - kGlyphWidth, 1, kGlyphWidth, 19);
}

// The area that reacts to clicks: the glyph alone, or the top 23 pixels over the full width, a
// fixed height that does not follow the header font.
QRect TVEXAGroupBox::HotRect() const
{
    if (FExpandOnHeaderClick)
        return QRect(0, 0, width(), 23);
    return GlyphRect();
}

void TVEXAGroupBox::SetExpandedBox(bool value)
{
    FExpandedBox = value;
    // A box that loses its expand button while folded is opened here, since the user would have no
    // way left to unfold it.
    if (!value && !FShownExpanded && FPainted)
        ApplyExpanded(true);
    update();
}

void TVEXAGroupBox::SetExpanded(bool value)
{
    FExpanded = value;
    if (FPainted)
        ApplyExpanded(value);
}

// Brings the layout to the given state. A call that matches the shown state changes no size and
// emits no signal, though FExpanded is still brought into line.
void TVEXAGroupBox::ApplyExpanded(bool value)
{
    // A box without the expand button cannot be folded, so a request to fold it turns into
    // expanded.
    if (!FExpandedBox)
        value = true;
    FExpanded = value;
    if (value == FShownExpanded)
        return;
    FShownExpanded = value;
    if (!value) {
        // The height must be read before setFixedHeight overwrites it. A box 200 high with a 24
        // pixel header is fixed at 24 and remembers 200.
        FKeptHeight = height();
        setFixedHeight(HeaderHeight());
    } else {
        // A positive FExpandedHeight beats the remembered height: with 200 kept and 150 set, the
        // box opens at 150.
        int h = FKeptHeight > 0 ? FKeptHeight : height();
        if (FExpandedHeight > 0)
            h = FExpandedHeight;
        // Folding set both limits to the header height. They have to be lifted before resize,
        // which would otherwise be clamped to the folded height.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        resize(width(), h);
        // In a parent with a layout the layout decides the size, so the minimum keeps it from
        // squeezing the box below the height just restored.
        if (parentWidget() && parentWidget()->layout())
            setMinimumHeight(h);
    }
    update();
    Q_EMIT OnExpand();
}

// Runs on resize and reaches direct children only. In a box 300 wide, a tagged child at x = 10
// becomes 300 - 10 - 8 = 282 wide; a box too narrow gives 0, not a negative width.
void TVEXAGroupBox::AnchorChildren()
{
    if (!FDoAnchors)
        return;
    const auto children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        if (Tag(child) > 0)
            child->resize(qMax(0, width() - child->x() - 8), child->height());
    }
}

void TVEXAGroupBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    AnchorChildren();
}

void TVEXAGroupBox::paintEvent(QPaintEvent *)
{
    if (!FPainted) {
        FPainted = true;
        // Carries out a state that was set before the box was ever painted. ApplyExpanded may
        // resize the box here, so the geometry below is read afterwards.
        if (FExpanded != FShownExpanded) {
            ApplyExpanded(FExpanded);
            update();
        }
    }
    const TVEXAStyle &style = TVEXAStyle::Active();
    const QColor frameColor = Pick(style.BorderColor, FFrameColor);
    const QColor headerColor = Pick(style.HeaderColor, FHeaderColor);
    const QColor headerFrom = Pick(style.HeaderColorFrom, FHeaderColorFrom);
    const QColor headerTo = Pick(style.HeaderColorTo, FHeaderColorTo);
    const QColor separatorColor = Pick(style.SeparatorColor, FSeparatorColor);
    const QColor textColor =
        (style.IsCustom() && style.TextColor.isValid()) ? style.TextColor : palette().color(QPalette::WindowText);
    const QColor boxColor =
        (style.IsCustom() && style.FillColor.isValid()) ? style.FillColor : palette().color(QPalette::Window);

    QPainter p(this);
    QRect inner = rect();
    if (FBorderStyle == TVEXAGroupBorderStyle::bsSingle) {
        // Filling the whole box with the frame colour and then the inside, one pixel smaller on
        // each side, leaves the frame standing.
        p.fillRect(rect(), frameColor);
        inner = rect().adjusted(1, 1, -1, -1);
    }
    p.fillRect(inner, boxColor);

    const QFont hf = EffectiveHeaderFont();
    const QFontMetrics fm(hf);
    const int hh = HeaderHeight();
    const bool hasImage = FImages && FImageIndex >= 0 && !FImages->Icon(FImageIndex).isNull();
    // Limited to the inner height, so that a folded box keeps its bottom frame line: 24 high with
    // a frame leaves a strip of 22.
    const QRect strip(inner.left(), inner.top(), inner.width(), qMin(hh, inner.height()));
    if (FSeparator) {
        p.fillRect(strip, headerColor);
        // The slanted line starts right of the caption and rises at 45 degrees, t + 1 across and t
        // + 1 up. With a caption 80 wide, a picture and t = 16 it runs from (108, 17) to (125, 0).
        // An empty caption counts as 20 wide.
        const int w = FCaption.isEmpty() ? 20 : fm.horizontalAdvance(FCaption);
        const int i = hasImage ? 16 : 0;
        const int t = fm.height();
        p.setPen(separatorColor);
        p.drawLine(w + i + 12, t + 1, w + i + t + 13, 0);
    } else if (FHeaderGradient) {
        // QRect's right and bottom lie on the last pixel, so 1 is added to end the gradient at the
        // strip's true edge.
        QLinearGradient g(strip.topLeft(), FHorizontal ? QPointF(strip.right() + 1, strip.top())
                                                       : QPointF(strip.left(), strip.bottom() + 1));
        g.setColorAt(0, headerFrom);
        g.setColorAt(1, headerTo);
        p.fillRect(strip, g);
    } else {
        p.fillRect(strip, headerColor);
        if (!FHeaderFlat) {
            p.setPen(frameColor);
            p.drawLine(strip.left(), strip.bottom(), strip.right(), strip.bottom());
        }
    }
    if (hasImage)
        FImages->Icon(FImageIndex).paint(&p, QRect(3, 1, 16, 16));
    if (!FCaption.isEmpty()) {
        p.setFont(hf);
        p.setPen(textColor);
        const int x = hasImage ? 24 : 8;
        // Half the padding, rounded down, shifts the caption down; the header does not grow with
        // it. The ascent is added below because drawText takes the baseline.
        const int y = (FSeparator ? 2 : 4) + FHeaderPadding / 2;
        p.drawText(QPoint(x, y + fm.ascent()), FCaption);
    }

    if (FExpandedBox) {
        const QRect g = GlyphRect();
        const int index = FShownExpanded ? FExpandImageIndexButtonUp : FExpandImagesIndexButtoDown;
        if (FExpandImages && index >= 0) {
            FExpandImages->Icon(index).paint(&p, g);
        } else {
            // Our own chevron: up while expanded, down while folded; darker under the mouse.
            p.setRenderHint(QPainter::Antialiasing, true);
            QPen pen(FHover ? QColor(0x3F, 0x84, 0xBB) : QColor(0x60, 0x60, 0x60));
            pen.setWidthF(2.0);
            p.setPen(pen);
            const QPointF c = QRectF(g).center();
            QPainterPath path;
            if (FShownExpanded) {
                path.moveTo(c.x() - 5, c.y() + 2.5);
                path.lineTo(c.x(), c.y() - 2.5);
                path.lineTo(c.x() + 5, c.y() + 2.5);
            } else {
                path.moveTo(c.x() - 5, c.y() - 2.5);
                path.lineTo(c.x(), c.y() + 2.5);
                path.lineTo(c.x() + 5, c.y() - 2.5);
            }
            p.drawPath(path);
        }
    }
}

void TVEXAGroupBox::mousePressEvent(QMouseEvent *event)
{
    // Remembers that the press began in the hot area of a foldable box; the release toggles only
    // if this is set.
    FPressedInHot =
        FExpandedBox && event->button() == Qt::LeftButton && HotRect().contains(event->position().toPoint());
    QWidget::mousePressEvent(event);
}

void TVEXAGroupBox::mouseReleaseEvent(QMouseEvent *event)
{
    const bool toggle =
        FPressedInHot && event->button() == Qt::LeftButton && HotRect().contains(event->position().toPoint());
    // Cleared before the toggle, so each press can fold or unfold the box at most once.
    FPressedInHot = false;
    QWidget::mouseReleaseEvent(event);
    if (toggle)
        SetExpanded(!FShownExpanded);
}

void TVEXAGroupBox::mouseMoveEvent(QMouseEvent *event)
{
    const bool hover = FExpandedBox && HotRect().contains(event->position().toPoint());
    // Repaints just the glyph, and only when the hover state flips, not on every move.
    if (hover != FHover) {
        FHover = hover;
        update(GlyphRect());
    }
    QWidget::mouseMoveEvent(event);
}

void TVEXAGroupBox::leaveEvent(QEvent *event)
{
    if (FHover) {
        FHover = false;
        update(GlyphRect());
    }
    QWidget::leaveEvent(event);
}

} // namespace kivo
