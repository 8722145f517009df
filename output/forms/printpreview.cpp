/*
 * Builds a modal-capable dialog that shows receipt text in a read-only memo with equally wide
 * characters. The constructor creates the widgets and then calls FormCreate, which picks one font
 * for both the memo and the font dialog. Text arrives through either SetReceiptString overload;
 * the byte version decodes and hands on to the string version, which stores the original and
 * displays a copy with plain line feeds. Escape and the close button both end in close().
 */
#include "output/forms/printpreview.h"

#include "platform/rtl/cp1252.h"
#include "ui/vexabutton.h"
#include "ui/vexapanels.h"

#include <QFontDatabase>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace kivo {

TfrmPrintPreview::TfrmPrintPreview(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPrintPreview"));
    setWindowTitle(QStringLiteral("Bon Druckvorschau"));
    resize(480, 640);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The widgets get this dialog as parent, so Qt deletes them together with it.
    pnlMain = new TVEXAInfoPanel(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    pnlMain->SetHeadline(QStringLiteral("Druckvorschau"));
    pnlMain->SetCaptionText(QStringLiteral("<b><font size=\"14\">Druckvorschau</font></b><br>"));
    pnlMain->setFixedHeight(60);
    layout->addWidget(pnlMain);

    memo = new QPlainTextEdit(this);
    memo->setObjectName(QStringLiteral("memo"));
    memo->setReadOnly(true);
    // Without wrapping, a long receipt line scrolls sideways instead of breaking, so the columns
    // keep their places.
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(memo, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 8, 8, 8);
    btnSelectFont = new TVEXAGlowButton(QStringLiteral("Schriftart"), this);
    btnSelectFont->setObjectName(QStringLiteral("btnSelectFont"));
    btnClose = new TVEXAGlowButton(QStringLiteral("Schließen"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnSelectFont);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    FontDialog = new QFontDialog(this);
    FontDialog->setObjectName(QStringLiteral("FontDialog"));

    connect(btnClose, &QPushButton::clicked, this, &TfrmPrintPreview::btnCloseClick);
    connect(btnSelectFont, &QPushButton::clicked, this, &TfrmPrintPreview::btnSelectFontClick);
    // Has to come last: FormCreate dereferences both memo and FontDialog.
    FormCreate();
}

void TfrmPrintPreview::FormCreate()
{
    QFont f(QStringLiteral("Courier New"), 10);
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    // Without Courier New the system's fixed-pitch font stands in, else the first fixed-pitch family installed:
    // receipt columns only line up in a font whose characters are all equally wide.
    if (!QFontInfo(f).fixedPitch()) {
        f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The system font brings its own size, so it is set to the same 10 points as the first
        // choice.
        f.setPointSize(10);
    }
    if (!QFontInfo(f).fixedPitch()) {
        const QStringList families = QFontDatabase::families();
        for (const QString &family : families) {
            if (!QFontDatabase::isFixedPitch(family))
                continue;
            QFont candidate(family, 10);
            // QFontInfo describes the font that Qt really matched, so a family that resolves to a
            // proportional font is passed over.
            if (QFontInfo(candidate).fixedPitch()) {
                f = candidate;
                break;
            }
        }
    }
    memo->setFont(f);
    FontDialog->setCurrentFont(f);
}

void TfrmPrintPreview::SetReceiptString(const QString &Value)
{
    // The stored text keeps its CR LF pairs; only the copy for the memo is changed, so
    // ReceiptString() returns exactly what was set.
    FReceiptString = Value;
    QString text = Value;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    memo->setPlainText(text);
}

void TfrmPrintPreview::SetReceiptString(const QByteArray &Value)
{
    SetReceiptString(rtl::Cp1252Decode(Value));
}

void TfrmPrintPreview::FormKeyPress(char Key)
{
    if (Key == 27)
        close();
}

void TfrmPrintPreview::btnCloseClick()
{
    close();
}

void TfrmPrintPreview::btnSelectFontClick()
{
    // The dialog starts from the font now in the memo; cancelling leaves that font as it is.
    FontDialog->setCurrentFont(memo->font());
    if (FontDialog->exec() == QDialog::Accepted)
        memo->setFont(FontDialog->selectedFont());
}

void TfrmPrintPreview::keyPressEvent(QKeyEvent *event)
{
    // Escape takes the FormKeyPress path with character code 27 and goes no further; other keys
    // keep QDialog's handling.
    if (event->key() == Qt::Key_Escape) {
        FormKeyPress(27);
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace kivo
