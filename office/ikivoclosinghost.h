#pragma once
// The Z closing page as the pages it embeds reach it. The closing shows the cash count and the cash book's booking
// page on its own page; the count hands over the stored count, the booking page the correcting booking, and both
// then let the closing recompute its summary (ProtocolReport). The closing page implements this; tests fake it.

#include <QString>

namespace kivo {

class IKIVOClosingHost
{
public:
    virtual ~IKIVOClosingHost() = default;

    // ---- the count the closing takes (the cash count's "Ja") ----------------------------------------------------
    // REC_ID of the KASSE_PROTOKOLL row and the counted cash.
    virtual void SetProtocolId(qint32 Value) = 0;
    virtual void SetCheckBalance(double Value) = 0;

    // ---- the correcting booking (the booking page inside the closing) -------------------------------------------
    // The booking number shown in "Belegnummer:" (empty once the booking is made), the REC_ID of the booking's
    // cash-book row and its signed amount.
    virtual void SetAccountNumber(const QString &Value) = 0;
    virtual void SetTransferId(qint32 Value) = 0;
    virtual void SetTransferBalance(double Value) = 0;

    // Recomputes and shows the closing's summary with what it was handed.
    virtual void ProtocolReport() = 0;
    // "Abbruch" and "Zurück" of the embedded count: back to the summary page without a new count.
    virtual void ShowSummaryPage() = 0;
    // The count's "Ja" to a correcting booking: the cash book takes the booking number, the entry kind (0
    // "Entnahme", 1 "Einlage") and the locked amount, and the closing shows its booking page.
    virtual void ShowCorrectingBooking(const QString &AccountNumber, qint32 EntryType, double DifferenceValue) = 0;
};

} // namespace kivo
