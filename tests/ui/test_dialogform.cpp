// The touch message dialog: button sets, results, keys, text handling, and how it looks.
#include "ui/dialogform.h"
#include "ui/vexabutton.h"
#include "ui/vexacolor.h"
#include "ui/vexapanels.h"

#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Grabs the widget as it looks now, so a dialog has to be on screen and laid out when this is
// called; the tests therefore call it from inside ShowWith.
void SaveShot(QWidget &w, const QString &name)
{
    // save() creates no directories, so the folder has to exist first. mkpath also succeeds when
    // it is already there.
    QDir().mkpath(QStringLiteral("/tmp/kivo-shots"));
    w.grab().save(QStringLiteral("/tmp/kivo-shots/%1.png").arg(name));
}

// Runs Show with the action queued inside its modal loop. When the action leaves the dialog open, it is
// closed through its cancel button and stillOpen says so.
struct ModalRun
{
    bool stillOpen = false;
    // -1 is neither QDialog::Rejected (0) nor QDialog::Accepted (1), so a value that was never
    // filled in cannot match an expectation.
    int modalResult = -1;
};

ModalRun ShowWith(TfrmDialog &dlg, const QString &text, const std::function<void()> &action)
{
    ModalRun run;
    // The zero timer fires once an event loop runs, which here is the one inside Show. Capturing
    // locals by reference works because Show blocks until the dialog is closed, so run and action
    // are still alive when the lambda executes.
    QTimer::singleShot(0, &dlg, [&] {
        action();
        // Visibility has to be read before the fallback click below, which closes the dialog and
        // would make each case look closed.
        run.stillOpen = dlg.isVisible();
        if (run.stillOpen)
            dlg.btnCancel->click();
    });
    dlg.Show(text);
    run.modalResult = dlg.result();
    return run;
}

// Delivers the key straight to the widget, whatever has the focus, and returns whether it was
// consumed. A QKeyEvent starts out accepted, so false means that a handler explicitly ignored it.
bool SendKey(QWidget *w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    return press.isAccepted();
}

// Expected visibility of the two buttons that come and go. The cancel button has no field because
// the test expects it in each button set.
struct Visible
{
    bool ok;
    bool option;
};

} // namespace

TEST(MessageDialog, ButtonSetsCarryTheirCaptions)
{
    // The ok and option captions are compared only where visible says the button is shown. In the
    // pdOK row, for example, u"Lieferschein" is just a filler.
    struct Case
    {
        TKIVOPosDialogType type;
        const char16_t *cancel;
        const char16_t *ok;
        const char16_t *option;
        Visible visible;
        const char *shot;
    };
    // With pdOK the single button is btnCancel carrying the caption "Ok", which is why confirming
    // such a box gives prBtnCancel in the tests below.
    const Case cases[] = {
        {pdOK, u"Ok", u"Ok", u"Lieferschein", {false, false}, "dialog-pdOK"},
        {pdOKCancel, u"Abbruch", u"Ok", u"Lieferschein", {true, false}, "dialog-pdOKCancel"},
        {pdYesNo, u"Nein", u"Ja", u"Lieferschein", {true, false}, "dialog-pdYesNo"},
        {pdContinue, u"Schließen", u"Rechnung", u"Lieferschein", {true, true}, "dialog-pdContinue"},
        {pdYesNoCancel, u"Abbruch", u"Ja", u"Nein", {true, true}, "dialog-pdYesNoCancel"},
        {pdPayMode, u"Abbruch", u"Teilzahlung", u"Skonto", {true, true}, "dialog-pdPayMode"},
        {pdSigFail, u"Angeschlossen", u"Ausgefallen", u"Lieferschein", {true, false}, "dialog-pdSigFail"},
    };
    // The main window's shared pictures: the dialog uses 6, 8, 14, 60 and 61.
    TVEXAImageList shared;
    // 62 pictures give the indexes 0 to 61, just enough for the highest one used. Stepping the hue
    // by 37 keeps the used ones apart in the shots: 6 gets hue 222, 8 gets 296, 14 gets 158, 60
    // gets 60 and 61 gets 97.
    for (int n = 0; n < 62; ++n) {
        QPixmap pm(24, 24);
        pm.fill(QColor::fromHsv((n * 37) % 360, 180, 200));
        shared.Add(QIcon(pm));
    }
    TfrmDialog dlg;
    // The dialog is handed a pointer to the list. Declaring shared before dlg means that the list
    // is destroyed after the dialog.
    dlg.SetImages(&shared);
    // Paired with cases by position, so a new row there needs an entry here as well, or i runs
    // past the end. The values only vary the look of the shots; the headlines have their own test.
    const TKIVOPosDialogErrorTyp errorTypes[] = {peInfo,     peWarning,  peQuestion, peError,
                                                 peContinue, peQuestion, peWarning};
    int i = 0;
    for (const Case &c : cases) {
        dlg.SetErrorTyp(errorTypes[i++]);
        dlg.SetDialogTyp(c.type);
        EXPECT_EQ(dlg.btnCancel->text(), QString::fromUtf16(c.cancel)) << c.shot;
        // isVisibleTo answers whether the button would show if the dialog did. The dialog is still
        // hidden here, so isVisible would be false for each button.
        EXPECT_TRUE(dlg.btnCancel->isVisibleTo(&dlg)) << c.shot;
        EXPECT_EQ(dlg.btnOk->isVisibleTo(&dlg), c.visible.ok) << c.shot;
        EXPECT_EQ(dlg.btnOption->isVisibleTo(&dlg), c.visible.option) << c.shot;
        if (c.visible.ok) {
            EXPECT_EQ(dlg.btnOk->text(), QString::fromUtf16(c.ok)) << c.shot;
        }
        if (c.visible.option) {
            EXPECT_EQ(dlg.btnOption->text(), QString::fromUtf16(c.option)) << c.shot;
        }
        EXPECT_EQ(dlg.btnCancel->ImageIndex(), 14) << c.shot;
        EXPECT_EQ(dlg.btnOk->ImageIndex(), c.type == pdPayMode ? 60 : 6) << c.shot;
        // The action only takes the picture and leaves the dialog open, so ShowWith closes it
        // through the cancel button before the next row.
        ShowWith(dlg, QStringLiteral("Möchten Sie den Bon zur Rechnung umwandeln ?"),
                 [&] { SaveShot(dlg, QString::fromLatin1(c.shot)); });
    }
}

