/*
 * Appends error reports with time, versions, message and backtrace to one text file per user.
 * Fatal signals reach onSignal, which writes piecewise with write() from buffers filled
 * beforehand; std::terminate and exceptions handed to reportEscapedException go through
 * writeReport, which builds the text with Qt. The setters and install() fill the shared buffers
 * under g_mutex, while the signal path reads them without locking. install() creates the report
 * folder and sets the handlers; the signal path creates no folder, so a path set after install()
 * needs one that exists.
 */
#include "crashreport.h"

#include "kivo_version.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcCrash, "kivo.crash")

namespace kivo::crash {

namespace {

// What the signal handler needs is kept ready in fixed buffers: it may not allocate.
constexpr size_t kText = 512;
char g_path[4096];
char g_program[kText];
char g_server[kText];
// sig_atomic_t, since these flags are read and written inside a signal handler.
volatile sig_atomic_t g_reportWritten = 0;
volatile sig_atomic_t g_inHandler = 0;
// Guards the text buffers and the listener. onSignal does not take it: the signal may have
// interrupted the very thread that holds it. It is not recursive, so code holding it must not call
// reportPath() or a setter.
std::mutex g_mutex;
std::function<void(const QString &, const QString &)> g_listener;

// Cuts src to size - 1 bytes and always terminates it; size must be at least 1. An empty src
// leaves an empty string, which the readers of these buffers take as "not set".
void copyTo(char *dst, size_t size, const QByteArray &src)
{
    const size_t n = std::min(size - 1, size_t(src.size()));
    std::memcpy(dst, src.constData(), n);
    dst[n] = '\0';
}

// Empty when there is no local application data folder (no absolute $XDG_DATA_HOME and no home folder): the
// report then has no place, never the filesystem root or the working directory.
QString defaultPath()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME counts as unset. With HOME=/home/u the result is then
    // /home/u/.local/share/Kivo-Office/bugreport.txt.
    if (!QDir::isAbsolutePath(base)) {
        const QString home = qEnvironmentVariable("HOME");
        if (!QDir::isAbsolutePath(home))
            return QString();
        base = home + QStringLiteral("/.local/share");
    }
    return base + QStringLiteral("/Kivo-Office/bugreport.txt");
}

// The caller holds g_mutex. Only empty buffers are filled, so values set earlier stay, and setting
// an empty one brings the default back at the next call.
void ensureDefaults()
{
    if (g_program[0] == '\0')
        copyTo(g_program, kText,
               QByteArrayLiteral(KIVO_PRODUCT_NAME " ") + QByteArray::number(KIVO_VERSION_MAJOR) + '.' +
                   QByteArray::number(KIVO_VERSION_MINOR) + '.' + QByteArray::number(KIVO_VERSION_RELEASE) + '.' +
                   QByteArray::number(KIVO_VERSION_BUILD));
    if (g_path[0] == '\0')
        copyTo(g_path, sizeof g_path, QFile::encodeName(defaultPath()));
}

// ---- async-signal-safe pieces

void put(int fd, const char *s)
{
    // write() may take only part of the bytes, so the loop goes on with the rest; at an error the
    // remainder is dropped.
    size_t n = std::strlen(s);
    while (n > 0) {
        const ssize_t w = ::write(fd, s, n);
        if (w <= 0)
            return;
        s += w;
        n -= size_t(w);
    }
}

// Fills buf from its end with at least width digits, the sign not counted: 7 with width 2 gives
// "07", -5 gives "-05". The do loop makes 0 print as "0".
void putNumber(int fd, long v, int width)
{
    char buf[24];
    int i = sizeof buf - 1;
    buf[i] = '\0';
    bool neg = v < 0;
    // Negating as unsigned also works for the smallest long, whose positive value does not fit a
    // long.
    unsigned long u = neg ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    do {
        buf[--i] = char('0' + u % 10);
        u /= 10;
        --width;
    } while ((u > 0 || width > 0) && i > 1);
    if (neg)
        buf[--i] = '-';
    put(fd, buf + i);
}

// UTC date and time of t without the C library's time zone machinery.
void putTime(int fd, time_t t)
{
    long days = long(t / 86400), secs = long(t % 86400);
    // Division truncates toward zero, so times before 1970 need a borrow: t = -1 becomes day -1
    // with 86399 seconds, 1969-12-31 23:59:59.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // civil date from days since 1970-01-01
    long z = days + 719468;
    // Counts from 0000-03-01 in eras of 400 years (146097 days). Years start in March, which puts
    // the leap day last. Day 11016 gives z = 730484, era 4, doe 146096, yoe 399, doy 365, mp 11, d
    // 29 and m 2.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long y = yoe + era * 400;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long d = doy - (153 * mp + 2) / 5 + 1;
    const long m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March year before, so the example's 1999 becomes 2000:
    // 2000-02-29.
    if (m <= 2)
        ++y;
    putNumber(fd, y, 4);
    put(fd, "-");
    putNumber(fd, m, 2);
    put(fd, "-");
    putNumber(fd, d, 2);
    put(fd, " ");
    putNumber(fd, secs / 3600, 2);
    put(fd, ":");
    putNumber(fd, secs / 60 % 60, 2);
    put(fd, ":");
    putNumber(fd, secs % 60, 2);
    put(fd, " UTC");
}

const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV (Speicherzugriffsfehler)";
    case SIGBUS:
        return "SIGBUS (Busfehler)";
    case SIGFPE:
        return "SIGFPE (Rechenfehler)";
    case SIGILL:
        return "SIGILL (ungültiger Befehl)";
    case SIGABRT:
        return "SIGABRT (Programmabbruch)";
    default:
        return "Signal";
    }
}

