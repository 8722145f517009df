#include "core/dm1.h"

#include "core/corelog.h"
#include "core/kivokeptrows.h"
#include "core/kivolocalregistry.h"
#include "core/kivotax.h"

#include "platform/db/dberror.h"
#include "ui/tools/kivo_tools.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <atomic>

namespace kivo {

TDM1 *DM1 = nullptr;

namespace {

// Empty when the common documents folder cannot be found or made: the monitor's files then have no place (never
// the filesystem root or the working directory).
QString officeFolder()
{
    QString d = tools::GetSpecialFolder(tools::CSIDL_COMMON_DOCUMENTS);
    if (d.isEmpty())
        return QString();
    if (!d.endsWith(u'/'))
        d += u'/';
    return d + QStringLiteral("Kivo-Office/");
}

QString tenantConnectionName()
{
    static std::atomic<int> made{0};
    const int n = made++;
    return n == 0 ? QStringLiteral("kivo_tenant") : QStringLiteral("kivo_tenant_%1").arg(n);
}

void setLines(db::Query &q, std::initializer_list<const char *> lines)
{
    for (const char *l : lines)
        q.SQL().Add(QString::fromUtf8(l));
}

} // namespace

// Each module has a session of its own: a second module (another till's session in a test) gets a name of its own.
TDM1::TDM1() : Connection(tenantConnectionName())
{
    // 1. the SQL monitor
    SQLMonitor.setFileName(SQLMonitorTraceFile());
    Connection.SetMonitor(&SQLMonitor);
    if (!SQLMonitorFlagFile().isEmpty() && QFileInfo::exists(SQLMonitorFlagFile())) {
        try {
            SQLMonitor.setActive(true);
        } catch (const db::DbError &e) {
            qCWarning(lcCore).noquote() << "SQL monitor not switched on:" << e.message();
        }
    }
    Connection.OnConnectionLost = [this] { ConnectionConnectionLost(); };

    Clients = std::make_unique<TKIVOClients>(&Connection);
    Clients->SetKIVOVersion(15);
    Clients->SetLocalRegistry(false);
    Clients->SetCheckDBVersion(FCheckDBVersion);

    // 2. field-type rules and the datasets
    Connection.SetFieldType(QStringLiteral("PR_EBENE"), db::FieldType::SmallInt);
    SetupDatasets();
    SetupServiceDatasets();

    // the till's fiscal country is a value of this machine
    try {
        TKIVOLocalRegistry local;
        FFiscalCountry = local.FiscalCountry();
    } catch (const db::DbError &e) {
        qCWarning(lcCore).noquote() << "registry.kivo not readable, fiscal country stays" << FFiscalCountry << ":"
                                    << e.message();
    }

    // 3. the tenant list; nothing is connected
    if (!Clients->ReadClientsFromConfig()) {
        const QString reason = Clients->LastError();
        QString text = QStringLiteral("Keine Mandanten vorhanden!");
        if (!reason.isEmpty())
            text += QStringLiteral("\n\n") + reason;
        Clients->SetLastError(text);
        Clients->SetLastErrorCode(QStringLiteral("NO_CLIENTS"));
    }
}

TDM1::~TDM1()
{
    KIVOTax.reset();
    HashClass.reset();
    const QList<db::DataSet *> sets = {
        &Query,           &qryItems,          &qryJournal,           &qrySerialNumbers,
        &qryReceipt,      &qryReceiptItems,   &qryReceiptJournalPos, &qryReceiptJournal,
        &qryCompany,      &qryCustomerGroups, &qryTradeGroups,       &qryCountry,
        &qryManufacturer, &qryQuantityUnit,   &qryDiscountGroup,     &qryDiscountGroupCustomer,
        &qryDEPExport,    &qryLieferarten};
    for (db::DataSet *ds : sets) {
        Clients->UnregisterDataSet(ds);
        ds->Close();
    }
    Clients.reset();
    Connection.SetMonitor(nullptr);
    if (DM1 == this)
        DM1 = nullptr;
}

void TDM1::SetupDatasets()
{
    const QList<db::Query *> all = {&Query,           &qryItems,          &qryJournal,        &qrySerialNumbers,
                                    &qryReceipt,      &qryReceiptItems,   &qryReceiptJournal, &qryReceiptJournalPos,
                                    &qryCompany,      &qryCustomerGroups, &qryTradeGroups,    &qryCountry,
                                    &qryManufacturer, &qryQuantityUnit,   &qryDiscountGroup,  &qryDiscountGroupCustomer,
                                    &qryDEPExport,    &qryLieferarten};
    for (db::Query *q : all) {
        q->SetConnection(&Connection);
        Clients->RegisterDataSet(q);
    }
    Script.SetConnection(&Connection);

    setLines(Query, {"SELECT * ", "FROM JOURNALPOS ", "WHERE TOP_POS_ID=-1 AND JOURNAL_ID=:ID"});

    setLines(qryJournal, {"SELECT *, 0.00 AS GEZAHLT FROM JOURNAL ",
                          "WHERE QUELLE=13 AND QUELLE_SUB=2 and TERM_ID=:TID", "LIMIT 0,1"});
    qryJournal.SetUpdatingTable(QStringLiteral("JOURNAL"));
    qryJournal.SetFieldType(QStringLiteral("AUSLAND_TYP"), db::FieldType::Boolean);

    setLines(qryItems,
             {"SELECT * ", "FROM JOURNALPOS ", "WHERE TOP_POS_ID=-1 and JOURNAL_ID=:ID", "ORDER BY POSITION, REC_ID"});
    qryItems.SetUpdatingTable(QStringLiteral("JOURNALPOS"));

    setLines(qrySerialNumbers, {"SELECT * FROM ARTIKEL_SERNUM"});
    setLines(qryReceipt, {"select * from JOURNAL ", "where REC_ID =:id"});
    setLines(qryReceiptItems, {"select * from JOURNALPOS", "where JOURNAL_ID =:ID", "order by POSITION"});

    setLines(
        qryReceiptJournal,
        {"SELECT J.REC_ID, Z.REC_ID AS PAY_ID,",
         "  CASE WHEN J.QUELLE=3 AND J.QUELLE_SUB=2 THEN 32 WHEN J.QUELLE=3 THEN 31 ELSE J.QUELLE END AS QID,",
         "  CASE WHEN J.QUELLE_SUB=2 AND J.STADIUM=121 THEN 'Kasse->LS' WHEN J.QUELLE_SUB=2 THEN 'Kasse'",
         "       WHEN J.QUELLE=3 THEN 'Verkauf' WHEN J.QUELLE=4 THEN 'Gutschrift' WHEN J.QUELLE=5 THEN 'Einkauf'",
         "  END AS QUELLE_STR,",
         "  IF(EXISTS(SELECT 1 FROM JOURNALPOS P WHERE P.JOURNAL_ID=J.REC_ID AND P.ARTIKEL_ID IN (-150,-151,-154)),",
         "     1, 0) AS IST_NULLBELEG,",
         "  IF(IFNULL(Z.ZAHLBELEG,'')<>'', Z.ZAHLBELEG, J.VRENUM) AS VRENUM,",
         "  IF(IFNULL(Z.ZAHLBELEG,'')<>'', J.VRENUM, '-') AS RE_BELEG,",
         "  J.RDATUM, Z.DATUM AS ZDATUM, J.KBDATUM AS BUCHDATUM,",
         "  J.ADDR_ID, J.KASSEN_ID, J.KUN_NUM, J.POS_TA_ID, J.QUELLE_SUB,",
         "  IF(J.QUELLE=5, -J.NSUMME, J.NSUMME) AS NSUMME,",
         "  IF(J.QUELLE=5, -J.MSUMME, J.MSUMME) AS MSUMME,",
         "  IF(J.QUELLE=5, -J.MSUMME_0, J.MSUMME_0) AS MSUMME_0,",
         "  IF(J.QUELLE=5, -J.MSUMME_1, J.MSUMME_1) AS MSUMME_1,",
         "  IF(J.QUELLE=5, -J.MSUMME_2, J.MSUMME_2) AS MSUMME_2,",
         "  IF(J.QUELLE=5, -J.MSUMME_3, J.MSUMME_3) AS MSUMME_3,",
         "  IF(J.QUELLE=5, -J.BSUMME, J.BSUMME) AS BSUMME,",
         "  J.STADIUM, J.GEGENKONTO, J.WAEHRUNG, J.MWST_1, J.MWST_2, J.MWST_3,",
         "  TRIM(CONCAT_WS(' ', NULLIF(J.KUN_NAME1,''), NULLIF(J.KUN_NAME2,''), NULLIF(J.KUN_NAME3,''))) AS KUN_NAME,",
         "  J.ERST_NAME,",
         "  CASE WHEN J.QUELLE_SUB=2 AND J.ZAHLART=1 THEN J.BSUMME WHEN Z.ZAHLART=1 THEN Z.BETRAG ELSE 0 END",
         "    AS ZSUMME_BAR,",
         "  CASE WHEN J.QUELLE_SUB=2 AND J.ZAHLART=5 THEN J.BSUMME WHEN Z.ZAHLART=5 THEN Z.BETRAG ELSE 0 END",
         "    AS ZSUMME_SCHECK,",
         "  CASE WHEN J.QUELLE_SUB=2 AND J.ZAHLART=6 THEN J.BSUMME WHEN Z.ZAHLART=6 THEN Z.BETRAG ELSE 0 END",
         "    AS ZSUMME_EC,",
         "  CASE WHEN J.QUELLE_SUB=2 AND J.ZAHLART=-6 THEN J.BSUMME WHEN Z.ZAHLART=-6 THEN Z.BETRAG ELSE 0 END",
         "    AS ZSUMME_KREDIT,",
         "  CASE WHEN J.STADIUM=127 THEN J.STORNO_INFO WHEN J.STADIUM=120 THEN 'Trainingsbuchung'",
         "       WHEN J.STADIUM=121 THEN 'Transfer Lieferschein' WHEN Z.STORNO=2 THEN 'Zahlung rückgängig'",
         "       ELSE '-' END AS BELEGINFO,",
         "  IF(Z.STORNO=2, 1, 0) AS ZAHLSTORNO,",
         "  IF(J.STADIUM=121, J.FOLGENR, -1) AS LS_ID",
         "FROM JOURNAL J",
         "LEFT JOIN ZAHLUNGEN Z ON Z.JOURNAL_ID=J.REC_ID AND Z.STORNO IN (0,2) AND Z.ZAHLART IN (1,5,6,-6)",
         "WHERE J.QUELLE IN (3,4,5)",
         "  AND (J.QUELLE_SUB=2 OR (J.QUELLE_SUB<2 AND Z.DATUM IS NOT NULL AND J.BEZAHLT_KASSE='Y'))",
         "  AND DATE(IFNULL(Z.DATUM, J.KBDATUM)) BETWEEN :VON AND :BIS",
         "ORDER BY IFNULL(Z.DATUM, J.KBDATUM), J.VRENUM"});
    qryReceiptJournal.SetUpdatingTable(QStringLiteral("JOURNAL"));
    qryReceiptJournal.SetKeyFields(QStringLiteral("REC_ID"));
    qryReceiptJournal.SetFieldType(QStringLiteral("QID"), db::FieldType::LargeInt);
    qryReceiptJournal.SetFieldType(QStringLiteral("IST_NULLBELEG"), db::FieldType::LargeInt);
    qryReceiptJournal.SetFieldType(QStringLiteral("QUELLE_SUB"), db::FieldType::SmallInt);
    qryReceiptJournal.SetFieldType(QStringLiteral("ZAHLSTORNO"), db::FieldType::Boolean);
    qryReceiptJournal.AddCalculatedField(QStringLiteral("KBDATUM"), db::FieldType::DateTime);
    qryReceiptJournal.OnCalcFields = [](db::DataSet &ds) {
        const db::Field &z = ds.FieldByName(QStringLiteral("ZDATUM"));
        ds.FieldByName(QStringLiteral("KBDATUM"))
            .SetValue(z.IsNull() ? ds.FieldByName(QStringLiteral("BUCHDATUM")).Value() : z.Value());
    };

    setLines(qryReceiptJournalPos,
             {"select ", "REC_ID, JOURNAL_ID, ARTIKELTYP, ARTIKEL_ID, ATRNUM, ",
              "VRENUM, POSITION, BEZEICHNUNG, MATCHCODE, ", "ARTNUM, BARCODE, MENGE, ME_EINHEIT, PR_EINHEIT, EPREIS, ",
              "RABATT, STEUER_CODE,GPREIS", "from JOURNALPOS", "where ARTIKELTYP!='X' and TOP_POS_ID=-1",
              "order by POSITION"});
    qryReceiptJournalPos.SetMasterSource(&qryReceiptJournal, QStringLiteral("REC_ID"), QStringLiteral("JOURNAL_ID"));

    setLines(qryCompany, {"select * from FIRMA ORDER BY REC_ID DESC limit 0,1"});
    setLines(qryCustomerGroups,
             {"SELECT REC_ID AS GR, NAME AS LANGBEZ, SQL_TEXT AS SQL_STATEMENT, GLOBALRABATT AS RABATT",
              "FROM ADRESSGRUPPEN", "WHERE REC_ID > 0", "ORDER BY REC_ID"});
    setLines(qryTradeGroups, {"select * from WARENGRUPPEN order by ID"});
    setLines(qryCountry, {"select * from LAND"});
    setLines(qryManufacturer, {"select * from HERSTELLER", "where SHOP_ID=1", "order by HERSTELLER_NAME"});
    qryManufacturer.SetReadOnly(true);
    setLines(qryQuantityUnit, {"select REC_ID,BEZEICHNUNG", "from MENGENEINHEIT", "order by BEZEICHNUNG"});
    setLines(qryDiscountGroup, {"select * from RABATTGRUPPEN", "where RABGRP_TYP=5", "order by RABGRP_ID"});
    setLines(qryDiscountGroupCustomer, {"select * from RABATTGRUPPEN", "where RABGRP_TYP=3", "order by RABGRP_ID"});
    qryDiscountGroupCustomer.SetReadOnly(true);
    setLines(qryDEPExport,
             {"SELECT REC_ID, KASSEN_ID, VRENUM, RDATUM, BSUMME_0, BSUMME_1, BSUMME_2, BSUMME_3,",
              "  FLOOR(10 + RAND() * 10000) AS UMSATZ_ZAEHLER, '1234567' AS ZERT_SERNUM, 'SIGVORBELEG' AS SIG_VORBELEG",
              "FROM JOURNAL", "WHERE KASSEN_ID = :ID AND QUELLE = 3 AND QUELLE_SUB = 2", "ORDER BY VRENUM ASC",
              "LIMIT 0,20"});
    setLines(qryLieferarten, {"SELECT REC_ID, NAME", "FROM LIEFERARTEN", "WHERE REC_ID > 0", "ORDER BY REC_ID"});

    SetupReceiptDatasets(); // the current receipt's events (dm1_receipt.cpp)
}

void TDM1::SetDialogs(IKIVOTaskDialog *TaskDialog, IKIVOMessageDialog *MessageDialog, IKIVOMessageBoxes *Boxes)
{
    Dialog = TaskDialog;
    frmDialog = MessageDialog;
    MessageBoxes = Boxes;
    Clients->SetMessageBoxes(Boxes);
}

void TDM1::SetCheckDBVersion(bool Value)
{
    FCheckDBVersion = Value;
    Clients->SetCheckDBVersion(Value);
}

std::unique_ptr<db::Query> TDM1::GetQuery()
{
    return Clients->GetQuery();
}

std::unique_ptr<db::Sql> TDM1::GetUniSql()
{
    return std::make_unique<db::Sql>(&Connection);
}

void TDM1::ExecOneSQL(const QString &Value)
{
    const std::unique_ptr<db::Sql> sql = GetUniSql();
    sql->SQL().SetText(Value);
    sql->Execute();
}

QString TDM1::SQLMonitorFlagFile()
{
    const QString folder = officeFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("SQLMONITOR.KIVO");
}

QString TDM1::SQLMonitorTraceFile()
{
    const QString folder = officeFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("SQLMONITOR.log");
}

void TDM1::SQlMonitorOff()
{
    FSQLMonitorOn = SQLMonitor.active();
    FSQLMonitorSaved = true;
    if (FSQLMonitorOn)
        SQLMonitor.setActive(false);
}

void TDM1::SQLMonitorOn()
{
    if (!FSQLMonitorSaved)
        return;
    FSQLMonitorSaved = false;
    if (FSQLMonitorOn) {
        try {
            SQLMonitor.setActive(true);
        } catch (const db::DbError &e) {
            qCWarning(lcCore).noquote() << "SQL monitor not switched on again:" << e.message();
        }
    }
    FSQLMonitorOn = false;
}

void TDM1::ConnectionConnectionLost()
{
    // the data layer has connected again; let the window system catch up once before the statement repeats
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    qCWarning(lcCore) << "the connection to the tenant database was lost and has been established again";
}

} // namespace kivo
