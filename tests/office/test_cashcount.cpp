// The cash count page against the private server: totals of the denominations, the keypad's limits, the direct
// amount, storing outside the closing, the path inside the Z closing through a fake closing page, a store that
// fails, and the count receipt as the receipt printer gets it (golden bytes, Windows-1252 with CR LF).
//
// KIVO_UPDATE_GOLDEN=1 writes the rendered bytes into cashcount/expected.bin instead of comparing (look at the
// result before committing it).
#include "office/frmmanagerkassensturz.h"

#include "core/dm1.h"
#include "core/idialogs.h"
#include "core/kivoclients.h"
#include "core/tillsettings.h"
#include "office/ikivoclosinghost.h"
#include "office/kivocashcount.h"
#include "output/kivoreceipt.h"
#include "platform/rtl/cp1252.h"
#include "tests/support/receipthost.h"
#include "tests/support/testdb.h"
#include "tests/support/tillrig.h"
#include "ui/vexaedit.h"
#include "ui/vexapanels.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <deque>

#include <gtest/gtest.h>

using namespace kivo;
using namespace Qt::StringLiterals;

namespace {

// The message dialog: answers in turn what the test queued (OK when nothing is left), records what it showed.
class ScriptedDialog : public IKIVOMessageDialog
{
public:
    std::deque<TKIVOPosDialogResult> answers;
    QStringList texts;
    QList<TKIVOPosDialogErrorTyp> types;
    QList<TKIVOPosDialogType> buttons;
    void SetErrorTyp(TKIVOPosDialogErrorTyp Value) override { FType = Value; }
    void SetDialogTyp(TKIVOPosDialogType Value) override { FButtons = Value; }
    void Show(const QString &Content) override
    {
        texts << Content;
        types << FType;
        buttons << FButtons;
        FResult = prBtnOk;
        if (!answers.empty()) {
            FResult = answers.front();
            answers.pop_front();
        }
    }
    TKIVOPosDialogResult BtnResult() const override { return FResult; }

private:
    TKIVOPosDialogErrorTyp FType = peInfo;
    TKIVOPosDialogType FButtons = pdOK;
    TKIVOPosDialogResult FResult = prBtnOk;
};

class FakeManagerHost : public IKIVOManagerHost
{
public:
    QStringList calls;
    QString lastTemplate;
    void SetManagerStandardPage() override { calls << u"SetManagerStandardPage"_s; }
    void ReceiptPrint(qint32, qint32) override { calls << u"ReceiptPrint"_s; }
    void ReceiptDraftPrint(qint32) override { calls << u"ReceiptDraftPrint"_s; }
    void PrintProtocol(qint32 RecId) override { calls << u"PrintProtocol(%1)"_s.arg(RecId); }
    void PrintProtocol(qint32 RecId, TKIVOPosProtocolTyp ProtocolTyp, const QString &Template) override
    {
        calls << u"PrintProtocol(%1,%2)"_s.arg(RecId).arg(int(ProtocolTyp));
        lastTemplate = Template;
    }
    void PrintJournal(const QDate &, const QDate &, TKIVOPosProtocolTyp, const QString &) override
    {
        calls << u"PrintJournal"_s;
    }
    void PrintCashBook(const QDate &, const QDate &, const QDate &, double, double, const QString &,
                       TKIVOPosProtocolTyp, const QString &) override
    {
        calls << u"PrintCashBook"_s;
    }
};

class FakeClosingHost : public IKIVOClosingHost
{
public:
    QStringList calls;
    qint32 protocolId = -1;
    double checkBalance = 0;
    QString accountNumber;
    qint32 entryType = -1;
    double differenceValue = 0;
    void SetProtocolId(qint32 Value) override
    {
        protocolId = Value;
        calls << u"SetProtocolId"_s;
    }
    void SetCheckBalance(double Value) override
    {
        checkBalance = Value;
        calls << u"SetCheckBalance"_s;
    }
    void SetAccountNumber(const QString &Value) override
    {
        accountNumber = Value;
        calls << u"SetAccountNumber"_s;
    }
    void SetTransferId(qint32) override { calls << u"SetTransferId"_s; }
    void SetTransferBalance(double) override { calls << u"SetTransferBalance"_s; }
    void ProtocolReport() override { calls << u"ProtocolReport"_s; }
    void ShowSummaryPage() override { calls << u"ShowSummaryPage"_s; }
    void ShowCorrectingBooking(const QString &AccountNumber, qint32 EntryType, double DifferenceValue) override
    {
        calls << u"ShowCorrectingBooking"_s;
        accountNumber = AccountNumber;
        entryType = EntryType;
        differenceValue = DifferenceValue;
    }
};

qint64 cents(double v)
{
    return std::llround(v * 100.0);
}

class CashCountTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dirs = test::makeSuiteFolders();
        s_db = new test::TestDatabase(u"cashcount"_s);
        QSqlDatabase c = s_db->connection();
        test::runSqlFile(c, test::ReceiptCasesDir() + u"/common.sql"_s);
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        delete s_dirs;
    }
    void SetUp() override
    {
        for (const char *t : {"KASSE_PROTOKOLL", "ZAHLUNGEN", "JOURNAL"})
            s_db->exec(u"DELETE FROM "_s + QString::fromLatin1(t));
        dm = std::make_unique<TDM1>();
        dm->Connection.SetParams(s_db->connectParams());
        dm->Connection.Connect();
        dm->Clients->LoadBaseSettings();
        dm->Clients->Settings.ActiveUserName = u"Klaus Becker"_s;
        dm->Clients->Settings.ActiveUserId = 4;
        dm->Clients->Settings.AnchorCurrency = u"€"_s;
        dm->SetDialogs(nullptr, &dialog, nullptr);
        settings = std::make_unique<TTillSettings>(*dm->Clients, settingsHost);
        settings->CashRegisterNumber = u"1"_s;
        settings->CashRegisterMainKey = u"KASSE1"_s;
        dm->frmSettings = settings.get();
        form = std::make_unique<TfrmManagerKassensturz>(*dm, &host);
        form->resize(1100, 700);
    }
    void TearDown() override
    {
        form.reset();
        dm->frmSettings = nullptr;
        settings.reset();
        dm.reset();
    }

    // The till's expected cash: an opening balance on the cash account today.
    static void expectedCash(double amount)
    {
        s_db->exec(u"INSERT INTO ZAHLUNGEN (FIBU_KTO, QUELLE, BETRAG, KASSEN_ID, DATUM, GEBUCHT) "
                   "VALUES (1600, 0, %1, 1, NOW(), 'Y')"_s.arg(amount, 0, 'f', 2));
    }
    static int rows(const QString &table) { return s_db->scalar(u"SELECT COUNT(*) FROM "_s + table).toInt(); }

    void activate(bool fromReport = false)
    {
        form->SetCallFromReport(fromReport);
        form->SetClosingHost(fromReport ? &closing : nullptr);
        form->show();
        form->activateWindow();
        QApplication::setActiveWindow(form.get());
        form->FormActivate(form.get());
        QCoreApplication::processEvents();
    }
    void count(int index, qint64 n) { form->edCount[size_t(index)]->setText(QString::number(n)); }
    void focus(QWidget *w)
    {
        w->setFocus();
        QCoreApplication::processEvents();
    }
    void grab(const char *name)
    {
        QCoreApplication::processEvents();
        const QString file = QCoreApplication::applicationDirPath() + u'/' + QString::fromLatin1(name);
        ASSERT_TRUE(form->grab().save(file)) << file.toStdString();
        EXPECT_GT(QFileInfo(file).size(), 0);
    }

    static QTemporaryDir *s_dirs;
    static test::TestDatabase *s_db;
    std::unique_ptr<TDM1> dm;
    test::SettingsHost settingsHost;
    std::unique_ptr<TTillSettings> settings;
    ScriptedDialog dialog;
    FakeManagerHost host;
    FakeClosingHost closing;
    std::unique_ptr<TfrmManagerKassensturz> form;
};
QTemporaryDir *CashCountTest::s_dirs = nullptr;
test::TestDatabase *CashCountTest::s_db = nullptr;

