// The TSE set-up dialog on a tenant database with software TSEs in a temporary folder: the page it opens on, the
// check of a drive, the first set-up of a new TSE, the registration of the till in a TSE set up already, the
// information memo, the export switch, the keys and the protocol button. After every action no TSE session is
// left open, and the PIN and PUK the user chose are in no file the run wrote.
#include "tests/core/dm1fixture.h"

#include "core/kivolocalregistry.h"
#include "platform/worm/worm.h"
#include "sales/frmtse.h"
#include "tests/support/tenantconfig.h"
#include "ui/tools/kivo_tools.h"
#include "ui/vexabutton.h"
#include "ui/vexatag.h"

#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimeZone>

#include <ctime>
#include <deque>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString kPin = u"97531"_s;
const QString kPuk = u"864208"_s;
const QString kFirstSetupNeeded =
    u"Die Ersteinrichtung der TSE muss durchgeführt werden.\nKlicken Sie dazu auf \"Ersteinrichtung\"."_s;
const QString kNotRegistered = u"Die Kasse ist nicht registriert! Klicken Sie dazu auf \"Kasse registrieren\"."_s;
const QString kProtocolName = u"KIVO_TSE_Kasseregistrierung_2026_03_14_09_26.txt"_s;

// The message dialog: records what it shows and answers from a queue (empty: Yes / OK).
class AnsweringDialog : public IKIVOMessageDialog
{
public:
    QStringList shown;
    std::deque<TKIVOPosDialogResult> answers;
    void SetErrorTyp(TKIVOPosDialogErrorTyp) override {}
    void SetDialogTyp(TKIVOPosDialogType) override {}
    void Show(const QString &Content) override
    {
        shown << Content;
        m_result = prBtnOk;
        if (!answers.empty()) {
            m_result = answers.front();
            answers.pop_front();
        }
    }
    TKIVOPosDialogResult BtnResult() const override { return m_result; }

private:
    TKIVOPosDialogResult m_result = prBtnOk;
};

// Everything the program logs while a test runs.
QStringList g_log;
void collectLog(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    g_log << msg;
}

class TseDialog : public DataModuleRig
{
public:
    static void SetUpTestSuite()
    {
        DataModuleRig::SetUpTestSuite();
        writeTenantConfig(qEnvironmentVariable("XDG_DATA_HOME"), *s_db, u"Musterladen"_s);
    }

