/*
 * Keeps the tab row's visibility and the page margins as stored state; both setters and each page
 * insertion end in Apply, which pushes that state to the widgets.
 */
#include "plugin/forms/kivopagecontrol.h"

#include <QTabBar>

namespace kivo::find {

TKIVOPageControl::TKIVOPageControl(QWidget *parent) : QTabWidget(parent)
{
    // Flat buttons instead of a framed tab row.
    setDocumentMode(true);
}

void TKIVOPageControl::SetHideAllTabs(bool value)
{
    FHideAllTabs = value;
    Apply();
}

void TKIVOPageControl::SetClientBorderWidth(int value)
{
    FClientBorderWidth = value;
    Apply();
}

void TKIVOPageControl::tabInserted(int index)
{
    QTabWidget::tabInserted(index);
    Apply();
}

void TKIVOPageControl::Apply()
{
    const int current = currentIndex();
    tabBar()->setVisible(!FHideAllTabs);
    tabBar()->setFocusPolicy(FHideAllTabs ? Qt::NoFocus : Qt::TabFocus);
    if (current >= 0 && currentIndex() != current)
        setCurrentIndex(current);
    // A width of 4 is the zero point: 10 gives a margin of 6, while 3 is clamped to 0.
    const int m = qMax(0, FClientBorderWidth - 4);
    for (int i = 0; i < count(); ++i)
        if (QWidget *page = widget(i))
            page->setContentsMargins(m, m, m, m);
}

} // namespace kivo::find
