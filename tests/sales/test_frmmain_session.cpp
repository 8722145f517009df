// The sales window's session state against the private server: the journal's date range (stored as UTC seconds,
// defaulting to the current month) and its list, sort and keys; the customer and options boxes kept per user and
// per till; rights that hide pages and disable commands; the quick-access pads; cursor, full screen and the panel
// heights. The process runs nine hours east of UTC (a POSIX zone, no time-zone data needed), so a date read or
// written as local time would land on another day.
#include "tests/sales/salesfixture.h"

#include "core/ikivorksv.h"
#include "core/kivoclients.h"
#include "ui/dbkivogrid.h"
#include "ui/formsize.h"
#include "ui/vexagroupbox.h"

#include <QAction>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>

#include <ctime>

using namespace kivo;
using namespace kivo::test;

namespace {

// The initializer runs before main, so the zone is in place before a test converts a date. POSIX
// counts offsets west of Greenwich, hence the minus sign in JST-9 for nine hours east; tzset makes
// the C library take the changed variable over. The first test asserts the value.
const bool kZoneSet = [] {
    qputenv("TZ", "JST-9");
    tzset();
    return true;
}();

// A pad with buttons (or without) that counts what the window asks of it.
class CountingPad : public IKIVOTouchPad
{
public:
    // Empty is what IsEmpty answers for the pad's whole life. The other members are public so that
    // a test can read the counts and set the page directly.
    explicit CountingPad(bool Empty) : FEmpty(Empty) {}
    void SetPriceLevel(qint32 Value) override { Level = Value; }
    void Clear() override { ++Clears; }
    void Fill() override { ++Fills; }
    bool IsEmpty() const override { return FEmpty; }
    int PageIndex() const override { return Page; }
    void SetPageIndex(int Value) override { Page = Value; }
    // Starts at -1 so that a level the window never passed on cannot be mistaken for a real one.
    qint32 Level = -1;
    // Clear and Fill leave Page alone, so after a refill a different Page can only come from a
    // SetPageIndex call.
    int Clears = 0, Fills = 0, Page = 0;

private:
    bool FEmpty;
};

// A signing object that only tells when it goes.
class SilentRksv : public IKIVORKSV
{
public:
    // Keeps a reference to the caller's flag and sets it in the destructor, so the flag has to
    // outlive the object.
    explicit SilentRksv(bool &Gone) : FGone(Gone) {}
    ~SilentRksv() override { FGone = true; }
    bool SigFail() const override { return false; }
    void SetStorno(bool) override {}
    void SetQuelle(qint32) override {}
    void SetFremdId(qint32) override {}
    void SetBelegnummer(const QByteArray &) override {}
    void SetBelegDatum(const QDateTime &) override {}
    void SetSummeNormal(double) override {}
    void SetSummeErmaessigt1(double) override {}
    void SetSummeErmaessigt2(double) override {}
    void SetSummeNull(double) override {}
    void SetSummeBesonders(double) override {}
    void SetSummeBeleg(double) override {}
    void SetDepReceiptType(TKIVOPosReceiptType) override {}
    // This and Proceed report success and SigFail reports no failure, so the window sees a signing
    // unit that works, while LastInsertId answers -1 because nothing is stored.
    bool UpdateUmsatzzaehler(double) override { return true; }
    bool Proceed() override { return true; }
    void RollBack(qint32) override {}
    qint32 LastInsertId() const override { return -1; }

private:
    bool &FGone;
};

// Tests put rows into REGISTRY or JOURNAL through the shared connection, open the window with
// start(), act on its widgets and then read the widgets or the tables again. Many settings are
// written only when the window goes, so win.reset() comes before the check. A restart is played by
// a new TDM1 with the dialogs set again, followed by another start().
class SessionTest : public SalesWindowTest
{
protected:
    // Deletes the row before inserting it, so a value left by the window or an earlier call is
    // replaced and not doubled. The value goes into the SQL as it stands: a number is passed bare,
    // as in 0, and a text must bring its own quotes, as in 'VRENUM'.
    static void setUserValue(const char *user, const char *name, const QString &column, const QString &value)
    {
        // The literal puts two backslashes into the SQL text. userValue spells the key the same
        // way, and both have to match to reach the same row.
        const QString key = QStringLiteral("USERSETTINGS\\\\%1\\\\KASSE").arg(QString::fromLatin1(user));
        s_db->exec(QStringLiteral("DELETE FROM REGISTRY WHERE MAINKEY='%1' AND NAME='%2'")
                       .arg(key, QString::fromLatin1(name)));
        s_db->exec(QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, %3, VAL_TYP) VALUES ('%1', '%2', %4, 3)")
                       .arg(key, QString::fromLatin1(name), column, value));
    }
    // Reads for the user chef only, whatever user the window was started with. The column must fit
    // the kind of value: VAL_INT by default, VAL_CHAR for the sort field.
    static QVariant userValue(const char *name, const char *column = "VAL_INT")
    {
        return scalar(QStringLiteral("SELECT %2 FROM REGISTRY WHERE MAINKEY='USERSETTINGS\\\\chef\\\\KASSE' AND "
                                     "NAME='%1'")
                          .arg(QString::fromLatin1(name), QString::fromLatin1(column)));
    }
    // A booked till receipt of till 1 on a day.
    static void bookedReceipt(const QString &number, const QDate &day, double gross = 10)
    {
        // The day fills both RDATUM and the date part of KBDATUM, always at 10:00, and gross fills
        // both sums. The last arg call replaces %3 in both places.
        s_db->exec(QStringLiteral("INSERT INTO JOURNAL (QUELLE, QUELLE_SUB, VRENUM, RDATUM, KBDATUM, KASSEN_ID, "
                                  "TERM_ID, NSUMME, BSUMME, ZAHLART, STADIUM, KUN_NAME1) VALUES (3, 2, '%1', '%2', "
                                  "'%2 10:00:00', 1, 1, %3, %3, 1, 0, 'Barverkauf')")
                       .arg(number, day.toString(Qt::ISODate))
                       .arg(gross));
    }
    void showJournal()
    {
        win->PageMain->setCurrentWidget(win->pJournal);
        QCoreApplication::processEvents();
    }
    // Counts from 1, so the first row of the list is 1 and the last equals RecordCount.
    int journalRow() const { return dm->qryReceiptJournal.RecNo(); }
    QString journalNumber() const { return dm->qryReceiptJournal.FieldByName(QStringLiteral("VRENUM")).AsString(); }
    // Writes the picture beside the test program and replaces an earlier one. Pending events run
    // first so that the layout is settled. A failed assertion here ends only this helper; the
    // calling test goes on.
    void save(const QString &name)
    {
        QCoreApplication::processEvents();
        const QString file = QCoreApplication::applicationDirPath() + u'/' + name;
        ASSERT_TRUE(win->grab().save(file)) << file.toStdString();
    }
};

} // namespace

