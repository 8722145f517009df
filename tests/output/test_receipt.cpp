// Receipt text rendering against the private server: golden receipt files (byte for byte, Windows-1252 with CR LF)
// for the case folders under tests/output/receipts, and the rules that the cases do not show on their own.
//
// Each case folder holds case.sql (its rows; ../common.sql has the company, the printer driver and a customer),
// case.ini (kind, ids, options) and expected.bin. KIVO_UPDATE_GOLDEN=1 writes the rendered bytes into expected.bin
// instead of comparing (look at the result before committing it).
#include "output/kivoreceipt.h"

#include "core/idialogs.h"
#include "core/kivoclients.h"
#include "core/tillsettings.h"
#include "output/defaulttemplates.h"
#include "platform/db/connection.h"
#include "platform/rtl/cp1252.h"
#include "tests/support/receipthost.h"
#include "tests/support/testdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::TestDatabase;

namespace {

const QString CasesDir = test::ReceiptCasesDir();

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ReceiptTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_db = new TestDatabase(QStringLiteral("receipt"));
        QSqlDatabase c = s_db->connection();
        test::runSqlFile(c, CasesDir + QStringLiteral("/common.sql"));
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(docs.isValid());
        qputenv("KIVO_COMMON_DOCUMENTS", docs.path().toLocal8Bit());
        for (const char *t : {"JOURNAL", "JOURNALPOS", "JOURNALPOS_SERNUM", "TSE_LOG", "DEP", "ZAHLUNGEN",
                              "KASSE_ABSCHLUSS", "KASSE_ABSCHLUSS_POS"})
            s_db->exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        s_db->exec(QStringLiteral("DELETE FROM ARTIKEL_SERNUM WHERE SNUM_ID >= 900"));
        conn.SetParams(s_db->connectParams());
        conn.Connect();
        clients = std::make_unique<TKIVOClients>();
        clients->SetConnection(&conn);
        conn.Connect();
        clients->Settings.ActiveUserName = QStringLiteral("Anna Schmidt");
        host = std::make_unique<test::ReceiptHost>(*clients);
    }
    void TearDown() override
    {
        host.reset();
        clients.reset();
    }
    void load(const QString &caseDir)
    {
        QSqlDatabase c = s_db->connection();
        test::runSqlFile(c, caseDir + QStringLiteral("/case.sql"));
    }
    QString bonFile() const
    {
        return TKIVOReceipt::ReceiptFile(clients->PublicDirectory(), QStringLiteral("BON_"), QStringLiteral("1"));
    }
    QString protoFile() const
    {
        return TKIVOReceipt::ReceiptFile(clients->PublicDirectory(), QStringLiteral("PROTO_"), QStringLiteral("1"));
    }

    static TestDatabase *s_db;
    QTemporaryDir docs;
    db::Connection conn;
    std::unique_ptr<TKIVOClients> clients;
    std::unique_ptr<test::ReceiptHost> host;
};
TestDatabase *ReceiptTest::s_db = nullptr;

class ReceiptGolden : public ReceiptTest, public ::testing::WithParamInterface<QString>
{
};

