// TDM1: what the till keeps on the workstation while the tenant database cannot take it, its write-back, and the
// comparison of the TSE's open transactions with TSE_LOG.
//
// Once an event has happened (a booking committed, the TSE signed, the drawer opened) nothing that follows may
// turn it into a failure. What then cannot reach the database is kept in TKIVOKeptRows and written, in the order
// it was kept and with the moment it was made, when the session is back: at the next TSE start or finish of this
// till, at start-up and before a Z closing. A TSE_LOG row first looks whether it already stands (a write whose
// answer was lost may have committed; its transaction number tells it apart), a KASSE_LOG row only when its write
// failed at or after its COMMIT, by the REC_ID its INSERT was given (a busy till writes rows of the same text in
// the same second), so nothing is written twice and none is taken for another.
#include "core/dm1.h"

#include "core/corelog.h"
#include "core/kivochain.h"
#include "core/kivocodes.h"
#include "core/kivokept.h"
#include "core/kivokeptrows.h"
#include "core/tillsettings.h"
#include "core/tseprocessdata.h"

#include "platform/db/dberror.h"

namespace kivo {

namespace {

const char *const kStartRowStands =
    "SELECT COUNT(*) FROM TSE_LOG WHERE KASSEN_ID=:KASSEN_ID AND TYP_FLAG='S' AND JOURNAL_ID=:JOURNAL_ID AND "
    "QUELLE=:QUELLE AND TSE_TANR=:TSE_TANR AND BON_START=:AT";
const char *const kEndRowStands =
    "SELECT COUNT(*) FROM TSE_LOG WHERE KASSEN_ID=:KASSEN_ID AND TYP_FLAG='E' AND JOURNAL_ID=:JOURNAL_ID AND "
    "QUELLE=:QUELLE AND TSE_TANR=:TSE_TANR AND BON_ENDE=:AT";
const char *const kKasseLogStands =
    "SELECT COUNT(*) FROM KASSE_LOG WHERE REC_ID=:REC_ID AND KASSEN_ID=:KASSEN_ID AND QUELLE=:QUELLE AND DATUM=:AT "
    "AND BEMERKUNG=:BEMERKUNG";
// A row kept before its REC_ID was kept with it: looked for by its moment and text alone.
const char *const kKasseLogStandsByMoment =
    "SELECT COUNT(*) FROM KASSE_LOG WHERE KASSEN_ID=:KASSEN_ID AND QUELLE=:QUELLE AND DATUM=:AT AND "
    "BEMERKUNG=:BEMERKUNG";
const char *const kBookedHeader = "UPDATE JOURNAL SET VRENUM=:VRENUM, GEAEND=:GEAEND, GEAEND_NAME=:GEAEND_NAME, "
                                  "TERM_ID=:TERM_ID, HASHSUM=:HASHSUM WHERE REC_ID=:REC_ID";
// The start row of an open TSE transaction of this till, by its number at this TSE.
const char *const kStartRowOfTransaction =
    "SELECT JOURNAL_ID, QUELLE, BON_START, TSE_TA_START FROM TSE_LOG WHERE KASSEN_ID=:KASSEN_ID AND TYP_FLAG='S' "
    "AND TSE_TANR=:TSE_TANR AND TSE_SERIAL=:TSE_SERIAL ORDER BY REC_ID DESC LIMIT 0,1";
const char *const kReceiptOfTransaction =
    "SELECT QUELLE, STADIUM, ZAHLART, MWST_0, MWST_1, MWST_2, MWST_3, BSUMME_0, BSUMME_1, BSUMME_2, BSUMME_3, "
    "BSUMME FROM JOURNAL WHERE REC_ID=:REC_ID";

// A write that failed at or after its COMMIT may have stored its row (the answer was lost); one that failed
// before it left nothing.
bool failedAtCommit(const db::DbError &e)
{
    return e.statement().contains(QLatin1String("COMMIT"), Qt::CaseInsensitive) ||
           e.statement().contains(QLatin1String("RELEASE_LOCK"), Qt::CaseInsensitive);
}

// A kept KASSE_LOG row's values after a failed write: whether the row may stand, and under which REC_ID.
void markKasseLogWrite(QJsonObject &Data, const db::DbError &e, qint64 InsertedId)
{
    const bool uncertain = failedAtCommit(e);
    Data.insert(QStringLiteral("uncertain"), uncertain);
    if (uncertain && InsertedId > 0)
        Data.insert(QStringLiteral("recId"), InsertedId);
    else
        Data.remove(QStringLiteral("recId"));
}

const QString kAnswerLost = QStringLiteral("Die Antwort der TSE auf den Abschluss ist verloren");
const QString kAbortedByReconciliation =
    QStringLiteral("Offene TSE-Transaktion beim Abgleich mit dem TSE-Log als Abbruch beendet");

} // namespace

// ---- the store --------------------------------------------------------------------------------------------------

TKIVOKeptRows *TDM1::KeptStore()
{
    if (!FKept) {
        try {
            FKept = std::make_unique<TKIVOKeptRows>();
        } catch (const db::DbError &e) {
            qCCritical(lcCore).noquote() << "the workstation's store of kept rows cannot be opened:" << e.message();
            return nullptr;
        }
    }
    return FKept.get();
}

QString TDM1::KeptTenant() const
{
    return TKIVOKeptRows::Tenant(Connection.Params());
}

qint64 TDM1::Keep(const QString &Kind, const QJsonObject &Data)
{
    TKIVOKeptRows *store = KeptStore();
    if (!store)
        return 0;
    try {
        const qint64 id = store->Keep(KeptTenant(), TillNumber(), Kind, Data);
        FKeptWaiting = true;
        return id;
    } catch (const db::DbError &e) {
        qCCritical(lcCore).noquote() << "a row cannot be kept on this workstation:" << e.message();
        return 0;
    }
}

void TDM1::DropKept(qint64 Id)
{
    if (Id <= 0 || !FKept)
        return;
    try {
        FKept->Drop(Id);
    } catch (const db::DbError &e) {
        // it stays and is found standing at the next write-back
        qCWarning(lcCore).noquote() << "a kept row cannot be dropped:" << e.message();
    }
}

void TDM1::ReplaceKept(qint64 &Id, const QString &Kind, const QJsonObject &Data)
{
    if (Id <= 0 || !FKept) {
        Id = Keep(Kind, Data);
        return;
    }
    try {
        FKept->Replace(Id, Kind, Data);
        FKeptWaiting = true;
    } catch (const db::DbError &e) {
        qCCritical(lcCore).noquote() << "a kept row cannot be replaced:" << e.message();
    }
}

int TDM1::KeptRowCount()
{
    TKIVOKeptRows *store = KeptStore();
    if (!store)
        return 0;
    try {
        return int(store->Rows(KeptTenant(), TillNumber()).size());
    } catch (const db::DbError &e) {
        qCWarning(lcCore).noquote() << e.message();
        return 0;
    }
}

TTransData TDM1::StartRowOf(qint32 JournalID, qint32 Quelle)
{
    if (FKeptWaiting) {
        if (TKIVOKeptRows *store = KeptStore()) {
            try {
                const QList<TKIVOKeptRow> rows = store->Rows(KeptTenant(), TillNumber(), TKIVOKeptRows::kTseLog);
                for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
                    TTSELogData row;
                    TKeptMoment moment;
                    TKIVOKept::FromJson(it->Data, row, moment);
                    if (row.TSETyp == ctStart && row.JournalID == JournalID && row.Quelle == Quelle)
                        return {row.TransData.TransNr, moment.At, row.TransData.TSEStart};
                }
            } catch (const db::DbError &e) {
                qCWarning(lcCore).noquote() << e.message();
            }
        }
    }
    return GetTransactionData(JournalID, Quelle);
}

