// The serial-number dialogs, the variant, accessory and package choosers and the article information against the
// private server: the serial state table, the numbers offered, never more numbers than a line needs, a line
// without its numbers cancelled whatever the cashier's rights, two tills assigning one number, special prices of
// variants, the stock box, packages without articles, and article information with one, no and two matches, the
// customer price and F9; and the sales window's commands that open them (article information, accessories and
// spare parts, packages).
#include "tests/sales/salesfixture.h"

#include "core/forms/frmlogin.h"
#include "core/kivoclients.h"
#include "core/tillsettings.h"
#include "platform/db/connection.h"
#include "platform/rtl/floatformat.h"
#include "sales/frmartinfo.h"
#include "sales/frmserialnumbers.h"
#include "sales/frmvariants.h"
#include "sales/serialnumberclaim.h"
#include "ui/dbkivogrid.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

#include <atomic>
#include <thread>
#include <vector>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kKocher = QStringLiteral("4000000000051"); // article 5, serial numbers WK-0001..WK-0003
const QString kWasser = QStringLiteral("4000000000013"); // article 1

class TillDialogsTest : public SalesWindowTest
{
protected:
    void SetUp() override
    {
        SalesWindowTest::SetUp();
        for (const char *sql :
             {"DELETE FROM JOURNALPOS_SERNUM", "UPDATE ARTIKEL_SERNUM SET STATUS='LAGER'",
              "DELETE FROM ARTIKEL_SERNUM WHERE SNUM_ID>3", "DELETE FROM ARTIKEL_VAR",
              "DELETE FROM ARTIKEL_STUECKLIST WHERE ARTIKEL_ART IN ('ZUB','ERS')", "DELETE FROM ARTIKEL_PAKETE",
              "DELETE FROM ARTIKEL_PAKETE_POS", "DELETE FROM ARTIKEL_PREIS WHERE REC_ID>2",
              "UPDATE ADRESSEN SET PR_EBENE=1 WHERE REC_ID=1",
              "INSERT IGNORE INTO BENUTZERRECHTE (REC_ID, GRUPPEN_ID, USER_ID, MODUL_ID, SUBMODUL_ID, RECHTE) "
              "VALUES (15, 2, -1, 10110, 0, 1)"})
            s_db->exec(QString::fromLatin1(sql));
    }
    // The window with the guard on: a dialog the test does not answer is closed and counted, never left waiting.
    // Dialogs of the type Answered are left to the test.
    template <class Answered> void startAnswering(const QString &user = QStringLiteral("chef"))
    {
        guardLeaves = [](QDialog *d) { return qobject_cast<Answered *>(d) != nullptr; };
        start(user);
        ASSERT_FALSE(dm->InClose()) << shownTexts().join(u'|').toStdString();
    }
    // Runs Answer on the next modal dialog of type T once it shows (made per use, it has no hook of its own).
    template <class T> void answerNext(std::function<void(T &)> Answer)
    {
        auto *poll = new QTimer(win.get());
        QObject::connect(poll, &QTimer::timeout, poll, [poll, Answer] {
            if (auto *d = qobject_cast<T *>(QApplication::activeModalWidget())) {
                poll->stop();
                poll->deleteLater();
                Answer(*d);
            }
        });
        poll->start(5);
    }
    // The window's own button or menu item of a command.
    template <class T> T *control(const QString &text)
    {
        for (T *c : win->findChildren<T *>())
            if (c->text() == text)
                return c;
        return nullptr;
    }
    enum class Via { Button, Menu, Call };
    // A command by its button or menu item with the caption, or by calling it.
    void command(Via via, const QString &caption, const std::function<void()> &call)
    {
        if (via == Via::Call)
            call();
        else if (via == Via::Menu)
            control<QAction>(caption)->trigger();
        else
            control<QPushButton>(caption)->click();
    }
    void begin(const QString &user = QStringLiteral("chef"))
    {
        start(user);
        ASSERT_FALSE(dm->InClose()) << shownTexts().join(u'|').toStdString();
        modalGuard->stop();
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
    static void hold(int snum, int quelle, int journal = 500, int line = 501)
    {
        s_db->exec(QStringLiteral("INSERT INTO JOURNALPOS_SERNUM (QUELLE, JOURNAL_ID, JOURNALPOS_ID, ARTIKEL_ID, "
                                  "SNUM_ID) VALUES (%1, %2, %3, 5, %4)")
                       .arg(quelle)
                       .arg(journal)
                       .arg(line)
                       .arg(snum));
    }
    static int assigned(int journal = 900, int line = 901)
    {
        return s_db
            ->scalar(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS_SERNUM WHERE JOURNAL_ID=%1 AND JOURNALPOS_ID=%2")
                         .arg(journal)
                         .arg(line))
            .toInt();
    }
    static void prepare(TfrmSerialNumbersBase &f, int required)
    {
        f.SetArticleId(5);
        f.SetJournalId(900);
        f.SetJournalPosId(901);
        f.SetSerialNumberCount(required);
        f.FormShow();
    }
    static QStringList offered(TfrmSerialNumbersBase &f)
    {
        QStringList out;
        for (f.qrySerialNumbers.First(); !f.qrySerialNumbers.Eof(); f.qrySerialNumbers.Next())
            out << f.qrySerialNumbers.FieldByName(QStringLiteral("SERNUMMER")).AsString();
        f.qrySerialNumbers.First();
        return out;
    }
    QString money(double v) const
    {
        return rtl::FormatFloat(win->frmSettings()->PriceDisplayFormat(), v) + u' ' +
               dm->Clients->Settings.AnchorCurrency;
    }
};

using SerialNumbersTest = TillDialogsTest;

// The state of the sale dialog by required, returned and selected numbers, and of the return dialog.
TEST_F(SerialNumbersTest, TheStateFollowsRequiredReturnedAndSelectedNumbers)
{
    begin();
    struct Case
    {
        bool back;
        int required, returned, selected;
        const char *status;
        bool apply, add, remove, quick;
    };
    const QList<Case> cases = {
        {false, 3, 0, 0, "3 Seriennummern benötigt, 0 erfasst", false, true, true, true},
        {false, 3, 0, 2, "3 Seriennummern benötigt, 2 erfasst", false, true, true, true},
        {false, 2, 0, 2, "alle Seriennummern erfasst", true, false, true, false},
        {false, 1, 2, 3, "2 Seriennummern zurück, 2 noch zurück zunehmen", false, false, true, false},
        {false, 1, 2, 1, "alle Seriennummern zurück genommen", true, true, false, false},
        {true, 2, 0, 0, "2 Seriennummern benötigt, 0 erfasst", false, true, false, true},
        {true, 2, 0, 1, "2 Seriennummern benötigt, 1 erfasst", false, true, true, true},
        {true, 1, 0, 1, "alle Seriennummern erfasst", true, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        s_db->exec(QStringLiteral("DELETE FROM JOURNALPOS_SERNUM"));
        s_db->exec(QStringLiteral("UPDATE ARTIKEL_SERNUM SET STATUS='%1'")
                       .arg(c.back ? QStringLiteral("VK_RECH") : QStringLiteral("LAGER")));
        for (int i = 1; i <= c.selected; ++i)
            hold(i, 13, 900, 901);
        TfrmSerialNumbersBase *f = c.back ? static_cast<TfrmSerialNumbersBase *>(win->SerialNumbersBackForm())
                                          : static_cast<TfrmSerialNumbersBase *>(win->SerialNumbersForm());
        if (!c.back)
            win->SerialNumbersForm()->SetSerialNumberCountReturn(c.returned);
        prepare(*f, c.required);
        EXPECT_EQ(f->StatusText(), QString::fromUtf8(c.status));
        EXPECT_EQ(f->btnApply->isEnabled(), c.apply);
        EXPECT_EQ(f->btnAdd->isEnabled(), c.add);
        EXPECT_EQ(f->btnAddAll->isEnabled(), c.add);
        EXPECT_EQ(f->btnRemove->isEnabled(), c.remove);
        EXPECT_EQ(f->edQuickEdit->isEnabled(), c.quick);
        if (!c.back) {
            EXPECT_EQ(f->lblHeadText->text().isEmpty(), c.returned == 0);
        }
    }
}

// Numbers on an open document of the sources 12, 13 and 15 are not offered for sale; a return offers sold numbers
// that no open till document holds, also when booked documents name them.
TEST_F(SerialNumbersTest, TheNumbersOfferedLeaveOutThoseOnOpenDocuments)
{
    begin();
    hold(2, 12);
    hold(3, 15, 600, 601);
    TfrmSerialNumbers &sale = *win->SerialNumbersForm();
    sale.SetSerialNumberCountReturn(0);
    prepare(sale, 1);
    EXPECT_EQ(offered(sale), QStringList{QStringLiteral("WK-0001")});
    s_db->exec(QStringLiteral("DELETE FROM JOURNALPOS_SERNUM"));
    s_db->exec(QStringLiteral("UPDATE ARTIKEL_SERNUM SET STATUS='VK_RECH' WHERE SNUM_ID IN (1,2)"));
    hold(1, 3, 700, 701);
    hold(1, 3, 710, 711); // sold, returned and sold again: booked rows repeat a number
    hold(2, 13);
    TfrmSerialNumbersBack &back = *win->SerialNumbersBackForm();
    prepare(back, 1);
    EXPECT_EQ(offered(back), QStringList{QStringLiteral("WK-0001")});
    prepare(sale, 1);
    EXPECT_EQ(offered(sale), QStringList{QStringLiteral("WK-0003")});
}

TEST_F(SerialNumbersTest, ALineNeverGetsMoreNumbersThanItNeeds)
{
    begin();
    hold(3, 13, 800, 801); // on another till's receipt
    TfrmSerialNumbers &f = *win->SerialNumbersForm();
    f.SetSerialNumberCountReturn(0);
    prepare(f, 3);
    f.Move(2);
    EXPECT_EQ(assigned(), 2) << "the stock there is";
    EXPECT_EQ(f.StatusText(), QStringLiteral("3 Seriennummern benötigt, 2 erfasst"));
    EXPECT_FALSE(f.btnApply->isEnabled());
    f.Move(4);
    EXPECT_EQ(assigned(), 0);
    prepare(f, 1);
    f.Move(2);
    EXPECT_EQ(assigned(), 1);
    f.Move(1);
    EXPECT_EQ(assigned(), 1);
    EXPECT_EQ(serials::AssignSerialNumber(dm->Connection, {5, 900, 901, 1}, 2, false), serials::arFull);
    EXPECT_EQ(assigned(), 1);
    // Enter at the full count only closes: the typed number is not assigned
    f.OnShown = [](TfrmSerialNumbersBase &d) {
        d.edQuickEdit->setEnabled(true);
        d.edQuickEdit->setText(QStringLiteral("WK-0002"));
        QTest::keyClick(d.edQuickEdit, Qt::Key_Return);
    };
    EXPECT_EQ(f.ShowModal(), int(mrOk));
    f.OnShown = nullptr;
    EXPECT_EQ(assigned(), 1);
}

// Scanning into the quick entry: a number of the list turns the field green and Enter assigns it; an unknown one
// leaves it white and changes nothing.
TEST_F(SerialNumbersTest, TheQuickEntryAssignsAKnownNumber)
{
    begin();
    TfrmSerialNumbers &f = *win->SerialNumbersForm();
    f.SetSerialNumberCountReturn(0);
    prepare(f, 2);
    const QColor white = f.edQuickEdit->palette().color(QPalette::Base);
    f.edQuickEdit->setText(QStringLiteral("wk-0002"));
    EXPECT_EQ(f.edQuickEdit->palette().color(QPalette::Base), QColor(0xB0, 0xFF, 0xB0));
    QTest::keyClick(f.edQuickEdit, Qt::Key_Return);
    EXPECT_EQ(assigned(), 1);
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT SNUM_ID FROM JOURNALPOS_SERNUM")).toInt(), 2);
    EXPECT_TRUE(f.edQuickEdit->text().isEmpty());
    f.edQuickEdit->setText(QStringLiteral("XX-9999"));
    EXPECT_EQ(f.edQuickEdit->palette().color(QPalette::Base), white);
    QTest::keyClick(f.edQuickEdit, Qt::Key_Return);
    EXPECT_EQ(assigned(), 1);
    grabTo(f, QStringLiteral("serial_numbers"));
}

// The sales window shows the dialog for a line of an article with serial numbers until the line has them.
TEST_F(SerialNumbersTest, TheSalesWindowAsksForTheNumbersOfANewLine)
{
    begin();
    int shows = 0;
    win->SerialNumbersForm()->OnShown = [&](TfrmSerialNumbersBase &d) {
        ++shows;
        EXPECT_EQ(d.lblArticleNumber->text(), QStringLiteral("100005"));
        d.Move(1);
        d.btnApply->click();
    };
    scan(kKocher);
    win->SerialNumbersForm()->OnShown = nullptr;
    EXPECT_EQ(shows, 1);
    ASSERT_EQ(lines(), 1) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(assigned(dm->JournalID(), item("REC_ID").AsInteger()), 1);
    // given up: the line does not stay without its number
    win->SerialNumbersForm()->OnShown = [](TfrmSerialNumbersBase &d) { d.btnClose->click(); };
    scan(kKocher);
    win->SerialNumbersForm()->OnShown = nullptr;
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS_SERNUM")).toInt(), 1);
}

// A line that cannot get its serial numbers (the dialog given up, or too few sold numbers for a return) is
// cancelled, also for a cashier without the right to cancel lines.
TEST_F(SerialNumbersTest, ALineWithoutItsNumbersIsCancelledWhateverTheCashiersRight)
{
    struct Case
    {
        const char *user;
        bool cancelRight;
        double quantity;
    };
    for (const Case &c : QList<Case>{{"chef", true, 1}, {"kasse", false, 1}, {"kasse", false, -1}}) {
        SCOPED_TRACE(std::string(c.user) + (c.quantity < 0 ? " return" : " sale"));
        if (!c.cancelRight)
            s_db->exec(QStringLiteral("DELETE FROM BENUTZERRECHTE WHERE REC_ID=15"));
        s_db->exec(QStringLiteral("DELETE FROM JOURNALPOS"));
        task.errors.clear();
        startAnswering<TfrmSerialNumbersBase>(QString::fromLatin1(c.user));
        ASSERT_EQ(dm->Clients->CanOpenModul(10110, 0), c.cancelRight);
        int shows = 0;
        const auto giveUp = [&](TfrmSerialNumbersBase &d) {
            ++shows;
            d.btnClose->click();
        };
        win->SerialNumbersForm()->OnShown = giveUp;
        win->SerialNumbersBackForm()->OnShown = giveUp;
        win->SetQuantity(c.quantity);
        scan(kKocher);
        EXPECT_EQ(shows, c.quantity > 0 ? 1 : 0);
        if (c.quantity < 0)
            EXPECT_EQ(task.errors,
                      QStringList{QStringLiteral("Es sind nicht genügend Seriennummern für die Rückgabe vorhanden.")});
        const qint32 id = dm->JournalID();
        // the line and its cancelling line, and no number held
        EXPECT_EQ(
            s_db->scalar(QStringLiteral("SELECT GROUP_CONCAT(STATUS_FLAG, ':', ROUND(MENGE) ORDER BY POSITION) FROM "
                                        "JOURNALPOS WHERE JOURNAL_ID=%1")
                             .arg(id))
                .toString(),
            c.quantity > 0 ? QStringLiteral("125:1,126:-1") : QStringLiteral("125:-1,126:1"));
        EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS_SERNUM")).toInt(), 0);
        EXPECT_EQ(modalsClosed, 0);
        win.reset();
        dm = std::make_unique<TDM1>();
        dm->SetDialogs(&task, &message, nullptr);
        s_db->exec(QStringLiteral("INSERT IGNORE INTO BENUTZERRECHTE (REC_ID, GRUPPEN_ID, USER_ID, MODUL_ID, "
                                  "SUBMODUL_ID, RECHTE) VALUES (15, 2, -1, 10110, 0, 1)"));
    }
}

TEST_F(SerialNumbersTest, TwoTillsAssignOneNumber)
{
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        s_db->exec(QStringLiteral("DELETE FROM JOURNALPOS_SERNUM"));
        std::atomic<int> ready{0};
        serials::TAssignResult results[2] = {serials::arFull, serials::arFull};
        std::exception_ptr failures[2];
        std::vector<std::thread> tills;
        for (int till = 0; till < 2; ++till)
            tills.emplace_back([&, till] {
                try {
                    db::Connection conn;
                    conn.SetParams(s_db->connectParams());
                    conn.Connect();
                    ++ready;
                    while (ready.load() < 2)
                        std::this_thread::yield();
                    // each till's own receipt line wants the same number
                    results[till] = serials::AssignSerialNumber(conn, {5, 900 + till, 910 + till, 1}, 1, false);
                } catch (...) {
                    failures[till] = std::current_exception();
                    ++ready;
                }
            });
        for (std::thread &t : tills)
            t.join();
        for (const std::exception_ptr &f : failures)
            if (f)
                std::rethrow_exception(f);
        EXPECT_EQ(int(results[0] == serials::arAssigned) + int(results[1] == serials::arAssigned), 1);
        EXPECT_TRUE(results[0] == serials::arTaken || results[1] == serials::arTaken);
        EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS_SERNUM WHERE SNUM_ID=1")).toInt(), 1);
    }
}

// ---- variants, accessories, packages ---------------------------------------------------------------------------

using ChoosersTest = TillDialogsTest;

TEST_F(ChoosersTest, VariantsShowTheirSpecialPriceWhileItIsValid)
{
    begin();
    // master 20 without a price of the level; variants 21 (special price valid now) and 22 (expired yesterday)
    for (int id : {20, 21, 22})
        s_db->exec(QStringLiteral("INSERT INTO ARTIKEL (REC_ID, ARTIKELTYP, ARTNUM, KAS_NAME, VK1, VK1B, VK5, VK5B, "
                                  "STEUER_CODE, MENGE_AKT) VALUES (%1, 'N', 'V%1', 'Variante %1', %2, %3, %4, %5, "
                                  "1, 5)")
                       .arg(id)
                       .arg(id == 20 ? 0 : 20)
                       .arg(id == 20 ? 0 : 23.8)
                       .arg(id == 20 ? 0 : 15)
                       .arg(id == 20 ? 0 : 17.85));
    s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_VAR (MASTER_ARTIKEL_ID, SLAVE_ARTIKEL_ID, VARTEXT) VALUES "
                              "(20, 21, 'rot'), (20, 22, 'blau')"));
    s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_PREIS (ARTIKEL_ID, ADRESS_ID, PREIS_TYP, PREIS, PREIS2, PREIS5, "
                              "GUELTIG_VON, GUELTIG_BIS) VALUES (21, -99, 6, 10, 9, 5, CURDATE() - INTERVAL 1 DAY, "
                              "CURDATE() + INTERVAL 1 DAY), (22, -99, 6, 10, 9, 5, CURDATE() - INTERVAL 9 DAY, "
                              "CURDATE() - INTERVAL 1 DAY)"));
    struct Case
    {
        int level;
        bool gross;
        double v21, v22;
    };
    for (const Case &c : QList<Case>{{1, true, 11.90, 23.80}, {1, false, 10, 20}, {7, true, 5.95, 17.85}}) {
        SCOPED_TRACE(c.level * 10 + c.gross);
        TfrmVariants f(*dm, win.get());
        f.SetArticleId(20);
        f.SetPriceLevel(c.level);
        f.SetGross(c.gross);
        f.FormShow();
        ASSERT_EQ(f.qryVariants.RecordCount(), 2);
        EXPECT_FALSE(f.btnMaster->isEnabled()) << "a master without a price of the level is not sold";
        f.qryVariants.First();
        EXPECT_NEAR(f.qryVariants.FieldByName(QStringLiteral("VKPREIS")).AsFloat(), c.v21, 1e-9);
        f.qryVariants.Next();
        EXPECT_NEAR(f.qryVariants.FieldByName(QStringLiteral("VKPREIS")).AsFloat(), c.v22, 1e-9);
        if (c.level == 1 && c.gross)
            grabTo(f, QStringLiteral("variants"));
    }
    // through the window's command: F12 takes the current variant, Esc nothing
    int step = 0;
    const auto choose = [&](Qt::Key key) {
        QTimer::singleShot(0, [&, key] {
            if (auto *d = qobject_cast<TfrmVariants *>(QApplication::activeModalWidget())) {
                ++step;
                QTest::keyClick(d, key);
            }
        });
    };
    choose(Qt::Key_F12);
    EXPECT_EQ(win->Commands().ShowVariants(20, 1, true), 21);
    choose(Qt::Key_Escape);
    EXPECT_EQ(win->Commands().ShowVariants(20, 1, true), -1);
    EXPECT_EQ(step, 2);
}

