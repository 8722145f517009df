#include "output/dmreceipthost.h"

#include "core/dm1.h"
#include "core/kivoclients.h"
#include "core/tillsettings.h"

using namespace Qt::StringLiterals;

namespace kivo {

TDMReceiptHost::TDMReceiptHost(TDM1 &DM, TTillSettings &Settings, const TPrinterDriver &Driver)
    : FDM(DM), FSettings(Settings), FDriver(&Driver)
{
}

TDMReceiptHost::TDMReceiptHost(TDM1 &DM, TTillSettings &Settings) : FDM(DM), FSettings(Settings), FDriver(&FOwnDriver)
{
    const TTillSettingsControls &c = Settings.Controls;
    const QString name = c.cboPrinterType.HasSelection() ? c.cboPrinterType.Selected() : c.cboPrinterType.Text;
    if (!name.isEmpty() &&
        !DM.Clients->GetRegValue(u"TREIBER\\BONDRUCKER\\"_s + name, u"DEFAULT"_s, QString()).isEmpty())
        FOwnDriver = LoadPrinterDriver(*DM.Clients, name);
}

TKIVOClients &TDMReceiptHost::Clients()
{
    return *FDM.Clients;
}

const TTillSettings &TDMReceiptHost::Settings()
{
    return FSettings;
}

const TPrinterDriver &TDMReceiptHost::PrintDriver()
{
    return *FDriver;
}

double TDMReceiptHost::VatRate(qint32 TaxCode)
{
    const TVATTable &t = FDM.Clients->Settings.VatTable;
    return TaxCode >= 0 && TaxCode < qint32(t.size()) ? t[size_t(TaxCode)] : 0.0;
}

IKIVOTaskDialog *TDMReceiptHost::Dialog()
{
    return FDM.Dialog;
}

} // namespace kivo
