// TDM1: TSE transaction recording and the TSE log.
//
// Each start and finish of an event opens the TSE through the layer (fiscal/tse), runs the self test and sets the
// time when needed, talks to the TSE, closes it again and writes one row of TSE_LOG, also after a TSE failure:
// then the TSE fields stay -1 or empty and the row carries the message, while the business operation goes on.
// The TSE's times are true UTC seconds. The process data stored in the row are the text the TSE signed.
#include "core/dm1.h"

#include "core/corelog.h"
#include "core/ikivomainwindow.h"
#include "core/iwaitwindow.h"
#include "core/kivochain.h"
#include "core/kivokept.h"
#include "core/kivokeptrows.h"
#include "core/tillsettings.h"
#include "core/tseprocessdata.h"

#include "platform/db/dberror.h"
#include "platform/rtl/datetime.h"

#include <QDir>
#include <QTemporaryFile>

namespace kivo {

namespace {

const char *const kTransactionData =
    "SELECT TSE_TANR, BON_START, TSE_TA_START FROM TSE_LOG WHERE KASSEN_ID = :KASSEN_ID AND TYP_FLAG='S' AND "
    "JOURNAL_ID=:JOURNAL_ID AND QUELLE=:QUELLE ORDER BY REC_ID DESC LIMIT 0,1";

const char *const kInsertTSELog =
    "INSERT INTO TSE_LOG (KASSEN_ID, KASSEN_SERNUM, JOURNAL_ID, ZAHLUNG_ID, QUELLE, TYP_FLAG, BON_START, BON_ENDE, "
    "BON_TYP, TSE_ID, TSE_TANR, TSE_TA_START, TSE_TA_ENDE, TSE_TA_VORGANGSART, TSE_TA_SIGZ, TSE_TA_SIG, "
    "TSE_SIG_ALGO, TSE_PUBLIC_KEY, TSE_ZEITFORMAT, TSE_TA_FEHLER, TSE_TA_VORGANGSDATEN, BEDIENER_ID, "
    "BEDIENER_NAME, TSE_SERIAL, TSE_PD_ENCODING, HASHSUM) VALUES (:KASSEN_ID, :KASSEN_SERNUM, :JOURNAL_ID, "
    ":ZAHLUNG_ID, :QUELLE, :TYP_FLAG, :BON_START, :BON_ENDE, :BON_TYP, :TSE_ID, :TSE_TANR, :TSE_TA_START, "
    ":TSE_TA_ENDE, :TSE_TA_VORGANGSART, :TSE_TA_SIGZ, :TSE_TA_SIG, :TSE_SIG_ALGO, :TSE_PUBLIC_KEY, "
    ":TSE_ZEITFORMAT, :TSE_TA_FEHLER, :TSE_TA_VORGANGSDATEN, :BEDIENER_ID, :BEDIENER_NAME, :TSE_SERIAL, "
    ":TSE_PD_ENCODING, '')";

const char *const kOrderLines =
    "SELECT MENGE, BEZEICHNUNG, EPREIS FROM JOURNALPOS WHERE TOP_POS_ID=-1 AND JOURNAL_ID=:ID ORDER BY POSITION";

// The store of one operation is freed when the operation ends, also by an exception.
class TTSEScope
{
public:
    explicit TTSEScope(TDM1 &dm) : m_dm(dm) {}
    ~TTSEScope() { m_dm.SetTSE(nullptr); }
    TTSEScope(const TTSEScope &) = delete;
    TTSEScope &operator=(const TTSEScope &) = delete;

private:
    TDM1 &m_dm;
};

QString chainTime(const QDateTime &t)
{
    return rtl::FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), t);
}

// The moment a row is written, to the second (one value for its column and its chain text).
QDateTime rowTime()
{
    QDateTime now = QDateTime::currentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return now;
}

} // namespace

// ---- status and dialogs -----------------------------------------------------------------------------------------

void TDM1::TSEStatusText(bool Success, const QString &Text)
{
    const QString markup =
        QStringLiteral("<FONT color=\"%1\">").arg(Success ? u"clGreen" : u"clRed") + Text + QStringLiteral("</FONT>");
    if (MainWindow)
        MainWindow->TSEStatus(markup);
    else
        qCInfo(lcCore).noquote() << "TSE status:" << Text;
}

