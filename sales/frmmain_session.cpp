// The window commands around the receipt: the buttons and menu items of the line and receipt commands, the page
// changes of the main pager (log-off and exit pages), the tenant or user change, the removal of the till and the
// DEP test page of a debug build.
#include "sales/frmaddress.h"
#include "sales/frmarticle.h"
#include "sales/frmmain.h"
#include "sales/frmvorgangszahlung.h"

#include "core/dm1.h"
#include "core/forms/frmeinstellungen.h"
#include "core/ikivorksv.h"
#include "core/kivoarticle.h"
#include "core/kivoclients.h"
#include "core/kivotax.h"
#include "core/tillsettings_keys.h"
#include "fiscal/kivokasse.h"
#include "fiscal/kivorksv.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/query.h"
#include "sales/saleslog.h"
#include "ui/aboutform.h"
#include "ui/dbkivogrid.h"
#include "ui/tools/kivo_tools.h"
#include "ui/vexacolor.h"
#include "ui/vexagroupbox.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {

const QString kNoRights = QStringLiteral("Für diese Funktion fehlen Ihnen die Rechte.");
// Shown by the log-off and exit pages, the tenant change and the removal of the till when
// ItemCount() is above 0. Each of these ends or replaces the session, so the receipt must have
// been dealt with first.
const QString kLinesLeftExit = QStringLiteral(
    "Es befinden sich noch Positionen im aktuellen Bon!\r\n\r\nSie können das Programm erst beenden, wenn "
    "Sie:\r\n1. den Bon parken oder\r\n2. den Bon fertigstellen oder\r\n3. den Bon stornieren.");

// The till's settings: its main key and every key below it (never another till's key that merely begins alike),
// and its row among the registered tills.
const char *const kDeleteTillKeysSql =
    "DELETE FROM REGISTRY WHERE MAINKEY=:MAINKEY OR LEFT(MAINKEY, CHAR_LENGTH(:BELOW))=:BELOW";
const char *const kDeleteTillRegistrationSql = "DELETE FROM REGISTRY WHERE MAINKEY=:MAINKEY AND NAME=:NAME";
// A COUNT query returns one row even for a till without entries, so miResetClick has to read the
// number in field 0; an empty result alone would not tell it anything.
const char *const kDepRowsSql = "SELECT COUNT(*) FROM DEP WHERE KASSEN_ID=:KASSEN_ID";

} // namespace

