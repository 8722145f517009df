// TfrmMain: the customer of the receipt: cash sale or an address of the address book, its numbers, price level,
// discount and tax exemption, and repricing the lines for it.
#include "core/dm1.h"
#include "core/kivoarticle.h"
#include "core/kivoclients.h"
#include "core/kivocodes.h"
#include "core/kivocustomers.h"
#include "core/tillsettings.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "sales/frmaddress.h"
#include "sales/frmmain.h"
#include "sales/saleslog.h"
#include "ui/dbkivogrid.h"
#include "core/forms/frmlogin.h"
#include "ui/tools/kivo_tools.h"
#include "ui/vexacolor.h"

#include <QDateTime>
#include <QLabel>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {
const char *const kCashSaleLinesSql = "UPDATE JOURNALPOS SET ADDR_ID = -2 WHERE JOURNAL_ID= :JOURNAL_ID";
const char *const kCustomerLinesSql = "UPDATE JOURNALPOS SET ADDR_ID = :ADDR_ID WHERE JOURNAL_ID= :JOURNAL_ID";
const char *const kNoRights = "Für diese Funktion fehlen Ihnen die Rechte.";
} // namespace

TfrmAddress *TfrmMain::AddressForm()
{
    if (!FAddressForm)
        FAddressForm = std::make_unique<TfrmAddress>(DM, this);
    return FAddressForm.get();
}

// The header post of a customer change: a refused or failed post is shown and logged, and the edit dropped.
bool TfrmMain::PostCustomerHeader()
{
    db::Query &j = DM.qryJournal;
    QString why;
    try {
        if (j.Post())
            return true;
        why = u"der Bon hat die Änderung abgelehnt"_s;
    } catch (const db::DbError &e) {
        why = e.message();
    }
    if (j.State() != db::DataSetState::Browse)
        j.Cancel();
    qCWarning(lcSales).noquote() << "customer of the receipt not stored:" << why;
    ShowMessage(peError, u"Der Kunde konnte dem Bon nicht zugewiesen werden:<br>"_s + VexaHtmlEscape(why));
    return false;
}

