#pragma once
// The till of the benchmarks that book: a fresh tenant database, the software TSE at drive D for client "KASSE1M1",
// and the data module logged in as "kasse" at till 1 in Germany, with its settings object.

#include "core/dm1.h"
#include "core/tillsettings.h"
#include "tests/support/testdb.h"
#include "tests/support/tillrig.h"
#include "tests/support/tserig.h"

#include <QDir>
#include <QSqlDatabase>

#include <memory>

namespace kivo::test {

struct BenchTill
{
    explicit BenchTill(const QString &name) : db(name)
    {
        // a TSE left by an earlier run would carry its counters over
        QDir(tse.folder(QStringLiteral("D"))).removeRecursively();
        tse.make(QStringLiteral("D"), {QStringLiteral("KASSE1M1")});
        dm = std::make_unique<TDM1>();
        dm->Connection.SetParams(db.connectParams());
        dm->Connection.Connect();
        dm->Clients->LoadBaseSettings();
        dm->Clients->Settings.ActiveUser = QStringLiteral("kasse");
        dm->Clients->Settings.ActiveUserName = QStringLiteral("Anna Schmidt");
        dm->Clients->Settings.ActiveUserId = 2;
        dm->SetFiscalCountry(QStringLiteral("DE"));
        settings = std::make_unique<TTillSettings>(*dm->Clients, host);
        setUpTillOne(*settings);
        dm->frmSettings = settings.get();
        DM1 = dm.get();
        fixture = db.connection();
    }
    ~BenchTill()
    {
        DM1 = nullptr;
        dm->frmSettings = nullptr;
        settings.reset();
        dm.reset();
    }
    BenchTill(const BenchTill &) = delete;
    BenchTill &operator=(const BenchTill &) = delete;

    TseRig tse;
    TestDatabase db;
    std::unique_ptr<TDM1> dm;
    SettingsHost host;
    std::unique_ptr<TTillSettings> settings;
    QSqlDatabase fixture;
};

} // namespace kivo::test
