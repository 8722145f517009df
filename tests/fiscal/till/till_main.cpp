// A till as a process of its own, for the tests that kill a till or run several at once: a data module on the
// tenant database as till <n> in Germany with user 1 logged in and its software TSE, driven by lines on stdin or
// booking random receipts for a while.
//
//   kivo_testtill <database> <till> <tse letter> <client id> [<port>]
//     stdin:  "start <receipt id>" -> "started"        the receipt's TSE transaction, as its first line does
//             "book <receipt id>"  -> "booked <number>" or "failed"
//             "settle"             -> "settled <kept rows left> <transactions finished>"   write-back and comparison
//   kivo_testtill <database> <till> <tse letter> <client id> <port> soak <file> <seconds> <seed>
//     books receipts of one to three lines until the time is up; each attempt is written to the file before it
//     is booked ("A <id>") and what the till was told after it ("B <id> <number>" or "F <id>"), and the drawer
//     opened after a booked one ("O <id>"), line by line, so a till killed in between leaves what it had been told.
//
// The server comes from KIVO_TEST_DB_HOST/USER/PASSWORD and the port argument (else KIVO_TEST_DB_PORT); the
// folders (documents, application data, TSE root) from the environment the test hands on.
#include "core/dm1.h"
#include "core/tillsettings.h"
#include "fiscal/kivokasse.h"
#include "platform/db/dberror.h"
#include "platform/db/query.h"
#include "tests/support/tillrig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>

using namespace kivo;

namespace {

// An open receipt of the till with one to three lines; -1 when the database does not take it.
qint32 makeReceipt(TDM1 &dm, qint32 till, QRandomGenerator &random)
{
    try {
        db::Transaction tx(dm.Connection);
        db::Sql sql(&dm.Connection);
        sql.SQL().SetText(QStringLiteral(
            "INSERT INTO JOURNAL (QUELLE, QUELLE_SUB, TERM_ID, KASSEN_ID, ADDR_ID, BRUTTO_FLAG, MWST_FREI_FLAG, "
            "SOLL_SKONTO, MWST_0, MWST_1, MWST_2, MWST_3, KUN_NAME1, ERSTELLT) VALUES (13, 2, :TILL, :TILL, -2, 'Y', "
            "'N', 0, 0, 19, 7, 0, 'Barverkauf', NOW())"));
        sql.ParamByName(QStringLiteral("TILL")).SetAsInteger(till);
        sql.Execute();
        const qint32 id = qint32(sql.LastInsertId());
        const int lines = 1 + int(random.bounded(3));
        for (int i = 0; i < lines; ++i) {
            const double price = double(100 + random.bounded(5000)) / 100.0;
            sql.SQL().SetText(QStringLiteral(
                "INSERT INTO JOURNALPOS (JOURNAL_ID, QUELLE, QUELLE_SUB, POSITION, TOP_POS_ID, ARTIKELTYP, ARTIKEL_ID, "
                "MENGE, EPREIS, GPREIS, STEUER_CODE, BEZEICHNUNG, SN_FLAG, GEBUCHT, GEWICHT, ALTTEIL_FLAG, "
                "ALTTEIL_PROZ, BRUTTO_FLAG, G_RGEWINN) VALUES (:ID, 13, 2, :POS, -1, 'N', -1, 1, :PRICE, :PRICE, "
                ":CODE, 'Artikel', 'N', 'N', 0, 'N', 0, 'Y', 0)"));
            sql.ParamByName(QStringLiteral("ID")).SetAsInteger(id);
            sql.ParamByName(QStringLiteral("POS")).SetAsInteger(i + 1);
            sql.ParamByName(QStringLiteral("PRICE")).SetAsFloat(price);
            sql.ParamByName(QStringLiteral("CODE")).SetAsInteger(1 + i % 2);
            sql.Execute();
        }
        tx.Commit();
        return id;
    } catch (const db::DbError &) {
        return -1;
    }
}

QString book(TDM1 &dm, qint32 id, qint32 till)
{
    std::unique_ptr<db::Query> header = dm.GetQuery();
    header->SQL().SetText(QStringLiteral("SELECT * FROM JOURNAL WHERE REC_ID=:ID"));
    header->ParamByName(QStringLiteral("ID")).SetAsInteger(id);
    header->Open();
    TKIVOKasse kasse(&dm);
    return kasse.BookReceipt(*header, 1, 0, till, ntNormal, false);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::cerr << "usage: kivo_testtill <database> <till> <tse letter> <client id> [<port> [soak ...]]\n";
        return 2;
    }
    const qint32 till = args.at(2).toInt();
    TDM1 dm;
    DM1 = &dm;
    db::ConnectParams p;
    p.server = qEnvironmentVariable("KIVO_TEST_DB_HOST", QStringLiteral("127.0.0.1"));
    p.port = args.size() > 5 ? args.at(5).toInt() : qEnvironmentVariable("KIVO_TEST_DB_PORT").toInt();
    p.database = args.at(1);
    p.userName = qEnvironmentVariable("KIVO_TEST_DB_USER", QStringLiteral("kivo"));
    p.password = qEnvironmentVariable("KIVO_TEST_DB_PASSWORD", QStringLiteral("kivo"));
    p.connectTimeout = 2;
    test::SettingsHost host;
    std::unique_ptr<TTillSettings> settings;
    // the server may be away when the till starts: it tries until it is back
    for (int attempt = 0;; ++attempt) {
        try {
            dm.Connection.SetParams(p);
            dm.Connection.Connect();
            dm.Clients->LoadBaseSettings();
            dm.Clients->Settings.ActiveUserName = QStringLiteral("Klaus Becker");
            dm.Clients->Settings.ActiveUserId = 1;
            dm.Clients->Settings.ActiveUser = QStringLiteral("chef");
            dm.SetFiscalCountry(QStringLiteral("DE"));
            settings = std::make_unique<TTillSettings>(*dm.Clients, host);
            settings->CashRegisterNumber = QString::number(till);
            settings->CashRegisterMainKey = QStringLiteral("KASSE%1").arg(till);
            settings->SetUseTSE(true);
            settings->SetTSETimePin(QString::fromLatin1(test::kTseTimePin));
            if (!settings->SetTSEMount(args.at(3)) || !settings->SetTSEClientId(args.at(4)))
                throw db::DbError(QStringLiteral("settings not written"));
            break;
        } catch (const db::DbError &e) {
            if (attempt > 600) {
                std::cerr << "no database: " << e.message().toStdString() << '\n';
                return 3;
            }
            QThread::msleep(100);
        }
    }
    dm.frmSettings = settings.get();
    // what the till start does: kept rows and the TSE's open transactions
    dm.ReconcileTSE();