// Index of a denomination on the page (500 euro first).
enum { e500, e200, e100, e50, e20, e10, e5, e2, e1, c50, c20, c10, c5, c2, c1 };

struct TotalCase
{
    const char *name;
    QList<QPair<int, qint64>> counts;
    double expected;
    qint64 totalCents;
    const char *totalText;
    bool red;
};

} // namespace

TEST_F(CashCountTest, TotalsOfTheDenominationsAndTheirDifference)
{
    const TotalCase cases[] = {
        {"3 x 10 euro and 7 x 1 cent against 30.07", {{e10, 3}, {c1, 7}}, 30.07, 3007, "30,07 €", false},
        {"one of each", {{e500, 1}, {e200, 1}, {e100, 1}, {e50, 1}, {e20, 1}, {e10, 1}, {e5, 1}, {e2, 1}, {e1, 1},
                         {c50, 1}, {c20, 1}, {c10, 1}, {c5, 1}, {c2, 1}, {c1, 1}},
         0, 88888, "888,88 €", true},
        {"a cent short", {{e10, 3}, {c5, 1}, {c2, 1}}, 30.08, 3007, "30,07 €", true},
        {"the largest counts", {{e500, 9999999}, {c1, 99999999}}, 0, 499999950000LL + 99999999LL,
         "5000999499,99 €", true},
    };
    for (const TotalCase &c : cases) {
        SCOPED_TRACE(c.name);
        s_db->exec(u"DELETE FROM ZAHLUNGEN"_s);
        if (c.expected != 0)
            expectedCash(c.expected);
        activate();
        EXPECT_EQ(cents(form->CashBalance()), cents(c.expected));
        EXPECT_EQ(cents(form->CountDifference()), -cents(c.expected)) << "nothing counted yet";
        for (const auto &[index, n] : c.counts)
            count(index, n);
        EXPECT_EQ(cents(form->Amount()), c.totalCents);
        EXPECT_EQ(cents(form->CountDifference()), c.totalCents - cents(c.expected));
        EXPECT_EQ(form->total->text(), QString::fromUtf8(c.totalText));
        EXPECT_EQ(form->Difference->palette().color(QPalette::WindowText) == QColor(Qt::red), c.red);
        form->ClearCount();
        EXPECT_EQ(cents(form->Amount()), 0);
    }
}

