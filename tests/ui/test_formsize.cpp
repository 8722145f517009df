// The form-geometry store: round trips through the registry file at different screen scales, maximised
// windows, the fit to the desktop, and the faults it reports.
#include "ui/formsize.h"
#include "ui/tools/kivo_tools.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Every test keeps its registry file in a folder of its own.
class FormSizeTest : public ::testing::Test
{
protected:
    // Points XDG_CONFIG_HOME at the temporary folder, so that the registry file of TFormSize lies
    // there and the user's own settings stay untouched. This has to happen before a test makes its
    // first form or asks for the file name. Each test starts without stored geometry, as the
    // folder is new.
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FOldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", FDir.path().toLocal8Bit());
    }
    // Puts the variable back for the tests that follow in the same process. An empty saved value
    // stands for a variable that was not set, so it is removed rather than set to nothing.
    void TearDown() override
    {
        if (FOldConfig.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", FOldConfig);
    }

    // A window as the till makes its address window: registry store, one key per window, user and computer.
    static std::unique_ptr<QWidget> Form(TFormSize *&store, double scale)
    {
        auto form = std::make_unique<QWidget>();
        form->setObjectName(QStringLiteral("frmAddress"));
        // The form owns the store as its child. The pointer handed to the caller is therefore
        // valid only while the form lives, and destroying the form takes the store along after it
        // has saved.
        store = new TFormSize(form.get());
        store->SetLocation(plRegistry);
        store->SetSaveName(QStringLiteral("\\SOFTWARE\\Kivo-Office\\Forms"));
        store->SetSaveKey(QStringLiteral("POSAddressForm"));
        store->SetSaveUser(true);
        store->SetSaveMachine(true);
        // A fixed factor takes the place of the real screen's scale, so the expected numbers hold
        // on any display.
        store->SetScaleProvider([scale](const QRect &) { return scale; });
        return form;
    }

    // The group as it stands in the file: the save name without its leading backslash, then the
    // section of key, user and computer. It must match what Form() sets up, or Stored() looks in
    // the wrong place.
    static QString Group()
    {
        return QStringLiteral("SOFTWARE\\Kivo-Office\\Forms\\POSAddressForm-") + tools::GetWindowsUserName() + u'-' +
               tools::GetComputerNameStr();
    }

    // Reads the file with settings of its own instead of asking the store, so it checks what was
    // really written. A missing key gives an empty text.
    static QString Stored(const QString &key)
    {
        QSettings s(TFormSize::RegistryFileName(), QSettings::IniFormat);
        s.beginGroup(Group());
        return s.value(key).toString();
    }

    QTemporaryDir FDir;
    QByteArray FOldConfig;
};

} // namespace

TEST_F(FormSizeTest, SectionIsKeyUserAndComputer)
{
    TFormSize *store = nullptr;
    auto form = Form(store, 1.0);
    EXPECT_EQ(store->SectionName(),
              QStringLiteral("POSAddressForm-") + tools::GetWindowsUserName() + u'-' + tools::GetComputerNameStr());
    // Without the computer its separator goes too, so the section ends with the user name.
    store->SetSaveMachine(false);
    EXPECT_EQ(store->SectionName(), QStringLiteral("POSAddressForm-") + tools::GetWindowsUserName());
    EXPECT_EQ(TFormSize::Version(), QStringLiteral("1.5.0.0"));
    EXPECT_TRUE(TFormSize::RegistryFileName().startsWith(FDir.path()));
}