// Same lines as the head built in reportText(); change both together so that the reports in the
// file stay alike.
void writeHeaderFd(int fd)
{
    put(fd, "==== Fehlerbericht ====\n");
    put(fd, "Zeit: ");
    putTime(fd, ::time(nullptr));
    put(fd, "\nProgrammversion: ");
    put(fd, g_program);
    put(fd, "\nDatenbankserver: ");
    put(fd, g_server[0] ? g_server : "(keine Verbindung)");
    put(fd, "\n");
}

// Opens the report file for appending as the SQL monitor opens its file: a symbolic link in its place is not
// followed, the file must be a regular file of this user, and a file made earlier with wider rights becomes
// private (0600) before anything is written to it. -1 when it cannot be opened so. Async-signal-safe.
int openReportFile(const char *path)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0)
        return -1;
    struct stat st
    {
    };
    // The mode given to open() applies only to a newly created file, so an existing one is checked
    // here. The checks use the descriptor and therefore concern the very file that will be
    // written.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        ((st.st_mode & 0077) != 0 && ::fchmod(fd, 0600) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// With an empty g_path open() fails, and onSignal goes on to end the process without a report.
int openReport()
{
    return openReportFile(g_path);
}

void onSignal(int sig)
{
    // A different fatal signal raised while the report is written skips to the raise below.
    // SIGABRT is skipped as well when it comes from onTerminate, which has already dealt with the
    // report.
    if (!g_inHandler && !(sig == SIGABRT && g_reportWritten)) {
        g_inHandler = 1;
        const int fd = openReport();
        if (fd >= 0) {
            writeHeaderFd(fd);
            put(fd, "Meldung: Schwerer Fehler, Signal ");
            putNumber(fd, sig, 1);
            put(fd, " ");
            put(fd, signalName(sig));
            put(fd, "\nBacktrace:\n");
            void *frames[64];
            // The _fd variant writes the symbol lines straight to the file, where
            // backtrace_symbols() would allocate memory.
            const int n = ::backtrace(frames, 64);
            ::backtrace_symbols_fd(frames, n, fd);
            put(fd, "\n");
            ::close(fd);
        }
    }
    // die of the signal as without the handler (the handler was reset by SA_RESETHAND)
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

[[noreturn]] void onTerminate()
{
    QString message = QStringLiteral("std::terminate");
    // There is no current exception when terminate was called for another reason, such as
    // destroying a joinable thread; the plain message then stays.
    if (std::exception_ptr e = std::current_exception())
        message = QStringLiteral("Nicht behandelte Ausnahme: ") + exceptionText(e);
    writeReport(message);
    g_reportWritten = 1;
    std::abort();
}

QString backtraceText()
{
    void *frames[64];
    const int n = ::backtrace(frames, 64);
    // The strings and their pointer array are one allocation, so a single free releases them. If
    // it fails, each frame becomes "?".
    char **symbols = ::backtrace_symbols(frames, n);
    QString out;
    for (int i = 0; i < n; ++i)
        out += QString::fromLocal8Bit(symbols ? symbols[i] : "?") + u'\n';
    ::free(symbols);
    return out;
}

} // namespace

