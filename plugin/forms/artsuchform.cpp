/*
 * Hands the article catalogue, its keys and its captions to TSuchForm in one setup record and
 * exposes two of the base's buttons.
 */
#include "plugin/forms/artsuchform.h"

namespace kivo::find {

namespace {

TSuchFormSetup ArticleSetup()
{
    TSuchFormSetup s;
    s.Caption = QStringLiteral("erweiterte Artikelsuche (aus einer DLL)");
    s.Catalogue = &ArticleFieldCatalogue();
    s.FirstUserField = 4;
    s.SettingsKey = QStringLiteral("MAIN\\ARTIKEL\\USERFELDER");
    s.LayoutKey = QStringLiteral("ARTIKEL\\SUCHE");
    s.MemoText = QStringLiteral("(ARTNUM > 1 AND ARTNUM < 1000)");
    s.OkName = QStringLiteral("BitBtn1");
    s.ClearName = QStringLiteral("BtnClear");
    // The ampersand makes the l the mnemonic letter.
    s.ClearCaption = QStringLiteral("Felder &löschen");
    s.TypeHint = true;
    return s;
}

} // namespace

TArtSuchForm::TArtSuchForm(QWidget *parent) : TSuchForm(ArticleSetup(), parent)
{
    // Copied after the base constructor has run, these name its existing buttons.
    BitBtn1 = FOkButton;
    BtnClear = FClearButton;
}

} // namespace kivo::find