TEST_F(FormSizeTest, RoundTripAtScaleFactors)
{
    // Sizes are divided by the scale on saving and multiplied by it on loading. Saved at 1.25, 500
    // x 375 is stored as 400 x 300, and loading at 1.0 restores 400 x 300. The position 20, 30 is
    // the same in all cases, so it is not scaled.
    struct Case
    {
        double saveScale;
        double loadScale;
        QSize shown;
        QSize storedSize;
        QSize restored;
    };
    const Case cases[] = {
        {1.0, 1.0, {400, 300}, {400, 300}, {400, 300}},
        {1.25, 1.25, {500, 375}, {400, 300}, {500, 375}},
        {1.25, 1.0, {500, 375}, {400, 300}, {400, 300}},
        {1.0, 1.25, {400, 300}, {400, 300}, {500, 375}},
        // Halves go to the even neighbour: 401 / 2 = 200.5 becomes 200, 403 / 2 = 201.5 becomes 202.
        {2.0, 2.0, {401, 403}, {200, 202}, {400, 404}},
    };
    for (const Case &c : cases) {
        TFormSize *store = nullptr;
        {
            auto form = Form(store, c.saveScale);
            form->show();
            // Moving and resizing come after show(): from the second case on the file already
            // holds geometry, and the first show would load it over values set earlier.
            form->move(20, 30);
            form->resize(c.shown);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
            // Leaving the window (its destruction) saves.
        }
        EXPECT_EQ(Stored(QStringLiteral("Left")), QStringLiteral("20"));
        EXPECT_EQ(Stored(QStringLiteral("Top")), QStringLiteral("30"));
        // Right and Bottom are stored as edges, the unscaled position plus the scaled size. In the
        // last case that is 20 + 200 = 220 and 30 + 202 = 232.
        EXPECT_EQ(Stored(QStringLiteral("Right")), QString::number(20 + c.storedSize.width()));
        EXPECT_EQ(Stored(QStringLiteral("Bottom")), QString::number(30 + c.storedSize.height()));
        EXPECT_EQ(Stored(QStringLiteral("Maximized")), QStringLiteral("0"));

        auto again = Form(store, c.loadScale);
        QSignalSpy loaded(store, &TFormSize::OnLoaded);
        // A size that no case expects, so that a load that does nothing cannot pass.
        again->resize(100, 100);
        again->show(); // the first show loads
        EXPECT_EQ(loaded.count(), 1);
        EXPECT_EQ(again->pos(), QPoint(20, 30)) << c.saveScale << "->" << c.loadScale;
        EXPECT_EQ(again->size(), c.restored) << c.saveScale << "->" << c.loadScale;
        again->hide();
        again->show(); // only the first show loads
        EXPECT_EQ(loaded.count(), 1);
    }
}

TEST_F(FormSizeTest, ExplicitSaveAndLoadWithoutPositionKeepTheSizeAlone)
{
    // This form is built without Form() because it leaves out user and computer; its section is
    // the bare key.
    auto form = std::make_unique<QWidget>();
    auto *store = new TFormSize(form.get());
    store->SetLocation(plRegistry);
    store->SetSaveName(QStringLiteral("\\SOFTWARE\\Kivo-Office\\Forms"));
    store->SetSaveKey(QStringLiteral("POSArticleForm"));
    store->SetScaleProvider([](const QRect &) { return 1.0; });
    store->SetSavePosition(false);
    form->setGeometry(40, 50, 300, 200);
    QSignalSpy saved(store, &TFormSize::OnSaved);
    // SaveFormSettings writes position and size whatever the flags say.
    store->SaveFormSettings();
    EXPECT_EQ(saved.count(), 1);
    QSettings s(TFormSize::RegistryFileName(), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("SOFTWARE\\Kivo-Office\\Forms\\POSArticleForm"));
    EXPECT_EQ(s.value(QStringLiteral("Left")).toString(), QStringLiteral("40"));
    // The right edge is 40 + 300 = 340. With the position switched off it is still written as an
    // edge and not as the width.
    EXPECT_EQ(s.value(QStringLiteral("Right")).toString(), QStringLiteral("340"));
    s.endGroup();
    EXPECT_FALSE(store->SavePosition());

    // Written by another version without position: Right and Bottom are the size.
    s.beginGroup(QStringLiteral("SOFTWARE\\Kivo-Office\\Forms\\POSSizeOnly"));
    s.setValue(QStringLiteral("Right"), QStringLiteral("250"));
    s.setValue(QStringLiteral("Bottom"), QStringLiteral("150"));
    s.endGroup();
    // Writes the values out to the file before the other form's store reads them.
    s.sync();
    auto other = std::make_unique<QWidget>();
    auto *sizeOnly = new TFormSize(other.get());
    sizeOnly->SetLocation(plRegistry);
    sizeOnly->SetSaveName(QStringLiteral("\\SOFTWARE\\Kivo-Office\\Forms"));
    sizeOnly->SetSaveKey(QStringLiteral("POSSizeOnly"));
    sizeOnly->SetSavePosition(false);
    sizeOnly->SetScaleProvider([](const QRect &) { return 1.0; });
    other->setGeometry(10, 20, 100, 100);
    other->show();
    // With no Left and Top stored, 250 and 150 are taken as width and height, not as edges; edges
    // would give 240 x 130. The position 10, 20 stays.
    EXPECT_EQ(other->geometry(), QRect(10, 20, 250, 150));
}

