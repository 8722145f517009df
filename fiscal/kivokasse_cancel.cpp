// TKIVOKasse: cancelling a booked receipt, aborting an unpaid one, cancelling one line of the open receipt.
#include "fiscal/kivokasse.h"

#include "core/kivochain.h"
#include "fiscal/kivokasse_p.h"
#include "fiscal/kivokasselog.h"

#include "platform/db/dberror.h"

#include <algorithm>
#include <iterator>

namespace kivo {

using namespace kasse;

namespace {

const char *const kReceiptSql = "SELECT * FROM JOURNAL WHERE REC_ID=:REC_ID";
const char *const kSetNumberSql = "UPDATE JOURNAL SET VRENUM=:VRENUM WHERE REC_ID=:REC_ID";
const char *const kSigFailSql = "UPDATE JOURNAL SET SIG_AUSGEFALLEN='Y' WHERE REC_ID=:REC_ID";
const char *const kReceiptSerialsSql = "SELECT * FROM JOURNALPOS_SERNUM WHERE JOURNAL_ID=:ID";
const char *const kDeleteReceiptSerialsSql = "DELETE FROM JOURNALPOS_SERNUM WHERE JOURNAL_ID=:ID";
// The cancelled receipt is claimed: only a receipt not cancelled yet changes, and exactly one must.
const char *const kMarkCancelledSql =
    "UPDATE JOURNAL SET STADIUM=125, STORNO_ID=:STORNO_ID, STORNO_INFO=:STORNO_INFO,REFVRNUM=:REFVRNUM,"
    "REFRDATUM=:REFRDATUM WHERE REC_ID=:REC_ID AND STADIUM<125";
const char *const kReceiptLinesSql = "SELECT * FROM JOURNALPOS WHERE JOURNAL_ID=:JOURNAL_ID ORDER BY POSITION";
const char *const kStockLinesSql =
    "SELECT JP.REC_ID,JP.MENGE,JP.ARTIKELTYP,JP.ARTIKEL_ID,JP.GEBUCHT,LP.REC_ID AS LS_REC_ID,LP.MENGE AS LS_MENGE "
    "FROM JOURNALPOS JP LEFT OUTER JOIN LIEFERSCHEIN_POS LP ON LP.RECHPOS_ID=JP.REC_ID where "
    "JP.JOURNAL_ID=:JOURNAL_ID";
const char *const kSetHashSql = "UPDATE JOURNAL SET HASHSUM=:HASHSUM WHERE REC_ID=:REC_ID";

const char *const kAbortHeaderSql =
    "UPDATE JOURNAL SET VRENUM=:VRENUM, RDATUM=:RDATUM, KBDATUM=:KBDATUM, QUELLE=:QUELLE, QUELLE_SUB=:QUELLE_SUB,\n"
    "FREIGABE1_FLAG=:FREIGABE1_FLAG, STADIUM=:STADIUM, ZAHLART=:ZAHLART, GEGEBEN=:GEGEBEN, ATSUMME=:ATSUMME,\n"
    "ATMSUMME=:ATMSUMME, AT_MWST=:AT_MWST, NSUMME=:NSUMME, NSUMME_0=:NSUMME_0, NSUMME_1=:NSUMME_1,\n"
    "NSUMME_2=:NSUMME_2, NSUMME_3=:NSUMME_3, MSUMME=:MSUMME, MSUMME_0=:MSUMME_0, MSUMME_1=:MSUMME_1,\n"
    "MSUMME_2=:MSUMME_2, MSUMME_3=:MSUMME_3, BSUMME=:BSUMME, BSUMME_0=:BSUMME_0, BSUMME_1=:BSUMME_1,\n"
    "BSUMME_2=:BSUMME_2, BSUMME_3=:BSUMME_3, WARE=:WARE, LOHN=:LOHN, TKOST=:TKOST, ROHGEWINN=:ROHGEWINN,\n"
    "GEWICHT=:GEWICHT, FIRMA_ID=:FIRMA_ID, TERM_ID=:TERM_ID, KASSEN_ID=:KASSEN_ID, STORNO_INFO=:STORNO_INFO,\n"
    "SIG_AUSGEFALLEN=:SIG_AUSGEFALLEN\n"
    "WHERE REC_ID=:REC_ID AND QUELLE=:OPEN_QUELLE";
const char *const kMarkLinesSql = "SELECT REC_ID,ARTIKELTYP,TOP_POS_ID FROM JOURNALPOS WHERE JOURNAL_ID=:JOURNAL_ID "
                                  "ORDER BY POSITION";
const char *const kMarkLineSql = "UPDATE JOURNALPOS SET \n"
                                 "VIEW_POS=:VIEW_POS,VRENUM=:VRENUM,QUELLE=:QUELLE,QUELLE_SUB=:QUELLE_SUB,GEBUCHT=:"
                                 "GEBUCHT,STATUS_FLAG=:STATUS_FLAG\n"
                                 "WHERE REC_ID=:REC_ID";
const char *const kSerialLinesSql = "SELECT REC_ID FROM JOURNALPOS WHERE SN_FLAG='Y' AND JOURNAL_ID=:JOURNAL_ID";
const char *const kDeleteLineSerialsSql =
    "DELETE FROM JOURNALPOS_SERNUM WHERE JOURNAL_ID= :JOURNAL_ID AND JOURNALPOS_ID= :ITEM_ID";

const char *const kLineSql = "SELECT * FROM JOURNALPOS WHERE REC_ID=:ID";
const char *const kSubLinesSql = "SELECT * FROM JOURNALPOS WHERE JOURNAL_ID = :JOURNAL_ID AND TOP_POS_ID = :TOP_POS_ID";
// the cancelled line, which gives its serial numbers back
const char *const kMarkLineCancelledSql =
    "UPDATE JOURNALPOS SET STATUS_FLAG=:STATUS_FLAG,REFERENZ_ID=:REFERENZ_ID,SN_FLAG='N' WHERE REC_ID=:ID";

} // namespace

// ---- CancelReceipt ----------------------------------------------------------------------------------------------

// What the steps of a cancellation share: the cancelled receipt (read by the first step), the cancelling one, and
// the negated TSE data.
struct TKIVOKasse::TCancellation
{
    bool IsUseRKSV;
    QDateTime Now;
    bool Training = false;
    QString OldNumber{};
    qint32 NewId = -1;
    bool SigFail = false;
    TTSEProzessDaten TSE{};
    qint32 Zahlart = 0;
    double Old(const char *Name) const { return Receipt->FieldByName(QString::fromLatin1(Name)).AsFloat(); }
    db::Query *Receipt = nullptr;
};

// The amounts of a cancelling receipt: those of the cancelled one, negated.
static const char *const kNegatedColumns[] = {"LOHN",     "WARE",     "TKOST",    "ROHGEWINN", "NSUMME_0", "NSUMME_1",
                                              "NSUMME_2", "NSUMME_3", "NSUMME",   "MSUMME_0",  "MSUMME_1", "MSUMME_2",
                                              "MSUMME_3", "MSUMME",   "BSUMME_0", "BSUMME_1",  "BSUMME_2", "BSUMME_3",
                                              "BSUMME",   "ATSUMME",  "ATMSUMME", "GEGEBEN"};

// 2. the receipt (none: nothing is made); 3. its TSE data, negated
void TKIVOKasse::CancelReadReceipt(TCancellation &C)
{
    db::Query &old = *FSubQuery;
    setSql(old, kReceiptSql);
    old.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(FRecordId);
    old.Open();
    if (old.IsEmpty())
        throw db::Abort{};
    C.Receipt = &old;
    C.OldNumber = old.FieldByName(QStringLiteral("VRENUM")).AsString();
    C.TSE.MwStSatz = {C.Old("MWST_0"), C.Old("MWST_1"), C.Old("MWST_2"), C.Old("MWST_3")};
    C.TSE.Brutto = {-C.Old("BSUMME_0"), -C.Old("BSUMME_1"), -C.Old("BSUMME_2"), -C.Old("BSUMME_3"), -C.Old("BSUMME")};
    C.Zahlart = old.FieldByName(QStringLiteral("ZAHLART")).AsInteger();
}

// 4. the cancelling header: a copy with the amounts negated
void TKIVOKasse::CancelHeader(TCancellation &C)
{
    db::Query &old = *C.Receipt;
    for (const char *n :
         {"REC_ID", "VRENUM", "RDATUM", "KBDATUM", "STADIUM", "ERSTELLT", "ERST_NAME", "GEAEND", "GEAEND_NAME",
          "REFVRNUM", "REFRDATUM", "STORNO_ID", "STORNO_INFO", "MA_ID", "HASHSUM", "SIG_AUSGEFALLEN"})
        SetWithoutQueryField(QString::fromLatin1(n));
    for (const char *n : kNegatedColumns)
        SetWithoutQueryField(QString::fromLatin1(n));
    db::Sql &s = *FUniSQL;
    BuildInsertSQL(old, s, QStringLiteral("JOURNAL"));
    QStringList more = s.SQL().Lines();
    more << QStringLiteral(",VRENUM=:VRENUM") << QStringLiteral(",REFVRNUM=:REFVRNUM")
         << QStringLiteral(",REFRDATUM=:REFRDATUM") << QStringLiteral(",RDATUM=:RDATUM")
         << QStringLiteral(",KBDATUM=:KBDATUM");
    for (const char *n : kNegatedColumns)
        more << QStringLiteral(",%1=:%1").arg(QString::fromLatin1(n));
    more << QStringLiteral(",STADIUM=%1").arg(qint32(stStornobeleg)) << QStringLiteral(",ERSTELLT=:ERSTELLT")
         << QStringLiteral(",GEAEND=:GEAEND") << QStringLiteral(",ERST_NAME=:ERST_NAME")
         << QStringLiteral(",GEAEND_NAME=:GEAEND_NAME") << QStringLiteral(",STORNO_ID=:STORNO_ID")
         << QStringLiteral(",STORNO_INFO=:STORNO_INFO") << QStringLiteral(",MA_ID=:MA_ID");
    s.SQL().SetText(more.join(u'\n'));
    s.ParamByName(QStringLiteral("VRENUM")).SetAsString(QString());
    s.ParamByName(QStringLiteral("REFVRNUM")).SetAsString(C.OldNumber);
    s.ParamByName(QStringLiteral("REFRDATUM")).SetAsDateTime(old.FieldByName(QStringLiteral("RDATUM")).AsDateTime());
    s.ParamByName(QStringLiteral("RDATUM")).SetAsDateTime(C.Now);
    s.ParamByName(QStringLiteral("KBDATUM")).SetAsDateTime(C.Now);
    for (const char *n : kNegatedColumns)
        s.ParamByName(QString::fromLatin1(n)).SetAsFloat(-C.Old(n));
    s.ParamByName(QStringLiteral("ERSTELLT")).SetAsDate(C.Now.date());
    s.ParamByName(QStringLiteral("GEAEND")).SetAsDate(C.Now.date());
    const TKIVOSettings &user = FDM.Clients->Settings;
    s.ParamByName(QStringLiteral("ERST_NAME")).SetAsString(user.ActiveUserName);
    s.ParamByName(QStringLiteral("GEAEND_NAME")).SetAsString(user.ActiveUserName);
    s.ParamByName(QStringLiteral("STORNO_ID")).SetAsInteger(FRecordId);
    s.ParamByName(QStringLiteral("STORNO_INFO")).SetAsString(QStringLiteral("storniert Beleg ") + C.OldNumber);
    s.ParamByName(QStringLiteral("MA_ID")).SetAsInteger(user.ActiveUserId);
    s.Execute();
    C.NewId = qint32(s.LastInsertId());
}

// 5. its number; 6. the RKSV signature of the negated sums (refused: nothing is made, nothing shown); 7. an outage
// of the signature unit marked
void TKIVOKasse::CancelNumberAndSignature(TCancellation &C)
{
    db::Sql &s = *FUniSQL;
    FRecordNumber = DrawReceiptNumber(C.NewId, C.Training);
    setSql(s, kSetNumberSql);
    s.ParamByName(QStringLiteral("VRENUM")).SetAsString(FRecordNumber);
    s.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(C.NewId);
    s.Execute();
    if (C.IsUseRKSV &&
        !Signieren(C.NewId, quKassenbeleg, FRecordNumber.toLatin1(), C.Now, -C.Old("BSUMME_1"), -C.Old("BSUMME_2"),
                   -C.Old("BSUMME_3"), -C.Old("BSUMME_0"), true, ntStorno, C.SigFail))
        throw db::Abort{};
    if (C.SigFail) {
        setSql(s, kSigFailSql);
        s.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(C.NewId);
        s.Execute();
    }
}

// 8. the serial numbers of the cancelled receipt go back to stock
void TKIVOKasse::CancelSerialNumbers(TCancellation &)
{
    db::Query &q = *FQuery;
    db::Sql &s = *FUniSQL;
    setSql(q, kReceiptSerialsSql);
    q.ParamByName(QStringLiteral("ID")).SetAsInteger(FRecordId);
    q.Open();
    QList<qint32> serials;
    for (q.First(); !q.Eof(); q.Next())
        serials << q.FieldByName(QStringLiteral("SNUM_ID")).AsInteger();
    if (!serials.isEmpty())
        Connection().ExecSQL(QStringLiteral("UPDATE ARTIKEL_SERNUM SET STATUS='LAGER' WHERE SNUM_ID IN (") +
                             idList(serials) + u')');
    setSql(s, kDeleteReceiptSerialsSql);
    s.ParamByName(QStringLiteral("ID")).SetAsInteger(FRecordId);
    s.Execute();
}

// 9. the cancelled receipt, claimed
void TKIVOKasse::CancelClaimReceipt(TCancellation &C)
{
    db::Sql &s = *FUniSQL;
    setSql(s, kMarkCancelledSql);
    s.ParamByName(QStringLiteral("STORNO_ID")).SetAsInteger(C.NewId);
    s.ParamByName(QStringLiteral("STORNO_INFO"))
        .SetAsString(QStringLiteral("durch Beleg ") + FRecordNumber + QStringLiteral(" storniert"));
    s.ParamByName(QStringLiteral("REFVRNUM")).SetAsString(FRecordNumber);
    s.ParamByName(QStringLiteral("REFRDATUM")).SetAsDateTime(C.Now);
    s.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(FRecordId);
    s.Execute();
    if (s.RowsAffected() != 1)
        throw db::DbError(QStringLiteral("Der Beleg %1 ist bereits storniert!").arg(C.OldNumber));
}

// 10. the lines, negated
void TKIVOKasse::CancelLines(TCancellation &C)
{
    db::Query &q = *FQuery;
    db::Sql &s = *FUniSQL;
    setSql(q, kReceiptLinesSql);
    q.ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(FRecordId);
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        for (const char *n : {"REC_ID", "JOURNAL_ID", "VRENUM", "MENGE", "GPREIS", "G_RGEWINN", "G_RABATT_BETRAG"})
            SetWithoutQueryField(QString::fromLatin1(n));
        BuildInsertSQL(q, s, QStringLiteral("JOURNALPOS"));
        QStringList l = s.SQL().Lines();
        l << QStringLiteral(",JOURNAL_ID=:JOURNAL_ID") << QStringLiteral(",VRENUM=:VRENUM")
          << QStringLiteral(",MENGE=:MENGE") << QStringLiteral(",GPREIS=:GPREIS")
          << QStringLiteral(",G_RGEWINN=:G_RGEWINN") << QStringLiteral(",G_RABATT_BETRAG=:G_RABATT_BETRAG");
        s.SQL().SetText(l.join(u'\n'));
        s.ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(C.NewId);
        s.ParamByName(QStringLiteral("VRENUM")).SetAsString(FRecordNumber);
        for (const char *n : {"MENGE", "GPREIS", "G_RGEWINN", "G_RABATT_BETRAG"})
            s.ParamByName(QString::fromLatin1(n)).SetAsFloat(-q.FieldByName(QString::fromLatin1(n)).AsFloat());
        s.Execute();
    }
}

