// The article editor's price arithmetic: gross from net and back with the snap onto the rounding step, factor
// prices, a discount group's gross, and the decimals 0 to 4.
#include "sales/articleprices.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kivo;

namespace {

struct PriceCase
{
    const char *name;
    int decimals, step;
    double rate;
    double in;
    double expected;
};

void PrintTo(const PriceCase &c, std::ostream *os)
{
    *os << c.name;
}

class GrossFromNet : public ::testing::TestWithParam<PriceCase>
{
};
class NetFromGross : public ::testing::TestWithParam<PriceCase>
{
};

TEST_P(GrossFromNet, RoundsOntoTheStep)
{
    const PriceCase &c = GetParam();
    EXPECT_DOUBLE_EQ(TKIVOArticlePrices(c.decimals, c.step).GrossFromNet(c.in, c.rate), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GrossFromNet,
    ::testing::Values(PriceCase{"step 5: 1191.19 -> 1191, 238.2 -> 238, 1190", 2, 5, 19, 10.01, 11.90},
                      PriceCase{"step 1: 999.6 -> 1000", 2, 1, 19, 8.40, 10.00},
                      PriceCase{"no VAT keeps the net", 2, 1, 0, 3.33, 3.33},
                      PriceCase{"7 percent", 2, 1, 7, 1.00, 1.07},
                      PriceCase{"0 decimals", 0, 1, 19, 10, 12},
                      PriceCase{"0 decimals, step 5", 0, 5, 19, 10, 10},
                      PriceCase{"3 decimals", 3, 1, 19, 1.2345, 1.469},
                      PriceCase{"4 decimals", 4, 1, 19, 1.23456, 1.4691},
                      PriceCase{"4 decimals, step 50", 4, 50, 19, 1.23456, 1.47},
                      PriceCase{"a negative net rounds away from zero", 2, 5, 19, -10.01, -11.90},
                      PriceCase{"decimals above 4 count as 4", 9, 1, 19, 1.23456, 1.4691},
                      PriceCase{"a step below 1 counts as 1", 2, 0, 19, 8.40, 10.00}));

TEST_P(NetFromGross, SnapsTheGrossFirst)
{
    const PriceCase &c = GetParam();
    EXPECT_DOUBLE_EQ(TKIVOArticlePrices(c.decimals, c.step).NetFromGross(c.in, c.rate), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, NetFromGross,
                         ::testing::Values(PriceCase{"11.92 snaps to 11.90, net 10.00", 2, 5, 19, 11.92, 10.00},
                                           PriceCase{"step 1 keeps 11.92", 2, 1, 19, 11.92, 10.02},
                                           PriceCase{"no VAT", 2, 1, 0, 4.99, 4.99},
                                           PriceCase{"0 decimals", 0, 1, 19, 12, 10},
                                           PriceCase{"4 decimals", 4, 1, 19, 1.4691, 1.2345}));

TEST(ArticlePrices, FactorPricesDiscountGrossAndTheShownValues)
{
    const TKIVOArticlePrices two(2, 1);
    // 3.333 x 1.5 = 499.95 hundredths, rounded to 500
    EXPECT_DOUBLE_EQ(two.NetFromFactor(3.333, 1.5), 5.00);
    EXPECT_DOUBLE_EQ(TKIVOArticlePrices(0, 1).NetFromFactor(3.333, 1.5), 5);
    EXPECT_DOUBLE_EQ(TKIVOArticlePrices(4, 1).NetFromFactor(3.333, 1.5), 4.9995);
    // a discount group's gross always has two decimals: 4.2 x 119 = 499.8 -> 500 hundredths
    EXPECT_DOUBLE_EQ(TKIVOArticlePrices(4, 1).DiscountGroupGross(4.2, 19), 5.00);
    EXPECT_DOUBLE_EQ(TKIVOArticlePrices(0, 1).DiscountGroupGross(4.2, 19), 5.00);
    EXPECT_DOUBLE_EQ(TKIVOArticlePrices(2, 5).DiscountGroupGross(4.21, 19), 5.00);
    // the snap alone
    EXPECT_DOUBLE_EQ(TKIVOArticlePrices(2, 5).SnapGross(11.92), 11.90);
    EXPECT_DOUBLE_EQ(TKIVOArticlePrices(2, 5).SnapGross(11.93), 11.95);
    // shown beside the prices
    EXPECT_DOUBLE_EQ(TKIVOArticlePrices::VatAmount(10, 19), 1.9);
    EXPECT_DOUBLE_EQ(TKIVOArticlePrices::GainFactor(0, 5), 0);
    EXPECT_DOUBLE_EQ(TKIVOArticlePrices::GainFactor(4, 5), 1.25);
    // a net price got from a typed factor is what the save would make of it
    EXPECT_DOUBLE_EQ(two.NetFromFactor(3.333, TKIVOArticlePrices::GainFactor(3.333, 4.9995)), 5.00);
}

} // namespace
