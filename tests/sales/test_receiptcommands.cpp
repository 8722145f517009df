// The sales window's commands on the open receipt and on booked receipts, against the private server and the
// software TSE: the line changes (quantity, text, price, discount, VAT code) as a table of typed and prompted
// values, position cancel on a German and an Austrian till (a taken-over line goes back to its parked receipt),
// renumbering, the display bytes of a cancel, cancelling and copying a booked receipt from the journal page (also
// by two tills at once), the delivery note read back from its PDF, the log-off and exit pages, the tenant change,
// removing the till and the DEP test page.
#include "tests/sales/salesfixture.h"

#include "core/dm1.h"
#include "core/kivoclients.h"
#include "core/kivocodes.h"
#include "core/kivolocalregistry.h"
#include "core/tillsettings.h"
#include "fiscal/kivokasse.h"
#include "output/forms/frmprint.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/value.h"
#include "platform/rtl/floatformat.h"
#include "platform/rtl/format.h"
#include "tests/support/fakemainwindow.h"
#include "tests/support/pdftools.h"
#include "ui/dbkivogrid.h"
#include "ui/tools/kivo_tools.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <atomic>
#include <deque>
#include <thread>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kWasser = QStringLiteral("4000000000013");
const QString kSaft = QStringLiteral("4000000000020");
const QString kBrot = QStringLiteral("4000000000037");

