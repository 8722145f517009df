/*
 * Couples a line edit to a dataset field in both directions. Notices of the link bring the field's
 * text into the edit, while typing sets FModified, puts the dataset into edit state and holds
 * those notices off until the text is written. Writing happens on Enter, on loss of focus or just
 * before a post, always through WriteField. FWriting shuts out the notices that the write itself
 * causes.
 */
#include "ui/vexadbeditbutton.h"

#include "core/texts/plainmessage.h"
#include "platform/db/dberror.h"
#include "platform/rtl/convert.h"
#include "ui/uilog.h"

#include <QFocusEvent>

namespace kivo {

namespace {
constexpr TColor kHot = 0xFDD5AB;
constexpr int kMinHeightWithGlyph = 21;
} // namespace

TVEXADBEditButton::TVEXADBEditButton(QWidget *parent) : QLineEdit(parent)
{
    FButton = new TVEXAGlowButton(this);
    FButton->SetAppearance(TVEXAButton::StandardAppearance());
    FButton->SetRounded(false);
    // A click on the button leaves the focus in the edit, so it does not trigger the write of
    // focusOutEvent. A handler of OnClickBtn that needs the typed text in the field calls
    // UpdateRecord first.
    FButton->setFocusPolicy(Qt::NoFocus);
    FButton->setCursor(Qt::ArrowCursor);
    FButton->setIconSize(QSize(16, 16));
    connect(FButton, &QAbstractButton::clicked, this, &TVEXADBEditButton::OnClickBtn);
    connect(this, &QLineEdit::textEdited, this, &TVEXADBEditButton::Edited);
    connect(this, &QLineEdit::returnPressed, this, &TVEXADBEditButton::UpdateRecord);
    FLink.SetOnChange([this] { DataChanged(); });
    FLink.SetOnUpdateRecord([this] {
        // An exception of WriteField is not caught here, since the throw is what stops the post.
        if (FModified)
            WriteField();
    });
    ApplyGlyph();
    PlaceButton();
    DataChanged();
}

TVEXADBEditButton::~TVEXADBEditButton() = default;

void TVEXADBEditButton::DataChanged()
{
    if (FWriting)
        return;
    // While the user types into the edited row, the text stays; Post, Cancel or a new row end that.
    if (FModified && FLink.Editing() && FLink.Field())
        return;
    FModified = false;
    const db::Field *field = FLink.Field();
    QString shown;
    if (field)
        shown = hasFocus() ? field->AsString() : FieldDisplayText(*field);
    // Setting an equal text would still move the cursor to the end and drop the undo history.
    if (text() != shown)
        setText(shown);
    setReadOnly(!FLink.CanModify());
}

void TVEXADBEditButton::Edited()
{
    if (!FLink.CanModify()) {
        DataChanged();
        return;
    }
    if (FLink.Editing()) {
        FModified = true;
        return;
    }
    // Marked first, so that the edit state's notice keeps what was typed.
    FModified = true;
    // Edit can refuse by returning false or by throwing. Both leave started false, and the typed
    // text is then replaced by the field's own.
    bool started = false;
    try {
        started = FLink.DataSet()->Edit();
    } catch (const db::DbError &e) {
        qCWarning(lcUi) << "edit field" << objectName() << "cannot edit:" << e.message();
        ShowPlainMessage(e.message());
    }
    if (!started) {
        FModified = false;
        DataChanged();
    }
}

void TVEXADBEditButton::WriteField()
{
    db::Field *field = FLink.Field();
    if (!field || !FModified)
        return;
    const QString typed = text();
    FWriting = true;
    try {
        // An empty edit means NULL for numbers and dates; a text field gets the empty string
        // instead.
        if (typed.isEmpty() && !db::isTextType(field->DataType())) {
            field->Clear();
        } else if (field->DataType() == db::FieldType::Float) {
            // Read in the program's format: "1,250" is one and a quarter, not a thousand and more.
            double value = 0;
            if (!rtl::TryStrToFloat(typed.trimmed(), value))
                throw db::DbError(
                    QStringLiteral("'%1' ist kein gültiger Gleitkommawert (%2)").arg(typed, field->FieldName()));
            field->SetAsFloat(value);
        } else {
            field->SetAsString(typed);
        }
    } catch (...) {
        // FModified stays true, so the refused text remains pending and is tried again at the next
        // Enter, focus loss or post.
        FWriting = false;
        throw;
    }
    FWriting = false;
    FModified = false;
}

bool TVEXADBEditButton::UpdateRecord()
{
    try {
        WriteField();
    } catch (const db::DbError &e) {
        qCWarning(lcUi) << "edit field" << objectName() << "refused its text:" << e.message();
        ShowPlainMessage(e.message());
        selectAll();
        return false;
    }
    DataChanged();
    return true;
}

void TVEXADBEditButton::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    DataChanged(); // the field's plain text for editing
}

void TVEXADBEditButton::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason)
        return; // a context menu of the field
    if (FModified && !UpdateRecord()) {
        // The text is still unwritten, so the focus comes back for its correction.
        setFocus(Qt::OtherFocusReason);
        return;
    }
    DataChanged(); // the display text again
}

void TVEXADBEditButton::SetImages(const TVEXAImageList *images)
{
    FImages = images;
    ApplyGlyph();
}

void TVEXADBEditButton::SetImagesIndex(int index)
{
    FImagesIndex = index;
    ApplyGlyph();
}

void TVEXADBEditButton::ApplyGlyph()
{
    const bool glyph = FImages && FImagesIndex >= 0;
    FButton->SetImages(glyph ? FImages : nullptr);
    FButton->SetImageIndex(glyph ? FImagesIndex : -1);
    FButton->setText(glyph ? QString() : QStringLiteral("..."));
    // The minimum height is only raised; taking the picture away does not lower it again.
    if (glyph && minimumHeight() < kMinHeightWithGlyph)
        setMinimumHeight(kMinHeightWithGlyph);
}

void TVEXADBEditButton::SetButtonTransparent(bool value)
{
    FButtonTransparent = value;
    TVEXAButtonAppearance a = FButton->Appearance();
    if (value) {
        // Colours are kept at the first switch only. A second call with true would otherwise store
        // the transparent colours as the ones to restore.
        if (!FKept)
            FKept = KeptColors{a.Normal, a.BorderColor, a.Hot, a.Down};
        const TColor base = FromQColor(palette().color(QPalette::Base));
        a.Normal = {base, base, base, base};
        a.BorderColor = base;
        a.Hot = {kHot, kHot, kHot, kHot};
        a.Down = {kHot, kHot, kHot, kHot};
    } else if (FKept) {
        a.Normal = FKept->Normal;
        a.BorderColor = FKept->Border;
        a.Hot = FKept->Hot;
        a.Down = FKept->Down;
        FKept.reset();
    }
    FButton->SetAppearance(a);
}

void TVEXADBEditButton::PlaceButton()
{
    const QRect r = rect();
    // An edit 100 wide and 24 high gives side 22: the button covers x 77 to 98 and y 1 to 22,
    // leaving one pixel free on three sides. The text margin of 23 keeps the text from running
    // under it.
    const int side = qMax(0, r.height() - 2);
    FButton->setGeometry(r.right() - side, 1, side, side);
    setTextMargins(0, 0, side + 1, 0);
}

void TVEXADBEditButton::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    PlaceButton();
}

} // namespace kivo
