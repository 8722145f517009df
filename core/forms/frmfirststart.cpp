// The first start of the till on a workstation.

#include "core/forms/frmfirststart.h"

#include "core/dm1.h"
#include "core/idialogs.h"
#include "core/kivoregistration.h"
#include "core/texts/plainmessage.h"
#include "platform/db/dberror.h"
#include "ui/tools/kivo_tools.h"
#include "ui/vexabutton.h"
#include "ui/vexapanels.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kivo {

// Builds the dialog that gives a workstation its till number, and drives the registration behind
// it. Checking a number asks TKIVORegistration for its state; the number is then claimed, refused
// or taken over after a question. Both successful paths end in Registered, which stores the
// number, locks the input and enables btnOk; until then neither the button nor F12 accepts the
// dialog. Only a freshly claimed number goes on to the list of other tills and the copying of
// settings. Guid is the identity offered for registration, sGuid the one registered, and sGuid
// must be set before Registered runs.
TfrmFirstStart::TfrmFirstStart(TDM1 &DM, QWidget *Parent) : QDialog(Parent), FDM(DM)
{
    setObjectName(u"frmFirstStart"_s);
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    setModal(true);
    tools::SetFormCaption(this, u"Erster Start"_s);

    pnlInfo = new TVEXAInfoPanel(this);
    pnlInfo->setObjectName(u"pnlInfo"_s);
    pnlInfo->SetHeadline(u"Ersteinrichtung einer neuen Kasse"_s);
    pnlInfo->SetHeadtext(u"Dies ist der erste Start der KIVO-Kasse auf diesem Computer. Geben Sie die gewünschte "
                         "Kassennummer an, um die Installation abzuschließen."_s);
    pnlInfo->setMinimumHeight(104);

    auto *lblNumber = new QLabel(u"Kassennummer"_s, this);
    seCashRegisterNumber = new QSpinBox(this);
    seCashRegisterNumber->setObjectName(u"seCashRegisterNumber"_s);
    // The range starts at 1, so a RegisterNumber of 0 can only mean that nothing has been
    // registered yet.
    seCashRegisterNumber->setRange(1, 9999);
    seCashRegisterNumber->setValue(1);
    lblNumber->setBuddy(seCashRegisterNumber);
    btnTestCashRegisterNumber = new TVEXAButton(u"Prüfen"_s, this);
    btnTestCashRegisterNumber->setObjectName(u"btnTestCashRegisterNumber"_s);
    btnTestCashRegisterNumber->setToolTip(u"Kasse vorhanden?"_s);

    gbCopySettings = new QGroupBox(u"Einstellungen einer anderen Kasse übernehmen?"_s, this);
    gbCopySettings->setObjectName(u"gbCopySettings"_s);
    auto *lblFrom = new QLabel(u"Einstellung von"_s, gbCopySettings);
    cboCashRegister = new QComboBox(gbCopySettings);
    cboCashRegister->setObjectName(u"cboCashRegister"_s);
    lblFrom->setBuddy(cboCashRegister);
    btnCopySettings = new TVEXAButton(u"Übernehmen"_s, gbCopySettings);
    btnCopySettings->setObjectName(u"btnCopySettings"_s);
    btnCopySettings->setToolTip(u"Kasseneinstellung"_s);
    auto *copyRow = new QHBoxLayout(gbCopySettings);
    copyRow->addWidget(lblFrom);
    copyRow->addWidget(cboCashRegister, 1);
    copyRow->addWidget(btnCopySettings);
    gbCopySettings->hide();

    btnOk = new TVEXAButton(u"Übernehmen"_s, this);
    btnOk->setObjectName(u"btnOk"_s);
    btnOk->setToolTip(u"(F12)"_s);
    btnOk->setEnabled(false);
    btnCancel = new TVEXAButton(u"Abbrechen"_s, this);
    btnCancel->setObjectName(u"btnCancel"_s);
    btnCancel->setToolTip(u"(ESC)"_s);
    for (TVEXAButton *b : {btnTestCashRegisterNumber, btnCopySettings, btnOk, btnCancel}) {
        b->setMinimumSize(120, 36);
        // Without auto-default, Enter in the number field does not press one of these buttons by
        // accident.
        b->setAutoDefault(false);
    }

    auto *numberRow = new QHBoxLayout;
    numberRow->addWidget(lblNumber);
    numberRow->addWidget(seCashRegisterNumber);
    numberRow->addWidget(btnTestCashRegisterNumber);
    numberRow->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pnlInfo);
    layout->addLayout(numberRow);
    layout->addWidget(gbCopySettings);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(560, 300);

    connect(btnTestCashRegisterNumber, &QPushButton::clicked, this, [this] { btnTestCashRegisterNumberClick(); });
    connect(btnCopySettings, &QPushButton::clicked, this, [this] { btnCopySettingsClick(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { accept(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

TfrmFirstStart::~TfrmFirstStart() = default;

void TfrmFirstStart::showEvent(QShowEvent *Event)
{
    // A second show keeps the GUID of the first, so every attempt in this dialog offers the same
    // identity.
    if (Guid.isNull())
        Guid = QUuid::createUuid();
    QDialog::showEvent(Event);
}

void TfrmFirstStart::closeEvent(QCloseEvent *Event)
{
    Event->ignore(); // only "Übernehmen" and "Abbrechen" close the dialog
}

void TfrmFirstStart::keyPressEvent(QKeyEvent *Event)
{
    // F12 bypasses the button, so it has to test the same condition: without a registration the
    // key falls through to QDialog.
    if (Event->key() == Qt::Key_F12 && btnOk->isEnabled()) {
        accept();
        return;
    }
    QDialog::keyPressEvent(Event); // Esc: "Abbrechen"
}

void TfrmFirstStart::ShowError(const QString &Text)
{
    // The styled dialog may not exist this early in the program's start; the plain message then
    // takes its place.
    if (FDM.frmDialog)
        ShowMessageDialog(FDM.frmDialog, peError, Text);
    else
        ShowPlainMessage(Text);
}

bool TfrmFirstStart::AskReplaceDefault()
{
    QMessageBox box(QMessageBox::Warning, tools::ApplicationTitle(), u"Warnung"_s, QMessageBox::NoButton, this);
    box.setInformativeText(u"Diese Kassennummer ist freigegeben."_s + u"\r\n\r\n"_s +
                           u"Soll die alte Kasse ersetzt werden?"_s);
    QPushButton *replace = box.addButton(u"Ersetzen"_s, QMessageBox::AcceptRole);
    box.addButton(u"Abbrechen"_s, QMessageBox::RejectRole);
    box.exec();
    // Comparing with the one accepting button makes Esc and the box's close button count as a
    // refusal, since both resolve to the reject button.
    return box.clickedButton() == replace;
}

// Called after the registration has succeeded. From here the number can no longer be changed,
// because RegisterNumber and the copy target, which is read from the spin box again, must stay the
// same till.
void TfrmFirstStart::Registered(qint32 Number, bool Copy)
{
    RegisterNumber = Number;
    seCashRegisterNumber->setEnabled(false);
    btnTestCashRegisterNumber->setEnabled(false);
    btnOk->setEnabled(true);
    if (Copy) {
        // The list is filled before the group appears. If reading it throws, the caller reports
        // the error, the group stays hidden, and the registration with btnOk enabled remains
        // valid.
        LoadCashRegister();
        gbCopySettings->show();
    }
}

void TfrmFirstStart::btnTestCashRegisterNumberClick()
{
    // Repeats the step from showEvent so that the check also works when it is called without the
    // dialog having been shown.
    if (Guid.isNull())
        Guid = QUuid::createUuid();
    const qint32 n = seCashRegisterNumber->value();
    const QString number = QString::number(n);
    const QString taken = u"Diese Kassennummer ist bereits belegt!"_s + u"\n\r\n\r"_s +
                          u"Nutzen Sie eine andere Kassennummer!"_s;
    // QUuid writes its digits in lower case; the registration uses the upper-case form with
    // braces, 38 characters long.
    const QString guid = Guid.toString(QUuid::WithBraces).toUpper();
    TKIVORegistration registration(FDM.Connection);
    try {
        switch (registration.State(number, &sGuid)) {
        case TKIVORegistration::TState::Free:
            // The state was read a moment ago and may be outdated, so the result of Claim decides,
            // not the state.
            if (!registration.Claim(number, guid)) {
                sGuid = u"@@"_s;
                ShowError(taken); // another workstation was quicker
                return;
            }
            // Must come before Registered, because LoadCashRegister passes sGuid to OtherTills.
            sGuid = guid;
            Registered(n, true);
            return;
        case TKIVORegistration::TState::InUse:
            ShowError(taken);
            return;
        case TKIVORegistration::TState::Released:
            // A handler in AskReplace answers instead of the message box. After a refusal the
            // number field stays open for another try.
            if (!(AskReplace ? AskReplace() : AskReplaceDefault())) {
                btnOk->setEnabled(false);
                return;
            }
            // As with Claim, a false result means that the number was not obtained, and the user
            // gets the same message as for a number in use.
            if (!registration.Replace(number, guid)) {
                ShowError(taken);
                return;
            }
            sGuid = guid;
            Registered(n, false); // a replaced till keeps its own settings
            return;
        }
    } catch (const db::DbError &e) {
        ShowError(e.message());
    }
}

void TfrmFirstStart::LoadCashRegister()
{
    cboCashRegister->clear();
    // The default entry has to be at index 0, because btnCopySettingsClick recognises it by its
    // position and not by its text.
    cboCashRegister->addItem(u"KIVO Default"_s);
    cboCashRegister->addItems(TKIVORegistration(FDM.Connection).OtherTills(sGuid));
    cboCashRegister->setCurrentIndex(0);
}

void TfrmFirstStart::btnCopySettingsClick()
{
    // Index 0, or no selection at all, stands for the default settings under "KASSE"; other
    // entries are passed on as listed. The target adds the number: till 7 gives "KASSE7".
    const QString source = cboCashRegister->currentIndex() <= 0 ? u"KASSE"_s : cboCashRegister->currentText();
    const QString target = u"KASSE"_s + QString::number(seCashRegisterNumber->value());
    int copied = 0;
    try {
        copied = TKIVORegistration(FDM.Connection).CopySettings(source, target);
    } catch (const db::DbError &e) {
        ShowError(u"Die Einstellungen konnten nicht übernommen werden:"_s + u"\n"_s + e.message());
        return; // nothing was copied; the copy may be tried again
    }
    const QString text = u"Es wurden %1 Datensätze Kopiert"_s.arg(copied);
    if (FDM.Dialog)
        FDM.Dialog->Info(text);
    else
        ShowPlainMessage(text);
    // Reached only after a successful copy, which limits the dialog to one; after an error the
    // group stays usable.
    gbCopySettings->setEnabled(false);
}

} // namespace kivo
