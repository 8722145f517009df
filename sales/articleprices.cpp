#include "sales/articleprices.h"

#include "ui/tools/kivo_tools.h"

#include <algorithm>

namespace kivo {

namespace {
constexpr double kPowers[] = {1, 10, 100, 1000, 10000};

double R(double Value)
{
    return double(tools::RoundAwayFromZero(Value));
}
} // namespace

TKIVOArticlePrices::TKIVOArticlePrices(int Decimals, int RoundingValue)
    : FDecimals(std::clamp(Decimals, 0, 4)), FRoundingValue(std::max(RoundingValue, 1)), FPower(kPowers[FDecimals])
{
}

double TKIVOArticlePrices::GrossFromNet(double Net, double Rate) const
{
    // in this order: 1 + r/100, times the net, times 10^d, rounded; onto the step; back by 10^d
    const double factor = 1.0 + Rate / 100.0;
    const double units = R(factor * Net * FPower);
    return R(units / FRoundingValue) * FRoundingValue / FPower;
}

double TKIVOArticlePrices::SnapGross(double Gross) const
{
    return R(R(Gross * FPower) / FRoundingValue) * FRoundingValue / FPower;
}

double TKIVOArticlePrices::NetFromGross(double Gross, double Rate) const
{
    const double snapped = SnapGross(Gross);
    return R(FPower * (snapped / (1.0 + Rate / 100.0))) / FPower;
}

double TKIVOArticlePrices::NetFromFactor(double PurchasePrice, double Factor) const
{
    return R(PurchasePrice * Factor * FPower) / FPower;
}

double TKIVOArticlePrices::DiscountGroupGross(double Price, double Rate) const
{
    return R(R(Price * (100.0 + Rate)) / FRoundingValue) * FRoundingValue / 100.0;
}

double TKIVOArticlePrices::GainFactor(double PurchasePrice, double Price)
{
    return PurchasePrice == 0 ? 0.0 : (Price - PurchasePrice) / PurchasePrice + 1.0;
}

} // namespace kivo