    if (args.size() > 9 && args.at(6) == u"soak") {
        QFile out(args.at(7));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return 4;
        QRandomGenerator random(args.at(9).toUInt());
        QElapsedTimer clock;
        clock.start();
        const qint64 until = qint64(args.at(8).toInt()) * 1000;
        while (clock.elapsed() < until) {
            const qint32 id = makeReceipt(dm, till, random);
            if (id < 0) {
                QThread::msleep(20);
                continue;
            }
            dm.StartTransaction(32, id);
            out.write(QStringLiteral("A %1\n").arg(id).toLatin1());
            QString number;
            try {
                number = book(dm, id, till);
            } catch (const std::exception &e) {
                number.clear();
            }
            out.write(
                (number.isEmpty() ? QStringLiteral("F %1\n").arg(id) : QStringLiteral("B %1 %2\n").arg(id).arg(number))
                    .toLatin1());
            if (!number.isEmpty()) {
                // the drawer opens after a cash sale; its row is written now or kept for later
                dm.LogKasseKept(1, QStringLiteral("Kassenlade über Bondrucker geöffnet"));
                out.write(QStringLiteral("O %1\n").arg(id).toLatin1());
            }
        }
        return 0;
    }

    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList cmd = QString::fromStdString(line).split(u' ', Qt::SkipEmptyParts);
        if (cmd.isEmpty())
            continue;
        if (cmd.at(0) == u"start" && cmd.size() == 2) {
            dm.StartTransaction(32, cmd.at(1).toInt());
            std::cout << "started" << std::endl;
        } else if (cmd.at(0) == u"book" && cmd.size() == 2) {
            QString number;
            try {
                number = book(dm, cmd.at(1).toInt(), till);
            } catch (const std::exception &) {
            }
            std::cout << (number.isEmpty() ? std::string("failed") : "booked " + number.toStdString()) << std::endl;
        } else if (cmd.at(0) == u"settle") {
            dm.WriteKeptRows();
            const int finished = dm.ReconcileTSE();
            std::cout << "settled " << dm.KeptRowCount() << ' ' << finished << std::endl;
        } else if (cmd.at(0) == u"quit") {
            break;
        }
    }
    return 0;
}
