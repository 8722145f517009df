#pragma once
// TfrmEinstellungen: the settings dialog of the till and, as the sales window's frmSettings, the one holder of the
// till's settings for the whole run. The settings themselves live in the non-visual TTillSettings it owns
// (Settings()); this class adds what belongs to the window: its caption, the shortcuts it hands to the sales
// window at creation, the save action, and the states of its controls by the controls' names for the code that
// reads them directly.
//
// The pages (built when the dialog is first shown; frmeinstellungen_pages.cpp and frmeinstellungen_data.cpp) keep
// Settings().Controls current while they are shown: every edit goes into the controls' values at once. "Abbrechen"
// and Esc put the values back to the state last loaded or saved; what the data-bound pages (pads, locations,
// company) and the trade group of the discount line wrote at once stays written.

#include "core/forms/ikivoshortcuttarget.h"
#include "core/kivoquickaccess.h"
#include "core/tillsettings.h"

#include <QDialog>

#include <array>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTabWidget;
class QTreeWidget;

namespace kivo {

class IKIVOSettingsDialogs;
class TDM1;
class TDBKIVOGrid;
class TfrmTradeGroups;
class TVEXAButton;
class TSettingsRadioGroup;
class TSettingsColorButton;
class TSettingsFieldBinder;

class TfrmEinstellungen : public QDialog
{
    Q_OBJECT
public:
    // Sets the caption, translates the form in a special build, reads the shortcuts and applies them to Target
    // (the sales window, which must exist with its menu items and buttons).
    TfrmEinstellungen(TKIVOClients &Clients, ITillSettingsHost &Host, IKIVOShortCutTarget *Target = nullptr,
                      QWidget *Parent = nullptr);
    ~TfrmEinstellungen() override;

    TTillSettings &Settings() { return FSettings; }
    const TTillSettings &Settings() const { return FSettings; }

    // IKIVOInterface: Init loads every setting (the stage is ignored); Translate runs the form translation.
    void Init(int Stage = 0);
    void Translate();
    void SetShortCuts();

    // What the pages need beyond the settings: the data module (message dialog, company and country datasets)
    // and the article and sort dialogs of the sales window. Without a data module the company page is hidden.
    void SetServices(TDM1 *DM, IKIVOSettingsDialogs *Dialogs);

    // Saves the dialog's state and closes it with OK; a refused write shows its error and keeps the dialog open.
    void btnSaveClick();

    // ---- the dialog (frmeinstellungen_pages.cpp) -----------------------------------------------------------------
    // Prepares the pages (built on the first call): rights, the pads, the magazine tree, the locations; the
    // widgets show the controls' values. Runs when the dialog is shown.
    void FormShow();
    // Closes the pads, the locations and the company datasets.
    void FormClose();
    void PagerChange();
    // The controls' values back to the state last loaded or saved, and the widgets with them.
    void RestoreControls();
    void UpdateDisplaySettings();
    void UpdatePrinterSettings();
    void cboDisplayTypeChange();
    void cboPrinterTypeChange();
    // The enabling rules and the mirrored boxes, from the controls' values.
    void UpdateEnabling();
    void cbSettingColorPickerChange();
    void FillMagazineTradeGroups();
    void btnDiscountTradeGroupClick();
    // "Standard laden": the default texts into the memos of one button (nothing stored until saved).
    void LoadDefaultTemplates(std::initializer_list<TTemplateMemo> Memos);

    // ---- the data-bound pages (frmeinstellungen_data.cpp) --------------------------------------------------------
    void btnNewArticleClick();
    void OnAddItem(qint32 ArticleId);
    void AdvGlowButton1Click();
    void OnAddTradeGroup(qint32 GroupId);
    void btnDemoClick();
    void btnSortTouchArticleClick();
    // A header click of a pad list: ordered by its field, the direction reversed on the same field.
    void grdKasseSchnellzugriffCanSort(TDBKIVOGrid *Grid, int Col, TKIVOQuickAccessQuery &Pad);
    void qryStandorteBeforePost();
    // Posts pending edits of both pads (the save's step).
    void PostQuickAccessEdits();

    TKIVOQuickAccessQuery *qryTouchArticle() { return FqryTouchArticle.get(); }
    TKIVOQuickAccessQuery *qryTradeGroups() { return FqryTradeGroups.get(); }
    TfrmTradeGroups *frmTradeGroups();
    // The preview dialog of btnDemoClick while it is shown (tests look at it).
    QDialog *PreviewWindow() const { return FPreview; }

