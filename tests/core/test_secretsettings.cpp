// Secret REGISTRY settings (the RKSV AES key and the signature card's PIN) against the private server: the row
// holds only the protected form, reads give the plain value back, rows stored in plain by an older version are read
// and protected at the next write, a damaged or moved value reads as the default, and neither the change log nor
// the SQL monitor ever holds a plain secret.
#include "core/installsettings.h"
#include "core/kivochain.h"
#include "core/kivoclients.h"
#include "core/secretsetting.h"
#include "core/tillsettings.h"

#include "platform/db/connection.h"
#include "platform/db/monitor.h"
#include "tests/support/testdb.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

// GoogleTest finds this by argument-dependent lookup, so it stands in the global namespace beside
// QString. Without it a failed comparison would not print the text readably.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace kivo;
using kivo::test::TestDatabase;

namespace {

const QString K = QStringLiteral("KASSE7");
const QString PIN = QStringLiteral("RKSV_PINNUMBER");
const QString AES = QStringLiteral("RKSV_AESKEY");
// The prefix marks a stored text as protected. It is also the start of the associated data in
// OpenIndependently, so changing it makes values protected before fail their check.
const QString Prefix = QStringLiteral("KIVOSEC1:");
// a Base64 AES-256 key as the RKSV set-up makes it
const QString AesKey = QStringLiteral("q85kWLCPS1fygd6XL8VoobxO0ySpFCzLq18zWFDMZ6m=");
const QString AesKey2 = QStringLiteral("AAUIAtANDqtOTPzRFC1OWrPPAwXKESOQNOeeKrhjHt1=");

// A Qt message handler is a plain function without a context argument, so the collected texts need
// a global list.
QStringList g_messages;
void CollectMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_messages << text;
}

// Collects the program's log messages while it lives.
class MessageCatcher
{
public:
    // The list is emptied before the handler is installed, so a catcher sees just the messages of
    // its own lifetime. They are not passed on to the previous handler.
    MessageCatcher()
    {
        g_messages.clear();
        m_previous = qInstallMessageHandler(&CollectMessage);
    }
    // The previous handler comes back even when a failed ASSERT leaves the scope early.
    ~MessageCatcher() { qInstallMessageHandler(m_previous); }
    QString all() const { return g_messages.join(u'\n'); }

private:
    QtMessageHandler m_previous = nullptr;
};

