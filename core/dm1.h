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
//
// The module is implemented in several files of core/, one area each, in the order of this header:
//   dm1.cpp                 creation, components, query factory, SQL monitor, public state
//   dm1_receipt.cpp         the current receipt: header and line events, stock and purchase-price checks
//   dm1_receipt_sums.cpp    the header sums the lines leave
//   dm1_serialnumbers.cpp   serial numbers of a line
//   dm1_discount.cpp        discounts and discount groups
//   dm1_rksvreceipts.cpp    special and collect receipts (RKSV)
//   dm1_search.cpp          search expressions (parser in searchparser.h)
//   dm1_tse.cpp             TSE transaction recording and the TSE log
//   dm1_kept.cpp            what the till keeps on the workstation while the session is gone, its write-back,
//                           the comparison of the TSE's open transactions with TSE_LOG
//   dm1_services.cpp        company, opening balance, registration, log writers, VAT keys, imports, their events
//   kivochain_journalhash.cpp  ClassInstance (the receipt-hash object)
// The TSE layer it records through (fiscal/tse) sits below this library.

#include "core/dm1_tsetypes.h"
#include "core/idialogs.h"
#include "core/kivoclients.h"
#include "fiscal/tse/wormstore.h"

#include "platform/db/connection.h"
#include "platform/db/monitor.h"
#include "platform/db/query.h"

#include "ui/tools/kivo_globals.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace kivo {

