// The end of the open receipt: parking, paying through the payment dialog, booking, aborting, printing the
// receipt file on the receipt printer and opening the cash drawer.
#include "sales/frmmain.h"
#include "sales/frmzahlung.h"
#include "output/dmreceipthost.h"

#include "core/dm1.h"
#include "core/forms/frmeinstellungen.h"
#include "core/kivochain.h"
#include "core/kivoclients.h"
#include "core/kivocodes.h"
#include "core/portmap.h"
#include "core/tillsettings.h"
#include "fiscal/kivokasse.h"
#include "output/forms/frmprint.h"
#include "output/kivoreceipt.h"
#include "output/kivoserial.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/rtl/cp1252.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/floatformat.h"
#include "sales/dialogrun.h"
#include "sales/saleslog.h"
#include "ui/tools/kivo_tools.h"
#include "ui/vexabutton.h"
#include "ui/vexacolor.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {

const char *const kSetTermIdSql = "UPDATE JOURNAL SET TERM_ID= :TERM_ID \nWHERE REC_ID = :JOURNAL_ID AND QUELLE=13";
const char *const kParkLinesSql = "UPDATE JOURNALPOS SET JOURNAL_SRC=-1 WHERE JOURNAL_ID=:ID";
// The signature-outage marks are set and listed per till: the collect receipt clears only this till's rows.
const char *const kClearJournalOutageSql =
    "UPDATE JOURNAL SET SIG_AUSGEFALLEN = 'N' WHERE SIG_AUSGEFALLEN= 'Y' AND KASSEN_ID=:KASSEN_ID";
const char *const kClearPaymentOutageSql =
    "UPDATE ZAHLUNGEN SET SIG_AUSGEFALLEN = 'N' WHERE SIG_AUSGEFALLEN= 'Y' AND KASSEN_ID=:KASSEN_ID";

} // namespace

void TfrmMain::BuildPaymentControls(QBoxLayout *Options, QMenu *Menu)
{
    auto button = [this, Options](const char *name, const char *caption) {
        auto *b = new QPushButton(QString::fromUtf8(caption), pMain);
        b->setObjectName(QString::fromUtf8(name));
        b->setFocusPolicy(Qt::NoFocus);
        Options->addWidget(b);
        return b;
    };
    btnPrintLastReceipt = button("btnPrintLastReceipt", "letzten Bon drucken");
    btnPrintLastReceipt->setEnabled(false);
    btnOpenDrawer = button("btnOpenDrawer", "Kassenlade");
    miPrintLastReceipt = Menu->addAction(u"letzten Bon drucken"_s);
    miPrintLastReceipt->setEnabled(false);
    miOpenDrawer = Menu->addAction(u"Kassenlade öffnen"_s);
    miLogout = Menu->addAction(u"Abmelden / Kassiererwechsel"_s);

    connect(FButtons.value(TMainControl::btnPay), &QPushButton::clicked, this, [this] { btnPayClick(); });
    connect(FActions.value(TMainControl::miFinishReceipt), &QAction::triggered, this, [this] { btnPayClick(); });
    connect(FButtons.value(TMainControl::btnParkReceipt), &QPushButton::clicked, this, [this] { ParkReceipt(); });
    connect(FActions.value(TMainControl::miParkReceipt), &QAction::triggered, this, [this] { ParkReceipt(); });
    connect(FButtons.value(TMainControl::btnBonAbbruch), &QPushButton::clicked, this,
            [this] { AbortReceipt(FIsInvoice); });
    connect(btnPrintLastReceipt, &QPushButton::clicked, this, [this] { printReceipt(miPrintLastReceipt); });
    connect(miPrintLastReceipt, &QAction::triggered, this, [this] { printReceipt(miPrintLastReceipt); });
    connect(btnOpenDrawer, &QPushButton::clicked, this, [this] { OeffneLade(loManuell); });
    connect(miOpenDrawer, &QAction::triggered, this, [this] { OeffneLade(loManuell); });
    connect(miLogout, &QAction::triggered, this, [this] { miLogoutClick(miLogout); });
}

