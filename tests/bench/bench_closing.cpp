// Benchmark of the Z closing (TKIVOClosing::RunClosing) on the private server with the software TSE, for a day of
// 2,000 receipts and for a year of 100,000 receipts on one till, each receipt of 10 lines with mixed payment kinds.
// Beside it, measured in the same run on the same connection, its floor: one bare read of the period's JOURNAL,
// JOURNALPOS and ZAHLUNGEN rows of the till through the same data layer, plus the inserts of as many closing rows as
// the closing wrote, in one unit of work. Not a test: it prints both figures per size and their ratio (target: the
// 2,000-receipt day within 5 times its floor and under 1 s).
//
// The receipts are made by the booking engine: 40 open receipts are booked by TKIVOKasse::BookReceipt with their TSE
// transactions (payment kinds cash, EC card, credit card and cheque in turn); the engine's rows (headers, lines and
// TSE_LOG rows) are then copied by the server until the size is reached, each copy with its own id and number.
// Every closing run is followed by undoing its marks and rows (not timed), so each run closes the same receipts.
//
//   bench_closing [runs]
// The server is the private test server (KIVO_TEST_DB_HOST/PORT/USER/PASSWORD, as for the tests).
#include "core/dm1.h"
#include "core/tillsettings.h"
#include "fiscal/kivokasse.h"
#include "office/closing/kivoclosing.h"
#include "tests/support/benchtill.h"
#include "tests/support/testdb.h"
#include "tests/support/tserig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace kivo;

namespace {

constexpr int kTemplates = 40;
constexpr int kLines = 10;

struct Rig : test::BenchTill
{
    explicit Rig(const QString &name) : BenchTill(name) {}

    QSqlQuery exec(const QString &sql)
    {
        QSqlQuery q(fixture);
        if (!q.exec(sql))
            throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
        return q;
    }
    qint64 scalar(const QString &sql)
    {
        QSqlQuery q = exec(sql);
        return q.next() ? q.value(0).toLongLong() : 0;
    }

    // The engine books the template receipts.
    void bookTemplates()
    {
        static const qint32 kinds[] = {1, 6, -6, 5};
        for (int r = 0; r < kTemplates; ++r) {
            QSqlQuery q = exec(QStringLiteral("INSERT INTO JOURNAL (QUELLE, QUELLE_SUB, TERM_ID, KASSEN_ID, "
                                              "BRUTTO_FLAG, MWST_1, MWST_2, ERSTELLT) VALUES (13, 2, 1, 1, 'Y', 19, 7, "
                                              "NOW())"));
            const qint32 id = q.lastInsertId().toInt();
            for (int i = 0; i < kLines; ++i)
                exec(QStringLiteral("INSERT INTO JOURNALPOS (JOURNAL_ID, QUELLE, QUELLE_SUB, POSITION, TOP_POS_ID, "
                                    "ARTIKELTYP, ARTIKEL_ID, MENGE, EPREIS, GPREIS, STEUER_CODE, WARENGRUPPE, "
                                    "BEZEICHNUNG, BRUTTO_FLAG) VALUES (%1, 13, 2, %2, -1, 'N', -1, 1, %3, %3, %4, %5, "
                                    "'Artikel', 'Y')")
                         .arg(id)
                         .arg(i + 1)
                         .arg(1.19 + i)
                         .arg(i % 3 == 2 ? 2 : 1)
                         .arg(1 + i % 4));
            dm->StartTransaction(32, id);
            auto header = dm->GetQuery();
            header->SQL().SetText(QStringLiteral("SELECT * FROM JOURNAL WHERE REC_ID=:ID"));
            header->ParamByName(QStringLiteral("ID")).SetAsInteger(id);
            header->Open();
            TKIVOKasse k(dm.get());
            if (k.BookReceipt(*header, kinds[r % 4], 0, 1, ntNormal, false).isEmpty())
                throw std::runtime_error("a template receipt was not booked");
        }
        exec(QStringLiteral("UPDATE JOURNAL SET FOLGENR=-1 WHERE QUELLE=3"));
    }

