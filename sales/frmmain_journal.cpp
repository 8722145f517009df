// The journal page of the sales window: the booked receipts and the document payments taken at a till between two
// dates, in the order the cashier chose in the grid, with the navigation keys of the input line.
#include "sales/frmmain.h"

#include "core/dm1.h"
#include "core/kivoclients.h"
#include "core/kivocodes.h"
#include "platform/db/query.h"
#include "sales/saleslog.h"
#include "ui/dbkivogrid.h"

#include <QDateEdit>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {
struct JournalColumn
{
    const char *field;
    const char *header;
    int width;
    int tag; // 1: hidden until the user shows it
};

const JournalColumn kJournalColumns[] = {
    {"RDATUM", "Datum", 90, 0},
    {"BUCHDATUM", "Gebucht", 140, 0},
    {"QUELLE_STR", "Quelle", 80, 0},
    {"VRENUM", "Beleg", 100, 0},
    {"RE_BELEG", "Rechnung", 100, 1},
    {"KASSEN_ID", "Kasse", 50, 0},
    {"KUN_NAME", "Kunde", 180, 0},
    {"NSUMME", "Netto", 80, 0},
    {"MSUMME", "MwSt", 70, 0},
    {"BSUMME", "Brutto", 80, 0},
    {"ZSUMME_BAR", "Zahlsumme Bar", 90, 0},
    {"ZSUMME_EC", "Zahlsumme EC-Karte", 90, 0},
    {"ZSUMME_SCHECK", "Zahlsumme Scheck", 90, 1},
    {"ZSUMME_KREDIT", "Zahlsumme Kreditkarte", 90, 1},
    {"BELEGINFO", "Info", 150, 0},
    {"ERST_NAME", "erstellt von", 100, 0},
    {"STADIUM", "Stadium", 50, 1},
};

} // namespace

qint64 TfrmMain::UnixSecondsUtc(const QDate &Day)
{
    return QDateTime(Day, QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
}

QDate TfrmMain::DateFromUnixSecondsUtc(qint64 Seconds)
{
    return QDateTime::fromSecsSinceEpoch(Seconds, Qt::UTC).date();
}

void TfrmMain::BuildJournalPage()
{
    auto *layout = new QVBoxLayout(pJournal);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *bar = new QHBoxLayout;
    const auto picker = [this](const char *name) {
        auto *d = new QDateEdit(pJournal);
        d->setObjectName(QString::fromUtf8(name));
        d->setCalendarPopup(true);
        d->setDisplayFormat(u"dd.MM.yyyy"_s);
        d->setDate(QDate::currentDate());
        return d;
    };
    bar->addWidget(new QLabel(u"Zeitraum von:"_s, pJournal));
    JournalDateFrom = picker("JournalDateFrom");
    bar->addWidget(JournalDateFrom);
    bar->addWidget(new QLabel(u"bis"_s, pJournal));
    JournalDateTo = picker("JournalDateTo");
    bar->addWidget(JournalDateTo);
    // the commands on a booked receipt stay hidden until the page offers them
    for (TMainControl c : {TMainControl::btnCancelReceipt, TMainControl::btnCopyReceipt,
                           TMainControl::btnJournalPrintPreview, TMainControl::btnPrintJournalReceipt}) {
        QPushButton *b = FButtons.value(c);
        b->setParent(pJournal);
        b->hide();
        bar->addWidget(b);
    }
    bar->addStretch();
    layout->addLayout(bar);

    gridJournal = new TDBKIVOGrid(pJournal);
    gridJournal->setObjectName(u"gridJournal"_s);
    gridJournal->SetRegistryKey(u"KASSE_JOURNAL"_s);
    for (const JournalColumn &c : kJournalColumns)
        gridJournal->AddColumn(QString::fromUtf8(c.field), QString::fromUtf8(c.header), c.width, c.tag);
    for (const char *f : {"KASSEN_ID", "NSUMME", "MSUMME", "BSUMME", "ZSUMME_BAR", "ZSUMME_EC", "ZSUMME_SCHECK",
                          "ZSUMME_KREDIT", "STADIUM"})
        gridJournal->SetColumnAlignment(gridJournal->ColumnByFieldName(QString::fromUtf8(f)),
                                        Qt::AlignRight | Qt::AlignVCenter);
    gridJournal->OnCanSort = [this](int, bool &) { gridJournalCanSort(); };
    // aborted and training receipts and cancelled payments are struck out
    gridJournal->OnGetCellColor = [this](int, int row, TDBKIVOCellStyle &style) {
        const int stadium = gridJournal->GetValue(u"STADIUM"_s, row, 0);
        if (stadium == stAbbruch) {
            style.FontColor = QColor(0xC0, 0xC0, 0xC0);
            style.StrikeOut = true;
        } else if (stadium == stTraining) {
            style.FontColor = Qt::red;
            style.StrikeOut = true;
        } else if (gridJournal->GetValue(u"ZAHLSTORNO"_s, row, 0) == 1) {
            style.FontColor = Qt::gray;
            style.StrikeOut = true;
        }
    };
    gridJournal->installEventFilter(this);
    layout->addWidget(gridJournal, 1);

    // a range whose ends cross moves the other end along; each change reads the list again
    connect(JournalDateFrom, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        if (d > JournalDateTo->date()) {
            const QSignalBlocker block(JournalDateTo);
            JournalDateTo->setDate(d);
        }
        if (PageMain->currentWidget() == pJournal)
            OpenReceiptJournal();
    });
    connect(JournalDateTo, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        if (d < JournalDateFrom->date()) {
            const QSignalBlocker block(JournalDateFrom);
            JournalDateFrom->setDate(d);
        }
        if (PageMain->currentWidget() == pJournal)
            OpenReceiptJournal();
    });
}