    void SetUp() override
    {
        DataModuleRig::SetUp();
        g_log.clear();
        m_previousHandler = qInstallMessageHandler(collectLog);
        m_dm->SetDialogs(nullptr, &m_messages, nullptr);
        m_dm->Clients->SetConnect(u"Musterladen"_s);
        m_dm->Clock = [] { return QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53)); };
        m_dm->SQLMonitor.setFileName(m_files.filePath(u"sqlmonitor.log"_s));
        m_dm->SQLMonitor.setActive(true);
        m_settings->SetTSECredentialSeed(QString::fromLatin1(kTseSeed));
        m_settings->SetTSEKKasseSeriennummer(u"KASSE-0001"_s);
        ASSERT_TRUE(m_settings->SetTSEExportVerzeichnis(m_export.path()));
        ASSERT_TRUE(m_settings->SetTSEDoExport(true));
        TKIVOLocalRegistry().Write(u"APPLICATION"_s, u"TSE_FIRST_REGISTER"_s, false);
        QDir pub(publicFolder());
        for (const QString &f : pub.entryList({u"KIVO_TSE_*"_s}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
            QFileInfo(pub.filePath(f)).isDir() ? void(QDir(pub.filePath(f)).removeRecursively()) : void(pub.remove(f));
    }
    void TearDown() override
    {
        m_dialog.reset();
        qInstallMessageHandler(m_previousHandler);
        DataModuleRig::TearDown();
    }

    QString publicFolder() const { return m_dm->Clients->Settings.PublicDirectory; }
    void setTill(const QString &mount, const QString &clientId)
    {
        ASSERT_TRUE(m_settings->SetTSEMount(mount));
        ASSERT_TRUE(m_settings->SetTSEClientId(clientId));
    }

    TfrmTSE &open(bool erstpruefung = false)
    {
        m_dialog = std::make_unique<TfrmTSE>(*m_dm, *m_settings);
        m_dialog->OpenDocument = [this](const QString &f) { m_opened << f; };
        m_dialog->SetErstpruefung(erstpruefung);
        m_dialog->show();
        m_dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
        return *m_dialog;
    }
    void grab(const QString &name)
    {
        QCoreApplication::processEvents();
        QDir().mkpath(QStringLiteral(KIVO_SOURCE_DIR "/build/grabs"));
        m_dialog->grab().save(QStringLiteral(KIVO_SOURCE_DIR "/build/grabs/frmtse_") + name + u".png"_s);
    }

    // The TSE sessions this process holds on the TSE at the letter (each keeps the folder's lock file open).
    int sessions(const QString &letter) const
    {
        const QString lock = QFileInfo(m_tse->folder(letter) + u"/.lock"_s).absoluteFilePath();
        int n = 0;
        for (const QFileInfo &fd : QDir(u"/proc/self/fd"_s).entryInfoList(QDir::System | QDir::Files))
            if (fd.symLinkTarget() == lock)
                ++n;
        return n;
    }
    QString letterFolder(const QString &letter) const { return m_tse->folder(letter); }
    static WormStore store(const QString &letter) { return WormStore(letter); }

    // The first set-up page of a new TSE at E, reached through the check.
    TfrmTSE &firstSetupPage()
    {
        m_tse->make(u"E"_s);
        setTill(QString(), QString());
        TfrmTSE &d = open();
        d.edTSELaufwerk->setText(u"E"_s);
        d.btnTSEPruefenClick();
        d.btnEinrichtungClick();
        return d;
    }
    static void fillFirstSetup(TfrmTSE &d, const QString &pin, const QString &pin2, const QString &puk,
                               const QString &puk2)
    {
        d.edPin->setText(pin);
        d.edPinWiederholen->setText(pin2);
        d.edPuk->setText(puk);
        d.edPukWiederholen->setText(puk2);
    }
    // The registration page for the TSE at D, whatever the check would say.
    TfrmTSE &registrationPage()
    {
        TfrmTSE &d = open(true);
        SetTag(d.btnEinrichtung, 2);
        d.btnEinrichtungClick();
        d.edTSELaufwerkKasse->setText(u"D"_s);
        return d;
    }

    // The protocol with the program version masked, as lines.
    static QStringList protocolLines(const QString &file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {u"<missing: "_s + file + u'>'};
        QString text = QString::fromUtf8(f.readAll());
        text.replace(tools::GetAppVersion(false, true), u"@VERSION@"_s);
        return text.split(u"\r\n"_s);
    }
    static QStringList golden(const QString &name)
    {
        QFile f(QStringLiteral(KIVO_SOURCE_DIR "/tests/sales/tsesetup/") + name);
        if (!f.open(QIODevice::ReadOnly))
            return {u"<missing golden file "_s + name + u'>'};
        return QString::fromUtf8(f.readAll()).split(u'\n');
    }
    static void expectLines(const QStringList &actual, const QStringList &expected)
    {
        for (int i = 0; i < std::max(actual.size(), expected.size()); ++i)
            EXPECT_EQ(actual.value(i, u"<none>"_s), expected.value(i, u"<none>"_s)) << "line " << i + 1;
    }

    // The files below the folder that hold the text.
    static QStringList filesHolding(const QString &folder, const QString &text)
    {
        QStringList hits;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text.toUtf8()))
                hits << f.fileName();
        }
        return hits;
    }
    bool registered() { return TKIVOLocalRegistry().Read(u"APPLICATION"_s, u"TSE_FIRST_REGISTER"_s, false); }

    AnsweringDialog m_messages;
    QTemporaryDir m_export;
    QTemporaryDir m_files;
    std::unique_ptr<TfrmTSE> m_dialog;
    QStringList m_opened;
    QtMessageHandler m_previousHandler = nullptr;
};

} // namespace

// ---- the steps without the dialog ------------------------------------------------------------------------------

