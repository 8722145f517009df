// The cash book's form offscreen against the private server and the software TSE: the booking page's presets and
// rows for the eight kinds with the TSE record, the outflow limit at the cent through the page's balance, the
// correcting booking inside the closing, cancellation (enabling, mark, document STADIUM, refused transfer rows, a
// failure that leaves nothing), the opening balance, the stored periods, the secondary count, and the receipt
// printer's texts of a booking and of the cash book as CP1252 bytes. Each page is grabbed to PNG.
#include "tests/fiscal/kassefixture.h"

#include "core/forms/ikivomanagerhost.h"
#include "office/frmanfangsbestand.h"
#include "office/frmmanagerkassenbuch.h"
#include "office/ikivoclosinghost.h"
#include "platform/db/monitor.h"
#include "platform/db/query.h"
#include "platform/rtl/cp1252.h"
#include "ui/dbkivogrid.h"
#include "ui/vexaedit.h"
#include "ui/vexapagecontrol.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

using namespace kivo;
using namespace kivo::test;

namespace {

// Answers questions from a queue (empty: "yes") and records every text shown.
struct AnsweringDialog : IKIVOMessageDialog
{
    void SetErrorTyp(TKIVOPosDialogErrorTyp Value) override { typ = Value; }
    void SetDialogTyp(TKIVOPosDialogType) override {}
    // The text is logged before the answer is picked. One queued answer serves one call, so with
    // {prBtnCancel} the first question gets "no" and later ones fall back to prBtnOk.
    void Show(const QString &Content) override
    {
        shown << Content;
        result = answers.isEmpty() ? prBtnOk : answers.takeFirst();
    }
    // Holds the answer of the latest Show; before the first Show it is prBtnOk. A caller has to
    // read it before the next text is shown.
    TKIVOPosDialogResult BtnResult() const override { return result; }
    TKIVOPosDialogErrorTyp typ = peInfo;
    TKIVOPosDialogResult result = prBtnOk;
    QList<TKIVOPosDialogResult> answers;
    QStringList shown;
};

// Stands in for the manager window: instead of printing, it logs which print call came with which
// arguments and keeps the template of the latest one in text. Tests that compare printed bytes
// read text right after the click, since the next print overwrites it.
struct FakeHost : IKIVOManagerHost
{
    void SetManagerStandardPage() override { calls << QStringLiteral("start"); }
    void ReceiptPrint(qint32, qint32) override {}
    void ReceiptDraftPrint(qint32) override {}
    void PrintProtocol(qint32) override {}
    void PrintProtocol(qint32 RecId, TKIVOPosProtocolTyp Typ, const QString &Template) override
    {
        calls << QStringLiteral("protocol %1 %2").arg(RecId).arg(int(Typ));
        text = Template;
    }
    void PrintJournal(const QDate &, const QDate &, TKIVOPosProtocolTyp, const QString &) override {}
    // The two dates go into one arg call, so both are filled in together. Start and End use Qt's
    // default number format, which is why 12.5 shows up as "12.5" and zero as "0". The third date
    // is not recorded.
    void PrintCashBook(const QDate &From, const QDate &To, const QDate &, double Start, double End,
                       const QString &Periode, TKIVOPosProtocolTyp Typ, const QString &Template) override
    {
        calls << QStringLiteral("cashbook %1 %2 %3 %4 %5 %6")
                     .arg(From.toString(Qt::ISODate), To.toString(Qt::ISODate))
                     .arg(Start)
                     .arg(End)
                     .arg(Periode)
                     .arg(int(Typ));
        text = Template;
    }
    QStringList calls;
    QString text;
};

// Logs number, balance and report in one list so that a test can compare their order as well as
// their values. The transfer id is kept apart because it is known only once the row has been
// written; -1 means none was handed over.
struct FakeClosing : IKIVOClosingHost
{
    void SetProtocolId(qint32) override {}
    void SetCheckBalance(double) override {}
    void SetAccountNumber(const QString &Value) override { calls << QStringLiteral("number '%1'").arg(Value); }
    void SetTransferId(qint32 Value) override { transferId = Value; }
    void SetTransferBalance(double Value) override { calls << QStringLiteral("balance %1").arg(Value); }
    void ProtocolReport() override { calls << QStringLiteral("report"); }
    void ShowSummaryPage() override {}
    void ShowCorrectingBooking(const QString &, qint32, double) override {}
    QStringList calls;
    qint32 transferId = -1;
};

// Gives each test a fresh form over emptied payment, TSE log and protocol tables. The form is
// built on m_host and shows its texts through m_answers; both are declared before it, so they
// outlive it on destruction.
class CashBookFormTest : public KasseTest
{
protected:
    void SetUp() override
    {
        // These tables are emptied before the base class sets up, so balances and row counts in a
        // test come from rows the test itself writes. Several tests count the rows of ZAHLUNGEN
        // without a filter and depend on this.
        exec(QStringLiteral("DELETE FROM ZAHLUNGEN"));
        exec(QStringLiteral("DELETE FROM TSE_LOG"));
        exec(QStringLiteral("DELETE FROM KASSE_PROTOKOLL"));
        // The form stores its chosen period per user on deactivation. Without this delete, the
        // dates of an earlier test would come back and the check that a new user sees the current
        // month would fail.
        exec(QStringLiteral("DELETE FROM REGISTRY WHERE MAINKEY LIKE 'USERSETTINGS%'"));
        KasseTest::SetUp();
        m_dm->SetDialogs(nullptr, &m_answers, &m_boxes);
        // Group, currency sign and print settings are in place before the form is constructed, so
        // it can't start out with other values. The currency sign reappears in expected texts such
        // as "79,50 €".
        m_dm->Clients->Settings.ActiveUserGroupId = 1; // every right
        m_dm->Clients->Settings.AnchorCurrency = QStringLiteral("€");
        m_settings->Controls.cbPrintAccounting = false;
        m_settings->Controls.cbUseReceiptPrinter = true;
        form = std::make_unique<TfrmManagerKassenbuch>(*m_dm, &m_host);
        form->resize(1000, 640);
    }
    void TearDown() override
    {
        // The form was constructed with the data module and the host, so it has to go before the
        // base class takes its own set-up apart.
        form.reset();
        KasseTest::TearDown();
    }
    void activate(const char *country = "DE")
    {
        // The country comes first because what the form enables on activation depends on it: the
        // same open row can be cancelled under "AT" but not under "DE".
        m_dm->SetFiscalCountry(QString::fromLatin1(country));
        form->FormActivate(nullptr);
    }
    void grab(const char *name)
    {
        // The form has to be shown and its pending events handled once, or layout and painting
        // might not have happened before the picture is taken. The ASSERT below leaves just this
        // helper, so the calling test goes on after a failed save.
        form->show();
        QCoreApplication::processEvents();
        const QString dir = qEnvironmentVariable("KIVO_GRAB_DIR", QDir::tempPath());
        const QString png = QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
        ASSERT_TRUE(form->grab().save(png));
        qInfo("%s: %s", name, qPrintable(png));
    }
    // A row on the till's cash account.
    static qint32 cashRow(double betrag, const QString &datum, qint32 quelle = 99, qint32 kind = 1)
    {
        // Returns the new REC_ID, which the tests use to find the row again. The amount is written
        // with Qt's default of six significant digits: 1234.56 survives, but 12345.67 would be
        // stored as 12345.7, so keep test amounts short.
        return insertId(QStringLiteral("INSERT INTO ZAHLUNGEN (FIBU_KTO, QUELLE, SUB_QUELLE, BETRAG, KASSEN_ID, DATUM, "
                                       "GEBUCHT, VERW_ZWECK) VALUES (1600, %1, %2, %3, 1, '%4', 'Y', 'Buchung')")
                            .arg(quelle)
                            .arg(kind)
                            .arg(betrag)
                            .arg(datum));
    }
    void book(TKassenbuchArt kind, double amount, int vat = -1)
    {
        // The kind is chosen first because its presets depend on it. The change handler is called
        // directly so that the presets are applied even when the index was already this kind, in
        // which case Qt sends no change signal.
        form->cbEntryType->setCurrentIndex(kind);
        form->cbEntryTypeChange();
        form->edBetrag->SetFloatValue(amount);
        // An index of -1 leaves the VAT box without a selection, as the kinds with a disabled VAT
        // box expect.
        form->cbMwSt->setCurrentIndex(vat);
        // Calling the handler instead of clicking the button bypasses the button's enabled state.
        // That lets a test reach the refusals inside the handler.
        form->btnTransferClick();
    }
    static QString col(qint32 id, const char *column)
    {
        // Reads from the database, not from the form's open query, so a check sees what was stored
        // even if the list on screen is older.
        return text(QStringLiteral("SELECT %1 FROM ZAHLUNGEN WHERE REC_ID=%2").arg(QString::fromLatin1(column)).arg(id));
    }
    static qint32 lastCashRow()
    {
        // The filter on QUELLE=99 matters for transfers to and from the secondary cash, which also
        // write a row with QUELLE 88. With no matching row MAX gives NULL and the result is 0.
        return value(QStringLiteral("SELECT MAX(REC_ID) FROM ZAHLUNGEN WHERE QUELLE=99")).toInt();
    }

