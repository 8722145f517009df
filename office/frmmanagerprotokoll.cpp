// The list of cash counts: range, sort and loading.
#include "office/frmmanagerprotokoll.h"

#include "core/dm1.h"
#include "core/forms/frmdbgridlayoutdialog.h"
#include "core/forms/kivogridhelper.h"
#include "core/kivoclients.h"
#include "office/kivocashcount.h"
#include "office/managerpanel.h"
#include "ui/dbkivogrid.h"
#include "ui/vexapanels.h"

#include <QDateEdit>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {

// Lists the stored cash counts of a date range in a grid and lets the query do the sorting.
// Changes of date, sort column or tab all end in pageProtocolChange, which reruns the query from
// the two date fields and the sort state. FormActivate resets the sort, restores the user's range
// and loads once; FormDeactivate stores the range, drops the grid helper and closes the query.
// Code that sets dates or tabs itself blocks their signals, so that one action causes one load.
const QString kUserKey = u"KASSE"_s;
const QString kFromName = u"MANAGERPROTOCOL_FROM"_s;
const QString kToName = u"MANAGERPROTOCOL_TO"_s;

// One grid column: the query field it shows, its UTF-8 heading and its initial width.
struct Column
{
    const char *field;
    const char *header;
    int width;
};

// In the order the list shows them.
const Column kColumns[] = {{"KASSEN_ID", "Kassennummer", 100}, {"DATUM", "Zähldatum", 150},
                           {"SOLL", "Sollbestand", 110},       {"IST", "Istbestand", 110},
                           {"ZBON", "Kassenabschluss", 120},   {"BENUTZER", "gezählt von", 180}};

} // namespace

TfrmManagerProtokoll::TfrmManagerProtokoll(TDM1 &DataModule, QWidget *Parent) : QWidget(Parent), DM(DataModule)
{
    setObjectName(u"frmManagerProtokoll"_s);
    setWindowTitle(u"Kassenprotokolle"_s);
    // The query needs its connection before the first pageProtocolChange opens it.
    qryTotalProtocol.SetConnection(&DM.Connection);

    const TManagerPanel frame = BuildManagerPanel(*this, u"Kassenprotokolle"_s);
    pnlMain = frame.Main;
    pnlInfo = frame.Info;
    auto *content = new QVBoxLayout(pnlInfo);
    content->setContentsMargins(8, pnlInfo->HeaderHeight() + 8, 8, 8);

    auto *range = new QHBoxLayout;
    const auto picker = [this](const char *name) {
        auto *d = new QDateEdit(pnlInfo);
        d->setObjectName(QString::fromLatin1(name));
        d->setCalendarPopup(true);
        d->setDisplayFormat(u"dd.MM.yyyy"_s);
        d->setDate(QDate::currentDate());
        return d;
    };
    range->addWidget(new QLabel(u"Zeitraum von:"_s, pnlInfo));
    DateFrom = picker("DateFrom");
    range->addWidget(DateFrom);
    range->addWidget(new QLabel(u"bis"_s, pnlInfo));
    DateTo = picker("DateTo");
    range->addWidget(DateTo);
    range->addStretch();
    content->addLayout(range);

    pageProtocol = new QTabWidget(pnlInfo);
    pageProtocol->setObjectName(u"pageProtocol"_s);
    pTotal = new QWidget(pageProtocol);
    pTotal->setObjectName(u"pTotal"_s);
    pArticle = new QWidget(pageProtocol);
    pArticle->setObjectName(u"pArticle"_s);
    pNumbers = new QWidget(pageProtocol);
    pNumbers->setObjectName(u"pNumbers"_s);
    pageProtocol->addTab(pTotal, u"Zählprotokoll"_s);
    pageProtocol->addTab(pArticle, u"Artikelprotokoll"_s);
    pageProtocol->addTab(pNumbers, u"Belegnummern"_s);
    content->addWidget(pageProtocol, 1);

    auto *totalLayout = new QVBoxLayout(pTotal);
    totalLayout->setContentsMargins(0, 0, 0, 0);
    gridTotal = new TDBKIVOGrid(pTotal);
    gridTotal->setObjectName(u"gridTotal"_s);
    gridTotal->SetRegistryKey(u"KASSE_MANAGERPROTOKOLL"_s);
    for (const Column &c : kColumns)
        gridTotal->AddColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.header), c.width);
    for (const char *f : {"KASSEN_ID", "SOLL", "IST", "ZBON"})
        gridTotal->SetColumnAlignment(gridTotal->ColumnByFieldName(QString::fromLatin1(f)),
                                      Qt::AlignRight | Qt::AlignVCenter);
    gridTotal->OnCanSort = [this](int col, bool &canSort) { gridTotalCanSort(col, canSort); };
    totalLayout->addWidget(gridTotal);

    // Connected last, because adding the first tab already emits currentChanged and would
    // otherwise start a load during construction.
    connect(DateFrom, &QDateEdit::dateChanged, this, [this] { DateFromChange(); });
    connect(DateTo, &QDateEdit::dateChanged, this, [this] { DateToChange(); });
    connect(pageProtocol, &QTabWidget::currentChanged, this, [this] { pageProtocolChange(); });
}

TfrmManagerProtokoll::~TfrmManagerProtokoll()
{
    // Members are destroyed before the QWidget base deletes the child grid, so the grid has to let
    // go of the query here or it would keep a dangling pointer.
    gridTotal->SetDataSource(nullptr);
}

