// The till's own controls: colours and markup, buttons with their border lines and schemes, labels,
// timer label, info panel, data-bound text, group box and page control.
#include "ui/vexabutton.h"
#include "ui/vexacolor.h"
#include "ui/vexadbtext.h"
#include "ui/vexagroupbox.h"
#include "ui/vexaimagelist.h"
#include "ui/vexalabels.h"
#include "ui/vexapagecontrol.h"
#include "ui/vexapanels.h"
#include "ui/vexastyle.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

QImage Render(QWidget &w)
{
    QImage img(w.size(), QImage::Format_ARGB32);
    img.fill(Qt::magenta);
    w.render(&img);
    return img;
}

QIcon SolidIcon(const QColor &c)
{
    QPixmap pm(16, 16);
    pm.fill(c);
    return QIcon(pm);
}

void SaveShot(QWidget &w, const QString &name)
{
    QDir().mkpath(QStringLiteral("/tmp/kivo-shots"));
    w.grab().save(QStringLiteral("/tmp/kivo-shots/%1.png").arg(name));
}

} // namespace

TEST(VexaColor, StoredColoursBecomeRgb)
{
    // $00BBGGRR: red in the lowest byte.
    EXPECT_EQ(ToQColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(ToQColor(0xBB843F), QColor(0x3F, 0x84, 0xBB));
    EXPECT_EQ(ToQColor(clMaroon), QColor(0x80, 0, 0));
    EXPECT_FALSE(ToQColor(clNone).isValid());
    EXPECT_EQ(ToQColor(clBtnFace), QColor(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(FromQColor(QColor(0x3F, 0x84, 0xBB)), 0xBB843Fu);
}

TEST(VexaColor, ColourTextsInMarkupAndSettings)
{
    struct Case
    {
        const char *text;
        QColor expected;
    };
    const Case cases[] = {
        {"clRed", QColor(255, 0, 0)},     {"CLGREEN", QColor(0, 0x80, 0)}, {"$0000FF", QColor(255, 0, 0)},
        {"$00FF0000", QColor(0, 0, 255)}, {"#00FF00", QColor(0, 255, 0)},  {"255", QColor(255, 0, 0)},
    };
    for (const Case &c : cases) {
        const auto parsed = ParseColorText(QString::fromLatin1(c.text));
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, c.expected) << c.text;
    }
    EXPECT_FALSE(ParseColorText(u"clNoSuchColour").has_value());
    EXPECT_FALSE(ParseColorText(u"").has_value());
    EXPECT_FALSE(ParseColorText(u"$12345678901").has_value());
}

TEST(VexaColor, MarkupRendersColoursAndPointSizes)
{
    const QString qt = VexaHtmlToQt(QStringLiteral("<FONT color=\"clRed\">TSE ok</FONT> <font size=\"14\">x</font>"));
    EXPECT_TRUE(qt.contains(QStringLiteral("color=\"#ff0000\""))) << qt.toStdString();
    EXPECT_TRUE(qt.contains(QStringLiteral("font-size:14pt"))) << qt.toStdString();

    // Qt's rich text takes the converted tags: the colour and the size arrive in the document.
    QTextDocument doc;
    doc.setHtml(VexaHtmlToQt(
        QStringLiteral("<FONT  size=\"10\"><P align=\"center\"><font color=\"$00008000\">A</font></P></FONT>")));
    const QTextCharFormat fmt = doc.begin().begin().fragment().charFormat();
    EXPECT_EQ(fmt.foreground().color(), QColor(0, 0x80, 0));
    EXPECT_DOUBLE_EQ(fmt.fontPointSize(), 10.0);
    EXPECT_EQ(doc.begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

    // Escaped text cannot open tags.
    EXPECT_EQ(VexaHtmlEscape(QStringLiteral("<b>1 & 2</b>")), QStringLiteral("&lt;b&gt;1 &amp; 2&lt;/b&gt;"));
}

TEST(VexaButton, BorderLinesArePaintedOnTheirSides)
{
    struct Case
    {
        TVEXABorderLine lines;
        QList<QPoint> onLine;
        QList<QPoint> offLine;
    };
    // A 60 x 40 button; the line colour is pure blue, which no face of the scheme uses.
    const Case cases[] = {
        {TVEXABorderLine::blBottom, {{5, 38}, {59, 38}}, {{5, 39}, {5, 37}, {5, 0}}},
        {TVEXABorderLine::blTop, {{5, 0}, {59, 0}}, {{5, 1}, {5, 38}}},
        {TVEXABorderLine::blLeft, {{0, 5}, {0, 39}}, {{1, 5}, {58, 5}}},
        {TVEXABorderLine::blRight, {{58, 5}, {58, 39}}, {{59, 5}, {0, 5}}},
        {TVEXABorderLine::blTopBottom, {{5, 0}, {5, 38}}, {{0, 20}, {58, 20}}},
        {TVEXABorderLine::blLeftRight, {{0, 20}, {58, 20}}, {{5, 0}, {5, 38}}},
        {TVEXABorderLine::blFrame, {{1, 1}, {58, 1}, {1, 38}, {58, 38}}, {{0, 0}, {59, 39}, {30, 20}}},
        {TVEXABorderLine::blNone, {}, {{5, 38}, {0, 5}, {1, 1}}},
    };
    for (const Case &c : cases) {
        TVEXAButton b(QStringLiteral("X"));
        b.resize(60, 40);
        b.SetRounded(false);
        b.SetBorderLines(c.lines);
        b.SetBorderLinesColor(0xFF0000);
        const QImage img = Render(b);
        for (const QPoint &p : c.onLine)
            EXPECT_EQ(img.pixelColor(p), QColor(0, 0, 255)) << int(c.lines) << " at " << p.x() << "," << p.y();
        for (const QPoint &p : c.offLine)
            EXPECT_NE(img.pixelColor(p), QColor(0, 0, 255)) << int(c.lines) << " at " << p.x() << "," << p.y();
    }
}

TEST(VexaButton, ToolButtonFrameRunsAlongTheEdge)
{
    TVEXAToolbutton b(QStringLiteral("X"));
    b.resize(60, 30);
    b.SetBorderLines(TVEXABorderLine::blFrame);
    b.SetBorderLinesColor(0xFF0000);
    const QImage img = Render(b);
    EXPECT_EQ(img.pixelColor(0, 0), QColor(0, 0, 255));
    EXPECT_EQ(img.pixelColor(58, 28), QColor(0, 0, 255));
    EXPECT_NE(img.pixelColor(59, 29), QColor(0, 0, 255));
}

TEST(VexaButton, CustomLookReplacesTheDefaultLineColourForGood)
{
    TVEXAButton silver(QStringLiteral("A"));
    silver.resize(60, 40);
    silver.SetBorderLines(TVEXABorderLine::blBottom);
    TVEXAButton own(QStringLiteral("B"));
    own.resize(60, 40);
    own.SetBorderLines(TVEXABorderLine::blBottom);
    own.SetBorderLinesColor(clRed);

    TVEXAStyle dark;
    dark.Name = QStringLiteral("Carbon");
    dark.BorderColor = QColor(0x20, 0x30, 0x40);
    TVEXAStyle::SetActive(dark);
    EXPECT_EQ(Render(silver).pixelColor(5, 38), dark.BorderColor);
    EXPECT_EQ(Render(own).pixelColor(5, 38), QColor(255, 0, 0));
    TVEXAStyle::Reset();

    // Taken over once, the look's colour stays when the plain look returns.
    EXPECT_EQ(silver.BorderLinesColor(), FromQColor(dark.BorderColor));
    EXPECT_EQ(Render(silver).pixelColor(5, 38), dark.BorderColor);
    EXPECT_EQ(own.BorderLinesColor(), clRed);
}

TEST(VexaButton, WarningLookAndNavigationScheme)
{
    TVEXAToolbutton tool(QStringLiteral("Löschen"));
    EXPECT_EQ(tool.Appearance().Hot.Color, 0xFDD5ABu);
    EXPECT_EQ(tool.Appearance().TextColor, clBlack);
    tool.SetAppearanceWarn(true);
    EXPECT_EQ(tool.Appearance().Hot.Color, 0x6C6CFFu);
    EXPECT_EQ(tool.Appearance().Down.Color, 0x6C6CFFu);
    EXPECT_EQ(tool.Appearance().TextColor, clMaroon);
    EXPECT_EQ(tool.Appearance().TextColorHot, clWhite);
    tool.SetAppearanceWarn(false);
    EXPECT_EQ(tool.Appearance().Hot.Color, 0xFDD5ABu);
    EXPECT_EQ(tool.Appearance().TextColor, clBlack);

    // A pressed warning button paints its red face.
    tool.SetAppearanceWarn(true);
    tool.resize(80, 30);
    tool.setDown(true);
    EXPECT_EQ(Render(tool).pixelColor(40, 3), QColor(0xFF, 0x6C, 0x6C));

    TVEXAButton nav(QStringLiteral("Kasse"));
    nav.SetNavigationButton(true);
    EXPECT_TRUE(nav.isCheckable());
    EXPECT_EQ(nav.Appearance().TextColor, clWhite);
    EXPECT_EQ(nav.Appearance().Normal.Color, clBtnShadow);
    nav.click();
    EXPECT_TRUE(nav.isChecked());
    nav.SetNavigationButton(false);
    EXPECT_FALSE(nav.isCheckable());
    EXPECT_EQ(nav.Appearance().Normal.Color, 0xFBF7F3u);
    EXPECT_EQ(nav.Appearance().BorderColorHot, 0xBB843Fu);
}

TEST(VexaButton, ButtonTakesItsPictureFromTheSharedList)
{
    TVEXAImageList images({SolidIcon(Qt::red), SolidIcon(Qt::green)});
    TVEXAButton b;
    b.resize(60, 40);
    b.SetRounded(false);
    b.SetImages(&images);
    b.SetImageIndex(1);
    b.setIconSize(QSize(16, 16));
    EXPECT_EQ(Render(b).pixelColor(30, 20), QColor(Qt::green));
    b.SetImageIndex(5); // outside the list: no picture
    EXPECT_NE(Render(b).pixelColor(30, 20), QColor(Qt::green));
}

TEST(VexaLabel, PaddingPerAlignment)
{
    struct Case
    {
        Qt::Alignment alignment;
        int whiteSpaces;
        bool border;
        const char *shown;
    };
    const Case cases[] = {
        {Qt::AlignLeft, 0, false, "Summe"},      {Qt::AlignLeft, 2, false, "   Summe"},
        {Qt::AlignLeft, 2, true, "   Summe   "}, {Qt::AlignRight, 2, false, "Summe   "},
        {Qt::AlignRight, 1, true, "  Summe  "},  {Qt::AlignHCenter, 2, false, "Summe"},
        {Qt::AlignHCenter, 2, true, "Summe"},    {Qt::AlignLeft, -1, false, "Summe"},
        {Qt::AlignLeft, -3, true, "Summe"},
    };
    for (const Case &c : cases) {
        TVEXALabel l;
        l.SetAlignment(c.alignment | Qt::AlignVCenter);
        l.SetWhiteSpaces(c.whiteSpaces);
        l.SetBorder(c.border);
        l.SetCaption(QStringLiteral("Summe"));
        EXPECT_EQ(l.text(), QString::fromLatin1(c.shown))
            << "alignment " << int(c.alignment) << " spaces " << c.whiteSpaces << " border " << c.border;
        EXPECT_EQ(l.Caption(), QStringLiteral("Summe"));
    }
    // A frame drawn as border lines pads like Border.
    TVEXALabel framed;
    framed.SetWhiteSpaces(1);
    framed.SetBorderLines(TVEXABorderLine::blFrame);
    framed.SetCaption(QStringLiteral("X"));
    EXPECT_EQ(framed.text(), QStringLiteral("  X  "));
    framed.ValueReset();
    EXPECT_EQ(framed.Caption(), QString());
}

TEST(VexaLabel, BorderDrawsAFrameAndLineBreaksAreKept)
{
    TVEXALabel l;
    l.resize(80, 24);
    l.SetBorderColor(0xFF0000);
    l.SetBorder(true);
    EXPECT_EQ(l.BorderLines(), TVEXABorderLine::blFrame);
    const QImage img = Render(l);
    EXPECT_EQ(img.pixelColor(0, 0), QColor(0, 0, 255));
    EXPECT_EQ(img.pixelColor(78, 22), QColor(0, 0, 255));

    TVEXALabel twoLines;
    twoLines.SetCaption(QStringLiteral("Einen Moment bitte.\r\nBankleitzahlen werden importiert!"));
    EXPECT_EQ(twoLines.text(), QStringLiteral("Einen Moment bitte.\nBankleitzahlen werden importiert!"));
}

TEST(VexaLabel, CaptionLinkReactsOverTheTextOnly)
{
    QWidget host;
    host.resize(300, 100);
    TVEXALabel l(QStringLiteral("www.kivo-office.de"), &host);
    l.setGeometry(10, 10, 260, 40);
    l.SetCaptionLink(true);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const QColor before = l.palette().color(QPalette::WindowText);
    const QRect text = l.CaptionRect();
    ASSERT_LT(text.right(), 250);

    QEnterEvent enter(QPointF(255, 20), QPointF(265, 30), QPointF(265, 30));
    QApplication::sendEvent(&l, &enter);
    EXPECT_FALSE(l.font().underline()); // entered beside the text

    QMouseEvent move(QEvent::MouseMove, QPointF(text.center()), QPointF(text.center()), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&l, &move);
    EXPECT_TRUE(l.font().underline());
    EXPECT_EQ(l.palette().color(QPalette::WindowText), ToQColor(clBlue));
    EXPECT_EQ(l.cursor().shape(), Qt::PointingHandCursor);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&l, &leave);
    EXPECT_FALSE(l.font().underline());
    EXPECT_EQ(l.palette().color(QPalette::WindowText), before);
    EXPECT_NE(l.cursor().shape(), Qt::PointingHandCursor);
}

TEST(VexaTimerLabel, ShowsForOneIntervalAndRestoresTheKeptCaption)
{
    QWidget host;
    TVEXATimerLabel info(&host);
    host.show();
    EXPECT_FALSE(info.isVisible());
    info.setText(QStringLiteral("Kasse 1"));
    info.SetTimerinterval(30);

    info.Show(QStringLiteral("Bon gebucht"));
    EXPECT_TRUE(info.isVisible());
    EXPECT_EQ(info.text(), QStringLiteral("Bon gebucht"));
    info.Show(QStringLiteral("Zweiter Text")); // ignored while showing
    EXPECT_EQ(info.text(), QStringLiteral("Bon gebucht"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !info.isVisible(); }, 5000));
    EXPECT_FALSE(info.IsShowing());
    info.Show(QString());
    EXPECT_TRUE(info.isVisible());
    EXPECT_EQ(info.text(), QStringLiteral("Kasse 1"));
}

TEST(VexaInfoPanel, HeadlineMarkupAndHeaderPicture)
{
    TVEXAImageList images({SolidIcon(Qt::red), SolidIcon(Qt::green), SolidIcon(Qt::blue), SolidIcon(Qt::yellow)});
    TVEXAInfoPanel panel;
    panel.resize(400, 200);
    panel.SetHeadline(QStringLiteral("Warnung"));
    EXPECT_EQ(panel.CaptionText(), QStringLiteral("<b><font size=\"14\">Warnung</font></b><br>"));
    panel.SetHeadtext(QStringLiteral("Unterzeile"));
    EXPECT_EQ(panel.CaptionText(), QStringLiteral("<b><font size=\"14\">Warnung</FONT></b><br>Unterzeile"));
    EXPECT_EQ(panel.Header()->height(), 60);

    panel.SetHeaderImages(&images);
    panel.SetHeaderImageIndex(3);
    const QImage picture = panel.HeaderPicture().toImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2), QColor(Qt::yellow));
    panel.SetHeaderImageIndex(-1);
    EXPECT_TRUE(panel.HeaderPicture().isNull());
    SaveShot(panel, QStringLiteral("infopanel"));
}