TfrmZahlung *TfrmMain::PaymentForm()
{
    if (!FPaymentForm)
        FPaymentForm = std::make_unique<TfrmZahlung>(DM, *this, this);
    return FPaymentForm.get();
}

// ---- helpers ----------------------------------------------------------------------------------------------

bool TfrmMain::UseReceiptPrinter() const
{
    return FSettingsForm && FSettingsForm->Settings().Controls.cbUseReceiptPrinter;
}

QString TfrmMain::ReceiptFileName(const QString &Prefix) const
{
    return TKIVOReceipt::ReceiptFile(DM.Clients->Settings.PublicDirectory, Prefix,
                                     FSettingsForm ? FSettingsForm->Settings().CashRegisterNumber : QString());
}

void TfrmMain::ShowDeviceError(const QString &Text)
{
    FDeviceError = Text;
    qCWarning(lcSales).noquote() << Text;
    ShowInfo(Text);
    if (FStatus.size() > 2)
        FStatus.at(2)->setText(u"<font color=\"#ff0000\">%1</font>"_s.arg(VexaHtmlEscape(Text)));
}

void TfrmMain::DisplayWelcome()
{
    if (!FSerial || FDisplayPort < 1 || FDisplayPort > 16)
        return;
    try {
        FSerial->SendDisplayCommand(FDisplayDriver.Welcome, {}, true);
    } catch (const std::exception &e) {
        qCWarning(lcSales) << "display:" << e.what();
    }
}

void TfrmMain::SendPaymentDisplay(const QString &Screen, const QList<rtl::FormatArg> &Data)
{
    if (!FSerial || FDisplayPort < 1 || FDisplayPort > 16)
        return;
    try {
        FSerial->SendDisplayCommand(Screen, Data, true);
    } catch (const std::exception &e) {
        qCWarning(lcSales) << "display:" << e.what();
    }
}

void TfrmMain::ReopenReceipt()
{
    try {
        DM.qryJournal.Close();
        DM.qryItems.Close();
        DM.qryJournal.Open();
    } catch (const db::DbError &e) {
        ShowMessage(peError, VexaHtmlEscape(e.message()));
    }
    RefreshSum();
}

// ---- parking ----------------------------------------------------------------------------------------------

void TfrmMain::ParkReceipt(QObject *Sender)
{
    Q_UNUSED(Sender);
    FLastParkedReceipt = -1;
    if (FIsInvoice) {
        AbortReceipt(true);
        CancelInvoice();
        return;
    }
    // the lock parks whatever the user's right, so that no receipt stays open for the next cashier
    if (ItemCount() > 0 && (FIsFromLockTimer || CanOpen(10106))) {
        try {
            DM.DeleteGlobaldiscount(false);
            const qint32 id = DM.qryJournal.FieldByName(u"REC_ID"_s).AsInteger();
            FLastParkedReceipt = id;
            DM.FinishTransaction(id, 32, -1, TTSEProzessDaten{}, QString(), ptParken, -1);
            SetTermId(99999);
            FCommands->UpdateParkedReceiptText();
        } catch (const std::exception &e) {
            ShowMessage(peError, VexaHtmlEscape(QString::fromUtf8(e.what())));
        }
    }
    DisplayWelcome();
}

void TfrmMain::SetTermId(qint32 ID)
{
    const qint32 id = DM.qryJournal.FieldByName(u"REC_ID"_s).AsInteger();
    try {
        // the header and its lines move together
        db::Transaction tx(DM.Connection);
        FUniSQL->SQL().SetText(QString::fromUtf8(kSetTermIdSql));
        FUniSQL->ParamByName(u"TERM_ID"_s).SetAsInteger(ID);
        FUniSQL->ParamByName(u"JOURNAL_ID"_s).SetAsInteger(id);
        FUniSQL->Execute();
        FUniSQL->SQL().SetText(QString::fromUtf8(kParkLinesSql));
        FUniSQL->ParamByName(u"ID"_s).SetAsInteger(id);
        FUniSQL->Execute();
        tx.Commit();
    } catch (const db::DbError &e) {
        FUniSQL->SQL().Clear();
        ShowMessage(peError, VexaHtmlEscape(e.message()));
    }
    FUniSQL->SQL().Clear();
    ReopenReceipt();
}

