// TDM1: the data module's services: company and location, opening balance and closing checks, till registration,
// the log writers, VAT keys, customer conditions and payment captions, extra document data, reference-data imports
// and the events of the company and receipt-journal datasets.
#include "core/dm1.h"

#include "core/corelog.h"
#include "core/ikivomainwindow.h"
#include "core/iwaitwindow.h"
#include "core/kivochain.h"
#include "core/kivocodes.h"
#include "core/kivoregistration.h"
#include "core/tillsettings.h"
#include "core/tseprocessdata.h"

#include "platform/db/dberror.h"
#include "platform/rtl/cp1252.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/floatformat.h"
#include "platform/rtl/format.h"
#include "ui/tools/kivo_tools.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>

namespace kivo {

namespace {

const char *const kFirmaColumns[] = {"ANREDE",        "NAME1",
                                     "NAME2",         "NAME3",
                                     "STRASSE",       "HAUSNR",
                                     "ADRESSZUSATZ",  "LAND",
                                     "PLZ",           "ORT",
                                     "VORWAHL",       "TELEFON1",
                                     "TELEFON2",      "MOBILFUNK",
                                     "FAX",           "EMAIL",
                                     "WEBSEITE",      "SEPA_GID",
                                     "BANK1_BLZ",     "BANK1_KONTONR",
                                     "BANK1_NAME",    "BANK1_IBAN",
                                     "BANK1_SWIFT",   "BANK2_BLZ",
                                     "BANK2_KONTONR", "BANK2_NAME",
                                     "BANK2_IBAN",    "BANK2_SWIFT",
                                     "KOPFTEXT",      "FUSSTEXT",
                                     "ABSENDER",      "STEUERNUMMER",
                                     "UST_ID",        "UID",
                                     "HRANUMMER",     "HRBNUMMER",
                                     "EORI",          "GESCHAEFTSFUEHRER",
                                     "WID",           "GERICHT",
                                     "FREITEXT1",     "FREITEXT2"};
static_assert(sizeof kFirmaColumns / sizeof kFirmaColumns[0] == 42);

const char *const kOpeningBalanceCount =
    "SELECT COUNT(*) AS ANZAHL FROM ZAHLUNGEN WHERE YEAR(DATUM)=:JAHR AND QUELLE=0 AND FIBU_KTO=:FIBU_KTO AND "
    "KASSEN_ID=:KASSEN_ID AND STORNO=0";
const char *const kPreviousYearSum =
    "SELECT SUM(BETRAG) AS SALDO, MAX(DATUM) AS DATUM FROM ZAHLUNGEN WHERE STORNO=0 AND YEAR(DATUM)=:JAHR AND "
    "FIBU_KTO=:KTO AND KASSEN_ID=:ID";
const char *const kOpeningBalanceInsert =
    "INSERT INTO ZAHLUNGEN (FIBU_KTO,FIBU_GEGENKTO,QUELLE,JOURNAL_ID,BELEGNUM,DATUM,BETRAG,VERW_ZWECK,ERSTELLT_AM,"
    "ERSTELLT_NAME,WAEHRUNG,MA_ID,GEBUCHT,KASSEN_ID,LFD_NUMMMER,GV_TYP,SUB_QUELLE, MWST)VALUES "
    "(:KTO,-1,0,-1,:BNUM,:BDATE,:BETRAG,:ZWECK,:AM,:ENAME,:WAE,:MA,'Y',:KID,:LFD_NUMMMER,:GV_TYP,:SUB_QUELLE,:MWST)";
// The first TSE booking of this till (the earliest start row of its till number).
const char *const kFirstTSEBooking =
    "SELECT DATE(BON_START) AS DATUM FROM TSE_LOG WHERE KASSEN_ID=:KASSEN_ID AND TYP_FLAG='S' ORDER BY REC_ID "
    "LIMIT 0,1";
const char *const kClosingDue =
    "SELECT (SELECT COUNT(J.POS_TA_ID) FROM JOURNAL J WHERE J.POS_TA_ID=-1 AND J.QUELLE=3 AND J.QUELLE_SUB=2 AND "
    "J.STADIUM NOT IN(121, 127) AND J.KASSEN_ID=:KASSEN_ID AND DATE(J.RDATUM) >=:DATUM) AS KASSE_OFFEN, (SELECT "
    "COUNT(J.POS_TA_ID) FROM JOURNAL J WHERE J.POS_TA_ID=-1 AND J.QUELLE IN(3,4,5) AND J.QUELLE_SUB<>2 AND "
    "J.KASSEN_ID=:KASSEN_ID AND J.BEZAHLT_KASSE='Y' AND DATE(J.RDATUM) >=:DATUM) AS RECHNUNG_OFFEN, (SELECT "
    "COUNT(Z.KA_ID) FROM ZAHLUNGEN Z WHERE Z.KA_ID=-1 AND Z.QUELLE=99 AND Z.KASSEN_ID=:KASSEN_ID AND Z.STORNO=0 AND "
    "DATE(Z.DATUM) >=:DATUM ) AS BUCHUNGEN_OFFEN";
const char *const kPosInUse = "SELECT VAL_INT FROM REGISTRY WHERE MAINKEY=:KEY AND NAME=:NAME";
const char *const kArticleRead =
    "SELECT A.*, IFNULL(M.BEZEICHNUNG,'keine Angabe') AS ME, IFNULL(AP.PREIS,0) AS AKTION_VK1, IFNULL(AP.PREIS2,0) AS "
    "AKTION_VK2, IFNULL(AP.PREIS3,0) AS AKTION_VK3, IFNULL(AP.PREIS4,0) AS AKTION_VK4, IFNULL(AP.PREIS5,0) AS "
    "AKTION_VK5, IFNULL(AP.GUELTIG_VON,0) AS AKTION_VON, IFNULL(AP.GUELTIG_BIS,0) AS AKTION_BIS, IFNULL(ST.MENGE2,0) "
    "AS STAFEL_MENGE2, IFNULL(ST.PREIS2,0) AS STAFEL_PROZ2, IFNULL(ST.MENGE3,0) AS STAFEL_MENGE3, IFNULL(ST.PREIS3,0) "
    "AS STAFEL_PROZ3, IFNULL(ST.MENGE4,0) AS STAFEL_MENGE4, IFNULL(ST.PREIS4,0) AS STAFEL_PROZ4, IFNULL(ST.MENGE5,0) "
    "AS STAFEL_MENGE5, IFNULL(ST.PREIS5,0) AS STAFEL_PROZ5 FROM ARTIKEL A LEFT OUTER JOIN MENGENEINHEIT M ON "
    "A.ME_ID=M.REC_ID LEFT OUTER JOIN ARTIKEL_PREIS AP ON AP.ARTIKEL_ID=A.REC_ID AND AP.ADRESS_ID=-99 AND "
    "AP.PREIS_TYP=6 LEFT OUTER JOIN ARTIKEL_PREIS ST ON ST.ARTIKEL_ID=A.REC_ID AND ST.ADRESS_ID=-99 AND ST.PREIS_TYP=3 "
    "WHERE A.REC_ID=:REC_ID";
const char *const kArticleLogInsert =
    "INSERT INTO ARTIKEL_LOG SET ARTIKEL_ID=:ARTIKEL_ID, ARTNUM=:ARTNUM, EK_PREIS=:EK_PREIS, VK1=:VK1, VK2=:VK2, "
    "VK3=:VK3, VK4=:VK4, VK5=:VK5, SHOP_PREIS_LISTE=:SHOP_PREIS_LISTE, VPE=:VPE, VPE_EK=:VPE_EK, "
    "PR_EINHEIT=:PR_EINHEIT, INVENTUR_WERT=:INVENTUR_WERT, PROVIS_PROZ=:PROVIS_PROZ, STEUER_CODE=:STEUER_CODE, "
    "STEUER_SATZ=:STEUER_SATZ, ALTTEIL_FLAG=:ALTTEIL_FLAG, ME=:ME, ERLOES_KTO=:ERLOES_KTO, AUFW_KTO=:AUFW_KTO, "
    "KURZNAME=:KURZNAME,AKTION_VK1=:AKTION_VK1,AKTION_VK2=:AKTION_VK2,AKTION_VK3=:AKTION_VK3,AKTION_VK4=:AKTION_VK4,"
    "AKTION_VK5=:AKTION_VK5,AKTION_VON=:AKTION_VON,AKTION_BIS=:AKTION_BIS,STAFEL_PROZ2=:STAFEL_PROZ2,"
    "STAFEL_PROZ3=:STAFEL_PROZ3,STAFEL_PROZ4=:STAFEL_PROZ4,STAFEL_PROZ5=:STAFEL_PROZ5,STAFEL_MENGE2=:STAFEL_MENGE2,"
    "STAFEL_MENGE3=:STAFEL_MENGE3,STAFEL_MENGE4=:STAFEL_MENGE4,STAFEL_MENGE5=:STAFEL_MENGE5,INFO=:INFO, "
    "GEAEND=NOW(), GEAND_NAME=:GEAEND_NAME,HASHSUM=:HASHSUM";
const char *const kLoginInsert =
    "INSERT INTO LOGIN SET MA_ID=:MA_ID,KASSEN_ID=:KASSEN_ID,LOGIN=:LOGIN,LOGOUT=:LOGOUT,STANDORT=:STANDORT,"
    "BEMERKUNG=:BEMERKUNG,MA_NAME=:MA_NAME,HASHSUM=:HASHSUM";
const char *const kRksvInsert =
    "INSERT INTO RKSV_LOG SET QUELLE=:QUELLE,ID=:ID,KASSEN_ID=:KASSEN_ID,NUMMER=:NUMMER,BEMERKUNG=:BEMERKUNG,"
    "ANGELEGT=:ANGELEGT,ANGELEGT_NAME=:ANGELEGT_NAME,HASHSUM=:HASHSUM";
const char *const kKasseLogInsert =
    "INSERT INTO KASSE_LOG (KASSEN_ID,QUELLE,DATUM,BEMERKUNG,BEDIENER_ID,BEDIENER_NAME,HASHSUM)VALUES "
    "(:KASSEN_ID,:QUELLE,:DATUM,:BEMERKUNG,:BEDIENER_ID,:BEDIENER_NAME,:HASHSUM)";
const char *const kCustomerConditions =
    "SELECT A.NET_SKONTO, A.NET_TAGE, A.BRT_TAGE, Z.NAME FROM ADRESSEN A LEFT OUTER JOIN ZAHLUNGSARTEN Z ON "
    "A.KUN_ZAHLART = Z.REC_ID  WHERE A.REC_ID = :ID";
const char *const kZusatzdatenInsert =
    "INSERT INTO ZUSATZDATEN VALUES (:FREMD_ID,:FREMD_QUELLE,:MA_NAME,:MA_NUMMER,:MA_STRASSE,:MA_HAUSNR,"
    ":MA_ADRESSZUSATZ,:MA_LAND,:MA_PLZ,:MA_ORT,:MA_TELEFON,:MA_FAX,:MA_FUNK,:MA_EMAIL,:VERTR_NAME,:VERTR_NUMMER,"
    ":VERTR_STRASSE,:VERTR_HAUSNR,:VERTR_ADRESSZUSATZ,:VERTR_LAND,:VERTR_PLZ,:VERTR_ORT,:VERTR_TELEFON,:VERTR_FAX,"
    ":VERTR_FUNK,:VERTR_EMAIL,'N',:ASP_NAME,:ASP_STRASSE,:ASP_HAUSNR,:ASP_ADRESSZUSATZ,:ASP_LAND,:ASP_PLZ,:ASP_ORT,"
    ":ASP_FUNKTION,:ASP_TELEFON,:ASP_TELEFAX,:ASP_MOBILFUNK,:ASP_EMAIL,:ASP_EMAIL2)";
const char *const kZusatzMitarbeiter =
    "SELECT CONCAT_WS(' ', VNAME, NAME) AS NAME, MA_NUMMER, STRASSE, HAUSNR, ADRESSZUSATZ, LAND, PLZ, ORT, TELEFON, "
    "FAX, FUNK, EMAIL FROM MITARBEITER WHERE MA_ID = :MA_ID";
const char *const kZusatzVertreter =
    "SELECT CONCAT_WS(' ', VNAME, NAME) AS NAME, VERTR_NUMMER, STRASSE, HAUSNR, ADRESSZUSATZ, LAND, PLZ, ORT, "
    "TELEFON, FAX, FUNK, EMAIL FROM VERTRETER WHERE VERTRETER_ID = :VERTRETER_ID";
const char *const kZusatzAnsprechpartner =
    "SELECT CONCAT_WS(' ', VORNAME, NAME) AS NAME, STRASSE, HAUSNR, ADRESSZUSATZ, LAND, PLZ, ORT, FUNKTION, TELEFON, "
    "TELEFAX, MOBILFUNK, EMAIL, EMAIL2 FROM ADRESSEN_ASP WHERE REC_ID = :REC_ID";

QString text(const char *s)
{
    return QString::fromLatin1(s);
}

// A time part of a LOGIN chain text.
QString loginTimePart(const QDateTime &t)
{
    return t.isValid() ? rtl::FormatDateTime(QStringLiteral("ddddd tt"), t) + u'|'
                       : QStringLiteral("0000-00-00 00:00:00|");
}

QDateTime wholeSeconds(const QDateTime &t)
{
    QDateTime r = t;
    r.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return r;
}

} // namespace

QDateTime TDM1::ServiceNow() const
{
    return Clock ? Clock() : QDateTime::currentDateTime();
}

qint32 TDM1::TillNumber() const
{
    return frmSettings ? frmSettings->CashRegisterNumber.toInt() : 0;
}

// ---- company and location ---------------------------------------------------------------------------------------

QString TDM1::CheckCompanyLocation()
{
    FNoCompany = false;
    FNoLocation = false;
    if (FFiscalCountry != u"DE")
        return QString();
    qryCompany.Open();
    FNoCompany = qryCompany.IsEmpty();
    qryCompany.Close();
    if (frmSettings) {
        db::Query &locations = frmSettings->qryStandorte();
        locations.Open();
        FNoLocation = locations.IsEmpty();
        locations.Close();
    } else {
        const std::unique_ptr<db::Query> q = GetQuery();
        q->SQL().Add(QStringLiteral("SELECT * FROM KASSE_STANDORT ORDER BY REC_ID"));
        q->Open();
        FNoLocation = q->IsEmpty();
    }
    if (!FNoCompany && !FNoLocation)
        return QString();
    QString t = QStringLiteral("Es sind keine ");
    if (FNoCompany) {
        t += QStringLiteral("Firmendaten ");
        if (FNoLocation)
            t += QStringLiteral("und Standortdaten ");
    } else {
        t += QStringLiteral("Standortdaten ");
    }
    return t + QStringLiteral("vorhanden!") + QStringLiteral("\r\n") +
           QStringLiteral("Daten in den Einstellungen anlegen.");
}

qint32 TDM1::GetCompanyId()
{
    const std::unique_ptr<db::Query> q = GetQuery();
    q->SQL().Add(QStringLiteral("SELECT REC_ID FROM FIRMA ORDER BY REC_ID DESC limit 0,1"));
    q->Open();
    return q->IsEmpty() ? -1 : q->Fields(0).AsInteger();
}

void TDM1::qryCompanyBeforePost(db::DataSet &DataSet)
{
    if (DataSet.State() != db::DataSetState::Edit)
        return; // the first row is posted as it is
    // every save keeps the company's history: a new row with what the user sees
    QStringList columns, params;
    for (const char *c : kFirmaColumns) {
        columns << text(c);
        params << u':' + text(c);
    }
    db::Sql sql(&Connection);
    sql.SQL().Add(QStringLiteral("INSERT INTO FIRMA (") + columns.join(u',') + QStringLiteral(") VALUES (") +
                  params.join(u',') + u')');
    for (const char *c : kFirmaColumns) {
        const db::Field *f = DataSet.FindField(text(c));
        db::Param &p = sql.ParamByName(text(c));
        if (f && !f->IsNull())
            p.SetValue(f->Value());
        else
            p.SetDataType(db::FieldType::String).Clear();
    }
    sql.Execute();
    DataSet.Cancel();
    DataSet.Refresh();
    throw db::Abort();
}

void TDM1::qryCompanyCalcFields(db::DataSet &DataSet)
{
    if (db::Field *f = DataSet.FindField(QStringLiteral("USER_AKT")))
        f->SetAsString(Clients->Settings.ActiveUserName);
    if (db::Field *f = DataSet.FindField(QStringLiteral("LEITWAEHRUNG")))
        f->SetAsString(Clients->Settings.AnchorCurrency);
    if (db::Field *f = DataSet.FindField(QStringLiteral("MANDANT_NAME")))
        f->SetAsString(Clients->ActiveClient().sName);
}

// ---- opening balance and closing checks ---------------------------------------------------------------------------

bool TDM1::AnfangsbestandVorhanden(double &Saldo)
{
    Saldo = 0;
    const QDate today = ServiceNow().date();
    if (FFiscalCountry != u"DE" || today.month() > 2 || today.year() <= 2020)
        return true;
    const qint32 account = frmSettings ? frmSettings->KassenKonto() : 0;
    {
        const std::unique_ptr<db::Query> q = GetQuery();
        q->SQL().Add(text(kOpeningBalanceCount));
        q->ParamByName(QStringLiteral("JAHR")).SetAsInteger(today.year());
        q->ParamByName(QStringLiteral("FIBU_KTO")).SetAsInteger(account);
        q->ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(TillNumber());
        q->Open();
        if (q->Fields(0).AsLargeInt() > 0)
            return true;
    }
    const std::unique_ptr<db::Query> q = GetQuery();
    q->SQL().Add(text(kPreviousYearSum));
    q->ParamByName(QStringLiteral("JAHR")).SetAsInteger(today.year() - 1);
    q->ParamByName(QStringLiteral("KTO")).SetAsInteger(account);
    q->ParamByName(QStringLiteral("ID")).SetAsInteger(TillNumber());
    q->Open();
    if (!q->IsEmpty() && !q->FieldByName(QStringLiteral("SALDO")).IsNull())
        Saldo = q->FieldByName(QStringLiteral("SALDO")).AsFloat();
    return false;
}

void TDM1::AnfangsbestandTSE(double Saldo)
{
    const QString user = LogUserName();
    const QDateTime now = wholeSeconds(ServiceNow());
    qint64 id = -1;
    try {
        const qint64 number = Clients->IncrementNumberRange(-99, QStringLiteral("POS\\REPORTNUMBER"), -1);
        db::Sql sql(&Connection);
        sql.SQL().Add(text(kOpeningBalanceInsert));
        sql.ParamByName(QStringLiteral("KTO")).SetAsInteger(frmSettings ? frmSettings->KassenKonto() : 0);
        sql.ParamByName(QStringLiteral("BNUM")).SetAsString(QString::number(number));
        sql.ParamByName(QStringLiteral("BDATE")).SetAsDate(now.date());
        sql.ParamByName(QStringLiteral("BETRAG")).SetAsFloat(Saldo);
        sql.ParamByName(QStringLiteral("ZWECK"))
            .SetAsString(QStringLiteral("Anfangsbestand ") + rtl::FormatDateTime(QStringLiteral("ddddd"), now));
        sql.ParamByName(QStringLiteral("AM")).SetAsDateTime(now);
        sql.ParamByName(QStringLiteral("ENAME")).SetAsString(user);
        sql.ParamByName(QStringLiteral("WAE")).SetAsString(Clients->Settings.AnchorCurrency);
        sql.ParamByName(QStringLiteral("MA")).SetAsInteger(Clients->Settings.ActiveUserId);
        sql.ParamByName(QStringLiteral("KID")).SetAsInteger(TillNumber());
        sql.ParamByName(QStringLiteral("LFD_NUMMMER")).SetAsInteger(number);
        sql.ParamByName(QStringLiteral("GV_TYP")).SetAsString(QStringLiteral("Anfangsbestand"));
        sql.ParamByName(QStringLiteral("SUB_QUELLE")).SetAsInteger(8);
        sql.ParamByName(QStringLiteral("MWST")).SetAsFloat(0);
        sql.Execute();
        id = sql.LastInsertId();
    } catch (const db::DbError &e) {
        ShowDialogError(QStringLiteral("Der Anfangsbestand konnte nicht geschrieben werden!\r") + e.message());
        return;
    }
    TTSEProzessDaten daten;
    for (int i = 0; i < 4; ++i)
        daten.MwStSatz[size_t(i)] = Clients->Settings.VatTable[size_t(i)];
    daten.Brutto = {Saldo, 0, 0, 0, Saldo};
    StartTransaction(0, qint32(id));
    FinishTransaction(qint32(id), 0, 1, daten, QString(), ptBeleg, -1);
}

QDate TDM1::DatumErstBuchungTSE()
{
    const double stored = Clients->GetRegValue(QStringLiteral("KASSE_X"), QStringLiteral("ERST_BUCHUNG"), 0.0);
    if (stored != 0)
        return rtl::DateTimeToQDateTime(stored).date();
    const std::unique_ptr<db::Query> q = GetQuery();
    q->SQL().Add(text(kFirstTSEBooking));
    q->ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(TillNumber());
    q->Open();
    if (q->IsEmpty() || q->Fields(0).IsNull())
        return QDate();
    const QDate first = q->Fields(0).AsDateTime().date();
    if (!Clients->setRegValue(QStringLiteral("KASSE_X"), QStringLiteral("ERST_BUCHUNG"), rtl::QDateToDateTime(first),
                              false))
        qCWarning(lcCore).noquote() << "ERST_BUCHUNG not stored:" << Clients->LastError();
    return first;
}

bool TDM1::KassenabschlussFaellig()
{
    if (FFiscalCountry != u"DE")
        return false;
    const QDate first = DatumErstBuchungTSE();
    if (!first.isValid())
        return false;
    const std::unique_ptr<db::Query> q = GetQuery();
    q->SQL().Add(text(kClosingDue));
    q->ParamByName(QStringLiteral("DATUM")).SetAsDate(first);
    q->ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(TillNumber());
    q->Open();
    for (int i = 0; i < 3; ++i)
        if (q->Fields(i).AsLargeInt() > 0)
            return true;
    return false;
}

// ---- till registration ----------------------------------------------------------------------------------------------

bool TDM1::IsPosInUse(const QString &CashNumber)
{
    const std::unique_ptr<db::Query> q = GetQuery();
    q->SQL().Add(text(kPosInUse));
    q->ParamByName(QStringLiteral("KEY")).SetAsString(QStringLiteral("KASSE\\REGISTRIERT"));
    q->ParamByName(QStringLiteral("NAME")).SetAsString(CashNumber);
    q->Open();
    return !q->IsEmpty() && !q->Fields(0).IsNull() && q->Fields(0).AsInteger() == 1;
}

void TDM1::RegisterCash(const QString &CashNumber, const QString &Guid, bool Update)
{
    TKIVORegistration registration(Connection);
    if (Update ? !registration.Replace(CashNumber, Guid) : !registration.Claim(CashNumber, Guid))
        throw db::DbError(Update ? QStringLiteral("Die Kassennummer %1 ist nicht freigegeben und kann nicht übernommen "
                                                  "werden.")
                                       .arg(CashNumber)
                                 : QStringLiteral("Die Kassennummer %1 ist bereits belegt.").arg(CashNumber));
}

// ---- log writers ------------------------------------------------------------------------------------------------

static QString articleLogInfo(TKIVOLogType t)
{
    switch (t) {
    case ltNew:
        return QStringLiteral("Artikel angelegt");
    case ltEdit:
        return QStringLiteral("Artikel verändert");
    case ltDelete:
        return QStringLiteral("Artikel gelöscht");
    case ltGraduated:
        return QStringLiteral("Staffelpreis geändert");
    case ltSpecialoffer:
        return QStringLiteral("Aktionspreis geändert");
    case ltImportNew:
        return QStringLiteral("Artikel angelegt (IMPORT)");
    case ltImportEdit:
        return QStringLiteral("Artikel verändert (IMPORT)");
    case ltShopimportNew:
        return QStringLiteral("Artikel angelegt (SHOPIMPORT)");
    case ltShopimportEdit:
        return QStringLiteral("Artikel verändert (SHOPIMPORT)");
    default:
        return QString();
    }
}

void TDM1::WriteArticleLog(qint32 ArticleId, TKIVOLogType LogType)
{
    // 1. the article as it is now
    const std::unique_ptr<db::Query> a = GetQuery();
    a->SQL().Add(text(kArticleRead));
    a->ParamByName(QStringLiteral("REC_ID")).SetAsInteger(ArticleId);
    a->Open();
    if (a->IsEmpty())
        return;
    const int code = a->FieldByName(QStringLiteral("STEUER_CODE")).AsInteger();
    const double rate = code >= 0 && code <= 3 ? Clients->Settings.VatTable[size_t(code)] : 0;

    TKIVOChainLock lock(Connection, QStringLiteral("ARTIKEL_LOG"));
    // 2. the chain value
    TKIVOJournalHash hash(&Connection);
    hash.SetTaxValue(rtl::FloatToStr(rate));
    hash.SetArticleID(ArticleId);
    // 3. the row
    db::Sql sql(&Connection);
    sql.SQL().Add(text(kArticleLogInsert));
    const QStringList fromArticle = {QStringLiteral("ARTNUM"),        QStringLiteral("EK_PREIS"),
                                     QStringLiteral("VK1"),           QStringLiteral("VK2"),
                                     QStringLiteral("VK3"),           QStringLiteral("VK4"),
                                     QStringLiteral("VK5"),           QStringLiteral("SHOP_PREIS_LISTE"),
                                     QStringLiteral("VPE"),           QStringLiteral("VPE_EK"),
                                     QStringLiteral("PR_EINHEIT"),    QStringLiteral("INVENTUR_WERT"),
                                     QStringLiteral("PROVIS_PROZ"),   QStringLiteral("STEUER_CODE"),
                                     QStringLiteral("ALTTEIL_FLAG"),  QStringLiteral("ME"),
                                     QStringLiteral("ERLOES_KTO"),    QStringLiteral("AUFW_KTO"),
                                     QStringLiteral("KURZNAME"),      QStringLiteral("AKTION_VK1"),
                                     QStringLiteral("AKTION_VK2"),    QStringLiteral("AKTION_VK3"),
                                     QStringLiteral("AKTION_VK4"),    QStringLiteral("AKTION_VK5"),
                                     QStringLiteral("STAFEL_PROZ2"),  QStringLiteral("STAFEL_PROZ3"),
                                     QStringLiteral("STAFEL_PROZ4"),  QStringLiteral("STAFEL_PROZ5"),
                                     QStringLiteral("STAFEL_MENGE2"), QStringLiteral("STAFEL_MENGE3"),
                                     QStringLiteral("STAFEL_MENGE4"), QStringLiteral("STAFEL_MENGE5")};
    for (const QString &c : fromArticle) {
        const db::Field &f = a->FieldByName(c);
        if (f.IsNull())
            sql.ParamByName(c).SetDataType(db::FieldType::String).Clear();
        else
            sql.ParamByName(c).SetValue(f.Value());
    }
    sql.ParamByName(QStringLiteral("ARTIKEL_ID")).SetAsInteger(ArticleId);
    sql.ParamByName(QStringLiteral("STEUER_SATZ")).SetAsFloat(rate);
    for (const char *name : {"AKTION_VON", "AKTION_BIS"}) {
        const QString c = text(name);
        const db::Field &f = a->FieldByName(c);
        if (f.IsNull() || f.AsString() == u"0")
            sql.ParamByName(c).SetDataType(db::FieldType::Date).Clear();
        else
            sql.ParamByName(c).SetValue(f.Value());
    }
    sql.ParamByName(QStringLiteral("INFO")).SetAsString(articleLogInfo(LogType));
    sql.ParamByName(QStringLiteral("GEAEND_NAME")).SetAsString(Clients->Settings.ActiveUser);
    sql.ParamByName(QStringLiteral("HASHSUM")).SetAsString(hash.Hash());
    sql.Execute();
    lock.Commit();
}

void TDM1::WriteLoginLog(qint32 AgentId, qint32 CashId, const QString &Place, TKIVOLogType LogType)
{
    // 1. the kind
    const QDateTime now = wholeSeconds(ServiceNow());
    QDateTime login, logout;
    QString remark;
    if (LogType == ltLogin) {
        login = now;
        remark = QStringLiteral("Benutzer angemeldet");
    } else if (LogType == ltLogout) {
        logout = now;
        remark = QStringLiteral("Benutzer abgemeldet");
    }
    const QString user = LogUserName();
    // 2. the chain text
    const QString t = QStringLiteral("V1|") + QString::number(AgentId) + u'|' + QString::number(CashId) + u'|' +
                      loginTimePart(login) + loginTimePart(logout) + Place + u'|' + remark + u'|' + user;
    // 3. and 4. under the chain lock
    TKIVOJournalHash hash(&Connection);
    hash.AppendV1Row(QStringLiteral("LOGIN"), t, [&](const QString &hashsum) {
        db::Sql sql(&Connection);
        sql.SQL().Add(text(kLoginInsert));
        sql.ParamByName(QStringLiteral("MA_ID")).SetAsInteger(AgentId);
        sql.ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(CashId);
        sql.ParamByName(QStringLiteral("LOGIN")).SetAsDateTime(login);
        sql.ParamByName(QStringLiteral("LOGOUT")).SetAsDateTime(logout);
        sql.ParamByName(QStringLiteral("STANDORT")).SetAsString(Place);
        sql.ParamByName(QStringLiteral("BEMERKUNG")).SetAsString(remark);
        sql.ParamByName(QStringLiteral("MA_NAME")).SetAsString(user);
        sql.ParamByName(QStringLiteral("HASHSUM")).SetAsString(hashsum);
        sql.Execute();
    });
}

void TDM1::WriteRKSVLog(qint32 Source, qint32 id, qint32 CashId, const QString &Number, const QString &MsgText,
                        bool Error)
{
    const QString user = LogUserName();
    const QString t = QStringLiteral("V1|") + QString::number(Source) + u'|' + QString::number(id) + u'|' +
                      QString::number(CashId) + u'|' + Number + u'|' + MsgText + u'|' +
                      rtl::FormatDateTime(QStringLiteral("ddddd"), ServiceNow()) + u'|' + user;
    const QDateTime created = wholeSeconds(ServiceNow());
    TKIVOJournalHash hash(&Connection);
    hash.AppendV1Row(QStringLiteral("RKSV_LOG"), t, [&](const QString &hashsum) {
        db::Sql sql(&Connection);
        sql.SQL().Add(text(kRksvInsert));
        sql.ParamByName(QStringLiteral("QUELLE")).SetAsInteger(Source);
        sql.ParamByName(QStringLiteral("ID")).SetAsInteger(id);
        sql.ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(CashId);
        sql.ParamByName(QStringLiteral("NUMMER")).SetAsString(Number);
        sql.ParamByName(QStringLiteral("BEMERKUNG")).SetAsString(MsgText);
        sql.ParamByName(QStringLiteral("ANGELEGT")).SetAsDateTime(created);
        sql.ParamByName(QStringLiteral("ANGELEGT_NAME")).SetAsString(user);
        sql.ParamByName(QStringLiteral("HASHSUM")).SetAsString(hashsum);
        sql.Execute();
    });
    if (Error && !FDialogShowing)
        ShowDialogError(MsgText);
}

void TDM1::LogKasse(qint16 Quelle, const QString &LogMsg)
{
    // one moment for the column and the chain text
    LogKasseAt(Quelle, LogMsg,
               {wholeSeconds(ServiceNow()), Clients->Settings.ActiveUserId, Clients->Settings.ActiveUserName});
}

void TDM1::LogKasseAt(qint16 Quelle, const QString &LogMsg, const TKeptMoment &Moment, qint64 *InsertedId)
{
    const QDateTime now = Moment.At;
    const qint32 till = TillNumber();
    const qint32 userId = Moment.UserId;
    const QString userName = Moment.UserName;
    TKIVOJournalHash hash(&Connection);
    hash.AppendEnvelopeRow(
        QStringLiteral("KASSE_LOG"),
        [&]() -> qint64 {
            db::Sql sql(&Connection);
            sql.SQL().Add(text(kKasseLogInsert));
            sql.ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(till);
            sql.ParamByName(QStringLiteral("QUELLE")).SetAsInteger(Quelle);
            sql.ParamByName(QStringLiteral("DATUM")).SetAsDateTime(now);
            sql.ParamByName(QStringLiteral("BEMERKUNG")).SetAsString(LogMsg);
            sql.ParamByName(QStringLiteral("BEDIENER_ID")).SetAsInteger(userId);
            sql.ParamByName(QStringLiteral("BEDIENER_NAME")).SetAsString(userName);
            sql.ParamByName(QStringLiteral("HASHSUM")).SetAsString(QString());
            sql.Execute();
            if (InsertedId)
                *InsertedId = sql.LastInsertId();
            return sql.LastInsertId();
        },
        [&](qint64 recId) {
            return QStringLiteral("@#1@|") + QString::number(recId) + u'|' + QString::number(till) + u'|' +
                   QString::number(Quelle) + u'|' + rtl::FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), now) +
                   u'|' + LogMsg + u'|' + QString::number(userId) + u'|' + userName;
        });
}