// Runs once per window, since it creates widgets and adds connections that a second run would
// double. FButtons, FActions, grpOptions, PageMain and pMain must exist before it: a control
// missing from the two maps would come back as a null pointer and be used here without a check.
void TfrmMain::BuildCommandControls(QBoxLayout *Options, QMenu *FileMenu, QMenu *ReceiptMenu)
{
    // the option buttons of the line commands share one handler, chosen by their Tag
    for (const auto &[control, tag] :
         {std::pair{TMainControl::btnChangeQuantity, 1}, std::pair{TMainControl::btnChangeDescription, 2},
          std::pair{TMainControl::btnChangePrice, 3}, std::pair{TMainControl::btnChangeDiscount, 4}}) {
        QPushButton *b = FButtons.value(control);
        b->setProperty("Tag", tag);
        // The lambda takes its own copy of tag. The pair it comes from sits in a temporary list
        // that is gone when the loop ends, while the click comes much later.
        connect(b, &QPushButton::clicked, this, [this, tag = tag] { btnClick(tag); });
    }
    const auto button = [&](const char *name, const char *caption, int tag) {
        auto *b = new QPushButton(QString::fromUtf8(caption), grpOptions);
        // ApplyShortCut finds a button by its object name through findChild, so a changed name
        // here cuts the button off from its shortcut note.
        b->setObjectName(QString::fromUtf8(name));
        // Without a focus policy a click leaves the keyboard focus where it was, for example in
        // edInput, so typing or scanning can go on straight after the command.
        b->setFocusPolicy(Qt::NoFocus);
        b->setProperty("Tag", tag);
        Options->addWidget(b);
        return b;
    };
    btnChangeCashCustomer = button("btnChangeCashCustomer", "Barkunde", 6);
    btnCustomerInvoice = button("btnCustomerInvoice", "Lieferschein", 7);
    // Tag 0 marks the buttons that do not go through btnClick; they are connected to handlers of
    // their own below.
    btnEditProject = button("btnEditProject", "Projekt", 0);
    btnPosUp = button("btnPosUp", "Pos. hoch", 0);
    btnPosDown = button("btnPosDown", "Pos. runter", 0);
    // The click passes the number itself and does not read the Tag property, so the 6 and the 7
    // here have to agree with the Tags given above.
    connect(btnChangeCashCustomer, &QPushButton::clicked, this, [this] { btnClick(6); });
    connect(btnCustomerInvoice, &QPushButton::clicked, this, [this] { btnClick(7); });
    connect(btnEditProject, &QPushButton::clicked, this, [this] { EditProject(); });
    connect(btnPosUp, &QPushButton::clicked, this, [this] { btnPosUpClick(); });
    connect(btnPosDown, &QPushButton::clicked, this, [this] { btnPosDownClick(); });

    // the menu items of the receipt menu
    miChangeQuantity = ReceiptMenu->addAction(u"Menge ändern"_s);
    // The menu items pass the same numbers as the option buttons above, so button and menu item
    // end in the same branch of btnClick.
    connect(miChangeQuantity, &QAction::triggered, this, [this] { btnClick(1); });
    connect(FActions.value(TMainControl::miChangeDescription), &QAction::triggered, this, [this] { btnClick(2); });
    connect(FActions.value(TMainControl::miChangePrice), &QAction::triggered, this, [this] { btnClick(3); });
    connect(FActions.value(TMainControl::miChangeDiscount), &QAction::triggered, this, [this] { btnClick(4); });
    connect(FActions.value(TMainControl::miChangeVat), &QAction::triggered, this, [this] { ChangeVatCode(); });
    connect(FActions.value(TMainControl::miDeleteLastPosition), &QAction::triggered, this,
            [this] { btnDeleteLastItemClick(); });
    connect(FActions.value(TMainControl::miFinishInvoice), &QAction::triggered, this, [this] { BonWeiterleiten(); });
    miEditProject = ReceiptMenu->addAction(u"Projekt bearbeiten"_s);
    connect(miEditProject, &QAction::triggered, this, [this] { EditProject(); });
    miSelectCashCustomer = ReceiptMenu->addAction(u"Barkunde"_s);
    connect(miSelectCashCustomer, &QAction::triggered, this, [this] { btnChangeCashCustomerClick(); });

    // a variant of the current line's article
    const auto variant = [this] {
        db::Query &items = DM.qryItems;
        // FArticle is made in FormShow and released on a tenant change, so it can be null while
        // the button already exists. Without a line there is no current article to look up, and in
        // invoice mode the command does nothing.
        if (FIsInvoice || !FArticle || ItemCount() == 0)
            return;
        const qint32 article = items.FieldByName(u"ARTIKEL_ID"_s).AsInteger();
        if (FArticle->GetVariantArticleId(article) <= 0)
            return;
        // An answer of 0 or less means that nothing was chosen and the receipt stays as it is.
        // Otherwise the chosen article is added with quantity 1 and no sender.
        const qint32 chosen = ChooseVariant(article);
        if (chosen > 0)
            AddArticle(chosen, nullptr, 1);
    };
    connect(FButtons.value(TMainControl::btnVariantItem), &QPushButton::clicked, this, variant);
    connect(FActions.value(TMainControl::miVariantItem), &QAction::triggered, this, variant);

    // the article information, accessories (Tag 1) and spare parts (Tag 2), packages
    connect(FButtons.value(TMainControl::btnArtInfo), &QPushButton::clicked, this, [this] { btnArtInfoClick(); });
    connect(FActions.value(TMainControl::miArtInfo), &QAction::triggered, this, [this] { btnArtInfoClick(); });
    for (const auto &[button, item, tag] : {std::tuple{TMainControl::btnSuppliesItem, TMainControl::miSuppliesItem, 1},
                                            std::tuple{TMainControl::btnSpareItem, TMainControl::miSpareItem, 2}}) {
        FButtons.value(button)->setProperty("Tag", tag);
        connect(FButtons.value(button), &QPushButton::clicked, this, [this, tag = tag] { SpareSuppliesClick(tag); });
        connect(FActions.value(item), &QAction::triggered, this, [this, tag = tag] { SpareSuppliesClick(tag); });
    }
    connect(FButtons.value(TMainControl::btnPaket), &QPushButton::clicked, this, [this] { SuchePaket(); });
    connect(FActions.value(TMainControl::Paketsuchen1), &QAction::triggered, this, [this] { SuchePaket(); });

    // line colours: a quantity of 0 or less, a price below the purchase price with the margin, cancelled lines
    grdItems->OnGetCellColor = [this](int col, int row, TDBKIVOCellStyle &style) {
        const db::DataSet &ds = DM.qryItems;
        // Grid row 0 is the heading, so grid row 1 shows record 0. The check below turns away the
        // heading, a closed dataset and rows beyond the last record.
        const int r = row - 1;
        if (r < 0 || !ds.Active() || r >= ds.RecordCount())
            return;
        // Reads the value of record r directly, so painting does not move the dataset's current
        // record. A field the dataset lacks counts as 0.
        const auto num = [&](const char *name) {
            const db::Field *f = ds.FindField(QString::fromLatin1(name));
            return f ? ds.valueRef(r, f->Index()).toDouble() : 0.0;
        };
        if (num("MENGE") <= 0)
            style.FontColor = QColor(0xCA, 0, 0);
        const QString field = grdItems->ColumnFieldName(col);
        const double ek = num("EK_PREIS");
        bool below = false;
        if (field == u"EPREIS") {
            double net = num("EPREIS");
            const db::Field *gross = DM.qryJournal.Active() ? DM.qryJournal.FindField(u"BRUTTO_FLAG"_s) : nullptr;
            if (gross && gross->AsString() == u"Y") {
                const double rate = num("CALC_STEUERPROZ");
                // Takes the tax out of a gross price, as the purchase price is compared net. At 19
                // percent a price of 119.00 holds 19 * 119 / 119 = 19.00 tax, which leaves 100.00;
                // at a rate of 0 nothing is taken off.
                net -= tools::RoundDecimals(rate * net / (rate + 100), 2);
            }
            // With a purchase price of 90 and an FProfitRate of 1.2 the limit is 108, so a net
            // price of 100 is marked and one of exactly 108 is not.
            below = net < ek * FProfitRate;
        } else if (field == u"GPREIS") {
            // The line total is compared for the whole quantity and without a tax step. Three
            // pieces at a purchase price of 10 and a rate of 1.2 need 36, so an NSUMME of 35 is
            // marked.
            below = num("NSUMME") < ek * num("MENGE") * FProfitRate;
        }
        if (below) {
            style.FontColor = Qt::red;
            style.Bold = true;
        }
        // Has to stay last, so that grey wins over both reds. It changes the colour only: a line
        // marked below the margin keeps its bold type. A status of 124 is still drawn normally,
        // 125 is grey.
        if (num("STATUS_FLAG") > 124)
            style.FontColor = QColor(0x64, 0x64, 0x64);
    };
    // besides its own line a cell's colour reads the header's gross flag and the margin
    grdItems->OnCellColorContext = [this] {
        // A further value from outside the line that OnGetCellColor comes to depend on belongs in
        // this list as well.
        const db::Field *gross = DM.qryJournal.Active() ? DM.qryJournal.FindField(u"BRUTTO_FLAG"_s) : nullptr;
        return QVariant(QVariantList{gross && gross->AsString() == u"Y", FProfitRate});
    };

    // the journal page's commands on a booked receipt
    connect(FButtons.value(TMainControl::btnCancelReceipt), &QPushButton::clicked, this,
            [this] { btnCancelReceiptClick(); });
    connect(FButtons.value(TMainControl::btnCopyReceipt), &QPushButton::clicked, this,
            [this] { btnCopyReceiptClick(); });

    // the file menu: removing the till, the about box, closing
    miReset = FileMenu->addAction(u"Kasse entfernen"_s);
    connect(miReset, &QAction::triggered, this, [this] { miResetClick(); });
    QAction *info = FileMenu->addAction(u"Info"_s);
    connect(info, &QAction::triggered, this, [this] {
        TfrmAbout about(this);
        about.exec();
    });
    miQuit = FileMenu->addAction(u"Beenden"_s);
    connect(miQuit, &QAction::triggered, this, [this] { close(); });

    // the pages that act when they are chosen, and the DEP test page of a debug build
    pLogout = new QWidget;
    pLogout->setObjectName(u"pLogout"_s);
    PageMain->addTab(pLogout, u"Abmelden"_s);
    pExit = new QWidget;
    pExit->setObjectName(u"pExit"_s);
    PageMain->addTab(pExit, u"Beenden"_s);
    pDebug = new QWidget;
    pDebug->setObjectName(u"pDebug"_s);
    auto *debugLayout = new QVBoxLayout(pDebug);
    Button1 = new QPushButton(u"DEP Export"_s, pDebug);
    Button1->setObjectName(u"Button1"_s);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    memDEP = new QPlainTextEdit(pDebug);
    memDEP->setObjectName(u"memDEP"_s);
    memDEP->setReadOnly(true);
    debugLayout->addWidget(Button1, 0, Qt::AlignLeft);
    debugLayout->addWidget(memDEP, 1);
    PageMain->addTab(pDebug, u"DEP"_s);
    // The page is built in either case and merely hidden outside a debug build, so pDebug, Button1
    // and memDEP are valid pointers in both.
    PageMain->setTabVisible(PageMain->indexOf(pDebug), tools::IsDebugBuild());
    // The starting value for PageMainChanged, which compares with it and falls back to it when a
    // change is refused.
    FPagerPage = pMain;
}

