// The login screens driven with QTest on the offscreen platform against the private server: password and card
// logins, their refusals, the training box, the card choice kept per machine, the re-login on the open connection,
// and the look of both forms (set KIVO_SHOT_DIR to keep PNG pictures of them).
#include "core/forms/frmlogin.h"
#include "core/forms/frmtouchscreenlogin.h"

#include "core/dm1.h"
#include "core/kivolocalregistry.h"
#include "tests/support/testdb.h"
#include "ui/vexabutton.h"
#include "ui/vexaedit.h"
#include "ui/vexapanels.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Drives the two login forms through their real widgets and compares what a person would see with
// the state left in the data module. The test database is created once and shared by the suite,
// while each test starts with a fresh TDM1, an empty error list and no saved card choice. Input
// goes from the form's fields to m_dm->Clients; the outcome is read back from ModalResult,
// Settings and the messages caught by the fake dialog. A form is built on *m_dm, so it has to be
// gone before the fixture releases that object. Rows changed by one test stay in the shared
// database until something puts them back.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace kivo;
using kivo::test::TestDatabase;

namespace {

// Stands in for the message boxes so that no modal window waits for a person. Error texts are
// recorded for the tests, information and warnings are dropped, and the question methods return
// fixed numbers at once.
class FakeTaskDialog : public IKIVOTaskDialog
{
public:
    // Kept in order of arrival, so the size tells how many errors a step raised. SetUp clears it.
    QStringList errors;
    void Info(const QString &) override {}
    void Warning(const QString &) override {}
    void Error(const QString &Content) override { errors << Content; }
    int Question(const QString &) override { return 7; }
    int QuestionCancel(const QString &) override { return 2; }
    int ErrorQuestion(const QString &) override { return 7; }
    int WarningAsk(const QString &) override { return 7; }
};

// Written into the tenant file as the first entry and expected back from the combo box and
// ClientName(), so both sides must use this one constant.
const QString kTenant = QStringLiteral("KIVO Test GmbH");

class LoginFormsTest : public ::testing::Test
{
protected:
    // Runs once before the first test. The environment variables are set before any TDM1 exists,
    // so the data module's first use already meets the temporary folders.
    static void SetUpTestSuite()
    {
        s_dirs = new QTemporaryDir;
        qputenv("KIVO_COMMON_DOCUMENTS", (s_dirs->path() + QStringLiteral("/documents")).toUtf8());
        qputenv("KIVO_COMMON_APPDATA", (s_dirs->path() + QStringLiteral("/appdata")).toUtf8());
        qputenv("XDG_DATA_HOME", (s_dirs->path() + QStringLiteral("/data")).toUtf8());
        // A value set from outside wins. Otherwise the ini file of the source tree is used;
        // KIVO_SOURCE_DIR is joined to the path at compile time and must therefore be a string
        // literal defined by the build.
        if (qEnvironmentVariableIsEmpty("KIVO_INSTALL_SETTINGS"))
            qputenv("KIVO_INSTALL_SETTINGS", KIVO_SOURCE_DIR "/app/kivotill.ini");
        s_db = new TestDatabase(QStringLiteral("loginforms"));
        // The tenant list: the test database and a second tenant that cannot be reached.
        const auto &p = s_db->params();
        QFile cfg(s_dirs->path() + QStringLiteral("/kivo15.cfg"));
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        // The first arg() call fills %1 to %5 in one pass. Each later call fills the lowest marker
        // still left: the port replaces both %6, then the second tenant's encoded password
        // replaces %7. Reordering the calls would put values under the wrong keys. Both tenants
        // share the port and differ in server, user and database. Passwords go in through
        // EncodeString, not as plain text.
        const QString text = QStringLiteral("[MANDANTEN]\r\nM001=%1\r\nM001_SERVER=%2\r\nM001_USER=%3\r\n"
                                            "M001_PASS_C=%4\r\nM001_DB=%5\r\nM001_PORT=%6\r\n"
                                            "M002=Filiale Nord\r\nM002_SERVER=127.0.0.1\r\nM002_USER=nobody\r\n"
                                            "M002_PASS_C=%7\r\nM002_DB=kt_missing\r\nM002_PORT=%6\r\n")
                                 .arg(kTenant, p.host, p.user, TKIVOClients::EncodeString(p.password), s_db->name())
                                 .arg(p.port)
                                 .arg(TKIVOClients::EncodeString(QStringLiteral("nothing")));
        // The QFile is closed by its destructor at the end of this function, which flushes the
        // text before the first SetUp reads it.
        cfg.write(text.toLatin1());
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        delete s_dirs;
    }

