// The sales window's rights, its idle lock and database ping, the user-field search switch, the size handling and
// the application events.
#include "core/dm1.h"
#include "core/kivoclients.h"
#include "core/tillsettings.h"
#include "output/forms/frmprint.h"
#include "platform/db/connection.h"
#include "sales/frmaddress.h"
#include "sales/frmarticle.h"
#include "sales/frmmain.h"
#include "sales/frmzahlung.h"
#include "sales/saleslog.h"
#include "ui/dialogform.h"
#include "ui/tools/kivo_tools.h"
#include "ui/vexagroupbox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {
// Rights of the window's commands (module numbers).
constexpr qint32 kRightVat = 10101, kRightDescription = 10102, kRightPrice = 10103, kRightDiscount = 10104,
                 kRightForwarding = 10105, kRightPositionCancel = 10110, kRightQuantity = 10111,
                 kRightCancelReceipt = 10112, kRightPositionBack = 10114, kRightSearch = 10200,
                 kRightCustomer = 10300, kRightManager = 10500, kRightPayDocument = 10820, kRightQuickAccess = 10980,
                 kRightTradeGroups = 10100;

// The idle limit is checked once a second, so the lock can come up to about a second after the
// limit has passed.
constexpr int kLockInterval = 1000;
constexpr int kPingInterval = 10000;
constexpr int kSizeSettle = 150; // a resize settles this long before the pads are laid out again

// The moment of the last user input, for every window of the program.
class TInputWatch : public QObject
{
public:
    TInputWatch(std::function<qint64()> Clock, std::function<bool(QKeyEvent *)> Shortcut)
        : FClock(std::move(Clock)), FShortcut(std::move(Shortcut))
    {
        // Counting starts at the moment of creation. With FLast left at 0, the whole running time
        // of the clock would count as idle. FClock is already set here, as the initialiser list
        // runs first.
        Touch();
    }
    void Touch() { FLast = FClock(); }
    qint64 Last() const { return FLast; }

protected:
    // Installed on the application object, so it sees the events of every widget, dialogs
    // included. Input events are only noted and passed on; a key press that reaches several
    // objects just sets the time again.
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        switch (Event->type()) {
        case QEvent::ShortcutOverride:
            // a shortcut taken here reaches the focused widget as a key instead of a menu command
            if (FShortcut && FShortcut(static_cast<QKeyEvent *>(Event))) {
                Event->accept();
                return true;
            }
            break;
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
            Touch();
            break;
        default:
            break;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<qint64()> FClock;
    std::function<bool(QKeyEvent *)> FShortcut;
    qint64 FLast = 0;
};

// Milliseconds since the first call, since the static clock starts there. Only differences between
// two readings mean anything.
qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}
} // namespace

void TSalesCommands::ApplyRights()
{
    FMain.ApplyRights();
}

// The input watch and GetIdleTime both read the time here, so they always subtract values of the
// same clock. A TickCount that is set replaces the built-in one.
qint64 TfrmMain::NowTick() const
{
    return TickCount ? TickCount() : monotonicMs();
}

// Sets up the input watch and the three timers once. ApplyRights calls this for each user, and
// without the guard every login would add another event filter and another set of connections.
// Nothing is started here: ApplyRights starts lock and ping, a resize starts the size timer.
void TfrmMain::EnsureTimers()
{
    if (FLockTimer)
        return;
    FInputWatch = std::make_unique<TInputWatch>([this] { return NowTick(); },
                                                [this](QKeyEvent *e) { return ApplicationEventsShortCut(e); });
    qApp->installEventFilter(FInputWatch.get());
    FLockTimer = new QTimer(this);
    FLockTimer->setObjectName(u"LockTimer"_s);
    FLockTimer->setInterval(kLockInterval);
    connect(FLockTimer, &QTimer::timeout, this, [this] { LockTimerTimer(); });
    FPingTimer = new QTimer(this);
    FPingTimer->setObjectName(u"PingTimer"_s);
    FPingTimer->setInterval(kPingInterval);
    connect(FPingTimer, &QTimer::timeout, this, [this] { PingTimerTimer(); });
    FSizeTimer = new QTimer(this);
    // Single shot, and start() on a running timer begins the wait anew, so a burst of resizes ends
    // in one layout.
    FSizeTimer->setSingleShot(true);
    FSizeTimer->setInterval(kSizeSettle);
    connect(FSizeTimer, &QTimer::timeout, this, [this] { SizeSettled(); });
    connect(Pager, &QStackedWidget::currentChanged, this, [this](int) { PagerChange(); });
}

