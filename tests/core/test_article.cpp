// Article pricing, stock, part lists and the statistics after a booking, against the private server with the
// price fixture: one table of price cases (customer prices, special prices, graduated tiers, price levels, gross
// and net, discount groups), the gross rounding step, stock moves with their history rows, run-out articles,
// part-list sub-positions, variants, copies, order statistics and the open-items list.
#include "core/kivoarticle.h"
#include "core/kivoclients.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/monitor.h"
#include "platform/db/query.h"
#include "tests/support/testdb.h"
#include "ui/tools/kivo_tools.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace kivo;
using kivo::test::TestDatabase;

// Readable failure output for texts.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Prices are compared in thousandths (level 0 discount-group prices carry three decimals).
qint64 mills(double v)
{
    // Whole numbers compare exactly where doubles may differ in the last bits: 42.536 becomes
    // 42536. Two prices that differ by less than half a thousandth can count as equal.
    return tools::RoundAwayFromZero(v * 1000.0);
}

// Works on two routes to one database: the code under test uses m_conn, while value() and exec()
// prepare and check rows through s_db. The database is not reset between tests, so a test puts
// back fixture rows that others rely on, or uses ids of its own.
class ArticleTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dirs = new QTemporaryDir;
        qputenv("KIVO_COMMON_DOCUMENTS", (s_dirs->path() + QStringLiteral("/documents")).toUtf8());
        qputenv("KIVO_COMMON_APPDATA", (s_dirs->path() + QStringLiteral("/appdata")).toUtf8());
        // The scripts are listed with the base data first and the price data second.
        s_db = new TestDatabase(QStringLiteral("article"),
                                {QStringLiteral("fixtures/base.sql"), QStringLiteral("fixtures/pricing.sql")});
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        delete s_dirs;
    }
    void SetUp() override
    {
        m_conn = std::make_unique<db::Connection>();
        m_conn->SetParams(s_db->connectParams());
        // Clients takes the plain pointer of a connection that is not open yet; LoadBaseSettings
        // has to wait until Connect is through.
        m_clients = std::make_unique<TKIVOClients>(m_conn.get());
        m_conn->Connect();
        m_clients->LoadBaseSettings();
        // This name is expected in GEAND_NAME of the history rows, so changing it breaks the stock
        // tests.
        m_clients->Settings.ActiveUserName = QStringLiteral("Klaus Becker");
    }
    void TearDown() override
    {
        // Clients uses the connection through a plain pointer and must be gone before it.
        m_clients.reset();
        m_conn.reset();
    }

    static QVariant value(const QString &sql) { return s_db->scalar(sql); }
    static void exec(const QString &sql) { s_db->exec(sql); }
    static qint32 insertId(const QString &insert)
    {
        exec(insert);
        // LAST_INSERT_ID counts per connection, so the insert and this query must both go through
        // s_db. Reading it through m_conn would not give the new id.
        return value(QStringLiteral("SELECT LAST_INSERT_ID()")).toInt();
    }

    static QTemporaryDir *s_dirs;
    static TestDatabase *s_db;
    std::unique_ptr<db::Connection> m_conn;
    std::unique_ptr<TKIVOClients> m_clients;
};

QTemporaryDir *ArticleTest::s_dirs = nullptr;
TestDatabase *ArticleTest::s_db = nullptr;

// ---- price finding --------------------------------------------------------------------------------------------

struct PriceCase
{
    const char *what;
    qint32 article;
    // -1 stands for a sale without a customer.
    qint32 customer;
    // Level 0 is the purchase price and 1 to 5 are selling prices. A higher level is priced like
    // 5: level 7 at quantity 10 gives 12.00 less 10 %, so 10.80.
    qint32 level;
    bool gross;
    double quantity;
    double price;
    // Tells whether a special price undercut the price found before it. It stays true when a tier
    // or discount group then goes lower still, as for article 124: special 18.00, final 17.10.
    bool action;
};

// Article data are in db/fixtures/pricing.sql.
const PriceCase kPriceCases[] = {
    // level prices and graduated tiers (101: 5 % from 5, 10 % from 10, 0 % from 20, 20 % from 50)
    {"level 1 list price", 101, -1, 1, false, 1, 20.00, false},
    {"below the first tier", 101, -1, 1, false, 4, 20.00, false},
    {"exactly at tier 2", 101, -1, 1, false, 5, 19.00, false},
    {"just below tier 3", 101, -1, 1, false, 9.999, 19.00, false},
    {"exactly at tier 3", 101, -1, 1, false, 10, 18.00, false},
    {"tier 4 reached with 0 % falls back to tier 3", 101, -1, 1, false, 20, 18.00, false},
    {"tier 5", 101, -1, 1, false, 50, 16.00, false},
    {"quantity 0 has no graduated price", 101, -1, 1, false, 0, 20.00, false},
    {"tiers apply to the level price of level 2", 101, -1, 2, false, 10, 16.20, false},
    {"level 4", 101, -1, 4, false, 1, 14.00, false},
    {"level 5", 101, -1, 5, false, 1, 12.00, false},
    {"levels above 5 use VK5", 101, -1, 7, false, 10, 10.80, false},
    {"level 0 is the purchase price without tiers", 101, -1, 0, false, 10, 10.00, false},
    {"level 0 gross converts the purchase price", 101, -1, 0, true, 1, 11.90, false},
    {"gross tiers use the gross level price", 101, -1, 1, true, 10, 21.42, false},
    {"gross level 3", 101, -1, 3, true, 1, 19.04, false},
    // customer prices
    {"customer price is never combined with tiers", 101, 1, 1, false, 50, 15.00, false},
    {"customer price gross", 101, 1, 1, true, 1, 17.85, false},
    {"customer price 0 counts as none", 101, 2, 1, false, 10, 18.00, false},
    {"customer without price rows", 101, 3, 1, false, 1, 20.00, false},
    {"level 0 takes the customer's type-5 row", 101, 1, 0, false, 1, 9.00, false},
    {"level 0 type-5 row gross", 101, 1, 0, true, 1, 10.71, false},
    // special prices (102: 8.00 / 8.50 / 0 / 8.50 / 7.00 net, valid around today)
    {"special price undercuts level 1", 102, -1, 1, false, 1, 8.00, true},
    {"special price gross", 102, -1, 1, true, 1, 9.52, true},
    {"special price of level 2", 102, -1, 2, false, 1, 8.50, true},
    {"special price 0 never applies", 102, -1, 3, false, 1, 9.50, false},
    {"special price of level 5", 102, -1, 5, false, 1, 7.00, true},
    {"special price above the purchase price at level 0", 102, -1, 0, false, 1, 5.00, false},
    {"graduated price below the special price keeps the action flag", 102, -1, 1, false, 10, 7.00, true},
    {"gross graduated price below the gross special price", 102, -1, 1, true, 10, 8.33, true},
    {"special price undercuts a customer price", 102, 1, 1, false, 1, 8.00, true},
    {"special price undercuts a customer price, gross", 102, 1, 1, true, 1, 9.52, true},
    {"customer price below the special price", 102, 2, 1, false, 1, 7.00, false},
    {"special price valid until today", 103, -1, 1, false, 1, 4.00, true},
    {"special price ended yesterday", 104, -1, 1, false, 1, 5.00, false},
    {"special price starting tomorrow", 105, -1, 1, false, 1, 5.00, false},
    {"special price without end date", 106, -1, 1, false, 1, 5.00, false},
    {"two special-price rows", 107, -1, 1, false, 1, 5.00, false},
    {"special price equal to the price", 108, -1, 1, false, 1, 5.00, false},
    {"special price equal to the gross price", 108, -1, 1, true, 1, 5.95, false},
    // discount groups (109, group RG1)
    {"discount group: 10 % then 5 %", 109, -1, 1, false, 1, 85.50, false},
    {"discount group gross, half a cent away from zero", 109, -1, 1, true, 1, 101.75, false},
    {"discount group of level 2", 109, -1, 2, false, 1, 64.00, false},
    {"no discount-group row for level 3", 109, -1, 3, false, 1, 70.00, false},
    {"no discount group from level 5", 109, -1, 5, false, 1, 60.00, false},
    {"discount group at level 0 to three decimals", 109, -1, 0, false, 1, 42.536, false},
    {"discount group at level 0, gross", 109, -1, 0, true, 1, 50.62, false},
    {"customer price 0: the discount group applies", 109, 1, 1, false, 1, 85.50, false},
    {"customer price is never discounted", 109, 2, 1, false, 1, 95.00, false},
    // discount group after a special price (124: level 20.00, special 18.00 / 15.00, RG1 10 % + 5 % / 20 %)
    {"discounted price below the special price keeps the action flag", 124, -1, 1, false, 1, 17.10, true},
    {"special price undercuts the discounted price", 124, -1, 2, false, 1, 15.00, true},
    {"gross: the discounted net price is converted after the special price", 124, -1, 1, true, 1, 20.35, true},
    {"customer price of an article with no other price row", 110, 1, 1, false, 1, 0.80, false},
    {"a customer's selling price is not his purchase price", 110, 1, 0, false, 1, 1.00, false},
};

