// TKIVOClosing: the ten steps of a German till between the opening balance and the marks: parked receipts, the
// fiscal master data and TSE data of KASSE_ABSCHLUSS_TSE, turnover, receivables, discounts, cash movements and
// payment totals per DSFinV-K key, the closing number on the till's TSE records and the flag for rows without
// VAT assignment.
#include "office/closing/kivoclosing.h"

#include "core/corelog.h"
#include "core/ikivomainwindow.h"
#include "core/tillsettings.h"
#include "ui/tools/kivo_tools.h"

#include "platform/db/dberror.h"

#include <QByteArray>

namespace kivo {

namespace {

const char *const kParked =
    "SELECT MIN(J.REC_ID) AS MIN_ID, MAX(J.REC_ID) AS MAX_ID, MIN(J.VRENUM) AS BELEG_VON, MAX(J.VRENUM) AS BELEG_BIS, "
    "MIN(J.RDATUM) AS DATUM_VON, MAX(J.RDATUM) AS DATUM_BIS, COUNT(*) AS ANZAHL, MAX(J.MWST_0) AS MWST_0, "
    "MAX(J.MWST_1) AS MWST_1, MAX(J.MWST_2) AS MWST_2, MAX(J.MWST_3) AS MWST_3, MAX(J.AT_MWST) AS AT_MWST, "
    "SUM(J.NSUMME_0) AS NSUMME_0, SUM(J.NSUMME_1) AS NSUMME_1, SUM(J.NSUMME_2) AS NSUMME_2, SUM(J.NSUMME_3) AS "
    "NSUMME_3, SUM(J.NSUMME) AS NSUMME, SUM(J.MSUMME_0) AS MSUMME_0, SUM(J.MSUMME_1) AS MSUMME_1, SUM(J.MSUMME_2) AS "
    "MSUMME_2, SUM(J.MSUMME_3) AS MSUMME_3, SUM(J.MSUMME) AS MSUMME, SUM(J.BSUMME_0) AS BSUMME_0, SUM(J.BSUMME_1) AS "
    "BSUMME_1, SUM(J.BSUMME_2) AS BSUMME_2, SUM(J.BSUMME_3) AS BSUMME_3, SUM(J.BSUMME) AS BSUMME, SUM(J.ATSUMME) AS "
    "ATSUMME, SUM(J.ATMSUMME) AS ATMSUMME, MAX(J.WAEHRUNG) AS WAEHRUNG FROM JOURNAL J WHERE J.QUELLE=13 AND "
    "J.QUELLE_SUB=2 AND J.TERM_ID=99999 AND J.KASSEN_ID=:KASSEN_ID AND EXISTS (SELECT 1 FROM TSE_LOG T WHERE "
    "T.JOURNAL_ID=J.REC_ID AND T.Z_NR=-1) AND ";

const char *const kCompany = "SELECT F.NAME1, F.NAME2, F.NAME3, F.STRASSE, F.HAUSNR, F.ADRESSZUSATZ, F.PLZ, F.ORT, "
                             "L.ISO_CODE_3, F.STEUERNUMMER, F.UST_ID FROM FIRMA F LEFT JOIN LAND L ON L.ID=F.LAND "
                             "ORDER BY F.REC_ID DESC LIMIT 1";
const char *const kLocation = "SELECT S.NAME, S.STRASSE, S.PLZ, S.ORT, L.ISO_CODE_3, S.USTID FROM KASSE_STANDORT S "
                              "LEFT JOIN LAND L ON L.ID=S.LAND WHERE S.REC_ID=:REC_ID";
const char *const kInsertTSE =
    "INSERT INTO KASSE_ABSCHLUSS_TSE (Z_NR, Z_KASSE_ID, Z_START_ID, Z_ENDE_ID, Z_SE_ZAHLUNGEN, Z_SE_BARZAHLUNGEN, "
    "TAXONOMIE_VERSION, NAME, STRASSE, PLZ, ORT, LAND, STNR, USTID, LOC_NAME, LOC_STRASSE, LOC_PLZ, LOC_ORT, "
    "LOC_LAND, LOC_USTID, KASSE_BRAND, KASSE_MODELL, KASSE_SERIENNR, KASSE_SW_BRAND, KASSE_SW_VERSION, "
    "KASSE_BASISWAEH_CODE, KEINE_UST_ZUORDNUNG) VALUES (:Z_NR, :Z_KASSE_ID, :Z_START_ID, :Z_ENDE_ID, "
    ":Z_SE_ZAHLUNGEN, :Z_SE_BARZAHLUNGEN, :TAXONOMIE_VERSION, :NAME, :STRASSE, :PLZ, :ORT, :LAND, :STNR, :USTID, "
    ":LOC_NAME, :LOC_STRASSE, :LOC_PLZ, :LOC_ORT, :LOC_LAND, :LOC_USTID, '', '', :KASSE_SERIENNR, 'KIVO-KASSE Pro', "
    ":KASSE_SW_VERSION, 'EUR', '0')";
const char *const kUpdateTSE =
    "UPDATE KASSE_ABSCHLUSS_TSE SET TSE_ID=:TSE_ID, TSE_SERIAL=:TSE_SERIAL, TSE_SIG_ALGO=:TSE_SIG_ALGO, "
    "TSE_ZEITFORMAT=:TSE_ZEITFORMAT, TSE_PD_ENCODING=:TSE_PD_ENCODING, TSE_PUBLIC_KEY=:TSE_PUBLIC_KEY, "
    "TSE_ZERTIFIKAT=:TSE_ZERTIFIKAT, TSE_TA_FEHLER=:TSE_TA_FEHLER WHERE Z_NR=:Z_NR";

const char *const kOwnRows = "SELECT * FROM KASSE_ABSCHLUSS_POS WHERE ABSCHLUSS_ID=:ABSCHLUSS_ID AND QUELLE IN (1,2) "
                             "AND SUB_QUELLE=:SUB_QUELLE ORDER BY MWST_1, MWST_2, MWST_3, REC_ID";

const char *const kLineDiscounts =
    "SELECT P.STEUER_CODE, (CASE P.STEUER_CODE WHEN 1 THEN J.MWST_1 WHEN 2 THEN J.MWST_2 WHEN 3 THEN J.MWST_3 ELSE "
    "J.MWST_0 END) AS SATZ, SUM(IF(P.RABATT<>0 OR P.RABATT2<>0, P.G_RABATT_BETRAG, 0)) AS PROZENT, "
    "SUM(IF(P.ARTIKEL_ID=-100, P.G_RABATT_BETRAG, 0)) AS BONRABATT, SUM(IF(P.ART_EPREIS<>P.EPREIS AND "
    "P.ART_EPREIS<>0, (P.ART_EPREIS-P.EPREIS)*P.MENGE, 0)) AS PREIS FROM JOURNALPOS P INNER JOIN JOURNAL J ON "
    "J.REC_ID=P.JOURNAL_ID WHERE J.QUELLE=3 AND J.QUELLE_SUB=2 AND J.POS_TA_ID=-1 AND J.KASSEN_ID=:KASSEN_ID AND "
    "J.STADIUM NOT IN (120,121,127) AND P.STATUS_FLAG NOT IN (120,121) AND ";
const char *const kCashDiscounts =
    "SELECT J.QUELLE, SUM(Z.SKONTO_BETRAG) AS SKONTO, SUM(J.BSUMME) AS BSUMME, SUM(J.BSUMME_0) AS BSUMME_0, "
    "SUM(J.BSUMME_1) AS BSUMME_1, SUM(J.BSUMME_2) AS BSUMME_2, SUM(J.BSUMME_3) AS BSUMME_3, MAX(J.MWST_1) AS MWST_1, "
    "MAX(J.MWST_2) AS MWST_2, MAX(J.MWST_3) AS MWST_3 FROM ZAHLUNGEN Z INNER JOIN JOURNAL J ON J.REC_ID=Z.JOURNAL_ID "
    "WHERE Z.STORNO=0 AND J.QUELLE IN (3,4,5) AND J.QUELLE_SUB<>2 AND Z.KA_ID=-1 AND Z.KASSEN_ID=:KASSEN_ID AND ";

const char *const kCashMovements =
    "SELECT SUB_QUELLE, MWST, MIN(ERSTELLT_AM) AS DATUM_VON, MAX(ERSTELLT_AM) AS DATUM_BIS, SUM(BETRAG) AS BSUMME "
    "FROM ZAHLUNGEN WHERE QUELLE=99 AND STORNO=0 AND FIBU_KTO=:FIBU_KTO AND KA_ID=-1 AND KASSEN_ID=:KASSEN_ID AND "
    "SUB_QUELLE BETWEEN 0 AND 7 AND ";

// The closing's payment lines: payments of receipts and documents, reversals of payments an earlier closing took
// (QUELLE 20) and the cash movements; with a TSE also the opening balances whose TSE transactions this closing takes
// (MarkTSELog), which its export carries with a cash payment line.
const char *const kPaymentTotals =
    "SELECT ZAHLART, MAX(ZAHLART_TEXT) AS ZAHLART_TEXT, SUM(ZAHLSUMME) AS ZAHLSUMME FROM (SELECT ZAHLART, "
    "ZAHLART_TEXT, ZAHLSUMME FROM KASSE_ABSCHLUSS_POS WHERE ABSCHLUSS_ID=:ABSCHLUSS_ID AND QUELLE IN "
    "(3,4,20,41,42,43,44,45)";
const char *const kPaymentTotalsOpening =
    " UNION ALL SELECT 1, :BAR, Z.BETRAG FROM ZAHLUNGEN Z WHERE Z.QUELLE=0 AND EXISTS (SELECT 1 FROM TSE_LOG T "
    "WHERE T.JOURNAL_ID=Z.REC_ID AND T.ZAHLUNG_ID<1 AND T.QUELLE=0 AND T.TYP_FLAG='E' AND ";
const char *const kPaymentTotalsEnd = ") P GROUP BY ZAHLART ORDER BY ZAHLART";

const char *const kUpdatePaymentSums =
    "UPDATE KASSE_ABSCHLUSS_TSE SET Z_SE_ZAHLUNGEN=:Z_SE_ZAHLUNGEN, Z_SE_BARZAHLUNGEN=:Z_SE_BARZAHLUNGEN WHERE "
    "Z_NR=:Z_NR";
const char *const kMarkTSELog = "UPDATE TSE_LOG T SET T.Z_NR=:Z_NR WHERE ";
const char *const kMarkNoVat =
    "UPDATE KASSE_ABSCHLUSS_TSE SET KEINE_UST_ZUORDNUNG='1' WHERE Z_NR=:Z_NR AND EXISTS (SELECT 1 FROM "
    "KASSE_ABSCHLUSS_POS WHERE ABSCHLUSS_ID=:ABSCHLUSS_ID AND STEUER_CODE=7)";

double round2(double Value)
{
    return tools::RoundDecimals(Value, 2);
}

qint64 cents(double Value)
{
    return tools::RoundAwayFromZero(Value * 100.0);
}

QString joined(const QStringList &Parts, int Length)
{
    return Parts.join(u' ').trimmed().left(Length);
}

void bindText(db::Sql &S, const QString &Name, const QString &Value)
{
    S.ParamByName(Name).SetAsString(Value);
}

} // namespace

bool TKIVOClosing::InsertParkedReceipts()
{
    // EXISTS: a parked receipt counts once, however many TSE rows it has.
    db::Query &q = Source(QString::fromLatin1(kParked) + Period(QStringLiteral("J.KBDATUM")));
    q.Open();
    if (q.FieldByName(QStringLiteral("ANZAHL")).AsInteger() == 0)
        return true;
    KIVOCashierRecord r;
    AddSourceRow(r, q, 1, false);
    r.HasCount = false;
    r.ZSUMME_BAR = r.BSUMME;
    WidenIds(q.FieldByName(QStringLiteral("MIN_ID")).AsInteger(), q.FieldByName(QStringLiteral("MAX_ID")).AsInteger());
    return WriteRow(24, 0, r, QStringLiteral("Fehler beim Anlegen der geparkten Bons:"));
}

bool TKIVOClosing::InsertTSEMasterData()
{
    const QString fail = QStringLiteral("Fehler beim Anlegen der TSE-Daten:");
    db::Sql &s = *FUniSql;
    s.SQL().SetText(QString::fromLatin1(kInsertTSE));
    s.ParamByName(QStringLiteral("Z_NR")).SetAsInteger(FLastInsertId);
    bindText(s, QStringLiteral("Z_KASSE_ID"), QString::number(FCashRegisterNumber));
    bindText(s, QStringLiteral("Z_START_ID"), QString::number(FTSE.StartId));
    bindText(s, QStringLiteral("Z_ENDE_ID"), QString::number(FTSE.EndeId));
    s.ParamByName(QStringLiteral("Z_SE_ZAHLUNGEN")).SetAsFloat(round2(FTSE.Z_SE_Zahlungen));
    s.ParamByName(QStringLiteral("Z_SE_BARZAHLUNGEN")).SetAsFloat(round2(FTSE.Z_SE_Barzahlungen));
    bindText(
        s, QStringLiteral("TAXONOMIE_VERSION"),
        FDM.Clients->GetRegValue(QStringLiteral("KASSE"), QStringLiteral("TAXONOMIE_VERSION"), QStringLiteral("2.2")));

    QString name, street, plz, town, country, taxNumber, vatId;
    QString locName, locStreet, locPlz, locTown, locCountry, locVatId;
    {
        db::Query &q = Source(QString::fromLatin1(kCompany));
        q.Open();
        if (!q.IsEmpty()) {
            const auto t = [&](int i) { return q.Fields(i).AsString().trimmed(); };
            name = joined({q.Fields(0).AsString(), q.Fields(1).AsString(), q.Fields(2).AsString()}, 60);
            street = joined({t(3), t(4), t(5)}, 60);
            plz = q.Fields(6).AsString();
            town = q.Fields(7).AsString().left(62);
            country = q.Fields(8).AsString();
            taxNumber = q.Fields(9).AsString().left(20);
            vatId = q.Fields(10).AsString().left(15);
        }
        const qint32 location = FDM.frmSettings ? FDM.frmSettings->KassenstandortId() : 0;
        db::Query &l = Source(QString::fromLatin1(kLocation));
        l.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(location);
        l.Open();
        if (!l.IsEmpty()) {
            locName = l.Fields(0).AsString();
            locStreet = l.Fields(1).AsString();
            locPlz = l.Fields(2).AsString();
            locTown = l.Fields(3).AsString();
            locCountry = l.Fields(4).AsString();
            locVatId = l.Fields(5).AsString();
        }
        FQuery->Close();
    }
    bindText(s, QStringLiteral("NAME"), name);
    bindText(s, QStringLiteral("STRASSE"), street);
    bindText(s, QStringLiteral("PLZ"), plz);
    bindText(s, QStringLiteral("ORT"), town);
    bindText(s, QStringLiteral("LAND"), country);
    bindText(s, QStringLiteral("STNR"), taxNumber);
    bindText(s, QStringLiteral("USTID"), vatId);
    bindText(s, QStringLiteral("LOC_NAME"), locName);
    bindText(s, QStringLiteral("LOC_STRASSE"), locStreet);
    bindText(s, QStringLiteral("LOC_PLZ"), locPlz);
    bindText(s, QStringLiteral("LOC_ORT"), locTown);
    bindText(s, QStringLiteral("LOC_LAND"), locCountry);
    bindText(s, QStringLiteral("LOC_USTID"), locVatId);
    bindText(s, QStringLiteral("KASSE_SERIENNR"),
             FDM.frmSettings ? FDM.frmSettings->TSEKKasseSeriennummer() : QString());
    bindText(s, QStringLiteral("KASSE_SW_VERSION"), tools::GetAppVersion(false, true));
    return Exec(s, fail);
}

bool TKIVOClosing::UpdateTSEData()
{
    if (!FDM.frmSettings || !FDM.frmSettings->UseTSE())
        return true;
    const QString drive = FDM.frmSettings->TSEMount();
    // The TSE session ends with the step, however the step ends.
    struct CloseSession
    {
        TDM1 &dm;
        ~CloseSession() { dm.SetTSE(nullptr); }
    } closeSession{FDM};

    db::Sql &s = *FUniSql;
    s.SQL().SetText(QString::fromLatin1(kUpdateTSE));
    s.ParamByName(QStringLiteral("Z_NR")).SetAsInteger(FLastInsertId);
    try {
        FDM.InitTSE(drive, true);
        WormStore &tse = *FDM.TSE();
        WormInfo &info = tse.info();
        const QString serial = info.tseSerialNumber();
        // The export and the receipts want the key's own bytes in Base64, not its hexadecimal text.
        const QString publicKey = QString::fromLatin1(QByteArray::fromHex(info.tsePublicKey().toLatin1()).toBase64());
        const QString certificate = QString::fromLatin1(tse.getLogMessageCertificateAsString());
        s.ParamByName(QStringLiteral("TSE_ID")).SetAsInteger(FDM.frmSettings->GetTSEIdentNummer(serial));
        s.ParamByName(QStringLiteral("TSE_SERIAL")).SetAsString(serial);
        s.ParamByName(QStringLiteral("TSE_SIG_ALGO")).SetAsString(WormStore::signatureAlgorithm());
        s.ParamByName(QStringLiteral("TSE_ZEITFORMAT")).SetAsString(WormStore::logTimeFormat());
        s.ParamByName(QStringLiteral("TSE_PD_ENCODING")).SetAsString(QStringLiteral(""));
        s.ParamByName(QStringLiteral("TSE_PUBLIC_KEY")).SetAsString(publicKey);
        s.ParamByName(QStringLiteral("TSE_ZERTIFIKAT")).SetAsString(certificate);
        s.ParamByName(QStringLiteral("TSE_TA_FEHLER")).SetAsString(QStringLiteral(""));
    } catch (const EWormException &e) {
        QString message, status;
        switch (e.ErrorCode) {
        case 3:
            message = QStringLiteral("Laufwerk ") + drive + QStringLiteral(" nicht verfügbar/keine TSE im Laufwerk ") +
                      drive + QStringLiteral(" vorhanden!");
            status = QStringLiteral("TSE nicht verfügbar!");
            break;
        case 4106:
            message = QStringLiteral("Das Zertifikat der TSE abgelaufen!");
            status = QStringLiteral("Zertifikat der TSE abgelaufen!");
            break;
        case 4113:
            message = QStringLiteral("Die Kasse ist in der TSE nicht registriert. Bitte führen Sie ein Setup durch!");
            status = QStringLiteral("Kasse nicht in der TSE registriert!");
            break;
        case 4351:
            message = QStringLiteral("Die TSE ist nicht eingerichtet. Bitte führen Sie ein Setup durch!");
            status = QStringLiteral("TSE nicht eingerichtet!");
            break;
        default:
            message =
                QStringLiteral("TSE Fehler (") + QString::number(e.ErrorCode) + QStringLiteral(") ") + e.Message();
            status = QStringLiteral("Fehler (") + QString::number(e.ErrorCode) + QStringLiteral(") ") + e.Message();
            break;
        }
        ShowError(message);
        if (FDM.MainWindow)
            FDM.MainWindow->TSEStatus(QStringLiteral("<FONT color=\"clRed\">") + status + QStringLiteral("</FONT>"));
        s.ParamByName(QStringLiteral("TSE_ID")).SetAsInteger(-1);
        for (const char *n :
             {"TSE_SERIAL", "TSE_SIG_ALGO", "TSE_ZEITFORMAT", "TSE_PD_ENCODING", "TSE_PUBLIC_KEY", "TSE_ZERTIFIKAT"})
            s.ParamByName(QString::fromLatin1(n)).SetAsString(QString()).Clear();
        s.ParamByName(QStringLiteral("TSE_TA_FEHLER")).SetAsString(e.Message());
    }
    return Exec(s, QStringLiteral("Fehler beim Anlegen der TSE-Stammdaten:"));
}

bool TKIVOClosing::InsertTurnover()
{
    // This closing's sales and cancellation rows, one per VAT-rate combination already.
    db::Query &q = Source(QString::fromLatin1(kOwnRows));
    q.ParamByName(QStringLiteral("SUB_QUELLE")).SetAsInteger(0);
    q.Open();
    FMwStList.clear();
    QList<std::array<TKIVOUmsatz, 4>> sums;
    for (q.First(); !q.Eof(); q.Next()) {
        TKIVOMwSt m{q.FieldByName(QStringLiteral("MWST_1")).AsFloat(),
                    q.FieldByName(QStringLiteral("MWST_2")).AsFloat(),
                    q.FieldByName(QStringLiteral("MWST_3")).AsFloat()};
        if (FMwStList.isEmpty() || FMwStList.last().Satz1 != m.Satz1 || FMwStList.last().Satz2 != m.Satz2 ||
            FMwStList.last().Satz3 != m.Satz3) {
            FMwStList << m;
            sums << std::array<TKIVOUmsatz, 4>{};
        }
        std::array<TKIVOUmsatz, 4> &s = sums.last();
        for (int j = 0; j < 4; ++j) {
            s[size_t(j)].Brutto += q.FieldByName(QStringLiteral("BSUMME_%1").arg(j)).AsFloat();
            s[size_t(j)].Netto += q.FieldByName(QStringLiteral("NSUMME_%1").arg(j)).AsFloat();
            if (j > 0)
                s[size_t(j)].MwSt += q.FieldByName(QStringLiteral("MSUMME_%1").arg(j)).AsFloat();
        }
    }
    FQuery->Close();
    for (qsizetype c = 0; c < FMwStList.size(); ++c) {
        const TKIVOMwSt &m = FMwStList[c];
        const double rates[4] = {0, m.Satz1, m.Satz2, m.Satz3};
        for (int j = 0; j < 4; ++j) {
            const TKIVOUmsatz &u = sums[c][size_t(j)];
            if (cents(u.Brutto) == 0 || cents(u.Netto) == 0)
                continue;
            KIVOCashierRecord r;
            r.HasCount = false;
            if (j > 0)
                r.MWST[size_t(j)] = rates[j];
            r.STEUER_CODE = j == 0 ? 6 : TDM1::GetUStSchluessel(rates[j]);
            r.BSUMME = u.Brutto;
            r.NSUMME = u.Netto;
            r.MSUMME = u.MwSt;
            if (!WriteRow(30, 0, r, QStringLiteral("Fehler beim Anlegen der Umsatzbuchungen:")))
                return false;
        }
    }
    return true;
}

bool TKIVOClosing::InsertReceivables()
{
    for (const qint32 k : {3, 4, 5}) {
        db::Query &q = Source(QString::fromLatin1(kOwnRows));
        q.ParamByName(QStringLiteral("SUB_QUELLE")).SetAsInteger(k);
        q.Open();
        QList<KIVOCashierRecord> rows;
        TKIVOMwSt last{-1, -1, -1};
        for (q.First(); !q.Eof(); q.Next()) {
            const TKIVOMwSt m{q.FieldByName(QStringLiteral("MWST_1")).AsFloat(),
                              q.FieldByName(QStringLiteral("MWST_2")).AsFloat(),
                              q.FieldByName(QStringLiteral("MWST_3")).AsFloat()};
            if (rows.isEmpty() || last.Satz1 != m.Satz1 || last.Satz2 != m.Satz2 || last.Satz3 != m.Satz3) {
                rows << KIVOCashierRecord();
                rows.last().MWST = {0, m.Satz1, m.Satz2, m.Satz3};
                last = m;
            }
            KIVOCashierRecord &r = rows.last();
            for (size_t j = 0; j < 4; ++j) {
                r.BSUMME_[j] += q.FieldByName(QStringLiteral("BSUMME_%1").arg(j)).AsFloat();
                r.NSUMME_[j] += q.FieldByName(QStringLiteral("NSUMME_%1").arg(j)).AsFloat();
                if (j > 0)
                    r.MSUMME_[j] += q.FieldByName(QStringLiteral("MSUMME_%1").arg(j)).AsFloat();
            }
            r.BSUMME += q.FieldByName(QStringLiteral("BSUMME")).AsFloat();
            r.NSUMME += q.FieldByName(QStringLiteral("NSUMME")).AsFloat();
            r.MSUMME += q.FieldByName(QStringLiteral("MSUMME")).AsFloat();
            r.ZSUMME_BAR += q.FieldByName(QStringLiteral("ZAHLSUMME")).AsFloat();
        }
        FQuery->Close();
        for (KIVOCashierRecord &r : rows) {
            if (cents(r.BSUMME) == 0 || cents(r.NSUMME) == 0)
                continue;
            r.HasCount = false;
            r.STEUER_CODE = 7;
            if (!WriteRow(31, k, r, QStringLiteral("Fehler beim Anlegen der Forderungsauflösung:")))
                return false;
        }
    }
    return true;
}

bool TKIVOClosing::InsertDiscounts()
{
    // 1. line discounts of the till's receipts, per tax code and rate
    struct LineDiscount
    {
        qint32 code;
        double rate, amounts[3];
    };
    QList<LineDiscount> lines;
    {
        db::Query &q = Source(QString::fromLatin1(kLineDiscounts) + Period(QStringLiteral("J.KBDATUM")) +
                              QStringLiteral(" GROUP BY P.STEUER_CODE, SATZ ORDER BY P.STEUER_CODE, SATZ"));
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            lines << LineDiscount{q.Fields(0).AsInteger(),
                                  q.Fields(1).AsFloat(),
                                  {q.Fields(2).AsFloat(), q.Fields(3).AsFloat(), q.Fields(4).AsFloat()}};
        FQuery->Close();
    }
    static const char *const kLineFail[] = {
        "Fehler beim Anlegen der Prozentrabatte:", "Fehler beim Anlegen der Bonrabatte:",
        "Fehler beim Anlegen der Preisrabatte:"};
    for (const LineDiscount &l : lines) {
        for (int i = 0; i < 3; ++i) {
            const double amount = round2(l.amounts[i]);
            if (cents(amount) == 0)
                continue;
            KIVOCashierRecord r;
            r.HasCount = false;
            if (l.code >= 1 && l.code <= 3)
                r.MWST[size_t(l.code)] = l.rate;
            r.BSUMME = amount;
            r.NSUMME = round2(NetFromGross(l.rate, amount));
            r.MSUMME = amount - r.NSUMME;
            r.STEUER_CODE = TDM1::GetUStSchluessel(l.rate);
            if (!WriteRow(32, i + 1, r, QString::fromUtf8(kLineFail[i])))
                return false;
        }
    }

    // 2. cash discounts on documents, shared out over the tax codes by the documents' gross sums
    struct CashDiscount
    {
        qint32 quelle;
        double skonto, total, gross[4], rates[4];
    };
    QList<CashDiscount> documents;
    {
        db::Query &q = Source(QString::fromLatin1(kCashDiscounts) + Period(QStringLiteral("Z.DATUM")) +
                              QStringLiteral(" GROUP BY J.QUELLE ORDER BY J.QUELLE"));
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            const auto f = [&](const char *n) { return q.FieldByName(QString::fromLatin1(n)).AsFloat(); };
            documents << CashDiscount{q.Fields(0).AsInteger(),
                                      f("SKONTO"),
                                      f("BSUMME"),
                                      {f("BSUMME_0"), f("BSUMME_1"), f("BSUMME_2"), f("BSUMME_3")},
                                      {0, f("MWST_1"), f("MWST_2"), f("MWST_3")}};
        }
        FQuery->Close();
    }
    for (const CashDiscount &d : documents) {
        for (int j = 0; j < 4; ++j) {
            // a share over a total of 0 is 0
            const double share =
                d.gross[j] != 0 && d.total != 0 ? round2(d.skonto / 100.0 * (100.0 / d.total * d.gross[j])) : 0.0;
            if (cents(share) == 0)
                continue;
            KIVOCashierRecord r;
            r.HasCount = false;
            r.BSUMME = share;
            if (j == 0) {
                r.NSUMME = share;
                r.STEUER_CODE = TDM1::GetUStSchluessel(0);
            } else {
                r.MWST[size_t(j)] = d.rates[j];
                r.NSUMME = round2(NetFromGross(d.rates[j], share));
                r.MSUMME = share - r.NSUMME;
                r.STEUER_CODE = TDM1::GetUStSchluessel(d.rates[j]);
            }
            if (!WriteRow(32, d.quelle + 1, r, QStringLiteral("Fehler beim Anlegen des Skontorabatts MWST_%1:").arg(j)))
                return false;
        }
    }
    return true;
}

