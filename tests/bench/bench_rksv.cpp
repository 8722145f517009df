// Benchmark of RKSV signing and the DEP export. Not a test: it prints its figures and their ratios to floors
// measured in the same run.
//
// Needs the private test server (KIVO_TEST_DB_HOST/PORT/USER/PASSWORD) and pcscd with the vsmartcard virtual
// reader (scripts/test starts both; run it as `scripts/test -R nothing` leaves them down again, so start the
// server with scripts/db-start or run this from a shell that has them).
//
// 1. One receipt signed through pcscd (counter move, chain, code, card signature, DEP row, in one unit of work)
//    with 1,000 and with 100,000 DEP rows of the till. Floor: the same APDUs by bare SCardTransmit on a bare
//    PC/SC handle plus one bare DEP INSERT with its commit. Target: within 1.5x, not growing with the rows.
// 2. The DEP export of 100,000 rows. Floor: the same rows read by a bare QSqlQuery and written to a file.
//    Target: within 2x.
// 3. Till 2 books (outage mode) while till 1 holds its unit of work open waiting on its card (on a second
//    session), against till 2 booking while nobody signs. Target: no other till held up.
//
//   bench_rksv [iterations]        (default 50)
#include "core/dm1.h"
#include "fiscal/kivorksv.h"
#include "fiscal/pcsc/pcsc.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "tests/support/testdb.h"
#include "tests/support/tillrig.h"
#include "tests/support/virtualcard.h"
#include "tests/support/vpcdcard.h"

#include <winscard.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace kivo;

