#pragma once
// TKIVOKasse: the booking engine of the till. It owns no screen: it books the open till receipt (number, VAT
// sums, stock and serial numbers, RKSV signature), cancels and aborts receipts and lines, pays back-office
// documents and reverses those payments, copies receipts and hands them over to delivery notes or invoices, and
// computes the cash balances of a till. It works on the tenant database through queries it takes from the data
// module (DM1) and frees in its destructor.
//
// Every compound write (booking, cancelling, aborting, transferring, a document payment and its reversal) runs
// in one frame, RunOperation: its numbered steps are private methods run in one database transaction, each named
// by the text a failure's message starts with. A failure in any step, the first ones too (a number range that
// cannot be drawn, a refused sum), rolls all of it back, so the number drawn returns to its range and the
// operation gives back an empty number, -1 or false; the message is shown through the data module's dialogs
// (BookReceipt, StornoReceipt, the transfer: frmDialog; CancelReceipt, CancelPayment: MessageBoxes) or left in
// ErrorInfo (PayInvoice). What follows the commit (statistics, the TSE start of a cancellation) runs in one place,
// once the rows stand, and cannot make the operation a failure; the TSE finish runs last, after the commit or the
// rollback, with the outcome. A signature the RKSV object refuses books nothing and shows nothing.
//
// The class is implemented in several files of fiscal/:
//   kivokasse.cpp          object, the frame, BuildInsertSQL, GetPaidText, CalculateInvoice, Signieren, BookReceipt
//   kivokasse_cancel.cpp   CancelReceipt, StornoReceipt, CancelPosition
//   kivokasse_payment.cpp  PayInvoice, CancelPayment, GetCashAccount, SetPaidState, the open-items rebuilds
//   kivokasse_copy.cpp     CopyReceipt, CopyCashToDelivery, TransferReceipt, CopyCashToInvoice and the checks
//   kivokasse_balance.cpp  GetBalance and the other balances, GetPeriode, GetLastClosingCashDate

#include "core/dm1.h"
#include "core/kivoarticle.h"
#include "core/kivocodes.h"
#include "core/kivotax.h"

#include "platform/db/memtable.h"
#include "platform/db/query.h"
#include "platform/rtl/formatsettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

namespace kivo {

// Sums of a receipt; index 0..3 is the tax code of a line.
struct TKIVOKasseSum
{
    double Net0 = 0, Net1 = 0, Net2 = 0, Net3 = 0;
    double Tax0 = 0, Tax1 = 0, Tax2 = 0, Tax3 = 0;
    double Gross = 0;
    double Gross0 = 0, Gross1 = 0, Gross2 = 0, Gross3 = 0;
    double Product = 0, Wage = 0, Charge = 0, Provision = 0, Profit = 0, Weight = 0;
    double ExchangeSum = 0, ExchangeTaxSum = 0, ExchangeTax = 0;
};

// A till's open receipts of a year by payment kind, as the expected cash sums them (GetBalance).
struct TKIVOOpenTakings
{
    double Bar = 0, ECKarte = 0, Scheck = 0, KreditKarte = 0;
};

class TKIVOKasse
{
public:
    // Takes its queries and statement from the data module (DM1 unless another is given); it must outlive the
    // object.
    explicit TKIVOKasse(TDM1 *DataModule = DM1);
    ~TKIVOKasse();
    TKIVOKasse(const TKIVOKasse &) = delete;
    TKIVOKasse &operator=(const TKIVOKasse &) = delete;

    // ---- booking (kivokasse.cpp) -------------------------------------------------------------------------

    // Puts an INSERT of the current row of Dataset into Statement: "INSERT INTO <TableName> SET" (nothing when
    // TableName is empty, so the assignments are appended) and "<name>=:<name>" for every stored (not calculated)
    // field not named by WithoutQueryField since the last call, each bound to the field's value and type.
    void BuildInsertSQL(db::DataSet &Dataset, db::Sql &Statement, const QString &TableName);
    // NAME, TEXT_KURZ and TEXT_LANG of a payment method into PayName, PayText, PayLongText (empty when unknown).
    void GetPaidText(qint32 PayId);
    // Sums of receipt RecordId per tax code into PosSum and the TSE data; DoUpdate also writes them to JOURNAL.
    void CalculateInvoice(bool DoUpdate);
    // Signs one booking through the data module's RKSV object; false when not signed.
    bool Signieren(qint32 Id, qint32 Source, const QByteArray &Recordnumber, const QDateTime &RecordDate, double Normal,
                   double Ermaessigt1, double Ermaessigt2, double NullSumme, bool IsCancel,
                   TKIVOPosReceiptType ReceiptType, bool &IsSigFail);
    // Books the open receipt whose header is the current row of JQuery; the receipt number, empty when nothing
    // was booked.
    QString BookReceipt(db::DataSet &JQuery, qint32 PaymentMethod, double Payed, qint32 CashNumber,
                        TKIVOPosReceiptType ReceiptType, bool IsUseRKSV);