void TDM1::ShowDialogError(const QString &Text)
{
    if (frmDialog) {
        FDialogShowing = true;
        try {
            ShowMessageDialog(frmDialog, peError, Text);
        } catch (...) {
            FDialogShowing = false;
            throw;
        }
        FDialogShowing = false;
    } else {
        qCWarning(lcCore).noquote() << Text;
    }
}

void TDM1::ShowTSEError(const EWormException &E, bool Finish, qint64 TransNr)
{
    const QString mount = frmSettings ? frmSettings->TSEMount() : QString();
    QString dialog;
    QString status;
    switch (E.ErrorCode) {
    case 3:
        dialog = QStringLiteral("Laufwerk ") + mount + QStringLiteral(" nicht verfügbar/keine TSE im Laufwerk ") +
                 mount + QStringLiteral(" vorhanden!");
        status = QStringLiteral("TSE nicht verfügbar!");
        break;
    case 4113:
        dialog = QStringLiteral("Die Kasse ist in der TSE nicht registriert. Bitte führen Sie ein Setup durch!");
        status = QStringLiteral("Kasse nicht in der TSE registriert!");
        break;
    case 4351:
        dialog = QStringLiteral("Die TSE ist nicht eingerichtet. Bitte führen Sie ein Setup durch!");
        status = QStringLiteral("TSE nicht eingerichtet!");
        break;
    default:
        if (E.ErrorCode == 4104 && Finish) {
            dialog = QStringLiteral("Die Transaktionsnummer (%1) wurde in der TSE nicht gefunden!").arg(TransNr);
            status = QStringLiteral("Transaktionsnummer (%1) nicht in der TSE vorhanden!").arg(TransNr);
        } else if (E.ErrorCode == 4106 && !Finish) {
            dialog = QStringLiteral("Das Zertifikat der TSE ist abgelaufen!");
            status = QStringLiteral("Zertifikat der TSE abgelaufen!");
        } else {
            dialog = QStringLiteral("TSE Fehler (%1) ").arg(E.ErrorCode) + E.Message();
            status = QStringLiteral("Fehler (%1) ").arg(E.ErrorCode) + E.Message();
        }
        break;
    }
    ShowDialogError(dialog);
    TSEStatusText(false, status);
}

QString TDM1::LogUserName() const
{
    const TKIVOSettings &s = Clients->Settings;
    return s.ActiveUserName.isEmpty() ? s.ActiveUser : s.ActiveUserName;
}

// ---- opening the TSE --------------------------------------------------------------------------------------------

void TDM1::RunTSESelfTest()
{
    const QString mount = frmSettings ? frmSettings->TSEMount() : QString();
    const QByteArray client = frmSettings ? frmSettings->TSEClientId().toLatin1() : QByteArray();
    TKIVOWaitScope wait(frmWarten, QStringLiteral("Einen Moment bitte.\r\nSelbsttest der TSE wird durchgeführt!"));
    try {
        if (!FTSE)
            throw EWormException(3);
        FTSE->tse_runSelfTest(client);
        TSEStatusText(true, QStringLiteral("TSE in Laufwerk: ") + mount);
    } catch (const EWormException &e) {
        if (e.ErrorCode == 4106)
            TSEStatusText(false, QStringLiteral("Zertifikat der TSE ist abgelaufen!"));
        else
            TSEStatusText(false, QStringLiteral("Fehler beim Selbsttest: ") + e.Message());
    }
}

