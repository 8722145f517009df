/*
 * Each test drives a real data module, with its datasets and database, while the window and
 * dialogs around it are replaced by doubles. The suite first points the application folders at a
 * temporary directory, then creates the database and writes the tenant configuration that SetUp
 * connects through. SetUp clears what earlier tests booked and builds the settings, article and
 * tax objects on the module's Clients. A test then calls open() before addLine(), and compares the
 * dataset through item() and head() with the stored row through stored().
 */
#pragma once
// A data module on a fresh tenant with the sales window's part faked: till 3, its settings object, the pricing
// and tax objects, and message and task dialogs that record what they show and answer from a queue. The current
// receipt is opened by open(); every test starts without open receipts.
#include "core/dm1.h"
#include "core/kivoarticle.h"
#include "core/kivotax.h"
#include "core/scrambler.h"
#include "core/tillsettings.h"
#include "tests/support/fakemainwindow.h"
#include "tests/support/tenantconfig.h"
#include "tests/support/testdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>

namespace kivo::test {

class RecordingMessageDialog : public IKIVOMessageDialog
{
public:
    struct Shown
    {
        TKIVOPosDialogErrorTyp errorTyp;
        TKIVOPosDialogType dialogTyp;
        QString text;
    };
    QList<Shown> shown;
    // Answers are used up from the front, one for each Show. With a single prBtnOk queued, the
    // first dialog returns prBtnOk and the second prBtnCancel.
    std::deque<TKIVOPosDialogResult> answers; // empty: cancel
    void SetErrorTyp(TKIVOPosDialogErrorTyp Value) override { m_err = Value; }
    void SetDialogTyp(TKIVOPosDialogType Value) override { m_dlg = Value; }
    void Show(const QString &Content) override
    {
        shown.append({m_err, m_dlg, Content});
        // Cancel is set before the queue is looked at, so the answer of an earlier dialog cannot
        // carry over to one the test did not expect.
        m_result = prBtnCancel;
        if (!answers.empty()) {
            m_result = answers.front();
            answers.pop_front();
        }
    }
    TKIVOPosDialogResult BtnResult() const override { return m_result; }

private:
    TKIVOPosDialogErrorTyp m_err = peInfo;
    TKIVOPosDialogType m_dlg = pdOK;
    TKIVOPosDialogResult m_result = prBtnCancel;
};

class RecordingTaskDialog : public IKIVOTaskDialog
{
public:
    QStringList errors, questions;
    // Unlike the queue of the message dialog, this one value answers every question until a test
    // changes it.
    int answer = 7; // no
    void Info(const QString &) override {}
    void Warning(const QString &) override {}
    void Error(const QString &Content) override { errors << Content; }
    int Question(const QString &Content) override
    {
        questions << Content;
        return answer;
    }
    // The variants all go through Question, so a test finds their texts in questions, also for
    // ErrorQuestion, and not in errors.
    int QuestionCancel(const QString &Content) override { return Question(Content); }
    int ErrorQuestion(const QString &Content) override { return Question(Content); }
    int WarningAsk(const QString &Content) override { return Question(Content); }
};

// Gives the settings object fixed, neutral answers: country AT, no printers, no delivery methods,
// and setters that do nothing.
class SettingsHost : public ITillSettingsHost
{
public:
    QString FiscalCountry() const override { return QStringLiteral("AT"); }
    bool CheckCollectRecord() override { return false; }
    qint32 LieferartId() const override { return 0; }
    void SetLieferartId(qint32) override {}
    QList<TKIVOComboItem> DeliveryMethods() override { return {}; }
    void SetPaymentCaptions(bool) override {}
    void Terminate() override {}
    QStringList PrinterNames() override { return {}; }
};

class ReceiptFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        // The folders are set before any data module exists, so that nothing is looked up in the
        // real user folders. The tenant configuration below is written under the same "/local"
        // path that XDG_DATA_HOME names, so the two must change together.
        qputenv("KIVO_COMMON_DOCUMENTS", (s_dir->path() + QStringLiteral("/documents")).toLocal8Bit());
        qputenv("KIVO_COMMON_APPDATA", (s_dir->path() + QStringLiteral("/appdata")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", (s_dir->path() + QStringLiteral("/local")).toLocal8Bit());
        s_db = new TestDatabase(QStringLiteral("receipt"));
        test::writeTenantConfig(s_dir->path() + QStringLiteral("/local"), *s_db, QStringLiteral("Test"));
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        delete s_dir;
        // Clearing the pointers lets a further suite on this fixture start with a new database and
        // folder.
        s_db = nullptr;
        s_dir = nullptr;
    }

    void SetUp() override
    {
        // The database is shared by the suite, so leftovers go here. Serial numbers are set back
        // to LAGER rather than deleted, because the rows belong to the fixture data.
        for (const char *t :
             {"DELETE FROM JOURNAL", "DELETE FROM JOURNALPOS", "DELETE FROM JOURNALPOS_SERNUM", "DELETE FROM ZAHLUNGEN",
              "DELETE FROM ARTIKEL_BDATEN", "UPDATE ARTIKEL_SERNUM SET STATUS='LAGER'",
              "DELETE FROM REGISTRY WHERE MAINKEY='KASSE3'", "DELETE FROM RABATTGRUPPEN"})
            s_db->exec(QString::fromLatin1(t));
        dm = std::make_unique<TDM1>();
        // When connecting fails, SetUp ends here with settings and article still null; TearDown
        // copes with that, as resetting an empty pointer does nothing.
        ASSERT_TRUE(dm->Clients->SetConnect(0));
        ASSERT_TRUE(dm->Clients->Connect()) << dm->Clients->LastError().toStdString();
        TKIVOSettings &s = dm->Clients->Settings;
        s.ActiveUserId = 2;
        s.ActiveUserName = QStringLiteral("Anna Schmidt");
        s.AnchorCurrency = QStringLiteral("EUR");
        // The value is copied once. A test that needs another step must set grossRounding before
        // this SetUp runs, for instance in the constructor of a derived fixture; a change in the
        // test body does not reach Settings.
        s.GrossRounding = grossRounding;
        settings = std::make_unique<TTillSettings>(*dm->Clients, host);
        settings->CashRegisterNumber = QStringLiteral("3");
        settings->CashRegisterMainKey = QStringLiteral("KASSE3");
        settings->Controls.cboCheckStock.ItemIndex = 0;
        settings->Controls.cboPriceLevel.ItemIndex = 0;
        article = std::make_unique<TKIVOArticle>(*dm->Clients);
        dm->KIVOTax = std::make_unique<TKIVOTax>(*dm->Clients);
        window.settings = settings.get();
        window.article = article.get();
        dm->MainWindow = &window;
        dm->SetDialogs(&task, &message, nullptr);
    }
    void TearDown() override
    {
        if (dm) {
            // The datasets are closed while the window still points to living settings and article
            // objects.
            dm->qryItems.Close();
            dm->qryJournal.Close();
        }
        // Both objects were built on a reference to dm->Clients, so the data module is released
        // last.
        article.reset();
        settings.reset();
        dm.reset();
    }

    void open()
    {
        dm->qryJournal.Close();
        // The 3 matches CashRegisterNumber in SetUp. Closing first makes Open run the query again
        // with the parameter.
        dm->qryJournal.ParamByName(QStringLiteral("TID")).SetAsInteger(3);
        dm->qryJournal.Open();
    }
    db::Field &item(const char *name) { return dm->qryItems.FieldByName(QString::fromLatin1(name)); }
    double head(const char *name) { return dm->qryJournal.FieldByName(QString::fromLatin1(name)).AsFloat(); }
    // Appends and posts one line; Fill sets further fields. Answers the post's result.
    bool addLine(qint32 articleId, double menge, double epreis, qint32 code,
                 const std::function<void(db::DataSet &)> &fill = {})
    {
        db::Query &q = dm->qryItems;
        // A refused Append ends here, with no field set and nothing posted.
        if (!q.Append())
            return false;
        item("ARTIKEL_ID").SetAsInteger(articleId);
        item("ARTIKELTYP").SetAsString(QStringLiteral("N"));
        item("BEZEICHNUNG").SetAsString(QStringLiteral("Artikel %1").arg(articleId));
        item("MENGE").SetAsFloat(menge);
        item("EPREIS").SetAsFloat(epreis);
        item("STEUER_CODE").SetAsInteger(code);
        // The callback runs after the standard fields and before the post, so it can override them
        // as well as add others.
        if (fill)
            fill(q);
        return q.Post();
    }
    // A column of the stored header.
    QVariant stored(const QString &column)
    {
        // Reads the table and not the dataset, so a header value that was changed but never posted
        // does not show up.
        return s_db->scalar(QStringLiteral("SELECT %1 FROM JOURNAL WHERE REC_ID=%2").arg(column).arg(dm->JournalID()));
    }
    // Rounds to whole cents before comparing, since 19.99 * 100 is slightly below 1999 as a double
    // and a plain cast would give 1998.
    static qint64 cents(double v) { return std::llround(v * 100); }

    static TestDatabase *s_db;
    static QTemporaryDir *s_dir;
    qint32 grossRounding = 1;
    SettingsHost host;
    FakeMainWindow window;
    RecordingMessageDialog message;
    RecordingTaskDialog task;
    std::unique_ptr<TDM1> dm;
    std::unique_ptr<TTillSettings> settings;
    std::unique_ptr<TKIVOArticle> article;
};

inline TestDatabase *ReceiptFixture::s_db = nullptr;
inline QTemporaryDir *ReceiptFixture::s_dir = nullptr;

} // namespace kivo::test