    // ---- cancelling and aborting (kivokasse_cancel.cpp) ---------------------------------------------------

    // Cancels the booked receipt RecordId by a cancelling receipt; its REC_ID, -1 when none was made.
    qint32 CancelReceipt(bool IsUseRKSV);
    // Aborts the unpaid receipt RecId for till CashNumber with the reason Grund. Parked: the receipt is aborted
    // only while it is still parked (another till may have taken it over).
    void StornoReceipt(qint32 RecId, qint32 CashNumber, const QString &Grund, bool Parked = false);
    // Cancels line Id of an open receipt by a negative copy at POSITION Position (its REC_ID in LastInsertPosId).
    void CancelPosition(qint32 Id, qint32 Position);
    // The same for the current row of Lines, the open receipt's lines with every column of JOURNALPOS as they are
    // stored (the line is not read again): one unit of work, which joins the caller's; afterwards Lines holds the
    // cancelled line and its cancelling line as stored. Throws DbError.
    void CancelPosition(db::DataSet &Lines, qint32 Position);

    // ---- document payments (kivokasse_payment.cpp) --------------------------------------------------------

    bool PayInvoice(qint32 RecordId, qint32 PaymentId, qint32 CashNumber, double ToPay, double Payed, double Discount,
                    bool IsUseRKSV);
    qint32 CancelPayment(qint32 PayId, qint32 CashNumber, bool IsUseRKSV);
    void GetCashAccount();
    void SetPaidState(qint32 JournalId);
    void UpdateOpenInvoice();
    void UpdateOpenPurchase();

    // ---- copies and transfers (kivokasse_copy.cpp) --------------------------------------------------------

    qint32 CopyReceipt(qint32 JournalID, const QString &CashRegisterNumber, bool KeepCustomer);
    QString CopyCashToDelivery(qint32 AKassenNummer);
    QString CopyCashToInvoice(qint32 AKassenNummer);
    bool GetCustomerPayment();
    bool IsReceiptModified();
    bool IsExistSourceReceipt();
    bool IsReceiptItemsModified();
    void UpdateReceiptPositionNumber();

    // ---- balances (kivokasse_balance.cpp) -----------------------------------------------------------------

    // The balances at BookDate. A caller that has read the till's open receipts of BookDate's year already hands
    // their sums in as Takings, and only the cash book and the document payments are read.
    void GetBalance(qint32 CashAccount, qint32 CashRegisterNumber, const QDateTime &BookDate,
                    const TKIVOOpenTakings *Takings = nullptr);
    void GetBalancePerDate(qint32 CashAccount, qint32 CashRegisterNumber, const QDateTime &DateFrom,
                           const QDateTime &DateTo);
    // Sends the select of GetBalancePerDate ahead on Session (a session of its own beside the connection, which
    // outlives this call): the server sums the period while the caller reads something else, and the next
    // GetBalancePerDate of the same period takes the answer. It reads what was committed when it was sent.
    void SendBalancePerDate(qint32 CashAccount, qint32 CashRegisterNumber, const QDateTime &DateFrom,
                            const QDateTime &DateTo, db::BulkSession &Session);
    // Gives up a select SendBalancePerDate sent (the caller failed before it took it): the balance reads run on
    // the connection again.
    void DropBalancePerDate();
    double GetSaldoNebenkasse(qint32 Konto);
    void GetSaldoNebenkasseNachDatum(const QDateTime &VonDatum, const QDateTime &BisDatum);
    QString GetPeriode(const QDateTime &DateFrom, const QDateTime &DateTo) const;
    QDateTime GetLastClosingCashDate(qint32 CashRegisterNumber);

    // ---- properties -----------------------------------------------------------------------------------------