// ---- VAT keys and the rate check ------------------------------------------------------------------------------------

qint32 TDM1::GetUStSchluessel(double Value)
{
    return kivo::GetUStSchluessel(Value);
}

bool TDM1::CheckMwStSatz(qint32 id, bool IsArticle)
{
    if (FFiscalCountry != u"DE")
        return true;
    if (IsArticle) {
        const std::unique_ptr<db::Query> q = GetQuery();
        q->SQL().Add(QStringLiteral("SELECT STEUER_CODE FROM ARTIKEL WHERE REC_ID=:REC_ID"));
        q->ParamByName(QStringLiteral("REC_ID")).SetAsInteger(id);
        q->Open();
        return CheckMwStSatzOfArticle(q->RecordCount() == 1, q->RecordCount() == 1 ? q->Fields(0).AsInteger() : 0);
    }
    const qint32 code = id;
    if (code < 0 || code > 3)
        return false;
    return GetUStSchluessel(Clients->Settings.VatTable[size_t(code)]) != 7;
}

bool TDM1::CheckMwStSatzOfArticle(bool Found, qint32 Code)
{
    if (FFiscalCountry != u"DE")
        return true;
    if (!Found)
        return false;
    if (Code == 0)
        return true;
    if (Code < 0 || Code > 3)
        return false;
    return GetUStSchluessel(Clients->Settings.VatTable[size_t(Code)]) != 7;
}

