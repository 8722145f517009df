// TKIVOClosing: the detail rows of the till's receipts and of the documents paid at the till (steps 3 to 19) and
// the cash count, totals and balances (steps 32 to 37).
#include "office/closing/kivoclosing.h"

#include "ui/tools/kivo_tools.h"

#include <map>

namespace kivo {

namespace {

// The till's own booked receipts that no closing has taken yet.
const char *const kReceipts = "J.QUELLE=3 AND J.QUELLE_SUB=2 AND J.POS_TA_ID=-1 AND J.KASSEN_ID=:KASSEN_ID";
// Leaves out training (120), transfers (121), cancellations (126) and everything above. Together
// with the stage conditions of the steps below, it places a till receipt in at most one of them:
// stage 121 goes to InsertTransfers, 126 to InsertCancellations. A changed stage here must be
// matched there, or a receipt is counted twice or not at all.
const char *const kBooked = "J.STADIUM<126 AND J.STADIUM NOT IN (120,121)";

// One aggregate over journal rows.
const char *const kAggregate =
    "MIN(J.REC_ID) AS MIN_ID, MAX(J.REC_ID) AS MAX_ID, MIN(J.VRENUM) AS BELEG_VON, MAX(J.VRENUM) AS BELEG_BIS, "
    "MIN(J.KBDATUM) AS DATUM_VON, MAX(J.KBDATUM) AS DATUM_BIS, COUNT(*) AS ZAEHLER, MAX(J.MWST_0) AS MWST_0, "
    "MAX(J.MWST_1) AS MWST_1, MAX(J.MWST_2) AS MWST_2, MAX(J.MWST_3) AS MWST_3, MAX(J.AT_MWST) AS AT_MWST, "
    "SUM(J.NSUMME_0) AS NSUMME_0, SUM(J.NSUMME_1) AS NSUMME_1, SUM(J.NSUMME_2) AS NSUMME_2, SUM(J.NSUMME_3) AS "
    "NSUMME_3, SUM(J.NSUMME) AS NSUMME, SUM(J.MSUMME_0) AS MSUMME_0, SUM(J.MSUMME_1) AS MSUMME_1, SUM(J.MSUMME_2) AS "
    "MSUMME_2, SUM(J.MSUMME_3) AS MSUMME_3, SUM(J.MSUMME) AS MSUMME, SUM(J.BSUMME_0) AS BSUMME_0, SUM(J.BSUMME_1) AS "
    "BSUMME_1, SUM(J.BSUMME_2) AS BSUMME_2, SUM(J.BSUMME_3) AS BSUMME_3, SUM(J.BSUMME) AS BSUMME, SUM(J.ATSUMME) AS "
    "ATSUMME, SUM(J.ATMSUMME) AS ATMSUMME, MAX(J.WAEHRUNG) AS WAEHRUNG";

// One document with its payments (grouped by the document, and by payment kind where the step asks).
const char *const kDocument =
    "J.REC_ID AS MIN_ID, J.REC_ID AS MAX_ID, J.VRENUM AS BELEG_VON, J.VRENUM AS BELEG_BIS, MIN(Z.DATUM) AS "
    "DATUM_VON, MAX(Z.DATUM) AS DATUM_BIS, J.MWST_0, J.MWST_1, J.MWST_2, J.MWST_3, J.AT_MWST, J.NSUMME_0, "
    "J.NSUMME_1, J.NSUMME_2, J.NSUMME_3, J.NSUMME, J.MSUMME_0, J.MSUMME_1, J.MSUMME_2, J.MSUMME_3, J.MSUMME, "
    "J.BSUMME_0, J.BSUMME_1, J.BSUMME_2, J.BSUMME_3, J.BSUMME, J.ATSUMME, J.ATMSUMME, J.WAEHRUNG, SUM(Z.BETRAG) AS "
    "ZSUMME";
// The join yields one line per payment, so a document paid twice appears twice until the caller
// groups by J.REC_ID. What is still open is decided by the payment's KA_ID, not by the journal's
// POS_TA_ID as for till receipts. The text ends in AND, so a condition has to follow.
const char *const kDocuments = " FROM JOURNAL J INNER JOIN ZAHLUNGEN Z ON Z.JOURNAL_ID=J.REC_ID WHERE J.QUELLE=:QUELLE "
                               "AND J.QUELLE_SUB<>2 AND J.BEZAHLT_KASSE='Y' AND Z.ZAHLART IN (1,5,6,-6) AND "
                               "Z.KA_ID=-1 AND Z.KASSEN_ID=:KASSEN_ID AND ";

// The line formula: the rate of the line's tax code, net and gross by the document's gross flag.
const char *const kLineRate =
    "(CASE P.STEUER_CODE WHEN 1 THEN J.MWST_1 WHEN 2 THEN J.MWST_2 WHEN 3 THEN J.MWST_3 ELSE J.MWST_0 END)";
// Needs JOURNAL as J and JOURNALPOS as P in the query. Prices of a net document are summed as they
// are; otherwise the tax is taken out first, so 119.00 at a rate of 19 gives 119 / 1.19 = 100.00.
QString lineNet()
{
    const QString r = QString::fromLatin1(kLineRate);
    return QStringLiteral("SUM(IF(J.BRUTTO_FLAG='N', P.GPREIS, P.GPREIS/(1+%1/100))) AS NSUMME").arg(r);
}
// Counterpart of lineNet with the same aliases: gross prices are summed unchanged, others get the
// tax added, so 100.00 at a rate of 19 gives 119.00. Both work per line because the lines of one
// document can have different tax codes.
QString lineGross()
{
    const QString r = QString::fromLatin1(kLineRate);
    return QStringLiteral("SUM(IF(J.BRUTTO_FLAG='Y', P.GPREIS, P.GPREIS*(1+%1/100))) AS BSUMME").arg(r);
}

// Puts the opening amount under NSUMME and the closing amount under BSUMME, so the count passes
// through the same record fields as a journal row. Neither is a net or gross turnover here;
// InsertCashCount reads them back under these names.
const char *const kCashCount = "SELECT ANFANG_BESTAND AS NSUMME, END_BESTAND AS BSUMME, ANFANG_DATUM AS DATUM_VON, "
                               "END_DATUM AS DATUM_BIS, END_MA_ID AS MA_ID, END_NAME AS MA_TEXT FROM KASSE_PROTOKOLL "
                               "WHERE REC_ID=:REC_ID";

// Applied to each row before it is added to a running total, so a total is the sum of the rounded
// rows. Two rows of 10.004 add up to 20.00, while rounding their sum would give 20.01.
double round2(double Value)
{
    return tools::RoundDecimals(Value, 2);
}

// Payment kinds of the cash-register payments in the order the document steps write them.
int kindRank(qint32 Zahlart)
{
    // The rank is the second half of the map key in InsertDocumentPaymentRows and so fixes the
    // order of writing. The default stands for -6, the one kind left by the filter in kDocuments;
    // a further kind admitted there would share a record with -6 until it gets its own rank.
    switch (Zahlart) {
    case 1:
        return 0;
    case 5:
        return 1;
    case 6:
        return 2;
    default:
        return 3;
    }
}

// Card and cheque kinds whose amounts the fiscal payment totals count (66: external card terminal).
bool isRegisterPayment(qint32 Zahlart)
{
    // Needed for till receipts, whose queries do not restrict the payment kind. The document steps
    // do without it, since kDocuments already limits them to 1, 5, 6 and -6.
    return Zahlart == 1 || Zahlart == 5 || Zahlart == 6 || Zahlart == -6 || Zahlart == 66;
}

} // namespace

// ---- the till's receipts --------------------------------------------------------------------------------------------

bool TKIVOClosing::InsertReceiptRows(qint32 Quelle, const QString &Stadium, const QString &FailText, double *Total)
{
    // One row per VAT-rate combination, so a rate change inside the period keeps each rate's turnover apart.
    db::Query &q =
        Source(QStringLiteral("SELECT ") + QString::fromLatin1(kAggregate) + QStringLiteral(" FROM JOURNAL J WHERE ") +
               QString::fromLatin1(kReceipts) + QStringLiteral(" AND ") + Stadium + QStringLiteral(" AND ") +
               Period(QStringLiteral("J.KBDATUM")) +
               QStringLiteral(" GROUP BY J.MWST_1, J.MWST_2, J.MWST_3 ORDER BY MIN(J.KBDATUM), "
                              "J.MWST_1, J.MWST_2, J.MWST_3"));
    // Receipts at 19/7/0 and at 16/5/0 give two rows. MWST_0 is not part of the grouping and is
    // merely carried along as a maximum, so a difference there does not split a row.
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        KIVOCashierRecord r;
        AddSourceRow(r, q, 1, false);
        // This query has no payment sum, as it reads the journal without ZAHLUNGEN. The gross
        // amount of the receipts therefore serves as the amount paid.
        r.ZSUMME_BAR = r.BSUMME;
        if (!WriteRow(Quelle, 0, r, FailText))
            return false;
        // Added after the row has been written, so a row that fails is not in the total. The
        // pointer is null for aborts, training and transfers, whose amounts stay out of the
        // closing sums.
        if (Total)
            *Total += round2(r.BSUMME);
        // InsertPayments reads the same receipts as InsertSales under another grouping, which is
        // why the ids are passed on here and not a second time there.
        WidenIds(q.FieldByName(QStringLiteral("MIN_ID")).AsInteger(),
                 q.FieldByName(QStringLiteral("MAX_ID")).AsInteger());
    }
    return true;
}