// ---- paying -----------------------------------------------------------------------------------------------

void TfrmMain::btnPayClick(QObject *Sender)
{
    TTillSettings *settings = frmSettings();
    if (settings && settings->UseRKSV() && !settings->SigFail() && settings->CollectRecord() &&
        FReceiptType != ntCollect) {
        if (AskYesNo(u"Es bestehen Buchungen die während des Signaturausfalls erstellt wurden.<br>Sie müssen "
                     "zuerst einen Sammelbeleg erstellen!"_s))
            FCommands->MakeCollectReceipt();
        return;
    }
    payReceipt(Sender);
    if (edInput->isEnabled() && edInput->isVisible())
        edInput->setFocus();
}

void TfrmMain::payReceipt(QObject *Sender)
{
    Q_UNUSED(Sender);
    const qint32 address =
        DM.qryJournal.Active() && !DM.qryJournal.IsEmpty() ? DM.qryJournal.FieldByName(u"ADDR_ID"_s).AsInteger() : -1;
    if (FUseCustomer && address <= 0) {
        ShowMessage(peError,
                    u"Es muss ein Kunde zugewiesen sein!\n\rKundennummerneingabe in der Form von Kxxxx (z.B. K1000)"_s);
        return;
    }
    if (!CanOpen(10010)) {
        ShowMessage(peError, u"Für diese Funktion fehlen Ihnen die Rechte."_s);
        return;
    }
    if (ItemCount() == 0)
        return;
    FBooked = false;
    FGebucht = false;
    TfrmZahlung *form = PaymentForm();
    TTillSettings *settings = frmSettings();
    form->SetChangePayCaption(settings && settings->ChangePayCaption());
    form->SetIsInvoice(FIsInvoice);
    form->SetPaymentChoice(FPaymentChoice);
    form->SetGlobaldiscount(FGlobaldiscount);
    try {
        form->lblConditions->setText(DM.GetCustomerConditions(address));
    } catch (const db::DbError &e) {
        qCWarning(lcSales).noquote() << e.message();
        form->lblConditions->clear();
    }
    form->SetIsNilReceipt(FIsNilReceipt);
    form->SetReceiptType(FReceiptType);
    if (OnPaymentShown)
        QTimer::singleShot(0, form, [this, form] {
            if (form->isVisible())
                OnPaymentShown(*form);
        });
    form->ShowModal();

    if (FGebucht)
        DisplayWelcome();
    else
        UpdateDisplayItem();
    FIsNilReceipt = false;
    PageMain->setCurrentWidget(pMain);
    const bool print = UseReceiptPrinter() || !FLastReceiptNumber.isEmpty();
    btnPrintLastReceipt->setEnabled(print);
    miPrintLastReceipt->setEnabled(print);
}

// ---- booking ----------------------------------------------------------------------------------------------

