// Benchmark of the software TSE through the TSE layer, and of the TSE_LOG row writes. Not a test: it prints its
// figures.
//
// Floor: one bare OpenSSL signature (ECDSA on brainpoolP384r1 with SHA-384, the TSE's algorithm) over data of the
// size of a finish's log message, plus writing a file of that size durably (a temporary file, fdatasync, rename,
// fsync of the folder).
// Frames, as the data module runs them for one transaction (without the database):
//   start:  WormStore (worm_init, info_new, info_read), the state checks, transaction_start with the response
//           getters, info_read with the serial number, worm_cleanup and info_free;
//   finish: the same with transaction_finish and its process data, the signature algorithm, the public key and
//           the log-time format.
// Target: each frame within 3x the floor measured in the same run.
// TSE_LOG: one start row and one end row written by TDM1::InsertTSELog (insert, chain lock, chain value, HASHSUM
// update, commit) on the private test server (KIVO_TEST_DB_HOST/PORT/USER/PASSWORD); skipped without one.
//
//   bench_tse [iterations]        (default 300)
#include "core/dm1.h"
#include "core/tillsettings.h"
#include "tests/support/testdb.h"
#include "tests/support/tserig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <openssl/ec.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

using namespace kivo;

namespace {

struct Figures
{
    double median = 0, mean = 0, p90 = 0; // milliseconds
};

Figures measure(int n, const std::function<void()> &f)
{
    std::vector<double> t;
    t.reserve(size_t(n));
    for (int i = 0; i < 5; ++i)
        f(); // warm up
    for (int i = 0; i < n; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        t.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(t.begin(), t.end());
    Figures r;
    r.median = t[t.size() / 2];
    r.p90 = t[t.size() * 9 / 10];
    for (double v : t)
        r.mean += v;
    r.mean /= double(t.size());
    return r;
}

void print(const char *name, const Figures &f)
{
    std::printf("%-34s median %8.3f ms   mean %8.3f ms   p90 %8.3f ms\n", name, f.median, f.mean, f.p90);
}

bool writeDurably(const std::string &path, const std::vector<unsigned char> &data)
{
    const std::string tmp = path + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, data.data(), data.size()) == ssize_t(data.size()) && ::fdatasync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0)
        return false;
    const int dir = ::open(path.substr(0, path.rfind('/')).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = dir >= 0 && ::fsync(dir) == 0;
    if (dir >= 0)
        ::close(dir);
    return synced;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kivo.core.info=false"));
    const int n = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    QTemporaryDir dirs;
    qputenv("KIVO_COMMON_DOCUMENTS", (dirs.path() + QStringLiteral("/documents")).toUtf8());
    qputenv("KIVO_COMMON_APPDATA", (dirs.path() + QStringLiteral("/appdata")).toUtf8());
    qputenv("XDG_DATA_HOME", (dirs.path() + QStringLiteral("/local")).toUtf8());
    if (qEnvironmentVariableIsEmpty("KIVO_INSTALL_SETTINGS"))
        qputenv("KIVO_INSTALL_SETTINGS", KIVO_SOURCE_DIR "/app/kivotill.ini");

    test::TseRig rig;
    rig.make(QStringLiteral("D"), {QStringLiteral("KASSE1M1")});
    const QByteArray client = QByteArrayLiteral("KASSE1M1");
    const QString processData = QStringLiteral("Beleg^11.90_5.35_0.00_0.00_0.00^17.25:Bar");

    // ---- floor ----
    EVP_PKEY *key = EVP_EC_gen("brainpoolP384r1");
    // a finish's log message: about 200 bytes to sign, about 300 written
    const std::vector<unsigned char> tbs(200, 0x5A);
    const std::vector<unsigned char> message(300, 0xA5);
    const std::string floorFile = (dirs.path() + QStringLiteral("/floor.log")).toStdString();
    const Figures floor = measure(n, [&] {
        EVP_MD_CTX *md = EVP_MD_CTX_new();
        unsigned char sig[128];
        size_t len = sizeof sig;
        if (EVP_DigestSignInit(md, nullptr, EVP_sha384(), nullptr, key) != 1 ||
            EVP_DigestSign(md, sig, &len, tbs.data(), tbs.size()) != 1)
            std::abort();
        EVP_MD_CTX_free(md);
        if (!writeDurably(floorFile, message))
            std::abort();
    });
    EVP_PKEY_free(key);

    // ---- frames ----
    std::vector<quint64> open;
    const Figures start = measure(n, [&] {
        WormStore store(QStringLiteral("D"));
        WormInfo &info = store.info();
        if (!info.isInitialized() || !info.hasPassedSelftest() || !info.hasValidTime())
            std::abort();
        const TransactionResult r = store.transaction_start(client, QByteArrayLiteral("Kassenbeleg-V1"));
        open.push_back(quint64(r.transactionNumber));
        (void)store.info().tseSerialNumber();
    });
    size_t next = 0;
    const Figures finish = measure(n, [&] {
        WormStore store(QStringLiteral("D"));
        WormInfo &info = store.info();
        if (!info.isInitialized() || !info.hasPassedSelftest() || !info.hasValidTime())
            std::abort();
        const quint64 nr = open.at(next++);
        (void)store.transaction_finish(client, nr, processData, QByteArrayLiteral("Kassenbeleg-V1"));
        WormInfo &after = store.info();
        (void)after.tseSerialNumber();
        (void)WormStore::signatureAlgorithm();
        (void)after.tsePublicKey();
        (void)WormStore::logTimeFormat();
    });

    std::printf("software TSE: ECDSA (ecdsa-plain-SHA384) on brainpoolP384r1, %d calls each\n", n);
    print("floor (signature + log file)", floor);
    print("start through the layer frame", start);
    print("finish through the layer frame", finish);
    const double rs = start.median / floor.median, rf = finish.median / floor.median;
    std::printf("ratio start/floor %.2f, finish/floor %.2f (median; target <= 3): %s\n", rs, rf,
                rs <= 3 && rf <= 3 ? "met" : "NOT met");

    // ---- TSE_LOG rows ----
    try {
        test::TestDatabase tenant(QStringLiteral("benchtse"));
        TDM1 dm;
        dm.Connection.SetParams(tenant.connectParams());
        dm.Connection.Connect();
        dm.Clients->Settings.ActiveUserName = QStringLiteral("Anna Schmidt");
        struct Host : ITillSettingsHost
        {
            QString FiscalCountry() const override { return QStringLiteral("DE"); }
            bool CheckCollectRecord() override { return false; }
            qint32 LieferartId() const override { return 0; }
            void SetLieferartId(qint32) override {}
            QList<TKIVOComboItem> DeliveryMethods() override { return {}; }
            void SetPaymentCaptions(bool) override {}
            void Terminate() override {}
            QStringList PrinterNames() override { return {}; }
        } host;
        TTillSettings settings(*dm.Clients, host);
        settings.CashRegisterNumber = QStringLiteral("1");
        settings.CashRegisterMainKey = QStringLiteral("KASSE1");
        settings.SetUseTSE(true);
        settings.SetTSETimePin(QString::fromLatin1(test::kTseTimePin));
        settings.SetTSEMount(QStringLiteral("D"));
        settings.SetTSEClientId(QStringLiteral("KASSE1M1"));
        dm.frmSettings = &settings;

        TTSELogData row;
        row.JournalID = 1;
        row.Quelle = 32;
        row.TransData.TransNr = 1;
        row.LogTime = 1767225600;
        row.TSEId = 1;
        row.Seriennummer = QString(64, u'A');
        const Figures startRow = measure(n, [&] {
            row.TSETyp = ctStart;
            dm.InsertTSELog(row);
        });
        row.TSETyp = ctEnde;
        row.ProcessType = QStringLiteral("Kassenbeleg-V1");
        row.ProcessData = processData;
        row.Signatur = QString(192, u'B');
        row.PublicKey = QString(194, u'C');
        const Figures endRow = measure(n, [&] { dm.InsertTSELog(row); });
        int journal = 1000;
        TTSEProzessDaten daten;
        daten.MwStSatz = {0, 19, 7, 0};
        daten.Brutto = {0, 11.90, 5.35, 0, 17.25};
        const Figures whole = measure(n, [&] {
            ++journal;
            dm.StartTransaction(32, journal);
            dm.FinishTransaction(journal, 32, 1, daten, QString(), ptBeleg, -1);
        });
        print("TSE_LOG start row", startRow);
        print("TSE_LOG end row", endRow);
        print("start + finish with their rows", whole);
    } catch (const std::exception &e) {
        std::printf("TSE_LOG rows skipped (no test server): %s\n", e.what());
    }
    return 0;
}