    qint32 PaymentId() const { return FPaymentId; }
    void SetPaymentId(qint32 Value) { FPaymentId = Value; }
    qint32 DeliveryId() const { return FDeliveryId; }
    void SetDeliveryId(qint32 Value) { FDeliveryId = Value; }
    qint32 CustomerId() const { return FCustomerId; }
    void SetCustomerId(qint32 Value) { FCustomerId = Value; }
    qint32 RecordId() const { return FRecordId; }
    void SetRecordId(qint32 Value) { FRecordId = Value; }
    qint32 LastInsertId() const { return FLastInsertId; }
    void SetLastInsertId(qint32 Value) { FLastInsertId = Value; }
    qint32 LastInsertPosId() const { return FLastInsertPosId; }
    void SetLastInsertPosId(qint32 Value) { FLastInsertPosId = Value; }
    const QString &Recordnumber() const { return FRecordNumber; }
    void SetRecordnumber(const QString &Value) { FRecordNumber = Value; }
    // Names one column the next BuildInsertSQL leaves out.
    void SetWithoutQueryField(const QString &Value) { FWithoutQueryFields << Value; }
    bool UseCustomerPayment() const { return FUseCustomerPayment; }
    void SetUseCustomerPayment(bool Value) { FUseCustomerPayment = Value; }
    bool IsNoTax() const { return FIsNoTax; }
    void SetIsNoTax(bool Value) { FIsNoTax = Value; }
    bool WithoutTax() const { return FWithoutTax; }
    void SetWithoutTax(bool Value) { FWithoutTax = Value; }
    const QString &ErrorInfo() const { return FErrorInfo; }
    void SetErrorInfo(const QString &Value) { FErrorInfo = Value; }
    const QDateTime &PayDate() const { return FPayDate; }
    void SetPayDate(const QDateTime &Value) { FPayDate = Value; }
    bool IsArticleShopUpdate() const { return FIsArticleShopUpdate; }
    void SetIsArticleShopUpdate(bool Value) { FIsArticleShopUpdate = Value; }
    const QString &CashRegisterNo() const { return FCashRegisterNo; }
    void SetCashRegisterNo(const QString &Value) { FCashRegisterNo = Value; }
    const QDateTime &LastBookDate() const { return FLastBookDate; }
    void SetLastBookDate(const QDateTime &Value) { FLastBookDate = Value; }
    const QString &PayName() const { return FPayName; }
    const QString &PayText() const { return FPayText; }
    const QString &PayLongText() const { return FPayLongText; }
    qint32 BankAccount() const { return FBankAccount; }
    const TKIVOKasseSum &PosSum() const { return FPosSum; }
    const TTSEProzessDaten &TSEDaten() const { return FTSEDaten; }
    const QString &DeliveryName() const { return FDeliveryName; }
    const QString &DeliveryLongText() const { return FDeliveryLongText; }

    double Saldo() const { return FSaldo; }
    double BarKasse() const { return FBar; }
    double ECKarte() const { return FECKarte; }
    double KreditKarte() const { return FKreditKarte; }
    double BarBestand() const { return FBarBestand; }
    double StartSaldo() const { return FStartSaldo; }
    double EndSaldo() const { return FEndSaldo; }
    double EndSaldoBar() const { return FEndSaldoBar; }
    double SaldoManuell() const { return FSaldoManuell; }
    double RechnungBar() const { return FRechnungBar; }
    double StornoRechnungBar() const { return FStornoRechnungBar; }
    double RechnungECKarte() const { return FRechnungECKarte; }
    double StornoRechnungECKarte() const { return FStornoRechnungECKarte; }
    double RechnungScheck() const { return FRechnungScheck; }
    double StornoRechnungScheck() const { return FStornoRechnungScheck; }
    double Auszahlung() const { return FAuszahlung; }
    double StornoAuszahlung() const { return FStornoAuszahlung; }
    double RechnungKreditKarte() const { return FRechnungKreditKarte; }
    double StornoRechnungKreditKarte() const { return FStornoRechnungKreditKarte; }
    double BarScheck() const { return FBarScheck; }
    double Kassenbestand() const { return FKassenbestand; }

private:
    // Inserts the cancelling line of the current row of Line (and of its part lines), marks the line cancelled and
    // gives its serial numbers back, in the unit of work the caller holds; the new line's REC_ID (0 when none was
    // made) and, in Stored, the values of the new line's columns that the statement gave (the others have their
    // column defaults).
    qint32 InsertCancellingLine(db::DataSet &Line, qint32 Position, QVariantHash &Stored);

