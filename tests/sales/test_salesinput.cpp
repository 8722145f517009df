// The input line's keys and the numeric pad, the extended input, the customer display's bytes and the sounds.
#include "tests/sales/salesfixture.h"

#include "output/serial.h"
#include "sales/soundplayer.h"
#include "tests/support/ptypair.h"
#include "ui/dbkivogrid.h"

#include <QAction>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>

using namespace kivo;
using namespace kivo::test;

namespace {
const QString kWasser = QStringLiteral("4000000000013");
} // namespace

TEST_F(SalesWindowTest, QuantityKeysAndThePad)
{
    start();
    struct Case
    {
        const char *input;
        double quantity;
    };
    for (const Case &c : {Case{"2,5", 2.5}, Case{"abc", 1.0}, Case{"3", 3.0}}) {
        SCOPED_TRACE(c.input);
        win->edInput->setText(QString::fromLatin1(c.input));
        QTest::keyClick(win->edInput, Qt::Key_Asterisk);
        EXPECT_DOUBLE_EQ(win->Quantity(), c.quantity);
        EXPECT_EQ(win->InputText(), QString());
    }
    EXPECT_EQ(win->edAmount->text(), QStringLiteral("3,0"));
    QTest::keyClick(win->edInput, Qt::Key_Escape);
    EXPECT_DOUBLE_EQ(win->Quantity(), 1.0);
    EXPECT_EQ(win->edAmount->text(), QStringLiteral("1,0"));

    // the pad: digits, comma, one minus at most, C, X (quantity) and OK (adds)
    for (int tag : {16, 5, 3, 8, 16})
        win->keyClick(tag);
    EXPECT_EQ(win->InputText(), QStringLiteral("-2,5"));
    win->keyClick(13);
    EXPECT_EQ(win->InputText(), QString());
    for (int tag : {5, 14})
        win->keyClick(tag);
    EXPECT_DOUBLE_EQ(win->Quantity(), 2.0);
    win->AppendInput(kWasser);
    win->keyClick(15);
    ASSERT_EQ(lines(), 1);
    EXPECT_EQ(std::llround(item("MENGE").AsFloat()), 2);
    EXPECT_DOUBLE_EQ(win->Quantity(), 1.0); // an added article takes the quantity back to 1
}

