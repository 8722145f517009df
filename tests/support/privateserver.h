#pragma once
// A private MariaDB server of a test's own, made by the scripts' kivo_db_start in a temporary folder on a free
// port, so that a test may stop and start it (or make it crash) without disturbing the shared test server.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kivo::test {

inline int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// The scripts' own functions for a private server, so the test server is made exactly as the test rig makes it.
inline bool scripts(const QString &call)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"),
            {QStringLiteral("-c"),
             QStringLiteral("source \"%1/scripts/common.sh\" && %2").arg(QStringLiteral(KIVO_SOURCE_DIR), call)});
    if (!p.waitForFinished(120000))
        return false;
    if (p.exitCode() != 0)
        ADD_FAILURE() << call.toStdString() << ": " << p.readAll().toStdString();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class PrivateServer
{
public:
    PrivateServer() : m_port(freePort()) {}
    ~PrivateServer() { stop(); }
    bool start() { return scripts(QStringLiteral("kivo_db_start '%1' %2 >/dev/null").arg(m_dir.path()).arg(m_port)); }
    bool stop() { return scripts(QStringLiteral("kivo_db_stop '%1' >/dev/null").arg(m_dir.path())); }
    int port() const { return m_port; }

private:
    QTemporaryDir m_dir;
    int m_port;
};

} // namespace kivo::test
