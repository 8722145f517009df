// TKIVOClosing: the object, the step family (source query, one INSERT per closing row, the failure message), the
// chain in its fixed order inside one unit of work, the header row and the marking steps.
#include "office/closing/kivoclosing.h"

#include "core/corelog.h"
#include "core/tillsettings.h"
#include "ui/tools/kivo_tools.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"

namespace kivo {

namespace {

const char *const kInsertClosing =
    "INSERT INTO KASSE_ABSCHLUSS (KASSEN_ID, MA_ID, LFD_NUMMER, DATUM, ERSTELLT_NAME) VALUES (:KASSEN_ID, :MA_ID, "
    ":LFD_NUMMER, :DATUM, :ERSTELLT_NAME)";

const char *const kInsertRow =
    "INSERT INTO KASSE_ABSCHLUSS_POS (ABSCHLUSS_ID, QUELLE, SUB_QUELLE, BELEG_VON, BELEG_BIS, DATUM_VON, DATUM_BIS, "
    "ZAEHLER, MWST_0, MWST_1, MWST_2, MWST_3, AT_MWST, NSUMME_0, NSUMME_1, NSUMME_2, NSUMME_3, NSUMME, MSUMME_0, "
    "MSUMME_1, MSUMME_2, MSUMME_3, MSUMME, BSUMME_0, BSUMME_1, BSUMME_2, BSUMME_3, BSUMME, ATSUMME, ATMSUMME, "
    "WAEHRUNG, ZAHLART, ZAHLART_TEXT, ZAHLSUMME, WARENGRUPPE, WARENGRUPPE_TEXT, MA_ID, MA_TEXT, STEUER_CODE) VALUES "
    "(:ABSCHLUSS_ID, :QUELLE, :SUB_QUELLE, :BELEG_VON, :BELEG_BIS, :DATUM_VON, :DATUM_BIS, :ZAEHLER, :MWST_0, "
    ":MWST_1, :MWST_2, :MWST_3, :AT_MWST, :NSUMME_0, :NSUMME_1, :NSUMME_2, :NSUMME_3, :NSUMME, :MSUMME_0, :MSUMME_1, "
    ":MSUMME_2, :MSUMME_3, :MSUMME, :BSUMME_0, :BSUMME_1, :BSUMME_2, :BSUMME_3, :BSUMME, :ATSUMME, :ATMSUMME, "
    ":WAEHRUNG, :ZAHLART, :ZAHLART_TEXT, :ZAHLSUMME, :WARENGRUPPE, :WARENGRUPPE_TEXT, :MA_ID, :MA_TEXT, :STEUER_CODE)";

const char *const kPaymentTexts = "SELECT REC_ID, NAME FROM ZAHLUNGSARTEN";

const char *const kMarkManualBookings =
    "UPDATE ZAHLUNGEN SET KA_ID=:KA_ID WHERE QUELLE=99 AND STORNO=0 AND FIBU_KTO=:FIBU_KTO AND KA_ID=-1 AND "
    "KASSEN_ID=:KASSEN_ID AND ";
const char *const kMarkInvoicePayments =
    "UPDATE ZAHLUNGEN Z INNER JOIN JOURNAL J ON J.REC_ID=Z.JOURNAL_ID SET Z.KA_ID=:KA_ID WHERE J.QUELLE IN (3,4,5) "
    "AND J.QUELLE_SUB<>2 AND J.BEZAHLT_KASSE='Y' AND Z.KA_ID=-1 AND Z.KASSEN_ID=:KASSEN_ID AND ";
const char *const kMarkCashCount = "UPDATE KASSE_PROTOKOLL SET KA_ID=:KA_ID WHERE REC_ID=:REC_ID";

// The receipts and documents a closing takes (MarkReceipts).
const char *const kTakenReceipts =
    "QUELLE IN (3,4,5) AND (QUELLE_SUB=2 OR (QUELLE_SUB<2 AND BEZAHLT_KASSE='Y')) AND POS_TA_ID=-1 AND "
    "KASSEN_ID=:KASSEN_ID AND ";
const char *const kCashReceipts = " AND ZAHLART=1 AND BEZAHLT_KASSE='N' AND STADIUM NOT IN (120,127)";
const char *const kReceiptOrder = " ORDER BY KBDATUM, ZAHLART, WAEHRUNG, LENGTH(VRENUM), VRENUM";
const char *const kReceiptOrderDesc =
    " ORDER BY KBDATUM DESC, ZAHLART DESC, WAEHRUNG DESC, LENGTH(VRENUM) DESC, VRENUM DESC";
const char *const kInsertTakings =
    "INSERT INTO ZAHLUNGEN (FIBU_KTO, FIBU_GEGENKTO, QUELLE, JOURNAL_ID, BELEGNUM, DATUM, BETRAG, VERW_ZWECK, "
    "ERSTELLT_AM, ERSTELLT_NAME, WAEHRUNG, MA_ID, GEBUCHT, KASSEN_ID, KA_ID) VALUES (:FIBU_KTO, -1, 13, -1, "
    "'diverse', :DATUM, :BETRAG, :VERW_ZWECK, :ERSTELLT_AM, :ERSTELLT_NAME, :WAEHRUNG, :MA_ID, 'Y', :KASSEN_ID, "
    ":KA_ID)";

QString sqlText(const char *Text)
{
    return QString::fromUtf8(Text);
}

double round2(double Value)
{
    return tools::RoundDecimals(Value, 2);
}

} // namespace

double NetFromGross(double Rate, double Amount)
{
    if (Rate > 0)
        return Amount / (Rate + 100.0) * 100.0;
    return Amount;
}

TKIVOClosing::TKIVOClosing(TDM1 &DataModule)
    : FDM(DataModule), FQuery(DataModule.GetQuery()), FUniSql(DataModule.GetUniSql()),
      FKasse(std::make_unique<TKIVOKasse>(&DataModule))
{
    if (FDM.Clients && FDM.Connection.Connected())
        FCashAccount = TTillSettings::ReadBackOffice(*FDM.Clients, tillkeys::KASSE_KTO);
    if (FDM.frmSettings)
        FCashRegisterNumber = FDM.frmSettings->CashRegisterNumber.toInt();
}

TKIVOClosing::~TKIVOClosing() = default;

QDateTime TKIVOClosing::Now() const
{
    return FDM.Clock ? FDM.Clock() : QDateTime::currentDateTime();
}

// ---- the chain ------------------------------------------------------------------------------------------------------

bool TKIVOClosing::RunClosing()
{
    using Step = bool (TKIVOClosing::*)();
    struct Entry
    {
        Step step;
        bool germanOnly;
    };
    static const Entry kChain[] = {
        {&TKIVOClosing::InsertClosing, false},
        {&TKIVOClosing::InsertSales, false},
        {&TKIVOClosing::InsertInvoiceSales, false},
        {&TKIVOClosing::InsertCancellations, false},
        {&TKIVOClosing::InsertAborts, false},
        {&TKIVOClosing::InsertTraining, false},
        {&TKIVOClosing::InsertTransfers, false},
        {&TKIVOClosing::InsertInvoiceCancellations, false},
        {&TKIVOClosing::InsertPayments, false},
        {&TKIVOClosing::InsertInvoicePayments, false},
        {&TKIVOClosing::InsertCancelledPayments, false},
        {&TKIVOClosing::InsertCancelledInvoicePayments, false},
        {&TKIVOClosing::InsertProductGroups, false},
        {&TKIVOClosing::InsertInvoiceProductGroups, false},
        {&TKIVOClosing::InsertEmployees, false},
        {&TKIVOClosing::InsertInvoiceEmployees, false},
        {&TKIVOClosing::InsertManualBookings, false},
        {&TKIVOClosing::InsertOpeningBalance, false},
        {&TKIVOClosing::InsertParkedReceipts, true},
        {&TKIVOClosing::InsertTSEMasterData, true},
        {&TKIVOClosing::UpdateTSEData, true},
        {&TKIVOClosing::InsertTurnover, true},
        {&TKIVOClosing::InsertReceivables, true},
        {&TKIVOClosing::InsertDiscounts, true},
        {&TKIVOClosing::InsertCashMovements, true},
        {&TKIVOClosing::InsertPaymentTotals, true},
        {&TKIVOClosing::MarkTSELog, true},
        {&TKIVOClosing::MarkNoVatAssignment, true},
        {&TKIVOClosing::MarkManualBookings, false},
        {&TKIVOClosing::MarkInvoicePayments, false},
        {&TKIVOClosing::InsertCashCount, false},
        {&TKIVOClosing::MarkCashCount, false},
        {&TKIVOClosing::InsertTotals, false},
        {&TKIVOClosing::InsertCashTotals, false},
        {&TKIVOClosing::MarkReceipts, false},
        {&TKIVOClosing::InsertCashBalance, false},
    };

    // what this till keeps on the workstation and the TSE transactions a lost session or a killed till left open
    // are settled before the closing reads TSE_LOG
    if (FDM.FiscalCountry() == u"DE")
        FDM.ReconcileTSE();
    ResetSums();
    FStarted = Now();
    FPaymentTextsRead = false;
    const bool german = FDM.FiscalCountry() == u"DE";
    bool ok = true;
    {
        struct CloseSource
        {
            db::Query &q;
            ~CloseSource() { q.Close(); }
        } closeSource{*FQuery};
        db::Transaction tx(FDM.Connection);
        try {
            for (const Entry &e : kChain) {
                if (e.germanOnly && !german)
                    continue;
                if (!(this->*e.step)()) {
                    ok = false;
                    break;
                }
            }
            if (ok)
                tx.Commit();
            else
                tx.Rollback();
        } catch (...) {
            // a source that cannot be read ends the run; the unit of work is rolled back on the way out
            FLastInsertId = -1;
            FRecordNumber.clear();
            throw;
        }
    }
    if (!ok) {
        // Nothing of the closing stays: the page may run it again under a new closing id.
        FLastInsertId = -1;
        FRecordNumber.clear();
        return false;
    }
    if (german && Export && !Export->ExportAfterClosing(FLastInsertId, FTSE))
        qCWarning(lcCore) << "the export after closing" << FLastInsertId << "did not complete";
    return true;
}

bool TKIVOClosing::ResetSums()
{
    FSumme = TKasseSumme();
    FTSE.Z_SE_Zahlungen = FTSE.Z_SE_Barzahlungen = 0;
    FTSE.StartId = FTSE.EndeId = 0;
    FLastInsertId = -1;
    return true;
}

bool TKIVOClosing::InsertClosing()
{
    try {
        FRecordNumber = QString::number(
            FDM.Clients->IncrementNumberRange(FCashRegisterNumber, QStringLiteral("POS\\REPORTNUMBER"), -1));
        db::Sql &s = *FUniSql;
        s.SQL().SetText(sqlText(kInsertClosing));
        s.ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(FCashRegisterNumber);
        s.ParamByName(QStringLiteral("MA_ID")).SetAsInteger(FDM.Clients->Settings.ActiveUserId);
        s.ParamByName(QStringLiteral("LFD_NUMMER")).SetAsString(FRecordNumber);
        s.ParamByName(QStringLiteral("DATUM")).SetAsDateTime(FStarted);
        s.ParamByName(QStringLiteral("ERSTELLT_NAME")).SetAsString(FDM.Clients->Settings.ActiveUserName);
        s.Execute();
        FLastInsertId = qint32(s.LastInsertId());
    } catch (const db::DbError &e) {
        ShowError(QStringLiteral("Fehler beim Anlegen des Kassenabschluss:") + e.message());
        return false;
    }
    return true;
}

// ---- the step family ------------------------------------------------------------------------------------------------

QString TKIVOClosing::Period(const QString &Column) const
{
    if (FHasBookInOldYear)
        return Column + QStringLiteral(" >= :PERIODE_VON AND ") + Column + QStringLiteral(" < :PERIODE_BIS");
    return Column + QStringLiteral(" >= :PERIODE_VON");
}

namespace {

// From the first moment of the year; with an old year up to the first moment of the next.
template <class Statement> void bindPeriod(Statement &S, bool OldYear, int Year, bool HasUpper)
{
    const QDateTime from(QDate(Year, 1, 1), QTime(0, 0));
    S.ParamByName(QStringLiteral("PERIODE_VON")).SetAsDateTime(from);
    if (OldYear && HasUpper)
        S.ParamByName(QStringLiteral("PERIODE_BIS")).SetAsDateTime(from.addYears(1));
}

} // namespace

void TKIVOClosing::BindPeriod(db::Query &Q)
{
    if (!Q.FindParam(QStringLiteral("PERIODE_VON")))
        return;
    const int year = FHasBookInOldYear ? FToDate.date().year() : Now().date().year();
    bindPeriod(Q, FHasBookInOldYear, year, Q.FindParam(QStringLiteral("PERIODE_BIS")) != nullptr);
}

db::Query &TKIVOClosing::Source(const QString &Sql)
{
    db::Query &q = *FQuery;
    q.Close();
    q.SQL().SetText(Sql);
    if (q.FindParam(QStringLiteral("KASSEN_ID")))
        q.ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(FCashRegisterNumber);
    if (q.FindParam(QStringLiteral("FIBU_KTO")))
        q.ParamByName(QStringLiteral("FIBU_KTO")).SetAsInteger(FCashAccount);
    if (q.FindParam(QStringLiteral("ABSCHLUSS_ID")))
        q.ParamByName(QStringLiteral("ABSCHLUSS_ID")).SetAsInteger(FLastInsertId);
    BindPeriod(q);
    return q;
}

void TKIVOClosing::ShowError(const QString &Text)
{
    if (!FDM.frmDialog)
        qCWarning(lcCore).noquote() << Text;
    ShowMessageDialog(FDM.frmDialog, peError, Text);
}

bool TKIVOClosing::Exec(db::Sql &S, const QString &FailText)
{
    try {
        S.Execute();
    } catch (const db::DbError &e) {
        ShowError(FailText + e.message());
        return false;
    }
    return true;
}

void TKIVOClosing::WidenIds(qint64 Low, qint64 High)
{
    if (Low > 0 && (FTSE.StartId == 0 || FTSE.StartId > Low))
        FTSE.StartId = qint32(Low);
    if (High > 0 && (FTSE.EndeId == 0 || FTSE.EndeId < High))
        FTSE.EndeId = qint32(High);
}

QString TKIVOClosing::PaymentText(qint32 Zahlart)
{
    if (FDM.frmSettings && FDM.frmSettings->ChangePayCaption()) {
        if (Zahlart == -6)
            return QStringLiteral("Visa");
        if (Zahlart == 5)
            return QStringLiteral("Mastercard");
    }
    if (!FPaymentTextsRead) {
        FPaymentTexts.clear();
        db::Query q(&FDM.Connection);
        q.SQL().SetText(sqlText(kPaymentTexts));
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            FPaymentTexts.insert(q.Fields(0).AsInteger(), q.Fields(1).AsString());
        FPaymentTextsRead = true;
    }
    return FPaymentTexts.value(Zahlart);
}

void TKIVOClosing::AddSourceRow(KIVOCashierRecord &R, db::Query &Q, double Sign, bool CountRows)
{
    const auto field = [&](const char *Name) { return Q.FindField(QString::fromLatin1(Name)); };
    const auto add = [&](const char *Name, double &Target, double S) {
        if (const db::Field *f = field(Name))
            Target += S * f->AsFloat();
    };
    if (const db::Field *f = field("BELEG_VON"); f && !f->IsNull() && !f->AsString().isEmpty()) {
        const QString v = f->AsString();
        if (R.VON_BELEG.isEmpty() || v < R.VON_BELEG)
            R.VON_BELEG = v;
    }
    if (const db::Field *f = field("BELEG_BIS"); f && !f->IsNull() && !f->AsString().isEmpty()) {
        const QString v = f->AsString();
        if (R.BIS_BELEG.isEmpty() || v > R.BIS_BELEG)
            R.BIS_BELEG = v;
    }
    if (const db::Field *f = field("DATUM_VON"); f && !f->IsNull()) {
        const QDateTime v = f->AsDateTime();
        if (!R.DATUM_VON.isValid() || v < R.DATUM_VON)
            R.DATUM_VON = v;
    }
    if (const db::Field *f = field("DATUM_BIS"); f && !f->IsNull()) {
        const QDateTime v = f->AsDateTime();
        if (!R.DATUM_BIS.isValid() || v > R.DATUM_BIS)
            R.DATUM_BIS = v;
    }
    if (CountRows)
        ++R.ANZAHL;
    else if (const db::Field *f = field("ZAEHLER"))
        R.ANZAHL += qint64(tools::RoundDecimals(f->AsFloat(), 0));
    static const char *const kNet[] = {"NSUMME_0", "NSUMME_1", "NSUMME_2", "NSUMME_3"};
    static const char *const kTax[] = {"MSUMME_0", "MSUMME_1", "MSUMME_2", "MSUMME_3"};
    static const char *const kGross[] = {"BSUMME_0", "BSUMME_1", "BSUMME_2", "BSUMME_3"};
    static const char *const kRate[] = {"MWST_0", "MWST_1", "MWST_2", "MWST_3"};
    for (size_t j = 0; j < 4; ++j) {
        add(kNet[j], R.NSUMME_[j], Sign);
        add(kTax[j], R.MSUMME_[j], Sign);
        add(kGross[j], R.BSUMME_[j], Sign);
        if (const db::Field *f = field(kRate[j]))
            R.MWST[j] = f->AsFloat();
    }
    add("NSUMME", R.NSUMME, Sign);
    add("MSUMME", R.MSUMME, Sign);
    add("BSUMME", R.BSUMME, Sign);
    add("ATSUMME", R.ATSUMME, Sign);
    add("ATMSUMME", R.ATMSUMME, Sign);
    add("ZSUMME", R.ZSUMME_BAR, 1);
    if (const db::Field *f = field("AT_MWST"))
        R.AT_MWST = f->AsFloat();
    if (const db::Field *f = field("WAEHRUNG"))
        R.WAEHRUNG = f->AsString();
    if (const db::Field *f = field("ZAHLART")) {
        R.ZAHLART = f->AsInteger();
        R.ZAHLART_KURZ = PaymentText(R.ZAHLART);
    }
    if (const db::Field *f = field("WARENGRUPPE"))
        R.WARENGRUPPE = f->AsInteger();
    if (const db::Field *f = field("WARENGRUPPE_TEXT"))
        R.NAME = f->AsString();
    if (const db::Field *f = field("MA_ID"))
        R.MA_ID = f->AsInteger();
    if (const db::Field *f = field("MA_TEXT"))
        R.MA_TEXT = f->AsString();
}

bool TKIVOClosing::WriteRow(qint32 Quelle, qint32 SubQuelle, const KIVOCashierRecord &R, const QString &FailText)
{
    db::Sql &s = *FUniSql;
    s.SQL().SetText(sqlText(kInsertRow));
    const auto p = [&](const char *Name) -> db::Param & { return s.ParamByName(QString::fromLatin1(Name)); };
    const auto money = [&](const char *Name, double Value) { p(Name).SetAsFloat(round2(Value)); };
    const auto text = [&](const char *Name, const QString &Value) {
        if (Value.isEmpty())
            p(Name).SetAsString(QString()).Clear();
        else
            p(Name).SetAsString(Value);
    };
    const auto date = [&](const char *Name, const QDateTime &Value) {
        if (Value.isValid())
            p(Name).SetAsDateTime(Value);
        else
            p(Name).SetAsDateTime(QDateTime()).Clear();
    };
    p("ABSCHLUSS_ID").SetAsInteger(FLastInsertId);
    p("QUELLE").SetAsInteger(Quelle);
    p("SUB_QUELLE").SetAsInteger(SubQuelle);
    text("BELEG_VON", R.VON_BELEG);
    text("BELEG_BIS", R.BIS_BELEG);
    date("DATUM_VON", R.DATUM_VON);
    date("DATUM_BIS", R.DATUM_BIS);
    p("ZAEHLER").SetAsInteger(R.HasCount ? R.ANZAHL : 0);
    static const char *const kNet[] = {"NSUMME_0", "NSUMME_1", "NSUMME_2", "NSUMME_3"};
    static const char *const kTax[] = {"MSUMME_0", "MSUMME_1", "MSUMME_2", "MSUMME_3"};
    static const char *const kGross[] = {"BSUMME_0", "BSUMME_1", "BSUMME_2", "BSUMME_3"};
    static const char *const kRate[] = {"MWST_0", "MWST_1", "MWST_2", "MWST_3"};
    for (size_t j = 0; j < 4; ++j) {
        p(kRate[j]).SetAsFloat(R.MWST[j]);
        money(kNet[j], R.NSUMME_[j]);
        money(kTax[j], R.MSUMME_[j]);
        money(kGross[j], R.BSUMME_[j]);
    }
    p("AT_MWST").SetAsFloat(R.AT_MWST);
    money("NSUMME", R.NSUMME);
    money("MSUMME", R.MSUMME);
    money("BSUMME", R.BSUMME);
    money("ATSUMME", R.ATSUMME);
    money("ATMSUMME", R.ATMSUMME);
    text("WAEHRUNG", R.WAEHRUNG);
    p("ZAHLART").SetAsInteger(R.ZAHLART);
    text("ZAHLART_TEXT", R.ZAHLART_KURZ);
    money("ZAHLSUMME", R.ZSUMME_BAR);
    p("WARENGRUPPE").SetAsInteger(R.WARENGRUPPE);
    text("WARENGRUPPE_TEXT", R.NAME);
    p("MA_ID").SetAsInteger(R.MA_ID);
    text("MA_TEXT", R.MA_TEXT);
    p("STEUER_CODE").SetAsInteger(R.STEUER_CODE);
    return Exec(s, FailText);
}

// ---- marking steps --------------------------------------------------------------------------------------------------

bool TKIVOClosing::MarkManualBookings()
{
    db::Sql &s = *FUniSql;
    s.SQL().SetText(sqlText(kMarkManualBookings) + Period(QStringLiteral("DATUM")));
    s.ParamByName(QStringLiteral("KA_ID")).SetAsInteger(FLastInsertId);
    s.ParamByName(QStringLiteral("FIBU_KTO")).SetAsInteger(FCashAccount);
    s.ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(FCashRegisterNumber);
    bindPeriod(s, FHasBookInOldYear, FHasBookInOldYear ? FToDate.date().year() : Now().date().year(), true);
    return Exec(s, QStringLiteral("Fehler beim Aktualisieren der manuellen Kassenbuchungen:"));
}

bool TKIVOClosing::MarkInvoicePayments()
{
    // Payments are marked by their own date, the date by which the steps above counted them.
    db::Sql &s = *FUniSql;
    s.SQL().SetText(sqlText(kMarkInvoicePayments) + Period(QStringLiteral("Z.DATUM")));
    s.ParamByName(QStringLiteral("KA_ID")).SetAsInteger(FLastInsertId);
    s.ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(FCashRegisterNumber);
    bindPeriod(s, FHasBookInOldYear, FHasBookInOldYear ? FToDate.date().year() : Now().date().year(), true);
    return Exec(s, QStringLiteral("Fehler beim Aktualisieren der Kassenbuchungen (Rechnung/Einkauf/Gutschrift):"));
}

bool TKIVOClosing::MarkCashCount()
{
    if (FProtocolId == -1)
        return true;
    db::Sql &s = *FUniSql;
    s.SQL().SetText(sqlText(kMarkCashCount));
    s.ParamByName(QStringLiteral("KA_ID")).SetAsInteger(FLastInsertId);
    s.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(FProtocolId);
    return Exec(s, QStringLiteral("Fehler beim Aktualisieren der Kassenzählung:"));
}

bool TKIVOClosing::MarkReceipts()
{
    const QString taken = sqlText(kTakenReceipts) + Period(QStringLiteral("KBDATUM"));
    // the cash takings: count, sum and the first and last number in the order of the cash book text
    qint64 count = 0;
    double takings = 0;
    QString first, last;
    {
        db::Query &q = Source(QStringLiteral("SELECT COUNT(*) AS ANZAHL, SUM(BSUMME) AS SUMME FROM JOURNAL WHERE ") +
                              taken + sqlText(kCashReceipts));
        q.Open();
        count = q.FieldByName(QStringLiteral("ANZAHL")).AsInteger();
        takings = round2(q.FieldByName(QStringLiteral("SUMME")).AsFloat());
        if (count > 0) {
            for (const char *order : {kReceiptOrder, kReceiptOrderDesc}) {
                db::Query &n = Source(QStringLiteral("SELECT VRENUM FROM JOURNAL WHERE ") + taken +
                                      sqlText(kCashReceipts) + sqlText(order) + QStringLiteral(" LIMIT 1"));
                n.Open();
                (order == kReceiptOrder ? first : last) = n.Fields(0).AsString();
            }
        }
        FQuery->Close();
    }
    // every receipt and document taken, in one statement
    db::Sql &s = *FUniSql;
    s.SQL().SetText(QStringLiteral("UPDATE JOURNAL SET POS_TA_ID=:POS_TA_ID WHERE ") + taken);
    s.ParamByName(QStringLiteral("POS_TA_ID")).SetAsInteger(FLastInsertId);
    s.ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(FCashRegisterNumber);
    bindPeriod(s, FHasBookInOldYear, FHasBookInOldYear ? FToDate.date().year() : Now().date().year(), true);
    if (!Exec(s, QStringLiteral("Fehler beim Aktualisieren der Kassenbuchungen/Kassenabschluss:")))
        return false;
    if (count == 0)
        return true;

    const QDateTime now = Now();
    s.SQL().SetText(sqlText(kInsertTakings));
    s.ParamByName(QStringLiteral("FIBU_KTO")).SetAsInteger(FCashAccount);
    s.ParamByName(QStringLiteral("DATUM")).SetAsDateTime(FHasBookInOldYear ? FToDate : now);
    s.ParamByName(QStringLiteral("BETRAG")).SetAsFloat(takings);
    s.ParamByName(QStringLiteral("VERW_ZWECK"))
        .SetAsString(QStringLiteral("Kassenabschluss Bareinnahmen Kasse ") + QString::number(FCashRegisterNumber) +
                     QStringLiteral("\r\n") + QString::number(count) + QStringLiteral(" Belege: ") + first +
                     QStringLiteral(" bis ") + last);
    s.ParamByName(QStringLiteral("ERSTELLT_AM")).SetAsDateTime(now);
    s.ParamByName(QStringLiteral("ERSTELLT_NAME")).SetAsString(FDM.Clients->Settings.ActiveUser);
    s.ParamByName(QStringLiteral("WAEHRUNG")).SetAsString(FDM.Clients->Settings.AnchorCurrency);
    s.ParamByName(QStringLiteral("MA_ID")).SetAsInteger(FDM.Clients->Settings.ActiveUserId);
    s.ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(FCashRegisterNumber);
    s.ParamByName(QStringLiteral("KA_ID")).SetAsInteger(FLastInsertId);
    return Exec(s, QStringLiteral("Fehler beim Aktualisieren des Kassenbuches:"));
}

} // namespace kivo
