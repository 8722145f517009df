/*
 * Paints push buttons by hand from colour schemes instead of the platform style, and draws border
 * lines on chosen sides. The setters store a value and schedule a repaint, and those that change
 * the button's size also tell the layout. At paint time one face, border and text colour are
 * picked from the scheme for the current state, then face, border, picture, caption and border
 * lines go on in that order. The two derived kinds of button differ mainly in the scheme and flags
 * they set, so nearly all drawing runs through the one base paintEvent.
 */
#include "ui/vexabutton.h"

#include "ui/vexaimagelist.h"
#include "ui/vexastyle.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

namespace kivo {

namespace {

// TColor holds red in its lowest byte, so these read backwards from web notation: 0xBB843F is red
// 3F, green 84, blue BB, a blue, and 0x6C6CFF is a light red.
constexpr TColor kBorderActive = 0xBB843F;
constexpr TColor kBorderDisabled = 0x808080;
constexpr TColor kFaceNormal = 0xFBF7F3;
constexpr TColor kFaceHot = 0xFDD5AB;
constexpr TColor kFaceDisabled = 0xDFDFDF;
constexpr TColor kFaceWarn = 0x6C6CFF;

// Four equal colours make PaintHalf take its plain fill in both halves, which gives a flat face.
TVEXAButtonAppearance::Face Solid(TColor c)
{
    return {c, c, c, c};
}

// An invalid first colour leaves the half unpainted, so whatever is behind the button shows there.
// An invalid or equal second colour gives a plain fill of the first.
void PaintHalf(QPainter &p, const QRect &r, TColor from, TColor to, bool vertical)
{
    const QColor c1 = ToQColor(from);
    if (!c1.isValid() || r.isEmpty())
        return;
    const QColor c2 = ToQColor(to);
    if (!c2.isValid() || c2 == c1) {
        p.fillRect(r, c1);
        return;
    }
    // QRect's bottom() and right() name the last pixel inside the rectangle, so one is added to
    // make the gradient span the full height or width.
    QLinearGradient g(r.topLeft(), vertical ? QPointF(r.left(), r.bottom() + 1) : QPointF(r.right() + 1, r.top()));
    g.setColorAt(0, c1);
    g.setColorAt(1, c2);
    p.fillRect(r, g);
}

} // namespace

void PaintBorderLines(QPainter &painter, TVEXABorderLine lines, const QColor &color, int width, const QSize &size,
                      bool frameAtEdge)
{
    if (lines == TVEXABorderLine::blNone || !color.isValid() || width <= 0)
        return;
    const int w = size.width();
    const int h = size.height();
    // The painter belongs to the caller, so its pen, brush and render hints are put back by the
    // restore at the end. Antialiasing is off to keep the straight lines sharp.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(color);
    pen.setWidth(width);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A line from (x1, y1) to (x2, y2) covers the pixels up to, not including, its end point.
    auto hline = [&](int y) { painter.drawLine(0, y, w - 1, y); };
    auto vline = [&](int x) { painter.drawLine(x, 0, x, h - 1); };
    switch (lines) {
    // The early return has already dealt with this value; the case keeps the switch complete over
    // the enumeration.
    case TVEXABorderLine::blNone:
        break;
    case TVEXABorderLine::blFrame:
        // Qt's outline with a one-pixel pen is one pixel larger than the rectangle given. On a 100
        // by 32 control the edge frame therefore covers columns 0 to 98 and rows 0 to 30, and the
        // inner one columns 1 to 98 and rows 1 to 30.
        if (frameAtEdge)
            painter.drawRect(0, 0, w - 2, h - 2);
        else
            painter.drawRect(1, 1, w - 3, h - 3);
        break;
    case TVEXABorderLine::blTop:
        hline(0);
        break;
    case TVEXABorderLine::blBottom:
        hline(h - 2);
        break;
    case TVEXABorderLine::blLeft:
        vline(0);
        break;
    case TVEXABorderLine::blRight:
        vline(w - 2);
        break;
    case TVEXABorderLine::blLeftRight:
        vline(0);
        vline(w - 2);
        break;
    case TVEXABorderLine::blTopBottom:
        hline(0);
        hline(h - 2);
        break;
    }
    painter.restore();
}

// Takes the caller's field by reference and writes the style's colour into it. Once that colour
// differs from clSilver the test no longer matches, so a later change of style leaves the field
// alone. A clSilver set on purpose cannot be told from the default and is replaced as well.
TColor EffectiveBorderLinesColor(TColor &stored)
{
    const TVEXAStyle &style = TVEXAStyle::Active();
    if (stored == clSilver && style.IsCustom() && style.BorderColor.isValid())
        stored = FromQColor(style.BorderColor);
    return stored;
}

// ---------------------------------------------------------------------------------------------------------------

TVEXAGlowButton::TVEXAGlowButton(QWidget *parent) : QPushButton(parent)
{
    // With the hover attribute Qt repaints the button when the mouse enters or leaves; paintEvent
    // relies on this, since it reads underMouse() only while painting.
    setAttribute(Qt::WA_Hover);
    // Keeps a button in a dialog from becoming the one that Enter presses merely because it has
    // the focus.
    setAutoDefault(false);
    setIconSize(QSize(24, 24));
}

TVEXAGlowButton::TVEXAGlowButton(const QString &caption, QWidget *parent) : TVEXAGlowButton(parent)
{
    setText(caption);
}

// Copies the whole scheme and repaints. Changes made through the reference from Appearance() do
// not pass here, so such a caller has to call update() itself.
void TVEXAGlowButton::SetAppearance(const TVEXAButtonAppearance &appearance)
{
    FAppearance = appearance;
    update();
}

void TVEXAGlowButton::SetRounded(bool value)
{
    if (FRounded != value) {
        FRounded = value;
        update();
    }
}

void TVEXAGlowButton::SetTransparent(bool value)
{
    FTransparent = value;
    update();
}

void TVEXAGlowButton::SetBorderStyle(TVEXAButtonBorderStyle value)
{
    FBorderStyle = value;
    update();
}

void TVEXAGlowButton::SetLayout(TVEXAButtonLayout value)
{
    FLayout = value;
    // sizeHint adds picture and caption sizes along the layout's direction, so a change between
    // beside and above alters the wanted size.
    updateGeometry();
    update();
}

void TVEXAGlowButton::SetShowCaption(bool value)
{
    if (FShowCaption != value) {
        FShowCaption = value;
        updateGeometry();
        update();
    }
}

// Only the pointer is kept, without ownership. The list must live as long as the button uses it,
// because both sizeHint and paintEvent reach it through CurrentIcon.
void TVEXAGlowButton::SetImages(const TVEXAImageList *images)
{
    FImages = images;
    updateGeometry();
    update();
}

void TVEXAGlowButton::SetImageIndex(int index)
{
    FImageIndex = index;
    updateGeometry();
    update();
}

QIcon TVEXAGlowButton::CurrentIcon() const
{
    // A list with an index of 0 or more wins over the button's own icon, even if the list returns
    // an empty icon; the button then has no picture.
    if (FImages && FImageIndex >= 0)
        return FImages->Icon(FImageIndex);
    return icon();
}

// Example: a 60 by 16 caption with a 24 by 24 picture on the left wants 60 + 24 + 6 + 20 = 110 by
// 24 + 12 = 36. With the picture on top it wants 60 + 20 = 80 by 16 + 24 + 4 + 12 = 56. The gaps
// of 6 and 4 must match those in paintEvent.
QSize TVEXAGlowButton::sizeHint() const
{
    const QFontMetrics fm(font());
    const QString caption = FShowCaption ? text() : QString();
    QSize textSize = caption.isEmpty() ? QSize(0, 0) : fm.size(Qt::TextShowMnemonic, caption);
    const bool hasIcon = !CurrentIcon().isNull();
    const QSize is = hasIcon ? iconSize() : QSize(0, 0);
    int w = 0;
    int h = 0;
    const bool horizontal = FLayout == TVEXAButtonLayout::blGlyphLeft || FLayout == TVEXAButtonLayout::blGlyphRight;
    if (horizontal) {
        w = textSize.width() + is.width() + ((hasIcon && !caption.isEmpty()) ? 6 : 0);
        h = qMax(textSize.height(), is.height());
    } else {
        w = qMax(textSize.width(), is.width());
        h = textSize.height() + is.height() + ((hasIcon && !caption.isEmpty()) ? 4 : 0);
    }
    return QSize(w + 20, qMax(h + 12, 32));
}

// Lets a layout shrink the button below its caption's width; paintEvent then narrows the text
// area.
QSize TVEXAGlowButton::minimumSizeHint() const
{
    return QSize(24, 24);
}

void TVEXAGlowButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const TVEXAButtonAppearance &a = FAppearance;
    const bool enabled = isEnabled();
    const bool down = enabled && isDown();
    const bool checked = enabled && isChecked();
    const bool hot = enabled && underMouse();
    const bool focused = enabled && hasFocus();

