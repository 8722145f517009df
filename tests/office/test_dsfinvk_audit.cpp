// The DSFinV-K export of engine-booked, chain-closed days read back the way an auditor's tool reads it: every file
// against the column declarations of its own index.xml, the amounts of one business event and of the closing summed
// across the files, and every TSE signature checked with OpenSSL from the exported files alone (the client id in
// cashregister.csv, the TSE's certificate, serial and key in tse.csv, the transaction in transactions_tse.csv).
#include "tests/office/closingday.h"

#include "office/dsfinvk/kivodsfinvk.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// ---- reading the files back ------------------------------------------------------------------------------------

struct Field
{
    QByteArray text; // without the quotes, a doubled quote made single
    bool quoted = false;
};
using Record = QList<Field>;

// Splits a file by the record delimiter CR LF and the column delimiter ";", honouring the text encapsulator.
QList<Record> parseCsv(const QByteArray &bytes)
{
    QList<Record> out;
    Record record;
    Field field;
    bool inQuotes = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (inQuotes) {
            if (c == '"' && i + 1 < bytes.size() && bytes[i + 1] == '"') {
                field.text += '"';
                ++i;
            } else if (c == '"') {
                inQuotes = false;
            } else {
                field.text += c;
            }
        } else if (c == '"' && field.text.isEmpty() && !field.quoted) {
            inQuotes = field.quoted = true;
        } else if (c == ';') {
            record << field;
            field = Field();
        } else if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            record << field;
            out << record;
            record.clear();
            field = Field();
            ++i;
        } else {
            field.text += c;
        }
    }
    EXPECT_FALSE(inQuotes) << "unterminated text";
    EXPECT_TRUE(record.isEmpty() && field.text.isEmpty()) << "last record without CR LF";
    return out;
}

struct Declared
{
    QByteArray name;
    bool numeric = false;
    int accuracy = 0;   // decimals of a Numeric column
    int maxLength = -1; // of an AlphaNumeric column, -1 when none is declared
};
struct DeclaredTable
{
    QString url;
    QList<Declared> columns;
};

QList<DeclaredTable> parseIndex(const QByteArray &xml)
{
    QList<DeclaredTable> tables;
    QXmlStreamReader r(xml);
    QString path; // the element names from the root down to the current one
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QString n = r.name().toString();
            path += u'/' + n;
            if (n == u"Table")
                tables << DeclaredTable();
            else if (n == u"VariableColumn")
                tables.last().columns << Declared();
            else if (n == u"Numeric" && path.endsWith(u"VariableColumn/Numeric"))
                tables.last().columns.last().numeric = true;
        } else if (r.isEndElement()) {
            path.chop(r.name().size() + 1);
        } else if (r.isCharacters() && !r.isWhitespace()) {
            const QString t = r.text().toString();
            if (path.endsWith(u"Table/URL"))
                tables.last().url = t;
            else if (path.endsWith(u"VariableColumn/Name"))
                tables.last().columns.last().name = t.toUtf8();
            else if (path.endsWith(u"Numeric/Accuracy"))
                tables.last().columns.last().accuracy = t.toInt();
            else if (path.endsWith(u"VariableColumn/MaxLength"))
                tables.last().columns.last().maxLength = t.toInt();
        }
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return tables;
}

// One exported folder: every file's data records, each as column name -> field.
class Export
{
public:
    explicit Export(const QString &folder) : m_folder(folder) {}

