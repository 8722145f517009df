/*
 * Shows a small frameless message window while the calling code is busy. TWartenScope calls
 * ShowInfo on construction and closes the window on destruction; showEvent centres it, and
 * hideEvent clears the text for the next use.
 */
#include "ui/dialogwarten.h"

#include "ui/vexalabels.h"
#include "ui/vexapanels.h"
#include "ui/vexapictures.h"

#include <QHideEvent>
#include <QScreen>

namespace kivo {

TfrmWarten::TfrmWarten(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWarten"));
    setWindowTitle(QStringLiteral("Bitte Warten"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(293, 188);

    pnlMain = new TVEXAInfoPanel(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    pnlMain->setGeometry(0, 0, 293, 188);
    pnlMain->setFrameShape(QFrame::Box);
    pnlMain->SetHeadline(QStringLiteral("Bitte warten"));
    pnlMain->SetHeadtext(QStringLiteral("Dieses Fenster schließt sich von alleine"));
    pnlMain->SetHeaderPicture(VexaPicture(TVEXAPicture::Wait).pixmap(48, 48));

    lblInfo = new TVEXALabel(pnlMain);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->SetAlignment(Qt::AlignCenter);
    lblInfo->setWordWrap(true);
    QFont f = lblInfo->font();
    f.setPointSize(11);
    lblInfo->setFont(f);
    lblInfo->setGeometry(12, 72, 293 - 24, 188 - 84);
}

void TfrmWarten::ShowInfo(const QString &Text)
{
    lblInfo->SetCaption(Text);
    // Has to come before repaint, which does nothing for a hidden window.
    show();
    raise();
    // Paint now: the step that follows keeps the event loop busy.
    repaint();
}

void TfrmWarten::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred on the main window (the parent), else on the screen.
    const QRect area = parentWidget() ? parentWidget()->window()->frameGeometry()
                                      : (screen() ? screen()->availableGeometry() : QRect());
    // With the area centred at 960, 540 the 293 x 188 window moves to 814, 447. Without a valid
    // area it stays put.
    if (area.isValid())
        move(area.center() - rect().center());
}

void TfrmWarten::hideEvent(QHideEvent *event)
{
    // However the window goes (close, hide, done), the next caller starts with an empty info text.
    if (!event->spontaneous())
        FormClose();
    QDialog::hideEvent(event);
}

void TfrmWarten::FormClose()
{
    lblInfo->ValueReset();
}

// Parent matters only when no window is given. Scopes nested on the same window share it, so the
// end of the inner one already hides it.
TWartenScope::TWartenScope(TfrmWarten *Window, const QString &Text, QWidget *Parent)
{
    FWindow = Window;
    if (!FWindow) {
        FWindow = new TfrmWarten(Parent);
        FOwned = true;
    }
    FWindow->ShowInfo(Text);
}

TWartenScope::~TWartenScope()
{
    FWindow->close();
    // A window that was passed in stays with its owner and is only closed.
    if (FOwned)
        delete FWindow;
}

} // namespace kivo
