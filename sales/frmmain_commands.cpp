// The commands of the sales window on the lines and the header of the open receipt (quantity, text, price,
// discount, VAT code, project, cash customer, position cancel and the return of a taken-over line, moving a line)
// and on the booked receipts of the journal page (cancel, copy), and the hand-over of the receipt to a delivery
// note.
#include "sales/frmmain.h"

#include "core/dm1.h"
#include "core/forms/frmeinstellungen.h"
#include "core/kivoclients.h"
#include "core/kivocodes.h"
#include "core/kivotax.h"
#include "core/tillsettings_keys.h"
#include "fiscal/kivokasse.h"
#include "output/forms/frmprint.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/query.h"
#include "platform/rtl/convert.h"
#include "platform/rtl/floatformat.h"
#include "platform/rtl/format.h"
#include "sales/saleslog.h"
#include "ui/dbkivogrid.h"
#include "ui/dialoginputform.h"
#include "ui/vexacolor.h"

#include <QAction>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {

const QString kNoRights = QStringLiteral("Für diese Funktion fehlen Ihnen die Rechte.");
const QString kLinesLeftCopy =
    QStringLiteral("Es befinden sich noch Positionen im aktuellen Bon!\r\n\r\nSie können einen Bon erst kopieren, "
                   "wenn Sie:\r\n1. den Bon parken oder\r\n2. den Bon fertigstellen oder\r\n3. den Bon stornieren.");

// A parked receipt made for a line whose own parked receipt no longer exists.
const char *const kNewParkedReceiptSql =
    "INSERT INTO JOURNAL SET MA_ID=:MA_ID, ADDR_ID=-2, TERM_ID=99999, BRUTTO_FLAG=:BRUTTO_FLAG, QUELLE=13, "
    "QUELLE_SUB=2, KASSEN_ID=:KASSEN_ID, GEGENKONTO=-1, RDATUM=:RDATUM, WAEHRUNG=:WAEHRUNG, PR_EBENE=:PR_EBENE, "
    "ZAHLART=1, VRENUM='', ERSTELLT=:ERSTELLT, ERST_NAME=:ERST_NAME, MWST_0=:MWST_0, MWST_1=:MWST_1, "
    "MWST_2=:MWST_2, MWST_3=:MWST_3, AT_MWST=:AT_MWST, KUN_NAME1='Barverkauf', "
    "PROJEKT='Ursprungsbon nicht vorhanden'";
// The line moves to its target with its serial numbers; it is claimed as a line of the open receipt it leaves.
const char *const kReturnLineSql = "UPDATE JOURNALPOS SET JOURNAL_ID=:TARGET, JOURNAL_SRC=-1, ADDR_ID=:ADDR_ID "
                                   "WHERE REC_ID=:REC_ID AND JOURNAL_ID=:JOURNAL_ID";
const char *const kReturnSubLinesSql =
    "UPDATE JOURNALPOS SET JOURNAL_ID=:TARGET, ADDR_ID=:ADDR_ID WHERE TOP_POS_ID=:REC_ID AND JOURNAL_ID=:JOURNAL_ID";
const char *const kReturnSerialsSql =
    "UPDATE JOURNALPOS_SERNUM SET JOURNAL_ID=:TARGET WHERE JOURNAL_ID=:JOURNAL_ID AND JOURNALPOS_ID IN "
    "(SELECT REC_ID FROM JOURNALPOS WHERE REC_ID=:REC_ID OR TOP_POS_ID=:REC_ID)";
const char *const kSwapPositionSql = "UPDATE JOURNALPOS SET POSITION=POSITION%1 WHERE REC_ID=:REC_ID";
const char *const kDeleteEmptyReceiptSql = "DELETE FROM JOURNAL WHERE REC_ID= :JOURNAL_ID";

} // namespace

// ---- the option buttons -----------------------------------------------------------------------------------------

void TfrmMain::btnClick(int Tag)
{
    switch (Tag) {
    case 1:
        ChangeQuantity();
        break;
    case 2:
        ChangeDescription();
        break;
    case 3:
        ChangePrice();
        break;
    case 4:
        ChangeDiscount();
        break;
    case 5:
        FCommands->SelectCustomer();
        break;
    case 6:
        btnChangeCashCustomerClick();
        break;
    case 7:
        BonWeiterleiten();
        break;
    case 9:
        AbortReceipt(FIsInvoice);
        break;
    default:
        break;
    }
    edInput->clear();
    if (edInput->isEnabled() && edInput->isVisible())
        edInput->setFocus();
}