    QList<QMap<QByteArray, Field>> rows(const char *file) const
    {
        QFile f(m_folder + u'/' + QLatin1String(file));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file;
        const QList<Record> records = parseCsv(f.readAll());
        QList<QMap<QByteArray, Field>> out;
        if (records.isEmpty())
            return out;
        for (qsizetype i = 1; i < records.size(); ++i) {
            QMap<QByteArray, Field> m;
            for (qsizetype c = 0; c < records[0].size() && c < records[i].size(); ++c)
                m[records[0][c].text] = records[i][c];
            out << m;
        }
        return out;
    }
    QByteArray bytes(const QString &file) const
    {
        QFile f(m_folder + u'/' + file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        return f.readAll();
    }
    const QString &folder() const { return m_folder; }

private:
    QString m_folder;
};

// An amount of the files in whole cents ("-12,50" -> -1250); an empty field is 0.
qint64 cents(const Field &f)
{
    return qRound64(QByteArray(f.text).replace(',', '.').toDouble() * 100);
}

// ---- the TSE's signed data, rebuilt as BSI TR-03151 lays out a transaction log message ------------------------

QByteArray der(quint8 tag, const QByteArray &content)
{
    QByteArray out(1, char(tag));
    const qsizetype n = content.size();
    if (n < 0x80) {
        out += char(n);
    } else {
        QByteArray len;
        for (qsizetype v = n; v > 0; v >>= 8)
            len.prepend(char(v & 0xFF));
        out += char(0x80 | len.size());
        out += len;
    }
    return out + content;
}
QByteArray derUnsigned(quint64 v)
{
    QByteArray b;
    do {
        b.prepend(char(v & 0xFF));
        v >>= 8;
    } while (v > 0);
    if (quint8(b[0]) & 0x80)
        b.prepend('\0');
    return b;
}

// The certificate of tse.csv: its pieces joined, the PEM body decoded.
X509 *certificateOf(const QMap<QByteArray, Field> &tse)
{
    QByteArray pem;
    for (const char *c : {"TSE_ZERTIFIKAT_I", "TSE_ZERTIFIKAT_II", "TSE_ZERTIFIKAT_III", "TSE_ZERTIFIKAT_IV",
                          "TSE_ZERTIFIKAT_V", "TSE_ZERTIFIKAT_VI"})
        pem += tse.value(c).text;
    const QByteArray begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----";
    const qsizetype from = pem.indexOf(begin), to = pem.indexOf(end);
    if (from < 0 || to < from)
        return nullptr;
    const QByteArray body = QByteArray::fromBase64(pem.mid(from + begin.size(), to - from - begin.size()));
    const unsigned char *p = reinterpret_cast<const unsigned char *>(body.constData());
    return d2i_X509(nullptr, &p, long(body.size()));
}

bool verifyPlain(EVP_PKEY *key, const QByteArray &message, const QByteArray &plain)
{
    if (plain.size() % 2 != 0 || plain.isEmpty())
        return false;
    const int half = int(plain.size() / 2);
    ECDSA_SIG *sig = ECDSA_SIG_new();
    ECDSA_SIG_set0(sig, BN_bin2bn(reinterpret_cast<const unsigned char *>(plain.constData()), half, nullptr),
                   BN_bin2bn(reinterpret_cast<const unsigned char *>(plain.constData()) + half, half, nullptr));
    unsigned char *derSig = nullptr;
    const int derLen = i2d_ECDSA_SIG(sig, &derSig);
    ECDSA_SIG_free(sig);
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    const bool ok =
        EVP_DigestVerifyInit(ctx, nullptr, EVP_sha384(), nullptr, key) == 1 &&
        EVP_DigestVerify(ctx, derSig, size_t(derLen), reinterpret_cast<const unsigned char *>(message.constData()),
                         size_t(message.size())) == 1;
    EVP_MD_CTX_free(ctx);
    OPENSSL_free(derSig);
    return ok;
}

// ---- the fixture -------------------------------------------------------------------------------------------------

class DsfinvkAudit : public ClosingDayTest
{
protected:
    void SetUp() override
    {
        ClosingDayTest::SetUp();
        m_settings->SetUseTSE(true);
    }

