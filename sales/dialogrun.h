#pragma once
// What the till dialogs share around their modal loop: running it with a hook that sees the dialog while it
// shows (tests drive the dialogs from there), and the question for the reason of an abort.

#include <QDialog>
#include <QString>
#include <QTimer>

#include <functional>

namespace kivo {

// Runs Dialog modally; OnShown, when set, runs once the loop shows it. The modal result.
template <class TDialog> int RunModal(TDialog &Dialog, const std::function<void(TDialog &)> &OnShown)
{
    if (OnShown)
        QTimer::singleShot(0, &Dialog, [&Dialog, OnShown] {
            if (Dialog.isVisible())
                OnShown(Dialog);
        });
    return Dialog.exec();
}

// The reason of an abort ("Stornierungsgrund"); "Belegabbruch" when the cashier gives none or cancels.
// Ask, when set, stands in for the input dialog (false: cancelled).
QString AskAbortReason(QWidget *Parent, const std::function<bool(QString &Reason)> &Ask);

} // namespace kivo
