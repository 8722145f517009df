/*
 * Builds the journal of tills and sales from SQL statements and folds the rows into memory tables
 * for the grids. OpenJournal loads a date range and FillJournalDays turns it into one row per day
 * in vtJournal. The current row of that table then sets the day for the payment, product group,
 * employee and till sums and for the receipts in vtDetails, whose current row in turn selects the
 * lines OpenDetailPos shows. The closings follow a path of their own, from OpenFinish to the row
 * queries of the selected closing. The folds rely on the ORDER BY of their statements, since they
 * start a new sum whenever the key changes from one row to the next.
 */
#include "office/journal/kivojournal.h"

#include "core/kivocodes.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kivo {

using db::FieldType;

namespace {

// ---- statement parts shared by the overview and detail statements --------------------------------------------
// Candidates by range on indexed columns (booking date of the document, date of a payment); the exact test of the
// row's day follows in kDocWhere.
#define KIVO_DOC_CANDIDATES                                                                                            \
    "FROM (SELECT REC_ID FROM JOURNAL WHERE KBDATUM >= :VON AND KBDATUM < :BIS_NEXT "                                  \
    "UNION SELECT JOURNAL_ID FROM ZAHLUNGEN WHERE DATUM >= :VON AND DATUM < :BIS_NEXT) D "                             \
    "INNER JOIN JOURNAL J ON J.REC_ID = D.REC_ID "
// The conditions stand in ON, not in WHERE, so a document without a matching payment stays in with
// its Z columns NULL; the IFNULL fallbacks to the document's own values rest on this. The argument
// is the bracketed list of accepted STORNO values and must be a string literal, because the pieces
// are joined as adjacent literals.
#define KIVO_DOC_PAYMENTS(storno)                                                                                      \
    "LEFT OUTER JOIN ZAHLUNGEN Z ON Z.JOURNAL_ID = J.REC_ID AND Z.ZAHLART IN (1,5,6,-6) AND Z.STORNO IN " storno " "
// Sub-source 2 counts with or without a payment row, a lower one only when flagged as paid at the
// till and joined to a payment. The payment date outranks the booking date: a document booked on 3
// March and paid on 5 March is a candidate for 3 March but is dropped here and counts on 5 March.
// TO_DAYS ignores the time of day, so the last day is included in full.
#define KIVO_DOC_WHERE                                                                                                 \
    "WHERE J.QUELLE IN (3,4,5) AND (J.QUELLE_SUB = 2 OR (J.QUELLE_SUB < 2 AND J.BEZAHLT_KASSE = 'Y' AND "             \
    "Z.DATUM IS NOT NULL)) AND TO_DAYS(IFNULL(Z.DATUM, J.KBDATUM)) BETWEEN TO_DAYS(:VON) AND TO_DAYS(:BIS) "
// Source 5 (purchases) counts negative, so that takings and purchases can be added up directly.
#define KIVO_SIGN "IF(J.QUELLE = 5, -1, 1)"
// Documents in these stages bring in no money. The overview keeps them with zero amounts and still
// counts them, the sum statements leave them out, and the detail list shows their real amounts.
// NOT may stand directly before it, because IN binds tighter than NOT.
#define KIVO_NOT_TAKINGS "J.STADIUM IN (127,120,121)"
// The argument is a quoted column name that serves as both the column read and the alias, so the
// fillers find the signed amount under the name of the table column.
#define KIVO_AMOUNT(col) "IF(" KIVO_NOT_TAKINGS ", 0, " KIVO_SIGN " * J." col ") AS " col
// Splits source 3 into 32 (sub-source 2) and 31 (the rest), while the other sources keep their
// number. The folds use it as part of their key, so both kinds get separate lines.
#define KIVO_QID "IF(J.QUELLE = 3 AND J.QUELLE_SUB = 2, 32, IF(J.QUELLE = 3, 31, J.QUELLE))"
// Uses the same cases as KIVO_QID, so a line's text and its key change together; a new source has
// to be added to both.
#define KIVO_QUELLE_STR                                                                                                \
    "CASE WHEN J.QUELLE = 3 AND J.QUELLE_SUB = 2 THEN 'Kasse' WHEN J.QUELLE = 3 THEN 'Verkauf' WHEN J.QUELLE = 4 "     \
    "THEN 'Gutschrift' WHEN J.QUELLE = 5 THEN 'Einkauf' ELSE '' END"
// Sub-source 2 of source 3 takes the document's gross as the amount paid, the others the sum of
// the joined payments. As it contains SUM, it fits only into a statement with a grouping.
#define KIVO_PAID_SUM "IF(J.QUELLE = 3 AND J.QUELLE_SUB = 2, SUM(J.BSUMME), SUM(Z.BETRAG))"
// The rate factor of a line's tax code, and its net and gross by the document's price kind.
#define KIVO_RATE                                                                                                      \
    "(1 + (CASE JP.STEUER_CODE WHEN 1 THEN J.MWST_1 WHEN 2 THEN J.MWST_2 WHEN 3 THEN J.MWST_3 ELSE J.MWST_0 END) / "   \
    "100)"
// Only the flag 'N' marks line prices as net; with any other value the tax is taken out. A gross
// price of 119 at a rate of 19 gives 119 / 1.19 = 100.
#define KIVO_LINE_NET "IF(J.BRUTTO_FLAG = 'N', JP.GPREIS, JP.GPREIS / " KIVO_RATE ")"
// The mirror image of KIVO_LINE_NET: a net price of 100 at a rate of 19 gives 119, and a gross
// price stays as it is. Gross minus net is therefore the tax in both cases.
#define KIVO_LINE_GROSS "IF(J.BRUTTO_FLAG = 'N', JP.GPREIS * " KIVO_RATE ", JP.GPREIS)"

// Gives one row per document, with its payments summed. ID is the day number of the effective
// date; ORDER BY ID must stay first, because FillJournalDays closes a day as soon as ID changes. A
// document without a payment counts as paid with its signed gross. Z.DATUM is neither grouped nor
// aggregated, so the server has to run in a mode that permits this.
const char *const kJournalSql =
    "SELECT TO_DAYS(IFNULL(Z.DATUM, J.KBDATUM)) AS ID, J.RDATUM, Z.DATUM AS ZDATUM, J.KBDATUM AS BUCHDATUM, "
    "J.VRENUM, " KIVO_AMOUNT("NSUMME") ", " KIVO_AMOUNT("MSUMME_0") ", " KIVO_AMOUNT("MSUMME_1") ", "
    KIVO_AMOUNT("MSUMME_2") ", " KIVO_AMOUNT("MSUMME_3") ", " KIVO_AMOUNT("MSUMME") ", " KIVO_AMOUNT("BSUMME") ", "
    KIVO_AMOUNT("ATMSUMME") ", "
    "IF(" KIVO_NOT_TAKINGS ", 0, IFNULL(SUM(Z.BETRAG), " KIVO_SIGN " * J.BSUMME)) AS ZAHLUNGSSUMME, "
    "IF(" KIVO_NOT_TAKINGS ", 0, IFNULL(SUM(Z.SKONTO_BETRAG), 0)) AS SKONTOBETRAG, J.WAEHRUNG, J.STADIUM, "
    "SUM(J.POS_TA_ID) > -1 AS GEBUCHT " KIVO_DOC_CANDIDATES KIVO_DOC_PAYMENTS("(0,2)") KIVO_DOC_WHERE
    "GROUP BY J.REC_ID, J.WAEHRUNG ORDER BY ID DESC, J.VRENUM, J.WAEHRUNG";

// Already grouped by day, source, payment kind and currency, so the result needs no fold. The
// constant 0.00 columns only provide fields of those names. Where no payment is joined, the
// document's own payment kind decides the group and the name.
const char *const kPaySumSql =
    "SELECT J.RDATUM, Z.DATUM AS ZDATUM, J.KBDATUM AS BUCHDATUM, MIN(J.VRENUM) AS RN_VON, MAX(J.VRENUM) AS RN_BIS, "
    "COUNT(*) AS ANZAHL, " KIVO_QUELLE_STR " AS QUELLE, 0.00 AS NSUMME, 0.00 AS MSUMME_0, 0.00 AS MSUMME_1, "
    "0.00 AS MSUMME_2, 0.00 AS MSUMME_3, 0.00 AS MSUMME, 0.00 AS BSUMME, " KIVO_PAID_SUM " AS ZAHLUNGSSUMME, "
    "IFNULL(SUM(Z.SKONTO_BETRAG), 0) AS SKONTOBETRAG, J.WAEHRUNG, ZA.NAME AS ZAHLART_KURZ " KIVO_DOC_CANDIDATES
    KIVO_DOC_PAYMENTS("(0)") "LEFT OUTER JOIN ZAHLUNGSARTEN ZA ON ZA.REC_ID = IFNULL(Z.ZAHLART, J.ZAHLART) "
    KIVO_DOC_WHERE "AND NOT " KIVO_NOT_TAKINGS " "
    "GROUP BY TO_DAYS(J.RDATUM), J.QUELLE_SUB, J.QUELLE, IFNULL(Z.ZAHLART, J.ZAHLART), J.WAEHRUNG "
    "ORDER BY IFNULL(Z.DATUM, J.KBDATUM), J.ZAHLART, J.WAEHRUNG";

// The sum statements keep one row per document and payment row (J.REC_ID in the grouping): the fillers count
// documents and skip a document's further payment rows by its id.
const char *const kPartGroupSql =
    "SELECT J.REC_ID AS ID, Z.DATUM AS ZDATUM, J.KBDATUM AS BUCHDATUM, " KIVO_QID " AS QID, " KIVO_QUELLE_STR
    " AS QUELLE, JP.WARENGRUPPE, W.NAME, SUM(JP.MENGE) AS ANZAHL_ARTIKEL, "
    "ROUND(SUM(" KIVO_LINE_NET "), 2) AS UMSATZ_NETTO, ROUND(SUM(" KIVO_LINE_GROSS " - " KIVO_LINE_NET
    "), 2) AS UMSATZ_MWST, ROUND(SUM(" KIVO_LINE_GROSS "), 2) AS UMSATZ_BRUTTO " KIVO_DOC_CANDIDATES
    "INNER JOIN JOURNALPOS JP ON JP.JOURNAL_ID = J.REC_ID " KIVO_DOC_PAYMENTS("(0)")
    "LEFT OUTER JOIN WARENGRUPPEN W ON W.ID = JP.WARENGRUPPE " KIVO_DOC_WHERE "AND NOT " KIVO_NOT_TAKINGS " "
    "GROUP BY JP.WARENGRUPPE, J.REC_ID, Z.REC_ID HAVING UMSATZ_NETTO <> 0 ORDER BY JP.WARENGRUPPE, J.REC_ID, QID";

// The employee of the payment outranks the one of the document. Lines with ARTIKEL_ID -100 add to
// the net amount but not to the number of articles, and only top-level lines (TOP_POS_ID = -1) are
// read.
const char *const kAgentSql =
    "SELECT J.REC_ID AS ID, Z.DATUM AS ZDATUM, J.KBDATUM AS BUCHDATUM, " KIVO_QID " AS QID, " KIVO_QUELLE_STR
    " AS QUELLE, IFNULL(Z.MA_ID, J.MA_ID) AS MA_ID, M.MA_NUMMER, M.ANZEIGE_NAME, "
    "SUM(IF(JP.ARTIKEL_ID <> -100, JP.MENGE, 0)) AS ANZAHL_ARTIKEL, ROUND(SUM(" KIVO_LINE_NET "), 2) AS UMSATZ_NETTO "
    KIVO_DOC_CANDIDATES "INNER JOIN JOURNALPOS JP ON JP.JOURNAL_ID = J.REC_ID AND JP.TOP_POS_ID = -1 "
    KIVO_DOC_PAYMENTS("(0)") "LEFT OUTER JOIN MITARBEITER M ON M.MA_ID = IFNULL(Z.MA_ID, J.MA_ID) " KIVO_DOC_WHERE
    "AND NOT " KIVO_NOT_TAKINGS " GROUP BY J.QUELLE, J.MA_ID, J.REC_ID, Z.REC_ID ORDER BY J.REC_ID";

// Gives one row per document and payment, so a document's amounts repeat on each of its payment
// rows and FoldTillSums must take them once. Stages without takings are already filtered out,
// which leaves KIVO_AMOUNT only its sign to apply. DID is the effective day, used when the fold
// separates days.
const char *const kCashierSql =
    "SELECT J.REC_ID AS ID, J.RDATUM, Z.DATUM AS ZDATUM, J.KBDATUM AS BUCHDATUM, " KIVO_QID " AS QID, "
    KIVO_QUELLE_STR " AS QUELLE, IFNULL(Z.ZAHLART, J.ZAHLART) AS ZID, MIN(J.VRENUM) AS RN_VON, MAX(J.VRENUM) AS "
    "RN_BIS, J.VRENUM, J.KASSEN_ID AS KASSE, COUNT(*) AS ANZAHL, " KIVO_AMOUNT("NSUMME") ", " KIVO_AMOUNT("MSUMME_0")
    ", " KIVO_AMOUNT("MSUMME_1") ", " KIVO_AMOUNT("MSUMME_2") ", " KIVO_AMOUNT("MSUMME_3") ", " KIVO_AMOUNT("MSUMME")
    ", " KIVO_AMOUNT("BSUMME") ", " KIVO_AMOUNT("ATMSUMME") ", " KIVO_AMOUNT("NSUMME_0") ", " KIVO_AMOUNT("NSUMME_1")
    ", " KIVO_AMOUNT("NSUMME_2") ", " KIVO_AMOUNT("NSUMME_3") ", " KIVO_AMOUNT("BSUMME_0") ", " KIVO_AMOUNT("BSUMME_1")
    ", " KIVO_AMOUNT("BSUMME_2") ", " KIVO_AMOUNT("BSUMME_3") ", TO_DAYS(IFNULL(Z.DATUM, J.KBDATUM)) AS DID, "
    KIVO_PAID_SUM " AS ZAHLUNGSSUMME, IFNULL(SUM(Z.SKONTO_BETRAG), 0) AS SKONTOBETRAG, J.WAEHRUNG, ZA.NAME AS "
    "ZAHLART_KURZ " KIVO_DOC_CANDIDATES
    KIVO_DOC_PAYMENTS("(0)") "LEFT OUTER JOIN ZAHLUNGSARTEN ZA ON ZA.REC_ID = IFNULL(Z.ZAHLART, J.ZAHLART) "
    KIVO_DOC_WHERE "AND NOT " KIVO_NOT_TAKINGS " GROUP BY J.QUELLE, J.QUELLE_SUB, J.KASSEN_ID, "
    "TO_DAYS(IFNULL(Z.DATUM, J.KBDATUM)), IFNULL(Z.ZAHLART, J.ZAHLART), J.REC_ID, Z.REC_ID, J.WAEHRUNG "
    "ORDER BY J.KASSEN_ID, J.REC_ID, QID";

// Unlike the sum statements it keeps the stages without takings, with their real amounts, and also
// payments with STORNO 2. Ordering by J.REC_ID keeps the payment rows of a document together,
// which FillDayDetails needs to merge them into one receipt.
const char *const kDetailSql =
    "SELECT J.REC_ID, " KIVO_QID " AS QID, J.QUELLE_SUB, IFNULL(Z.ZAHLART, J.ZAHLART) AS ZID, "
    "IF(J.QUELLE = 3 AND J.QUELLE_SUB = 2 AND J.STADIUM = 121, 'Kasse->LS', " KIVO_QUELLE_STR ") AS QUELLE_STR, "
    "J.VRENUM, J.RDATUM, Z.DATUM AS ZDATUM, J.KBDATUM AS BUCHDATUM, J.ADDR_ID, " KIVO_SIGN " * J.NSUMME AS NSUMME, "
    KIVO_SIGN " * J.MSUMME AS MSUMME, " KIVO_SIGN " * J.MSUMME_0 AS MSUMME_0, " KIVO_SIGN " * J.MSUMME_1 AS MSUMME_1, "
    KIVO_SIGN " * J.MSUMME_2 AS MSUMME_2, " KIVO_SIGN " * J.MSUMME_3 AS MSUMME_3, " KIVO_SIGN " * J.BSUMME AS BSUMME, "
    "SUM(IFNULL(Z.BETRAG, " KIVO_SIGN " * J.BSUMME)) AS ZAHLUNGSSUMME, IFNULL(SUM(Z.SKONTO_BETRAG), 0) AS "
    "SKONTOBETRAG, J.STADIUM, J.GEGENKONTO, J.WAEHRUNG, J.MWST_1, J.MWST_2, J.MWST_3, " KIVO_SIGN " * J.ATMSUMME AS "
    "ATMSUMME, TRIM(CONCAT_WS(' ', J.KUN_NAME1, J.KUN_NAME2, J.KUN_NAME3)) AS KUN_NAME, J.ERST_NAME, J.KASSEN_ID, "
    "J.STORNO_ID, J.STORNO_INFO, SUM(J.POS_TA_ID) > -1 AS GEBUCHT, (Z.STORNO = 2) AS ZAHLUNGSSTORNO, "
    "IF(J.STADIUM = 121, J.FOLGENR, -1) AS LS_ID " KIVO_DOC_CANDIDATES KIVO_DOC_PAYMENTS("(0,2)") KIVO_DOC_WHERE
    "GROUP BY J.REC_ID, Z.ZAHLART, Z.REC_ID ORDER BY J.REC_ID, J.VRENUM";

// For source 5 the prices change sign and the quantity does not, so quantity times price still
// agrees with the line total. Lines of type 'X' and lines below another line are left out.
const char *const kDetailPosSql =
    "SELECT REC_ID, JOURNAL_ID, ARTIKELTYP, ARTIKEL_ID, ATRNUM, VRENUM, POSITION, BEZEICHNUNG, MATCHCODE, ARTNUM, "
    "BARCODE, MENGE, ME_EINHEIT, PR_EINHEIT, IF(QUELLE = 5, -EPREIS, EPREIS) AS EPREIS, IF(QUELLE = 5, -GPREIS, "
    "GPREIS) AS GPREIS, RABATT, STEUER_CODE FROM JOURNALPOS WHERE JOURNAL_ID = :REC_ID AND ARTIKELTYP <> 'X' AND "
    "TOP_POS_ID = -1 ORDER BY POSITION";

// Has no ORDER BY because OpenFinish appends one, and no :BIS, which is why SetRange treats that
// parameter as optional.
const char *const kFinishSql =
    "SELECT REC_ID, KASSEN_ID, LFD_NUMMER, DATUM, ERSTELLT_NAME FROM KASSE_ABSCHLUSS WHERE DATUM >= :VON AND "
    "DATUM < :BIS_NEXT AND KASSEN_ID = :KASSEN_ID";

// Closing rows use a numbering of their own: 0 stands for the till here, whereas the journal marks
// it as source 3 with sub-source 2. The two source texts can therefore not share one expression.
#define KIVO_SUB_QUELLE                                                                                                \
    "CASE SUB_QUELLE WHEN 0 THEN 'Kasse' WHEN 3 THEN 'Verkauf' WHEN 4 THEN 'Gutschrift' WHEN 5 THEN 'Einkauf' ELSE '' " \
    "END AS QUELLE_STR"
// Ends in "AND " on purpose: whoever uses it must append a condition on QUELLE and the ordering. A
// stored payment sum of 0 is shown as the gross amount.
#define KIVO_BOOKED_ROWS                                                                                               \
    "SELECT ABSCHLUSS_ID, ZAHLART_TEXT, ZAEHLER, BELEG_VON, BELEG_BIS, DATUM_VON, DATUM_BIS, MWST_0, MWST_1, MWST_2, " \
    "MWST_3, NSUMME_0, NSUMME_1, NSUMME_2, NSUMME_3, MSUMME_0, MSUMME_1, MSUMME_2, MSUMME_3, BSUMME_0, BSUMME_1, "     \
    "BSUMME_2, BSUMME_3, NSUMME, MSUMME, BSUMME, AT_MWST, ATSUMME, ATMSUMME, WAEHRUNG, SUB_QUELLE, " KIVO_SUB_QUELLE  \
    ", IF(ZAHLSUMME = 0, BSUMME, ZAHLSUMME) AS ZAHLSUMME FROM KASSE_ABSCHLUSS_POS WHERE ABSCHLUSS_ID = :REC_ID AND "
// In KASSE_ABSCHLUSS_POS the column QUELLE tells the kind of row, not the source of a document;
// the source is in SUB_QUELLE. Each of the statements from here on picks out its own kinds of one
// closing.
const char *const kFinishBookedSql = KIVO_BOOKED_ROWS "QUELLE = 3 ORDER BY REC_ID";
// The same columns as the booked rows, so both results can be shown by grids of the same layout.
const char *const kFinishCancelSql = KIVO_BOOKED_ROWS "QUELLE = 4 ORDER BY REC_ID";
// These rows carry net and gross but no split by tax rate.
const char *const kFinishPartGroupSql =
    "SELECT ABSCHLUSS_ID, ZAHLART_TEXT, ZAEHLER, BELEG_VON, BELEG_BIS, DATUM_VON, DATUM_BIS, WARENGRUPPE, "
    "WARENGRUPPE_TEXT, NSUMME, BSUMME, SUB_QUELLE, " KIVO_SUB_QUELLE
    " FROM KASSE_ABSCHLUSS_POS WHERE ABSCHLUSS_ID = :REC_ID AND QUELLE = 6 ORDER BY REC_ID";
const char *const kFinishAgentSql =
    "SELECT ABSCHLUSS_ID, ZAEHLER, BELEG_VON, BELEG_BIS, DATUM_VON, DATUM_BIS, MA_ID, MA_TEXT, NSUMME, BSUMME, "
    "SUB_QUELLE, " KIVO_SUB_QUELLE " FROM KASSE_ABSCHLUSS_POS WHERE ABSCHLUSS_ID = :REC_ID AND QUELLE = 7 ORDER BY "
    "REC_ID";
const char *const kFinishManualSql = "SELECT ABSCHLUSS_ID, DATUM_VON, DATUM_BIS, BSUMME FROM KASSE_ABSCHLUSS_POS "
                                     "WHERE ABSCHLUSS_ID = :REC_ID AND QUELLE = 11 ORDER BY REC_ID";
const char *const kFinishCheckCashSql =
    "SELECT ABSCHLUSS_ID, DATUM_VON, MA_ID, MA_TEXT, NSUMME, BSUMME FROM KASSE_ABSCHLUSS_POS WHERE ABSCHLUSS_ID = "
    ":REC_ID AND QUELLE = 17 ORDER BY REC_ID";
// The filter lets only kinds 18 and 19 through, so the two-way IF covers every row, and the total
// sums come before the cash sums.
const char *const kFinishSumSql =
    "SELECT ABSCHLUSS_ID, IF(QUELLE = 18, 'Gesamtsummen', 'Barsummen') AS QUELLE_TEXT, DATUM_VON, DATUM_BIS, "
    "NSUMME_0, NSUMME_1, NSUMME_2, BSUMME_0, BSUMME_1, BSUMME_2, NSUMME, BSUMME FROM KASSE_ABSCHLUSS_POS WHERE "
    "ABSCHLUSS_ID = :REC_ID AND QUELLE IN (18,19) ORDER BY QUELLE";

// Describes one column of a memory table. What is left out takes the defaults below, so a plain
// column needs just a name and a type.
struct FieldSpec
{
    const char *name;
    FieldType type;
    // UTF-8 text; with null the field keeps the label it has by itself.
    const char *label = nullptr;
    // Length of a String column; 0 for the types that need none.
    int size = 0;
    // With null a Float column is shown as money and any other type gets no format, so rates and
    // quantities have to bring their own.
    const char *format = nullptr;
};

constexpr const char *kMoney = "0.00";

// Rebuilds the columns of a table from scratch. It leaves the table closed, so until the first
// fill the Active() checks elsewhere see a table without data.
void define(db::MemTable &t, std::initializer_list<FieldSpec> fields)
{
    t.Close();
    t.ClearFieldDefs();
    for (const FieldSpec &f : fields)
        t.AddFieldDef(QString::fromLatin1(f.name), f.type, f.size);
    // The labels and formats belong to field objects, so the data set is created once before they
    // can be set.
    t.CreateDataSet();
    int i = 0;
    // Runs over the list a second time in the same order; the position i matches a definition to
    // its field.
    for (const FieldSpec &f : fields) {
        db::Field &field = t.Fields(i++);
        if (f.label)
            field.SetDisplayLabel(QString::fromUtf8(f.label));
        if (f.format)
            field.SetDisplayFormat(QString::fromLatin1(f.format));
        else if (f.type == FieldType::Float)
            field.SetDisplayFormat(QString::fromLatin1(kMoney));
    }
    t.Close();
}

// The value of a field of the current row, or of a row being collected.
double f(const db::DataSet &d, const char *name)
{
    return d.FieldByName(QString::fromLatin1(name)).AsFloat();
}
qint64 i64(const db::DataSet &d, const char *name)
{
    return d.FieldByName(QString::fromLatin1(name)).AsLargeInt();
}
// Hands on the raw value, so a NULL stays NULL in the target table; f and i64 return plain numbers
// and cannot express that.
QVariant v(const db::DataSet &d, const char *name)
{
    return d.FieldByName(QString::fromLatin1(name)).Value();
}
void set(db::DataSet &d, const char *name, const QVariant &value)
{
    d.FieldByName(QString::fromLatin1(name)).SetValue(value);
}

// Adds a payment amount to the column of its kind; other kinds go nowhere.
const char *paidColumn(qint64 zid)
{
    // Only names the column, the callers do the adding. After a null result FoldTillSums still
    // counts the amount in ZAHLUNGSSUMME, while FillDayDetails shows it in no column.
    switch (zid) {
    case zaBar:
        return "ZSUMME_BAR";
    case zaECKarte:
        return "ZSUMME_EC";
    case zaScheck:
        return "ZSUMME_SCH";
    case zaKreditkarte:
        return "ZSUMME_KAR";
    default:
        return nullptr;
    }
}

// First and last number by ordinal text comparison.
void widen(QString &from, QString &to, const QString &value, bool first)
{
    // With first set, both ends take the value, whatever they held before. Text order equals
    // number order only for numbers of equal length: "0099" ranks below "0100", but "99" ranks
    // above "100".
    if (first || value.compare(from, Qt::CaseSensitive) < 0)
        from = value;
    if (first || value.compare(to, Qt::CaseSensitive) > 0)
        to = value;
}

// Calculates KBDATUM as the payment date or, without one, the booking date. This is the rule the
// statements apply with IFNULL(Z.DATUM, J.KBDATUM), and both must stay the same, or a row would
// show a day other than the one it was selected for.
void kbdatum(db::DataSet &d)
{
    const QVariant z = v(d, "ZDATUM");
    set(d, "KBDATUM", z.isNull() ? v(d, "BUCHDATUM") : z);
}

// Ties a query to its connection and statement without opening it. With withKbDatum the statement
// has to return ZDATUM and BUCHDATUM, since the calculated KBDATUM reads both for every row.
void prepare(db::Query &q, db::Connection *c, const char *sql, bool withKbDatum = true)
{
    q.SetConnection(c);
    q.SQL().SetText(QString::fromUtf8(sql));
    q.SetReadOnly(true);
    // The formats are set after each opening, when the fields of the result are there to take
    // them.
    q.AfterOpen = [](db::DataSet &d) {
        for (int i = 0; i < d.FieldCount(); ++i) {
            db::Field &field = d.Fields(i);
            // Columns starting with MWST hold tax rates, not amounts, and keep their own format;
            // the tax amounts are named MSUMME and do get the money format.
            if (field.DataType() == FieldType::Float && !field.FieldName().startsWith(u"MWST"))
                field.SetDisplayFormat(QString::fromLatin1(kMoney));
        }
    };
    // Statements without the two date columns pass false, as kbdatum would look for fields they do
    // not have.
    if (withKbDatum) {
        q.AddCalculatedField(u"KBDATUM"_s, FieldType::DateTime);
        q.OnCalcFields = kbdatum;
    }
}

} // namespace

