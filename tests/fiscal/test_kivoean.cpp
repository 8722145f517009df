// In-store barcodes: weight, price and press codes with their article look-up and VAT code.
#include "fiscal/kivoean.h"
#include "tests/support/testdb.h"

#include "platform/db/connection.h"

#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::TestDatabase;

namespace {

// Decodes in-store barcodes against article and VAT rows in a test database. The database is built
// once and shared by the suite, while each test opens its own connection, and decode() hands the
// client object on it to TKIVOEAN. A test that changes a shared row has to put it back, as the
// later tests read the same rows.
class KivoEan : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_db = new TestDatabase(QStringLiteral("kivoean"));
        // 4711 is the start of 47113, so one barcode finds REC_ID 1 or REC_ID 2, depending on
        // whether four or five digits are read as the article number.
        s_db->exec(QStringLiteral("UPDATE ARTIKEL SET ARTNUM='4711' WHERE REC_ID=1"));
        s_db->exec(QStringLiteral("UPDATE ARTIKEL SET ARTNUM='47113' WHERE REC_ID=2"));
        // Two rows share this number on purpose, to make a look-up that is not unique.
        s_db->exec(QStringLiteral("UPDATE ARTIKEL SET ARTNUM='4712' WHERE REC_ID IN (3,4)"));
        // code 5 (agent tax) also carries 19 %: a press code never takes it
        s_db->exec(QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, VAL_DOUBLE) VALUES ('MAIN\\\\MWST', '5', 19) "
                                  "ON DUPLICATE KEY UPDATE VAL_DOUBLE=19"));
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }
    void SetUp() override
    {
        m_conn.SetParams(s_db->connectParams());
        m_clients = std::make_unique<TKIVOClients>(&m_conn);
        m_conn.Connect();
    }
    TKIVOEAN decode(const char *input, const char *weight = "28", const char *price = "29", bool five = false)
    {
        return TKIVOEAN(*m_clients, QString::fromLatin1(input), QString::fromLatin1(weight), QString::fromLatin1(price),
                        five);
    }
    static TestDatabase *s_db;
    db::Connection m_conn;
    // Declared after m_conn, so it is destroyed first, while the connection it points to still
    // exists.
    std::unique_ptr<TKIVOClients> m_clients;
};
TestDatabase *KivoEan::s_db = nullptr;

TEST_F(KivoEan, WeightCodes)
{
    // Reads as 28 | 4711 | 3 | 01234 | 5: prefix, article, a digit skipped here, weight 1.234, and
    // a last digit outside the weight. With five digits, as below, the 3 joins the article number.
    const TKIVOEAN four = decode("2847113012345");
    EXPECT_TRUE(four.IsWeightEAN());
    EXPECT_FALSE(four.IsPriceEAN());
    EXPECT_EQ(four.InputArticleNumber(), QStringLiteral("4711"));
    EXPECT_EQ(four.ArticleNumber(), QStringLiteral("4711"));
    EXPECT_EQ(four.RecId(), 1);
    EXPECT_EQ(std::llround(four.Weight() * 1000), 1234);
    const TKIVOEAN five = decode("2847113012345", "28", "29", true);
    EXPECT_EQ(five.ArticleNumber(), QStringLiteral("47113"));
    EXPECT_EQ(five.RecId(), 2);
    EXPECT_FALSE(decode("284711301234").IsWeightEAN()) << "12 characters";
    EXPECT_FALSE(decode("28471130123456").IsWeightEAN()) << "14 characters";
    // 4712 belongs to two articles and gives -2 with no record; 9999 below gives -1 for no match.
    const TKIVOEAN twice = decode("2847123012345");
    EXPECT_EQ(twice.ArticleNumber(), QStringLiteral("-2"));
    EXPECT_EQ(twice.RecId(), 0);
    EXPECT_EQ(decode("2899993012345").ArticleNumber(), QStringLiteral("-1"));
    EXPECT_EQ(decode("28471130x2345").Weight(), 0) << "a weight that is not digits";
    EXPECT_FALSE(decode("2847113012345", "", "").IsWeightEAN()) << "no prefix set";
}

TEST_F(KivoEan, PriceCodes)
{
    const TKIVOEAN p = decode("2947113012345");
    EXPECT_TRUE(p.IsPriceEAN());
    EXPECT_FALSE(p.IsWeightEAN());
    EXPECT_EQ(p.ArticleNumber(), QStringLiteral("4711"));
    EXPECT_EQ(std::llround(p.Price() * 100), 1234);
    // With the same prefix set for both kinds, the digits 01234 count as weight 1.234 and as price
    // 12.34.
    const TKIVOEAN both = decode("2747113012345", "27", "27");
    EXPECT_TRUE(both.IsWeightEAN());
    EXPECT_TRUE(both.IsPriceEAN());
    EXPECT_EQ(std::llround(both.Weight() * 1000), 1234);
    EXPECT_EQ(std::llround(both.Price() * 100), 1234);
}

TEST_F(KivoEan, PressCodes)
{
    // The first row reads as 419 | 47113 | 6789 | 0: article 47113, price 67.89. In these rows 419
    // and 439 give VAT code 2, 414 and 434 code 1, and 439 and 434 also set the age limit.
    struct Case
    {
        const char *input;
        bool magazine, age;
        qint32 vat;
        const char *article;
        double price;
    } cases[] = {
        {"4194711367890", true, false, 2, "47113", 67.89},
        {"4144711302505", true, false, 1, "47113", 2.50},
        {"4394711303000", true, true, 2, "47113", 3.00},
        {"4344711303000", true, true, 1, "47113", 3.00},
        {"419471130300012", true, false, 2, "47113", 3.00}, // an add-on behind the code
        {"4190", false, false, 0, "", 0},                   // a typed article number
        {"41947113x3000", false, false, 0, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        const TKIVOEAN e = decode(c.input);
        EXPECT_EQ(e.IsMagazine(), c.magazine);
        EXPECT_EQ(e.IsAgeRestricted(), c.age);
        EXPECT_EQ(e.VatId(), c.vat);
        EXPECT_EQ(e.ArticleNumber(), QString::fromLatin1(c.article));
        // Compared in whole cents, so binary rounding of the double cannot fail the test.
        EXPECT_EQ(std::llround(e.Price() * 100), std::llround(c.price * 100));
        EXPECT_FALSE(e.IsWeightEAN());
    }
    s_db->exec(QStringLiteral("UPDATE REGISTRY SET VAL_DOUBLE=5 WHERE MAINKEY='MAIN\\\\MWST' AND NAME='2'"));
    EXPECT_EQ(decode("4194711367890").VatId(), 0) << "no code with 7 %";
    // Restores the shared rate. The check above is an EXPECT, so this line runs even when it
    // fails; an ASSERT would return first.
    s_db->exec(QStringLiteral("UPDATE REGISTRY SET VAL_DOUBLE=7 WHERE MAINKEY='MAIN\\\\MWST' AND NAME='2'"));
}

} // namespace
