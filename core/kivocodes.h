#pragma once
// The codes the till shares with the back office in its tables, one name each. They are stored as numbers, so
// each family is an unscoped enumeration on qint32: a code binds, compares and converts as the number it is, and
// code and tests spell it by its name.

#include <QtGlobal>

namespace kivo {

// JOURNAL.QUELLE, and the QUELLE of the rows that belong to a document (lines, serial-number rows, payments, stock
// movements, TSE log rows), as far as the booking engine writes or reads them.
enum TQuelle : qint32 {
    quLieferschein = 2,   // delivery note; a serial number on a delivery-note line; its stock movements
    quVerkauf = 3,        // booked sale or invoice; a serial number on a sold line
    quGutschrift = 4,     // credit note; a serial number on a returned line
    quEinkauf = 5,        // purchase invoice
    quOffen = 13,         // open document: the till's current or parked receipt, an invoice in preparation
    quKassenbuchung = 25, // ARTIKEL_HISTORIE: the stock movement of a booked till receipt
    quKassenbeleg = 32,   // a till receipt as the TSE log and the RKSV signature know it; a cancellation's stock
                          // movements
};

// JOURNAL.QUELLE_SUB of a document the till makes.
enum TQuelleSub : qint32 {
    qsKeine = 0,      // an invoice in preparation made from a receipt outside Germany
    qsRechnung = 1,   // an invoice in preparation made from a receipt in Germany
    qsKassenbeleg = 2 // till receipt
};

// JOURNAL.STADIUM as the booking engine and the payment dialog write it; JOURNALPOS.STATUS_FLAG shares the values
// from 120 on.
enum TStadium : qint32 {
    stKopie = 0,           // a copied receipt, not yet booked
    stGebucht = 2,         // booked with another payment method; a document with no booked payment left
    stTeilzahlung = 7,     // a document paid in part, or with booked payments left after a reversal
    stBezahltSkonto = 8,   // paid with cash, cheque or card and a cash discount (SOLL_SKONTO above 0, or given)
    stBezahlt = 9,         // paid in full with cash, cheque or card
    stTraining = 120,      // training booking
    stTransfer = 121,      // transferred to a delivery note or an invoice in preparation
    stStorniert = 125,     // cancelled (a line: cancelled within the open receipt from this value on)
    stStornobeleg = 126,   // the cancelling receipt or line
    stAbbruch = 127,       // aborted receipt (Belegabbruch)
    stPositionGebucht = -1 // JOURNALPOS.STATUS_FLAG of a booked line
};

// ZAHLART: the payment method of a receipt or a payment (ZAHLUNGSARTEN.REC_ID for the methods of the till).
enum TZahlart : qint32 {
    zaKeine = -1,       // no payment: training, transfer, abort
    zaBar = 1,          // cash
    zaScheck = 5,       // cheque
    zaECKarte = 6,      // EC card
    zaKreditkarte = -6, // credit card
    zaOrdavi = 66       // EC card through the external payment program
};

// Cash, cheque or card: the methods a till receipt is paid with on the spot (STADIUM 8 or 9).
constexpr bool IsBarOderKarte(qint32 Zahlart)
{
    return Zahlart == zaBar || Zahlart == zaScheck || Zahlart == zaECKarte || Zahlart == zaKreditkarte;
}

} // namespace kivo