// ---- the main pager ---------------------------------------------------------------------------------------------

void TfrmMain::PageMainChanged(int Index)
{
    // The pager has already switched when this runs. A refused change is therefore undone by
    // setting FPagerPage, the last page that was accepted, as the current one again.
    QWidget *target = PageMain->widget(Index);
    if (target == FPagerPage)
        return;
    bool allow = true;
    if (target == pLogout || target == pExit) {
        // these pages are never shown: the page before stays while they act
        {
            // Setting the page back would signal another page change and enter this method again.
            // The braces end the blocking before the action starts, so page changes made during
            // the action are signalled as usual.
            const QSignalBlocker block(PageMain);
            PageMain->setCurrentWidget(FPagerPage ? FPagerPage : pMain);
        }
        mainPagerChanging(target, allow);
        return;
    }
    mainPagerChanging(target, allow);
    if (!allow) {
        const QSignalBlocker block(PageMain);
        PageMain->setCurrentWidget(FPagerPage ? FPagerPage : pMain);
        return;
    }
    // Recorded before mainPagerChange runs, so that code called from there already finds the new
    // page in FPagerPage.
    FPagerPage = target;
    mainPagerChange();
}

// Decides whether the pager may change to Target. For the log-off and exit pages it carries out
// the command itself and refuses the page; the journal is refused in invoice mode. In the other
// cases AllowChange is left as it came, so the caller has to start with true.
void TfrmMain::mainPagerChanging(QWidget *Target, bool &AllowChange)
{
    if (Target == pLogout || Target == pExit) {
        AllowChange = false;
        if (FIsInvoice || !FSettingsForm)
            return;
        // Parking comes before the count, so that a receipt parked here no longer holds up the
        // log-off. If lines remain all the same, the message below stops the command.
        if (FSettingsForm->Settings().Read(tillkeys::AUTOBONPARKEN))
            FCommands->ParkReceipt();
        if (ItemCount() > 0) {
            ShowMessage(peInfo, kLinesLeftExit);
            return;
        }
        if (Target == pLogout) {
            LogOff();
            return;
        }
        try {
            // A logout row that cannot be written is only logged; the cashier can still leave the
            // till when the database refuses it.
            DM.WriteLoginLog(DM.Clients->Settings.ActiveUserId, TillNumber(), QString(), ltLogout);
        } catch (const db::DbError &e) {
            qCWarning(lcSales).noquote() << "logout row:" << e.message();
        }
        // FormClose writes a logout row unless this flag is set. The row was handled just above,
        // so the flag keeps close() from adding a second one.
        FIsAgentLogout = true;
        close();
        return;
    }
    if (Target == pJournal && FIsInvoice)
        AllowChange = false;
}