TEST(VexaPanel, SmallHeightHidesToolButtonCaptions)
{
    TVEXAImageList images({SolidIcon(Qt::red)});
    TVEXAPanel panel;
    panel.SetImages(&images);
    auto *b = new TVEXAToolbutton(QStringLiteral("Neu"));
    panel.AddButton(b);
    EXPECT_EQ(b->Images(), &images);
    EXPECT_EQ(panel.height(), 28);
    panel.SetSmallHeight(true);
    EXPECT_FALSE(b->ShowCaption());
    EXPECT_EQ(panel.height(), 25);
    panel.SetSmallHeight(false);
    EXPECT_TRUE(b->ShowCaption());
    EXPECT_EQ(panel.height(), 28);
}

TEST(VexaToolPanel, SitsAtTheBottomOfItsParent)
{
    QWidget form;
    form.resize(300, 200);
    TVEXAToolPanel tools(&form);
    form.show();
    form.resize(320, 240);
    EXPECT_EQ(tools.geometry(), QRect(0, 212, 320, 28));
}

namespace {
class FakeField : public IVEXAFieldLink
{
public:
    bool has = true;
    QString text;
    bool HasField() const override { return has; }
    QString FieldDisplayText() const override { return text; }
};
} // namespace

TEST(VexaDBText, ShowsTheFieldOrSaysItIsNotBound)
{
    TVEXADBText t;
    t.setObjectName(QStringLiteral("dbtSumme"));
    EXPECT_EQ(t.text(), QStringLiteral("dbtSummeNotAssigned"));
    EXPECT_EQ(t.size(), QSize(121, 20));

    FakeField field;
    field.text = QStringLiteral("12,50");
    t.SetDataLink(&field);
    EXPECT_EQ(t.text(), QStringLiteral("12,50"));
    t.SetWhiteSpaces(1);
    EXPECT_EQ(t.text(), QStringLiteral("  12,50"));
    t.SetAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    EXPECT_EQ(t.text(), QStringLiteral("12,50"));
    field.has = false;
    t.DataChanged();
    EXPECT_EQ(t.text(), QString());
}

