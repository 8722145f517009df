#pragma once
// TKIVOArticleEdit: what the article editor does to the database apart from its pages: the checks and defaults of a
// save (trade group, creation stamp, accounts by article type, the automatic article number, factor prices, the
// change stamp), which edits the article log records, the calculated price fields of the list, the delete of an
// article with its dependent rows, the duplicate check of an article number and the entry of a serial number.
//
// The delete refuses an article that stands on any document line (the sales lock "VK-Sperre" is the way to retire
// it), so that booked and exported documents are never rewritten; otherwise the article log row and every delete
// statement are one transaction.

#include "platform/db/dataset.h"

#include <QDateTime>
#include <QString>

#include <array>

namespace kivo {

class TDM1;

class TKIVOArticleEdit
{
public:
    explicit TKIVOArticleEdit(TDM1 &DM);

    // The price factors and the two switches, read once when the editor starts.
    void ReadSettings();
    double PriceFactor(int Level) const { return Level >= 1 && Level <= 5 ? FFactors[size_t(Level - 1)] : 0.0; }
    bool ShortTextToLongText() const { return FShortToLong; }
    // "ARTIKEL_ME_EDI" 1: the stock may be typed.
    bool StockEditable() const { return FStockEdit; }
    // "ARTIKEL_MEBEST_EDI" 1. The ordered quantity is the sum of the open orders, not a column of the article, so
    // the editor shows it read-only whatever this says.
    bool OrderedSwitch() const { return FOrderedEdit; }
    // The tax code of a new article (outside 0..3: 2).
    qint32 DefaultTaxCode() const;
    // The VAT rate of a tax code (0 outside 0..3).
    double Rate(qint32 TaxCode) const;

    // The starting values of a new row (in insert state).
    void InitNewArticle(db::DataSet &Article, qint32 TradeGroup) const;
    // Whether the edit changes one of the columns the article log keeps.
    static bool LoggedFieldsChanged(const db::DataSet &Article);
    // The checks and defaults of a save, applied to the row in edit or insert state. False with Message when the
    // row may not be saved (no trade group). TradeGroup is the trade group chosen in the tree (below 1: none).
    bool ApplySaveDefaults(db::DataSet &Article, qint32 TradeGroup, QString &Message);
    // The calculated fields of a row (the list's effective prices after the discount group, the VAT rate).
    void CalcFields(db::DataSet &Article) const;

    // Deletes the article with its texts, serial numbers, part-list rows (as set and as component), category
    // assignments and prices; Log writes its ltDelete row first (not for a row never logged). False without any
    // change when the article stands on a document line. Throws db::DbError when a statement fails (nothing kept).
    bool DeleteArticle(qint32 ArticleId, bool Log);
    // Other articles (REC_ID other than ArticleId) whose article number is the text, upper-cased.
    qint32 CountArticleNumber(qint32 ArticleId, const QString &Number);
    // Whether the article's row is stored, and its change stamp (a save whose COMMIT lost its answer may have gone
    // through).
    bool ArticleStored(qint32 ArticleId, QDateTime &Changed);
    // Adds a serial number in stock, entered by hand; false when the article has it already (or the insert fails).
    bool AddSerialNumber(qint32 ArticleId, const QString &Number);

private:
    TDM1 &DM;
    std::array<double, 5> FFactors{};
    bool FShortToLong = true;
    bool FStockEdit = false;
    bool FOrderedEdit = false;
};

} // namespace kivo
