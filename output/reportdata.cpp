#include "output/reportdata.h"

#include "core/dm1.h"
#include "core/kivoclients.h"
#include "core/tillsettings.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/formatsettings.h"

#include <QStringList>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace kivo {

using report::TPipelineField;

namespace {

QList<TPipelineField> fields(std::initializer_list<std::pair<const char *, const char *>> list)
{
    QList<TPipelineField> out;
    for (const auto &[name, alias] : list)
        out << TPipelineField{QString::fromUtf8(name), alias ? QString::fromUtf8(alias) : QString()};
    return out;
}
QList<TPipelineField> names(const QString &spaced)
{
    QList<TPipelineField> out;
    for (const QString &n : spaced.split(u' ', Qt::SkipEmptyParts))
        out << TPipelineField{n, {}};
    return out;
}
// "NSUMME_0…3" written out.
QString codes(const char *stem)
{
    QStringList l;
    for (int c = 0; c < 4; ++c)
        l << QString::fromLatin1(stem) + u'_' + QString::number(c);
    return l.join(u' ');
}

// ---- SQL ---------------------------------------------------------------------------------------------------------

const QString kReceipt =
    u"SELECT J.REC_ID, J.VRENUM AS BELEGNUMMER, J.RDATUM AS BELEGDATUM, J.ZAHLART, J.AUTOZAHLDAT, J.MWST_0, J.MWST_1, "
    "J.MWST_2, J.MWST_3, J.NSUMME, J.NSUMME_0, J.NSUMME_1, J.NSUMME_2, J.NSUMME_3, J.MSUMME, J.MSUMME_0, J.MSUMME_1, "
    "J.MSUMME_2, J.MSUMME_3, J.BSUMME, J.BSUMME_0, J.BSUMME_1, J.BSUMME_2, J.BSUMME_3, J.WAEHRUNG, J.GEGEBEN, "
    "J.GEGEBEN - J.BSUMME AS ZURUECK, IF(IFNULL(J.GEAEND_NAME, '') <> '', J.GEAEND_NAME, J.ERST_NAME) AS BEDIENER, "
    "J.KASSEN_ID AS KASSENNUMMER, J.KUN_NUM, J.KUN_ANREDE, J.KUN_NAME1, J.KUN_NAME2, J.KUN_NAME3, J.KUN_STRASSE, "
    "J.KUN_LAND, J.KUN_PLZ, J.KUN_ORT, J.KUN_HAUSNR, J.KUN_ADRESSZUSATZ, "
    "IF(IFNULL(J.KUN_UST_NUM, '') <> '', J.KUN_UST_NUM, A.UST_NUM) AS UST_NUM, J.PROJEKT, J.STADIUM, J.FIRMA_ID, "
    "D.MASCHCODE, D.MASCHCODEOCR, D.SIG_AUSGEFALLEN FROM JOURNAL J LEFT JOIN ADRESSEN A ON A.REC_ID = J.ADDR_ID "
    "LEFT JOIN DEP D ON D.ID = J.REC_ID AND D.QUELLE = 32 "
    "WHERE J.REC_ID = :REC_ID AND J.QUELLE = :QUELLE AND J.QUELLE_SUB = 2"_s;
const QString kLines = u"SELECT P.*, ROUND(P.EPREIS - (P.EPREIS / 100 * P.RABATT), 2) AS ERPREIS FROM JOURNALPOS P "
                       "WHERE P.JOURNAL_ID = :JOURNAL_ID AND P.ARTIKELTYP <> 'X' AND P.TOP_POS_ID = -1 "
                       "ORDER BY P.POSITION, P.REC_ID"_s;
const QString kArticles = u"SELECT P.REC_ID AS J_REC_ID, P.ARTIKEL_ID, A.* FROM JOURNALPOS P JOIN ARTIKEL A ON "
                          "A.REC_ID = P.ARTIKEL_ID WHERE P.JOURNAL_ID = :JOURNAL_ID AND P.TOP_POS_ID = -1 "
                          "ORDER BY P.POSITION, P.REC_ID"_s;
const QString kSerials = u"SELECT S.SERNUMMER FROM JOURNALPOS_SERNUM J JOIN ARTIKEL_SERNUM S ON S.SNUM_ID = J.SNUM_ID "
                         "AND S.ARTIKEL_ID = J.ARTIKEL_ID WHERE J.JOURNALPOS_ID = :POS_ID ORDER BY J.REC_ID"_s;
const QString kPaymentType = u"SELECT NAME, TEXT_KURZ, TEXT_LANG FROM ZAHLUNGSARTEN WHERE REC_ID = :REC_ID"_s;
const QString kTSE =
    u"SELECT T.*, (SELECT F.BON_START FROM TSE_LOG F WHERE F.JOURNAL_ID = :JOURNAL_ID AND F.ZAHLUNG_ID = :ZAHLUNG_ID "
    "AND F.QUELLE = :QUELLE AND F.TYP_FLAG = 'E' ORDER BY F.REC_ID LIMIT 1) AS BON_FIRST_START, (SELECT "
    "F.TSE_TA_START FROM TSE_LOG F WHERE F.JOURNAL_ID = :JOURNAL_ID AND F.ZAHLUNG_ID = :ZAHLUNG_ID AND F.QUELLE = "
    ":QUELLE AND F.TYP_FLAG = 'E' ORDER BY F.REC_ID LIMIT 1) AS TSE_FIRST_START FROM TSE_LOG T WHERE T.JOURNAL_ID = "
    ":JOURNAL_ID AND T.ZAHLUNG_ID = :ZAHLUNG_ID AND T.QUELLE = :QUELLE AND T.TYP_FLAG = 'E' ORDER BY T.REC_ID DESC "
    "LIMIT 1"_s;
const QString kVoucher =
    u"SELECT Z.JOURNAL_ID, Z.KASSEN_ID AS KASSENNUMMER, Z.ZAHLBELEG AS ZAHLBELEGNUMMER, Z.DATUM AS ZAHLBELEGDATUM, "
    "Z.BETRAG AS ZAHLBETRAG, J.VRENUM AS BELEGNUMMER, J.RDATUM AS BELEGDATUM, IF(J.QUELLE = 5, -J.BSUMME, J.BSUMME) "
    "AS BELEGBETRAG, Z.SKONTO_BETRAG AS SKONTOBETRAG, Z.SKONTO_PROZ AS SKONTOPROZENT, ZA.NAME AS ZAHLART, CASE "
    "J.QUELLE WHEN 3 THEN 'Rechnung' WHEN 4 THEN 'Gutschrift' WHEN 5 THEN 'Einkauf' END AS BELEGART, Z.GEGEBEN, "
    "Z.GEGEBEN - ABS(Z.BETRAG) AS ZURUECK, J.WAEHRUNG, J.KUN_NUM, J.KUN_ANREDE, J.KUN_NAME1, J.KUN_NAME2, "
    "J.KUN_NAME3, J.KUN_ABTEILUNG, J.KUN_STRASSE, J.KUN_LAND, J.KUN_PLZ, J.KUN_ORT, A.UST_NUM, J.MWST_0, J.MWST_1, "
    "J.MWST_2, J.MWST_3, J.FIRMA_ID, J.QUELLE, Z.ERSTELLT_NAME AS BEDIENER, D.MASCHCODE, D.MASCHCODEOCR, "
    "D.SIG_AUSGEFALLEN FROM ZAHLUNGEN Z JOIN JOURNAL J ON J.REC_ID = Z.JOURNAL_ID LEFT JOIN ZAHLUNGSARTEN ZA ON "
    "ZA.REC_ID = Z.ZAHLART LEFT JOIN ADRESSEN A ON A.REC_ID = J.ADDR_ID LEFT JOIN DEP D ON D.ID = Z.REC_ID AND "
    "D.QUELLE = J.QUELLE WHERE Z.JOURNAL_ID = :JOURNAL_ID AND Z.REC_ID = :REC_ID AND Z.STORNO IN (0, 2)"_s;
const QString kAccounting =
    u"SELECT DATUM AS Datum,BETRAG AS Betrag,VERW_ZWECK AS Zweck,BELEGNUM AS Beleg, LFD_NUMMMER AS 'Lfd.Nummer', "
    "MWST AS 'Enthaltene MwSt', FIBU_GEGENKTO AS Konto,ERSTELLT_NAME AS 'Erstellt von',KASSEN_ID AS Kasse FROM "
    "ZAHLUNGEN WHERE REC_ID=:REC_ID"_s;
const QString kCheckCash =
    u"SELECT KASSEN_ID AS Kasse,ANFANG_BESTAND as Kassenbestand, END_BESTAND as Zaehlbestand,END_BESTAND-"
    "ANFANG_BESTAND as Differenz,END_DATUM as Zaehldatum,END_NAME AS 'Erstellt von' FROM KASSE_PROTOKOLL WHERE "
    "REC_ID=:REC_ID"_s;
// From the first day up to, not including, the day after the last (the period's rows on the indexed column).
const QString kCashBook =
    u"SELECT REC_ID,JOURNAL_ID,DATUM,QUELLE,BETRAG,VERW_ZWECK, IFNULL(STORNOGRUND,'') AS STORNOGRUND,STORNO AS "
    "STORNOBOOL, BELEGNUM,FIBU_GEGENKTO,SKONTO_PROZ,SKONTO_BETRAG, ERSTELLT_AM,ERSTELLT_NAME, KASSEN_ID FROM "
    "ZAHLUNGEN WHERE DATUM >= :VDAT AND DATUM < :BDAT AND FIBU_KTO=:KTO AND KASSEN_ID=:ID ORDER BY DATUM, REC_ID"_s;
const QString kLsKopf =
    u"SELECT L.VLSNUM, L.LDATUM, L.LIEFART, L.LIEFART_KURZ, L.LIEFART_LANG, L.WERT_NETTO, L.WAEHRUNG, L.ERSTELLT, "
    "L.ERST_NAME, L.KUN_NUM, L.KUN_ANREDE, L.KUN_NAME1, L.KUN_NAME2, L.KUN_NAME3, L.KUN_ABTEILUNG, L.KUN_STRASSE, "
    "IFNULL(C.POST_CODE, L.KUN_LAND) AS KUN_LAND, C.ADRESS_FORMAT, C.NAME AS KUN_LAND_LANG, L.KUN_PLZ, L.KUN_ORT, "
    "L.USR1, L.USR2, L.PROJEKT, L.ORGNUM, L.BEST_NAME, L.BEST_CODE, L.BEST_DATUM, L.GEWICHT, "
    "IF(IFNULL(L.POL_KENNZ, '') <> '', L.POL_KENNZ, K.POL_KENNZ) AS POL_KENNZ, "
    "IF(IFNULL(L.FGST_NUM, '') <> '', L.FGST_NUM, K.FGST_NUM) AS FGST_NUM, K.KFZ_TYP, K.KFZ_AUSFUEHRUNG, L.KM_STAND, "
    "K.KFZ_SCHL_1, K.KFZ_SCHL_2, K.KFZ_SCHL_3, L.INFO, L.KOPFTEXT, L.FUSSTEXT, L.LOHN, L.WARE, L.TKOST, L.NSUMME, "
    "L.BSUMME, L.TERMIN, L.ATRNUM, L.TRACKINGCODE, TRIM(CONCAT_WS(' ', V.VNAME, V.NAME)) AS VERTRETERNAME, "
    "V.VERTR_NUMMER AS VERTRETERNUMMER, V.STRASSE AS VERTRETERSTRASSE, V.PLZ AS VERTRETERPLZ, V.ORT AS "
    "VERTRETERORT, V.TELEFON AS VERTRETERTELEFON, V.FAX AS VERTRETERFAX, V.FUNK AS VERTRETERMOBIL, V.EMAIL AS "
    "VERTRETEREMAIL, L.AGBNUM, L.VVTNUM, L.FREMD_WAEHRUNG, L.FREMD_NETTO, L.KURS, L.ENDS_NETTO, L.ADDR_ID, "
    "L.FIRMA_ID FROM LIEFERSCHEIN L LEFT JOIN LAND C ON C.ID = L.KUN_LAND LEFT JOIN KFZ K ON K.ADDR_ID = L.ADDR_ID "
    "AND K.KFZ_ID = L.KFZ_ID LEFT JOIN VERTRETER V ON V.VERTRETER_ID = L.VERTRETER_ID WHERE L.REC_ID = :REC_ID"_s;
const QString kLsPos =
    u"SELECT P.*, IF(IFNULL(P.VIEW_POS, '') <> '', P.VIEW_POS, P.POSITION) AS VIEW1_POS, P.LVPOS AS POSINFO, "
    "P.GEWICHT * P.MENGE AS POS_GEWICHT, W.NAME AS WG_NAME, IF(P.MENGE > 0 AND P.VPE > 0, P.GEWICHT * P.MENGE / "
    "P.VPE, P.GEWICHT * P.MENGE) AS ENDS_GEWICHT FROM LIEFERSCHEIN_POS P LEFT JOIN WARENGRUPPEN W ON W.ID = "
    "P.WARENGRUPPE WHERE P.LIEFERSCHEIN_ID = :REC_ID AND P.ARTIKELTYP IN ('N','S','F','L','T','P') AND "
    "P.TOP_POS_ID = -1 ORDER BY P.POSITION, P.REC_ID"_s;
const QString kAdressen = u"SELECT * FROM ADRESSEN WHERE REC_ID = :REC_ID"_s;
const QString kCompany = u"SELECT * FROM FIRMA WHERE REC_ID=:REC_ID ORDER BY REC_ID DESC limit 0,1"_s;
const QString kCompanyCurrent = u"select * from FIRMA ORDER BY REC_ID DESC limit 0,1"_s;

// TSE time as TSEDaten shows it: year-month-day, T, then hours, minutes, seconds and milliseconds joined by the
// time separator.
QString tseText(const QDateTime &t)
{
    if (!t.isValid())
        return {};
    const QString sep = rtl::programFormatSettings().TimeSeparator;
    return t.toString(u"yyyy-MM-dd'T'HH'%1'mm'%1'ss'%1'zzz"_s.arg(sep));
}

QDateTime tseMoment(qint64 Unix, const QVariant &Local)
{
    if (Unix >= 1)
        return QDateTime::fromSecsSinceEpoch(Unix, QTimeZone::utc());
    const QDateTime local = Local.toDateTime();
    return local.isValid() ? local : QDateTime();
}

} // namespace

