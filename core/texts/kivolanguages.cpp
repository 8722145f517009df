#include "core/texts/kivolanguages.h"

#include "core/texts/textslog.h"

namespace kivo {

namespace {

// In number order; "\r\n" and the like are the control characters the dialogs show as line breaks.
constexpr const char16_t *kTexts[TKIVOLanguages::Count] = {
    /* 0 */ u"Es läuft bereits eine Instanz der KIVO-Kasse!",
    /* 1 */ u"Für diese Funktion fehlen Ihnen die Rechte.",
    /* 2 */ u"Fehler beim Initialisieren des Kundendisplays",
    /* 3 */ u"Fehler beim Initialisieren des Druckers",
    /* 4 */
    u"Es befinden sich noch Positionen im aktuellen Bon!\r\n\r\nSie können das Programm erst beenden, wenn Sie:\r\n"
    u"1. den Bon parken oder\r\n2. den Bon fertigstellen oder\r\n3. den Bon stornieren.",
    /* 5 */
    u"Es befinden sich noch Positionen im aktuellen Bon!\r\n\r\nSie können erst auf geparkte Bons zugreifen, wenn "
    u"Sie:\r\n"
    u"1. den Bon parken oder\r\n2. den Bon fertigstellen oder\r\n3. den Bon stornieren.",
    /* 6 */
    u"Es befinden sich noch Positionen im aktuellen Bon!\r\n\r\nSie können einen Bon erst kopieren, wenn Sie:\r\n"
    u"1. den Bon parken oder\r\n2. den Bon fertigstellen oder\r\n3. den Bon stornieren.",
    /* 7 */ u"Es sind nicht genügend Seriennummern vorhanden,\r\ndeshalb wurde die Menge nicht erhöht.",
    /* 8 */ u"Kunde %s konnte nicht gefunden werden.\r\nSoll das Adressbuch geöffnet werden?",
    /* 9 */ u"Es muss ein Kunde zugewiesen sein!\n\rKundennummerneingabe in der Form von Kxxxx (z.B. K1000)",
    /* 10 */ u"Postleitzahl Eingabe nur bei Barkunden möglich.",
    /* 11 */ u"%s ist keine gültige Postleitzahl\r\nEingabe (00000..99999)",
    /* 12 */ u"Fehlerhafte Kundenzuordnung!",
    /* 13 */ u"Bitte gültigen Rabattprozentsatz eingeben (0..100)\r\nz.B. 1,5 (entspricht 1,5%)",
    /* 14 */ u"%s ist keine gültige Menge\r\nEingabe z.B 10,5",
    /* 15 */ u"%s ist kein gültiger Preis.\r\nEingabe z.B 10,99",
    /* 16 */ u"Es ist kein gültiger Preis angegeben.\r\nEingabe z.B 10,99",
    /* 17 */ u"Der Variantenartikel hat keinen Preis\r\nund kann deshalb nicht verwendet werden !",
    /* 18 */ u"Der Artikel wurde nicht gefunden !",
    /* 19 */ u"Es wurden mehrere Artikel gefunden.\r\nDer Info Dialog kann derzeit nur exakte Treffer verarbeiten!",
    /* 20 */ u"Dieser Artikel hat eine Verkaufssperre\r\nund kann deshalb nicht verwendet werden !",
    /* 21 */ u"Dieser Kunde verfügt über eine Liefersperre, Übernehmen nicht möglich!",
    /* 22 */ u"Dieser Artikel hat eine Rabattsperre.\r\nEine Rabattvergabe ist nicht möglich !",
    /* 23 */ u"Bitte gültigen Steuercode (0..3) eingeben.",
    /* 24 */ u"Ausgabeformat für Kundendisplay ungültig!",
    /* 25 */ u"Kunde kann nicht auf Barkunde zurückgesetzt werden!",
    /* 26 */ u"Keine Warengruppe für Zeitschriften-Buchung angegeben.",
    /* 27 */ u"Bez. Fest Flag im Artikelstamm wurde gesetzt!\r\nDie Bezeichnung kann nicht geändert werden.",
    /* 28 */ u"Sie müssen eine Warengruppe angeben!",
    /* 29 */
    u"Die Suche nach Lagermenge erfordert einen besonderen Filtertext:\r\n\r\n < oder > oder = Menge\r\n\r\n"
    u"z.B > 10 für Lagermenge größer 10",
    /* 30 */ u"Die Artikelnummer %s wurde nicht gefunden !",
    /* 31 */ u"Die Artikelnummer %s wurde mehrfach gefunden !",
    /* 32 */ u"Die Datenbankverbindung wurde unterbrochen, Datenbank nicht erreichbar!",
    /* 33 */ u"Der Kundenpreis %.2f ist höher als der Verkaufspreis %.2f !\r\nSoll der Kundenpreis übernommen werden?",
    /* 34 */ u"Möchten Sie den Bon zur Rechnung umwandeln ?",
    /* 35 */ u"Sie können jetzt die Rechnung unter KIVO-OFFICE\r\nMenü VORGANG->RECHNUNG weiter bearbeiten !",
    /* 36 */ u"Sie können jetzt den Lieferschein unter KIVO-OFFICE\r\nMenü VORGANG->LIEFERSCHEIN weiter bearbeiten !",
    /* 37 */ u"Möchten Sie die ZAHLART des Kunden übernehmen ?",
    /* 38 */ u"Beim Kunden ist MwSt-Frei gesetzt. Soll die Rechnung auch MwSt-Frei erstellt werden ?",
    /* 39 */ u"Der Kunde hat sich geändert.\r\nSollen die Preise neu berechnet werden ?",
    /* 40 */ u"Verzeichnis %s nicht beschreibbar",
    /* 41 */ u"Artikelbezeichnung ändern",
    /* 42 */ u"Projektbezeichnung ändern",
    /* 43 */ u"Bitte neue Artikelbezeichnung eingeben",
    /* 44 */ u"Bitte neue Projektbezeichnung eingeben",
    /* 45 */ u"Artikelrabatt ändern",
    /* 46 */ u"Bitte Artikelrabatt eingeben",
    /* 47 */ u"Artikelmenge ändern",
    /* 48 */ u"Artikelmenge erfassen",
    /* 49 */ u"Bitte neue Artikelmenge eingeben",
    /* 50 */ u"Bitte Gesamtpreis eingeben, um Menge zu berechnen",
    /* 51 */ u"Bitte Menge eingeben",
    /* 52 */ u"Artikelpreis ändern",
    /* 53 */ u"Bitte neuen Artikelpreis eingeben",
    /* 54 */ u"Kassierer",
    /* 55 */ u"Mandant",
    /* 56 */ u"Text ändern ?",
    /* 57 */ u"Projekt ändern ?",
    /* 58 */ u"Kasse %s",
    /* 59 */ u"Barverkauf",
    /* 60 */ u"Warengruppe %d",
    /* 61 */ u"eigene / andere geparkte Bons (%d / %d)",
    /* 62 */ u"Adressenauswahl",
    /* 63 */ u"Artikelauswahl",
    /* 64 */ u"Warengruppenauswahl",
    /* 65 */ u"alle Kundengruppen",
    /* 66 */ u"alle Warengruppen",
    /* 67 */ u"Abbruch",
    /* 68 */ u"Ok",
    /* 69 */ u"",
    /* 70 */ u"Lieferschein",
    /* 71 */ u"Ja",
    /* 72 */ u"Nein",
    /* 73 */ u"Rechnung",
    /* 74 */ u"Schließen",
    /* 75 */ u"Teilzahlung",
    /* 76 */ u"Skonto",
    /* 77 */ u"Angeschlossen",
    /* 78 */ u"Ausgefallen",
    /* 79 */ u"Information",
    /* 80 */ u"Warnung",
    /* 81 */ u"Vorgang fortsetzen?",
    /* 82 */ u"Fehler",
    /* 83 */ u"Bon weiterführen",
    /* 84 */
    u"Es ist eine neue Version der KIVO-Kasse Pro verfügbar.\r\nMöchten Sie das Update jetzt ausführen ?\r\n\r\n"
    u"Die Kasse startet anschließend automatisch neu!",
    /* 85 */ u"Zur Zeit ist keine neuere Version verfügbar.\r\nIhr Programm ist auf dem aktuellen Stand.",
    /* 86 */ u"Rechnung bezahlen",
    /* 87 */ u"Lieferschein bezahlen",
    /* 88 */
    u"Die Rechnung / Gutschrift %s wurde nicht gefunden.\r\nStellen Sie sicher, dass die Rechnung / Gutschrift als "
    u"\"nicht bezahlt\" im Journal zu finden ist.\r\n"
    u"Rechnungen / Gutschriften (MwSt-Frei oder mit abweichender MwSt.) können über die Kasse nicht verbucht werden!",
    /* 89 */ u"Die Vorgangsnummer %s wurde mehrfach gefunden.\r\nDer Vorgang kann nicht fortgesetzt werden!",
    /* 90 */ u"Dieser Artikel unterliegt einer Altersbeschränkung.\r\nMöchten Sie den Vorgang fortsetzen?",
    /* 91 */
    u"Soll die Kasse aus dem System entfernt werden?\r\nAlle Einstellungen werden gelöscht und die Kasse geschlossen!",
    /* 92 */ u"Der aktuelle Artikel wurde verändert.\r\nWollen Sie die Änderung speichern?",
    /* 93 */ u"Möchten Sie diesen Artikel wirklich löschen?",
    /* 94 */ u"Möchten Sie den Kunden beibehalten? ",
    /* 95 */ u"Zu diesem Kunden gibt es bereits %d geparkte Bons!\r\n\r\n",
    /* 96 */ u"Zu diesem Kunden gibt es bereits einen geparkten Bon!\r\n\r\n",
};

} // namespace

QString TKIVOLanguages::Text(int n)
{
    if (n < 0 || n >= Count) {
        qCWarning(lcTexts) << "message text" << n << "does not exist";
        return QString();
    }
    return QString::fromUtf16(kTexts[n]);
}

} // namespace kivo