// The database and the directories are shared by the whole suite, while the connection and the
// tenant object are made anew in SetUp. The helpers go to the server through the test database's
// own connection, past the code under test, to see or place what is really stored.
class SecretSettings : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dirs = new QTemporaryDir;
        // The directories are redirected into the temporary directory before any tenant object
        // exists, so a test does not touch the machine's real ones.
        qputenv("KIVO_COMMON_DOCUMENTS", (s_dirs->path() + QStringLiteral("/documents")).toUtf8());
        qputenv("KIVO_COMMON_APPDATA", (s_dirs->path() + QStringLiteral("/appdata")).toUtf8());
        // A settings file chosen by the caller is kept. Some file must be named, because the key
        // that protects the secrets is read from the installation settings.
        if (qEnvironmentVariableIsEmpty("KIVO_INSTALL_SETTINGS"))
            qputenv("KIVO_INSTALL_SETTINGS", KIVO_SOURCE_DIR "/app/kivotill.ini");
        s_db = new TestDatabase(QStringLiteral("secretsettings"));
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
        delete s_dirs;
        s_dirs = nullptr;
    }
    // Also called again inside a test to start a case afresh.
    void SetUp() override
    {
        // On the first call there is nothing to undo: resetting an empty pointer does nothing. On
        // a repeated call inside a test this drops the old tenant object before its connection is
        // set up again.
        TearDown();
        // Just the main keys used by these tests are cleared; other settings in the database stay.
        // The log is emptied completely, so logRows() counts from zero.
        s_db->exec(QStringLiteral("DELETE FROM REGISTRY WHERE MAINKEY IN ('KASSE3','KASSE7','KASSE8')"));
        s_db->exec(QStringLiteral("DELETE FROM REGISTRY_LOG"));
        db::ConnectParams p;
        p.server = s_db->params().host;
        p.port = s_db->params().port;
        p.userName = s_db->params().user;
        p.password = s_db->params().password;
        p.database = s_db->name();
        m_conn.SetParams(p);
        // The tenant object comes before Connect because handing over a connection closes it. In
        // the other order the test would start with a closed connection.
        m_clients = std::make_unique<TKIVOClients>(&m_conn);
        m_conn.Connect();
        m_clients->Settings.ActiveUser = QStringLiteral("chef");
        // This name is expected later in the GEAEND_NAME column of the log rows.
        m_clients->Settings.ActiveUserName = QStringLiteral("Anna Schmidt");
    }
    void TearDown() override
    {
        // The tenant object holds a pointer to m_conn, so it goes first, while the connection is
        // still open.
        m_clients.reset();
        m_conn.Disconnect();
    }

    // One column of a REGISTRY row as the server holds it (a blob as its UTF-8 text).
    static QVariant raw(const QString &mainKey, const QString &name, const char *column)
    {
        QSqlQuery q(s_db->connection());
        // A placeholder cannot stand for a column name, so the name is put into the text and just
        // the values are bound.
        q.prepare(QStringLiteral("SELECT %1 FROM REGISTRY WHERE MAINKEY=? AND NAME=?").arg(QLatin1StringView(column)));
        q.addBindValue(mainKey);
        q.addBindValue(name);
        // A missing row gives an invalid QVariant, whose isNull() is true as well. A check that a
        // column is NULL therefore needs a second check showing that the row exists.
        if (!q.exec() || !q.next())
            return QVariant();
        const QVariant v = q.value(0);
        // A NULL blob stays NULL here; converting it would turn it into an empty string and hide
        // the difference.
        return v.metaType().id() == QMetaType::QByteArray && !v.isNull() ? QVariant(QString::fromUtf8(v.toByteArray()))
                                                                         : v;
    }
    // Every column of the row as text, to look for a plain value anywhere in it.
    static QString wholeRow(const QString &table, const QString &where)
    {
        // The table and condition are inserted as they are, so callers pass fixed SQL. With SELECT
        // * a column added later is searched for plain values too.
        QSqlQuery q(s_db->connection());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM %1 WHERE %2").arg(table, where)));
        QStringList parts;
        while (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                parts << (q.value(i).metaType().id() == QMetaType::QByteArray
                              ? QString::fromUtf8(q.value(i).toByteArray())
                              : q.value(i).toString());
        return parts.join(u'|');
    }
    static void setRaw(const QString &mainKey, const QString &name, const char *column, const QVariant &value)
    {
        QSqlQuery q(s_db->connection());
        q.prepare(QStringLiteral("UPDATE REGISTRY SET %1=? WHERE MAINKEY=? AND NAME=?").arg(QLatin1StringView(column)));
        q.addBindValue(value);
        q.addBindValue(mainKey);
        q.addBindValue(name);
        ASSERT_TRUE(q.exec());
        // One row must be hit, otherwise the damage never reached the setting. An ASSERT in a
        // helper leaves just the helper, but the test is still marked as failed.
        ASSERT_EQ(q.numRowsAffected(), 1);
    }
    static void putLegacy(const QString &name, const QString &columnsAndValues)
    {
        // Both texts go into the SQL unescaped, so the caller supplies finished assignments.
        // Writing the row directly is what makes a plain secret possible here, as setRegValue
        // would protect it.
        s_db->exec(QStringLiteral("INSERT INTO REGISTRY SET MAINKEY='KASSE7', NAME='%1', CACHABLE='N', "
                                  "READONLY='N', %2")
                       .arg(name, columnsAndValues));
    }
    // Counts the whole log, whatever setting a row belongs to, which is meaningful because SetUp
    // empties it.
    static int logRows() { return s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM REGISTRY_LOG")).toInt(); }

    static QTemporaryDir *s_dirs;
    static TestDatabase *s_db;
    db::Connection m_conn;
    std::unique_ptr<TKIVOClients> m_clients;
};
QTemporaryDir *SecretSettings::s_dirs = nullptr;
TestDatabase *SecretSettings::s_db = nullptr;

// Opens a protected text with OpenSSL directly: AES-256-GCM, key SHA-256(SettingsKey), nonce | ciphertext | tag,
// the setting's main key and name as associated data.
QString OpenIndependently(const QString &stored, const QString &mainKey, const QString &name)
{
    // Failures come back as texts in angle brackets, so the EXPECT_EQ of the caller shows the step
    // that failed.
    if (!stored.startsWith(Prefix))
        return QStringLiteral("<no prefix>");
    const QByteArray in = QByteArray::fromBase64(stored.mid(Prefix.size()).toLatin1());
    // 12 bytes of nonce and 16 bytes of tag are the least a value can have; exactly 28 would be an
    // empty text. The check also keeps the sizes computed below from going negative.
    if (in.size() < 28)
        return QStringLiteral("<too short>");
    const QByteArray settingsKey = InstallSettings::settingsKey().toUtf8();
    unsigned char key[32];
    unsigned int keyLength = 0;
    // SHA-256 gives 32 bytes whatever the length of the settings key, which is just the key length
    // AES-256 takes.
    EVP_Digest(settingsKey.constData(), size_t(settingsKey.size()), key, &keyLength, EVP_sha256(), nullptr);
    // The separator keeps the border between the two parts: without it KASSE with 7X and KASSE7
    // with X would give the same associated data.
    const QByteArray aad = (Prefix + mainKey + QChar(0x1F) + name).toUtf8();
    const auto *bytes = reinterpret_cast<const unsigned char *>(in.constData());
    QByteArray tag = in.right(16);
    // GCM does not pad, so the plain text is as long as the ciphertext: the whole minus nonce and
    // tag.
    QByteArray out(in.size() - 28, '\0');
    EVP_CIPHER_CTX *c = EVP_CIPHER_CTX_new();
    int length = 0;
    int written = 0;
    // The order matters: key and nonce, then the associated data with no output buffer, then the
    // ciphertext behind the 12 nonce bytes. The tag must be set before the final call, because
    // that call compares it. The chain stops at the first step that fails.
    bool ok = EVP_DecryptInit_ex(c, EVP_aes_256_gcm(), nullptr, key, bytes) == 1 &&
              EVP_DecryptUpdate(c, nullptr, &length, reinterpret_cast<const unsigned char *>(aad.constData()),
                                int(aad.size())) == 1 &&
              EVP_DecryptUpdate(c, reinterpret_cast<unsigned char *>(out.data()), &written, bytes + 12,
                                int(out.size())) == 1 &&
              EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1 &&
              EVP_DecryptFinal_ex(c, reinterpret_cast<unsigned char *>(out.data()) + written, &length) == 1;
    EVP_CIPHER_CTX_free(c);
    // The bytes in out are already decrypted before the tag is checked, so they are returned only
    // when the final call has accepted them.
    return ok ? QString::fromUtf8(out) : QStringLiteral("<check failed>");
}

TEST_F(SecretSettings, TheRowHoldsOnlyTheProtectedFormAndReadsGiveThePlainValue)
{
    TKIVOClients &c = *m_clients;
    // The last argument asks for a log row when an existing value changes; with false the change
    // is written silently.
    ASSERT_TRUE(c.setRegValue(K, PIN, qint32(482915), false)) << c.LastError().toStdString();
    ASSERT_TRUE(c.setRegValueLong(K, AES, AesKey, false)) << c.LastError().toStdString();
    ASSERT_TRUE(c.setRegValue(K, QStringLiteral("RKSV_CERTISERIAL"), QStringLiteral("1A2B3C"), false));

    // the PIN: text in VAL_CHAR, no number; the key: text in VAL_BLOB
    const QString pinStored = raw(K, PIN, "VAL_CHAR").toString();
    EXPECT_TRUE(pinStored.startsWith(Prefix)) << pinStored.toStdString();
    // The PIN is passed as a number, yet the number column stays NULL, because the protected form
    // is text. The type changes with it: 1 here, where a plain row has 3.
    EXPECT_TRUE(raw(K, PIN, "VAL_INT").isNull());
    EXPECT_EQ(raw(K, PIN, "VAL_TYP").toInt(), 1);
    const QString keyStored = raw(K, AES, "VAL_BLOB").toString();
    EXPECT_TRUE(keyStored.startsWith(Prefix)) << keyStored.toStdString();
    EXPECT_EQ(raw(K, AES, "VAL_TYP").toInt(), 5);
    const QString rows = wholeRow(QStringLiteral("REGISTRY"), QStringLiteral("MAINKEY='KASSE7'"));
    EXPECT_FALSE(rows.contains(QStringLiteral("482915")));
    EXPECT_FALSE(rows.contains(AesKey));
    // The Base64 text could be missing while the key's bytes stood in the row in another notation,
    // so their hexadecimal form is looked for too.
    EXPECT_FALSE(rows.contains(QString::fromLatin1(QByteArray::fromBase64(AesKey.toLatin1()).toHex())));
    // settings that are not secret stay as they are
    EXPECT_EQ(raw(K, QStringLiteral("RKSV_CERTISERIAL"), "VAL_CHAR").toString(), QStringLiteral("1A2B3C"));

    // the stored form is AES-256-GCM of the plain text under the installation's key, bound to the setting
    EXPECT_EQ(OpenIndependently(pinStored, K, PIN), QStringLiteral("482915"));
    EXPECT_EQ(OpenIndependently(keyStored, K, AES), AesKey);
    // Nonce 12, six digits 6, tag 16: 34 bytes. The length shows that the number is encrypted as
    // its decimal text without padding.
    EXPECT_EQ(QByteArray::fromBase64(pinStored.mid(Prefix.size()).toLatin1()).size(), 12 + 6 + 16);

    EXPECT_EQ(c.GetRegValue(K, PIN, qint32(0)), 482915);
    EXPECT_EQ(c.GetRegValueLong(K, AES, QString()), AesKey);
    // another tenant object (another till) reads the same
    TKIVOClients other(&m_conn); // a connection handed over is closed ...
    m_conn.Connect();            // ... and both objects work on it once it is open again
    EXPECT_EQ(other.GetRegValue(K, PIN, qint32(0)), 482915);
    EXPECT_EQ(other.GetRegValueLong(K, AES, QString()), AesKey);

    // the same value again is no change: the row is not rewritten and nothing is logged
    ASSERT_TRUE(c.setRegValue(K, PIN, qint32(482915), true));
    ASSERT_TRUE(c.setRegValueLong(K, AES, AesKey, true));
    EXPECT_EQ(raw(K, PIN, "VAL_CHAR").toString(), pinStored);
    EXPECT_EQ(raw(K, AES, "VAL_BLOB").toString(), keyStored);
    EXPECT_EQ(logRows(), 0);

    // a new value gets a new nonce: two writes of one value never give the same text
    ASSERT_TRUE(c.setRegValue(K, PIN, qint32(1234), false));
    ASSERT_TRUE(c.setRegValue(K, PIN, qint32(482915), false));
    EXPECT_NE(raw(K, PIN, "VAL_CHAR").toString(), pinStored);
    EXPECT_EQ(c.GetRegValue(K, PIN, qint32(0)), 482915);
}

// Whatever form of the calls and whatever spelling of the name: a secret is never stored in plain.
TEST_F(SecretSettings, EveryFormOfTheCallsProtectsASecret)
{
    struct Case
    {
        const char *what;
        QString name;
        std::function<bool(TKIVOClients &)> write;
        std::function<QString(TKIVOClients &)> read;
        const char *column;
        QString plain;
    };
    // 90753199999 does not fit into 32 bits, so a cut on the way would show. 90753.25 is exact in
    // binary and survives printing with 17 digits. The lower-case name is read back in upper case,
    // so both spellings must reach the same row and pass its check.
    const QList<Case> cases{
        {"PIN as integer", PIN, [](TKIVOClients &c) { return c.setRegValue(K, PIN, qint32(-907), false); },
         [](TKIVOClients &c) { return QString::number(c.GetRegValue(K, PIN, qint32(0))); }, "VAL_CHAR",
         QStringLiteral("-907")},
        {"PIN as text", PIN, [](TKIVOClients &c) { return c.setRegValue(K, PIN, QStringLiteral("907531"), false); },
         [](TKIVOClients &c) { return QString::number(c.GetRegValue(K, PIN, qint32(0))); }, "VAL_CHAR",
         QStringLiteral("907531")},
        {"PIN as 64-bit integer", PIN,
         [](TKIVOClients &c) { return c.setRegValue(K, PIN, qint64(90753199999), false); },
         [](TKIVOClients &c) { return QString::number(c.GetRegValue(K, PIN, qint64(0))); }, "VAL_CHAR",
         QStringLiteral("90753199999")},
        {"PIN as floating point", PIN, [](TKIVOClients &c) { return c.setRegValue(K, PIN, 90753.25, false); },
         [](TKIVOClients &c) { return QString::number(c.GetRegValue(K, PIN, 0.0), 'g', 17); }, "VAL_CHAR",
         QStringLiteral("90753.25")},
        {"key as text", AES, [](TKIVOClients &c) { return c.setRegValue(K, AES, AesKey, false); },
         [](TKIVOClients &c) { return c.GetRegValue(K, AES, QString()); }, "VAL_CHAR", AesKey},
        {"key in lower case", QStringLiteral("rksv_aeskey"),
         [](TKIVOClients &c) { return c.setRegValueLong(K, QStringLiteral("rksv_aeskey"), AesKey, false); },
         [](TKIVOClients &c) { return c.GetRegValueLong(K, QStringLiteral("RKSV_AESKEY"), QString()); }, "VAL_BLOB",
         AesKey},
        {"under another main key", PIN,
         [](TKIVOClients &c) { return c.setRegValue(QStringLiteral("KASSE8"), PIN, qint32(907531), false); },
         [](TKIVOClients &c) { return QString::number(c.GetRegValue(QStringLiteral("KASSE8"), PIN, qint32(0))); },
         "VAL_CHAR", QStringLiteral("907531")},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.what);
        // Starts each case without the row of the case before, so the prefix found below comes
        // from this write.
        SetUp();
        ASSERT_TRUE(t.write(*m_clients)) << m_clients->LastError().toStdString();
        // Both main keys are searched, since one case writes under KASSE8.
        const QString rows = wholeRow(QStringLiteral("REGISTRY"), QStringLiteral("MAINKEY IN ('KASSE7','KASSE8')"));
        EXPECT_FALSE(rows.contains(t.plain)) << rows.toStdString();
        // Without this the search for the plain value would also succeed if nothing had been
        // stored at all.
        EXPECT_TRUE(rows.contains(Prefix));
        EXPECT_EQ(t.read(*m_clients), t.plain);
    }
}