// 11. stock back (not for goods that left with a delivery note), part lists, links
void TKIVOKasse::CancelStock(TCancellation &C)
{
    db::Query &q = *FQuery;
    TKIVOArticle &article = Article();
    setSql(q, kStockLinesSql);
    q.ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(FRecordId);
    q.Open();
    QList<qint32> partLists, lines;
    for (q.First(); !q.Eof(); q.Next()) {
        const QString type = q.FieldByName(QStringLiteral("ARTIKELTYP")).AsString();
        const qint32 articleId = q.FieldByName(QStringLiteral("ARTIKEL_ID")).AsInteger();
        // Only what the booking took out of stock comes back: a training receipt's lines never left.
        if ((type == u"N" || type == u"P") && articleId >= 0 &&
            q.FieldByName(QStringLiteral("GEBUCHT")).AsString() == u"Y" &&
            q.FieldByName(QStringLiteral("LS_REC_ID")).IsNull()) {
            const double quantity = q.FieldByName(QStringLiteral("MENGE")).AsFloat();
            article.SetIsShopUpdate(FIsArticleShopUpdate);
            article.SetArticleId(articleId);
            article.WriteStockHistory(quKassenbeleg, FRecordNumber, quantity, C.NewId,
                                      QStringLiteral("storniert Beleg ") + C.OldNumber);
            article.SetStock(-quantity);
            article.SetStockStatusExpire(articleId);
        }
        if (type == u"S")
            partLists << articleId;
        lines << q.FieldByName(QStringLiteral("REC_ID")).AsInteger();
    }
    article.SetIsShopUpdate(FIsArticleShopUpdate);
    article.UpdatePartListShopStatus(idList(partLists));
    if (!lines.isEmpty()) {
        Connection().ExecSQL(QStringLiteral("UPDATE LIEFERSCHEIN_POS SET RECHPOS_ID=-1 WHERE RECHPOS_ID IN (") +
                             idList(lines) + u')');
        Connection().ExecSQL(QStringLiteral("UPDATE JOURNALPOS SET QUELLE_SRC=-1 where REC_ID IN (") + idList(lines) +
                             u')');
    }
}

