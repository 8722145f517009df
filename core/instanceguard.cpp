#include "core/instanceguard.h"

#include "core/corelog.h"

#include <QLocale>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivo {

namespace {
// constant-initialised, so the guard also works before dynamic initialisation has run
constexpr char kName[] = "KIVO_KASSE_15";
} // namespace

TInstanceGuard::~TInstanceGuard()
{
    Release();
}

bool TInstanceGuard::SkipRequested(const QStringList &Arguments)
{
    const QLocale locale = QLocale::system();
    for (const QString &a : Arguments)
        if (locale.toUpper(a) == u"NOMUTEX")
            return true;
    return false;
}

QString TInstanceGuard::LockFilePath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime + u'/' + QLatin1StringView(kName) + QStringLiteral(".lock");
    return QStringLiteral("/tmp/%1-%2.lock").arg(QLatin1StringView(kName)).arg(::getuid());
}

TInstanceGuard::Result TInstanceGuard::Acquire(const QStringList &Arguments)
{
    if (SkipRequested(Arguments))
        return Result::Skipped;
    Release();
    const QByteArray path = LockFilePath().toLocal8Bit();
    // never follow a link someone else laid in a shared folder
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        qCWarning(lcCore) << "single-instance lock file not usable:" << path << std::strerror(errno);
        return Result::NoGuard;
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || !S_ISREG(st.st_mode)) {
        qCWarning(lcCore) << "single-instance lock file belongs to someone else:" << path;
        ::close(fd);
        return Result::NoGuard;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return Result::AlreadyRunning;
        qCWarning(lcCore) << "single-instance lock not taken:" << std::strerror(err);
        return Result::NoGuard;
    }
    FFd = fd;
    return Result::Acquired;
}

void TInstanceGuard::Release()
{
    if (FFd >= 0) {
        ::flock(FFd, LOCK_UN);
        ::close(FFd);
        FFd = -1;
    }
}

} // namespace kivo
