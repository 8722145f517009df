// TDM1: receipt discounts and the discount-group prices. A receipt discount is either a percentage in RABATT2 of
// every line or one discount line (ARTIKEL_ID -100); the batch edits rely on the line events for the line
// amounts and recompute the header sums once at their end, also when a line failed.
#include "core/dm1.h"

#include "core/corelog.h"
#include "core/kivotax.h"
#include "core/tillsettings.h"

#include "platform/db/dberror.h"
#include "ui/tools/kivo_tools.h"

namespace kivo {

namespace {

using tools::RoundAwayFromZero;
using tools::RoundDecimals;

} // namespace

void TDM1::EditAllLines(const std::function<void(db::DataSet &)> &Change)
{
    db::DataSet &ds = qryItems;
    SetDoNotCheck(true);
    ds.DisableControls();
    try {
        for (ds.First(); !ds.Eof(); ds.Next()) {
            ds.Edit();
            Change(ds);
            ds.Post();
        }
    } catch (...) {
        // the lines written so far stay; the header follows them before the error goes on
        if (ds.State() == db::DataSetState::Edit)
            ds.Cancel();
        ds.EnableControls();
        SetDoNotCheck(false);
        try {
            qryItemsAfterPost();
        } catch (const db::DbError &e) {
            qCWarning(lcCore).noquote() << "header sums after a failed batch not recomputed:" << e.message();
        }
        throw;
    }
    ds.EnableControls();
    SetDoNotCheck(false);
    qryItemsAfterPost();
}

void TDM1::CalculateDiscount(double Factor, qint32 GlobalDiscount)
{
    if (GlobalDiscount == 0) {
        EditAllLines([Factor](db::DataSet &ds) {
            db::Field &f = ds.FieldByName(QStringLiteral("EPREIS"));
            f.SetAsFloat(RoundDecimals(Factor * f.AsFloat(), 2));
        });
    } else if (GlobalDiscount == 1) {
        const double d = RoundDecimals((1 - Factor) * 100, 4);
        EditAllLines([d](db::DataSet &ds) { ds.FieldByName(QStringLiteral("RABATT2")).SetAsFloat(d); });
    }
}

void TDM1::SetGlobalDiscount(double Discount)
{
    EditAllLines([Discount](db::DataSet &ds) { ds.FieldByName(QStringLiteral("RABATT2")).SetAsFloat(Discount); });
}

void TDM1::DeleteGlobaldiscount(bool IsInvoice)
{
    if (IsInvoice)
        return;
    db::DataSet &ds = qryItems;
    if (ds.Active() && !ds.IsEmpty()) {
        SetDoNotCheck(true);
        ds.DisableControls();
        try {
            for (ds.First(); !ds.Eof(); ds.Next()) {
                ds.Edit();
                ds.FieldByName(QStringLiteral("RABATT2")).SetAsFloat(0);
                ds.Post();
            }
            ds.First();
            const std::unique_ptr<db::Sql> sql = GetUniSql();
            sql->SQL().SetText(
                QStringLiteral("DELETE FROM JOURNALPOS WHERE JOURNAL_ID=:ID AND ARTIKELTYP='F' AND ARTIKEL_ID=-100"));
            sql->ParamByName(QStringLiteral("ID"))
                .SetAsInteger(ds.FieldByName(QStringLiteral("JOURNAL_ID")).AsInteger());
            sql->Execute();
            ds.Refresh();
        } catch (...) {
            if (ds.State() == db::DataSetState::Edit)
                ds.Cancel();
            ds.EnableControls();
            SetDoNotCheck(false);
            try {
                qryItemsAfterPost();
            } catch (const db::DbError &e) {
                qCWarning(lcCore).noquote() << "header sums after a failed batch not recomputed:" << e.message();
            }
            throw;
        }
        ds.EnableControls();
        SetDoNotCheck(false);
    }
    qryItemsAfterPost();
}

bool TDM1::AppendProgramLine(const std::function<void(db::DataSet &)> &Fill)
{
    db::DataSet &ds = qryItems;
    try {
        if (!ds.Append())
            return false;
        Fill(ds);
        return ds.Post();
    } catch (const db::DbError &e) {
        if (ds.State() == db::DataSetState::Insert)
            ds.Cancel();
        ShowError(QStringLiteral("E:(qryItems):") + e.message());
        return false;
    }
}

void TDM1::InsertDiscountPos(double Price, const QString &Description)
{
    const qint32 code = GetDominantTaxCode();
    const qint32 tradeGroup = Settings().DiscountTradeGroup();
    AppendProgramLine([&](db::DataSet &ds) {
        auto set = [&ds](const char *name, const QVariant &v) { ds.FieldByName(QString::fromUtf8(name)).SetValue(v); };
        set("GEBUCHT", QStringLiteral("N"));
        set("BRUTTO_FLAG", GrossEnum());
        set("ARTIKEL_ID", -100);
        set("ARTIKELTYP", QStringLiteral("F"));
        set("BEZEICHNUNG", Description);
        set("WARENGRUPPE", tradeGroup);
        set("PR_EINHEIT", 1.0);
        set("VPE", 0.0);
        set("MENGE", -1.0);
        set("EPREIS", Price);
        set("GPREIS", -Price);
        set("E_RABATT_BETRAG", Price);
        set("G_RABATT_BETRAG", Price);
        set("STEUER_CODE", code);
    });
}

void TDM1::ShowDiscountWarning()
{
    ShowError(QStringLiteral("Der zu vergebende Rabatt ist höher als der maximal zulässige Rabatt!"));
}

qint32 TDM1::GetDominantTaxCode()
{
    const qint32 defaultCode = KIVOTax ? KIVOTax->DefaultTaxCode() : 2;
    const std::unique_ptr<db::Query> q = GetQuery();
    q->SQL().SetText(
        QStringLiteral("SELECT SUM(GPREIS) AS SUMME, STEUER_CODE AS STEUERSATZ FROM JOURNALPOS WHERE JOURNAL_ID=:ID "
                       "AND STATUS_FLAG<125 GROUP BY STEUER_CODE"));
    q->ParamByName(QStringLiteral("ID")).SetAsInteger(JournalID());
    q->Open();
    qint32 result = defaultCode;
    double largest = 0;
    for (q->First(); !q->Eof(); q->Next()) {
        // compared in whole cents: sums of doubles that are equal as amounts are equal here
        const qint64 sum = RoundAwayFromZero(q->FieldByName(QStringLiteral("SUMME")).AsFloat() * 100);
        const qint64 top = RoundAwayFromZero(largest * 100);
        if (sum > top) {
            result = q->FieldByName(QStringLiteral("STEUERSATZ")).AsInteger();
            largest = q->FieldByName(QStringLiteral("SUMME")).AsFloat();
        } else if (sum == top) {
            result = defaultCode;
        }
    }
    return result;
}

bool TDM1::CalculateDiscountGroup(const QString &RGID, qint32 PR_Ebene, double &Preis)
{
    if (RGID.isEmpty() || RGID == u"-" || PR_Ebene < 0 || PR_Ebene > 4)
        return false;
    if (PR_Ebene >= Settings().CountPrice())
        return false;
    if (Preis == 0)
        return true;
    double p = Preis;
    auto apply = [&p](const db::DataSet &ds) {
        for (const char *n : {"RABATT1", "RABATT2", "RABATT3"}) {
            const double rate = ds.FieldByName(QString::fromUtf8(n)).AsFloat();
            p = p - rate * p / 100;
        }
    };
    db::LocateOptions noCase;
    noCase.caseInsensitive = true;
    if (PR_Ebene == 0) {
        db::Query &ds = qryDiscountGroup;
        if (!ds.Active())
            ds.Open();
        if (ds.IsEmpty())
            return false;
        if (ds.FieldByName(QStringLiteral("RABGRP_ID")).AsString() != RGID &&
            !ds.Locate(QStringLiteral("RABGRP_ID"), RGID, noCase))
            return false;
        if (ds.FieldByName(QStringLiteral("RABGRP_ID")).AsString() != RGID)
            return false;
        apply(ds);
        Preis = double(RoundAwayFromZero(p * 1000)) / 1000;
        return true;
    }
    db::Query &ds = qryDiscountGroupCustomer;
    if (!ds.Active())
        ds.Open();
    if (ds.IsEmpty())
        return false;
    if (!ds.Locate(QStringLiteral("RABGRP_ID;LIEF_RABGRP"), {RGID, PR_Ebene}, noCase))
        return false;
    if (ds.FieldByName(QStringLiteral("RABGRP_ID")).AsString() != RGID ||
        ds.FieldByName(QStringLiteral("LIEF_RABGRP")).AsInteger() != PR_Ebene)
        return false;
    apply(ds);
    Preis = double(RoundAwayFromZero(p * 100)) / 100;
    return true;
}

} // namespace kivo
