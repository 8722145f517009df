// The demo tenant at the sales window: every input path a person tries at the demo till (EAN-13 codes, article
// numbers, weight and price barcodes, merging), the demo display driver on COM1, and setting up the new TSE at
// drive E through the menu as a new user would.
#include "tests/sales/salesfixture.h"

#include "output/serial.h"
#include "sales/frmtse.h"
#include "tests/support/ptypair.h"
#include "ui/vexabutton.h"

#include <QCheckBox>
#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>

using namespace kivo;
using namespace kivo::test;

namespace {

QString ean13(const QString &body)
{
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (body.at(i).unicode() - u'0') * (i % 2 ? 3 : 1);
    return body + QString::number((10 - sum % 10) % 10);
}

class SalesDemoTest : public SalesWindowTest
{
public:
    static void SetUpTestSuite()
    {
        s_fixtures = {QStringLiteral("demo/10_company.sql"),  QStringLiteral("demo/20_users.sql"),
                      QStringLiteral("demo/30_articles.sql"), QStringLiteral("demo/31_weight.sql"),
                      QStringLiteral("demo/35_instore.sql"),  QStringLiteral("demo/40_settings.sql"),
                      QStringLiteral("demo/45_sales.sql"),    QStringLiteral("demo/50_addresses.sql")};
        SalesWindowTest::SetUpTestSuite();
    }

protected:
    void SetUp() override
    {
        SalesWindowTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        pty = std::make_unique<PtyPair>(dir.path(), QStringLiteral("demo"));
        usePorts(dir.path(), {{1, pty->nodeA()}});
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

} // namespace

TEST_F(SalesDemoTest, EveryInputPathOfTheDemo)
{
    start();
    ASSERT_FALSE(dm->InClose());
    EXPECT_TRUE(pty->drainB(300).contains("Willkommen bei KIVO"));
    EXPECT_EQ(ean13(QStringLiteral("409999900001")), QStringLiteral("4099999000012")); // a valid EAN-13

    scan(QStringLiteral("4099999000012")); // EAN-13 of the Mineralwasser
    ASSERT_EQ(lines(), 1) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(item("ARTNUM").AsString(), QStringLiteral("100001"));
    scan(QStringLiteral("4099999000012")); // merged
    EXPECT_EQ(lines(), 1);
    EXPECT_EQ(std::llround(item("MENGE").AsFloat()), 2);

    scan(QStringLiteral("100003")); // article number (search field ARTNUMBARCODE)
    ASSERT_EQ(lines(), 2);
    EXPECT_EQ(item("ARTNUM").AsString(), QStringLiteral("100003"));

    scan(QStringLiteral("2120010007504")); // Gouda, 0,750 kg
    ASSERT_EQ(lines(), 3) << shownTexts().join(u'|').toStdString() << " modal " << modalsClosed << " weight "
                          << win->frmSettings()->UseWeightEAN() << win->frmSettings()->WeightEAN().toStdString();
    EXPECT_EQ(item("ARTNUM").AsString(), QStringLiteral("2001"));
    EXPECT_EQ(std::llround(item("MENGE").AsFloat() * 1000), 750);
    EXPECT_EQ(std::llround(item("EPREIS").AsFloat() * 100), 1190);
    const QByteArray shown = pty->drainB(300);
    EXPECT_TRUE(shown.contains("Gouda am Stueck")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("  0,750 x   11,90 EUR")) << shown.toStdString();
    scan(QStringLiteral("2120010007504")); // weight codes are not merged
    EXPECT_EQ(lines(), 4);

    scan(QStringLiteral("2220030004993")); // Blumenstrauß for 4,99
    ASSERT_EQ(lines(), 5);
    EXPECT_EQ(item("ARTNUM").AsString(), QStringLiteral("2003"));
    EXPECT_EQ(std::llround(item("EPREIS").AsFloat() * 100), 499);
    EXPECT_EQ(std::llround(item("MENGE").AsFloat()), 1);

    scan(ean13(QStringLiteral("219999000750"))); // a weight code of no article
    EXPECT_EQ(lines(), 5);
    EXPECT_TRUE(this->shown(QStringLiteral("Die Artikelnummer 9999 wurde nicht gefunden !")));
    // one TSE start for the receipt
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TSE_LOG WHERE JOURNAL_ID=%1").arg(dm->JournalID())).toInt(),
              1);
}

TEST_F(SalesDemoTest, TheNewTseAtDriveEIsSetUpFromTheMenu)
{
    s_tse->make(QStringLiteral("E")); // the demo leaves drive E a new TSE beside D
    start();
    ASSERT_FALSE(dm->InClose());
    QTemporaryDir exportFolder;
    QString result;
    QStringList opened;
    // what a person does in the dialog: the page "TSE einrichten", drive E, export folder, PIN and PUK twice
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, [&] {
        auto *d = qobject_cast<TfrmTSE *>(QApplication::activeModalWidget());
        if (!d)
            return;
        person.stop();
        d->OpenDocument = [&opened](const QString &f) { opened << f; };
        d->Pager->setCurrentWidget(d->pEinrichtung);
        if (d->PagerEinrichtung->currentWidget() == d->pErsteinrichtung) {
            d->edDriveLetter->setText(QStringLiteral("E"));
            d->deExportSchnittstelle->setText(exportFolder.path());
            for (QLineEdit *e : {d->edPin, d->edPinWiederholen})
                e->setText(QStringLiteral("24680"));
            for (QLineEdit *e : {d->edPuk, d->edPukWiederholen})
                e->setText(QStringLiteral("135790"));
            d->btnTseSetup->click();
            result = d->lblInfo->text();
        }
        d->accept();
    });
    person.start(5);
    if (modalGuard)
        modalGuard->stop(); // the set-up dialog is the modal window expected: the fixture's guard must not close it
    win->miSettingsTSE->trigger();
    EXPECT_EQ(result, QStringLiteral("Das Setup wurde durchgeführt!"));
    EXPECT_EQ(win->frmSettings()->TSEMount(), QStringLiteral("E"));
    EXPECT_EQ(win->frmSettings()->TSEClientId(), QStringLiteral("KASSE1M1"));
    EXPECT_EQ(win->StatusText(4), QStringLiteral("<FONT color=\"clGreen\">TSE in Laufwerk: E</FONT>"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(QFileInfo(opened[0]).fileName().startsWith(QStringLiteral("KIVO_TSE_Kasseregistrierung_")));
    WormStore e(QStringLiteral("E"));
    EXPECT_TRUE(e.info().isInitialized());
    EXPECT_TRUE(e.clientExists("KASSE1M1"));
}