// Starts off TotalAllCash, to which InsertInvoiceSales adds the documents paid at the till. Both
// have to run before InsertTotals reads the sum.
bool TKIVOClosing::InsertSales()
{
    return InsertReceiptRows(1, QString::fromLatin1(kBooked),
                             QStringLiteral("Fehler beim Anlegen der Kassenbuchungen:"), &FSumme.TotalAllCash);
}

bool TKIVOClosing::InsertCancellations()
{
    return InsertReceiptRows(2, QStringLiteral("J.STADIUM=126"),
                             QStringLiteral("Fehler beim Anlegen der Stornobuchungen:"), &FSumme.TotalAllCancel);
}

bool TKIVOClosing::InsertAborts()
{
    return InsertReceiptRows(22, QStringLiteral("J.STADIUM=127"),
                             QStringLiteral("Fehler beim Anlegen der Belegabbrüche:"), nullptr);
}

// Stage 120 is also shut out of the sales, payment, product group and employee queries for till
// receipts, so training receipts show up in this row kind without touching turnover.
bool TKIVOClosing::InsertTraining()
{
    return InsertReceiptRows(23, QStringLiteral("J.STADIUM=120"),
                             QStringLiteral("Fehler beim Anlegen der Trainingsbuchungen:"), nullptr);
}