    // Besides the framework's call before each test, the table-driven tests call this by hand for
    // each case. Assigning the new TDM1 destroys the previous one, so no form built on the old one
    // may still exist at that point.
    void SetUp() override
    {
        m_dialog.errors.clear();
        m_lockTimerOn = 0;
        // Removes the stored card choice. Without this, a test that ends in card mode would make
        // the next keyboard form open in card mode too.
        QFile::remove(TKIVOLocalRegistry::StoreFolder() + QStringLiteral("registry.kivo"));
        // Lifts access limits from all accounts, because a test may have set one and the database
        // outlives the test.
        s_db->exec(QStringLiteral("UPDATE MITARBEITER SET GUELTIG_BIS=NULL"));
        m_dm = std::make_unique<TDM1>();
        ASSERT_TRUE(m_dm->Clients->ReadClients(QStringLiteral("kivo15.cfg"), s_dirs->path()));
        // Must come before a form is made, since a form can report an error while it opens, as it
        // does without tenants.
        m_dm->SetDialogs(&m_dialog, nullptr, nullptr);
    }
    // Members are destroyed in reverse order of declaration, so m_dialog would go before m_dm,
    // which was given its address. Releasing m_dm here keeps the dialog alive longer than its
    // user. A second call, after a test has already called this by hand, finds an empty pointer
    // and does nothing.
    void TearDown() override { m_dm.reset(); }

