// TKIVOClosingReport: the period and summary reads of the closing page and the reversal of its correcting booking.
#include "office/closing/kivoclosingreport.h"

#include "core/dm1.h"
#include "core/kivoclients.h"
#include "office/cashbook/kivocashbooking.h"
#include "platform/db/query.h"
#include "ui/tools/kivo_tools.h"

namespace kivo {

namespace {

// The open documents of a till in one statement, each branch one index range of open rows (ART tells them apart):
// 1 the till's receipts no closing has taken, grouped along the index by kind, stage and payment kind with their
// first and last day and gross, so that they are read once for the period, the cancellations and the takings;
// 2 its cancelling documents paid at the till by payment kind; 3 the first and last day of the documents paid at
// the till whose payment no closing has taken. The receipts name their index: with a single till the till's open
// rows are all open rows, and the optimiser would as soon take the index on POS_TA_ID alone, which carries none of
// the columns read here.
const char *const kOpenDocumentsSql =
    "SELECT 1 AS ART, QUELLE, STADIUM, ZAHLART, MIN(KBDATUM) AS VON, MAX(KBDATUM) AS BIS, SUM(BSUMME) AS BSUMME FROM "
    "JOURNAL FORCE INDEX (IDX_JOURNAL_KASSE) WHERE KASSEN_ID=:KASSE1 AND POS_TA_ID=-1 AND QUELLE_SUB=2 AND QUELLE IN "
    "(3,4,5) AND KBDATUM>=:AB1 GROUP BY QUELLE, STADIUM, ZAHLART "
    "UNION ALL "
    "SELECT 2, 0, 126, ZAHLART, NULL, NULL, SUM(BSUMME) FROM JOURNAL FORCE INDEX (IDX_JOURNAL_KASSE) WHERE "
    "KASSEN_ID=:KASSE2 AND POS_TA_ID=-1 AND QUELLE_SUB<2 AND QUELLE IN (3,4,5) AND STADIUM=126 AND "
    "BEZAHLT_KASSE='Y' AND KBDATUM>=:AB2 GROUP BY ZAHLART "
    "UNION ALL "
    "SELECT 3, 0, 0, 0, MIN(J.KBDATUM), MAX(J.KBDATUM), 0 FROM ZAHLUNGEN Z INNER JOIN JOURNAL J ON "
    "J.REC_ID=Z.JOURNAL_ID WHERE Z.KA_ID=-1 AND Z.ZAHLART IN (1,5,6,-6) AND Z.STORNO=0 AND J.KASSEN_ID=:KASSE3 AND "
    "J.QUELLE IN (3,4,5) AND J.QUELLE_SUB<2 AND J.BEZAHLT_KASSE='Y' AND J.STADIUM<126 AND J.KBDATUM>=:AB3";

// Adds Value to the sum of its payment kind: cash, card, cheque, credit card; other kinds count nowhere.
void addByKind(qint32 Kind, double Value, double &Cash, double &Card, double &Check, double &Credit)
{
    switch (Kind) {
    case zaBar:
        Cash += Value;
        break;
    case zaECKarte:
        Card += Value;
        break;
    case zaScheck:
        Check += Value;
        break;
    case zaKreditkarte:
        Credit += Value;
        break;
    default:
        break;
    }
}

// Widens [First, Last] to hold [From, To].
void widen(QDateTime &First, QDateTime &Last, const QDateTime &From, const QDateTime &To)
{
    if (!First.isValid() || From < First)
        First = From;
    if (!Last.isValid() || To > Last)
        Last = To;
}

// Documents before 2016 never count as open.
const QDateTime kFirstDay(QDate(2016, 1, 1), QTime(0, 0));

const char *const kCorrectingRowSql =
    "SELECT SUB_QUELLE, BETRAG, MWST, DATUM, BELEGNUM FROM ZAHLUNGEN WHERE REC_ID=:ID AND QUELLE=99 AND STORNO=0 AND "
    "KA_ID=-1 AND FIBU_KTO=:FIBU_KTO AND KASSEN_ID=:KASSEN_ID";

QDateTime endOfYear(int Year)
{
    return QDateTime(QDate(Year, 12, 31), QTime(0, 0));
}

} // namespace

TKIVOClosingReport::TKIVOClosingReport(TDM1 &DataModule)
    : FDM(DataModule), FKasse(std::make_unique<TKIVOKasse>(&DataModule))
{
}

TKIVOClosingReport::~TKIVOClosingReport() = default;

TOpenDocuments ReadOpenDocuments(TDM1 &DataModule, qint32 Till)
{
    TOpenDocuments d;
    const std::unique_ptr<db::Query> q = DataModule.GetQuery();
    q->SQL().SetText(QString::fromLatin1(kOpenDocumentsSql));
    for (const char *n : {"KASSE1", "KASSE2", "KASSE3"})
        q->ParamByName(QString::fromLatin1(n)).SetAsInteger(Till);
    for (const char *n : {"AB1", "AB2", "AB3"})
        q->ParamByName(QString::fromLatin1(n)).SetAsDateTime(kFirstDay);
    q->Open();
    for (q->First(); !q->Eof(); q->Next()) {
        const qint32 art = q->FieldByName(QStringLiteral("ART")).AsInteger();
        const qint32 quelle = q->FieldByName(QStringLiteral("QUELLE")).AsInteger();
        const qint32 stadium = q->FieldByName(QStringLiteral("STADIUM")).AsInteger();
        const qint32 kind = q->FieldByName(QStringLiteral("ZAHLART")).AsInteger();
        const double gross = q->FieldByName(QStringLiteral("BSUMME")).AsFloat();
        const db::Field &von = q->FieldByName(QStringLiteral("VON"));
        const db::Field &bis = q->FieldByName(QStringLiteral("BIS"));
        const bool dated = !von.IsNull() && !bis.IsNull();
        // receipts count for the period unless cancelling, aborted or transferred; documents always
        if (dated && (art == 3 || (stadium < 126 && stadium != 121)))
            widen(d.FirstDay, d.LastDay, von.AsDateTime(), bis.AsDateTime());
        if (art == 2 || (art == 1 && quelle == 3 && stadium == 126))
            addByKind(kind, gross, d.CancelCash, d.CancelCard, d.CancelCheck, d.CancelCredit);
        // the till's takings as the expected cash sums them: its sales but training and aborted ones
        if (art == 1 && quelle == 3 && stadium != 120 && stadium != 127) {
            addByKind(kind, gross, d.Takings.Bar, d.Takings.ECKarte, d.Takings.Scheck, d.Takings.KreditKarte);
            if (dated)
                widen(d.TakingsFrom, d.TakingsTo, von.AsDateTime(), bis.AsDateTime());
        }
    }
    return d;
}

TClosingPeriod TKIVOClosingReport::ReadPeriod(qint32 Till, const QDateTime &Now)
{
    TClosingPeriod p;
    FOpen = ReadOpenDocuments(FDM, Till);
    FOpenTill = Till;
    p.FromDate = FOpen.FirstDay;
    p.ToDate = FOpen.LastDay;
    if (!p.FromDate.isValid()) {
        p.NoOpenDocuments = true;
        p.FromDate = FKasse->GetLastClosingCashDate(Till);
        p.ToDate = Now;
    }
    const int year = Now.date().year();
    if (!p.NoOpenDocuments && p.FromDate.date().year() < year) {
        // the oldest open year first: its documents are closed on their own
        p.HasBookInOldYear = true;
        if (p.ToDate.date().year() > p.FromDate.date().year())
            p.ToDate = endOfYear(p.FromDate.date().year());
        p.BookDate = p.ToDate;
    } else if (p.NoOpenDocuments && p.FromDate.date().year() == year - 1) {
        // nothing open, the last closing in the previous year: that year's cash book is closed up to its end
        p.HasBookInOldYear = true;
        p.ToDate = endOfYear(year - 1);
        p.BookDate = p.ToDate;
    } else {
        p.BookDate = Now;
    }
    return p;
}

TClosingSummary TKIVOClosingReport::ReadSummary(qint32 CashAccount, qint32 Till, const QDateTime &BookDate)
{
    const TOpenDocuments open = FOpenTill == Till ? FOpen : ReadOpenDocuments(FDM, Till);
    FOpenTill = -1;
    const double cancelCash = open.CancelCash, cancelCard = open.CancelCard, cancelCheck = open.CancelCheck,
                 cancelCredit = open.CancelCredit;
    // the takings just read are the book year's when all of them lie in it (always so but across a turn of year)
    const int year = BookDate.date().year();
    const bool takingsOfYear = year >= kFirstDay.date().year() &&
                               (!open.TakingsFrom.isValid() ||
                                (open.TakingsFrom.date().year() == year && open.TakingsTo.date().year() == year));
    TKIVOKasse &k = *FKasse;
    k.GetBalance(CashAccount, Till, BookDate, takingsOfYear ? &open.Takings : nullptr);
    TClosingSummary s;
    s.Bareinnahmen = k.BarKasse() - cancelCash;
    s.EinnahmenEC = k.ECKarte();
    s.EinnahmenScheck = k.BarScheck();
    s.EinnahmenKreditkarte = k.KreditKarte();
    s.RechnungBar = k.RechnungBar();
    s.RechnungEC = k.RechnungECKarte();
    s.RechnungScheck = k.RechnungScheck();
    s.RechnungKreditkarte = k.RechnungKreditKarte();
    s.EinkaufGutschriftBar = k.Auszahlung();
    s.BareinnahmenGesamt = k.BarKasse() + k.RechnungBar() + k.Auszahlung();
    s.Gesamt = k.Kassenbestand();
    s.StornoBar = cancelCash;
    s.StornoEC = cancelCard;
    s.StornoScheck = cancelCheck;
    s.StornoKreditkarte = cancelCredit;
    s.Saldo = k.Saldo() - k.SaldoManuell();
    s.EntnahmeEinlage = k.SaldoManuell();
    s.KassenbestandSoll = k.BarBestand();
    s.StornoRechnungBar = k.StornoRechnungBar();
    s.StornoEinkaufGutschriftBar = k.StornoAuszahlung();
    s.StornoRechnungEC = k.StornoRechnungECKarte();
    s.StornoRechnungKreditkarte = k.StornoRechnungKreditKarte();
    return s;
}

QString ReverseCorrectingBooking(TDM1 &DataModule, qint32 Till, qint32 CashAccount, qint32 CashRowId)
{
    if (CashRowId <= 0)
        return QString();
    TCashBookEntry e;
    {
        const std::unique_ptr<db::Query> q = DataModule.GetQuery();
        q->SQL().SetText(QString::fromLatin1(kCorrectingRowSql));
        q->ParamByName(QStringLiteral("ID")).SetAsInteger(CashRowId);
        q->ParamByName(QStringLiteral("FIBU_KTO")).SetAsInteger(CashAccount);
        q->ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(Till);
        q->Open();
        if (q->IsEmpty())
            return QString(); // taken by a closing, cancelled or gone: nothing to undo
        const qint32 kind = q->FieldByName(QStringLiteral("SUB_QUELLE")).AsInteger();
        if (kind != kaEntnahme && kind != kaEinlage)
            return QString();
        e.Kind = kind == kaEntnahme ? kaEinlage : kaEntnahme;
        e.Amount = qAbs(q->FieldByName(QStringLiteral("BETRAG")).AsFloat());
        e.BookDate = q->FieldByName(QStringLiteral("DATUM")).AsDateTime();
        e.Text =
            QStringLiteral("Storno der manuellen Buchung ") + q->FieldByName(QStringLiteral("BELEGNUM")).AsString();
        // the tax code of the booking's rate; a rate the table no longer has books as code 0
        const qint64 rate = tools::RoundAwayFromZero(q->FieldByName(QStringLiteral("MWST")).AsFloat() * 100.0);
        const TVATTable &vat = DataModule.Clients->Settings.VatTable;
        e.VatCode = 0;
        for (size_t i = 0; i < vat.size() && i < 4; ++i)
            if (tools::RoundAwayFromZero(vat[i] * 100.0) == rate) {
                e.VatCode = qint32(i);
                break;
            }
    }
    TCashBookAccounts accounts;
    accounts.Kasse = CashAccount;
    TKIVOKasse kasse(&DataModule);
    kasse.GetBalance(CashAccount, Till, QDateTime::currentDateTime());
    TKIVOCashBooking booking(DataModule, Till, accounts);
    const TCashBookResult r = booking.Book(e, kasse.BarBestand());
    return r.Booked ? QString() : r.Message;
}

} // namespace kivo
