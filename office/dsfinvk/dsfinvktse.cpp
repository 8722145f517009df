#include "office/dsfinvk/dsfinvktse.h"

#include "core/dm1.h"
#include "fiscal/tse/wormstore.h"

#include <functional>

namespace kivo::office::dsfinvk {

namespace {

bool withStore(TDM1 &dm, const QString &mount, int &code, QString &message,
               const std::function<void(WormStore &)> &work)
{
    dm.SetTSE(nullptr);
    bool ok = true;
    try {
        dm.InitTSE(mount, false);
        work(*dm.TSE());
    } catch (const EWormException &e) {
        code = e.ErrorCode;
        message = e.Message();
        ok = false;
    }
    dm.SetTSE(nullptr);
    return ok;
}

} // namespace

bool TDM1DSFinVKTse::ExportTransactions(const QString &Mount, const QString &ClientId, qint64 Von, qint64 Bis,
                                        const QString &FileName, int &Code, QString &Message)
{
    // The client id goes to the TSE in the ANSI code page the TSE layer uses.
    return withStore(FDM, Mount, Code, Message, [&](WormStore &s) {
        s.export_tar_filtered_transaction(quint64(Von), quint64(Bis), ClientId.toLatin1(), FileName);
    });
}

bool TDM1DSFinVKTse::ExportAll(const QString &Mount, const QString &FileName, int &Code, QString &Message)
{
    return withStore(FDM, Mount, Code, Message, [&](WormStore &s) { s.export_tar(FileName); });
}

} // namespace kivo::office::dsfinvk
