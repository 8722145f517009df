#pragma once
// TTillSettings: the one run-time holder of the till's settings (the settings object behind the settings dialog
// TfrmEinstellungen, which owns one instance).
//
// It loads every till setting from REGISTRY (Init), holds it while the program runs, and writes the dialog's state
// back (Save). Other parts read it through its properties and, for the settings whose state is a dialog control,
// through TTillSettingsControls: the values of those controls, named after them. While the settings dialog is open
// its pages keep these values current, so a getter that reads a control sees unsaved edits at once, and closing the
// dialog without saving keeps the edits for the rest of the run.
//
// Keys, value columns and defaults: core/tillsettings_keys.h. Reads that fail at the database throw db::DbError;
// writes that fail answer false and leave the reason in LastError. Loading never fails on a missing row.

#include "core/kivoclients.h"
#include "core/tillsettings_keys.h"

#include <QKeyCombination>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <optional>

namespace kivo {

// The eleven free receipt lines, grdReceipt rows 1 to 11 in this order.
enum TReceiptLines {
    rlHeader1,
    rlHeader2,
    rlHeader3,
    rlFooter1,
    rlFooter2,
    rlFooter3,
    rlUser1,
    rlUser2,
    rlUser3,
    rlUser4,
    rlUser5
};

// The template memos, in the order of DefaultTemplates (output/defaulttemplates.h).
enum class TTemplateMemo {
    memoReceipt,
    memoCancelReceipt,
    memeoVoucherReceipt,
    memoReceiptCustomer,
    memoItemQty1,
    memoItemQtyNot1,
    memoSerialNumber,
    memoTSE,
    memoFirma,
    memoProtocolHead,
    memoProtocolFeet,
    memoProtocolAccounting,
    memoProtocolCashCheck,
    memoJournal,
    memoJournalBooked,
    memoJournalPosSum,
    memoJournalPaySum,
    memoJournalPartGroup,
    memoJournalAgent,
    memoFinished,
    memoFinishedBooked,
    memoFinishedPayd,
    memoFinishedPartGroup,
    memoFinishedAgent,
    memoFinishedManual,
    memoFinishedCheckCash,
    memoFinishedSum,
    memoAccountingBook,
    memoAccountingPosition,
};
inline constexpr int TemplateMemoCount = 29;

// A list control (list box, radio group, combo box): its entries, an optional number per entry, the selected entry
// (-1 for none) and, for boxes that accept typed text, the text shown.
struct TChoiceControl
{
    QStringList Items;
    QList<qint32> Ids; // empty, or one per entry
    int ItemIndex = -1;
    QString Text;

    void Clear()
    {
        Items.clear();
        Ids.clear();
        ItemIndex = -1;
        Text.clear();
    }
    bool HasSelection() const { return ItemIndex >= 0 && ItemIndex < Items.size(); }
    // The selected entry's text; empty when nothing is selected.
    QString Selected() const { return HasSelection() ? Items.at(ItemIndex) : QString(); }
    // The selected entry's number, or Default.
    qint32 SelectedId(qint32 Default = -1) const
    {
        return HasSelection() && ItemIndex < Ids.size() ? Ids.at(ItemIndex) : Default;
    }
    // Selects Index when it names an entry, else nothing.
    void Select(int Index) { ItemIndex = (Index >= 0 && Index < Items.size()) ? Index : -1; }
    // Selects the entry with this exact text, else nothing.
    void SelectText(const QString &Value) { ItemIndex = int(Items.indexOf(Value)); }
};

// One row of the receipt-line grid grdReceipt: column "Feld" (label) and column "Wert" (value).
struct TReceiptLineRow
{
    QString Label;
    QString Value;
};

// The dialog controls whose state is a setting, as values (names and meanings those of the settings dialog).
struct TTillSettingsControls
{
    QString lblCashRegisterNumber; // "KASSE " + till number

