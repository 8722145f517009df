// The manager page of the sales window and the print entry points. The cash office's pages are forms whose main
// panel the window borrows into pnlManager, one at a time; a running Z closing may veto its release. Every
// print of a receipt, a voucher, a closing, the journal or the cash book leaves through here: as the text file of
// the receipt renderer to the receipt printer, or through a report template of the print form.
#include "sales/frmmain.h"
#include "output/dmreceipthost.h"

#include "core/dm1.h"
#include "core/forms/frmeinstellungen.h"
#include "core/kivoclients.h"
#include "core/kivocodes.h"
#include "output/forms/frmprint.h"
#include "output/forms/printpreview.h"
#include "output/kivoreceipt.h"
#include "platform/db/query.h"
#include "sales/saleslog.h"
#include "ui/dbkivogrid.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {

// The right that governs every print of the till.
constexpr qint32 kPrintModul = 10010;

struct ManagerItem
{
    const char *caption;
    qint32 tag;
    bool header; // header items and the splitter take no selection of their own
};

const ManagerItem kManagerItems[] = {
    {"Buchungen", mmKeines, true},
    {"Kassenbuch", mmKassenbuch, false},
    {"Kassensturz", mmKassensturz, false},
    {"Berichte", mmKeines, true},
    {"Zwischenbericht X-Bon", mmXBon, false},
    {"Kassenabschluss Z-Bon", mmZBon, false},
    {"Kassenjournal", mmKassenjournal, false},
    {"Sonstiges", mmKeines, true},
    {"Protokoll", mmProtokoll, false},
    {"", mmKeines, true}, // splitter
    {"Zurück zur Hauptseite", mmKeines, false},
};

constexpr int kTagRole = Qt::UserRole;

} // namespace

// ---- the manager page -------------------------------------------------------------------------------------

void TfrmMain::BuildManagerPage(QWidget *SalesPage)
{
    Pager = new QStackedWidget(this);
    Pager->setObjectName(u"Pager"_s);
    pageSales = SalesPage;
    Pager->addWidget(pageSales);

    pageInsert = new QWidget(Pager);
    pageInsert->setObjectName(u"pageInsert"_s);
    auto *insertLayout = new QVBoxLayout(pageInsert);
    insertLayout->setContentsMargins(0, 0, 0, 0);
    pnlInsert = new QWidget(pageInsert);
    pnlInsert->setObjectName(u"pnlInsert"_s);
    new QVBoxLayout(pnlInsert);
    insertLayout->addWidget(pnlInsert);
    Pager->addWidget(pageInsert);

    pageManager = new QWidget(Pager);
    pageManager->setObjectName(u"pageManager"_s);
    auto *managerLayout = new QHBoxLayout(pageManager);
    managerLayout->setContentsMargins(2, 2, 2, 2);
    mManager = new QListWidget(pageManager);
    mManager->setObjectName(u"mManager"_s);
    mManager->setFixedWidth(220);
    for (const ManagerItem &m : kManagerItems) {
        auto *item = new QListWidgetItem(QString::fromUtf8(m.caption), mManager);
        item->setData(kTagRole, m.tag);
        if (m.header) {
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
            item->setFlags(Qt::ItemIsEnabled);
        }
    }
    managerLayout->addWidget(mManager);
    pnlManager = new QWidget(pageManager);
    pnlManager->setObjectName(u"pnlManager"_s);
    auto *panelLayout = new QHBoxLayout(pnlManager);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    managerLayout->addWidget(pnlManager, 1);
    Pager->addWidget(pageManager);
    connect(mManager, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        bool allow = true;
        SelectManagerModule(mManager, item, allow);
    });
    setCentralWidget(Pager);

    // "Druckvorschau" of the sales page: the receipt being entered as the printer would print it
    // (the window places it among the option buttons)
    btnPrintPreview = new QPushButton(u"Druckvorschau"_s, pMain);
    btnPrintPreview->setObjectName(u"btnPrintPreview"_s);
    btnPrintPreview->setFocusPolicy(Qt::NoFocus);
    connect(btnPrintPreview, &QPushButton::clicked, this, [this] { btnPrintPreviewClick(); });
    connect(FButtons.value(TMainControl::btnPrintJournalReceipt), &QPushButton::clicked, this,
            [this] { btnPrintJournalReceiptClick(); });
    connect(FButtons.value(TMainControl::btnJournalPrintPreview), &QPushButton::clicked, this,
            [this] { btnJournalPrintPreviewClick(); });
}

