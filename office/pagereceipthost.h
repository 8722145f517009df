#pragma once
// The receipt renderer's host of a manager page that prints a closing without the sales window's own (the closing
// page after a Z closing, the journal's reprint of one), and the rendering of a closing's protocol file that both
// pages share.
#include "output/kivoreceipt.h"
#include "output/kivoserial.h"

namespace kivo {

class TDM1;

// The data module's tenant, settings and dialogs, and the receipt-printer driver the settings name.
class TPageReceiptHost : public IKIVOReceiptHost
{
public:
    TPageReceiptHost(TDM1 &DM, TTillSettings &Settings);
    TKIVOClients &Clients() override;
    const TTillSettings &Settings() override;
    const TPrinterDriver &PrintDriver() override;
    double VatRate(qint32 TaxCode) override;
    IKIVOTaskDialog *Dialog() override;

private:
    TDM1 &FDM;
    TTillSettings &FSettings;
    TPrinterDriver FDriver;
};

// Writes the receipt printer's protocol file of closing ClosingId through Host, or through a TPageReceiptHost of
// DM and Settings when none is given. False when it was not written in full; the user has been told why, and the
// caller must send no protocol file then, so that an older one never goes out in its place.
bool WriteClosingReceipt(TDM1 &DM, TTillSettings &Settings, IKIVOReceiptHost *Host, qint32 ClosingId);

} // namespace kivo