TEST_F(FormSizeTest, MaximisedWindowOpensMaximisedOnItsScreen)
{
    TFormSize *store = nullptr;
    {
        auto form = Form(store, 1.5);
        form->setGeometry(30, 30, 300, 200);
        form->showMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // Saves while the window is still maximised, so the flag is checked without depending on
        // how the window is torn down.
        store->SaveFormSettings();
    }
    EXPECT_EQ(Stored(QStringLiteral("Maximized")), QStringLiteral("1"));

    // Another scale and another geometry than at saving; the first show must still bring back the
    // maximised state.
    auto again = Form(store, 1.0);
    again->setGeometry(10, 10, 200, 100);
    again->show();
    EXPECT_TRUE(again->isMaximized());
}

TEST_F(FormSizeTest, StoredPositionIsFittedToTheDesktop)
{
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    struct Case
    {
        QRect stored; // left, top, width, height in 96-dpi units
        QPoint expected;
    };
    // QRect::right() is left + width - 1, so right() - 99 leaves room for 100 pixels. On a desktop
    // 800 wide that starts at 0, the stored left edge is 700, a window 200 wide would stick out by
    // 100, and it is moved to 600. Likewise bottom() - 49 leaves 50 of 100 pixels, and the window
    // moves up by 50. The last case already fits and stays.
    const Case cases[] = {
        {{desktop.right() - 99, 10, 200, 100}, {desktop.left() + desktop.width() - 200, 10}},
        {{-50, 20, 200, 100}, {desktop.left(), 20}},
        {{30, desktop.bottom() - 49, 200, 100}, {30, desktop.top() + desktop.height() - 100}},
        {{30, -40, 200, 100}, {30, desktop.top()}},
        {{30, 40, 200, 100}, {30, 40}},
    };
    for (const Case &c : cases) {
        {
            // The inner block ends the life of these settings, which writes them to the file
            // before the store loads.
            QSettings s(TFormSize::RegistryFileName(), QSettings::IniFormat);
            s.beginGroup(Group());
            s.setValue(QStringLiteral("Left"), QString::number(c.stored.left()));
            s.setValue(QStringLiteral("Top"), QString::number(c.stored.top()));
            // Left plus width, because QRect::right() would be one less than the edge the store
            // expects.
            s.setValue(QStringLiteral("Right"), QString::number(c.stored.left() + c.stored.width()));
            s.setValue(QStringLiteral("Bottom"), QString::number(c.stored.top() + c.stored.height()));
            s.setValue(QStringLiteral("Maximized"), QStringLiteral("0"));
        }
        TFormSize *store = nullptr;
        auto form = Form(store, 1.0);
        store->LoadFormSettings();
        EXPECT_EQ(form->pos(), c.expected) << c.stored.left() << "," << c.stored.top();
        // Fitting moves the window but never shrinks it here.
        EXPECT_EQ(form->size(), c.stored.size());
    }
}