TEST_F(SecretSettings, RowsStoredInPlainAreReadAndProtectedAtTheNextWrite)
{
    TKIVOClients &c = *m_clients;
    // A plain PIN is a number in VAL_INT with type 3, a plain key is text in VAL_BLOB with type 5.
    // Neither has the prefix, which is what tells them from protected values.
    putLegacy(PIN, QStringLiteral("VAL_INT=246810, VAL_TYP=3"));
    putLegacy(AES, QStringLiteral("VAL_BLOB='%1', VAL_TYP=5").arg(AesKey));
    EXPECT_EQ(c.GetRegValue(K, PIN, qint32(0)), 246810);
    EXPECT_EQ(c.GetRegValueLong(K, AES, QString()), AesKey);
    EXPECT_EQ(raw(K, PIN, "VAL_INT").toInt(), 246810) << "reading changes nothing";

    // the same value written again is protected; that is no change for the log
    ASSERT_TRUE(c.setRegValue(K, PIN, qint32(246810), true)) << c.LastError().toStdString();
    ASSERT_TRUE(c.setRegValueLong(K, AES, AesKey, true)) << c.LastError().toStdString();
    // The old number must be cleared as well; a protected text beside it would leave the secret
    // readable in the same row.
    EXPECT_TRUE(raw(K, PIN, "VAL_INT").isNull());
    EXPECT_EQ(raw(K, PIN, "VAL_TYP").toInt(), 1);
    EXPECT_TRUE(raw(K, PIN, "VAL_CHAR").toString().startsWith(Prefix));
    EXPECT_TRUE(raw(K, AES, "VAL_BLOB").toString().startsWith(Prefix));
    const QString rows = wholeRow(QStringLiteral("REGISTRY"), QStringLiteral("MAINKEY='KASSE7'"));
    EXPECT_FALSE(rows.contains(QStringLiteral("246810")));
    EXPECT_FALSE(rows.contains(AesKey));
    EXPECT_EQ(logRows(), 0);
    EXPECT_EQ(c.GetRegValue(K, PIN, qint32(0)), 246810);
    EXPECT_EQ(c.GetRegValueLong(K, AES, QString()), AesKey);

    // a changed value over a plain row, logged: neither the row nor the log row nor its chain value holds the
    // old plain value
    SetUp();
    putLegacy(PIN, QStringLiteral("VAL_INT=135790, VAL_TYP=3"));
    // The old value comes from a plain row and must be protected on its way into the log, since
    // the log row is built from it.
    ASSERT_TRUE(m_clients->setRegValue(K, PIN, qint32(112233), true)) << m_clients->LastError().toStdString();
    EXPECT_EQ(m_clients->GetRegValue(K, PIN, qint32(0)), 112233);
    ASSERT_EQ(logRows(), 1);
    const QString log = wholeRow(QStringLiteral("REGISTRY_LOG"), QStringLiteral("1=1"));
    EXPECT_FALSE(log.contains(QStringLiteral("135790"))) << log.toStdString();
    const QString logged = s_db->scalar(QStringLiteral("SELECT VAL_CHAR FROM REGISTRY_LOG")).toString();
    EXPECT_EQ(OpenIndependently(logged, K, PIN), QStringLiteral("135790"));
    // The chain value is opened first, because a search in its encrypted form would find nothing
    // whatever it held.
    const QString chain = ChainDecrypt(s_db->scalar(QStringLiteral("SELECT HASHSUM FROM REGISTRY_LOG")).toString());
    EXPECT_TRUE(chain.contains(QStringLiteral("RKSV_PINNUMBER"))) << "the chain value holds the setting's row";
    EXPECT_FALSE(chain.contains(QStringLiteral("135790"))) << chain.toStdString();
    // Protecting 135790 twice would give two different texts. Finding the logged text in the chain
    // shows that it was protected once and used for both.
    EXPECT_TRUE(chain.contains(logged)) << "the row entered the chain in the form the log keeps";
}

