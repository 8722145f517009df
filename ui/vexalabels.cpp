/*
 * Holds a label that pads its caption with blanks, draws border lines and can look like a link
 * under the mouse, and a second label that hides itself when its timer runs out. In the first, the
 * setters that affect the text end in UpdateText, which builds the shown text from the stored
 * caption, so padding never piles up. For the link look, entering saves the normal colour and
 * cursor, moving switches the look by CaptionRect, and leaving puts them back.
 */
#include "ui/vexalabels.h"

#include "ui/vexastyle.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

namespace kivo {

TVEXALabel::TVEXALabel(QWidget *parent) : QLabel(parent)
{
    // Plain text keeps a caption with angle brackets from being read as markup.
    setTextFormat(Qt::PlainText);
    QLabel::setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

TVEXALabel::TVEXALabel(const QString &caption, QWidget *parent) : TVEXALabel(parent)
{
    SetCaption(caption);
}

// Pads with one blank more than asked: "Sum" with 2 gets three blanks, in front when left aligned,
// behind when right aligned, on both sides when framed. Below 1, or centred, the caption stays as
// it is.
QString TVEXALabel::PaddedText(const QString &caption, int whiteSpaces, Qt::Alignment alignment, bool framed)
{
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    if (whiteSpaces < 1 || horizontal == Qt::AlignHCenter)
        return caption;
    const QString pad(whiteSpaces + 1, u' ');
    if (framed)
        return pad + caption + pad;
    if (horizontal == Qt::AlignRight)
        return caption + pad;
    return pad + caption;
}

void TVEXALabel::SetCaption(const QString &caption)
{
    FCaption = caption;
    UpdateText();
}

void TVEXALabel::ValueReset()
{
    SetCaption(QString());
}

void TVEXALabel::SetAlignment(Qt::Alignment alignment)
{
    QLabel::setAlignment(alignment);
    UpdateText();
}

void TVEXALabel::SetAutoSize(bool value)
{
    FAutoSize = value;
    UpdateText();
}

void TVEXALabel::SetWhiteSpaces(int value)
{
    FWhiteSpaces = value;
    UpdateText();
}

void TVEXALabel::SetBorderColor(TColor value)
{
    FBorderColor = value;
    update();
}

void TVEXALabel::SetBorder(bool value)
{
    FBorder = value;
    if (value)
        FBorderLines = TVEXABorderLine::blFrame;
    UpdateText();
    update();
}

void TVEXALabel::SetBorderLines(TVEXABorderLine value)
{
    FBorderLines = value;
    UpdateText();
    update();
}

void TVEXALabel::SetBorderLinesWidth(int value)
{
    FBorderLinesWidth = value;
    update();
}

void TVEXALabel::UpdateText()
{
    const bool framed = FBorder || FBorderLines == TVEXABorderLine::blFrame;
    // Captions carry their line breaks as CR LF (or LF CR); the label breaks the line once for each pair.
    QString shown = PaddedText(FCaption, FWhiteSpaces, alignment(), framed);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1String("\n\r"), QLatin1String("\n"));
    // Single carriage returns come last; done first, each CR LF pair would turn into two line
    // breaks.
    shown.replace(u'\r', u'\n');
    setText(shown);
    if (FAutoSize)
        adjustSize();
}

// Measures the text with its padding, as shown. In a label 200 wide a text 80 wide starts at 120
// when right aligned and at 60 when centred; with auto size it starts at 0, since the label is
// fitted to the text.
QRect TVEXALabel::CaptionRect() const
{
    const QFontMetrics fm(font());
    const QSize ts = fm.size(0, text());
    const int w = width();
    const int h = height();
    const Qt::Alignment a = alignment();
    int x = 0;
    if (!FAutoSize) {
        if (a & Qt::AlignRight)
            x = w - ts.width();
        else if (a & Qt::AlignHCenter)
            x = int(w / 2.0 - ts.width() / 2.0);
    }
    int top = 0;
    int bottom = ts.height();
    if (a & Qt::AlignBottom) {
        top = h - ts.height();
        bottom = h;
    } else if (a & Qt::AlignVCenter) {
        top = int(h / 2.0 - ts.height() / 2.0);
        bottom = int(h / 2.0 + ts.height() / 2.0);
    }
    return QRect(x, top, ts.width(), bottom - top);
}

void TVEXALabel::paintEvent(QPaintEvent *event)
{
    // While FBorder is on, other border lines set in the meantime give way to the full frame at
    // the next paint.
    if (FBorder)
        FBorderLines = TVEXABorderLine::blFrame;
    // The text is painted first, so the border lines lie on top of it.
    QLabel::paintEvent(event);
    if (FBorderLines == TVEXABorderLine::blNone)
        return;
    const TVEXAStyle &style = TVEXAStyle::Active();
    const QColor color = (style.IsCustom() && style.BorderColor.isValid()) ? style.BorderColor : ToQColor(FBorderColor);
    QPainter p(this);
    PaintBorderLines(p, FBorderLines, color, FBorderLinesWidth, size(), true);
}

void TVEXALabel::SetLinkLook(bool on)
{
    // Mouse moves call this constantly; leaving early when nothing changes avoids setting palette
    // and font each time.
    if (on == FLinkShown)
        return;
    FLinkShown = on;
    QPalette pal = palette();
    QFont f = font();
    if (on) {
        pal.setColor(QPalette::WindowText, ToQColor(FCaptionLinkColor));
        f.setUnderline(true);
        setCursor(Qt::PointingHandCursor);
    } else {
        if (FHasSavedColor)
            pal.setColor(QPalette::WindowText, FSavedColor);
        f.setUnderline(false);
        if (FHasSavedCursor)
            setCursor(FSavedCursor);
    }
    setPalette(pal);
    setFont(f);
}

void TVEXALabel::enterEvent(QEnterEvent *event)
{
    QLabel::enterEvent(event);
    if (!FCaptionLink)
        return;
    // Needed for mouseMoveEvent to arrive with no button held, so the look can change while the
    // mouse crosses the label.
    setMouseTracking(true);
    const QColor current = palette().color(QPalette::WindowText);
    // The normal look is saved before SetLinkLook replaces it. A colour equal to the link colour
    // is not saved, so the link look cannot be stored as the normal one; the cursor is treated
    // likewise.
    if (current != ToQColor(FCaptionLinkColor)) {
        FSavedColor = current;
        FHasSavedColor = true;
    }
    if (cursor().shape() != Qt::PointingHandCursor) {
        FSavedCursor = cursor().shape();
        FHasSavedCursor = true;
    }
    SetLinkLook(CaptionRect().contains(event->position().toPoint()));
}

void TVEXALabel::mouseMoveEvent(QMouseEvent *event)
{
    QLabel::mouseMoveEvent(event);
    if (FCaptionLink)
        SetLinkLook(CaptionRect().contains(event->position().toPoint()));
}

void TVEXALabel::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    if (FCaptionLink)
        SetLinkLook(false);
}

// ---------------------------------------------------------------------------------------------------------------

TVEXATimerLabel::TVEXATimerLabel(QWidget *parent) : QLabel(parent)
{
    FTimer.setInterval(1000);
    // The timer repeats, but TimerFired stops it at its first timeout, so each Show lasts one
    // interval.
    FTimer.setSingleShot(false);
    connect(&FTimer, &QTimer::timeout, this, &TVEXATimerLabel::TimerFired);
    setVisible(false);
}

void TVEXATimerLabel::Show(const QString &text)
{
    if (FTimer.isActive())
        return;
    if (!text.isEmpty()) {
        // With the caption "Ready", Show("Saved") keeps "Ready", and a later Show with an empty
        // text brings it back. Without a kept caption the present text is shown.
        FKeptCaption = this->text();
        FHasKeptCaption = true;
        setText(text);
    } else if (FHasKeptCaption) {
        setText(FKeptCaption);
    }
    setVisible(true);
    FTimer.start();
}

void TVEXATimerLabel::TimerFired()
{
    setVisible(false);
    FTimer.stop();
}

} // namespace kivo