// ---- writing back -----------------------------------------------------------------------------------------------

TDM1::TKeptWrite TDM1::writeKeptRow(const TKIVOKeptRow &Row)
{
    const auto stands = [&](const char *sql, const std::function<void(db::Query &)> &bind) {
        const std::unique_ptr<db::Query> q = GetQuery();
        q->SQL().Add(QString::fromLatin1(sql));
        q->ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(TillNumber());
        bind(*q);
        q->Open();
        const bool found = q->Fields(0).AsInteger() > 0;
        q->Close();
        return found;
    };
    if (Row.Kind == TKIVOKeptRows::kTseLog) {
        TTSELogData row;
        TKeptMoment moment;
        TKIVOKept::FromJson(Row.Data, row, moment);
        const bool start = row.TSETyp == ctStart;
        if (!stands(start ? kStartRowStands : kEndRowStands, [&](db::Query &q) {
                q.ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(row.JournalID);
                q.ParamByName(QStringLiteral("QUELLE")).SetAsInteger(row.Quelle);
                q.ParamByName(QStringLiteral("TSE_TANR")).SetAsInteger(row.TransData.TransNr);
                q.ParamByName(QStringLiteral("AT")).SetAsDateTime(moment.At);
            })) {
            ResolveTSEId(row);
            insertTSELog(row, moment);
        }
        return TKeptWrite::Written;
    }
    if (Row.Kind == TKIVOKeptRows::kTseFinish) {
        TKIVOKept::TFinish f;
        TKeptMoment moment;
        TKIVOKept::FinishFromJson(Row.Data, f, moment);
        if (!frmSettings || !frmSettings->UseTSE()) {
            qCWarning(lcCore) << "a kept TSE finish waits for the TSE to be switched on again";
            return TKeptWrite::Stop;
        }
        // the finish replaces its kept row by its answer and drops that once the row stands
        return finishTransaction(f.JournalID, f.Quelle, f.Zahlart, f.Daten, f.Error, f.Vorgang, f.ZahlungId, moment,
                                 Row.Id, f.Sent ? &f.Trans : nullptr) == TFinishOutcome::NotReached
                   ? TKeptWrite::Stop
                   : TKeptWrite::Handled;
    }
    if (Row.Kind == TKIVOKeptRows::kKasseLog) {
        const TKeptMoment moment = TKIVOKept::MomentFromJson(Row.Data);
        const qint16 quelle = qint16(Row.Data.value(QStringLiteral("quelle")).toInt());
        const QString text = Row.Data.value(QStringLiteral("text")).toString();
        const bool uncertain = Row.Data.value(QStringLiteral("uncertain")).toBool(true);
        const qint64 recId = Row.Data.value(QStringLiteral("recId")).toInteger();
        if (uncertain && stands(recId > 0 ? kKasseLogStands : kKasseLogStandsByMoment, [&](db::Query &q) {
                if (recId > 0)
                    q.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(recId);
                q.ParamByName(QStringLiteral("QUELLE")).SetAsInteger(quelle);
                q.ParamByName(QStringLiteral("AT")).SetAsDateTime(moment.At);
                q.ParamByName(QStringLiteral("BEMERKUNG")).SetAsString(text);
            }))
            return TKeptWrite::Written;
        qint64 inserted = 0;
        try {
            LogKasseAt(quelle, text, moment, &inserted);
        } catch (const db::DbError &e) {
            // this write may have stored the row: the next write-back looks for it first
            if (failedAtCommit(e)) {
                QJsonObject data = Row.Data;
                markKasseLogWrite(data, e, inserted);
                qint64 id = Row.Id;
                ReplaceKept(id, TKIVOKeptRows::kKasseLog, data);
            }
            throw;
        }
        return TKeptWrite::Written;
    }
    if (Row.Kind == TKIVOKeptRows::kJournalHash) {
        const qint32 recId = Row.Data.value(QStringLiteral("recId")).toInt();
        ClassInstance();
        SQlMonitorOff();
        QString hash;
        try {
            HashClass->SetJournalID(recId);
            hash = HashClass->Hash();
        } catch (...) {
            SQLMonitorOn();
            throw;
        }
        SQLMonitorOn();
        db::Sql sql(&Connection);
        sql.SQL().Add(QString::fromLatin1(kBookedHeader));
        sql.ParamByName(QStringLiteral("VRENUM")).SetAsString(Row.Data.value(QStringLiteral("number")).toString());
        sql.ParamByName(QStringLiteral("GEAEND"))
            .SetAsDateTime(TKIVOKept::TimeOf(Row.Data.value(QStringLiteral("changed")).toString()));
        sql.ParamByName(QStringLiteral("GEAEND_NAME"))
            .SetAsString(Row.Data.value(QStringLiteral("changedBy")).toString());
        sql.ParamByName(QStringLiteral("TERM_ID")).SetAsInteger(Row.Data.value(QStringLiteral("termId")).toInt());
        sql.ParamByName(QStringLiteral("HASHSUM")).SetAsString(hash);
        sql.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(recId);
        sql.Execute();
        return TKeptWrite::Written;
    }
    qCWarning(lcCore).noquote() << "a kept row of an unknown kind is dropped:" << Row.Kind;
    return TKeptWrite::Written;
}

