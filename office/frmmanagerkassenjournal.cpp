/*
 * Shows the cash journal in three tabs (a day overview with its sums, the day details with their
 * positions, and the till closings) and starts prints, cancellations and exports from them.
 * Journal owns the datasets; the grids are only bound to them, and scroll handlers pass a change
 * in a list on to the parts that depend on it. A changed date range sets three "needs loading"
 * flags, and RefreshActivePage loads just the visible page and clears that page's flag, so the
 * other pages follow when they are opened. FormActivate has to run before anything loads, because
 * FActive blocks the refresh until then, and FormDeactivate stores the range and closes the
 * queries. Which tabs and buttons are usable depends on the user's rights, the loaded rows and the
 * fiscal settings.
 */
#include "office/frmmanagerkassenjournal.h"

#include "core/dm1.h"
#include "core/forms/frmdbgridlayoutdialog.h"
#include "core/forms/kivogridhelper.h"
#include "core/idialogs.h"
#include "core/kivoclients.h"
#include "core/kivocodes.h"
#include "core/tillsettings.h"
#include "fiscal/kivokasse.h"
#include "fiscal/kivorksv.h"
#include "office/dsfinvk/forms/frmexportdsfinvk.h"
#include "office/export/kivo_exportfunctions.h"
#include "office/closingreceipt.h"
#include "platform/db/dberror.h"
#include "platform/xls/xlsfile.h"
#include "ui/dbkivogrid.h"
#include "ui/vexadbbuttons.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {

// Module numbers for the rights checks on Clients. The first one governs the pages, the export and
// the journal prints, the second one only the cancelling of a receipt.
constexpr qint32 kJournalModule = 10500;
constexpr qint32 kCancelModule = 10112;

// One grid column as the constructor's lists write it. Entries that give just a field and a
// caption get the width of 80.
struct Column
{
    const char *field;
    const char *header;
    int width = 80;
};

// Adds the columns in list order and derives width and alignment from the field name. A field with
// DATUM in its name gets at least 130, so {"KBDATUM", "Datum", 110} ends up 130 wide. A new amount
// field is right-aligned without further work if its name contains SUMME or starts with UMSATZ;
// other numeric fields have to be named in the condition.
void addColumns(TDBKIVOGrid *grid, std::initializer_list<Column> cols)
{
    for (const Column &c : cols) {
        const QByteArray f(c.field);
        const int width = f.contains("DATUM") ? std::max(c.width, 130) : c.width;
        const int col = grid->AddColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.header), width);
        if (f.contains("SUMME") || f.startsWith("ZSUMME") || f.startsWith("UMSATZ") || f == "ANZAHL" ||
            f == "ANZAHL_ARTIKEL" || f == "SKONTOBETRAG" || f == "ZAHLSUMME" || f.startsWith("BSUMME") ||
            f.startsWith("NSUMME") || f.startsWith("MSUMME") || f == "EPREIS" || f == "GPREIS" || f == "MENGE")
            grid->SetColumnAlignment(col, Qt::AlignRight | Qt::AlignVCenter);
    }
}

// With a null parent the grid has no owner at first; the callers that do this put it into a tab
// widget, which takes it over in addTab.
TDBKIVOGrid *makeGrid(QWidget *parent, const char *name, const char *registryKey)
{
    auto *g = new TDBKIVOGrid(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->SetRegistryKey(QString::fromLatin1(registryKey));
    return g;
}

// The amount columns of a closing row as a macro, because a braced list cannot take in the
// elements of another list. Rate 0 has just its rate and net column, while rates 1 to 3 have rate,
// net, VAT and gross.
#define KIVO_CLOSING_AMOUNTS                                                                                           \
    {"MWST_0", "MwSt-Satz 0", 60}, {"NSUMME_0", "Netto 0"}, {"MWST_1", "MwSt-Satz 1", 60}, {"NSUMME_1", "Netto 1"},   \
        {"MSUMME_1", "MwSt 1"}, {"BSUMME_1", "Brutto 1"}, {"MWST_2", "MwSt-Satz 2", 60}, {"NSUMME_2", "Netto 2"},     \
        {"MSUMME_2", "MwSt 2"}, {"BSUMME_2", "Brutto 2"}, {"MWST_3", "MwSt-Satz 3", 60}, {"NSUMME_3", "Netto 3"},     \
        {"MSUMME_3", "MwSt 3"}, {"BSUMME_3", "Brutto 3"}, {"NSUMME", "Summe Netto"}, {"MSUMME", "Summe MwSt"},        \
        {"BSUMME", "Summe Brutto"}, {"ZAHLSUMME", "Gezahlt"}

// Takes the local date and time as if they were UTC, so the stored number does not depend on time
// zone or daylight saving. 01.01.2024 00:00 gives 1704067200 on any machine.
qint64 storedSeconds(const QDateTime &d)
{
    return QDateTime(d.date(), d.time(), Qt::UTC).toSecsSinceEpoch();
}
// Counterpart of storedSeconds and must use UTC as well, or a stored midnight could come back as
// the neighbouring day. The time is dropped, so an end stored with 23:59:59 returns its own date.
QDate storedDate(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).date();
}

// The till's signing object as the journal calls it.
class TRksvJournal : public IKIVOJournalRksv
{
public:
    // Keeps a reference and does not own the signing object, which therefore has to outlive this
    // adapter.
    explicit TRksvJournal(TKIVORKSV &Rksv) : FRksv(Rksv) {}
    bool GetisFirst() override { return FRksv.isFirst(); }
    bool ExportDEP(const QDate &From, const QDate &To, const QString &FileName, QString &Error) override
    {
        return FRksv.ExportDEP(From, To, FileName, Error);
    }

private:
    TKIVORKSV &FRksv;
};

} // namespace