class ReceiptCommandsTest : public SalesWindowTest
{
protected:
    void SetUp() override
    {
        SalesWindowTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // the receipt printer writes to a file in place of LPT1: every print is a receipt in it
        printFile = dir.filePath(QStringLiteral("lpt1.out"));
        usePorts(dir.path(), {});
        QFile map(qEnvironmentVariable("KIVO_PORTS_MAP"));
        ASSERT_TRUE(map.open(QIODevice::Append));
        map.write((QStringLiteral("LPT1=") + printFile + u'\n').toUtf8());
        map.close();
        COMManager().RecheckPorts();
        QFile out(printFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.close();
        setTill("BONDRUCKER", 1);
        setTill("SOFORTDRUCK", 1);
        setTillText("DRUCKERPORT", QStringLiteral("LPT1"));
    }
    void TearDown() override
    {
        SalesWindowTest::TearDown();
        releasePorts();
    }
    // Starts the window with the value prompt answering from the queue (empty: cancel).
    void startTill(const QString &user = QStringLiteral("chef"))
    {
        start(user);
        ASSERT_FALSE(dm->InClose()) << shownTexts().join(u'|').toStdString();
        win->AskInput = [this](TKIVOPosInputDialogTyp typ, QString &text) {
            prompts << typ;
            if (promptAnswers.empty())
                return false;
            text = promptAnswers.front();
            promptAnswers.pop_front();
            return true;
        };
    }
    void yes(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            message.answers.push_back(prBtnOk);
    }
    void type(const QString &text) { win->edInput->setText(text); }
    QList<int> positions() const
    {
        QList<int> out;
        for (int r = 0; r < dm->qryItems.RecordCount(); ++r)
            out << dm->qryItems.valueAt(r, dm->qryItems.FieldByName(QStringLiteral("POSITION")).Index()).toInt();
        return out;
    }
    QVariant journal(qint32 id, const char *column)
    {
        return scalar(
            QStringLiteral("SELECT %1 FROM JOURNAL WHERE REC_ID=%2").arg(QString::fromLatin1(column)).arg(id));
    }
    // Books the open receipt in cash as the payment dialog does; its REC_ID.
    qint32 bookCash()
    {
        const qint32 id = dm->JournalID();
        dm->EnsureHeaderSums();
        const double total = dm->qryJournal.FieldByName(QStringLiteral("BSUMME")).AsFloat();
        win->BookReceipt(zaBar, total, 0, total, 0, -1);
        EXPECT_TRUE(win->Gebucht()) << shownTexts().join(u'|').toStdString();
        return id;
    }
    // The journal page on the booked receipt Id.
    void selectInJournal(qint32 id)
    {
        win->PageMain->setCurrentWidget(win->pJournal);
        ASSERT_TRUE(dm->qryReceiptJournal.Active());
        ASSERT_TRUE(dm->qryReceiptJournal.Locate(QStringLiteral("REC_ID"), id));
    }
    // What the receipt printer got since the last call (the port is emptied again).
    QByteArray printed() const
    {
        QFile f(printFile);
        if (!f.open(QIODevice::ReadWrite))
            return {};
        const QByteArray out = f.readAll();
        f.resize(0);
        return out;
    }
    int count(const QString &sql) { return scalar(sql).toInt(); }

    QTemporaryDir dir;
    QString printFile;
    QList<TKIVOPosInputDialogTyp> prompts;
    std::deque<QString> promptAnswers;
};

// ---- the line changes -------------------------------------------------------------------------------------------

struct ChangeCase
{
    const char *name;
    void (TfrmMain::*command)();
    const char *typed;  // the input text ("" opens the prompt)
    const char *prompt; // the prompt's answer (nullptr: cancelled)
    int yes;            // questions answered Yes
    const char *setup;  // SQL on the line before (its REC_ID is %1), "margin" for the margin check, or nullptr
    const char *field;
    QVariant expected; // the field afterwards
    const char *shown; // a text the cashier is shown, or nullptr for none
};

TEST_F(ReceiptCommandsTest, LineChangesTakeTypedAndPromptedValuesAndRefuseWhatTheLineForbids)
{
    startTill();
    scan(kWasser);
    ASSERT_EQ(lines(), 1);
    const qint32 line = item("REC_ID").AsInteger();
    const ChangeCase cases[] = {
        {"typed quantity", &TfrmMain::ChangeQuantity, "3", nullptr, 0, nullptr, "MENGE", 3.0, nullptr},
        {"prompted quantity", &TfrmMain::ChangeQuantity, "", "4", 0, nullptr, "MENGE", 4.0, nullptr},
        {"cancelled prompt", &TfrmMain::ChangeQuantity, "", nullptr, 0, nullptr, "MENGE", 4.0, nullptr},
        {"no quantity", &TfrmMain::ChangeQuantity, "zwei", nullptr, 0, nullptr, "MENGE", 4.0,
         "zwei ist keine gültige Menge"},
        {"typed text asked", &TfrmMain::ChangeDescription, "Wasser still", nullptr, 1, nullptr, "BEZEICHNUNG",
         QStringLiteral("Wasser still"), "Text ändern ?"},
        {"typed text declined", &TfrmMain::ChangeDescription, "Anders", nullptr, 0, nullptr, "BEZEICHNUNG",
         QStringLiteral("Wasser still"), "Text ändern ?"},
        {"prompted text", &TfrmMain::ChangeDescription, "", "Quellwasser", 0, nullptr, "BEZEICHNUNG",
         QStringLiteral("Quellwasser"), nullptr},
        {"fixed text", &TfrmMain::ChangeDescription, "Neu", nullptr, 1,
         "UPDATE JOURNALPOS SET BEZ_FEST_FLAG='Y' WHERE REC_ID=%1", "BEZEICHNUNG", QStringLiteral("Quellwasser"),
         "Bez. Fest Flag im Artikelstamm wurde gesetzt!"},
        {"typed price", &TfrmMain::ChangePrice, "1,99", nullptr, 0, nullptr, "EPREIS", 1.99, nullptr},
        {"zero price", &TfrmMain::ChangePrice, "0", nullptr, 0, nullptr, "EPREIS", 1.99, nullptr},
        {"no price", &TfrmMain::ChangePrice, "teuer", nullptr, 0, nullptr, "EPREIS", 1.99,
         "teuer ist kein gültiger Preis."},
        {"prompted price", &TfrmMain::ChangePrice, "", "0,89", 0, nullptr, "EPREIS", 0.89, nullptr},
        {"price below the margin refused", &TfrmMain::ChangePrice, "0,10", nullptr, 0, "margin", "EPREIS", 0.89,
         "Der Deckungsbetrag wird unterschritten!\r\nÄnderung nicht möglich."},
        {"typed discount", &TfrmMain::ChangeDiscount, "10", nullptr, 0, nullptr, "RABATT", 10.0, nullptr},
        {"discount above 100", &TfrmMain::ChangeDiscount, "101", nullptr, 0, nullptr, "RABATT", 10.0,
         "Bitte gültigen Rabattprozentsatz eingeben (0..100)"},
        {"prompted discount", &TfrmMain::ChangeDiscount, "", "1,5", 0, nullptr, "RABATT", 1.5, nullptr},
        {"discount lock", &TfrmMain::ChangeDiscount, "5", nullptr, 0,
         "UPDATE JOURNALPOS SET NO_RABATT_FLAG='Y' WHERE REC_ID=%1", "RABATT", 1.5,
         "Dieser Artikel hat eine Rabattsperre."},
        {"VAT code 2", &TfrmMain::ChangeVatCode, "2", nullptr, 0, nullptr, "STEUER_CODE", 2, nullptr},
        {"VAT code 4", &TfrmMain::ChangeVatCode, "4", nullptr, 0, nullptr, "STEUER_CODE", 2,
         "Bitte gültigen Steuercode (0..3) eingeben."},
    };
    for (const ChangeCase &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.setup && QByteArray(c.setup) == "margin") {
            win->frmSettings()->Controls.cbDeckungsbetrag.ItemIndex = 2; // refuse a price below the margin
        } else if (c.setup) {
            s_db->exec(QString::fromUtf8(c.setup).arg(line));
            dm->qryItems.Refresh();
        }
        message.shown.clear();
        message.answers.clear();
        yes(c.yes);
        promptAnswers.clear();
        prompts.clear();
        if (c.prompt)
            promptAnswers.push_back(QString::fromUtf8(c.prompt));
        type(QString::fromUtf8(c.typed));
        (win.get()->*c.command)();
        EXPECT_EQ(prompts.size(), QByteArray(c.typed).isEmpty() && c.command != &TfrmMain::ChangeVatCode ? 1 : 0);
        // the cursor stays on the line, and the stored line is what the dataset shows
        ASSERT_EQ(item("REC_ID").AsInteger(), line);
        const QVariant stored = scalar(QStringLiteral("SELECT %1 FROM JOURNALPOS WHERE REC_ID=%2")
                                           .arg(QString::fromLatin1(c.field))
                                           .arg(line));
        if (c.expected.typeId() == QMetaType::Double) {
            EXPECT_EQ(qRound(stored.toDouble() * 1000), qRound(c.expected.toDouble() * 1000));
            EXPECT_EQ(qRound(item(c.field).AsFloat() * 1000), qRound(c.expected.toDouble() * 1000));
        } else {
            EXPECT_EQ(stored.toString(), c.expected.toString());
            EXPECT_EQ(item(c.field).AsString(), c.expected.toString());
        }
        if (c.shown)
            EXPECT_TRUE(shown(QString::fromUtf8(c.shown))) << shownTexts().join(u'|').toStdString();
        else
            EXPECT_TRUE(message.shown.isEmpty()) << shownTexts().join(u'|').toStdString();
    }
    // the header sums follow the last change: 4 x 0.89 less 1.5 %
    dm->EnsureHeaderSums();
    EXPECT_EQ(qRound(dm->qryJournal.FieldByName(QStringLiteral("BSUMME")).AsFloat() * 100), qRound(4 * 0.89 * 0.985 * 100));
}

TEST_F(ReceiptCommandsTest, ACashierWithoutTheRightsOrAboveHisDiscountLimitChangesNothing)
{
    startTill(QStringLiteral("kasse"));
    scan(kWasser);
    type(QStringLiteral("1,20"));
    win->ChangePrice();
    EXPECT_TRUE(shown(QStringLiteral("Für diese Funktion fehlen Ihnen die Rechte.")));
    EXPECT_EQ(qRound(item("EPREIS").AsFloat() * 100), 59);
    message.shown.clear();
    type(QStringLiteral("15"));
    win->ChangeDiscount();
    EXPECT_TRUE(shown(QStringLiteral("Der zu vergebende Rabatt ist höher als der maximal zulässige Rabatt!")));
    EXPECT_EQ(item("RABATT").AsFloat(), 0.0);
    type(QStringLiteral("10"));
    win->ChangeDiscount();
    EXPECT_EQ(item("RABATT").AsFloat(), 10.0);
}

// ---- position cancel --------------------------------------------------------------------------------------------