// Prepares the queries and the empty tables; nothing is read from the database yet. The tax text
// callback keeps a pointer to this object, so the object must stay at its address while its
// queries are in use.
TKIVOJournal::TKIVOJournal(db::Connection *Connection) : FConnection(Connection)
{
    prepare(qryJournal, Connection, kJournalSql);
    prepare(qryPaySum, Connection, kPaySumSql);
    prepare(qryPartGroup, Connection, kPartGroupSql);
    prepare(qryAgent, Connection, kAgentSql);
    prepare(qryCashier, Connection, kCashierSql);
    prepare(qryDetail, Connection, kDetailSql);
    prepare(qryDetailPos, Connection, kDetailPosSql, false);
    prepare(qryFinish, Connection, kFinishSql, false);
    prepare(qryFinishBooked, Connection, kFinishBookedSql, false);
    prepare(qryFinishCancel, Connection, kFinishCancelSql, false);
    prepare(qryFinishPartGroup, Connection, kFinishPartGroupSql, false);
    prepare(qryFinishAgent, Connection, kFinishAgentSql, false);
    prepare(qryFinishManual, Connection, kFinishManualSql, false);
    prepare(qryFinishCheckCash, Connection, kFinishCheckCashSql, false);
    prepare(qryFinishSum, Connection, kFinishSumSql, false);
    // the 64-bit fields
    for (db::Query *q : {&qryJournal})
        for (const char *n : {"ID", "GEBUCHT"})
            q->SetFieldType(QString::fromLatin1(n), FieldType::LargeInt);
    // QID is an expression, not a stored column, so its type is fixed here instead of being left
    // to what the result reports.
    for (db::Query *q : {&qryPartGroup, &qryAgent, &qryCashier, &qryDetail})
        q->SetFieldType(u"QID"_s, FieldType::LargeInt);
    for (db::Query *q : {&qryCashier, &qryDetail})
        q->SetFieldType(u"ZID"_s, FieldType::LargeInt);
    qryDetail.SetFieldType(u"GEBUCHT"_s, FieldType::LargeInt);
    qryDetailPos.AddCalculatedField(u"STEUER"_s, FieldType::String, 10);
    // Takes the rate from the current row of vtDetails at the moment of calculation. The lines
    // must therefore be reopened after another receipt is selected, or the texts would use the
    // wrong receipt's rates.
    qryDetailPos.OnCalcFields = [this](db::DataSet &d) {
        // the tax text of a line: the rate of the selected receipt's code
        const QString type = d.FieldByName(u"ARTIKELTYP"_s).AsString();
        const qint64 code = i64(d, "STEUER_CODE");
        QString text;
        if (type == u"T")
            text.clear();
        else if (code == 0)
            text = u"-"_s;
        else if (code >= 1 && code <= 3 && vtDetails.Active() && !vtDetails.IsEmpty())
            text = QString::number(vtDetails.FieldByName(u"MWST_%1"_s.arg(code)).AsFloat(), 'f', 1).replace(u'.', u',') +
                   u'%';
        else
            text = u"???"_s;
        set(d, "STEUER", text);
    };
    defineTables();
}