    // General pages
    TChoiceControl rgSound;        // 0 "Stumm", 1 "PC-Lautsprecher", 2 "Soundkarte"
    TChoiceControl rgPayment;      // 0 "Bar", 1 "Bar passend", 2 "EC-Karte"
    TChoiceControl cboStartmodule; // 0 "Hauptfunktionen", 1 "Artikelschnellzugriff", 2 "Warengruppen"
    TChoiceControl cboCheckStock;  // 0 no check, 1 stock simple, 2 stock strict, 3 available simple, 4 available strict
    TChoiceControl cboPriceLevel;  // "VK1" .. "VK" + number of price levels
    TChoiceControl cboVersandart;  // delivery methods (NAME, REC_ID)
    bool cbOpenStockList = false;
    bool cbSearchTimer = false;
    bool cbSearchVariants = false;
    bool cbSearchSupplies = false;
    bool cbSearchSpares = false;
    bool cbSumDuplicate = false;
    bool cbOnlyNormalArticle = false;
    bool cbDisplayNet = false;
    bool cbAutoLogoff = false;
    qint32 edAutoLogoff = 5; // minutes, at least 1
    bool cbParkReceipt = false;
    bool cbLoadkReceipt = false;
    QString deOrdavi;             // folder of the external card-payment program
    bool deOrdaviVisible = false; // shown only when that program is in use
    TChoiceControl rgDiscount;    // 0 "Preis neu berechnen" (hidden), 1 discount in every line, 2 a line of its own
    bool rgDiscountFirstVisible = true;
    QString edDiscounttext;
    QString edDiscountTradeGroup;
    bool cbShowProjectField = false;
    bool cbQueryProjectField = false;
    TChoiceControl cbSettingColorPicker; // 0 spectrum, 1 list, 2 cube
    bool cbUseManualCashCheck = false;
    TChoiceControl cbDeckungsbetrag; // 0 "Nicht prüfen", 1 "prüfen, Ändern zulassen", 2 "prüfen, keine Änderung"
    QString lblDeckungsbetrag;       // the back office's minimum margin, "0.00"
    bool cbECZahlungNegativ = false;

    // In-store barcodes and magazines
    bool cbUseMagazineScan = false;
    QString edMagazineText;
    std::optional<qint32> cbTradeGroupsSelected; // id of the selected node of the magazine trade-group tree
    bool cbUseWeightEAN = false;
    bool cbUsePriceEAN = false;
    TChoiceControl cboWeightEAN; // "20" .. "29"
    TChoiceControl cboPriceEAN;  // "20" .. "29"
    bool cbIbnhouse5Digits = false;
    bool cbIbnhouse5DigitsP = false;
    bool cbWeightSumDuplicate = false;
    QString lblWeightEANFormat; // "XX AAAAA GGGGGZ" or "XX AAAAZ GGGGGZ"
    QString lblPriceEANFormat;  // "XX AAAAA PPPPPZ" or "XX AAAAZ PPPPPZ"

    // Touch screen
    bool cbUseTouchscreen = false;
    bool cbShowCursor = false;
    bool cbFullscreen = false;

    // Customer display
    bool cbUseDisplay = false;
    TChoiceControl cboDisplayPort; // Text is the port saved
    TChoiceControl cboDisplayType; // display driver names
    QString edDisplaySettings;
    bool cbPrinterUseDisplay = false;
    bool cbPrinterUseDisplayPrt = false;
    QString edCurrency;

    // Printing
    bool cbUseReceiptPrinter = false;
    TChoiceControl cboPrinterPort; // Text is the port saved
    TChoiceControl cboPrinterType; // printer drivers with the receipt printer, else the system's printers
    QString edPrinterSettings;
    bool cbShowPrintDialog = false;
    bool cbLadeVorhanden = true;
    bool cbOeffneLade = true;
    qint32 seNumberOfCopies = 1; // at least 1
    bool cbPrintDirectly = false;
    bool cbPrintProtocolOnReceipt = false;
    TChoiceControl cboProtocolPrinterType;
    qint32 seNumberOfProtocolCopies = 1; // at least 1; not stored, starts at 1 every run
    bool cbShowProtocolPrintDialog = false;
    bool cbPrintAccounting = true;
    TChoiceControl cboPrintForm;       // report templates of MAIN\REPORT\KASSENBON
    TChoiceControl cbPrintStornoForm;  // ... of MAIN\REPORT\KASSENBON_STORNO
    TChoiceControl cbPrintPayForm;     // ... of MAIN\REPORT\ZAHLBELEG
    double edPrintCustomerAtSumOf = 0; // from this receipt total the customer lines are always printed

