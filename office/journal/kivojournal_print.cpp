/*
 * Turns the journal of a date range into printer text and supplies two export statements.
 * BuildJournalLayout fills the dates into a frame template, then replaces its @...@ marks with
 * blocks. For each block it opens a query through openRange, collects rows in a memory table and
 * formats one entry per row in entries. The sum blocks reuse the page's SQL and folds on queries
 * of their own, so the page's open queries are not touched. Template arguments are found by
 * position, so the order of each argument list is a contract with the stored templates.
 */
#include "office/journal/kivojournal.h"
#include "office/journal/kivojournalprint.h"

#include "output/defaulttemplates.h"
#include "platform/db/query.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/errors.h"

using namespace Qt::StringLiterals;

namespace kivo {

using rtl::FormatArg;

namespace {

// Purchases (QUELLE 5) count against sales: a purchase with BSUMME 119 is reported as -119, a sale
// of 119 stays 119.
#define KIVO_PRINT_SIGN "IF(J.QUELLE = 5, -1, 1)"
// The first matching branch wins, so the test with QUELLE_SUB 2 has to stand before the plain
// QUELLE 3 test; swapped, each till receipt would be called 'Verkauf'.
#define KIVO_PRINT_QUELLE_STR                                                                                          \
    "CASE WHEN J.QUELLE = 3 AND J.QUELLE_SUB = 2 THEN 'Kasse' WHEN J.QUELLE = 3 THEN 'Verkauf' WHEN J.QUELLE = 4 "     \
    "THEN 'Gutschrift' WHEN J.QUELLE = 5 THEN 'Einkauf' ELSE '' END"
// The documents of the range with their payments that stand (STORNO 0).
#define KIVO_PRINT_DOCS                                                                                                \
    "FROM (SELECT REC_ID FROM JOURNAL WHERE KBDATUM >= :VON AND KBDATUM < :BIS_NEXT "                                  \
    "UNION SELECT JOURNAL_ID FROM ZAHLUNGEN WHERE DATUM >= :VON AND DATUM < :BIS_NEXT) D "                             \
    "INNER JOIN JOURNAL J ON J.REC_ID = D.REC_ID "                                                                     \
    "LEFT OUTER JOIN ZAHLUNGEN Z ON Z.JOURNAL_ID = J.REC_ID AND Z.ZAHLART IN (1,5,6,-6) AND Z.STORNO = 0 "
// The candidate set is wider than the result, because a document may be found by its booking date
// and yet belong to its payment's day. Booked on the last day of one month and paid on the second
// of the next, it is found for the first month but dropped here, and kept for the second. Till
// receipts may stand without a payment row; other documents need both BEZAHLT_KASSE 'Y' and a
// payment.
#define KIVO_PRINT_WHERE                                                                                               \
    "WHERE J.QUELLE IN (3,4,5) AND (J.QUELLE_SUB = 2 OR (J.QUELLE_SUB < 2 AND J.BEZAHLT_KASSE = 'Y' AND "             \
    "Z.DATUM IS NOT NULL)) AND TO_DAYS(IFNULL(Z.DATUM, J.KBDATUM)) BETWEEN TO_DAYS(:VON) AND TO_DAYS(:BIS) "
// Paid by kind: a till receipt its gross when it was paid that way, another document its payments of that kind.
#define KIVO_PAID_KIND(kind, agg)                                                                                      \
    "IF(J.QUELLE_SUB = 2, IF(J.ZAHLART = " kind ", " KIVO_PRINT_SIGN " * J.BSUMME, 0), " agg "(IF(Z.ZAHLART = " kind  \
    ", Z.BETRAG, 0)))"
// States outside the list give '-', so the export column is not empty for an ordinary document.
#define KIVO_STORNO_TEXT                                                                                               \
    "CASE J.STADIUM WHEN 120 THEN 'TRAINING' WHEN 121 THEN 'BELEGTRANSFER' WHEN 125 THEN 'STORNIERT' WHEN 127 THEN "   \
    "'STORNIERT' WHEN 126 THEN 'STORNOBELEG' ELSE '-' END"
// CONCAT_WS skips NULL parts, where plain CONCAT would turn the whole name into NULL.
#define KIVO_CUSTOMER                                                                                                  \
    "TRIM(CONCAT_WS(' ', J.KUN_ANREDE, J.KUN_NAME1, J.KUN_NAME2, J.KUN_NAME3, J.KUN_ABTEILUNG))"
// The column must be passed as a string literal, since the macro works by joining adjacent
// literals. It does not add an alias; without one, the result column would not carry the plain
// column name.
#define KIVO_S(col) KIVO_PRINT_SIGN " * J." col

// One row per document: GROUP BY folds its payments, so an invoice paid 30 in cash and 20 by EC
// card gives ZAHLSUMME_BAR 30 and ZAHLSUMME_EC 20. ZDATUM and ZAHLART are not aggregated and come
// from one of the joined payments, which needs a server mode that permits such columns. ZDATUM and
// BUCHDATUM must keep their names because openRange derives KBDATUM from them.
const char *const kBookedSql =
    "SELECT J.REC_ID, J.QUELLE, J.QUELLE_SUB, " KIVO_PRINT_QUELLE_STR " AS QUELLE_STR, J.VRENUM, J.RDATUM, "
    "Z.DATUM AS ZDATUM, J.KBDATUM AS BUCHDATUM, J.KASSEN_ID AS KASSE, J.STADIUM, J.MWST_0, J.MWST_1, J.MWST_2, "
    "J.MWST_3, " KIVO_S("NSUMME_0") " AS NSUMME_0, " KIVO_S("NSUMME_1") " AS NSUMME_1, " KIVO_S("NSUMME_2")
    " AS NSUMME_2, " KIVO_S("NSUMME_3") " AS NSUMME_3, " KIVO_S("MSUMME_0") " AS MSUMME_0, " KIVO_S("MSUMME_1")
    " AS MSUMME_1, " KIVO_S("MSUMME_2") " AS MSUMME_2, " KIVO_S("MSUMME_3") " AS MSUMME_3, " KIVO_S("BSUMME_0")
    " AS BSUMME_0, " KIVO_S("BSUMME_1") " AS BSUMME_1, " KIVO_S("BSUMME_2") " AS BSUMME_2, " KIVO_S("BSUMME_3")
    " AS BSUMME_3, " KIVO_S("NSUMME") " AS NSUMME, " KIVO_S("MSUMME") " AS MSUMME, " KIVO_S("BSUMME") " AS BSUMME, "
    "IFNULL(Z.ZAHLART, J.ZAHLART) AS ZAHLART, J.WAEHRUNG, ZA.NAME AS ZAHLART_KURZ, J.ERST_NAME, J.AT_MWST, "
    KIVO_S("ATMSUMME") " AS ATMSUMME, " KIVO_S("ATSUMME") " AS ATSUMME, " KIVO_PAID_KIND("1", "SUM")
    " AS ZAHLSUMME_BAR, " KIVO_PAID_KIND("6", "SUM") " AS ZAHLSUMME_EC, " KIVO_PAID_KIND("5", "SUM")
    " AS ZAHLSUMME_SCHECK, " KIVO_PAID_KIND("-6", "SUM") " AS ZAHLSUMME_KREDIT, IFNULL(SUM(Z.SKONTO_BETRAG), 0) AS "
    "SKONTOBETRAG, J.KUN_ANREDE, J.KUN_NAME1, J.KUN_NAME2, J.KUN_NAME3, J.KUN_ABTEILUNG, TRIM(CONCAT_WS(' ', "
    "J.KUN_STRASSE, J.KUN_HAUSNR, J.KUN_ADRESSZUSATZ)) AS KUN_STRASSE, J.KUN_LAND, J.KUN_PLZ, J.KUN_ORT "
    KIVO_PRINT_DOCS "LEFT OUTER JOIN ZAHLUNGSARTEN ZA ON ZA.REC_ID = IFNULL(Z.ZAHLART, J.ZAHLART) " KIVO_PRINT_WHERE
    "GROUP BY J.REC_ID ORDER BY TO_DAYS(IFNULL(Z.DATUM, J.KBDATUM)), J.VRENUM";

// A missing date becomes empty text, so templates must take dates and times as string arguments.
QString dateText(const QDateTime &d)
{
    return d.isValid() ? d.toString(u"dd.MM.yyyy"_s) : QString();
}
QString timeText(const QDateTime &d)
{
    return d.isValid() ? d.toString(u"HH:mm"_s) : QString();
}

QString str(db::DataSet &d, const char *n)
{
    return d.FieldByName(QString::fromLatin1(n)).AsString();
}
double num(db::DataSet &d, const char *n)
{
    return d.FieldByName(QString::fromLatin1(n)).AsFloat();
}
// Rounds before narrowing, so a count of 2.5 prints as 3 and -2.5 as -3; a bare int cast would cut
// both towards zero.
int whole(db::DataSet &d, const char *n)
{
    return int(TKIVOJournal::WholeItems(d.FieldByName(QString::fromLatin1(n)).AsFloat()));
}
QDateTime when(db::DataSet &d, const char *n)
{
    return d.FieldByName(QString::fromLatin1(n)).AsDateTime();
}

// Only an empty template falls back to the default; one made of blanks is used as it is.
QString orDefault(const QString &Text, const char *Name)
{
    return Text.isEmpty() ? DefaultTemplateText(QString::fromLatin1(Name)) : Text;
}

// TitleWord becomes the first part of a compound: "Storno" reads "Storno-Bon-Layouts" in the
// message.
QString formatMessage(const QString &TitleWord, const QString &Message)
{
    return u"Fehler bei der Zuordnung des "_s + TitleWord +
           u"-Bon-Layouts \r\nBitte Formateinstellungen prüfen\r\n\r\nMeldung :\r\n"_s + Message;
}

// The sum-table arguments of the till and payment blocks; WithTill puts the till number at index 5.
QList<FormatArg> sumArgs(db::DataSet &d, bool WithTill)
{
    QList<FormatArg> a;
    a << str(d, "ZAHLART_KURZ") << str(d, "RN_VON") << str(d, "RN_BIS") << dateText(when(d, "RDATUM"))
      << timeText(when(d, "RDATUM"));
    // Without the till number everything after index 4 moves down by one: ANZAHL is at index 6
    // with it and at 5 without. A template for one block therefore does not fit the other.
    if (WithTill)
        a << d.FieldByName(u"KASSE"_s).AsInteger();
    a << d.FieldByName(u"ANZAHL"_s).AsInteger();
    // Net, tax and gross per tax code. With the till number, code n starts at index 7 + 3n, so
    // code 2 fills 13, 14 and 15.
    for (int code = 0; code < 4; ++code) {
        const QByteArray n = "NSUMME_" + QByteArray::number(code), m = "MSUMME_" + QByteArray::number(code),
                         b = "BSUMME_" + QByteArray::number(code);
        a << num(d, n.constData()) << num(d, m.constData()) << num(d, b.constData());
    }
    // With the till number these run from index 19 (NSUMME) to 30 (QUELLE). New values belong at
    // the end, or existing templates would print the wrong ones.
    a << num(d, "NSUMME") << num(d, "MSUMME") << num(d, "BSUMME") << num(d, "ATMSUMME")
      << dateText(when(d, "KBDATUM")) << timeText(when(d, "KBDATUM")) << num(d, "ZSUMME_BAR") << num(d, "ZSUMME_EC")
      << num(d, "ZSUMME_SCH") << num(d, "ZSUMME_KAR") << num(d, "SKONTOBETRAG") << str(d, "QUELLE");
    return a;
}

} // namespace

// The text still holds the parameters :VON, :BIS and :BIS_NEXT, which have to be set before it is
// opened. Rksv changes the row unit from one per document to one per document and payment, so the
// numbers, the paid amounts, the extra join and the grouping have to switch together.
QString JournalDocumentsExportSql(bool Rksv)
{
    QString sql = QString::fromUtf8(
        "SELECT J.REC_ID AS ID, " KIVO_PRINT_QUELLE_STR " AS BELEGTYP, ");
    // A payment with its own receipt number is listed under that number, and the document's number
    // moves to RE_BELEG. Without one, VRENUM stays in BELEG and RE_BELEG is '-'.
    if (Rksv)
        sql += QString::fromUtf8("IF(IFNULL(Z.ZAHLBELEG, '') <> '', Z.ZAHLBELEG, J.VRENUM) AS BELEG, "
                                 "IF(IFNULL(Z.ZAHLBELEG, '') <> '', J.VRENUM, '-') AS RE_BELEG, ");
    else
        sql += QString::fromUtf8("J.VRENUM AS BELEG, ");
    sql += QString::fromUtf8(
        "J.RDATUM AS BELEGDATUM, IFNULL(Z.DATUM, J.KBDATUM) AS BUCHDATUM, J.KASSEN_ID AS KASSE, J.MWST_0 AS "
        "STEUERSATZ_0, J.MWST_1 AS STEUERSATZ_1, J.MWST_2 AS STEUERSATZ_2, J.MWST_3 AS STEUERSATZ_3, J.AT_MWST AS "
        "STEUERSATZ_AT, " KIVO_S("ATMSUMME") " AS AT_MWSTSUMME, " KIVO_S("ATSUMME") " AS AT_SUMME, "
        KIVO_S("NSUMME_0") " AS NETTO_0, " KIVO_S("NSUMME_1") " AS NETTO_1, " KIVO_S("NSUMME_2") " AS NETTO_2, "
        KIVO_S("NSUMME_3") " AS NETTO_3, " KIVO_S("NSUMME") " AS NETTOSUMME, " KIVO_S("MSUMME_0") " AS MWST_0, "
        KIVO_S("MSUMME_1") " AS MWST_1, " KIVO_S("MSUMME_2") " AS MWST_2, " KIVO_S("MSUMME_3") " AS MWST_3, "
        KIVO_S("MSUMME") " AS MWSTSUMME, " KIVO_S("BSUMME_0") " AS BRUTTO_0, " KIVO_S("BSUMME_1") " AS BRUTTO_1, "
        KIVO_S("BSUMME_2") " AS BRUTTO_2, " KIVO_S("BSUMME_3") " AS BRUTTO_3, " KIVO_S("BSUMME") " AS BRUTTOSUMME, ");
    // a payment row on an RKSV till: the row's own amounts
    if (Rksv)
        sql += QString::fromUtf8(KIVO_PAID_KIND("1", "") " AS ZAHLSUMME_BAR, " KIVO_PAID_KIND("5", "")
                                 " AS ZAHLSUMME_SCHECK, " KIVO_PAID_KIND("6", "") " AS ZAHLSUMME_EC, "
                                 KIVO_PAID_KIND("-6", "") " AS ZAHLSUMME_KREDIT, IFNULL(Z.SKONTO_BETRAG, 0) AS "
                                 "SKONTOBETRAG, ");
    else
        sql += QString::fromUtf8(KIVO_PAID_KIND("1", "SUM") " AS ZAHLSUMME_BAR, " KIVO_PAID_KIND("5", "SUM")
                                 " AS ZAHLSUMME_SCHECK, " KIVO_PAID_KIND("6", "SUM") " AS ZAHLSUMME_EC, "
                                 KIVO_PAID_KIND("-6", "SUM") " AS ZAHLSUMME_KREDIT, IFNULL(SUM(Z.SKONTO_BETRAG), 0) AS "
                                 "SKONTOBETRAG, ");
    sql += QString::fromUtf8(
        "J.WAEHRUNG, " KIVO_CUSTOMER " AS KUNDEN_NAME, TRIM(CONCAT_WS(' ', J.KUN_STRASSE, J.KUN_HAUSNR, "
        "J.KUN_ADRESSZUSATZ)) AS KUNDEN_STRASSE, TRIM(CONCAT_WS(' ', J.KUN_LAND, J.KUN_PLZ, J.KUN_ORT)) AS "
        "KUNDEN_ADRESSE, " KIVO_STORNO_TEXT " AS STORNO");
    // The DEP row is looked up by the payment's id when there is a payment, else by the
    // document's, and its QUELLE must match too, with 32 standing for till receipts. Grouping by
    // Z.REC_ID as well keeps payments apart: an invoice paid 30 in cash and 20 by EC card gives
    // two rows here and one in the other branch.
    if (Rksv)
        sql += QString::fromUtf8(", DEP.AES256, DEP.JWS AS JWS_KOMPAKT, DEP.MASCHCODE AS MASCHIENENLESBARER_CODE, "
                                 "DEP.INFO " KIVO_PRINT_DOCS "LEFT OUTER JOIN DEP ON DEP.ID = IFNULL(Z.REC_ID, J.REC_ID) "
                                 "AND DEP.QUELLE = IF(J.QUELLE = 3 AND J.QUELLE_SUB = 2, 32, J.QUELLE) " KIVO_PRINT_WHERE
                                 "GROUP BY J.REC_ID, Z.REC_ID ");
    else
        sql += QString::fromUtf8(" " KIVO_PRINT_DOCS KIVO_PRINT_WHERE "GROUP BY J.REC_ID ");
    // Both branches must end in a blank, as this clause is appended directly.
    sql += u"ORDER BY TO_DAYS(IFNULL(Z.DATUM, J.KBDATUM)), J.VRENUM"_s;
    return sql;
}

// The payment join repeats each line per payment: three lines and two payments make six rows,
// which GROUP BY JP.REC_ID brings back to three. The inner join leaves out documents without a
// matching line. Quantities and prices are given as stored, without the purchase sign, and a
// STEUER_CODE other than 1 to 3 takes the rate MWST_0.
QString JournalLinesExportSql()
{
    return QString::fromUtf8(
        "SELECT J.REC_ID AS ID, " KIVO_PRINT_QUELLE_STR " AS BELEGTYP, J.VRENUM AS BELEG, J.RDATUM AS BELEGDATUM, "
        "IFNULL(Z.DATUM, J.KBDATUM) AS BUCHDATUM, " KIVO_CUSTOMER " AS KUNDEN_NAME, JP.ARTNUM AS ARTIKELNUMMER, "
        "JP.BEZEICHNUNG, JP.MENGE, JP.EPREIS AS EINZELPREIS, JP.RABATT, JP.GPREIS AS GESAMTPREIS, "
        "CASE JP.STEUER_CODE WHEN 1 THEN J.MWST_1 WHEN 2 THEN J.MWST_2 WHEN 3 THEN J.MWST_3 ELSE J.MWST_0 END AS "
        "STEUERSATZ, IF(JP.BRUTTO_FLAG = 'Y', 'PREISE IN BRUTTO', 'PREISE IN NETTO') AS PREISANGABE, " KIVO_STORNO_TEXT
        " AS STORNO " KIVO_PRINT_DOCS "INNER JOIN JOURNALPOS JP ON JP.JOURNAL_ID = J.REC_ID AND JP.TOP_POS_ID = -1 AND "
        "JP.ARTIKELTYP NOT IN ('X', 'T') " KIVO_PRINT_WHERE
        "GROUP BY JP.REC_ID ORDER BY TO_DAYS(IFNULL(Z.DATUM, J.KBDATUM)), J.VRENUM, JP.POSITION");
}

// Common opening for the print's statements. The SQL has to contain the range parameters and
// return ZDATUM and BUCHDATUM. Calculated field, field types and parameters are all set before
// Open; a database error leaves as an exception, which ends the whole build.
void TKIVOJournalPrint::openRange(db::Query &Query, const QString &Sql, const QDate &FromDate, const QDate &ToDate)
{
    Query.SetConnection(FConnection);
    Query.SetReadOnly(true);
    Query.SQL().SetText(Sql);
    // KBDATUM is the payment date when there is one, else the booking date, the same rule the
    // WHERE clause uses for the day. The folds and the argument lists can then read one field.
    Query.AddCalculatedField(u"KBDATUM"_s, db::FieldType::DateTime);
    Query.OnCalcFields = [](db::DataSet &d) {
        const QVariant z = d.FieldByName(u"ZDATUM"_s).Value();
        d.FieldByName(u"KBDATUM"_s).SetValue(z.isNull() ? d.FieldByName(u"BUCHDATUM"_s).Value() : z);
    };
    // Not every statement has these columns; the booked documents query selects none of the four.
    for (const char *n : {"QID", "ZID", "DID", "ID"})
        Query.SetFieldType(QString::fromLatin1(n), db::FieldType::LargeInt);
    TKIVOJournal::SetRange(Query, FromDate, ToDate);
    Query.Open();
}

// Table takes its structure from the page's table, because the fold writes to fields of that
// layout. The same holds for the other three loaders.
void TKIVOJournalPrint::LoadTillLayoutRows(const QDate &FromDate, const QDate &ToDate, db::MemTable &Table)
{
    db::Query q;
    openRange(q, FJournal.qryCashier.SQL().Text(), FromDate, ToDate);
    Table.CopyFrom(FJournal.vtCashier, false);
    TKIVOJournal::FoldTillSums(q, Table, false);
}

void TKIVOJournalPrint::LoadPaymentLayoutRows(const QDate &FromDate, const QDate &ToDate, db::MemTable &Table)
{
    db::Query q;
    QString sql = FJournal.qryCashier.SQL().Text();
    // Day must lead the sort, since the fold by day starts a new row when the day changes and
    // unsorted rows would split a day. Cutting at the last ORDER BY leaves an earlier one inside
    // the statement alone.
    sql = sql.left(sql.lastIndexOf(u"ORDER BY"_s)) + u"ORDER BY J.KBDATUM, J.KASSEN_ID, J.REC_ID"_s;
    openRange(q, sql, FromDate, ToDate);
    Table.CopyFrom(FJournal.vtCashier, false);
    TKIVOJournal::FoldTillSums(q, Table, true);
}

void TKIVOJournalPrint::LoadGroupLayoutRows(const QDate &FromDate, const QDate &ToDate, db::MemTable &Table)
{
    db::Query q;
    openRange(q, FJournal.qryPartGroup.SQL().Text(), FromDate, ToDate);
    Table.CopyFrom(FJournal.vtPartGroup, false);
    TKIVOJournal::FoldGroupSums(q, Table);
}

void TKIVOJournalPrint::LoadEmployeeLayoutRows(const QDate &FromDate, const QDate &ToDate, db::MemTable &Table)
{
    db::Query q;
    openRange(q, FJournal.qryAgent.SQL().Text(), FromDate, ToDate);
    Table.CopyFrom(FJournal.vtAgent, false);
    TKIVOJournal::FoldEmployeeSums(q, Table);
}

// Formats each row with the same layout and joins the entries with a blank line. Rows is left at
// its end, so a caller that wants to read it again must go back to the first row.
QString TKIVOJournalPrint::entries(const QString &Template, const char *DefaultName, const char *TitleWord,
                                   db::DataSet &Rows, const std::function<QList<FormatArg>(db::DataSet &)> &Args)
{
    const QString layout = orDefault(Template, DefaultName);
    QStringList out;
    if (!Rows.Active())
        return {};
    for (Rows.First(); !Rows.Eof(); Rows.Next()) {
        // The catch sits inside the loop so that one bad row does not cost the others. Its entry
        // becomes empty text but keeps its separators, and a layout that fails for every row
        // reports once per row. Other exceptions pass through.
        try {
            out << rtl::Format(layout, Args(Rows));
        } catch (const rtl::EConvertError &e) {
            if (OnFormatError)
                OnFormatError(formatMessage(QString::fromUtf8(TitleWord), e.message()));
            out << QString();
        }
    }
    return out.join(u"\r\n\r\n"_s);
}

// The frame is formatted before any block goes in. The other way round, a percent sign in a
// customer or article group name would be read as a format specifier.
QString TKIVOJournalPrint::BuildJournalLayout(const QDate &FromDate, const QDate &ToDate,
                                              const TJournalTemplates &Templates)
{
    QString frame = orDefault(Templates.Frame, "BON_JOURNAL");
    const QString range = FromDate == ToDate ? FromDate.toString(u"dd.MM.yyyy"_s)
                                             : u"von "_s + FromDate.toString(u"dd.MM.yyyy"_s) + u" bis "_s +
                                                   ToDate.toString(u"dd.MM.yyyy"_s);
    try {
        // Index 0 is the range, a single date when both days are equal, and index 1 the day of
        // printing.
        frame = rtl::Format(frame, {range, QDate::currentDate().toString(u"dd.MM.yyyy"_s)});
    } catch (const rtl::EConvertError &e) {
        // After a failure frame still holds the raw template, so the blocks are put in all the
        // same and the text is returned with its format specifiers unfilled.
        if (OnFormatError)
            OnFormatError(formatMessage(u"Kassenjournal"_s, e.message()));
    }

    db::Query booked;
    openRange(booked, QString::fromUtf8(kBookedSql), FromDate, ToDate);
    const auto bookedArgs = [](db::DataSet &d) {
        QList<FormatArg> a;
        a << str(d, "ZAHLART_KURZ") << str(d, "VRENUM") << dateText(when(d, "RDATUM")) << timeText(when(d, "RDATUM"))
          << d.FieldByName(u"KASSE"_s).AsInteger();
        // Four values per tax code here, the rate first, so code n starts at index 5 + 4n and code
        // 2 fills 13 to 16. The sum blocks have three per code and no rate.
        for (int code = 0; code < 4; ++code)
            for (const char *p : {"MWST_", "NSUMME_", "MSUMME_", "BSUMME_"})
                a << num(d, (QByteArray(p) + QByteArray::number(code)).constData());
        a << num(d, "NSUMME") << num(d, "MSUMME") << num(d, "BSUMME") << num(d, "AT_MWST") << num(d, "ATMSUMME")
          << num(d, "ATSUMME");
        for (const char *n : {"KUN_ANREDE", "KUN_NAME1", "KUN_NAME2", "KUN_NAME3", "KUN_ABTEILUNG", "KUN_STRASSE",
                              "KUN_LAND", "KUN_PLZ", "KUN_ORT"})
            a << str(d, n);
        // KBDATUM is the calculated field, so the printed day is the payment's when there is one.
        a << dateText(when(d, "KBDATUM")) << timeText(when(d, "KBDATUM")) << num(d, "ZAHLSUMME_BAR")
          << num(d, "ZAHLSUMME_EC") << num(d, "ZAHLSUMME_SCHECK") << num(d, "ZAHLSUMME_KREDIT")
          << num(d, "SKONTOBETRAG") << str(d, "QUELLE_STR");
        return a;
    };
    // the booked and the cancelled documents, from the one query
    db::MemTable part;
    // Must follow the opening of booked, whose fields, KBDATUM included, give part its structure.
    part.CopyFrom(booked, false);
    // Refills the shared table with one kind of document and returns its finished text. Emptying
    // it first keeps the booked rows out of the cancelled block; each pass rewinds booked, so the
    // query runs once for both.
    const auto onlyStadium = [&](bool cancelled) {
        part.EmptyTable();
        for (booked.First(); !booked.Eof(); booked.Next()) {
            const int stadium = booked.FieldByName(u"STADIUM"_s).AsInteger();
            const bool isCancel = stadium >= 126;
            // States from 126 up go to the cancelled block. Training receipts (120) appear in
            // neither: the first test drops them from the cancelled pass, the second from the
            // booked one.
            if (isCancel != cancelled || (!cancelled && stadium == 120))
                continue;
            part.Append();
            // Copying by index relies on part having the same fields in the same order as booked.
            for (int i = 0; i < booked.FieldCount(); ++i)
                part.Fields(i).SetValue(booked.Fields(i).Value());
            part.Post();
        }
        // Both blocks use the same template; the word only tells them apart in an error message.
        return entries(Templates.Booked, "BON_JOURNAL_GEBUCHT", cancelled ? "Storno" : "Gebucht", part, bookedArgs);
    };
    frame.replace(u"@GEBUCHT@"_s, onlyStadium(false));
    frame.replace(u"@STORNO@"_s, onlyStadium(true));

    // One table serves all four sum blocks. Each loader gives it a new structure, so a block must
    // be turned into text before the next loader runs.
    db::MemTable block;
    LoadTillLayoutRows(FromDate, ToDate, block);
    frame.replace(u"@KASSENSUMME@"_s, entries(Templates.PosSum, "BON_JOURNAL_KASSENSUMME", "Kassensummen", block,
                                              [](db::DataSet &d) { return sumArgs(d, true); }));
    // Same fields as the till block, but a new row for each day and no till number among the
    // arguments.
    LoadPaymentLayoutRows(FromDate, ToDate, block);
    frame.replace(u"@ZAHLUNGSSUMME@"_s, entries(Templates.PaySum, "BON_JOURNAL_ZAHLSUMME", "Zahlungssummen", block,
                                                [](db::DataSet &d) { return sumArgs(d, false); }));
    LoadGroupLayoutRows(FromDate, ToDate, block);
    frame.replace(u"@WARENGRUPPEN@"_s,
                  entries(Templates.PartGroup, "BON_JOURNAL_WARENGRUPPE", "Warengruppen", block, [](db::DataSet &d) {
                      // The empty text holds index 0, so the count stays at index 1 and the group
                      // number at index 2.
                      return QList<FormatArg>{QString(), whole(d, "ANZAHL_ARTIKEL"),
                                              d.FieldByName(u"WARENGRUPPE"_s).AsInteger(), str(d, "NAME"),
                                              num(d, "UMSATZ_NETTO"), num(d, "UMSATZ_BRUTTO"), str(d, "QUELLE")};
                  }));
    LoadEmployeeLayoutRows(FromDate, ToDate, block);
    frame.replace(u"@KASSIERER@"_s,
                  entries(Templates.Agent, "BON_JOURNAL_MITARBEITER", "Kassierer", block, [](db::DataSet &d) {
                      return QList<FormatArg>{str(d, "MA_NUMMER"), str(d, "ANZEIGE_NAME"), whole(d, "ANZAHL_ARTIKEL"),
                                              num(d, "UMSATZ_NETTO"), str(d, "QUELLE")};
                  }));
    // A mark absent from the frame leaves its block out, though its query has still run; the marks
    // are matched exactly, including case.
    return frame;
}

} // namespace kivo
