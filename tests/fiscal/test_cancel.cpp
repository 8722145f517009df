// Cancelling booked receipts (the negated receipt 126, the cancelled 125, serial numbers and stock back, the
// receipt hash), a second cancellation of one receipt refused also when another till claims it meanwhile, aborting
// a parked receipt and cancelling one line of the open receipt.
#include "core/kivochain.h"
#include "tests/fiscal/kassefixture.h"

#include <QSqlDatabase>
#include <QThread>

#include <future>
#include <thread>

using namespace kivo;
using namespace kivo::test;

namespace {

class Cancel : public KasseTest
{
protected:
    // A booked receipt: 2 x water (19 %), 1 x bread (7 %), a kettle with a serial number.
    qint32 bookedReceipt(qint32 *serial = nullptr, QList<qint32> *lines = nullptr)
    {
        QList<qint32> ids;
        const qint32 id = makeReceipt({{.article = 1, .quantity = 2, .price = 0.59, .text = "Mineralwasser"},
                                       {.article = 3, .quantity = 1, .price = 2.29, .code = 2, .text = "Brot"},
                                       {.article = 5, .quantity = 1, .price = 24.99, .serial = "Y"}},
                                      {}, &ids);
        const qint32 sn = newSerial(5, QStringLiteral("CN-%1").arg(id));
        assignSerial(id, ids[2], 5, sn);
        EXPECT_FALSE(book(id).isEmpty());
        if (serial)
            *serial = sn;
        if (lines)
            *lines = ids;
        return id;
    }
    qint32 cancel(qint32 id, TKIVOKasse *engine = nullptr)
    {
        TKIVOKasse own(m_dm.get());
        TKIVOKasse &k = engine ? *engine : own;
        k.SetRecordId(id);
        return k.CancelReceipt(false);
    }
};

TEST_F(Cancel, ACancellingReceiptNegatesTheBookedOne)
{
    qint32 serial = 0;
    const double water = stock(1), bread = stock(3), kettle = stock(5);
    const qint32 id = bookedReceipt(&serial);
    const QString oldNumber = journal(id, "VRENUM");
    ASSERT_EQ(stock(1), water - 2);
    const qint64 range = nextNumber(22);

    TKIVOKasse k(m_dm.get());
    const qint32 storno = cancel(id, &k);
    ASSERT_GT(storno, 0) << m_boxes.errors.join(u'|').toStdString();
    EXPECT_EQ(k.Recordnumber(), QString::number(range));
    EXPECT_EQ(journal(storno, "VRENUM"), k.Recordnumber());

    // the cancelling receipt
    EXPECT_EQ(journal(storno, "STADIUM").toInt(), stStornobeleg);
    EXPECT_EQ(journal(storno, "QUELLE").toInt(), quVerkauf);
    EXPECT_EQ(journal(storno, "STORNO_ID").toInt(), id);
    EXPECT_EQ(journal(storno, "STORNO_INFO"), QStringLiteral("storniert Beleg ") + oldNumber);
    EXPECT_EQ(journal(storno, "REFVRNUM"), oldNumber);
    EXPECT_EQ(journal(storno, "ZAHLART"), journal(id, "ZAHLART"));
    EXPECT_EQ(journal(storno, "ERST_NAME"), QStringLiteral("Klaus Becker"));
    for (const char *c : {"BSUMME", "BSUMME_1", "BSUMME_2", "NSUMME", "MSUMME", "MSUMME_1", "WARE", "ROHGEWINN"})
        EXPECT_EQ(cents(journalF(storno, c)), -cents(journalF(id, c))) << c;
    EXPECT_EQ(cents(journalF(storno, "BSUMME")), -(118 + 229 + 2499));
    // its lines
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE JOURNAL_ID=%1").arg(storno)), 3);
    EXPECT_EQ(number(QStringLiteral("SELECT SUM(MENGE) FROM JOURNALPOS WHERE JOURNAL_ID=%1").arg(storno)), -4);
    EXPECT_EQ(cents(number(QStringLiteral("SELECT SUM(GPREIS) FROM JOURNALPOS WHERE JOURNAL_ID=%1").arg(storno))),
              -(118 + 229 + 2499));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE JOURNAL_ID=%1 AND VRENUM='%2'")
                        .arg(storno)
                        .arg(k.Recordnumber())),
              3);
    // the hash of the stored cancelling receipt
    m_dm->ClassInstance();
    m_dm->HashClass->SetJournalID(storno);
    EXPECT_EQ(journal(storno, "HASHSUM"), m_dm->HashClass->Hash());
    EXPECT_FALSE(journal(storno, "HASHSUM").isEmpty());

    // the cancelled receipt
    EXPECT_EQ(journal(id, "STADIUM").toInt(), stStorniert);
    EXPECT_EQ(journal(id, "STORNO_ID").toInt(), storno);
    EXPECT_EQ(journal(id, "STORNO_INFO"),
              QStringLiteral("durch Beleg ") + k.Recordnumber() + QStringLiteral(" storniert"));
    EXPECT_EQ(journal(id, "REFVRNUM"), k.Recordnumber());

    // stock, history and serial numbers
    EXPECT_EQ(stock(1), water);
    EXPECT_EQ(stock(3), bread);
    EXPECT_EQ(stock(5), kettle);
    EXPECT_EQ(number(QStringLiteral("SELECT MENGE_GEBUCHT FROM ARTIKEL_HISTORIE WHERE QUELLE=32 AND JID=%1 AND "
                                    "ARTIKEL_ID=1")
                         .arg(storno)),
              2);
    EXPECT_EQ(text(QStringLiteral("SELECT INFO FROM ARTIKEL_HISTORIE WHERE QUELLE=32 AND JID=%1 AND ARTIKEL_ID=1")
                       .arg(storno)),
              QStringLiteral("storniert Beleg ") + oldNumber);
    EXPECT_EQ(text(QStringLiteral("SELECT STATUS FROM ARTIKEL_SERNUM WHERE SNUM_ID=%1").arg(serial)),
              QStringLiteral("LAGER"));
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS_SERNUM WHERE JOURNAL_ID IN (%1,%2)").arg(id).arg(storno)),
        0);

    // its TSE transaction: started and finished with the negated sums' receipt
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TSE_LOG WHERE JOURNAL_ID=%1 AND TYP_FLAG='S'").arg(storno)),
              1);
    EXPECT_EQ(tseEnd(storno, "BON_TYP"), QStringLiteral("Beleg"));
    EXPECT_EQ(tseEnd(storno, "TSE_TA_FEHLER"), QString());
    EXPECT_TRUE(m_boxes.errors.isEmpty());
}