// The order of the calls is the point: pdContinue comes after pdYesNoCancel and still reads 8, and
// pdOK comes after pdPayMode and still reads 61. On a fresh dialog the index is -1.
TEST(MessageDialog, OptionButtonKeepsItsLastPicture)
{
    TfrmDialog dlg;
    EXPECT_EQ(dlg.btnOption->ImageIndex(), -1);
    dlg.SetDialogTyp(pdYesNoCancel);
    EXPECT_EQ(dlg.btnOption->ImageIndex(), 8);
    dlg.SetDialogTyp(pdContinue);
    EXPECT_EQ(dlg.btnOption->ImageIndex(), 8);
    dlg.SetDialogTyp(pdPayMode);
    EXPECT_EQ(dlg.btnOption->ImageIndex(), 61);
    dlg.SetDialogTyp(pdOK);
    EXPECT_EQ(dlg.btnOption->ImageIndex(), 61);
}

TEST(MessageDialog, HeadlinesPerErrorType)
{
    struct Case
    {
        TKIVOPosDialogErrorTyp type;
        const char16_t *headline;
    };
    const Case cases[] = {{peInfo, u"Information"},
                          {peWarning, u"Warnung"},
                          {peQuestion, u"Vorgang fortsetzen?"},
                          {peError, u"Fehler"},
                          {peContinue, u"Bon weiterführen"}};
    TfrmDialog dlg;
    for (const Case &c : cases) {
        dlg.SetErrorTyp(c.type);
        EXPECT_EQ(dlg.pnlMain->Headline(), QString::fromUtf16(c.headline));
        // The numeric value of the error type doubles as the picture index, so reordering the enum
        // would change the header pictures.
        EXPECT_EQ(dlg.pnlMain->HeaderImageIndex(), int(c.type));
        // SetImages is not called in this test, so the header picture must be there without the
        // shared list.
        EXPECT_FALSE(dlg.pnlMain->HeaderPicture().isNull());
    }
}