// ---- customer, currency and payment methods -------------------------------------------------------------------------

QString TDM1::GetCustomerConditions(qint32 id)
{
    if (id < 0)
        return QString();
    const std::unique_ptr<db::Query> q = GetQuery();
    q->SQL().Add(text(kCustomerConditions));
    q->ParamByName(QStringLiteral("ID")).SetAsInteger(id);
    q->Open();
    if (q->RecordCount() != 1)
        return QString();
    return QStringLiteral("Zahlungskonditionen: ") + QStringLiteral("(") +
           q->FieldByName(QStringLiteral("NAME")).AsString() + QStringLiteral(") ") +
           rtl::Format(QStringLiteral("%0:d Tage %1:1.1f%% Skonto, %2:d Tage ohne Abzug"),
                       {q->FieldByName(QStringLiteral("NET_TAGE")).AsInteger(),
                        q->FieldByName(QStringLiteral("NET_SKONTO")).AsFloat(),
                        q->FieldByName(QStringLiteral("BRT_TAGE")).AsInteger()});
}

QString TDM1::LeitWaehrung()
{
    const QString v =
        Clients->GetRegValue(QStringLiteral("MAIN"), QStringLiteral("LEITWAEHRUNG"), QStringLiteral("EUR"));
    return v == QStringLiteral("€") ? QStringLiteral("EUR") : v;
}

