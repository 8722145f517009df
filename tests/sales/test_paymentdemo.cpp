// A full sale at the demo till, as scripts/demo sets it up: scanning, paying cash with change at the payment
// dialog, the receipt and the drawer pulse on the receipt printer behind COM2, the payment screens on the
// customer display behind COM1, and the next empty receipt.
#include "tests/sales/paymentfixture.h"

#include "output/serial.h"
#include "tests/support/ptypair.h"
#include "ui/vexabutton.h"

using namespace kivo;
using namespace kivo::test;

namespace {

class PaymentDemoTest : public SalesWindowTest
{
public:
    static void SetUpTestSuite()
    {
        s_fixtures = {QStringLiteral("demo/10_company.sql"),  QStringLiteral("demo/20_users.sql"),
                      QStringLiteral("demo/30_articles.sql"), QStringLiteral("demo/31_weight.sql"),
                      QStringLiteral("demo/35_instore.sql"),  QStringLiteral("demo/40_settings.sql"),
                      QStringLiteral("demo/45_sales.sql"),    QStringLiteral("demo/46_payment.sql"),
                      QStringLiteral("demo/50_addresses.sql")};
        SalesWindowTest::SetUpTestSuite();
    }

protected:
    void SetUp() override
    {
        SalesWindowTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        display = std::make_unique<PtyPair>(dir.path(), QStringLiteral("vfd"));
        printer = std::make_unique<PtyPair>(dir.path(), QStringLiteral("bon"));
        usePorts(dir.path(), {{1, display->nodeA()}, {2, printer->nodeA()}});
    }
    void TearDown() override
    {
        SalesWindowTest::TearDown();
        display.reset();
        printer.reset();
        releasePorts();
    }
    QTemporaryDir dir;
    std::unique_ptr<PtyPair> display, printer;
};

} // namespace

TEST_F(PaymentDemoTest, AFullSaleEndsWithThePrintedReceiptAndTheDrawerPulse)
{
    start();
    ASSERT_FALSE(dm->InClose()) << shownTexts().join(u'|').toStdString();
    scan(QStringLiteral("4099999000012"));
    scan(QStringLiteral("4099999000012"));
    ASSERT_EQ(lines(), 1);
    const qint32 id = dm->JournalID();
    display->drainB(200);
    printer->drainB(100);
    if (modalGuard)
        modalGuard->stop(); // the payment dialog is expected
    win->OnPaymentShown = [](TfrmZahlung &f) {
        QTest::keyClicks(f.edPayed, QStringLiteral("5"));
        QTest::keyClick(&f, Qt::Key_F12);
        if (f.isVisible())
            f.btnAbort->click();
    };
    win->btnPayClick();
    ASSERT_TRUE(win->Gebucht()) << shownTexts().join(u'|').toStdString();
    const QString number = scalar(QStringLiteral("SELECT VRENUM FROM JOURNAL WHERE REC_ID=%1").arg(id)).toString();
    ASSERT_FALSE(number.isEmpty());

    const QByteArray printed = printer->drainB(800);
    EXPECT_GE(printed.indexOf(QByteArray("\x1Bp\x00\x19\xFA", 5)), 0) << printed.toStdString();
    EXPECT_GE(printed.indexOf(QByteArray("Mineralwasser")), 0) << printed.toStdString();
    EXPECT_GE(printed.indexOf(number.toLatin1()), 0);
    EXPECT_GE(printed.indexOf(QByteArray("\x1DV\x00", 3)), 0); // the cut
    const QByteArray shown = display->drainB(300);
    EXPECT_TRUE(shown.contains("Bitte zahlen")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Rueckgeld    4,02")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Willkommen bei KIVO"));
    EXPECT_NE(dm->JournalID(), id);
    EXPECT_EQ(lines(), 0);
}