TEST_F(TseDialog, TheStepsSayWhatTheTseAnswered)
{
    struct Case
    {
        const char *name;
        std::function<bool(TTSESetup &)> step;
        const char *inject; // a worm_ function that answers 4106 once, or nothing
        QString error;
    };
    const QString noTse = u"TSE nicht verfügbar!"_s;
    const auto text = [](int code) { return u"TSE Fehler: "_s + EWormException::ErrorText(code); };
    const QList<Case> cases{
        {"self test without a TSE", [](TTSESetup &s) { return s.RunSelfTest(u"KASSE1M1"_s); }, nullptr, noTse},
        {"time without a TSE", [](TTSESetup &s) { return s.UpdateTime(); }, nullptr, noTse},
        {"registration without a TSE", [](TTSESetup &s) { return s.RegisterClient(u"12345"_s); }, nullptr, noTse},
        {"time with a wrong time-admin PIN",
         [this](TTSESetup &s) {
             m_settings->SetTSETimePin(u"00000"_s);
             return s.OpenTSE(u"D"_s) && s.UpdateTime();
         },
         nullptr, u"Fehler beim Anmelden in der TSE: "_s + text(4352)},
        {"time refused", [](TTSESetup &s) { return s.OpenTSE(u"D"_s) && s.UpdateTime(); }, "worm_tse_updateTime",
         u"Fehler: "_s + text(4106)},
        {"login with an expired certificate", [](TTSESetup &s) { return s.OpenTSE(u"D"_s) && s.UpdateTime(); },
         "worm_user_login", u"Zertifikat der TSE abgelaufen: "_s + text(4106)},
        {"self test failing", [](TTSESetup &s) { return s.OpenTSE(u"D"_s) && s.RunSelfTest(u"KASSE1M1"_s); },
         "worm_tse_runSelfTest", u"Zertifikat der TSE abgelaufen: "_s + text(4106)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_tse = std::make_unique<TseRig>();
        m_tse->make(u"D"_s, {u"KASSE1M1"_s});
        ASSERT_EQ(worm_dev_powerCycle("D:"), 0); // self test and time are due
        m_settings->SetTSETimePin(QString::fromLatin1(kTseTimePin));
        if (c.inject) {
            ASSERT_EQ(worm_dev_injectError("D:", c.inject, 4106, 1), 0);
        }
        TTSESetup steps(*m_dm, *m_settings);
        {
            const TTSESetup::Session session(steps);
            EXPECT_FALSE(c.step(steps));
            EXPECT_EQ(steps.ErrorText(), c.error);
        }
        EXPECT_EQ(steps.KIVOTSE(), nullptr);
        EXPECT_EQ(sessions(u"D"_s), 0);
    }
}

// ---- opening ----------------------------------------------------------------------------------------------------

TEST_F(TseDialog, OpensOnTheCheckUnlessTheTillHasDriveAndClientId)
{
    struct Case
    {
        QString mount, clientId;
        bool erstpruefung;
        bool checkPage;
    };
    const QList<Case> cases{{QString(), QString(), false, true},
                            {u"D"_s, QString(), false, true},
                            {QString(), u"KASSE1M1"_s, false, true},
                            {u"D"_s, u"KASSE1M1"_s, true, true},
                            {u"D"_s, u"KASSE1M1"_s, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2/%3").arg(c.mount, c.clientId).arg(c.erstpruefung).toStdString());
        setTill(c.mount, c.clientId);
        TfrmTSE &d = open(c.erstpruefung);
        EXPECT_EQ(d.windowTitle(), u"Einstellung TSE"_s);
        EXPECT_EQ(d.deExportSchnittstelle->text(), m_export.path());
        EXPECT_EQ(d.deExportSchnittstelle1->text(), m_export.path());
        EXPECT_TRUE(d.cbTseExport->isChecked());
        EXPECT_TRUE(d.cbTseExport1->isChecked());
        if (c.checkPage) {
            EXPECT_EQ(d.PagerTSE->currentWidget(), d.pTSEPruefen);
            EXPECT_EQ(d.edTSELaufwerk->text(), c.mount);
            EXPECT_TRUE(d.edTSELaufwerk->hasFocus());
        } else {
            EXPECT_EQ(d.PagerTSE->currentWidget(), d.pTSEEinrichten);
            EXPECT_EQ(d.Pager->currentWidget(), d.pInfo);
            EXPECT_EQ(d.edDriveLetter->text(), u"D"_s);
            EXPECT_FALSE(d.btnTSEInfo->isHidden());
            EXPECT_TRUE(d.btnTseSetup->isHidden());
            EXPECT_TRUE(d.btnProtokoll->isHidden());
        }
    }
    grab(u"info"_s);
}

// ---- check ------------------------------------------------------------------------------------------------------

TEST_F(TseDialog, TheCheckTellsWhatTheTseAtTheLetterNeeds)
{
    struct Case
    {
        const char *name;
        QString letter;
        QString clientId;
        std::function<void(TseDialog &)> arrange;
        QString label;
        int tag; // 0: nothing to set up, 1: first set-up, 2: registration
        bool firstRegisterDone;
        QString mount; // the till's drive afterwards
    };
    const QList<Case> cases{
        {"no letter",
         QString(),
         u"KASSE1M1"_s,
         {},
         u"Der Laufwerksbuchstabe muss eingegeben werden!"_s,
         0,
         false,
         u"D"_s},
        {"no TSE at the letter",
         u"F"_s,
         u"KASSE1M1"_s,
         {},
         u"Laufwerk nicht verfügbar/keine TSE im Laufwerk vorhanden!"_s,
         0,
         false,
         u"D"_s},
        {"a new TSE", u"E"_s, QString(), [](TseDialog &t) { t.m_tse->make(u"E"_s); }, kFirstSetupNeeded, 1, false,
         u"E"_s},
        {"a TSE set up without this till", u"D"_s, QString(),
         [](TseDialog &t) { t.m_tse->make(u"D"_s, {u"KASSE2M1"_s}); }, kNotRegistered, 2, true, u"D"_s},
        {"a TSE that does not know the till's id", u"D"_s, u"KASSE1M1"_s,
         [](TseDialog &t) { t.m_tse->make(u"D"_s, {u"KASSE2M1"_s}); }, kNotRegistered, 2, true, u"D"_s},
        {"a TSE with this till", u"D"_s, u"KASSE1M1"_s, [](TseDialog &t) { t.m_tse->make(u"D"_s, {u"KASSE1M1"_s}); },
         QString(), 0, true, u"D"_s},
        // the two self-test cases make a TSE with this till below and let its self test answer 4106 or 4113
        {"an expired certificate in the self test",
         u"D"_s,
         u"KASSE1M1"_s,
         {},
         u"Zertifikat der TSE abgelaufen: TSE Fehler: Certificate expired."_s,
         0,
         false,
         u"D"_s},
        {"a self test that does not know the client", u"D"_s, u"KASSE1M1"_s, {}, QString(), 0, true, u"D"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_tse = std::make_unique<TseRig>();
        TKIVOLocalRegistry().Write(u"APPLICATION"_s, u"TSE_FIRST_REGISTER"_s, false);
        setTill(u"D"_s, c.clientId);
        if (c.arrange)
            c.arrange(*this);
        const std::string name = c.name;
        if (name.find("self test") != std::string::npos) {
            m_tse->make(u"D"_s, {u"KASSE1M1"_s});
            ASSERT_EQ(worm_dev_powerCycle("D:"), 0); // the self test must run again
            ASSERT_EQ(worm_dev_injectError("D:", "worm_tse_runSelfTest",
                                           name.find("expired") != std::string::npos ? 4106 : 4113, 1),
                      0);
        }
        m_messages.shown.clear();
        TfrmTSE &d = open(true);
        d.edTSELaufwerk->setText(c.letter);
        d.btnTSEPruefenClick();
        EXPECT_EQ(d.lblPruefung->text(), c.label);
        EXPECT_EQ(Tag(d.btnEinrichtung), c.tag);
        EXPECT_EQ(d.btnEinrichtung->isHidden(), c.tag == 0);
        EXPECT_EQ(d.btnTSEPruefen->isEnabled(), c.tag == 0);
        EXPECT_EQ(registered(), c.firstRegisterDone);
        EXPECT_EQ(m_settings->TSEMount(), c.mount);
        EXPECT_EQ(m_settings->TSEClientId(), c.clientId) << "the check registers nothing";
        for (const QString &l : {u"D"_s, u"E"_s})
            EXPECT_EQ(sessions(l), 0) << qPrintable(l);
        if (c.letter.isEmpty()) {
            EXPECT_EQ(m_messages.shown, QStringList{u"Der Laufwerksbuchstabe der TSE muss angegeben werden!"_s});
            EXPECT_TRUE(d.edTSELaufwerk->hasFocus());
        }
        if (c.tag == 1) {
            EXPECT_EQ(d.btnEinrichtung->text(), u"Ersteinrichtung"_s);
            EXPECT_EQ(d.edDriveLetter->text(), c.letter);
            grab(u"check_new"_s);
            d.btnEinrichtungClick();
            EXPECT_EQ(d.PagerEinrichtung->currentWidget(), d.pErsteinrichtung);
            EXPECT_TRUE(d.edPin->hasFocus());
            EXPECT_FALSE(d.Pager->isTabEnabled(d.Pager->indexOf(d.pInfo)));
        } else if (c.tag == 2) {
            EXPECT_EQ(d.btnEinrichtung->text(), u"Kasse registrieren"_s);
            EXPECT_EQ(d.edTSELaufwerkKasse->text(), c.letter);
            d.btnEinrichtungClick();
            EXPECT_EQ(d.Pager->currentWidget(), d.pEinrichtung);
            EXPECT_EQ(d.PagerEinrichtung->currentWidget(), d.pKasseRegistrieren);
        }
    }
}

// ---- first set-up -----------------------------------------------------------------------------------------------

TEST_F(TseDialog, FirstSetupRefusesBadInputAndAFailedSetupStoresNothing)
{
    struct Case
    {
        const char *name;
        QString pin, pin2, puk, puk2;
        QString folder; // "ok": the export folder
        int setupError;
        QString label;
    };
    const QString pinError = u"Eingabe der PIN fehlerhaft!"_s;
    const QString pukError = u"Eingabe der PUK fehlerhaft!"_s;
    const QString missing = m_export.filePath(u"fehlt"_s);
    const QList<Case> cases{
        {"PIN of four digits", u"1234"_s, u"1234"_s, kPuk, kPuk, u"ok"_s, 0, pinError},
        {"PIN repeated wrong", kPin, u"97532"_s, kPuk, kPuk, u"ok"_s, 0, pinError},
        {"PIN not repeated", kPin, QString(), kPuk, kPuk, u"ok"_s, 0, pinError},
        {"PUK of five digits", kPin, kPin, u"86420"_s, u"86420"_s, u"ok"_s, 0, pukError},
        {"PUK repeated wrong", kPin, kPin, kPuk, u"864209"_s, u"ok"_s, 0, pukError},
        {"no export folder", kPin, kPin, kPuk, kPuk, QString(), 0, u"Das Exportverzeichnus muss eingegeben werden!"_s},
        {"export folder missing", kPin, kPin, kPuk, kPuk, missing, 0,
         u"Das Exportverzeichnis (DSFinV-K) "_s + missing + u" ist nicht beschreibbar!"_s},
        {"the TSE refuses the set-up", kPin, kPin, kPuk, kPuk, u"ok"_s, 4097,
         u"Fehler bei Ersteinrichtung der TSE: TSE Fehler: "_s + EWormException::ErrorText(4097)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_tse = std::make_unique<TseRig>();
        TfrmTSE &d = firstSetupPage();
        fillFirstSetup(d, c.pin, c.pin2, c.puk, c.puk2);
        d.deExportSchnittstelle->setText(c.folder == u"ok" ? m_export.path() : c.folder);
        if (c.setupError) {
            ASSERT_EQ(worm_dev_injectError("E:", "worm_tse_setup", c.setupError, 1), 0);
        }
        d.btnTseSetupClick();
        EXPECT_EQ(d.lblInfo->text(), c.label);
        EXPECT_TRUE(d.btnTseSetup->isEnabled()) << "the set-up can be repeated";
        EXPECT_EQ(m_settings->TSEClientId(), QString()) << "no id that no TSE knows";
        EXPECT_FALSE(store(u"E"_s).info().isInitialized());
        EXPECT_TRUE(QDir(publicFolder()).entryList({u"KIVO_TSE_*"_s}).isEmpty());
        EXPECT_TRUE(m_opened.isEmpty());
        EXPECT_EQ(sessions(u"E"_s), 0);
        if (c.label == pinError) {
            EXPECT_TRUE(d.edPin->hasFocus());
        }
        if (c.folder != u"ok") {
            EXPECT_TRUE(d.deExportSchnittstelle->hasFocus());
        }
    }
}

TEST_F(TseDialog, FirstSetupOfANewTseRegistersTheTillAndWritesTheProtocol)
{
    TfrmTSE &d = firstSetupPage();
    EXPECT_EQ(d.edDriveLetter->text(), u"E"_s);
    fillFirstSetup(d, kPin, kPin, kPuk, kPuk);
    EXPECT_EQ(d.edPin->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d.edPuk->echoMode(), QLineEdit::Password);
    grab(u"firstsetup"_s);
    d.btnTseSetupClick();

    EXPECT_EQ(d.lblInfo->text(), u"Das Setup wurde durchgeführt!"_s);
    EXPECT_FALSE(d.btnTseSetup->isEnabled());
    EXPECT_EQ(d.lblClientId->text(), u"KASSE1M1"_s);
    EXPECT_EQ(m_settings->TSEClientId(), u"KASSE1M1"_s);
    EXPECT_EQ(m_settings->TSEMount(), u"E"_s);
    EXPECT_EQ(m_settings->TSEExportVerzeichnis(), m_export.path());
    EXPECT_EQ(m_window.tseStatus, u"<FONT color=\"clGreen\">TSE in Laufwerk: E</FONT>"_s);
    EXPECT_TRUE(registered());
    EXPECT_EQ(sessions(u"E"_s), 0);
    {
        WormStore tse(u"E"_s);
        EXPECT_TRUE(tse.info().isInitialized());
        EXPECT_TRUE(tse.info().hasValidTime());
        EXPECT_TRUE(tse.clientExists("KASSE1M1"));
        // the TSE took the PIN and PUK as typed, and the time-admin PIN of the settings
        EXPECT_NO_THROW(tse.user_login(kivo::WormUserId::Admin, kPin.toLatin1()));
        EXPECT_NO_THROW(tse.user_logout(kivo::WormUserId::Admin));
        EXPECT_NO_THROW(tse.user_login(kivo::WormUserId::TimeAdmin, kTseTimePin));
        // its serial number got its ident number under KASSE_X
        const QString serial = tse.info().tseSerialNumber();
        EXPECT_EQ(scalar(u"SELECT VAL_INT FROM REGISTRY WHERE MAINKEY='KASSE_X' AND NAME='%1'"_s.arg(serial)).toInt(),
                  1);
    }

    // the protocol: in the public folder, stored for the client id, opened, line by line as the golden file
    const QString file = QDir(publicFolder()).filePath(kProtocolName);
    EXPECT_EQ(m_opened, QStringList{file});
    EXPECT_EQ(
        scalar(u"SELECT VAL_BLOB FROM REGISTRY WHERE MAINKEY='KASSE1' AND NAME='PROTOKOLL_KASSE1M1'"_s).toString(),
        file);
    expectLines(protocolLines(file), golden(u"firstsetup.txt"_s));

    // neither PIN nor PUK reached a file, a log line, the SQL monitor or the database
    EXPECT_GT(QFileInfo(m_dm->SQLMonitor.fileName()).size(), 0) << "the monitor traced the set-up";
    for (const QString &secret : {kPin, kPuk}) {
        SCOPED_TRACE(secret.toStdString());
        EXPECT_EQ(filesHolding(s_dirs->path(), secret), QStringList());
        EXPECT_EQ(filesHolding(m_export.path(), secret), QStringList());
        EXPECT_EQ(filesHolding(m_files.path(), secret), QStringList());
        EXPECT_EQ(g_log.filter(secret), QStringList());
        EXPECT_EQ(
            scalar(u"SELECT COUNT(*) FROM REGISTRY WHERE VAL_CHAR LIKE '%%1%' OR VAL_BLOB LIKE '%%1%'"_s.arg(secret))
                .toInt(),
            0);
        EXPECT_EQ(
            scalar(
                u"SELECT COUNT(*) FROM REGISTRY_LOG WHERE CONCAT_WS('|', VAL_CHAR, VAL_BLOB) LIKE '%%1%'"_s.arg(secret))
                .toInt(),
            0);
    }
    grab(u"firstsetup_done"_s);
}

TEST_F(TseDialog, AProtocolThatCannotBeWrittenEndsTheActionWithTheSetUpStoredAndTheSessionFreed)
{
    TfrmTSE &d = firstSetupPage();
    fillFirstSetup(d, kPin, kPin, kPuk, kPuk);
    ASSERT_TRUE(QDir(publicFolder()).mkdir(kProtocolName)); // a folder where the file would go
    EXPECT_THROW(d.btnTseSetupClick(), std::runtime_error);
    EXPECT_EQ(sessions(u"E"_s), 0);
    EXPECT_EQ(m_settings->TSEClientId(), u"KASSE1M1"_s);
    EXPECT_EQ(m_settings->TSEMount(), u"E"_s);
    EXPECT_TRUE(store(u"E"_s).info().isInitialized());
    EXPECT_TRUE(m_opened.isEmpty());
}

TEST_F(TseDialog, OnATseSetUpAlreadyTheFirstSetupGoesOnOnlyForATillItKnows)
{
    m_tse->make(u"D"_s, {u"KASSE1M1"_s});
    ASSERT_EQ(worm_dev_powerCycle("D:"), 0); // self test and time are due again
    TfrmTSE &d = open();
    d.Pager->setCurrentWidget(d.pEinrichtung); // TSE_FIRST_REGISTER is not set: the first set-up sub-page
    ASSERT_EQ(d.PagerEinrichtung->currentWidget(), d.pErsteinrichtung);
    EXPECT_EQ(d.edDriveLetter->text(), u"D"_s);
    fillFirstSetup(d, kPin, kPin, kPuk, kPuk);
    d.btnTseSetupClick();
    EXPECT_EQ(d.lblInfo->text(), u"Das Setup wurde durchgeführt!"_s);
    EXPECT_TRUE(store(u"D"_s).info().hasValidTime());
    EXPECT_EQ(m_opened.size(), 1);
    EXPECT_EQ(sessions(u"D"_s), 0);
    // the old admin PIN still holds: no second set-up happened
    {
        WormStore tse(u"D"_s);
        EXPECT_NO_THROW(tse.user_login(kivo::WormUserId::Admin, kTseAdminPin));
    }

    // the same TSE for a till it does not know: the registration, never "done"
    ASSERT_TRUE(m_settings->SetTSEClientId(u"KASSE1M9"_s));
    TKIVOLocalRegistry().Write(u"APPLICATION"_s, u"TSE_FIRST_REGISTER"_s, false);
    m_opened.clear();
    TfrmTSE &again = open();
    again.Pager->setCurrentWidget(again.pEinrichtung);
    fillFirstSetup(again, kPin, kPin, kPuk, kPuk);
    again.btnTseSetupClick();
    EXPECT_EQ(again.PagerEinrichtung->currentWidget(), again.pKasseRegistrieren);
    EXPECT_EQ(again.lblKasseRegistrieren->text(), kNotRegistered);
    EXPECT_EQ(again.edTSELaufwerkKasse->text(), u"D"_s);
    EXPECT_EQ(again.lblInfo->text(), QString());
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_EQ(m_settings->TSEClientId(), u"KASSE1M9"_s);
    EXPECT_EQ(sessions(u"D"_s), 0);
}

// ---- registration -----------------------------------------------------------------------------------------------

TEST_F(TseDialog, RegistrationTakesTheFirstFreeIdOrSaysWhyNot)
{
    QStringList sixteen;
    for (int n = 1; n <= 16; ++n)
        sixteen << u"KASSE1M%1"_s.arg(n);
    struct Case
    {
        const char *name;
        QStringList tseClients; // empty: a TSE not set up
        QString clientId;       // the till's before
        QString adminPin;
        QString label;
        QString clientAfter;
    };
    const QString pinMissing = u"Es muss die Admin-Pin eingegeben werden!"_s;
    const QString admin = QString::fromLatin1(kTseAdminPin);
    const QList<Case> cases{
        {"no admin PIN", {u"KASSE2M1"_s}, QString(), QString(), pinMissing, QString()},
        {"an admin PIN of zeros", {u"KASSE2M1"_s}, QString(), u"00000"_s, pinMissing, QString()},
        {"a wrong admin PIN",
         {u"KASSE2M1"_s},
         QString(),
         u"11111"_s,
         u"Fehler beim Anmelden in der TSE: TSE Fehler: "_s + EWormException::ErrorText(4352),
         QString()},
        {"a stored id the TSE does not know, no PIN",
         {u"KASSE2M1"_s},
         u"KASSE1M1"_s,
         QString(),
         pinMissing,
         u"KASSE1M1"_s},
        {"the first free id",
         {u"KASSE2M1"_s, u"KASSE1M1"_s, u"KASSE1M2"_s},
         QString(),
         admin,
         u"TSE  Laufwerksbuchstabe D gespeichert.\nKassen-Id KASSE1M3 in der TSE registriert."_s,
         u"KASSE1M3"_s},
        {"all sixteen taken", sixteen, QString(), admin, u"Fehler beim Registrieren der Kasse: TSE Fehler: "_s,
         QString()},
        {"a TSE not set up", {}, QString(), admin, kFirstSetupNeeded, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_tse = std::make_unique<TseRig>();
        m_tse->make(u"D"_s, c.tseClients);
        setTill(u"D"_s, c.clientId);
        m_opened.clear();
        TfrmTSE &d = registrationPage();
        d.edKasseAdminPin->setText(c.adminPin);
        d.btnTseSetupClick();
        const bool success = c.name == std::string("the first free id");
        if (c.name == std::string("all sixteen taken")) {
            EXPECT_TRUE(d.lblKasseRegistrieren->text().startsWith(c.label))
                << d.lblKasseRegistrieren->text().toStdString();
        } else {
            EXPECT_EQ(d.lblKasseRegistrieren->text(), c.label);
        }
        EXPECT_EQ(m_settings->TSEClientId(), c.clientAfter);
        EXPECT_EQ(m_opened.size(), success ? 1 : 0);
        EXPECT_EQ(d.lblClientIdKasse->text(), c.clientAfter);
        EXPECT_EQ(d.btnErsteinrichtung->isHidden(), !c.tseClients.isEmpty());
        EXPECT_EQ(sessions(u"D"_s), 0);
        if (c.label == pinMissing) {
            EXPECT_TRUE(d.edKasseAdminPin->hasFocus());
        }
        if (success) {
            EXPECT_TRUE(store(u"D"_s).clientExists("KASSE1M3"));
            EXPECT_EQ(m_window.tseStatus, u"<FONT color=\"clGreen\">TSE in Laufwerk: D</FONT>"_s);
            expectLines(protocolLines(m_opened.value(0)), golden(u"registration.txt"_s));
            grab(u"registration_done"_s);
        }
        if (c.tseClients.isEmpty()) {
            EXPECT_EQ(d.edDriveLetter->text(), u"D"_s);
            d.btnErsteinrichtungClick();
            EXPECT_EQ(d.PagerEinrichtung->currentWidget(), d.pErsteinrichtung);
            EXPECT_TRUE(d.btnErsteinrichtung->isHidden());
        }
    }
}

// ---- information ------------------------------------------------------------------------------------------------

TEST_F(TseDialog, TheInformationShowsTheTillAndTheTseWithItsCertificate)
{
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    m_tse->make(u"D"_s, {u"KASSE1M1"_s});
    TfrmTSE &d = open();
    ASSERT_EQ(d.Pager->currentWidget(), d.pInfo);
    d.cbZeigeZertifikat->setChecked(true);
    d.btnTSEInfoClick();
    const QStringList lines = d.mInfo->toPlainText().split(u'\n');
    EXPECT_TRUE(d.btnTSEInfo->isEnabled());
    EXPECT_EQ(sessions(u"D"_s), 0);
    const QStringList head{u"Einen Moment. Die TSE wird ausgelesen..."_s,
                           u"Selbsttest der TSE wird durchgeführt..."_s,
                           QString(),
                           u"-- Kassendaten --"_s,
                           u"Registrierte Kasse: KASSE1M1"_s,
                           u"Kassenseriennummer: KASSE-0001"_s,
                           u"Mandant: Musterladen"_s,
                           QString(),
                           u"-- TSE Daten --"_s,
                           u"TSE Laufwerksbuchstabe: D"_s,
                           u"Version: "_s + WormStore::version()};
    expectLines(lines.mid(0, head.size()), head);
    WormStore tse(u"D"_s);
    EXPECT_EQ(lines.value(11), u"Beschreibung: "_s + tse.info().tseDescription());
    EXPECT_EQ(lines.value(14), u"TSE Seriennummer: "_s + tse.info().tseSerialNumber());
    EXPECT_EQ(lines.value(16).left(24), u"Ablaufdatum Zertifikat: "_s);
    EXPECT_EQ(lines.value(17), u"Registrierte Kassen: 1"_s);
    EXPECT_EQ(lines.value(18), u"Gestartete Transaktionen: 0"_s);
    EXPECT_EQ(lines.value(20), u"Zertifikat TSE: "_s);

    // the certificate as openssl reads it, and its expiry in local time
    const QString pem = lines.mid(21).join(u'\n') + u'\n';
    QProcess openssl;
    openssl.start(u"openssl"_s, {u"x509"_s, u"-noout"_s, u"-enddate"_s, u"-dateopt"_s, u"iso_8601"_s});
    ASSERT_TRUE(openssl.waitForStarted());
    openssl.write(pem.toLatin1());
    openssl.closeWriteChannel();
    ASSERT_TRUE(openssl.waitForFinished());
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    const QString out = QString::fromLatin1(openssl.readAllStandardOutput()).trimmed(); // notAfter=2034-...Z
    QDateTime notAfter = QDateTime::fromString(out.mid(out.indexOf(u'=') + 1), u"yyyy-MM-dd HH:mm:ssZ"_s);
    notAfter.setTimeZone(QTimeZone::utc());
    ASSERT_TRUE(notAfter.isValid()) << out.toStdString();
    EXPECT_EQ(notAfter, tse.info().certificateExpirationDate());
    EXPECT_EQ(lines.value(16),
              u"Ablaufdatum Zertifikat: "_s + notAfter.toLocalTime().toString(u"dd.MM.yyyy hh:mm:ss"_s));
    grab(u"info_memo"_s);

    // without a drive, or on a TSE not set up: what is missing, and no TSE data
    ASSERT_TRUE(m_settings->SetTSEMount(QString()));
    d.btnTSEInfoClick();
    EXPECT_EQ(d.mInfo->toPlainText().split(u'\n').first(), u"Fehler: Laufwerk für die TSE nicht angegeben!"_s);
    EXPECT_EQ(d.mInfo->toPlainText().split(u'\n').last(), u"-- TSE-Daten nicht verfügbar --"_s);
    m_tse->make(u"E"_s);
    ASSERT_TRUE(m_settings->SetTSEMount(u"E"_s));
    d.btnTSEInfoClick();
    EXPECT_EQ(d.mInfo->toPlainText().split(u'\n').first(),
              u"Fehler: TSE nicht eingerichtet. Führen Sie ein Setup der TSE durch!"_s);
    EXPECT_EQ(d.mInfo->toPlainText().split(u'\n').last(), u"-- TSE-Daten nicht verfügbar --"_s);
    EXPECT_EQ(sessions(u"E"_s), 0);
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}

// ---- export switch, keys, protocol button -----------------------------------------------------------------------

TEST_F(TseDialog, SwitchingTheExportOffAsksAndNoKeepsItOn)
{
    for (const auto answer : {prBtnCancel, prBtnOk}) {
        SCOPED_TRACE(int(answer));
        ASSERT_TRUE(m_settings->SetTSEDoExport(true));
        TfrmTSE &d = firstSetupPage();
        m_messages.shown.clear();
        m_messages.answers = {answer};
        d.cbTseExport->click();
        ASSERT_EQ(m_messages.shown.size(), 1);
        EXPECT_TRUE(m_messages.shown[0].startsWith(u"Der Datenexport der TSE sollte aus Sicherheitsgründen"_s));
        const bool on = answer != prBtnOk;
        EXPECT_EQ(d.cbTseExport->isChecked(), on);
        EXPECT_EQ(d.cbTseExport1->isChecked(), on);
        EXPECT_EQ(m_settings->TSEDoExport(), on);
        EXPECT_EQ(scalar(u"SELECT VAL_INT FROM REGISTRY WHERE MAINKEY='KASSE1' AND NAME='TSE_DOEXPORT'"_s).toInt(),
                  on ? 1 : 0);
        m_tse = std::make_unique<TseRig>();
    }
}

TEST_F(TseDialog, EnterMovesOnAndRunsTheCheck)
{
    TfrmTSE &d = firstSetupPage();
    struct Step
    {
        QLineEdit *from;
        QWidget *to;
    };
    for (const Step &s : {Step{d.deExportSchnittstelle, d.edPin}, Step{d.edPin, d.edPinWiederholen},
                          Step{d.edPinWiederholen, d.edPuk}, Step{d.edPuk, d.edPukWiederholen}}) {
        s.from->setFocus();
        QTest::keyClick(s.from, Qt::Key_Return);
        EXPECT_TRUE(s.to->hasFocus()) << s.from->objectName().toStdString();
    }
    EXPECT_TRUE(d.lblInfo->text().isEmpty()) << "Enter set nothing up";

    m_tse->make(u"D"_s, {u"KASSE1M1"_s});
    TfrmTSE &check = open(true);
    check.edTSELaufwerk->clear();
    QTest::keyClicks(check.edTSELaufwerk, u"d"_s);
    EXPECT_EQ(check.edTSELaufwerk->text(), u"D"_s) << "one upper-case letter";
    QTest::keyClick(check.edTSELaufwerk, Qt::Key_Return);
    EXPECT_EQ(check.lblPruefung->text(), kNotRegistered);
    EXPECT_TRUE(check.isVisible());
    grab(u"check_registration"_s);
}

TEST_F(TseDialog, OnlyAProtocolFileInThePublicFolderCanBeOpened)
{
    m_tse->make(u"D"_s, {u"KASSE1M1"_s});
    const QString good = QDir(publicFolder()).filePath(kProtocolName);
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Protokoll\r\n");
    }
    const QString other = QDir(publicFolder()).filePath(u"anderes.txt"_s);
    QFile(other).open(QIODevice::WriteOnly);
    const QString elsewhere = m_export.filePath(kProtocolName);
    QFile(elsewhere).open(QIODevice::WriteOnly);
    const QString link = QDir(publicFolder()).filePath(u"KIVO_TSE_Kasseregistrierung_2026_01_01_00_00.txt"_s);
    QFile::link(other, link);
    for (const auto &[path, shown] : {std::pair{good, true}, std::pair{other, false}, std::pair{elsewhere, false},
                                      std::pair{link, false}, std::pair{QString(u"/etc/passwd"_s), false},
                                      std::pair{QDir(publicFolder())
                                                    .filePath(u"KIVO_TSE_Kasseregistrierung_"
                                                              u"2026_01_02_00_00.txt"_s),
                                                false}}) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(m_dm->Clients->setRegValueLong(u"KASSE1"_s, u"PROTOKOLL_KASSE1M1"_s, path, false));
        m_opened.clear();
        TfrmTSE &d = open();
        ASSERT_EQ(d.Pager->currentWidget(), d.pInfo);
        EXPECT_EQ(!d.btnProtokoll->isHidden(), shown);
        d.btnProtokollClick();
        EXPECT_EQ(m_opened, shown ? QStringList{good} : QStringList());
    }
}