TEST(VexaGroupBox, FoldsToItsHeaderAndBack)
{
    QWidget host;
    host.resize(300, 400);
    TVEXAGroupBox box(QStringLiteral("Zahlungen"), &host);
    auto *inside = new QLabel(QStringLiteral("Barzahlung"), &box);
    inside->move(box.contentsRect().topLeft() + QPoint(8, 4));
    box.setGeometry(0, 0, 250, 200);
    box.SetExpandedBox(true);
    QSignalSpy expanded(&box, &TVEXAGroupBox::OnExpand);

    // Before the first paint the value is only kept.
    box.SetExpanded(false);
    EXPECT_EQ(box.height(), 200);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    ASSERT_TRUE(QTest::qWaitFor([&] { return box.height() == box.HeaderHeight(); }, 2000));
    EXPECT_EQ(expanded.count(), 1);

    box.SetExpanded(true);
    EXPECT_EQ(box.height(), 200);
    EXPECT_EQ(expanded.count(), 2);
    SaveShot(box, QStringLiteral("groupbox-expanded"));

    // A click on the expand glyph folds it.
    QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, QPoint(box.width() - 11, 10));
    EXPECT_FALSE(box.Expanded());
    EXPECT_EQ(box.height(), box.HeaderHeight());
    SaveShot(box, QStringLiteral("groupbox-folded"));

    // Unfolding with an expanded height takes that height.
    box.SetExpandedHeight(150);
    box.SetExpanded(true);
    EXPECT_EQ(box.height(), 150);

    // Without the expand button the box cannot fold and a folded box opens.
    box.SetExpanded(false);
    box.SetExpandedBox(false);
    EXPECT_TRUE(box.Expanded());
    EXPECT_GT(box.height(), box.HeaderHeight());
}

