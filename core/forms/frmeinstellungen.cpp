// The settings dialog as the till's settings holder: caption, shortcuts, save.

#include "core/forms/frmeinstellungen.h"

#include "core/forms/frmeinstellungen_p.h"
#include "core/forms/frmtradegroups.h"
#include "core/forms/translation.h"
#include "core/texts/translatetext.h"
#include "platform/db/dberror.h"
#include "ui/tools/kivo_tools.h"

namespace kivo {

// Both pad queries are created here rather than with the pages, so they exist even if the dialog
// is never shown.
TfrmEinstellungen::TfrmEinstellungen(TKIVOClients &Clients, ITillSettingsHost &Host, IKIVOShortCutTarget *Target,
                                     QWidget *Parent)
    : QDialog(Parent), FSettings(Clients, Host), FClients(Clients), FShortCutTarget(Target),
      FqryTouchArticle(std::make_unique<TKIVOQuickAccessQuery>(Clients.Connection(), TKIVOPadKind::Article)),
      FqryTradeGroups(std::make_unique<TKIVOQuickAccessQuery>(Clients.Connection(), TKIVOPadKind::TradeGroup))
{
    setObjectName(QStringLiteral("frmEinstellungen"));
    tools::SetFormCaption(
        this, TranslateText(QStringLiteral("CASH_REGISTER_SETTINGS"), QStringLiteral("Kassen-Einstellungen")));
    // Only a special build translates this form; the others show its German texts.
    if (tools::IsBetaBuild())
        Translate();
    SetShortCuts();
    // The name is looked up at each call, not captured now, so a later change of user is followed.
    // An empty ActiveUserName falls back to ActiveUser.
    for (TKIVOQuickAccessQuery *pad : {FqryTouchArticle.get(), FqryTradeGroups.get()})
        pad->UserName = [this] {
            const TKIVOSettings &s = FClients.Settings;
            return s.ActiveUserName.isEmpty() ? s.ActiveUser : s.ActiveUserName;
        };
    // Lets the settings object post pending pad edits without knowing this window.
    FSettings.PostQuickAccessEdits = [this] { PostQuickAccessEdits(); };
}

// Defined here because the header only forward-declares types held by unique_ptr, whose deletion
// needs the complete type.
TfrmEinstellungen::~TfrmEinstellungen() = default;

void TfrmEinstellungen::Init(int Stage)
{
    Q_UNUSED(Stage);
    FSettings.Init();
}

void TfrmEinstellungen::Translate()
{
    TTranslation::GetInstance(this)->Translate();
}

void TfrmEinstellungen::SetShortCuts()
{
    // The settings must read the shortcuts before the loop hands them out. Without a target they
    // are still loaded, just not applied.
    FSettings.SetShortCuts();
    if (!FShortCutTarget)
        return;
    for (const TShortCutItem &item : FSettings.ShortCuts())
        FShortCutTarget->ApplyShortCut(item);
}

void TfrmEinstellungen::btnSaveClick()
{
    // Saving can fail in two ways: a DbError carries its own message, while a false result leaves
    // the text in LastError. Both paths return before accept, so the user's input stays on screen
    // for another try.
    bool saved = false;
    try {
        saved = FSettings.Save();
    } catch (const db::DbError &e) { // a pending pad edit the database refused
        ShowError(e.message());
        return;
    }
    if (!saved) {
        ShowError(FSettings.LastError());
        return;
    }
    setResult(QDialog::Accepted);
    accept();
}

} // namespace kivo
