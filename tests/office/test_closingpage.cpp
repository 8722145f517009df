// The X report and Z closing page against the private server with the software TSE, on receipts booked by the
// booking engine: the period and old-year rule as a table, the summary's labels of a day, the German refusals and
// their texts, a whole Z run (count with a difference, correcting booking, close) with its marks, the export folder
// and the print, leaving an open closing with No and with Yes, the X report writing nothing, and a failing export
// that still prints. The embedded count and cash book hand over their results as those pages do, through the
// closing host (a count row, a booking of the cash book's writer).
#include "tests/office/closingday.h"

#include "office/cashbook/kivocashbooking.h"
#include "office/closing/kivoclosingreport.h"
#include "office/frmkassenabschluss.h"
#include "office/frmmanagerkassenbuch.h"
#include "office/frmmanagerkassensturz.h"
#include "ui/vexabutton.h"
#include "ui/vexaedit.h"
#include "ui/vexagroupbox.h"
#include "ui/vexalabels.h"
#include "ui/vexapagecontrol.h"
#include "ui/vexapanels.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QCoreApplication>
#include <QDirIterator>

#include <algorithm>
#include <deque>

using namespace kivo;
using namespace kivo::test;

namespace {

// The message dialog: records what it shows and answers from a queue (empty: No / Cancel).
class AnsweringDialog : public IKIVOMessageDialog
{
public:
    // The type is kept until it is set again, so Show records the last one set before it.
    void SetErrorTyp(TKIVOPosDialogErrorTyp Value) override { m_err = Value; }
    void SetDialogTyp(TKIVOPosDialogType) override {}
    // One answer is taken from the queue for each message. Cancel is set first, so a question that
    // the test did not expect is declined and cannot start a booking or a closing by itself.
    void Show(const QString &Content) override
    {
        texts << Content;
        types << m_err;
        m_result = prBtnCancel;
        if (!answers.empty()) {
            m_result = answers.front() ? prBtnOk : prBtnCancel;
            answers.pop_front();
        }
    }
    TKIVOPosDialogResult BtnResult() const override { return m_result; }
    QStringList texts;
    QList<TKIVOPosDialogErrorTyp> types;
    // Answers left over would go to the next question. The tests therefore assign a whole new
    // queue before a step that asks.
    std::deque<bool> answers; // true: Yes

private:
    TKIVOPosDialogErrorTyp m_err = peInfo;
    TKIVOPosDialogResult m_result = prBtnCancel;
};

// Keeps the ids in the order of printing. The unnamed namespace lets this class share its name
// with a class in another test file without a clash.
class RecordingPrint : public IClosingPrint
{
public:
    void PrintClosing(qint32 ClosingId) override { printed << ClosingId; }
    QList<qint32> printed;
};

// Opens the page as the till does and plays the parts of the cash count and the cash book. The
// base fixture supplies the database, the settings and the bookings; the answering dialog, the
// print recorder and the export folder are new for each test.
class ClosingPageTest : public ClosingDayTest
{
protected:
    void SetUp() override
    {
        exec(QStringLiteral("DELETE FROM KASSE_PROTOKOLL"));
        ClosingDayTest::SetUp();
        // This comes after the base set-up, so the messages of the page go to the answering dialog
        // and not to the one that set-up installed.
        m_dm->SetDialogs(nullptr, &m_answers, &m_boxes);
        // A location, a writable folder and the export switch are what a German closing needs.
        // With them in place a test meets a refusal only where it takes one of them away.
        ASSERT_TRUE(m_settings->SetKassenstandortId(1));
        ASSERT_TRUE(m_settings->SetTSEExportVerzeichnis(m_export.path()));
        ASSERT_TRUE(m_settings->SetTSEDoExport(true));
    }
    void TearDown() override
    {
        // The form works on the data module by reference, so it has to go before the base class
        // tidies up.
        m_form.reset();
        ClosingDayTest::TearDown();
    }