// ---- shared helpers ------------------------------------------------------------------------------------------

QString HexTextToBase64(const QString &HexText)
{
    const QByteArray raw = QByteArray::fromHex(HexText.toLatin1());
    const bool isHex = !HexText.isEmpty() && HexText.size() % 2 == 0 &&
                       raw.toHex().compare(HexText.toLatin1(), Qt::CaseInsensitive) == 0;
    return QString::fromLatin1((isHex ? raw : HexText.toUtf8()).toBase64());
}

bool ReceiptNumberLess(const QString &A, const QString &B)
{
    bool a = false, b = false;
    const qlonglong na = A.toLongLong(&a), nb = B.toLongLong(&b);
    if (a && b)
        return na < nb;
    return A < B;
}

TTSEFields MakeTSEFields(const db::DataSet &Row)
{
    TTSEFields f;
    if (Row.IsEmpty())
        return f;
    auto v = [&Row](const char *n) {
        const db::Field *fd = Row.FindField(QString::fromLatin1(n));
        return fd && !fd->IsNull() ? fd->Value() : QVariant();
    };
    auto s = [&](const char *n) { return v(n).toString(); };
    const qint64 start = v("TSE_TA_START").toLongLong(), end = v("TSE_TA_ENDE").toLongLong();
    f.STARTZEIT = tseText(tseMoment(start, v("BON_START")));
    f.ERSTESTARTZEIT = tseText(tseMoment(v("TSE_FIRST_START").toLongLong(), v("BON_FIRST_START")));
    f.ENDZEIT = tseText(tseMoment(end, v("BON_ENDE")));
    f.TSE_TA_SIG_BASE64 = HexTextToBase64(s("TSE_TA_SIG"));
    f.TSE_PUBLIC_KEY_BASE64 = HexTextToBase64(s("TSE_PUBLIC_KEY"));
    // The receipt's QR code in the DSFinV-K form: UTC with milliseconds and Z; the till's own local time goes to
    // UTC where the TSE gave none.
    auto qrTime = [](qint64 Unix, const QVariant &Local) {
        const QDateTime t = Unix >= 1 ? QDateTime::fromSecsSinceEpoch(Unix, QTimeZone::utc())
                                      : Local.toDateTime().toUTC();
        return t.isValid() ? t.toUTC().toString(u"yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"_s) : QString();
    };
    f.QRCODE = QStringList{u"V0"_s,
                           s("KASSEN_SERNUM"),
                           s("TSE_TA_VORGANGSART"),
                           s("TSE_TA_VORGANGSDATEN"),
                           s("TSE_TANR"),
                           s("TSE_TA_SIGZ"),
                           qrTime(start, v("BON_START")),
                           qrTime(end, v("BON_ENDE")),
                           s("TSE_SIG_ALGO"),
                           s("TSE_ZEITFORMAT"),
                           f.TSE_TA_SIG_BASE64,
                           f.TSE_PUBLIC_KEY_BASE64}
                   .join(u';');
    return f;
}

