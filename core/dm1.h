#pragma once
// TDM1: the program's one data module (DM1). It owns the connection to the tenant database, the tenant object
// Clients, the SQL monitor, a scratch query, a script, the shared datasets (current receipt, receipt journal,
// company and look-up lists) and the run-time state the sales screen, the booking engine and the fiscal code
// share. Every other part takes its query and statement objects from here (GetQuery, GetUniSql).
//
// The data module is non-visual: its message dialogs (Dialog, frmDialog) and message boxes are interfaces the
// widget side attaches (core/forms/dialogadapters.h); until then their texts go to the log.
//
// Creating the module connects nothing: it reads the tenant list and switches the SQL monitor on when the flag
// file "SQLMONITOR.KIVO" is in <common documents>/Kivo-Office. A lost connection is established again by the data
// layer, which repeats a read or a statement that was never sent; a write cut off in flight is reported.

#include "core/idialogs.h"
#include "core/kivoclients.h"

#include "platform/db/connection.h"
#include "platform/db/monitor.h"
#include "platform/db/query.h"

#include <QString>

#include <array>
#include <memory>

namespace kivo {

class IKIVOMainWindow;
class IKIVORKSV;
class TKIVOJournalHash;
class TKIVOTax;

// ---- booking engine (issue 14): what the engine calls on the data module ---------------------------------------
// STAND-IN until the TSE recording and the data-module services (issue 13) are merged: the type and the five
// members below keep the names and arguments those services have; their bodies (dm1_bookingservices.cpp) are the
// least the engine needs. On merge, keep issue 13's declarations and implementation and delete this block's
// duplicates and dm1_bookingservices.cpp.

// VAT rates of the tax codes 0..3 and the gross sums of a TSE finish (entries 0..3 per code, 4 the total).
struct TTSEProzessDaten
{
    std::array<double, 4> MwStSatz{0, 0, 0, 0};
    std::array<double, 5> Brutto{0, 0, 0, 0, 0};
};
// ---- end of the booking engine's block ---------------------------------------------------------------------------

class TDM1
{
public:
    // DataModuleCreate.
    TDM1();
    // DataModuleDestroy: frees HashClass; Clients closes the connection.
    ~TDM1();
    TDM1(const TDM1 &) = delete;
    TDM1 &operator=(const TDM1 &) = delete;

    // ---- components ---------------------------------------------------------------------------------------
    db::Connection Connection;
    db::SqlMonitor SQLMonitor;
    std::unique_ptr<TKIVOClients> Clients;
    db::Query Query; // scratch query of the module's own methods
    db::Script Script;
    // The tax object: made by the main window when it is first shown (TKIVOTax(*Clients)), freed when it closes.
    std::unique_ptr<TKIVOTax> KIVOTax;

    db::Query qryItems;   // lines of the current receipt
    db::Query qryJournal; // header of the current receipt
    db::Query qrySerialNumbers;
    db::Query qryReceipt;           // one stored receipt header (report printing)
    db::Query qryReceiptItems;      // its lines
    db::Query qryReceiptJournal;    // receipt journal of the cash office (:VON, :BIS)
    db::Query qryReceiptJournalPos; // lines of the selected journal row (detail of qryReceiptJournal)
    db::Query qryCompany;
    db::Query qryCustomerGroups;
    db::Query qryTradeGroups;
    db::Query qryCountry;
    db::Query qryManufacturer; // read-only
    db::Query qryQuantityUnit;
    db::Query qryDiscountGroup;
    db::Query qryDiscountGroupCustomer; // read-only
    db::Query qryDEPExport;
    db::Query qryLieferarten;

    // The dialogs the widget side attaches (not owned; nullptr until then).
    IKIVOTaskDialog *Dialog = nullptr;
    IKIVOMessageDialog *frmDialog = nullptr;
    IKIVOMessageBoxes *MessageBoxes = nullptr;
    void SetDialogs(IKIVOTaskDialog *TaskDialog, IKIVOMessageDialog *MessageDialog, IKIVOMessageBoxes *Boxes);
    // The sales window, as the code below it sees it (not owned).
    IKIVOMainWindow *MainWindow = nullptr;

    // The shared receipt-hash and chain object (made by ClassInstance, freed with the module).
    std::shared_ptr<TKIVOJournalHash> HashClass;
    // Makes HashClass once; later calls do nothing (implemented with TKIVOJournalHash, kivochain_journalhash.cpp).
    void ClassInstance();

    // ---- query factory ------------------------------------------------------------------------------------
    // A new query on the tenant connection; the caller owns it and frees it before the module goes.
    std::unique_ptr<db::Query> GetQuery();
    // A new single statement on the tenant connection; the caller owns it.
    std::unique_ptr<db::Sql> GetUniSql();
    // Runs one statement; a database error propagates (db::DbError).
    void ExecOneSQL(const QString &Value);

