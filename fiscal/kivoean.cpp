#include "fiscal/kivoean.h"

#include "platform/db/query.h"

namespace kivo {

namespace {

bool allDigits(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// The number with the integer digits of characters from..to and the fractional digits of fracFrom..fracTo
// (1-based); 0 when one of them is not a digit.
double number(const QString &s, int from, int to, int fracFrom, int fracTo)
{
    const QString whole = s.mid(from - 1, to - from + 1);
    const QString frac = s.mid(fracFrom - 1, fracTo - fracFrom + 1);
    if (!allDigits(whole) || !allDigits(frac) || whole.size() != to - from + 1 || frac.size() != fracTo - fracFrom + 1)
        return 0;
    double f = frac.toDouble();
    for (int i = 0; i < frac.size(); ++i)
        f /= 10;
    return whole.toDouble() + f;
}

} // namespace

TKIVOEAN::TKIVOEAN(TKIVOClients &Clients, const QString &Input, const QString &WeightEAN, const QString &PriceEAN,
                   bool UseFiveDigits)
{
    const QString prefix3 = Input.left(3);
    FIsMagazine = (prefix3 == u"419" || prefix3 == u"414" || prefix3 == u"439" || prefix3 == u"434") &&
                  allDigits(Input.left(13)) && Input.size() >= 13;
    const QString prefix2 = Input.left(2);
    FIsWeightEAN = !WeightEAN.isEmpty() && prefix2 == WeightEAN && Input.size() == 13;
    FIsPriceEAN = !PriceEAN.isEmpty() && prefix2 == PriceEAN && Input.size() == 13;
    if (FIsWeightEAN || FIsPriceEAN)
        DecodeArticle(Clients, Input, UseFiveDigits);
    if (FIsMagazine)
        DecodeMagazine(Clients, Input);
}

void TKIVOEAN::DecodeArticle(TKIVOClients &Clients, const QString &Input, bool UseFiveDigits)
{
    const QString articleNumber = UseFiveDigits ? Input.mid(2, 5) : Input.mid(2, 4);
    if (FIsWeightEAN)
        FWeight = number(Input, 8, 9, 10, 12);
    if (FIsPriceEAN) // a prefix that is both: the price decoding comes second
        FPrice = number(Input, 8, 10, 11, 12);
    FInputArticleNumber = articleNumber;
    const std::unique_ptr<db::Query> q = Clients.GetQuery();
    q->SQL().SetText(QStringLiteral("SELECT REC_ID FROM ARTIKEL WHERE ARTNUM = :ARTNUM"));
    q->ParamByName(QStringLiteral("ARTNUM")).SetAsString(articleNumber);
    q->Open();
    if (q->RecordCount() == 1) {
        FArticleNumber = articleNumber;
        FRecId = q->FieldByName(QStringLiteral("REC_ID")).AsInteger();
    } else {
        FArticleNumber = q->IsEmpty() ? QStringLiteral("-1") : QStringLiteral("-2");
        FRecId = 0;
    }
}

void TKIVOEAN::DecodeMagazine(TKIVOClients &Clients, const QString &Input)
{
    const QString prefix = Input.left(3);
    FIsAgeRestricted = prefix == u"439" || prefix == u"434";
    FPrice = number(Input, 9, 10, 11, 12);
    FArticleNumber = Input.mid(3, 5);
    const double rate = prefix == u"419" || prefix == u"439" ? 7 : 19;
    // only the codes of the receipt's VAT rates; code 5 (agent tax) may carry 19 % too
    const std::unique_ptr<db::Query> q = Clients.GetQuery();
    q->SQL().SetText(QStringLiteral("SELECT NAME FROM REGISTRY WHERE MAINKEY = :MAINKEY AND VAL_DOUBLE = :VALUE "
                                    "AND NAME IN ('0','1','2','3') ORDER BY NAME"));
    q->ParamByName(QStringLiteral("MAINKEY")).SetAsString(QStringLiteral("MAIN\\MWST"));
    q->ParamByName(QStringLiteral("VALUE")).SetAsFloat(rate);
    q->Open();
    FVatId = q->IsEmpty() ? 0 : q->FieldByName(QStringLiteral("NAME")).AsString().toInt();
}

} // namespace kivo
