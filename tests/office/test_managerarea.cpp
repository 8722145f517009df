// The cash office's pages in the sales window's manager area, as the program makes them: the start page when the
// manager page opens, the cash count and the list of counts by their module tags, and "Beenden" of the count,
// which frees the page it was pressed on and brings back the start page.
#include "tests/sales/salesfixture.h"

#include "office/managerpages.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace kivo;
using namespace kivo::test;

namespace {

class ManagerAreaTest : public SalesWindowTest
{
protected:
    void startArea()
    {
        beforeCreate = [this](TfrmMain &w) {
            w.MakeManagerModule = [this, &w](TManagerModul kind) { return MakeManagerPage(*dm, w, kind); };
        };
        start();
        ASSERT_FALSE(dm->InClose()) << shownTexts().join(u'|').toStdString();
        win->ShowManagerPage();
        QCoreApplication::processEvents();
    }
    // The one page panel the manager page shows.
    QWidget *shownPanel() const
    {
        const QList<QWidget *> panels =
            win->pnlManager->findChildren<QWidget *>(QStringLiteral("pnlMain"), Qt::FindDirectChildrenOnly);
        return panels.size() == 1 ? panels.first() : nullptr;
    }
};

} // namespace

TEST_F(ManagerAreaTest, TheStartPageTheCountAndTheListTakeTheirTurns)
{
    ASSERT_NO_FATAL_FAILURE(startArea());
    QWidget *panel = shownPanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->findChild<QListWidget *>(QStringLiteral("mManagerFunctionList")));

    win->SelectManagerModule(mmKassensturz);
    panel = shownPanel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(panel->findChild<QLineEdit *>(QStringLiteral("ed500Euro")));
    win->resize(1280, 800);
    QCoreApplication::processEvents();
    const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/managerarea_cashcount.png");
    ASSERT_TRUE(win->grab().save(file));

    // "Beenden" frees the count after its click and shows the start page again
    auto *cancel = panel->findChild<QPushButton *>(QStringLiteral("btnCancel"));
    ASSERT_TRUE(cancel);
    cancel->click();
    QCoreApplication::processEvents();
    panel = shownPanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->findChild<QListWidget *>(QStringLiteral("mManagerFunctionList")));
    EXPECT_FALSE(win->ManagerModule(mmKassensturz));

    win->SelectManagerModule(mmProtokoll);
    panel = shownPanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->findChild<QWidget *>(QStringLiteral("gridTotal")));
}