// ---- the form's pipelines ------------------------------------------------------------------------------------

TKIVOReportData::TKIVOReportData(TDM1 &DataModule) : FDM(DataModule)
{
    for (db::Query *q :
         {&qryReceipt, &qryReceiptPos, &qryArticle, &qryTSE, &UniQuery, &qryVoucher, &qryVoucherPos, &qryAccounting,
          &qryJournalDetail, &qryJournalStorno, &qryPosPaySum, &qryTraining, &qryTransfer, &qryLieferscheinKopf,
          &qryLieferscheinPos, &qryAdressen, &qryTemplates})
        q->SetConnection(&FDM.Connection);
    SetUpPipelines();
}

TKIVOReportData::~TKIVOReportData() = default;

void TKIVOReportData::SetUpPipelines()
{
    using report::TDataSetPipeline;
    auto add = [this](report::TReportPipeline *p) { FPipelines.emplace_back(p); };
    const QString sums = u"MWST_0 MWST_1 MWST_2 MWST_3 NSUMME "_s + codes("NSUMME") + u" MSUMME "_s + codes("MSUMME") +
                         u" BSUMME "_s + codes("BSUMME");
    add(new TDataSetPipeline(
        u"Firmendaten"_s, FDM.qryCompany,
        names(u"ANREDE NAME1 NAME2 NAME3 STRASSE LAND PLZ ORT VORWAHL TELEFON1 TELEFON2 MOBILFUNK FAX EMAIL WEBSEITE "
              "SEPA_GID BANK1_BLZ BANK1_KONTONR BANK1_NAME BANK1_IBAN BANK1_SWIFT BANK2_BLZ BANK2_KONTONR BANK2_NAME "
              "BANK2_IBAN BANK2_SWIFT KOPFTEXT FUSSTEXT ABSENDER STEUERNUMMER UST_ID HRANUMMER HRBNUMMER EORI IMAGE1 "
              "IMAGE2 IMAGE3 USER_AKT LEITWAEHRUNG MANDANT_NAME"_s)));
    add(new TDataSetPipeline(
        u"BonKopf"_s, qryReceipt,
        names(u"BELEGNUMMER BELEGDATUM ZAHLART "_s + sums +
              u" WAEHRUNG BEDIENER KUN_NUM KUN_ANREDE KUN_NAME1 KUN_NAME2 KUN_NAME3 KUN_STRASSE KUN_LAND KUN_PLZ KUN_ORT "
              "REC_ID GEGEBEN ZAHLART_KURZ ZAHLART_LANG AUTOZAHLDAT PROJEKT UST_NUM STADIUM KASSENNUMMER ZURUECK "
              "FIRMA_ID MASCHCODE MASCHCODEOCR SIG_AUSGEFALLEN ZAHLART_NAME KUN_HAUSNR KUN_ADRESSZUSATZ"_s)));
    const QString lineFields =
        u"MATCHCODE ARTNUM BARCODE LAENGE GROESSE DIMENSION GEWICHT BEZEICHNUNG ME_EINHEIT MENGE PR_EINHEIT EPREIS "
        "RABATT RABATT2 RABATT3 BREITE HOEHE GPREIS REC_ID BEZEICHNUNG_LAND STEUER_CODE SN_FLAG ERPREIS MWST_BETRAG "
        "MWSTPROZ SERIENNUMMERN JOURNAL_ID ARTIKEL_ID"_s;
    add(new TDataSetPipeline(u"BonPositionen"_s, qryReceiptPos, names(lineFields)));
    auto *serials = new report::TListPipeline(u"Seriennummern"_s, {{u"SERIENNUMMER"_s, u"Seriennummer"_s}});
    FSerials = serials;
    add(serials);
    add(new TDataSetPipeline(u"Erweitert_Artikel"_s, qryArticle));
    add(new TDataSetPipeline(
        u"TSEDaten"_s, qryTSE,
        fields({{"TSE_TANR", "Transaktionsnummer"},
                {"TSE_TA_SIGZ", "Signaturzaehler"},
                {"TSE_TA_SIG", "Signatur"},
                {"TSE_SIG_ALGO", "Signaturalgorithmus"},
                {"TSE_PUBLIC_KEY", "Oeffentlicher Schluessel"},
                {"TSE_ZEITFORMAT", "Zeitformat"},
                {"TSE_TA_FEHLER", "TSE-Fehler"},
                {"STARTZEIT", "Bon-Startzeit"},
                {"ENDZEIT", "Bon-Endzeit"},
                {"ERSTESTARTZEIT", "Bon-Erststart"},
                {"QRCODE", "QRCode"},
                {"TSE_TA_SIG_BASE64", "SignaturBase64"},
                {"TSE_PUBLIC_KEY_BASE64", "Oeffentlicher Schluessel Base64"},
                {"KASSEN_SERIENNUMMER", "Kassen-Seriennummer"},
                {"KASSEN_SERNUM", "Kasse Client"},
                {"TSE_SERIAL", "Seriennummer"}})));
    add(new TDataSetPipeline(u"Daten"_s, UniQuery));
    add(new TDataSetPipeline(u"Zahlbelegkopf"_s, qryVoucher));
    add(new TDataSetPipeline(u"ZahlbelegPositionen"_s, qryVoucherPos, names(lineFields)));
    add(new TDataSetPipeline(u"Kassenbuch"_s, qryAccounting,
                             fields({{"DATUM", "Datum"},
                                     {"QuelleStr", "Quelle"},
                                     {"BETRAG", "Zu / Abgang"},
                                     {"BELEGNUM", "Belegnummer"},
                                     {"VERW_ZWECK", "Buchungstext"},
                                     {"FIBU_GEGENKTO", "Gegenkonto"},
                                     {"SKONTO_PROZ", "Skonto Prozent"},
                                     {"SKONTO_BETRAG", "Skonto Betrag"},
                                     {"ERSTELLT_AM", "Erstellt am"},
                                     {"ERSTELLT_NAME", "Erstellt von"},
                                     {"STORNOGRUND", "Stornogrund"},
                                     {"STORNO", "Storniert"},
                                     {"KASSEN_ID", "Kassennummer"},
                                     {"Kasse", nullptr}})));
    // one record whose fields answer by name, compared in upper case
    auto *head = new report::TRecordPipeline(
        u"KassenbuchKopf"_s,
        fields({{"StartSaldo", nullptr},
                {"EndSaldo", nullptr},
                {"StartDatum", nullptr},
                {"EndDatum", nullptr},
                {"Zeitraum", nullptr},
                {"Leitwaehrung", nullptr},
                {"LE_BUCHUNG", "letzte Buchung"}}),
        [this](const QString &Name) -> QVariant {
            const QString n = Name.toUpper();
            if (n == u"STARTDATUM")
                return FBookStartDate;
            if (n == u"ENDDATUM")
                return FBookEndDate;
            if (n == u"LE_BUCHUNG")
                return FBookLastBookDate;
            if (n == u"STARTSALDO")
                return FBookStartBalance;
            if (n == u"ENDSALDO")
                return FBookEndBalance;
            if (n == u"ZEITRAUM")
                return FBookPeriode;
            if (n == u"LEITWAEHRUNG")
                return FDM.Clients->Settings.AnchorCurrency;
            return {};
        });
    FCashBookHead = head;
    add(head);
    const QString daySums = u"RDATUM KBDATUM KASSE QUELLE_STR VON_BELEG BIS_BELEG ZAHLART ZAHLART_KURZ ZSUMME_BAR "
                            "ZSUMME_SCHECK ZSUMME_EC SKONTOBETRAG WAEHRUNG ZEITRAUM ANZAHL NSUMME "_s +
                            codes("NSUMME") + u" MSUMME_GES "_s + codes("MSUMME") + u" BSUMME "_s + codes("BSUMME") +
                            u" ATMSUMME ZSUMME_KREDIT"_s;
    add(new TDataSetPipeline(u"Tagessummen"_s, vtJournalPaySum, names(daySums)));
    const QString details =
        u"QUELLE QUELLE_SUB QUELLE_STR VRENUM RDATUM_ZEIT ZDATUM BUCHDATUM KASSE MWST_0 MWST_1 MWST_2 MWST_3 NSUMME "_s +
        codes("NSUMME") + u" MSUMME "_s + codes("MSUMME") + u" BSUMME "_s + codes("BSUMME") +
        u" ZAHLART WAEHRUNG ZAHLART_KURZ ERST_NAME AT_MWST ATMSUMME ATSUMME ZSUMME_BAR ZSUMME_SCHECK ZSUMME_EC "
        "ZSUMME_KREDIT SKONTOBETRAG KUN_ANREDE KUN_NAME1 KUN_NAME2 KUN_NAME3 KUN_ABTEILUNG KUN_STRASSE KUN_LAND "
        "KUN_PLZ KUN_ORT BRUTTO_FLAG KBDATUM ZEITRAUM RDATUM KUN_HAUSNR KUN_ADRESSZUSATZ"_s;
    add(new TDataSetPipeline(u"Tagesdetails"_s, qryJournalDetail, names(details)));
    add(new TDataSetPipeline(u"Stornodetails"_s, qryJournalStorno, names(details)));
    add(new TDataSetPipeline(u"Warengruppensummen"_s, vtJournalPartGroup,
                             names(u"QUELLE WARENGRUPPE NAME ANZAHL_ARTIKEL UMSATZ_NETTO UMSATZ_MWST UMSATZ_BRUTTO "
                                   "ZAHLART"_s)));
    add(new TDataSetPipeline(u"Mitarbeitersummen"_s, vtJournalAgent,
                             names(u"KBDATUM QUELLE MA_ID MA_NUMMER ANZEIGE_NAME ANZAHL_ARTIKEL UMSATZ_NETTO"_s)));
    add(new TDataSetPipeline(u"Kassensummen"_s, vtJournalCashierSum,
                             names(u"RDATUM KBDATUM QUELLE RN_VON RN_BIS KASSE ANZAHL NSUMME "_s + codes("NSUMME") +
                                   u" MSUMME_GES "_s + codes("MSUMME") + u" BSUMME "_s + codes("BSUMME") +
                                   u" ATMSUMME ZSUMME_BAR ZSUMME_EC ZSUMME_SCHECK ZSUMME_KREDIT SKONTOBETRAG WAEHRUNG "
                                   "ZAHLART_KURZ"_s)));
    add(new TDataSetPipeline(u"Kassezahlungssummen"_s, qryPosPaySum, names(daySums)));
    QString training = details;
    for (const char *drop : {" ZDATUM", " SKONTOBETRAG", " KBDATUM", " ZEITRAUM"})
        training.replace(QString::fromLatin1(drop) + u' ', u" "_s);
    add(new TDataSetPipeline(u"Training"_s, qryTraining, names(training)));
    QString transfer = training;
    transfer.replace(u" KUN_HAUSNR KUN_ADRESSZUSATZ"_s, QString());
    add(new TDataSetPipeline(u"Weiterleitung"_s, qryTransfer, names(transfer + u" KBDATUM ZEITRAUM"_s)));
    add(new TDataSetPipeline(
        u"LS_Kopfdaten"_s, qryLieferscheinKopf,
        fields({{"VLSNUM", "Belegnummer"},
                {"LDATUM", "Belegdatum"},
                {"LIEFART", "Lieferart-ID"},
                {"LIEFART_KURZ", "Lieferart Kurz"},
                {"LIEFART_LANG", "Lieferart Lang"},
                {"WERT_NETTO", "Wert Netto"},
                {"WAEHRUNG", "Währung"},
                {"ERSTELLT", "Erstellt Datum"},
                {"ERST_NAME", "Erstellt Name"},
                {"KUN_ADRESSE_CALC", "Kunde Adresse"},
                {"KUN_NUM", "Kundennr."},
                {"KUN_ANREDE", "Kunde Anrede"},
                {"KUN_NAME1", "Kunde Name 1"},
                {"KUN_NAME2", "Kunde Name 2"},
                {"KUN_NAME3", "Kunde Name 3"},
                {"KUN_ABTEILUNG", "Kunde z.Hd. von"},
                {"KUN_STRASSE", "Kunde Straße"},
                {"KUN_LAND", "Kunde Land"},
                {"KUN_LAND_LANG", "Kunde Land Langform"},
                {"KUN_PLZ", "Kunde PLZ"},
                {"KUN_ORT", "Kunde Ort"},
                {"USR1", "Überschrift 1"},
                {"USR2", "Überschrift 2"},
                {"PROJEKT", "Projekt"},
                {"ORGNUM", "Referenznummer"},
                {"BEST_NAME", "Bestellt von"},
                {"BEST_CODE", "Bestell-Code"},
                {"BEST_DATUM", "Bestelldatum"},
                {"GEWICHT", "Gewicht"},
                {"POL_KENNZ", "KFZ Kennzeichen"},
                {"FGST_NUM", "KFZ Fahrgestellnummer"},
                {"KFZ_TYP", "KFZ Typ"},
                {"KFZ_AUSFUEHRUNG", "KFZ Ausführung"},
                {"KM_STAND", "KFZ Kilometerstand"},
                {"KFZ_SCHL_1", "KFZ Schlüsselnr. zu 1"},
                {"KFZ_SCHL_2", "KFZ Schlüsselnr. zu 2"},
                {"KFZ_SCHL_3", "KFZ Schlüsselnr. zu 3"},
                {"INFO", "Info"},
                {"KOPFTEXT", "Kopftext"},
                {"FUSSTEXT", "Fußtext"},
                {"LOHN", "Summe Lohn"},
                {"WARE", "Summe Ware"},
                {"TKOST", "Summe Transportkosten"},
                {"NSUMME", "Summe Netto"},
                {"BSUMME", "Summe Brutto"},
                {"TERMIN", "Termin"},
                {"ATRNUM", "Auftragsnummer"},
                {"TRACKINGCODE", "Trackingcode"},
                {"VERTRETERNAME", "Vertretername"},
                {"CALC_SPRACH_ID", "Sprach ID"},
                {"CALC_LIEF_TELE1", "Kunde Telefon1"},
                {"CALC_LIEF_TELE2", "Kunde Telefon2"},
                {"CALC_LIEF_FAX", "Kunde Fax"},
                {"CALC_LIEF_FUNK", "Kunde Mobil"},
                {"CALC_LIEF_EMAIL", "Kunde Email1"},
                {"CALC_LIEF_EMAIL2", "Kunde Email2"},
                {"VERTRETERNUMMER", "Vertreter Nummer"},
                {"VERTRETERSTRASSE", "Vertreter Strasse"},
                {"VERTRETERPLZ", "Vertreter PLZ"},
                {"VERTRETERORT", "Vertreter Ort"},
                {"VERTRETERTELEFON", "Vertreter Telefon"},
                {"VERTRETERFAX", "Vertreter Fax"},
                {"VERTRETERMOBIL", "Vertreter Mobilnummer"},
                {"VERTRETEREMAIL", "Vertreter Email"},
                {"AGBNUM", "Angebotsnummer"},
                {"CALC_BRIEFANREDE", "Briefanrede"},
                {"VVTNUM", "Vertragsnummer"},
                {"FREMD_WAEHRUNG", "Fremdwährung"},
                {"FREMD_NETTO", "Fremdwährung Netto"},
                {"KURS", "Währungskurs"},
                {"ENDS_NETTO", "Entsorgung Netto"}})));
    add(new TDataSetPipeline(u"LS_Positionen"_s, qryLieferscheinPos,
                             fields({{"ARTIKELTYP", "Artikeltyp"},
                                     {"VIEW_POS", "Position"},
                                     {"MATCHCODE", "Matchcode"},
                                     {"ARTNUM", "Artikelnummer"},
                                     {"BARCODE", "Barcode"},
                                     {"MENGE", "Menge"},
                                     {"LAENGE", "Länge"},
                                     {"BREITE", "Breite"},
                                     {"HOEHE", "Höhe"},
                                     {"GROESSE", "Größe"},
                                     {"DIMENSION", "Dimension"},
                                     {"GEWICHT", "Gewicht"},
                                     {"POS_GEWICHT", "Pos.-Gewicht"},
                                     {"ME_EINHEIT", "Mengeneinheit"},
                                     {"PR_EINHEIT", "Preiseinheit"},
                                     {"BEZEICHNUNG", "Bezeichnung"},
                                     {"EPREIS", "Einzelpreis"},
                                     {"RABATT", "Rabatt"},
                                     {"RABATT3", "Rabatt Warengruppe"},
                                     {"ATRNUM", "Auftragsnummer"},
                                     {"VPE", nullptr},
                                     {"WARENGRUPPE", "Warengruppe Nr."},
                                     {"WG_NAME", "Warengruppe"},
                                     {"POSINFO", "Positionsinfo"},
                                     {"BEZEICHNUNG_LAND", "Bezeichnung Land"},
                                     {"FREMD_EPREIS", "Einzelpreis Fremdwährung"},
                                     {"CALC_ENDS_EPREIS", "Einzelpreis Entsorgung"},
                                     {"ENDS_WG", "Entsorgung Warengruppennummer"},
                                     {"ENDS_WGNAME", "Entsorgung Warengruppe"},
                                     {"ENDS_GEWICHT", "Entsorgung Gewicht"},
                                     {"KURZBEZEICHNUNG", "Kurzbezeichnung"},
                                     {"KURZBEZEICHNUNG_LAND", "Kurzbezeichnung Land"},
                                     {"REFERENZ_POS", "Ref.Pos.Nr."}})));
    add(new TDataSetPipeline(u"Erweitert_Adressen"_s, qryAdressen));
    auto *form = new TDataSetPipeline(u"FormPipeline"_s, qryTemplates);
    form->Visible = false;
    add(form);

    // receipt and voucher lines: calculated fields and the pipelines that follow the current line
    for (db::Query *lines : {&qryReceiptPos, &qryVoucherPos}) {
        lines->AddCalculatedField(u"MWSTPROZ"_s, db::FieldType::Float);
        lines->AddCalculatedField(u"SERIENNUMMERN"_s, db::FieldType::String);
        lines->AddCalculatedField(u"MWST_BETRAG"_s, db::FieldType::Float);
        db::DataSet *header = lines == &qryReceiptPos ? static_cast<db::DataSet *>(&qryReceipt) : &qryVoucher;
        lines->OnCalcFields = [this, header](db::DataSet &ds) { ReceiptLinesCalcFields(ds, *header); };
        Pipeline(lines == &qryReceiptPos ? u"BonPositionen"_s : u"ZahlbelegPositionen"_s)->OnRecordChange =
            [this, lines] { LineChanged(*lines); };
    }
    qryReceipt.AddCalculatedField(u"ZAHLART_KURZ"_s, db::FieldType::String);
    qryReceipt.AddCalculatedField(u"ZAHLART_NAME"_s, db::FieldType::String);
    qryReceipt.AddCalculatedField(u"ZAHLART_LANG"_s, db::FieldType::String);
    qryReceipt.OnCalcFields = [this](db::DataSet &ds) {
        db::Query pt(&FDM.Connection);
        pt.SQL().SetText(kPaymentType);
        pt.ParamByName(u"REC_ID"_s).SetAsInteger(ds.FieldByName(u"ZAHLART"_s).AsLargeInt());
        pt.Open();
        if (pt.IsEmpty())
            return;
        const QDateTime auto_ = ds.FieldByName(u"AUTOZAHLDAT"_s).AsDateTime();
        const QDateTime when = auto_.isValid() ? auto_ : ds.FieldByName(u"BELEGDATUM"_s).AsDateTime();
        const rtl::FormatSettings &fs = rtl::programFormatSettings();
        QString lang = pt.FieldByName(u"TEXT_LANG"_s).AsString();
        lang.replace(u"%ZDATUM%"_s, rtl::FormatDateTime(fs.ShortDateFormat, when))
            .replace(u"%ZUHRZEIT%"_s, rtl::FormatDateTime(fs.ShortTimeFormat, when));
        ds.FieldByName(u"ZAHLART_KURZ"_s).SetAsString(pt.FieldByName(u"TEXT_KURZ"_s).AsString());
        ds.FieldByName(u"ZAHLART_NAME"_s).SetAsString(pt.FieldByName(u"NAME"_s).AsString());
        ds.FieldByName(u"ZAHLART_LANG"_s).SetAsString(lang);
    };
    for (const char *n : {"STARTZEIT", "ENDZEIT", "ERSTESTARTZEIT", "QRCODE", "TSE_TA_SIG_BASE64",
                          "TSE_PUBLIC_KEY_BASE64", "KASSEN_SERIENNUMMER"})
        qryTSE.AddCalculatedField(QString::fromLatin1(n), db::FieldType::String);
    qryTSE.OnCalcFields = [this](db::DataSet &ds) {
        const TTSEFields f = MakeTSEFields(ds);
        ds.FieldByName(u"STARTZEIT"_s).SetAsString(f.STARTZEIT);
        ds.FieldByName(u"ENDZEIT"_s).SetAsString(f.ENDZEIT);
        ds.FieldByName(u"ERSTESTARTZEIT"_s).SetAsString(f.ERSTESTARTZEIT);
        ds.FieldByName(u"QRCODE"_s).SetAsString(f.QRCODE);
        ds.FieldByName(u"TSE_TA_SIG_BASE64"_s).SetAsString(f.TSE_TA_SIG_BASE64);
        ds.FieldByName(u"TSE_PUBLIC_KEY_BASE64"_s).SetAsString(f.TSE_PUBLIC_KEY_BASE64);
        ds.FieldByName(u"KASSEN_SERIENNUMMER"_s)
            .SetAsString(FDM.frmSettings ? FDM.frmSettings->TSEKKasseSeriennummer() : QString());
    };
    // the delivery note's fields without a column stay empty
    for (const char *n : {"KUN_ADRESSE_CALC", "CALC_SPRACH_ID", "CALC_LIEF_TELE1", "CALC_LIEF_TELE2", "CALC_LIEF_FAX",
                          "CALC_LIEF_FUNK", "CALC_LIEF_EMAIL", "CALC_LIEF_EMAIL2", "CALC_BRIEFANREDE"})
        qryLieferscheinKopf.AddCalculatedField(QString::fromLatin1(n), db::FieldType::String);
    qryLieferscheinPos.AddCalculatedField(u"CALC_ENDS_EPREIS"_s, db::FieldType::String);
    qryAccounting.AddCalculatedField(u"QuelleStr"_s, db::FieldType::String);
    qryAccounting.AddCalculatedField(u"Kasse"_s, db::FieldType::String);
    qryAccounting.AddCalculatedField(u"STORNO"_s, db::FieldType::Integer);
    qryAccounting.OnCalcFields = [](db::DataSet &ds) {
        QString q;
        switch (ds.FieldByName(u"QUELLE"_s).AsInteger()) {
        case 0: q = u"Anfangsbestand"_s; break;
        case 3: q = u"Verkauf"_s; break;
        case 4: q = u"VK-Gutschrift"_s; break;
        case 5: q = u"Einkauf"_s; break;
        case 13: q = u"VK-Kasse"_s; break;
        case 99: q = u"man. Buchung"_s; break;
        default: q = u"???"_s; break;
        }
        ds.FieldByName(u"QuelleStr"_s).SetAsString(q);
        ds.FieldByName(u"Kasse"_s).SetAsString(u"Kasse "_s + ds.FieldByName(u"KASSEN_ID"_s).AsString());
        ds.FieldByName(u"STORNO"_s).SetAsInteger(ds.FieldByName(u"STORNOBOOL"_s).AsInteger() != 0 ? 1 : 0);
    };
}

