/*
 * Keeps two sets of four VAT rates: the tenant's defaults, loaded from the registry at
 * construction, and the rates in force, which start as a copy and may be replaced by a country's.
 * SetTax picks the country from the customer's records and hands it to the lookup that
 * GetCountryTax also uses. The SELECTs here share one query object, so a method must take its
 * values and close it before calling another that reads. The exchange tax stands apart: it uses
 * the rates stored in the document's header, not those in force. Reloading the defaults also puts
 * them back in force, so a country must be chosen again after SetDefaultTaxValue.
 */
#include "core/kivotax.h"

#include "platform/rtl/floatformat.h"
#include "ui/tools/kivo_tools.h"

namespace kivo {

namespace {

const QString kVatKey = QStringLiteral("MAIN\\MWST");

const QString kRatesSql = QStringLiteral(
    "SELECT NAME, VAL_DOUBLE FROM REGISTRY WHERE MAINKEY = :MAINKEY AND NAME IN ('0','1','2','3','4','5')");
const QString kDefaultCodeSql =
    QStringLiteral("SELECT VAL_INT FROM REGISTRY WHERE MAINKEY = :MAINKEY AND NAME = 'DEFAULT'");
const QString kCountrySql = QStringLiteral("SELECT ID, MWST_1, MWST_2, MWST_3 FROM LAND WHERE ID = :ID");
const QString kAddressFlagsSql = QStringLiteral("SELECT MWST_FREI_FLAG, BRUTTO_FLAG FROM ADRESSEN WHERE REC_ID = :ID");

// The records SetTax asks, in its order, with the word of the notice.
struct TaxRecord
{
    const char *Table;
    const char *Notice;
};
constexpr TaxRecord kDelivery{"ADRESSEN_LIEF", "Hinweis: Abweichende MwSt aus Lieferadresse "};
constexpr TaxRecord kContact{"ADRESSEN_ASP", "Hinweis: Abweichende MwSt aus Ansprechpartner "};
constexpr TaxRecord kAddress{"ADRESSEN", "Hinweis: Abweichende MwSt aus Adresse "};

QString rateText(double Rate)
{
    return rtl::FloatToStrF(Rate, rtl::TFloatFormat::ffFixed, 15, 2);
}

} // namespace

TKIVOTax::TKIVOTax(TKIVOClients &Clients) : FClients(Clients), FQuery(Clients.GetQuery())
{
    LoadTaxValues();
}

TKIVOTax::~TKIVOTax()
{
    if (FQuery)
        FQuery->Close();
}

// Runs at construction and after each stored rate. Codes 0 to 3 go into the default set, 4 and 5
// into their own fields, then the default code is read and empty special rates are filled in.
void TKIVOTax::LoadTaxValues()
{
    db::Query &q = *FQuery;
    q.SQL().SetText(kRatesSql);
    q.ParamByName(QStringLiteral("MAINKEY")).SetAsString(kVatKey);
    q.Open();
    // A missing row (or one without a value) leaves the rate it had.
    for (q.First(); !q.Eof(); q.Next()) {
        const db::Field &value = q.FieldByName(QStringLiteral("VAL_DOUBLE"));
        if (value.IsNull())
            continue;
        const double rate = value.AsFloat();
        // toInt gives 0 for text that is no number, which would hit code 0; the statement's list
        // '0' to '5' keeps such names out.
        const int code = q.FieldByName(QStringLiteral("NAME")).AsString().toInt();
        if (code >= 0 && code <= 3)
            FDefaultTax[size_t(code)] = rate;
        else if (code == 4)
            FExchangeTax = rate;
        else if (code == 5)
            FAgentTax = rate;
    }
    q.Close();
    UseDefaultRates();

    q.SQL().SetText(kDefaultCodeSql);
    q.ParamByName(QStringLiteral("MAINKEY")).SetAsString(kVatKey);
    q.Open();
    // Set first, so that a missing, NULL or out-of-range entry ends at 2. Unlike the rates, the
    // code does not keep its earlier value.
    FDefaultTaxCode = 2;
    if (q.RecordCount() == 1 && !q.FieldByName(QStringLiteral("VAL_INT")).IsNull()) {
        const qint32 code = q.FieldByName(QStringLiteral("VAL_INT")).AsInteger();
        if (code >= 0 && code <= 3)
            FDefaultTaxCode = code;
    }
    q.Close();

    // For codes 4 and 5 a rate of 0 counts as not set: a stored 0 becomes 10 or 19. For codes 0 to
    // 3 a stored 0 stays 0.
    if (FExchangeTax == 0)
        FExchangeTax = 10;
    if (FAgentTax == 0)
        FAgentTax = 19;
    FExchangeTaxCode = 4;
    FAgentTaxCode = 5;
}

// Fills all four rates in force either way, so nothing of a previous country remains. The country
// id is kept even when no row is found, in the caller's spelling; only the search uses upper case.
bool TKIVOTax::LookupCountryTax(const QString &CountryId)
{
    FCountryId = CountryId;
    db::Query &q = *FQuery;
    q.SQL().SetText(kCountrySql);
    q.ParamByName(QStringLiteral("ID")).SetAsString(CountryId.toUpper());
    q.Open();
    const bool found = q.RecordCount() == 1;
    if (found) {
        FCustomTax[0] = FDefaultTax[0];
        for (int code = 1; code <= 3; ++code) {
            // A rate of 0 counts as none of its own: with MWST_1 = 20, MWST_2 = 0 and a default of
            // 7, code 1 gets 20 and code 2 stays 7.
            const double rate = q.FieldByName(QStringLiteral("MWST_%1").arg(code)).AsFloat();
            FCustomTax[size_t(code)] = rate != 0 ? rate : FDefaultTax[size_t(code)];
        }
    } else {
        UseDefaultRates();
    }
    q.Close();
    return found;
}

void TKIVOTax::GetCountryTax(const QString &CountryId)
{
    LookupCountryTax(CountryId);
}

bool TKIVOTax::SetTax(qint32 iAddrId, qint32 iContactId, qint32 iDeliveryId)
{
    FTaxInfo.clear();
    // The array order is the precedence; moving an entry changes which record wins when several
    // are flagged.
    const std::pair<TaxRecord, qint32> order[] = {
        {kDelivery, iDeliveryId}, {kContact, iContactId}, {kAddress, iAddrId}};
    db::Query &q = *FQuery;
    for (const auto &[record, id] : order) {
        if (id < 1)
            continue;
        // A table name cannot be a bound parameter, so it is put into the text; it comes only from
        // the three constants above.
        q.SQL().SetText(QStringLiteral("SELECT REC_ID, MWST_LAND_FLAG, LAND FROM %1 WHERE REC_ID = :ID")
                            .arg(QString::fromLatin1(record.Table)));
        q.ParamByName(QStringLiteral("ID")).SetAsInteger(id);
        q.Open();
        const bool decides =
            q.RecordCount() == 1 && q.FieldByName(QStringLiteral("MWST_LAND_FLAG")).AsString() == QStringLiteral("Y");
        // Copied out before Close, because LookupCountryTax puts a new statement into the same
        // query.
        const QString country = decides ? q.FieldByName(QStringLiteral("LAND")).AsString() : QString();
        q.Close();
        if (!decides)
            continue;
        // The first flagged record decides, also when its country has no rates.
        if (!LookupCountryTax(country))
            return false;
        FTaxInfo = QString::fromUtf8(record.Notice) + QStringLiteral("(S1: ") + rateText(FCustomTax[1]) +
                   QStringLiteral("% / S2: ") + rateText(FCustomTax[2]) + QStringLiteral("% / S3: ") +
                   rateText(FCustomTax[3]) + QStringLiteral("%)");
        return true;
    }
    // Needed because an earlier call may have left a country's rates in force. CountryId still
    // names that earlier country.
    UseDefaultRates();
    return false;
}

void TKIVOTax::GetAddrTaxGrossValues(qint32 iAddrId)
{
    // Cleared first, so the flags of the address asked before do not carry over to one that is not
    // found.
    FNoTax = false;
    FCalcGross = false;
    db::Query &q = *FQuery;
    q.SQL().SetText(kAddressFlagsSql);
    q.ParamByName(QStringLiteral("ID")).SetAsInteger(iAddrId);
    q.Open();
    if (q.RecordCount() == 1) {
        FNoTax = q.FieldByName(QStringLiteral("MWST_FREI_FLAG")).AsString() == QStringLiteral("Y");
        FCalcGross = q.FieldByName(QStringLiteral("BRUTTO_FLAG")).AsString() == QStringLiteral("Y");
    }
    q.Close();
}

void TKIVOTax::CalculateExchangeTax(qint32 iId, qint32 iSource, bool IsNoTax)
{
    // Zeroed ahead of the early returns, so they answer 0. PositionTableName and ExchangeSql are
    // not cleared there and still describe the last computation that ran.
    FExchangeSum = 0;
    FExchangeTaxSum = 0;
    if (IsNoTax || !FClients.GetRegValue(QStringLiteral("MAIN"), QStringLiteral("USE_EXTAX"), false))
        return;

    QString header, link;
    bool topLevelOnly = true;
    switch (iSource) {
    case 2:
    case 12:
        FPositionTableName = QStringLiteral("LIEFERSCHEIN_POS");
        header = QStringLiteral("LIEFERSCHEIN");
        link = QStringLiteral("LIEFERSCHEIN_ID");
        break;
    case 3:
    case 13:
        FPositionTableName = QStringLiteral("JOURNALPOS");
        header = QStringLiteral("JOURNAL");
        link = QStringLiteral("JOURNAL_ID");
        break;
    case 6:
    case 16:
        FPositionTableName = QStringLiteral("EKBESTELL_POS");
        header = QStringLiteral("EKBESTELL");
        link = QStringLiteral("EKBESTELL_ID");
        topLevelOnly = false;
        break;
    default:
        return;
    }
    FExchangeSql = QStringLiteral("SELECT P.ARTIKELTYP, P.STEUER_CODE, P.GPREIS, P.ALTTEIL_PROZ, J.BRUTTO_FLAG, "
                                  "J.MWST_1, J.MWST_2, J.MWST_3 FROM %1 P JOIN %2 J ON J.REC_ID = P.%3 "
                                  "WHERE J.REC_ID = :ID AND P.ALTTEIL_FLAG = 'Y'")
                       .arg(FPositionTableName, header, link);
    // Delivery notes and journal documents count only lines without a parent line; purchase orders
    // count flagged lines at any level.
    if (topLevelOnly)
        FExchangeSql += QStringLiteral(" AND P.TOP_POS_ID = -1");

    db::Query &q = *FQuery;
    q.SQL().SetText(FExchangeSql);
    q.ParamByName(QStringLiteral("ID")).SetAsInteger(iId);
    q.Open();
    // Summed in whole cents: each line's VAT and each exchange-tax term is rounded to cents first.
    qint64 vatCents = 0, exchangeCents = 0;
    for (q.First(); !q.Eof(); q.Next()) {
        const QString type = q.FieldByName(QStringLiteral("ARTIKELTYP")).AsString();
        const qint32 code = q.FieldByName(QStringLiteral("STEUER_CODE")).AsInteger();
        // The length test matters: contains() is also true for an empty string and for a run such
        // as "NS". Codes outside 1 to 3 have no MWST_ column in the result.
        if (code < 1 || code > 3 || type.size() != 1 || !QStringLiteral("NSVFP").contains(type))
            continue;
        const double rate = q.FieldByName(QStringLiteral("MWST_%1").arg(code)).AsFloat();
        const double price = q.FieldByName(QStringLiteral("GPREIS")).AsFloat();
        const bool netPrices = q.FieldByName(QStringLiteral("BRUTTO_FLAG")).AsString() == QStringLiteral("N");
        // Net: 100 at 19 % gives 19.00. Gross: 119 - 119 / 1.19 gives 19.00 as well. Only "N"
        // means net; other flag values are treated as gross.
        const double vat =
            tools::RoundDecimals(netPrices ? price * rate / 100.0 : price - price / (rate / 100.0 + 1), 2);
        // Taken from the rounded VAT, not from the price: 19.00 with ALTTEIL_PROZ 10 gives 1.90,
        // added below as 190 cents.
        const double exchange =
            tools::RoundDecimals(vat * q.FieldByName(QStringLiteral("ALTTEIL_PROZ")).AsFloat() / 100.0, 2);
        // The product can lie a hair beside the whole number in binary, so it is rounded again;
        // the integer sums then gather no floating-point error.
        vatCents += tools::RoundAwayFromZero(vat * 100.0);
        exchangeCents += tools::RoundAwayFromZero(exchange * 100.0);
    }
    q.Close();
    FExchangeSum = double(vatCents) / 100.0;
    FExchangeTaxSum = double(exchangeCents) / 100.0;
}

void TKIVOTax::SetDefaultTaxValue(double TaxValue, qint32 TaxCode)
{
    if (!FClients.setRegValue(kVatKey, QString::number(TaxCode), TaxValue, false))
        throw EKIVOException(FClients.LastError());
    LoadTaxValues();
}

double TKIVOTax::GetDefaultTaxValue(qint32 index) const
{
    // Throws where TaxValue answers 0 for an unknown code.
    if (index < 0 || index > 3)
        throw EKIVOException(QStringLiteral("Fehler: Ungültiger Index (%1), MwSt-Satz auslesen!").arg(index));
    return FDefaultTax[size_t(index)];
}

void TKIVOTax::SetDefaultTaxCode(qint32 Value)
{
    const qint32 code = (Value >= 0 && Value <= 3) ? Value : 2;
    if (!FClients.setRegValue(kVatKey, QStringLiteral("DEFAULT"), code, false))
        throw EKIVOException(FClients.LastError());
    // Set only after the store succeeded, so a failure leaves the old code. Nothing is reloaded,
    // and a country's rates stay in force.
    FDefaultTaxCode = code;
}

} // namespace kivo
