#pragma once
// What the sales window calls of its own later parts: the customer of the receipt, parking and paying, the lock
// and tenant change, variants, the RKSV card, the TSE set-up dialog and the rights of the window's commands.
// TfrmMain holds one object of this interface; TSalesCommands is the window's own implementation of the steps that
// exist so far (the others tell the cashier that the command is not part of this build). Tests replace it.

#include <QString>

namespace kivo {

class TfrmMain;

class ISalesCommands
{
public:
    virtual ~ISalesCommands() = default;

    // Customer of the receipt: the header's customer (-2 cash sale).
    virtual void SetAddress(qint32 AddressId) = 0;
    // Opens the address book to choose a customer.
    virtual void SelectCustomer() = 0;
    // REC_ID of the customer with that customer number, -1 when none.
    virtual qint32 GetCustomerIdByNumber(const QString &Number) = 0;
    // RKSV collect receipt after a signature outage.
    virtual void MakeCollectReceipt() = 0;
    // The tenant and user change (Pause).
    virtual void miChangeClientClick() = 0;
    // The variant dialog: the chosen variant's article id, 0 or less when none.
    virtual qint32 ShowVariants(qint32 ArticleId, qint32 PriceLevel, bool Gross) = 0;
    // After the window was shown: the rights of its commands, the RKSV registration.
    virtual void ApplyRights() = 0;
    virtual void CheckRKSVRegistration() = 0;
    // The TSE set-up dialog, modal (Erstpruefung: the start-up check found no TSE set up for the till; the dialog
    // opens on its check page).
    virtual void ShowTSESetup(bool Erstpruefung) = 0;
    // Parks the current receipt (AUTOBONPARKEN at closing).
    virtual void ParkReceipt() = 0;
    // The parked-receipt counts in the status bar.
    virtual void UpdateParkedReceiptText() = 0;
    virtual void ShowInvoiceInfo(qint32 Quelle) = 0;
    // The till settings dialog (right 10925) and the list of parked receipts.
    virtual void miRegisterSettingsClick() {}
    virtual void ShowParkedReceipts() {}
};

// The window's own implementation: the customer commands are the window's own (frmmain_customer.cpp), the
// parked receipts and the variant chooser are in frmmain_tilldialogs.cpp; the commands not in this build say so.
class TSalesCommands : public ISalesCommands
{
public:
    explicit TSalesCommands(TfrmMain &Main) : FMain(Main) {}
    void SetAddress(qint32 AddressId) override;
    void SelectCustomer() override;
    qint32 GetCustomerIdByNumber(const QString &Number) override;
    void MakeCollectReceipt() override;
    void miChangeClientClick() override;
    qint32 ShowVariants(qint32 ArticleId, qint32 PriceLevel, bool Gross) override;
    void ApplyRights() override {}
    void CheckRKSVRegistration() override;
    void ShowTSESetup(bool Erstpruefung) override;
    void ParkReceipt() override;
    void UpdateParkedReceiptText() override;
    void ShowInvoiceInfo(qint32 Quelle) override;
    void miRegisterSettingsClick() override;
    void ShowParkedReceipts() override;

private:
    void NotInThisBuild(const QString &What);
    TfrmMain &FMain;
};

} // namespace kivo