    // Opens the keyboard form and waits until it is the active window, because the focus checks
    // depend on that. Passing false gives the re-login form, in which tenant and training box are
    // locked. The wait uses EXPECT because ASSERT needs a function returning void.
    std::unique_ptr<TfrmLogin> makeLogin(bool chooseClient = true)
    {
        auto f = std::make_unique<TfrmLogin>(*m_dm);
        f->SetChooseClient(chooseClient);
        // Counts the calls instead of setting a flag, so a test can tell one start of the lock
        // timer from two, and a refusal from a login. The lambda holds this, so the form must not
        // outlive the fixture.
        f->OnEnableLockTimer = [this] { ++m_lockTimerOn; };
        f->show();
        QApplication::setActiveWindow(f.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(f.get()));
        return f;
    }
    std::unique_ptr<TfrmTouchscreenLogin> makeTouch()
    {
        auto f = std::make_unique<TfrmTouchscreenLogin>(*m_dm);
        f->show();
        QApplication::setActiveWindow(f.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(f.get()));
        return f;
    }
    // Types text into the password field the way a card reader or a person does, then presses Enter.
    static void typeAndEnter(QWidget *field, const QString &text)
    {
        field->setFocus();
        // Sends one key event per character, so the form sees each intermediate length. setText
        // would show it just the finished text, and the card cases turn on how many characters
        // have arrived.
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Gives an empty text when no error came, because last() must not be called on an empty list.
    // That lets it be streamed into the message of any failed expectation.
    QString lastError() const { return m_dialog.errors.isEmpty() ? QString() : m_dialog.errors.last(); }
    // A marker in the current server session: it survives only as long as the connection is not reopened.
    void markSession() { m_dm->ExecOneSQL(QStringLiteral("SET @kivo_session_marker = 4711")); }
    // Reads the session variable back. On a new server session it is NULL and the query still
    // succeeds, so a reconnect shows up as a text other than 4711 and not as an SQL error.
    QString sessionMarker()
    {
        std::unique_ptr<db::Query> q = m_dm->GetQuery();
        q->SQL().Add(QStringLiteral("SELECT @kivo_session_marker AS M"));
        q->Open();
        return q->FieldByName(QStringLiteral("M")).AsString();
    }

    static QTemporaryDir *s_dirs;
    static TestDatabase *s_db;
    std::unique_ptr<TDM1> m_dm;
    FakeTaskDialog m_dialog;
    int m_lockTimerOn = 0;
};

QTemporaryDir *LoginFormsTest::s_dirs = nullptr;
TestDatabase *LoginFormsTest::s_db = nullptr;

} // namespace

// ---- keyboard login --------------------------------------------------------------------------------------------

TEST_F(LoginFormsTest, PasswordLoginSucceedsAndRemembersNothingSecret)
{
    auto f = makeLogin();
    EXPECT_EQ(f->cboClient->currentText(), kTenant);
    // The button stays off while the fields are empty.
    EXPECT_FALSE(f->btnLogin->isEnabled());
    f->edUserName->setText(QStringLiteral("chef"));
    typeAndEnter(f->edPassWord, QStringLiteral("chef"));
    EXPECT_EQ(f->ModalResult(), mrOk) << lastError().toStdString();
    EXPECT_FALSE(f->isVisible());
    EXPECT_TRUE(m_dialog.errors.isEmpty());
    EXPECT_EQ(f->ClientName(), kTenant);
    EXPECT_TRUE(m_dm->Clients->ClientActive());
    EXPECT_EQ(m_dm->Clients->Settings.ActiveUser, QStringLiteral("chef"));
    // One successful login starts the lock timer exactly once.
    EXPECT_EQ(m_lockTimerOn, 1);
    EXPECT_FALSE(m_dm->Trainingsmodus());
    EXPECT_FALSE(m_dm->InClose());
}

TEST_F(LoginFormsTest, RefusedLoginsKeepTheFormOpenWithTheReason)
{
    const struct
    {
        const char *what;
        const char *user;
        const char *password;
        // SQL run before the form is opened, or nullptr when the seeded rows already give the
        // refusal.
        const char *prepare;
        const char *reason;
    } cases[] = {
        {"wrong password", "chef", "falsch", nullptr, "Kennwort falsch!"},
        {"unknown user", "niemand", "chef", nullptr, "Es existiert kein Benutzerkonto mit diesem Namen"},
        {"expired account", "kasse", "kasse", "UPDATE MITARBEITER SET GUELTIG_BIS=CURDATE() WHERE MA_ID=2",
         "Der Zugang wurde verweigert!"},
        {"no password stored", "kasse", "kasse", "UPDATE MITARBEITER SET USER_PASSWORD='' WHERE MA_ID=2",
         "Kennwort ist Leer!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own TDM1, so neither an open connection nor an error from the case
        // before can affect it.
        SetUp();
        if (c.prepare)
            s_db->exec(QString::fromLatin1(c.prepare));
        auto f = makeLogin();
        f->edUserName->setText(QString::fromLatin1(c.user));
        f->edPassWord->setText(QString::fromLatin1(c.password));
        ASSERT_TRUE(f->btnLogin->isEnabled());
        QTest::mouseClick(f->btnLogin, Qt::LeftButton);
        EXPECT_EQ(lastError(), QStringLiteral("Loginfehler!\n") + QString::fromUtf8(c.reason));
        EXPECT_TRUE(f->isVisible());
        // A refusal leaves mrAbort, the same result as leaving with Escape. What tells them apart
        // is that the form is still visible.
        EXPECT_EQ(f->ModalResult(), mrAbort);
        EXPECT_FALSE(m_dm->Clients->ClientActive());
        EXPECT_EQ(m_lockTimerOn, 0);
        // The form goes first because TearDown destroys the TDM1 it was built on.
        f.reset();
        // SetUp resets GUELTIG_BIS but not USER_PASSWORD, so the emptied password has to be
        // restored here. Later tests log in as kasse with the password kasse and depend on this
        // stored value.
        s_db->exec(QStringLiteral("UPDATE MITARBEITER SET GUELTIG_BIS=NULL, "
                                  "USER_PASSWORD='072f6fdb07768eb494be4ccfe01d5cb9' WHERE MA_ID=2"));
        TearDown();
    }
}

TEST_F(LoginFormsTest, EmptyPasswordStartsNoLogin)
{
    auto f = makeLogin();
    f->edUserName->setText(QStringLiteral("chef"));
    EXPECT_FALSE(f->btnLogin->isEnabled());
    f->edPassWord->setFocus();
    QTest::keyClick(f->edPassWord, Qt::Key_Return);
    EXPECT_TRUE(m_dialog.errors.isEmpty());
    EXPECT_TRUE(f->isVisible());
    EXPECT_FALSE(f->edPassWord->hasFocus()); // Enter moved on
    // The connection is opened by a login attempt, not by showing the form, so an unopened
    // connection proves that none was started.
    EXPECT_FALSE(m_dm->Clients->Connection()->Connected());
}

TEST_F(LoginFormsTest, UnreachableTenantShowsTheDatabaseError)
{
    auto f = makeLogin();
    // Index 1 is the second tenant of the file written in SetUpTestSuite, whose database does not
    // exist.
    f->cboClient->setCurrentIndex(1);
    f->edUserName->setText(QStringLiteral("chef"));
    typeAndEnter(f->edPassWord, QStringLiteral("chef"));
    ASSERT_EQ(m_dialog.errors.size(), 1);
    EXPECT_TRUE(lastError().startsWith(QStringLiteral("Datenbankfehler!\n"))) << lastError().toStdString();
    // The fixed heading must be followed by some detail. The detail itself is not compared, as it
    // comes from the database layer.
    EXPECT_GT(lastError().size(), QStringLiteral("Datenbankfehler!\n").size());
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->ClientName(), QStringLiteral("Filiale Nord"));
    EXPECT_FALSE(m_dm->InClose());
}

TEST_F(LoginFormsTest, TrainingBoxOnlyInGermany)
{
    const struct
    {
        const char *country;
        bool visible;
        bool training;
    } cases[] = {{"DE", true, true}, {"AT", false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.country);
        SetUp();
        // Set before the form is created so that the form already opens with the right country.
        m_dm->SetFiscalCountry(QString::fromLatin1(c.country));
        auto f = makeLogin();
        EXPECT_EQ(f->cbTraining->isVisible(), c.visible);
        f->cbTraining->setChecked(true); // even a checked box is not used outside Germany
        f->edUserName->setText(QStringLiteral("kasse"));
        typeAndEnter(f->edPassWord, QStringLiteral("kasse"));
        ASSERT_EQ(f->ModalResult(), mrOk) << lastError().toStdString();
        // For AT the hidden box is checked by the test and the login succeeds, yet training mode
        // must stay off. For DE the same steps must turn it on.
        EXPECT_EQ(m_dm->Trainingsmodus(), c.training);
        f.reset();
        TearDown();
    }
}

TEST_F(LoginFormsTest, CardCodesInCardMode)
{
    const struct
    {
        const char *code;
        bool loggedIn;
        const char *error; // empty: no login attempt at all
    } cases[] = {
        {"MK00000001", true, ""},                                                    // 10 with "MK": at once
        {"MK0000000", false, "Es existiert kein Konto für diese Mitarbeiterkarte"},  // 9: Enter tries it
        {"0000000001", false, "Es existiert kein Konto für diese Mitarbeiterkarte"}, // 10 without "MK"
        {"00000000011", false, ""},                                                  // 11: emptied, no attempt
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        SetUp();
        auto f = makeLogin();
        // The name typed here differs from the owner of the first card. That login must end as
        // chef, which shows that the card decides and not the name field.
        f->edUserName->setText(QStringLiteral("kasse"));
        QTest::keyClick(f.get(), Qt::Key_F5);
        ASSERT_TRUE(f->btnCard->isChecked());
        typeAndEnter(f->edPassWord, QString::fromLatin1(c.code));
        // Compares both ways: a code meant to fail must not log in, and a good one must.
        EXPECT_EQ(f->ModalResult() == mrOk, c.loggedIn);
        if (c.loggedIn) {
            EXPECT_EQ(m_dm->Clients->Settings.ActiveUser, QStringLiteral("chef")); // the card's owner
            EXPECT_TRUE(m_dialog.errors.isEmpty());
        } else if (*c.error) {
            EXPECT_EQ(lastError(), QStringLiteral("Loginfehler!\n") + QString::fromUtf8(c.error));
            EXPECT_TRUE(f->edPassWord->text().isEmpty());
        } else {
            EXPECT_TRUE(m_dialog.errors.isEmpty()) << m_dialog.errors.join(u'|').toStdString();
            EXPECT_TRUE(f->edPassWord->text().isEmpty());
            // No error alone could also mean a silent failure; the closed connection shows that
            // the server was not asked.
            EXPECT_FALSE(m_dm->Clients->Connection()->Connected());
        }
        f.reset();
        TearDown();
    }
}

TEST_F(LoginFormsTest, AFailedCardDoesNotBlockTheNextOne)
{
    auto f = makeLogin();
    f->edUserName->setText(QStringLiteral("kasse"));
    QTest::keyClick(f.get(), Qt::Key_F5);
    typeAndEnter(f->edPassWord, QStringLiteral("MK99999999"));
    ASSERT_EQ(m_dialog.errors.size(), 1);
    // Either state is accepted after a refusal: the code may be cleared or kept. What counts is
    // that the next card replaces it, which the following login checks.
    EXPECT_TRUE(m_dm->Clients->Settings.CardGUID.isEmpty() ||
                m_dm->Clients->Settings.CardGUID == QStringLiteral("MK99999999"));
    typeAndEnter(f->edPassWord, QStringLiteral("MK00000002"));
    EXPECT_EQ(f->ModalResult(), mrOk) << lastError().toStdString();
    EXPECT_EQ(m_dm->Clients->Settings.ActiveUser, QStringLiteral("kasse"));
}

TEST_F(LoginFormsTest, F5SwitchesCardModeAndTheChoiceIsKept)
{
    {
        auto f = makeLogin();
        EXPECT_FALSE(f->btnCard->isChecked());
        EXPECT_EQ(f->pnlMain->Headtext(), TfrmLogin::PasswordLine());
        QTest::keyClick(f.get(), Qt::Key_F5);
        EXPECT_TRUE(f->btnCard->isChecked());
        EXPECT_TRUE(f->cardPanel->isVisible());
        EXPECT_FALSE(f->cbTraining->isVisible());
        // The mode is written to the shared settings as soon as F5 is pressed, not first at login.
        EXPECT_TRUE(m_dm->Clients->Settings.LoginFromCard);
        EXPECT_EQ(f->pnlMain->Headtext(), TfrmLogin::CardLine());
        QTest::keyClick(f.get(), Qt::Key_F5);
        EXPECT_FALSE(f->btnCard->isChecked());
        EXPECT_FALSE(f->cardPanel->isVisible());
        EXPECT_TRUE(f->cbTraining->isVisible());
        EXPECT_FALSE(m_dm->Clients->Settings.LoginFromCard);
        // The third press leaves card mode on, so the form closes with a choice that differs from
        // the starting state.
        QTest::keyClick(f.get(), Qt::Key_F5);
        f->close();
    }
    TKIVOLocalRegistry local;
    // The default passed is false, so true can come just from a stored value. It is read directly
    // because the second form shares m_dm, and with it the settings, with the first.
    EXPECT_TRUE(local.Read(QStringLiteral("KASSE"), QStringLiteral("CARDLOGIN"), false));
    auto again = makeLogin();
    EXPECT_TRUE(again->btnCard->isChecked());
    EXPECT_TRUE(again->cardPanel->isVisible());
    EXPECT_EQ(again->pnlMain->Headtext(), TfrmLogin::CardLine());
}

TEST_F(LoginFormsTest, EscapeEndsTheProgram)
{
    auto f = makeLogin();
    // The key goes to a field inside the form, so Escape has to work while a child has the focus.
    QTest::keyClick(f->edUserName, Qt::Key_Escape);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->ModalResult(), mrAbort);
    EXPECT_TRUE(m_dm->InClose());
}