TEST_F(ChoosersTest, AccessoriesFollowTheStockBoxWhichIsRemembered)
{
    begin();
    s_db->exec(QStringLiteral("UPDATE ARTIKEL SET MENGE_AKT=0 WHERE REC_ID=4"));
    s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_STUECKLIST (REC_ID, ART_ID, ARTIKEL_ART, MENGE) VALUES (5, 3, "
                              "'ZUB', 2), (5, 4, 'ZUB', 1), (5, 1, 'ERS', 6)"));
    TfrmSuppliesSpare &f = *win->SuppliesSpareForm();
    f.SetArticleId(5);
    f.SetArticleType(QStringLiteral("ZUB"));
    f.SetPriceLevel(1);
    f.FormShow();
    EXPECT_EQ(f.lblHead->text(), QStringLiteral("Zubehör auswählen"));
    EXPECT_EQ(f.qryParts.RecordCount(), 2);
    EXPECT_EQ(f.ArticleId(), -1);
    f.cbStock->setChecked(true);
    f.cbStockClick();
    ASSERT_EQ(f.qryParts.RecordCount(), 1) << "a part without stock is left out";
    grabTo(f, QStringLiteral("supplies"));
    f.FormClose();
    EXPECT_TRUE(dm->Clients->GetUserValue(QStringLiteral("KASSE"), QStringLiteral("ZUB_ERS_BESTAND"), false));
    // shown again: the box as left, spare parts this time
    f.SetArticleId(5);
    f.SetArticleType(QStringLiteral("ERS"));
    f.FormShow();
    EXPECT_TRUE(f.cbStock->isChecked());
    EXPECT_EQ(f.lblHead->text(), QStringLiteral("Ersatzteil auswählen"));
    ASSERT_EQ(f.qryParts.RecordCount(), 1);
    f.OnShown = [](TfrmSuppliesSpare &d) { d.btnApplyClick(); };
    f.SetArticleId(5);
    EXPECT_EQ(f.ShowModal(), int(mrOk));
    f.OnShown = nullptr;
    EXPECT_EQ(f.ArticleId(), 1);
    EXPECT_DOUBLE_EQ(f.Quantity(), 6);
}

