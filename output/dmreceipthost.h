#pragma once
// What the receipt renderer needs, taken from the data module: the tenant, the till's settings, the receipt
// printer's driver, the tenant's VAT rates and the data module's dialogs. The sales window hands in the driver it
// loaded at start-up; a manager page that prints without the window loads the driver its settings name.
#include "output/kivoreceipt.h"
#include "output/kivoserial.h"

namespace kivo {

class TDM1;

class TDMReceiptHost : public IKIVOReceiptHost
{
public:
    TDMReceiptHost(TDM1 &DM, TTillSettings &Settings, const TPrinterDriver &Driver);
    // The driver of the printer type the settings name (none when that type has no driver rows).
    TDMReceiptHost(TDM1 &DM, TTillSettings &Settings);
    TDMReceiptHost(const TDMReceiptHost &) = delete;
    TDMReceiptHost &operator=(const TDMReceiptHost &) = delete;

    TKIVOClients &Clients() override;
    const TTillSettings &Settings() override;
    const TPrinterDriver &PrintDriver() override;
    double VatRate(qint32 TaxCode) override;
    IKIVOTaskDialog *Dialog() override;

private:
    TDM1 &FDM;
    TTillSettings &FSettings;
    TPrinterDriver FOwnDriver;
    const TPrinterDriver *FDriver;
};

} // namespace kivo
