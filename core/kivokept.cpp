#include "core/kivokept.h"

#include <QJsonArray>

namespace kivo::TKIVOKept {

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

QJsonArray numbers(const double *v, int n)
{
    QJsonArray a;
    for (int i = 0; i < n; ++i)
        a.append(v[i]);
    return a;
}

void readNumbers(const QJsonValue &json, double *v, int n)
{
    const QJsonArray a = json.toArray();
    for (int i = 0; i < n && i < a.size(); ++i)
        v[i] = a.at(i).toDouble();
}

qint64 big(const QJsonObject &o, const char *name, qint64 fallback = -1)
{
    const QJsonValue v = o.value(QLatin1String(name));
    return v.isDouble() ? qint64(v.toDouble()) : fallback;
}

QString str(const QJsonObject &o, const char *name)
{
    return o.value(QLatin1String(name)).toString();
}

} // namespace

QString TimeText(const QDateTime &At)
{
    return At.isValid() ? At.toString(kTimeFormat) : QString();
}

QDateTime TimeOf(const QString &Text)
{
    return Text.isEmpty() ? QDateTime() : QDateTime::fromString(Text, kTimeFormat);
}

QJsonObject MomentToJson(const TDM1::TKeptMoment &Moment)
{
    return {{QStringLiteral("at"), TimeText(Moment.At)},
            {QStringLiteral("userId"), Moment.UserId},
            {QStringLiteral("userName"), Moment.UserName}};
}

TDM1::TKeptMoment MomentFromJson(const QJsonObject &Json)
{
    return {TimeOf(str(Json, "at")), qint32(big(Json, "userId")), str(Json, "userName")};
}

QJsonObject ToJson(const TTSELogData &Row, const TDM1::TKeptMoment &Moment)
{
    QJsonObject o = MomentToJson(Moment);
    o.insert(QStringLiteral("journalId"), Row.JournalID);
    o.insert(QStringLiteral("quelle"), Row.Quelle);
    o.insert(QStringLiteral("typ"), Row.TSETyp == ctStart ? QStringLiteral("S") : QStringLiteral("E"));
    o.insert(QStringLiteral("logTime"), double(Row.LogTime));
    o.insert(QStringLiteral("bonTyp"), Row.BonTyp);
    o.insert(QStringLiteral("tseId"), Row.TSEId);
    o.insert(QStringLiteral("transNr"), Row.TransData.TransNr);
    o.insert(QStringLiteral("bonStart"), TimeText(Row.TransData.BonStart));
    o.insert(QStringLiteral("tseStart"), double(Row.TransData.TSEStart));
    o.insert(QStringLiteral("sigCounter"), Row.Signaturzaehler);
    o.insert(QStringLiteral("processType"), Row.ProcessType);
    o.insert(QStringLiteral("signature"), Row.Signatur);
    o.insert(QStringLiteral("error"), Row.Fehlertext);
    o.insert(QStringLiteral("processData"), Row.ProcessData);
    o.insert(QStringLiteral("sigAlgorithm"), Row.Signaturalgorithmus);
    o.insert(QStringLiteral("publicKey"), Row.PublicKey);
    o.insert(QStringLiteral("logTimeFormat"), Row.Logtimeformat);
    o.insert(QStringLiteral("paymentId"), Row.ZahlungId);
    o.insert(QStringLiteral("serial"), Row.Seriennummer);
    o.insert(QStringLiteral("pdEncoding"), Row.PdEncoding);
    return o;
}

