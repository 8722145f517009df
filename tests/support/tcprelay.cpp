#include "tcprelay.h"

#include <QHash>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kivo::test {

namespace {

constexpr unsigned char kComQuery = 0x03;
constexpr unsigned char kComStmtPrepare = 0x16;
constexpr unsigned char kComStmtExecute = 0x17;

bool sendAll(int fd, const char *data, qsizetype n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, data, size_t(n), MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        data += w;
        n -= w;
    }
    return true;
}

// One whole packet at the front of buf (header and payload), or an empty array when it has not all arrived.
QByteArray takePacket(QByteArray &buf)
{
    if (buf.size() < 4)
        return {};
    const qsizetype len = qsizetype(uchar(buf[0])) | qsizetype(uchar(buf[1])) << 8 | qsizetype(uchar(buf[2])) << 16;
    if (buf.size() < 4 + len)
        return {};
    QByteArray p = buf.left(4 + len);
    buf.remove(0, 4 + len);
    return p;
}

quint32 le32(const QByteArray &b, qsizetype at)
{
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 | quint32(uchar(b[at + 2])) << 16 |
           quint32(uchar(b[at + 3])) << 24;
}

} // namespace

struct TcpRelay::Pair
{
    int client = -1;
    int server = -1;
};

TcpRelay::TcpRelay(int serverPort) : m_serverPort(serverPort)
{
    if (::pipe(m_wake) != 0)
        throw std::runtime_error("pipe failed");
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        ::listen(m_listen, 16) != 0)
        throw std::runtime_error("relay cannot listen");
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

TcpRelay::~TcpRelay()
{
    m_stop = true;
    const char c = 'x';
    [[maybe_unused]] const ssize_t w = ::write(m_wake[1], &c, 1);
    m_acceptor.join();
    for (std::thread &t : m_pumps)
        t.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void TcpRelay::cutAt(const QByteArray &statement, Cut how)
{
    std::lock_guard lock(m_mutex);
    m_cutStatement = statement;
    m_cutHow = how;
}

void TcpRelay::goDownAt(const QByteArray &prefix)
{
    std::lock_guard lock(m_mutex);
    m_downPrefix = prefix;
}

void TcpRelay::holdAt(const QByteArray &prefix)
{
    std::lock_guard lock(m_mutex);
    m_holdPrefix = prefix;
    m_held = false;
}

void TcpRelay::cutInResult(const QByteArray &statementStart, int rows)
{
    std::lock_guard lock(m_mutex);
    m_resultCutStart = statementStart.toUpper();
    m_resultCutRows = rows;
}

int TcpRelay::seen(const QByteArray &statement) const
{
    std::lock_guard lock(m_mutex);
    for (const auto &[text, n] : m_seen)
        if (text == statement)
            return n;
    return 0;
}

void TcpRelay::acceptLoop()
{
    while (!m_stop) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) <= 0 || m_stop)
            continue;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        if (m_down) { // the server is away
            ::close(client);
            continue;
        }
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(quint16(m_serverPort));
        if (server < 0 || ::connect(server, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(client);
            if (server >= 0)
                ::close(server);
            continue;
        }
        auto *p = new Pair{client, server};
        m_pumps.emplace_back([this, p] {
            pump(p);
            ::close(p->client);
            ::close(p->server);
            delete p;
        });
    }
}