// These receipts do not feed TotalTransfer in spite of the similar name. That total comes from the
// manual bookings in InsertBookingRow.
bool TKIVOClosing::InsertTransfers()
{
    return InsertReceiptRows(25, QStringLiteral("J.STADIUM=121"),
                             QStringLiteral("Fehler beim Anlegen der Transferbuchungen:"), nullptr);
}

// Regroups the receipts of InsertSales by currency and payment kind. The filter and period must
// stay the same in both methods, or the payments no longer add up to the sales.
bool TKIVOClosing::InsertPayments()
{
    db::Query &q = Source(QStringLiteral("SELECT ") + QString::fromLatin1(kAggregate) +
                          QStringLiteral(", J.ZAHLART FROM JOURNAL J WHERE ") + QString::fromLatin1(kReceipts) +
                          QStringLiteral(" AND ") + QString::fromLatin1(kBooked) + QStringLiteral(" AND ") +
                          Period(QStringLiteral("J.KBDATUM")) +
                          QStringLiteral(" GROUP BY J.WAEHRUNG, J.ZAHLART ORDER BY J.ZAHLART, J.WAEHRUNG"));
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        KIVOCashierRecord r;
        AddSourceRow(r, q, 1, false);
        r.ZSUMME_BAR = r.BSUMME;
        if (!WriteRow(3, 0, r, QStringLiteral("Fehler beim Anlegen der Kassenbuchungen/Zahlart:")))
            return false;
        const double v = round2(r.BSUMME);
        // Cash enters both fiscal totals, because the second one covers the register payments as a
        // whole. With 50.00 of kind 1 and 30.00 of kind 5, TotalCash and Z_SE_Barzahlungen grow by
        // 50.00 and Z_SE_Zahlungen by 80.00.
        if (r.ZAHLART == 1) {
            FSumme.TotalCash += v;
            FTSE.Z_SE_Barzahlungen += v;
        }
        if (isRegisterPayment(r.ZAHLART))
            FTSE.Z_SE_Zahlungen += v;
    }
    return true;
}

bool TKIVOClosing::InsertCancelledPayments()
{
    db::Query &q = Source(QStringLiteral("SELECT ") + QString::fromLatin1(kAggregate) +
                          QStringLiteral(", J.ZAHLART FROM JOURNAL J WHERE ") + QString::fromLatin1(kReceipts) +
                          QStringLiteral(" AND J.STADIUM=126 AND ") + Period(QStringLiteral("J.KBDATUM")) +
                          QStringLiteral(" GROUP BY J.WAEHRUNG, J.ZAHLART ORDER BY MIN(J.KBDATUM), J.ZAHLART, "
                                         "J.WAEHRUNG"));
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        KIVOCashierRecord r;
        AddSourceRow(r, q, 1, false);
        r.ZSUMME_BAR = r.BSUMME;
        if (!WriteRow(4, 0, r, QStringLiteral("Fehler beim Anlegen der Kassenbuchungen/stornierte Zahlungen:")))
            return false;
        const double v = round2(r.BSUMME);
        // Cancelled cash is kept apart from TotalCash so that InsertCashTotals can show both
        // figures and then add them. The amount goes in with the sign it has in the record;
        // nothing is negated here.
        if (r.ZAHLART == 1)
            FSumme.TotalCashCancel += v;
        // The cancelled receipt stays among the payments above; its cancelling receipt takes the amount back.
        if (r.ZAHLART == 1)
            FTSE.Z_SE_Barzahlungen += v;
        if (isRegisterPayment(r.ZAHLART))
            FTSE.Z_SE_Zahlungen += v;
    }
    return true;
}

// ---- documents paid at the till -------------------------------------------------------------------------------------