    TfrmKassenabschluss &page(bool x = false)
    {
        // The new form replaces the previous one, so a reference from an earlier call is no longer
        // valid after this line.
        m_form = std::make_unique<TfrmKassenabschluss>(*m_dm);
        m_form->Printer = &m_printer;
        // The kind of report is chosen before FormActivate, which is called by hand here.
        m_form->SetCallAsXProtocol(x);
        m_form->resize(1000, 720);
        m_form->show();
        m_form->FormActivate(nullptr);
        return *m_form;
    }
    static QString caption(const TVEXALabel *l) { return l->Caption(); }
    // The grab of the page for a look after the run (KIVO_GRAB_DIR keeps it).
    void grab(const QString &name)
    {
        // Open layout and paint events are worked off first, so the picture shows the current
        // state.
        QCoreApplication::processEvents();
        const QString png = QDir(qEnvironmentVariable("KIVO_GRAB_DIR", s_dirs->path())).filePath(name);
        // A failed assertion leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(m_form->grab().save(png));
        qInfo("closing page: %s", qPrintable(png));
    }
    // The cash count's "Ja": the stored count row, handed to the closing.
    qint32 count(double expected, double counted)
    {
        // The expected amount goes into ANFANG_BESTAND and the counted one into END_BESTAND. This
        // overload hides the count functions of the base class, which the using declaration below
        // brings back.
        const qint32 id = insertId(QStringLiteral("INSERT INTO KASSE_PROTOKOLL (KASSEN_ID, ANFANG_BESTAND, "
                                                  "ANFANG_DATUM, END_BESTAND, END_DATUM, END_MA_ID, END_NAME) VALUES "
                                                  "(1, %1, NOW(), %2, NOW(), 1, 'Klaus Becker')")
                                       .arg(expected)
                                       .arg(counted));
        // The page receives the id and the counted amount but stays where it is. The test calls
        // ProtocolReport afterwards to return to the report.
        m_form->SetProtocolId(id);
        m_form->SetCheckBalance(counted);
        return id;
    }
    // The cash book's "Buchen" inside the closing: the correcting booking of the page's preset, handed back.
    qint32 correctingBooking(TKassenbuchArt kind, double amount)
    {
        // The page must already have opened its booking step, because the booking uses the record
        // number reserved there.
        TKIVOCashBooking booking(*m_dm, 1, TCashBookAccounts{});
        TCashBookEntry e;
        e.Kind = kind;
        e.Amount = amount;
        e.RecordNumber = m_form->AccountNumber();
        e.BookDate = QDateTime::currentDateTime();
        e.Text = TKIVOCashBooking::KindText(kind);
        e.VatCode = 1;
        // The amount is passed as a positive number and the kind decides the sign, so the page is
        // given the signed amount of the result below.
        const TCashBookResult r = booking.Book(e, 10000);
        EXPECT_TRUE(r.Booked) << r.Message.toStdString();
        // The number is used up by the booking and is cleared first. Then the page learns the id
        // and amount of the booking and returns to the report, where its difference now counts as
        // booked.
        m_form->SetAccountNumber(QString());
        m_form->SetTransferId(r.CashRowId);
        m_form->SetTransferBalance(r.SignedAmount);
        m_form->ProtocolReport();
        return r.CashRowId;
    }
    static int rows(const char *table, const QString &where = QStringLiteral("1=1"))
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(QString::fromLatin1(table), where));
    }
    using ClosingDayTest::count;

    AnsweringDialog m_answers;
    RecordingPrint m_printer;
    QTemporaryDir m_export;
    std::unique_ptr<TfrmKassenabschluss> m_form;
};

// One row of the period table: what is open in the database, and what the period read from it has
// to look like. Years are counted back from the current one, so the cases hold in any year.
struct PeriodCase
{
    const char *name;
    QList<int> openYearsBack;  // open receipts, years before now (0: this year)
    int lastClosingYearsBack;  // -1: no closing yet
    // The table also uses -2: the period then ends on the last open booking instead of 31
    // December.
    int toYearsBack;           // the period's end: -1 now, else 31 December of that year
    // The two flags differ when nothing is open: a last closing in the previous year makes the
    // period an old-year one, but there is nothing the user has to be told about.
    bool oldYear, info;
    int documentYearsBack = -1; // a document paid at the till (-1: none)
};

} // namespace

