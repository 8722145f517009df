// The data module's message dialog as the non-visual code reaches it.
#include "core/forms/dialogadapters.h"
#include "ui/dialogform.h"
#include "ui/vexabutton.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Shows Content through the adapter and records the button set the dialog had while it was open.
TKIVOPosDialogType ShownWith(TMessageDialogAdapter &adapter, TfrmDialog &dlg, const QString &content)
{
    TKIVOPosDialogType seen = pdOKCancel;
    QTimer::singleShot(0, &dlg, [&] {
        seen = dlg.DialogTyp();
        dlg.btnCancel->click();
    });
    adapter.Show(content);
    return seen;
}

} // namespace

TEST(MessageDialogAdapter, AQuestionDoesNotLeaveItsButtonsToTheNextMessage)
{
    TfrmDialog dlg;
    TMessageDialogAdapter adapter(&dlg);
    adapter.SetErrorTyp(peQuestion);
    adapter.SetDialogTyp(pdYesNo);
    EXPECT_EQ(ShownWith(adapter, dlg, QStringLiteral("Bon parken?")), pdYesNo);
    // the next caller only sets the error type, as a plain message does
    adapter.SetErrorTyp(peInfo);
    EXPECT_EQ(ShownWith(adapter, dlg, QStringLiteral("Der Bon wurde geparkt.")), pdOK);
}