    // The SQL monitor off while a chain value is computed, and back to what it was. The pair does not nest: a
    // second SQlMonitorOff before SQLMonitorOn loses the remembered state and the monitor stays off.
    void SQlMonitorOff();
    void SQLMonitorOn();
    // The flag file that switches the monitor on, and the trace file it writes (mode 0600).
    static QString SQLMonitorFlagFile();
    static QString SQLMonitorTraceFile();

    // ---- public state -------------------------------------------------------------------------------------
    qint32 JournalID() const { return FJournalID; }
    void SetJournalID(qint32 Value) { FJournalID = Value; }
    bool Gross() const { return FGross; }
    void SetGross(bool Value) { FGross = Value; }
    QString GrossEnum() const { return FGross ? QStringLiteral("Y") : QStringLiteral("N"); }
    void SetGrossEnum(const QString &Value) { FGross = Value == u"Y"; }
    const QString &ArticleDescription() const { return FArticleDescription; }
    void SetArticleDescription(const QString &Value) { FArticleDescription = Value; }
    bool CheckDBVersion() const { return FCheckDBVersion; }
    void SetCheckDBVersion(bool Value);
    bool InClose() const { return FInClose; }
    void SetInClose(bool Value) { FInClose = Value; }
    bool DisconnectDB() const { return FDisconnectDB; }
    void SetDisconnectDB(bool Value) { FDisconnectDB = Value; }
    bool DoNotCheck() const { return FDoNotCheck; }
    void SetDoNotCheck(bool Value) { FDoNotCheck = Value; }
    double OldAmount() const { return FOldAmount; }
    void SetOldAmount(double Value) { FOldAmount = Value; }
    bool IsDoubleBuffered() const { return FIsDoubleBuffered; }
    void SetIsDoubleBuffered(bool Value) { FIsDoubleBuffered = Value; }
    bool NoCompany() const { return FNoCompany; }
    void SetNoCompany(bool Value) { FNoCompany = Value; }
    bool NoLocation() const { return FNoLocation; }
    void SetNoLocation(bool Value) { FNoLocation = Value; }
    // "DE" or "AT": kept per machine in registry.kivo (KASSE / FISCALCOUNTRY, default "DE"), read at creation.
    const QString &FiscalCountry() const { return FFiscalCountry; }
    void SetFiscalCountry(const QString &Value) { FFiscalCountry = Value; }
    bool Trainingsmodus() const { return FTrainingsmodus; }
    void SetTrainingsmodus(bool Value) { FTrainingsmodus = Value; }
    quint32 KundenId() const { return FKundenId; }
    void SetKundenId(quint32 Value) { FKundenId = Value; }
    qint32 LieferartId() const { return FLieferartId; }
    void SetLieferartId(qint32 Value) { FLieferartId = Value; }
    double ScaleFontFaktor() const { return FScaleFontFaktor; }
    void SetScaleFontFaktor(double Value) { FScaleFontFaktor = Value; }

    // ---- booking engine (issue 14) ----------------------------------------------------------------------------
    // The till's RKSV signing object (not owned; nullptr while the till does not sign under RKSV).
    IKIVORKSV *RKSV = nullptr;
    // STAND-IN (see TTSEProzessDaten above): REC_ID of the newest FIRMA row, -1 when none.
    qint32 GetCompanyId();
    // STAND-IN: appends the ZUSATZDATEN row of a document (user, sales agent and contact person).
    void SchreibeZusatzdaten(qint32 FremdId, qint32 Quelle, qint32 MAId, qint32 VertrId, qint32 AspId);
    // STAND-IN: start and end rows of an event's TSE transaction in TSE_LOG, without a TSE (every TSE field -1 or
    // empty, no chain value); the real recording signs through the TSE layer.
    void StartTransaction(qint8 Quelle, qint32 JournalID);
    void FinishTransaction(qint32 JournalID, qint32 Quelle, qint32 Zahlart, const TTSEProzessDaten &Daten,
                           const QString &Error, TTSEVorgang Vorgang, qint32 ZahlungId);
    // ---- end of the booking engine's block --------------------------------------------------------------------

private:
    void SetupDatasets();
    void ConnectionConnectionLost();

    qint32 FJournalID = -1;
    bool FGross = true;
    QString FArticleDescription;
    bool FCheckDBVersion = true;
    bool FInClose = false;
    bool FDisconnectDB = true;
    bool FDoNotCheck = false;
    double FOldAmount = 0;
    bool FIsDoubleBuffered = false;
    bool FNoCompany = false;
    bool FNoLocation = false;
    QString FFiscalCountry = QStringLiteral("DE");
    bool FTrainingsmodus = false;
    quint32 FKundenId = 0;
    qint32 FLieferartId = 0;
    double FScaleFontFaktor = 1.0;

    // Working state of the receipt datasets.
    qint32 FPosId = -1;
    qint32 FLastId = 0;
    double FItemQuantity = 0;
    bool FSQLMonitorOn = false;
    bool FSQLMonitorSaved = false;
};

// The program's data module (created first by the main block; nullptr before and after).
extern TDM1 *DM1;

} // namespace kivo
