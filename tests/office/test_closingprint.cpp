// The Z closing page inside the sales window's manager area, printed as the till prints it: through the report
// template to a PDF (read back with pdftotext), and as the receipt printer's text on a pseudo-terminal; and the
// receipt journal's reprint of a closing on that printer, where a closing that cannot be rendered prints nothing.
#include "tests/sales/salesfixture.h"

#include "core/forms/frmeinstellungen.h"
#include "office/frmkassenabschluss.h"
#include "office/frmmanagerkassenjournal.h"
#include "office/managerpages.h"
#include "output/forms/frmprint.h"
#include "output/kivoreceipt.h"
#include "platform/rtl/cp1252.h"
#include "tests/support/pdftools.h"
#include "ui/vexabutton.h"
#include "ui/vexapanels.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>

using namespace kivo;
using namespace kivo::test;

namespace {

class ClosingPrintTest : public SalesWindowTest
{
protected:
    void SetUp() override
    {
        SalesWindowTest::SetUp();
        s_db->exec(QStringLiteral("DELETE FROM KASSE_ABSCHLUSS"));
        // the demo's report templates, the closing's among them
        QSqlDatabase c = s_db->connection();
        runSqlFile(c, dbFile(QStringLiteral("demo/60_reports.sql")));
        pty = std::make_unique<PtyPair>(s_dir->path(), QStringLiteral("zprn"));
        usePorts(s_dir->path(), {{7, pty->nodeA()}});
        for (const auto &[name, value] : std::initializer_list<std::pair<const char *, const char *>>{
                 {"DEFAULT", "Epson TM-T88"}, {"INIT", "\\x1B\\x40"}, {"ABSCHNEIDEN", "\\x1DV\\x00"}})
            s_db->exec(
                QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, VAL_CHAR, VAL_TYP) VALUES "
                               "('TREIBER\\\\BONDRUCKER\\\\EPSON', '%1', '%2', 1)")
                    .arg(QString::fromLatin1(name), QString::fromLatin1(value).replace(u'\\', QStringLiteral("\\\\"))));
        setTill("BONDRUCKER", 1);
        setTillText("DRUCKERTREIBER", QStringLiteral("EPSON"));
        setTillText("DRUCKERPORT", QStringLiteral("COM7"));
        setTillText("DRUCKERPORTPARA", QStringLiteral("9600,8,N,1"));
        setTillText("TSE_EXPORT", m_export.path());
        beforeCreate = [this](TfrmMain &w) {
            w.MakeManagerModule = [this, &w](TManagerModul kind) { return MakeManagerPage(*dm, w, kind); };
        };
    }
    void TearDown() override
    {
        SalesWindowTest::TearDown();
        pty.reset();
        releasePorts();
    }
    // The closing page as the manager list opens it.
    TfrmKassenabschluss *openClosing()
    {
        win->ShowManagerPage();
        win->SelectManagerModule(mmZBon);
        IKIVOManagerModule *m = win->ManagerModule(mmXBon);
        return m ? qobject_cast<TfrmKassenabschluss *>(m->MainPanel()) : nullptr;
    }
    // A cash sale of one article booked at the window.
    void sell()
    {
        scan(QStringLiteral("4000000000013"));
        ASSERT_EQ(lines(), 1);
        win->BookReceipt(1, 0.59, 0, 0.59, 0, -1);
        ASSERT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE QUELLE=3 AND POS_TA_ID=-1")).toInt(), 1)
            << shownTexts().join(u'|').toStdString();
    }
    // "Kasse abschließen" once the (empty) count is taken: the closing id.
    qint32 close(TfrmKassenabschluss &f)
    {
        f.ProtocolReport();
        f.btnLockCashier->click();
        EXPECT_FALSE(f.btnLockCashier->isVisibleTo(&f)) << shownTexts().join(u'|').toStdString();
        return f.Closing.FLastInsertId;
    }

    std::unique_ptr<PtyPair> pty;
    QTemporaryDir m_export;
};

} // namespace

