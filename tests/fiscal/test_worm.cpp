// The software TSE through its C interface, and the TSE layer above it: state across sessions, PIN retries, time
// and self test, counters and error codes, the TAR export read by tar and openssl with its signatures checked
// against the exported certificate; the layer's texts, client list and ASCII process data.
#include "fiscal/tse/wormstore.h"
#include "platform/worm/worm.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using kivo::EWormException;
using kivo::TransactionResult;
using kivo::WormInfo;
using kivo::WormStore;
using User = kivo::WormUserId;

namespace {

const char kSeed[] = "SeedSeedSeedSeed";
const char kPuk[] = "123456";
const char kPin[] = "12345";
const char kTimePin[] = "54321";
const char kClient[] = "KASSE1M1";

class SoftwareTse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("KIVO_TSE_ROOT", m_dir.path().toLocal8Bit());
        qunsetenv("KIVO_TSE_MAP");
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("D")));
    }
    QString folder() const { return m_dir.filePath(QStringLiteral("D")); }
    QStringList logNames() const
    {
        return QDir(folder() + QStringLiteral("/log")).entryList({QStringLiteral("*.log")}, QDir::Files);
    }

    WormContext *open()
    {
        WormContext *ctx = nullptr;
        EXPECT_EQ(worm_init(&ctx, "D:"), 0);
        return ctx;
    }

    // A TSE set up with one client, a passed self test and its time set.
    WormContext *ready()
    {
        WormContext *ctx = open();
        EXPECT_EQ(worm_tse_runSelfTest(ctx, "KIVO_SELBSTEST"), 0);
        EXPECT_EQ(worm_tse_setup(ctx, kSeed, 16, kPuk, 6, kPin, 5, kTimePin, 5, kClient), 0);
        int retries = -1;
        EXPECT_EQ(worm_user_login(ctx, WORM_USER_TIME_ADMIN, kTimePin, 5, &retries), 0);
        EXPECT_EQ(worm_tse_updateTime(ctx, 1767225600), 0); // 2026-01-01 00:00 UTC
        EXPECT_EQ(worm_user_logout(ctx, WORM_USER_TIME_ADMIN), 0);
        return ctx;
    }

    static int start(WormContext *ctx, const char *client, WormTransactionResponseObject *r)
    {
        return worm_transaction_start(ctx, client, nullptr, 0, "Kassenbeleg-V1", r);
    }
    static int finish(WormContext *ctx, const char *client, uint64_t nr, const char *data,
                      WormTransactionResponseObject *r)
    {
        return worm_transaction_finish(ctx, client, nr, reinterpret_cast<const unsigned char *>(data),
                                       std::strlen(data), "Kassenbeleg-V1", r);
    }

    QTemporaryDir m_dir;
};

TEST_F(SoftwareTse, AFolderIsATseAndAMissingOneIsNone)
{
    WormContext *ctx = nullptr;
    EXPECT_EQ(worm_init(&ctx, "Q:"), WORM_ERROR_IO);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_EQ(worm_init(&ctx, "not a drive"), WORM_ERROR_IO);
    try {
        WormStore store(QStringLiteral("Q"));
        FAIL() << "a drive without a TSE must raise";
    } catch (const EWormException &e) {
        EXPECT_EQ(e.ErrorCode, 3);
        EXPECT_EQ(e.Message(), QStringLiteral("TSE Fehler: IO Error."));
    }

    WormStore store(QStringLiteral("d")); // the letter in any case
    WormInfo &info = store.info();
    EXPECT_FALSE(info.isInitialized());
    EXPECT_FALSE(info.isDecommisioned());
    EXPECT_TRUE(info.isDevelopmentFirmware());
    EXPECT_TRUE(info.tseDescription().contains(QStringLiteral("uncertified development firmware")));
    EXPECT_EQ(info.tseSerialNumber().size(), 64) << "SHA-256 of the public key, in hexadecimal";
    EXPECT_TRUE(info.tsePublicKey().startsWith(QStringLiteral("04"))) << "an uncompressed point";
    EXPECT_EQ(info.tsePublicKey().size(), 2 * 97);
    EXPECT_EQ(QByteArray::fromBase64(info.tsePublicKey(true).toLatin1()), info.tsePublicKey().toLatin1());
    EXPECT_EQ(info.softwareVersion(), QStringLiteral("1.0.0"));
    EXPECT_GT(info.certificateExpirationDate(), QDateTime::currentDateTimeUtc().addYears(4));
    EXPECT_EQ(WormStore::signatureAlgorithm(), QStringLiteral("ecdsa-plain-SHA384"));
    EXPECT_EQ(WormStore::logTimeFormat(), QStringLiteral("unixTime"));
    EXPECT_TRUE(WormStore::version().contains(QStringLiteral("uncertified development firmware")));
    EXPECT_TRUE(store.tse_listRegisteredClients().isEmpty());
    EXPECT_FALSE(store.clientExists("KASSE1M1"));
}

TEST_F(SoftwareTse, StateSurvivesANewSessionAndSelfTestAndTimeDoNotSurviveAPowerCycle)
{
    QString serial;
    {
        WormContext *ctx = ready();
        WormTransactionResponseObject *r = worm_transaction_response_new(ctx);
        ASSERT_EQ(start(ctx, kClient, r), 0);
        EXPECT_EQ(worm_transaction_response_transactionNumber(r), 1u);
        EXPECT_EQ(worm_transaction_response_signatureCounter(r), 4u) << "after the set-up's and the time's system logs";
        worm_transaction_response_free(r);
        worm_cleanup(ctx);
    }
    {
        WormStore store(QStringLiteral("D"));
        WormInfo &info = store.info();
        EXPECT_TRUE(info.isInitialized());
        EXPECT_TRUE(info.hasPassedSelftest());
        EXPECT_TRUE(info.hasValidTime());
        EXPECT_TRUE(info.hasChangedAdminPin());
        EXPECT_EQ(info.startedTransactions(), 1u) << "the open transaction is kept";
        EXPECT_EQ(info.createdSignatures(), 4u);
        EXPECT_EQ(store.tse_listRegisteredClients(), QStringList{QString::fromLatin1(kClient)});
        EXPECT_TRUE(store.clientExists(kClient));
        EXPECT_FALSE(store.clientExists("KASSE1M"));
        serial = info.tseSerialNumber();
        // the transaction started in the first session finishes in this one
        const TransactionResult f =
            store.transaction_finish(kClient, 1, QStringLiteral("Beleg^0.00_0.00_0.00_0.00_0.00"), "Kassenbeleg-V1");
        EXPECT_EQ(f.transactionNumber, 1);
        EXPECT_EQ(f.signatureCounter, 5);
        EXPECT_EQ(f.signature.size(), 2 * 96) << "r and s of 48 bytes each";
        EXPECT_EQ(QByteArray::fromBase64(f.serialNumber), serial.toLatin1());
        EXPECT_GE(f.logTime, 1767225600);
    }
    ASSERT_EQ(worm_dev_powerCycle("D:"), 0);
    WormStore store(QStringLiteral("D"));
    WormInfo &info = store.info();
    EXPECT_FALSE(info.hasPassedSelftest());
    EXPECT_FALSE(info.hasValidTime());
    EXPECT_TRUE(info.isInitialized());
    EXPECT_EQ(info.tseSerialNumber(), serial) << "the key stays";
    try {
        store.transaction_start(kClient, "Kassenbeleg-V1");
        FAIL();
    } catch (const EWormException &e) {
        EXPECT_EQ(e.ErrorCode, 4180);
    }
    try {
        store.tse_updateTime();
        FAIL();
    } catch (const EWormException &e) {
        EXPECT_EQ(e.ErrorCode, 4180) << "the time needs the self test first";
    }
    store.tse_runSelfTest(kClient);
    try {
        store.tse_updateTime();
        FAIL();
    } catch (const EWormException &e) {
        EXPECT_EQ(e.ErrorCode, 4610) << "the time needs the time administrator";
    }
    try {
        store.transaction_start(kClient, "Kassenbeleg-V1");
        FAIL();
    } catch (const EWormException &e) {
        EXPECT_EQ(e.ErrorCode, 4098);
    }
    store.user_login(User::TimeAdmin, kTimePin);
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    store.tse_updateTime();
    store.user_logout(User::TimeAdmin);
    const TransactionResult s = store.transaction_start(kClient, "Kassenbeleg-V1");
    EXPECT_EQ(s.transactionNumber, 2) << "the counter went on across the power cycle";
    EXPECT_EQ(s.signatureCounter, 7) << "the time update signed one";
    EXPECT_GE(s.logTime, before) << "the TSE counts true UTC";
    EXPECT_LE(s.logTime, QDateTime::currentSecsSinceEpoch());
}

