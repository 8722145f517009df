// TDM1: the header sums of the current receipt, recomputed from its lines after every posted or deleted line.
// The lines are summed from the line dataset's rows as they were written (every insert is read back), without
// moving its cursor and without reading them again, so the cost of a line does not grow with the receipt. A line's
// net amount depends on the header (gross or net, the VAT rates), which may have changed since the line was
// read: it is worked out anew under the header as it is now.
#include "core/dm1.h"

#include "core/corelog.h"
#include "core/ikivomainwindow.h"
#include "core/kivoarticle.h"
#include "core/kivotax.h"
#include "core/lineamounts.h"

#include "platform/db/dberror.h"
#include "ui/tools/kivo_tools.h"

#include <QDateTime>

#include <array>

namespace kivo {

namespace {

using tools::RoundAwayFromZero;
using tools::RoundDecimals;

// Running totals for one pass over the lines. The arrays are indexed by tax code 0 to 3, and
// everything starts at zero, so a receipt without lines yields zeros rather than undefined
// amounts.
struct HeaderSums
{
    std::array<double, 4> net{}, vat{}, gross{};
    double netTotal = 0, vatTotal = 0, grossTotal = 0;
    double provision = 0, profit = 0, weight = 0, ware = 0, lohn = 0, tkost = 0;
};

} // namespace

// The part list is updated first and the serial number steps run next; the sums follow, and the
// scroll handler comes last, when the header already carries the new sums. Nothing happens while
// the line dataset has its controls disabled.
void TDM1::qryItemsAfterPost()
{
    if (qryItems.ControlsDisabled() || !qryItems.Active())
        return;
    // With no lines left, only the line-specific steps are skipped. The sums are still recomputed,
    // which brings the header back to zero after the last line has gone.
    if (!qryItems.IsEmpty()) {
        // part lists follow their line's quantity
        if (qryItems.FieldByName(QStringLiteral("ARTIKELTYP")).AsString() == u"S")
            Article().UpdatePartListArticle(JournalID(), qryItems.FieldByName(QStringLiteral("REC_ID")).AsInteger(),
                                            qryItems.FieldByName(QStringLiteral("ARTIKEL_ID")).AsInteger(),
                                            qryItems.FieldByName(QStringLiteral("MENGE")).AsFloat());
        if (qryItems.FieldByName(QStringLiteral("SN_FLAG")).AsString() == u"Y" && !SerialNumberSteps())
            return;
    }
    RecomputeHeaderSums();
    qryItemsAfterScroll();
}

void TDM1::EnsureHeaderSums()
{
    // The flag is set when saving the sums failed in RecomputeHeaderSums, so this is the retry.
    // While the lines are closed or their controls are disabled, the flag stays set for a later
    // call.
    if (FHeaderSumsStale && qryItems.Active() && !qryItems.ControlsDisabled())
        RecomputeHeaderSums();
}

// Fills Values with column names and new contents, but does not write them; RecomputeHeaderSums
// and StoreHeaderSums each do that in their own way. False means there is nothing to write, either
// because there is no header or because the stored sums already match. Only the second case clears
// the stale flag.
bool TDM1::ComputeHeaderSums(QVariantHash &Values)
{
    // An empty header dataset is accepted only in insert state, where a new header is being
    // entered and its fields can already be read.
    if (!qryJournal.Active() || (qryJournal.IsEmpty() && qryJournal.State() != db::DataSetState::Insert))
        return false;
    auto head = [this](const QString &name) { return qryJournal.FieldByName(name).AsFloat(); };
    const bool gross = qryJournal.FieldByName(QStringLiteral("BRUTTO_FLAG")).AsString() == u"Y";
    const bool vatFree = qryJournal.FieldByName(QStringLiteral("MWST_FREI_FLAG")).AsString() == u"Y";
    std::array<double, 4> rate{};
    for (int c = 0; c < 4; ++c)
        rate[size_t(c)] = head(QStringLiteral("MWST_%1").arg(c));

    // the lines, as stored
    HeaderSums s;
    std::array<double, 4> perCode{};
    double total = 0;
    const db::DataSet &ds = qryItems;
    // The column positions are looked up once here, so the loop can read each cell by row and
    // position instead of searching by name for every line.
    const int fProv = ds.FieldByName(QStringLiteral("PROVIS_WERT")).Index(),
              fProfit = ds.FieldByName(QStringLiteral("G_RGEWINN")).Index(),
              fWeight = ds.FieldByName(QStringLiteral("GEWICHT")).Index(),
              fMenge = ds.FieldByName(QStringLiteral("MENGE")).Index(),
              fGpreis = ds.FieldByName(QStringLiteral("GPREIS")).Index(),
              fCode = ds.FieldByName(QStringLiteral("STEUER_CODE")).Index(),
              fEpreis = ds.FieldByName(QStringLiteral("EPREIS")).Index(),
              fRabatt = ds.FieldByName(QStringLiteral("RABATT")).Index(),
              fRabatt2 = ds.FieldByName(QStringLiteral("RABATT2")).Index(),
              fTyp = ds.FieldByName(QStringLiteral("ARTIKELTYP")).Index(),
              fExchange = ds.FieldByName(QStringLiteral("ALTTEIL_FLAG")).Index();
    bool exchangeParts = false;
    for (int r = 0; r < ds.RecordCount(); ++r) {
        auto val = [&](int f) { return ds.valueRef(r, f).toDouble(); };
        s.provision += val(fProv);
        s.profit += val(fProfit);
        s.weight += val(fWeight) * val(fMenge);
        // The cap applies inside the loop, so the running weight never leaves an iteration at or
        // above the limit.
        if (s.weight >= 999999.9999) {
            s.weight = 999999;
            if (MainWindow)
                MainWindow->ShowInfo(QStringLiteral("Das Gesammtgewicht überschreitet das Maxium!"));
        }
        const double gp = val(fGpreis);
        const qint64 code = ds.valueRef(r, fCode).toLongLong();
        // A code outside 0 to 3 would index past the array. Such a line still counts in the total,
        // but in none of the per-code sums, and its net is worked out below with a rate of 0.
        if (code >= 0 && code <= 3)
            perCode[size_t(code)] += gp;
        total += gp;
        if (!exchangeParts && ds.valueRef(r, fExchange).toString() == u"Y")
            exchangeParts = true;
        const QString typ = ds.valueRef(r, fTyp).toString();
        const bool goods = typ == u"F" || typ == u"N" || typ == u"S" || typ == u"V";
        // Types F, N, S and V add to WARE, K to TKOST and L to LOHN. A line of another type counts
        // in the receipt total but in none of these three.
        if (goods || typ == u"K" || typ == u"L") {
            const double net = LineAmounts(val(fMenge), val(fEpreis), val(fRabatt), val(fRabatt2),
                                           code >= 0 && code <= 3 ? rate[size_t(code)] : 0.0, gross)
                                   .Net;
            (goods ? s.ware : typ == u"K" ? s.tkost : s.lohn) += net;
        }
    }

    // VAT per code; code 0 never carries VAT
    if (vatFree) {
        // This case is tested before the gross flag, so a VAT-free receipt has net equal to gross
        // whichever way its prices are entered, and the VAT sums stay zero.
        s.net = s.gross = perCode;
        s.netTotal = s.grossTotal = total;
    } else if (gross) {
        s.gross = perCode;
        s.net[0] = perCode[0];
        for (int c = 1; c < 4; ++c) {
            // The VAT is taken out of a gross amount: at rate 19, a sum of 119.00 gives 19 * 119 /
            // 119 = 19.00. The net is then the remainder, 100.00, so net and VAT add up to the
            // gross despite the rounding.
            s.vat[size_t(c)] = RoundDecimals(rate[size_t(c)] * perCode[size_t(c)] / (rate[size_t(c)] + 100), 2);
            s.net[size_t(c)] = perCode[size_t(c)] - s.vat[size_t(c)];
            s.vatTotal += s.vat[size_t(c)];
        }
        s.grossTotal = total;
        s.netTotal = total - s.vatTotal;
    } else {
        s.net = perCode;
        s.gross[0] = perCode[0];
        for (int c = 1; c < 4; ++c) {
            // Percent times amount is already the VAT in hundredths: 19 * 100.00 = 1900, which
            // divided by 100 gives 19.00. The rounding is done per code on the summed lines, not
            // per line.
            s.vat[size_t(c)] = double(RoundAwayFromZero(rate[size_t(c)] * perCode[size_t(c)])) / 100;
            s.gross[size_t(c)] = perCode[size_t(c)] + s.vat[size_t(c)];
            s.vatTotal += s.vat[size_t(c)];
        }
        s.netTotal = total;
        s.grossTotal = total + s.vatTotal;
    }

    // exchange tax and gross rounding
    double exchangeSum = 0, exchangeTaxSum = 0, exchangeTax = 0;
    const qint32 headerId = qryJournal.FieldByName(QStringLiteral("REC_ID")).AsInteger();
    if (KIVOTax) {
        // the exchange tax comes from the receipt's top-level lines with an exchange part, which are the line
        // dataset's rows: without such a row it is 0, and neither its setting nor the lines are read again
        KIVOTax->CalculateExchangeTax(headerId, 3, vatFree || !exchangeParts);
        exchangeSum = KIVOTax->ExchangeSum();
        exchangeTaxSum = KIVOTax->ExchangeTaxSum();
        exchangeTax = KIVOTax->ExchangeTax();
        // Added before the rounding below, so the rounded gross total includes the exchange tax.
        // The VAT total is left alone here and gets it only when MSUMME is built.
        s.grossTotal += exchangeTaxSum;
    }
    const qint32 roundUnit = MainWindow && MainWindow->Article() ? MainWindow->Article()->RoundUnit() : 1;
    // The unit counts hundredths: with unit 5, 12.34 becomes 1234 / 5 = 246.8, rounded to 247,
    // then 247 * 5 / 100 = 12.35. Only the grand total is rounded this way, so BSUMME can differ
    // from NSUMME plus MSUMME. A unit of 1 or less skips the step, which also rules out a division
    // by zero.
    if (roundUnit > 1)
        s.grossTotal = double(RoundAwayFromZero(s.grossTotal * 100 / roundUnit)) * roundUnit / 100;
    s.profit = RoundDecimals(s.profit, 2);
    s.provision = RoundDecimals(s.provision, 2);
    s.weight = double(RoundAwayFromZero(s.weight * 1000)) / 1000;

    // write only what changed
    const QList<std::pair<QString, double>> values = [&] {
        // One list serves both the comparison and the write, so a column added here is covered by
        // both.
        QList<std::pair<QString, double>> v;
        v << std::pair(QStringLiteral("NSUMME"), s.netTotal)
          << std::pair(QStringLiteral("MSUMME"), s.vatTotal + exchangeTaxSum)
          << std::pair(QStringLiteral("BSUMME"), s.grossTotal);
        for (int c = 0; c < 4; ++c) {
            v << std::pair(QStringLiteral("NSUMME_%1").arg(c), s.net[size_t(c)])
              << std::pair(QStringLiteral("MSUMME_%1").arg(c), c == 0 ? 0.0 : s.vat[size_t(c)])
              << std::pair(QStringLiteral("BSUMME_%1").arg(c), s.gross[size_t(c)]);
        }
        v << std::pair(QStringLiteral("PROVIS_WERT"), s.provision) << std::pair(QStringLiteral("WARE"), s.ware)
          << std::pair(QStringLiteral("LOHN"), s.lohn) << std::pair(QStringLiteral("TKOST"), s.tkost)
          << std::pair(QStringLiteral("ROHGEWINN"), s.profit) << std::pair(QStringLiteral("GEWICHT"), s.weight);
        return v;
    }();
    bool same = true;
    for (const auto &[name, value] : values) {
        const db::Field &f = qryJournal.FieldByName(name);
        // MSUMME carries the exchange tax too; the comparison is of what would be stored
        if (f.IsNull() || f.AsFloat() != value) {
            same = false;
            break;
        }
    }
    if (same) {
        FHeaderSumsStale = false;
        return false;
    }
    Values.insert(QStringLiteral("ATSUMME"), exchangeSum);
    Values.insert(QStringLiteral("ATMSUMME"), exchangeTaxSum);
    Values.insert(QStringLiteral("AT_MWST"), exchangeTax);
    for (const auto &[name, value] : values)
        Values.insert(name, value);
    // The change time and user are set only once a difference has been found, so recomputing
    // unchanged sums does not touch them.
    Values.insert(QStringLiteral("RDATUM"), QDateTime::currentDateTime());
    Values.insert(QStringLiteral("ERST_NAME"), Clients->Settings.ActiveUserName);
    Values.insert(QStringLiteral("MA_ID"), Clients->Settings.ActiveUserId);
    return true;
}

// Saves through the header dataset with Edit and Post, and reports a database error to the user
// instead of passing it on.
void TDM1::RecomputeHeaderSums()
{
    QVariantHash values;
    if (!ComputeHeaderSums(values))
        return;
    // Remembers whether the edit is opened here. If the header was already being edited or
    // inserted, the sums join that pending change and the Post below saves it as a whole.
    const bool wasBrowsing = qryJournal.State() == db::DataSetState::Browse;
    try {
        if (wasBrowsing)
            qryJournal.Edit();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            qryJournal.FieldByName(it.key()).SetValue(it.value());
        // A Post that returns false is turned into an exception, so it takes the same path as an
        // error thrown by the database.
        if (!qryJournal.Post())
            throw db::DbError(QStringLiteral("Der Bonkopf wurde nicht gespeichert."));
        FHeaderSumsStale = false;
    } catch (const db::DbError &e) {
        // Only an edit opened here is cancelled; one that was already under way keeps its pending
        // input.
        if (qryJournal.State() == db::DataSetState::Edit && wasBrowsing)
            qryJournal.Cancel();
        FHeaderSumsStale = true;
        ShowError(QStringLiteral("Die Summen des Bons konnten nicht gespeichert werden:<br>") + e.message());
    }
}

// Saves the same values with a direct UPDATE instead of Edit and Post. Database errors go to the
// caller, unlike in RecomputeHeaderSums, and a header that is empty or not in browse state is
// refused.
void TDM1::StoreHeaderSums()
{
    if (qryJournal.State() != db::DataSetState::Browse || qryJournal.IsEmpty())
        throw db::DbError(QStringLiteral("Der Bonkopf wurde nicht gespeichert."));
    QVariantHash values;
    if (!ComputeHeaderSums(values))
        return;
    // the columns in one order, so that the statement is the one prepared before
    QStringList names = values.keys();
    // A hash gives its keys in no dependable order; unsorted, the same columns could produce a
    // different statement text.
    names.sort();
    QStringList sets;
    for (const QString &n : std::as_const(names))
        sets << n + QStringLiteral("=:") + n;
    if (!FHeaderSumsSql)
        FHeaderSumsSql = GetUniSql();
    db::Sql &s = *FHeaderSumsSql;
    const QString text = QStringLiteral("UPDATE JOURNAL SET ") + sets.join(u',') + QStringLiteral(" WHERE REC_ID=:ID");
    // The text is replaced only when it differs, so the statement object kept between calls can be
    // reused as it is.
    if (s.SQL().Text() != text)
        s.SQL().SetText(text);
    for (const QString &n : std::as_const(names))
        s.ParamByName(n).SetValue(values.value(n));
    const qint32 id = qryJournal.FieldByName(QStringLiteral("REC_ID")).AsInteger();
    s.ParamByName(QStringLiteral("ID")).SetAsInteger(id);
    s.Execute();
    // The dataset's row gets the values only after the UPDATE has run. If Execute throws, the row
    // and the stale flag stay as they were.
    qryJournal.PutRow(QStringLiteral("REC_ID"), id, values);
    FHeaderSumsStale = false;
}

} // namespace kivo