TEST_F(SalesWindowTest, NumericPadPlusAndMinusChangeTheCurrentLine)
{
    s_db->exec(QStringLiteral("UPDATE ARTIKEL SET VPE=6 WHERE REC_ID=2"));
    start();
    scan(QStringLiteral("4000000000020")); // packing unit 6: the line holds 6
    ASSERT_EQ(lines(), 1);
    const qint64 first = std::llround(item("MENGE").AsFloat());
    QTest::keyClick(win->edInput, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(std::llround(item("MENGE").AsFloat()), first + 6);
    EXPECT_EQ(win->InputText(), QString()); // the plus character was swallowed

    scan(kWasser);
    ASSERT_EQ(lines(), 2);
    QTest::keyClick(win->edInput, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(std::llround(item("MENGE").AsFloat()), 2);
    QTest::keyClick(win->edInput, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(std::llround(item("MENGE").AsFloat()), 1);
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT MENGE FROM JOURNALPOS WHERE REC_ID=%1").arg(item("REC_ID").AsInteger())).toInt(),
        1);
    // to zero only after a yes
    QTest::keyClick(win->edInput, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(std::llround(item("MENGE").AsFloat()), 1);
    EXPECT_TRUE(shown(QStringLiteral("Soll die Artikelmenge wirklich auf Null")));
    // the keyboard's own minus is a character
    QTest::keyClick(win->edInput, Qt::Key_Minus);
    EXPECT_EQ(win->InputText(), QStringLiteral("-"));
}

TEST_F(SalesWindowTest, UpAndDownMoveThroughTheLines)
{
    start();
    scan(kWasser);
    scan(QStringLiteral("4000000000020"));
    scan(QStringLiteral("4000000000037"));
    ASSERT_EQ(dm->qryItems.RecNo(), 3);
    QTest::keyClick(win->edInput, Qt::Key_Up);
    EXPECT_EQ(dm->qryItems.RecNo(), 2);
    QTest::keyClick(win->edInput, Qt::Key_Home);
    EXPECT_EQ(dm->qryItems.RecNo(), 1);
    QTest::keyClick(win->edInput, Qt::Key_End);
    EXPECT_EQ(dm->qryItems.RecNo(), 3);
    QTest::keyClick(win->edInput, Qt::Key_PageUp);
    EXPECT_EQ(dm->qryItems.RecNo(), 1);
}

TEST_F(SalesWindowTest, PageKeysStepByThePageTheGridShows)
{
    start();
    win->resize(900, 520);
    for (int i = 0; i < 40; ++i)
        scan(kWasser);
    ASSERT_EQ(lines(), 40);
    QCoreApplication::processEvents();
    const QTableView &grid = *win->grdItems;
    const int page = grid.viewport()->height() / grid.verticalHeader()->sectionSize(0); // rows fully shown
    ASSERT_GT(page, 2);
    ASSERT_LT(page, 20);
    auto press = [&](Qt::Key key) {
        QTest::keyClick(win->edInput, key);
        QCoreApplication::processEvents();
        return dm->qryItems.RecNo();
    };
    // the last line stands at the bottom: Page Up goes to the top of the page above the one shown
    EXPECT_EQ(press(Qt::Key_PageUp), 41 - 2 * page);
    // now at the top: Page Down goes to the bottom of the page below
    EXPECT_EQ(press(Qt::Key_PageDown), 40);
    EXPECT_EQ(press(Qt::Key_Home), 1);
    EXPECT_EQ(press(Qt::Key_PageDown), 2 * page);
    EXPECT_EQ(press(Qt::Key_PageUp), 1); // at most to the first line
    EXPECT_EQ(press(Qt::Key_PageUp), 1);
}

TEST_F(SalesWindowTest, PlusNeedsASerialNumberInStockForEachPiece)
{
    start();
    // a line of the serial-number article (3 in stock) with quantity 3
    s_db->exec(QStringLiteral("INSERT INTO JOURNALPOS (JOURNAL_ID, POSITION, TOP_POS_ID, ARTIKEL_ID, ARTIKELTYP, "
                              "ARTNUM, BEZEICHNUNG, SN_FLAG, MENGE, EPREIS, STEUER_CODE, GEBUCHT) VALUES "
                              "(%1, 1, -1, 5, 'N', '100005', 'Wasserkocher 1,7 l', 'Y', 3, 24.99, 1, 'N')")
                   .arg(dm->JournalID()));
    dm->qryItems.Refresh();
    ASSERT_EQ(lines(), 1);
    QTest::keyClick(win->edInput, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_TRUE(shown(QStringLiteral("Es sind nicht genügend Seriennummern vorhanden,\r\ndeshalb wurde die Menge nicht "
                                     "erhöht.")));
    EXPECT_EQ(std::llround(item("MENGE").AsFloat()), 3);
    EXPECT_EQ(scalar(QStringLiteral("SELECT MENGE FROM JOURNALPOS WHERE JOURNAL_ID=%1").arg(dm->JournalID())).toInt(),
              3);
    EXPECT_EQ(win->InputText(), QString());
}

TEST_F(SalesWindowTest, InputAndPadWorkOnTheSalesPagesOnly)
{
    start();
    win->resize(900, 520);
    for (int i = 0; i < 30; ++i)
        scan(kWasser);
    QTest::keyClick(win->edInput, Qt::Key_Home);
    // as after a booking: the last receipt can be printed
    win->btnPrintLastReceipt->setEnabled(true);
    win->miPrintLastReceipt->setEnabled(true);
    win->PageMain->setTabVisible(1, true);
    win->PageMain->setCurrentWidget(win->pJournal);
    win->UpdateInputState();
    EXPECT_FALSE(win->edInput->isEnabled());
    for (QPushButton *b : std::as_const(win->PadButtons))
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    EXPECT_FALSE(win->btnPrintLastReceipt->isEnabled());
    EXPECT_FALSE(win->miPrintLastReceipt->isEnabled());

    // back on the sales page the last line is current and in sight
    win->PageMain->setCurrentWidget(win->pMain);
    win->UpdateInputState();
    QCoreApplication::processEvents();
    EXPECT_EQ(dm->qryItems.RecNo(), 30);
    const QTableView &grid = *win->grdItems;
    EXPECT_TRUE(grid.viewport()->rect().contains(grid.visualRect(grid.model()->index(29, 1))));
    EXPECT_TRUE(win->edInput->isEnabled());
    EXPECT_TRUE(win->PadButtons.first()->isEnabled());
    EXPECT_TRUE(win->btnPrintLastReceipt->isEnabled());
    EXPECT_TRUE(win->miPrintLastReceipt->isEnabled());
    EXPECT_TRUE(win->edInput->hasFocus() || !QApplication::focusWindow());
}

TEST_F(SalesWindowTest, AltKAndAltPSetTheCustomer)
{
    s_db->exec(QStringLiteral("INSERT IGNORE INTO PLZ (LAND, PLZ, NAME) VALUES ('DE', '01067', 'Dresden')"));
    start();
    RecordingCommands commands(*win);
    win->SetCommands(&commands);
    QTest::keyClick(win->edInput, Qt::Key_K, Qt::AltModifier);
    win->edInput->setText(QStringLiteral("1000"));
    QTest::keyClick(win->edInput, Qt::Key_K, Qt::AltModifier);
    win->edInput->setText(QStringLiteral("9999"));
    QTest::keyClick(win->edInput, Qt::Key_K, Qt::AltModifier); // not found, the address book is declined
    EXPECT_EQ(commands.calls, (QStringList{QStringLiteral("SetAddress(-2)"), QStringLiteral("SetAddress(1)")}));
    EXPECT_TRUE(shown(QStringLiteral("Kunde 9999 konnte nicht gefunden werden.")));
    EXPECT_EQ(win->InputText(), QString());

    // the postcode of a cash customer
    win->edInput->setText(QStringLiteral(" "));
    QTest::keyClick(win->edInput, Qt::Key_K, Qt::AltModifier); // back to the cash sale
    const int receipt = dm->JournalID();
    for (const char *bad : {"250000", "12a"}) {
        message.shown.clear();
        win->edInput->setText(QString::fromLatin1(bad));
        QTest::keyClick(win->edInput, Qt::Key_P, Qt::AltModifier);
        EXPECT_TRUE(shown(QStringLiteral("ist keine gültige Postleitzahl#13#10Eingabe (00000..99999)"))) << bad;
    }
    EXPECT_TRUE(
        scalar(QStringLiteral("SELECT KUN_PLZ FROM JOURNAL WHERE REC_ID=%1").arg(receipt)).toString().isEmpty());
    win->edInput->setText(QStringLiteral("01067"));
    QTest::keyClick(win->edInput, Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(scalar(QStringLiteral("SELECT KUN_PLZ FROM JOURNAL WHERE REC_ID=%1").arg(receipt)).toString(),
              QStringLiteral("01067"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT KUN_LAND FROM JOURNAL WHERE REC_ID=%1").arg(receipt)).toString(),
              QStringLiteral("DE"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT KUN_ORT FROM JOURNAL WHERE REC_ID=%1").arg(receipt)).toString(),
              QStringLiteral("Dresden"));
    win->SetCommands(nullptr);
}

TEST_F(SalesWindowTest, KeysNeedTheirRights)
{
    // 10100, 10300 and 10111 of the cashier
    s_db->exec(QStringLiteral("DELETE FROM BENUTZERRECHTE WHERE REC_ID IN (11, 16, 19)"));
    start(QStringLiteral("kasse"));
    // the sign: neither the pad's key nor the keyboard's minus without the quantity right
    win->keyClick(16);
    QTest::keyClick(win->edInput, Qt::Key_Minus);
    EXPECT_EQ(win->InputText(), QString());
    win->edInput->setText(QStringLiteral("5"));
    QTest::keyClick(win->edInput, Qt::Key_F2, Qt::ControlModifier);
    win->edInput->setText(QStringLiteral("1000"));
    QTest::keyClick(win->edInput, Qt::Key_K, Qt::AltModifier);
    s_db->exec(QStringLiteral("INSERT INTO BENUTZERRECHTE (REC_ID, GRUPPEN_ID, USER_ID, MODUL_ID, SUBMODUL_ID, RECHTE) "
                              "VALUES (11, 2, -1, 10100, 0, 1), (16, 2, -1, 10111, 0, 1), (19, 2, -1, 10300, 0, 1)"));
    EXPECT_EQ(lines(), 0);
    EXPECT_EQ(shownTexts().count(QStringLiteral("Für diese Funktion fehlen Ihnen die Rechte.")), 4);
}

TEST_F(SalesWindowTest, ExtendedInputTakesPriceAndDiscountWithinTheUsersLimit)
{
    setTill("ERW_EINGABE", 1, "KASSE");
    setTillText("SUCHFELD", QStringLiteral("ARTNUM"));
    start();
    scan(QStringLiteral("100001 0,50 5"));
    ASSERT_EQ(lines(), 1) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(std::llround(item("EPREIS").AsFloat() * 100), 50);
    EXPECT_EQ(std::llround(item("RABATT").AsFloat() * 100), 500);
    scan(QStringLiteral("100001 x 150")); // no price: the computed one; 150 % is no discount
    ASSERT_EQ(lines(), 2);
    EXPECT_EQ(std::llround(item("EPREIS").AsFloat() * 100), 59);
    EXPECT_EQ(std::llround(item("RABATT").AsFloat() * 100), 0);
    EXPECT_TRUE(shown(QStringLiteral("Bitte gültigen Rabattprozentsatz eingeben (0..100)")));
    win.reset();
    dm = std::make_unique<TDM1>();
    dm->SetDialogs(&task, &message, nullptr);
    message.shown.clear();
    s_db->exec(QStringLiteral("INSERT INTO BENUTZERRECHTE (REC_ID, GRUPPEN_ID, USER_ID, MODUL_ID, SUBMODUL_ID, RECHTE) "
                              "VALUES (90, 2, -1, 10103, 0, 1)"));
    start(QStringLiteral("kasse")); // at most 10 % line discount
    scan(QStringLiteral("100001 0,40 15"));
    s_db->exec(QStringLiteral("DELETE FROM BENUTZERRECHTE WHERE REC_ID=90"));
    ASSERT_EQ(lines(), 3);
    EXPECT_EQ(std::llround(item("EPREIS").AsFloat() * 100), 40);
    EXPECT_EQ(std::llround(item("RABATT").AsFloat() * 100), 0);
    EXPECT_TRUE(shown(QStringLiteral("Der zu vergebende Rabatt ist höher als der maximal zulässige Rabatt!")));
}

TEST_F(SalesWindowTest, CutTokenAndUmlauts)
{
    QString source = QStringLiteral("100001 1,50 5");
    QString token;
    TfrmMain::CutToken(source, u' ', token);
    EXPECT_EQ(token, QStringLiteral("100001"));
    EXPECT_EQ(source, QStringLiteral("1,50 5"));
    source = QStringLiteral("5");
    TfrmMain::CutToken(source, u' ', token);
    EXPECT_EQ(token, QStringLiteral("5"));
    EXPECT_TRUE(source.isEmpty());
    EXPECT_EQ(TfrmMain::ReplaceUmlauts(QStringLiteral("Grüße ÄÖÜ äöü")), QStringLiteral("Gruesse AeOeUe aeoeue"));
}

TEST_F(SalesWindowTest, SoundsRunOnlyWithAnOutput)
{
    start();
    win->SetSoundOutput(0);
    scan(kWasser);
    EXPECT_EQ(win->SoundsStarted(), 0);
    EXPECT_EQ(win->LastSound(), stInfo);
    win->SetSoundOutput(1);
    win->SetShowArticleForm(false);
    scan(QStringLiteral("nothing"));
    EXPECT_EQ(win->SoundsStarted(), 1);
}

TEST(SalesSound, APlayerEndsAndFreesItselfForEveryOutputAndKind)
{
    // whatever the machine has (a console speaker, a sound player, a sound server or none), every player ends
    int freed = 0;
    for (int output : {1, 2})
        for (TSoundType kind : {stError, stFatal, stInfo}) {
            auto *player = new TKIVOSoundPlayer(output, kind);
            QObject::connect(player, &QObject::destroyed, [&freed] { ++freed; });
            player->start();
        }
    QTRY_COMPARE_WITH_TIMEOUT(freed, 6, 15000);
}

// ---- customer display -------------------------------------------------------------------------------------------

class SalesDisplayTest : public SalesWindowTest
{
protected:
    void SetUp() override
    {
        SalesWindowTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        pty = std::make_unique<PtyPair>(dir.path(), QStringLiteral("disp"));
        usePorts(dir.path(), {{3, pty->nodeA()}});
        setTill("DISPLAY", 1);
        setTillText("DISPLAYPORT", QStringLiteral("COM3"));
        setTillText("DISPLAYTREIBER", QStringLiteral("TEST"));
        const QString key = QStringLiteral("TREIBER\\\\KASSENDISPLAYS\\\\TEST");
        for (const auto &[name, value] :
             std::initializer_list<std::pair<const char *, const char *>>{{"DEFAULT", "TEST"},
                                                                          {"CLEAR", "\\\\x0C"},
                                                                          {"BILD_00", "Grüß Gott"},
                                                                          {"BILD_10", "%8:s|%10:d|%3:.0f|%6:.2f|%11:s"},
                                                                          {"BILD_15", "STORNO %6:.2f"},
                                                                          {"BILD_40", "Geschlossen"}})
            s_db->exec(
                QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, VAL_CHAR, VAL_TYP) VALUES ('%1', '%2', '%3', 1)")
                    .arg(key, QString::fromLatin1(name), QString::fromUtf8(value)));
    }
    void TearDown() override
    {
        SalesWindowTest::TearDown();
        pty.reset();
        releasePorts();
    }
    QTemporaryDir dir;
    std::unique_ptr<PtyPair> pty;
};

TEST_F(SalesDisplayTest, EachLineIsShownOnTheDisplay)
{
    start();
    ASSERT_EQ(win->DisplayPort(), 3);
    EXPECT_EQ(pty->drainB(300), QByteArray("\x0CGruess Gott"));
    s_db->exec(QStringLiteral("UPDATE ARTIKEL SET KAS_NAME='Grüner Tee' WHERE REC_ID=1"));
    scan(kWasser);
    EXPECT_EQ(pty->drainB(300), QByteArray("\x0CGruener Tee|1|1|0,59|EUR"));
    win->UpdateDisplayCancel();
    EXPECT_EQ(pty->drainB(300), QByteArray("\x0CSTORNO -0,59"));
}

TEST(SalesPorts, PortTextsGiveTheirNumbers)
{
    const std::pair<const char *, int> cases[] = {{"COM3", 3},  {"COM12", 12}, {"com5", 5},  {"COM123", -1},
                                                  {"USB1", -1}, {"COM", -1},   {"COMX", -1}, {"LPT1", -1}};
    for (const auto &[text, port] : cases)
        EXPECT_EQ(TfrmMain::ComPortNumber(QString::fromLatin1(text)), port) << text;
}

TEST_F(SalesDisplayTest, APortAbove16IsNotOpened)
{
    setTillText("DISPLAYPORT", QStringLiteral("COM17"));
    start();
    EXPECT_EQ(win->DisplayPort(), 17);
    scan(kWasser);
    EXPECT_TRUE(pty->drainB(200).isEmpty());
}