void TfrmMain::BookReceipt(qint32 PaymentMethod, double Payed, double Change, double ToPay, double ChangeMoney,
                           qint32 PayTyp)
{
    TTillSettings &settings = FSettingsForm->Settings();
    const qint32 till = TillNumber();
    try {
        DM.EnsureHeaderSums();
        const double net = DM.qryJournal.FieldByName(u"NSUMME"_s).AsFloat();
        const double gross = DM.qryJournal.FieldByName(u"BSUMME"_s).AsFloat();
        SendPaymentDisplay(FDisplayDriver.Bild35,
                           {net, gross, ReplaceUmlauts(TTillSettings::GetPayText(PaymentMethod)), Payed, ChangeMoney,
                            ReplaceUmlauts(settings.DisplayAnchorCurrency())});

        const qint32 recId = DM.qryJournal.FieldByName(u"REC_ID"_s).AsInteger();
        auto documentHash = [this, recId] {
            DM.ClassInstance();
            DM.SQlMonitorOff();
            struct MonitorBack
            {
                TDM1 &dm;
                ~MonitorBack() { dm.SQLMonitorOn(); }
            } back{DM};
            DM.HashClass->SetJournalID(recId);
            return DM.HashClass->Hash();
        };
        QString number;
        if (FIsInvoice) {
            FLastPayId = -1;
            number = DM.qryJournal.FieldByName(u"VRENUM"_s).AsString();
            if (FKasse->PayInvoice(recId, PaymentMethod, till, ToPay, Payed, Change, settings.UseRKSV())) {
                FLastPayId = FKasse->LastInsertId();
                db::Query &j = DM.qryJournal;
                try {
                    const QString hash = documentHash();
                    j.Edit();
                    j.FieldByName(u"BEZAHLT_KASSE"_s).SetAsString(u"Y"_s);
                    j.FieldByName(u"KASSEN_ID"_s).SetAsInteger(till);
                    j.FieldByName(u"STADIUM"_s).SetAsInteger(PayTyp);
                    j.FieldByName(u"KBDATUM"_s).SetAsDateTime(FKasse->PayDate());
                    j.FieldByName(u"HASHSUM"_s).SetAsString(hash);
                    if (!j.Post())
                        j.Cancel();
                } catch (const db::DbError &e) {
                    // the payment stands; only the document's till marks are missing
                    qCWarning(lcSales).noquote() << "paid document's till columns not written:" << e.message();
                    if (j.State() != db::DataSetState::Browse)
                        j.Cancel();
                }
            } else {
                ShowMessage(peError, u"Vorgang konnte nicht als bezahlt eingetragen werden!\r\n"_s +
                                         VexaHtmlEscape(FKasse->ErrorInfo()));
                number.clear();
            }
        } else {
            FKasse->SetIsArticleShopUpdate(settings.IsArticleShopUpdate());
            number = FKasse->BookReceipt(DM.qryJournal, PaymentMethod, Payed, till, FReceiptType, settings.UseRKSV());
            if (!number.isEmpty()) {
                // the booking stands: its header's columns follow it, now or when the session is back
                db::Query &j = DM.qryJournal;
                const QDateTime changed(CurrentDate(), QTime(0, 0));
                const QString changedBy = DM.Clients->GetUserName();
                try {
                    const QString hash = documentHash();
                    j.Edit();
                    j.FieldByName(u"VRENUM"_s).SetAsString(number);
                    j.FieldByName(u"GEAEND"_s).SetAsDateTime(changed);
                    j.FieldByName(u"GEAEND_NAME"_s).SetAsString(changedBy);
                    j.FieldByName(u"TERM_ID"_s).SetAsInteger(till);
                    j.FieldByName(u"HASHSUM"_s).SetAsString(hash);
                    if (!j.Post())
                        j.Cancel();
                } catch (const db::DbError &e) {
                    qCWarning(lcSales).noquote() << "booked header kept on this workstation:" << e.message();
                    if (j.State() != db::DataSetState::Browse)
                        j.Cancel();
                    DM.KeepBookedHeader(recId, number, changed, changedBy, till);
                }
                if (FReceiptType == ntStart) {
                    DM.Clients->setRegValue(TillKey(), u"START_ID"_s, recId, false);
                    DM.WriteRKSVLog(4, recId, till, settings.CertiSerialNumber(), u"Startbeleg erstellt"_s, false);
                } else if (FReceiptType == ntCollect) {
                    for (const char *sql : {kClearJournalOutageSql, kClearPaymentOutageSql}) {
                        FUniSQL->SQL().SetText(QString::fromUtf8(sql));
                        FUniSQL->ParamByName(u"KASSEN_ID"_s).SetAsInteger(till);
                        FUniSQL->Execute();
                    }
                    FUniSQL->SQL().Clear();
                    DM.Clients->setRegValue(TillKey(), u"SAMMELBELEG"_s, false, false);
                    settings.SetCollectRecord(false);
                    if (FLastParkedReceipt > 0)
                        ReloadParkedReceipt();
                }
            }
        }

        if (!number.isEmpty()) {
            FLastReceiptNumber = number;
            FLastReceiptId = recId;
            if (settings.UseOrdavi()) {
                // the external card-payment program, started with its arguments, never through a shell
                const QString dir = settings.OrdaviDirectory();
                const QString program = dir.isEmpty() ? u"Ordavi"_s : dir + u"/Ordavi"_s;
                if (!QProcess::startDetached(program, {u"-b"_s + rtl::FloatToStr(Payed), u"-vz1Beleg:"_s + number},
                                             dir)) {
                    if (DM.MessageBoxes)
                        DM.MessageBoxes->ErrorBox(u"Fehler"_s);
                    else
                        qCWarning(lcSales) << "Ordavi could not be started";
                }
            }
            // From here on the receipt is booked whatever follows: a receipt file, drawer or print that fails is
            // shown as that device's failure (the journal can print the receipt again).
            FBooked = true;
            FGebucht = true;
            const QString receiptFailed = FIsInvoice ? u"Der Zahlbeleg konnte nicht erstellt werden: "_s
                                                     : u"Der Bon konnte nicht erstellt werden: "_s;
            if (UseReceiptPrinter()) {
                try {
                    TDMReceiptHost host(DM, settings, FPrintDriver);
                    if (FIsInvoice) {
                        TKIVOReceipt receipt(host, FLastReceiptId, FLastPayId, false);
                        receipt.SetChangePayCaption(settings.ChangePayCaption());
                        if (!receipt.CreateVoucher(false))
                            ShowDeviceError(receiptFailed + receipt.LastError());
                    } else {
                        TKIVOReceipt receipt(host, FLastReceiptId);
                        receipt.SetPrintDraft(false);
                        receipt.SetChangePayCaption(settings.ChangePayCaption());
                        if (!receipt.CreateReceipt(false))
                            ShowDeviceError(receiptFailed + receipt.LastError());
                    }
                } catch (const std::exception &e) {
                    ShowDeviceError(receiptFailed + QString::fromUtf8(e.what()));
                }
            }
            if (settings.Controls.cbOeffneLade && !DM.Trainingsmodus())
                OeffneLade(loAuto);
            // no event round here: the window repaints once, when the next receipt stands
            if (CanOpen(10010))
                printReceipt(nullptr);
            if (FIsInvoice)
                CancelInvoice();
        }
    } catch (const std::exception &e) {
        ShowMessage(peError, VexaHtmlEscape(QString::fromUtf8(e.what())));
    }
    ReopenReceipt();
    DisplayWelcome();
    FBooked = false;
}