TEST_F(ChoosersTest, APackageOfFreeArticlesOnlyCannotBeTaken)
{
    begin();
    s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_PAKETE (REC_ID, NUMMER, BEZEICHNUNG, ERSTELLT, ERST_NAME) VALUES "
                              "(1, 'P1', 'Frühstück', NOW(), 'chef'), (2, 'P2', 'Nur Text', NOW(), 'chef')"));
    s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_PAKETE_POS (PAKET_ID, POSITION, ARTIKEL_ID, ARTIKELTYP, KURZTEXT, "
                              "MENGE, EPREIS) VALUES (1, 1, 3, 'N', 'Vollkornbrot', 2, 2.14), (1, 2, -1, 'F', 'Frei', "
                              "1, 1), (2, 1, -1, 'T', 'Hinweis', 1, 0)"));
    TfrmPaket f(*dm, win.get());
    f.OnShown = [](TfrmPaket &d) {
        ASSERT_TRUE(d.qryPakete.Locate(QStringLiteral("REC_ID"), 1));
        EXPECT_EQ(d.qryPositions.RecordCount(), 1) << "free and text lines are not listed";
        EXPECT_TRUE(d.btnApply->isEnabled());
        ASSERT_TRUE(d.qryPakete.Locate(QStringLiteral("REC_ID"), 2));
        EXPECT_EQ(d.qryPositions.RecordCount(), 0);
        EXPECT_FALSE(d.btnApply->isEnabled());
        d.btnApplyClick();
        EXPECT_TRUE(d.isVisible());
        d.btnDetailsClick();
        grabTo(d, QStringLiteral("packages"));
        d.btnClose->click();
    };
    EXPECT_EQ(f.ShowModal(), int(mrClose));
    EXPECT_EQ(f.PaketId(), -1);
    f.OnShown = [](TfrmPaket &d) {
        d.qryPakete.Locate(QStringLiteral("REC_ID"), 1);
        d.btnApplyClick();
    };
    EXPECT_EQ(f.ShowModal(), int(mrOk));
    EXPECT_EQ(f.PaketId(), 1);
}