report::TReportPipeline *TKIVOReportData::Pipeline(const QString &UserName) const
{
    for (const auto &p : FPipelines)
        if (p->UserName() == UserName)
            return p.get();
    for (const auto &p : FClosingPipelines)
        if (p->UserName() == UserName)
            return p.get();
    return nullptr;
}

QList<report::TReportPipeline *> TKIVOReportData::AllPipelines() const
{
    QList<report::TReportPipeline *> all;
    for (const auto &p : FPipelines)
        all << p.get();
    for (const auto &p : FClosingPipelines)
        all << p.get();
    return all;
}

QStringList TKIVOReportData::PipelineNamesOf(TKIVOPosProtocolTyp Typ)
{
    QStringList n;
    switch (Typ) {
    case ptNormal:
        n = {u"BonKopf"_s, u"BonPositionen"_s, u"Seriennummern"_s, u"Erweitert_Artikel"_s, u"TSEDaten"_s};
        break;
    case ptAccounting:
    case ptCheckCash:
        n = {u"Daten"_s, u"TSEDaten"_s};
        break;
    case ptXZReceipt:
        n = {u"Abschluss_Kopf"_s,
             u"Abschluss_Gebucht"_s,
             u"Abschluss_Storno"_s,
             u"Abschluss_Zahlarten"_s,
             u"Abschluss_Zahlarten_Storno"_s,
             u"Abschluss_Zahlarten_Rechnung_Storno"_s,
             u"Abschluss_Warengruppe"_s,
             u"Abschluss_Kassierer"_s,
             u"Abschluss_Manuelle_Buchung"_s,
             u"Abschluss_Kassensturz"_s,
             u"Abschluss_Summen"_s,
             u"Abschluss_Barsummen"_s};
        break;
    case ptJournal:
        n = {u"Tagessummen"_s,       u"Tagesdetails"_s, u"Stornodetails"_s,       u"Warengruppensummen"_s,
             u"Mitarbeitersummen"_s, u"Kassensummen"_s, u"Kassezahlungssummen"_s, u"Training"_s,
             u"Weiterleitung"_s};
        break;
    case ptAccountingBook:
        n = {u"Kassenbuch"_s, u"KassenbuchKopf"_s};
        break;
    case ptVoucher:
        n = {u"Zahlbelegkopf"_s, u"ZahlbelegPositionen"_s, u"Seriennummern"_s, u"Erweitert_Artikel"_s,
             u"TSEDaten"_s};
        break;
    case ptDelivery:
        n = {u"LS_Kopfdaten"_s, u"LS_Positionen"_s, u"Seriennummern"_s, u"Erweitert_Adressen"_s};
        break;
    }
    return n << u"Firmendaten"_s;
}