void TDM1::InitTSE(const QString &DriveLetter, bool start)
{
    Q_UNUSED(start);
    // 1. the store
    FTSE.reset();
    FTSE = std::make_unique<WormStore>(DriveLetter);
    // 2. set up?
    if (!FTSE->info().isInitialized())
        throw EWormException(4351);
    // 3. self test
    if (!FTSE->info().hasPassedSelftest())
        RunTSESelfTest();
    // 4. time
    if (!FTSE->info().hasValidTime()) {
        const QByteArray pin = frmSettings ? frmSettings->TSETimePin().toLatin1() : QByteArray();
        try {
            FTSE->user_login(WormUserId::TimeAdmin, pin);
        } catch (const EWormException &e) {
            if (e.ErrorCode == 4106)
                TSEStatusText(false, QStringLiteral("Zertifikat der TSE ist abgelaufen!"));
            else
                TSEStatusText(false, QStringLiteral("Fehler beim Anmelden in TSE: ") + e.Message());
        }
        try {
            FTSE->tse_updateTime();
        } catch (const EWormException &e) {
            if (e.ErrorCode == 4106) {
                TSEStatusText(false, QStringLiteral("Zertifikat der TSE ist abgelaufen!"));
            } else if (e.ErrorCode == 4180) {
                RunTSESelfTest();
                FTSE->tse_updateTime();
            } else {
                TSEStatusText(false, QStringLiteral("Fehler: ") + e.Message());
            }
        }
        FTSE->user_logout(WormUserId::TimeAdmin);
    }
    // 5. self test once more
    if (!FTSE->info().hasPassedSelftest())
        RunTSESelfTest();
}

QString TDM1::GetKassenId() const
{
    if (!frmSettings)
        return QString();
    return frmSettings->TSEClientId().isEmpty() ? frmSettings->CashRegisterMainKey + QStringLiteral("_UNREGISTER")
                                                : frmSettings->TSEClientId();
}

QString TDM1::TSEVorhanden()
{
    FTSE.reset();
    QString found;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        FTSE.reset();
        try {
            FTSE = std::make_unique<WormStore>(QString(QLatin1Char(letter)));
            found = QString(QLatin1Char(letter));
            break;
        } catch (const EWormException &e) {
            if (e.ErrorCode != 3)
                found = QString(QLatin1Char(letter));
        }
    }
    FTSE.reset();
    return found;
}

bool TDM1::VerzeichnisBeschreibbar(const QString &Value)
{
    if (Value.isEmpty())
        return false;
    QTemporaryFile f(QDir(Value).filePath(QStringLiteral("DAXXXXXX.tmp")));
    if (!f.open())
        return false;
    const QString name = f.fileName();
    f.close();
    return QFile::remove(name);
}

// ---- transactions -----------------------------------------------------------------------------------------------

void TDM1::StartTransaction(qint8 Quelle, qint32 JournalID)
{
    if (!frmSettings || !frmSettings->UseTSE())
        return;
    if (!FWritingKept)
        WriteKeptRows();
    // 1. the start row
    TTSELogData row;
    row.TSETyp = ctStart;
    row.Quelle = Quelle;
    row.JournalID = JournalID;
    if (JournalID == -1 && qryJournal.Active() && !qryJournal.IsEmpty())
        row.JournalID = qryJournal.FieldByName(QStringLiteral("REC_ID")).AsInteger();
    const QString mount = frmSettings->TSEMount();
    {
        TTSEScope scope(*this);
        try {
            // 2. open and start; every start has the receipt type, whatever the event
            InitTSE(mount, true);
            const TransactionResult r =
                FTSE->transaction_start(GetKassenId().toLatin1(), QByteArrayLiteral("Kassenbeleg-V1"));
            // 3. what the start row keeps
            row.LogTime = r.logTime;
            row.TransData.TransNr = qint32(r.transactionNumber);
            row.TransData.TSEStart = r.logTime;
            row.Seriennummer = FTSE->info().tseSerialNumber();
            TSEStatusText(true, QStringLiteral("TSE in Laufwerk: ") + mount);
        } catch (const EWormException &e) {
            // 4. the row records the failure; the business goes on
            row.Fehlertext = e.Message();
            ShowTSEError(e, false, -1);
        }
    }
    // 5. the row, also after a TSE failure; one the database does not take is kept for the finish to find
    const TKeptMoment moment = NowMoment();
    try {
        ResolveTSEId(row);
        insertTSELog(row, moment);
    } catch (const db::DbError &e) {
        qCWarning(lcCore).noquote() << "TSE start row kept on this workstation:" << e.message();
        Keep(TKIVOKeptRows::kTseLog, TKIVOKept::ToJson(row, moment));
    }
}

