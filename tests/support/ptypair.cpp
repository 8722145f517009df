#include "tests/support/ptypair.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace kivo::test {

PtyPair::PtyPair(const QString &Dir, const QString &Name) : m_a(Dir + u'/' + Name + u'A'), m_b(Dir + u'/' + Name + u'B')
{
    m_socat.setProgram(QStringLiteral("socat"));
    m_socat.setArguments({QStringLiteral("pty,raw,echo=0,link=") + m_a, QStringLiteral("pty,raw,echo=0,link=") + m_b});
    m_socat.start();
    if (!m_socat.waitForStarted(5000))
        throw std::runtime_error("socat does not start (is it installed?)");
    QElapsedTimer t;
    t.start();
    while (!(QFileInfo::exists(m_a) && QFileInfo::exists(m_b))) {
        if (t.elapsed() > 5000)
            throw std::runtime_error("socat made no pseudo-terminals");
        QThread::msleep(10);
    }
    m_fdB = ::open(QFile::encodeName(m_b).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_fdB < 0)
        throw std::runtime_error("side B of the pseudo-terminal pair does not open");
}

PtyPair::~PtyPair()
{
    kill();
}

bool PtyPair::running() const
{
    return m_socat.state() == QProcess::Running;
}

void PtyPair::kill()
{
    if (m_fdB >= 0) {
        ::close(m_fdB);
        m_fdB = -1;
    }
    if (m_socat.state() != QProcess::NotRunning) {
        m_socat.terminate();
        if (!m_socat.waitForFinished(3000)) {
            m_socat.kill();
            m_socat.waitForFinished(3000);
        }
    }
    QElapsedTimer t;
    t.start();
    while ((QFileInfo::exists(m_a) || QFileInfo::exists(m_b)) && t.elapsed() < 3000)
        QThread::msleep(10);
}

QByteArray PtyPair::readB(qsizetype Count, int TimeoutMs)
{
    QByteArray out;
    QElapsedTimer t;
    t.start();
    char buf[4096];
    while (out.size() < Count && t.elapsed() < TimeoutMs && m_fdB >= 0) {
        pollfd p{m_fdB, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(m_fdB, buf, sizeof buf);
            if (n > 0)
                out.append(buf, n);
        }
    }
    return out;
}

QByteArray PtyPair::drainB(int Ms)
{
    return readB(std::numeric_limits<qsizetype>::max(), Ms);
}

StalledPty::StalledPty()
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        throw std::runtime_error("no pseudo-terminal");
    m_slave = QString::fromLocal8Bit(::ptsname(m_master));
}

StalledPty::~StalledPty()
{
    if (m_master >= 0)
        ::close(m_master);
}

void writePortMap(const QString &File, const QList<QPair<int, QString>> &Ports)
{
    QFile f(File);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("port map not writable");
    for (const auto &p : Ports)
        f.write(QStringLiteral("COM%1=%2\n").arg(p.first).arg(p.second).toUtf8());
    f.close();
    qputenv("KIVO_PORTS_MAP", QFile::encodeName(File));
}

} // namespace kivo::test