// ---- the journal's range ----------------------------------------------------------------------------------------

TEST_F(SessionTest, TheJournalRangeDefaultsToTheMonthAndIsStoredAsUtcMidnights)
{
    ASSERT_TRUE(kZoneSet);
    start();
    ASSERT_FALSE(dm->InClose());
    // Pins the day, so the default range does not depend on when the test runs. INIT has to
    // follow, because the range made by start() came from the real date.
    win->Today = [] { return QDate(2026, 2, 14); };
    win->INIT(isRefresh);
    EXPECT_EQ(win->JournalDateFrom->date(), QDate(2026, 2, 1));
    EXPECT_EQ(win->JournalDateTo->date(), QDate(2026, 2, 28));

    // 20 January lies before the start of 1 February, so the start is pulled back to the same day.
    // Moving the start to 5 January afterwards leaves the end alone, which gives the range stored
    // below.
    win->JournalDateTo->setDate(QDate(2026, 1, 20));
    EXPECT_EQ(win->JournalDateFrom->date(), QDate(2026, 1, 20)) << "the start follows an end before it";
    win->JournalDateFrom->setDate(QDate(2026, 1, 5));
    win.reset();                                                   // closing stores the range
    // Local midnight would be stored nine hours less, 15:00 UTC on 4 January, so the exact number
    // shows that the zone plays no part.
    EXPECT_EQ(userValue("JOURNAL_FROM").toLongLong(), 1767571200); // 2026-01-05T00:00:00Z
    EXPECT_EQ(userValue("JOURNAL_TO").toLongLong(), 1768867200);   // 2026-01-20T00:00:00Z

    // a value with a time of day (as another program may write it) still names its UTC day
    setUserValue("chef", "JOURNAL_TO", QStringLiteral("VAL_INT"), QString::number(1768867200 + 23 * 3600));
    dm = std::make_unique<TDM1>();
    dm->SetDialogs(&task, &message, nullptr);
    start();
    EXPECT_EQ(win->JournalDateFrom->date(), QDate(2026, 1, 5));
    EXPECT_EQ(win->JournalDateTo->date(), QDate(2026, 1, 20));
}