// Milliseconds since the last input, or 0 while no watch exists, which keeps the lock from firing.
quint32 TfrmMain::GetIdleTime() const
{
    if (!FInputWatch)
        return 0;
    // Clamped before the cast: a difference of -1 would turn into 4294967295 and lock the till at
    // once.
    return quint32(std::max<qint64>(0, NowTick() - static_cast<TInputWatch *>(FInputWatch.get())->Last()));
}

void TfrmMain::SetAutoLogout(bool Value)
{
    // Only the flag changes. The lock timer keeps ticking and reads it each time, so a change
    // takes effect at the next tick.
    FAutoLogout = Value;
}

QListWidgetItem *TfrmMain::ManagerHeader(const QString &Caption) const
{
    // Headers are found by their exact caption, unlike the entries, which ApplyRights finds by
    // tag. A caption changed in the list must be changed in ApplyRights too, or the header is no
    // longer hidden with its entries.
    for (int i = 0; i < mManager->count(); ++i)
        if (mManager->item(i)->text() == Caption)
            return mManager->item(i);
    return nullptr;
}

// Runs again for the next cashier after the lock, on the same window. Controls must therefore be
// set both ways, shown as well as hidden, or the previous user's state would remain.
void TfrmMain::ApplyRights()
{
    // Must come first: the page change below reports to PagerChange through a connection made
    // there, and the timers started at the end are created there.
    EnsureTimers();
    TKIVOClients &c = *DM.Clients;
    const bool training = DM.Trainingsmodus();
    const bool germany = DM.FiscalCountry() == u"DE";
    auto right = [&c](qint32 Modul) { return c.CanOpenModul(Modul, 0); };
    auto show = [this](TMainControl Control, bool On) { SetControlVisible(Control, On); };
    auto showEnable = [this](TMainControl Control, bool On) {
        SetControlVisible(Control, On);
        SetControlEnabled(Control, On);
    };
    // 1. the sales page; the manager area with its right, closed in training mode
    Pager->setCurrentWidget(pageSales);
    // The tab is created once and its page stays empty. It works like a button: choosing it jumps
    // back to pMain and opens the manager page.
    if (!pManager) {
        pManager = new QWidget;
        pManager->setObjectName(u"pManager"_s);
        PageMain->addTab(pManager, u"Manager"_s);
        connect(PageMain, &QTabWidget::currentChanged, this, [this] {
            if (PageMain->currentWidget() == pManager) {
                // Without the blocker, switching back would send currentChanged again from within
                // its own handler.
                const QSignalBlocker block(PageMain);
                PageMain->setCurrentWidget(pMain);
                ShowManagerPage();
            }
        });
    }
    const int managerTab = PageMain->indexOf(pManager);
    PageMain->setTabVisible(managerTab, right(kRightManager));
    // In training mode a user with the right still sees the tab but cannot open it.
    PageMain->setTabEnabled(managerTab, !training);
    // 2. the start page of the user
    const qint32 start = c.GetUserValue(QString(), u"CASHREGISTER_START"_s, qint32(0));
    // pMain is the fallback for start value 0, an unknown value, a missing right or a hidden tab.
    // With start 1 but no quick access right, for example, neither branch applies and pMain stays.
    QWidget *startPage = pMain;
    if (start == 1 && right(kRightQuickAccess))
        startPage = pArticle;
    else if (start == 2 && right(kRightTradeGroups))
        startPage = pProductsGroup;
    if (!PageMain->isTabVisible(PageMain->indexOf(startPage)))
        startPage = pMain;
    if (PageMain->currentWidget() != startPage)
        PageMain->setCurrentWidget(startPage); // the page change runs its handling
    else
        mainPagerChange();
    // 3. cancelling positions; outside Germany taking a position back stands in for it
    const bool cancel = right(kRightPositionCancel);
    showEnable(TMainControl::btnDeleteLastItem, cancel);
    showEnable(TMainControl::miDeleteLastPosition, cancel);
    show(TMainControl::btnBonAbbruch, cancel);
    // The caption is put back first, because the previous user may have left the other one on the
    // button.
    SetControlText(TMainControl::btnDeleteLastItem, u"Pos. stornieren"_s);
    if (!germany && !cancel && right(kRightPositionBack)) {
        // Reached only without the cancel right, so this undoes the hiding above for the button
        // and its menu entry; btnBonAbbruch stays hidden.
        showEnable(TMainControl::btnDeleteLastItem, true);
        SetControlText(TMainControl::btnDeleteLastItem, u"Pos. zurück"_s);
        showEnable(TMainControl::miDeleteLastPosition, true);
    }
    // 4. search, accessories, spare parts and variants
    btnSearchItem->setVisible(right(kRightSearch));
    miSearch->setVisible(right(kRightSearch));
    show(TMainControl::btnSuppliesItem, FSuppliesItem);
    show(TMainControl::miSuppliesItem, FSuppliesItem);
    show(TMainControl::btnSpareItem, FSpareItem);
    show(TMainControl::miSpareItem, FSpareItem);
    show(TMainControl::btnVariantItem, FVariantItem);
    show(TMainControl::miVariantItem, FVariantItem);
    gbVariant->setVisible(FSuppliesItem || FSpareItem || FVariantItem);
    // 5. changing lines
    for (TMainControl q : {TMainControl::btnChangeQuantity, TMainControl::btnAmountPlus, TMainControl::btnAmmountMinus})
        show(q, right(kRightQuantity));
    miChangeQuantity->setVisible(right(kRightQuantity));
    show(TMainControl::btnChangeDescription, right(kRightDescription));
    show(TMainControl::miChangeDescription, right(kRightDescription));
    show(TMainControl::btnChangePrice, right(kRightPrice));
    show(TMainControl::miChangePrice, right(kRightPrice));
    show(TMainControl::btnChangeDiscount, right(kRightDiscount));
    show(TMainControl::miChangeDiscount, right(kRightDiscount));
    bool anyLineChange = false;
    for (TMainControl b : {TMainControl::btnChangeQuantity, TMainControl::btnChangeDescription,
                           TMainControl::btnChangePrice, TMainControl::btnChangeDiscount})
        anyLineChange = anyLineChange || ControlVisible(b);
    // The flag is read back from the controls, so this must follow the show calls above. The plus
    // and minus buttons are not asked, as they share the right of btnChangeQuantity.
    gbChangeItems->setVisible(anyLineChange);
    showEnable(TMainControl::miChangeVat, right(kRightVat) && !germany);
    // 6. the customer and forwarding
    btnChangeCustomer->setVisible(right(kRightCustomer));
    miSelectCustomer->setVisible(right(kRightCustomer));
    btnCustomerInvoice->setVisible(right(kRightForwarding));
    SetControlText(TMainControl::miFinishInvoice, u"Lieferschein erstellen"_s);
    show(TMainControl::miFinishInvoice, right(kRightForwarding));
    // enabled only with the right and outside training mode; the document mode enables it when it is entered
    if (!right(kRightForwarding) || training)
        SetControlEnabled(TMainControl::miFinishInvoice, false);
    // 7. paying documents, RKSV, the project, print preview, cancelling booked receipts
    const bool payDocument = tools::IsDebugBuild() || (right(kRightPayDocument) && !training);
    btnPayInvoice->setVisible(payDocument);
    miPayInvoice->setVisible(payDocument);
    const bool rksv = DM.frmSettings && DM.frmSettings->UseRKSV();
    grpReceiptNull->setVisible(rksv);
    const bool project = DM.frmSettings && DM.frmSettings->ShowProjectField();
    btnEditProject->setVisible(project);
    miEditProject->setVisible(project);
    const bool preview = UseReceiptPrinter();
    btnPrintPreview->setVisible(preview);
    show(TMainControl::btnJournalPrintPreview, preview);
    show(TMainControl::btnCancelReceipt, right(kRightCancelReceipt));
    // 8. the second option level, when any of its commands is offered; the box opens on the first
    const bool secondLevel =
        !btnEditProject->isHidden() || !btnPrintPreview->isHidden() || !gbVariant->isHidden() ||
        !btnPayInvoice->isHidden() || rksv;
    ArrangeOptionPages();
    // The flag above is built from isHidden(), which reads a widget's own hide state. isVisible()
    // would also be false while a parent or the window itself is not shown, and the second level
    // would be lost.
    btnOpt1Panel->setVisible(secondLevel);
    btnOpt2Panel->setVisible(secondLevel);
    if (secondLevel) {
        btnOpt1PanelClick();
    } else {
        // With one level only, the first page and the plain caption are set explicitly, in case
        // the previous user left the second page open.
        ShowOptionPage(0);
        grpOptions->SetCaption(u"Optionen"_s);
    }
    // 9. the manager list
    auto item = [this](qint32 Tag) -> QListWidgetItem * {
        for (int i = 0; i < mManager->count(); ++i)
            if (mManager->item(i)->data(Qt::UserRole).toInt() == Tag)
                return mManager->item(i);
        return nullptr;
    };
    auto setShown = [](QListWidgetItem *Item, bool On) {
        // A lookup that finds nothing gives null, so entries and headers absent from the list are
        // passed over.
        if (Item)
            Item->setHidden(!On);
    };
    // The separate permissions of the one manager module each open different entries: edit the
    // cash book, delete the cash check, EKView the Z-Bon, and import or EKView the journal. A
    // header shows only when an entry below it does.
    const bool cashBook = c.CanEdit(kRightManager, 0), cashCheck = c.CanDelete(kRightManager, 0);
    setShown(item(mmKassenbuch), cashBook);
    setShown(item(mmKassensturz), cashCheck);
    setShown(ManagerHeader(u"Buchungen"_s), cashBook || cashCheck);
    // Hidden for every user, whatever the rights.
    setShown(item(mmXBon), false);
    const bool closing = c.CanEKView(kRightManager, 0);
    const bool journal = c.CanImport(kRightManager, 0) || closing;
    setShown(item(mmZBon), closing);
    setShown(item(mmKassenjournal), journal);
    setShown(ManagerHeader(u"Berichte"_s), closing || journal);
    setShown(item(mmProtokoll), tools::IsDebugBuild());
    setShown(ManagerHeader(u"Sonstiges"_s), tools::IsDebugBuild());
    // 10. the fiscal-country menus and the signing object: InitRKSV, which FormShow runs before this
    // the lock and the ping run from here on, for this user
    FLockTimer->start();
    FPingTimer->start();
}

