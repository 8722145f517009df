// The data-aware controls over the data layer's datasets: the bound text, the data buttons and the edit field
// with a button, as they follow a dataset through opening, scrolling, editing, posting and its destruction.
#include "core/texts/plainmessage.h"
#include "platform/db/dberror.h"
#include "platform/db/memtable.h"
#include "ui/vexadbbuttons.h"
#include "ui/vexadbeditbutton.h"
#include "ui/vexadbtext.h"
#include "ui/vexaimagelist.h"
#include "ui/vexapanels.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace kivo;
using db::FieldType;
using db::MemTable;

// GoogleTest finds PrintTo by argument-dependent lookup, so the overload must sit in the namespace
// that holds QString. The two Qt macros open and close that namespace when Qt is built with one
// and expand to nothing otherwise.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Receipts with a name and a total: "Barverkauf" 1234,5 and "Müller" 20.
std::unique_ptr<MemTable> Receipts()
{
    // The order is fields first, then CreateDataSet, then rows. Each row is filled between Append
    // and Post, so both are stored records by the time the table is handed out.
    auto t = std::make_unique<MemTable>();
    t->AddFieldDef(QStringLiteral("KUN_NAME1"), FieldType::String, 40);
    t->AddFieldDef(QStringLiteral("BSUMME"), FieldType::Float);
    t->CreateDataSet();
    const std::pair<const char *, double> rows[] = {{"Barverkauf", 1234.5}, {"Müller", 20}};
    for (const auto &[name, sum] : rows) {
        t->Append();
        // fromUtf8 matters for "Müller": read as Latin-1, the two bytes of the ü would become two
        // characters.
        t->FieldByName(QStringLiteral("KUN_NAME1")).SetAsString(QString::fromUtf8(name));
        t->FieldByName(QStringLiteral("BSUMME")).SetAsFloat(sum);
        t->Post();
    }
    // Filling leaves the cursor behind on an added row. First puts it on "Barverkauf", and the
    // tests count from there: one Next leads to "Müller", which is also the last row.
    t->First();
    // The mask belongs to the field, not to a row or a control, so whatever shows BSUMME as
    // display text gets it: 1234.5 becomes 1.234,50 and 20 becomes 20,00.
    t->FieldByName(QStringLiteral("BSUMME")).SetDisplayFormat(QStringLiteral(",#0.00"));
    return t;
}

// Collects the plain messages shown while it lives.
struct Messages
{
    // Declared before previous, so the list already exists when the constructor installs a handler
    // that writes to it.
    QStringList texts;
    PlainMessageHandler previous;
    // SetPlainMessageHandler returns the handler it replaces, and previous keeps that for the
    // destructor. The lambda holds this, so the old handler has to be back in place before the
    // object is gone.
    Messages() : previous(SetPlainMessageHandler([this](const QString &t) { texts << t; })) {}
    ~Messages() { SetPlainMessageHandler(previous); }
};

void SaveShot(QWidget &w, const QString &name)
{
    // Creates the folder with its parents, and does nothing when it is already there. The result
    // of the save is not checked, so a picture that cannot be written does not fail the test.
    QDir().mkpath(QStringLiteral("/tmp/kivo-shots"));
    w.grab().save(QStringLiteral("/tmp/kivo-shots/%1.png").arg(name));
}

} // namespace