QList<report::TReportPipeline *> TKIVOReportData::PipelinesOf(TKIVOPosProtocolTyp Typ) const
{
    QList<report::TReportPipeline *> out;
    for (const QString &n : PipelineNamesOf(Typ))
        if (report::TReportPipeline *p = Pipeline(n))
            out << p;
    return out;
}

// ---- company -------------------------------------------------------------------------------------------------

void TKIVOReportData::OpenCompany(qint32 FirmaId)
{
    db::Query &c = FDM.qryCompany;
    c.Close();
    c.SQL().SetText(kCompany);
    c.ParamByName(u"REC_ID"_s).SetAsInteger(FirmaId);
    c.Open();
    if (c.IsEmpty())
        RestoreCompany();
}

void TKIVOReportData::RestoreCompany()
{
    db::Query &c = FDM.qryCompany;
    c.Close();
    c.SQL().SetText(kCompanyCurrent);
    c.Open();
}

// ---- receipt and voucher -------------------------------------------------------------------------------------

void TKIVOReportData::ReceiptLinesCalcFields(db::DataSet &Lines, db::DataSet &Header)
{
    const int code = Lines.FieldByName(u"STEUER_CODE"_s).AsInteger();
    if (code >= 0 && code <= 3 && Header.Active() && !Header.IsEmpty())
        Lines.FieldByName(u"MWSTPROZ"_s).SetAsFloat(Header.FieldByName(u"MWST_%1"_s.arg(code)).AsFloat());
    if (Lines.FieldByName(u"SN_FLAG"_s).AsString() == u"Y")
        Lines.FieldByName(u"SERIENNUMMERN"_s)
            .SetAsString(SerialNumbers(Lines.FieldByName(u"REC_ID"_s).AsInteger(),
                                       Lines.FieldByName(u"ARTIKEL_ID"_s).AsInteger()));
}