// The order of the steps shows in the results. Gross tiers start from the gross price: 20.00 net
// is 23.80 gross, and 10 % off gives 21.42. Group discounts work on the net price and are
// converted last: 20.00 less 10 % and 5 % is 17.10, times 1.19 is 20.349, so 20.35.
TEST_F(ArticleTest, FindsThePriceOfEveryCase)
{
    // One object prices all the cases in turn, so a price or flag kept from the case before would
    // show up as a failure.
    TKIVOArticle article(*m_clients);
    article.SetSQL(TKIVOArticle::BasicPriceSql());
    for (const PriceCase &c : kPriceCases) {
        SCOPED_TRACE(c.what);
        article.SetArticleId(c.article);
        // No case expects -1, so a call that answers true without writing the price is noticed.
        double price = -1;
        ASSERT_TRUE(article.GetPrice(c.customer, c.level, c.gross, c.quantity, price));
        EXPECT_EQ(mills(price), mills(c.price));
        EXPECT_EQ(article.IsActionPrice(), c.action);
    }
}

// Both an unset article (-1) and an id without a row answer false and leave the caller's price as
// it was. GetSpecialPrice behaves differently and sets its outputs to 0 on failure.
TEST_F(ArticleTest, NoPriceWithoutArticle)
{
    TKIVOArticle article(*m_clients, -1);
    article.SetSQL(TKIVOArticle::BasicPriceSql());
    double price = 3.21;
    EXPECT_FALSE(article.GetPrice(-1, 1, false, 1, price));
    EXPECT_EQ(price, 3.21);
    article.SetArticleId(999999);
    EXPECT_FALSE(article.GetPrice(-1, 1, false, 1, price));
    EXPECT_EQ(price, 3.21);
}

// Article 102 has a valid special price and 101 has none. The flag belongs to the last pricing, so
// a caller must read it before pricing the next article.
TEST_F(ArticleTest, ActionFlagIsResetByTheNextPricing)
{
    TKIVOArticle article(*m_clients, 102);
    article.SetSQL(TKIVOArticle::BasicPriceSql());
    double price = 0;
    ASSERT_TRUE(article.GetPrice(-1, 1, false, 1, price));
    EXPECT_TRUE(article.ActionPrice());
    article.SetArticleId(101);
    ASSERT_TRUE(article.GetPrice(-1, 1, false, 1, price));
    EXPECT_FALSE(article.ActionPrice());
}

TEST_F(ArticleTest, SpecialTextCarriesTheEndDate)
{
    TKIVOArticle article(*m_clients, 102);
    double price = 0, discount = 0;
    ASSERT_TRUE(article.GetSpecialPrice(1, price, discount));
    EXPECT_EQ(price, 8.0);
    EXPECT_EQ(discount, 3.0);
    // With no text in the registry, both texts fall back to the same default.
    EXPECT_EQ(article.SpecialItemText(), QStringLiteral("- Aktionspreis -"));
    EXPECT_EQ(article.SpecialItemSearchText(), QStringLiteral("- Aktionspreis -"));

    // With a text set, %DATUM% is replaced by the end date of the special price that was read
    // last. The search text is only "Aktion ", so it does not depend on the date.
    ASSERT_TRUE(m_clients->setRegValue(QStringLiteral("MAIN\\BELEGE"), QStringLiteral("AKTIONS_POS_TEXT"),
                                       QStringLiteral("Aktion bis %DATUM%"), false));
    ASSERT_TRUE(article.GetSpecialPrice(5, price, discount));
    EXPECT_EQ(price, 7.0);
    // The expected date is worked out from today, because the special prices in the fixture are
    // valid around the current day.
    const QString end = QDate::currentDate().addDays(10).toString(QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(article.SpecialItemText(), QStringLiteral("Aktion bis ") + end);
    EXPECT_EQ(article.SpecialItemSearchText(), QStringLiteral("Aktion "));
    // The suite shares the registry, so the text is removed again to give later tests the default.
    exec(QStringLiteral("DELETE FROM REGISTRY WHERE NAME = 'AKTIONS_POS_TEXT'"));

    article.SetArticleId(104);
    // Starting from 1 proves that a failed lookup really writes 0 to both outputs. The special
    // price of article 104 ended yesterday.
    price = discount = 1;
    EXPECT_FALSE(article.GetSpecialPrice(1, price, discount));
    EXPECT_EQ(price, 0.0);
    EXPECT_EQ(discount, 0.0);
}

// One operation (a scan) reads the article's price rows once; nothing read before it or kept from it is used by
// another: a special price changed in between is seen by the next operation.
TEST_F(ArticleTest, ReadScopeReadsOnceAndForgetsAtItsEnd)
{
    // Lowers PREIS, the level 1 special price, by 1.00 in the table, behind the back of the
    // article object. Level 5 keeps its own 7.00.
    const QString lower = QStringLiteral(
        "UPDATE ARTIKEL_PREIS SET PREIS = PREIS - 1 WHERE ARTIKEL_ID = 102 AND PREIS_TYP = 6 AND ADRESS_ID = -99");
    TKIVOArticle article(*m_clients, 102);
    article.SetSQL(TKIVOArticle::BasicPriceSql());
    double before = 0;
    ASSERT_TRUE(article.GetPrice(-1, 1, false, 1, before));
    ASSERT_TRUE(article.IsActionPrice());
    EXPECT_EQ(mills(before), mills(8.0));
    exec(lower);
    {
        // The table goes from 8.00 to 7.00 before the scope and to 6.00 inside it. The scope sees
        // 7.00 throughout: it drops what was read earlier, then holds on to its own first read.
        // The closing brace ends it, and the next pricing finds 6.00.
        TKIVOArticleReadScope scan(article);
        double first = 0, second = 0, level5 = 0;
        ASSERT_TRUE(article.GetPrice(-1, 1, false, 1, first)); // what was read before the scope is not used
        EXPECT_EQ(mills(first), mills(7.0));
        exec(lower);
        ASSERT_TRUE(article.GetPrice(-1, 1, false, 1, second)); // read once within the scope
        EXPECT_EQ(mills(second), mills(7.0));
        ASSERT_TRUE(article.GetPrice(-1, 5, false, 1, level5)); // another level from the same rows
        EXPECT_EQ(mills(level5), mills(7.0));
        EXPECT_TRUE(article.IsActionPrice());
    }
    double after = 0;
    ASSERT_TRUE(article.GetPrice(-1, 1, false, 1, after));
    EXPECT_EQ(mills(after), mills(6.0));
    // Undoes the two reductions of 1.00, since the price table tests expect 8.00 for this article.
    exec(QStringLiteral(
        "UPDATE ARTIKEL_PREIS SET PREIS = PREIS + 2 WHERE ARTIKEL_ID = 102 AND PREIS_TYP = 6 AND ADRESS_ID = -99"));
}

// The special-price and graduated-price rows for all customers are read only for an article whose price rows
// (one row per type and customer in the price query) hold such a row: the others have none to read. The prices
// are those of the price table above either way.
TEST_F(ArticleTest, PriceRowsForAllCustomersAreReadOnlyWhereThePriceQueryHoldsThem)
{
    // These are pieces of the SQL text as the monitor records it, so the blanks count: the first
    // has none around the equals sign, the second has. Reformatting either query makes the search
    // miss it.
    const QString special = QStringLiteral("PREIS_TYP=6 AND ADRESS_ID=-99");
    const QString graduated = QStringLiteral("PREIS_TYP = 3 AND ADRESS_ID = -99");
    for (const PriceCase &c : kPriceCases) {
        SCOPED_TRACE(c.what);
        // A folder and monitor for each case keep the trace down to the statements of a single
        // pricing.
        QTemporaryDir dir;
        db::SqlMonitor monitor;
        monitor.setFileName(dir.filePath(QStringLiteral("monitor.txt")));
        monitor.setActive(true);
        m_conn->SetMonitor(&monitor);
        TKIVOArticle article(*m_clients, c.article);
        article.SetSQL(TKIVOArticle::BasicPriceSql());
        double price = -1;
        const bool priced = article.GetPrice(c.customer, c.level, c.gross, c.quantity, price);
        // The monitor is taken off before the first assertion. A failed ASSERT leaves the function
        // and destroys the monitor, and the connection must not still point to it then.
        m_conn->SetMonitor(nullptr);
        monitor.setActive(false);
        ASSERT_TRUE(priced);
        EXPECT_EQ(mills(price), mills(c.price));
        QFile f(monitor.fileName());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString trace = QString::fromUtf8(f.readAll());
        // Counts the rows through s_db, which the monitor does not watch, so the check itself
        // leaves nothing in the trace.
        const auto rows = [&](int type) {
            return value(QStringLiteral("SELECT COUNT(*) FROM ARTIKEL_PREIS WHERE ARTIKEL_ID=%1 AND PREIS_TYP=%2 AND "
                                        "ADRESS_ID=-99")
                             .arg(c.article)
                             .arg(type))
                .toInt();
        };
        // This holds in both directions and whatever the level or quantity: rows of type 6 must be
        // read when they exist and must not be asked for when they do not.
        EXPECT_EQ(trace.contains(special), rows(6) > 0);
        // a customer price (type 3, type 5 for the purchase price) ends the pricing before the graduated price,
        // which the purchase price never has
        const bool customerPrice =
            value(QStringLiteral("SELECT COUNT(*) FROM ARTIKEL_PREIS WHERE ARTIKEL_ID=%1 AND PREIS_TYP=%2 AND "
                                 "ADRESS_ID=%3 AND PREIS<>0")
                      .arg(c.article)
                      .arg(c.level != 0 ? 3 : 5)
                      .arg(c.customer))
                .toInt() > 0;
        // The graduated rows are expected only when each condition holds: no customer price, a
        // selling level, existing rows of type 3 and a quantity other than 0.
        EXPECT_EQ(trace.contains(graduated), !customerPrice && c.level >= 1 && rows(3) > 0 && c.quantity != 0);
    }
}

TEST_F(ArticleTest, GrossConversionRoundsToTheRoundingStep)
{
    struct Case
    {
        // The step in cents. With step 5, 1.00 net at 19 % is 119 cents, which is 23.8 steps, so
        // 24 steps or 1.20. Values of 0 and below count as 1.
        qint32 unit;
        // Index into the VAT table. Codes outside the table, such as 7 and -1, get the rate of
        // code 0, here 5 %, so 1.00 becomes 1.05.
        qint32 code;
        double net;
        // Halves round away from zero, for negative amounts too: 85.50 at 19 % is 101.745 and
        // becomes 101.75, and -1.00 at step 5 becomes -1.20.
        double gross;
    };
    // rates of codes 0..3 for this test: 5, 19, 7, 10
    const Case cases[] = {
        {1, 1, 1.00, 1.19},   {5, 1, 1.00, 1.20}, {1, 2, 1.00, 1.07},  {1, 0, 1.00, 1.05},
        {1, 3, 1.00, 1.10},   {1, 7, 1.00, 1.05}, {1, -1, 1.00, 1.05}, {10, 1, 2.10, 2.50},
        {5, 1, -1.00, -1.20}, {0, 1, 1.00, 1.19}, {-5, 1, 1.00, 1.19}, {1, 1, 85.50, 101.75},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("unit %1, code %2, net %3").arg(c.unit).arg(c.code).arg(c.net).toStdString());
        // Step and rates are set before the article object is created, so the result does not
        // depend on when it reads them.
        m_clients->Settings.GrossRounding = c.unit;
        m_clients->Settings.VatTable = {5, 19, 7, 10};
        TKIVOArticle article(*m_clients);
        EXPECT_EQ(article.RoundUnit(), c.unit > 0 ? c.unit : 1);
        EXPECT_EQ(mills(article.GetGrossPrice(c.code, c.net)), mills(c.gross));
    }
}