TEST_F(CashCountTest, TheKeypadStopsAtEachFieldsLargestCount)
{
    activate();
    struct KeyCase
    {
        int index;
        QList<int> keys;
        const char *text;
    };
    using K = TfrmManagerKassensturz;
    const KeyCase cases[] = {
        {e500, QList<int>(9, K::kpDigit1 + 8), "9999999"},
        {e200, {K::kpDigit1, K::kpDoubleZero, K::kpDoubleZero, K::kpDoubleZero, K::kpDoubleZero}, "1000000"},
        {e50, QList<int>(10, K::kpDigit1 + 8), "99999999"},
        {c1, {K::kpDigit1 + 1, K::kpComma, K::kpDigit0, K::kpDigit1 + 4}, "205"},
        {e20, {K::kpDigit1 + 2, K::kpClear, K::kpDigit1 + 6}, "7"},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.text);
        QLineEdit *e = form->edCount[size_t(c.index)];
        focus(e);
        ASSERT_EQ(QApplication::focusWidget(), e);
        for (int k : c.keys)
            form->KeyClick(k);
        EXPECT_EQ(e->text(), QString::fromLatin1(c.text));
    }
    // "E" goes on to the next field, and from the 1-cent field back to the 500-euro field
    focus(form->edCount[e10]);
    form->KeyClick(K::kpEnter);
    EXPECT_EQ(QApplication::focusWidget(), form->edCount[e5]);
    focus(form->edCount[c1]);
    form->KeyClick(K::kpEnter);
    EXPECT_EQ(QApplication::focusWidget(), form->edCount[e500]);
    EXPECT_EQ(form->btnEnterKey->text(), u"E\nN\nT\nE\nR"_s);
}

TEST_F(CashCountTest, TheDirectAmountAndTheCountNeverMix)
{
    settings->Controls.cbUseManualCashCheck = false;
    activate();
    EXPECT_FALSE(form->grpManualCashBalance->isVisibleTo(form.get()));
    settings->Controls.cbUseManualCashCheck = true;
    activate();
    ASSERT_TRUE(form->grpManualCashBalance->isVisibleTo(form.get()));
    focus(form->edCount[e50]);
    count(e50, 2);
    count(c10, 3);
    EXPECT_EQ(cents(form->Amount()), 10030);
    // entering the direct amount clears the count; its amount is the total
    focus(form->edBalance);
    for (QLineEdit *e : form->edCount)
        EXPECT_EQ(e->text(), u"0"_s);
    form->edBalance->setText(u"123,45"_s);
    EXPECT_EQ(cents(form->Amount()), 12345);
    EXPECT_EQ(form->total->text(), u"123,45 €"_s);
    // entering a denomination again sets the direct amount to 0
    focus(form->edCount[e20]);
    EXPECT_EQ(cents(form->edBalance->FloatValue()), 0);
    EXPECT_EQ(cents(form->Amount()), 0);
    count(e20, 1);
    EXPECT_EQ(cents(form->Amount()), 2000);
}