TEST_F(LoginFormsTest, ReloginKeepsTenantAndConnection)
{
    {
        auto f = makeLogin(true);
        f->edUserName->setText(QStringLiteral("chef"));
        typeAndEnter(f->edPassWord, QStringLiteral("chef"));
        ASSERT_EQ(f->ModalResult(), mrOk);
    }
    // Set after the first login, because the variable needs the open session whose survival is
    // checked below.
    markSession();
    m_dm->SetDisconnectDB(false); // the lock logs in again on the open connection
    {
        auto f = makeLogin(false);
        EXPECT_FALSE(f->cboClient->isEnabled());
        EXPECT_FALSE(f->cbTraining->isEnabled());
        // setChecked works on a disabled box as well, so this makes sure that the login ignores
        // the box and does not merely rely on it being locked.
        f->cbTraining->setChecked(true);
        f->edUserName->setText(QStringLiteral("kasse"));
        typeAndEnter(f->edPassWord, QStringLiteral("kasse"));
        ASSERT_EQ(f->ModalResult(), mrOk) << lastError().toStdString();
        EXPECT_FALSE(m_dm->Trainingsmodus()); // the training choice belongs to the first login
    }
    EXPECT_EQ(sessionMarker(), QStringLiteral("4711"));
    {
        auto t = makeTouch();
        // makeTouch passes no tenant choice, so the touch form has to work out by itself that this
        // is a re-login.
        EXPECT_FALSE(t->cboClient->isEnabled());
        t->edUserName->setText(QStringLiteral("chef"));
        t->edPassword->setText(QStringLiteral("chef"));
        t->Keyboard->Press(TTouchKeyboard::KeyLogin);
        ASSERT_EQ(t->ModalResult(), mrOk) << lastError().toStdString();
    }
    EXPECT_EQ(sessionMarker(), QStringLiteral("4711"));
    EXPECT_EQ(m_dm->Clients->Settings.ActiveUser, QStringLiteral("chef"));
}

