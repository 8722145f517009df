/*
 * Declares a box whose look is set through plain properties and whose folding runs on two states:
 * the one asked for and the one laid out. They may differ until the first paint, which brings them
 * together; from then on SetExpanded acts at once. Both picture lists are borrowed and read while
 * painting. The virtual handlers split the work: painting applies the pending state, resizing
 * stretches tagged children, and the mouse handlers track the hover and the click that folds.
 */
#pragma once
// TVEXAGroupBox: a framed box with a header strip (flat, gradient or with a slanted separator), an optional
// picture, and an expand button that folds the box to its header.
#include "ui/vexacolor.h"

#include <QFont>
#include <QWidget>

namespace kivo {

// A forward declaration is enough, as the class holds nothing but pointers to the lists.
class TVEXAImageList;

enum class TVEXAGroupBorderStyle { bsNone, bsSingle };

class TVEXAGroupBox : public QWidget
{
    Q_OBJECT
    // The header text, as the translation of a form sets it.
    Q_PROPERTY(QString caption READ Caption WRITE SetCaption)
public:
    explicit TVEXAGroupBox(QWidget *parent = nullptr);
    TVEXAGroupBox(const QString &caption, QWidget *parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString &caption);

    QFont HeaderFont() const { return FHeaderFont; }
    void SetHeaderFont(const QFont &font);
    bool DefaultHeaderFont() const { return FDefaultHeaderFont; }
    void SetDefaultHeaderFont(bool value);
    bool HeaderFontBold() const { return FHeaderFontBold; }
    void SetHeaderFontBold(bool value);
    bool Separator() const { return FSeparator; }
    void SetSeparator(bool value);
    TColor SeparatorColor() const { return FSeparatorColor; }
    void SetSeparatorColor(TColor value);
    TColor FrameColor() const { return FFrameColor; }
    void SetFrameColor(TColor value);
    TColor HeaderColor() const { return FHeaderColor; }
    void SetHeaderColor(TColor value);
    TColor HeaderColorFrom() const { return FHeaderColorFrom; }
    void SetHeaderColorFrom(TColor value);
    TColor HeaderColorTo() const { return FHeaderColorTo; }
    void SetHeaderColorTo(TColor value);
    bool HeaderGradient() const { return FHeaderGradient; }
    void SetHeaderGradient(bool value);
    bool Horizontal() const { return FHorizontal; }
    void SetHorizontal(bool value);
    bool HeaderFlat() const { return FHeaderFlat; }
    void SetHeaderFlat(bool value);
    int HeaderPadding() const { return FHeaderPadding; }
    void SetHeaderPadding(int value);
    TVEXAGroupBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TVEXAGroupBorderStyle value);

    const TVEXAImageList *Images() const { return FImages; }
    // The box keeps the bare pointer and does not delete the list, so the list must outlive the
    // box or be replaced by null first. The same holds for SetExpandImages.
    void SetImages(const TVEXAImageList *images);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int index);

    // Folding.
    bool ExpandedBox() const { return FExpandedBox; }
    void SetExpandedBox(bool value);
    // The state asked for. Before the first paint it can be false while the box still has its full
    // height.
    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool value);
    int ExpandedHeight() const { return FExpandedHeight; }
    // Just stored: it takes effect at the next unfolding, not on a box already open. With 0 or
    // less the height from before the fold is used.
    void SetExpandedHeight(int value) { FExpandedHeight = value; }
    bool ExpandOnHeaderClick() const { return FExpandOnHeaderClick; }
    void SetExpandOnHeaderClick(bool value) { FExpandOnHeaderClick = value; }
    const TVEXAImageList *ExpandImages() const { return FExpandImages; }
    void SetExpandImages(const TVEXAImageList *images);
    int ExpandImageIndexButtonUp() const { return FExpandImageIndexButtonUp; }
    void SetExpandImageIndexButtonUp(int index);
    int ExpandImagesIndexButtoDown() const { return FExpandImagesIndexButtoDown; }
    void SetExpandImagesIndexButtoDown(int index);

    // Children with a tag above 0 are kept as wide as the box allows (client width less their left less 8).
    bool DoAnchors() const { return FDoAnchors; }
    // Does not move children by itself; the next resize of the box applies it.
    void SetDoAnchors(bool value) { FDoAnchors = value; }

    // Height of the header strip for the current font.
    int HeaderHeight() const;

Q_SIGNALS:
    // Emitted after the height has changed, on folding as well as on unfolding. It can also come
    // from the first paint, when a box was set to folded beforehand.
    void OnExpand();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont EffectiveHeaderFont() const;
    QRect GlyphRect() const;
    QRect HotRect() const;
    void ApplyExpanded(bool value);
    void UpdateMargins();
    void AnchorChildren();

    QString FCaption;
    QFont FHeaderFont;
    // While true the header uses the box's own font, with FHeaderFontBold deciding the weight;
    // while false FHeaderFont is used, never bold.
    bool FDefaultHeaderFont = true;
    bool FHeaderFontBold = true;
    // Takes precedence over the gradient: with both set, the strip is filled with FHeaderColor and
    // gets the slanted line.
    bool FSeparator = false;
    TColor FSeparatorColor = 0xE6E6E6;
    TColor FFrameColor = 0xCDCDCD;
    TColor FHeaderColor = 0xCDCDCD;
    TColor FHeaderColorFrom = 0xFFFFFF;
    TColor FHeaderColorTo = 0xD2D2D2;
    bool FHeaderGradient = false;
    bool FHorizontal = false;
    // Matters only without separator and gradient, where it leaves out the line under the strip.
    bool FHeaderFlat = false;
    int FHeaderPadding = 0;
    TVEXAGroupBorderStyle FBorderStyle = TVEXAGroupBorderStyle::bsSingle;
    const TVEXAImageList *FImages = nullptr;
    // A negative index means no picture, and the caption then starts at 8 instead of 24.
    int FImageIndex = -1;
    bool FExpandedBox = false;
    bool FExpanded = true;
    int FExpandedHeight = 0;
    bool FExpandOnHeaderClick = false;
    const TVEXAImageList *FExpandImages = nullptr;
    // The picture while expanded; the next field holds the one while folded. A negative index, or
    // no list, brings the drawn chevron instead.
    int FExpandImageIndexButtonUp = -1;
    int FExpandImagesIndexButtoDown = -1;
    bool FDoAnchors = true;

    bool FPainted = false;      // Expanded takes effect from the first paint on
    bool FShownExpanded = true; // the state the box is laid out in
    // The height before the last fold; -1 until the box has been folded once.
    int FKeptHeight = -1;
    // Set by the press and used up by the release, so dragging out of the hot area before letting
    // go does not toggle.
    bool FPressedInHot = false;
    bool FHover = false;
};

} // namespace kivo