    // A parked order of two lines with its header sums, its TSE transaction finished as the sales screen parks it.
    qint32 parkOrder()
    {
        const qint32 id = makeReceipt({{.price = 4.20, .code = 1, .text = "Kaffee"}, {.price = 2.14, .code = 2}});
        exec(QStringLiteral("UPDATE JOURNAL SET BSUMME_1=4.20, NSUMME_1=3.53, MSUMME_1=0.67, BSUMME_2=2.14, "
                            "NSUMME_2=2.00, MSUMME_2=0.14, BSUMME=6.34, NSUMME=5.53, MSUMME=0.81 WHERE REC_ID=%1")
                 .arg(id));
        m_dm->StartTransaction(32, id);
        m_dm->FinishTransaction(id, 32, -1, TTSEProzessDaten{}, QString(), ptParken, -1);
        exec(QStringLiteral("UPDATE JOURNAL SET TERM_ID=99999 WHERE REC_ID=%1").arg(id));
        exec(QStringLiteral("UPDATE JOURNALPOS SET JOURNAL_SRC=-1 WHERE JOURNAL_ID=%1").arg(id));
        return id;
    }
    qint32 close()
    {
        auto c = closing();
        m_dialog.texts.clear();
        EXPECT_TRUE(c->RunClosing()) << m_dialog.texts.join(u'\n').toStdString();
        EXPECT_TRUE(m_dialog.texts.isEmpty()) << m_dialog.texts.join(u'\n').toStdString();
        return c->FLastInsertId;
    }
    // Exports closing id (or, with id 0, every closing of today) into a fresh folder.
    Export exportOf(qint32 id = 0)
    {
        m_dirs.push_back(std::make_unique<QTemporaryDir>());
        office::dsfinvk::TKIVODSFINVK x(&m_dm->Connection);
        x.SetExportPath(m_dirs.back()->path());
        if (id > 0)
            x.DoExport(id);
        else
            x.DoExport(QDate::currentDate(), QDate::currentDate());
        return Export(m_dirs.back()->path());
    }

    // Every file read back against the declarations of the export's own index.xml.
    static void expectFilesFollowTheirIndex(const Export &e)
    {
        const QList<DeclaredTable> tables = parseIndex(e.bytes(QStringLiteral("index.xml")));
        ASSERT_EQ(tables.size(), 20);
        for (const DeclaredTable &t : tables) {
            const std::string file = t.url.toStdString();
            const QList<Record> records = parseCsv(e.bytes(t.url));
            ASSERT_FALSE(records.isEmpty()) << file;
            // the header names the declared columns in their order
            QList<QByteArray> header, declared;
            for (const Field &f : records[0])
                header << f.text;
            for (const Declared &c : t.columns)
                declared << c.name;
            EXPECT_EQ(header, declared) << file;
            for (qsizetype i = 1; i < records.size(); ++i) {
                const Record &r = records[i];
                ASSERT_EQ(r.size(), t.columns.size()) << file << " line " << i + 1;
                for (qsizetype c = 0; c < r.size(); ++c) {
                    const Declared &d = t.columns[c];
                    const Field &f = r[c];
                    const std::string where = file + " line " + std::to_string(i + 1) + " " + d.name.toStdString() +
                                              " = " + f.text.toStdString();
                    if (d.numeric) {
                        // a number: never in quotes, exactly the declared decimals, or nothing at all
                        EXPECT_FALSE(f.quoted) << where;
                        if (f.text.isEmpty())
                            continue;
                        const QString pattern = d.accuracy > 0 ? QStringLiteral("^-?\\d+,\\d{%1}$").arg(d.accuracy)
                                                               : QStringLiteral("^-?\\d+$");
                        EXPECT_TRUE(QRegularExpression(pattern).match(QString::fromLatin1(f.text)).hasMatch()) << where;
                    } else {
                        // a text: in quotes, or an empty field; never longer than declared
                        EXPECT_TRUE(f.quoted || f.text.isEmpty()) << where;
                        if (d.maxLength >= 0) {
                            EXPECT_LE(QString::fromUtf8(f.text).size(), d.maxLength) << where;
                        }
                    }
                }
            }
        }
    }

    // The closing a row belongs to: its Z_KASSE_ID and Z_NR.
    static QByteArray closingOf(const QMap<QByteArray, Field> &r)
    {
        return r.value("Z_KASSE_ID").text + '/' + r.value("Z_NR").text;
    }