    // Copies of the booked receipts, their lines and TSE rows until the till has n receipts.
    void copyTo(int n)
    {
        int have = int(scalar(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE QUELLE=3 AND KASSEN_ID=1")));
        int round = 0;
        while (have < n) {
            const int take = std::min(have, n - have);
            const qint64 last = scalar(QStringLiteral("SELECT MAX(REC_ID) FROM JOURNAL"));
            ++round;
            // the copy remembers its original in FOLGENR for a moment
            exec(QStringLiteral(
                     "INSERT INTO JOURNAL (QUELLE, QUELLE_SUB, VRENUM, RDATUM, KBDATUM, ZAHLART, MWST_0, MWST_1, "
                     "MWST_2, MWST_3, NSUMME_0, NSUMME_1, NSUMME_2, NSUMME_3, NSUMME, MSUMME_0, MSUMME_1, MSUMME_2, "
                     "MSUMME_3, MSUMME, BSUMME_0, BSUMME_1, BSUMME_2, BSUMME_3, BSUMME, WAEHRUNG, STADIUM, ERSTELLT, "
                     "MA_ID, TERM_ID, KASSEN_ID, BRUTTO_FLAG, BEZAHLT_KASSE, GEGEBEN, FOLGENR) SELECT QUELLE, "
                     "QUELLE_SUB, CONCAT(%1, '-', REC_ID), RDATUM, KBDATUM, ZAHLART, MWST_0, MWST_1, "
                     "MWST_2, MWST_3, NSUMME_0, NSUMME_1, NSUMME_2, NSUMME_3, NSUMME, MSUMME_0, MSUMME_1, MSUMME_2, "
                     "MSUMME_3, MSUMME, BSUMME_0, BSUMME_1, BSUMME_2, BSUMME_3, BSUMME, WAEHRUNG, STADIUM, ERSTELLT, "
                     "MA_ID, TERM_ID, KASSEN_ID, BRUTTO_FLAG, BEZAHLT_KASSE, GEGEBEN, REC_ID FROM JOURNAL WHERE "
                     "QUELLE=3 AND KASSEN_ID=1 ORDER BY REC_ID LIMIT %2")
                     .arg(round)
                     .arg(take));
            exec(QStringLiteral("INSERT INTO JOURNALPOS (JOURNAL_ID, QUELLE, QUELLE_SUB, POSITION, TOP_POS_ID, "
                                "ARTIKELTYP, ARTIKEL_ID, MENGE, EPREIS, GPREIS, STEUER_CODE, WARENGRUPPE, BEZEICHNUNG, "
                                "BRUTTO_FLAG, GEBUCHT, STATUS_FLAG) SELECT N.REC_ID, P.QUELLE, P.QUELLE_SUB, "
                                "P.POSITION, P.TOP_POS_ID, P.ARTIKELTYP, P.ARTIKEL_ID, P.MENGE, P.EPREIS, P.GPREIS, "
                                "P.STEUER_CODE, P.WARENGRUPPE, P.BEZEICHNUNG, P.BRUTTO_FLAG, P.GEBUCHT, P.STATUS_FLAG "
                                "FROM JOURNAL N INNER JOIN JOURNALPOS P ON P.JOURNAL_ID=N.FOLGENR WHERE N.REC_ID>%1")
                     .arg(last));
            exec(QStringLiteral("INSERT INTO TSE_LOG (KASSEN_ID, KASSEN_SERNUM, JOURNAL_ID, ZAHLUNG_ID, QUELLE, "
                                "TYP_FLAG, BON_START, BON_ENDE, BON_TYP, TSE_ID, TSE_TANR, TSE_TA_START, TSE_TA_ENDE, "
                                "TSE_TA_SIGZ, TSE_TA_SIG, Z_NR) SELECT T.KASSEN_ID, T.KASSEN_SERNUM, N.REC_ID, "
                                "T.ZAHLUNG_ID, T.QUELLE, T.TYP_FLAG, T.BON_START, T.BON_ENDE, T.BON_TYP, T.TSE_ID, "
                                "T.TSE_TANR, T.TSE_TA_START, T.TSE_TA_ENDE, T.TSE_TA_SIGZ, T.TSE_TA_SIG, -1 FROM "
                                "JOURNAL N INNER JOIN TSE_LOG T ON T.JOURNAL_ID=N.FOLGENR WHERE N.REC_ID>%1")
                     .arg(last));
            exec(QStringLiteral("UPDATE JOURNAL SET FOLGENR=-1 WHERE REC_ID>%1").arg(last));
            have += take;
        }
    }

    // Undoes a closing: its rows, its cash-book row and its marks.
    void undo(qint32 closing)
    {
        exec(QStringLiteral("DELETE FROM KASSE_ABSCHLUSS_POS WHERE ABSCHLUSS_ID=%1").arg(closing));
        exec(QStringLiteral("DELETE FROM KASSE_ABSCHLUSS_TSE WHERE Z_NR=%1").arg(closing));
        exec(QStringLiteral("DELETE FROM KASSE_ABSCHLUSS WHERE REC_ID=%1").arg(closing));
        exec(QStringLiteral("DELETE FROM ZAHLUNGEN WHERE QUELLE=13 AND KA_ID=%1").arg(closing));
        exec(QStringLiteral("UPDATE JOURNAL SET POS_TA_ID=-1 WHERE POS_TA_ID=%1").arg(closing));
        exec(QStringLiteral("UPDATE ZAHLUNGEN SET KA_ID=-1 WHERE KA_ID=%1").arg(closing));
        exec(QStringLiteral("UPDATE TSE_LOG SET Z_NR=-1 WHERE Z_NR=%1").arg(closing));
    }

    // One closing; milliseconds, and the number of rows it wrote in rows.
    double close(int &rows)
    {
        TKIVOClosing c(*dm);
        c.FFromDate = QDateTime(QDate::currentDate(), QTime(0, 0));
        c.FToDate = QDateTime::currentDateTime();
        QElapsedTimer t;
        t.start();
        const bool ok = c.RunClosing();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (!ok)
            throw std::runtime_error("the closing failed");
        rows = int(scalar(
            QStringLiteral("SELECT COUNT(*) FROM KASSE_ABSCHLUSS_POS WHERE ABSCHLUSS_ID=%1").arg(c.FLastInsertId)));
        if (scalar(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE QUELLE=3 AND POS_TA_ID=-1")) != 0)
            throw std::runtime_error("the closing left receipts open");
        undo(c.FLastInsertId);
        return ms;
    }

    // The floor: the period's rows read once, and as many closing rows inserted, in one unit of work.
    double floor(int rows)
    {
        db::Connection &c = dm->Connection;
        const QDateTime from(QDate(QDate::currentDate().year(), 1, 1), QTime(0, 0));
        QElapsedTimer t;
        t.start();
        {
            db::Transaction tx(c);
            for (const char *sql :
                 {"SELECT * FROM JOURNAL WHERE KASSEN_ID=:K AND QUELLE=3 AND QUELLE_SUB=2 AND POS_TA_ID=-1 AND "
                  "KBDATUM>=:VON",
                  "SELECT P.* FROM JOURNALPOS P INNER JOIN JOURNAL J ON J.REC_ID=P.JOURNAL_ID WHERE J.KASSEN_ID=:K AND "
                  "J.QUELLE=3 AND J.QUELLE_SUB=2 AND J.POS_TA_ID=-1 AND J.KBDATUM>=:VON",
                  "SELECT * FROM ZAHLUNGEN WHERE KASSEN_ID=:K AND KA_ID=-1 AND DATUM>=:VON"}) {
                db::Query q(&c);
                q.SQL().SetText(QString::fromLatin1(sql));
                q.ParamByName(QStringLiteral("K")).SetAsInteger(1);
                q.ParamByName(QStringLiteral("VON")).SetAsDateTime(from);
                q.Open();
            }
            db::Sql s(&c);
            s.SQL().SetText(QStringLiteral("INSERT INTO KASSE_ABSCHLUSS_POS (ABSCHLUSS_ID, QUELLE, BSUMME) VALUES "
                                           "(-7, :QUELLE, :BSUMME)"));
            for (int i = 0; i < rows; ++i) {
                s.ParamByName(QStringLiteral("QUELLE")).SetAsInteger(i);
                s.ParamByName(QStringLiteral("BSUMME")).SetAsFloat(i * 1.5);
                s.Execute();
            }
            tx.Commit();
        }
        const double ms = double(t.nsecsElapsed()) / 1e6;
        exec(QStringLiteral("DELETE FROM KASSE_ABSCHLUSS_POS WHERE ABSCHLUSS_ID=-7"));
        return ms;
    }
};

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dirs;
    qputenv("KIVO_COMMON_DOCUMENTS", (dirs.path() + QStringLiteral("/documents")).toUtf8());
    qputenv("KIVO_COMMON_APPDATA", (dirs.path() + QStringLiteral("/appdata")).toUtf8());
    qputenv("XDG_DATA_HOME", (dirs.path() + QStringLiteral("/local")).toUtf8());
    if (qEnvironmentVariableIsEmpty("KIVO_INSTALL_SETTINGS"))
        qputenv("KIVO_INSTALL_SETTINGS", KIVO_SOURCE_DIR "/app/kivotill.ini");
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    try {
        std::printf("%-10s %6s %12s %12s %8s  %s\n", "receipts", "rows", "closing ms", "floor ms", "ratio", "target");
        for (const int n : {2000, 100000}) {
            Rig rig(QStringLiteral("bench_closing_%1").arg(n));
            rig.bookTemplates();
            rig.copyTo(n);
            int rows = 0;
            rig.close(rows); // warm-up: caches and prepared state as a till has them after a day
            QList<double> closing, floor;
            for (int r = 0; r < (n > 10000 ? std::max(1, runs / 2) : runs); ++r) {
                closing << rig.close(rows);
                floor << rig.floor(rows);
            }
            const double c = median(closing), f = median(floor), ratio = c / f;
            const bool met = n > 10000 || (ratio <= 5.0 && c < 1000.0);
            std::printf("%-10d %6d %12.1f %12.1f %8.2f  %s\n", n, rows, c, f, ratio,
                        n > 10000 ? "(figure only)" : (met ? "within 5x floor and < 1 s: met" : "NOT MET"));
            std::fflush(stdout);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_closing: %s\n", e.what());
        return 1;
    }
    return 0;
}