TEST_F(SecretSettings, AValueThatFailsItsCheckReadsAsTheDefaultAndIsLogged)
{
    struct Case
    {
        const char *what;
        std::function<void()> damage;
    };
    // Each case starts from a valid PIN row and damages it differently. Cutting four characters
    // still leaves more than the 28 bytes of nonce and tag, so a check of the length alone would
    // not notice it.
    const QList<Case> cases{
        {"one character changed",
         [] {
             QString v = raw(K, PIN, "VAL_CHAR").toString();
             // Character 20 of the Base64 text holds bits 120 to 125, the start of byte 15. That
             // lies in the ciphertext, bytes 12 to 17, so nonce and tag stay intact.
             const qsizetype at = Prefix.size() + 20;
             // Choosing between two letters makes sure that the character really changes, whatever
             // stood there.
             v[at] = v[at] == u'A' ? u'B' : u'A';
             setRaw(K, PIN, "VAL_CHAR", v);
         }},
        {"shortened", [] { setRaw(K, PIN, "VAL_CHAR", raw(K, PIN, "VAL_CHAR").toString().chopped(4)); }},
        {"not Base64", [] { setRaw(K, PIN, "VAL_CHAR", QString(Prefix + QStringLiteral("@@@@"))); }},
        {"the prefix alone", [] { setRaw(K, PIN, "VAL_CHAR", Prefix); }},
        {"copied from another till",
         [this] {
             // This value is intact and made with the same key; it fails because the main key in
             // its associated data is KASSE8.
             ASSERT_TRUE(m_clients->setRegValue(QStringLiteral("KASSE8"), PIN, qint32(555000), false));
             setRaw(K, PIN, "VAL_CHAR", raw(QStringLiteral("KASSE8"), PIN, "VAL_CHAR"));
         }},
        {"copied from the other secret",
         [this] {
             // Written with setRegValue, the key lands in VAL_CHAR like a PIN, and 4711 would pass
             // as a number. Just the setting's name in the associated data tells them apart.
             ASSERT_TRUE(m_clients->setRegValue(K, AES, QStringLiteral("4711"), false));
             setRaw(K, PIN, "VAL_CHAR", raw(K, AES, "VAL_CHAR"));
         }},
        {"protected under another installation's key",
         [this] {
             QFile f(s_dirs->filePath(QStringLiteral("other.ini")));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("[Secrets]\nSettingsKey=0D7C4C84-4A4B-4F0E-9C1A-5D1E2B3C4D5E\n");
             f.close();
             const QByteArray before = qgetenv("KIVO_INSTALL_SETTINGS");
             // The other key is in force for this one write. The later read runs under the usual
             // settings again, so the key must be taken from the file named at the time of each
             // call.
             qputenv("KIVO_INSTALL_SETTINGS", f.fileName().toUtf8());
             const bool ok = m_clients->setRegValue(K, PIN, qint32(909090), false);
             // The variable is restored before the ASSERT, so a failed write cannot leave the
             // other key in place for the tests that follow.
             qputenv("KIVO_INSTALL_SETTINGS", before);
             ASSERT_TRUE(ok);
         }},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.what);
        SetUp();
        ASSERT_TRUE(m_clients->setRegValue(K, PIN, qint32(482915), false));
        t.damage();
        // Installed after the damage, so the messages collected come from the read alone.
        MessageCatcher messages;
        // The default differs from each PIN stored in the cases, so getting it back cannot be
        // confused with a successful read.
        EXPECT_EQ(m_clients->GetRegValue(K, PIN, qint32(739108)), 739108);
        EXPECT_TRUE(messages.all().contains(
            QStringLiteral("Die geschützte Einstellung KASSE7 / RKSV_PINNUMBER kann nicht gelesen werden: der "
                           "gespeicherte Wert ist beschädigt oder wurde verändert. Es gilt der Vorgabewert.")))
            << messages.all().toStdString();
        // The message may name the setting, but it must show neither the plain value nor the
        // protected text.
        EXPECT_FALSE(messages.all().contains(QStringLiteral("482915")));
        EXPECT_FALSE(messages.all().contains(Prefix));
    }

    // the long-text form reads its default the same way
    SetUp();
    ASSERT_TRUE(m_clients->setRegValueLong(K, AES, AesKey, false));
    QString v = raw(K, AES, "VAL_BLOB").toString();
    // 44 characters of key with nonce and tag make 72 bytes, or 96 Base64 characters without
    // padding. Index 91 falls into byte 68, inside the tag at 56 to 71, so here the tag is damaged
    // instead of the ciphertext.
    v[v.size() - 5] = v[v.size() - 5] == u'A' ? u'B' : u'A';
    // The column is a blob, so the text is bound as bytes.
    setRaw(K, AES, "VAL_BLOB", v.toUtf8());
    {
        MessageCatcher messages;
        EXPECT_EQ(m_clients->GetRegValueLong(K, AES, QStringLiteral("leer")), QStringLiteral("leer"));
        EXPECT_TRUE(messages.all().contains(QStringLiteral("KASSE7 / RKSV_AESKEY kann nicht gelesen werden")));
        EXPECT_FALSE(messages.all().contains(AesKey));
    }

    // a new value replaces a damaged one; the log keeps the damaged text as it was stored
    ASSERT_TRUE(m_clients->setRegValueLong(K, AES, AesKey2, true)) << m_clients->LastError().toStdString();
    EXPECT_EQ(m_clients->GetRegValueLong(K, AES, QString()), AesKey2);
    EXPECT_EQ(QString::fromUtf8(s_db->scalar(QStringLiteral("SELECT VAL_BLOB FROM REGISTRY_LOG")).toByteArray()), v);
}

