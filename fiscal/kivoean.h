#pragma once
// TKIVOEAN: decodes one scanned or typed code into the parts of the shop's in-store barcodes. Weight and price
// codes are EAN-13 codes with an in-store prefix ("20" to "29", from the till settings) that carry an article
// number and a weight (kilograms, three decimals) or a price; press codes of newspapers and magazines carry a
// price and, by their prefix, the VAT rate and an age restriction. The sales screen makes one per input, reads
// the properties and frees it; an input that is none of these goes through the ordinary article lookup.
//
//   weight "28 4711 3 01 234 5": article 4711 (five digits: 47113), 1.234 kg
//   price  "29 4711 3 012 34 5": article 4711, 12.34
//   press  "419 47113 67 89 0" : article 47113, 67.89, VAT code of 7 % (414/434: 19 %; 439/434 age-restricted)
//
// A press code is recognised only when the first 13 characters are digits (an add-on may follow); weight and
// price codes have exactly 13 characters. No check digit is tested. Database errors propagate as db::DbError.

#include "core/kivoclients.h"

#include <QString>

namespace kivo {

class TKIVOEAN
{
public:
    // Decodes at once; the article and VAT look-ups use a query of the tenant object.
    TKIVOEAN(TKIVOClients &Clients, const QString &Input, const QString &WeightEAN, const QString &PriceEAN,
             bool UseFiveDigits);

    bool IsWeightEAN() const { return FIsWeightEAN; }
    bool IsPriceEAN() const { return FIsPriceEAN; }
    bool IsMagazine() const { return FIsMagazine; }
    bool IsAgeRestricted() const { return FIsAgeRestricted; }
    // Weight and price codes: the number read when exactly one article has it, "-1" for none, "-2" for several.
    const QString &ArticleNumber() const { return FArticleNumber; }
    const QString &InputArticleNumber() const { return FInputArticleNumber; }
    qint32 RecId() const { return FRecId; }
    double Weight() const { return FWeight; }
    double Price() const { return FPrice; }
    qint32 VatId() const { return FVatId; }

private:
    void DecodeArticle(TKIVOClients &Clients, const QString &Input, bool UseFiveDigits);
    void DecodeMagazine(TKIVOClients &Clients, const QString &Input);

    bool FIsWeightEAN = false;
    bool FIsPriceEAN = false;
    bool FIsMagazine = false;
    bool FIsAgeRestricted = false;
    QString FArticleNumber;
    QString FInputArticleNumber;
    qint32 FRecId = 0;
    double FWeight = 0;
    double FPrice = 0;
    qint32 FVatId = 0;
};

} // namespace kivo