void TfrmMain::ShowManagerPage()
{
    ReleaseInsertedForm(this);
    Pager->setCurrentWidget(pageManager);
    SetManagerStandardPage();
}

void TfrmMain::ShowSalesPage()
{
    Pager->setCurrentWidget(pageSales);
}

IKIVOManagerModule *TfrmMain::ManagerModule(TManagerModul Kind) const
{
    const auto it = FManagerModules.find(Kind);
    return it == FManagerModules.end() ? nullptr : it->second.get();
}

void TfrmMain::SelectManagerModule(QObject *Sender, QListWidgetItem *Item, bool &Allow)
{
    Q_UNUSED(Sender);
    Allow = true;
    if (!Item)
        return;
    const qint32 tag = Item->data(kTagRole).toInt();
    // the one item with Tag 0 that acts: back to the sales pages
    if (tag == mmKeines && Item->text() == u"Zurück zur Hauptseite"_s) {
        ShowSalesPage();
        return;
    }
    SelectManagerModule(tag);
}

void TfrmMain::SelectManagerModule(qint32 Tag)
{
    if (Tag == FLastMangerModulId)
        return;
    ReleaseManagerModule(this);
    if (!FCancelReport || Tag <= 0)
        return;
    FLastMangerModulId = Tag;
    switch (Tag) {
    case mmKassenbuch:
    case mmKassensturz:
    case mmKassenjournal:
    case mmProtokoll:
        EmbedManagerModule(TManagerModul(Tag), false);
        break;
    case mmXBon:
    case mmZBon:
        EmbedManagerModule(mmXBon, Tag == mmXBon);
        break;
    default:
        break;
    }
}

void TfrmMain::EmbedManagerModule(TManagerModul Kind, bool XProtocol)
{
    auto it = FManagerModules.find(Kind);
    if (it == FManagerModules.end()) {
        if (!MakeManagerModule)
            return;
        std::unique_ptr<IKIVOManagerModule> made = MakeManagerModule(Kind);
        if (!made || !made->MainPanel())
            return;
        it = FManagerModules.emplace(Kind, std::move(made)).first;
    }
    IKIVOManagerModule &m = *it->second;
    if (Kind == mmXBon)
        m.SetCallAsXProtocol(XProtocol);
    QWidget *panel = m.MainPanel();
    panel->setParent(pnlManager);
    pnlManager->layout()->addWidget(panel);
    panel->show();
    m.FormActivate(this);
}

void TfrmMain::ReleaseManagerModule(QObject *Sender)
{
    Q_UNUSED(Sender);
    FCancelReport = true;
    for (auto it = FManagerModules.begin(); it != FManagerModules.end();) {
        IKIVOManagerModule &m = *it->second;
        QWidget *panel = m.MainPanel();
        if (!panel || panel->parentWidget() != pnlManager) {
            ++it;
            continue;
        }
        m.FormDeactivate(this);
        if (it->first == mmXBon && !m.CancelReport()) {
            // the user stays in the running closing: it keeps its place and its Tag
            FCancelReport = false;
            return;
        }
        pnlManager->layout()->removeWidget(panel);
        panel->hide();
        if (QWidget *owner = m.Form(); owner && owner != panel)
            panel->setParent(owner);
        it = FManagerModules.erase(it);
    }
}