// Locks in two steps. A tick that finds open dialogs only closes them and returns; a later tick,
// with the dialogs' callers finished, clears the receipt, writes the logout and asks for the next
// login.
void TfrmMain::LockTimerTimer()
{
    // The limit is in milliseconds, like the idle time, and must be exceeded: with 60000, an idle
    // time of 60000 does not lock yet, 60001 does. A negative limit counts as 0 instead of
    // wrapping to a huge number.
    if (FIsFromLockTimer || !FAutoLogout || GetIdleTime() <= quint32(std::max(FLogoutTime, 0)))
        return;
    // A dialog that is open answers Cancel or No; the lock comes once the operation that asked has returned
    // (the next tick), so that nothing of it goes on under the next cashier.
    bool closed = false;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *d = qobject_cast<QDialog *>(w);
        // The list also holds hidden dialogs, which must not count as closed or the lock would be
        // put off at every tick.
        if (!d || !d->isVisible())
            continue;
        closed = true;
        // The window's own forms are closed through their CloseWindow, other dialogs with
        // reject().
        if (d == FPaymentForm.get())
            FPaymentForm->CloseWindow();
        else if (d == FArticleForm.get())
            FArticleForm->CloseWindow();
        else if (d == FAddressForm.get())
            FAddressForm->CloseWindow();
        else if (d == FPrintForm.get())
            FPrintForm->CloseWindow();
        else
            d->reject();
    }
    // Returns even if every dialog is now gone, as the code that opened them still has to run on.
    // The modal check also catches a modal window that is not a QDialog or that refused to close.
    if (closed || QApplication::activeModalWidget())
        return;
    // Set before any work that might process events, so that a nested tick cannot start a second
    // lock.
    FIsFromLockTimer = true;
    FLockTimer->stop();
    FPingTimer->stop();
    try {
        // An invoice in progress is aborted and cancelled here, before the check below decides
        // whether lines remain to be parked.
        if (FIsInvoice) {
            AbortReceipt(true);
            CancelInvoice();
            FLastParkedReceipt = -1;
        }
        ReleaseInsertedForm(this);
        // a receipt with lines is parked whatever the user's parking right, so that no receipt and no TSE
        // transaction stays open for the next cashier
        if (!DM.qryItems.Active() || DM.qryItems.IsEmpty() || FBooked) {
            // Nothing to park: no open query, no lines, or a receipt already booked. The items are
            // closed before the journal and opened after it.
            DM.qryItems.Close();
            DM.qryJournal.Close();
            DM.qryJournal.Open();
            DM.qryItems.Open();
        } else {
            ParkReceipt(FLockTimer);
        }
        // Written before LoginUser, while ActiveUserId still names the cashier who is leaving.
        DM.WriteLoginLog(DM.Clients->Settings.ActiveUserId, TillNumber(), QString(), ltLogout);
    } catch (const db::DbError &e) {
        // A database error is shown but does not stop the lock; the login below still follows.
        ShowMessage(peError, e.message());
    }
    FIsAgentLogout = true;
    // The flag can be dropped before the login because the lock timer was stopped above.
    FIsFromLockTimer = false;
    DM.SetDisconnectDB(false);
    LoginUser(false);
    // When the program is being left, the timers stay stopped and nothing is set up for another
    // user.
    if (FLogout || DM.InClose())
        return;
    INIT(isFirst);
    CheckTSE();
    // the next cashier's rights (and the lock again)
    FCommands->ApplyRights();
    // Idle time starts again at 0 for the new cashier, so time spent on login and set-up does not
    // count towards the limit.
    if (FInputWatch)
        static_cast<TInputWatch *>(FInputWatch.get())->Touch();
}

