// TKIVOKasse: payments of back-office documents taken or paid out at the till, their reversal, the paid state of
// a document and the open-items rebuilds.
#include "fiscal/kivokasse.h"

#include "core/tillsettings.h"
#include "fiscal/kivokasse_p.h"
#include "fiscal/kivokasselog.h"

#include "platform/db/dberror.h"
#include "ui/tools/kivo_tools.h"

namespace kivo {

using namespace kasse;

namespace {

const QString kReportNumber = QStringLiteral("POS\\REPORTNUMBER");

const char *const kCashAccountSql = "SELECT FIBU_KONTEN FROM ZAHLUNGSARTEN WHERE REC_ID=:ID";

const char *const kDocumentSql =
    "SELECT J.QUELLE,J.VRENUM,J.GEGENKONTO,J.SOLL_SKONTO,J.BSUMME,CASE J.QUELLE   WHEN 3 THEN TRIM(CONCAT_WS(' ','ZE "
    "VK-RE',J.KUN_NAME1,J.KUN_NAME2,J.KUN_NAME3))   WHEN 4 THEN TRIM(CONCAT_WS(' ','ZE "
    "VK-GS',J.KUN_NAME1,J.KUN_NAME2,J.KUN_NAME3))   WHEN 5 THEN TRIM(CONCAT_WS(' ','ZE "
    "EK-RE',J.KUN_NAME1,J.KUN_NAME2,J.KUN_NAME3)) END AS ZWECK, SUM(Z.BETRAG+Z.SKONTO_BETRAG) AS GEZAHLT, BSUMME_0, "
    "BSUMME_1, BSUMME_2, BSUMME_3, J.MWST_0,J.MWST_1, J.MWST_2, J.MWST_3 FROM JOURNAL J LEFT OUTER JOIN ZAHLUNGEN Z on "
    "Z.JOURNAL_ID=J.REC_ID AND Z.GEBUCHT!='S' AND Z.STORNO=0 WHERE J.REC_ID=:REC_ID AND J.QUELLE IN(3,4,5) GROUP BY "
    "J.REC_ID";

const char *const kInsertPaymentSql =
    "INSERT INTO ZAHLUNGEN SET "
    "FIBU_KTO=:FIBU_KTO,FIBU_GEGENKTO=:FIBU_GEGENKTO,QUELLE=:QUELLE,JOURNAL_ID=:JOURNAL_ID,BELEGNUM=:BELEGNUM,DATUM=:"
    "DATUM,BETRAG=:BETRAG,VERW_ZWECK=:VERW_ZWECK,ERSTELLT_AM=:ERSTELLT_AM,ERSTELLT_NAME=:ERSTELLT_NAME,WAEHRUNG=:"
    "WAEHRUNG,MA_ID=:MA_ID,SKONTO_PROZ=:SKONTO_PROZ,SKONTO_BETRAG=:SKONTO_BETRAG,ZAHLART=:ZAHLART,KASSEN_ID=:KASSEN_"
    "ID,GEBUCHT='Y', ZAHLBELEG=:ZAHLBELEG, ZAHLART_NAME=:ZAHLART_NAME, GEGEBEN=:GEGEBEN ";

const char *const kDeletePaymentSql = "DELETE FROM ZAHLUNGEN WHERE REC_ID=:ID";
const char *const kPaymentSigFailSql = "UPDATE ZAHLUNGEN SET SIG_AUSGEFALLEN='Y' WHERE REC_ID=:ID";

const char *const kPaymentSql =
    "SELECT J.REC_ID, Z.REC_ID AS PAY_ID, Z.ZAHLBELEG, Z.FIBU_KTO, Z.FIBU_GEGENKTO, Z.MA_ID, Z.ADDR_ID, Z.QUELLE, "
    "Z.KASSEN_ID, Z.ZAHLART, Z.ART, Z.AUSZUG, Z.UW_NUM, Z.VALUTA, Z.BELEGNUM, Z.BETRAG, Z.SKONTO_PROZ, "
    "Z.SKONTO_BETRAG, Z.WAEHRUNG, Z.PRIMANOTA, Z.TEXTSCHLUESSEL, Z.VERW_ZWECK, Z.BEMERKUNG, Z.GEBUCHT, "
    "Z.PARTNER_NAME1, Z.PARTNER_NAME2, Z.PARTNER_KTO, Z.PARTNER_BLZ, Z.PARTNER_IBAN, Z.PARTNER_SWIFT, "
    "Z.PARTNER_SEPA_MANDAT_ID, Z.ZAHLART_NAME, Z.Z_ID, Z.WAEHRUNG, Z.GEGEBEN, "
    "IF(J.QUELLE=5,J.BSUMME_0,J.BSUMME_0*-1) AS BSUMME_0, IF(J.QUELLE=5,J.BSUMME_1,J.BSUMME_1*-1) AS BSUMME_1, "
    "IF(J.QUELLE=5,J.BSUMME_2,J.BSUMME_2*-1) AS BSUMME_2, IF(J.QUELLE=5,J.BSUMME_3,J.BSUMME_3*-1) AS BSUMME_3, "
    "Z.BETRAG *-1 AS BSUMME, J.MWST_0,J.MWST_1, J.MWST_2, J.MWST_3 FROM JOURNAL J LEFT OUTER JOIN ZAHLUNGEN Z ON "
    "Z.JOURNAL_ID=J.REC_ID AND Z.STORNO=0 WHERE Z.REC_ID=:ZID";

const char *const kReversingPaymentSql =
    "INSERT INTO ZAHLUNGEN (    FIBU_KTO, FIBU_GEGENKTO, MA_ID, ADDR_ID, QUELLE,   JOURNAL_ID, KASSEN_ID, KA_ID, "
    "ZAHLART, ART,   AUSZUG, UW_NUM, DATUM, VALUTA, BELEGNUM,   BETRAG, SKONTO_PROZ, SKONTO_BETRAG, WAEHRUNG, "
    "PRIMANOTA,   TEXTSCHLUESSEL, VERW_ZWECK, BEMERKUNG, GEBUCHT, PARTNER_NAME1,   PARTNER_NAME2, PARTNER_KTO, "
    "PARTNER_BLZ, PARTNER_IBAN, PARTNER_SWIFT,   PARTNER_SEPA_MANDAT_ID, ERSTELLT_AM, ERSTELLT_NAME, ZAHLBELEG, "
    "GEGEBEN,   ZAHLART_NAME, STORNO, STORNOGRUND, SIG_AUSGEFALLEN,   Z_ID, BEREINIGT, GV_TYP, UST_ID, REFERENZ_ID ) "
    "VALUES (    :FIBU_KTO, :FIBU_GEGENKTO, :MA_ID, :ADDR_ID, :QUELLE,   :JOURNAL_ID, :KASSEN_ID, :KA_ID, :ZAHLART, "
    ":ART,   :AUSZUG, :UW_NUM, :DATUM, :VALUTA, :BELEGNUM,   :BETRAG, :SKONTO_PROZ, :SKONTO_BETRAG, :WAEHRUNG, "
    ":PRIMANOTA,   :TEXTSCHLUESSEL, :VERW_ZWECK, :BEMERKUNG, :GEBUCHT, :PARTNER_NAME1,   :PARTNER_NAME2, "
    ":PARTNER_KTO, :PARTNER_BLZ, :PARTNER_IBAN, :PARTNER_SWIFT,   :PARTNER_SEPA_MANDAT_ID, :ERSTELLT_AM, "
    ":ERSTELLT_NAME, :ZAHLBELEG, :GEGEBEN,   :ZAHLART_NAME, :STORNO, :STORNOGRUND, :SIG_AUSGEFALLEN,   :Z_ID, "
    ":BEREINIGT, :GV_TYP, :UST_ID, :REFERENZ_ID )";

// The reversed row is claimed: only a row not reversed yet changes, and exactly one must.
const char *const kMarkReversedSql =
    "UPDATE ZAHLUNGEN SET STORNO=2, REFERENZ_ID=:REF, STORNOGRUND=:GRUND WHERE REC_ID=:REC_ID AND STORNO=0";

const char *const kPaidCountSql =
    "SELECT COUNT(*) AS ANZ from ZAHLUNGEN WHERE GEBUCHT='Y' and STORNO=0 and JOURNAL_ID=:JOURNAL_ID";
const char *const kPaidStateSql = "UPDATE JOURNAL SET STADIUM=:STADIUM, BEZAHLT_KASSE=:BEZAHLT WHERE REC_ID=:REC_ID";

const char *const kOpenInvoiceSql[] = {
    "DELETE FROM JOURNAL_OP WHERE QUELLE IN (3,4)",
    "INSERT INTO JOURNAL_OP SELECT J.QUELLE,J.ADDR_ID,J.REC_ID,J.BSUMME,COUNT(ZA.REC_ID),IFNULL(SUM(ZA.BETRAG+ZA."
    "SKONTO_BETRAG),0),J.WAEHRUNG FROM JOURNAL J LEFT OUTER JOIN ZAHLUNGEN ZA ON ZA.JOURNAL_ID=J.REC_ID AND "
    "ZA.GEBUCHT!='S' AND ZA.STORNO=0  WHERE J.QUELLE=3 AND J.ADDR_ID>0 AND YEAR(RDATUM)>2000 AND J.STADIUM IN "
    "(2,3,4,5,6,7,11) GROUP BY J.REC_ID HAVING IFNULL(SUM(ZA.BETRAG+ZA.SKONTO_BETRAG),0)<J.BSUMME",
    "INSERT INTO JOURNAL_OP SELECT J.QUELLE,J.ADDR_ID,J.REC_ID,J.BSUMME,COUNT(ZA.REC_ID),IFNULL(SUM(ZA.BETRAG+ZA."
    "SKONTO_BETRAG),0),J.WAEHRUNG FROM JOURNAL J LEFT OUTER JOIN ZAHLUNGEN ZA ON ZA.JOURNAL_ID=J.REC_ID AND "
    "ZA.GEBUCHT!='S' AND ZA.STORNO=0  WHERE J.QUELLE=4 AND J.ADDR_ID>0 AND YEAR(RDATUM)>2000 AND J.STADIUM IN "
    "(2,3,4,5,6,7,11) GROUP BY J.REC_ID HAVING IFNULL(SUM(ZA.BETRAG+ZA.SKONTO_BETRAG),0)>J.BSUMME"};

const char *const kOpenPurchaseSql[] = {
    "DELETE FROM JOURNAL_OP WHERE QUELLE=5",
    "INSERT INTO JOURNAL_OP SELECT J.QUELLE,J.ADDR_ID,J.REC_ID,J.BSUMME*-1 AS BSUMME_NEG,COUNT(ZA.REC_ID),IFNULL(SUM("
    "ZA.BETRAG+ZA.SKONTO_BETRAG),0),J.WAEHRUNG FROM JOURNAL J LEFT OUTER JOIN ZAHLUNGEN ZA ON ZA.JOURNAL_ID=J.REC_ID "
    "AND ZA.GEBUCHT!='S' AND ZA.STORNO=0  WHERE J.QUELLE=5 AND J.BSUMME>0 AND J.ADDR_ID>0 AND YEAR(RDATUM)>2000 AND "
    "J.STADIUM IN (2,3,4,5,6,7,11) GROUP BY J.REC_ID HAVING IFNULL(SUM(ZA.BETRAG+ZA.SKONTO_BETRAG),0)>BSUMME_NEG",
    "INSERT INTO JOURNAL_OP SELECT J.QUELLE,J.ADDR_ID,J.REC_ID,J.BSUMME*-1 AS BSUMME_NEG,COUNT(ZA.REC_ID),IFNULL(SUM("
    "ZA.BETRAG+ZA.SKONTO_BETRAG),0),J.WAEHRUNG FROM JOURNAL J LEFT OUTER JOIN ZAHLUNGEN ZA ON ZA.JOURNAL_ID=J.REC_ID "
    "AND ZA.GEBUCHT!='S' AND ZA.STORNO=0  WHERE J.QUELLE=5 AND J.BSUMME<0 AND J.ADDR_ID>0 AND YEAR(RDATUM)>2000 AND "
    "J.STADIUM IN (2,3,4,5,6,7,11) GROUP BY J.REC_ID HAVING IFNULL(SUM(ZA.BETRAG+ZA.SKONTO_BETRAG),0)<BSUMME_NEG"};

const QString kReversalReason = QString::fromUtf8("Zahlung rückgängig");

// Amounts compared in whole cents.
qint64 cents(double v)
{
    return tools::RoundAwayFromZero(v * 100.0);
}

} // namespace

// ---- GetCashAccount ---------------------------------------------------------------------------------------------

void TKIVOKasse::GetCashAccount()
{
    db::Query &q = *FProcedureQuery;
    setSql(q, kCashAccountSql);
    q.ParamByName(QStringLiteral("ID")).SetAsInteger(FPaymentId);
    q.Open();
    QString account = QStringLiteral("-1");
    if (q.RecordCount() == 1) {
        account = q.FieldByName(QStringLiteral("FIBU_KONTEN")).AsString();
        const qsizetype comma = account.indexOf(u',');
        if (comma >= 0)
            account = account.left(comma);
    }
    q.Close();
    // Cash and cheque book to the accounts the back office names for them.
    if (FPaymentId == zaBar) {
        FBankAccount = TTillSettings::ReadBackOffice(*FDM.Clients, tillkeys::KASSE_KTO);
        return;
    }
    if (FPaymentId == 2) {
        FBankAccount = TTillSettings::ReadBackOffice(*FDM.Clients, tillkeys::SCHECK_KTO);
        return;
    }
    bool ok = false;
    FBankAccount = account.trimmed().toInt(&ok);
    if (!ok)
        throw EKIVOException(QString::fromUtf8("Das Buchungskonto \"%1\" der Zahlungsart %2 ist keine ganze Zahl.")
                                 .arg(account)
                                 .arg(FPaymentId));
}

// ---- PayInvoice -------------------------------------------------------------------------------------------------

// What the steps of a document payment share.
struct TKIVOKasse::TPayment
{
    qint32 RecordId;
    qint32 PaymentId;
    qint32 CashNumber;
    double ToPay;
    double Payed;
    double Discount;
    bool IsUseRKSV;
    QDateTime Now{};
    qint32 Quelle = 0;
    double DiscountPercent = 0;
};

// The number of a payment document: range 22 under RKSV, else the report numbers (masked outside Germany).
static QString drawPaymentNumber(TDM1 &DM, bool IsUseRKSV, qint32 JournalId)
{
    if (IsUseRKSV)
        return DM.Clients->IncrementStringNumberRange(kRangeBeleg, kMainNumbers, QString(), JournalId);
    if (DM.FiscalCountry() != u"DE")
        return DM.Clients->IncrementStringNumberRange(kRangeZahlbeleg, kReportNumber, QString(), -1);
    return QString::number(DM.Clients->IncrementNumberRange(kRangeZahlbeleg, kReportNumber, -1));
}

// The open-items table of the document's kind.
static void updateOpenItems(TKIVOKasse &K, qint32 Quelle)
{
    if (Quelle == quVerkauf || Quelle == quGutschrift)
        K.UpdateOpenInvoice();
    else
        K.UpdateOpenPurchase();
}

// 2. the payment texts; 3. the document and what is paid of it; 4. the discount as a share of the open amount (a
// document with nothing open cannot be paid); 5. money goes out for credit notes and purchase invoices
void TKIVOKasse::PayReadDocument(TPayment &P)
{
    GetPaidText(P.PaymentId);
    db::Query &doc = *FQuery;
    setSql(doc, kDocumentSql);
    doc.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(P.RecordId);
    doc.Open();
    if (doc.RecordCount() != 1)
        throw EKIVOException(QStringLiteral("Der Beleg (Nr. %1) wurde nicht gefunden.").arg(P.RecordId));
    P.Quelle = doc.FieldByName(QStringLiteral("QUELLE")).AsInteger();
    const double open =
        doc.FieldByName(QStringLiteral("BSUMME")).AsFloat() - doc.FieldByName(QStringLiteral("GEZAHLT")).AsFloat();
    if (cents(open) == 0)
        throw EKIVOException(QStringLiteral("Der Beleg %1 ist bereits bezahlt.")
                                 .arg(doc.FieldByName(QStringLiteral("VRENUM")).AsString()));
    P.DiscountPercent = tools::RoundDecimals(P.Discount / open * 100, 2);
    FPayDate = P.Now;
    if (P.Quelle == quGutschrift || P.Quelle == quEinkauf) {
        P.Discount = -P.Discount;
        P.ToPay = -P.ToPay;
    }
}

// 6. the payment document's number; 7. the payment row
void TKIVOKasse::PayNumberAndRow(TPayment &P)
{
    db::Query &doc = *FQuery;
    FRecordNumber = drawPaymentNumber(FDM, P.IsUseRKSV, P.RecordId);
    db::Sql &s = *FUniSQL;
    setSql(s, kInsertPaymentSql);
    s.ParamByName(QStringLiteral("FIBU_KTO")).SetAsInteger(FBankAccount);
    s.ParamByName(QStringLiteral("FIBU_GEGENKTO"))
        .SetAsInteger(doc.FieldByName(QStringLiteral("GEGENKONTO")).AsInteger());
    s.ParamByName(QStringLiteral("QUELLE")).SetAsInteger(P.Quelle);
    s.ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(P.RecordId);
    s.ParamByName(QStringLiteral("BELEGNUM")).SetAsString(doc.FieldByName(QStringLiteral("VRENUM")).AsString());
    s.ParamByName(QStringLiteral("DATUM")).SetAsDateTime(FPayDate);
    s.ParamByName(QStringLiteral("ERSTELLT_AM")).SetAsDateTime(FPayDate);
    s.ParamByName(QStringLiteral("BETRAG")).SetAsFloat(P.ToPay);
    s.ParamByName(QStringLiteral("VERW_ZWECK")).SetAsString(doc.FieldByName(QStringLiteral("ZWECK")).AsString());
    s.ParamByName(QStringLiteral("ERSTELLT_NAME")).SetAsString(FDM.Clients->Settings.ActiveUserName);
    s.ParamByName(QStringLiteral("MA_ID")).SetAsInteger(FDM.Clients->Settings.ActiveUserId);
    s.ParamByName(QStringLiteral("WAEHRUNG")).SetAsString(FDM.Clients->Settings.AnchorCurrency);
    s.ParamByName(QStringLiteral("SKONTO_PROZ")).SetAsFloat(P.DiscountPercent);
    s.ParamByName(QStringLiteral("SKONTO_BETRAG")).SetAsFloat(P.Discount);
    s.ParamByName(QStringLiteral("ZAHLART")).SetAsInteger(P.PaymentId);
    s.ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(P.CashNumber);
    s.ParamByName(QStringLiteral("ZAHLBELEG")).SetAsString(FRecordNumber);
    s.ParamByName(QStringLiteral("ZAHLART_NAME")).SetAsString(FPayName);
    s.ParamByName(QStringLiteral("GEGEBEN")).SetAsFloat(P.Payed);
    s.Execute();
    FLastInsertId = qint32(s.LastInsertId());
}

// 8. and 9. the RKSV signature of the payment (refused: the row goes with the rollback)
void TKIVOKasse::PaySignature(TPayment &P)
{
    bool sigFail = false;
    if (P.IsUseRKSV && !Signieren(FLastInsertId, P.Quelle, FRecordNumber.toLatin1(), P.Now, 0, 0, 0, P.ToPay, false,
                                  ntNormal, sigFail))
        throw db::Abort{};
    if (sigFail) {
        db::Sql &s = *FUniSQL;
        setSql(s, kPaymentSigFailSql);
        s.ParamByName(QStringLiteral("ID")).SetAsInteger(FLastInsertId);
        s.Execute();
    }
}

// 10. open items and the TSE data
void TKIVOKasse::PayOpenItems(TPayment &P)
{
    db::Query &doc = *FQuery;
    const auto docF = [&](const char *n) { return doc.FieldByName(QString::fromLatin1(n)).AsFloat(); };
    updateOpenItems(*this, P.Quelle);
    FTSEDaten.MwStSatz = {docF("MWST_0"), docF("MWST_1"), docF("MWST_2"), docF("MWST_3")};
    const double sign = P.Quelle == quEinkauf ? -1 : 1;
    FTSEDaten.Brutto = {sign * docF("BSUMME_0"), sign * docF("BSUMME_1"), sign * docF("BSUMME_2"),
                        sign * docF("BSUMME_3"),
                        (P.Quelle == quGutschrift || P.Quelle == quEinkauf) ? -P.Payed : P.Payed};
}

bool TKIVOKasse::PayInvoice(qint32 RecordId, qint32 PaymentId, qint32 CashNumber, double ToPay, double Payed,
                            double Discount, bool IsUseRKSV)
{
    // 1. the account the payment books to; without a positive one nothing is written and no TSE finish runs
    FPaymentId = PaymentId;
    try {
        GetCashAccount();
    } catch (const EKIVOException &e) {
        FErrorInfo = e.message();
        return false;
    }
    TPayment p{RecordId, PaymentId, CashNumber, ToPay, Payed, Discount, IsUseRKSV, QDateTime::currentDateTime()};
    p.Now.setTime(QTime(p.Now.time().hour(), p.Now.time().minute(), p.Now.time().second()));
    if (FBankAccount <= 0)
        return false;

    FLastInsertId = -1;
    TKasseOperation op;
    op.Steps = {{QString(), [&] { PayReadDocument(p); }},
                {QString(), [&] { PayNumberAndRow(p); }},
                {QString(), [&] { PaySignature(p); }},
                {QString(), [&] { PayOpenItems(p); }}};
    op.ShowFailure = [&](const TKasseOperation &o) {
        qCWarning(lcKasse).noquote() << "document payment failed:" << o.Error;
        FErrorInfo = o.Error;
    };
    // 11. the TSE finish of the document's transaction, with the outcome
    op.FinishTSE = [&](const TKasseOperation &o) {
        FDM.FinishTransaction(RecordId, p.Quelle, PaymentId, FTSEDaten, o.Error, ptBeleg,
                              o.Committed ? FLastInsertId : -1);
    };
    if (RunOperation(op))
        return true;
    FLastInsertId = -1;
    return false;
}

// ---- CancelPayment ----------------------------------------------------------------------------------------------

// What the steps of a payment's reversal share: the reversed payment with its document (read by the first step).
struct TKIVOKasse::TReversal
{
    qint32 PayId;
    qint32 CashNumber;
    bool IsUseRKSV;
    qint32 Quelle = 0;
    qint32 DocumentId = 0;
    qint32 Zahlart = 0;
    qint32 NewId = -1;
    QDateTime Now{};
    double Pay(const char *Name) const { return Payment->FieldByName(QString::fromLatin1(Name)).AsFloat(); }
    db::Query *Payment = nullptr;
};

// 2. the payment, not reversed yet (none: nothing is written); 3. its document, kind and method
void TKIVOKasse::ReverseReadPayment(TReversal &R)
{
    db::Query &pay = *FQuery;
    setSql(pay, kPaymentSql);
    pay.ParamByName(QStringLiteral("ZID")).SetAsInteger(R.PayId);
    pay.Open();
    if (pay.RecordCount() != 1)
        throw db::Abort{};
    R.Payment = &pay;
    R.Quelle = pay.FieldByName(QStringLiteral("QUELLE")).AsInteger();
    R.DocumentId = pay.FieldByName(QStringLiteral("REC_ID")).AsInteger();
    R.Zahlart = pay.FieldByName(QStringLiteral("ZAHLART")).AsInteger();
}

// 4. the number of the reversing document; 5. the reversing row
void TKIVOKasse::ReverseNumberAndRow(TReversal &R)
{
    db::Query &pay = *R.Payment;
    FRecordNumber = drawPaymentNumber(FDM, R.IsUseRKSV, FRecordId);
    R.Now = QDateTime::currentDateTime();
    const QDateTime &now = R.Now;
    db::Sql &s = *FUniSQL;
    setSql(s, kReversingPaymentSql);
    for (const char *n : {"FIBU_KTO",      "FIBU_GEGENKTO",
                          "ADDR_ID",       "QUELLE",
                          "ZAHLART",       "ART",
                          "AUSZUG",        "UW_NUM",
                          "VALUTA",        "BELEGNUM",
                          "SKONTO_PROZ",   "WAEHRUNG",
                          "PRIMANOTA",     "TEXTSCHLUESSEL",
                          "BEMERKUNG",     "PARTNER_NAME1",
                          "PARTNER_NAME2", "PARTNER_KTO",
                          "PARTNER_BLZ",   "PARTNER_IBAN",
                          "PARTNER_SWIFT", "PARTNER_SEPA_MANDAT_ID",
                          "ZAHLART_NAME",  "Z_ID"}) {
        const db::Field &f = pay.FieldByName(QString::fromLatin1(n));
        db::Param &p = s.ParamByName(QString::fromLatin1(n));
        p.Clear();
        p.SetDataType(f.DataType());
        if (!f.IsNull())
            p.SetValue(f.Value()).SetDataType(f.DataType());
    }
    s.ParamByName(QStringLiteral("MA_ID")).SetAsInteger(FDM.Clients->Settings.ActiveUserId);
    s.ParamByName(QStringLiteral("ERSTELLT_NAME")).SetAsString(FDM.Clients->Settings.ActiveUserName);
    s.ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(R.DocumentId);
    s.ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(R.CashNumber);
    s.ParamByName(QStringLiteral("KA_ID")).SetAsInteger(-1);
    s.ParamByName(QStringLiteral("DATUM")).SetAsDateTime(now);
    s.ParamByName(QStringLiteral("ERSTELLT_AM")).SetAsDateTime(now);
    s.ParamByName(QStringLiteral("BETRAG")).SetAsFloat(-R.Pay("BETRAG"));
    s.ParamByName(QStringLiteral("SKONTO_BETRAG")).SetAsFloat(-R.Pay("SKONTO_BETRAG"));
    s.ParamByName(QStringLiteral("GEGEBEN")).SetAsFloat(-R.Pay("GEGEBEN"));
    s.ParamByName(QStringLiteral("VERW_ZWECK"))
        .SetAsString(pay.FieldByName(QStringLiteral("VERW_ZWECK")).AsString() + QStringLiteral(" -Storno-"));
    s.ParamByName(QStringLiteral("GEBUCHT")).SetAsString(QStringLiteral("Y"));
    s.ParamByName(QStringLiteral("ZAHLBELEG")).SetAsString(FRecordNumber);
    s.ParamByName(QStringLiteral("STORNO")).SetAsInteger(2);
    s.ParamByName(QStringLiteral("STORNOGRUND")).SetAsString(kReversalReason);
    s.ParamByName(QStringLiteral("SIG_AUSGEFALLEN")).SetAsString(QStringLiteral("N"));
    s.ParamByName(QStringLiteral("BEREINIGT")).SetAsString(QStringLiteral("N"));
    s.ParamByName(QStringLiteral("GV_TYP")).SetAsString(QString());
    s.ParamByName(QStringLiteral("UST_ID")).SetAsInteger(-1);
    s.ParamByName(QStringLiteral("REFERENZ_ID")).SetAsInteger(R.PayId);
    s.Execute();
    R.NewId = qint32(s.LastInsertId());
}

// 6. and 7. the signature signs the amount the reversed payment recorded, negated (refused: the row goes with the
// rollback); 8. the TSE data
void TKIVOKasse::ReverseSignature(TReversal &R)
{
    bool sigFail = false;
    if (R.IsUseRKSV && !Signieren(R.NewId, R.Quelle, FRecordNumber.toLatin1(), R.Now, 0, 0, 0, -R.Pay("BETRAG"), false,
                                  ntNormal, sigFail))
        throw db::Abort{};
    if (sigFail) {
        db::Sql &s = *FUniSQL;
        setSql(s, kPaymentSigFailSql);
        s.ParamByName(QStringLiteral("ID")).SetAsInteger(R.NewId);
        s.Execute();
    }
    FTSEDaten.MwStSatz = {R.Pay("MWST_0"), R.Pay("MWST_1"), R.Pay("MWST_2"), R.Pay("MWST_3")};
    FTSEDaten.Brutto = {R.Pay("BSUMME_0"), R.Pay("BSUMME_1"), R.Pay("BSUMME_2"), R.Pay("BSUMME_3"), R.Pay("BSUMME")};
}

// 9. the reversed row, claimed
void TKIVOKasse::ReverseClaimPayment(TReversal &R)
{
    db::Sql &s = *FUniSQL;
    setSql(s, kMarkReversedSql);
    s.ParamByName(QStringLiteral("REF")).SetAsInteger(R.NewId);
    s.ParamByName(QStringLiteral("GRUND")).SetAsString(kReversalReason);
    s.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(R.PayId);
    s.Execute();
    if (s.RowsAffected() != 1)
        throw db::DbError(QString::fromUtf8("Die Zahlung ist bereits storniert!"));
}

// 10. the open items, once the reversed row no longer counts as paid; 11. the document's paid state
void TKIVOKasse::ReverseOpenItems(TReversal &R)
{
    updateOpenItems(*this, R.Quelle);
    SetPaidState(R.DocumentId);
}

qint32 TKIVOKasse::CancelPayment(qint32 PayId, qint32 CashNumber, bool IsUseRKSV)
{
    if (PayId < 1)
        return -1;
    TReversal r{PayId, CashNumber, IsUseRKSV};
    TKasseOperation op;
    op.Steps = {{QString(), [&] { ReverseReadPayment(r); }},
                {QString(), [&] { ReverseNumberAndRow(r); }},
                {QString(), [&] { ReverseSignature(r); }},
                {QString(), [&] { ReverseClaimPayment(r); }},
                {QString(), [&] { ReverseOpenItems(r); }}};
    // 12. the reversal's TSE transaction, started once its rows are committed, and its finish with the outcome (a
    // payment not found finishes as document 0 of kind 0)
    op.AfterCommit = [&](const TKasseOperation &) { FDM.StartTransaction(qint8(r.Quelle), r.DocumentId); };
    op.ShowFailure = [&](const TKasseOperation &o) {
        ShowErrorBox(QStringLiteral("Fehler beim Erstellen des Stornobeleges!") + u'\n' + o.Error);
    };
    op.FinishTSE = [&](const TKasseOperation &o) {
        FDM.FinishTransaction(r.DocumentId, r.Quelle, r.Zahlart, FTSEDaten,
                              o.Error.isEmpty() ? QString() : QStringLiteral("Fehler Zahlungsstorno: ") + o.Error,
                              ptBeleg, o.Committed ? r.NewId : -1);
    };
    return RunOperation(op) ? r.NewId : -1;
}

// ---- SetPaidState and the open items ------------------------------------------------------------------------------

void TKIVOKasse::SetPaidState(qint32 JournalId)
{
    db::Query &q = *FProcedureQuery;
    setSql(q, kPaidCountSql);
    q.ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(JournalId);
    q.Open();
    const qint64 count = q.IsEmpty() ? 0 : q.FieldByName(QStringLiteral("ANZ")).AsLargeInt();
    q.Close();
    db::Sql s(&Connection());
    setSql(s, kPaidStateSql);
    s.ParamByName(QStringLiteral("STADIUM")).SetAsInteger(count <= 0 ? stGebucht : stTeilzahlung);
    s.ParamByName(QStringLiteral("BEZAHLT")).SetAsString(QStringLiteral("Y"));
    s.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(JournalId);
    s.Execute();
}

void TKIVOKasse::UpdateOpenInvoice()
{
    db::Transaction tx(Connection());
    for (const char *text : kOpenInvoiceSql)
        Connection().ExecSQL(QString::fromUtf8(text));
    tx.Commit();
}

void TKIVOKasse::UpdateOpenPurchase()
{
    db::Transaction tx(Connection());
    for (const char *text : kOpenPurchaseSql)
        Connection().ExecSQL(QString::fromUtf8(text));
    tx.Commit();
}

} // namespace kivo