// ---- aborting ---------------------------------------------------------------------------------------------

void TfrmMain::AbortReceipt(bool InvoiceMode)
{
    db::Query &j = DM.qryJournal;
    if (!j.Active() || j.IsEmpty())
        return;
    if (InvoiceMode) {
        const qint32 quelle = j.FieldByName(u"QUELLE"_s).AsInteger();
        TTSEProzessDaten data;
        const double sign = quelle == quEinkauf ? -1.0 : 1.0;
        for (int c = 0; c < 4; ++c) {
            data.MwStSatz[size_t(c)] = j.FieldByName(u"MWST_%1"_s.arg(c)).AsFloat();
            data.Brutto[size_t(c)] = sign * j.FieldByName(u"BSUMME_%1"_s.arg(c)).AsFloat();
        }
        data.Brutto[4] = 0;
        try {
            DM.FinishTransaction(j.FieldByName(u"REC_ID"_s).AsInteger(), quelle, -1, data, QString(), ptAbbruch, -1);
        } catch (const std::exception &e) {
            ShowMessage(peError, VexaHtmlEscape(QString::fromUtf8(e.what())));
        }
        return;
    }
    if (ItemCount() == 0)
        return;
    if (!AskYesNo(u"Soll der Bon wirklich storniert werden?"_s))
        return;
    const QString reason = kivo::AskAbortReason(this, AskAbortReason);
    try {
        FKasse->StornoReceipt(j.FieldByName(u"REC_ID"_s).AsInteger(), TillNumber(), reason);
    } catch (const std::exception &e) {
        ShowMessage(peError, VexaHtmlEscape(QString::fromUtf8(e.what())));
    }
    ReopenReceipt();
}

