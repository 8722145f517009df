/*
 * Paints the dialog head and the bottom tool bar by hand. In TKIVOInfoPanel, property changes are
 * stored and shown by a later repaint, which draws face, caption bar, markup and status bar in
 * that order and then hands a pending header picture to the child image control. Status bar
 * changes pass through StatusBarChanged first, which may rescale the height. TKIVOPanel leaves
 * placement to two nested layouts and switches button captions and its own height together.
 */
#include "plugin/forms/kivopanel.h"

#include "plugin/forms/kivocolor.h"
#include "plugin/forms/kivotoolbutton.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QTextDocument>

#include <cmath>

namespace kivo::find {

namespace {

constexpr quint32 kInfoPanelColor = 16119285;
constexpr quint32 kStatusBarBorderColor = 14803425;
constexpr quint32 kStatusBarColor = 16579578;

// The caption markup names point sizes in its FONT tags; Qt's rich text reads them as HTML sizes 1 to 7.
QString CaptionToQt(const QString &markup)
{
    // Case must be ignored: SetHeadtext closes its tag with </FONT>, SetHeadline with </font>, and
    // both have to become </span>.
    static const QRegularExpression open(QStringLiteral("<font size=\"(\\d+)\">"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression close(QStringLiteral("</font>"), QRegularExpression::CaseInsensitiveOption);
    QString html = markup;
    html.replace(open, QStringLiteral("<span style=\"font-size:\\1pt\">"));
    html.replace(close, QStringLiteral("</span>"));
    return html;
}

} // namespace

void TKIVOImage::SetPicture(const QPixmap &picture)
{
    FPicture = picture;
    update();
}

void TKIVOImage::paintEvent(QPaintEvent *)
{
    if (FPicture.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(0, 0, FPicture);
}

// ---------------------------------------------------------------------------------------------------------------

TKIVOInfoPanel::TKIVOInfoPanel(QWidget *parent) : QWidget(parent)
{
    FHeaderImage = new TKIVOImage(this);
    FHeaderImage->setGeometry(4, 4, 48, 48);
    // The bitmap has no Qt parent, so the destructor deletes it; the image control is a child and
    // goes with the panel.
    FHeaderBitmap = new QPixmap;
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Qt turns a screen's 120 dpi into a device pixel ratio of 1.25 over 96 logical dpi.
    FScaleFactor = screen && qRound(screen->logicalDotsPerInch() * screen->devicePixelRatio()) == 120 ? 1.25 : 1.0;
}

TKIVOInfoPanel::~TKIVOInfoPanel()
{
    delete FHeaderBitmap;
}

void TKIVOInfoPanel::SetHeadline(const QString &value)
{
    FHeadline = value;
    // Each of the two setters rebuilds the whole caption from both stored parts, so they may be
    // called in either order. The texts go in as markup, so a literal < has to arrive escaped.
    FCaptionText = QStringLiteral("<b><font size=\"14\">") + FHeadline + QStringLiteral("</font></b><br>") + FHeadtext;
    update();
}

void TKIVOInfoPanel::SetHeadtext(const QString &value)
{
    FHeadtext = value;
    FCaptionText = QStringLiteral("<b><font size=\"14\">") + FHeadline + QStringLiteral("</FONT></b><br>") + FHeadtext;
    update();
}

void TKIVOInfoPanel::SetHeaderImages(const TKIVOImageList *images)
{
    // Only the pointer is kept, so the list must outlive its use by the panel.
    FHeaderImages = images;
    update();
}

void TKIVOInfoPanel::SetHeaderImageIndex(int value)
{
    if (value == FHeaderImageIndex)
        return;
    // The picture is not fetched here; the flag makes the next paintEvent do it once.
    FReload = true;
    FHeaderImageIndex = value;
    update();
}

QPixmap TKIVOInfoPanel::HeaderPicture() const
{
    return FHeaderImage->Picture();
}

void TKIVOInfoPanel::SetHeaderPicture(const QPixmap &picture)
{
    FHeaderImage->SetPicture(picture);
}

QRect TKIVOInfoPanel::ClientArea() const
{
    // With the default 60 pixel caption and a visible 18 pixel status bar, a panel 300 high leaves
    // 222; a panel too low for both gives height 0, not a negative one.
    const int bottom = FStatusBarVisible ? FStatusBarHeight : 0;
    return QRect(0, FCaptionHeight, width(), qMax(0, height() - FCaptionHeight - bottom));
}

void TKIVOInfoPanel::SetStatusBarVisible(bool value)
{
    FStatusBarVisible = value;
    StatusBarChanged();
}

void TKIVOInfoPanel::SetStatusBarHeight(int value)
{
    FStatusBarHeight = value;
    StatusBarChanged();
}

void TKIVOInfoPanel::SetStatusBarText(const QString &value)
{
    FStatusBarText = value;
    StatusBarChanged();
}

void TKIVOInfoPanel::StatusBarChanged()
{
    // SetStatusBarHeight calls back into this method, so the flag is cleared around it to stop the
    // recursion. The product becomes the stored height: 18 * 1.25 = 22.5, which lround takes to
    // 23.
    if (FStatusBarHandlerAttached && FStatusBarVisible) {
        FStatusBarHandlerAttached = false;
        SetStatusBarHeight(int(std::lround(FStatusBarHeight * FScaleFactor)));
        FStatusBarHandlerAttached = true;
    }
    update();
}

void TKIVOInfoPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    update();
}

void TKIVOInfoPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), BgrColor(kInfoPanelColor));
    p.fillRect(QRect(0, 0, width(), FCaptionHeight), BgrColor(clWhite));

