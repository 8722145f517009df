#pragma once
// The program-wide enumerations (values numbered from 0 in the order written) and the two records that the
// cash office's closing collects, each with its one program-wide list. Nothing here needs more than Qt Core,
// so the non-visual libraries include it as well as the dialogs.

#include <QList>

#include <initializer_list>

namespace kivo {

// Kind of a till receipt (the RKSV special receipts and the normal ones).
enum TKIVOPosReceiptType { ntNull, ntStart, ntMonth, ntYear, ntNormal, ntCollect, ntStorno };

// Button set of the message dialog.
enum TKIVOPosDialogType { pdOK, pdOKCancel, pdYesNo, pdContinue, pdYesNoCancel, pdPayMode, pdSigFail };

// Headline and picture of the message dialog.
enum TKIVOPosDialogErrorTyp { peInfo, peWarning, peQuestion, peError, peContinue };

// The button that closed the message dialog.
enum TKIVOPosDialogResult { prBtnCancel, prBtnOk, prBtnOption };

// What a protocol or report prints.
enum TKIVOPosProtocolTyp {
    ptNormal,
    ptAccounting,
    ptCheckCash,
    ptXZReceipt,
    ptJournal,
    ptAccountingBook,
    ptVoucher,
    ptDelivery
};

// What the input dialog asks for.
enum TKIVOPosInputDialogTyp { piAmount, piReadAmount, piCaption, piPrice, piDiscount, piProject };

// The kind of event a TSE transaction finishes with.
enum TTSEVorgang { ptBeleg, ptBestellung, ptParken, ptAbbruch, ptSonstiges, ptTraining, ptTransfer };

// How the cash drawer was opened.
enum TKIVOLadeOeffnung { loAuto, loManuell };

// The text of a log row.
enum TKIVOLogType {
    ltNew,
    ltEdit,
    ltDelete,
    ltGraduated,
    ltSpecialoffer,
    ltImportNew,
    ltImportEdit,
    ltShopimportNew,
    ltShopimportEdit,
    ltLogin,
    ltLogout
};

// Which value column a REGISTRY_LOG row uses.
enum TKIVORegValueLogType { slString, slInteger, slDouble, slLongString, slDateTime };

// ---- grid options of the grid-layout helper ----------------------------------------------------------------

// What the grid-layout helper switches on for a data grid (one bit per option, in this order).
enum TKIVOGridOption {
    cEditieren,              // cells editable
    cSortieren,              // restore the sort order
    cLadeLayout,             // restore the stored layout
    cZeigeAktiveZeile,       // mark the active row
    cZeigeKeineBaender,      // no row bands
    cKeinZeilenumbruch,      // Enter does not move to the next cell
    cKeineAuslassungspunkte, // no ellipsis for cut-off text
    cKeinSpaltenVerschieben  // columns cannot be moved
};

// A set of grid options.
struct TKIVOGridOptions
{
    quint32 Bits = 0;
    TKIVOGridOptions() = default;
    TKIVOGridOptions(std::initializer_list<TKIVOGridOption> options)
    {
        for (TKIVOGridOption o : options)
            Bits |= 1u << unsigned(o);
    }
    bool Contains(TKIVOGridOption o) const { return Bits & (1u << unsigned(o)); }
};

// One combination of the VAT rates of tax codes 1 to 3.
struct TKIVOMwSt
{
    double Satz1 = 0;
    double Satz2 = 0;
    double Satz3 = 0;
};

// The sums of one tax code.
struct TKIVOUmsatz
{
    double Brutto = 0;
    double Netto = 0;
    double MwSt = 0;
    double Zahlung = 0;
};

// The lists the closing fills and reads; they live as long as the program.
inline QList<TKIVOMwSt> KIVOMwStList;
inline QList<TKIVOUmsatz> KIVOUmsatzList;

} // namespace kivo