TEST_F(Cancel, ASecondCancellationIsRefusedAndBooksNothing)
{
    const qint32 id = bookedReceipt();
    ASSERT_GT(cancel(id), 0);
    const int receipts = count(QStringLiteral("SELECT COUNT(*) FROM JOURNAL"));
    const qint64 range = nextNumber(22);
    const double water = stock(1);
    const int failedFinishes =
        count(QStringLiteral("SELECT COUNT(*) FROM TSE_LOG WHERE JOURNAL_ID=-1 AND TYP_FLAG='E'"));

    TKIVOKasse k(m_dm.get());
    EXPECT_EQ(cancel(id, &k), -1);
    EXPECT_EQ(k.Recordnumber(), QString());
    ASSERT_EQ(m_boxes.errors.size(), 1);
    EXPECT_EQ(m_boxes.errors[0], QStringLiteral("Fehler beim Erstellen des Stornobeleges!\nDer Beleg %1 ist bereits "
                                                "storniert!")
                                     .arg(journal(id, "VRENUM")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNAL")), receipts);
    EXPECT_EQ(nextNumber(22), range) << "the refused cancellation hands out no number";
    EXPECT_EQ(stock(1), water);
    // the TSE finish runs for no receipt, as after any failure before a cancelling receipt stands
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TSE_LOG WHERE JOURNAL_ID=-1 AND TYP_FLAG='E'")),
              failedFinishes + 1);
}

// Another till claims the receipt while this cancellation is under way: the claim waits for it and then finds
// the receipt taken, so exactly one cancelling receipt exists.
TEST_F(Cancel, AClaimByAnotherTillWinsOverARunningCancellation)
{
    const qint32 id = bookedReceipt();
    const ServerParams p = s_db->params();
    const QString dbName = s_db->name();
    std::promise<void> claimed;
    std::future<void> claimedFuture = claimed.get_future();
    std::thread other([&] {
        const QString name = QStringLiteral("other_till");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
            db.setHostName(p.host);
            db.setPort(p.port);
            db.setUserName(p.user);
            db.setPassword(p.password);
            db.setDatabaseName(dbName);
            if (!db.open()) {
                claimed.set_value();
                return;
            }
            QSqlQuery q(db);
            q.exec(QStringLiteral("START TRANSACTION"));
            q.exec(QStringLiteral("UPDATE JOURNAL SET STADIUM=125, STORNO_INFO='andere Kasse' WHERE REC_ID=%1 AND "
                                  "STADIUM<125")
                       .arg(id));
            claimed.set_value();
            QThread::msleep(700);
            q.exec(QStringLiteral("COMMIT"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
    claimedFuture.wait();
    const qint32 result = cancel(id);
    other.join();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(journal(id, "STORNO_INFO"), QStringLiteral("andere Kasse"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE STORNO_ID=%1 AND STADIUM=126").arg(id)), 0);
    ASSERT_EQ(m_boxes.errors.size(), 1);
    EXPECT_TRUE(m_boxes.errors[0].contains(QStringLiteral("bereits storniert")));
}

TEST_F(Cancel, NoReceiptNoCancellation)
{
    const int receipts = count(QStringLiteral("SELECT COUNT(*) FROM JOURNAL"));
    EXPECT_EQ(cancel(0), -1);
    EXPECT_EQ(cancel(99999), -1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNAL")), receipts);
    EXPECT_TRUE(m_boxes.errors.isEmpty());
}

TEST_F(Cancel, DeliveredGoodsStayOutAndPartListsMoveOnlyTheirComponents)
{
    QList<qint32> ids;
    const qint32 id = makeReceipt({{.type = "S", .article = 6, .quantity = 1, .price = 2.99},
                                   {.article = 1, .quantity = 2, .price = 0, .parent = 0},
                                   {.article = 3, .quantity = 1, .price = 0, .code = 2, .parent = 0},
                                   {.article = 4, .quantity = 3, .price = 0.95, .code = 0}},
                                  {}, &ids);
    ASSERT_FALSE(book(id).isEmpty());
    const double set = stock(6), water = stock(1), bread = stock(3), stamp = stock(4);
    const qint32 deliveryLine =
        insertId(QStringLiteral("INSERT INTO LIEFERSCHEIN_POS (LIEFERSCHEIN_ID, RECHPOS_ID, ARTIKEL_ID, MENGE) VALUES "
                                "(1, %1, 4, 3)")
                     .arg(ids[3]));
    const qint32 storno = cancel(id);
    ASSERT_GT(storno, 0);
    EXPECT_EQ(stock(6), set) << "the part list itself moves no stock";
    EXPECT_EQ(stock(1), water + 2);
    EXPECT_EQ(stock(3), bread + 1);
    EXPECT_EQ(stock(4), stamp) << "goods that left with a delivery note do not come back here";
    EXPECT_EQ(count(QStringLiteral("SELECT RECHPOS_ID FROM LIEFERSCHEIN_POS WHERE REC_ID=%1").arg(deliveryLine)), -1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE REC_ID IN (%1,%2) AND QUELLE_SRC=-1")
                        .arg(ids[0])
                        .arg(ids[3])),
              2);
    // the components are copied negated and still name their parent on the cancelled receipt
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE JOURNAL_ID=%1 AND TOP_POS_ID=%2 AND MENGE<0")
                        .arg(storno)
                        .arg(ids[0])),
              2);
}

TEST_F(Cancel, AbortingAParkedReceipt)
{
    const double water = stock(1);
    const qint32 serial = newSerial(5, QStringLiteral("AB-1"));
    QList<qint32> ids;
    const qint32 id = makeReceipt({{.article = 1, .quantity = 2, .price = 0.59},
                                   {.type = "T", .price = 0},
                                   {.article = 5, .price = 24.99, .serial = "Y"}},
                                  {.till = 99999}, &ids);
    assignSerial(id, ids[2], 5, serial);
    const qint64 range29 = nextNumber(29), range22 = nextNumber(22);
    m_dm->StartTransaction(32, id); // the parked-receipt dialog starts it before the abort
    TKIVOKasse k(m_dm.get());
    k.StornoReceipt(id, 1, QStringLiteral("Kunde hat es sich anders überlegt"));
    EXPECT_EQ(k.RecordId(), id);
    EXPECT_EQ(journal(id, "STADIUM").toInt(), stAbbruch);
    EXPECT_EQ(journal(id, "QUELLE").toInt(), quVerkauf);
    EXPECT_EQ(journal(id, "TERM_ID").toInt(), 1);
    EXPECT_EQ(journal(id, "ZAHLART").toInt(), zaKeine);
    EXPECT_EQ(journal(id, "VRENUM"), QString::number(range29));
    EXPECT_EQ(journal(id, "STORNO_INFO"), QStringLiteral("Kunde hat es sich anders überlegt"));
    EXPECT_EQ(cents(journalF(id, "BSUMME")), 118 + 2499);
    EXPECT_EQ(nextNumber(29), range29 + 1);
    EXPECT_EQ(nextNumber(22), range22);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE JOURNAL_ID=%1 AND STATUS_FLAG=127 AND "
                                   "GEBUCHT='N'")
                        .arg(id)),
              3);
    EXPECT_EQ(text(QStringLiteral("SELECT GROUP_CONCAT(VIEW_POS ORDER BY POSITION) FROM JOURNALPOS WHERE JOURNAL_ID=%1")
                       .arg(id)),
              QStringLiteral("1,0,2"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS_SERNUM WHERE JOURNAL_ID=%1").arg(id)), 0);
    EXPECT_EQ(stock(1), water);
    EXPECT_EQ(tseEnd(id, "BON_TYP"), QStringLiteral("AVBelegabbruch"));
    EXPECT_EQ(tseEnd(id, "TSE_TA_FEHLER"), QString());
}

TEST_F(Cancel, AFailedAbortRollsBackAndIsShown)
{
    exec(QStringLiteral(
        "CREATE TRIGGER REFUSE_ABORT BEFORE UPDATE ON JOURNALPOS FOR EACH ROW BEGIN IF "
        "NEW.STATUS_FLAG = 127 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'gesperrt'; END IF; END"));
    const qint64 range29 = nextNumber(29);
    const qint32 id = makeReceipt({{.price = 1}, {.price = 2}}, {.till = 99999});
    m_dm->StartTransaction(32, id);
    TKIVOKasse k(m_dm.get());
    k.StornoReceipt(id, 1, QStringLiteral("Abbruch"));
    exec(QStringLiteral("DROP TRIGGER REFUSE_ABORT"));
    EXPECT_EQ(journal(id, "QUELLE").toInt(), quOffen);
    EXPECT_EQ(journal(id, "TERM_ID").toInt(), 99999);
    EXPECT_EQ(nextNumber(29), range29);
    ASSERT_EQ(m_dialog.texts.size(), 1);
    EXPECT_EQ(m_dialog.texts[0], QStringLiteral("Fehler beim Buchen der Bonposition:gesperrt"));
    EXPECT_EQ(tseEnd(id, "TSE_TA_FEHLER"), m_dialog.texts[0]);
}

// An abort claims an open or parked receipt: one booked meanwhile (by another till, while this one still holds
// its TSE transaction) is left as it stands, the range-29 number returns, and the message is shown and recorded
// as the error of the TSE finish.
TEST_F(Cancel, AnAbortLeavesABookedReceiptAsItStands)
{
    const qint32 id = makeReceipt({{.article = 1, .quantity = 1, .price = 0.59, .text = "Mineralwasser"}});
    m_dm->StartTransaction(32, id);
    exec(QStringLiteral("UPDATE JOURNAL SET QUELLE=%1, STADIUM=%2, VRENUM='1' WHERE REC_ID=%3")
             .arg(quVerkauf)
             .arg(stBezahlt)
             .arg(id));
    const qint64 range29 = nextNumber(29);
    TKIVOKasse k(m_dm.get());
    k.StornoReceipt(id, 1, QStringLiteral("Abbruch"));
    EXPECT_EQ(journal(id, "QUELLE").toInt(), quVerkauf);
    EXPECT_EQ(journal(id, "STADIUM").toInt(), stBezahlt);
    EXPECT_EQ(journal(id, "VRENUM"), QStringLiteral("1"));
    EXPECT_EQ(journal(id, "STORNO_INFO"), QString());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE JOURNAL_ID=%1 AND STATUS_FLAG=%2")
                        .arg(id)
                        .arg(stAbbruch)),
              0);
    EXPECT_EQ(nextNumber(29), range29);
    const QString stale =
        QString::fromUtf8("Der Datensatz wurde zwischenzeitlich abgeschlossen und ist nicht mehr gültig!");
    ASSERT_EQ(m_dialog.texts.size(), 1) << m_dialog.texts.join(u'|').toStdString();
    EXPECT_EQ(m_dialog.texts[0], stale);
    EXPECT_EQ(tseEnd(id, "BON_TYP"), QStringLiteral("AVBelegabbruch"));
    EXPECT_EQ(tseEnd(id, "TSE_TA_FEHLER"), stale);
    EXPECT_GT(tseEnd(id, "TSE_TA_SIGZ").toInt(), 0);
}

TEST_F(Cancel, CancellingALineCopiesItNegated)
{
    const char *longText = "Wasserkocher Edelstahl 1,7 Liter mit Kalkfilter";
    QList<qint32> ids;
    const qint32 id = makeReceipt({{.article = 5, .quantity = 2, .price = 24.99, .text = longText, .serial = "Y"},
                                   {.type = "S", .article = 6, .price = 2.99},
                                   {.article = 1, .quantity = 2, .price = 0, .parent = 1},
                                   {.article = 3, .quantity = 1, .price = 0, .code = 2, .parent = 1}},
                                  {}, &ids);
    const qint32 serial = newSerial(5, QStringLiteral("CP-1"));
    assignSerial(id, ids[0], 5, serial);
    TKIVOKasse k(m_dm.get());
    k.CancelPosition(ids[0], 5);
    const qint32 neg = count(QStringLiteral("SELECT REFERENZ_ID FROM JOURNALPOS WHERE REC_ID=%1").arg(ids[0]));
    ASSERT_GT(neg, ids[0]);
    EXPECT_EQ(text(QStringLiteral("SELECT BEZEICHNUNG FROM JOURNALPOS WHERE REC_ID=%1").arg(neg)),
              QString::fromUtf8(longText).left(30) + QStringLiteral("... -STORNO-"));
    EXPECT_EQ(text(QStringLiteral("SELECT CONCAT(MENGE,'/',GPREIS,'/',EPREIS,'/',STATUS_FLAG,'/',REFERENZ_ID,'/',"
                                  "POSITION,'/',SN_FLAG) FROM JOURNALPOS WHERE REC_ID=%1")
                       .arg(neg)),
              QStringLiteral("-2/-49.98/24.99/126/%1/5/N").arg(ids[0]));
    EXPECT_EQ(
        text(QStringLiteral("SELECT CONCAT(STATUS_FLAG,'/',SN_FLAG) FROM JOURNALPOS WHERE REC_ID=%1").arg(ids[0])),
        QStringLiteral("125/N"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS_SERNUM WHERE JOURNALPOS_ID=%1").arg(ids[0])), 0);

    k.CancelPosition(ids[1], 6);
    const qint32 negSet = count(QStringLiteral("SELECT REFERENZ_ID FROM JOURNALPOS WHERE REC_ID=%1").arg(ids[1]));
    EXPECT_EQ(number(QStringLiteral("SELECT SUM(MENGE) FROM JOURNALPOS WHERE TOP_POS_ID=%1").arg(negSet)), -3)
        << "the components follow the cancelling line";

    const int lines = count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE JOURNAL_ID=%1").arg(id));
    k.CancelPosition(0, 7);
    k.CancelPosition(999999, 7);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE JOURNAL_ID=%1").arg(id)), lines);
}

} // namespace

namespace {

// A training receipt moved no stock, so its cancellation returns none; the cancelling number comes from range 29.
TEST_F(Cancel, CancellingATrainingReceiptReturnsNoStock)
{
    m_dm->SetTrainingsmodus(true);
    const double water = stock(1);
    const qint32 id = makeReceipt({{.article = 1, .quantity = 4, .price = 0.59}});
    ASSERT_FALSE(book(id).isEmpty());
    const qint64 range29 = nextNumber(29);
    TKIVOKasse k(m_dm.get());
    const qint32 storno = cancel(id, &k);
    m_dm->SetTrainingsmodus(false);
    ASSERT_GT(storno, 0);
    EXPECT_EQ(k.Recordnumber(), QString::number(range29));
    EXPECT_EQ(journal(storno, "STADIUM").toInt(), stStornobeleg);
    EXPECT_EQ(stock(1), water);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ARTIKEL_HISTORIE WHERE JID=%1").arg(storno)), 0);
}

} // namespace