TEST_F(SoftwareTse, PinRetriesBlockAndAreKept)
{
    WormContext *ctx = ready();
    int retries = -1;
    EXPECT_EQ(worm_user_login(ctx, WORM_USER_ADMIN, "99999", 5, &retries), WORM_ERROR_AUTHENTICATION_FAILED);
    EXPECT_EQ(retries, 2);
    EXPECT_EQ(worm_user_login(ctx, WORM_USER_ADMIN, kPin, 5, &retries), 0) << "a right PIN resets the count";
    EXPECT_EQ(retries, 3);
    EXPECT_EQ(worm_user_logout(ctx, WORM_USER_ADMIN), 0);
    EXPECT_EQ(worm_user_logout(ctx, WORM_USER_ADMIN), WORM_ERROR_AUTHENTICATION_USER_NOT_LOGGED_IN);
    EXPECT_EQ(worm_user_login(ctx, WORM_USER_ADMIN, "99999", 5, &retries), WORM_ERROR_AUTHENTICATION_FAILED);
    EXPECT_EQ(worm_user_login(ctx, WORM_USER_ADMIN, "99998", 5, &retries), WORM_ERROR_AUTHENTICATION_FAILED);
    EXPECT_EQ(retries, 1);
    worm_cleanup(ctx);

    ctx = open(); // the count is kept by the TSE
    EXPECT_EQ(worm_user_login(ctx, WORM_USER_ADMIN, "99997", 5, &retries), WORM_ERROR_AUTHENTICATION_PIN_BLOCKED);
    EXPECT_EQ(retries, 0);
    EXPECT_EQ(worm_user_login(ctx, WORM_USER_ADMIN, kPin, 5, &retries), WORM_ERROR_AUTHENTICATION_PIN_BLOCKED);
    EXPECT_EQ(worm_tse_registerClient(ctx, "KASSE2M1"), WORM_ERROR_AUTHENTICATION_USER_NOT_LOGGED_IN);
    EXPECT_EQ(worm_user_login(ctx, WORM_USER_TIME_ADMIN, kTimePin, 5, &retries), 0) << "each user has its own count";
    worm_cleanup(ctx);

    for (const char *file : {"/state", "/journal"}) {
        QFile stored(folder() + QLatin1String(file));
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << file;
        const QByteArray text = stored.readAll();
        for (const char *secret : {kPin, kPuk, kTimePin, kSeed})
            EXPECT_FALSE(text.contains(secret)) << file << ": no secret is stored in the clear";
    }
}

TEST_F(SoftwareTse, TransactionErrorCodes)
{
    WormContext *ctx = ready();
    WormTransactionResponseObject *r = worm_transaction_response_new(ctx);
    EXPECT_EQ(finish(ctx, kClient, 7, "x", r), WORM_ERROR_TRANSACTION_NOT_STARTED);
    EXPECT_EQ(finish(ctx, kClient, uint64_t(-1), "x", r), WORM_ERROR_TRANSACTION_NOT_STARTED) << "the -1 of no start";
    EXPECT_EQ(start(ctx, "KASSE9M1", r), WORM_ERROR_CLIENT_NOT_REGISTERED);
    ASSERT_EQ(start(ctx, kClient, r), 0);
    const uint64_t nr = worm_transaction_response_transactionNumber(r);
    int retries = 0;
    ASSERT_EQ(worm_user_login(ctx, WORM_USER_ADMIN, kPin, 5, &retries), 0);
    ASSERT_EQ(worm_tse_registerClient(ctx, "KASSE2M1"), 0);
    EXPECT_EQ(finish(ctx, "KASSE2M1", nr, "x", r), WORM_ERROR_TRANSACTION_NOT_STARTED) << "another client's";
    EXPECT_EQ(worm_tse_deregisterClient(ctx, kClient), WORM_ERROR_CLIENT_HAS_UNFINISHED_TRANSACTIONS);
    EXPECT_EQ(finish(ctx, kClient, nr, "x", r), 0);
    EXPECT_EQ(finish(ctx, kClient, nr, "x", r), WORM_ERROR_TRANSACTION_NOT_STARTED) << "finished only once";
    EXPECT_EQ(worm_tse_setup(ctx, kSeed, 16, kPuk, 6, kPin, 5, kTimePin, 5, kClient),
              WORM_ERROR_TSE_ALREADY_INITIALIZED);

    ASSERT_EQ(worm_dev_setRemainingSignatures("D:", 0), 0);
    EXPECT_EQ(start(ctx, kClient, r), WORM_ERROR_SIGNATURES_EXCEEDED);
    ASSERT_EQ(worm_dev_setRemainingSignatures("D:", 10), 0);
    ASSERT_EQ(worm_dev_setCertificateExpiration("D:", 1000), 0);
    EXPECT_EQ(start(ctx, kClient, r), WORM_ERROR_CERTIFICATE_EXPIRED);
    ASSERT_EQ(worm_dev_setCertificateExpiration("D:", 4102444800), 0);

    // injected codes: once, then the real answer again
    ASSERT_EQ(worm_dev_injectError("D:", "worm_transaction_start", 4351, 1), 0);
    EXPECT_EQ(start(ctx, kClient, r), 4351);
    EXPECT_EQ(start(ctx, kClient, r), 0);
    ASSERT_EQ(worm_dev_injectError("D:", "worm_init", 3, 0), 0);
    WormContext *other = nullptr;
    EXPECT_EQ(worm_init(&other, "D:"), 3);
    EXPECT_EQ(worm_init(&other, "D:"), 3) << "until it is cleared";
    ASSERT_EQ(worm_dev_injectError("D:", "worm_init", 0, 0), 0);
    EXPECT_EQ(worm_init(&other, "D:"), 0);
    worm_cleanup(other);
    worm_transaction_response_free(r);
    worm_cleanup(ctx);

    // a fresh TSE is not set up
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("E")));
    WormContext *fresh = nullptr;
    ASSERT_EQ(worm_init(&fresh, "E:"), 0);
    EXPECT_EQ(worm_tse_runSelfTest(fresh, "ANY"), 0) << "an empty TSE tests itself for any client";
    WormTransactionResponseObject *fr = worm_transaction_response_new(fresh);
    EXPECT_EQ(start(fresh, kClient, fr), WORM_ERROR_TSE_NOT_INITIALIZED);
    EXPECT_EQ(worm_tse_setup(fresh, kSeed, 16, kPuk, 6, "1234", 4, kTimePin, 5, kClient), WORM_ERROR_INVALID_PARAMETER);
    worm_transaction_response_free(fr);
    worm_cleanup(fresh);
}

