// VAT rates and tax codes against the private server: the defaults of an empty tenant and of stored MAIN\MWST
// rows, the order in which SetTax asks delivery address, contact person and address, country codes in lower
// case, the flags of an address, the used-part exchange tax of the fixture's documents, the stored defaults and
// the message for an invalid index.
#include "core/kivoclients.h"
#include "core/kivotax.h"
#include "platform/db/connection.h"
#include "tests/support/testdb.h"
#include "ui/tools/kivo_tools.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace kivo;
using kivo::test::TestDatabase;

// Readable failure output for texts.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Turns a rate or an amount into whole hundredths so that tests compare exact integers: 7 becomes
// 700 and 19.7 becomes 1970. The rounding absorbs the binary error of products such as 8.1 * 100,
// which a plain cast could cut to one less.
qint64 cents(double v)
{
    return tools::RoundAwayFromZero(v * 100.0);
}

// Rates in force, indexed by tax code 0 to 3. SetTax and GetCountryTax change these, while
// defaults() below must stay the same across such calls.
std::array<qint64, 4> rates(const TKIVOTax &tax)
{
    return {cents(tax.TaxValue0()), cents(tax.TaxValue1()), cents(tax.TaxValue2()), cents(tax.TaxValue3())};
}

std::array<qint64, 4> defaults(const TKIVOTax &tax)
{
    return {cents(tax.DefaultTaxValue0()), cents(tax.DefaultTaxValue1()), cents(tax.DefaultTaxValue2()),
            cents(tax.DefaultTaxValue3())};
}

// One database per fixture class; the environment's folders go to a temporary directory.
class TaxTestBase : public ::testing::Test
{
protected:
    // Called from SetUpTestSuite of each derived class, because SetUp needs s_db. The folder
    // variables are set before any TKIVOClients exists, so no test object can start with the
    // machine's real folders.
    static void openSuite(const QString &name, const QStringList &fixtures)
    {
        s_dirs = new QTemporaryDir;
        qputenv("KIVO_COMMON_DOCUMENTS", (s_dirs->path() + QStringLiteral("/documents")).toUtf8());
        qputenv("KIVO_COMMON_APPDATA", (s_dirs->path() + QStringLiteral("/appdata")).toUtf8());
        s_db = new TestDatabase(name, fixtures);
    }
    // Both fixture classes inherit this and share the same two statics. That works because gtest
    // finishes one suite before it starts the next; the null pointers keep a stale database from
    // being picked up in between. Deleting the QTemporaryDir also removes the folder from disk.
    static void TearDownTestSuite()
    {
        delete s_db;
        delete s_dirs;
        s_db = nullptr;
        s_dirs = nullptr;
    }
    // Connection and clients are new for each test, but the database lives for the whole suite.
    // Rows a test writes are therefore visible to the tests after it, unless that test puts them
    // back.
    void SetUp() override
    {
        m_conn = std::make_unique<db::Connection>();
        m_conn->SetParams(s_db->connectParams());
        m_clients = std::make_unique<TKIVOClients>(m_conn.get());
        m_conn->Connect();
    }
    void TearDown() override
    {
        // The clients object was built on the raw connection pointer, so it has to go before the
        // connection does.
        m_clients.reset();
        m_conn.reset();
    }

    static QTemporaryDir *s_dirs;
    static TestDatabase *s_db;
    std::unique_ptr<db::Connection> m_conn;
    std::unique_ptr<TKIVOClients> m_clients;
};

QTemporaryDir *TaxTestBase::s_dirs = nullptr;
TestDatabase *TaxTestBase::s_db = nullptr;

// ---- defaults -------------------------------------------------------------------------------------------------

class TaxDefaultsTest : public TaxTestBase
{
protected:
    static void SetUpTestSuite() { openSuite(QStringLiteral("taxdefaults"), {}); }
};

