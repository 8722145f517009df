#pragma once
// A TCP relay between a client and the test server that can cut the connection at a chosen statement, the way a
// network failure or a server that goes away would. It reads the MariaDB protocol's packets in both directions,
// so it knows a statement whether it is sent as text (COM_QUERY), prepared (COM_STMT_PREPARE) or run again from an
// earlier preparation (COM_STMT_EXECUTE of a known statement id).
//
//   TcpRelay relay(serverPort);
//   params.port = relay.port();
//   relay.cutAt("COMMIT", TcpRelay::Cut::BeforeSending);   // armed once: the next COMMIT of any session
//   relay.cutInResult("SELECT J.REC_ID", 3);                // the next such SELECT breaks after three rows
//   ... relay.cuts() counts cuts made; relay.seen("COMMIT") counts the statements that reached the server.
//   relay.goDownAt("INSERT INTO TSE_LOG");   // the server "goes away" there: every connection is refused
//   ... relay.up();                          // until it is back
//   relay.holdAt("INSERT INTO TSE_LOG");     // the statement is held, its client waits (to be killed there)

#include <QByteArray>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace kivo::test {

class TcpRelay
{
public:
    enum class Cut {
        BeforeSending, // the statement never reaches the server
        AfterSending   // the statement reaches the server (and runs there); its answer never reaches the client
    };

    explicit TcpRelay(int serverPort);
    ~TcpRelay();
    TcpRelay(const TcpRelay &) = delete;
    TcpRelay &operator=(const TcpRelay &) = delete;

    int port() const { return m_port; }
    // Arms one cut at the next statement whose text is the word (upper case, as the layer sends it).
    void cutAt(const QByteArray &statement, Cut how);
    // Arms one cut in the answer of the next statement whose text begins with the words: the result's column
    // descriptions and `rows` of its rows reach the client, then the connection breaks (a session lost while it
    // reads a result).
    void cutInResult(const QByteArray &statementStart, int rows);
    int cuts() const { return m_cuts; }
    // Arms a cut before the next statement that begins with the text; from then on the relay drops every
    // connection and refuses new ones, as a server that went away, until up().
    void goDownAt(const QByteArray &prefix);
    void up() { m_down = false; }
    bool down() const { return m_down; }
    // Arms a hold at the next statement that begins with the text: it is never passed on and its connection
    // stays open, so the client waits for an answer; held() tells when it came.
    void holdAt(const QByteArray &prefix);
    bool held() const { return m_held; }
    // How many times a statement with this text was run (sent as text or executed) on the server.
    int seen(const QByteArray &statement) const;

private:
    struct Pair;
    void acceptLoop();
    void pump(Pair *p);

    int m_serverPort = 0;
    int m_listen = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_cuts{0};
    mutable std::mutex m_mutex;
    QByteArray m_cutStatement;
    Cut m_cutHow = Cut::BeforeSending;
    QByteArray m_downPrefix, m_holdPrefix;
    std::atomic<bool> m_down{false};
    std::atomic<bool> m_held{false};
    QByteArray m_resultCutStart;
    int m_resultCutRows = 0;
    std::vector<std::pair<QByteArray, int>> m_seen;
    std::thread m_acceptor;
    std::vector<std::thread> m_pumps;
};

} // namespace kivo::test