bool TKIVOClosing::InsertDocumentPaymentRows(qint32 Quelle, bool Cancelled, bool PerKind, const QString &FailText)
{
    // Each document source gets its own query, its own list of rate combinations and its own rows,
    // and is passed to WriteRow as the second key. Amounts of different sources are therefore
    // never merged into one row.
    for (const qint32 k : {3, 4, 5}) {
        // Sales use the same stage filter as till receipts, and payments accept any stage below
        // 126. For cancelled payments the text stays empty: there the payment's STORNO flag
        // decides, whatever the stage of its document.
        QString stadium;
        if (Quelle == 1)
            stadium = QString::fromLatin1(kBooked) + QStringLiteral(" AND ");
        else if (Quelle == 3)
            stadium = QStringLiteral("J.STADIUM<126 AND ");
        // For cancelled payments HAVING drops groups that cancel themselves out: 50.00 and -50.00
        // of one kind on one document sum to 0 and leave no row. Without PerKind a group can span
        // several payment kinds, so the ZAHLART it returns says nothing about the whole group.
        db::Query &q =
            Source(QStringLiteral("SELECT ") + QString::fromLatin1(kDocument) + QStringLiteral(", Z.ZAHLART") +
                   QString::fromLatin1(kDocuments) + stadium +
                   (Cancelled ? QStringLiteral("Z.STORNO IN (1,2) AND ") : QStringLiteral("Z.STORNO=0 AND ")) +
                   Period(QStringLiteral("Z.DATUM")) + QStringLiteral(" GROUP BY J.REC_ID") +
                   (PerKind ? QStringLiteral(", Z.ZAHLART") : QString()) +
                   (Cancelled ? QStringLiteral(" HAVING SUM(Z.BETRAG)<>0") : QString()) +
                   QStringLiteral(" ORDER BY MIN(Z.DATUM), J.REC_ID, Z.ZAHLART"));
        q.ParamByName(QStringLiteral("QUELLE")).SetAsInteger(k);
        q.Open();
        // VAT-rate combinations in the order of their first payment, then the payment kinds 1, 5, 6, -6
        QList<TKIVOMwSt> combinations;
        // The map's key order is the writing order: combination first, payment kind second. Key
        // {0,3} comes before {1,0}, so all kinds of the first combination are written before the
        // second one starts.
        std::map<std::pair<int, int>, KIVOCashierRecord> rows;
        for (q.First(); !q.Eof(); q.Next()) {
            TKIVOMwSt m;
            m.Satz1 = q.FieldByName(QStringLiteral("MWST_1")).AsFloat();
            m.Satz2 = q.FieldByName(QStringLiteral("MWST_2")).AsFloat();
            m.Satz3 = q.FieldByName(QStringLiteral("MWST_3")).AsFloat();
            // Looks for a combination with the same three rates; if there is none, the index
            // equals the list size and the new one is appended at just that place. As the query is
            // sorted by first payment date, index 0 belongs to the combination paid first.
            qsizetype c = 0;
            while (c < combinations.size() && !(combinations[c].Satz1 == m.Satz1 && combinations[c].Satz2 == m.Satz2 &&
                                                combinations[c].Satz3 == m.Satz3))
                ++c;
            if (c == combinations.size())
                combinations << m;
            const qint32 kind = q.FieldByName(QStringLiteral("ZAHLART")).AsInteger();
            // The first access creates an empty record, later ones return the same record so that
            // further documents are added to it. Without PerKind the second key is 0 throughout
            // and all payment kinds share one record.
            KIVOCashierRecord &r = rows[{int(c), PerKind ? kindRank(kind) : 0}];
            // Source 5 is passed with -1, the others with 1. InsertInvoiceCancellations and
            // InsertRunRows make the same choice, so a change has to be made in all three to keep
            // their rows comparable. The final true belongs to the one query that selects ZSUMME.
            AddSourceRow(r, q, k == 5 ? -1 : 1, true);
            // The record may combine several payment kinds here, so the kind left by the last
            // source row would be misleading.
            if (!PerKind) {
                r.ZAHLART = 0;
                r.ZAHLART_KURZ.clear();
            }
            if (Quelle == 1)
                WidenIds(q.FieldByName(QStringLiteral("MIN_ID")).AsInteger(),
                         q.FieldByName(QStringLiteral("MAX_ID")).AsInteger());
        }
        for (const auto &[key, r] : rows) {
            // A record without a first document number is neither written nor added to the totals
            // below.
            if (r.VON_BELEG.isEmpty())
                continue;
            if (!WriteRow(Quelle, k, r, FailText))
                return false;
            // The amount paid is used and not BSUMME, because a document split over two kinds
            // returns its full sums with each. An invoice of 100.00 paid with 60.00 and 40.00
            // yields two source rows with BSUMME 100.00 but ZSUMME 60.00 and 40.00.
            const double paid = round2(r.ZSUMME_BAR);
            if (Quelle == 1)
                FSumme.TotalAllCash += paid;
            // Kind 20, the cancelled payments, changes no total in this method. The second fiscal
            // sum needs no check of the kind, as the query has already made it.
            if (Quelle == 3) {
                if (r.ZAHLART == 1) {
                    FSumme.TotalCash += paid;
                    FTSE.Z_SE_Barzahlungen += paid;
                }
                FTSE.Z_SE_Zahlungen += paid;
            }
        }
    }
    return true;
}

