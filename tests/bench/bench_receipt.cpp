// Benchmark: from a booked receipt to its last byte handed to the receipt printer's port, for a receipt of about
// 2.5 KB on a pseudo-terminal (which does not pace bytes at the set speed, so what is measured is our own work:
// reading the rows, rendering, writing and reading the receipt file, encoding, writing to the port until the driver
// has taken every byte). Not a test: it prints the figures.
//
// Figures (medians over the rounds): our work; its floor, the same bytes written to the same port alone; the wire
// time of those bytes at 9600 and 115200 baud (10 bits per byte at 8N1). Target: our work under a tenth of the
// wire time at 115200 baud.
//
//   bench_receipt [rounds]     (default 200; the private test server as for the tests)
#include "output/kivoreceipt.h"
#include "output/kivoserial.h"
#include "platform/db/connection.h"
#include "platform/rtl/cp1252.h"
#include "tests/support/ptypair.h"
#include "tests/support/receipthost.h"
#include "tests/support/testdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace kivo;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Reads side B of the pair as fast as it comes, so the port never stalls.
class Drain
{
public:
    explicit Drain(const QString &node)
    {
        m_fd = ::open(QFile::encodeName(node).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        m_thread = std::thread([this] {
            char buf[8192];
            while (!m_stop) {
                pollfd p{m_fd, POLLIN, 0};
                if (::poll(&p, 1, 10) > 0) {
                    const ssize_t n = ::read(m_fd, buf, sizeof buf);
                    if (n > 0)
                        m_bytes += n;
                }
            }
        });
    }
    ~Drain()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    qint64 bytes() const { return m_bytes; }

private:
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_bytes{0};
    std::thread m_thread;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(5, atoi(argv[1])) : 200;
    QTemporaryDir dir;
    qputenv("KIVO_COMMON_DOCUMENTS", (dir.path() + QStringLiteral("/documents")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("KIVO_INSTALL_SETTINGS"))
        qputenv("KIVO_INSTALL_SETTINGS", KIVO_SOURCE_DIR "/app/kivotill.ini");

    test::TestDatabase db(QStringLiteral("benchreceipt"));
    QSqlDatabase qdb = db.connection();
    test::runSqlFile(qdb, test::ReceiptCasesDir() + QStringLiteral("/common.sql"));
    test::runSqlFile(qdb, test::ReceiptCasesDir() + QStringLiteral("/sale/case.sql"));
    // Two more lines bring the sale receipt to about 2.5 KB.
    db.exec(QStringLiteral("INSERT INTO JOURNALPOS (JOURNAL_ID, TOP_POS_ID, POSITION, ARTNUM, BEZEICHNUNG, MENGE, "
                           "EPREIS, GPREIS, STEUER_CODE) VALUES (1001, -1, 5, 'X1', 'Batterien AA 4er', 2, 3.5, 7, 1), "
                           "(1001, -1, 6, 'X2', 'Tragetasche', 1, 0.2, 0.2, 1)"));

    db::Connection conn;
    conn.SetParams(db.connectParams());
    conn.Connect();
    TKIVOClients clients;
    clients.SetConnection(&conn);
    conn.Connect();
    clients.Settings.ActiveUserName = QStringLiteral("Anna Schmidt");
    test::ReceiptHost host(clients);

    test::PtyPair pair(dir.path(), QStringLiteral("prn"));
    test::writePortMap(dir.filePath(QStringLiteral("ports.ini")), {{3, pair.nodeA()}});
    COMManager().RecheckPorts();
    TKIVOSerial serial;
    if (!serial.InitPrinter(3, QStringLiteral("115200,8,N,1"))) {
        std::fprintf(stderr, "printer port does not open\n");
        return 1;
    }
    Drain drain(pair.nodeB());

    const QString file =
        TKIVOReceipt::ReceiptFile(clients.PublicDirectory(), QStringLiteral("BON_"), QStringLiteral("1"));
    std::vector<double> work, floor;
    qint64 size = 0;
    QByteArray lastBytes;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        {
            TKIVOReceipt r(host, 1001);
            if (!r.CreateReceipt(false)) {
                std::fprintf(stderr, "rendering failed: %s\n", qPrintable(r.LastError()));
                return 1;
            }
        }
        // What the sales screen does with the file: its bytes as single-byte text, cut at the first NUL.
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return 1;
        QByteArray bytes = f.readAll();
        f.close();
        if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
            bytes.truncate(nul);
        if (!serial.SendPrinterCommand(rtl::Cp1252Decode(bytes))) {
            std::fprintf(stderr, "send failed: %s\n", qPrintable(serial.LastWriteError()));
            return 1;
        }
        work.push_back(t.nsecsElapsed() / 1e6);
        size = bytes.size();
        lastBytes = DecodeCEscapes(bytes);
    }
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        if (serial.PrinterPort()->TransmittText(lastBytes) != lastBytes.size())
            return 1;
        floor.push_back(t.nsecsElapsed() / 1e6);
    }
    const qint64 wireBytes = lastBytes.size();
    const double wire9600 = wireBytes * 10 * 1000.0 / 9600;
    const double wire115200 = wireBytes * 10 * 1000.0 / 115200;
    const double w = median(work), fl = median(floor);
    std::printf("receipt file %lld bytes, %lld bytes on the wire, %d rounds\n", static_cast<long long>(size),
                static_cast<long long>(wireBytes), rounds);
    std::printf("our work (booked receipt -> last byte handed to the port): %8.3f ms (median)\n", w);
    std::printf("floor (the same bytes written to the port alone):          %8.3f ms   work/floor  %7.1f\n", fl,
                w / fl);
    std::printf("wire time at   9600 baud:                                   %8.1f ms   work/wire  %7.4f\n", wire9600,
                w / wire9600);
    std::printf("wire time at 115200 baud:                                   %8.1f ms   work/wire  %7.4f\n", wire115200,
                w / wire115200);
    std::printf("target: work under a tenth of the wire time at 115200 baud (%.1f ms): %s\n", wire115200 / 10,
                w < wire115200 / 10 ? "met" : "NOT met");
    return 0;
}