namespace {

double medianMs(int n, const std::function<void()> &f)
{
    std::vector<double> t;
    for (int i = 0; i < 3; ++i)
        f();
    for (int i = 0; i < n; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        t.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

const QString kKey = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");

void fillDep(test::TestDatabase &db, qint32 till, int rows)
{
    const QString jws = QStringLiteral("eyJhbGciOiJFUzI1NiJ9.") + QString(180, u'A') + u'.' + QString(86, u'B');
    db.exec(QStringLiteral("INSERT INTO DEP (ID, QUELLE, KASSEN_ID, BELEGDATUM, AES256, ZERTIFIKAT, JWS, MASCHCODE, "
                           "INFO) VALUES (1, 32, %1, NOW(), 'abcd', '%2', '%3', '%4', 'STANDARD BELEG')")
                .arg(till)
                .arg(QString(600, u'C'), jws, QString(200, u'M')));
    int have = 1;
    while (have < rows) {
        const int add = std::min(have, rows - have);
        db.exec(QStringLiteral("INSERT INTO DEP (ID, QUELLE, KASSEN_ID, BELEGDATUM, AES256, ZERTIFIKAT, JWS, MASCHCODE, "
                               "INFO) SELECT ID, QUELLE, KASSEN_ID, BELEGDATUM, AES256, ZERTIFIKAT, JWS, MASCHCODE, "
                               "INFO FROM DEP WHERE KASSEN_ID=%1 LIMIT %2")
                    .arg(till)
                    .arg(add));
        have += add;
    }
}

void prepare(TKIVORKSV &r, int i)
{
    r.SetStorno(false);
    r.SetQuelle(32);
    r.SetFremdId(i);
    r.SetBelegnummer(QByteArray::number(100000 + i));
    r.SetBelegDatum(QDateTime::currentDateTime());
    r.SetSummeNormal(12.0);
    r.SetSummeErmaessigt1(5.5);
    r.SetSummeErmaessigt2(0);
    r.SetSummeNull(0);
    r.SetSummeBesonders(0);
    r.SetSummeBeleg(17.5);
    r.SetDepReceiptType(ntNormal);
}

bool signOne(TDM1 &dm, TKIVORKSV &r, int i)
{
    db::Transaction tx(dm.Connection);
    prepare(r, i);
    if (!r.UpdateUmsatzzaehler(17.5) || !r.Proceed())
        return false;
    tx.Commit();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kivo.*.info=false"));
    const int n = argc > 1 ? std::max(10, std::atoi(argv[1])) : 50;
    std::unique_ptr<QTemporaryDir> folders(test::makeSuiteFolders());
    QTemporaryDir &dirs = *folders;
    if (!test::VpcdCard::readerPresent()) {
        std::printf("bench_rksv: pcscd with the vsmartcard virtual reader is not running\n");
        return 1;
    }
    try {
        test::TestDatabase tenant(QStringLiteral("benchrksv"));
        TDM1 dm;
        dm.Connection.SetParams(tenant.connectParams());
        dm.Connection.Connect();
        dm.Clients->Settings.ActiveUserName = QStringLiteral("Anna Schmidt");

        test::VirtualSignatureCard card(1);
        test::VpcdCard rig(card);
        pcsc::TPCSC watcher;
        watcher.Start();
        if (!rig.insert())
            throw std::runtime_error("vpcd does not listen");
        const QString readerName = QStringLiteral("Virtual PCD 00 00");
        QElapsedTimer wait;
        wait.start();
        while ((!watcher.GetPCSCReader(readerName) ||
                watcher.GetPCSCReader(readerName)->CardState() != pcsc::csAvailable) &&
               wait.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            watcher.ProcessEvent();
        }
        pcsc::TPCSCReader *reader = watcher.GetPCSCReader(readerName);
        if (!reader || reader->CardState() != pcsc::csAvailable)
            throw std::runtime_error("no card in the virtual reader");

        TKIVORKSV rksv(dm, QByteArrayLiteral("1"));
        rksv.SetUseRKSV(true);
        rksv.SetAESBase64Key(kKey);
        rksv.SetZertifikatNr(QStringLiteral("1A2B3C4D"));
        rksv.SetCertificate(QString(600, u'C'));
        rksv.SetCardPIN(QStringLiteral("1234"));
        rksv.SetCardReader(reader);
        rksv.SetUmsatzzaehlerNull();

        // the floor's APDUs, as the card gets them for one signature
        const QByteArray hash(32, 'h');
        const QList<QByteArray> apdus = {QByteArray::fromHex("00A4000C023F00"), QByteArray::fromHex("00A4000C02DF01"),
                                         QByteArray::fromHex("002000810824 1234FFFFFFFFFF"),
                                         QByteArray::fromHex("002A9E9A20") + hash + char(0x40)};
        QSqlDatabase bare = tenant.connection();
        int id = 0;
        const auto floorOnce = [&](SCARDHANDLE h) {
            for (const QByteArray &a : apdus) {
                BYTE out[300];
                DWORD len = sizeof out;
                if (SCardTransmit(h, SCARD_PCI_T1, reinterpret_cast<const BYTE *>(a.constData()), DWORD(a.size()),
                                  nullptr, out, &len) != SCARD_S_SUCCESS)
                    std::abort();
            }
            bare.transaction();
            QSqlQuery q(bare);
            q.prepare(QStringLiteral("INSERT INTO DEP (ID, QUELLE, KASSEN_ID, BELEGDATUM, AES256, ZERTIFIKAT, JWS, "
                                     "MASCHCODE, MASCHCODEOCR, INFO, SIG_AUSGEFALLEN) VALUES (?,?,?,NOW(),?,?,?,?,?,?,?)"));
            for (const QVariant &v : {QVariant(++id), QVariant(32), QVariant(9), QVariant(QStringLiteral("abcd")),
                                      QVariant(QString(600, u'C')), QVariant(QString(300, u'J')),
                                      QVariant(QString(200, u'M')), QVariant(QString(250, u'O')),
                                      QVariant(QStringLiteral("STANDARD BELEG")), QVariant(QString())})
                q.addBindValue(v);
            if (!q.exec())
                std::abort();
            bare.commit();
        };

        std::printf("RKSV signing through pcscd with the virtual card (type 1), %d receipts each\n", n);
        for (int rows : {1000, 100000}) {
            tenant.exec(QStringLiteral("DELETE FROM DEP WHERE KASSEN_ID IN (1, 9)"));
            fillDep(tenant, 1, rows);
            // our layer holds the card exclusively between signatures; the floor takes its own bare handle
            reader->Disconnect(SCARD_LEAVE_CARD);
            SCARDCONTEXT ctx = 0;
            SCARDHANDLE h = 0;
            DWORD proto = 0;
            if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &ctx) != SCARD_S_SUCCESS ||
                SCardConnect(ctx, readerName.toUtf8().constData(), SCARD_SHARE_EXCLUSIVE, SCARD_PROTOCOL_T1, &h,
                             &proto) != SCARD_S_SUCCESS)
                throw std::runtime_error("bare connect failed");
            const double floor = medianMs(n, [&] { floorOnce(h); });
            SCardDisconnect(h, SCARD_LEAVE_CARD);
            SCardReleaseContext(ctx);
            int i = 0;
            const double ours = medianMs(n, [&] {
                if (!signOne(dm, rksv, ++i))
                    std::abort();
            });
            std::printf("%6d DEP rows: floor %8.3f ms   signed receipt %8.3f ms   ratio %.2f (target <= 1.5): %s\n",
                        rows, floor, ours, ours / floor, ours / floor <= 1.5 ? "met" : "NOT met");
        }

        // ---- DEP export of 100,000 rows ----
        tenant.exec(QStringLiteral("DELETE FROM DEP WHERE KASSEN_ID=9"));
        const QString file = dirs.filePath(QStringLiteral("dep.json"));
        const QDate today = QDate::currentDate();
        const double floorExport = medianMs(3, [&] {
            QSqlQuery q(bare);
            q.setForwardOnly(true);
            q.prepare(QStringLiteral("SELECT ZERTIFIKAT, JWS FROM DEP WHERE KASSEN_ID = ? ORDER BY REC_ID"));
            q.addBindValue(1);
            if (!q.exec())
                std::abort();
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            while (q.next()) {
                f.write(q.value(0).toString().toLatin1());
                f.write(q.value(1).toString().toLatin1());
                f.write("\n");
            }
        });
        QString error;
        const double ourExport = medianMs(3, [&] {
            if (!rksv.ExportDEP(today, today, file, error))
                std::abort();
        });
        std::printf("DEP export of %d rows: floor %8.1f ms   ExportDEP %8.1f ms   ratio %.2f (target <= 2): %s\n",
                    100000 + n + 3, floorExport, ourExport, ourExport / floorExport,
                    ourExport / floorExport <= 2 ? "met" : "NOT met");

        // ---- a second till while the first waits on its card ----
        // One data module a process: till 1's open unit of work (its counter row locked, its DEP row written, the
        // card not yet answered) is held on a second session of the same server; till 2 books in outage mode.
        TKIVORKSV till2(dm, QByteArrayLiteral("2"));
        till2.SetUseRKSV(true);
        till2.SetAESBase64Key(kKey);
        till2.SetSigFail(true);
        till2.SetLetzteZertifikatNr(QStringLiteral("1A2B3C4D"));
        till2.SetUmsatzzaehlerNull();
        int j = 0;
        const double alone = medianMs(n, [&] {
            if (!signOne(dm, till2, ++j))
                std::abort();
        });
        QSqlDatabase till1 = tenant.openExtra(QStringLiteral("till1"));
        {
            till1.transaction();
            QSqlQuery q(till1);
            if (!q.exec(QStringLiteral("SELECT ZAEHLER FROM UMSATZZAEHLER WHERE KASSEN_ID = 1 AND AKTIV = 'Y' FOR "
                                       "UPDATE")) ||
                !q.exec(QStringLiteral("UPDATE UMSATZZAEHLER SET ZAEHLER = ZAEHLER + 1750 WHERE KASSEN_ID = 1")) ||
                !q.exec(QStringLiteral("INSERT INTO DEP (ID, QUELLE, KASSEN_ID, BELEGDATUM, JWS) VALUES (1, 32, 1, "
                                       "NOW(), 'x')")))
                throw std::runtime_error("till 1 could not open its unit of work");
        }
        const double whileHeld = medianMs(n, [&] {
            if (!signOne(dm, till2, ++j))
                std::abort();
        });
        till1.rollback();
        test::TestDatabase::closeExtra(till1.connectionName());
        std::printf("till 2 booking: alone %8.3f ms   while till 1 waits on its card %8.3f ms   ratio %.2f "
                    "(target: not held up): %s\n",
                    alone, whileHeld, whileHeld / alone, whileHeld / alone <= 1.5 ? "met" : "NOT met");
        rig.remove();
    } catch (const db::DbError &e) {
        std::printf("bench_rksv: %s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception &e) {
        std::printf("bench_rksv: %s\n", e.what());
        return 1;
    }
    return 0;
}