// B-0001 lies one day before the range of 1 to 28 February, so three of the four receipts are
// listed.
TEST_F(SessionTest, TheJournalListsTheRangeInTheChosenOrder)
{
    bookedReceipt(QStringLiteral("B-0001"), QDate(2026, 1, 31));
    bookedReceipt(QStringLiteral("B-0002"), QDate(2026, 2, 2));
    bookedReceipt(QStringLiteral("B-0003"), QDate(2026, 2, 10));
    bookedReceipt(QStringLiteral("B-0004"), QDate(2026, 2, 14));
    // a stored sort that is no column of the list never reaches SQL
    setUserValue("chef", "JOURNAL_SORTFIELD", QStringLiteral("VAL_CHAR"),
                 QStringLiteral("'RDATUM; DELETE FROM JOURNAL'"));
    start();
    win->Today = [] { return QDate(2026, 2, 14); };
    win->INIT(isRefresh);
    // Enabled by hand, so that finding it disabled further down is the work of the page change and
    // not its state from before.
    win->btnPrintLastReceipt->setEnabled(true);
    showJournal();
    ASSERT_TRUE(dm->qryReceiptJournal.Active()) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(dm->qryReceiptJournal.RecordCount(), 3);
    EXPECT_EQ(journalNumber(), QStringLiteral("B-0004")) << "newest first";
    // Still four receipts: the DELETE inside the stored sort field did not run, and the one from
    // January is left out by the range alone.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE QUELLE=3")).toInt(), 4);
    // a list with rows keeps its range for the user
    EXPECT_EQ(userValue("JOURNAL_FROM").toLongLong(), 1769904000); // 2026-02-01T00:00:00Z
    EXPECT_EQ(userValue("JOURNAL_TO").toLongLong(), 1772236800);   // 2026-02-28T00:00:00Z
    // the journal page prints no last receipt and takes no input
    EXPECT_FALSE(win->btnPrintLastReceipt->isEnabled());
    EXPECT_FALSE(win->miPrintLastReceipt->isEnabled());
    EXPECT_FALSE(win->edInput->isEnabled());

    // sorting by the source label: its expression would be ambiguous in the joined statement
    const int messages = int(message.shown.size());
    // Starts as true, so the false checked after the call is the answer of the sort handler.
    bool canSort = true;
    win->gridJournal->DoCanSort(win->gridJournal->ColumnByFieldName(QStringLiteral("QUELLE_STR")), canSort);
    EXPECT_FALSE(canSort);
    EXPECT_EQ(int(message.shown.size()), messages) << shownTexts().join(u'|').toStdString();
    EXPECT_TRUE(dm->qryReceiptJournal.Active());
    EXPECT_EQ(dm->qryReceiptJournal.RecordCount(), 3);
    // by number, twice: ascending, then descending
    const int number = win->gridJournal->ColumnByFieldName(QStringLiteral("VRENUM"));
    // The first sort by a new column is ascending and the second turns it round, which
    // JournalSortDirection reports as 1. First() follows each time, since the check needs the top
    // row wherever the sort left the cursor.
    win->gridJournal->DoCanSort(number, canSort);
    dm->qryReceiptJournal.First();
    EXPECT_EQ(journalNumber(), QStringLiteral("B-0002"));
    win->gridJournal->DoCanSort(number, canSort);
    dm->qryReceiptJournal.First();
    EXPECT_EQ(journalNumber(), QStringLiteral("B-0004"));
    EXPECT_EQ(win->JournalSortField(), QStringLiteral("VRENUM"));
    EXPECT_EQ(win->JournalSortDirection(), 1);
    save(QStringLiteral("sales_journal.png"));

    win.reset();
    EXPECT_EQ(userValue("JOURNAL_SORTFIELD", "VAL_CHAR").toString(), QStringLiteral("VRENUM"));
    EXPECT_EQ(userValue("JOURNAL_SORTDIRECTION").toInt(), 1);
}

