#pragma once
// What the sales window needs of a quick-access pad: the touch buttons of articles (on the quick-access page) or of
// trade groups (on the trade-group page). The window clears and fills each pad at every INIT, shows the
// quick-access page only when the article pad holds buttons, and takes a touched button through OnAddItem (the
// article or trade-group id, the quantity and the button as sender). TKIVOEmptyTouchPad is the pad of a till
// without quick access: it never holds a button.

#include <QtGlobal>

#include <functional>

class QObject;

namespace kivo {

enum class TKIVOTouchPadKind { Article, TradeGroup };

class IKIVOTouchPad
{
public:
    virtual ~IKIVOTouchPad() = default;

    // The sales price level of the article buttons (trade-group pads ignore it).
    virtual void SetPriceLevel(qint32 Value) = 0;
    virtual void Clear() = 0;
    // Builds the buttons from the database.
    virtual void Fill() = 0;
    virtual bool IsEmpty() const = 0;
    // The page of buttons shown (kept over a refill).
    virtual int PageIndex() const = 0;
    virtual void SetPageIndex(int Value) = 0;

    std::function<void(qint32 Id, double Quantity, QObject *Sender)> OnAddItem;
};

class TKIVOEmptyTouchPad : public IKIVOTouchPad
{
public:
    void SetPriceLevel(qint32) override {}
    void Clear() override {}
    void Fill() override {}
    bool IsEmpty() const override { return true; }
    int PageIndex() const override { return 0; }
    void SetPageIndex(int) override {}
};

} // namespace kivo
