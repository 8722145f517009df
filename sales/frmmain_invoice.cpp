// TfrmMain: the invoice payment mode. A back-office document that is not fully paid is loaded into the receipt
// datasets in place of the till's empty receipt, the screen is locked for editing, and the ordinary pay command
// books its payment; leaving the mode (booking, cancelling, parking) brings back a new empty till receipt.
#include "core/dm1.h"
#include "core/forms/frmlogin.h"
#include "core/kivoclients.h"
#include "core/kivocodes.h"
#include "core/kivodocuments.h"
#include "core/tillsettings.h"
#include "platform/db/query.h"
#include "platform/rtl/floatformat.h"
#include "sales/frmmain.h"
#include "sales/frmvorgangszahlung.h"
#include "sales/saleslog.h"
#include "ui/vexacolor.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace kivo {

TfrmVorgangszahlung *TfrmMain::VorgangszahlungForm()
{
    if (!FVorgangszahlungForm)
        FVorgangszahlungForm = std::make_unique<TfrmVorgangszahlung>(DM, this);
    return FVorgangszahlungForm.get();
}

void TfrmMain::miPayInvoiceClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (FIsCancelInvoice) {
        // leaving: the document's TSE transaction ends as aborted, the till gets a new empty receipt
        AbortReceipt(true);
        CancelInvoice();
        FIsCancelInvoice = false;
        if (edInput->isEnabled() && edInput->isVisible())
            edInput->setFocus();
        return;
    }
    // 1: bookings of a signature outage first need their collect receipt
    TTillSettings *settings = frmSettings();
    if (settings && settings->UseRKSV() && !settings->SigFail() && settings->CollectRecord() &&
        AskYesNo(u"Es bestehen Buchungen die während des Signaturausfalls erstellt wurden.<br>Sie müssen zuerst "
                 "einen Sammelbeleg erstellen!"_s)) {
        FCommands->MakeCollectReceipt();
        return;
    }
    try {
        // 2
        if (documents::TillHasOpenLines(DM.Connection, TillNumber())) {
            ShowMessage(peError, u"Es bestehen Positionen im aktuellen Bon.<br>Bon abschließen oder parken, um eine "
                                 "Rechnung zu übernehmen!"_s);
            return;
        }
        // 3: the document
        qint32 recId = -1, quelle = -1;
        const QString number = edInput->text();
        if (number.isEmpty()) {
            TfrmVorgangszahlung *form = VorgangszahlungForm();
            form->SetPayType(ptInvoice);
            if (form->ShowModal() != mrOk)
                return;
            recId = form->RecId();
            quelle = form->Source();
            form->SetDocumentNumber(QString());
            form->edDocumentNumber->clear();
        } else {
            edInput->clear();
            const int found =
                documents::FindOpenDocument(DM.Connection, number, DM.Clients->Settings.VatTable, recId, quelle);
            if (found == 0) {
                ShowMessage(peWarning,
                            u"Die Rechnung / Gutschrift %1 wurde nicht gefunden.\r\nStellen Sie sicher, dass die "
                            "Rechnung / Gutschrift als \"nicht bezahlt\" im Journal zu finden ist.\r\nRechnungen / "
                            "Gutschriften (MwSt-Frei oder mit abweichender MwSt.) können über die Kasse nicht "
                            "verbucht werden!"_s.arg(VexaHtmlEscape(number)));
                return;
            }
            if (found > 1) {
                ShowMessage(peError, u"Die Vorgangsnummer %1 wurde mehrfach gefunden.\r\nDer Vorgang kann nicht "
                                     "fortgesetzt werden!"_s.arg(VexaHtmlEscape(number)));
                return;
            }
        }
        // 4: the till's empty receipt out of sight
        if (DM.qryJournal.Active() && !DM.qryJournal.IsEmpty())
            documents::HideTillReceipt(DM.Connection, DM.qryJournal.FieldByName(u"REC_ID"_s).AsInteger());
        // 5: the document in the receipt datasets (their after-open handler locks the screen)
        documents::SetDocumentQueries(DM.qryJournal, DM.qryItems, quelle);
        DM.qryJournal.ParamByName(u"REC_ID"_s).SetAsInteger(recId);
        DM.qryJournal.Open();
        // 6
        const double paid = DM.qryJournal.FieldByName(u"GEZAHLT"_s).AsFloat();
        FPayed = quelle == quGutschrift || quelle == quEinkauf ? -paid : paid;
        FToPay = DM.qryJournal.FieldByName(u"BSUMME"_s).AsFloat() - FPayed;
        // 7
        ShowInvoiceInfo(quelle);
        DM.StartTransaction(qint8(quelle), recId);
    } catch (const std::exception &e) {
        ShowMessage(peError, VexaHtmlEscape(QString::fromUtf8(e.what())));
    }
    RefreshSum();
}

void TfrmMain::miPayDeliveryNoteClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    TfrmVorgangszahlung *form = VorgangszahlungForm();
    form->SetPayType(ptDeliveryNote);
    form->ShowModal();
}

void TfrmMain::CancelInvoice()
{
    try {
        documents::SetTillQueries(DM.qryJournal, DM.qryItems, TillNumber());
        DM.qryJournal.Open();
    } catch (const db::DbError &e) {
        ShowMessage(peError, VexaHtmlEscape(e.message()));
    }
    ShowInvoiceInfo(-1);
    RefreshSum();
}