// The stored gross price of 1.19 would turn into 1.20 if it also went through the step of 5 cents,
// so the second half shows that it is left alone.
TEST_F(ArticleTest, RoundingStepAppliesToConvertedPricesOnly)
{
    m_clients->Settings.GrossRounding = 5;
    TKIVOArticle article(*m_clients, 110);
    article.SetSQL(TKIVOArticle::BasicPriceSql());
    double price = 0;
    ASSERT_TRUE(article.GetPrice(-1, 0, true, 1, price)); // EK 1.00 -> 119 cents -> 24 steps of 5
    EXPECT_EQ(mills(price), mills(1.20));
    ASSERT_TRUE(article.GetPrice(-1, 1, true, 1, price)); // the stored gross price stands
    EXPECT_EQ(mills(price), mills(1.19));
}

// ---- stock ----------------------------------------------------------------------------------------------------

TEST_F(ArticleTest, SetStockChangesTheStoredStock)
{
    TKIVOArticle article(*m_clients, 111);
    // SetStock takes the quantity that leaves the stock: from 5, selling 2 leaves 3, and a return
    // of -2 leaves 7.
    for (const auto &[quantity, left] : {std::pair{2.0, 3.0}, std::pair{-2.0, 7.0}}) {
        exec(QStringLiteral("UPDATE ARTIKEL SET MENGE_AKT = 5 WHERE REC_ID = 111"));
        article.SetStock(quantity);
        double stock = 0;
        ASSERT_TRUE(article.GetStock(stock));
        EXPECT_EQ(stock, left);
    }

    // With the shop update switched on, a change of stock also marks the article for the shop.
    article.SetIsShopUpdate(true);
    article.SetStock(1);
    EXPECT_EQ(value(QStringLiteral("SELECT SHOP_CHANGE_FLAG FROM ARTIKEL WHERE REC_ID = 111")).toInt(), 1);

    // An object without an article reads as false with stock 0 and ignores a change. An id that
    // has no row is an error instead and throws, as shown below.
    TKIVOArticle none(*m_clients, -1);
    double stock = 5;
    EXPECT_FALSE(none.GetStock(stock));
    EXPECT_EQ(stock, 0.0);
    none.SetStock(3); // nothing to change

    TKIVOArticle missing(*m_clients, 999999);
    // Written out with try and catch because the message text is checked too, which EXPECT_THROW
    // cannot do.
    try {
        missing.SetStock(1);
        FAIL() << "no exception";
    } catch (const EKIVOException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Fehler beim Lesen des Artikelbestands"));
    }
}