// ---- printing ---------------------------------------------------------------------------------------------

void TfrmMain::printReceipt(QObject *Sender)
{
    const bool fromMenu = Sender && Sender == miPrintLastReceipt;
    if (UseReceiptPrinter()) {
        if (FSettingsForm->Settings().Controls.cbPrintDirectly || fromMenu)
            SendPrintFile(0);
        return;
    }
    // Receipts and vouchers on a system printer go through the tenant's report templates.
    if (FLastReceiptId <= 0 || !FSettingsForm)
        return;
    const TTillSettingsControls &c = FSettingsForm->Settings().Controls;
    const bool direct = c.cbPrintDirectly || fromMenu;
    TfrmPrint *form = PrintForm();
    try {
        if (FIsInvoice && FLastPayId > 0) {
            form->printVoucher(FLastReceiptId, FLastPayId, c.cbShowPrintDialog, c.cbPrintPayForm.Text,
                               c.cboPrinterType.Text, direct, c.seNumberOfCopies);
            return;
        }
        db::Query q(&DM.Connection);
        q.SQL().SetText(u"SELECT STADIUM FROM JOURNAL WHERE REC_ID = :REC_ID"_s);
        q.ParamByName(u"REC_ID"_s).SetAsInteger(FLastReceiptId);
        q.Open();
        const bool cancelling = !q.IsEmpty() && q.FieldByName(u"STADIUM"_s).AsInteger() == stStornobeleg;
        form->printReceipt(FLastReceiptId, c.cbShowPrintDialog,
                           cancelling ? c.cbPrintStornoForm.Text : c.cboPrintForm.Text, c.cboPrinterType.Text, direct,
                           c.seNumberOfCopies, false);
    } catch (const db::DbError &e) {
        ShowMessage(peError, VexaHtmlEscape(e.message()));
    }
}

TfrmPrint *TfrmMain::PrintForm()
{
    if (!FPrintForm)
        FPrintForm = std::make_unique<TfrmPrint>(DM, this);
    return FPrintForm.get();
}