bool TKIVOClosing::InsertInvoiceSales()
{
    return InsertDocumentPaymentRows(
        1, false, false, QStringLiteral("Fehler beim Anlegen der Kassenbuchungen (Rechnung/Einkauf/Gutschrift):"));
}

bool TKIVOClosing::InsertInvoicePayments()
{
    return InsertDocumentPaymentRows(3, false, true,
                                     QStringLiteral("Fehler beim Anlegen der Kassenbuchungen/Zahlart:"));
}

bool TKIVOClosing::InsertCancelledInvoicePayments()
{
    return InsertDocumentPaymentRows(
        20, true, true, QStringLiteral("Fehler beim Anlegen der stornierten Zahlungen (Rechnung/Einkauf/Gutschrift):"));
}

bool TKIVOClosing::InsertInvoiceCancellations()
{
    // Works from the journal alone, without joining the payments, so BSUMME stands in for the
    // amount paid. What is still open is therefore told by POS_TA_ID, as for till receipts, and
    // the period applies to the booking date and not to the payment date.
    for (const qint32 k : {3, 4, 5}) {
        db::Query &q = Source(QStringLiteral("SELECT ") + QString::fromLatin1(kAggregate) +
                              QStringLiteral(" FROM JOURNAL J WHERE J.QUELLE=:QUELLE AND J.QUELLE_SUB<>2 AND "
                                             "J.BEZAHLT_KASSE='Y' AND J.STADIUM=126 AND J.POS_TA_ID=-1 AND "
                                             "J.KASSEN_ID=:KASSEN_ID AND ") +
                              Period(QStringLiteral("J.KBDATUM")) +
                              QStringLiteral(" GROUP BY J.MWST_1, J.MWST_2, J.MWST_3 ORDER BY MIN(J.KBDATUM), "
                                             "J.MWST_1, J.MWST_2, J.MWST_3"));
        q.ParamByName(QStringLiteral("QUELLE")).SetAsInteger(k);
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            KIVOCashierRecord r;
            AddSourceRow(r, q, k == 5 ? -1 : 1, false);
            r.ZSUMME_BAR = r.BSUMME;
            if (!WriteRow(2, k, r, QStringLiteral("Fehler beim Anlegen der Stornobuchungen:")))
                return false;
            WidenIds(q.FieldByName(QStringLiteral("MIN_ID")).AsInteger(),
                     q.FieldByName(QStringLiteral("MAX_ID")).AsInteger());
        }
    }
    return true;
}

// ---- product groups and employees -----------------------------------------------------------------------------------

bool TKIVOClosing::InsertProductGroups()
{
    // Stages below 127 include 126, so cancelled receipts are counted together with the sales.
    // ZAEHLER is the quantity sold and not a number of receipts. The left join keeps lines whose
    // product group has no entry in WARENGRUPPEN; they merely lack a name.
    db::Query &q = Source(
        QStringLiteral("SELECT MIN(J.VRENUM) AS BELEG_VON, MAX(J.VRENUM) AS BELEG_BIS, MIN(J.KBDATUM) AS DATUM_VON, "
                       "MAX(J.KBDATUM) AS DATUM_BIS, P.WARENGRUPPE, MAX(W.NAME) AS WARENGRUPPE_TEXT, J.WAEHRUNG, "
                       "J.ZAHLART, SUM(P.MENGE) AS ZAEHLER, ") +
        lineNet() + QStringLiteral(", ") + lineGross() +
        QStringLiteral(" FROM JOURNALPOS P INNER JOIN JOURNAL J ON J.REC_ID=P.JOURNAL_ID LEFT JOIN WARENGRUPPEN W ON "
                       "W.ID=P.WARENGRUPPE WHERE P.TOP_POS_ID=-1 AND ") +
        QString::fromLatin1(kReceipts) + QStringLiteral(" AND J.STADIUM<127 AND J.STADIUM NOT IN (120,121) AND ") +
        Period(QStringLiteral("J.KBDATUM")) +
        QStringLiteral(" GROUP BY J.WAEHRUNG, J.ZAHLART, P.WARENGRUPPE ORDER BY P.WARENGRUPPE, J.ZAHLART, J.WAEHRUNG"));
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        KIVOCashierRecord r;
        AddSourceRow(r, q, 1, false);
        // A group whose net amount comes to 0.00 gets no row, whatever its quantity: lines of
        // 10.00 and -10.00 are enough. InsertEmployees has no such test and writes a row for every
        // employee found.
        if (round2(r.NSUMME) == 0)
            continue;
        if (!WriteRow(6, 0, r, QStringLiteral("Fehler beim Anlegen der Kassenbuchungen/Warengruppen:")))
            return false;
    }
    return true;
}

