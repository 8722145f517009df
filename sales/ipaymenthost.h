#pragma once
// What the payment dialog TfrmZahlung needs of the window that opens it: the booking of the receipt (which also
// prints, opens the drawer and starts the next receipt), whether that booking succeeded, the reprint, the
// customer display, the feedback sound and the RKSV signing state. The sales window implements it; tests fake it.

#include "output/kivoserial.h"
#include "platform/rtl/format.h"

#include <QList>
#include <QString>

namespace kivo {

class IPaymentHost
{
public:
    virtual ~IPaymentHost() = default;

    // Books the receipt (or pays the loaded document): PaymentMethod is the ZAHLART code (1, 5, 6, -6, 66).
    virtual void BookReceipt(qint32 PaymentMethod, double Payed, double Change, double ToPay, double ChangeMoney,
                             qint32 PayTyp) = 0;
    // True when the last BookReceipt booked the receipt.
    virtual bool Booked() const = 0;
    // Prints the last booked receipt again (as the menu command does).
    virtual void PrintLastReceipt() = 0;
    // The reprint uses the voucher layout of a document payment.
    virtual void SetUseInvoicePrint(bool Value) = 0;
    // The short "done" sound.
    virtual void PlayInfoSound() = 0;

    // The display driver's screens and the sending of one of them (cleared first); nothing without a display.
    virtual const TDisplayDriver &PaymentDisplayDriver() const = 0;
    virtual void SendPaymentDisplay(const QString &Screen, const QList<rtl::FormatArg> &Data) = 0;

    // RKSV: the signature card answers, its certificate serial number, whether the till has a start receipt,
    // and the removal of the turnover counter made for a start receipt that was not booked.
    virtual bool RKSVSignaturOk() = 0;
    virtual QString RKSVZertifikatNr() = 0;
    virtual bool RKSVIsFirst() = 0;
    virtual void RKSVRemoveUmsatzzaehler() = 0;
};

} // namespace kivo