TEST(VexaFieldDisplayText, FormatsByTypeAndDisplayFormat)
{
    // format is the display mask, empty when the field has none; shown is the text expected for
    // the value under that mask.
    struct Case
    {
        FieldType type;
        QVariant value;
        const char *format;
        const char *shown;
    };
    // Expected texts are in German form: comma for decimals, dot for thousands, day before month.
    // Under "0.00" the value -0.001 rounds to zero and loses its minus sign. In the date mask mm
    // gives the month (03) and nn the minutes (30). A null value stays empty even with a numeric
    // mask.
    const Case cases[] = {
        {FieldType::Float, 1234.5, ",#0.00", "1.234,50"},
        {FieldType::Float, 1234.5, "", "1234,5"},
        {FieldType::Float, -0.001, "0.00", "0,00"},
        {FieldType::Integer, 7, "000", "007"},
        {FieldType::Integer, 7, "", "7"},
        {FieldType::Date, QDate(2024, 3, 5), "", "05.03.2024"},
        {FieldType::DateTime, QDateTime(QDate(2024, 3, 5), QTime(14, 30)), "dd.mm.yy hh:nn", "05.03.24 14:30"},
        {FieldType::Boolean, true, "", "True"},
        {FieldType::String, QStringLiteral("Kasse 1"), "0.00", "Kasse 1"}, // a mask means nothing to text
        {FieldType::Float, QVariant(), ",#0.00", ""},
    };
    for (const Case &c : cases) {
        // A new table for each case, because the type under test is fixed in the field definition.
        MemTable t;
        t.AddFieldDef(QStringLiteral("F"), c.type);
        t.CreateDataSet();
        t.Append();
        t.FieldByName(QStringLiteral("F")).SetValue(c.value);
        t.Post();
        db::Field &f = t.FieldByName(QStringLiteral("F"));
        f.SetDisplayFormat(QString::fromLatin1(c.format));
        // The streamed value tells which case of the loop failed.
        EXPECT_EQ(FieldDisplayText(f), QString::fromUtf8(c.shown)) << c.value.toString().toStdString();
    }
}

TEST(VexaDBText, FollowsTheCurrentRowThroughScrollingEditingAndPosting)
{
    auto t = Receipts();
    TVEXADBText text;
    // An unbound control shows its object name followed by "NotAssigned", so the name has to be
    // set before the first check.
    text.setObjectName(QStringLiteral("dbtTotal"));
    text.SetDataField(QStringLiteral("BSUMME"));
    EXPECT_EQ(text.text(), QStringLiteral("dbtTotalNotAssigned")); // a field name alone binds nothing
    // The dataset is already open and on its first row, so binding alone must fill the text; no
    // later notice from the dataset is needed.
    text.SetDataSource(t.get());
    EXPECT_EQ(text.DataSource(), t.get());
    EXPECT_EQ(text.text(), QStringLiteral("1.234,50"));

    t->Next();
    EXPECT_EQ(text.text(), QStringLiteral("20,00"));
    // The edited row shows while it is edited, and the stored one again after Cancel.
    t->Edit();
    // Nothing is posted here: the control has to react to the change of the field itself, still
    // through the field's mask (25 shows as 25,00).
    t->FieldByName(QStringLiteral("BSUMME")).SetAsFloat(25);
    EXPECT_EQ(text.text(), QStringLiteral("25,00"));
    t->Cancel();
    EXPECT_EQ(text.text(), QStringLiteral("20,00"));
    // A new row starts empty; posting it keeps its value.
    t->Append();
    EXPECT_EQ(text.text(), QString());
    t->FieldByName(QStringLiteral("BSUMME")).SetAsFloat(7.5);
    t->Post();
    EXPECT_EQ(text.text(), QStringLiteral("7,50"));

    // Nothing follows while controls are disabled; enabling them catches up.
    t->DisableControls();
    // The cursor does move to "Barverkauf" here, but the control keeps the 7,50 of the posted row
    // until EnableControls.
    t->First();
    EXPECT_EQ(text.text(), QStringLiteral("7,50"));
    t->EnableControls();
    EXPECT_EQ(text.text(), QStringLiteral("1.234,50"));

    // Another field of the same row, a missing field, a closed dataset.
    text.SetDataField(QStringLiteral("KUN_NAME1"));
    EXPECT_EQ(text.text(), QStringLiteral("Barverkauf"));
    text.SetDataField(QStringLiteral("GIBTESNICHT"));
    // Empty, not "dbtTotalNotAssigned": with a dataset set, an unknown field or a closed dataset
    // shows nothing. The placeholder returns only when the source is taken away.
    EXPECT_EQ(text.text(), QString());
    text.SetDataField(QStringLiteral("KUN_NAME1"));
    t->Close();
    EXPECT_EQ(text.text(), QString());
    text.SetDataSource(nullptr);
    EXPECT_EQ(text.text(), QStringLiteral("dbtTotalNotAssigned"));
}

