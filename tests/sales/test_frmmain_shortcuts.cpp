// The sales window's keyboard shortcuts: the defaults of the main key KASSE reach their menu items and the note
// lines of their buttons when the window starts; stored values take their place once the settings dialog saved,
// an empty or unknown text leaves no shortcut; a combination pressed on the window runs the menu item's command.
#include "core/forms/frmeinstellungen.h"
#include "tests/sales/salesfixture.h"
#include "ui/vexabutton.h"

#include <QAction>
#include <QKeySequence>
#include <QPushButton>

using namespace kivo;
using namespace kivo::test;

namespace {

struct Target
{
    const char *MenuItem;
    QKeySequence Keys;  // empty: none
    const char *Button; // empty: the shortcut has no button
    const char *Note;   // the button's note line; empty: none
};

// The defaults, as the settings name them.
const Target kDefaults[] = {
    {"miLogout", QKeySequence(Qt::ALT | Qt::Key_L), "", ""},
    {"miDeleteLastPosition", QKeySequence(Qt::Key_F2), "btnDeleteLastItem", "(F2)"},
    {"miSearch", QKeySequence(Qt::Key_F3), "btnSearchItem", "(F3)"},
    {"miParkReceipt", QKeySequence(Qt::Key_F4), "btnParkReceipt", "(F4)"},
    {"miParkedReceipt", QKeySequence(Qt::Key_F5), "btnParkedReceipt", "(F5)"},
    {"miSelectCashCustomer", QKeySequence(Qt::ALT | Qt::Key_F2), "btnChangeCashCustomer", "(Alt+F2)"},
    {"miSelectCustomer", QKeySequence(Qt::ALT | Qt::Key_F3), "btnChangeCustomer", "(Alt+F3)"},
    {"miFinishReceipt", QKeySequence(Qt::Key_F11), "btnPay", "(F11)"},
    {"miFinishInvoice", QKeySequence(Qt::ALT | Qt::Key_F11), "btnCustomerInvoice", "(Alt+F11)"},
    {"miPrintLastReceipt", QKeySequence(Qt::Key_F8), "btnPrintLastReceipt", "(F8)"},
    {"miLadeOeffnen", QKeySequence(Qt::ALT | Qt::Key_F8), "btnLadeOeffnen", "(Alt+F8)"},
    {"miVariantItem", QKeySequence(Qt::ALT | Qt::Key_V), "btnVariantItem", "(Alt+V)"},
    {"miSpareItem", QKeySequence(Qt::ALT | Qt::Key_A), "btnSpareItem", "(Alt+A)"},
    {"miSuppliesItem", QKeySequence(Qt::ALT | Qt::Key_Z), "btnSuppliesItem", "(Alt+Z)"},
    {"miChangeQuantity", QKeySequence(Qt::ALT | Qt::Key_M), "btnChangeQuantity", "(Alt+M)"},
    {"miChangeDescription", QKeySequence(Qt::ALT | Qt::Key_T), "btnChangeDescription", "(Alt+T)"},
    {"miChangePrice", QKeySequence(Qt::ALT | Qt::Key_E), "btnChangePrice", "(Alt+E)"},
    {"miChangeVat", QKeySequence(Qt::ALT | Qt::Key_S), "", ""},
    {"miChangeDiscount", QKeySequence(Qt::ALT | Qt::Key_R), "btnChangeDiscount", "(Alt+R)"},
    {"miArtInfo", QKeySequence(Qt::ALT | Qt::Key_I), "btnArtInfo", "(Alt+I)"},
    {"miToggleFullscreen", QKeySequence(Qt::Key_F12), "", ""},
};

class ShortCutTest : public SalesWindowTest
{
protected:
    void startWithCommands()
    {
        start();
        ASSERT_FALSE(dm->InClose());
        commands = std::make_unique<RecordingCommands>(*win);
        win->SetCommands(commands.get());
        win->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(win.get()));
    }
    void TearDown() override
    {
        if (win)
            win->SetCommands(nullptr);
        commands.reset();
        SalesWindowTest::TearDown();
    }
    void expectTarget(const Target &t)
    {
        SCOPED_TRACE(t.MenuItem);
        auto *action = win->findChild<QAction *>(QString::fromLatin1(t.MenuItem));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->shortcut(), t.Keys) << action->shortcut().toString().toStdString();
        if (*t.Button == 0)
            return;
        auto *button = win->findChild<QPushButton *>(QString::fromLatin1(t.Button));
        ASSERT_NE(button, nullptr) << t.Button;
        EXPECT_EQ(TfrmMain::ShortCutNote(*button), QString::fromLatin1(t.Note)) << t.Button;
    }
    // The settings dialog opened from the window and saved.
    void saveSettings()
    {
        bool saved = false;
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<TfrmEinstellungen *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->btnSave->click();
            saved = true;
        });
        win->Commands().miRegisterSettingsClick();
        ASSERT_TRUE(saved);
        win->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(win.get()));
    }
    void grab(const QString &name)
    {
        QCoreApplication::processEvents();
        const QString png = QDir(qEnvironmentVariable("KIVO_GRAB_DIR", s_dir->path())).filePath(name);
        ASSERT_TRUE(win->grab().save(png)) << png.toStdString();
        qInfo("shortcuts: %s", qPrintable(png));
    }
    std::unique_ptr<RecordingCommands> commands;
};

} // namespace