// A history row keeps the stock before the move and the booked quantity with its sign turned. From
// 5, selling 2 writes 5 and -2 and leaves 3; the return of 1 then writes 3 and +1 and leaves 4.
TEST_F(ArticleTest, StockMoveWritesItsHistoryRow)
{
    exec(QStringLiteral("UPDATE ARTIKEL SET MENGE_AKT = 5 WHERE REC_ID = 111"));
    exec(QStringLiteral("DELETE FROM ARTIKEL_HISTORIE WHERE ARTIKEL_ID = 111"));
    TKIVOArticle article(*m_clients, 111);
    // The start time is moved back, here and again at the comparison, so that a timestamp stored
    // in whole seconds does not seem to lie before the test began.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    article.UpdateArticleStock(25, QStringLiteral("000123"), 2, 4711, QStringLiteral("Verkauf"));
    article.UpdateArticleStock(32, QStringLiteral("000124"), -1, 4712, QString());

    EXPECT_EQ(value(QStringLiteral("SELECT MENGE_AKT FROM ARTIKEL WHERE REC_ID = 111")).toDouble(), 4.0);
    db::Query rows(m_conn.get());
    rows.SQL().SetText(QStringLiteral("SELECT * FROM ARTIKEL_HISTORIE WHERE ARTIKEL_ID = 111 ORDER BY REC_ID"));
    rows.Open();
    ASSERT_EQ(rows.RecordCount(), 2);
    EXPECT_EQ(rows.FieldByName(QStringLiteral("QUELLE")).AsInteger(), 25);
    // The number text depends on the source: 25 puts "Kassebon" before it, while 2 further down
    // puts "Lieferschein".
    EXPECT_EQ(rows.FieldByName(QStringLiteral("QUELLE_STR")).AsString(), QStringLiteral("Kassebon 000123"));
    EXPECT_EQ(rows.FieldByName(QStringLiteral("MENGE_LAGER")).AsFloat(), 5.0);
    EXPECT_EQ(rows.FieldByName(QStringLiteral("MENGE_GEBUCHT")).AsFloat(), -2.0);
    EXPECT_EQ(rows.FieldByName(QStringLiteral("JID")).AsInteger(), 4711);
    EXPECT_EQ(rows.FieldByName(QStringLiteral("INFO")).AsString(), QStringLiteral("Verkauf"));
    EXPECT_EQ(rows.FieldByName(QStringLiteral("GEAND_NAME")).AsString(), QStringLiteral("Klaus Becker"));
    EXPECT_GE(rows.FieldByName(QStringLiteral("GEAND")).AsDateTime(), before.addSecs(-1));
    rows.Next();
    EXPECT_EQ(rows.FieldByName(QStringLiteral("QUELLE")).AsInteger(), 32);
    EXPECT_EQ(rows.FieldByName(QStringLiteral("MENGE_LAGER")).AsFloat(), 3.0);
    EXPECT_EQ(rows.FieldByName(QStringLiteral("MENGE_GEBUCHT")).AsFloat(), 1.0);

    // a delivery note names its number so
    ASSERT_TRUE(article.WriteStockHistory(2, QStringLiteral("LS-7"), -1, 9, QString()));
    EXPECT_EQ(value(QStringLiteral("SELECT QUELLE_STR FROM ARTIKEL_HISTORIE WHERE ARTIKEL_ID = 111 AND QUELLE = 2"))
                  .toString(),
              QStringLiteral("Lieferschein LS-7"));
    // Without an article, the history call answers false rather than throwing.
    TKIVOArticle none(*m_clients, -1);
    EXPECT_FALSE(none.WriteStockHistory(25, QStringLiteral("1"), 1, 1, QString()));
}

// History row and stock change stand or fall together, whichever of the two fails. The first
// object fails at the history insert, the second at reading the stock.
TEST_F(ArticleTest, StockNeverMovesWithoutItsHistoryRow)
{
    exec(QStringLiteral("UPDATE ARTIKEL SET MENGE_AKT = 5 WHERE REC_ID = 111"));
    exec(QStringLiteral("DELETE FROM ARTIKEL_HISTORIE WHERE ARTIKEL_ID IN (111, 999999)"));
    TKIVOArticle article(*m_clients, 111);
    // source 300 does not fit the history row: the insert fails and the stock stays
    EXPECT_THROW(article.UpdateArticleStock(300, QStringLiteral("000125"), 2, 1, QString()), db::DbError);
    EXPECT_EQ(value(QStringLiteral("SELECT MENGE_AKT FROM ARTIKEL WHERE REC_ID = 111")).toDouble(), 5.0);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ARTIKEL_HISTORIE WHERE ARTIKEL_ID = 111")).toInt(), 0);

    // an article whose stock cannot be read keeps no history row either
    TKIVOArticle missing(*m_clients, 999999);
    EXPECT_THROW(missing.UpdateArticleStock(25, QStringLiteral("000126"), 1, 1, QString()), EKIVOException);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ARTIKEL_HISTORIE WHERE ARTIKEL_ID = 999999")).toInt(), 0);
    // A transaction left open by the failure would take in later statements on this connection,
    // which could then be lost with it.
    EXPECT_FALSE(m_conn->InTransaction());
}

// Retirement needs the AUSLAUF or AUSGELAUFEN status, a stock of 0 or less and an article that is
// no part list. It then blocks the sale. NE_TYP AE turns into NE and E into N, each together with
// a block on purchases; another NE_TYP leaves both fields as they are.
TEST_F(ArticleTest, RetiresRunOutArticlesWithoutStock)
{
    struct Case
    {
        qint32 article;
        const char *noSale, *status, *noPurchase, *neType;
        // Only article 112, which has both a shop and a shop article id, ends with these two set.
        // Article 117 has a shop but no article id and stays at 0.
        int shopChange, shopVisible;
    };
    const Case cases[] = {
        {112, "Y", "AUSGELAUFEN", "Y", "NE", 1, 1}, // AUSLAUF, no stock, NE_TYP AE, shop article
        {113, "N", "AUSLAUF", "N", "E", 0, 0},      // one left in stock
        {114, "Y", "AUSGELAUFEN", "Y", "N", 0, 0},  // already AUSGELAUFEN, negative stock, NE_TYP E
        {115, "N", "AUSLAUF", "N", "E", 0, 0},      // a part list is never retired
        {116, "N", "", "N", "E", 0, 0},             // no delivery status
        {117, "Y", "AUSGELAUFEN", "N", "N", 0, 0},  // other NE_TYP, shop without article id
    };
    TKIVOArticle article(*m_clients);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.article);
        // The id comes as an argument, so the object, which was built without an article, can
        // serve all the cases.
        article.SetStockStatusExpire(c.article);
        db::Query row(m_conn.get());
        row.SQL().SetText(QStringLiteral("SELECT * FROM ARTIKEL WHERE REC_ID = :ID"));
        row.ParamByName(QStringLiteral("ID")).SetAsInteger(c.article);
        row.Open();
        EXPECT_EQ(row.FieldByName(QStringLiteral("NO_VK_FLAG")).AsString(), QString::fromUtf8(c.noSale));
        EXPECT_EQ(row.FieldByName(QStringLiteral("LIEFSTATUS")).AsString(), QString::fromUtf8(c.status));
        EXPECT_EQ(row.FieldByName(QStringLiteral("NO_EK_FLAG")).AsString(), QString::fromUtf8(c.noPurchase));
        EXPECT_EQ(row.FieldByName(QStringLiteral("NE_TYP")).AsString(), QString::fromUtf8(c.neType));
        EXPECT_EQ(row.FieldByName(QStringLiteral("SHOP_CHANGE_FLAG")).AsInteger(), c.shopChange);
        EXPECT_EQ(row.FieldByName(QStringLiteral("SHOP_VISIBLE")).AsInteger(), c.shopVisible);
    }
}

TEST_F(ArticleTest, LastSaleRetiresARunOutArticle)
{
    // The row starts with one piece in stock and the run-out status, so a single sale is enough to
    // empty it.
    exec(QStringLiteral("INSERT INTO ARTIKEL (REC_ID, ARTIKELTYP, ARTNUM, MENGE_AKT, LIEFSTATUS, NE_TYP, NO_VK_FLAG) "
                        "VALUES (140, 'N', '200140', 1, 'AUSLAUF', 'N', 'N')"));
    TKIVOArticle article(*m_clients, 140);
    article.UpdateArticleStock(25, QStringLiteral("000200"), 1, 1, QString());
    // The call judges the stock it finds, so it must follow the move that takes 1 down to 0.
    // Called first, it would see one piece left and leave the article on sale.
    article.SetStockStatusExpire(140);
    EXPECT_EQ(
        value(QStringLiteral("SELECT CONCAT(LIEFSTATUS, '/', NO_VK_FLAG) FROM ARTIKEL WHERE REC_ID = 140")).toString(),
        QStringLiteral("AUSGELAUFEN/Y"));
}