// ---- changing a line --------------------------------------------------------------------------------------------

void TfrmMain::ChangeQuantity()
{
    ChangeLine(TLineChange::Quantity);
}

void TfrmMain::ChangeDescription()
{
    ChangeLine(TLineChange::Text);
}

void TfrmMain::ChangePrice()
{
    ChangeLine(TLineChange::Price);
}

void TfrmMain::ChangeDiscount()
{
    ChangeLine(TLineChange::Discount);
}

bool TfrmMain::AskLineValue(TKIVOPosInputDialogTyp Typ, QString &Text)
{
    if (AskInput)
        return AskInput(Typ, Text);
    TfrmInputDialog input(this);
    input.SetEditText(Text);
    input.SetUseTouchscreen(Typ != piCaption && Typ != piProject && DM.Clients->Settings.TouchScreen);
    if (Typ == piAmount && DM.qryItems.Active() && !DM.qryItems.IsEmpty())
        input.SetUnitPrice(DM.qryItems.FieldByName(u"EPREIS"_s).AsFloat());
    if (Typ == piPrice && FSettingsForm)
        input.SetDeciPoint(FSettingsForm->Settings().PriceDeciPoint());
    input.SetDialogTyp(Typ);
    if (input.exec() != QDialog::Accepted)
        return false;
    Text = input.EditText();
    return true;
}

bool TfrmMain::PostLineChange(const std::function<void(db::Query &)> &Change)
{
    db::Query &items = DM.qryItems;
    DM.SetDoNotCheck(true);
    struct Reset
    {
        TDM1 &dm;
        ~Reset() { dm.SetDoNotCheck(false); }
    } reset{DM};
    try {
        if (!items.Edit())
            return false;
        Change(items);
        if (!items.Post()) {
            items.Cancel();
            return false;
        }
    } catch (const db::Abort &) {
        if (items.State() != db::DataSetState::Browse)
            items.Cancel();
        return false;
    } catch (const db::DbError &e) {
        if (items.State() != db::DataSetState::Browse)
            items.Cancel();
        ShowMessage(peError, u"E:(DM1.qryItems):"_s + VexaHtmlEscape(e.message()));
        return false;
    }
    return true;
}

void TfrmMain::ReturnToChangedLine()
{
    db::Query &items = DM.qryItems;
    if (items.Active() && FChangedLine > 0)
        items.Locate(u"REC_ID"_s, FChangedLine);
    UpdateDisplayItem();
    RefreshSum();
}

