#pragma once
// The RKSV signing tests' fixture: the booking-engine fixture with a real TKIVORKSV for till 1, a fixed test AES
// key, the counter row at 0 and our virtual signature card in process; helpers that take DEP rows and codes
// apart and check them by independent means (the openssl command for the counter, OpenSSL for SHA-256 and the
// signature, a Base32 decoder of the test's own).
#include "fiscal/kivorksv.h"
#include "tests/fiscal/cardreaderfixture.h"
#include "tests/fiscal/kassefixture.h"
#include "tests/support/virtualcard.h"

#include <QProcess>

#include <openssl/sha.h>

namespace kivo::test {

inline QByteArray sha256(const QByteArray &b)
{
    QByteArray d(32, '\0');
    SHA256(reinterpret_cast<const unsigned char *>(b.constData()), size_t(b.size()),
           reinterpret_cast<unsigned char *>(d.data()));
    return d;
}

inline QByteArray base32Decode(const QString &t)
{
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567");
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    for (QChar c : t) {
        if (c == u'=')
            break;
        const int v = int(alphabet.indexOf(c));
        if (v < 0)
            return QByteArrayLiteral("<not base32>");
        buffer = (buffer << 5) | quint32(v);
        bits += 5;
        if (bits >= 8) {
            out.append(char((buffer >> (bits - 8)) & 0xFF));
            bits -= 8;
        }
    }
    return out;
}


// The counter value under the key, decrypted by the openssl command (AES-256-CTR, IV = SHA-256 of till +
// number, first 16 bytes); -1 when the command fails.
inline qint64 decryptCounter(const QString &key, const QString &till, const QString &number, const QString &field)
{
    QProcess p;
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-256-ctr"), QStringLiteral("-nopad"),
             QStringLiteral("-nosalt"), QStringLiteral("-K"),
             QString::fromLatin1(QByteArray::fromBase64(key.toLatin1()).toHex()), QStringLiteral("-iv"),
             QString::fromLatin1(sha256((till + number).toUtf8()).left(16).toHex())});
    p.write(QByteArray::fromBase64(field.toLatin1()));
    p.closeWriteChannel();
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return -1;
    const QByteArray plain = p.readAllStandardOutput();
    if (plain.size() != 8)
        return -1;
    qint64 v = 0;
    for (char c : plain)
        v = (v << 8) | quint8(c);
    return v;
}

struct DepRow
{
    qint32 recId = 0, id = 0, quelle = 0;
    QString aes, certificate, jws, maschcode, ocr, info, sigFailed;
};

class RksvTest : public KasseTest
{
protected:
    void SetUp() override
    {
        KasseTest::SetUp();
        exec(QStringLiteral("DELETE FROM DEP"));
        exec(QStringLiteral("DELETE FROM UMSATZZAEHLER"));
        exec(QStringLiteral("DELETE FROM RKSV_LOG"));
        m_rksv = std::make_unique<TKIVORKSV>(*m_dm, QByteArrayLiteral("1"));
        m_rksv->SetUseRKSV(true);
        m_rksv->SetAESBase64Key(kTestAesKey);
        m_rksv->SetZertifikatNr(QStringLiteral("1A2B3C4D"));
        m_rksv->SetCertificate(QString::fromLatin1(TestSigningKey::instance().certificateDer.toBase64()));
        m_rksv->SetCardPIN(QStringLiteral("1234"));
        m_rksv->SetCardReader(&m_reader);
        m_rksv->SetSignaturOk(true);
        m_rksv->SetUmsatzzaehlerNull();
        m_dm->RKSV = m_rksv.get();
    }
    void TearDown() override
    {
        m_dm->RKSV = nullptr;
        m_rksv.reset();
        KasseTest::TearDown();
    }

    static QList<DepRow> depRows(qint32 till = 1)
    {
        QList<DepRow> rows;
        QSqlDatabase c = s_db->connection();
        QSqlQuery q(c);
        q.exec(QStringLiteral("SELECT REC_ID, ID, QUELLE, AES256, ZERTIFIKAT, JWS, MASCHCODE, MASCHCODEOCR, INFO, "
                              "SIG_AUSGEFALLEN FROM DEP WHERE KASSEN_ID=%1 ORDER BY REC_ID")
                   .arg(till));
        while (q.next())
            rows << DepRow{q.value(0).toInt(),   q.value(1).toInt(),    q.value(2).toInt(),
                           q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                           q.value(6).toString(), q.value(7).toString(), q.value(8).toString(),
                           q.value(9).toString()};
        return rows;
    }
    static qint64 counter(qint32 till = 1)
    {
        return value(QStringLiteral("SELECT ZAEHLER FROM UMSATZZAEHLER WHERE KASSEN_ID=%1 AND AKTIV='Y'").arg(till))
            .toLongLong();
    }
    static QStringList logTexts()
    {
        QStringList t;
        QSqlDatabase c = s_db->connection();
        QSqlQuery q(c);
        q.exec(QStringLiteral("SELECT BEMERKUNG FROM RKSV_LOG ORDER BY REC_ID"));
        while (q.next())
            t << q.value(0).toString();
        return t;
    }
    // Books receipt id under RKSV as the given kind; the receipt number, empty when refused.
    QString bookRksv(qint32 id, TKIVOPosReceiptType type = ntNormal)
    {
        TKIVOKasse k(m_dm.get());
        m_dm->StartTransaction(32, id);
        auto h = header(id);
        return k.BookReceipt(*h, 1, 0, 1, type, true);
    }

public:
    VirtualSignatureCard m_card{1};
    InProcessReader m_reader{m_card};
    std::unique_ptr<TKIVORKSV> m_rksv;
};

} // namespace kivo::test