TEST_F(SoftwareTse, TheOpenTransactionsOfAClientAreListed)
{
    worm_cleanup(ready());
    using Numbers = QList<quint64>;
    {
        WormStore store(QStringLiteral("D"));
        store.user_login(User::Admin, kPin);
        store.tse_registerClient("KASSE2M1");
        store.user_logout(User::Admin);
        EXPECT_EQ(store.transaction_listStartedTransactions(kClient), Numbers{});
        for (const char *client : {kClient, "KASSE2M1", kClient, kClient, "KASSE2M1"})
            store.transaction_start(client, "Kassenbeleg-V1");
        store.transaction_finish(kClient, 3, QStringLiteral("Beleg^0.00_0.00_0.00_0.00_0.00"), "Kassenbeleg-V1");
        store.transaction_update("KASSE2M1", 2, QStringLiteral("x"), "Kassenbeleg-V1");
        EXPECT_EQ(store.transaction_listStartedTransactions(kClient), (Numbers{1, 4}));
        EXPECT_EQ(store.transaction_listStartedTransactions("KASSE2M1"), (Numbers{2, 5})) << "an update keeps it open";
        EXPECT_EQ(store.transaction_listStartedTransactions(QByteArray()), (Numbers{1, 2, 4, 5})) << "every client's";
        try {
            store.transaction_listStartedTransactions("KASSE9M1");
            FAIL();
        } catch (const EWormException &e) {
            EXPECT_EQ(e.ErrorCode, 4113);
        }
    }
    // the TSE keeps them for the next session, and the C call pages through them
    WormContext *ctx = open();
    uint64_t numbers[3] = {};
    int stored = -1;
    ASSERT_EQ(worm_transaction_listStartedTransactions(ctx, nullptr, 1, numbers, 2, &stored), 0);
    EXPECT_EQ(stored, 2);
    EXPECT_EQ(numbers[0], 2u);
    EXPECT_EQ(numbers[1], 4u);
    ASSERT_EQ(worm_transaction_listStartedTransactions(ctx, kClient, 1, numbers, 3, &stored), 0);
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(numbers[0], 4u);
    ASSERT_EQ(worm_transaction_listStartedTransactions(ctx, kClient, 5, numbers, 3, &stored), 0);
    EXPECT_EQ(stored, 0) << "skipped past the end";
    ASSERT_EQ(worm_transaction_listStartedTransactions(ctx, kClient, 0, nullptr, 0, &stored), 0);
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(worm_transaction_listStartedTransactions(ctx, kClient, 0, numbers, 3, nullptr),
              WORM_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(worm_transaction_listStartedTransactions(ctx, kClient, -1, numbers, 3, &stored),
              WORM_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(worm_transaction_listStartedTransactions(ctx, kClient, 0, nullptr, 3, &stored),
              WORM_ERROR_INVALID_PARAMETER);
    WormTransactionResponseObject *r = worm_transaction_response_new(ctx);
    for (uint64_t nr : {1, 4})
        ASSERT_EQ(finish(ctx, kClient, nr, "x", r), 0);
    worm_transaction_response_free(r);
    ASSERT_EQ(worm_transaction_listStartedTransactions(ctx, kClient, 0, numbers, 3, &stored), 0);
    EXPECT_EQ(stored, 0) << "finished ones are gone";
    worm_cleanup(ctx);

    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("E")));
    WormContext *fresh = nullptr;
    ASSERT_EQ(worm_init(&fresh, "E:"), 0);
    EXPECT_EQ(worm_transaction_listStartedTransactions(fresh, kClient, 0, numbers, 3, &stored),
              WORM_ERROR_TSE_NOT_INITIALIZED);
    worm_cleanup(fresh);
}

// ---- the export -------------------------------------------------------------------------------------------------