void TcpRelay::pump(Pair *p)
{
    QByteArray fromClient, fromServer;
    QHash<quint32, QByteArray> prepared; // statement id -> text
    QByteArray pendingPrepare;           // text of the prepare whose answer is awaited
    bool awaitingPrepareOk = false;
    char buf[65536];
    // A cut armed in the answer being read: rows still passed on, columns still to come (-1: before the count).
    int rowsToPass = -1;
    qint64 columnsLeft = -1;
    bool columnsEnded = false;
    auto count = [&](const QByteArray &text) {
        std::lock_guard lock(m_mutex);
        for (auto &[t, n] : m_seen)
            if (t == text) {
                ++n;
                return;
            }
        m_seen.emplace_back(text, 1);
    };
    while (!m_stop) {
        pollfd fds[3] = {{p->client, POLLIN, 0}, {p->server, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        const int ready = ::poll(fds, 3, 50);
        if (m_stop || m_down)
            return;
        if (ready <= 0)
            continue;
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t r = ::recv(p->server, buf, sizeof buf, 0);
            if (r <= 0)
                return;
            if (rowsToPass >= 0) {
                // packet by packet, up to the row where the connection breaks
                fromServer.append(buf, r);
                for (QByteArray pk = takePacket(fromServer); !pk.isEmpty(); pk = takePacket(fromServer)) {
                    const uchar first = pk.size() > 4 ? uchar(pk[4]) : 0;
                    if (columnsLeft < 0) {
                        if (first == 0x00 || first == 0xFF) // no result set: nothing to cut
                            rowsToPass = -1;
                        columnsLeft = first;
                    } else if (columnsLeft > 0) {
                        --columnsLeft;
                    } else if (!columnsEnded && first == 0xFE && pk.size() - 4 < 9) {
                        columnsEnded = true; // the end of the column descriptions
                    } else if (rowsToPass == 0) {
                        ++m_cuts;
                        return;
                    } else if (rowsToPass > 0) {
                        columnsEnded = true;
                        --rowsToPass;
                    }
                    if (!sendAll(p->client, pk.constData(), pk.size()))
                        return;
                }
                if (rowsToPass < 0 && !sendAll(p->client, fromServer.constData(), fromServer.size()))
                    return; // disarmed: the rest goes on as it came
                continue;
            }
            if (!sendAll(p->client, buf, r))
                return;
            fromServer.append(buf, r);
            for (QByteArray pk = takePacket(fromServer); !pk.isEmpty(); pk = takePacket(fromServer)) {
                if (awaitingPrepareOk && uchar(pk[3]) == 1 && pk.size() >= 9) {
                    if (uchar(pk[4]) == 0x00)
                        prepared.insert(le32(pk, 5), pendingPrepare);
                    awaitingPrepareOk = false;
                }
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t r = ::recv(p->client, buf, sizeof buf, 0);
            if (r <= 0)
                return;
            fromClient.append(buf, r);
            for (QByteArray pk = takePacket(fromClient); !pk.isEmpty(); pk = takePacket(fromClient)) {
                QByteArray text;
                bool runs = false, prepares = false;
                if (uchar(pk[3]) == 0 && pk.size() > 4) { // a command
                    const uchar cmd = uchar(pk[4]);
                    if (cmd == kComQuery || cmd == kComStmtPrepare) {
                        text = pk.mid(5).trimmed().toUpper();
                        runs = cmd == kComQuery;
                        prepares = cmd == kComStmtPrepare;
                    } else if (cmd == kComStmtExecute && pk.size() >= 9) {
                        text = prepared.value(le32(pk, 5));
                        runs = true;
                    }
                }
                Cut how = Cut::BeforeSending;
                bool cut = false;
                bool goDown = false, hold = false;
                {
                    std::lock_guard lock(m_mutex);
                    if (!m_downPrefix.isEmpty() && !text.isEmpty() && text.startsWith(m_downPrefix)) {
                        goDown = true;
                        m_downPrefix.clear();
                    }
                    if (!m_holdPrefix.isEmpty() && !text.isEmpty() && text.startsWith(m_holdPrefix)) {
                        hold = true;
                        m_holdPrefix.clear();
                    }
                    if (!m_cutStatement.isEmpty() && text == m_cutStatement &&
                        (m_cutHow == Cut::BeforeSending || runs)) {
                        cut = true;
                        how = m_cutHow;
                        m_cutStatement.clear();
                    }
                }
                if (goDown) {
                    ++m_cuts;
                    m_down = true;
                    return;
                }
                if (hold) {
                    // the client waits for an answer that never comes; when it goes (killed), its session ends
                    // on the server as well
                    m_held = true;
                    while (!m_stop) {
                        pollfd c{p->client, POLLIN, 0};
                        if (::poll(&c, 1, 20) > 0 && ::recv(p->client, buf, sizeof buf, 0) <= 0)
                            return;
                    }
                    return;
                }
                if (cut && how == Cut::BeforeSending) {
                    ++m_cuts;
                    return;
                }
                if (prepares) {
                    pendingPrepare = text;
                    awaitingPrepareOk = true;
                }
                if (!sendAll(p->server, pk.constData(), pk.size()))
                    return;
                if (runs)
                    count(text);
                if (runs && rowsToPass < 0) {
                    std::lock_guard lock(m_mutex);
                    if (!m_resultCutStart.isEmpty() && text.startsWith(m_resultCutStart)) {
                        m_resultCutStart.clear();
                        rowsToPass = m_resultCutRows;
                        columnsLeft = -1;
                        columnsEnded = false;
                        fromServer.clear();
                    }
                }
                if (cut) {
                    // the server gets the statement and runs it; its answer is never passed on
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    ++m_cuts;
                    return;
                }
            }
        }
    }
}

} // namespace kivo::test