    AnsweringDialog m_answers;
    FakeHost m_host;
    std::unique_ptr<TfrmManagerKassenbuch> form;
};

} // namespace

// Walks through the eight kinds in one run on the same balances. Outflow and inflow of 10
// alternate, so the till swings between 100 and 90 and the outflow limit is not hit; each pass
// checks presets, enabling, the stored row, the message and the TSE log.
TEST_F(CashBookFormTest, TheBookingPagePresetsAndBooksEachKindWithItsTseRecord)
{
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    cashRow(100, today);
    // The secondary cash starts with 50 so that it has something to give back. The row belongs to
    // till 3, which keeps it out of the closing count of QUELLE 88 rows for till 1.
    exec(QStringLiteral("INSERT INTO ZAHLUNGEN (FIBU_KTO, QUELLE, SUB_QUELLE, BETRAG, KASSEN_ID, DATUM, GEBUCHT) "
                        "VALUES (1610, 88, 6, 50, 3, NOW(), 'Y')"));
    activate("AT");
    form->btnAccountingClick();
    EXPECT_EQ(form->pBuchhaltung->currentWidget(), form->pManuelleBuchung);
    EXPECT_EQ(cents(form->FBestandKasse), 10000);
    grab("kassenbuch_buchung");
    // The preset is what the account field shows, while account is what the till's own row
    // carries. For a transfer to the bank they differ: the field shows 1200, the till's row is
    // still on 1600.
    struct Case
    {
        TKassenbuchArt kind;
        const char *text;
        qint32 preset;
        bool kontoEnabled, vatEnabled, dateEnabled;
        int vat;
        double betrag;   // the till's row
        qint32 account;  // FIBU_KTO of the till's row
        const char *tse; // the process data the TSE signed
    };
    // An outflow is typed as 10 and stored as -10. The VAT index decides the slot in the signed
    // data: index 1 puts -10.00 into the first of the five amounts, index 2 puts 10.00 into the
    // second, and the cash total follows at the end. An empty text skips that comparison.
    const Case cases[] = {
        {kaEntnahme, "Entnahme BAR", 0, true, true, true, 1, -10, 1600, "Beleg^-10.00_0.00_0.00_0.00_0.00^-10.00:Bar"},
        {kaEinlage, "Einlage BAR", 0, true, true, true, 2, 10, 1600, "Beleg^0.00_10.00_0.00_0.00_0.00^10.00:Bar"},
        {kaPrivatentnahme, "Privatentnahme BAR", 2100, false, false, true, -1, -10, 1600, ""},
        {kaPrivateinlage, "Privateinlage BAR", 2180, false, false, true, -1, 10, 1600, ""},
        {kaKasseBank, "Transfer Kasse -> Bank", 1200, true, false, true, -1, -10, 1600, ""},
        {kaBankKasse, "Transfer Bank -> Kasse", 1600, true, false, true, -1, 10, 1600, ""},
        {kaKasseNebenkasse, "Transfer Kasse -> Nebenkasse", 1610, false, false, false, -1, -10, 1600, ""},
        {kaNebenkasseKasse, "Transfer Nebenkasse -> Kasse", 1600, false, false, false, -1, 10, 1600, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // A successful booking leads back to the cash book page, so the booking page is opened
        // anew for each kind. This also has to clear the previous amount, or the later check that
        // the button is still disabled would fail.
        form->btnAccountingClick();
        form->cbEntryType->setCurrentIndex(c.kind);
        form->cbEntryTypeChange();
        EXPECT_EQ(form->memoEntryText->toPlainText(), QString::fromLatin1(c.text));
        EXPECT_EQ(form->edKonto->value(), c.preset);
        EXPECT_EQ(form->edKonto->isEnabled(), c.kontoEnabled);
        EXPECT_EQ(form->cbMwSt->isEnabled(), c.vatEnabled);
        EXPECT_EQ(form->dtBuchungsdatum->isEnabled(), c.dateEnabled);
        EXPECT_EQ(form->btnTransfer->isEnabled(), false) << "no amount yet";
        // Emptied here so that the last recorded text can only come from this kind's booking and
        // not from the one before.
        m_answers.shown.clear();
        form->edBetrag->SetFloatValue(10);
        form->cbMwSt->setCurrentIndex(c.vat);
        // With amount and VAT filled in, the counter account is the last thing that decides. The
        // six kinds with a preset are ready at once; for withdrawal and deposit the field still
        // holds 0 and the button stays off until an account is entered.
        ASSERT_EQ(form->btnTransfer->isEnabled(), c.preset != 0) << "kinds 0 and 1 need a counter account";
        if (c.preset == 0)
            form->edKonto->setValue(4900);
        form->btnTransferClick();
        const qint32 id = lastCashRow();
        // Compared in whole cents, because amounts read back as doubles need not be bit-equal to
        // the literal.
        EXPECT_EQ(cents(col(id, "BETRAG").toDouble()), cents(c.betrag));
        EXPECT_EQ(col(id, "FIBU_KTO").toInt(), c.account);
        EXPECT_EQ(col(id, "SUB_QUELLE").toInt(), qint32(c.kind));
        EXPECT_EQ(col(id, "VERW_ZWECK"), QString::fromLatin1(c.text));
        // the information shows the signed amount
        ASSERT_FALSE(m_answers.shown.isEmpty());
        EXPECT_EQ(m_answers.shown.last(),
                  QStringLiteral("Buchung über %1 € durchgeführt.").arg(c.betrag < 0 ? QStringLiteral("-10,00")
                                                                                    : QStringLiteral("10,00")));
        EXPECT_EQ(form->pBuchhaltung->currentWidget(), form->pKassenBuch) << "back to the cash book";
        // Each booking leaves two TSE log rows under its own REC_ID, including the kinds whose
        // process data is not compared. The row flagged 'E' is the one that carries the data read
        // below.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TSE_LOG WHERE QUELLE=99 AND JOURNAL_ID=%1").arg(id)), 2);
        if (*c.tse) {
            EXPECT_EQ(text(QStringLiteral("SELECT TSE_TA_VORGANGSDATEN FROM TSE_LOG WHERE QUELLE=99 AND JOURNAL_ID=%1 "
                                          "AND TYP_FLAG='E'")
                               .arg(id)),
                      QString::fromLatin1(c.tse));
        }
    }
    // Two of the eight kinds touch the secondary cash, and each of them adds one row with QUELLE
    // 88. A third row here would mean that another kind had written to the secondary cash too.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZAHLUNGEN WHERE QUELLE=88 AND KASSEN_ID=1")), 2);
}

// Probes the limit on both sides: with 30.07 in the till, 30.08 is refused and 30.07 goes through,
// which leaves 0 and makes even 0.01 too much. Amounts that have no exact binary form are used on
// purpose, since a plain comparison of doubles could tip either way.
TEST_F(CashBookFormTest, TheOutflowLimitIsTheExpectedCashAtTheCent)
{
    cashRow(30.07, QDate::currentDate().toString(Qt::ISODate));
    activate();
    form->btnAccountingClick();
    const QString refused =
        QStringLiteral("Der Kassenbestand ist <b>niedriger</b> als die Entnahme.\r<b>Buchung nicht möglich!</b>");
    // The refusal must leave the page usable: the next booking is made without opening the page
    // again.
    book(kaPrivatentnahme, 30.08);
    EXPECT_EQ(m_answers.shown.last(), refused);
    // One row is the opening cash from the start of the test, so the count shows that the refused
    // attempt wrote nothing.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZAHLUNGEN")), 1);
    EXPECT_TRUE(form->FIsTransfer) << "a refused attempt counts as attempted";
    book(kaPrivatentnahme, 30.07);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZAHLUNGEN")), 2);
    // the balance follows the booking: nothing is left to take
    form->btnAccountingClick();
    // The page takes its balance anew each time it is opened; a value kept from before the booking
    // would still be 3007 cents and would let the next withdrawal pass.
    EXPECT_EQ(cents(form->FBestandKasse), 0);
    book(kaPrivatentnahme, 0.01);
    EXPECT_EQ(m_answers.shown.last(), refused);
    // an empty booking text asks first; "no" writes nothing
    form->btnAccountingClick();
    form->cbEntryType->setCurrentIndex(kaEinlage);
    form->cbEntryTypeChange();
    // Everything except the text is filled in, so the question about the empty text is the one
    // thing between the click and a new row. The single queued "no" answers it.
    form->edKonto->setValue(4900);
    form->memoEntryText->clear();
    form->edBetrag->SetFloatValue(5);
    form->cbMwSt->setCurrentIndex(1);
    m_answers.answers = {prBtnCancel};
    form->btnTransferClick();
    EXPECT_EQ(m_answers.shown.last(), QStringLiteral("Es wurde kein Buchungstext angegeben!<br>Buchung trozdem durchführen?"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZAHLUNGEN")), 2);
}

// Plays the closing's part: it hands over a number, a kind and a difference, lets the form book,
// and then checks what comes back to the closing and in which order.
TEST_F(CashBookFormTest, InsideTheClosingTheCorrectingBookingGoesBackToTheClosing)
{
    cashRow(20, QDate::currentDate().toString(Qt::ISODate));
    FakeClosing closing;
    // Host, call mode and latest day are set before activation, and the checks right after it
    // expect their effect: the form opens straight on the booking page, without a click on the
    // accounting button.
    form->ClosingHost = &closing;
    form->SetCallFromReport(true);
    form->SetMaxBookDate(QDate::currentDate().addDays(-3));
    activate();
    EXPECT_EQ(form->pBuchhaltung->currentWidget(), form->pManuelleBuchung);
    // The form has not been shown yet, so isVisible would be false for every control. isVisibleTo
    // tells instead whether the control would appear once its form is shown.
    EXPECT_FALSE(form->btnCancel->isVisibleTo(form.get()));
    EXPECT_TRUE(form->btnPrev->isVisibleTo(form.get()));
    EXPECT_FALSE(form->btnOpenBalance->isVisibleTo(form.get()));
    EXPECT_FALSE(form->btnCancelRecord->isVisibleTo(form.get()));
    EXPECT_EQ(form->dtBuchungsdatum->maximumDate(), QDate::currentDate().addDays(-3));
    // "Zurück" before any booking asks; "no" stays
    m_answers.answers = {prBtnCancel};
    // Nothing has been attempted yet, so going back asks first. With "no" as the answer the
    // closing must not be called at all, which the empty call list proves.
    form->btnPrevClick();
    EXPECT_TRUE(closing.calls.isEmpty());
    // the closing hands over a shortfall of 0,01
    form->SetAccountNumber(QStringLiteral("R-000042"));
    // Kind 0 is the cash withdrawal. The closing passes the difference as a positive 0.01 and the
    // kind supplies the sign, so the stored row ends up at -1 cent.
    form->SetEntryType(0);
    form->SetDifferenceValue(0.01);
    // Run after the three setters so that the page takes them over: the record number appears and
    // the amount field is locked, because the amount is given by the closing.
    form->cbEntryTypeChange();
    EXPECT_EQ(form->edRecordNumber->text(), QStringLiteral("R-000042"));
    EXPECT_FALSE(form->edBetrag->isEnabled());
    form->edKonto->setValue(4900);
    form->cbMwSt->setCurrentIndex(1);
    grab("kassenbuch_abschluss");
    form->btnTransferClick();
    const qint32 id = lastCashRow();
    EXPECT_EQ(col(id, "BELEGNUM"), QStringLiteral("R-000042"));
    EXPECT_EQ(cents(col(id, "BETRAG").toDouble()), -1);
    EXPECT_EQ(closing.transferId, id);
    // The list is compared as a whole, so order counts: the number is cleared first, then the
    // signed balance is handed over, and the report comes last, when the closing already has its
    // values.
    EXPECT_EQ(closing.calls, (QStringList{QStringLiteral("number ''"), QStringLiteral("balance -0.01"),
                                          QStringLiteral("report")}));
    // The form drops its number as well, so a later booking can't be filed under the same one.
    EXPECT_TRUE(form->AccountNumber().isEmpty());
}

// The earliest booking day: the day of the till's oldest document no closing has taken (receipts, and documents
// paid at the till whose payment is open), else the day of its last closing, else no limit.
TEST_F(CashBookFormTest, TheEarliestBookingDayIsTheOldestOpenDocumentElseTheLastClosing)
{
    // Dates are given as days back from today, so the cases don't age. The value -1 leaves that
    // document out; day 0 would still be inserted.
    struct Case
    {
        const char *name;
        int openReceipt, closedReceipt, cancelling, paidDocument, lastClosing; // days back, -1: none
        int earliest;                                                          // days back, -1: 1 January 1900
    };
    // The open document wins even when a closing is older: open 10 days back and closing 20 days
    // back give 10, not 20. The case with the paid document turns this round, as 30 days back lies
    // before that closing and still sets the limit.
    const Case cases[] = {
        {"an open receipt, an older closed one and a closing between", 10, 40, -1, -1, 20, 10},
        {"a document paid at the till is older than the open receipt", 10, -1, -1, 30, 20, 30},
        {"a cancelling receipt does not count", 10, -1, 15, -1, 20, 10},
        {"nothing open: the last closing", -1, 40, 15, -1, 20, 20},
        {"nothing open and no closing: no limit", -1, 40, -1, -1, -1, -1},
    };
    const QDate today = QDate::currentDate();
    const auto day = [&](int back) { return today.addDays(-back).toString(Qt::ISODate) + QStringLiteral(" 10:00:00"); };
    // POS_TA_ID separates open from closed here: -1 is a receipt no closing has taken, 7 one that
    // has been. STADIUM is 9 for a normal receipt and 126 for the cancelling one. Both date
    // columns get the same day, as %1 stands twice in the text.
    const auto receipt = [&](int back, int stadium, int closing) {
        return insertId(QStringLiteral("INSERT INTO JOURNAL (QUELLE, QUELLE_SUB, KASSEN_ID, RDATUM, KBDATUM, STADIUM, "
                                       "POS_TA_ID, ZAHLART, BSUMME) VALUES (3, 2, 1, '%1', '%1', %2, %3, 1, 5)")
                            .arg(day(back))
                            .arg(stadium)
                            .arg(closing));
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM ZAHLUNGEN"));
        exec(QStringLiteral("DELETE FROM KASSE_ABSCHLUSS"));
        // Receipts of the previous case would otherwise stay open and could set the limit for the
        // next one.
        exec(QStringLiteral("DELETE FROM JOURNAL WHERE QUELLE IN (3,4,5)"));
        if (c.openReceipt >= 0)
            receipt(c.openReceipt, 9, -1);
        if (c.closedReceipt >= 0)
            receipt(c.closedReceipt, 9, 7);
        if (c.cancelling >= 0)
            receipt(c.cancelling, 126, -1);
        // The payment is dated now while the document is c.paidDocument days old. The expected
        // limit of 30 days back can therefore come only from the document's own date, not from the
        // day it was paid.
        if (c.paidDocument >= 0) {
            const qint32 doc = insertId(QStringLiteral("INSERT INTO JOURNAL (QUELLE, QUELLE_SUB, KASSEN_ID, RDATUM, "
                                                       "KBDATUM, STADIUM, BEZAHLT_KASSE, BSUMME) VALUES (3, 0, 1, "
                                                       "'%1', '%1', 9, 'Y', 20)")
                                            .arg(day(c.paidDocument)));
            exec(QStringLiteral("INSERT INTO ZAHLUNGEN (FIBU_KTO, QUELLE, JOURNAL_ID, DATUM, BETRAG, ZAHLART, "
                                "KASSEN_ID, KA_ID, STORNO) VALUES (1600, 3, %1, NOW(), 20, 1, 1, -1, 0)")
                     .arg(doc));
        }
        if (c.lastClosing >= 0)
            exec(QStringLiteral("INSERT INTO KASSE_ABSCHLUSS (KASSEN_ID, LFD_NUMMER, DATUM) VALUES (1, 1, '%1')")
                     .arg(day(c.lastClosing)));
        activate();
        EXPECT_EQ(form->dtBuchungsdatum->minimumDate(),
                  c.earliest < 0 ? QDate(1900, 1, 1) : today.addDays(-c.earliest));
        EXPECT_EQ(form->dtBuchungsdatum->maximumDate(), today);
        // Each activation is matched by a deactivation, so the next case goes through the whole
        // activation again with its own rows.
        form->FormDeactivate(nullptr);
    }
}

// The later cases each change one condition of the first, so a failing case points to the rule
// that broke. The printing button is checked alongside to show that a row that can't be cancelled
// can still be printed.
TEST_F(CashBookFormTest, CancellationIsEnabledOnlyForOpenRowsOutsideGermanyWithoutRksv)
{
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    struct Case
    {
        const char *name;
        const char *country;
        bool rksv;
        const char *change; // applied to the row
        bool enabled;
    };
    const Case cases[] = {
        {"an open row in Austria", "AT", false, "", true},
        {"in Germany", "DE", false, "", false},
        {"with RKSV signing", "AT", true, "", false},
        {"with a payment voucher", "AT", false, "ZAHLBELEG='Z-1'", false},
        {"already cancelled", "AT", false, "STORNO=1", false},
        {"taken by a closing", "AT", false, "KA_ID=7", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM ZAHLUNGEN"));
        const qint32 id = cashRow(10, today);
        if (*c.change)
            exec(QStringLiteral("UPDATE ZAHLUNGEN SET %1 WHERE REC_ID=%2").arg(QString::fromLatin1(c.change)).arg(id));
        // Set before activation, like the country, because the button's state is read directly
        // afterwards.
        m_settings->SetUseRKSV(c.rksv);
        activate(c.country);
        EXPECT_EQ(form->btnCancelRecord->isEnabled(), c.enabled);
        EXPECT_TRUE(form->btnPrint->isEnabled()) << "a manual booking can be printed";
        form->FormDeactivate(nullptr);
    }
    // Signing is switched off again so that the missing right is the one reason left for the
    // button to disappear. What is tested next is visibility, not the enabled state as in the
    // cases above.
    m_settings->SetUseRKSV(false);
    // without the cash office's edit right the button is not offered
    m_dm->Clients->Settings.ActiveUserGroupId = -1;
    activate("AT");
    EXPECT_FALSE(form->btnCancelRecord->isVisibleTo(form.get()));
}

// Follows one document with two payments, 40 in the till and 20 on account 1200. With one payment
// cancelled its STADIUM goes from 9 to 7; with no booked payment left it goes to 2. A transfer row
// and an abandoned reason dialog then show the two ways nothing changes.
TEST_F(CashBookFormTest, ACancellationMarksTheRowAndSetsTheDocumentBackInOneStep)
{
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const qint32 doc = insertId(QStringLiteral("INSERT INTO JOURNAL (QUELLE, QUELLE_SUB, STADIUM, AUTOZAHLDAT, "
                                               "KASSEN_ID) VALUES (3, 1, 9, NOW(), 1)"));
    const qint32 paid = cashRow(40, today, 3);
    exec(QStringLiteral("UPDATE ZAHLUNGEN SET JOURNAL_ID=%1 WHERE REC_ID=%2").arg(doc).arg(paid));
    const qint32 other = insertId(QStringLiteral("INSERT INTO ZAHLUNGEN (FIBU_KTO, QUELLE, BETRAG, KASSEN_ID, DATUM, "
                                                 "GEBUCHT, JOURNAL_ID) VALUES (1200, 3, 20, 1, NOW(), 'Y', %1)")
                                      .arg(doc));
    const qint32 transfer = cashRow(-5, today, 99, kaKasseNebenkasse);
    activate("AT");
    grab("kassenbuch_liste");
    // Puts the list on the row, feeds the reasons one at a time in place of the dialog and presses
    // the button. An exhausted queue returns false, which is the same as closing the dialog. The
    // callback refers to the local queue, so it may be used only during this call; each call
    // installs a new one.
    const auto cancel = [&](qint32 id, const QStringList &reasons) {
        ASSERT_TRUE(form->qryCashBook->Locate(QStringLiteral("REC_ID"), id));
        QStringList queue = reasons;
        form->AskCancelReason = [&queue](QString &r) {
            if (queue.isEmpty())
                return false;
            r = queue.takeFirst();
            return true;
        };
        form->btnCancelRecordClick();
    };
    // an empty reason asks again
    cancel(paid, {QString(), QStringLiteral("Fehlbuchung")});
    EXPECT_EQ(col(paid, "STORNO").toInt(), 1);
    EXPECT_EQ(col(paid, "STORNOGRUND"), QStringLiteral("Fehlbuchung"));
    // The mark is appended to the booking text on a line of its own, so the original purpose
    // remains readable.
    EXPECT_EQ(col(paid, "VERW_ZWECK"), QStringLiteral("Buchung\r\n--STORNO--"));
    EXPECT_EQ(text(QStringLiteral("SELECT STADIUM FROM JOURNAL WHERE REC_ID=%1").arg(doc)).toInt(), 7)
        << "another booked payment remains";
    // The payment date is cleared along with the step back, since the document no longer counts as
    // fully paid.
    EXPECT_TRUE(value(QStringLiteral("SELECT AUTOZAHLDAT FROM JOURNAL WHERE REC_ID=%1").arg(doc)).isNull());
    // the cancelled row stays listed, struck out, and can't be cancelled again
    ASSERT_TRUE(form->qryCashBook->Locate(QStringLiteral("REC_ID"), paid));
    EXPECT_FALSE(form->btnCancelRecord->isEnabled());
    // ISCANCEL is the column of the list that tells a cancelled row from a valid one.
    EXPECT_EQ(form->qryCashBook->FieldByName(QStringLiteral("ISCANCEL")).AsInteger(), 1);
    // the last booked payment gone: STADIUM 2
    exec(QStringLiteral("UPDATE ZAHLUNGEN SET STORNO=1 WHERE REC_ID=%1").arg(other));
    // The two marks are swapped directly in the table, which leaves the 40 as the last booked
    // payment. The list has to be reopened afterwards, or the form would still hold the row as
    // cancelled and refuse it.
    exec(QStringLiteral("UPDATE ZAHLUNGEN SET STORNO=0 WHERE REC_ID=%1").arg(paid));
    form->OpenCashBook();
    cancel(paid, {QStringLiteral("nochmal")});
    EXPECT_EQ(text(QStringLiteral("SELECT STADIUM FROM JOURNAL WHERE REC_ID=%1").arg(doc)).toInt(), 2);
    // a row of a transfer to the secondary cash is refused with its message
    m_answers.shown.clear();
    // A reason is supplied, so the refusal comes from the kind of the row and not from a missing
    // reason.
    cancel(transfer, {QStringLiteral("falsch")});
    EXPECT_EQ(col(transfer, "STORNO").toInt(), 0);
    ASSERT_FALSE(m_answers.shown.isEmpty());
    EXPECT_TRUE(m_answers.shown.last().startsWith(QStringLiteral("Eine Umbuchung zwischen Kasse und Nebenkasse")));
    // cancelling the reason dialog changes nothing
    const qint32 plain = cashRow(3, today);
    // The row was inserted behind the form's back, so Locate could not find it without reading the
    // list again.
    form->OpenCashBook();
    cancel(plain, {});
    EXPECT_EQ(col(plain, "STORNO").toInt(), 0);
}

// Shows that marking the payment and setting the document back stand or fall together. The booking
// class is used directly, without the form, because the failure has to be injected between two of
// its steps.
TEST_F(CashBookFormTest, AFailureAfterTheMarkLeavesTheRowAndTheDocumentAsTheyWere)
{
    const qint32 doc = insertId(QStringLiteral("INSERT INTO JOURNAL (QUELLE, QUELLE_SUB, STADIUM, KASSEN_ID) VALUES "
                                               "(3, 1, 9, 1)"));
    const qint32 paid = cashRow(40, QDate::currentDate().toString(Qt::ISODate), 3);
    exec(QStringLiteral("UPDATE ZAHLUNGEN SET JOURNAL_ID=%1 WHERE REC_ID=%2").arg(doc).arg(paid));
    TKIVOCashBooking booking(*m_dm, 1, TCashBookAccounts{});
    // The hook throws as a lost connection would, after the row has been marked. Cancel turns the
    // exception into a result with a message instead of passing it on, so a caller has to look at
    // Booked.
    booking.BetweenTransferRows = [] { throw db::DbError(QStringLiteral("Verbindung weg"), QStringLiteral("UPDATE")); };
    const TCashBookResult r = booking.Cancel(paid, QStringLiteral("Grund"));
    EXPECT_FALSE(r.Booked);
    EXPECT_TRUE(r.Message.startsWith(QStringLiteral("Die Kassenbuchung konnte nicht storniert werden!\r")));
    EXPECT_EQ(col(paid, "STORNO").toInt(), 0);
    EXPECT_EQ(col(paid, "VERW_ZWECK"), QStringLiteral("Buchung"));
    EXPECT_EQ(text(QStringLiteral("SELECT STADIUM FROM JOURNAL WHERE REC_ID=%1").arg(doc)).toInt(), 9);
}

// Checks the typed opening balance against last year's total. Last year's rows are 1000 on 1
// January and 234.56 in the last second of 31 December, together 1234.56; typing 1234.57 is
// refused. With no rows there is nothing to compare, and 77.5 is accepted.
TEST_F(CashBookFormTest, TheOpeningBalanceMustEqualLastYearsEnd)
{
    const int year = QDate::currentDate().year();
    struct Case
    {
        const char *name;
        double lastYear; // sum of last year's rows (0: none)
        double typed;
        bool booked;
    };
    const Case cases[] = {
        {"no rows last year: any amount", 0, 77.5, true},
        {"the proposed amount", 1234.56, 1234.56, true},
        {"one cent more", 1234.56, 1234.57, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM ZAHLUNGEN"));
        if (c.lastYear != 0) {
            cashRow(1000, QStringLiteral("%1-01-01").arg(year - 1), 0);
            // Placed in the year's last second, so a period that stopped at the start of 31
            // December would miss it and arrive at 1000.
            cashRow(c.lastYear - 1000, QStringLiteral("%1-12-31 23:59:59").arg(year - 1));
            cashRow(999, QStringLiteral("%1-06-01").arg(year - 2)); // an older year does not count
        }
        activate("AT");
        ASSERT_TRUE(form->btnOpenBalance->isEnabled());
        m_answers.shown.clear();
        // Takes the place of running the dialog modally: it fills in the fields, presses apply and
        // returns the dialog's result code, which the form evaluates as usual. A test without it
        // would wait for a person.
        form->ExecOpenBalance = [&](TfrmAnfangsbestand &d) {
            EXPECT_EQ(d.Label3->text(), QStringLiteral("31.12.%1").arg(year - 1));
            EXPECT_EQ(d.Label6->text(), QStringLiteral("01.01.%1").arg(year));
            EXPECT_EQ(d.BuchText->text(), QStringLiteral("Anfangsbestand %1").arg(year));
            // The loop variable is a reference into the table, so comparing addresses picks out
            // the second case; a copy would not match.
            if (&c == &cases[1]) { // the dialog as a person sees it, last year's end proposed
                d.show();
                QCoreApplication::processEvents();
                const QString png = QDir(qEnvironmentVariable("KIVO_GRAB_DIR", QDir::tempPath()))
                                        .filePath(QStringLiteral("kassenbuch_anfangsbestand.png"));
                EXPECT_TRUE(d.grab().save(png));
                d.hide();
            }
            // FormShow is called by hand because most cases don't show the dialog. It has to come
            // before the typed values, which would otherwise be overwritten by the proposal.
            d.FormShow();
            d.edAnfangsbestand->SetFloatValue(c.typed);
            d.BuchText->setText(QStringLiteral("Vortrag"));
            d.btnApplyClick();
            return d.result();
        };
        form->btnOpenBalanceClick();
        const QString sql = QStringLiteral("SELECT BETRAG FROM ZAHLUNGEN WHERE QUELLE=0 AND DATUM='%1-01-01'").arg(year);
        if (c.booked) {
            EXPECT_EQ(cents(number(sql)), cents(c.typed));
            EXPECT_EQ(text(QStringLiteral("SELECT VERW_ZWECK FROM ZAHLUNGEN WHERE QUELLE=0 AND DATUM='%1-01-01'")
                               .arg(year)),
                      QStringLiteral("Vortrag"));
            EXPECT_FALSE(form->btnOpenBalance->isEnabled()) << "one opening balance a year";
        } else {
            // The refused amount must leave no row dated 1 January of this year, so the query
            // returns NULL.
            EXPECT_TRUE(value(sql).isNull());
            ASSERT_FALSE(m_answers.shown.isEmpty());
            EXPECT_TRUE(m_answers.shown.last().startsWith(QStringLiteral("Der Anfangsbestand kann nicht abweichend")));
        }
        form->FormDeactivate(nullptr);
    }
    // cancelled, the opening balance may be booked again; Germany and a future year never
    exec(QStringLiteral("UPDATE ZAHLUNGEN SET STORNO=1 WHERE QUELLE=0"));
    activate("AT");
    EXPECT_TRUE(form->btnOpenBalance->isEnabled());
    // The end date now lies in a year that has not begun. The check is called directly, so the
    // button is judged again for the new period whatever the date change itself triggered.
    form->dtKassenbuchBis->setDate(QDate(year + 1, 1, 31));
    form->CheckOpenBalance();
    EXPECT_FALSE(form->btnOpenBalance->isEnabled());
    form->FormDeactivate(nullptr);
    activate("DE");
    EXPECT_FALSE(form->btnOpenBalance->isEnabled());
}

// Sets a period, leaves the form and comes back. Deactivation is what writes the values, so the
// stored number is read after it and before the next activation.
TEST_F(CashBookFormTest, PeriodsAreStoredAsUnixSecondsAndComeBack)
{
    activate();
    const QDate today = QDate::currentDate();
    EXPECT_EQ(form->dtKassenbuchVon->date(), QDate(today.year(), today.month(), 1)) << "a new user sees the month";
    form->dtKassenbuchVon->setDate(QDate(2025, 3, 5));
    form->dtKassenbuchBis->setDate(QDate(2025, 3, 1)); // before the from date: the from date follows
    EXPECT_EQ(form->dtKassenbuchVon->date(), QDate(2025, 3, 1));
    form->FormDeactivate(nullptr);
    // The default is spelled as qint64 so that the 64-bit reading is chosen. If nothing had been
    // stored, the result would be 0 and the comparison would fail.
    const qint64 stored = m_dm->Clients->GetUserValue(QStringLiteral("KASSE"), QStringLiteral("CASHBOOK_FROM"), qint64(0));
    // Midnight is taken in local time, so the number of seconds depends on the machine's time zone
    // while the day read back does not.
    EXPECT_EQ(stored, QDateTime(QDate(2025, 3, 1), QTime(0, 0)).toSecsSinceEpoch());
    activate();
    EXPECT_EQ(form->dtKassenbuchVon->date(), QDate(2025, 3, 1));
    EXPECT_EQ(form->dtKassenbuchBis->date(), QDate(2025, 3, 1));
    // Entry 3 of the range box selects the whole current year, up to 31 December and not just up
    // to today.
    form->cbDatumRange->setCurrentIndex(3);
    EXPECT_EQ(form->dtKassenbuchVon->date(), QDate(today.year(), 1, 1));
    EXPECT_EQ(form->dtKassenbuchBis->date(), QDate(today.year(), 12, 31));
}

// Compares the list that the form loads with the same list read plainly over the connection. The
// start balance is 100 - 20.50 = 79.50; the June rows add 12.25 - 3.10 + 7 = 16.15. Rows sit on
// the first and last second of June, so a bound that is off by one second changes the result.
TEST_F(CashBookFormTest, AMonthOpensWithTheListAndBalancesTheConnectionReads)
{
    // the year's rows before the month count into its start balance; one row lies after it
    for (const auto &[amount, day] : std::initializer_list<std::pair<double, const char *>>{
             {100, "2025-01-01 00:00:00"}, {-20.5, "2025-05-31 23:59:59"}, {12.25, "2025-06-01 00:00:00"},
             {-3.1, "2025-06-17 10:11:12"}, {7, "2025-06-30 23:59:59"}, {50, "2025-07-01 00:00:00"}})
        cashRow(amount, QString::fromLatin1(day));
    activate("AT");
    form->dtKassenbuchVon->setDate(QDate(2025, 6, 1));
    form->dtKassenbuchBis->setDate(QDate(2025, 6, 30));
    QTemporaryDir dir;
    // The monitor is attached just around OpenCashBook, after the dates have been set, so the
    // trace holds nothing but the statements of that one call. It is detached before it goes out
    // of scope, because the connection lives on.
    db::SqlMonitor monitor;
    monitor.setFileName(dir.filePath(QStringLiteral("trace.sql")));
    monitor.setActive(true);
    m_dm->Connection.SetMonitor(&monitor);
    form->OpenCashBook();
    m_dm->Connection.SetMonitor(nullptr);
    monitor.setActive(false);
    QFile trace(monitor.fileName());
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    const QByteArray traced = trace.readAll();
    // One total and one labelled count together prove that both statements carry the bulk label:
    // two of two. A third query, or one that ran on the main connection, would break one of the
    // checks.
    EXPECT_EQ(traced.count(" SQL: "), 2) << traced.constData();
    EXPECT_EQ(traced.count("/bulk SQL: "), 2) << traced.constData(); // both on sessions of their own
    // Reads the labels at the moment of the call, so the texts after opening can be compared with
    // those after a separate balance update.
    const auto labels = [&] {
        return QStringList{form->lblStartBalance->text(), form->lblEndBalance->text(), form->lblEndSaldoBar->text(),
                           form->lblStartDate->text(), form->lblEndDate->text()};
    };
    const QStringList opened = labels();
    EXPECT_EQ(opened.at(0), QStringLiteral("79,50 €")) << opened.join(u'|').toStdString();
    form->UpdatePeriodBalances(); // alone: on the connection
    EXPECT_EQ(labels(), opened);
    db::Query plain(&m_dm->Connection);
    // Serves as the reference: the same period read into a plain query, without the form's own way
    // of loading.
    TKIVOCashBooking(*m_dm, 1, TCashBookAccounts{}).OpenCashBook(plain, QDate(2025, 6, 1), QDate(2025, 6, 30));
    const db::Query &list = *form->qryCashBook;
    ASSERT_EQ(list.RecordCount(), 3);
    ASSERT_EQ(list.RecordCount(), plain.RecordCount());
    // The columns are looked up by name, so the form's list may have another column order or extra
    // columns. What it may not do is differ in a value of the reference.
    for (int r = 0; r < plain.RecordCount(); ++r)
        for (int f = 0; f < plain.FieldCount(); ++f)
            EXPECT_EQ(list.valueRef(r, list.FieldByName(plain.Fields(f).FieldName()).Index()), plain.valueRef(r, f))
                << "row " << r + 1 << ", " << plain.Fields(f).FieldName().toStdString();
}

// Counts the secondary cash by hand. The expected 70.03 comes from a row of till 2 and is listed
// although the bookings elsewhere belong to till 1. The difference is counted minus expected:
// -70.03 at first, 0 after 50 + 20 + 3 cents.
TEST_F(CashBookFormTest, TheSecondaryCountTotalsTheFieldsAndStoresItsProtocol)
{
    exec(QStringLiteral("INSERT INTO ZAHLUNGEN (FIBU_KTO, QUELLE, SUB_QUELLE, BETRAG, KASSEN_ID, DATUM, GEBUCHT, "
                        "VERW_ZWECK) VALUES (1610, 88, 6, 70.03, 2, NOW(), 'Y', 'Transfer aus Kasse 2')"));
    activate();
    form->btnNebenkasseClick();
    EXPECT_EQ(form->grdNebenkasse->DataSource()->RecordCount(), 1);
    grab("kassenbuch_nebenkasse");
    form->btnKassensturzNebenkasseClick();
    EXPECT_EQ(form->pBuchhaltung->currentWidget(), form->pageNebenkasseKassensturz);
    EXPECT_EQ(cents(form->FDifference), -7003);
    form->edCount[3]->setText(QStringLiteral("1"));  // 50 Euro
    form->edCount[4]->setText(QStringLiteral("1"));  // 20 Euro
    form->edCount[14]->setText(QStringLiteral("3")); // 1 Cent
    EXPECT_EQ(cents(form->FAmount), 7003);
    EXPECT_EQ(cents(form->FDifference), 0);
    EXPECT_TRUE(form->Difference->styleSheet().isEmpty());
    // the keypad types into the focused field, up to its maximum
    form->edCount[14]->setFocus();
    // With the old "3" selected, the key replaces it instead of adding a digit. The count falls to
    // 70.02, one cent short.
    form->edCount[14]->selectAll();
    form->KeyClick(5); // "2"
    EXPECT_EQ(form->edCount[14]->text(), QStringLiteral("2"));
    EXPECT_EQ(cents(form->FDifference), -1);
    EXPECT_FALSE(form->Difference->styleSheet().isEmpty()) << "a difference is red";
    // The field is at its maximum, so a further key must leave it as it is. It goes back to 0
    // below, or the stored count would include this number.
    form->edCount[0]->setText(QStringLiteral("9999999"));
    form->edCount[0]->setFocus();
    form->KeyClick(4);
    EXPECT_EQ(form->edCount[0]->text(), QStringLiteral("9999999"));
    form->edCount[0]->setText(QStringLiteral("0"));
    grab("kassenbuch_kassensturz");
    form->btnProtocolClick();
    // The stored row keeps both sides, 70.03 expected and 70.02 counted. A difference is reported
    // but does not prevent storing; once stored, the button is off, so the same count can't be
    // stored twice.
    EXPECT_EQ(text(QStringLiteral("SELECT CONCAT(KASSEN_ID, ' ', ANFANG_BESTAND, ' ', END_BESTAND, ' ', END_NAME) "
                                  "FROM KASSE_PROTOKOLL")),
              QStringLiteral("-88 70.03 70.02 Klaus Becker"));
    EXPECT_FALSE(form->btnProtocol->isEnabled());
}

// Checks the stored row column by column for two users: one with a display name, and one without,
// for whom the login name is stored instead. The counted amount is 20 + 4 x 0.02 = 20.08 against
// an expected 12.50.
TEST_F(CashBookFormTest, TheSecondaryCountStoresEveryColumnOfItsRowForTheLoggedInUser)
{
    exec(QStringLiteral("INSERT INTO ZAHLUNGEN (FIBU_KTO, QUELLE, SUB_QUELLE, BETRAG, KASSEN_ID, DATUM, GEBUCHT, "
                        "VERW_ZWECK) VALUES (1610, 88, 6, 12.5, 2, NOW(), 'Y', 'Transfer aus Kasse 2')"));
    struct Case
    {
        const char *displayName, *login;
        qint32 userId;
        const char *stored; // END_NAME
    };
    for (const Case &c : {Case{"Jörg Weiß", "jw", 7, "Jörg Weiß"}, Case{"", "chef", 3, "chef"}}) {
        SCOPED_TRACE(c.login);
        // The checks below read the table without a filter, so it may hold no more than the row of
        // the current case.
        exec(QStringLiteral("DELETE FROM KASSE_PROTOKOLL"));
        // Decoded as UTF-8 because the first name contains umlauts; elsewhere fromLatin1 is enough
        // for plain ASCII literals.
        m_dm->Clients->Settings.ActiveUserName = QString::fromUtf8(c.displayName);
        m_dm->Clients->Settings.ActiveUser = QString::fromUtf8(c.login);
        m_dm->Clients->Settings.ActiveUserId = c.userId;
        activate();
        form->btnNebenkasseClick();
        form->btnKassensturzNebenkasseClick();
        form->edCount[4]->setText(QStringLiteral("1"));  // 20 Euro
        form->edCount[13]->setText(QStringLiteral("4")); // 2 Cent
        // Both bounds come from the database server's clock, so a difference between its time and
        // that of the test machine can't disturb the comparison.
        const QString before = text(QStringLiteral("SELECT CAST(NOW() AS CHAR)"));
        form->btnProtocolClick();
        const QString after = text(QStringLiteral("SELECT CAST(NOW() AS CHAR)"));
        EXPECT_EQ(text(QStringLiteral("SELECT COUNT(*) FROM KASSE_PROTOKOLL")), QStringLiteral("1"));
        EXPECT_EQ(text(QStringLiteral("SELECT CONCAT_WS('|', KASSEN_ID, ANFANG_BESTAND, END_BESTAND, END_MA_ID, "
                                      "END_NAME, KA_ID) FROM KASSE_PROTOKOLL")),
                  QStringLiteral("-88|12.5|20.08|%1|%2|-1").arg(c.userId).arg(QString::fromUtf8(c.stored)));
        // both moments are the moment of storing, to the second
        EXPECT_EQ(text(QStringLiteral("SELECT CONCAT(ANFANG_DATUM = END_DATUM, ANFANG_DATUM >= '%1', "
                                      "END_DATUM <= '%2') FROM KASSE_PROTOKOLL")
                           .arg(before, after)),
                  QStringLiteral("111"))
            << text(QStringLiteral("SELECT CONCAT_WS(' ', ANFANG_DATUM, END_DATUM) FROM KASSE_PROTOKOLL")).toStdString()
            << " stored between " << before.toStdString() << " and " << after.toStdString();
        form->FormDeactivate(nullptr);
    }
}

// Makes one booking through the page, prints it singly and then as part of the month, and compares
// complete byte strings. The comparison covers padding and line ends too, so any change to a
// template has to be repeated here.
TEST_F(CashBookFormTest, TheReceiptPrinterTextsOfABookingAndOfTheCashBook)
{
    const QDate today = QDate::currentDate();
    activate("AT");
    form->btnAccountingClick();
    form->cbEntryType->setCurrentIndex(kaEinlage);
    form->cbEntryTypeChange();
    form->edKonto->setValue(4900);
    form->edRecordNumber->setText(QStringLiteral("B-7"));
    form->memoEntryText->setPlainText(QStringLiteral("Wechselgeld für Büro €"));
    form->edBetrag->SetFloatValue(12.5);
    form->cbMwSt->setCurrentIndex(1);
    form->btnTransferClick();
    const qint32 id = lastCashRow();
    // The booking was made today, but the expected texts contain fixed dates. Both date columns
    // are therefore rewritten before anything is printed.
    exec(QStringLiteral("UPDATE ZAHLUNGEN SET DATUM='2026-03-04', ERSTELLT_AM='2026-03-04 10:00:00' WHERE REC_ID=%1")
             .arg(id));
    // The period must enclose the rewritten date, or the row would not be in the list for Locate
    // to find. A full calendar month is chosen, which the printout names as "März 2026" instead of
    // giving two dates.
    form->dtKassenbuchVon->setDate(QDate(2026, 3, 1));
    form->dtKassenbuchBis->setDate(QDate(2026, 3, 31));
    ASSERT_TRUE(form->qryCashBook->Locate(QStringLiteral("REC_ID"), id));
    form->btnPrintClick();
    EXPECT_EQ(m_host.calls.last(), QStringLiteral("protocol %1 %2").arg(id).arg(int(ptAccounting)));
    // CP1252 uses one byte per character, so ü becomes fc and € becomes 80 and the padded columns
    // keep their width. In UTF-8 the same characters would take two and three bytes.
    const QByteArray booking = rtl::Cp1252Encode(m_host.text);
    EXPECT_EQ(booking, QByteArray("@INIT@\r\n@KOPF@\r\n\r\n@BREIT_EIN@Manuelle Buchung@BREIT_AUS@\r\n\r\n"
                                  "Beleg: B-7      - Gegenkonto:     4900\r\n"
                                  "Gebucht am: 04.03.2026 - in Kasse     1\r\n\r\n"
                                  "Betrag:@BREIT_EIN@    12,50 EUR@BREIT_AUS@\r\n\r\n"
                                  "Wechselgeld f\xfcr B\xfcro \x80"
                                  "                                                          \r\n"
                                  "@TSE@\r\n@FUSS@"));
    form->btnPrintJournalClick();
    // The start is 0 and the end 12.5 because this booking is the only row in the table. Only the
    // beginning is compared, which leaves the protocol type at the end open.
    EXPECT_TRUE(m_host.calls.last().startsWith(QStringLiteral("cashbook 2026-03-01 2026-03-31 0 12.5 März 2026")))
        << m_host.calls.last().toStdString();
    const QByteArray book = rtl::Cp1252Encode(m_host.text);
    EXPECT_EQ(book, QByteArray("@KOPF@\r\n@BREIT_EIN@Kasse     1@BREIT_AUS@\r\nZeitraum: M\xe4rz 2026           \r\n"
                               "Datum 04.03.2026 Kasse     1\r\n"
                               "Betrag     12,50 Quelle man. Buchung        \r\n"
                               "Zweck: Wechselgeld f\xfcr B\xfcro \x80"
                               "                                      \r\n"
                               "Beleg: B-7                  Kto: 4900\r\n"
                               "Skonto 0,00%      0,00 \r\n"
                               "                                                    \r\n"
                               "Erstellt: 04.03.2026 Klaus Becker        \r\n"
                               "Startsaldo 01.03.2026      0,00\r\nEndsaldo 31.03.2026     12,50\r\n@FUSS@"))
        << QString::fromLatin1(book).replace(QStringLiteral("\r\n"), QStringLiteral("|\n")).toStdString();
    Q_UNUSED(today);
}