TEST(VexaDBText, CalculatedFieldFollowsTheFieldsItIsComputedFrom)
{
    MemTable t;
    t.AddFieldDef(QStringLiteral("MENGE"), FieldType::Float);
    t.AddFieldDef(QStringLiteral("EPREIS"), FieldType::Float);
    t.AddCalculatedField(QStringLiteral("GPREIS"), FieldType::Float);
    // The handler computes GPREIS from the row of the dataset it is given. The test never calls
    // it; the dataset has to run it when MENGE or EPREIS changes.
    t.OnCalcFields = [](db::DataSet &ds) {
        ds.FieldByName(QStringLiteral("GPREIS"))
            .SetAsFloat(ds.FieldByName(QStringLiteral("MENGE")).AsFloat() *
                        ds.FieldByName(QStringLiteral("EPREIS")).AsFloat());
    };
    t.CreateDataSet();
    TVEXADBText text;
    text.SetDataSource(&t);
    text.SetDataField(QStringLiteral("GPREIS"));
    t.Append();
    t.FieldByName(QStringLiteral("MENGE")).SetAsFloat(3);
    t.FieldByName(QStringLiteral("EPREIS")).SetAsFloat(1.5);
    // 3 * 1.5 = 4.5, shown as "4,5" because GPREIS has no display format. The check comes before
    // any Post, so the total must already be right while the row is being entered.
    EXPECT_EQ(text.text(), QStringLiteral("4,5"));
}

TEST(VexaDBText, DatasetFreedBeforeTheControlsUnbindsThem)
{
    // A form frees its queries before its child controls; the controls must not reach the freed dataset.
    auto t = Receipts();
    TVEXADBText text;
    text.setObjectName(QStringLiteral("dbtName"));
    text.SetDataSource(t.get());
    text.SetDataField(QStringLiteral("KUN_NAME1"));
    TVEXADBToolbutton next;
    next.SetDataSource(t.get());
    // Here the type is set after the source, in the enabling test before it. Both orders have to
    // leave the button in the right state.
    next.SetDBButtonType(TVEXADBButtonType::dbNext);
    TVEXADBEditButton edit;
    edit.SetDataSource(t.get());
    edit.SetDataField(QStringLiteral("KUN_NAME1"));
    // On the first of two rows there is a next one, so the button is on. This gives the check for
    // a disabled button after the reset its meaning.
    EXPECT_TRUE(next.isEnabled());
    // Destroys the dataset while all three controls are still alive and bound to it. Each must
    // then report a null source and fall back to its unbound state: placeholder text, disabled
    // button, read-only field.
    t.reset();
    EXPECT_EQ(text.DataSource(), nullptr);
    EXPECT_EQ(text.text(), QStringLiteral("dbtNameNotAssigned"));
    EXPECT_EQ(next.DataSource(), nullptr);
    EXPECT_FALSE(next.isEnabled());
    EXPECT_EQ(edit.DataSource(), nullptr);
    EXPECT_TRUE(edit.isReadOnly());
    next.click(); // nothing to run on
}