TEST_F(LoginFormsTest, WithoutTenantsNoLoginCanStart)
{
    m_dm = std::make_unique<TDM1>(); // no kivo15.cfg beside the program or in local application data
    // The dialog given in SetUp belonged to the TDM1 just replaced, so the new one needs it again.
    m_dm->SetDialogs(&m_dialog, nullptr, nullptr);
    auto f = makeLogin();
    ASSERT_EQ(m_dialog.errors.size(), 1);
    EXPECT_TRUE(m_dialog.errors.first().startsWith(QStringLiteral("Keine Mandanten vorhanden!")));
    f->edUserName->setText(QStringLiteral("chef"));
    f->edPassWord->setText(QStringLiteral("chef"));
    EXPECT_FALSE(f->btnLogin->isEnabled());
    QTest::keyClick(f->edPassWord, Qt::Key_Return);
    // Still one message, the one from opening the form: Enter neither starts a login nor repeats
    // the complaint.
    EXPECT_EQ(m_dialog.errors.size(), 1);
    EXPECT_TRUE(f->isVisible());

    // Built by hand because makeTouch expects the window to become active, while this form closes
    // itself.
    auto t = std::make_unique<TfrmTouchscreenLogin>(*m_dm);
    t->show();
    // Lets the event loop run for a moment so that a close queued while showing can take effect.
    QTest::qWait(20);
    EXPECT_FALSE(t->isVisible());
    EXPECT_EQ(t->ModalResult(), mrAbort);
    EXPECT_TRUE(m_dm->InClose());
}