void TfrmMain::OpenReceiptJournal()
{
    db::Query &q = DM.qryReceiptJournal;
    // Only a sort the grid allows reaches SQL: a stored or clicked field that names no column of the list falls
    // back to the date. QUELLE is the label's sort expression but would be ambiguous in the joined statement.
    QString field = gridJournal->KIVOSortField();
    QString direction = gridJournal->KIVOSortDirection();
    if (!gridJournal->IsAllowedSortField(field)) {
        field = u"RDATUM"_s;
        direction = u" DESC"_s;
    }
    if (field == u"QUELLE")
        field = u"QUELLE_STR"_s;
    if (direction != u" DESC")
        direction.clear();
    try {
        q.Close();
        QStringList lines = q.SQL().Lines();
        for (qsizetype i = lines.size() - 1; i >= 0; --i)
            if (lines.at(i).startsWith(u"ORDER BY"_s)) {
                lines[i] = u"ORDER BY "_s + KIVOSortText(field, direction);
                break;
            }
        q.SQL().SetText(lines.join(u'\n'));
        q.ParamByName(u"VON"_s).SetValue(JournalDateFrom->date());
        q.ParamByName(u"BIS"_s).SetValue(JournalDateTo->date());
        q.Open();
        for (const char *n :
             {"NSUMME", "MSUMME", "BSUMME", "ZSUMME_BAR", "ZSUMME_EC", "ZSUMME_SCHECK", "ZSUMME_KREDIT"})
            if (db::Field *f = q.FindField(QString::fromUtf8(n)))
                f->SetDisplayFormat(u",#0.00"_s);
        if (gridJournal->DataSource() != &q)
            gridJournal->SetDataSource(&q);
        if (!q.IsEmpty())
            StoreJournalRange();
    } catch (const db::DbError &e) {
        ShowMessage(peError, e.message());
    }
}

void TfrmMain::StoreJournalRange()
{
    TKIVOClients &clients = *DM.Clients;
    clients.setUserValue(u"KASSE"_s, u"JOURNAL_FROM"_s, UnixSecondsUtc(JournalDateFrom->date()));
    clients.setUserValue(u"KASSE"_s, u"JOURNAL_TO"_s, UnixSecondsUtc(JournalDateTo->date()));
}

void TfrmMain::gridJournalCanSort()
{
    FSortField = gridJournal->KIVOSortField();
    FSortDirection = gridJournal->KIVOSortDirection() == u" DESC" ? 1 : 0;
    OpenReceiptJournal();
}

void TfrmMain::mainPagerChange()
{
    if (FIsInvoice && PageMain->currentWidget() != pMain) {
        PageMain->setCurrentWidget(pMain);
        return;
    }
    if (PageMain->currentWidget() == pJournal) {
        OpenReceiptJournal();
        gridJournal->setFocus();
    }
    UpdateInputState();
}

// Page Up goes to the top of the page above, Page Down to the bottom of the page below: the counts are taken from
// the rows the grid shows and the screen row of the current one.
bool TfrmMain::JournalKey(int Key)
{
    switch (Key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Up:
    case Qt::Key_Down:
        break;
    default:
        return false;
    }
    db::Query &q = DM.qryReceiptJournal;
    if (!q.Active() || q.IsEmpty())
        return true;
    GridKey(q, *gridJournal, Key);
    return true;
}

} // namespace kivo
