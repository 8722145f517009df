// TKIVOKasse: the object, the row copier, payment texts, the receipt sums, the RKSV step and the booking.
#include "fiscal/kivokasse.h"

#include "core/ikivorksv.h"
#include "fiscal/kivokasse_p.h"
#include "fiscal/kivokasselog.h"

#include "platform/db/dberror.h"
#include "ui/tools/kivo_tools.h"

#include <algorithm>

namespace kivo {

using namespace kasse;

namespace {

const char *const kPaidTextSql = "SELECT NAME, TEXT_KURZ, TEXT_LANG FROM ZAHLUNGSARTEN WHERE REC_ID=:REC_ID";

const char *const kOldTaxSql = "SELECT MWST_1, MWST_2, MWST_3 FROM JOURNAL WHERE REC_ID=:REC_ID";
const char *const kAllLinesSql = "SELECT * FROM JOURNALPOS WHERE JOURNAL_ID=:JOURNAL_ID";
const char *const kStripTaxSql = "UPDATE JOURNALPOS SET EPREIS=:EPREIS, GPREIS=:GPREIS WHERE REC_ID=:REC_ID";

// The net value of a line: GPREIS for net prices, else GPREIS without the VAT of its code, rounded to cents.
#define KIVO_LINE_NET                                                                                                  \
    "ROUND(IF(J.BRUTTO_FLAG='N', P.GPREIS, P.GPREIS / (1 + (CASE P.STEUER_CODE WHEN 1 THEN J.MWST_1 WHEN 2 THEN "      \
    "J.MWST_2 WHEN 3 THEN J.MWST_3 ELSE J.MWST_0 END) / 100)), 2)"

const char *const kSumSql =
    "SELECT J.BRUTTO_FLAG, J.MWST_FREI_FLAG, J.MWST_0, J.MWST_1, J.MWST_2, J.MWST_3,\n"
    "SUM(P.GEWICHT * P.MENGE) AS GEWICHT, SUM(P.G_RGEWINN) AS RGW, SUM(P.PROVIS_WERT) AS PROVIS_WERT,\n"
    "SUM(IF(P.STEUER_CODE=0, P.GPREIS, 0)) AS ZSUMME_0, SUM(IF(P.STEUER_CODE=1, P.GPREIS, 0)) AS ZSUMME_1,\n"
    "SUM(IF(P.STEUER_CODE=2, P.GPREIS, 0)) AS ZSUMME_2, SUM(IF(P.STEUER_CODE=3, P.GPREIS, 0)) AS ZSUMME_3,\n"
    "SUM(IF(P.ARTIKELTYP IN ('N','S','V','F','P'), " KIVO_LINE_NET ", 0)) AS WARE,\n"
    "SUM(IF(P.ARTIKELTYP='L', " KIVO_LINE_NET ", 0)) AS LOHN,\n"
    "SUM(IF(P.ARTIKELTYP='K', " KIVO_LINE_NET ", 0)) AS TKOST\n"
    "FROM JOURNALPOS P INNER JOIN JOURNAL J ON J.REC_ID = P.JOURNAL_ID\n"
    "WHERE P.JOURNAL_ID=:REC_ID AND P.TOP_POS_ID=-1\n"
    "GROUP BY P.JOURNAL_ID";

const char *const kUpdateSumsSql =
    "UPDATE JOURNAL SET ATSUMME=:ATSUMME, ATMSUMME=:ATMSUMME, AT_MWST=:AT_MWST, NSUMME=:NSUMME,\n"
    "NSUMME_0=:NSUMME_0, NSUMME_1=:NSUMME_1, NSUMME_2=:NSUMME_2, NSUMME_3=:NSUMME_3, MSUMME=:MSUMME,\n"
    "MSUMME_0=:MSUMME_0, MSUMME_1=:MSUMME_1, MSUMME_2=:MSUMME_2, MSUMME_3=:MSUMME_3, BSUMME=:BSUMME,\n"
    "BSUMME_0=:BSUMME_0, BSUMME_1=:BSUMME_1, BSUMME_2=:BSUMME_2, BSUMME_3=:BSUMME_3, RDATUM=:RDATUM, WARE=:WARE,\n"
    "LOHN=:LOHN, TKOST=:TKOST, WERT_NETTO=:WERT_NETTO, KOST_NETTO=:KOST_NETTO, ROHGEWINN=:ROHGEWINN,\n"
    "GEWICHT=:GEWICHT\n"
    "WHERE REC_ID=:REC_ID";

const char *const kBookHeaderSql =
    "UPDATE JOURNAL SET VRENUM=:VRENUM, RDATUM=:RDATUM, KBDATUM=:KBDATUM, QUELLE=:QUELLE, QUELLE_SUB=:QUELLE_SUB,\n"
    "FREIGABE1_FLAG=:FREIGABE1_FLAG, STADIUM=:STADIUM, ZAHLART=:ZAHLART, GEGEBEN=:GEGEBEN, ATSUMME=:ATSUMME,\n"
    "ATMSUMME=:ATMSUMME, AT_MWST=:AT_MWST, NSUMME=:NSUMME, NSUMME_0=:NSUMME_0, NSUMME_1=:NSUMME_1,\n"
    "NSUMME_2=:NSUMME_2, NSUMME_3=:NSUMME_3, MSUMME=:MSUMME, MSUMME_0=:MSUMME_0, MSUMME_1=:MSUMME_1,\n"
    "MSUMME_2=:MSUMME_2, MSUMME_3=:MSUMME_3, BSUMME=:BSUMME, BSUMME_0=:BSUMME_0, BSUMME_1=:BSUMME_1,\n"
    "BSUMME_2=:BSUMME_2, BSUMME_3=:BSUMME_3, WARE=:WARE, LOHN=:LOHN, TKOST=:TKOST, WERT_NETTO=:WERT_NETTO,\n"
    "KOST_NETTO=:KOST_NETTO, ROHGEWINN=:ROHGEWINN, GEWICHT=:GEWICHT, ZAHLART_NAME=:ZAHLART_NAME,\n"
    "ZAHLART_KURZ=:ZAHLART_KURZ, ZAHLART_LANG=:ZAHLART_LANG, FIRMA_ID=:FIRMA_ID, KASSEN_ID=:KASSEN_ID,\n"
    "SIG_AUSGEFALLEN=:SIG_AUSGEFALLEN, STORNO_INFO=:STORNO_INFO\n"
    "WHERE REC_ID=:REC_ID";

const char *const kBookLinesSql = "SELECT REC_ID,ARTIKELTYP,TOP_POS_ID,GEBUCHT,ARTIKEL_ID,MENGE,STEUER_CODE FROM "
                                  "JOURNALPOS WHERE JOURNAL_ID=:JOURNAL_ID ORDER BY POSITION";
// The lines of a receipt, up to kLinesPerStatement in one statement: tax code and shown position per line, the rest
// alike for all.
const char *const kBookLinesSetSql = "UPDATE JOURNALPOS SET STEUER_CODE=CASE REC_ID %1 END,\n"
                                     "VIEW_POS=CASE REC_ID %2 END,VRENUM=:VRENUM,QUELLE=:QUELLE,QUELLE_SUB=:QUELLE_SUB,"
                                     "GEBUCHT=:GEBUCHT,STATUS_FLAG=:STATUS_FLAG\n"
                                     "WHERE REC_ID IN (%3)";
constexpr qsizetype kLinesPerStatement = 100;

const char *const kSerialLinesSql = "SELECT REC_ID FROM JOURNALPOS WHERE SN_FLAG='Y' AND JOURNAL_ID=:JOURNAL_ID";
const char *const kDeleteLineSerialsSql =
    "DELETE FROM JOURNALPOS_SERNUM WHERE JOURNAL_ID= :JOURNAL_ID AND JOURNALPOS_ID= :ITEM_ID";
const char *const kSoldSerialsSql =
    "select JPS.QUELLE,JPS.JOURNAL_ID,JPS.JOURNALPOS_ID, JP.MENGE, JPS.ARTIKEL_ID,JPS.SNUM_ID from JOURNALPOS as JP, "
    "JOURNALPOS_SERNUM as JPS where JP.JOURNAL_ID=:JOURNAL_ID and JP.SN_FLAG='Y' and JP.ARTIKEL_ID=JPS.ARTIKEL_ID and "
    "JP.REC_ID=JPS.JOURNALPOS_ID and JP.JOURNAL_ID=JPS.JOURNAL_ID";
// A serial number is claimed by its sale: the update carries "not sold yet" and must change its row.
const char *const kSellSerialSql =
    "UPDATE ARTIKEL_SERNUM SET STATUS='VK_RECH' WHERE ARTIKEL_ID=:ARTIKEL_ID and SNUM_ID=:SNUM_ID "
    "AND STATUS<>'VK_RECH'";
const char *const kReturnSerialSql =
    "UPDATE ARTIKEL_SERNUM SET STATUS='LAGER' WHERE ARTIKEL_ID=:ARTIKEL_ID and SNUM_ID=:SNUM_ID";

} // namespace

TKIVOKasse::TKIVOKasse(TDM1 *DataModule)
    : FDM(*DataModule), FFormatSettings(rtl::programFormatSettings()), FQuery(DataModule->GetQuery()),
      FProcedureQuery(DataModule->GetQuery()), FSubQuery(DataModule->GetQuery()), FUniSQL(DataModule->GetUniSql()),
      FKIVOTax(std::make_unique<TKIVOTax>(*DataModule->Clients))
{
}

TKIVOKasse::~TKIVOKasse()
{
    FQuery->Close();
    FProcedureQuery->Close();
    FSubQuery->Close();
    FVirtualTable.Close();
}

db::Connection &TKIVOKasse::Connection() const
{
    return FDM.Connection;
}

TKIVOArticle &TKIVOKasse::Article()
{
    if (!FKIVOArticle)
        FKIVOArticle = std::make_unique<TKIVOArticle>(*FDM.Clients, -1);
    return *FKIVOArticle;
}

void TKIVOKasse::ShowError(const QString &Text) const
{
    qCWarning(lcKasse).noquote() << Text;
    ShowMessageDialog(FDM.frmDialog, peError, Text);
}

void TKIVOKasse::ShowErrorBox(const QString &Text) const
{
    qCWarning(lcKasse).noquote() << Text;
    if (FDM.MessageBoxes)
        FDM.MessageBoxes->ErrorBox(Text);
}

QString TKIVOKasse::DrawReceiptNumber(qint32 JournalId, bool Training)
{
    if (FDM.FiscalCountry() != u"DE")
        return FDM.Clients->IncrementStringNumberRange(kRangeBeleg, kMainNumbers, QString(), JournalId);
    return QString::number(
        FDM.Clients->IncrementNumberRange(Training ? kRangeTraining : kRangeBeleg, kMainNumbers, JournalId));
}

void TKIVOKasse::UpdateStatistics(bool OrderData, bool OpenItems)
{
    try {
        if (OrderData)
            Article().UpdateOrderData();
        if (OpenItems)
            Article().UpdateOpenItemList();
    } catch (const db::DbError &e) {
        qCWarning(lcKasse).noquote() << "order statistics or open items not brought up to date:" << e.message();
    }
}

void TKIVOKasse::RollbackQuietly(db::Transaction &Tx)
{
    try {
        Tx.Rollback();
    } catch (const db::DbError &e) {
        // The server has rolled the transaction back with the lost session.
        qCWarning(lcKasse).noquote() << "rollback failed:" << e.message();
    }
}

bool TKIVOKasse::RunOperation(TKasseOperation &Op)
{
    {
        WorkEnd endQuery{FQuery.get(), FUniSQL.get()};
        WorkEnd endSub{FSubQuery.get(), nullptr};
        db::Transaction tx(Connection());
        try {
            for (const TKasseStep &step : std::as_const(Op.Steps)) {
                Op.Step = step.Text;
                step.Run();
            }
            Op.Step = Op.CommitText;
            tx.Commit();
            Op.Committed = true;
        } catch (const db::Abort &) {
            Op.Refused = true;
        } catch (const db::DbError &e) {
            Op.Error = Op.Step + e.message();
        } catch (const EKIVOException &e) {
            Op.Error = Op.Step + e.message();
        } catch (const std::exception &e) {
            Op.Error = Op.Step + QString::fromUtf8(e.what());
        }
        if (!Op.Committed)
            RollbackQuietly(tx);
    }
    if (Op.Committed) {
        // the operation is done and reported so: a database failure of what follows is logged, and what the data
        // module could not write it keeps and writes when the session is back
        try {
            if (Op.AfterCommit)
                Op.AfterCommit(Op);
        } catch (const db::DbError &e) {
            qCWarning(lcKasse).noquote() << "after the commit:" << e.message();
        }
    } else {
        FRecordNumber.clear();
        if (!Op.Refused) {
            if (Op.ShowFailure)
                Op.ShowFailure(Op);
        }
    }
    FreeArticle();
    if (Op.FinishTSE && (!Op.Refused || Op.FinishRefused)) {
        try {
            Op.FinishTSE(Op);
        } catch (const db::DbError &e) {
            if (!Op.Committed)
                throw;
            qCWarning(lcKasse).noquote() << "TSE finish after the commit:" << e.message();
        }
    }
    return Op.Committed;
}

void TKIVOKasse::BindHeaderSums(db::Sql &Statement)
{
    const auto setF = [&](const char *name, double v) {
        Statement.ParamByName(QString::fromLatin1(name)).SetAsFloat(v);
    };
    const TKIVOKasseSum &sum = FPosSum;
    const double exchangeTaxSum = FKIVOTax->ExchangeTaxSum();
    setF("ATSUMME", FKIVOTax->ExchangeSum());
    setF("ATMSUMME", exchangeTaxSum);
    setF("AT_MWST", FKIVOTax->ExchangeTax());
    setF("NSUMME", sum.Net0 + sum.Net1 + sum.Net2 + sum.Net3);
    setF("NSUMME_0", sum.Net0);
    setF("NSUMME_1", sum.Net1);
    setF("NSUMME_2", sum.Net2);
    setF("NSUMME_3", sum.Net3);
    setF("MSUMME", sum.Tax0 + sum.Tax1 + sum.Tax2 + sum.Tax3 + exchangeTaxSum);
    setF("MSUMME_0", sum.Tax0);
    setF("MSUMME_1", sum.Tax1);
    setF("MSUMME_2", sum.Tax2);
    setF("MSUMME_3", sum.Tax3);
    setF("BSUMME", sum.Gross);
    setF("BSUMME_0", sum.Gross0);
    setF("BSUMME_1", sum.Gross1);
    setF("BSUMME_2", sum.Gross2);
    setF("BSUMME_3", sum.Gross3);
    setF("WARE", sum.Product);
    setF("LOHN", sum.Wage);
    setF("TKOST", sum.Charge);
    setF("ROHGEWINN", sum.Profit);
    setF("GEWICHT", sum.Weight);
}

// ---- BuildInsertSQL ---------------------------------------------------------------------------------------------

void TKIVOKasse::BuildInsertSQL(db::DataSet &Dataset, db::Sql &Statement, const QString &TableName)
{
    if (!Dataset.Active())
        Dataset.Open();
    QStringList lines;
    if (!TableName.isEmpty())
        lines << QStringLiteral("INSERT INTO ") + TableName + QStringLiteral(" SET");
    else
        lines = Statement.SQL().Lines();

    QStringList without;
    for (const QString &n : std::as_const(FWithoutQueryFields))
        without << n.toUpper();
    std::sort(without.begin(), without.end());

    QList<const db::Field *> copied;
    for (int i = 0; i < Dataset.FieldCount(); ++i) {
        const db::Field &f = Dataset.Fields(i);
        if (f.Calculated() || std::binary_search(without.cbegin(), without.cend(), f.FieldName().toUpper()))
            continue;
        lines << f.FieldName() + QStringLiteral("=:") + f.FieldName() + u',';
        copied << &f;
    }
    // The trailing comma of the last assignment goes.
    QString text = lines.join(u'\n').trimmed();
    if (text.contains(u','))
        text.chop(1);
    Statement.SQL().SetText(text);
    for (const db::Field *f : std::as_const(copied))
        bindField(Statement.ParamByName(f->FieldName()), *f);
    FWithoutQueryFields.clear();
}

// ---- GetPaidText ------------------------------------------------------------------------------------------------

void TKIVOKasse::GetPaidText(qint32 PayId)
{
    FPayName.clear();
    FPayText.clear();
    FPayLongText.clear();
    db::Query &q = *FProcedureQuery;
    setSql(q, kPaidTextSql);
    q.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(PayId);
    q.Open();
    if (q.RecordCount() == 1) {
        FPayName = q.FieldByName(QStringLiteral("NAME")).AsString();
        FPayText = q.FieldByName(QStringLiteral("TEXT_KURZ")).AsString();
        FPayLongText = q.FieldByName(QStringLiteral("TEXT_LANG")).AsString();
    }
    q.Close();
}

// ---- CalculateInvoice -------------------------------------------------------------------------------------------

void TKIVOKasse::CalculateInvoice(bool DoUpdate)
{
    db::Query &q = *FProcedureQuery;
    WorkEnd end{&q, DoUpdate ? FUniSQL.get() : nullptr};

    if (FWithoutTax) {
        setSql(q, kOldTaxSql);
        q.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(FRecordId);
        q.Open();
        if (!q.IsEmpty()) {
            FOldTax[1] = q.FieldByName(QStringLiteral("MWST_1")).AsFloat();
            FOldTax[2] = q.FieldByName(QStringLiteral("MWST_2")).AsFloat();
            FOldTax[3] = q.FieldByName(QStringLiteral("MWST_3")).AsFloat();
        }
        setSql(q, kAllLinesSql);
        q.ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(FRecordId);
        q.Open();
        db::Sql upd(&Connection());
        setSql(upd, kStripTaxSql);
        for (q.First(); !q.Eof(); q.Next()) {
            const int c = std::clamp(q.FieldByName(QStringLiteral("STEUER_CODE")).AsInteger(), 0, 3);
            const double rate = FOldTax[size_t(c)] + 100;
            const auto strip = [&](double v) { return tools::RoundAwayFromZero(v / rate * 100 * 100) / 100.0; };
            upd.ParamByName(QStringLiteral("EPREIS"))
                .SetAsFloat(strip(q.FieldByName(QStringLiteral("EPREIS")).AsFloat()));
            upd.ParamByName(QStringLiteral("GPREIS"))
                .SetAsFloat(strip(q.FieldByName(QStringLiteral("GPREIS")).AsFloat()));
            upd.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(q.FieldByName(QStringLiteral("REC_ID")).AsInteger());
            upd.Execute();
        }
    }

    setSql(q, kSumSql);
    q.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(FRecordId);
    q.Open();
    if (q.RecordCount() != 1)
        return;

    const auto val = [&](const char *name) { return q.FieldByName(QString::fromLatin1(name)).AsFloat(); };
    const bool grossPrices = q.FieldByName(QStringLiteral("BRUTTO_FLAG")).AsString() != u"N";
    const bool exempt = q.FieldByName(QStringLiteral("MWST_FREI_FLAG")).AsString() == u"Y";
    const std::array<double, 4> rate{val("MWST_0"), val("MWST_1"), val("MWST_2"), val("MWST_3")};
    const std::array<double, 4> zsumme{val("ZSUMME_0"), val("ZSUMME_1"), val("ZSUMME_2"), val("ZSUMME_3")};
    std::array<double, 4> net{}, tax{}, gross{};
    for (size_t c = 0; c < 4; ++c) {
        if (FWithoutTax || (!grossPrices && exempt)) {
            net[c] = zsumme[c];
            gross[c] = net[c];
        } else if (grossPrices) {
            gross[c] = zsumme[c];
            if (c > 0)
                tax[c] = tools::RoundAwayFromZero(gross[c] / (rate[c] + 100) * rate[c] * 100) / 100.0;
            net[c] = gross[c] - tax[c];
        } else {
            net[c] = zsumme[c];
            if (c > 0)
                tax[c] = tools::RoundAwayFromZero(rate[c] * net[c]) / 100.0;
            gross[c] = net[c] + tax[c];
        }
    }
    const bool withExchange = !FWithoutTax && (grossPrices || !exempt);

    for (size_t c = 0; c < 4; ++c)
        FTSEDaten.MwStSatz[c] = rate[c];
    // The used-part tax of the receipt, as the current receipt's total counts it (none for a VAT-exempt one).
    FKIVOTax->CalculateExchangeTax(FRecordId, quVerkauf, exempt);
    const double exchangeTaxSum = FKIVOTax->ExchangeTaxSum();

    double total = gross[0] + gross[1] + gross[2] + gross[3];
    if (withExchange)
        total += exchangeTaxSum;
    for (size_t c = 0; c < 4; ++c)
        FTSEDaten.Brutto[c] = gross[c];
    FTSEDaten.Brutto[4] = total;
    if (withExchange) {
        for (size_t c = 1; c <= 3; ++c) {
            if (FTSEDaten.MwStSatz[c] == 19) {
                FTSEDaten.Brutto[c] += exchangeTaxSum;
                break;
            }
        }
    }

    const qint32 rounding = FDM.Clients->Settings.GrossRounding;
    if (rounding > 1) {
        const qint64 steps = tools::RoundAwayFromZero(total * 100 / rounding);
        total = double(steps * qint64(rounding)) / 100.0;
    }

    FPosSum.Net0 = net[0];
    FPosSum.Net1 = net[1];
    FPosSum.Net2 = net[2];
    FPosSum.Net3 = net[3];
    FPosSum.Tax0 = tax[0];
    FPosSum.Tax1 = tax[1];
    FPosSum.Tax2 = tax[2];
    FPosSum.Tax3 = tax[3];
    FPosSum.Gross0 = gross[0];
    FPosSum.Gross1 = gross[1];
    FPosSum.Gross2 = gross[2];
    FPosSum.Gross3 = gross[3];
    FPosSum.Gross = total;
    FPosSum.Product = val("WARE");
    FPosSum.Wage = val("LOHN");
    FPosSum.Charge = val("TKOST");
    FPosSum.Profit = val("RGW");
    FPosSum.Weight = val("GEWICHT");
    if (FPosSum.Weight >= 999999.9999)
        FPosSum.Weight = 999999;
    FPosSum.ExchangeSum = FKIVOTax->ExchangeSum();
    FPosSum.ExchangeTaxSum = exchangeTaxSum;
    FPosSum.ExchangeTax = FKIVOTax->ExchangeTax();
    q.Close();

    if (!DoUpdate)
        return;
    db::Sql &s = *FUniSQL;
    setSql(s, kUpdateSumsSql);
    BindHeaderSums(s);
    s.ParamByName(QStringLiteral("RDATUM")).SetAsDateTime(QDateTime::currentDateTime());
    s.ParamByName(QStringLiteral("WERT_NETTO")).SetAsFloat(FPosSum.Product);
    s.ParamByName(QStringLiteral("KOST_NETTO")).SetAsFloat(FPosSum.Charge);
    s.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(FRecordId);
    s.Execute();
}

// ---- Signieren --------------------------------------------------------------------------------------------------

bool TKIVOKasse::Signieren(qint32 Id, qint32 Source, const QByteArray &Recordnumber, const QDateTime &RecordDate,
                           double Normal, double Ermaessigt1, double Ermaessigt2, double NullSumme, bool IsCancel,
                           TKIVOPosReceiptType ReceiptType, bool &IsSigFail)
{
    IKIVORKSV *rksv = FDM.RKSV;
    if (!rksv) {
        qCWarning(lcKasse) << "no RKSV signing object: booking" << Id << "is not signed";
        IsSigFail = false;
        return false;
    }
    IsSigFail = rksv->SigFail();
    rksv->SetStorno(IsCancel);
    rksv->SetQuelle(Source);
    rksv->SetFremdId(Id);
    rksv->SetBelegnummer(Recordnumber);
    rksv->SetBelegDatum(RecordDate);
    rksv->SetSummeNormal(Normal);
    rksv->SetSummeErmaessigt1(Ermaessigt1);
    rksv->SetSummeErmaessigt2(Ermaessigt2);
    rksv->SetSummeNull(NullSumme);
    rksv->SetSummeBesonders(0);
    const double sum = NullSumme + Ermaessigt2 + Ermaessigt1 + Normal;
    rksv->SetSummeBeleg(sum);
    rksv->SetDepReceiptType(ReceiptType);
    if (!rksv->UpdateUmsatzzaehler(sum))
        return false;
    if (!rksv->Proceed()) {
        rksv->RollBack(-1);
        return false;
    }
    return true;
}

// ---- BookReceipt ------------------------------------------------------------------------------------------------

// What the steps of a booking share: the caller's arguments and what the first steps found.
struct TKIVOKasse::TBooking
{
    qint32 PaymentMethod;
    double Payed;
    qint32 CashNumber;
    TKIVOPosReceiptType ReceiptType;
    bool IsUseRKSV;
    QDateTime Now;
    bool Training = false;
    bool Exempt = false;
    double SollSkonto = 0;
    qint32 CompanyId = 0;
    bool SigFail = false;
};

// 2. the number; 3. sums, payment texts, company
void TKIVOKasse::BookNumberAndSums(TBooking &B)
{
    FRecordNumber = DrawReceiptNumber(FRecordId, B.Training);
    FWithoutTax = false;
    CalculateInvoice(false);
    GetPaidText(B.PaymentMethod);
    B.CompanyId = FDM.GetCompanyId();
}

// 4. the RKSV signature: a booking that cannot be signed books nothing
void TKIVOKasse::BookSignature(TBooking &B)
{
    if (B.IsUseRKSV && !Signieren(FRecordId, quKassenbeleg, FRecordNumber.toLatin1(), B.Now, FPosSum.Gross1,
                                  FPosSum.Gross2, FPosSum.Gross3, FPosSum.Gross0, false, B.ReceiptType, B.SigFail))
        throw db::Abort{};
}

// 5. the header
void TKIVOKasse::BookHeader(TBooking &B)
{
    db::Sql &s = *FUniSQL;
    setSql(s, kBookHeaderSql);
    const auto setF = [&](const char *name, double v) { s.ParamByName(QString::fromLatin1(name)).SetAsFloat(v); };
    const auto setI = [&](const char *name, qint64 v) { s.ParamByName(QString::fromLatin1(name)).SetAsInteger(v); };
    const auto setS = [&](const char *name, const QString &v) {
        s.ParamByName(QString::fromLatin1(name)).SetAsString(v);
    };
    setS("VRENUM", FRecordNumber);
    s.ParamByName(QStringLiteral("RDATUM")).SetAsDateTime(B.Now);
    s.ParamByName(QStringLiteral("KBDATUM")).SetAsDateTime(B.Now);
    setI("QUELLE", quVerkauf);
    setI("QUELLE_SUB", qsKassenbeleg);
    setS("FREIGABE1_FLAG", QStringLiteral("N"));
    qint32 stadium = stGebucht;
    if (B.Training)
        stadium = stTraining;
    else if (IsBarOderKarte(B.PaymentMethod))
        stadium = B.SollSkonto > 0 ? stBezahltSkonto : stBezahlt;
    setI("STADIUM", stadium);
    setI("ZAHLART", B.Training ? zaKeine : B.PaymentMethod);
    setF("GEGEBEN", B.Training ? 0 : B.Payed);
    BindHeaderSums(s);
    setF("WERT_NETTO", FPosSum.Product);
    setF("KOST_NETTO", FPosSum.Charge);
    setS("ZAHLART_NAME", FPayName);
    setS("ZAHLART_KURZ", FPayText);
    setS("ZAHLART_LANG", FPayLongText);
    setI("FIRMA_ID", B.CompanyId);
    setI("KASSEN_ID", B.CashNumber);
    setS("SIG_AUSGEFALLEN", B.SigFail ? QStringLiteral("Y") : QStringLiteral("N"));
    if (B.Training)
        setS("STORNO_INFO", QStringLiteral("Trainingsbuchung"));
    else
        s.ParamByName(QStringLiteral("STORNO_INFO")).SetDataType(db::FieldType::String).Clear();
    setI("REC_ID", FRecordId);
    s.Execute();
}

// 6. and 7. the lines, then the stock moves of the lines in their order (one unit of work, so the rows are those
// that booking line by line leaves)
void TKIVOKasse::BookLines(TBooking &B)
{
    db::Query &lines = *FQuery;
    db::Sql &s = *FUniSQL;
    setSql(lines, kBookLinesSql);
    lines.ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(FRecordId);
    lines.Open();
    QList<qint32> lineIds, lineCodes;
    QStringList lineViews;
    QList<TKIVOStockMove> moves;
    int viewPos = 0;
    for (lines.First(); !lines.Eof(); lines.Next()) {
        const QString type = lines.FieldByName(QStringLiteral("ARTIKELTYP")).AsString();
        const bool topLevel = lines.FieldByName(QStringLiteral("TOP_POS_ID")).AsInteger() == -1;
        lineIds << lines.FieldByName(QStringLiteral("REC_ID")).AsInteger();
        lineCodes << (B.Exempt ? 0 : lines.FieldByName(QStringLiteral("STEUER_CODE")).AsInteger());
        lineViews << ((type != u"T" && topLevel) ? QString::number(++viewPos) : QStringLiteral("0"));
        const qint32 articleId = lines.FieldByName(QStringLiteral("ARTIKEL_ID")).AsInteger();
        if (!B.Training && lines.FieldByName(QStringLiteral("GEBUCHT")).AsString() == u"N" &&
            (type == u"N" || type == u"P") && articleId >= 0)
            moves.append({articleId, lines.FieldByName(QStringLiteral("MENGE")).AsFloat()});
    }
    lines.Close();
    for (qsizetype from = 0; from < lineIds.size(); from += kLinesPerStatement) {
        const qsizetype count = std::min<qsizetype>(kLinesPerStatement, lineIds.size() - from);
        QStringList codes, views, places;
        for (qsizetype i = 0; i < count; ++i) {
            codes << QStringLiteral("WHEN :ID%1 THEN :STEUER_CODE%1").arg(i);
            views << QStringLiteral("WHEN :ID%1 THEN :VIEW_POS%1").arg(i);
            places << QStringLiteral(":ID%1").arg(i);
        }
        s.SQL().SetText(QString::fromLatin1(kBookLinesSetSql)
                            .arg(codes.join(u' '), views.join(u' '), places.join(QStringLiteral(", "))));
        for (qsizetype i = 0; i < count; ++i) {
            const QString n = QString::number(i);
            s.ParamByName(QStringLiteral("ID") + n).SetAsInteger(lineIds[from + i]);
            s.ParamByName(QStringLiteral("STEUER_CODE") + n).SetAsInteger(lineCodes[from + i]);
            s.ParamByName(QStringLiteral("VIEW_POS") + n).SetAsString(lineViews[from + i]);
        }
        s.ParamByName(QStringLiteral("VRENUM")).SetAsString(FRecordNumber);
        s.ParamByName(QStringLiteral("QUELLE")).SetAsInteger(quVerkauf);
        s.ParamByName(QStringLiteral("QUELLE_SUB")).SetAsInteger(qsKassenbeleg);
        s.ParamByName(QStringLiteral("GEBUCHT")).SetAsString(B.Training ? QStringLiteral("N") : QStringLiteral("Y"));
        s.ParamByName(QStringLiteral("STATUS_FLAG")).SetAsInteger(B.Training ? stTraining : stPositionGebucht);
        s.Execute();
    }
    if (!moves.isEmpty()) {
        TKIVOArticle &article = Article();
        article.SetIsShopUpdate(FIsArticleShopUpdate);
        article.MoveStock(quKassenbuchung, FRecordNumber, moves, FRecordId, QString());
    }
}

// 9. the serial numbers: dropped in training, else sold or back in stock
void TKIVOKasse::BookSerialNumbers(TBooking &B, QString &Step)
{
    db::Query &lines = *FQuery;
    db::Sql &s = *FUniSQL;
    const auto setI = [&](const char *name, qint64 v) { s.ParamByName(QString::fromLatin1(name)).SetAsInteger(v); };
    if (B.Training) {
        setSql(lines, kSerialLinesSql);
        lines.ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(FRecordId);
        lines.Open();
        setSql(s, kDeleteLineSerialsSql);
        for (lines.First(); !lines.Eof(); lines.Next()) {
            setI("JOURNAL_ID", FRecordId);
            setI("ITEM_ID", lines.FieldByName(QStringLiteral("REC_ID")).AsInteger());
            s.Execute();
        }
        return;
    }
    setSql(lines, kSoldSerialsSql);
    lines.ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(FRecordId);
    lines.Open();
    QList<qint32> sold, returned;
    for (lines.First(); !lines.Eof(); lines.Next()) {
        const qint32 lineId = lines.FieldByName(QStringLiteral("JOURNALPOS_ID")).AsInteger();
        const qint32 snum = lines.FieldByName(QStringLiteral("SNUM_ID")).AsInteger();
        const bool sale = lines.FieldByName(QStringLiteral("MENGE")).AsFloat() > 0;
        Step = sale ? QStringLiteral("Fehler beim Buchen der Seriennummern:")
                    : QString::fromUtf8("Fehler bei Rücknamebuchung der Seriennummern:");
        setSql(s, sale ? kSellSerialSql : kReturnSerialSql);
        setI("ARTIKEL_ID", lines.FieldByName(QStringLiteral("ARTIKEL_ID")).AsInteger());
        setI("SNUM_ID", snum);
        s.Execute();
        if (sale && s.RowsAffected() != 1)
            throw db::DbError(QStringLiteral("Die Seriennummer (Nr. %1) ist bereits verkauft!").arg(snum));
        (sale ? sold : returned) << lineId;
    }
    if (!sold.isEmpty())
        Connection().ExecSQL(
            QStringLiteral("UPDATE JOURNALPOS_SERNUM SET QUELLE=%1 where JOURNALPOS_ID IN(").arg(qint32(quVerkauf)) +
            idList(sold) + u')');
    if (!returned.isEmpty())
        Connection().ExecSQL(
            QStringLiteral("UPDATE JOURNALPOS_SERNUM SET QUELLE=%1 where JOURNALPOS_ID IN(").arg(qint32(quGutschrift)) +
            idList(returned) + u')');
}

QString TKIVOKasse::BookReceipt(db::DataSet &JQuery, qint32 PaymentMethod, double Payed, qint32 CashNumber,
                                TKIVOPosReceiptType ReceiptType, bool IsUseRKSV)
{
    // 1. the booking time and the receipt
    TBooking b{PaymentMethod, Payed, CashNumber, ReceiptType, IsUseRKSV, QDateTime::currentDateTime()};
    b.Now.setTime(QTime(b.Now.time().hour(), b.Now.time().minute(), b.Now.time().second()));
    FRecordId = JQuery.FieldByName(QStringLiteral("REC_ID")).AsInteger();
    FRecordNumber.clear();
    b.Training = FDM.Trainingsmodus();
    b.Exempt = JQuery.FieldByName(QStringLiteral("MWST_FREI_FLAG")).AsString() == u"Y";
    b.SollSkonto = JQuery.FieldByName(QStringLiteral("SOLL_SKONTO")).AsFloat();

    const QString receiptFailed = QStringLiteral("Fehler beim Buchen des Bons:");
    TKasseOperation op;
    op.Steps = {{receiptFailed, [&] { BookNumberAndSums(b); }},
                {receiptFailed, [&] { BookSignature(b); }},
                {receiptFailed, [&] { BookHeader(b); }},
                {QStringLiteral("Fehler beim Buchen der Bonposition:"), [&] { BookLines(b); }},
                {QStringLiteral("Fehler beim Buchen der Seriennummern:"), [&] { BookSerialNumbers(b, op.Step); }}};
    op.CommitText = receiptFailed;
    // 8. and the end of 9.: the order statistics and the open items follow the committed booking
    op.AfterCommit = [&](const TKasseOperation &) { UpdateStatistics(true, true); };
    op.ShowFailure = [&](const TKasseOperation &o) { ShowError(o.Error); };
    // 10. the TSE finish, with the outcome; a signature refused books nothing and finishes nothing
    op.FinishRefused = false;
    op.FinishTSE = [&](const TKasseOperation &o) {
        FDM.FinishTransaction(FRecordId, quKassenbeleg, b.Training ? zaKeine : PaymentMethod, FTSEDaten, o.Error,
                              b.Training ? ptTraining : ptBeleg, -1);
    };
    RunOperation(op);
    return FRecordNumber;
}

} // namespace kivo