// The frame of the four line changes: the right, the value (input text or prompt), the checked change posted with
// DoNotCheck, the cursor back on the line and the line on the display.
void TfrmMain::ChangeLine(TLineChange What)
{
    db::Query &items = DM.qryItems;
    if (FIsInvoice || ItemCount() == 0)
        return;
    static const qint32 kRight[] = {0, 10102, 10103, 10104};
    const qint32 right = kRight[int(What)];
    if (right > 0 && !CanOpen(right)) {
        ShowMessage(peError, kNoRights);
        return;
    }
    // cancelled lines and their cancelling lines stay as they are
    if (items.FieldByName(u"STATUS_FLAG"_s).AsInteger() >= 125)
        return;
    FChangedLine = items.FieldByName(u"REC_ID"_s).AsInteger();
    FFromBtn = What == TLineChange::Quantity;
    if (What == TLineChange::Text && items.FieldByName(u"BEZ_FEST_FLAG"_s).AsString() == u"Y") {
        ShowMessage(peError, u"Bez. Fest Flag im Artikelstamm wurde gesetzt!\r\nDie Bezeichnung kann nicht geändert "
                             "werden."_s);
        return;
    }
    if (What == TLineChange::Discount && items.FieldByName(u"NO_RABATT_FLAG"_s).AsString() == u"Y") {
        ShowMessage(peError, u"Dieser Artikel hat eine Rabattsperre.\r\nEine Rabattvergabe ist nicht möglich !"_s);
        return;
    }

    QString value = edInput->text().trimmed();
    const bool typed = !value.isEmpty();
    if (!typed) {
        static const TKIVOPosInputDialogTyp kTyp[] = {piAmount, piCaption, piPrice, piDiscount};
        static const char *const kField[] = {"MENGE", "BEZEICHNUNG", "EPREIS", "RABATT"};
        const db::Field &f = items.FieldByName(QString::fromLatin1(kField[int(What)]));
        value = What == TLineChange::Text ? f.AsString() : rtl::FloatToStr(f.AsFloat());
        if (!AskLineValue(kTyp[int(What)], value)) {
            FFromBtn = false;
            return;
        }
        value = What == TLineChange::Text ? value : value.trimmed();
    }

    bool changed = false;
    switch (What) {
    case TLineChange::Quantity: {
        double quantity = 0;
        if (!rtl::TryStrToFloat(value, quantity)) {
            FFromBtn = false;
            ShowMessage(peError, rtl::Format(u"%s ist keine gültige Menge\r\nEingabe z.B 10,5"_s, {value}));
            return;
        }
        changed = PostLineChange([&](db::Query &q) { q.FieldByName(u"MENGE"_s).SetAsFloat(quantity); });
        break;
    }
    case TLineChange::Text:
        if (typed && !AskYesNo(u"Text ändern ?"_s))
            return;
        changed = PostLineChange([&](db::Query &q) { q.FieldByName(u"BEZEICHNUNG"_s).SetAsString(value); });
        DM.SetArticleDescription(QString());
        break;
    case TLineChange::Price: {
        double price = 0;
        if (!rtl::TryStrToFloat(value, price)) {
            ShowMessage(peError, rtl::Format(u"%s ist kein gültiger Preis.\r\nEingabe z.B 10,99"_s, {value}));
            return;
        }
        if (price == 0)
            return;
        const qint32 margin = FSettingsForm ? FSettingsForm->Settings().Controls.cbDeckungsbetrag.ItemIndex : 0;
        if (margin > 0 && DM.CheckEKUnterschritten(price)) {
            if (margin == 1) {
                if (!AskYesNo(u"Der Deckungsbetrag wird unterschritten!\r\nÄnderung trotzdem übernehmen?"_s,
                              peWarning))
                    return;
            } else {
                ShowMessage(peError, u"Der Deckungsbetrag wird unterschritten!\r\nÄnderung nicht möglich."_s);
                return;
            }
        }
        changed = PostLineChange([&](db::Query &q) { q.FieldByName(u"EPREIS"_s).SetAsFloat(price); });
        break;
    }
    case TLineChange::Discount: {
        double discount = 0;
        if (!rtl::TryStrToFloat(value, discount) || discount < 0 || discount > 100) {
            ShowMessage(peWarning,
                        u"Bitte gültigen Rabattprozentsatz eingeben (0..100)\r\nz.B. 1,5 (entspricht 1,5%)"_s);
            return;
        }
        // the cashier's own limit holds: the line keeps its discount
        if (discount > DM.Clients->Settings.UserMaxDiscount) {
            DM.ShowDiscountWarning();
            return;
        }
        changed = PostLineChange([&](db::Query &q) { q.FieldByName(u"RABATT"_s).SetAsFloat(discount); });
        break;
    }
    }
    FFromBtn = false;
    if (changed)
        ReturnToChangedLine();
}

void TfrmMain::ChangeVatCode()
{
    if (FIsInvoice || !CanOpen(10101)) {
        if (!FIsInvoice)
            ShowMessage(peError, kNoRights);
        return;
    }
    db::Query &items = DM.qryItems;
    if (ItemCount() == 0 || items.FieldByName(u"STATUS_FLAG"_s).AsInteger() >= 125)
        return;
    FChangedLine = items.FieldByName(u"REC_ID"_s).AsInteger();
    int code = -1;
    if (!rtl::TryStrToInt(edInput->text().trimmed(), code) || code < 0 || code > 3) {
        ShowMessage(peError, u"Bitte gültigen Steuercode (0..3) eingeben."_s);
        return;
    }
    if (PostLineChange([&](db::Query &q) { q.FieldByName(u"STEUER_CODE"_s).SetAsInteger(code); }))
        ReturnToChangedLine();
    edInput->clear();
}