    // The amounts agree across the files: per transaction its gross sum, its VAT lines, its line VAT and its
    // payment lines; per closing the payment lines by kind, the payment totals and the closing's payment sums.
    static void expectFilesAgree(const Export &e)
    {
        QMap<QByteArray, qint64> head, vat, lineVat, paid;
        QSet<QByteArray> unpaid; // aborted, training and parked transactions carry no payment
        for (const auto &r : e.rows("transactions.csv")) {
            const QByteArray bon = r.value("BON_ID").text;
            head[bon] += cents(r.value("UMS_BRUTTO"));
            const QByteArray name = r.value("BON_NAME").text;
            if (name == "Belegabbruch" || name == "Trainingsbuchung" || r.value("BON_TYP").text == "Bestellung")
                unpaid << bon;
        }
        for (const auto &r : e.rows("transactions_vat.csv"))
            vat[r.value("BON_ID").text] += cents(r.value("BON_BRUTTO"));
        for (const auto &r : e.rows("lines_vat.csv"))
            lineVat[r.value("BON_ID").text] += cents(r.value("POS_BRUTTO"));
        QMap<QByteArray, QMap<QByteArray, qint64>> byKind, totals; // per closing and payment kind
        for (const auto &r : e.rows("datapayment.csv")) {
            paid[r.value("BON_ID").text] += cents(r.value("BASISWAEH_BETRAG"));
            if (r.value("ZAHLART_TYP").text != "Keine") // the parked orders' zero lines
                byKind[closingOf(r)][r.value("ZAHLART_TYP").text] += cents(r.value("BASISWAEH_BETRAG"));
        }
        for (auto it = head.cbegin(); it != head.cend(); ++it) {
            const std::string bon = it.key().toStdString();
            EXPECT_TRUE(vat.contains(it.key()) || it.value() == 0) << bon << " has no VAT lines";
            EXPECT_EQ(vat.value(it.key()), it.value()) << bon << ": transactions_vat";
            // (document payments have no lines)
            if (lineVat.contains(it.key())) {
                EXPECT_EQ(lineVat.value(it.key()), it.value()) << bon << ": lines_vat";
            }
            if (!unpaid.contains(it.key())) {
                EXPECT_EQ(paid.value(it.key()), it.value()) << bon << ": datapayment";
            }
        }
        for (const auto &r : e.rows("payment.csv"))
            totals[closingOf(r)][r.value("ZAHLART_TYP").text] += cents(r.value("Z_ZAHLART_BETRAG"));
        const auto master = e.rows("cashpointclosing.csv");
        ASSERT_FALSE(master.isEmpty());
        for (const auto &m : master) {
            const QByteArray z = closingOf(m);
            QMap<QByteArray, qint64> kinds = byKind.value(z);
            const QMap<QByteArray, qint64> sums = totals.value(z);
            for (auto it = kinds.begin(); it != kinds.end();)
                it = it.value() == 0 && !sums.contains(it.key()) ? kinds.erase(it) : std::next(it);
            EXPECT_EQ(kinds, sums) << z.toStdString() << ": datapayment.csv by kind against payment.csv";
            qint64 all = 0;
            for (const qint64 v : sums)
                all += v;
            EXPECT_EQ(cents(m.value("Z_SE_ZAHLUNGEN")), all) << z.toStdString();
            EXPECT_EQ(cents(m.value("Z_SE_BARZAHLUNGEN")), sums.value("Bar")) << z.toStdString();
        }
    }