// The window adds the chosen accessory or spare part of the current line's article with the line's quantity times
// the part's own; the chooser gets the receipt's price level when a customer is assigned, else the till's.
TEST_F(ChoosersTest, TheWindowAddsAPartWithTheLinesQuantityTimesItsOwn)
{
    setTill("SEARCH_ZUB", 1);
    setTill("SEARCH_ERS", 1);
    s_db->exec(QStringLiteral("UPDATE ADRESSEN SET PR_EBENE=3 WHERE REC_ID=1"));
    s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_STUECKLIST (REC_ID, ART_ID, ARTIKEL_ART, MENGE) VALUES (1, 3, "
                              "'ZUB', 2), (1, 4, 'ERS', 3)"));
    startAnswering<TfrmSuppliesSpare>();
    struct Case
    {
        const char *caption;
        Via via;
        int tag;
        bool customer, apply;
        QString line; // the scanned line's article
        double lineQuantity;
        int shows, added; // the article added, -1 none
        double quantity;
        int level;
    };
    const QList<Case> cases = {
        {"Zubehör", Via::Button, 1, false, true, kWasser, 2, 1, 3, 4, 1},
        {"Ersatzteile", Via::Menu, 2, true, true, kWasser, 2, 1, 4, 6, 3},
        {"Zubehör", Via::Menu, 1, true, false, kWasser, 1, 1, -1, 0, 3}, // closed: nothing
        // bread is an accessory itself: its main article's accessories are offered
        {"", Via::Call, 1, false, true, QStringLiteral("4000000000037"), 3, 1, 3, 6, 1},
        {"", Via::Call, 1, false, true, QStringLiteral("4000000000044"), 1, 0, -1, 0, 0}, // no accessories
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QString::fromUtf8(c.caption)).arg(c.added).toStdString());
        win->SetAddress(c.customer ? 1 : -2);
        win->SetQuantity(c.lineQuantity);
        scan(c.line);
        const qint32 id = dm->JournalID();
        const int before = s_db->scalar(QStringLiteral("SELECT MAX(REC_ID) FROM JOURNALPOS")).toInt();
        int shows = 0, level = 0;
        QString type;
        win->SuppliesSpareForm()->OnShown = [&](TfrmSuppliesSpare &d) {
            ++shows;
            level = d.PriceLevel();
            type = d.ArticleType();
            EXPECT_EQ(d.Gross(), dm->Gross());
            ASSERT_EQ(d.qryParts.RecordCount(), 1);
            if (c.apply && c.tag == 1 && !c.customer)
                grabTo(d, QStringLiteral("supplies_of_the_line"));
            c.apply ? d.btnApplyClick() : d.btnClose->click();
        };
        command(c.via, QString::fromUtf8(c.caption), [&] { win->SpareSuppliesClick(c.tag); });
        win->SuppliesSpareForm()->OnShown = nullptr;
        EXPECT_EQ(shows, c.shows);
        if (c.shows > 0) {
            EXPECT_EQ(type, c.tag == 1 ? QStringLiteral("ZUB") : QStringLiteral("ERS"));
            EXPECT_EQ(level, c.level);
            EXPECT_EQ(level, c.customer ? dm->qryJournal.FieldByName(QStringLiteral("PR_EBENE")).AsInteger()
                                        : win->frmSettings()->PriceLevel());
        }
        const QString added = s_db->scalar(QStringLiteral("SELECT GROUP_CONCAT(ARTIKEL_ID, ':', MENGE + 0) FROM "
                                                          "JOURNALPOS WHERE JOURNAL_ID=%1 AND REC_ID>%2")
                                               .arg(id)
                                               .arg(before))
                                  .toString();
        EXPECT_EQ(added, c.added > 0 ? QStringLiteral("%1:%2").arg(c.added).arg(c.quantity) : QString());
    }
    EXPECT_EQ(modalsClosed, 0);
}