TEST_F(SessionTest, TheJournalKeysStepByScreenPages)
{
    // The days run from 1 to 27 February and begin again: B-0001 falls on the 2nd and B-0027 on
    // the 1st. Number order and date order differ, so the stored sort by VRENUM can be told from a
    // sort by date.
    for (int i = 1; i <= 60; ++i)
        bookedReceipt(QStringLiteral("B-%1").arg(i, 4, 10, QChar(u'0')), QDate(2026, 2, 1 + i % 27));
    setUserValue("chef", "JOURNAL_SORTFIELD", QStringLiteral("VAL_CHAR"), QStringLiteral("'VRENUM'"));
    setUserValue("chef", "JOURNAL_SORTDIRECTION", QStringLiteral("VAL_INT"), QStringLiteral("0"));
    start();
    win->Today = [] { return QDate(2026, 2, 14); };
    win->INIT(isRefresh);
    showJournal();
    ASSERT_EQ(dm->qryReceiptJournal.RecordCount(), 60);
    TDBKIVOGrid *grid = win->gridJournal;
    // Whole rows only, as the division drops a partly shown one. The two assertions keep the page
    // steps meaningful: with 60 or more rows on two screens, Page Down would stop at the last row
    // and prove nothing.
    const int visible = grid->viewport()->height() / grid->verticalHeader()->defaultSectionSize();
    ASSERT_GT(visible, 2);
    ASSERT_LT(2 * visible, 60);
    // Sends the key to the grid, lets pending events run and gives back the record number, so each
    // check covers the dataset's position and not just the grid's selection.
    const auto key = [&](Qt::Key k) {
        QTest::keyClick(grid, k);
        QCoreApplication::processEvents();
        return journalRow();
    };
    EXPECT_EQ(key(Qt::Key_Home), 1);
    EXPECT_EQ(journalNumber(), QStringLiteral("B-0001"));
    // from the top row, Page Down goes to the bottom of the next screen; Page Up from there back to the top
    EXPECT_EQ(key(Qt::Key_PageDown), 2 * visible);
    EXPECT_EQ(key(Qt::Key_PageUp), 1);
    EXPECT_EQ(key(Qt::Key_Down), 2);
    EXPECT_EQ(key(Qt::Key_Up), 1);
    EXPECT_EQ(key(Qt::Key_Up), 1) << "stops at the first row";
    EXPECT_EQ(key(Qt::Key_End), 60);
    EXPECT_EQ(key(Qt::Key_PageDown), 60) << "stops at the last row";
    EXPECT_EQ(key(Qt::Key_Down), 60);
    // the input line's keys reach the journal while its page is shown
    EXPECT_TRUE(win->edInputKeyDown(Qt::Key_Home, Qt::NoModifier));
    EXPECT_EQ(journalRow(), 1);
    EXPECT_EQ(dm->qryItems.RecordCount(), 0);
}

// ---- boxes, rights, pads ------------------------------------------------------------------------------------------

