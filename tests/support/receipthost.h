#pragma once
// The receipt renderer's host for tests and benchmarks: the tenant object on the test database, a settings object
// with the default templates and fixed receipt lines (till 1), the printer driver "EPSON" of
// tests/output/receipts/common.sql, the VAT table of the tenant and a task dialog that records what it shows.

#include "core/idialogs.h"
#include "core/kivoclients.h"
#include "core/tillsettings.h"
#include "output/defaulttemplates.h"
#include "output/kivoreceipt.h"

#include <QStringList>

namespace kivo::test {

// The folder of the receipt cases (common.sql and one folder per case).
inline QString ReceiptCasesDir()
{
    return QStringLiteral(KIVO_SOURCE_DIR "/tests/output/receipts");
}

class NoSettingsHost : public ITillSettingsHost
{
public:
    QString FiscalCountry() const override { return QStringLiteral("DE"); }
    bool CheckCollectRecord() override { return false; }
    qint32 LieferartId() const override { return 0; }
    void SetLieferartId(qint32) override {}
    QList<TKIVOComboItem> DeliveryMethods() override { return {}; }
    void SetPaymentCaptions(bool) override {}
    void Terminate() override {}
    QStringList PrinterNames() override { return {}; }
};

class RecordingDialog : public IKIVOTaskDialog
{
public:
    QStringList errors, warnings;
    void Info(const QString &) override {}
    void Warning(const QString &c) override { warnings << c; }
    void Error(const QString &c) override { errors << c; }
    int Question(const QString &) override { return 7; }
    int QuestionCancel(const QString &) override { return 2; }
    int ErrorQuestion(const QString &) override { return 7; }
    int WarningAsk(const QString &) override { return 7; }
};

class ReceiptHost : public IKIVOReceiptHost
{
public:
    explicit ReceiptHost(TKIVOClients &c) : clients(c), settings(c, settingsHost)
    {
        for (size_t i = 0; i < DefaultTemplates.size(); ++i)
            settings.Controls.Memos[i] = QString::fromUtf8(DefaultTemplates[i].Text);
        const char *lines[] = {"Muster-Markt Berlin",
                               "Hauptstraße 1",
                               "10115 Berlin",
                               "Danke für Ihren Besuch",
                               "",
                               "",
                               "",
                               "",
                               "",
                               "",
                               ""};
        for (size_t i = 0; i < 11; ++i)
            settings.Controls.grdReceipt[i].Value = QString::fromUtf8(lines[i]);
        settings.CashRegisterNumber = QStringLiteral("1");
        settings.SetTSEKKasseSeriennummer(QStringLiteral("KASSE-0001"));
        driver = LoadPrinterDriver(clients, QStringLiteral("EPSON"));
    }
    TKIVOClients &Clients() override { return clients; }
    const TTillSettings &Settings() override { return settings; }
    const TPrinterDriver &PrintDriver() override { return driver; }
    double VatRate(qint32 TaxCode) override
    {
        return TaxCode >= 0 && TaxCode <= 3 ? clients.Settings.VatTable[size_t(TaxCode)] : 0.0;
    }
    IKIVOTaskDialog *Dialog() override { return &dialog; }

    TKIVOClients &clients;
    NoSettingsHost settingsHost;
    TTillSettings settings;
    TPrinterDriver driver;
    RecordingDialog dialog;
};

} // namespace kivo::test