TEST_F(CashCountTest, StoringOutsideTheClosingLocksTheCountAndOnlyAdvisesABooking)
{
    struct StoreCase
    {
        const char *name;
        double expected;
        bool warned;
    };
    for (const StoreCase &c : {StoreCase{"no difference", 30.07, false}, StoreCase{"a difference", 50, true}}) {
        SCOPED_TRACE(c.name);
        s_db->exec(u"DELETE FROM ZAHLUNGEN"_s);
        expectedCash(c.expected);
        form = std::make_unique<TfrmManagerKassensturz>(*dm, &host);
        activate();
        EXPECT_FALSE(form->btnPrint->isEnabled());
        EXPECT_FALSE(form->btnPrev->isVisibleTo(form.get()));
        count(e10, 3);
        count(c1, 7);
        dialog.texts.clear();
        dialog.answers = {prBtnCancel}; // "Nein": nothing is stored
        form->btnProtocol->click();
        EXPECT_EQ(rows(u"KASSE_PROTOKOLL"_s), 0);
        dialog.answers = {prBtnOk};
        form->btnProtocol->click();
        ASSERT_EQ(rows(u"KASSE_PROTOKOLL"_s), 1);
        const qint32 id = form->RecordId();
        ASSERT_GT(id, 0);
        TCashCountRow row;
        ASSERT_TRUE(ReadCashCount(*dm, id, row));
        EXPECT_EQ(row.Till, 1);
        EXPECT_EQ(cents(row.Expected), cents(c.expected));
        EXPECT_EQ(cents(row.Counted), 3007);
        EXPECT_EQ(row.UserName, u"Klaus Becker"_s);
        EXPECT_EQ(s_db->scalar(u"SELECT END_MA_ID FROM KASSE_PROTOKOLL"_s).toInt(), 4);
        EXPECT_EQ(s_db->scalar(u"SELECT KA_ID FROM KASSE_PROTOKOLL"_s).toInt(), -1);
        EXPECT_EQ(dialog.texts.size(), c.warned ? 3 : 2);
        if (c.warned) {
            EXPECT_TRUE(dialog.texts.last().startsWith(u"Der gezählte Bestand weicht vom Soll-Kassenbestand ab!"_s));
        }
        // locked: no further store, no keypad, no denominations; printing now possible
        EXPECT_FALSE(form->btnProtocol->isEnabled());
        EXPECT_FALSE(form->pnlKeypad->isEnabled());
        for (QLineEdit *e : form->edCount)
            EXPECT_FALSE(e->isEnabled());
        EXPECT_TRUE(form->edBalance->isEnabled());
        EXPECT_TRUE(form->btnPrint->isEnabled());
        EXPECT_EQ(rows(u"ZAHLUNGEN"_s), 1) << "a count never books";
        s_db->exec(u"DELETE FROM KASSE_PROTOKOLL"_s);
    }
    form->btnCancel->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(host.calls.last(), u"SetManagerStandardPage"_s);
}

TEST_F(CashCountTest, AStoreThatFailsLeavesTheCountOpen)
{
    expectedCash(10);
    activate();
    count(e10, 1);
    s_db->exec(u"RENAME TABLE KASSE_PROTOKOLL TO KASSE_PROTOKOLL_WEG"_s);
    dialog.answers = {prBtnOk};
    form->btnProtocol->click();
    s_db->exec(u"RENAME TABLE KASSE_PROTOKOLL_WEG TO KASSE_PROTOKOLL"_s);
    EXPECT_EQ(form->RecordId(), -1);
    ASSERT_EQ(dialog.texts.size(), 2);
    EXPECT_TRUE(dialog.texts.last().startsWith(u"Protokoll konnte nicht gespeichert werden!\r"_s));
    EXPECT_EQ(dialog.types.last(), peError);
    EXPECT_FALSE(form->btnPrint->isEnabled());
    EXPECT_TRUE(form->btnProtocol->isEnabled());
    EXPECT_TRUE(form->edCount[e10]->isEnabled());
    // stored on the second try
    dialog.answers = {prBtnOk};
    form->btnProtocol->click();
    EXPECT_GT(form->RecordId(), 0);
    EXPECT_EQ(rows(u"KASSE_PROTOKOLL"_s), 1);
}

struct ClosingCase
{
    const char *name;
    double expected;
    QList<TKIVOPosDialogResult> answers; // "Weiter", then the question of the correcting booking
    int rows;
    QStringList calls;
    qint32 entryType;
    qint64 differenceCents;
};

