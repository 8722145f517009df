#pragma once
// Serial ports for tests: a socat pseudo-terminal pair (two linked device nodes; what one side writes the other
// reads) and a lone pseudo-terminal whose other side nobody reads. The per-machine port map ($KIVO_PORTS_MAP) is
// written by the test to name them as COM ports.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace kivo::test {

class PtyPair
{
public:
    // Starts socat with the nodes Dir/<name><pid>A and Dir/<name><pid>B; waits until both exist.
    PtyPair(const QString &Dir, const QString &Name);
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    QString nodeA() const { return m_a; }
    QString nodeB() const { return m_b; }
    bool running() const;
    // Ends socat: both nodes go away and the ports hang up.
    void kill();
    // Reads from side B until Count bytes came or TimeoutMs passed.
    QByteArray readB(qsizetype Count, int TimeoutMs = 3000);
    // Everything that arrives at side B within Ms.
    QByteArray drainB(int Ms = 200);

private:
    QString m_a, m_b;
    QProcess m_socat;
    int m_fdB = -1;
};

// A pseudo-terminal whose master stays open and unread: writes to the slave fill the buffer and then stall.
class StalledPty
{
public:
    StalledPty();
    ~StalledPty();
    QString slave() const { return m_slave; }

private:
    int m_master = -1;
    QString m_slave;
};

// Writes "COMn=node" lines to a map file and points $KIVO_PORTS_MAP at it.
void writePortMap(const QString &File, const QList<QPair<int, QString>> &Ports);

} // namespace kivo::test