void TfrmMain::SetAddress(qint32 ID)
{
    db::Query &j = DM.qryJournal;
    TTillSettings *settings = frmSettings();
    const qint32 tillLevel = settings ? settings->PriceLevel() : 1;
    const qint32 till = TillNumber();
    bool found = false;
    try {
        // 1: a receipt to put the customer on
        if (!j.Active())
            j.Open();
        if (j.IsEmpty()) {
            try {
                if (j.Append()) {
                    DM.AllocateJournal();
                    j.Post();
                }
            } catch (const db::DbError &e) {
                if (j.State() == db::DataSetState::Insert)
                    j.Cancel();
                qCWarning(lcSales).noquote() << "new receipt for the customer not stored:" << e.message();
            }
            if (!j.IsEmpty())
                DM.SetJournalID(j.FieldByName(u"REC_ID"_s).AsInteger());
        }
        if (j.IsEmpty())
            return;
        auto set = [&j](const char *name, const QVariant &value) {
            j.FieldByName(QString::fromLatin1(name)).SetValue(value);
        };
        db::Sql lines(&DM.Connection);
        if (ID == customers::kCashSale) {
            // 2: cash sale
            DM.SetGross(true);
            j.Edit();
            set("ADDR_ID", customers::kCashSale);
            set("BRUTTO_FLAG", DM.GrossEnum());
            set("MWST_FREI_FLAG", u"N"_s);
            set("GEGENKONTO", -1);
            set("PR_EBENE", tillLevel);
            set("VERTRETER_ID", -1);
            set("GLOBRABATT", 0.0);
            set("LIEFART", 0);
            set("ZAHLART", 1);
            set("SOLL_STAGE", 0);
            set("SOLL_SKONTO", 0.0);
            set("SOLL_NTAGE", 1);
            set("SOLL_RATEN", 1);
            set("SOLL_RATBETR", 0.0);
            set("KUN_NAME1", u"Barverkauf"_s);
            for (const char *n : {"KUN_NUM", "KUN_ANREDE", "KUN_STRASSE", "KUN_LAND", "KUN_PLZ", "KUN_ORT", "KUN_NAME2",
                                  "KUN_NAME3", "KUN_ABTEILUNG", "KUN_UST_NUM", "KUN_HAUSNR", "KUN_ADRESSZUSATZ"})
                set(n, QString());
            if (PostCustomerHeader()) {
                lines.SQL().SetText(QString::fromLatin1(kCashSaleLinesSql));
                lines.ParamByName(u"JOURNAL_ID"_s).SetAsInteger(DM.JournalID());
                lines.Execute();
            }
        } else {
            // 3: an address
            std::unique_ptr<db::Query> a = customers::ReadAddress(DM.Connection, ID);
            if (a->RecordCount() == 1) {
                found = true;
                if (customers::IsEmptyNumber(a->FieldByName(u"KUNNUM1"_s).AsString()) ||
                    a->FieldByName(u"DEB_NUM"_s).AsLargeInt() == 0) {
                    try {
                        customers::AssignCustomerNumbers(*DM.Clients, ID);
                    } catch (const std::exception &e) {
                        // the customer is assigned all the same, with the numbers he has
                        qCWarning(lcSales).noquote() << "customer numbers not given:" << e.what();
                    }
                    a = customers::ReadAddress(DM.Connection, ID);
                }
                auto text = [&a](const char *name) { return a->FieldByName(QString::fromLatin1(name)).AsString(); };
                if (text("MWST_FREI_FLAG") == u"Y") {
                    DM.SetGross(false);
                    FIsNoTax = true;
                } else {
                    DM.SetGross(true);
                }
                j.Edit();
                set("ADDR_ID", ID);
                set("PR_EBENE", customers::ReceiptPriceLevel(j.FieldByName(u"PR_EBENE"_s).AsInteger(),
                                                             a->FieldByName(u"PR_EBENE"_s).AsInteger(),
                                                             settings ? settings->MaxPriceLevel() : 5, tillLevel));
                set("TERM_ID", till);
                set("QUELLE", qint32(quOffen));
                set("QUELLE_SUB", qint32(qsKassenbeleg));
                set("RDATUM", QDateTime::currentDateTime());
                set("SOLL_STAGE", 0);
                set("SOLL_SKONTO", 0.0);
                set("SOLL_NTAGE", 1);
                set("SOLL_RATEN", 1);
                set("SOLL_RATBETR", 0.0);
                set("SOLL_RATINTERVALL", 1);
                set("KUN_NUM", text("KUNNUM1"));
                for (const char *n : {"ANREDE", "NAME1", "NAME2", "NAME3", "ABTEILUNG", "STRASSE", "HAUSNR",
                                      "ADRESSZUSATZ", "LAND", "PLZ", "ORT"})
                    set(QByteArray("KUN_").append(n).constData(), text(n));
                set("KUN_UST_NUM", text("UST_NUM"));
                set("GEGENKONTO", a->FieldByName(u"DEB_NUM"_s).AsLargeInt());
                set("LIEFART", 0);
                set("ZAHLART", 1);
                set("WAEHRUNG", DM.Clients->Settings.AnchorCurrency);
                set("VERTRETER_ID", a->FieldByName(u"VERTRETER_ID"_s).AsInteger());
                set("ERST_NAME", DM.Clients->Settings.ActiveUserName);
                set("MA_ID", DM.Clients->Settings.ActiveUserId);
                set("GLOBRABATT", a->FieldByName(u"GRABATT"_s).AsFloat());
                set("MWST_FREI_FLAG", text("MWST_FREI_FLAG") == u"Y" ? u"Y"_s : u"N"_s);
                set("BRUTTO_FLAG", DM.GrossEnum());
                if (PostCustomerHeader()) {
                    lines.SQL().SetText(QString::fromLatin1(kCustomerLinesSql));
                    lines.ParamByName(u"ADDR_ID"_s).SetAsInteger(ID);
                    lines.ParamByName(u"JOURNAL_ID"_s).SetAsInteger(DM.JournalID());
                    lines.Execute();
                }
            }
        }
    } catch (const db::DbError &e) {
        if (j.Active() && j.State() != db::DataSetState::Browse)
            j.Cancel();
        qCWarning(lcSales).noquote() << "customer of the receipt:" << e.message();
        ShowMessage(peError, VexaHtmlEscape(e.message()));
    }

    // 4: prices for the new customer
    if (ItemCount() > 0 && !FIsInvoice) {
        if (FIsNoTax) {
            RepriceItems();
            if (DM.Gross())
                FIsNoTax = false;
        } else if (found && j.Active() && !j.IsEmpty() && j.FieldByName(u"PR_EBENE"_s).AsInteger() != tillLevel &&
                   AskYesNo(u"Der Kunde hat sich geändert.\r\nSollen die Preise neu berechnet werden ?"_s)) {
            RepriceItems();
        }
    }

    // 5
    try {
        if (DM.qryItems.Active())
            DM.qryItems.Refresh();
        DM.qryItemsAfterPost();
    } catch (const db::DbError &e) {
        qCWarning(lcSales).noquote() << "receipt after the customer change:" << e.message();
        ShowMessage(peError, VexaHtmlEscape(e.message()));
    }
    SetCustomerText(j.Active() && !j.IsEmpty() ? j.FieldByName(u"CALC_KUNDE"_s).AsString() : QString());
    RefreshSum();
}