// Defines the columns of the five memory tables. The fillers address them by name through set(),
// so a renamed column has to be changed in the name lists of the fillers as well.
void TKIVOJournal::defineTables()
{
    // Gives no format, so define() applies the money format.
    const auto money = [](const char *name, const char *label = nullptr) {
        return FieldSpec{name, FieldType::Float, label};
    };
    // One row per day. The weekday in the format of KBDATUM is display only; the value remains a
    // date that SelectedDay reads back.
    define(vtJournal,
           {{"RDATUM", FieldType::DateTime, "RE-Datum"},
            {"KBDATUM", FieldType::DateTime, "Datum", 0, "ddd, dd.mm.yyyy"},
            {"RN_VON", FieldType::String, "Beleg von", 20},
            {"RN_BIS", FieldType::String, "Beleg bis", 20},
            {"ANZAHL", FieldType::Integer, "Anzahl"},
            money("NSUMME", "Netto"),
            money("MSUMME_0", "MwSt (0)"),
            money("MSUMME_1", "MwSt (1)"),
            money("MSUMME_2", "MwSt (2)"),
            money("MSUMME_3", "MwSt (3)"),
            money("MSUMME", "MwSt (Summe)"),
            money("BSUMME", "Brutto"),
            money("ATMSUMME"),
            {"WAEHRUNG", FieldType::String, "Währung", 5},
            {"GEBUCHT", FieldType::LargeInt, "Gebucht"},
            money("ZAHLUNGSSUMME", "Gezahlt"),
            money("SKONTOBETRAG", "Skonto")});
    // One row per run of the same product group and source. The quantity shows up to three
    // decimals, although the fold adds whole numbers.
    define(vtPartGroup,
           {{"WARENGRUPPE", FieldType::Integer, "WG"},
            {"NAME", FieldType::String, "Warengruppe / Name", 250},
            {"ANZAHL_ARTIKEL", FieldType::Float, "Anzahl Art.", 0, ",#0.###"},
            money("UMSATZ_NETTO", "Summe Netto"),
            money("UMSATZ_BRUTTO", "Summe Brutto"),
            money("UMSATZ_MWST", "Summe MwSt"),
            {"QUELLE", FieldType::String, "Quelle", 11}});
    define(vtAgent,
           {{"KBDATUM", FieldType::DateTime, "Datum"},
            {"MA_ID", FieldType::Integer, "ID"},
            {"MA_NUMMER", FieldType::String, "MA-Nr.", 10},
            {"ANZEIGE_NAME", FieldType::String, "Mitarbeiter", 50},
            {"ANZAHL_ARTIKEL", FieldType::Float, "Anzahl Art.", 0, ",#0.###"},
            money("UMSATZ_NETTO", "Summe Netto"),
            {"QUELLE", FieldType::String, "Quelle", 11}});
    // One row per till and source, and per day when the fold is asked to separate days. Each
    // payment column takes the amounts paidColumn assigns to it.
    define(vtCashier,
           {{"RDATUM", FieldType::DateTime, "RE-Datum"},
            {"KBDATUM", FieldType::DateTime, "Datum"},
            {"RN_VON", FieldType::String, "Beleg von", 20},
            {"RN_BIS", FieldType::String, "Beleg bis", 20},
            {"KASSE", FieldType::Integer, "Kasse"},
            {"ANZAHL", FieldType::Integer, "Anzahl"},
            money("NSUMME", "Netto"),
            money("MSUMME_0", "MwSt (0)"),
            money("MSUMME_1", "MwSt (1)"),
            money("MSUMME_2", "MwSt (2)"),
            money("MSUMME_3", "MwSt (3)"),
            money("MSUMME", "MwSt (Summe)"),
            money("BSUMME", "Brutto"),
            {"WAEHRUNG", FieldType::String, "Währung", 5},
            {"ZAHLART_KURZ", FieldType::String, "Zahlart", 100},
            {"QUELLE", FieldType::String, "Quelle", 11},
            money("SKONTOBETRAG", "Skonto"),
            money("ATMSUMME"),
            money("ZSUMME_BAR", "Gezahlt Bar"),
            money("ZSUMME_EC", "Gezahlt EC"),
            money("ZSUMME_SCH", "Gezahlt Scheck"),
            money("ZAHLUNGSSUMME", "Gezahlt"),
            money("ZSUMME_KAR", "Gezahlt Kreditkarte"),
            // for the journal print only
            money("NSUMME_0"), money("NSUMME_1"), money("NSUMME_2"), money("NSUMME_3"),
            money("BSUMME_0"), money("BSUMME_1"), money("BSUMME_2"), money("BSUMME_3")});
    // One row per receipt. MWST_1 to MWST_3 are rates and have to be filled, because the tax text
    // of the receipt's lines is made from them.
    define(vtDetails,
           {{"REC_ID", FieldType::Integer},
            {"VRENUM", FieldType::String, "Beleg", 20},
            {"RDATUM", FieldType::DateTime, "Datum"},
            {"ADDR_ID", FieldType::Integer},
            {"KBDATUM", FieldType::DateTime, "Gebucht", 0, "dd.mm.yyyy hh:nn"},
            money("NSUMME", "Netto"),
            money("MSUMME", "MwSt (Summe)"),
            money("MSUMME_0", "MwSt (0)"),
            money("MSUMME_1", "MwSt (1)"),
            money("MSUMME_2", "MwSt (2)"),
            money("MSUMME_3", "MwSt (3)"),
            money("BSUMME", "Brutto"),
            {"STADIUM", FieldType::Integer, "Stadium"},
            {"GEGENKONTO", FieldType::Integer, "Geg.-Konto"},
            {"WAEHRUNG", FieldType::String, "Währung", 5},
            {"MWST_1", FieldType::Float, nullptr, 0, "0.0"},
            {"MWST_2", FieldType::Float, nullptr, 0, "0.0"},
            {"MWST_3", FieldType::Float, nullptr, 0, "0.0"},
            money("ATMSUMME"),
            {"KUN_NAME", FieldType::String, "Kundenname", 242},
            {"ERST_NAME", FieldType::String, "erstellt von", 100},
            {"KASSEN_ID", FieldType::Integer, "Kasse"},
            {"STORNO_ID", FieldType::Integer},
            {"STORNO_INFO", FieldType::String, "Info", 255},
            {"QUELLE_SUB", FieldType::Integer},
            {"QUELLE_STR", FieldType::String, "Quelle", 11},
            money("SKONTOBETRAG", "Skonto"),
            {"QID", FieldType::LargeInt},
            {"ZID", FieldType::LargeInt},
            money("ZSUMME_EC", "Gezahlt EC"),
            money("ZSUMME_BAR", "Gezahlt Bar"),
            money("ZSUMME_SCH", "Gezahlt Scheck"),
            {"GEBUCHT", FieldType::LargeInt, "Gebucht"},
            money("ZSUMME_KAR", "Gezahlt Kreditkarte")});
}

