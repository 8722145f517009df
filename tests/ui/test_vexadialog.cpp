// The task-dialog wrapper, driven through its real modal showing on the offscreen platform.

#include "ui/vexadialog.h"

#include "kivo_version.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <ostream>

#include <functional>

using namespace kivo;

// Readable QStrings in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Waits, inside the modal loop of Show, for the task dialog to be visible and runs the action on it. An action
// that leaves the dialog open fails the test and closes it with -99.
class DialogDriver : public QObject
{
public:
    // Must be constructed before the call to Show. Show blocks in its own event loop, and the
    // timer started here is what fires inside that loop.
    explicit DialogDriver(std::function<void(TVEXATaskDialog *)> action) : m_action(std::move(action))
    {
        connect(&m_timer, &QTimer::timeout, this, &DialogDriver::poll);
        m_timer.start(5);
    }
    // The checks inside an action count only if the action ran. Tests ask this so that a dialog
    // that never appeared does not pass unnoticed.
    bool ran() const { return m_ran; }

private:
    void poll()
    {
        // qobject_cast gives null both when no modal widget is active and when it is of another
        // type. In either case, and while the dialog is not yet visible, the next tick simply
        // tries again.
        auto *dialog = qobject_cast<TVEXATaskDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before the action runs, because an action may process events itself, as the
        // picture test does; another tick would then run the action a second time on the same
        // dialog.
        m_timer.stop();
        m_ran = true;
        m_action(dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the action left the dialog open";
            // Ends the modal loop, so that a failed action gives a failing test and not one that
            // hangs. No test expects -99 as an answer, so it also shows up in the comparison of
            // Show's result.
            dialog->done(-99);
        }
    }

    std::function<void(TVEXATaskDialog *)> m_action;
    QTimer m_timer;
    bool m_ran = false;
};

// Captions in the order of Buttons(), with their & shortcut marks, so a comparison covers number,
// order and text at once.
QStringList buttonTexts(const TVEXATaskDialog *d)
{
    QStringList texts;
    for (const QPushButton *b : d->Buttons())
        texts << b->text();
    return texts;
}

void click(TVEXATaskDialog *d, int id)
{
    QPushButton *b = d->Button(id);
    // ASSERT leaves only this helper, not the test. The dialog then stays open, and the driver
    // reports that and closes it.
    ASSERT_NE(b, nullptr) << "no button " << id << " among " << buttonTexts(d).join(u'|').toStdString();
    b->click();
}

QString grabFolder()
{
    const QString dir = QDir::temp().filePath(QStringLiteral("kivo_vexadialog"));
    // Does nothing when the folder exists, so repeated runs write into the same place.
    QDir().mkpath(dir);
    return dir;
}

class VEXADialogTest : public ::testing::Test
{
protected:
    // The window title is built from the application name; the title test expects it in capitals
    // as "KIVO-KASSE". Setting it here keeps the tests independent of the name of the test
    // program.
    void SetUp() override { QCoreApplication::setApplicationName(QStringLiteral("KIVO-Kasse")); }
};

} // namespace

TEST_F(VEXADialogTest, CommonButtonsOfEachDialogType)
{
    // texts and ids run in parallel, in button order. onEnter is the answer expected when Enter is
    // pressed with nothing else touched.
    struct Case
    {
        TVEXADialogTyp type;
        QStringList texts;
        QList<int> ids;
        int onEnter;
        bool verification;
    };
    // The default is the declining answer wherever there is one: Cancel for OK/Cancel, and No even
    // when Cancel is offered as well. dtNone sets no buttons of its own, and the dialog then falls
    // back to a single OK.
    const Case cases[] = {
        {dtOKCancel, {QStringLiteral("OK"), QStringLiteral("Abbrechen")}, {idOK, idCancel}, idCancel, false},
        {dtYesNo, {QStringLiteral("&Ja"), QStringLiteral("&Nein")}, {idYes, idNo}, idNo, false},
        {dtOkAsk, {QStringLiteral("OK")}, {idOK}, idOK, true},
        {dtYesNoAsk, {QStringLiteral("&Ja"), QStringLiteral("&Nein")}, {idYes, idNo}, idNo, true},
        {dtNone, {QStringLiteral("OK")}, {idOK}, idOK, false},
        {dtYesNoCancel,
         {QStringLiteral("&Ja"), QStringLiteral("&Nein"), QStringLiteral("Abbrechen")},
         {idYes, idNo, idCancel},
         idNo,
         false},
    };
    TVEXADialog dlg;
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.type));
        for (int id : c.ids) {
            // Show clears the buttons, so the type has to be set again before each call. Every
            // button gets a Show of its own, since each click ends the dialog.
            dlg.SetErrorType(etWarning);
            dlg.SetDialogType(c.type);
            DialogDriver drive([&](TVEXATaskDialog *d) {
                EXPECT_EQ(buttonTexts(d), c.texts);
                EXPECT_EQ(d->VerificationBox() != nullptr, c.verification);
                click(d, id);
            });
            // The answer must be the id of the clicked button, which ties captions, ids and result
            // together for each type.
            EXPECT_EQ(dlg.Show(QStringLiteral("Bitte wählen")), id);
            EXPECT_TRUE(drive.ran());
        }
        // Enter answers the default button.
        dlg.SetDialogType(c.type);
        // The key goes to the dialog itself, not to a button, so the result depends on which
        // button is the default.
        DialogDriver enter([](TVEXATaskDialog *d) { QTest::keyClick(d, Qt::Key_Return); });
        EXPECT_EQ(dlg.Show(QStringLiteral("Enter")), c.onEnter);
    }
}