QByteArray run(const QString &program, const QStringList &args, const QString &dir = QString())
{
    QProcess p;
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << " " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// Reads one DER element at p: its tag, the content's start and length, the element's total length.
bool derElement(const QByteArray &d, qsizetype p, int &tag, qsizetype &content, qsizetype &length, qsizetype &total)
{
    if (p + 2 > d.size())
        return false;
    tag = quint8(d[p]);
    qsizetype len = quint8(d[p + 1]);
    qsizetype head = 2;
    if (len & 0x80) {
        const int n = int(len & 0x7F);
        len = 0;
        for (int i = 0; i < n; ++i)
            len = len << 8 | quint8(d[p + 2 + i]);
        head += n;
    }
    content = p + head;
    length = len;
    total = head + len;
    return content + len <= d.size();
}

// The elements of a log message: version, certifiedDataType, the certified data's context-tagged fields, serial
// number, algorithm, signature counter, log time and signature; tbs is what the signature covers.
struct LogFields
{
    bool wellFormed = false;
    QByteArray type; // the content of certifiedDataType
    QMap<int, QByteArray> tagged;
    quint64 counter = 0;
    quint64 logTime = 0;
    QByteArray tbs;
    QByteArray signature;
};

quint64 derNumber(const QByteArray &content)
{
    quint64 v = 0;
    for (const char c : content)
        v = v << 8 | quint8(c);
    return v;
}

LogFields parseLog(const QByteArray &msg)
{
    LogFields f;
    int tag = 0;
    qsizetype content = 0, length = 0, total = 0;
    if (!derElement(msg, 0, tag, content, length, total) || tag != 0x30 || total != msg.size())
        return f;
    QList<QByteArray> integers;
    qsizetype p = content, lastStart = -1;
    while (p < content + length) {
        qsizetype c = 0, l = 0, t = 0;
        if (!derElement(msg, p, tag, c, l, t))
            return f;
        if (tag == 0x02)
            integers << msg.mid(c, l);
        else if (tag == 0x06 && f.type.isEmpty())
            f.type = msg.mid(c, l);
        else if (tag >= 0x80 && tag <= 0x86)
            f.tagged[tag & 0x0F] = msg.mid(c, l);
        lastStart = p;
        f.signature = msg.mid(c, l);
        p += t;
    }
    if (tag != 0x04 || f.signature.size() != 96 || integers.size() != 3 || p != content + length)
        return f;
    f.counter = derNumber(integers[1]);
    f.logTime = derNumber(integers[2]);
    f.tbs = msg.mid(content, lastStart - content);
    f.wellFormed = true;
    return f;
}

// Checks the signature (plain r || s) over the elements from version to logTime.
bool verifySignature(const LogFields &f, EVP_PKEY *key)
{
    if (!f.wellFormed)
        return false;
    ECDSA_SIG *sig = ECDSA_SIG_new();
    const auto *raw = reinterpret_cast<const unsigned char *>(f.signature.constData());
    ECDSA_SIG_set0(sig, BN_bin2bn(raw, 48, nullptr), BN_bin2bn(raw + 48, 48, nullptr));
    unsigned char *der = nullptr;
    const int derLen = i2d_ECDSA_SIG(sig, &der);
    ECDSA_SIG_free(sig);
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    const bool ok = EVP_DigestVerifyInit(md, nullptr, EVP_sha384(), nullptr, key) == 1 &&
                    EVP_DigestVerify(md, der, size_t(derLen), reinterpret_cast<const unsigned char *>(f.tbs.constData()),
                                     size_t(f.tbs.size())) == 1;
    EVP_MD_CTX_free(md);
    OPENSSL_free(der);
    return ok;
}

// Checks a transaction log message and hands out its process data.
bool verifyLogMessage(const QByteArray &msg, EVP_PKEY *key, QByteArray &processData)
{
    const LogFields f = parseLog(msg);
    processData = f.tagged.value(2);
    return verifySignature(f, key);
}

// The files of a TAR held in memory, by name (a pax record's path stands for the next file's name).
QMap<QString, QByteArray> untar(const QByteArray &tar)
{
    QMap<QString, QByteArray> files;
    QString paxPath;
    for (qsizetype at = 0; at + 512 <= tar.size();) {
        const char *h = tar.constData() + at;
        if (std::all_of(h, h + 512, [](char c) { return c == 0; }))
            break;
        const QString name = QString::fromLatin1(h, qsizetype(qstrnlen(h, 100)));
        const qsizetype size = QByteArray(h + 124, 11).toLongLong(nullptr, 8);
        const QByteArray content = tar.mid(at + 512, size);
        at += 512 + (size + 511) / 512 * 512;
        if (h[156] == 'x') {
            const qsizetype eq = content.indexOf("path=");
            paxPath = QString::fromLatin1(content.mid(eq + 5, content.indexOf('\n', eq) - eq - 5));
            continue;
        }
        files.insert(paxPath.isEmpty() ? name : paxPath, content);
        paxPath.clear();
    }
    return files;
}

// The public key of the TSE's certificate; the caller frees it.
EVP_PKEY *certificateKey(WormContext *ctx)
{
    uint32_t size = 0;
    if (worm_getLogMessageCertificate(ctx, nullptr, &size) != 0)
        return nullptr;
    QByteArray pem(qsizetype(size), '\0');
    if (worm_getLogMessageCertificate(ctx, reinterpret_cast<unsigned char *>(pem.data()), &size) != 0)
        return nullptr;
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    X509 *cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    EVP_PKEY *key = cert ? X509_get_pubkey(cert) : nullptr;
    X509_free(cert);
    return key;
}

TEST_F(SoftwareTse, TheTarExportListsVerifiesAndFilters)
{
    worm_cleanup(ready());
    WormStore store(QStringLiteral("D"));
    store.user_login(User::Admin, kPin);
    store.tse_registerClient("KASSE2M1");
    store.user_logout(User::Admin);
    const TransactionResult a = store.transaction_start(kClient, "Kassenbeleg-V1");
    const TransactionResult b = store.transaction_start("KASSE2M1", "Kassenbeleg-V1");
    store.transaction_finish(kClient, quint64(a.transactionNumber),
                             QStringLiteral("Beleg^1.00_0.00_0.00_0.00_0.00^1.00:Bar"), "Kassenbeleg-V1");
    store.transaction_finish("KASSE2M1", quint64(b.transactionNumber), QStringLiteral("Größe \"1\"\r"),
                             "Bestellung-V1");

    const QString tar = m_dir.filePath(QStringLiteral("all.tar"));
    store.export_tar(tar);
    const QString listing = QString::fromUtf8(run(QStringLiteral("tar"), {QStringLiteral("-tvf"), tar}));
    EXPECT_TRUE(listing.contains(QStringLiteral("info.csv")));
    EXPECT_TRUE(listing.contains(store.info().tseSerialNumber() + QStringLiteral("_X509.pem")));
    EXPECT_EQ(listing.count(QStringLiteral("_Log-Tra_No-")), 4) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("_Sig-5_Log-Tra_No-1_Start_Client-KASSE1M1.log")));
    EXPECT_TRUE(listing.contains(QStringLiteral("_Sig-8_Log-Tra_No-2_Finish_Client-KASSE2M1.log")));
    EXPECT_EQ(listing.count(QStringLiteral("_Log-Sys_")), 4) << "set-up, its client, the time, the second client";

    const QString out = m_dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    run(QStringLiteral("tar"), {QStringLiteral("-xf"), tar, QStringLiteral("-C"), out});
    const QByteArray certPem = store.getLogMessageCertificateAsString();
    QFile exported(out + QStringLiteral("/") + store.info().tseSerialNumber() + QStringLiteral("_X509.pem"));
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_EQ(exported.readAll(), certPem);
    BIO *bio = BIO_new_mem_buf(certPem.constData(), int(certPem.size()));
    X509 *cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    ASSERT_NE(cert, nullptr);
    EVP_PKEY *key = X509_get0_pubkey(cert);
    EXPECT_EQ(X509_verify(cert, key), 1) << "self-signed";

    const QStringList logs = QDir(out).entryList({QStringLiteral("*_Log-Tra_*.log")}, QDir::Files, QDir::Name);
    ASSERT_EQ(logs.size(), 4);
    QStringList processData;
    for (const QString &name : logs) {
        const QString path = out + QStringLiteral("/") + name;
        const QString parsed =
            QString::fromUtf8(run(QStringLiteral("openssl"), {QStringLiteral("asn1parse"), QStringLiteral("-inform"),
                                                              QStringLiteral("DER"), QStringLiteral("-in"), path}));
        EXPECT_TRUE(parsed.contains(QStringLiteral("0.4.0.127.0.7.3.7.1.1"))) << parsed.toStdString();
        EXPECT_TRUE(parsed.contains(QStringLiteral("0.4.0.127.0.7.1.1.4.1.4"))) << parsed.toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray pd;
        EXPECT_TRUE(verifyLogMessage(f.readAll(), key, pd)) << name.toStdString();
        processData << QString::fromLatin1(pd);
    }
    EXPECT_TRUE(processData.contains(QStringLiteral("Gr??e \"1\"\r"))) << "umlauts reach the TSE as \"?\"";
    X509_free(cert);

    // by client and transaction range
    const QString part = m_dir.filePath(QStringLiteral("part.tar"));
    store.export_tar_filtered_transaction(1, 2, "KASSE2M1", part);
    const QString partList = QString::fromUtf8(run(QStringLiteral("tar"), {QStringLiteral("-tf"), part}));
    EXPECT_EQ(partList.count(QStringLiteral(".log")), 2) << partList.toStdString();
    EXPECT_FALSE(partList.contains(QStringLiteral("Client-KASSE1M1")));
    // by time: nothing in 2001 to 2025 — no file is written
    const QString none = m_dir.filePath(QStringLiteral("none.tar"));
    try {
        store.export_tar_filtered_time(1000000000, 1767225599, QByteArray(), none);
        FAIL();
    } catch (const EWormException &e) {
        EXPECT_EQ(e.ErrorCode, 8195);
    }
    EXPECT_FALSE(QFile::exists(none));
    store.export_tar_filtered_time(0, 4102444800, QByteArray(), none);
    EXPECT_EQ(
        QString::fromUtf8(run(QStringLiteral("tar"), {QStringLiteral("-tf"), none})).count(QStringLiteral(".log")), 8);
    EXPECT_EQ(QFileInfo(tar).size(), qint64(store.info().tarExportSize()));

    // a receiver that refuses stops the export
    const auto refuse = [](const unsigned char *, unsigned int, void *) -> int { return 1; };
    EXPECT_EQ(worm_export_tar(store.worm_context, refuse, nullptr), WORM_ERROR_EXPORT_FAILED);
}