// A package's articles are added each with its quantity times the pending quantity (1 when none is pending);
// its free line is left out, and a closed chooser adds nothing.
TEST_F(ChoosersTest, TheWindowAddsThePackagesArticlesWithThePendingQuantity)
{
    s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_PAKETE (REC_ID, NUMMER, BEZEICHNUNG, ERSTELLT, ERST_NAME) VALUES "
                              "(1, 'P1', 'Frühstück', NOW(), 'chef')"));
    s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_PAKETE_POS (PAKET_ID, POSITION, ARTIKEL_ID, ARTIKELTYP, KURZTEXT, "
                              "MENGE, EPREIS) VALUES (1, 1, 3, 'N', 'Vollkornbrot', 2, 2.14), (1, 2, -1, 'F', 'Frei', "
                              "1, 1), (1, 3, 1, 'N', 'Mineralwasser', 1, 0.59)"));
    startAnswering<TfrmPaket>();
    struct Case
    {
        Via via;
        double pending;
        bool apply;
        const char *added;
    };
    for (const Case &c :
         QList<Case>{{Via::Menu, 0, true, "3:2,1:1"}, {Via::Button, 3, true, "3:6,1:3"}, {Via::Call, 2, false, ""}}) {
        SCOPED_TRACE(c.pending);
        const qint32 id = dm->JournalID();
        const int before = s_db->scalar(QStringLiteral("SELECT IFNULL(MAX(REC_ID), 0) FROM JOURNALPOS")).toInt();
        win->SetQuantity(c.pending);
        bool shown = false;
        answerNext<TfrmPaket>([&](TfrmPaket &d) {
            shown = true;
            ASSERT_TRUE(d.qryPakete.Locate(QStringLiteral("REC_ID"), 1));
            c.apply ? d.btnApplyClick() : d.btnClose->click();
        });
        command(c.via, c.via == Via::Menu ? QStringLiteral("Paket suchen") : QStringLiteral("Pakete"),
                [&] { win->SuchePaket(); });
        EXPECT_TRUE(shown);
        EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT GROUP_CONCAT(ARTIKEL_ID, ':', MENGE + 0 ORDER BY REC_ID) FROM "
                                              "JOURNALPOS WHERE JOURNAL_ID=%1 AND REC_ID>%2")
                                   .arg(id)
                                   .arg(before))
                      .toString(),
                  QString::fromLatin1(c.added));
    }
    EXPECT_EQ(modalsClosed, 0);
}