// Changes only the headings. The amounts stay in the same two columns, so the fills and anything
// that reads the fields by name are unaffected.
void TKIVOJournal::SetChangedPayCaptions(bool On)
{
    for (db::MemTable *t : {&vtCashier, &vtDetails}) {
        // The fields can be reached only in an open table, so a closed one is created first. It
        // then stays open without rows, which is why readers also test IsEmpty().
        if (!t->Active())
            t->CreateDataSet();
        t->FieldByName(u"ZSUMME_SCH"_s).SetDisplayLabel(On ? u"Gezahlt Mastercard"_s : u"Gezahlt Scheck"_s);
        t->FieldByName(u"ZSUMME_KAR"_s).SetDisplayLabel(On ? u"Gezahlt Visa"_s : u"Gezahlt Kreditkarte"_s);
    }
}

// The single list of queries that depend on the selected closing. OpenFinishRows goes through it,
// so a further one has to be added here to be reloaded, and it needs the parameter :REC_ID.
QList<db::Query *> TKIVOJournal::FinishRowQueries()
{
    return {&qryFinishBooked, &qryFinishCancel, &qryFinishPartGroup, &qryFinishAgent,
            &qryFinishManual, &qryFinishCheckCash, &qryFinishSum};
}

// Sets an inclusive range of days. For 1 to 31 March, BIS_NEXT becomes 1 April and is compared
// with "<", so an entry of 31 March at 18:30 is found while the condition can still use an index.
void TKIVOJournal::SetRange(db::Query &Query, const QDate &From, const QDate &To)
{
    Query.ParamByName(u"VON"_s).SetValue(From);
    // The statement for the closings has no :BIS, so this parameter is looked up without being
    // required.
    if (db::Param *p = Query.FindParam(u"BIS"_s))
        p->SetValue(To);
    Query.ParamByName(u"BIS_NEXT"_s).SetValue(To.addDays(1));
}