// ---- a kill inside a call ----------------------------------------------------------------------------------------

// What a call in a child process answered; killed when the child died first.
struct ChildAnswer
{
    bool killed = false;
    int rc = -1;
    QByteArray signature;
};

using TseCall = std::function<int(WormContext *, WormTransactionResponseObject *)>;

// Runs one call on the TSE at D in a child process that kills itself at the given durable step of the call.
ChildAnswer inChild(int killStep, const TseCall &call)
{
    struct Wire
    {
        int32_t rc;
        int32_t length;
        unsigned char signature[96];
    };
    ChildAnswer answer;
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "no pipe";
        return answer;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        Wire out = {};
        WormContext *ctx = nullptr;
        out.rc = worm_init(&ctx, "D:");
        if (out.rc == 0) {
            WormTransactionResponseObject *r = worm_transaction_response_new(ctx);
            worm_dev_killAtStep(killStep);
            out.rc = call(ctx, r);
            worm_dev_killAtStep(0);
            const unsigned char *sig = nullptr;
            int length = 0;
            worm_transaction_response_signature(r, &sig, &length);
            if (out.rc == 0 && sig && length == 96) {
                out.length = length;
                std::memcpy(out.signature, sig, 96);
            }
        }
        const ssize_t written = ::write(fds[1], &out, sizeof out);
        ::_exit(written == ssize_t(sizeof out) ? 0 : 1);
    }
    ::close(fds[1]);
    Wire in = {};
    size_t got = 0;
    while (got < sizeof in) {
        const ssize_t n = ::read(fds[0], reinterpret_cast<char *>(&in) + got, sizeof in - got);
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    answer.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (!answer.killed && got == sizeof in) {
        answer.rc = in.rc;
        answer.signature = QByteArray(reinterpret_cast<const char *>(in.signature), in.length);
    }
    return answer;
}

class KilledTse : public SoftwareTse
{
protected:
    QList<quint64> openOf(WormContext *ctx, const char *client)
    {
        uint64_t numbers[64] = {};
        int stored = 0;
        EXPECT_EQ(worm_transaction_listStartedTransactions(ctx, client, 0, numbers, 64, &stored), 0);
        return QList<quint64>(numbers, numbers + stored);
    }

    // Opens the TSE again and checks that state and log agree: the counters in a full export run from 1 without
    // a gap to the number of signatures the state counts, the transactions the log shows open are those the state
    // counts and lists, every answer given and the last response are in the log, nothing is left staged.
    void expectAgreement()
    {
        WormContext *ctx = open();
        ASSERT_NE(ctx, nullptr);
        QByteArray tar;
        ASSERT_EQ(worm_export_tar(ctx, &kivo::WormExportCallback, &tar), 0);
        QList<quint64> counters;
        QSet<QByteArray> signatures;
        std::map<quint64, LogFields> byCounter;
        for (const auto &[name, content] : untar(tar).asKeyValueRange()) {
            if (!name.endsWith(QStringLiteral(".log")))
                continue;
            const LogFields f = parseLog(content);
            ASSERT_TRUE(f.wellFormed) << name.toStdString();
            EXPECT_TRUE(name.contains(QStringLiteral("_Sig-%1_").arg(f.counter))) << name.toStdString();
            counters << f.counter;
            signatures << f.signature;
            m_messages[f.counter] = content;
            byCounter[f.counter] = f;
        }
        std::set<quint64> openInLog; // in the order signed
        for (const auto &[counter, f] : byCounter) {
            const quint64 nr = derNumber(f.tagged.value(5));
            if (f.tagged.value(0) == "StartTransaction")
                openInLog.insert(nr);
            else if (f.tagged.value(0) == "FinishTransaction")
                openInLog.erase(nr);
        }
        std::sort(counters.begin(), counters.end());
        for (qsizetype i = 0; i < counters.size(); ++i)
            ASSERT_EQ(counters[i], quint64(i + 1)) << "the counters have no gap and none is used twice";
        WormInfoObject *info = worm_info_new(ctx);
        ASSERT_EQ(worm_info_read(info), 0);
        EXPECT_EQ(worm_info_createdSignatures(info), uint32_t(counters.size()));
        EXPECT_EQ(worm_info_startedTransactions(info), uint32_t(openInLog.size()));
        worm_info_free(info);
        EXPECT_EQ(openOf(ctx, nullptr), QList<quint64>(openInLog.begin(), openInLog.end()));
        for (const QByteArray &a : std::as_const(m_answered))
            EXPECT_TRUE(signatures.contains(a)) << "an answered signature is missing";
        WormTransactionResponseObject *r = worm_transaction_response_new(ctx);
        if (worm_transaction_lastResponse(ctx, kClient, r) == 0) {
            const unsigned char *sig = nullptr;
            int length = 0;
            worm_transaction_response_signature(r, &sig, &length);
            EXPECT_TRUE(signatures.contains(QByteArray(reinterpret_cast<const char *>(sig), length)))
                << "the last response is in the log";
        }
        worm_transaction_response_free(r);
        EXPECT_TRUE(QDir(folder() + QStringLiteral("/log"))
                        .entryList(QDir::Files | QDir::Hidden)
                        .filter(QRegularExpression(QStringLiteral("^\\.|\\.tmp$")))
                        .isEmpty())
            << "nothing is left staged";
        worm_cleanup(ctx);
    }

    QSet<QByteArray> m_answered;
    std::map<quint64, QByteArray> m_messages; // by counter
};

