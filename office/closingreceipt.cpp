#include "office/closingreceipt.h"

#include "core/corelog.h"
#include "core/dm1.h"
#include "core/idialogs.h"
#include "core/kivoclients.h"
#include "core/tillsettings.h"
#include "output/dmreceipthost.h"

using namespace Qt::StringLiterals;

namespace kivo {

bool WriteClosingReceipt(TDM1 &DM, TTillSettings &Settings, IKIVOReceiptHost *Host, qint32 ClosingId)
{
    std::unique_ptr<TDMReceiptHost> own;
    if (!Host) {
        own = std::make_unique<TDMReceiptHost>(DM, Settings);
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