class IKIVOMainWindow;
class IKIVORKSV;
class IKIVOWaitWindow;
class TKIVOArticle;
class TKIVOJournalHash;
class TKIVOKeptRows;
struct TKIVOKeptRow;
class TKIVOTax;
class TTillSettings;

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
    // The till's RKSV signing object (not owned; nullptr while the till does not sign under RKSV).
    IKIVORKSV *RKSV = nullptr;
    // The settings object of the main window (frmSettings; not owned). The main window sets it after loading
    // it; without it the till uses no TSE and the services that need till settings do nothing.
    TTillSettings *frmSettings = nullptr;
    // The wait window (not owned; nullptr shows nothing).
    IKIVOWaitWindow *frmWarten = nullptr;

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

    // ---- the current receipt (dm1_receipt.cpp, dm1_receipt_sums.cpp, dm1_serialnumbers.cpp) ---------------
    // The header dataset qryJournal and the line dataset qryItems carry the receipt's rules in their events
    // (dm1_receipt.cpp: header and line events; dm1_receipt_sums.cpp: the header sums; dm1_serialnumbers.cpp:
    // serial numbers of a line). Whatever the events need of the sales window goes through MainWindow, which must
    // be set (with its settings object and pricing object) before the header dataset opens. Failures the cashier
    // must see go to frmDialog; database errors of a line's own post propagate to the code that posted it.

    // Fills the header row being appended (or edited) with a new empty till receipt.
    void AllocateJournal();
    // Header open handling: makes the empty receipt when the till has none and follows it with the lines.
    void qryJournalAfterOpen();
    void qryJournalCalcFields();
    // Recomputes and stores the header sums (the after-post and after-delete work of the lines).
    void qryItemsAfterPost();
    // Refreshes the sales window's line buttons.
    void qryItemsAfterScroll();
    void qryItemsBeforeInsert();
    void qryItemsBeforeEdit();
    void qryItemsBeforePost();
    void qryItemsBeforeDelete();
    void qryItemsCalcFields();
    void qryItemsNewRecord();
    // True when Price would sell the current line below its purchase price plus the required margin.
    bool CheckEKUnterschritten(double Price);
    bool CheckSerialNumbersForReturn(qint32 Count);
    bool AssignSerialNumbers(qint32 Count);
    bool AssignReturnSerialNumbers(qint32 Count);
    // The last attempt to store the header sums failed: the header does not match its lines. The payment dialog
    // calls EnsureHeaderSums before it shows an amount; it recomputes (and tries to store) the sums when stale.
    bool HeaderSumsStale() const { return FHeaderSumsStale; }
    void EnsureHeaderSums();
    // Stores the header sums of the lines as they are in one statement, in the unit of work the caller holds, and
    // puts them into the header as stored (without the header's post and its events). Throws DbError.
    void StoreHeaderSums();

    // ---- discounts and special receipts (dm1_discount.cpp, dm1_rksvreceipts.cpp) ----------------------------
    void CalculateDiscount(double Factor, qint32 GlobalDiscount);
    void SetGlobalDiscount(double Discount);
    void DeleteGlobaldiscount(bool IsInvoice);
    void InsertDiscountPos(double Price, const QString &Description);
    void ShowDiscountWarning();
    qint32 GetDominantTaxCode();
    bool CalculateDiscountGroup(const QString &RGID, qint32 PR_Ebene, double &Preis);
    void InsertNilReceipt(TKIVOPosReceiptType typ);
    void DeleteNilReceipt();
    bool CheckCollectRecord();
    void InsertCollectReceipt();

    // ---- search expressions (dm1_search.cpp) ----------------------------------------------------------------
    // The condition of a search phrase over the columns Felder (parser in searchparser.h). Column
    // names must be plain identifiers (checked); an unparsable phrase shows the parser's message and gives "", as
    // does a phrase without any word. Words become LIKE patterns between Prefix and Suffix, quoted so that no
    // word can end its literal; a backslash matches itself, "%" and "_" keep their LIKE meaning.
    QString GetSearchSQL(const QStringList &Felder, const QString &Suchbegriff, const QString &Prefix,
                         const QString &Suffix);
    // The same over column expressions of the caller's own code (constant SQL text, never outside input), such as
    // the name of an address put together from its parts.
    QString GetSearchSQLOnExpressions(const QStringList &Felder, const QString &Suchbegriff, const QString &Prefix,
                                      const QString &Suffix);

    // ---- TSE transaction recording and the TSE log (dm1_tse.cpp) ----------------------------------------------
    // The store of the TSE operation under way, or nullptr. InitTSE sets it; the operation that called InitTSE
    // frees it with SetTSE(nullptr) when it is done.
    WormStore *TSE() const { return FTSE.get(); }
    void SetTSE(std::unique_ptr<WormStore> Value) { FTSE = std::move(Value); }

    // Opens the TSE at the drive letter into TSE and brings it into a usable state (self test, time). start has
    // no effect. Raises EWormException when the TSE cannot be opened or is not initialised.
    void InitTSE(const QString &DriveLetter, bool start);
    // Starts the TSE transaction of an event and writes its start row (JournalID -1: the current receipt).
    // Nothing without UseTSE. A TSE failure is shown and recorded in the row. A start row the database does not
    // take is kept on the workstation (TKIVOKeptRows) and written when the session is back.
    void StartTransaction(qint8 Quelle, qint32 JournalID);
    // Finishes the event's open transaction and writes its end row, also after a TSE failure. It never fails the
    // event it records: the TSE's answer is kept on the workstation before its row is written, and a finish whose
    // start row cannot be looked up is kept as it was asked for and made when the session is back.
    void FinishTransaction(qint32 JournalID, qint32 Quelle, qint32 Zahlart, const TTSEProzessDaten &Daten,
                           const QString &Error, TTSEVorgang Vorgang, qint32 ZahlungId);
    TTransData GetTransactionData(qint32 JournalID, qint32 Quelle);
    // Writes one TSE_LOG row and its chain value under the chain lock, as one unit of work.
    void InsertTSELog(const TTSELogData &TSELog);

    // ---- what the till keeps while the session is gone (dm1_kept.cpp) ---------------------------------------
    // The time and user a row was made with, which a row written later keeps.
    struct TKeptMoment
    {
        QDateTime At;
        qint32 UserId = -1;
        QString UserName;
    };
    TKeptMoment NowMoment() const;
    // Writes what this till keeps for its tenant (TSE_LOG rows, finishes not yet made, KASSE_LOG rows, booked
    // headers' hash columns) in the order it was kept; a row that already stands (its write committed although
    // the answer was lost) is not written twice. Stops at the first database failure. True when nothing is kept
    // any more. Database errors do not leave it; a store that cannot be opened is logged and answers false.
    bool WriteKeptRows();
    // How many rows this till keeps (0 also when the store cannot be read).
    int KeptRowCount();
    // LogKasse for an event that happened whatever the database says (the drawer opened): a row the database
    // does not take is kept with its moment and written later. Never throws a database error.
    void LogKasseKept(qint16 Quelle, const QString &LogMsg);
    // Keeps the VRENUM, change and hash columns of a booked header that the database did not take; the write-back
    // computes the hash over the stored rows then and writes the columns.
    void KeepBookedHeader(qint32 RecId, const QString &Number, const QDateTime &Changed, const QString &ChangedBy,
                          qint32 TermId);
    // Compares the open transactions of this till's client in the TSE with TSE_LOG and the kept rows, after
    // writing what is kept: a transaction whose start row names an event booked since is finished as that
    // booking's finish; one held by a still open or parked receipt stays open; any other is finished as an abort
    // with the reason recorded. Run at start-up and before a Z closing. Answers the number of transactions it
    // finished; a TSE or database failure is logged and ends the pass.
    int ReconcileTSE();
    // HASHSUM of the newest row of TSE_LOG (kind 0) or KASSE_LOG (kind 1), empty when none.
    QString GetLastLogHash(int kind);
    // The process data of a finish; the order form reads the lines of the receipt JournalID (-1: the current).
    QString BuildTSEProcessData(const TTSEProzessDaten &Daten, qint32 Zahlart, TTSEVorgang Vorgang,
                                qint32 JournalID = -1);
    // The self-test step: the wait window, tse_runSelfTest with the till's client id, the status.
    void RunTSESelfTest();
    // The drive letter of a TSE (A to Z), or empty.
    QString TSEVorhanden();
    // True when a file can be created in the folder and deleted again.
    static bool VerzeichnisBeschreibbar(const QString &Value);
    // The till's client id in the TSE: TSEClientId, else the main key + "_UNREGISTER".
    QString GetKassenId() const;

    // ---- services (dm1_services.cpp) -------------------------------------------------------------------------
    // Company and location.
    QString CheckCompanyLocation();
    qint32 GetCompanyId();
    // Opening balance and closing checks (Germany).
    bool AnfangsbestandVorhanden(double &Saldo);
    void AnfangsbestandTSE(double Saldo);
    QDate DatumErstBuchungTSE(); // null when unknown
    bool KassenabschlussFaellig();
    // Till registration.
    bool IsPosInUse(const QString &CashNumber);
    void RegisterCash(const QString &CashNumber, const QString &Guid, bool Update);
    // Log writers (each appends one chained row under the table's chain lock).
    void WriteArticleLog(qint32 ArticleId, TKIVOLogType LogType);
    void WriteLoginLog(qint32 AgentId, qint32 CashId, const QString &Place, TKIVOLogType LogType);
    void WriteRKSVLog(qint32 Source, qint32 id, qint32 CashId, const QString &Number, const QString &MsgText,
                      bool Error);
    void LogKasse(qint16 Quelle, const QString &LogMsg);
    // LogKasse with the moment the row is made at; InsertedId (when given) gets the REC_ID of the row once it is
    // inserted, also when the unit fails after that.
    void LogKasseAt(qint16 Quelle, const QString &LogMsg, const TKeptMoment &Moment, qint64 *InsertedId = nullptr);
    // VAT keys and the rate check.
    static qint32 GetUStSchluessel(double Value);
    bool CheckMwStSatz(qint32 id, bool IsArticle);
    // CheckMwStSatz(id, true) answered from the article's row the caller has read (the sales window, one
    // statement less per scan): Found false when the article has no row, Code its STEUER_CODE.
    bool CheckMwStSatzOfArticle(bool Found, qint32 Code);
    // Customer, currency and payment methods.
    QString GetCustomerConditions(qint32 id);
    QString LeitWaehrung();
    void LogChangePayCaption(bool IsChange);
    // Extra data of a document.
    void SchreibeZusatzdaten(qint32 FremdId, qint32 Quelle, qint32 MAId, qint32 VertrId, qint32 AspId);
    // Reference data from the script files beside the program (when the table holds fewer than 10 rows).
    void ImportLand();
    void ImportPostleitzahl();
    void ImportBankleitzahl();
    // Dataset events.
    void qryCompanyBeforePost(db::DataSet &DataSet);
    void qryCompanyCalcFields(db::DataSet &DataSet);
    void qryReceiptJournalAfterScroll(db::DataSet &DataSet);
    // The folder of the reference-data files (the program's folder unless set).
    QString ReferenceDataFolder;
    // The clock of the services (empty: the system's); tests and demonstrations set their own day.
    std::function<QDateTime()> Clock;

