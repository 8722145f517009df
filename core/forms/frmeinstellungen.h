#pragma once
// TfrmEinstellungen: the settings dialog of the till and, as the sales window's frmSettings, the one holder of the
// till's settings for the whole run. The settings themselves live in the non-visual TTillSettings it owns
// (Settings()); this class adds what belongs to the window: its caption, the shortcuts it hands to the sales
// window at creation, the save action, and the states of its controls by the controls' names for the code that
// reads them directly.
//
// The dialog's pages are built on top of this class; they keep Settings().Controls current while they are shown.

#include "core/tillsettings.h"

#include <QDialog>

namespace kivo {

// Where the shortcuts of the sales window go: the menu item gets the key combination, the button (when one is
// named) shows Note() as its note line.
class IKIVOShortCutTarget
{
public:
    virtual ~IKIVOShortCutTarget() = default;
    virtual void ApplyShortCut(const TShortCutItem &Item) = 0;
};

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

    // Saves the dialog's state and closes it with OK; a refused write shows its error and keeps the dialog open.
    void btnSaveClick();

    // Identity, as the other parts name it.
    const QString &CashRegisterNumber() const { return FSettings.CashRegisterNumber; }
    const QString &CashRegisterMainKey() const { return FSettings.CashRegisterMainKey; }
    const QString &Guid() const { return FSettings.Guid; }
    void SetGuid(const QString &Value) { FSettings.Guid = Value; }
    bool SetCashRegisterNumber() { return FSettings.SetCashRegisterNumber(); }

    // ---- controls read as settings -------------------------------------------------------------------------------
    const TTillSettingsControls &Controls() const { return FSettings.Controls; }
    TTillSettingsControls &Controls() { return FSettings.Controls; }

    bool cbUseReceiptPrinter() const { return Controls().cbUseReceiptPrinter; }
    QString cboPrinterTypeText() const { return Controls().cboPrinterType.Text; }
    QString cboPrinterTypeSelected() const { return Controls().cboPrinterType.Selected(); }
    const QString &edPrinterSettings() const { return Controls().edPrinterSettings; }
    QString cboPrinterPortText() const { return Controls().cboPrinterPort.Text; }
    bool cbUseDisplay() const { return Controls().cbUseDisplay; }
    QString cboDisplayTypeText() const { return Controls().cboDisplayType.Text; }
    QString cboDisplayPortText() const { return Controls().cboDisplayPort.Text; }
    const QString &edDisplaySettings() const { return Controls().edDisplaySettings; }
    bool cbPrinterUseDisplay() const { return Controls().cbPrinterUseDisplay; }
    bool cbShowCursor() const { return Controls().cbShowCursor; }
    bool cbFullscreen() const { return Controls().cbFullscreen; }
    int cbDeckungsbetragIndex() const { return Controls().cbDeckungsbetrag.ItemIndex; }
    int seNumberOfCopies() const { return Controls().seNumberOfCopies; }
    bool cbPrintDirectly() const { return Controls().cbPrintDirectly; }
    bool cbOeffneLade() const { return Controls().cbOeffneLade; }
    bool cbLadeVorhanden() const { return Controls().cbLadeVorhanden; }
    bool cbPrintProtocolOnReceipt() const { return Controls().cbPrintProtocolOnReceipt; }
    QString cboProtocolPrinterTypeText() const { return Controls().cboProtocolPrinterType.Text; }
    int seNumberOfProtocolCopies() const { return Controls().seNumberOfProtocolCopies; }
    bool cbPrintAccounting() const { return Controls().cbPrintAccounting; }
    QString cboPrintFormText() const { return Controls().cboPrintForm.Text; }
    QString cbPrintStornoFormText() const { return Controls().cbPrintStornoForm.Text; }
    QString cbPrintPayFormText() const { return Controls().cbPrintPayForm.Text; }
    bool cbUseMagazineScan() const { return Controls().cbUseMagazineScan; }
    bool cbSumDuplicate() const { return Controls().cbSumDuplicate; }
    bool cbOnlyNormalArticle() const { return Controls().cbOnlyNormalArticle; }
    bool cbWeightSumDuplicate() const { return Controls().cbWeightSumDuplicate; }
    int cboCheckStockIndex() const { return Controls().cboCheckStock.ItemIndex; }
    int cboPriceLevelIndex() const { return Controls().cboPriceLevel.ItemIndex; }
    const QString &edDiscounttext() const { return Controls().edDiscounttext; }
    bool cbUseManualCashCheck() const { return Controls().cbUseManualCashCheck; }
    int rgPaymentIndex() const { return Controls().rgPayment.ItemIndex; }
    int rgSoundIndex() const { return Controls().rgSound.ItemIndex; }
    int rgDiscountIndex() const { return Controls().rgDiscount.ItemIndex; }
    double edPrintCustomerAtSumOf() const { return Controls().edPrintCustomerAtSumOf; }
    QString GetReceiptLine(TReceiptLines Line) const { return FSettings.GetReceiptLine(Line); }
    // The text of a template memo.
    const QString &Memo(TTemplateMemo M) const { return Controls().Memo(M); }
    db::Query &qryStandorte() { return FSettings.qryStandorte(); }

private:
    TTillSettings FSettings;
    IKIVOShortCutTarget *FShortCutTarget = nullptr;
};

} // namespace kivo
