#pragma once
// The dialogs of the sales window that the settings dialog opens for its quick-access pages: the article dialog
// (TfrmArticle) and the sort dialog of the article buttons. The sales window implements this; tests fake it.

#include <QtGlobal>

#include <functional>

namespace kivo {

class IKIVOSettingsDialogs
{
public:
    virtual ~IKIVOSettingsDialogs() = default;
    // Shows the article dialog modally with no caller form and the price level; every article taken over there
    // calls OnAddItem with its id.
    virtual void ShowArticleDialog(qint32 PriceLevel, const std::function<void(qint32 ArticleId)> &OnAddItem) = 0;
    // Whether this till has the sort dialog of the article buttons.
    virtual bool HasSortTouchArticle() const = 0;
    // Shows it modally for the till number; it stores the buttons' new positions (SORT).
    virtual void ShowSortTouchArticle(qint32 CashRegisterId) = 0;
};

} // namespace kivo