void TfrmMain::PingTimerTimer()
{
    db::Connection &db = DM.Connection;
    if (!db.Connected())
        return;
    try {
        db.ExecSQL(u"SELECT 1"_s);
    } catch (const db::DbError &e) {
        // Only a lost connection is reported to the user. Any other failure of the ping goes to
        // the log, so it does not interrupt selling every ten seconds.
        if (!e.connectionLost()) {
            qCWarning(lcSales).noquote() << "ping:" << e.message();
            return;
        }
        const QString text =
            u"Die Datenbankverbindung wurde unterbrochen, Datenbank nicht erreichbar!"_s + u"\n\r"_s + e.message();
        if (DM.Dialog)
            DM.Dialog->Error(text);
        else
            qCWarning(lcSales).noquote() << text;
    }
}

void TfrmMain::mniSearchUserFieldClick()
{
    // The flag is taken from the menu entry before the search SQL is rebuilt, then stored under
    // the till's key.
    FUserFieldSearch = mniSearchUserField->isChecked();
    BuildSearchSQL();
    DM.Clients->setRegValue(TillKey(), u"SEARCH_USERFIELD"_s, FUserFieldSearch, false);
}

void TfrmMain::PagerChange()
{
    // Only the return to the sales page matters here; a change to another page leaves the menus as
    // they are.
    if (Pager->currentWidget() != pageSales)
        return;
    FLastMangerModulId = 0;
    menuBar()->setEnabled(true);
    // These are the top-level menus. Entries inside them keep their own enabled state, so what
    // ApplyRights disabled stays disabled by this loop.
    for (QAction *a : menuBar()->actions())
        a->setEnabled(true);
    UpdateInputState();
}

