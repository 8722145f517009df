#include "mariadb.h"

#include "connection.h"
#include "dberror.h"
#include "dblog.h"

#include <QSqlQuery>
#include <QStringList>
#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace kivo::db {
namespace mariadb {

QStringList sessionStatements()
{
    return {QStringLiteral("SET NAMES utf8mb4"),
            QStringLiteral("SET SESSION sql_mode = '%1'").arg(QLatin1String(kSqlMode)),
            QStringLiteral("SET SESSION autocommit = 1")};
}

namespace {

class Socket
{
public:
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd = -1;
};

DbError tlsError(const QString &what)
{
    return DbError(QStringLiteral("Verschlüsselte Verbindung zur Datenbank nicht möglich: ") + what,
                   QStringLiteral("CONNECT (TLS)"));
}

bool readAll(int fd, unsigned char *buf, size_t n)
{
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::recv(fd, buf + got, n - got, 0);
        if (r <= 0)
            return false;
        got += size_t(r);
    }
    return true;
}

QString sslErrorText()
{
    const unsigned long e = ERR_get_error();
    if (e == 0)
        return QStringLiteral("TLS-Handshake fehlgeschlagen");
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    return QString::fromLatin1(buf);
}

} // namespace

// OpenSSL writes with write(): a peer that has gone would raise SIGPIPE and end the program. The signal is
// held back in this thread while the check runs and a pending one is taken away afterwards.
class SigpipeGuard
{
public:
    SigpipeGuard()
    {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_set, &m_old);
    }
    ~SigpipeGuard()
    {
        if (!m_wasPending) {
            const timespec zero{0, 0};
            while (sigtimedwait(&m_set, nullptr, &zero) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }

private:
    sigset_t m_set, m_old;
    bool m_wasPending = false;
};

void verifyTlsPeer(const ConnectParams &p)
{
    SigpipeGuard noSigpipe;
    // 1. TCP to the server and its greeting
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *res = nullptr;
    const QByteArray host = p.server.toUtf8();
    const QByteArray port = QByteArray::number(p.port);
    if (::getaddrinfo(host.constData(), port.constData(), &hints, &res) != 0 || !res)
        throw tlsError(QStringLiteral("Server %1 nicht gefunden").arg(p.server));
    Socket s;
    for (addrinfo *a = res; a; a = a->ai_next) {
        s.fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (s.fd < 0)
            continue;
        timeval tv{p.connectTimeout > 0 ? p.connectTimeout : 15, 0};
        ::setsockopt(s.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(s.fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        if (::connect(s.fd, a->ai_addr, a->ai_addrlen) == 0)
            break;
        ::close(s.fd);
        s.fd = -1;
    }
    ::freeaddrinfo(res);
    if (s.fd < 0)
        throw tlsError(QStringLiteral("Server %1:%2 nicht erreichbar").arg(p.server).arg(p.port));

    unsigned char head[4];
    if (!readAll(s.fd, head, 4))
        throw tlsError(QStringLiteral("keine Antwort des Servers"));
    const size_t len = size_t(head[0]) | size_t(head[1]) << 8 | size_t(head[2]) << 16;
    if (len < 1 || len > 65536)
        throw tlsError(QStringLiteral("ungültige Begrüßung des Servers"));
    QByteArray greet(qsizetype(len), '\0');
    if (!readAll(s.fd, reinterpret_cast<unsigned char *>(greet.data()), len))
        throw tlsError(QStringLiteral("unvollständige Begrüßung des Servers"));
    if (static_cast<unsigned char>(greet.at(0)) == 0xFF)
        throw tlsError(QString::fromUtf8(greet.mid(3)));
    // protocol 10: version, server version text, thread id (4), scramble (8), filler (1), capabilities (2)
    const qsizetype nul = greet.indexOf('\0', 1);
    if (greet.at(0) != 10 || nul < 0 || greet.size() < nul + 1 + 4 + 8 + 1 + 2)
        throw tlsError(QStringLiteral("unbekanntes Protokoll des Servers"));
    const qsizetype capAt = nul + 1 + 4 + 8 + 1;
    const unsigned caps = unsigned(static_cast<unsigned char>(greet.at(capAt))) |
                          unsigned(static_cast<unsigned char>(greet.at(capAt + 1))) << 8;
    constexpr unsigned kClientSsl = 0x0800, kProtocol41 = 0x0200, kSecureConnection = 0x8000, kLongPassword = 1;
    if (!(caps & kClientSsl))
        throw tlsError(QStringLiteral("der Server bietet keine Verschlüsselung an"));

    // 2. the SSL request, then the handshake with full verification
    unsigned char req[4 + 32] = {};
    req[0] = 32;
    req[3] = 1; // sequence number
    const unsigned flags = kClientSsl | kProtocol41 | kSecureConnection | kLongPassword;
    req[4] = flags & 0xFF;
    req[5] = (flags >> 8) & 0xFF;
    req[6] = (flags >> 16) & 0xFF;
    req[7] = (flags >> 24) & 0xFF;
    req[10] = 0x00;
    req[11] = 0x01; // max packet 16 MiB
    req[12] = 45;   // utf8mb4_general_ci
    if (::send(s.fd, req, sizeof req, MSG_NOSIGNAL) != ssize_t(sizeof req))
        throw tlsError(QStringLiteral("Anfrage an den Server fehlgeschlagen"));

    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx)
        throw tlsError(sslErrorText());
    struct CtxFree
    {
        SSL_CTX *c;
        ~CtxFree() { SSL_CTX_free(c); }
    } ctxFree{ctx};
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    const QByteArray caFile = p.sslCaFile.toLocal8Bit(), caPath = p.sslCaPath.toLocal8Bit();
    if (!caFile.isEmpty() || !caPath.isEmpty()) {
        if (SSL_CTX_load_verify_locations(ctx, caFile.isEmpty() ? nullptr : caFile.constData(),
                                          caPath.isEmpty() ? nullptr : caPath.constData()) != 1)
            throw tlsError(QStringLiteral("Zertifizierungsstelle nicht lesbar (%1)").arg(p.sslCaFile + p.sslCaPath));
    } else if (SSL_CTX_set_default_verify_paths(ctx) != 1) {
        throw tlsError(sslErrorText());
    }
    SSL *ssl = SSL_new(ctx);
    if (!ssl)
        throw tlsError(sslErrorText());
    struct SslFree
    {
        SSL *s;
        ~SslFree() { SSL_free(s); }
    } sslFree{ssl};
    SSL_set_fd(ssl, s.fd);
    unsigned char addrBuf[sizeof(in6_addr)];
    if (::inet_pton(AF_INET, host.constData(), addrBuf) == 1 || ::inet_pton(AF_INET6, host.constData(), addrBuf) == 1) {
        if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.constData()) != 1)
            throw tlsError(sslErrorText());
    } else {
        SSL_set_tlsext_host_name(ssl, host.constData());
        if (SSL_set1_host(ssl, host.constData()) != 1)
            throw tlsError(sslErrorText());
    }
    if (SSL_connect(ssl) != 1) {
        const long v = SSL_get_verify_result(ssl);
        if (v != X509_V_OK)
            throw tlsError(QStringLiteral("Zertifikat des Servers abgelehnt: ") +
                           QString::fromLatin1(X509_verify_cert_error_string(v)));
        throw tlsError(sslErrorText());
    }
    if (SSL_get_verify_result(ssl) != X509_V_OK)
        throw tlsError(QStringLiteral("Zertifikat des Servers abgelehnt"));
    // the session only served the check: it is dropped without a closing exchange
}

} // namespace mariadb

