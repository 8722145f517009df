// The till settings dialog as the sales window opens it, and the window's dialogs that the settings dialog uses.

#include "core/forms/frmeinstellungen.h"
#include "sales/frmarticle.h"
#include "sales/frmmain.h"
#include "sales/frmsorttoucharticle.h"

using namespace Qt::StringLiterals;

namespace kivo {

namespace {

constexpr qint32 kSettingsModule = 10925;

// The article dialog of the window, lent to the settings dialog, and the sort dialog of the article buttons, made
// for each use.
class TSalesSettingsDialogs : public IKIVOSettingsDialogs
{
public:
    TSalesSettingsDialogs(TfrmMain &Main, TDM1 &DM) : FMain(Main), FDM(DM) {}

    void ShowArticleDialog(qint32 PriceLevel, const std::function<void(qint32)> &OnAddItem) override
    {
        TfrmArticle *form = FMain.ArticleForm();
        const TfrmArticle::TAddItemEvent sales = form->OnAddItem;
        QWidget *caller = form->CallerForm;
        const qint32 level = form->PriceLevel;
        form->CallerForm = nullptr;
        form->PriceLevel = PriceLevel;
        form->SearchString.clear();
        form->OnAddItem = [OnAddItem](qint32 Id, double, QObject *) { OnAddItem(Id); };
        form->exec();
        form->OnAddItem = sales;
        form->CallerForm = caller;
        form->PriceLevel = level;
    }
    bool HasSortTouchArticle() const override { return true; }
    void ShowSortTouchArticle(qint32 CashRegisterId) override
    {
        TfrmSortTouchArticle sort(FDM, &FMain);
        sort.CashRegisterId = CashRegisterId;
        sort.exec();
    }

private:
    TfrmMain &FMain;
    TDM1 &FDM;
};

} // namespace

IKIVOSettingsDialogs &TfrmMain::SettingsDialogs()
{
    if (!FSettingsDialogs)
        FSettingsDialogs = std::make_unique<TSalesSettingsDialogs>(*this, DM);
    return *FSettingsDialogs;
}

void TfrmMain::ShowSettingsDialog()
{
    if (!FSettingsForm)
        return;
    if (!CanOpen(kSettingsModule)) {
        ShowMessage(peError, u"Für diese Funktion fehlen Ihnen die Rechte."_s);
        return;
    }
    FSettingsForm->SetServices(&DM, &SettingsDialogs());
    if (FSettingsForm->exec() == QDialog::Accepted) {
        FSettingsForm->SetShortCuts(); // shortcuts changed meanwhile are read again
        INIT(isRefresh);
    } else {
        const qint32 level = FSettingsForm->Settings().PriceLevel();
        if (IKIVOTouchPad *pad = TouchArticle())
            pad->SetPriceLevel(level);
        RefreshArticlePads();
        RefreshGroupPads();
    }
    FormShow();
}

} // namespace kivo
