// The page receipt host and the closing's protocol file for the receipt printer.
#include "office/pagereceipthost.h"

#include "core/corelog.h"
#include "core/dm1.h"
#include "core/idialogs.h"
#include "core/kivoclients.h"
#include "core/tillsettings.h"

using namespace Qt::StringLiterals;

namespace kivo {

TPageReceiptHost::TPageReceiptHost(TDM1 &DM, TTillSettings &Settings) : FDM(DM), FSettings(Settings)
{
    const TTillSettingsControls &c = Settings.Controls;
    const QString name = c.cboPrinterType.HasSelection() ? c.cboPrinterType.Selected() : c.cboPrinterType.Text;
    if (!name.isEmpty() &&
        !DM.Clients->GetRegValue(u"TREIBER\\BONDRUCKER\\"_s + name, u"DEFAULT"_s, QString()).isEmpty())
        FDriver = LoadPrinterDriver(*DM.Clients, name);
}

TKIVOClients &TPageReceiptHost::Clients()
{
    return *FDM.Clients;
}

const TTillSettings &TPageReceiptHost::Settings()
{
    return FSettings;
}

const TPrinterDriver &TPageReceiptHost::PrintDriver()
{
    return FDriver;
}

double TPageReceiptHost::VatRate(qint32 TaxCode)
{
    const TVATTable &t = FDM.Clients->Settings.VatTable;
    return TaxCode >= 0 && TaxCode < qint32(t.size()) ? t[size_t(TaxCode)] : 0.0;
}

IKIVOTaskDialog *TPageReceiptHost::Dialog()
{
    return FDM.Dialog;
}

bool WriteClosingReceipt(TDM1 &DM, TTillSettings &Settings, IKIVOReceiptHost *Host, qint32 ClosingId)
{
    std::unique_ptr<TPageReceiptHost> own;
    if (!Host) {
        own = std::make_unique<TPageReceiptHost>(DM, Settings);
        Host = own.get();
    }
    TKIVOReceipt receipt(*Host);
    if (receipt.CreateFinishReceipt(ClosingId))
        return true;
    qCWarning(lcCore) << "the protocol of closing" << ClosingId << "was not written";
    // a template or write error has been shown by the renderer; a closing it did not find has not
    if (receipt.LastError().isEmpty()) {
        if (IKIVOTaskDialog *d = Host->Dialog())
            d->Error(u"Das Protokoll des Kassenabschlusses konnte nicht erstellt werden: der Kassenabschluss wurde "
                     "nicht gefunden."_s);
    }
    return false;
}

} // namespace kivo