    // Receipt lines and layout templates
    std::array<TReceiptLineRow, 11> grdReceipt;
    std::array<QString, TemplateMemoCount> Memos;

    QString &Memo(TTemplateMemo m) { return Memos[size_t(m)]; }
    const QString &Memo(TTemplateMemo m) const { return Memos[size_t(m)]; }
};

// What the settings object needs of the data module and the platform. The data module implements it; tests fake it.
class ITillSettingsHost
{
public:
    virtual ~ITillSettingsHost() = default;
    // The till's fiscal country, "DE" or "AT".
    virtual QString FiscalCountry() const = 0;
    // Whether receipts or payments of this till wait for a collect receipt (marks it pending when so).
    virtual bool CheckCollectRecord() = 0;
    // The delivery method used when a receipt becomes a delivery note.
    virtual qint32 LieferartId() const = 0;
    virtual void SetLieferartId(qint32 Value) = 0;
    // The delivery methods: NAME with REC_ID, in REC_ID order.
    virtual QList<TKIVOComboItem> DeliveryMethods() = 0;
    // Names payment methods 5 and -6 as card brands (true) or by kind (false).
    virtual void SetPaymentCaptions(bool ChangePayCaption) = 0;
    // The program refuses to go on: marks the data module as closing and asks the application to end.
    virtual void Terminate() = 0;
    // The names of the printers the system offers.
    virtual QStringList PrinterNames() = 0;
};

// One keyboard shortcut of the sales window: read from the main key KASSE, applied to a menu item; the matching
// button shows it as its note.
struct TShortCutItem
{
    QString Key;          // SK_... name
    QString MenuItem;     // menu item of the main window
    QString Button;       // button whose note shows the shortcut; empty for none
    quint16 ShortCut = 0; // key code: virtual key in the low byte, 8192 Shift, 16384 Ctrl, 32768 Alt; 0 none
    QString Text;         // the combination's name, such as "Alt+F2"; empty for none
    QString Note() const { return QStringLiteral("(") + Text + QStringLiteral(")"); }
};

// Key codes of the shortcut settings.
namespace shortcut {
constexpr quint16 scShift = 0x2000;
constexpr quint16 scCtrl = 0x4000;
constexpr quint16 scAlt = 0x8000;
// "Shift+", "Ctrl+", "Alt+" (or "^" for Ctrl), in any case and order, then a key name as ShortCutToText gives it;
// 0 when the text names no combination.
quint16 TextToShortCut(const QString &Text);
// "Shift+Ctrl+Alt+" as set, then the key's name ("F2", "L", "Enter", "PgUp" ...); empty for 0 or an unnamed key.
QString ShortCutToText(quint16 ShortCut);
// The Qt key combination of a key code (the default combination, Qt::Key_unknown, for 0 or an unknown key).
QKeyCombination ToKeyCombination(quint16 ShortCut);
} // namespace shortcut

class TTillSettings
{
public:
    TTillSettings(TKIVOClients &Clients, ITillSettingsHost &Host);
    ~TTillSettings();
    TTillSettings(const TTillSettings &) = delete;
    TTillSettings &operator=(const TTillSettings &) = delete;

    // ---- identity ----------------------------------------------------------------------------------------------
    QString CashRegisterNumber;  // the till number as decimal text; "@@" when the workstation is not registered
    QString CashRegisterMainKey; // "KASSE" + till number, set by Init
    QString Guid;                // this workstation's identity (38 characters with braces)

    // Maps Guid to the till number through the registrations under "KASSE\REGISTRIERT". Without a registration:
    // the plain message "Manipuliert", the program is asked to end, CashRegisterNumber stays "@@", false.
    bool SetCashRegisterNumber();

    // Loads every setting (every call loads everything).
    void Init();
    // Writes the dialog's state back, in the order of the settings dialog's save; a value equal to the stored one
    // writes nothing. False with LastError at the first write the database refused (the writes before it stay).
    // A port of a device in use that is neither COM1 to COM16 nor an LPT port is refused before anything is
    // written (the port text names the device the till writes to).
    bool Save();
    // Whether a port text names a port the till may write to: "COM1" to "COM16" or "LPT1" to "LPT9", in any case.
    static bool IsValidPortName(const QString &Port);