void TDM1::SettleSentFinishes()
{
    if (!frmSettings || !frmSettings->UseTSE() || !FKept)
        return;
    QList<TKIVOKeptRow> sent;
    try {
        for (const TKIVOKeptRow &row : FKept->Rows(KeptTenant(), TillNumber(), TKIVOKeptRows::kTseFinish))
            if (row.Data.value(QStringLiteral("sent")).toBool())
                sent << row;
    } catch (const db::DbError &e) {
        qCWarning(lcCore).noquote() << e.message();
        return;
    }
    if (sent.isEmpty())
        return;
    try {
        InitTSE(frmSettings->TSEMount(), true);
        const QByteArray client = GetKassenId().toLatin1();
        const QList<quint64> open = FTSE->transaction_listStartedTransactions(client);
        for (const TKIVOKeptRow &kept : std::as_const(sent)) {
            TKIVOKept::TFinish f;
            TKeptMoment moment;
            TKIVOKept::FinishFromJson(kept.Data, f, moment);
            if (f.Trans.TransNr < 0 || open.contains(quint64(f.Trans.TransNr)))
                continue; // not closed by the TSE: the write-back finishes it
            // closed by the TSE: the answer was the TSE's last one for this client
            TTSELogData row;
            row.TSETyp = ctEnde;
            row.JournalID = f.JournalID;
            row.Quelle = f.Quelle;
            row.ZahlungId = f.ZahlungId;
            row.Fehlertext = f.Error;
            row.TransData = f.Trans;
            row.ProcessType = TTSEProcessData::ProcessType(f.Vorgang);
            row.BonTyp = TTSEProcessData::BonTyp(f.Vorgang);
            row.ProcessData = f.ProcessData;
            WormInfo &info = FTSE->info();
            row.Seriennummer = info.tseSerialNumber();
            row.Signaturalgorithmus = WormStore::signatureAlgorithm();
            row.PublicKey = info.tsePublicKey();
            row.Logtimeformat = WormStore::logTimeFormat();
            TransactionResult last;
            try {
                last = FTSE->transaction_lastResponse(client);
            } catch (const EWormException &) {
                last.transactionNumber = -1;
            }
            if (last.transactionNumber == f.Trans.TransNr) {
                row.LogTime = last.logTime;
                row.Signaturzaehler = qint32(last.signatureCounter);
                row.Signatur = QString::fromLatin1(last.signature);
            } else {
                row.Fehlertext = kAnswerLost;
            }
            qCInfo(lcCore) << "TSE answer of transaction" << f.Trans.TransNr << "taken from the TSE";
            FKept->Replace(kept.Id, TKIVOKeptRows::kTseLog, TKIVOKept::ToJson(row, moment));
        }
    } catch (const EWormException &e) {
        qCWarning(lcCore).noquote() << "kept TSE finishes wait for the TSE:" << e.Message();
    } catch (const db::DbError &e) {
        qCWarning(lcCore).noquote() << e.message();
    }
    FTSE.reset();
}