QString TKIVOReportData::SerialNumbers(qint32 JournalPosId, qint32)
{
    db::Query q(&FDM.Connection);
    q.SQL().SetText(kSerials);
    q.ParamByName(u"POS_ID"_s).SetAsInteger(JournalPosId);
    q.Open();
    QStringList s;
    for (q.First(); !q.Eof(); q.Next())
        s << q.FieldByName(u"SERNUMMER"_s).AsString();
    return s.join(u", "_s);
}

void TKIVOReportData::LineChanged(db::DataSet &Lines)
{
    if (Lines.IsEmpty())
        return;
    const qint32 id = Lines.FieldByName(u"REC_ID"_s).AsInteger();
    if (qryArticle.Active())
        qryArticle.Locate(u"J_REC_ID"_s, id);
    const QString serials =
        Lines.FieldByName(u"SN_FLAG"_s).AsString() == u"Y" ? Lines.FieldByName(u"SERIENNUMMERN"_s).AsString() : QString();
    FSerials->SetRows(serials.isEmpty() ? QList<QVariantList>{} : QList<QVariantList>{{serials}});
}

void TKIVOReportData::OpenLines(db::Query &Lines, qint32 JournalId)
{
    Lines.Close();
    Lines.SQL().SetText(kLines);
    Lines.ParamByName(u"JOURNAL_ID"_s).SetAsInteger(JournalId);
    Lines.Open();
    qryArticle.Close();
    qryArticle.SQL().SetText(kArticles);
    qryArticle.ParamByName(u"JOURNAL_ID"_s).SetAsInteger(JournalId);
    qryArticle.Open();
    Lines.First();
    LineChanged(Lines);
}