    const QString &LastError() const { return FLastError; }

    // The value column of receipt line Line.
    QString GetReceiptLine(TReceiptLines Line) const;
    // 1 "Bar", 5 "Scheck", 6 "EC-Karte", -6 "Kreditkarte", else empty.
    static QString GetPayText(qint32 PayId);
    // The small number that stands for a TSE serial number under KASSE_X, drawn from range -9 of "MAIN\NUMBERS" on
    // first use; -1 for an empty serial number. Throws db::DbError when the number cannot be drawn or stored.
    qint32 GetTSEIdentNummer(const QString &Seriennummer);

    // Reads the keyboard shortcuts of the sales window from the main key KASSE.
    void SetShortCuts();
    const QList<TShortCutItem> &ShortCuts() const { return FShortCuts; }

    // Refresh the display and printer parts of the dialog: lists, selections and the values they show.
    void UpdateDisplaySettings();
    void UpdatePrinterSettings();
    // The protocol printer list alone: the system's printers while protocols do not go to the receipt printer.
    void UpdateProtocolPrinter();
    // Another display or printer driver was chosen: its proposed port parameters ("9600,8,n,1" when it has none).
    void cboDisplayTypeChange();
    void cboPrinterTypeChange();

    // The till locations, "SELECT * FROM KASSE_STANDORT ORDER BY REC_ID" (opened and closed by its users).
    db::Query &qryStandorte();

    // Hook of the settings dialog: posts pending edits of the quick-access datasets during Save.
    std::function<void()> PostQuickAccessEdits;

    TTillSettingsControls Controls;

