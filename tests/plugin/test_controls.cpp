// The plug-in's own controls: the tool button keeps its fixed appearance whatever style, style sheet, palette or
// font the host's application sets; the info panel's caption, header picture and status bar; the tool panel and
// the page control.
#include "plugin/forms/kivocolor.h"
#include "plugin/forms/kivopagecontrol.h"
#include "plugin/forms/kivopanel.h"
#include "plugin/forms/kivotoolbutton.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>

#include <gtest/gtest.h>

using namespace kivo::find;

namespace {

QImage Render(QWidget &w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QPixmap Filled(QColor color, int size = 48)
{
    QPixmap pm(size, size);
    pm.fill(color);
    return pm;
}

// The host's look for the duration of a test: a style, a style sheet, a palette and a font of its own.
struct HostLook
{
    HostLook()
    {
        styleName = qApp->style()->name();
        qApp->setStyle(QStyleFactory::create(QStringLiteral("Windows")));
        qApp->setStyleSheet(QStringLiteral("* { background: #ff0000; color: #ffff00; font-size: 30px; "
                                           "border: 4px solid #00ff00; padding: 9px; }"));
        QPalette pal;
        pal.setColor(QPalette::Window, Qt::darkBlue);
        pal.setColor(QPalette::Button, Qt::darkMagenta);
        pal.setColor(QPalette::ButtonText, Qt::cyan);
        qApp->setPalette(pal);
        QFont big(QStringLiteral("DejaVu Serif"));
        big.setPixelSize(22);
        qApp->setFont(big);
    }
    ~HostLook()
    {
        qApp->setStyleSheet(QString());
        qApp->setStyle(QStyleFactory::create(styleName));
        qApp->setPalette(QPalette());
        qApp->setFont(QFont());
    }
    QString styleName;
};

TEST(KivoToolbutton, KeepsItsAppearanceUnderTheHostsStyle)
{
    // As the dialogs use them: on the tool panel, which paints its own colour behind the transparent buttons.
    TKIVOPanel panel;
    panel.SetColor(15132390);
    auto *plain = new TKIVOToolbutton;
    plain->setText(QStringLiteral("Abbrechen"));
    plain->SetPicture(Filled(Qt::red, 20));
    plain->setFixedWidth(100);
    auto *checked = new TKIVOToolbutton;
    checked->setText(QStringLiteral("OK"));
    checked->setCheckable(true);
    checked->setChecked(true);
    checked->SetRounded(true);
    checked->setFixedWidth(86);
    auto *disabled = new TKIVOToolbutton;
    disabled->setText(QStringLiteral("Individuell"));
    disabled->setEnabled(false);
    disabled->setFixedWidth(100);
    panel.AddLeft(plain);
    panel.AddLeft(new TKIVOSeparator);
    panel.AddLeft(checked);
    panel.AddRight(disabled);
    panel.resize(400, 28);

    const QImage before = Render(panel);
    const QSize hintBefore = plain->sizeHint();
    {
        HostLook look;
        plain->SetComponentStyle(3);
        panel.ensurePolished();
        const auto children = panel.findChildren<QWidget *>();
        for (QWidget *w : children)
            w->ensurePolished();
        EXPECT_EQ(Render(panel), before);
        EXPECT_EQ(plain->sizeHint(), hintBefore);
        EXPECT_EQ(plain->height(), 28);
    }
    // The appearance the constructor fixes, seen in the pixels: checked face 12695724 with border 12289087,
    // disabled face 14671839 with border 8421504, the plain button transparent on the panel.
    const QPoint c = checked->geometry().center();
    EXPECT_EQ(before.pixelColor(c.x() + 30, c.y()), BgrColor(12695724));
    EXPECT_EQ(before.pixelColor(c.x(), checked->geometry().top()), BgrColor(12289087));
    const QRect d = disabled->geometry();
    EXPECT_EQ(before.pixelColor(d.center().x() + 40, d.top() + 3), BgrColor(14671839));
    EXPECT_EQ(before.pixelColor(d.center().x(), d.top()), BgrColor(8421504));
    EXPECT_EQ(before.pixelColor(plain->geometry().right() - 3, 14), BgrColor(15132390));
    EXPECT_EQ(BgrColor(12289087), QColor(63, 132, 187));
    EXPECT_FALSE(TKIVOToolbutton().Rounded());
    plain->SetTransparentLayout(true);
    EXPECT_TRUE(plain->TransparentLayout());
}

TEST(KivoToolbutton, TransparentWhenPlainAndLitWhenDown)
{
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette pal;
    pal.setColor(QPalette::Window, QColor(1, 2, 3));
    parent.setPalette(pal);
    parent.resize(100, 28);
    auto *b = new TKIVOToolbutton(&parent);
    b->setFocusPolicy(Qt::NoFocus);
    b->resize(100, 28);
    EXPECT_EQ(Render(parent).pixelColor(60, 14), QColor(1, 2, 3));
    b->setDown(true);
    const QImage down = Render(parent);
    EXPECT_EQ(down.pixelColor(60, 14), BgrColor(16635307));
    EXPECT_EQ(down.pixelColor(60, 0), BgrColor(12289087));
}

TEST(KivoSeparator, IsAOnePixelLine)
{
    TKIVOSeparator sep;
    sep.resize(10, 28);
    EXPECT_EQ(sep.width(), 1);
    EXPECT_EQ(Render(sep).pixelColor(0, 14), BgrColor(clBtnShadow));
}

TEST(KivoInfoPanel, CaptionFromHeadlineAndHeadtext)
{
    TKIVOInfoPanel panel;
    panel.SetHeadline(QStringLiteral("Erweiterte Artikelsuche"));
    EXPECT_EQ(panel.CaptionText(), QStringLiteral("<b><font size=\"14\">Erweiterte Artikelsuche</font></b><br>"));
    panel.SetHeadtext(QStringLiteral("zweite Zeile"));
    EXPECT_EQ(panel.CaptionText(),
              QStringLiteral("<b><font size=\"14\">Erweiterte Artikelsuche</FONT></b><br>zweite Zeile"));
    // Painted: a white caption bar over the panel's face.
    panel.resize(400, 200);
    const QImage img = Render(panel);
    EXPECT_EQ(img.pixelColor(390, 5), QColor(255, 255, 255));
    EXPECT_EQ(img.pixelColor(390, 150), BgrColor(16119285));
}

TEST(KivoInfoPanel, HeaderPictureIsReloadedOnlyWhenTheIndexChanges)
{
    TKIVOImageList images;
    images.Add(Filled(Qt::red));
    images.Add(Filled(Qt::blue));
    TKIVOInfoPanel panel;
    panel.resize(300, 120);
    EXPECT_EQ(panel.HeaderImageIndex(), -1);
    panel.SetHeaderImages(&images);
    Render(panel);
    EXPECT_TRUE(panel.HeaderPicture().isNull());

    panel.SetHeaderImageIndex(0);
    Render(panel);
    EXPECT_EQ(panel.HeaderPicture().toImage().pixelColor(10, 10), QColor(Qt::red));

    // A picture set by hand stays when the same index is set again ...
    panel.SetHeaderPicture(Filled(Qt::green));
    panel.SetHeaderImageIndex(0);
    Render(panel);
    EXPECT_EQ(panel.HeaderPicture().toImage().pixelColor(10, 10), QColor(Qt::green));
    // ... and is replaced when the index changes.
    panel.SetHeaderImageIndex(1);
    const QImage shown = Render(panel);
    EXPECT_EQ(panel.HeaderPicture().toImage().pixelColor(10, 10), QColor(Qt::blue));
    EXPECT_EQ(Render(panel).pixelColor(20, 20), QColor(Qt::blue));
}

TEST(KivoInfoPanel, StatusBarKeepsItsHeightAt96Dpi)
{
    TKIVOInfoPanel panel;
    EXPECT_DOUBLE_EQ(panel.ScaleFactor(), 1.0);
    EXPECT_FALSE(panel.StatusBarVisible());
    panel.SetStatusBarVisible(true);
    panel.SetStatusBarHeight(20);
    panel.SetStatusBarText(QStringLiteral("x"));
    EXPECT_EQ(panel.StatusBarHeight(), 20);
}

TEST(KivoPanel, SmallHeightShowsPicturesOnly)
{
    TKIVOPanel panel;
    auto *b = new TKIVOToolbutton;
    b->setText(QStringLiteral("Abbrechen"));
    b->SetPicture(Filled(Qt::red, 20));
    panel.AddRight(b);
    EXPECT_EQ(panel.height(), 28);
    const int full = b->sizeHint().width();
    panel.SetSmallHeight(true);
    EXPECT_EQ(panel.height(), 25);
    EXPECT_LT(b->sizeHint().width(), full);
    panel.SetSmallHeight(false);
    EXPECT_EQ(panel.height(), 28);
    EXPECT_EQ(b->sizeHint().width(), full);
    panel.SetColor(15132390);
    panel.resize(200, 28);
    EXPECT_EQ(Render(panel).pixelColor(5, 5), QColor(0xE6, 0xE6, 0xE6));
}

TEST(KivoPageControl, HiddenTabsKeepTheCurrentPage)
{
    TKIVOPageControl pc;
    pc.addTab(new QWidget, QStringLiteral("Von-Bis"));
    pc.addTab(new QWidget, QStringLiteral("Individuell"));
    pc.setCurrentIndex(1);
    pc.SetHideAllTabs(true);
    pc.show();
    EXPECT_FALSE(pc.tabBar()->isVisible());
    EXPECT_EQ(pc.currentIndex(), 1);
    EXPECT_EQ(pc.ClientBorderWidth(), 4);
    pc.SetClientBorderWidth(8);
    EXPECT_EQ(pc.widget(0)->contentsMargins(), QMargins(4, 4, 4, 4));
}

} // namespace
