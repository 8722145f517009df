// Benchmark: taking over a parked receipt of 50 lines at the sales window, against the private server with the
// software TSE. Not a test: it prints the figures.
//
// Each round the cashier's list of parked receipts takes the receipt over (the window's command opens the list,
// the list's "Bon übernehmen" runs as soon as it shows): the check that the receipt is still parked, the VAT codes
// of its lines, the claim of the receipt with the deletion of the till's empty receipt in one transaction, the TSE
// start of its transaction, then the window's reopening of the receipt, the renumbering of its lines and the
// counts in the status bar. "take-over" is the list's button alone (the claim, the checks and the TSE start);
// "command" is the whole command from the window. Then (not timed) the receipt is parked again, which gives the
// till a new empty receipt.
//
// The floor, measured in the same run, is the same row changes as bare statements in one transaction on a bare Qt
// SQL connection, each prepared once: the claim of another parked receipt of 50 lines, the freeing of its chosen
// lines, the deletion of an empty receipt's lines and of its row, and the commit.
//
// "claim" is our claim alone (the take-over's one transaction, without the checks before it and the TSE start
// after it) on the floor's receipt, through the data layer on the till's own connection.
//
// "TSE start" is the data module's start of a receipt's TSE transaction alone (the software TSE and its TSE_LOG
// row), which the take-over runs after its commit; the transaction is ended again (not timed).
//
// Figures: median and 95th percentile of ours and of the floor, the ratio of the medians (target: within 4).
//
// The take-over includes its TSE start, which must be durable before it answers (a start that was reported
// survives a power loss) and signed: a second floor, "floor + durable write + signature", adds to the same bare
// statements the cheapest durable write of as many bytes as the TSE stored for that start (appended to a file and
// synced with fdatasync) and one ECDSA signature on brainpoolP384r1 with SHA-384 by OpenSSL over the size of a
// start's signed data. Both ratios are printed; the first floor stays the target's.
//
//   bench_parked [rounds]       (default 40; KIVO_TEST_DB_* as for the tests; build RelWithDebInfo)
#include "core/dm1.h"
#include "core/kivoclients.h"
#include "core/kivolocalregistry.h"
#include "sales/frmgeparktebons.h"
#include "sales/frmmain.h"
#include "sales/parkedreceipts.h"
#include "tests/support/benchtools.h"
#include "tests/support/salesbench.h"
#include "tests/support/tenantconfig.h"
#include "tests/support/testdb.h"
#include "tests/support/tserig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <openssl/ec.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace kivo;
using namespace kivo::test;

namespace {

constexpr int kLines = 50;

// A parked receipt of kLines lines of article 1 for till 1 and user chef; its REC_ID.
int parkedReceipt(TestDatabase &db)
{
    QSqlDatabase c = db.connection();
    QSqlQuery q(c);
    q.exec(QStringLiteral("INSERT INTO JOURNAL (QUELLE, QUELLE_SUB, TERM_ID, KASSEN_ID, MA_ID, BRUTTO_FLAG, RDATUM, "
                          "ADDR_ID, MWST_1, MWST_2) VALUES (13, 2, 99999, 1, 1, 'Y', NOW(), -2, 19, 7)"));
    const int id = q.lastInsertId().toInt();
    for (int i = 1; i <= kLines; ++i)
        q.exec(QStringLiteral("INSERT INTO JOURNALPOS (JOURNAL_ID, QUELLE, QUELLE_SUB, POSITION, ARTIKEL_ID, "
                              "ARTIKELTYP, ARTNUM, BEZEICHNUNG, MENGE, EPREIS, GPREIS, STEUER_CODE, GEBUCHT, "
                              "BRUTTO_FLAG) VALUES (%1, 13, 2, %2, 1, 'N', '100001', 'Mineralwasser', 1, 0.59, 0.59, "
                              "1, 'N', 'Y')")
                   .arg(id)
                   .arg(i));
    return id;
}

// The bytes of the TSE's journal file (0 when there is none).
qint64 journalSize(const BenchSalesTenant &tenant)
{
    return QFileInfo(tenant.tse.folder(QStringLiteral("D")) + QStringLiteral("/journal")).size();
}

// The cheapest durable write and one signature: bytes appended to an open file and synced, and an ECDSA signature
// with SHA-384 over data of a start's size; false when one of them failed.
bool durableWriteAndSignature(int fd, const QByteArray &bytes, EVP_PKEY *key, const QByteArray &data)
{
    if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fdatasync(fd) != 0)
        return false;
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    unsigned char signature[128];
    size_t length = sizeof signature;
    const bool ok = md && EVP_DigestSignInit(md, nullptr, EVP_sha384(), nullptr, key) == 1 &&
                    EVP_DigestSign(md, signature, &length, reinterpret_cast<const unsigned char *>(data.constData()),
                                   size_t(data.size())) == 1;
    EVP_MD_CTX_free(md);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(5, atoi(argv[1])) : 40;