// The moves of a whole document in one go leave the rows that moving line by line leaves: the history rows with
// the stock before each move (fractional quantities, an article more than once, a return), the stock, and the
// retirement of a run-out article after the move that empties it (once).
TEST_F(ArticleTest, MovingADocumentAtOnceLeavesWhatMovingLineByLineLeaves)
{
    // Writes the same four articles twice, as 1001 to 1004 for the single moves and as 2001 to
    // 2004 for the joint move, so the two results can be compared side by side.
    for (const int base : {1000, 2000})
        exec(QStringLiteral("INSERT INTO ARTIKEL (REC_ID, ARTIKELTYP, ARTNUM, MENGE_AKT, LIEFSTATUS, NE_TYP, "
                            "NO_VK_FLAG, NO_EK_FLAG, SHOP_ID, SHOP_ARTIKEL_ID, SHOP_CHANGE_FLAG, SHOP_VISIBLE) VALUES "
                            "(%1 + 1, 'N', 'MV1', 1, 'AUSLAUF', 'AE', 'N', 'N', 1, 5, 0, 0), "
                            "(%1 + 2, 'N', 'MV2', 5, NULL, 'E', 'N', 'N', -1, -1, 0, 0), "
                            "(%1 + 3, 'N', 'MV3', 0, 'AUSGELAUFEN', 'E', 'N', 'N', -1, -1, 0, 0), "
                            "(%1 + 4, 'N', 'MV4', 2, 'AUSLAUF', 'X', 'N', 'N', -1, -1, 0, 0)")
                 .arg(base));
    // Article ids are relative to the base. Article 1 goes 1, 0.7, 0, -1 and retires at 0; article
    // 2 goes 5, 4.9, 4.7, 6.7; article 3 starts at 0 and ends at -1; article 4 keeps 1 and so
    // stays on sale.
    const QList<TKIVOStockMove> moves{{1, 0.3}, {2, 0.1}, {1, 0.7}, {2, 0.2}, {3, 1}, {1, 1}, {2, -2}, {4, 1}};

    TKIVOArticle article(*m_clients);
    article.SetIsShopUpdate(true);
    {
        // The single moves share one transaction, committed at the end, so the queries below
        // compare two finished documents.
        db::Transaction tx(*m_conn);
        for (const TKIVOStockMove &m : moves) {
            article.SetArticleId(1000 + m.ArticleId);
            // The history call takes the booked quantity, negative for a sale, while SetStock
            // takes the quantity sold. It also has to come first, because it records the stock
            // before the move.
            article.WriteStockHistory(25, QStringLiteral("000300"), -m.Quantity, 1300, QStringLiteral("Zeile"));
            article.SetStock(m.Quantity);
            // Runs after every single move and not once at the end, since retirement belongs to
            // the move that empties the stock.
            article.SetStockStatusExpire(1000 + m.ArticleId);
        }
        tx.Commit();
    }
    QList<TKIVOStockMove> atOnce = moves;
    // MoveStock takes the article ids from the list itself, so the relative ids become 2001 to
    // 2004 here.
    for (TKIVOStockMove &m : atOnce)
        m.ArticleId += 2000;
    // Journal ids 1300 and 2300 are base plus 300, which is how the history query below tells the
    // two documents apart.
    article.MoveStock(25, QStringLiteral("000300"), atOnce, 2300, QStringLiteral("Zeile"));
    EXPECT_FALSE(m_conn->InTransaction());

    // Turns the result into one text per row with the fields joined by bars, so whole tables can
    // be compared as lists.
    const auto rows = [&](const QString &sql) {
        QStringList out;
        db::Query r(m_conn.get());
        r.SQL().SetText(sql);
        r.Open();
        for (r.First(); !r.Eof(); r.Next()) {
            QStringList fields;
            // Floats are written with 17 significant digits, enough to tell any two doubles apart.
            // A small difference in how the fractions were summed up is therefore a failure too.
            for (int i = 0; i < r.FieldCount(); ++i)
                fields << (r.Fields(i).DataType() == db::FieldType::Float
                               ? QString::number(r.Fields(i).AsFloat(), 'g', 17)
                               : r.Fields(i).AsString());
            out << fields.join(u'|');
        }
        return out;
    };
    // The base is subtracted from the ids, so matching rows of both sets give equal text. One
    // arg() call fills every %1.
    const QString articles = QStringLiteral(
        "SELECT REC_ID - %1, MENGE_AKT, NO_VK_FLAG, IFNULL(LIEFSTATUS, '-'), NO_EK_FLAG, NE_TYP, SHOP_CHANGE_FLAG, "
        "SHOP_VISIBLE FROM ARTIKEL WHERE REC_ID BETWEEN %1 + 1 AND %1 + 4 ORDER BY REC_ID");
    const QString history =
        QStringLiteral("SELECT ARTIKEL_ID - %1, QUELLE, QUELLE_STR, MENGE_LAGER, MENGE_GEBUCHT, INFO, GEAND_NAME FROM "
                       "ARTIKEL_HISTORIE WHERE JID = %1 + 300 ORDER BY REC_ID");
    const QStringList lineByLine = rows(articles.arg(1000));
    EXPECT_EQ(rows(articles.arg(2000)), lineByLine);
    EXPECT_EQ(rows(history.arg(2000)), rows(history.arg(1000)));
    // Two empty lists would be equal as well, so the number of history rows is checked: one for
    // each of the eight moves.
    EXPECT_EQ(rows(history.arg(2000)).size(), moves.size());
    EXPECT_EQ(lineByLine.value(0), QStringLiteral("1|-1|Y|AUSGELAUFEN|Y|NE|1|1")) << "retired once, then sold on";
    EXPECT_EQ(lineByLine.value(2), QStringLiteral("3|-1|Y|AUSGELAUFEN|Y|N|1|0"));
    EXPECT_EQ(lineByLine.value(3).section(u'|', 0, 3), QStringLiteral("4|1|N|AUSLAUF"));

    // a move of an article without a row writes nothing of the document
    const double before = value(QStringLiteral("SELECT MENGE_AKT FROM ARTIKEL WHERE REC_ID = 2002")).toDouble();
    // The first move is valid and only the second names a missing article, so this shows that work
    // already done for the document is taken back.
    EXPECT_THROW(article.MoveStock(25, QStringLiteral("000301"), {{2002, 1}, {999999, 1}}, 2301, QString()),
                 EKIVOException);
    EXPECT_EQ(value(QStringLiteral("SELECT MENGE_AKT FROM ARTIKEL WHERE REC_ID = 2002")).toDouble(), before);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ARTIKEL_HISTORIE WHERE JID = 2301")).toInt(), 0);
    EXPECT_FALSE(m_conn->InTransaction());
}

TEST_F(ArticleTest, StockInfoOfStockedArticleTypes)
{
    exec(QStringLiteral("DELETE FROM ARTIKEL_BDATEN WHERE ARTIKEL_ID IN (1, 141)"));
    // Source 26 gives the ordered quantity of 7. Source 19 is summed over its months, 3 + 2
    // reserved for sale and 1 + 4 for orders, so 5 each. The row of source 13 must not enter any
    // figure, which its 9s would reveal.
    exec(QStringLiteral("INSERT INTO ARTIKEL_BDATEN (ARTIKEL_ID, QUELLE, JAHR, MONAT, SUM_MENGE, SUM_AU_MENGE) VALUES "
                        "(1, 26, 0, 0, 7, 0), (1, 19, 2024, 1, 3, 1), (1, 19, 2024, 2, 2, 4), (1, 13, 0, 0, 9, 9)"));
    exec(QStringLiteral("INSERT INTO ARTIKEL (REC_ID, ARTIKELTYP, ARTNUM, MENGE_AKT) VALUES (141, 'L', '200141', 3)"));
    TKIVOArticle article(*m_clients, 1);
    article.SetStockInfo();
    const TKIVOStockInfo &info = article.StockInfo();
    EXPECT_TRUE(info.IsStockInfo);
    // The expected value is read from the table, as this stock belongs to the base data and is not
    // set by the test.
    EXPECT_EQ(info.StockQuantity, value(QStringLiteral("SELECT MENGE_AKT FROM ARTIKEL WHERE REC_ID = 1")).toDouble());
    EXPECT_EQ(info.OrderedQuantity, 7.0);
    EXPECT_EQ(info.ReservedSaleQuantity, 5.0);
    EXPECT_EQ(info.ReservedOrderQuantity, 5.0);

    article.SetArticleId(141); // a type without stock figures clears them
    // Runs on the object that still holds the figures of article 1, so it shows that old values
    // are cleared and not just left unread.
    article.SetStockInfo();
    EXPECT_FALSE(article.StockInfo().IsStockInfo);
    EXPECT_EQ(article.StockInfo().StockQuantity, 0.0);
}

// ---- part lists -----------------------------------------------------------------------------------------------

