// The DSFinV-K export dialog and the export after a Z closing, on a small closing fixture, with the message
// dialog, the screen and the TSE's TAR export faked.
#include "core/idialogs.h"
#include "core/kivoclients.h"
#include "office/dsfinvk/dsfinvkjobs.h"
#include "office/dsfinvk/forms/frmexportdsfinvk.h"
#include "platform/db/connection.h"
#include "tests/support/testdb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace kivo;
using namespace kivo::office::dsfinvk;

namespace {

// Runs the export dialog and ExportAfterClosing against a small database with two tills, with the
// outside world replaced by recording fakes. Message boxes, TSE calls and screen events each end
// up in a string list, so a test checks both what was reported and in which order. The suite
// creates the database and its rows once; SetUp then opens a connection for each test, and
// dialog() wires a dialog to that connection and the fakes. Tests change the dialog's fields after
// it is shown and then call its export handler directly.
struct FakeMessages : IKIVOMessageDialog
{
    void SetErrorTyp(TKIVOPosDialogErrorTyp Value) override { typ = Value; }
    void SetDialogTyp(TKIVOPosDialogType) override {}
    // Joins the text to the type set last, so the caller has to set the type before showing. An
    // error reads "3|..." and the success message "0|...".
    void Show(const QString &Content) override { shown << QStringLiteral("%1|%2").arg(int(typ)).arg(Content); }
    // Answers OK at once, so an export that shows a message runs on without a user.
    TKIVOPosDialogResult BtnResult() const override { return prBtnOk; }
    TKIVOPosDialogErrorTyp typ = peInfo;
    QStringList shown;
};

// Records the arguments of each request and writes no TAR file, which is why the folders in these
// tests hold 22 files even when a TSE export was asked for.
struct FakeTse : IDSFinVKTse
{
    bool ExportTransactions(const QString &Mount, const QString &ClientId, qint64 Von, qint64 Bis,
                            const QString &FileName, int &Code, QString &Message) override
    {
        calls << QStringLiteral("tx %1 %2 %3 %4 %5").arg(Mount, ClientId).arg(Von).arg(Bis).arg(FileName);
        return true;
    }
    bool ExportAll(const QString &Mount, const QString &FileName, int &Code, QString &Message) override
    {
        // Logged before the failure is decided, so a failing export still shows up in calls.
        calls << QStringLiteral("all %1 %2").arg(Mount, FileName);
        if (fail) {
            Code = -4711;
            Message = QStringLiteral("TSE nicht erreichbar");
            return false;
        }
        return true;
    }
    bool fail = false;
    QStringList calls;
};

// All events share one list so that their order can be checked, for example that the wait window
// closes before an error appears.
struct FakeScreen : IDSFinVKScreen
{
    void ShowWait(const QString &Text) override { events << u"wait "_qs + Text; }
    void CloseWait() override { events << u"close"_qs; }
    void Error(const QString &Text) override { events << u"error "_qs + Text; }
    void SetTSEStatus(const QString &Markup) override { events << u"status "_qs + Markup; }
    QStringList events;
};

class DsfinvkForms : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Shared by the whole suite and deleted in TearDownTestSuite. What one test stores in the
        // database can be seen by the tests after it.
        s_db = new test::TestDatabase(QStringLiteral("dsfinvk_forms"));
        // Closing 5 of till 1 and closing 6 of till 2 fall on the same day, so an export by date
        // finds both while an export by id finds one.
        s_db->exec(u"INSERT INTO KASSE_ABSCHLUSS (REC_ID, KASSEN_ID, LFD_NUMMER, DATUM) VALUES "
                   "(5, 1, '13', '2024-03-31 18:05:09'), (6, 2, '3', '2024-03-31 19:00:00')"_qs);
        // Z_NR holds the REC_ID of the closing. KASSE1 has transactions 17 and 19 in closing 5,
        // KASSE2 has 44 in closing 6.
        s_db->exec(u"INSERT INTO TSE_LOG (KASSEN_ID, KASSEN_SERNUM, JOURNAL_ID, QUELLE, TYP_FLAG, BON_START, "
                   "BON_ENDE, TSE_TANR, Z_NR) VALUES (1, 'KASSE1', 1, 32, 'E', '2024-03-31 10:00:00', "
                   "'2024-03-31 10:01:00', 17, 5), (1, 'KASSE1', 2, 32, 'E', '2024-03-31 11:00:00', "
                   "'2024-03-31 11:01:00', 19, 5), (2, 'KASSE2', 3, 32, 'E', '2024-03-31 11:00:00', "
                   "'2024-03-31 11:01:00', 44, 6)"_qs);
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }
    void SetUp() override
    {
        // Set again for each test, because every fixture object has its own temporary folder.
        qputenv("KIVO_COMMON_DOCUMENTS", m_docs.path().toLocal8Bit());
        m_conn.SetParams(s_db->connectParams());
        m_conn.Connect();
        m_clients = std::make_unique<TKIVOClients>();
        m_clients->SetConnection(&m_conn);
        m_conn.Connect();
        m_clients->Settings.ActiveUser = QStringLiteral("chef");
    }
    // Returns a visible dialog set to closing 5. It holds pointers to members of the fixture and
    // must be destroyed before them. The fake TSE is passed even when useTse is false, so a test
    // can show that it is then left alone.
    std::unique_ptr<TfrmExportDSFinVK> dialog(bool useTse = false)
    {
        ExportDialogContext c;
        c.Connection = &m_conn;
        c.Clients = m_clients.get();
        c.Messages = &m_messages;
        c.CashRegisterMainKey = QStringLiteral("KASSE1");
        c.UseTSE = useTse;
        c.TSEMount = QStringLiteral("T");
        c.TSEKassenId = QStringLiteral("KASSE1");
        c.Tse = &m_tse;
        auto d = std::make_unique<TfrmExportDSFinVK>(c);
        d->KassenabschlussId = 5;
        d->AbschlussNummer = QStringLiteral("13");
        d->AbschlussVon = QDate(2024, 3, 31);
        d->AbschlussBis = QDate(2024, 3, 31);
        d->show();
        return d;
    }

    static test::TestDatabase *s_db;
    QTemporaryDir m_docs;
    // Declared before m_clients, which keeps a pointer to it: members are destroyed in reverse
    // order, so the clients go first.
    db::Connection m_conn{QStringLiteral("dsfinvk_forms")};
    std::unique_ptr<TKIVOClients> m_clients;
    FakeMessages m_messages;
    FakeTse m_tse;
};
test::TestDatabase *DsfinvkForms::s_db = nullptr;