TEST_F(VEXADialogTest, ShortcutsAndEscape)
{
    TVEXADialog dlg;
    {
        // Each block has its own driver, because a driver handles one dialog only and then stops
        // its timer.
        DialogDriver drive([](TVEXATaskDialog *d) {
            EXPECT_EQ(d->InstructionLabel()->text(), QStringLiteral("Vorgang fortsetzen?"));
            // No Cancel button: Esc and the close button do nothing.
            QTest::keyClick(d, Qt::Key_Escape);
            // Still open after Esc, and after close() as well. Only the click on Yes ends the
            // dialog, so a yes/no question cannot be left without an answer.
            EXPECT_TRUE(d->isVisible());
            d->close();
            EXPECT_TRUE(d->isVisible());
            click(d, idYes);
        });
        EXPECT_EQ(dlg.Question(QStringLiteral("Soll der Artikelpreis übernommen werden?")), idYes);
    }
    {
        DialogDriver drive([](TVEXATaskDialog *d) { QTest::keyClick(d, Qt::Key_Escape); });
        EXPECT_EQ(dlg.QuestionCancel(QStringLiteral("Speichern?")), idCancel);
    }
    {
        DialogDriver drive([](TVEXATaskDialog *d) {
            EXPECT_EQ(d->InstructionLabel()->text(), QStringLiteral("Fehler"));
            click(d, idNo);
        });
        EXPECT_EQ(dlg.ErrorQuestion(QStringLiteral("Trotzdem fortfahren?")), idNo);
    }
    {
        DialogDriver drive([](TVEXATaskDialog *d) {
            EXPECT_EQ(d->InstructionLabel()->text(), QStringLiteral("Warnung"));
            d->close(); // the window's close button answers Cancel
        });
        EXPECT_EQ(dlg.WarningAsk(QStringLiteral("Fortfahren?")), idCancel);
    }
    // After any Show the common buttons are empty: Error offers its single OK, and Esc answers it.
    for (auto show : {&TVEXADialog::Error, &TVEXADialog::Warning, &TVEXADialog::Info}) {
        // Error, Warning and Info are called through member pointers on the same dialog object
        // that has just shown questions, so buttons left over from those would be noticed.
        DialogDriver drive([](TVEXATaskDialog *d) {
            EXPECT_EQ(buttonTexts(d), QStringList{QStringLiteral("OK")});
            QTest::keyClick(d, Qt::Key_Escape);
        });
        (dlg.*show)(QStringLiteral("Der Artikel wurde nicht gefunden !"));
        EXPECT_TRUE(drive.ran());
    }
}