// Changes the cashier without closing the window: it writes the logout row, shows the login again
// and sets the till up for the new user. The caller must have made sure that the receipt has no
// lines.
void TfrmMain::LogOff()
{
    try {
        DM.WriteLoginLog(DM.Clients->Settings.ActiveUserId, TillNumber(), QString(), ltLogout);
    } catch (const db::DbError &e) {
        qCWarning(lcSales).noquote() << "logout row:" << e.message();
    }
    // If the login is cancelled the program ends, and FormClose must not write the logout row
    // again. A successful LoginUser clears the flag.
    FIsAgentLogout = true;
    // the connection stays: the login writes its row and opens the till's receipt again
    DM.SetDisconnectDB(false);
    LoginUser(false);
    // LoginUser has already asked the application to quit after a cancelled login, so nothing may
    // be set up any more.
    if (FLogout || DM.InClose())
        return;
    if (DM.Trainingsmodus()) {
        lblNotice->setText(u"** Kasse im Trainingsmodus **"_s);
        lblNotice->show();
    }
    // The stage isFirst reads the settings anew and also rebuilds the search and the touch pads,
    // as at program start; ApplyRights follows for the rights of the new user.
    INIT(isFirst);
    FCommands->ApplyRights();
    SetCardInsertEvent(true);
    CheckTSE();
    RefreshSum();
}