TEST_F(DsfinvkForms, TextsAndTheTwoExclusiveChoices)
{
    auto d = dialog();
    EXPECT_EQ(d->windowTitle(), u"DSFinV-K - Export"_qs);
    EXPECT_EQ(d->cbExportAbschluss->text(), u"Kassenabschluss Nr. 13 exportieren"_qs);
    // Formatted with the system locale like the caption, so the test does not depend on the
    // machine's date format.
    const QString day = QLocale::system().toString(QDate(2024, 3, 31), QLocale::ShortFormat);
    EXPECT_EQ(d->cbExportDatum->text(), u"Datumsbereich von "_qs + day + u" bis "_qs + day + u"  exportieren"_qs);
    EXPECT_EQ(d->cbExportTSE->text(), u"TSE-Daten zusätzlich exportieren (TSE muss vorhanden sein)"_qs);
    EXPECT_TRUE(d->cbExportAbschluss->isChecked());
    EXPECT_FALSE(d->cbExportDatum->isChecked());
    // Clicks near the left edge, on the box itself. The default click in the widget's centre could
    // miss a check box that is wider than its text.
    QTest::mouseClick(d->cbExportDatum, Qt::LeftButton, {}, QPoint(8, d->cbExportDatum->height() / 2));
    EXPECT_TRUE(d->cbExportDatum->isChecked());
    EXPECT_FALSE(d->cbExportAbschluss->isChecked());
    QTest::mouseClick(d->cbExportAbschluss, Qt::LeftButton, {}, QPoint(8, d->cbExportAbschluss->height() / 2));
    EXPECT_TRUE(d->cbExportAbschluss->isChecked());
    EXPECT_FALSE(d->cbExportDatum->isChecked());
    // QPixmap::save does not create folders. The picture is for looking at; no check depends on
    // it.
    QDir().mkpath(QStringLiteral(KIVO_SOURCE_DIR "/build/grabs"));
    d->grab().save(QStringLiteral(KIVO_SOURCE_DIR "/build/grabs/frmexportdsfinvk.png"));
}