class PartListTest : public ArticleTest
{
protected:
    qint32 newReceipt()
    {
        return insertId(QStringLiteral("INSERT INTO JOURNAL (QUELLE, QUELLE_SUB, TERM_ID, ADDR_ID, VRENUM) "
                                       "VALUES (13, 2, 1, 1, 'B-1')"));
    }
    // A top of -1 makes a line of its own; otherwise the new line is a sub-position of the line
    // with that id.
    qint32 newLine(qint32 journal, qint32 article, double quantity, qint32 top = -1)
    {
        return insertId(
            QStringLiteral("INSERT INTO JOURNALPOS (JOURNAL_ID, QUELLE, QUELLE_SUB, TOP_POS_ID, ARTIKELTYP, "
                           "ARTIKEL_ID, MENGE, EPREIS) VALUES (%1, 13, 2, %2, 'S', %3, %4, 2.99)")
                .arg(journal)
                .arg(top)
                .arg(article)
                .arg(quantity));
    }
    // "article:quantity" of the sub-positions of a line, in article order
    QString subPositions(qint32 line)
    {
        // With no sub-position, GROUP_CONCAT gives NULL, which turns into an empty string.
        return value(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(ARTIKEL_ID, ':', MENGE) ORDER BY ARTIKEL_ID) "
                                    "FROM JOURNALPOS WHERE TOP_POS_ID = %1")
                         .arg(line))
            .toString();
    }
    // Answers 0 when the line has no such sub-position.
    qint32 subPosition(qint32 line, qint32 article)
    {
        return value(QStringLiteral("SELECT REC_ID FROM JOURNALPOS WHERE TOP_POS_ID = %1 AND ARTIKEL_ID = %2")
                         .arg(line)
                         .arg(article))
            .toInt();
    }
};

// Article 6 holds two of article 1 and one of article 3. Component quantities are multiplied by
// the quantity of the line, so 3 sets give 6 and 3.
TEST_F(PartListTest, InsertsTheComponentsAsSubPositions)
{
    const qint32 journal = newReceipt();
    const qint32 line = newLine(journal, 6, 3);
    TKIVOArticle article(*m_clients);
    ASSERT_TRUE(article.InsertPartListArticle(journal, line, 6, 1, 13, 3, QStringLiteral("B-1")));
    EXPECT_EQ(subPositions(line), QStringLiteral("1:6,3:3"));

    db::Query row(m_conn.get());
    row.SQL().SetText(QStringLiteral("SELECT * FROM JOURNALPOS WHERE TOP_POS_ID = :TOP AND ARTIKEL_ID = 1"));
    row.ParamByName(QStringLiteral("TOP")).SetAsInteger(line);
    row.Open();
    ASSERT_EQ(row.RecordCount(), 1);
    EXPECT_EQ(row.FieldByName(QStringLiteral("JOURNAL_ID")).AsInteger(), journal);
    EXPECT_EQ(row.FieldByName(QStringLiteral("QUELLE")).AsInteger(), 13);
    // The 2 is not passed to the call; newReceipt() and newLine() stored it in the header and in
    // the line above.
    EXPECT_EQ(row.FieldByName(QStringLiteral("QUELLE_SUB")).AsInteger(), 2);
    EXPECT_EQ(row.FieldByName(QStringLiteral("ADDR_ID")).AsInteger(), 1);
    EXPECT_EQ(row.FieldByName(QStringLiteral("VRENUM")).AsString(), QStringLiteral("B-1"));
    EXPECT_EQ(row.FieldByName(QStringLiteral("ARTIKELTYP")).AsString(), QStringLiteral("N"));
    EXPECT_EQ(row.FieldByName(QStringLiteral("ARTNUM")).AsString(), QStringLiteral("100001"));
    EXPECT_EQ(row.FieldByName(QStringLiteral("BARCODE")).AsString(), QStringLiteral("4000000000013"));
    EXPECT_EQ(row.FieldByName(QStringLiteral("MATCHCODE")).AsString(), QStringLiteral("MINERALWASSER"));
    EXPECT_EQ(row.FieldByName(QStringLiteral("BEZEICHNUNG")).AsString(), QStringLiteral("Mineralwasser still 1,0 l"));
    EXPECT_EQ(row.FieldByName(QStringLiteral("ME_EINHEIT")).AsString(), QStringLiteral("Stück"));
    EXPECT_EQ(row.FieldByName(QStringLiteral("POSITION")).AsInteger(), 0);
    // Components carry no price, so the amount stays with the line above them.
    EXPECT_EQ(row.FieldByName(QStringLiteral("EPREIS")).AsFloat(), 0.0);
    EXPECT_EQ(row.FieldByName(QStringLiteral("GPREIS")).AsFloat(), 0.0);

    // Takes the new total quantity of the line and not the difference: 5 sets give 10 and 5.
    ASSERT_TRUE(article.UpdatePartListArticle(journal, line, 6, 5));
    EXPECT_EQ(subPositions(line), QStringLiteral("1:10,3:5"));
}

// Article 118 holds one of article 4 and two of article 6, which is a part list itself. Inserting
// covers one level for each call, while updating follows the levels that exist.
TEST_F(PartListTest, NestedPartListsAreUpdatedAllTheWayDown)
{
    const qint32 journal = newReceipt();
    const qint32 line = newLine(journal, 118, 1);
    TKIVOArticle article(*m_clients);
    ASSERT_TRUE(article.InsertPartListArticle(journal, line, 118, 1, 13, 1, QStringLiteral("B-1")));
    EXPECT_EQ(subPositions(line), QStringLiteral("4:1,6:2"));
    const qint32 inner = subPosition(line, 6);
    EXPECT_EQ(subPositions(inner), QString()); // components of components are not inserted
    // The inner list is filled by a second call with the quantity of its own line: 2 sets of
    // article 6 need 4 and 2.
    ASSERT_TRUE(article.InsertPartListArticle(journal, inner, 6, 1, 13, 2, QStringLiteral("B-1")));
    EXPECT_EQ(subPositions(inner), QStringLiteral("1:4,3:2"));

    // Quantities multiply down the levels: 3 sets hold 6 of article 6, and these hold 12 of
    // article 1 and 6 of article 3.
    ASSERT_TRUE(article.UpdatePartListArticle(journal, line, 118, 3));
    EXPECT_EQ(subPositions(line), QStringLiteral("4:3,6:6"));
    EXPECT_EQ(subPositions(inner), QStringLiteral("1:12,3:6"));

    // Fractions pass through both levels as well: 0.1 becomes 0.2 of article 6, and from that 0.4
    // and 0.2.
    ASSERT_TRUE(article.UpdatePartListArticle(journal, line, 118, 0.1));
    EXPECT_EQ(subPositions(inner), QStringLiteral("1:0.4,3:0.2"));
}

// A false result does not mean that nothing was written. The components that worked stay in the
// receipt, and undoing them is up to the caller.
TEST_F(PartListTest, AFailedComponentDoesNotStopTheOthers)
{
    const qint32 journal = newReceipt();
    const qint32 line = newLine(journal, 119, 1);
    TKIVOArticle article(*m_clients);
    EXPECT_FALSE(article.InsertPartListArticle(journal, line, 119, 1, 13, 1, QStringLiteral("B-1")));
    EXPECT_EQ(subPositions(line), QStringLiteral("1:1,3:1"));
}

TEST_F(PartListTest, MarksPartListArticlesForTheShop)
{
    exec(QStringLiteral("INSERT INTO ARTIKEL (REC_ID, ARTIKELTYP, ARTNUM, SHOP_ARTIKEL_ID, SHOP_CHANGE_FLAG) VALUES "
                        "(142, 'S', '200142', 9, 0), (143, 'S', '200143', -1, 0)"));
    auto flags = [] {
        return value(QStringLiteral("SELECT GROUP_CONCAT(SHOP_CHANGE_FLAG ORDER BY REC_ID) FROM ARTIKEL "
                                    "WHERE REC_ID IN (142, 143)"))
            .toString();
    };
    TKIVOArticle article(*m_clients);
    article.UpdatePartListShopStatus(QStringLiteral("142,143"));
    EXPECT_EQ(flags(), QStringLiteral("0,0")); // only with the shop update set
    article.SetIsShopUpdate(true);
    // The id list becomes part of an SQL condition, so text that is not a list of ids throws
    // before any row changes.
    EXPECT_THROW(article.UpdatePartListShopStatus(QStringLiteral("142) OR (1=1")), EKIVOException);
    EXPECT_EQ(flags(), QStringLiteral("0,0"));
    // Blanks and a trailing comma are accepted. Article 143 has no shop article id (-1) and keeps
    // its flag at 0.
    article.UpdatePartListShopStatus(QStringLiteral("142, 143,"));
    EXPECT_EQ(flags(), QStringLiteral("1,0"));
}

