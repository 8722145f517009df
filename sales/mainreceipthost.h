// What the receipt renderer needs of the sales window: the tenant, the till's settings, its printer driver, the
// VAT rates and the window's dialogs. The booking's print and the cash office's prints share it.
#pragma once

#include "core/dm1.h"
#include "core/kivoclients.h"
#include "core/tillsettings.h"
#include "output/kivoreceipt.h"
#include "output/kivoserial.h"

namespace kivo {

class TMainReceiptHost : public IKIVOReceiptHost
{
public:
    TMainReceiptHost(TDM1 &DM, TTillSettings &Settings, const TPrinterDriver &Driver)
        : FDM(DM), FSettings(Settings), FDriver(Driver)
    {
    }
    TKIVOClients &Clients() override { return *FDM.Clients; }
    const TTillSettings &Settings() override { return FSettings; }
    const TPrinterDriver &PrintDriver() override { return FDriver; }
    double VatRate(qint32 TaxCode) override
    {
        const TVATTable &t = FDM.Clients->Settings.VatTable;
        return TaxCode >= 0 && TaxCode < qint32(t.size()) ? t[size_t(TaxCode)] : 0.0;
    }
    IKIVOTaskDialog *Dialog() override { return FDM.Dialog; }

private:
    TDM1 &FDM;
    TTillSettings &FSettings;
    const TPrinterDriver &FDriver;
};

} // namespace kivo