TEST_F(ClosingPageTest, ThePeriodFollowsTheOpenReceiptsAndTakesTheOldestYearFirst)
{
    // The old-year rule looks one year back when nothing is open, so a last closing two years ago
    // gives an ordinary period up to now. With open receipts the oldest year goes first, however
    // many years follow it.
    const PeriodCase cases[] = {
        {"nothing open, no closing yet (from the empty date)", {}, -1, -1, false, false},
        {"nothing open, the last closing last year", {}, 1, 1, true, false},
        {"nothing open, the last closing two years back", {}, 2, -1, false, false},
        {"open receipts of this year", {0, 0}, -1, -1, false, false},
        {"open receipts of last year and this", {1, 0}, -1, 1, true, true},
        {"open receipts only of last year", {1}, -1, -2, true, true},
        {"a document of last year paid at the till beside this year's receipts", {0}, -1, 1, true, true, 1},
        {"open receipts of three years", {2, 1, 0}, -1, 2, true, true},
    };
    // One fixed time serves as input and as expected value, so the results can be compared
    // exactly.
    const QDateTime now = QDateTime::currentDateTime();
    const int year = now.date().year();
    for (const PeriodCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty till. The takings rows and marks of earlier cases would
        // otherwise change the period.
        exec(QStringLiteral("DELETE FROM KASSE_ABSCHLUSS"));
        exec(QStringLiteral("DELETE FROM ZAHLUNGEN"));
        exec(QStringLiteral("DELETE FROM JOURNALPOS"));
        exec(QStringLiteral("DELETE FROM JOURNAL WHERE QUELLE IN (3,4,5,13)"));
        QDateTime first;
        QDateTime last;
        for (int back : c.openYearsBack) {
            const qint32 id = receipt({{.price = 5.00, .code = 1}}, 1);
            // The month moves with the year, giving 14 March for this year, 14 April for last year
            // and 14 May for the year before. The full minutes survive the way through the
            // database unchanged.
            const QDateTime day(QDate(year - back, 3 + back, 14), QTime(10, 30));
            exec(QStringLiteral("UPDATE JOURNAL SET KBDATUM='%1' WHERE REC_ID=%2")
                     .arg(day.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                     .arg(id));
            if (!first.isValid() || day < first)
                first = day;
            if (!last.isValid() || day > last)
                last = day;
        }
        if (c.documentYearsBack >= 0) {
            const qint32 doc = invoice();
            const QDateTime day(QDate(year - c.documentYearsBack, 2, 2), QTime(9, 0));
            exec(QStringLiteral("UPDATE JOURNAL SET KBDATUM='%1' WHERE REC_ID=%2")
                     .arg(day.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                     .arg(doc));
            // The document is older than the receipts of its case, so it moves the start of the
            // period. The last open day stays that of the receipts.
            first = day;
        }
        const QDateTime closed(QDate(year - c.lastClosingYearsBack, 6, 30), QTime(18, 0));
        if (c.lastClosingYearsBack >= 0)
            exec(QStringLiteral("INSERT INTO KASSE_ABSCHLUSS (KASSEN_ID, LFD_NUMMER, DATUM) VALUES (1, 1, '%1')")
                     .arg(closed.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));

        TKIVOClosingReport report(*m_dm);
        const TClosingPeriod p = report.ReadPeriod(1, now);
        // With nothing open the period starts at the last closing, or at the empty date if there
        // has been none. Open receipts move the start to the earliest of them.
        const QDateTime from = c.openYearsBack.isEmpty()
                                   ? (c.lastClosingYearsBack >= 0 ? closed : QDateTime(QDate(1899, 12, 30), QTime(0, 0)))
                                   : first;
        EXPECT_EQ(p.FromDate, from);
        if (c.toYearsBack == -1)
            EXPECT_EQ(p.ToDate, c.openYearsBack.isEmpty() ? now : last);
        else if (c.toYearsBack == -2)
            EXPECT_EQ(p.ToDate, last) << "a period inside one old year ends on its last open day";
        else
            EXPECT_EQ(p.ToDate, QDateTime(QDate(year - c.toYearsBack, 12, 31), QTime(0, 0)));
        EXPECT_EQ(p.HasBookInOldYear, c.oldYear);
        // An old-year closing is booked at the end of its period, others at the present time. The
        // summary below uses this date to choose its year.
        EXPECT_EQ(p.BookDate, c.oldYear ? p.ToDate : now);
        EXPECT_EQ(p.ShowOldYearInfo(), c.info);
        EXPECT_EQ(p.NoOpenDocuments, c.openYearsBack.isEmpty() && c.documentYearsBack < 0);
        // the summary's takings are the open cash receipts of the period's year alone, however many years are open
        const int bookYear = p.BookDate.date().year();
        // Each open receipt is 5.00 in cash. With receipts of three years open only the oldest one
        // falls into the booking year, so the takings are 5.00 and not 15.00. In the case with the
        // document no receipt falls into it and they are zero.
        const qint64 ofBookYear = std::count_if(c.openYearsBack.begin(), c.openYearsBack.end(),
                                                [&](int back) { return year - back == bookYear; });
        EXPECT_EQ(cents(report.ReadSummary(1600, 1, p.BookDate).Bareinnahmen), 500 * ofBookYear);
    }

    // (the last case stays) the three years are closed one per closing, oldest first, and the page shows the notice until the last
    QList<int> closedYears;
    for (int round = 0; round < 3; ++round) {
        TfrmKassenabschluss &f = page();
        // After two closings only the current year is left, so the third page shows no notice.
        EXPECT_EQ(f.lblInfo->isVisibleTo(&f), round < 2);
        EXPECT_EQ(caption(f.lblPeriode).startsWith(QStringLiteral("vom ")), true);
        ASSERT_TRUE(f.Closing.RunClosing()) << m_answers.texts.join(u'\n').toStdString();
        // Receipts of two years in one closing would give a text with a comma, which toInt turns
        // into 0. The comparison at the end therefore also proves that each closing took a single
        // year.
        closedYears << text(QStringLiteral("SELECT GROUP_CONCAT(DISTINCT YEAR(KBDATUM)) FROM JOURNAL WHERE QUELLE=3 "
                                           "AND POS_TA_ID=%1")
                                .arg(f.Closing.FLastInsertId))
                           .toInt();
        f.FormDeactivate(nullptr);
    }
    EXPECT_EQ(closedYears, (QList<int>{year - 2, year - 1, year}));
}

TEST_F(ClosingPageTest, TheSummaryShowsTheDaysTakingsCancellationsAndCashBook)
{
    bookDay();
    TfrmKassenabschluss &f = page();
    // The receipts' cash after the cancellation is 27.95 - 10.70 = 17.25. The cash total starts
    // from 200.00 + 60.00, adds the 50.00 of the cash book and then these 17.25, which gives
    // 327.25.
    const QList<QPair<TVEXALabel *, const char *>> expected = {
        {f.lblCash, "27,95 €"},          // A and C in cash, before C's cancellation
        {f.lblEC, "23,80 €"},            // B by card
        {f.lblCheck, "0,00 €"},
        {f.lblCredit, "0,00 €"},
        {f.lblInvoiceCash, "60,00 €"},   // the document's cash payment
        {f.lblInvoiceEC, "40,00 €"},     // and its card payment
        {f.lblPurchase, "0,00 €"},
        {f.lblCashIncome, "77,25 €"},    // 17,25 + 60,00
        {f.lblTotal, "141,05 €"},        // 17,25 + 23,80 + 60,00 + 40,00
        {f.lblCancelCash, "-10,70 €"},   // C's cancelling receipt
        {f.lblCancelEC, "0,00 €"},
        {f.lblPosStock, "260,00 €"},     // opening balance 200 + document cash 60
        {f.lblManualEntry, "50,00 €"},   // withdrawal -50, private deposit +100
        {f.lblCashTotal, "327,25 €"},    // 310,00 + 17,25
        {f.lblInfoInvoiceCash, "0,00 €"},
    };
    for (const auto &[label, text] : expected)
        EXPECT_EQ(caption(label), QString::fromUtf8(text)) << label->objectName().toStdString();
    // An empty label differs from one with 0,00 €: returns are not shown at all here, and the
    // actual balance waits for a count.
    EXPECT_EQ(caption(f.lblReturns), QString());
    EXPECT_EQ(caption(f.lblActualBalance), QString()) << "no count yet";
    EXPECT_EQ(f.capCheck->Caption(), QStringLiteral("Einnahmen Scheck"));
    EXPECT_EQ(f.capCancelCredit->Caption(), QStringLiteral("Stornierung Kreditkarte"));
    EXPECT_EQ(f.pnlInfo->Headline(), QStringLiteral("Kassenabschluss Z-Bon"));
    EXPECT_EQ(f.pnlInfo->Headtext(), QStringLiteral("Kasse 1"));
    // Before the count the page offers only the way to it. The button that closes the till appears
    // after the count.
    EXPECT_TRUE(f.btnNext->isVisibleTo(&f));
    EXPECT_TRUE(f.btnNext->isEnabled());
    EXPECT_FALSE(f.btnLockCashier->isVisibleTo(&f));
    EXPECT_TRUE(f.grpStandort->isVisibleTo(&f));
    EXPECT_EQ(f.cboStandort->currentText(), QStringLiteral("Testfiliale"));
    // A single arg call replaces both places of %1, so the period starts and ends today.
    EXPECT_EQ(caption(f.lblPeriode), QStringLiteral("vom %1 bis %1").arg(QDate::currentDate().toString(u"dd.MM.yyyy"_s)));
    EXPECT_TRUE(m_answers.texts.isEmpty()) << m_answers.texts.join(u'\n').toStdString();
    grab(QStringLiteral("closing-z.png"));

    // choosing another location writes it through at once
    exec(QStringLiteral("INSERT INTO KASSE_STANDORT (REC_ID, NAME) VALUES (2, 'Lager')"));
    // Activating the page again reads the list of locations anew, so the added one can be chosen.
    f.FormActivate(nullptr);
    ASSERT_EQ(f.cboStandort->count(), 2);
    f.cboStandort->setCurrentIndex(1);
    f.cboStandortChange();
    EXPECT_EQ(m_settings->KassenstandortId(), 2);
    // The choice has to reach the database and not only the settings object, because the closing
    // reads the configured location later.
    EXPECT_EQ(count(QStringLiteral("SELECT VAL_INT FROM REGISTRY WHERE MAINKEY='KASSE1' AND NAME='KASSENSTANDORT'")),
              2);
    f.FormDeactivate(nullptr);
    // The added location is removed, so that only the first one is left behind.
    exec(QStringLiteral("DELETE FROM KASSE_STANDORT WHERE REC_ID=2"));
}

TEST_F(ClosingPageTest, AGermanClosingIsRefusedWithTheTextsOfWhatIsMissing)
{
    const QString no = QStringLiteral("Kassenabschluss kann nicht durchgeführt werden.");
    struct Case
    {
        const char *name;
        // Called twice for each case, with nullptr before the page opens and with the page
        // afterwards. Each case acts in one of the two calls and ignores the other.
        std::function<void(TfrmKassenabschluss *)> arrange; // nullptr: before the page opens
        std::function<void(TfrmKassenabschluss &)> act;
        QString message;
        bool nextEnabled;
    };
    // A plain file with this name makes any folder below it impossible. This works without
    // changing access rights, which would not stop a privileged user.
    const QString folderFile = m_export.filePath(QStringLiteral("kein-ordner"));
    {
        QFile f(folderFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Missing company or location data is already refused when the page opens, so those cases need
    // no further action and find the button for the next step disabled. The remaining cases are
    // refused at a press of a button, which stays enabled for another try.
    const auto none = [](TfrmKassenabschluss &) {};
    const auto next = [](TfrmKassenabschluss &f) { f.btnNext->click(); };
    const Case cases[] = {
        {"no company",
         [](TfrmKassenabschluss *f) {
             // The table is exchanged for an empty one of the same structure in a single
             // statement, so there is no moment without a table of that name.
             if (!f)
                 exec(QStringLiteral("RENAME TABLE FIRMA TO FIRMA_WEG, FIRMA_LEER TO FIRMA"));
         },
         none, no + QStringLiteral("\r\n Es sind keine Firmendaten vorhanden!\r\nDaten in den Einstellungen anlegen."),
         false},
        {"no location",
         [](TfrmKassenabschluss *f) {
             if (!f)
                 exec(QStringLiteral("RENAME TABLE KASSE_STANDORT TO STANDORT_WEG, STANDORT_LEER TO KASSE_STANDORT"));
         },
         none,
         no + QStringLiteral("\r\n Es sind keine Standortdaten vorhanden!\r\nDaten in den Einstellungen anlegen."),
         false},
        {"neither",
         [](TfrmKassenabschluss *f) {
             if (!f)
                 exec(QStringLiteral("RENAME TABLE FIRMA TO FIRMA_WEG, FIRMA_LEER TO FIRMA, KASSE_STANDORT TO "
                                     "STANDORT_WEG, STANDORT_LEER TO KASSE_STANDORT"));
         },
         none,
         no + QStringLiteral("\r\n Es sind keine Firmendaten und Standortdaten vorhanden!\r\nDaten in den "
                             "Einstellungen anlegen."),
         false},
        {"no location chosen",
         [](TfrmKassenabschluss *f) {
             if (f)
                 f->cboStandort->setCurrentIndex(-1);
         },
         next, QStringLiteral("Kein Standort ausgewählt!\r\n") + no, true},
        {"no export folder",
         [this](TfrmKassenabschluss *f) {
             if (f)
                 ASSERT_TRUE(m_settings->SetTSEExportVerzeichnis(QString()));
         },
         next,
         QStringLiteral("Das Exportverzeichnis (DSFinV-K) ist nicht angegeben!\r\nExportverzeichnis in den "
                        "TSE-Einstellung eingeben.\r\n") +
             no,
         true},
        {"an export folder that cannot be written",
         [this, folderFile](TfrmKassenabschluss *f) {
             if (f)
                 ASSERT_TRUE(m_settings->SetTSEExportVerzeichnis(folderFile + QStringLiteral("/DSFinV-K")));
         },
         next,
         QStringLiteral("Das Exportverzeichnis (DSFinV-K) ") + folderFile +
             QStringLiteral("/DSFinV-K ist nicht beschreibbar!\r\nExportverzeichnis in den TSE-Einstellung "
                            "ändern.\r\n") +
             no,
         true},
        {"the configured location is gone when the till is closed",
         [this](TfrmKassenabschluss *f) {
             // The location is changed after the page has opened, so the checks at opening and at
             // the next step cannot notice it. Only the check at the closing itself is left to
             // refuse.
             if (f)
                 ASSERT_TRUE(m_settings->SetKassenstandortId(77));
         },
         [](TfrmKassenabschluss &f) {
             f.ProtocolReport();
             f.btnLockCashier->click();
         },
         no + QStringLiteral("\r\nStandort nicht vorhanden!\r\nNeuen Standort wählen."), true},
    };
    // LIKE copies the structure without the rows. The empty tables have to exist before the first
    // case exchanges them.
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS FIRMA_LEER LIKE FIRMA"));
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS STANDORT_LEER LIKE KASSE_STANDORT"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // put back what the case takes away, however it ends
        const auto putBack = [this] {
            // The name with WEG exists only while a case has the real table set aside. The query
            // makes this work for cases that exchanged nothing as well.
            if (count(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE() AND "
                                     "TABLE_NAME='FIRMA_WEG'")))
                exec(QStringLiteral("RENAME TABLE FIRMA TO FIRMA_LEER, FIRMA_WEG TO FIRMA"));
            if (count(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE() AND "
                                     "TABLE_NAME='STANDORT_WEG'")))
                exec(QStringLiteral("RENAME TABLE KASSE_STANDORT TO STANDORT_LEER, STANDORT_WEG TO KASSE_STANDORT"));
            EXPECT_TRUE(m_settings->SetKassenstandortId(1));
            EXPECT_TRUE(m_settings->SetTSEExportVerzeichnis(m_export.path()));
            m_form.reset();
        };
        // A guard for the end of the loop body: the pointer serves only to be non-null, so that
        // its deleter runs, and nothing is deleted. It also runs when a failed assertion leaves
        // the test early, so the next test finds the tables in place.
        const std::unique_ptr<void, std::function<void(void *)>> restore(this, [&](void *) { putBack(); });
        // Cleared before the page opens, because the first three cases get their message while it
        // opens.
        m_answers.texts.clear();
        m_answers.types.clear();
        c.arrange(nullptr);
        TfrmKassenabschluss &f = page();
        c.arrange(&f);
        // Counted before the action, so the check at the end shows that a refusal creates no
        // closing.
        const qint32 closings = rows("KASSE_ABSCHLUSS");
        c.act(f);
        ASSERT_EQ(m_answers.texts.size(), 1) << m_answers.texts.join(u'\n').toStdString();
        EXPECT_EQ(m_answers.texts[0], c.message);
        EXPECT_EQ(m_answers.types[0], peError);
        EXPECT_EQ(f.btnNext->isEnabled(), c.nextEnabled);
        EXPECT_EQ(f.pageMain->currentWidget(), f.pPosReport) << "the page stays as it was";
        EXPECT_EQ(rows("KASSE_ABSCHLUSS"), closings);
    }
}

TEST_F(ClosingPageTest, AZClosingCountsBooksTheDifferenceClosesExportsAndPrints)
{
    bookDay();
    TfrmKassenabschluss &f = page();
    f.btnNext->click();
    EXPECT_EQ(f.pageMain->currentWidget(), f.pCheckCash);
    // the embedded cash count: 322,25 in the drawer, 5,00 short of the expected 327,25
    auto *counting = f.findChild<TfrmManagerKassensturz *>();
    ASSERT_NE(counting, nullptr);
    EXPECT_EQ(counting->pnlMain->parentWidget(), f.pnlCheckCash);
    EXPECT_EQ(cents(counting->CashBalance()), 32725);
    // One piece each: 200 + 100 + 20 + 2 + 0.20 + 0.05 = 322.25.
    for (int i : {1, 2, 4, 7, 10, 12}) // 200, 100, 20 and 2 euro, 20 and 5 cent
        counting->edCount[size_t(i)]->setText(QStringLiteral("1"));
    EXPECT_EQ(cents(counting->Amount()), 32225);
    grab(QStringLiteral("closing-z-count.png"));
    // "Weiter": the count is final; the correcting booking is not wanted yet
    m_answers.texts.clear();
    // Yes ends the count, No puts off the correcting booking. The difference of 322.25 - 327.25 =
    // -5.00 then stays open on the report.
    m_answers.answers = {true, false};
    counting->btnProtocolClick();
    ASSERT_EQ(m_answers.texts.size(), 2);
    EXPECT_TRUE(m_answers.texts[0].startsWith(QStringLiteral("Ist die Zählung beendet?"))) << m_answers.texts[0].toStdString();
    const qint32 protocol = f.ProtocolId();
    ASSERT_GT(protocol, 0);
    EXPECT_EQ(cents(f.CheckBalance()), 32225);
    EXPECT_EQ(f.pageMain->currentWidget(), f.pPosReport);
    EXPECT_FALSE(f.btnNext->isVisibleTo(&f));
    EXPECT_TRUE(f.btnLockCashier->isVisibleTo(&f));
    EXPECT_EQ(caption(f.lblActualBalance), QStringLiteral("322,25 €"));
    EXPECT_EQ(caption(f.lblActualCashTotal), QStringLiteral("322,25 €"));
    EXPECT_EQ(caption(f.lblDifference), QStringLiteral("-5,00 €"));

    // "Kasse abschließen" with the difference not booked asks, and Yes opens the booking page with a number
    const qint64 number = nextNumber(-99, "POS\\\\REPORTNUMBER");
    m_answers.texts.clear();
    m_answers.answers = {true};
    f.btnLockCashier->click();
    ASSERT_EQ(m_answers.texts.size(), 1);
    EXPECT_EQ(m_answers.texts[0], QStringLiteral("Es wurde noch keine korigierende Buchung vorgenommen!\n\rSoll die "
                                                 "manuelle Buchung jetzt durchgeführt werden?"));
    EXPECT_EQ(f.pageMain->currentWidget(), f.pTransfer);
    EXPECT_EQ(f.AccountNumber().toLongLong(), number) << f.AccountNumber().toStdString(); // with the range's mask
    // Kept here because the page gives the number up once the booking is made, while the booked
    // row is compared with it later.
    const QString accountNumber = f.AccountNumber();
    EXPECT_EQ(rows("KASSE_ABSCHLUSS"), 0);

    // the embedded cash book's booking page holds the preset: a withdrawal of 5,00 under that number
    auto *book = f.findChild<TfrmManagerKassenbuch *>();
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->pnlMain->parentWidget(), f.pnlTransfer);
    EXPECT_EQ(book->pBuchhaltung->currentWidget(), book->pManuelleBuchung);
    EXPECT_EQ(book->edRecordNumber->text(), accountNumber);
    // The entries of the box stand in the order of the enumeration. The kind expresses the missing
    // money, so the amount in the field is a positive 5.00, and it is locked so that it cannot
    // drift from the counted difference.
    EXPECT_EQ(book->cbEntryType->currentIndex(), qint32(kaEntnahme));
    EXPECT_EQ(book->edBetrag->FloatValue(), 5.00);
    EXPECT_FALSE(book->edBetrag->isEnabled());
    // The account and the VAT entry are not part of the checked preset, so the test fills them in
    // before booking.
    book->edKonto->setValue(4900);
    book->cbMwSt->setCurrentIndex(1);
    grab(QStringLiteral("closing-z-booking.png"));
    // booked, the cash book hands the booking back and the same difference now closes without a question
    book->btnTransferClick();
    // The day already has cash-book rows of its own, so the newest one is the correction.
    const qint32 booking = count(QStringLiteral("SELECT MAX(REC_ID) FROM ZAHLUNGEN WHERE QUELLE=99"));
    EXPECT_EQ(f.TransferId(), booking);
    EXPECT_EQ(f.pageMain->currentWidget(), f.pPosReport);
    EXPECT_EQ(caption(f.lblTransfer), QStringLiteral("-5,00 €"));
    grab(QStringLiteral("closing-z-counted.png"));
    m_answers.texts.clear();
    f.btnLockCashier->click();
    EXPECT_TRUE(m_answers.texts.isEmpty()) << m_answers.texts.join(u'\n').toStdString();
    const qint32 id = f.Closing.FLastInsertId;
    ASSERT_GT(id, 0);
    EXPECT_FALSE(f.btnLockCashier->isVisibleTo(&f));
    // The count and the correcting booking belong to this closing once it is done. Both carry its
    // id, so neither can be used by a later one.
    EXPECT_EQ(count(QStringLiteral("SELECT KA_ID FROM KASSE_PROTOKOLL WHERE REC_ID=%1").arg(protocol)), id);
    EXPECT_EQ(count(QStringLiteral("SELECT KA_ID FROM ZAHLUNGEN WHERE REC_ID=%1").arg(booking)), id);
    EXPECT_EQ(text(QStringLiteral("SELECT BELEGNUM FROM ZAHLUNGEN WHERE REC_ID=%1").arg(booking)), accountNumber);
    EXPECT_EQ(count(QStringLiteral("SELECT ROUND(BSUMME*100) FROM KASSE_ABSCHLUSS_POS WHERE ABSCHLUSS_ID=%1 AND "
                                   "QUELLE=17")
                        .arg(id)),
              32225);
    EXPECT_EQ(m_printer.printed, QList<qint32>{id});

    // the export folder of the closing with the DSFinV-K files and the TSE's TAR
    const QString zNumber = text(QStringLiteral("SELECT LFD_NUMMER FROM KASSE_ABSCHLUSS WHERE REC_ID=%1").arg(id));
    const QDir yearFolder(m_export.filePath(QString::number(QDate::currentDate().year())));
    // The folder name contains the printed Z number and not the row id. The star leaves its last
    // part open.
    const QStringList folders =
        yearFolder.entryList({QStringLiteral("TSEExport_%1_KASSE_1_*").arg(zNumber)}, QDir::Dirs);
    ASSERT_EQ(folders.size(), 1) << yearFolder.entryList().join(u' ').toStdString();
    const QDir folder(yearFolder.filePath(folders[0]));
    EXPECT_TRUE(folder.exists(QStringLiteral("index.xml")));
    EXPECT_TRUE(folder.exists(QStringLiteral("cashpointclosing.csv")));
    EXPECT_EQ(folder.entryList({QStringLiteral("tse_export_*.tar")}, QDir::Files).size(), 1);
    EXPECT_GE(folder.entryList({QStringLiteral("*.csv")}, QDir::Files).size(), 20);

    // a further press makes no second closing
    f.btnLockCashier->click();
    // Called directly as well, because a hidden button may swallow the click and prove nothing
    // about the method itself.
    f.RunClosing();
    EXPECT_EQ(rows("KASSE_ABSCHLUSS"), 1);
    EXPECT_EQ(m_printer.printed.size(), 1);
    // the closed page leaves without a question
    m_answers.texts.clear();
    // These two calls are the way the page is left. After a finished closing there is nothing to
    // give up, so no question comes and CancelReport agrees.
    f.FormDeactivate(nullptr);
    EXPECT_TRUE(f.CancelReport());
    EXPECT_TRUE(m_answers.texts.isEmpty());
}

