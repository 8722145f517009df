#include "sales/articleedit.h"

#include "core/dm1.h"
#include "core/kivoclients.h"
#include "core/tillsettings.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "sales/articleprices.h"
#include "sales/saleslog.h"
#include "ui/tools/kivo_globals.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {
const QString kArticleKey = u"MAIN\\ARTIKEL"_s;
constexpr qint32 kArticleNumberRange = 98;

void set(db::DataSet &a, const QString &field, const QVariant &value)
{
    a.FieldByName(field).SetValue(value);
}

void set(db::DataSet &a, const char *field, const QVariant &value)
{
    set(a, QString::fromLatin1(field), value);
}

QString text(const db::DataSet &a, const char *field)
{
    return a.FieldByName(QString::fromLatin1(field)).AsString();
}

int integer(const db::DataSet &a, const char *field)
{
    return a.FieldByName(QString::fromLatin1(field)).AsInteger();
}

double number(const db::DataSet &a, const QString &field)
{
    return a.FieldByName(field).AsFloat();
}

double number(const db::DataSet &a, const char *field)
{
    return number(a, QString::fromLatin1(field));
}

void setIfPresent(db::DataSet &a, const QString &field, const QVariant &value)
{
    if (db::Field *f = a.FindField(field))
        f->SetValue(value);
}

void setIfPresent(db::DataSet &a, const char *field, const QVariant &value)
{
    setIfPresent(a, QString::fromLatin1(field), value);
}

// The columns the article log keeps a copy of.
const char *const kLoggedFields[] = {"ARTNUM",      "EK_PREIS",    "VK1",          "VK2",        "VK3",
                                     "VK4",         "VK5",         "VPE",          "PR_EINHEIT", "INVENTUR_WERT",
                                     "PROVIS_PROZ", "STEUER_CODE", "ALTTEIL_FLAG", "ME_ID"};
} // namespace

TKIVOArticleEdit::TKIVOArticleEdit(TDM1 &DataModule) : DM(DataModule) {}

void TKIVOArticleEdit::ReadSettings()
{
    TKIVOClients &c = *DM.Clients;
    for (int n = 1; n <= 5; ++n)
        FFactors[size_t(n - 1)] = c.GetRegValue(kArticleKey, u"VK%1_CALC_FAKTOR"_s.arg(n), 0.0);
    FShortToLong = c.GetRegValue(kArticleKey, u"KURZTEXT_TO_LANGTEXT"_s, true);
    // the two switches are made with 0 (off) where the tenant has no row yet, so the back office lists them
    // (an empty main key, not a NULL one: the key column holds '')
    auto readSwitch = [&c](const QString &name) {
        const QString top = u""_s;
        if (!c.RegKeyExists(top, name) && !c.setRegValue(top, name, qint32(0), false))
            qCWarning(lcSales).noquote() << "setting" << name << "not created:" << c.LastError();
        return c.GetRegValue(top, name, qint32(-1));
    };
    FStockEdit = readSwitch(u"ARTIKEL_ME_EDI"_s) == 1;
    FOrderedEdit = readSwitch(u"ARTIKEL_MEBEST_EDI"_s) == 1;
}

qint32 TKIVOArticleEdit::DefaultTaxCode() const
{
    const qint32 code = DM.Clients->GetRegValue(u"MAIN\\MWST"_s, u"DEFAULT"_s, qint32(2));
    return code >= 0 && code <= 3 ? code : 2;
}

double TKIVOArticleEdit::Rate(qint32 TaxCode) const
{
    return TaxCode >= 0 && TaxCode <= 3 ? DM.Clients->Settings.VatTable[size_t(TaxCode)] : 0.0;
}

void TKIVOArticleEdit::InitNewArticle(db::DataSet &Article, qint32 TradeGroup) const
{
    for (const char *f : {"MENGE_AKT", "MENGE_MIN", "MENGE_BVOR", "MENGE_START", "VK1", "VK2", "VK3", "VK4", "VK5"})
        set(Article, f, 0);
    set(Article, "AUTODEL_FLAG", u"N"_s);
    set(Article, "STEUER_CODE", DefaultTaxCode());
    set(Article, "WARENGRUPPE", TradeGroup);
}

