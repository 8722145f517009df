// Translation from the language file, TranslateText and the fixed message texts.

#include "core/forms/translation.h"
#include "core/texts/kivolanguages.h"
#include "core/texts/languagefile.h"
#include "core/texts/plainmessage.h"
#include "core/texts/translatetext.h"
#include "ui/vexaedit.h"
#include "ui/vexagroupbox.h"
#include "ui/vexalabels.h"
#include "ui/vexapanels.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QVariant>

#include <gtest/gtest.h>

#include <ostream>

#include <optional>

using namespace kivo;

// Readable QStrings in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
// PrintTo has to sit in the namespace of QString, because GoogleTest finds it by
// argument-dependent lookup. The two macros keep that true for a Qt built inside its own namespace
// as well as for one in the global namespace.
QT_END_NAMESPACE

namespace {

// A panel with a caption bar, as the till's panels declare it.
class CaptionPanel : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
public:
    using QFrame::QFrame;
    QString caption() const { return m_caption; }
    void setCaption(const QString &c) { m_caption = c; }

private:
    // Only stored, never painted. The class is local to this file, so code elsewhere can reach the
    // caption only by its property name through Qt's meta-object. That needs Q_OBJECT and the .moc
    // include at the end of the file.
    QString m_caption;
};

// A label of our own: its caption is shown with padding.
class CaptionLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
public:
    using QLabel::QLabel;
    QString caption() const { return m_caption; }
    // Keeps the bare caption and shows a padded copy: "Own" is stored as "Own" and displayed as "
    // Own ". Code that wrote to setText directly would lose the padding and leave caption() at the
    // old value, which is what FormControlsByKind looks for.
    void setCaption(const QString &c)
    {
        m_caption = c;
        setText(QLatin1Char(' ') + c + QLatin1Char(' '));
    }

private:
    QString m_caption;
};

// An edit field that carries its own label.
class LabelledEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QString labelCaption READ labelCaption WRITE setLabelCaption)
public:
    using QLineEdit::QLineEdit;
    QString labelCaption() const { return m_label; }
    // Leaves QLineEdit's text() alone, so a test can tell a translated label from a caption that
    // was written into the input itself.
    void setLabelCaption(const QString &c) { m_label = c; }

private:
    QString m_label;
};

// One record of a form table. Fields given as {} are null strings: grdItems, for example, has no
// caption and only a header list. The table's comment column has no counterpart here and stays
// unset.
struct Row
{
    QString component, caption, header, hint;
};

// A program folder "bin" with kivo15.cfg and a folder "languages" beside it, in a fresh temporary folder.
class Installation
{
public:
    // Uses EXPECT_TRUE because the ASSERT macros return from the enclosing function with a void
    // expression, which a constructor does not allow.
    Installation()
    {
        EXPECT_TRUE(m_root.isValid());
        QDir(m_root.path()).mkpath(QStringLiteral("bin"));
        QDir(m_root.path()).mkpath(QStringLiteral("languages"));
    }
    QString programDir() const { return m_root.filePath(QStringLiteral("bin")); }
    // Path only; the file need not exist. Tests use it both to plant a file and to compare with
    // the path the code under test has worked out.
    QString languageFile(const QString &code) const
    {
        return m_root.filePath(QStringLiteral("languages/") + code + QStringLiteral(".db3"));
    }

