#pragma once
// TKIVOReceipt: turns one stored document into the text the receipt printer prints.
//
// Four kinds: the sale or cancelling receipt of a booked till receipt (a JOURNAL row), the payment voucher of one
// payment (a ZAHLUNGEN row), a protocol whose text the caller has built, and the Z closing (kivoreceipt_finish.cpp).
// The layouts are the settings object's templates: positional format items ("%11:s") and "@...@" placeholders,
// filled in a fixed order; printer placeholders become the receipt-printer driver's command strings (still in
// backslash-escape form, decoded only when sent). The result goes to "BON_"/"PROTO_" + till number + ".TMP" in
// <public folder>/TMP as Windows-1252 with CR LF, or, in preview mode, into ReceiptString without printer codes.
//
// Text from the database (articles, customers, the company, the TSE, closing rows) prints as it stands: it can act
// neither as a placeholder nor as a backslash escape (an "@" stays an "@", a backslash reaches the printer as a
// backslash). Umlauts in it still take the driver's codes where the order of the steps converts them.
//
// Failures: template errors and write errors are shown through the host's task dialog and the rendering goes on
// (the Boolean results and LastError say what happened); database errors are db::DbError and reach the caller.
// One object renders one document; the lines are read in POSITION order.
//
// Files: kivoreceipt.cpp (shared steps, receipts, vouchers, protocols), kivoreceipt_finish.cpp (closing).

#include "output/kivoserial.h"
#include "platform/db/query.h"
#include "platform/rtl/format.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace kivo {

class TKIVOClients;
class TTillSettings;
class IKIVOTaskDialog;

// What the renderer needs of the data module and the main window. The main window implements it; tests fake it.
class IKIVOReceiptHost
{
public:
    virtual ~IKIVOReceiptHost() = default;
    // The tenant object: query factory, public folder, logged-in user.
    virtual TKIVOClients &Clients() = 0;
    // The main window's settings object (templates, receipt lines, till number).
    virtual const TTillSettings &Settings() = 0;
    // The main window's receipt-printer driver record (empty when none is loaded).
    virtual const TPrinterDriver &PrintDriver() = 0;
    // The VAT rate in percent of a VAT code.
    virtual double VatRate(qint32 TaxCode) = 0;
    // The task-dialog wrapper for template and write errors; nullptr logs them.
    virtual IKIVOTaskDialog *Dialog() = 0;
};

class TKIVOReceipt
{
public:
    // Sale or cancelling receipt.
    TKIVOReceipt(IKIVOReceiptHost &Host, qint32 JournalID);
    // Payment voucher of payment PayId of document JournalID (Storno is accepted; the row's STORNO decides).
    TKIVOReceipt(IKIVOReceiptHost &Host, qint32 JournalID, qint32 PayId, bool Storno);
    // Protocol: renders the caller's ready text at once and writes "PROTO_".
    TKIVOReceipt(IKIVOReceiptHost &Host, const QString &Template, qint32 JournalID);
    // Closing: call CreateFinishReceipt.
    explicit TKIVOReceipt(IKIVOReceiptHost &Host);
    ~TKIVOReceipt();
    TKIVOReceipt(const TKIVOReceipt &) = delete;
    TKIVOReceipt &operator=(const TKIVOReceipt &) = delete;

    // Each answers true when the text was produced and, when printing, the file was written completely.
    bool CreateReceipt(bool Preview);
    bool CreateVoucher(bool Preview);
    bool CreateProtocolReceipt(const QString &Template);
    bool CreateFinishReceipt(qint32 FinishedId);

    const QString &ReceiptString() const { return FReceiptString; }
    void SetReceiptString(const QString &Value) { FReceiptString = Value; }
    bool PrintDraft() const { return FPrintDraft; }
    void SetPrintDraft(bool Value) { FPrintDraft = Value; }
    bool ChangePayCaption() const { return FChangePayCaption; }
    void SetChangePayCaption(bool Value) { FChangePayCaption = Value; }
    // The file the last print rendering wrote (or tried to write).
    const QString &FileName() const { return FFileName; }
    const QString &LastError() const { return FLastError; }

    // The receipt file of a kind ("BON_" or "PROTO_") for a till number.
    static QString ReceiptFile(const QString &PublicDirectory, const QString &Prefix, const QString &TillNumber);
    // Inserts "\r\n" after every Width characters (none after the last).
    static QString WrapText(const QString &Text, int Width);

private:
    using Args = QList<rtl::FormatArg>;

    void OpenTSE(qint32 JournalId, qint32 PayId, qint32 Quelle);
    void OpenCompany();
    // Formats a template; on an error shows Message + the error's text, sets Failed and answers an empty text.
    QString Guarded(const QString &Template, const Args &A, const QString &Message, bool &Failed,
                    bool Translate = true);
    Args HeadArgs() const;
    int GetNameWidth(double Quantity) const;
    double GetPositionTotal(bool Gross);
    QString GetSerialNumberLines();
    QString CreatePositions(bool Gross);
    void CreateHeadAndFeet();
    // The customer lines of the receipt customer template.
    QString CustomerLines(db::Query &j);
    // Head, feet, OCR line, TSE and company fields, then the preview text or the receipt file.
    bool CompleteReceipt(QString &text, const QString &OcrCode, bool Preview);
    void CreateOCRString(const QString &Code);
    QString PaymentCaption(qint32 ZahlArt) const;
    static QString CurrencyText(const QString &Waehrung);
    void ReplacePrinterCodes(QString &Text) const;
    static void RemovePrinterCodes(QString &Text);
    void ReplaceTSEFields(QString &Text);
    void ReplaceCompanyBlock(QString &Text) const;
    void ReplaceCompanyFields(QString &Text);
    bool PrepareFile(const QString &Prefix);
    bool WriteFile(const QString &Text, const QString &WarningText);
    QString Finish(const QString &Text, bool Preview) const;
    QString Memo(int Index) const;
    static QString DefaultMemo(const char *Name);

    // Data values: database text made inert against placeholders and escapes.
    static QString Data(const QString &Value);
    QString Str(db::Query &Q, const char *Name) const;
    double Flt(db::Query &Q, const char *Name) const;
    qint64 Int(db::Query &Q, const char *Name) const;
    QDateTime Dt(db::Query &Q, const char *Name) const;
    static QString DateText(const QDateTime &D);
    static QString TimeText(const QDateTime &D);

    IKIVOReceiptHost &FHost;
    std::unique_ptr<db::Query> FJournalQuery;
    std::unique_ptr<db::Query> FItemQuery;
    std::unique_ptr<db::Query> FTSEQuery;
    std::unique_ptr<db::Query> FFirmaQuery;
    qint32 FJournalID = -1;
    qint32 FPayId = -1;
    double FDiscount = 0;
    bool FPrintDraft = false;
    QString FReceiptString;
    QString FReceiptHead;
    QString FReceiptFeet;
    QString FTemplate;
    bool FChangePayCaption = false;
    bool FTraining = false;
    QString FReceiptOCRString;
    QString FFileName;
    QString FLastError;
    bool FTemplateFailed = false;
};

} // namespace kivo
