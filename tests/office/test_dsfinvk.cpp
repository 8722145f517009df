// DSFinV-K export: value formatting, the column table and index.xml, and whole exports of a closing fixture read
// back as bytes (headers and rows, line ends, encoding, cross-file sums, the TSE signature, failures).
#include "office/dsfinvk/dsfinvkcsv.h"
#include "office/dsfinvk/dsfinvktables.h"
#include "office/dsfinvk/kivodsfinvk.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/rtl/floatformat.h"
#include "tests/support/tcprelay.h"
#include "tests/support/testdb.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <clocale>
#include <memory>

using namespace kivo;
using namespace kivo::office::dsfinvk;

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The data lines of a CSV file (header dropped), split into fields (quotes kept).
QList<QList<QByteArray>> rows(const QByteArray &csv)
{
    QList<QList<QByteArray>> out;
    QList<QByteArray> lines = csv.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        QByteArray l = lines[i];
        if (l.isEmpty())
            continue;
        l.chop(1); // CR
        out << l.split(';');
    }
    return out;
}

double num(const QByteArray &field)
{
    return QByteArray(field).replace(',', '.').toDouble();
}

QByteArray unq(const QByteArray &field)
{
    return field.size() >= 2 && field.startsWith('"') ? field.mid(1, field.size() - 2) : field;
}