// ---- article information ---------------------------------------------------------------------------------------

using ArticleInfoTest = TillDialogsTest;

TEST_F(ArticleInfoTest, OneMatchShowsThePricesOfTheLevelAndTheCustomerPrice)
{
    begin();
    s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_PREIS (ARTIKEL_ID, ADRESS_ID, PREIS_TYP, PREIS) VALUES (1, 1, 3, "
                              "10), (4, 1, 3, 10)"));
    TfrmArtInfo &f = *win->ArtInfoForm();
    struct Case
    {
        const char *input;
        int level;
        double net, gross, customerGross;
    };
    for (const Case &c : QList<Case>{{"100001", 2, 0.4622, 0.55, 11.90},
                                     {"4000000000013", 7, 0.4118, 0.49, 11.90}, // level 7 reads VK5/VK5B
                                     {"100004", 1, 0.95, 0.95, 10}}) {
        SCOPED_TRACE(c.input);
        f.SetInputText(QString::fromLatin1(c.input));
        f.SetPriceLevel(c.level);
        f.SetKundenId(1);
        ASSERT_EQ(f.GetInfo(), 1);
        EXPECT_EQ(f.ShownValue(QStringLiteral("NETTOPREIS")), money(c.net));
        EXPECT_EQ(f.ShownValue(QStringLiteral("BRUTTOPREIS")), money(c.gross));
        EXPECT_EQ(f.ShownValue(QStringLiteral("KD_NETTO")), money(10));
        EXPECT_EQ(f.ShownValue(QStringLiteral("KD_BRUTTO")), money(c.customerGross));
        EXPECT_TRUE(f.ShownValue(QStringLiteral("KD_BRUTTO"))
                        .startsWith(c.customerGross == 10 ? QStringLiteral("10,00") : QStringLiteral("11,90")));
    }
    EXPECT_EQ(f.ShownValue(QStringLiteral("ARTIKELTYPEN")), QStringLiteral("normaler Artikel"));
    EXPECT_EQ(f.ShownValue(QStringLiteral("WARENGRUPPEN_NAME")), QStringLiteral("Haushalt"));
    // no customer, or one without exactly one agreed price: 0
    f.SetKundenId(-1);
    ASSERT_EQ(f.GetInfo(), 1);
    EXPECT_EQ(f.ShownValue(QStringLiteral("KD_BRUTTO")), money(0));
    f.SetInputText(QStringLiteral("100001"));
    f.SetKundenId(1);
    f.FormActivate();
    f.GetInfo();
    f.show();
    grabTo(f, QStringLiteral("article_info"));
    f.hide();
}