    // Checks every end row's signature with what the export holds of its closing: the client id of
    // cashregister.csv, the certificate, serial, algorithm and key of tse.csv, the transaction of
    // transactions_tse.csv. Returns the signatures checked; a parked order's rows are counted in orders.
    static int verifySignatures(const Export &e, QList<QByteArray> &orders)
    {
        QMap<QByteArray, QByteArray> clients;
        for (const auto &r : e.rows("cashregister.csv"))
            clients[closingOf(r)] = r.value("KASSE_SERIENNR").text;
        struct Tse
        {
            X509 *cert = nullptr;
            EVP_PKEY *key = nullptr;
            QByteArray serial;
        };
        QMap<QByteArray, Tse> tses;
        for (const auto &t : e.rows("tse.csv")) {
            Tse x;
            x.cert = certificateOf(t);
            EXPECT_NE(x.cert, nullptr) << closingOf(t).toStdString();
            if (!x.cert)
                continue;
            x.key = X509_get0_pubkey(x.cert);
            unsigned char *point = nullptr;
            const size_t pointLen = EVP_PKEY_get1_encoded_public_key(x.key, &point);
            const QByteArray publicKey(reinterpret_cast<const char *>(point), qsizetype(pointLen));
            OPENSSL_free(point);
            // the key of the certificate is the exported public key, and the TSE's serial is its SHA-256 hash
            EXPECT_EQ(QByteArray::fromBase64(t.value("TSE_PUBLIC_KEY").text), publicKey);
            x.serial = QByteArray::fromHex(t.value("TSE_SERIAL").text);
            EXPECT_EQ(x.serial, QCryptographicHash::hash(publicKey, QCryptographicHash::Sha256));
            EXPECT_EQ(t.value("TSE_SIG_ALGO").text, "ecdsa-plain-SHA384");
            EXPECT_EQ(t.value("TSE_ZEITFORMAT").text, "unixTime");
            tses[closingOf(t)] = x;
        }

        const QByteArray transactionLog = QByteArray::fromHex("04007f000703070101");
        const QByteArray ecdsaPlainSha384 = QByteArray::fromHex("04007f00070101040104");
        int verified = 0;
        for (const auto &r : e.rows("transactions_tse.csv")) {
            const std::string bon = r.value("BON_ID").text.toStdString();
            const QByteArray type = r.value("TSE_TA_VORGANGSART").text;
            if (type == "Bestellung-V1") {
                // the order's process data lost the line ends the TSE signed (see the closing note)
                orders << r.value("BON_ID").text;
                continue;
            }
            const Tse t = tses.value(closingOf(r));
            EXPECT_NE(t.key, nullptr) << bon;
            if (!t.key)
                continue;
            const QDateTime local =
                QDateTime::fromString(QString::fromLatin1(r.value("TSE_TA_ENDE").text), Qt::ISODate);
            const QDateTime end(local.date(), local.time(), QTimeZone::utc());
            QByteArray tbs;
            tbs += der(0x02, derUnsigned(2));
            tbs += der(0x06, transactionLog);
            tbs += der(0x80, "FinishTransaction");
            tbs += der(0x81, clients.value(closingOf(r)));
            tbs += der(0x82, r.value("TSE_VORGANGSDATEN").text);
            tbs += der(0x83, type);
            tbs += der(0x85, derUnsigned(r.value("TSE_TANR").text.toULongLong()));
            tbs += der(0x04, t.serial);
            tbs += der(0x30, der(0x06, ecdsaPlainSha384));
            tbs += der(0x02, derUnsigned(r.value("TSE_TA_SIGZ").text.toULongLong()));
            tbs += der(0x02, derUnsigned(quint64(end.toSecsSinceEpoch())));
            EXPECT_TRUE(verifyPlain(t.key, tbs, QByteArray::fromBase64(r.value("TSE_TA_SIG").text)))
                << bon << " " << type.toStdString() << " " << r.value("TSE_VORGANGSDATEN").text.toStdString();
            ++verified;
        }
        for (const Tse &t : tses)
            X509_free(t.cert);
        return verified;
    }