TEST_F(VEXADialogTest, IconAndInstructionOfEachErrorType)
{
    // The order of the rows matters: etEmpty sets no heading of its own and is expected to show
    // the one from etQuestion just before it.
    const struct
    {
        TVEXAErrorType type;
        QString instruction;
        bool icon;
    } cases[] = {
        {etInfo, QStringLiteral("Information"), true},
        {etWarning, QStringLiteral("Warnung"), true},
        {etFatal, QStringLiteral("Fehler"), true},
        {etSuccess, QStringLiteral("Erfolgreich"), true},
        {etQuestion, QStringLiteral("Vorgang fortsetzen?"), true},
        {etEmpty, QStringLiteral("Vorgang fortsetzen?"), false}, // instruction unchanged, no icon
    };
    TVEXADialog dlg;
    for (const auto &c : cases) {
        dlg.SetErrorType(c.type);
        DialogDriver drive([&](TVEXATaskDialog *d) {
            // The label is needed for the next check. If it is missing, ASSERT leaves the lambda
            // with the dialog open, and the driver closes it.
            ASSERT_NE(d->InstructionLabel(), nullptr);
            EXPECT_EQ(d->InstructionLabel()->text(), c.instruction);
            // The icon is looked up by its object name; the label does not exist at all when the
            // type has no icon.
            EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("lblIcon")) != nullptr, c.icon);
            click(d, idOK);
        });
        dlg.Show(QStringLiteral("Text"));
        EXPECT_TRUE(drive.ran());
    }
    // The last type set was etEmpty, which leaves the heading alone, so the text given here is the
    // one shown.
    dlg.SetInstructionText(QStringLiteral("Eigene Überschrift"));
    DialogDriver drive([](TVEXATaskDialog *d) {
        EXPECT_EQ(d->InstructionLabel()->text(), QStringLiteral("Eigene Überschrift"));
        click(d, idOK);
    });
    dlg.Show(QStringLiteral("Text"));
}

TEST_F(VEXADialogTest, CustomButtonsAnswerFrom100AndAreClearedAfterShow)
{
    TVEXADialog dlg;
    // The opening-balance question: custom buttons added straight to the dialog after dtNone.
    for (int chosen : {101, 100}) {
        dlg.SetErrorType(etFatal);
        dlg.SetDialogType(dtNone);
        // Filled again on each pass because Show empties the list; otherwise the second pass would
        // offer four buttons.
        dlg.Dialog()->CustomButtons() << QStringLiteral("OK") << QStringLiteral("Anfangsbestand trotzdem schreiben");
        DialogDriver drive([&](TVEXATaskDialog *d) {
            EXPECT_EQ(buttonTexts(d),
                      (QStringList{QStringLiteral("OK"), QStringLiteral("Anfangsbestand trotzdem schreiben")}));
            // Custom buttons are numbered by position from 100. This "OK" therefore answers 100,
            // not idOK, and the second button 101.
            click(d, chosen);
        });
        EXPECT_EQ(dlg.Show(QStringLiteral("Es wurde noch kein Abschluss gemacht.")), chosen);
    }
    // Through the CustomButton property: the list starts afresh after each Show.
    dlg.SetDialogType(dtCustom);
    // Each call adds a button to the list, it does not replace the last one: the two calls further
    // down give two buttons, 100 and 101.
    dlg.SetCustomButton(QStringLiteral("Erster"));
    {
        DialogDriver drive([](TVEXATaskDialog *d) {
            EXPECT_EQ(buttonTexts(d), QStringList{QStringLiteral("Erster")});
            click(d, 100);
        });
        EXPECT_EQ(dlg.Show(QStringLiteral("Eins")), 100);
    }
    dlg.SetCustomButton(QStringLiteral("Zweiter"));
    dlg.SetCustomButton(QStringLiteral("Dritter"));
    {
        DialogDriver drive([](TVEXATaskDialog *d) {
            EXPECT_EQ(buttonTexts(d), (QStringList{QStringLiteral("Zweiter"), QStringLiteral("Dritter")}));
            click(d, 101);
        });
        EXPECT_EQ(dlg.Show(QStringLiteral("Zwei")), 101);
    }
    // Reading the property gives the text last set, even though Show has already emptied the list
    // of buttons.
    EXPECT_EQ(dlg.CustomButton(), QStringLiteral("Dritter"));
    // A dialog type other than dtCustom drops the dialog's custom buttons; dtCustom keeps them.
    dlg.SetCustomButton(QStringLiteral("Weg"));
    // Set after the custom button, and that order is the point: the change to dtYesNo removes
    // "Weg". Below, dtCustom set in the same place keeps "Bleibt".
    dlg.SetDialogType(dtYesNo);
    {
        DialogDriver drive([](TVEXATaskDialog *d) {
            EXPECT_EQ(buttonTexts(d), (QStringList{QStringLiteral("&Ja"), QStringLiteral("&Nein")}));
            click(d, idNo);
        });
        EXPECT_EQ(dlg.Show(QStringLiteral("Drei")), idNo);
    }
    dlg.SetCustomButton(QStringLiteral("Bleibt"));
    dlg.SetDialogType(dtCustom);
    {
        DialogDriver drive([](TVEXATaskDialog *d) {
            EXPECT_EQ(buttonTexts(d), QStringList{QStringLiteral("Bleibt")});
            click(d, 100);
        });
        EXPECT_EQ(dlg.Show(QStringLiteral("Vier")), 100);
    }
    // Nothing left over for the next message.
    DialogDriver drive([](TVEXATaskDialog *d) {
        EXPECT_EQ(buttonTexts(d), QStringList{QStringLiteral("OK")});
        click(d, idOK);
    });
    // Neither a custom button nor the earlier Yes and No remain, so the dialog is back at its
    // fallback, the single OK.
    EXPECT_EQ(dlg.Show(QStringLiteral("Fünf")), idOK);
}