// ---- tenant or user change --------------------------------------------------------------------------------------

void TfrmMain::miChangeClientClick()
{
    // The same right decides in INIT whether miChangeClient is enabled; it is asked again here, as
    // it could be reached without the menu item.
    if (!CanOpen(10910)) {
        ShowMessage(peError, kNoRights);
        return;
    }
    // Unlike the log-off page this command does not park the receipt itself. Lines that are still
    // there stop it before anything is released.
    if (ItemCount() > 0) {
        ShowMessage(peInfo, kLinesLeftExit);
        return;
    }
    try {
        DM.WriteLoginLog(DM.Clients->Settings.ActiveUserId, TillNumber(), QString(), ltLogout);
    } catch (const db::DbError &e) {
        qCWarning(lcSales).noquote() << "logout row:" << e.message();
    }
    FIsAgentLogout = true;
    FreeCardReader();
    TSEStatus(QString());
    // What belongs to the tenant goes with it: its receipt, its journal, its pricing, tax and booking objects,
    // its signing object and the dialogs that hold its data; the new login makes them again.
    ReleaseManagerModule(this);
    // The grids are detached before their datasets close, so neither grid is left reading a
    // dataset that is being taken down.
    grdItems->SetDataSource(nullptr);
    gridJournal->SetDataSource(nullptr);
    DM.qryItems.Close();
    DM.qryJournal.Close();
    DM.qryReceiptJournal.Close();
    FArticleForm.reset();
    FAddressForm.reset();
    FVorgangszahlungForm.reset();
    FKasse.reset();
    FArticle.reset();
    FQuery.reset();
    FTermIdCountQuery.reset();
    FUniSQL.reset();
    DM.KIVOTax.reset();
    // DM.RKSV is a plain pointer to the object FRKSV owns. It has to be cleared before the reset
    // below, or it would dangle and also keep FormShow from making a new signing object.
    if (DM.RKSV == FRKSV.get())
        DM.RKSV = nullptr;
    FRKSV.reset();
    // Goes through the same creation as at program start, with login and StartUp, which replaces
    // the settings form too. FormShow then makes the released objects again and opens the
    // datasets.
    FormCreate();
    if (DM.InClose() || FLogout)
        return;
    FormShow();
    FormActivate();
}

// ---- removing the till ------------------------------------------------------------------------------------------