private:
    // dm1.cpp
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
    bool FSQLMonitorOn = false;
    bool FSQLMonitorSaved = false;

    // the current receipt, discounts and special receipts
    void SetupReceiptDatasets();
    bool CheckStock();
    // The batch frame of the discounts: every line in edit state, changed by Change, posted; the header sums are
    // recomputed afterwards, also when a line failed (then the error propagates).
    void EditAllLines(const std::function<void(db::DataSet &)> &Change);
    // Appends one program-made line (discount, special and collect receipts); false when its post failed (shown).
    bool AppendProgramLine(const std::function<void(db::DataSet &)> &Fill);
    void RecomputeHeaderSums();
    // The header's new values (sums, RDATUM, ERST_NAME, MA_ID) from the lines; false when the stored sums are
    // those already.
    bool ComputeHeaderSums(QVariantHash &Values);
    bool SerialNumberSteps();
    bool AssignSerialNumberDialog(qint32 Count, bool Return);
    void ShowError(const QString &Text);
    TTillSettings &Settings();
    TKIVOArticle &Article();
    bool FHeaderSumsStale = false;
    std::unique_ptr<db::Sql> FHeaderSumsSql; // StoreHeaderSums' statement, kept with its text
    qint32 FPosId = -1;
    qint32 FLastId = 0;
    double FItemQuantity = 0;

    // TSE recording and services
    void ShowTSEError(const EWormException &E, bool Finish, qint64 TransNr);
    void TSEStatusText(bool Success, const QString &Text);
    void ShowDialogError(const QString &Text);
    QString LogUserName() const;
    void ImportReferenceData(const QString &Table, const QString &File, const QString &WaitText,
                             const QString &ErrorPrefix);
    void SetupServiceDatasets();
    QDateTime ServiceNow() const;
    qint32 TillNumber() const;
    std::unique_ptr<WormStore> FTSE;
    bool FDialogShowing = false;

    // kept rows (dm1_kept.cpp)
    enum class TFinishOutcome { Written, AnswerKept, NotReached };
    // The finish; KeptAs is the kept row it is made from (a write-back), 0 for a new one. Known: the start row
    // when the caller has it.
    TFinishOutcome finishTransaction(qint32 JournalID, qint32 Quelle, qint32 Zahlart, const TTSEProzessDaten &Daten,
                                     const QString &Error, TTSEVorgang Vorgang, qint32 ZahlungId,
                                     const TKeptMoment &Moment, qint64 KeptAs, const TTransData *Known = nullptr);
    // The finishes kept on their way to the TSE whose transaction the TSE has closed since: their answer is the
    // TSE's last one for the client (or, when that is another, the row records that it is lost). Needs no session.
    void SettleSentFinishes();
    void ReplaceKept(qint64 &Id, const QString &Kind, const QJsonObject &Data);
    void insertTSELog(const TTSELogData &TSELog, const TKeptMoment &Moment);
    TKIVOKeptRows *KeptStore();
    QString KeptTenant() const;
    // Keeps a row (0 when the store cannot take it: logged).
    qint64 Keep(const QString &Kind, const QJsonObject &Data);
    void DropKept(qint64 Id);
    // The start row of an event: a kept one first (it is newer than any written), else TSE_LOG's.
    TTransData StartRowOf(qint32 JournalID, qint32 Quelle);
    enum class TKeptWrite { Stop, Written, Handled };
    TKeptWrite writeKeptRow(const TKIVOKeptRow &Row);
    // TSE_ID of a row from its TSE serial when it has none yet (a database look-up).
    void ResolveTSEId(TTSELogData &Row);
    std::unique_ptr<TKIVOKeptRows> FKept;
    bool FKeptWaiting = true; // unknown at creation: the first write-back looks
    bool FWritingKept = false;
};

// The program's data module (created first by the main block; nullptr before and after).
extern TDM1 *DM1;

} // namespace kivo