TEST_F(KilledTse, AKillAtAnyStepOfASigningCallLeavesStateAndLogAgreeing)
{
    worm_cleanup(ready());
    // the transaction an update or finish works on: the client's oldest open one (a kill may have left several)
    const auto openOne = [this]() -> uint64_t {
        WormContext *ctx = open();
        QList<quint64> numbers = openOf(ctx, kClient);
        if (numbers.isEmpty()) {
            WormTransactionResponseObject *r = worm_transaction_response_new(ctx);
            EXPECT_EQ(start(ctx, kClient, r), 0);
            numbers << worm_transaction_response_transactionNumber(r);
            worm_transaction_response_free(r);
        }
        worm_cleanup(ctx);
        return numbers.front();
    };
    const auto admin = [](WormContext *ctx, WormUserId user, const char *pin) {
        int retries = 0;
        return worm_user_login(ctx, user, pin, 5, &retries);
    };
    int registered = 0;
    // a client to deregister: one registered here, other than the till's
    const auto registeredOne = [&]() -> std::string {
        WormContext *ctx = open();
        WormRegisteredClients clients;
        EXPECT_EQ(worm_tse_listRegisteredClients(ctx, 0, &clients), 0);
        std::string id = clients.amount > 1 ? clients.clientIds[clients.amount - 1] : "";
        if (id.empty()) {
            id = "KASSE" + std::to_string(++registered) + "M9";
            EXPECT_EQ(admin(ctx, WORM_USER_ADMIN, kPin), 0);
            EXPECT_EQ(worm_tse_registerClient(ctx, id.c_str()), 0);
        }
        worm_cleanup(ctx);
        return id;
    };
    struct Case
    {
        const char *name;
        std::function<TseCall()> prepare; // runs in this process, gives the child's call
    };
    const Case cases[] = {
        {"Start", [] { return TseCall([](WormContext *c, WormTransactionResponseObject *r) { return start(c, kClient, r); }); }},
        {"Update",
         [&] {
             const uint64_t nr = openOne();
             return TseCall([nr](WormContext *c, WormTransactionResponseObject *r) {
                 return worm_transaction_update(c, kClient, nr, reinterpret_cast<const unsigned char *>("u"), 1,
                                                "Kassenbeleg-V1", r);
             });
         }},
        {"Finish",
         [&] {
             const uint64_t nr = openOne();
             return TseCall(
                 [nr](WormContext *c, WormTransactionResponseObject *r) { return finish(c, kClient, nr, "f", r); });
         }},
        {"RegisterClient",
         [&] {
             const std::string id = "KASSE" + std::to_string(++registered) + "M9";
             return TseCall([id, admin](WormContext *c, WormTransactionResponseObject *) {
                 const int rc = admin(c, WORM_USER_ADMIN, kPin);
                 return rc ? rc : worm_tse_registerClient(c, id.c_str());
             });
         }},
        {"DeregisterClient",
         [&] {
             const std::string id = registeredOne();
             return TseCall([id, admin](WormContext *c, WormTransactionResponseObject *) {
                 const int rc = admin(c, WORM_USER_ADMIN, kPin);
                 return rc ? rc : worm_tse_deregisterClient(c, id.c_str());
             });
         }},
        {"UpdateTime",
         [&] {
             return TseCall([admin](WormContext *c, WormTransactionResponseObject *) {
                 const int rc = admin(c, WORM_USER_TIME_ADMIN, kTimePin);
                 return rc ? rc : worm_tse_updateTime(c, 1767225600);
             });
         }},
    };
    // with the journal's checkpoint now and then (the default), and with one before every call's record
    for (const int checkpointAfter : {128, 1}) {
        for (const Case &c : cases) {
            ASSERT_EQ(worm_dev_setCheckpointRecords(checkpointAfter), 0);
            int kills = 0;
            for (int step = 1;; ++step) {
                SCOPED_TRACE(std::string(c.name) + " killed at step " + std::to_string(step) + ", checkpoint after " +
                             std::to_string(checkpointAfter) + " records");
                ASSERT_LT(step, 40) << "the call never completes";
                const ChildAnswer a = inChild(step, c.prepare());
                if (!a.killed) {
                    ASSERT_EQ(a.rc, 0);
                    if (!a.signature.isEmpty())
                        m_answered.insert(a.signature);
                    expectAgreement();
                    break;
                }
                ++kills;
                expectAgreement();
                if (HasFatalFailure())
                    return;
            }
            // the journal's write and sync, the log file's creation, write and rename (and the checkpoint's steps)
            EXPECT_GE(kills, checkpointAfter == 1 ? 7 : 5) << c.name << ": the call has its steps";
        }
    }
    ASSERT_EQ(worm_dev_setCheckpointRecords(128), 0);

    // every message in the log is whole and signed by the TSE
    WormContext *ctx = open();
    EVP_PKEY *key = certificateKey(ctx);
    ASSERT_NE(key, nullptr);
    for (const auto &[counter, message] : m_messages)
        EXPECT_TRUE(verifySignature(parseLog(message), key)) << counter;
    EVP_PKEY_free(key);
    worm_cleanup(ctx);
}

// A power loss may take what was written without a sync: the log files since the journal's last checkpoint. The
// first opening after it writes them again from the journal, whole and as signed, and nothing answered is lost.
TEST_F(KilledTse, APowerLossLosesNoLogMessageTheTseAnswered)
{
    ASSERT_EQ(worm_dev_setCheckpointRecords(128), 0); // every call's record stays in the journal here
    WormContext *ctx = ready();
    WormTransactionResponseObject *r = worm_transaction_response_new(ctx);
    const auto answered = [&] {
        const unsigned char *sig = nullptr;
        int length = 0;
        worm_transaction_response_signature(r, &sig, &length);
        m_answered.insert(QByteArray(reinterpret_cast<const char *>(sig), length));
    };
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(start(ctx, kClient, r), 0);
        answered();
    }
    ASSERT_EQ(finish(ctx, kClient, worm_transaction_response_transactionNumber(r), "f", r), 0);
    answered();
    worm_transaction_response_free(r);
    worm_cleanup(ctx);
    expectAgreement();
    const std::map<quint64, QByteArray> before = m_messages;

    // the set-up's, the time's and the transactions' files: one gone, one empty, one cut off
    const QStringList names = logNames();
    ASSERT_GE(names.size(), 6);
    const QString log = folder() + QStringLiteral("/log/");
    ASSERT_TRUE(QFile::remove(log + names.last()));
    ASSERT_TRUE(QFile(log + names.at(names.size() - 2)).resize(0));
    ASSERT_TRUE(QFile(log + names.first()).resize(10));
    ASSERT_EQ(worm_dev_powerCycle("D:"), 0);

    m_messages.clear();
    expectAgreement();
    EXPECT_EQ(m_messages, before) << "every message is back as it was signed";
}

// ---- client ids and system logs ---------------------------------------------------------------------------------