void TDM1::FinishTransaction(qint32 JournalID, qint32 Quelle, qint32 Zahlart, const TTSEProzessDaten &Daten,
                             const QString &Error, TTSEVorgang Vorgang, qint32 ZahlungId)
{
    if (!frmSettings || !frmSettings->UseTSE())
        return;
    if (!FWritingKept)
        WriteKeptRows();
    finishTransaction(JournalID, Quelle, Zahlart, Daten, Error, Vorgang, ZahlungId, NowMoment(), 0);
}

TDM1::TFinishOutcome TDM1::finishTransaction(qint32 JournalID, qint32 Quelle, qint32 Zahlart,
                                             const TTSEProzessDaten &Daten, const QString &Error, TTSEVorgang Vorgang,
                                             qint32 ZahlungId, const TKeptMoment &Moment, qint64 KeptAs,
                                             const TTransData *Known)
{
    // 1. the end row
    TTSELogData row;
    row.TSETyp = ctEnde;
    row.JournalID = JournalID;
    row.Quelle = Quelle;
    row.ZahlungId = ZahlungId;
    row.Fehlertext = Error;
    // 2. and 3. kind and process data, as the TSE receives them
    row.ProcessType = TTSEProcessData::ProcessType(Vorgang);
    row.BonTyp = TTSEProcessData::BonTyp(Vorgang);
    QString data;
    try {
        row.TransData = Known ? *Known : StartRowOf(JournalID, Quelle);
        data = BuildTSEProcessData(Daten, Zahlart, Vorgang, JournalID);
    } catch (const db::DbError &e) {
        // the finish cannot be prepared without the session: it is kept as asked for and made when it is back
        qCWarning(lcCore).noquote() << "TSE finish kept on this workstation:" << e.message();
        if (KeptAs == 0)
            Keep(TKIVOKeptRows::kTseFinish,
                 TKIVOKept::FinishToJson(JournalID, Quelle, Zahlart, Daten, Error, Vorgang, ZahlungId, Moment));
        return TFinishOutcome::NotReached;
    }
    row.ProcessData = QString::fromLatin1(WormStore::AsciiData(data));
    // the finish is kept before it goes to the TSE, and its answer in its place when it comes: a till that ends
    // in between leaves one of them
    qint64 kept = KeptAs;
    ReplaceKept(kept, TKIVOKeptRows::kTseFinish,
                TKIVOKept::SentFinishToJson({JournalID, Quelle, Zahlart, Daten, Error, Vorgang, ZahlungId, true,
                                             row.TransData, row.ProcessData},
                                            Moment));
    const QString mount = frmSettings->TSEMount();
    {
        TTSEScope scope(*this);
        try {
            // 4. open and finish (a missing start row gives -1, which the TSE refuses)
            InitTSE(mount, true);
            const TransactionResult r = FTSE->transaction_finish(
                GetKassenId().toLatin1(), quint64(qint64(row.TransData.TransNr)), data, row.ProcessType.toLatin1());
            // 5. what the end row keeps
            row.LogTime = r.logTime;
            row.Signaturzaehler = qint32(r.signatureCounter);
            row.Signatur = QString::fromLatin1(r.signature);
            WormInfo &info = FTSE->info();
            row.Seriennummer = info.tseSerialNumber();
            row.Signaturalgorithmus = WormStore::signatureAlgorithm();
            row.PublicKey = info.tsePublicKey();
            row.Logtimeformat = WormStore::logTimeFormat();
            TSEStatusText(true, QStringLiteral("TSE in Laufwerk: ") + mount);
        } catch (const EWormException &e) {
            // 6. the failure replaces the caller's error text
            row.Fehlertext = e.Message();
            ShowTSEError(e, true, row.TransData.TransNr);
        }
    }
    // 7. the row, also after a TSE failure. The answer is kept before the row is written, so neither a lost
    // session nor the end of the process loses it; it is dropped once the row stands.
    ReplaceKept(kept, TKIVOKeptRows::kTseLog, TKIVOKept::ToJson(row, Moment));
    try {
        ResolveTSEId(row);
        insertTSELog(row, Moment);
    } catch (const db::DbError &e) {
        qCWarning(lcCore).noquote() << "TSE end row kept on this workstation:" << e.message();
        FKeptWaiting = true;
        return TFinishOutcome::AnswerKept;
    }
    DropKept(kept);
    return TFinishOutcome::Written;
}