// ---- touch login -------------------------------------------------------------------------------------------------

TEST_F(LoginFormsTest, TouchKeyboardTypesAndLogsIn)
{
    auto t = makeTouch();
    EXPECT_EQ(t->cboClient->currentText(), kTenant);
    // A card mode left over from the keyboard login must not turn this into a card login.
    m_dm->Clients->Settings.LoginFromCard = true;
    // This card belongs to kasse. If the leftover mode were used, the login would not end as chef,
    // as the last checks demand.
    m_dm->Clients->Settings.CardGUID = QStringLiteral("MK00000002");
    t->edUserName->setFocus();
    // Keys are pressed by index and the character goes to the field with the focus, which is why
    // the focus is set first.
    for (int key : {45, 34, 17, 32}) // c h e f
        t->Keyboard->Press(key);
    t->Keyboard->Press(14); // Tab: on to the password
    EXPECT_TRUE(t->edPassword->hasFocus());
    t->Keyboard->Press(41); // Shift: one capital letter
    t->Keyboard->Press(45);
    // Shift holds for one key. The password field goes from "C" to empty with Backspace and then
    // to "chef"; a Shift that stayed on would spoil the letters that follow.
    EXPECT_FALSE(t->Keyboard->Shift());
    t->Keyboard->Press(13);      // Backspace
    for (int key : {45, 34, 17}) // c h e
        t->Keyboard->Press(key);
    t->Keyboard->Press(32); // f
    EXPECT_EQ(t->edUserName->text(), QStringLiteral("chef"));
    EXPECT_EQ(t->edPassword->text(), QStringLiteral("chef"));

    t->edPassword->setText(QStringLiteral("falsch"));
    t->Keyboard->Press(TTouchKeyboard::KeyLogin);
    EXPECT_EQ(lastError(), QStringLiteral("Loginfehler!\nKennwort falsch!"));
    EXPECT_TRUE(t->isVisible());

    // The same form is used again, so a refusal must leave it ready for another try.
    t->edPassword->setText(QStringLiteral("chef"));
    t->Keyboard->Press(TTouchKeyboard::KeyLogin);
    EXPECT_EQ(t->ModalResult(), mrOk) << lastError().toStdString();
    EXPECT_EQ(m_dm->Clients->Settings.ActiveUser, QStringLiteral("chef"));
    EXPECT_EQ(t->ClientName(), kTenant);
}

