// The sales window's life: creation with the first login, the workstation identity, the settings and devices
// (INIT), showing with the open receipt and the fiscal checks, the re-login, closing and destruction.
#include "sales/frmaddress.h"
#include "sales/frmarticle.h"
#include "sales/frmvorgangszahlung.h"
#include "sales/frmmain.h"

#include "core/dm1.h"
#include "core/forms/frmdbgridlayoutdialog.h"
#include "core/forms/frmeinstellungen.h"
#include "core/forms/frmfirststart.h"
#include "core/forms/frmlogin.h"
#include "core/forms/frmtouchscreenlogin.h"
#include "core/forms/kivogridhelper.h"
#include "core/ikivorksv.h"
#include "core/kivoarticle.h"
#include "core/kivoclients.h"
#include "core/kivolocalregistry.h"
#include "core/kivotax.h"
#include "core/tillsettings_keys.h"
#include "fiscal/kivokasse.h"
#include "fiscal/tse/wormstore.h"
#include "platform/db/query.h"
#include "platform/rtl/floatformat.h"
#include "sales/formbounds.h"
#include "sales/parkedreceipts.h"
#include "sales/saleslog.h"
#include "ui/dbkivogrid.h"
#include "ui/tools/kivo_tools.h"
#include "ui/vexabase.h"
#include "ui/vexagroupbox.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {
// Stands for no value when a setting is read with a default. A result equal to it means that
// nothing is stored, which an empty text could not tell apart from a stored empty one. INIT uses
// it for the printer port too.
const QString kNoGuid = QStringLiteral("@@");
const QString kPosGuid = QStringLiteral("POS_GUID");

} // namespace

// "COM" with one or two digits: the port number; anything else -1.
qint32 TfrmMain::ComPortNumber(const QString &Text)
{
    const QString t = Text.toUpper();
    // Four or five characters leave room for one or two digits: com12 gives 12, while COM, COM123
    // and LPT1 give -1. COM0 passes and gives 0, which the range check from 1 to 16 in LoadDevices
    // then turns away.
    if (!t.startsWith(QStringLiteral("COM")) || t.size() < 4 || t.size() > 5)
        return -1;
    for (QChar c : t.mid(3))
        if (!c.isDigit())
            return -1;
    return t.mid(3).toInt();
}

// ---- creation and login -----------------------------------------------------------------------------------------

void TfrmMain::FormCreate()
{
    // Also run by the tenant change on a window that already exists, so the state of the former
    // session is reset here and not taken for granted.
    FShowError = true;
    FIsApplicationStarted = false;
    FLastF9 = false;
    // -1 means that there is no parked receipt to bring back, so the LoginUser call below does not
    // try to load one.
    FLastParkedReceipt = -1;
    FReceiptType = ntNormal;
    DM.SetScaleFontFaktor(tools::GetDpiFactor());
    if (!FGridHelper)
        FGridHelper = std::make_unique<TKIVOGridHelper>(DM);
    DM.Clients->SetLocalRegistry(true);
    // Tells LoginUser that this is a full login. LogOff sets it to false instead, which makes
    // LoginUser reuse the open connection and the existing settings form.
    DM.SetDisconnectDB(true);
    DM.MainWindow = this;
    if (!DM.InClose()) {
        DM.Clients->CloseDataSets();
        // A cancelled login does not skip StartUp; LoginUser leaves InClose set and StartUp ends
        // on that. The condition below asks again for the same reason.
        LoginUser(true);
        StartUp();
    }
    if (!DM.InClose() && FSettingsForm && FSettingsForm->Settings().UseRKSV()) {
        FReadCert = true;
        CreateCardReader();
        FormActivate();
    }
    // Hides columns 10 to 14 as far as the grid has them; with 12 columns only 10 and 11 are
    // touched.
    for (int c = 10; c <= 14 && c < grdItems->ColCount(); ++c)
        grdItems->HideColumn(c);
}

// Shows the login and leaves its result in the fields: FLogout after a cancel, FClientName and
// FIsApplicationStarted after a success. Callers have to check FLogout or DM.InClose() before they
// go on. IsStart lets the keyboard login offer the choice of the tenant.
void TfrmMain::LoginUser(bool IsStart)
{
    FClientName.clear();
    FLogout = false;
    DM.Clients->SetLocalRegistry(true);
    // Read before the dialog is made, as Settings decides between the touch and the keyboard login
    // and fills in the remembered user.
    DM.Clients->ReadUserConfigRegistry();
    QString client;
    bool ok = false;
    // A Login function set on the window takes the place of both dialogs and has to return the
    // tenant name through client.
    if (Login) {
        ok = Login(IsStart, client);
    } else {
        TKIVOSettings &s = DM.Clients->Settings;
        int result = mrCancel;
        if (s.TouchScreen) {
            TfrmTouchscreenLogin form(DM, this);
            form.SetRememberedLogin(s);
            result = form.exec();
            client = form.ClientName();
        } else {
            TfrmLogin form(DM, this);
            form.SetChooseClient(IsStart);
            form.SetRememberedLogin(s);
            result = form.exec();
            client = form.ClientName();
        }
        ok = result == mrOk;
    }
    if (!ok) {
        FLogout = true;
        DM.SetInClose(true);
        // Posted with a zero timer because quit() has no effect before the event loop runs, and
        // the first login can take place before that. Until then InClose keeps the other steps
        // from going on.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return;
    }
    FClientName = client;
    FIsApplicationStarted = true;
    // From here FormClose may write a logout row again; LogOff and the tenant change had set the
    // flag for the user who left.
    FIsAgentLogout = false;
    // the re-login after a lock: the connection stayed open and the settings exist
    if (!DM.DisconnectDB() && FSettingsForm) {
        // A re-login does not go through StartUp, which writes this row after a full login, so it
        // is written here. Exactly one of the two places applies to a login.
        if (FIsApplicationStarted && !FLogout)
            DM.WriteLoginLog(DM.Clients->Settings.ActiveUserId, TillNumber(), QString(), ltLogin);
        DM.qryItems.Close();
        DM.qryJournal.Close();
        // The parameter is set while the query is closed, and the open that follows fetches the
        // receipt of this till. The AfterOpen hook from WatchFieldFormats then sets the display
        // formats again.
        DM.qryJournal.ParamByName(u"TID"_s).SetAsInteger(TillNumber());
        DM.qryJournal.Open();
    }
    // Only after a log-off, with a receipt remembered from before and the setting switched on. At
    // program start FLastParkedReceipt is -1, so the branch is not taken.
    if (!IsStart && FLastParkedReceipt > 0 && !FLogout && FSettingsForm &&
        FSettingsForm->Settings().Read(tillkeys::AUTOBONLADEN))
        ReloadParkedReceipt();
}