TEST_F(SessionTest, TheCustomerAndOptionsBoxesAreKeptPerUserAndPerTill)
{
    start();
    ASSERT_FALSE(dm->InClose());
    EXPECT_TRUE(win->miShowCustomer->isChecked());
    EXPECT_TRUE(win->miShowOptions->isChecked());
    // The window cuts scaled heights down to whole pixels, and the test does the same: at a factor
    // of 1.25, 185 becomes 231.
    EXPECT_EQ(win->grpOptions->height(), int(185 * win->ScaleFactor()));
    EXPECT_EQ(win->grpCustomer->ExpandedHeight(), int(80 * win->ScaleFactor()));
    // isHidden asks about the widget's own state; isVisible would also be false merely because a
    // parent is not shown.
    EXPECT_TRUE(win->edProject->isHidden());
    win->miShowCustomer->trigger();
    win->miShowOptions->trigger();
    EXPECT_FALSE(win->grpCustomer->Expanded());
    EXPECT_FALSE(win->grpOptions->Expanded());
    // Counted after the boxes are folded and before the window goes, so the later comparison
    // covers just what closing writes.
    const int logged = scalar(QStringLiteral("SELECT COUNT(*) FROM REGISTRY_LOG")).toInt();
    win.reset();
    EXPECT_EQ(userValue("CASHREGISTER_KUNDENPANEL").toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT VAL_INT FROM REGISTRY WHERE MAINKEY='KASSE1' AND NAME='SHOWPOSOPTIONEN'"))
                  .toInt(),
              0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM REGISTRY_LOG")).toInt(), logged) << "no change log";

    // Turned on between the two runs, so the stored folded state meets a box whose full height has
    // grown from 80 to 100 units.
    setTill("SHOWPROJECTFIELD", 1);
    dm = std::make_unique<TDM1>();
    dm->SetDialogs(&task, &message, nullptr);
    start();
    EXPECT_FALSE(win->miShowCustomer->isChecked());
    EXPECT_FALSE(win->grpCustomer->Expanded());
    EXPECT_FALSE(win->miShowOptions->isChecked());
    EXPECT_FALSE(win->grpOptions->Expanded());
    save(QStringLiteral("sales_window_folded.png"));
    // unfolded again, the customer box has room for the project field
    win->miShowCustomer->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(win->grpCustomer->Expanded());
    EXPECT_EQ(win->grpCustomer->height(), int(100 * win->ScaleFactor()));
    EXPECT_FALSE(win->edProject->isHidden());
    EXPECT_FALSE(win->lblProject->isHidden());
}

// The cases build on each other: the right removed for the third stays removed until Restore runs,
// so a new case for the cashier belongs before it or has to allow for the missing right.
TEST_F(SessionTest, RightsHidePagesAndDisableCommands)
{
    const struct
    {
        const char *user;
        int removedRight; // the cashier group's right taken away first, 0 none
        bool journal, groups, settings, changeClient;
    } cases[] = {
        {"chef", 0, true, true, true, true},
        {"kasse", 0, false, true, false, false},
        {"kasse", 10100, false, false, false, false},
    };
    // the cashier's rights as the fixture has them, also when a check fails half-way
    s_db->exec(QStringLiteral("DROP TABLE IF EXISTS RIGHTS_KEPT"));
    s_db->exec(QStringLiteral("CREATE TABLE RIGHTS_KEPT AS SELECT * FROM BENUTZERRECHTE"));
    // Its destructor also runs when an ASSERT leaves the test early, so later tests find the full
    // rights again. It must be declared after the copy is made, since it empties the table before
    // filling it from RIGHTS_KEPT.
    struct Restore
    {
        ~Restore()
        {
            // An exception that left the destructor would end the whole test program, so it is
            // caught and reported as a failure.
            try {
                s_db->exec(QStringLiteral("DELETE FROM BENUTZERRECHTE"));
                s_db->exec(QStringLiteral("INSERT INTO BENUTZERRECHTE SELECT * FROM RIGHTS_KEPT"));
                s_db->exec(QStringLiteral("DROP TABLE RIGHTS_KEPT"));
            } catch (const std::exception &e) {
                ADD_FAILURE() << e.what();
            }
        }
    } restore;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.user) + " without " + std::to_string(c.removedRight));
        if (c.removedRight)
            s_db->exec(
                QStringLiteral("DELETE FROM BENUTZERRECHTE WHERE GRUPPEN_ID=2 AND MODUL_ID=%1").arg(c.removedRight));
        dm = std::make_unique<TDM1>();
        dm->SetDialogs(&task, &message, nullptr);
        start(QString::fromLatin1(c.user));
        ASSERT_FALSE(dm->InClose());
        QTabWidget *pages = win->PageMain;
        EXPECT_EQ(pages->isTabVisible(pages->indexOf(win->pJournal)), c.journal);
        EXPECT_EQ(pages->isTabVisible(pages->indexOf(win->pProductsGroup)), c.groups);
        EXPECT_FALSE(pages->isTabVisible(pages->indexOf(win->pArticle))) << "no quick-access buttons";
        EXPECT_EQ(win->miRegisterSettings->isEnabled(), c.settings);
        EXPECT_EQ(win->miChangeClient->isEnabled(), c.changeClient);
        EXPECT_FALSE(win->miParkedReceipt->isEnabled());
        // The window has to go before the next round replaces the data module it works with.
        win.reset();
    }
}

