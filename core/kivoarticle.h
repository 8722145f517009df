#pragma once
// TKIVOArticle: the till's article service. It finds the selling price of an article for a customer, a price level
// and a quantity from the back office's price tables (customer prices, price levels, special prices, graduated
// prices, discount groups), converts net prices to gross, and carries out the article side of receipts: stock
// moves with their history rows, the retirement of run-out articles, the sub-positions of part-list lines, the
// order statistics and the open-items list. It also copies articles and answers variant and accessory questions.
//
// The sales screen keeps one object for the whole run (article id -1); every booking-engine object makes its own
// for one operation. Callers set ArticleId before each call that works on the current article.
//
// Prices are doubles; net and gross refer to the article's VAT code (STEUER_CODE). Gross conversion uses the
// tenant's VAT table (TKIVOClients::Settings.VatTable) and the gross rounding step RoundUnit (cents).
//
// Failures: database errors propagate as kivo::db::DbError; SetStock throws EKIVOException "Fehler beim Lesen des
// Artikelbestands" when the stock cannot be read. A stock move and its history row are written together
// (UpdateArticleStock runs both in one transaction, and joins the caller's when there is one).

#include "core/kivoclients.h"

#include "platform/db/query.h"

#include <QDate>
#include <QString>

#include <array>
#include <memory>

namespace kivo {

// One stock move of a document: the article and the quantity its stock goes down by (negative: up).
struct TKIVOStockMove
{
    qint32 ArticleId = -1;
    double Quantity = 0;
};

struct TKIVOStockInfo
{
    double StockQuantity = 0;         // ARTIKEL.MENGE_AKT
    double OrderedQuantity = 0;       // ARTIKEL_BDATEN QUELLE 26
    double ReservedSaleQuantity = 0;  // ARTIKEL_BDATEN QUELLE 19, SUM_MENGE
    double ReservedOrderQuantity = 0; // ARTIKEL_BDATEN QUELLE 19, SUM_AU_MENGE
    bool IsStockInfo = false;         // the figures were read
};

class TKIVOArticle
{
public:
    // Takes two queries and one statement object from the tenant object and the rounding step from
    // Settings.GrossRounding (a value <= 0 becomes 1). Clients must outlive the article object.
    TKIVOArticle(TKIVOClients &Clients, qint32 ArticleId = -1);
    ~TKIVOArticle();
    TKIVOArticle(const TKIVOArticle &) = delete;
    TKIVOArticle &operator=(const TKIVOArticle &) = delete;

    // ---- properties ------------------------------------------------------------------------------------------

    qint32 ArticleId() const { return FArticleId; }
    void SetArticleId(qint32 Value) { FArticleId = Value; }
    // A special price decided the last GetPrice.
    bool IsActionPrice() const { return FActionPrice; }
    bool ActionPrice() const { return FActionPrice; }
    qint32 RoundUnit() const { return FRoundUnit; }
    // The price query, opened for the current article when it is closed (it stays owned by this object).
    db::Query &Query();
    db::Query &SubQuery() { return *FSubQuery; }
    // The text of the price query; while none was set it reads as the plain article select.
    QString SQL() const;
    void SetSQL(const QString &Value) { FSQL = Value; }
    // The special-price text with its end date, and the part of it callers look for in a line's description.
    const QString &SpecialItemText() const { return FSpecialItemText; }
    const QString &SpecialItemSearchText() const { return FSpecialItemSearchText; }
    const TKIVOStockInfo &StockInfo() const { return FStockInfo; }
    // Stock and part-list changes also mark the articles for the web-shop update.
    void SetIsShopUpdate(bool Value) { FIsShopUpdate = Value; }
    bool IsShopUpdate() const { return FIsShopUpdate; }

    // A price query of the shape GetPrice relies on (one row per PREIS_TYP and ADRESS_ID of the article's price
    // rows, one row with empty price columns for an article without any), for callers that need no further columns.
    static QString BasicPriceSql();

    // ---- reading once per operation --------------------------------------------------------------------------

    // While a read scope is open (TKIVOArticleReadScope; scopes nest), what one operation on an article reads
    // more than once is read once: the price query (for the same article and SQL text), the special-price and
    // graduated-price rows, the special-price text setting and the quantity flag (ReadAmount, taken from the
    // price query when it holds MENGE_FLAG). Only what was read inside the scope is reused, and all of it is
    // forgotten when the outermost scope ends: nothing is kept from one operation to the next, since prices may
    // change in the back office or on another till in between. Without a scope every call reads afresh.
    void BeginReadScope();
    void EndReadScope();