TEST_F(SoftwareTse, ClientIdsArePrintableStringsOfAtMost30Characters)
{
    const struct
    {
        QByteArray id;
        bool valid;
    } cases[] = {
        {"KASSE3M1", true},
        {"Kasse 1 (Theke) +2,-3.:=?'", true},
        {QByteArray(30, 'X'), true},
        {"KASSE1_UNREGISTER", false}, // the till's own fallback
        {QByteArray(31, 'X'), false},
        {QStringLiteral("KASSEÄ1").toUtf8(), false},
        {QStringLiteral("KASSEÄ1").toLatin1(), false},
        {"KASSE1/2", false}, // PrintableString, but the file names carry the id
        {"KASSE1\\2", false},
        {"KASSE1*2", false},
        {"KASSE1@2", false},
        {"KASSE\t1", false},
        {"", false},
    };
    worm_cleanup(ready());
    WormContext *ctx = open();
    int retries = 0;
    ASSERT_EQ(worm_user_login(ctx, WORM_USER_ADMIN, kPin, 5, &retries), 0);
    WormTransactionResponseObject *r = worm_transaction_response_new(ctx);
    char letter = 'E';
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const int expected = c.valid ? 0 : WORM_ERROR_INVALID_PARAMETER;
        const qsizetype logs = logNames().size();
        EXPECT_EQ(worm_tse_registerClient(ctx, c.id.constData()), expected);
        EXPECT_EQ(start(ctx, c.id.constData(), r), c.valid ? 0 : WORM_ERROR_CLIENT_NOT_REGISTERED)
            << "an id that cannot be registered never signs";
        EXPECT_EQ(logNames().size(), logs + (c.valid ? 2 : 0)) << "its registration and its start";
        // at set-up, on a TSE of its own
        const std::string mount = std::string(1, letter) + ":";
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QString(QLatin1Char(letter++))));
        WormContext *fresh = nullptr;
        ASSERT_EQ(worm_init(&fresh, mount.c_str()), 0);
        EXPECT_EQ(worm_tse_runSelfTest(fresh, "KIVO_SELBSTEST"), 0) << "the self test takes any id";
        EXPECT_EQ(worm_tse_setup(fresh, kSeed, 16, kPuk, 6, kPin, 5, kTimePin, 5, c.id.constData()), expected);
        WormInfoObject *info = worm_info_new(fresh);
        ASSERT_EQ(worm_info_read(info), 0);
        EXPECT_EQ(worm_info_initializationState(info), c.valid ? 1 : 0);
        worm_info_free(info);
        worm_cleanup(fresh);
    }
    worm_transaction_response_free(r);
    worm_cleanup(ctx);

    // the till without a client id of its own: its fallback id is refused, and its transactions answer 4113
    WormStore store(QStringLiteral("D"));
    store.user_login(User::Admin, kPin);
    try {
        store.tse_registerClient("KASSE1_UNREGISTER");
        FAIL();
    } catch (const EWormException &e) {
        EXPECT_EQ(e.ErrorCode, 1);
    }
    try {
        store.transaction_start("KASSE1_UNREGISTER", "Kassenbeleg-V1");
        FAIL();
    } catch (const EWormException &e) {
        EXPECT_EQ(e.ErrorCode, 4113);
    }
}

// A system log message's operation and the elements of its systemOperationData.
struct SystemLog
{
    QByteArray operation;
    QList<QByteArray> data; // the contents of the SEQUENCE's elements
    QList<int> tags;
};

SystemLog systemLog(const LogFields &f)
{
    SystemLog s;
    s.operation = f.tagged.value(0);
    const QByteArray d = f.tagged.value(1);
    int tag = 0;
    qsizetype content = 0, length = 0, total = 0;
    if (!derElement(d, 0, tag, content, length, total) || tag != 0x30 || total != d.size())
        return s;
    for (qsizetype p = content; p < content + length;) {
        qsizetype c = 0, l = 0, t = 0;
        if (!derElement(d, p, tag, c, l, t))
            break;
        s.tags << tag;
        s.data << d.mid(c, l);
        p += t;
    }
    return s;
}

