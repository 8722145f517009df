#pragma once
// TKIVOInfoPanel: the head of the plug-in's dialogs (a white caption bar with a 48 x 48 picture and a rich-text
// head line over the panel's face, and an optional status bar), and TKIVOPanel, the tool bar at the bottom of a
// dialog (the till's panel under the plug-in's name: MinHeight 25, NormalHeight 28, SmallHeight shows pictures
// only). Both paint their own colours, so the application's style cannot change them.
#include <QList>
#include <QPixmap>
#include <QWidget>

class QHBoxLayout;

namespace kivo::find {

class TKIVOToolbutton;

// Pictures by index, for the header picture of an info panel.
class TKIVOImageList
{
public:
    void Add(const QPixmap &picture) { FPictures << picture; }
    int Count() const { return int(FPictures.size()); }
    QPixmap Pixmap(int index) const { return index >= 0 && index < Count() ? FPictures.at(index) : QPixmap(); }

private:
    QList<QPixmap> FPictures;
};

// The picture control of the header: shows its picture at the picture's own size.
class TKIVOImage : public QWidget
{
    Q_OBJECT
public:
    explicit TKIVOImage(QWidget *parent = nullptr) : QWidget(parent) {}
    QPixmap Picture() const { return FPicture; }
    void SetPicture(const QPixmap &picture);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap FPicture;
};

class TKIVOInfoPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TKIVOInfoPanel(QWidget *parent = nullptr);
    ~TKIVOInfoPanel() override;

    QString Headline() const { return FHeadline; }
    void SetHeadline(const QString &value);
    QString Headtext() const { return FHeadtext; }
    void SetHeadtext(const QString &value);
    // The caption bar's markup as the setters build it.
    QString CaptionText() const { return FCaptionText; }

    const TKIVOImageList *HeaderImages() const { return FHeaderImages; }
    void SetHeaderImages(const TKIVOImageList *images);
    int HeaderImageIndex() const { return FHeaderImageIndex; }
    void SetHeaderImageIndex(int value);
    QPixmap HeaderPicture() const;
    void SetHeaderPicture(const QPixmap &picture);

    int CaptionHeight() const { return FCaptionHeight; }
    // Where the pages and controls below the caption bar begin.
    QRect ClientArea() const;

    // The status bar (hidden when the panel is created). Whenever one of its properties changes while it is
    // visible, its height is multiplied by the scale factor (1.25 on a screen of 120 pixels per logical inch
    // at 96 dpi scaling, that is 125 %; else 1) and rounded.
    bool StatusBarVisible() const { return FStatusBarVisible; }
    void SetStatusBarVisible(bool value);
    int StatusBarHeight() const { return FStatusBarHeight; }
    void SetStatusBarHeight(int value);
    QString StatusBarText() const { return FStatusBarText; }
    void SetStatusBarText(const QString &value);
    double ScaleFactor() const { return FScaleFactor; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void StatusBarChanged();

    QString FHeadline;
    QString FHeadtext;
    QString FCaptionText;
    const TKIVOImageList *FHeaderImages = nullptr;
    int FHeaderImageIndex = -1;
    TKIVOImage *FHeaderImage = nullptr;
    QPixmap *FHeaderBitmap = nullptr;
    bool FReload = false;
    double FScaleFactor = 1.0;
    int FCaptionHeight = 60;
    int FCaptionIndent = 60;
    int FCaptionTopIndent = 10;
    bool FStatusBarVisible = false;
    int FStatusBarHeight = 18;
    QString FStatusBarText;
    bool FStatusBarHandlerAttached = true;
};

class TKIVOPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TKIVOPanel(QWidget *parent = nullptr);

    quint32 Color() const { return FColor; }
    void SetColor(quint32 value);
    int MinHeight() const { return FMinHeight; }
    void SetMinHeight(int value) { FMinHeight = value; }
    int NormalHeight() const { return FNormalHeight; }
    void SetNormalHeight(int value);
    // True hides the captions of the tool buttons and shrinks the panel to MinHeight; false shows them again.
    bool SmallHeight() const { return FSmallHeight; }
    void SetSmallHeight(bool value);
    // Puts a widget on the panel, from the left edge or from the right edge.
    void AddLeft(QWidget *w);
    void AddRight(QWidget *w);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    quint32 FColor = 0xF0F0F0;
    int FMinHeight = 25;
    int FNormalHeight = 28;
    bool FSmallHeight = false;
    QHBoxLayout *FLeft = nullptr;
    QHBoxLayout *FRight = nullptr;
};

} // namespace kivo::find