    BenchSalesTenant tenant(QStringLiteral("benchparked"));
    if (!tenant.ok)
        return 1;
    TestDatabase &db = tenant.db;

    TDM1 dm;
    TfrmMain win(dm);
    if (!startBenchWindow(dm, win))
        return 1;
    win.resize(1280, 800);
    win.show();
    QCoreApplication::processEvents();

    QSqlDatabase bare = db.openExtra(QStringLiteral("bare"));
    QSqlQuery claim(bare), marks(bare), emptyLines(bare), emptyRow(bare), reset(bare), makeEmpty(bare);
    checkOrExit(claim, claim.prepare(QStringLiteral("UPDATE JOURNAL SET TERM_ID=?, MA_ID=?, KASSEN_ID=?, GEAEND=?, "
                                              "GEAEND_NAME=? WHERE REC_ID = ? AND TERM_ID=99999 AND QUELLE=13")));
    checkOrExit(marks, marks.prepare(QStringLiteral("UPDATE JOURNALPOS SET JOURNAL_SRC=-1 WHERE JOURNAL_ID=? AND "
                                              "JOURNAL_SRC=JOURNAL_ID")));
    checkOrExit(emptyLines, emptyLines.prepare(QStringLiteral("DELETE FROM JOURNALPOS WHERE JOURNAL_ID=?")));
    checkOrExit(emptyRow, emptyRow.prepare(QStringLiteral("DELETE FROM JOURNAL WHERE REC_ID=? AND QUELLE=13")));
    checkOrExit(reset, reset.prepare(QStringLiteral("UPDATE JOURNAL SET TERM_ID=99999 WHERE REC_ID=?")));
    checkOrExit(makeEmpty, makeEmpty.prepare(QStringLiteral("INSERT INTO JOURNAL (QUELLE, QUELLE_SUB, TERM_ID, KASSEN_ID, "
                                                      "MA_ID) VALUES (13, 2, 2, 2, 2)")));