TEST(VexaDBButtons, EnableThemselvesByTheStateOfTheDataset)
{
    using T = TVEXADBButtonType;
    // A std::map iterates in the order of its keys, here the numeric order of the enum. The names
    // in the expected strings below must follow that order, not the order in which a form might
    // place the buttons.
    const std::map<T, const char *> names = {
        {T::dbFirst, "first"},   {T::dbPrior, "prior"},   {T::dbNext, "next"},       {T::dbLast, "last"},
        {T::dbInsert, "insert"}, {T::dbAppend, "append"}, {T::dbEdit, "edit"},       {T::dbPost, "post"},
        {T::dbCancel, "cancel"}, {T::dbDelete, "delete"}, {T::dbRefresh, "refresh"},
    };
    auto t = Receipts();
    std::map<T, std::unique_ptr<TVEXADBToolbutton>> buttons;
    for (const auto &[type, name] : names) {
        auto b = std::make_unique<TVEXADBToolbutton>(QString::fromLatin1(name));
        b->SetDBButtonType(type);
        b->SetDataSource(t.get());
        buttons[type] = std::move(b);
    }
    // Joins the captions of the enabled buttons, so that one string comparison checks all eleven
    // buttons, including those that must be off.
    auto enabled = [&] {
        QStringList on;
        for (const auto &[type, b] : buttons)
            if (b->isEnabled())
                on << b->text();
        return on.join(u' ');
    };
    EXPECT_EQ(enabled(), QStringLiteral("next last insert append edit delete refresh")); // on the first row
    t->Last();
    // Insert, append, edit and delete do not depend on the position, only the four moves do: on
    // the last row next and last go off, and first and prior come on.
    EXPECT_EQ(enabled(), QStringLiteral("first prior insert append edit delete refresh"));
    t->Edit();
    // While a row is being edited, post and cancel come on and insert, append, edit and refresh go
    // off. First and prior stay on because the cursor is still on the last row.
    EXPECT_EQ(enabled(), QStringLiteral("first prior post cancel delete"));
    t->Cancel();
    t->SetReadOnly(true);
    t->Refresh(); // a notice, as any reopening gives one; the cursor may then move either way
    EXPECT_EQ(enabled(), QStringLiteral("first prior next last refresh"));
    t->SetReadOnly(false);
    t->Close();
    EXPECT_EQ(enabled(), QString());
    t->Open();
    // With no rows there is nothing to move to, edit or delete, so only the actions that work
    // without a current row remain.
    EXPECT_EQ(enabled(), QStringLiteral("insert append refresh")); // MemTable reopens empty

    // A custom button is the form's: its enabled state is never touched.
    TVEXADBButton custom(QStringLiteral("Journal"));
    custom.setEnabled(false);
    custom.SetDataSource(t.get());
    // Append changes the state of the dataset, which makes the typed buttons above set themselves
    // anew; the custom one has to stay as the form left it.
    t->Append();
    EXPECT_FALSE(custom.isEnabled());
}

TEST(VexaDBButtons, ClicksRunTheirActionAndAFailedPostIsShownNotLost)
{
    auto t = Receipts();
    TVEXADBToolbutton next(QStringLiteral("Weiter")), append(QStringLiteral("Neu")), post(QStringLiteral("Speichern")),
        cancel(QStringLiteral("Abbrechen")), del(QStringLiteral("Löschen"));
    const std::pair<TVEXADBToolbutton *, TVEXADBButtonType> bind[] = {
        {&next, TVEXADBButtonType::dbNext},  {&append, TVEXADBButtonType::dbAppend},
        {&post, TVEXADBButtonType::dbPost},  {&cancel, TVEXADBButtonType::dbCancel},
        {&del, TVEXADBButtonType::dbDelete},
    };
    for (const auto &[b, type] : bind) {
        b->SetDataSource(t.get());
        b->SetDBButtonType(type);
    }
    next.click();
    // RecNo counts from 1, so one step from the first row gives 2.
    EXPECT_EQ(t->RecNo(), 2);
    append.click();
    EXPECT_EQ(t->State(), db::DataSetState::Insert);
    EXPECT_TRUE(post.isEnabled());
    cancel.click();
    EXPECT_EQ(t->State(), db::DataSetState::Browse);
    // Cancelling an append drops the new row, so the count is back at the two receipts.
    EXPECT_EQ(t->RecordCount(), 2);

    // The row cannot be written: the message is shown, the row stays in edit with what was typed.
    Messages shown;
    // Throwing here stops the post before the row is stored. The button has to catch the DbError
    // inside its click and pass the text to the plain message handler, which the Messages object
    // above has taken over.
    t->BeforePost = [](db::DataSet &ds) {
        if (ds.FieldByName(QStringLiteral("KUN_NAME1")).AsString().isEmpty())
            throw db::DbError(QStringLiteral("Der Kundenname fehlt."));
    };
    append.click();
    t->FieldByName(QStringLiteral("BSUMME")).SetAsFloat(3);
    post.click();
    EXPECT_EQ(shown.texts, QStringList{QStringLiteral("Der Kundenname fehlt.")});
    EXPECT_EQ(t->State(), db::DataSetState::Insert);
    EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("BSUMME")).AsFloat(), 3);
    EXPECT_TRUE(post.isEnabled());
    // The same hook stays in place. Once the name is filled it lets the row through, so a second
    // click on the same button is enough.
    t->FieldByName(QStringLiteral("KUN_NAME1")).SetAsString(QStringLiteral("Schmidt"));
    post.click();
    EXPECT_EQ(t->State(), db::DataSetState::Browse);
    EXPECT_EQ(t->RecordCount(), 3);

    del.click();
    // The delete runs inside the click and asks nothing, so the count has already gone from 3 to
    // 2.
    EXPECT_EQ(t->RecordCount(), 2);
}