TEST_F(ShortCutTest, TheDefaultsReachTheirMenuItemsAndTheButtonsShowThem)
{
    startWithCommands();
    for (const Target &t : kDefaults)
        expectTarget(t);
    grab(QStringLiteral("shortcuts_default.png"));
}

TEST_F(ShortCutTest, StoredShortCutsReplaceTheDefaultsOnceTheSettingsAreSaved)
{
    startWithCommands();
    // stored after the start: the window keeps its shortcuts until the settings dialog saved
    setTill("SK_LOGOUT", shortcut::scShift | shortcut::scCtrl | 0x4C, "KASSE"); // Shift+Ctrl+L
    const struct
    {
        const char *Key;
        const char *Value;
        Target After;
    } cases[] = {
        {"SK_POS_LOESCHEN",
         "ALT+F9",
         {"miDeleteLastPosition", QKeySequence(Qt::ALT | Qt::Key_F9), "btnDeleteLastItem", "(Alt+F9)"}},
        {"SK_FERTIG_BON",
         "shift+ctrl+Enter",
         {"miFinishReceipt", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Return), "btnPay", "(Shift+Ctrl+Enter)"}},
        {"SK_AUSWAHL_KUNDE",
         "^F12",
         {"miSelectCustomer", QKeySequence(Qt::CTRL | Qt::Key_F12), "btnChangeCustomer", "(Ctrl+F12)"}},
        // an empty text and one that names no key leave the menu item without shortcut and the button without note
        {"SK_AUSWAHL_BARKUNDE", "", {"miSelectCashCustomer", QKeySequence(), "btnChangeCashCustomer", ""}},
        {"SK_PREIS_AENDERN", "ALT+Pos1", {"miChangePrice", QKeySequence(), "btnChangePrice", ""}},
        {"SK_STEUERCODE_AENDERN", "Hyper+S", {"miChangeVat", QKeySequence(), "", ""}},
    };
    for (const auto &c : cases)
        setTillText(c.Key, QString::fromLatin1(c.Value), "KASSE");
    for (const Target &t : kDefaults)
        expectTarget(t);

    saveSettings();
    expectTarget({"miLogout", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_L), "", ""});
    for (const auto &c : cases)
        expectTarget(c.After);
    // the others keep their defaults (F4, Alt+I)
    expectTarget(kDefaults[3]);
    expectTarget(kDefaults[19]);
    grab(QStringLiteral("shortcuts_stored.png"));

    // the stored combination runs the command, the default it replaced no longer does
    QTest::keyClick(win.get(), Qt::Key_F3, Qt::AltModifier);
    EXPECT_TRUE(commands->calls.isEmpty()) << commands->calls.join(u',').toStdString();
    QTest::keyClick(win.get(), Qt::Key_F12, Qt::ControlModifier);
    EXPECT_EQ(commands->calls, QStringList{QStringLiteral("SelectCustomer()")});
}

TEST_F(ShortCutTest, ACombinationPressedOnTheWindowRunsItsCommand)
{
    startWithCommands();
    // from the input line, where the cashier types, and from the window itself
    for (QWidget *w : {static_cast<QWidget *>(win->edInput), static_cast<QWidget *>(win.get())}) {
        commands->calls.clear();
        QTest::keyClick(w, Qt::Key_F3, Qt::AltModifier);
        EXPECT_EQ(commands->calls, QStringList{QStringLiteral("SelectCustomer()")});
    }
    EXPECT_EQ(modalsClosed, 0);
}
