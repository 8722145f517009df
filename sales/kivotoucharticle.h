#pragma once
// TKIVOTouchArticle: a quick-access pad of the sales window, built from the back office's ARTIKEL_SCHNELLZUGRIFF.
//
// The article pad puts one page per category on its pager (a category is the button's KATEGORIE_NAME, else the
// name of the article's trade group; its page is named "G" + the MD5 of the category text, so categories of the
// same name share one page) and lays out the buttons of each category row by row, wrapping at the pager's width.
// The trade-group pad lays out its buttons on its panel the same way. A touched button raises OnAddItem with its
// article or trade-group id and the window's current quantity (CurrentQuantity).
//
// Rows of all tills are used while the till shares its articles (UseSameArticles) or trade groups
// (UseSameTradegroups); otherwise only this till's. A pad is rebuilt, never updated: Clear, then Fill. A pad whose
// queries fail logs the error and stays empty.

#include "sales/itouchpad.h"

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace kivo {

class TDM1;
class TTouchButton;
class TVEXAPageControl;

class TKIVOTouchArticle : public IKIVOTouchPad
{
public:
    // The layout: the first button at (10, 10), 5 pixels between buttons and rows.
    static constexpr int kMargin = 10;
    static constexpr int kGap = 5;

    // The article pad fills a pager it puts into Parent; the trade-group pad puts its buttons on Parent itself.
    TKIVOTouchArticle(TDM1 &DM, TKIVOTouchPadKind Kind, QWidget *Parent);
    ~TKIVOTouchArticle() override;

    void SetPriceLevel(qint32 Value) override { FPriceLevel = Value; }
    qint32 PriceLevel() const { return FPriceLevel; }
    void Clear() override;
    void Fill() override;
    bool IsEmpty() const override { return FIsEmpty; }
    int PageIndex() const override;
    void SetPageIndex(int Value) override;

    void FillArticleContent();
    void FillGroupContent();
    void ClearContent();
    void ClearGroups();

    // The window's current quantity, passed with every touched button (1 when unset).
    std::function<double()> CurrentQuantity;

    // The article pad's pager (null for a trade-group pad) and the buttons made by the last fill.
    TVEXAPageControl *Pager() const { return FPager; }
    const QList<TTouchButton *> &Buttons() const { return FButtons; }

    // The gross-price column of a price level (VK1B..VK5B; other levels read VK5B).
    static QString PriceColumn(qint32 Level);

private:
    struct TButtonRow;
    void btnClick(TTouchButton *Button);
    // Places the buttons of rows on Target from (10, 10), wrapping at Width.
    void LayOut(QWidget *Target, int Width, const QList<TButtonRow> &Rows);

    TDM1 &FDM;
    TKIVOTouchPadKind FKind;
    qint32 FPriceLevel = 5;
    TVEXAPageControl *FPager = nullptr;
    QWidget *FPanel = nullptr;
    bool FIsEmpty = true;
    QList<TTouchButton *> FButtons;
};

} // namespace kivo
