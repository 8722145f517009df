#pragma once
// The after-closing export as the Z closing calls it (IClosingExport): the settings, folders, wait window,
// messages and the TSE come from the data module; the work is ExportAfterClosing (dsfinvkjobs.h).

#include "office/closing/kivoclosing.h"

namespace kivo::office::dsfinvk {

class TDSFinVKClosingExport : public IClosingExport
{
public:
    explicit TDSFinVKClosingExport(TDM1 &DM) : FDM(DM) {}
    // Always true: the closing goes on to printing whatever the export's outcome.
    bool ExportAfterClosing(qint32 ClosingId, const TKasseTSE &TSE) override;
    // The closing's export folder of the last run (FTSE.ExportDirectory).
    QString ExportDirectory;

private:
    TDM1 &FDM;
};

} // namespace kivo::office::dsfinvk