TEST_F(FormSizeTest, NothingStoredMovesNothingButStillReportsLoaded)
{
    TFormSize *store = nullptr;
    auto form = Form(store, 1.0);
    form->setGeometry(60, 70, 320, 240);
    QSignalSpy loaded(store, &TFormSize::OnLoaded);
    store->LoadFormSettings();
    // The signal means that loading is finished, not that something was found.
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(form->geometry(), QRect(60, 70, 320, 240));

    // A stored value that is no number counts as missing.
    {
        QSettings s(TFormSize::RegistryFileName(), QSettings::IniFormat);
        s.beginGroup(Group());
        s.setValue(QStringLiteral("Left"), QStringLiteral("links"));
        s.setValue(QStringLiteral("Top"), QStringLiteral("80"));
        s.setValue(QStringLiteral("Right"), QStringLiteral("rechts"));
        s.setValue(QStringLiteral("Bottom"), QStringLiteral("380"));
    }
    store->LoadFormSettings();
    // Each edge falls back on its own: Left stays 60 and the width 320, while Top becomes 80 and
    // the height 380 - 80 = 300.
    EXPECT_EQ(form->geometry(), QRect(60, 80, 320, 300));

    // Without a key nothing is read or written.
    store->SetSaveKey(QString());
    QSignalSpy saved(store, &TFormSize::OnSaved);
    store->SaveFormSettings();
    // The missing signal shows that the save was skipped, since a real save reports OnSaved.
    EXPECT_EQ(saved.count(), 0);
}

TEST_F(FormSizeTest, IniFileStoreAndItsWriteFailure)
{
    auto form = std::make_unique<QWidget>();
    // The name is given before the store is made, because the default save key is expected to be
    // the form's object name.
    form->setObjectName(QStringLiteral("frmTest"));
    auto *store = new TFormSize(form.get());
    EXPECT_EQ(store->Location(), plIniFile);
    EXPECT_EQ(store->SaveKey(), QStringLiteral("frmTest"));
    store->SetScaleProvider([](const QRect &) { return 1.0; });
    const QString ini = FDir.filePath(QStringLiteral("FORM.INI"));
    store->SetSaveName(ini);
    form->setGeometry(11, 12, 130, 140);
    store->SaveFormSettings();
    QSettings s(ini, QSettings::IniFormat);
    // The section is the save key alone, and the bottom edge is 12 + 140 = 152.
    EXPECT_EQ(s.value(QStringLiteral("frmTest/Bottom")).toString(), QStringLiteral("152"));

    // A file that cannot be written is reported, not passed over.
    store->SetSaveName(QStringLiteral("/proc/kivo-not-writable/FORM.INI"));
    QSignalSpy error(store, &TFormSize::OnError);
    store->SaveFormSettings();
    // This has to be an ASSERT: the next line takes the first signal's first argument, which does
    // not exist if nothing was reported.
    ASSERT_EQ(error.count(), 1);
    EXPECT_TRUE(error.at(0).at(0).toString().contains(QStringLiteral("FORM.INI")));
}

TEST_F(FormSizeTest, OwnerMustBeAWindowWithOneStore)
{
    QWidget form;
    // Declared after the form, so it is destroyed first and takes itself off its parent; the form
    // then does not delete an object on the stack.
    QWidget child(&form);
    try {
        TFormSize bad(&child);
        FAIL() << "a child control is no form";
    } catch (const EFormSizeError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Control parent must be a form!"));
    }
    EXPECT_THROW(TFormSize(nullptr), EFormSizeError);
    // The form takes ownership of this store, so nothing has to delete it.
    new TFormSize(&form);
    try {
        TFormSize second(&form);
        FAIL() << "a second store on one form";
    } catch (const EFormSizeError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The form already contains a TFormSize component"));
    }
    // The refused second store must not stay behind as a child of the form.
    EXPECT_EQ(form.findChildren<TFormSize *>().size(), 1);
}