TEST_F(VEXADialogTest, RadioButtonsCountFromOne)
{
    TVEXADialog dlg;
    for (int choose : {2, 1}) {
        // Added on every pass, because Show removes them again.
        dlg.AddRadioButton(QStringLiteral("Barzahlung"));
        dlg.AddRadioButton(QStringLiteral("Kartenzahlung"));
        DialogDriver drive([&](TVEXATaskDialog *d) {
            const QList<QRadioButton *> radios = d->RadioButtonWidgets();
            // Guards the at() calls below, which must not be given an index outside the list.
            ASSERT_EQ(radios.size(), 2);
            // The first button is preselected on the second pass too, although the second one was
            // chosen before.
            EXPECT_TRUE(radios.at(0)->isChecked());
            // RadioResult counts from 1 and the list from 0: for choose = 2 the widget at index 1
            // is clicked, and the result is 2.
            radios.at(choose - 1)->click();
            click(d, idOK);
        });
        dlg.Show(QStringLiteral("Zahlart wählen"));
        EXPECT_EQ(dlg.RadioResult(), choose);
    }
    // The radio buttons are gone after Show; RadioResult keeps the last choice.
    DialogDriver drive([](TVEXATaskDialog *d) {
        EXPECT_TRUE(d->RadioButtonWidgets().isEmpty());
        click(d, idOK);
    });
    dlg.Show(QStringLiteral("Ohne Auswahl"));
    // The 1 comes from the last pass of the loop; a dialog without radio buttons does not
    // overwrite it.
    EXPECT_EQ(dlg.RadioResult(), 1);
}

TEST_F(VEXADialogTest, VerificationBoxAndAskResult)
{
    TVEXADialog dlg;
    for (bool leaveChecked : {false, true}) {
        dlg.SetErrorType(etInfo);
        dlg.SetDialogType(dtOkAsk);
        // Setting the Ask type is what switches the box on; Show switches it off again, as the
        // checks after it confirm.
        EXPECT_TRUE(dlg.DontAsk());
        DialogDriver drive([&](TVEXATaskDialog *d) {
            ASSERT_NE(d->VerificationBox(), nullptr);
            EXPECT_EQ(d->VerificationBox()->text(), QStringLiteral("Nicht erneut nachfragen"));
            EXPECT_TRUE(d->VerificationBox()->isChecked());
            // The box starts ticked, so one click clears it, and AskResult then has to be false.
            if (!leaveChecked)
                d->VerificationBox()->click();
            click(d, idOK);
        });
        // On the second pass AskResult is still false from the first. The dialog must appear all
        // the same: a suppressed call would answer -1 and not idOK.
        EXPECT_EQ(dlg.Show(QStringLiteral("Einrichtung abgeschlossen.")), idOK);
        EXPECT_EQ(dlg.AskResult(), leaveChecked);
        EXPECT_FALSE(dlg.DontAsk());
        EXPECT_TRUE(dlg.VerificationText().isEmpty());
    }
    // The box is gone for the next message.
    DialogDriver drive([](TVEXATaskDialog *d) {
        EXPECT_EQ(d->VerificationBox(), nullptr);
        click(d, idOK);
    });
    dlg.Info(QStringLiteral("Danach"));
    EXPECT_TRUE(drive.ran());
}