// The folds round each row before adding, so two rows of 0.4 count 0 and two rows of 0.6 count 2.
// A returned -2.5 becomes -3, just as 2.5 becomes 3.
qint64 TKIVOJournal::WholeItems(double Count)
{
    return qint64(std::round(Count)); // std::round rounds halves away from zero
}

// Reloads the overview for the range and returns its totals. The sums and receipts of a day are
// not touched; they have to be opened again for the newly selected day.
TJournalTotals TKIVOJournal::OpenJournal(const QDate &From, const QDate &To)
{
    qryJournal.Close();
    SetRange(qryJournal, From, To);
    qryJournal.Open();
    return FillJournalDays();
}

// Folds the open qryJournal into one row per day and adds up the range on the way. Only
// neighbouring rows are merged, so the result is right only while the statement sorts by day.
TJournalTotals TKIVOJournal::FillJournalDays()
{
    TJournalTotals totals;
    vtJournal.Close();
    // With no rows vtJournal stays closed, the totals keep their initial values, and SelectedDay
    // finds no day.
    if (qryJournal.IsEmpty())
        return totals;
    vtJournal.CreateDataSet();
    vtJournal.DisableControls();
    // The order matters: the totals below read positions 0, 1, 2 and 8 as net, gross, tax and
    // paid.
    const char *const sums[] = {"NSUMME",   "BSUMME",   "MSUMME",   "MSUMME_0",      "MSUMME_1",
                                "MSUMME_2", "MSUMME_3", "ATMSUMME", "ZAHLUNGSSUMME", "SKONTOBETRAG"};
    // the fields once: a year holds some hundred thousand rows
    const db::Field &id = qryJournal.FieldByName(u"ID"_s), &vrenum = qryJournal.FieldByName(u"VRENUM"_s),
                    &rd = qryJournal.FieldByName(u"RDATUM"_s), &kbd = qryJournal.FieldByName(u"KBDATUM"_s),
                    &wae = qryJournal.FieldByName(u"WAEHRUNG"_s), &geb = qryJournal.FieldByName(u"GEBUCHT"_s);
    // A field object follows the current record of the query, so one lookup by name serves the
    // whole loop.
    const db::Field *sumFields[std::size(sums)];
    for (size_t i = 0; i < std::size(sums); ++i)
        sumFields[i] = &qryJournal.FieldByName(QString::fromLatin1(sums[i]));
    qryJournal.First();
    while (!qryJournal.Eof()) {
        const qint64 day = id.AsLargeInt();
        int count = 0;
        QString from, to;
        double total[std::size(sums)] = {};
        QVariant rdatum, kb, waehrung, gebucht;
        // The inner loop moves the query on, and the outer one must not call Next() as well, or
        // the first document of the following day would be lost.
        for (; !qryJournal.Eof() && id.AsLargeInt() == day; qryJournal.Next()) {
            widen(from, to, vrenum.AsString(), count == 0);
            ++count;
            for (size_t i = 0; i < std::size(sums); ++i)
                total[i] += sumFields[i]->AsFloat();
            // Overwritten with each document, so the day row carries date, currency and booking
            // mark of the day's last document.
            rdatum = rd.Value();
            kb = kbd.Value();
            waehrung = wae.Value();
            gebucht = geb.Value();
        }
        vtJournal.Append();
        set(vtJournal, "ANZAHL", count);
        set(vtJournal, "RN_VON", from);
        set(vtJournal, "RN_BIS", to);
        set(vtJournal, "RDATUM", rdatum);
        set(vtJournal, "KBDATUM", kb);
        set(vtJournal, "WAEHRUNG", waehrung);
        set(vtJournal, "GEBUCHT", gebucht);
        for (size_t i = 0; i < std::size(sums); ++i)
            set(vtJournal, sums[i], total[i]);
        vtJournal.Post();
        // Added from the finished day rows, so the totals agree with the sum of the rows shown.
        totals.Netto += total[0];
        totals.Brutto += total[1];
        totals.MwSt += total[2];
        totals.Gezahlt += total[8];
    }
    // Selects the first row, which is the newest day because the statement sorts the days in
    // descending order.
    vtJournal.First();
    vtJournal.EnableControls();
    return totals;
}