void TfrmMain::resizeEvent(QResizeEvent *Event)
{
    QMainWindow::resizeEvent(Event);
    // The timer does not exist before the first ApplyRights, and resizes can arrive earlier.
    // Afterwards each one restarts the wait: resizes at 0, 100 and 200 ms give one layout at about
    // 350 ms.
    if (FSizeTimer && (PageMain->currentWidget() == pArticle || PageMain->currentWidget() == pProductsGroup))
        FSizeTimer->start(); // once the size has settled
}

void TfrmMain::SizeSettled()
{
    // Checked again because the page may have changed or the window been minimised during the
    // wait.
    if (isMinimized() || (PageMain->currentWidget() != pArticle && PageMain->currentWidget() != pProductsGroup))
        return;
    // The heights are set and checked before the pads are refreshed, so the pads are laid out in
    // the final space.
    ApplySplitHeights();
    CheckSplitterHeights();
    RefreshArticlePads();
    RefreshGroupPads();
    ++FSizeLayouts;
}

// Asked by the input watch for each ShortcutOverride event. True claims the key, so no menu
// command fires; false leaves it to the normal shortcut handling.
bool TfrmMain::ApplicationEventsShortCut(QKeyEvent *Event)
{
    // while the print dialog shows, the window's menu keys stay off; Escape closes the dialog
    if (!FPrintForm || !FPrintForm->isVisible())
        return false;
    if (Event->key() == Qt::Key_Escape)
        FPrintForm->CloseWindow();
    return true;
}

} // namespace kivo