bool TKIVOClosing::InsertCashMovements()
{
    struct Movement
    {
        qint32 kind;
        double rate, sum;
        QDateTime from, to;
    };
    QList<Movement> movements;
    {
        db::Query &q = Source(QString::fromLatin1(kCashMovements) + Period(QStringLiteral("DATUM")) +
                              QStringLiteral(" GROUP BY SUB_QUELLE, MWST ORDER BY SUB_QUELLE, MWST"));
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            movements << Movement{q.Fields(0).AsInteger(), q.Fields(1).AsFloat(), q.Fields(4).AsFloat(),
                                  q.Fields(2).IsNull() ? QDateTime() : q.Fields(2).AsDateTime(),
                                  q.Fields(3).IsNull() ? QDateTime() : q.Fields(3).AsDateTime()};
        FQuery->Close();
    }
    for (const Movement &m : movements) {
        static const qint32 kQuelle[] = {41, 42, 43, 44, 45, 45, 45, 45};
        KIVOCashierRecord r;
        r.HasCount = false;
        r.ZAHLART = 1;
        r.ZAHLART_KURZ = QStringLiteral("Bar");
        r.BSUMME = r.ZSUMME_BAR = round2(m.sum);
        r.DATUM_VON = m.from;
        r.DATUM_BIS = m.to;
        if (m.kind <= 1) {
            r.MWST[3] = m.rate;
            r.NSUMME = round2(NetFromGross(m.rate, r.BSUMME));
            r.MSUMME = r.BSUMME - r.NSUMME;
            r.STEUER_CODE = TDM1::GetUStSchluessel(m.rate);
        } else {
            r.STEUER_CODE = 5;
        }
        if (!WriteRow(kQuelle[m.kind], m.kind, r,
                      QStringLiteral("Fehler beim Anlegen der manuellen Kassenbuchung (TSE):")))
            return false;
    }
    return true;
}