void setReportPath(const QString &path)
{
    std::lock_guard lock(g_mutex);
    copyTo(g_path, sizeof g_path, QFile::encodeName(path));
}

QString reportPath()
{
    std::lock_guard lock(g_mutex);
    ensureDefaults();
    return QFile::decodeName(g_path);
}

void setProgramVersion(const QString &version)
{
    std::lock_guard lock(g_mutex);
    copyTo(g_program, kText, version.toUtf8());
}

// An empty version turns the report's server line back to "(keine Verbindung)".
void setDatabaseServerVersion(const QString &version)
{
    std::lock_guard lock(g_mutex);
    copyTo(g_server, kText, version.toUtf8());
}

void install()
{
    {
        std::lock_guard lock(g_mutex);
        ensureDefaults();
        // Done here because the signal handler only opens the file and creates no folder.
        if (g_path[0] != '\0')
            QDir().mkpath(QFileInfo(QFile::decodeName(g_path)).absolutePath());
    }
    // backtrace() loads its unwinder on first use; do it now, not inside a signal handler
    void *frames[4];
    ::backtrace(frames, 4);
    struct sigaction sa
    {
    };
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESETHAND makes a repeat of the same signal fatal at once. SA_NODEFER leaves it
    // unblocked, so the raise in onSignal takes effect inside the handler.
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        ::sigaction(sig, &sa, nullptr);
    std::set_terminate(onTerminate);
}

QString reportText(const QString &message)
{
    std::lock_guard lock(g_mutex);
    ensureDefaults();
    QString text;
    text += QStringLiteral("==== Fehlerbericht ====\n");
    text += QStringLiteral("Zeit: ") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
            QStringLiteral(" UTC\n");
    text += QStringLiteral("Programmversion: ") + QString::fromUtf8(g_program) + u'\n';
    text += QStringLiteral("Datenbankserver: ") +
            (g_server[0] ? QString::fromUtf8(g_server) : QStringLiteral("(keine Verbindung)")) + u'\n';
    text += QStringLiteral("Meldung: ") + message + u'\n';
    text += QStringLiteral("Backtrace:\n") + backtraceText() + u'\n';
    return text;
}

bool writeReport(const QString &message)
{
    // reportText() and reportPath() each take g_mutex themselves, so it must not be held here.
    const QString text = reportText(message);
    const QString path = reportPath();
    if (path.isEmpty()) {
        qCCritical(lcCrash).noquote() << "bug report cannot be written (no local application data folder):" << message;
        return false;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int fd = openReportFile(QFile::encodeName(path).constData());
    if (fd < 0) {
        qCCritical(lcCrash) << "bug report cannot be written to" << path
                            << "(not a private regular file of this user, or not writable)";
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    put(fd, bytes.constData());
    ::close(fd);
    qCCritical(lcCrash).noquote() << "bug report written to" << path << ":" << message;
    return true;
}

QString exceptionText(std::exception_ptr e)
{
    try {
        // Rethrowing is the way to reach the type behind the pointer; e must not be null.
        std::rethrow_exception(e);
    } catch (const std::exception &ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("unbekannte Ausnahme");
    }
}

void setReportListener(std::function<void(const QString &, const QString &)> listener)
{
    std::lock_guard lock(g_mutex);
    g_listener = std::move(listener);
}

void reportEscapedException(std::exception_ptr e)
{
    const QString message = QStringLiteral("Nicht behandelte Ausnahme: ") + exceptionText(e);
    writeReport(message);
    std::function<void(const QString &, const QString &)> listener;
    {
        std::lock_guard lock(g_mutex);
        // Copied so that the call happens without the lock: reportPath() in the argument list
        // takes g_mutex itself, and the listener may use the functions here. It is called even
        // when the report could not be written, and the path may then be empty.
        listener = g_listener;
    }
    if (listener)
        listener(reportPath(), message);
}

} // namespace kivo::crash
