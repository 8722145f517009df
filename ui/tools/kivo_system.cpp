// Version and caption texts, known folders, user and computer name, screen scale, shell open.
#include "ui/tools/kivo_tools.h"

#include "kivo_version.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMetaProperty>
#include <QMutex>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace kivo::tools {

namespace {

// Has the same category name as lcUi in ui/uilog.cpp, so one logging rule for "kivo.ui" governs
// both.
Q_LOGGING_CATEGORY(lcTools, "kivo.ui")

QMutex g_reporterMutex;
// Read and written only under g_reporterMutex; empty until SetShellErrorReporter installs one.
ShellErrorReporter g_reporter;

// cleanPath drops a trailing "/" except for the root, hence the test before adding one. An empty
// path would come out as "/", so callers must pass a non-empty one.
QString withTrailingSlash(const QString &path)
{
    QString p = QDir::cleanPath(path);
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

// An existing or newly made folder, with a trailing "/"; empty when it cannot be made.
QString ensureFolder(const QString &path)
{
    if (path.isEmpty())
        return QString();
    // mkpath also succeeds when the folder already exists, so repeated calls do no harm.
    if (!QDir().mkpath(path)) {
        qCWarning(lcTools) << "cannot create folder" << path;
        return QString();
    }
    return withTrailingSlash(QFileInfo(path).absoluteFilePath());
}

// The generic location carries no program name, which is why sharedFolder adds "/kivo/" itself.
QString dataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

bool isWritableFolder(const QString &path)
{
    const QFileInfo fi(path);
    return fi.isDir() && fi.isWritable();
}

// The rule of the shared folders: the variable, else the system folder when writable, else
// below the user's data folder.
QString sharedFolder(const char *variable, const QString &leaf)
{
    // A variable that is set decides alone: if its folder cannot be made, the result is empty and
    // the later choices are not tried.
    const QString fromEnv = qEnvironmentVariable(variable);
    if (!fromEnv.isEmpty())
        return ensureFolder(fromEnv);
    const QString system = QStringLiteral("/var/lib/kivo/") + leaf;
    if (isWritableFolder(system))
        return withTrailingSlash(system);
    const QString home = dataHome();
    // Without this check the path below would start at the root, as "/kivo/documents".
    if (home.isEmpty())
        return QString();
    return ensureFolder(home + QStringLiteral("/kivo/") + leaf);
}

void reportShellFailure(const QString &what)
{
    qCWarning(lcTools) << "shell open failed:" << what;
    // The reporter is copied under the lock and called after its release. It may run for long, as
    // with a message box, or install another reporter, which would deadlock on this non-recursive
    // mutex if it were still held.
    ShellErrorReporter reporter;
    {
        QMutexLocker lock(&g_reporterMutex);
        reporter = g_reporter;
    }
    if (reporter)
        reporter(QStringLiteral("Fehler"), QStringLiteral("Problem"));
}

bool hasUrlScheme(const QString &s)
{
    // "C:" is no scheme; real schemes have at least two letters ("http:", "mailto:", "file:").
    const qsizetype colon = s.indexOf(QLatin1Char(':'));
    // Also covers a text without a colon, where indexOf gives -1. A path such as "docs/a:b" passes
    // here but fails in the loop at the "/".
    if (colon < 2)
        return false;
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = s[i];
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                        (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                        (i > 0 && ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') ||
                                   c == QLatin1Char('-') || c == QLatin1Char('.')));
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

// ---- version ------------------------------------------------------------------------------------

TVersionInfo GetProgramVersionInfo()
{
    TVersionInfo info;
    info.Valid = true;
    info.Major = KIVO_VERSION_MAJOR;
    info.Minor = KIVO_VERSION_MINOR;
    info.Release = KIVO_VERSION_RELEASE;
    info.Build = KIVO_VERSION_BUILD;
    info.FileFlags = static_cast<quint32>(KIVO_VERSION_FILEFLAGS);
    info.FileFlagsMask = KIVO_VERSION_FILEFLAGSMASK;
    return info;
}

QString FormatAppVersion(const TVersionInfo &Info, bool ShortForm, bool WithBuild)
{
    if (!Info.Valid)
        return QStringLiteral("??");
    QString text;
    if (ShortForm)
        text = QStringLiteral("%1.%2.%3").arg(Info.Major).arg(Info.Minor).arg(Info.Release);
    else if (WithBuild)
        text = QStringLiteral("%1.%2.%3 Build %4").arg(Info.Major).arg(Info.Minor).arg(Info.Release).arg(Info.Build);
    else
        text = QStringLiteral("%1.%2.%3.%4").arg(Info.Major).arg(Info.Minor).arg(Info.Release).arg(Info.Build);
    if (Info.FileFlags & VersionFlagDebug)
        text += QStringLiteral(" DEBUG");
    if (Info.FileFlags & VersionFlagPrivateBuild)
        text += QStringLiteral(" PRIVATE");
    if (Info.FileFlags & VersionFlagSpecialBuild)
        text += QStringLiteral(" BETA");
    return text;
}

QString GetAppVersion(bool ShortForm, bool WithBuild)
{
    return FormatAppVersion(GetProgramVersionInfo(), ShortForm, WithBuild);
}

bool IsDebugBuild()
{
    const TVersionInfo info = GetProgramVersionInfo();
    return info.Valid && (info.FileFlags & VersionFlagDebug);
}

bool IsBetaBuild()
{
    const TVersionInfo info = GetProgramVersionInfo();
    return info.Valid && (info.FileFlags & VersionFlagSpecialBuild);
}

QString ApplicationTitle()
{
    return QStringLiteral(KIVO_PRODUCT_NAME);
}

QString FormCaption(const QString &Text)
{
    const QString bits = sizeof(void *) == 8 ? QStringLiteral("(64 Bit)") : QStringLiteral("(32 Bit)");
    return ApplicationTitle() + QLatin1Char(' ') + bits + QLatin1Char(' ') + GetAppVersion(false, true) +
           QStringLiteral(" | ") + Text;
}

void SetFormCaption(QObject *Form, const QString &Text)
{
    if (!Form)
        return;
    const QString caption = FormCaption(Text);
    // The property is looked up first because setProperty with an undeclared name would quietly
    // create a dynamic property and change no title. Widgets declare "windowTitle", QWindow
    // declares "title".
    const QMetaObject *meta = Form->metaObject();
    if (meta->indexOfProperty("windowTitle") >= 0)
        Form->setProperty("windowTitle", caption);
    else if (meta->indexOfProperty("title") >= 0)
        Form->setProperty("title", caption);
    else
        qCWarning(lcTools) << "SetFormCaption: object has no title" << Form;
}

// ---- system information ----------------------------------------------------------------------------

QString GetSpecialFolder(int Csidl)
{
    switch (Csidl) {
    case CSIDL_COMMON_DOCUMENTS:
        return sharedFolder("KIVO_COMMON_DOCUMENTS", QStringLiteral("documents"));
    case CSIDL_COMMON_APPDATA:
        return sharedFolder("KIVO_COMMON_APPDATA", QStringLiteral("appdata"));
    case CSIDL_LOCAL_APPDATA:
        return ensureFolder(dataHome());
    default:
        qCWarning(lcTools) << "GetSpecialFolder: unknown folder" << Csidl;
        return QString();
    }
}

QString GetWindowsUserName()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no limit, so a fixed size takes over.
    if (size < 1024)
        size = 16384;
    std::vector<char> buffer(static_cast<size_t>(size));
    passwd pw{};
    passwd *found = nullptr;
    // getpwuid_r returns 0 even when there is no entry; only found tells the two apart. The name
    // lies inside buffer and is copied into the QString before buffer goes away.
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    // No entry in the user database (containers): the login name the session gives.
    QString name = qEnvironmentVariable("LOGNAME");
    if (name.isEmpty())
        name = qEnvironmentVariable("USER");
    return name;
}

QString GetComputerNameStr()
{
    QString host = QSysInfo::machineHostName();
    // The domain goes first, then the length is cut: "pos-terminal-vienna-2.lan" gives
    // "pos-terminal-vi". Hosts that differ only after the 15th character get the same name.
    const qsizetype dot = host.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        host.truncate(dot);
    return host.left(15);
}

double GetDpiFactor()
{
    // A program with only a QCoreApplication, or with none yet, has no screens to ask.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return 1.0;
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1.0;
    // Knows just the two steps: 144 dots per inch gives 1.0 here, while TVEXABase::GetScaledFactor
    // would give 1.5.
    return qRound(screen->logicalDotsPerInchX()) == 120 ? 1.25 : 1.0;
}

// ---- shell open ------------------------------------------------------------------------------------

void SetShellErrorReporter(ShellErrorReporter Reporter)
{
    // An empty function removes the reporter. A failure report that has already taken its copy
    // still calls the old one.
    QMutexLocker lock(&g_reporterMutex);
    g_reporter = std::move(Reporter);
}

// Tries in this order: an address by its scheme, an existing executable file, a bare name on the
// search path, and last the desktop's handler for existing documents and folders. Each failing way
// out reports once and returns false. True means that the program or handler was started, not that
// it finished well.
bool ShellExecuteOpen(const QString &FileName, const QString &Parameters, const QString &Directory)
{
    const QString name = FileName.trimmed();
    if (name.isEmpty()) {
        reportShellFailure(QStringLiteral("no file name"));
        return false;
    }
    // Parameters and Directory play no part for an address.
    if (hasUrlScheme(name)) {
        const QUrl url(name);
        if (url.isValid() && QDesktopServices::openUrl(url))
            return true;
        reportShellFailure(name);
        return false;
    }

    QString path = name;
    // With an empty Directory a relative name stays relative to the current folder.
    if (QFileInfo(path).isRelative() && !Directory.isEmpty())
        path = QDir(Directory).filePath(path);
    const QFileInfo fi(path);
    QString program;
    if (fi.exists()) {
        // Folders usually carry the executable bit too; isFile keeps them out, so they reach the
        // desktop's handler below. A file without the bit goes the same way.
        if (fi.isFile() && fi.isExecutable())
            program = fi.absoluteFilePath();
    } else if (!name.contains(QLatin1Char('/'))) {
        // Searches for name, not path, because path may already have Directory in front.
        program = QStandardPaths::findExecutable(name); // a program on the search path
    }

    if (!program.isEmpty()) {
        // Double quotes hold an argument together: /p "My File.pdf" becomes the two arguments /p
        // and My File.pdf.
        const QStringList arguments = QProcess::splitCommand(Parameters);
        // An empty folder keeps the current one, as the shell does.
        if (QProcess::startDetached(program, arguments, Directory))
            return true;
        reportShellFailure(program);
        return false;
    }
    if (fi.exists() && QDesktopServices::openUrl(QUrl::fromLocalFile(fi.absoluteFilePath())))
        return true;
    reportShellFailure(path);
    return false;
}

} // namespace kivo::tools