    // ---- properties (getters that read a control read Controls) ------------------------------------------------
    qint32 PriceLevel() const { return Controls.cboPriceLevel.ItemIndex + 1; }
    qint32 MaxPriceLevel() const { return FMaxPriceLevel; }
    bool UseOrdavi() const { return FUseOrdavi; }
    const QString &OrdaviDirectory() const { return FOrdaviDirectory; }
    bool ShowPrintDialog() const { return Controls.cbShowPrintDialog; }
    bool ShowProtocolPrintDialog() const { return Controls.cbShowProtocolPrintDialog; }
    bool UseMagazineScan() const { return Controls.cbUseMagazineScan; }
    bool UseSearchTimer() const { return Controls.cbSearchTimer; }
    qint32 MagazineTradeGroup() const { return FMagazineTradeGroup; }
    const QString &MagazineText() const { return Controls.edMagazineText; }
    quint32 EditColor() const { return FEditColor; } // $00BBGGRR
    qint32 CountPrice() const { return FCountPrice; }
    qint32 RoundingValue() const { return FRoundingValue; }
    double GainFactor() const { return FGainFactor; }
    bool CreateArticleNumber() const { return FCreateArticleNumber; }
    bool UseWeightEAN() const { return Controls.cbUseWeightEAN; }
    bool UsePriceEAN() const { return Controls.cbUsePriceEAN; }
    QString WeightEAN() const { return Controls.cboWeightEAN.Selected(); }
    QString PriceEAN() const { return Controls.cboPriceEAN.Selected(); }
    qint32 DiscountTradeGroup() const { return FDiscountTradeGroup; }
    void SetDiscountTradeGroup(qint32 Value) { FDiscountTradeGroup = Value; } // the trade-group picker's choice
    bool ShowProjectField() const { return Controls.cbShowProjectField; }
    bool QueryProjectField() const { return Controls.cbQueryProjectField; }
    bool IsArticleShopUpdate() const { return FIsArticleShopUpdate; }
    const QString &ExportDirectory() const { return FExportDirectory; }
    qint32 PriceDeciPoint() const { return FPriceDeciPoint; }
    qint32 CostDeciPoint() const { return FCostDeciPoint; }
    const QString &PriceDisplayFormat() const { return FPriceDisplayFormat; }
    const QString &PriceEditFormat() const { return FPriceEditFormat; }
    const QString &CostDisplayFormat() const { return FCostDisplayFormat; }
    const QString &CostEditFormat() const { return FCostEditFormat; }
    bool UseSameTradegroups() const { return FUseSameTradegroups; }
    void SetUseSameTradegroups(bool Value) { FUseSameTradegroups = Value; }
    bool UseSameArticles() const { return FUseSameArticles; }
    void SetUseSameArticles(bool Value) { FUseSameArticles = Value; }
    bool UseRKSV() const { return FUseRKSV; }
    void SetUseRKSV(bool Value) { FUseRKSV = Value; }
    const QString &AESBase64Key() const { return FAESBase64Key; } // secret: never shown in a log
    void SetAESBase64Key(const QString &Value) { FAESBase64Key = Value; }
    bool UseInhouse5Digits() const { return FUseInhouse5Digits; }
    // Both five-digit boxes of the dialog, the property and the two format labels.
    void SetUseInhouse5Digits(bool Value);
    bool ChangePayCaption() const { return FChangePayCaption; }
    bool UseCardReader() const { return FUseCardReader; }
    const QString &CardReaderName() const { return FCardReaderName; }
    void SetCardReaderName(const QString &Value) { FCardReaderName = Value; }
    const QString &CertiSerialNumber() const { return FCertiSerialNumber; }
    void SetCertiSerialNumber(const QString &Value) { FCertiSerialNumber = Value; }
    qint32 PinNumberSerialCard() const { return FPinNumberSerialCard; } // secret
    void SetPinNumberSerialCard(qint32 Value) { FPinNumberSerialCard = Value; }
    bool SigFail() const { return FSigFail; }
    bool SetSigFail(bool Value); // writes SIG_FAIL through
    QStringList &CardReaders() { return FCardReaders; }
    const QStringList &CardReaders() const { return FCardReaders; }
    bool CollectRecord() const { return FCollectRecord; }
    void SetCollectRecord(bool Value) { FCollectRecord = Value; }
    // Last day of the current month minus today, in whole days.
    quint16 DaysToMonthEnd() const;
    const QString &LastCerti() const { return FLastCerti; }
    bool SetLastCerti(const QString &Value); // writes RKSV_CERTI through
    const QString &DisplayAnchorCurrency() const { return FDisplayAnchorCurrency; }
    void SetDisplayAnchorCurrency(const QString &Value) { FDisplayAnchorCurrency = Value; }
    bool UseTSE() const { return FUseTSE; }
    void SetUseTSE(bool Value) { FUseTSE = Value; }
    // Reads KASSENSTANDORT (default -1) on every call and keeps it.
    qint32 KassenstandortId();
    bool SetKassenstandortId(qint32 Value); // writes KASSENSTANDORT through
    const QString &TSEMount() const { return FTSEMount; }
    bool SetTSEMount(const QString &Value);                   // writes TSE_MOUNT through
    const QString &TSETimePin() const { return FTSETimePin; } // secret
    void SetTSETimePin(const QString &Value) { FTSETimePin = Value; }
    const QString &TSECredentialSeed() const { return FTSECredentialSeed; } // secret
    void SetTSECredentialSeed(const QString &Value) { FTSECredentialSeed = Value; }
    const QString &TSEClientId() const { return FTSEClientId; }
    bool SetTSEClientId(const QString &Value); // writes TSE_CLIENTID through
    double Deckungsbetrag() const { return FDeckungsbetrag; }
    void SetDeckungsbetrag(double Value) { FDeckungsbetrag = Value; }
    const QString &TSEKKasseSeriennummer() const { return FTSEKKasseSeriennummer; }
    void SetTSEKKasseSeriennummer(const QString &Value) { FTSEKKasseSeriennummer = Value; }
    const QString &TSEExportVerzeichnis() const { return FTSEExportVerzeichnis; }
    bool SetTSEExportVerzeichnis(const QString &Value); // writes TSE_EXPORT through
    bool KartenzahlungBeiMinus() const { return FKartenzahlungBeiMinus; }
    void SetKartenzahlungBeiMinus(bool Value) { FKartenzahlungBeiMinus = Value; }
    qint32 KassenKonto() const { return FKassenKonto; }
    // A back-office value read now, for the code without a settings object that needs one (the booking engine's
    // cash and cheque accounts, the closing's cash account): the handle's main key, name and default.
    static qint32 ReadBackOffice(TKIVOClients &Clients, const TIntSetting &S);
    bool TSEDoExport() const { return FTSEDoExport; }
    bool SetTSEDoExport(bool Value); // writes TSE_DOEXPORT through

