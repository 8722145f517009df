#pragma once
// The till's buttons: large touch buttons (TVEXAButton) and the tool buttons of the bottom tool rows
// (TVEXAToolbutton). Both paint a flat face in a fixed colour scheme per state and optional border lines
// on chosen sides.
#include "ui/vexacolor.h"

#include <QPushButton>

class QPainter;

namespace kivo {

class TVEXAImageList;

enum class TVEXABorderLine { blNone, blFrame, blTop, blBottom, blLeft, blRight, blLeftRight, blTopBottom };

// The role of a navigation tool button.
enum class TVEXAPanelBtn { pbFirst, pbPrior, pbNext, pbLast, pbInsert, pbDelete, pbPost, pbCancel, pbRefresh };

// Where the picture sits beside the caption.
enum class TVEXAButtonLayout { blGlyphLeft, blGlyphTop, blGlyphRight, blGlyphBottom };

enum class TVEXAButtonBorderStyle { bsNone, bsSingle };

// Colours of a button per state. A face runs from Color to ColorTo in its upper half and from ColorMirror to
// ColorMirrorTo in its lower half; clNone as the second colour of a pair paints the first alone.
struct TVEXAButtonAppearance
{
    struct Face
    {
        TColor Color = clNone;
        TColor ColorTo = clNone;
        TColor ColorMirror = clNone;
        TColor ColorMirrorTo = clNone;
    };
    TColor BorderColor = clSilver;
    TColor BorderColorHot = clSilver;
    TColor BorderColorDown = clSilver;
    TColor BorderColorChecked = clSilver;
    TColor BorderColorFocused = clSilver;
    TColor BorderColorDisabled = clSilver;
    Face Normal;
    Face Hot;
    Face Down;
    Face Checked;
    Face Disabled;
    bool GradientHotVertical = true;
    bool GradientDownVertical = true;
    bool GradientCheckedVertical = true;
    TColor TextColor = clBlack;
    TColor TextColorHot = clBlack;
    TColor TextColorDown = clBlack;
    TColor TextColorChecked = clBlack;
    TColor TextColorDisabled = clGray;
    bool SystemFont = true;
};

// Draws the chosen border lines over a control of the given size. A frame runs one pixel inside the edges,
// or along the edges with frameAtEdge; the bottom and right lines sit two pixels inside.
void PaintBorderLines(QPainter &painter, TVEXABorderLine lines, const QColor &color, int width, const QSize &size,
                      bool frameAtEdge);

// The border-line colour to paint with: a colour still at the default clSilver is replaced, for good, by the
// border colour of an active custom look.
TColor EffectiveBorderLinesColor(TColor &stored);

// The common painting and state of the till's buttons.
class TVEXAGlowButton : public QPushButton
{
    Q_OBJECT
public:
    explicit TVEXAGlowButton(QWidget *parent = nullptr);
    TVEXAGlowButton(const QString &caption, QWidget *parent = nullptr);

    TVEXAButtonAppearance &Appearance() { return FAppearance; }
    const TVEXAButtonAppearance &Appearance() const { return FAppearance; }
    void SetAppearance(const TVEXAButtonAppearance &appearance);

    bool Rounded() const { return FRounded; }
    void SetRounded(bool value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value);
    TVEXAButtonBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TVEXAButtonBorderStyle value);
    TVEXAButtonLayout Layout() const { return FLayout; }
    void SetLayout(TVEXAButtonLayout value);
    bool ShowCaption() const { return FShowCaption; }
    void SetShowCaption(bool value);

    // The picture: ImageIndex in Images when both are set, else the button's own icon.
    const TVEXAImageList *Images() const { return FImages; }
    void SetImages(const TVEXAImageList *images);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int index);

    TVEXABorderLine BorderLines() const { return FBorderLines; }
    void SetBorderLines(TVEXABorderLine value) { FBorderLines = value; }
    TColor BorderLinesColor() const { return FBorderLinesColor; }
    void SetBorderLinesColor(TColor value) { FBorderLinesColor = value; }
    int BorderLinesWidth() const { return FBorderLinesWidth; }
    void SetBorderLinesWidth(int value) { FBorderLinesWidth = value; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // Whether the frame of the border lines runs along the edges (tool buttons) or one pixel inside.
    virtual bool FrameAtEdge() const { return false; }

private:
    QIcon CurrentIcon() const;

    TVEXAButtonAppearance FAppearance;
    bool FRounded = true;
    bool FTransparent = false;
    TVEXAButtonBorderStyle FBorderStyle = TVEXAButtonBorderStyle::bsSingle;
    TVEXAButtonLayout FLayout = TVEXAButtonLayout::blGlyphLeft;
    bool FShowCaption = true;
    const TVEXAImageList *FImages = nullptr;
    int FImageIndex = -1;
    TVEXABorderLine FBorderLines = TVEXABorderLine::blNone;
    TColor FBorderLinesColor = clSilver;
    int FBorderLinesWidth = 1;
};

// The standard button: light blue-grey face, blue hover; as a navigation button grey, white text,
// staying down when pressed.
class TVEXAButton : public TVEXAGlowButton
{
    Q_OBJECT
public:
    explicit TVEXAButton(QWidget *parent = nullptr);
    TVEXAButton(const QString &caption, QWidget *parent = nullptr);

    bool NavigationButton() const { return FNavigationButton; }
    void SetNavigationButton(bool value);

    // The colour schemes, also for forms that start from one and change a few colours.
    static TVEXAButtonAppearance StandardAppearance();
    static TVEXAButtonAppearance NavigationAppearance();

private:
    bool FNavigationButton = false;
};

// A button of a tool row: transparent until hovered, without border; the warning look turns the hover red.
class TVEXAToolbutton : public TVEXAGlowButton
{
    Q_OBJECT
public:
    explicit TVEXAToolbutton(QWidget *parent = nullptr);
    TVEXAToolbutton(const QString &caption, QWidget *parent = nullptr);

    bool AppearanceWarn() const { return FAppearanceWarn; }
    void SetAppearanceWarn(bool value);
    bool TransparentLayout() const { return FTransparentLayout; }
    void SetTransparentLayout(bool value) { FTransparentLayout = value; }
    TVEXAPanelBtn Index() const { return FIndex; }
    void SetIndex(TVEXAPanelBtn value) { FIndex = value; }
    // The side of the tool row the button sits on.
    Qt::Alignment Align() const { return FAlign; }
    void SetAlign(Qt::Alignment value) { FAlign = value; }

    static TVEXAButtonAppearance ToolAppearance(bool warn);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool FrameAtEdge() const override { return true; }

private:
    bool FAppearanceWarn = false;
    bool FTransparentLayout = false;
    TVEXAPanelBtn FIndex = TVEXAPanelBtn::pbFirst;
    Qt::Alignment FAlign = Qt::AlignLeft;
};

} // namespace kivo
