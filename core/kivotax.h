#pragma once
// TKIVOTax: the VAT rates that apply to a document. Every article and receipt line carries a VAT code 0 to 3
// (STEUER_CODE); the rates come from the back office's settings (REGISTRY MAIN\MWST). For a customer whose
// delivery address, contact person or address is marked for country-specific VAT (MWST_LAND_FLAG), the rates
// of that country (table LAND) take the place of the defaults. The object also knows the tenant's default code,
// the rates of code 4 (used-part exchange tax) and 5 (agent tax), and computes the exchange tax of a document.
//
//   code 0 no VAT (default 0), 1 standard (19), 2 reduced (7), 3 third rate (0),
//   4 used-part exchange tax (10), 5 agent tax (19); default code 2.
//
// The data module keeps one for the current receipt; every booking-engine object makes its own. Missing REGISTRY
// rows, addresses or countries are no errors (the defaults apply); database errors propagate as db::DbError.

#include "core/kivoclients.h"

#include "platform/db/query.h"

#include <QString>

#include <array>
#include <memory>

namespace kivo {

class TKIVOTax
{
public:
    // Sets the built-in defaults, takes a query from the tenant object and loads the rates.
    explicit TKIVOTax(TKIVOClients &Clients);
    ~TKIVOTax();
    TKIVOTax(const TKIVOTax &) = delete;
    TKIVOTax &operator=(const TKIVOTax &) = delete;

    // Chooses the rates for a customer: the delivery address is asked first, then the contact person, then the
    // address (ids below 1 mean none); the first that exists and is flagged decides. True when its country has
    // rates (they are then in force and GetTaxInfo says so); false leaves the default rates in force.
    bool SetTax(qint32 iAddrId, qint32 iContactId, qint32 iDeliveryId);
    // The rates of that country (code in any case) into TaxValue0..3; the defaults when it has none.
    void GetCountryTax(const QString &CountryId);
    // TaxFlag (MWST_FREI_FLAG) and GrossFlag (BRUTTO_FLAG) of the address; both false when it does not exist.
    void GetAddrTaxGrossValues(qint32 iAddrId);
    // ExchangeSum (VAT in the used-part lines) and ExchangeTaxSum (their exchange tax) of a document of source
    // 2/12 (delivery note), 3/13 (document or receipt) or 6/16 (purchase order). Nothing (both 0) when the
    // setting MAIN / USE_EXTAX is off, IsNoTax is set or the source is another.
    void CalculateExchangeTax(qint32 iId, qint32 iSource, bool IsNoTax);
    // Stores the rate of a code (MAIN\MWST / the code's number, no change-log row) and loads the rates again.
    void SetDefaultTaxValue(double TaxValue, qint32 TaxCode);
    // The default rate of code 0..3; throws EKIVOException "Fehler: Ungültiger Index (n), MwSt-Satz auslesen!".
    double GetDefaultTaxValue(qint32 index) const;

    // ---- properties ------------------------------------------------------------------------------------------

    // The rates in force for the current document.
    double TaxValue0() const { return FCustomTax[0]; }
    double TaxValue1() const { return FCustomTax[1]; }
    double TaxValue2() const { return FCustomTax[2]; }
    double TaxValue3() const { return FCustomTax[3]; }
    // The rate in force of code 0..3 (0 for any other code).
    double TaxValue(qint32 Code) const { return Code >= 0 && Code <= 3 ? FCustomTax[size_t(Code)] : 0.0; }
    // The tenant's rates.
    double DefaultTaxValue0() const { return FDefaultTax[0]; }
    double DefaultTaxValue1() const { return FDefaultTax[1]; }
    double DefaultTaxValue2() const { return FDefaultTax[2]; }
    double DefaultTaxValue3() const { return FDefaultTax[3]; }
    // The default rate of the default code.
    double DefaultTax() const { return FDefaultTax[size_t(FDefaultTaxCode)]; }
    double ExchangeTax() const { return FExchangeTax; }
    double ExchangeTaxSum() const { return FExchangeTaxSum; }
    double ExchangeSum() const { return FExchangeSum; }
    double AgentTax() const { return FAgentTax; }
    qint32 DefaultTaxCode() const { return FDefaultTaxCode; }
    // Keeps 0..3 (anything else becomes 2) and stores it as MAIN\MWST / DEFAULT without a change-log row.
    void SetDefaultTaxCode(qint32 Value);
    qint32 ExchangeTaxCode() const { return FExchangeTaxCode; }
    qint32 AgentTaxCode() const { return FAgentTaxCode; }
    // The country code whose rates were last looked up.
    const QString &CountryId() const { return FCountryId; }
    // The notice about deviating VAT of the last SetTax (empty when none).
    const QString &GetTaxInfo() const { return FTaxInfo; }
    // The address is VAT-exempt / priced gross (GetAddrTaxGrossValues).
    bool TaxFlag() const { return FNoTax; }
    bool GrossFlag() const { return FCalcGross; }
    // Line table and query text of the last exchange-tax computation.
    const QString &PositionTableName() const { return FPositionTableName; }
    const QString &ExchangeSql() const { return FExchangeSql; }

private:
    void LoadTaxValues();
    bool LookupCountryTax(const QString &CountryId);
    void UseDefaultRates() { FCustomTax = FDefaultTax; }

    TKIVOClients &FClients;
    std::array<double, 4> FCustomTax{0, 19, 7, 0};
    std::array<double, 4> FDefaultTax{0, 19, 7, 0};
    double FExchangeTax = 10;
    double FExchangeTaxSum = 0;
    double FExchangeSum = 0;
    double FAgentTax = 19;
    qint32 FDefaultTaxCode = 2;
    qint32 FExchangeTaxCode = 4;
    qint32 FAgentTaxCode = 5;
    std::unique_ptr<db::Query> FQuery;
    QString FCountryId;
    QString FTaxInfo;
    bool FNoTax = false;
    bool FCalcGross = false;
    QString FPositionTableName;
    QString FExchangeSql;
};

} // namespace kivo