// Brings the till from a finished login to a usable state: the settings form, the identity of the
// workstation, the till number, the database column, INIT and at last the login row. An abort on
// the way leaves InClose set or returns before INIT.
void TfrmMain::StartUp()
{
    if (!FLogout) {
        DM.ClassInstance();
        FSettingsForm = std::make_unique<TfrmEinstellungen>(*DM.Clients, *this, this, nullptr);
        // Has to follow the new settings form at once. On a tenant change the assignment above
        // destroys the former form, and the pointer would otherwise still lead to its settings.
        DM.frmSettings = &FSettingsForm->Settings();
        FSettingsForm->SetServices(&DM, &SettingsDialogs());
        const QString docs = tools::GetSpecialFolder(tools::CSIDL_COMMON_DOCUMENTS);
        if (docs.isEmpty()) {
            ShowMessage(peError, u"Verzeichnis %1 nicht beschreibbar"_s.arg(docs));
            Terminate();
            return;
        }
        // The name is appended without a separator, so GetSpecialFolder has to return a path that
        // ends with one. ReadTillGuid relies on the same.
        const QString folder = docs + u"Kivo-Office/"_s;
        if (QDir().mkpath(folder)) {
            QString guid = ReadTillGuid();
            // An identity alone is not enough: the database must still list it as registered. If
            // not, it is dropped and the code falls through to the registration below, as on a new
            // workstation.
            if (guid != kNoGuid && !IsTillRegistered(guid)) {
                // released in the back office: the identity goes and the workstation starts as new
                ShowMessage(peWarning, u"Diese Kasse wurde freigegeben!"_s + u"\n\r\n\r"_s +
                                           u"Kasse muss neu registriert werden!"_s);
                DeleteTillGuid();
                guid = kNoGuid;
            }
            if (guid == kNoGuid) {
                QString made;
                // FirstStart, if set, replaces the dialog. Either way an empty result means that
                // the registration was given up, and the program ends.
                if (FirstStart) {
                    made = FirstStart(folder);
                } else {
                    TfrmFirstStart dialog(DM, this);
                    dialog.Path = folder;
                    if (dialog.exec() == QDialog::Accepted)
                        made = dialog.sGuid;
                }
                if (made.isEmpty()) {
                    DM.SetInClose(true);
                    Terminate();
                } else {
                    FSettingsForm->SetGuid(made);
                    // The settings form gets the identity first and the local store second, so
                    // this session can go on even if storing fails, which WriteTillGuid only logs.
                    WriteTillGuid(made);
                }
            } else {
                FSettingsForm->SetGuid(guid);
            }
        }
    }
    // Also the end of a cancelled login: the block above was skipped, and on a first login there
    // is no FSettingsForm yet. Without this return the next statement would use a null pointer.
    if (DM.InClose()) {
        Terminate();
        return;
    }
    // INIT reads its values under the key of the till, so the number has to be settled before;
    // without one the start ends here.
    if (!FSettingsForm->SetCashRegisterNumber())
        return;
    PageMain->setCurrentWidget(pMain);
    UpgradeDatabase();
    INIT(isFirst);
    // Written after the setup, so a start that was given up on the way leaves no login row.
    if (FIsApplicationStarted)
        DM.WriteLoginLog(DM.Clients->Settings.ActiveUserId, TillNumber(), QString(), ltLogin);
    miPayDeliveryNote->setVisible(false);
    miDebug->setVisible(tools::IsDebugBuild()); // the settings dialog has no touch-screen page of its own yet
    {
        TKIVOClients &clients = *DM.Clients;
        // The customer panel is remembered per user, the options panel per till, as FormDestroy
        // stores them.
        const bool customer = clients.GetUserValue(u"KASSE"_s, u"CASHREGISTER_KUNDENPANEL"_s, true);
        const bool options = clients.GetRegValue(TillKey(), u"SHOWPOSOPTIONEN"_s, true);
        // The signals stay blocked while the check marks are set, so no toggle handler runs for a
        // mere restore. For the same reason the two boxes are expanded or folded by hand here.
        const QSignalBlocker blockCustomer(miShowCustomer), blockOptions(miShowOptions);
        miShowCustomer->setChecked(customer);
        grpCustomer->SetExpanded(customer);
        miShowOptions->setChecked(options);
        grpOptions->SetExpanded(options);
        ApplyCustomerPanel();
    }
    DM.ImportLand();
    DM.ImportPostleitzahl();
    DM.ImportBankleitzahl();
    if (DM.Trainingsmodus()) {
        lblNotice->setText(u"** Kasse im Trainingsmodus **"_s);
        lblNotice->show();
    }
}

// ---- workstation identity ---------------------------------------------------------------------------------------