bool TKIVOClosing::InsertPaymentTotals()
{
    QList<KIVOCashierRecord> totals;
    {
        const bool tse = FDM.frmSettings && FDM.frmSettings->UseTSE();
        db::Query &q = Source(QString::fromLatin1(kPaymentTotals) +
                              (tse ? QString::fromLatin1(kPaymentTotalsOpening) + TakenTSELog() + u')' : QString()) +
                              QString::fromLatin1(kPaymentTotalsEnd));
        if (tse) {
            q.ParamByName(QStringLiteral("BAR")).SetAsString(PaymentText(1));
            BindTakenTSELog(q.ParamByName(QStringLiteral("BIS")));
        }
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            KIVOCashierRecord r;
            r.HasCount = false;
            r.ZAHLART = q.Fields(0).AsInteger();
            r.ZAHLART_KURZ = q.Fields(1).AsString();
            r.ZSUMME_BAR = q.Fields(2).AsFloat();
            totals << r;
        }
        FQuery->Close();
    }
    double payments = 0, cash = 0;
    for (const KIVOCashierRecord &r : totals) {
        qint32 quelle = 0;
        switch (r.ZAHLART) {
        case 1:
            quelle = 50;
            break;
        case 5:
            quelle = 51;
            break;
        case 6:
        case 66: // external card terminal: a card payment
            quelle = 53;
            break;
        case -6:
            quelle = 54;
            break;
        default:
            qCWarning(lcCore) << "closing" << FLastInsertId << ": payment kind" << r.ZAHLART
                              << "has no payment-total row";
            continue;
        }
        if (!WriteRow(quelle, 0, r, QStringLiteral("Fehler beim Anlegen der Zahlungen:")))
            return false;
        // The closing's payment sums are the payments the DSFinV-K export lists, cash-book movements included.
        const double v = round2(r.ZSUMME_BAR);
        payments += v;
        if (quelle == 50)
            cash += v;
    }
    FTSE.Z_SE_Zahlungen = payments;
    FTSE.Z_SE_Barzahlungen = cash;
    db::Sql &s = *FUniSql;
    s.SQL().SetText(QString::fromLatin1(kUpdatePaymentSums));
    s.ParamByName(QStringLiteral("Z_SE_ZAHLUNGEN")).SetAsFloat(round2(payments));
    s.ParamByName(QStringLiteral("Z_SE_BARZAHLUNGEN")).SetAsFloat(round2(cash));
    s.ParamByName(QStringLiteral("Z_NR")).SetAsInteger(FLastInsertId);
    return Exec(s, QStringLiteral("Fehler beim Anlegen der Zahlungen:"));
}

