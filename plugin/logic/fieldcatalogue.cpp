/*
 * Holds the two tables that tie a field's caption to its database column and to the type letter
 * that selects the rule in BuildRowCondition. Each table is built on first use and then shared by
 * its callers, who get a reference they can change. ApplyUserFieldCaptions uses that to put the
 * host's captions over the ten generic user field names, while columns and type letters stay as
 * built here. It finds those ten by position, so the order of the entries matters, and the host
 * interface must be filled before it can have an effect.
 */
#include "plugin/logic/fieldcatalogue.h"

#include "plugin/kivofind.h"
#include "plugin/logic/hostinterface.h"

namespace kivo::find {

namespace {

// Entry 0 is the blank entry of every field list.
std::vector<Feld> MakeArticleCatalogue()
{
    // The type letter decides how a typed value is compared, so it must suit the column. Breite,
    // Laenge, Höhe and Groesse are type A and compare as text, whereas Gewicht is type N and
    // accepts plain numbers. Info and Langname are type T, where a to value is refused with a
    // message. Two columns come from other tables, AB_EKBEST.SUM_MENGE and ME.BEZEICHNUNG, so a
    // query that uses such a condition has to include these tables under the same names. The ten
    // user fields must stay together and in order; an entry inserted before them shifts the start
    // position that callers pass on.
    return {
        {QString(), QString(), QLatin1Char(' ')},
        {QStringLiteral("Artikel-Nr"), QStringLiteral("ARTIKEL.ARTNUM"), QLatin1Char('A')},
        {QStringLiteral("Artikel-Typ"), QStringLiteral("ARTIKEL.ARTIKELTYP"), QLatin1Char('A')},
        {QStringLiteral("Barcode"), QStringLiteral("ARTIKEL.BARCODE"), QLatin1Char('A')},
        {QStringLiteral("Benutzerfeld 01"), QStringLiteral("ARTIKEL.USERFELD_01"), QLatin1Char('A')},
        {QStringLiteral("Benutzerfeld 02"), QStringLiteral("ARTIKEL.USERFELD_02"), QLatin1Char('A')},
        {QStringLiteral("Benutzerfeld 03"), QStringLiteral("ARTIKEL.USERFELD_03"), QLatin1Char('A')},
        {QStringLiteral("Benutzerfeld 04"), QStringLiteral("ARTIKEL.USERFELD_04"), QLatin1Char('A')},
        {QStringLiteral("Benutzerfeld 05"), QStringLiteral("ARTIKEL.USERFELD_05"), QLatin1Char('A')},
        {QStringLiteral("Benutzerfeld 06"), QStringLiteral("ARTIKEL.USERFELD_06"), QLatin1Char('A')},
        {QStringLiteral("Benutzerfeld 07"), QStringLiteral("ARTIKEL.USERFELD_07"), QLatin1Char('A')},
        {QStringLiteral("Benutzerfeld 08"), QStringLiteral("ARTIKEL.USERFELD_08"), QLatin1Char('A')},
        {QStringLiteral("Benutzerfeld 09"), QStringLiteral("ARTIKEL.USERFELD_09"), QLatin1Char('A')},
        {QStringLiteral("Benutzerfeld 10"), QStringLiteral("ARTIKEL.USERFELD_10"), QLatin1Char('A')},
        {QStringLiteral("Bestellvorschlag"), QStringLiteral("ARTIKEL.MENGE_BVOR"), QLatin1Char('N')},
        {QStringLiteral("Breite"), QStringLiteral("ARTIKEL.BREITE"), QLatin1Char('A')},
        {QStringLiteral("Dimension"), QStringLiteral("ARTIKEL.DIMENSION"), QLatin1Char('A')},
        {QStringLiteral("EK-Preis"), QStringLiteral("ARTIKEL.EK_PREIS"), QLatin1Char('N')},
        {QStringLiteral("Ersatz-Nr"), QStringLiteral("ARTIKEL.ERSATZ_ARTNUM"), QLatin1Char('A')},
        {QStringLiteral("Erstellt am"), QStringLiteral("ARTIKEL.ERSTELLT"), QLatin1Char('D')},
        {QStringLiteral("Erstellt durch"), QStringLiteral("ARTIKEL.ERST_NAME"), QLatin1Char('A')},
        {QStringLiteral("Geaendert am"), QStringLiteral("ARTIKEL.GEAEND"), QLatin1Char('D')},
        {QStringLiteral("Geaendert durch"), QStringLiteral("ARTIKEL.GEAEND_NAME"), QLatin1Char('A')},
        {QStringLiteral("Gewicht"), QStringLiteral("ARTIKEL.GEWICHT"), QLatin1Char('N')},
        {QStringLiteral("Groesse"), QStringLiteral("ARTIKEL.GROESSE"), QLatin1Char('A')},
        {QStringLiteral("Herkunftsland"), QStringLiteral("ARTIKEL.HERKUNFTSLAND"), QLatin1Char('A')},
        {QStringLiteral("Herst-ArtNr"), QStringLiteral("ARTIKEL.HERST_ARTNUM"), QLatin1Char('A')},
        {QStringLiteral("Hersteller-Id"), QStringLiteral("ARTIKEL.HERSTELLER_ID"), QLatin1Char('N')},
        {QStringLiteral("Höhe"), QStringLiteral("ARTIKEL.HOEHE"), QLatin1Char('A')},
        {QStringLiteral("Inv-Wert"), QStringLiteral("ARTIKEL.INVENTUR_WERT"), QLatin1Char('N')},
        {QStringLiteral("Info"), QStringLiteral("ARTIKEL.INFO"), QLatin1Char('T')},
        {QStringLiteral("Kassenname"), QStringLiteral("ARTIKEL.KAS_NAME"), QLatin1Char('A')},
        {QStringLiteral("Kurzname"), QStringLiteral("ARTIKEL.KURZNAME"), QLatin1Char('A')},
        {QStringLiteral("Laenge"), QStringLiteral("ARTIKEL.LAENGE"), QLatin1Char('A')},
        {QStringLiteral("Lager-Ort"), QStringLiteral("ARTIKEL.LAGERORT"), QLatin1Char('A')},
        {QStringLiteral("Langname"), QStringLiteral("ARTIKEL.LANGNAME"), QLatin1Char('T')},
        {QStringLiteral("Menge"), QStringLiteral("ARTIKEL.MENGE_AKT"), QLatin1Char('N')},
        {QStringLiteral("Menge bestellt"), QStringLiteral("AB_EKBEST.SUM_MENGE"), QLatin1Char('N')},
        {QStringLiteral("ME-Einheit"), QStringLiteral("ME.BEZEICHNUNG"), QLatin1Char('A')},
        {QStringLiteral("Min-Bestand"), QStringLiteral("ARTIKEL.MENGE_MIN"), QLatin1Char('N')},
        {QStringLiteral("Rabattgruppe"), QStringLiteral("ARTIKEL.RABGRP_ID"), QLatin1Char('A')},
        {QStringLiteral("Suchbegriff"), QStringLiteral("ARTIKEL.MATCHCODE"), QLatin1Char('A')},
        {QStringLiteral("Vertr.-Prov"), QStringLiteral("ARTIKEL.PROVIS_PROZ"), QLatin1Char('N')},
        {QStringLiteral("VK-Preis 1 Brutto"), QStringLiteral("ARTIKEL.VK1B"), QLatin1Char('N')},
        {QStringLiteral("VK-Preis 1 Netto"), QStringLiteral("ARTIKEL.VK1"), QLatin1Char('N')},
        {QStringLiteral("VK-Preis 2 Brutto"), QStringLiteral("ARTIKEL.VK2B"), QLatin1Char('N')},
        {QStringLiteral("VK-Preis 2 Netto"), QStringLiteral("ARTIKEL.VK2"), QLatin1Char('N')},
        {QStringLiteral("VK-Preis 3 Brutto"), QStringLiteral("ARTIKEL.VK3B"), QLatin1Char('N')},
        {QStringLiteral("VK-Preis 3 Netto"), QStringLiteral("ARTIKEL.VK3"), QLatin1Char('N')},
        {QStringLiteral("VK-Preis 4 Brutto"), QStringLiteral("ARTIKEL.VK4B"), QLatin1Char('N')},
        {QStringLiteral("VK-Preis 4 Netto"), QStringLiteral("ARTIKEL.VK4"), QLatin1Char('N')},
        {QStringLiteral("VK-Preis 5 Brutto"), QStringLiteral("ARTIKEL.VK5B"), QLatin1Char('N')},
        {QStringLiteral("VK-Preis 5 Netto"), QStringLiteral("ARTIKEL.VK5"), QLatin1Char('N')},
        {QStringLiteral("VPE"), QStringLiteral("ARTIKEL.VPE"), QLatin1Char('N')},
        {QStringLiteral("Warengruppe"), QStringLiteral("ARTIKEL.WARENGRUPPE"), QLatin1Char('A')},
    };
}

// Built like the article table, but here the columns all belong to ADRESSEN, and type J appears
// for the yes/no fields. Five entries follow the blank one before the user fields start, against
// three in the article table, which is why the two tables need different start positions in
// ApplyUserFieldCaptions.
std::vector<Feld> MakeAddressCatalogue()
{
    // The letter follows the comparison wanted, not the caption. PLZ and Bankleitzahl are type A,
    // so leading zeros count: 01000 to 01999 becomes a range between two quoted texts. Shop
    // Änderung is type N although its column ends in FLAG: 1 gives (ADRESSEN.SHOP_CHANGE_FLAG=1),
    // while J is no number and gives no condition. The captions are not strictly sorted, as
    // Suchbegriff stands before Mobilfunk and Brutto Tage before Ort, so a lookup must not rely on
    // alphabetical order.
    return {
        {QString(), QString(), QLatin1Char(' ')},
        {QStringLiteral("Abteilung"), QStringLiteral("ADRESSEN.ABTEILUNG"), QLatin1Char('A')},
        {QStringLiteral("Anrede"), QStringLiteral("ADRESSEN.ANREDE"), QLatin1Char('A')},
        {QStringLiteral("Anrede (Brief)"), QStringLiteral("ADRESSEN.BRIEFANREDE"), QLatin1Char('A')},
        {QStringLiteral("Bank (Name)"), QStringLiteral("ADRESSEN.BANK"), QLatin1Char('A')},
        {QStringLiteral("Bankleitzahl"), QStringLiteral("ADRESSEN.BLZ"), QLatin1Char('A')},
        {QStringLiteral("Benutzerfeld 01"), QStringLiteral("ADRESSEN.USERFELD_01"), QLatin1Char('A')},
        {QStringLiteral("Benutzerfeld 02"), QStringLiteral("ADRESSEN.USERFELD_02"), QLatin1Char('A')},
        {QStringLiteral("Benutzerfeld 03"), QStringLiteral("ADRESSEN.USERFELD_03"), QLatin1Char('A')},
        {QStringLiteral("Benutzerfeld 04"), QStringLiteral("ADRESSEN.USERFELD_04"), QLatin1Char('A')},
        {QStringLiteral("Benutzerfeld 05"), QStringLiteral("ADRESSEN.USERFELD_05"), QLatin1Char('A')},
        {QStringLiteral("Benutzerfeld 06"), QStringLiteral("ADRESSEN.USERFELD_06"), QLatin1Char('A')},
        {QStringLiteral("Benutzerfeld 07"), QStringLiteral("ADRESSEN.USERFELD_07"), QLatin1Char('A')},
        {QStringLiteral("Benutzerfeld 08"), QStringLiteral("ADRESSEN.USERFELD_08"), QLatin1Char('A')},
        {QStringLiteral("Benutzerfeld 09"), QStringLiteral("ADRESSEN.USERFELD_09"), QLatin1Char('A')},
        {QStringLiteral("Benutzerfeld 10"), QStringLiteral("ADRESSEN.USERFELD_10"), QLatin1Char('A')},
        {QStringLiteral("Brutto Berech.(J/N)"), QStringLiteral("ADRESSEN.BRUTTO_FLAG"), QLatin1Char('J')},
        {QStringLiteral("Debitor-Nr"), QStringLiteral("ADRESSEN.DEB_NUM"), QLatin1Char('N')},
        {QStringLiteral("Diverses"), QStringLiteral("ADRESSEN.DIVERSES"), QLatin1Char('A')},
        {QStringLiteral("eMail"), QStringLiteral("ADRESSEN.EMAIL"), QLatin1Char('A')},
        {QStringLiteral("eMail 2"), QStringLiteral("ADRESSEN.EMAIL2"), QLatin1Char('A')},
        {QStringLiteral("Entfernung"), QStringLiteral("ADRESSEN.ENTFERNUNG"), QLatin1Char('N')},
        {QStringLiteral("Erstellt am"), QStringLiteral("ADRESSEN.ERSTELLT"), QLatin1Char('D')},
        {QStringLiteral("Erstellt durch"), QStringLiteral("ADRESSEN.ERST_NAME"), QLatin1Char('A')},
        {QStringLiteral("Geaendert am"), QStringLiteral("ADRESSEN.GEAEND"), QLatin1Char('D')},
        {QStringLiteral("Geaendert durch"), QStringLiteral("ADRESSEN.GEAEND_NAME"), QLatin1Char('A')},
        {QStringLiteral("Geburtstag"), QStringLiteral("ADRESSEN.KUN_GEBDATUM"), QLatin1Char('D')},
        {QStringLiteral("IBAN"), QStringLiteral("ADRESSEN.IBAN"), QLatin1Char('A')},
        {QStringLiteral("Info"), QStringLiteral("ADRESSEN.INFO"), QLatin1Char('T')},
        {QStringLiteral("Internet"), QStringLiteral("ADRESSEN.INTERNET"), QLatin1Char('A')},
        {QStringLiteral("Konto (Inhaber)"), QStringLiteral("ADRESSEN.KTO_INHABER"), QLatin1Char('A')},
        {QStringLiteral("Konto-Nr"), QStringLiteral("ADRESSEN.KTO"), QLatin1Char('N')},
        {QStringLiteral("Kreditlimit"), QStringLiteral("ADRESSEN.KUN_KRDLIMIT"), QLatin1Char('N')},
        {QStringLiteral("Kreditor-Nr"), QStringLiteral("ADRESSEN.KRD_NUM"), QLatin1Char('N')},
        {QStringLiteral("Kunde seit"), QStringLiteral("ADRESSEN.KUN_SEIT"), QLatin1Char('D')},
        {QStringLiteral("Kunden-Gruppe"), QStringLiteral("ADRESSEN.KUNDENGRUPPE"), QLatin1Char('N')},
        {QStringLiteral("Kunden-Nr"), QStringLiteral("ADRESSEN.KUNNUM1"), QLatin1Char('A')},
        {QStringLiteral("Kunden-Nr (Lief.)"), QStringLiteral("ADRESSEN.KUNNUM2"), QLatin1Char('A')},
        {QStringLiteral("Land"), QStringLiteral("ADRESSEN.LAND"), QLatin1Char('A')},
        {QStringLiteral("Lieferart (Lief.)"), QStringLiteral("ADRESSEN.LIEF_LIEFART"), QLatin1Char('N')},
        {QStringLiteral("Lieferart (Kunde)"), QStringLiteral("ADRESSEN.KUN_LIEFART"), QLatin1Char('N')},
        {QStringLiteral("Suchbegriff"), QStringLiteral("ADRESSEN.MATCHCODE"), QLatin1Char('A')},
        {QStringLiteral("Mobilfunk"), QStringLiteral("ADRESSEN.FUNK"), QLatin1Char('A')},
        {QStringLiteral("Mwst frei (J/N)"), QStringLiteral("ADRESSEN.MWST_FREI_FLAG"), QLatin1Char('J')},
        {QStringLiteral("Name 1"), QStringLiteral("ADRESSEN.NAME1"), QLatin1Char('A')},
        {QStringLiteral("Name 2"), QStringLiteral("ADRESSEN.NAME2"), QLatin1Char('A')},
        {QStringLiteral("Name 3"), QStringLiteral("ADRESSEN.NAME3"), QLatin1Char('A')},
        {QStringLiteral("Brutto Tage"), QStringLiteral("ADRESSEN.BRT_TAGE"), QLatin1Char('N')},
        {QStringLiteral("Ort"), QStringLiteral("ADRESSEN.ORT"), QLatin1Char('A')},
        {QStringLiteral("PLZ"), QStringLiteral("ADRESSEN.PLZ"), QLatin1Char('A')},
        {QStringLiteral("PLZ (Postfach)"), QStringLiteral("ADRESSEN.PF_PLZ"), QLatin1Char('A')},
        {QStringLiteral("Postfach"), QStringLiteral("ADRESSEN.POSTFACH"), QLatin1Char('A')},
        {QStringLiteral("Preisebene"), QStringLiteral("ADRESSEN.PR_EBENE"), QLatin1Char('N')},
        {QStringLiteral("Preisliste(Kunde)J/N"), QStringLiteral("ADRESSEN.KUN_PRLISTE"), QLatin1Char('J')},
        {QStringLiteral("Preisliste(Lief.)J/N"), QStringLiteral("ADRESSEN.LIEF_PRLISTE"), QLatin1Char('J')},
        {QStringLiteral("Provision in %"), QStringLiteral("ADRESSEN.PROVIS_PROZ"), QLatin1Char('N')},
        {QStringLiteral("Rabatt in %"), QStringLiteral("ADRESSEN.GRABATT"), QLatin1Char('N')},
        {QStringLiteral("Shop Änderung"), QStringLiteral("ADRESSEN.SHOP_CHANGE_FLAG"), QLatin1Char('N')},
        {QStringLiteral("Shop Kunde (J/N)"), QStringLiteral("ADRESSEN.SHOP_KUNDE"), QLatin1Char('J')},
        {QStringLiteral("Shop Kunden Nr"), QStringLiteral("ADRESSEN.SHOP_KUNDE_ID"), QLatin1Char('N')},
        {QStringLiteral("Shop Löschung (J/N)"), QStringLiteral("ADRESSEN.SHOP_DEL_FLAG"), QLatin1Char('J')},
        {QStringLiteral("Shop Nr"), QStringLiteral("ADRESSEN.SHOP_ID"), QLatin1Char('N')},
        {QStringLiteral("Skonto in %"), QStringLiteral("ADRESSEN.NET_SKONTO"), QLatin1Char('N')},
        {QStringLiteral("Skonto Tage"), QStringLiteral("ADRESSEN.NET_TAGE"), QLatin1Char('N')},
        {QStringLiteral("Status"), QStringLiteral("ADRESSEN.STATUS"), QLatin1Char('N')},
        {QStringLiteral("Strasse"), QStringLiteral("ADRESSEN.STRASSE"), QLatin1Char('A')},
        {QStringLiteral("SWIFT"), QStringLiteral("ADRESSEN.SWIFT"), QLatin1Char('A')},
        {QStringLiteral("Telefax"), QStringLiteral("ADRESSEN.FAX"), QLatin1Char('A')},
        {QStringLiteral("Telefon"), QStringLiteral("ADRESSEN.TELE1"), QLatin1Char('A')},
        {QStringLiteral("Telefon 2"), QStringLiteral("ADRESSEN.TELE2"), QLatin1Char('A')},
        {QStringLiteral("Umsatzst.-ID"), QStringLiteral("ADRESSEN.UST_NUM"), QLatin1Char('A')},
        {QStringLiteral("Vertreter-Nr"), QStringLiteral("ADRESSEN.VERTRETER_ID"), QLatin1Char('N')},
        {QStringLiteral("Währung"), QStringLiteral("ADRESSEN.WAEHRUNG"), QLatin1Char('A')},
        {QStringLiteral("Zahlart (Kunde)"), QStringLiteral("ADRESSEN.KUN_ZAHLART"), QLatin1Char('N')},
        {QStringLiteral("Zahlart (Lief.)"), QStringLiteral("ADRESSEN.LIEF_ZAHLART"), QLatin1Char('N')},
    };
}

} // namespace

// Hands out the one shared table, not a copy, so a caption changed through the reference is seen
// by later callers too. Take it by reference: captions applied to a copied vector would not reach
// the shared one. Adding or removing entries through it would move the positions of the user
// fields and could leave references to single entries dangling.
std::vector<Feld> &ArticleFieldCatalogue()
{
    // The table is built on the first call and not when the library is loaded. The language makes
    // this first construction thread-safe, but later changes to the captions are not covered by
    // that.
    static std::vector<Feld> catalogue = MakeArticleCatalogue();
    return catalogue;
}

// Shares its table in the same way as ArticleFieldCatalogue. The two vectors are separate objects,
// so captions applied to one leave the other unchanged, although both start with the same generic
// names for the user fields.
std::vector<Feld> &AddressFieldCatalogue()
{
    static std::vector<Feld> catalogue = MakeAddressCatalogue();
    return catalogue;
}

// Overwrites the captions of ten consecutive entries, starting at FirstUserField. The start must
// match the table: 4 for articles, 6 for addresses. Passing 6 with the article table would leave
// entries 4 and 5 alone and rename entries 14 and 15, Bestellvorschlag and Breite. The table needs
// at least FirstUserField + 10 entries, because the index is not checked. Column and type letter
// are not touched, so a renamed field still searches the same column in the same way.
void ApplyUserFieldCaptions(std::vector<Feld> &Catalogue, int FirstUserField, const QString &SettingsKey)
{
    const THostInterface &host = HostInterface();
    // Both slots are checked before the first read, because the loop needs the two of them
    // together. If one is not set, the table keeps the captions it has.
    if (!host.IsSet(KIVO_SLOT_READ_SETTING_BOOL) || !host.IsSet(KIVO_SLOT_READ_SETTING_STRING))
        return;
    // This switch covers the whole group. With false as the default, a host that has no such
    // setting leaves the captions as they are, and the single fields are not asked for.
    if (!host.ReadSettingBool(SettingsKey, QStringLiteral("AKTIV"), false))
        return;
    // Counts from 1 because the number is part of the setting name; the index takes the 1 off
    // again. For addresses, number 7 is entry 6 + 7 - 1 = 12, Benutzerfeld 07.
    for (int nn = 1; nn <= 10; ++nn) {
        // The number is padded to two digits with a zero, giving FELD01 to FELD10. The same text
        // serves as the name of the caption and, with _AKTIV added, as the name of the field's own
        // switch.
        const QString field = QStringLiteral("FELD%1").arg(nn, 2, 10, QLatin1Char('0'));
        if (host.ReadSettingBool(SettingsKey, field + QStringLiteral("_AKTIV"), false))
            Catalogue[size_t(FirstUserField + nn - 1)].Name =
                host.ReadSettingString(SettingsKey, field, QStringLiteral("???"));
    }
}

} // namespace kivo::find