// Goes through four failures in one dialog, each replacing the cause of the one before, and checks
// that it is still open afterwards.
TEST_F(DsfinvkForms, ErrorsKeepTheDialogOpen)
{
    auto d = dialog();
    d->deExportPfad->clear();
    d->btnExportClick();
    ASSERT_EQ(m_messages.shown.size(), 1);
    EXPECT_EQ(m_messages.shown[0],
              u"3|Das Exportverzeichnis (DSFinV-K) ist nicht angegeben!\rExport kann nicht durchgeführt werden."_qs);
    QTemporaryDir out;
    const QString notAFolder = out.filePath(u"datei"_qs);
    // The temporary QFile closes at the end of the statement and leaves an empty file, so the path
    // exists but is no folder.
    QFile(notAFolder).open(QIODevice::WriteOnly);
    d->deExportPfad->setText(notAFolder);
    d->btnExportClick();
    EXPECT_EQ(m_messages.shown.last(), u"3|Das Exportverzeichnis (DSFinV-K) "_qs + notAFolder +
                                           u" ist nicht beschreibbar!\rExportverzeichnis ändern."_qs);
    d->deExportPfad->setText(out.path());
    // The path is valid now, so the failure comes from the export itself: no closing has the id
    // 999.
    d->KassenabschlussId = 999;
    d->btnExportClick();
    EXPECT_EQ(m_messages.shown.last(), u"3|Fehler:Angegebener Kassenabschluss nicht vorhanden!"_qs);
    EXPECT_TRUE(d->isVisible());
    d->cbExportDatum->click();
    // Both closings are from 31 March 2024, so this range matches none.
    d->AbschlussVon = d->AbschlussBis = QDate(2020, 1, 1);
    d->btnExportClick();
    EXPECT_EQ(m_messages.shown.last(), u"3|Fehler:Im angegebenen Zeitraum wurden keine Abschlüsse gefunden!"_qs);
    EXPECT_TRUE(QDir(out.filePath(u"TSEExport"_qs)).entryList(QDir::Files).isEmpty());
}

TEST_F(DsfinvkForms, ExportStoresTheFolderAndTakesTheTillsTseTransactions)
{
    QTemporaryDir out;
    {
        auto d = dialog(true);
        d->deExportPfad->setText(out.path());
        d->cbExportTSE->setChecked(true);
        // The dialog starts with the single closing chosen; this click switches to the range.
        d->cbExportDatum->click(); // the date range: closings of all tills
        d->btnExportClick();
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(d->result(), QDialog::Accepted);
    }
    const QString folder = out.filePath(u"TSEExport"_qs);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 22);
    QFile vat(folder + u"/vat.csv"_qs);
    ASSERT_TRUE(vat.open(QIODevice::ReadOnly));
    EXPECT_EQ(vat.readAll().count("\r\n"), 1 + 32); // two closings of two tills
    ASSERT_EQ(m_tse.calls.size(), 1);
    // 17 and 19 are the lowest and highest transaction numbers of KASSE1. Number 44 lies in the
    // date range too, but belongs to KASSE2 and must not widen the span.
    EXPECT_EQ(m_tse.calls[0], u"tx T KASSE1 17 19 "_qs + folder + u"/tse_export_transaction.tar"_qs);
    EXPECT_EQ(m_messages.shown, (QStringList{u"0|Export im Verzeichnis "_qs + folder + u" gespeichert."_qs}));
    // A new dialog on the same database offers the folder of the last successful export without
    // anyone typing it.
    auto again = dialog();
    EXPECT_EQ(again->deExportPfad->text(), out.path());
}

// Both halves tick the TSE box. Without a TSE the tick is ignored silently; with one but no
// transactions a warning comes first and the files are still exported.
TEST_F(DsfinvkForms, TseChoiceWithoutTseOrWithoutTransactions)
{
    QTemporaryDir out;
    {
        auto d = dialog(false);
        d->deExportPfad->setText(out.path());
        d->cbExportTSE->setChecked(true);
        d->btnExportClick();
    }
    EXPECT_TRUE(m_tse.calls.isEmpty());
    ASSERT_EQ(m_messages.shown.size(), 1); // only the success message
    m_messages.shown.clear();
    {
        auto d = dialog(true);
        d->deExportPfad->setText(out.path());
        d->cbExportTSE->setChecked(true);
        // Closing 6 holds only transaction 44 of KASSE2, while the dialog works for KASSE1.
        d->KassenabschlussId = 6; // another till's closing: none of this till's transactions
        d->btnExportClick();
    }
    EXPECT_TRUE(m_tse.calls.isEmpty());
    ASSERT_EQ(m_messages.shown.size(), 2);
    EXPECT_EQ(m_messages.shown[0], u"3|TSE-Sicherung kann nicht durchgeführt werden!\rKeine Daten für KassenId, "
                                   "AnfangsId oder EndId vorhanden."_qs);
    EXPECT_TRUE(m_messages.shown[1].startsWith(u"0|Export im Verzeichnis "_qs));
}

