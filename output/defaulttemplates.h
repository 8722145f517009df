#pragma once
// The default texts of the receipt printer's layout templates, and the blank customer form of cash-customer
// receipts.
//
// Each till keeps its templates in REGISTRY under its own main key ("KASSE" + till number), one row per template
// name; the settings object holds them at run time in its template memos. A template whose stored text is
// missing or empty takes the default below, and the receipt renderer falls back to the voucher and closing
// defaults when the held text is empty.
//
// The texts are the exact bytes (UTF-8 here): lines joined with CR LF, no line break after the last line, runs of
// blanks significant. The template language (positional format items, "@...@" placeholders) belongs to the
// renderer. The table needs nothing but the standard library and QtCore, so any layer may include it.
//
// The second line of the default head BON_PROTOKOLL_KOPF is "@FIRMA@": every document the receipt printer prints
// (receipts, vouchers, protocols and closings) puts the company block there.

#include <QString>
#include <QStringView>

#include <array>

namespace kivo {

struct TDefaultTemplate
{
    const char *Name; // REGISTRY NAME under the till's main key
    const char *Memo; // the settings object's memo that holds the template at run time
    const char *Text; // the default text, UTF-8
};

// The 29 templates, in the order the settings object loads and saves them.
inline constexpr std::array<TDefaultTemplate, 29> DefaultTemplates = {{
    {"BON_TEMPLATE", "memoReceipt",
     "@INIT@\r\n"
     "@KOPF@\r\n"
     "@KUNDE@\r\n"
     "----------------------------------------\r\n"
     "@BREIT_EIN@BON %11:s@BREIT_AUS@\r\n"
     "Kasse %42:s - %12:-8s %31:-5s\r\n"
     "@RLFEED@\r\n"
     "MENGE BEZEICHNUNG                  PREIS\r\n"
     "----------------------------------------\r\n"
     "@POSITIONEN@\r\n"
     "----------------------------------------\r\n"
     "*1 MwSt(%15:2.0f%%)  %16:7.2f %13:-3s\r\n"
     "*2 MwSt(%17:2.0f%%)  %18:7.2f %13:-3s\r\n"
     "*3 MwSt(%35:2.0f%%)  %36:7.2f %13:-3s\r\n"
     "----------------------------------------\r\n"
     "Netto-Betrag   Rabatt         MwSt-Summe\r\n"
     "%37:8.2f %13:-3s %33:7.2f %13:-3s     %38:7.2f %13:-3s\r\n"
     "----------------------------------------\r\n"
     "Gesamt: %13:-3s@BREIT_EIN@      %14:8.2f@BREIT_AUS@\r\n"
     "----------------------------------------\r\n"
     "Gegeben:%19:9.2f %13:-3s\r\n"
     "Zurück: %20:9.2f %13:-3s\r\n"
     "Zahlart: %34:-8S\r\n"
     "@RLFEED@\r\n"
     "Es bediente Sie: %32:-20S\r\n"
     "@RLFEED@\r\n"
     "@RLFEED@\r\n"
     "   *** Vielen Dank für Ihren Einkauf ***\r\n"
     "@OCR@\r\n"
     "@TSE@\r\n"
     "@FUSS@"},
    {"BON_STORNO_TEMPLATE", "memoCancelReceipt",
     "@INIT@\r\n"
     "@KOPF@\r\n"
     "@KUNDE@\r\n"
     "----------------------------------------\r\n"
     "@BREIT_EIN@Stornobeleg %11:4s@BREIT_AUS@\r\n"
     "Kasse %42:s - %12:-8s %31:-5s\r\n"
     "@RLFEED@\r\n"
     "MENGE  BEZEICHNUNG                 PREIS\r\n"
     "----------------------------------------\r\n"
     "@POSITIONEN@\r\n"
     "----------------------------------------\r\n"
     "*1 MwSt(%15:2.0f%%)  %16:7.2f %13:-3s\r\n"
     "*2 MwSt(%17:2.0f%%)  %18:7.2f %13:-3s\r\n"
     "*3 MwSt(%35:2.0f%%)  %36:7.2f %13:-3s\r\n"
     "----------------------------------------\r\n"
     "Netto-Betrag   Rabatt         MwSt-Summe\r\n"
     "%37:8.2f %13:-3s %33:7.2f %13:-3s     %38:7.2f %13:-3s\r\n"
     "----------------------------------------\r\n"
     "Gesamt: %13:-3s@BREIT_EIN@      %14:8.2f@BREIT_AUS@\r\n"
     "----------------------------------------\r\n"
     "Gegeben:%19:9.2f %13:-3s\r\n"
     "Zurück: %20:9.2f %13:-3s\r\n"
     "Zahlart: %34:-8S\r\n"
     "@RLFEED@\r\n"
     "Es bediente Sie: %32:-20S\r\n"
     "@RLFEED@\r\n"
     "@RLFEED@\r\n"
     "   *** Vielen Dank für Ihren Einkauf ***\r\n"
     "@OCR@\r\n"
     "@TSE@\r\n"
     "@FUSS@"},
    {"BON_ZAHLBELEG_TEMPLATE", "memeoVoucherReceipt",
     "@INIT@\r\n"
     "@KOPF@\r\n"
     "@KUNDE@\r\n"
     "@BREIT_EIN@ZAHLBELEG %12:s@BREIT_AUS@\r\n"
     "Zu %18:-10s %15:s vom %16:-8s\r\n"
     "Kasse %11:5d %13:-8s %14:-5s\r\n"
     "@RLFEED@\r\n"
     "----------------------------------------\r\n"
     "Bruttobetrag Beleg:%24:8.2f %27:-3s\r\n"
     "Gezahlt:%21:9.2f %27:-3s\r\n"
     "Gegeben:%25:9.2f %27:-3s\r\n"
     "Zurück: %26:9.2f %27:-3s\r\n"
     "Zahlart: %19:-8S\r\n"
     "@RLFEED@\r\n"
     "Es bediente Sie: %20:-20S\r\n"
     "@RLFEED@\r\n"
     "@RLFEED@\r\n"
     "   *** Vielen Dank für Ihren Einkauf ***\r\n"
     "@OCR@\r\n"
     "@TSE@\r\n"
     "@FUSS@"},
    {"BON_TEMPLATE_KUNDEN", "memoReceiptCustomer",
     "----------------------------------------\r\n"
     "@BREIT_EIN@Kunde %0:-7s@BREIT_AUS@\r\n"
     "%1:-7s %2:-22s\r\n"
     "%3:-30s\r\n"
     "%6:-30s\r\n"
     "%7:-2s %8:-5s %9:-5s\r\n"
     "----------------------------------------"},
    {"BON_POSZEILE_M1", "memoItemQty1",
     "%3:4.1f x %2:-20s a %4:8.2f\r\n"
     "                         = %5:10.2f *%6:1d"},
    {"BON_POSZEILE_MX", "memoItemQtyNot1",
     "%3:4.1f x %2:-20s a %4:8.2f\r\n"
     "                         = %5:10.2f *%6:1d"},
    {"BON_POSZEILE_SN", "memoSerialNumber", "  SN:%0:-15s"},
    {"BON_TSE", "memoTSE",
     "----------------------------------------\r\n"
     "Kasse-Seriennummer:\r\n"
     "@TSE_KASSEN_SERIENNUMMER@\r\n"
     "----------------------------------------\r\n"
     "Transaktions-Nr. : @TSE_TRANSAKTIONSNUMMER@\r\n"
     "Signaturzaehler  : @TSE_SIGNATURZAEHLER@\r\n"
     "Bon-Erststart: @TSE_ERSTE_START_ZEIT@\r\n"
     "Bon-Start    : @TSE_START_ZEIT@\r\n"
     "Bon-Ende     : @TSE_END_ZEIT@\r\n"
     "Zeitformat   : @TSE_ZEITFORMAT@\r\n"
     "Seriennummer :\r\n"
     "@TSE_SERIENNUMMER@\r\n"
     "----------------------------------------\r\n"
     "Signatur:\r\n"
     "@TSE_SIGNATUR_BASE64@\r\n"
     "----------------------------------------\r\n"
     "@TSE_FEHLER@"},
    {"BON_FIRMA", "memoFirma",
     "----------------------------------------\r\n"
     "@FIRMA_NAME@\r\n"
     "@FIRMA_STRASSE@\r\n"
     "@FIRMA_ORT@\r\n"
     "----------------------------------------\r\n"
     "Telefonnummer : @FIRMA_TELEFON1@\r\n"
     "Email : @FIRMA_EMAIL@\r\n"
     "Web: @FIRMA_WEBSEITE@\r\n"
     "----------------------------------------\r\n"
     "Steuer-Nr.: @FIRMA_STEUERNUMMER@\r\n"
     "----------------------------------------"},
    {"BON_PROTOKOLL_KOPF", "memoProtocolHead",
     "@INIT@\r\n"
     "@FIRMA@\r\n"
     "%0:-40s\r\n"
     "%1:-40S\r\n"
     "%2:-40S\r\n"
     "%3:-40S"},
    {"BON_PROTOKOLL_FUSS", "memoProtocolFeet",
     "@RLFEED@\r\n"
     "@RLFEED@\r\n"
     "@RLFEED@\r\n"
     "@RLFEED@\r\n"
     "@RLFEED@\r\n"
     "@RLFEED@\r\n"
     "@RLFEED@\r\n"
     "@ABSCHNEIDEN@"},
    {"BON_PROTOKOLL_TRANSFER", "memoProtocolAccounting",
     "@INIT@\r\n"
     "@KOPF@\r\n"
     "\r\n"
     "@BREIT_EIN@Manuelle Buchung@BREIT_AUS@\r\n"
     "\r\n"
     "Beleg: %0:-8s - Gegenkonto: %3:8d\r\n"
     "Gebucht am: %2:-8s - in Kasse %6:5d\r\n"
     "\r\n"
     "Betrag:@BREIT_EIN@%1:9.2f EUR@BREIT_AUS@\r\n"
     "\r\n"
     "%5:-80s\r\n"
     "@TSE@\r\n"
     "@FUSS@"},
    {"BON_PROTOKOLL_KASSENSTURZ", "memoProtocolCashCheck",
     "@INIT@\r\n"
     "@KOPF@\r\n"
     "\r\n"
     "@BREIT_EIN@Kassensturz@BREIT_AUS@\r\n"
     "\r\n"
     "Gezählt am %4:-8s %5:-5s - Kasse %0:5d\r\n"
     "\r\n"
     "Kassenbestand\r\n"
     "@BREIT_EIN@%1:9.2f EUR@BREIT_AUS@\r\n"
     "Bestand Gezählt\r\n"
     "@BREIT_EIN@%2:9.2f EUR@BREIT_AUS@\r\n"
     "Differenz\r\n"
     "@BREIT_EIN@%3:9.2f EUR@BREIT_AUS@\r\n"
     "\r\n"
     "gezählt von %6:-20s\r\n"
     "@FUSS@"},
    {"BON_JOURNAL", "memoJournal",
     "@INIT@\r\n"
     "@KOPF@\r\n"
     "Kassenjournal %0:-20s\r\n"
     "Gebucht\r\n"
     "@GEBUCHT@\r\n"
     " \r\n"
     "Storniert\r\n"
     "@STORNO@\r\n"
     " \r\n"
     "Kassensummen\r\n"
     "@KASSENSUMME@\r\n"
     " \r\n"
     "Summe nach Zahlungsart\r\n"
     "@ZAHLUNGSSUMME@\r\n"
     " \r\n"
     "Warengruppen\r\n"
     "@WARENGRUPPEN@\r\n"
     " \r\n"
     "Kassierer\r\n"
     "@KASSIERER@\r\n"
     "@FUSS@"},
    {"BON_JOURNAL_GEBUCHT", "memoJournalBooked",
     "Quelle %43:-10s Beleg %1:-10s\r\n"
     "Datum %36:-8s %37:-5s Kasse %4:5d\r\n"
     "Netto %5:2.2f%% Mwst %5:2.2f%% Brutto %5:2.2f%%\r\n"
     "%6:10.2f %7:10.2f %8:10.2f\r\n"
     "Netto %9:2.2f%% Mwst %9:2.2f%% Brutto %9:2.2f%%\r\n"
     "%10:10.2f %11:10.2f %12:10.2f\r\n"
     "Netto %13:2.2f%% Mwst %13:2.2f%% Brutto %13:2.2f%%\r\n"
     "%14:10.2f %15:10.2f %16:10.2f\r\n"
     "Netto %17:2.2f%% Mwst %17:2.2f%% Brutto %17:2.2f%%\r\n"
     "%18:10.2f %19:10.2f %20:10.2f\r\n"
     "Gesamt\r\n"
     "Netto  Mwst  Brutto \r\n"
     "%21:10.2f %22:10.2f %23:10.2f\r\n"
     "AT-MWST AT-MSUMME AT-SUMME\r\n"
     "%24:10.2f %25:10.2f %26:10.2f\r\n"
     "Gezahlt\r\n"
     "Bar    EC    Scheck  Kredit\r\n"
     "%38:10.2f %39:10.2f %40:10.2f %41:10.2f\r\n"
     "Skonto %42:10.2f"},
    {"BON_JOURNAL_KASSENSUMME", "memoJournalPosSum",
     "Quelle: %30:-10s\r\n"
     "Beleg von %1:-10s bis %2:-10s Datum %23:-8s %24:-5s Kasse %5:5d\r\n"
     "Anzahl Belege %6:5d\r\n"
     "Netto 0%% Mwst 0%% Brutto 0%%\r\n"
     "%7:10.2f %8:10.2f %9:10.2f\r\n"
     "Netto 19%% Mwst 19%% Brutto 19%%\r\n"
     "%10:10.2f %11:10.2f %12:10.2f\r\n"
     "Netto 7%% Mwst 7%% Brutto 7%%\r\n"
     "%13:10.2f %14:10.2f %15:10.2f\r\n"
     "Netto 10%% Mwst 10%% Brutto 10%%\r\n"
     "%16:10.2f %17:10.2f %18:10.2f\r\n"
     "Gesamt\r\n"
     "Netto  Mwst  Brutto \r\n"
     "%19:10.2f %20:10.2f %21:10.2f\r\n"
     "Gezahlt\r\n"
     "Bar    EC    Scheck Kredit\r\n"
     "%25:10.2f %26:10.2f %27:10.2f %28:10.2f\r\n"
     "Skonto %29:10.2f"},
    {"BON_JOURNAL_ZAHLSUMME", "memoJournalPaySum",
     "Quelle %29:-6s\r\n"
     "Beleg von %1:-10s bis %2:-10s Datum %22:-8s %23:-5s\r\n"
     "Anzahl Belege %5:5d\r\n"
     "Netto 0%% Mwst 0%% Brutto 0%%\r\n"
     "%6:10.2f %7:10.2f %8:10.2f\r\n"
     "Netto 19%% Mwst 19%% Brutto 19%%\r\n"
     "%9:10.2f %10:10.2f %11:10.2f\r\n"
     "Netto 7%% Mwst 7%% Brutto 7%%\r\n"
     "%12:10.2f %13:10.2f %14:10.2f\r\n"
     "Netto 10%% Mwst 10%% Brutto 10%%\r\n"
     "%15:10.2f %16:10.2f %17:10.2f\r\n"
     "Gesamt\r\n"
     "Netto  Mwst  Brutto \r\n"
     "%18:10.2f %19:10.2f %20:10.2f\r\n"
     "Gezahlt\r\n"
     "Bar    EC    Scheck Kredit\r\n"
     "%24:10.2f %25:10.2f %26:10.2f %27:10.2f\r\n"
     "Skonto %28:10.2f"},
    {"BON_JOURNAL_WARENGRUPPE", "memoJournalPartGroup",
     "Quelle %6:-6s\r\n"
     "Anzahl Artikel %1:5d Warengruppe %2:10d\r\n"
     "Name %3:-30s\r\n"
     "Umsatz Netto %4:10.2f Brutto %5:10.2f"},
    {"BON_JOURNAL_MITARBEITER", "memoJournalAgent",
     "Quelle %4:-10s\r\n"
     "MA Nr. %0:-10s Name %1:50s\r\n"
     "Anzahl Artikel %2:5d\r\n"
     "Umsatz Netto %3:10.2f"},
    {"BON_ABSCHLUSS", "memoFinished",
     "@INIT@\r\n"
     "@KOPF@\r\n"
     "\r\n"
     "@BREIT_EIN@Kassenabschluss@BREIT_AUS@\r\n"
     "\r\n"
     "LFD-Nummer %0:-10s\r\n"
     "Datum %1:-8s %2:-5s Kasse %3:5d\r\n"
     "\r\n"
     "** Gebucht **\r\n"
     "@GEBUCHT@\r\n"
     " \r\n"
     "** Storniert **\r\n"
     "@STORNO@\r\n"
     " \r\n"
     "** Zahlungsarten **\r\n"
     "@ZAHLUNGSART@\r\n"
     " \r\n"
     "** Zahlungsarten storniert **\r\n"
     "@ZAHLUNGSARTSTORNO@\r\n"
     " \r\n"
     "** Warengruppen **\r\n"
     "@WARENGRUPPEN@\r\n"
     " \r\n"
     "** Kassierer **\r\n"
     "@KASSIERER@\r\n"
     " \r\n"
     "** Manuelle Buchung **\r\n"
     "@MANUELL@\r\n"
     " \r\n"
     "** Zaehlprotokoll **\r\n"
     "@KASSENSTURZ@\r\n"
     "\r\n"
     "** Einnahmesumme **\r\n"
     "@SUMMEN@\r\n"
     "\r\n"
     "** Einnahmesumme Bar **\r\n"
     "@SUMMENBAR@\r\n"
     "\r\n"
     "@FUSS@"},
    {"BON_ABSCHLUSS_GEBUCHT", "memoFinishedBooked",
     "Quelle: %30:-6s\r\n"
     "Anzahl Belege %0:5d\r\n"
     "Beleg %1:-10s bis %2:-10s\r\n"
     "vom %3:-8s %4:-5s bis %5:-8s %6:-5s\r\n"
     "\r\n"
     "Netto %7:2.2f%% Mwst %7:2.2f%% Brutto %7:2.2f%%\r\n"
     "%8:10.2f %9:10.2f   %10:10.2f\r\n"
     "\r\n"
     "Netto %11:2.2f%% Mwst %11:2.2f%% Brutto %11:2.2f%%\r\n"
     "%12:10.2f %13:10.2f   %14:10.2f\r\n"
     "\r\n"
     "Netto %15:2.2f%% Mwst %15:2.2f%% Brutto %15:2.2f%%\r\n"
     "%16:10.2f %17:10.2f   %18:10.2f\r\n"
     "\r\n"
     "Netto %19:2.2f%% Mwst %19:2.2f%% Brutto %19:2.2f%%\r\n"
     "%20:10.2f %21:10.2f   %22:10.2f\r\n"
     "\r\n"
     "Gesamt Netto  Mwst      Brutto \r\n"
     "%23:10.2f %24:10.2f   %25:10.2f\r\n"
     "\r\n"
     "AT-MWST   AT-MSUMME   AT-SUMME\r\n"
     "%26:2.2f %27:10.2f %28:10.2f\r\n"
     "Zahlsumme: %29:10.2f"},
    {"BON_ABSCHLUSS_ZAHLART", "memoFinishedPayd",
     "Quelle: %31:-6s\r\n"
     "Zahlart %0:-6s Anzahl Belege %1:5d \r\n"
     "Beleg %2:-10s bis %3:-10s\r\n"
     "vom %4:-8s %5:-5s bis %6:-8s %7:-5s\r\n"
     "\r\n"
     "Netto %8:2.2f%% Mwst %8:2.2f%% Brutto %8:2.2f%%\r\n"
     "%9:10.2f %10:10.2f   %11:10.2f\r\n"
     "\r\n"
     "Netto %12:2.2f%% Mwst %12:2.2f%% Brutto %12:2.2f%%\r\n"
     "%13:10.2f %14:10.2f   %15:10.2f\r\n"
     "\r\n"
     "Netto %16:2.2f%% Mwst %16:2.2f%% Brutto %16:2.2f%%\r\n"
     "%17:10.2f %18:10.2f   %19:10.2f\r\n"
     "\r\n"
     "Netto %20:2.2f%% Mwst %20:2.2f%% Brutto %20:2.2f%%\r\n"
     "%21:10.2f %22:10.2f   %23:10.2f\r\n"
     "\r\n"
     "Gesamt Netto  Mwst      Brutto \r\n"
     "%24:10.2f %25:10.2f   %26:10.2f\r\n"
     "\r\n"
     "AT-MWST   AT-MSUMME   AT-SUMME\r\n"
     "%27:2.2f %28:10.2f %29:10.2f\r\n"
     "Zahlsumme: %30:10.2f"},
    {"BON_ABSCHLUSS_WARENGRUPPE", "memoFinishedPartGroup",
     "Quelle: %12:-6s\r\n"
     "Zahlart %0:-6s Anzahl Artikel %1:5d \r\n"
     "Warengruppe\r\n"
     "%2:10d %3:-30s\r\n"
     "Beleg %4:-10s bis %5:-10s\r\n"
     "vom %6:-8s %7:-5s bis %8:-8s %9:-5s\r\n"
     "Umsatz Netto %10:10.2f Brutto %11:10.2f"},
    {"BON_ABSCHLUSS_MITARBEITER", "memoFinishedAgent",
     "Quelle: %10:-6s\r\n"
     "%0:-40s\r\n"
     "Anzahl Artikel %1:5d\r\n"
     "Beleg %2:-10s bis %3:-10s\r\n"
     "vom %4:-8s %5:-5s bis %6:-8s %7:-5s\r\n"
     "Umsatz Netto %8:10.2f"},
    {"BON_ABSCHLUSS_MANUELL", "memoFinishedManual",
     "Vom %0:-8s %1:-5s bis %2:-8s %3:-5s\r\n"
     "Summe %4:10.2f"},
    {"BON_ABSCHLUSS_KASSENSTURZ", "memoFinishedCheckCash",
     "Gezählt von:\r\n"
     "%0:-40s\r\n"
     "Datum %1:-8s %2:-5s\r\n"
     "Kassenstand soll: %3:10.2f\r\n"
     "Kassenstand ist:  %4:10.2f"},
    {"BON_ABSCHLUSS_SUMMEN", "memoFinishedSum",
     "Einnahme           %0:10.2f\r\n"
     "enthaltene Storno %1:10.2f\r\n"
     "Entnahme          %2:10.2f\r\n"
     "Gesamt            %3:10.2f"},
    {"KASSENBUCH", "memoAccountingBook",
     "@KOPF@\r\n"
     "@BREIT_EIN@Kasse %0:5d@BREIT_AUS@\r\n"
     "Zeitraum: %1:-20s\r\n"
     "@KASSENBUCHPOSITION@\r\n"
     "Startsaldo %2:-8s %3:9.2f\r\n"
     "Endsaldo %4:-8s %5:9.2f\r\n"
     "@FUSS@"},
    {"KASSENBUCH_POSITION", "memoAccountingPosition",
     "Datum %0:-8s Kasse %1:5d\r\n"
     "Betrag %2:9.2f Quelle %3:-20s\r\n"
     "Zweck: %4:-60s\r\n"
     "Beleg: %5:-20s Kto: %6:4d\r\n"
     "Skonto %7:2.2f%% %8:9.2f \r\n"
     "%9:-11s %10:-40s\r\n"
     "Erstellt: %11:-8s %12:-20s"},
}};

// The fixed text that stands for "@KUNDE@" on a cash customer's receipt above the customer-lines total: a blank
// form for writing the customer in by hand. Unlike the templates it begins and ends with a line break.
inline constexpr const char *BlankCustomerFormText = "\r\nFirma  :\r\nName   :\r\nStrasse:\r\nPLZ/Ort:\r\n";

// The entry of a template name (exact, case-sensitive), or nullptr.
inline const TDefaultTemplate *FindDefaultTemplate(QStringView name)
{
    for (const TDefaultTemplate &t : DefaultTemplates) {
        if (name == QLatin1StringView(t.Name))
            return &t;
    }
    return nullptr;
}

// The entry whose memo is the given one, or nullptr.
inline const TDefaultTemplate *FindDefaultTemplateByMemo(QStringView memo)
{
    for (const TDefaultTemplate &t : DefaultTemplates) {
        if (memo == QLatin1StringView(t.Memo))
            return &t;
    }
    return nullptr;
}

// The default text of a template name; a null QString for a name that is no template.
inline QString DefaultTemplateText(QStringView name)
{
    const TDefaultTemplate *t = FindDefaultTemplate(name);
    return t ? QString::fromUtf8(t->Text) : QString();
}

inline QString BlankCustomerForm()
{
    return QString::fromUtf8(BlankCustomerFormText);
}

} // namespace kivo
