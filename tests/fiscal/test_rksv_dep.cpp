// The DEP7 export: groups by certificate in row order, the chain and counter recomputed from the exported JWS,
// an empty range and other tills' rows.
#include "tests/fiscal/rksvfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kivo::test {
namespace {

class RksvDep : public RksvTest
{
protected:
    QJsonObject exportDep(const QDate &from, const QDate &to, QString *error = nullptr)
    {
        const QString file = m_dir.filePath(QStringLiteral("dep7.json"));
        QFile::remove(file);
        QString e;
        const bool ok = m_rksv->ExportDEP(from, to, file, e);
        if (error)
            *error = e;
        QFile f(file);
        if (!ok || !f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.endsWith('\n'));
        for (char c : bytes)
            EXPECT_TRUE(quint8(c) < 0x80) << "non-ASCII characters are escaped";
        return QJsonDocument::fromJson(bytes).object();
    }
    QTemporaryDir m_dir;
};

TEST_F(RksvDep, GroupsFollowTheCertificateAndTheChainRecomputes)
{
    const TestSigningKey &a = TestSigningKey::instance();
    const TestSigningKey &b = TestSigningKey::longSerial();
    VirtualSignatureCard cardB(1, QStringLiteral("1234"), false, b);
    InProcessReader readerB(cardB);
    struct Step
    {
        const TestSigningKey *key;
        bool outage;
    };
    const QList<Step> steps = {{&a, false}, {&a, false}, {&b, false}, {&b, true}, {&a, false}};
    const QString certA = QString::fromLatin1(a.certificateDer.toBase64());
    const QString certB = QString::fromLatin1(b.certificateDer.toBase64());
    qint32 first = makeReceipt({{.type = "F", .article = -150, .price = 0, .code = 0}});
    ASSERT_FALSE(bookRksv(first, ntStart).isEmpty());
    for (const Step &s : steps) {
        const bool isA = s.key == &a;
        m_rksv->SetCardReader(isA ? static_cast<IKIVOCardReader *>(&m_reader) : &readerB);
        m_rksv->SetCertificate(s.outage ? QString() : (isA ? certA : certB));
        m_rksv->SetLastCertificate(QString());
        m_rksv->SetSigFail(s.outage);
        const qint32 id = makeReceipt({{.price = 1.5, .code = 1}});
        ASSERT_FALSE(bookRksv(id).isEmpty());
    }
    m_rksv->SetSigFail(false);
    // a row of another till in the same days is not exported
    TKIVORKSV other(*m_dm, QByteArrayLiteral("2"));
    exec(QStringLiteral("INSERT INTO DEP (ID, QUELLE, KASSEN_ID, BELEGDATUM, ZERTIFIKAT, JWS) VALUES (1, 32, 2, NOW(), "
                        "'C', 'J')"));

    const QDate today = QDate::currentDate();
    const QJsonObject dep = exportDep(today, today);
    const QJsonArray groups = dep.value(QStringLiteral("Belege-Gruppe")).toArray();
    // A (start, two sales), B (one sale, one in outage without certificate), A again
    ASSERT_EQ(groups.size(), 3);
    const QList<QPair<QString, int>> expected = {{certA, 3}, {certB, 2}, {certA, 1}};
    QStringList all;
    for (int g = 0; g < 3; ++g) {
        const QJsonObject o = groups.at(g).toObject();
        EXPECT_EQ(o.value(QStringLiteral("Signaturzertifikat")).toString(), expected.at(g).first) << g;
        EXPECT_EQ(o.value(QStringLiteral("Zertifizierungsstellen")).toArray().size(), 0);
        const QJsonArray receipts = o.value(QStringLiteral("Belege-kompakt")).toArray();
        EXPECT_EQ(receipts.size(), expected.at(g).second) << g;
        for (const QJsonValue &v : receipts)
            all << v.toString();
    }
    // recompute chain and counter from the exported receipts alone
    ASSERT_EQ(all.size(), 6);
    qint64 counterCents = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QStringList parts = all.at(i).split(u'.');
        ASSERT_EQ(parts.size(), 3);
        const QStringList f = QString::fromLatin1(base64Url(parts.at(1))).split(u'_');
        ASSERT_EQ(f.size(), 13);
        const QByteArray chainInput = i == 0 ? QByteArrayLiteral("1") : all.at(i - 1).toUtf8();
        EXPECT_EQ(f.at(12), QString::fromLatin1(sha256(chainInput).left(8).toBase64())) << i;
        counterCents += i == 0 ? 0 : 150;
        EXPECT_EQ(decryptCounter(kTestAesKey, f.at(2), f.at(3), f.at(10)), counterCents) << i;
        const TestSigningKey &key = (i == 3 || i == 4) ? b : a;
        if (i == 4)
            continue; // signed in outage
        EXPECT_TRUE(key.verify((parts.at(0) + u'.' + parts.at(1)).toLatin1(), base64Url(parts.at(2)))) << i;
    }

    // an empty range writes no file
    QString error;
    EXPECT_TRUE(exportDep(today.addDays(-3), today.addDays(-1), &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("Keine zu exportieren Daten vorhanden.\r\nEin Export ist nicht möglich"));
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("dep7.json"))));
    // a folder that cannot be written
    EXPECT_FALSE(m_rksv->ExportDEP(today, today, QStringLiteral("/nonexistent/dir/dep.json"), error));
    EXPECT_EQ(error, QStringLiteral("Die Datei /nonexistent/dir/dep.json konnte nicht geschrieben werden!"));
    // the other till exports its own row only
    EXPECT_TRUE(other.ExportDEP(today, today, m_dir.filePath(QStringLiteral("two.json")), error));
}

TEST_F(RksvDep, TheInMemoryGroup)
{
    TKIVOExportDEP e;
    e.SetSignaturZertifikat(QStringLiteral("CERT"));
    e.AddCA(QStringLiteral("CA1"));
    TKIVODEPEintrag r;
    r.KassenID = QStringLiteral("1");
    r.Belegnummer = QStringLiteral("ä7");
    r.BelegDatumUhrzeit = QDateTime(QDate(2016, 3, 1), QTime(8, 5, 9));
    r.BetragSatzNormal = 12.5;
    r.StandUmsatzZaehler = QStringLiteral("U1RP");
    r.ZertifikatSeriennummer = QStringLiteral("1A");
    r.SigVorherigerBeleg = QStringLiteral("abc");
    e.AddReceipt(r);
    const QString json = e.JSONString();
    EXPECT_TRUE(json.contains(QStringLiteral("\\u00e4"))) << json.toStdString();
    const QJsonObject g =
        QJsonDocument::fromJson(json.toUtf8()).object().value(QStringLiteral("Belege-Gruppe")).toArray().at(0).toObject();
    EXPECT_EQ(g.value(QStringLiteral("Signaturzertifikat")).toString(), QStringLiteral("CERT"));
    EXPECT_EQ(g.value(QStringLiteral("Zertifizierungsstellen")).toArray().at(0).toString(), QStringLiteral("CA1"));
    EXPECT_EQ(g.value(QStringLiteral("Belege-kompakt")).toArray().at(0).toString(),
              QStringLiteral("1_ä7_2016-03-01T08:05:09_12,5_0_0_0_0_U1RP_1A_abc"));
    e.Init();
    EXPECT_FALSE(e.JSONString().contains(QStringLiteral("CERT")));
}

} // namespace
} // namespace kivo::test