// The day of the current row, and the only link between the overview and the day queries. Without
// a row it returns an invalid date, which callers have to test.
QDate TKIVOJournal::SelectedDay() const
{
    if (!vtJournal.Active() || vtJournal.IsEmpty())
        return {};
    return vtJournal.FieldByName(u"KBDATUM"_s).AsDateTime().date();
}

// Opens a statement for the selected day alone, with both ends of the range set to that day.
// Without a day the query stays closed, and the folds then leave their table empty rather than
// showing the previous day.
void TKIVOJournal::openDayQuery(db::Query &Query)
{
    Query.Close();
    const QDate day = SelectedDay();
    if (!day.isValid())
        return;
    SetRange(Query, day, day);
    Query.Open();
}

void TKIVOJournal::OpenPaySum()
{
    openDayQuery(qryPaySum);
}

// Closes the queries only; the rows already folded into vtPartGroup, vtAgent and vtCashier stay
// until the next fill.
void TKIVOJournal::CloseSums()
{
    for (db::Query *q : {&qryCashier, &qryPaySum, &qryAgent, &qryPartGroup})
        q->Close();
}

// Can be called with no day selected: the query then stays closed and the fold just empties the
// table.
void TKIVOJournal::FillGroupSums()
{
    openDayQuery(qryPartGroup);
    FoldGroupSums(qryPartGroup, vtPartGroup);
}

// The parameters hide the members of the same name, so the fold works on the query and table it is
// given. It adds neighbouring rows with the same product group and source, and takes a document
// once within such a run.
void TKIVOJournal::FoldGroupSums(db::Query &qryPartGroup, db::MemTable &vtPartGroup)
{
    vtPartGroup.Close();
    vtPartGroup.CreateDataSet();
    if (!qryPartGroup.Active() || qryPartGroup.IsEmpty())
        return;
    vtPartGroup.DisableControls();
    bool open = false;
    qint64 group = 0, qid = 0, lastId = 0;
    double items = 0, net = 0, gross = 0, tax = 0;
    QVariant name, quelle, wg;
    // Writes the sum collected so far and resets it. A group whose quantities cancel out, such as
    // 2 sold and 2 returned, gets no row, even if an amount is left over.
    const auto flush = [&] {
        if (open && items != 0) {
            vtPartGroup.Append();
            set(vtPartGroup, "WARENGRUPPE", wg);
            set(vtPartGroup, "NAME", name);
            set(vtPartGroup, "QUELLE", quelle);
            set(vtPartGroup, "ANZAHL_ARTIKEL", items);
            set(vtPartGroup, "UMSATZ_NETTO", net);
            set(vtPartGroup, "UMSATZ_BRUTTO", gross);
            set(vtPartGroup, "UMSATZ_MWST", tax);
            vtPartGroup.Post();
        }
        items = net = gross = tax = 0;
    };
    for (qryPartGroup.First(); !qryPartGroup.Eof(); qryPartGroup.Next()) {
        const qint64 g = i64(qryPartGroup, "WARENGRUPPE"), q = i64(qryPartGroup, "QID"), id = i64(qryPartGroup, "ID");
        // Tested before the document id, so a document with lines in two product groups counts in
        // both; the id check applies only within a group.
        if (!open || g != group || q != qid) {
            flush();
            open = true;
            group = g;
            qid = q;
        } else if (id == lastId) {
            continue; // a further payment row of the same document
        }
        lastId = id;
        // The statement returns line amounts without a sign, so purchases are turned negative
        // here. The quantity keeps its sign.
        const double sign = q == quEinkauf ? -1 : 1;
        items += double(WholeItems(f(qryPartGroup, "ANZAHL_ARTIKEL")));
        net += sign * f(qryPartGroup, "UMSATZ_NETTO");
        gross += sign * f(qryPartGroup, "UMSATZ_BRUTTO");
        tax += sign * f(qryPartGroup, "UMSATZ_MWST");
        name = v(qryPartGroup, "NAME");
        quelle = v(qryPartGroup, "QUELLE");
        wg = v(qryPartGroup, "WARENGRUPPE");
    }
    // No change of key follows the last group, so it has to be written after the loop.
    flush();
    vtPartGroup.First();
    vtPartGroup.EnableControls();
}