void TKIVOReportData::OpenTSE(qint32 JournalId, qint32 PayId, qint32 Quelle)
{
    qryTSE.Close();
    qryTSE.SQL().SetText(kTSE);
    qryTSE.ParamByName(u"JOURNAL_ID"_s).SetAsInteger(JournalId);
    qryTSE.ParamByName(u"ZAHLUNG_ID"_s).SetAsInteger(PayId);
    qryTSE.ParamByName(u"QUELLE"_s).SetAsInteger(Quelle);
    qryTSE.Open();
}

bool TKIVOReportData::OpenReceipt(qint32 JournalId, bool Draft)
{
    qryReceipt.Close();
    qryReceipt.SQL().SetText(kReceipt);
    qryReceipt.ParamByName(u"REC_ID"_s).SetAsInteger(JournalId);
    qryReceipt.ParamByName(u"QUELLE"_s).SetAsInteger(Draft ? 13 : 3);
    qryReceipt.Open();
    OpenLines(qryReceiptPos, JournalId);
    OpenTSE(JournalId, -1, 32);
    OpenCompany(qryReceipt.IsEmpty() ? -1 : qryReceipt.FieldByName(u"FIRMA_ID"_s).AsInteger());
    return !qryReceipt.IsEmpty();
}

bool TKIVOReportData::OpenVoucher(qint32 JournalId, qint32 PayId)
{
    qryVoucher.Close();
    qryVoucher.SQL().SetText(kVoucher);
    qryVoucher.ParamByName(u"JOURNAL_ID"_s).SetAsInteger(JournalId);
    qryVoucher.ParamByName(u"REC_ID"_s).SetAsInteger(PayId);
    qryVoucher.Open();
    OpenLines(qryVoucherPos, JournalId);
    OpenTSE(JournalId, PayId, qryVoucher.IsEmpty() ? 3 : qryVoucher.FieldByName(u"QUELLE"_s).AsInteger());
    OpenCompany(qryVoucher.IsEmpty() ? -1 : qryVoucher.FieldByName(u"FIRMA_ID"_s).AsInteger());
    return !qryVoucher.IsEmpty();
}