TEST_F(SecretSettings, TheChangeLogKeepsTheOldValueOnlyInItsProtectedForm)
{
    TKIVOClients &c = *m_clients;
    // Both writes ask for logging, but there is no old value to keep yet.
    ASSERT_TRUE(c.setRegValue(K, PIN, qint32(111111), true));
    ASSERT_TRUE(c.setRegValueLong(K, AES, AesKey, true));
    EXPECT_EQ(logRows(), 0) << "a new row is never logged";
    ASSERT_TRUE(c.setRegValue(K, PIN, qint32(222222), true)) << c.LastError().toStdString();
    ASSERT_TRUE(c.setRegValueLong(K, AES, AesKey2, true)) << c.LastError().toStdString();
    ASSERT_EQ(logRows(), 2);

    QSqlQuery q(s_db->connection());
    // Ordering by REC_ID gives the rows in the order of the writes, PIN first. The numbers in
    // q.value() follow this column list.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT NAME, VAL_CHAR, VAL_INT, VAL_BLOB, VAL_TYP, INFO, GEAEND_NAME, HASHSUM "
                                      "FROM REGISTRY_LOG ORDER BY REC_ID")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), PIN);
    EXPECT_TRUE(q.value(2).isNull());
    EXPECT_EQ(q.value(4).toInt(), 1);
    EXPECT_EQ(q.value(5).toString(), QStringLiteral("Einstellung verändert"));
    EXPECT_EQ(q.value(6).toString(), QStringLiteral("Anna Schmidt"));
    EXPECT_EQ(OpenIndependently(q.value(1).toString(), K, PIN), QStringLiteral("111111"));
    // The chain value is fetched before next() moves the query on to the row of the key.
    const QString pinChain = ChainDecrypt(q.value(7).toString());
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), AES);
    EXPECT_EQ(q.value(4).toInt(), 5);
    EXPECT_EQ(OpenIndependently(QString::fromUtf8(q.value(3).toByteArray()), K, AES), AesKey);
    const QString keyChain = ChainDecrypt(q.value(7).toString());

    const QString log = wholeRow(QStringLiteral("REGISTRY_LOG"), QStringLiteral("1=1"));
    // The new values are looked for as well: the log keeps what was replaced, so 222222 and the
    // second key have no place there in any form.
    for (const QString &plain : {QStringLiteral("111111"), QStringLiteral("222222"), AesKey, AesKey2}) {
        EXPECT_FALSE(log.contains(plain)) << plain.toStdString();
        EXPECT_FALSE(pinChain.contains(plain)) << plain.toStdString();
        EXPECT_FALSE(keyChain.contains(plain)) << plain.toStdString();
    }
    EXPECT_TRUE(pinChain.contains(QStringLiteral("RKSV_PINNUMBER")));

    // the old value handed to the log directly is protected too
    c.LogRegValue(K, PIN, qint32(333333), 3, ltEdit);
    ASSERT_EQ(logRows(), 3);
    const QString direct =
        s_db->scalar(QStringLiteral("SELECT VAL_CHAR FROM REGISTRY_LOG ORDER BY REC_ID DESC LIMIT 1")).toString();
    EXPECT_EQ(OpenIndependently(direct, K, PIN), QStringLiteral("333333"));
    EXPECT_TRUE(s_db->scalar(QStringLiteral("SELECT VAL_INT FROM REGISTRY_LOG ORDER BY REC_ID DESC LIMIT 1")).isNull());
}

