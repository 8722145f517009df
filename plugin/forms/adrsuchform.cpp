/*
 * Describes the address search to the shared TSuchForm as one setup record, then republishes two
 * of the base's buttons under this form's own member names.
 */
#include "plugin/forms/adrsuchform.h"

namespace kivo::find {

namespace {

TSuchFormSetup AddressSetup()
{
    TSuchFormSetup s;
    s.Caption = QStringLiteral("erweiterte Suche (aus einer DLL)");
    s.Catalogue = &AddressFieldCatalogue();
    s.FirstUserField = 6;
    s.SettingsKey = QStringLiteral("MAIN\\ADRESSEN\\USERFELDER");
    s.LayoutKey = QStringLiteral("ADRESSEN\\SUCHE");
    s.MemoText = QStringLiteral("(KUNNUM1 > 1 AND KUNNUM1 < 1000)");
    s.OkName = QStringLiteral("KIVOToolbutton1");
    s.ClearName = QStringLiteral("KIVOToolbutton3");
    s.ClearCaption = QStringLiteral("Felder löschen");
    s.TypeHint = false;
    return s;
}

} // namespace

TAdrSuchForm::TAdrSuchForm(QWidget *parent) : TSuchForm(AddressSetup(), parent)
{
    // Both members only alias the base's pointers, so they hold whatever its constructor left
    // there.
    KIVOToolbutton1 = FOkButton;
    KIVOToolbutton3 = FClearButton;
}

} // namespace kivo::find