// 12. the receipt hash of the cancelling receipt
void TKIVOKasse::CancelHash(TCancellation &C)
{
    FDM.ClassInstance();
    FDM.SQlMonitorOff();
    struct MonitorBack
    {
        TDM1 &dm;
        ~MonitorBack() { dm.SQLMonitorOn(); }
    } monitorBack{FDM};
    FDM.HashClass->SetJournalID(C.NewId);
    db::Sql &s = *FUniSQL;
    setSql(s, kSetHashSql);
    s.ParamByName(QStringLiteral("HASHSUM")).SetAsString(FDM.HashClass->Hash());
    s.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(C.NewId);
    s.Execute();
}

qint32 TKIVOKasse::CancelReceipt(bool IsUseRKSV)
{
    if (FRecordId <= 0)
        return -1;
    // 1. the time and the mode
    TCancellation c{IsUseRKSV, QDateTime::currentDateTime()};
    c.Now.setTime(QTime(c.Now.time().hour(), c.Now.time().minute(), c.Now.time().second()));
    c.Training = FDM.Trainingsmodus();

    TKasseOperation op;
    op.Steps = {{QString(), [&] { CancelReadReceipt(c); }},
                {QString(), [&] { CancelHeader(c); }},
                {QString(), [&] { CancelNumberAndSignature(c); }},
                {QString(), [&] { CancelSerialNumbers(c); }},
                {QString(), [&] { CancelClaimReceipt(c); }},
                {QString(), [&] { CancelLines(c); }},
                {QString(), [&] { CancelStock(c); }},
                {QString(), [&] { CancelHash(c); }}};
    // 13. the TSE: a cancelling receipt that stands is started once its rows are committed and finished now; a
    // failure finishes with its text, a receipt not found or a refused signature without one
    op.AfterCommit = [&](const TKasseOperation &) { FDM.StartTransaction(qint8(quKassenbeleg), c.NewId); };
    op.ShowFailure = [&](const TKasseOperation &o) {
        ShowErrorBox(QStringLiteral("Fehler beim Erstellen des Stornobeleges!") + u'\n' + o.Error);
    };
    op.FinishTSE = [&](const TKasseOperation &o) {
        FDM.FinishTransaction(o.Committed ? c.NewId : -1, quKassenbeleg, c.Zahlart, c.TSE,
                              o.Error.isEmpty() ? QString() : QStringLiteral("Fehler Stornobeleg: ") + o.Error, ptBeleg,
                              -1);
    };
    return RunOperation(op) ? c.NewId : -1;
}

