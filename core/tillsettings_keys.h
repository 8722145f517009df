#pragma once
// The REGISTRY vocabulary of the till's settings: every key the settings object reads or writes, each declared
// once with its main key, its value column (by its type) and its default.
//
// Value columns: Boolean and Integer VAL_INT (Boolean 1 or 0), text VAL_CHAR, Double VAL_DOUBLE, long text
// VAL_BLOB. Main keys: the till's own key "KASSE" + till number, "KASSE_X" (all tills of the tenant), "KASSE"
// (shortcuts, external card payment), the back office's keys (read only, two write-backs), and the per-user values
// under "USERSETTINGS\" + login name, directly or in the section KASSE.
//
// Where a default is a secret of the installation (the TSE time-admin PIN, the signature card's PIN) the handle
// carries no default: the settings object takes it from the per-installation settings file.

#include <QtGlobal>

namespace kivo {

enum class TSettingScope {
    Till,        // "KASSE" + till number
    AllTills,    // "KASSE_X"
    Kasse,       // "KASSE"
    MainArtikel, // "MAIN\ARTIKEL"
    MainBelege,  // "MAIN\BELEGE"
    MainFibu,    // "MAIN\FIBU"
    MainPfade,   // "MAIN\PFADE"
    Shop,        // "SHOP"
    User,        // per-user value directly under "USERSETTINGS\" + login name
    UserKasse,   // per-user value in the user's section KASSE
};

template <typename T> struct TSetting
{
    TSettingScope Scope;
    const char *Name;
    T Default;
};

using TBoolSetting = TSetting<bool>;     // VAL_INT, 1 or 0
using TIntSetting = TSetting<qint32>;    // VAL_INT
using TDoubleSetting = TSetting<double>; // VAL_DOUBLE

struct TTextSetting // VAL_CHAR
{
    TSettingScope Scope;
    const char *Name;
    const char *Default; // UTF-8
};

struct TLongTextSetting // VAL_BLOB
{
    TSettingScope Scope;
    const char *Name;
    const char *Default; // UTF-8
};

namespace tillkeys {

using S = TSettingScope;

// ---- till key, sales and general ------------------------------------------------------------------------------
inline constexpr TIntSetting SOUND{S::Till, "SOUND", 1}; // rgSound: 0 silent, 1 PC speaker, 2 sound card
inline constexpr TIntSetting PAYMENTCHOICE{S::Till, "PAYMENTCHOICE", 0}; // rgPayment: 0 Bar, 1 Bar passend, 2 EC-Karte
inline constexpr TIntSetting PREISEBENE{S::Till, "PREISEBENE", 5};       // cboPriceLevel, capped at ANZPREIS
inline constexpr TIntSetting ARTMENGENPRUEFUNG{S::Till, "ARTMENGENPRUEFUNG", 0}; // cboCheckStock entry + 1; 0 none
inline constexpr TIntSetting LIEFERART{S::Till, "LIEFERART", -1};                // delivery method of delivery notes
inline constexpr TBoolSetting NUTZE_TOUCHSCREEN{S::Till, "NUTZE_TOUCHSCREEN", false};
inline constexpr TBoolSetting ZEIGEASNACHSUCHE0{S::Kasse, "ZEIGEASNACHSUCHE0", true};            // cbOpenStockList
inline constexpr TBoolSetting SUCHE_TIMER{S::Till, "SUCHE_TIMER", false};                       // cbSearchTimer
inline constexpr TBoolSetting SEARCH_VAR{S::Till, "SEARCH_VAR", false};                         // cbSearchVariants
inline constexpr TBoolSetting SEARCH_ZUB{S::Till, "SEARCH_ZUB", false};                         // cbSearchSupplies
inline constexpr TBoolSetting SEARCH_ERS{S::Till, "SEARCH_ERS", false};                         // cbSearchSpares
inline constexpr TBoolSetting ARTIKEL_ZUSAMMENFASSEN{S::Till, "ARTIKEL_ZUSAMMENFASSEN", false}; // cbSumDuplicate
inline constexpr TBoolSetting NUR_N_ARTIKEL_ZUSAMMENFASSEN{S::Till, "NUR_N_ARTIKEL_ZUSAMMENFASSEN", false};
inline constexpr TBoolSetting EAN_GEWICHTARTIKEL_ZUSAMMENFASSEN{S::Till, "EAN_GEWICHTARTIKEL_ZUSAMMENFASSEN", false};
inline constexpr TBoolSetting SHOWPROJECTFIELD{S::Till, "SHOWPROJECTFIELD", false};
inline constexpr TBoolSetting QUERYPROJECTFIELD{S::Till, "QUERYPROJECTFIELD", false};
inline constexpr TBoolSetting USEMANUALCASHBALANCE{S::Till, "USEMANUALCASHBALANCE", false}; // cbUseManualCashCheck
inline constexpr TBoolSetting CALC_NETTO{S::Till, "CALC_NETTO", false};                     // cbDisplayNet
inline constexpr TBoolSetting AUTOLOGOUT{S::Till, "AUTOLOGOUT", false};                     // cbAutoLogoff
inline constexpr TIntSetting LOGOUTTIME{S::Till, "LOGOUTTIME", 5};                          // edAutoLogoff, minutes
inline constexpr TBoolSetting AUTOBONPARKEN{S::Till, "AUTOBONPARKEN", false};               // cbParkReceipt
inline constexpr TBoolSetting AUTOBONLADEN{S::Till, "AUTOBONLADEN", false};                 // cbLoadkReceipt

// ---- till key, devices ------------------------------------------------------------------------------------------
inline constexpr TBoolSetting DISPLAY{S::Till, "DISPLAY", false};            // cbUseDisplay
inline constexpr TTextSetting DISPLAYTREIBER{S::Till, "DISPLAYTREIBER", ""}; // cboDisplayType
inline constexpr TTextSetting DISPLAYPORT{S::Till, "DISPLAYPORT", ""};       // cboDisplayPort ("COM1" shown)
inline constexpr TTextSetting DISPLAYPORTPARA{S::Till, "DISPLAYPORTPARA", "9600,8,N,1"}; // edDisplaySettings
inline constexpr TBoolSetting USEDISPLAYPORT{S::Till, "USEDISPLAYPORT", false};          // cbPrinterUseDisplay(Prt)
inline constexpr TTextSetting WAEHRUNGANZEIGE{S::Till, "WAEHRUNGANZEIGE", "EUR"};        // edCurrency
inline constexpr TLongTextSetting DEFAULT_DISPLAYPORTS{S::Till, "DEFAULT_DISPLAYPORTS", ""};
inline constexpr TLongTextSetting DEFAULT_PRINTERPORTS{S::Till, "DEFAULT_PRINTERPORTS", ""};
inline constexpr TBoolSetting BONDRUCKER{S::Till, "BONDRUCKER", false};                  // cbUseReceiptPrinter
inline constexpr TTextSetting DRUCKERTREIBER{S::Till, "DRUCKERTREIBER", ""};             // cboPrinterType
inline constexpr TTextSetting DRUCKERPORT{S::Till, "DRUCKERPORT", ""};                   // cboPrinterPort
inline constexpr TTextSetting DRUCKERPORTPARA{S::Till, "DRUCKERPORTPARA", "9600,8,N,1"}; // edPrinterSettings
inline constexpr TIntSetting NUM_AUSDRUCKE{S::Till, "NUM_AUSDRUCKE", 1};                 // seNumberOfCopies
inline constexpr TBoolSetting SCHUBLADE_VORHANDEN{S::Till, "SCHUBLADE_VORHANDEN", true}; // cbLadeVorhanden
inline constexpr TBoolSetting SCHUBLADE_OEFFNEN{S::Till, "SCHUBLADE_OEFFNEN", true};     // cbOeffneLade
inline constexpr TBoolSetting KARTENLESER{S::Till, "KARTENLESER", false};                // UseCardReader
inline constexpr TTextSetting KARTENLESER_NAME{S::Till, "KARTENLESER_NAME", ""};         // CardReaderName

// ---- till key, printing -----------------------------------------------------------------------------------------
inline constexpr TBoolSetting DRUCKDIALOG{S::Till, "DRUCKDIALOG", false};        // cbShowPrintDialog
inline constexpr TBoolSetting SOFORTDRUCK{S::Till, "SOFORTDRUCK", false};        // cbPrintDirectly
inline constexpr TTextSetting DEFAULT_DRUCKER{S::Till, "DEFAULT_DRUCKER", ""};   // cboPrinterType, system printer
inline constexpr TTextSetting DEFAULT_FORMULAR{S::Till, "DEFAULT_FORMULAR", ""}; // cboPrintForm
inline constexpr TTextSetting DEFAULT_STORNOFORMULAR{S::Till, "DEFAULT_STORNOFORMULAR", ""};       // cbPrintStornoForm
inline constexpr TTextSetting DEFAULT_ZAHLBELEGFORMULAR{S::Till, "DEFAULT_ZAHLBELEGFORMULAR", ""}; // cbPrintPayForm
inline constexpr TBoolSetting PROTOKOLL_AUF_BON{S::Till, "PROTOKOLL_AUF_BON", false}; // cbPrintProtocolOnReceipt
inline constexpr TBoolSetting PROTOKOLL_DRUCKDIALOG{S::Till, "PROTOKOLL_DRUCKDIALOG", false};
inline constexpr TTextSetting DEFAULT_PROTOKOLL_DRUCKER{S::Till, "DEFAULT_PROTOKOLL_DRUCKER", ""};
inline constexpr TBoolSetting BON_TRANSFER_DRUCKEN{S::Till, "BON_TRANSFER_DRUCKEN", true}; // cbPrintAccounting
inline constexpr TDoubleSetting KUNDENZEILENABSUMME{S::Till, "KUNDENZEILENABSUMME", 0.0};  // edPrintCustomerAtSumOf

// ---- till key, fiscal ---------------------------------------------------------------------------------------------
inline constexpr TLongTextSetting RKSV_AESKEY{S::Till, "RKSV_AESKEY", ""};       // AESBase64Key
inline constexpr TTextSetting RKSV_CERTISERIAL{S::Till, "RKSV_CERTISERIAL", ""}; // CertiSerialNumber
inline constexpr TLongTextSetting RKSV_CERTI{S::Till, "RKSV_CERTI", ""};         // LastCerti
inline constexpr TIntSetting RKSV_PINNUMBER{S::Till, "RKSV_PINNUMBER", 0}; // default: installation's CardPinDefault
inline constexpr TBoolSetting SIG_FAIL{S::Till, "SIG_FAIL", false};        // SigFail
inline constexpr TTextSetting TSE_TIMEPIN{S::Till, "TSE_TIMEPIN", ""};     // default: installation's TseTimeAdminPin
inline constexpr TTextSetting TSE_MOUNT{S::Till, "TSE_MOUNT", ""};
inline constexpr TTextSetting TSE_CLIENTID{S::Till, "TSE_CLIENTID", ""};
inline constexpr TBoolSetting TSE_DOEXPORT{S::Till, "TSE_DOEXPORT", true};
inline constexpr TTextSetting TSE_EXPORT{S::Till, "TSE_EXPORT", ""};               // TSEExportVerzeichnis
inline constexpr TTextSetting KASSE_SERIENNUMER{S::Till, "KASSE_SERIENNUMER", ""}; // TSEKKasseSeriennummer
inline constexpr TIntSetting KASSENSTANDORT{S::Till, "KASSENSTANDORT", -1};        // KassenstandortId

// ---- all tills ("KASSE_X") ----------------------------------------------------------------------------------------
inline constexpr TIntSetting ColorPicker{S::AllTills, "ColorPicker", 2}; // cbSettingColorPicker
inline constexpr TBoolSetting SAME_ARTICLE{S::AllTills, "SAME_ARTICLE", true};
inline constexpr TBoolSetting SAME_TRADEGROUP{S::AllTills, "SAME_TRADEGROUP", true};
inline constexpr TBoolSetting RKSV{S::AllTills, "RKSV", false};
inline constexpr TIntSetting GLOBAL_DISCOUNT{S::AllTills, "GLOBAL_DISCOUNT", 2}; // rgDiscount
inline constexpr TTextSetting DISCOUNTTEXT{S::AllTills, "DISCOUNTTEXT", "Rabatt @@PR@@"};
inline constexpr TTextSetting DISCOUNT_TRADEGROUP_NAME{S::AllTills, "DISCOUNT_TRADEGROUP", ""}; // same row: VAL_CHAR
inline constexpr TIntSetting DISCOUNT_TRADEGROUP_ID{S::AllTills, "DISCOUNT_TRADEGROUP", 0};     // ... and VAL_INT
inline constexpr TIntSetting ZEITSCHRIFTEN_WG{S::AllTills, "ZEITSCHRIFTEN_WG", -1};
inline constexpr TBoolSetting ZEITSCHRIFTEN_AKTIV{S::AllTills, "ZEITSCHRIFTEN_AKTIV", false};
inline constexpr TTextSetting ZEITSCHRIFTEN_TEXT{S::AllTills, "ZEITSCHRIFTEN_TEXT", "Zeitschrift"};
inline constexpr TBoolSetting BENUTZE_EAN_GEWICHT{S::AllTills, "BENUTZE_EAN_GEWICHT", false};
inline constexpr TBoolSetting BENUTZE_EAN_PREIS{S::AllTills, "BENUTZE_EAN_PREIS", false};
inline constexpr TIntSetting WERT_EAN_GEWICHT{S::AllTills, "WERT_EAN_GEWICHT", -1}; // cboWeightEAN entry, "20" = 0
inline constexpr TIntSetting WERT_EAN_PREIS{S::AllTills, "WERT_EAN_PREIS", -1};     // cboPriceEAN entry
inline constexpr TBoolSetting EAN_5_STELLEN{S::AllTills, "EAN_5_STELLEN", false};
inline constexpr TBoolSetting BEZAHL_BEZEICHNUNG{S::AllTills, "BEZAHL_BEZEICHNUNG", false}; // ChangePayCaption
inline constexpr TIntSetting CHANGE_PROFIT{S::AllTills, "CHANGE_PROFIT", 0};                // cbDeckungsbetrag
inline constexpr TBoolSetting KARTENZAHLUNG_MINUS{S::AllTills, "KARTENZAHLUNG_MINUS", false};
// A TSE serial number is itself the NAME of its ident-number row under KASSE_X (Integer, -1 when none).
inline constexpr qint32 TseIdentNumberDefault = -1;

// ---- till-wide ("KASSE") ------------------------------------------------------------------------------------------
inline constexpr TBoolSetting ERWEITERT_EC{S::Kasse, "ERWEITERT_EC", false}; // UseOrdavi
inline constexpr TTextSetting ORDAVI_DIR{S::Kasse, "ORDAVI_DIR", ""};        // OrdaviDirectory
inline constexpr TIntSetting SK_LOGOUT{S::Kasse, "SK_LOGOUT", 32844};        // key code, Alt+L
// The other SK_ keys are texts; they are listed with their menu items in tillsettings.cpp.

// ---- per user -------------------------------------------------------------------------------------------------
inline constexpr TIntSetting CASHREGISTER_START{S::User, "CASHREGISTER_START", 0};      // cboStartmodule
inline constexpr TBoolSetting ZEIGE_MAUSZEIGER{S::UserKasse, "ZEIGE_MAUSZEIGER", true}; // cbShowCursor
inline constexpr TBoolSetting VOLLBILD{S::UserKasse, "VOLLBILD", false};                // cbFullscreen

// ---- back office -------------------------------------------------------------------------------------------------
inline constexpr TIntSetting ANZPREIS{S::MainArtikel, "ANZPREIS", 5};
inline constexpr TBoolSetting ARTNUM_AUTO{S::MainArtikel, "ARTNUM_AUTO", false};
inline constexpr TIntSetting BRUTTO_RUNDUNG_WERT{S::MainArtikel, "BRUTTO_RUNDUNG_WERT", 1};
inline constexpr TIntSetting VK_EP_NACHKOMMASTELLEN{S::MainBelege, "VK_EP_NACHKOMMASTELLEN", 2};
inline constexpr TIntSetting EK_EP_NACHKOMMASTELLEN{S::MainBelege, "EK_EP_NACHKOMMASTELLEN", 3};
inline constexpr TDoubleSetting PROFIT{S::MainBelege, "PROFIT", 30.0};
inline constexpr TIntSetting KASSE_KTO{S::MainFibu, "KASSE_KTO", 1600};
inline constexpr TIntSetting SCHECK_KTO{S::MainFibu, "SCHECK_KTO", 1550};
inline constexpr TBoolSetting USE_NOCASH{S::MainFibu, "USE_NOCASH", false}; // written true when RKSV is switched on
inline constexpr TTextSetting EXPORT_DIR{S::MainPfade, "EXPORT_DIR", ""};   // default: public folder + "EXPORT/"
inline constexpr TBoolSetting UPDATE_MENGE{S::Shop, "UPDATE_MENGE", false};

// ---- receipt lines (grdReceipt rows 1 to 11; each defaults to its row label) -----------------------------------
struct TReceiptLineKey
{
    const char *Name;
    const char *Label;
};
inline constexpr TReceiptLineKey ReceiptLines[11] = {
    {"BON_UEBERSCHRIFT1", "Überschrift 1"},  {"BON_UEBERSCHRIFT2", "Überschrift 2"},
    {"BON_UEBERSCHRIFT3", "Überschrift 3"},  {"BON_UNTERSCHRIFT1", "Unterschrift 1"},
    {"BON_UNTERSCHRIFT2", "Unterschrift 2"}, {"BON_UNTERSCHRIFT3", "Unterschrift 3"},
    {"BON_USERFELD_1", "Benutzerfeld 1"},    {"BON_USERFELD_2", "Benutzerfeld 2"},
    {"BON_USERFELD_3", "Benutzerfeld 3"},    {"BON_USERFELD_4", "Benutzerfeld 4"},
    {"BON_USERFELD_5", "Benutzerfeld 5"},
};

// The 29 layout templates are long texts under the till key; their names and defaults are the table of
// output/defaulttemplates.h.

} // namespace tillkeys
} // namespace kivo