TEST(MessageDialog, ButtonsGiveTheirResults)
{
    struct Case
    {
        TKIVOPosDialogType type;
        int button; // 0 cancel, 1 ok, 2 option
        TKIVOPosDialogResult result;
        int modal;
    };
    // Both ok and option end with QDialog::Accepted. The modal result alone cannot tell them
    // apart; callers need BtnResult for that.
    const Case cases[] = {
        {pdOK, 0, prBtnCancel, QDialog::Rejected},          {pdOKCancel, 1, prBtnOk, QDialog::Accepted},
        {pdOKCancel, 0, prBtnCancel, QDialog::Rejected},    {pdYesNo, 1, prBtnOk, QDialog::Accepted},
        {pdYesNoCancel, 2, prBtnOption, QDialog::Accepted}, {pdYesNoCancel, 0, prBtnCancel, QDialog::Rejected},
        {pdYesNoCancel, 1, prBtnOk, QDialog::Accepted},     {pdContinue, 2, prBtnOption, QDialog::Accepted},
        {pdPayMode, 2, prBtnOption, QDialog::Accepted},     {pdSigFail, 1, prBtnOk, QDialog::Accepted},
    };
    TfrmDialog dlg;
    for (const Case &c : cases) {
        // Needed in each round, because closing resets the type to pdOK. One dialog serves all
        // rows, so a result left over from the previous row would show up as a failure.
        dlg.SetDialogTyp(c.type);
        // The order has to match the numbers in Case::button.
        TVEXAButton *buttons[] = {dlg.btnCancel, dlg.btnOk, dlg.btnOption};
        const ModalRun run = ShowWith(dlg, QStringLiteral("Frage"), [&] { buttons[c.button]->click(); });
        EXPECT_FALSE(run.stillOpen) << int(c.type) << "/" << c.button;
        EXPECT_EQ(dlg.BtnResult(), c.result) << int(c.type) << "/" << c.button;
        EXPECT_EQ(run.modalResult, c.modal) << int(c.type) << "/" << c.button;
        // Every closing leaves the OK box for the next message.
        EXPECT_EQ(dlg.DialogTyp(), pdOK);
        EXPECT_FALSE(dlg.btnOk->isVisibleTo(&dlg));
    }
}

TEST(MessageDialog, KeysActOnlyWhereTheirButtonIsOffered)
{
    struct Case
    {
        TKIVOPosDialogType type;
        int key;
        bool closes;
        TKIVOPosDialogResult result;
    };
    // Escape stands for cancel, F12 for ok and F10 for option. In rows that stay open, prBtnCancel
    // comes from the fallback click in ShowWith; that the key did nothing is proved by stillOpen.
    const Case cases[] = {
        {pdOK, Qt::Key_Escape, true, prBtnCancel},     {pdOK, Qt::Key_F12, false, prBtnCancel},
        {pdOK, Qt::Key_F10, false, prBtnCancel},       {pdOKCancel, Qt::Key_F12, true, prBtnOk},
        {pdOKCancel, Qt::Key_F10, false, prBtnCancel}, {pdYesNo, Qt::Key_F10, false, prBtnCancel},
        {pdYesNo, Qt::Key_F12, true, prBtnOk},         {pdYesNo, Qt::Key_Escape, true, prBtnCancel},
        {pdContinue, Qt::Key_F10, true, prBtnOption},  {pdYesNoCancel, Qt::Key_F10, true, prBtnOption},
        {pdPayMode, Qt::Key_F10, true, prBtnOption},   {pdPayMode, Qt::Key_F12, true, prBtnOk},
        {pdSigFail, Qt::Key_F10, false, prBtnCancel},  {pdSigFail, Qt::Key_F12, true, prBtnOk},
    };
    TfrmDialog dlg;
    for (const Case &c : cases) {
        dlg.SetDialogTyp(c.type);
        bool accepted = false;
        const ModalRun run = ShowWith(dlg, QStringLiteral("Text"), [&] { accepted = SendKey(&dlg, c.key); });
        // F10 and F12 count as consumed even where their button is hidden, for example F10 with
        // pdYesNo.
        EXPECT_TRUE(accepted) << "key " << c.key << " is consumed in type " << int(c.type);
        EXPECT_EQ(run.stillOpen, !c.closes) << "key " << c.key << " type " << int(c.type);
        EXPECT_EQ(dlg.BtnResult(), c.result) << "key " << c.key << " type " << int(c.type);
    }
    // Other keys pass on.
    dlg.SetDialogTyp(pdOKCancel);
    // Starts as true so that the check below fails if the action never ran; the loop above starts
    // with false for the same reason.
    bool accepted = true;
    ShowWith(dlg, QStringLiteral("Text"), [&] { accepted = SendKey(&dlg, Qt::Key_A); });
    EXPECT_FALSE(accepted);
}