void TfrmMain::SetManagerStandardPage()
{
    ResetManagerList();
    FLastMangerModulId = mmStartseite;
    ReleaseManagerModule(this); // the veto is not asked here: the start page goes beside a vetoing closing
    EmbedManagerModule(mmStartseite, false);
}

void TfrmMain::ResetManagerList()
{
    const QSignalBlocker block(mManager);
    mManager->clearSelection();
    mManager->setCurrentItem(nullptr);
}

void TfrmMain::ReleaseInsertedForm(QObject *Sender)
{
    Q_UNUSED(Sender);
    // Forms shown in pnlInsert (the parked receipts) bring their own hand-back; none is borrowed yet.
    for (QWidget *w : pnlInsert->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->property("kivoBorrowedOwner").isValid())
            if (auto *owner = w->property("kivoBorrowedOwner").value<QWidget *>()) {
                pnlInsert->layout()->removeWidget(w);
                w->setParent(owner);
            }
}

// ---- print entry points -----------------------------------------------------------------------------------

bool TfrmMain::CheckPrintRight()
{
    if (DM.Clients->CanPrint(kPrintModul, 0))
        return true;
    ShowMessage(peError, u"Für diese Funktion fehlen Ihnen die Rechte."_s);
    return false;
}

void TfrmMain::ReceiptPrint(qint32 RecId, qint32 PayId)
{
    FUsePrintDraft = false;
    if (RecId <= 0 || !FSettingsForm)
        return;
    if (UseReceiptPrinter()) {
        TTillSettings &settings = FSettingsForm->Settings();
        TDMReceiptHost host(DM, settings, FPrintDriver);
        bool ok;
        QString error;
        if (FIsInvoice) {
            FLastPayId = PayId;
            TKIVOReceipt receipt(host, RecId, PayId, true);
            receipt.SetChangePayCaption(settings.ChangePayCaption());
            ok = receipt.CreateVoucher(false);
            error = receipt.LastError();
        } else {
            TKIVOReceipt receipt(host, RecId);
            receipt.SetChangePayCaption(settings.ChangePayCaption());
            ok = receipt.CreateReceipt(false);
            error = receipt.LastError();
        }
        if (!ok) {
            ShowDeviceError(u"Der Bon konnte nicht erstellt werden: "_s + error);
            return;
        }
    }
    FLastReceiptId = RecId;
    printLastReceipt(this);
}

void TfrmMain::ReceiptDraftPrint(qint32 RecId)
{
    FUsePrintDraft = true;
    if (RecId > 0 && FSettingsForm) {
        bool ok = true;
        QString error;
        if (UseReceiptPrinter()) {
            TTillSettings &settings = FSettingsForm->Settings();
            TDMReceiptHost host(DM, settings, FPrintDriver);
            TKIVOReceipt receipt(host, RecId);
            receipt.SetPrintDraft(true);
            receipt.SetChangePayCaption(settings.ChangePayCaption());
            ok = receipt.CreateReceipt(false);
            error = receipt.LastError();
        }
        if (ok) {
            FLastReceiptId = RecId;
            printLastReceipt(this);
        } else {
            ShowDeviceError(u"Der Bon konnte nicht erstellt werden: "_s + error);
        }
    }
    FUsePrintDraft = false;
}

void TfrmMain::printLastReceipt(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (!FSettingsForm || FLastReceiptId <= 0 || !CheckPrintRight())
        return;
    if (UseReceiptPrinter()) {
        SendPrintFile(pfReceipt);
        return;
    }
    const TTillSettingsControls &c = FSettingsForm->Settings().Controls;
    TfrmPrint *form = PrintForm();
    if (FIsInvoice) {
        form->printVoucher(FLastReceiptId, FLastPayId, c.cbShowPrintDialog, c.cbPrintPayForm.Text,
                           c.cboPrinterType.Text, c.cbPrintDirectly, c.seNumberOfCopies);
        return;
    }
    form->printReceipt(FLastReceiptId, c.cbShowPrintDialog,
                       FIsCancelReceipt ? c.cbPrintStornoForm.Text : c.cboPrintForm.Text, c.cboPrinterType.Text,
                       c.cbPrintDirectly, c.seNumberOfCopies, FIsCancelReceipt ? false : FUsePrintDraft);
}

