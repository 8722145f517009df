// The sales window against the private server with the software TSE: start-up with and without a registered
// workstation, adding by barcode, article number, trade group and price, merging, the first line's TSE start,
// the age check and the quantity prompt.
#include "tests/sales/salesfixture.h"

#include "sales/frmtse.h"
#include "ui/dbkivogrid.h"

#include <QDialog>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTimer>

using namespace kivo;
using namespace kivo::test;

namespace {
const QString kWasser = QStringLiteral("4000000000013");
const QString kSaft = QStringLiteral("4000000000020");
} // namespace

// ---- start-up ---------------------------------------------------------------------------------------------------

TEST_F(SalesWindowTest, StartsWithTheRegisteredWorkstation)
{
    start();
    ASSERT_FALSE(dm->InClose()) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(firstStarts, 0);
    ASSERT_NE(win->frmSettings(), nullptr);
    EXPECT_EQ(win->frmSettings()->CashRegisterNumber, QStringLiteral("1"));
    EXPECT_EQ(win->StatusText(0), QStringLiteral("Kassierer: Klaus Becker"));
    EXPECT_EQ(win->StatusText(1), QStringLiteral("Kasse 1"));
    EXPECT_EQ(win->StatusText(4), QStringLiteral("<FONT color=\"clGreen\">TSE in Laufwerk: D</FONT>"));
    // the open receipt of till 1 exists and is empty; the printer port that was never stored became LPT1
    EXPECT_GT(dm->JournalID(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT TERM_ID FROM JOURNAL WHERE REC_ID=%1").arg(dm->JournalID())).toInt(), 1);
    EXPECT_EQ(lines(), 0);
    EXPECT_EQ(win->PrinterPort(), QStringLiteral("LPT1"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT VAL_CHAR FROM REGISTRY WHERE MAINKEY='KASSE1' AND NAME='DRUCKERPORT'"))
                  .toString(),
              QStringLiteral("LPT1"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM LOGIN")).toInt(), 1); // the login row
    EXPECT_EQ(win->windowTitle(), QStringLiteral("KIVO-Kasse Pro | Mandant: Test"));
}

// The TSE set-up dialog from the menu, and from the start-up check of a till without client id: which page it
// opens on. A timer looks at the modal dialog and closes it.
TEST_F(SalesWindowTest, TheTseDialogOpensFromTheMenuAndFromTheStartUpCheck)
{
    struct Seen
    {
        bool erstpruefung = false;
        bool checkPage = false;
    };
    QList<Seen> seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&seen] {
        if (auto *d = qobject_cast<TfrmTSE *>(QApplication::activeModalWidget())) {
            seen << Seen{d->Erstpruefung(), d->PagerTSE->currentWidget() == d->pTSEPruefen};
            d->reject();
        }
    });
    watch.start(5);
    // the guard of unexpected dialogs would otherwise take the dialog first on a busy machine
    guardLeaves = [](QDialog *d) { return qobject_cast<TfrmTSE *>(d) != nullptr; };

    // a till without client id: the start-up check opens the dialog on its check page
    setTillText("TSE_CLIENTID", QString());
    start();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].erstpruefung);
    EXPECT_TRUE(seen[0].checkPage);
    EXPECT_EQ(win->frmSettings()->TSEMount(), QStringLiteral("D")) << "the drive the check found";

    // the menu of a German till, outside training mode
    EXPECT_TRUE(win->miSettingsTSE->isVisible());
    EXPECT_TRUE(win->miSettingsTSE->isEnabled());
    ASSERT_TRUE(win->frmSettings()->SetTSEClientId(QStringLiteral("KASSE1M1")));
    win->miSettingsTSE->trigger();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_FALSE(seen[1].erstpruefung);
    EXPECT_FALSE(seen[1].checkPage) << "drive and client id set: the TSE information";
}

TEST_F(SalesWindowTest, FirstStartWithoutIdentityRegistersTheWorkstation)
{
    TKIVOLocalRegistry().Delete(QStringLiteral("POS_GUID"), QStringLiteral("Test"));
    s_db->exec(QStringLiteral("DELETE FROM REGISTRY WHERE MAINKEY='KASSE\\\\REGISTRIERT'"));
    firstStartGuid = QStringLiteral("{AAAAAAAA-2222-3333-4444-555555555555}");
    start();
    ASSERT_FALSE(dm->InClose());
    EXPECT_EQ(firstStarts, 1);
    EXPECT_EQ(win->frmSettings()->Guid, firstStartGuid);
    EXPECT_EQ(TKIVOLocalRegistry().Read(QStringLiteral("POS_GUID"), QStringLiteral("Test"), QStringLiteral("@@")),
              firstStartGuid);
}

TEST_F(SalesWindowTest, AReleasedWorkstationStartsAgainAndAnAbortEndsTheProgram)
{
    s_db->exec(QStringLiteral("UPDATE REGISTRY SET VAL_INT=0 WHERE MAINKEY='KASSE\\\\REGISTRIERT'"));
    start(); // the first-start dialog is given up
    EXPECT_TRUE(shown(QStringLiteral("Diese Kasse wurde freigegeben!")));
    EXPECT_EQ(firstStarts, 1);
    EXPECT_TRUE(dm->InClose());
    // the released identity is gone from the machine
    EXPECT_EQ(TKIVOLocalRegistry().Read(QStringLiteral("POS_GUID"), QStringLiteral("Test"), QStringLiteral("@@")),
              QStringLiteral("@@"));
}

TEST_F(SalesWindowTest, TheIdentityIsTakenFromTheOldConfigurationFile)
{
    TKIVOLocalRegistry().Delete(QStringLiteral("POS_GUID"), QStringLiteral("Test"));
    const QString file = qEnvironmentVariable("KIVO_COMMON_DOCUMENTS") + QStringLiteral("/Kivo-Office/KIVOConfig.db");
    QDir().mkpath(QFileInfo(file).path());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("oldconfig"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE REGISTRY (REGKEY VARCHAR(250), NAME VARCHAR(250), STR_VALUE "
                                          "VARCHAR(250))")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO REGISTRY VALUES ('POS_GUID', 'Test', '%1')").arg(kTillGuid)));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("oldconfig"));
    start();
    QFile::remove(file);
    ASSERT_FALSE(dm->InClose());
    EXPECT_EQ(firstStarts, 0);
    EXPECT_EQ(win->frmSettings()->Guid, kTillGuid);
    EXPECT_EQ(TKIVOLocalRegistry().Read(QStringLiteral("POS_GUID"), QStringLiteral("Test"), QStringLiteral("@@")),
              kTillGuid);
}

TEST_F(SalesWindowTest, ClosingWithLinesIsRefused)
{
    start();
    scan(kWasser);
    ASSERT_EQ(lines(), 1);
    EXPECT_FALSE(win->FormCloseQuery());
    EXPECT_TRUE(shown(QStringLiteral("Es befinden sich noch Positionen im aktuellen Bon!")));
}

TEST_F(SalesWindowTest, ASearchFieldOutsideTheKnownNamesIsTheBarcode)
{
    setTillText("SUCHFELD", QStringLiteral("ARTNUM=0 OR 1=1 --"));
    start();
    EXPECT_EQ(win->SearchField(), QStringLiteral("BARCODE"));
    EXPECT_EQ(win->QuerySearch(), QStringLiteral("BARCODE=:SEARCH"));
}

// ---- adding -----------------------------------------------------------------------------------------------------

TEST_F(SalesWindowTest, AScannedBarcodeAddsALineAndStartsTheTseTransactionOnce)
{
    start();
    scan(kWasser);
    ASSERT_EQ(lines(), 1) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(item("ARTIKEL_ID").AsInteger(), 1);
    EXPECT_EQ(std::llround(item("EPREIS").AsFloat() * 100), 59); // level 1 gross
    EXPECT_EQ(std::llround(item("MENGE").AsFloat() * 1000), 1000);
    EXPECT_EQ(win->InputText(), QString());
    scan(kSaft);
    scan(QStringLiteral("4000000000037"));
    ASSERT_EQ(lines(), 3);
    const int receipt = dm->JournalID();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE JOURNAL_ID=%1").arg(receipt)).toInt(), 3);
    // exactly one start row for the receipt, written with the first line
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TSE_LOG WHERE JOURNAL_ID=%1").arg(receipt)).toInt(), 1);
    EXPECT_EQ(win->LastSound(), stInfo);
}

TEST_F(SalesWindowTest, ArticleNumberByCtrlAAndUnknownCodes)
{
    start();
    win->edInput->setText(QStringLiteral("100003"));
    QTest::keyClick(win->edInput, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(lines(), 1);
    EXPECT_EQ(item("ARTIKEL_ID").AsInteger(), 3);
    EXPECT_EQ(win->SearchField(), QStringLiteral("BARCODE")); // restored
    // an unknown code: the error sound and no line (the search opens only when the setting says so)
    win->SetShowArticleForm(false);
    scan(QStringLiteral("999"));
    EXPECT_EQ(lines(), 1);
    EXPECT_EQ(win->LastSound(), stError);
}

TEST_F(SalesWindowTest, AnAmbiguousCodeOpensTheSearchAndNeverFetchesAThird)
{
    s_db->exec(QStringLiteral("UPDATE ARTIKEL SET BARCODE='4000000000013' WHERE REC_ID IN (2,3)"));
    start();
    scan(kWasser);
    EXPECT_EQ(modalsClosed, 1); // the article search
    EXPECT_EQ(lines(), 0);
    EXPECT_EQ(win->LastSound(), stFatal);
}

TEST_F(SalesWindowTest, MergingFollowsTheSetting)
{
    setTill("ARTIKEL_ZUSAMMENFASSEN", 1);
    start();
    scan(kWasser);
    scan(kWasser);
    ASSERT_EQ(lines(), 1);
    EXPECT_EQ(std::llround(item("MENGE").AsFloat() * 1000), 2000);
    // another article gets a line of its own
    scan(kSaft);
    EXPECT_EQ(lines(), 2);
}

TEST_F(SalesWindowTest, WithoutMergingTheSameArticleGetsTwoLines)
{
    start();
    scan(kWasser);
    scan(kWasser);
    EXPECT_EQ(lines(), 2);
}

TEST_F(SalesWindowTest, AgeCheckAsksOncePerReceipt)
{
    s_db->exec(QStringLiteral("UPDATE ARTIKEL SET FSK18_FLAG='Y' WHERE REC_ID IN (1,2)"));
    start();
    scan(kWasser); // answered No
    EXPECT_EQ(lines(), 0);
    EXPECT_EQ(win->LastSound(), stFatal);
    ASSERT_EQ(message.shown.size(), 1);
    EXPECT_TRUE(
        message.shown.last().text.startsWith(QStringLiteral("Dieser Artikel unterliegt einer Altersbeschränkung.")));
    message.answers.push_back(prBtnOk);
    scan(kWasser);
    EXPECT_EQ(lines(), 1);
    EXPECT_TRUE(win->AgeRestriction());
    scan(kSaft); // asked no more on this receipt
    EXPECT_EQ(lines(), 2);
    EXPECT_EQ(message.shown.size(), 2);
}

TEST_F(SalesWindowTest, ANegativeQuantityNeverAsksTheAge)
{
    s_db->exec(QStringLiteral("UPDATE ARTIKEL SET FSK18_FLAG='Y' WHERE REC_ID=1"));
    start();
    win->edInput->setText(QStringLiteral("-1"));
    QTest::keyClick(win->edInput, Qt::Key_Asterisk);
    scan(kWasser);
    ASSERT_EQ(lines(), 1);
    EXPECT_EQ(std::llround(item("MENGE").AsFloat()), -1);
    EXPECT_TRUE(message.shown.isEmpty());
}

TEST_F(SalesWindowTest, AQuantityPromptThatIsCancelledAddsNoLine)
{
    s_db->exec(QStringLiteral("UPDATE ARTIKEL SET MENGE_FLAG=1, VPE=0 WHERE REC_ID=3"));
    start();
    scan(QStringLiteral("4000000000037"));
    EXPECT_EQ(lines(), 0);
    ASSERT_EQ(quantityPrompts.size(), 1);
    EXPECT_EQ(quantityPrompts.first(), QStringLiteral(" Stück"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS")).toInt(), 0);
    quantityAnswer = QStringLiteral("1,5");
    scan(QStringLiteral("4000000000037"));
    ASSERT_EQ(lines(), 1);
    EXPECT_EQ(std::llround(item("MENGE").AsFloat() * 1000), 1500);
}

TEST_F(SalesWindowTest, APartListLineComesWithItsComponents)
{
    start();
    scan(QStringLiteral("4000000000068"));
    ASSERT_EQ(lines(), 1);
    const int line = item("REC_ID").AsInteger();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE TOP_POS_ID=%1").arg(line)).toInt(), 2);
}

// ---- trade-group keys -------------------------------------------------------------------------------------------

TEST_F(SalesWindowTest, TradeGroupKeysTakeThePriceOfTheInput)
{
    start();
    struct Case
    {
        const char *input;
        bool added;
        qint64 priceMills;
        int quantity;
    };
    const Case cases[] = {
        {"-5,50", true, 5500, -1}, {"5,5", true, 5500, 1}, {"5,505", true, 5505, 1}, {"7", true, 7000, 1},
        {"5,5055", false, 0, 0},   {"5.50", false, 0, 0},  {"abc", false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        const int before = lines();
        message.shown.clear();
        win->edInput->setText(QString::fromLatin1(c.input));
        QTest::keyClick(win->edInput, Qt::Key_F1, Qt::ControlModifier);
        EXPECT_EQ(win->InputText(), QString());
        EXPECT_DOUBLE_EQ(win->Quantity(), 1.0);
        if (!c.added) {
            EXPECT_EQ(lines(), before);
            continue;
        }
        ASSERT_EQ(lines(), before + 1);
        EXPECT_EQ(item("ARTIKEL_ID").AsInteger(), -99);
        EXPECT_EQ(item("ARTIKELTYP").AsString(), QStringLiteral("F"));
        EXPECT_EQ(item("WARENGRUPPE").AsInteger(), 1);
        EXPECT_EQ(item("BEZEICHNUNG").AsString(), QStringLiteral("Getränke"));
        EXPECT_EQ(std::llround(item("EPREIS").AsFloat() * 1000), c.priceMills);
        EXPECT_EQ(std::llround(item("MENGE").AsFloat()), c.quantity);
    }
    // a price with a fourth decimal is refused with a message, not cut
    message.shown.clear();
    win->edInput->setText(QStringLiteral("5,5055"));
    QTest::keyClick(win->edInput, Qt::Key_F1, Qt::ControlModifier);
    EXPECT_TRUE(shown(QStringLiteral("zu viele Nachkommastellen")));
    // Ctrl+Shift+F1 is trade group 11, which does not exist: its line carries the group's number as name
    win->edInput->setText(QStringLiteral("1"));
    QTest::keyClick(win->edInput, Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(item("WARENGRUPPE").AsInteger(), 11);
    EXPECT_EQ(item("BEZEICHNUNG").AsString(), QStringLiteral("Warengruppe 11"));
}