TEST_F(ReceiptCommandsTest, APositionCancelAppendsTheNegatedLineAndKeepsThePositionsInOrder)
{
    startTill();
    scan(kWasser);
    scan(kSaft);
    scan(kBrot);
    ASSERT_EQ(lines(), 3);
    const qint32 id = dm->JournalID();
    const qint32 saft = scalar(QStringLiteral("SELECT REC_ID FROM JOURNALPOS WHERE JOURNAL_ID=%1 AND POSITION=2")
                                   .arg(id))
                            .toInt();
    type(QStringLiteral("2"));
    win->btnDeleteLastItemClick();
    EXPECT_TRUE(win->edInput->text().isEmpty());
    ASSERT_EQ(lines(), 4);
    EXPECT_EQ(positions(), (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(count(QStringLiteral("SELECT STATUS_FLAG FROM JOURNALPOS WHERE REC_ID=%1").arg(saft)), 125);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE JOURNAL_ID=%1 AND STATUS_FLAG=126 AND "
                                   "REFERENZ_ID=%2 AND POSITION=4 AND MENGE=-1")
                        .arg(id)
                        .arg(saft)),
              1);
    // the cancelled line and its cancelling line are drawn grey, a line below its purchase price red and bold
    const int priceColumn = win->grdItems->ColumnByFieldName(QStringLiteral("EPREIS"));
    EXPECT_EQ(win->grdItems->CellStyle(priceColumn, 2).FontColor, QColor(0x64, 0x64, 0x64));
    EXPECT_EQ(win->grdItems->CellStyle(priceColumn, 4).FontColor, QColor(0x64, 0x64, 0x64));
    EXPECT_FALSE(win->grdItems->CellStyle(priceColumn, 1).Bold);
    s_db->exec(QStringLiteral("UPDATE JOURNALPOS SET EK_PREIS=0.90 WHERE JOURNAL_ID=%1 AND POSITION=1").arg(id));
    dm->qryItems.Refresh();
    EXPECT_TRUE(win->grdItems->CellStyle(priceColumn, 1).Bold);
    EXPECT_EQ(win->grdItems->CellStyle(priceColumn, 1).FontColor, QColor(Qt::red));
    s_db->exec(QStringLiteral("UPDATE JOURNALPOS SET EK_PREIS=0.30 WHERE JOURNAL_ID=%1 AND POSITION=1").arg(id));
    dm->qryItems.Refresh();
    // the receipt's sum is what is left: water and bread
    dm->EnsureHeaderSums();
    EXPECT_EQ(qRound(journal(id, "BSUMME").toDouble() * 100), 59 + 229);

    // a cancelled line, a number of no line and text that is no number change nothing
    ASSERT_TRUE(dm->qryItems.Locate(QStringLiteral("REC_ID"), saft));
    type(QString());
    win->btnDeleteLastItemClick();
    type(QStringLiteral("9"));
    win->btnDeleteLastItemClick();
    EXPECT_TRUE(win->edInput->text().isEmpty());
    type(QStringLiteral("zwei"));
    win->btnDeleteLastItemClick();
    EXPECT_EQ(win->LastSound(), stError);
    EXPECT_EQ(lines(), 4);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE JOURNAL_ID=%1").arg(id)), 4);

    // two lines on one place (as a take-over leaves them) are numbered in the order they were made
    s_db->exec(QStringLiteral("UPDATE JOURNALPOS SET POSITION=1 WHERE JOURNAL_ID=%1").arg(id));
    dm->qryItems.Refresh();
    ASSERT_TRUE(dm->qryItems.Locate(QStringLiteral("POSITION"), 1));
    dm->qryItems.First();
    type(QString());
    win->btnDeleteLastItemClick(); // water, the first line
    EXPECT_EQ(positions(), (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(POSITION ORDER BY REC_ID) FROM JOURNALPOS WHERE "
                                    "JOURNAL_ID=%1")
                         .arg(id))
                  .toString(),
              QStringLiteral("1,2,3,4,5"));
}