TEST_F(ArticleInfoTest, NoneAndTwoMatchesAreReportedAndClearTheInput)
{
    begin();
    s_db->exec(QStringLiteral("UPDATE ARTIKEL SET BARCODE='100001' WHERE REC_ID=3")); // a number and a barcode alike
    TfrmArtInfo &f = *win->ArtInfoForm();
    f.SetPriceLevel(1);
    f.SetKundenId(-1);
    struct Case
    {
        const char *input;
        int found;
        const char *message;
    };
    for (const Case &c :
         QList<Case>{{"999999", 0, "Der Artikel wurde nicht gefunden !"},
                     {"100001", 2,
                      "Es wurden mehrere Artikel gefunden.\r\nDer Info Dialog kann derzeit nur exakte Treffer "
                      "verarbeiten!"},
                     {"10000%", 0, "Der Artikel wurde nicht gefunden !"}}) { // exact, never a pattern
        SCOPED_TRACE(c.input);
        task.errors.clear();
        f.SetInputText(QString::fromLatin1(c.input));
        EXPECT_EQ(f.GetInfo(), c.found);
        f.SetInputText(QString::fromLatin1(c.input));
        QTest::keyClick(f.edInput, Qt::Key_Return);
        EXPECT_EQ(task.errors, QStringList{QString::fromLatin1(c.message)});
        EXPECT_TRUE(f.edInput->text().isEmpty());
        EXPECT_TRUE(f.ShownValue(QStringLiteral("ARTNUM")).isEmpty());
    }
}

