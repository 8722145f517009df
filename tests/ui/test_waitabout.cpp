// The wait window, the about box and the component class helpers.
#include "ui/aboutform.h"
#include "ui/dialogwarten.h"
#include "ui/tools/kivo_tools.h"
#include "ui/vexabase.h"
#include "ui/vexabutton.h"
#include "ui/vexalabels.h"
#include "ui/vexapagecontrol.h"
#include "ui/vexapanels.h"

#include <QCoreApplication>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <stdexcept>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Neither the directory nor the save is checked, so a picture that cannot be written does not fail
// a test.
void SaveShot(QWidget &w, const QString &name)
{
    QDir().mkpath(QStringLiteral("/tmp/kivo-shots"));
    w.grab().save(QStringLiteral("/tmp/kivo-shots/%1.png").arg(name));
}

// sendEvent delivers at once, so the event may live on the stack. It passes the event filters on
// the widget before the widget's own handler. The returned flag tells whether the key was
// consumed: a key event starts out accepted and stays so when a filter swallows it.
bool SendKey(QWidget *w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    return press.isAccepted();
}

// Catches the web pages the program asks the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // URL handlers are registered for the whole process, and QDesktopServices calls them instead
    // of starting a browser. Both schemes are taken, so a web page opened during a test ends up in
    // the list.
    UrlCatcher()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    }
    // The handlers point at this object, so they must be gone before it is.
    ~UrlCatcher() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
    // Qt finds this method by the name given to setUrlHandler, so it must stay invokable and keep
    // both its name and its QUrl parameter.
    Q_INVOKABLE void open(const QUrl &url) { opened << url; }
    QList<QUrl> opened;
};

} // namespace