bool TfrmMain::WriteToPort(const QList<QByteArray> &Chunks, QString &Error)
{
    // a port written like a file is a device that exists: nothing is created in its place
    const QString device = PortDevice(FPrinterPort);
    QFile port(device);
    if (!port.exists()) {
        Error = u"%1 (%2) ist nicht vorhanden"_s.arg(FPrinterPort, device);
        return false;
    }
    if (!port.open(QIODevice::WriteOnly | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
        Error = port.errorString();
        return false;
    }
    for (const QByteArray &c : Chunks)
        if (port.write(c) != c.size()) {
            Error = port.errorString();
            return false;
        }
    if (!port.flush()) {
        Error = port.errorString();
        return false;
    }
    return true;
}

void TfrmMain::SendPrintFile(int Kind)
{
    if (!FSettingsForm || (Kind != pfReceipt && Kind != pfProtocol))
        return;
    const TTillSettingsControls &c = FSettingsForm->Settings().Controls;
    const QString fileName = ReceiptFileName(Kind == pfReceipt ? u"BON_"_s : u"PROTO_"_s);
    const int copies = qMax(1, Kind == pfReceipt ? c.seNumberOfCopies : c.seNumberOfProtocolCopies);
    QFile file(fileName);
    if (!file.exists() || FPrinterPort.isEmpty())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        ShowDeviceError(u"Die Druckdatei konnte nicht gelesen werden: "_s + file.errorString());
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    if (FPrinterPort.startsWith(u"COM"_s, Qt::CaseInsensitive)) {
        // the whole file, up to a NUL byte, as one text (each byte one character)
        const qsizetype nul = bytes.indexOf('\0');
        const QString text = rtl::Cp1252Decode(nul < 0 ? bytes : bytes.left(nul));
        for (int i = 0; i < copies; ++i)
            if (!FSerial || !FSerial->SendPrinterCommand(text, {})) {
                ShowDeviceError(u"Fehler beim Drucken auf "_s + FPrinterPort + u": "_s +
                                (FSerial ? FSerial->LastWriteError() : QString()));
                return;
            }
        return;
    }
    // a printer port written like a file: line by line, each line's escapes decoded
    QList<QByteArray> chunks;
    const QList<QByteArray> lines = bytes.split('\n');
    try {
        for (int i = 0; i < copies; ++i)
            for (qsizetype l = 0; l < lines.size(); ++l) {
                QByteArray line = lines.at(l);
                if (l == lines.size() - 1 && line.isEmpty())
                    break;
                if (line.endsWith('\r'))
                    line.chop(1);
                chunks << DecodeCEscapes(line) + QByteArray("\r\n");
            }
    } catch (const rtl::EConvertError &e) {
        ShowDeviceError(u"Fehler beim Drucken auf "_s + FPrinterPort + u": Steuercode nicht lesbar: "_s + e.message());
        return;
    }
    QString error;
    if (!WriteToPort(chunks, error))
        ShowDeviceError(u"Fehler beim Drucken auf "_s + FPrinterPort + u": "_s + error);
}

// ---- the drawer -------------------------------------------------------------------------------------------

void TfrmMain::OeffneLade(TKIVOLadeOeffnung Oeffnung)
{
    if (!FSettingsForm || !FSettingsForm->Settings().Controls.cbLadeVorhanden)
        return;
    // the row before the pulse; one the database does not take is kept and written later with this moment
    if (Oeffnung == loManuell)
        DM.LogKasseKept(2, u"Kassenlade manuell geöffnet"_s);
    else
        DM.LogKasseKept(1, u"Kassenlade über Bondrucker geöffnet"_s);
    const QString failed = u"Die Kassenlade konnte nicht geöffnet werden: "_s;
    if (UseReceiptPrinter()) {
        if (FPrinterPort.isEmpty())
            return;
        if (FPrinterPort.startsWith(u"COM"_s, Qt::CaseInsensitive)) {
            if (!FSerial)
                ShowDeviceError(failed + FPrinterPort + u" ist nicht geöffnet"_s);
            else if (!FSerial->OpenCashDrawer())
                ShowDeviceError(failed + FSerial->LastWriteError());
            return;
        }
        QString error;
        QByteArray code;
        try {
            code = DecodeCEscapes(rtl::Cp1252Encode(FPrintDriver.SCHUBLADE_AUF));
        } catch (const rtl::EConvertError &e) {
            ShowDeviceError(failed +
                            u"Steuercode \"%1\" nicht lesbar: %2"_s.arg(FPrintDriver.SCHUBLADE_AUF, e.message()));
            return;
        }
        if (!WriteToPort({code}, error))
            ShowDeviceError(failed + error);
        return;
    }
    // a system printer whose driver opens the drawer on the letter "A" of its font "control"
    const QString name = FSettingsForm->Settings().Controls.cboPrinterType.Text;
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (info.isNull()) {
        ShowDeviceError(u"Die Kassenlade konnte nicht geöffnet werden: Drucker nicht gefunden: "_s + name);
        return;
    }
    QPrinter printer(info);
    QPainter painter;
    if (!painter.begin(&printer)) {
        ShowDeviceError(u"Die Kassenlade konnte nicht geöffnet werden: "_s + name);
        return;
    }
    painter.setFont(QFont(u"control"_s));
    painter.drawText(1, 1, u"A"_s);
    painter.end();
}

void TfrmMain::miLogoutClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    // the log-off page does the log-off when it is selected
    PageMain->setCurrentWidget(pLogout);
}

} // namespace kivo
