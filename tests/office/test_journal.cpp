// The receipt journal page on the offscreen platform over a day the booking engine booked (tests/office/
// closingday.h): the day list and the four sum pages as tables, the details with their colours and line tax texts,
// the closing pages, the range choices and what is stored of them, the buttons by rights, cancelling, the exports'
// file names and the DEP export's refusals. The journal's printer text is compared with golden files.
//
// KIVO_UPDATE_GOLDEN=1 writes the produced texts into the golden files instead of comparing (look at them first).
#include "office/frmmanagerkassenjournal.h"
#include "ui/vexadbbuttons.h"

#include "core/kivoclients.h"
#include "office/journal/kivojournal.h"
#include "tests/office/closingday.h"
#include "ui/dbkivogrid.h"

#include <QComboBox>
#include <QFileInfo>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;

namespace {

// Stands in for the manager window: it prints nothing and only notes what the page asked for, so a
// test can check both the arguments and the number of calls. The overloads with an empty body
// leave no trace, so a call to one of them would go unnoticed by these tests.
class FakeHost : public IKIVOManagerHost
{
public:
    void SetManagerStandardPage() override { ++standardPage; }
    void ReceiptPrint(qint32 RecId, qint32 PayId) override { receipts << QPair<qint32, qint32>(RecId, PayId); }
    void ReceiptDraftPrint(qint32) override {}
    void PrintProtocol(qint32 RecId) override { protocols << RecId; }
    void PrintProtocol(qint32, TKIVOPosProtocolTyp, const QString &) override {}
    // Template is the text the page hands over for printing. An empty entry still counts as a
    // call, which lets a test tell "called without a text" from "not called". The range and type
    // are overwritten by each call, while the texts pile up until a test clears them.
    void PrintJournal(const QDate &From, const QDate &To, TKIVOPosProtocolTyp Typ, const QString &Template) override
    {
        journals << Template;
        from = From;
        to = To;
        typ = Typ;
    }
    void PrintCashBook(const QDate &, const QDate &, const QDate &, double, double, const QString &,
                       TKIVOPosProtocolTyp, const QString &) override
    {
    }
    int standardPage = 0;
    QList<QPair<qint32, qint32>> receipts;
    QList<qint32> protocols;
    QStringList journals;
    QDate from, to;
    // Starts as something other than ptJournal, so the check for ptJournal in printed() can only
    // pass after a real PrintJournal call.
    TKIVOPosProtocolTyp typ = ptNormal;
};

// Replaces the RKSV export with two switches: first answers whether a start receipt exists, ok
// decides how the export ends. No file is written; the requested name is only noted.
class FakeRksvExport : public IKIVOJournalRksv
{
public:
    bool GetisFirst() override { return first; }
    bool ExportDEP(const QDate &, const QDate &, const QString &FileName, QString &Error) override
    {
        files << FileName;
        // The error text is set even when the call succeeds. The success case therefore also
        // proves that the page goes by the return value and not by a filled Error.
        Error = QStringLiteral("kaputt");
        return ok;
    }
    bool first = false, ok = true;
    QStringList files;
};

// Rows of a dataset as "a|b|c" texts of the given fields (amounts with two decimals).
QStringList rows(db::DataSet &d, const QStringList &fields)
{
    QStringList out;
    // A closed dataset gives an empty list instead of a failed read, so a comparison with expected
    // rows fails with a readable difference.
    if (!d.Active())
        return out;
    // The loop below moves the dataset's own cursor, and with it whatever follows the selected
    // record, such as the line query behind vtDetails. The position is remembered so that checking
    // a table does not change the page's selection.
    const int keep = d.RecNo();
    for (d.First(); !d.Eof(); d.Next()) {
        QStringList cells;
        for (const QString &f : fields) {
            // A null amount takes the AsString branch, so it can be told from a real zero, which
            // appears as "0.00".
            const db::Field &field = d.FieldByName(f);
            cells << (field.DataType() == db::FieldType::Float && !field.IsNull()
                          ? QString::number(field.AsFloat(), 'f', 2)
                          : field.AsString());
        }
        out << cells.join(u'|');
    }
    // Record numbers count from 1; with no current record there is nothing to go back to.
    if (keep > 0)
        d.SetRecNo(keep);
    return out;
}

// Splits at each comma without trimming, so the list must hold no blanks. The order given here is
// the order of the cells in rows().
QStringList fields(const char *list)
{
    return QString::fromLatin1(list).split(u',');
}

// Saves a picture of the widget for looking at by eye. Nothing is compared and a failed save is
// ignored, so a grab cannot make a test fail.
void grab(QWidget *w, const char *name)
{
    const QString dir = QStringLiteral(KIVO_SOURCE_DIR "/build/grabs");
    QDir().mkpath(dir);
    w->grab().save(dir + u'/' + QString::fromLatin1(name) + QStringLiteral(".png"));
}

// Common ground for the page tests. A test books its data first, then calls open(), because the
// page loads its datasets when it is activated or its range changes; data written later needs
// btnRefreshClick().
class JournalPageTest : public ClosingDayTest
{
protected:
    void SetUp() override
    {
        ClosingDayTest::SetUp();
        m_dm->Clients->Settings.ActiveUserGroupId = 1; // every right
        m_dm->Clients->Settings.AnchorCurrency = QStringLiteral("€");
        // The page keeps its date range in the user settings. Without this, a range stored by an
        // earlier test would decide what the next one starts with.
        exec(QStringLiteral("DELETE FROM REGISTRY WHERE MAINKEY LIKE 'USERSETTINGS%'"));
    }
    void TearDown() override
    {
        // The page works on *m_dm, so it has to be gone before the base fixture takes its things
        // down.
        page.reset();
        ClosingDayTest::TearDown();
    }
    // The booked day, a purchase paid at the till in cash and the second cashier on receipt b.
    void bookJournalDay()
    {
        day = bookDay();
        // The agent sums start a new row whenever the cashier changes from one receipt to the
        // next. With b at cashier 2, receipts a and c stay apart as two rows without a cashier;
        // otherwise a, b and c would run together.
        exec(QStringLiteral("UPDATE JOURNAL SET MA_ID=2 WHERE REC_ID=%1").arg(day.b));
        // The purchase is stored with positive sums, yet the page shows it as -11.90: the sign
        // comes from the source, not from the record. POS_TA_ID -1 marks it as not yet in a Z
        // closing.
        purchase = insertId(QStringLiteral(
            "INSERT INTO JOURNAL (QUELLE, QUELLE_SUB, VRENUM, RDATUM, KBDATUM, STADIUM, KASSEN_ID, BRUTTO_FLAG, BSUMME, "
            "BSUMME_1, NSUMME, NSUMME_1, MSUMME, MSUMME_1, MWST_1, MWST_2, BEZAHLT_KASSE, WAEHRUNG, MA_ID, POS_TA_ID) "
            "VALUES (5, 0, 'EK-7', NOW(), NOW(), 9, 1, 'Y', 11.90, 11.90, 10, 10, 1.90, 1.90, 19, 7, 'Y', '€', 1, -1)"));
        // 2.5 x 4.76 gives the 11.90 of the header. The broken quantity is there on purpose, to
        // pin down how the group and agent sums round article counts.
        exec(QStringLiteral("INSERT INTO JOURNALPOS (JOURNAL_ID, QUELLE, POSITION, TOP_POS_ID, ARTIKELTYP, ARTIKEL_ID, "
                            "MENGE, EPREIS, GPREIS, STEUER_CODE, WARENGRUPPE, BRUTTO_FLAG) VALUES (%1, 5, 1, -1, 'N', 1, "
                            "2.5, 4.76, 11.90, 1, 1, 'Y')")
                 .arg(purchase));
        // Unlike the header, the payment is stored negative, as money leaving the till, and so
        // enters the cash sums as it stands.
        exec(QStringLiteral("INSERT INTO ZAHLUNGEN (QUELLE, JOURNAL_ID, KASSEN_ID, ZAHLART, DATUM, BETRAG, STORNO, "
                            "MA_ID) VALUES (5, %1, 1, 1, NOW(), -11.90, 0, 1)")
                 .arg(purchase));
    }
    // Builds the page the way the manager window would. Rights and bookings must be in place
    // before this call.
    void open()
    {
        page = std::make_unique<TfrmManagerKassenjournal>(*m_dm, host);
        page->resize(1400, 800);
        page->Rksv = &rksv;
        // Activation restores the stored range, so the choice of today has to come after it or it
        // would be overwritten.
        page->FormActivate();
        page->cbDatumRange->setCurrentIndex(1); // today
    }
    // Finds a button by its object name. An unknown name gives a null pointer, which the callers
    // use unchecked, so renaming a button in the page breaks the tests here.
    QPushButton *button(const char *name) { return page->findChild<QPushButton *>(QString::fromLatin1(name)); }