// ---- StornoReceipt ----------------------------------------------------------------------------------------------

void TKIVOKasse::MarkLines(const QString &Number, qint32 StatusFlag)
{
    db::Query &lines = *FQuery;
    db::Sql &s = *FUniSQL;
    setSql(lines, kMarkLinesSql);
    lines.ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(FRecordId);
    lines.Open();
    setSql(s, kMarkLineSql);
    int viewPos = 0;
    for (lines.First(); !lines.Eof(); lines.Next()) {
        QString shown = QStringLiteral("0");
        if (lines.FieldByName(QStringLiteral("ARTIKELTYP")).AsString() != u"T" &&
            lines.FieldByName(QStringLiteral("TOP_POS_ID")).AsInteger() == -1)
            shown = QString::number(++viewPos);
        s.ParamByName(QStringLiteral("VIEW_POS")).SetAsString(shown);
        s.ParamByName(QStringLiteral("VRENUM")).SetAsString(Number);
        s.ParamByName(QStringLiteral("QUELLE")).SetAsInteger(quVerkauf);
        s.ParamByName(QStringLiteral("QUELLE_SUB")).SetAsInteger(qsKassenbeleg);
        s.ParamByName(QStringLiteral("GEBUCHT")).SetAsString(QStringLiteral("N"));
        s.ParamByName(QStringLiteral("STATUS_FLAG")).SetAsInteger(StatusFlag);
        s.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(lines.FieldByName(QStringLiteral("REC_ID")).AsInteger());
        s.Execute();
    }
    lines.Close();
}