TEST_F(CashCountTest, InsideTheClosingTheCountGoesToTheClosingPage)
{
    const QStringList stored = {u"SetProtocolId"_s, u"SetCheckBalance"_s};
    const ClosingCase cases[] = {
        {"no difference", 30.07, {prBtnOk}, 1, stored + QStringList{u"ProtocolReport"_s}, -1, 0},
        {"a cent short: Entnahme", 30.08, {prBtnOk, prBtnOk}, 1,
         stored + QStringList{u"SetAccountNumber"_s, u"ShowCorrectingBooking"_s}, 0, 1},
        {"a cent over: Einlage", 30.06, {prBtnOk, prBtnOk}, 1,
         stored + QStringList{u"SetAccountNumber"_s, u"ShowCorrectingBooking"_s}, 1, 1},
        {"no correcting booking wanted", 30.08, {prBtnOk, prBtnCancel}, 1, stored + QStringList{u"ProtocolReport"_s},
         -1, 0},
        {"an intermediate count", 30.08, {prBtnOption}, 1, {}, -1, 0},
        {"Abbruch", 30.08, {prBtnCancel}, 0, {u"ShowSummaryPage"_s}, -1, 0},
    };
    for (const ClosingCase &c : cases) {
        SCOPED_TRACE(c.name);
        s_db->exec(u"DELETE FROM ZAHLUNGEN"_s);
        s_db->exec(u"DELETE FROM KASSE_PROTOKOLL"_s);
        expectedCash(c.expected);
        closing = FakeClosingHost();
        dialog.texts.clear();
        form = std::make_unique<TfrmManagerKassensturz>(*dm, &host);
        activate(true);
        form->SetBookDate(QDateTime::currentDateTime());
        EXPECT_EQ(form->btnProtocol->text(), u"Weiter"_s);
        EXPECT_TRUE(form->btnPrev->isVisibleTo(form.get()));
        EXPECT_FALSE(form->btnCancel->isVisibleTo(form.get()));
        count(e10, 3);
        count(c1, 7);
        const QString numberBefore =
            s_db->scalar(u"SELECT VAL_INT2 FROM REGISTRY WHERE MAINKEY='POS\\\\REPORTNUMBER' AND VAL_INT=-99"_s)
                .toString();
        dialog.answers.assign(c.answers.begin(), c.answers.end());
        form->btnProtocol->click();
        EXPECT_EQ(rows(u"KASSE_PROTOKOLL"_s), c.rows);
        EXPECT_EQ(closing.calls, c.calls);
        ASSERT_FALSE(dialog.texts.isEmpty());
        EXPECT_TRUE(dialog.texts.first().startsWith(u"Ist die Zählung beendet?"_s));
        EXPECT_EQ(dialog.buttons.first(), pdYesNoCancel);
        if (cents(c.expected) != 3007) {
            EXPECT_TRUE(dialog.texts.first().endsWith(u"<br><br>Der gezählte Bestand 30,07 €<br>weicht vom "
                                                      u"Kassenbestand "_s +
                                                      QString::number(c.expected, 'f', 2).replace(u'.', u',') +
                                                      u" € um 0,01 € ab!"_s));
        }
        if (c.calls.contains(u"SetProtocolId"_s)) {
            EXPECT_EQ(closing.protocolId, form->RecordId());
            EXPECT_EQ(cents(closing.checkBalance), 3007);
            EXPECT_FALSE(form->btnProtocol->isEnabled()) << "the final count is locked";
        }
        if (c.entryType >= 0) {
            EXPECT_EQ(closing.entryType, c.entryType);
            EXPECT_EQ(cents(closing.differenceValue), c.differenceCents);
            EXPECT_FALSE(closing.accountNumber.isEmpty());
            EXPECT_EQ(form->AccountNumber(), closing.accountNumber);
            EXPECT_NE(s_db->scalar(u"SELECT VAL_INT2 FROM REGISTRY WHERE MAINKEY='POS\\\\REPORTNUMBER' AND "
                                   "VAL_INT=-99"_s)
                          .toString(),
                      numberBefore)
                << "the booking number is drawn from its range";
        }
        if (c.answers.first() != prBtnOk) {
            // "Nein" and "Abbruch" start a new count that may be stored again
            EXPECT_TRUE(form->btnProtocol->isEnabled());
            EXPECT_EQ(cents(form->Amount()), 0);
            EXPECT_EQ(form->edCount[e10]->text(), u"0"_s);
        }
    }
    // a booking number the closing handed over is used as it is
    s_db->exec(u"DELETE FROM ZAHLUNGEN"_s);
    expectedCash(40);
    closing = FakeClosingHost();
    form = std::make_unique<TfrmManagerKassensturz>(*dm, &host);
    activate(true);
    form->SetAccountNumber(u"K-000042"_s);
    form->SetBookDate(QDateTime::currentDateTime());
    count(e20, 2);
    count(e1, 1);
    dialog.answers = {prBtnOk, prBtnOk};
    form->btnProtocol->click();
    EXPECT_EQ(closing.calls.last(), u"ShowCorrectingBooking"_s);
    EXPECT_FALSE(closing.calls.contains(u"SetAccountNumber"_s));
    EXPECT_EQ(closing.accountNumber, u"K-000042"_s);
    EXPECT_EQ(closing.entryType, 1);
    EXPECT_EQ(cents(closing.differenceValue), 100);
    form->btnPrev->click();
    EXPECT_EQ(closing.calls.last(), u"ShowSummaryPage"_s);
    grab("cashcount_closing.png");
}