    // The main key of a scope ("KASSE" + till number for the till's own key; empty for the per-user scopes).
    QString MainKey(TSettingScope Scope) const;

    // Typed access by handle. Reads answer the handle's (or the given) default when there is no row; writes store
    // only a changed value, with Log appending the old value to REGISTRY_LOG first.
    bool Read(const TBoolSetting &S) const { return Read(S, S.Default); }
    bool Read(const TBoolSetting &S, bool Default) const;
    qint32 Read(const TIntSetting &S) const { return Read(S, S.Default); }
    qint32 Read(const TIntSetting &S, qint32 Default) const;
    double Read(const TDoubleSetting &S) const;
    QString Read(const TTextSetting &S) const { return Read(S, QString::fromUtf8(S.Default)); }
    QString Read(const TTextSetting &S, const QString &Default) const;
    QString Read(const TLongTextSetting &S) const;
    bool Write(const TBoolSetting &S, bool Value, bool Log);
    bool Write(const TIntSetting &S, qint32 Value, bool Log);
    bool Write(const TDoubleSetting &S, double Value, bool Log);
    bool Write(const TTextSetting &S, const QString &Value, bool Log);
    bool Write(const TLongTextSetting &S, const QString &Value, bool Log);

private:
    QString UserSection(TSettingScope Scope) const;
    bool Failed(); // takes the tenant object's error text, answers false
    void LoadPortLists();
    static QStringList ReadPortSection(const QString &FileName, const QString &Section, bool &Found);
    QStringList DriverNames(const QString &Sql);
    static void SelectPort(TChoiceControl &Box, const QString &Port);
    QString DriverPortParams(const QString &DriverKey, const QString &DriverName);
    void UpdateEanFormatLabels();

    TKIVOClients &FClients;
    ITillSettingsHost &FHost;
    std::unique_ptr<db::Query> FqryStandorte;
    QString FLastError;
    QList<TShortCutItem> FShortCuts;

    qint32 FMaxPriceLevel = 0;
    bool FUseOrdavi = false;
    QString FOrdaviDirectory;
    qint32 FMagazineTradeGroup = 0;
    quint32 FEditColor = 0;
    qint32 FCountPrice = 0;
    qint32 FRoundingValue = 0;
    double FGainFactor = 0;
    bool FCreateArticleNumber = false;
    qint32 FDiscountTradeGroup = 0;
    bool FIsArticleShopUpdate = false;
    QString FExportDirectory;
    qint32 FPriceDeciPoint = 0;
    qint32 FCostDeciPoint = 0;
    QString FPriceDisplayFormat;
    QString FPriceEditFormat;
    QString FCostDisplayFormat;
    QString FCostEditFormat;
    bool FUseSameTradegroups = false;
    bool FUseSameArticles = false;
    bool FUseRKSV = false;
    QString FAESBase64Key;
    bool FUseInhouse5Digits = false;
    bool FChangePayCaption = false;
    bool FUseCardReader = false;
    QString FCardReaderName;
    QString FCertiSerialNumber;
    qint32 FPinNumberSerialCard = 0;
    bool FSigFail = false;
    QStringList FCardReaders;
    bool FCollectRecord = false;
    QString FLastCerti;
    QString FDisplayAnchorCurrency;
    bool FUseTSE = false;
    qint32 FKassenstandortId = 0;
    QString FTSEMount;
    QString FTSETimePin;
    QString FTSECredentialSeed;
    QString FTSEClientId;
    double FDeckungsbetrag = 0;
    QString FTSEKKasseSeriennummer;
    QString FTSEExportVerzeichnis;
    bool FKartenzahlungBeiMinus = false;
    qint32 FKassenKonto = 0;
    bool FTSEDoExport = false;
};

} // namespace kivo