TEST_F(LoginFormsTest, TouchLoginNeedsBothFieldsAndAbbruchEndsTheProgram)
{
    auto t = makeTouch();
    t->edUserName->setText(QStringLiteral("chef"));
    t->Keyboard->Press(TTouchKeyboard::KeyLogin); // no password: nothing happens
    EXPECT_TRUE(t->isVisible());
    EXPECT_TRUE(m_dialog.errors.isEmpty());
    EXPECT_FALSE(m_dm->Clients->Connection()->Connected());
    // The cancel key has the same effect as Escape on the keyboard form: closed, mrAbort, and the
    // program set to end.
    t->Keyboard->Press(TTouchKeyboard::KeyCancel);
    EXPECT_FALSE(t->isVisible());
    EXPECT_EQ(t->ModalResult(), mrAbort);
    EXPECT_TRUE(m_dm->InClose());
}

TEST(TouchKeyboard, HasTheGermanLayout)
{
    TTouchKeyboard k;
    // A size is needed because the key rectangles are compared at the end. Neighbours may touch,
    // since QRect::intersects needs at least one shared pixel.
    k.resize(1050, 350);
    k.show();
    int count = 0;
    // Adds 1 for each index that has a key. The overlap loop at the end dereferences every index
    // below KeyCount, so none of them may be null.
    for (int i = 0; i < TTouchKeyboard::KeyCount; ++i)
        count += k.Key(i) != nullptr;
    EXPECT_EQ(count, 57);
    EXPECT_EQ(k.Key(55)->text(), QStringLiteral("LOGIN"));
    EXPECT_EQ(k.Key(56)->text(), QStringLiteral("ABBRUCH"));
    EXPECT_EQ(k.Key(14)->text(), QStringLiteral("->"));
    EXPECT_EQ(k.KeyText(20), QStringLiteral("z")); // QWERTZ
    EXPECT_EQ(k.KeyText(43), QStringLiteral("y"));
    EXPECT_EQ(k.KeyText(11), QString::fromUtf8("ß"));
    EXPECT_EQ(k.KeyText(25), QString::fromUtf8("ü"));
    EXPECT_EQ(k.KeyText(38), QString::fromUtf8("ö"));
    EXPECT_EQ(k.KeyText(39), QString::fromUtf8("ä"));
    // The modifier state carries on from here, so the order of the presses matters. Key 20 goes z,
    // Z with Caps Lock, then z again with Shift, which reverses the case. Key 1 goes 1, 1, then !,
    // because Caps Lock does not touch digits.
    k.Press(28); // Caps Lock: letters upper case, digits stay
    EXPECT_EQ(k.KeyText(20), QStringLiteral("Z"));
    EXPECT_EQ(k.KeyText(1), QStringLiteral("1"));
    k.Press(41); // Shift with Caps Lock: lower case letters, shifted signs
    EXPECT_EQ(k.KeyText(20), QStringLiteral("z"));
    EXPECT_EQ(k.KeyText(1), QStringLiteral("!"));
    // No key overlaps another.
    for (int i = 0; i < TTouchKeyboard::KeyCount; ++i)
        for (int j = i + 1; j < TTouchKeyboard::KeyCount; ++j)
            EXPECT_FALSE(k.Key(i)->geometry().intersects(k.Key(j)->geometry())) << i << " " << j;
}