TEST(DsfinvkFormat, NumbersHaveExactlyTheirDecimals)
{
    struct Case
    {
        double v;
        int d;
        const char *text;
    } cases[] = {
        {12.5, 2, "12,50"},
        {-12.5, 2, "-12,50"},
        {0, 2, "0,00"},
        {-0.0, 2, "0,00"},
        {-0.004, 2, "0,00"},
        {0.005, 2, "0,01"},
        {-0.005, 2, "-0,01"},
        {2.675, 2, "2,68"},
        {1.005, 2, "1,01"},
        {8.403361344537815, 5, "8,40336"},
        {1.5966386554621848, 5, "1,59664"},
        {10, 5, "10,00000"},
        {1234567.891, 3, "1234567,891"},
        {0.0005, 3, "0,001"},
        {99.995, 2, "100,00"},
        {0.4, 0, "0"},
        {0.5, 0, "1"},
        {123456789012.345, 2, "123456789012,35"},
        {1e-20, 5, "0,00000"},
        {19, 2, "19,00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatNumber(c.v, c.d), QByteArray(c.text)) << c.v << " " << c.d;
}

TEST(DsfinvkFormat, AgreesWithTheProgramsOwnFormatter)
{
    // The writer's fast path must give what the program prints elsewhere (FormatFloat "0.00…").
    for (int i = -20000; i <= 20000; i += 7) {
        const double v = i / 1000.0 + i * 1e-7;
        for (int d : {2, 3, 5}) {
            const QString mask = QStringLiteral("0.") + QString(d, u'0');
            EXPECT_EQ(QString::fromLatin1(formatNumber(v, d)), rtl::FormatFloat(mask, v)) << v;
        }
    }
}

TEST(DsfinvkFormat, UnixSecondsAsUtc)
{
    EXPECT_EQ(formatUnixUtc(0), "1970-01-01T00:00:00");
    EXPECT_EQ(formatUnixUtc(1711908309), "2024-03-31T18:05:09");
    EXPECT_EQ(formatUnixUtc(951825600), "2000-02-29T12:00:00");
}

TEST(DsfinvkTables, IndexXmlIsValidAgainstTheDtd)
{
    QTemporaryDir dir;
    const QByteArray xml = indexXml();
    ASSERT_TRUE(xml.startsWith("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"));
    EXPECT_FALSE(QByteArray(xml).replace("\r\n", "").contains('\n'));
    QFile::copy(QStringLiteral(":/dsfinvk/gdpdu-01-09-2004.dtd"), dir.filePath(QStringLiteral("gdpdu-01-09-2004.dtd")));
    QFile f(dir.filePath(QStringLiteral("index.xml")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(indexXml());
    f.close();
    QProcess p;
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--valid"), QStringLiteral("--noout"), f.fileName()});
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

TEST(DsfinvkTables, TheDtdIsThePublishedOne)
{
    const QByteArray dtd = readFile(QStringLiteral(":/dsfinvk/gdpdu-01-09-2004.dtd"));
    EXPECT_EQ(QCryptographicHash::hash(dtd, QCryptographicHash::Sha256).toHex(),
              "af3d4c5a19e991f2d8c53995bc708680bbd7ff9326fde539c55b7e2c63f848a2");
}

TEST(DsfinvkTables, OrderAndHeaders)
{
    QStringList files, index;
    for (const Table &t : exportTables())
        files << QString::fromLatin1(t.file);
    for (const Table &t : indexTables())
        index << QString::fromLatin1(t.name);
    EXPECT_EQ(files.join(u' '),
              u"lines.csv lines_vat.csv itemamounts.csv subitems.csv transactions.csv transactions_vat.csv "
              "allocation_groups.csv datapayment.csv references.csv transactions_tse.csv cashpointclosing.csv "
              "location.csv cashregister.csv slaves.csv pa.csv vat.csv tse.csv businesscases.csv payment.csv "
              "cash_per_currency.csv"_qs);
    EXPECT_EQ(index.join(u' '),
              u"Stamm_Abschluss Stamm_Orte Stamm_Kassen Stamm_Terminals Stamm_Agenturen Stamm_TSE Stamm_USt "
              "Z_GV_Typ Z_Zahlart Z_Waehrungen Bonkopf Bonkopf_Zahlarten Bonpos Bonpos_Preisfindung "
              "Bonpos_Zusatzinfo TSE_Transaktionen Bonkopf_USt Bonpos_USt Bonkopf_AbrKreis Bon_Referenzen"_qs);
    EXPECT_EQ(headerLine(table("lines.csv")),
              "Z_KASSE_ID;Z_ERSTELLUNG;Z_NR;BON_ID;POS_ZEILE;GUTSCHEIN_NR;ARTIKELTEXT;POS_TERMINAL_ID;GV_TYP;GV_NAME;"
              "INHAUS;P_STORNO;AGENTUR_ID;ART_NR;GTIN;WARENGR_ID;WARENGR;MENGE;FAKTOR;EINHEIT;STK_BR");
    EXPECT_EQ(headerLine(table("tse.csv")),
              "Z_KASSE_ID;Z_ERSTELLUNG;Z_NR;TSE_ID;TSE_SERIAL;TSE_SIG_ALGO;TSE_ZEITFORMAT;TSE_PD_ENCODING;"
              "TSE_PUBLIC_KEY;TSE_ZERTIFIKAT_I;TSE_ZERTIFIKAT_II;TSE_ZERTIFIKAT_III;TSE_ZERTIFIKAT_IV;"
              "TSE_ZERTIFIKAT_V;TSE_ZERTIFIKAT_VI");
}

TEST(DsfinvkTables, CertificatePieces)
{
    QString broken;
    for (int i = 0; i < 2500; ++i) {
        broken += QChar(u'A' + i % 26);
        if (i % 64 == 63)
            broken += u"\r\n"_qs;
    }
    const QStringList p = SplitIntoPieces(broken);
    ASSERT_EQ(p.size(), 3);
    EXPECT_EQ(p[0].size(), 1000);
    EXPECT_EQ(p[1].size(), 1000);
    EXPECT_EQ(p[2].size(), 500);
    EXPECT_FALSE(p.join(QString()).contains(u'\n'));
    EXPECT_EQ(SplitIntoPieces(QString(5000, u'x')).size(), 5);
    EXPECT_TRUE(SplitIntoPieces(QString()).isEmpty());
}

TEST(DsfinvkTables, CsvFileRefusesWrongLinesAndLeavesNoPartialFile)
{
    QTemporaryDir dir;
    {
        CsvFile f(dir.path(), table("vat.csv"));
        f.Key(CsvFile::keyFields(u"1"_qs, u"2024-03-31T18:05:09"_qs, 12)).Int(1);
        EXPECT_THROW(f.EndLine(), std::logic_error);     // too few fields
        EXPECT_THROW(f.Text(u"x"_qs), std::logic_error); // a text where the rate belongs
    }                                                    // not committed
    {
        // a number column takes nothing but its number: no text, no number without its decimals, no quotes
        CsvFile f(dir.path(), table("transactions_tse.csv"));
        f.Key(CsvFile::keyFields(u"1"_qs, u"2024-03-31T18:05:09"_qs, 12));
        EXPECT_THROW(f.Raw("7"), std::logic_error);   // BON_ID is a text
        EXPECT_THROW(f.Raw("1,5"), std::logic_error); // TSE_ID is a whole number
        f.Raw("-12");                                 // TSE_TANR
    }
    {
        CsvFile f(dir.path(), table("vat.csv"));
        f.Key(CsvFile::keyFields(u"1"_qs, u"2024-03-31T18:05:09"_qs, 12));
        EXPECT_THROW(f.Raw("\"1\""), std::logic_error); // UST_SCHLUESSEL never in quotes
        EXPECT_THROW(f.Raw("19"), std::logic_error);    // UST_SATZ has two decimals
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

// ---------------------------------------------------------------------------------------------------------------
// A closing fixture: closing 1 (till 1, Z 13) with sales, an aborted receipt, a cancelling receipt whose cancelled
// receipt belongs to closing 2 (Z 12), a cash-book booking, the opening balance and a signed TSE transaction.

struct Key
{
    EVP_PKEY *k = nullptr;
    ~Key() { EVP_PKEY_free(k); }
};

class DsfinvkExport : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_db = new test::TestDatabase(QStringLiteral("dsfinvk"));
        s_key.k = EVP_EC_gen("prime256v1");
        // The raw public key (uncompressed point) as the closing row keeps it, in Base64.
        unsigned char *pub = nullptr;
        size_t publen = EVP_PKEY_get1_encoded_public_key(s_key.k, &pub);
        s_publicKey = QByteArray(reinterpret_cast<char *>(pub), int(publen)).toBase64();
        OPENSSL_free(pub);
        const QByteArray signedData = "Beleg^31.50_10.70_0.00_0.00_0.00^42.20:Bar";
        s_signature = sign(signedData);
        fill(signedData);
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }
    static QByteArray sign(const QByteArray &data)
    {
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, EVP_sha384(), nullptr, s_key.k);
        size_t len = 0;
        EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char *>(data.data()), size_t(data.size()));
        QByteArray sig(int(len), '\0');
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(sig.data()), &len,
                       reinterpret_cast<const unsigned char *>(data.data()), size_t(data.size()));
        sig.resize(int(len));
        EVP_MD_CTX_free(ctx);
        return sig;
    }
    static void fill(const QByteArray &signedData)
    {
        QString cert;
        for (int i = 0; i < 2500; ++i) {
            cert += QChar(u'A' + i % 26);
            if (i % 64 == 63)
                cert += u"\n"_qs;
        }
        const QString sql[] = {
            u"INSERT INTO KASSE_ABSCHLUSS (REC_ID, KASSEN_ID, LFD_NUMMER, DATUM) VALUES "
            "(1, 1, '13', '2024-03-31 18:05:09'), (2, 1, '12', '2024-03-30 18:00:00'), "
            "(3, 2, '4', '2024-03-31 19:00:00')"_qs,
            u"INSERT INTO KASSE_ABSCHLUSS_TSE (Z_NR, Z_KASSE_ID, Z_START_ID, Z_ENDE_ID, Z_SE_ZAHLUNGEN, "
            "Z_SE_BARZAHLUNGEN, TAXONOMIE_VERSION, NAME, STRASSE, PLZ, ORT, LAND, STNR, USTID, LOC_NAME, LOC_STRASSE, "
            "LOC_PLZ, LOC_ORT, LOC_LAND, LOC_USTID, KASSE_BRAND, KASSE_MODELL, KASSE_SERIENNR, KASSE_SW_BRAND, "
            "KASSE_SW_VERSION, KASSE_BASISWAEH_CODE, KEINE_UST_ZUORDNUNG, TSE_ID, TSE_SERIAL, TSE_SIG_ALGO, "
            "TSE_ZEITFORMAT, TSE_PUBLIC_KEY, TSE_ZERTIFIKAT) VALUES (1, '1', '100', '102', 122.2, 122.2, '2.3', "
            "'Kivo \"Laden\" GmbH', 'Hauptstr. 1', '10115', 'Berlin', 'DEU', '12/345/67890', 'DE123456789', "
            "'Filiale Mitte', 'Hauptstr. 1', '10115', 'Berlin', 'DEU', 'DE123456789', 'Kivo', 'Kivo-Kasse', 'K-1', "
            "'kivotill', '1.0', 'EUR', '0', 1, 'ab12', 'ecdsa-plain-SHA384', 'unixTime', :PUB, :CERT)"_qs,
            // Receipt 100: two lines at 19 % (one sold below its article price), one at 7 %, a sub-line and a
            // discount line on the whole receipt.
            u"INSERT INTO JOURNAL (REC_ID, QUELLE, QUELLE_SUB, VRENUM, RDATUM, STADIUM, MA_ID, ERST_NAME, "
            "KASSEN_ID, POS_TA_ID, ZAHLART, MWST_0, MWST_1, MWST_2, MWST_3, NSUMME_1, MSUMME_1, BSUMME_1, "
            "NSUMME_2, MSUMME_2, BSUMME_2, BSUMME, KUN_NAME1, KUN_NAME3, KUN_LAND) VALUES "
            "(100, 3, 2, '1001', '2024-03-31 10:00:00', 1, 7, 'Anna', 1, 1, 1, 0, 19, 7, 0, 26.47, 5.03, 31.50, "
            "10, 0.70, 10.70, 42.20, 'Max', 'Muster', 'AT')"_qs,
            u"INSERT INTO JOURNAL (REC_ID, QUELLE, QUELLE_SUB, VRENUM, RDATUM, STADIUM, MA_ID, ERST_NAME, "
            "KASSEN_ID, POS_TA_ID, ZAHLART, MWST_1, MWST_2, NSUMME_1, MSUMME_1, BSUMME_1, BSUMME) VALUES "
            "(101, 3, 2, '1002', '2024-03-31 11:00:00', 127, 7, 'Anna', 1, 1, 1, 19, 7, 4.2, 0.8, 5, 5), "
            "(102, 3, 2, '1003', '2024-03-31 12:00:00', 126, 7, 'Anna', 1, 1, 5, 19, 7, -4.2, -0.8, -5, -5), "
            "(90, 3, 2, '0990', '2024-03-30 12:00:00', 1, 7, 'Anna', 1, 2, 1, 19, 7, 4.2, 0.8, 5, 5)"_qs,
            u"UPDATE JOURNAL SET REFVRNUM='0990' WHERE REC_ID=102"_qs,
            u"INSERT INTO JOURNALPOS (REC_ID, JOURNAL_ID, POSITION, TOP_POS_ID, ARTIKEL_ID, ARTNUM, BARCODE, "
            "WARENGRUPPE, WARENGRUPPENNAME, BEZEICHNUNG, MENGE, PR_EINHEIT, ME_EINHEIT, EPREIS, GPREIS, ART_EPREIS, "
            "STEUER_CODE) VALUES "
            "(1, 100, 1, -1, 5, 'A-5', '4000000000001', 3, 'Getränke', 'Saft \"Orange\"', 2, 1, '', 8, 16, 10, 1), "
            "(2, 100, 2, -1, 6, 'A-6', NULL, 0, NULL, 'Brot', 1, 1, 'kg', 17.5, 17.5, 17.5, 1), "
            "(3, 100, 3, 2, 7, 'A-7', NULL, 0, NULL, 'Zutat', 1, 1, NULL, 0, 0, 0, 1), "
            "(4, 100, 4, -1, 8, 'A-8', NULL, 0, NULL, 'Buch', 1, 1, NULL, 10.7, 10.7, 10.7, 2), "
            "(5, 100, 5, -1, -100, '', NULL, 0, NULL, 'Rabatt', -1, 1, NULL, 2, -2, 0, 1), "
            "(6, 101, 1, -1, 6, 'A-6', NULL, 0, NULL, 'Brot', 1, 1, 'kg', 5, 5, 5, 1), "
            "(7, 102, 1, -1, 6, 'A-6', NULL, 0, NULL, 'Brot', -1, 1, 'kg', 5, -5, 5, 1)"_qs,
            // A cash-book booking whose ZAHLUNGEN id equals receipt 100's journal id, and the opening balance
            // (never marked by the closing; its TSE transaction belongs to closing 1).
            u"INSERT INTO ZAHLUNGEN (REC_ID, QUELLE, SUB_QUELLE, KA_ID, KASSEN_ID, MA_ID, ERSTELLT_NAME, "
            "LFD_NUMMMER, BETRAG, MWST, VERW_ZWECK, DATUM) VALUES "
            "(100, 99, 0, 1, 1, 7, 'Anna', 5, -20, 19, 'Porto\r\nBriefmarken', '2024-03-31 13:00:00'), "
            "(101, 0, 8, -1, 1, 7, 'Anna', 4, 100, 0, 'Anfangsbestand', '2024-03-31 08:00:00')"_qs,
            u"INSERT INTO TSE_LOG (KASSEN_ID, JOURNAL_ID, ZAHLUNG_ID, QUELLE, TYP_FLAG, BON_START, BON_ENDE, "
            "BON_TYP, TSE_ID, TSE_TANR, TSE_TA_START, TSE_TA_ENDE, TSE_TA_VORGANGSART, TSE_TA_SIGZ, TSE_TA_SIG, "
            "TSE_TA_VORGANGSDATEN, Z_NR) VALUES "
            "(1, 100, -1, 32, 'E', '2024-03-31 10:00:00', '2024-03-31 10:01:00', 'Beleg', 1, 7, 1711879200, "
            "1711879260, 'Kassenbeleg-V1', 21, :SIG, :DATA, 1), "
            "(1, 100, -1, 99, 'E', '2024-03-31 13:00:00', '2024-03-31 13:00:05', 'AVBelegabbruch', 1, 8, 0, 0, "
            "'SonstigerVorgang', 22, '', 'x', 1), "
            "(1, 101, -1, 0, 'E', '2024-03-31 08:00:00', '2024-03-31 08:00:01', 'AVSonstiger', 1, 6, 1711872000, "
            "1711872001, 'SonstigerVorgang', 20, '', '', 1)"_qs,
            u"INSERT INTO KASSE_ABSCHLUSS_POS (ABSCHLUSS_ID, QUELLE, SUB_QUELLE, STEUER_CODE, NSUMME, MSUMME, "
            "BSUMME, ZAHLSUMME, ZAHLART_TEXT, WAEHRUNG) VALUES "
            "(1, 30, 0, 2, 10, 0.7, 10.7, 0, NULL, NULL), (1, 30, 0, 1, 26.47, 5.03, 31.5, 0, NULL, NULL), "
            "(1, 40, 0, 0, 1, 1, 1, 0, NULL, NULL), (1, 32, 2, 1, -1.68, -0.32, -2, 0, NULL, NULL), "
            "(1, 41, 0, 1, -16.81, -3.19, -20, 0, NULL, NULL), (1, 50, 0, 0, 0, 0, 0, 122.2, 'Bar', NULL), "
            "(1, 99, 0, 0, 0, 0, 122.2, 0, NULL, 'EUR')"_qs,
        };
        QSqlDatabase c = s_db->connection();
        for (const QString &s : sql) {
            QSqlQuery q(c);
            ASSERT_TRUE(q.prepare(s)) << q.lastError().text().toStdString();
            if (s.contains(u":PUB"_qs)) {
                q.bindValue(u":PUB"_qs, QString::fromLatin1(s_publicKey));
                q.bindValue(u":CERT"_qs, cert);
            }
            if (s.contains(u":SIG"_qs)) {
                q.bindValue(u":SIG"_qs, QString::fromLatin1(s_signature.toHex()));
                q.bindValue(u":DATA"_qs, QString::fromLatin1(signedData));
            }
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
    }

    void SetUp() override
    {
        m_conn = std::make_unique<db::Connection>(QStringLiteral("dsfinvk_test"));
        m_conn->SetParams(s_db->connectParams());
        m_conn->Connect();
    }
    // Exports closing 1 into a fresh folder and returns it.
    QString exportClosing(QTemporaryDir &dir, int id = 1)
    {
        TKIVODSFINVK x(m_conn.get());
        x.SetExportPath(dir.path());
        x.DoExport(id);
        return dir.path() + u'/';
    }
    QByteArray file(const QString &folder, const char *name) { return readFile(folder + QLatin1String(name)); }

    static test::TestDatabase *s_db;
    static Key s_key;
    static QByteArray s_publicKey;
    static QByteArray s_signature;
    std::unique_ptr<db::Connection> m_conn;
};

test::TestDatabase *DsfinvkExport::s_db = nullptr;
Key DsfinvkExport::s_key;
QByteArray DsfinvkExport::s_publicKey;
QByteArray DsfinvkExport::s_signature;

const char *const kKey = "\"1\";\"2024-03-31T18:05:09\";13;";

TEST_F(DsfinvkExport, WritesAllFilesWithHeadersAndLineEnds)
{
    QTemporaryDir dir;
    const QString folder = exportClosing(dir);
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(names.size(), 22) << names.join(u' ').toStdString();
    EXPECT_EQ(readFile(folder + u"index.xml"_qs), indexXml());
    for (const Table &t : exportTables()) {
        const QByteArray bytes = file(folder, t.file);
        ASSERT_TRUE(bytes.startsWith(headerLine(t) + "\r\n")) << t.file;
        EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
        EXPECT_TRUE(bytes.endsWith("\r\n")) << t.file;
        EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n")) << t.file;
        EXPECT_FALSE(bytes.contains("-0,0")) << t.file;
        const int columns = int(t.columns.size());
        for (const auto &r : rows(bytes))
            EXPECT_EQ(r.size(), columns) << t.file; // no text here holds a ';'
    }
    for (const char *headerOnly : {"subitems.csv", "slaves.csv", "pa.csv", "allocation_groups.csv"})
        EXPECT_EQ(file(folder, headerOnly).count("\r\n"), 1) << headerOnly;
    QProcess p;
    p.start(u"xmllint"_qs, {u"--valid"_qs, u"--noout"_qs, folder + u"index.xml"_qs});
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

TEST_F(DsfinvkExport, ReceiptLevelRows)
{
    QTemporaryDir dir;
    const QString folder = exportClosing(dir);
    const QByteArray k(kKey);
    const QByteArray lines = file(folder, "lines.csv");
    // A line sold below its article price, texts quoted with inner quotes doubled, "Stück" for an empty unit.
    EXPECT_TRUE(lines.contains(k + "\"100\";\"1\";;\"Saft \"\"Orange\"\"\";;\"Umsatz\";\"\";\"0\";\"0\";0;\"A-5\";"
                                   "\"4000000000001\";\"3\";\"Getränke\";2,000;1,000;\"Stück\";8,00000\r\n"));
    // The receipt discount: quantity -1 and a positive price give a negative gross amount.
    EXPECT_TRUE(lines.contains(k + "\"100\";\"5\";;\"Rabatt\";;\"Rabatt\";\"Rabatt auf den gesamten Beleg\";\"0\";"
                                   "\"0\";0;\"\";\"\";\"\";\"\";-1,000;1,000;\"Stück\";2,00000\r\n"));
    EXPECT_TRUE(lines.contains(k + "\"101\";\"1\";;\"Brot\";;\"Umsatz\";\"Belegabbruch\";\"0\";\"1\";0;"));
    // The cancelling line keeps MENGE x STK_BR = POS_BRUTTO.
    EXPECT_TRUE(lines.contains(k + "\"102\";\"1\";;\"Brot\";;\"Umsatz\";\"\";\"0\";\"0\";0;\"A-6\";\"\";\"\";\"\";"
                                   "-1,000;1,000;\"kg\";5,00000\r\n"));
    EXPECT_TRUE(lines.contains(k + "\"Z100\";\"1\";;\"manuelle Buchung Auszahlung\";;\"Auszahlung\";"
                                   "\"manuelle Buchung\";\"0\";\"0\";0;\"\";\"\";\"\";\"\";1,000;1,000;\"Stück\";"
                                   "-20,00000\r\n"));
    EXPECT_TRUE(lines.contains(k + "\"Z101\";\"1\";;\"manuelle Buchung Anfangsbestand\";"));
    EXPECT_FALSE(lines.contains("\"Zutat\"")); // sub-lines never appear

    const QByteArray items = file(folder, "itemamounts.csv");
    EXPECT_EQ(items, headerLine(table("itemamounts.csv")) + "\r\n" + k +
                         "\"100\";\"1\";\"base_amount\";1;10,00000;8,40336;1,59664\r\n" + k +
                         "\"100\";\"1\";\"discount\";1;2,00000;1,68067;0,31933\r\n");

    const QByteArray tx = file(folder, "transactions.csv");
    EXPECT_TRUE(tx.contains(k + "\"100\";1001;\"Beleg\";\"Kassenbeleg\";;\"0\";\"2024-03-31T10:00:00\";"
                                "\"2024-03-31T10:01:00\";\"7\";\"Anna\";42,20;\"Max Muster\";\"\";;\"\";\"\";\"\";"
                                "\"AUT\";\"\";\r\n"))
        << tx.toStdString();
    EXPECT_TRUE(tx.contains(k + "\"101\";1002;\"\";\"Belegabbruch\";;\"1\";\"\";\"\";"));
    EXPECT_TRUE(tx.contains(k + "\"Z100\";5;\"AVBelegabbruch\";\"Auszahlung\";;\"0\";\"2024-03-31T13:00:00\";"
                                "\"2024-03-31T13:00:05\";\"7\";\"Anna\";-20,00;\"manuelle Buchung\";;;;;;;;"
                                "\"Porto Briefmarken\"\r\n"));
    EXPECT_TRUE(tx.contains(k + "\"Z101\";4;\"AVSonstiger\";\"Anfangsbestand\";;\"0\";\"2024-03-31T08:00:00\";"));

    const QByteArray refs = file(folder, "references.csv");
    EXPECT_TRUE(refs.contains(k + "\"102\";;\"Transaktion\";;\"2024-03-30T18:00:00\";\"1\";12;\"90\"\r\n"));

    const QByteArray pay = file(folder, "datapayment.csv");
    EXPECT_TRUE(pay.contains(k + "\"100\";\"Bar\";\"\";;;42,20\r\n"));
    EXPECT_TRUE(pay.contains(k + "\"102\";\"Unbar\";\"Scheck\";;;-5,00\r\n"));
    EXPECT_FALSE(pay.contains("\"101\"")); // aborted
    EXPECT_TRUE(pay.contains(k + "\"Z100\";\"Bar\";;;;-20,00\r\n"));
    // the opening balance of the closing's TSE transaction is paid in cash
    EXPECT_TRUE(pay.contains(k + "\"Z101\";\"Bar\";;;;100,00\r\n"));

    const QByteArray lvat = file(folder, "lines_vat.csv");
    EXPECT_TRUE(lvat.contains(k + "\"100\";\"1\";1;16,00000;;\r\n" + k + "\"100\";\"2\";1;17,50000;;\r\n" + k +
                              "\"100\";\"4\";2;10,70000;;\r\n"));
    EXPECT_TRUE(lvat.contains(k + "\"Z100\";\"1\";1;-20,00000;;\r\n"));
    EXPECT_TRUE(lvat.contains(k + "\"Z101\";\"1\";5;100,00000;;\r\n"));
    EXPECT_TRUE(file(folder, "transactions_vat.csv").contains(k + "\"Z101\";5;100,00000;;\r\n"));
}

TEST_F(DsfinvkExport, ClosingLevelRows)
{
    QTemporaryDir dir;
    const QString folder = exportClosing(dir);
    const QByteArray k(kKey);
    EXPECT_EQ(file(folder, "cashpointclosing.csv"),
              headerLine(table("cashpointclosing.csv")) + "\r\n" + k +
                  ";\"2.3\";\"100\";\"102\";\"Kivo \"\"Laden\"\" GmbH\";\"Hauptstr. 1\";\"10115\";\"Berlin\";\"DEU\";"
                  "\"12/345/67890\";\"DE123456789\";122,20;122,20\r\n");
    EXPECT_EQ(file(folder, "businesscases.csv"),
              headerLine(table("businesscases.csv")) + "\r\n" + k +
                  "\"Umsatz\";\"Umsatz Kasse\";;1;31,50000;26,47000;5,03000\r\n" + k +
                  "\"Umsatz\";\"Umsatz Kasse\";;2;10,70000;10,00000;0,70000\r\n" + k +
                  "\"Rabatt\";\"Rabatt auf Bon\";;1;-2,00000;-1,68000;-0,32000\r\n" + k +
                  "\"Auszahlung\";\"Auszahlung\";;1;-20,00000;-16,81000;-3,19000\r\n");
    EXPECT_EQ(file(folder, "payment.csv"),
              headerLine(table("payment.csv")) + "\r\n" + k + "\"Bar\";\"Bar\";122,20\r\n");
    EXPECT_EQ(file(folder, "cash_per_currency.csv"),
              headerLine(table("cash_per_currency.csv")) + "\r\n" + k + "\"EUR\";122,20\r\n");
    const auto vat = rows(file(folder, "vat.csv"));
    ASSERT_EQ(vat.size(), 16);
    EXPECT_EQ(vat[0].mid(3), (QList<QByteArray>{"1", "19,00", "\"Allgemeiner Steuersatz\""}));
    EXPECT_EQ(vat[15].mid(3), (QList<QByteArray>{"1000", "10,00", "\"Austausch MwSt\""}));
    const auto tse = rows(file(folder, "tse.csv"));
    ASSERT_EQ(tse.size(), 1);
    EXPECT_EQ(tse[0][3], "1");
    EXPECT_EQ(tse[0][7], "\"UTF-8\"");
    EXPECT_EQ(tse[0][8], '"' + s_publicKey + '"');
    EXPECT_EQ(tse[0][9].size(), 1002);
    EXPECT_EQ(tse[0][10].size(), 1002);
    EXPECT_EQ(tse[0][11].size(), 502);
    EXPECT_EQ(tse[0][12], "");
    EXPECT_EQ(tse[0][14], "");
    // no TSE record of the closing names its client: the till serial stored with the closing stays
    EXPECT_EQ(file(folder, "cashregister.csv"),
              headerLine(table("cashregister.csv")) + "\r\n" + k +
                  "\"Kivo\";\"Kivo-Kasse\";\"K-1\";\"kivotill\";\"1.0\";\"EUR\";\"0\"\r\n");
    EXPECT_EQ(file(folder, "location.csv"),
              headerLine(table("location.csv")) + "\r\n" + k +
                  "\"Filiale Mitte\";\"Hauptstr. 1\";\"10115\";\"Berlin\";\"DEU\";\"DE123456789\"\r\n");
}

TEST_F(DsfinvkExport, FilesAgreeWithEachOther)
{
    QTemporaryDir dir;
    const QString folder = exportClosing(dir);
    QSet<QByteArray> bons;
    for (const auto &r : rows(file(folder, "transactions.csv")))
        bons << unq(r[3]);
    for (const char *child : {"lines.csv", "lines_vat.csv", "itemamounts.csv", "transactions_vat.csv",
                              "datapayment.csv", "references.csv", "transactions_tse.csv"})
        for (const auto &r : rows(file(folder, child)))
            EXPECT_TRUE(bons.contains(unq(r[3]))) << child << " " << r[3].toStdString();
    // Line VAT sums per receipt equal the receipt's VAT lines.
    QMap<QByteArray, qint64> perLine, perHead;
    for (const auto &r : rows(file(folder, "lines_vat.csv")))
        perLine[unq(r[3])] += qRound64(num(r[6]) * 100);
    for (const auto &r : rows(file(folder, "transactions_vat.csv")))
        perHead[unq(r[3])] += qRound64(num(r[5]) * 100);
    for (const QByteArray &bon : {QByteArray("100"), QByteArray("101"), QByteArray("102")})
        EXPECT_EQ(perLine.value(bon), perHead.value(bon)) << bon.toStdString();
    qint64 paid = 0;
    for (const auto &r : rows(file(folder, "payment.csv")))
        paid += qRound64(num(r[5]) * 100);
    const auto closing = rows(file(folder, "cashpointclosing.csv"));
    EXPECT_EQ(paid, qRound64(num(closing[0][14]) * 100));
}

TEST_F(DsfinvkExport, TheExportedSignatureVerifies)
{
    QTemporaryDir dir;
    const QString folder = exportClosing(dir);
    QByteArray sig, data;
    for (const auto &r : rows(file(folder, "transactions_tse.csv")))
        if (unq(r[3]) == "100") {
            sig = QByteArray::fromBase64(unq(r[10]));
            data = unq(r[12]);
            EXPECT_EQ(r[4], "1");
            EXPECT_EQ(r[5], "7");
            EXPECT_EQ(r[6], "\"2024-03-31T10:00:00\"");
            EXPECT_EQ(r[9], "21"); // the signature counter is a number
        }
    ASSERT_FALSE(sig.isEmpty());
    const QByteArray pub = QByteArray::fromBase64(unq(rows(file(folder, "tse.csv"))[0][8]));
    // Rebuild the key from the exported raw point and check the signature of the exported process data.
    EVP_PKEY *key = EVP_PKEY_new();
    ASSERT_EQ(EVP_PKEY_copy_parameters(key, s_key.k), 1);
    ASSERT_EQ(
        EVP_PKEY_set1_encoded_public_key(key, reinterpret_cast<const unsigned char *>(pub.data()), size_t(pub.size())),
        1);
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    EVP_DigestVerifyInit(ctx, nullptr, EVP_sha384(), nullptr, key);
    EXPECT_EQ(EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char *>(sig.data()), size_t(sig.size()),
                               reinterpret_cast<const unsigned char *>(data.data()), size_t(data.size())),
              1);
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
}

TEST_F(DsfinvkExport, SameBytesWhateverTheLocale)
{
    QTemporaryDir a, b;
    const QString fa = exportClosing(a);
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    std::setlocale(LC_ALL, "C");
    const QString fb = exportClosing(b);
    QLocale::setDefault(before);
    for (const Table &t : exportTables())
        EXPECT_EQ(file(fa, t.file), file(fb, t.file)) << t.file;
}

TEST_F(DsfinvkExport, WindowsOfOneIdGiveTheSameBytes)
{
    QTemporaryDir a, b;
    const QString fa = exportClosing(a);
    Rows::WindowSize = 1;
    const QString fb = exportClosing(b);
    Rows::WindowSize = 10000;
    for (const Table &t : exportTables())
        EXPECT_EQ(file(fa, t.file), file(fb, t.file)) << t.file;
}

TEST_F(DsfinvkExport, RangesAndErrors)
{
    QTemporaryDir dir;
    TKIVODSFINVK x(m_conn.get());
    x.SetExportPath(dir.path());
    try {
        x.DoExport(QDate(2020, 1, 1), QDate(2020, 1, 31));
        ADD_FAILURE();
    } catch (const EKeineVorgaenge &e) {
        EXPECT_EQ(e.message(), u"Im angegebenen Zeitraum wurden keine Abschlüsse gefunden!"_qs);
    }
    try {
        x.DoExport(999);
        ADD_FAILURE();
    } catch (const EKeineVorgaenge &e) {
        EXPECT_EQ(e.message(), u"Angegebener Kassenabschluss nicht vorhanden!"_qs);
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    // A range takes the closings of all tills, each row with its own closing's keys; by till only its own.
    x.DoExport(QDate(2024, 3, 31), QDate(2024, 3, 31));
    ASSERT_EQ(x.IDS().size(), 2u);
    const auto vat = rows(readFile(dir.filePath(u"vat.csv"_qs)));
    ASSERT_EQ(vat.size(), 32);
    EXPECT_EQ(vat[16][0] + ';' + vat[16][1] + ';' + vat[16][2], "\"2\";\"2024-03-31T19:00:00\";4");
    x.DoExport(QDate(2024, 3, 30), QDate(2024, 3, 31), 1);
    EXPECT_EQ(x.IDS().size(), 2u);
    EXPECT_EQ(x.IDS()[0].lfd_nummer, 12);
    // A closing without master data: no TSE line, a location line with empty texts.
    x.DoExport(3);
    EXPECT_EQ(rows(readFile(dir.filePath(u"tse.csv"_qs))).size(), 0);
    EXPECT_TRUE(readFile(dir.filePath(u"location.csv"_qs))
                    .endsWith("\"2\";\"2024-03-31T19:00:00\";4;\"\";\"\";\"\";\"\";\"\";\"\"\r\n"));
}

TEST_F(DsfinvkExport, DescriptionFilesAreKeptAndAFailedFileLeavesNothingHalfWritten)
{
    QTemporaryDir dir;
    QFile idx(dir.filePath(u"index.xml"_qs));
    ASSERT_TRUE(idx.open(QIODevice::WriteOnly));
    idx.write("mine");
    idx.close();
    // A folder where lines_vat.csv should go: that file cannot be written.
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"lines_vat.csv"_qs));
    TKIVODSFINVK x(m_conn.get());
    x.SetExportPath(dir.path());
    try {
        x.DoExport(1);
        ADD_FAILURE();
    } catch (const ESchreibfehler &e) {
        EXPECT_EQ(e.message(), u"Datei lines_vat.csv kann nicht geschrieben werden."_qs);
    }
    EXPECT_EQ(readFile(dir.filePath(u"index.xml"_qs)), "mine");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{u"gdpdu-01-09-2004.dtd"_qs, u"index.xml"_qs, u"lines.csv"_qs}));
}