void TfrmMain::RepriceItems()
{
    db::Query &items = DM.qryItems;
    db::Query &j = DM.qryJournal;
    if (!items.Active() || items.IsEmpty() || !j.Active() || j.IsEmpty() || !FArticle)
        return;
    const qint32 address = j.FieldByName(u"ADDR_ID"_s).AsInteger();
    const qint32 level = j.FieldByName(u"PR_EBENE"_s).AsInteger();
    const double discount = j.FieldByName(u"GLOBRABATT"_s).AsFloat();
    const bool gross = DM.Gross();
    items.DisableControls();
    struct Attach
    {
        db::Query &items;
        ~Attach() { items.EnableControls(); }
    } attach{items};
    try {
        for (items.First(); !items.Eof(); items.Next()) {
            FArticle->SetArticleId(items.FieldByName(u"ARTIKEL_ID"_s).AsInteger());
            double price = 0;
            if (!FArticle->GetPrice(address, level, gross, items.FieldByName(u"MENGE"_s).AsFloat(), price))
                continue;
            items.Edit();
            items.FieldByName(u"EPREIS"_s).SetAsFloat(price);
            items.FieldByName(u"RABATT"_s).SetAsFloat(items.FieldByName(u"NO_RABATT_FLAG"_s).AsString() != u"N" ? 0.0
                                                                                                             : discount);
            if (!items.Post()) {
                items.Cancel();
                qCWarning(lcSales) << "line" << items.RecNo() << "kept its price: its post was refused";
            }
        }
    } catch (const db::DbError &e) {
        if (items.State() != db::DataSetState::Browse)
            items.Cancel();
        qCWarning(lcSales).noquote() << "repricing the receipt:" << e.message();
        ShowMessage(peError, VexaHtmlEscape(e.message()));
    }
}

qint32 TfrmMain::GetCustomerIdByNumber(const QString &Number)
{
    return customers::GetCustomerIdByNumber(DM.Connection, Number);
}

void TfrmMain::SelectCustomer(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (!CanOpen(customers::kAddressModule)) {
        ShowMessage(peError, QString::fromUtf8(kNoRights));
        return;
    }
    TfrmAddress *form = AddressForm();
    if (OnAddressShown)
        QTimer::singleShot(0, form, [this, form] {
            if (form->isVisible())
                OnAddressShown(*form);
        });
    if (form->ShowModal() != mrOk)
        return;
    const qint32 id = form->CustomerId();
    SetAddress(id);
    qint32 parked = 0;
    try {
        parked = customers::CountParkedReceipts(DM.Connection, TillNumber(), id);
    } catch (const db::DbError &e) {
        qCWarning(lcSales).noquote() << "parked receipts of the customer:" << e.message();
    }
    if (parked == 1)
        ShowMessage(peInfo, u"Zu diesem Kunden gibt es bereits einen geparkten Bon!\r\n\r\n"_s);
    else if (parked > 1)
        ShowMessage(peInfo, u"Zu diesem Kunden gibt es bereits %1 geparkte Bons!\r\n\r\n"_s.arg(parked));
}

} // namespace kivo