TEST_F(ClosingPageTest, LeavingAnOpenClosingKeepsItOnNoAndReversesTheCorrectionOnYes)
{
    receipt({{.price = 20.00, .code = 1}}, 1);
    TfrmKassenabschluss &f = page();
    f.btnNext->click();
    count(20.00, 30.00); // 10,00 more than expected
    f.ProtocolReport();
    m_answers.answers = {true};
    f.btnLockCashier->click();
    // Taken now, because correctingBooking clears the number on the page.
    const QString number = f.AccountNumber();
    const qint32 booking = correctingBooking(kaEinlage, 10.00);
    // Counted after the correction, so later growth of the log comes from the reversal alone.
    const int tseRows = rows("TSE_LOG");

    // No: the page, its booking and the embedded state stay
    m_answers.texts.clear();
    m_answers.answers = {false};
    f.FormDeactivate(nullptr);
    // False keeps the page open. The question appears once, although two calls are made.
    EXPECT_FALSE(f.CancelReport());
    EXPECT_EQ(m_answers.texts, QStringList{QStringLiteral("Wollen Sie den Kassenabschluss wirklich abbrechen?")});
    EXPECT_EQ(f.TransferId(), booking);
    EXPECT_TRUE(f.btnLockCashier->isVisibleTo(&f));
    EXPECT_EQ(rows("ZAHLUNGEN", QStringLiteral("QUELLE=99")), 1);

    // Yes: an opposite booking of the same amount with its own number and TSE transaction; nothing is deleted
    m_answers.texts.clear();
    m_answers.answers = {true};
    f.btnCancel->click();
    EXPECT_EQ(m_answers.texts, QStringList{QStringLiteral("Wollen Sie den Kassenabschluss wirklich abbrechen?")});
    // The first booking stays as it was, 10.00 as a deposit, and is still open for a closing.
    EXPECT_EQ(text(QStringLiteral("SELECT CONCAT_WS('|', SUB_QUELLE, ROUND(BETRAG*100), MWST, BELEGNUM, KA_ID) FROM "
                                  "ZAHLUNGEN WHERE REC_ID=%1")
                       .arg(booking)),
              QStringLiteral("1|1000|19|%1|-1").arg(number));
    // The reversal is a withdrawal of 10.00 with the same VAT rate and date, and its text names
    // the number of the booking it undoes. The two rows sum to zero.
    EXPECT_EQ(text(QStringLiteral("SELECT CONCAT_WS('|', SUB_QUELLE, ROUND(BETRAG*100), MWST, VERW_ZWECK, KA_ID, "
                                  "DATE(DATUM)=(SELECT DATE(DATUM) FROM ZAHLUNGEN WHERE REC_ID=%1)) FROM ZAHLUNGEN "
                                  "WHERE QUELLE=99 AND REC_ID<>%1")
                       .arg(booking)),
              QStringLiteral("0|-1000|19|Storno der manuellen Buchung %1|-1|1").arg(number));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT LFD_NUMMMER) FROM ZAHLUNGEN WHERE QUELLE=99")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT ROUND(SUM(BETRAG)*100) FROM ZAHLUNGEN WHERE QUELLE=99")), 0);
    EXPECT_GT(rows("TSE_LOG"), tseRows) << "the reversal is a TSE transaction of its own";
    EXPECT_EQ(tseEnd(count(QStringLiteral("SELECT MAX(REC_ID) FROM ZAHLUNGEN WHERE QUELLE=99")), "TYP_FLAG"),
              QStringLiteral("E"));
    // Forgetting the id is what keeps the next attempt to leave from reversing the booking again.
    EXPECT_EQ(f.TransferId(), -1);
    // the page's release afterwards asks nothing more and reverses nothing twice
    m_answers.texts.clear();
    f.FormDeactivate(nullptr);
    EXPECT_TRUE(f.CancelReport());
    EXPECT_TRUE(m_answers.texts.isEmpty());
    EXPECT_EQ(rows("ZAHLUNGEN", QStringLiteral("QUELLE=99")), 2);

    // a correcting booking that a closing has taken is left alone
    TfrmKassenabschluss &g = page();
    g.btnNext->click();
    count(20.00, 25.00);
    g.ProtocolReport();
    m_answers.answers = {true};
    g.btnLockCashier->click();
    const qint32 taken = correctingBooking(kaEinlage, 5.00);
    // Another closing id stands in the row now, as if a closing had taken it. A reversal would
    // then change takings that are already reported.
    exec(QStringLiteral("UPDATE ZAHLUNGEN SET KA_ID=4711 WHERE REC_ID=%1").arg(taken));
    m_answers.answers = {true};
    g.FormDeactivate(nullptr);
    EXPECT_TRUE(g.CancelReport());
    // Two rows from the first part and the new booking make three; a reversal would have made
    // four.
    EXPECT_EQ(rows("ZAHLUNGEN", QStringLiteral("QUELLE=99")), 3);
}

