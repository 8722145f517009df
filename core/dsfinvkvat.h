#pragma once
// The DSFinV-K VAT keys: one constant table of rates, keys and descriptions, in the order the export lists them
// (vat.csv). The till's lookup (GetUStSchluessel, for the closing rows and the TSE process data) walks the rows
// marked InTillTable; the export walks all but the key-5 row. Being a constant, no lookup depends on a window
// having been shown first.

#include <QtGlobal>

#include <array>

namespace kivo {

struct TKIVOUst
{
    double Satz;              // rate in percent
    qint32 Schluessel;        // DSFinV-K VAT key
    const char *Beschreibung; // UTF-8
    bool InTillTable;
};

inline constexpr std::array<TKIVOUst, 16> UStSaetze{{
    {19, 1, "Allgemeiner Steuersatz", true},
    {7, 2, "Ermäßigter Steuersatz", true},
    {10.7, 3, "Durchschnittsatz (§ 24 Abs. 1 Nr. 3 UStG) übrige Fälle", true},
    {9, 3, "Durchschnittsatz (§ 24 Abs. 1 Nr. 3 UStG) übrige Fälle", true},
    {5.5, 4, "Durchschnittsatz (§ 24 Abs. 1 Nr. 1 UStG)", true},
    {0, 5, "Nicht Steuerbar", false},
    {0, 6, "Umsatzsteuerfrei", true},
    {0, 7, "UmsatzsteuerNichtErmittelbar", true},
    {19, 11, "Historischer allgemeiner Steuersatz", true},
    {7, 12, "Historischer ermäßigter Steuersatz", true},
    {16, 21, "Historischer allgemeiner Steuersatz", true},
    {5, 22, "Historischer ermäßigter Steuersatz", true},
    {10.7, 13, "Historischer Durchschnittssatz (§ 24 Abs. 1 Nr. 3 UStG)", true},
    {9.5, 23, "Historischer Durchschnittssatz (§ 24 Abs. 1 Nr. 3 UStG)", true},
    {9, 33, "Historischer Durchschnittssatz (§ 24 Abs. 1 Nr. 3 UStG)", true},
    {10, 1000, "Austausch MwSt", false},
}};

} // namespace kivo
