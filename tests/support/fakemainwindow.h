#pragma once
// A sales window for tests of the code below it: keeps the state it is given and records every call.

#include "core/ikivomainwindow.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

namespace kivo::test {

class FakeMainWindow : public IKIVOMainWindow
{
public:
    // One line per call, such as "LockUnlock(true)", "TSEStatus(<text>)", "SendPrintFile(0)".
    QStringList calls;

    bool ageRestriction = false;
    bool isInvoice = false;
    bool isCancelReceipt = false;
    bool suppliesItem = false;
    bool spareItem = false;
    bool variantItem = false;
    bool fromBtn = false;
    QString input;
    QString customerText;
    QString tseStatus;
    QStringList infos;
    QHash<TMainControl, bool> enabled; // only controls that were set
    QHash<TMainControl, bool> visible; // ControlVisible answers true for controls never set
    QHash<TMainControl, QString> texts;

    void LockUnlock(bool IsInvoice) override
    {
        isInvoice = IsInvoice;
        calls << QStringLiteral("LockUnlock(%1)").arg(flag(IsInvoice));
    }
    void UpdatePosButton() override { calls << QStringLiteral("UpdatePosButton()"); }
    void SetIsCancelReceipt(bool Value) override
    {
        isCancelReceipt = Value;
        calls << QStringLiteral("SetIsCancelReceipt(%1)").arg(flag(Value));
    }
    void btnDeleteLastItemClick() override { calls << QStringLiteral("btnDeleteLastItemClick(%1)").arg(input); }
    void CancelSerialNumberLine() override { calls << QStringLiteral("CancelSerialNumberLine(%1)").arg(input); }
    void TSEStatus(const QString &Value) override
    {
        tseStatus = Value;
        calls << QStringLiteral("TSEStatus(%1)").arg(Value);
    }
    void SendPrintFile(int Kind) override { calls << QStringLiteral("SendPrintFile(%1)").arg(Kind); }

    bool AgeRestriction() const override { return ageRestriction; }
    void SetAgeRestriction(bool Value) override { ageRestriction = Value; }
    bool IsInvoice() const override { return isInvoice; }
    bool SuppliesItem() const override { return suppliesItem; }
    bool SpareItem() const override { return spareItem; }
    bool VariantItem() const override { return variantItem; }
    bool FromBtn() const override { return fromBtn; }
    void SetFromBtn(bool Value) override { fromBtn = Value; }

    void SetControlEnabled(TMainControl Control, bool Enabled) override { enabled[Control] = Enabled; }
    bool ControlVisible(TMainControl Control) const override { return visible.value(Control, true); }
    void SetControlVisible(TMainControl Control, bool Visible) override { visible[Control] = Visible; }
    void SetControlText(TMainControl Control, const QString &Text) override { texts[Control] = Text; }
    QString InputText() const override { return input; }
    void ClearInput() override
    {
        input.clear();
        calls << QStringLiteral("ClearInput()");
    }
    void SetCustomerText(const QString &Text) override { customerText = Text; }
    void ShowInfo(const QString &Text) override { infos << Text; }

    // ---- current receipt datasets
    TTillSettings *settings = nullptr;
    TKIVOArticle *article = nullptr;
    qint32 serialNumberCountReturn = 0;
    // Plays the cashier in the serial-number dialogs; without it a dialog is given up at once.
    std::function<bool(bool Return, const TSerialNumberRequest &Request)> serialNumberDialog;
    TTillSettings *frmSettings() override { return settings; }
    TKIVOArticle *Article() override { return article; }
    void SetSerialNumberCountReturn(qint32 Value) override { serialNumberCountReturn = Value; }
    bool ShowSerialNumberDialog(bool Return, const TSerialNumberRequest &Request) override
    {
        calls << QStringLiteral("ShowSerialNumberDialog(%1,%2)").arg(flag(Return)).arg(Request.SerialNumberCount);
        return serialNumberDialog ? serialNumberDialog(Return, Request) : false;
    }

private:
    static QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
};

} // namespace kivo::test