bool TKIVOClosing::InsertEmployees()
{
    // Lines with article -100 add to the amounts but not to the quantity: three pieces and one
    // such line give ZAEHLER 3, while the sums cover all four. An employee missing from
    // MITARBEITER still gets a row, without a name.
    db::Query &q = Source(
        QStringLiteral("SELECT MIN(J.VRENUM) AS BELEG_VON, MAX(J.VRENUM) AS BELEG_BIS, MIN(J.KBDATUM) AS DATUM_VON, "
                       "MAX(J.KBDATUM) AS DATUM_BIS, J.MA_ID, MAX(M.ANZEIGE_NAME) AS MA_TEXT, "
                       "SUM(IF(P.ARTIKEL_ID<>-100, P.MENGE, 0)) AS ZAEHLER, ") +
        lineNet() + QStringLiteral(", ") + lineGross() +
        QStringLiteral(" FROM JOURNALPOS P INNER JOIN JOURNAL J ON J.REC_ID=P.JOURNAL_ID LEFT JOIN MITARBEITER M ON "
                       "M.MA_ID=J.MA_ID WHERE P.TOP_POS_ID=-1 AND ") +
        QString::fromLatin1(kReceipts) + QStringLiteral(" AND J.STADIUM<127 AND J.STADIUM NOT IN (120,121) AND ") +
        Period(QStringLiteral("J.KBDATUM")) + QStringLiteral(" GROUP BY J.MA_ID ORDER BY J.MA_ID"));
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        KIVOCashierRecord r;
        AddSourceRow(r, q, 1, false);
        if (!WriteRow(7, 0, r, QStringLiteral("Fehler beim Anlegen der Kassenbuchungen/Mitarbeiter:")))
            return false;
    }
    return true;
}

bool TKIVOClosing::InsertRunRows(qint32 Quelle, bool Employees, const QString &FailText)
{
    // The employee of the payment takes precedence, and that of the document is used when the
    // payment has -1. The same expression goes into the select list, join, grouping and sorting;
    // if one differed, names or runs would no longer match the ids.
    const QString employee = QStringLiteral("IF(Z.MA_ID<>-1, Z.MA_ID, J.MA_ID)");
    for (const qint32 k : {3, 4, 5}) {
        QString sql = QStringLiteral("SELECT J.REC_ID AS JOURNAL_ID, Z.REC_ID AS ZAHLUNG_ID, Z.ZAHLART, J.VRENUM AS "
                                     "BELEG_VON, J.VRENUM AS BELEG_BIS, Z.DATUM AS DATUM_VON, Z.DATUM AS DATUM_BIS, "
                                     "J.WAEHRUNG, ");
        if (Employees)
            sql += employee + QStringLiteral(" AS MA_ID, MAX(M.ANZEIGE_NAME) AS MA_TEXT, SUM(IF(P.ARTIKEL_ID<>-100, "
                                             "P.MENGE, 0)) AS ZAEHLER, ");
        else
            sql += QStringLiteral("P.WARENGRUPPE, MAX(W.NAME) AS WARENGRUPPE_TEXT, SUM(P.MENGE) AS ZAEHLER, ");
        sql += lineNet() + QStringLiteral(", ") + lineGross() +
               QStringLiteral(" FROM JOURNALPOS P INNER JOIN JOURNAL J ON J.REC_ID=P.JOURNAL_ID INNER JOIN ZAHLUNGEN Z "
                              "ON Z.JOURNAL_ID=J.REC_ID AND Z.ZAHLART IN (1,5,6,-6) AND Z.STORNO=0 AND Z.KA_ID=-1 ");
        sql += Employees ? QStringLiteral("LEFT JOIN MITARBEITER M ON M.MA_ID=") + employee
                         : QStringLiteral("LEFT JOIN WARENGRUPPEN W ON W.ID=P.WARENGRUPPE");
        sql += QStringLiteral(" WHERE P.TOP_POS_ID=-1 AND J.QUELLE=:QUELLE AND J.QUELLE_SUB<>2 AND J.BEZAHLT_KASSE='Y' "
                              "AND J.STADIUM<127 AND J.KASSEN_ID=:KASSEN_ID AND ");
        if (!Employees)
            sql += QStringLiteral("J.STADIUM<>120 AND ");
        sql += Period(QStringLiteral("Z.DATUM"));
        // The sorting decides which payment counts as a document's first: by payment id for
        // product groups, but by employee id before payment id for employees. Changing the order
        // would move turnover between payment kinds or employees.
        sql += Employees ? QStringLiteral(" GROUP BY ") + employee + QStringLiteral(", Z.REC_ID ORDER BY ") + employee +
                               QStringLiteral(", J.REC_ID, Z.REC_ID")
                         : QStringLiteral(" GROUP BY J.REC_ID, Z.REC_ID, P.WARENGRUPPE ORDER BY J.REC_ID, Z.REC_ID, "
                                          "P.WARENGRUPPE");
        db::Query &q = Source(sql);
        q.ParamByName(QStringLiteral("QUELLE")).SetAsInteger(k);
        q.Open();

        // A document paid by several payments counts its lines once, with its first payment in this order.
        QHash<qint32, qint32> firstPayment;
        KIVOCashierRecord run;
        bool open = false;
        QString runKey;
        double quantity = 0;
        for (q.First(); !q.Eof(); q.Next()) {
            const qint32 doc = q.FieldByName(QStringLiteral("JOURNAL_ID")).AsInteger();
            const qint32 pay = q.FieldByName(QStringLiteral("ZAHLUNG_ID")).AsInteger();
            const auto seen = firstPayment.constFind(doc);
            // Say document 40 was paid by payments 7 and 8. Payment 7 is noted on its first row
            // and its further rows, one for each product group, pass as well; the rows of payment
            // 8 repeat the same lines and are skipped.
            if (seen == firstPayment.constEnd())
                firstPayment.insert(doc, pay);
            else if (*seen != pay)
                continue;
            // The separator keeps kind 1 with group 12 apart from kind 11 with group 2, which
            // would both read 112 without it.
            const QString key = Employees ? q.FieldByName(QStringLiteral("MA_ID")).AsString()
                                          : q.FieldByName(QStringLiteral("ZAHLART")).AsString() + u'|' +
                                                q.FieldByName(QStringLiteral("WARENGRUPPE")).AsString();
            // Only neighbouring rows with the same key are combined. Product groups arrive in
            // document order, so the keys 1|7, 1|9, 1|7 give three records and not two; employees
            // arrive sorted by their key and form one run each.
            if (open && key != runKey) {
                if (!WriteRow(Quelle, k, run, FailText))
                    return false;
                run = KIVOCashierRecord();
                quantity = 0;
            }
            open = true;
            runKey = key;
            AddSourceRow(run, q, k == 5 ? -1 : 1, false);
            quantity += q.FieldByName(QStringLiteral("ZAEHLER")).AsFloat();
            // A run of one employee can cover payments of several kinds, so no single kind may
            // remain in the record.
            if (Employees) {
                run.ZAHLART = 0;
                run.ZAHLART_KURZ.clear();
            }
        }
        // The loop writes a run when the next one begins, so the last run is still pending here.
        // With an empty result open is still false and nothing is written.
        if (open && quantity != 0 && !WriteRow(Quelle, k, run, FailText))
            return false;
    }
    return true;
}