    FakeHost host;
    FakeRksvExport rksv;
    // Declared after host and rksv, which it refers to: members are destroyed in reverse order, so
    // the page would go first even without TearDown().
    std::unique_ptr<TfrmManagerKassenjournal> page;
    Day day{};
    qint32 purchase = 0;
};

// Checks the same bookings through five foldings. They must agree: the gross sums 41.05 (till),
// 100.00 (invoice) and -11.90 (purchase) add up to the 129.15 of the day list, and the net sums
// 35.00, 84.03 and -10.00 to its 109.03.
TEST_F(JournalPageTest, TheDayListAndItsSumPagesFoldTheDaysDocuments)
{
    bookJournalDay();
    open();
    TKIVOJournal &j = page->Journal;
    // one day: a, b, c and its cancelling receipt, the invoice and the purchase; the abort and the training receipt
    // count nothing, the invoice's two payments count once
    EXPECT_EQ(rows(j.vtJournal, fields("ANZAHL,NSUMME,MSUMME,BSUMME,ZAHLUNGSSUMME,GEBUCHT")),
              QStringList{QStringLiteral("8|109.03|20.12|129.15|129.15|0")});
    EXPECT_EQ(page->lblBrutto->text(), QStringLiteral("129,15 €"));
    EXPECT_TRUE(button("btnExport")->isEnabled());
    EXPECT_TRUE(button("btnPrintJournal")->isEnabled());
    grab(page.get(), "journal_overview_paysum");

    // by payment kind (the order follows the payment times): a, c and its cancelling receipt in cash
    QStringList paySums = rows(j.qryPaySum, fields("QUELLE,ANZAHL,ZAHLART_KURZ,ZAHLUNGSSUMME"));
    // Sorted as text, because rows whose payments carry nearly the same time have no dependable
    // order. Cash at the till is 17.25 + 10.70 - 10.70 = 17.25 from three payments.
    paySums.sort();
    EXPECT_EQ(paySums, (QStringList{QStringLiteral("Einkauf|1|Bar|-11.90"), QStringLiteral("Kasse|1|EC-Karte|23.80"),
                                    QStringLiteral("Kasse|3|Bar|17.25"), QStringLiteral("Verkauf|1|Bar|60.00"),
                                    QStringLiteral("Verkauf|1|EC-Karte|40.00")}));

    page->viewPager->setCurrentIndex(1);
    grab(page.get(), "journal_overview_groups");
    // Three till articles are two from a, one from b, one from c and minus one from the cancelling
    // receipt.
    EXPECT_EQ(rows(j.vtPartGroup, fields("QUELLE,WARENGRUPPE,ANZAHL_ARTIKEL,UMSATZ_NETTO,UMSATZ_BRUTTO")),
              (QStringList{QStringLiteral("Kasse|-1|3.00|35.00|41.05"), QStringLiteral("Verkauf|1|1.00|84.03|100.00"),
                           QStringLiteral("Einkauf|1|3.00|-10.00|-11.90")})); // 2.5 items taken as 3
    page->viewPager->setCurrentIndex(2);
    grab(page.get(), "journal_overview_agents");
    // receipts a and c have no cashier, b the second one, the cancelling receipt the user who cancelled: the runs
    // alternate; the invoice's two payments count once
    EXPECT_EQ(rows(j.vtAgent, fields("QUELLE,MA_ID,ANZEIGE_NAME,ANZAHL_ARTIKEL,UMSATZ_NETTO")),
              (QStringList{QStringLiteral("Kasse|-1||2.00|15.00"), QStringLiteral("Kasse|2|Anna Schmidt|1.00|20.00"),
                           QStringLiteral("Kasse|-1||1.00|10.00"), QStringLiteral("Kasse|1|Klaus Becker|-1.00|-10.00"),
                           QStringLiteral("Verkauf|1|Klaus Becker|1.00|84.03"),
                           QStringLiteral("Einkauf|1|Klaus Becker|3.00|-10.00")}));
    page->viewPager->setCurrentIndex(3);
    grab(page.get(), "journal_overview_tills");
    // The till row counts 4 receipts, a, b, c and the cancelling one, while the ANZAHL of 8 in the
    // day list includes the abort and the training receipt, whose amounts are left out of the
    // sums. RN_VON and RN_BIS span the first and last number of each source.
    EXPECT_EQ(rows(j.vtCashier,
                   fields("QUELLE,KASSE,ANZAHL,RN_VON,RN_BIS,BSUMME,ZSUMME_BAR,ZSUMME_EC,ZAHLUNGSSUMME")),
              (QStringList{QStringLiteral("Kasse|1|4|%1|%2|41.05|17.25|23.80|41.05")
                               .arg(journal(day.a, "VRENUM"), journal(day.cancelling, "VRENUM")),
                           QStringLiteral("Verkauf|1|1|RE-500|RE-500|100.00|60.00|40.00|100.00"),
                           QStringLiteral("Einkauf|1|1|EK-7|EK-7|-11.90|-11.90|0.00|-11.90")}));
}

// Here nothing is folded: all eight documents appear, the abort and the training receipt with
// their amount but with zero in both payment columns. The invoice's two payments share one row,
// 60.00 in cash and 40.00 by card.
TEST_F(JournalPageTest, DetailsShowEachDocumentOnceWithItsLinesAndColours)
{
    bookJournalDay();
    open();
    page->mainPager->setCurrentWidget(page->pDetails);
    TKIVOJournal &j = page->Journal;
    EXPECT_EQ(rows(j.vtDetails, fields("REC_ID,QUELLE_STR,STADIUM,BSUMME,ZSUMME_BAR,ZSUMME_EC,GEBUCHT")),
              (QStringList{
                  QStringLiteral("%1|Kasse|9|17.25|17.25|0.00|0").arg(day.a),
                  QStringLiteral("%1|Kasse|9|23.80|0.00|23.80|0").arg(day.b),
                  QStringLiteral("%1|Kasse|125|10.70|10.70|0.00|0").arg(day.c),
                  QStringLiteral("%1|Kasse|126|-10.70|-10.70|0.00|0").arg(day.cancelling),
                  QStringLiteral("%1|Kasse|127|5.00|0.00|0.00|0").arg(day.abort),
                  QStringLiteral("%1|Kasse|120|3.00|0.00|0.00|0").arg(day.training),
                  QStringLiteral("%1|Verkauf|2|100.00|60.00|40.00|0").arg(day.doc),
                  QStringLiteral("%1|Einkauf|9|-11.90|-11.90|0.00|0").arg(purchase),
              }));
    // the training receipt red and struck out, the abort silver
    const int training = j.vtDetails.Locate(u"REC_ID"_s, day.training) ? j.vtDetails.RecNo() : -1;
    // The grid is asked by record number, not by the current record, so the style can be read for
    // a row that is not selected. A failed Locate gives -1 and then fails the colour check.
    const TDBKIVOCellStyle red = page->gridDetails->CellStyle(1, training);
    EXPECT_EQ(red.FontColor, QColor(Qt::red));
    EXPECT_TRUE(red.StrikeOut);
    const int abort = j.vtDetails.Locate(u"REC_ID"_s, day.abort) ? j.vtDetails.RecNo() : -1;
    EXPECT_EQ(page->gridDetails->CellStyle(1, abort).FontColor, QColor(0xC0, 0xC0, 0xC0));
    // the lines of receipt a with their tax texts
    ASSERT_TRUE(j.vtDetails.Locate(u"REC_ID"_s, day.a));
    // The line query follows the record selected in vtDetails, so the Locate before it decides
    // whose lines are read. The two lines add up to the receipt: 11.90 + 5.35 = 17.25.
    EXPECT_EQ(rows(j.qryDetailPos, fields("POSITION,GPREIS,STEUER")),
              (QStringList{QStringLiteral("1|11.90|19,0%"), QStringLiteral("2|5.35|7,0%")}));
    grab(page.get(), "journal_details");

    // the navigation buttons move the details of this page, and their lines follow
    for (TVEXADBButton *b : {page->btnFirst, page->btnPrior, page->btnNext, page->btnLast})
        EXPECT_EQ(b->DataSource(), &j.vtDetails);
    // Buttons and table share one cursor, so a click shows in RecNo at once, and the button that
    // would lead past the end switches off.
    page->btnFirst->click();
    EXPECT_EQ(j.vtDetails.RecNo(), 1);
    EXPECT_FALSE(page->btnPrior->isEnabled());
    page->btnNext->click();
    EXPECT_EQ(j.vtDetails.FieldByName(u"REC_ID"_s).AsInteger(), day.b);
    page->btnLast->click();
    EXPECT_EQ(j.vtDetails.FieldByName(u"REC_ID"_s).AsInteger(), purchase);
    EXPECT_FALSE(page->btnNext->isEnabled());
    // on the closing page they move the closing list
    page->mainPager->setCurrentWidget(page->pFinish);
    // One set of buttons serves all three pages, so each page change has to bind them to that
    // page's dataset. A binding left behind would move a list the user cannot see.
    EXPECT_EQ(page->btnFirst->DataSource(), &j.qryFinish);
    page->mainPager->setCurrentWidget(page->pOverview);
    EXPECT_EQ(page->btnLast->DataSource(), &j.vtJournal);
}

// Follows a cancellation from the button to the printer: the question, the two changed records,
// the print call and the new selection.
TEST_F(JournalPageTest, StornoCancelsThisTillsReceiptAndPrintsTheCancellingOne)
{
    bookJournalDay();
    open();
    page->mainPager->setCurrentWidget(page->pDetails);
    TKIVOJournal &j = page->Journal;
    QPushButton *storno = button("btnCancelReceipt");
    // only booked receipts of this till that are no cancellation, training, abort or document
    for (qint32 id : {day.c, day.cancelling, day.abort, day.training, day.doc, purchase}) {
        // Each of these fails for its own reason: c has been cancelled already, the next three
        // have a status other than booked, and the invoice and the purchase did not arise at the
        // till. The button follows the selection, so Locate alone must switch it.
        ASSERT_TRUE(j.vtDetails.Locate(u"REC_ID"_s, id));
        EXPECT_FALSE(storno->isEnabled()) << id;
    }
    ASSERT_TRUE(j.vtDetails.Locate(u"REC_ID"_s, day.b));
    ASSERT_TRUE(storno->isEnabled());
    // Clears what booking the day and opening the page may have left, so that first() is the
    // cancelling question.
    m_dialog.texts.clear();
    storno->click();
    ASSERT_FALSE(m_dialog.texts.isEmpty());
    EXPECT_EQ(m_dialog.texts.first(), u"Soll der Bon %1 wirklich storniert werden?"_s.arg(journal(day.b, "VRENUM")));
    EXPECT_EQ(journal(day.b, "STADIUM"), QStringLiteral("125"));
    ASSERT_EQ(host.receipts.size(), 1);
    // The id of the new receipt is known only from the print call; the checks below use it to find
    // the record. The -1 beside it means that no single payment was named.
    const qint32 cancelling = host.receipts.first().first;
    EXPECT_EQ(host.receipts.first().second, -1);
    EXPECT_EQ(journal(cancelling, "STADIUM"), QStringLiteral("126"));
    EXPECT_EQ(j.vtDetails.FieldByName(u"REC_ID"_s).AsInteger(), cancelling); // the new receipt is selected
    // a receipt already in a Z closing cannot be cancelled
    exec(QStringLiteral("UPDATE JOURNAL SET POS_TA_ID=5 WHERE REC_ID=%1").arg(day.a));
    // The table was changed behind the page's back, so the loaded rows still hold the old values
    // until they are read again.
    page->btnRefreshClick();
    ASSERT_TRUE(j.vtDetails.Locate(u"REC_ID"_s, day.a));
    EXPECT_FALSE(storno->isEnabled());
    // another till's receipt neither
    exec(QStringLiteral("UPDATE JOURNAL SET POS_TA_ID=-1, KASSEN_ID=2 WHERE REC_ID=%1").arg(day.a));
    // POS_TA_ID is back at -1 by now, which leaves the foreign till number as the only reason for
    // the refusal.
    page->btnRefreshClick();
    ASSERT_TRUE(j.vtDetails.Locate(u"REC_ID"_s, day.a));
    EXPECT_FALSE(storno->isEnabled());
}

TEST_F(JournalPageTest, TheClosingPagesShowThisTillsClosingsAndTheirSums)
{
    bookJournalDay();
    // The closing must exist before open() loads the list. If it is refused, the collected dialog
    // texts say why.
    ASSERT_TRUE(closing()->RunClosing()) << m_dialog.texts.join(u'\n').toStdString();
    // another till's closing is not listed
    exec(QStringLiteral("INSERT INTO KASSE_ABSCHLUSS (KASSEN_ID, LFD_NUMMER, DATUM, ERSTELLT_NAME) VALUES (2, 9, NOW(), "
                        "'x')"));
    open();
    page->mainPager->setCurrentWidget(page->pFinish);
    TKIVOJournal &j = page->Journal;
    // Two closings are in the table, one of them for till 2; a count of 1 shows that the list is
    // filtered by till.
    ASSERT_EQ(j.qryFinish.RecordCount(), 1);
    EXPECT_EQ(j.qryFinish.FieldByName(u"KASSEN_ID"_s).AsInteger(), 1);
    EXPECT_EQ(button("btnPrintDayJournal")->text(), QStringLiteral("Abschluss"));
    EXPECT_TRUE(button("btnPrintDayJournal")->isEnabled());
    EXPECT_TRUE(button("btnExportDSFinVK")->isEnabled());
    // The export button belongs to the document lists and is off on this page, while the DSFinVK
    // export is on.
    EXPECT_FALSE(button("btnExport")->isEnabled());
    EXPECT_GT(j.qryFinishBooked.RecordCount(), 0);
    // "Summen": the total and the cash sums
    ASSERT_GE(page->gridSum->rowCount(), 2);
    EXPECT_EQ(page->gridSum->horizontalHeaderItem(1)->text(), QStringLiteral("Einahme"));
    EXPECT_EQ(page->gridSum->item(0, 0)->text(), QStringLiteral("Gesamtsummen"));
    EXPECT_EQ(page->gridSum->item(1, 0)->text(), QStringLiteral("Barsummen"));
    // Walks through all the closing tabs, so each one is at least shown and drawn once. The
    // temporary byte array lives until grab() returns, so passing its constData() is sound.
    for (int i = 0; i < page->finishPager->count(); ++i) {
        page->finishPager->setCurrentIndex(i);
        grab(page.get(), QStringLiteral("journal_closing_%1").arg(i).toLatin1().constData());
    }
    button("btnPrintDayJournal")->click();
    // The same button prints the day's journal on the overview; here it must print the selected
    // closing by its REC_ID.
    EXPECT_EQ(host.protocols, QList<qint32>{j.qryFinish.FieldByName(u"REC_ID"_s).AsInteger()});
}

// Choices are 0 individual, 1 today, 2 this month and 3 this year. The fixed ones are worked out
// anew from the current date, and only the individual one uses the stored dates.
TEST_F(JournalPageTest, RangeChoicesFollowTheDayOfActivationAndAreStored)
{
    // open() is not used because it would choose today. The settings are written after
    // construction, which shows that they are read by FormActivate() and not by the constructor.
    page = std::make_unique<TfrmManagerKassenjournal>(*m_dm, host);
    m_dm->Clients->setUserValue(u"KASSE"_s, u"MANAGERDATUM_RANGE"_s, qint32(3));
    m_dm->Clients->setUserValue(u"KASSE"_s, u"MANAGERJORNAL_FROM"_s, qint64(0));
    page->FormActivate();
    const QDate today = QDate::currentDate();
    EXPECT_EQ(page->JournalDateFrom->date(), QDate(today.year(), 1, 1));
    EXPECT_EQ(page->JournalDateTo->date(), QDate(today.year(), 12, 31));
    // a first date after the second moves the second along and makes the choice individual
    page->JournalDateFrom->setDate(QDate(today.year(), 12, 31).addDays(3));
    // 31 December plus 3 days is 3 January of the next year, past the second date, so both end up
    // on 3 January.
    EXPECT_EQ(page->JournalDateTo->date(), page->JournalDateFrom->date());
    EXPECT_EQ(page->cbDatumRange->currentIndex(), 0);
    page->JournalDateTo->setDate(QDate(2020, 5, 6));
    // The same rule the other way round: a second date before the first pulls the first one back,
    // so the range cannot be reversed.
    EXPECT_EQ(page->JournalDateFrom->date(), QDate(2020, 5, 6));
    page->cbDatumRange->setCurrentIndex(2);
    EXPECT_EQ(page->JournalDateFrom->date(), QDate(today.year(), today.month(), 1));
    EXPECT_EQ(page->JournalDateTo->date(), QDate(today.year(), today.month(), today.daysInMonth()));
    page->cbDatumRange->setCurrentIndex(0);
    // This date lies before the end of the current month, so the second date stays where it is and
    // only the first changes.
    page->JournalDateFrom->setDate(QDate(2021, 3, 4));
    // Leaving the page is what writes the range; the checks below read it back from the settings.
    page->FormDeactivate();
    // stored as seconds since 1970 of the date-time, no zone shift
    EXPECT_EQ(m_dm->Clients->GetUserValue(u"KASSE"_s, u"MANAGERJORNAL_FROM"_s, qint64(0)),
              QDateTime(QDate(2021, 3, 4), QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
    // The default of -1 differs from the expected 0, so a value that was not stored cannot pass
    // for the individual choice.
    EXPECT_EQ(m_dm->Clients->GetUserValue(u"KASSE"_s, u"MANAGERDATUM_RANGE"_s, qint32(-1)), 0);
    page->FormActivate();
    // With choice 0 the stored date comes back unchanged instead of being worked out from today.
    EXPECT_EQ(page->JournalDateFrom->date(), QDate(2021, 3, 4));
}

// Opens the page twice, first for a user group without rights and then for one with every right.
TEST_F(JournalPageTest, ButtonsAndPagesFollowTheRights)
{
    bookJournalDay();
    // Has to be set before open(), since the page decides about its tabs while it is built and
    // activated.
    m_dm->Clients->Settings.ActiveUserGroupId = -1; // no rights at all
    open();
    EXPECT_FALSE(page->mainPager->isTabVisible(page->mainPager->indexOf(page->pOverview)));
    EXPECT_FALSE(page->mainPager->isTabVisible(page->mainPager->indexOf(page->pDetails)));
    EXPECT_FALSE(page->mainPager->isTabVisible(page->mainPager->indexOf(page->pFinish)));
    EXPECT_FALSE(button("btnExportDEP")->isEnabled()); // no RKSV till
    // The second page is built from scratch, so no tab state of the first can carry over into the
    // checks.
    page.reset();
    m_dm->Clients->Settings.ActiveUserGroupId = 1;
    open();
    EXPECT_TRUE(page->mainPager->isTabVisible(page->mainPager->indexOf(page->pOverview)));
    EXPECT_TRUE(page->mainPager->isTabVisible(page->mainPager->indexOf(page->pFinish)));
    EXPECT_FALSE(button("btnCancelReceipt")->isEnabled()); // only on "Tagesdetails"
    button("btnCancel")->click();
    // The page does not close itself; it asks the host to go back to the standard page, exactly
    // once.
    EXPECT_EQ(host.standardPage, 1);
}

// Runs the export in both formats and then looks into the CSV file, as the ending of the file name
// decides the format.
TEST_F(JournalPageTest, ExportWritesTheDocumentsAndTheirLinesBesideThem)
{
    bookJournalDay();
    open();
    QTemporaryDir dir;
    for (const char *name : {"umsatz.csv", "umsatz.xls"}) {
        const QString file = dir.filePath(QString::fromLatin1(name));
        // The answer to the save dialog holds a reference to file, which lives for one round of
        // the loop only. The handler is therefore set anew in each round and replaced before the
        // last export below.
        page->AskSaveFile = [&](const QString &title, const QString &, const QString &, const QString &) {
            EXPECT_EQ(title, QStringLiteral("Daten exportieren"));
            return file;
        };
        m_dialog.texts.clear();
        button("btnExport")->click();
        EXPECT_TRUE(m_dialog.texts.contains(u"Sollen die zugehörigen Positionen ebenfalls exportiert werden?"_s));
        // The lines go beside the documents under a derived name: "umsatz.csv" gives
        // "umsatz_Positionen.csv".
        const QString lines = dir.filePath(QFileInfo(file).completeBaseName() + u"_Positionen."_s +
                                           QFileInfo(file).suffix());
        EXPECT_TRUE(QFile::exists(file)) << name;
        EXPECT_TRUE(QFile::exists(lines)) << name;
    }
    QFile csv(dir.filePath(u"umsatz.csv"_s));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // Lines end in CR LF; splitting at LF leaves the CR on the header, which is why its last
    // column is compared with "\r".
    const QList<QByteArray> l = csv.readAll().split('\n');
    EXPECT_TRUE(l.first().startsWith("ID;BELEGTYP;BELEG;BELEGDATUM;BUCHDATUM;KASSE;STEUERSATZ_0;"));
    EXPECT_TRUE(l.first().endsWith(";WAEHRUNG;KUNDEN_NAME;KUNDEN_STRASSE;KUNDEN_ADRESSE;STORNO\r"));
    // Nine pieces also mean that no line break follows the last document, as it would add an empty
    // tenth piece.
    EXPECT_EQ(l.size(), 9); // header and the eight documents
    // nothing to export: refused before any dialog
    page->JournalDateFrom->setDate(QDate(2001, 1, 1));
    page->JournalDateTo->setDate(QDate(2001, 1, 1));
    // Being called at all is the failure here: the refusal must come before the user is asked for
    // a file name.
    page->AskSaveFile = [](const QString &, const QString &, const QString &, const QString &) {
        ADD_FAILURE() << "no dialog expected";
        return QString();
    };
    m_dialog.texts.clear();
    // Called directly because click() does nothing on a disabled button, and the refusal text has
    // to be reached whatever state the button is in.
    page->btnExportClick();
    EXPECT_EQ(m_dialog.texts, QStringList{u"Keine zu exportieren Daten vorhanden.\r\nEin Export ist nicht möglich"_s});
}

// The checks run in a fixed order, registration first, then the start receipt, then the file name
// and the export. Each step below removes one obstacle to reach the next.
TEST_F(JournalPageTest, ExportDEPRefusesAnUnregisteredTillAndOneWithoutStartReceipt)
{
    open();
    QString asked;
    page->AskSaveFile = [&](const QString &, const QString &, const QString &filter, const QString &) {
        asked = filter;
        return QStringLiteral("/tmp/dep.json");
    };
    m_dialog.texts.clear();
    page->btnExportDEPClick();
    EXPECT_EQ(m_dialog.texts, QStringList{u"Export kann nicht durchgeführt werden, da die Kasse nicht registriert "
                                          u"ist!\r\nFühren Sie die Registrierung über die Einstellungen RKSV (AT) "
                                          u"durch"_s});
    // Key and serial number together make the till count as registered, so the next call gets as
    // far as the start receipt.
    m_settings->SetAESBase64Key(QStringLiteral("a2V5"));
    m_settings->SetCertiSerialNumber(QStringLiteral("1234"));
    m_dialog.texts.clear();
    page->btnExportDEPClick();
    EXPECT_EQ(m_dialog.texts,
              QStringList{u"Export kann nicht durchgeführt werden, da kein Startbeleg erstellt wurde!"_s});
    // Still empty after two refusals: neither of them asked for a file name.
    EXPECT_TRUE(asked.isEmpty());
    rksv.first = true;
    m_dialog.texts.clear();
    page->btnExportDEPClick();
    EXPECT_EQ(asked, QStringLiteral("JSON (*.json)"));
    EXPECT_EQ(rksv.files, QStringList{QStringLiteral("/tmp/dep.json")});
    // The fake has filled in its error text here too, so only the success message may appear.
    EXPECT_EQ(m_dialog.texts, QStringList{u"Export erfolgreich!"_s});
    rksv.ok = false;
    m_dialog.texts.clear();
    page->btnExportDEPClick();
    // On failure the export's own text is shown as it is, without the success message.
    EXPECT_EQ(m_dialog.texts, QStringList{u"kaputt"_s});
}

// The printer text of the range's journal, in a suite of its own so that the receipt numbers are the same each run.
// Dates and times of the day are written as "<DATUM>" and "<ZEIT>" before comparing.
class JournalPrintTest : public JournalPageTest
{
protected:
    // Prints the journal once and returns its text with the changing parts masked. A faulty
    // template stays in the settings afterwards, so the call with true has to come last.
    QString printed(bool faultyTemplate)
    {
        m_settings->Controls.cbPrintProtocolOnReceipt = true;
        if (faultyTemplate)
            m_settings->Controls.Memo(TTemplateMemo::memoJournalAgent) = QStringLiteral("MA %0:d\r\nUmsatz %3:10.2f");
        host.journals.clear();
        page->btnPrintJournalClick();
        EXPECT_EQ(host.typ, ptJournal);
        // A fatal ASSERT is not possible in a function that returns a value, so the test goes on
        // after a failure here, and value(0) then gives an empty text instead of reading past the
        // end.
        EXPECT_EQ(host.journals.size(), 1);
        QString text = host.journals.value(0);
        static const QRegularExpression date(QStringLiteral("\\d\\d\\.\\d\\d\\.\\d{4}"));
        static const QRegularExpression time(QStringLiteral("\\b\\d\\d:\\d\\d\\b"));
        text.replace(date, QStringLiteral("<DATUM>")).replace(time, QStringLiteral("<ZEIT>"));
        return text;
    }
    // Compares the text with a stored file, or writes that file when the environment variable is
    // 1. When writing, nothing is compared, so such a run says nothing about whether the text is
    // right.
    void golden(const QString &text, const char *name)
    {
        const QString path = QStringLiteral(KIVO_SOURCE_DIR "/tests/office/journalprint/") + QString::fromLatin1(name);
        if (qEnvironmentVariableIntValue("KIVO_UPDATE_GOLDEN") == 1) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text.toUtf8());
            return;
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(text, QString::fromUtf8(f.readAll())) << name;
    }
};

TEST_F(JournalPrintTest, DefaultTemplatesAndAFaultyOne)
{
    bookJournalDay();
    open();
    golden(printed(false), "defaults.txt");
    // the receipt printer off: no text, the window prints its report template
    m_settings->Controls.cbPrintProtocolOnReceipt = false;
    host.journals.clear();
    page->btnPrintDayJournalClick();
    // One call with an empty text, not no call at all: that is how the host learns to use its own
    // report.
    EXPECT_EQ(host.journals, QStringList{QString()});
    EXPECT_EQ(host.from, QDate::currentDate());
    // an employee template that formats the number (a text) as an integer: one message per entry, entries empty
    m_dialog.texts.clear();
    golden(printed(true), "faulty_agent.txt");
    // Matches the agent sums of this day: four till runs, one invoice and one purchase. The faulty
    // layout is reported for each row, and the printout is still finished.
    EXPECT_EQ(m_dialog.texts.size(), 6); // the six employee rows of the range
    // The size check above does not stop the test, and first() must not be called on an empty
    // list.
    ASSERT_FALSE(m_dialog.texts.isEmpty());
    EXPECT_TRUE(m_dialog.texts.first().startsWith(u"Fehler bei der Zuordnung des Kassierer-Bon-Layouts \r\nBitte "
                                                  u"Formateinstellungen prüfen\r\n\r\nMeldung :\r\n"_s));
}

} // namespace