bool TKIVOReportData::OpenProtocol(qint32 RecId, TKIVOPosProtocolTyp Typ)
{
    UniQuery.Close();
    UniQuery.SQL().SetText(Typ == ptCheckCash ? kCheckCash : kAccounting);
    UniQuery.ParamByName(u"REC_ID"_s).SetAsInteger(RecId);
    UniQuery.Open();
    qryTSE.Close();
    if (Typ == ptAccounting)
        OpenTSE(RecId, -1, 99);
    if (!FDM.qryCompany.Active())
        RestoreCompany();
    return !UniQuery.IsEmpty();
}

bool TKIVOReportData::OpenLieferschein(qint32 LieferscheinId)
{
    qryLieferscheinKopf.Close();
    qryLieferscheinKopf.SQL().SetText(kLsKopf);
    qryLieferscheinKopf.ParamByName(u"REC_ID"_s).SetAsInteger(LieferscheinId);
    qryLieferscheinKopf.Open();
    qryLieferscheinPos.Close();
    qryLieferscheinPos.SQL().SetText(kLsPos);
    qryLieferscheinPos.ParamByName(u"REC_ID"_s).SetAsInteger(LieferscheinId);
    qryLieferscheinPos.Open();
    qryAdressen.Close();
    qryAdressen.SQL().SetText(kAdressen);
    qryAdressen.ParamByName(u"REC_ID"_s)
        .SetAsInteger(qryLieferscheinKopf.IsEmpty() ? -1 : qryLieferscheinKopf.FieldByName(u"ADDR_ID"_s).AsInteger());
    qryAdressen.Open();
    FSerials->SetRows({});
    OpenCompany(qryLieferscheinKopf.IsEmpty() ? -1 : qryLieferscheinKopf.FieldByName(u"FIRMA_ID"_s).AsInteger());
    return !qryLieferscheinKopf.IsEmpty();
}

void TKIVOReportData::OpenCashBook(const QDate &From, const QDate &To, const QDate &LastBookDate, double StartBalance,
                                   double EndBalance, const QString &Periode)
{
    FBookStartDate = From;
    FBookEndDate = To;
    FBookLastBookDate = LastBookDate;
    FBookStartBalance = StartBalance;
    FBookEndBalance = EndBalance;
    FBookPeriode = Periode;
    FCashAccount = FDM.Clients->GetRegValue(u"MAIN\\FIBU"_s, u"KASSE_KTO"_s, qint32(1600));
    qryAccounting.Close();
    qryAccounting.SQL().SetText(kCashBook);
    qryAccounting.ParamByName(u"VDAT"_s).SetAsDateTime(QDateTime(From, QTime(0, 0)));
    qryAccounting.ParamByName(u"BDAT"_s).SetAsDateTime(QDateTime(To.addDays(1), QTime(0, 0)));
    qryAccounting.ParamByName(u"KTO"_s).SetAsInteger(FCashAccount);
    qryAccounting.ParamByName(u"ID"_s).SetAsInteger(
        FDM.frmSettings ? FDM.frmSettings->CashRegisterNumber.toInt() : 0);
    qryAccounting.Open();
    if (!FDM.qryCompany.Active())
        RestoreCompany();
}

void TKIVOReportData::Close()
{
    for (db::Query *q :
         {&qryReceipt, &qryReceiptPos, &qryArticle, &qryTSE, &UniQuery, &qryVoucher, &qryVoucherPos, &qryAccounting,
          &qryJournalDetail, &qryJournalStorno, &qryPosPaySum, &qryTraining, &qryTransfer, &qryLieferscheinKopf,
          &qryLieferscheinPos, &qryAdressen})
        q->Close();
    for (db::MemTable *t : {&vtJournalPaySum, &vtJournalPartGroup, &vtJournalAgent, &vtJournalCashierSum})
        t->Close();
    FSerials->SetRows({});
    CloseClosing();
}

} // namespace kivo
