// The info panel on a 120-dpi screen (this program runs on an offscreen screen of 120 logical dpi): a visible
// status bar grows by the scale factor 1.25 whenever one of its properties changes.
#include "plugin/forms/kivopanel.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

using namespace kivo::find;

TEST(KivoInfoPanelAt120Dpi, VisibleStatusBarScalesOnChange)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(qRound(screen->logicalDotsPerInch() * screen->devicePixelRatio()), 120);
    TKIVOInfoPanel panel;
    EXPECT_DOUBLE_EQ(panel.ScaleFactor(), 1.25);
    // Hidden: no scaling.
    panel.SetStatusBarHeight(20);
    EXPECT_EQ(panel.StatusBarHeight(), 20);
    // Visible: 20 pixels become 25 when a property changes, and the change inside the handler does not start it
    // again.
    panel.SetStatusBarVisible(true);
    EXPECT_EQ(panel.StatusBarHeight(), 25);
    panel.SetStatusBarHeight(20);
    EXPECT_EQ(panel.StatusBarHeight(), 25);
    panel.SetStatusBarText(QStringLiteral("x"));
    EXPECT_EQ(panel.StatusBarHeight(), 31);
}
