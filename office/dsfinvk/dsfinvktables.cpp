#include "office/dsfinvk/dsfinvktables.h"

#include <cstring>
#include <stdexcept>

namespace kivo::office::dsfinvk {

namespace {

constexpr ColumnType A = ColumnType::AlphaNumeric;
constexpr ColumnType N = ColumnType::Integer;
constexpr ColumnType D = ColumnType::Decimal;

// The three key columns that open every row.
#define KIVO_DSFINVK_KEYS                                                                                              \
    {"Z_KASSE_ID", A, 50, "ID der (Abschluss-) Kasse"}, {"Z_ERSTELLUNG", A, 30, "Zeitpunkt des Kassenabschlusses"},    \
    {                                                                                                                  \
        "Z_NR", N, 0, "Nr. des Kassenabschlusses"                                                                      \
    }

const Column kLines[] = {
    KIVO_DSFINVK_KEYS,
    {"BON_ID", A, 40, "Vorgangs-ID"},
    {"POS_ZEILE", A, 50, "Zeilennummer"},
    {"GUTSCHEIN_NR", A, 50, "Gutschein-Nr."},
    {"ARTIKELTEXT", A, 255, "Artikeltext"},
    {"POS_TERMINAL_ID", A, 50, "ID des Positions-Terminals"},
    {"GV_TYP", A, 30, "Geschäftsvorfall-Art"},
    {"GV_NAME", A, 40, "Zusatz zur Geschäftsvorfall-Art"},
    {"INHAUS", A, 1, "Inhaus-Verzehr"},
    {"P_STORNO", A, 1, "Positionsstorno-Kennzeichnung"},
    {"AGENTUR_ID", N, 0, "ID des Auftraggebers, wenn Agenturgeschäft vorliegt"},
    {"ART_NR", A, 50, "Artikelnummer"},
    {"GTIN", A, 50, "GTIN"},
    {"WARENGR_ID", A, 40, "Warengruppen-ID"},
    {"WARENGR", A, 50, "Bezeichnung Warengruppe"},
    {"MENGE", D, 3, "Menge"},
    {"FAKTOR", D, 3, "Faktor, z. B. Gebindegrößen"},
    {"EINHEIT", A, 50, "Maßeinheit, z. B. kg, Liter oder Stück"},
    {"STK_BR", D, 5, "Preis pro Einheit inkl. USt"},
};

const Column kLinesVat[] = {
    KIVO_DSFINVK_KEYS,
    {"BON_ID", A, 40, "Vorgangs-ID"},
    {"POS_ZEILE", A, 50, "Zeilennummer"},
    {"UST_SCHLUESSEL", N, 0, "ID des USt-Schlüssels"},
    {"POS_BRUTTO", D, 5, "Bruttoumsatz"},
    {"POS_NETTO", D, 5, "Nettoumsatz"},
    {"POS_UST", D, 5, "USt"},
};

const Column kItemAmounts[] = {
    KIVO_DSFINVK_KEYS,
    {"BON_ID", A, 40, "Vorgangs-ID"},
    {"POS_ZEILE", A, 50, "Zeilennummer"},
    {"TYP", A, 20, "Art der Preisfindung"},
    {"UST_SCHLUESSEL", N, 0, "ID des USt-Schlüssels"},
    {"PF_BRUTTO", D, 5, "Bruttoumsatz"},
    {"PF_NETTO", D, 5, "Nettoumsatz"},
    {"PF_UST", D, 5, "USt"},
};

const Column kSubItems[] = {
    KIVO_DSFINVK_KEYS,
    {"BON_ID", A, 40, "Vorgangs-ID"},
    {"POS_ZEILE", A, 50, "Zeilennummer"},
    {"ZI_ART_NR", A, 50, "Artikelnummer"},
    {"ZI_GTIN", A, 50, "GTIN"},
    {"ZI_NAME", A, 60, "Artikelname"},
    {"ZI_WARENGR_ID", A, 40, "Warengruppen-ID"},
    {"ZI_WARENGR", A, 50, "Bezeichnung Warengruppe"},
    {"ZI_MENGE", D, 3, "Menge"},
    {"ZI_FAKTOR", D, 3, "Faktor, z. B. Gebindegrößen"},
    {"ZI_EINHEIT", A, 50, "Maßeinheit, z. B. kg, Liter oder Stück"},
    {"ZI_UST_SCHLUESSEL", N, 0, "ID des USt-Schlüssels"},
    {"ZI_BASISPREIS_BRUTTO", D, 5, "Grundpreis brutto"},
    {"ZI_BASISPREIS_NETTO", D, 5, "Grundpreis netto"},
    {"ZI_BASISPREIS_UST", D, 5, "USt"},
};

const Column kTransactions[] = {
    KIVO_DSFINVK_KEYS,
    {"BON_ID", A, 40, "Vorgangs-ID"},
    {"BON_NR", N, 0, "Bonnummer"},
    {"BON_TYP", A, 30, "Bontyp"},
    {"BON_NAME", A, 60, "Zusatz-Beschreibung zum Bontyp"},
    {"TERMINAL_ID", A, 50, "ID des Erfassungsterminals"},
    {"BON_STORNO", A, 1, "Storno-Kennzeichen"},
    {"BON_START", A, 30, "Zeitpunkt des Vorgangsbeginns"},
    {"BON_ENDE", A, 30, "Zeitpunkt der Vorgangsbeendigung"},
    {"BEDIENER_ID", A, 50, "Bediener-ID"},
    {"BEDIENER_NAME", A, 50, "Bediener-Name"},
    {"UMS_BRUTTO", D, 2, "Brutto-Gesamtumsatz"},
    {"KUNDE_NAME", A, 50, "Name des Leistungsempfängers"},
    {"KUNDE_ID", A, 50, "Kundennummer des Leistungsempfängers"},
    {"KUNDE_TYP", A, 50, "Art des Leistungsempfängers (z. B. Mitarbeiter)"},
    {"KUNDE_STRASSE", A, 60, "Straße und Hausnummer des Leistungsempfängers"},
    {"KUNDE_PLZ", A, 10, "PLZ des Leistungsempfängers"},
    {"KUNDE_ORT", A, 62, "Ort des Leistungsempfängers"},
    {"KUNDE_LAND", A, 3, "Land des Leistungsempfängers"},
    {"KUNDE_USTID", A, 15, "UStID des Leistungsempfängers"},
    {"BON_NOTIZ", A, 255, "Zusätzliche Informationen zu den Bonkopfdaten"},
};

const Column kTransactionsVat[] = {
    KIVO_DSFINVK_KEYS,
    {"BON_ID", A, 40, "Vorgangs-ID"},
    {"UST_SCHLUESSEL", N, 0, "ID des USt-Schlüssels"},
    {"BON_BRUTTO", D, 5, "Bruttoumsatz"},
    {"BON_NETTO", D, 5, "Nettoumsatz"},
    {"BON_UST", D, 5, "USt"},
};

const Column kAllocationGroups[] = {
    KIVO_DSFINVK_KEYS,
    {"BON_ID", A, 40, "Vorgangs-ID"},
    {"ABRECHNUNGSKREIS", A, 50, "Abrechnungskreis"},
};

const Column kDataPayment[] = {
    KIVO_DSFINVK_KEYS,
    {"BON_ID", A, 40, "Vorgangs-ID"},
    {"ZAHLART_TYP", A, 25, "Typ der Zahlart"},
    {"ZAHLART_NAME", A, 60, "Name der Zahlart"},
    {"ZAHLWAEH_CODE", A, 3, "Währungscode"},
    {"ZAHLWAEH_BETRAG", D, 2, "Betrag in Fremdwährung"},
    {"BASISWAEH_BETRAG", D, 2, "Betrag in Basiswährung (i.d.R. EUR)"},
};

const Column kReferences[] = {
    KIVO_DSFINVK_KEYS,
    {"BON_ID", A, 40, "Vorgangs-ID"},
    {"POS_ZEILE", A, 50, "Zeilennummer des referenzierenden Vorgangs"},
    {"REF_TYP", A, 20, "Art der Referenz"},
    {"REF_NAME", A, 40, "Beschreibung bei Art \"ExterneSonstige\""},
    {"REF_DATUM", A, 30, "Datum des Kassenabschlusses"},
    {"REF_Z_KASSE_ID", A, 50, "ID der (Abschluss-) Kasse"},
    {"REF_Z_NR", N, 0, "Nr. des Kassenabschlusses"},
    {"REF_BON_ID", A, 40, "Vorgangs-ID"},
};

const Column kTransactionsTse[] = {
    KIVO_DSFINVK_KEYS,
    {"BON_ID", A, 40, "Vorgangs-ID"},
    {"TSE_ID", N, 0, "ID der für die Transaktion verwendeten TSE"},
    {"TSE_TANR", N, 0, "Transaktionsnummer der Transaktion"},
    {"TSE_TA_START", A, 30, "Log-Time der StartTransaction-Operation"},
    {"TSE_TA_ENDE", A, 30, "Log-Time der FinishTransaction-Operation"},
    {"TSE_TA_VORGANGSART", A, 30, "processType der FinishTransaction-Operation"},
    {"TSE_TA_SIGZ", N, 0, "Signaturzähler der FinishTransaction-Operation"},
    {"TSE_TA_SIG", A, 512, "Signatur der FinishTransaction-Operation"},
    {"TSE_TA_FEHLER", A, 200, "Ggf. Hinweise auf Fehler der TSE"},
    {"TSE_VORGANGSDATEN", A, 1000, "Daten des Vorgangs (optional)"},
};

const Column kCashPointClosing[] = {
    KIVO_DSFINVK_KEYS,
    {"Z_BUCHUNGSTAG", A, 25, "Buchungstag"},
    {"TAXONOMIE_VERSION", A, 10, "Version der DSFinV-K"},
    {"Z_START_ID", A, 40, "Erste BON_ID im Abschluss"},
    {"Z_ENDE_ID", A, 40, "Letzte BON_ID im Abschluss"},
    {"NAME", A, 60, "Name des Unternehmens"},
    {"STRASSE", A, 60, "Straße"},
    {"PLZ", A, 10, "Postleitzahl"},
    {"ORT", A, 62, "Ort"},
    {"LAND", A, 3, "Land"},
    {"STNR", A, 20, "Steuernummer des Unternehmens"},
    {"USTID", A, 15, "USTID"},
    {"Z_SE_ZAHLUNGEN", D, 2, "Summe aller Zahlungen"},
    {"Z_SE_BARZAHLUNGEN", D, 2, "Summe aller Barzahlungen"},
};

const Column kLocation[] = {
    KIVO_DSFINVK_KEYS,
    {"LOC_NAME", A, 60, "Name des Standortes"},
    {"LOC_STRASSE", A, 60, "Straße"},
    {"LOC_PLZ", A, 10, "Postleitzahl"},
    {"LOC_ORT", A, 62, "Ort"},
    {"LOC_LAND", A, 3, "Land"},
    {"LOC_USTID", A, 15, "USTID"},
};

const Column kCashRegister[] = {
    KIVO_DSFINVK_KEYS,
    {"KASSE_BRAND", A, 50, "Marke der Kasse"},
    {"KASSE_MODELL", A, 50, "Modellbezeichnung"},
    {"KASSE_SERIENNR", A, 70, "Seriennummer der Kasse"},
    {"KASSE_SW_BRAND", A, 50, "Markenbezeichnung der Software"},
    {"KASSE_SW_VERSION", A, 50, "Version der Software"},
    {"KASSE_BASISWAEH_CODE", A, 3, "Basiswährung der Kasse"},
    {"KEINE_UST_ZUORDNUNG", A, 1, "UmsatzsteuerNichtErmittelbar"},
};

const Column kSlaves[] = {
    KIVO_DSFINVK_KEYS,
    {"TERMINAL_ID", A, 50, "ID des Terminals"},
    {"TERMINAL_BRAND", A, 50, "Marke der Terminals"},
    {"TERMINAL_MODELL", A, 50, "Modellbezeichnung des Terminals"},
    {"TERMINAL_SERIENNR", A, 50, "Seriennummer des Terminals"},
    {"TERMINAL_SW_BRAND", A, 50, "Markenbezeichnung der Software"},
    {"TERMINAL_SW_VERSION", A, 50, "Version der Software"},
};

const Column kPa[] = {
    KIVO_DSFINVK_KEYS,
    {"AGENTUR_ID", N, 0, "ID des Auftraggebers"},
    {"AGENTUR_NAME", A, 60, "Name des Auftraggebers"},
    {"AGENTUR_STRASSE", A, 60, "Straße"},
    {"AGENTUR_PLZ", A, 10, "Postleitzahl"},
    {"AGENTUR_ORT", A, 62, "Ort"},
    {"AGENTUR_LAND", A, 3, "Land"},
    {"AGENTUR_STNR", A, 20, "Steuernummer des Auftraggebers"},
    {"AGENTUR_USTID", A, 15, "UStID des Auftraggebers"},
};

const Column kVat[] = {
    KIVO_DSFINVK_KEYS,
    {"UST_SCHLUESSEL", N, 0, "ID des Umsatzsteuersatzes"},
    {"UST_SATZ", D, 2, "Prozentsatz"},
    {"UST_BESCHR", A, 55, "Beschreibung"},
};

const Column kTse[] = {
    KIVO_DSFINVK_KEYS,
    {"TSE_ID", N, 0, "ID der TSE - wird nur zur Referenzierung innerhalb eines Kassenabschlusses verwendet"},
    {"TSE_SERIAL", A, 68, "Seriennummer der TSE"},
    {"TSE_SIG_ALGO", A, 21, "Der von der TSE verwendete Signaturalgorithmus"},
    {"TSE_ZEITFORMAT", A, 31, "Das von der TSE verwendete Format für die Log-Time"},
    {"TSE_PD_ENCODING", A, 5, "Text-Encoding der ProcessData (UTF-8 oder ASCII)"},
    {"TSE_PUBLIC_KEY", A, 512, "Öffentlicher Schlüssel"},
    {"TSE_ZERTIFIKAT_I", A, 1000, "Erste 1.000 Zeichen des Zertifikats der TSE"},
    {"TSE_ZERTIFIKAT_II", A, 1000, "Ggf. Rest des Zertifikats (1.001 bis 2.000)"},
    {"TSE_ZERTIFIKAT_III", A, 1000, "Ggf. Rest des Zertifikats (2.001 bis 3.000)"},
    {"TSE_ZERTIFIKAT_IV", A, 1000, "Ggf. Rest des Zertifikats (3.001 bis 4.000)"},
    {"TSE_ZERTIFIKAT_V", A, 1000, "Ggf. Rest des Zertifikats (4.001 bis 5.000)"},
    {"TSE_ZERTIFIKAT_VI", A, 1000, "Ggf. Rest des Zertifikats (5.001 bis 6.000)"},
};

const Column kBusinessCases[] = {
    KIVO_DSFINVK_KEYS,
    {"GV_TYP", A, 30, "Typ der Geschäftsvorfall-Art"},
    {"GV_NAME", A, 40, "Name der Geschäftsvorfall-Art"},
    {"AGENTUR_ID", N, 0, "ID des Auftraggebers"},
    {"UST_SCHLUESSEL", N, 0, "ID des Umsatzsteuersatzes"},
    {"Z_UMS_BRUTTO", D, 5, "Bruttoumsatz"},
    {"Z_UMS_NETTO", D, 5, "Nettoumsatz"},
    {"Z_UST", D, 5, "USt"},
};

const Column kPayment[] = {
    KIVO_DSFINVK_KEYS,
    {"ZAHLART_TYP", A, 25, "Typ der Zahlart"},
    {"ZAHLART_NAME", A, 60, "Name der Zahlart"},
    {"Z_ZAHLART_BETRAG", D, 2, "Betrag"},
};

const Column kCashPerCurrency[] = {
    KIVO_DSFINVK_KEYS,
    {"ZAHLART_WAEH", A, 3, "Währung"},
    {"ZAHLART_BETRAG_WAEH", D, 2, "Betrag"},
};

#undef KIVO_DSFINVK_KEYS

const Table kTables[] = {
    {"lines.csv", "Bonpos", kLines},
    {"lines_vat.csv", "Bonpos_USt", kLinesVat},
    {"itemamounts.csv", "Bonpos_Preisfindung", kItemAmounts},
    {"subitems.csv", "Bonpos_Zusatzinfo", kSubItems},
    {"transactions.csv", "Bonkopf", kTransactions},
    {"transactions_vat.csv", "Bonkopf_USt", kTransactionsVat},
    {"allocation_groups.csv", "Bonkopf_AbrKreis", kAllocationGroups},
    {"datapayment.csv", "Bonkopf_Zahlarten", kDataPayment},
    {"references.csv", "Bon_Referenzen", kReferences},
    {"transactions_tse.csv", "TSE_Transaktionen", kTransactionsTse},
    {"cashpointclosing.csv", "Stamm_Abschluss", kCashPointClosing},
    {"location.csv", "Stamm_Orte", kLocation},
    {"cashregister.csv", "Stamm_Kassen", kCashRegister},
    {"slaves.csv", "Stamm_Terminals", kSlaves},
    {"pa.csv", "Stamm_Agenturen", kPa},
    {"vat.csv", "Stamm_USt", kVat},
    {"tse.csv", "Stamm_TSE", kTse},
    {"businesscases.csv", "Z_GV_Typ", kBusinessCases},
    {"payment.csv", "Z_Zahlart", kPayment},
    {"cash_per_currency.csv", "Z_Waehrungen", kCashPerCurrency},
};

// Positions in kTables in the order of index.xml.
const int kIndexOrder[] = {10, 11, 12, 13, 14, 16, 15, 17, 18, 19, 4, 7, 0, 2, 3, 9, 5, 1, 6, 8};

QByteArray xmlText(const char *s)
{
    QByteArray out;
    for (const char *p = s; *p; ++p) {
        switch (*p) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += *p;
        }
    }
    return out;
}

} // namespace

