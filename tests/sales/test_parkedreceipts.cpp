// The parked receipts at the sales window against the private server and the software TSE: the views by right
// and country, taking a receipt over (and losing it to another till), aborting one, the draft print, choosing,
// giving back, moving and releasing single lines outside Germany, and the claims of two tills at once.
#include "tests/sales/salesfixture.h"

#include "core/forms/frmlogin.h"
#include "output/forms/frmprint.h"
#include "platform/db/connection.h"
#include "sales/frmgeparktebons.h"
#include "sales/parkedreceipts.h"
#include "tests/support/pdftools.h"
#include "ui/dbkivogrid.h"
#include "ui/vexagroupbox.h"

#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSqlQuery>

#include <atomic>
#include <exception>
#include <thread>
#include <vector>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kWasser = QStringLiteral("4000000000013");
const QString kSaft = QStringLiteral("4000000000020");
const QString kBrot = QStringLiteral("4000000000037");

class ParkedReceiptsTest : public SalesWindowTest
{
protected:
    void begin(const QString &user = QStringLiteral("chef"))
    {
        start(user);
        ASSERT_FALSE(dm->InClose()) << shownTexts().join(u'|').toStdString();
        modalGuard->stop(); // the dialogs here are the modal windows the tests expect
    }
    // Scans the codes and parks the receipt; its REC_ID.
    qint32 park(const QStringList &codes)
    {
        for (const QString &c : codes)
            scan(c);
        const qint32 id = dm->JournalID();
        win->ParkReceipt();
        return id;
    }
    static int count(const QString &sql) { return scalar(sql).toInt(); }
    static int tseStarts(qint32 id)
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM TSE_LOG WHERE JOURNAL_ID=%1 AND TYP_FLAG='S'").arg(id));
    }
    // Opens the list through the window's command and runs body while it shows; closes it when body did not.
    void withDialog(const std::function<void(TfrmGeparkteBons &)> &body)
    {
        win->Commands().UpdateParkedReceiptText();
        TfrmGeparkteBons *form = win->ParkedReceiptsForm();
        bool ran = false;
        form->OnShown = [&](TfrmGeparkteBons &f) {
            ran = true;
            body(f);
            if (f.isVisible())
                f.done(mrCancel);
        };
        win->Commands().ShowParkedReceipts();
        form->OnShown = nullptr;
        EXPECT_TRUE(ran) << "the list did not open: " << shownTexts().join(u'|').toStdString();
    }
    static QList<qint32> listed(TfrmGeparkteBons &f)
    {
        QList<qint32> ids;
        for (f.qryJournal.First(); !f.qryJournal.Eof(); f.qryJournal.Next())
            ids << f.qryJournal.FieldByName(QStringLiteral("REC_ID")).AsInteger();
        f.qryJournal.First();
        return ids;
    }
    static void grabTo(QWidget &w, const QString &name)
    {
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/grabs");
        QDir().mkpath(dir);
        if (w.layout())
            w.layout()->activate();
        QCoreApplication::processEvents();
        w.grab().save(dir + QStringLiteral("/") + name + QStringLiteral(".png"));
    }
    static int src(qint32 line)
    {
        return count(QStringLiteral("SELECT JOURNAL_SRC FROM JOURNALPOS WHERE REC_ID=%1").arg(line));
    }
    static QList<qint32> linesOf(qint32 receipt)
    {
        QList<qint32> out;
        QSqlDatabase c = s_db->connection();
        QSqlQuery q(c);
        q.exec(QStringLiteral("SELECT REC_ID FROM JOURNALPOS WHERE JOURNAL_ID=%1 AND TOP_POS_ID=-1 ORDER BY POSITION")
                   .arg(receipt));
        while (q.next())
            out << q.value(0).toInt();
        return out;
    }
};