qint64 TfrmManagerProtokoll::DateToSeconds(const QDate &Day)
{
    // Midnight in UTC keeps the stored number independent of the local time zone and of daylight
    // saving: 2 January 1970 gives 86400.
    return QDateTime(Day, QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
}

QDate TfrmManagerProtokoll::SecondsToDate(qint64 Seconds)
{
    // Has to read in UTC like DateToSeconds; a local zone west of UTC would turn 86400 into 1
    // January 1970.
    return QDateTime::fromSecsSinceEpoch(Seconds, Qt::UTC).date();
}

void TfrmManagerProtokoll::FormActivate(QObject *Sender)
{
    Q_UNUSED(Sender);
    FTotalSortField = u"END_DATUM"_s;
    FTotalSortDescending = false;
    // FormDeactivate drops the helper, so the layout is loaded once per activation; a repeated
    // FormActivate in between keeps the existing one.
    if (!FGridHelper) {
        FGridHelper = std::make_unique<TKIVOGridHelper>(DM, this);
        FGridHelper->Init(gridTotal);
        FGridHelper->GridLoadLayout(gridTotal);
    }
    gridTotal->SetSortColumn(gridTotal->ColumnByFieldName(u"DATUM"_s), false);
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    // The first of the next month less one day gives the right month end, also in leap years and
    // December: 1 February 2024 becomes 1 March, then 29 February.
    const QDate last = first.addMonths(1).addDays(-1);
    TKIVOClients &clients = *DM.Clients;
    const QDate from = SecondsToDate(clients.GetUserValue(kUserKey, kFromName, DateToSeconds(first)));
    const QDate to = SecondsToDate(clients.GetUserValue(kUserKey, kToName, DateToSeconds(last)));
    {
        // Without the blockers, the first setDate would run DateFromChange against the old end
        // date, which could move DateTo and load a half-set range.
        const QSignalBlocker blockFrom(DateFrom);
        const QSignalBlocker blockTo(DateTo);
        // A stored value that gives no valid date is replaced by the bound of the current month.
        DateFrom->setDate(from.isValid() ? from : first);
        DateTo->setDate(to.isValid() ? to : last);
    }
    {
        const QSignalBlocker block(pageProtocol);
        pageProtocol->setCurrentWidget(pTotal);
    }
    // The signals were blocked above, so the list is loaded here explicitly, once.
    pageProtocolChange();
}

void TfrmManagerProtokoll::FormDeactivate(QObject *Sender)
{
    Q_UNUSED(Sender);
    TKIVOClients &clients = *DM.Clients;
    // Stored as UTC midnight seconds, the form that FormActivate converts back.
    clients.setUserValue(kUserKey, kFromName, DateToSeconds(DateFrom->date()));
    clients.setUserValue(kUserKey, kToName, DateToSeconds(DateTo->date()));
    FGridHelper.reset();
    if (qryTotalProtocol.Active())
        qryTotalProtocol.Close();
}

void TfrmManagerProtokoll::DateFromChange()
{
    // Keeps the start from passing the end by moving the end along: with a range of 1 to 5 May,
    // choosing 10 May as start makes both 10 May. The blocker stops DateToChange from loading a
    // second time.
    if (DateFrom->date() > DateTo->date()) {
        const QSignalBlocker block(DateTo);
        DateTo->setDate(DateFrom->date());
    }
    pageProtocolChange();
}

void TfrmManagerProtokoll::DateToChange()
{
    // The mirror case: with a range of 10 to 20 May, choosing 5 May as end pulls the start back to
    // 5 May.
    if (DateTo->date() < DateFrom->date()) {
        const QSignalBlocker block(DateFrom);
        DateFrom->setDate(DateTo->date());
    }
    pageProtocolChange();
}

void TfrmManagerProtokoll::gridTotalCanSort(int Col, bool &CanSort)
{
    CanSort = false; // the list sorts in SQL, never in the grid
    // Upper case, so that the comparison with the remembered sort field below doesn't depend on
    // how the column name is written.
    const QString field = gridTotal->ColumnFieldName(Col).toUpper();
    if (!IsCashCountSortField(field))
        return;
    // Compares with the previous field, so it has to run before FTotalSortField is overwritten.
    // Clicking SOLL sorts ascending, clicking it again descending, and then clicking IST starts
    // ascending.
    FTotalSortDescending = field == FTotalSortField ? !FTotalSortDescending : false;
    FTotalSortField = field;
    gridTotal->SetSortColumn(Col, FTotalSortDescending);
    pageProtocolChange();
}

void TfrmManagerProtokoll::pageProtocolChange()
{
    // Only the count tab loads data. A range changed on another tab takes effect on return,
    // because the tab change calls this method again.
    if (pageProtocol->currentWidget() != pTotal)
        return;
    OpenCashCountList(qryTotalProtocol, DateFrom->date(), DateTo->date(), FTotalSortField, FTotalSortDescending);
    // The formats are set again after each load, and a field the result doesn't have is skipped.
    for (const char *f : {"SOLL", "IST"})
        if (db::Field *field = qryTotalProtocol.FindField(QString::fromLatin1(f)))
            field->SetDisplayFormat(u"0.00"_s);
    // The grid stays attached to the same query across reloads, so it is attached only when it
    // doesn't have it yet.
    if (gridTotal->DataSource() != &qryTotalProtocol)
        gridTotal->SetDataSource(&qryTotalProtocol);
}

} // namespace kivo