// What the steps of an abort share.
struct TKIVOKasse::TAbort
{
    qint32 CashNumber;
    const QString &Grund;
    bool Parked = false;
    qint64 Number = 0;
    qint32 CompanyId = 0;
    bool Stale = false; // the receipt is no longer open or parked
};

namespace {
const QString kReceiptNoLongerValid =
    QString::fromUtf8("Der Datensatz wurde zwischenzeitlich abgeschlossen und ist nicht mehr gültig!");
}

// 1. the number (range 29); 2. the sums and the company
void TKIVOKasse::AbortNumberAndSums(TAbort &A)
{
    A.Number = FDM.Clients->IncrementNumberRange(kRangeTraining, kMainNumbers, FRecordId);
    FWithoutTax = false;
    CalculateInvoice(false);
    A.CompanyId = FDM.GetCompanyId();
}

// 3. the header, closed as aborted. Only an open or parked receipt is aborted: the UPDATE claims it with that
// precondition in its WHERE, so a receipt booked or aborted meanwhile (by this till or another) is left as it is;
// a parked receipt must still be parked, not taken over by a till meanwhile.
void TKIVOKasse::AbortHeader(TAbort &A)
{
    db::Sql &s = *FUniSQL;
    s.SQL().SetText(QString::fromUtf8(kAbortHeaderSql) + (A.Parked ? QStringLiteral(" AND TERM_ID=99999") : QString()));
    const QDateTime now = QDateTime::currentDateTime();
    s.ParamByName(QStringLiteral("VRENUM")).SetAsString(QString::number(A.Number));
    s.ParamByName(QStringLiteral("RDATUM")).SetAsDateTime(now);
    s.ParamByName(QStringLiteral("KBDATUM")).SetAsDateTime(now);
    s.ParamByName(QStringLiteral("QUELLE")).SetAsInteger(quVerkauf);
    s.ParamByName(QStringLiteral("QUELLE_SUB")).SetAsInteger(qsKassenbeleg);
    s.ParamByName(QStringLiteral("FREIGABE1_FLAG")).SetAsString(QStringLiteral("N"));
    s.ParamByName(QStringLiteral("STADIUM")).SetAsInteger(stAbbruch);
    s.ParamByName(QStringLiteral("ZAHLART")).SetAsInteger(zaKeine);
    s.ParamByName(QStringLiteral("GEGEBEN")).SetAsFloat(0);
    BindHeaderSums(s);
    s.ParamByName(QStringLiteral("FIRMA_ID")).SetAsInteger(A.CompanyId);
    s.ParamByName(QStringLiteral("TERM_ID")).SetAsInteger(A.CashNumber);
    s.ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(A.CashNumber);
    s.ParamByName(QStringLiteral("STORNO_INFO")).SetAsString(A.Grund);
    s.ParamByName(QStringLiteral("SIG_AUSGEFALLEN")).SetAsString(QStringLiteral("N"));
    s.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(FRecordId);
    s.ParamByName(QStringLiteral("OPEN_QUELLE")).SetAsInteger(quOffen);
    s.Execute();
    if (s.RowsAffected() != 1) {
        A.Stale = true;
        throw EKIVOException(kReceiptNoLongerValid);
    }
}