void TfrmMain::EditProject()
{
    db::Query &journal = DM.qryJournal;
    if (FIsInvoice || !journal.Active() || journal.IsEmpty())
        return;
    QString project = journal.FieldByName(u"PROJEKT"_s).AsString();
    if (!AskLineValue(piProject, project))
        return;
    DM.SetDoNotCheck(true);
    try {
        journal.Edit();
        journal.FieldByName(u"PROJEKT"_s).SetAsString(project);
        if (!journal.Post())
            journal.Cancel();
    } catch (const db::DbError &e) {
        if (journal.State() != db::DataSetState::Browse)
            journal.Cancel();
        ShowMessage(peError, VexaHtmlEscape(e.message()));
    }
    DM.SetDoNotCheck(false);
    RefreshSum();
}

void TfrmMain::btnChangeCashCustomerClick()
{
    if (FIsInvoice)
        return;
    if (FUseCustomer) {
        const bool assigned = DM.qryJournal.Active() && !DM.qryJournal.IsEmpty() &&
                              DM.qryJournal.FieldByName(u"ADDR_ID"_s).AsInteger() > 0;
        ShowMessage(peError, assigned ? u"Kunde kann nicht auf Barkunde zurückgesetzt werden!"_s
                                      : u"Es muss ein Kunde zugewiesen sein!\n\rKundennummerneingabe in der Form von "
                                        "Kxxxx (z.B. K1000)"_s);
        return;
    }
    FCommands->SetAddress(-2);
    RepriceItems();
}

// ---- position cancel --------------------------------------------------------------------------------------------

void TfrmMain::btnDeleteLastItemClick()
{
    CancelPositionCommand(true);
}

void TfrmMain::CancelSerialNumberLine()
{
    edInput->clear();
    CancelPositionCommand(false);
}

void TfrmMain::CancelPositionCommand(bool CheckRight)
{
    db::Query &items = DM.qryItems;
    if (FIsInvoice || !FKasse || !items.Active() || items.IsEmpty())
        return;
    const QString input = edInput->text().trimmed();
    if (!input.isEmpty()) {
        int position = 0;
        bool found = false;
        if (rtl::TryStrToInt(input, position))
            found = items.Locate(u"POSITION"_s, position);
        else
            PlaySound(stError);
        edInput->clear();
        if (!found)
            return;
    }
    if (items.FieldByName(u"STATUS_FLAG"_s).AsInteger() >= 125)
        return;
    // Outside Germany a line taken over from a parked receipt goes back there; every other line is cancelled by
    // a cancelling line, which needs the right (silently nothing without it) unless the line could not get its
    // serial numbers. The display shows the cancellation only for a line that is really taken off the receipt.
    const bool giveBack = items.FieldByName(u"JOURNAL_SRC"_s).AsInteger() > 0 && DM.FiscalCountry() != u"DE";
    if (!giveBack && CheckRight && !CanOpen(10110))
        return;
    UpdateDisplayCancel();
    try {
        if (giveBack) {
            ReturnPositionToSource();
        } else {
            // the cancelling line, the cancelled one and the header sums are one unit of work; the lines keep what
            // the statements stored, so nothing is read again
            db::Transaction tx(DM.Connection);
            FKasse->SetLastInsertPosId(-1);
            FKasse->CancelPosition(items, ItemCount() + 1);
            DM.StoreHeaderSums();
            tx.Commit();
            items.Last();
        }
    } catch (const db::DbError &e) {
        ShowMessage(peError, VexaHtmlEscape(e.message()));
        try {
            items.Refresh();
        } catch (const db::DbError &again) {
            qCWarning(lcSales).noquote() << "lines not read again:" << again.message();
        }
    }
    RenumberPositions();
}

