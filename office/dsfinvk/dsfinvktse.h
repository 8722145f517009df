#pragma once
// The TSE's TAR exports for the DSFinV-K export, over the data module's TSE store: InitTSE on the drive letter,
// the export, then the store is freed and the data module's reference cleared, also after a failure. A TSE error
// (EWormException) comes back as its code and message.

#include "office/dsfinvk/dsfinvkjobs.h"

namespace kivo {
class TDM1;
}

namespace kivo::office::dsfinvk {

class TDM1DSFinVKTse : public IDSFinVKTse
{
public:
    explicit TDM1DSFinVKTse(TDM1 &DM) : FDM(DM) {}
    bool ExportTransactions(const QString &Mount, const QString &ClientId, qint64 Von, qint64 Bis,
                            const QString &FileName, int &Code, QString &Message) override;
    bool ExportAll(const QString &Mount, const QString &FileName, int &Code, QString &Message) override;

private:
    TDM1 &FDM;
};

} // namespace kivo::office::dsfinvk