void TfrmMain::btnPrintLastReceiptClick()
{
    SetIsCancelReceipt(false);
    printLastReceipt(btnPrintLastReceipt);
}

void TfrmMain::RouteProtocol(const QString &Template, qint32 RecId,
                             const std::function<void(TfrmPrint &, bool, const QString &, bool, qint32)> &Report)
{
    if (!FSettingsForm || !CheckPrintRight())
        return;
    const TTillSettingsControls &c = FSettingsForm->Settings().Controls;
    if (c.cbPrintProtocolOnReceipt) {
        if (!Template.isNull()) {
            TDMReceiptHost host(DM, FSettingsForm->Settings(), FPrintDriver);
            TKIVOReceipt receipt(host, Template, RecId); // renders and writes the protocol file at once
            if (!receipt.LastError().isEmpty()) {
                ShowDeviceError(u"Das Protokoll konnte nicht erstellt werden: "_s + receipt.LastError());
                return;
            }
        }
        SendPrintFile(pfProtocol);
        return;
    }
    Report(*PrintForm(), c.cbShowProtocolPrintDialog, c.cboProtocolPrinterType.Text, !c.cbShowProtocolPrintDialog,
           c.seNumberOfProtocolCopies);
}

void TfrmMain::PrintProtocol(qint32 RecId)
{
    if (RecId <= 0)
        return;
    // the closing has written its protocol file (a null template: nothing is rendered here)
    RouteProtocol(QString(), RecId, [RecId](TfrmPrint &f, bool show, const QString &printer, bool direct, qint32 n) {
        f.printFinish(RecId, show, QString(), printer, direct, n);
    });
}

void TfrmMain::PrintProtocol(qint32 RecId, TKIVOPosProtocolTyp ProtocolTyp, const QString &Template)
{
    if (RecId <= 0)
        return;
    RouteProtocol(Template.isNull() ? u""_s : Template, RecId,
                  [=](TfrmPrint &f, bool show, const QString &printer, bool direct, qint32 n) {
                      f.printProtocol(RecId, ProtocolTyp, show, QString(), printer, direct, n);
                  });
}

void TfrmMain::PrintJournal(const QDate &FromDate, const QDate &ToDate, TKIVOPosProtocolTyp ProtocolTyp,
                            const QString &Template)
{
    RouteProtocol(Template.isNull() ? u""_s : Template, -1,
                  [=](TfrmPrint &f, bool show, const QString &printer, bool direct, qint32 n) {
                      f.printJournal(FromDate, ToDate, ProtocolTyp, show, QString(), printer, direct, n);
                  });
}

void TfrmMain::PrintCashBook(const QDate &FromDate, const QDate &ToDate, const QDate &LastBookDate,
                             double StartBalance, double EndBalance, const QString &Periode,
                             TKIVOPosProtocolTyp ProtocolTyp, const QString &Template)
{
    RouteProtocol(Template.isNull() ? u""_s : Template, -1,
                  [=](TfrmPrint &f, bool show, const QString &printer, bool direct, qint32 n) {
                      f.printCashBook(FromDate, ToDate, LastBookDate, StartBalance, EndBalance, Periode,
                                      ProtocolTyp, show, QString(), printer, direct, n);
                  });
}

// ---- the journal page's print and preview -----------------------------------------------------------------