bool TDM1::WriteKeptRows()
{
    if (!FKeptWaiting || FWritingKept)
        return !FKeptWaiting;
    TKIVOKeptRows *store = KeptStore();
    if (!store)
        return false;
    struct Writing
    {
        bool &flag;
        ~Writing() { flag = false; }
    } writing{FWritingKept};
    FWritingKept = true;
    // first what needs only the TSE, before anything new reaches it
    SettleSentFinishes();
    try {
        const QList<TKIVOKeptRow> rows = store->Rows(KeptTenant(), TillNumber());
        for (const TKIVOKeptRow &row : rows) {
            const TKeptWrite done = writeKeptRow(row);
            if (done == TKeptWrite::Stop)
                return false;
            if (done == TKeptWrite::Written)
                store->Drop(row.Id);
            qCInfo(lcCore).noquote() << "kept row written:" << row.Kind;
        }
        // what a finish made during the write-back kept anew waits for the next occasion
        FKeptWaiting = !store->Rows(KeptTenant(), TillNumber()).isEmpty();
    } catch (const db::DbError &e) {
        qCWarning(lcCore).noquote() << "kept rows wait for the session:" << e.message();
        return false;
    }
    return !FKeptWaiting;
}

void TDM1::LogKasseKept(qint16 Quelle, const QString &LogMsg)
{
    TKeptMoment moment{ServiceNow(), Clients->Settings.ActiveUserId, Clients->Settings.ActiveUserName};
    moment.At.setTime(QTime(moment.At.time().hour(), moment.At.time().minute(), moment.At.time().second()));
    if (!FWritingKept)
        WriteKeptRows();
    qint64 inserted = 0;
    try {
        LogKasseAt(Quelle, LogMsg, moment, &inserted);
    } catch (const db::DbError &e) {
        qCWarning(lcCore).noquote() << "KASSE_LOG row kept on this workstation:" << e.message();
        QJsonObject data = TKIVOKept::MomentToJson(moment);
        data.insert(QStringLiteral("quelle"), Quelle);
        data.insert(QStringLiteral("text"), LogMsg);
        // a failure at or after the COMMIT may have stored the row: the write-back then looks for its REC_ID
        markKasseLogWrite(data, e, inserted);
        Keep(TKIVOKeptRows::kKasseLog, data);
    }
}