TEST_F(VEXADialogTest, AskResultFalseSuppressesTheNextShowOnly)
{
    TVEXADialog dlg;
    dlg.SetDialogType(dtYesNo);
    // The type, the radio button and the custom button are set only to see whether a Show that
    // displays nothing still clears them.
    dlg.AddRadioButton(QStringLiteral("Eins"));
    dlg.SetCustomButton(QStringLiteral("Eigen"));
    dlg.SetAskResult(false);
    {
        // Meant not to run. Should a dialog appear after all, -99 would close it and differ from
        // the expected -1. The block also matters: this driver's timer is still running, and if it
        // lived on it would catch and close the next dialog.
        DialogDriver drive([](TVEXATaskDialog *d) { d->done(-99); });
        EXPECT_EQ(dlg.Show(QStringLiteral("Wird nicht gezeigt")), -1);
        // A suppressed Show runs no event loop, so the 5 ms timer has had no chance to fire. The
        // wait gives it several ticks to find a dialog that was left open.
        QTest::qWait(30);
        EXPECT_FALSE(drive.ran());
    }
    // The suppressed Show reset the per-call settings; the following one displays again.
    DialogDriver drive([](TVEXATaskDialog *d) {
        EXPECT_EQ(buttonTexts(d), QStringList{QStringLiteral("OK")});
        EXPECT_TRUE(d->RadioButtonWidgets().isEmpty());
        click(d, idOK);
    });
    // AskResult is not set back by the test; the suppressed call used it up.
    EXPECT_EQ(dlg.Show(QStringLiteral("Wird gezeigt")), idOK);
}

TEST_F(VEXADialogTest, ContentLineBreaksExpandedTextAndLinks)
{
    TVEXADialog dlg;
    dlg.SetErrorType(etInfo);
    {
        DialogDriver drive([](TVEXATaskDialog *d) {
            // Both "\r\n" and "\n\r" count as one line break. The doubled "\r\n\r\n" before the
            // last line therefore gives exactly one empty line.
            EXPECT_EQ(d->ContentLabel()->text(), QStringLiteral("Zeile 1\nZeile 2\nZeile 3\n\nZeile 5"));
            ASSERT_NE(d->ExpandControl(), nullptr);
            EXPECT_EQ(d->ExpandControl()->text(), QStringLiteral("Weitere Angaben"));
            ASSERT_NE(d->ExpandedLabel(), nullptr);
            // The expanded text exists from the start but is hidden; the click on the control
            // shows it at once, with its line breaks converted in the same way.
            EXPECT_FALSE(d->ExpandedLabel()->isVisible());
            d->ExpandControl()->click();
            EXPECT_TRUE(d->ExpandedLabel()->isVisible());
            EXPECT_EQ(d->ExpandedLabel()->text(), QStringLiteral("Meldung :\nZeitüberschreitung"));
            click(d, idOK);
        });
        dlg.Show(QStringLiteral("Zeile 1\r\nZeile 2\n\rZeile 3\r\n\r\nZeile 5"), QStringLiteral("Weitere Angaben"),
                 QStringLiteral("Meldung :\r\nZeitüberschreitung"));
        EXPECT_TRUE(drive.ran());
    }
    {
        // An expand-control text without expanded text shows no expand control; the last one is gone too.
        DialogDriver drive([](TVEXATaskDialog *d) {
            EXPECT_EQ(d->ExpandControl(), nullptr);
            click(d, idOK);
        });
        dlg.Show(QStringLiteral("Kurz"), QStringLiteral("Mehr"));
    }
    QStringList clicked;
    dlg.SetOnDialogHyperlinkClick([&](const QString &href) { clicked << href; });
    DialogDriver drive([](TVEXATaskDialog *d) {
        QLabel *content = d->ContentLabel();
        // The link in the content makes the label rich text. Characters that are not part of the
        // link must then be escaped, so "<5 & mehr" stays readable and is not taken for markup.
        EXPECT_EQ(content->textFormat(), Qt::RichText);
        EXPECT_TRUE(content->text().contains(QStringLiteral("&lt;5 &amp; mehr")));
        // Emitting the label's signal replaces a mouse click on the link, whose position would
        // depend on font and layout.
        Q_EMIT content->linkActivated(QStringLiteral("https://kivo.example/hilfe"));
        click(d, idOK);
    });
    dlg.Show(QStringLiteral("Hilfe <a href=\"https://kivo.example/hilfe\">online</a> für <5 & mehr"));
    EXPECT_EQ(clicked, QStringList{QStringLiteral("https://kivo.example/hilfe")});
}

