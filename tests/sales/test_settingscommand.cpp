// "Einstellungen Kasse" of the sales window: the settings dialog opens for a user with the right, a save refreshes
// the window from the settings, a cancel keeps the stored settings; without the right nothing opens.
#include "core/forms/frmeinstellungen.h"
#include "core/forms/ikivosettingsdialogs.h"
#include "sales/frmsorttoucharticle.h"
#include "tests/sales/salesfixture.h"
#include "ui/vexabutton.h"

#include <QCheckBox>
#include <QPushButton>

using namespace kivo;
using namespace kivo::test;

namespace {

class SettingsCommandTest : public SalesWindowTest
{
};

} // namespace

TEST_F(SettingsCommandTest, TheSettingsDialogSavesAndTheWindowTakesTheNewSettings)
{
    start();
    ASSERT_FALSE(dm->InClose());
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TfrmEinstellungen *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shown = true;
        dialog->cbSearchTimer->setChecked(true);
        dialog->btnSave->click();
    });
    win->Commands().miRegisterSettingsClick();
    EXPECT_TRUE(shown);
    EXPECT_EQ(modalsClosed, 0);
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT VAL_INT FROM REGISTRY WHERE MAINKEY='KASSE1' AND NAME='SUCHE_TIMER'"))
                  .toInt(),
              1);
    EXPECT_TRUE(win->frmSettings()->UseSearchTimer());
    for (const auto &m : message.shown)
        EXPECT_FALSE(m.text.contains(QStringLiteral("nicht enthalten"))) << m.text.toStdString();

    // cancelled: the stored settings and the settings object stay as they were
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TfrmEinstellungen *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->cbSearchTimer->setChecked(false);
        dialog->btnCancel->click();
    });
    win->Commands().miRegisterSettingsClick();
    EXPECT_TRUE(win->frmSettings()->UseSearchTimer());
}

TEST_F(SettingsCommandTest, WithoutTheRightNothingOpens)
{
    start(QStringLiteral("kasse"));
    ASSERT_FALSE(dm->InClose());
    win->Commands().miRegisterSettingsClick();
    EXPECT_EQ(modalsClosed, 0);
    ASSERT_FALSE(message.shown.isEmpty());
    EXPECT_EQ(message.shown.last().text, QStringLiteral("Für diese Funktion fehlen Ihnen die Rechte."));
}

TEST_F(SettingsCommandTest, TheSortButtonOpensTheSortDialogForTheTill)
{
    start();
    ASSERT_FALSE(dm->InClose());
    IKIVOSettingsDialogs &dialogs = win->SettingsDialogs();
    ASSERT_TRUE(dialogs.HasSortTouchArticle());
    qint32 till = 0;
    QTimer::singleShot(0, [&] {
        auto *sort = qobject_cast<TfrmSortTouchArticle *>(QApplication::activeModalWidget());
        ASSERT_NE(sort, nullptr);
        till = sort->CashRegisterId;
        sort->btnClose->click();
    });
    dialogs.ShowSortTouchArticle(1);
    EXPECT_EQ(till, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