// Builds the widgets first, then binds the datasets, and connects the signals last. Filling the
// combo box and adding the tabs changes their current index, and with the handlers already
// connected that would run them on a half-built page. Nothing is loaded here; that starts with
// FormActivate.
TfrmManagerKassenjournal::TfrmManagerKassenjournal(TDM1 &DataModule, IKIVOManagerHost &Host, QWidget *Parent)
    : QWidget(Parent), Journal(&DataModule.Connection), Print(Journal, &DataModule.Connection), FDM(DataModule),
      FHost(Host)
{
    setWindowTitle(u"Journal Kassenbericht"_s);
    pnlMain = this;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *head = new QLabel(u"<b>Kassenjournal</b>"_s, this);
    head->setObjectName(u"lblHeadline"_s);
    layout->addWidget(head);

    // toolbar and range
    auto *bar = new QHBoxLayout;
    // Places the button in the toolbar at once, so the order of the calls is the order on screen.
    const auto button = [&](const char *name, const char *caption) {
        auto *b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        bar->addWidget(b);
        return b;
    };
    btnPrintDayJournal = button("btnPrintDayJournal", "Tagesjournal");
    btnPrintJournal = button("btnPrintJournal", "Journal");
    btnCancelReceipt = button("btnCancelReceipt", "Storno");
    btnExport = button("btnExport", "Export");
    btnExportDEP = button("btnExportDEP", "Export DEP");
    btnExportDSFinVK = button("btnExportDSFinVK", "Export DSFinV-K");
    btnRefresh = button("btnRefresh", "Aktualisieren");
    // The navigation buttons start without a dataset. BindNavigation gives them the list of the
    // visible page and has to run again after a page change.
    const auto nav = [&](const char *name, TVEXADBButtonType type, QStyle::StandardPixmap icon, const char *tip) {
        auto *b = new TVEXADBButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->SetDBButtonType(type);
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(QString::fromUtf8(tip));
        bar->addWidget(b);
        return b;
    };
    btnFirst = nav("btnFirst", TVEXADBButtonType::dbFirst, QStyle::SP_MediaSkipBackward, "Erster Datensatz");
    btnPrior = nav("btnPrior", TVEXADBButtonType::dbPrior, QStyle::SP_MediaSeekBackward, "Vorheriger Datensatz");
    btnNext = nav("btnNext", TVEXADBButtonType::dbNext, QStyle::SP_MediaSeekForward, "Nächster Datensatz");
    btnLast = nav("btnLast", TVEXADBButtonType::dbLast, QStyle::SP_MediaSkipForward, "Letzter Datensatz");
    // The stretch pushes "Beenden", which is added after it, to the right edge.
    bar->addStretch();
    btnCancel = button("btnCancel", "Beenden");
    layout->addLayout(bar);

    auto *range = new QHBoxLayout;
    range->addWidget(new QLabel(u"Datumsauswahl:"_s, this));
    cbDatumRange = new QComboBox(this);
    cbDatumRange->setObjectName(u"cbDatumRange"_s);
    // The position of an entry is its meaning: applyRangeChoice switches on the index and
    // FormDeactivate stores it as MANAGERDATUM_RANGE. New entries belong at the end, otherwise
    // stored choices point to a different range.
    cbDatumRange->addItems({u"individuell"_s, u"aktueller Tag"_s, u"aktueller Monat"_s, u"aktuelles Jahr"_s});
    range->addWidget(cbDatumRange);
    range->addWidget(new QLabel(u"Zeitraum von:"_s, this));
    const auto picker = [&](const char *name) {
        auto *d = new QDateEdit(this);
        d->setObjectName(QString::fromLatin1(name));
        d->setCalendarPopup(true);
        d->setDisplayFormat(u"dd.MM.yyyy"_s);
        return d;
    };
    JournalDateFrom = picker("JournalDateFrom");
    range->addWidget(JournalDateFrom);
    range->addWidget(new QLabel(u"bis"_s, this));
    JournalDateTo = picker("JournalDateTo");
    range->addWidget(JournalDateTo);
    range->addStretch();
    layout->addLayout(range);

    mainPager = new QTabWidget(this);
    mainPager->setObjectName(u"mainPager"_s);
    layout->addWidget(mainPager, 1);

    // Übersicht
    pOverview = new QWidget;
    {
        auto *v = new QVBoxLayout(pOverview);
        auto *split = new QSplitter(Qt::Vertical, pOverview);
        auto *upper = new QWidget(split);
        auto *u = new QVBoxLayout(upper);
        u->setContentsMargins(0, 0, 0, 0);
        gridKassenJournal = makeGrid(upper, "gridKassenJournal", "KASSENJOURNAL_TAGE");
        addColumns(gridKassenJournal,
                   {{"KBDATUM", "Datum", 110}, {"RN_VON", "Beleg von"}, {"RN_BIS", "Beleg bis"}, {"ANZAHL", "Anzahl", 50},
                    {"NSUMME", "Netto"}, {"MSUMME_0", "MwSt (0)"}, {"MSUMME_1", "MwSt (1)"}, {"MSUMME_2", "MwSt (2)"},
                    {"MSUMME_3", "MwSt (3)"}, {"MSUMME", "MwSt (Summe)"}, {"BSUMME", "Brutto"},
                    {"ZAHLUNGSSUMME", "Gezahlt"}, {"SKONTOBETRAG", "Skonto"}, {"WAEHRUNG", "Währung", 50},
                    {"GEBUCHT", "Gebucht", 50}});
        u->addWidget(gridKassenJournal, 1);
        auto *totals = new QHBoxLayout;
        // Adds a caption and an empty value label side by side and returns the value label, which
        // updateTotals fills later.
        const auto total = [&](const char *name, const char *caption) {
            totals->addWidget(new QLabel(QString::fromUtf8(caption), upper));
            auto *l = new QLabel(upper);
            l->setObjectName(QString::fromLatin1(name));
            totals->addWidget(l);
            return l;
        };
        lblNetto = total("lblNetto", "Netto:");
        lblMwSt = total("lblMwSt", "MwSt:");
        lblBrutto = total("lblBrutto", "Brutto:");
        lblGezahlt = total("lblGezahlt", "Gezahlt:");
        totals->addStretch();
        u->addLayout(totals);
        viewPager = new QTabWidget(split);
        viewPager->setObjectName(u"viewPager"_s);
        gridPaySum = makeGrid(nullptr, "gridPaySum", "KASSENJOURNAL_ZAHLART");
        addColumns(gridPaySum, {{"RDATUM", "Belegdatum", 110}, {"KBDATUM", "Zahldatum", 110}, {"QUELLE", "Quelle"},
                                {"RN_VON", "Beleg von"}, {"RN_BIS", "Beleg bis"}, {"ANZAHL", "Anzahl", 50},
                                {"ZAHLART_KURZ", "Zahlart", 100}, {"NSUMME", "Netto"}, {"MSUMME_0", "MwSt (0)"},
                                {"MSUMME_1", "MwSt (1)"}, {"MSUMME_2", "MwSt (2)"}, {"MSUMME_3", "MwSt (3)"},
                                {"MSUMME", "MwSt (Summe)"}, {"BSUMME", "Brutto"}, {"ZAHLUNGSSUMME", "Gezahlt"},
                                {"SKONTOBETRAG", "Skonto"}, {"WAEHRUNG", "Währung", 50}});
        gridPartGroupSum = makeGrid(nullptr, "gridPartGroupSum", "KASSENJOURNAL_WARENGRUPPE");
        addColumns(gridPartGroupSum, {{"QUELLE", "Quelle"}, {"WARENGRUPPE", "WG", 50},
                                      {"NAME", "Warengruppe / Name", 200}, {"ANZAHL_ARTIKEL", "Anzahl Art."},
                                      {"UMSATZ_NETTO", "Summe Netto"}, {"UMSATZ_BRUTTO", "Summe Brutto"}});
        gridAgentSum = makeGrid(nullptr, "gridAgentSum", "KASSENJOURNAL_MITARBEITER");
        addColumns(gridAgentSum, {{"QUELLE", "Quelle"}, {"MA_ID", "ID", 50}, {"MA_NUMMER", "MA-Nr."},
                                  {"ANZEIGE_NAME", "Mitarbeiter", 160}, {"ANZAHL_ARTIKEL", "Anzahl Art."},
                                  {"UMSATZ_NETTO", "Summe Netto"}});
        gridCashSum = makeGrid(nullptr, "gridCashSum", "KASSENJOURNAL_KASSEN");
        addColumns(gridCashSum, {{"KBDATUM", "Datum", 110}, {"QUELLE", "Quelle"}, {"KASSE", "Kasse", 50},
                                 {"RN_VON", "Beleg von"}, {"RN_BIS", "Beleg bis"}, {"ANZAHL", "Anzahl", 50},
                                 {"NSUMME", "Netto"}, {"MSUMME_0", "MwSt (0)"}, {"MSUMME_1", "MwSt (1)"},
                                 {"MSUMME_2", "MwSt (2)"}, {"MSUMME_3", "MwSt (3)"}, {"MSUMME", "MwSt (Summe)"},
                                 {"BSUMME", "Brutto"}, {"ZSUMME_BAR", "Gezahlt Bar"}, {"ZSUMME_EC", "Gezahlt EC"},
                                 {"ZSUMME_KAR", "Gezahlt Kreditkarte"}, {"ZSUMME_SCH", "Gezahlt Scheck"},
                                 {"SKONTOBETRAG", "Skonto"}, {"WAEHRUNG", "Währung", 50}});
        // The order of these tabs is tied to the cases 0 to 3 in viewPagerChange. Moving a tab
        // without its case would load the sums of another tab.
        viewPager->addTab(gridPaySum, u"Summe Zahlart"_s);
        viewPager->addTab(gridPartGroupSum, u"Summe Warengruppe"_s);
        viewPager->addTab(gridAgentSum, u"Summe Mitarbeiter"_s);
        viewPager->addTab(gridCashSum, u"Summe Kassen"_s);
        v->addWidget(split);
    }
    // Tagesdetails
    pDetails = new QWidget;
    {
        auto *v = new QVBoxLayout(pDetails);
        auto *split = new QSplitter(Qt::Vertical, pDetails);
        gridDetails = makeGrid(split, "gridDetails", "KASSENJOURNAL_DETAILS");
        addColumns(gridDetails,
                   {{"RDATUM", "Datum", 110}, {"KBDATUM", "Gebucht", 110}, {"QUELLE_STR", "Quelle"},
                    {"VRENUM", "Beleg"}, {"KASSEN_ID", "Kasse", 50}, {"KUN_NAME", "Kundenname", 160},
                    {"NSUMME", "Netto"}, {"MSUMME_0", "MwSt (0)"}, {"MSUMME_1", "MwSt (1)"}, {"MSUMME_2", "MwSt (2)"},
                    {"MSUMME_3", "MwSt (3)"}, {"MSUMME", "MwSt (Summe)"}, {"BSUMME", "Brutto"},
                    {"ZSUMME_BAR", "Gezahlt Bar"}, {"ZSUMME_EC", "Gezahlt EC"}, {"ZSUMME_SCH", "Gezahlt Scheck"},
                    {"ZSUMME_KAR", "Gezahlt Kreditkarte"}, {"SKONTOBETRAG", "Skonto"}, {"WAEHRUNG", "Währung", 50},
                    {"STORNO_INFO", "Info", 150}, {"ERST_NAME", "erstellt von", 100}, {"GEBUCHT", "Gebucht", 50},
                    {"STADIUM", "Stadium", 50}});
        // Runs for a cell being drawn, so the state is read from the drawn row and not from the
        // current record. Aborted documents appear grey and struck through, training documents red
        // and struck through; the others keep the grid's style. A row without a value counts as 0.
        gridDetails->OnGetCellColor = [this](int, int row, TDBKIVOCellStyle &style) {
            if (!Journal.vtDetails.Active() || Journal.vtDetails.IsEmpty())
                return;
            const int stadium = gridDetails->GetValue(u"STADIUM"_s, row, 0);
            if (stadium == stAbbruch) {
                style.FontColor = QColor(0xC0, 0xC0, 0xC0);
                style.StrikeOut = true;
            } else if (stadium == stTraining) {
                style.FontColor = Qt::red;
                style.StrikeOut = true;
            }
        };
        gridDetailPos = makeGrid(split, "gridDetailPos", "KASSENJOURNAL_POSITIONEN");
        addColumns(gridDetailPos, {{"POSITION", "Pos.", 40}, {"ARTIKELTYP", "T", 25}, {"ARTNUM", "Art.-Num"},
                                   {"BARCODE", "Barcode"}, {"MATCHCODE", "Match"}, {"BEZEICHNUNG", "Bezeichnung", 220},
                                   {"MENGE", "Menge", 60}, {"EPREIS", "E-Preis"}, {"RABATT", "Rabatt", 50},
                                   {"GPREIS", "G-Preis"}, {"STEUER", "Steuer", 60}});
        v->addWidget(split);
    }
    // Kassenabschluss
    pFinish = new QWidget;
    {
        auto *v = new QVBoxLayout(pFinish);
        auto *split = new QSplitter(Qt::Vertical, pFinish);
        gridFinish = makeGrid(split, "gridFinish", "KASSENJOURNAL_ABSCHLUSS");
        addColumns(gridFinish, {{"KASSEN_ID", "Kasse", 50}, {"DATUM", "Datum", 130}, {"LFD_NUMMER", "Lfd.Nummer"},
                                {"ERSTELLT_NAME", "Erstellt von", 150}});
        finishPager = new QTabWidget(split);
        finishPager->setObjectName(u"finishPager"_s);
        gridBooked = makeGrid(nullptr, "gridBooked", "KASSENJOURNAL_ABSCHLUSS_GEBUCHT");
        gridCancel = makeGrid(nullptr, "gridCancel", "KASSENJOURNAL_ABSCHLUSS_STORNO");
        // Booked and cancelled closing rows share one column list, so that both tabs can be
        // compared column by column.
        for (TDBKIVOGrid *g : {gridBooked, gridCancel})
            addColumns(g, {{"QUELLE_STR", "Quelle"}, {"ZAHLART_TEXT", "Zahlart", 100}, {"BELEG_VON", "Beleg von"},
                           {"BELEG_BIS", "Beleg bis"}, {"DATUM_VON", "Datum von", 110}, {"DATUM_BIS", "Datum bis", 110},
                           KIVO_CLOSING_AMOUNTS});
        gridPartGroup = makeGrid(nullptr, "gridPartGroup", "KASSENJOURNAL_ABSCHLUSS_WG");
        addColumns(gridPartGroup, {{"QUELLE_STR", "Quelle"}, {"ZAHLART_TEXT", "Zahlart", 100},
                                   {"BELEG_VON", "Beleg von"}, {"BELEG_BIS", "Beleg bis"},
                                   {"DATUM_VON", "Datum von", 110}, {"DATUM_BIS", "Datum bis", 110},
                                   {"WARENGRUPPE", "WG", 50}, {"WARENGRUPPE_TEXT", "Warengruppe", 150},
                                   {"NSUMME", "Summe Netto"}, {"BSUMME", "Summe Brutto"}});
        gridAgent = makeGrid(nullptr, "gridAgent", "KASSENJOURNAL_ABSCHLUSS_MA");
        addColumns(gridAgent, {{"QUELLE_STR", "Quelle"}, {"MA_TEXT", "Kassierer", 150}, {"ZAEHLER", "Belege", 50},
                               {"BELEG_VON", "Beleg von"}, {"BELEG_BIS", "Beleg bis"}, {"DATUM_VON", "Datum von", 110},
                               {"DATUM_BIS", "Datum bis", 110}, {"NSUMME", "Summe Netto"},
                               {"BSUMME", "Summe Brutto"}});
        gridManual = makeGrid(nullptr, "gridManual", "KASSENJOURNAL_ABSCHLUSS_ENTNAHME");
        addColumns(gridManual, {{"DATUM_VON", "Datum von", 110}, {"DATUM_BIS", "Datum bis", 110},
                                {"BSUMME", "Summe Entnahme/Einlage", 150}});
        gridCheckCash = makeGrid(nullptr, "gridCheckCash", "KASSENJOURNAL_ABSCHLUSS_KASSENSTURZ");
        addColumns(gridCheckCash, {{"MA_TEXT", "Kassierer", 150}, {"DATUM_VON", "Datum von", 110},
                                   {"NSUMME", "Bestand Soll"}, {"BSUMME", "Bestand Ist"}});
        // A plain table without a dataset. FillClosingSums writes its cells, which is why it is
        // missing from the lists of bound grids and from the layout handling in FormActivate.
        gridSum = new QTableWidget(2, 5);
        gridSum->setObjectName(u"gridSum"_s);
        finishPager->addTab(gridBooked, u"Gebucht"_s);
        finishPager->addTab(gridCancel, u"Storno"_s);
        finishPager->addTab(gridPartGroup, u"Warengruppen"_s);
        finishPager->addTab(gridAgent, u"Kassierer"_s);
        finishPager->addTab(gridManual, u"Entnahme"_s);
        finishPager->addTab(gridCheckCash, u"Kassensturz"_s);
        finishPager->addTab(gridSum, u"Summen"_s);
        v->addWidget(split);
    }
    mainPager->addTab(pOverview, u"Übersicht"_s);
    mainPager->addTab(pDetails, u"Tagesdetails"_s);
    mainPager->addTab(pFinish, u"Kassenabschluss"_s);

    // data
    gridKassenJournal->SetDataSource(&Journal.vtJournal);
    gridPaySum->SetDataSource(&Journal.qryPaySum);
    gridPartGroupSum->SetDataSource(&Journal.vtPartGroup);
    gridAgentSum->SetDataSource(&Journal.vtAgent);
    gridCashSum->SetDataSource(&Journal.vtCashier);
    gridDetails->SetDataSource(&Journal.vtDetails);
    gridDetailPos->SetDataSource(&Journal.qryDetailPos);
    gridFinish->SetDataSource(&Journal.qryFinish);
    // Grid and query are paired by position, so this order has to match
    // Journal.FinishRowQueries(). qryFinishAfterScroll repeats the same list and must be changed
    // together with this one.
    const QList<TDBKIVOGrid *> rowGrids{gridBooked, gridCancel, gridPartGroup, gridAgent, gridManual, gridCheckCash};
    for (int i = 0; i < rowGrids.size(); ++i)
        rowGrids.at(i)->SetDataSource(Journal.FinishRowQueries().at(i));
    // Moves made while the controls are disabled are skipped. Otherwise a loop over the day list
    // would reload the sums at each row it passes.
    Journal.vtJournal.AfterScroll = [this](db::DataSet &d) {
        if (!d.ControlsDisabled())
            vtJournalAfterOpen();
    };
    Journal.vtDetails.AfterScroll = [this](db::DataSet &d) {
        if (!d.ControlsDisabled())
            vtDetailsAfterScroll();
    };
    // Has no check for disabled controls; qryFinishAfterScroll itself returns while the page is
    // not active.
    Journal.qryFinish.AfterScroll = [this](db::DataSet &) { qryFinishAfterScroll(); };
    // The handler sorts the list itself and leaves the grid's flag argument untouched. The day
    // list is sorted through Journal, the list of closings is queried again.
    gridKassenJournal->OnCanSort = [this](int, bool &) { gridKassenJournalCanSort(); };
    gridFinish->OnCanSort = [this](int, bool &) { gridFinishCanSort(); };

    // handlers
    connect(cbDatumRange, &QComboBox::currentIndexChanged, this, [this] { cbDatumRangeChange(); });
    connect(JournalDateFrom, &QDateEdit::dateChanged, this, [this] { JournalDateFromChange(); });
    connect(JournalDateTo, &QDateEdit::dateChanged, this, [this] { JournalDateToChange(); });
    // Tab changes before FormActivate or after FormDeactivate must not load data, hence the check
    // of FActive here and in the next handler.
    connect(mainPager, &QTabWidget::currentChanged, this, [this] {
        if (FActive)
            mainPagerChange();
    });
    // Qt sends currentChanged after the switch, so both calls already see the new tab. The old
    // sums are closed first, then those of the new tab are opened.
    connect(viewPager, &QTabWidget::currentChanged, this, [this] {
        if (FActive) {
            viewPagerChanging();
            viewPagerChange();
        }
    });
    connect(btnRefresh, &QPushButton::clicked, this, [this] { btnRefreshClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnPrintDayJournal, &QPushButton::clicked, this, [this] { btnPrintDayJournalClick(); });
    connect(btnPrintJournal, &QPushButton::clicked, this, [this] { btnPrintJournalClick(); });
    connect(btnCancelReceipt, &QPushButton::clicked, this, [this] { btnCancelReceiptClick(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
    connect(btnExportDEP, &QPushButton::clicked, this, [this] { btnExportDEPClick(); });
    connect(btnExportDSFinVK, &QPushButton::clicked, this, [this] { btnExportDSFinVKClick(); });
    Print.OnFormatError = [this](const QString &m) { message(peError, m); };
    // Default file dialog, kept in a function member so that it can be replaced. An empty result
    // means cancelled, and the export handlers then stop without a message. Qt appends the default
    // suffix if the user types none: "journal" becomes "journal.csv".
    AskSaveFile = [this](const QString &title, const QString &folder, const QString &filter, const QString &ext) {
        QFileDialog d(this, title, folder, filter);
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setDefaultSuffix(ext);
        return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first() : QString();
    };
}

// The grids are children of the widget and are deleted by the QWidget base, which happens after
// the member Journal with its datasets is gone. Without unbinding them here they would still point
// to destroyed datasets at that moment.
TfrmManagerKassenjournal::~TfrmManagerKassenjournal()
{
    for (TDBKIVOGrid *g : findChildren<TDBKIVOGrid *>())
        g->SetDataSource(nullptr);
}

void TfrmManagerKassenjournal::message(TKIVOPosDialogErrorTyp Typ, const QString &Text)
{
    ShowMessageDialog(FDM.frmDialog, Typ, Text);
}

// An answer other than prBtnOk counts as no, including a dialog that was closed without a choice.
bool TfrmManagerKassenjournal::ask(const QString &Text)
{
    return ShowMessageDialog(FDM.frmDialog, peQuestion, Text, pdYesNo) == prBtnOk;
}

// Without till settings the till counts as one without RKSV.
bool TfrmManagerKassenjournal::rksvTill() const
{
    return FDM.frmSettings && FDM.frmSettings->UseRKSV();
}

// An object set in Rksv takes precedence. Otherwise the data module's signing object is wrapped at
// the first call and the wrapper is kept. The result is null if the data module has no TKIVORKSV,
// so callers have to check it.
IKIVOJournalRksv *TfrmManagerKassenjournal::rksv()
{
    if (Rksv)
        return Rksv;
    if (!FOwnRksv)
        if (auto *own = dynamic_cast<TKIVORKSV *>(FDM.RKSV))
            FOwnRksv = std::make_unique<TRksvJournal>(*own);
    return FOwnRksv.get();
}

// Marks the three pages as outdated without loading anything. RefreshActivePage clears the flag of
// the page it loads, and the other two stay marked until they are shown.
void TfrmManagerKassenjournal::setFlags()
{
    FIsJournalDateChange = FIsDetailDateChange = FIsFinishDateChange = true;
}

// ---- range ---------------------------------------------------------------------------------------------------------

void TfrmManagerKassenjournal::JournalDateFromChange()
{
    // Keeps the range valid by pulling the other end along: with "bis" on 03.05., choosing 10.05.
    // as start moves "bis" to 10.05. as well. The signal is blocked because JournalDateToChange
    // would otherwise run too and load the page a second time.
    if (JournalDateFrom->date() > JournalDateTo->date()) {
        const QSignalBlocker b(JournalDateTo);
        JournalDateTo->setDate(JournalDateFrom->date());
    }
    {
        // A date picked by hand no longer belongs to a preset, so the choice goes back to
        // "individuell".
        const QSignalBlocker b(cbDatumRange);
        cbDatumRange->setCurrentIndex(0);
    }
    setFlags();
    RefreshActivePage();
}

void TfrmManagerKassenjournal::JournalDateToChange()
{
    // Mirror case of JournalDateFromChange: an end before the start pulls the start back to the
    // same day.
    if (JournalDateTo->date() < JournalDateFrom->date()) {
        const QSignalBlocker b(JournalDateFrom);
        JournalDateFrom->setDate(JournalDateTo->date());
    }
    {
        const QSignalBlocker b(cbDatumRange);
        cbDatumRange->setCurrentIndex(0);
    }
    setFlags();
    RefreshActivePage();
}

// Turns a preset into dates counted from today. The end of the month is the first of the next
// month minus one day, which covers the varying lengths: on 15.02.2024 the range is 01.02. to
// 29.02.2024. For "individuell" it returns without touching the dates or loading anything.
void TfrmManagerKassenjournal::applyRangeChoice()
{
    const QDate today = QDate::currentDate();
    QDate from, to;
    switch (cbDatumRange->currentIndex()) {
    case 1:
        from = to = today;
        break;
    case 2:
        from = QDate(today.year(), today.month(), 1);
        to = from.addMonths(1).addDays(-1);
        break;
    case 3:
        from = QDate(today.year(), 1, 1);
        to = QDate(today.year(), 12, 31);
        break;
    default:
        return;
    }
    {
        // Both date fields are blocked while they are set. Their handlers would put the choice
        // back to "individuell" and load once per field, the first time with a range that is only
        // half changed.
        const QSignalBlocker a(JournalDateFrom), b(JournalDateTo);
        JournalDateFrom->setDate(from);
        JournalDateTo->setDate(to);
    }
    setFlags();
    RefreshActivePage();
}

void TfrmManagerKassenjournal::cbDatumRangeChange()
{
    applyRangeChoice();
}

// ---- life ----------------------------------------------------------------------------------------------------------

void TfrmManagerKassenjournal::FormActivate()
{
    TKIVOClients &clients = *FDM.Clients;
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    const QDateTime last(first.addMonths(1).addDays(-1), QTime(23, 59, 59));
    {
        // Restoring must not look like user input; the handlers would reset the choice to
        // "individuell" and mark the pages as changed.
        const QSignalBlocker a(JournalDateFrom), b(JournalDateTo), c(cbDatumRange);
        JournalDateFrom->setDate(storedDate(
            clients.GetUserValue(u"KASSE"_s, u"MANAGERJORNAL_FROM"_s, storedSeconds(QDateTime(first, QTime(0, 0))))));
        JournalDateTo->setDate(
            storedDate(clients.GetUserValue(u"KASSE"_s, u"MANAGERJORNAL_TO"_s, storedSeconds(last))));
        const qint32 choice = clients.GetUserValue(u"KASSE"_s, u"MANAGERDATUM_RANGE"_s, qint32(0));
        // A stored index outside the list falls back to 0, so that a value from a different list
        // of presets does no harm.
        cbDatumRange->setCurrentIndex(choice >= 0 && choice < cbDatumRange->count() ? choice : 0);
    }
    // Without settings the number is 0. It selects the closings that are listed and decides which
    // receipts may be cancelled here.
    FCashRegisterNumber = FDM.frmSettings ? FDM.frmSettings->CashRegisterNumber.toInt() : 0;
    btnCancelReceipt->setEnabled(false);
    if (!KIVOKasse)
        KIVOKasse = std::make_unique<TKIVOKasse>(&FDM);
    // Loading the layouts only once keeps column changes made since then when the page is opened
    // again.
    if (!FGridHelper) {
        FGridHelper = std::make_unique<TKIVOGridHelper>(FDM);
        for (TDBKIVOGrid *g : {gridKassenJournal, gridPaySum, gridPartGroupSum, gridAgentSum, gridCashSum, gridDetails,
                               gridDetailPos, gridFinish, gridBooked, gridCancel, gridPartGroup, gridAgent, gridManual,
                               gridCheckCash}) {
            FGridHelper->Init(g);
            FGridHelper->GridLoadLayout(g);
        }
    }
    // Has to be set before InitPages, because RefreshActivePage returns at once while FActive is
    // false.
    FActive = true;
    InitPages();
    // InitPages has already loaded the start page with the stored dates. A preset is now
    // calculated again from today, so "aktueller Tag" stored yesterday shows today and not
    // yesterday, and the page is loaded once more for it.
    if (cbDatumRange->currentIndex() == 0)
        RefreshActivePage();
    else
        applyRangeChoice();
}

// Stores range and choice under the keys FormActivate reads, then releases what the page holds.
// KIVOKasse is null afterwards, so a receipt can be cancelled only between activation and
// deactivation.
void TfrmManagerKassenjournal::FormDeactivate()
{
    TKIVOClients &clients = *FDM.Clients;
    clients.setUserValue(u"KASSE"_s, u"MANAGERJORNAL_FROM"_s,
                         storedSeconds(QDateTime(JournalDateFrom->date(), QTime(0, 0))));
    clients.setUserValue(u"KASSE"_s, u"MANAGERJORNAL_TO"_s,
                         storedSeconds(QDateTime(JournalDateTo->date(), QTime(23, 59, 59))));
    clients.setUserValue(u"KASSE"_s, u"MANAGERDATUM_RANGE"_s, qint32(cbDatumRange->currentIndex()));
    // Goes off before the queries are closed, so that handlers running during the closing do not
    // open them again.
    FActive = false;
    KIVOKasse.reset();
    for (db::DataSet *d : std::initializer_list<db::DataSet *>{
             &Journal.qryDetailPos, &Journal.qryDetail, &Journal.qryAgent, &Journal.qryCashier, &Journal.qryPartGroup,
             &Journal.qryPaySum, &Journal.qryJournal, &Journal.qryFinish, &Journal.qryFinishBooked})
        d->Close();
}

// Puts the page into its start state: everything marked for loading, tabs shown according to the
// rights, captions set and the first permitted page selected. CanEKView on the journal module
// opens the closings, CanImport the overview and the details.
void TfrmManagerKassenjournal::InitPages()
{
    setFlags();
    for (QLabel *l : {lblNetto, lblMwSt, lblBrutto, lblGezahlt})
        l->clear();
    TKIVOClients &clients = *FDM.Clients;
    const bool finish = clients.CanEKView(kJournalModule, 0);
    const bool overview = clients.CanImport(kJournalModule, 0);
    // The tabs are addressed through their page widgets, so this code does not depend on their
    // order.
    mainPager->setTabVisible(mainPager->indexOf(pFinish), finish);
    mainPager->setTabVisible(mainPager->indexOf(pOverview), overview);
    mainPager->setTabVisible(mainPager->indexOf(pDetails), overview);
    btnExportDEP->setEnabled(rksvTill());
    btnExportDSFinVK->setEnabled(false);
    {
        // The pagers are moved silently, because mainPagerChange is called once at the end, after
        // the captions are set.
        const QSignalBlocker a(mainPager), b(viewPager), c(finishPager);
        mainPager->setCurrentWidget(overview ? pOverview : pFinish);
        viewPager->setCurrentIndex(0);
        finishPager->setCurrentIndex(0);
    }
    // With ChangePayCaption the cheque column is used for Mastercard and the credit card column
    // for Visa. The field names stay ZSUMME_SCH and ZSUMME_KAR; Journal is told as well, so that
    // its own texts can follow the setting.
    Journal.SetChangedPayCaptions(FDM.frmSettings && FDM.frmSettings->ChangePayCaption());
    const bool changed = FDM.frmSettings && FDM.frmSettings->ChangePayCaption();
    for (TDBKIVOGrid *g : {gridCashSum, gridDetails}) {
        g->SetColumnHeader(g->ColumnByFieldName(u"ZSUMME_SCH"_s),
                           changed ? u"Gezahlt Mastercard"_s : u"Gezahlt Scheck"_s);
        g->SetColumnHeader(g->ColumnByFieldName(u"ZSUMME_KAR"_s),
                           changed ? u"Gezahlt Visa"_s : u"Gezahlt Kreditkarte"_s);
    }
    mainPagerChange();
}

// Writes the amounts with two decimals, a comma and the anchor currency, without a thousands
// separator: 1234.5 becomes "1234,50" plus the currency.
void TfrmManagerKassenjournal::updateTotals(const TJournalTotals &t)
{
    const QString currency = u" "_s + FDM.Clients->Settings.AnchorCurrency;
    const auto fixed = [](double v) { return QString::number(v, 'f', 2).replace(u'.', u','); };
    lblNetto->setText(fixed(t.Netto) + currency);
    lblMwSt->setText(fixed(t.MwSt) + currency);
    lblBrutto->setText(fixed(t.Brutto) + currency);
    lblGezahlt->setText(fixed(t.Gezahlt) + currency);
}

// Loads the visible page if its flag is set and otherwise does nothing, so calling it repeatedly
// is cheap. To force a reload the caller has to set the flag first, as btnRefreshClick and
// btnCancelReceiptClick do.
void TfrmManagerKassenjournal::RefreshActivePage()
{
    if (!FActive)
        return;
    QWidget *page = mainPager->currentWidget();
    if (page == pFinish && FIsFinishDateChange) {
        // The grid reports a descending sort as " DESC" with a leading blank; the comparison fails
        // without it.
        Journal.OpenFinish(JournalDateFrom->date(), JournalDateTo->date(), FCashRegisterNumber,
                           gridFinish->KIVOSortField(), gridFinish->KIVOSortDirection() == u" DESC");
        FIsFinishDateChange = false;
        qryFinishAfterScroll();
    } else if (page == pOverview && FIsJournalDateChange) {
        // OpenJournal fills the day list and returns the totals of the range for the four labels
        // below it.
        updateTotals(Journal.OpenJournal(JournalDateFrom->date(), JournalDateTo->date()));
        FIsJournalDateChange = false;
        {
            // Back to the first sum tab without its signal; vtJournalAfterOpen then loads the sums
            // of that tab, so they are not queried twice.
            const QSignalBlocker b(viewPager);
            viewPager->setCurrentIndex(0);
        }
        vtJournalAfterOpen();
    } else if (page == pDetails && FIsDetailDateChange) {
        // Gets no dates from here. The reload after a move in the day list comes from
        // vtJournalAfterOpen, which sets FIsDetailDateChange.
        Journal.OpenDetails();
        FIsDetailDateChange = false;
        vtDetailsAfterScroll();
    }
}

// Lets the four navigation buttons act on the main list of the visible page, with the day list as
// the fallback. The casts give the branches a common type, since the lists are queries and memory
// tables.
void TfrmManagerKassenjournal::BindNavigation()
{
    QWidget *page = mainPager->currentWidget();
    db::DataSet *list = page == pFinish     ? static_cast<db::DataSet *>(&Journal.qryFinish)
                        : page == pDetails  ? static_cast<db::DataSet *>(&Journal.vtDetails)
                                            : static_cast<db::DataSet *>(&Journal.vtJournal);
    for (TVEXADBButton *b : {btnFirst, btnPrior, btnNext, btnLast})
        b->SetDataSource(list);
}

// Loads the page first and sets the buttons afterwards, because their state depends on whether the
// freshly loaded list has rows.
void TfrmManagerKassenjournal::mainPagerChange()
{
    btnExportDSFinVK->setEnabled(false);
    QWidget *page = mainPager->currentWidget();
    RefreshActivePage();
    BindNavigation();
    if (page == pFinish) {
        btnExport->setEnabled(false);
        btnPrintJournal->setEnabled(false);
        // The same button prints the closing on this page and the day journal elsewhere.
        // btnPrintDayJournalClick decides by the visible page, so caption and action have to be
        // kept in step.
        btnPrintDayJournal->setText(u"Abschluss"_s);
        const bool listed = Journal.qryFinish.Active() && !Journal.qryFinish.IsEmpty();
        btnPrintDayJournal->setEnabled(listed);
        {
            const QSignalBlocker b(finishPager);
            finishPager->setCurrentIndex(0);
        }
        // Offered for German tills only, and only with a closing in the list, since the export
        // works on the selected closing.
        btnExportDSFinVK->setEnabled(FDM.FiscalCountry() == u"DE" && listed);
        btnCancelReceipt->setEnabled(false);
    } else if (page == pOverview) {
        btnPrintDayJournal->setText(u"Tagesjournal"_s);
        vtJournalAfterOpen();
        // On the overview this call just switches the cancel button off, because its conditions
        // include the details page being visible.
        vtDetailsAfterScroll();
        if (gridKassenJournal->isEnabled())
            gridKassenJournal->setFocus();
    } else if (page == pDetails) {
        vtDetailsAfterScroll();
    }
}

// Runs after loading, sorting and scrolling the day list. It sets the buttons from rows and
// rights, marks the details as outdated because another day may be selected, and reloads the
// visible sum tab. On the closing page the buttons are left alone, since mainPagerChange governs
// them there.
void TfrmManagerKassenjournal::vtJournalAfterOpen()
{
    const bool rows = Journal.vtJournal.Active() && !Journal.vtJournal.IsEmpty();
    TKIVOClients &clients = *FDM.Clients;
    if (mainPager->currentWidget() != pFinish) {
        btnExport->setEnabled(rows && clients.CanExport(kJournalModule, 0));
        btnPrintJournal->setEnabled(rows && clients.CanImport(kJournalModule, 0));
        btnPrintDayJournal->setEnabled(rows && clients.CanImport(kJournalModule, 0));
    }
    FIsDetailDateChange = true;
    if (FActive && mainPager->currentWidget() == pOverview)
        viewPagerChange();
}

void TfrmManagerKassenjournal::viewPagerChanging()
{
    Journal.CloseSums();
}

void TfrmManagerKassenjournal::viewPagerChange()
{
    switch (viewPager->currentIndex()) {
    case 0:
        Journal.OpenPaySum();
        break;
    case 1:
        Journal.FillGroupSums();
        break;
    case 2:
        Journal.FillEmployeeSums();
        break;
    case 3:
        Journal.FillTillSums();
        break;
    default:
        break;
    }
}

// Decides whether the current receipt can be cancelled and loads its positions.
// btnCancelReceiptClick relies on the button state set here, so a new condition belongs in this
// place.
void TfrmManagerKassenjournal::vtDetailsAfterScroll()
{
    const db::MemTable &d = Journal.vtDetails;
    bool can = false;
    if (d.Active() && !d.IsEmpty()) {
        // The receipt must not be cancelled yet, nor be a training or transfer document, nor be
        // booked. It has to be a till receipt of this very till: with FCashRegisterNumber 1, a
        // receipt of till 2 leaves the button off. The user also needs the right for the cancel
        // module, and on an RKSV till the button stays off altogether.
        const int stadium = d.FieldByName(u"STADIUM"_s).AsInteger();
        can = stadium < stStorniert && stadium != stTraining && stadium != stTransfer &&
              d.FieldByName(u"QUELLE_SUB"_s).AsInteger() == qsKassenbeleg &&
              d.FieldByName(u"GEBUCHT"_s).AsLargeInt() != 1 && FDM.Clients->CanOpenModul(kCancelModule, 0) &&
              mainPager->currentWidget() == pDetails && !rksvTill() &&
              d.FieldByName(u"KASSEN_ID"_s).AsInteger() == FCashRegisterNumber;
    }
    btnCancelReceipt->setEnabled(can);
    // Positions are queried only while the details page is visible, so scrolling triggered from
    // other pages costs no query.
    if (mainPager->currentWidget() == pDetails)
        Journal.OpenDetailPos();
}

// Follows the selected closing: opens its row queries, fills the sum table and disables the grids
// without rows. The FActive check keeps it quiet while the page is being closed.
void TfrmManagerKassenjournal::qryFinishAfterScroll()
{
    if (!FActive)
        return;
    Journal.OpenFinishRows();
    FillClosingSums();
    const QList<TDBKIVOGrid *> rowGrids{gridBooked, gridCancel, gridPartGroup, gridAgent, gridManual, gridCheckCash};
    for (int i = 0; i < rowGrids.size(); ++i)
        rowGrids.at(i)->setEnabled(!Journal.FinishRowQueries().at(i)->IsEmpty());
    // The print button is shared with the day journal, so its state is changed here only while the
    // closings are visible.
    if (mainPager->currentWidget() == pFinish)
        btnPrintDayJournal->setEnabled(!Journal.qryFinish.IsEmpty());
}

// Rebuilds the sum table from scratch for the selected closing. It starts with two rows and grows
// as needed, so a third source extends it to three; with fewer sources the remaining rows stay
// empty.
void TfrmManagerKassenjournal::FillClosingSums()
{
    gridSum->clear();
    gridSum->setRowCount(2);
    gridSum->setColumnCount(5);
    // Has to be repeated on each fill, because clear() also removes the header texts.
    gridSum->setHorizontalHeaderLabels(u"Quelle,Einahme,Storno,Entnahme/Einlage,Gesamt"_s.split(u','));
    db::Query &q = Journal.qryFinishSum;
    if (!q.Active())
        q.Open();
    int row = 0;
    // Starts with First(), because the query may already be open and stand on a later row.
    for (q.First(); !q.Eof(); q.Next()) {
        if (row >= gridSum->rowCount())
            gridSum->setRowCount(row + 1);
        gridSum->setItem(row, 0, new QTableWidgetItem(q.FieldByName(u"QUELLE_TEXT"_s).AsString()));
        int col = 1;
        // The field order matches the headers: BSUMME_0 goes to column 1, BSUMME_1 to 2, BSUMME_2
        // to 3 and the total BSUMME to 4.
        for (const char *n : {"BSUMME_0", "BSUMME_1", "BSUMME_2", "BSUMME"}) {
            auto *item = new QTableWidgetItem(
                QString::number(q.FieldByName(QString::fromLatin1(n)).AsFloat(), 'f', 2).replace(u'.', u','));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            gridSum->setItem(row, col++, item);
        }
        ++row;
    }
    gridSum->resizeColumnsToContents();
}

void TfrmManagerKassenjournal::btnRefreshClick()
{
    // Marks the pages first, since RefreshActivePage would do nothing with an unchanged range. The
    // pages not visible load again on their next visit.
    setFlags();
    RefreshActivePage();
}

void TfrmManagerKassenjournal::btnCancelClick()
{
    FHost.SetManagerStandardPage();
}

void TfrmManagerKassenjournal::gridKassenJournalCanSort()
{
    const QString field = gridKassenJournal->KIVOSortField();
    if (!Journal.SortJournalDays(field, gridKassenJournal->KIVOSortDirection() == u" DESC"))
        return; // not a column of the day list
    // After sorting, another day may be the current one, so the sums and buttons are brought in
    // line with it.
    vtJournalAfterOpen();
}

void TfrmManagerKassenjournal::gridFinishCanSort()
{
    // Queries the closings again with the grid's new sort field instead of sorting in memory, then
    // loads the rows for the closing that is current afterwards.
    Journal.OpenFinish(JournalDateFrom->date(), JournalDateTo->date(), FCashRegisterNumber,
                       gridFinish->KIVOSortField(), gridFinish->KIVOSortDirection() == u" DESC");
    qryFinishAfterScroll();
}

// ---- actions -------------------------------------------------------------------------------------------------------

void TfrmManagerKassenjournal::BuildJournalLayout()
{
    const TTillSettingsControls &c = FDM.frmSettings->Controls;
    TJournalTemplates t;
    t.Frame = c.Memo(TTemplateMemo::memoJournal);
    t.Booked = c.Memo(TTemplateMemo::memoJournalBooked);
    t.PosSum = c.Memo(TTemplateMemo::memoJournalPosSum);
    t.PaySum = c.Memo(TTemplateMemo::memoJournalPaySum);
    t.PartGroup = c.Memo(TTemplateMemo::memoJournalPartGroup);
    t.Agent = c.Memo(TTemplateMemo::memoJournalAgent);
    FTemplate = Print.BuildJournalLayout(FFromDate, FToDate, t);
}

// Prints the selected closing on the closing page and the journal of the selected day otherwise.
// The receipt text is built only if the settings ask for a print on the receipt printer.
void TfrmManagerKassenjournal::btnPrintDayJournalClick()
{
    // FTemplate still holds the text of the previous print. Cleared, it reaches PrintJournal empty
    // when no receipt text is built.
    FTemplate.clear();
    FFromDate = FToDate = Journal.SelectedDay();
    const bool onReceipt = FDM.frmSettings && FDM.frmSettings->Controls.cbPrintProtocolOnReceipt;
    if (mainPager->currentWidget() == pFinish) {
        if (Journal.qryFinish.IsEmpty())
            return;
        const qint32 id = Journal.qryFinish.FieldByName(u"REC_ID"_s).AsInteger();
        // a closing that could not be rendered is not printed: the old protocol file would go out in its place
        if (onReceipt && !WriteClosingReceipt(FDM, *FDM.frmSettings, ReceiptHost, id))
            return;
        FHost.PrintProtocol(id);
        return;
    }
    if (onReceipt)
        BuildJournalLayout();
    FHost.PrintJournal(FFromDate, FToDate, ptJournal, FTemplate);
}

// Same print as the day journal, but for the whole chosen range instead of the selected day.
void TfrmManagerKassenjournal::btnPrintJournalClick()
{
    FTemplate.clear();
    FFromDate = JournalDateFrom->date();
    FToDate = JournalDateTo->date();
    if (FDM.frmSettings && FDM.frmSettings->Controls.cbPrintProtocolOnReceipt)
        BuildJournalLayout();
    FHost.PrintJournal(FFromDate, FToDate, ptJournal, FTemplate);
}

void TfrmManagerKassenjournal::btnCancelReceiptClick()
{
    db::MemTable &d = Journal.vtDetails;
    // The button state stands for the checks made in vtDetailsAfterScroll, so it is tested here
    // again in case the handler is called without a click.
    if (!d.Active() || d.IsEmpty() || !btnCancelReceipt->isEnabled())
        return;
    if (!ask(u"Soll der Bon "_s + d.FieldByName(u"VRENUM"_s).AsString() + u" wirklich storniert werden?"_s))
        return;
    KIVOKasse->SetRecordId(d.FieldByName(u"REC_ID"_s).AsInteger());
    const qint32 id = KIVOKasse->CancelReceipt(false);
    // The list is reloaded before the result is examined, so the grid shows the current state even
    // if no cancelling receipt came about.
    FIsDetailDateChange = true;
    RefreshActivePage();
    if (id < 0)
        return; // no cancelling receipt: nothing to select or print
    // The reload has moved the current row, so the new receipt has to be looked up before it is
    // printed.
    d.Locate(u"REC_ID"_s, id);
    FHost.ReceiptPrint(id, -1);
}

// The file suffix alone chooses the format, in upper or lower case: "xls" writes an Excel file,
// anything else a text file separated by semicolons. A positive result from the Excel export is
// the number of records that did not fit, and the user is told about them.
void TfrmManagerKassenjournal::exportDataset(const QString &FileName, db::DataSet &Data)
{
    if (QFileInfo(FileName).suffix().toUpper() == u"XLS") {
        const int left = ExportDatasetToXLS(FileName, Data, true);
        if (left > 0)
            message(peWarning, u"Die Excel-Datei fasst höchstens %1 Datensätze: %2 Datensätze wurden nicht "
                               u"exportiert."_s.arg(kXlsLastRow - 1).arg(left));
    } else {
        ExportDatasetToCSV(FileName, Data, u";"_s, false, true, true, false, FDM.frmDialog);
    }
}

// Writes the documents of the range to the chosen file and, if wanted, their positions to a second
// one. If the second export fails, the first file remains.
void TfrmManagerKassenjournal::btnExportClick()
{
    if (!Journal.qryJournal.Active() || Journal.qryJournal.IsEmpty()) {
        message(peError, u"Keine zu exportieren Daten vorhanden.\r\nEin Export ist nicht möglich"_s);
        return;
    }
    const QString folder = FDM.frmSettings ? FDM.frmSettings->ExportDirectory() : QString();
    const QString file = AskSaveFile(u"Daten exportieren"_s, folder,
                                     u"TXT/CSV-Dateien (*.csv *.txt);;Excel-Dateien (*.xls)"_s, u"csv"_s);
    if (file.isEmpty())
        return;
    // A query of its own with its own SQL, so that the grids and their current rows stay as they
    // are.
    db::Query q(&FDM.Connection);
    q.SetReadOnly(true);
    try {
        // The column set depends on whether the till works with RKSV.
        q.SQL().SetText(JournalDocumentsExportSql(rksvTill()));
        TKIVOJournal::SetRange(q, JournalDateFrom->date(), JournalDateTo->date());
        q.Open();
        exportDataset(file, q);
        q.Close();
        if (ask(u"Sollen die zugehörigen Positionen ebenfalls exportiert werden?"_s)) {
            const QFileInfo info(file);
            const QString suffix = info.suffix().isEmpty() ? QString() : u"."_s + info.suffix();
            // Derives the second name from the first: "journal.csv" becomes
            // "journal_Positionen.csv" in the same folder. completeBaseName cuts only the last
            // suffix, so "kasse.mai.csv" becomes "kasse.mai_Positionen.csv". Keeping the suffix
            // also keeps the format, which exportDataset reads from it.
            const QString lines = info.path() + u'/' + info.completeBaseName() + u"_Positionen"_s + suffix;
            q.SQL().SetText(JournalLinesExportSql());
            // The range has to be set again, because the statement was replaced.
            TKIVOJournal::SetRange(q, JournalDateFrom->date(), JournalDateTo->date());
            q.Open();
            exportDataset(lines, q);
        }
    } catch (const ExportError &e) {
        // The query is closed before the message, so it does not stay open while the dialog waits
        // for the user. Other exception types are not handled here and go on to the caller.
        q.Close();
        message(peError, e.Message());
    } catch (const xls::XlsError &e) {
        q.Close();
        message(peError, e.Message());
    }
    q.Close();
}

// Checks the conditions in the order in which they are set up, first the registration with key and
// certificate number, then the start receipt, and asks for a file only after that. A missing
// signing object is reported like a missing start receipt.
void TfrmManagerKassenjournal::btnExportDEPClick()
{
    const TTillSettings *s = FDM.frmSettings;
    if (!s || s->AESBase64Key().isEmpty() || s->CertiSerialNumber().isEmpty()) {
        message(peError, u"Export kann nicht durchgeführt werden, da die Kasse nicht registriert ist!\r\nFühren Sie "
                         u"die Registrierung über die Einstellungen RKSV (AT) durch"_s);
        return;
    }
    IKIVOJournalRksv *r = rksv();
    if (!r || !r->GetisFirst()) {
        message(peError, u"Export kann nicht durchgeführt werden, da kein Startbeleg erstellt wurde!"_s);
        return;
    }
    const QString file = AskSaveFile(u"Daten exportieren"_s, s->ExportDirectory(), u"JSON (*.json)"_s, u"json"_s);
    if (file.isEmpty())
        return;
    QString error;
    // ExportDEP hands back the reason for a failure in error, which is shown as it is.
    if (r->ExportDEP(JournalDateFrom->date(), JournalDateTo->date(), file, error))
        message(peInfo, u"Export erfolgreich!"_s);
    else
        message(peError, error);
}

// Exports the selected closing, whose id and running number are read from the current row before a
// dialog opens. If ShowDSFinVK is set, it takes the place of the real dialog and receives the same
// values.
void TfrmManagerKassenjournal::btnExportDSFinVKClick()
{
    if (!Journal.qryFinish.Active() || Journal.qryFinish.IsEmpty())
        return;
    const qint32 id = Journal.qryFinish.FieldByName(u"REC_ID"_s).AsInteger();
    const QString number = Journal.qryFinish.FieldByName(u"LFD_NUMMER"_s).AsString();
    if (ShowDSFinVK) {
        ShowDSFinVK(id, number, JournalDateFrom->date(), JournalDateTo->date());
        return;
    }
    office::dsfinvk::ExportDialogContext ctx;
    ctx.Connection = &FDM.Connection;
    ctx.Clients = FDM.Clients.get();
    ctx.Messages = FDM.frmDialog;
    // Main key of this till, formed from "KASSE" and the number: till 1 gives "KASSE1".
    ctx.CashRegisterMainKey = u"KASSE"_s + QString::number(FCashRegisterNumber);
    // Without settings the TSE fields keep the defaults of the context.
    if (FDM.frmSettings) {
        ctx.UseTSE = FDM.frmSettings->UseTSE();
        ctx.TSEMount = FDM.frmSettings->TSEMount();
    }
    office::dsfinvk::TfrmExportDSFinVK dialog(ctx, this);
    // The dialog has to know closing and range before exec(), which returns only when it is
    // closed. The context merely points to objects of the data module, and these outlive the modal
    // call.
    dialog.KassenabschlussId = id;
    dialog.AbschlussNummer = number;
    dialog.AbschlussVon = JournalDateFrom->date();
    dialog.AbschlussBis = JournalDateTo->date();
    dialog.exec();
}

} // namespace kivo