QString TfrmMain::ReadTillGuid()
{
    // Looks in the local registry first and in the SQLite file of the common documents folder
    // second. The value is kept per tenant name, so FClientName has to be set by a login before.
    TKIVOLocalRegistry store;
    QString guid = store.Read(kPosGuid, FClientName, kNoGuid);
    if (guid != kNoGuid)
        return guid;
    const QString file = tools::GetSpecialFolder(tools::CSIDL_COMMON_DOCUMENTS) + u"Kivo-Office/KIVOConfig.db"_s;
    // Opening a missing SQLite file would create an empty one, so the file has to be there
    // already.
    if (!QFileInfo::exists(file))
        return guid;
    // A name of its own keeps this connection apart from the others; without a name addDatabase
    // would replace the application's default connection. The address of the window makes it
    // distinct per window.
    const QString name = u"kivo_config_%1"_s.arg(quintptr(this));
    {
        // The database and query objects live only inside this block. removeDatabase below needs
        // them gone, as Qt otherwise reports that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(u"SELECT STR_VALUE FROM REGISTRY WHERE REGKEY='POS_GUID' AND NAME=:CLIENT"_s);
            q.bindValue(u":CLIENT"_s, FClientName);
            // A query that runs but finds no row has no valid error, so an unknown tenant stays
            // silent and only a real failure is logged.
            if (q.exec() && q.next())
                guid = q.value(0).toString();
            else if (q.lastError().isValid())
                qCWarning(lcSales).noquote() << "KIVOConfig.db:" << q.lastError().text();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    // An empty stored value counts as no identity, so callers need to compare with kNoGuid only.
    if (guid.isEmpty())
        guid = kNoGuid;
    // Copied into the local registry, so the next start finds it in the first step and does not
    // open the file.
    if (guid != kNoGuid)
        WriteTillGuid(guid);
    return guid;
}

// A failure is only logged and not reported to the caller. The running session keeps working with
// the identity in the settings form, but the next start will not find it in the local registry.
void TfrmMain::WriteTillGuid(const QString &Guid)
{
    TKIVOLocalRegistry store;
    if (!store.Write(kPosGuid, FClientName, Guid))
        qCWarning(lcSales) << "the workstation identity could not be stored";
}

// Removes the identity of the current tenant only; one stored under another tenant name on the
// same workstation stays.
void TfrmMain::DeleteTillGuid()
{
    TKIVOLocalRegistry store;
    store.Delete(kPosGuid, FClientName);
}

// True when the registration list has a row with this identity and its VAL_INT is 1. A missing row
// and any other number both count as released. A database error is not caught here and goes to the
// caller.
bool TfrmMain::IsTillRegistered(const QString &Guid)
{
    std::unique_ptr<db::Query> q = DM.GetQuery();
    q->SQL().SetText(u"SELECT VAL_INT FROM REGISTRY WHERE MAINKEY=:KEY AND VAL_CHAR=:VAL_CHAR"_s);
    q->ParamByName(u"KEY"_s).SetAsString(u"KASSE\\REGISTRIERT"_s);
    q->ParamByName(u"VAL_CHAR"_s).SetAsString(Guid);
    q->Open();
    return !q->IsEmpty() && q->Fields(0).AsInteger() == 1;
}

// Makes sure that ZAHLUNGEN has the column SIG_AUSGEFALLEN. It can run at every start: once the
// column exists, the probe succeeds and the method returns before the ALTER.
void TfrmMain::UpgradeDatabase()
{
    std::unique_ptr<db::Query> q = DM.GetQuery();
    // LIMIT 0 makes the server check the column name without sending a row, so the probe costs the
    // same on a large table.
    q->SQL().SetText(u"SELECT SIG_AUSGEFALLEN FROM ZAHLUNGEN LIMIT 0"_s);
    try {
        q->Open();
        q->Close();
        return;
    } catch (const db::DbError &e) {
        q->Close();
        if (e.errorCode() != 1054) { // only an unknown column means the column is missing
            ShowMessage(peError, e.message());
            return;
        }
    }
    try {
        // Rows already in the table get N through the default, so they need no separate update. If
        // the statement fails, the start goes on and only the log shows it.
        DM.ExecOneSQL(u"ALTER TABLE ZAHLUNGEN ADD COLUMN SIG_AUSGEFALLEN ENUM('N','Y') NOT NULL DEFAULT 'N'"_s);
    } catch (const db::DbError &e) {
        qCWarning(lcSales).noquote() << "SIG_AUSGEFALLEN:" << e.message();
    }
}

// ---- INIT -------------------------------------------------------------------------------------------------------

void TfrmMain::INIT(TInitStage Stage)
{
    // INIT runs in two forms. The stage isFirst, at start and after a log-off, reads the settings
    // and sets up grid, search and pads; the part behind it runs at each call, also after the
    // settings dialog, and has to cope with being repeated.
    if (!FSettingsForm)
        return;
    TTillSettings &settings = FSettingsForm->Settings();
    TKIVOClients &clients = *DM.Clients;
    if (Stage == isFirst)
        FSettingsForm->Init(0); // reads every setting, the till's main key among them
    // Taken after Init(0), because the reads below for this till go through this key.
    const QString till = TillKey();
    if (Stage == isFirst) {
        FScaleFactor = tools::GetDpiFactor();
        gridJournal->SetKIVOSort(u"RDATUM"_s);
        gridJournal->SetKIVOSortField(u"RDATUM"_s);
        gridJournal->SetKIVOSortDirection(u" DESC"_s);
        if (!FGridHelper)
            FGridHelper = std::make_unique<TKIVOGridHelper>(DM);
        try {
            // A layout that cannot be loaded is only logged; the journal then keeps the sort set
            // just above and the till still starts.
            FGridHelper->Init(gridJournal, {cSortieren, cLadeLayout});
        } catch (const std::exception &e) {
            qCWarning(lcSales) << "journal grid layout:" << e.what();
        }
        // The heights are given for a scale of 1 and cut to whole pixels: at a factor of 1.5 the
        // box gets int(277.5) = 277.
        SetGroupHeight(grpOptions, int(185 * FScaleFactor));
        LoadFormBounds(this, u"POSForm"_s);
        // only the names the article search knows reach SQL; anything else is the barcode
        FSearchField = clients.GetRegValue(till, u"SUCHFELD"_s, u"BARCODE"_s).trimmed().toUpper();
        if (FSearchField != u"MATCHCODE" && FSearchField != u"ARTNUM" && FSearchField != u"ARTNUMBARCODE")
            FSearchField = u"BARCODE"_s;
        mniSearchUserField->setVisible(clients.GetRegValue(till, u"BENUTZERFELDSUCHE"_s, false));
        FUserFieldSearch = clients.GetRegValue(till, u"SEARCH_USERFIELD"_s, false);
        {
            const QSignalBlocker block(mniSearchUserField);
            mniSearchUserField->setChecked(FUserFieldSearch);
        }
        BuildSearchSQL();
        {
            // The last branch matches the fallback above, so the checked menu item and
            // FSearchField agree even when the stored name was unknown.
            QAction *mode = FSearchField == u"MATCHCODE"       ? miMatchcode
                            : FSearchField == u"ARTNUM"        ? miPartnumber
                            : FSearchField == u"ARTNUMBARCODE" ? mniSearchArtBar
                                                               : miBarcode;
            mode->setChecked(true);
        }
        WatchFieldFormats();
        // the quick-access pads (an empty pad when the till has none)
        const auto pad = [this](TKIVOTouchPadKind kind, QWidget *parent) {
            // A missing MakeTouchPad and a factory that returns nothing both end in the empty pad,
            // so after this both members hold an object. At a re-login the assignments below
            // destroy the former pads.
            std::unique_ptr<IKIVOTouchPad> made = MakeTouchPad ? MakeTouchPad(kind, parent) : nullptr;
            return made ? std::move(made) : std::make_unique<TKIVOEmptyTouchPad>();
        };
        FTouchArticle = pad(TKIVOTouchPadKind::Article, articlePager);
        FTouchGroup = pad(TKIVOTouchPadKind::TradeGroup, pnlGroup);
        SetQuantity(1.0);
    }
    FBooked = false;
    const auto addItem = [this](qint32 Id, double Quantity, QObject *Sender) { AddArticle(Id, Sender, Quantity); };
    if (FTouchArticle) {
        // Set before Fill, so the pad is filled with the price level of the current settings
        // already known. Clear comes first because this part is repeated on a refresh, and the
        // buttons would otherwise pile up.
        FTouchArticle->SetPriceLevel(settings.PriceLevel());
        FTouchArticle->Clear();
        FTouchArticle->Fill();
        FTouchArticle->OnAddItem = addItem;
    }
    if (FTouchGroup) {
        FTouchGroup->Clear();
        FTouchGroup->Fill();
        FTouchGroup->OnAddItem = addItem;
    }

    TKIVOSettings &user = clients.Settings;
    // The display name of the cashier may be empty; the login name is shown then.
    FStatus.at(0)->setText(u"Kassierer"_s + u": "_s +
                           (user.ActiveUserName.isEmpty() ? user.ActiveUser : user.ActiveUserName));
    FStatus.at(1)->setText(u"Kasse %1"_s.arg(settings.CashRegisterNumber));
    setWindowTitle(u"KIVO-Kasse Pro"_s + u" | "_s + u"Mandant"_s + u": "_s + FClientName);

    const TTillSettingsControls &c = settings.Controls;
    // A group without a selection has index -1, which is turned into the first choice here.
    FSoundOutput = c.rgSound.ItemIndex < 0 ? 0 : c.rgSound.ItemIndex;
    FPaymentChoice = c.rgPayment.ItemIndex;
    FGlobaldiscount = c.rgDiscount.ItemIndex;

    FPrinterPort = settings.Read(tillkeys::DRUCKERPORT, kNoGuid);
    if (FPrinterPort == kNoGuid || FPrinterPort.isEmpty()) {
        // The default is written back, so it is found at the next read. ComPortNumber returns -1
        // for LPT1, so LoadDevices opens no serial port for such a printer.
        FPrinterPort = u"LPT1"_s;
        settings.Write(tillkeys::DRUCKERPORT, FPrinterPort, false);
    }
    LoadDevices();
    btnPrintLastReceipt->setEnabled(c.cbUseReceiptPrinter);

    {
        // Only the column headings change. The sums still come from the same two fields, whichever
        // payment names the till shows.
        const QString card = FSettingsForm->Settings().ChangePayCaption() ? u"Mastercard"_s : u"Scheck"_s;
        const QString credit = FSettingsForm->Settings().ChangePayCaption() ? u"Visa"_s : u"Kreditkarte"_s;
        gridJournal->SetColumnHeader(gridJournal->ColumnByFieldName(u"ZSUMME_SCHECK"_s), u"Zahlsumme "_s + card);
        gridJournal->SetColumnHeader(gridJournal->ColumnByFieldName(u"ZSUMME_KREDIT"_s), u"Zahlsumme "_s + credit);
    }

    FCurrency = user.AnchorCurrency == u"€" ? u"EUR"_s : user.AnchorCurrency;
    DM.SetGross(true);
    // Turns a percentage into a factor for the purchase price: 0 gives 1 and 100 gives 2. The line
    // colours in grdItems compare the selling price with the purchase price times this value.
    FProfitRate = (settings.GainFactor() + 100) / 100;

    FSuppliesItem = clients.GetRegValue(till, u"SEARCH_ZUB"_s, false);
    FSpareItem = clients.GetRegValue(till, u"SEARCH_ERS"_s, false);
    FVariantItem = clients.GetRegValue(till, u"SEARCH_VAR"_s, false);
    FUseCustomer = clients.GetRegValue(till, u"USE_CUSTOMER"_s, false);
    FAutoLogout = clients.GetRegValue(till, u"AUTOLOGOUT"_s, false);
    // The setting is in minutes, the field in milliseconds: the default of 5 becomes 300000.
    FLogoutTime = clients.GetRegValue(till, u"LOGOUTTIME"_s, qint32(5)) * 60000;
    FCustomerDiscount = clients.GetRegValue(u"KASSE"_s, u"RECH_KDRABATTPREIS"_s, qint32(0));
    FExtendedInput = clients.GetRegValue(u"KASSE"_s, u"ERW_EINGABE"_s, qint32(0));
    FShowArticleForm = clients.GetRegValue(u"KASSE"_s, u"ZEIGEASNACHSUCHE0"_s, true);

    // no pointer on a touch screen: the whole application hides it, as long as the setting says so
    if (c.cbShowCursor == FCursorHidden) {
        if (FCursorHidden)
            QApplication::restoreOverrideCursor();
        else
            QApplication::setOverrideCursor(Qt::BlankCursor);
        FCursorHidden = !c.cbShowCursor;
    }
    // Only switches full screen on. A window that is already in full screen is left so, even when
    // the setting is off.
    if (c.cbFullscreen && !FullScreen())
        SetFullScreen(true);

    miRegisterSettings->setEnabled(CanOpen(10925));
    miSettingsTSE->setVisible(DM.FiscalCountry() == u"DE");
    miSettingsTSE->setEnabled(!DM.Trainingsmodus());
    // Parking needs lines, the right for it and a till outside training mode; button and menu item
    // get the same answer.
    const bool park = ItemCount() > 0 && CanOpen(10106) && !DM.Trainingsmodus();
    SetControlEnabled(TMainControl::btnParkReceipt, park);
    SetControlEnabled(TMainControl::miParkReceipt, park);
    miChangeClient->setEnabled(CanOpen(10910));
    FCommands->UpdateParkedReceiptText();
    // Copies the state of the button, so it has to come after UpdateParkedReceiptText has had its
    // turn.
    miParkedReceipt->setEnabled(btnParkedReceipt->isEnabled());
    PageMain->setTabVisible(PageMain->indexOf(pJournal), CanOpen(10990));
    // Comes after the pads were filled above, as an article page with an empty pad is hidden even
    // from a user who has the right.
    PageMain->setTabVisible(PageMain->indexOf(pArticle), CanOpen(10980) && FTouchArticle && !FTouchArticle->IsEmpty());
    PageMain->setTabVisible(PageMain->indexOf(pProductsGroup), CanOpen(10100));

    // the journal's sort and range of this user; dates are stored as the UTC midnight of the day
    FSortField = clients.GetUserValue(u"KASSE"_s, u"JOURNAL_SORTFIELD"_s, u"RDATUM"_s);
    FSortDirection = clients.GetUserValue(u"KASSE"_s, u"JOURNAL_SORTDIRECTION"_s, qint32(1));
    // Any stored direction other than 0 sorts downwards; the default of 1 puts the newest receipts
    // on top.
    gridJournal->SetSort(FSortField, FSortDirection ? u" DESC"_s : QString(), FSortField);
    {
        const QDate today = CurrentDate();
        const QDate first(today.year(), today.month(), 1);
        // The last day of the month, whatever its length: from 1 February 2024 one month on is 1
        // March, and a day back gives 29 February.
        const QDate last = first.addMonths(1).addDays(-1);
        const QDate from =
            DateFromUnixSecondsUtc(clients.GetUserValue(u"KASSE"_s, u"JOURNAL_FROM"_s, UnixSecondsUtc(first)));
        const QDate to =
            DateFromUnixSecondsUtc(clients.GetUserValue(u"KASSE"_s, u"JOURNAL_TO"_s, UnixSecondsUtc(last)));
        // Blocked so that setting the first date does not start a reaction while the second still
        // holds its old value. A stored date that is not valid falls back to the current month.
        const QSignalBlocker blockFrom(JournalDateFrom), blockTo(JournalDateTo);
        JournalDateFrom->setDate(from.isValid() ? from : first);
        JournalDateTo->setDate(to.isValid() ? to : last);
    }

    const bool drawer = c.cbLadeVorhanden && !DM.Trainingsmodus();
    btnOpenDrawer->setEnabled(drawer);
    miOpenDrawer->setEnabled(drawer);
    // The stored state counts only as long as the user has the right; otherwise it starts switched
    // off. FormCloseQuery writes the value back.
    FLastF9 = clients.GetUserValue(QString(), u"LastF9Status"_s, true) && clients.CanEKView(10200, 0);
    ApplyCustomerPanel();
    RefreshSum();
}

// The customer box: higher with the project field, which it then shows.
void TfrmMain::ApplyCustomerPanel()
{
    const bool project = FSettingsForm && FSettingsForm->Settings().ShowProjectField();
    // At a scale of 1.25 the box is 125 pixels high with the project field and 100 without. Before
    // the settings form exists the project field counts as switched off.
    SetGroupHeight(grpCustomer, int((project ? 100 : 80) * FScaleFactor));
    lblProject->setVisible(project);
    edProject->setVisible(project);
}

// Display formats of the receipt's fields, applied each time the data module opens them: the price setting's
// decimals for the unit price, the anchor currency for the header's sums.
void TfrmMain::WatchFieldFormats()
{
    const auto apply = [this](db::DataSet &ds, bool items) {
        if (!FSettingsForm)
            return;
        if (items) {
            if (db::Field *f = ds.FindField(u"EPREIS"_s))
                f->SetDisplayFormat(FSettingsForm->Settings().PriceDisplayFormat());
            return;
        }
        // The currency stands in quotation marks, so the formatter prints its letters as they are.
        // It is read at each opening, so a changed FCurrency shows the next time the journal
        // opens.
        const QString sums = u",#0.00 \""_s + FCurrency + u"\" "_s;
        for (const char *n : {"NSUMME", "MSUMME", "BSUMME"})
            if (db::Field *f = ds.FindField(QString::fromUtf8(n)))
                f->SetDisplayFormat(sums);
    };
    // The hook may be installed only once. A second round would save the hook itself as the former
    // handler, and it would then call itself without end. INIT(isFirst) runs again after a
    // log-off, so the case does occur.
    if (!FItemsAfterOpen) {
        FItemsAfterOpen = std::make_unique<db::DataSet::Event>(DM.qryItems.AfterOpen);
        DM.qryItems.AfterOpen = [this, apply](db::DataSet &ds) {
            // The handler that was there before runs first and the formats follow, so what it does
            // on opening is kept.
            if (FItemsAfterOpen && *FItemsAfterOpen)
                (*FItemsAfterOpen)(ds);
            apply(ds, true);
        };
    }
    if (!FJournalAfterOpen) {
        FJournalAfterOpen = std::make_unique<db::DataSet::Event>(DM.qryJournal.AfterOpen);
        DM.qryJournal.AfterOpen = [this, apply](db::DataSet &ds) {
            if (FJournalAfterOpen && *FJournalAfterOpen)
                (*FJournalAfterOpen)(ds);
            apply(ds, false);
        };
    }
    // A dataset that is open already will not raise AfterOpen now, so its formats are set
    // directly.
    if (DM.qryItems.Active())
        apply(DM.qryItems, true);
    if (DM.qryJournal.Active())
        apply(DM.qryJournal, false);
}

// Puts the former handlers back. The hooks hold a pointer to this window and DM can outlive it, so
// FormDestroy calls this before it closes the datasets.
void TfrmMain::UnwatchFieldFormats()
{
    if (FItemsAfterOpen) {
        DM.qryItems.AfterOpen = *FItemsAfterOpen;
        FItemsAfterOpen.reset();
    }
    if (FJournalAfterOpen) {
        DM.qryJournal.AfterOpen = *FJournalAfterOpen;
        FJournalAfterOpen.reset();
    }
}

void TfrmMain::LoadDevices()
{
    TTillSettings &settings = FSettingsForm->Settings();
    TKIVOClients &clients = *DM.Clients;
    const TTillSettingsControls &c = settings.Controls;
    // Each INIT starts with a fresh object, so drivers and ports set under the former settings do
    // not carry over.
    FSerial = std::make_unique<TKIVOSerial>();

    // -1 stands for no display. The code that sends to it checks for 1 to 16 first, so the value
    // switches the display off everywhere in this file.
    FDisplayPort = c.cbUseDisplay ? ComPortNumber(c.cboDisplayPort.Text) : -1;
    DisplayDriverName = c.cboDisplayType.HasSelection() ? c.cboDisplayType.Selected() : c.cboDisplayType.Text;
    const QString displayKey = u"TREIBER\\KASSENDISPLAYS\\"_s + DisplayDriverName;
    // The driver is loaded only if its key has a DEFAULT value, which shows that the chosen name
    // is known in the registry. The name can also be typed text without an entry.
    if (c.cbUseDisplay && !DisplayDriverName.isEmpty() &&
        !clients.GetRegValue(displayKey, u"DEFAULT"_s, QString()).isEmpty()) {
        FDisplayDriver = LoadDisplayDriver(clients, DisplayDriverName);
        // Done once while loading, so the texts are ready to send and the sending code has no
        // umlauts to deal with.
        for (QString *screen :
             {&FDisplayDriver.Welcome, &FDisplayDriver.Item, &FDisplayDriver.Cancel, &FDisplayDriver.Bild20,
              &FDisplayDriver.Bild25, &FDisplayDriver.Bild30, &FDisplayDriver.Bild35, &FDisplayDriver.Closed})
            *screen = ReplaceUmlauts(*screen);
    }

    FPrinterPortNumber = c.cbUseReceiptPrinter ? ComPortNumber(FPrinterPort) : -1;
    PrintDriverName = c.cboPrinterType.HasSelection() ? c.cboPrinterType.Selected() : c.cboPrinterType.Text;
    if (c.cbUseReceiptPrinter && !PrintDriverName.isEmpty() &&
        !clients.GetRegValue(u"TREIBER\\BONDRUCKER\\"_s + PrintDriverName, u"DEFAULT"_s, QString()).isEmpty())
        FPrintDriver = LoadPrinterDriver(clients, PrintDriverName);

    if (FDisplayPort >= 1 && FDisplayPort <= 16) {
        // The driver and the choice of a shared port are handed over before InitDisplay, which is
        // to open the port with both known.
        FSerial->DisplayDriver() = FDisplayDriver;
        FSerial->SetUseSamePort(c.cbPrinterUseDisplay);
        if (FSerial->InitDisplay(FDisplayPort, c.edDisplaySettings)) {
            try {
                FSerial->SendDisplayCommand(FDisplayDriver.Welcome, {}, true);
            } catch (const std::exception &e) {
                qCWarning(lcSales) << "display:" << e.what();
            }
        } else {
            // the till starts and sells without its display
            const QString reason = FSerial->LastWriteError();
            ShowDeviceError(u"Fehler beim Initialisieren des Kundendisplays"_s +
                            (reason.isEmpty() ? QString() : u": "_s + reason));
            // Switches the later display output off only if no display port is open after the
            // failure; otherwise the number is kept and the closing text is still sent.
            if (!FSerial->DisplayPort())
                FDisplayPort = -1;
        }
    }
    if (FPrinterPortNumber >= 1 && FPrinterPortNumber <= 16) {
        FSerial->PrinterDriver() = FPrintDriver;
        // Empty printer settings skip the initialisation without a message, as the second half of
        // the condition is then not evaluated.
        if (!c.edPrinterSettings.isEmpty() && !FSerial->InitPrinter(FPrinterPortNumber, c.edPrinterSettings)) {
            // the till starts and sells without its printer; what it would print is shown as not printed
            const QString reason = FSerial->LastWriteError();
            ShowDeviceError(u"Fehler beim Initialisieren des Druckers"_s +
                            (reason.isEmpty() ? QString() : u": "_s + reason));
        }
    }
}

// ---- showing ----------------------------------------------------------------------------------------------------

void TfrmMain::FormShow()
{
    // Also called after the settings dialog and the tenant change, not only when the window first
    // appears. That is why the objects below are made only where they are missing.
    if (DM.InClose() || !FSettingsForm)
        return;
    // The DSFinV-K VAT keys the till looks rates up in are one constant table (core/dsfinvkvat.h), so there is
    // nothing to fill here and no closing or export can run before it stands.
    FFromBtn = false;
    SetQuantity(1.0);
    FIsFromLockTimer = false;
    TKIVOClients &clients = *DM.Clients;
    if (!FArticle)
        FArticle = std::make_unique<TKIVOArticle>(clients, -1);
    if (!FQuery)
        FQuery = DM.GetQuery();
    if (!FUniSQL)
        FUniSQL = DM.GetUniSql();
    if (!FKasse)
        FKasse = std::make_unique<TKIVOKasse>(&DM);
    // Set on each call and not only on creation, since the settings dialog may have changed the
    // number meanwhile.
    FKasse->SetCashRegisterNo(FSettingsForm->Settings().CashRegisterNumber);
    if (!DM.KIVOTax)
        DM.KIVOTax = std::make_unique<TKIVOTax>(clients);
    if (!DM.RKSV && MakeRKSV) {
        // FRKSV owns the signing object and DM gets a plain pointer to it. Whoever resets FRKSV
        // has to clear DM.RKSV first, as the tenant change and FormDestroy do.
        FRKSV = MakeRKSV(TillNumber());
        DM.RKSV = FRKSV.get();
    }
    DM.MainWindow = this;
    DM.frmSettings = &FSettingsForm->Settings();
    try {
        // In invoice mode the journal keeps the receipt it has open. Otherwise it is closed and
        // fetched again for this till.
        if (!FIsInvoice) {
            DM.qryJournal.Close();
            DM.qryJournal.ParamByName(u"TID"_s).SetAsInteger(TillNumber());
        }
        if (!DM.qryJournal.Active())
            DM.qryJournal.Open();
        if (!DM.qryItems.Active())
            DM.qryItems.Open();
        grdItems->SetDataSource(&DM.qryItems);
        DM.qryItems.Last();
        DM.DeleteNilReceipt();
    } catch (const db::DbError &e) {
        ShowMessage(peError, e.message());
    }
    InitRKSV();
    FCommands->ApplyRights();
    FCommands->CheckRKSVRegistration();
    CheckTSE();
    FCommands->ShowInvoiceInfo(-1);
    // The answer is not used: without an opening balance the window still opens, and the check is
    // made again at the next FormShow.
    CheckOpeningBalance();
    RefreshSum();
    // Stands at the end because the checks above can show dialogs, which take the focus away from
    // the input line.
    edInput->setFocus();
}

void TfrmMain::FormActivate()
{
    if (DM.InClose() || !FSettingsForm)
        return;
    FArticleSplit = DM.Clients->GetRegValue(TillKey(), u"ARTIKELZUGRIFF_SPLIT"_s, qint32(257));
    FGroupSplit = DM.Clients->GetRegValue(TillKey(), u"WARENGRUPPE_SPLIT"_s, qint32(257));
    // Needs the two split values read just before it, as each activation takes them anew from the
    // registry.
    ApplySplitHeights();
    // The security-device panel belongs to the signature card on RKSV tills. A German till shows its TSE state
    // there (CheckTSE wrote it just before), so only a till with neither device gets the panel emptied.
    const TTillSettings &settings = FSettingsForm->Settings();
    if (!settings.UseRKSV() && !settings.UseTSE())
        TSEStatus(QString());
    StartCardReader();
}

void TfrmMain::miSettingsTSEClick()
{
    // INIT shows the item only for Germany and disables it in training mode. Asking for both here
    // keeps a call that does not come from the menu within the same limits.
    if (miSettingsTSE->isVisible() && miSettingsTSE->isEnabled())
        FCommands->ShowTSESetup(false);
}

// Checks the German security device and shows its state. Without a stored drive or client ID it
// leads to the setup; otherwise it opens the device for a test, reports what it finds and lets go
// of it again. The check of the company location at the end runs for the other countries too.
void TfrmMain::CheckTSE()
{
    if (!FSettingsForm)
        return;
    TTillSettings &settings = FSettingsForm->Settings();
    if (DM.FiscalCountry() == u"DE") {
        QString drive = settings.TSEMount();
        if (drive.isEmpty() || settings.TSEClientId().isEmpty()) {
            const QString found = DM.TSEVorhanden();
            if (!found.isEmpty()) {
                settings.SetTSEMount(found);
                FCommands->ShowTSESetup(true);
            } else if (CurrentDate() > QDate(2020, 9, 30)) {
                FCommands->ShowTSESetup(true);
            } else {
                settings.SetUseTSE(false);
            }
        } else {
            const QString found = DM.TSEVorhanden();
            // The device can turn up under another drive than the stored one. The new place is
            // saved and used at once, also in the status texts, since the lambdas below refer to
            // drive itself.
            if (!found.isEmpty() && found != drive) {
                settings.SetTSEMount(found);
                drive = found;
            }
            auto green = [&] { TSEStatus(u"<FONT color=\"clGreen\">TSE in Laufwerk: "_s + drive + u"</FONT>"_s); };
            auto failed = [&](const EWormException &e) {
                ShowMessage(peError, u"TSE Fehler (%1) "_s.arg(e.ErrorCode) + e.Message());
                TSEStatus(u"<FONT color=\"clRed\">Fehler (%1) "_s.arg(e.ErrorCode) + e.Message() + u"</FONT>"_s);
            };
            try {
                try {
                    DM.InitTSE(drive, true);
                    green();
                } catch (const EWormException &e) {
                    // Only the starting state: each branch below replaces it with its own text or,
                    // for 4180, with the result of the second attempt.
                    green();
                    switch (e.ErrorCode) {
                    case 3:
                        ShowMessage(peError, u"Laufwerk "_s + drive + u" nicht verfügbar/keine TSE im Laufwerk "_s +
                                                 drive + u" vorhanden!"_s);
                        TSEStatus(u"<FONT color=\"clRed\">TSE nicht verfügbar!!</FONT>"_s);
                        break;
                    case 4106:
                        ShowMessage(peError, u"Das Zertifikat der TSE abgelaufen!"_s);
                        TSEStatus(u"<FONT color=\"clRed\">Zertifikat der TSE abgelaufen!</FONT>"_s);
                        break;
                    case 4113:
                        ShowMessage(peError,
                                    u"Die Kasse ist in der TSE nicht registriert. Bitte führen Sie ein Setup durch!"_s);
                        FCommands->ShowTSESetup(false);
                        TSEStatus(u"<FONT color=\"clRed\">Kasse nicht registriert!</FONT>"_s);
                        break;
                    case 4180:
                        // Here the session is dropped and opened afresh one time. If the second
                        // attempt fails as well, its error is shown and not tried again.
                        DM.SetTSE(nullptr);
                        try {
                            DM.InitTSE(drive, true);
                            green();
                        } catch (const EWormException &retry) {
                            failed(retry);
                        }
                        break;
                    case 4351:
                        ShowMessage(peError, u"Die TSE ist nicht eingerichtet. Bitte führen Sie ein Setup durch!"_s);
                        TSEStatus(u"<FONT color=\"clRed\">TSE nicht eingerichtet!</FONT>"_s);
                        FCommands->ShowTSESetup(true);
                        break;
                    default:
                        failed(e);
                    }
                }
                if (WormStore *store = DM.TSE()) {
                    const QDate expires = store->info().certificateExpirationDate().date();
                    const QDate today = CurrentDate();
                    // Warns from 14 days before the end up to the last day itself: for a
                    // certificate that ends on 15 March the first warning comes on 1 March. One
                    // that has already expired is not announced here.
                    if (expires.isValid() && expires >= today && expires <= today.addDays(14))
                        ShowMessage(peWarning, u"Das Zertifikat der TSE läuft am "_s +
                                                   expires.toString(u"dd.MM.yyyy"_s) + u" ab!"_s + u"\r\n"_s +
                                                   u"Sorgen Sie rechtzeitig für eine neue TSE."_s);
                }
            } catch (...) {
                // Errors other than those handled above go on to the caller, but the session must
                // not stay behind in DM.
                DM.SetTSE(nullptr);
                throw;
            }
            // The session of this test is given up before ReconcileTSE starts, so the clean-up
            // does not run on it.
            DM.SetTSE(nullptr);
            // what a lost session or a killed till left open in the TSE is ended now
            if (settings.UseTSE())
                DM.ReconcileTSE();
        }
    }
    const QString missing = DM.CheckCompanyLocation();
    if (!missing.isEmpty())
        ShowMessage(peError, missing);
}

// True when today's opening balance exists or has just been written. False means that the user
// declined or the database refused; the day is then not remembered, so the next call tries again.
bool TfrmMain::CheckOpeningBalance()
{
    const QDate today = CurrentDate();
    // The day is compared and not a mere flag, so a till that runs past midnight looks again on
    // the new day.
    if (FOpeningBalanceDay == today)
        return true; // found earlier today: the till keeps it for the day
    double saldo = 0;
    // saldo is handed over by reference. If there is no opening balance yet, it is the amount that
    // is booked and shown below.
    if (DM.AnfangsbestandVorhanden(saldo)) {
        FOpeningBalanceDay = today;
        return true;
    }
    if (DM.KassenabschlussFaellig()) {
        // Writing the balance while a closing is due can falsify the sums, so only an explicit OK
        // goes on; closing the dialog in another way counts as no.
        if (ShowMessageDialog(
                DM.frmDialog, peWarning,
                u"Führen Sie einen Kassenabschluss durch, damit der Anfangsbestand der Kasse geschrieben werden "
                "kann!\r\nWird der Anfangsbestand trotzdem ohne vorherigen Kassenabschluss geschrieben, kann das zu "
                "falschen Summen im Kassenabschluss führen!<br><br>OK: Anfangsbestand trotzdem schreiben"_s,
                pdOKCancel) != prBtnOk)
            return false;
    }
    try {
        DM.AnfangsbestandTSE(saldo);
    } catch (const db::DbError &e) {
        ShowMessage(peError, e.message());
        return false;
    }
    FOpeningBalanceDay = today;
    ShowMessage(peInfo,
                u"Der Anfangsbestand der Kasse ("_s + rtl::FormatFloat(u",#0.00"_s, saldo) + u") wurde eingetragen."_s);
    return true;
}

void TfrmMain::ReloadParkedReceipt()
{
    std::unique_ptr<db::Query> q = DM.GetQuery();
    try {
        // Takes the receipt only if it belongs to the user who has just logged in and still
        // carries the terminal number 99999. After a change of the cashier the former user's
        // receipt stays where it is.
        q->SQL().SetText(u"SELECT REC_ID FROM JOURNAL WHERE REC_ID=:REC_ID AND MA_ID=:MA_ID AND TERM_ID=99999"_s);
        q->ParamByName(u"REC_ID"_s).SetAsInteger(FLastParkedReceipt);
        q->ParamByName(u"MA_ID"_s).SetAsInteger(DM.Clients->Settings.ActiveUserId);
        q->Open();
        if (q->RecordCount() == 1) {
            // the same claim as taking a parked receipt over in the list: it must still be parked
            db::Query &j = DM.qryJournal;
            parked::TTakeOver t;
            t.ParkedId = FLastParkedReceipt;
            // The receipt now open is passed along only if it has no lines and QUELLE 13, so one
            // that already holds articles is not given to the take-over as empty.
            if (j.Active() && !j.IsEmpty() && j.FieldByName(u"QUELLE"_s).AsInteger() == 13 && ItemCount() == 0)
                t.EmptyId = j.FieldByName(u"REC_ID"_s).AsInteger();
            t.Till = TillNumber();
            t.UserName = DM.Clients->GetUserName();
            t.Today = CurrentDate();
            // The row can change between the query and this claim, for example when another till
            // takes the receipt. A false answer ends the attempt without a message.
            if (!parked::TakeOver(DM.Connection, t)) {
                FLastParkedReceipt = -1;
                return;
            }
            DM.qryJournal.Close();
            DM.qryJournal.ParamByName(u"TID"_s).SetAsInteger(TillNumber());
            DM.qryJournal.Open();
            // Comes after the journal was opened again, so JournalID() refers to the receipt just
            // taken over.
            DM.StartTransaction(32, DM.JournalID());
            FCommands->UpdateParkedReceiptText();
        }
    } catch (const db::DbError &e) {
        ShowMessage(peError, e.message());
    }
    // Cleared after a success, an error and a receipt not found alike, so a parked receipt is
    // tried once per log-off.
    FLastParkedReceipt = -1;
}

// ---- closing ----------------------------------------------------------------------------------------------------

bool TfrmMain::FormCloseQuery()
{
    // Answers whether the window may close; without a settings form there is no receipt to
    // protect.
    if (!FSettingsForm)
        return true;
    if (FSettingsForm->Settings().Read(tillkeys::AUTOBONPARKEN))
        FCommands->ParkReceipt();
    // Counted after the automatic parking, so a receipt that was parked just now does not stop the
    // closing.
    const bool lines = ItemCount() > 0;
    if (lines)
        ShowMessage(peInfo, u"Es befinden sich noch Positionen im aktuellen Bon!\r\n\r\nSie können das Programm erst "
                            "beenden, wenn Sie:\r\n1. den Bon parken oder\r\n2. den Bon fertigstellen oder\r\n3. den "
                            "Bon stornieren."_s);
    DM.Clients->setUserValue(QString(), u"LastF9Status"_s, FLastF9);
    if (FSerial && FDisplayPort >= 1 && FDisplayPort <= 16) {
        try {
            FSerial->SendDisplayCommand(FDisplayDriver.Closed, {}, true);
        } catch (const std::exception &e) {
            qCWarning(lcSales) << "display:" << e.what();
        }
    }
    return !lines;
}

void TfrmMain::FormClose()
{
    SaveFormBounds(this, u"POSForm"_s);
    // Writes the logout row only for a session that had a login and has not been signed off
    // already by LogOff, the exit page or the tenant change.
    if (FIsApplicationStarted && !FIsAgentLogout && FSettingsForm) {
        try {
            DM.WriteLoginLog(DM.Clients->Settings.ActiveUserId, TillNumber(), QString(), ltLogout);
        } catch (const db::DbError &e) {
            qCWarning(lcSales).noquote() << "logout row:" << e.message();
        }
    }
    // FormDestroy resets the same members once more. A reset on an empty pointer does nothing, so
    // the window may be destroyed with or without a close before.
    FQuery.reset();
    FTermIdCountQuery.reset();
    FUniSQL.reset();
    FKasse.reset();
    DM.KIVOTax.reset();
    FTouchArticle.reset();
    FTouchGroup.reset();
}

void TfrmMain::FormDestroy()
{
    FDestroyed = true;
    ReleaseManagerModule(this);
    FManagerModules.clear(); // a vetoing closing page goes with the window
    // Needs to happen while the window is whole and before the datasets are touched again, as the
    // hooks call into it.
    UnwatchFieldFormats();
    if (FCursorHidden) {
        // The override cursor belongs to the whole application and would stay hidden after this
        // window is gone.
        QApplication::restoreOverrideCursor();
        FCursorHidden = false;
    }
    // Without a login there are no user values to store and no remembered login to write.
    if (!FIsApplicationStarted)
        return;
    if (FSettingsForm) {
        TKIVOClients &clients = *DM.Clients;
        // Storing needs an open connection. When it is lost, the values of this session are
        // dropped and the clean-up below still runs.
        if (clients.Connection() && clients.Connection()->Connected()) {
            clients.setUserValue(u"KASSE"_s, u"CASHREGISTER_KUNDENPANEL"_s, miShowCustomer->isChecked());
            clients.setRegValue(TillKey(), u"SHOWPOSOPTIONEN"_s, miShowOptions->isChecked(), false);
            // the journal's sort: the grid's stored sort and the user's values read at INIT
            if (FGridHelper)
                FGridHelper->GridSaveSort(gridJournal);
            // The field name goes back into SetSort at the next INIT, so only one that the grid
            // accepts for sorting is stored. The direction is kept as 1 for downwards and 0 for
            // upwards.
            if (gridJournal->IsAllowedSortField(gridJournal->KIVOSortField())) {
                clients.setUserValue(u"KASSE"_s, u"JOURNAL_SORTFIELD"_s, gridJournal->KIVOSortField());
                clients.setUserValue(u"KASSE"_s, u"JOURNAL_SORTDIRECTION"_s,
                                     qint32(gridJournal->KIVOSortDirection() == u" DESC" ? 1 : 0));
            }
            StoreJournalRange();
            if (FSerial && FDisplayPort >= 1 && FDisplayPort <= 16) {
                try {
                    FSerial->SendDisplayCommand(FDisplayDriver.Closed, {}, true);
                } catch (const std::exception &e) {
                    qCWarning(lcSales) << "display:" << e.what();
                }
            }
        }
    }
    if (grdItems)
        grdItems->SetDataSource(nullptr);
    if (gridJournal)
        gridJournal->SetDataSource(nullptr);
    DM.qryItems.Close();
    DM.qryJournal.Close();
    DM.qryReceiptJournal.Close();
    FArticleForm.reset();
    FAddressForm.reset();
    FVorgangszahlungForm.reset();
    // Compared before the settings form is destroyed further down. The pointer in DM is cleared
    // only if it leads to this window's settings, so one set by someone else is kept.
    if (DM.frmSettings == (FSettingsForm ? &FSettingsForm->Settings() : nullptr))
        DM.frmSettings = nullptr;
    if (DM.MainWindow == this)
        DM.MainWindow = nullptr;
    FQuery.reset();
    FTermIdCountQuery.reset();
    FUniSQL.reset();
    FKasse.reset();
    DM.KIVOTax.reset();
    FSettingsForm.reset();
    FArticle.reset();
    FreeCardReader();
    // Same order as in the tenant change: the plain pointer in DM goes first, then the object it
    // leads to.
    if (DM.RKSV == FRKSV.get())
        DM.RKSV = nullptr;
    FRKSV.reset();
    FTouchArticle.reset();
    FTouchGroup.reset();
    TKIVOSettings &s = DM.Clients->Settings;
    // The user and tenant of this session are written to the local configuration, which LoginUser
    // reads before it fills in the login dialog.
    s.RegUser = s.ActiveUser;
    s.RegClient = FClientName;
    DM.Clients->WriteUserConfigRegistry();
    // The serial object goes after the closing text was sent to the display, and the grid helper
    // after it saved the sort of the journal.
    FSerial.reset();
    FGridHelper.reset();
}

} // namespace kivo
