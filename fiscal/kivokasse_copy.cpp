// TKIVOKasse: copies of receipts, the hand-over of the open receipt to a delivery note or an invoice in
// preparation, and the checks of parked receipts.
#include "fiscal/kivokasse.h"

#include "fiscal/kivokasse_p.h"
#include "fiscal/kivokasselog.h"

#include "platform/db/dberror.h"
#include "ui/tools/kivo_tools.h"

#include <algorithm>

namespace kivo {

using namespace kasse;

namespace {

// The whole row is read, not a list of columns, because CopyReceipt carries over whatever it does
// not set itself. A column added to JOURNAL is therefore copied with the source's value unless
// CopyReceipt resets it.
const char *const kCopySourceSql = "SELECT * FROM JOURNAL WHERE REC_ID = :REC_ID";
// TOP_POS_ID=-1 picks the top-level lines. Sub-lines carry the REC_ID of their parent there and
// are fetched per parent with kSubLinesSql. A line whose ARTIKEL_ID is NULL fails the <>
// comparison and is left out as well.
const char *const kCopyLinesSql = "SELECT * FROM JOURNALPOS WHERE JOURNAL_ID=:REC_ID AND TOP_POS_ID=-1 AND ARTIKEL_ID "
                                  "<> -100 ORDER BY POSITION";
const char *const kSubLinesSql = "SELECT * FROM JOURNALPOS WHERE JOURNAL_ID = :JOURNAL_ID AND TOP_POS_ID = :TOP_POS_ID";

// The insert into LIEFERSCHEIN or JOURNAL is built from the columns named here, so a column added
// must exist in both tables or be left out in TransferHeader. MWST_0 to MWST_3 and ZAHLART are not
// copied across but must stay in the list, since TransferHeader and ReadTaxRates read them from
// the open row.
const char *const kTransferHeaderSql = "SELECT\n"
                                       "  J.ADDR_ID,J.LIEF_ADDR_ID,\n"
                                       "  J.VERTRETER_ID,J.GLOBRABATT,\n"
                                       "  J.KLASSE_ID,J.TERMIN,J.PR_EBENE,J.ZAHLART,\n"
                                       "  J.GEWICHT,J.KOST_NETTO,J.WERT_NETTO,J.LOHN,J.WARE,\n"
                                       "  J.ROHGEWINN,J.TKOST,J.MWST_0,J.MWST_1,J.MWST_2,J.MWST_3,\n"
                                       "  J.NSUMME_0,J.NSUMME_1,J.NSUMME_2,J.NSUMME_3,J.NSUMME,\n"
                                       "  J.MSUMME_0,J.MSUMME_1,J.MSUMME_2,J.MSUMME_3,J.MSUMME,\n"
                                       "  J.BSUMME_0,J.BSUMME_1,J.BSUMME_2,J.BSUMME_3,J.BSUMME,\n"
                                       "  J.ATSUMME,J.ATMSUMME,J.PROVIS_WERT,J.WAEHRUNG,J.KURS,\n"
                                       "  J.GEGENKONTO,J.SOLL_STAGE,J.SOLL_SKONTO,J.SOLL_NTAGE,\n"
                                       "  J.SOLL_RATEN,J.SOLL_RATBETR,J.SOLL_RATINTERVALL,J.KUN_NUM,\n"
                                       "  J.KUN_ANREDE,J.KUN_NAME1,J.KUN_NAME2,J.KUN_NAME3,\n"
                                       "  J.KUN_ABTEILUNG,J.KUN_STRASSE,J.KUN_LAND,J.KUN_PLZ,J.KUN_ORT,\n"
                                       "  J.USR1,J.USR2,J.KOPFTEXT,J.FUSSTEXT,J.PROJEKT,\n"
                                       "  J.ORGNUM,J.BEST_NAME,J.BEST_CODE,J.BEST_DATUM,J.INFO,\n"
                                       "  J.FREIGABE1_FLAG,J.PRINT_FLAG,J.BRUTTO_FLAG,\n"
                                       "  J.MWST_FREI_FLAG,J.TRACKINGCODE,J.FIRMA_ID\n"
                                       "FROM\n"
                                       "  JOURNAL J\n"
                                       "WHERE\n"
                                       "   J.REC_ID=:REC_ID";

// Shared by the delivery note and the invoice. The list ends in a comma because each SELECT goes
// on with columns of its own. REC_ID is never inserted, but TransferLines needs it to find the
// serial numbers and sub-lines of the receipt line.
#define KIVO_TRANSFER_LINE_COLUMNS                                                                                     \
    "   REC_ID,PROJEKT_ID, WARENGRUPPE, ARTIKELTYP, ARTIKEL_ID,\n"                                                     \
    "   ADDR_ID, ATRNUM, POSITION, VIEW_POS, LVPOS,\n"                                                                 \
    "   MATCHCODE, ARTNUM, BARCODE, MENGE, LAENGE,\n"                                                                  \
    "   BREITE, HOEHE, GROESSE, DIMENSION, GEWICHT,\n"                                                                 \
    "   ME_EINHEIT, PR_EINHEIT, VPE, EK_PREIS, CALC_FAKTOR,\n"                                                         \
    "   EPREIS, GPREIS, E_RGEWINN, G_RGEWINN, RABATT,\n"                                                               \
    "   RABATT2, RABATT3, E_RABATT_BETRAG, G_RABATT_BETRAG, STEUER_CODE,\n"                                            \
    "   ALTTEIL_PROZ, ALTTEIL_STCODE, PROVIS_PROZ, PROVIS_WERT, NO_RABATT_FLAG,\n"

const char *const kTransferLinesSql =
    "SELECT\n" KIVO_TRANSFER_LINE_COLUMNS "   GEGENKTO, BEZEICHNUNG, BEZEICHNUNG_LAND, KURZBEZEICHNUNG, "
    "KURZBEZEICHNUNG_LAND,\n"
    "   SN_FLAG, ALTTEIL_FLAG,BRUTTO_FLAG,ME_CODE\n"
    "FROM\n"
    "   JOURNALPOS\n"
    "WHERE\n"
    "   JOURNAL_ID = :JOURNAL_ID\n"
    "AND\n"
    "   TOP_POS_ID = :TOP_POS_ID";
// The same lines for an invoice in preparation (which keeps no short texts or unit codes, but the booked flag).
const char *const kInvoiceLinesSql =
    "SELECT\n" KIVO_TRANSFER_LINE_COLUMNS "   GEGENKTO, BEZEICHNUNG, BEZEICHNUNG_LAND,\n"
    "   SN_FLAG, ALTTEIL_FLAG,BRUTTO_FLAG,GEBUCHT\n"
    "FROM\n"
    "   JOURNALPOS\n"
    "WHERE\n"
    "   JOURNAL_ID = :JOURNAL_ID\n"
    "AND\n"
    "   TOP_POS_ID = :TOP_POS_ID";

const char *const kDeliveryWeightSql = "UPDATE LIEFERSCHEIN SET GEWICHT=:GEWICHT\nWHERE REC_ID=:REC_ID";
const char *const kInvoiceWeightSql = "UPDATE JOURNAL SET GEWICHT=:GEWICHT WHERE REC_ID=:REC_ID";
// The serial numbers are found through the JOURNALPOS_SERNUM rows of the receipt line, so this has
// to run before kDeleteMovedSerialsSql removes those rows. Afterwards the join would match nothing
// and the status would stay as it was.
const char *const kDeliveredSerialsSql =
    "UPDATE ARTIKEL_SERNUM SER INNER JOIN JOURNALPOS_SERNUM JS ON JS.ARTIKEL_ID=SER.ARTIKEL_ID AND "
    "JS.SNUM_ID=SER.SNUM_ID SET SER.STATUS='VK_LIEF', SER.MANUELL=0 WHERE JS.ARTIKEL_ID=:ARTIKEL_ID AND "
    "JS.QUELLE=:QUELLE AND JS.JOURNAL_ID=:JOURNAL_ID AND JS.JOURNALPOS_ID=:JOURNALPOS_ID";
const char *const kDeleteMovedSerialsSql = "DELETE FROM JOURNALPOS_SERNUM\nWHERE QUELLE=:QUELLE\nAND JOURNAL_ID = "
                                           ":JOURNAL_ID\nAND JOURNALPOS_ID = :JOURNALPOS_ID";
// There is no filter on TOP_POS_ID, so components copied as sub-lines are found too. The type
// filter passes over their parent of type S, and ARTIKEL_ID > -1 passes over lines with a negative
// article id.
const char *const kDeliveryStockSql = "SELECT ARTIKEL_ID, MENGE FROM LIEFERSCHEIN_POS WHERE ARTIKELTYP IN('N','P') "
                                      "AND ARTIKEL_ID > -1 AND LIEFERSCHEIN_ID=:LIEFERSCHEIN_ID";

const char *const kTransferSql =
    "UPDATE JOURNAL SET\n"
    "VRENUM=:VRENUM,RDATUM=:RDATUM,QUELLE=:QUELLE,QUELLE_SUB=:QUELLE_SUB,FREIGABE1_FLAG=:FREIGABE1_FLAG,\n"
    "STADIUM=:STADIUM,ZAHLART=:ZAHLART,GEGEBEN=:GEGEBEN,KBDATUM=:KBDATUM,\n"
    "FIRMA_ID=:FIRMA_ID,TERM_ID=:TERM_ID,STORNO_INFO=:STORNO_INFO,\n"
    "KASSEN_ID=:KASSEN_ID, FOLGENR=:FOLGENR, VLSNUM=:VLSNUM, LDATUM=:LDATUM \n"
    "WHERE REC_ID=:REC_ID";

// Unlike the list for top-level lines this one has no REC_ID, no link to a parent and no document
// number, so CopyPositions can build its insert without excluding a column first. Each column must
// exist in both LIEFERSCHEIN_POS and JOURNALPOS, because either can be source or target. The list
// ends without a comma, as FROM follows directly.
#define KIVO_SUB_LINE_COLUMNS                                                                                          \
    "   PROJEKT_ID, WARENGRUPPE, ARTIKELTYP, ARTIKEL_ID,\n"                                                            \
    "   ADDR_ID, ATRNUM, POSITION, VIEW_POS, LVPOS,\n"                                                                 \
    "   MATCHCODE, ARTNUM, BARCODE, MENGE, LAENGE,\n"                                                                  \
    "   BREITE, HOEHE, GROESSE, DIMENSION, GEWICHT,\n"                                                                 \
    "   ME_EINHEIT, PR_EINHEIT, VPE, EK_PREIS, CALC_FAKTOR,\n"                                                         \
    "   EPREIS, GPREIS, E_RGEWINN, G_RGEWINN, RABATT,\n"                                                               \
    "   RABATT2, RABATT3, E_RABATT_BETRAG, G_RABATT_BETRAG, STEUER_CODE,\n"                                            \
    "   ALTTEIL_PROZ, ALTTEIL_STCODE, PROVIS_PROZ, PROVIS_WERT, GEBUCHT,NO_RABATT_FLAG,\n"                             \
    "   GEGENKTO, BEZEICHNUNG, BEZEICHNUNG_LAND, SN_FLAG, ALTTEIL_FLAG,BRUTTO_FLAG,BEZ_FEST_FLAG\n"

// The header id is called :ID here and in kSubFromJournalSql, although the columns differ, so
// CopyPositions can bind its parameters without knowing which of the two it chose.
const char *const kSubFromDeliverySql = "SELECT\n" KIVO_SUB_LINE_COLUMNS "FROM LIEFERSCHEIN_POS WHERE\n"
                                        "   LIEFERSCHEIN_ID = :ID\nAND\n   TOP_POS_ID = :TOP_POS_ID";
const char *const kSubFromJournalSql = "SELECT\n" KIVO_SUB_LINE_COLUMNS "FROM JOURNALPOS WHERE\n"
                                       "   JOURNAL_ID = :ID\nAND\n   TOP_POS_ID = :TOP_POS_ID";

const char *const kSerialsOfLineSql = "SELECT\n  QUELLE,JOURNAL_ID,JOURNALPOS_ID,ARTIKEL_ID,SNUM_ID\nFROM\n"
                                      "  JOURNALPOS_SERNUM\nWHERE\n  QUELLE=:QUELLE\nAND\n  JOURNAL_ID=:JOURNAL_ID\n"
                                      "AND\n  JOURNALPOS_ID=:JOURNALPOS_ID";
const char *const kInsertSerialSql = "INSERT INTO JOURNALPOS_SERNUM SET\n  QUELLE=:QUELLE,\n  JOURNAL_ID=:JOURNAL_ID,\n"
                                     "  JOURNALPOS_ID=:JOURNALPOS_ID,\n  ARTIKEL_ID=:ARTIKEL_ID,\n  SNUM_ID=:SNUM_ID";

const char *const kDeliveryTextSql = "SELECT NAME, TEXT_LANG FROM LIEFERARTEN WHERE REC_ID=:REC_ID";
const char *const kShortNameSql = "SELECT KURZNAME FROM ARTIKEL WHERE REC_ID =:ID";

// A customer whose KUN_ZAHLART is negative or NULL gives no row, which GetCustomerPayment treats
// just like an unknown customer.
const char *const kCustomerPaymentSql =
    "SELECT KUN_ZAHLART, KUN_LIEFART, MWST_FREI_FLAG FROM ADRESSEN\nWHERE REC_ID= :REC_ID\nAND KUN_ZAHLART>-1";
const char *const kReceiptStateSql = "SELECT TERM_ID,QUELLE FROM JOURNAL WHERE REC_ID=:REC_ID";
const char *const kReceiptExistsSql = "SELECT REC_ID FROM JOURNAL WHERE REC_ID=:REC_ID";
const char *const kLineStateSql = "SELECT QUELLE FROM JOURNALPOS WHERE REC_ID=:REC_ID";
// the lines in their order, two lines on one place in the order they were made in
const char *const kPositionsSql = "SELECT REC_ID, POSITION FROM JOURNALPOS WHERE JOURNAL_ID=:JOURNAL_ID AND "
                                  "TOP_POS_ID=-1 ORDER BY POSITION, REC_ID";

// No filter on TOP_POS_ID: sub-lines change customer and state together with their parents.
const char *const kInvoiceLinesOutsideDeSql =
    "UPDATE JOURNALPOS SET \nADDR_ID= :ADDR_ID \n,QUELLE= :QUELLE \n,QUELLE_SUB=0 \nWHERE JOURNAL_ID= :JOURNAL_ID";

// The kind CopyPositions knows a delivery note's lines by (besides QUELLE 2).
constexpr qint32 kDeliveryPositions = 12;

// Continues the assignment list that BuildInsertSQL leaves in the statement, which is why each
// text passed in starts with a comma. The SQL text is replaced as a whole, so callers bind their
// parameters after this call, not before.
void appendLines(db::Sql &s, const QStringList &more)
{
    QStringList l = s.SQL().Lines();
    l << more;
    s.SQL().SetText(l.join(u'\n'));
}

} // namespace

// ---- CopyReceipt ------------------------------------------------------------------------------------------------

qint32 TKIVOKasse::CopyReceipt(qint32 JournalID, const QString &CashRegisterNumber, bool KeepCustomer)
{
    // Both guards are declared before the transaction, so on leaving the method they are destroyed
    // after it, also when an exception passes through.
    WorkEnd endSub{FSubQuery.get(), FUniSQL.get()};
    WorkEnd endQuery{FQuery.get(), nullptr};
    db::Query &src = *FSubQuery;
    setSql(src, kCopySourceSql);
    src.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(JournalID);
    src.Open();
    // Left before the transaction starts: an unknown receipt gives 0 and nothing has been written.
    if (src.RecordCount() != 1)
        return 0;

    // Header, lines, sub-lines and sums belong to one transaction. The commit comes after
    // CalculateInvoice, so an exception on the way skips it and no half-made copy is committed.
    db::Transaction tx(Connection());
    // 2. the header: edited in memory and appended, so every other column keeps the source's value. A copy starts
    // without the links of its source to a cancellation or a transfer.
    const QDateTime now = QDateTime::currentDateTime();
    const TKIVOSettings &user = FDM.Clients->Settings;
    // The edits are made on an in-memory copy of the source row. The query itself has to stay
    // open, because AppendRecords adds the finished row through it and the new key is read from it
    // afterwards.
    FVirtualTable.CopyFrom(src, true);
    FVirtualTable.First();
    FVirtualTable.Edit();
    // Each column set below would otherwise keep the source's value. REC_ID is set to null so that
    // the copy gets a key of its own instead of the source's. CashRegisterNumber is text, and
    // toInt() turns text that is no number into 0.
    const auto set = [&](const char *name, const QVariant &v) {
        FVirtualTable.FieldByName(QString::fromLatin1(name)).SetValue(v);
    };
    set("TERM_ID", CashRegisterNumber.toInt());
    set("KASSEN_ID", CashRegisterNumber.toInt());
    set("MA_ID", user.ActiveUserId);
    set("QUELLE", quOffen);
    set("REC_ID", QVariant());
    set("POS_TA_ID", -1);
    set("VRENUM", QString());
    set("ERSTELLT", now);
    set("ERST_NAME", user.ActiveUserName);
    // These become null rather than empty or zero: a copy has not been changed or booked yet, so
    // it must not show the editor or the dates of its source.
    for (const char *n : {"GEAEND", "GEAEND_NAME", "KBDATUM", "PROJEKT", "AUTOZAHLDAT"})
        set(n, QVariant());
    set("RDATUM", now);
    set("STADIUM", stKopie);
    set("GEGEBEN", 0.0);
    set("HASHSUM", QStringLiteral("$$"));
    set("STORNO_ID", -1);
    set("STORNO_INFO", QVariant());
    set("REFVRNUM", QVariant());
    set("REFRDATUM", QVariant());
    set("FOLGENR", -1);
    set("VLSNUM", QVariant());
    set("SIG_AUSGEFALLEN", QStringLiteral("N"));
    // Without the customer the copy becomes a plain cash sale under ADDR_ID -2. With KeepCustomer,
    // ADDR_ID and the KUN_ columns stay as the source had them.
    if (!KeepCustomer) {
        set("ADDR_ID", -2);
        set("KUN_NAME1", QStringLiteral("Barverkauf"));
        // The address is stored in the receipt itself, so changing ADDR_ID is not enough: without
        // this loop the former customer's street and town would still stand below "Barverkauf".
        for (const char *n : {"KUN_NUM", "KUN_ANREDE", "KUN_STRASSE", "KUN_LAND", "KUN_PLZ", "KUN_ORT", "KUN_NAME2",
                              "KUN_NAME3", "KUN_ABTEILUNG"})
            set(n, QString());
    }
    FVirtualTable.Post();
    // Anything but exactly one appended row raises an error, which leaves the method before a line
    // is copied and before the commit.
    if (db::AppendRecords(FVirtualTable, src) != 1)
        throw db::DbError(QStringLiteral("Der Beleg konnte nicht kopiert werden."));
    const qint32 newId = src.FieldByName(QStringLiteral("REC_ID")).AsInteger();
    FVirtualTable.Close();
    // Both ids now name the copy. CalculateInvoice below works on FRecordId, so it has to be
    // switched before the sums are made. It stays switched after the return: whoever still needs
    // the source must have kept its id.
    FLastInsertId = newId;
    FRecordId = newId;

    // 3. and 4. the lines (receipt discounts left out) with their sub-lines; all of them open again, so that booking
    // the copy moves the stock of its components too
    db::Query &lines = *FQuery;
    db::Sql &s = *FUniSQL;
    setSql(lines, kCopyLinesSql);
    lines.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(JournalID);
    lines.Open();
    for (lines.First(); !lines.Eof(); lines.Next()) {
        // These columns are taken out of the column-by-column copy because they must not carry the
        // source's values. REC_ID is assigned by the table, and the others are added again by
        // appendLines. Leaving one in would name the column twice in the insert.
        for (const char *n : {"REC_ID", "QUELLE", "VRENUM", "JOURNAL_ID", "JOURNAL_SRC", "GEBUCHT"})
            SetWithoutQueryField(QString::fromLatin1(n));
        // The statement is built anew for each line, as the sub-lines below use the same FUniSQL
        // with a different text.
        BuildInsertSQL(lines, s, QStringLiteral("JOURNALPOS"));
        appendLines(s, {QStringLiteral(",QUELLE=:QUELLE,VRENUM=:VRENUM,JOURNAL_ID=:JOURNAL_ID,JOURNAL_SRC=:JOURNAL_SRC,"
                                       "GEBUCHT='N' ")});
        s.ParamByName(QStringLiteral("QUELLE")).SetAsInteger(quOffen);
        s.ParamByName(QStringLiteral("VRENUM")).SetAsString(QString());
        s.ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(newId);
        s.ParamByName(QStringLiteral("JOURNAL_SRC")).SetAsInteger(-1);
        s.Execute();
        // Has to be read at once: the inserts of the sub-lines run on the same statement and would
        // replace the id, while all of them need this one as their parent.
        const qint32 newLine = qint32(s.LastInsertId());
        // Lines of type S are the ones with sub-lines to follow. Without a new line id there is no
        // parent to attach them to, so the loop goes on with the next line.
        if (lines.FieldByName(QStringLiteral("ARTIKELTYP")).AsString() != u"S" || newLine <= 0)
            continue;
        // FQuery is in the middle of the line loop and FSubQuery still holds the source header, so
        // the sub-lines are read with the third query.
        db::Query &sub = *FProcedureQuery;
        setSql(sub, kSubLinesSql);
        sub.ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(JournalID);
        sub.ParamByName(QStringLiteral("TOP_POS_ID"))
            .SetAsInteger(lines.FieldByName(QStringLiteral("REC_ID")).AsInteger());
        sub.Open();
        for (sub.First(); !sub.Eof(); sub.Next()) {
            for (const char *n : {"JOURNAL_ID", "QUELLE", "QUELLE_SUB", "REC_ID", "VRENUM", "VIEW_POS", "POSITION",
                                  "TOP_POS_ID", "GEBUCHT"})
                SetWithoutQueryField(QString::fromLatin1(n));
            BuildInsertSQL(sub, s, QStringLiteral("JOURNALPOS"));
            appendLines(s, {QStringLiteral(",JOURNAL_ID=:JOURNAL_ID"), QStringLiteral(",VRENUM=:VRENUM"),
                            QStringLiteral(",QUELLE=:QUELLE"), QStringLiteral(",QUELLE_SUB=2"),
                            QStringLiteral(",TOP_POS_ID=:TOP_POS_ID"), QStringLiteral(",GEBUCHT='N'")});
            s.ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(newId);
            s.ParamByName(QStringLiteral("VRENUM")).SetAsString(QString());
            s.ParamByName(QStringLiteral("QUELLE")).SetAsInteger(quOffen);
            s.ParamByName(QStringLiteral("TOP_POS_ID")).SetAsInteger(newLine);
            s.Execute();
        }
        sub.Close();
    }

    // 5. the sums of the copy
    FWithoutTax = false;
    CalculateInvoice(true);
    tx.Commit();
    return newId;
}

// ---- helpers of the hand-over ------------------------------------------------------------------------------------

void TKIVOKasse::ReadTaxRates(db::DataSet &Header)
{
    // FOldTax holds the rates the receipt was priced with, FNewTax those for the current customer.
    // Both are indexed by tax code 0 to 3, and RecalcPositionPrices compares them to see whether
    // gross prices have to change. TransferHeader calls this while its header row is open and
    // before any line is handled.
    for (int c = 0; c < 4; ++c)
        FOldTax[size_t(c)] = Header.FieldByName(QStringLiteral("MWST_%1").arg(c)).AsFloat();
    // SetTax selects the rates for the customer, so it has to come before the four values are
    // read.
    FKIVOTax->SetTax(FCustomerId, -1, -1);
    FNewTax = {FKIVOTax->TaxValue0(), FKIVOTax->TaxValue1(), FKIVOTax->TaxValue2(), FKIVOTax->TaxValue3()};
}

void TKIVOKasse::RecalcPositionPrices(db::DataSet &Lines, db::Sql &Statement)
{
    // Moves a gross price from the old VAT rate to the new one by way of the net price, then works
    // out the total again. With rates 19 and 7, EPREIS 11.90, quantity 2, RABATT 10 and PR_EINHEIT
    // 1: net 10.00, new EPREIS 10.70, total 21.40, less 10 percent gives GPREIS 19.26. G_RGEWINN
    // becomes 2.14 and E_RGEWINN 1.07.
    const auto lf = [&](const char *n) { return Lines.FieldByName(QString::fromLatin1(n)).AsFloat(); };
    double eprice = lf("EPREIS"), gprice = lf("GPREIS"), eprofit = lf("E_RGEWINN"), gprofit = lf("G_RGEWINN");
    // All four rates are compared at once, so one changed rate sends each gross line through the
    // calculation, even a line with another tax code. With equal rates the stored prices are
    // passed on untouched and no rounding takes place.
    if (FOldTax != FNewTax) {
        const int decimals = FDM.Clients->GetRegValue(QStringLiteral("MAIN\\BELEGE"),
                                                      QStringLiteral("VK_EP_NACHKOMMASTELLEN"), qint32(2));
        // The code is used as an index into the four rates. Values outside the range are pulled to
        // its ends, so -1 reads rate 0 and 7 reads rate 3 instead of memory beyond the array.
        const size_t c = size_t(std::clamp(Lines.FieldByName(QStringLiteral("STEUER_CODE")).AsInteger(), 0, 3));
        const double quantity = lf("MENGE");
        // The net price is kept unrounded and in long double. Rounding happens once, on the new
        // gross price, so that no cent is lost in between.
        const long double net = (long double)eprice / (FOldTax[c] + 100) * 100;
        eprice = double(tools::RoundToDecimals((FNewTax[c] + 100) / 100.0L * net, decimals));
        double total = quantity * eprice;
        const double unit = lf("PR_EINHEIT");
        // PR_EINHEIT is the quantity the price stands for: 250 pieces at 4.00 per 100 make 1000.00
        // / 100 = 10.00. The value 0 is treated like 1, which also avoids a division by zero.
        if (unit != 1 && unit != 0)
            total /= unit;
        // The discount applies when NO_RABATT_FLAG is exactly N. With any other content, an empty
        // flag included, the total stays undiscounted.
        if (lf("RABATT") != 0 && Lines.FieldByName(QStringLiteral("NO_RABATT_FLAG")).AsString() == u"N")
            total = total - lf("RABATT") * total / 100;
        gprice = double(tools::RoundToDecimals(total, 2));
        gprofit = double(tools::RoundToDecimals((long double)quantity * eprice - gprice, 2));
        // A line of quantity 0 has no unit profit.
        eprofit = quantity == 0 ? 0 : double(tools::RoundToDecimals(gprofit / quantity, decimals));
    }
    // Reached with or without a recalculation, so the statement must already contain these four
    // parameters. TransferLines adds them before it calls BindLinePrices.
    Statement.ParamByName(QStringLiteral("EPREIS")).SetAsFloat(eprice);
    Statement.ParamByName(QStringLiteral("GPREIS")).SetAsFloat(gprice);
    Statement.ParamByName(QStringLiteral("E_RGEWINN")).SetAsFloat(eprofit);
    Statement.ParamByName(QStringLiteral("G_RGEWINN")).SetAsFloat(gprofit);
}

void TKIVOKasse::BindLinePrices(db::DataSet &Lines, db::Sql &Statement)
{
    // A gross price contains VAT and depends on the customer's rates, so it may need
    // recalculating. A net price does not, and the receipt's four values are bound as they stand.
    if (Lines.FieldByName(QStringLiteral("BRUTTO_FLAG")).AsString() == u"Y") {
        RecalcPositionPrices(Lines, Statement);
    } else {
        for (const char *n : {"EPREIS", "GPREIS", "E_RGEWINN", "G_RGEWINN"})
            Statement.ParamByName(QString::fromLatin1(n))
                .SetAsFloat(Lines.FieldByName(QString::fromLatin1(n)).AsFloat());
    }
}

void TKIVOKasse::GetDeliveryText(qint32 DeliveryId)
{
    // Emptied first, so that an unknown delivery type leaves both texts empty instead of showing
    // those of the document handled before.
    FDeliveryName.clear();
    FDeliveryLongText.clear();
    db::Query &q = *FProcedureQuery;
    setSql(q, kDeliveryTextSql);
    q.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(DeliveryId);
    q.Open();
    if (q.RecordCount() == 1) {
        FDeliveryName = q.FieldByName(QStringLiteral("NAME")).AsString();
        FDeliveryLongText = q.FieldByName(QStringLiteral("TEXT_LANG")).AsString();
    }
    q.Close();
}

void TKIVOKasse::GetArticleShortName(qint32 ArticleId, QString &ShortName)
{
    // An empty result tells the caller that there is no article or no short name, and
    // TransferLines then falls back to the description. A query of its own is used because the
    // caller is in the middle of reading the receipt lines.
    ShortName.clear();
    auto q = FDM.GetQuery();
    setSql(*q, kShortNameSql);
    q->ParamByName(QStringLiteral("ID")).SetAsInteger(ArticleId);
    q->Open();
    if (!q->IsEmpty())
        ShortName = q->FieldByName(QStringLiteral("KURZNAME")).AsString();
}

void TKIVOKasse::CopySerialNumbers(qint32 LineId, qint32 SourceQuelle, qint32 TargetQuelle)
{
    // The source is addressed by FRecordId and LineId, the target by FLastInsertId and
    // FLastInsertPosId, so the new line must have been inserted before this runs. For an invoice
    // both QUELLE values are quOffen, and the document and line ids alone keep the old and new
    // rows apart.
    auto q = FDM.GetQuery();
    setSql(*q, kSerialsOfLineSql);
    q->ParamByName(QStringLiteral("QUELLE")).SetAsInteger(SourceQuelle);
    q->ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(FRecordId);
    q->ParamByName(QStringLiteral("JOURNALPOS_ID")).SetAsInteger(LineId);
    q->Open();
    db::Sql ins(&Connection());
    setSql(ins, kInsertSerialSql);
    for (q->First(); !q->Eof(); q->Next()) {
        ins.ParamByName(QStringLiteral("QUELLE")).SetAsInteger(TargetQuelle);
        ins.ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(FLastInsertId);
        ins.ParamByName(QStringLiteral("JOURNALPOS_ID")).SetAsInteger(FLastInsertPosId);
        ins.ParamByName(QStringLiteral("ARTIKEL_ID"))
            .SetAsInteger(q->FieldByName(QStringLiteral("ARTIKEL_ID")).AsInteger());
        ins.ParamByName(QStringLiteral("SNUM_ID")).SetAsInteger(q->FieldByName(QStringLiteral("SNUM_ID")).AsInteger());
        ins.Execute();
    }
}

void TKIVOKasse::RunLineSerialSql(const char *Sql, qint32 ArticleId, qint32 LineId)
{
    db::Sql sn(&Connection());
    setSql(sn, Sql);
    // Of the two statements run through here, the one that deletes has no :ARTIKEL_ID, so the
    // parameter is bound after a look at the text.
    if (sn.SQL().Text().contains(QStringLiteral(":ARTIKEL_ID")))
        sn.ParamByName(QStringLiteral("ARTIKEL_ID")).SetAsInteger(ArticleId);
    // Both statements work on the rows of the receipt, never on those of the new document. The
    // rows just copied to an invoice have the same QUELLE, but another JOURNAL_ID, and so are
    // spared by the delete.
    sn.ParamByName(QStringLiteral("QUELLE")).SetAsInteger(quOffen);
    sn.ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(FRecordId);
    sn.ParamByName(QStringLiteral("JOURNALPOS_ID")).SetAsInteger(LineId);
    sn.Execute();
}

void TKIVOKasse::CopyPositions(qint32 ParentId, qint32 SourceKind, qint32 TargetKind)
{
    // Copies the sub-lines of one parent. ParentId is the old line in document FRecordId; the
    // copies go to document FLastInsertId below line FLastInsertPosId. All three members must be
    // set before the call. The method uses FSubQuery and a statement of its own, so the loop in
    // TransferLines over FQuery is not disturbed.
    db::Query &sub = *FSubQuery;
    setSql(sub,
           SourceKind == quLieferschein || SourceKind == kDeliveryPositions ? kSubFromDeliverySql : kSubFromJournalSql);
    sub.ParamByName(QStringLiteral("ID")).SetAsInteger(FRecordId);
    sub.ParamByName(QStringLiteral("TOP_POS_ID")).SetAsInteger(ParentId);
    sub.Open();
    db::Sql s(&Connection());
    // Any target kind other than the two for a delivery note writes to JOURNALPOS. The invoice
    // passes quOffen and takes that way.
    const bool toDelivery = TargetKind == quLieferschein || TargetKind == kDeliveryPositions;
    for (sub.First(); !sub.Eof(); sub.Next()) {
        // Prices are copied unchanged here: sub-lines do not pass through BindLinePrices.
        BuildInsertSQL(sub, s, toDelivery ? QStringLiteral("LIEFERSCHEIN_POS") : QStringLiteral("JOURNALPOS"));
        if (toDelivery) {
            appendLines(s, {QStringLiteral(",LIEFERSCHEIN_ID=:LIEFERSCHEIN_ID"),
                            QStringLiteral(",TOP_POS_ID=:TOP_POS_ID"), QStringLiteral(",VLSNUM=:VLSNUM")});
            s.ParamByName(QStringLiteral("LIEFERSCHEIN_ID")).SetAsInteger(FLastInsertId);
            s.ParamByName(QStringLiteral("VLSNUM")).SetAsString(FRecordNumber);
        } else {
            appendLines(s, {QStringLiteral(",JOURNAL_ID=:JOURNAL_ID"), QStringLiteral(",VRENUM=:VRENUM"),
                            QStringLiteral(",QUELLE=:QUELLE"), QStringLiteral(",QUELLE_SUB=:QUELLE_SUB"),
                            QStringLiteral(",TOP_POS_ID=:TOP_POS_ID")});
            s.ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(FLastInsertId);
            s.ParamByName(QStringLiteral("VRENUM")).SetAsString(FRecordNumber);
            s.ParamByName(QStringLiteral("QUELLE")).SetAsInteger(quOffen);
            s.ParamByName(QStringLiteral("QUELLE_SUB")).SetAsInteger(qsRechnung);
        }
        s.ParamByName(QStringLiteral("TOP_POS_ID")).SetAsInteger(FLastInsertPosId);
        s.Execute();
    }
    sub.Close();
}

// ---- the hand-over to a delivery note or an invoice in preparation -----------------------------------------------

// What tells the two targets of a hand-over apart: their tables, number range, line texts and codes.
struct TKIVOKasse::TTransfer
{
    // The two descriptions, delivery and invoice, are filled by position, so a new member has to
    // be added at the same place in both.
    bool Delivery;      // the delivery note (else the invoice in preparation)
    qint32 NumberRange; // of "MAIN\NUMBERS"
    QString Table, LineTable;
    QString ParentColumn;       // the lines' link to the new header
    QString NumberColumn;       // the new document's number, on its header and lines
    const char *LinesSql;       // the receipt's top-level lines, with the columns the target keeps
    // Together with LinesSql this decides the insert: each selected column that is not named here
    // must exist in LineTable. The four price columns are named because they are bound separately
    // for the customer's VAT rates.
    QStringList LineColumnsOut; // line columns not copied as they stand
    const char *WeightSql;
    qint32 SerialQuelle;  // the QUELLE of the serial numbers on the new lines
    qint32 PositionsKind; // the target kind of CopyPositions
};

// 1. the receipt's sums (with VAT, whatever WithoutTax asks of the invoice later)
void TKIVOKasse::TransferSums(const TTransfer &T)
{
    // The caller's wish is saved, since the receipt itself has to be summed with VAT first. For an
    // invoice it is put back for the last step of CopyCashToDocument, while a delivery note
    // continues with the flag off.
    const bool withoutTax = FWithoutTax;
    FWithoutTax = false;
    // Must come before the header is copied, because kTransferHeaderSql reads the net, VAT and
    // gross sums from the receipt's row.
    CalculateInvoice(true);
    FWithoutTax = T.Delivery ? false : withoutTax;
}

// 2. to 5. the new document's header (a receipt not found hands nothing over); 6. a delivery note's extra data
void TKIVOKasse::TransferHeader(const TTransfer &T)
{
    db::Query &head = *FQuery;
    db::Sql &s = *FUniSQL;
    setSql(head, kTransferHeaderSql);
    head.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(FRecordId);
    head.Open();
    // Checked before a number is drawn, so a receipt that cannot be found uses up no document
    // number.
    if (head.RecordCount() != 1)
        throw db::Abort{};
    FRecordNumber = FDM.Clients->IncrementStringNumberRange(T.NumberRange, kMainNumbers, QString(), -1);
    // Left out of the insert but still readable in the open row, from which the payment and the
    // old VAT rates are taken below.
    for (const char *n : {"MWST_0", "MWST_1", "MWST_2", "MWST_3", "ZAHLART", "FIRMA_ID"})
        SetWithoutQueryField(QString::fromLatin1(n));
    BuildInsertSQL(head, s, T.Table);
    // Without the customer's own terms the payment type comes from the receipt. Otherwise
    // FPaymentId and FDeliveryId are used as they already stand; GetCustomerPayment is one place
    // that fills them.
    if (!FUseCustomerPayment) {
        FPaymentId = head.FieldByName(QStringLiteral("ZAHLART")).AsInteger();
        if (T.Delivery)
            FDeliveryId = FDM.LieferartId();
    }
    ReadTaxRates(head);
    const TKIVOSettings &user = FDM.Clients->Settings;
    const QDateTime now = QDateTime::currentDateTime();
    QStringList more;
    // Turns each name into an assignment with a parameter of the same name, LDATUM into
    // ",LDATUM=:LDATUM". Each name added in a branch therefore needs a binding further down under
    // the same condition.
    const auto add = [&](std::initializer_list<const char *> names) {
        for (const char *n : names)
            more << QStringLiteral(",%1=:%1").arg(QString::fromLatin1(n));
    };
    if (T.Delivery) {
        // The names and texts of payment and delivery are stored in the note itself, so they are
        // fetched here, once both ids are settled, and bound further down.
        GetPaidText(FPaymentId);
        GetDeliveryText(FDeliveryId);
        add({"MA_ID", "TERM_ID", "VLSNUM", "LDATUM", "ERSTELLT", "ERST_NAME"});
        more << QStringLiteral(",EDI_FLAG='N'");
        add({"FIRMA_ID", "LIEFART", "LIEFART_NAME", "LIEFART_LANG", "ZAHLART", "ZAHLART_NAME", "ZAHLART_KURZ",
             "ZAHLART_LANG", "MWST_0", "MWST_1", "MWST_2", "MWST_3"});
    } else {
        add({"MA_ID", "TERM_ID", "VRENUM", "RDATUM", "ERSTELLT", "ERST_NAME", "LIEFART", "ZAHLART", "MWST_0", "MWST_1",
             "MWST_2", "MWST_3"});
        more << QStringLiteral(",QUELLE=%1").arg(qint32(quOffen))
             << QStringLiteral(",QUELLE_SUB=%1").arg(qint32(qsRechnung));
    }
    appendLines(s, more);
    s.ParamByName(QStringLiteral("MA_ID")).SetAsInteger(user.ActiveUserId);
    s.ParamByName(QStringLiteral("TERM_ID")).SetAsInteger(0);
    s.ParamByName(T.NumberColumn).SetAsString(FRecordNumber);
    s.ParamByName(QStringLiteral("ERST_NAME")).SetAsString(user.ActiveUserName);
    s.ParamByName(QStringLiteral("LIEFART")).SetAsInteger(FDeliveryId);
    s.ParamByName(QStringLiteral("ZAHLART")).SetAsInteger(FPaymentId);
    for (int c = 0; c < 4; ++c)
        s.ParamByName(QStringLiteral("MWST_%1").arg(c)).SetAsFloat(FNewTax[size_t(c)]);
    if (T.Delivery) {
        // A delivery note stores the plain date in LDATUM and ERSTELLT, whereas the invoice stores
        // date and time.
        s.ParamByName(QStringLiteral("LDATUM")).SetAsDate(now.date());
        s.ParamByName(QStringLiteral("ERSTELLT")).SetAsDate(now.date());
        s.ParamByName(QStringLiteral("FIRMA_ID")).SetAsInteger(FDM.GetCompanyId());
        s.ParamByName(QStringLiteral("LIEFART_NAME")).SetAsString(FDeliveryName);
        s.ParamByName(QStringLiteral("LIEFART_LANG")).SetAsString(FDeliveryLongText);
        s.ParamByName(QStringLiteral("ZAHLART_NAME")).SetAsString(FPayName);
        s.ParamByName(QStringLiteral("ZAHLART_KURZ")).SetAsString(FPayText);
        s.ParamByName(QStringLiteral("ZAHLART_LANG")).SetAsString(FPayLongText);
    } else {
        s.ParamByName(QStringLiteral("RDATUM")).SetAsDateTime(now);
        s.ParamByName(QStringLiteral("ERSTELLT")).SetAsDateTime(now);
    }
    s.Execute();
    // The key all later steps rely on: the lines, the serial numbers, the weight, the stock
    // movement and the link in the receipt.
    FLastInsertId = qint32(s.LastInsertId());
    head.Close();
    if (T.Delivery)
        FDM.SchreibeZusatzdaten(FLastInsertId, quLieferschein, user.ActiveUserId, -1, -1);
    // Without a key the lines would have no header to belong to, so the operation ends here.
    if (FLastInsertId <= 0)
        throw db::Abort{};
}

// 7. the lines with their prices for the customer, serial numbers and sub-lines; 8. the weight
void TKIVOKasse::TransferLines(const TTransfer &T)
{
    db::Query &lines = *FQuery;
    db::Sql &s = *FUniSQL;
    setSql(lines, T.LinesSql);
    lines.ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(FRecordId);
    lines.ParamByName(QStringLiteral("TOP_POS_ID")).SetAsInteger(-1);
    lines.Open();
    // Sums weight times quantity over the top-level lines: 3 pieces of 0.5 and 1 of 2.0 give 3.5.
    // Sub-lines are not added. The sum is known after the loop, which is why the header gets it in
    // a separate update.
    double weight = 0;
    for (lines.First(); !lines.Eof(); lines.Next()) {
        // Reset for each line, so that the id of the line before cannot be taken for that of a
        // line whose insert gave none.
        FLastInsertPosId = -1;
        const auto lf = [&](const char *n) { return lines.FieldByName(QString::fromLatin1(n)); };
        weight += lf("GEWICHT").AsFloat() * lf("MENGE").AsFloat();
        for (const QString &n : T.LineColumnsOut)
            SetWithoutQueryField(n);
        BuildInsertSQL(lines, s, T.LineTable);
        QStringList more{u',' + T.ParentColumn + QStringLiteral("=:") + T.ParentColumn,
                         u',' + T.NumberColumn + QStringLiteral("=:") + T.NumberColumn};
        for (const char *n : {"EPREIS", "GPREIS", "E_RGEWINN", "G_RGEWINN"})
            more << QStringLiteral(",%1=:%1").arg(QString::fromLatin1(n));
        // The note's lines are marked as booked on insert, since TransferStock takes their goods
        // from the stock within the same operation.
        if (T.Delivery)
            more << QStringLiteral(",KURZBEZEICHNUNG=:KURZBEZEICHNUNG") << QStringLiteral(",GEBUCHT='Y'");
        appendLines(s, more);
        s.ParamByName(T.ParentColumn).SetAsInteger(FLastInsertId);
        s.ParamByName(T.NumberColumn).SetAsString(FRecordNumber);
        if (T.Delivery) {
            // The short text is looked for in three places: on the receipt line, then in the
            // article, and last in the first 150 characters of the description. It stays empty
            // when the description is empty too.
            QString shortText = lf("KURZBEZEICHNUNG").AsString();
            if (shortText.isEmpty())
                GetArticleShortName(lf("ARTIKEL_ID").AsInteger(), shortText);
            if (shortText.isEmpty())
                shortText = lf("BEZEICHNUNG").AsString().left(150);
            s.ParamByName(QStringLiteral("KURZBEZEICHNUNG")).SetAsString(shortText);
        }
        BindLinePrices(lines, s);
        s.Execute();
        FLastInsertPosId = qint32(s.LastInsertId());
        if (FLastInsertPosId <= 0)
            continue;
        // The id of the line in the receipt, by which its serial numbers and sub-lines are found.
        // The new line's id is in FLastInsertPosId.
        const qint32 receiptLine = lf("REC_ID").AsInteger();
        // The order matters: the rows are copied to the new line first, for a delivery note the
        // status is then set through the receipt's rows, and the receipt's rows are deleted last.
        // Deleting earlier would leave nothing to copy or to join.
        if (lf("SN_FLAG").AsString() == u"Y") {
            CopySerialNumbers(receiptLine, quOffen, T.SerialQuelle);
            if (T.Delivery)
                RunLineSerialSql(kDeliveredSerialsSql, lf("ARTIKEL_ID").AsInteger(), receiptLine);
            RunLineSerialSql(kDeleteMovedSerialsSql, lf("ARTIKEL_ID").AsInteger(), receiptLine);
        }
        if (lf("ARTIKELTYP").AsString() == u"S")
            CopyPositions(receiptLine, quOffen, T.PositionsKind);
    }
    lines.Close();
    setSql(s, T.WeightSql);
    s.ParamByName(QStringLiteral("GEWICHT")).SetAsFloat(weight);
    s.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(FLastInsertId);
    s.Execute();
}

// 9. the goods leave the stock through the delivery note
void TKIVOKasse::TransferStock(const TTransfer &T)
{
    // An invoice in preparation moves no stock in this step.
    if (!T.Delivery)
        return;
    TKIVOArticle &article = Article();
    // The stock is read from the lines of the finished note, so TransferLines has to be done.
    // FSubQuery is free again because CopyPositions closes it after each parent.
    db::Query &stock = *FSubQuery;
    setSql(stock, kDeliveryStockSql);
    stock.ParamByName(QStringLiteral("LIEFERSCHEIN_ID")).SetAsInteger(FLastInsertId);
    stock.Open();
    for (stock.First(); !stock.Eof(); stock.Next()) {
        const qint32 articleId = stock.FieldByName(QStringLiteral("ARTIKEL_ID")).AsInteger();
        const double quantity = stock.FieldByName(QStringLiteral("MENGE")).AsFloat();
        article.SetIsShopUpdate(FIsArticleShopUpdate);
        article.SetArticleId(articleId);
        // The two calls take the quantity with opposite signs: 3 pieces delivered are written to
        // the history as -3 and passed to SetStock as 3.
        article.WriteStockHistory(quLieferschein, FRecordNumber, -quantity, FLastInsertId, QString());
        article.SetStock(quantity);
        article.SetStockStatusExpire(articleId);
    }
    stock.Close();
}

// 10. the receipt: its own number, closed as transferred, and its lines
void TKIVOKasse::TransferReceipt(qint32 KassenNummer, QString &Step)
{
    // The receipt draws a number from a range other than that of the new document, whose number is
    // kept in FRecordNumber.
    const qint64 number = FDM.Clients->IncrementNumberRange(kRangeTraining, kMainNumbers, FRecordId);
    const qint32 companyId = FDM.GetCompanyId();
    const QString numberText = QString::number(number);
    db::Sql &s = *FUniSQL;
    setSql(s, kTransferSql);
    const QDateTime now = QDateTime::currentDateTime();
    s.ParamByName(QStringLiteral("VRENUM")).SetAsString(numberText);
    s.ParamByName(QStringLiteral("RDATUM")).SetAsDateTime(now);
    // The receipt is no longer quOffen from here on, so IsReceiptModified reports it as modified
    // to anyone who still holds it as parked.
    s.ParamByName(QStringLiteral("QUELLE")).SetAsInteger(quVerkauf);
    s.ParamByName(QStringLiteral("QUELLE_SUB")).SetAsInteger(qsKassenbeleg);
    s.ParamByName(QStringLiteral("FREIGABE1_FLAG")).SetAsString(QStringLiteral("N"));
    s.ParamByName(QStringLiteral("STADIUM")).SetAsInteger(stTransfer);
    // Closed without a payment type and with nothing given, as the new document carries the
    // payment type instead.
    s.ParamByName(QStringLiteral("ZAHLART")).SetAsInteger(zaKeine);
    s.ParamByName(QStringLiteral("GEGEBEN")).SetAsFloat(0);
    s.ParamByName(QStringLiteral("KBDATUM")).SetAsDateTime(now);
    s.ParamByName(QStringLiteral("FIRMA_ID")).SetAsInteger(companyId);
    s.ParamByName(QStringLiteral("TERM_ID")).SetAsInteger(KassenNummer);
    s.ParamByName(QStringLiteral("STORNO_INFO")).SetAsString(QStringLiteral("Belegtransfer"));
    s.ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(KassenNummer);
    // FOLGENR and VLSNUM link the receipt to its successor by id and number. For an invoice too,
    // its number goes into VLSNUM. CopyReceipt clears both columns, so a copy does not inherit the
    // link.
    s.ParamByName(QStringLiteral("FOLGENR")).SetAsInteger(FLastInsertId);
    s.ParamByName(QStringLiteral("VLSNUM")).SetAsString(FRecordNumber);
    s.ParamByName(QStringLiteral("LDATUM")).SetAsDate(now.date());
    s.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(FRecordId);
    s.Execute();
    // Step is the error text of the running operation. It is changed once the header is written,
    // so that a failure in MarkLines is reported as one of the lines and not of the receipt.
    Step = QStringLiteral("Fehler beim Transfer der Bonposition:");
    if (number > 0)
        MarkLines(numberText, stTransfer);
}

QString TKIVOKasse::CopyCashToDocument(const TTransfer &T, qint32 AKassenNummer)
{
    // Kept apart because the last step may move FRecordId to the new invoice, while the TSE finish
    // still has to name the receipt.
    const qint32 receiptId = FRecordId;
    const QString transferFailed = QStringLiteral("Fehler beim Transfer des Bons:");
    TKasseOperation op;
    // Each step needs the one before: the header copies the fresh sums, the lines need the
    // header's key, the stock is read from the new lines, and the receipt stores the id and number
    // of the new document.
    op.Steps = {{transferFailed, [&] { TransferSums(T); }},
                {transferFailed, [&] { TransferHeader(T); }},
                {transferFailed, [&] { TransferLines(T); }},
                {transferFailed, [&] { TransferStock(T); }},
                {transferFailed, [&] { TransferReceipt(AKassenNummer, op.Step); }},
                {transferFailed, [&] {
                     // 11. an invoice without VAT: its sums again, without it
                     if (!T.Delivery && FWithoutTax) {
                         // CalculateInvoice works on FRecordId, so it is pointed at the new
                         // invoice. After a success it stays there. After a failure
                         // CopyCashToInvoice puts the receipt's id back.
                         FRecordId = FLastInsertId;
                         CalculateInvoice(true);
                     }
                 }}};
    op.CommitText = transferFailed;
    op.ShowFailure = [&](const TKasseOperation &o) { ShowError(o.Error); };
    // 12. the TSE finish of the receipt (not of the new document) in Germany; nothing handed over finishes nothing
    op.FinishRefused = false;
    op.FinishTSE = [&](const TKasseOperation &o) {
        if (FDM.FiscalCountry() == u"DE")
            FDM.FinishTransaction(receiptId, quKassenbeleg, zaKeine, FTSEDaten, o.Error, ptTransfer, -1);
    };
    if (RunOperation(op))
        return FRecordNumber;
    // A failed hand-over must leave no id of a document behind. The caller recognises the failure
    // by the empty number.
    FLastInsertId = -1;
    return QString();
}

QString TKIVOKasse::CopyCashToDelivery(qint32 AKassenNummer)
{
    // Number and id are cleared before the check, so a refused call cannot leave the result of an
    // earlier hand-over behind. Both a stored receipt and a customer with a positive id are
    // required.
    FRecordNumber.clear();
    FLastInsertId = -1;
    if (FRecordId <= 0 || FCustomerId <= 0)
        return QString();
    static const TTransfer delivery{true,
                                    kRangeLieferschein,
                                    QStringLiteral("LIEFERSCHEIN"),
                                    QStringLiteral("LIEFERSCHEIN_POS"),
                                    QStringLiteral("LIEFERSCHEIN_ID"),
                                    QStringLiteral("VLSNUM"),
                                    kTransferLinesSql,
                                    {QStringLiteral("REC_ID"), QStringLiteral("EPREIS"), QStringLiteral("GPREIS"),
                                     QStringLiteral("E_RGEWINN"), QStringLiteral("G_RGEWINN"),
                                     QStringLiteral("KURZBEZEICHNUNG")},
                                    kDeliveryWeightSql,
                                    quLieferschein,
                                    kDeliveryPositions};
    return CopyCashToDocument(delivery, AKassenNummer);
}

// ---- CopyCashToInvoice -------------------------------------------------------------------------------------------

QString TKIVOKasse::CopyCashToInvoice(qint32 AKassenNummer)
{
    FRecordNumber.clear();
    FLastInsertId = -1;
    if (FRecordId < 1 || FCustomerId < 1)
        return QString();
    // Outside Germany no second document is made, and FLastInsertId therefore stays -1 even on
    // success. The result is the number returned and kept in FRecordNumber.
    if (FDM.FiscalCountry() != u"DE") {
        // The receipt itself becomes the invoice in preparation.
        db::Transaction tx(Connection());
        db::Sql s(&Connection());
        // lines and header alike: the customer, the open document, the receipt
        const auto bindReceipt = [&] {
            // Both statements use these three parameter names on purpose. The header update
            // compares its REC_ID with :JOURNAL_ID so that the same binding serves it.
            s.ParamByName(QStringLiteral("ADDR_ID")).SetAsInteger(FCustomerId);
            s.ParamByName(QStringLiteral("QUELLE")).SetAsInteger(quOffen);
            s.ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(FRecordId);
        };
        setSql(s, kInvoiceLinesOutsideDeSql);
        bindReceipt();
        s.Execute();
        FRecordNumber = FDM.Clients->IncrementStringNumberRange(kRangeRechnung, kMainNumbers, QString(), -1);
        QString text = QStringLiteral("UPDATE JOURNAL SET \nADDR_ID= :ADDR_ID \n,QUELLE= :QUELLE \n,QUELLE_SUB=0\n"
                                      ",VRENUM= :VRENUM \n");
        // Exempt from VAT also means that the document is no longer kept in gross prices, so the
        // two flags are set together.
        if (FWithoutTax)
            text += QStringLiteral(",MWST_FREI_FLAG = 'Y', BRUTTO_FLAG = 'N'\n");
        text += QStringLiteral("WHERE REC_ID= :JOURNAL_ID ");
        s.SQL().SetText(text);
        bindReceipt();
        s.ParamByName(QStringLiteral("VRENUM")).SetAsString(FRecordNumber);
        s.Execute();
        tx.Commit();
        return FRecordNumber;
    }

    // Germany: a new invoice in preparation made like a delivery note, the receipt closed as transferred.
    static const TTransfer invoice{false,
                                   kRangeRechnung,
                                   QStringLiteral("JOURNAL"),
                                   QStringLiteral("JOURNALPOS"),
                                   QStringLiteral("JOURNAL_ID"),
                                   QStringLiteral("VRENUM"),
                                   kInvoiceLinesSql,
                                   {QStringLiteral("REC_ID"), QStringLiteral("EPREIS"), QStringLiteral("GPREIS"),
                                    QStringLiteral("E_RGEWINN"), QStringLiteral("G_RGEWINN")},
                                   kInvoiceWeightSql,
                                   quOffen,
                                   quOffen};
    // The last step may already have moved FRecordId to the invoice when something fails. The id
    // is put back then, so that the object still works on the receipt and the hand-over can be
    // tried again.
    const qint32 receiptId = FRecordId;
    const QString number = CopyCashToDocument(invoice, AKassenNummer);
    if (number.isEmpty())
        FRecordId = receiptId;
    return number;
}

// ---- checks of parked receipts -----------------------------------------------------------------------------------

// Opens a look-up by REC_ID on the procedure query and answers what Read makes of it; the query is closed again.
template <typename Read> static auto lookUp(db::Query &Query, const char *Sql, qint32 Id, Read ReadRow)
{
    setSql(Query, Sql);
    Query.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(Id);
    Query.Open();
    // The answer is taken as a value before the query is closed, so ReadRow must not hand back
    // anything that still refers to the open row.
    const auto result = ReadRow(Query);
    Query.Close();
    return result;
}

bool TKIVOKasse::GetCustomerPayment()
{
    return lookUp(*FProcedureQuery, kCustomerPaymentSql, FCustomerId, [this](db::Query &q) {
        // On false the three members keep their former values, so a caller has to look at the
        // result before using them.
        if (q.IsEmpty())
            return false;
        FPaymentId = q.FieldByName(QStringLiteral("KUN_ZAHLART")).AsInteger();
        FDeliveryId = q.FieldByName(QStringLiteral("KUN_LIEFART")).AsInteger();
        FIsNoTax = q.FieldByName(QStringLiteral("MWST_FREI_FLAG")).AsString() == u"Y";
        return true;
    });
}

bool TKIVOKasse::IsReceiptModified()
{
    // Without a loaded receipt there is nothing that could have been changed.
    if (FRecordId == -1)
        return false;
    // Unchanged only while it is still parked and open.
    return lookUp(*FProcedureQuery, kReceiptStateSql, FRecordId, [](db::Query &q) {
        // Parked receipts stand under TERM_ID 99999. A receipt that is gone, or that a register
        // has taken over with its own number, say 3, counts as modified; one under 99999 does so
        // when its QUELLE is no longer quOffen.
        if (q.RecordCount() != 1 || q.FieldByName(QStringLiteral("TERM_ID")).AsLargeInt() != 99999)
            return true;
        return q.FieldByName(QStringLiteral("QUELLE")).AsInteger() != quOffen;
    });
}

bool TKIVOKasse::IsExistSourceReceipt()
{
    // Here false means that there is no source, whereas in IsReceiptModified the same early answer
    // means unchanged.
    if (FRecordId == -1)
        return false;
    return lookUp(*FProcedureQuery, kReceiptExistsSql, FRecordId, [](db::Query &q) { return q.RecordCount() == 1; });
}

bool TKIVOKasse::IsReceiptItemsModified()
{
    if (FRecordId == -1)
        return false;
    return lookUp(*FProcedureQuery, kLineStateSql, FRecordId, [](db::Query &q) {
        return q.RecordCount() != 1 || q.FieldByName(QStringLiteral("QUELLE")).AsInteger() != quOffen;
    });
}

void TKIVOKasse::UpdateReceiptPositionNumber()
{
    if (FRecordId == -1)
        return;
    // Closes gaps and resolves double places: positions 1, 3, 3, 7 become 1, 2, 3, 4, and of the
    // two on place 3 the one with the lower REC_ID comes first. Sub-lines are not in the query and
    // keep their positions.
    db::Query &q = *FProcedureQuery;
    setSql(q, kPositionsSql);
    q.ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(FRecordId);
    q.Open();
    // One transaction around the loop, so that the new order is committed as a whole and not line
    // by line.
    db::Transaction tx(Connection());
    int position = 0;
    for (q.First(); !q.Eof(); q.Next()) {
        q.Edit();
        q.FieldByName(QStringLiteral("POSITION")).SetAsInteger(++position);
        q.Post();
    }
    tx.Commit();
    q.Close();
}

} // namespace kivo
