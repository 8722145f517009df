#pragma once
// What the data-module and booking fixtures share: readable QString failures, the settings host of a till in
// Germany, a suite's own folders for documents and application data, and till 1 ("KASSE1") set up with its
// software TSE at drive D (client "KASSE1M1").

#include "core/tillsettings.h"
#include "tests/support/tserig.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

QT_BEGIN_NAMESPACE
// Readable QString failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace kivo::test {

class SettingsHost : public ITillSettingsHost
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

// A temporary folder for the suite, which the common documents, the application data and the user's data point
// into; the installation's settings are the program's own unless the run names others. The caller deletes it.
inline QTemporaryDir *makeSuiteFolders()
{
    auto *dirs = new QTemporaryDir;
    qputenv("KIVO_COMMON_DOCUMENTS", (dirs->path() + QStringLiteral("/documents")).toUtf8());
    qputenv("KIVO_COMMON_APPDATA", (dirs->path() + QStringLiteral("/appdata")).toUtf8());
    qputenv("XDG_DATA_HOME", (dirs->path() + QStringLiteral("/local")).toUtf8());
    if (qEnvironmentVariableIsEmpty("KIVO_INSTALL_SETTINGS"))
        qputenv("KIVO_INSTALL_SETTINGS", KIVO_SOURCE_DIR "/app/kivotill.ini");
    return dirs;
}

// Till 1 with the TSE at drive D for client "KASSE1M1"; call it under ASSERT_NO_FATAL_FAILURE.
inline void setUpTillOne(TTillSettings &settings)
{
    settings.CashRegisterNumber = QStringLiteral("1");
    settings.CashRegisterMainKey = QStringLiteral("KASSE1");
    settings.SetUseTSE(true);
    settings.SetTSETimePin(QString::fromLatin1(kTseTimePin));
    ASSERT_TRUE(settings.SetTSEMount(QStringLiteral("D")));
    ASSERT_TRUE(settings.SetTSEClientId(QStringLiteral("KASSE1M1")));
}

} // namespace kivo::test
