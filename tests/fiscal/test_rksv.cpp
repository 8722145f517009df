// RKSV signing through the booking engine with the virtual signature card in process: every kind of receipt gets
// a DEP row whose code, counter, chain and signature are checked by independent means; the card's command
// sequence per card type, the PIN block and the failures of card, counter and key.
#include "tests/fiscal/rksvfixture.h"

#include "fiscal/pcsc/pcscconvert.h"

namespace kivo::test {
namespace {

struct ReceiptCase
{
    const char *name;
    TKIVOPosReceiptType type;
    QList<Line> lines; // empty: cancel the previous sale
    bool outage = false;
    qint64 normal = 0, reduced1 = 0, reduced2 = 0, zero = 0; // cents as the code shows them
    const char *info;
};

// Tax codes of the fixture: 1 normal, 2 first reduced, 3 second reduced, 0 zero rate.
const QList<ReceiptCase> kReceipts = {
    {"start", ntStart, {{.type = "F", .article = -150, .price = 0, .code = 0, .text = "STARTBELEG"}}, false, 0, 0, 0,
     0, "START BELEG"},
    {"sale",
     ntNormal,
     {{.price = 12.00, .code = 1}, {.price = 5.50, .code = 2}, {.quantity = 2, .price = 1.15, .code = 3},
      {.price = 0.99, .code = 0}},
     false,
     1200,
     550,
     230,
     99,
     "STANDARD BELEG"},
    {"cancellation", ntStorno, {}, false, -1200, -550, -230, -99, "STORNO BELEG"},
    {"null", ntNull, {{.type = "F", .article = -151, .price = 0, .code = 0, .text = "NULLBELEG"}}, false, 0, 0, 0, 0,
     "NUll BELEG"},
    {"month", ntMonth, {{.type = "F", .article = -152, .price = 0, .code = 0, .text = "MONATSBELEG"}}, false, 0, 0, 0,
     0, "MONATS BELEG"},
    {"outage", ntNormal, {{.price = 1234.50, .code = 1}, {.price = -0.10, .code = 0}}, true, 123450, 0, 0, -10,
     "STANDARD BELEG"},
    {"collect", ntCollect, {{.type = "F", .article = -154, .price = 0, .code = 0, .text = "SAMMELBELEG"}}, false, 0, 0,
     0, 0, "SAMMEL BELEG"},
};

// A chain of receipts of every kind, booked one after the other; each DEP row is then taken apart.
TEST_F(RksvTest, EveryKindOfReceiptIsSignedChainedAndCounted)
{
    QList<QString> numbers;
    qint32 lastSale = -1;
    for (const ReceiptCase &c : kReceipts) {
        SCOPED_TRACE(c.name);
        m_rksv->SetSigFail(c.outage);
        m_rksv->SetLetzteZertifikatNr(c.outage ? QStringLiteral("1A2B3C4D") : QString());
        QString number;
        if (c.lines.isEmpty()) {
            TKIVOKasse k(m_dm.get());
            k.SetRecordId(lastSale);
            const qint32 storno = k.CancelReceipt(true);
            ASSERT_GT(storno, 0);
            number = journal(storno, "VRENUM");
        } else {
            const qint32 id = makeReceipt(c.lines);
            number = bookRksv(id, c.type);
            if (c.type == ntNormal)
                lastSale = id;
        }
        ASSERT_FALSE(number.isEmpty()) << m_dialog.texts.join(u'|').toStdString();
        numbers << number;
    }
    m_rksv->SetSigFail(false);

    const QList<DepRow> rows = depRows();
    ASSERT_EQ(rows.size(), kReceipts.size());
    qint64 expectedCounter = 0;
    QString previousJws;
    const QString key = kTestAesKey;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ReceiptCase &c = kReceipts.at(i);
        const DepRow &r = rows.at(i);
        SCOPED_TRACE(c.name);
        const QStringList f = r.maschcode.split(u'_');
        ASSERT_EQ(f.size(), 14) << r.maschcode.toStdString();
        EXPECT_EQ(f.at(0), QString());
        EXPECT_EQ(f.at(1), QStringLiteral("R1-AT1"));
        EXPECT_EQ(f.at(2), QStringLiteral("1"));
        EXPECT_EQ(f.at(3), numbers.at(i));
        EXPECT_TRUE(QDateTime::fromString(f.at(4), QStringLiteral("yyyy-MM-ddTHH:mm:ss")).isValid()) << f.at(4).toStdString();
        EXPECT_EQ(f.mid(5, 5), (QStringList{TKIVORKSV::CodeAmount(c.normal), TKIVORKSV::CodeAmount(c.reduced1),
                                            TKIVORKSV::CodeAmount(c.reduced2), TKIVORKSV::CodeAmount(c.zero),
                                            QStringLiteral("0,00")}));
        expectedCounter += c.normal + c.reduced1 + c.reduced2 + c.zero;
        if (c.type == ntStorno)
            EXPECT_EQ(f.at(10), QStringLiteral("U1RP"));
        else
            EXPECT_EQ(decryptCounter(key, QStringLiteral("1"), numbers.at(i), f.at(10)), expectedCounter);
        EXPECT_EQ(f.at(11), QStringLiteral("1A2B3C4D"));
        const QByteArray chainInput = c.type == ntStart ? QByteArrayLiteral("1") : previousJws.toUtf8();
        EXPECT_EQ(f.at(12), QString::fromLatin1(sha256(chainInput).left(8).toBase64()));

        // the JWS: header, the code without its signature, the signature by the certificate's key
        const QStringList jws = r.jws.split(u'.');
        ASSERT_EQ(jws.size(), 3);
        EXPECT_EQ(jws.at(0), QStringLiteral("eyJhbGciOiJFUzI1NiJ9"));
        EXPECT_EQ(QString::fromLatin1(base64Url(jws.at(1))), f.mid(0, 13).join(u'_'));
        const QByteArray signature = base64Url(jws.at(2));
        EXPECT_EQ(QByteArray::fromBase64(f.at(13).toLatin1()), signature);
        if (c.outage) {
            EXPECT_EQ(signature, QByteArrayLiteral("Sicherheitseinrichtung ausgefallen"));
            EXPECT_EQ(r.sigFailed, QStringLiteral("Sicherheitseinrichtung ausgefallen"));
        } else {
            EXPECT_TRUE(TestSigningKey::instance().verify((jws.at(0) + u'.' + jws.at(1)).toLatin1(), signature));
            EXPECT_EQ(r.sigFailed, QString());
        }
        // OCR form: counter, chain and signature in Base32
        const QStringList o = r.ocr.split(u'_');
        ASSERT_EQ(o.size(), 14);
        for (int k : {10, 12, 13})
            EXPECT_EQ(base32Decode(o.at(k)), QByteArray::fromBase64(f.at(k).toLatin1())) << k;
        EXPECT_EQ(r.info, QString::fromLatin1(c.info));
        EXPECT_EQ(r.aes, TKIVORKSV::GetAESCheck(key));
        EXPECT_EQ(r.certificate, QString::fromLatin1(TestSigningKey::instance().certificateDer.toBase64()));
        EXPECT_EQ(r.quelle, quKassenbeleg);
        previousJws = r.jws;
    }
    EXPECT_EQ(counter(), expectedCounter) << "the counter is the sum of the amounts the codes show";
    EXPECT_EQ(m_rksv->GetStartMaschcode(), rows.first().maschcode);
    EXPECT_TRUE(m_rksv->isFirst());
    EXPECT_TRUE(logTexts().isEmpty()) << logTexts().join(u'|').toStdString();
}

// A refused signature books nothing: no DEP row, the counter and the number range unchanged.
TEST_F(RksvTest, ACardFailureBooksNothingAndTheCounterStays)
{
    struct Case
    {
        const char *name;
        std::function<void(RksvTest &)> arrange;
    };
    const QList<Case> cases = {
        {"no card", [](RksvTest &t) { t.m_reader.present = false; }},
        {"mute card", [](RksvTest &t) { t.m_card.setMute(true); }},
        {"refused signature", [](RksvTest &t) { t.m_card.failInstruction(0x2A, 0x6982); }},
        {"wrong PIN", [](RksvTest &t) { t.m_rksv->SetCardPIN(QStringLiteral("9999")); }},
        {"no counter row", [](RksvTest &) { exec(QStringLiteral("DELETE FROM UMSATZZAEHLER")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown(); // a fresh till for each case
        SetUp();
        m_dialog.texts.clear();
        c.arrange(*this);
        const qint64 before = counter();
        const qint64 range = nextNumber(22);
        const qint32 id = makeReceipt({{.price = 3, .code = 1}});
        EXPECT_EQ(bookRksv(id), QString());
        EXPECT_EQ(depRows().size(), 0);
        EXPECT_EQ(counter(), before);
        EXPECT_EQ(nextNumber(22), range);
        EXPECT_EQ(journal(id, "QUELLE").toInt(), quOffen);
        // the failure's log row outlives the rollback, and its message was shown once, after it
        EXPECT_EQ(logTexts().size(), 1) << logTexts().join(u'|').toStdString();
        EXPECT_EQ(m_dialog.texts.size(), 1);
    }
}

// The command sequence of one signature per card type, as the card recorded it.
TEST_F(RksvTest, TheCardGetsItsTypesCommandSequence)
{
    struct Case
    {
        int type;
        bool ref8A;
        QList<const char *> apdus; // hexadecimal, without the data of VERIFY, HASH and CDS
    };
    const QList<Case> cases = {
        {0, false, {"00A4000C02DF70", "0022 41B6 0684 0188 8001 44", "002000810831323334 00000000", "002A908120", "002A9E9A00"}},
        {1, false, {"00A4000C023F00", "00A4000C02DF01", "002000810824 1234 FFFFFFFFFF", "002A9E9A20"}},
        {1, true, {"00A4000C023F00", "00A4000C02DF01", "0020008A0824 1234 FFFFFFFFFF", "002A9E9A20"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type * 10 + c.ref8A);
        VirtualSignatureCard card(c.type, QStringLiteral("1234"), c.ref8A);
        InProcessReader reader(card);
        m_rksv->SetCardReader(&reader);
        const QByteArray input = QByteArrayLiteral("eyJhbGciOiJFUzI1NiJ9.X19SMS1BVDFfMQ");
        const QByteArray sig = m_rksv->GetCardSignature(input);
        ASSERT_EQ(sig.size(), 64) << logTexts().join(u'|').toStdString();
        EXPECT_TRUE(TestSigningKey::instance().verify(input, sig));
        const QList<QByteArray> &rec = card.record();
        ASSERT_EQ(rec.size(), c.apdus.size() + (c.type == 0 ? 0 : 0));
        const QByteArray hash = sha256(input);
        for (qsizetype i = 0; i < rec.size(); ++i) {
            QByteArray expected = pcsc::HexTextToBytes(QString::fromLatin1(c.apdus.at(i)));
            if (expected.startsWith(QByteArray::fromHex("002A9081")) ||
                (c.type == 1 && expected.startsWith(QByteArray::fromHex("002A9E9A"))))
                expected += hash;
            if (c.type == 1 && expected.startsWith(QByteArray::fromHex("002A9E9A")))
                expected += char(0x40);
            EXPECT_EQ(rec.at(i).toHex(' '), expected.toHex(' ')) << i;
        }
    }
}

TEST_F(RksvTest, PinBlocksAndPinsTheCardRefused)
{
    struct Case
    {
        const char *pin;
        QByteArray type0, type1; // empty: refused for its length, nothing sent
    };
    const QList<Case> cases = {
        {"1234", QByteArray::fromHex("3132333400000000"), QByteArray::fromHex("241234FFFFFFFFFF")},
        {"482915", QByteArray::fromHex("3438323931350000"), QByteArray::fromHex("26482915FFFFFFFF")},
        {"0815", QByteArray::fromHex("3038313500000000"), QByteArray::fromHex("240815FFFFFFFFFF")},
        {"12345", {}, {}},
        {"123", {}, {}},
        {"12a4", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pin);
        exec(QStringLiteral("DELETE FROM RKSV_LOG"));
        m_rksv->SetCardPIN(QString::fromLatin1(c.pin));
        EXPECT_EQ(m_rksv->GetPinBlock(0), c.type0);
        EXPECT_EQ(m_rksv->GetPinBlock(1), c.type1);
        if (c.type0.isEmpty()) {
            const QStringList log = logTexts();
            ASSERT_FALSE(log.isEmpty());
            EXPECT_EQ(log.last(), QStringLiteral("Pincode Signaturkarte falsche länge - ") +
                                      QString(qsizetype(strlen(c.pin)), u'*'));
            for (const QString &t : log)
                EXPECT_FALSE(t.contains(QString::fromLatin1(c.pin).left(3))) << "no digit of the PIN is logged";
            m_card.clearRecord();
            EXPECT_TRUE(m_rksv->GetCardSignature("x").isEmpty());
            for (const QByteArray &a : m_card.record())
                EXPECT_FALSE(a.startsWith(QByteArray::fromHex("0020"))) << "a PIN of the wrong length is not sent";
        }
    }

    // a wrong PIN: the card counts it once; it is not sent again until it is changed or the card comes back
    m_rksv->SetCardPIN(QStringLiteral("9999"));
    exec(QStringLiteral("DELETE FROM RKSV_LOG"));
    EXPECT_TRUE(m_rksv->GetCardSignature("x").isEmpty());
    EXPECT_EQ(logTexts(), QStringList{QStringLiteral("Signatureinheit: Fehler Pin 63C2 - Kartentyp 1")});
    EXPECT_EQ(m_card.triesLeft(), 2);
    EXPECT_TRUE(m_rksv->GetCardSignature("x").isEmpty());
    EXPECT_EQ(m_card.triesLeft(), 2) << "the refused PIN is not sent again";
    m_rksv->SetCardReader(&m_reader); // the card reinserted
    EXPECT_TRUE(m_rksv->GetCardSignature("x").isEmpty());
    EXPECT_EQ(m_card.triesLeft(), 1);
    m_rksv->SetCardPIN(QStringLiteral("1234"));
    EXPECT_EQ(m_rksv->GetCardSignature("x").size(), 64);
    EXPECT_EQ(m_card.triesLeft(), 3);
}

TEST_F(RksvTest, UnknownCardsAndTheirAtrs)
{
    struct Case
    {
        const char *atr;
        int type;
        bool ref8A;
    };
    const QList<Case> cases = {
        {"3BBF11008131FE45", 0, false},
        {"3BDF18008131", 1, false},
        {"3BDF96", 1, true},
        {"3BDF97008131FE588031B05202056405A100AC73D622C0F8", 1, true},
        {"3BDF97008131FE588031B05202056405A100AC73D622C0F9", 1, true},
        {"3BDF97008131FE588031B05202056405A100AC73D622C0F7", -1, false},
        {"3BDF97008131FE588031B05202056405A100AC73", -1, false}, // 20 bytes
        {"3BDF", -1, false},
        {"3B8F8001", -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.atr);
        bool ref8A = false;
        EXPECT_EQ(TKIVORKSV::CardTypeOfATR(QByteArray::fromHex(c.atr), ref8A), c.type);
        EXPECT_EQ(ref8A, c.ref8A);
    }
    exec(QStringLiteral("DELETE FROM RKSV_LOG"));
    m_card.setAtr(QByteArray::fromHex("3BDF97008131FE588031B05202056405A100AC73"));
    EXPECT_TRUE(m_rksv->GetCardSignature("x").isEmpty());
    EXPECT_TRUE(m_card.record().isEmpty());
    EXPECT_EQ(logTexts(), QStringList{QStringLiteral("Signatureinheit: Karte nicht bekannt - Kartentyp -1")});
}

TEST_F(RksvTest, KeyAndCounterRows)
{
    // the key comes from its protected setting; one of 43 characters is unreadable
    TKIVORKSV fresh(*m_dm, QByteArrayLiteral("1"));
    fresh.SetUseRKSV(true);
    ASSERT_TRUE(m_dm->Clients->setRegValueLong(QStringLiteral("KASSE1"), QStringLiteral("RKSV_AESKEY"), kTestAesKey,
                                               false));
    EXPECT_NE(text(QStringLiteral("SELECT VAL_BLOB FROM REGISTRY WHERE MAINKEY='KASSE1' AND NAME='RKSV_AESKEY'")),
              kTestAesKey)
        << "stored protected";
    EXPECT_EQ(fresh.GetAESBase64Key(QStringLiteral("1")), kTestAesKey);
    EXPECT_EQ(fresh.GetAESKey(QStringLiteral("1")).size(), 32);
    TKIVORKSV shortKey(*m_dm, QByteArrayLiteral("2"));
    shortKey.SetUseRKSV(true);
    shortKey.SetAESBase64Key(kTestAesKey.left(43));
    exec(QStringLiteral("DELETE FROM RKSV_LOG"));
    EXPECT_EQ(shortKey.GetAESBase64Key(QStringLiteral("2")), QString());
    EXPECT_EQ(logTexts(), QStringList{QStringLiteral("AES-Key nicht lesbar")});
    EXPECT_EQ(TKIVORKSV::GetAESCheck(kTestAesKey.left(43)), QString());
    EXPECT_EQ(TKIVORKSV::GetAESCheck(kTestAesKey),
              QString::fromLatin1(sha256(kTestAesKey.toLatin1()).left(3).toBase64()));
    const QString made = TKIVORKSV::MakeBase64AESKey();
    EXPECT_EQ(made.size(), 44);
    EXPECT_EQ(QByteArray::fromBase64(made.toLatin1()).size(), 32);
    EXPECT_NE(made, TKIVORKSV::MakeBase64AESKey());

    // the counter of an older row keyed by the key text counts as well; only the current key's row moves
    exec(QStringLiteral("DELETE FROM UMSATZZAEHLER"));
    exec(QStringLiteral("INSERT INTO UMSATZZAEHLER (KASSEN_ID, AES256, ZAEHLER) VALUES (1, 'XXXX', 999)"));
    exec(QStringLiteral("INSERT INTO UMSATZZAEHLER (KASSEN_ID, AES256, ZAEHLER) VALUES (1, '%1', 500)")
             .arg(kTestAesKey));
    EXPECT_EQ(m_rksv->GetUmsatzzaehler(), 500);
    const qint32 id = makeReceipt({{.price = 2.5, .code = 1}});
    ASSERT_FALSE(bookRksv(id).isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT ZAEHLER FROM UMSATZZAEHLER WHERE AES256='%1'").arg(kTestAesKey)), 750);
    EXPECT_EQ(count(QStringLiteral("SELECT ZAEHLER FROM UMSATZZAEHLER WHERE AES256='XXXX'")), 999);
    EXPECT_TRUE(m_rksv->RemoveUmsatzzaehler());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM UMSATZZAEHLER WHERE KASSEN_ID=1")), 1);
    EXPECT_FALSE(shortKey.RemoveUmsatzzaehler());
}

TEST_F(RksvTest, CodeTexts)
{
    EXPECT_EQ(TKIVORKSV::ISO8601(QDateTime(QDate(2016, 3, 1), QTime(8, 5, 9))), QStringLiteral("2016-03-01T08:05:09"));
    EXPECT_EQ(TKIVORKSV::CodeAmount(TKIVORKSV::CodeCents(1234.5)), QStringLiteral("1234,50"));
    EXPECT_EQ(TKIVORKSV::CodeAmount(TKIVORKSV::CodeCents(-0.1)), QStringLiteral("-0,10"));
    EXPECT_EQ(TKIVORKSV::CodeAmount(TKIVORKSV::CodeCents(0.005)), QStringLiteral("0,01"));
    EXPECT_EQ(TKIVORKSV::CodeAmount(0), QStringLiteral("0,00"));
    EXPECT_EQ(pcsc::HexTextToBytes(QStringLiteral("3b d")), QByteArray::fromHex("03BD"));
    EXPECT_EQ(pcsc::BytesToHexText(QByteArray::fromHex("3bdf18")), QStringLiteral("3B DF 18"));
    EXPECT_EQ(pcsc::BytesToDigitText(QByteArray::fromHex("4711000A08")), QStringLiteral("471100008"));
    QStringList names;
    EXPECT_TRUE(pcsc::PCSCMultiStringToList(u"A\0\0B\0\0", 6, names));
    EXPECT_EQ(names, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_FALSE(pcsc::PCSCMultiStringToList(u"A\0B", 3, names));
}

} // namespace
} // namespace kivo::test