void TDM1::LogChangePayCaption(bool IsChange)
{
    db::Query q(&Connection);
    q.SQL().Add(QStringLiteral("SELECT REC_ID, NAME FROM ZAHLUNGSARTEN WHERE REC_ID IN(5,-6)"));
    q.SetUpdatingTable(QStringLiteral("ZAHLUNGSARTEN"));
    q.SetKeyFields(QStringLiteral("REC_ID"));
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        const bool five = q.FieldByName(QStringLiteral("REC_ID")).AsInteger() == 5;
        const QString wanted = IsChange ? (five ? QStringLiteral("Mastercard") : QStringLiteral("Visa"))
                                        : (five ? QStringLiteral("Scheck") : QStringLiteral("Kreditkarte"));
        if (q.FieldByName(QStringLiteral("NAME")).AsString() == wanted)
            continue;
        q.Edit();
        q.FieldByName(QStringLiteral("NAME")).SetAsString(wanted);
        q.Post();
    }
}

// ---- extra data of a document ---------------------------------------------------------------------------------------

void TDM1::SchreibeZusatzdaten(qint32 FremdId, qint32 Quelle, qint32 MAId, qint32 VertrId, qint32 AspId)
{
    db::Sql sql(&Connection);
    sql.SQL().Add(text(kZusatzdatenInsert));
    for (int i = 0; i < sql.ParamCount(); ++i)
        sql.Params(i).SetDataType(db::FieldType::String).Clear();
    sql.ParamByName(QStringLiteral("FREMD_ID")).SetAsInteger(FremdId);
    sql.ParamByName(QStringLiteral("FREMD_QUELLE")).SetAsInteger(Quelle);
    const auto fill = [&](const char *select, const char *param, qint32 id, const QString &prefix) {
        const std::unique_ptr<db::Query> q = GetQuery();
        q->SQL().Add(text(select));
        q->ParamByName(text(param)).SetAsInteger(id);
        q->Open();
        if (q->RecordCount() != 1)
            return;
        for (int i = 0; i < q->FieldCount(); ++i) {
            const db::Field &f = q->Fields(i);
            const QString name = f.FieldName().startsWith(prefix) ? f.FieldName() : prefix + f.FieldName();
            if (!f.IsNull())
                sql.ParamByName(name).SetAsString(f.AsString());
        }
    };
    fill(kZusatzMitarbeiter, "MA_ID", MAId, QStringLiteral("MA_"));
    if (VertrId > 0)
        fill(kZusatzVertreter, "VERTRETER_ID", VertrId, QStringLiteral("VERTR_"));
    if (AspId > 0)
        fill(kZusatzAnsprechpartner, "REC_ID", AspId, QStringLiteral("ASP_"));
    sql.Execute();
}

