#include "core/kivoarticle.h"

#include "core/corelog.h"

#include "platform/db/dberror.h"
#include "ui/tools/kivo_tools.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <utility>
#include <vector>

namespace kivo {

namespace {

// ---- SQL texts ------------------------------------------------------------------------------------------------

const QString kArticleSelectSql = QStringLiteral("SELECT * FROM ARTIKEL WHERE REC_ID = :ARTICLE_ID");

const QString kBasicPriceSql = QStringLiteral(
    "SELECT A.REC_ID, A.EK_PREIS, A.VK1, A.VK2, A.VK3, A.VK4, A.VK5, A.VK1B, A.VK2B, A.VK3B, A.VK4B, A.VK5B, "
    "A.STEUER_CODE, A.RABGRP_ID, P.PREIS, P.PREIS_TYP, P.ADRESS_ID "
    "FROM ARTIKEL A LEFT JOIN ARTIKEL_PREIS P ON P.ARTIKEL_ID = A.REC_ID "
    "WHERE A.REC_ID = :ARTICLE_ID "
    "GROUP BY A.REC_ID, P.PREIS_TYP, P.ADRESS_ID");

// The price rows for all customers: the special price (type 6) and the graduated prices (type 3).
constexpr qint32 kAllCustomers = -99;
constexpr qint32 kSpecialPriceType = 6;
constexpr qint32 kGraduatedPriceType = 3;

const QString kSpecialPriceSql =
    QStringLiteral("SELECT * FROM ARTIKEL_PREIS WHERE ARTIKEL_ID= :ARTICLE_ID AND PREIS_TYP=6 AND ADRESS_ID=-99");

const QString kGraduatedPriceSql =
    QStringLiteral("SELECT * FROM ARTIKEL_PREIS WHERE ARTIKEL_ID = :ARTICLE_ID AND PREIS_TYP = 3 AND ADRESS_ID = -99");

const QString kDiscountGroupSql =
    QStringLiteral("SELECT * FROM RABATTGRUPPEN where RABGRP_TYP= :TYP ORDER BY RABGRP_ID");

const QString kStockSql = QStringLiteral("SELECT MENGE_AKT FROM ARTIKEL WHERE REC_ID = :ID");
const QString kReadAmountSql = QStringLiteral("SELECT MENGE_FLAG FROM ARTIKEL WHERE REC_ID = :ID");

const QString kSetStockSql = QStringLiteral("UPDATE ARTIKEL SET MENGE_AKT = MENGE_AKT - :MENGE WHERE REC_ID = :ID");
const QString kSetStockShopSql =
    QStringLiteral("UPDATE ARTIKEL SET MENGE_AKT = MENGE_AKT - :MENGE, SHOP_CHANGE_FLAG = 1 WHERE REC_ID = :ID");

const QString kStockHistorySql = QStringLiteral(
    "INSERT INTO ARTIKEL_HISTORIE (ARTIKEL_ID, QUELLE, QUELLE_STR, MENGE_LAGER, MENGE_GEBUCHT, JID, INFO, GEAND, "
    "GEAND_NAME) VALUES (:ARTIKEL_ID, :QUELLE, :QUELLE_STR, :MENGE_LAGER, :MENGE_GEBUCHT, :JID, :INFO, :GEAND, "
    ":GEAND_NAME)");

// The stock moves of a document: its articles read and locked at once, then one history insert of all its rows.
const QString kMoveReadSql =
    QStringLiteral("SELECT REC_ID, NO_EK_FLAG, NO_VK_FLAG, MENGE_AKT, LIEFSTATUS, ARTIKELTYP, NE_TYP, SHOP_ID, "
                   "SHOP_ARTIKEL_ID FROM ARTIKEL WHERE REC_ID IN (&IDS) FOR UPDATE");
const QString kStockHistoryRowsSql =
    QStringLiteral("INSERT INTO ARTIKEL_HISTORIE (ARTIKEL_ID, QUELLE, QUELLE_STR, MENGE_LAGER, MENGE_GEBUCHT, JID, "
                   "INFO, GEAND, GEAND_NAME) VALUES ");

const QString kExpireReadSql =
    QStringLiteral("SELECT NO_EK_FLAG, NO_VK_FLAG, MENGE_AKT, LIEFSTATUS, ARTIKELTYP, NE_TYP, SHOP_ID, SHOP_ARTIKEL_ID "
                   "FROM ARTIKEL WHERE REC_ID = :ID");

const QString kStockInfoSql = QStringLiteral(
    "SELECT A.ARTIKELTYP, A.MENGE_AKT, B26.SUM_MENGE AS MENGE_BESTELLT, "
    "(SELECT SUM(B19.SUM_MENGE) FROM ARTIKEL_BDATEN B19 WHERE B19.ARTIKEL_ID = A.REC_ID AND B19.QUELLE = 19) "
    "AS RES_VK_MENGE, "
    "(SELECT SUM(B19.SUM_AU_MENGE) FROM ARTIKEL_BDATEN B19 WHERE B19.ARTIKEL_ID = A.REC_ID AND B19.QUELLE = 19) "
    "AS RES_AU_MENGE "
    "FROM ARTIKEL A LEFT JOIN ARTIKEL_BDATEN B26 ON B26.ARTIKEL_ID = A.REC_ID AND B26.QUELLE = 26 "
    "WHERE A.REC_ID = :ID");

const QString kSpareSuppliesSql =
    QStringLiteral("SELECT REC_ID FROM ARTIKEL_STUECKLIST WHERE ARTIKEL_ART = :TYP AND (REC_ID = :ID OR ART_ID = :ID)");
const QString kVariantMasterSql =
    QStringLiteral("SELECT REC_ID FROM ARTIKEL_VAR WHERE MASTER_ARTIKEL_ID = :ID LIMIT 1");
const QString kVariantSlaveSql =
    QStringLiteral("SELECT MASTER_ARTIKEL_ID FROM ARTIKEL_VAR WHERE SLAVE_ARTIKEL_ID = :ID");

// Components of a part list with what a sub-position copies of them.
const QString kPartListComponentsSql = QStringLiteral(
    "SELECT S.MENGE AS STL_MENGE, A.REC_ID, A.ARTIKELTYP, A.MATCHCODE, A.ARTNUM, A.BARCODE, A.LAENGE, A.GROESSE, "
    "A.DIMENSION, A.GEWICHT, A.LANGNAME, A.SN_FLAG, M.BEZEICHNUNG AS ME_EINHEIT "
    "FROM ARTIKEL_STUECKLIST S "
    "JOIN ARTIKEL A ON A.REC_ID = S.ART_ID "
    "LEFT JOIN MENGENEINHEIT M ON M.REC_ID = A.ME_ID "
    "WHERE S.REC_ID = :ITEM_ID AND S.ARTIKEL_ART = 'STL' AND S.ART_ID > 0 "
    "ORDER BY S.ART_ID");

const QString kInsertSubPositionSql = QStringLiteral(
    "INSERT INTO JOURNALPOS (QUELLE, QUELLE_SUB, JOURNAL_ID, ARTIKELTYP, ARTIKEL_ID, TOP_POS_ID, ADDR_ID, VRENUM, "
    "MENGE, POSITION, VPE, MATCHCODE, ARTNUM, BARCODE, LAENGE, GROESSE, DIMENSION, GEWICHT, ME_EINHEIT, BEZEICHNUNG, "
    "SN_FLAG) VALUES (:QUELLE, 2, :JOURNAL_ID, :ARTIKELTYP, :ARTIKEL_ID, :TOP_POS_ID, :ADDR_ID, :VRENUM, :MENGE, 0, "
    "0, :MATCHCODE, :ARTNUM, :BARCODE, :LAENGE, :GROESSE, :DIMENSION, :GEWICHT, :ME_EINHEIT, :BEZEICHNUNG, "
    ":SN_FLAG)");

// The part-list components of an article that have a sub-position under a line.
const QString kSubPositionsSql =
    QStringLiteral("SELECT S.ART_ID, S.MENGE AS STL_MENGE, P.REC_ID AS POS_ID, P.ARTIKELTYP "
                   "FROM ARTIKEL_STUECKLIST S "
                   "JOIN JOURNALPOS P ON P.TOP_POS_ID = :TOP_POS_ID AND P.ARTIKEL_ID = S.ART_ID "
                   "WHERE S.REC_ID = :ITEM_ID AND S.ARTIKEL_ART = 'STL' "
                   "ORDER BY P.REC_ID");
const QString kUpdateSubPositionSql = QStringLiteral("UPDATE JOURNALPOS SET MENGE = :MENGE WHERE REC_ID = :REC_ID");

// Open document quantities: per article the open quantity of its lines on open documents (QUELLE 13), less what
// delivery notes already took of each line.
const QString kDeleteOrderData13Sql = QStringLiteral("DELETE FROM ARTIKEL_BDATEN WHERE QUELLE=13");
const QString kReplaceOrderData13Sql = QStringLiteral(
    "REPLACE INTO ARTIKEL_BDATEN (ARTIKEL_ID, QUELLE, JAHR, MONAT, SUM_MENGE, SUM_AU_MENGE) "
    "SELECT P.ARTIKEL_ID, 13, 0, 0, "
    "SUM(P.MENGE - IFNULL((SELECT SUM(L.MENGE) FROM LIEFERSCHEIN_POS L WHERE L.RECHPOS_ID = P.REC_ID), 0)) AS S13, 0 "
    "FROM JOURNALPOS P "
    "WHERE P.QUELLE = 13 AND P.ARTIKELTYP IN ('N','S','L','K','P') AND P.ARTIKEL_ID > 0 AND P.STATUS_FLAG <> 127 "
    "GROUP BY P.ARTIKEL_ID "
    "HAVING S13 <> 0");
// Shop orders: the quantities of the open orders (QUELLE 8 and 18, STADIUM 0 or 1).
const QString kShopOrderStatusSql =
    QStringLiteral("SELECT VAL_INT2 FROM REGISTRY WHERE MAINKEY = :MAINKEY AND VAL_INT = 1");
const QString kDeleteOrderData28Sql = QStringLiteral("DELETE FROM ARTIKEL_BDATEN WHERE QUELLE=28");
const QString kReplaceOrderData28Sql =
    QStringLiteral("REPLACE INTO ARTIKEL_BDATEN (ARTIKEL_ID, QUELLE, JAHR, MONAT, SUM_MENGE, SUM_AU_MENGE) "
                   "SELECT P.ARTIKEL_ID, 28, 0, 0, SUM(P.MENGE) AS S28, 0 "
                   "FROM JOURNAL J JOIN JOURNALPOS P ON P.JOURNAL_ID = J.REC_ID "
                   "WHERE J.QUELLE IN (8,18) AND J.STADIUM IN (0,1) AND P.ARTIKEL_ID > 0 "
                   "GROUP BY P.ARTIKEL_ID "
                   "HAVING S28 <> 0");
// The same with an order status set: documents in that status are left out.
const QString kReplaceOrderData28ExcludingSql = QStringLiteral(
    "REPLACE INTO ARTIKEL_BDATEN (ARTIKEL_ID, QUELLE, JAHR, MONAT, SUM_MENGE, SUM_AU_MENGE) "
    "SELECT P.ARTIKEL_ID, 28, 0, 0, SUM(P.MENGE) AS S28, 0 "
    "FROM JOURNAL J JOIN JOURNALPOS P ON P.JOURNAL_ID = J.REC_ID "
    "WHERE J.QUELLE IN (8,18) AND J.STADIUM IN (0,1) AND J.STADIUM <> :AUFTRAG_STATUS AND P.ARTIKEL_ID > 0 "
    "GROUP BY P.ARTIKEL_ID "
    "HAVING S28 <> 0");

// Open items: invoices paid below their sum and credit notes paid above it. Amounts are compared in whole cents.
// "RDATUM >= 2001-01-01" is the year of RDATUM after 2000, in a form an index can serve.
const QString kDeleteOpenItemsSql = QStringLiteral("DELETE FROM JOURNAL_OP WHERE QUELLE IN (3,4);");
const QString kInsertOpenItemsSql =
    QStringLiteral("INSERT INTO JOURNAL_OP (QUELLE, ADDR_ID, JOURNAL_ID, BSUMME, ANZAHL_ZAHLUNGEN, GEZAHLT, WAEHRUNG) "
                   "SELECT J.QUELLE, J.ADDR_ID, J.REC_ID, J.BSUMME, COUNT(Z.REC_ID), "
                   "IFNULL(SUM(Z.BETRAG + Z.SKONTO_BETRAG), 0) AS GEZAHLT, J.WAEHRUNG "
                   "FROM JOURNAL J LEFT JOIN ZAHLUNGEN Z ON Z.JOURNAL_ID = J.REC_ID AND Z.GEBUCHT <> 'S' "
                   "WHERE J.QUELLE = &QUELLE AND J.STADIUM IN (2,3,4,5,6,7,11) AND J.ADDR_ID > 0 "
                   "AND J.RDATUM >= '2001-01-01' "
                   "GROUP BY J.REC_ID "
                   "HAVING ROUND(GEZAHLT * 100) &COMPARE ROUND(J.BSUMME * 100)");

const QString kCopySourceSql = QStringLiteral("SELECT * FROM ARTIKEL WHERE REC_ID=:REC_ID");
const QString kCopyTargetSql = QStringLiteral("SELECT * FROM ARTIKEL WHERE 1=0");

const QString kShopUpdateSql =
    QStringLiteral("UPDATE ARTIKEL SET SHOP_CHANGE_FLAG = 1 WHERE REC_ID IN (&IDS) and SHOP_ARTIKEL_ID > 0");

// ---- helpers --------------------------------------------------------------------------------------------------

// Gives the query this text (a new text closes it; the same text is only closed).
void prepare(db::Query &q, const QString &text)
{
    if (q.SQL().Text() != text)
        q.SQL().SetText(text);
    else
        q.Close();
}

void prepare(db::Sql &s, const QString &text)
{
    if (s.SQL().Text() != text)
        s.SQL().SetText(text);
}

// Unit prices are compared on the grid of the price tables (four decimals), never with an epsilon: a special
// price equal to the price it is compared with does not count as lower.
bool priceBelow(double a, double b)
{
    return tools::RoundAwayFromZero(a * 10000.0) < tools::RoundAwayFromZero(b * 10000.0);
}

QString levelColumn(const QString &base, qint32 PriceLevel, bool Gross)
{
    const qint32 n = (PriceLevel >= 1 && PriceLevel <= 4) ? PriceLevel : 5;
    return base + QString::number(n) + (Gross ? QStringLiteral("B") : QString());
}

// What the retirement of a run-out article looks at, as read from its row.
struct ExpireState
{
    QString status, type, noSale, ne;
    double stock = 0;
    bool shopLinked = false;