// Needs a database without stored tax rows, so it has to run before StoredRatesAndDefaultCode,
// which leaves its last rows behind. gtest keeps the order of definition unless shuffling is
// switched on.
TEST_F(TaxDefaultsTest, EmptyTenantHasTheBuiltInRates)
{
    TKIVOTax tax(*m_clients);
    EXPECT_EQ(defaults(tax), (std::array<qint64, 4>{0, 1900, 700, 0}));
    EXPECT_EQ(rates(tax), (std::array<qint64, 4>{0, 1900, 700, 0}));
    EXPECT_EQ(tax.DefaultTaxCode(), 2);
    // The default rate is the one at the default code: code 2 selects the third entry, 700.
    EXPECT_EQ(cents(tax.DefaultTax()), 700);
    EXPECT_EQ(cents(tax.ExchangeTax()), 1000);
    EXPECT_EQ(tax.ExchangeTaxCode(), 4);
    EXPECT_EQ(cents(tax.AgentTax()), 1900);
    EXPECT_EQ(tax.AgentTaxCode(), 5);
    EXPECT_TRUE(tax.GetTaxInfo().isEmpty());
}

TEST_F(TaxDefaultsTest, StoredRatesAndDefaultCode)
{
    struct Case
    {
        const char *what;
        // NAME '0' to '3' holds the rate of that code, '4' the exchange rate and '5' the agent
        // rate, all in VAL_DOUBLE; 'DEFAULT' holds the code in VAL_INT. The main key is added in
        // the loop.
        const char *rows; // rows (NAME, VAL_INT, VAL_DOUBLE) under MAIN\MWST
        std::array<qint64, 4> rates;
        qint32 code;
        qint64 exchange, agent;
    };
    const Case cases[] = {
        {"a default code of 7 becomes 2", "('DEFAULT', 7, NULL)", {0, 1900, 700, 0}, 2, 1000, 1900},
        {"a default code without value becomes 2", "('DEFAULT', NULL, NULL)", {0, 1900, 700, 0}, 2, 1000, 1900},
        {"stored rates and code 3",
         "('DEFAULT', 3, NULL), ('1', NULL, 20), ('2', NULL, 10), ('3', NULL, 13)",
         {0, 2000, 1000, 1300},
         3,
         1000,
         1900},
        {"exchange and agent rates of 0 take their defaults",
         "('4', NULL, 0), ('5', NULL, 0)",
         {0, 1900, 700, 0},
         2,
         1000,
         1900},
        {"stored exchange and agent rates", "('4', NULL, 12), ('5', NULL, 16)", {0, 1900, 700, 0}, 2, 1200, 1600},
        {"a row without value keeps the default",
         "('2', NULL, NULL), ('0', NULL, 5)",
         {500, 1900, 700, 0},
         2,
         1000,
         1900},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without rows of the previous one. The four backslashes reach the server
        // as two, which its string literal reads as the single one in the key.
        s_db->exec(QStringLiteral("DELETE FROM REGISTRY WHERE MAINKEY = 'MAIN\\\\MWST'"));
        QString rows = QString::fromUtf8(c.rows);
        // Puts the main key in front of every tuple: ('DEFAULT', 7, NULL) becomes ('MAIN\\MWST',
        // 'DEFAULT', 7, NULL). This relies on each tuple in the table starting with a bracket
        // directly followed by a quoted name.
        rows.replace(QStringLiteral("('"), QStringLiteral("('MAIN\\\\MWST', '"));
        s_db->exec(QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, VAL_INT, VAL_DOUBLE) VALUES ") + rows);
        // Created after the insert and anew for each case, so that no rate of an earlier case can
        // carry over.
        TKIVOTax tax(*m_clients);
        EXPECT_EQ(defaults(tax), c.rates);
        EXPECT_EQ(rates(tax), c.rates);
        EXPECT_EQ(tax.DefaultTaxCode(), c.code);
        EXPECT_EQ(cents(tax.DefaultTax()), c.rates[size_t(c.code)]);
        EXPECT_EQ(cents(tax.ExchangeTax()), c.exchange);
        EXPECT_EQ(cents(tax.AgentTax()), c.agent);
    }
}

// ---- customers, countries, exchange tax -------------------------------------------------------------------------

class TaxTest : public TaxTestBase
{
protected:
    static void SetUpTestSuite()
    {
        openSuite(QStringLiteral("tax"), {QStringLiteral("fixtures/base.sql"), QStringLiteral("fixtures/pricing.sql")});
    }
};