    // Widgets of the pages (null until the first FormShow).
    QTabWidget *Pager = nullptr;
    QWidget *pageGeneral = nullptr, *pageGenaral2 = nullptr, *pageCompany = nullptr, *pageLocation = nullptr,
            *pEAN = nullptr, *pageTouchscreen = nullptr, *pageDisplay = nullptr, *pagePrint = nullptr,
            *pageReceipt = nullptr, *pageReceiptLayout = nullptr, *pageReceiptLayoutDetail = nullptr,
            *pageProtocolLayoutDetail = nullptr, *pageTouchArticle = nullptr, *pageTradeGroups = nullptr;
    TVEXAButton *btnSave = nullptr, *btnCancel = nullptr, *btnSortTouchArticle = nullptr;
    QLabel *lblCashRegisterNumber = nullptr;
    // general
    TSettingsRadioGroup *rgSound = nullptr, *rgPayment = nullptr, *rgDiscount = nullptr;
    QComboBox *cboStartmodule = nullptr, *cboCheckStock = nullptr, *cboPriceLevel = nullptr, *cboVersandart = nullptr;
    QCheckBox *cbOpenStockList = nullptr, *cbSearchTimer = nullptr, *cbSearchVariants = nullptr,
              *cbSearchSupplies = nullptr, *cbSearchSpares = nullptr, *cbSumDuplicate = nullptr,
              *cbOnlyNormalArticle = nullptr, *cbDisplayNet = nullptr, *cbAutoLogoff = nullptr,
              *cbParkReceipt = nullptr, *cbLoadkReceipt = nullptr;
    QSpinBox *edAutoLogoff = nullptr;
    QLineEdit *deOrdavi = nullptr;
    QLabel *lblOrdavi = nullptr;
    QLineEdit *edDiscounttext = nullptr, *edDiscountTradeGroup = nullptr;
    TVEXAButton *btnDiscountTradeGroup = nullptr;
    QCheckBox *cbShowProjectField = nullptr, *cbQueryProjectField = nullptr, *cbUseManualCashCheck = nullptr,
              *cbECZahlungNegativ = nullptr;
    QComboBox *cbSettingColorPicker = nullptr, *cbDeckungsbetrag = nullptr;
    QLabel *lblDeckungsbetrag = nullptr;
    // in-store barcodes and magazines
    QCheckBox *cbUseMagazineScan = nullptr, *cbUseWeightEAN = nullptr, *cbUsePriceEAN = nullptr,
              *cbIbnhouse5Digits = nullptr, *cbIbnhouse5DigitsP = nullptr, *cbWeightSumDuplicate = nullptr;
    QLineEdit *edMagazineText = nullptr;
    QTreeWidget *cbTradeGroups = nullptr;
    QComboBox *cboWeightEAN = nullptr, *cboPriceEAN = nullptr;
    QLabel *lblWeightEANFormat = nullptr, *lblPriceEANFormat = nullptr;
    // touch screen
    QCheckBox *cbUseTouchscreen = nullptr, *cbShowCursor = nullptr, *cbFullscreen = nullptr;
    // display
    QCheckBox *cbUseDisplay = nullptr, *cbPrinterUseDisplay = nullptr, *cbPrinterUseDisplayPrt = nullptr;
    QComboBox *cboDisplayPort = nullptr, *cboDisplayType = nullptr;
    QLineEdit *edDisplaySettings = nullptr, *edCurrency = nullptr;
    // printing
    QCheckBox *cbUseReceiptPrinter = nullptr, *cbShowPrintDialog = nullptr, *cbLadeVorhanden = nullptr,
              *cbOeffneLade = nullptr, *cbPrintDirectly = nullptr, *cbPrintProtocolOnReceipt = nullptr,
              *cbShowProtocolPrintDialog = nullptr, *cbPrintAccounting = nullptr;
    QComboBox *cboPrinterPort = nullptr, *cboPrinterType = nullptr, *cboProtocolPrinterType = nullptr,
              *cboPrintForm = nullptr, *cbPrintStornoForm = nullptr, *cbPrintPayForm = nullptr;
    QLineEdit *edPrinterSettings = nullptr;
    QSpinBox *seNumberOfCopies = nullptr, *seNumberOfProtocolCopies = nullptr;
    QDoubleSpinBox *edPrintCustomerAtSumOf = nullptr;
    // receipt lines and templates
    QTableWidget *grdReceipt = nullptr;
    std::array<QPlainTextEdit *, TemplateMemoCount> MemoEdits{};
    QPlainTextEdit *MemoEdit(TTemplateMemo M) const { return MemoEdits[size_t(M)]; }
    // pads
    TDBKIVOGrid *grdKasseSchnellzugriff = nullptr, *grdTradeGroups = nullptr;
    TVEXAButton *btnNewArticle = nullptr, *btnDeleteArticle = nullptr, *btnPostArticle = nullptr,
                *btnCancelArticle = nullptr, *btnDemo = nullptr;
    TVEXAButton *AdvGlowButton1 = nullptr, *btnDeleteTradeGroup = nullptr, *btnPostTradeGroup = nullptr,
                *btnCancelTradeGroup = nullptr, *btnTradeGroupDemo = nullptr;
    std::vector<TSettingsColorButton *> ColorPickers; // button and text colour of both pads
    // locations and company
    TDBKIVOGrid *grdStandorte = nullptr;
    QLineEdit *edStandortName = nullptr;

