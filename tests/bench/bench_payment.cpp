// Benchmark: from pressing "Buchen" in the payment dialog to the next empty receipt at the sales window, for
// receipts of 1, 10 and 50 lines, against the private server with the software TSE and a receipt printer on a
// pseudo-terminal (direct print, drawer after every sale). Not a test: it prints the figures.
//
// Each round scans the receipt's lines and opens the payment dialog with cash paid (not timed), then times
// btnApplyClick: the booking engine, the header's number and hash, the receipt file, the drawer pulse, the receipt
// sent to the printer and the reopening of the datasets. In the same run it measures the floor the target is
// stated in: the booking engine's own call (TKIVOKasse::BookReceipt on a receipt of the same lines, its TSE
// transaction started beforehand, as bench_booking times it) plus the receipt's output work alone (rendering the
// receipt file and sending it to the same printer). Target: ours within 1.5 x the engine's figure + the output.
//
//   bench_payment [rounds]        (default 20; KIVO_TEST_DB_* as for the tests; build RelWithDebInfo)
#include "core/dm1.h"
#include "core/kivoclients.h"
#include "core/kivolocalregistry.h"
#include "core/scrambler.h"
#include "fiscal/kivokasse.h"
#include "output/kivoreceipt.h"
#include "output/serial.h"
#include "sales/frmmain.h"
#include "sales/frmzahlung.h"
#include "tests/support/ptypair.h"
#include "tests/support/salesbench.h"
#include "tests/support/tenantconfig.h"
#include "tests/support/testdb.h"
#include "tests/support/tserig.h"
#include "ui/vexaedit.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kivo;
using namespace kivo::test;

namespace {

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// What the receipt renderer needs, for the floor's output work.
class OutputHost : public IKIVOReceiptHost
{
public:
    OutputHost(TDM1 &d, TfrmMain &w) : dm(d), win(w) {}
    TKIVOClients &Clients() override { return *dm.Clients; }
    const TTillSettings &Settings() override { return *win.frmSettings(); }
    const TPrinterDriver &PrintDriver() override { return win.PrintDriver(); }
    double VatRate(qint32 c) override { return c >= 0 && c < 4 ? dm.Clients->Settings.VatTable[size_t(c)] : 0; }
    IKIVOTaskDialog *Dialog() override { return nullptr; }
    TDM1 &dm;
    TfrmMain &win;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 20;

    QTemporaryDir dir;
    qputenv("KIVO_COMMON_DOCUMENTS", (dir.path() + QStringLiteral("/documents")).toLocal8Bit());
    qputenv("KIVO_COMMON_APPDATA", (dir.path() + QStringLiteral("/appdata")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/local")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("KIVO_INSTALL_SETTINGS"))
        qputenv("KIVO_INSTALL_SETTINGS", KIVO_SOURCE_DIR "/app/kivotill.ini");
    PtyPair printer(dir.path(), QStringLiteral("bon"));
    writePortMap(dir.filePath(QStringLiteral("ports.ini")), {{2, printer.nodeA()}});
    qputenv("KIVO_PORTS_MAP", dir.filePath(QStringLiteral("ports.ini")).toLocal8Bit());
    COMManager().RecheckPorts();

    TestDatabase db(QStringLiteral("benchpayment"));
    if (!test::writeTenantConfig(dir.path() + QStringLiteral("/local"), db, QStringLiteral("Bench")))
        return 1;
    TseRig tse;
    tse.make(QStringLiteral("D"), {QStringLiteral("KASSE1M1")});
    const QString guid = QStringLiteral("{BEBEBEBE-2222-3333-4444-555555555566}");
    db.exec(
        QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, VAL_CHAR, VAL_INT, VAL_TYP) VALUES "
                       "('KASSE\\\\REGISTRIERT', '1', '%1', 1, 3), ('KASSE1', 'TSE_MOUNT', 'D', NULL, 1), "
                       "('KASSE1', 'TSE_CLIENTID', 'KASSE1M1', NULL, 1), ('KASSE1', 'PREISEBENE', NULL, 1, 3), "
                       "('KASSE1', 'KASSENSTANDORT', NULL, 1, 3), ('KASSE1', 'BONDRUCKER', NULL, 1, 3), "
                       "('KASSE1', 'SOFORTDRUCK', NULL, 1, 3), ('KASSE1', 'DRUCKERTREIBER', 'EPSON', NULL, 1), "
                       "('KASSE1', 'DRUCKERPORT', 'COM2', NULL, 1), "
                       "('KASSE1', 'DRUCKERPORTPARA', '115200,8,N,1', NULL, 1), "
                       "('TREIBER\\\\BONDRUCKER\\\\EPSON', 'DEFAULT', 'Epson', NULL, 1), "
                       "('TREIBER\\\\BONDRUCKER\\\\EPSON', 'INIT', '\\\\x1B\\\\x40', NULL, 1), "
                       "('TREIBER\\\\BONDRUCKER\\\\EPSON', 'SCHUBLADE_AUF', '\\\\x1Bp\\\\x00\\\\x19\\\\xFA', NULL, 1)")
            .arg(guid));
    insertBarcodeArticles(db, 60, 100000);
    TKIVOLocalRegistry().Write(QStringLiteral("POS_GUID"), QStringLiteral("Bench"), guid);