// The first flagged record ends the search, even if its country has no rates. Address 12 alone
// gives the 20/10/13 rates, but together with delivery address 21 the result is false and the
// defaults apply. An unflagged record passes the question on to the next one.
TEST_F(TaxTest, SetTaxAsksDeliveryAddressThenContactThenAddress)
{
    struct Case
    {
        const char *what;
        qint32 addr, contact, delivery;
        // Expected return value of SetTax: true only if rates of a country were taken over. In the
        // cases where it is false, the info text is empty and the rates are the defaults.
        bool found;
        std::array<qint64, 4> rates;
        const char *info;
    };
    const std::array<qint64, 4> de{0, 1900, 700, 0};
    const std::array<qint64, 4> at{0, 2000, 1000, 1300};
    const std::array<qint64, 4> ch{0, 810, 700, 380}; // CH's rate 0 for code 2 falls back to the default 7
    // Addresses are in db/fixtures/pricing.sql.
    const Case cases[] = {
        {"no ids", -1, -1, -1, false, de, ""},
        {"flagged address", 12, -1, -1, true, at,
         "Hinweis: Abweichende MwSt aus Adresse (S1: 20,00% / S2: 10,00% / S3: 13,00%)"},
        {"country code in lower case", 11, -1, -1, true, at,
         "Hinweis: Abweichende MwSt aus Adresse (S1: 20,00% / S2: 10,00% / S3: 13,00%)"},
        {"flagged delivery address without country rates decides", 12, -1, 21, false, de, ""},
        {"flagged delivery address", 14, -1, 23, true, ch,
         "Hinweis: Abweichende MwSt aus Lieferadresse (S1: 8,10% / S2: 7,00% / S3: 3,80%)"},
        {"unflagged delivery address, flagged contact in lower case", 13, 31, 22, true, ch,
         "Hinweis: Abweichende MwSt aus Ansprechpartner (S1: 8,10% / S2: 7,00% / S3: 3,80%)"},
        {"unflagged contact, flagged address", 12, 32, -1, true, at,
         "Hinweis: Abweichende MwSt aus Adresse (S1: 20,00% / S2: 10,00% / S3: 13,00%)"},
        {"unflagged address", 14, -1, -1, false, de, ""},
        {"flagged address of a country without rates", 15, -1, -1, false, de, ""},
        {"missing records", 999, 999, 999, false, de, ""},
    };
    // One object serves all cases, so each SetTax call must also discard the rates and the text of
    // the call before. The unflagged address 14, for example, follows a case that ended with 2000,
    // 1000 and 1300.
    TKIVOTax tax(*m_clients);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tax.SetTax(c.addr, c.contact, c.delivery), c.found);
        EXPECT_EQ(rates(tax), c.rates);
        EXPECT_EQ(tax.GetTaxInfo(), QString::fromUtf8(c.info));
        EXPECT_EQ(defaults(tax), de);
    }
}

TEST_F(TaxTest, CountryRatesAndAddressFlags)
{
    TKIVOTax tax(*m_clients);
    tax.GetCountryTax(QStringLiteral("at"));
    // The code is kept as it was passed in, although the rates are found regardless of case.
    EXPECT_EQ(tax.CountryId(), QStringLiteral("at"));
    EXPECT_EQ(rates(tax), (std::array<qint64, 4>{0, 2000, 1000, 1300}));
    // An unknown country returns to the defaults instead of keeping the rates just loaded.
    tax.GetCountryTax(QStringLiteral("XX"));
    EXPECT_EQ(rates(tax), (std::array<qint64, 4>{0, 1900, 700, 0}));

    struct Case
    {
        qint32 addr;
        bool noTax, gross;
    };
    for (const Case &c :
         {Case{11, true, false}, Case{14, false, true}, Case{12, false, false}, Case{999, false, false}}) {
        SCOPED_TRACE(c.addr);
        // Each call must overwrite both flags: address 14 has to clear the tax flag set by 11, and
        // address 12 the gross flag set by 14.
        tax.GetAddrTaxGrossValues(c.addr);
        EXPECT_EQ(tax.TaxFlag(), c.noTax);
        EXPECT_EQ(tax.GrossFlag(), c.gross);
    }
}