TEST_F(ClosingPrintTest, AClosingPrintsThroughTheReportToPdfAndAsTextOnTheReceiptPrinter)
{
    // a head line of the till's own beside the defaults ("Überschrift 1", ...)
    setTillText("BON_UEBERSCHRIFT2", QStringLiteral("Größte Auswahl – 5 €"));
    start();
    ASSERT_FALSE(dm->InClose()) << shownTexts().join(u'|').toStdString();
    ASSERT_NO_FATAL_FAILURE(sell());
    TTillSettingsControls &c = win->SettingsForm()->Settings().Controls;
    TfrmPrint *print = win->PrintForm();
    const QString pdf = s_dir->filePath(QStringLiteral("closing.pdf"));
    print->PrintToFile = pdf;
    print->ExecDialog = [](QDialog &) { return int(QDialog::Rejected); };

    // the report path: the closing's template to a PDF
    c.cbPrintProtocolOnReceipt = false;
    c.cbShowProtocolPrintDialog = false;
    TfrmKassenabschluss *f = openClosing();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->pnlInfo->Headline(), QStringLiteral("Kassenabschluss Z-Bon"));
    const qint32 first = close(*f);
    ASSERT_GT(first, 0);
    ASSERT_TRUE(print->LastError.isEmpty()) << print->LastError.toStdString();
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Kassenabschluss (Z-Bon)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("0,59"))) << text.toStdString();
    // "Beenden" of the closed page returns to the start page without a question
    const qsizetype asked = message.shown.size();
    f->btnCancel->click();
    EXPECT_EQ(message.shown.size(), asked);
    EXPECT_EQ(win->LastManagerModulId(), qint32(mmStartseite));

    // the receipt printer: the page renders the closing, the window sends it to the printer's port
    ASSERT_NO_FATAL_FAILURE(sell());
    c.cbPrintProtocolOnReceipt = true;
    pty->drainB(100);
    f = openClosing();
    ASSERT_NE(f, nullptr);
    const qint32 second = close(*f);
    ASSERT_GT(second, first);
    const QByteArray printed = pty->drainB(800);
    const QString receipt = rtl::Cp1252Decode(printed);
    const QString zNumber =
        scalar(QStringLiteral("SELECT LFD_NUMMER FROM KASSE_ABSCHLUSS WHERE REC_ID=%1").arg(second)).toString();
    EXPECT_TRUE(printed.startsWith(QByteArray("\x1B\x40"))) << printed.toHex().toStdString();
    EXPECT_TRUE(receipt.contains(QStringLiteral("\r\nKassenabschluss\r\n"))) << receipt.toStdString();
    EXPECT_TRUE(receipt.contains(QStringLiteral("LFD-Nummer ") + zNumber + u' ')) << receipt.toStdString();
    EXPECT_TRUE(receipt.contains(QStringLiteral("Zahlsumme:       0,59"))) << receipt.toStdString();
    // the head as the printer gets it, in Windows-1252: its company line is the company block with the company's
    // fields, its receipt lines follow
    const QByteArray head = QByteArray("\x1B\x40\r\n\x1B\x40\r\n") + "----------------------------------------\r\n" +
                            "KIVO Test GmbH\r\nTeststra\xDF" "e\r\n10115 Berlin\r\n" +
                            "----------------------------------------\r\n" + "Telefonnummer : 030 1111111\r\n" +
                            "Email : info@kivo-test.example\r\n" + "Web: www.kivo-test.example\r\n" +
                            "----------------------------------------\r\n" + "Steuer-Nr.: 27/999/00001\r\n" +
                            "----------------------------------------\r\n" + "\xDC" "berschrift 1" +
                            QByteArray(27, ' ') + "\r\nGr\xF6\xDFte Auswahl \x96 5 \x80" + QByteArray(20, ' ') +
                            "\r\n\xDC" "berschrift 3" + QByteArray(27, ' ') + "\r\nUnterschrift 1" +
                            QByteArray(26, ' ') + "\r\n";
    EXPECT_TRUE(printed.startsWith(head)) << printed.left(head.size() + 40).toHex(' ').toStdString();
    EXPECT_FALSE(printed.contains("@FIRMA")) << receipt.toStdString();
}