bool TKIVOArticleEdit::LoggedFieldsChanged(const db::DataSet &Article)
{
    for (const char *name : kLoggedFields) {
        const db::Field *f = Article.FindField(QString::fromLatin1(name));
        if (!f)
            continue;
        const QVariant now = f->Value();
        const QVariant old = f->OldValue();
        if (now.isNull() != old.isNull())
            return true;
        if (now.isNull())
            continue;
        const bool numeric = f->DataType() != db::FieldType::String && f->DataType() != db::FieldType::Memo;
        if (numeric ? now.toDouble() != old.toDouble() : now.toString() != old.toString())
            return true;
    }
    return false;
}

bool TKIVOArticleEdit::ApplySaveDefaults(db::DataSet &Article, qint32 TradeGroup, QString &Message)
{
    Message.clear();
    TKIVOClients &c = *DM.Clients;
    const TTillSettings &settings = *DM.frmSettings;
    for (const char *f : {"MATCHCODE", "ARTNUM", "ERSATZ_ARTNUM"})
        set(Article, f, text(Article, f).toUpper());
    if (integer(Article, "WARENGRUPPE") < 1 && TradeGroup < 1) {
        Message = u"Sie müssen eine Warengruppe angeben!"_s;
        return false;
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QString user = c.GetUserName();
    if (Article.State() == db::DataSetState::Insert) {
        set(Article, "ERSTELLT", now);
        set(Article, "ERST_NAME", user);
    }
    const qint32 revenue = c.GetRegValue(kArticleKey, u"DEF_ERLOESKTO"_s, qint32(8400));
    const qint32 expense = c.GetRegValue(kArticleKey, u"DEF_AUFWANDSKTO"_s, qint32(3400));
    const QString type = text(Article, "ARTIKELTYP").left(1).toUpper();
    auto defaultAccounts = [&] {
        qint32 rev = revenue, exp = expense;
        if (TradeGroup > 0) {
            std::unique_ptr<db::Query> q = DM.GetQuery();
            q->SQL().SetText(u"SELECT DEF_EKTO, DEF_AKTO FROM WARENGRUPPEN WHERE ID=:ID"_s);
            q->ParamByName(u"ID"_s).SetAsInteger(TradeGroup);
            q->Open();
            if (!q->IsEmpty()) {
                if (q->FieldByName(u"DEF_EKTO"_s).AsInteger() > 0)
                    rev = q->FieldByName(u"DEF_EKTO"_s).AsInteger();
                if (q->FieldByName(u"DEF_AKTO"_s).AsInteger() > 0)
                    exp = q->FieldByName(u"DEF_AKTO"_s).AsInteger();
            }
        }
        if (integer(Article, "AUFW_KTO") < 1)
            set(Article, "AUFW_KTO", exp);
        if (integer(Article, "ERLOES_KTO") < 1)
            set(Article, "ERLOES_KTO", rev);
    };
    auto clearMeasures = [&] {
        for (const char *f : {"INVENTUR_WERT", "GEWICHT", "MENGE_MIN"})
            set(Article, f, 0);
        for (const char *f : {"DIMENSION", "LAENGE", "BREITE", "HOEHE", "GROESSE"})
            set(Article, f, QString());
        set(Article, "SN_FLAG", u"N"_s);
    };
    if (type == u"S") {
        defaultAccounts();
        set(Article, "NO_EK_FLAG", u"Y"_s);
    } else if (type == u"L") {
        const qint32 labourRevenue = c.GetRegValue(kArticleKey, u"DEF_LOHN_ERLOESKTO"_s, qint32(8401));
        const qint32 labourExpense = c.GetRegValue(kArticleKey, u"DEF_LOHN_AUFWANDSKTO"_s, qint32(3401));
        const qint32 exp = integer(Article, "AUFW_KTO");
        if (exp == 0 || exp == expense)
            set(Article, "AUFW_KTO", labourExpense);
        const qint32 rev = integer(Article, "ERLOES_KTO");
        if (rev == 0 || rev == revenue)
            set(Article, "ERLOES_KTO", labourRevenue);
        clearMeasures();
    } else if (type == u"T") {
        set(Article, "BARCODE", QString());
        set(Article, "ME_ID", -1);
        set(Article, "PR_EINHEIT", 0);
        set(Article, "STEUER_CODE", 0);
        set(Article, "AUFW_KTO", -1);
        set(Article, "ERLOES_KTO", -1);
        clearMeasures();
        for (const char *f : {"MENGE_AKT", "EK_PREIS", "VK1", "VK2", "VK3", "VK4", "VK5"})
            set(Article, f, 0);
    } else {
        defaultAccounts();
        if (settings.CreateArticleNumber() && text(Article, "ARTNUM").trimmed().isEmpty())
            set(Article, "ARTNUM",
                c.IncrementStringNumberRange(kArticleNumberRange, u"MAIN\\NUMBERS"_s, QString(), -1));
    }
    if (type == u"L" || type == u"N" || type == u"S") {
        const TKIVOArticlePrices prices(settings.PriceDeciPoint(), settings.RoundingValue());
        const double rate = Rate(integer(Article, "STEUER_CODE"));
        for (int n = 1; n <= 5; ++n) {
            if (PriceFactor(n) <= 0)
                continue;
            const double net = prices.NetFromFactor(number(Article, "EK_PREIS"), PriceFactor(n));
            set(Article, u"VK%1"_s.arg(n), net);
            set(Article, u"VK%1B"_s.arg(n), prices.GrossFromNet(net, rate));
        }
    }
    set(Article, "GEAEND", now);
    set(Article, "GEAEND_NAME", user);
    return true;
}

void TKIVOArticleEdit::CalcFields(db::DataSet &Article) const
{
    if (Article.State() == db::DataSetState::Insert || Article.IsEmpty())
        return;
    const QString type = text(Article, "ARTIKELTYP").left(1).toUpper();
    const qint32 code = integer(Article, "STEUER_CODE");
    const double rate = Rate(code);
    if (QStringList{u"N"_s, u"S"_s, u"K"_s, u"L"_s, u"P"_s}.contains(type))
        setIfPresent(Article, "CALC_STEUER", rate);
    const double c = code >= 0 && code <= 3 ? 100 + rate : 100;
    const QString group = text(Article, "RABGRP_ID");
    if (!group.isEmpty() && group != u"-") {
        const TTillSettings &settings = *DM.frmSettings;
        const int levels = settings.CountPrice();
        const double base = number(Article, levels >= 1 && levels <= 4 ? u"VK%1"_s.arg(levels) : u"VK5"_s);
        double ek = base;
        DM.CalculateDiscountGroup(group, 0, ek);
        setIfPresent(Article, "CALC_EK", ek);
        const TKIVOArticlePrices prices(settings.PriceDeciPoint(), settings.RoundingValue());
        for (int n = 1; n <= 4; ++n) {
            const QString vk = u"VK%1"_s.arg(n);
            double price = base;
            if (DM.CalculateDiscountGroup(group, n, price)) {
                setIfPresent(Article, u"CALC_"_s + vk, price);
                // the group's gross: two decimals on the rounding step
                setIfPresent(Article, u"CALC_"_s + vk + u'B', prices.DiscountGroupGross(price, c - 100));
            } else {
                setIfPresent(Article, u"CALC_"_s + vk, number(Article, vk));
                setIfPresent(Article, u"CALC_"_s + vk + u'B', number(Article, vk + u'B'));
            }
        }
        return;
    }
    setIfPresent(Article, "CALC_EK", number(Article, "EK_PREIS"));
    for (int n = 1; n <= 4; ++n) {
        const QString vk = u"VK%1"_s.arg(n);
        setIfPresent(Article, u"CALC_"_s + vk, number(Article, vk));
        setIfPresent(Article, u"CALC_"_s + vk + u'B', number(Article, vk + u'B'));
    }
}

bool TKIVOArticleEdit::DeleteArticle(qint32 ArticleId, bool Log)
{
    db::Transaction tx(DM.Connection);
    {
        // a locking read: no till books the article onto a receipt while it goes
        std::unique_ptr<db::Query> q = DM.GetQuery();
        q->SQL().SetText(u"SELECT REC_ID FROM ARTIKEL WHERE REC_ID=:ID FOR UPDATE"_s);
        q->ParamByName(u"ID"_s).SetAsInteger(ArticleId);
        q->Open();
        std::unique_ptr<db::Query> used = DM.GetQuery();
        used->SQL().SetText(u"SELECT COUNT(*) AS N FROM JOURNALPOS WHERE ARTIKEL_ID=:ID"_s);
        used->ParamByName(u"ID"_s).SetAsInteger(ArticleId);
        used->Open();
        if (used->FieldByName(u"N"_s).AsInteger() > 0)
            return false;
    }
    if (Log)
        DM.WriteArticleLog(ArticleId, ltDelete);
    for (const QString &sql :
         {u"DELETE FROM ARTIKEL_LTEXT WHERE ARTIKEL_ID=:ID"_s, u"DELETE FROM ARTIKEL_SERNUM WHERE ARTIKEL_ID=:ID"_s,
          u"DELETE FROM ARTIKEL_STUECKLIST WHERE REC_ID=:ID OR ART_ID=:ID"_s,
          u"DELETE FROM ARTIKEL_TO_KAT WHERE ARTIKEL_ID=:ID"_s, u"DELETE FROM ARTIKEL_PREIS WHERE ARTIKEL_ID=:ID"_s,
          u"DELETE FROM ARTIKEL WHERE REC_ID=:ID"_s}) {
        db::Sql s(&DM.Connection);
        s.SQL().SetText(sql);
        s.ParamByName(u"ID"_s).SetAsInteger(ArticleId);
        s.Execute();
    }
    tx.Commit();
    return true;
}

qint32 TKIVOArticleEdit::CountArticleNumber(qint32 ArticleId, const QString &Number)
{
    std::unique_ptr<db::Query> q = DM.GetQuery();
    q->SQL().SetText(u"SELECT COUNT(*) AS N FROM ARTIKEL WHERE UPPER(ARTNUM)=:ARTNUM AND REC_ID<>:ID"_s);
    q->ParamByName(u"ARTNUM"_s).SetAsString(Number.toUpper());
    q->ParamByName(u"ID"_s).SetAsInteger(ArticleId);
    q->Open();
    return q->FieldByName(u"N"_s).AsInteger();
}

bool TKIVOArticleEdit::ArticleStored(qint32 ArticleId, QDateTime &Changed)
{
    std::unique_ptr<db::Query> q = DM.GetQuery();
    q->SQL().SetText(u"SELECT GEAEND FROM ARTIKEL WHERE REC_ID=:ID"_s);
    q->ParamByName(u"ID"_s).SetAsInteger(ArticleId);
    q->Open();
    if (q->IsEmpty())
        return false;
    Changed = q->FieldByName(u"GEAEND"_s).AsDateTime();
    return true;
}

bool TKIVOArticleEdit::AddSerialNumber(qint32 ArticleId, const QString &Number)
{
    db::Sql s(&DM.Connection);
    s.SQL().SetText(u"INSERT INTO ARTIKEL_SERNUM (ARTIKEL_ID, SERNUMMER, STATUS, AT_SNUM_ID, DATUM, MANUELL) "
                    "VALUES (:ARTIKEL_ID, :SERNUMMER, 'LAGER', -1, :DATUM, 1)"_s);
    s.ParamByName(u"ARTIKEL_ID"_s).SetAsInteger(ArticleId);
    s.ParamByName(u"SERNUMMER"_s).SetAsString(Number);
    s.ParamByName(u"DATUM"_s).SetAsDateTime(QDateTime::currentDateTime());
    try {
        s.Execute();
    } catch (const db::DbError &) {
        return false;
    }
    return true;
}

} // namespace kivo