TEST_F(TaxTest, UsedPartExchangeTaxOfTheFixtureDocuments)
{
    struct Case
    {
        const char *what;
        // The source selects which kind of document the id refers to. Id 501 gives 1970 with
        // sources 3 and 13, but nothing with source 7.
        qint32 id, source;
        bool noTax;
        qint64 sum, tax;
    };
    // Documents are in db/fixtures/pricing.sql.
    const Case cases[] = {
        {"gross receipt: only top-level used-part lines of counted types and codes", 501, 3, false, 1970, 1020},
        {"open document source", 501, 13, false, 1970, 1020},
        {"VAT-exempt document", 501, 3, true, 0, 0},
        {"net document", 502, 3, false, 1900, 190},
        {"delivery note", 503, 2, false, 1900, 950},
        {"purchase order", 504, 6, false, 1400, 700},
        {"another source", 501, 7, false, 0, 0},
    };
    TKIVOTax tax(*m_clients);
    tax.CalculateExchangeTax(501, 3, false); // the setting is off by default
    EXPECT_EQ(cents(tax.ExchangeSum()), 0);
    EXPECT_EQ(cents(tax.ExchangeTaxSum()), 0);

    // The tax object already exists at this point, so the setting must take effect on the next
    // calculation and not only on construction.
    ASSERT_TRUE(m_clients->setRegValue(QStringLiteral("MAIN"), QStringLiteral("USE_EXTAX"), true, false));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Sums must start again from zero on each call. The exempt document and the last case
        // expect 0 directly after cases with amounts.
        tax.CalculateExchangeTax(c.id, c.source, c.noTax);
        EXPECT_EQ(cents(tax.ExchangeSum()), c.sum);
        EXPECT_EQ(cents(tax.ExchangeTaxSum()), c.tax);
    }
    // The database is shared by the suite, and the first calculation above expects the setting to
    // be off.
    ASSERT_TRUE(m_clients->setRegValue(QStringLiteral("MAIN"), QStringLiteral("USE_EXTAX"), false, false));
}

TEST_F(TaxTest, StoresDefaultsWithoutChangeLog)
{
    TKIVOTax tax(*m_clients);
    // Compared again after the setters have run: they write to REGISTRY but must add no row to the
    // log.
    const int logRows = s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM REGISTRY_LOG")).toInt();

    // A code outside the valid range is replaced by 2, as with a stored 7.
    tax.SetDefaultTaxCode(7);
    EXPECT_EQ(tax.DefaultTaxCode(), 2);
    tax.SetDefaultTaxCode(1);
    EXPECT_EQ(tax.DefaultTaxCode(), 1);
    EXPECT_EQ(
        s_db->scalar(QStringLiteral("SELECT VAL_INT FROM REGISTRY WHERE MAINKEY = 'MAIN\\\\MWST' AND NAME = 'DEFAULT'"))
            .toInt(),
        1);

    // The rate comes first, the code second. Code 1 is the default code at this point, so the new
    // 16 has to show up in the default rate as well as in the stored and current rate of code 1.
    tax.SetDefaultTaxValue(16, 1);
    EXPECT_EQ(cents(tax.DefaultTaxValue1()), 1600);
    EXPECT_EQ(cents(tax.TaxValue1()), 1600);
    EXPECT_EQ(cents(tax.DefaultTax()), 1600);
    EXPECT_EQ(tax.DefaultTaxCode(), 1);
    EXPECT_EQ(
        s_db->scalar(QStringLiteral("SELECT VAL_DOUBLE FROM REGISTRY WHERE MAINKEY = 'MAIN\\\\MWST' AND NAME = '1'"))
            .toDouble(),
        16.0);
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM REGISTRY_LOG")).toInt(), logRows);

    // Restores 19 and code 2 for the other tests of the suite. The checks above that follow the
    // first write are EXPECT, not ASSERT, so a failed one does not skip this.
    tax.SetDefaultTaxValue(19, 1);
    tax.SetDefaultTaxCode(2);
}

TEST_F(TaxTest, InvalidIndexIsRefusedWithItsMessage)
{
    TKIVOTax tax(*m_clients);
    EXPECT_EQ(cents(tax.GetDefaultTaxValue(1)), 1900);
    // The nearest values on either side of the valid range 0 to 3.
    for (qint32 index : {-1, 4}) {
        try {
            tax.GetDefaultTaxValue(index);
            // Without this line, a call that returns normally would let the test pass.
            ADD_FAILURE() << "no exception for " << index;
        } catch (const EKIVOException &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Fehler: Ungültiger Index (%1), MwSt-Satz auslesen!").arg(index));
        }
    }
}

} // namespace