TEST(VexaDBButtons, DataToolButtonsKeepTheirCaptionsOnASmallPanel)
{
    TVEXAPanel panel;
    auto *plain = new TVEXAToolbutton(QStringLiteral("Drucken"));
    auto *data = new TVEXADBToolbutton(QStringLiteral("Weiter"));
    panel.AddButton(plain);
    panel.AddButton(data);
    panel.SetSmallHeight(true);
    // The plain button is the counter-check: it proves that the small height does hide captions,
    // so the data button's caption is really kept.
    EXPECT_FALSE(plain->ShowCaption());
    EXPECT_TRUE(data->ShowCaption());
}

TEST(VexaDBButtons, DataButtonStartsItsHotFaceLighter)
{
    TVEXADBButton b;
    // Read right after construction, with no dataset and no SetAppearance-like step in between, so
    // these are the colours a new data button starts with.
    EXPECT_EQ(b.Appearance().Hot.Color, 0xFDF7ECu);
    EXPECT_EQ(b.Appearance().Hot.ColorMirror, 0xFDD5ABu);
    EXPECT_EQ(b.Appearance().Normal.Color, 0xFBF7F3u);
}

TEST(VexaDBEditButton, TypedTextReachesTheFieldAtPostEvenWithoutLeavingTheField)
{
    auto t = Receipts();
    // Declared after the dataset, so the form and the controls its layout hands over to it are
    // destroyed while the dataset still exists.
    QWidget form;
    auto *lay = new QVBoxLayout(&form);
    auto *edit = new TVEXADBEditButton;
    edit->setObjectName(QStringLiteral("edTotal"));
    edit->SetDataSource(t.get());
    edit->SetDataField(QStringLiteral("BSUMME"));
    auto *post = new TVEXADBToolbutton(QStringLiteral("Speichern"));
    post->SetDataSource(t.get());
    post->SetDBButtonType(TVEXADBButtonType::dbPost);
    lay->addWidget(edit);
    lay->addWidget(post);
    EXPECT_EQ(edit->text(), QStringLiteral("1.234,50")); // display text while not focused
    form.resize(240, 80);
    form.show();
    form.activateWindow();
    // Keyboard focus needs an active window. Without it the focus steps below would fail for
    // reasons that have nothing to do with the control, hence the ASSERT.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->text(), QStringLiteral("1234,5")); // the plain value for editing
    // Selecting everything makes the typed keys replace "1234,5" and not add to it. The typing
    // itself puts the dataset into edit; no Edit call is needed.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("99,9"));
    EXPECT_EQ(t->State(), db::DataSetState::Edit);
    EXPECT_EQ(edit->text(), QStringLiteral("99,9"));
    EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("BSUMME")).AsFloat(), 1234.5); // not yet written
    SaveShot(form, QStringLiteral("dbeditbutton"));
    // With the focus still in the edit field there is no focus change to write the text. It has to
    // reach BSUMME as part of the post itself.
    QTest::mouseClick(post, Qt::LeftButton); // the tool button takes no focus
    EXPECT_EQ(t->State(), db::DataSetState::Browse);
    EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("BSUMME")).AsFloat(), 99.9);

    // A text the field cannot take stops the post; the text stays for correction, the old value is kept.
    Messages shown;
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("zwanzig"));
    QTest::mouseClick(post, Qt::LeftButton);
    // Only the number of messages is checked, not the wording.
    ASSERT_EQ(shown.texts.size(), 1);
    EXPECT_EQ(t->State(), db::DataSetState::Edit);
    EXPECT_EQ(edit->text(), QStringLiteral("zwanzig"));
    EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("BSUMME")).AsFloat(), 99.9);
    // Corrected and confirmed with Enter: the field has it at once, read with the decimal comma.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("1,250"));
    // Return writes the text to the field but does not post: "1,250" arrives as 1.25, not 1250,
    // and the row still needs the Post below.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("BSUMME")).AsFloat(), 1.25);
    t->Post();
    // Still the one message from "zwanzig", so the corrected value went through without another.
    EXPECT_EQ(shown.texts.size(), 1);

    // Moving on shows the next row; a read-only dataset makes a read-only field.
    t->Next();
    // The edit field still has the focus, so it shows the plain value "20" and not the display
    // text "20,00".
    EXPECT_EQ(edit->text(), QStringLiteral("20"));
    t->SetReadOnly(true);
    // As with the buttons, the refresh gives the notice on which the control looks at the
    // read-only state again.
    t->Refresh();
    EXPECT_TRUE(edit->isReadOnly());
}