    // Writes the bytes as given, without QIODevice::Text, so that the CRLF line ends and the byte
    // order mark of the test cases reach the reader unchanged. QFile closes and flushes the file
    // when it goes out of scope. A failed ASSERT leaves only this helper, not the calling test.
    void writeCfg(const QByteArray &text) const
    {
        QFile f(QDir(programDir()).filePath(QStringLiteral("kivo15.cfg")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    // Creates <code>.db3 with the given strings and form tables; values are bound.
    void createLanguageFile(const QString &code, const QList<std::pair<QString, QString>> &strings,
                            const QMap<QString, QList<Row>> &forms, bool withStrings = true) const
    {
        // Qt keeps database connections under global names. An own name per language code keeps
        // the fixture away from the default connection and from the connection used by
        // runOnLanguageFile.
        const QString conn = QStringLiteral("fixture_") + code;
        {
            // The inner block ends the life of db and q before removeDatabase is called. Qt
            // requires that no QSqlDatabase or QSqlQuery object still uses a connection when it is
            // removed.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
            db.setDatabaseName(languageFile(code));
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
            QSqlQuery q(db);
            // Without the strings table the file is still a usable place for form tables, which is
            // how a missing table is told apart from a missing file.
            if (withStrings) {
                ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE strings (identifier VARCHAR(100) PRIMARY KEY, "
                                                  "value VARCHAR(1000))")));
                for (const auto &[id, value] : strings) {
                    // Binding lets the values contain quotes, commas or <BR> without escaping. The
                    // identifier is the primary key, so listing one twice makes the insert fail
                    // and the ASSERT report it.
                    ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO strings VALUES (:i, :v)")));
                    q.bindValue(QStringLiteral(":i"), id);
                    q.bindValue(QStringLiteral(":v"), value);
                    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
                }
            }
            for (auto it = forms.begin(); it != forms.end(); ++it) {
                // SQL cannot bind a table name, so the map key is inserted into the statement as
                // text. Keys must therefore be plain identifiers such as frmTest.
                ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE %1 (component VARCHAR(50) PRIMARY KEY, "
                                                  "caption VARCHAR(100), header VARCHAR(150), hint VARCHAR(100), "
                                                  "comment VARCHAR(255))")
                                       .arg(it.key())));
                for (const Row &r : it.value()) {
                    ASSERT_TRUE(q.prepare(
                        QStringLiteral("INSERT INTO %1 (component, caption, header, hint) VALUES (:c, :ca, :h, :hi)")
                            .arg(it.key())));
                    q.bindValue(QStringLiteral(":c"), r.component);
                    q.bindValue(QStringLiteral(":ca"), r.caption);
                    q.bindValue(QStringLiteral(":h"), r.header);
                    q.bindValue(QStringLiteral(":hi"), r.hint);
                    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(conn);
    }

    // Runs one statement on the language file, for tables whose columns differ from those
    // createLanguageFile makes. The table must not exist yet if the statement creates it, so
    // callers leave it out of the first step.
    void runOnLanguageFile(const QString &code, const QString &sql) const
    {
        const QString conn = QStringLiteral("fixture_run_") + code;
        {
            // Same scoping as in createLanguageFile: db and q must be gone before the connection
            // name is removed.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
            db.setDatabaseName(languageFile(code));
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
            db.close();
        }
        QSqlDatabase::removeDatabase(conn);
    }

private:
    // Deletes the folder with its contents on destruction, so the paths handed out are good only
    // while the Installation lives. This also makes the class non-copyable.
    QTemporaryDir m_root;
};

// Each test starts without translation and collects the plain messages it causes.
class TranslationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The translation is one shared instance, so a binding left by an earlier test would
        // otherwise leak into this one and break the tests that expect defaults.
        TTranslation::ReleaseInstance();
        // The handler captures this fixture, and the one it replaces is kept so that TearDown can
        // put it back.
        m_previous = SetPlainMessageHandler([this](const QString &text) { messages << text; });
    }
    void TearDown() override
    {
        // The instance is released while the collecting handler is still installed. Restoring the
        // previous handler afterwards is necessary because the lambda would otherwise outlive the
        // fixture it points to.
        TTranslation::ReleaseInstance();
        SetPlainMessageHandler(m_previous);
    }

    // Binds the translation to form, with the language file of inst's program folder.
    TTranslation *bind(const Installation &inst, QWidget *form)
    {
        // The program folder is set before the form is bound, since configuration and language
        // file are found from there. Binding alone changes no control: callers add Translate() for
        // that. An unreadable file is already reported by the time this returns.
        TLanguageFile::Activate(inst.programDir());
        return TTranslation::GetInstance(form);
    }

    // Filled by the handler in order of arrival. An empty list at the end of a test means that the
    // translation stayed silent.
    QStringList messages;

private:
    PlainMessageHandler m_previous;
};

// The test form "frmTest" with one control of every kind.
struct TestForm
{
    // Owns the controls below through Qt's parent chain, so the raw pointers are valid as long as
    // the TestForm and are not deleted by hand.
    QWidget form;
    QLabel *lblTitle, *lblUntouched, *lblName;
    QLineEdit *edName;
    QPushButton *btnSave;
    QRadioButton *rbOne;
    QCheckBox *cbPrint;
    QGroupBox *gbData;
    QTableWidget *grdItems;
    QTabWidget *tabs;
    QWidget *tsMain, *tsOther;
    QMenu *mnuFile;
    QAction *miSave;
    CaptionPanel *pnlHead;
    CaptionLabel *lblOwn;
    LabelledEdit *edCity;

