// TDM1: the current receipt's datasets. The header dataset qryJournal holds the till's open receipt (made when
// there is none), the line dataset qryItems its top-level lines; their events give new lines their defaults,
// check and price each posted line and compute its amounts. The header sums are in dm1_receipt_sums.cpp, the
// serial numbers of a line in dm1_serialnumbers.cpp.
#include "core/dm1.h"

#include "core/corelog.h"
#include "core/ikivomainwindow.h"
#include "core/kivoarticle.h"
#include "core/kivotax.h"
#include "core/lineamounts.h"
#include "core/tillsettings.h"

#include "platform/db/dberror.h"
#include "platform/rtl/floatformat.h"
#include "platform/rtl/format.h"
#include "ui/tools/kivo_tools.h"

#include <QDateTime>

#include <cmath>

namespace kivo {

namespace {

using tools::RoundAwayFromZero;
using tools::RoundDecimals;

// One row per price type and address of the article bound as :ARTICLE_ID, because the grouping
// covers PREIS_TYP and ADRESS_ID. The joins are outer joins, so an article without prices, stock
// totals, trade group or unit still yields a row, with NULL in those columns. The text is handed
// to the article object before it looks for a price.
const QString kPriceSql = QStringLiteral(
    "select W.NAME AS KATEGORIE_NAME, A.REC_ID,A.EK_PREIS,A.VK1,A.VK2,A.VK3,A.VK4,A.VK5,A.VK1B,A.VK2B,A.VK3B,A.VK4B,"
    "A.VK5B, AP.PREIS,AP.MENGE2,AP.PREIS2,AP.MENGE3,AP.PREIS3,AP.MENGE4,AP.PREIS4, AP.MENGE5,AP.PREIS5,A.MENGE_AKT,"
    "AB_EKBEST.SUM_MENGE as MENGE_BESTELLT, A.RABGRP_ID,AB_VKRE_EDI.SUM_MENGE as  MENGE_RESERVIERT, A.ALTTEIL_FLAG,"
    "A.NO_RABATT_FLAG,A.NO_PROVISION_FLAG,A.NO_BEZEDIT_FLAG,A.NO_VK_FLAG,A.NO_EK_FLAG,A.SN_FLAG,A.PROVIS_PROZ,"
    "A.STEUER_CODE,A.ERLOES_KTO,A.AUFW_KTO, A.FSK18_FLAG,A.ARTNUM,A.ERSATZ_ARTNUM,A.MATCHCODE,A.WARENGRUPPE,"
    "A.BARCODE,A.ARTIKELTYP,A.KAS_NAME,ME.BEZEICHNUNG as ME_EINHEIT,ME.ME_CODE,A.PR_EINHEIT,A.VPE,A.LAENGE,A.BREITE,"
    "A.HOEHE,A.GROESSE,A.DIMENSION,A.GEWICHT,A.INFO,A.KURZNAME,A.LANGNAME,A.FREITEXT,AP.PREIS_TYP,AP.ADRESS_ID,"
    "AP.BESTNUM ,0.00 as MENGE_LIEF, 0.00 as MENGE_SOLL, A.REC_ID as JID, W.NAME AS WARENGRUPPENNAME from ARTIKEL A "
    "left outer join WARENGRUPPEN W on A.WARENGRUPPE = W.ID left outer join ARTIKEL_PREIS AP on "
    "AP.ARTIKEL_ID=A.REC_ID left outer join ARTIKEL_BDATEN AB_EKBEST on AB_EKBEST.ARTIKEL_ID=A.REC_ID and "
    "AB_EKBEST.QUELLE=16 left outer join ARTIKEL_BDATEN AB_VKRE_EDI on AB_VKRE_EDI.ARTIKEL_ID=A.REC_ID and "
    "AB_VKRE_EDI.QUELLE=13 left outer JOIN MENGENEINHEIT ME on ME.REC_ID=A.ME_ID where A.REC_ID=:ARTICLE_ID group "
    "by A.REC_ID, AP.PREIS_TYP, AP.ADRESS_ID");

// Quantities and packing units in whole millionths: in binary floating point 2.1 / 0.3 is not 7, so whether a
// quantity is a multiple of its packing unit is decided on these integers. Quantities beyond a million million
// are taken as they are.
constexpr double kMillionth = 1e6;
// Keeps the scaled value inside 64 bits: 1e12 times 1e6 is 1e18, while a qint64 ends near 9.2e18.
constexpr double kMillionthsLimit = 1e12;

// Rounds to the nearest millionth, so 2.1 becomes 2100000 and 0.3 becomes 300000, and the
// remainder of the two is exactly 0. Beyond the limit the result is 0, which the caller's
// remainder test passes over both as a quantity and as a packing unit.
qint64 Millionths(double v)
{
    return std::fabs(v) < kMillionthsLimit ? std::llround(v * kMillionth) : 0;
}

// Divides by a million instead of multiplying by 0.000001, which has no exact binary form; 6300000
// thus comes back as the double nearest to 6.3.
double FromMillionths(qint64 v)
{
    return double(v) / kMillionth;
}

// A field of a dataset that may be closed or lack the column: 0 / empty then.
double headerFloat(const db::DataSet &ds, const QString &name)
{
    // A row being inserted counts as present although the dataset still reports itself empty, so a
    // new header can be read before its first post.
    if (!ds.Active() || (ds.IsEmpty() && ds.State() != db::DataSetState::Insert))
        return 0;
    const db::Field *f = ds.FindField(name);
    return f && !f->IsNull() ? f->AsFloat() : 0;
}

// Same conditions as headerFloat. An empty result does not tell a missing column from an empty
// value.
QString headerText(const db::DataSet &ds, const QString &name)
{
    if (!ds.Active() || (ds.IsEmpty() && ds.State() != db::DataSetState::Insert))
        return {};
    const db::Field *f = ds.FindField(name);
    return f ? f->AsString() : QString();
}

} // namespace

// The settings belong to the main window, which may not be there yet. The failure is a DbError so
// that it takes the same way as a failed statement: qryJournalAfterOpen, for one, catches it while
// making a receipt and shows its text.
TTillSettings &TDM1::Settings()
{
    TTillSettings *s = MainWindow ? MainWindow->frmSettings() : nullptr;
    if (!s)
        throw db::DbError(QStringLiteral("Die Einstellungen der Kasse sind nicht geladen."));
    return *s;
}

// This is the main window's one article object, shared by its users. Whoever calls this must set
// the article id first, as CheckStock and qryItemsBeforePost do, and must not rely on the id
// staying after other calls. Code that can do without an article asks the main window directly and
// tests for null.
TKIVOArticle &TDM1::Article()
{
    TKIVOArticle *a = MainWindow ? MainWindow->Article() : nullptr;
    if (!a)
        throw db::DbError(QStringLiteral("Das Artikelobjekt der Kasse fehlt."));
    return *a;
}

void TDM1::ShowError(const QString &Text)
{
    // Logged before the dialog opens, so the text is on record even while the message waits for an
    // answer.
    qCWarning(lcCore).noquote() << Text;
    ShowMessageDialog(frmDialog, peError, Text);
}

// Adds the calculated fields and connects the events of both datasets. It has to run before either
// is opened: the first open of the header already makes a missing receipt and opens the lines
// through these handlers.
void TDM1::SetupReceiptDatasets()
{
    qryJournal.AddCalculatedField(QStringLiteral("CALC_KUNDE"), db::FieldType::String, 400);
    qryJournal.SetFieldType(QStringLiteral("TERM_ID"), db::FieldType::LargeInt);
    qryJournal.SetFieldType(QStringLiteral("SOLL_STAGE"), db::FieldType::LargeInt);
    qryJournal.SetFieldType(QStringLiteral("SOLL_NTAGE"), db::FieldType::LargeInt);
    qryJournal.AfterOpen = [this](db::DataSet &) { qryJournalAfterOpen(); };
    qryJournal.AfterScroll = [this](db::DataSet &) { qryJournalAfterOpen(); };
    // The header uses one handler for open, scroll and post, so that handler has to cope with
    // being entered again while it posts a row of its own.
    qryJournal.BeforePost = [this](db::DataSet &) { qryJournalAfterOpen(); };
    qryJournal.OnCalcFields = [this](db::DataSet &) { qryJournalCalcFields(); };

    qryItems.AddCalculatedField(QStringLiteral("CALC_STEUERPROZ"), db::FieldType::Float);
    qryItems.AddCalculatedField(QStringLiteral("NSUMME"), db::FieldType::Float);
    qryItems.AddCalculatedField(QStringLiteral("CALC_GBRUTTO"), db::FieldType::Float);
    qryItems.AddCalculatedField(QStringLiteral("MWST"), db::FieldType::String, 10);
    // The formats are set at each open on the fields found then; a column missing from the result
    // is skipped.
    qryItems.AfterOpen = [this](db::DataSet &ds) {
        for (const char *n : {"EPREIS", "GPREIS", "NSUMME"})
            if (db::Field *f = ds.FindField(QString::fromUtf8(n)))
                f->SetDisplayFormat(QStringLiteral(",#0.00"));
        if (db::Field *f = ds.FindField(QStringLiteral("RABATT")))
            f->SetDisplayFormat(QStringLiteral(",#0.00#"));
        if (db::Field *f = ds.FindField(QStringLiteral("MWST")))
            f->SetDisplayLabel(QStringLiteral("MwSt."));
        // Brings the buttons in line with the freshly opened lines, also when the receipt has
        // none.
        qryItemsAfterScroll();
    };
    qryItems.AfterScroll = [this](db::DataSet &) { qryItemsAfterScroll(); };
    qryItems.BeforeInsert = [this](db::DataSet &) { qryItemsBeforeInsert(); };
    qryItems.BeforeEdit = [this](db::DataSet &) { qryItemsBeforeEdit(); };
    qryItems.BeforePost = [this](db::DataSet &) { qryItemsBeforePost(); };
    qryItems.AfterPost = [this](db::DataSet &) { qryItemsAfterPost(); };
    // A deleted line changes the receipt just as a posted one does, so both events share a
    // handler.
    qryItems.AfterDelete = [this](db::DataSet &) { qryItemsAfterPost(); };
    qryItems.BeforeDelete = [this](db::DataSet &) { qryItemsBeforeDelete(); };
    qryItems.OnCalcFields = [this](db::DataSet &) { qryItemsCalcFields(); };
    qryItems.OnNewRecord = [this](db::DataSet &) { qryItemsNewRecord(); };
}

// ---- header ---------------------------------------------------------------------------------------------------

void TDM1::AllocateJournal()
{
    // Fills the header row that the caller has just appended; it neither appends nor posts. If the
    // settings are missing this throws with the row still in insert state, and the caller cancels
    // it.
    TTillSettings &settings = Settings();
    const TKIVOSettings &user = Clients->Settings;
    auto set = [this](const char *name, const QVariant &v) {
        qryJournal.FieldByName(QString::fromUtf8(name)).SetValue(v);
    };
    // Must come before BRUTTO_FLAG is set below, which takes its value from GrossEnum.
    SetGrossEnum(QStringLiteral("Y"));
    // A till number that is not numeric becomes 0 here. The same value goes into TERM_ID and
    // KASSEN_ID.
    const qint64 till = settings.CashRegisterNumber.toLongLong();
    const QDateTime now = QDateTime::currentDateTime();
    set("MA_ID", user.ActiveUserId);
    set("ADDR_ID", -2);
    set("TERM_ID", till);
    set("KASSEN_ID", till);
    set("BRUTTO_FLAG", GrossEnum());
    set("MWST_FREI_FLAG", QStringLiteral("N"));
    set("QUELLE", 13);
    set("QUELLE_SUB", 2);
    for (const char *n : {"VLSNUM", "ATRNUM", "VRENUM", "KUN_NUM", "KUN_ANREDE", "KUN_STRASSE", "KUN_LAND", "KUN_PLZ",
                          "KUN_ORT", "KUN_NAME2", "KUN_NAME3", "KUN_ABTEILUNG"})
        set(n, QString());
    set("KUN_NAME1", QStringLiteral("Barverkauf"));
    for (const char *n : {"GEGENKONTO", "FOLGENR", "KM_STAND", "KFZ_ID", "VERTRETER_ID"})
        set(n, -1);
    set("RDATUM", now);
    set("ERSTELLT", now);
    for (const char *n : {"KOST_NETTO", "WERT_NETTO", "LOHN", "WARE", "TKOST", "NSUMME", "MSUMME", "BSUMME", "ATMSUMME",
                          "GLOBRABATT", "SOLL_SKONTO", "SOLL_RATBETR"})
        set(n, 0.0);
    set("WAEHRUNG", user.AnchorCurrency);
    set("PR_EBENE", Clients->GetRegValue(settings.CashRegisterMainKey, QStringLiteral("PREISEBENE"), qint32(5)));
    set("LIEFART", 0);
    set("SOLL_STAGE", 0);
    set("ZAHLART", 1);
    set("SOLL_NTAGE", 1);
    set("SOLL_RATEN", 1);
    set("ERST_NAME", user.ActiveUserName);
    // The four tax rates are copied into the header, and the lines take their rate from there by
    // STEUER_CODE. A receipt therefore keeps the rates it was made with when the user's table
    // changes later.
    for (int c = 0; c < 4; ++c)
        qryJournal.FieldByName(QStringLiteral("MWST_%1").arg(c)).SetAsFloat(user.VatTable[size_t(c)]);
    set("AT_MWST", KIVOTax ? KIVOTax->ExchangeTax() : 0.0);
    set("FIRMA_ID", GetCompanyId());
}

// Makes sure there is an open receipt and that the line dataset shows its lines. Runs after open,
// after scroll and before each post of the header, so everything in it must be harmless when
// repeated: a row is made only when there is none, and the lines are reopened only when the
// receipt has changed.
void TDM1::qryJournalAfterOpen()
{
    // H1.1: the till has no open receipt: make one
    if (qryJournal.IsEmpty()) {
        if (MainWindow)
            MainWindow->SetAgeRestriction(false);
        // Without this return the Post further down would come back here through BeforePost, find
        // the dataset still empty and append a second receipt.
        if (qryJournal.State() == db::DataSetState::Insert)
            return; // the before-post call of the row appended here
        try {
            if (qryJournal.Append()) {
                AllocateJournal();
                qryJournal.Post();
                // Read after the Post, since AllocateJournal gives the row no REC_ID; it is known
                // once the row is stored.
                SetJournalID(qryJournal.FieldByName(QStringLiteral("REC_ID")).AsInteger());
            }
        } catch (const db::DbError &e) {
            // A row left in insert state would make the next call return early at the test above,
            // and the till would stay without a receipt. The error is shown and not thrown on; the
            // steps below then open an empty line list.
            if (qryJournal.State() == db::DataSetState::Insert)
                qryJournal.Cancel();
            ShowError(QStringLiteral("Der neue Bon konnte nicht angelegt werden:<br>") + e.message());
        }
    }
    // H1.2: follow the header with the lines
    if (qryJournal.RecordCount() == 1) {
        const qint32 quelle = qryJournal.FieldByName(QStringLiteral("QUELLE")).AsInteger();
        // Passes true for a QUELLE from 3 to 5. A receipt made by AllocateJournal has 13 and
        // passes false.
        if (MainWindow)
            MainWindow->LockUnlock(quelle >= 3 && quelle <= 5);
        const qint32 id = qryJournal.FieldByName(QStringLiteral("REC_ID")).AsInteger();
        db::Param &p = qryItems.ParamByName(QStringLiteral("ID"));
        // Skips the reopening when the lines already belong to this header. This handler also runs
        // before each header post, and reopening there would lose the current line and repeat the
        // query.
        if (!(qryItems.Active() && p.Assigned() && !p.IsNull() && p.AsInteger() == id)) {
            qryItems.Close();
            // New lines take their JOURNAL_ID from this value, so it has to change together with
            // the parameter of the line query.
            SetJournalID(id);
            p.SetAsInteger(id);
            qryItems.Open();
            // Leaves the cursor on the line at the end of the list, which is the one the buttons
            // then refer to.
            qryItems.Last();
        }
    } else if (qryJournal.IsEmpty()) {
        // H1.3: no receipt even now: no lines
        SetJournalID(-1);
        qryItems.Close();
        qryItems.ParamByName(QStringLiteral("ID")).SetAsInteger(-1);
        qryItems.Open();
    }
    // H1.4
    if (MainWindow)
        MainWindow->SetCustomerText(qryJournal.IsEmpty() && qryJournal.State() != db::DataSetState::Insert
                                        ? QString()
                                        : qryJournal.FieldByName(QStringLiteral("CALC_KUNDE")).AsString());
}

void TDM1::qryJournalCalcFields()
{
    // runs for every field the header is given (a line's sums set a dozen)
    static const QString kNames[4] = {QStringLiteral("KUN_ANREDE"), QStringLiteral("KUN_NAME1"),
                                      QStringLiteral("KUN_NAME2"), QStringLiteral("KUN_NAME3")};
    static const QString kCustomer = QStringLiteral("CALC_KUNDE");
    QStringList parts;
    for (const QString &n : kNames)
        parts << qryJournal.FieldByName(n).AsString();
    // Empty parts still add their blanks to the joined text, and trimming takes away those at the
    // two ends. The header of a cash sale, with just KUN_NAME1 filled, gives exactly "Barverkauf";
    // an empty part between two filled ones leaves two blanks.
    qryJournal.FieldByName(kCustomer).SetAsString(parts.join(u' ').trimmed());
}

// ---- lines ----------------------------------------------------------------------------------------------------

void TDM1::qryItemsNewRecord()
{
    // Starts a line from the current header, which qryItemsBeforeInsert has just refreshed. A
    // header field that cannot be read gives 0 or an empty text instead of an error.
    db::DataSet &ds = qryItems;
    auto set = [&ds](const char *name, const QVariant &v) { ds.FieldByName(QString::fromUtf8(name)).SetValue(v); };
    set("JOURNAL_ID", JournalID());
    set("QUELLE", qint64(headerFloat(qryJournal, QStringLiteral("QUELLE"))));
    set("QUELLE_SUB", qint64(headerFloat(qryJournal, QStringLiteral("QUELLE_SUB"))));
    set("MENGE", 1.0);
    set("ADDR_ID", qint64(headerFloat(qryJournal, QStringLiteral("ADDR_ID"))));
    set("VRENUM", headerText(qryJournal, QStringLiteral("VRENUM")));
    set("GEBUCHT", QStringLiteral("N"));
    set("RABATT", 0.0);
    // one more than the highest position, so that a line deleted in the middle leaves no two lines on one place
    const int posField = ds.FieldByName(QStringLiteral("POSITION")).Index();
    qint64 highest = 0;
    // Reads the positions by row number, without moving the cursor off the line being made.
    // Positions 1, 2 and 4 give 5, where counting the lines would give 4 a second time; an empty
    // receipt starts at 1.
    for (int r = 0; r < ds.RecordCount(); ++r)
        highest = std::max(highest, ds.valueRef(r, posField).toLongLong());
    set("POSITION", highest + 1);
    set("VIEW_POS", QString::number(highest + 1));
}

void TDM1::qryItemsBeforeInsert()
{
    // A new line has no earlier quantity of its own in the receipt, so CheckStock has nothing to
    // subtract. Without the reset the value of the line edited last would be taken off.
    FItemQuantity = 0;
    if (qryJournal.Active())
        qryJournal.Refresh();
}

void TDM1::qryItemsBeforeEdit()
{
    // The quantity before the change. CheckStock subtracts it, because the receipt's total for the
    // article still contains it.
    FItemQuantity = qryItems.FieldByName(QStringLiteral("MENGE")).AsFloat();
}

// Works out the rate, the net and gross amounts and the rate's text from the line and its header.
// qryItemsBeforePost reads NSUMME and CALC_STEUERPROZ as set here, so its amounts depend on this
// handler having run for the latest quantity and price.
void TDM1::qryItemsCalcFields()
{
    // runs for every field a line is given: the rate's text is worked out once per rate
    static const QString kRateNames[4] = {QStringLiteral("MWST_0"), QStringLiteral("MWST_1"), QStringLiteral("MWST_2"),
                                          QStringLiteral("MWST_3")};
    // No rate is negative, so -1 makes the first taxed line build its text. The two statics must
    // change together.
    static double lastRate = -1;
    static QString lastRateText;
    db::DataSet &ds = qryItems;
    const qint64 code = ds.FieldByName(QStringLiteral("STEUER_CODE")).AsLargeInt();
    // The range check also guards the index into the four names: a code outside 0 to 3 counts as
    // rate 0.
    const double rate = code >= 0 && code <= 3 ? headerFloat(qryJournal, kRateNames[code]) : 0.0;
    ds.FieldByName(QStringLiteral("CALC_STEUERPROZ")).SetAsFloat(rate);
    const TLineAmounts amounts = LineAmounts(
        ds.FieldByName(QStringLiteral("MENGE")).AsFloat(), ds.FieldByName(QStringLiteral("EPREIS")).AsFloat(),
        ds.FieldByName(QStringLiteral("RABATT")).AsFloat(), ds.FieldByName(QStringLiteral("RABATT2")).AsFloat(), rate,
        headerText(qryJournal, QStringLiteral("BRUTTO_FLAG")) == u"Y");
    ds.FieldByName(QStringLiteral("NSUMME")).SetAsFloat(amounts.Net);
    ds.FieldByName(QStringLiteral("CALC_GBRUTTO")).SetAsFloat(amounts.Gross);
    if (headerText(qryJournal, QStringLiteral("MWST_FREI_FLAG")) == u"Y" || rate == 0) {
        ds.FieldByName(QStringLiteral("MWST")).SetAsString(QStringLiteral("-"));
        return;
    }
    // Lines of one rate usually follow each other, so the last text is enough of a cache. A rate
    // of 19 gives "19%", since the format drops unused decimals.
    if (rate != lastRate) {
        lastRateText = rtl::FormatFloat(QStringLiteral("0.##"), rate) + u'%';
        lastRate = rate;
    }
    ds.FieldByName(QStringLiteral("MWST")).SetAsString(lastRateText);
}

// Tells whether the line may be posted as far as stock goes; true lets it through. The setting's
// entries 1 and 2 compare with the stock, 3 and 4 with the stock less the reserved sales. Entries
// 1 and 3 let the user take the article anyway, 2 and 4 just tell and refuse.
bool TDM1::CheckStock()
{
    db::DataSet &ds = qryItems;
    const QString typ = ds.FieldByName(QStringLiteral("ARTIKELTYP")).AsString();
    if (DoNotCheck() || typ == u"L" || typ == u"K" || typ == u"T")
        return true;
    // a line without an article of its own (a trade-group line, a press-code magazine) moves no stock
    if (ds.FieldByName(QStringLiteral("ARTIKEL_ID")).AsInteger() < 0)
        return true;
    // Entry 0, no selection (-1) and values above 4 switch the check off.
    const int entry = Settings().Controls.cboCheckStock.ItemIndex;
    if (entry <= 0 || entry > 4)
        return true;
    TKIVOArticle &article = Article();
    const qint32 articleId = ds.FieldByName(QStringLiteral("ARTIKEL_ID")).AsInteger();
    article.SetArticleId(articleId);
    // Needs the article id set just before; the figures read through StockInfo below belong to
    // that article.
    article.SetStockInfo();
    double inReceipt = 0;
    Clients->GetJournalItemQuantity(qint32(headerFloat(qryJournal, QStringLiteral("REC_ID"))), articleId, inReceipt);
    const double menge = ds.FieldByName(QStringLiteral("MENGE")).AsFloat();
    // What the receipt would hold of the article after this post. With 3 pieces in it, changing a
    // line from 2 to 5 gives 5 + 3 - 2 = 6; a new line of 4 gives 4 + 3 - 0 = 7.
    const double wanted = menge + inReceipt - FItemQuantity;
    const TKIVOStockInfo &info = article.StockInfo();
    const double stock = entry <= 2 ? info.StockQuantity : info.StockQuantity - info.ReservedSaleQuantity;
    // Wanting exactly what is there is allowed: 6 wanted of 6 passes, 7 does not.
    if (!(wanted > stock))
        return true;
    QString text;
    switch (entry) {
    case 1:
        text =
            QStringLiteral(
                "Gewünschte Menge ist nicht mehr vorhanden!<br>Verfügbare Lagermenge : %f <br>Bereits in diesem Bon : "
                "%f <br>Gewünschte Menge : %f <br>") +
            QString::fromUtf8("<br>Artikel trotzdem übernehmen?");
        break;
    case 2:
        text = QString::fromUtf8("Gewünschte Menge ist nicht mehr vorhanden!<br>Verfügbare Lagerenge : %f <br>Bereits "
                                 "in diesem Bon : %f <br>Gewünschte Menge : %f <br>");
        break;
    default:
        text = QString::fromUtf8("Gewünschte Menge ist nicht mehr vorhanden!<br>Verfügbare Menge : %f <br>Bereits in "
                                 "diesem Bon : %f <br>Gewünschte Menge : %f <br>");
        if (entry == 3)
            text += QString::fromUtf8("<br>Artikel trotzdem übernehmen?");
        break;
    }
    // The values fill the three placeholders by position, so every text above must name stock,
    // receipt and wanted quantity in this order. The last one is the line's own quantity, not the
    // total that was compared.
    text = rtl::Format(text, {stock, inReceipt, menge});
    const bool question = entry == 1 || entry == 3;
    // With nobody to ask, the line is refused, even for the entries that would put a question.
    if (!frmDialog) {
        qCWarning(lcCore).noquote() << text;
        return false;
    }
    const TKIVOPosDialogResult answer = ShowMessageDialog(frmDialog, peInfo, text, question ? pdYesNo : pdOK);
    // For the entries that merely inform, the OK button must not count as consent, hence the test
    // of question first.
    return question && answer == prBtnOk;
}

// Checks and completes a line before it is stored. The order matters: the stock check may end the
// post, the packing unit may change the quantity, the price question may change EPREIS, and the
// amounts are computed from what these steps leave. The helper num reads the field anew at each
// call, so it sees those changes.
void TDM1::qryItemsBeforePost()
{
    db::DataSet &ds = qryItems;
    auto field = [&ds](const char *name) -> db::Field & { return ds.FieldByName(QString::fromUtf8(name)); };
    auto num = [&](const char *name) { return field(name).AsFloat(); };
    // A line of type T carries no amounts. Its figures are cleared and the handler ends here, so
    // no stock, price or factor step touches it.
    if (field("ARTIKELTYP").AsString() == u"T") {
        for (const char *n : {"MENGE", "PR_EINHEIT", "EPREIS", "GPREIS", "E_RGEWINN", "G_RGEWINN", "E_RABATT_BETRAG",
                              "G_RABATT_BETRAG", "RABATT", "GEWICHT", "CALC_FAKTOR", "EK_PREIS", "VPE"})
            field(n).SetAsFloat(0);
        field("ME_EINHEIT").SetAsString(QString());
        field("STEUER_CODE").SetAsInteger(0);
        field("WARENGRUPPE").SetAsInteger(-1);
        return;
    }
    // Lines with a number below -99 skip stock, packing unit, price and amounts and keep the
    // values they came with; their calculation factor is still set at the end.
    if (field("ARTIKEL_ID").AsInteger() >= -99) {
        const bool inserting = ds.State() == db::DataSetState::Insert;
        // An edited line reports the quantity it had before the edit. A new one has no earlier
        // value, so its own quantity is used.
        SetOldAmount(inserting ? num("MENGE") : field("MENGE").OldValue().toDouble());
        // A quantity of 0 gets its amounts set directly, because the per-piece values further down
        // divide by the quantity.
        if (num("MENGE") == 0) {
            for (const char *n : {"E_RGEWINN", "G_RGEWINN", "GPREIS", "E_RABATT_BETRAG", "G_RABATT_BETRAG"})
                field(n).SetAsFloat(0);
        } else {
            // stock
            if (!CheckStock()) {
                // The pending change is dropped before the exception ends the post, so the dataset
                // does not stay in edit or insert state with the refused line.
                ds.Cancel();
                throw db::Abort();
            }
            // packing unit, decided on the decimal values
            const qint64 vpe = Millionths(num("VPE"));
            const qint64 wanted = Millionths(num("MENGE"));
            // A packing unit of 0 means no check, and the test for it also keeps the remainder
            // from dividing by zero.
            if (vpe > 0 && wanted % vpe != 0) {
                const qint64 whole = wanted / vpe; // toward zero, as the whole part of MENGE / VPE
                // The first of three multiples offered as examples, at least one whole unit. For 7
                // pieces in units of 3, whole is 2 and f is 1, so the message names 3, 6 and 9.
                // For 1 piece in units of 6 it names 6, 12 and 18.
                const qint64 f = std::max<qint64>(1, whole - 1);
                QString text =
                    QStringLiteral("Die Menge muss gleich oder ein Vielfaches der Verpackungseinheit sein !\r\nz.B. ");
                for (qint64 k : {f, f + 1, f + 2})
                    text += rtl::FormatFloat(QStringLiteral(",#0.###"), FromMillionths(vpe * k)) + u' ';
                text += QStringLiteral(" ...");
                if (Dialog)
                    Dialog->Error(text);
                else
                    qCWarning(lcCore).noquote() << text;
                // Goes on with the next full unit instead of ending the post: 7 pieces in units of
                // 3 become 9. This happens whether the message was shown or just logged.
                field("MENGE").SetAsFloat(FromMillionths(vpe * (whole + 1)));
            }
            // price finding
            const bool cash = headerFloat(qryJournal, QStringLiteral("ADDR_ID")) < 1;
            const qint32 customer = cash ? -1 : qint32(headerFloat(qryJournal, QStringLiteral("ADDR_ID")));
            const qint32 level =
                cash ? Settings().PriceLevel() : qint32(headerFloat(qryJournal, QStringLiteral("PR_EBENE")));
            TKIVOArticle &article = Article();
            // Set again although CheckStock may have done so: that method returns early in several
            // cases and then leaves the shared article object on another article.
            article.SetArticleId(field("ARTIKEL_ID").AsInteger());
            article.SetSQL(kPriceSql);
            // The stored price is compared only for a line of type N while the main window's
            // FromBtn mark is set; other posts keep their EPREIS without a question.
            if (MainWindow && MainWindow->FromBtn() && field("ARTIKELTYP").AsString() == u"N") {
                double price = 0;
                if (article.GetPrice(customer, level, Gross(), num("MENGE"), price)) {
                    // Cleared once a price was found, so later posts do not ask again. When no
                    // price is found the mark stays set.
                    MainWindow->SetFromBtn(false);
                    const QString bez = field("BEZEICHNUNG").AsString();
                    // The text is added once; without the search a line going through here again
                    // would collect it twice.
                    if (article.IsActionPrice() && !bez.contains(article.SpecialItemSearchText()))
                        field("BEZEICHNUNG").SetAsString(bez + u' ' + article.SpecialItemText());
                    const double epreis = num("EPREIS");
                    // An EPREIS of 0 or less raises no question. Both prices are rounded first, so
                    // differences too small to show in them do not count.
                    if (epreis > 0 && RoundAwayFromZero(epreis) != RoundAwayFromZero(price)) {
                        const QString text =
                            QStringLiteral("Positionspreis ") + rtl::Format(QStringLiteral("%.2f"), {epreis}) +
                            QStringLiteral(" unterscheidet sich vom ") + QStringLiteral("Artikelpreis ") +
                            rtl::Format(QStringLiteral("%.2f"), {price}) + QStringLiteral("\r\n") +
                            QString::fromUtf8("Soll der Artikelpreis übernommen werden?");
                        // Answer 6 takes over the article's price. With another answer, or without
                        // a dialog, the line keeps its own.
                        if (Dialog && Dialog->Question(text) == 6)
                            field("EPREIS").SetAsFloat(price);
                    }
                }
            }
            // amounts
            const double menge = num("MENGE");
            const double epreis = num("EPREIS");
            // Profit is the net amount less the purchase price of the whole quantity. A net 20.00
            // for 4 pieces bought at 3.50 gives 6.00 for the line and 1.50 per piece.
            const double gRgewinn = RoundDecimals(num("NSUMME") - num("EK_PREIS") * menge, 2);
            field("G_RGEWINN").SetAsFloat(gRgewinn);
            field("E_RGEWINN").SetAsFloat(RoundDecimals(gRgewinn / menge, 2));
            const double prEinheit = num("PR_EINHEIT");
            double g = epreis * menge;
            // EPREIS may be the price of several pieces. At 12.00 per 100, a quantity of 250 gives
            // 3000 / 100 = 30.00. Units of 0 and 1 leave the product as it is.
            const bool perUnit = prEinheit > 0 && prEinheit != 1;
            if (perUnit)
                g = g / prEinheit;
            const double undiscounted = g;
            if (num("RABATT") != 0)
                g = g - num("RABATT") * g / 100;
            // The second discount applies to what the first one left: 30.00 less 10% is 27.00,
            // less 5% is 25.65, not the 25.50 that a single 15% would give. Rounding waits until
            // both are taken off.
            if (num("RABATT2") != 0)
                g = g - num("RABATT2") * g / 100;
            const double gpreis = RoundDecimals(g, 2);
            field("GPREIS").SetAsFloat(gpreis);
            // the discount is what the line would cost without it, in the same price unit as GPREIS
            const double gRabatt = RoundDecimals(undiscounted - gpreis, 2);
            field("G_RABATT_BETRAG").SetAsFloat(gRabatt);
            // Rounded by itself, so it need not multiply back to the line's discount: 4.35 on 250
            // pieces gives 0.02 per piece.
            field("E_RABATT_BETRAG").SetAsFloat(RoundDecimals(gRabatt / menge, 2));
        }
    }
    // calculation factor
    const double ek = num("EK_PREIS");
    if (ek != 0) {
        const double epreis = num("EPREIS");
        // The factor compares net with net, so a gross price is freed of its tax first: 11.90 at
        // 19% is 10.00, which with a purchase price of 4.00 gives 2.5.
        const double p = headerText(qryJournal, QStringLiteral("BRUTTO_FLAG")) == u"Y"
                             ? epreis / (num("CALC_STEUERPROZ") + 100) * 100
                             : epreis;
        field("CALC_FAKTOR").SetAsFloat(RoundDecimals(p / ek, 5));
    } else {
        // Without a purchase price there is nothing to divide by, and 0 stands for no factor.
        field("CALC_FAKTOR").SetAsFloat(0);
    }
}

// Brings the main window's controls in line with the current line. What depends on the article is
// worked out when the article changes, what depends on the line's status at each call. Does
// nothing without a main window.
void TDM1::qryItemsAfterScroll()
{
    if (!qryItems.Active() || !MainWindow)
        return;
    IKIVOMainWindow &w = *MainWindow;
    const bool withLines = qryItems.RecordCount() > 0;
    const db::Field *idField = qryItems.FindField(QStringLiteral("ARTIKEL_ID"));
    const qint32 articleId = idField ? idField->AsInteger() : 0;
    // Spares the article queries below while moving between lines of the same article. A control
    // that depends on more than the article therefore belongs after this block.
    if (articleId != FLastId) {
        FLastId = articleId;
        SetArticleDescription(qryItems.FieldByName(QStringLiteral("BEZEICHNUNG")).AsString());
        if (!w.IsInvoice())
            w.SetControlEnabled(TMainControl::btnDeleteLastItem, withLines);
        for (TMainControl c : {TMainControl::btnPay, TMainControl::miFinishReceipt, TMainControl::miFinishInvoice,
                               TMainControl::miDeleteLastPosition, TMainControl::btnBonAbbruch})
            w.SetControlEnabled(c, withLines);
        if (!w.IsInvoice()) {
            // The permission is asked only when there are lines to park.
            const bool park = withLines && Clients->CanOpenModul(10106, 0);
            w.SetControlEnabled(TMainControl::btnParkReceipt, park);
            w.SetControlEnabled(TMainControl::miParkReceipt, park);
        }
        TKIVOArticle *article = w.Article();
        if (article) {
            // Filled by the two calls below; only their return value is used here.
            qint32 parent = -1;
            if (w.SuppliesItem()) {
                const bool on = article->IsSpareSuppliesItem(articleId, QStringLiteral("ZUB"), parent);
                w.SetControlEnabled(TMainControl::btnSuppliesItem, on);
                w.SetControlEnabled(TMainControl::miSuppliesItem, on);
            }
            if (w.SpareItem()) {
                const bool on = article->IsSpareSuppliesItem(articleId, QStringLiteral("ERS"), parent);
                w.SetControlEnabled(TMainControl::btnSpareItem, on);
                w.SetControlEnabled(TMainControl::miSpareItem, on);
            }
            if (w.VariantItem()) {
                const bool on = article->GetVariantArticleId(articleId) > 0;
                w.SetControlEnabled(TMainControl::btnVariantItem, on);
                w.SetControlEnabled(TMainControl::miVariantItem, on);
            }
        }
    }
    const db::Field *status = qryItems.FindField(QStringLiteral("STATUS_FLAG"));
    // Lines with a STATUS_FLAG of 125 or more cannot be changed by these controls. A result
    // without that column counts as changeable.
    const bool changeable = !status || status->AsInteger() < 125;
    for (TMainControl c : {TMainControl::btnAmountPlus, TMainControl::btnAmmountMinus, TMainControl::btnChangeQuantity,
                           TMainControl::btnChangeDescription, TMainControl::btnChangePrice,
                           TMainControl::btnChangeDiscount, TMainControl::miChangeDescription,
                           TMainControl::miChangePrice, TMainControl::miChangeVat, TMainControl::miChangeDiscount})
        w.SetControlEnabled(c, changeable);
    w.UpdatePosButton();
}

// Tells whether the line, sold at Price, would bring less per piece net than its purchase price
// plus the margin from the settings. The line itself is not changed, so a price can be tried
// before it is entered.
bool TDM1::CheckEKUnterschritten(double Price)
{
    db::DataSet &ds = qryItems;
    const double ek = ds.FieldByName(QStringLiteral("EK_PREIS")).AsFloat();
    const double menge = ds.FieldByName(QStringLiteral("MENGE")).AsFloat();
    // Without a purchase price there is no lower bound, and a quantity of 0 would be divided by
    // below; neither counts as too cheap.
    if (ek == 0 || menge == 0)
        return false;
    double a = menge * Price;
    const double rabatt = ds.FieldByName(QStringLiteral("RABATT")).AsFloat();
    if (rabatt != 0)
        a = a - rabatt * a / 100;
    const double f = RoundDecimals(a, 2);
    const qint64 code = ds.FieldByName(QStringLiteral("STEUER_CODE")).AsLargeInt();
    const double rate = code >= 0 && code <= 3 ? headerFloat(qryJournal, QStringLiteral("MWST_%1").arg(code)) : 0.0;
    // The tax contained in the gross amount: at 19%, 23.80 contains 19 * 23.80 / 119 = 3.80.
    const double v = RoundDecimals(rate * f / (rate + 100), 2);
    double unit = ds.FieldByName(QStringLiteral("PR_EINHEIT")).AsFloat();
    // An unset price unit counts as 1, which also avoids a division by zero.
    if (unit == 0)
        unit = 1;
    // Two pieces at 11.90 leave 20.00 net, 10.00 each. With a purchase price of 9.00, a margin of
    // 10 sets the bound at 9.90 and the result is false; a margin of 20 sets it at 10.80 and the
    // result is true.
    return (f - v) / menge < (Settings().Deckungsbetrag() + 100) / 100 * ek / unit;
}

// Removes what hangs on a line before the line itself goes, while its REC_ID and flags can still
// be read from the dataset.
void TDM1::qryItemsBeforeDelete()
{
    db::DataSet &ds = qryItems;
    const qint32 header = qint32(headerFloat(qryJournal, QStringLiteral("REC_ID")));
    const qint32 line = ds.FieldByName(QStringLiteral("REC_ID")).AsInteger();
    if (ds.FieldByName(QStringLiteral("SN_FLAG")).AsString() == u"Y") {
        const std::unique_ptr<db::Sql> sql = GetUniSql();
        sql->SQL().SetText(
            QStringLiteral("DELETE FROM JOURNALPOS_SERNUM WHERE JOURNAL_ID= :JOURNAL_ID AND JOURNALPOS_ID= :ITEM_ID"));
        sql->ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(header);
        sql->ParamByName(QStringLiteral("ITEM_ID")).SetAsInteger(line);
        sql->Execute();
    }
    if (ds.FieldByName(QStringLiteral("ARTIKELTYP")).AsString() == u"S") {
        // the sub-lines go with their part list, together with their serial numbers, in one unit of work
        const std::unique_ptr<db::Query> q = GetQuery();
        // The sub-lines with serial numbers are collected first, because the serial rows are found
        // by the sub-lines' REC_ID, which can no longer be looked up once those lines are deleted.
        q->SQL().SetText(
            QStringLiteral("SELECT REC_ID FROM JOURNALPOS WHERE JOURNAL_ID= :JOURNAL_ID AND TOP_POS_ID= :ITEM_ID AND "
                           "SN_FLAG='Y' "));
        q->ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(header);
        q->ParamByName(QStringLiteral("ITEM_ID")).SetAsInteger(line);
        q->Open();
        db::Transaction tx(Connection);
        const std::unique_ptr<db::Sql> del = GetUniSql();
        del->SQL().SetText(
            QStringLiteral("DELETE FROM JOURNALPOS_SERNUM WHERE JOURNAL_ID=:JOURNAL_ID and JOURNALPOS_ID=:ITEM_ID"));
        for (q->First(); !q->Eof(); q->Next()) {
            // Both parameters are set anew for each sub-line; the statement itself is prepared
            // once before the loop.
            del->ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(header);
            del->ParamByName(QStringLiteral("ITEM_ID"))
                .SetAsInteger(q->FieldByName(QStringLiteral("REC_ID")).AsInteger());
            del->Execute();
        }
        // Takes all sub-lines, also those without serial numbers. The new text replaces the
        // previous statement, so its parameters have to be bound again.
        del->SQL().SetText(
            QStringLiteral("DELETE FROM JOURNALPOS WHERE JOURNAL_ID=:JOURNAL_ID and TOP_POS_ID=:ITEM_ID"));
        del->ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(header);
        del->ParamByName(QStringLiteral("ITEM_ID")).SetAsInteger(line);
        del->Execute();
        // Reached only after both kinds of delete have succeeded, so an exception on the way
        // leaves the unit of work uncommitted.
        tx.Commit();
    }
}

} // namespace kivo
