#pragma once
// TKIVOArticlePrices: the price arithmetic of the article editor, between net, gross, purchase price, margin and
// factor. Decimals is the till's price decimals (0 to 4), RoundingValue the gross rounding step in units of the
// last price decimal (at least 1), a rate the VAT percentage of the article's tax code. Every rounding is half away
// from zero, in the order the formulas give, so an edited price and the saved one agree to the last decimal.

namespace kivo {

class TKIVOArticlePrices
{
public:
    TKIVOArticlePrices(int Decimals, int RoundingValue);

    int Decimals() const { return FDecimals; }
    int RoundingValue() const { return FRoundingValue; }

    // The gross price of a net price, on the rounding step.
    double GrossFromNet(double Net, double Rate) const;
    // A typed gross price moved onto the rounding step.
    double SnapGross(double Gross) const;
    // The net price of a gross price (snapped first).
    double NetFromGross(double Gross, double Rate) const;
    // The net price of a purchase price times a factor (the factor prices of the save, and a typed factor).
    double NetFromFactor(double PurchasePrice, double Factor) const;
    // The gross of a discount group's price: two decimals on the rounding step, whatever the price decimals.
    double DiscountGroupGross(double Price, double Rate) const;

    // The VAT amount shown beside a net price (unrounded).
    static double VatAmount(double Net, double Rate) { return Net * Rate / 100.0; }
    // The factor of a price over the purchase price; 0 without a purchase price.
    static double GainFactor(double PurchasePrice, double Price);

private:
    int FDecimals;
    int FRoundingValue;
    double FPower;
};

} // namespace kivo
