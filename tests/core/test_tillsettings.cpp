// The till's settings object against the private server: what loading writes on an empty REGISTRY, the save
// table (value -> key, column, change log), the list mappings, the TSE ident numbers, the shortcut texts and the
// till number of the workstation.
#include "core/tillsettings.h"

#include "core/texts/plainmessage.h"
#include "output/defaulttemplates.h"
#include "platform/db/connection.h"
#include "tests/support/testdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the global
// namespace beside QString and outside the anonymous one below. Without it a failed comparison
// would not show the string as quoted text.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace kivo;
using kivo::test::TestDatabase;

namespace {

// Stands in for the window around the settings: questions are answered from public fields a test
// can set, and calls are recorded in fields a test can read. It holds plain values, so assigning a
// fresh FakeHost resets it completely.
class FakeHost : public ITillSettingsHost
{
public:
    QString country = QStringLiteral("DE");
    bool collectPending = false;
    // Starts at 0 although a till without a LIEFERART row loads -1. The difference lets the
    // defaults test see that Init really called the setter.
    qint32 lieferartId = 0;
    QList<TKIVOComboItem> deliveryMethods;
    // Gets one entry per call, so comparing with a list checks the number of calls as well as
    // their argument: {false} means exactly one call, with false.
    QList<bool> payCaptions;
    // Counts the requests to end the program. The fake returns to its caller, so the code after a
    // Terminate call still runs in the tests.
    int terminated = 0;
    QStringList printers;

    QString FiscalCountry() const override { return country; }
    bool CheckCollectRecord() override { return collectPending; }
    qint32 LieferartId() const override { return lieferartId; }
    void SetLieferartId(qint32 Value) override { lieferartId = Value; }
    QList<TKIVOComboItem> DeliveryMethods() override { return deliveryMethods; }
    void SetPaymentCaptions(bool ChangePayCaption) override { payCaptions << ChangePayCaption; }
    void Terminate() override { ++terminated; }
    QStringList PrinterNames() override { return printers; }
};

// Makes a quoted SQL literal. The server reads a backslash as an escape character, so the key
// MAIN\PFADE has to be sent as 'MAIN\\PFADE'; otherwise the backslash would be lost and the row
// not found. A quote inside the text is doubled.
QString sqlText(const QString &v)
{
    QString s = v;
    s.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("''"));
    return u'\'' + s + u'\'';
}

// One database and one temporary folder serve the whole suite, while connection, clients, host
// state and settings are new for every SetUp. Files a test leaves in the folder are therefore
// visible to later tests; rows in REGISTRY and REGISTRY_LOG are not.
class TillSettingsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The folders are redirected through the environment before any settings object exists, so
        // that Init creates its export folder below the temporary directory and not on the machine
        // running the tests.
        s_dirs = new QTemporaryDir;
        qputenv("KIVO_COMMON_DOCUMENTS", (s_dirs->path() + QStringLiteral("/documents")).toUtf8());
        qputenv("KIVO_COMMON_APPDATA", (s_dirs->path() + QStringLiteral("/appdata")).toUtf8());
        // A settings file already named in the environment is kept. Otherwise the one from the
        // source tree is used; KIVO_SOURCE_DIR must be a string literal from the build, since it
        // is joined to the path at compile time.
        if (qEnvironmentVariableIsEmpty("KIVO_INSTALL_SETTINGS"))
            qputenv("KIVO_INSTALL_SETTINGS", KIVO_SOURCE_DIR "/app/kivotill.ini");
        s_db = new TestDatabase(QStringLiteral("tillsettings"));
        // Keeps the fixture's rows for SetUp to copy back. CREATE TABLE AS SELECT takes over
        // columns and rows but no indexes, which is enough here because REGISTRY itself stays in
        // place with its keys; store() depends on those for its upsert.
        s_db->exec(QStringLiteral("CREATE TABLE REGISTRY_BASE AS SELECT * FROM REGISTRY"));
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        delete s_dirs;
    }

    // GoogleTest runs this before each test, and several tests call it again in their body to
    // begin with a fresh till. Everything set earlier is lost by that call, so host fields and
    // stored rows have to be set after it and before Init.
    void SetUp() override
    {
        // The old settings object was built on m_host and the old clients, so it is destroyed
        // before the host is reset and the clients are replaced. On the first call the pointers
        // are null and this does nothing.
        TearDown();
        m_host = FakeHost();
        // Every test starts from the fixture's REGISTRY with an empty change log.
        s_db->exec(QStringLiteral("DELETE FROM REGISTRY"));
        // SELECT * matches columns by position, which fits because REGISTRY_BASE was created from
        // REGISTRY itself.
        s_db->exec(QStringLiteral("INSERT INTO REGISTRY SELECT * FROM REGISTRY_BASE"));
        s_db->exec(QStringLiteral("DELETE FROM REGISTRY_LOG"));
        m_conn = std::make_unique<db::Connection>();
        db::ConnectParams p;
        p.server = s_db->params().host;
        p.port = s_db->params().port;
        p.userName = s_db->params().user;
        p.password = s_db->params().password;
        p.database = s_db->name();
        m_conn->SetParams(p);
        m_clients = std::make_unique<TKIVOClients>(m_conn.get());
        m_conn->Connect();
        // The user name becomes part of the per-user keys: the tests expect those rows under
        // USERSETTINGS\kasse and USERSETTINGS\kasse\KASSE.
        m_clients->Settings.ActiveUser = QStringLiteral("kasse");
        m_clients->Settings.ActiveUserName = QStringLiteral("Anna Schmidt");
        // Base of the default export folder, which is this path plus EXPORT/, and the folder in
        // which the ports test places its PORTS.kivo. It ends with a slash because names are
        // appended directly.
        m_clients->Settings.PublicDirectory = s_dirs->path() + QStringLiteral("/documents/Kivo-Office/");
        // The ids are not consecutive on purpose of the checks: entry 1 of the list has id 4, so a
        // test that expects 4 would notice an index stored in place of the id.
        m_host.deliveryMethods = {{QStringLiteral("Post"), 1}, {QStringLiteral("Spedition"), 4}};
        m_host.printers = {QStringLiteral("Laser"), QStringLiteral("PDF")};
        m_settings = std::make_unique<TTillSettings>(*m_clients, m_host);
        // Set by hand here in place of the lookup by workstation. Init derives the main key from
        // it, so "3" leads to KASSE3, and it must be set before Init is called.
        m_settings->CashRegisterNumber = QStringLiteral("3");
    }
    // Releases in reverse order of construction, because the settings use the clients and the
    // clients use the connection. Resetting a null pointer does nothing, so tests may call this
    // themselves before GoogleTest calls it again.
    void TearDown() override
    {
        m_settings.reset();
        m_clients.reset();
        m_conn.reset();
    }

    // "MAINKEY|NAME" of every REGISTRY row.
    static QSet<QString> rowKeys()
    {
        // Read over the test database's own connection, not the one under test, so the result
        // shows what has really reached the server. Being a set, two snapshots can be subtracted
        // to get the added or the removed rows.
        QSet<QString> keys;
        QSqlQuery q(s_db->connection());
        q.exec(QStringLiteral("SELECT MAINKEY, NAME FROM REGISTRY"));
        while (q.next())
            keys.insert(q.value(0).toString() + u'|' + q.value(1).toString());
        return keys;
    }
    // Column names are identifiers and go in unquoted, while key and name pass through sqlText.
    // The form of arg() with several arguments fills the placeholders in one pass, so a percent
    // sign within a value is not taken for another placeholder.
    static QVariant column(const QString &mainKey, const QString &name, const QString &col)
    {
        return s_db->scalar(QStringLiteral("SELECT %1 FROM REGISTRY WHERE MAINKEY=%2 AND NAME=%3")
                                .arg(col, sqlText(mainKey), sqlText(name)));
    }
    // Counts by main key and name, without regard to the column. Rows that use two columns, such
    // as DISCOUNT_TRADEGROUP, share one count, so callers compare the count before and after a
    // change.
    static int logRows(const QString &mainKey, const QString &name)
    {
        return s_db
            ->scalar(QStringLiteral("SELECT COUNT(*) FROM REGISTRY_LOG WHERE MAINKEY=%1 AND NAME=%2")
                         .arg(sqlText(mainKey), sqlText(name)))
            .toInt();
    }
    static int allLogRows() { return s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM REGISTRY_LOG")).toInt(); }
    // Writes one column and leaves the others of an existing row alone, so two calls can fill
    // VAL_CHAR and VAL_INT of the same row. valueSql is inserted as raw SQL: text must arrive
    // already quoted, numbers bare. It bypasses the settings object and leaves no change log.
    static void store(const QString &mainKey, const QString &name, const QString &col, const QString &valueSql)
    {
        s_db->exec(QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, %1) VALUES (%2, %3, %4) "
                                  "ON DUPLICATE KEY UPDATE %1=%4")
                       .arg(col, sqlText(mainKey), sqlText(name), valueSql));
    }

    static QTemporaryDir *s_dirs;
    static TestDatabase *s_db;
    // The order of these members matters: they are destroyed from the bottom up, so the settings
    // go before the host, the clients and the connection they were built on.
    std::unique_ptr<db::Connection> m_conn;
    std::unique_ptr<TKIVOClients> m_clients;
    FakeHost m_host;
    std::unique_ptr<TTillSettings> m_settings;
};