TEST_F(CashCountTest, TheCountReceiptAsTheReceiptPrinterGetsIt)
{
    expectedCash(512.34);
    activate();
    count(e200, 2);
    count(e50, 2);
    count(e5, 1);
    count(c20, 3);
    count(c2, 2);
    dialog.answers = {prBtnOk};
    form->btnProtocol->click();
    const qint32 id = form->RecordId();
    ASSERT_GT(id, 0);
    // a fixed moment and name, so the text can be compared
    s_db->exec(u"UPDATE KASSE_PROTOKOLL SET END_DATUM='2026-03-14 09:05:00', END_NAME='Jörg Weiß' WHERE REC_ID=%1"_s
                   .arg(id));
    grab("cashcount.png");

    // without the receipt printer the report path reads the row itself: no text
    settings->Controls.cbUseReceiptPrinter = false;
    form->btnPrint->click();
    EXPECT_EQ(host.calls.last(), u"PrintProtocol(%1,%2)"_s.arg(id).arg(int(ptCheckCash)));
    EXPECT_TRUE(host.lastTemplate.isEmpty());

    settings->Controls.cbUseReceiptPrinter = true;
    settings->Controls.Memo(TTemplateMemo::memoProtocolCashCheck).clear(); // the built-in layout
    form->btnPrint->click();
    EXPECT_EQ(host.calls.last(), u"PrintProtocol(%1,%2)"_s.arg(id).arg(int(ptCheckCash)));
    ASSERT_FALSE(host.lastTemplate.isEmpty());

    // the receipt renderer writes what the receipt printer gets
    test::ReceiptHost receiptHost(*dm->Clients);
    const QString file =
        TKIVOReceipt::ReceiptFile(dm->Clients->PublicDirectory(), u"PROTO_"_s, receiptHost.settings.CashRegisterNumber);
    QFile::remove(file);
    {
        TKIVOReceipt receipt(receiptHost, host.lastTemplate, id);
        EXPECT_TRUE(receipt.LastError().isEmpty()) << receipt.LastError().toStdString();
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    const QByteArray actual = f.readAll();
    const QString golden = QStringLiteral(KIVO_SOURCE_DIR "/tests/office/cashcount/expected.bin");
    if (qEnvironmentVariableIntValue("KIVO_UPDATE_GOLDEN") == 1) {
        QFile out(golden);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(actual);
    }
    QFile g(golden);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly)) << golden.toStdString();
    EXPECT_EQ(actual, g.readAll());
    // the user's name padded to 20, its umlauts as the printer driver's codes
    EXPECT_TRUE(actual.contains(QByteArray("gez\\x84hlt von J\\x94rg Wei\\xE1           \r\n")));
    EXPECT_TRUE(actual.contains(QByteArray("\\x1B!\\x30    -6,70 EUR\\x1B!\\x00\r\n")));

    // a layout that does not fit its arguments is reported and printed as it stands
    settings->Controls.Memo(TTemplateMemo::memoProtocolCashCheck) = u"Kasse %0:s"_s;
    dialog.texts.clear();
    form->btnPrint->click();
    ASSERT_EQ(dialog.texts.size(), 1);
    EXPECT_TRUE(dialog.texts.first().startsWith(u"Fehler bei der Zuordnung des Bon-Layouts"_s));
    EXPECT_EQ(host.lastTemplate, u"Kasse %0:s"_s);
}