void TfrmMain::RenumberPositions()
{
    db::Query &items = DM.qryItems;
    if (!items.Active())
        return;
    // lines already numbered 1..n need no walk
    const int positionField = items.FieldByName(u"POSITION"_s).Index();
    bool numbered = true;
    for (int r = 0; r < items.RecordCount() && numbered; ++r)
        numbered = items.valueRef(r, positionField).toInt() == r + 1;
    if (numbered) {
        DM.qryItemsAfterPost();
        RefreshSum();
        return;
    }
    const qint32 current = items.IsEmpty() ? -1 : items.FieldByName(u"REC_ID"_s).AsInteger();
    items.DisableControls();
    DM.SetDoNotCheck(true);
    {
        struct Enable
        {
            TDM1 &dm;
            ~Enable()
            {
                dm.SetDoNotCheck(false);
                dm.qryItems.EnableControls();
            }
        } enable{DM};
        // the lines come in POSITION, REC_ID order, so two lines on one place keep the order they were made in
        int number = 0;
        for (items.First(); !items.Eof(); items.Next()) {
            ++number;
            if (items.FieldByName(u"POSITION"_s).AsInteger() == number)
                continue;
            try {
                items.Edit();
                items.FieldByName(u"POSITION"_s).SetAsInteger(number);
                items.FieldByName(u"VIEW_POS"_s).SetAsString(QString::number(number));
                if (!items.Post())
                    items.Cancel();
            } catch (const std::exception &e) {
                // a line that is not stored keeps its number; the walk goes on
                if (items.State() != db::DataSetState::Browse)
                    items.Cancel();
                qCWarning(lcSales) << "position not renumbered:" << e.what();
            }
        }
    }
    if (current > 0)
        items.Locate(u"REC_ID"_s, current);
    // the header sums once for the whole walk
    DM.qryItemsAfterPost();
    RefreshSum();
}

void TfrmMain::ReturnPositionToSource()
{
    db::Query &items = DM.qryItems;
    if (!FKasse || ItemCount() == 0)
        return;
    const qint32 line = items.FieldByName(u"REC_ID"_s).AsInteger();
    const qint32 source = items.FieldByName(u"JOURNAL_SRC"_s).AsInteger();
    const qint32 journal = DM.JournalID();
    FKasse->SetRecordId(source);
    const bool exists = source > 0 && FKasse->IsExistSourceReceipt();
    qint32 addressId = exists ? qint32(DM.qryJournal.FieldByName(u"ADDR_ID"_s).AsInteger()) : -2;
    qint32 target = source;
    TKIVOClients &clients = *DM.Clients;

    // the new parked receipt (when needed) and the line's move are one unit of work
    {
        db::Transaction tx(DM.Connection);
        if (!exists) {
            db::Sql insert(&DM.Connection);
            insert.SQL().SetText(QString::fromUtf8(kNewParkedReceiptSql));
            const QDateTime now = QDateTime::currentDateTime();
            insert.ParamByName(u"MA_ID"_s).SetAsInteger(clients.Settings.ActiveUserId);
            insert.ParamByName(u"BRUTTO_FLAG"_s).SetAsString(DM.GrossEnum());
            insert.ParamByName(u"KASSEN_ID"_s).SetAsInteger(TillNumber());
            insert.ParamByName(u"RDATUM"_s).SetAsDateTime(now);
            insert.ParamByName(u"WAEHRUNG"_s).SetAsString(clients.Settings.AnchorCurrency);
            insert.ParamByName(u"PR_EBENE"_s).SetAsInteger(clients.GetRegValue(TillKey(), u"PREISEBENE"_s, qint32(5)));
            insert.ParamByName(u"ERSTELLT"_s).SetAsDate(now.date());
            insert.ParamByName(u"ERST_NAME"_s).SetAsString(clients.GetUserName());
            for (int code = 0; code < 4; ++code)
                insert.ParamByName(u"MWST_%1"_s.arg(code)).SetAsFloat(clients.Settings.VatTable[size_t(code)]);
            insert.ParamByName(u"AT_MWST"_s).SetAsFloat(DM.KIVOTax ? DM.KIVOTax->ExchangeTax() : 0.0);
            insert.Execute();
            target = qint32(insert.LastInsertId());
        }
        db::Sql move(&DM.Connection);
        for (const char *sql : {kReturnSerialsSql, kReturnSubLinesSql, kReturnLineSql}) {
            move.SQL().SetText(QString::fromUtf8(sql));
            move.ParamByName(u"TARGET"_s).SetAsInteger(target);
            move.ParamByName(u"REC_ID"_s).SetAsInteger(line);
            move.ParamByName(u"JOURNAL_ID"_s).SetAsInteger(journal);
            if (move.SQL().Text().contains(u":ADDR_ID"_s))
                move.ParamByName(u"ADDR_ID"_s).SetAsInteger(addressId);
            move.Execute();
        }
        if (move.RowsAffected() != 1)
            throw db::DbError(u"Die Position ist nicht mehr Teil dieses Bons."_s);
        tx.Commit();
    }

    FKasse->SetRecordId(target);
    FKasse->UpdateReceiptPositionNumber();
    if (!exists) {
        FKasse->SetWithoutTax(false);
        FKasse->CalculateInvoice(true);
    }
    items.Refresh();
}

