// Hash chains and the receipt hash against the private server: the chain cipher recomputed independently, the
// first V1 row, a second row that deciphers to its predecessor, the number-log text, the envelope chain, the
// receipt hash of a small receipt recomputed from its fields, and the SQL monitor kept off for chain values.
#include "core/installsettings.h"
#include "core/kivochain.h"
#include "core/kivoclients.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/monitor.h"
#include "platform/db/query.h"
#include "tests/support/testdb.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>

// Texts in failure messages as text.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace kivo;
using kivo::test::TestDatabase;

namespace {

// The database name comes from the TestDatabase itself and the rest from its server parameters, so
// the connection under test works on the same tables that s_db empties and fills.
db::ConnectParams paramsFor(const TestDatabase &t)
{
    db::ConnectParams p;
    p.server = t.params().host;
    p.port = t.params().port;
    p.userName = t.params().user;
    p.password = t.params().password;
    p.database = t.name();
    return p;
}

// The chain cipher written out with OpenSSL's Blowfish block (legacy provider): key = SHA-1 of the chain key,
// initial vector = the encrypted zero block, CFB with 8-bit feedback, over the Windows-1252 bytes, Base64.
QString independentChainValue(const QByteArray &cp1252Text)
{
    // Blowfish sits in OpenSSL's legacy provider. Loading a provider explicitly stops the
    // automatic loading of the default one, so both are loaded by hand. The statics make this
    // happen once per process, and the providers stay loaded.
    static OSSL_PROVIDER *legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER *standard = OSSL_PROVIDER_load(nullptr, "default");
    EXPECT_TRUE(legacy && standard);
    // The SHA-1 digest is used as raw bytes, which makes a 20-byte key.
    const QByteArray key = QCryptographicHash::hash(InstallSettings::chainKey().toLatin1(), QCryptographicHash::Sha1);
    EVP_CIPHER *bf = EVP_CIPHER_fetch(nullptr, "BF-ECB", nullptr);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EXPECT_TRUE(bf && ctx);
    // The context is set up in two steps because the key length has to be known before the key is
    // read. Blowfish defaults to 16 bytes, so passing cipher and key together would drop the last
    // 4 bytes of the digest.
    EVP_EncryptInit_ex2(ctx, bf, nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_set_key_length(ctx, int(key.size()));
    EVP_EncryptInit_ex2(ctx, nullptr, reinterpret_cast<const unsigned char *>(key.constData()), nullptr, nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    // Enciphers one 8-byte block. ECB carries nothing over from one call to the next, so the same
    // context serves both the initial vector and the key stream.
    auto block = [&](const unsigned char *in, unsigned char *out) {
        int n = 0;
        EVP_EncryptUpdate(ctx, out, &n, in, 8);
    };
    unsigned char zero[8] = {};
    // The shift register. It starts as the enciphered zero block, not as the zero block itself.
    unsigned char cv[8];
    block(zero, cv);
    QByteArray out;
    // CFB-8 by hand: encipher the register, XOR its first byte with the text byte, then push the
    // resulting cipher byte into the register. The first byte therefore becomes p ^ E(E(0))[0].
    // One byte comes out per byte in, so an empty text gives an empty value.
    for (char p : cp1252Text) {
        unsigned char t[8];
        block(cv, t);
        const unsigned char c = static_cast<unsigned char>(p) ^ t[0];
        // The ranges overlap, hence memmove. The oldest byte drops out at the front and the cipher
        // byte, not the plain one, enters at the end; feeding back the plain byte would change the
        // values from the second byte on.
        memmove(cv, cv + 1, 7);
        cv[7] = c;
        out.append(char(c));
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(bf);
    return QString::fromLatin1(out.toBase64());
}

// Windows-1252 bytes of a text of Latin-1 characters and the euro sign.
QByteArray cp1252(const QString &t)
{
    QByteArray b;
    // The euro sign (U+20AC) becomes 0x80, and other characters keep their low byte, so ü (U+00FC)
    // becomes 0xFC. Other characters above U+00FF would be cut to a wrong byte, so new test texts
    // must stay within this range.
    for (QChar c : t)
        b.append(c == QChar(0x20AC) ? char(0x80) : char(c.unicode()));
    return b;
}

// One database and one temporary folder serve the whole suite, while each test gets emptied log
// tables and a fresh connection. ReceiptHashTest inherits these hooks, so the database is set up
// again for that suite.
class ChainTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The folder variables are set before the database and the objects under test are created,
        // so code that reads them finds the temporary paths.
        s_dirs = new QTemporaryDir;
        qputenv("KIVO_COMMON_DOCUMENTS", (s_dirs->path() + QStringLiteral("/documents")).toUtf8());
        qputenv("KIVO_COMMON_APPDATA", (s_dirs->path() + QStringLiteral("/appdata")).toUtf8());
        s_db = new TestDatabase(QStringLiteral("chain"));
    }
    static void TearDownTestSuite()
    {
        // Torn down in reverse order of creation, the database before the folder.
        delete s_db;
        delete s_dirs;
    }
    void SetUp() override
    {
        // TRUNCATE also resets the auto-increment counter, so the first row a test inserts gets
        // REC_ID 1. The tests rely on that when they look up rows 1 and 2 and when they expect
        // "V1|1|" in a rebuilt text.
        for (const char *t :
             {"LOGIN", "KASSE_LOG", "NUMMERN_LOG", "RKSV_LOG", "REGISTRY_LOG", "ARTIKEL_LOG", "JOURNAL", "JOURNALPOS"})
            s_db->exec(QStringLiteral("TRUNCATE TABLE ") + QString::fromLatin1(t));
        m_conn = std::make_unique<db::Connection>();
        m_conn->SetParams(paramsFor(*s_db));
        m_conn->Connect();
    }
    void TearDown() override { m_conn.reset(); }

    // Inserts a LOGIN row carrying the given chain value. Register 2, the location and the
    // employee name are fixed here and must agree with the V1 texts in the tests, because the next
    // row's chain value is checked against the stored fields.
    void insertLogin(int maId, const QString &login, const QString &logout, const QString &remark, const QString &hash)
    {
        db::Sql ins(m_conn.get());
        ins.SQL().Add(QStringLiteral("INSERT INTO LOGIN SET MA_ID=:MA_ID,KASSEN_ID=:KASSEN_ID,LOGIN=:LOGIN,"
                                     "LOGOUT=:LOGOUT,STANDORT=:STANDORT,BEMERKUNG=:BEMERKUNG,MA_NAME=:MA_NAME,"
                                     "HASHSUM=:HASHSUM"));
        ins.ParamByName(QStringLiteral("MA_ID")).SetAsInteger(maId);
        ins.ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(2);
        // An empty text stands for NULL. The type is set before Clear so that the parameter is
        // still a date and time although it has no value.
        auto stamp = [](db::Param &p, const QString &s) {
            if (s.isEmpty())
                p.SetDataType(db::FieldType::DateTime).Clear();
            else
                p.SetAsDateTime(QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        };
        stamp(ins.ParamByName(QStringLiteral("LOGIN")), login);
        stamp(ins.ParamByName(QStringLiteral("LOGOUT")), logout);
        ins.ParamByName(QStringLiteral("STANDORT")).SetAsString(QStringLiteral("Filiale"));
        ins.ParamByName(QStringLiteral("BEMERKUNG")).SetAsString(remark);
        ins.ParamByName(QStringLiteral("MA_NAME")).SetAsString(QStringLiteral("Anna"));
        ins.ParamByName(QStringLiteral("HASHSUM")).SetAsString(hash);
        ins.Execute();
    }

    // Appends a row in two steps, since the envelope text contains the REC_ID and that exists only
    // after the insert. The first callback inserts with an empty HASHSUM and returns the id, the
    // second builds the text from it. Row 7 with source 2 and message "Lade" starts
    // "@#1@|7|1|2|Lade|2|". DATUM is filled by NOW() and kept out of the text, so the expected
    // values do not depend on the clock.
    qint64 appendKasseLog(TKIVOJournalHash &hash, int source, const QString &message)
    {
        return hash.AppendEnvelopeRow(
            QStringLiteral("KASSE_LOG"),
            [&] {
                // The insert runs on m_conn, the connection the hash object works with, so that a
                // failed append can take the row back with it.
                db::Sql ins(m_conn.get());
                ins.SQL().Add(QStringLiteral("INSERT INTO KASSE_LOG (KASSEN_ID,QUELLE,DATUM,BEMERKUNG,BEDIENER_ID,"
                                             "BEDIENER_NAME,HASHSUM) VALUES (1,:QUELLE,NOW(),:BEMERKUNG,2,'Anna','')"));
                ins.ParamByName(QStringLiteral("QUELLE")).SetAsInteger(source);
                ins.ParamByName(QStringLiteral("BEMERKUNG")).SetAsString(message);
                ins.Execute();
                return ins.LastInsertId();
            },
            [&](qint64 recId) { return QStringLiteral("@#1@|%1|1|%2|%3|2|Anna").arg(recId).arg(source).arg(message); });
    }

    // Reads through the test database's own access instead of m_conn, so the tests compare what
    // was really stored and not what the hash object remembers.
    QString storedHash(const QString &table, qint64 recId)
    {
        return s_db->scalar(QStringLiteral("SELECT HASHSUM FROM %1 WHERE REC_ID=%2").arg(table).arg(recId)).toString();
    }

    static TestDatabase *s_db;
    static QTemporaryDir *s_dirs;
    std::unique_ptr<db::Connection> m_conn;
};

TestDatabase *ChainTest::s_db = nullptr;
QTemporaryDir *ChainTest::s_dirs = nullptr;

TEST_F(ChainTest, CipherMatchesAnIndependentComputationAndRoundTrips)
{
    // The cases are an empty text, a plain V1 text, umlauts with the euro sign, where Windows-1252
    // differs from Latin-1, and a text that contains the envelope marks.
    const QStringList texts{QString(), QStringLiteral("V1|22|15|000123|2024-03-01 09:05:07|Anna"),
                            QStringLiteral("Grüße aus Köln: 5 € Münzgeld"), QStringLiteral("@#1@|7|x|@#2@|y")};
    for (const QString &t : texts) {
        const QString e = ChainEncrypt(t);
        // The independent value catches an error that encryption and decryption share, which the
        // round trip below would not show.
        EXPECT_EQ(e, independentChainValue(cp1252(t))) << t.toStdString();
        EXPECT_EQ(ChainDecrypt(e), t);
        EXPECT_EQ(ChainEncrypt(t), e); // the same text always gives the same value
    }
    // A character outside Windows-1252 is enciphered as "?".
    EXPECT_EQ(ChainDecrypt(ChainEncrypt(QStringLiteral("a\u4E2Db"))), QStringLiteral("a?b"));
}

TEST_F(ChainTest, V1RowsChainToTheServerTextOfTheirPredecessor)
{
    // One hash object appends both rows, and each callback receives the finished chain value to
    // store with its row.
    TKIVOJournalHash hash(m_conn.get());
    // The caller's text has German dates and a zero date for the missing logout. The server's text
    // of the same row, checked further down, has neither, so the two forms must not be mixed up.
    const QString t1 =
        QStringLiteral("V1|3|2|15.12.2026 11:32:42|0000-00-00 00:00:00|Filiale|Benutzer angemeldet|Anna");
    const QString h1 = hash.AppendV1Row(QStringLiteral("LOGIN"), t1, [&](const QString &h) {
        insertLogin(3, QStringLiteral("2026-12-15 11:32:42"), QString(), QStringLiteral("Benutzer angemeldet"), h);
    });
    // A V1 value is the row's text, a bar and the enciphered text of the predecessor. With no
    // earlier row, "$$" takes the predecessor's place.
    EXPECT_EQ(ChainDecrypt(storedHash(QStringLiteral("LOGIN"), 1)), t1 + QStringLiteral("|$$"));
    EXPECT_EQ(h1, storedHash(QStringLiteral("LOGIN"), 1));

    const QString t2 =
        QStringLiteral("V1|3|2|0000-00-00 00:00:00|15.12.2026 18:00:00|Filiale|Benutzer abgemeldet|Anna");
    hash.AppendV1Row(QStringLiteral("LOGIN"), t2, [&](const QString &h) {
        insertLogin(3, QString(), QStringLiteral("2026-12-15 18:00:00"), QStringLiteral("Benutzer abgemeldet"), h);
    });
    const QString d2 = ChainDecrypt(storedHash(QStringLiteral("LOGIN"), 2));
    // Stops the test here if the start is wrong, because the next check cuts off t2 and its bar by
    // length. What remains is itself an enciphered value and has to be deciphered once more.
    ASSERT_TRUE(d2.startsWith(t2 + u'|'));
    // The predecessor as the server rebuilds it: REC_ID first, the missing LOGOUT left out.
    EXPECT_EQ(ChainDecrypt(d2.mid(t2.size() + 1)),
              QStringLiteral("V1|1|3|2|2026-12-15 11:32:42|Filiale|Benutzer angemeldet|Anna"));

    // RKSV_LOG and the article form read their own tables.
    hash.SetRKSVHash(QStringLiteral("V1|1|-1|1|X|Text|01.03.2024|Anna"));
    // LOGIN already holds two rows, yet this value ends in "$$" because RKSV_LOG is empty: the
    // chains are kept per table.
    EXPECT_EQ(ChainDecrypt(hash.Hash()), QStringLiteral("V1|1|-1|1|X|Text|01.03.2024|Anna|$$"));
    // The tax value is given before the article id, so it is in place when the article's text is
    // formed. It appears as the last field before the "$$".
    hash.SetTaxValue(QStringLiteral("19"));
    // The test inserts no article and depends on the test database bringing one with id 1. Only
    // the start and the end of the text are checked, which leaves the fields between them open.
    hash.SetArticleID(1);
    const QString article = ChainDecrypt(hash.Hash());
    EXPECT_TRUE(article.startsWith(QStringLiteral("V1|1|100001|"))) << article.toStdString();
    EXPECT_TRUE(article.endsWith(QStringLiteral("|19|$$"))) << article.toStdString();
}

TEST_F(ChainTest, NumberAndRegistryLogValuesOfTheTenantObject)
{
    TKIVOClients clients(m_conn.get()); // takes the connection closed
    // SetUp had already opened the connection. It is opened again here because the calls below
    // query through it.
    m_conn->Connect();
    const QString v = clients.GetNumberLogHash(22, 15, QStringLiteral("000123"),
                                               QDateTime(QDate(2024, 3, 1), QTime(9, 5, 7)), QStringLiteral("Anna"));
    // The number keeps its leading zeros and the time is padded, so 9:05:07 is written as
    // 09:05:07. NUMMERN_LOG is empty, hence the "$$".
    EXPECT_EQ(ChainDecrypt(v), QStringLiteral("V1|22|15|000123|2024-03-01 09:05:07|Anna|$$"));

    // The predecessor is inserted directly and without a HASHSUM. The next value can therefore
    // only come from this row's fields, not from a stored chain value.
    s_db->exec(
        QStringLiteral("INSERT INTO REGISTRY_LOG (MAINKEY,NAME,VAL_CHAR,VAL_TYP,INFO,GEAEND,GEAEND_NAME) "
                       "VALUES ('KASSE1','DRUCKER','Alt',1,'Einstellung verändert','2024-03-01 10:00:00','Anna')"));
    const QString r = clients.SetRegistryLogHash(QStringLiteral("V1|KASSE1|DRUCKER|Neu|-|-|-|-|-|-|-|1|N|N"));
    // The result is returned and also kept in the object, and both must be the same.
    EXPECT_EQ(clients.Hash(), r);
    const QString d = ChainDecrypt(r);
    const QString prefix = QStringLiteral("V1|KASSE1|DRUCKER|Neu|-|-|-|-|-|-|-|1|N|N|");
    ASSERT_TRUE(d.startsWith(prefix));
    // Columns the insert left unset appear as "-" or "N" in the rebuilt text, so the field
    // positions stay fixed. This differs from LOGIN, where a missing LOGOUT is left out
    // altogether.
    EXPECT_EQ(ChainDecrypt(d.mid(prefix.size())),
              QStringLiteral("V1|1|KASSE1|DRUCKER|Alt|-|-|-|-|-|-|-|1|N|N|Einstellung verändert|2024-03-01 10:00:00|"
                             "Anna"));
}

TEST_F(ChainTest, EnvelopeRowsCarryTheirPredecessorsFieldsOnly)
{
    TKIVOJournalHash hash(m_conn.get());
    // Rows 2 and 3 have the same source and message, so only the REC_ID tells their texts apart
    // and shows which row was taken as predecessor.
    const qint64 id1 = appendKasseLog(hash, 1, QStringLiteral("Kassenlade über Bondrucker geöffnet"));
    const qint64 id2 = appendKasseLog(hash, 2, QStringLiteral("Kassenlade manuell geöffnet"));
    const qint64 id3 = appendKasseLog(hash, 2, QStringLiteral("Kassenlade manuell geöffnet"));
    // The bare fields of each row without the "@#1@|" mark, because the same text stands behind
    // "@#1@|" in its own row and behind "@#2@|" in the next.
    const QString f1 = QStringLiteral("%1|1|1|Kassenlade über Bondrucker geöffnet|2|Anna").arg(id1);
    const QString f2 = QStringLiteral("%1|1|2|Kassenlade manuell geöffnet|2|Anna").arg(id2);
    const QString f3 = QStringLiteral("%1|1|2|Kassenlade manuell geöffnet|2|Anna").arg(id3);
    EXPECT_EQ(ChainDecrypt(storedHash(QStringLiteral("KASSE_LOG"), id1)), QStringLiteral("@#1@|") + f1);
    EXPECT_EQ(ChainDecrypt(storedHash(QStringLiteral("KASSE_LOG"), id2)),
              QStringLiteral("@#1@|") + f2 + QStringLiteral("|@#2@|") + f1);
    // Row 3 carries the fields of row 2 but not those of row 1 that row 2 carried. The value thus
    // holds at most two rows and does not grow with the length of the log.
    EXPECT_EQ(ChainDecrypt(storedHash(QStringLiteral("KASSE_LOG"), id3)),
              QStringLiteral("@#1@|") + f3 + QStringLiteral("|@#2@|") + f2);
    // A previous value that is no envelope text chains nothing.
    EXPECT_EQ(ChainDecrypt(EnvelopeHash(ChainEncrypt(QStringLiteral("fremd")), QStringLiteral("@#1@|9|x"))),
              QStringLiteral("@#1@|9|x"));
    // An empty previous value gives the same result as a foreign one: the new text alone, without
    // an "@#2@" part.
    EXPECT_EQ(ChainDecrypt(EnvelopeHash(QString(), QStringLiteral("@#1@|9|x"))), QStringLiteral("@#1@|9|x"));
}

TEST_F(ChainTest, AFailedAppendLeavesNoRow)
{
    TKIVOJournalHash hash(m_conn.get());
    // The exception comes from the second callback, when the insert has already been executed. The
    // append must pass the error on and still remove the row.
    EXPECT_THROW(hash.AppendEnvelopeRow(
                     QStringLiteral("KASSE_LOG"),
                     [&] {
                         db::Sql ins(m_conn.get());
                         ins.SQL().Add(QStringLiteral("INSERT INTO KASSE_LOG (KASSEN_ID,QUELLE,BEMERKUNG) VALUES "
                                                      "(1,1,'x')"));
                         ins.Execute();
                         return ins.LastInsertId();
                     },
                     [](qint64) -> QString { throw db::DbError(QStringLiteral("abgebrochen")); }),
                 db::DbError);
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM KASSE_LOG")).toInt(), 0);
    // The insert callback does nothing, so the DbError has to come from AppendV1Row itself, which
    // does not accept JOURNAL.
    EXPECT_THROW(hash.AppendV1Row(QStringLiteral("JOURNAL"), QStringLiteral("V1"), [](const QString &) {}),
                 db::DbError);
}

TEST_F(ChainTest, TheSqlMonitorIsOffWhileAChainValueIsComputed)
{
    // Declared before the monitor so that the folder is removed only after the monitor is gone.
    QTemporaryDir dir;
    db::SqlMonitor monitor;
    monitor.setFileName(dir.filePath(QStringLiteral("monitor.txt")));
    monitor.setActive(true);
    m_conn->SetMonitor(&monitor);
    TKIVOJournalHash hash(m_conn.get());
    // Both ways of appending are run under the active monitor, since each computes its chain value
    // with statements of its own.
    hash.AppendV1Row(QStringLiteral("LOGIN"), QStringLiteral("V1|3|2|x"), [&](const QString &h) {
        insertLogin(3, QStringLiteral("2026-12-15 11:32:42"), QString(), QStringLiteral("Benutzer angemeldet"), h);
    });
    appendKasseLog(hash, 1, QStringLiteral("Lade"));
    // The monitor is silenced only for the computation and must be active again afterwards.
    EXPECT_TRUE(monitor.active());
    // The connection outlives this local monitor, so it is detached before the monitor goes out of
    // scope.
    m_conn->SetMonitor(nullptr);
    monitor.setActive(false);
    QFile f(monitor.fileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString trace = QString::fromUtf8(f.readAll());
    // The inserts of the callbacks must be in the trace. Without these two checks the ones below
    // would also pass on an empty file.
    EXPECT_TRUE(trace.contains(QStringLiteral("INSERT INTO LOGIN")));
    EXPECT_TRUE(trace.contains(QStringLiteral("INSERT INTO KASSE_LOG")));
    // These fragments belong to the chain's own statements: building the predecessor's text,
    // writing the envelope value back and reading the previous one.
    EXPECT_FALSE(trace.contains(QStringLiteral("CONCAT_WS")));
    EXPECT_FALSE(trace.contains(QStringLiteral("UPDATE KASSE_LOG")));
    EXPECT_FALSE(trace.contains(QStringLiteral("SELECT HASHSUM")));
}

// The receipt hash: MD5 of the prefix and, per line in REC_ID order, the MD5 of the header and line fields.
class ReceiptHashTest : public ChainTest
{
protected:
    // Gives the digest as lowercase hexadecimal text. The outer hash is taken over this text, not
    // over the raw 16 bytes.
    static QString md5(const QByteArray &b)
    {
        return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Md5).toHex());
    }
    // The fields as the server writes them into the text: doubles without trailing zeros, dates as
    // yyyy-mm-dd hh:mm:ss, NULL as nothing.
    static QString header(const QString &recId, const QString &kunNum)
    {
        // The fields are joined without a separator, in a fixed order. Amounts match
        // insertReceipt: gross 2.38 + 1.5 = 3.88, net 2 + 1.4 = 3.4, tax 0.38 + 0.1 = 0.48. The
        // zeros stand for columns that the insert leaves at their default, so a changed default or
        // amount has to be changed here too.
        return (QStringList{recId, QStringLiteral("1"), QStringLiteral("000123"), QStringLiteral("2024-03-01 09:05:07"),
                            QStringLiteral("2024-03-01 09:05:07")} +
                QStringList{QStringLiteral("0"), QStringLiteral("2.38"), QStringLiteral("1.5"), QStringLiteral("0"),
                            QStringLiteral("3.88")} +
                QStringList{QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("1.4"), QStringLiteral("0"),
                            QStringLiteral("3.4")} +
                QStringList{QStringLiteral("0"), QStringLiteral("0.38"), QStringLiteral("0.1"), QStringLiteral("0"),
                            QStringLiteral("0.48")} +
                QStringList(9, QStringLiteral("0")) +
                QStringList{QStringLiteral("2024-03-01 09:00:00"), QStringLiteral("Anna"), kunNum})
            .join(QString());
    }
    static QString line(const QString &recId, const QString &article, const QString &qty, const QString &price,
                        const QString &total, const QString &taxCode)
    {
        return (QStringList{recId, article, qty, QStringLiteral("0"), price, total} +
                QStringList(7, QStringLiteral("0")) + QStringList{taxCode})
            .join(QString());
    }
    // A null QString writes SQL NULL, while an empty one would write an empty text. The difference
    // matters because a NULL column changes the receipt hash.
    void insertReceipt(int recId, const QString &kunNum)
    {
        s_db->exec(
            QStringLiteral("INSERT INTO JOURNAL (REC_ID, KASSEN_ID, VRENUM, RDATUM, KBDATUM, BSUMME_1, BSUMME_2, "
                           "BSUMME, NSUMME_1, NSUMME_2, NSUMME, MSUMME_1, MSUMME_2, MSUMME, ERSTELLT, ERST_NAME, "
                           "KUN_NUM) VALUES (%1, 1, '000123', '2024-03-01 09:05:07', '2024-03-01 09:05:07', 2.38, "
                           "1.5, 3.88, 2, 1.4, 3.4, 0.38, 0.1, 0.48, '2024-03-01 09:00:00', 'Anna', %2)")
                .arg(recId)
                .arg(kunNum.isNull() ? QStringLiteral("NULL") : u'\'' + kunNum + u'\''));
    }
};

TEST_F(ReceiptHashTest, IsRecomputedFromTheDocumentedFields)
{
    const QByteArray prefix = InstallSettings::receiptHashPrefix().toLatin1();
    insertReceipt(500, QStringLiteral("1000"));
    // Lines written out of REC_ID order.
    s_db->exec(QStringLiteral("INSERT INTO JOURNALPOS (REC_ID, JOURNAL_ID, ARTIKEL_ID, MENGE, EPREIS, GPREIS, "
                              "STEUER_CODE) VALUES (903, 500, 3, 1, 1.5, 1.5, 2)"));
    s_db->exec(QStringLiteral("INSERT INTO JOURNALPOS (REC_ID, JOURNAL_ID, ARTIKEL_ID, MENGE, EPREIS, GPREIS, "
                              "STEUER_CODE) VALUES (901, 500, 1, 2, 0.59, 1.18, 1)"));
    s_db->exec(QStringLiteral("INSERT INTO JOURNALPOS (REC_ID, JOURNAL_ID, ARTIKEL_ID, MENGE, EPREIS, GPREIS, "
                              "STEUER_CODE) VALUES (902, 500, 2, 1, 1.2, 1.2, 1)"));
    // The same header goes in front of each line, so a change to the receipt's fields alters the
    // digest of every one of its lines.
    const QString h = header(QStringLiteral("500"), QStringLiteral("1000"));
    // The result is MD5(prefix + MD5(h + 901) + MD5(h + 902) + MD5(h + 903)). The three inner
    // digests add 96 hexadecimal characters after the prefix, and their order is part of the
    // result.
    const QString expected =
        md5(prefix + (md5((h + line(QStringLiteral("901"), QStringLiteral("1"), QStringLiteral("2"),
                                    QStringLiteral("0.59"), QStringLiteral("1.18"), QStringLiteral("1")))
                              .toUtf8()) +
                      md5((h + line(QStringLiteral("902"), QStringLiteral("2"), QStringLiteral("1"),
                                    QStringLiteral("1.2"), QStringLiteral("1.2"), QStringLiteral("1")))
                              .toUtf8()) +
                      md5((h + line(QStringLiteral("903"), QStringLiteral("3"), QStringLiteral("1"),
                                    QStringLiteral("1.5"), QStringLiteral("1.5"), QStringLiteral("2")))
                              .toUtf8()))
                         .toLatin1());
    TKIVOJournalHash hash(m_conn.get());
    hash.SetJournalID(500);
    EXPECT_EQ(hash.Hash(), expected);
    EXPECT_EQ(hash.JournalID(), 500);
    // Setting the same receipt again must start afresh. If the earlier digests were kept, the
    // second value would differ.
    hash.SetJournalID(500);
    EXPECT_EQ(hash.Hash(), expected);
}

// The formula stays the back office's: a NULL among the listed columns makes the server's MD5 of that row NULL,
// and a receipt without lines has only such a row, so both hash to the prefix alone.
TEST_F(ReceiptHashTest, NullColumnsAddNothingAsInTheBackOffice)
{
    const QByteArray prefix = InstallSettings::receiptHashPrefix().toLatin1();
    insertReceipt(600, QString()); // KUN_NUM NULL
    s_db->exec(QStringLiteral("INSERT INTO JOURNALPOS (REC_ID, JOURNAL_ID, ARTIKEL_ID, MENGE, EPREIS, GPREIS, "
                              "STEUER_CODE) VALUES (911, 600, 1, 2, 0.59, 1.18, 1)"));
    insertReceipt(601, QStringLiteral("1000")); // no lines at all
    TKIVOJournalHash hash(m_conn.get());
    // Id 999 has no JOURNAL row at all and must give the same value as the other two. One object
    // handles the three in turn, so nothing may be left over from the receipt before.
    for (int id : {600, 601, 999}) {
        hash.SetJournalID(id);
        EXPECT_EQ(hash.Hash(), md5(prefix)) << id;
    }
}

} // namespace