    // ---- the frame of the compound writes (kivokasse.cpp) ----------------------------------------------------

    // One step of an operation: the text a failure's message starts with (empty: the message has none) and the
    // step itself, a private method. A step fails by throwing (db::DbError, EKIVOException) and refuses quietly by
    // throwing db::Abort; it may change the operation's Step text while it runs.
    struct TKasseStep
    {
        QString Text;
        std::function<void()> Run;
    };
    // A compound write as RunOperation runs it: its steps, the hooks around the unit of work, and its outcome.
    struct TKasseOperation
    {
        QList<TKasseStep> Steps;
        QString CommitText; // the text of a commit that fails
        // What follows the commit: the operation is done and reported so; nothing here can undo or fail it.
        std::function<void(const TKasseOperation &)> AfterCommit;
        // The message of a failure (not of a quiet refusal), with the failure's text.
        std::function<void(const TKasseOperation &)> ShowFailure;
        // The TSE finish, last, with the outcome: Error holds the failure's text, empty after the commit. None after
        // a quiet refusal unless FinishRefused.
        std::function<void(const TKasseOperation &)> FinishTSE;
        bool FinishRefused = true;

        QString Step;  // the text of the step running, or of the one that failed
        QString Error; // Step + the failure's message; empty after the commit and after a quiet refusal
        bool Refused = false;
        bool Committed = false;
    };
    // Runs Op's steps in one unit of work and commits it; a failure rolls it back, empties Recordnumber and shows
    // the message. The work queries are closed, the statement cleared and the article object freed however it ends.
    // Then AfterCommit (after a commit) and the TSE finish. True when committed.
    bool RunOperation(TKasseOperation &Op);

    // the steps of BookReceipt (kivokasse.cpp)
    struct TBooking;
    void BookNumberAndSums(TBooking &B);
    void BookSignature(TBooking &B);
    void BookHeader(TBooking &B);
    void BookLines(TBooking &B);
    void BookSerialNumbers(TBooking &B, QString &Step);

    // the steps of CancelReceipt and StornoReceipt (kivokasse_cancel.cpp)
    struct TCancellation;
    void CancelReadReceipt(TCancellation &C);
    void CancelHeader(TCancellation &C);
    void CancelNumberAndSignature(TCancellation &C);
    void CancelSerialNumbers(TCancellation &C);
    void CancelClaimReceipt(TCancellation &C);
    void CancelLines(TCancellation &C);
    void CancelStock(TCancellation &C);
    void CancelHash(TCancellation &C);
    struct TAbort;
    void AbortNumberAndSums(TAbort &A);
    void AbortHeader(TAbort &A);
    void AbortSerialNumbers(TAbort &A);

    // the steps of PayInvoice and CancelPayment (kivokasse_payment.cpp)
    struct TPayment;
    void PayReadDocument(TPayment &P);
    void PayNumberAndRow(TPayment &P);
    void PaySignature(TPayment &P);
    void PayOpenItems(TPayment &P);
    struct TReversal;
    void ReverseReadPayment(TReversal &R);
    void ReverseNumberAndRow(TReversal &R);
    void ReverseSignature(TReversal &R);
    void ReverseClaimPayment(TReversal &R);
    void ReverseOpenItems(TReversal &R);

    // Balances: takes the end balance and the last booking day from the opened end-balance query.
    void TakeEndSaldo(db::Query &q, const QDateTime &From);
    // The last booking day never before From and never after now.
    void ClampLastBookDate(const QDateTime &From);
    db::Connection &Connection() const;
    TKIVOArticle &Article();
    void FreeArticle() { FKIVOArticle.reset(); }
    // The message dialog (peError) and the plain error box of the data module; logged when none is attached.
    void ShowError(const QString &Text) const;
    void ShowErrorBox(const QString &Text) const;
    // A receipt number of range 22 (29 in German training), as text.
    QString DrawReceiptNumber(qint32 JournalId, bool Training);
    // The statistics a booking brings up to date; run after its commit, a failure is logged.
    void UpdateStatistics(bool OrderData, bool OpenItems);
    static void RollbackQuietly(db::Transaction &Tx);
    // The lines of receipt RecordId numbered and marked as aborts and transfers do (no stock).
    void MarkLines(const QString &Number, qint32 StatusFlag);
    // Binds the receipt's sums (FPosSum) and its foreign-currency sums to the header statement of a booking or a
    // cancellation: ATSUMME, ATMSUMME, AT_MWST, the net, tax and gross sums, WARE, LOHN, TKOST, ROHGEWINN, GEWICHT.
    void BindHeaderSums(db::Sql &Statement);