// ---- reference data ---------------------------------------------------------------------------------------------

void TDM1::ImportReferenceData(const QString &Table, const QString &File, const QString &WaitText,
                               const QString &ErrorPrefix)
{
    qint64 count = 0;
    {
        const std::unique_ptr<db::Query> q = GetQuery();
        q->SQL().Add(QStringLiteral("SELECT COUNT(*) AS ANZ FROM ") + Table);
        q->Open();
        count = q->Fields(0).AsLargeInt();
        q->Close();
    }
    const QString folder = ReferenceDataFolder.isEmpty() ? QCoreApplication::applicationDirPath() : ReferenceDataFolder;
    QFile f(folder + u'/' + File);
    if (count >= 10 || !f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly)) {
        ShowDialogError(ErrorPrefix + f.errorString());
        return;
    }
    const QByteArray bytes = f.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString script = utf8.decode(bytes);
    if (utf8.hasError())
        script = rtl::Cp1252Decode(bytes); // an older file in the back office's code page
    if (count > 0)
        script = QStringLiteral("DELETE FROM ") + Table + QStringLiteral(";\n") + script;
    Script.SQL().SetText(script);
    try {
        TKIVOWaitScope wait(frmWarten, WaitText);
        Script.Execute();
    } catch (const db::DbError &e) {
        ShowDialogError(ErrorPrefix + e.message());
    }
}