// 5. the serial numbers the receipt held are free again
void TKIVOKasse::AbortSerialNumbers(TAbort &)
{
    db::Query &lines = *FQuery;
    db::Sql &s = *FUniSQL;
    setSql(lines, kSerialLinesSql);
    lines.ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(FRecordId);
    lines.Open();
    setSql(s, kDeleteLineSerialsSql);
    for (lines.First(); !lines.Eof(); lines.Next()) {
        s.ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(FRecordId);
        s.ParamByName(QStringLiteral("ITEM_ID")).SetAsInteger(lines.FieldByName(QStringLiteral("REC_ID")).AsInteger());
        s.Execute();
    }
}

void TKIVOKasse::StornoReceipt(qint32 RecId, qint32 CashNumber, const QString &Grund, bool Parked)
{
    FRecordId = RecId;
    TAbort a{CashNumber, Grund, Parked};
    const QString abortFailed = QStringLiteral("Fehler beim Stornieren des Bons:");
    TKasseOperation op;
    // A failure of the serial-number step (no text of its own) is not shown: it reaches the caller.
    op.Steps = {{abortFailed, [&] { AbortNumberAndSums(a); }},
                {abortFailed, [&] { AbortHeader(a); }},
                {QStringLiteral("Fehler beim Buchen der Bonposition:"),
                 [&] {
                     // 4. the lines, marked as aborted
                     if (a.Number > 0)
                         MarkLines(QString::number(a.Number), stAbbruch);
                 }},
                {QString(), [&] { AbortSerialNumbers(a); }}};
    op.AfterCommit = [&](const TKasseOperation &) { UpdateStatistics(true, false); };
    op.ShowFailure = [&](const TKasseOperation &o) {
        if (a.Stale)
            ShowError(kReceiptNoLongerValid);
        else if (!o.Step.isEmpty())
            ShowError(o.Error);
    };
    // 6. the TSE finish of the aborted process
    op.FinishTSE = [&](const TKasseOperation &o) {
        FDM.FinishTransaction(RecId, quKassenbeleg, zaKeine, FTSEDaten, a.Stale ? kReceiptNoLongerValid : o.Error,
                              ptAbbruch, -1);
    };
    if (!RunOperation(op) && op.Step.isEmpty())
        throw db::DbError(op.Error);
}