TEST(VexaDBEditButton, ButtonPictureAndTransparentLook)
{
    TVEXAImageList images;
    QPixmap pm(16, 16);
    pm.fill(Qt::darkGreen);
    images.Add(QIcon(pm));
    TVEXADBEditButton edit;
    // Starts lower than a picture needs, so that the growth checked further down can be seen.
    edit.resize(120, 16);
    QSignalSpy clicks(&edit, &TVEXADBEditButton::OnClickBtn);
    // No dataset is bound here: OnClickBtn comes from the inner button alone.
    edit.Button()->click();
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(edit.Button()->text(), QStringLiteral("..."));

    edit.SetImages(&images);
    EXPECT_EQ(edit.height(), 16); // no picture until an index is set
    edit.SetImagesIndex(0);
    EXPECT_EQ(edit.Button()->ImageIndex(), 0);
    EXPECT_TRUE(edit.Button()->text().isEmpty());
    // With the 16-pixel picture the control raises its own height from 16 to at least 21, and the
    // picture takes the place of the "..." caption.
    EXPECT_GE(edit.height(), 21);

    // A copy by value, taken before the look changes, so it still holds the original colours for
    // the comparison at the end.
    const TVEXAButtonAppearance before = edit.Button()->Appearance();
    edit.SetButtonTransparent(true);
    // Taken from the control's own palette, so the check holds for any theme: fill and border
    // blend into the field, and only the hot and pressed faces stand out.
    const TColor base = FromQColor(edit.palette().color(QPalette::Base));
    EXPECT_EQ(edit.Button()->Appearance().Normal.Color, base);
    EXPECT_EQ(edit.Button()->Appearance().BorderColor, base);
    EXPECT_EQ(edit.Button()->Appearance().Hot.Color, 0xFDD5ABu);
    EXPECT_EQ(edit.Button()->Appearance().Down.Color, 0xFDD5ABu);
    edit.SetButtonTransparent(true); // twice keeps the first colours
    edit.SetButtonTransparent(false);
    // If the second switch-on had saved the colours again, it would have stored the transparent
    // ones, and the base colour would come back here.
    EXPECT_EQ(edit.Button()->Appearance().Normal.Color, before.Normal.Color);
    EXPECT_EQ(edit.Button()->Appearance().BorderColor, before.BorderColor);
    EXPECT_EQ(edit.Button()->Appearance().Hot.Color, before.Hot.Color);
}