// ---- article facts and copies ---------------------------------------------------------------------------------

TEST_F(ArticleTest, VariantsAccessoriesAndQuantityQuestion)
{
    TKIVOArticle article(*m_clients);
    EXPECT_TRUE(article.IsVariantMasterArticle(120));
    EXPECT_FALSE(article.IsVariantMasterArticle(121));
    // The two lookups differ for the master itself: this one answers -1 for it, while
    // GetVariantArticleId answers its own id. For a variant both give the master, and an article
    // without variants gives -1.
    EXPECT_EQ(article.GetVariantMasterArticleId(121), 120);
    EXPECT_EQ(article.GetVariantMasterArticleId(120), -1);
    EXPECT_TRUE(article.IsVariantSlaveArticle(122));
    EXPECT_FALSE(article.IsVariantSlaveArticle(101));
    EXPECT_EQ(article.GetVariantArticleId(120), 120);
    EXPECT_EQ(article.GetVariantArticleId(121), 120);
    EXPECT_EQ(article.GetVariantArticleId(101), -1);

    qint32 parent = 0;
    // On success the last argument receives the owning article: 102 is listed as an accessory of
    // 101.
    EXPECT_TRUE(article.IsSpareSuppliesItem(102, QStringLiteral("ZUB"), parent));
    EXPECT_EQ(parent, 101);
    EXPECT_TRUE(article.IsSpareSuppliesItem(110, QStringLiteral("ERS"), parent));
    EXPECT_EQ(parent, 109);
    EXPECT_TRUE(article.IsSpareSuppliesItem(101, QStringLiteral("ZUB"), parent)); // the owner side
    EXPECT_EQ(parent, 101);
    // The kind has to match as well. A miss overwrites the argument with -1, so the id from the
    // call before does not survive.
    EXPECT_FALSE(article.IsSpareSuppliesItem(102, QStringLiteral("ERS"), parent));
    EXPECT_EQ(parent, -1);

    exec(QStringLiteral("UPDATE ARTIKEL SET MENGE_FLAG = 1 WHERE REC_ID = 110"));
    article.SetArticleId(110);
    // The answer follows the current article, so the same object says no once it is switched to
    // article 101.
    EXPECT_TRUE(article.ReadAmount());
    article.SetArticleId(101);
    EXPECT_FALSE(article.ReadAmount());
}

// The copy keeps the descriptive and price fields. It starts without stock, variant link or shop
// link, since those belong to the original alone.
TEST_F(ArticleTest, CopiesTheArticleRowWithoutStockAndShopLink)
{
    TKIVOArticle article(*m_clients, 123);
    const qint32 id = article.Copy();
    // Also stops the test when Copy answers -1, before a row with that id is looked up.
    ASSERT_GT(id, 123);
    db::Query row(m_conn.get());
    row.SQL().SetText(QStringLiteral("SELECT * FROM ARTIKEL WHERE REC_ID = :ID"));
    row.ParamByName(QStringLiteral("ID")).SetAsInteger(id);
    row.Open();
    ASSERT_EQ(row.RecordCount(), 1);
    // The number gets a suffix, which tells the copy from the original 4711.
    EXPECT_EQ(row.FieldByName(QStringLiteral("ARTNUM")).AsString(), QStringLiteral("4711-KOPIE"));
    EXPECT_EQ(row.FieldByName(QStringLiteral("KAS_NAME")).AsString(), QStringLiteral("Kopiervorlage"));
    EXPECT_EQ(row.FieldByName(QStringLiteral("VK1")).AsFloat(), 7.5);
    EXPECT_EQ(row.FieldByName(QStringLiteral("MENGE_AKT")).AsFloat(), 0.0);
    EXPECT_EQ(row.FieldByName(QStringLiteral("MENGE_START")).AsFloat(), 0.0);
    EXPECT_EQ(row.FieldByName(QStringLiteral("VAR_ID")).AsInteger(), -1);
    EXPECT_TRUE(row.FieldByName(QStringLiteral("VARARTNUM")).IsNull());
    EXPECT_EQ(row.FieldByName(QStringLiteral("SHOP_ID")).AsInteger(), -1);
    EXPECT_EQ(row.FieldByName(QStringLiteral("SHOP_ARTIKEL_ID")).AsInteger(), -1);
    EXPECT_EQ(row.FieldByName(QStringLiteral("SHOP_VISIBLE")).AsInteger(), 0);
    EXPECT_EQ(row.FieldByName(QStringLiteral("SHOP_CHANGE_FLAG")).AsInteger(), 0);
    EXPECT_EQ(row.FieldByName(QStringLiteral("SHOP_DEL_FLAG")).AsString(), QStringLiteral("N"));
    // The original keeps its 12 pieces; copying moves no stock.
    EXPECT_EQ(value(QStringLiteral("SELECT MENGE_AKT FROM ARTIKEL WHERE REC_ID = 123")).toDouble(), 12.0);

    article.SetArticleId(999999);
    EXPECT_EQ(article.Copy(), -1);
}

// ---- statistics after a booking -------------------------------------------------------------------------------

TEST_F(ArticleTest, OrderDataSumsTheOpenDocumentQuantities)
{
    // Ids from 9000 up are kept for this test, so rows from the fixtures or other tests do not
    // enter the sums.
    exec(QStringLiteral("DELETE FROM ARTIKEL_BDATEN WHERE ARTIKEL_ID >= 9000"));
    // Old rows for three sources: the one for 13 must go when the sums are rebuilt, the one for 26
    // must stay, and the one for 28 stays only as long as no shop order status counts.
    exec(QStringLiteral("INSERT INTO ARTIKEL_BDATEN (ARTIKEL_ID, QUELLE, SUM_MENGE) VALUES "
                        "(9005, 13, 99), (9005, 26, 5), (9006, 28, 42)"));
    const qint32 open = insertId(QStringLiteral("INSERT INTO JOURNAL (QUELLE, STADIUM) VALUES (13, 0)"));
    // Adds one document line. Status 127 marks an aborted line, which the sums leave out.
    auto line = [&](qint32 journal, int quelle, const char *type, int article, double qty, int status = 0) {
        return insertId(QStringLiteral("INSERT INTO JOURNALPOS (JOURNAL_ID, QUELLE, ARTIKELTYP, ARTIKEL_ID, MENGE, "
                                       "STATUS_FLAG) VALUES (%1, %2, '%3', %4, %5, %6)")
                            .arg(journal)
                            .arg(quelle)
                            .arg(QString::fromUtf8(type))
                            .arg(article)
                            .arg(qty)
                            .arg(status));
    };
    // Open lines add up per article: 9001 gets 5 + 2 = 7 and 9002 gets 1, because its 4 are
    // aborted. Article 9003 drops out, with 3 ordered and 1 + 2 delivered, and so does the text
    // line of 9004.
    line(open, 13, "N", 9001, 5);
    line(open, 13, "P", 9001, 2);
    line(open, 3, "N", 9001, 50);      // booked: not open
    line(open, 13, "N", 9002, 4, 127); // aborted
    line(open, 13, "S", 9002, 1);
    const qint32 delivered = line(open, 13, "N", 9003, 3);
    line(open, 13, "X", 9004, 2); // text line
    exec(QStringLiteral("INSERT INTO LIEFERSCHEIN_POS (RECHPOS_ID, ARTIKEL_ID, MENGE) VALUES (%1, 9003, 1), "
                        "(%1, 9003, 2)")
             .arg(delivered));
    // shop orders
    const qint32 order0 = insertId(QStringLiteral("INSERT INTO JOURNAL (QUELLE, STADIUM) VALUES (8, 0)"));
    const qint32 order1 = insertId(QStringLiteral("INSERT INTO JOURNAL (QUELLE, STADIUM) VALUES (18, 1)"));
    const qint32 order2 = insertId(QStringLiteral("INSERT INTO JOURNAL (QUELLE, STADIUM) VALUES (8, 2)"));
    // The three shop orders differ in their stage, 0, 1 and 2, and in their quantity, so the sum
    // tells which of them were counted.
    line(order0, 8, "N", 9001, 4);
    line(order1, 18, "N", 9001, 1);
    line(order2, 8, "N", 9001, 100);

    auto rows = [](int quelle) {
        return value(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(ARTIKEL_ID, ':', SUM_MENGE) ORDER BY ARTIKEL_ID) "
                                    "FROM ARTIKEL_BDATEN WHERE QUELLE = %1 AND ARTIKEL_ID >= 9000")
                         .arg(quelle))
            .toString();
    };
    TKIVOArticle article(*m_clients);
    article.UpdateOrderData(); // no shop order status: the shop rows stay
    EXPECT_EQ(rows(13), QStringLiteral("9001:7,9002:1"));
    EXPECT_EQ(rows(26), QStringLiteral("9005:5"));
    EXPECT_EQ(rows(28), QStringLiteral("9006:42"));

    // The four backslashes end up as one: C++ halves them and the SQL string halves them again.
    exec(QStringLiteral(
        "INSERT INTO REGISTRY (MAINKEY, NAME, VAL_INT, VAL_INT2) VALUES ('SHOP\\\\ORDERSTATUS', '1', 1, 8)"));
    article.UpdateOrderData();
    // Stages 0 and 1 count, 4 + 1 = 5, and the 100 of stage 2 stays out. The old row of 9006 is
    // gone because the shop rows are now rebuilt.
    EXPECT_EQ(rows(28), QStringLiteral("9001:5"));
    // With this setting at 1, the order in stage 1 no longer counts and only the 4 remain.
    ASSERT_TRUE(m_clients->setRegValue(QStringLiteral("SHOP"), QStringLiteral("AUFTRAG_STATUS"), qint32(1), false));
    article.UpdateOrderData();
    EXPECT_EQ(rows(28), QStringLiteral("9001:4"));
    exec(QStringLiteral("UPDATE REGISTRY SET VAL_INT2 = 5 WHERE MAINKEY = 'SHOP\\\\ORDERSTATUS'"));
    // Adds a row that a rebuild would delete, so its presence afterwards proves that the shop rows
    // were not touched.
    exec(QStringLiteral("INSERT INTO ARTIKEL_BDATEN (ARTIKEL_ID, QUELLE, SUM_MENGE) VALUES (9006, 28, 42)"));
    article.UpdateOrderData(); // a status that does not count leaves the shop rows alone
    EXPECT_EQ(rows(28), QStringLiteral("9001:4,9006:42"));
}