// The window's command: an empty input shows the current line's article, a typed number or barcode shows its
// article when it is the only match and reports none or two; the window gets the till's price level and the
// receipt's customer, and the input is empty afterwards.
TEST_F(ArticleInfoTest, TheWindowsCommandShowsTheCurrentLineOrTheOneMatchOfTheInput)
{
    startAnswering<TfrmArtInfo>();
    scan(kWasser);
    ASSERT_EQ(lines(), 1);
    struct Case
    {
        const char *sql; // run first
        bool customer;
        const char *input;
        Via via;
        const char *shown; // ARTNUM shown, nullptr: the window does not open
        const char *error;
    };
    const QList<Case> cases = {
        {nullptr, false, "", Via::Button, "100001", nullptr},
        {nullptr, true, "100004", Via::Menu, "100004", nullptr},
        {nullptr, false, "4000000000037", Via::Call, "100003", nullptr},
        {nullptr, false, "999999", Via::Call, nullptr, "Der Artikel wurde nicht gefunden !"},
        {"UPDATE ARTIKEL SET BARCODE='100001' WHERE REC_ID=3", false, "100001", Via::Button, nullptr,
         "Es wurden mehrere Artikel gefunden.\r\nDer Info Dialog kann derzeit nur exakte Treffer verarbeiten!"},
    };
    TfrmArtInfo &f = *win->ArtInfoForm();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        if (c.sql)
            s_db->exec(QString::fromLatin1(c.sql));
        win->SetAddress(c.customer ? 1 : -2);
        task.errors.clear();
        int shows = 0;
        QString article;
        f.OnShown = [&](TfrmArtInfo &d) {
            ++shows;
            article = d.ShownValue(QStringLiteral("ARTNUM"));
            EXPECT_EQ(d.KundenId(), c.customer ? 1 : -1);
            EXPECT_EQ(d.PriceLevel(), win->frmSettings()->PriceLevel());
            if (shows == 1 && c.customer)
                grabTo(d, QStringLiteral("article_info_of_the_window"));
            d.btnClose->click();
        };
        win->edInput->setText(QString::fromLatin1(c.input));
        command(c.via, QStringLiteral("Artikelinfo"), [&] { win->btnArtInfoClick(); });
        f.OnShown = nullptr;
        EXPECT_EQ(shows, c.shown ? 1 : 0);
        EXPECT_EQ(article, c.shown ? QString::fromLatin1(c.shown) : QString());
        EXPECT_EQ(task.errors, c.error ? QStringList{QString::fromLatin1(c.error)} : QStringList{});
        EXPECT_TRUE(win->edInput->text().isEmpty());
        EXPECT_TRUE(f.InputText().isEmpty());
    }
    grabTo(*win, QStringLiteral("sales_window_article_commands"));
    EXPECT_EQ(modalsClosed, 0);
}

TEST_F(ArticleInfoTest, F9ShowsThePurchasePriceOnlyWithTheRight)
{
    for (const QString &user : {QStringLiteral("chef"), QStringLiteral("kasse")}) {
        SCOPED_TRACE(user.toStdString());
        begin(user);
        TfrmArtInfo &f = *win->ArtInfoForm();
        win->SetLastF9(false);
        f.SetInputText(QStringLiteral("100001"));
        f.SetPriceLevel(1);
        ASSERT_EQ(f.GetInfo(), 1);
        f.FormActivate();
        EXPECT_FALSE(f.PurchasePriceShown());
        QTest::keyClick(&f, Qt::Key_F9);
        const bool right = user == u"chef";
        EXPECT_EQ(f.PurchasePriceShown(), right);
        EXPECT_EQ(win->LastF9(), right);
        if (right) {
            EXPECT_EQ(f.ShownValue(QStringLiteral("EK_PREIS")), QStringLiteral("0,30 €"));
        }
        win.reset();
        dm = std::make_unique<TDM1>();
        dm->SetDialogs(&task, &message, nullptr);
    }
}

} // namespace