// The rows are read on a session of their own: a session lost while the receipts' headers are read fails the export
// with the data layer's words; the files finished before stay as a full export writes them and the file being
// written is not left behind.
TEST_F(DsfinvkExport, ASessionLostWhileRowsAreReadFailsTheExportAndLeavesNoPartialFile)
{
    QTemporaryDir whole, dir;
    const QString reference = exportClosing(whole);
    test::TcpRelay relay(s_db->params().port);
    db::ConnectParams p = s_db->connectParams();
    p.port = relay.port();
    m_conn->SetParams(p);
    m_conn->Connect();
    relay.cutInResult("SELECT D.KASSEN_ID, D.REC_ID, D.VRENUM", 1); // transactions.csv, after its first row
    try {
        exportClosing(dir);
        ADD_FAILURE() << "the export was reported as done";
    } catch (const db::DbError &e) {
        EXPECT_TRUE(e.connectionLost()) << e.errorCode();
        EXPECT_TRUE(e.message().startsWith(u"Die Verbindung zur Datenbank wurde unterbrochen ("_qs))
            << e.message().toStdString();
    }
    EXPECT_EQ(relay.cuts(), 1);
    const QStringList before = {u"gdpdu-01-09-2004.dtd"_qs, u"index.xml"_qs,   u"itemamounts.csv"_qs, u"lines.csv"_qs,
                                u"lines_vat.csv"_qs,        u"subitems.csv"_qs};
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);
    for (const QString &f : before)
        EXPECT_EQ(readFile(dir.filePath(f)), readFile(reference + f)) << f.toStdString();
}

TEST(DsfinvkVat, KeysOfRates)
{
    TKIVODSFINVK x(nullptr);
    const std::pair<double, int> cases[] = {{19, 1},  {7, 2},  {10.7, 3}, {9, 3},     {5.5, 4}, {0, 6},
                                            {16, 21}, {5, 22}, {9.5, 23}, {10, 1000}, {12, 7}};
    for (auto [rate, key] : cases)
        EXPECT_EQ(x.GetUStSchluessel(rate), key) << rate;
}

} // namespace
