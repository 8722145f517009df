/*
 * Ties a button to one action on a dataset. Each notice of the dataset recomputes whether the
 * action is possible and enables or disables the button; a click tests the same condition again
 * and then runs the action. Database and standard exceptions end here as a log entry and a
 * message, so they do not travel on into Qt's event handling. The two button classes only hold
 * such a link and set their look and caption.
 */
#include "ui/vexadbbuttons.h"

#include "core/texts/plainmessage.h"
#include "platform/db/dberror.h"
#include "ui/uilog.h"

#include <exception>

namespace kivo {

TVEXADBButtonLink::TVEXADBButtonLink(QAbstractButton *button) : FButton(button)
{
    FLink.SetOnChange([this] { UpdateEnabled(); });
    // The button is also the context of the connection, and the lambda uses this link, so the link
    // has to live as long as the button can be clicked. The button classes hold it as a member.
    QObject::connect(button, &QAbstractButton::clicked, button, [this] { Run(); });
}

void TVEXADBButtonLink::SetButtonType(TVEXADBButtonType type)
{
    FType = type;
    UpdateEnabled();
}

bool TVEXADBButtonLink::CanRun() const
{
    using T = TVEXADBButtonType;
    // Tested before the dataset, because a custom button needs none.
    if (FType == T::dbCustom)
        return true;
    if (!FLink.Active())
        return false;
    const db::DataSet &ds = *FLink.DataSet();
    const bool editing = FLink.Editing();
    switch (FType) {
    case T::dbCustom:
        return true;
    case T::dbFirst:
    case T::dbPrior:
        return !ds.Bof();
    case T::dbNext:
    case T::dbLast:
        return !ds.Eof();
    case T::dbInsert:
    case T::dbAppend:
        return !ds.ReadOnly() && !editing;
    case T::dbEdit:
        return !ds.ReadOnly() && !editing && !ds.IsEmpty();
    case T::dbPost:
    case T::dbCancel:
        return editing;
    case T::dbDelete:
        // Unlike insert and edit, delete stays possible while a row is being edited.
        return !ds.ReadOnly() && !ds.IsEmpty();
    case T::dbRefresh:
        return !editing;
    }
    return false;
}

bool TVEXADBButtonLink::Run()
{
    using T = TVEXADBButtonType;
    // CanRun is true for a custom button, so the type needs its own test here.
    if (FType == T::dbCustom || !CanRun())
        return false;
    db::DataSet &ds = *FLink.DataSet();
    // The moves, Cancel and Refresh report no result and count as done unless they throw; the
    // other actions overwrite this with their own answer.
    bool done = true;
    try {
        switch (FType) {
        case T::dbCustom:
            return false;
        case T::dbFirst:
            ds.First();
            break;
        case T::dbPrior:
            ds.Prior();
            break;
        case T::dbNext:
            ds.Next();
            break;
        case T::dbLast:
            ds.Last();
            break;
        case T::dbInsert:
            done = ds.Insert();
            break;
        case T::dbAppend:
            done = ds.Append();
            break;
        case T::dbEdit:
            done = ds.Edit();
            break;
        case T::dbPost:
            done = ds.Post();
            break;
        case T::dbCancel:
            ds.Cancel();
            break;
        case T::dbDelete:
            done = ds.Delete();
            break;
        case T::dbRefresh:
            ds.Refresh();
            break;
        }
    } catch (const db::DbError &e) {
        // The statement goes to the log only; the user sees just the message.
        qCWarning(lcUi) << "data button" << FButton->objectName() << "failed:" << e.message() << e.statement();
        ShowPlainMessage(e.message());
        done = false;
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        qCWarning(lcUi) << "data button" << FButton->objectName() << "failed:" << text;
        ShowPlainMessage(text);
        done = false;
    }
    UpdateEnabled(); // an operation stopped by a handler sends no notice
    return done;
}

void TVEXADBButtonLink::UpdateEnabled()
{
    // The enabled state of a custom button belongs to its form and is left alone.
    if (FType != TVEXADBButtonType::dbCustom)
        FButton->setEnabled(CanRun());
}

// ---------------------------------------------------------------------------------------------------------------

TVEXAButtonAppearance TVEXADBButton::DBAppearance()
{
    TVEXAButtonAppearance a = TVEXAButton::StandardAppearance();
    constexpr TColor start = 0xFDF7EC;
    constexpr TColor hot = 0xFDD5AB;
    a.Hot = {start, hot, hot, hot};
    a.Down = {start, hot, hot, hot};
    return a;
}

TVEXADBButton::TVEXADBButton(QWidget *parent) : TVEXAGlowButton(parent)
{
    SetAppearance(DBAppearance());
}

TVEXADBButton::TVEXADBButton(const QString &caption, QWidget *parent) : TVEXADBButton(parent)
{
    setText(caption);
}

// ---------------------------------------------------------------------------------------------------------------

TVEXADBToolbutton::TVEXADBToolbutton(QWidget *parent) : TVEXAToolbutton(parent) {}

TVEXADBToolbutton::TVEXADBToolbutton(const QString &caption, QWidget *parent) : TVEXADBToolbutton(parent)
{
    setText(caption);
}

} // namespace kivo
