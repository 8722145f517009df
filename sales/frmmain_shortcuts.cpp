// The keyboard shortcuts of the sales window as the settings object hands them over: the menu item (found by its
// name) gets the key combination, the named button a note line with the combination's name under its caption.
#include "sales/frmmain.h"

#include "core/forms/frmeinstellungen.h"
#include "sales/saleslog.h"

#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {

// The name of the note label inside a button.
const QString kNoteName = u"lblShortCutNote"_s;

// The controls of the code below the window that a shortcut reaches, by the names the shortcuts know them by.
const std::pair<TMainControl, const char *> kControlNames[] = {
    {TMainControl::btnDeleteLastItem, "btnDeleteLastItem"},
    {TMainControl::btnPay, "btnPay"},
    {TMainControl::miFinishReceipt, "miFinishReceipt"},
    {TMainControl::miFinishInvoice, "miFinishInvoice"},
    {TMainControl::miDeleteLastPosition, "miDeleteLastPosition"},
    {TMainControl::btnParkReceipt, "btnParkReceipt"},
    {TMainControl::miParkReceipt, "miParkReceipt"},
    {TMainControl::btnSuppliesItem, "btnSuppliesItem"},
    {TMainControl::miSuppliesItem, "miSuppliesItem"},
    {TMainControl::btnSpareItem, "btnSpareItem"},
    {TMainControl::miSpareItem, "miSpareItem"},
    {TMainControl::btnVariantItem, "btnVariantItem"},
    {TMainControl::miVariantItem, "miVariantItem"},
    {TMainControl::btnChangeQuantity, "btnChangeQuantity"},
    {TMainControl::btnChangeDescription, "btnChangeDescription"},
    {TMainControl::btnChangePrice, "btnChangePrice"},
    {TMainControl::btnChangeDiscount, "btnChangeDiscount"},
    {TMainControl::miChangeDescription, "miChangeDescription"},
    {TMainControl::miChangePrice, "miChangePrice"},
    {TMainControl::miChangeVat, "miChangeVat"},
    {TMainControl::miChangeDiscount, "miChangeDiscount"},
    {TMainControl::btnArtInfo, "btnArtInfo"},
    {TMainControl::miArtInfo, "miArtInfo"},
};

void SetNameOnce(QObject *Object, const char *Name)
{
    if (Object && Object->objectName().isEmpty())
        Object->setObjectName(QString::fromUtf8(Name));
}

// The note line of a button: a small label at the foot of the button, below the caption the button paints.
QLabel *NoteLabel(QPushButton &Button, bool Make)
{
    if (auto *note = Button.findChild<QLabel *>(kNoteName, Qt::FindDirectChildrenOnly); note || !Make)
        return note;
    auto *box = qobject_cast<QVBoxLayout *>(Button.layout());
    if (!box) {
        if (Button.layout())
            return nullptr; // a button with a layout of its own shows no note
        box = new QVBoxLayout(&Button);
        box->setContentsMargins(2, 0, 2, 1);
        box->setSpacing(0);
        box->addStretch();
    }
    auto *note = new QLabel(&Button);
    note->setObjectName(kNoteName);
    note->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    note->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = note->font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.8);
    else
        font.setPixelSize(qMax(8, font.pixelSize() * 4 / 5));
    note->setFont(font);
    box->addWidget(note);
    return note;
}

} // namespace

void TfrmMain::NameShortCutTargets()
{
    for (const auto &[control, name] : kControlNames) {
        SetNameOnce(FActions.value(control), name);
        SetNameOnce(FButtons.value(control), name);
    }
    // the drawer's commands carry the names the shortcuts know them by
    miOpenDrawer->setObjectName(u"miLadeOeffnen"_s);
    btnOpenDrawer->setObjectName(u"btnLadeOeffnen"_s);
    for (const auto &[action, name] :
         {std::pair{miLogout, "miLogout"}, std::pair{miSearch, "miSearch"},
          std::pair{miParkedReceipt, "miParkedReceipt"}, std::pair{miSelectCashCustomer, "miSelectCashCustomer"},
          std::pair{miSelectCustomer, "miSelectCustomer"}, std::pair{miPrintLastReceipt, "miPrintLastReceipt"},
          std::pair{miChangeQuantity, "miChangeQuantity"}, std::pair{miToggleFullscreen, "miToggleFullscreen"}})
        SetNameOnce(action, name);
}

void TfrmMain::ApplyShortCut(const TShortCutItem &Item)
{
    if (QAction *action = findChild<QAction *>(Item.MenuItem)) {
        const QKeyCombination keys = shortcut::ToKeyCombination(Item.ShortCut);
        action->setShortcut(keys.key() == Qt::Key_unknown ? QKeySequence() : QKeySequence(keys));
    } else {
        qCDebug(lcSales) << "shortcut" << Item.Key << "has no menu item" << Item.MenuItem;
    }
    if (Item.Button.isEmpty())
        return;
    auto *button = findChild<QPushButton *>(Item.Button);
    if (!button) {
        qCDebug(lcSales) << "shortcut" << Item.Key << "has no button" << Item.Button;
        return;
    }
    const bool none = Item.ShortCut == 0 || Item.Text.isEmpty();
    if (QLabel *note = NoteLabel(*button, !none)) {
        note->setText(none ? QString() : Item.Note());
        note->setVisible(!none);
        // the caption moves up by the note's line
        button->setStyleSheet(none ? QString()
                                   : u"QPushButton { padding-bottom: %1px; }"_s.arg(note->sizeHint().height()));
    }
}

QString TfrmMain::ShortCutNote(const QPushButton &Button)
{
    const auto *note = Button.findChild<QLabel *>(kNoteName, Qt::FindDirectChildrenOnly);
    return note && !note->isHidden() ? note->text() : QString();
}

} // namespace kivo