void TDM1::ImportLand()
{
    ImportReferenceData(QStringLiteral("LAND"), QStringLiteral("land.kivo"),
                        QStringLiteral("Einen Moment bitte.\r\nLänder werden importiert!"),
                        QStringLiteral("Fehler beim importieren der Länder:"));
}

void TDM1::ImportPostleitzahl()
{
    ImportReferenceData(QStringLiteral("PLZ"), QStringLiteral("plz.kivo"),
                        QStringLiteral("Einen Moment bitte.\r\nPostleitzahlen werden importiert!"),
                        QStringLiteral("Fehler beim importieren der Postleitzahlen:"));
}

void TDM1::ImportBankleitzahl()
{
    ImportReferenceData(QStringLiteral("BLZ"), QStringLiteral("blz.kivo"),
                        QStringLiteral("Einen Moment bitte.\r\nBankleitzahlen werden importiert!"),
                        QStringLiteral("Fehler beim importieren der Bankleitzahlen:"));
}

// ---- receipt journal ----------------------------------------------------------------------------------------------

void TDM1::qryReceiptJournalAfterScroll(db::DataSet &DataSet)
{
    if (!MainWindow)
        return;
    IKIVOMainWindow &w = *MainWindow;
    const bool rows = DataSet.Active() && !DataSet.IsEmpty();
    const auto i = [&](const char *name) { return rows ? DataSet.FieldByName(text(name)).AsInteger() : 0; };
    // 1. the receipt hash, in a debug build only
    if (tools::IsDebugBuild() && rows) {
        ClassInstance();
        HashClass->SetJournalID(i("REC_ID"));
        w.SetControlVisible(TMainControl::lblHash, true);
        w.SetControlText(TMainControl::lblHash, HashClass->Hash());
    }
    const int stadium = i("STADIUM");
    const bool nullReceipt = i("IST_NULLBELEG") != 0;
    const bool paymentCancelled = rows && DataSet.FieldByName(QStringLiteral("ZAHLSTORNO")).AsBoolean();
    const bool tillReceipt = i("QUELLE_SUB") == qsKassenbeleg;
    // 2. cancelling
    bool cancel = !nullReceipt && stadium < stStorniert && stadium != stTraining && stadium != stTransfer &&
                  !paymentCancelled && !FTrainingsmodus && rows;
    if (tillReceipt)
        cancel = cancel && i("POS_TA_ID") == -1;
    w.SetControlEnabled(TMainControl::btnCancelReceipt, cancel);
    // 3. a cancelling receipt
    w.SetIsCancelReceipt(stadium == stStornobeleg && i("QID") == quKassenbeleg);
    // 4. copying
    w.SetControlEnabled(TMainControl::btnCopyReceipt, !nullReceipt && stadium <= stStorniert && stadium != stTraining &&
                                                          i("QID") == quKassenbeleg && rows);
    // 5. preview
    const int lsId = i("LS_ID");
    if (w.ControlVisible(TMainControl::btnJournalPrintPreview))
        w.SetControlEnabled(TMainControl::btnJournalPrintPreview, !(lsId > 0) && stadium <= 126);
    // 6. printing
    w.SetControlEnabled(TMainControl::btnPrintJournalReceipt, stadium <= 126 && rows);
    w.SetControlText(TMainControl::btnPrintJournalReceipt,
                     lsId > 0 ? QStringLiteral("LS drucken") : QStringLiteral("Bon drucken"));
}

void TDM1::SetupServiceDatasets()
{
    qryCompany.SetUpdatingTable(QStringLiteral("FIRMA"));
    qryCompany.SetKeyFields(QStringLiteral("REC_ID"));
    qryCompany.AddCalculatedField(QStringLiteral("USER_AKT"), db::FieldType::String);
    qryCompany.AddCalculatedField(QStringLiteral("LEITWAEHRUNG"), db::FieldType::String);
    qryCompany.AddCalculatedField(QStringLiteral("MANDANT_NAME"), db::FieldType::String);
    qryCompany.BeforePost = [this](db::DataSet &ds) { qryCompanyBeforePost(ds); };
    qryCompany.OnCalcFields = [this](db::DataSet &ds) { qryCompanyCalcFields(ds); };
    const auto follow = [this](db::DataSet &ds) { qryReceiptJournalAfterScroll(ds); };
    qryReceiptJournal.AfterScroll = follow;
    qryReceiptJournal.AfterOpen = follow;
    qryReceiptJournal.AfterPost = follow;
}

} // namespace kivo
