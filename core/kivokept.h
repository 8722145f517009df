#pragma once
// The rows the data module keeps on the workstation (TKIVOKeptRows), as JSON and back: a TSE_LOG row with the
// moment it was made, a TSE finish as it was asked for, a KASSE_LOG row, a booked header's columns. Times are
// local date and time to the second ("yyyy-MM-ddTHH:mm:ss"), amounts are kept as the doubles they were.

#include "core/dm1.h"

#include <QJsonObject>

namespace kivo::TKIVOKept {

QJsonObject ToJson(const TTSELogData &Row, const TDM1::TKeptMoment &Moment);
void FromJson(const QJsonObject &Json, TTSELogData &Row, TDM1::TKeptMoment &Moment);

struct TFinish
{
    qint32 JournalID = -1;
    qint32 Quelle = 0;
    qint32 Zahlart = 0;
    TTSEProzessDaten Daten;
    QString Error;
    TTSEVorgang Vorgang = ptBeleg;
    qint32 ZahlungId = -1;
    // a finish on its way to the TSE: its start row and the process data as the TSE gets them
    bool Sent = false;
    TTransData Trans;
    QString ProcessData;
};
// The finish on its way to the TSE (kept before it is sent, so an end of the process in between leaves it).
QJsonObject SentFinishToJson(const TFinish &Finish, const TDM1::TKeptMoment &Moment);
QJsonObject FinishToJson(qint32 JournalID, qint32 Quelle, qint32 Zahlart, const TTSEProzessDaten &Daten,
                         const QString &Error, TTSEVorgang Vorgang, qint32 ZahlungId, const TDM1::TKeptMoment &Moment);
void FinishFromJson(const QJsonObject &Json, TFinish &Finish, TDM1::TKeptMoment &Moment);

QJsonObject MomentToJson(const TDM1::TKeptMoment &Moment);
TDM1::TKeptMoment MomentFromJson(const QJsonObject &Json);
QString TimeText(const QDateTime &At);
QDateTime TimeOf(const QString &Text);

} // namespace kivo::TKIVOKept
