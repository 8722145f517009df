// The settings dialog as the till's settings holder: caption, shortcuts, save.

#include "core/forms/frmeinstellungen.h"

#include "core/forms/translation.h"
#include "core/texts/translatetext.h"
#include "ui/tools/kivo_tools.h"

#include <QMessageBox>

namespace kivo {

TfrmEinstellungen::TfrmEinstellungen(TKIVOClients &Clients, ITillSettingsHost &Host, IKIVOShortCutTarget *Target,
                                     QWidget *Parent)
    : QDialog(Parent), FSettings(Clients, Host), FShortCutTarget(Target)
{
    setObjectName(QStringLiteral("frmEinstellungen"));
    tools::SetFormCaption(
        this, TranslateText(QStringLiteral("CASH_REGISTER_SETTINGS"), QStringLiteral("Kassen-Einstellungen")));
    // Only a special build translates this form; the others show its German texts.
    if (tools::IsBetaBuild())
        Translate();
    SetShortCuts();
}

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
    FSettings.SetShortCuts();
    if (!FShortCutTarget)
        return;
    for (const TShortCutItem &item : FSettings.ShortCuts())
        FShortCutTarget->ApplyShortCut(item);
}

void TfrmEinstellungen::btnSaveClick()
{
    if (!FSettings.Save()) {
        QMessageBox::critical(this, tools::ApplicationTitle(), FSettings.LastError());
        return;
    }
    setResult(QDialog::Accepted);
    accept();
}

} // namespace kivo
