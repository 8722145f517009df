/*
 * Builds three kinds of coloured strip on plain Qt frames. The two button panels share helpers
 * that set a background colour and lay out a row split by a stretch, with each new button going
 * left or right by its alignment. The info panel has no layout: its header, picture and text get
 * fixed positions, recomputed on every resize. Its headline and subline are joined into one markup
 * string before they reach the text label.
 */
#include "ui/vexapanels.h"

#include "ui/vexabutton.h"
#include "ui/vexadbbuttons.h"
#include "ui/vexaimagelist.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace kivo {

namespace {

constexpr TColor kPanelColor = 0xE6E6E6;

void FillWith(QWidget *w, TColor color)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, ToQColor(color));
    w->setPalette(pal);
    // A child widget paints its palette's Window colour only with this switched on; otherwise the
    // parent would show through.
    w->setAutoFillBackground(true);
}

// A row of buttons: those aligned left from the left edge, those aligned right from the right edge.
void MakeButtonRow(QWidget *owner, QHBoxLayout *&left, QHBoxLayout *&right)
{
    auto *row = new QHBoxLayout(owner);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    left = new QHBoxLayout;
    left->setSpacing(2);
    right = new QHBoxLayout;
    right->setSpacing(2);
    row->addLayout(left);
    row->addStretch(1);
    row->addLayout(right);
}

// Align() is read at this moment to choose the side, so set it before adding the button. With no
// image list the button keeps the pictures it has.
void PlaceButton(QWidget *owner, QHBoxLayout *left, QHBoxLayout *right, const TVEXAImageList *images,
                 TVEXAToolbutton *button)
{
    button->setParent(owner);
    if (images)
        button->SetImages(images);
    if (button->Align() & Qt::AlignRight)
        right->addWidget(button);
    else
        left->addWidget(button);
    // setParent() hides a widget, so a button added to a panel already on screen needs this to
    // appear.
    button->show();
}

} // namespace

TVEXAPanel::TVEXAPanel(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    FillWith(this, kPanelColor);
    setFixedHeight(FNormalHeight);
}

// Also the point where changed heights take effect, since SetMinHeight and SetNormalHeight just
// store their numbers. After SetNormalHeight(40) the panel stays at 28 until SetSmallHeight(false)
// runs.
void TVEXAPanel::SetSmallHeight(bool value)
{
    FSmallHeight = value;
    // Data-aware tool buttons keep their captions.
    const auto buttons = findChildren<TVEXAToolbutton *>(Qt::FindDirectChildrenOnly);
    for (TVEXAToolbutton *b : buttons)
        if (!qobject_cast<TVEXADBToolbutton *>(b))
            b->SetShowCaption(!value);
    setFixedHeight(value ? FMinHeight : FNormalHeight);
}

// The row is created with the first button. A button added while the panel is small loses its
// caption at once, like those already there.
void TVEXAPanel::AddButton(TVEXAToolbutton *button)
{
    if (!FLeft)
        MakeButtonRow(this, FLeft, FRight);
    PlaceButton(this, FLeft, FRight, FImages, button);
    if (!qobject_cast<TVEXADBToolbutton *>(button))
        button->SetShowCaption(!FSmallHeight);
}

// ---------------------------------------------------------------------------------------------------------------

TVEXAToolPanel::TVEXAToolPanel(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    FillWith(this, kPanelColor);
    setFixedHeight(28);
    MakeButtonRow(this, FLeft, FRight);
    // Without a layout of its parent the panel keeps itself at the parent's bottom edge.
    if (parent) {
        parent->installEventFilter(this);
        FollowParent();
    }
}

void TVEXAToolPanel::SetImages(const TVEXAImageList *images)
{
    FImages = images;
}

void TVEXAToolPanel::AddButton(TVEXAToolbutton *button)
{
    PlaceButton(this, FLeft, FRight, FImages, button);
}

// Spans the parent's width at its lower edge: in a parent 600 high, a panel 28 high starts at y =
// 572. The layout is checked on each call, because a parent may get one after this panel was
// built, and then it decides the position.
void TVEXAToolPanel::FollowParent()
{
    QWidget *p = parentWidget();
    if (!p || p->layout())
        return;
    setGeometry(0, p->height() - height(), p->width(), height());
}

bool TVEXAToolPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        FollowParent();
    // Passing the event on lets the parent still handle its own resize.
    return QFrame::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------------------------

TVEXAInfoPanel::TVEXAInfoPanel(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    FillWith(this, 0xF5F5F5);
    FHeader = new QWidget(this);
    FillWith(FHeader, clWhite);
    FImage = new QLabel(FHeader);
    FImage->setScaledContents(true);
    FImage->setAttribute(Qt::WA_TranslucentBackground);
    FText = new QLabel(FHeader);
    FText->setTextFormat(Qt::RichText);
    FText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FText->setWordWrap(true);
    LayoutHeader();
}

void TVEXAInfoPanel::SetHeaderHeight(int value)
{
    FHeaderHeight = value;
    LayoutHeader();
}

void TVEXAInfoPanel::SetHeadline(const QString &value)
{
    FHeadline = value;
    SetCaptionText(QStringLiteral("<b><font size=\"14\">") + FHeadline + QStringLiteral("</font></b><br>") + FHeadtext);
}

void TVEXAInfoPanel::SetHeadtext(const QString &value)
{
    FHeadtext = value;
    SetCaptionText(QStringLiteral("<b><font size=\"14\">") + FHeadline + QStringLiteral("</FONT></b><br>") + FHeadtext);
}

// FCaptionText keeps the markup as given and the label gets the converted form, so CaptionText()
// returns exactly what was set.
void TVEXAInfoPanel::SetCaptionText(const QString &markup)
{
    FCaptionText = markup;
    FText->setText(VexaHtmlToQt(markup));
}

// With the index still at -1 this clears the label, so call it before SetHeaderPicture, not after.
void TVEXAInfoPanel::SetHeaderImages(const TVEXAImageList *images)
{
    FHeaderImages = images;
    LoadHeaderImage();
}

void TVEXAInfoPanel::SetHeaderImageIndex(int index)
{
    if (FHeaderImageIndex == index)
        return;
    FHeaderImageIndex = index;
    LoadHeaderImage();
}

// A negative index empties the picture. An index set before the list leaves the label as it is
// until SetHeaderImages calls this again, so either order works.
void TVEXAInfoPanel::LoadHeaderImage()
{
    if (FHeaderImageIndex < 0) {
        FImage->clear();
    } else if (FHeaderImages) {
        FImage->setPixmap(FHeaderImages->Pixmap(FHeaderImageIndex, FImage->size()));
    }
    update();
}

QPixmap TVEXAInfoPanel::HeaderPicture() const
{
    return FImage->pixmap();
}

void TVEXAInfoPanel::SetHeaderPicture(const QPixmap &picture)
{
    FImage->setPixmap(picture);
}

void TVEXAInfoPanel::LayoutHeader()
{
    FHeader->setGeometry(0, 0, width(), FHeaderHeight);
    FImage->setGeometry(4, 4, 48, 48);
    // At width 400 and header height 60 the text gets 336 by 50, leaving 4 pixels free on the
    // right. qMax stops a panel narrower than 64 from producing a negative width.
    FText->setGeometry(60, 10, qMax(0, width() - 64), qMax(0, FHeaderHeight - 10));
}

void TVEXAInfoPanel::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    LayoutHeader();
}

} // namespace kivo