// ---- moving a line ----------------------------------------------------------------------------------------------

void TfrmMain::btnPosUpClick()
{
    MovePosition(false);
}

void TfrmMain::btnPosDownClick()
{
    MovePosition(true);
}

void TfrmMain::MovePosition(bool Down)
{
    db::Query &items = DM.qryItems;
    btnPosUp->setEnabled(false);
    btnPosDown->setEnabled(false);
    if (FIsInvoice || ItemCount() == 0) {
        UpdatePosButton();
        return;
    }
    if (items.State() != db::DataSetState::Browse && !items.Post())
        items.Cancel();
    const qint32 a = items.FieldByName(u"REC_ID"_s).AsInteger();
    items.DisableControls();
    try {
        Down ? items.Next() : items.Prior();
        const qint32 b = items.FieldByName(u"REC_ID"_s).AsInteger();
        if (b != a) {
            db::Transaction tx(DM.Connection);
            db::Sql swap(&DM.Connection);
            swap.SQL().SetText(QString::fromUtf8(kSwapPositionSql).arg(Down ? u"+1"_s : u"-1"_s));
            swap.ParamByName(u"REC_ID"_s).SetAsInteger(a);
            swap.Execute();
            swap.SQL().SetText(QString::fromUtf8(kSwapPositionSql).arg(Down ? u"-1"_s : u"+1"_s));
            swap.ParamByName(u"REC_ID"_s).SetAsInteger(b);
            swap.Execute();
            tx.Commit();
            items.Refresh();
        }
    } catch (const db::DbError &e) {
        ShowMessage(peError, VexaHtmlEscape(e.message()));
    }
    items.Locate(u"REC_ID"_s, a);
    items.EnableControls();
    DM.qryItemsAfterScroll();
}

// ---- the journal page: cancel and copy --------------------------------------------------------------------------

void TfrmMain::btnCancelReceiptClick()
{
    db::Query &list = DM.qryReceiptJournal;
    if (DM.Trainingsmodus() || !FKasse || !list.Active() || list.IsEmpty())
        return;
    if (!CanOpen(10112)) {
        ShowMessage(peError, kNoRights);
        return;
    }
    if (!AskYesNo(u"Soll der Bon "_s + list.FieldByName(u"VRENUM"_s).AsString() + u" wirklich storniert werden?"_s))
        return;
    TTillSettings *settings = frmSettings();
    const bool rksv = settings && settings->UseRKSV();
    if (rksv && settings->SigFail() &&
        ShowMessageDialog(DM.frmDialog, peWarning,
                          u"Buchung werden mit dem Vermerk <br><b>Signatur ausgefallen</b><br> versehen!"_s,
                          pdOKCancel) != prBtnOk)
        return;
    const qint32 recId = list.FieldByName(u"REC_ID"_s).AsInteger();
    if (list.FieldByName(u"QID"_s).AsInteger() == 32) {
        FKasse->SetRecordId(recId);
        // -1: nothing was made (or another till cancelled it first); nothing is printed then
        const qint32 newId = FKasse->CancelReceipt(rksv);
        OpenReceiptJournal();
        if (newId <= 0)
            return;
        list.Locate(u"REC_ID"_s, newId);
        ReceiptPrint(newId, -1);
    } else {
        const qint32 payId = list.FieldByName(u"PAY_ID"_s).AsInteger();
        if (payId <= 0)
            return;
        const qint32 newPayId = FKasse->CancelPayment(payId, TillNumber(), rksv);
        OpenReceiptJournal();
        if (newPayId <= 0)
            return;
        list.Locate(u"PAY_ID"_s, newPayId);
        const bool invoice = FIsInvoice;
        FIsInvoice = true;
        ReceiptPrint(recId, newPayId);
        FIsInvoice = invoice;
    }
}