void FromJson(const QJsonObject &Json, TTSELogData &Row, TDM1::TKeptMoment &Moment)
{
    Moment = MomentFromJson(Json);
    Row.JournalID = qint32(big(Json, "journalId"));
    Row.Quelle = qint32(big(Json, "quelle", 0));
    Row.TSETyp = str(Json, "typ") == u"S" ? ctStart : ctEnde;
    Row.LogTime = big(Json, "logTime");
    Row.BonTyp = str(Json, "bonTyp");
    Row.TSEId = qint32(big(Json, "tseId"));
    Row.TransData.TransNr = qint32(big(Json, "transNr"));
    Row.TransData.BonStart = TimeOf(str(Json, "bonStart"));
    Row.TransData.TSEStart = big(Json, "tseStart");
    Row.Signaturzaehler = qint32(big(Json, "sigCounter"));
    Row.ProcessType = str(Json, "processType");
    Row.Signatur = str(Json, "signature");
    Row.Fehlertext = str(Json, "error");
    Row.ProcessData = str(Json, "processData");
    Row.Signaturalgorithmus = str(Json, "sigAlgorithm");
    Row.PublicKey = str(Json, "publicKey");
    Row.Logtimeformat = str(Json, "logTimeFormat");
    Row.ZahlungId = qint32(big(Json, "paymentId"));
    Row.Seriennummer = str(Json, "serial");
    Row.PdEncoding = str(Json, "pdEncoding");
}

QJsonObject FinishToJson(qint32 JournalID, qint32 Quelle, qint32 Zahlart, const TTSEProzessDaten &Daten,
                         const QString &Error, TTSEVorgang Vorgang, qint32 ZahlungId, const TDM1::TKeptMoment &Moment)
{
    QJsonObject o = MomentToJson(Moment);
    o.insert(QStringLiteral("journalId"), JournalID);
    o.insert(QStringLiteral("quelle"), Quelle);
    o.insert(QStringLiteral("zahlart"), Zahlart);
    o.insert(QStringLiteral("rates"), numbers(Daten.MwStSatz.data(), 4));
    o.insert(QStringLiteral("gross"), numbers(Daten.Brutto.data(), 5));
    o.insert(QStringLiteral("error"), Error);
    o.insert(QStringLiteral("vorgang"), int(Vorgang));
    o.insert(QStringLiteral("paymentId"), ZahlungId);
    return o;
}

QJsonObject SentFinishToJson(const TFinish &Finish, const TDM1::TKeptMoment &Moment)
{
    QJsonObject o = FinishToJson(Finish.JournalID, Finish.Quelle, Finish.Zahlart, Finish.Daten, Finish.Error,
                                 Finish.Vorgang, Finish.ZahlungId, Moment);
    o.insert(QStringLiteral("sent"), true);
    o.insert(QStringLiteral("transNr"), Finish.Trans.TransNr);
    o.insert(QStringLiteral("bonStart"), TimeText(Finish.Trans.BonStart));
    o.insert(QStringLiteral("tseStart"), double(Finish.Trans.TSEStart));
    o.insert(QStringLiteral("processData"), Finish.ProcessData);
    return o;
}

void FinishFromJson(const QJsonObject &Json, TFinish &Finish, TDM1::TKeptMoment &Moment)
{
    Moment = MomentFromJson(Json);
    Finish.JournalID = qint32(big(Json, "journalId"));
    Finish.Quelle = qint32(big(Json, "quelle", 0));
    Finish.Zahlart = qint32(big(Json, "zahlart", 0));
    readNumbers(Json.value(QStringLiteral("rates")), Finish.Daten.MwStSatz.data(), 4);
    readNumbers(Json.value(QStringLiteral("gross")), Finish.Daten.Brutto.data(), 5);
    Finish.Error = str(Json, "error");
    Finish.Vorgang = TTSEVorgang(big(Json, "vorgang", 0));
    Finish.ZahlungId = qint32(big(Json, "paymentId"));
    Finish.Sent = Json.value(QStringLiteral("sent")).toBool();
    Finish.Trans.TransNr = qint32(big(Json, "transNr"));
    Finish.Trans.BonStart = TimeOf(str(Json, "bonStart"));
    Finish.Trans.TSEStart = big(Json, "tseStart");
    Finish.ProcessData = str(Json, "processData");
}

} // namespace kivo::TKIVOKept
