// Manual cash-book bookings: the rows of each kind, their running numbers and the TSE record of the till's row.
#include "office/cashbook/kivocashbooking.h"

#include "core/dm1.h"
#include "core/kivoclients.h"
#include "fiscal/kivokasse.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/query.h"

#include <cmath>

namespace kivo {

namespace {

const char *const kInsertSql =
    "INSERT INTO ZAHLUNGEN (FIBU_KTO, FIBU_GEGENKTO, QUELLE, JOURNAL_ID, BELEGNUM, DATUM, BETRAG, VERW_ZWECK, "
    "ERSTELLT_AM, ERSTELLT_NAME, WAEHRUNG, MA_ID, GEBUCHT, KASSEN_ID, LFD_NUMMMER, GV_TYP, SUB_QUELLE&MWST_COL) "
    "VALUES (:FIBU_KTO, :FIBU_GEGENKTO, :QUELLE, -1, :BELEGNUM, :DATUM, :BETRAG, :VERW_ZWECK, NOW(), "
    ":ERSTELLT_NAME, :WAEHRUNG, :MA_ID, 'Y', :KASSEN_ID, :LFD_NUMMMER, :GV_TYP, :SUB_QUELLE&MWST_VAL)";

const char *const kCashBookSql =
    "SELECT REC_ID, DATUM, QUELLE, JOURNAL_ID, BETRAG, VERW_ZWECK, BELEGNUM, FIBU_GEGENKTO, SKONTO_PROZ, "
    "SKONTO_BETRAG, ERSTELLT_AM, ERSTELLT_NAME, MA_ID, STORNO, IFNULL(STORNOGRUND, '-') AS STORNOGRUND, KASSEN_ID, "
    "KA_ID, ZAHLBELEG FROM ZAHLUNGEN WHERE KASSEN_ID = :ID AND FIBU_KTO = :KTO AND DATUM >= :VDAT AND DATUM < :BDAT "
    "ORDER BY DATE(DATUM), REC_ID";

const char *const kCancelReadSql =
    "SELECT QUELLE, SUB_QUELLE, JOURNAL_ID FROM ZAHLUNGEN WHERE REC_ID = :ID FOR UPDATE";
// the row is claimed: only an open row (not cancelled, not taken by a closing, no payment voucher) is marked
const char *const kCancelSql =
    "UPDATE ZAHLUNGEN SET STORNO = 1, STORNOGRUND = :GRUND, VERW_ZWECK = CONCAT(IFNULL(VERW_ZWECK, ''), :MARK) "
    "WHERE REC_ID = :ID AND STORNO = 0 AND KA_ID = -1 AND (ZAHLBELEG IS NULL OR ZAHLBELEG = '')";
const char *const kPaidCountSql =
    "SELECT COUNT(*) AS ANZAHL FROM ZAHLUNGEN WHERE GEBUCHT = 'Y' AND STORNO = 0 AND JOURNAL_ID = :JID";
const char *const kDocumentSql = "UPDATE JOURNAL SET AUTOZAHLDAT = NULL, STADIUM = :STADIUM WHERE REC_ID = :JID";

const char *const kYearSumSql =
    "SELECT SUM(BETRAG) AS SALDO, MAX(DATUM) AS DATUM FROM ZAHLUNGEN WHERE STORNO = 0 AND KASSEN_ID = :ID AND "
    "FIBU_KTO = :KTO AND DATUM >= :VON AND DATUM < :BIS";
const char *const kOpeningSql =
    "SELECT COUNT(*) AS ANZAHL FROM ZAHLUNGEN WHERE QUELLE = 0 AND STORNO = 0 AND KASSEN_ID = :ID AND "
    "FIBU_KTO = :KTO AND DATUM >= :VON AND DATUM < :BIS";
const char *const kOpeningInsertSql =
    "INSERT INTO ZAHLUNGEN (FIBU_KTO, FIBU_GEGENKTO, QUELLE, JOURNAL_ID, BELEGNUM, DATUM, BETRAG, VERW_ZWECK, "
    "ERSTELLT_AM, ERSTELLT_NAME, WAEHRUNG, MA_ID, KASSEN_ID, GEBUCHT) VALUES (:KTO, -1, 0, -1, '-', :DATUM, "
    ":BETRAG, :TEXT, NOW(), :NAME, :WAEHRUNG, :MA_ID, :ID, 'Y')";

const QString kFailed = QStringLiteral("Manuelle Buchung konnte nicht durchgeführt werden!\r");

const QString kNumberKey = QStringLiteral("POS\\REPORTNUMBER");
constexpr qint32 kNumberSource = -99;

qint64 Cents(double Value)
{
    return std::llround(Value * 100.0);
}

} // namespace

TKIVOCashBooking::TKIVOCashBooking(TDM1 &DataModule, qint32 TillNumber, const TCashBookAccounts &Accounts)
    : FDM(DataModule), FTill(TillNumber), FAccounts(Accounts)
{
}

QString TKIVOCashBooking::KindText(TKassenbuchArt Kind)
{
    switch (Kind) {
    case kaEntnahme: return QStringLiteral("Entnahme");
    case kaEinlage: return QStringLiteral("Einlage");
    case kaPrivatentnahme: return QStringLiteral("Privatentnahme");
    case kaPrivateinlage: return QStringLiteral("Privateinlage");
    case kaKasseBank: return QStringLiteral("Transfer Kasse -> Bank");
    case kaBankKasse: return QStringLiteral("Transfer Bank -> Kasse");
    case kaKasseNebenkasse: return QStringLiteral("Transfer Kasse -> Nebenkasse");
    case kaNebenkasseKasse: return QStringLiteral("Transfer Nebenkasse -> Kasse");
    }
    return QString();
}

QString TKIVOCashBooking::BusinessCase(TKassenbuchArt Kind)
{
    switch (Kind) {
    case kaEntnahme: return QStringLiteral("Auszahlung");
    case kaEinlage: return QStringLiteral("Einzahlung");
    case kaPrivatentnahme: return QStringLiteral("Privatentnahme");
    case kaPrivateinlage: return QStringLiteral("Privateinlage");
    default: return QStringLiteral("Geldtransit");
    }
}

bool TKIVOCashBooking::IsCashOutflow(TKassenbuchArt Kind)
{
    return Kind == kaEntnahme || Kind == kaPrivatentnahme || Kind == kaKasseBank || Kind == kaKasseNebenkasse;
}

void TKIVOCashBooking::OpenCashBook(db::Query &List, const QDate &From, const QDate &To) const
{
    List.Close();
    List.SQL().SetText(QString::fromLatin1(kCashBookSql));
    List.ParamByName(QStringLiteral("ID")).SetAsInteger(FTill);
    List.ParamByName(QStringLiteral("KTO")).SetAsInteger(FAccounts.Kasse);
    List.ParamByName(QStringLiteral("VDAT")).SetAsDateTime(QDateTime(From, QTime(0, 0)));
    List.ParamByName(QStringLiteral("BDAT")).SetAsDateTime(QDateTime(To.addDays(1), QTime(0, 0)));
    List.Open();
}

qint32 TKIVOCashBooking::InsertRow(qint32 Quelle, qint32 Account, qint32 Counter, double Amount, const QString &Text,
                                   const QString &RecordNumber, bool UseNumberAsRecord, const QDateTime &Date,
                                   const TCashBookEntry &E, bool WithVat)
{
    TKIVOClients &c = *FDM.Clients;
    // the number is drawn inside the booking's transaction: a rollback gives it back to the range
    const qint64 number = c.IncrementNumberRange(kNumberSource, kNumberKey, -1);
    db::Sql s(&FDM.Connection);
    // the two-row kinds leave MWST to the column's default
    QString text = QString::fromLatin1(kInsertSql);
    text.replace(QStringLiteral("&MWST_COL"), WithVat ? QStringLiteral(", MWST") : QString());
    text.replace(QStringLiteral("&MWST_VAL"), WithVat ? QStringLiteral(", :MWST") : QString());
    s.SQL().SetText(text);
    s.ParamByName(QStringLiteral("FIBU_KTO")).SetAsInteger(Account);
    s.ParamByName(QStringLiteral("FIBU_GEGENKTO")).SetAsInteger(Counter);
    s.ParamByName(QStringLiteral("QUELLE")).SetAsInteger(Quelle);
    s.ParamByName(QStringLiteral("BELEGNUM"))
        .SetAsString(RecordNumber.isEmpty() && UseNumberAsRecord ? QString::number(number) : RecordNumber);
    s.ParamByName(QStringLiteral("DATUM")).SetAsDateTime(Date);
    s.ParamByName(QStringLiteral("BETRAG")).SetAsFloat(Amount);
    s.ParamByName(QStringLiteral("VERW_ZWECK")).SetAsString(Text);
    s.ParamByName(QStringLiteral("ERSTELLT_NAME")).SetAsString(UserName());
    s.ParamByName(QStringLiteral("WAEHRUNG")).SetAsString(c.Settings.AnchorCurrency);
    s.ParamByName(QStringLiteral("MA_ID")).SetAsInteger(c.Settings.ActiveUserId);
    s.ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(FTill);
    s.ParamByName(QStringLiteral("LFD_NUMMMER")).SetAsInteger(qint32(number));
    s.ParamByName(QStringLiteral("GV_TYP")).SetAsString(BusinessCase(E.Kind));
    s.ParamByName(QStringLiteral("SUB_QUELLE")).SetAsInteger(E.Kind);
    if (WithVat) {
        const bool taxed = E.Kind == kaEntnahme || E.Kind == kaEinlage;
        s.ParamByName(QStringLiteral("MWST"))
            .SetAsFloat(taxed && E.VatCode >= 0 && E.VatCode < 4 ? c.Settings.VatTable[size_t(E.VatCode)] : 0.0);
    }
    s.Execute();
    return qint32(s.LastInsertId());
}

TCashBookResult TKIVOCashBooking::Book(const TCashBookEntry &E, double ExpectedCash)
{
    TCashBookResult r;
    const double x = E.Amount;
    if (IsCashOutflow(E.Kind) && Cents(x) > Cents(ExpectedCash)) {
        r.Message = QStringLiteral("Der Kassenbestand ist <b>niedriger</b> als die Entnahme.\r<b>Buchung nicht möglich!</b>");
        return r;
    }
    const bool taxed = E.Kind == kaEntnahme || E.Kind == kaEinlage;
    if (taxed && (E.VatCode < 0 || E.VatCode > 3)) {
        r.Message = QStringLiteral("Bei der Buchungsart <b>Entnahme</b> oder <b>Einlage</b> muss die enthaltene MwSt "
                                   "ausgewählt werden!");
        return r;
    }
    const double signedAmount = IsCashOutflow(E.Kind) ? -x : x;
    const QDateTime now = QDateTime::currentDateTime();
    try {
        if (E.Kind == kaNebenkasseKasse) {
            TKIVOKasse kasse(&FDM);
            if (Cents(x) > Cents(kasse.GetSaldoNebenkasse(FAccounts.Nebenkasse))) {
                r.Message = QStringLiteral("Der Bestand der Nebenkasse ist <b>niedriger</b> als die Entnahme.\r"
                                           "<b>Buchung nicht möglich!</b>");
                return r;
            }
        }
        db::Transaction tx(FDM.Connection);
        const QString till = QString::number(FTill);
        switch (E.Kind) {
        case kaKasseNebenkasse:
            r.CashRowId = InsertRow(kqManuell, FAccounts.Kasse, E.CounterAccount, -x, E.Text, E.RecordNumber, false,
                                    now, E, false);
            if (BetweenTransferRows)
                BetweenTransferRows();
            InsertRow(kqNebenkasse, E.CounterAccount, FAccounts.Kasse, x,
                      QStringLiteral("Transfer aus Kasse ") + till, E.RecordNumber, false, now, E, false);
            break;
        case kaNebenkasseKasse:
            InsertRow(kqNebenkasse, FAccounts.Nebenkasse, E.CounterAccount, -x,
                      QStringLiteral("Transfer in Kasse ") + till, E.RecordNumber, false, now, E, false);
            if (BetweenTransferRows)
                BetweenTransferRows();
            r.CashRowId = InsertRow(kqManuell, E.CounterAccount, FAccounts.Nebenkasse, x, E.Text, E.RecordNumber,
                                    false, now, E, false);
            break;
        default:
            r.CashRowId = InsertRow(kqManuell, FAccounts.Kasse, E.CounterAccount, signedAmount, E.Text,
                                    E.RecordNumber, true, QDateTime(E.BookDate.date(), QTime(0, 0)), E, true);
            break;
        }
        tx.Commit();
    } catch (const db::DbError &e) {
        r.CashRowId = -1;
        r.Message = kFailed + e.message();
        return r;
    } catch (const std::exception &e) {
        r.CashRowId = -1;
        r.Message = kFailed + QString::fromUtf8(e.what());
        return r;
    }
    r.Booked = true;
    r.SignedAmount = E.Kind == kaNebenkasseKasse ? x : signedAmount;
    // The till's row is booked; its TSE record follows and cannot undo it (the services report their own errors).
    TTSEProzessDaten data;
    data.MwStSatz = FDM.Clients->Settings.VatTable;
    const double tseAmount = E.Kind == kaNebenkasseKasse ? x : signedAmount;
    data.Brutto[size_t(taxed ? E.VatCode : 0)] = tseAmount;
    data.Brutto[4] = tseAmount;
    try {
        FDM.StartTransaction(qint8(kqManuell), r.CashRowId);
        FDM.FinishTransaction(r.CashRowId, kqManuell, zaBar, data, QString(), ptBeleg, -1);
    } catch (const std::exception &e) {
        r.Message = QStringLiteral("Die Buchung ist gespeichert, die TSE meldet einen Fehler:\r") + QString::fromUtf8(e.what());
    }
    return r;
}

QString TKIVOCashBooking::UserName() const
{
    const TKIVOSettings &s = FDM.Clients->Settings;
    return s.ActiveUserName.isEmpty() ? s.ActiveUser : s.ActiveUserName;
}

TCashBookResult TKIVOCashBooking::Cancel(qint32 RecId, const QString &Reason)
{
    TCashBookResult r;
    try {
        db::Transaction tx(FDM.Connection);
        db::Query q(&FDM.Connection);
        q.SQL().SetText(QString::fromLatin1(kCancelReadSql));
        q.ParamByName(QStringLiteral("ID")).SetAsInteger(RecId);
        q.Open();
        if (q.IsEmpty()) {
            r.Message = QStringLiteral("Die Kassenbuchung ist nicht mehr vorhanden.");
            return r;
        }
        const qint32 quelle = q.FieldByName(QStringLiteral("QUELLE")).AsInteger();
        const qint32 kind = q.FieldByName(QStringLiteral("SUB_QUELLE")).AsInteger();
        const qint32 journalId = q.FieldByName(QStringLiteral("JOURNAL_ID")).AsInteger();
        q.Close();
        // cancelling one half of a transfer would leave the other half booked
        if ((quelle == kqManuell || quelle == kqNebenkasse) && (kind == kaKasseNebenkasse || kind == kaNebenkasseKasse)) {
            r.Message = QStringLiteral("Eine Umbuchung zwischen Kasse und Nebenkasse kann nicht storniert werden.<br>"
                                       "Buchen Sie den Transfer in die Gegenrichtung.");
            return r;
        }
        db::Sql s(&FDM.Connection);
        s.SQL().SetText(QString::fromLatin1(kCancelSql));
        s.ParamByName(QStringLiteral("GRUND")).SetAsString(Reason);
        s.ParamByName(QStringLiteral("MARK")).SetAsString(QStringLiteral("\r\n--STORNO--"));
        s.ParamByName(QStringLiteral("ID")).SetAsInteger(RecId);
        s.Execute();
        if (s.RowsAffected() != 1) {
            r.Message = QStringLiteral("Die Kassenbuchung wurde bereits storniert oder abgeschlossen.");
            return r;
        }
        if (BetweenTransferRows)
            BetweenTransferRows();
        if (journalId > 0) {
            q.SQL().SetText(QString::fromLatin1(kPaidCountSql));
            q.ParamByName(QStringLiteral("JID")).SetAsInteger(journalId);
            q.Open();
            const qint32 paid = q.FieldByName(QStringLiteral("ANZAHL")).AsInteger();
            q.Close();
            db::Sql d(&FDM.Connection);
            d.SQL().SetText(QString::fromLatin1(kDocumentSql));
            d.ParamByName(QStringLiteral("STADIUM")).SetAsInteger(paid <= 0 ? 2 : 7);
            d.ParamByName(QStringLiteral("JID")).SetAsInteger(journalId);
            d.Execute();
        }
        tx.Commit();
    } catch (const db::DbError &e) {
        r.Message = QStringLiteral("Die Kassenbuchung konnte nicht storniert werden!\r") + e.message();
        return r;
    }
    r.Booked = true;
    r.CashRowId = RecId;
    return r;
}

namespace {
// Binds the days of Year as a range on DATUM.
void bindYear(db::Query &Q, qint32 Year)
{
    Q.ParamByName(QStringLiteral("VON")).SetAsDateTime(QDateTime(QDate(Year, 1, 1), QTime(0, 0)));
    Q.ParamByName(QStringLiteral("BIS")).SetAsDateTime(QDateTime(QDate(Year + 1, 1, 1), QTime(0, 0)));
}
} // namespace

double TKIVOCashBooking::YearBalance(qint32 Year) const
{
    db::Query q(&FDM.Connection);
    q.SQL().SetText(QString::fromLatin1(kYearSumSql));
    q.ParamByName(QStringLiteral("ID")).SetAsInteger(FTill);
    q.ParamByName(QStringLiteral("KTO")).SetAsInteger(FAccounts.Kasse);
    bindYear(q, Year);
    q.Open();
    return q.IsEmpty() ? 0.0 : q.FieldByName(QStringLiteral("SALDO")).AsFloat();
}

bool TKIVOCashBooking::HasOpeningBalance(qint32 Year) const
{
    db::Query q(&FDM.Connection);
    q.SQL().SetText(QString::fromLatin1(kOpeningSql));
    q.ParamByName(QStringLiteral("ID")).SetAsInteger(FTill);
    q.ParamByName(QStringLiteral("KTO")).SetAsInteger(FAccounts.Kasse);
    bindYear(q, Year);
    q.Open();
    return !q.IsEmpty() && q.FieldByName(QStringLiteral("ANZAHL")).AsInteger() > 0;
}

TCashBookResult TKIVOCashBooking::BookOpeningBalance(qint32 Year, double Amount, const QString &Text)
{
    TCashBookResult r;
    try {
        db::Sql s(&FDM.Connection);
        s.SQL().SetText(QString::fromLatin1(kOpeningInsertSql));
        s.ParamByName(QStringLiteral("KTO")).SetAsInteger(FAccounts.Kasse);
        s.ParamByName(QStringLiteral("DATUM")).SetAsDateTime(QDateTime(QDate(Year, 1, 1), QTime(0, 0)));
        s.ParamByName(QStringLiteral("BETRAG")).SetAsFloat(Amount);
        s.ParamByName(QStringLiteral("TEXT")).SetAsString(Text);
        s.ParamByName(QStringLiteral("NAME")).SetAsString(UserName());
        s.ParamByName(QStringLiteral("WAEHRUNG")).SetAsString(FDM.Clients->Settings.AnchorCurrency);
        s.ParamByName(QStringLiteral("MA_ID")).SetAsInteger(FDM.Clients->Settings.ActiveUserId);
        s.ParamByName(QStringLiteral("ID")).SetAsInteger(FTill);
        s.Execute();
        r.CashRowId = qint32(s.LastInsertId());
    } catch (const db::DbError &e) {
        r.Message = QStringLiteral("Der Anfangsbestand konnte nicht gebucht werden!\r") + e.message();
        return r;
    }
    r.Booked = true;
    r.SignedAmount = Amount;
    return r;
}

} // namespace kivo
