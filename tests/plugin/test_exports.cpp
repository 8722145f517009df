// kivofind as the back office loads it: the exported symbols, the info and init calls, the command dispatch and
// the result text, all through our test host, which loads the built library with dlopen.
#include "tests/plugin/host/kivofindhost.h"

#include <QComboBox>
#include <QDialog>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

using kivo::test::TKivoFindHost;

namespace {

const QString kLibrary = QStringLiteral(KIVOFIND_LIBRARY);

void Confirm(QDialog *dialog)
{
    TKivoFindHost::Click(dialog, dialog->findChild<QWidget *>(QStringLiteral("BitBtn1"))
                                     ? QStringLiteral("BitBtn1")
                                     : QStringLiteral("KIVOToolbutton1"));
}

void Cancel(QDialog *dialog)
{
    TKivoFindHost::Click(dialog, QStringLiteral("KIVOToolbutton2"));
}

TEST(PluginExports, OnlyTheThreeEntryPointsAreVisible)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), kLibrary});
    ASSERT_TRUE(nm.waitForFinished(30000));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    QSet<QString> names;
    const QStringList lines = QString::fromLocal8Bit(nm.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (!parts.isEmpty())
            names.insert(parts.last());
    }
    EXPECT_EQ(names, (QSet<QString>{QStringLiteral("KivoPluginInfo"), QStringLiteral("KivoPluginInit"),
                                    QStringLiteral("KivoPluginExecCmd")}));
}

TEST(PluginExports, InfoFillsTheFiveSlots)
{
    TKivoFindHost host(kLibrary);
    ASSERT_TRUE(host.Loaded()) << host.LoadError().toStdString();
    quint32 extra[3] = {0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC};
    const TPluginInfo info = host.Info(extra);
    EXPECT_EQ(QString::fromUtf16(info.Name), QStringLiteral("Suche-Plugin"));
    EXPECT_EQ(QString::fromUtf16(info.Vendor), QStringLiteral("KIVO"));
    EXPECT_EQ(info.Number, 1000);
    EXPECT_EQ(QString::fromUtf16(info.Product), QStringLiteral("KIVO-OFFICE"));
    EXPECT_EQ(QString::fromUtf16(info.Marker), QStringLiteral("***"));
    static_assert(sizeof(TPluginInfo) == 5 * sizeof(void *));
    // The plug-in gives the extra record no values: the host's stay.
    EXPECT_EQ(extra[0], 0xAAAAAAAAu);
    EXPECT_EQ(extra[1], 0xBBBBBBBBu);
    EXPECT_EQ(extra[2], 0xCCCCCCCCu);
}

TEST(PluginExports, SlotsAreZeroUntilInitAndInitReplacesThem)
{
    TKivoFindHost host(kLibrary);
    ASSERT_TRUE(host.Loaded());
    // Before Init no callback is called at all: the dialog opens with its defaults.
    TKivoFindHost::Run run = host.Exec(100, 110, Cancel);
    EXPECT_TRUE(run.DialogSeen);
    EXPECT_FALSE(run.Result);
    EXPECT_TRUE(host.Calls.isEmpty()) << host.Calls.join(QLatin1Char(' ')).toStdString();

    host.Init(true);
    host.Exec(100, 110, Cancel);
    EXPECT_TRUE(host.Calls.contains(QStringLiteral("3:MAIN\\ARTIKEL\\USERFELDER|AKTIV")));
    EXPECT_TRUE(host.Calls.contains(QStringLiteral("19:ARTIKEL\\SUCHE|DATA")));
    EXPECT_TRUE(host.Calls.contains(QStringLiteral("18:ARTIKEL\\SUCHE|DATA")));

    // A second Init without the setting slots replaces all 20: slots 1 and 3 are zero again and not called.
    host.Calls.clear();
    host.Init(false);
    host.Exec(100, 110, Cancel);
    EXPECT_EQ(host.Calls,
              (QStringList{QStringLiteral("19:ARTIKEL\\SUCHE|DATA"), QStringLiteral("18:ARTIKEL\\SUCHE|DATA")}));
}

