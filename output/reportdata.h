#pragma once
// TKIVOReportData: the data that the report templates read, for every print type: the datasets with their
// conditions, the calculated fields, the TSE fields with the receipt's QR-code text, the journal's computed
// tables and the twelve pipelines of a Z closing. The pipelines' user names, field names and aliases are a
// contract with the templates stored in the database; a template designed on one till prints on every other.
//
// Each Open… opens the data of one print and leaves the pipelines of its type ready (PipelinesOf); Close closes
// all of it. The company pipeline reads the data module's company dataset: receipts, vouchers and delivery notes
// put it on their document's FIRMA row, RestoreCompany puts it back on the current company. Database failures
// throw db::DbError.
//
// Implemented in:
//   reportdata.cpp          pipelines, receipt, voucher, TSE fields, protocols, delivery note, cash book
//   reportdata_journal.cpp  the receipt journal: its queries and computed tables
//   reportdata_closing.cpp  the twelve closing pipelines

#include "core/kivocashierrecord.h"
#include "platform/db/memtable.h"
#include "platform/db/query.h"
#include "platform/report/pipeline.h"
#include "ui/tools/kivo_globals.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace kivo {

class TDM1;

// The TSE fields of one TSE_LOG row, as TSEDaten shows them.
struct TTSEFields
{
    QString STARTZEIT, ENDZEIT, ERSTESTARTZEIT, QRCODE, TSE_TA_SIG_BASE64, TSE_PUBLIC_KEY_BASE64;
};
// From a TSE_LOG row (TSE times in Unix seconds, BON_ times local) and the till's serial number.
TTSEFields MakeTSEFields(const db::DataSet &Row);
// Base64 of the raw bytes of a stored hexadecimal text (of the text's bytes when it is no hexadecimal text).
QString HexTextToBase64(const QString &HexText);
// Receipt numbers in order: numerically when both are numbers (9 before 10), else as text.
bool ReceiptNumberLess(const QString &A, const QString &B);

class TKIVOReportData
{
public:
    explicit TKIVOReportData(TDM1 &DataModule);
    ~TKIVOReportData();
    TKIVOReportData(const TKIVOReportData &) = delete;
    TKIVOReportData &operator=(const TKIVOReportData &) = delete;

    // Receipt: QUELLE 13 for a draft of an open receipt, else 3. False when there is no such receipt.
    bool OpenReceipt(qint32 JournalId, bool Draft);
    bool OpenVoucher(qint32 JournalId, qint32 PayId);
    bool OpenProtocol(qint32 RecId, TKIVOPosProtocolTyp Typ);
    bool OpenLieferschein(qint32 LieferscheinId);
    void OpenCashBook(const QDate &From, const QDate &To, const QDate &LastBookDate, double StartBalance,
                      double EndBalance, const QString &Periode);
    void OpenJournal(const QDate &From, const QDate &To);
    bool OpenFinish(qint32 RecId);
    void Close();

    // The company dataset on the FIRMA row; the current company when there is none.
    void OpenCompany(qint32 FirmaId);
    void RestoreCompany();

    // Every pipeline of the form (the closing's only during a closing print), and those a type offers.
    QList<report::TReportPipeline *> AllPipelines() const;
    QList<report::TReportPipeline *> PipelinesOf(TKIVOPosProtocolTyp Typ) const;
    static QStringList PipelineNamesOf(TKIVOPosProtocolTyp Typ);
    report::TReportPipeline *Pipeline(const QString &UserName) const;

    QString FPeriode;
    qint32 FCashAccount = 1600;

    db::Query qryReceipt, qryReceiptPos, qryArticle, qryTSE, UniQuery, qryVoucher, qryVoucherPos, qryAccounting,
        qryJournalDetail, qryJournalStorno, qryPosPaySum, qryTraining, qryTransfer, qryLieferscheinKopf,
        qryLieferscheinPos, qryAdressen, qryTemplates;
    db::MemTable vtJournalPaySum, vtJournalPartGroup, vtJournalAgent, vtJournalCashierSum;

private:
    void SetUpPipelines();
    void ReceiptLinesCalcFields(db::DataSet &Lines, db::DataSet &Header);
    void OpenLines(db::Query &Lines, qint32 JournalId);
    void OpenTSE(qint32 JournalId, qint32 PayId, qint32 Quelle);
    void LineChanged(db::DataSet &Lines);
    QString SerialNumbers(qint32 JournalPosId, qint32 ArticleId);
    void FillJournalTables(const QDate &From, const QDate &To);
    void CloseClosing();

    TDM1 &FDM;
    std::vector<std::unique_ptr<report::TReportPipeline>> FPipelines;
    report::TListPipeline *FSerials = nullptr;
    report::TRecordPipeline *FCashBookHead = nullptr;
    // the cash-book head's values
    QDate FBookStartDate, FBookEndDate, FBookLastBookDate;
    double FBookStartBalance = 0, FBookEndBalance = 0;
    QString FBookPeriode;
    // the closing's queries and pipelines, during a closing print
    std::vector<std::unique_ptr<db::Query>> FClosingQueries;
    std::vector<std::unique_ptr<report::TReportPipeline>> FClosingPipelines;
};

} // namespace kivo
