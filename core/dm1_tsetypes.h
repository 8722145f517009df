#pragma once
// The records of the TSE recording (TDM1, dm1_tse.cpp) that the booking engine and the cash office share.

#include "ui/tools/kivo_globals.h"

#include <QDateTime>
#include <QString>

#include <array>

namespace kivo {

// Start or end row of TSE_LOG.
enum KIVO_TSE_Typ { ctStart, ctEnde };

// The open transaction of an event as its start row recorded it.
struct TTransData
{
    qint32 TransNr = -1;
    QDateTime BonStart; // null when there is no start row (stored as TDateTime 0, 30.12.1899)
    qint64 TSEStart = -1;
};

// The fiscal amounts of one event: the VAT rates of tax codes 0 to 3, and the gross amounts of those codes with
// the event's total in the fifth element.
struct TTSEProzessDaten
{
    std::array<double, 4> MwStSatz{0, 0, 0, 0};
    std::array<double, 5> Brutto{0, 0, 0, 0, 0};
};

// One TSE_LOG row.
struct TTSELogData
{
    qint32 JournalID = -1;
    qint32 Quelle = 0;
    KIVO_TSE_Typ TSETyp = ctStart;
    qint64 LogTime = -1; // the TSE's log time, seconds since 1970 (UTC)
    QString BonTyp;
    qint32 TSEId = -1;
    TTransData TransData;
    qint32 Signaturzaehler = -1;
    QString ProcessType;
    QString Signatur;
    QString Fehlertext;
    QString ProcessData;
    QString Signaturalgorithmus;
    QString PublicKey;
    QString Logtimeformat;
    qint32 ZahlungId = -1;
    QString Seriennummer;
    QString PdEncoding;
};

} // namespace kivo