static Statement lockStatement(const QString &text, const QVariantList &values, const sqltext::Dialect &d)
{
    Statement st;
    st.shownText = text;
    const sqltext::Positional p = sqltext::toPositional(text, d);
    st.text = p.text;
    st.places = p.places;
    st.values = values;
    return st;
}

NamedLock::NamedLock(Connection &db, const QString &name, int timeoutSeconds) : m_db(db), m_name(name)
{
    if (db.provider() != Provider::MySQL) { // a local store has one user: nothing to exclude
        m_held = true;
        m_session = db.sessionNumber();
        return;
    }
    QSqlQuery q = db.executeKept(
        lockStatement(QStringLiteral("SELECT GET_LOCK(:NAME, :TIMEOUT)"), {name, timeoutSeconds}, db.dialect()));
    if (!q.next() || q.isNull(0))
        throw DbError(QStringLiteral("Die Sperre %1 konnte nicht angefordert werden.").arg(name),
                      QStringLiteral("SELECT GET_LOCK(:NAME, :TIMEOUT)"));
    m_held = q.value(0).toInt() == 1;
    if (m_held) {
        m_session = db.sessionNumber();
        db.lockTaken();
    }
}

NamedLock::~NamedLock()
{
    try {
        Release();
    } catch (const DbError &e) {
        qCWarning(lcDb) << "releasing lock" << m_name << "failed:" << e.message();
    }
}

// Gives back one take of the lock on the session that took it; nothing when that session is gone.
static void releaseLock(Connection &db, const QString &name, quint64 session)
{
    if (session != db.sessionNumber() || !db.Connected())
        return; // gone with its session
    db.lockGiven();
    QSqlQuery q = db.executeKept(lockStatement(QStringLiteral("SELECT RELEASE_LOCK(:NAME)"), {name}, db.dialect()));
    if (!q.next() || q.isNull(0) || q.value(0).toInt() != 1)
        qCWarning(lcDb) << "lock" << name << "was not held by this session when it was released";
}

void NamedLock::Release()
{
    if (!m_held)
        return;
    m_held = false;
    if (m_db.provider() != Provider::MySQL)
        return;
    if (m_holdToTransactionEnd && m_db.InTransaction()) {
        Connection &db = m_db;
        m_db.AtTransactionEnd([&db, name = m_name, session = m_session] { releaseLock(db, name, session); });
        return;
    }
    releaseLock(m_db, m_name, m_session);
}

} // namespace kivo::db