TEST_P(ReceiptGolden, Bytes)
{
    const QString dir = CasesDir + u'/' + GetParam();
    load(dir);
    QSettings ini(dir + QStringLiteral("/case.ini"), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("case"));
    const QString kind = ini.value(QStringLiteral("kind")).toString();
    const int id = ini.value(QStringLiteral("id")).toInt();
    const bool preview = ini.value(QStringLiteral("preview"), false).toBool();
    host->settings.Controls.edPrintCustomerAtSumOf = ini.value(QStringLiteral("threshold"), 0).toDouble();

    QByteArray actual;
    if (kind == u"receipt" || kind == u"voucher") {
        std::unique_ptr<TKIVOReceipt> r =
            kind == u"receipt"
                ? std::make_unique<TKIVOReceipt>(*host, id)
                : std::make_unique<TKIVOReceipt>(*host, id, ini.value(QStringLiteral("pay")).toInt(), false);
        r->SetChangePayCaption(ini.value(QStringLiteral("changepaycaption"), false).toBool());
        r->SetPrintDraft(ini.value(QStringLiteral("draft"), false).toBool());
        const bool ok = kind == u"receipt" ? r->CreateReceipt(preview) : r->CreateVoucher(preview);
        EXPECT_TRUE(ok) << r->LastError().toStdString();
        if (preview) {
            EXPECT_FALSE(QFileInfo::exists(bonFile())) << "a preview writes no file";
            actual = rtl::Cp1252Encode(r->ReceiptString());
        } else {
            actual = readFile(bonFile());
        }
    } else if (kind == u"protocol") {
        const QString text = rtl::Cp1252Decode(readFile(dir + QStringLiteral("/protocol.txt")));
        TKIVOReceipt r(*host, text, id);
        EXPECT_TRUE(r.LastError().isEmpty()) << r.LastError().toStdString();
        actual = readFile(protoFile());
    } else {
        TKIVOReceipt r(*host);
        EXPECT_TRUE(r.CreateFinishReceipt(id)) << r.LastError().toStdString();
        actual = readFile(protoFile());
    }
    EXPECT_TRUE(host->dialog.errors.isEmpty()) << host->dialog.errors.join(u'|').toStdString();
    ASSERT_FALSE(actual.isEmpty());

    const QString expectedFile = dir + QStringLiteral("/expected.bin");
    if (qEnvironmentVariableIntValue("KIVO_UPDATE_GOLDEN") == 1) {
        QFile f(expectedFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(actual);
        return;
    }
    const QByteArray expected = readFile(expectedFile);
    ASSERT_FALSE(expected.isEmpty()) << "no " << expectedFile.toStdString();
    EXPECT_EQ(actual, expected) << "rendered:\n" << actual.toStdString();
}

QList<QString> caseFolders()
{
    QList<QString> out;
    const QStringList dirs = QDir(CasesDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &d : dirs)
        out << d;
    return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReceiptGolden, ::testing::ValuesIn(caseFolders()),
                         [](const ::testing::TestParamInfo<QString> &i) { return i.param.toStdString(); });

// ---- rules ------------------------------------------------------------------------------------------------------

TEST_F(ReceiptTest, DataPrintsAsItStands)
{
    load(CasesDir + QStringLiteral("/sale"));
    TKIVOReceipt r(*host, 1001);
    ASSERT_TRUE(r.CreateReceipt(false));
    const QByteArray file = readFile(bonFile());
    // The article name's placeholder stays, its backslash is escaped so that decoding gives it back.
    EXPECT_TRUE(file.contains("Kabel @HTAB@ \\\\x1B 3m")) << file.toStdString();
    EXPECT_TRUE(file.contains("@KOPF@ Abt.\\\\x41"));
    // The company's name keeps its umlauts (filled after the printer codes) and its placeholder text.
    EXPECT_TRUE(file.contains(rtl::Cp1252Encode(QStringLiteral("Müller & Söhne"))));
    EXPECT_TRUE(file.contains("@HTAB@ Feinkost"));
    // Template umlauts take the driver's codes.
    EXPECT_TRUE(file.contains("Vielen Dank f\\x81r"));
    // Lines print in POSITION order; the RKSV row of another document does not print.
    EXPECT_LT(file.indexOf("KAE") < 0 ? file.indexOf("K\\x84se") : file.indexOf("KAE"), file.indexOf("Kabel"));
    EXPECT_FALSE(file.contains("FREMDER_CODE"));
    EXPECT_TRUE(file.contains("EC-KARTE"));
}

TEST_F(ReceiptTest, NameWidthFromTheLineTemplate)
{
    load(CasesDir + QStringLiteral("/sale"));
    // Line 20 (quantity 3) has the name "Kabel @HTAB@ \x1B 3m extra lange Bezeichnung" (44 characters); the item
    // after the bar shows the name as cut.
    const QString name = QStringLiteral("Kabel @HTAB@ \\x1B 3m extra lange Bezeichnung");
    struct
    {
        const char *item;
        int width;
    } cases[] = {{"%2:-30s", 30}, {"%2:-100s", 80}, {"%2:-10s", 20}, {"%2:30s", 20}, {"%2:-5.3s", 20}, {"%0:s", 20}};
    for (const auto &c : cases) {
        host->settings.Controls.Memo(TTemplateMemo::memoItemQtyNot1) =
            QStringLiteral("[") + QString::fromLatin1(c.item) + QStringLiteral("|%2:s]");
        TKIVOReceipt r(*host, 1001);
        ASSERT_TRUE(r.CreateReceipt(true)) << c.item;
        EXPECT_TRUE(r.ReceiptString().contains(u'|' + name.left(c.width) + u']')) << c.item << "\n"
                                                                                  << r.ReceiptString().toStdString();
    }
}

TEST_F(ReceiptTest, LineTotalsGrossAndNet)
{
    load(CasesDir + QStringLiteral("/sale"));
    host->settings.Controls.Memo(TTemplateMemo::memoItemQtyNot1) = QStringLiteral("<%10:0.2f>");
    for (auto [flag, total] : {std::pair{"Y", "<26,97>"}, std::pair{"N", "<32,09>"}}) {
        s_db->exec(QStringLiteral("UPDATE JOURNAL SET BRUTTO_FLAG='%1' WHERE REC_ID=1001").arg(QLatin1String(flag)));
        TKIVOReceipt r(*host, 1001);
        ASSERT_TRUE(r.CreateReceipt(true));
        EXPECT_TRUE(r.ReceiptString().contains(QLatin1String(total))) << flag;
    }
}

TEST_F(ReceiptTest, TemplateErrorsAreShownAndRenderingGoesOn)
{
    load(CasesDir + QStringLiteral("/sale"));
    host->settings.Controls.Memo(TTemplateMemo::memoItemQty1) = QStringLiteral("%3:d");
    TKIVOReceipt r(*host, 1001);
    EXPECT_FALSE(r.CreateReceipt(false));
    ASSERT_EQ(host->dialog.errors.size(), 2); // once per failing line (two lines of quantity 1)
    EXPECT_TRUE(host->dialog.errors.first().startsWith(
        QStringLiteral("Fehler bei der Zuordnung des Bon-Layouts \r\nBitte Formateinstellungen (3) prüfen\r\n\r\n"
                       "Meldung :\r\n")));
    EXPECT_TRUE(readFile(bonFile()).contains("SN:SN-4711")); // the rest is still there
}

TEST_F(ReceiptTest, AFailedWriteIsReportedAndLeavesNoOlderReceipt)
{
    load(CasesDir + QStringLiteral("/sale"));
    {
        TKIVOReceipt r(*host, 1001);
        ASSERT_TRUE(r.CreateReceipt(false));
    }
    ASSERT_TRUE(QFileInfo::exists(bonFile()));
    // The receipt folder's place is taken by a file: the old receipt goes with it, the new one cannot be written.
    const QString tmp = QFileInfo(bonFile()).absolutePath();
    ASSERT_TRUE(QDir(tmp).removeRecursively());
    QFile blocker(tmp);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TKIVOReceipt r(*host, 1001);
    EXPECT_FALSE(r.CreateReceipt(false));
    EXPECT_FALSE(QFileInfo::exists(bonFile()));
    ASSERT_EQ(host->dialog.warnings.size(), 1);
    EXPECT_EQ(host->dialog.warnings.first(),
              QStringLiteral("Fehler beim schreiben der Datei für den Bon-Druck\r\n") + bonFile());
}

TEST_F(ReceiptTest, AClosingThatDoesNotExistLeavesTheProtocolFile)
{
    QDir().mkpath(QFileInfo(protoFile()).absolutePath());
    QFile f(protoFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("EARLIER");
    f.close();
    TKIVOReceipt r(*host);
    EXPECT_FALSE(r.CreateFinishReceipt(424242));
    EXPECT_EQ(readFile(protoFile()), QByteArray("EARLIER"));
}

TEST_F(ReceiptTest, VoucherChangeAndCancellationMarks)
{
    load(CasesDir + QStringLiteral("/voucher"));
    host->settings.Controls.Memo(TTemplateMemo::memeoVoucherReceipt) = QStringLiteral("<%26:0.2f>@POSITIONEN@|@OCR@");
    struct
    {
        int storno;
        double betrag, gegeben;
        const char *change, *mark;
    } cases[] = {{2, -20, 20, "<0,00>", "*** Zahlungsstornobeleg ***"},
                 {2, 20, 20, "<0,00>", "*** Zahlung wurde storniert ***"},
                 {0, 20, 50, "<30,00>", nullptr},
                 {0, -20, 50, "<30,00>", nullptr}};
    for (const auto &c : cases) {
        s_db->exec(QStringLiteral("UPDATE ZAHLUNGEN SET STORNO=%1, BETRAG=%2, GEGEBEN=%3 WHERE REC_ID=3001")
                       .arg(c.storno)
                       .arg(c.betrag)
                       .arg(c.gegeben));
        TKIVOReceipt r(*host, 2001, 3001, false);
        ASSERT_TRUE(r.CreateVoucher(true));
        const QString t = r.ReceiptString();
        EXPECT_TRUE(t.startsWith(QLatin1String(c.change))) << t.toStdString();
        EXPECT_EQ(t.contains(u"***"), c.mark != nullptr) << t.toStdString();
        if (c.mark)
            EXPECT_TRUE(t.contains(QLatin1String(c.mark)));
        // The payment's own RKSV code, not the receipt's of the same id.
        EXPECT_TRUE(t.endsWith(u"|ZAHLUNG_3001_CODE")) << t.toStdString();
    }
}

TEST_F(ReceiptTest, DriverRecordsFromTheRegistry)
{
    s_db->exec(QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, VAL_CHAR) VALUES "
                              "('TREIBER\\\\KASSENDISPLAYS\\\\VFD', 'DEFAULT', 'VFD 2x20'), "
                              "('TREIBER\\\\KASSENDISPLAYS\\\\VFD', 'BILD_00', 'Grüße aus Köln'), "
                              "('TREIBER\\\\KASSENDISPLAYS\\\\VFD', 'CLEAR', '\\\\x0C'), "
                              "('TREIBER\\\\KASSENDISPLAYS\\\\LEER', 'INIT', '\\\\x1B@')"));
    const TDisplayDriver d = LoadDisplayDriver(*clients, QStringLiteral("VFD"));
    EXPECT_EQ(d.Welcome, u"Gruesse aus Koeln");
    EXPECT_EQ(d.Clear, u"\\x0C");
    EXPECT_EQ(d.UML_K_AE, u"ä");
    const TDisplayDriver none = LoadDisplayDriver(*clients, QStringLiteral("LEER")); // no DEFAULT: absent
    EXPECT_TRUE(none.INIT.isEmpty());
    EXPECT_TRUE(none.UML_K_AE.isEmpty());
    const TPrinterDriver p = host->driver;
    EXPECT_EQ(p.INIT, u"\\x1B\\x40");
    EXPECT_EQ(p.UML_K_UE, u"\\x81");
    EXPECT_EQ(p.UMKEHRDRUCK_EIN, u"\\x1D\\x42\\x01"); // the default of a key the driver does not have
    EXPECT_TRUE(LoadPrinterDriver(*clients, QStringLiteral("FEHLT")).UMKEHRDRUCK_EIN.isEmpty());
}

TEST(ReceiptText, WrapText)
{
    EXPECT_EQ(TKIVOReceipt::WrapText(QString(100, u'a'), 40), QString(40, u'a') + QStringLiteral("\r\n") +
                                                                  QString(40, u'a') + QStringLiteral("\r\n") +
                                                                  QString(20, u'a'));
    EXPECT_EQ(TKIVOReceipt::WrapText(QString(80, u'b'), 40).count(QStringLiteral("\r\n")), 1);
    EXPECT_EQ(TKIVOReceipt::WrapText(QString(), 40), QString());
}

} // namespace
