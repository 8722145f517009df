#pragma once
// What the sales window's benchmarks share: articles of their own EAN-13 barcodes and the window started on the
// benchmark tenant (workstation "Bench", user "chef").
#include "core/dm1.h"
#include "core/kivoclients.h"
#include "sales/frmmain.h"
#include "tests/support/testdb.h"

#include <QString>

#include <cstdio>

namespace kivo::test {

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