QTemporaryDir *TillSettingsTest::s_dirs = nullptr;
TestDatabase *TillSettingsTest::s_db = nullptr;

// KASSE3 follows from the till number "3" given in SetUp, and KASSE_X is the key without a till
// number. Some values lie under a third key, plain KASSE, which the tests write out where they use
// it.
const QString kTill = QStringLiteral("KASSE3");
const QString kAll = QStringLiteral("KASSE_X");

} // namespace

// ---- loading --------------------------------------------------------------------------------------------------------

TEST_F(TillSettingsTest, InitOnAnEmptyTillWritesOnlyTheRowsLoadingOwns)
{
    // The expected new rows differ by country: a German till gets a serial number, an Austrian one
    // the RKSV switch. The failure flag and the export folder are written in both.
    const struct
    {
        const char *country;
        QSet<QString> written;
    } cases[] = {
        {"DE",
         {QStringLiteral("KASSE3|SIG_FAIL"), QStringLiteral("KASSE3|KASSE_SERIENNUMER"),
          QStringLiteral("MAIN\\PFADE|EXPORT_DIR")}},
        {"AT",
         {QStringLiteral("KASSE3|SIG_FAIL"), QStringLiteral("KASSE_X|RKSV"), QStringLiteral("MAIN\\PFADE|EXPORT_DIR")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.country);
        // Needed per round, so that the rows written for the first country do not count as
        // existing for the second. The country follows afterwards because SetUp puts the host back
        // to DE.
        SetUp();
        m_host.country = QString::fromLatin1(c.country);
        const QSet<QString> before = rowKeys();
        m_settings->Init();
        // The two differences together prove that Init added exactly the expected rows and removed
        // none.
        EXPECT_EQ(rowKeys() - before, c.written);
        EXPECT_EQ(before - rowKeys(), QSet<QString>());
        EXPECT_EQ(allLogRows(), 0);

        // A missing value would also convert to 0. That the row exists is proved by the key
        // comparison above; this line checks that it does not report a failure.
        EXPECT_EQ(column(kTill, QStringLiteral("SIG_FAIL"), QStringLiteral("VAL_INT")).toInt(), 0);
        const QString exportDir = s_dirs->path() + QStringLiteral("/documents/Kivo-Office/EXPORT/");
        EXPECT_EQ(
            column(QStringLiteral("MAIN\\PFADE"), QStringLiteral("EXPORT_DIR"), QStringLiteral("VAL_CHAR")).toString(),
            exportDir);
        EXPECT_EQ(m_settings->ExportDirectory(), exportDir);
        EXPECT_TRUE(QFileInfo(exportDir).isDir());
        if (m_host.country == u"DE") {
            // The text of the serial cannot be known in advance, so the test checks its length and
            // that the getter returns what was stored.
            const QString serial =
                column(kTill, QStringLiteral("KASSE_SERIENNUMER"), QStringLiteral("VAL_CHAR")).toString();
            EXPECT_EQ(serial.size(), 36);
            EXPECT_EQ(m_settings->TSEKKasseSeriennummer(), serial);
            EXPECT_TRUE(m_settings->UseTSE());
        } else {
            // Neither an AES key nor a certificate serial is stored here, so the switch is written
            // as 0. The test for the Austrian till further down stores both and gets 1.
            EXPECT_EQ(column(kAll, QStringLiteral("RKSV"), QStringLiteral("VAL_INT")).toInt(), 0);
            EXPECT_FALSE(m_settings->UseTSE());
            EXPECT_FALSE(m_settings->UseRKSV());
        }
        TearDown();
    }
}

// No row is stored beforehand, so these expectations are the fallback values for absent rows. A
// changed default in the settings object shows up here first.
TEST_F(TillSettingsTest, InitOnAnEmptyTillTakesTheDefaults)
{
    m_settings->Init();
    const TTillSettings &s = *m_settings;
    const TTillSettingsControls &c = s.Controls;
    EXPECT_EQ(s.CashRegisterMainKey, kTill);
    EXPECT_EQ(c.lblCashRegisterNumber, QStringLiteral("KASSE 3"));
    // The missing level becomes 5, which equals the number of levels, so the last entry VK5 is the
    // one in use.
    EXPECT_EQ(s.PriceLevel(), 5);
    EXPECT_EQ(s.MaxPriceLevel(), 5);
    EXPECT_EQ(c.cboPriceLevel.Items, QStringList({QStringLiteral("VK1"), QStringLiteral("VK2"), QStringLiteral("VK3"),
                                                  QStringLiteral("VK4"), QStringLiteral("VK5")}));
    // -1 means that no entry is selected. The stock check list counts its stored values from 1, so
    // a missing row selects nothing, unlike the sound and discount groups below, which have a
    // default entry.
    EXPECT_EQ(c.cboCheckStock.ItemIndex, -1);
    EXPECT_EQ(c.rgSound.ItemIndex, 1);
    EXPECT_EQ(c.rgPayment.ItemIndex, 0);
    EXPECT_EQ(c.rgDiscount.ItemIndex, 2);
    EXPECT_FALSE(c.rgDiscountFirstVisible);
    EXPECT_EQ(c.edDiscounttext, QStringLiteral("Rabatt @@PR@@"));
    EXPECT_EQ(c.cbSettingColorPicker.ItemIndex, 2);
    EXPECT_EQ(c.edMagazineText, QStringLiteral("Zeitschrift"));
    EXPECT_EQ(s.MagazineTradeGroup(), -1);
    EXPECT_EQ(s.WeightEAN(), QString());
    EXPECT_EQ(c.lblWeightEANFormat, QStringLiteral("XX AAAAZ GGGGGZ"));
    EXPECT_EQ(c.cboDisplayPort.Text, QStringLiteral("COM1"));
    EXPECT_EQ(c.edDisplaySettings, QStringLiteral("9600,8,N,1"));
    EXPECT_EQ(c.edPrinterSettings, QStringLiteral("9600,8,N,1"));
    EXPECT_EQ(c.edCurrency, QStringLiteral("EUR"));
    EXPECT_EQ(s.DisplayAnchorCurrency(), QStringLiteral("EUR"));
    EXPECT_EQ(c.seNumberOfCopies, 1);
    EXPECT_EQ(c.seNumberOfProtocolCopies, 1);
    EXPECT_TRUE(c.cbLadeVorhanden);
    EXPECT_TRUE(c.cbOeffneLade);
    EXPECT_TRUE(c.cbPrintAccounting);
    EXPECT_TRUE(c.cbOpenStockList);
    EXPECT_TRUE(c.cbShowCursor);
    EXPECT_EQ(c.edAutoLogoff, 5);
    EXPECT_EQ(c.cboPrinterType.Items, m_host.printers); // no receipt printer: the system's printers
    EXPECT_EQ(c.cboProtocolPrinterType.Items, m_host.printers);
    EXPECT_FALSE(c.deOrdaviVisible);
    EXPECT_TRUE(s.UseSameArticles());
    EXPECT_TRUE(s.UseSameTradegroups());
    EXPECT_TRUE(s.TSEDoExport());
    EXPECT_EQ(s.KassenKonto(), 1600);
    EXPECT_EQ(s.RoundingValue(), 1);
    // The number of decimals and the format texts belong together: 2 places for prices give
    // ",#0.00" and "0.00", 3 places for costs give ",#0.000".
    EXPECT_EQ(s.PriceDeciPoint(), 2);
    EXPECT_EQ(s.CostDeciPoint(), 3);
    EXPECT_EQ(s.PriceDisplayFormat(), QStringLiteral(",#0.00"));
    EXPECT_EQ(s.PriceEditFormat(), QStringLiteral("0.00"));
    EXPECT_EQ(s.CostDisplayFormat(), QStringLiteral(",#0.000"));
    EXPECT_EQ(s.EditColor(), 0xDFFCFDu);
    EXPECT_DOUBLE_EQ(s.GainFactor(), 1.03);
    EXPECT_DOUBLE_EQ(s.Deckungsbetrag(), 30.0);
    // The label shows the margin of 30.0 in German notation, with a comma and two decimals.
    EXPECT_EQ(c.lblDeckungsbetrag, QStringLiteral("30,00"));
    EXPECT_EQ(m_settings->KassenstandortId(), -1);
    // The installation's secrets stand in for missing rows.
    EXPECT_EQ(s.TSETimePin(), QStringLiteral("58261"));
    EXPECT_EQ(s.TSECredentialSeed(), QStringLiteral("TarvolinTarvolin"));
    EXPECT_EQ(s.PinNumberSerialCard(), 739108);
    EXPECT_EQ(m_host.payCaptions, QList<bool>({false}));
    // Not the 0 the fake starts with, so loading has passed the missing value on to the host. No
    // delivery method has the id -1, hence the empty selection on the next line.
    EXPECT_EQ(m_host.lieferartId, -1);
    EXPECT_EQ(c.cboVersandart.ItemIndex, -1);
    // Receipt lines default to their labels, templates to their default texts.
    EXPECT_EQ(s.GetReceiptLine(rlHeader1), QStringLiteral("Überschrift 1"));
    EXPECT_EQ(s.GetReceiptLine(rlUser5), QStringLiteral("Benutzerfeld 5"));
    // Memos and DefaultTemplates are matched by position. Anyone who inserts or moves a template
    // has to keep both in the same order, or a memo gets the text of its neighbour.
    for (size_t i = 0; i < std::size(DefaultTemplates); ++i)
        EXPECT_EQ(c.Memos[i], QString::fromUtf8(DefaultTemplates[i].Text)) << DefaultTemplates[i].Name;
}

// Covers the column types and the places where a stored value is translated or corrected on
// loading. The rows must be stored before Init, because the assertions read what Init has taken
// from them.
TEST_F(TillSettingsTest, StoredValuesAreLoaded)
{
    store(kTill, QStringLiteral("BON_UEBERSCHRIFT2"), QStringLiteral("VAL_CHAR"), QStringLiteral("'Laden am Markt'"));
    // The doubled backslashes reach the server as the escapes \r and \n, which it turns into a
    // real line break. The expectation further down therefore uses genuine control characters.
    store(kTill, QStringLiteral("BON_TEMPLATE"), QStringLiteral("VAL_BLOB"), QStringLiteral("'@INIT@\\r\\nEigen'"));
    store(kTill, QStringLiteral("BON_TSE"), QStringLiteral("VAL_BLOB"), QStringLiteral("''")); // empty: default
    // The row holds the id of a delivery method, not a list index. Id 4 belongs to the second
    // entry, so "Spedition" must be selected.
    store(kTill, QStringLiteral("LIEFERART"), QStringLiteral("VAL_INT"), QStringLiteral("4"));
    store(kTill, QStringLiteral("KUNDENZEILENABSUMME"), QStringLiteral("VAL_DOUBLE"), QStringLiteral("250.5"));
    // This row and the next one together give UseOrdavi, its folder and a visible folder edit.
    // Without them the edit stays hidden, as the defaults test shows.
    store(QStringLiteral("KASSE"), QStringLiteral("ERWEITERT_EC"), QStringLiteral("VAL_INT"), QStringLiteral("1"));
    store(QStringLiteral("KASSE"), QStringLiteral("ORDAVI_DIR"), QStringLiteral("VAL_CHAR"),
          QStringLiteral("'/opt/ordavi'"));
    // A single row drives the getter, two check boxes and the label, whose pattern then reads XX
    // AAAAA PPPPPZ with five places for the article.
    store(kAll, QStringLiteral("EAN_5_STELLEN"), QStringLiteral("VAL_INT"), QStringLiteral("1"));
    // Name and id of the discount group share one row: the name is in VAL_CHAR, the id in VAL_INT.
    // The second call adds the id to the row that the first one created.
    store(kAll, QStringLiteral("DISCOUNT_TRADEGROUP"), QStringLiteral("VAL_CHAR"), QStringLiteral("'Saft'"));
    store(kAll, QStringLiteral("DISCOUNT_TRADEGROUP"), QStringLiteral("VAL_INT"), QStringLiteral("2"));
    // Values that cannot be used are replaced on loading: -1 decimals become 2 and, in the next
    // row, a rounding value of 0 becomes 1. Both results equal the defaults for missing rows.
    store(QStringLiteral("MAIN\\BELEGE"), QStringLiteral("VK_EP_NACHKOMMASTELLEN"), QStringLiteral("VAL_INT"),
          QStringLiteral("-1"));
    store(QStringLiteral("MAIN\\ARTIKEL"), QStringLiteral("BRUTTO_RUNDUNG_WERT"), QStringLiteral("VAL_INT"),
          QStringLiteral("0"));
    store(QStringLiteral("USERSETTINGS\\kasse\\KASSE"), QStringLiteral("VOLLBILD"), QStringLiteral("VAL_INT"),
          QStringLiteral("1"));
    m_settings->Init();
    const TTillSettings &s = *m_settings;
    EXPECT_EQ(s.GetReceiptLine(rlHeader2), QStringLiteral("Laden am Markt"));
    EXPECT_EQ(s.Controls.Memo(TTemplateMemo::memoReceipt), QStringLiteral("@INIT@\r\nEigen"));
    EXPECT_EQ(s.Controls.Memo(TTemplateMemo::memoTSE), DefaultTemplateText(u"BON_TSE"));
    EXPECT_EQ(m_host.lieferartId, 4);
    EXPECT_EQ(s.Controls.cboVersandart.Selected(), QStringLiteral("Spedition"));
    EXPECT_DOUBLE_EQ(s.Controls.edPrintCustomerAtSumOf, 250.5);
    EXPECT_TRUE(s.UseOrdavi());
    EXPECT_EQ(s.OrdaviDirectory(), QStringLiteral("/opt/ordavi"));
    EXPECT_TRUE(s.Controls.deOrdaviVisible);
    EXPECT_TRUE(s.UseInhouse5Digits());
    EXPECT_TRUE(s.Controls.cbIbnhouse5Digits);
    EXPECT_TRUE(s.Controls.cbIbnhouse5DigitsP);
    EXPECT_EQ(s.Controls.lblPriceEANFormat, QStringLiteral("XX AAAAA PPPPPZ"));
    EXPECT_EQ(s.Controls.edDiscountTradeGroup, QStringLiteral("Saft"));
    EXPECT_EQ(s.DiscountTradeGroup(), 2);
    EXPECT_EQ(s.PriceDeciPoint(), 2);
    EXPECT_EQ(s.RoundingValue(), 1);
    EXPECT_TRUE(s.Controls.cbFullscreen);
}

// With a key and a certificate serial present, Init switches RKSV on by itself, stores that under
// KASSE_X and also sets USE_NOCASH under MAIN\FIBU. Like the other writes during loading, these
// leave no change log.
TEST_F(TillSettingsTest, AustrianTillWithKeyAndCertificateSwitchesRksvOn)
{
    m_host.country = QStringLiteral("AT");
    store(kTill, QStringLiteral("RKSV_AESKEY"), QStringLiteral("VAL_BLOB"),
          QStringLiteral("'AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8='"));
    store(kTill, QStringLiteral("RKSV_CERTISERIAL"), QStringLiteral("VAL_CHAR"), QStringLiteral("'1A2B3C'"));
    m_settings->Init();
    EXPECT_TRUE(m_settings->UseRKSV());
    EXPECT_EQ(column(kAll, QStringLiteral("RKSV"), QStringLiteral("VAL_INT")).toInt(), 1);
    EXPECT_EQ(column(QStringLiteral("MAIN\\FIBU"), QStringLiteral("USE_NOCASH"), QStringLiteral("VAL_INT")).toInt(), 1);
    EXPECT_EQ(allLogRows(), 0);
    EXPECT_FALSE(m_settings->UseTSE());

    // In Germany the RKSV switch is never on, whatever is stored.
    SetUp();
    // SetUp has replaced the host and cleared the stored key and certificate. The assertion guards
    // the assumption that the country is DE again, on which the rest of the test depends.
    ASSERT_EQ(m_host.country, QStringLiteral("DE"));
    store(kAll, QStringLiteral("RKSV"), QStringLiteral("VAL_INT"), QStringLiteral("1"));
    m_settings->Init();
    EXPECT_FALSE(m_settings->UseRKSV());
}

TEST_F(TillSettingsTest, DiscountModeZeroIsLoadedAndStoredAsTwoWithoutLog)
{
    // Mode 0 is replaced while loading: Init shows 2 and writes 2 back to the row at once, without
    // a Save. On a TSE till Save makes the same replacement, which a later test covers.
    store(kAll, QStringLiteral("GLOBAL_DISCOUNT"), QStringLiteral("VAL_INT"), QStringLiteral("0"));
    m_settings->Init();
    EXPECT_EQ(m_settings->Controls.rgDiscount.ItemIndex, 2);
    EXPECT_EQ(column(kAll, QStringLiteral("GLOBAL_DISCOUNT"), QStringLiteral("VAL_INT")).toInt(), 2);
    EXPECT_EQ(allLogRows(), 0);
}

TEST_F(TillSettingsTest, ExportFolderGetsATrailingDelimiterAndIsWrittenBack)
{
    // Stored without a final slash, because other code appends names directly to this path. Init
    // has to add the slash, put the corrected path back into the row and create the folder, which
    // does not exist yet.
    const QString dir = s_dirs->path() + QStringLiteral("/export-here");
    store(QStringLiteral("MAIN\\PFADE"), QStringLiteral("EXPORT_DIR"), QStringLiteral("VAL_CHAR"), sqlText(dir));
    m_settings->Init();
    EXPECT_EQ(m_settings->ExportDirectory(), dir + u'/');
    EXPECT_EQ(
        column(QStringLiteral("MAIN\\PFADE"), QStringLiteral("EXPORT_DIR"), QStringLiteral("VAL_CHAR")).toString(),
        dir + u'/');
    EXPECT_TRUE(QFileInfo(dir).isDir());
    EXPECT_EQ(allLogRows(), 0);
}

TEST_F(TillSettingsTest, TouchSettingOnlyEverSwitchesTouchOn)
{
    // Set in memory before loading. The missing row reads as false and must not clear the flag, so
    // the stored setting can switch touch on but not off, and the check box follows the flag.
    m_clients->Settings.TouchScreen = true;
    m_settings->Init(); // NUTZE_TOUCHSCREEN missing: false
    EXPECT_TRUE(m_clients->Settings.TouchScreen);
    EXPECT_TRUE(m_settings->Controls.cbUseTouchscreen);

    // Builds new clients as well, so the true left over from the first half cannot make the second
    // half pass.
    SetUp();
    store(kTill, QStringLiteral("NUTZE_TOUCHSCREEN"), QStringLiteral("VAL_INT"), QStringLiteral("1"));
    m_settings->Init();
    EXPECT_TRUE(m_clients->Settings.TouchScreen);
}

TEST_F(TillSettingsTest, ReceiptPrinterOffClearsProtocolsOnTheReceiptPrinter)
{
    // The row asks for protocols on the receipt printer, but no BONDRUCKER row exists, so loading
    // clears the check box. The second half stores the same row with the printer switched on and
    // expects the box to stay set.
    store(kTill, QStringLiteral("PROTOKOLL_AUF_BON"), QStringLiteral("VAL_INT"), QStringLiteral("1"));
    m_settings->Init();
    EXPECT_FALSE(m_settings->Controls.cbPrintProtocolOnReceipt);

    SetUp();
    store(kTill, QStringLiteral("PROTOKOLL_AUF_BON"), QStringLiteral("VAL_INT"), QStringLiteral("1"));
    store(kTill, QStringLiteral("BONDRUCKER"), QStringLiteral("VAL_INT"), QStringLiteral("1"));
    store(kTill, QStringLiteral("DRUCKERTREIBER"), QStringLiteral("VAL_CHAR"), QStringLiteral("'EPSON'"));
    store(kTill, QStringLiteral("DRUCKERPORT"), QStringLiteral("VAL_CHAR"), QStringLiteral("'COM9'"));
    // The key under TREIBER\BONDRUCKER puts EPSON into the printer list. With a receipt printer in
    // use the list holds drivers, no longer the system printers offered by the host.
    store(QStringLiteral("TREIBER\\BONDRUCKER\\EPSON"), QStringLiteral("DEFAULT"), QStringLiteral("VAL_CHAR"),
          QStringLiteral("'EPSON'"));
    store(QStringLiteral("TREIBER\\BONDRUCKER\\EPSON"), QStringLiteral("PORTPARA_DEFAULT"), QStringLiteral("VAL_CHAR"),
          QStringLiteral("'19200,8,N,1'"));
    m_settings->Init();
    const TTillSettingsControls &c = m_settings->Controls;
    EXPECT_TRUE(c.cbPrintProtocolOnReceipt);
    EXPECT_EQ(c.cboPrinterType.Items, QStringList({QStringLiteral("EPSON")}));
    EXPECT_EQ(c.cboPrinterType.Selected(), QStringLiteral("EPSON"));
    EXPECT_EQ(c.cboPrinterPort.Text, QStringLiteral("COM9")); // not in the list, shown as stored
    // The host still offers two printers, yet the protocol list is empty, because protocols are
    // going to the receipt printer in this setup.
    EXPECT_TRUE(c.cboProtocolPrinterType.Items.isEmpty());
    // Called by hand, as no dialog is there to report a selection. It fetches the port parameters
    // stored for the chosen driver, here 19200,8,N,1.
    m_settings->cboPrinterTypeChange();
    EXPECT_EQ(c.edPrinterSettings, QStringLiteral("19200,8,N,1"));
}

// ---- list mappings ----------------------------------------------------------------------------------------------

TEST_F(TillSettingsTest, PriceLevelIsCappedAndOutOfRangeSelectsNothing)
{
    // The stored level counts from 1 and the list from 0. Level 7 with 5 levels is capped to 5 and
    // selects index 4; level 5 with 3 levels is capped to 3 and index 2. Levels 0 and -2 select
    // nothing and read back as 0.
    const struct
    {
        int stored;
        int levels;
        int index;
        int priceLevel;
    } cases[] = {{7, 5, 4, 5}, {0, 5, -1, 0}, {3, 5, 2, 3}, {5, 3, 2, 3}, {-2, 5, -1, 0}, {1, 1, 0, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "PREISEBENE " << c.stored << " ANZPREIS " << c.levels);
        SetUp();
        store(kTill, QStringLiteral("PREISEBENE"), QStringLiteral("VAL_INT"), QString::number(c.stored));
        store(QStringLiteral("MAIN\\ARTIKEL"), QStringLiteral("ANZPREIS"), QStringLiteral("VAL_INT"),
              QString::number(c.levels));
        m_settings->Init();
        EXPECT_EQ(m_settings->Controls.cboPriceLevel.Items.size(), c.levels);
        EXPECT_EQ(m_settings->Controls.cboPriceLevel.ItemIndex, c.index);
        EXPECT_EQ(m_settings->PriceLevel(), c.priceLevel);
        ASSERT_TRUE(m_settings->Save());
        // Save writes index plus one, so it stores the corrected level: 7 becomes 5 in the row,
        // and -2 becomes 0 because its index is -1.
        EXPECT_EQ(column(kTill, QStringLiteral("PREISEBENE"), QStringLiteral("VAL_INT")).toInt(), c.index + 1);
        TearDown();
    }
}

TEST_F(TillSettingsTest, StockCheckEntryIsStoredValueMinusOne)
{
    // The list has five entries, so stored values 1 to 5 select index 0 to 4. 0, 6 and -1 select
    // nothing, and saving then writes -1 + 1 = 0, which replaces the value that was out of range.
    const struct
    {
        int stored;
        int index;
    } cases[] = {{0, -1}, {1, 0}, {3, 2}, {5, 4}, {6, -1}, {-1, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "ARTMENGENPRUEFUNG " << c.stored);
        SetUp();
        store(kTill, QStringLiteral("ARTMENGENPRUEFUNG"), QStringLiteral("VAL_INT"), QString::number(c.stored));
        m_settings->Init();
        EXPECT_EQ(m_settings->Controls.cboCheckStock.ItemIndex, c.index);
        ASSERT_TRUE(m_settings->Save());
        EXPECT_EQ(column(kTill, QStringLiteral("ARTMENGENPRUEFUNG"), QStringLiteral("VAL_INT")).toInt(), c.index + 1);
        TearDown();
    }
    SetUp();
    m_settings->Init();
    EXPECT_EQ(m_settings->Controls.cboCheckStock.Items,
              QStringList({QString::fromUtf8("ohne Prüfung"), QStringLiteral("Lagermenge: einfach"),
                           QStringLiteral("Lagermenge: streng"), QString::fromUtf8("verfügbare Menge: einfach"),
                           QString::fromUtf8("verfügbare Menge: streng")}));
}

TEST_F(TillSettingsTest, EanPrefixIsTheEntryOfTheStoredIndex)
{
    // The row holds a position in the list, not the prefix itself: 5 stands for "25". Positions
    // outside 0 to 9 give an empty prefix, and the weight and price lists behave alike.
    const struct
    {
        int stored;
        const char *prefix;
    } cases[] = {{0, "20"}, {5, "25"}, {9, "29"}, {-1, ""}, {10, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "WERT_EAN " << c.stored);
        SetUp();
        store(kAll, QStringLiteral("WERT_EAN_GEWICHT"), QStringLiteral("VAL_INT"), QString::number(c.stored));
        store(kAll, QStringLiteral("WERT_EAN_PREIS"), QStringLiteral("VAL_INT"), QString::number(c.stored));
        m_settings->Init();
        EXPECT_EQ(m_settings->WeightEAN(), QString::fromLatin1(c.prefix));
        EXPECT_EQ(m_settings->PriceEAN(), QString::fromLatin1(c.prefix));
        TearDown();
    }
}

// ---- saving -----------------------------------------------------------------------------------------------------

TEST_F(TillSettingsTest, SaveTable)
{
    // A first load and save stores every value the dialog writes; afterwards each change below is made and saved,
    // and lands in its key and column, with or without a change-log row.
    m_settings->Init();
    // A row written for the first time is not logged. Without this save, the first change in many
    // cases would be an insert and the expected log row would be missing.
    ASSERT_TRUE(m_settings->Save()) << m_settings->LastError().toStdString();
    s_db->exec(QStringLiteral("DELETE FROM REGISTRY_LOG"));

    TTillSettings &s = *m_settings;
    TTillSettingsControls &c = s.Controls;
    // The cases build on each other: one settings object and one set of rows serve the whole
    // table, and earlier changes stay in force. The display has to be switched on before its port
    // and currency are tried, since both are written only for a display in use.
    const struct
    {
        const char *what;
        std::function<void()> change;
        QString mainKey;
        const char *name;
        const char *column;
        // The content of the column after Save, which for lists need not be the index: price level
        // index 1 is stored as 2, delivery method index 1 as its id 4, and system printer index 1
        // as the name PDF. The start page is stored as its index.
        QVariant value;
        // Tells whether the change adds exactly one log row for this key and name. Some values are
        // stored without a log even when an existing row changes.
        bool logged;
    } cases[] = {
        {"receipt line", [&] { c.grdReceipt[rlFooter1].Value = QStringLiteral("Danke"); }, kTill, "BON_UNTERSCHRIFT1",
         "VAL_CHAR", QStringLiteral("Danke"), true},
        {"template", [&] { c.Memo(TTemplateMemo::memoFirma) = QStringLiteral("@FIRMA_NAME@"); }, kTill, "BON_FIRMA",
         "VAL_BLOB", QStringLiteral("@FIRMA_NAME@"), true},
        {"price level", [&] { c.cboPriceLevel.ItemIndex = 1; }, kTill, "PREISEBENE", "VAL_INT", 2, true},
        {"stock check", [&] { c.cboCheckStock.ItemIndex = 3; }, kTill, "ARTMENGENPRUEFUNG", "VAL_INT", 4, true},
        {"delivery method", [&] { c.cboVersandart.ItemIndex = 1; }, kTill, "LIEFERART", "VAL_INT", 4, false},
        {"start page", [&] { c.cboStartmodule.ItemIndex = 2; }, QStringLiteral("USERSETTINGS\\kasse"),
         "CASHREGISTER_START", "VAL_INT", 2, false},
        {"mouse pointer", [&] { c.cbShowCursor = false; }, QStringLiteral("USERSETTINGS\\kasse\\KASSE"),
         "ZEIGE_MAUSZEIGER", "VAL_INT", 0, false},
        {"touch", [&] { c.cbUseTouchscreen = true; }, kTill, "NUTZE_TOUCHSCREEN", "VAL_INT", 1, true},
        {"sound", [&] { c.rgSound.ItemIndex = 2; }, kTill, "SOUND", "VAL_INT", 2, true},
        // where the sales window reads it: the key of all tills
        {"article list after a failed search", [&] { c.cbOpenStockList = false; }, QStringLiteral("KASSE"),
         "ZEIGEASNACHSUCHE0", "VAL_INT", 0, true},
        {"discount mode", [&] { c.rgDiscount.ItemIndex = 1; }, kAll, "GLOBAL_DISCOUNT", "VAL_INT", 1, true},
        {"discount group name", [&] { c.edDiscountTradeGroup = QStringLiteral("Saft"); }, kAll, "DISCOUNT_TRADEGROUP",
         "VAL_CHAR", QStringLiteral("Saft"), true},
        {"discount group id", [&] { s.SetDiscountTradeGroup(2); }, kAll, "DISCOUNT_TRADEGROUP", "VAL_INT", 2, true},
        {"payment", [&] { c.rgPayment.ItemIndex = 2; }, kTill, "PAYMENTCHOICE", "VAL_INT", 2, true},
        {"display", [&] { c.cbUseDisplay = true; }, kTill, "DISPLAY", "VAL_INT", 1, true},
        {"display port", [&] { c.cboDisplayPort.Text = QStringLiteral("COM7"); }, kTill, "DISPLAYPORT", "VAL_CHAR",
         QStringLiteral("COM7"), true},
        {"display currency", [&] { c.edCurrency = QStringLiteral("CHF"); }, kTill, "WAEHRUNGANZEIGE", "VAL_CHAR",
         QStringLiteral("CHF"), false},
        {"copies", [&] { c.seNumberOfCopies = 2; }, kTill, "NUM_AUSDRUCKE", "VAL_INT", 2, true},
        {"system printer", [&] { c.cboPrinterType.ItemIndex = 1; }, kTill, "DEFAULT_DRUCKER", "VAL_CHAR",
         QStringLiteral("PDF"), true},
        {"protocol printer", [&] { c.cboProtocolPrinterType.ItemIndex = 0; }, kTill, "DEFAULT_PROTOKOLL_DRUCKER",
         "VAL_CHAR", QStringLiteral("Laser"), true},
        {"card reader", [&] { s.SetCardReaderName(QStringLiteral("Reader 0")); }, kTill, "KARTENLESER_NAME", "VAL_CHAR",
         QStringLiteral("Reader 0"), false},
        {"customer lines", [&] { c.edPrintCustomerAtSumOf = 100.25; }, kTill, "KUNDENZEILENABSUMME", "VAL_DOUBLE",
         100.25, true},
        {"logout time", [&] { c.edAutoLogoff = 9; }, kTill, "LOGOUTTIME", "VAL_INT", 9, true},
        // Stored only once a tree node is chosen: a new row, which is never logged.
        {"magazine group", [&] { c.cbTradeGroupsSelected = 3; }, kAll, "ZEITSCHRIFTEN_WG", "VAL_INT", 3, false},
        {"magazine group again", [&] { c.cbTradeGroupsSelected = 4; }, kAll, "ZEITSCHRIFTEN_WG", "VAL_INT", 4, true},
        {"weight prefix", [&] { c.cboWeightEAN.ItemIndex = 8; }, kAll, "WERT_EAN_GEWICHT", "VAL_INT", 8, true},
        {"colour picker", [&] { c.cbSettingColorPicker.ItemIndex = 0; }, kAll, "ColorPicker", "VAL_INT", 0, true},
        {"five digits", [&] { c.cbIbnhouse5Digits = true; }, kAll, "EAN_5_STELLEN", "VAL_INT", 1, true},
        {"margin check", [&] { c.cbDeckungsbetrag.ItemIndex = 2; }, kAll, "CHANGE_PROFIT", "VAL_INT", 2, false},
        {"negative card", [&] { c.cbECZahlungNegativ = true; }, kAll, "KARTENZAHLUNG_MINUS", "VAL_INT", 1, false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        const QString name = QString::fromLatin1(k.name);
        // Taken before each change because the log is not emptied between cases, and some cases
        // share a row, such as the two for the discount group.
        const int logBefore = logRows(k.mainKey, name);
        k.change();
        ASSERT_TRUE(s.Save()) << s.LastError().toStdString();
        const QVariant stored = column(k.mainKey, name, QString::fromLatin1(k.column));
        // A number with decimals is compared as a number, since its text form may vary. The other
        // values are compared as text, so the integer type delivered by the database driver does
        // not matter.
        if (k.value.typeId() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(stored.toDouble(), k.value.toDouble());
        else
            EXPECT_EQ(stored.toString(), k.value.toString());
        EXPECT_EQ(logRows(k.mainKey, name) - logBefore, k.logged ? 1 : 0);
    }
    // Looks at what the saves did beyond the table: the host has the id of the delivery method,
    // the getters give the latest values without a new Init, and the touch flag has reached the
    // shared client settings.
    EXPECT_EQ(m_host.lieferartId, 4);
    EXPECT_EQ(s.DisplayAnchorCurrency(), QStringLiteral("CHF"));
    EXPECT_EQ(s.MagazineTradeGroup(), 4);
    EXPECT_TRUE(s.KartenzahlungBeiMinus());
    EXPECT_TRUE(m_clients->Settings.TouchScreen);
}

TEST_F(TillSettingsTest, SaveWritesDeviceValuesOnlyWhenTheDeviceIsInUse)
{
    m_settings->Init();
    TTillSettingsControls &c = m_settings->Controls;
    // Port and currency are filled in on the following lines while the display is off. They must
    // not be stored, and the key check below also rules out rows with empty values.
    c.cbUseDisplay = false;
    c.cboDisplayPort.Text = QStringLiteral("COM4");
    c.edCurrency = QStringLiteral("CHF");
    c.deOrdavi = QStringLiteral("/opt/ordavi"); // the folder edit is hidden
    // An empty selection is different from a stored id: Save leaves the row ZEITSCHRIFTEN_WG out
    // altogether, so nothing is created for it.
    c.cbTradeGroupsSelected.reset();            // no magazine group chosen
    c.cbUseReceiptPrinter = false;
    c.cboPrinterType.ItemIndex = -1; // no system printer selected: the empty text
    ASSERT_TRUE(m_settings->Save());
    const QSet<QString> keys = rowKeys();
    for (const char *name : {"DISPLAYPORT", "DISPLAYTREIBER", "WAEHRUNGANZEIGE", "DRUCKERTREIBER", "DRUCKERPORT"})
        EXPECT_FALSE(keys.contains(kTill + u'|' + QString::fromLatin1(name))) << name;
    EXPECT_FALSE(keys.contains(QStringLiteral("KASSE|ORDAVI_DIR")));
    EXPECT_FALSE(keys.contains(QStringLiteral("KASSE_X|ZEITSCHRIFTEN_WG")));
    EXPECT_EQ(column(kTill, QStringLiteral("DEFAULT_DRUCKER"), QStringLiteral("VAL_CHAR")).toString(), QString());
    // The switch itself is stored even when it is off; only the values that belong to the device
    // are skipped.
    EXPECT_EQ(column(kTill, QStringLiteral("DISPLAY"), QStringLiteral("VAL_INT")).toInt(), 0);
    // Saving the loaded state again changes nothing and logs nothing.
    const int log = allLogRows();
    // The rows written by the first save exist now, so a value that changed between loading and
    // saving would add a log row. An equal count shows that saving is repeatable.
    ASSERT_TRUE(m_settings->Save());
    EXPECT_EQ(allLogRows(), log);
}

TEST_F(TillSettingsTest, TseTillNeverSavesDiscountModeZero)
{
    m_settings->Init();
    // The rule tested here belongs to tills with a TSE. The fixture's country DE turns it on, and
    // the assertion stops the test if that ever changes.
    ASSERT_TRUE(m_settings->UseTSE());
    // Chosen as if in the dialog after loading, so the correction on loading cannot catch it. Save
    // itself has to replace 0 by 2, in the control as well as in the row.
    m_settings->Controls.rgDiscount.ItemIndex = 0;
    ASSERT_TRUE(m_settings->Save());
    EXPECT_EQ(m_settings->Controls.rgDiscount.ItemIndex, 2);
    EXPECT_EQ(column(kAll, QStringLiteral("GLOBAL_DISCOUNT"), QStringLiteral("VAL_INT")).toInt(), 2);
}

TEST_F(TillSettingsTest, WriteThroughSettersStoreAtOnceWithoutLog)
{
    m_settings->Init();
    TTillSettings &s = *m_settings;
    // These setters write their own row directly and report success, so no Save follows. The rows
    // are read back over the other connection, which shows that the value is on the server when
    // the setter returns.
    const struct
    {
        const char *name;
        std::function<bool()> set;
        const char *column;
        QVariant value;
    } cases[] = {
        {"TSE_MOUNT", [&] { return s.SetTSEMount(QStringLiteral("T")); }, "VAL_CHAR", QStringLiteral("T")},
        {"TSE_CLIENTID", [&] { return s.SetTSEClientId(QStringLiteral("KASSE3M1")); }, "VAL_CHAR",
         QStringLiteral("KASSE3M1")},
        {"TSE_EXPORT", [&] { return s.SetTSEExportVerzeichnis(QStringLiteral("/srv/dsfinvk")); }, "VAL_CHAR",
         QStringLiteral("/srv/dsfinvk")},
        {"TSE_DOEXPORT", [&] { return s.SetTSEDoExport(false); }, "VAL_INT", 0},
        {"KASSENSTANDORT", [&] { return s.SetKassenstandortId(1); }, "VAL_INT", 1},
        {"SIG_FAIL", [&] { return s.SetSigFail(true); }, "VAL_INT", 1},
        {"RKSV_CERTI", [&] { return s.SetLastCerti(QStringLiteral("MIIB")); }, "VAL_BLOB", QStringLiteral("MIIB")},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(k.set());
        EXPECT_EQ(column(kTill, QString::fromLatin1(k.name), QString::fromLatin1(k.column)).toString(),
                  k.value.toString());
    }
    // The getters must agree with the rows just written, without a new Init in between.
    EXPECT_EQ(s.TSEMount(), QStringLiteral("T"));
    EXPECT_FALSE(s.TSEDoExport());
    EXPECT_TRUE(s.SigFail());
    EXPECT_EQ(s.KassenstandortId(), 1);
    // A second change of an existing row is not logged either.
    ASSERT_TRUE(s.SetTSEMount(QStringLiteral("U")));
    EXPECT_EQ(allLogRows(), 0);
}

// ---- identity, TSE ident numbers, small readers -----------------------------------------------------------------

TEST_F(TillSettingsTest, TillNumberComesFromTheWorkstationRegistration)
{
    const QString guid = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    // The till number is the NAME of the row and the workstation's GUID is its value. The lookup
    // goes from the GUID to the name, which gives 7 here and replaces the 3 set in SetUp.
    store(QStringLiteral("KASSE\\REGISTRIERT"), QStringLiteral("7"), QStringLiteral("VAL_CHAR"), sqlText(guid));
    m_settings->Guid = guid;
    EXPECT_TRUE(m_settings->SetCashRegisterNumber());
    EXPECT_EQ(m_settings->CashRegisterNumber, QStringLiteral("7"));
    EXPECT_EQ(m_host.terminated, 0);

    QStringList shown;
    // Collects the messages in a list so that the test can compare them. The handler refers to a
    // local variable, so the previous one is put back as soon as the call is done.
    const PlainMessageHandler old = SetPlainMessageHandler([&](const QString &t) { shown << t; });
    // No row carries this GUID. The lookup then returns false, sets the number to @@, shows one
    // message and asks the host once to end the program.
    m_settings->Guid = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
    EXPECT_FALSE(m_settings->SetCashRegisterNumber());
    SetPlainMessageHandler(old);
    EXPECT_EQ(m_settings->CashRegisterNumber, QStringLiteral("@@"));
    EXPECT_EQ(shown, QStringList({QStringLiteral("Manipuliert")}));
    EXPECT_EQ(m_host.terminated, 1);
}

TEST_F(TillSettingsTest, TseIdentNumberIsDrawnOncePerSerial)
{
    m_settings->Init();
    const QString serialA = QStringLiteral("A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3D4E5F60718293A4B5C6D7E8F90");
    const QString serialB = QStringLiteral("FFEE");
    // The counter of the number range from which ident numbers are drawn. It is read before the
    // first draw, so the check with an empty serial can show that asking without a serial uses up
    // no number.
    const QVariant rangeBefore =
        column(QStringLiteral("MAIN\\NUMBERS"), QStringLiteral("-9"), QStringLiteral("VAL_INT2"));
    EXPECT_EQ(m_settings->GetTSEIdentNummer(QString()), -1);
    EXPECT_EQ(column(QStringLiteral("MAIN\\NUMBERS"), QStringLiteral("-9"), QStringLiteral("VAL_INT2")), rangeBefore);
    // The first call for a serial draws a number and stores it under KASSE_X with the serial as
    // the row's name. The second call finds that row and returns the same number, while another
    // serial gets a different one.
    const qint32 a = m_settings->GetTSEIdentNummer(serialA);
    EXPECT_GT(a, 0);
    EXPECT_EQ(m_settings->GetTSEIdentNummer(serialA), a);
    const qint32 b = m_settings->GetTSEIdentNummer(serialB);
    EXPECT_NE(b, a);
    EXPECT_EQ(column(kAll, serialA, QStringLiteral("VAL_INT")).toInt(), a);
    EXPECT_EQ(logRows(kAll, serialA), 0);
}

TEST(TillSettingsStatic, PayTexts)
{
    // The sign is part of the id: 6 and -6 are two kinds of payment, and -1 is unknown although 1
    // is not. Unknown ids give an empty text.
    const struct
    {
        int id;
        const char *text;
    } cases[] = {{1, "Bar"}, {5, "Scheck"}, {6, "EC-Karte"}, {-6, "Kreditkarte"}, {0, ""}, {66, ""}, {-1, ""}};
    for (const auto &c : cases)
        EXPECT_EQ(TTillSettings::GetPayText(c.id), QString::fromLatin1(c.text)) << c.id;
}

// ---- shortcuts ----------------------------------------------------------------------------------------------------

TEST(TillSettingsShortCuts, TextsAndKeyCodes)
{
    using namespace kivo::shortcut;
    // The low byte is the key code, and modifiers are added on top: 0x2000 for Shift, 0x4000 for
    // Ctrl, 0x8000 for Alt. Alt+L is 0x8000 + 0x4C = 32844, and Shift+Ctrl+S is 0x2000 + 0x4000 +
    // 0x53 = 0x6053.
    const struct
    {
        const char *text;
        quint16 code;
        // The spelling that comes back from the code, which may differ from the input: case is
        // normalised, Shift is named before Ctrl, and ^P turns into Ctrl+P.
        const char *name;
    } cases[] = {
        {"F2", 0x71, "F2"},
        {"ALT+F2", 0x8071, "Alt+F2"},
        {"alt+l", 32844, "Alt+L"},
        {"Ctrl+Shift+S", 0x6053, "Shift+Ctrl+S"},
        {"^P", 0x4050, "Ctrl+P"},
        {"F12", 0x7B, "F12"},
        {"Alt+Enter", 0x800D, "Alt+Enter"},
        {"Shift+PgDn", 0x2022, "Shift+PgDn"},
        {"ALT+", 0, ""},
        {"Hyper+F2", 0, ""},
        {"", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // A text that cannot be read completely gives 0 and not a partial shortcut: "ALT+" lacks a
        // key, and "Hyper" is no known modifier. Code 0 in turn gives the empty text.
        const quint16 code = TextToShortCut(QString::fromLatin1(c.text));
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(ShortCutToText(code), QString::fromLatin1(c.name));
    }
    EXPECT_EQ(ToKeyCombination(0x8071), QKeyCombination(Qt::AltModifier, Qt::Key_F2));
    EXPECT_EQ(ToKeyCombination(32844), QKeyCombination(Qt::AltModifier, Qt::Key_L));
    EXPECT_EQ(ToKeyCombination(0x6053), QKeyCombination(Qt::ShiftModifier | Qt::ControlModifier, Qt::Key_S));
    // No shortcut has to become an empty Qt combination, so that nothing is triggered by it.
    EXPECT_EQ(ToKeyCombination(0), QKeyCombination());
}

TEST_F(TillSettingsTest, ShortCutsOfTheSalesWindow)
{
    // SK_POS_LOESCHEN moves to Alt+F2; SK_LOGOUT takes only VAL_INT (Ctrl+L here), its text has no effect.
    store(QStringLiteral("KASSE"), QStringLiteral("SK_POS_LOESCHEN"), QStringLiteral("VAL_CHAR"),
          QStringLiteral("'ALT+F2'"));
    store(QStringLiteral("KASSE"), QStringLiteral("SK_LOGOUT"), QStringLiteral("VAL_CHAR"), QStringLiteral("'ALT+F2'"));
    // 16460 is 0x4000 + 0x4C, which is Ctrl with L. The text in the same row names Alt+F2, so the
    // expected Ctrl+L shows which of the two columns was used.
    store(QStringLiteral("KASSE"), QStringLiteral("SK_LOGOUT"), QStringLiteral("VAL_INT"), QStringLiteral("16460"));
    m_settings->SetShortCuts();
    QHash<QString, TShortCutItem> byKey;
    for (const TShortCutItem &i : m_settings->ShortCuts())
        byKey.insert(i.Key, i);
    // A hash keeps one item per key, so 21 entries mean 21 different keys. As the table below also
    // lists 21 keys and requires each of them, an added or dropped shortcut fails the test.
    ASSERT_EQ(byKey.size(), 21);

    const struct
    {
        const char *key;
        const char *menu;
        // Empty for actions that have a menu item but no button in the sales window.
        const char *button;
        const char *text;
    } cases[] = {
        {"SK_LOGOUT", "miLogout", "", "Ctrl+L"},
        {"SK_POS_LOESCHEN", "miDeleteLastPosition", "btnDeleteLastItem", "Alt+F2"},
        {"SK_POSITION_SUCHEN", "miSearch", "btnSearchItem", "F3"},
        {"SK_BON_PARKEN", "miParkReceipt", "btnParkReceipt", "F4"},
        {"SK_GEPARKE_BONS", "miParkedReceipt", "btnParkedReceipt", "F5"},
        {"SK_AUSWAHL_BARKUNDE", "miSelectCashCustomer", "btnChangeCashCustomer", "Alt+F2"},
        {"SK_AUSWAHL_KUNDE", "miSelectCustomer", "btnChangeCustomer", "Alt+F3"},
        {"SK_FERTIG_BON", "miFinishReceipt", "btnPay", "F11"},
        {"SK_FERTIG_RECHNUNG", "miFinishInvoice", "btnCustomerInvoice", "Alt+F11"},
        {"SK_LETZEN_BON_DRUCKEN", "miPrintLastReceipt", "btnPrintLastReceipt", "F8"},
        {"SK_SCHUBLADE_OEFFNEN", "miLadeOeffnen", "btnLadeOeffnen", "Alt+F8"},
        {"SK_VARIANTENARTIKEL", "miVariantItem", "btnVariantItem", "Alt+V"},
        {"SK_ERSATZTEILARTIKEL", "miSpareItem", "btnSpareItem", "Alt+A"},
        {"SK_ZUBEHOERARTIKEL", "miSuppliesItem", "btnSuppliesItem", "Alt+Z"},
        {"SK_MENGE_AENDERN", "miChangeQuantity", "btnChangeQuantity", "Alt+M"},
        {"SK_BEZEICHNUNG_AENDERN", "miChangeDescription", "btnChangeDescription", "Alt+T"},
        {"SK_PREIS_AENDERN", "miChangePrice", "btnChangePrice", "Alt+E"},
        {"SK_STEUERCODE_AENDERN", "miChangeVat", "", "Alt+S"},
        {"SK_RABATT_AENDERN", "miChangeDiscount", "btnChangeDiscount", "Alt+R"},
        {"SK_ARTIKELINFO", "miArtInfo", "btnArtInfo", "Alt+I"},
        {"SK_VOLLBILD", "miToggleFullscreen", "", "F12"},
    };
    // Alt+F2 is expected twice, for SK_POS_LOESCHEN after its change and for SK_AUSWAHL_BARKUNDE
    // by default. Reading the shortcuts reports both and does not resolve the clash.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(byKey.contains(QString::fromLatin1(c.key)));
        const TShortCutItem &i = byKey[QString::fromLatin1(c.key)];
        EXPECT_EQ(i.MenuItem, QString::fromLatin1(c.menu));
        EXPECT_EQ(i.Button, QString::fromLatin1(c.button));
        EXPECT_EQ(i.Text, QString::fromLatin1(c.text));
        EXPECT_EQ(i.Note(), u'(' + QString::fromLatin1(c.text) + u')');
    }
    EXPECT_EQ(rowKeys().contains(QStringLiteral("KASSE|SK_BON_PARKEN")), false); // reading writes nothing
}

// ---- ports and report templates ----------------------------------------------------------------------------------

TEST_F(TillSettingsTest, PortListsComeFromThePortsFileInFileOrderThenTheFallbacks)
{
    const QString folder = s_dirs->path() + QStringLiteral("/documents/Kivo-Office/");
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("PORTS.kivo");
    // Asked from the same function at run time, because the ports differ from one machine to the
    // next.
    const QStringList systemPorts = TKIVOClients::ReadSerialPorts();
    const struct
    {
        const char *what;
        const char *ini; // nullptr: no file
        // The till's own list, used when the file has no section for the display. The first case
        // sets COM9 to show that the file takes precedence, and the second shows that a comma list
        // is split without keeping the blanks.
        const char *fallback;
        QStringList display, printer;
    } cases[] = {
        {"file order, not sorted", "[DISPLAY]\nCOM3=\nCOM1=\nCOM12=\n[PRINTER]\nLPT1=\nCOM2=\n", "COM9",
         {QStringLiteral("COM3"), QStringLiteral("COM1"), QStringLiteral("COM12")},
         {QStringLiteral("LPT1"), QStringLiteral("COM2")}},
        {"a section missing takes the till's list", "[PRINTER]\nCOM4=\n", "COM5, COM6",
         {QStringLiteral("COM5"), QStringLiteral("COM6")}, {QStringLiteral("COM4")}},
        {"no file, no list: the system's ports", nullptr, "", systemPorts, systemPorts},
    };
    // The same settings object is loaded in each round, so Init must also replace the lists of the
    // round before and not add to them.
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        QFile::remove(file);
        if (k.ini) {
            // The file object lives only in this block; its destructor flushes and closes the file
            // before Init reads it.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(k.ini);
        }
        store(kTill, QStringLiteral("DEFAULT_DISPLAYPORTS"), QStringLiteral("VAL_BLOB"),
              sqlText(QString::fromLatin1(k.fallback)));
        m_settings->Init();
        EXPECT_EQ(m_settings->Controls.cboDisplayPort.Items, k.display);
        EXPECT_EQ(m_settings->Controls.cboPrinterPort.Items, k.printer);
    }
    // The folder is shared by the suite, and a file left here would change the port lists of other
    // tests.
    QFile::remove(file);
}

TEST_F(TillSettingsTest, PortTextIsSavedOnlyWhenItNamesAPort)
{
    m_settings->Init();
    // Creates the rows while the display is still off, so that a later change of cbSumDuplicate
    // would be a logged change and not a silent insert.
    ASSERT_TRUE(m_settings->Save());
    TTillSettingsControls &c = m_settings->Controls;
    c.cbUseDisplay = true;
    const struct
    {
        const char *typed;
        const char *saved; // nullptr: refused
    } cases[] = {{"COM1", "COM1"},   {"com16", "COM16"},        {" LPT1 ", "LPT1"},       {"COM17", nullptr},
                 {"COM0", nullptr},  {"/dev/sda", nullptr},     {"C:\\bon.txt", nullptr}, {"LPT", nullptr},
                 {"", nullptr},      {"COM1;rm", nullptr}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.typed);
        // For a refused text this is the port accepted last, which must still be in the row
        // afterwards.
        const QVariant before = column(kTill, QStringLiteral("DISPLAYPORT"), QStringLiteral("VAL_CHAR"));
        const int logBefore = allLogRows();
        c.cboDisplayPort.Text = QString::fromLatin1(k.typed);
        c.cbSumDuplicate = !c.cbSumDuplicate; // a change that a refused save must not write either
        const bool saved = m_settings->Save();
        EXPECT_EQ(saved, k.saved != nullptr);
        if (k.saved) {
            EXPECT_EQ(column(kTill, QStringLiteral("DISPLAYPORT"), QStringLiteral("VAL_CHAR")).toString(),
                      QString::fromLatin1(k.saved));
        } else {
            EXPECT_TRUE(m_settings->LastError().contains(QStringLiteral("COM1 bis COM16")));
            EXPECT_EQ(column(kTill, QStringLiteral("DISPLAYPORT"), QStringLiteral("VAL_CHAR")), before);
            EXPECT_EQ(allLogRows(), logBefore) << "nothing written";
            // Puts the box back to its stored state. Otherwise the next round's toggle would
            // return it to the stored value, and there would be no pending change for a refused
            // save to write by mistake.
            c.cbSumDuplicate = !c.cbSumDuplicate;
        }
    }
}

TEST_F(TillSettingsTest, TemplateListsHoldThePrintableTemplatesButDefault)
{
    // The three lists are filled from three report keys. Each gets the same five rows, so one
    // expected list fits them all.
    for (const char *key : {"KASSENBON", "KASSENBON_STORNO", "ZAHLBELEG"}) {
        const QString mainKey = QStringLiteral("MAIN\\REPORT\\") + QString::fromLatin1(key);
        // Has the same type as the two expected templates and is left out because of its name
        // alone. Ordner is left out for its type 1, and Ohne Typ because it has no type.
        store(mainKey, QStringLiteral("DEFAULT"), QStringLiteral("VAL_TYP"), QStringLiteral("8"));
        store(mainKey, QStringLiteral("Zweite"), QStringLiteral("VAL_TYP"), QStringLiteral("8"));
        store(mainKey, QStringLiteral("Erste"), QStringLiteral("VAL_TYP"), QStringLiteral("8"));
        store(mainKey, QStringLiteral("Ordner"), QStringLiteral("VAL_TYP"), QStringLiteral("1"));
        store(mainKey, QStringLiteral("Ohne Typ"), QStringLiteral("VAL_CHAR"), QStringLiteral("'x'"));
    }
    m_settings->Init();
    // Ordered by name: Zweite was stored before Erste, so the order of insertion would fail here.
    const QStringList printable{QStringLiteral("Erste"), QStringLiteral("Zweite")};
    EXPECT_EQ(m_settings->Controls.cboPrintForm.Items, printable);
    EXPECT_EQ(m_settings->Controls.cbPrintStornoForm.Items, printable);
    EXPECT_EQ(m_settings->Controls.cbPrintPayForm.Items, printable);
}