TEST(PluginExports, UnknownCommandsDoNothing)
{
    TKivoFindHost host(kLibrary);
    ASSERT_TRUE(host.Loaded());
    host.Init();
    const std::pair<int, int> pairs[] = {{100, 111}, {200, 110}, {110, 100}, {0, 0}, {-1, 210}, {210, 200}};
    for (const auto &[a, b] : pairs) {
        bool seen = false;
        const TKivoFindHost::Run run = host.Exec(a, b, [&](QDialog *d) {
            seen = true;
            Cancel(d);
        });
        EXPECT_FALSE(run.Result) << a << "," << b;
        EXPECT_FALSE(run.TextWritten) << a << "," << b;
        EXPECT_FALSE(run.DialogSeen || seen) << a << "," << b;
    }
    EXPECT_TRUE(host.Calls.isEmpty());
}

TEST(PluginExports, ConfirmedSearchHandsOutTheConditionUntilTheNextConfirmedOne)
{
    TKivoFindHost host(kLibrary);
    ASSERT_TRUE(host.Loaded());
    host.Init();
    const TKivoFindHost::Run first = host.Exec(100, 110, [](QDialog *d) {
        TKivoFindHost::SetRow(d, 1, 1, QStringLiteral("2000"), QStringLiteral("3000"));
        TKivoFindHost::SetRow(d, 2, 32, QStringLiteral("A*"), QString(), -1, 0);
        Confirm(d);
    });
    ASSERT_TRUE(first.Result) << first.DialogSeen << first.Messages.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(first.TextWritten);
    EXPECT_EQ(first.Text, QStringLiteral("(ARTIKEL.ARTNUM>='2000' AND ARTIKEL.ARTNUM<='3000')\r\n"
                                         " AND (ARTIKEL.KURZNAME LIKE'A%')"));

    // A cancelled search leaves the text where the first pointer shows it.
    const TKivoFindHost::Run cancelled = host.Exec(200, 210, Cancel);
    EXPECT_FALSE(cancelled.Result);
    EXPECT_FALSE(cancelled.TextWritten);
    EXPECT_EQ(QString::fromUtf16(first.Pointer), first.Text);

    // The next confirmed search replaces it.
    const TKivoFindHost::Run second = host.Exec(200, 210, [](QDialog *d) {
        TKivoFindHost::SetRow(d, 1, 44, QStringLiteral("Meier"));
        Confirm(d);
    });
    ASSERT_TRUE(second.Result);
    EXPECT_EQ(second.Text, QStringLiteral("(ADRESSEN.NAME1 LIKE'Meier')"));
}

TEST(PluginExports, ConfirmedSearchWithoutRowsHandsOutAnEmptyText)
{
    TKivoFindHost host(kLibrary);
    ASSERT_TRUE(host.Loaded());
    host.Init();
    const TKivoFindHost::Run run = host.Exec(200, 210, Confirm);
    EXPECT_TRUE(run.Result);
    EXPECT_TRUE(run.TextWritten);
    EXPECT_EQ(run.Text, QString());
}

TEST(PluginExports, UserFieldCaptionsComeFromTheHostSettings)
{
    const auto captions = [](TKivoFindHost &host, int cmdA, int cmdB, const QString &list) {
        QStringList items;
        host.Exec(cmdA, cmdB, [&](QDialog *d) {
            if (auto *box = d->findChild<QComboBox *>(list))
                for (int i = 0; i < box->count(); ++i)
                    items << box->itemText(i);
            Cancel(d);
        });
        return items;
    };
    {
        TKivoFindHost host(kLibrary);
        ASSERT_TRUE(host.Loaded());
        host.SettingFlags[QStringLiteral("MAIN\\ARTIKEL\\USERFELDER|AKTIV")] = true;
        host.SettingFlags[QStringLiteral("MAIN\\ARTIKEL\\USERFELDER|FELD01_AKTIV")] = true;
        host.SettingStrings[QStringLiteral("MAIN\\ARTIKEL\\USERFELDER|FELD01")] = QStringLiteral("Farbe");
        host.SettingFlags[QStringLiteral("MAIN\\ARTIKEL\\USERFELDER|FELD03_AKTIV")] = true;
        host.SettingFlags[QStringLiteral("MAIN\\ADRESSEN\\USERFELDER|AKTIV")] = true;
        host.SettingFlags[QStringLiteral("MAIN\\ADRESSEN\\USERFELDER|FELD10_AKTIV")] = true;
        host.SettingStrings[QStringLiteral("MAIN\\ADRESSEN\\USERFELDER|FELD10")] = QStringLiteral("Hobby");
        host.Init(true);
        const QStringList art = captions(host, 100, 110, QStringLiteral("JvCB1"));
        ASSERT_EQ(art.size(), 55);
        EXPECT_EQ(art[4], QStringLiteral("Farbe"));
        EXPECT_EQ(art[5], QStringLiteral("Benutzerfeld 02"));
        EXPECT_EQ(art[6], QStringLiteral("???"));
        const QStringList adr = captions(host, 200, 210, QStringLiteral("JvNoCB5"));
        ASSERT_EQ(adr.size(), 75);
        EXPECT_EQ(adr[15], QStringLiteral("Hobby"));
        EXPECT_EQ(adr[6], QStringLiteral("Benutzerfeld 01"));
    }
    {
        // Slots 1 and 3 zero: the default captions, even though the host has captions.
        TKivoFindHost host(kLibrary);
        ASSERT_TRUE(host.Loaded());
        host.SettingFlags[QStringLiteral("MAIN\\ARTIKEL\\USERFELDER|AKTIV")] = true;
        host.SettingFlags[QStringLiteral("MAIN\\ARTIKEL\\USERFELDER|FELD01_AKTIV")] = true;
        host.SettingStrings[QStringLiteral("MAIN\\ARTIKEL\\USERFELDER|FELD01")] = QStringLiteral("Farbe");
        host.Init(false);
        EXPECT_EQ(captions(host, 100, 110, QStringLiteral("JvCB1")).value(4), QStringLiteral("Benutzerfeld 01"));
    }
}