// ---- CancelPosition ---------------------------------------------------------------------------------------------

void TKIVOKasse::CancelPosition(qint32 Id, qint32 Position)
{
    if (Id <= 0)
        return;
    WorkEnd endQuery{FQuery.get(), FUniSQL.get()};
    db::Query &line = *FQuery;
    setSql(line, kLineSql);
    line.ParamByName(QStringLiteral("ID")).SetAsInteger(Id);
    line.Open();
    if (line.RecordCount() != 1)
        return;
    db::Transaction tx(Connection());
    QVariantHash stored;
    InsertCancellingLine(line, Position, stored);
    tx.Commit();
}

void TKIVOKasse::CancelPosition(db::DataSet &Lines, qint32 Position)
{
    if (!Lines.Active() || Lines.IsEmpty())
        return;
    const qint32 id = Lines.FieldByName(QStringLiteral("REC_ID")).AsInteger();
    if (id <= 0)
        return;
    db::Transaction tx(Connection());
    QVariantHash stored;
    const qint32 newLine = InsertCancellingLine(Lines, Position, stored);
    tx.Commit();
    if (newLine <= 0)
        return;
    // the two lines as the statements left them
    Lines.PutRow(QStringLiteral("REC_ID"), id,
                 {{QStringLiteral("STATUS_FLAG"), stStorniert},
                  {QStringLiteral("REFERENZ_ID"), newLine},
                  {QStringLiteral("SN_FLAG"), QStringLiteral("N")}});
    Lines.PutRow(QStringLiteral("REC_ID"), newLine, stored);
}

namespace {

// A statement kept for its text: made once, and its text (parsed again) only set when it changes.
db::Sql &keptStatement(std::unique_ptr<db::Sql> &Statement, TDM1 &DM, const QString &Text)
{
    if (!Statement)
        Statement = DM.GetUniSql();
    if (Statement->SQL().Text() != Text)
        Statement->SQL().SetText(Text);
    return *Statement;
}

// The columns a cancelling line does not copy from its line: it sets them, or leaves them to their defaults.
const char *const kNotCopied[] = {"REC_ID",     "STATUS_FLAG",  "REFERENZ_ID",  "REFERENZ_QUELLE",  "TOP_POS_ID",
                                  "POSITION",   "VIEW_POS",     "MENGE",        "BEZEICHNUNG",      "BEZEICHNUNG_LAND",
                                  "POS_TEXT1",  "POS_TEXT2",    "POS_TEXT3",    "POS_DATUM",        "FREMD_EPREIS",
                                  "FREMD_GPREIS", "ENDS_EPREIS", "ENDS_GPREIS", "ENDS_WG",          "ENDS_WGNAME",
                                  "GPREIS",     "G_RGEWINN",    "SN_FLAG"};

bool copied(const db::Field &f)
{
    return !f.Calculated() && std::none_of(std::begin(kNotCopied), std::end(kNotCopied), [&](const char *n) {
        return f.FieldName().compare(QLatin1String(n), Qt::CaseInsensitive) == 0;
    });
}

} // namespace