void TDM1::KeepBookedHeader(qint32 RecId, const QString &Number, const QDateTime &Changed, const QString &ChangedBy,
                            qint32 TermId)
{
    QJsonObject data{{QStringLiteral("recId"), RecId},
                     {QStringLiteral("number"), Number},
                     {QStringLiteral("changed"), TKIVOKept::TimeText(Changed)},
                     {QStringLiteral("changedBy"), ChangedBy},
                     {QStringLiteral("termId"), TermId}};
    Keep(TKIVOKeptRows::kJournalHash, data);
}

// ---- the TSE's open transactions against TSE_LOG -----------------------------------------------------------------

int TDM1::ReconcileTSE()
{
    if (!frmSettings || !frmSettings->UseTSE())
        return 0;
    if (!WriteKeptRows()) {
        qCWarning(lcCore) << "TSE comparison left for later: kept rows wait for the session";
        return 0;
    }
    QList<quint64> open;
    QString serial;
    {
        try {
            InitTSE(frmSettings->TSEMount(), true);
            open = FTSE->transaction_listStartedTransactions(GetKassenId().toLatin1());
            serial = FTSE->info().tseSerialNumber();
        } catch (const EWormException &e) {
            qCWarning(lcCore).noquote() << "TSE comparison not possible:" << e.Message();
            FTSE.reset();
            return 0;
        }
        FTSE.reset();
    }
    int finished = 0;
    try {
        for (const quint64 number : open) {
            TTransData trans;
            trans.TransNr = qint32(number);
            qint32 journalId = -1;
            qint32 quelle = quKassenbeleg;
            {
                const std::unique_ptr<db::Query> q = GetQuery();
                q->SQL().Add(QString::fromLatin1(kStartRowOfTransaction));
                q->ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(TillNumber());
                q->ParamByName(QStringLiteral("TSE_TANR")).SetAsInteger(qint64(number));
                q->ParamByName(QStringLiteral("TSE_SERIAL")).SetAsString(serial);
                q->Open();
                if (!q->IsEmpty()) {
                    journalId = q->FieldByName(QStringLiteral("JOURNAL_ID")).AsInteger();
                    quelle = q->FieldByName(QStringLiteral("QUELLE")).AsInteger();
                    trans.BonStart = q->FieldByName(QStringLiteral("BON_START")).AsDateTime();
                    trans.TSEStart = q->FieldByName(QStringLiteral("TSE_TA_START")).AsLargeInt();
                }
                q->Close();
            }
            TTSEProzessDaten daten;
            qint32 zahlart = -1;
            TTSEVorgang vorgang = ptAbbruch;
            QString error = kAbortedByReconciliation;
            if (journalId > 0 && quelle == quKassenbeleg) {
                const std::unique_ptr<db::Query> q = GetQuery();
                q->SQL().Add(QString::fromLatin1(kReceiptOfTransaction));
                q->ParamByName(QStringLiteral("REC_ID")).SetAsInteger(journalId);
                q->Open();
                const qint32 state = q->IsEmpty() ? -1 : q->FieldByName(QStringLiteral("QUELLE")).AsInteger();
                if (state == quOffen)
                    continue; // its receipt is still open or parked: its finish comes with it
                if (state == quVerkauf) {
                    // booked since: finished as the booking's finish would have been
                    const bool training = q->FieldByName(QStringLiteral("STADIUM")).AsInteger() == stTraining;
                    vorgang = training ? ptTraining : ptBeleg;
                    zahlart = training ? -1 : q->FieldByName(QStringLiteral("ZAHLART")).AsInteger();
                    for (int c = 0; c < 4; ++c) {
                        daten.MwStSatz[size_t(c)] = q->FieldByName(QStringLiteral("MWST_%1").arg(c)).AsFloat();
                        daten.Brutto[size_t(c)] = q->FieldByName(QStringLiteral("BSUMME_%1").arg(c)).AsFloat();
                    }
                    daten.Brutto[4] = q->FieldByName(QStringLiteral("BSUMME")).AsFloat();
                    error.clear();
                }
                q->Close();
            }
            qCInfo(lcCore).noquote() << "open TSE transaction" << number << "finished by the comparison"
                                     << (error.isEmpty() ? "as its booking" : "as an abort");
            const TFinishOutcome outcome =
                finishTransaction(journalId, quelle, zahlart, daten, error, vorgang, -1, NowMoment(), 0, &trans);
            if (outcome == TFinishOutcome::NotReached)
                break;
            ++finished;
        }
    } catch (const db::DbError &e) {
        qCWarning(lcCore).noquote() << "TSE comparison ended early:" << e.message();
    }
    return finished;
}

} // namespace kivo
