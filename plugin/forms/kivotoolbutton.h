#pragma once
// TKIVOToolbutton: the plug-in's glow tool button (picture and caption, left aligned, on a transparent face that
// lights up when hot, pressed or checked) and TKIVOSeparator, the one-pixel line between groups of buttons.
//
// Both paint themselves with the fixed appearance below, in a fixed font: neither the application's style, its
// style sheet, its palette nor its font change how they look (SetComponentStyle does nothing).
#include <QAbstractButton>
#include <QPixmap>

namespace kivo::find {

class TKIVOToolbutton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TKIVOToolbutton(QWidget *parent = nullptr);

    // The appearance the constructor fixes, as Windows colour values.
    struct Appearance
    {
        quint32 BorderColor;
        quint32 BorderColorActive; // down, hot, focused and checked
        quint32 BorderColorDisabled;
        quint32 Color; // plain, to, mirror and mirror-to
        quint32 ColorChecked;
        quint32 ColorDown;
        quint32 ColorHot;
        quint32 ColorDisabled;
        quint32 TextColorChecked;
        quint32 TextColorDisabled;
        quint32 TextColor;
        bool Transparent;
        bool BorderNone;
    };
    static const Appearance &FixedAppearance();

    // Rounded corners (the constructor sets no; the dialogs' buttons are rounded).
    bool Rounded() const { return FRounded; }
    void SetRounded(bool value);
    // Only stored.
    bool TransparentLayout() const { return FTransparentLayout; }
    void SetTransparentLayout(bool value) { FTransparentLayout = value; }
    // The button's picture, shown left of the caption at its own size.
    QPixmap Picture() const { return FPicture; }
    void SetPicture(const QPixmap &picture);
    // Whether the caption is drawn (a small tool panel shows pictures only).
    void SetShowCaption(bool value);
    // A style manager's request to apply its style: ignored, the appearance stays.
    void SetComponentStyle(int style) {}

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool FRounded = false;
    bool FTransparentLayout = false;
    bool FShowCaption = true;
    QPixmap FPicture;
};

class TKIVOSeparator : public QWidget
{
    Q_OBJECT
public:
    explicit TKIVOSeparator(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The fixed font of the plug-in's controls.
QFont KivoControlFont();

} // namespace kivo::find