    // Shows the preview window of btnDemoClick instead of running it modally (tests look at it).
    std::function<void(QDialog &)> PreviewShown;
    // Asks "Datensatz löschen?" before a row of a data-bound page goes (tests answer it).
    std::function<bool()> ConfirmDelete;

    // Identity, as the other parts name it.
    const QString &CashRegisterNumber() const { return FSettings.CashRegisterNumber; }
    const QString &CashRegisterMainKey() const { return FSettings.CashRegisterMainKey; }
    const QString &Guid() const { return FSettings.Guid; }
    void SetGuid(const QString &Value) { FSettings.Guid = Value; }
    bool SetCashRegisterNumber() { return FSettings.SetCashRegisterNumber(); }

    // ---- controls read as settings (their values; the widgets below show them) ----------------------------------
    const TTillSettingsControls &Controls() const { return FSettings.Controls; }
    TTillSettingsControls &Controls() { return FSettings.Controls; }

    QString GetReceiptLine(TReceiptLines Line) const { return FSettings.GetReceiptLine(Line); }
    // The text of a template memo.
    const QString &Memo(TTemplateMemo M) const { return Controls().Memo(M); }
    db::Query &qryStandorte() { return FSettings.qryStandorte(); }

    // "Abbrechen" and Esc: the controls' values go back (RestoreControls), the dialog closes with the result Abort.
    void reject() override;
    void done(int Result) override;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void BuildPages();
    QWidget *BuildGeneralPage();
    QWidget *BuildGeneral2Page();
    QWidget *BuildEanPage();
    QWidget *BuildTouchPage();
    QWidget *BuildDisplayPage();
    QWidget *BuildPrintPage();
    QWidget *BuildReceiptPage();
    QWidget *BuildLayoutPage();
    QWidget *BuildLayoutDetailPage();
    QWidget *BuildProtocolPage();
    QWidget *BuildPadPage(TKIVOPadKind Kind);
    QWidget *BuildLocationPage();
    QWidget *BuildCompanyPage();
    QPlainTextEdit *AddMemo(TTemplateMemo M);
    // Shows the controls' values in the widgets.
    void LoadWidgets();
    void UpdatePreview(TKIVOPadKind Kind);
    void ShowError(const QString &Text);
    bool AskDelete();
    void RememberControls();

    TTillSettings FSettings;
    TKIVOClients &FClients;
    IKIVOShortCutTarget *FShortCutTarget = nullptr;
    TDM1 *FDM = nullptr;
    IKIVOSettingsDialogs *FDialogs = nullptr;
    bool FPagesBuilt = false;
    bool FLoading = false;
    // the state last loaded or saved
    std::unique_ptr<TTillSettingsControls> FKept;
    qint32 FKeptDiscountTradeGroup = 0;
    std::vector<std::function<void()>> FLoaders;
    std::unique_ptr<TKIVOQuickAccessQuery> FqryTouchArticle, FqryTradeGroups;
    std::vector<std::unique_ptr<TSettingsFieldBinder>> FBinders;
    std::unique_ptr<TfrmTradeGroups> FfrmTradeGroups;
    QDialog *FPreview = nullptr;
};

} // namespace kivo