TEST(WaitWindow, ShowsTheCallersTextAndForgetsItWhenClosed)
{
    QWidget main;
    main.setGeometry(100, 100, 700, 500);
    // The main window has to be on screen with a known geometry, because the wait window is later
    // compared with its centre.
    main.show();
    TfrmWarten wait(&main);
    EXPECT_EQ(wait.windowTitle(), QStringLiteral("Bitte Warten"));
    EXPECT_TRUE(wait.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(wait.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(wait.size(), QSize(293, 188));

    wait.ShowInfo(QStringLiteral("Einen Moment bitte.\r\nBankleitzahlen werden importiert!"));
    EXPECT_TRUE(wait.isVisible());
    // The caller's CR LF arrives in the label as a single LF, so the expected text differs from
    // the one passed in.
    EXPECT_EQ(wait.lblInfo->text(), QStringLiteral("Einen Moment bitte.\nBankleitzahlen werden importiert!"));
    EXPECT_EQ(wait.pnlMain->Headline(), QStringLiteral("Bitte warten"));
    EXPECT_EQ(wait.pnlMain->Headtext(), QStringLiteral("Dieses Fenster schließt sich von alleine"));
    EXPECT_EQ(wait.frameGeometry().center(), main.frameGeometry().center());
    SaveShot(wait, QStringLiteral("wait"));

    wait.close();
    EXPECT_FALSE(wait.isVisible());
    // A plain show without ShowInfo reveals what the label still holds, which proves that closing
    // emptied it.
    wait.show();
    EXPECT_EQ(wait.lblInfo->text(), QString());
    wait.close();
}

TEST(WaitWindow, ScopeClosesTheWindowAlsoWhenTheStepFails)
{
    TfrmWarten shared;
    try {
        // The scope borrows this window: it shows it with the text and closes it at the end of the
        // block, but the object outlives the scope and can be examined afterwards.
        TWartenScope scope(&shared, QStringLiteral("Postleitzahlen werden importiert!"));
        EXPECT_TRUE(shared.isVisible());
        // Nothing after this line in the block runs, so only the scope's destructor can close the
        // window.
        throw std::runtime_error("Import fehlgeschlagen");
    } catch (const std::runtime_error &) {
    }
    EXPECT_FALSE(shared.isVisible());
    EXPECT_EQ(shared.lblInfo->text(), QString());

    // Without a shared window the scope makes and frees its own.
    QPointer<TfrmWarten> own;
    {
        TWartenScope scope(nullptr, QStringLiteral("Bitte warten"));
        // A QPointer turns null when its object is destroyed, so the check after the block tells a
        // freed window from one that is merely hidden.
        own = scope.Window();
        ASSERT_TRUE(own);
        EXPECT_TRUE(own->isVisible());
    }
    EXPECT_TRUE(own.isNull());
}

TEST(AboutBox, VersionPagesAndKeys)
{
    // The catcher must be in place before F12 is sent, otherwise the key would open a real page on
    // the desktop.
    UrlCatcher urls;
    TfrmAbout about;
    about.show();
    EXPECT_EQ(about.size(), QSize(521, 389));
    EXPECT_EQ(about.pAbout->currentWidget(), about.pInfo);
    EXPECT_EQ(about.lblVersionInfo->text(), QStringLiteral("Version ") + tools::GetAppVersion(false, true));
    EXPECT_TRUE(about.lblCopyright->text().endsWith(QString::number(QDate::currentDate().year())));
    EXPECT_FALSE(about.lblDeveloper->text().isEmpty());
    EXPECT_TRUE(about.btnChangelog->isVisible());
    SaveShot(about, QStringLiteral("about-info"));

    // F12 on the info page opens the change history; keys reach the form first, wherever the focus is.
    EXPECT_TRUE(SendKey(about.pAbout, Qt::Key_F12));
    // The fatal check protects the next line, since first() must not be called on an empty list.
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_EQ(urls.opened.first(), QUrl(TfrmAbout::ChangelogAddress()));

    about.pAbout->setCurrentWidget(about.pContact);
    EXPECT_FALSE(about.btnChangelog->isVisible());
    // Away from the info page F12 is still consumed but opens nothing, so the count stays at the 1
    // from the first press.
    EXPECT_TRUE(SendKey(about.pAbout, Qt::Key_F12));
    EXPECT_EQ(urls.opened.size(), 1);
    SaveShot(about, QStringLiteral("about-contact"));

    // Showing it again starts on the info page with the version written once.
    about.hide();
    about.show();
    // The box was hidden with the contact page in front, so this holds only if showing it switches
    // the page back.
    EXPECT_EQ(about.pAbout->currentWidget(), about.pInfo);
    EXPECT_TRUE(about.btnChangelog->isVisible());
    // The text is replaced at each show. Appending to the label would give a doubled version here.
    EXPECT_EQ(about.lblVersionInfo->text(), QStringLiteral("Version ") + tools::GetAppVersion(false, true));

    EXPECT_TRUE(SendKey(about.pAbout, Qt::Key_Escape));
    EXPECT_FALSE(about.isVisible());
}

TEST(VexaBase, FileInfoOfTheProgramAndOfOtherFiles)
{
    TVEXAFileInfo info;
    TVEXABase::GetFileInfo(QCoreApplication::applicationFilePath(), info);
    const tools::TVersionInfo v = tools::GetProgramVersionInfo();
    ASSERT_TRUE(v.Valid);
    const QString fourPart = QStringLiteral("%1.%2.%3.%4").arg(v.Major).arg(v.Minor).arg(v.Release).arg(v.Build);
    EXPECT_FALSE(info.FileType.isEmpty());
    EXPECT_EQ(info.FileVersion, fourPart);
    EXPECT_EQ(info.FileFunction, QStringLiteral("Application"));
    EXPECT_EQ(info.DebugBuild, bool(v.FileFlags & tools::VersionFlagDebug));
    EXPECT_EQ(info.PrivateBuild, bool(v.FileFlags & tools::VersionFlagPrivateBuild));
    EXPECT_TRUE(info.ProductBuild.startsWith(fourPart));
    // The chain mirrors the precedence of the suffixes: debug wins over special, special over
    // private, and a build with none of these flags has the bare number.
    if (info.DebugBuild)
        EXPECT_EQ(info.ProductBuild, fourPart + QStringLiteral(" DEBUG"));
    else if (info.SpecialBuild)
        EXPECT_EQ(info.ProductBuild, fourPart + QStringLiteral(" BETA"));
    else if (info.PrivateBuild)
        EXPECT_EQ(info.ProductBuild, fourPart + QStringLiteral(" TEST"));
    else
        EXPECT_EQ(info.ProductBuild, fourPart);

    // A file without version information: its type and nothing else.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bon.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Kassenbon\n");
    // Closing flushes the buffered text, so the file is complete on disk before it is examined.
    f.close();
    // The record still holds the program's values from above. Reusing it shows that GetFileInfo
    // clears old fields and flags for a file that has none.
    TVEXABase::GetFileInfo(path, info);
    EXPECT_FALSE(info.FileType.isEmpty());
    EXPECT_TRUE(info.FileVersion.isEmpty());
    EXPECT_TRUE(info.ProductBuild.isEmpty());
    EXPECT_TRUE(info.FileFunction.isEmpty());
    EXPECT_FALSE(info.DebugBuild || info.PrivateBuild || info.SpecialBuild || info.TestVersion || info.Patched ||
                 info.InfoInferred);
}

TEST(VexaBase, ScaledFactorAndRound)
{
    // The offscreen screen has 96 dots per inch; a form that does not scale always answers 1.
    QWidget form;
    EXPECT_DOUBLE_EQ(TVEXABase::GetScaledFactor(&form), 1.0);
    EXPECT_DOUBLE_EQ(TVEXABase::GetScaledFactor(), 1.0);
    form.setProperty("Scaled", false);
    EXPECT_DOUBLE_EQ(TVEXABase::GetScaledFactor(&form), 1.0);

    // As a double, 1.005 lies slightly below its decimal value, and times 100 it gives
    // 100.49999999999999. Simply rounding that product would yield 1.0, so Round has to make up
    // for the binary error.
    EXPECT_DOUBLE_EQ(TVEXABase::Round(1.005, 2), 1.01);
    // Halves go away from zero, so negative amounts mirror positive ones.
    EXPECT_DOUBLE_EQ(TVEXABase::Round(-1.005, 2), -1.01);
    // Rounding halves to the even neighbour would give 2 here.
    EXPECT_DOUBLE_EQ(TVEXABase::Round(2.5, 0), 3.0);
}

#include "test_waitabout.moc"
