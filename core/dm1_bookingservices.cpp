// TDM1: STAND-IN bodies of the data-module services the booking engine calls (company id, extra data of a
// document, the start and end rows of a TSE transaction). They keep the names and arguments of the real services
// and do the least the engine needs; the TSE rows are written without a TSE. Replaced wholesale when the TSE
// recording and the data-module services are merged (see the block in dm1.h).
#include "core/corelog.h"
#include "core/dm1.h"

#include "platform/db/dberror.h"

#include <QDateTime>

namespace kivo {

namespace {

const char *const kCompanyIdSql = "SELECT REC_ID FROM FIRMA ORDER BY REC_ID DESC limit 0,1";

const char *const kZusatzdatenSql =
    "INSERT INTO ZUSATZDATEN VALUES (:FREMD_ID,:FREMD_QUELLE,:MA_NAME,:MA_NUMMER,:MA_STRASSE,:MA_HAUSNR,"
    ":MA_ADRESSZUSATZ,:MA_LAND,:MA_PLZ,:MA_ORT,:MA_TELEFON,:MA_FAX,:MA_FUNK,:MA_EMAIL,:VERTR_NAME,:VERTR_NUMMER,"
    ":VERTR_STRASSE,:VERTR_HAUSNR,:VERTR_ADRESSZUSATZ,:VERTR_LAND,:VERTR_PLZ,:VERTR_ORT,:VERTR_TELEFON,:VERTR_FAX,"
    ":VERTR_FUNK,:VERTR_EMAIL,'N',:ASP_NAME,:ASP_STRASSE,:ASP_HAUSNR,:ASP_ADRESSZUSATZ,:ASP_LAND,:ASP_PLZ,:ASP_ORT,"
    ":ASP_FUNKTION,:ASP_TELEFON,:ASP_TELEFAX,:ASP_MOBILFUNK,:ASP_EMAIL,:ASP_EMAIL2)";

const char *const kUserSql = "SELECT CONCAT_WS(' ', VNAME, NAME) AS NAME, MA_NUMMER, STRASSE, HAUSNR, ADRESSZUSATZ, "
                             "LAND, PLZ, ORT, TELEFON, FAX, FUNK, EMAIL FROM MITARBEITER WHERE MA_ID = :MA_ID";

const char *const kTransDataSql = "SELECT TSE_TANR, BON_START, TSE_TA_START FROM TSE_LOG WHERE KASSEN_ID = :KASSEN_ID "
                                  "AND TYP_FLAG='S' AND JOURNAL_ID=:JOURNAL_ID AND QUELLE=:QUELLE ORDER BY REC_ID "
                                  "DESC LIMIT 0,1";

const char *const kInsertLogSql =
    "INSERT INTO TSE_LOG (KASSEN_ID, JOURNAL_ID, ZAHLUNG_ID, QUELLE, TYP_FLAG, BON_START, BON_ENDE, BON_TYP, "
    "TSE_TANR, TSE_TA_START, TSE_TA_ENDE, TSE_TA_VORGANGSART, TSE_TA_FEHLER, TSE_TA_VORGANGSDATEN, BEDIENER_ID, "
    "BEDIENER_NAME) VALUES (:KASSEN_ID, :JOURNAL_ID, :ZAHLUNG_ID, :QUELLE, :TYP_FLAG, :BON_START, :BON_ENDE, "
    ":BON_TYP, :TSE_TANR, :TSE_TA_START, :TSE_TA_ENDE, :TSE_TA_VORGANGSART, :TSE_TA_FEHLER, :TSE_TA_VORGANGSDATEN, "
    ":BEDIENER_ID, :BEDIENER_NAME)";

struct Kind
{
    const char *processType;
    const char *bonTyp;
};

Kind kindOf(TTSEVorgang v)
{
    switch (v) {
    case ptParken:
        return {"Bestellung-V1", "Bestellung"};
    case ptAbbruch:
        return {"SonstigerVorgang", "AVBelegabbruch"};
    case ptTraining:
        return {"SonstigerVorgang", "AVTraining"};
    case ptTransfer:
        return {"SonstigerVorgang", "AVTransfer"};
    default:
        return {"Kassenbeleg-V1", "Beleg"};
    }
}

} // namespace

qint32 TDM1::GetCompanyId()
{
    auto q = GetQuery();
    q->SQL().SetText(QString::fromLatin1(kCompanyIdSql));
    q->Open();
    return q->IsEmpty() ? -1 : q->FieldByName(QStringLiteral("REC_ID")).AsInteger();
}

void TDM1::SchreibeZusatzdaten(qint32 FremdId, qint32 Quelle, qint32 MAId, qint32 VertrId, qint32 AspId)
{
    Q_UNUSED(VertrId);
    Q_UNUSED(AspId);
    auto ins = GetUniSql();
    ins->SQL().SetText(QString::fromLatin1(kZusatzdatenSql));
    for (int i = 0; i < ins->ParamCount(); ++i)
        ins->Params(i).SetDataType(db::FieldType::String).Clear();
    ins->ParamByName(QStringLiteral("FREMD_ID")).SetAsInteger(FremdId);
    ins->ParamByName(QStringLiteral("FREMD_QUELLE")).SetAsInteger(Quelle);
    auto q = GetQuery();
    q->SQL().SetText(QString::fromLatin1(kUserSql));
    q->ParamByName(QStringLiteral("MA_ID")).SetAsInteger(MAId);
    q->Open();
    if (q->RecordCount() == 1) {
        for (int i = 0; i < q->FieldCount(); ++i) {
            const db::Field &f = q->Fields(i);
            const QString name = f.FieldName() == u"MA_NUMMER" ? f.FieldName() : QStringLiteral("MA_") + f.FieldName();
            if (!f.IsNull())
                ins->ParamByName(name).SetAsString(f.AsString());
        }
    }
    ins->Execute();
}

void TDM1::StartTransaction(qint8 Quelle, qint32 JournalID)
{
    if (JournalID == -1 && qryJournal.Active() && !qryJournal.IsEmpty())
        JournalID = qryJournal.FieldByName(QStringLiteral("REC_ID")).AsInteger();
    auto ins = GetUniSql();
    ins->SQL().SetText(QString::fromLatin1(kInsertLogSql));
    ins->ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(0);
    ins->ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(JournalID);
    ins->ParamByName(QStringLiteral("ZAHLUNG_ID")).SetAsInteger(-1);
    ins->ParamByName(QStringLiteral("QUELLE")).SetAsInteger(Quelle);
    ins->ParamByName(QStringLiteral("TYP_FLAG")).SetAsString(QStringLiteral("S"));
    ins->ParamByName(QStringLiteral("BON_START")).SetAsDateTime(QDateTime::currentDateTime());
    ins->ParamByName(QStringLiteral("BON_ENDE")).SetDataType(db::FieldType::DateTime).Clear();
    ins->ParamByName(QStringLiteral("BON_TYP")).SetAsString(QString());
    ins->ParamByName(QStringLiteral("TSE_TANR")).SetAsInteger(-1);
    ins->ParamByName(QStringLiteral("TSE_TA_START")).SetAsInteger(-1);
    ins->ParamByName(QStringLiteral("TSE_TA_ENDE")).SetDataType(db::FieldType::LargeInt).Clear();
    ins->ParamByName(QStringLiteral("TSE_TA_VORGANGSART")).SetAsString(QString());
    ins->ParamByName(QStringLiteral("TSE_TA_FEHLER")).SetAsString(QString());
    ins->ParamByName(QStringLiteral("TSE_TA_VORGANGSDATEN")).SetAsString(QString());
    ins->ParamByName(QStringLiteral("BEDIENER_ID")).SetAsInteger(Clients->Settings.ActiveUserId);
    ins->ParamByName(QStringLiteral("BEDIENER_NAME")).SetAsString(Clients->Settings.ActiveUserName);
    ins->Execute();
}

void TDM1::FinishTransaction(qint32 JournalID, qint32 Quelle, qint32 Zahlart, const TTSEProzessDaten &Daten,
                             const QString &Error, TTSEVorgang Vorgang, qint32 ZahlungId)
{
    Q_UNUSED(Zahlart);
    Q_UNUSED(Daten);
    qint64 transNr = -1, tseStart = -1;
    QDateTime bonStart;
    {
        auto q = GetQuery();
        q->SQL().SetText(QString::fromLatin1(kTransDataSql));
        q->ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(0);
        q->ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(JournalID);
        q->ParamByName(QStringLiteral("QUELLE")).SetAsInteger(Quelle);
        q->Open();
        if (!q->IsEmpty()) {
            transNr = q->FieldByName(QStringLiteral("TSE_TANR")).AsLargeInt();
            bonStart = q->FieldByName(QStringLiteral("BON_START")).AsDateTime();
            tseStart = q->FieldByName(QStringLiteral("TSE_TA_START")).AsLargeInt();
        }
    }
    const Kind kind = kindOf(Vorgang);
    auto ins = GetUniSql();
    ins->SQL().SetText(QString::fromLatin1(kInsertLogSql));
    ins->ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(0);
    ins->ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(JournalID);
    ins->ParamByName(QStringLiteral("ZAHLUNG_ID")).SetAsInteger(ZahlungId);
    ins->ParamByName(QStringLiteral("QUELLE")).SetAsInteger(Quelle);
    ins->ParamByName(QStringLiteral("TYP_FLAG")).SetAsString(QStringLiteral("E"));
    ins->ParamByName(QStringLiteral("BON_START")).SetAsDateTime(bonStart);
    ins->ParamByName(QStringLiteral("BON_ENDE")).SetAsDateTime(QDateTime::currentDateTime());
    ins->ParamByName(QStringLiteral("BON_TYP")).SetAsString(QString::fromLatin1(kind.bonTyp));
    ins->ParamByName(QStringLiteral("TSE_TANR")).SetAsInteger(transNr);
    ins->ParamByName(QStringLiteral("TSE_TA_START")).SetAsInteger(tseStart);
    ins->ParamByName(QStringLiteral("TSE_TA_ENDE")).SetAsInteger(-1);
    ins->ParamByName(QStringLiteral("TSE_TA_VORGANGSART")).SetAsString(QString::fromLatin1(kind.processType));
    ins->ParamByName(QStringLiteral("TSE_TA_FEHLER")).SetAsString(Error);
    ins->ParamByName(QStringLiteral("TSE_TA_VORGANGSDATEN")).SetAsString(QString());
    ins->ParamByName(QStringLiteral("BEDIENER_ID")).SetAsInteger(Clients->Settings.ActiveUserId);
    ins->ParamByName(QStringLiteral("BEDIENER_NAME")).SetAsString(Clients->Settings.ActiveUserName);
    ins->Execute();
    qCDebug(lcCore).noquote() << "TSE finish recorded without a TSE for journal" << JournalID << "source" << Quelle;
}

} // namespace kivo