TEST_F(SessionTest, TheQuickAccessPadsAreFilledAtEachInitAndAddTheirArticles)
{
    // These only watch the pads. The window owns them through the unique_ptr handed over below, so
    // the pointers are good only while win lives.
    CountingPad *article = nullptr;
    CountingPad *group = nullptr;
    setTill("ARTIKELZUGRIFF_SPLIT", 200);
    setTill("WARENGRUPPE_SPLIT", 230);
    // The factory must be in place before the window asks for its pads, which is why it is set
    // through beforeCreate and not after start().
    beforeCreate = [&](TfrmMain &w) {
        w.MakeTouchPad = [&](TKIVOTouchPadKind kind, QWidget *parent) -> std::unique_ptr<IKIVOTouchPad> {
            auto pad = std::make_unique<CountingPad>(false);
            (kind == TKIVOTouchPadKind::Article ? article : group) = pad.get();
            EXPECT_EQ(parent, kind == TKIVOTouchPadKind::Article ? w.articlePager : w.pnlGroup);
            return pad;
        };
    };
    start();
    ASSERT_FALSE(dm->InClose());
    ASSERT_NE(article, nullptr);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(article->Level, 1);
    EXPECT_EQ(article->Fills, 1);
    EXPECT_EQ(group->Fills, 1);
    EXPECT_TRUE(win->PageMain->isTabVisible(win->PageMain->indexOf(win->pArticle)));
    // Each INIT empties and fills the pads once, so the counts go from 1 to 2 without new pads
    // being made.
    win->INIT(isRefresh);
    EXPECT_EQ(article->Fills, 2);
    EXPECT_EQ(article->Clears, 2);
    EXPECT_EQ(group->Fills, 2);
    // a refill keeps the pad's page
    article->Page = 3;
    win->RefreshArticlePads();
    EXPECT_EQ(article->Page, 3);
    EXPECT_EQ(article->Fills, 3);

    // a touched button adds its article; the lines follow the page that is shown
    ASSERT_TRUE(article->OnAddItem);
    win->PageMain->setCurrentWidget(win->pArticle);
    QCoreApplication::processEvents();
    // There is one panel with the receipt lines, and it is moved to whichever page is shown. Code
    // that holds it must not count on a fixed parent.
    EXPECT_EQ(win->pnlGeneral->parentWidget(), win->pnlQuickAccessPositions);
    EXPECT_TRUE(win->edInput->isEnabled());
    // Calls the handler the window put on the pad, as a touched button would: article 1, quantity
    // 2.
    article->OnAddItem(1, 2, nullptr);
    ASSERT_EQ(lines(), 1);
    EXPECT_EQ(item("ARTIKEL_ID").AsInteger(), 1);
    EXPECT_DOUBLE_EQ(item("MENGE").AsFloat(), 2);
    EXPECT_EQ(win->ZugriffSplitter->sizes().value(1), 200);
    save(QStringLiteral("sales_quickaccess.png"));
    win->PageMain->setCurrentWidget(win->pProductsGroup);
    QCoreApplication::processEvents();
    EXPECT_EQ(win->pnlGeneral->parentWidget(), win->pnlProductGroupPositions);
    EXPECT_EQ(win->WarengruppenSplitter->sizes().value(1), 230);
    // No events are processed before the check, so the panel has to move within the page change
    // itself.
    win->PageMain->setCurrentWidget(win->pMain);
    EXPECT_EQ(win->pnlGeneral->parentWidget(), win->pnlGeneralPositions);
}

TEST_F(SessionTest, TheCursorAndFullScreenFollowTheUsersSettings)
{
    setUserValue("chef", "ZEIGE_MAUSZEIGER", QStringLiteral("VAL_INT"), QStringLiteral("0"));
    setUserValue("chef", "VOLLBILD", QStringLiteral("VAL_INT"), QStringLiteral("1"));
    setTill("SCHUBLADE_VORHANDEN", 0);
    start();
    ASSERT_FALSE(dm->InClose());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BlankCursor);
    EXPECT_TRUE(win->FullScreen());
    EXPECT_FALSE(win->btnOpenDrawer->isEnabled()) << "no drawer";
    EXPECT_FALSE(win->miOpenDrawer->isEnabled());
    EXPECT_FALSE(win->miPayDeliveryNote->isVisible());
    // Qt keeps override cursors on a stack. Two pushes and a single restore would leave the blank
    // cursor behind, and the check for nullptr after closing would fail.
    win->INIT(isRefresh); // a second INIT does not stack another cursor
    win.reset();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The unit price of the scanned article is shown as 0,590, with the three places from the setting,
