// The question for the reason of an abort.
#include "sales/dialogrun.h"

#include "ui/dialoginputform.h"

using namespace Qt::StringLiterals;

namespace kivo {

QString AskAbortReason(QWidget *Parent, const std::function<bool(QString &Reason)> &Ask)
{
    QString reason;
    bool ok = false;
    if (Ask) {
        ok = Ask(reason);
    } else {
        TfrmInputDialog input(Parent);
        input.SetEditText(QString());
        input.SetUseTouchscreen(false);
        input.SetHeadText(u"Stornierungsgrund"_s);
        input.SetLabelText(u"Geben Sie den Stornierungsgrund an:"_s);
        input.SetDialogTyp(piCaption);
        ok = input.exec() == QDialog::Accepted;
        reason = input.EditText();
    }
    if (!ok || reason.trimmed().isEmpty())
        reason = u"Belegabbruch"_s;
    return reason;
}

} // namespace kivo
