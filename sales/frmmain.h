#pragma once
// TfrmMain: the till's sales window ("KIVO-Kasse Pro"). It logs the cashier in, opens the till's settings, devices
// and open receipt, checks the TSE and the opening balance, takes scanned and typed input in edInput (with the
// numeric pad and the function keys), adds articles and trade-group lines to the receipt, keeps the customer
// display in step and gives acoustic feedback. It implements IKIVOMainWindow for the code below it.
//
// Failures reach the cashier as messages of the data module's frmDialog (German texts) plus a sound; database
// errors of a line cancel that line. Commands of later parts go through ISalesCommands (isalescommands.h).
//
// Implemented in frmmain.cpp (form, controls, IKIVOMainWindow), frmmain_startup.cpp (creation, login, start-up,
// INIT, showing, TSE and opening balance, closing), frmmain_input.cpp (keys and pad), frmmain_additem.cpp
// (AddItem, AddArticle, search), frmmain_display.cpp (customer display, sounds), frmmain_journal.cpp (the journal
// page: its list, date range, sort and keys), frmmain_customer.cpp (the receipt's customer), frmmain_invoice.cpp
// (the invoice payment mode), frmmain_manager.cpp (the manager page, its module list and the print entry points),
// frmmain_commands.cpp (the line and receipt commands), frmmain_articlecommands.cpp (article information,
// accessories and spare parts, packages), frmmain_session.cpp (page changes, log-off, tenant change, removing the
// till, the DEP test page), frmmain_shortcuts.cpp (the keyboard shortcuts the settings hand over).

#include "core/forms/ikivomanagerhost.h"
#include "core/forms/ikivosettingsdialogs.h"
#include "core/forms/ikivoshortcuttarget.h"
#include "core/ikivomainwindow.h"
#include "core/tillsettings.h"
#include "output/kivoserial.h"
#include "sales/ipaymenthost.h"
#include "sales/isalescommands.h"
#include "sales/itouchpad.h"
#include "sales/soundplayer.h"
#include "ui/tools/kivo_globals.h"

#include <QDate>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QRect>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QDialog;
class QKeyEvent;
class QResizeEvent;
class QTimer;
class QBoxLayout;
class QDateEdit;
class QListWidget;
class QListWidgetItem;
class QSplitter;
class QStackedWidget;
class QMenu;
class QPlainTextEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QWidget;