TEST(VexaGroupBox, TaggedChildrenFollowTheWidth)
{
    TVEXAGroupBox box;
    auto *tagged = new QLabel(&box);
    tagged->setProperty("tag", 1);
    tagged->setGeometry(10, 30, 50, 20);
    auto *plain = new QLabel(&box);
    plain->setGeometry(10, 60, 50, 20);
    box.show();
    box.resize(300, 120);
    EXPECT_EQ(tagged->width(), 300 - 10 - 8);
    EXPECT_EQ(plain->width(), 50);
}

TEST(VexaPageControl, HideAllTabsKeepsThePageAndTheHiddenTabs)
{
    TVEXAPageControl pages;
    pages.addTab(new QWidget, QStringLiteral("Eins"));
    pages.addTab(new QWidget, QStringLiteral("Zwei"));
    pages.addTab(new QWidget, QStringLiteral("Drei"));
    pages.setTabVisible(2, false);
    pages.setCurrentIndex(1);
    pages.resize(300, 200);
    pages.show();

    pages.SetHideAllTabs(true);
    EXPECT_EQ(pages.currentIndex(), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(pages.isTabVisible(i)) << i;
    EXPECT_FALSE(pages.tabBar()->isVisible());
    EXPECT_EQ(pages.tabBar()->focusPolicy(), Qt::NoFocus);

    // Switching the pages by program still works with the tabs hidden.
    pages.setCurrentIndex(0);
    EXPECT_EQ(pages.currentIndex(), 0);

    // Clearing the flag does not bring hidden tabs back.
    pages.SetHideAllTabs(false);
    EXPECT_FALSE(pages.isTabVisible(1));
    EXPECT_EQ(pages.currentIndex(), 0);
}