TEST_F(DsfinvkForms, AfterClosingFolders)
{
    const QDateTime now(QDate(2024, 3, 31), QTime(18, 5, 30));
    // The flag picks the base folder: the TSE folder takes the year directly, the public folder
    // gets TSEExport in between.
    EXPECT_EQ(AfterClosingYearFolder(true, u"/x/tse"_qs, u"/pub"_qs, now), u"/x/tse/2024"_qs);
    EXPECT_EQ(AfterClosingYearFolder(false, u"/x/tse"_qs, u"/pub"_qs, now), u"/pub/TSEExport/2024"_qs);
    // Built from closing number 13, till 1 and the time down to the minute; the 30 seconds are
    // dropped.
    EXPECT_EQ(AfterClosingFolder(u"/pub/TSEExport/2024"_qs, 13, 1, now),
              u"/pub/TSEExport/2024/TSEExport_13_KASSE_1_2024_03_31_18_05"_qs);
    // 18:05:30 plus 20 seconds is still 18:05, so the closing number alone keeps the two folders
    // apart.
    EXPECT_NE(AfterClosingFolder(u"/y"_qs, 13, 1, now), AfterClosingFolder(u"/y"_qs, 14, 1, now.addSecs(20)));
}

// Every run must return true, even those whose export fails, so that the closing can go on.
// Failures reach the user through the screen's events.
TEST_F(DsfinvkForms, AfterClosingExport)
{
    QTemporaryDir root;
    // A fixed time makes the folder and TAR names predictable.
    const QDateTime now(QDate(2024, 3, 31), QTime(18, 5, 30));
    AfterClosingSettings s;
    s.PublicDirectory = root.filePath(u"pub"_qs);
    s.TSEExportVerzeichnis = root.filePath(u"tse"_qs);
    s.TSEMount = u"T"_qs;
    FakeScreen screen;
    QString folder;
    // Without a TSE: under the public folder, no TAR.
    EXPECT_TRUE(ExportAfterClosing(m_conn, s, 5, 13, 1, screen, &m_tse, folder, now));
    EXPECT_EQ(folder, root.filePath(u"pub/TSEExport/2024/TSEExport_13_KASSE_1_2024_03_31_18_05"_qs));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 22);
    EXPECT_TRUE(m_tse.calls.isEmpty());
    EXPECT_EQ(screen.events,
              (QStringList{u"wait Einen Moment bitte.\r\nTSEExport wird durchgeführt!"_qs, u"close"_qs}));
    // With the TSE and its export: the TAR is asked for; a TSE failure is shown with the red status text.
    s.UseTSE = s.TSEDoExport = true;
    m_tse.fail = true;
    screen.events.clear();
    EXPECT_TRUE(ExportAfterClosing(m_conn, s, 5, 13, 1, screen, &m_tse, folder, now));
    EXPECT_EQ(folder, root.filePath(u"tse/2024/TSEExport_13_KASSE_1_2024_03_31_18_05"_qs));
    EXPECT_EQ(m_tse.calls, (QStringList{u"all T "_qs + folder + u"/tse_export_2024_03_31_18_05.tar"_qs}));
    // The TSE failure costs only the TAR; the 22 files are still written.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 22);
    // Skips the wait event, whose text the first run has checked.
    EXPECT_EQ(screen.events.mid(1),
              (QStringList{u"close"_qs,
                           u"error TSE Fehler (-4711) TSE nicht erreichbar\r\nTSE-Sicherung kann nicht durchgeführt "
                           "werden!"_qs,
                           u"status <FONT color=\"clRed\">Fehler (-4711) TSE nicht erreichbar</FONT>"_qs}));
    // An exporter failure is shown and the chain goes on.
    screen.events.clear();
    s.UseTSE = false;
    // With UseTSE off the TSE pointer may be null.
    EXPECT_TRUE(ExportAfterClosing(m_conn, s, 999, 99, 1, screen, nullptr, folder, now));
    EXPECT_TRUE(screen.events.contains(u"error Fehler:Angegebener Kassenabschluss nicht vorhanden!"_qs));
    // A year folder that cannot be made.
    QFile blocker(root.filePath(u"blocked"_qs));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A plain file stands where the public folder should be, so no folder can be made below it.
    s.PublicDirectory = blocker.fileName();
    screen.events.clear();
    EXPECT_TRUE(ExportAfterClosing(m_conn, s, 5, 13, 1, screen, nullptr, folder, now));
    // The error is the single event: the run stops before the wait window opens.
    EXPECT_EQ(screen.events, (QStringList{u"error Verzeichnis:\r\n"_qs + blocker.fileName() +
                                          u"/TSEExport/2024\r\nkann nicht erstellt werden!"_qs}));
}

} // namespace
