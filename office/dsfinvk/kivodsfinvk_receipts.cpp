// The ten receipt-level files: lines, their VAT and price finding, receipt headers, their VAT, allocation groups,
// payments, references and TSE transactions.
//
// Payments and cash-book bookings get their header line also without a TSE row (a till without TSE, a booking
// whose TSE failed), as receipts do, so that no line, VAT or payment row is left without its transaction.
//
// BON_ID: a till receipt or parked order is its JOURNAL REC_ID; a document payment or a cash-book booking (both
// ZAHLUNGEN rows) is "Z" followed by its ZAHLUNGEN REC_ID, so receipts and payments never share an id and every file
// names one business event the same way.
#include "office/dsfinvk/dsfinvkcsv.h"
#include "office/dsfinvk/kivodsfinvk.h"

#include <cmath>

namespace kivo::office::dsfinvk {

namespace {

QString payId(const db::BulkValue &recId)
{
    return u'Z' + recId.toString();
}

// Start or end time of a transaction: the TSE's time (Unix seconds, UTC) when it has one, else the booking's own
// time as the database formatted it.
QByteArray tseTime(const db::BulkValue &tseSeconds, const db::BulkValue &formatted)
{
    const qint64 s = tseSeconds.toLongLong();
    if (s >= 1)
        return formatUnixUtc(s);
    return formatted.bytes().toByteArray();
}

QString entryKind(int subQuelle)
{
    switch (subQuelle) {
    case 0:
        return QStringLiteral("Auszahlung");
    case 1:
        return QStringLiteral("Einzahlung");
    case 2:
        return QStringLiteral("Privatentnahme");
    case 3:
        return QStringLiteral("Privateinlage");
    case 4:
        return QStringLiteral("Transfer Kasse -> Bank");
    case 5:
        return QStringLiteral("Transfer Bank -> Kasse");
    case 6:
        return QStringLiteral("Transfer Kasse -> Nebenkasse");
    case 7:
        return QStringLiteral("Transfer Nebenkasse -> Kasse");
    case 8:
        return QStringLiteral("Anfangsbestand");
    default:
        return QString();
    }
}

QString paymentKind(int zahlart)
{
    switch (zahlart) {
    case 1:
        return QStringLiteral("Bar");
    case 5:
        return QStringLiteral("Unbar");
    case 6:
        return QStringLiteral("ECKarte");
    case -6:
        return QStringLiteral("Kreditkarte");
    default:
        return QString(); // no text of its own (such as 66, the external card program)
    }
}

#define F(x) "DATE_FORMAT(" x ",'%Y-%m-%dT%T')"

// The receipt's own TSE rows: journal rows of a sale, not those of a payment or cash-book booking.
#define RECEIPT_TSE "JOURNAL_ID=D.REC_ID AND ZAHLUNG_ID<1 AND QUELLE NOT IN (0,99) AND TYP_FLAG='E'"
#define SALES "J.QUELLE=3 AND J.QUELLE_SUB=2 AND J.POS_TA_ID=:id AND J.REC_ID BETWEEN :lo AND :hi"
#define ORDERS "JOURNAL J JOIN TSE_LOG T ON T.JOURNAL_ID=J.REC_ID AND T.ZAHLUNG_ID<1 AND T.TYP_FLAG='E' AND T.Z_NR=:id "
#define ORDERS_WHERE "WHERE J.QUELLE=13 AND J.QUELLE_SUB=2 AND J.TERM_ID=99999 "
// Cash-book bookings of the closing; the opening balance (QUELLE 0) belongs to the closing that took its TSE
// transaction.
#define MANUAL(quellen)                                                                                                \
    "((Z.QUELLE=99 AND Z.KA_ID=:id) OR (Z.QUELLE=0 AND " quellen " AND EXISTS (SELECT 1 FROM TSE_LOG T0 WHERE "        \
    "T0.JOURNAL_ID=Z.REC_ID AND T0.ZAHLUNG_ID<1 AND T0.QUELLE=0 AND T0.TYP_FLAG='E' AND T0.Z_NR=:id)))"
#define DOCPAY "Z.QUELLE IN (3,4,5) AND Z.KA_ID=:id"

const QString SQL_BonPos = QStringLiteral(
    "SELECT J.REC_ID, P.POSITION, P.BEZEICHNUNG, IFNULL(P.ARTNUM,'') AS ARTNUM, IFNULL(P.BARCODE,'') AS BARCODE, "
    "IF(P.WARENGRUPPE=0,'',P.WARENGRUPPE) AS WARENGRUPPE, "
    "IF(P.ARTIKEL_ID=-99,P.BEZEICHNUNG,IFNULL(P.WARENGRUPPENNAME,'')) AS WARENGRUPPENNAME, P.MENGE, P.PR_EINHEIT, "
    "IF(IFNULL(P.ME_EINHEIT,'')='','Stück',P.ME_EINHEIT) AS ME_EINHEIT, P.EPREIS, P.ARTIKEL_ID, J.STADIUM, P.GPREIS "
    "FROM JOURNAL J JOIN JOURNALPOS P ON P.JOURNAL_ID=J.REC_ID AND P.TOP_POS_ID=-1 "
    "WHERE " SALES " ORDER BY J.REC_ID, P.POSITION, P.REC_ID");
const QString SQL_BonPos_Bestellung = QStringLiteral(
    "SELECT J.REC_ID, P.POSITION, P.BEZEICHNUNG, IFNULL(P.ARTNUM,'') AS ARTNUM, IFNULL(P.BARCODE,'') AS BARCODE, "
    "IF(P.WARENGRUPPE=0,'',P.WARENGRUPPE) AS WARENGRUPPE, "
    "IF(P.ARTIKEL_ID=-99,P.BEZEICHNUNG,IFNULL(P.WARENGRUPPENNAME,'')) AS WARENGRUPPENNAME, P.MENGE, P.PR_EINHEIT, "
    "IF(IFNULL(P.ME_EINHEIT,'')='','Stück',P.ME_EINHEIT) AS ME_EINHEIT, P.EPREIS, P.ARTIKEL_ID, 0 AS STADIUM, P.GPREIS "
    "FROM " ORDERS "JOIN JOURNALPOS P ON P.JOURNAL_ID=J.REC_ID AND P.TOP_POS_ID=-1 " ORDERS_WHERE
    "ORDER BY J.RDATUM, J.REC_ID, T.REC_ID, P.POSITION, P.REC_ID");
const QString SQL_BonPos_ManuelleBuchung = QStringLiteral(
    "SELECT Z.REC_ID, Z.BETRAG, Z.SUB_QUELLE FROM ZAHLUNGEN Z WHERE Z.SUB_QUELLE BETWEEN 0 AND 8 AND " MANUAL(
        "1=1") " ORDER BY Z.LFD_NUMMMER, Z.REC_ID");

// Line VAT: the rate of the line's tax code, and the VAT contained in an old-part line.
#define LINE_VAT_COLUMNS                                                                                               \
    "SELECT J.REC_ID, P.POSITION, CASE P.STEUER_CODE WHEN 0 THEN J.MWST_0 WHEN 1 THEN J.MWST_1 WHEN 2 THEN J.MWST_2 "  \
    "WHEN 3 THEN J.MWST_3 ELSE 0 END AS MWST, P.ALTTEIL_STCODE, P.GPREIS, "                                            \
    "IF(P.ALTTEIL_FLAG='Y' AND P.STEUER_CODE IN (1,2,3), P.GPREIS - P.GPREIS / (CASE P.STEUER_CODE WHEN 1 THEN "       \
    "J.MWST_1 WHEN 2 THEN J.MWST_2 ELSE J.MWST_3 END / 100 + 1), 0) AS ATPREIS "
const QString SQL_BonPos_USt =
    QStringLiteral(LINE_VAT_COLUMNS "FROM JOURNAL J JOIN JOURNALPOS P ON P.JOURNAL_ID=J.REC_ID AND P.TOP_POS_ID=-1 "
                                    "WHERE " SALES " ORDER BY J.REC_ID, P.POSITION, P.REC_ID");
const QString SQL_BonPosBestellung_USt = QStringLiteral(
    LINE_VAT_COLUMNS "FROM " ORDERS "JOIN JOURNALPOS P ON P.JOURNAL_ID=J.REC_ID AND P.TOP_POS_ID=-1 " ORDERS_WHERE
                     "ORDER BY J.RDATUM, J.REC_ID, T.REC_ID, P.POSITION, P.REC_ID");
// The VAT of a cash-book booking of kinds 0 to 7, and of the opening balance (not taxable, key 5).
#define MANUAL_VAT                                                                                                     \
    "SELECT Z.REC_ID, Z.BETRAG, Z.SUB_QUELLE, Z.MWST, Z.QUELLE FROM ZAHLUNGEN Z WHERE Z.SUB_QUELLE BETWEEN 0 AND "     \
    "IF(Z.QUELLE=0,8,7) AND " MANUAL("1=1") " ORDER BY Z.LFD_NUMMMER, Z.REC_ID"
const QString SQL_BonPosManuellBuchung_USt = QStringLiteral(MANUAL_VAT);

#define RATE "(CASE P.STEUER_CODE WHEN 1 THEN J.MWST_1 WHEN 2 THEN J.MWST_2 WHEN 3 THEN J.MWST_3 ELSE 0 END)"
#define NETTO(x) "IF(P.STEUER_CODE IN (1,2,3), (" x ") / (" RATE " / 100 + 1), IF(P.STEUER_CODE=0, (" x "), 0))"
#define GRUND "IF(P.ARTIKEL_ID=-99, P.EPREIS, P.ART_EPREIS)"
#define PREISRAB "IF(P.ART_EPREIS<>0 AND P.EPREIS<>P.ART_EPREIS, P.ART_EPREIS-P.EPREIS, 0)"
#define PROZRAB "IF(P.RABATT<>0 OR P.RABATT2<>0, P.E_RABATT_BETRAG, 0)"
const QString SQL_BonPos_Preisfindung = QStringLiteral(
    "SELECT J.REC_ID, P.REC_ID AS POS_ID, P.POSITION, " GRUND
    " AS GRUNDPREIS_BRUTTO, " NETTO(GRUND) " AS GRUNDPREIS_NETTO, " PREISRAB " AS PREISRABATT_BRUTTO, " NETTO(
        PREISRAB) " AS PREISRABATT_NETTO, " PROZRAB
                  " AS PROZENTRABATT_BRUTTO, " NETTO(
                      PROZRAB) " AS PROZENTRABATT_NETTO, "
                               "IF(P.STEUER_CODE=0, J.MWST_0, " RATE ") AS MWST "
                               "FROM JOURNAL J JOIN JOURNALPOS P ON P.JOURNAL_ID=J.REC_ID AND P.TOP_POS_ID=-1 "
                               "WHERE " SALES " AND P.ARTIKEL_ID<>-100 AND ((P.ART_EPREIS<>0 AND "
                               "P.EPREIS<>P.ART_EPREIS) OR P.RABATT<>0 OR "
                               "P.RABATT2<>0) ORDER BY J.REC_ID, P.POSITION, P.REC_ID");

#define CUSTOMER                                                                                                       \
    "TRIM(CONCAT_WS(' ', D.KUN_NAME1, D.KUN_NAME2, D.KUN_NAME3)) AS KUN_NAME, D.KUN_NUM, D.KUN_STRASSE, D.KUN_PLZ, "   \
    "D.KUN_ORT, IFNULL(L.ISO_CODE_3,'DEU') AS ISO_CODE, D.KUN_UST_NUM"
const QString SQL_BonKopf = QStringLiteral(
    "SELECT D.KASSEN_ID, D.REC_ID, D.VRENUM, D.STADIUM, D.MA_ID, IFNULL(D.GEAEND_NAME, D.ERST_NAME) AS GEAEND_NAME, "
    "D.BSUMME, " CUSTOMER ", TL.BON_TYP, " F("TF.BON_START") " AS BON_FIRST_START, " F(
        "TL.BON_ENDE") " AS BON_ENDE, TF.TSE_TA_START AS TSE_FIRST_START, TL.TSE_TA_ENDE AS TSE_ENDE "
                       "FROM JOURNAL D LEFT JOIN LAND L ON L.ID=D.KUN_LAND "
                       "LEFT JOIN TSE_LOG TL ON TL.REC_ID=(SELECT MAX(REC_ID) FROM TSE_LOG WHERE " RECEIPT_TSE ") "
                       "LEFT JOIN TSE_LOG TF ON TF.REC_ID=(SELECT MIN(REC_ID) FROM TSE_LOG WHERE " RECEIPT_TSE ") "
                       "WHERE D.QUELLE=3 AND D.QUELLE_SUB=2 AND D.POS_TA_ID=:id AND D.REC_ID BETWEEN :lo AND :hi ORDER "
                       "BY D.REC_ID");
const QString SQL_BonKopfZahlungen =
    QStringLiteral("SELECT Z.KASSEN_ID, Z.REC_ID, Z.ZAHLBELEG, Z.MA_ID, Z.ERSTELLT_NAME, Z.BETRAG, D.VRENUM, " CUSTOMER
                   ", T.BON_TYP, " F("T.BON_START") " AS BON_START, " F(
                       "T.BON_ENDE") " AS BON_ENDE, T.TSE_TA_START, T.TSE_TA_ENDE "
                                     "FROM ZAHLUNGEN Z JOIN JOURNAL D ON D.REC_ID=Z.JOURNAL_ID AND D.QUELLE IN (3,4,5) "
                                     "AND D.QUELLE_SUB<>2 "
                                     "LEFT JOIN LAND L ON L.ID=D.KUN_LAND "
                                     "LEFT JOIN TSE_LOG T ON T.ZAHLUNG_ID=Z.REC_ID AND T.TYP_FLAG='E' "
                                     "WHERE " DOCPAY " ORDER BY Z.DATUM, Z.REC_ID, T.REC_ID");
const QString SQL_BonKopfBestellung = QStringLiteral(
    "SELECT D.KASSEN_ID, D.REC_ID, D.VRENUM, D.MA_ID, IFNULL(D.GEAEND_NAME, D.ERST_NAME) AS GEAEND_NAME, "
    "D.BSUMME, " CUSTOMER ", T.BON_TYP, " F("T.BON_START") " AS BON_START, " F(
        "T.BON_ENDE") " AS BON_ENDE, T.TSE_TA_START, T.TSE_TA_ENDE "
                      "FROM JOURNAL D JOIN TSE_LOG T ON T.JOURNAL_ID=D.REC_ID AND T.ZAHLUNG_ID<1 AND T.TYP_FLAG='E' "
                      "AND T.Z_NR=:id "
                      "LEFT JOIN LAND L ON L.ID=D.KUN_LAND "
                      "WHERE D.QUELLE=13 AND D.QUELLE_SUB=2 AND D.TERM_ID=99999 ORDER BY D.RDATUM, D.REC_ID, T.REC_ID");
const QString SQL_BonKopfManuelleBuchung = QStringLiteral(
    "SELECT Z.KASSEN_ID, Z.REC_ID, Z.LFD_NUMMMER, Z.MA_ID, Z.ERSTELLT_NAME, Z.BETRAG, Z.VERW_ZWECK, Z.SUB_QUELLE, "
    "T.BON_TYP, " F("T.BON_START") " AS BON_START, " F(
        "T.BON_ENDE") " AS BON_ENDE, T.TSE_TA_START, T.TSE_TA_ENDE "
                      "FROM ZAHLUNGEN Z LEFT JOIN TSE_LOG T ON T.JOURNAL_ID=Z.REC_ID AND T.ZAHLUNG_ID<1 AND "
                      "T.QUELLE=Z.QUELLE "
                      "AND T.TYP_FLAG='E' "
                      "WHERE Z.SUB_QUELLE BETWEEN 0 AND 8 AND " MANUAL(
                          "1=1") " ORDER BY Z.LFD_NUMMMER, Z.REC_ID, T.REC_ID");

#define HEAD_VAT_COLUMNS                                                                                               \
    "D.REC_ID, D.KASSEN_ID, D.MWST_0, D.MWST_1, D.MWST_2, D.MWST_3, D.AT_MWST, D.NSUMME_0, D.NSUMME_1, D.NSUMME_2, "   \
    "D.NSUMME_3, D.MSUMME_0, D.MSUMME_1, D.MSUMME_2, D.MSUMME_3, D.BSUMME_0, D.BSUMME_1, D.BSUMME_2, D.BSUMME_3, "     \
    "D.ATMSUMME, D.ATSUMME"
const QString SQL_BonKopf_USt = QStringLiteral(
    "SELECT " HEAD_VAT_COLUMNS
    " FROM JOURNAL D WHERE D.QUELLE=3 AND D.QUELLE_SUB=2 AND D.POS_TA_ID=:id AND D.REC_ID BETWEEN :lo AND :hi "
    "ORDER BY D.REC_ID");
const QString SQL_BonKopfZahlungen_USt =
    QStringLiteral("SELECT Z.REC_ID, Z.BETRAG FROM ZAHLUNGEN Z WHERE " DOCPAY " ORDER BY Z.DATUM, Z.REC_ID");
const QString SQL_BonKopfBestellung_USt = QStringLiteral(
    "SELECT " HEAD_VAT_COLUMNS " FROM JOURNAL D JOIN TSE_LOG T ON T.JOURNAL_ID=D.REC_ID AND T.ZAHLUNG_ID<1 "
    "AND T.TYP_FLAG='E' AND T.Z_NR=:id WHERE D.QUELLE=13 AND D.QUELLE_SUB=2 AND D.TERM_ID=99999 "
    "ORDER BY D.RDATUM, D.REC_ID, T.REC_ID");
const QString SQL_BonKopfManuelleBuchung_USt = QStringLiteral(MANUAL_VAT);

const QString SQL_BonKopf_AbrKreis = QStringLiteral("SELECT D.REC_ID, CONCAT('Id_', T.JOURNAL_ID, '_geparkt_', " F(
    "T.BON_ENDE") ") AS ABRECHNUNGSKREIS "
                  "FROM JOURNAL D JOIN TSE_LOG T ON T.JOURNAL_ID=D.REC_ID AND T.ZAHLUNG_ID<1 AND "
                  "T.BON_TYP='BESTELLUNG' "
                  "AND T.TYP_FLAG='E' WHERE D.QUELLE=3 AND D.QUELLE_SUB=2 AND D.POS_TA_ID=:id AND D.REC_ID BETWEEN :lo "
                  "AND :hi ORDER BY "
                  "D.REC_ID, T.REC_ID");

const QString SQL_BonKopf_Zahlarten = QStringLiteral(
    "SELECT D.KASSEN_ID, D.REC_ID, D.ZAHLART, D.BSUMME FROM JOURNAL D WHERE D.QUELLE=3 AND D.QUELLE_SUB=2 AND "
    "D.POS_TA_ID=:id AND D.REC_ID BETWEEN :lo AND :hi AND D.STADIUM<127 AND D.STADIUM<>120 ORDER BY D.REC_ID");
const QString SQL_BonKopfZahlungen_Zahlarten =
    QStringLiteral("SELECT Z.REC_ID, Z.ZAHLART, Z.BETRAG FROM ZAHLUNGEN Z WHERE " DOCPAY " ORDER BY Z.DATUM, Z.REC_ID");
const QString SQL_BonKopfZahlungen_ManuelleBuchung = QStringLiteral(
    "SELECT Z.REC_ID, Z.BETRAG FROM ZAHLUNGEN Z WHERE " MANUAL("1=1") " ORDER BY Z.LFD_NUMMMER, Z.REC_ID");
const QString SQL_BonKopfZahlungen_Bestellung = QStringLiteral(
    "SELECT D.REC_ID FROM JOURNAL D JOIN TSE_LOG T ON T.JOURNAL_ID=D.REC_ID AND T.ZAHLUNG_ID<1 AND T.TYP_FLAG='E' "
    "AND T.Z_NR=:id WHERE D.QUELLE=13 AND D.QUELLE_SUB=2 AND D.TERM_ID=99999 ORDER BY D.RDATUM, D.REC_ID, T.REC_ID");

const QString SQL_Bon_Referenzen =
    QStringLiteral("SELECT Z.REC_ID, Z.JOURNAL_ID, D.VRENUM FROM ZAHLUNGEN Z JOIN JOURNAL D ON D.REC_ID=Z.JOURNAL_ID "
                   "WHERE " DOCPAY " ORDER BY Z.DATUM, Z.REC_ID");
const QString SQL_Bon_ReferenzLieferschein = QStringLiteral(
    "SELECT D.REC_ID, IF(IFNULL(D.VLSNUM,'')<>'', D.VLSNUM, TRIM(SUBSTRING_INDEX(LS.VLSNUM,'-',1))) AS VLSNUM "
    "FROM JOURNAL D JOIN LIEFERSCHEIN LS ON LS.REC_ID=D.FOLGENR "
    "WHERE D.QUELLE=3 AND D.QUELLE_SUB=2 AND D.POS_TA_ID=:id AND D.REC_ID BETWEEN :lo AND :hi ORDER BY D.REC_ID");
const QString SQL_BonTransit_StornoBon =
    QStringLiteral("SELECT S.REC_ID AS BON_ID, O.REC_ID AS REF_BON_ID, K.KASSEN_ID AS REF_Z_KASSE_ID, " F(
        "K.DATUM") " AS REF_DATUM, CAST(K.LFD_NUMMER AS SIGNED) AS REF_Z_NR "
                   "FROM JOURNAL S JOIN JOURNAL O ON O.VRENUM=S.REFVRNUM AND O.QUELLE=3 AND O.QUELLE_SUB=2 "
                   "LEFT JOIN KASSE_ABSCHLUSS K ON K.REC_ID=O.POS_TA_ID "
                   "WHERE S.STADIUM=126 AND S.QUELLE=3 AND S.QUELLE_SUB=2 AND S.POS_TA_ID=:id ORDER BY S.REC_ID, "
                   "O.REC_ID");
const QString SQL_BonTransit_StornoZahlung =
    QStringLiteral("SELECT S.REC_ID AS BON_ID, O.REC_ID AS REF_BON_ID, K.KASSEN_ID AS REF_Z_KASSE_ID, " F(
        "K.DATUM") " AS REF_DATUM, CAST(K.LFD_NUMMER AS SIGNED) AS REF_Z_NR "
                   "FROM ZAHLUNGEN S JOIN ZAHLUNGEN O ON O.REC_ID=S.REFERENZ_ID "
                   "LEFT JOIN KASSE_ABSCHLUSS K ON K.REC_ID=O.KA_ID "
                   "WHERE S.STORNO=2 AND S.REC_ID>S.REFERENZ_ID AND S.KASSEN_ID>-1 AND S.KA_ID=:id ORDER BY S.REC_ID");

const QString SQL_TSE_Transaktionen =
    QStringLiteral("SELECT KASSEN_ID, JOURNAL_ID, ZAHLUNG_ID, QUELLE, IF(TSE_ID<=0,'',TSE_ID) AS TSE_ID, "
                   "IF(TSE_TANR<0,'',TSE_TANR) AS TSE_TANR, " F("BON_START") " AS BON_START, " F(
                       "BON_ENDE") " AS BON_ENDE, TSE_TA_START, TSE_TA_ENDE, TSE_TA_VORGANGSART, "
                                   "IF(TSE_TA_SIGZ<=0,'',TSE_TA_SIGZ) AS TSE_TA_SIGZ, "
                                   "TSE_TA_SIG, TSE_TA_FEHLER, TSE_TA_VORGANGSDATEN FROM TSE_LOG WHERE TYP_FLAG='E' "
                                   "AND Z_NR=:id AND REC_ID BETWEEN :tlo AND :thi ORDER BY REC_ID");

// The VAT key of a cash-book line of MANUAL_VAT: withdrawals and deposits by their rate, the other kinds and the
// opening balance not taxable.
int manualVatKey(const TKIVODSFINVK &x, const Rows &q)
{
    const int sub = q.value(2).toInt();
    if (q.value(4).toInt() == 99 && (sub == 0 || sub == 1))
        return x.GetUStSchluessel(q.value(3).toDouble());
    return 5;
}

// A whole number delivered as text (BON_NR): written unquoted; anything else leaves the number column empty.
QByteArray wholeNumber(const db::BulkValue &v)
{
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    return ok ? QByteArray::number(n) : QByteArray();
}

QString gvNameOfSale(int artikelId, int stadium)
{
    QString n;
    if (artikelId == -100)
        n = QStringLiteral("Rabatt auf den gesamten Beleg");
    if (artikelId == -99)
        n = QStringLiteral("Buchung auf Warengruppe");
    if (stadium == 120)
        n = QStringLiteral("Trainingsbuchung");
    if (stadium == 121)
        n = QStringLiteral("Belegtransfer");
    if (stadium == 127)
        n = QStringLiteral("Belegabbruch");
    return n;
}

// STK_BR: the price per unit with the sign that makes MENGE x STK_BR carry the sign of the line's gross amount.
double unitPrice(double epreis, double menge, double gpreis)
{
    if (gpreis == 0 || menge == 0)
        return menge < 0 ? -epreis : epreis;
    const double p = std::fabs(epreis);
    return (gpreis < 0) != (menge < 0) ? -p : p;
}

} // namespace

void TKIVODSFINVK::WriteLines(const char *FileName)
{
    CsvFile f(FExportPath, table(FileName));
    for (const TKIVOKassenAbschluss &a : FIDS) {
        for (const QString *sql : {&SQL_BonPos, &SQL_BonPos_Bestellung}) {
            const bool sale = sql == &SQL_BonPos;
            Rows q = rows(*sql, a);
            while (q.next()) {
                const int artikelId = q.value(11).toInt();
                const int stadium = q.value(12).toInt();
                f.Key(a.key).Text(q.value(0).toString()).Text(q.value(1).toString()).Empty();
                f.Text(q.value(2).toString()).Empty();
                if (sale) {
                    f.Text(artikelId == -100 ? QStringLiteral("Rabatt") : QStringLiteral("Umsatz"));
                    f.Text(gvNameOfSale(artikelId, stadium));
                } else {
                    f.Text(QStringLiteral("Umsatz"));
                    f.Text(artikelId == -99 ? QStringLiteral("geparkte Positionen, Warengruppenbuchung")
                                            : QStringLiteral("geparkte Positionen"));
                }
                f.Text(QByteArrayLiteral("0")).Text(QByteArray(sale && stadium == 127 ? "1" : "0")).Int(0);
                f.Text(q.value(3).toString()).Text(q.value(4).toString()).Text(q.value(5).toString());
                f.Text(q.value(6).toString());
                const double menge = q.value(7).toDouble();
                f.Num(menge).Num(q.value(8).toDouble()).Text(q.value(9).toString());
                f.Num(unitPrice(q.value(10).toDouble(), menge, q.value(13).toDouble()));
                f.EndLine();
            }
        }
        Rows q = rows(SQL_BonPos_ManuelleBuchung, a);
        while (q.next()) {
            const int sub = q.value(2).toInt();
            const QString gvTyp = sub >= 4 && sub <= 7 ? QStringLiteral("Geldtransit") : entryKind(sub);
            f.Key(a.key).Text(payId(q.value(0))).Text(QByteArrayLiteral("1")).Empty();
            f.Text(QStringLiteral("manuelle Buchung ") + gvTyp).Empty().Text(gvTyp);
            f.Text(QStringLiteral("manuelle Buchung")).Text(QByteArrayLiteral("0")).Text(QByteArrayLiteral("0")).Int(0);
            f.Text(QByteArray()).Text(QByteArray()).Text(QByteArray()).Text(QByteArray());
            f.Num(1).Num(1).Text(QStringLiteral("Stück")).Num(q.value(1).toDouble());
            f.EndLine();
        }
    }
    f.Commit();
}

void TKIVODSFINVK::WriteLinesVat(const char *FileName)
{
    CsvFile f(FExportPath, table(FileName));
    for (const TKIVOKassenAbschluss &a : FIDS) {
        for (const QString *sql : {&SQL_BonPos_USt, &SQL_BonPosBestellung_USt}) {
            Rows q = rows(*sql, a);
            while (q.next()) {
                const QString bon = q.value(0).toString();
                const QString pos = q.value(1).toString();
                f.Key(a.key).Text(bon).Text(pos).Int(GetUStSchluessel(q.value(2).toDouble()));
                f.Num(q.value(4).toDouble()).Empty().Empty();
                f.EndLine();
                if (q.value(3).toInt() == 4) {
                    f.Key(a.key).Text(bon).Text(pos).Int(1000).Num(q.value(5).toDouble()).Empty().Empty();
                    f.EndLine();
                }
            }
        }
        Rows q = rows(SQL_BonPosManuellBuchung_USt, a);
        while (q.next()) {
            f.Key(a.key).Text(payId(q.value(0))).Text(QByteArrayLiteral("1")).Int(manualVatKey(*this, q));
            f.Num(q.value(1).toDouble()).Empty().Empty();
            f.EndLine();
        }
    }
    f.Commit();
}

void TKIVODSFINVK::WriteItemAmounts(const char *FileName)
{
    CsvFile f(FExportPath, table(FileName));
    for (const TKIVOKassenAbschluss &a : FIDS) {
        Rows q = rows(SQL_BonPos_Preisfindung, a);
        while (q.next()) {
            const QString bon = q.value(0).toString();
            const QString pos = q.value(2).toString();
            const int key = GetUStSchluessel(q.value(9).toDouble());
            auto line = [&](const char *typ, double brutto, double netto) {
                f.Key(a.key).Text(bon).Text(pos).Text(QByteArray(typ)).Int(key);
                f.Num(brutto).Num(netto).Num(brutto - netto);
                f.EndLine();
            };
            line("base_amount", q.value(3).toDouble(), q.value(4).toDouble());
            const double prozNetto = q.value(8).toDouble();
            if (prozNetto != 0)
                line("discount", q.value(7).toDouble(), prozNetto);
            const double preisBrutto = q.value(5).toDouble();
            const double preisNetto = q.value(6).toDouble();
            if (preisNetto != 0) {
                if (preisNetto < 0)
                    line("extra_amount", -preisBrutto, -preisNetto);
                else
                    line("discount", preisBrutto, preisNetto);
            }
        }
    }
    f.Commit();
}

void TKIVODSFINVK::WriteSubItems(const char *FileName)
{
    CsvFile f(FExportPath, table(FileName));
    f.Commit();
}

void TKIVODSFINVK::WriteTransactions(const char *FileName)
{
    CsvFile f(FExportPath, table(FileName));
    // KUN_NAME to KUN_UST_NUM from column `first` on.
    auto customer = [&f](const Rows &q, int first) {
        f.Text(q.value(first).toString()).Text(q.value(first + 1).toString()).Empty();
        f.Text(q.value(first + 2).toString()).Text(q.value(first + 3).toString()).Text(q.value(first + 4).toString());
        f.Text(q.value(first + 5).toString()).Text(q.value(first + 6).toString());
    };
    for (const TKIVOKassenAbschluss &a : FIDS) {
        {
            Rows q = rows(SQL_BonKopf, a);
            while (q.next()) {
                const int stadium = q.value(3).toInt();
                QString name = QStringLiteral("Kassenbeleg");
                if (stadium == 127)
                    name = QStringLiteral("Belegabbruch");
                else if (stadium == 120)
                    name = QStringLiteral("Trainingsbuchung");
                else if (stadium == 121)
                    name = QStringLiteral("Belegtransfer");
                f.Key(a.key).Text(q.value(1).toString()).Raw(wholeNumber(q.value(2))).Text(q.value(14).toString());
                f.Text(name).Empty().Text(QByteArray(stadium == 127 ? "1" : "0"));
                f.Text(tseTime(q.value(17), q.value(15))).Text(tseTime(q.value(18), q.value(16)));
                f.Text(q.value(4).toString()).Text(q.value(5).toString()).Num(q.value(6).toDouble());
                customer(q, 7);
                f.Empty();
                f.EndLine();
            }
        }
        {
            Rows q = rows(SQL_BonKopfZahlungen, a);
            while (q.next()) {
                f.Key(a.key).Text(payId(q.value(1))).Raw(wholeNumber(q.value(2))).Text(q.value(14).toString());
                f.Text(QStringLiteral("Zahlbeleg zu Beleg ") + q.value(6).toString()).Empty().Text(QByteArray("0"));
                f.Text(tseTime(q.value(17), q.value(15))).Text(tseTime(q.value(18), q.value(16)));
                f.Text(q.value(3).toString()).Text(q.value(4).toString()).Num(q.value(5).toDouble());
                customer(q, 7);
                f.Empty();
                f.EndLine();
            }
        }
        {
            Rows q = rows(SQL_BonKopfBestellung, a);
            while (q.next()) {
                f.Key(a.key).Text(q.value(1).toString()).Raw(wholeNumber(q.value(2))).Text(q.value(13).toString());
                f.Text(QStringLiteral("geparkte nicht abgeschlossene Bons")).Empty().Text(QByteArray("0"));
                f.Text(tseTime(q.value(16), q.value(14))).Text(tseTime(q.value(17), q.value(15)));
                f.Text(q.value(3).toString()).Text(q.value(4).toString()).Num(q.value(5).toDouble());
                customer(q, 6);
                f.Empty();
                f.EndLine();
            }
        }
        {
            Rows q = rows(SQL_BonKopfManuelleBuchung, a);
            while (q.next()) {
                QString note = q.value(6).toString();
                note.remove(u'\n');
                note.replace(u'\r', u' ');
                f.Key(a.key).Text(payId(q.value(1))).Raw(wholeNumber(q.value(2))).Text(q.value(8).toString());
                f.Text(entryKind(q.value(7).toInt())).Empty().Text(QByteArray("0"));
                f.Text(tseTime(q.value(11), q.value(9))).Text(tseTime(q.value(12), q.value(10)));
                f.Text(q.value(3).toString()).Text(q.value(4).toString()).Num(q.value(5).toDouble());
                f.Text(QStringLiteral("manuelle Buchung"));
                f.Empty().Empty().Empty().Empty().Empty().Empty().Empty();
                f.Text(note);
                f.EndLine();
            }
        }
    }
    f.Commit();
}

void TKIVODSFINVK::WriteTransactionsVat(const char *FileName)
{
    CsvFile f(FExportPath, table(FileName));
    for (const TKIVOKassenAbschluss &a : FIDS) {
        for (const QString *sql : {&SQL_BonKopf_USt, &SQL_BonKopfBestellung_USt}) {
            Rows q = rows(*sql, a);
            while (q.next()) {
                const QString bon = q.value(0).toString();
                for (int n = 0; n < 4; ++n) {
                    const double netto = q.value(7 + n).toDouble();
                    const double ust = q.value(11 + n).toDouble();
                    const double brutto = q.value(15 + n).toDouble();
                    if (netto == 0 && ust == 0 && brutto == 0)
                        continue;
                    f.Key(a.key).Text(bon).Int(n == 0 ? 6 : GetUStSchluessel(q.value(2 + n).toDouble()));
                    f.Num(brutto).Num(netto).Num(ust);
                    f.EndLine();
                }
                const double at = q.value(20).toDouble();
                if (at != 0) {
                    const double atm = q.value(19).toDouble();
                    f.Key(a.key).Text(bon).Int(1000).Num(at).Num(at - atm).Num(atm);
                    f.EndLine();
                }
            }
            if (sql == &SQL_BonKopf_USt) {
                Rows z = rows(SQL_BonKopfZahlungen_USt, a);
                while (z.next()) {
                    f.Key(a.key).Text(payId(z.value(0))).Int(7).Num(z.value(1).toDouble()).Empty().Empty();
                    f.EndLine();
                }
            }
        }
        Rows q = rows(SQL_BonKopfManuelleBuchung_USt, a);
        while (q.next()) {
            f.Key(a.key).Text(payId(q.value(0))).Int(manualVatKey(*this, q));
            f.Num(q.value(1).toDouble()).Empty().Empty();
            f.EndLine();
        }
    }
    f.Commit();
}

void TKIVODSFINVK::WriteAllocationGroups(const char *FileName)
{
    CsvFile f(FExportPath, table(FileName));
    for (const TKIVOKassenAbschluss &a : FIDS) {
        Rows q = rows(SQL_BonKopf_AbrKreis, a);
        while (q.next()) {
            f.Key(a.key).Text(q.value(0).toString()).Text(q.value(1).toString());
            f.EndLine();
        }
    }
    f.Commit();
}

void TKIVODSFINVK::WriteDataPayment(const char *FileName)
{
    CsvFile f(FExportPath, table(FileName));
    for (const TKIVOKassenAbschluss &a : FIDS) {
        auto kindLine = [&](const QString &bon, int zahlart, double betrag) {
            f.Key(a.key).Text(bon).Text(paymentKind(zahlart));
            f.Text(zahlart == 5 ? QStringLiteral("Scheck") : QString()).Empty().Empty().Num(betrag);
            f.EndLine();
        };
        {
            Rows q = rows(SQL_BonKopf_Zahlarten, a);
            while (q.next())
                kindLine(q.value(1).toString(), q.value(2).toInt(), q.value(3).toDouble());
        }
        {
            Rows q = rows(SQL_BonKopfZahlungen_Zahlarten, a);
            while (q.next())
                kindLine(payId(q.value(0)), q.value(1).toInt(), q.value(2).toDouble());
        }
        {
            Rows q = rows(SQL_BonKopfZahlungen_ManuelleBuchung, a);
            while (q.next()) {
                f.Key(a.key).Text(payId(q.value(0))).Text(QByteArrayLiteral("Bar")).Empty().Empty().Empty();
                f.Num(q.value(1).toDouble());
                f.EndLine();
            }
        }
        {
            Rows q = rows(SQL_BonKopfZahlungen_Bestellung, a);
            while (q.next()) {
                f.Key(a.key).Text(q.value(0).toString()).Text(QByteArrayLiteral("Keine")).Empty().Empty().Empty();
                f.Num(0);
                f.EndLine();
            }
        }
    }
    f.Commit();
}

void TKIVODSFINVK::WriteReferences(const char *FileName)
{
    CsvFile f(FExportPath, table(FileName));
    for (const TKIVOKassenAbschluss &a : FIDS) {
        {
            Rows q = rows(SQL_Bon_Referenzen, a);
            while (q.next()) {
                f.Key(a.key).Text(payId(q.value(0))).Empty().Text(QByteArrayLiteral("ExterneRechnung"));
                f.Empty().Empty().Empty().Raw(QByteArray()).Text(q.value(2).toString());
                f.EndLine();
            }
        }
        {
            Rows q = rows(SQL_Bon_ReferenzLieferschein, a);
            while (q.next()) {
                f.Key(a.key).Text(q.value(0).toString()).Empty().Text(QByteArrayLiteral("ExternerLieferschein"));
                f.Empty().Empty().Empty().Raw(QByteArray()).Text(q.value(1).toString());
                f.EndLine();
            }
        }
        for (const QString *sql : {&SQL_BonTransit_StornoBon, &SQL_BonTransit_StornoZahlung}) {
            const bool payment = sql == &SQL_BonTransit_StornoZahlung;
            Rows q = rows(*sql, a);
            while (q.next()) {
                const QString bon = payment ? payId(q.value(0)) : q.value(0).toString();
                const QString ref = payment ? payId(q.value(1)) : q.value(1).toString();
                f.Key(a.key).Text(bon).Empty().Text(QByteArrayLiteral("Transaktion")).Empty();
                f.Text(q.value(3).toString()).Text(q.value(2).toString());
                f.Raw(q.value(4).isNull() ? QByteArray() : QByteArray::number(q.value(4).toLongLong()));
                f.Text(ref);
                f.EndLine();
            }
        }
    }
    f.Commit();
}

void TKIVODSFINVK::WriteTransactionsTSE(const char *FileName)
{
    CsvFile f(FExportPath, table(FileName));
    for (const TKIVOKassenAbschluss &a : FIDS) {
        Rows q = rows(SQL_TSE_Transaktionen, a);
        while (q.next()) {
            // The business event of the row, named as in the other files.
            const int quelle = q.value(3).toInt();
            QString bon;
            if (q.value(2).toLongLong() >= 1)
                bon = payId(q.value(2));
            else if (quelle == 0 || quelle == 99)
                bon = payId(q.value(1));
            else
                bon = q.value(1).toString();
            QString data = q.value(14).toString();
            data.remove(u'\r');
            data.remove(u'\n');
            // The stored signature is hexadecimal text; the file wants the signature's bytes in Base64.
            const QByteArray sig = QByteArray::fromHex(q.value(12).toString().toLatin1()).toBase64();
            f.Key(a.key).Text(bon).Raw(q.value(4).toString().toUtf8()).Raw(q.value(5).toString().toUtf8());
            f.Text(tseTime(q.value(8), q.value(6))).Text(tseTime(q.value(9), q.value(7)));
            f.Text(q.value(10).toString()).Raw(q.value(11).toString().toUtf8()).Text(sig);
            f.Text(q.value(13).toString()).Text(data);
            f.EndLine();
        }
    }
    f.Commit();
}

} // namespace kivo::office::dsfinvk
