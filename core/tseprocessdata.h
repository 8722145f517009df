#pragma once
// The process data a TSE signs at the finish of an event, in the forms of the DSFinV-K: "Kassenbeleg-V1" (the
// receipt form, also for the other processes with their prefix) and "Bestellung-V1" (the order form of a parked
// receipt). Amounts are written "0.00" with a decimal point and no thousands separator.
//
//   Beleg^11.90_5.35_0.00_0.00_0.00^17.25:Bar
//   prefix, gross sums of VAT keys 1, 2, 3 and 4, gross of tax code 0, "^" total ":Bar" or ":Unbar"

#include "core/dm1_tsetypes.h"

#include <QList>
#include <QString>

namespace kivo {

// The DSFinV-K VAT key of a rate in percent from the till's rows of UStSaetze (core/dsfinvkvat.h; exact
// comparison, the first matching row; any rate not in the table gives 7).
qint32 GetUStSchluessel(double Value);

class TTSEProcessData
{
public:
    // One line of the order form.
    struct TLine
    {
        double Menge = 0;
        QString Bezeichnung;
        double EPreis = 0;
    };

    // The process type, the BON_TYP and the receipt-form prefix of a kind (ptBeleg, ptParken, ptAbbruch,
    // ptTraining, ptTransfer; the other kinds are treated as a receipt).
    static QString ProcessType(TTSEVorgang Vorgang);
    static QString BonTyp(TTSEVorgang Vorgang);

    // The receipt form of a kind; abort, training and transfer carry no payment part.
    static QString ReceiptForm(const TTSEProzessDaten &Daten, qint32 Zahlart, TTSEVorgang Vorgang);
    // The order form: per line quantity;"text";unit price and a carriage return; quotes in the text doubled.
    static QString OrderForm(const QList<TLine> &Lines);

    // "0.00" with a decimal point.
    static QString Amount(double Value);
};

} // namespace kivo
