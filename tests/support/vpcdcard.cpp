#include "tests/support/vpcdcard.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace kivo::test {

namespace {

bool readAll(int fd, char *buf, size_t n)
{
    while (n > 0) {
        const ssize_t r = ::recv(fd, buf, n, 0);
        if (r <= 0)
            return false;
        buf += r;
        n -= size_t(r);
    }
    return true;
}

bool sendMessage(int fd, const QByteArray &payload)
{
    QByteArray m;
    m.append(char((payload.size() >> 8) & 0xFF));
    m.append(char(payload.size() & 0xFF));
    m.append(payload);
    return ::send(fd, m.constData(), size_t(m.size()), MSG_NOSIGNAL) == ssize_t(m.size());
}

// The machine-wide lock of the virtual readers, counted over the rigs of this process (flock conflicts between
// two descriptions of one file even inside one process).
std::mutex g_lockMutex;
int g_lockCount = 0;
int g_lockFd = -1;

void acquireMachineLock()
{
    std::lock_guard<std::mutex> lock(g_lockMutex);
    if (g_lockCount++ > 0)
        return;
    const char *env = std::getenv("KIVO_VPCD_LOCK");
    const char *path = env && *env ? env : "/tmp/kivo-vpcd.lock";
    const int fd = ::open(path, O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::fprintf(stderr, "vpcd rig: cannot open the lock file %s (errno %d), going on without it\n", path, errno);
        return;
    }
    (void)::fchmod(fd, 0666); // another user's run may open it too; fails harmlessly when the file is not ours
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    g_lockFd = fd;
}

void releaseMachineLock()
{
    std::lock_guard<std::mutex> lock(g_lockMutex);
    if (--g_lockCount > 0)
        return;
    if (g_lockFd >= 0)
        ::close(g_lockFd); // closing the last descriptor releases the lock
    g_lockFd = -1;
}

} // namespace

VpcdCard::VpcdCard(VirtualSignatureCard &Card, quint16 Port) : m_card(Card), m_port(Port)
{
    acquireMachineLock();
}

VpcdCard::~VpcdCard()
{
    remove();
    releaseMachineLock();
}

bool VpcdCard::insert()
{
    if (m_fd >= 0)
        return true;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(m_port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return false;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_fd = fd;
    m_thread = std::thread([this, fd] { serve(fd); });
    return true;
}

void VpcdCard::remove()
{
    const int fd = m_fd.exchange(-1);
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
    if (m_thread.joinable())
        m_thread.join();
    if (fd >= 0)
        ::close(fd);
}

void VpcdCard::serve(int fd)
{
    bool powering = false; // a power-on asks for the ATR next
    for (;;) {
        unsigned char len[2];
        if (!readAll(fd, reinterpret_cast<char *>(len), 2))
            return;
        const size_t n = (size_t(len[0]) << 8) | len[1];
        QByteArray payload(qsizetype(n), '\0');
        if (n && !readAll(fd, payload.data(), n))
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (n == 1) {
            switch (quint8(payload.at(0))) {
            case 0: // power off
                m_card.reset();
                break;
            case 1: // power on
            case 2: // reset
                m_card.reset();
                powering = true;
                break;
            case 4: // ATR: a mute card is there (the presence check gets its ATR) but gives none at power-on
                if (!sendMessage(fd, m_card.mute() && powering ? QByteArray() : m_card.atr()))
                    return;
                powering = false;
                break;
            default:
                break;
            }
            continue;
        }
        if (!sendMessage(fd, m_card.process(payload)))
            return;
    }
}

bool VpcdCard::readerPresent()
{
    // pcsc_scan is not needed: the reader's configuration says whether vpcd is installed, pcscd's socket whether
    // it runs.
    return QFile::exists(QStringLiteral("/etc/reader.conf.d/vpcd")) &&
           QFile::exists(QStringLiteral("/run/pcscd/pcscd.comm"));
}

} // namespace kivo::test
