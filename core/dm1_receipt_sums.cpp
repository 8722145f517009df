// TDM1: the header sums of the current receipt, recomputed from its lines after every posted or deleted line.
// The lines are summed from the line dataset's rows as they were written (every insert is read back), without
// moving its cursor and without reading them again, so the cost of a line does not grow with the receipt.
#include "core/dm1.h"

#include "core/corelog.h"
#include "core/ikivomainwindow.h"
#include "core/kivoarticle.h"
#include "core/kivotax.h"

#include "platform/db/dberror.h"
#include "ui/tools/kivo_tools.h"

#include <QDateTime>

#include <array>

namespace kivo {

namespace {

using tools::RoundAwayFromZero;
using tools::RoundDecimals;

QString S(const char *name)
{
    return QString::fromUtf8(name);
}

struct HeaderSums
{
    std::array<double, 4> net{}, vat{}, gross{};
    double netTotal = 0, vatTotal = 0, grossTotal = 0;
    double provision = 0, profit = 0, weight = 0, ware = 0, lohn = 0, tkost = 0;
};

} // namespace

void TDM1::qryItemsAfterPost()
{
    if (qryItems.ControlsDisabled() || !qryItems.Active())
        return;
    if (!qryItems.IsEmpty()) {
        // part lists follow their line's quantity
        if (qryItems.FieldByName(S("ARTIKELTYP")).AsString() == u"S")
            Article().UpdatePartListArticle(JournalID(), qryItems.FieldByName(S("REC_ID")).AsInteger(),
                                            qryItems.FieldByName(S("ARTIKEL_ID")).AsInteger(),
                                            qryItems.FieldByName(S("MENGE")).AsFloat());
        if (qryItems.FieldByName(S("SN_FLAG")).AsString() == u"Y" && !SerialNumberSteps())
            return;
    }
    RecomputeHeaderSums();
    qryItemsAfterScroll();
}

void TDM1::EnsureHeaderSums()
{
    if (FHeaderSumsStale && qryItems.Active() && !qryItems.ControlsDisabled())
        RecomputeHeaderSums();
}

void TDM1::RecomputeHeaderSums()
{
    if (!qryJournal.Active() || (qryJournal.IsEmpty() && qryJournal.State() != db::DataSetState::Insert))
        return;
    auto head = [this](const QString &name) { return qryJournal.FieldByName(name).AsFloat(); };
    const bool gross = qryJournal.FieldByName(S("BRUTTO_FLAG")).AsString() == u"Y";
    const bool vatFree = qryJournal.FieldByName(S("MWST_FREI_FLAG")).AsString() == u"Y";
    std::array<double, 4> rate{};
    for (int c = 0; c < 4; ++c)
        rate[size_t(c)] = head(QStringLiteral("MWST_%1").arg(c));

    // the lines, as stored
    HeaderSums s;
    std::array<double, 4> perCode{};
    double total = 0;
    const db::DataSet &ds = qryItems;
    const int fProv = ds.FieldByName(S("PROVIS_WERT")).Index(), fProfit = ds.FieldByName(S("G_RGEWINN")).Index(),
              fWeight = ds.FieldByName(S("GEWICHT")).Index(), fMenge = ds.FieldByName(S("MENGE")).Index(),
              fGpreis = ds.FieldByName(S("GPREIS")).Index(), fCode = ds.FieldByName(S("STEUER_CODE")).Index(),
              fNetto = ds.FieldByName(S("NSUMME")).Index(), fTyp = ds.FieldByName(S("ARTIKELTYP")).Index();
    for (int r = 0; r < ds.RecordCount(); ++r) {
        auto val = [&](int f) { return ds.valueAt(r, f).toDouble(); };
        s.provision += val(fProv);
        s.profit += val(fProfit);
        s.weight += val(fWeight) * val(fMenge);
        if (s.weight >= 999999.9999) {
            s.weight = 999999;
            if (MainWindow)
                MainWindow->ShowInfo(S("Das Gesammtgewicht überschreitet das Maxium!"));
        }
        const double gp = val(fGpreis);
        const qint64 code = ds.valueAt(r, fCode).toLongLong();
        if (code >= 0 && code <= 3)
            perCode[size_t(code)] += gp;
        total += gp;
        const QString typ = ds.valueAt(r, fTyp).toString();
        if (typ == u"F" || typ == u"N" || typ == u"S" || typ == u"V")
            s.ware += val(fNetto);
        else if (typ == u"K")
            s.tkost += val(fNetto);
        else if (typ == u"L")
            s.lohn += val(fNetto);
    }

    // VAT per code; code 0 never carries VAT
    if (vatFree) {
        s.net = s.gross = perCode;
        s.netTotal = s.grossTotal = total;
    } else if (gross) {
        s.gross = perCode;
        s.net[0] = perCode[0];
        for (int c = 1; c < 4; ++c) {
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
            s.vat[size_t(c)] = double(RoundAwayFromZero(rate[size_t(c)] * perCode[size_t(c)])) / 100;
            s.gross[size_t(c)] = perCode[size_t(c)] + s.vat[size_t(c)];
            s.vatTotal += s.vat[size_t(c)];
        }
        s.netTotal = total;
        s.grossTotal = total + s.vatTotal;
    }

    // exchange tax and gross rounding
    double exchangeSum = 0, exchangeTaxSum = 0, exchangeTax = 0;
    const qint32 headerId = qryJournal.FieldByName(S("REC_ID")).AsInteger();
    if (KIVOTax) {
        KIVOTax->CalculateExchangeTax(headerId, 3, vatFree);
        exchangeSum = KIVOTax->ExchangeSum();
        exchangeTaxSum = KIVOTax->ExchangeTaxSum();
        exchangeTax = KIVOTax->ExchangeTax();
        s.grossTotal += exchangeTaxSum;
    }
    const qint32 roundUnit = MainWindow && MainWindow->Article() ? MainWindow->Article()->RoundUnit() : 1;
    if (roundUnit > 1)
        s.grossTotal = double(RoundAwayFromZero(s.grossTotal * 100 / roundUnit)) * roundUnit / 100;
    s.profit = RoundDecimals(s.profit, 2);
    s.provision = RoundDecimals(s.provision, 2);
    s.weight = double(RoundAwayFromZero(s.weight * 1000)) / 1000;

    // write only what changed
    const QList<std::pair<QString, double>> values = [&] {
        QList<std::pair<QString, double>> v;
        v << std::pair(S("NSUMME"), s.netTotal) << std::pair(S("MSUMME"), s.vatTotal + exchangeTaxSum)
          << std::pair(S("BSUMME"), s.grossTotal);
        for (int c = 0; c < 4; ++c) {
            v << std::pair(QStringLiteral("NSUMME_%1").arg(c), s.net[size_t(c)])
              << std::pair(QStringLiteral("MSUMME_%1").arg(c), c == 0 ? 0.0 : s.vat[size_t(c)])
              << std::pair(QStringLiteral("BSUMME_%1").arg(c), s.gross[size_t(c)]);
        }
        v << std::pair(S("PROVIS_WERT"), s.provision) << std::pair(S("WARE"), s.ware) << std::pair(S("LOHN"), s.lohn)
          << std::pair(S("TKOST"), s.tkost) << std::pair(S("ROHGEWINN"), s.profit) << std::pair(S("GEWICHT"), s.weight);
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
        return;
    }
    const bool wasBrowsing = qryJournal.State() == db::DataSetState::Browse;
    try {
        if (wasBrowsing)
            qryJournal.Edit();
        qryJournal.FieldByName(S("ATSUMME")).SetAsFloat(exchangeSum);
        qryJournal.FieldByName(S("ATMSUMME")).SetAsFloat(exchangeTaxSum);
        qryJournal.FieldByName(S("AT_MWST")).SetAsFloat(exchangeTax);
        for (const auto &[name, value] : values)
            qryJournal.FieldByName(name).SetAsFloat(value);
        qryJournal.FieldByName(S("RDATUM")).SetAsDateTime(QDateTime::currentDateTime());
        qryJournal.FieldByName(S("ERST_NAME")).SetAsString(Clients->Settings.ActiveUserName);
        qryJournal.FieldByName(S("MA_ID")).SetAsInteger(Clients->Settings.ActiveUserId);
        if (!qryJournal.Post())
            throw db::DbError(S("Der Bonkopf wurde nicht gespeichert."));
        FHeaderSumsStale = false;
    } catch (const db::DbError &e) {
        if (qryJournal.State() == db::DataSetState::Edit && wasBrowsing)
            qryJournal.Cancel();
        FHeaderSumsStale = true;
        ShowError(S("Die Summen des Bons konnten nicht gespeichert werden:<br>") + e.message());
    }
}

} // namespace kivo