TEST_F(SoftwareTse, SetUpRegistrationAndTimeUpdatesWriteSystemLogsThatExplainTheTimes)
{
    worm_cleanup(ready()); // set-up, then the time 2026-01-01 00:00 UTC
    WormStore store(QStringLiteral("D"));
    store.user_login(User::Admin, kPin);
    store.tse_registerClient("KASSE2M1");
    const TransactionResult a = store.transaction_start(kClient, "Kassenbeleg-V1");
    store.transaction_finish(kClient, quint64(a.transactionNumber), QStringLiteral("Beleg^1.00"), "Kassenbeleg-V1");
    store.user_login(User::TimeAdmin, kTimePin);
    store.tse_updateTime(1767225600 - 86400); // a day back
    store.user_logout(User::TimeAdmin);
    const TransactionResult b = store.transaction_start("KASSE2M1", "Kassenbeleg-V1");
    store.transaction_finish("KASSE2M1", quint64(b.transactionNumber), QStringLiteral("Beleg^2.00"), "Kassenbeleg-V1");
    store.tse_deregisterClient("KASSE2M1");
    store.user_logout(User::Admin);

    const QString tar = m_dir.filePath(QStringLiteral("all.tar"));
    store.export_tar(tar);
    const QString out = m_dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    run(QStringLiteral("tar"), {QStringLiteral("-xf"), tar, QStringLiteral("-C"), out});
    EVP_PKEY *key = certificateKey(store.worm_context);
    ASSERT_NE(key, nullptr);

    // by counter: what was signed, when
    std::map<quint64, std::pair<QString, LogFields>> byCounter;
    for (const QString &name : QDir(out).entryList({QStringLiteral("*.log")}, QDir::Files)) {
        QFile f(out + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const LogFields fields = parseLog(f.readAll());
        ASSERT_TRUE(fields.wellFormed) << name.toStdString();
        EXPECT_TRUE(verifySignature(fields, key)) << name.toStdString();
        byCounter[fields.counter] = {name, fields};
    }
    EVP_PKEY_free(key);
    const QStringList expected = {
        QStringLiteral("Sys Initialize"),     QStringLiteral("Sys RegisterClient"), QStringLiteral("Sys UpdateTime"),
        QStringLiteral("Sys RegisterClient"), QStringLiteral("Tra Start"),          QStringLiteral("Tra Finish"),
        QStringLiteral("Sys UpdateTime"),     QStringLiteral("Tra Start"),          QStringLiteral("Tra Finish"),
        QStringLiteral("Sys DeregisterClient")};
    ASSERT_EQ(byCounter.size(), size_t(expected.size()));
    quint64 counter = 0;
    qint64 previousTime = -1;
    for (const auto &[c, entry] : byCounter) {
        const auto &[name, f] = entry;
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(c, ++counter) << "one counter for both kinds";
        const QStringList kind = expected[int(c - 1)].split(u' ');
        if (kind[0] == QStringLiteral("Tra")) {
            EXPECT_EQ(f.type, QByteArray::fromHex("04007F000703070101"));
            EXPECT_EQ(f.tagged.value(0), kind[1].toLatin1() + "Transaction");
        } else {
            EXPECT_EQ(f.type, QByteArray::fromHex("04007F000703070102")) << "id-SE-API-system-log";
            EXPECT_EQ(name, QStringLiteral("Unixt_%1_Sig-%2_Log-Sys_%3.log").arg(f.logTime).arg(c).arg(kind[1]));
            const SystemLog s = systemLog(f);
            EXPECT_EQ(s.operation, kind[1].toLatin1());
            if (kind[1].endsWith(QStringLiteral("Client"))) {
                ASSERT_EQ(s.tags, QList<int>{0x13}) << "the client id as a PrintableString";
                EXPECT_EQ(s.data[0], c == 2 ? QByteArray(kClient) : QByteArray("KASSE2M1"));
            } else if (kind[1] == QStringLiteral("UpdateTime")) {
                ASSERT_EQ(s.tags, (QList<int>{0x02, 0x02}));
                const quint64 before = derNumber(s.data[0]), after = derNumber(s.data[1]);
                EXPECT_EQ(after, f.logTime) << "signed at the new time";
                if (c == 3) {
                    EXPECT_EQ(before, 0u) << "the TSE had no time before";
                    EXPECT_EQ(after, 1767225600u);
                } else {
                    EXPECT_GE(before, 1767225600u);
                    EXPECT_LE(before, 1767225600u + 600);
                    EXPECT_EQ(after, 1767225600u - 86400);
                    EXPECT_LT(qint64(f.logTime), previousTime) << "the log time runs back here, and only here";
                }
            } else {
                ASSERT_EQ(s.tags, QList<int>{0x13});
                EXPECT_TRUE(s.data[0].contains("uncertified development firmware"));
                EXPECT_EQ(f.logTime, 0u) << "set up before the TSE had a time";
            }
        }
        if (kind[1] != QStringLiteral("UpdateTime")) {
            EXPECT_GE(qint64(f.logTime), previousTime) << "log times never run back without an UpdateTime";
        }
        previousTime = qint64(f.logTime);
        // openssl reads every message
        const QString parsed = QString::fromUtf8(
            run(QStringLiteral("openssl"), {QStringLiteral("asn1parse"), QStringLiteral("-inform"), QStringLiteral("DER"),
                                            QStringLiteral("-in"), out + u'/' + name}));
        EXPECT_TRUE(parsed.contains(kind[0] == QStringLiteral("Tra") ? QStringLiteral("0.4.0.127.0.7.3.7.1.1")
                                                                     : QStringLiteral("0.4.0.127.0.7.3.7.1.2")))
            << parsed.toStdString();
    }

    // a client's export has its transactions only; a time range has the system logs in it
    const QString part = m_dir.filePath(QStringLiteral("part.tar"));
    store.export_tar_filtered_time(0, 4102444800, kClient, part);
    const QString partList = QString::fromUtf8(run(QStringLiteral("tar"), {QStringLiteral("-tf"), part}));
    EXPECT_EQ(partList.count(QStringLiteral(".log")), 2) << partList.toStdString();
    store.export_tar_filtered_transaction(0, 100, QByteArray(), part);
    EXPECT_EQ(QString::fromUtf8(run(QStringLiteral("tar"), {QStringLiteral("-tf"), part})).count(QStringLiteral("Log-Sys")), 0);
    store.export_tar_filtered_time(1767225600 - 86400, 1767225600 - 86400 + 600, QByteArray(), part);
    EXPECT_GE(QString::fromUtf8(run(QStringLiteral("tar"), {QStringLiteral("-tf"), part})).count(QStringLiteral("_Log-Sys_UpdateTime")), 1);
}

TEST_F(SoftwareTse, AFolderWhoseStateIsGoneGetsNoNewKey)
{
    QString serial;
    {
        WormStore store(QStringLiteral("D"));
        serial = store.info().tseSerialNumber();
    }
    ASSERT_TRUE(QFile::remove(folder() + QStringLiteral("/state")));
    WormContext *ctx = nullptr;
    EXPECT_EQ(worm_init(&ctx, "D:"), WORM_ERROR_TSE_UNSPECIFIED);
    QFile key(folder() + QStringLiteral("/key.pem"));
    EXPECT_TRUE(key.exists()) << "the key is kept";
}

// ---- the layer's own parts ---------------------------------------------------------------------------------------

TEST(WormLayer, TextsAndVersions)
{
    EXPECT_EQ(EWormException(2).Message(), QStringLiteral("TSE Fehler: "));
    EXPECT_EQ(EWormException(4113).Message(), QStringLiteral("TSE Fehler: Client not registered."));
    EXPECT_EQ(EWormException(0).Message(), QStringLiteral("TSE Fehler: No error."));
    EXPECT_EQ(EWormException(65535).Message(),
              QStringLiteral("TSE Fehler: Highest error code that might be raised from the TSE."));
    EXPECT_EQ(EWormException(4107).Message(), QStringLiteral("TSE Fehler: Unbekannter Fehler (4107)."));
    EXPECT_EQ(EWormException(4113).ErrorCode, 4113);
    EXPECT_EQ(WormInfo::VersionText(0x010203), QStringLiteral("1.2.3"));
    EXPECT_EQ(WormInfo::VersionText(0x0A0B0C0D), QStringLiteral("2571.12.13"));
    EXPECT_EQ(WormStore::AsciiData(QStringLiteral("Äpfel ß € x")), QByteArray("?pfel ? ? x"));
    EXPECT_EQ(WormStore::AsciiData(QString::fromUcs4(U"a\U0001F600b")), QByteArray("a?b")) << "one ? a character";
}

TEST(WormLayer, TheExportCallbackAppendsTheChunks)
{
    QByteArray stream;
    const unsigned char chunk[] = {1, 2, 3};
    EXPECT_EQ(kivo::WormExportCallback(chunk, 3, &stream), 0);
    EXPECT_EQ(kivo::WormExportCallback(chunk, 2, &stream), 0);
    EXPECT_EQ(stream, QByteArray("\x01\x02\x03\x01\x02", 5));
}

TEST_F(SoftwareTse, TheClientListReadsTheBufferOf17Slots)
{
    worm_cleanup(ready());
    WormStore store(QStringLiteral("D"));
    store.user_login(User::Admin, kPin);
    QStringList expected{QString::fromLatin1(kClient)};
    for (int i = 2; i <= 20; ++i) {
        const QByteArray id = "KASSE1M" + QByteArray::number(i);
        store.tse_registerClient(id);
        expected << QString::fromLatin1(id);
    }
    const QString longId = QStringLiteral("X").repeated(30);
    EXPECT_EQ(store.tse_listRegisteredClients(), expected.mid(0, 17)) << "at most 17 fit";
    EXPECT_TRUE(store.clientExists("KASSE1M17"));
    EXPECT_FALSE(store.clientExists("KASSE1M18")) << "beyond the buffer";
    try {
        store.tse_registerClient(longId.toLatin1() + "Y");
        FAIL();
    } catch (const EWormException &e) {
        EXPECT_EQ(e.ErrorCode, 1);
    }
}

TEST_F(SoftwareTse, TheDevelopmentToolShowsAndInjects)
{
    worm_cleanup(ready());
    const QString status =
        QString::fromUtf8(run(QStringLiteral(KIVO_TSE_TOOL), {QStringLiteral("status"), QStringLiteral("D")}));
    EXPECT_TRUE(status.contains(QStringLiteral("state: initialised"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("client KASSE1M1")));
    EXPECT_FALSE(status.contains(QString::fromLatin1(kPin)));
    run(QStringLiteral(KIVO_TSE_TOOL),
        {QStringLiteral("inject"), QStringLiteral("D:"), QStringLiteral("worm_tse_runSelfTest"), QStringLiteral("4880"),
         QStringLiteral("1")});
    WormContext *ctx = open();
    EXPECT_EQ(worm_tse_runSelfTest(ctx, kClient), 4880);
    EXPECT_EQ(worm_tse_runSelfTest(ctx, kClient), 0);
    worm_cleanup(ctx);
    run(QStringLiteral(KIVO_TSE_TOOL), {QStringLiteral("powercycle"), QStringLiteral("D")});
    WormStore store(QStringLiteral("D"));
    EXPECT_FALSE(store.info().hasPassedSelftest());
}

} // namespace
