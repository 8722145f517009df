#pragma once
// The till's RKSV signing object as the booking engine sees it (the data module's RKSV). The signing itself, with
// the signature card, the turnover counter and the DEP rows, implements this interface; until a till is set up
// for RKSV the data module holds none, and the booking engine then refuses to sign (no receipt is booked).

#include "ui/tools/kivo_globals.h"

#include <QByteArray>
#include <QDateTime>

namespace kivo {

class IKIVORKSV
{
public:
    virtual ~IKIVORKSV() = default;

    // The signature unit is in outage mode (receipts are signed with the outage marker).
    virtual bool SigFail() const = 0;

    // The booking to sign.
    virtual void SetStorno(bool Value) = 0;
    virtual void SetQuelle(qint32 Value) = 0;
    virtual void SetFremdId(qint32 Value) = 0;
    virtual void SetBelegnummer(const QByteArray &Value) = 0;
    virtual void SetBelegDatum(const QDateTime &Value) = 0;
    virtual void SetSummeNormal(double Value) = 0;
    virtual void SetSummeErmaessigt1(double Value) = 0;
    virtual void SetSummeErmaessigt2(double Value) = 0;
    virtual void SetSummeNull(double Value) = 0;
    virtual void SetSummeBesonders(double Value) = 0;
    virtual void SetSummeBeleg(double Value) = 0;
    virtual void SetDepReceiptType(TKIVOPosReceiptType Value) = 0;

    // Adds the receipt's sum to the turnover counter; false when that failed (logged by the object).
    virtual bool UpdateUmsatzzaehler(double Sum) = 0;
    // Signs and writes the DEP row (LastInsertId); false when that failed.
    virtual bool Proceed() = 0;
    // Restores the turnover counter and deletes DEP row Id when Id >= 0.
    virtual void RollBack(qint32 Id) = 0;
    // The DEP row of the last Proceed.
    virtual qint32 LastInsertId() const = 0;
};

} // namespace kivo