void TDM1::ResolveTSEId(TTSELogData &Row)
{
    // the TSE's number among the till's TSEs (a database look-up, made once the TSE has answered)
    if (Row.TSEId < 0 && !Row.Seriennummer.isEmpty() && frmSettings)
        Row.TSEId = frmSettings->GetTSEIdentNummer(Row.Seriennummer);
}

TTransData TDM1::GetTransactionData(qint32 JournalID, qint32 Quelle)
{
    TTransData data;
    const std::unique_ptr<db::Query> q = GetQuery();
    q->SQL().Add(QString::fromLatin1(kTransactionData));
    q->ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(frmSettings ? frmSettings->CashRegisterNumber.toInt() : 0);
    q->ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(JournalID);
    q->ParamByName(QStringLiteral("QUELLE")).SetAsInteger(Quelle);
    q->Open();
    if (!q->IsEmpty()) {
        data.TransNr = q->FieldByName(QStringLiteral("TSE_TANR")).AsInteger();
        data.BonStart = q->FieldByName(QStringLiteral("BON_START")).AsDateTime();
        data.TSEStart = q->FieldByName(QStringLiteral("TSE_TA_START")).AsLargeInt();
    }
    q->Close();
    return data;
}

QString TDM1::BuildTSEProcessData(const TTSEProzessDaten &Daten, qint32 Zahlart, TTSEVorgang Vorgang, qint32 JournalID)
{
    if (Vorgang != ptParken)
        return TTSEProcessData::ReceiptForm(Daten, Zahlart, Vorgang);
    // the order form: the receipt's lines as stored, in their order
    qint32 id = JournalID;
    if (id == -1 && qryJournal.Active() && !qryJournal.IsEmpty())
        id = qryJournal.FieldByName(QStringLiteral("REC_ID")).AsInteger();
    QList<TTSEProcessData::TLine> lines;
    const std::unique_ptr<db::Query> q = GetQuery();
    q->SQL().Add(QString::fromLatin1(kOrderLines));
    q->ParamByName(QStringLiteral("ID")).SetAsInteger(id);
    q->Open();
    for (q->First(); !q->Eof(); q->Next())
        lines.append({q->FieldByName(QStringLiteral("MENGE")).AsFloat(),
                      q->FieldByName(QStringLiteral("BEZEICHNUNG")).AsString(),
                      q->FieldByName(QStringLiteral("EPREIS")).AsFloat()});
    q->Close();
    return TTSEProcessData::OrderForm(lines);
}

// ---- the log ----------------------------------------------------------------------------------------------------

QString TDM1::GetLastLogHash(int kind)
{
    const QString table = kind == 1 ? QStringLiteral("KASSE_LOG") : QStringLiteral("TSE_LOG");
    TKIVOMonitorOff off(Connection);
    const std::unique_ptr<db::Query> q = GetQuery();
    q->SQL().Add(QStringLiteral("SELECT HASHSUM FROM ") + table + QStringLiteral(" ORDER BY REC_ID DESC LIMIT 0,1"));
    q->Open();
    const QString hash = q->IsEmpty() ? QString() : q->Fields(0).AsString();
    q->Close();
    return hash;
}

void TDM1::InsertTSELog(const TTSELogData &TSELog)
{
    insertTSELog(TSELog, NowMoment());
}

TDM1::TKeptMoment TDM1::NowMoment() const
{
    return {rowTime(), Clients->Settings.ActiveUserId, LogUserName()};
}