    static ExpireState read(db::Query &q)
    {
        ExpireState e;
        e.status = q.FieldByName(QStringLiteral("LIEFSTATUS")).AsString();
        e.type = q.FieldByName(QStringLiteral("ARTIKELTYP")).AsString();
        e.noSale = q.FieldByName(QStringLiteral("NO_VK_FLAG")).AsString();
        e.stock = q.FieldByName(QStringLiteral("MENGE_AKT")).AsFloat();
        e.ne = q.FieldByName(QStringLiteral("NE_TYP")).AsString();
        e.shopLinked = q.FieldByName(QStringLiteral("SHOP_ID")).AsInteger() > 0 &&
                       q.FieldByName(QStringLiteral("SHOP_ARTIKEL_ID")).AsInteger() > 0;
        return e;
    }
    // The row as the retirement leaves it (what a later look at it sees).
    void retire()
    {
        noSale = QStringLiteral("Y");
        status = QStringLiteral("AUSGELAUFEN");
        ne = (ne == QStringLiteral("AE") || ne == QStringLiteral("NE")) ? QStringLiteral("NE") : QStringLiteral("N");
    }
};

// The assignments that retire a run-out article without stock; none when the article is not one.
QStringList expireAssignments(const ExpireState &e)
{
    if (!(e.status == QStringLiteral("AUSLAUF") || e.status == QStringLiteral("AUSGELAUFEN")) ||
        e.type != QStringLiteral("N") || e.noSale != QStringLiteral("N") || e.stock > 0)
        return {};
    QStringList sets{QStringLiteral("NO_VK_FLAG = 'Y'"), QStringLiteral("LIEFSTATUS = 'AUSGELAUFEN'")};
    if (e.ne == QStringLiteral("E") || e.ne == QStringLiteral("AE") || e.ne == QStringLiteral("NE"))
        sets << QStringLiteral("NO_EK_FLAG = 'Y'");
    sets << ((e.ne == QStringLiteral("AE") || e.ne == QStringLiteral("NE")) ? QStringLiteral("NE_TYP = 'NE'")
                                                                            : QStringLiteral("NE_TYP = 'N'"));
    if (e.shopLinked)
        sets << QStringLiteral("SHOP_CHANGE_FLAG = 1") << QStringLiteral("SHOP_VISIBLE = 1");
    return sets;
}

} // namespace

// ---- construction -------------------------------------------------------------------------------------------

TKIVOArticle::TKIVOArticle(TKIVOClients &Clients, qint32 ArticleId)
    : FClients(Clients), FArticleId(ArticleId), FQuery(Clients.GetQuery()), FSubQuery(Clients.GetQuery()),
      FUniSql(Clients.GetSql())
{
    FRoundUnit = Clients.Settings.GrossRounding > 0 ? Clients.Settings.GrossRounding : 1;
}

TKIVOArticle::~TKIVOArticle()
{
    if (FQuery)
        FQuery->Close();
    if (FSubQuery)
        FSubQuery->Close();
}

db::Connection &TKIVOArticle::Connection() const
{
    return db::requireConnection(FClients.Connection());
}

QString TKIVOArticle::SQL() const
{
    return FSQL.isEmpty() ? kArticleSelectSql : FSQL;
}

QString TKIVOArticle::BasicPriceSql()
{
    return kBasicPriceSql;
}

db::Query &TKIVOArticle::Query()
{
    if (!FQuery->Active()) {
        prepare(*FQuery, SQL());
        if (db::Param *p = FQuery->FindParam(QStringLiteral("ARTICLE_ID")))
            p->SetAsInteger(FArticleId);
        FQuery->Open();
        FPriceQueryScope = FScopeDepth > 0 ? FScope : 0;
        FPriceQueryArticle = FArticleId;
    }
    return *FQuery;
}

void TKIVOArticle::OpenPriceQuery()
{
    if (PriceQueryReadInScope(FArticleId) && FQuery->SQL().Text() == FSQL)
        return; // read for this article and text in this scope
    prepare(*FQuery, FSQL);
    FQuery->ParamByName(QStringLiteral("ARTICLE_ID")).SetAsInteger(FArticleId);
    FQuery->Open();
    FPriceQueryScope = FScopeDepth > 0 ? FScope : 0;
    FPriceQueryArticle = FArticleId;
}

// ---- read scope ---------------------------------------------------------------------------------------------

void TKIVOArticle::BeginReadScope()
{
    if (FScopeDepth++ > 0)
        return;
    ++FScope;
    FSpecialRows = {};
    FGraduatedRows = {};
    FAmountArticle = -1;
    FHaveSpecialTextSetting = false;
}

void TKIVOArticle::EndReadScope()
{
    if (FScopeDepth == 0 || --FScopeDepth > 0)
        return;
    // what was read inside is not reused by a later scope or a call outside one
    ++FScope;
    FSpecialRows = {};
    FGraduatedRows = {};
    FAmountArticle = -1;
    FHaveSpecialTextSetting = false;
    FSpecialTextSetting.clear();
}

bool TKIVOArticle::PriceQueryReadInScope(qint32 ArticleId) const
{
    return FScopeDepth > 0 && FPriceQueryScope == FScope && FPriceQueryArticle == ArticleId && FQuery->Active();
}

bool TKIVOArticle::PriceQueryHoldsRowOf(qint32 PriceType) const
{
    const db::Query &q = *FQuery;
    const db::Field *type = q.FindField(QStringLiteral("PREIS_TYP"));
    const db::Field *address = q.FindField(QStringLiteral("ADRESS_ID"));
    if (!q.Active() || !type || !address)
        return true; // a price query of another shape tells nothing: the rows are read
    for (int r = 0; r < q.RecordCount(); ++r) {
        const QVariant &t = q.valueRef(r, type->Index());
        const QVariant &a = q.valueRef(r, address->Index());
        if (!t.isNull() && !a.isNull() && t.toInt() == PriceType && a.toInt() == kAllCustomers)
            return true;
    }
    return false;
}

const TKIVOArticle::TSpecialRows &TKIVOArticle::SpecialRows()
{
    if (FScopeDepth > 0 && FSpecialRows.ArticleId == FArticleId && FArticleId != -1)
        return FSpecialRows;
    db::Query &q = *FSubQuery;
    prepare(q, kSpecialPriceSql);
    q.ParamByName(QStringLiteral("ARTICLE_ID")).SetAsInteger(FArticleId);
    q.Open();
    TSpecialRows r;
    r.Rows = q.RecordCount();
    if (r.Rows == 1) {
        const db::Field &to = q.FieldByName(QStringLiteral("GUELTIG_BIS"));
        const db::Field &from = q.FieldByName(QStringLiteral("GUELTIG_VON"));
        r.HasValidTo = !to.IsNull();
        if (r.HasValidTo)
            r.ValidTo = to.AsDateTime().date();
        r.HasValidFrom = !from.IsNull();
        if (r.HasValidFrom)
            r.ValidFrom = from.AsDateTime().date();
        r.Discount = q.FieldByName(QStringLiteral("RABATT")).AsFloat();
        const char *const columns[5] = {"PREIS", "PREIS2", "PREIS3", "PREIS4", "PREIS5"};
        for (size_t i = 0; i < 5; ++i)
            r.Prices[i] = q.FieldByName(QString::fromLatin1(columns[i])).AsFloat();
    }
    r.ArticleId = FScopeDepth > 0 ? FArticleId : -1;
    FSpecialRows = r;
    return FSpecialRows;
}

const TKIVOArticle::TGraduatedRows &TKIVOArticle::GraduatedRows()
{
    if (FScopeDepth > 0 && FGraduatedRows.ArticleId == FArticleId && FArticleId != -1)
        return FGraduatedRows;
    db::Query &q = *FSubQuery;
    prepare(q, kGraduatedPriceSql);
    q.ParamByName(QStringLiteral("ARTICLE_ID")).SetAsInteger(FArticleId);
    q.Open();
    TGraduatedRows r;
    r.Rows = q.RecordCount();
    if (r.Rows == 1) {
        for (int n = 2; n <= 5; ++n) {
            r.Quantities[size_t(n - 2)] = q.FieldByName(QStringLiteral("MENGE%1").arg(n)).AsFloat();
            r.Percents[size_t(n - 2)] = q.FieldByName(QStringLiteral("PREIS%1").arg(n)).AsFloat();
        }
    }
    r.ArticleId = FScopeDepth > 0 ? FArticleId : -1;
    FGraduatedRows = r;
    return FGraduatedRows;
}

// ---- prices -------------------------------------------------------------------------------------------------

qint32 TKIVOArticle::VatCode() const
{
    return FQuery->FieldByName(QStringLiteral("STEUER_CODE")).AsInteger();
}

double TKIVOArticle::LevelPrice(qint32 PriceLevel, bool Gross) const
{
    if (PriceLevel == 0) {
        const double ek = FQuery->FieldByName(QStringLiteral("EK_PREIS")).AsFloat();
        return Gross ? GetGrossPrice(VatCode(), ek) : ek;
    }
    return FQuery->FieldByName(levelColumn(QStringLiteral("VK"), PriceLevel, Gross)).AsFloat();
}

double TKIVOArticle::NetBase(qint32 PriceLevel) const
{
    if (PriceLevel == 0)
        return FQuery->FieldByName(QStringLiteral("EK_PREIS")).AsFloat();
    return FQuery->FieldByName(levelColumn(QStringLiteral("VK"), PriceLevel, false)).AsFloat();
}

bool TKIVOArticle::GetPrice(qint32 CustomerId, qint32 PriceLevel, bool Gross, double Quantity, double &Price)
{
    if (FArticleId == -1)
        return false;
    FActionPrice = false;
    OpenPriceQuery();
    db::Query &q = *FQuery;
    if (q.IsEmpty())
        return false;

    // The row of the customer's own price (type 5 at level 0), else the article's first row. Only the customer's
    // row of the wanted type is a customer price: a fallback row that happens to belong to the customer but is of
    // the other type (his selling price when the purchase price is asked) is not.
    const qint32 priceType = PriceLevel != 0 ? 3 : 5;
    const bool customerRow =
        q.Locate(QStringLiteral("REC_ID;PREIS_TYP;ADRESS_ID"), {FArticleId, priceType, CustomerId});
    if (!customerRow && !q.Locate(QStringLiteral("REC_ID"), QVariant(FArticleId)))
        return false;

    const qint32 vatCode = VatCode();
    const double customerPrice = q.FieldByName(QStringLiteral("PREIS")).AsFloat();
    const QString discountGroup = q.FieldByName(QStringLiteral("RABGRP_ID")).AsString();

    // The special price of the level (net), read once for the whole call; an article whose price rows hold none
    // for all customers has none to read.
    double special = 0, specialDiscount = 0;
    const bool haveSpecial =
        PriceQueryHoldsRowOf(kSpecialPriceType) && GetSpecialPrice(PriceLevel, special, specialDiscount);
    // The special price takes the place of X when it is above 0 and strictly below X; in gross mode it is
    // converted before it is compared with a gross price.
    auto undercut = [&](double &X, bool GrossCompare) {
        if (!haveSpecial)
            return;
        const double s = GrossCompare ? GetGrossPrice(vatCode, special) : special;
        if (special > 0 && s > 0 && priceBelow(s, X)) {
            X = s;
            FActionPrice = true;
        }
    };

    // Customer price: never combined with a graduated price or a discount group, only with a lower special price.
    if (customerRow && customerPrice != 0) {
        double p = customerPrice;
        undercut(p, false);
        Price = Gross ? GetGrossPrice(vatCode, p) : p;
        return true;
    }

    // Level price.
    double p = LevelPrice(PriceLevel, Gross);
    undercut(p, Gross);
    Price = p;

    // Graduated price from the level price.
    if (PriceLevel >= 1 && PriceQueryHoldsRowOf(kGraduatedPriceType)) {
        double graduated = 0;
        if (GetGraduatedPrice(Quantity, LevelPrice(PriceLevel, Gross), graduated)) {
            undercut(graduated, Gross);
            Price = graduated;
        }
    }

    // Discount group on the net base of the level. A customer price of 0 counts as none, so the group applies.
    if (discountGroup != QStringLiteral("-") && !discountGroup.isEmpty()) {
        double d = NetBase(PriceLevel);
        if (GetDiscountGroupPrice(discountGroup, PriceLevel, d)) {
            undercut(d, false);
            Price = Gross ? GetGrossPrice(vatCode, d) : d;
        }
    }
    return true;
}

double TKIVOArticle::GetGrossPrice(qint32 VatCode, double Price) const
{
    const TVATTable &vat = FClients.Settings.VatTable;
    const double rate = (VatCode >= 1 && VatCode <= 3) ? vat[size_t(VatCode)] : vat[0];
    const qint64 cents = tools::RoundAwayFromZero(Price * (100.0 + rate));
    const qint64 steps = tools::RoundAwayFromZero(double(cents) / double(FRoundUnit));
    return double(steps * FRoundUnit) / 100.0;
}

void TKIVOArticle::BuildSpecialText(const QDate &ValidTo)
{
    const QString placeholder = QStringLiteral("%DATUM%");
    if (!FHaveSpecialTextSetting) {
        FSpecialTextSetting = FClients.GetRegValue(QStringLiteral("MAIN\\BELEGE"), QStringLiteral("AKTIONS_POS_TEXT"),
                                                   QStringLiteral("- Aktionspreis -"));
        FHaveSpecialTextSetting = FScopeDepth > 0; // kept for the scope only
    }
    const QString text = FSpecialTextSetting;
    const qsizetype l = text.length();
    const qsizetype p = text.indexOf(placeholder) + 1; // 1-based position, 0 when absent
    FSpecialItemSearchText = text.left(l - p + 1);
    QString filled = text;
    filled.replace(placeholder, ValidTo.toString(QStringLiteral("dd.MM.yyyy")));
    FSpecialItemText = filled;
}

bool TKIVOArticle::GetSpecialPrice(qint32 PriceLevel, double &Price, double &Discount)
{
    Price = 0;
    Discount = 0;
    const TSpecialRows &r = SpecialRows();
    // Two special-price rows for one article mean no special price at all.
    if (r.Rows != 1)
        return false;
    const QDate today = QDate::currentDate();
    if (!r.HasValidTo || today > r.ValidTo)
        return false;
    if (r.HasValidFrom && r.ValidFrom > today)
        return false;

    BuildSpecialText(r.ValidTo);
    Discount = r.Discount;
    // PREIS for level 1, PREIS2 .. PREIS4 for levels 2 to 4, PREIS5 for any other level
    Price = r.Prices[PriceLevel >= 1 && PriceLevel <= 4 ? size_t(PriceLevel - 1) : 4];
    return true;
}

bool TKIVOArticle::GetGraduatedPrice(double Quantity, double SalesPrice, double &Price)
{
    if (Quantity == 0)
        return false;
    const TGraduatedRows &r = GraduatedRows();
    if (r.Rows != 1)
        return false;
    for (int n = 5; n >= 2; --n) {
        const double threshold = r.Quantities[size_t(n - 2)];
        const double percent = r.Percents[size_t(n - 2)];
        if (Quantity >= threshold && threshold > 0 && percent > 0) {
            Price = tools::RoundDecimals(SalesPrice - percent * SalesPrice / 100.0, 2);
            return true;
        }
    }
    return false;
}

bool TKIVOArticle::GetDiscountGroupPrice(const QString &GroupId, qint32 PriceLevel, double &Price)
{
    if (GroupId == QStringLiteral("-") || GroupId.isEmpty() || PriceLevel < 0 || PriceLevel > 4)
        return false;
    if (Price == 0)
        return true;
    db::Query &q = *FSubQuery;
    prepare(q, kDiscountGroupSql);
    q.ParamByName(QStringLiteral("TYP")).SetAsInteger(PriceLevel == 0 ? 5 : 6);
    q.Open();
    const bool found = PriceLevel == 0 ? q.Locate(QStringLiteral("RABGRP_ID"), QVariant(GroupId))
                                       : q.Locate(QStringLiteral("RABGRP_ID;LIEF_RABGRP"), {GroupId, PriceLevel});
    if (!found)
        return false;
    double p = Price;
    for (const char *column : {"RABATT1", "RABATT2", "RABATT3"}) {
        const double percent = q.FieldByName(QString::fromLatin1(column)).AsFloat();
        p = p - p * percent / 100.0;
    }
    Price = tools::RoundDecimals(p, PriceLevel == 0 ? 3 : 2);
    return true;
}

// ---- article facts ------------------------------------------------------------------------------------------

bool TKIVOArticle::ReadAmount()
{
    if (FScopeDepth > 0 && FAmountArticle == FArticleId && FArticleId != -1)
        return FAmount;
    bool amount = false;
    if (PriceQueryReadInScope(FArticleId) && FQuery->FindField(QStringLiteral("MENGE_FLAG"))) {
        // the article's row is in the price query read in this scope
        amount = !FQuery->IsEmpty() && FQuery->FieldByName(QStringLiteral("MENGE_FLAG")).AsBoolean();
    } else {
        db::Query &q = *FSubQuery;
        prepare(q, kReadAmountSql);
        q.ParamByName(QStringLiteral("ID")).SetAsInteger(FArticleId);
        q.Open();
        amount = !q.IsEmpty() && q.FieldByName(QStringLiteral("MENGE_FLAG")).AsBoolean();
    }
    if (FScopeDepth > 0) {
        FAmountArticle = FArticleId;
        FAmount = amount;
    }
    return amount;
}

bool TKIVOArticle::IsSpareSuppliesItem(qint32 RecId, const QString &Typ, qint32 &Parent)
{
    Parent = -1;
    db::Query &q = *FSubQuery;
    prepare(q, kSpareSuppliesSql);
    q.ParamByName(QStringLiteral("TYP")).SetAsString(Typ);
    q.ParamByName(QStringLiteral("ID")).SetAsInteger(RecId);
    q.Open();
    if (q.IsEmpty())
        return false;
    Parent = q.FieldByName(QStringLiteral("REC_ID")).AsInteger();
    return true;
}

bool TKIVOArticle::IsVariantMasterArticle(qint32 Id)
{
    db::Query &q = *FSubQuery;
    prepare(q, kVariantMasterSql);
    q.ParamByName(QStringLiteral("ID")).SetAsInteger(Id);
    q.Open();
    return !q.IsEmpty();
}

qint32 TKIVOArticle::GetVariantMasterArticleId(qint32 Id)
{
    db::Query &q = *FSubQuery;
    prepare(q, kVariantSlaveSql);
    q.ParamByName(QStringLiteral("ID")).SetAsInteger(Id);
    q.Open();
    return q.IsEmpty() ? -1 : q.FieldByName(QStringLiteral("MASTER_ARTIKEL_ID")).AsInteger();
}

bool TKIVOArticle::IsVariantSlaveArticle(qint32 Id)
{
    return GetVariantMasterArticleId(Id) >= 0;
}

qint32 TKIVOArticle::GetVariantArticleId(qint32 Id)
{
    return IsVariantMasterArticle(Id) ? Id : GetVariantMasterArticleId(Id);
}

// ---- stock --------------------------------------------------------------------------------------------------

bool TKIVOArticle::GetStock(double &Quantity)
{
    Quantity = 0;
    if (FArticleId == -1)
        return false;
    db::Query &q = *FSubQuery;
    prepare(q, kStockSql);
    q.ParamByName(QStringLiteral("ID")).SetAsInteger(FArticleId);
    q.Open();
    if (q.IsEmpty())
        return false;
    Quantity = q.FieldByName(QStringLiteral("MENGE_AKT")).AsFloat();
    return true;
}

void TKIVOArticle::SetStock(double Quantity)
{
    if (FArticleId == -1)
        return;
    double current = 0;
    if (!GetStock(current))
        throw EKIVOException(QStringLiteral("Fehler beim Lesen des Artikelbestands"));
    db::Sql &s = *FUniSql;
    prepare(s, FIsShopUpdate ? kSetStockShopSql : kSetStockSql);
    s.ParamByName(QStringLiteral("MENGE")).SetAsFloat(Quantity);
    s.ParamByName(QStringLiteral("ID")).SetAsInteger(FArticleId);
    s.Execute();
}

bool TKIVOArticle::WriteStockHistory(qint32 Source, const QString &RecordNumber, double Quantity, qint32 JournalId,
                                     const QString &InfoText)
{
    if (FArticleId == -1)
        return false;
    double stock = 0;
    GetStock(stock); // 0 when the article has no row
    const QString origin = (Source == 2 ? QStringLiteral("Lieferschein ") : QStringLiteral("Kassebon ")) + RecordNumber;
    db::Sql &s = *FUniSql;
    prepare(s, kStockHistorySql);
    s.ParamByName(QStringLiteral("ARTIKEL_ID")).SetAsInteger(FArticleId);
    s.ParamByName(QStringLiteral("QUELLE")).SetAsInteger(Source);
    s.ParamByName(QStringLiteral("QUELLE_STR")).SetAsString(origin);
    s.ParamByName(QStringLiteral("MENGE_LAGER")).SetAsFloat(stock);
    s.ParamByName(QStringLiteral("MENGE_GEBUCHT")).SetAsFloat(Quantity);
    s.ParamByName(QStringLiteral("JID")).SetAsInteger(JournalId);
    s.ParamByName(QStringLiteral("INFO")).SetAsString(InfoText);
    s.ParamByName(QStringLiteral("GEAND")).SetAsDateTime(QDateTime::currentDateTime());
    s.ParamByName(QStringLiteral("GEAND_NAME")).SetAsString(FClients.Settings.ActiveUserName);
    s.Execute();
    return true;
}

void TKIVOArticle::UpdateArticleStock(qint32 Source, const QString &RecordNumber, double Quantity, qint32 JournalId,
                                      const QString &InfoText)
{
    // The history row carries the signed movement (negative when goods leave), the stock goes down by Quantity.
    db::Transaction tx(Connection());
    WriteStockHistory(Source, RecordNumber, -Quantity, JournalId, InfoText);
    SetStock(Quantity);
    tx.Commit();
}

void TKIVOArticle::SetStockStatusExpire(qint32 ArticleId)
{
    db::Query &q = *FSubQuery;
    prepare(q, kExpireReadSql);
    q.ParamByName(QStringLiteral("ID")).SetAsInteger(ArticleId);
    q.Open();
    if (q.RecordCount() != 1)
        return;
    const QStringList sets = expireAssignments(ExpireState::read(q));
    if (sets.isEmpty())
        return;
    db::Sql &s = *FUniSql;
    prepare(s, QStringLiteral("UPDATE ARTIKEL SET ") + sets.join(QStringLiteral(", ")) +
                   QStringLiteral(" WHERE REC_ID = :ID"));
    s.ParamByName(QStringLiteral("ID")).SetAsInteger(ArticleId);
    s.Execute();
}

void TKIVOArticle::MoveStock(qint32 Source, const QString &RecordNumber, const QList<TKIVOStockMove> &Moves,
                             qint32 JournalId, const QString &InfoText)
{
    if (Moves.isEmpty())
        return;
    db::Connection &db = Connection();
    db::Transaction tx(db);

    // The articles once, locked until the unit of work ends: what is read is what the moves below change.
    QList<qint32> ids;
    for (const TKIVOStockMove &m : Moves)
        if (!ids.contains(m.ArticleId))
            ids << m.ArticleId;
    QStringList places;
    for (int i = 0; i < ids.size(); ++i)
        places << QStringLiteral(":ID%1").arg(i);
    std::unique_ptr<db::Query> read = FClients.GetQuery();
    read->SQL().SetText(QString(kMoveReadSql).replace(QStringLiteral("&IDS"), places.join(QStringLiteral(", "))));
    for (int i = 0; i < ids.size(); ++i)
        read->ParamByName(QStringLiteral("ID%1").arg(i)).SetAsInteger(ids[i]);
    read->Open();
    QHash<qint32, ExpireState> articles;
    for (read->First(); !read->Eof(); read->Next())
        articles.insert(read->FieldByName(QStringLiteral("REC_ID")).AsInteger(), ExpireState::read(*read));
    read->Close();
    for (const TKIVOStockMove &m : Moves)
        if (!articles.contains(m.ArticleId))
            throw EKIVOException(QStringLiteral("Fehler beim Lesen des Artikelbestands"));

    // One history row per move with the stock before it; the stock after each move as the relative update of
    // the stored value computes it (the same subtractions in the same order); the retirement of an article after
    // the move that leaves it without stock.
    const QString origin = (Source == 2 ? QStringLiteral("Lieferschein ") : QStringLiteral("Kassebon ")) + RecordNumber;
    QStringList rows;
    for (int i = 0; i < Moves.size(); ++i)
        rows << QStringLiteral("(:ARTIKEL_ID%1, :QUELLE, :QUELLE_STR, :MENGE_LAGER%1, :MENGE_GEBUCHT%1, :JID, :INFO, "
                               ":GEAND%1, :GEAND_NAME)")
                    .arg(i);
    db::Sql history(&db);
    history.SQL().SetText(kStockHistoryRowsSql + rows.join(QStringLiteral(", ")));
    history.ParamByName(QStringLiteral("QUELLE")).SetAsInteger(Source);
    history.ParamByName(QStringLiteral("QUELLE_STR")).SetAsString(origin);
    history.ParamByName(QStringLiteral("JID")).SetAsInteger(JournalId);
    history.ParamByName(QStringLiteral("INFO")).SetAsString(InfoText);
    history.ParamByName(QStringLiteral("GEAND_NAME")).SetAsString(FClients.Settings.ActiveUserName);
    QHash<qint32, QStringList> subtractions; // per article the places of its quantities, in move order
    QList<std::pair<qint32, QStringList>> retire;
    for (int i = 0; i < Moves.size(); ++i) {
        const TKIVOStockMove &m = Moves[i];
        ExpireState &a = articles[m.ArticleId];
        const QString n = QString::number(i);
        history.ParamByName(QStringLiteral("ARTIKEL_ID") + n).SetAsInteger(m.ArticleId);
        history.ParamByName(QStringLiteral("MENGE_LAGER") + n).SetAsFloat(a.stock);
        history.ParamByName(QStringLiteral("MENGE_GEBUCHT") + n).SetAsFloat(-m.Quantity);
        history.ParamByName(QStringLiteral("GEAND") + n).SetAsDateTime(QDateTime::currentDateTime());
        subtractions[m.ArticleId] << QStringLiteral(":MENGE%1").arg(i);
        a.stock = a.stock - m.Quantity;
        const QStringList sets = expireAssignments(a);
        if (!sets.isEmpty()) {
            retire.append({m.ArticleId, sets});
            a.retire();
        }
    }
    history.Execute();

    QStringList cases;
    for (int i = 0; i < ids.size(); ++i)
        cases << QStringLiteral("WHEN :ID%1 THEN MENGE_AKT - ").arg(i) +
                     subtractions.value(ids[i]).join(QStringLiteral(" - "));
    db::Sql stock(&db);
    stock.SQL().SetText(QStringLiteral("UPDATE ARTIKEL SET MENGE_AKT = CASE REC_ID ") + cases.join(u' ') +
                        QStringLiteral(" ELSE MENGE_AKT END") +
                        (FIsShopUpdate ? QStringLiteral(", SHOP_CHANGE_FLAG = 1") : QString()) +
                        QStringLiteral(" WHERE REC_ID IN (") + places.join(QStringLiteral(", ")) + u')');
    for (int i = 0; i < ids.size(); ++i)
        stock.ParamByName(QStringLiteral("ID%1").arg(i)).SetAsInteger(ids[i]);
    for (int i = 0; i < Moves.size(); ++i)
        stock.ParamByName(QStringLiteral("MENGE%1").arg(i)).SetAsFloat(Moves[i].Quantity);
    stock.Execute();

    for (const auto &[id, sets] : std::as_const(retire)) {
        db::Sql &s = *FUniSql;
        prepare(s, QStringLiteral("UPDATE ARTIKEL SET ") + sets.join(QStringLiteral(", ")) +
                       QStringLiteral(" WHERE REC_ID = :ID"));
        s.ParamByName(QStringLiteral("ID")).SetAsInteger(id);
        s.Execute();
    }
    tx.Commit();
}

void TKIVOArticle::SetStockInfo()
{
    if (FArticleId == -1)
        return;
    FStockInfo = TKIVOStockInfo();
    db::Query &q = *FSubQuery;
    prepare(q, kStockInfoSql);
    q.ParamByName(QStringLiteral("ID")).SetAsInteger(FArticleId);
    q.Open();
    if (q.RecordCount() != 1)
        return;
    const QString type = q.FieldByName(QStringLiteral("ARTIKELTYP")).AsString();
    if (type != QStringLiteral("N") && type != QStringLiteral("S") && type != QStringLiteral("P"))
        return;
    FStockInfo.StockQuantity = q.FieldByName(QStringLiteral("MENGE_AKT")).AsFloat();
    FStockInfo.OrderedQuantity = q.FieldByName(QStringLiteral("MENGE_BESTELLT")).AsFloat();
    FStockInfo.ReservedSaleQuantity = q.FieldByName(QStringLiteral("RES_VK_MENGE")).AsFloat();
    FStockInfo.ReservedOrderQuantity = q.FieldByName(QStringLiteral("RES_AU_MENGE")).AsFloat();
    FStockInfo.IsStockInfo = true;
}

// ---- part lists ---------------------------------------------------------------------------------------------

bool TKIVOArticle::InsertPartListArticle(qint32 JournalId, qint32 JournalItemId, qint32 ItemId, qint32 CustomerId,
                                         qint32 Source, double Quantity, const QString &DocumentNo)
{
    std::unique_ptr<db::Query> components = FClients.GetQuery();
    components->SQL().SetText(kPartListComponentsSql);
    components->ParamByName(QStringLiteral("ITEM_ID")).SetAsInteger(ItemId);
    components->Open();

    bool ok = true;
    db::Sql &s = *FUniSql;
    prepare(s, kInsertSubPositionSql);
    for (components->First(); !components->Eof(); components->Next()) {
        auto copy = [&](const char *column) {
            const QString name = QString::fromLatin1(column);
            s.ParamByName(name).SetValue(components->FieldByName(name).Value());
        };
        s.ParamByName(QStringLiteral("QUELLE")).SetAsInteger(Source);
        s.ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(JournalId);
        s.ParamByName(QStringLiteral("ARTIKELTYP"))
            .SetValue(components->FieldByName(QStringLiteral("ARTIKELTYP")).Value());
        s.ParamByName(QStringLiteral("ARTIKEL_ID"))
            .SetAsInteger(components->FieldByName(QStringLiteral("REC_ID")).AsInteger());
        s.ParamByName(QStringLiteral("TOP_POS_ID")).SetAsInteger(JournalItemId);
        s.ParamByName(QStringLiteral("ADDR_ID")).SetAsInteger(CustomerId);
        s.ParamByName(QStringLiteral("VRENUM")).SetAsString(DocumentNo);
        s.ParamByName(QStringLiteral("MENGE"))
            .SetAsFloat(Quantity * components->FieldByName(QStringLiteral("STL_MENGE")).AsFloat());
        for (const char *column :
             {"MATCHCODE", "ARTNUM", "BARCODE", "LAENGE", "GROESSE", "DIMENSION", "GEWICHT", "ME_EINHEIT", "SN_FLAG"})
            copy(column);
        s.ParamByName(QStringLiteral("BEZEICHNUNG"))
            .SetValue(components->FieldByName(QStringLiteral("LANGNAME")).Value());
        try {
            s.Execute();
        } catch (const db::DbError &e) {
            qCWarning(lcCore) << "Stücklistenposition nicht eingefügt, Artikel"
                              << components->FieldByName(QStringLiteral("REC_ID")).AsInteger() << ":" << e.message();
            ok = false;
        }
    }
    return ok;
}

void TKIVOArticle::UpdatePartListLevel(qint32 JournalId, qint32 JournalItemId, qint32 ItemId, double Quantity)
{
    std::unique_ptr<db::Query> positions = FClients.GetQuery();
    positions->SQL().SetText(kSubPositionsSql);
    positions->ParamByName(QStringLiteral("TOP_POS_ID")).SetAsInteger(JournalItemId);
    positions->ParamByName(QStringLiteral("ITEM_ID")).SetAsInteger(ItemId);
    positions->Open();

    std::vector<std::pair<qint32, double>> updates;
    for (positions->First(); !positions->Eof(); positions->Next()) {
        const qint32 positionId = positions->FieldByName(QStringLiteral("POS_ID")).AsInteger();
        const double quantity = Quantity * positions->FieldByName(QStringLiteral("STL_MENGE")).AsFloat();
        updates.emplace_back(positionId, quantity);
        // A component that is a part list itself: its own sub-positions first. A sub-position never lies below
        // itself, so the walk down the lines ends.
        if (positions->FieldByName(QStringLiteral("ARTIKELTYP")).AsString() == QStringLiteral("S") &&
            positionId != JournalItemId)
            UpdatePartListLevel(JournalId, positionId, positions->FieldByName(QStringLiteral("ART_ID")).AsInteger(),
                                quantity);
    }
    if (updates.empty())
        return;
    std::unique_ptr<db::Sql> s = FClients.GetSql();
    s->SQL().SetText(kUpdateSubPositionSql);
    for (const auto &[positionId, quantity] : updates) {
        // the quantity as its shortest text form carries it (15 significant digits)
        s->ParamByName(QStringLiteral("MENGE")).SetAsFloat(tools::FloatToStrDot(quantity).toDouble());
        s->ParamByName(QStringLiteral("REC_ID")).SetAsInteger(positionId);
        s->Execute();
    }
}

bool TKIVOArticle::UpdatePartListArticle(qint32 JournalId, qint32 JournalItemId, qint32 ItemId, double Quantity)
{
    db::Transaction tx(Connection());
    UpdatePartListLevel(JournalId, JournalItemId, ItemId, Quantity);
    tx.Commit();
    return true;
}

void TKIVOArticle::UpdatePartListShopStatus(const QString &PartListIds)
{
    if (PartListIds.trimmed().isEmpty() || !FIsShopUpdate)
        return;
    QList<qint32> ids;
    for (const QString &part : PartListIds.split(u',')) {
        const QString t = part.trimmed();
        if (t.isEmpty())
            continue;
        bool ok = false;
        const qint32 id = t.toInt(&ok);
        if (!ok)
            throw EKIVOException(QStringLiteral("Ungültige Artikelnummer in der Stückliste: %1").arg(t));
        ids << id;
    }
    if (ids.isEmpty())
        return;
    QStringList places;
    for (int i = 0; i < ids.size(); ++i)
        places << QStringLiteral(":ID%1").arg(i);
    QString text = kShopUpdateSql;
    text.replace(QStringLiteral("&IDS"), places.join(QStringLiteral(", ")));
    db::Sql &s = *FUniSql;
    prepare(s, text);
    for (int i = 0; i < ids.size(); ++i)
        s.ParamByName(QStringLiteral("ID%1").arg(i)).SetAsInteger(ids[i]);
    s.Execute();
}

// ---- statistics ---------------------------------------------------------------------------------------------

void TKIVOArticle::UpdateOrderData()
{
    // The shop order status: the one row of SHOP\ORDERSTATUS with VAL_INT 1; only 1, 3, 4 and 8 count.
    qint32 shopStatus = -1;
    {
        db::Query &q = *FSubQuery;
        prepare(q, kShopOrderStatusSql);
        q.ParamByName(QStringLiteral("MAINKEY")).SetAsString(QStringLiteral("SHOP\\ORDERSTATUS"));
        q.Open();
        if (q.RecordCount() == 1) {
            const qint64 v = q.FieldByName(QStringLiteral("VAL_INT2")).AsLargeInt();
            if (v == 1 || v == 3 || v == 4 || v == 8)
                shopStatus = qint32(v);
        }
        q.Close();
    }
    // The order status whose documents the shop quantities leave out, read only when they are rebuilt.
    const qint32 orderStatus =
        shopStatus == 8 ? FClients.GetRegValue(QStringLiteral("SHOP"), QStringLiteral("AUFTRAG_STATUS"), qint32(0)) : 0;

    db::Connection &db = Connection();
    db::Transaction tx(db);
    db::Sql s(&db);
    s.SQL().SetText(kDeleteOrderData13Sql);
    s.Execute();
    s.SQL().SetText(kReplaceOrderData13Sql);
    s.Execute();
    if (shopStatus == 8) {
        s.SQL().SetText(kDeleteOrderData28Sql);
        s.Execute();
        s.SQL().SetText(orderStatus > 0 ? kReplaceOrderData28ExcludingSql : kReplaceOrderData28Sql);
        if (orderStatus > 0)
            s.ParamByName(QStringLiteral("AUFTRAG_STATUS")).SetAsInteger(orderStatus);
        s.Execute();
    }
    tx.Commit();
}

void TKIVOArticle::UpdateOpenItemList()
{
    db::Connection &db = Connection();
    db::Transaction tx(db);
    db::Sql s(&db);
    s.SQL().SetText(kDeleteOpenItemsSql);
    s.Execute();
    s.SQL().SetText(kInsertOpenItemsSql);
    // invoices paid below their sum, then credit notes paid above it
    s.MacroByName(QStringLiteral("QUELLE")).SetAsInteger(3);
    s.MacroByName(QStringLiteral("COMPARE")).SetValue(QStringLiteral("<"));
    s.Execute();
    s.MacroByName(QStringLiteral("QUELLE")).SetAsInteger(4);
    s.MacroByName(QStringLiteral("COMPARE")).SetValue(QStringLiteral(">"));
    s.Execute();
    tx.Commit();
}

// ---- copy ---------------------------------------------------------------------------------------------------

qint32 TKIVOArticle::Copy()
{
    std::unique_ptr<db::Query> source = FClients.GetQuery();
    source->SQL().SetText(kCopySourceSql);
    source->ParamByName(QStringLiteral("REC_ID")).SetAsInteger(FArticleId);
    source->Open();
    if (source->RecordCount() != 1)
        return -1;

    std::unique_ptr<db::Query> target = FClients.GetQuery();
    target->SQL().SetText(kCopyTargetSql);
    target->Open();
    target->Append();
    for (int i = 0; i < source->FieldCount(); ++i) {
        const db::Field &f = source->Fields(i);
        if (f.FieldName().compare(QStringLiteral("REC_ID"), Qt::CaseInsensitive) == 0)
            continue;
        if (db::Field *t = target->FindField(f.FieldName()))
            t->SetValue(f.Value());
    }
    target->FieldByName(QStringLiteral("VAR_ID")).SetAsInteger(-1);
    target->FieldByName(QStringLiteral("VARARTNUM")).Clear();
    target->FieldByName(QStringLiteral("MENGE_AKT")).SetAsFloat(0);
    target->FieldByName(QStringLiteral("MENGE_START")).SetAsFloat(0);
    target->FieldByName(QStringLiteral("SHOP_ARTIKEL_ID")).SetAsInteger(-1);
    target->FieldByName(QStringLiteral("SHOP_DEL_FLAG")).SetAsString(QStringLiteral("N"));
    target->FieldByName(QStringLiteral("SHOP_CHANGE_FLAG")).SetAsBoolean(false);
    target->FieldByName(QStringLiteral("SHOP_VISIBLE")).SetAsInteger(0);
    target->FieldByName(QStringLiteral("SHOP_ID")).SetAsInteger(-1);
    target->FieldByName(QStringLiteral("ARTNUM"))
        .SetAsString(source->FieldByName(QStringLiteral("ARTNUM")).AsString() + QStringLiteral("-KOPIE"));
    target->Post();
    return target->FieldByName(QStringLiteral("REC_ID")).AsInteger();
}

} // namespace kivo