void TfrmMain::ShowInvoiceInfo(qint32 Quelle)
{
    lblInvoiceText->setVisible(Quelle >= 0);
    QString kind;
    if (Quelle == quVerkauf)
        kind = u"Rechnung "_s;
    else if (Quelle == quGutschrift)
        kind = u"Gutschrift "_s;
    else if (Quelle == quEinkauf)
        kind = u"EK-Rechnung "_s;
    if (kind.isEmpty() || !DM.qryJournal.Active() || DM.qryJournal.IsEmpty()) {
        lblInvoiceText->clear();
        return;
    }
    lblInvoiceText->setText(kind + DM.qryJournal.FieldByName(u"VRENUM"_s).AsString() + u" ausgewählt!"_s + u"\r\n"_s +
                            u"offener Betrag: "_s + rtl::FormatFloat(u"0.00"_s, FToPay) + u' ' +
                            DM.Clients->Settings.AnchorCurrency);
}

void TfrmMain::LockUnlock(bool IsInvoice)
{
    FIsInvoice = IsInvoice;
    FIsCancelInvoice = IsInvoice;
    const bool open = !IsInvoice;
    const bool training = DM.Trainingsmodus();
    const bool germany = DM.FiscalCountry() == u"DE";
    for (TMainControl c :
         {TMainControl::btnChangeDiscount, TMainControl::btnChangePrice, TMainControl::btnChangeDescription,
          TMainControl::btnChangeQuantity, TMainControl::btnDeleteLastItem, TMainControl::btnVariantItem,
          TMainControl::btnSpareItem, TMainControl::btnSuppliesItem, TMainControl::btnBonAbbruch})
        SetControlEnabled(c, open);
    // the input and the pad also follow the page (UpdateInputState)
    const bool input = open && (!PageMain || IsInputPage());
    edInput->setEnabled(input);
    for (QWidget *w : {static_cast<QWidget *>(btnChangeCustomer), static_cast<QWidget *>(btnChangeCashCustomer),
                       pArticle, pProductsGroup, pJournal})
        if (w)
            w->setEnabled(open);
    if (miSelectCashCustomer)
        miSelectCashCustomer->setEnabled(open);
    if (btnCustomerInvoice)
        btnCustomerInvoice->setEnabled(open && !training);
    if (btnSearchItem)
        btnSearchItem->setEnabled(open && CanOpen(10200));
    if (miChangeQuantity)
        miChangeQuantity->setEnabled(open && CanOpen(10111));
    if (miEditProject)
        miEditProject->setEnabled(open && frmSettings() && frmSettings()->ShowProjectField());
    for (QPushButton *b : std::as_const(PadButtons))
        b->setEnabled(input);
    if (PageMain) {
        // the tab bar repaints itself for every tab set, whether its state changes or not: an unchanged tab only
        // has its page set
        const auto enableTab = [this](QWidget *page, bool on) {
            const int i = page ? PageMain->indexOf(page) : -1;
            if (i < 0)
                return;
            if (PageMain->isTabEnabled(i) != on)
                PageMain->setTabEnabled(i, on);
            else
                page->setEnabled(on);
        };
        for (QWidget *page : {pArticle, pProductsGroup, pJournal})
            enableTab(page, open);
        enableTab(pManager, open && !training);
    }
    if (miSearch)
        miSearch->setEnabled(open && CanOpen(10200));
    const bool park = open && CanOpen(10106) && !training;
    SetControlEnabled(TMainControl::btnParkReceipt, park);
    SetControlEnabled(TMainControl::miParkReceipt, park);
    // the parked-receipt commands are enabled by the parked-receipt count (UpdateParkedReceiptText); here they
    // are only taken away
    if (open)
        FCommands->UpdateParkedReceiptText();
    if (!(open && CanOpen(10107) && !training)) {
        btnParkedReceipt->setEnabled(false);
        miParkedReceipt->setEnabled(false);
    }
    SetControlEnabled(TMainControl::miDeleteLastPosition, open && CanOpen(10110));
    if (miSelectCustomer)
        miSelectCustomer->setEnabled(open && CanOpen(10300));
    SetControlEnabled(TMainControl::miFinishInvoice, open && CanOpen(10105) && !germany);
    SetControlEnabled(TMainControl::miVariantItem, open && FVariantItem);
    SetControlEnabled(TMainControl::miSuppliesItem, open && FSuppliesItem);
    SetControlEnabled(TMainControl::miSpareItem, open && FSpareItem);
    SetControlEnabled(TMainControl::btnAmountPlus, open && CanOpen(10111));
    SetControlEnabled(TMainControl::btnAmmountMinus, open && CanOpen(10111));
    SetControlEnabled(TMainControl::miChangeDescription, open && CanOpen(10102));
    SetControlEnabled(TMainControl::miChangePrice, open && CanOpen(10103));
    SetControlEnabled(TMainControl::miChangeVat, open && CanOpen(10101) && !germany);
    SetControlEnabled(TMainControl::miChangeDiscount, open && CanOpen(10104));
    if (btnPayInvoice)
        btnPayInvoice->setText(IsInvoice ? u"Vorgang abbrechen"_s : u"Vorgang zahlen"_s);
    if (miPayInvoice)
        miPayInvoice->setText(IsInvoice ? u"Vorgang zahlen abbrechen"_s : u"Vorgang bezahlen"_s);
}

} // namespace kivo