TEST_F(ClosingPageTest, TheXReportShowsTheFiguresAndWritesNothing)
{
    bookDay();
    // The row counts show added or deleted rows. The sum and the maximum at the end catch a
    // changed registry value or a closing mark that leaves the counts as they are.
    const auto snapshot = [] {
        QStringList s;
        for (const char *t : {"JOURNAL", "JOURNALPOS", "ZAHLUNGEN", "KASSE_ABSCHLUSS", "KASSE_ABSCHLUSS_POS",
                              "KASSE_ABSCHLUSS_TSE", "KASSE_PROTOKOLL", "TSE_LOG", "REGISTRY", "NUMMERN_LOG"})
            s << QStringLiteral("%1:%2").arg(QString::fromLatin1(t)).arg(rows(t));
        s << text(QStringLiteral("SELECT SUM(VAL_INT2) FROM REGISTRY"));
        s << text(QStringLiteral("SELECT MAX(POS_TA_ID) FROM JOURNAL"));
        return s;
    };
    // Taken before the page opens, so that whatever opening the page might write is also caught.
    const QStringList before = snapshot();
    TfrmKassenabschluss &f = page(true);
    EXPECT_EQ(f.pnlInfo->Headline(), QStringLiteral("Zwischenbericht X-Bon"));
    EXPECT_EQ(caption(f.lblCashTotal), QStringLiteral("327,25 €"));
    EXPECT_FALSE(f.btnNext->isVisibleTo(&f));
    EXPECT_FALSE(f.btnLockCashier->isVisibleTo(&f));
    grab(QStringLiteral("closing-x.png"));
    f.btnNext->click(); // hidden; a click that reaches it does nothing either
    EXPECT_EQ(f.pageMain->currentWidget(), f.pPosReport);
    f.FormDeactivate(nullptr);
    EXPECT_TRUE(f.CancelReport());
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(m_printer.printed.isEmpty());
    EXPECT_TRUE(m_answers.texts.isEmpty()) << m_answers.texts.join(u'\n').toStdString();
}