void TDM1::insertTSELog(const TTSELogData &TSELog, const TKeptMoment &Moment)
{
    const bool start = TSELog.TSETyp == ctStart;
    const QString till = frmSettings ? frmSettings->CashRegisterNumber : QString();
    const QString clientSetting = frmSettings ? frmSettings->TSEClientId() : QString();
    const QString user = Moment.UserName;
    const qint32 userId = Moment.UserId;
    const QDateTime now = Moment.At;
    const QDateTime bonStart = start ? now : TSELog.TransData.BonStart;
    const qint32 tanr = TSELog.TransData.TransNr;
    const qint64 taStart = start ? TSELog.LogTime : TSELog.TransData.TSEStart;

    TKIVOJournalHash hash(&Connection);
    hash.AppendEnvelopeRow(
        QStringLiteral("TSE_LOG"),
        [&]() -> qint64 {
            db::Sql sql(&Connection);
            sql.SQL().Add(QString::fromLatin1(kInsertTSELog));
            const auto p = [&](const char *name) -> db::Param & { return sql.ParamByName(QString::fromLatin1(name)); };
            p("KASSEN_ID").SetAsInteger(till.toInt());
            p("KASSEN_SERNUM").SetAsString(GetKassenId());
            p("JOURNAL_ID").SetAsInteger(TSELog.JournalID);
            p("ZAHLUNG_ID").SetAsInteger(start ? -1 : TSELog.ZahlungId);
            p("QUELLE").SetAsInteger(TSELog.Quelle);
            p("TYP_FLAG").SetAsString(start ? QStringLiteral("S") : QStringLiteral("E"));
            if (bonStart.isValid())
                p("BON_START").SetAsDateTime(bonStart);
            else // no start row: TDateTime 0
                p("BON_START").SetAsDateTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
            if (start)
                p("BON_ENDE").SetDataType(db::FieldType::DateTime).Clear();
            else
                p("BON_ENDE").SetAsDateTime(now);
            p("BON_TYP").SetAsString(start ? QString() : TSELog.BonTyp);
            p("TSE_ID").SetAsInteger(TSELog.TSEId);
            p("TSE_TANR").SetAsInteger(tanr);
            p("TSE_TA_START").SetAsInteger(taStart);
            if (start)
                p("TSE_TA_ENDE").SetDataType(db::FieldType::LargeInt).Clear();
            else
                p("TSE_TA_ENDE").SetAsInteger(TSELog.LogTime);
            p("TSE_TA_VORGANGSART").SetAsString(start ? QString() : TSELog.ProcessType);
            p("TSE_TA_SIGZ").SetAsInteger(start ? -1 : TSELog.Signaturzaehler);
            p("TSE_TA_SIG").SetAsString(TSELog.Signatur);
            p("TSE_SIG_ALGO").SetAsString(TSELog.Signaturalgorithmus);
            p("TSE_PUBLIC_KEY").SetAsString(TSELog.PublicKey);
            p("TSE_ZEITFORMAT").SetAsString(TSELog.Logtimeformat);
            p("TSE_TA_FEHLER").SetAsString(TSELog.Fehlertext);
            p("TSE_TA_VORGANGSDATEN").SetAsString(start ? QString() : TSELog.ProcessData);
            p("BEDIENER_ID").SetAsInteger(userId);
            p("BEDIENER_NAME").SetAsString(user);
            p("TSE_SERIAL").SetAsString(TSELog.Seriennummer);
            p("TSE_PD_ENCODING").SetAsString(QString());
            sql.Execute();
            return sql.LastInsertId();
        },
        [&](qint64 recId) {
            const QString n = QStringLiteral("-1");
            const QString dash = QStringLiteral("-");
            QStringList f{QStringLiteral("@#1@"),
                          QString::number(recId),
                          till,
                          clientSetting,
                          QString::number(TSELog.JournalID),
                          QString::number(start ? -1 : TSELog.ZahlungId),
                          QString::number(TSELog.Quelle),
                          start ? QStringLiteral("S") : QStringLiteral("E")};
            f << (start ? chainTime(now) : dash) << (start ? dash : chainTime(now));
            f << (start ? QString() : TSELog.BonTyp) << QString::number(TSELog.TSEId) << QString::number(tanr);
            f << (start ? QString::number(TSELog.LogTime) : n) << (start ? n : QString::number(TSELog.LogTime));
            f << (start ? QString() : TSELog.ProcessType) << QString::number(start ? -1 : TSELog.Signaturzaehler)
              << TSELog.Signatur << TSELog.Signaturalgorithmus << TSELog.Seriennummer << TSELog.PublicKey
              << TSELog.Logtimeformat << QString() << TSELog.Fehlertext << (start ? QString() : TSELog.ProcessData)
              << QString::number(userId) << user;
            return f.join(u'|');
        });
}

} // namespace kivo