// The cancelling line, the mark of the cancelled line, the release of its serial numbers and the header sums are
// one unit of work: a failure at any of them leaves the receipt as it was, on the server and on the screen. A
// cancel that works leaves the window's lines and header as the server stores them (they are not read again).
TEST_F(ReceiptCommandsTest, APositionCancelIsOneUnitOfWorkAndTheWindowHoldsWhatIsStored)
{
    startTill();
    scan(kWasser);
    scan(kSaft);
    scan(kBrot);
    const qint32 id = dm->JournalID();
    const qint32 saft =
        scalar(QStringLiteral("SELECT REC_ID FROM JOURNALPOS WHERE JOURNAL_ID=%1 AND POSITION=2").arg(id)).toInt();
    s_db->exec(QStringLiteral("INSERT INTO JOURNALPOS_SERNUM (QUELLE, JOURNAL_ID, JOURNALPOS_ID, ARTIKEL_ID, SNUM_ID) "
                              "VALUES (13, %1, %2, 2, 7)")
                   .arg(id)
                   .arg(saft));
    const auto stored = [&] {
        return scalar(QStringLiteral("SELECT CONCAT(GROUP_CONCAT(CONCAT_WS(':', REC_ID, POSITION, STATUS_FLAG, "
                                     "REFERENZ_ID, MENGE) ORDER BY REC_ID), '|', (SELECT BSUMME FROM JOURNAL WHERE "
                                     "REC_ID=%1), '|', (SELECT COUNT(*) FROM JOURNALPOS_SERNUM WHERE JOURNAL_ID=%1)) "
                                     "FROM JOURNALPOS WHERE JOURNAL_ID=%1")
                          .arg(id))
            .toString();
    };
    dm->EnsureHeaderSums();
    const QString before = stored();
    const double shownSum = dm->qryJournal.FieldByName(QStringLiteral("BSUMME")).AsFloat();
    const struct
    {
        const char *step;
        const char *trigger; // fails that step
    } failures[] = {
        {"the cancelling line", "BEFORE INSERT ON JOURNALPOS"},
        {"the mark of the cancelled line", "BEFORE UPDATE ON JOURNALPOS"},
        {"the release of the serial numbers", "BEFORE DELETE ON JOURNALPOS_SERNUM"},
        {"the header sums", "BEFORE UPDATE ON JOURNAL"},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.step);
        s_db->exec(QStringLiteral("CREATE TRIGGER KIVO_TEST_FAILS %1 FOR EACH ROW SIGNAL SQLSTATE '45000' SET "
                                  "MESSAGE_TEXT='Testfehler'")
                       .arg(QLatin1String(f.trigger)));
        message.shown.clear();
        type(QStringLiteral("2"));
        win->btnDeleteLastItemClick();
        s_db->exec(QStringLiteral("DROP TRIGGER KIVO_TEST_FAILS"));
        EXPECT_TRUE(shown(QStringLiteral("Testfehler"))) << "the failure is shown";
        EXPECT_EQ(stored(), before) << "the receipt is as it was";
        EXPECT_EQ(lines(), 3);
        ASSERT_TRUE(dm->qryItems.Locate(QStringLiteral("REC_ID"), saft));
        EXPECT_EQ(dm->qryItems.FieldByName(QStringLiteral("STATUS_FLAG")).AsInteger(), 0);
        EXPECT_EQ(dm->qryJournal.FieldByName(QStringLiteral("BSUMME")).AsFloat(), shownSum);
    }

    type(QStringLiteral("2"));
    win->btnDeleteLastItemClick();
    ASSERT_EQ(lines(), 4);
    EXPECT_NE(stored(), before);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS_SERNUM WHERE JOURNAL_ID=%1").arg(id)), 0);
    // every stored column of every line and the header's sums, as the server has them
    const std::unique_ptr<db::Query> fresh = dm->GetQuery();
    fresh->SQL().SetText(QStringLiteral("SELECT * FROM JOURNALPOS WHERE TOP_POS_ID=-1 AND JOURNAL_ID=%1 ORDER BY "
                                        "POSITION, REC_ID")
                             .arg(id));
    fresh->Open();
    ASSERT_EQ(fresh->RecordCount(), lines());
    for (int r = 0; r < lines(); ++r)
        for (int c = 0; c < fresh->FieldCount(); ++c) {
            const db::Field &column = fresh->Fields(c);
            const db::Field &shown = dm->qryItems.FieldByName(column.FieldName());
            EXPECT_TRUE(db::sameValue(dm->qryItems.valueAt(r, shown.Index()), fresh->valueAt(r, c)))
                << "line " << r + 1 << " " << column.FieldName().toStdString() << ": "
                << dm->qryItems.valueAt(r, shown.Index()).toString().toStdString() << " shown, "
                << fresh->valueAt(r, c).toString().toStdString() << " stored";
        }
    for (const char *sum : {"BSUMME", "NSUMME", "MSUMME", "BSUMME_1", "NSUMME_1", "MSUMME_1", "WARE", "ROHGEWINN"})
        EXPECT_DOUBLE_EQ(dm->qryJournal.FieldByName(QLatin1String(sum)).AsFloat(), journal(id, sum).toDouble())
            << sum;
    EXPECT_EQ(qRound(journal(id, "BSUMME").toDouble() * 100), 59 + 229);
}

TEST_F(ReceiptCommandsTest, ALineMovesOnePlaceAndNotBeyondTheEnds)
{
    startTill();
    scan(kWasser);
    scan(kSaft);
    scan(kBrot);
    const auto order = [this] {
        return scalar(QStringLiteral("SELECT GROUP_CONCAT(ARTIKEL_ID ORDER BY POSITION) FROM JOURNALPOS WHERE "
                                     "JOURNAL_ID=%1")
                          .arg(dm->JournalID()))
            .toString();
    };
    dm->qryItems.First();
    EXPECT_FALSE(win->btnPosUp->isEnabled());
    EXPECT_TRUE(win->btnPosDown->isEnabled());
    win->btnPosUpClick();
    EXPECT_EQ(order(), QStringLiteral("1,2,3"));
    win->btnPosDownClick();
    EXPECT_EQ(order(), QStringLiteral("2,1,3"));
    // the cursor stays on the moved line
    EXPECT_EQ(item("ARTIKEL_ID").AsInteger(), 1);
    EXPECT_EQ(dm->qryItems.RecNo(), 2);
    win->btnPosDownClick();
    EXPECT_EQ(order(), QStringLiteral("2,3,1"));
    EXPECT_FALSE(win->btnPosDown->isEnabled());
    win->btnPosDownClick();
    EXPECT_EQ(order(), QStringLiteral("2,3,1"));
    EXPECT_EQ(positions(), (QList<int>{1, 2, 3}));
}

TEST_F(ReceiptCommandsTest, OnAGermanTillATakenOverLineIsCancelledNotReturned)
{
    startTill();
    scan(kWasser);
    s_db->exec(QStringLiteral("INSERT INTO JOURNAL (REC_ID, QUELLE, QUELLE_SUB, TERM_ID, MA_ID, ADDR_ID) VALUES "
                              "(8100, 13, 2, 99999, 1, -2)"));
    s_db->exec(QStringLiteral("UPDATE JOURNALPOS SET JOURNAL_SRC=8100 WHERE JOURNAL_ID=%1").arg(dm->JournalID()));
    dm->qryItems.Refresh();
    type(QString());
    win->btnDeleteLastItemClick();
    EXPECT_EQ(lines(), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE JOURNAL_ID=8100")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE JOURNAL_ID=%1 AND STATUS_FLAG=126")
                        .arg(dm->JournalID())),
              1);
}

class AustrianReceiptCommandsTest : public ReceiptCommandsTest
{
protected:
    void SetUp() override
    {
        ReceiptCommandsTest::SetUp();
        beforeCreate = [this](TfrmMain &) { dm->SetFiscalCountry(QStringLiteral("AT")); };
    }
};