// Own receipts for everyone; all receipts only with right 10109, in Germany only those of this till. Outside
// Germany the line functions and the draft print are offered.
TEST_F(ParkedReceiptsTest, TheViewsFollowTheRightAndTheCountry)
{
    struct Case
    {
        const char *user;
        const char *country;
        QList<int> own, all; // indexes into the parked receipts below
        bool allowed;
    };
    // 0, 2 chef's at this till, 1 the cashier's, 3 chef's at till 2
    const QList<Case> cases = {{"chef", "DE", {0, 2, 3}, {0, 1, 2}, true},
                               {"chef", "AT", {0, 2, 3}, {0, 1, 2, 3}, true},
                               {"kasse", "DE", {1}, {1}, false},
                               {"kasse", "AT", {1}, {1}, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + c.country);
        s_db->exec(QStringLiteral("DELETE FROM JOURNAL"));
        s_db->exec(QStringLiteral("DELETE FROM JOURNALPOS"));
        begin(QString::fromLatin1(c.user));
        QList<qint32> ids;
        for (int i = 0; i < 4; ++i)
            ids << park({kWasser});
        s_db->exec(QStringLiteral("UPDATE JOURNAL SET MA_ID=1 WHERE REC_ID IN (%1,%2,%3)")
                       .arg(ids[0])
                       .arg(ids[2])
                       .arg(ids[3]));
        s_db->exec(QStringLiteral("UPDATE JOURNAL SET MA_ID=2 WHERE REC_ID=%1").arg(ids[1]));
        s_db->exec(QStringLiteral("UPDATE JOURNAL SET KASSEN_ID=2 WHERE REC_ID=%1").arg(ids[3]));
        const bool chef = dm->Clients->Settings.ActiveUserId == 1;
        dm->SetFiscalCountry(QString::fromLatin1(c.country));
        win->Commands().UpdateParkedReceiptText();
        EXPECT_TRUE(win->StatusText(3).contains(
            QStringLiteral("eigene / andere geparkte Bons (%1 / %2)").arg(chef ? 3 : 1).arg(chef ? 1 : 3)))
            << win->StatusText(3).toStdString();
        const auto expect = [&](const QList<int> &idx) {
            QList<qint32> out;
            for (int i : idx)
                out << ids[i];
            std::sort(out.begin(), out.end());
            return out;
        };
        withDialog([&](TfrmGeparkteBons &f) {
            QList<qint32> got = listed(f);
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, expect(c.own));
            const bool de = QString::fromLatin1(c.country) == u"DE";
            EXPECT_EQ(f.btnAllReceipts->text(),
                      de ? QStringLiteral("Bons Kasse 1 zeigen") : QStringLiteral("Alle Bons zeigen"));
            EXPECT_EQ(f.btnAllReceipts->isEnabled(), c.allowed);
            EXPECT_EQ(f.btnSplit->isVisible(), !de);
            EXPECT_EQ(f.btnPosApply->isVisible(), !de);
            EXPECT_EQ(f.btnPrintDraft->isVisible(), !de);
            EXPECT_EQ(f.grpSelected->isVisible(), !de);
            EXPECT_EQ(f.btnDelete->isEnabled(), c.allowed) << "aborting needs right 10113";
            f.btnAllReceiptsClick();
            got = listed(f);
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, expect(c.all));
            if (c.allowed) {
                EXPECT_EQ(f.btnAllReceipts->text(), QStringLiteral("Eig. Bons zeigen"));
                f.btnAllReceiptsClick();
                EXPECT_EQ(listed(f).size(), c.own.size());
            }
            if (QString::fromLatin1(c.country) == u"AT" && c.allowed)
                grabTo(f, QStringLiteral("parked_receipts"));
        });
        win.reset();
        dm = std::make_unique<TDM1>();
        dm->SetDialogs(&task, &message, nullptr);
    }
}

