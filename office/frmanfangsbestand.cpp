/*
 * Builds a modal dialog that proposes last year's end balance as the opening balance and closes
 * with a result code. Fill sets the texts and the amount, showing the dialog stores that amount in
 * FSaldo, and btnApplyClick compares the edited amount with it. Fill therefore has to run before
 * the dialog is shown, or the comparison uses an outdated amount. Button and F12 share the same
 * check.
 */
#include "office/frmanfangsbestand.h"

#include "core/idialogs.h"
#include "platform/rtl/floatformat.h"
#include "ui/vexaedit.h"
#include "ui/vexapanels.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kivo {

TfrmAnfangsbestand::TfrmAnfangsbestand(IKIVOMessageDialog *Messages, QWidget *Parent)
    : QDialog(Parent), FMessages(Messages)
{
    setObjectName(QStringLiteral("frmAnfangsbestand"));
    setWindowTitle(QStringLiteral("Anfangsbestand"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    pnlMain = new TVEXAInfoPanel(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    pnlMain->SetHeadline(QStringLiteral("Anfangsbestand erfassen"));
    // Only the headline strip of the panel is to be seen, so its height is cut to the header.
    pnlMain->setFixedHeight(pnlMain->HeaderHeight());
    layout->addWidget(pnlMain);

    auto *grid = new QGridLayout;
    const auto label = [this](const char *text) { return new QLabel(QString::fromUtf8(text), this); };
    Label3 = new QLabel(this);
    Label4 = new QLabel(this);
    Label4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label7 = new QLabel(this);
    Label6 = new QLabel(this);
    edAnfangsbestand = new TVEXAEdit(this);
    edAnfangsbestand->setObjectName(QStringLiteral("edAnfangsbestand"));
    edAnfangsbestand->SetEditType(TVEXAEditType::etFloat);
    // A balance may be negative. The two decimals set next match the whole cents compared in
    // btnApplyClick.
    edAnfangsbestand->SetSigned(true);
    edAnfangsbestand->SetPrecision(2);
    edAnfangsbestand->setAlignment(Qt::AlignRight);
    Label8 = new QLabel(this);
    BuchText = new QLineEdit(this);
    BuchText->setObjectName(QStringLiteral("BuchText"));
    grid->addWidget(label("Endbestand :"), 0, 0);
    grid->addWidget(Label3, 0, 1);
    grid->addWidget(Label4, 0, 2);
    grid->addWidget(Label7, 0, 3);
    grid->addWidget(label("Anfangsbestand :"), 1, 0);
    grid->addWidget(Label6, 1, 1);
    grid->addWidget(edAnfangsbestand, 1, 2);
    grid->addWidget(Label8, 1, 3);
    grid->addWidget(label("Buchungstext :"), 2, 0);
    grid->addWidget(BuchText, 2, 1, 1, 3);
    layout->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    btnApply = new QPushButton(QStringLiteral("Übernehmen\n(F12)"), this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnClose = new QPushButton(QStringLiteral("Schließen\n(ESC)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addStretch();
    buttons->addWidget(btnApply);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    connect(btnApply, &QPushButton::clicked, this, &TfrmAnfangsbestand::btnApplyClick);
    // Uses done with its own code because QDialog's reject would return 0, which is not in
    // TResult.
    connect(btnClose, &QPushButton::clicked, this, [this] { done(mrAbort); });
}

void TfrmAnfangsbestand::Fill(qint32 Year, double LastYearBalance, const QString &Currency)
{
    // For Year 2024 the rows read 31.12.2023 and 01.01.2024.
    Label3->setText(QStringLiteral("31.12.") + QString::number(Year - 1));
    Label4->setText(rtl::FormatFloat(QStringLiteral(",#0.00"), LastYearBalance));
    Label7->setText(Currency);
    Label6->setText(QStringLiteral("01.01.") + QString::number(Year));
    edAnfangsbestand->SetFloatValue(LastYearBalance);
    Label8->setText(Currency);
    BuchText->setText(QStringLiteral("Anfangsbestand ") + QString::number(Year));
}

// Takes the reference amount from the edit field rather than from Fill, so it has passed through
// the same field as the value it is later compared with.
void TfrmAnfangsbestand::FormShow()
{
    FSaldo = edAnfangsbestand->FloatValue();
}

void TfrmAnfangsbestand::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    FormShow();
}

// Accepts any amount when the stored balance is zero in cents, as there is nothing to carry over.
// Otherwise the cents must agree: with 1250.50 stored, 1250.51 gives 125051 against 125050 and is
// refused. Rounding keeps tiny binary differences of a double from counting as a deviation.
void TfrmAnfangsbestand::btnApplyClick()
{
    // amounts compare in whole cents
    if (std::llround(FSaldo * 100.0) != 0 &&
        std::llround(edAnfangsbestand->FloatValue() * 100.0) != std::llround(FSaldo * 100.0)) {
        ShowMessageDialog(FMessages, peError,
                          QStringLiteral("Der Anfangsbestand kann nicht abweichend vom Vorjahr sein!\r\n Führen Sie "
                                         "eine manuelle Buchung durch um den Anfangsbestand der Kasse zu korigieren"));
        // A refusal also closes the dialog; the user cannot correct the amount here, and the
        // caller sees mrCancel.
        done(mrCancel);
        return;
    }
    done(mrOk);
}

// Escape is caught before QDialog handles it, since the base class would reject with 0 instead of
// mrAbort. F12 goes through btnApplyClick and so cannot bypass the comparison. Other keys keep the
// base behaviour.
void TfrmAnfangsbestand::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Escape) {
        Event->accept();
        done(mrAbort);
        return;
    }
    if (Event->key() == Qt::Key_F12) {
        Event->accept();
        btnApplyClick();
        return;
    }
    QDialog::keyPressEvent(Event);
}

} // namespace kivo