TEST_F(AustrianReceiptCommandsTest, ATakenOverLineGoesBackToItsParkedReceiptOrToANewOne)
{
    startTill();
    scan(kWasser);
    scan(kSaft);
    scan(kBrot);
    const qint32 id = dm->JournalID();
    const auto lineAt = [&](int pos) {
        return scalar(
                   QStringLiteral("SELECT REC_ID FROM JOURNALPOS WHERE JOURNAL_ID=%1 AND POSITION=%2").arg(id).arg(pos))
            .toInt();
    };
    const qint32 wasser = lineAt(1), saft = lineAt(2), brot = lineAt(3);
    // juice was taken over from the parked receipt 8200 (which keeps one line of its own), bread from 8300, which
    // is gone meanwhile
    s_db->exec(QStringLiteral("INSERT INTO JOURNAL (REC_ID, QUELLE, QUELLE_SUB, TERM_ID, KASSEN_ID, MA_ID, ADDR_ID, "
                              "MWST_1, MWST_2) VALUES (8200, 13, 2, 99999, 1, 1, -2, 19, 7)"));
    s_db->exec(QStringLiteral("INSERT INTO JOURNALPOS (JOURNAL_ID, QUELLE, QUELLE_SUB, POSITION, TOP_POS_ID, "
                              "ARTIKELTYP, ARTIKEL_ID, MENGE, EPREIS, GPREIS, STEUER_CODE, BEZEICHNUNG) VALUES "
                              "(8200, 13, 2, 7, -1, 'N', 4, 1, 0.95, 0.95, 0, 'Briefmarke')"));
    s_db->exec(QStringLiteral("UPDATE JOURNALPOS SET JOURNAL_SRC=8200 WHERE REC_ID=%1").arg(saft));
    s_db->exec(QStringLiteral("UPDATE JOURNALPOS SET JOURNAL_SRC=8300 WHERE REC_ID=%1").arg(brot));
    dm->qryItems.Refresh();

    // by its number: juice goes back, without any right to cancel lines
    type(QStringLiteral("2"));
    win->btnDeleteLastItemClick();
    EXPECT_EQ(lines(), 2);
    EXPECT_EQ(positions(), (QList<int>{1, 2}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE STATUS_FLAG=126")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT JOURNAL_ID FROM JOURNALPOS WHERE REC_ID=%1").arg(saft)), 8200);
    EXPECT_EQ(count(QStringLiteral("SELECT JOURNAL_SRC FROM JOURNALPOS WHERE REC_ID=%1").arg(saft)), -1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(POSITION ORDER BY POSITION) FROM JOURNALPOS WHERE "
                                    "JOURNAL_ID=8200"))
                  .toString(),
              QStringLiteral("1,2"));
    EXPECT_EQ(count(QStringLiteral("SELECT POSITION FROM JOURNALPOS WHERE REC_ID=%1").arg(brot)), 2);

    // as the current line: bread's receipt is gone, so a new parked receipt takes it
    ASSERT_TRUE(dm->qryItems.Locate(QStringLiteral("REC_ID"), brot));
    type(QString());
    win->btnDeleteLastItemClick();
    EXPECT_EQ(lines(), 1);
    EXPECT_EQ(item("REC_ID").AsInteger(), wasser);
    const qint32 made = count(QStringLiteral("SELECT JOURNAL_ID FROM JOURNALPOS WHERE REC_ID=%1").arg(brot));
    EXPECT_GT(made, 8200);
    EXPECT_EQ(journal(made, "PROJEKT").toString(), QStringLiteral("Ursprungsbon nicht vorhanden"));
    EXPECT_EQ(journal(made, "TERM_ID").toInt(), 99999);
    EXPECT_EQ(journal(made, "QUELLE").toInt(), 13);
    EXPECT_EQ(journal(made, "KUN_NAME1").toString(), QStringLiteral("Barverkauf"));
    EXPECT_EQ(count(QStringLiteral("SELECT ADDR_ID FROM JOURNALPOS WHERE REC_ID=%1").arg(brot)), -2);
    EXPECT_EQ(qRound(journal(made, "BSUMME").toDouble() * 100), 229);
    // and the receipt at the till is what is left
    dm->EnsureHeaderSums();
    EXPECT_EQ(qRound(journal(id, "BSUMME").toDouble() * 100), 59);
}

// ---- the cancel on the customer display -------------------------------------------------------------------------

class CancelDisplayTest : public ReceiptCommandsTest
{
protected:
    void SetUp() override
    {
        ReceiptCommandsTest::SetUp();
        pty = std::make_unique<PtyPair>(dir.path(), QStringLiteral("disp"));
        QFile map(qEnvironmentVariable("KIVO_PORTS_MAP"));
        ASSERT_TRUE(map.open(QIODevice::Append));
        map.write((QStringLiteral("COM3=") + pty->nodeA() + u'\n').toUtf8());
        map.close();
        COMManager().RecheckPorts();
        setTill("DISPLAY", 1);
        setTillText("DISPLAYPORT", QStringLiteral("COM3"));
        setTillText("DISPLAYTREIBER", QStringLiteral("TEST"));
        for (const auto &[name, value] : std::initializer_list<std::pair<const char *, const char *>>{
                 {"DEFAULT", "TEST"}, {"BILD_10", "%10:d %8:s %7:.2f"}, {"BILD_15", "STORNO %10:d %8:s %7:.2f"}})
            s_db->exec(QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, VAL_CHAR, VAL_TYP) VALUES "
                                      "('TREIBER\\\\KASSENDISPLAYS\\\\TEST', '%1', '%2', 1)")
                           .arg(QString::fromLatin1(name), QString::fromUtf8(value)));
    }
    void TearDown() override
    {
        ReceiptCommandsTest::TearDown();
        pty.reset();
    }
    std::unique_ptr<PtyPair> pty;
};

TEST_F(CancelDisplayTest, TheDisplayShowsTheCancelledLineNegatedAndNothingForARefusedCancel)
{
    startTill(QStringLiteral("kasse"));
    ASSERT_EQ(win->DisplayPort(), 3);
    scan(kWasser);
    scan(kSaft);
    pty->drainB(300);
    type(QStringLiteral("1"));
    win->btnDeleteLastItemClick();
    EXPECT_EQ(pty->drainB(300), QByteArray("STORNO 1 Mineralwasser still 1,0 l -0,59"));
    // a cancelled line is not cancelled again and shows nothing
    type(QStringLiteral("1"));
    win->btnDeleteLastItemClick();
    EXPECT_TRUE(pty->drainB(300).isEmpty());
    // a changed quantity shows the line
    ASSERT_TRUE(dm->qryItems.Locate(QStringLiteral("POSITION"), 2));
    type(QStringLiteral("2"));
    win->ChangeQuantity();
    EXPECT_EQ(pty->drainB(300), (QStringLiteral("2 ") + TfrmMain::ReplaceUmlauts(item("BEZEICHNUNG").AsString()) +
                                 rtl::Format(QStringLiteral(" %.2f"), {item("GPREIS").AsFloat()}))
                                    .toLatin1());
}