    // ---- prices ----------------------------------------------------------------------------------------------

    // The selling price of the article for a customer (-1 none), a price level, gross or net, and a quantity.
    // False (Price untouched) when the article id is -1 or the price query gives no row for it.
    bool GetPrice(qint32 CustomerId, qint32 PriceLevel, bool Gross, double Quantity, double &Price);
    // Net price to gross price with the rate of VatCode (codes other than 1..3 use the rate of code 0), rounded to
    // RoundUnit cents.
    double GetGrossPrice(qint32 VatCode, double Price) const;
    // The valid special price of the level (net) and its discount; false (both 0) when there is none.
    bool GetSpecialPrice(qint32 PriceLevel, double &Price, double &Discount);
    // The graduated price for a quantity, computed from the given level price.
    bool GetGraduatedPrice(double Quantity, double SalesPrice, double &Price);
    // Applies the discount group to Price (levels 0..4 only).
    bool GetDiscountGroupPrice(const QString &GroupId, qint32 PriceLevel, double &Price);

    // ---- article facts ---------------------------------------------------------------------------------------

    // ARTIKEL.MENGE_FLAG: the sales screen asks for the quantity before the line is added.
    bool ReadAmount();
    // A part-list row of kind Typ ("ZUB", "ERS") names RecId as owner or component; Parent is its owner, else -1.
    bool IsSpareSuppliesItem(qint32 RecId, const QString &Typ, qint32 &Parent);
    bool IsVariantMasterArticle(qint32 Id);
    qint32 GetVariantMasterArticleId(qint32 Id);
    bool IsVariantSlaveArticle(qint32 Id);
    qint32 GetVariantArticleId(qint32 Id);

    // ---- stock -----------------------------------------------------------------------------------------------

    // ARTIKEL.MENGE_AKT of the article; false (Quantity 0) when the id is -1 or there is no such row.
    bool GetStock(double &Quantity);
    // Lowers the stock by Quantity, relative to the stored value within one statement.
    void SetStock(double Quantity);
    // Appends one ARTIKEL_HISTORIE row. True when written, false when there is no article (id -1); a failed
    // insert throws db::DbError so that the stock move around it does not happen without its row.
    bool WriteStockHistory(qint32 Source, const QString &RecordNumber, double Quantity, qint32 JournalId,
                           const QString &InfoText);
    // One stock move with its history row, in one transaction: the row records -Quantity (the signed movement),
    // then the stock is lowered by Quantity. Sale: Quantity = MENGE; cancelling receipt: Quantity = -MENGE.
    void UpdateArticleStock(qint32 Source, const QString &RecordNumber, double Quantity, qint32 JournalId,
                            const QString &InfoText);
    // Retires a run-out article without stock (LIEFSTATUS "AUSLAUF").
    void SetStockStatusExpire(qint32 ArticleId);
    // Fills StockInfo.
    void SetStockInfo();

    // ---- the stock moves of a whole document ------------------------------------------------------------------

    // The moves of one document (in its line order) in a few statements, leaving the rows that
    // WriteStockHistory(Source, RecordNumber, -Quantity, JournalId, InfoText), SetStock(Quantity) and
    // SetStockStatusExpire(ArticleId) leave when called for one move after the other: a history row per move with
    // the stock before it, each stock lowered relative to its stored value, run-out articles retired. The articles
    // are read once and locked (FOR UPDATE) inside the caller's unit of work. A move of an article that has no
    // row throws EKIVOException "Fehler beim Lesen des Artikelbestands" before anything is written.
    void MoveStock(qint32 Source, const QString &RecordNumber, const QList<TKIVOStockMove> &Moves, qint32 JournalId,
                   const QString &InfoText);

    // ---- part lists ------------------------------------------------------------------------------------------

    // Inserts the sub-positions of a part-list line (components of ItemId, Quantity per unit times their
    // quantity). False when an insert failed; the other components are still inserted.
    bool InsertPartListArticle(qint32 JournalId, qint32 JournalItemId, qint32 ItemId, qint32 CustomerId, qint32 Source,
                               double Quantity, const QString &DocumentNo);
    // Sets the quantities of the existing sub-positions (and of theirs, for components that are part lists
    // themselves), all in one transaction. True when done.
    bool UpdatePartListArticle(qint32 JournalId, qint32 JournalItemId, qint32 ItemId, double Quantity);
    // Marks part-list articles for the shop update; PartListIds is a comma-separated list of article ids.
    // Throws EKIVOException for an entry that is not a whole number.
    void UpdatePartListShopStatus(const QString &PartListIds);

