#pragma once
// What the sales window's benchmarks share: the benchmark tenant with till 1 registered for the workstation,
// articles of their own EAN-13 barcodes and the window started on the tenant (workstation "Bench", user "chef").
#include "core/dm1.h"
#include "core/kivoclients.h"
#include "core/kivolocalregistry.h"
#include "sales/frmmain.h"
#include "tests/support/tenantconfig.h"
#include "tests/support/testdb.h"
#include "tests/support/tserig.h"

#include <QString>
#include <QTemporaryDir>

#include <cstdio>

namespace kivo::test {

// A fresh tenant "Bench" in folders of its own: database Name, the software TSE at drive D for client "KASSE1M1",
// till 1 registered for this workstation with price level 1 and location 1. Ok is false (with a message) when the
// tenant could not be written.
struct BenchSalesTenant
{
    explicit BenchSalesTenant(const QString &Name) : db((setFolders(dir), Name))
    {
        ok = writeTenantConfig(dir.path() + QStringLiteral("/local"), db, QStringLiteral("Bench"));
        if (!ok) {
            std::fprintf(stderr, "the tenant configuration could not be written\n");
            return;
        }
        tse.make(QStringLiteral("D"), {QStringLiteral("KASSE1M1")});
        const QString guid = QStringLiteral("{BEBEBEBE-2222-3333-4444-555555555555}");
        db.exec(QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, VAL_CHAR, VAL_INT, VAL_TYP) VALUES "
                               "('KASSE\\\\REGISTRIERT', '1', '%1', 1, 3), ('KASSE1', 'TSE_MOUNT', 'D', NULL, 1), "
                               "('KASSE1', 'TSE_CLIENTID', 'KASSE1M1', NULL, 1), ('KASSE1', 'PREISEBENE', NULL, 1, 3), "
                               "('KASSE1', 'KASSENSTANDORT', NULL, 1, 3)")
                    .arg(guid));
        TKIVOLocalRegistry().Write(QStringLiteral("POS_GUID"), QStringLiteral("Bench"), guid);
    }

    QTemporaryDir dir;
    TestDatabase db;
    TseRig tse;
    bool ok = false;

private:
    static const QTemporaryDir &setFolders(const QTemporaryDir &d)
    {
        qputenv("KIVO_COMMON_DOCUMENTS", (d.path() + QStringLiteral("/documents")).toLocal8Bit());
        qputenv("KIVO_COMMON_APPDATA", (d.path() + QStringLiteral("/appdata")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", (d.path() + QStringLiteral("/local")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (d.path() + QStringLiteral("/config")).toLocal8Bit());
        if (qEnvironmentVariableIsEmpty("KIVO_INSTALL_SETTINGS"))
            qputenv("KIVO_INSTALL_SETTINGS", KIVO_SOURCE_DIR "/app/kivotill.ini");
        return d;
    }
};

// The n-th benchmark barcode: 12 digits and the EAN-13 check digit.
inline QString benchBarcode(int n)
{
    const QString body = QStringLiteral("40012345%1").arg(n, 4, 10, QChar(u'0'));
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (body.at(i).unicode() - u'0') * (i % 2 ? 3 : 1);
    return body + QString::number((10 - sum % 10) % 10);
}

// Count articles, copies of article 1 with article numbers 300001.. and the benchmark barcodes, each with Stock.
inline void insertBarcodeArticles(TestDatabase &db, int count, int stock)
{
    for (int n = 1; n <= count; ++n)
        db.exec(
            QStringLiteral("INSERT INTO ARTIKEL (ARTIKELTYP, ARTNUM, MATCHCODE, BARCODE, WARENGRUPPE, KURZNAME, "
                           "KAS_NAME, LANGNAME, ME_ID, EK_PREIS, VK1, VK1B, VK2, VK2B, VK3, VK3B, VK4, VK4B, VK5, "
                           "VK5B, STEUER_CODE, MENGE_AKT) SELECT ARTIKELTYP, '%1', MATCHCODE, '%2', WARENGRUPPE, "
                           "KURZNAME, CONCAT('Artikel ', '%1'), LANGNAME, ME_ID, EK_PREIS, VK1, VK1B, VK2, VK2B, VK3, "
                           "VK3B, VK4, VK4B, VK5, VK5B, STEUER_CODE, %3 FROM ARTIKEL WHERE REC_ID=1")
                .arg(300000 + n)
                .arg(benchBarcode(n))
                .arg(stock));
}

// Logs "chef" in on the tenant "Bench" and creates the window; false (with a message) when it did not start.
inline bool startBenchWindow(TDM1 &dm, TfrmMain &win)
{
    win.Login = [&dm](bool, QString &client) {
        client = QStringLiteral("Bench");
        return dm.Clients->SetConnect(0) && dm.Clients->Connect() &&
               dm.Clients->Login(QStringLiteral("chef"), QStringLiteral("chef"), false);
    };
    win.FormCreate();
    if (dm.InClose()) {
        std::fprintf(stderr, "the sales window did not start\n");
        return false;
    }
    return true;
}

} // namespace kivo::test
