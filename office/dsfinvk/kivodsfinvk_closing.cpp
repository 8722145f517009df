// The ten master-data and closing-level files: the closing's master data (company, location, till, TSE), the VAT
// table and the closing's totals per business case, payment kind and currency.
#include "office/dsfinvk/dsfinvkcsv.h"
#include "office/dsfinvk/kivodsfinvk.h"

namespace kivo::office::dsfinvk {

namespace {

const QString SQL_Stamm_Abschluss = QStringLiteral(
    "SELECT TAXONOMIE_VERSION, Z_START_ID, Z_ENDE_ID, NAME, STRASSE, PLZ, ORT, LAND, STNR, USTID, Z_SE_ZAHLUNGEN, "
    "Z_SE_BARZAHLUNGEN FROM KASSE_ABSCHLUSS_TSE WHERE Z_NR=:id");
const QString SQL_Stamm_Orte =
    QStringLiteral("SELECT K.KASSEN_ID, T.LOC_NAME, T.LOC_STRASSE, T.LOC_PLZ, T.LOC_ORT, T.LOC_LAND, T.LOC_USTID "
                   "FROM KASSE_ABSCHLUSS K LEFT JOIN KASSE_ABSCHLUSS_TSE T ON T.Z_NR=K.REC_ID WHERE K.REC_ID=:id");
// KASSE_SERIENNR is the client id under which the TSE signed the closing's transactions (the one an auditor needs to
// check the signatures); a closing without TSE records keeps the till serial stored with it.
const QString SQL_Stamm_Kassen = QStringLiteral(
    "SELECT KASSE_BRAND, KASSE_MODELL, IFNULL((SELECT T.KASSEN_SERNUM FROM TSE_LOG T WHERE T.Z_NR=:id AND "
    "T.TYP_FLAG='E' AND IFNULL(T.KASSEN_SERNUM,'')<>'' ORDER BY T.REC_ID DESC LIMIT 1), KASSE_SERIENNR) AS "
    "KASSE_SERIENNR, KASSE_SW_BRAND, KASSE_SW_VERSION, KASSE_BASISWAEH_CODE, KEINE_UST_ZUORDNUNG "
    "FROM KASSE_ABSCHLUSS_TSE WHERE Z_NR=:id");
const QString SQL_Stamm_TSE = QStringLiteral(
    "SELECT Z_KASSE_ID, IF(TSE_ID<=0,'',TSE_ID) AS TSE_ID, TSE_SERIAL, TSE_SIG_ALGO, TSE_ZEITFORMAT, "
    "'UTF-8' AS TSE_PD_ENCODING, TSE_PUBLIC_KEY, TSE_ZERTIFIKAT FROM KASSE_ABSCHLUSS_TSE WHERE Z_NR=:id");
const QString SQL_Z_GV_TYP = QStringLiteral(
    "SELECT QUELLE, SUB_QUELLE, NSUMME, MSUMME, BSUMME, ZAHLSUMME, STEUER_CODE FROM KASSE_ABSCHLUSS_POS "
    "WHERE ABSCHLUSS_ID=:id AND QUELLE IN (30,31,32,40,41,42,43,44,45) ORDER BY QUELLE, STEUER_CODE, SUB_QUELLE, "
    "REC_ID");
const QString SQL_Z_Zahlart =
    QStringLiteral("SELECT QUELLE, ZAHLART, ZAHLART_TEXT, ZAHLSUMME FROM KASSE_ABSCHLUSS_POS "
                   "WHERE ABSCHLUSS_ID=:id AND QUELLE BETWEEN 50 AND 54 ORDER BY QUELLE, REC_ID");
const QString SQL_Z_Waehrungen = QStringLiteral(
    "SELECT QUELLE, BSUMME, WAEHRUNG FROM KASSE_ABSCHLUSS_POS WHERE ABSCHLUSS_ID=:id AND QUELLE=99 ORDER BY REC_ID");

// GV_TYP and GV_NAME of a business-case row; an unknown kind gives no line, an unknown sub-kind an empty name.
bool businessCase(int quelle, int sub, QString &typ, QString &name)
{
    name.clear();
    switch (quelle) {
    case 30:
        typ = QStringLiteral("Umsatz");
        name = QStringLiteral("Umsatz Kasse");
        return true;
    case 31:
        typ = QStringLiteral("Forderungsaufloesung");
        if (sub == 3)
            name = QStringLiteral("Forderungsaufloesung Rechnung");
        else if (sub == 4)
            name = QStringLiteral("Forderungsaufloesung Korrekturrechnung");
        else if (sub == 5)
            name = QStringLiteral("Forderungsaufloesung Einkaufrechnung");
        return true;
    case 32: {
        typ = QStringLiteral("Rabatt");
        static const char *names[] = {"Artikelrabatt in Prozent",     "Rabatt auf Bon",
                                      "Artikelpreisanpassung",        "Skonto auf Rechnung",
                                      "Skonto auf Korrekturrechnung", "Skonto auf Einkaufrechnung"};
        if (sub >= 1 && sub <= 6)
            name = QString::fromUtf8(names[sub - 1]);
        return true;
    }
    case 41:
        typ = name = QStringLiteral("Auszahlung");
        return true;
    case 42:
        typ = name = QStringLiteral("Einzahlung");
        return true;
    case 43:
        typ = name = QStringLiteral("Privatentnahme");
        return true;
    case 44:
        typ = name = QStringLiteral("Privateinlage");
        return true;
    case 45: {
        typ = QStringLiteral("Geldtransit");
        static const char *names[] = {"Transfer Kasse -> Bank", "Transfer Bank -> Kasse",
                                      "Transfer Kasse -> Nebenkasse", "Transfer Nebenkasse -> Kasse"};
        if (sub >= 4 && sub <= 7)
            name = QString::fromUtf8(names[sub - 4]);
        return true;
    }
    default:
        return false; // 40 and anything else
    }
}

} // namespace

void TKIVODSFINVK::WriteCashPointClosing(const char *FileName)
{
    CsvFile f(FExportPath, table(FileName));
    for (const TKIVOKassenAbschluss &a : FIDS) {
        Rows q = rows(SQL_Stamm_Abschluss, a);
        while (q.next()) {
            f.Key(a.key).Empty();
            for (int i = 0; i < 10; ++i)
                f.Text(q.value(i).toString());
            f.Num(q.value(10).toDouble()).Num(q.value(11).toDouble());
            f.EndLine();
        }
    }
    f.Commit();
}

void TKIVODSFINVK::WriteLocations(const char *FileName)
{
    CsvFile f(FExportPath, table(FileName));
    for (const TKIVOKassenAbschluss &a : FIDS) {
        Rows q = rows(SQL_Stamm_Orte, a);
        while (q.next()) {
            f.Text(q.value(0).toString()).Text(a.datum).Int(a.lfd_nummer);
            for (int i = 1; i <= 6; ++i)
                f.Text(q.value(i).toString());
            f.EndLine();
        }
    }
    f.Commit();
}

void TKIVODSFINVK::WriteCashRegister(const char *FileName)
{
    CsvFile f(FExportPath, table(FileName));
    for (const TKIVOKassenAbschluss &a : FIDS) {
        Rows q = rows(SQL_Stamm_Kassen, a);
        while (q.next()) {
            f.Key(a.key);
            for (int i = 0; i < 7; ++i)
                f.Text(q.value(i).toString());
            f.EndLine();
        }
    }
    f.Commit();
}

void TKIVODSFINVK::WriteSlaves(const char *FileName)
{
    CsvFile f(FExportPath, table(FileName));
    f.Commit();
}

void TKIVODSFINVK::WritePA(const char *FileName)
{
    CsvFile f(FExportPath, table(FileName));
    f.Commit();
}

void TKIVODSFINVK::WriteVat(const char *FileName)
{
    CsvFile f(FExportPath, table(FileName));
    for (const TKIVOKassenAbschluss &a : FIDS) {
        for (const TKIVOUst &u : FUStSaetze) {
            f.Key(a.key).Int(u.Schluessel).Num(u.Satz).Text(u.Beschreibung);
            f.EndLine();
        }
    }
    f.Commit();
}

void TKIVODSFINVK::WriteTSE(const char *FileName)
{
    CsvFile f(FExportPath, table(FileName));
    for (const TKIVOKassenAbschluss &a : FIDS) {
        Rows q = rows(SQL_Stamm_TSE, a);
        while (q.next()) {
            QStringList pieces = SplitIntoPieces(q.value(7).toString());
            // The format has room for six pieces; a longer certificate cannot be exported in full, and a cut
            // certificate would be useless to an auditor: refuse rather than write a wrong file.
            if (pieces.size() > 6)
                throw EDSFinVK(QStringLiteral("Das TSE-Zertifikat des Kassenabschlusses %1 ist länger als 6000 "
                                              "Zeichen und kann nicht exportiert werden.")
                                   .arg(a.lfd_nummer));
            f.Key(a.key).Raw(q.value(1).toString().toUtf8());
            for (int i = 2; i <= 6; ++i)
                f.Text(q.value(i).toString());
            for (int i = 0; i < 6; ++i) {
                if (i < pieces.size())
                    f.Text(pieces.at(i));
                else
                    f.Empty();
            }
            f.EndLine();
        }
    }
    f.Commit();
}

void TKIVODSFINVK::WriteBusinessCases(const char *FileName)
{
    CsvFile f(FExportPath, table(FileName));
    for (const TKIVOKassenAbschluss &a : FIDS) {
        Rows q = rows(SQL_Z_GV_TYP, a);
        QString typ, name;
        while (q.next()) {
            const int quelle = q.value(0).toInt();
            if (!businessCase(quelle, q.value(1).toInt(), typ, name))
                continue;
            f.Key(a.key).Text(typ).Text(name).Raw(QByteArray()).Int(q.value(6).toInt());
            if (quelle == 31)
                f.Num(q.value(5).toDouble()).Raw(QByteArray()).Raw(QByteArray());
            else
                f.Num(q.value(4).toDouble()).Num(q.value(2).toDouble()).Num(q.value(3).toDouble());
            f.EndLine();
        }
    }
    f.Commit();
}

void TKIVODSFINVK::WritePayment(const char *FileName)
{
    CsvFile f(FExportPath, table(FileName));
    static const char *kinds[] = {"Bar", "Unbar", "Keine", "ECKarte", "Kreditkarte"};
    for (const TKIVOKassenAbschluss &a : FIDS) {
        Rows q = rows(SQL_Z_Zahlart, a);
        while (q.next()) {
            f.Key(a.key).Text(QByteArray(kinds[q.value(0).toInt() - 50])).Text(q.value(2).toString());
            f.Num(q.value(3).toDouble());
            f.EndLine();
        }
    }
    f.Commit();
}

void TKIVODSFINVK::WriteCashPerCurrency(const char *FileName)
{
    CsvFile f(FExportPath, table(FileName));
    for (const TKIVOKassenAbschluss &a : FIDS) {
        Rows q = rows(SQL_Z_Waehrungen, a);
        while (q.next()) {
            f.Key(a.key).Text(q.value(2).toString()).Num(q.value(1).toDouble());
            f.EndLine();
        }
    }
    f.Commit();
}

} // namespace kivo::office::dsfinvk