    explicit TestForm(const QString &name = QStringLiteral("frmTest"))
    {
        form.setObjectName(name);
        auto *lay = new QVBoxLayout(&form);
        // Names a control and adds it to the layout, which makes the form its parent. Being
        // generic, it returns the pointer with its own type, so the result can be assigned to the
        // typed members without a cast.
        auto make = [&](auto *w, const char *objectName) {
            w->setObjectName(QString::fromLatin1(objectName));
            lay->addWidget(w);
            return w;
        };
        lblTitle = make(new QLabel(QStringLiteral("Titel")), "lblTitle");
        lblUntouched = make(new QLabel(QStringLiteral("Bleibt")), "lblUntouched");
        lblName = make(new QLabel(QStringLiteral("Name:")), "lblName");
        edName = make(new QLineEdit, "edName");
        // Ties the label to the field. The test rows name edName and not lblName, and the text
        // "Name (EN):" is expected to arrive at this label through the buddy link.
        lblName->setBuddy(edName);
        btnSave = make(new QPushButton(QStringLiteral("Speichern")), "btnSave");
        rbOne = make(new QRadioButton(QStringLiteral("Eins")), "rbOne");
        cbPrint = make(new QCheckBox(QStringLiteral("Drucken")), "cbPrint");
        gbData = make(new QGroupBox(QStringLiteral("Daten")), "gbData");
        // No rows are needed, only columns. The fourth one exists to outnumber the three headers
        // in the test rows.
        grdItems = make(new QTableWidget(0, 4), "grdItems");
        grdItems->setHorizontalHeaderLabels(
            {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
        tabs = make(new QTabWidget, "pcMain");
        // The object name sits on the page while the visible text belongs to the tab widget, so
        // translating tsMain means changing the tab text at the page's index.
        tsMain = new QWidget;
        tsMain->setObjectName(QStringLiteral("tsMain"));
        tsOther = new QWidget;
        tsOther->setObjectName(QStringLiteral("tsOther"));
        tabs->addTab(tsMain, QStringLiteral("Allgemein"));
        tabs->addTab(tsOther, QStringLiteral("Weitere"));
        // A menu is a popup and does not go into the layout, so it gets the form as parent
        // directly. Its entry miSave is a QAction, not a widget, and hangs below the menu.
        mnuFile = new QMenu(QStringLiteral("Datei"), &form);
        mnuFile->setObjectName(QStringLiteral("mnuFile"));
        miSave = mnuFile->addAction(QStringLiteral("Sichern"));
        miSave->setObjectName(QStringLiteral("miSave"));
        pnlHead = make(new CaptionPanel, "pnlHead");
        pnlHead->setCaption(QStringLiteral("Kopf"));
        lblOwn = make(new CaptionLabel, "lblOwn");
        lblOwn->setCaption(QStringLiteral("Eigen"));
        edCity = make(new LabelledEdit, "edCity");
        edCity->setLabelCaption(QStringLiteral("Ort"));
    }

    // Reads through the model rather than the header item, so it also works for a column without
    // an item.
    QString header(int i) const { return grdItems->model()->headerData(i, Qt::Horizontal).toString(); }

    // Every text of the form, to check that nothing changed.
    QStringList allTexts() const
    {
        // Takes in the controls that must never change, such as the buttons, and the text typed
        // into edCity, so that a caption landing in the wrong place shows up when the lists before
        // and after are compared.
        QStringList t{lblTitle->text(), lblUntouched->text(),   lblName->text(), btnSave->text(),
                      rbOne->text(),    cbPrint->text(),        gbData->title(), tabs->tabText(0),
                      tabs->tabText(1), mnuFile->title(),       miSave->text(),  pnlHead->caption(),
                      lblOwn->text(),   edCity->labelCaption(), edCity->text()};
        for (int i = 0; i < 4; ++i)
            t << header(i);
        return t;
    }
};

// Rows for frmTest. btnSave and rbOne have rows on purpose although their texts must stay, while
// lblUntouched, lblName and tsOther have none. The grid uses the header column instead of caption,
// with a quoted entry that contains a comma.
const QMap<QString, QList<Row>> kTestFormRows = {
    {QStringLiteral("frmTest"),
     {
         {QStringLiteral("lblTitle"), QStringLiteral("Title"), {}, QStringLiteral("hint is not applied")},
         {QStringLiteral("edName"), QStringLiteral("Name (EN):"), {}, {}},
         {QStringLiteral("btnSave"), QStringLiteral("Save"), {}, {}},
         {QStringLiteral("rbOne"), QStringLiteral("One"), {}, {}},
         {QStringLiteral("cbPrint"), QStringLiteral("Print"), {}, {}},
         {QStringLiteral("gbData"), QStringLiteral("Data"), {}, {}},
         {QStringLiteral("grdItems"), {}, QStringLiteral("No,\"Quantity, total\", Price"), {}},
         {QStringLiteral("tsMain"), QStringLiteral("General"), {}, {}},
         {QStringLiteral("mnuFile"), QStringLiteral("File"), {}, {}},
         {QStringLiteral("miSave"), QStringLiteral("Save as"), {}, {}},
         {QStringLiteral("pnlHead"), QStringLiteral("Head"), {}, {}},
         {QStringLiteral("lblOwn"), QStringLiteral("Own"), {}, {}},
         {QStringLiteral("edCity"), QStringLiteral("City"), {}, {}},
     }},
};

// MULTI holds both spellings of the line break, <BR> and <br>. CHANGEME has a value that must lose
// against the default passed by the caller.
const QList<std::pair<QString, QString>> kStrings = {
    {QStringLiteral("LOGIN_ERROR"), QStringLiteral("Login error")},
    {QStringLiteral("MULTI"), QStringLiteral("Line 1<BR>Line 2<br>Line 3")},
    {QStringLiteral("CHANGEME"), QStringLiteral("must never show")},
};

} // namespace

// --- language code and file ------------------------------------------------------------------------------------

TEST(LanguageCode, ReadFromKivo15Cfg)
{
    struct Case
    {
        // nullopt means that no kivo15.cfg is written at all, which is a different case from a
        // file without a language section.
        std::optional<QByteArray> cfg;
        QString expected;
    };
    // DE is expected whenever no usable IDENT exists: no file, no section, IDENT only in another
    // section, or an empty value. Section and key are matched without regard to case and blanks
    // are trimmed, so "ident = FR " gives FR. In the last case the byte order mark and the ;IDENT
    // line are passed over and the quotes are removed, which gives NL.
    const Case cases[] = {
        {std::nullopt, QStringLiteral("DE")},
        {QByteArray("[MANDANTEN]\nM001=KIVO Demo GmbH\nM001_PORT=3306\n"), QStringLiteral("DE")},
        {QByteArray("[MANDANTEN]\r\nM001=X\r\n\r\n[LANGUAGE]\r\nIDENT=EN\r\n"), QStringLiteral("EN")},
        {QByteArray("[language]\nident = FR \n"), QStringLiteral("FR")},
        {QByteArray("[OTHER]\nIDENT=EN\n[LANGUAGE]\nCODE=EN\n"), QStringLiteral("DE")},
        {QByteArray("[LANGUAGE]\nIDENT=\n"), QStringLiteral("DE")},
        {QByteArray("\xEF\xBB\xBF[LANGUAGE]\n;IDENT=FR\nIDENT=\"NL\"\n"), QStringLiteral("NL")},
    };
    for (const Case &c : cases) {
        // A new folder for each case, so the configuration of the case before cannot supply the
        // answer.
        Installation inst;
        if (c.cfg)
            inst.writeCfg(*c.cfg);
        EXPECT_EQ(ReadLanguageCode(inst.programDir()), c.expected) << (c.cfg ? c.cfg->toStdString() : "no file");
    }
    // The languages folder lies beside the program folder, not in it: the last part of
    // /opt/kivo/bin is replaced by languages/EN.db3.
    EXPECT_EQ(LanguageFilePath(QStringLiteral("/opt/kivo/bin"), QStringLiteral("EN")),
              QStringLiteral("/opt/kivo/languages/EN.db3"));
}

TEST(LanguageCode, TableNamesAndHeaderLists)
{
    // A form name becomes a table name in SQL, where it cannot be bound as a value. Letters,
    // digits and underscore pass; an empty name, a hyphen, a blank, a semicolon, a quote and the
    // umlaut in Übersicht are refused.
    const std::pair<QString, bool> names[] = {
        {QStringLiteral("frmZahlung"), true}, {QStringLiteral("frm_Main2"), true},  {QString(), false},
        {QStringLiteral("frm-Main"), false},  {QStringLiteral("frm Main"), false},  {QStringLiteral("x;DROP"), false},
        {QStringLiteral("frm\"x"), false},    {QStringLiteral("Übersicht"), false},
    };
    for (const auto &[name, ok] : names)
        EXPECT_EQ(IsTableIdentifier(name), ok) << name.toStdString();

    // Blanks around an entry are dropped, blanks inside it stay. Quotes protect a comma, and a
    // doubled quote inside them stands for one. Empty text gives an empty list, but an empty place
    // between or after commas counts as an entry, so the last case yields three: Zoll "x", b and
    // an empty string. Keeping the empty ones matters because entries are matched to columns by
    // position.
    const std::pair<QString, QStringList> lists[] = {
        {QString(), {}},
        {QStringLiteral("Nr,Bezeichnung"), {QStringLiteral("Nr"), QStringLiteral("Bezeichnung")}},
        {QStringLiteral(" Nr , Menge gesamt "), {QStringLiteral("Nr"), QStringLiteral("Menge gesamt")}},
        {QStringLiteral("\"Menge, gesamt\",Preis"), {QStringLiteral("Menge, gesamt"), QStringLiteral("Preis")}},
        {QStringLiteral("a,,b"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {QStringLiteral("\"Zoll \"\"x\"\"\",b,"), {QStringLiteral("Zoll \"x\""), QStringLiteral("b"), QString()}},
    };
    for (const auto &[text, expected] : lists)
        EXPECT_EQ(SplitCommaText(text), expected) << text.toStdString();
}

// --- TranslateText -------------------------------------------------------------------------------------------

TEST_F(TranslationTest, DefaultsBeforeAnyFormIsBound)
{
    // The file has a row for LOGIN_ERROR, so getting the German default back proves that the
    // lookup does not start before a form is bound. Line breaks are converted in the default all
    // the same.
    Installation inst;
    inst.writeCfg("[LANGUAGE]\nIDENT=EN\n");
    inst.createLanguageFile(QStringLiteral("EN"), kStrings, {});
    // A language file exists, but no form has bound the translation yet.
    EXPECT_EQ(TranslateText(QStringLiteral("LOGIN_ERROR"), QStringLiteral("Loginfehler!<br>Bitte<BR>neu")),
              QStringLiteral("Loginfehler!\n\rBitte\n\rneu"));
    // Only the spellings <br> and <BR> are replaced; mixed case stays as it is.
    EXPECT_EQ(TranslateText(QStringLiteral("X"), QStringLiteral("a<Br>b")), QStringLiteral("a<Br>b"));
    EXPECT_TRUE(messages.isEmpty());
}

// Covers a hit, a miss, a hit with line breaks, and the identifier that ignores its row. Both file
// texts and defaults end up with \n\r for each break. Identifiers are case-sensitive: login_error
// does not find LOGIN_ERROR and falls back to its default.
TEST_F(TranslationTest, TextsFromTheLanguageFile)
{
    Installation inst;
    inst.writeCfg("[LANGUAGE]\nIDENT=EN\n");
    inst.createLanguageFile(QStringLiteral("EN"), kStrings, {});
    QWidget form;
    form.setObjectName(QStringLiteral("frmLogin"));
    bind(inst, &form);

    const struct
    {
        QString id, def, expected;
    } cases[] = {
        {QStringLiteral("LOGIN_ERROR"), QStringLiteral("Loginfehler!"), QStringLiteral("Login error")},
        {QStringLiteral("USER_LOGIN"), QStringLiteral("Anmeldung<br>Benutzer"),
         QStringLiteral("Anmeldung\n\rBenutzer")},
        {QStringLiteral("MULTI"), QStringLiteral("egal"), QStringLiteral("Line 1\n\rLine 2\n\rLine 3")},
        // CHANGEME has a row in the file and still shows the German default.
        {QStringLiteral("CHANGEME"), QStringLiteral("Fehler beim Buchen des Bons:<br>"),
         QStringLiteral("Fehler beim Buchen des Bons:\n\r")},
        {QStringLiteral("login_error"), QStringLiteral("Groß/klein zählt"), QStringLiteral("Groß/klein zählt")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TranslateText(c.id, c.def), c.expected) << c.id.toStdString();
    EXPECT_TRUE(messages.isEmpty());
}

// A language without a file is a normal state: the error flag is set, but there is no message,
// form texts stay and defaults are returned with their breaks converted.
TEST_F(TranslationTest, MissingLanguageFileKeepsGermanSilently)
{
    Installation inst;
    inst.writeCfg("[LANGUAGE]\nIDENT=FR\n");
    inst.createLanguageFile(QStringLiteral("EN"), kStrings, kTestFormRows); // not the configured language
    TestForm f;
    const QStringList before = f.allTexts();
    bind(inst, &f.form)->Translate();

    // ASSERT rather than EXPECT, because the next lines dereference the pointer.
    ASSERT_NE(TLanguageFile::Instance(), nullptr);
    EXPECT_EQ(TLanguageFile::Instance()->Language(), QStringLiteral("FR"));
    EXPECT_TRUE(TLanguageFile::Instance()->ErrorFlag());
    EXPECT_EQ(f.allTexts(), before);
    EXPECT_EQ(TranslateText(QStringLiteral("LOGIN_ERROR"), QStringLiteral("Loginfehler<br>")),
              QStringLiteral("Loginfehler\n\r"));
    EXPECT_TRUE(messages.isEmpty());
}

// German is not short-circuited to the built-in defaults. If DE.db3 exists its texts win, so
// "Anmeldefehler" is returned and not the caller's "Loginfehler".
TEST_F(TranslationTest, NoLanguageSectionSelectsGerman)
{
    Installation inst;
    inst.writeCfg("[MANDANTEN]\nM001=KIVO Demo GmbH\n");
    inst.createLanguageFile(QStringLiteral("DE"), {{QStringLiteral("LOGIN_ERROR"), QStringLiteral("Anmeldefehler")}},
                            {});
    QWidget form;
    form.setObjectName(QStringLiteral("frmLogin"));
    bind(inst, &form);
    EXPECT_EQ(TLanguageFile::Instance()->Language(), QStringLiteral("DE"));
    EXPECT_EQ(TLanguageFile::Instance()->Database(), inst.languageFile(QStringLiteral("DE")));
    EXPECT_EQ(TranslateText(QStringLiteral("LOGIN_ERROR"), QStringLiteral("Loginfehler")),
              QStringLiteral("Anmeldefehler"));
}

TEST_F(TranslationTest, UnreadableLanguageFileIsReportedOnce)
{
    Installation inst;
    inst.writeCfg("[LANGUAGE]\nIDENT=EN\n");
    {
        // The block closes the file, and so flushes it, before the translation tries to open it.
        QFile f(inst.languageFile(QStringLiteral("EN")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x')); // not an SQLite database
    }
    TestForm f;
    const QStringList before = f.allTexts();
    bind(inst, &f.form);
    // Binding alone must produce the message. ASSERT guards the call to first(), which needs a
    // non-empty list.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains(inst.languageFile(QStringLiteral("EN")))) << messages.first().toStdString();

    // Binding again, translating and two lookups all meet the same broken file. The count checked
    // at the end must still be one, so a cashier would not see the message on every text.
    TTranslation::GetInstance(&f.form)->Translate();
    EXPECT_EQ(TranslateText(QStringLiteral("LOGIN_ERROR"), QStringLiteral("Loginfehler")),
              QStringLiteral("Loginfehler"));
    EXPECT_EQ(TranslateText(QStringLiteral("USER_LOGIN"), QStringLiteral("Anmeldung")), QStringLiteral("Anmeldung"));
    EXPECT_EQ(f.allTexts(), before);
    EXPECT_EQ(messages.size(), 1);
}

// A missing strings table counts as having no texts and is not an error, and it does not keep the
// form tables in the same file from being used.
TEST_F(TranslationTest, FileWithoutStringsTableAnswersDefaults)
{
    Installation inst;
    inst.writeCfg("[LANGUAGE]\nIDENT=EN\n");
    inst.createLanguageFile(QStringLiteral("EN"), {}, kTestFormRows, /*withStrings=*/false);
    TestForm f;
    bind(inst, &f.form)->Translate();
    EXPECT_EQ(f.lblTitle->text(), QStringLiteral("Title"));
    EXPECT_EQ(TranslateText(QStringLiteral("LOGIN_ERROR"), QStringLiteral("Loginfehler")),
              QStringLiteral("Loginfehler"));
    EXPECT_TRUE(messages.isEmpty());
}

// Here the strings table exists but has no value column, so the query itself fails. Unlike a
// missing table, this is reported, and SQLite's error text names the missing column, which is what
// the check for "value" relies on.
TEST_F(TranslationTest, BrokenStringsTableShowsTheErrorAndKeepsTheDefault)
{
    Installation inst;
    inst.writeCfg("[LANGUAGE]\nIDENT=EN\n");
    inst.createLanguageFile(QStringLiteral("EN"), {}, {}, /*withStrings=*/false);
    inst.runOnLanguageFile(QStringLiteral("EN"), QStringLiteral("CREATE TABLE strings (identifier TEXT, text TEXT)"));
    QWidget form;
    form.setObjectName(QStringLiteral("frmLogin"));
    bind(inst, &form);
    EXPECT_EQ(TranslateText(QStringLiteral("LOGIN_ERROR"), QStringLiteral("Loginfehler")),
              QStringLiteral("Loginfehler"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains(QStringLiteral("value"))) << messages.first().toStdString();
}

// --- form translation ----------------------------------------------------------------------------------------

TEST_F(TranslationTest, FormControlsByKind)
{
    // The form's object name selects the table and each row's component selects the control. The
    // checks then go by kind of control, because each kind keeps its caption in a different place.
    Installation inst;
    inst.writeCfg("[LANGUAGE]\nIDENT=EN\n");
    inst.createLanguageFile(QStringLiteral("EN"), kStrings, kTestFormRows);
    TestForm f;
    bind(inst, &f.form)->Translate();

    EXPECT_EQ(f.lblTitle->text(), QStringLiteral("Title"));
    EXPECT_EQ(f.lblUntouched->text(), QStringLiteral("Bleibt")); // no row
    EXPECT_EQ(f.lblName->text(), QStringLiteral("Name (EN):"));  // the label of the edit field
    EXPECT_EQ(f.cbPrint->text(), QStringLiteral("Print"));
    EXPECT_EQ(f.gbData->title(), QStringLiteral("Data"));
    EXPECT_EQ(f.tabs->tabText(0), QStringLiteral("General"));
    EXPECT_EQ(f.tabs->tabText(1), QStringLiteral("Weitere"));
    EXPECT_EQ(f.mnuFile->title(), QStringLiteral("File"));
    EXPECT_EQ(f.miSave->text(), QStringLiteral("Save as"));
    EXPECT_EQ(f.pnlHead->caption(), QStringLiteral("Head"));
    EXPECT_EQ(f.lblOwn->caption(), QStringLiteral("Own"));
    EXPECT_EQ(f.lblOwn->text(), QStringLiteral(" Own ")); // through its caption, not over it
    EXPECT_EQ(f.edCity->labelCaption(), QStringLiteral("City"));
    EXPECT_TRUE(f.edCity->text().isEmpty()); // the field's own text is not a caption
    // Grid headers from the comma list; a column beyond the list keeps its header.
    EXPECT_EQ(f.header(0), QStringLiteral("No"));
    // The header list No,"Quantity, total", Price splits into three entries. Splitting at every
    // comma would give four and overwrite column D as well.
    EXPECT_EQ(f.header(1), QStringLiteral("Quantity, total"));
    EXPECT_EQ(f.header(2), QStringLiteral("Price"));
    EXPECT_EQ(f.header(3), QStringLiteral("D"));
    // Buttons are not translated, even with a row.
    EXPECT_EQ(f.btnSave->text(), QStringLiteral("Speichern"));
    EXPECT_EQ(f.rbOne->text(), QStringLiteral("Eins"));
    EXPECT_TRUE(messages.isEmpty());
}

// Same idea as FormControlsByKind, but with the real control classes in place of the local
// stand-alone ones, so a change to their caption properties is noticed here.
TEST_F(TranslationTest, TheTillsOwnControlsTakeTheirCaptions)
{
    Installation inst;
    inst.writeCfg("[LANGUAGE]\nIDENT=EN\n");
    inst.createLanguageFile(QStringLiteral("EN"), kStrings,
                            {{QStringLiteral("frmKasse"),
                              {
                                  {QStringLiteral("lblKunde"), QStringLiteral("Customer"), {}, {}},
                                  {QStringLiteral("gbZahlung"), QStringLiteral("Payment"), {}, {}},
                                  {QStringLiteral("pnlInfo"), QStringLiteral("<b>Cash sale</b>"), {}, {}},
                                  {QStringLiteral("edMenge"), QStringLiteral("Quantity"), {}, {}},
                              }}});
    QWidget form;
    form.setObjectName(QStringLiteral("frmKasse"));
    auto *lay = new QVBoxLayout(&form);
    auto *label = new TVEXALabel(QStringLiteral("Kunde"));
    label->setObjectName(QStringLiteral("lblKunde"));
    // The padding set here must survive the translation: Caption() returns the bare "Customer",
    // while text() is expected with two leading blanks.
    label->SetWhiteSpaces(1);
    auto *group = new TVEXAGroupBox(QStringLiteral("Zahlung"));
    group->setObjectName(QStringLiteral("gbZahlung"));
    auto *info = new TVEXAInfoPanel;
    info->setObjectName(QStringLiteral("pnlInfo"));
    info->SetHeadline(QStringLiteral("Barverkauf"));
    // The casts give the braced list one common element type, without which the loop would not
    // compile.
    for (QWidget *w : {static_cast<QWidget *>(label), static_cast<QWidget *>(group), static_cast<QWidget *>(info)})
        lay->addWidget(w);
    // Parented to the form but not put in the layout. It must be found as a child of the form all
    // the same.
    auto *edit = new TVEXAEdit(&form);
    edit->setObjectName(QStringLiteral("edMenge"));
    edit->SetLabelCaption(QStringLiteral("Menge"));

    bind(inst, &form)->Translate();
    EXPECT_EQ(label->Caption(), QStringLiteral("Customer"));
    EXPECT_EQ(label->text(), QStringLiteral("  Customer")); // the label's padding stays
    EXPECT_EQ(group->Caption(), QStringLiteral("Payment"));
    EXPECT_EQ(info->CaptionText(), QStringLiteral("<b>Cash sale</b>"));
    EXPECT_EQ(edit->LabelCaption(), QStringLiteral("Quantity"));
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

// A form without its own table is skipped silently, and so is a name that is not a plain
// identifier. The names with a semicolon or a quote would change the SQL if they were put into the
// statement as they are.
TEST_F(TranslationTest, FormsWithoutTableOrWithABadNameStayGerman)
{
    Installation inst;
    inst.writeCfg("[LANGUAGE]\nIDENT=EN\n");
    inst.createLanguageFile(QStringLiteral("EN"), kStrings, kTestFormRows);
    for (const QString &name : {QStringLiteral("frmOther"), QStringLiteral("frmTest; DROP TABLE strings"),
                                QStringLiteral("frmTest\" --"), QString()}) {
        TestForm f(name);
        const QStringList before = f.allTexts();
        bind(inst, &f.form)->Translate();
        EXPECT_EQ(f.allTexts(), before) << name.toStdString();
    }
    EXPECT_TRUE(messages.isEmpty());
    // Reading a text afterwards proves that the strings table is still there after the form name
    // containing DROP TABLE strings. The empty default makes sure that the answer comes from the
    // file.
    EXPECT_EQ(TranslateText(QStringLiteral("LOGIN_ERROR"), QString()), QStringLiteral("Login error"));
}

// Both forms are called frmTest and share the same rows, so only the binding decides which one is
// translated. The second GetInstance returns the same object, now pointing at the second form, and
// the first keeps its German title.
TEST_F(TranslationTest, OneInstanceRebindsToEachForm)
{
    Installation inst;
    inst.writeCfg("[LANGUAGE]\nIDENT=EN\n");
    inst.createLanguageFile(QStringLiteral("EN"), kStrings, kTestFormRows);
    TestForm first;
    TestForm second;
    TTranslation *a = bind(inst, &first.form);
    TTranslation *b = TTranslation::GetInstance(&second.form);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->Form(), &second.form);
    b->Translate();
    EXPECT_EQ(second.lblTitle->text(), QStringLiteral("Title"));
    EXPECT_EQ(first.lblTitle->text(), QStringLiteral("Titel"));
}

TEST_F(TranslationTest, BrokenFormTableIsReportedOnceAndChangesNothing)
{
    Installation inst;
    inst.writeCfg("[LANGUAGE]\nIDENT=EN\n");
    // No form tables are created here, since the next statement makes frmTest itself, with a text
    // column where caption, header and hint would be.
    inst.createLanguageFile(QStringLiteral("EN"), kStrings, {});
    inst.runOnLanguageFile(QStringLiteral("EN"), QStringLiteral("CREATE TABLE frmTest (component TEXT, text TEXT)"));
    TestForm f;
    const QStringList before = f.allTexts();
    bind(inst, &f.form)->Translate();
    EXPECT_EQ(f.allTexts(), before);
    // One message for the whole form, not one for each control.
    EXPECT_EQ(messages.size(), 1);
    // The strings table of the same file still answers.
    EXPECT_EQ(TranslateText(QStringLiteral("LOGIN_ERROR"), QString()), QStringLiteral("Login error"));
}

TEST_F(TranslationTest, LanguageFileIsOnlyRead)
{
    Installation inst;
    inst.writeCfg("[LANGUAGE]\nIDENT=EN\n");
    inst.createLanguageFile(QStringLiteral("EN"), kStrings, kTestFormRows);
    QFile file(inst.languageFile(QStringLiteral("EN")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A full copy of the content, compared byte by byte at the end, notices even a change that
    // leaves size and tables the same.
    const QByteArray bytes = file.readAll();
    file.close();
    {
        TestForm f;
        bind(inst, &f.form)->Translate();
        TranslateText(QStringLiteral("LOGIN_ERROR"), QString());
        // Released inside the block, so that anything written while the file is being closed would
        // also show in the comparison.
        TTranslation::ReleaseInstance();
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    // SQLite names its rollback journal after the database with -journal appended and needs it for
    // writing, so a leftover would point to a write.
    EXPECT_FALSE(QFile::exists(inst.languageFile(QStringLiteral("EN")) + QStringLiteral("-journal")));
}

// --- message texts -------------------------------------------------------------------------------------------

TEST(MessageTexts, FixedTexts)
{
    // The texts are compared character by character. Placeholders such as %s, %d and %.2f are
    // still unfilled, both \r\n and \n\r occur, and the trailing blank of number 94 and the
    // trailing breaks of 95 and 96 belong to the text.
    const std::pair<int, QString> cases[] = {
        {0, QStringLiteral("Es läuft bereits eine Instanz der KIVO-Kasse!")},
        {1, QStringLiteral("Für diese Funktion fehlen Ihnen die Rechte.")},
        {4, QStringLiteral("Es befinden sich noch Positionen im aktuellen Bon!\r\n\r\nSie können das Programm erst "
                           "beenden, wenn Sie:\r\n1. den Bon parken oder\r\n2. den Bon fertigstellen oder\r\n3. den "
                           "Bon stornieren.")},
        {9, QStringLiteral("Es muss ein Kunde zugewiesen sein!\n\rKundennummerneingabe in der Form von Kxxxx (z.B. "
                           "K1000)")},
        {11, QStringLiteral("%s ist keine gültige Postleitzahl\r\nEingabe (00000..99999)")},
        {13, QStringLiteral("Bitte gültigen Rabattprozentsatz eingeben (0..100)\r\nz.B. 1,5 (entspricht 1,5%)")},
        {33, QStringLiteral("Der Kundenpreis %.2f ist höher als der Verkaufspreis %.2f !\r\nSoll der Kundenpreis "
                            "übernommen werden?")},
        {61, QStringLiteral("eigene / andere geparkte Bons (%d / %d)")},
        {67, QStringLiteral("Abbruch")},
        {69, QString()},
        {74, QStringLiteral("Schließen")},
        {83, QStringLiteral("Bon weiterführen")},
        {88, QStringLiteral("Die Rechnung / Gutschrift %s wurde nicht gefunden.\r\nStellen Sie sicher, dass die "
                            "Rechnung / Gutschrift als \"nicht bezahlt\" im Journal zu finden ist.\r\nRechnungen / "
                            "Gutschriften (MwSt-Frei oder mit abweichender MwSt.) können über die Kasse nicht "
                            "verbucht werden!")},
        {94, QStringLiteral("Möchten Sie den Kunden beibehalten? ")},
        {95, QStringLiteral("Zu diesem Kunden gibt es bereits %d geparkte Bons!\r\n\r\n")},
        {96, QStringLiteral("Zu diesem Kunden gibt es bereits einen geparkten Bon!\r\n\r\n")},
    };
    for (const auto &[n, text] : cases)
        EXPECT_EQ(TKIVOLanguages::Text(n), text) << n;

    // Valid numbers run from 0 to 96. Number 69 is the one empty text in that range, so adding,
    // removing or blanking an entry fails here even if the samples above do not cover it.
    EXPECT_EQ(TKIVOLanguages::Count, 97);
    for (int n = 0; n < TKIVOLanguages::Count; ++n) {
        const QString t = TKIVOLanguages::Text(n);
        EXPECT_EQ(t.isEmpty(), n == 69) << n;
        // Line breaks must be real characters: neither the Pascal notation #13 nor a visible
        // backslash may be left in a text.
        EXPECT_FALSE(t.contains(QStringLiteral("#13"))) << n;
        EXPECT_FALSE(t.contains(QLatin1Char('\\'))) << n;
    }
    // Numbers just outside the range, on either side, answer with an empty string.
    EXPECT_TRUE(TKIVOLanguages::Text(97).isEmpty());
    EXPECT_TRUE(TKIVOLanguages::Text(-1).isEmpty());
}

#include "test_translation.moc"