    TDM1 dm;
    TfrmMain win(dm);
    if (!startBenchWindow(dm, win))
        return 1;
    win.show();
    QCoreApplication::processEvents();
    win.SetShowArticleForm(false);
    OutputHost outputHost(dm, win);

    std::printf("bench_payment: \"Buchen\" to the next empty receipt, %d rounds per receipt length\n", rounds);
    std::printf("%6s %12s %12s %12s %12s %10s %8s\n", "lines", "ours ms", "engine ms", "output ms", "target ms",
                "ratio", "met");
    bool allMet = true;
    for (int length : {1, 10, 50}) {
        std::vector<double> ours, engine, output;
        for (int r = 0; r < rounds + 2; ++r) {
            // ours: a receipt scanned at the window, cash paid in the dialog, then "Buchen"
            for (int i = 1; i <= length; ++i) {
                win.edInput->setText(benchBarcode(i));
                QTest::keyClick(win.edInput, Qt::Key_Return);
            }
            if (dm.qryItems.RecordCount() != length) {
                std::fprintf(stderr, "the receipt has %d lines, not %d\n", dm.qryItems.RecordCount(), length);
                return 1;
            }
            const qint32 receipt = dm.JournalID();
            TfrmZahlung *form = win.PaymentForm();
            form->SetPaymentChoice(TfrmZahlung::pcCash);
            form->show();
            form->FormShow();
            form->edPayed->SetFloatValue(10000);
            QElapsedTimer clock;
            clock.start();
            form->btnApplyClick();
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            form->done(QDialog::Accepted);
            if (!win.Gebucht() || dm.JournalID() == receipt || dm.qryItems.RecordCount() != 0) {
                std::fprintf(stderr, "the receipt was not booked\n");
                return 1;
            }
            printer.drainB(20);

            // the engine alone on a receipt of the same lines (its TSE transaction started first)
            for (int i = 1; i <= length; ++i) {
                win.edInput->setText(benchBarcode(i));
                QTest::keyClick(win.edInput, Qt::Key_Return);
            }
            const qint32 id = dm.JournalID();
            auto header = dm.GetQuery();
            header->SQL().SetText(QStringLiteral("SELECT * FROM JOURNAL WHERE REC_ID=:ID"));
            header->ParamByName(QStringLiteral("ID")).SetAsInteger(id);
            header->Open();
            TKIVOKasse k(&dm);
            clock.restart();
            const bool booked = !k.BookReceipt(*header, 1, 10000, 1, ntNormal, false).isEmpty();
            const double eng = double(clock.nsecsElapsed()) / 1e6;
            if (!booked) {
                std::fprintf(stderr, "the engine did not book\n");
                return 1;
            }
            // the receipt's output work alone: the receipt file and sending it to the printer
            clock.restart();
            TKIVOReceipt rendered(outputHost, id);
            rendered.CreateReceipt(false);
            win.SendPrintFile(0);
            const double out = double(clock.nsecsElapsed()) / 1e6;
            dm.qryJournal.Close();
            dm.qryItems.Close();
            dm.qryJournal.Open();
            printer.drainB(20);
            if (r >= 2) { // the first rounds warm up
                ours.push_back(ms);
                engine.push_back(eng);
                output.push_back(out);
            }
        }
        const double o = median(ours), e = median(engine), w = median(output), target = 1.5 * e + w;
        const bool met = o <= target;
        allMet = allMet && met;
        std::printf("%6d %12.2f %12.2f %12.2f %12.2f %10.2f %8s\n", length, o, e, w, target, e > 0 ? o / e : 0,
                    met ? "yes" : "no");
    }
    std::printf("target (ours <= 1.5 x engine + output at every length): %s\n", allMet ? "met" : "NOT met");
    return 0;
}