    const TVEXAButtonAppearance::Face *face = &a.Normal;
    bool vertical = true;
    TColor border = a.BorderColor;
    TColor textColor = a.TextColor;
    // The first matching state wins: disabled, down, checked, hot, focused. Focus changes only the
    // border colour and keeps the normal face and text, so it does not show on a button that is
    // also hovered or checked.
    if (!enabled) {
        face = &a.Disabled;
        border = a.BorderColorDisabled;
        textColor = a.TextColorDisabled;
    } else if (down) {
        face = &a.Down;
        vertical = a.GradientDownVertical;
        border = a.BorderColorDown;
        textColor = a.TextColorDown;
    } else if (checked) {
        face = &a.Checked;
        vertical = a.GradientCheckedVertical;
        border = a.BorderColorChecked;
        textColor = a.TextColorChecked;
    } else if (hot) {
        face = &a.Hot;
        vertical = a.GradientHotVertical;
        border = a.BorderColorHot;
        textColor = a.TextColorHot;
    } else if (focused) {
        border = a.BorderColorFocused;
    }

    const QRect r = rect();
    // A transparent button at rest skips both face and border, including the focus border. When
    // disabled it still paints its disabled face.
    const bool restingTransparent = FTransparent && enabled && !down && !checked && !hot;
    if (!restingTransparent) {
        p.save();
        if (FRounded) {
            p.setRenderHint(QPainter::Antialiasing, true);
            QPainterPath path;
            // The half-pixel inset puts the path on pixel centres, matching the rounded border
            // drawn below. The clip is undone before that border is drawn, so it cannot cut into
            // the line.
            path.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
            p.setClipPath(path);
        }
        // An odd height gives its extra row to the lower half: 33 rows split into 16 and 17.
        const int half = r.height() / 2;
        PaintHalf(p, QRect(r.left(), r.top(), r.width(), half), face->Color, face->ColorTo, vertical);
        PaintHalf(p, QRect(r.left(), r.top() + half, r.width(), r.height() - half), face->ColorMirror,
                  face->ColorMirrorTo, vertical);
        p.restore();
        if (FBorderStyle == TVEXAButtonBorderStyle::bsSingle) {
            const QColor bc = ToQColor(border);
            if (bc.isValid()) {
                p.save();
                p.setPen(bc);
                p.setBrush(Qt::NoBrush);
                if (FRounded) {
                    p.setRenderHint(QPainter::Antialiasing, true);
                    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
                } else {
                    p.drawRect(r.adjusted(0, 0, -1, -1));
                }
                p.restore();
            }
        }
    }