void TfrmMain::btnPrintJournalReceiptClick()
{
    db::DataSet &j = DM.qryReceiptJournal;
    if (!j.Active() || j.IsEmpty() || !FSettingsForm)
        return;
    FUsePrintDraft = false;
    const qint32 qid = j.FieldByName(u"QID"_s).AsInteger();
    const qint32 recId = j.FieldByName(u"REC_ID"_s).AsInteger();
    const qint32 payId = j.FieldByName(u"PAY_ID"_s).AsInteger();
    const bool storno = j.FieldByName(u"ZAHLSTORNO"_s).AsInteger() == 1;
    const qint32 deliveryNote = j.FieldByName(u"LS_ID"_s).AsInteger();
    const bool receipt = qid == quKassenbeleg;
    const TTillSettingsControls &c = FSettingsForm->Settings().Controls;
    if (recId <= 0 || !CheckPrintRight())
        return;
    if (UseReceiptPrinter() && !(deliveryNote > 0)) {
        TDMReceiptHost host(DM, FSettingsForm->Settings(), FPrintDriver);
        std::unique_ptr<TKIVOReceipt> r = receipt ? std::make_unique<TKIVOReceipt>(host, recId)
                                                  : std::make_unique<TKIVOReceipt>(host, recId, payId, storno);
        r->SetChangePayCaption(FSettingsForm->Settings().ChangePayCaption());
        if (!(receipt ? r->CreateReceipt(false) : r->CreateVoucher(false))) {
            ShowDeviceError(u"Der Bon konnte nicht erstellt werden: "_s + r->LastError());
            return;
        }
    }
    // the invoice flag of this print stays here: the window's own mode is LockUnlock's
    const bool invoiceMode = FIsInvoice;
    const qint32 lastPay = FLastPayId;
    FIsInvoice = !receipt;
    FLastPayId = receipt ? -1 : payId;
    FLastReceiptId = recId;
    if (deliveryNote > 0) {
        if (!c.cbPrintProtocolOnReceipt)
            PrintForm()->printLieferschein(deliveryNote, c.cbShowProtocolPrintDialog, QString(),
                                           c.cboProtocolPrinterType.Text, !c.cbShowProtocolPrintDialog,
                                           c.seNumberOfProtocolCopies);
    } else {
        printLastReceipt(this);
    }
    FIsInvoice = invoiceMode;
    FLastPayId = lastPay;
}

void TfrmMain::PreviewReceipt(qint32 RecId, qint32 PayId, bool Storno, bool Voucher)
{
    if (!FSettingsForm || RecId <= 0)
        return;
    TDMReceiptHost host(DM, FSettingsForm->Settings(), FPrintDriver);
    std::unique_ptr<TKIVOReceipt> r =
        Voucher ? std::make_unique<TKIVOReceipt>(host, RecId, PayId, Storno) : std::make_unique<TKIVOReceipt>(host, RecId);
    r->SetChangePayCaption(FSettingsForm->Settings().ChangePayCaption());
    if (!(Voucher ? r->CreateVoucher(true) : r->CreateReceipt(true))) {
        ShowDeviceError(u"Der Bon konnte nicht erstellt werden: "_s + r->LastError());
        return;
    }
    const QString caption = u"Bon Druckvorschau"_s;
    if (ShowReceiptPreview) {
        ShowReceiptPreview(caption, r->ReceiptString());
        return;
    }
    TfrmPrintPreview preview(this);
    preview.setWindowTitle(caption);
    preview.SetReceiptString(r->ReceiptString());
    preview.exec();
}

void TfrmMain::btnJournalPrintPreviewClick()
{
    db::DataSet &j = DM.qryReceiptJournal;
    if (!j.Active() || j.IsEmpty())
        return;
    const bool receipt = j.FieldByName(u"QID"_s).AsInteger() == quKassenbeleg;
    PreviewReceipt(j.FieldByName(u"REC_ID"_s).AsInteger(), j.FieldByName(u"PAY_ID"_s).AsInteger(),
                   j.FieldByName(u"ZAHLSTORNO"_s).AsInteger() == 1, !receipt);
}

void TfrmMain::btnPrintPreviewClick()
{
    if (FIsInvoice || !DM.qryJournal.Active() || DM.qryJournal.IsEmpty())
        return;
    PreviewReceipt(DM.qryJournal.FieldByName(u"REC_ID"_s).AsInteger(), -1, false, false);
}

} // namespace kivo