TEST_F(ArticleTest, OpenItemListHoldsUnpaidInvoicesAndCreditNotes)
{
    exec(QStringLiteral("DELETE FROM JOURNAL_OP"));
    // Invoice 777 has no matching document and must vanish in the rebuild. The row of source 5 is
    // not rebuilt and has to survive.
    exec(QStringLiteral("INSERT INTO JOURNAL_OP (QUELLE, ADDR_ID, JOURNAL_ID, BSUMME) VALUES (3, 1, 777, 1), "
                        "(5, 1, 888, -40)"));
    struct Doc
    {
        int quelle, addr;
        // Holds SQL text with its own quotes, so that NULL can be passed without quotes.
        const char *date;
        int stadium;
        double sum;
        QList<std::pair<double, const char *>> payments; // amount, GEBUCHT (a discount of 2 with "skonto")
    };
    // Each document tests one reason to be listed or left out. Document 1 is paid with 10.10 +
    // 10.20 + 9.70, a sum that doubles may miss by a fraction, so it counts as settled only when
    // compared in cents. In document 2 the 48 paid and the discount of 2 make up the 50.
    const Doc docs[] = {
        {3, 1, "'2024-03-01'", 2, 100, {{30, "J"}}},                           // 0 open: 30 of 100
        {3, 1, "'2024-03-01'", 7, 30, {{10.1, "J"}, {10.2, "J"}, {9.7, "J"}}}, // 1 paid in full (in cents)
        {3, 1, "'2024-03-01'", 2, 50, {{48, "skonto"}}},                       // 2 paid with a discount
        {3, 1, "'2024-03-01'", 11, 80, {{80, "S"}}},                           // 3 open: the payment does not count
        {3, -2, "'2024-03-01'", 2, 60, {}},                                    // 4 cash customer
        {3, 1, "'2000-12-31 23:59:59'", 2, 60, {}},                            // 5 too old
        {3, 1, "NULL", 2, 60, {}},                                             // 6 no date
        {3, 1, "'2024-03-01'", 9, 60, {}},                                     // 7 booked in cash
        {3, 1, "'2001-01-01'", 2, 20, {}},                                     // 8 open, nothing paid
        {4, 1, "'2024-03-01'", 2, -25, {{-10, "J"}}},                          // 9 credit note partly paid out
        {4, 1, "'2024-03-01'", 2, -25, {{-25, "J"}}},                          // 10 paid out
        {4, 1, "'2024-03-01'", 5, -25, {}},                                    // 11 open
    };
    QList<qint32> ids;
    for (const Doc &d : docs) {
        const qint32 id = insertId(QStringLiteral("INSERT INTO JOURNAL (QUELLE, ADDR_ID, RDATUM, STADIUM, BSUMME, "
                                                  "WAEHRUNG) VALUES (%1, %2, %3, %4, %5, 'EUR')")
                                       .arg(d.quelle)
                                       .arg(d.addr)
                                       .arg(QString::fromUtf8(d.date))
                                       .arg(d.stadium)
                                       .arg(d.sum));
        ids << id;
        for (const auto &[amount, booked] : d.payments) {
            // The word "skonto" is only a mark in this table. It is stored as a booked payment, J,
            // with a discount of 2.
            const bool skonto = QString::fromUtf8(booked) == QStringLiteral("skonto");
            exec(QStringLiteral("INSERT INTO ZAHLUNGEN (QUELLE, JOURNAL_ID, BETRAG, SKONTO_BETRAG, GEBUCHT) "
                                "VALUES (%1, %2, %3, %4, '%5')")
                     .arg(d.quelle)
                     .arg(id)
                     .arg(amount)
                     .arg(skonto ? 2 : 0)
                     .arg(skonto ? QStringLiteral("J") : QString::fromUtf8(booked)));
        }
    }
    auto list = [] {
        return value(
                   QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(':', QUELLE, JOURNAL_ID, ADDR_ID, BSUMME, "
                                  "ANZAHL_ZAHLUNGEN, GEZAHLT, WAEHRUNG) ORDER BY QUELLE, JOURNAL_ID) FROM JOURNAL_OP"))
            .toString();
    };
    // Lists documents 0, 3, 8, 9 and 11, plus the untouched row of source 5. Document 3 shows no
    // payments because its payment is marked S. The last entry is one field shorter, as its
    // currency is NULL and CONCAT_WS skips NULL values.
    const QString expected = QStringLiteral("3:%1:1:100:1:30:EUR,3:%2:1:80:0:0:EUR,3:%3:1:20:0:0:EUR,"
                                            "4:%4:1:-25:1:-10:EUR,4:%5:1:-25:0:0:EUR,5:888:1:-40:0:0")
                                 .arg(ids[0])
                                 .arg(ids[3])
                                 .arg(ids[8])
                                 .arg(ids[9])
                                 .arg(ids[11]);

    TKIVOArticle article(*m_clients);
    article.UpdateOpenItemList();
    EXPECT_EQ(list(), expected);

    // The list is rebuilt in one transaction: when a part of it fails, the old list stays whole.
    exec(QStringLiteral(
        "CREATE TRIGGER JOURNAL_OP_REFUSE BEFORE INSERT ON JOURNAL_OP FOR EACH ROW "
        "BEGIN IF NEW.QUELLE = 4 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF; END"));
    // The higher payment settles document 0, so a rebuild that went through would drop it. Finding
    // it in the list afterwards, still with 30 paid, shows that the old rows came back.
    exec(QStringLiteral("UPDATE ZAHLUNGEN SET BETRAG = 100 WHERE JOURNAL_ID = %1").arg(ids[0]));
    EXPECT_THROW(article.UpdateOpenItemList(), db::DbError);
    // The trigger is removed before the last checks, so a failure there cannot leave it behind in
    // the shared database.
    exec(QStringLiteral("DROP TRIGGER JOURNAL_OP_REFUSE"));
    EXPECT_EQ(list(), expected);
    EXPECT_FALSE(m_conn->InTransaction());
}

} // namespace