bool TKIVOClosing::InsertInvoiceProductGroups()
{
    return InsertRunRows(6, false, QStringLiteral("Fehler beim Anlegen der Kassenbuchungen Warengruppen:"));
}

bool TKIVOClosing::InsertInvoiceEmployees()
{
    return InsertRunRows(7, true, QStringLiteral("Fehler beim Anlegen der Kassenbuchungen Mitarbeiter:"));
}

// ---- cash-book rows -------------------------------------------------------------------------------------------------

bool TKIVOClosing::InsertBookingRow(qint32 Quelle, qint32 ZahlungQuelle, const QString &FailText)
{
    // The period is checked against the booking date DATUM, while the dates shown in the row come
    // from ERSTELLT_AM. Cancelled entries are left out altogether, not offset against their
    // counterparts.
    db::Query &q = Source(QStringLiteral("SELECT COUNT(*) AS ANZAHL, MIN(REC_ID) AS MIN_ID, MAX(REC_ID) AS MAX_ID, "
                                         "MIN(ERSTELLT_AM) AS DATUM_VON, MAX(ERSTELLT_AM) AS DATUM_BIS, SUM(BETRAG) AS "
                                         "BSUMME FROM ZAHLUNGEN WHERE QUELLE=:ZQUELLE AND STORNO=0 AND "
                                         "FIBU_KTO=:FIBU_KTO AND KA_ID=-1 AND KASSEN_ID=:KASSEN_ID AND ") +
                          Period(QStringLiteral("DATUM")));
    q.ParamByName(QStringLiteral("ZQUELLE")).SetAsInteger(ZahlungQuelle);
    q.Open();
    // An aggregate without GROUP BY returns one row even if no entry matches, with a count of 0
    // and null sums. The count is therefore tested instead of the end of the result, and having no
    // bookings counts as success.
    if (q.FieldByName(QStringLiteral("ANZAHL")).AsInteger() == 0)
        return true;
    KIVOCashierRecord r;
    AddSourceRow(r, q, 1, false);
    r.HasCount = false;
    r.ZAHLART = 1;
    r.ZAHLART_KURZ = QStringLiteral("Bar");
    // Only manual bookings move cash within the period, so they alone carry a paid amount and
    // enter TotalTransfer below. Entries of 200.00 and -50.00 give 150.00 in both places. The
    // opening balance is recorded in BSUMME without changing a total.
    r.ZSUMME_BAR = Quelle == 11 ? r.BSUMME : 0;
    if (!WriteRow(Quelle, 0, r, FailText))
        return false;
    if (Quelle == 11)
        FSumme.TotalTransfer += round2(r.BSUMME);
    WidenIds(q.FieldByName(QStringLiteral("MIN_ID")).AsInteger(), q.FieldByName(QStringLiteral("MAX_ID")).AsInteger());
    return true;
}