    // the second floor's file and key
    EVP_PKEY *key = EVP_EC_gen("brainpoolP384r1");
    const QString appendPath = tenant.dir.filePath(QStringLiteral("durable-floor"));
    const int appendFd = ::open(QFile::encodeName(appendPath).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (!key || appendFd < 0) {
        std::fprintf(stderr, "the second floor's key or file could not be made\n");
        return 1;
    }
    const QByteArray signedData(300, 's'); // a start's signed fields: ids, counters, times, process type

    const int ours = parkedReceipt(db);
    const int theirs = parkedReceipt(db);
    TfrmGeparkteBons *list = win.ParkedReceiptsForm();
    std::vector<double> command, button, floor, claimOnly, tseOnly, durableFloor;
    double buttonNs = 0;
    qint64 stored = 0; // what the TSE stored for the take-over's start
    list->OnShown = [&](TfrmGeparkteBons &f) {
        f.qryJournal.Locate(QStringLiteral("REC_ID"), ours);
        const qint64 before = journalSize(tenant);
        QElapsedTimer t;
        t.start();
        f.btnApplyClick();
        buttonNs = double(t.nsecsElapsed());
        if (journalSize(tenant) > before) // not across a checkpoint of the journal
            stored = journalSize(tenant) - before;
    };
    std::printf("bench_parked: taking over a parked receipt of %d lines, %d rounds\n", kLines, rounds);
    for (int r = 0; r < rounds + 3; ++r) {
        win.Commands().UpdateParkedReceiptText();
        QElapsedTimer clock;
        clock.start();
        win.Commands().ShowParkedReceipts();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (dm.JournalID() != ours || dm.qryItems.RecordCount() != kLines) {
            std::fprintf(stderr, "the receipt was not taken over\n");
            return 1;
        }
        win.ParkReceipt(); // parked again, a new empty receipt (not timed)
        QCoreApplication::processEvents();

        // the floor's statements on the other parked receipt and an empty receipt made for them (not timed)
        const auto floorStatements = [&](QElapsedTimer &timer) {
            makeEmpty.exec();
            const int empty = makeEmpty.lastInsertId().toInt();
            timer.restart();
            checkOrExit(claim, bare.transaction());
            for (const QVariant &v : QVariantList{2, 2, 2, QDate::currentDate(), QStringLiteral("kasse"), theirs})
                claim.addBindValue(v);
            checkOrExit(claim, claim.exec() && claim.numRowsAffected() == 1);
            marks.addBindValue(theirs);
            checkOrExit(marks, marks.exec());
            emptyLines.addBindValue(empty);
            checkOrExit(emptyLines, emptyLines.exec());
            emptyRow.addBindValue(empty);
            checkOrExit(emptyRow, emptyRow.exec());
            checkOrExit(claim, bare.commit());
        };
        floorStatements(clock);
        const double floorMs = double(clock.nsecsElapsed()) / 1e6;
        reset.addBindValue(theirs);
        checkOrExit(reset, reset.exec());

        // the same statements with the durable write and the signature
        const QByteArray bytes(int(std::max<qint64>(stored, 1)), 'j');
        floorStatements(clock);
        if (!durableWriteAndSignature(appendFd, bytes, key, signedData)) {
            std::fprintf(stderr, "the durable write or the signature failed\n");
            return 1;
        }
        const double durableMs = double(clock.nsecsElapsed()) / 1e6;
        reset.addBindValue(theirs);
        checkOrExit(reset, reset.exec());

        makeEmpty.exec();
        parked::TTakeOver t;
        t.ParkedId = theirs;
        t.EmptyId = makeEmpty.lastInsertId().toInt();
        t.Till = 2;
        t.UserId = 2;
        t.UserName = QStringLiteral("kasse");
        t.Today = QDate::currentDate();
        clock.restart();
        if (!parked::TakeOver(dm.Connection, t)) {
            std::fprintf(stderr, "the claim failed\n");
            return 1;
        }
        const double claimMs = double(clock.nsecsElapsed()) / 1e6;
        reset.addBindValue(theirs);
        checkOrExit(reset, reset.exec());
        clock.restart();
        dm.StartTransaction(32, theirs);
        const double tseMs = double(clock.nsecsElapsed()) / 1e6;
        dm.FinishTransaction(theirs, 32, -1, TTSEProzessDaten{}, QString(), ptParken, -1);
        if (r >= 3) {
            tseOnly.push_back(tseMs);
            claimOnly.push_back(claimMs); // the first rounds warm the statements and caches
            command.push_back(ms);
            button.push_back(buttonNs / 1e6);
            floor.push_back(floorMs);
            durableFloor.push_back(durableMs);
        }
    }
    ::close(appendFd);
    EVP_PKEY_free(key);
    const Stats c = stats(command), b = stats(button), f = stats(floor), k = stats(claimOnly), e = stats(tseOnly),
                d = stats(durableFloor);
    std::printf("%-28s %12s %12s\n", "", "median ms", "p95 ms");
    std::printf("%-28s %12.3f %12.3f\n", "command (list to receipt)", c.median, c.p95);
    std::printf("%-28s %12.3f %12.3f\n", "take-over (Bon übernehmen)", b.median, b.p95);
    std::printf("%-28s %12.3f %12.3f\n", "claim (one transaction)", k.median, k.p95);
    std::printf("%-28s %12.3f %12.3f\n", "TSE start alone", e.median, e.p95);
    std::printf("%-28s %12.3f %12.3f\n", "floor (bare statements)", f.median, f.p95);
    std::printf("%-28s %12.3f %12.3f   (%lld bytes synced)\n", "floor + durable write + sig", d.median, d.p95,
                static_cast<long long>(stored));
    std::printf("ratio take-over / floor: %.2f (target within 4)\n", f.median > 0 ? b.median / f.median : 0.0);
    std::printf("ratio take-over / floor + durable write + signature: %.2f\n",
                d.median > 0 ? b.median / d.median : 0.0);
    std::printf("ratio claim / floor:     %.2f\n", f.median > 0 ? k.median / f.median : 0.0);
    std::printf("ratio command / floor:   %.2f\n", f.median > 0 ? c.median / f.median : 0.0);
    return 0;
}
