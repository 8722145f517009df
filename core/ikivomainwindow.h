#pragma once
// What the data module, the booking engine and the receipt output need of the sales window. The sales window
// implements this interface; the code below it never includes a widget of the sales screen, and tests fake it.
//
// Not part of this interface yet: the printer and display driver records, the shared image list, the shortcut
// targets and the article dialog; each is added here by the code that brings its type.

#include <QString>

namespace kivo {

class TKIVOArticle;
class TTillSettings;

// Controls of the sales window whose enabled state, visibility or text the code below it sets.
enum class TMainControl {
    edInput,
    btnDeleteLastItem,
    btnPay,
    miFinishReceipt,
    miFinishInvoice,
    miDeleteLastPosition,
    btnBonAbbruch,
    btnParkReceipt,
    miParkReceipt,
    btnSuppliesItem,
    miSuppliesItem,
    btnSpareItem,
    miSpareItem,
    btnVariantItem,
    miVariantItem,
    btnAmountPlus,
    btnAmmountMinus,
    btnChangeQuantity,
    btnChangeDescription,
    btnChangePrice,
    btnChangeDiscount,
    miChangeDescription,
    miChangePrice,
    miChangeVat,
    miChangeDiscount,
    lblHash,
    btnCancelReceipt,
    btnCopyReceipt,
    btnJournalPrintPreview,
    btnPrintJournalReceipt,
    btnArtInfo,
    miArtInfo,
    btnPaket,
    Paketsuchen1,
};

// Kinds of receipt file for SendPrintFile.
enum TPrintFileKind { pfReceipt = 0, pfProtocol = 1 };

class IKIVOMainWindow
{
public:
    virtual ~IKIVOMainWindow() = default;

    // Invoice mode: IsInvoice true (the till holds a booked document) disables the line-editing controls; stored
    // as the state IsInvoice. Called when the receipt header opens with QUELLE 3 to 5 (true) or otherwise (false).
    virtual void LockUnlock(bool IsInvoice) = 0;
    // Enables the line up/down buttons from the current line of the line dataset (after each scroll).
    virtual void UpdatePosButton() = 0;
    // Whether the receipt selected in the journal is a cancelling receipt.
    virtual void SetIsCancelReceipt(bool Value) = 0;
    // The line-cancel action: with the input field empty, cancels the current line of the current receipt.
    virtual void btnDeleteLastItemClick() = 0;
    // Cancels the current line, which could not get its serial numbers, whatever the cashier's right to cancel
    // lines: such a line never stays on the receipt.
    virtual void CancelSerialNumberLine() = 0;
    // Shows the text (FONT markup with a colour) in the TSE field of the status bar.
    virtual void TSEStatus(const QString &Value) = 0;
    // Sends "BON_"/"PROTO_" + till number + ".TMP" to the receipt printer as often as the copies setting says.
    virtual void SendPrintFile(int Kind) = 0;

    // State of the sales screen.
    virtual bool AgeRestriction() const = 0; // the cashier confirmed the age restriction of this receipt
    virtual void SetAgeRestriction(bool Value) = 0;
    virtual bool IsInvoice() const = 0;    // invoice mode, set by LockUnlock
    virtual bool SuppliesItem() const = 0; // the screen offers accessories
    virtual bool SpareItem() const = 0;    // ... spare parts
    virtual bool VariantItem() const = 0;  // ... variants
    virtual bool FromBtn() const = 0;      // the line being posted came from a touch article button
    virtual void SetFromBtn(bool Value) = 0;

    // Controls.
    virtual void SetControlEnabled(TMainControl Control, bool Enabled) = 0;
    virtual bool ControlVisible(TMainControl Control) const = 0;
    virtual void SetControlVisible(TMainControl Control, bool Visible) = 0;
    virtual void SetControlText(TMainControl Control, const QString &Text) = 0; // captions, lblHash
    virtual QString InputText() const = 0;                                      // edInput
    virtual void ClearInput() = 0;                                              // empties edInput
    virtual void SetCustomerText(const QString &Text) = 0;                      // lblCustomer
    virtual void ShowInfo(const QString &Text) = 0;                             // lblInfo: timed info line

    // ---- current receipt datasets ------------------------------------------------------------------------------
    // What the line events of the data module (dm1_receipt*.cpp) need of the sales window beyond the above.

    // The settings object frmSettings and the pricing object Article (not owned; nullptr until the window made
    // them). The line events need both as soon as the receipt has lines.
    virtual TTillSettings *frmSettings() = 0;
    virtual TKIVOArticle *Article() = 0;
    // How many serial numbers the cashier must give back in the serial-number dialog (below 1: none).
    virtual void SetSerialNumberCountReturn(qint32 Value) = 0;
    // Shows the serial-number dialog (Return false) or the dialog of returned serial numbers (Return true)
    // modally for one line, filled with the request; false when the cashier gave up (cancel, abort or close).
    struct TSerialNumberRequest
    {
        QString ArticleNumber; // lblArticleNumber
        QString Matchcode;     // lblMatchcode
        qint32 ArticleId = -1; // FArticleId
        qint32 JournalPosId = -1;
        qint32 JournalId = -1;
        qint32 SerialNumberCount = 0;
    };
    virtual bool ShowSerialNumberDialog(bool Return, const TSerialNumberRequest &Request) = 0;
};

} // namespace kivo