namespace kivo {

class TDM1;
class TDBKIVOGrid;
class TfrmAddress;
class TfrmArticle;
class TfrmArtInfo;
class TfrmGeparkteBons;
class TfrmSerialNumbers;
class TfrmSerialNumbersBack;
class TfrmSuppliesSpare;
class TfrmVorgangszahlung;
class TfrmEinstellungen;
class TKIVOArticle;
class TKIVOKasse;
class TfrmZahlung;
class TfrmPrint;
class TKIVOGridHelper;
class TVEXAGroupBox;
class IKIVORKSV;
class IKIVOCardReader;
class TKIVORKSV;
class TfrmRKSVSetting;
namespace pcsc {
class TPCSC;
class TPCSCReader;
} // namespace pcsc
namespace db {
class DataSet;
class Query;
class Sql;
} // namespace db

enum TInitStage { isFirst, isRefresh };

class TfrmMain : public QMainWindow, public IKIVOMainWindow, public ITillSettingsHost, public IPaymentHost,
                 public IKIVOManagerHost, public IKIVOShortCutTarget
{
    Q_OBJECT
public:
    explicit TfrmMain(TDM1 &DM, QWidget *Parent = nullptr);
    ~TfrmMain() override;

    // ---- what tests and the program set before FormCreate --------------------------------------------------
    // The login: answers true when a user logged in (the default shows the login forms).
    std::function<bool(bool IsStart, QString &ClientName)> Login;
    // The first start of a workstation without identity: answers the new GUID, empty for abort (the default asks
    // for the till number and registers the workstation).
    std::function<QString(const QString &Path)> FirstStart;
    // The quantity prompt of an article that asks for its quantity: true with Text after OK.
    std::function<bool(const QString &Suffix, QString &Text)> AskQuantity;
    // Commands of the window's later parts (default: TSalesCommands).
    void SetCommands(ISalesCommands *Value) { FCommands = Value ? Value : FOwnCommands.get(); }
    ISalesCommands &Commands() { return *FCommands; }
    // The clock of the checks (TSE certificate expiry, opening balance of the day); empty: the system's.
    std::function<QDate()> Today;

    // ---- life (frmmain_startup.cpp) ------------------------------------------------------------------------
    void FormCreate();
    void FormShow();
    void FormActivate();
    bool FormCloseQuery();
    void FormClose();
    void FormDestroy();
    void LoginUser(bool IsStart);
    void StartUp();
    void INIT(TInitStage Stage);
    QString ReadTillGuid();
    void WriteTillGuid(const QString &Guid);
    void DeleteTillGuid();
    bool IsTillRegistered(const QString &Guid);
    void UpgradeDatabase();
    void CheckTSE();
    // False when the cashier chose not to write a due opening balance (AddItem then drops the input).
    bool CheckOpeningBalance();
    void ReloadParkedReceipt();
    // The till settings dialog, modal (right 10925; frmmain_settings.cpp): OK reads the shortcuts again and
    // refreshes the window from the settings; otherwise the pads are rebuilt with the price level the dialog
    // shows. FormShow runs in both cases.
    void ShowSettingsDialog();
    // The article and sort dialogs as the settings dialog opens them.
    IKIVOSettingsDialogs &SettingsDialogs();

    // ---- input (frmmain_input.cpp) -------------------------------------------------------------------------
    // Key-down of edInput and edAmount: true when the key was handled and is swallowed.
    bool edInputKeyDown(int Key, Qt::KeyboardModifiers Shift);
    // Key-press: true when the character was dropped.
    bool edInputKeyPress(QChar Key);
    void edInputExit();
    void keyClick(int Tag);
    void AppendInput(const QString &Text);
    static void CutToken(QString &Source, QChar Separator, QString &Token);
    // A port text: COM with one or two digits gives its number, anything else -1.
    static qint32 ComPortNumber(const QString &Text);
    void UpdateInputState();

    // ---- adding articles (frmmain_additem.cpp) -------------------------------------------------------------
    void BuildSearchSQL();
    void AddItem(const QString &Input, qint32 TradeGroup, double Quantity);
    // Sender: the pad button pressed (its "imageIndex" property 100 marks a trade-group button), or nullptr.
    void AddArticle(qint32 ArticleId, QObject *Sender, double Quantity);
    void SearchItem(bool FromMenu = false);
    qint32 ChooseVariant(qint32 ArticleId);

    // ---- display and sounds (frmmain_display.cpp) ----------------------------------------------------------
    void UpdateDisplayItem();
    void UpdateDisplayCancel();
    static QString ReplaceUmlauts(const QString &Text);
    void PlaySound(TSoundType Value);

    // ---- state ---------------------------------------------------------------------------------------------
    double Quantity() const { return FQuantity; }
    void SetQuantity(double Value);
    const QString &SearchField() const { return FSearchField; }
    void SetSearchField(const QString &Value) { FSearchField = Value; }
    const QString &QuerySearch() const { return FQuerySearch; }
    bool UseUserFieldSearch() const { return FUserFieldSearch; }
    void SetUseUserFieldSearch(bool Value) { FUserFieldSearch = Value; }
    bool IsApplicationStarted() const { return FIsApplicationStarted; }
    bool Logout() const { return FLogout; }
    const QString &ClientName() const { return FClientName; }
    qint32 LastParkedReceipt() const { return FLastParkedReceipt; }
    void SetLastParkedReceipt(qint32 Value) { FLastParkedReceipt = Value; }
    TfrmEinstellungen *SettingsForm() const { return FSettingsForm.get(); }
    TKIVOSerial *Serial() const { return FSerial.get(); }
    const TDisplayDriver &DisplayDriver() const { return FDisplayDriver; }
    const TPrinterDriver &PrintDriver() const { return FPrintDriver; }
    qint32 DisplayPort() const { return FDisplayPort; }
    qint32 PrinterPortNumber() const { return FPrinterPortNumber; }
    const QString &PrinterPort() const { return FPrinterPort; }
    bool LastF9() const { return FLastF9; }
    void SetLastF9(bool Value) { FLastF9 = Value; }
    qint32 SoundOutput() const { return FSoundOutput; }
    void SetSoundOutput(qint32 Value) { FSoundOutput = Value; }
    qint32 ExtendedInput() const { return FExtendedInput; }
    void SetExtendedInput(qint32 Value) { FExtendedInput = Value; }
    qint32 CustomerDiscount() const { return FCustomerDiscount; }
    void SetCustomerDiscount(qint32 Value) { FCustomerDiscount = Value; }
    bool ShowArticleForm() const { return FShowArticleForm; }
    void SetShowArticleForm(bool Value) { FShowArticleForm = Value; }
    bool UseCustomer() const { return FUseCustomer; }
    void SetUseCustomer(bool Value) { FUseCustomer = Value; }
    void SetVariantItem(bool Value) { FVariantItem = Value; }
    const QString &CurrencyText() const { return FCurrency; }
    TfrmArticle *ArticleForm();
    // How many sounds were started (a sound of output 0 starts none).
    int SoundsStarted() const { return FSoundsStarted; }
    TSoundType LastSound() const { return FLastSound; }
    // The status-bar panel texts (0 cashier, 1 till, 2 -, 3 parked receipts, 4 TSE or card).
    QString StatusText(int Panel) const;
    TKIVOKasse *Kasse() const { return FKasse.get(); }

    // ---- controls ------------------------------------------------------------------------------------------
    QLineEdit *edInput = nullptr;
    QLineEdit *edAmount = nullptr;
    TDBKIVOGrid *grdItems = nullptr;
    QTabWidget *PageMain = nullptr;
    QWidget *pMain = nullptr;
    QWidget *pJournal = nullptr;
    QLabel *lblCustomer = nullptr;
    QLabel *lblInfo = nullptr;
    QLabel *lblNotice = nullptr;
    QLabel *lblSum = nullptr;
    QLabel *lblHash = nullptr;
    QWidget *pnlInput = nullptr;
    QList<QPushButton *> PadButtons; // the 17 pad buttons in Tag order 1..16 (+ btnNumericX at 14)

    // ==== session, window layout and the journal page (frmmain_startup.cpp, frmmain.cpp, frmmain_journal.cpp) ==
    // The quick-access pads, made at the first INIT (default: pads without buttons).
    std::function<std::unique_ptr<IKIVOTouchPad>(TKIVOTouchPadKind Kind, QWidget *Parent)> MakeTouchPad;
    // The till's RKSV signing object, made when the window is first shown (default: MakeTillRKSV, TKIVORKSV for an
    // Austrian till, none elsewhere). The window owns what it answers and hands it to the data module.
    std::function<std::unique_ptr<IKIVORKSV>(qint32 TillNumber)> MakeRKSV;
    IKIVOTouchPad *TouchArticle() const { return FTouchArticle.get(); }
    IKIVOTouchPad *TouchGroup() const { return FTouchGroup.get(); }
    void RefreshArticlePads();
    void RefreshGroupPads();
    // The journal page: the booked receipts and document payments between the two date pickers, in the grid's
    // sort (frmmain_journal.cpp).
    void OpenReceiptJournal();
    // A navigation key on the journal page (Page Up/Down, Home, End, Up, Down): true when it was one.
    bool JournalKey(int Key);
    // Sort request of the journal grid: the list is read again in the new order.
    void gridJournalCanSort();
    // A page change of the main pager: the journal is read when its page comes up; then UpdateInputState.
    void mainPagerChange();
    // Whether the current page takes input (sales, quick-access and trade-group pages).
    bool IsInputPage() const;
    // Moves the customer box and the receipt lines into the current page's positions panel and sets the commands
    // that do not belong to the journal page (called by UpdateInputState).
    void PlaceGeneralPanel();
    // Full screen on or off: on, the window state and bounds are remembered and the window covers its screen
    // without a frame; off, the frame returns and the window is maximized again or gets its bounds back.
    void SetFullScreen(bool On);
    bool FullScreen() const { return FFullScreen; }
    // The menu's full-screen switch: SetFullScreen the other way, then the splitters and both pads again.
    void miToggleFullscreenClick();
    // The panels of the quick-access and trade-group positions go back to 257 pixels when their splitter lies
    // lower than the window height less 60.
    void CheckSplitterHeights();
    // Both quick-access pads built again.
    void Schnellzugriffneuzeichnen1Click();
    // The menu checks of the customer and options boxes flipped, the boxes folded or unfolded with them.
    void ToggleCustomerPanel();
    void miShowOptionsClick();
    // The first or second page of option buttons, with the options box's caption.
    void btnOpt1PanelClick();
    void btnOpt2PanelClick();
    // Journal dates as stored per user: whole seconds since 1970 of the day's midnight in UTC.
    static qint64 UnixSecondsUtc(const QDate &Day);
    static QDate DateFromUnixSecondsUtc(qint64 Seconds);
    const QString &JournalSortField() const { return FSortField; }
    qint32 JournalSortDirection() const { return FSortDirection; }
    double ScaleFactor() const { return FScaleFactor; }
    bool CursorHidden() const { return FCursorHidden; }

    QWidget *pArticle = nullptr;       // quick access
    QWidget *pProductsGroup = nullptr; // trade groups
    QWidget *pnlGeneral = nullptr;     // customer box and receipt lines, moved into the active page
    QWidget *pnlGeneralPositions = nullptr;
    QWidget *pnlQuickAccessPositions = nullptr;
    QWidget *pnlProductGroupPositions = nullptr;
    QWidget *articlePager = nullptr; // holds the article pad
    QWidget *pnlGroup = nullptr;     // holds the trade-group pad
    QSplitter *ZugriffSplitter = nullptr;
    QSplitter *WarengruppenSplitter = nullptr;
    TVEXAGroupBox *grpCustomer = nullptr;
    TVEXAGroupBox *grpOptions = nullptr;
    QLabel *lblProject = nullptr;
    QLineEdit *edProject = nullptr;
    TDBKIVOGrid *gridJournal = nullptr;
    QDateEdit *JournalDateFrom = nullptr;
    QDateEdit *JournalDateTo = nullptr;
    QAction *miShowCustomer = nullptr;
    QAction *miShowOptions = nullptr;
    QAction *miRegisterSettings = nullptr;
    QAction *miSettingsTSE = nullptr; // "Einstellungen TSE (DE)": German tills only, not in training mode
    QAction *miChangeClient = nullptr;
    QAction *miParkedReceipt = nullptr;
    QAction *miPayDeliveryNote = nullptr;
    QAction *miDebug = nullptr; // the debug menu
    QAction *miBarcode = nullptr;
    QAction *miMatchcode = nullptr;
    QAction *miPartnumber = nullptr;
    QAction *mniSearchArtBar = nullptr;
    QAction *miToggleFullscreen = nullptr;
    QPushButton *btnParkedReceipt = nullptr;
    QPushButton *btnSearchItem = nullptr;
    // The options box: two pages of buttons (the everyday commands; project, print preview, variants, document
    // payment and the RKSV receipts) and the two buttons that switch between them.
    QStackedWidget *OptionPager = nullptr;
    QWidget *pOption1 = nullptr;
    QWidget *pOption2 = nullptr;
    QPushButton *btnOpt1Panel = nullptr;
    QPushButton *btnOpt2Panel = nullptr;
    QWidget *gbChangeItems = nullptr; // quantity, text, price and discount of the current line
    QWidget *gbVariant = nullptr;     // variants, accessories and spare parts of the current line's article
    // The receipt lines' box; its header shows the customer while the customer box is folded.
    TVEXAGroupBox *grpPositions = nullptr;
    QLabel *lblPositionCustomer = nullptr;

private:
    void BuildPages(QWidget *Central);
    void BuildJournalPage();
    void SetGroupHeight(TVEXAGroupBox *Box, int Height);
    void ApplyCustomerPanel();
    void ApplySplitHeights();
    // Lays the shown option buttons of both pages out in rows of eight, a group taking one cell per shown button.
    void ArrangeOptionPages();
    void ShowOptionPage(int Page);
    std::vector<QWidget *> FOptionItems[2];
    bool FFullScreen = false;
    Qt::WindowStates FNormalState;
    QRect FNormalBounds;
    void ChangeSearchMode(const QString &Field);
    void StoreJournalRange();
    void WatchFieldFormats();
    void UnwatchFieldFormats();
    std::unique_ptr<TKIVOGridHelper> FGridHelper;
    // the data module's after-open handlers of the receipt datasets, while the window adds its formats to them
    std::unique_ptr<std::function<void(db::DataSet &)>> FItemsAfterOpen, FJournalAfterOpen;
    std::unique_ptr<IKIVOTouchPad> FTouchArticle, FTouchGroup;
    std::unique_ptr<IKIVORKSV> FRKSV;
    QString FSortField = QStringLiteral("RDATUM");
    qint32 FSortDirection = 1; // 1: descending
    bool FCursorHidden = false;
    qint32 FArticleSplit = 257, FGroupSplit = 257;

public:
    // ==== end of the session and journal block ==========================================================

    // ==== parking, paying, booking, printing and the drawer (frmmain_payment.cpp) ===========================
    void ParkReceipt(QObject *Sender = nullptr);
    void SetTermId(qint32 ID);
    void btnPayClick(QObject *Sender = nullptr);
    void payReceipt(QObject *Sender = nullptr);
    void BookReceipt(qint32 PaymentMethod, double Payed, double Change, double ToPay, double ChangeMoney,
                     qint32 PayTyp) override;
    void AbortReceipt(bool InvoiceMode);
    // Sender miPrintLastReceipt: the menu command (always sends the receipt file to the receipt printer).
    void printReceipt(QObject *Sender = nullptr);
    void OeffneLade(TKIVOLadeOeffnung Oeffnung);
    void miLogoutClick(QObject *Sender = nullptr);
    // The TSE set-up dialog, modal.
    void miSettingsTSEClick();
    // The payment dialog, made on first use (one instance for the run).
    TfrmZahlung *PaymentForm();
    // The reason of an abort: true with the text after OK (the default asks with the input dialog).
    std::function<bool(QString &Reason)> AskAbortReason;
    // Runs while the payment dialog is showing modally (tests and demonstrations drive it from here).
    std::function<void(TfrmZahlung &)> OnPaymentShown;
    const QString &LastReceiptNumber() const { return FLastReceiptNumber; }
    qint32 LastReceiptId() const { return FLastReceiptId; }
    qint32 LastPayId() const { return FLastPayId; }
    bool Gebucht() const { return FGebucht; }
    bool UseInvoicePrint() const { return FUseInvoicePrint; }
    bool IsNilReceipt() const { return FIsNilReceipt; }
    void SetIsNilReceipt(bool Value) { FIsNilReceipt = Value; }
    TKIVOPosReceiptType ReceiptType() const { return FReceiptType; }
    void SetReceiptType(TKIVOPosReceiptType Value) { FReceiptType = Value; }
    // The last printer or drawer failure shown in the status bar (empty when none).
    const QString &DeviceError() const { return FDeviceError; }
    QAction *miPrintLastReceipt = nullptr;
    QAction *miOpenDrawer = nullptr;
    QAction *miLogout = nullptr;
    QPushButton *btnPrintLastReceipt = nullptr;
    QPushButton *btnOpenDrawer = nullptr;

    // ---- IPaymentHost ----------------------------------------------------------------------------------------
    bool Booked() const override { return FGebucht; }
    void PrintLastReceipt() override { printReceipt(miPrintLastReceipt); }
    void SetUseInvoicePrint(bool Value) override { FUseInvoicePrint = Value; }
    void PlayInfoSound() override { PlaySound(stInfo); }
    const TDisplayDriver &PaymentDisplayDriver() const override { return FDisplayDriver; }
    void SendPaymentDisplay(const QString &Screen, const QList<rtl::FormatArg> &Data) override;
    bool RKSVSignaturOk() override;
    QString RKSVZertifikatNr() override;
    bool RKSVIsFirst() override;
    void RKSVRemoveUmsatzzaehler() override;

private:
    void BuildPaymentControls(QBoxLayout *Options, QMenu *Menu);
    void ReopenReceipt();
    void DisplayWelcome();
    void ShowDeviceError(const QString &Text);
    bool UseReceiptPrinter() const;
    QString ReceiptFileName(const QString &Prefix) const;
    // The receipt printer port as a device to write to (LPT ports and other names); false with Error.
    bool WriteToPort(const QList<QByteArray> &Chunks, QString &Error);
    QString FLastReceiptNumber;
    qint32 FLastReceiptId = -1;
    qint32 FLastPayId = -1;
    bool FGebucht = false;
    bool FIsNilReceipt = false;
    bool FUseInvoicePrint = false;
    QString FDeviceError;
    std::unique_ptr<TfrmZahlung> FPaymentForm;
    std::unique_ptr<TfrmPrint> FPrintForm;

public:
    // The report print form (made at its first use, kept for the run).
    TfrmPrint *PrintForm();
    // ==== end of the payment block =====================================================================

    // ==== input line, adding and display: second pass (frmmain_input.cpp, frmmain_additem.cpp) =============
    // The page counts of a line grid as the page keys use them: RowCount the rows the grid shows plus its title
    // row, Row the place of the current row (Current, from 0) among the shown rows (from 1).
    static void GridPage(const QTableView &Grid, int Current, int &RowCount, int &Row);
    // Page Up/Down, Home, End, Up and Down on a grid over Data (the receipt lines, the journal list).
    static void GridKey(db::DataSet &Data, const QTableView &Grid, int Key);

private:
    bool FPrintLockedByJournal = false; // the journal page disabled the print-last-receipt commands
    std::pair<bool, bool> FPrintStateBeforeJournal{false, false}; // button and menu item before that

public:
    // ==== end of the second input block ==================================================================

    // ==== the manager page and the print entry points (frmmain_manager.cpp) ==================================
    // The manager pages, made when a module is first selected (default: none; the program hands in the cash
    // office's pages). Kind is the Tag of the list item, mmXBon for both closing items, mmStartseite for the start
    // page. The window owns what it answers.
    std::function<std::unique_ptr<IKIVOManagerModule>(TManagerModul Kind)> MakeManagerModule;
    // Shows the manager page with its start page (the manager button of the sales page).
    void ShowManagerPage();
    // Back to the sales pages ("Zurück zur Hauptseite").
    void ShowSalesPage();
    // The module list's item-select event: Allow stays true (the list always takes the selection).
    void SelectManagerModule(QObject *Sender, QListWidgetItem *Item, bool &Allow);
    void SelectManagerModule(qint32 Tag);
    void SetManagerStandardPage() override;
    void ReleaseManagerModule(QObject *Sender = nullptr);
    void ResetManagerList();
    void ReleaseInsertedForm(QObject *Sender = nullptr);
    qint32 LastManagerModulId() const { return FLastMangerModulId; }
    bool CancelReport() const { return FCancelReport; }
    // The page embedded in pnlManager for the form kind (nullptr when none is made).
    IKIVOManagerModule *ManagerModule(TManagerModul Kind) const;

    void ReceiptPrint(qint32 RecId, qint32 PayId) override;
    void ReceiptDraftPrint(qint32 RecId) override;
    void printLastReceipt(QObject *Sender = nullptr);
    void PrintProtocol(qint32 RecId) override;
    void PrintProtocol(qint32 RecId, TKIVOPosProtocolTyp ProtocolTyp, const QString &Template) override;
    void PrintJournal(const QDate &FromDate, const QDate &ToDate, TKIVOPosProtocolTyp ProtocolTyp,
                      const QString &Template) override;
    void PrintCashBook(const QDate &FromDate, const QDate &ToDate, const QDate &LastBookDate, double StartBalance,
                       double EndBalance, const QString &Periode, TKIVOPosProtocolTyp ProtocolTyp,
                       const QString &Template) override;
    void btnPrintJournalReceiptClick();
    void btnJournalPrintPreviewClick();
    void btnPrintPreviewClick();
    void btnPrintLastReceiptClick();
    // Shows the receipt preview window modally (tests replace it; it gets the window's caption and text).
    std::function<void(const QString &Caption, const QString &Text)> ShowReceiptPreview;
    bool UsePrintDraft() const { return FUsePrintDraft; }

    QStackedWidget *Pager = nullptr; // pageSales (the sales pages), pageInsert, pageManager
    QWidget *pageSales = nullptr;
    QWidget *pageInsert = nullptr;
    QWidget *pnlInsert = nullptr;
    QWidget *pageManager = nullptr;
    QListWidget *mManager = nullptr;
    QWidget *pnlManager = nullptr;
    QPushButton *btnPrintPreview = nullptr; // "Druckvorschau" of the sales page

private:
    void BuildManagerPage(QWidget *SalesPage);
    // The panel of the page in pnlManager, activated; the page is made when missing.
    void EmbedManagerModule(TManagerModul Kind, bool XProtocol);
    // Right 10010 for a print: false (with the message) when it is missing.
    bool CheckPrintRight();
    // The protocol path's common tail: the receipt printer gets the file, else the report form runs Report.
    void RouteProtocol(const QString &Template, qint32 RecId,
                       const std::function<void(TfrmPrint &, bool ShowDialog, const QString &Printer, bool Direct,
                                                qint32 Copies)> &Report);
    void PreviewReceipt(qint32 RecId, qint32 PayId, bool Storno, bool Voucher);
    std::map<qint32, std::unique_ptr<IKIVOManagerModule>> FManagerModules; // by form kind
    qint32 FLastMangerModulId = mmStartseite;
    bool FCancelReport = true;
    bool FUsePrintDraft = false;

public:
    // ==== end of the manager block =======================================================================

    // ==== customer of the receipt (frmmain_customer.cpp) ===================================================
    // -2 makes the receipt a cash sale; any other value is an ADRESSEN.REC_ID whose address, numbers, price level,
    // discount and tax exemption the receipt takes over (lines repriced when that is wanted).
    void SetAddress(qint32 ID);
    // REC_ID of the one address with that customer number, -1 when none or several.
    qint32 GetCustomerIdByNumber(const QString &Number);
    // The address-book command (right 10300).
    void SelectCustomer(QObject *Sender = nullptr);
    // Prices every line again for the header's customer and price level.
    void RepriceItems();
    // The customer is exempt from VAT and the lines are still to be repriced.
    bool IsNoTax() const { return FIsNoTax; }
    // The address dialog, made on first use (one instance for the run).
    TfrmAddress *AddressForm();
    // Runs while the address dialog is showing modally (tests and demonstrations drive it from here).
    std::function<void(TfrmAddress &)> OnAddressShown;

private:
    bool PostCustomerHeader();
    bool FIsNoTax = false;
    std::unique_ptr<TfrmAddress> FAddressForm;

public:
    // ==== end of the customer block ======================================================================

    // ==== invoice payment mode (frmmain_invoice.cpp) =======================================================
    // btnPayInvoice and miPayInvoice: enters the mode with the document of the input text (or one chosen in the
    // document payment dialog), or leaves it when it is on.
    void miPayInvoiceClick(QObject *Sender = nullptr);
    // The document payment dialog for delivery notes.
    void miPayDeliveryNoteClick(QObject *Sender = nullptr);
    // lblInvoiceText for the loaded document of source Quelle; -1 hides it.
    void ShowInvoiceInfo(qint32 Quelle);
    // Puts the till's receipt queries back and opens its (new empty) receipt.
    void CancelInvoice();
    bool IsCancelInvoice() const { return FIsCancelInvoice; }
    double Payed() const { return FPayed; } // paid on the loaded document so far
    double ToPay() const { return FToPay; } // its open amount
    // The document payment dialog, made on first use (one instance for the run).
    TfrmVorgangszahlung *VorgangszahlungForm();
    // Whether a control the code below the window sets is enabled.
    bool ControlEnabled(TMainControl Control) const;
    QPushButton *btnPayInvoice = nullptr;
    QAction *miPayInvoice = nullptr;
    QLabel *lblInvoiceText = nullptr;
    QPushButton *btnChangeCustomer = nullptr;
    QAction *miSelectCustomer = nullptr;
    QAction *miSearch = nullptr;

    // ---- till dialogs (frmmain_tilldialogs.cpp) --------------------------------------------------------------
    // Parked receipts, serial numbers, accessories and article information: made on first use, kept for the run.
    TfrmGeparkteBons *ParkedReceiptsForm();
    TfrmSerialNumbers *SerialNumbersForm();
    TfrmSerialNumbersBack *SerialNumbersBackForm();
    TfrmSuppliesSpare *SuppliesSpareForm();
    TfrmArtInfo *ArtInfoForm();
    // The parked receipts (TERM_ID ID) of the logged-in user (AllParkedReceipt false) or of the others (true).
    qint32 GetTermIdCount(qint32 ID, bool AllParkedReceipt);
    // Both counts at once.
    void GetTermIdCounts(qint32 ID, qint32 &Own, qint32 &Others);

private:
    struct TTillDialogs;
    std::shared_ptr<TTillDialogs> FTillDialogs;

private:
    bool FIsCancelInvoice = false;
    double FPayed = 0;
    double FToPay = 0;
    std::unique_ptr<TfrmVorgangszahlung> FVorgangszahlungForm;

public:
    // ==== end of the invoice block =======================================================================

    // ==== position and receipt commands (frmmain_commands.cpp) and the window commands around them
    // (frmmain_session.cpp) ====================================================================================
    // The shared handler of the option buttons, by Tag: 1 quantity, 2 text, 3 price, 4 discount, 5 customer,
    // 6 cash customer, 7 delivery note, 9 receipt abort; the input is cleared and takes the focus afterwards.
    void btnClick(int Tag);
    // The current line's quantity, text, price or discount: the input text, else the value prompt.
    void ChangeQuantity();
    void ChangeDescription();
    void ChangePrice();
    void ChangeDiscount();
    // The current line's VAT code 0..3 from the input text.
    void ChangeVatCode();
    void EditProject();
    // The cash customer (Tag 6).
    void btnChangeCashCustomerClick();
    // The current line goes back to the parked receipt it was taken from (or to a new one when that is gone).
    void ReturnPositionToSource();
    void btnPosUpClick();
    void btnPosDownClick();
    // The journal page: cancels or copies the selected booked receipt.
    void btnCancelReceiptClick();
    void btnCopyReceiptClick();
    // Continues the receipt as a delivery note (right 10105; the receipt needs a customer).
    void BonWeiterleiten();
    void CopyToDeliveryNote();
    // The article commands (frmmain_articlecommands.cpp): the information on the current line's article or on the
    // typed number or barcode; an accessory (Tag 1 "ZUB") or a spare part (Tag 2 "ERS") of the current line's
    // article, added with the line's quantity times the chosen quantity; the articles of a package, each with its
    // quantity times the pending quantity.
    void btnArtInfoClick();
    void SpareSuppliesClick(int Tag);
    void SuchePaket();
    // A change of the main pager to Target; AllowChange false refuses it (the log-off and exit pages act).
    void mainPagerChanging(QWidget *Target, bool &AllowChange);
    // The tenant or user change (right 10910): log-off and a new login with the choice of tenant.
    void miChangeClientClick();
    // Removes the till from the system (right 10925) and closes the window.
    void miResetClick();
    // The debug page's test document of the DEP format, appended to its memo.
    void Button1Click();
    // The value prompt of the line and project commands: true with Text after OK (the default shows the input
    // dialog with Text as its start value).
    std::function<bool(TKIVOPosInputDialogTyp Typ, QString &Text)> AskInput;
    QAction *miChangeQuantity = nullptr;
    QAction *miEditProject = nullptr;
    QAction *miSelectCashCustomer = nullptr;
    QAction *miReset = nullptr;
    QAction *miQuit = nullptr;
    QPushButton *btnChangeCashCustomer = nullptr;
    QPushButton *btnCustomerInvoice = nullptr;
    QPushButton *btnEditProject = nullptr;
    QPushButton *btnPosUp = nullptr;
    QPushButton *btnPosDown = nullptr;
    QWidget *pLogout = nullptr; // the log-off page: selecting it logs the cashier off
    QWidget *pExit = nullptr;   // the exit page: selecting it closes the window
    QWidget *pDebug = nullptr;  // the DEP test page (debug build)
    QPlainTextEdit *memDEP = nullptr;
    QPushButton *Button1 = nullptr;

private:
    enum class TLineChange { Quantity, Text, Price, Discount };
    // The command buttons (into Options), menu items and pages of the commands.
    void BuildCommandControls(QBoxLayout *Options, QMenu *FileMenu, QMenu *ReceiptMenu);
    void ChangeLine(TLineChange What);
    bool AskLineValue(TKIVOPosInputDialogTyp Typ, QString &Text);
    // Sets the current line's field by Change with DoNotCheck set; false (the edit cancelled) when not posted.
    bool PostLineChange(const std::function<void(db::Query &)> &Change);
    void ReturnToChangedLine();
    // POSITION := the row number for every line that differs; the sums once afterwards.
    void RenumberPositions();
    void MovePosition(bool Down);
    // Position cancel of the current line (or of the typed position); CheckRight false cancels it without right
    // 10110 (a line that could not get its serial numbers).
    void CancelPositionCommand(bool CheckRight);
    void PageMainChanged(int Index);
    void LogOff();
    qint32 FChangedLine = -1; // REC_ID of the line being changed
    QWidget *FPagerPage = nullptr;

public:
    // ==== end of the commands block ======================================================================

    // ==== the RKSV signature card, special receipts and the RKSV dialogs (frmmain_rksv.cpp) =====================
    // The data module's RKSV object as the till's own signing (nullptr for none or another kind).
    TKIVORKSV *RKSVObject() const;
    std::unique_ptr<IKIVORKSV> MakeTillRKSV(qint32 TillNumber);
    // Hands the settings to the RKSV object and shows the RKSV commands (once the object is made).
    void InitRKSV();
    // The card-reader watcher and its idle cycle (one queued event per cycle, none while a handler runs).
    void CreateCardReader();
    void ProcessEvents(bool &Done);
    // FormActivate's part: binds the watcher's events and starts it once, when RKSV is in use.
    void StartCardReader();
    void FreeCardReader();
    // Checks the card in the configured reader again (ShowError: its findings may show dialogs).
    void SetCardInsertEvent(bool ShowError);
    void CardInserted(const QString &ReaderName, const QByteArray &ATR);
    void CardRemoved(const QString &ReaderName);
    void ReaderFound(const QString &ReaderName);
    void ReaderRemoved(const QString &ReaderName);
    // One command; true when the card answered 9000 (or 62xx with data at a file's end).
    bool SendApduHex(IKIVOCardReader &Reader, const QString &Hex, QByteArray &Response);
    bool SendApdu(IKIVOCardReader &Reader, const QByteArray &Command, QByteArray &Response,
                  const QByteArray &Extra = {});
    // The special receipts, paid and booked through payReceipt.
    bool CheckSpecialReceipt();
    void MakeFirstReceipt();
    void MakeNullReceipt(TKIVOPosReceiptType ReceiptType);
    void MakeCollectReceipt();
    void btnReceiptStartClick();
    void CheckRKSVRegistration();
    void btnReceiptNullClick();
    void miSettingsRKSVClick();
    void miRKSVInfoClick();
    void SetReceiptNullVisible(bool Visible);
    bool AskRKSVQuestion(const QString &Text);
    bool ReadCert() const { return FReadCert; }
    void SetReadCert(bool Value) { FReadCert = Value; }
    bool ShowCardErrors() const { return FShowError; }
    pcsc::TPCSC *CardWatcher() const { return PCSC.get(); }
    bool CardWatcherInitialized() const { return PCSCInitialized; }
    // The set-up dialog while it shows (the card events report into it).
    TfrmRKSVSetting *RKSVForm() const { return FRKSVForm; }
    quint32 LastCardResult() const { return CardResult; }
    quint16 LastSW12() const { return SW12; }
    const QString &LastCardResponse() const { return CardResponse; }
    // Runs while an RKSV dialog is showing modally (tests drive it from here).
    std::function<void(QDialog &)> OnRKSVDialogShown;
    QAction *miSettingsRKSV = nullptr; // "Einstellungen RKSV (AT)"
    QAction *miRKSVInfo = nullptr;     // "RKSV Info (AT)"
    QWidget *grpReceiptNull = nullptr;
    QPushButton *btnReceiptNull = nullptr; // "Null-Belege"

private:
    struct CardHandlerScope;
    void BuildRKSVControls(QMenu *File, QWidget *Options);
    void WriteCardLog(qint32 Source, const QString &Text, bool Error = false);
    void SetSignatureFailed(const QString &Reader);
    void ReaderChanged(const QString &ReaderName, bool Found);
    void PaySpecialReceipt(TKIVOPosReceiptType ReceiptType, const std::function<void()> &AddLines);
    std::unique_ptr<QTimer> FIdleTimer;
    std::unique_ptr<pcsc::TPCSC> PCSC;
    bool PCSCInitialized = false;
    pcsc::TPCSCReader *CardReader = nullptr;
    quint32 CardResult = 0;
    QString CardResponse;
    quint16 SW12 = 0;
    bool FReadCert = false;
    TfrmRKSVSetting *FRKSVForm = nullptr;
    QString FReaderName;
    int FCardHandlers = 0;

public:
    // ==== end of the RKSV block ==========================================================================

    // ---- IKIVOMainWindow -----------------------------------------------------------------------------------
    void LockUnlock(bool IsInvoice) override;
    void UpdatePosButton() override;
    void SetIsCancelReceipt(bool Value) override { FIsCancelReceipt = Value; }
    void btnDeleteLastItemClick() override;
    void CancelSerialNumberLine() override;
    void TSEStatus(const QString &Value) override;
    void SendPrintFile(int Kind) override;
    bool AgeRestriction() const override { return FAgeRestriction; }
    void SetAgeRestriction(bool Value) override { FAgeRestriction = Value; }
    bool IsInvoice() const override { return FIsInvoice; }
    bool SuppliesItem() const override { return FSuppliesItem; }
    bool SpareItem() const override { return FSpareItem; }
    bool VariantItem() const override { return FVariantItem; }
    bool FromBtn() const override { return FFromBtn; }
    void SetFromBtn(bool Value) override { FFromBtn = Value; }
    void SetControlEnabled(TMainControl Control, bool Enabled) override;
    bool ControlVisible(TMainControl Control) const override;
    void SetControlVisible(TMainControl Control, bool Visible) override;
    void SetControlText(TMainControl Control, const QString &Text) override;
    QString InputText() const override;
    void ClearInput() override;
    void SetCustomerText(const QString &Text) override;
    void ShowInfo(const QString &Text) override;
    TTillSettings *frmSettings() override;
    TKIVOArticle *Article() override { return FArticle.get(); }
    void SetSerialNumberCountReturn(qint32 Value) override { FSerialNumberCountReturn = Value; }
    bool ShowSerialNumberDialog(bool Return, const TSerialNumberRequest &Request) override;

    // ---- IKIVOShortCutTarget (frmmain_shortcuts.cpp) --------------------------------------------------------
    void ApplyShortCut(const TShortCutItem &Item) override;
    // The note line a shortcut put under the button's caption (empty for none).
    static QString ShortCutNote(const QPushButton &Button);

    // ---- ITillSettingsHost ---------------------------------------------------------------------------------
    QString FiscalCountry() const override;
    bool CheckCollectRecord() override;
    qint32 LieferartId() const override;
    void SetLieferartId(qint32 Value) override;
    QList<TKIVOComboItem> DeliveryMethods() override;
    void SetPaymentCaptions(bool ChangePayCaption) override;
    void Terminate() override;
    QStringList PrinterNames() override;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void showEvent(QShowEvent *Event) override;

private:
    friend class TSalesCommands;
    void BuildForm();
    // The menu items and buttons that shortcuts reach get the names the shortcuts know them by.
    void NameShortCutTargets();
    QWidget *ControlWidget(TMainControl Control) const;
    QAction *ControlAction(TMainControl Control) const;
    void ShowMessage(TKIVOPosDialogErrorTyp Typ, const QString &Text);
    bool AskYesNo(const QString &Text, TKIVOPosDialogErrorTyp Typ = peQuestion);
    bool CanOpen(qint32 Modul) const;
    QDate CurrentDate() const;
    void RefreshSum();
    qint32 ItemCount() const;
    bool QuantityUp();
    bool QuantityDown();
    void AltK();
    void AltP();
    void LookupWithField(const QString &Field);
    void TradeGroupKey(int Number);
    QString TillKey() const;
    qint32 TillNumber() const;
    void LoadDevices();
    void PostLineWithRecovery(const std::function<void()> &Change);
    bool AppendTradeGroupLine(const QString &Input, qint32 TradeGroup);
    bool MergeIntoLine(qint32 Line, bool PartList, qint32 ArticleId, double Amount);
    // Input: the input text the article came with (code, and with the extended input price and discount).
    void AddArticleLine(qint32 ArticleId, double Quantity, const QString &Input, class TKIVOEAN *Ean, bool IsWeight,
                        bool IsPrice);
    QString ArticleSql() const;

    TDM1 &DM;
    std::unique_ptr<TSalesCommands> FOwnCommands;
    ISalesCommands *FCommands = nullptr;
    std::unique_ptr<TfrmEinstellungen> FSettingsForm;
    std::unique_ptr<IKIVOSettingsDialogs> FSettingsDialogs;
    std::unique_ptr<TKIVOArticle> FArticle;
    std::unique_ptr<TKIVOKasse> FKasse;
    std::unique_ptr<TKIVOSerial> FSerial;
    std::unique_ptr<db::Query> FQuery;
    std::unique_ptr<db::Query> FTermIdCountQuery; // the parked-receipt counts (GetTermIdCounts)
    std::unique_ptr<db::Sql> FUniSQL;
    std::unique_ptr<TfrmArticle> FArticleForm;
    TDisplayDriver FDisplayDriver;
    TPrinterDriver FPrintDriver;
    QString DisplayDriverName, PrintDriverName, FPrinterPort;
    qint32 FDisplayPort = -1, FPrinterPortNumber = -1;

    QHash<TMainControl, QPushButton *> FButtons;
    QHash<TMainControl, QAction *> FActions;
    QList<QLabel *> FStatus;
    QString FParkedCountText; // the parked-receipt counts as status panel 3 shows them, before their conversion
    QString FTSEStatusText; // the markup of panel 4 as given
    QAction *mniSearchUserField = nullptr;

    bool FShowError = true;
    bool FIsApplicationStarted = false;
    bool FLogout = false;
    bool FIsAgentLogout = false;
    bool FIsFromLockTimer = false;
    QString FClientName;
    qint32 FLastParkedReceipt = -1;
    TKIVOPosReceiptType FReceiptType = ntNormal;
    bool FLastF9 = false;
    QString FSearchField = QStringLiteral("BARCODE");
    QString FQuerySearch;
    bool FUserFieldSearch = false;
    qint32 FSoundOutput = 0, FPaymentChoice = 0, FGlobaldiscount = 0;
    double FProfitRate = 1;
    bool FSuppliesItem = false, FSpareItem = false, FVariantItem = false, FUseCustomer = false;
    qint32 FCustomerDiscount = 0, FExtendedInput = 0;
    bool FShowArticleForm = true;
    bool FAutoLogout = false;
    qint32 FLogoutTime = 300000;
    bool FBooked = false;
    double FScaleFactor = 1.0;
    double FQuantity = 1.0;
    bool FFromBtn = false;
    QString FCurrency = QStringLiteral("EUR");
    bool FIsInvoice = false;
    bool FIsCancelReceipt = false;
    bool FAgeRestriction = false;
    bool FFromArticleForm = false;
    bool FIsNoFocus = false;
    int LastKey = 0;
    Qt::KeyboardModifiers TransShiftState;
    qint32 FSerialNumberCountReturn = 0;
    int FSoundsStarted = 0;
    TSoundType FLastSound = stInfo;
    QDate FOpeningBalanceDay;      // the day on which an opening balance was found (kept once positive)
    double FUnitPrice = 0;         // the till level's price of one piece of the article being added
    bool FUnitActionPrice = false; // ... and whether it is a special price
    QString FPendingInput;         // the input text AddItem is working on (in-store codes, extended input)
    bool FShownOnce = false;
    bool FDestroyed = false;

public:
    // ==== rights, the idle lock, the ping and screen state (frmmain_rights.cpp) ==============================
    // What the logged-in user sees and may use; runs when the window is shown and after every login, and starts
    // the lock and the ping.
    void ApplyRights();
    // Every second: after LogoutTime milliseconds without input (AutoLogout on) the till parks or drops the
    // receipt, logs the user off and asks for a login.
    void LockTimerTimer();
    // Milliseconds since the last key, click, move or touch in any window of the program.
    quint32 GetIdleTime() const;
    // Every ten seconds: a lost database connection is told to the cashier.
    void PingTimerTimer();
    bool AutoLogout() const { return FAutoLogout; }
    void SetAutoLogout(bool Value);
    qint32 LogoutTime() const { return FLogoutTime; }
    void SetLogoutTime(qint32 Value) { FLogoutTime = Value; }
    void mniSearchUserFieldClick();
    // The inner pager came back to the sales page: the manager module is forgotten, the menus are enabled.
    void PagerChange();
    // A shortcut of the application: true when it is taken (the print dialog is showing).
    bool ApplicationEventsShortCut(QKeyEvent *Event);
    // The clock of the idle time in milliseconds (empty: a monotonic clock); tests move it.
    std::function<qint64()> TickCount;
    QTimer *LockTimer() const { return FLockTimer; }
    QTimer *PingTimer() const { return FPingTimer; }
    // The pads laid out again after the size settled (how often, for tests).
    int SizeLayouts() const { return FSizeLayouts; }
    QWidget *pManager = nullptr; // the manager tab of the main pager

protected:
    void resizeEvent(QResizeEvent *Event) override;

private:
    void EnsureTimers();
    void SizeSettled();
    qint64 NowTick() const;
    QListWidgetItem *ManagerHeader(const QString &Caption) const;
    std::unique_ptr<QObject> FInputWatch;
    QTimer *FLockTimer = nullptr;
    QTimer *FPingTimer = nullptr;
    QTimer *FSizeTimer = nullptr;
    int FSizeLayouts = 0;
};

} // namespace kivo