    QTextDocument doc;
    doc.setDefaultFont(KivoControlFont());
    doc.setDefaultStyleSheet(QStringLiteral("body { color: #000000; }"));
    doc.setHtml(CaptionToQt(FCaptionText));
    // The text wraps between the indent and a 4 pixel right margin: a panel 400 wide gives 400 -
    // 60 - 4 = 336.
    doc.setTextWidth(qMax(0, width() - FCaptionIndent - 4));
    // The shift to the caption's origin must be undone before the status bar, which is placed in
    // panel coordinates.
    p.save();
    p.translate(FCaptionIndent, FCaptionTopIndent);
    doc.drawContents(&p, QRectF(0, 0, doc.textWidth(), FCaptionHeight - FCaptionTopIndent));
    p.restore();

    if (FStatusBarVisible) {
        const QRect bar(0, height() - FStatusBarHeight, width(), FStatusBarHeight);
        p.fillRect(bar, BgrColor(kStatusBarColor));
        p.setPen(BgrColor(kStatusBarBorderColor));
        // A one pixel outline reaches one pixel beyond the rectangle's width and height, so the
        // bar is shrunk by one to keep its right and bottom edges inside the panel.
        p.drawRect(bar.adjusted(0, 0, -1, -1));
        p.setPen(BgrColor(clBlack));
        p.setFont(KivoControlFont());
        p.drawText(bar.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, FStatusBarText);
    }

    // Clearing the flag keeps later repaints from overwriting a picture set through
    // SetHeaderPicture. Without a list or with a negative index the reload stays pending; an index
    // past the list yields a null pixmap, which the image control leaves undrawn.
    if (FHeaderImages && FHeaderImageIndex >= 0 && FReload) {
        *FHeaderBitmap = FHeaderImages->Pixmap(FHeaderImageIndex);
        FHeaderImage->SetPicture(*FHeaderBitmap);
        FReload = false;
    }
}

// ---------------------------------------------------------------------------------------------------------------

TKIVOPanel::TKIVOPanel(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(FNormalHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    FLeft = new QHBoxLayout;
    FLeft->setSpacing(2);
    FRight = new QHBoxLayout;
    FRight->setSpacing(2);
    row->addLayout(FLeft);
    // The stretch takes the spare width and so holds the two groups at opposite edges.
    row->addStretch(1);
    row->addLayout(FRight);
}

void TKIVOPanel::SetColor(quint32 value)
{
    FColor = value;
    update();
}

void TKIVOPanel::SetNormalHeight(int value)
{
    FNormalHeight = value;
    // While the panel is small the new value is only stored; SetSmallHeight(false) applies it.
    if (!FSmallHeight)
        setFixedHeight(value);
}

void TKIVOPanel::SetSmallHeight(bool value)
{
    FSmallHeight = value;
    // Only direct children are searched, which is where AddLeft and AddRight put their widgets.
    const auto buttons = findChildren<TKIVOToolbutton *>(Qt::FindDirectChildrenOnly);
    for (TKIVOToolbutton *b : buttons)
        b->SetShowCaption(!value);
    setFixedHeight(value ? FMinHeight : FNormalHeight);
}

void TKIVOPanel::AddLeft(QWidget *w)
{
    w->setParent(this);
    FLeft->addWidget(w);
}

void TKIVOPanel::AddRight(QWidget *w)
{
    w->setParent(this);
    FRight->addWidget(w);
}

void TKIVOPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), BgrColor(FColor));
}

} // namespace kivo::find