// ---- booked receipts on the journal page ------------------------------------------------------------------------

TEST_F(ReceiptCommandsTest, ABookedReceiptIsCancelledAndPrintedOnceAndASecondCancelMakesNothing)
{
    startTill();
    scan(kWasser);
    scan(kSaft);
    const qint32 id = bookCash();
    const QString number = journal(id, "VRENUM").toString();
    const QByteArray sale = printed();
    ASSERT_FALSE(sale.isEmpty());

    selectInJournal(id);
    message.shown.clear();
    yes();
    win->btnCancelReceiptClick();
    EXPECT_TRUE(shown(QStringLiteral("Soll der Bon ") + number + QStringLiteral(" wirklich storniert werden?")));
    const qint32 storno = count(QStringLiteral("SELECT REC_ID FROM JOURNAL WHERE STORNO_ID=%1 AND STADIUM=126").arg(id));
    ASSERT_GT(storno, 0);
    EXPECT_EQ(journal(id, "STADIUM").toInt(), 125);
    EXPECT_EQ(qRound(journal(storno, "BSUMME").toDouble() * 100), -qRound(journal(id, "BSUMME").toDouble() * 100));
    // the cancelling receipt on the printer
    const QByteArray withStorno = printed();
    EXPECT_TRUE(withStorno
                    .contains(rtl::FormatFloat(QStringLiteral(",#0.00"), journal(storno, "BSUMME").toDouble())
                                  .toLatin1()));
    EXPECT_EQ(win->LastReceiptId(), storno);
    // the list stands on the cancelling receipt; its TSE transaction started and ended
    EXPECT_EQ(dm->qryReceiptJournal.FieldByName(QStringLiteral("REC_ID")).AsInteger(), storno);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TSE_LOG WHERE JOURNAL_ID=%1").arg(storno)), 2);

    // once more on the cancelled receipt: no receipt, no print
    ASSERT_TRUE(dm->qryReceiptJournal.Locate(QStringLiteral("REC_ID"), id));
    yes();
    win->btnCancelReceiptClick();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE STORNO_ID=%1 AND STADIUM=126").arg(id)), 1);
    EXPECT_TRUE(printed().isEmpty());
    EXPECT_EQ(win->LastReceiptId(), storno);

    // a No leaves the receipt as it is; training mode does nothing at all
    message.shown.clear();
    ASSERT_TRUE(dm->qryReceiptJournal.Locate(QStringLiteral("REC_ID"), storno));
    win->btnCancelReceiptClick();
    dm->SetTrainingsmodus(true);
    yes();
    win->btnCancelReceiptClick();
    dm->SetTrainingsmodus(false);
    EXPECT_EQ(message.shown.size(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE STORNO_ID=%1 AND STADIUM=126").arg(storno)), 0);
}

TEST_F(ReceiptCommandsTest, ACopyOfABookedReceiptBecomesTheOpenReceiptWithItsOwnTseTransaction)
{
    startTill();
    scan(kWasser);
    scan(kSaft);
    const qint32 id = bookCash();
    const qint32 empty = dm->JournalID();
    ASSERT_NE(empty, id);

    // refused while the receipt has lines
    scan(kBrot);
    selectInJournal(id);
    win->btnCopyReceiptClick();
    EXPECT_TRUE(shown(QStringLiteral("Sie können einen Bon erst kopieren")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE QUELLE=13")), 1);
    win->PageMain->setCurrentWidget(win->pMain);
    type(QString());
    win->btnDeleteLastItemClick();
    yes();
    win->AbortReceipt(false);
    ASSERT_EQ(lines(), 0);

    const qint32 open = dm->JournalID();
    selectInJournal(id);
    message.shown.clear();
    win->btnCopyReceiptClick();
    // a cash sale asks nothing
    EXPECT_TRUE(message.shown.isEmpty()) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(win->PageMain->currentWidget(), win->pMain);
    const qint32 copy = dm->JournalID();
    EXPECT_NE(copy, id);
    EXPECT_EQ(journal(copy, "STADIUM").toInt(), stKopie);
    EXPECT_EQ(lines(), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE REC_ID=%1").arg(open)), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TSE_LOG WHERE JOURNAL_ID=%1 AND TYP_FLAG='S'").arg(copy)),
              1);
    dm->EnsureHeaderSums();
    EXPECT_EQ(qRound(journal(copy, "BSUMME").toDouble() * 100), qRound(journal(id, "BSUMME").toDouble() * 100));
}

// Two tills cancel one booked receipt at the same moment: the sales window of till 1 and the booking engine of
// till 2 in a session and thread of its own. One cancelling receipt stands and exactly one of them prints.
TEST_F(ReceiptCommandsTest, TwoTillsCancelOneBookedReceipt)
{
    startTill();
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        scan(kWasser);
        const qint32 id = bookCash();
        selectInJournal(id);
        const qint32 windowPrintsBefore = win->LastReceiptId();

        std::atomic<bool> go{false};
        std::atomic<int> otherPrints{0};
        std::exception_ptr failure;
        std::thread other([&] {
            try {
                TDM1 module;
                module.Connection.SetParams(s_db->connectParams());
                module.Connection.Connect();
                module.Clients->LoadBaseSettings();
                module.Clients->Settings.ActiveUserId = 2;
                module.Clients->Settings.ActiveUserName = QStringLiteral("Anna Schmidt");
                module.SetFiscalCountry(QStringLiteral("DE"));
                RecordingMessageDialog dialog;
                module.SetDialogs(nullptr, &dialog, nullptr);
                FakeMainWindow window;
                module.MainWindow = &window;
                SettingsHost host;
                TTillSettings settings(*module.Clients, host);
                settings.CashRegisterNumber = QStringLiteral("2");
                settings.CashRegisterMainKey = QStringLiteral("KASSE2");
                module.frmSettings = &settings;
                TKIVOKasse kasse(&module);
                kasse.SetCashRegisterNo(QStringLiteral("2"));
                kasse.SetRecordId(id);
                while (!go.load())
                    std::this_thread::yield();
                // the window's rule: only a cancelling receipt that was made is printed
                if (kasse.CancelReceipt(false) > 0)
                    ++otherPrints;
                module.frmSettings = nullptr;
                module.MainWindow = nullptr;
            } catch (...) {
                failure = std::current_exception();
            }
        });
        yes();
        go = true;
        win->btnCancelReceiptClick();
        other.join();
        if (failure)
            std::rethrow_exception(failure);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE STORNO_ID=%1 AND STADIUM=126").arg(id)), 1);
        EXPECT_EQ(journal(id, "STADIUM").toInt(), 125);
        const bool windowPrinted = win->LastReceiptId() != windowPrintsBefore;
        EXPECT_EQ(int(windowPrinted) + otherPrints.load(), 1);
        win->PageMain->setCurrentWidget(win->pMain);
    }
}

// ---- delivery note ----------------------------------------------------------------------------------------------

TEST_F(ReceiptCommandsTest, AReceiptWithACustomerContinuesAsADeliveryNoteAndACashSaleIsRefused)
{
    startTill();
    scan(kWasser);
    win->btnClick(7);
    EXPECT_TRUE(shown(QStringLiteral("Fehlerhafte Kundenzuordnung!")));
    EXPECT_EQ(win->LastSound(), stError);
    EXPECT_EQ(lines(), 1);

    win->SetAddress(1);
    // the delivery note goes to the receipt printer's protocol path here, not to a report printer
    win->frmSettings()->Controls.cbPrintProtocolOnReceipt = true;
    const qint32 id = dm->JournalID();
    message.shown.clear();
    message.answers.clear();
    yes(2); // continue as a delivery note, take the customer's payment kind
    win->btnClick(7);
    EXPECT_TRUE(shown(QStringLiteral("Soll der Bon als Lieferschein weitegeführt werden?")));
    EXPECT_TRUE(shown(QStringLiteral("Möchten Sie die ZAHLART des Kunden übernehmen ?")));
    const qint32 note = count(QStringLiteral("SELECT MAX(REC_ID) FROM LIEFERSCHEIN WHERE ADDR_ID=1"));
    ASSERT_GT(note, 0) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LIEFERSCHEIN_POS WHERE LIEFERSCHEIN_ID=%1").arg(note)), 1);
    EXPECT_EQ(journal(id, "STADIUM").toInt(), 121);
    EXPECT_EQ(journal(id, "FOLGENR").toInt(), note);
    // the till has its next empty receipt
    EXPECT_NE(dm->JournalID(), id);
    EXPECT_EQ(lines(), 0);
}

// Without the receipt printer for protocols the delivery note goes through its report: from the print dialog when
// that is shown, else at once; the journal page's reprint of the receipt prints its delivery note in its place.
TEST_F(ReceiptCommandsTest, TheDeliveryNoteIsPrintedThroughItsReport)
{
    {
        QSqlDatabase c = s_db->connection();
        runSqlFile(c, dbFile(QStringLiteral("demo/60_reports.sql")));
    }
    startTill();
    TfrmPrint &print = *win->PrintForm();
    int dialogs = 0;
    print.ExecDialog = [&](QDialog &d) {
        ++dialogs;
        if (&d == &print)
            print.Print(); // "Drucken"
        return int(QDialog::Accepted);
    };
    struct Case
    {
        bool dialog;
        bool fromJournal;
    };
    for (const Case &c : QList<Case>{{true, false}, {false, false}, {false, true}}) {
        SCOPED_TRACE(c.dialog * 10 + c.fromJournal);
        const QString pdf = dir.filePath(QStringLiteral("lieferschein_%1%2.pdf").arg(c.dialog).arg(c.fromJournal));
        print.PrintToFile = pdf;
        dialogs = 0;
        win->frmSettings()->Controls.cbPrintProtocolOnReceipt = false;
        win->frmSettings()->Controls.cbShowProtocolPrintDialog = c.dialog;
        scan(kWasser);
        scan(kBrot);
        win->SetAddress(1);
        const qint32 id = dm->JournalID();
        message.answers.clear();
        yes(2); // continue as a delivery note, take the customer's payment kind
        win->BonWeiterleiten();
        const qint32 note = count(QStringLiteral("SELECT FOLGENR FROM JOURNAL WHERE REC_ID=%1").arg(id));
        ASSERT_GT(note, 0) << shownTexts().join(u'|').toStdString();
        if (c.fromJournal) {
            ASSERT_TRUE(QFile::remove(pdf));
            selectInJournal(id);
            win->btnPrintJournalReceiptClick();
            win->PageMain->setCurrentWidget(win->pMain);
        }
        EXPECT_EQ(dialogs, c.dialog ? 1 : 0);
        const QString text = pdfText(pdf);
        const QString number =
            scalar(QStringLiteral("SELECT VLSNUM FROM LIEFERSCHEIN WHERE REC_ID=%1").arg(note)).toString();
        ASSERT_FALSE(number.isEmpty());
        for (const QString &part : {QStringLiteral("Lieferschein"), number, QStringLiteral("Max Mustermann"),
                                    QStringLiteral("Mineralwasser"), QStringLiteral("Vollkornbrot")})
            EXPECT_TRUE(text.contains(part)) << part.toStdString() << " in " << text.toStdString();
    }
}

// ---- the log-off and exit pages, the tenant change --------------------------------------------------------------

TEST_F(ReceiptCommandsTest, TheLogOffPageLogsOffAndInAgainAndIsRefusedWithLines)
{
    int logins = 0;
    QString nextUser = QStringLiteral("kasse");
    beforeCreate = [&](TfrmMain &w) {
        w.Login = [&, this](bool, QString &client) {
            ++logins;
            client = QStringLiteral("Test");
            if (logins == 1)
                return dm->Clients->SetConnect(0) && dm->Clients->Connect() &&
                       dm->Clients->Login(QStringLiteral("chef"), QStringLiteral("chef"), false);
            return dm->Clients->Login(nextUser, nextUser, false);
        };
    };
    startTill();
    scan(kWasser);
    win->miLogoutClick();
    EXPECT_EQ(logins, 1);
    EXPECT_TRUE(shown(QStringLiteral("Sie können das Programm erst beenden")));
    EXPECT_EQ(win->PageMain->currentWidget(), win->pMain);

    type(QString());
    win->btnDeleteLastItemClick();
    yes();
    win->AbortReceipt(false);
    win->miLogoutClick();
    EXPECT_EQ(logins, 2);
    EXPECT_EQ(win->PageMain->currentWidget(), win->pMain);
    EXPECT_EQ(win->StatusText(0), QStringLiteral("Kassierer: Anna Schmidt"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LOGIN WHERE MA_ID=1 AND LOGOUT IS NOT NULL")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LOGIN WHERE MA_ID=2 AND LOGIN IS NOT NULL")), 1);
    // the receipt of the till is open again for the new cashier
    EXPECT_TRUE(dm->qryJournal.Active());
    scan(kSaft);
    EXPECT_EQ(lines(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT MA_ID FROM JOURNAL WHERE REC_ID=%1").arg(dm->JournalID())), 2);
}

TEST_F(ReceiptCommandsTest, TheExitPageClosesTheWindowWithOneLogoutRow)
{
    startTill();
    win->PageMain->setCurrentWidget(win->pExit);
    EXPECT_FALSE(win->isVisible());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LOGIN WHERE MA_ID=1 AND LOGOUT IS NOT NULL")), 1);
}

TEST_F(ReceiptCommandsTest, TheTenantChangeLogsInAnewAndRebuildsTheTill)
{
    QList<bool> starts;
    beforeCreate = [&](TfrmMain &w) {
        w.Login = [&, this](bool isStart, QString &client) {
            starts << isStart;
            client = QStringLiteral("Test");
            const QString user = starts.size() == 1 ? QStringLiteral("chef") : QStringLiteral("kasse");
            return dm->Clients->SetConnect(0) && dm->Clients->Connect() && dm->Clients->Login(user, user, false);
        };
    };
    startTill();
    scan(kWasser);
    win->miChangeClientClick();
    EXPECT_TRUE(shown(QStringLiteral("Sie können das Programm erst beenden")));
    EXPECT_EQ(starts.size(), 1);
    type(QString());
    win->btnDeleteLastItemClick();
    yes();
    win->AbortReceipt(false);

    win->miChangeClientClick();
    // the login may choose the tenant
    EXPECT_EQ(starts, (QList<bool>{true, true}));
    EXPECT_EQ(win->StatusText(0), QStringLiteral("Kassierer: Anna Schmidt"));
    EXPECT_EQ(win->windowTitle(), QStringLiteral("KIVO-Kasse Pro | Mandant: Test"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LOGIN WHERE MA_ID=1 AND LOGOUT IS NOT NULL")), 1);
    // the till sells again with the objects made for the new login
    ASSERT_NE(win->Kasse(), nullptr);
    scan(kSaft);
    EXPECT_EQ(lines(), 1);
    // the new cashier has no right to change tenants
    message.shown.clear();
    win->miChangeClientClick();
    EXPECT_TRUE(shown(QStringLiteral("Für diese Funktion fehlen Ihnen die Rechte.")));
}

// ---- removing the till ------------------------------------------------------------------------------------------

TEST_F(ReceiptCommandsTest, RemovingTheTillDeletesItsKeysOnlyAndIsRefusedForAnRksvTill)
{
    setTillText("BELOW", QStringLiteral("x"), "KASSE1\\\\DRUCKER");
    setTillText("OTHER", QStringLiteral("x"), "KASSE10");
    setTillText("OTHER", QStringLiteral("x"), "KASSE10\\\\DRUCKER");
    startTill();
    const auto keys = [this](const char *key) {
        return count(QStringLiteral("SELECT COUNT(*) FROM REGISTRY WHERE MAINKEY='%1'").arg(QString::fromLatin1(key)));
    };
    const int own = keys("KASSE1");
    ASSERT_GT(own, 0);

    // with DEP rows the till's key must stay
    s_db->exec(QStringLiteral("INSERT INTO DEP (ID, QUELLE, KASSEN_ID) VALUES (1, 3, 1)"));
    yes();
    win->miResetClick();
    EXPECT_TRUE(shown(QStringLiteral("Die Kasse kann nicht entfernt werden")));
    EXPECT_EQ(keys("KASSE1"), own);
    EXPECT_TRUE(win->isVisible());
    s_db->exec(QStringLiteral("DELETE FROM DEP"));

    // a No keeps everything
    message.answers.clear();
    win->miResetClick();
    EXPECT_EQ(keys("KASSE1"), own);

    yes();
    win->miResetClick();
    EXPECT_EQ(keys("KASSE1"), 0);
    EXPECT_EQ(keys("KASSE1\\\\DRUCKER"), 0);
    EXPECT_EQ(keys("KASSE10"), 1);
    EXPECT_EQ(keys("KASSE10\\\\DRUCKER"), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM REGISTRY WHERE MAINKEY='KASSE\\\\REGISTRIERT' AND "
                                   "NAME='1'")),
              0);
    EXPECT_EQ(TKIVOLocalRegistry().Read(QStringLiteral("POS_GUID"), QStringLiteral("Test"), QStringLiteral("@@")),
              QStringLiteral("@@"));
    EXPECT_FALSE(win->isVisible());
}

TEST_F(ReceiptCommandsTest, RemovingTheTillNeedsItsRight)
{
    startTill(QStringLiteral("kasse"));
    yes();
    win->miResetClick();
    EXPECT_TRUE(shown(QStringLiteral("Für diese Funktion fehlen Ihnen die Rechte.")));
    EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM REGISTRY WHERE MAINKEY='KASSE1'")), 0);
}

// ---- the DEP test page ------------------------------------------------------------------------------------------

TEST_F(ReceiptCommandsTest, TheDepTestPageWritesTheTillsReceiptsAsOneGroup)
{
    startTill();
    scan(kWasser);
    const qint32 id = bookCash();
    const QString number = journal(id, "VRENUM").toString();
    win->Button1Click();
    const QString text = win->memDEP->toPlainText();
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    ASSERT_TRUE(doc.isObject()) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ABC SignaturZertifikat 1")));
    EXPECT_TRUE(text.contains(QStringLiteral("Zertifizierungsstelle 2")));
    EXPECT_TRUE(text.contains(number));
    EXPECT_EQ(win->PageMain->isTabVisible(win->PageMain->indexOf(win->pDebug)), tools::IsDebugBuild());
}

} // namespace
