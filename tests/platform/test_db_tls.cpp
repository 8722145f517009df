// The TLS peer check of tenant connections against a small server that greets like MariaDB and then speaks TLS
// with a certificate made for "localhost": the right authority and name pass; another name or authority fail.
#include "platform/db/bulkread.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/mariadb.h"

#include <QFile>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <csignal>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace kivo::db;

namespace {

struct KeyAndCert
{
    EVP_PKEY *key = nullptr;
    X509 *cert = nullptr;
    ~KeyAndCert()
    {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

// A self-signed certificate for the given subject alternative name.
void makeCert(KeyAndCert &kc, const char *san)
{
    kc.key = EVP_EC_gen("P-256");
    kc.cert = X509_new();
    X509_set_version(kc.cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(kc.cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(kc.cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(kc.cert), 3600);
    X509_set_pubkey(kc.cert, kc.key);
    X509_NAME *name = X509_get_subject_name(kc.cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("kivo test"), -1, -1,
                               0);
    X509_set_issuer_name(kc.cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, kc.cert, kc.cert, nullptr, nullptr, 0);
    for (auto [nid, value] :
         {std::pair{NID_subject_alt_name, san}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(kc.cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    X509_sign(kc.cert, kc.key, EVP_sha256());
}

void writePem(const QString &path, X509 *cert)
{
    FILE *f = std::fopen(QFile::encodeName(path).constData(), "w");
    ASSERT_NE(f, nullptr);
    PEM_write_X509(f, cert);
    std::fclose(f);
}

// Accepts one client: MariaDB greeting with the TLS capability, the client's TLS request, then a TLS handshake.
class FakeServer
{
public:
    explicit FakeServer(KeyAndCert &kc, bool offerTls = true)
    {
        std::signal(SIGPIPE, SIG_IGN); // the test server must not die of a client that hangs up
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_listen, 1);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this, &kc, offerTls] { serve(kc, offerTls); });
    }
    ~FakeServer()
    {
        m_thread.join();
        ::close(m_listen);
    }
    int port() const { return m_port; }
    bool handshakeDone() const { return m_done; }

private:
    void serve(KeyAndCert &kc, bool offerTls)
    {
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            return;
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        QByteArray p;
        p += char(10);
        p += QByteArrayLiteral("5.5.5-10.11.14-MariaDB");
        p += '\0';
        p += QByteArray(4, '\1'); // thread id
        p += QByteArray(8, 'x');  // scramble
        p += '\0';
        const unsigned caps = 0x0200 | 0x8000 | (offerTls ? 0x0800 : 0);
        p += char(caps & 0xFF);
        p += char(caps >> 8);
        p += char(45);
        p += QByteArray(2, '\0');
        QByteArray packet;
        packet += char(p.size());
        packet += '\0';
        packet += '\0';
        packet += '\0';
        packet += p;
        ::send(fd, packet.constData(), size_t(packet.size()), MSG_NOSIGNAL);
        unsigned char req[36];
        if (offerTls && ::recv(fd, req, sizeof req, MSG_WAITALL) == ssize_t(sizeof req)) {
            SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate(ctx, kc.cert);
            SSL_CTX_use_PrivateKey(ctx, kc.key);
            SSL_CTX_set_num_tickets(ctx, 0); // nothing after the handshake
            SSL *ssl = SSL_new(ctx);
            SSL_set_fd(ssl, fd);
            m_done = SSL_accept(ssl) == 1;
            SSL_free(ssl);
            SSL_CTX_free(ctx);
        }
        ::close(fd);
    }
    int m_listen = -1;
    int m_port = 0;
    bool m_done = false;
    std::thread m_thread;
};

struct TlsCase
{
    const char *host;
    bool rightAuthority;
    bool passes;
};

class TlsPeer : public ::testing::TestWithParam<TlsCase>
{
};

TEST_P(TlsPeer, CertificateMustProveTheHost)
{
    QTemporaryDir dir;
    KeyAndCert server, stranger;
    makeCert(server, "DNS:localhost");
    makeCert(stranger, "DNS:localhost");
    const QString ca = dir.filePath(QStringLiteral("ca.pem"));
    writePem(ca, GetParam().rightAuthority ? server.cert : stranger.cert);
    ConnectParams p;
    p.server = QString::fromLatin1(GetParam().host);
    p.useSsl = true;
    p.sslCaFile = ca;
    p.connectTimeout = 5;
    FakeServer fake(server);
    p.port = fake.port();
    if (GetParam().passes) {
        EXPECT_NO_THROW(mariadb::verifyTlsPeer(p));
    } else {
        try {
            mariadb::verifyTlsPeer(p);
            ADD_FAILURE() << "certificate accepted";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("Zertifikat"))) << e.message().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TlsPeer,
                         ::testing::Values(TlsCase{"localhost", true, true},  // name and authority
                                           TlsCase{"127.0.0.1", true, false}, // the certificate names no address
                                           TlsCase{"localhost", false, false} // another authority
                                           ));

TEST(TlsPeer, ServerWithoutTlsIsRefused)
{
    KeyAndCert server;
    makeCert(server, "DNS:localhost");
    FakeServer fake(server, false);
    ConnectParams p;
    p.server = QStringLiteral("localhost");
    p.port = fake.port();
    p.useSsl = true;
    EXPECT_THROW(mariadb::verifyTlsPeer(p), DbError);
}

// The bulk reads' own session makes the connection's check before the client library opens it.
TEST(TlsPeer, TheBulkSessionChecksThePeerAsTheConnectionDoes)
{
    QTemporaryDir dir;
    KeyAndCert server, stranger;
    makeCert(server, "DNS:localhost");
    makeCert(stranger, "DNS:localhost");
    const QString ca = dir.filePath(QStringLiteral("ca.pem"));
    writePem(ca, stranger.cert);
    FakeServer fake(server);
    ConnectParams p;
    p.server = QStringLiteral("localhost");
    p.port = fake.port();
    p.useSsl = true;
    p.sslCaFile = ca;
    p.connectTimeout = 5;
    Connection c;
    c.SetParams(p);
    BulkSession bulk(c);
    try {
        bulk.SessionId();
        ADD_FAILURE() << "certificate accepted";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Zertifikat"))) << e.message().toStdString();
    }
    EXPECT_FALSE(bulk.Connected());
}

} // namespace