// while the sums keep two.
TEST_F(SessionTest, PricesSumsAndCardCaptionsFollowTheSettings)
{
    setTill("VK_EP_NACHKOMMASTELLEN", 3, "MAIN\\\\BELEGE");
    setTill("BEZAHL_BEZEICHNUNG", 1, "KASSE_X");
    start();
    ASSERT_FALSE(dm->InClose());
    scan(QStringLiteral("4000000000013"));
    ASSERT_EQ(lines(), 1);
    EXPECT_EQ(item("EPREIS").DisplayFormat(), QStringLiteral(",#0.000"));
    // Row 1 is the first line of data. The column is looked up by field name, so the check does
    // not depend on the column order.
    EXPECT_EQ(win->grdItems->Cells(win->grdItems->ColumnByFieldName(QStringLiteral("EPREIS")), 1),
              QStringLiteral("0,590"));
    EXPECT_EQ(dm->qryJournal.FieldByName(QStringLiteral("BSUMME")).DisplayFormat(), QStringLiteral(",#0.00 \"EUR\" "));
    TDBKIVOGrid *journal = win->gridJournal;
    EXPECT_EQ(journal->ColumnHeader(journal->ColumnByFieldName(QStringLiteral("ZSUMME_SCHECK"))),
              QStringLiteral("Zahlsumme Mastercard"));
    EXPECT_EQ(journal->ColumnHeader(journal->ColumnByFieldName(QStringLiteral("ZSUMME_KREDIT"))),
              QStringLiteral("Zahlsumme Visa"));
    // the data module's own handlers still run when the datasets open again
    dm->qryItems.Close();
    dm->qryItems.Open();
    EXPECT_EQ(item("EPREIS").DisplayFormat(), QStringLiteral(",#0.000"));
    EXPECT_EQ(item("GPREIS").DisplayFormat(), QStringLiteral(",#0.00"));
}

// The window owns the signing object and the data module only points to it, so closing must both
// free the object and clear the pointer.
TEST_F(SessionTest, TheSigningObjectIsMadeWithTheTillNumberAndGoesWithTheWindow)
{
    bool gone = false;
    qint32 till = 0;
    beforeCreate = [&](TfrmMain &w) {
        w.MakeRKSV = [&](qint32 TillNumber) -> std::unique_ptr<IKIVORKSV> {
            till = TillNumber;
            return std::make_unique<SilentRksv>(gone);
        };
    };
    start();
    ASSERT_FALSE(dm->InClose());
    EXPECT_EQ(till, 1);
    ASSERT_NE(dm->RKSV, nullptr);
    win.reset();
    EXPECT_TRUE(gone);
    EXPECT_EQ(dm->RKSV, nullptr) << "the data module keeps no pointer to the freed object";
}

// ---- window bounds ----------------------------------------------------------------------------------------------

TEST_F(SessionTest, TheWindowBoundsAreKeptInTheUsersRegistryPerUserAndComputer)
{
    start();
    ASSERT_FALSE(dm->InClose());
    win->setGeometry(30, 20, 1000, 700);
    QCoreApplication::processEvents();
    win->FormClose();
    QSettings ini(TFormSize::RegistryFileName(), QSettings::IniFormat);
    QStringList groups;
    // The registry path is a single group name with backslashes in it, so the entry is found by a
    // part of that name. There must be just one.
    for (const QString &g : ini.childGroups())
        if (g.contains(QStringLiteral("\\POSForm-")))
            groups << g;
    EXPECT_EQ(groups.size(), 1) << ini.childGroups().join(u' ').toStdString();
    // value(0) gives an empty string for an empty list, so this check fails in the normal way when
    // no group was found, where indexing would be out of range.
    EXPECT_TRUE(groups.value(0).startsWith(QStringLiteral("SOFTWARE"))) << groups.value(0).toStdString();
    win.reset();

    dm = std::make_unique<TDM1>();
    dm->SetDialogs(&task, &message, nullptr);
    start();
    EXPECT_EQ(win->size(), QSize(1000, 700));
}