TEST_F(ParkedReceiptsTest, TakingOverMakesTheParkedReceiptTheTillsAndStartsItsTSETransaction)
{
    begin();
    const qint32 parked = park({kWasser, kSaft, kBrot});
    const qint32 empty = dm->JournalID();
    ASSERT_NE(parked, empty);
    const int starts = tseStarts(parked);
    withDialog([&](TfrmGeparkteBons &f) {
        ASSERT_EQ(listed(f), QList<qint32>{parked});
        EXPECT_TRUE(f.btnApply->isEnabled());
        f.btnApplyClick();
        EXPECT_FALSE(f.isVisible());
    });
    EXPECT_EQ(dm->JournalID(), parked);
    EXPECT_EQ(lines(), 3);
    EXPECT_EQ(scalar(QStringLiteral("SELECT TERM_ID FROM JOURNAL WHERE REC_ID=%1").arg(parked)).toInt(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE REC_ID=%1").arg(empty)), 0)
        << "the till's empty receipt goes";
    EXPECT_EQ(tseStarts(parked), starts + 1);
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE JOURNAL_ID=%1 ORDER BY POSITION").arg(parked)), 3);
    EXPECT_TRUE(win->StatusText(3).contains(QStringLiteral("(0 / 0)"))) << win->StatusText(3).toStdString();
}

// Another till takes the receipt while it is listed here: the take-over is refused with the Part's text, the list
// stays open and is read again, and this till keeps its empty receipt and starts no TSE transaction.
TEST_F(ParkedReceiptsTest, AReceiptAnotherTillTookIsRefused)
{
    begin();
    const qint32 parked = park({kWasser});
    const qint32 empty = dm->JournalID();
    const int starts = tseStarts(parked);
    withDialog([&](TfrmGeparkteBons &f) {
        s_db->exec(QStringLiteral("UPDATE JOURNAL SET TERM_ID=2, KASSEN_ID=2 WHERE REC_ID=%1").arg(parked));
        f.btnApplyClick();
        EXPECT_TRUE(f.isVisible());
        EXPECT_TRUE(listed(f).isEmpty());
        EXPECT_FALSE(f.btnApply->isEnabled());
    });
    EXPECT_TRUE(shown(QStringLiteral("Der Datensatz wurde zwischenzeitlich abgeschlossen und ist nicht mehr gültig!")));
    EXPECT_EQ(dm->JournalID(), empty);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE REC_ID=%1").arg(empty)), 1);
    EXPECT_EQ(tseStarts(parked), starts);
    EXPECT_EQ(scalar(QStringLiteral("SELECT TERM_ID FROM JOURNAL WHERE REC_ID=%1").arg(parked)).toInt(), 2);
}

TEST_F(ParkedReceiptsTest, AbortingStoresTheReasonAndNeverTouchesAReceiptTakenMeanwhile)
{
    begin();
    const qint32 first = park({kWasser});
    const qint32 second = park({kSaft});
    withDialog([&](TfrmGeparkteBons &f) {
        f.AskReason = [](QString &r) {
            r = QStringLiteral("   ");
            return true;
        };
        ASSERT_TRUE(f.qryJournal.Locate(QStringLiteral("REC_ID"), first));
        message.answers.push_back(prBtnOk); // "Soll der geparkte Bon wirklich storniert werden?"
        f.btnDeleteClick();
        EXPECT_EQ(listed(f), QList<qint32>{second});
        // the second is taken over by till 2 before the abort reaches it
        s_db->exec(QStringLiteral("UPDATE JOURNAL SET TERM_ID=2 WHERE REC_ID=%1").arg(second));
        message.answers.push_back(prBtnOk);
        f.btnDeleteClick();
        EXPECT_TRUE(listed(f).isEmpty());
    });
    EXPECT_EQ(scalar(QStringLiteral("SELECT STORNO_INFO FROM JOURNAL WHERE REC_ID=%1").arg(first)).toString(),
              QStringLiteral("Belegabbruch"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT STADIUM FROM JOURNAL WHERE REC_ID=%1").arg(first)).toInt(), 127);
    EXPECT_EQ(scalar(QStringLiteral("SELECT QUELLE FROM JOURNAL WHERE REC_ID=%1").arg(second)).toInt(), 13)
        << "the other till's receipt stays open";
    EXPECT_EQ(scalar(QStringLiteral("SELECT TERM_ID FROM JOURNAL WHERE REC_ID=%1").arg(second)).toInt(), 2);
    EXPECT_TRUE(shown(QStringLiteral("Der Datensatz wurde zwischenzeitlich abgeschlossen und ist nicht mehr gültig!")));
}

// Outside Germany: chosen lines are marked, a line chosen twice or by another till is refused, the move takes the
// chosen lines with the customer into the till's receipt, deletes an emptied source and leaves the rest parked.
TEST_F(ParkedReceiptsTest, LinesAreChosenMovedAndGivenBack)
{
    begin();
    const qint32 a = park({kWasser, kSaft, kBrot});
    const qint32 b = park({kWasser});
    s_db->exec(QStringLiteral("UPDATE JOURNAL SET ADDR_ID=1, KUN_NAME1='Max Mustermann' WHERE REC_ID=%1").arg(b));
    const qint32 target = dm->JournalID();
    dm->SetFiscalCountry(QStringLiteral("AT"));
    const QList<qint32> linesA = linesOf(a), linesB = linesOf(b);
    ASSERT_EQ(linesA.size(), 3);
    withDialog([&](TfrmGeparkteBons &f) {
        ASSERT_TRUE(f.qryJournal.Locate(QStringLiteral("REC_ID"), a));
        ASSERT_TRUE(f.btnSplit->isEnabled());
        ASSERT_TRUE(f.qryItems.Locate(QStringLiteral("REC_ID"), linesA[0]));
        EXPECT_TRUE(f.SelectPosition());
        EXPECT_EQ(src(linesA[0]), a);
        EXPECT_FALSE(f.btnApply->isEnabled()) << "a whole receipt is not taken while lines are chosen";
        // the same line again: already marked, ignored; a line another till marked: refused
        ASSERT_TRUE(f.qryItems.Locate(QStringLiteral("REC_ID"), linesA[0]));
        EXPECT_FALSE(f.SelectPosition());
        s_db->exec(QStringLiteral("UPDATE JOURNALPOS SET JOURNAL_SRC=JOURNAL_ID WHERE REC_ID=%1").arg(linesA[1]));
        ASSERT_TRUE(f.qryItems.Locate(QStringLiteral("REC_ID"), linesA[1]));
        ASSERT_EQ(f.qryItems.FieldByName(QStringLiteral("JOURNAL_SRC")).AsInteger(), -1) << "the list shows it free";
        EXPECT_FALSE(f.SelectPosition());
        EXPECT_EQ(f.qrySelectetItems.RecordCount(), 1);
        s_db->exec(QStringLiteral("UPDATE JOURNALPOS SET JOURNAL_SRC=-1 WHERE REC_ID=%1").arg(linesA[1]));
        // the receipt of b has a customer: it becomes the customer of the chosen lines
        ASSERT_TRUE(f.qryJournal.Locate(QStringLiteral("REC_ID"), b));
        ASSERT_TRUE(f.qryItems.Locate(QStringLiteral("REC_ID"), linesB[0]));
        EXPECT_TRUE(f.SelectPosition());
        EXPECT_EQ(f.lblSelectetPosition->text(), QStringLiteral("Kunde: Max Mustermann"));
        EXPECT_EQ(f.qrySelectetItems.RecordCount(), 2);
        EXPECT_TRUE(f.btnPosApply->isEnabled());
        grabTo(f, QStringLiteral("parked_receipts_lines"));
        f.btnPosApplyClick();
        EXPECT_FALSE(f.isVisible());
        EXPECT_TRUE(f.IsTransferPosition());
    });
    EXPECT_EQ(dm->JournalID(), target);
    EXPECT_EQ(lines(), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE JOURNAL_ID=%1 AND ADDR_ID=1").arg(target)),
              2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT ADDR_ID FROM JOURNAL WHERE REC_ID=%1").arg(target)).toInt(), 1);
    EXPECT_EQ(src(linesA[0]), a) << "a moved line names its source";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE REC_ID=%1").arg(b)), 0)
        << "the emptied source is deleted";
    EXPECT_EQ(linesOf(a), (QList<qint32>{linesA[1], linesA[2]}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT TERM_ID FROM JOURNAL WHERE REC_ID=%1").arg(a)).toInt(), 99999);
    // the positions follow the order of the till's receipt
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT POSITION) FROM JOURNALPOS WHERE JOURNAL_ID=%1").arg(target)),
              2);
}

TEST_F(ParkedReceiptsTest, ClosingOrGivingBackFreesTheChosenLines)
{
    begin();
    const qint32 a = park({kWasser, kSaft});
    dm->SetFiscalCountry(QStringLiteral("AT"));
    const QList<qint32> ids = linesOf(a);
    withDialog([&](TfrmGeparkteBons &f) {
        for (qint32 id : ids) {
            ASSERT_TRUE(f.qryItems.Locate(QStringLiteral("REC_ID"), id));
            ASSERT_TRUE(f.SelectPosition());
        }
        EXPECT_EQ(src(ids[0]), a);
        EXPECT_EQ(src(ids[1]), a);
        ASSERT_TRUE(f.qrySelectetItems.Locate(QStringLiteral("REC_ID"), ids[0]));
        f.UnselectPosition();
        EXPECT_EQ(src(ids[0]), -1);
        EXPECT_EQ(f.qrySelectetItems.RecordCount(), 1);
        // another till takes the receipt over: the move finds a line no longer in its parked receipt
        s_db->exec(QStringLiteral("UPDATE JOURNAL SET TERM_ID=2 WHERE REC_ID=%1").arg(a));
        EXPECT_FALSE(f.TransferPositions());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE JOURNAL_ID=%1").arg(a)), 2);
        EXPECT_TRUE(listed(f).isEmpty()) << "the list is read again";
        s_db->exec(QStringLiteral("UPDATE JOURNAL SET TERM_ID=99999 WHERE REC_ID=%1").arg(a));
        f.btnAllReceiptsClick();
        ASSERT_TRUE(f.qryJournal.Locate(QStringLiteral("REC_ID"), a));
        ASSERT_TRUE(f.qryItems.Locate(QStringLiteral("REC_ID"), ids[1]));
        ASSERT_TRUE(f.SelectPosition());
        // closed without moving
    });
    EXPECT_TRUE(
        shown(QStringLiteral("Die Position ist bereits übernommen und kann nicht nochmals übernommen werrden!")));
    EXPECT_EQ(src(ids[0]), -1);
    EXPECT_EQ(src(ids[1]), -1);
    EXPECT_EQ(lines(), 0);
}

TEST_F(ParkedReceiptsTest, TheDraftPrintRecomputesTheSumsAndPrintsTheReceipt)
{
    setTill("BONDRUCKER", 0);
    setTill("SOFORTDRUCK", 1);
    {
        QSqlDatabase c = s_db->connection();
        runSqlFile(c, dbFile(QStringLiteral("demo/60_reports.sql")));
    }
    begin();
    const qint32 a = park({kWasser, kSaft});
    s_db->exec(QStringLiteral("UPDATE JOURNAL SET BSUMME=0 WHERE REC_ID=%1").arg(a));
    dm->SetFiscalCountry(QStringLiteral("AT"));
    const QString pdf = s_dir->path() + QStringLiteral("/draft.pdf");
    QFile::remove(pdf);
    win->PrintForm()->PrintToFile = pdf;
    withDialog([&](TfrmGeparkteBons &f) {
        ASSERT_TRUE(f.btnPrintDraft->isEnabled());
        f.btnPrintDraftClick();
        EXPECT_TRUE(f.isVisible());
    });
    EXPECT_NEAR(scalar(QStringLiteral("SELECT BSUMME FROM JOURNAL WHERE REC_ID=%1").arg(a)).toDouble(), 0.59 + 1.19,
                0.001);
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Mineralwasser"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Apfelsaft")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT TERM_ID FROM JOURNAL WHERE REC_ID=%1").arg(a)).toInt(), 99999);
}

// ---- two tills at once -------------------------------------------------------------------------------------------

// Runs work(till, connection) in two threads at once, each with its own session.
void twoTills(const db::ConnectParams &params, const std::function<void(int, db::Connection &)> &work)
{
    std::atomic<int> ready{0};
    std::vector<std::exception_ptr> failures(2);
    std::vector<std::thread> threads;
    for (int till = 0; till < 2; ++till)
        threads.emplace_back([&, till] {
            try {
                db::Connection conn;
                conn.SetParams(params);
                conn.Connect();
                ++ready;
                while (ready.load() < 2)
                    std::this_thread::yield();
                work(till, conn);
            } catch (...) {
                failures[size_t(till)] = std::current_exception();
                ++ready;
            }
        });
    for (std::thread &t : threads)
        t.join();
    for (const std::exception_ptr &f : failures)
        if (f)
            std::rethrow_exception(f);
}

TEST_F(ParkedReceiptsTest, TwoTillsTakeOverOneReceipt)
{
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        s_db->exec(QStringLiteral("DELETE FROM JOURNAL"));
        s_db->exec(QStringLiteral("DELETE FROM JOURNALPOS"));
        // the parked receipt 1 with two lines; the empty receipts 2 (till 1) and 3 (till 2)
        s_db->exec(QStringLiteral("INSERT INTO JOURNAL (REC_ID, QUELLE, QUELLE_SUB, TERM_ID, KASSEN_ID, MA_ID) VALUES "
                                  "(1, 13, 2, 99999, 1, 1), (2, 13, 2, 1, 1, 1), (3, 13, 2, 2, 2, 2)"));
        s_db->exec(QStringLiteral("INSERT INTO JOURNALPOS (JOURNAL_ID, QUELLE, POSITION, MENGE) VALUES (1, 13, 1, 1), "
                                  "(1, 13, 2, 1)"));
        std::atomic<int> starts{0};
        bool won[2] = {false, false};
        twoTills(s_db->connectParams(), [&](int till, db::Connection &conn) {
            parked::TTakeOver t;
            t.ParkedId = 1;
            t.EmptyId = 2 + till;
            t.Till = till + 1;
            t.UserId = till + 1;
            t.UserName = QStringLiteral("kasse%1").arg(till + 1);
            t.Today = QDate::currentDate();
            won[till] = parked::TakeOver(conn, t, [&] { ++starts; });
        });
        ASSERT_NE(won[0], won[1]) << "exactly one till takes the receipt";
        EXPECT_EQ(starts.load(), 1) << "one TSE start";
        const int winner = won[0] ? 0 : 1;
        EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT TERM_ID FROM JOURNAL WHERE REC_ID=1")).toInt(), winner + 1);
        EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT MA_ID FROM JOURNAL WHERE REC_ID=1")).toInt(), winner + 1);
        EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE REC_ID=%1").arg(2 + winner)).toInt(),
                  0)
            << "the winner's empty receipt is gone";
        EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE REC_ID=%1").arg(3 - winner)).toInt(),
                  1)
            << "the loser keeps its empty receipt";
        EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE JOURNAL_ID=1")).toInt(), 2);
    }
}

TEST_F(ParkedReceiptsTest, TwoTillsChooseOneLine)
{
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        s_db->exec(QStringLiteral("DELETE FROM JOURNAL"));
        s_db->exec(QStringLiteral("DELETE FROM JOURNALPOS"));
        s_db->exec(QStringLiteral("INSERT INTO JOURNAL (REC_ID, QUELLE, QUELLE_SUB, TERM_ID, KASSEN_ID) VALUES "
                                  "(1, 13, 2, 99999, 1), (2, 13, 2, 1, 1), (3, 13, 2, 2, 2)"));
        s_db->exec(QStringLiteral("INSERT INTO JOURNALPOS (REC_ID, JOURNAL_ID, QUELLE, POSITION, MENGE) VALUES "
                                  "(10, 1, 13, 1, 1), (11, 1, 13, 2, 1)"));
        bool chose[2] = {false, false};
        bool moved[2] = {false, false};
        twoTills(s_db->connectParams(), [&](int till, db::Connection &conn) {
            chose[till] = parked::ChooseLine(conn, 10);
            if (chose[till])
                moved[till] = parked::MoveLines(conn, {10}, 2 + till, -2);
        });
        ASSERT_NE(chose[0], chose[1]) << "exactly one till chooses the line";
        const int winner = chose[0] ? 0 : 1;
        EXPECT_TRUE(moved[winner]);
        EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT JOURNAL_ID FROM JOURNALPOS WHERE REC_ID=10")).toInt(),
                  2 + winner);
        EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT JOURNAL_SRC FROM JOURNALPOS WHERE REC_ID=10")).toInt(), 1);
        EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE REC_ID=1")).toInt(), 1)
            << "the source keeps its other line";
    }
}

} // namespace
