// TKIVOKasse: cash balances of a till, the secondary cash box, periods and the date of the last closing. Every
// call only reads; its results stay in the balance properties until the next call of the same group.
#include "fiscal/kivokasse.h"

#include "fiscal/kivokasse_p.h"

namespace kivo {

using namespace kasse;

namespace {

// The till's index of its open receipts, named in the reads that sum them: with a single till the till's open
// rows are all open rows, and the index on POS_TA_ID alone looks as good to the optimiser, though it carries none
// of the summed columns and would fetch every row.
#define KIVO_OPEN_RECEIPTS_INDEX "FORCE INDEX (IDX_JOURNAL_KASSE)"

// The expected cash in one statement, each part one row: Z the cash book's rows of the year up to the booking
// month's end, J the year's open till receipts by payment kind, and R the year's open payments of documents at the
// till by payment kind, booked (STORNO 0) and reversed (STORNO 2, columns S_…). Without J when the caller has
// summed the receipts already.
#define KIVO_SALDO_CASHBOOK                                                                                            \
    "(SELECT SUM(BETRAG) AS SALDO, SUM(IF(KA_ID=-1 AND QUELLE=99,BETRAG,0)) AS SALDO_MANUELL FROM ZAHLUNGEN WHERE "    \
    "STORNO=0 AND DATUM >= :VON AND DATUM < :BIS AND DATUM <= :ENDDATE AND FIBU_KTO=:FIBU_KTO AND "                    \
    "KASSEN_ID=:KASSEN_ID) Z"
#define KIVO_SALDO_RECEIPTS                                                                                            \
    "(SELECT SUM(IF(ZAHLART=1,BSUMME,0)) AS BAR, SUM(IF(ZAHLART=6,BSUMME,0)) AS ECKARTE, "                             \
    "SUM(IF(ZAHLART=5,BSUMME,0)) AS SCHECK, SUM(IF(ZAHLART=-6,BSUMME,0)) AS KREDITKARTE FROM "                         \
    "JOURNAL " KIVO_OPEN_RECEIPTS_INDEX                                                                                \
    " WHERE KBDATUM >= :JVON AND KBDATUM < :JBIS AND QUELLE=3 AND QUELLE_SUB=2 AND "                                   \
    "POS_TA_ID=-1 AND KASSEN_ID=:JKASSEN_ID AND STADIUM NOT IN(127,120)) J"
#define KIVO_SALDO_DOCUMENTS                                                                                           \
    "(SELECT SUM(IF(Z.STORNO=0 AND J.QUELLE=3 AND Z.ZAHLART=1, Z.BETRAG, 0)) AS RBAR, "                                \
    "SUM(IF(Z.STORNO=0 AND J.QUELLE=3 AND Z.ZAHLART=6, Z.BETRAG, 0)) AS REC, "                                         \
    "SUM(IF(Z.STORNO=0 AND J.QUELLE=3 AND Z.ZAHLART=5, Z.BETRAG, 0)) AS RSCHECK, "                                     \
    "SUM(IF(Z.STORNO=0 AND J.QUELLE=3 AND Z.ZAHLART=-6, Z.BETRAG, 0)) AS RKREDIT, "                                    \
    "SUM(IF(Z.STORNO=0 AND J.QUELLE=4 AND Z.ZAHLART=1, Z.BETRAG, 0)) AS GBAR, "                                        \
    "SUM(IF(Z.STORNO=0 AND J.QUELLE=5 AND Z.ZAHLART=1, Z.BETRAG, 0)) AS EBAR, "                                        \
    "SUM(IF(Z.STORNO=2 AND J.QUELLE=3 AND Z.ZAHLART=1, Z.BETRAG, 0)) AS S_RBAR, "                                      \
    "SUM(IF(Z.STORNO=2 AND J.QUELLE=3 AND Z.ZAHLART=6, Z.BETRAG, 0)) AS S_REC, "                                       \
    "SUM(IF(Z.STORNO=2 AND J.QUELLE=3 AND Z.ZAHLART=5, Z.BETRAG, 0)) AS S_RSCHECK, "                                   \
    "SUM(IF(Z.STORNO=2 AND J.QUELLE=3 AND Z.ZAHLART=-6, Z.BETRAG, 0)) AS S_RKREDIT, "                                  \
    "SUM(IF(Z.STORNO=2 AND J.QUELLE=4 AND Z.ZAHLART=1, Z.BETRAG, 0)) AS S_GBAR, "                                      \
    "SUM(IF(Z.STORNO=2 AND J.QUELLE=5 AND Z.ZAHLART=1, Z.BETRAG, 0)) AS S_EBAR "                                       \
    "FROM ZAHLUNGEN Z INNER JOIN JOURNAL J ON Z.JOURNAL_ID=J.REC_ID WHERE Z.KA_ID=-1 AND J.QUELLE IN(3,4,5) AND "      \
    "J.BEZAHLT_KASSE='Y' AND J.QUELLE_SUB <> 2 AND Z.ZAHLART IN(1,5,6,-6) AND Z.STORNO IN(0,2) AND "                   \
    "Z.KASSEN_ID=:RKASSEN_ID AND Z.DATUM >= :RVON AND Z.DATUM < :RBIS) R"
const char *const kSaldoSql = "SELECT * FROM " KIVO_SALDO_CASHBOOK ", " KIVO_SALDO_RECEIPTS ", " KIVO_SALDO_DOCUMENTS;
const char *const kSaldoKnownTakingsSql = "SELECT * FROM " KIVO_SALDO_CASHBOOK ", " KIVO_SALDO_DOCUMENTS;

// The balances of a period in one statement: the start balance takes the rows of the from day's year before that
// day (in January including it, so that the opening balance of 1 January counts), the end balance those of the
// to day's year up to that day, the cash takings the period's open cash receipts.
const char *const kPeriodSql =
    "SELECT S.SALDO AS START_SALDO, E.SALDO AS END_SALDO, E.DATUM AS END_DATUM, J.BESTAND FROM (SELECT SUM(BETRAG) AS "
    "SALDO FROM ZAHLUNGEN WHERE STORNO=0 AND DATUM >= :SVON AND DATUM < :SBIS AND FIBU_KTO=:SKTO AND "
    "KASSEN_ID=:SKASSE) S, (SELECT SUM(BETRAG) AS SALDO, MAX(DATUM) AS DATUM FROM ZAHLUNGEN WHERE STORNO=0 AND "
    "DATUM >= :EVON AND DATUM < :EBIS AND FIBU_KTO=:EKTO AND KASSEN_ID=:EKASSE) E, (SELECT SUM(BSUMME) AS BESTAND "
    "FROM JOURNAL " KIVO_OPEN_RECEIPTS_INDEX " WHERE RDATUM >= :DATUM_VON AND RDATUM < :DATUM_BIS AND QUELLE_SUB = 2 "
    "AND QUELLE=3 and "
    "POS_TA_ID=-1 AND KASSEN_ID=:JKASSE AND ZAHLART=1 AND STADIUM NOT IN(127,120)) J";

// The same within one year: the start balance's rows are the first part of the end balance's, read once.
const char *const kPeriodOneYearSql =
    "SELECT SUM(IF(DATUM < :SBIS, BETRAG, 0)) AS START_SALDO, SUM(BETRAG) AS END_SALDO, MAX(DATUM) AS END_DATUM, "
    "(SELECT SUM(BSUMME) FROM JOURNAL " KIVO_OPEN_RECEIPTS_INDEX " WHERE RDATUM >= :DATUM_VON AND RDATUM < :DATUM_BIS "
    "AND QUELLE_SUB = 2 AND "
    "QUELLE=3 and POS_TA_ID=-1 AND KASSEN_ID=:JKASSE AND ZAHLART=1 AND STADIUM NOT IN(127,120)) AS BESTAND FROM "
    "ZAHLUNGEN WHERE STORNO=0 AND DATUM >= :EVON AND DATUM < :EBIS AND FIBU_KTO=:EKTO AND KASSEN_ID=:EKASSE";

const char *const kStartSaldoHead = "SELECT SUM(BETRAG) AS SALDO, MIN(DATUM) AS DATUM FROM ZAHLUNGEN WHERE ";
const char *const kSecondarySql = "SELECT SUM(BETRAG) AS SALDO FROM ZAHLUNGEN WHERE QUELLE=88 AND STORNO=0 AND "
                                  "FIBU_KTO=:FIBU_KTO";
const char *const kSecondaryStartSql = "STORNO=0 AND DATUM >= :VON AND DATUM < :BIS AND QUELLE=88";
const char *const kSecondaryEndSql = "SELECT SUM(BETRAG) AS SALDO, MAX(DATUM) AS DATUM FROM ZAHLUNGEN WHERE STORNO=0 "
                                     "AND DATUM < :BIS AND QUELLE=88";

const char *const kLastClosingSql = "SELECT MAX(DATUM) AS DATUM FROM KASSE_ABSCHLUSS WHERE KASSEN_ID=:KASSEN_ID";
const char *const kLastTakingsSql =
    "SELECT MAX(DATUM) AS DATUM FROM ZAHLUNGEN WHERE QUELLE=13 AND KASSEN_ID=:KASSEN_ID";

// Closes the query however the read ends.
struct Closer
{
    db::Query &q;
    ~Closer() { q.Close(); }
};

// Periods are ranges on the indexed date columns, never functions of them: [From, To) as moments.
void bindRange(db::Query &q, const QDateTime &From, const QDateTime &To, const char *FromName = "VON",
               const char *ToName = "BIS")
{
    q.ParamByName(QString::fromLatin1(FromName)).SetAsDateTime(From);
    q.ParamByName(QString::fromLatin1(ToName)).SetAsDateTime(To);
}

QDateTime yearStart(int Year)
{
    return QDateTime(QDate(Year, 1, 1), QTime(0, 0));
}

QDateTime dayStart(const QDate &Day)
{
    return QDateTime(Day, QTime(0, 0));
}

// The empty date of the date-time scale (day 0: 30 December 1899).
QDateTime emptyDate()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

} // namespace

void TKIVOKasse::GetBalance(qint32 CashAccount, qint32 CashRegisterNumber, const QDateTime &BookDate,
                            const TKIVOOpenTakings *Takings)
{
    FSaldo = FSaldoManuell = FBar = FECKarte = FKreditKarte = FBarScheck = FBarBestand = 0;
    FRechnungBar = FRechnungECKarte = FRechnungScheck = FRechnungKreditKarte = FCashPurchase = FCashCredit = 0;
    FStornoRechnungBar = FStornoRechnungECKarte = FStornoRechnungScheck = FStornoRechnungKreditKarte = 0;
    FStornoEinkaufRechnung = FStornoGutschrift = FAuszahlung = FStornoAuszahlung = FKassenbestand = 0;

    const int year = BookDate.date().year();
    // the last moment of the month of BookDate plus 0.99999 of a day
    const QDate first(BookDate.date().year(), BookDate.date().month(), 1);
    const QDateTime monthEnd(first.addMonths(1).addDays(-1), QTime(23, 59, 59, 999));
    const QDateTime endDate = monthEnd.addMSecs(qint64(0.99999 * 86400000.0));

    db::Query &q = *FProcedureQuery;
    Closer close{q};
    setSql(q, Takings ? kSaldoKnownTakingsSql : kSaldoSql);
    bindRange(q, yearStart(year), yearStart(year + 1));
    bindRange(q, yearStart(year), yearStart(year + 1), "RVON", "RBIS");
    q.ParamByName(QStringLiteral("ENDDATE")).SetAsDateTime(endDate);
    q.ParamByName(QStringLiteral("FIBU_KTO")).SetAsInteger(CashAccount);
    for (const char *n : {"KASSEN_ID", "RKASSEN_ID"})
        q.ParamByName(QString::fromLatin1(n)).SetAsInteger(CashRegisterNumber);
    if (!Takings) {
        bindRange(q, yearStart(year), yearStart(year + 1), "JVON", "JBIS");
        q.ParamByName(QStringLiteral("JKASSEN_ID")).SetAsInteger(CashRegisterNumber);
    }
    q.Open();
    if (Takings) {
        FBar = Takings->Bar;
        FECKarte = Takings->ECKarte;
        FBarScheck = Takings->Scheck;
        FKreditKarte = Takings->KreditKarte;
    }
    if (!q.IsEmpty()) {
        const auto v = [&](const char *n) { return q.FieldByName(QString::fromLatin1(n)).AsFloat(); };
        FSaldo = v("SALDO");
        FSaldoManuell = v("SALDO_MANUELL");
        if (!Takings) {
            FBar = v("BAR");
            FECKarte = v("ECKARTE");
            FBarScheck = v("SCHECK");
            FKreditKarte = v("KREDITKARTE");
        }
        FRechnungBar = v("RBAR");
        FRechnungECKarte = v("REC");
        FRechnungScheck = v("RSCHECK");
        FRechnungKreditKarte = v("RKREDIT");
        FCashPurchase = v("EBAR");
        FCashCredit = v("GBAR");
        FStornoRechnungBar = v("S_RBAR");
        FStornoRechnungECKarte = v("S_REC");
        FStornoRechnungScheck = v("S_RSCHECK");
        FStornoRechnungKreditKarte = v("S_RKREDIT");
        FStornoEinkaufRechnung = v("S_EBAR");
        FStornoGutschrift = v("S_GBAR");
    }
    FBarBestand = FSaldo + FBar;
    FAuszahlung = FCashPurchase + FCashCredit;
    FStornoAuszahlung = FStornoEinkaufRechnung + FStornoGutschrift;
    FKassenbestand = FBar + FECKarte + FKreditKarte + FRechnungBar + FRechnungECKarte + FBarScheck + FRechnungScheck +
                     FAuszahlung + FRechnungKreditKarte;
}

namespace {

// The select of the period's balances on q.
void periodSelect(db::Query &q, qint32 CashAccount, qint32 CashRegisterNumber, const QDateTime &DateFrom,
                  const QDateTime &DateTo)
{
    const QDate from = DateFrom.date(), to = DateTo.date();
    const QDateTime startEnd = dayStart(from.month() == 1 ? from.addDays(1) : from), endEnd = dayStart(to.addDays(1));
    const bool oneYear = from.year() == to.year() && startEnd <= endEnd;
    setSql(q, oneYear ? kPeriodOneYearSql : kPeriodSql);
    if (oneYear) {
        q.ParamByName(QStringLiteral("SBIS")).SetAsDateTime(startEnd);
    } else {
        bindRange(q, yearStart(from.year()), startEnd, "SVON", "SBIS");
        q.ParamByName(QStringLiteral("SKTO")).SetAsInteger(CashAccount);
        q.ParamByName(QStringLiteral("SKASSE")).SetAsInteger(CashRegisterNumber);
    }
    bindRange(q, yearStart(to.year()), endEnd, "EVON", "EBIS");
    bindRange(q, dayStart(from), endEnd, "DATUM_VON", "DATUM_BIS");
    q.ParamByName(QStringLiteral("EKTO")).SetAsInteger(CashAccount);
    for (const char *n : {"EKASSE", "JKASSE"})
        q.ParamByName(QString::fromLatin1(n)).SetAsInteger(CashRegisterNumber);
}

} // namespace

void TKIVOKasse::SendBalancePerDate(qint32 CashAccount, qint32 CashRegisterNumber, const QDateTime &DateFrom,
                                    const QDateTime &DateTo, db::BulkSession &Session)
{
    db::Query &q = *FProcedureQuery;
    q.Close();
    q.SetReadSession(&Session);
    periodSelect(q, CashAccount, CashRegisterNumber, DateFrom, DateTo);
    q.Prefetch();
}

void TKIVOKasse::DropBalancePerDate()
{
    db::Query &q = *FProcedureQuery;
    q.Close();
    q.SetReadSession(nullptr); // a select still sent ahead goes with it
}

void TKIVOKasse::GetBalancePerDate(qint32 CashAccount, qint32 CashRegisterNumber, const QDateTime &DateFrom,
                                   const QDateTime &DateTo)
{
    FStartSaldo = FEndSaldo = FEndSaldoBar = 0;
    FLastBookDate = emptyDate();
    db::Query &q = *FProcedureQuery;
    Closer close{q};
    // a read session set by SendBalancePerDate serves this read only
    struct OnConnectionAfter
    {
        db::Query &q;
        ~OnConnectionAfter() { q.SetReadSession(nullptr); }
    } after{q};
    periodSelect(q, CashAccount, CashRegisterNumber, DateFrom, DateTo);
    q.Open();
    double cash = 0;
    if (!q.IsEmpty()) {
        FStartSaldo = q.FieldByName(QStringLiteral("START_SALDO")).AsFloat();
        FEndSaldo = q.FieldByName(QStringLiteral("END_SALDO")).AsFloat();
        cash = q.FieldByName(QStringLiteral("BESTAND")).AsFloat();
        const db::Field &d = q.FieldByName(QStringLiteral("END_DATUM"));
        if (!d.IsNull())
            FLastBookDate = QDateTime(d.AsDateTime().date(), QTime(0, 0));
    }
    ClampLastBookDate(DateFrom);
    FEndSaldoBar = FEndSaldo + cash;
}

// Opens the end-balance query and takes its balance; the last booking day is that of the query's last booking,
// never before From and never after now.
void TKIVOKasse::TakeEndSaldo(db::Query &q, const QDateTime &From)
{
    q.Open();
    if (!q.IsEmpty()) {
        FEndSaldo = q.FieldByName(QStringLiteral("SALDO")).AsFloat();
        const db::Field &d = q.FieldByName(QStringLiteral("DATUM"));
        if (!d.IsNull())
            FLastBookDate = QDateTime(d.AsDateTime().date(), QTime(0, 0));
    }
    ClampLastBookDate(From);
}

void TKIVOKasse::ClampLastBookDate(const QDateTime &From)
{
    if (From > FLastBookDate)
        FLastBookDate = From;
    const QDateTime now = QDateTime::currentDateTime();
    if (now < FLastBookDate)
        FLastBookDate = now;
}

double TKIVOKasse::GetSaldoNebenkasse(qint32 Konto)
{
    db::Query &q = *FProcedureQuery;
    Closer close{q};
    setSql(q, kSecondarySql);
    q.ParamByName(QStringLiteral("FIBU_KTO")).SetAsInteger(Konto);
    q.Open();
    return q.IsEmpty() ? 0.0 : q.FieldByName(QStringLiteral("SALDO")).AsFloat();
}

void TKIVOKasse::GetSaldoNebenkasseNachDatum(const QDateTime &VonDatum, const QDateTime &BisDatum)
{
    FStartSaldo = FEndSaldo = FEndSaldoBar = 0;
    FLastBookDate = emptyDate();
    db::Query &q = *FProcedureQuery;
    Closer close{q};
    q.Close();
    q.SQL().SetText(QString::fromLatin1(kStartSaldoHead) + QString::fromLatin1(kSecondaryStartSql));
    const QDate from = VonDatum.date();
    bindRange(q, yearStart(from.year()), dayStart(from.month() == 1 ? from.addDays(1) : from));
    q.Open();
    if (!q.IsEmpty())
        FStartSaldo = q.FieldByName(QStringLiteral("SALDO")).AsFloat();

    setSql(q, kSecondaryEndSql);
    q.ParamByName(QStringLiteral("BIS")).SetAsDateTime(dayStart(BisDatum.date().addDays(1)));
    TakeEndSaldo(q, VonDatum);
    FEndSaldoBar = FEndSaldo;
}

QString TKIVOKasse::GetPeriode(const QDateTime &DateFrom, const QDateTime &DateTo) const
{
    const QDate from = DateFrom.date(), to = DateTo.date();
    const auto name = [&](const QDate &d) { return FFormatSettings.LongMonthNames[size_t(d.month() - 1)]; };
    if (from.year() == to.year() && from.month() == to.month())
        return name(from) + u' ' + QString::number(from.year());
    return name(from) + u' ' + QString::number(from.year()) + QStringLiteral(" bis ") + name(to) + u' ' +
           QString::number(to.year());
}

QDateTime TKIVOKasse::GetLastClosingCashDate(qint32 CashRegisterNumber)
{
    db::Query &q = *FProcedureQuery;
    Closer close{q};
    for (const char *text : {kLastClosingSql, kLastTakingsSql}) {
        setSql(q, text);
        q.ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(CashRegisterNumber);
        q.Open();
        if (q.RecordCount() == 1) {
            const db::Field &d = q.FieldByName(QStringLiteral("DATUM"));
            return d.IsNull() ? emptyDate() : d.AsDateTime();
        }
    }
    return QDateTime(QDate::currentDate(), QTime(0, 0));
}

} // namespace kivo