// Runs the employee statement for the selected day and folds it, leaving vtAgent empty if there is
// no day.
void TKIVOJournal::FillEmployeeSums()
{
    openDayQuery(qryAgent);
    FoldEmployeeSums(qryAgent, vtAgent);
}

// Works like FoldGroupSums with employee and source as the key. A line covers one run of
// neighbouring rows, so the same employee can appear again after a row of someone else.
void TKIVOJournal::FoldEmployeeSums(db::Query &qryAgent, db::MemTable &vtAgent)
{
    vtAgent.Close();
    vtAgent.CreateDataSet();
    if (!qryAgent.Active() || qryAgent.IsEmpty())
        return;
    vtAgent.DisableControls();
    bool open = false;
    qint64 agent = 0, qid = 0, lastId = 0;
    double items = 0, net = 0;
    QVariant name, quelle, number, maId, kb;
    // Must run before the texts are overwritten with those of the new row, as it writes the name
    // and number kept from the old group.
    const auto flush = [&] {
        if (open && items != 0) {
            vtAgent.Append();
            set(vtAgent, "KBDATUM", kb);
            set(vtAgent, "MA_ID", maId);
            set(vtAgent, "MA_NUMMER", number);
            set(vtAgent, "ANZEIGE_NAME", name);
            set(vtAgent, "QUELLE", quelle);
            set(vtAgent, "ANZAHL_ARTIKEL", items);
            set(vtAgent, "UMSATZ_NETTO", net);
            vtAgent.Post();
        }
        items = net = 0;
    };
    for (qryAgent.First(); !qryAgent.Eof(); qryAgent.Next()) {
        const qint64 a = i64(qryAgent, "MA_ID"), q = i64(qryAgent, "QID"), id = i64(qryAgent, "ID");
        if (!open || a != agent || q != qid) {
            flush();
            open = true;
            agent = a;
            qid = q;
        } else if (id == lastId) {
            // A further payment row of the same document repeats its quantity and net amount, so
            // it is skipped.
            continue;
        }
        lastId = id;
        items += double(WholeItems(f(qryAgent, "ANZAHL_ARTIKEL")));
        // As with the product groups, the statement delivers purchases unsigned and the sign is
        // applied here.
        net += (q == quEinkauf ? -1 : 1) * f(qryAgent, "UMSATZ_NETTO");
        name = v(qryAgent, "ANZEIGE_NAME");
        quelle = v(qryAgent, "QUELLE");
        number = v(qryAgent, "MA_NUMMER");
        maId = v(qryAgent, "MA_ID");
        kb = v(qryAgent, "KBDATUM");
    }
    flush();
    vtAgent.First();
    vtAgent.EnableControls();
}

// All rows belong to one day here, so the days need not be separated.
void TKIVOJournal::FillTillSums()
{
    openDayQuery(qryCashier);
    FoldTillSums(qryCashier, vtCashier, false);
}

// Adds up the tills by till and source, plus the day if ByDay is set. Document amounts are taken
// once per document, payments from each row. A sale of 50 paid with 20 in cash and 30 by EC card
// arrives as two rows and gives ANZAHL 1, BSUMME 50, ZSUMME_BAR 20, ZSUMME_EC 30 and ZAHLUNGSSUMME
// 50.
void TKIVOJournal::FoldTillSums(db::Query &qryCashier, db::MemTable &vtCashier, bool ByDay)
{
    vtCashier.Close();
    vtCashier.CreateDataSet();
    if (!qryCashier.Active() || qryCashier.IsEmpty())
        return;
    vtCashier.DisableControls();
    const char *const docSums[] = {"NSUMME",   "BSUMME",   "MSUMME",   "MSUMME_0", "MSUMME_1", "MSUMME_2",
                                   "MSUMME_3", "ATMSUMME", "NSUMME_0", "NSUMME_1", "NSUMME_2", "NSUMME_3",
                                   "BSUMME_0", "BSUMME_1", "BSUMME_2", "BSUMME_3"};
    // Has to contain each name paidColumn can return: the position found here is used as an index
    // into paidSums without a further check.
    const char *const paid[] = {"ZSUMME_BAR", "ZSUMME_EC", "ZSUMME_SCH", "ZSUMME_KAR"};
    bool open = false;
    qint64 till = 0, qid = 0, lastId = 0, day = 0;
    int docs = 0;
    double sums[std::size(docSums)] = {}, paidSums[std::size(paid)] = {}, skonto = 0, paidTotal = 0;
    QString from, to;
    bool firstNumber = true;
    QVariant rdatum, kb, quelle, waehrung, zahlart;
    const auto flush = [&] {
        if (open && docs > 0) {
            vtCashier.Append();
            set(vtCashier, "KASSE", till);
            set(vtCashier, "ANZAHL", docs);
            set(vtCashier, "RDATUM", rdatum);
            set(vtCashier, "KBDATUM", kb);
            set(vtCashier, "QUELLE", quelle);
            set(vtCashier, "WAEHRUNG", waehrung);
            set(vtCashier, "ZAHLART_KURZ", zahlart);
            set(vtCashier, "RN_VON", from);
            set(vtCashier, "RN_BIS", to);
            set(vtCashier, "SKONTOBETRAG", skonto);
            set(vtCashier, "ZAHLUNGSSUMME", paidTotal);
            for (size_t i = 0; i < std::size(docSums); ++i)
                set(vtCashier, docSums[i], sums[i]);
            for (size_t i = 0; i < std::size(paid); ++i)
                set(vtCashier, paid[i], paidSums[i]);
            vtCashier.Post();
        }
        // The counters are cleared even when nothing was written, so the next group starts at
        // zero. The two receipt numbers need no clearing, because firstNumber makes widen
        // overwrite them.
        docs = 0;
        std::fill(std::begin(sums), std::end(sums), 0.0);
        std::fill(std::begin(paidSums), std::end(paidSums), 0.0);
        skonto = paidTotal = 0;
        firstNumber = true;
    };
    for (qryCashier.First(); !qryCashier.Eof(); qryCashier.Next()) {
        const qint64 t = i64(qryCashier, "KASSE"), q = i64(qryCashier, "QID"), id = i64(qryCashier, "ID");
        // Without ByDay the day is a constant 0 and never causes a new group.
        const qint64 d = ByDay ? i64(qryCashier, "DID") : 0;
        const bool newGroup = !open || t != till || q != qid || d != day;
        if (newGroup) {
            flush();
            open = true;
            till = t;
            qid = q;
            day = d;
        }
        if (newGroup || id != lastId) { // the document's amounts once
            ++docs;
            // These amounts already carry their sign from KIVO_AMOUNT, so no factor is applied
            // here, unlike in the two folds above.
            for (size_t i = 0; i < std::size(docSums); ++i)
                sums[i] += f(qryCashier, docSums[i]);
            rdatum = v(qryCashier, "RDATUM");
            kb = v(qryCashier, "KBDATUM");
            quelle = v(qryCashier, "QUELLE");
        }
        lastId = id;
        // From here on each payment row counts, including further ones of the same document, since
        // discount and amount belong to the payment.
        skonto += f(qryCashier, "SKONTOBETRAG");
        const double amount = f(qryCashier, "ZAHLUNGSSUMME");
        paidTotal += amount;
        if (const char *col = paidColumn(i64(qryCashier, "ZID")))
            paidSums[std::find_if(std::begin(paid), std::end(paid), [&](const char *p) { return qstrcmp(p, col) == 0; }) -
                     std::begin(paid)] += amount;
        widen(from, to, qryCashier.FieldByName(u"RN_VON"_s).AsString(), firstNumber);
        // Passes false because the call before has already set both ends, even for the first row
        // of a group.
        widen(from, to, qryCashier.FieldByName(u"RN_BIS"_s).AsString(), false);
        firstNumber = false;
        waehrung = v(qryCashier, "WAEHRUNG");
        zahlart = v(qryCashier, "ZAHLART_KURZ");
    }
    flush();
    vtCashier.First();
    vtCashier.EnableControls();
}