qint32 TKIVOKasse::InsertCancellingLine(db::DataSet &Line, qint32 Position, QVariantHash &Stored)
{
    const qint32 id = Line.FieldByName(QStringLiteral("REC_ID")).AsInteger();
    const auto value = [&](const char *n) { return Line.FieldByName(QString::fromLatin1(n)).AsFloat(); };
    // what the cancelling line sets; the rest is the line's copy
    const QList<std::pair<QString, QVariant>> set{
        {QStringLiteral("STATUS_FLAG"), stStornobeleg},
        {QStringLiteral("REFERENZ_ID"), id},
        {QStringLiteral("MENGE"), -value("MENGE")},
        {QStringLiteral("BEZEICHNUNG"),
         Line.FieldByName(QStringLiteral("BEZEICHNUNG")).AsString().left(30) + QStringLiteral("... -STORNO-")},
        {QStringLiteral("BEZEICHNUNG_LAND"), QVariant()},
        {QStringLiteral("GPREIS"), -value("GPREIS")},
        {QStringLiteral("G_RGEWINN"), -value("G_RGEWINN")},
        {QStringLiteral("POSITION"), Position},
        {QStringLiteral("SN_FLAG"), QStringLiteral("N")}};
    QStringList assignments;
    QList<const db::Field *> copies;
    for (int i = 0; i < Line.FieldCount(); ++i) {
        const db::Field &f = Line.Fields(i);
        if (!copied(f))
            continue;
        assignments << f.FieldName() + QStringLiteral("=:") + f.FieldName();
        copies << &f;
    }
    for (const auto &[name, v] : set)
        assignments << name + QStringLiteral("=:") + name;
    db::Sql &insert = keptStatement(FCancelInsertSQL, FDM,
                                    QStringLiteral("INSERT INTO JOURNALPOS SET ") + assignments.join(u','));
    for (const db::Field *f : std::as_const(copies)) {
        bindField(insert.ParamByName(f->FieldName()), *f);
        Stored.insert(f->FieldName(), f->Value());
    }
    for (const auto &[name, v] : set) {
        insert.ParamByName(name).SetValue(v);
        Stored.insert(name, v);
    }
    insert.Execute();
    const qint32 newLine = qint32(insert.LastInsertId());
    if (newLine <= 0)
        return 0;
    FLastInsertPosId = newLine;
    Stored.insert(QStringLiteral("REC_ID"), newLine);
    const qint32 journalId = Line.FieldByName(QStringLiteral("JOURNAL_ID")).AsInteger();
    if (Line.FieldByName(QStringLiteral("ARTIKELTYP")).AsString() == u"S") {
        WorkEnd endSub{FSubQuery.get(), FUniSQL.get()};
        db::Query &sub = *FSubQuery;
        db::Sql &s = *FUniSQL;
        setSql(sub, kSubLinesSql);
        sub.ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(journalId);
        sub.ParamByName(QStringLiteral("TOP_POS_ID")).SetAsInteger(id);
        sub.Open();
        for (sub.First(); !sub.Eof(); sub.Next()) {
            for (const char *n : {"REC_ID", "VIEW_POS", "POSITION", "TOP_POS_ID", "MENGE"})
                SetWithoutQueryField(QString::fromLatin1(n));
            BuildInsertSQL(sub, s, QStringLiteral("JOURNALPOS"));
            QStringList sl = s.SQL().Lines();
            sl << QStringLiteral(",MENGE=:MENGE") << QStringLiteral(",TOP_POS_ID=:TOP_POS_ID");
            s.SQL().SetText(sl.join(u'\n'));
            s.ParamByName(QStringLiteral("MENGE")).SetAsFloat(-sub.FieldByName(QStringLiteral("MENGE")).AsFloat());
            s.ParamByName(QStringLiteral("TOP_POS_ID")).SetAsInteger(newLine);
            s.Execute();
        }
    }
    db::Sql &mark = keptStatement(FCancelMarkSQL, FDM, QString::fromUtf8(kMarkLineCancelledSql));
    mark.ParamByName(QStringLiteral("STATUS_FLAG")).SetAsInteger(stStorniert);
    mark.ParamByName(QStringLiteral("REFERENZ_ID")).SetAsInteger(newLine);
    mark.ParamByName(QStringLiteral("ID")).SetAsInteger(id);
    mark.Execute();
    db::Sql &serials = keptStatement(FCancelSerialsSQL, FDM, QString::fromUtf8(kDeleteLineSerialsSql));
    serials.ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(journalId);
    serials.ParamByName(QStringLiteral("ITEM_ID")).SetAsInteger(id);
    serials.Execute();
    return newLine;
}

} // namespace kivo