TEST_F(VEXADialogTest, TitleCarriesProgramNameAndVersion)
{
    // The flags are bits, and their words always follow in the same order: 11 is 8 + 2 + 1 and
    // gives DEBUG BETA PRIVATE. 0x20 has no word and adds nothing.
    const std::tuple<unsigned, QString> flags[] = {
        {0u, QStringLiteral("15.1.2.345")},
        {1u, QStringLiteral("15.1.2.345 DEBUG")},
        {2u, QStringLiteral("15.1.2.345 BETA")},
        {8u, QStringLiteral("15.1.2.345 PRIVATE")},
        {11u, QStringLiteral("15.1.2.345 DEBUG BETA PRIVATE")},
        {0x20u, QStringLiteral("15.1.2.345")},
    };
    for (const auto &[f, text] : flags)
        EXPECT_EQ(TVEXADialog::VersionText(15, 1, 2, 345, f), text) << f;

    TVEXADialog dlg;
    // Built from the version macros, so a new version number needs no change here.
    const QString expected =
        QStringLiteral("KIVO-KASSE ") + QString::asprintf("%d.%d.%d.%d", KIVO_VERSION_MAJOR, KIVO_VERSION_MINOR,
                                                          KIVO_VERSION_RELEASE, KIVO_VERSION_BUILD);
    DialogDriver drive([&](TVEXATaskDialog *d) {
        // Only the start is compared, because words such as DEBUG may follow the number, depending
        // on the build.
        EXPECT_TRUE(d->windowTitle().startsWith(expected)) << d->windowTitle().toStdString();
        click(d, idOK);
    });
    dlg.Info(QStringLiteral("Titel"));
    EXPECT_TRUE(drive.ran());
}

// Pictures of the till's typical dialogs, for looking at them.
TEST_F(VEXADialogTest, GrabDialogs)
{
    TVEXADialog dlg;
    const QString dir = grabFolder();
    auto grab = [&](const QString &name) {
        // The returned action runs later, inside Show, when the parameter of the outer lambda is
        // gone. That is why name is captured by copy, while dir belongs to the test and can be
        // held by reference.
        return [&, name](TVEXATaskDialog *d) {
            // Lets pending layout and paint events run before the picture is taken. The driver has
            // already stopped its timer, so this cannot start the action again.
            QApplication::processEvents();
            const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
            EXPECT_TRUE(d->grab().save(path)) << path.toStdString();
            std::printf("grabbed %s\n", qPrintable(path));
            // Closes the dialog directly, so the same action works whatever buttons are shown. The
            // results of Show are not checked in this test.
            d->done(idOK);
        };
    };
    {
        DialogDriver drive(grab(QStringLiteral("question")));
        dlg.Question(QStringLiteral("Positionspreis 12,50 unterscheidet sich vom Artikelpreis 13,00\r\n"
                                    "Soll der Artikelpreis übernommen werden?"));
    }
    {
        dlg.SetErrorType(etFatal);
        dlg.SetDialogType(dtNone);
        dlg.Dialog()->CustomButtons() << QStringLiteral("OK") << QStringLiteral("Anfangsbestand trotzdem schreiben");
        DialogDriver drive(grab(QStringLiteral("custom")));
        dlg.Show(QStringLiteral("Für den letzten Kassentag wurde noch kein Kassenabschluss durchgeführt.\r\n"
                                "Der Anfangsbestand kann erst nach dem Abschluss geschrieben werden."));
    }
    {
        dlg.SetErrorType(etWarning);
        dlg.SetDialogType(dtYesNoAsk);
        dlg.AddRadioButton(QStringLiteral("Nur diesen Bon drucken"));
        dlg.AddRadioButton(QStringLiteral("Bon und Zahlbeleg drucken"));
        dlg.Dialog()->SetFooter(QStringLiteral("Einstellungen unter Kasse → Drucker"));
        DialogDriver drive([&](TVEXATaskDialog *d) {
            // Opened first, so that the picture includes the expanded text. The action from grab
            // is then called on the same dialog, and it also closes it.
            d->ExpandControl()->click();
            grab(QStringLiteral("full"))(d);
        });
        dlg.Show(QStringLiteral("Der Bondrucker meldet einen Fehler. Überprüfen Sie Papier und Verbindung; "
                                "danach kann der Bon erneut gedruckt werden.\r\nSoll der Bon erneut gedruckt werden?"),
                 QStringLiteral("Details"), QStringLiteral("Meldung :\r\nZeitüberschreitung an COM3 nach 300 ms"));
        // Emptied by hand, so that the error dialog below does not carry the footer in its
        // picture.
        dlg.Dialog()->SetFooter(QString());
    }
    {
        DialogDriver drive(grab(QStringLiteral("error")));
        dlg.Error(QStringLiteral("Fehler beim schreiben der Datei für den Bon-Druck\r\n"
                                 "/var/lib/kivo/documents/Kivo-Office/TMP/BON_1.TMP"));
    }
}
