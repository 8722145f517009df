#pragma once
// Panels of the till: TVEXAPanel (a grey strip that can shrink its tool buttons to pictures only),
// TVEXAToolPanel (the tool row at the bottom of a form) and TVEXAInfoPanel (the header with picture,
// headline and subline that tops every dialog).
#include "ui/vexacolor.h"

#include <QFrame>
#include <QPixmap>

class QHBoxLayout;
class QLabel;

namespace kivo {

class TVEXAImageList;
class TVEXAToolbutton;

class TVEXAPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TVEXAPanel(QWidget *parent = nullptr);

    int MinHeight() const { return FMinHeight; }
    void SetMinHeight(int value) { FMinHeight = value; }
    int NormalHeight() const { return FNormalHeight; }
    void SetNormalHeight(int value) { FNormalHeight = value; }
    // True hides the captions of the tool buttons on the panel and shrinks it to MinHeight;
    // False shows them again at NormalHeight.
    bool SmallHeight() const { return FSmallHeight; }
    void SetSmallHeight(bool value);

    const TVEXAImageList *Images() const { return FImages; }
    void SetImages(const TVEXAImageList *images) { FImages = images; }
    // Puts a tool button on the panel; it takes over the panel's pictures.
    void AddButton(TVEXAToolbutton *button);

private:
    int FMinHeight = 25;
    int FNormalHeight = 28;
    bool FSmallHeight = false;
    const TVEXAImageList *FImages = nullptr;
    QHBoxLayout *FLeft = nullptr;
    QHBoxLayout *FRight = nullptr;
};

class TVEXAToolPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TVEXAToolPanel(QWidget *parent = nullptr);

    const TVEXAImageList *Images() const { return FImages; }
    void SetImages(const TVEXAImageList *images);
    // Puts a tool button on the row, at the side its Align names; it takes over the panel's pictures.
    void AddButton(TVEXAToolbutton *button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FollowParent();

    const TVEXAImageList *FImages = nullptr;
    QHBoxLayout *FLeft = nullptr;
    QHBoxLayout *FRight = nullptr;
};

class TVEXAInfoPanel : public QFrame
{
    Q_OBJECT
    // The markup of the caption bar, as the translation of a form sets it.
    Q_PROPERTY(QString caption READ CaptionText WRITE SetCaptionText)
public:
    explicit TVEXAInfoPanel(QWidget *parent = nullptr);

    int HeaderHeight() const { return FHeaderHeight; }
    void SetHeaderHeight(int value);

    QString Headline() const { return FHeadline; }
    void SetHeadline(const QString &value);
    QString Headtext() const { return FHeadtext; }
    void SetHeadtext(const QString &value);
    // The markup of the header text, as built from Headline and Headtext or set as a whole (setting Headline or
    // Headtext later builds it again).
    QString CaptionText() const { return FCaptionText; }
    void SetCaptionText(const QString &markup);

    const TVEXAImageList *HeaderImages() const { return FHeaderImages; }
    void SetHeaderImages(const TVEXAImageList *images);
    int HeaderImageIndex() const { return FHeaderImageIndex; }
    void SetHeaderImageIndex(int index);
    QPixmap HeaderPicture() const;
    void SetHeaderPicture(const QPixmap &picture);

    // The header strip (for forms that lay out below it).
    QWidget *Header() const { return FHeader; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void LoadHeaderImage();
    void LayoutHeader();

    int FHeaderHeight = 60;
    QString FHeadline;
    QString FHeadtext;
    QString FCaptionText;
    const TVEXAImageList *FHeaderImages = nullptr;
    int FHeaderImageIndex = -1;
    QWidget *FHeader = nullptr;
    QLabel *FImage = nullptr;
    QLabel *FText = nullptr;
};

} // namespace kivo
