// The wait window as the data module reaches it: the given window or one of its own, shown with the step's text
// and closed again.
#include "core/forms/waitwindowadapter.h"
#include "core/iwaitwindow.h"
#include "ui/dialogwarten.h"
#include "ui/vexalabels.h"

#include <QApplication>
#include <QDir>
#include <gtest/gtest.h>

using namespace kivo;

TEST(WaitWindowAdapter, ShowsTheStepAndClosesAfterIt)
{
    TfrmWarten window;
    TWaitWindowAdapter adapter(&window);
    {
        TKIVOWaitScope scope(&adapter, QStringLiteral("Einen Moment bitte.\r\nSelbsttest der TSE wird durchgeführt!"));
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.lblInfo->text().contains(QStringLiteral("Selbsttest der TSE wird durchgeführt!")));
    }
    EXPECT_FALSE(window.isVisible());

    TWaitWindowAdapter own; // without a window it makes one for the step
    own.ShowWait(QStringLiteral("Einen Moment bitte.\r\nLänder werden importiert!"));
    const QList<TfrmWarten *> shown = [] {
        QList<TfrmWarten *> l;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<TfrmWarten *>(w); f && f->isVisible())
                l << f;
        return l;
    }();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first()->lblInfo->text().contains(QStringLiteral("Länder werden importiert!")));
    own.CloseWait();
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TfrmWarten *>(w) && w->isVisible());
}