bool TKIVOClosing::MarkTSELog()
{
    if (!FDM.frmSettings || !FDM.frmSettings->UseTSE())
        return true;
    db::Sql &s = *FUniSql;
    s.SQL().SetText(QString::fromLatin1(kMarkTSELog) + TakenTSELog());
    s.ParamByName(QStringLiteral("Z_NR")).SetAsInteger(FLastInsertId);
    s.ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(FCashRegisterNumber);
    BindTakenTSELog(s.ParamByName(QStringLiteral("BIS")));
    return Exec(s, QStringLiteral("Fehler beim Ändern der TSE-Buchungen:"));
}

QString TKIVOClosing::TakenTSELog() const
{
    // Only the records of this closing's period: none started after the closing began, and for a closing of the
    // old year none of the new one. Records of a failed TSE (without a start time) go with the closing.
    return QStringLiteral("T.KASSEN_ID=:KASSEN_ID AND T.Z_NR=-1 AND (T.BON_START IS NULL OR T.BON_START") +
           (FHasBookInOldYear ? QStringLiteral("<:BIS)") : QStringLiteral("<=:BIS)"));
}

void TKIVOClosing::BindTakenTSELog(db::Param &Bis) const
{
    Bis.SetAsDateTime(FHasBookInOldYear ? QDateTime(QDate(FToDate.date().year() + 1, 1, 1), QTime(0, 0)) : FStarted);
}

bool TKIVOClosing::MarkNoVatAssignment()
{
    db::Sql &s = *FUniSql;
    s.SQL().SetText(QString::fromLatin1(kMarkNoVat));
    s.ParamByName(QStringLiteral("Z_NR")).SetAsInteger(FLastInsertId);
    s.ParamByName(QStringLiteral("ABSCHLUSS_ID")).SetAsInteger(FLastInsertId);
    return Exec(s, QStringLiteral("Fehler beim Aktualisieren der UST-Zuordnung:"));
}

} // namespace kivo