void TfrmMain::miResetClick()
{
    if (!CanOpen(10925)) {
        ShowMessage(peError, kNoRights);
        return;
    }
    TTillSettings *settings = frmSettings();
    const QString key = TillKey();
    // Both deletions below are built from this key, so the command ends here without one.
    if (!settings || key.isEmpty())
        return;
    if (ItemCount() > 0) {
        ShowMessage(peInfo, kLinesLeftExit);
        return;
    }
    // An Austrian till's settings hold the key its signatures and its data-capture log are verified with.
    bool depRows = false;
    try {
        std::unique_ptr<db::Query> q = DM.GetQuery();
        q->SQL().SetText(QString::fromUtf8(kDepRowsSql));
        q->ParamByName(u"KASSEN_ID"_s).SetAsInteger(TillNumber());
        q->Open();
        depRows = !q->IsEmpty() && q->Fields(0).AsInteger() > 0;
    } catch (const db::DbError &e) {
        // If the entries cannot be counted the till is kept, since nothing then shows that its
        // settings are no longer needed.
        ShowMessage(peError, VexaHtmlEscape(e.message()));
        return;
    }
    // Either reason is enough. A till whose signing is switched off is still kept when it has
    // entries in the log.
    if (settings->UseRKSV() || depRows) {
        ShowMessage(peError, u"Die Kasse kann nicht entfernt werden: sie signiert nach RKSV oder hat Einträge im "
                             "Datenerfassungsprotokoll (DEP), die nur mit ihren Einstellungen geprüft werden können."_s);
        return;
    }
    if (!AskYesNo(u"Soll die Kasse aus dem System entfernt werden?\r\nAlle Einstellungen werden gelöscht und die Kasse "
                  "geschlossen!"_s))
        return;
    try {
        // The settings and the registration row go together: an error in either statement reaches
        // the handler before Commit, and the identity of the workstation is then left alone.
        db::Transaction tx(DM.Connection);
        db::Sql del(&DM.Connection);
        del.SQL().SetText(QString::fromUtf8(kDeleteTillKeysSql));
        del.ParamByName(u"MAINKEY"_s).SetAsString(key);
        // The closing backslash sets the limit between tills. For a key A\1 the text is A\1\,
        // which takes A\1\X along but leaves A\10 alone. LEFT compares the characters as they are,
        // where LIKE would give the backslash, percent sign and underscore a meaning.
        del.ParamByName(u"BELOW"_s).SetAsString(key + u'\\');
        del.Execute();
        del.SQL().SetText(QString::fromUtf8(kDeleteTillRegistrationSql));
        del.ParamByName(u"MAINKEY"_s).SetAsString(u"KASSE\\REGISTRIERT"_s);
        del.ParamByName(u"NAME"_s).SetAsString(settings->CashRegisterNumber);
        del.Execute();
        tx.Commit();
    } catch (const db::DbError &e) {
        ShowMessage(peError, u"Die Kasse konnte nicht entfernt werden:<br>"_s + VexaHtmlEscape(e.message()));
        return;
    }
    // Comes after the commit. If the deletion failed, the workstation would otherwise lose an
    // identity whose registration still stands in the database.
    DeleteTillGuid();
    close();
}

// ---- the DEP test page ------------------------------------------------------------------------------------------

void TfrmMain::Button1Click()
{
    // Collects the log rows of this till into one export and shows the resulting JSON text on the
    // page; nothing is written to the database or to a file.
    TKIVOExportDEP dep;
    dep.Init();
    dep.AddCA(u"Zertifizierungsstelle 1"_s);
    dep.AddCA(u"Zertifizierungsstelle 2"_s);
    dep.SetSignaturZertifikat(u"ABC SignaturZertifikat 1"_s);
    try {
        db::Query &q = DM.qryDEPExport;
        // Closed first, so that the till number set next counts for a fresh run of the query and
        // not for a result still open from an earlier click.
        q.Close();
        q.ParamByName(u"ID"_s).SetAsInteger(TillNumber());
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            TKIVODEPEintrag e;
            e.KassenID = q.FieldByName(u"KASSEN_ID"_s).AsString();
            e.Belegnummer = q.FieldByName(u"VRENUM"_s).AsString();
            e.BelegDatumUhrzeit = q.FieldByName(u"RDATUM"_s).AsDateTime();
            e.BetragSatzNull = q.FieldByName(u"BSUMME_0"_s).AsFloat();
            e.BetragSatzNormal = q.FieldByName(u"BSUMME_1"_s).AsFloat();
            e.BetragSatzErmaessigt1 = q.FieldByName(u"BSUMME_2"_s).AsFloat();
            e.BetragSatzErmaessigt2 = q.FieldByName(u"BSUMME_3"_s).AsFloat();
            // The rows read here give four sums; the fifth amount of the entry has no column in
            // this loop and is set to 0.
            e.BetragSatzBesonders = 0;
            e.StandUmsatzZaehler = q.FieldByName(u"UMSATZ_ZAEHLER"_s).AsString();
            e.ZertifikatSeriennummer = q.FieldByName(u"ZERT_SERNUM"_s).AsString();
            e.SigVorherigerBeleg = q.FieldByName(u"SIG_VORBELEG"_s).AsString();
            dep.AddReceipt(e);
        }
        q.Close();
    } catch (const db::DbError &e) {
        memDEP->appendPlainText(e.message());
    }
    // The text is appended, so a second click adds its export below the first. After a database
    // error it holds the rows added up to then.
    memDEP->appendPlainText(dep.JSONString());
}

} // namespace kivo