// The first number is the kind of row written, the second the QUELLE value looked up in ZAHLUNGEN;
// the two number ranges are unrelated.
bool TKIVOClosing::InsertManualBookings()
{
    return InsertBookingRow(11, 99, QStringLiteral("Fehler beim Anlegen der manuellen Kassenbuchung:"));
}

bool TKIVOClosing::InsertOpeningBalance()
{
    return InsertBookingRow(12, 0, QStringLiteral("Fehler beim Anlegen des Anfangsbestand:"));
}

// ---- cash count, totals and balances --------------------------------------------------------------------------------

bool TKIVOClosing::InsertCashCount()
{
    // Without a count protocol the step succeeds without a row, and TotalDebit and TotalActual
    // keep their values.
    if (FProtocolId == -1)
        return true;
    db::Query &q = Source(QString::fromLatin1(kCashCount));
    q.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(FProtocolId);
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        KIVOCashierRecord r;
        AddSourceRow(r, q, 1, false);
        r.HasCount = false;
        if (!WriteRow(17, 0, r, QStringLiteral("Fehler beim Anlegen der Kassenzählung:")))
            return false;
        // Opening and closing amounts of the count, kept for InsertCashTotals, which must run
        // later to show them.
        FSumme.TotalDebit += round2(r.NSUMME);
        FSumme.TotalActual += round2(r.BSUMME);
    }
    return true;
}

bool TKIVOClosing::InsertTotals()
{
    // Relies on the sales, cancellation and manual booking steps having filled their totals. With
    // 500.00, -20.00 and 100.00 the row holds these three parts in BSUMME_ and 580.00 in BSUMME.
    FSumme.TotalAll = FSumme.TotalAllCash + FSumme.TotalAllCancel + FSumme.TotalTransfer;
    KIVOCashierRecord r;
    r.HasCount = false;
    r.BSUMME_ = {FSumme.TotalAllCash, FSumme.TotalAllCancel, FSumme.TotalTransfer, 0};
    r.BSUMME = FSumme.TotalAll;
    return WriteRow(18, 0, r, QStringLiteral("Fehler beim Anlegen der Kassensummen:"));
}

bool TKIVOClosing::InsertCashTotals()
{
    // Overwrites the TotalAll of InsertTotals with the cash figure, so the value left in FSumme
    // depends on which of the two steps ran last.
    FSumme.TotalAll = FSumme.TotalCash + FSumme.TotalCashCancel + FSumme.TotalTransfer;
    // The balance is asked for the day that ends at FToDate, not for the whole closing period, and
    // the row shows the same two bounds.
    const QDateTime from = FToDate.addDays(-1);
    // Has to come before StartSaldo and EndSaldoBar are read below, as they return the result of
    // this query.
    FKasse->GetBalancePerDate(FCashAccount, FCashRegisterNumber, from, FToDate);
    KIVOCashierRecord r;
    r.HasCount = false;
    r.BSUMME_ = {FSumme.TotalCash, FSumme.TotalCashCancel, FSumme.TotalTransfer, 0};
    r.BSUMME = FSumme.TotalAll;
    // The net fields serve other purposes in this row: opening count, closing count and starting
    // balance in the slots, the cash balance at the end in NSUMME. They must not be read as tax
    // amounts or summed with other rows.
    r.NSUMME_ = {FSumme.TotalDebit, FSumme.TotalActual, FKasse->StartSaldo(), 0};
    r.NSUMME = FKasse->EndSaldoBar();
    r.DATUM_VON = from;
    r.DATUM_BIS = FToDate;
    return WriteRow(19, 0, r, QStringLiteral("Fehler beim Anlegen der Bar-Kassensummen:"));
}

bool TKIVOClosing::InsertCashBalance()
{
    // With bookings in the old year the balance is taken at the end of the closing period,
    // otherwise at the present moment. The time is read once, so the balance and both dates of the
    // row refer to the same instant.
    const QDateTime date = FHasBookInOldYear ? FToDate : Now();
    FKasse->GetBalance(FCashAccount, FCashRegisterNumber, date);
    KIVOCashierRecord r;
    r.HasCount = false;
    r.DATUM_VON = r.DATUM_BIS = date;
    // Comes from the cash book and not from FSumme, so this row does not depend on the totals
    // gathered by the earlier steps.
    r.BSUMME = FKasse->BarBestand();
    r.WAEHRUNG = FDM.LeitWaehrung();
    return WriteRow(99, 0, r, QStringLiteral("Fehler beim Protokollieren des Kassenbestands:"));
}

} // namespace kivo