// ---- look ----------------------------------------------------------------------------------------------------------

namespace {

// Every visible label, button and check box shows its whole text, and no control reaches past the form.
void ExpectNothingCutOff(QWidget *form)
{
    for (QWidget *w : form->findChildren<QWidget *>()) {
        // Visibility is judged relative to the form, so controls in a hidden card panel are left
        // out until card mode shows them.
        if (!w->isVisibleTo(form) || !w->parentWidget())
            continue;
        // Positions are relative to the parent and have to be mapped: a label at x 10 in a panel
        // at x 100 is checked at x 110 of the form.
        const QRect inForm(w->mapTo(form, QPoint(0, 0)), w->size());
        EXPECT_TRUE(form->rect().contains(inForm)) << w->objectName().toStdString();
        QString text;
        // Labels with markup are skipped, because measuring their source would count the tags as
        // visible characters.
        if (auto *l = qobject_cast<QLabel *>(w); l && l->textFormat() != Qt::RichText && !l->text().contains(u'<'))
            text = l->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            text = b->text();
        if (text.isEmpty())
            continue;
        // The text is measured as a single line. A check box needs 24 pixels more for the box
        // beside its text, so a text 100 pixels wide requires a width of 124.
        const int need = w->fontMetrics().horizontalAdvance(text) + (qobject_cast<QCheckBox *>(w) ? 24 : 0);
        EXPECT_LE(need, w->width()) << w->objectName().toStdString() << ": " << text.toStdString();
    }
}

// Saves a picture just when KIVO_SHOT_DIR names a folder, which is created if needed. Without it
// the checks run the same and nothing is written.
void Shoot(QWidget *form, const char *name)
{
    const QString dir = qEnvironmentVariable("KIVO_SHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    form->grab().save(dir + u'/' + QString::fromLatin1(name) + QStringLiteral(".png"));
}

} // namespace

TEST_F(LoginFormsTest, FormsShowTheirTextsWhole)
{
    {
        auto f = makeLogin();
        f->edUserName->setText(QStringLiteral("kasse"));
        // Takes the part after the last " | ", so whatever stands before it in the title does not
        // matter.
        EXPECT_EQ(f->windowTitle().section(QStringLiteral(" | "), -1), QStringLiteral("Benutzer anmelden"));
        // Asks the field's own style and passes the field along, since a style sheet can set the
        // masking character per widget. The keyboard form uses * and the touch form #.
        EXPECT_EQ(f->edPassWord->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, f->edPassWord),
                  int(u'*'));
        f->edPassWord->setText(QStringLiteral("geheim"));
        ExpectNothingCutOff(f.get());
        Shoot(f.get(), "frmLogin");
        // Card mode shows other controls, so the layout is checked a second time.
        QTest::keyClick(f.get(), Qt::Key_F5);
        ExpectNothingCutOff(f.get());
        Shoot(f.get(), "frmLogin_card");
        // Leaves card mode again before the touch form is opened on the same data module.
        QTest::keyClick(f.get(), Qt::Key_F5);
    }
    {
        auto t = makeTouch();
        // Fixes the size first, because the minimum of 40 pixels for fields and keys is measured
        // on the laid-out form.
        t->resize(1280, 800);
        t->edUserName->setText(QStringLiteral("kasse"));
        t->edPassword->setText(QStringLiteral("kasse"));
        EXPECT_EQ(t->edPassword->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, t->edPassword),
                  int(u'#'));
        EXPECT_GE(t->edUserName->height(), 40); // touch-sized
        EXPECT_GE(t->Keyboard->Key(20)->height(), 40);
        EXPECT_GE(t->Keyboard->Key(20)->width(), 40);
        ExpectNothingCutOff(t.get());
        Shoot(t.get(), "frmTouchscreenLogin");
    }
}