TEST_F(ClosingPrintTest, TheJournalReprintsAClosingOnTheReceiptPrinterAndSendsNoOldFileWhenItCannotRenderIt)
{
    start();
    ASSERT_FALSE(dm->InClose()) << shownTexts().join(u'|').toStdString();
    ASSERT_NO_FATAL_FAILURE(sell());
    TTillSettings &settings = win->SettingsForm()->Settings();
    settings.Controls.cbPrintProtocolOnReceipt = true;
    TfrmKassenabschluss *f = openClosing();
    ASSERT_NE(f, nullptr);
    const qint32 id = close(*f);
    ASSERT_GT(id, 0);
    pty->drainB(800); // the closing's own print
    const QString zNumber =
        scalar(QStringLiteral("SELECT LFD_NUMMER FROM KASSE_ABSCHLUSS WHERE REC_ID=%1").arg(id)).toString();

    win->SelectManagerModule(mmKassenjournal);
    IKIVOManagerModule *m = win->ManagerModule(mmKassenjournal);
    ASSERT_NE(m, nullptr);
    auto *journal = qobject_cast<TfrmManagerKassenjournal *>(m->Form());
    ASSERT_NE(journal, nullptr);
    journal->cbDatumRange->setCurrentIndex(1); // today
    journal->mainPager->setCurrentWidget(journal->pFinish);
    ASSERT_TRUE(journal->Journal.qryFinish.Locate(QStringLiteral("REC_ID"), id));
    ASSERT_TRUE(journal->btnPrintDayJournal->isEnabled());
    // a protocol file of an earlier print, which must never be what the printer gets
    const QString file = TKIVOReceipt::ReceiptFile(dm->Clients->PublicDirectory(), QStringLiteral("PROTO_"),
                                                   settings.CashRegisterNumber);
    const auto leaveOldFile = [&file] {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
        old.write("ALTES PROTOKOLL\r\n");
    };

    ASSERT_NO_FATAL_FAILURE(leaveOldFile());
    journal->btnPrintDayJournal->click();
    const QByteArray printed = pty->drainB(800);
    const QString receipt = rtl::Cp1252Decode(printed);
    EXPECT_FALSE(printed.contains("ALTES PROTOKOLL")) << receipt.toStdString();
    EXPECT_TRUE(printed.startsWith(QByteArray("\x1B\x40"))) << printed.toHex().toStdString();
    EXPECT_TRUE(receipt.contains(QStringLiteral("\r\nKassenabschluss\r\n"))) << receipt.toStdString();
    EXPECT_TRUE(receipt.contains(QStringLiteral("LFD-Nummer ") + zNumber + u' ')) << receipt.toStdString();
    EXPECT_TRUE(receipt.contains(QStringLiteral("Zahlsumme:       0,59"))) << receipt.toStdString();

    // renders that fail: the user is told, and nothing goes to the printer
    struct Failure
    {
        const char *what;
        std::function<void()> make;
        const char *told;
    };
    const Failure failures[] = {
        {"a closing template that formats the Z number (a text) as an integer",
         [&settings] { settings.Controls.Memo(TTemplateMemo::memoFinished) = QStringLiteral("Z %0:d\r\n"); },
         "Fehler bei der Zuordnung des Kassenabschluss-Bon-Layouts"},
        {"a closing that is gone from the database since the list was read",
         [this, id] {
             s_db->exec(QStringLiteral("DELETE FROM KASSE_ABSCHLUSS_POS WHERE ABSCHLUSS_ID=%1").arg(id));
             s_db->exec(QStringLiteral("DELETE FROM KASSE_ABSCHLUSS WHERE REC_ID=%1").arg(id));
         },
         "der Kassenabschluss wurde nicht gefunden"},
    };
    for (const Failure &c : failures) {
        SCOPED_TRACE(c.what);
        c.make();
        ASSERT_NO_FATAL_FAILURE(leaveOldFile());
        task.errors.clear();
        journal->btnPrintDayJournal->click();
        EXPECT_EQ(pty->drainB(800), QByteArray());
        ASSERT_EQ(task.errors.size(), 1) << shownTexts().join(u'|').toStdString();
        EXPECT_TRUE(task.errors.first().contains(QString::fromUtf8(c.told))) << task.errors.first().toStdString();
    }
}