    // ---- statistics after a booking ----------------------------------------------------------------------------

    // Recomputes the open document quantities (ARTIKEL_BDATEN QUELLE 13) and, with shop order status 8, the shop
    // order quantities (QUELLE 28); each source is deleted and rewritten in one transaction.
    void UpdateOrderData();
    // Rebuilds the open invoices and credit notes of JOURNAL_OP in one transaction.
    void UpdateOpenItemList();

    // Copies the article row (ARTNUM + "-KOPIE", no stock, no shop link); the new REC_ID, or -1.
    qint32 Copy();

private:
    // The special-price and graduated-price rows of an article as the price steps use them.
    struct TSpecialRows
    {
        qint32 ArticleId = -1; // the article they were read for inside the current scope, else -1
        int Rows = 0;
        bool HasValidTo = false, HasValidFrom = false;
        QDate ValidTo, ValidFrom;
        double Discount = 0;
        std::array<double, 5> Prices{}; // PREIS, PREIS2 .. PREIS5
    };
    struct TGraduatedRows
    {
        qint32 ArticleId = -1;
        int Rows = 0;
        std::array<double, 4> Quantities{}, Percents{}; // MENGE2 .. MENGE5, PREIS2 .. PREIS5
    };

    db::Connection &Connection() const;
    void OpenPriceQuery();
    // Whether the price query holds the rows of ArticleId read inside the current scope.
    bool PriceQueryReadInScope(qint32 ArticleId) const;
    const TSpecialRows &SpecialRows();
    const TGraduatedRows &GraduatedRows();
    // Whether the open price query (one row per PREIS_TYP and ADRESS_ID of the article's price rows) holds a row of
    // PriceType for all customers; true when the query is of another shape or closed.
    bool PriceQueryHoldsRowOf(qint32 PriceType) const;
    // The level price of a price level: VKn / VKnB, VK5 / VK5B from level 5 up (and below 0), EK_PREIS at 0.
    double LevelPrice(qint32 PriceLevel, bool Gross) const;
    double NetBase(qint32 PriceLevel) const;
    void BuildSpecialText(const QDate &ValidTo);
    void UpdatePartListLevel(qint32 JournalId, qint32 JournalItemId, qint32 ItemId, double Quantity);
    qint32 VatCode() const;

    TKIVOClients &FClients;
    qint32 FArticleId = -1;
    bool FActionPrice = false;
    qint32 FRoundUnit = 1;
    std::unique_ptr<db::Query> FQuery;    // the price query
    std::unique_ptr<db::Query> FSubQuery; // look-ups
    std::unique_ptr<db::Sql> FUniSql;     // updates
    QString FSQL;
    QString FSpecialItemText;
    QString FSpecialItemSearchText;
    TKIVOStockInfo FStockInfo;
    bool FIsShopUpdate = false;

    // the read scope: its depth, the number of the outermost scope, and what was read inside it
    int FScopeDepth = 0;
    quint64 FScope = 0;
    quint64 FPriceQueryScope = 0; // the scope the price query was opened in (0: outside any)
    qint32 FPriceQueryArticle = -1;
    TSpecialRows FSpecialRows;
    TGraduatedRows FGraduatedRows;
    qint32 FAmountArticle = -1;
    bool FAmount = false;
    bool FHaveSpecialTextSetting = false;
    QString FSpecialTextSetting;
};

// Opens a read scope of the pricing object for the lifetime of this object (see TKIVOArticle::BeginReadScope).
class TKIVOArticleReadScope
{
public:
    explicit TKIVOArticleReadScope(TKIVOArticle &Article) : FArticle(Article) { FArticle.BeginReadScope(); }
    ~TKIVOArticleReadScope() { FArticle.EndReadScope(); }
    TKIVOArticleReadScope(const TKIVOArticleReadScope &) = delete;
    TKIVOArticleReadScope &operator=(const TKIVOArticleReadScope &) = delete;

private:
    TKIVOArticle &FArticle;
};

} // namespace kivo
