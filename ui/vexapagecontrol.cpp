/*
 * A tab widget that can hide its tab row and gives each page an inner margin; every inserted page
 * passes through tabInserted, so later pages get the same treatment as those present when a
 * property was set.
 */
#include "ui/vexapagecontrol.h"

#include <QTabBar>

namespace kivo {

TVEXAPageControl::TVEXAPageControl(QWidget *parent) : QTabWidget(parent)
{
    setDocumentMode(true);
    ApplyBorder();
}

void TVEXAPageControl::SetHideAllTabs(bool value)
{
    FHideAllTabs = value;
    ApplyTabs();
}

void TVEXAPageControl::SetClientBorderWidth(int value)
{
    FClientBorderWidth = value;
    ApplyBorder();
}

void TVEXAPageControl::tabInserted(int index)
{
    QTabWidget::tabInserted(index);
    // A new tab starts out visible and has to be hidden again.
    if (FHideAllTabs)
        ApplyTabs();
    ApplyBorder();
}

void TVEXAPageControl::ApplyTabs()
{
    // Read before the loop, because hiding tabs can change it; -1 without pages.
    const int current = currentIndex();
    bool anyVisible = false;
    for (int i = 0; i < count(); ++i) {
        const bool visible = isTabVisible(i) && !FHideAllTabs;
        if (visible != isTabVisible(i))
            setTabVisible(i, visible);
        anyVisible = anyVisible || visible;
    }
    // Hiding a tab makes the tab row pick another page; the current page stays as it was.
    if (current >= 0 && currentIndex() != current)
        setCurrentIndex(current);
    tabBar()->setVisible(anyVisible);
    tabBar()->setFocusPolicy(FHideAllTabs ? Qt::NoFocus : Qt::TabFocus);
}

void TVEXAPageControl::ApplyBorder()
{
    // The first 4 pixels of the width add no margin: 10 gives 6, while 4 or less gives 0.
    const int m = qMax(0, FClientBorderWidth - 4);
    for (int i = 0; i < count(); ++i) {
        if (QWidget *page = widget(i))
            page->setContentsMargins(m, m, m, m);
    }
}

} // namespace kivo