// Loads the receipts of the selected day. The lines of a receipt are not loaded with them;
// OpenDetailPos does that for the current row.
void TKIVOJournal::OpenDetails()
{
    openDayQuery(qryDetail);
    FillDayDetails();
}

// Merges the payment rows of each document into one receipt row and spreads the payments over the
// columns of their kinds.
void TKIVOJournal::FillDayDetails()
{
    vtDetails.Close();
    vtDetails.CreateDataSet();
    if (!qryDetail.Active() || qryDetail.IsEmpty() || !vtJournal.Active() || vtJournal.IsEmpty())
        return;
    vtDetails.DisableControls();
    // These values are the same on each row of a document or are taken from its first row. The
    // names must exist in both the query and vtDetails.
    const char *const first[] = {"REC_ID",   "VRENUM",   "RDATUM",     "KBDATUM",    "NSUMME",   "BSUMME",
                                 "MSUMME",   "MSUMME_0", "MSUMME_1",   "MSUMME_2",   "MSUMME_3", "ATMSUMME",
                                 "WAEHRUNG", "QUELLE_STR", "KASSEN_ID", "KUN_NAME",  "STORNO_INFO",
                                 "ERST_NAME", "STADIUM", "QUELLE_SUB", "GEBUCHT",    "MWST_1",   "MWST_2",
                                 "MWST_3"};
    qryDetail.First();
    while (!qryDetail.Eof()) {
        const qint64 id = i64(qryDetail, "REC_ID");
        vtDetails.Append();
        for (const char *n : first)
            set(vtDetails, n, v(qryDetail, n));
        double skonto = 0, paid[4] = {};
        const char *const cols[] = {"ZSUMME_BAR", "ZSUMME_EC", "ZSUMME_SCH", "ZSUMME_KAR"};
        // Starts on the row the values were just copied from, so the first payment is included,
        // and stops on the first row of the next document.
        for (; !qryDetail.Eof() && i64(qryDetail, "REC_ID") == id; qryDetail.Next()) {
            skonto += f(qryDetail, "SKONTOBETRAG");
            if (const char *col = paidColumn(i64(qryDetail, "ZID")))
                for (int i = 0; i < 4; ++i)
                    if (qstrcmp(cols[i], col) == 0)
                        paid[i] += f(qryDetail, "ZAHLUNGSSUMME");
        }
        set(vtDetails, "SKONTOBETRAG", skonto);
        for (int i = 0; i < 4; ++i)
            set(vtDetails, cols[i], paid[i]);
        vtDetails.Post();
    }
    vtDetails.First();
    vtDetails.EnableControls();
}

// Loads the lines of the current receipt. Without a receipt it searches for -1, so the query is
// open and the grid keeps its columns. It has to be called again whenever the current row of
// vtDetails changes.
void TKIVOJournal::OpenDetailPos()
{
    qryDetailPos.Close();
    qryDetailPos.ParamByName(u"REC_ID"_s).SetValue(
        vtDetails.Active() && !vtDetails.IsEmpty() ? vtDetails.FieldByName(u"REC_ID"_s).Value() : QVariant(-1));
    qryDetailPos.Open();
}

// Loads the closings of one till in a range of days, sorted as asked, and then the rows of the
// first closing found.
void TKIVOJournal::OpenFinish(const QDate &From, const QDate &To, qint32 CashRegisterNumber, const QString &SortField,
                              bool Descending)
{
    // A column name cannot be passed as a parameter and goes into the statement as text, so only
    // the columns of the select list are accepted, in upper or lower case. Any other name sorts by
    // DATUM.
    static const QStringList columns{u"REC_ID"_s, u"KASSEN_ID"_s, u"LFD_NUMMER"_s, u"DATUM"_s, u"ERSTELLT_NAME"_s};
    QString order = u"DATUM"_s;
    if (columns.contains(SortField.toUpper()))
        order = SortField.toUpper();
    qryFinish.Close();
    // The text is built anew from the constant each time, so no earlier ORDER BY remains; the
    // parameters are set only after it.
    qryFinish.SQL().SetText(QString::fromUtf8(kFinishSql) + u" ORDER BY "_s + order +
                            (Descending ? u" DESC"_s : QString()));
    SetRange(qryFinish, From, To);
    qryFinish.ParamByName(u"KASSEN_ID"_s).SetAsInteger(CashRegisterNumber);
    qryFinish.Open();
    OpenFinishRows();
}

// Reloads all dependent queries for the current closing and has to be called again when another
// one is selected. With no closing it passes -1, which replaces the rows of the previous one.
void TKIVOJournal::OpenFinishRows()
{
    const QVariant id =
        qryFinish.Active() && !qryFinish.IsEmpty() ? qryFinish.FieldByName(u"REC_ID"_s).Value() : QVariant(-1);
    for (db::Query *q : FinishRowQueries()) {
        q->Close();
        q->ParamByName(u"REC_ID"_s).SetValue(id);
        q->Open();
    }
}

// Sorts the loaded days in memory, without a new query and without changing the totals. Returns
// false, leaving the table as it was, if it is closed or has no such column.
bool TKIVOJournal::SortJournalDays(const QString &Field, bool Descending)
{
    if (!vtJournal.Active())
        return false;
    const db::Field *field = vtJournal.FindField(Field);
    if (!field)
        return false;
    const int col = field->Index();
    // The rows are copied in full first, because the table is emptied before they are written
    // back.
    QList<QList<QVariant>> rows;
    for (int r = 0; r < vtJournal.RecordCount(); ++r) {
        QList<QVariant> row;
        for (int c = 0; c < vtJournal.FieldCount(); ++c)
            row << vtJournal.valueAt(r, c);
        rows << row;
    }
    // A stable sort keeps days with equal values in their previous order, so sorting by one column
    // and then another leaves the first as the secondary order.
    std::stable_sort(rows.begin(), rows.end(), [&](const QList<QVariant> &a, const QList<QVariant> &b) {
        const QPartialOrdering o = QVariant::compare(a.at(col), b.at(col));
        // Descending order compares with Greater instead of reversing the result, so equal rows
        // keep their order in both directions.
        return Descending ? o == QPartialOrdering::Greater : o == QPartialOrdering::Less;
    });
    vtJournal.DisableControls();
    vtJournal.EmptyTable();
    for (const QList<QVariant> &row : rows) {
        vtJournal.Append();
        // Values go back by position, which fits because they were read in the same column order.
        for (int c = 0; c < row.size(); ++c)
            vtJournal.Fields(c).SetValue(row.at(c));
        vtJournal.Post();
    }
    // The current row may now be a different day, and the day queries are not reopened here, so
    // sums and receipts still belong to the day they were opened for.
    vtJournal.First();
    vtJournal.EnableControls();
    return true;
}

} // namespace kivo