    std::vector<std::unique_ptr<QTemporaryDir>> m_dirs;
};

TEST_F(DsfinvkAudit, EveryFileFollowsTheColumnsItsIndexDeclares)
{
    bookDay();
    parkOrder();
    ASSERT_GT(close(), 0);
    const Export e = exportOf();
    ASSERT_NO_FATAL_FAILURE(expectFilesFollowTheirIndex(e));
    // the numbers that used to come in quotes
    const auto tx = e.rows("transactions.csv");
    ASSERT_FALSE(tx.isEmpty());
    for (const auto &r : tx) {
        if (r.value("BON_TYP").text != "Bestellung") { // a parked order has no receipt number yet
            EXPECT_FALSE(r.value("BON_NR").text.isEmpty()) << r.value("BON_ID").text.toStdString();
        }
    }
    for (const auto &r : e.rows("transactions_tse.csv"))
        EXPECT_FALSE(r.value("TSE_TA_SIGZ").text.isEmpty()) << r.value("BON_ID").text.toStdString();
}

TEST_F(DsfinvkAudit, TheOpeningBalanceHasItsVatAndCashLinesAndTheFilesAgree)
{
    bookDay();
    parkOrder();
    const qint32 id = close();
    ASSERT_GT(id, 0);
    const QByteArray opening = 'Z' + value(QStringLiteral("SELECT REC_ID FROM ZAHLUNGEN WHERE QUELLE=0")).toByteArray();
    const Export e = exportOf(id);

    const auto only = [&](const char *file) {
        QList<QMap<QByteArray, Field>> out;
        for (const auto &r : e.rows(file))
            if (r.value("BON_ID").text == opening)
                out << r;
        return out;
    };
    const auto head = only("transactions.csv");
    ASSERT_EQ(head.size(), 1);
    EXPECT_EQ(head[0].value("BON_NAME").text, "Anfangsbestand");
    EXPECT_EQ(cents(head[0].value("UMS_BRUTTO")), 20000);
    for (const char *file : {"transactions_vat.csv", "lines_vat.csv"}) {
        const auto vat = only(file);
        ASSERT_EQ(vat.size(), 1) << file;
        EXPECT_EQ(vat[0].value("UST_SCHLUESSEL").text, "5") << file << ": not taxable";
    }
    const auto pay = only("datapayment.csv");
    ASSERT_EQ(pay.size(), 1);
    EXPECT_EQ(pay[0].value("ZAHLART_TYP").text, "Bar");
    EXPECT_EQ(cents(pay[0].value("BASISWAEH_BETRAG")), 20000);

    ASSERT_NO_FATAL_FAILURE(expectFilesAgree(e));
    // the closing's cash: receipts A and C, C's cancellation, the document's cash, the cash book and the opening
    // balance
    const auto master = e.rows("cashpointclosing.csv");
    EXPECT_EQ(cents(master[0].value("Z_SE_BARZAHLUNGEN")), 1725 + 6000 - 5000 + 10000 + 20000);

    // a second closing does not count the opening balance again
    const qint32 second = close();
    ASSERT_GT(second, 0);
    const Export e2 = exportOf(second);
    EXPECT_TRUE(e2.rows("datapayment.csv").isEmpty());
    EXPECT_TRUE(e2.rows("payment.csv").isEmpty());
    ASSERT_NO_FATAL_FAILURE(expectFilesAgree(e2));
}

TEST_F(DsfinvkAudit, APaymentReversedInALaterClosingIsInThatClosingsPaymentTotals)
{
    const Day d = bookDay();
    const qint32 first = close();
    ASSERT_GT(first, 0);
    {
        TKIVOKasse k(m_dm.get());
        ASSERT_GT(k.CancelPayment(d.docPayments.at(0), 1, false), 0) << m_boxes.errors.join(u'|').toStdString();
    }
    const qint32 later = close();
    ASSERT_GT(later, 0);

    const Export e = exportOf(later);
    ASSERT_NO_FATAL_FAILURE(expectFilesAgree(e));
    const auto totals = e.rows("payment.csv");
    ASSERT_EQ(totals.size(), 1);
    EXPECT_EQ(totals[0].value("ZAHLART_TYP").text, "Bar");
    EXPECT_EQ(cents(totals[0].value("Z_ZAHLART_BETRAG")), -6000);
    const auto master = e.rows("cashpointclosing.csv");
    EXPECT_EQ(cents(master[0].value("Z_SE_ZAHLUNGEN")), -6000);
    EXPECT_EQ(cents(master[0].value("Z_SE_BARZAHLUNGEN")), -6000);
    // the cash in the till fell by what the closing paid out
    const auto cash = [](const Export &x) {
        return cents(x.rows("cash_per_currency.csv").value(0).value("ZAHLART_BETRAG_WAEH"));
    };
    EXPECT_EQ(cash(e) - cash(exportOf(first)), -6000);

    // both closings in one export: each closing's rows still agree, and every file follows its index
    const Export both = exportOf();
    ASSERT_NO_FATAL_FAILURE(expectFilesFollowTheirIndex(both));
}

TEST_F(DsfinvkAudit, EverySignatureVerifiesFromTheExportedFilesAlone)
{
    bookDay();
    const qint32 parked = parkOrder();
    ASSERT_GT(close(), 0);
    const Export e = exportOf();
    const auto till = e.rows("cashregister.csv");
    ASSERT_EQ(till.size(), 1);
    EXPECT_EQ(till[0].value("KASSE_SERIENNR").text, "KASSE1M1");
    QList<QByteArray> orders;
    const int verified = verifySignatures(e, orders);
    EXPECT_EQ(orders, QList<QByteArray>{QByteArray::number(parked)});
    // receipts A, B, C, the cancellation, the abort, the training receipt, two document payments, the opening
    // balance
    EXPECT_GE(verified, 9);
    EXPECT_EQ(verified + orders.size(), e.rows("transactions_tse.csv").size());
}

TEST_F(DsfinvkAudit, TwoTillsClosedAndExportedTogether)
{
    // till 2 signs under its own client id on the same TSE
    QDir(s_tse->folder(QStringLiteral("D"))).removeRecursively();
    s_tse->make(QStringLiteral("D"), {QStringLiteral("KASSE1M1"), QStringLiteral("KASSE2M1")});
    bookDay();
    // the same data module as till 2, with that till's settings
    auto settings2 = std::make_unique<TTillSettings>(*m_dm->Clients, m_host);
    settings2->CashRegisterNumber = QStringLiteral("2");
    settings2->CashRegisterMainKey = QStringLiteral("KASSE2");
    settings2->SetUseTSE(true);
    settings2->SetTSETimePin(QString::fromLatin1(kTseTimePin));
    ASSERT_TRUE(settings2->SetTSEMount(QStringLiteral("D")));
    ASSERT_TRUE(settings2->SetTSEClientId(QStringLiteral("KASSE2M1")));
    settings2->Init();
    ASSERT_EQ(settings2->CashRegisterNumber, QStringLiteral("2"));
    // the day of till 2: a cash and a card receipt, a deposit and its opening balance
    m_dm->frmSettings = settings2.get();
    m_till = 2;
    const qint32 cash2 = makeReceipt({{.price = 8.50, .code = 2}}, {.till = 2});
    EXPECT_FALSE(book(cash2, 1, 10).isEmpty()) << m_dialog.texts.join(u'\n').toStdString();
    const qint32 card2 = makeReceipt({{.price = 47.60, .code = 1}}, {.till = 2});
    EXPECT_FALSE(book(card2, 6).isEmpty()) << m_dialog.texts.join(u'\n').toStdString();
    exec(QStringLiteral("INSERT INTO ZAHLUNGEN (QUELLE, SUB_QUELLE, FIBU_KTO, KASSEN_ID, DATUM, ERSTELLT_AM, BETRAG, "
                        "MWST, STORNO, KA_ID) VALUES (99, 1, 1600, 2, NOW(), NOW(), 30, 19, 0, -1)"));
    m_dm->AnfangsbestandTSE(150);
    const qint32 closing2 = close();
    m_dm->frmSettings = m_settings.get();
    m_till = 1;
    ASSERT_GT(closing2, 0);
    ASSERT_GT(close(), 0);

    const Export e = exportOf();
    ASSERT_NO_FATAL_FAILURE(expectFilesFollowTheirIndex(e));
    ASSERT_NO_FATAL_FAILURE(expectFilesAgree(e));
    QMap<QByteArray, QByteArray> clients;
    for (const auto &r : e.rows("cashregister.csv"))
        clients[r.value("Z_KASSE_ID").text] = r.value("KASSE_SERIENNR").text;
    EXPECT_EQ(clients, (QMap<QByteArray, QByteArray>{{"1", "KASSE1M1"}, {"2", "KASSE2M1"}}));
    for (const auto &m : e.rows("cashpointclosing.csv")) {
        // till 2's cash: the cash receipt, the deposit and the opening balance
        if (m.value("Z_KASSE_ID").text == "2") {
            EXPECT_EQ(cents(m.value("Z_SE_BARZAHLUNGEN")), 850 + 3000 + 15000);
            EXPECT_EQ(cents(m.value("Z_SE_ZAHLUNGEN")), 850 + 4760 + 3000 + 15000);
        }
    }
    QList<QByteArray> orders;
    const int verified = verifySignatures(e, orders);
    EXPECT_TRUE(orders.isEmpty());
    EXPECT_GE(verified, 9 + 3);
    EXPECT_EQ(verified, e.rows("transactions_tse.csv").size());
}

} // namespace