std::span<const Table> exportTables()
{
    return kTables;
}

std::span<const Table> indexTables()
{
    static const auto ordered = [] {
        std::vector<Table> v;
        for (int i : kIndexOrder)
            v.push_back(kTables[i]);
        return v;
    }();
    return ordered;
}

const Table &table(const char *file)
{
    for (const Table &t : kTables)
        if (std::strcmp(t.file, file) == 0)
            return t;
    throw std::logic_error(std::string("unknown DSFinV-K file ") + file);
}

QByteArray headerLine(const Table &t)
{
    QByteArray line;
    for (const Column &c : t.columns) {
        if (!line.isEmpty())
            line += ';';
        line += c.name;
    }
    return line;
}

QByteArray indexXml()
{
    QByteArray x;
    auto add = [&x](const QByteArray &line) { x += line + "\r\n"; };
    x += "\xEF\xBB\xBF";
    add(R"(<?xml version="1.0" encoding="utf-8"?>)");
    add(R"(<!DOCTYPE DataSet SYSTEM "gdpdu-01-09-2004.dtd">)");
    add("<DataSet>");
    add("  <Version>1.0</Version>");
    add("  <DataSupplier>");
    add("    <Name></Name>");
    add("    <Location></Location>");
    add("    <Comment>Datentraegerueberlassung nach GDPdU vom 12.11.2010</Comment>");
    add("  </DataSupplier>");
    add("  <Media>");
    add("    <Name>CD Nummer 1</Name>");
    for (const Table &t : indexTables()) {
        add("    <Table>");
        add("      <URL>" + xmlText(t.file) + "</URL>");
        add("      <Name>" + xmlText(t.name) + "</Name>");
        add("      <Description>" + xmlText(t.file) + "</Description>");
        add("      <UTF8/>");
        add("      <DecimalSymbol>,</DecimalSymbol>");
        add("      <DigitGroupingSymbol>.</DigitGroupingSymbol>");
        add("      <Range>");
        add("        <From>2</From>");
        add("      </Range>");
        add("      <VariableLength>");
        add("        <ColumnDelimiter>;</ColumnDelimiter>");
        add("        <RecordDelimiter>&#13;&#10;</RecordDelimiter>");
        add("        <TextEncapsulator>\"</TextEncapsulator>");
        for (const Column &c : t.columns) {
            add("        <VariableColumn>");
            add("          <Name>" + xmlText(c.name) + "</Name>");
            add("          <Description>" + xmlText(c.description) + "</Description>");
            switch (c.type) {
            case ColumnType::AlphaNumeric:
                add("          <AlphaNumeric/>");
                add("          <MaxLength>" + QByteArray::number(c.size) + "</MaxLength>");
                break;
            case ColumnType::Integer:
                add("          <Numeric/>");
                break;
            case ColumnType::Decimal:
                add("          <Numeric>");
                add("            <Accuracy>" + QByteArray::number(c.size) + "</Accuracy>");
                add("          </Numeric>");
                break;
            }
            add("        </VariableColumn>");
        }
        add("      </VariableLength>");
        add("    </Table>");
    }
    add("  </Media>");
    add("</DataSet>");
    return x;
}

} // namespace kivo::office::dsfinvk