TEST(PluginExports, AFailureInsideACommandAnswersFalse)
{
    TKivoFindHost host(kLibrary);
    ASSERT_TRUE(host.Loaded());
    host.Init();
    host.ThrowInReadUserString = true;
    const TKivoFindHost::Run run = host.Exec(100, 110, Confirm);
    EXPECT_FALSE(run.Result);
    EXPECT_FALSE(run.TextWritten);
    EXPECT_FALSE(run.DialogSeen);
    // The plug-in stays usable; a failing store of the layout at closing is logged and the search still counts.
    host.ThrowInReadUserString = false;
    host.ThrowInWriteUserString = true;
    const TKivoFindHost::Run confirmed = host.Exec(100, 110, Confirm);
    EXPECT_TRUE(confirmed.Result);
    EXPECT_TRUE(confirmed.TextWritten);
}

struct HostRun
{
    bool finished = false, crashed = false;
    int exitCode = -1;
    QString out, err;
};

// Runs the plain test host (no application object of its own, as a host that is no Qt program).
HostRun RunPlainHost(const QStringList &args)
{
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(KIVOFIND_HOST), QStringList{kLibrary} + args);
    HostRun run;
    run.finished = host.waitForFinished(60000);
    run.crashed = host.exitStatus() == QProcess::CrashExit;
    run.exitCode = host.exitCode();
    run.out = QString::fromUtf8(host.readAllStandardOutput());
    run.err = QString::fromUtf8(host.readAllStandardError());
    return run;
}

// A host without an application object of its own: the plug-in makes one for the search and removes it again
// when it is unloaded.
TEST(PluginExports, MakesItsOwnApplicationForAHostWithoutOne)
{
    const HostRun run = RunPlainHost({QStringLiteral("100"), QStringLiteral("110"), QStringLiteral("ok")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("app-before=0\ndialog=1\nresult=1\ntext=(ARTIKEL.ARTNUM LIKE'A%')\n"
                                      "app-during=1\napp-after=0\n"));
}

// The first call of such a host comes from a second thread: the plug-in makes no application there, answers false
// and leaves the text alone; the host's next call from its main thread opens the search as usual, and the process
// ends cleanly.
TEST(PluginExports, MakesNoApplicationOnAThreadOtherThanTheMainOne)
{
    const HostRun run =
        RunPlainHost({QStringLiteral("100"), QStringLiteral("110"), QStringLiteral("ok"), QStringLiteral("thread")});
    ASSERT_TRUE(run.finished);
    EXPECT_FALSE(run.crashed) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("app-before=0\nthread-result=0\nthread-text-written=0\nthread-app=0\n"
                                      "dialog=1\nresult=1\ntext=(ARTIKEL.ARTNUM LIKE'A%')\napp-during=1\n"
                                      "app-after=0\n"));
}

} // namespace