    // Picture and caption, centred together.
    const QIcon ic = CurrentIcon();
    const QString caption = FShowCaption ? text() : QString();
    const QFontMetrics fm(font());
    const QSize textSize = caption.isEmpty() ? QSize(0, 0) : fm.size(Qt::TextShowMnemonic, caption);
    const QSize is = ic.isNull() ? QSize(0, 0) : iconSize();
    const int gapH = (!ic.isNull() && !caption.isEmpty()) ? 6 : 0;
    const int gapV = (!ic.isNull() && !caption.isEmpty()) ? 4 : 0;
    const QRect inner = r.adjusted(4, 2, -4, -2);
    QRect iconRect;
    QRect textRect;
    switch (FLayout) {
    case TVEXAButtonLayout::blGlyphLeft:
    case TVEXAButtonLayout::blGlyphRight: {
        // Example: a 120 by 36 button has an inner area 112 wide starting at 4. Picture 24, gap 6
        // and text 60 make 90, so the group starts at 4 + 11 = 15 and the text at 45. If the group
        // is too wide, total stops at the inner width and the text gives way while the picture
        // keeps its size.
        const int total = qMin(inner.width(), is.width() + gapH + textSize.width());
        int x = inner.left() + (inner.width() - total) / 2;
        const int textW = total - is.width() - gapH;
        if (FLayout == TVEXAButtonLayout::blGlyphLeft) {
            iconRect = QRect(x, inner.top() + (inner.height() - is.height()) / 2, is.width(), is.height());
            textRect = QRect(x + is.width() + gapH, inner.top(), textW, inner.height());
        } else {
            textRect = QRect(x, inner.top(), textW, inner.height());
            iconRect =
                QRect(x + textW + gapH, inner.top() + (inner.height() - is.height()) / 2, is.width(), is.height());
        }
        break;
    }
    case TVEXAButtonLayout::blGlyphTop:
    case TVEXAButtonLayout::blGlyphBottom: {
        // Here the text gets the full inner width and only the heights are added up. With 56 rows,
        // picture 24, gap 4 and text 16 make 44 of the inner 52, so the picture starts at row 6
        // and the text at 34.
        const int total = is.height() + gapV + textSize.height();
        const int y = inner.top() + (inner.height() - total) / 2;
        const int ix = inner.left() + (inner.width() - is.width()) / 2;
        if (FLayout == TVEXAButtonLayout::blGlyphTop) {
            iconRect = QRect(ix, y, is.width(), is.height());
            textRect = QRect(inner.left(), y + is.height() + gapV, inner.width(), textSize.height());
        } else {
            textRect = QRect(inner.left(), y, inner.width(), textSize.height());
            iconRect = QRect(ix, y + textSize.height() + gapV, is.width(), is.height());
        }
        break;
    }
    }
    if (!ic.isNull())
        ic.paint(&p, iconRect, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
    if (!caption.isEmpty()) {
        // A scheme whose text colour is clNone or clDefault falls back to the palette's button
        // text.
        QColor tc = ToQColor(textColor);
        if (!tc.isValid())
            tc = palette().color(QPalette::ButtonText);
        p.setPen(tc);
        p.setFont(font());
        p.drawText(textRect, Qt::AlignCenter | Qt::TextShowMnemonic, caption);
    }

    // Drawn last so the lines lie over the face, and drawn even when a transparent button skipped
    // its face. The colour is resolved before the call, so the stored colour may be replaced even
    // if no lines are chosen.
    PaintBorderLines(p, FBorderLines, ToQColor(EffectiveBorderLinesColor(FBorderLinesColor)), FBorderLinesWidth, size(),
                     FrameAtEdge());
}

// ---------------------------------------------------------------------------------------------------------------

TVEXAButtonAppearance TVEXAButton::StandardAppearance()
{
    TVEXAButtonAppearance a;
    a.BorderColor = clSilver;
    a.BorderColorHot = kBorderActive;
    a.BorderColorDown = kBorderActive;
    a.BorderColorChecked = kBorderActive;
    a.BorderColorFocused = kBorderActive;
    a.BorderColorDisabled = kBorderDisabled;
    a.Normal = Solid(kFaceNormal);
    // clNone as second colour makes each half a plain fill, so this face is as flat as the Solid
    // ones.
    a.Checked = {0xFF9933, clNone, 0xFF9933, clNone};
    a.Down = Solid(kFaceHot);
    a.Hot = Solid(kFaceHot);
    a.Disabled = Solid(kFaceDisabled);
    a.GradientHotVertical = a.GradientDownVertical = a.GradientCheckedVertical = true;
    a.TextColor = clBlack;
    a.TextColorHot = clBlack;
    a.TextColorDown = clBlack;
    a.TextColorChecked = clWhite;
    a.TextColorDisabled = kBorderDisabled;
    return a;
}

TVEXAButtonAppearance TVEXAButton::NavigationAppearance()
{
    TVEXAButtonAppearance a;
    // These border colours show only if a caller turns the border on again, since
    // SetNavigationButton sets bsNone.
    a.BorderColor = a.BorderColorHot = a.BorderColorDown = a.BorderColorChecked = a.BorderColorFocused = clBtnFace;
    a.BorderColorDisabled = kBorderDisabled;
    a.Normal = Solid(clBtnShadow);
    a.Disabled = Solid(clBtnShadow);
    a.Checked = Solid(clBtnFace);
    a.Down = Solid(clBtnFace);
    a.Hot = Solid(clBtnFace);
    a.TextColor = a.TextColorHot = a.TextColorDown = a.TextColorChecked = a.TextColorDisabled = clWhite;
    return a;
}

TVEXAButton::TVEXAButton(QWidget *parent) : TVEXAGlowButton(parent)
{
    SetAppearance(StandardAppearance());
}

TVEXAButton::TVEXAButton(const QString &caption, QWidget *parent) : TVEXAButton(parent)
{
    setText(caption);
}

void TVEXAButton::SetNavigationButton(bool value)
{
    // An unchanged value returns early and so keeps any colours a form has adjusted. A real switch
    // replaces the whole scheme, so adjustments must come after it.
    if (FNavigationButton == value)
        return;
    FNavigationButton = value;
    if (value) {
        SetAppearance(NavigationAppearance());
        SetBorderStyle(TVEXAButtonBorderStyle::bsNone);
        setCheckable(true);
        QFont f = font();
        f.setBold(false);
        f.setItalic(false);
        setFont(f);
    } else {
        SetAppearance(StandardAppearance());
        SetBorderStyle(TVEXAButtonBorderStyle::bsSingle);
        setCheckable(false);
    }
}

// ---------------------------------------------------------------------------------------------------------------

TVEXAButtonAppearance TVEXAToolbutton::ToolAppearance(bool warn)
{
    TVEXAButtonAppearance a;
    a.BorderColor = clSilver;
    a.BorderColorHot = a.BorderColorDown = a.BorderColorChecked = a.BorderColorFocused = kBorderActive;
    a.BorderColorDisabled = kBorderDisabled;
    a.Normal = Solid(kFaceNormal);
    a.Checked = Solid(0xC1B8AC);
    // The warning look changes the hover and pressed faces and the text; the normal, checked and
    // disabled faces stay the same.
    a.Down = Solid(warn ? kFaceWarn : kFaceHot);
    a.Hot = Solid(warn ? kFaceWarn : kFaceHot);
    a.Disabled = Solid(kFaceDisabled);
    a.TextColor = warn ? clMaroon : clBlack;
    a.TextColorHot = a.TextColorDown = warn ? clWhite : clBlack;
    a.TextColorChecked = clWhite;
    a.TextColorDisabled = 0x808080;
    a.SystemFont = false;
    return a;
}

TVEXAToolbutton::TVEXAToolbutton(QWidget *parent) : TVEXAGlowButton(parent)
{
    SetAppearance(ToolAppearance(false));
    SetTransparent(true);
    SetBorderStyle(TVEXAButtonBorderStyle::bsNone);
    SetRounded(false);
    // The button can be reached with Tab, but a click does not take the focus from the field being
    // edited.
    setFocusPolicy(Qt::TabFocus);
}

TVEXAToolbutton::TVEXAToolbutton(const QString &caption, QWidget *parent) : TVEXAToolbutton(parent)
{
    setText(caption);
}

// Builds the scheme afresh on each call, even for the same value, so colours changed through
// Appearance() are lost and must be set again afterwards.
void TVEXAToolbutton::SetAppearanceWarn(bool value)
{
    FAppearanceWarn = value;
    SetAppearance(ToolAppearance(value));
}

void TVEXAToolbutton::paintEvent(QPaintEvent *event)
{
    // If a form made the button round, this pass still paints it so, and SetRounded then schedules
    // a square repaint. That next pass finds the flag cleared and asks for nothing more, so the
    // repainting ends.
    TVEXAGlowButton::paintEvent(event);
    // Tool buttons are square-cornered, whatever a form set.
    if (Rounded())
        SetRounded(false);
}

} // namespace kivo