void TfrmMain::btnCopyReceiptClick()
{
    db::Query &list = DM.qryReceiptJournal;
    if (!FKasse)
        return;
    if (ItemCount() > 0) {
        ShowMessage(peInfo, kLinesLeftCopy);
        return;
    }
    if (!list.Active() || list.IsEmpty() || list.FieldByName(u"QID"_s).AsInteger() != 32)
        return;
    const bool keepCustomer = list.FieldByName(u"ADDR_ID"_s).AsInteger() != -2 &&
                              AskYesNo(u"Möchten Sie den Kunden beibehalten? "_s);
    const qint32 empty = DM.qryJournal.Active() && !DM.qryJournal.IsEmpty()
                             ? DM.qryJournal.FieldByName(u"REC_ID"_s).AsInteger()
                             : -1;
    qint32 copy = 0;
    try {
        // the copy and the removal of the empty open receipt it replaces are one unit of work
        db::Transaction tx(DM.Connection);
        copy = FKasse->CopyReceipt(list.FieldByName(u"REC_ID"_s).AsInteger(), QString::number(TillNumber()),
                                   keepCustomer);
        if (copy > 0 && empty > 0) {
            db::Sql del(&DM.Connection);
            del.SQL().SetText(QString::fromUtf8(kDeleteEmptyReceiptSql));
            del.ParamByName(u"JOURNAL_ID"_s).SetAsInteger(empty);
            del.Execute();
        }
        tx.Commit();
    } catch (const db::DbError &e) {
        copy = 0;
        ShowMessage(peError, u"Der Bon konnte nicht kopiert werden:<br>"_s + VexaHtmlEscape(e.message()));
    }
    if (copy <= 0)
        return;
    ReopenReceipt();
    if (TTillSettings *settings = frmSettings(); settings && settings->UseTSE())
        DM.StartTransaction(32, -1);
    PageMain->setCurrentWidget(pMain);
    DM.qryItemsAfterPost();
    RefreshSum();
}

// ---- delivery note ----------------------------------------------------------------------------------------------

void TfrmMain::BonWeiterleiten()
{
    if (FIsInvoice || ItemCount() == 0)
        return;
    if (!CanOpen(10105)) {
        ShowMessage(peError, kNoRights);
        return;
    }
    if (DM.qryJournal.FieldByName(u"ADDR_ID"_s).AsInteger() <= 0) {
        PlaySound(stError);
        ShowMessage(peError, u"Fehlerhafte Kundenzuordnung!"_s);
        return;
    }
    if (!AskYesNo(u"Soll der Bon als Lieferschein weitegeführt werden?"_s))
        return;
    CopyToDeliveryNote();
}

void TfrmMain::CopyToDeliveryNote()
{
    if (!FKasse || !FSettingsForm)
        return;
    FKasse->SetCustomerId(DM.qryJournal.FieldByName(u"ADDR_ID"_s).AsInteger());
    FKasse->SetUseCustomerPayment(false);
    if (FKasse->GetCustomerPayment())
        FKasse->SetUseCustomerPayment(AskYesNo(u"Möchten Sie die ZAHLART des Kunden übernehmen ?"_s));
    FKasse->SetRecordId(DM.JournalID());
    const QString number = FKasse->CopyCashToDelivery(TillNumber());
    if (!number.isEmpty()) {
        TTillSettings &settings = FSettingsForm->Settings();
        const TTillSettingsControls &c = settings.Controls;
        // printed from the print dialog when it is shown, else at once
        if (!c.cbPrintProtocolOnReceipt)
            PrintForm()->printLieferschein(FKasse->LastInsertId(), settings.ShowProtocolPrintDialog(), QString(),
                                           c.cboProtocolPrinterType.Text, !settings.ShowProtocolPrintDialog(),
                                           c.seNumberOfProtocolCopies);
    }
    ReopenReceipt();
    DisplayWelcome();
}

} // namespace kivo