    // copies and hand-overs (kivokasse_copy.cpp)
    // The hand-over of the open receipt to a new document in Germany, for either target: the delivery note or the
    // invoice in preparation. Its steps follow.
    struct TTransfer;
    QString CopyCashToDocument(const TTransfer &T, qint32 AKassenNummer);
    void TransferSums(const TTransfer &T);
    void TransferHeader(const TTransfer &T);
    void TransferLines(const TTransfer &T);
    void TransferStock(const TTransfer &T);
    // Closes receipt RecordId as transferred to document LastInsertId (number Recordnumber): its own number,
    // STADIUM 121 and its lines; a step of the hand-over.
    void TransferReceipt(qint32 KassenNummer, QString &Step);
    void CopyPositions(qint32 ParentId, qint32 SourceKind, qint32 TargetKind);
    void CopySerialNumbers(qint32 LineId, qint32 SourceQuelle, qint32 TargetQuelle);
    // Runs a statement on the serial numbers of line LineId of the open receipt (QUELLE 13); ArticleId is bound
    // where the statement asks for it.
    void RunLineSerialSql(const char *Sql, qint32 ArticleId, qint32 LineId);
    void RecalcPositionPrices(db::DataSet &Lines, db::Sql &Statement);
    // A line's prices and profits for the new document: recalculated for gross lines, otherwise as they stand.
    void BindLinePrices(db::DataSet &Lines, db::Sql &Statement);
    void ReadTaxRates(db::DataSet &Header);
    void GetDeliveryText(qint32 DeliveryId);
    void GetArticleShortName(qint32 ArticleId, QString &ShortName);

    TDM1 &FDM;
    rtl::FormatSettings FFormatSettings;
    std::unique_ptr<db::Query> FQuery, FProcedureQuery, FSubQuery;
    std::unique_ptr<db::Sql> FUniSQL;
    // The position cancel's statements, kept with their texts from one cancel to the next.
    std::unique_ptr<db::Sql> FCancelInsertSQL, FCancelMarkSQL, FCancelSerialsSQL;
    db::MemTable FVirtualTable;
    QStringList FWithoutQueryFields;
    qint32 FRecordId = -1;
    qint32 FPaymentId = 0;
    qint32 FCustomerId = -1;
    QString FRecordNumber;
    bool FUseCustomerPayment = false;
    std::array<double, 4> FOldTax{0, 0, 0, 0};
    std::array<double, 4> FNewTax{0, 0, 0, 0};
    std::unique_ptr<TKIVOTax> FKIVOTax;
    std::unique_ptr<TKIVOArticle> FKIVOArticle;
    qint32 FDeliveryId = -1;
    qint32 FLastInsertId = 0;
    qint32 FLastInsertPosId = 0;
    bool FIsNoTax = false;
    bool FWithoutTax = false;
    qint32 FBankAccount = 0;
    QString FErrorInfo;
    QDateTime FPayDate;
    TKIVOKasseSum FPosSum;
    bool FIsArticleShopUpdate = false;
    double FStartSaldo = 0, FEndSaldo = 0, FSaldo = 0, FEndSaldoBar = 0, FBar = 0, FECKarte = 0, FKreditKarte = 0,
           FBarScheck = 0, FBarBestand = 0, FSaldoManuell = 0, FRechnungBar = 0, FRechnungECKarte = 0,
           FRechnungScheck = 0, FRechnungKreditKarte = 0, FStornoRechnungBar = 0, FStornoRechnungECKarte = 0,
           FStornoRechnungScheck = 0, FStornoRechnungKreditKarte = 0, FStornoEinkaufRechnung = 0, FStornoGutschrift = 0,
           FKassenbestand = 0, FCashPurchase = 0, FCashCredit = 0, FAuszahlung = 0, FStornoAuszahlung = 0;
    QDateTime FLastBookDate;
    QString FCashRegisterNo;
    QString FPayName, FPayText, FPayLongText;
    QString FDeliveryName, FDeliveryLongText;
    TTSEProzessDaten FTSEDaten;
};

} // namespace kivo