TEST(MessageDialog, WindowCloseCountsAsCancelEvenAfterAnEarlierOk)
{
    TfrmDialog dlg;
    dlg.SetDialogTyp(pdYesNo);
    ShowWith(dlg, QStringLiteral("Erste Frage"), [&] { dlg.btnOk->click(); });
    // Makes sure that an OK is really stored. Without it, the prBtnCancel expected after the
    // second question would prove nothing about stale results.
    ASSERT_EQ(dlg.BtnResult(), prBtnOk);

    dlg.SetDialogTyp(pdYesNo);
    const ModalRun run = ShowWith(dlg, QStringLiteral("Zweite Frage"), [&] { dlg.close(); });
    EXPECT_FALSE(run.stillOpen);
    EXPECT_EQ(dlg.BtnResult(), prBtnCancel);
    EXPECT_EQ(run.modalResult, QDialog::Rejected);
    EXPECT_EQ(dlg.DialogTyp(), pdOK);

    // A question ended from outside, without any of its buttons (the window hidden at logout), is no OK either.
    dlg.SetDialogTyp(pdYesNo);
    ShowWith(dlg, QStringLiteral("Dritte Frage"), [&] { dlg.btnOk->click(); });
    ASSERT_EQ(dlg.BtnResult(), prBtnOk);
    dlg.SetDialogTyp(pdYesNo);
    // hide() sends no close event and clicks no button, so the cancel result cannot come from
    // either of those paths.
    const ModalRun hidden = ShowWith(dlg, QStringLiteral("Vierte Frage"), [&] { dlg.hide(); });
    EXPECT_FALSE(hidden.stillOpen);
    EXPECT_EQ(dlg.BtnResult(), prBtnCancel);
    EXPECT_EQ(hidden.modalResult, QDialog::Rejected);
}

TEST(MessageDialog, TextIsWrappedCentredWithItsLineBreaks)
{
    TfrmDialog dlg;
    dlg.SetErrorTyp(peWarning);
    const QString text =
        QStringLiteral("Es befinden sich noch Positionen im aktuellen Bon!\r\n\r\nSie können das Programm "
                       "erst beenden, wenn Sie:\r\n1. den Bon parken oder\r\n2. den Bon fertigstellen "
                       "oder\r\n3. den Bon stornieren.");
    ShowWith(dlg, text, [&] { SaveShot(dlg, QStringLiteral("dialog-long-text")); });
    const QString markup = dlg.InfoMarkup();
    EXPECT_TRUE(markup.startsWith(QStringLiteral("<FONT  size=\"10\"><P align=\"center\">")));
    EXPECT_TRUE(markup.endsWith(QStringLiteral("</P></FONT>")));
    // The blank line counts too: two breaks after "Bon!", then one before each of the three
    // numbered points, which makes five.
    EXPECT_EQ(markup.count(QStringLiteral("<br>")), 5);
    EXPECT_FALSE(markup.contains(u'\r'));
    EXPECT_GE(dlg.height(), 214);

    // A text longer than the designed height: the dialog grows so that nothing is cut off.
    const QString invoice = QStringLiteral(
        "Die Rechnung / Gutschrift RE-2024-000815 wurde nicht gefunden.\r\nStellen Sie sicher, dass die Rechnung / "
        "Gutschrift als \"nicht bezahlt\" im Journal zu finden ist.\r\nRechnungen / Gutschriften (MwSt-Frei oder mit "
        "abweichender MwSt.) können über die Kasse nicht verbucht werden!");
    int shownHeight = 0;
    int textHeight = 0;
    int neededHeight = 0;
    // The sizes are taken while the dialog is shown and its layout is in effect. heightForWidth
    // gives the height the wrapped text needs at the label's actual width.
    ShowWith(dlg, invoice, [&] {
        shownHeight = dlg.height();
        textHeight = dlg.InfoText->height();
        neededHeight = dlg.InfoText->heightForWidth(dlg.InfoText->width());
        SaveShot(dlg, QStringLiteral("dialog-grown"));
    });
    EXPECT_GT(shownHeight, 214);
    EXPECT_GE(textHeight, neededHeight);
    // Growth goes into the height only; the width stays fixed.
    EXPECT_EQ(dlg.width(), 400);

    // Two lines split by CR LF stay two lines.
    ShowWith(dlg, QStringLiteral("Zeile eins\r\nZeile zwei"), [] {});
    // CR LF becomes a single <br> and the line feed stays behind it. Were CR and LF each turned
    // into a break, a blank line would appear between the two.
    EXPECT_TRUE(dlg.InfoMarkup().contains(QStringLiteral("Zeile eins<br>\nZeile zwei")));
    // The same dialog had grown for the invoice text, so this also checks that a short text brings
    // it back to 214.
    EXPECT_EQ(dlg.height(), 214);

    // Escaped data cannot change the markup.
    dlg.SetErrorTyp(peError);
    // Show takes its text as markup, so only the data part goes through VexaHtmlEscape while the
    // <br> in front stays a tag. The expected &lt;b&gt; also shows that Show does not escape a
    // second time, which would give &amp;lt;.
    ShowWith(dlg,
             QStringLiteral("Fehler beim Buchen des Bons:<br>") +
                 VexaHtmlEscape(QStringLiteral("Duplicate entry '<b>7</b>' for key")),
             [&] { SaveShot(dlg, QStringLiteral("dialog-error-escaped")); });
    EXPECT_TRUE(dlg.InfoMarkup().contains(QStringLiteral("&lt;b&gt;7&lt;/b&gt;")));
}