TEST_F(ClosingPageTest, AFailingExportIsShownAndTheClosingStillPrints)
{
    receipt({{.price = 11.90, .code = 1}}, 1);
    TfrmKassenabschluss &f = page();
    f.btnNext->click();
    ASSERT_EQ(f.pageMain->currentWidget(), f.pCheckCash);
    // the year folder cannot be made: a file has its name
    const QString year = m_export.filePath(QString::number(QDate::currentDate().year()));
    {
        // The block closes the file again and leaves it in the place where the export needs a
        // folder for the year.
        QFile blocker(year);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // No count is handed over, so there is no difference to ask about, and the message about the
    // folder is the only one expected.
    f.ProtocolReport();
    m_answers.texts.clear();
    f.btnLockCashier->click();
    const qint32 id = f.Closing.FLastInsertId;
    ASSERT_GT(id, 0);
    EXPECT_EQ(m_answers.texts,
              QStringList{QStringLiteral("Verzeichnis:\r") + year + QStringLiteral("\rkann nicht erstellt werden!")});
    // The closing is already committed when the export fails, so it stays, and its receipt keeps
    // the mark. The button disappears, because another press must not close the same day again.
    EXPECT_EQ(rows("KASSE_ABSCHLUSS"), 1);
    EXPECT_EQ(rows("JOURNAL", QStringLiteral("QUELLE=3 AND POS_TA_ID=%1").arg(id)), 1);
    EXPECT_FALSE(f.btnLockCashier->isVisibleTo(&f));
    EXPECT_EQ(m_printer.printed, QList<qint32>{id});
    QFile::remove(year);
}