TEST_F(SecretSettings, TheSqlMonitorNeverSeesASecret)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sqlmonitor.log"));
    db::SqlMonitor monitor;
    monitor.setFileName(path);
    monitor.setActive(true);
    // Statements are traced from here on just for m_conn, the connection of the code under test.
    m_conn.SetMonitor(&monitor);

    TKIVOClients &c = *m_clients;
    // This insert runs on the test database's connection, so its plain key does not get into the
    // trace and cannot spoil the search below.
    putLegacy(QStringLiteral("RKSV_AESKEY"), QStringLiteral("VAL_BLOB='%1', VAL_TYP=5").arg(AesKey));
    ASSERT_TRUE(c.setRegValueLong(K, AES, AesKey, false));     // a plain row protected
    ASSERT_TRUE(c.setRegValueLong(K, AES, AesKey2, true));     // a logged change
    ASSERT_TRUE(c.setRegValue(K, PIN, qint32(864209), true));  // a new row
    ASSERT_TRUE(c.setRegValue(K, PIN, qint32(975310), false)); // a change without log
    ASSERT_TRUE(c.setRegValue(K, PIN, qint32(864209), true));  // a logged change
    EXPECT_EQ(c.GetRegValue(K, PIN, qint32(0)), 864209);
    EXPECT_EQ(c.GetRegValueLong(K, AES, QString()), AesKey2);
    c.LogRegValue(K, PIN, qint32(123987), 3, ltEdit);

    // The monitor is a local object, so the connection must let go of it before it is destroyed.
    // Switching it off afterwards ends the tracing before the file is read.
    m_conn.SetMonitor(nullptr);
    monitor.setActive(false);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString trace = QString::fromUtf8(f.readAll());
    // An empty trace would pass all the searches below, so it is first shown that statements on
    // the setting were recorded.
    EXPECT_TRUE(trace.contains(QStringLiteral("'RKSV_PINNUMBER'"))) << "the monitor traced the statements";
    EXPECT_TRUE(trace.contains(QStringLiteral("VALUE=***")));
    // The prefix is among the forbidden texts, so the monitor must mask the protected form too,
    // not just the plain value.
    for (const QString &secret :
         {QStringLiteral("864209"), QStringLiteral("975310"), QStringLiteral("123987"), AesKey, AesKey2, Prefix})
        EXPECT_FALSE(trace.contains(secret)) << secret.toStdString() << "\n" << trace.toStdString();
    // Three rows: the logged change of the key, the logged change of the PIN and the direct call.
    // The new PIN row and the change without logging add none.
    EXPECT_EQ(logRows(), 3);
}

// The least a till settings object needs from its surroundings: fixed answers, empty lists and
// calls that do nothing. The one state it keeps is the value given to SetLieferartId.
class FakeHost : public ITillSettingsHost
{
public:
    QString FiscalCountry() const override { return QStringLiteral("AT"); }
    bool CheckCollectRecord() override { return false; }
    qint32 LieferartId() const override { return m_lieferart; }
    void SetLieferartId(qint32 Value) override { m_lieferart = Value; }
    QList<TKIVOComboItem> DeliveryMethods() override { return {}; }
    void SetPaymentCaptions(bool) override {}
    void Terminate() override {}
    QStringList PrinterNames() override { return {}; }

private:
    qint32 m_lieferart = 0;
};

TEST_F(SecretSettings, TheTillSettingsObjectReadsThePlainValues)
{
    // The main key is KASSE followed by the cash register number, so the number 3 set below leads
    // Init() to these rows.
    const QString till = QStringLiteral("KASSE3");
    ASSERT_TRUE(m_clients->setRegValueLong(till, AES, AesKey, false));
    ASSERT_TRUE(m_clients->setRegValue(till, PIN, qint32(246810), false));
    ASSERT_TRUE(m_clients->setRegValue(till, QStringLiteral("RKSV_CERTISERIAL"), QStringLiteral("1A2B3C"), false));
    m_clients->Settings.PublicDirectory = s_dirs->path() + QStringLiteral("/documents/Kivo-Office/");
    // The host is declared before the settings object that uses it, so it is destroyed after it.
    FakeHost host;
    TTillSettings settings(*m_clients, host);
    settings.CashRegisterNumber = QStringLiteral("3");
    // The rows and the register number must be in place before this call, because the getters
    // below are asked after it for the values of KASSE3.
    settings.Init();
    EXPECT_EQ(settings.AESBase64Key(), AesKey);
    EXPECT_EQ(settings.PinNumberSerialCard(), 246810);
    EXPECT_TRUE(settings.UseRKSV()) << "key and certificate serial switch RKSV on";
    // The getters returned plain values, so the rows are searched once more: loading the settings
    // must not have written a secret back in plain.
    const QString rows = wholeRow(QStringLiteral("REGISTRY"), QStringLiteral("MAINKEY='KASSE3'"));
    EXPECT_FALSE(rows.contains(AesKey));
    EXPECT_FALSE(rows.contains(QStringLiteral("246810")));
}

} // namespace
