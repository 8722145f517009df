// The cash book's form: building the four pages, the lists and their periods, the balances, the booking input,
// cancellation, opening balance, prints and the count of the secondary cash.
#include "office/frmmanagerkassenbuch.h"

#include "core/dm1.h"
#include "core/idialogs.h"
#include "core/kivoclients.h"
#include "core/tillsettings.h"
#include "fiscal/kivokasse.h"
#include "office/closing/kivoclosingreport.h"
#include "office/frmanfangsbestand.h"
#include "office/ikivoclosinghost.h"
#include "office/kivocashcount.h"
#include "platform/db/bulkread.h"
#include "platform/db/dberror.h"
#include "platform/db/query.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/floatformat.h"
#include "platform/rtl/format.h"
#include "ui/dbkivogrid.h"
#include "ui/dialoginputform.h"
#include "ui/vexaedit.h"
#include "ui/vexapagecontrol.h"
#include "ui/vexapanels.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {

// The cash office's right: its edit bit allows cancellations and the opening balance.
constexpr qint32 kCashOfficeModul = 10500;
// Groups the stored periods and range choices of this form. FormDeactivate writes under this key
// and ResetInput reads under it, so both have to use the same key or the periods fall back to
// their defaults.
const QString kUserKey = u"KASSE"_s;

// The period is half-open: BDAT is bound to midnight after the last day. For a list up to 31 March
// the condition is DATUM < 1 April 00:00, which keeps a booking of 31 March 18:30. The condition
// names no till, so rows of any KASSEN_ID come back and the grid shows that column.
const char *const kSecondarySql =
    "SELECT REC_ID, DATUM, QUELLE, JOURNAL_ID, BETRAG, VERW_ZWECK, BELEGNUM, FIBU_GEGENKTO, SKONTO_PROZ, "
    "SKONTO_BETRAG, ERSTELLT_AM, ERSTELLT_NAME, MA_ID, STORNO, KASSEN_ID, KA_ID, ZAHLBELEG FROM ZAHLUNGEN WHERE "
    "QUELLE = 88 AND DATUM >= :VDAT AND DATUM < :BDAT ORDER BY DATE(DATUM), REC_ID";
// KONTO becomes the item data of cbAccount and KONTONAME its visible text. KR takes FKontenrahmen,
// so it has to be read from the settings before this runs.
const char *const kBankAccountsSql =
    "SELECT KONTO, KONTONAME FROM FIBU_KONTEN WHERE KONTORAHMEN = :KR AND KONTOART = 20 ORDER BY KONTO";
// MAX without GROUP BY returns one row even when the till has no closing, with DATUM null. The
// reader therefore has to test for null and not just for an empty result.
const char *const kLastClosingSql = "SELECT MAX(DATUM) AS DATUM FROM KASSE_ABSCHLUSS WHERE KASSEN_ID = :ID";
// Reads the rows that fill kPositionLayout on the printed cash book, again with a half-open
// period. REC_ID as the second sort key keeps bookings with the same DATUM in a stable order.
const char *const kPositionsSql =
    "SELECT DATUM, KASSEN_ID, BETRAG, QUELLE, VERW_ZWECK, BELEGNUM, FIBU_GEGENKTO, SKONTO_PROZ, SKONTO_BETRAG, "
    "STORNO, STORNOGRUND, ERSTELLT_AM, ERSTELLT_NAME FROM ZAHLUNGEN WHERE KASSEN_ID = :ID AND FIBU_KTO = :KTO AND "
    "DATUM >= :VDAT AND DATUM < :BDAT ORDER BY DATUM, REC_ID";
// Reads the one booking to be printed. CreatePrintText looks up LFD_NUMMMER by exactly this
// spelling, so the statement and the lookup have to stay the same.
const char *const kBookingSql =
    "SELECT DATUM, BETRAG, VERW_ZWECK, LFD_NUMMMER, BELEGNUM, FIBU_GEGENKTO, ERSTELLT_NAME, KASSEN_ID FROM "
    "ZAHLUNGEN WHERE REC_ID = :ID";

// Delphi Format syntax: the number before the colon picks the argument, then come width and
// precision, and a minus aligns left. %3:9.2f prints argument 3, the start balance, in nine places
// with two decimals, so 12.5 gets four leading blanks. The markers between @ signs are not touched
// by Format; @KASSENBUCHPOSITION@ is replaced afterwards.
const char *const kBookLayout =
    "@KOPF@\r\n@BREIT_EIN@Kasse %0:5d@BREIT_AUS@\r\nZeitraum: %1:-20s\r\n@KASSENBUCHPOSITION@\r\nStartsaldo %2:-8s "
    "%3:9.2f\r\nEndsaldo %4:-8s %5:9.2f\r\n@FUSS@";
// Takes thirteen arguments, 0 to 12, in the order CreatePrintText passes them. The doubled percent
// sign after the discount rate prints a single one; a lone one would be read as the start of a
// placeholder.
const char *const kPositionLayout =
    "Datum %0:-8s Kasse %1:5d\r\nBetrag %2:9.2f Quelle %3:-20s\r\nZweck: %4:-60s\r\nBeleg: %5:-20s Kto: "
    "%6:4d\r\nSkonto %7:2.2f%% %8:9.2f \r\n%9:-11s %10:-40s\r\nErstellt: %11:-8s %12:-20s";
// Arguments 4 and 7 are passed but not used here: 4 is an empty string that keeps the later
// indexes in place, 7 is the creator's name, which a layout from the settings can print. The
// numbering must not be closed up, or existing layouts would print the wrong fields.
const char *const kBookingLayout =
    "@INIT@\r\n@KOPF@\r\n\r\n@BREIT_EIN@Manuelle Buchung@BREIT_AUS@\r\n\r\nBeleg: %0:-8s - Gegenkonto: "
    "%3:8d\r\nGebucht am: %2:-8s - in Kasse %6:5d\r\n\r\nBetrag:@BREIT_EIN@%1:9.2f EUR@BREIT_AUS@\r\n\r\n%5:-80s\r\n"
    "@TSE@\r\n@FUSS@";
const QString kLayoutError = u"Bitte Formateinstellungen prüfen\r\n\r\nMeldung :\r\n"_s;

// The face values of the secondary count's fields in cents, and their labels.
constexpr qint64 kFaceCents[15] = {50000, 20000, 10000, 5000, 2000, 1000, 500, 200, 100, 50, 20, 10, 5, 2, 1};
// Runs parallel to kFaceCents: the same index has to mean the same denomination in both. The first
// seven entries are the notes and the other eight the coins, a split BuildCountPage relies on.
const char *const kFaceLabels[15] = {"500 Euro", "200 Euro", "100 Euro", "50 Euro", "20 Euro",
                                     "10 Euro",  "5 Euro",   "2 Euro",   "1 Euro",  "50 Cent",
                                     "20 Cent",  "10 Cent",  "5 Cent",   "2 Cent",  "1 Cent"};

// The position is the meaning: ApplyRange switches on the index, 0 leaves the dates as picked, and
// the index itself is stored as a user value. New entries belong at the end, and the upper bound 3
// in ResetInput has to grow with them.
const QStringList kRanges = {u"individuell"_s, u"aktueller Tag"_s, u"aktueller Monat"_s, u"aktuelles Jahr"_s};

qint64 Cents(double Value)
{
    // Rounds to the nearest cent instead of cutting off. 19.99 * 100 is slightly below 1999 in a
    // double, so a plain cast would give 1998 where llround gives 1999. An amount below half a
    // cent becomes 0 and thus counts as no amount in edKontoChange.
    return std::llround(Value * 100.0);
}

QLabel *newLabel(QWidget *Parent, const QString &Name, const QString &Text = QString())
{
    auto *l = new QLabel(Text, Parent);
    l->setObjectName(Name);
    return l;
}

QPushButton *newButton(QWidget *Parent, const QString &Name, const QString &Caption)
{
    auto *b = new QPushButton(Caption, Parent);
    b->setObjectName(Name);
    b->setMinimumHeight(36);
    return b;
}

QDateEdit *newDate(QWidget *Parent, const QString &Name)
{
    auto *d = new QDateEdit(Parent);
    d->setObjectName(Name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(u"dd.MM.yyyy"_s);
    return d;
}

TVEXAInfoPanel *newHead(QWidget *Parent, const QString &Name, const QString &Headline)
{
    auto *p = new TVEXAInfoPanel(Parent);
    p->setObjectName(Name);
    p->SetHeadline(Headline);
    // The panel is cut to the height of its header, so it serves as a headline strip and takes no
    // further room in the page layout.
    p->setFixedHeight(p->HeaderHeight());
    return p;
}

QDateTime DayStart(const QDate &Day)
{
    // Midnight in local time. The list queries use it for both limits, with the day after the last
    // one as the upper limit, while the balance calls end at 23:59:59 of the last day instead.
    return QDateTime(Day, QTime(0, 0));
}

// The period row of a list page: "Zeitraum von:" From "bis:" To and the range choice.
QHBoxLayout *newPeriod(QWidget *Page, QDateEdit *&From, QDateEdit *&To, QComboBox *&Range, const QString &FromName,
                       const QString &ToName, const QString &RangeName)
{
    // The three controls are handed back through the reference parameters. No signals are
    // connected here; ConnectDateHandlers does that later, so filling the range list starts no
    // query.
    auto *period = new QHBoxLayout;
    From = newDate(Page, FromName);
    To = newDate(Page, ToName);
    Range = new QComboBox(Page);
    Range->setObjectName(RangeName);
    Range->addItems(kRanges);
    period->addWidget(new QLabel(u"Zeitraum von:"_s, Page));
    period->addWidget(From);
    period->addWidget(new QLabel(u"bis:"_s, Page));
    period->addWidget(To);
    period->addWidget(Range);
    period->addStretch();
    return period;
}

// The display formats both cash-account lists share.
void setListFormats(db::DataSet &ds, const QString &Currency)
{
    // The sections stand for positive and negative values, and the quotes keep the currency text
    // literal so that none of its letters is read as a format character.
    ds.FieldByName(u"BETRAG"_s).SetDisplayFormat(u",#0.00 \""_s + Currency + u"\" ;-,#0.00 \""_s + Currency + u"\" "_s);
    ds.FieldByName(u"DATUM"_s).SetDisplayFormat(u"dd.mm.yyyy"_s);
    // The third section applies to zero: a booking without a counter account shows a dash instead
    // of 0.
    ds.FieldByName(u"FIBU_GEGENKTO"_s).SetDisplayFormat(u"0;-0;\"-\""_s);
}

} // namespace

TfrmManagerKassenbuch::TfrmManagerKassenbuch(TDM1 &DataModule, IKIVOManagerHost *Host, QWidget *Parent)
    : QWidget(Parent), FDM(DataModule), FHost(Host)
{
    setObjectName(u"frmManagerKassenbuch"_s);
    setWindowTitle(u"Manuelle Buchung"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pnlMain = new QWidget(this);
    pnlMain->setObjectName(u"pnlMain"_s);
    outer->addWidget(pnlMain);
    auto *mainLayout = new QVBoxLayout(pnlMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    pBuchhaltung = new TVEXAPageControl(pnlMain);
    pBuchhaltung->setObjectName(u"pBuchhaltung"_s);
    mainLayout->addWidget(pBuchhaltung);
    // The pages are built before any query is opened, as the list events reach into buttons that
    // are created here. qryCashBookAfterScroll, for instance, switches btnPrint and
    // btnCancelRecord.
    BuildCashBookPage();
    BuildBookingPage();
    BuildSecondaryPage();
    BuildCountPage();
    pBuchhaltung->SetHideAllTabs(true);
    pBuchhaltung->setCurrentWidget(pKassenBuch);
    // Connected last on purpose of order: adding the first tab and setting the current page
    // already emit currentChanged, and pBuchhaltungChange works on controls of all four pages.
    connect(pBuchhaltung, &QTabWidget::currentChanged, this, [this] { pBuchhaltungChange(); });
}

TfrmManagerKassenbuch::~TfrmManagerKassenbuch() = default;

// ---- building the pages ----------------------------------------------------------------------------------------

void TfrmManagerKassenbuch::BuildCashBookPage()
{
    pKassenBuch = new QWidget(pBuchhaltung);
    pKassenBuch->setObjectName(u"pKassenBuch"_s);
    pBuchhaltung->addTab(pKassenBuch, u"Kassenbuch"_s);
    auto *v = new QVBoxLayout(pKassenBuch);
    pnlBook = newHead(pKassenBuch, u"pnlBook"_s, u"Kassenbuch"_s);
    v->addWidget(pnlBook);

    v->addLayout(newPeriod(pKassenBuch, dtKassenbuchVon, dtKassenbuchBis, cbDatumRange, u"dtKassenbuchVon"_s,
                           u"dtKassenbuchBis"_s, u"cbDatumRange"_s));

    qryCashBook = FDM.GetQuery();
    // Two sessions are used so that the period balances can be under way on one while the list is
    // read on the other. OpenCashBook depends on this, and FormDeactivate closes both.
    FListSession = std::make_unique<db::BulkSession>(*qryCashBook->GetConnection());
    FBalanceSession = std::make_unique<db::BulkSession>(*qryCashBook->GetConnection());
    qryCashBook->SetReadSession(FListSession.get());
    // QUELLE_STR and ISCANCEL do not exist in the table. OnCalcFields derives them for each row,
    // so the grid can show the source as text and recognise a cancelled row.
    qryCashBook->AddCalculatedField(u"QUELLE_STR"_s, db::FieldType::String, 30);
    qryCashBook->AddCalculatedField(u"ISCANCEL"_s, db::FieldType::Integer);
    // the calculation runs for every row: its fields are looked up again only for a new structure of the list
    qryCashBook->OnCalcFields = [f = std::array<db::Field *, 4>{}](db::DataSet &ds) mutable {
        const auto present = [&ds](const db::Field *x) {
            return x && x->Index() < ds.FieldCount() && &ds.Fields(x->Index()) == x;
        };
        if (!std::all_of(f.begin(), f.end(), present))
            f = {&ds.FieldByName(u"QUELLE"_s), &ds.FieldByName(u"QUELLE_STR"_s), &ds.FieldByName(u"STORNO"_s),
                 &ds.FieldByName(u"ISCANCEL"_s)};
        f[1]->SetAsString(SourceText(f[0]->AsInteger()));
        // Any STORNO value other than 0 becomes 1, because the cell colouring compares the cell
        // text with exactly "1".
        f[3]->SetAsInteger(f[2]->AsInteger() != 0 ? 1 : 0);
    };
    // Formats are set after each opening, when the fields can be looked up and the currency is
    // read afresh from the settings.
    qryCashBook->AfterOpen = [this](db::DataSet &ds) {
        setListFormats(ds, Currency());
        ds.FieldByName(u"SKONTO_BETRAG"_s).SetDisplayFormat(u",#0.00"_s);
    };
    // Ties the buttons to the selected row: print and cancel are decided again whenever the cursor
    // moves.
    qryCashBook->AfterScroll = [this](db::DataSet &) { qryCashBookAfterScroll(); };
    gridCashBook = new TDBKIVOGrid(pKassenBuch);
    gridCashBook->setObjectName(u"gridCashBook"_s);
    gridCashBook->SetRegistryKey(u"CASHREGISTER_JOURNAL"_s);
    gridCashBook->AddColumn(u"DATUM"_s, u"Datum"_s, 80);
    gridCashBook->AddColumn(u"QUELLE_STR"_s, u"Quelle"_s, 110);
    gridCashBook->AddColumn(u"BELEGNUM"_s, u"Beleg"_s, 70);
    gridCashBook->AddColumn(u"BETRAG"_s, u"Zu- / Abgang"_s, 100);
    // Column 4 is BETRAG, the fourth one added. Inserting a column before it means changing this
    // number too.
    gridCashBook->SetColumnAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
    gridCashBook->AddColumn(u"VERW_ZWECK"_s, u"Buchungstext"_s, 220);
    gridCashBook->AddColumn(u"SKONTO_BETRAG"_s, u"Skonto"_s, 60);
    gridCashBook->AddColumn(u"FIBU_GEGENKTO"_s, u"G-Kto"_s, 60);
    gridCashBook->AddColumn(u"STORNOGRUND"_s, u"Stornogrund"_s, 140);
    gridCashBook->AddColumn(u"ISCANCEL"_s, u"ISCANCEL"_s, 20);
    gridCashBook->SetDataSource(qryCashBook.get());
    // a cancelled row is drawn silver and struck out
    gridCashBook->OnGetCellColor = [this](int, int Row, TDBKIVOCellStyle &Style) {
        // Row 0 and below carry no booking, so the header keeps its normal style.
        if (Row <= 0)
            return;
        // The position is looked up by name each time, not assumed. FormActivate hides this
        // column, but its cells can still be read here.
        const int col = gridCashBook->ColumnByFieldName(u"ISCANCEL"_s);
        if (col > 0 && gridCashBook->Cells(col, Row) == u"1") {
            Style.FontColor = QColor(0xC0, 0xC0, 0xC0);
            Style.StrikeOut = true;
        }
    };
    v->addWidget(gridCashBook, 1);

    auto *balances = new QGroupBox(pKassenBuch);
    balances->setObjectName(u"grpBookBalance"_s);
    auto *g = new QGridLayout(balances);
    lblStartDate = newLabel(balances, u"lblStartDate"_s);
    lblStartBalance = newLabel(balances, u"lblStartBalance"_s);
    lblEndDate = newLabel(balances, u"lblEndDate"_s);
    lblEndBalance = newLabel(balances, u"lblEndBalance"_s);
    lblEndSaldoBar = newLabel(balances, u"lblEndSaldoBar"_s);
    lblBookBalance = newLabel(balances, u"lblBookBalance"_s);
    lblBookCash = newLabel(balances, u"lblBookCash"_s);
    lblBookCashBalance = newLabel(balances, u"lblBookCashBalance"_s);
    for (QLabel *l : {lblStartBalance, lblEndBalance, lblEndSaldoBar, lblBookCash, lblBookCashBalance})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblBookBalance->setVisible(false); // "Saldo Kassenbuch:" is not shown
    g->addWidget(new QLabel(u"Startsaldo:"_s, balances), 0, 0);
    g->addWidget(lblStartDate, 0, 1);
    g->addWidget(lblStartBalance, 0, 2);
    g->addWidget(new QLabel(u"Endsaldo:"_s, balances), 1, 0);
    g->addWidget(lblEndDate, 1, 1);
    g->addWidget(lblEndBalance, 1, 2);
    g->addWidget(new QLabel(u"Kassenbestand:"_s, balances), 2, 0);
    g->addWidget(lblEndSaldoBar, 2, 2);
    g->addWidget(new QLabel(u"Einnahme Bar:"_s, balances), 0, 3);
    g->addWidget(lblBookCash, 0, 4);
    g->addWidget(new QLabel(u"Gesamtkassenbestand Bar:"_s, balances), 1, 3);
    g->addWidget(lblBookCashBalance, 1, 4);
    g->addWidget(lblBookBalance, 2, 4);
    v->addWidget(balances);

    auto *tools = new QHBoxLayout;
    btnAccounting = newButton(pKassenBuch, u"btnAccounting"_s, u"Manuelle Buchung"_s);
    btnCancelRecord = newButton(pKassenBuch, u"btnCancelRecord"_s, u"Stornieren"_s);
    btnPrint = newButton(pKassenBuch, u"btnPrint"_s, u"Buchung drucken"_s);
    btnPrintJournal = newButton(pKassenBuch, u"btnPrintJournal"_s, u"Kassenbuch"_s);
    btnOpenBalance = newButton(pKassenBuch, u"btnOpenBalance"_s, u"Anfangsbestand"_s);
    btnNebenkasse = newButton(pKassenBuch, u"btnNebenkasse"_s, u"Nebenkassenbuch"_s);
    btnUebertrag = newButton(pKassenBuch, u"btnUebertrag"_s, u"Übertrag"_s);
    btnUebertrag->setVisible(false);
    btnBookCancel = newButton(pKassenBuch, u"btnBookCancel"_s, u"Beenden"_s);
    for (QPushButton *b :
         {btnAccounting, btnCancelRecord, btnPrint, btnPrintJournal, btnOpenBalance, btnNebenkasse, btnUebertrag})
        tools->addWidget(b);
    tools->addStretch();
    tools->addWidget(btnBookCancel);
    v->addLayout(tools);

    connect(btnAccounting, &QPushButton::clicked, this, [this] { btnAccountingClick(); });
    connect(btnCancelRecord, &QPushButton::clicked, this, [this] { btnCancelRecordClick(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    connect(btnPrintJournal, &QPushButton::clicked, this, [this] { btnPrintJournalClick(); });
    connect(btnOpenBalance, &QPushButton::clicked, this, [this] { btnOpenBalanceClick(); });
    connect(btnNebenkasse, &QPushButton::clicked, this, [this] { btnNebenkasseClick(); });
    connect(btnBookCancel, &QPushButton::clicked, this, [this] { btnBookCancelClick(); });
}

void TfrmManagerKassenbuch::BuildBookingPage()
{
    pManuelleBuchung = new QWidget(pBuchhaltung);
    pManuelleBuchung->setObjectName(u"pManuelleBuchung"_s);
    pBuchhaltung->addTab(pManuelleBuchung, u"Manuell Buchung"_s);
    auto *v = new QVBoxLayout(pManuelleBuchung);
    pnlAccounting = newHead(pManuelleBuchung, u"pnlAccounting"_s, u"Manuelle Buchung"_s);
    v->addWidget(pnlAccounting);

    auto *row = new QHBoxLayout;
    auto *input = new QGridLayout;
    cbEntryType = new QComboBox(pManuelleBuchung);
    cbEntryType->setObjectName(u"cbEntryType"_s);
    edKonto = new QSpinBox(pManuelleBuchung);
    edKonto->setObjectName(u"edKonto"_s);
    // 0 is the state "no counter account": edKontoChange keeps the booking button off as long as
    // the value is 0.
    edKonto->setRange(0, 999999);
    cbAccount = new QComboBox(pManuelleBuchung);
    cbAccount->setObjectName(u"cbAccount"_s);
    edRecordNumber = new QLineEdit(pManuelleBuchung);
    edRecordNumber->setObjectName(u"edRecordNumber"_s);
    edBetrag = new TVEXAEdit(pManuelleBuchung);
    edBetrag->setObjectName(u"edBetrag"_s);
    edBetrag->SetEditType(TVEXAEditType::etFloat);
    edBetrag->SetPrecision(2);
    edBetrag->setAlignment(Qt::AlignRight);
    dtBuchungsdatum = newDate(pManuelleBuchung, u"dtBuchungsdatum"_s);
    memoEntryText = new QPlainTextEdit(pManuelleBuchung);
    memoEntryText->setObjectName(u"memoEntryText"_s);
    memoEntryText->setMaximumHeight(90);
    cbMwSt = new QComboBox(pManuelleBuchung);
    cbMwSt->setObjectName(u"cbMwSt"_s);
    int r = 0;
    // Adds one labelled row and moves on to the next. With a second control both share the row, as
    // the account number and the bank choice do; without one the control spans both columns.
    const auto add = [&](const QString &Label, QWidget *Control, QWidget *Beside = nullptr) {
        input->addWidget(new QLabel(Label, pManuelleBuchung), r, 0);
        if (Beside) {
            input->addWidget(Control, r, 1);
            input->addWidget(Beside, r, 2);
        } else {
            input->addWidget(Control, r, 1, 1, 2);
        }
        ++r;
    };
    add(u"Art der Buchung:"_s, cbEntryType);
    add(u"Gegenkonto:"_s, edKonto, cbAccount);
    add(u"Belegnummer:"_s, edRecordNumber);
    add(u"Betrag:"_s, edBetrag);
    add(u"Buchungsdatum:"_s, dtBuchungsdatum);
    add(u"Buchungstext:"_s, memoEntryText);
    add(u"Enthaltene Mehrwertsteuer:"_s, cbMwSt);
    row->addLayout(input, 3);

    auto *stock = new QGroupBox(u"Kassenbestände"_s, pManuelleBuchung);
    stock->setObjectName(u"grpKassenbestaende"_s);
    auto *g = new QGridLayout(stock);
    lblEndSaldo = newLabel(stock, u"lblEndSaldo"_s, u"Saldo"_s);
    lblBalance = newLabel(stock, u"lblBalance"_s);
    lblCash = newLabel(stock, u"lblCash"_s);
    lblCashCard = newLabel(stock, u"lblCashCard"_s);
    lblCashBalance = newLabel(stock, u"lblCashBalance"_s);
    lblSaldoNebenkasse = newLabel(stock, u"lblSaldoNebenkasse"_s);
    g->addWidget(lblEndSaldo, 0, 0);
    g->addWidget(lblBalance, 0, 1);
    g->addWidget(new QLabel(u"Einnahme Bar:"_s, stock), 1, 0);
    g->addWidget(lblCash, 1, 1);
    g->addWidget(new QLabel(u"Einnahme EC:"_s, stock), 2, 0);
    g->addWidget(lblCashCard, 2, 1);
    g->addWidget(new QLabel(u"Gesamtkassenbestand Bar:"_s, stock), 3, 0);
    g->addWidget(lblCashBalance, 3, 1);
    g->addWidget(new QLabel(u"Saldo Nebenkasse:"_s, stock), 4, 0);
    g->addWidget(lblSaldoNebenkasse, 4, 1);
    for (QLabel *l : {lblBalance, lblCash, lblCashCard, lblCashBalance, lblSaldoNebenkasse})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    g->setRowStretch(5, 1);
    row->addWidget(stock, 2);
    v->addLayout(row);
    v->addStretch();

    auto *tools = new QHBoxLayout;
    btnTransfer = newButton(pManuelleBuchung, u"btnTransfer"_s, u"Buchen"_s);
    btnCancel = newButton(pManuelleBuchung, u"btnCancel"_s, u"Zurück"_s);
    btnPrev = newButton(pManuelleBuchung, u"btnPrev"_s, u"Zurück"_s);
    btnPrev->setVisible(false);
    tools->addWidget(btnTransfer);
    tools->addStretch();
    tools->addWidget(btnCancel);
    tools->addWidget(btnPrev);
    v->addLayout(tools);

    connect(btnTransfer, &QPushButton::clicked, this, [this] { btnTransferClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnPrev, &QPushButton::clicked, this, [this] { btnPrevClick(); });
    // activated fires for a choice by the user only, not for setCurrentIndex. Code that sets the
    // kind itself therefore has to call cbEntryTypeChange when the presets are wanted, as
    // ResetInput and btnAccountingClick do.
    connect(cbEntryType, &QComboBox::activated, this, [this] { cbEntryTypeChange(); });
    connect(cbAccount, &QComboBox::activated, this, [this] { cbAccountChange(); });
    // Account, amount and date end in the same handler, which reads the balances again and decides
    // on the booking button. These signals also fire when code sets the values, so the methods
    // that set several at once block them and call the handler once.
    connect(edKonto, &QSpinBox::valueChanged, this, [this] { edKontoChange(); });
    connect(edBetrag, &QLineEdit::textChanged, this, [this] { edKontoChange(); });
    connect(dtBuchungsdatum, &QDateEdit::dateChanged, this, [this] { edKontoChange(); });
    // textEdited reports typing only. SetAccountNumber uses setText, so a number coming from
    // outside is not sent back to the closing by edRecordNumberChange.
    connect(edRecordNumber, &QLineEdit::textEdited, this, [this] { edRecordNumberChange(); });
    // The form's eventFilter sees the keys of these controls first, which is how Enter moves on to
    // the next input.
    for (QWidget *w : std::initializer_list<QWidget *>{cbEntryType, edKonto, cbAccount, edRecordNumber, edBetrag,
                                                       dtBuchungsdatum, memoEntryText, cbMwSt})
        w->installEventFilter(this);
}

void TfrmManagerKassenbuch::BuildSecondaryPage()
{
    pageNebenkasse = new QWidget(pBuchhaltung);
    pageNebenkasse->setObjectName(u"pageNebenkasse"_s);
    pBuchhaltung->addTab(pageNebenkasse, u"Nebenkasse"_s);
    auto *v = new QVBoxLayout(pageNebenkasse);
    pnlNebenkasse = newHead(pageNebenkasse, u"pnlNebenkasse"_s, u"Nebenkassenbuch"_s);
    v->addWidget(pnlNebenkasse);

    v->addLayout(newPeriod(pageNebenkasse, dtNebenkasseVon, dtNebenkasseBis, cbDatumNebenkasseRange,
                           u"dtNebenkasseVon"_s, u"dtNebenkasseBis"_s, u"cbDatumNebenkasseRange"_s));

    qryNebenkasse = FDM.GetQuery();
    // Uses the same formats as the cash book list. There are no calculated fields here, as the
    // query returns one single source.
    qryNebenkasse->AfterOpen = [this](db::DataSet &ds) { setListFormats(ds, Currency()); };
    grdNebenkasse = new TDBKIVOGrid(pageNebenkasse);
    grdNebenkasse->setObjectName(u"grdNebenkasse"_s);
    grdNebenkasse->SetRegistryKey(u"BUCHUNG_NEBENKASSE"_s);
    grdNebenkasse->AddColumn(u"DATUM"_s, u"Datum"_s, 80);
    grdNebenkasse->AddColumn(u"KASSEN_ID"_s, u"Kasse"_s, 50);
    grdNebenkasse->AddColumn(u"BELEGNUM"_s, u"Belegnummer"_s, 90);
    grdNebenkasse->AddColumn(u"BETRAG"_s, u"Zu-/Abgang"_s, 100);
    // BETRAG is again the fourth column added, so the number has to follow if the order changes.
    grdNebenkasse->SetColumnAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
    grdNebenkasse->AddColumn(u"VERW_ZWECK"_s, u"Verwendungszweck"_s, 240);
    grdNebenkasse->AddColumn(u"FIBU_GEGENKTO"_s, u"G-Kto."_s, 60);
    grdNebenkasse->SetDataSource(qryNebenkasse.get());
    v->addWidget(grdNebenkasse, 1);

    auto *balances = new QGroupBox(pageNebenkasse);
    auto *g = new QGridLayout(balances);
    lblNebenkasseStart = newLabel(balances, u"lblNebenkasseStart"_s);
    lblNebenkasseStartBestand = newLabel(balances, u"lblNebenkasseStartBestand"_s);
    lblNebenkasseEnd = newLabel(balances, u"lblNebenkasseEnd"_s);
    lblNebenkasseEndBestand = newLabel(balances, u"lblNebenkasseEndBestand"_s);
    lblNebenkasseBestand = newLabel(balances, u"lblNebenkasseBestand"_s);
    lblNebenkasseGesamtBestand = newLabel(balances, u"lblNebenkasseGesamtBestand"_s);
    for (QLabel *l :
         {lblNebenkasseStartBestand, lblNebenkasseEndBestand, lblNebenkasseBestand, lblNebenkasseGesamtBestand})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    g->addWidget(new QLabel(u"Startsaldo:"_s, balances), 0, 0);
    g->addWidget(lblNebenkasseStart, 0, 1);
    g->addWidget(lblNebenkasseStartBestand, 0, 2);
    g->addWidget(new QLabel(u"Endsaldo:"_s, balances), 1, 0);
    g->addWidget(lblNebenkasseEnd, 1, 1);
    g->addWidget(lblNebenkasseEndBestand, 1, 2);
    g->addWidget(new QLabel(u"Kassenbestand:"_s, balances), 2, 0);
    g->addWidget(lblNebenkasseBestand, 2, 2);
    g->addWidget(new QLabel(u"Gesamtkassenbestand Bar:"_s, balances), 0, 3);
    g->addWidget(lblNebenkasseGesamtBestand, 0, 4);
    v->addWidget(balances);

    auto *tools = new QHBoxLayout;
    btnKassenbuch = newButton(pageNebenkasse, u"btnKassenbuch"_s, u"Kassenbuch"_s);
    btnDruckeJournalNebenkasse = newButton(pageNebenkasse, u"btnDruckeJournalNebenkasse"_s, u"Kassenbuch"_s);
    btnDruckeJournalNebenkasse->setEnabled(false);
    btnKassensturzNebenkasse = newButton(pageNebenkasse, u"btnKassensturzNebenkasse"_s, u"Kassensturz"_s);
    btnNebenkasseBeenden = newButton(pageNebenkasse, u"btnNebenkasseBeenden"_s, u"Beenden"_s);
    tools->addWidget(btnKassenbuch);
    tools->addWidget(btnDruckeJournalNebenkasse);
    tools->addWidget(btnKassensturzNebenkasse);
    tools->addStretch();
    tools->addWidget(btnNebenkasseBeenden);
    v->addLayout(tools);
    connect(btnKassenbuch, &QPushButton::clicked, this, [this] { btnKassenbuchClick(); });
    connect(btnKassensturzNebenkasse, &QPushButton::clicked, this, [this] { btnKassensturzNebenkasseClick(); });
    // Leaving works the same from this page as from the cash book, so the handler is shared.
    connect(btnNebenkasseBeenden, &QPushButton::clicked, this, [this] { btnBookCancelClick(); });
}

void TfrmManagerKassenbuch::BuildCountPage()
{
    pageNebenkasseKassensturz = new QWidget(pBuchhaltung);
    pageNebenkasseKassensturz->setObjectName(u"pageNebenkasseKassensturz"_s);
    pBuchhaltung->addTab(pageNebenkasseKassensturz, u"Kassensturz Nebenkasse"_s);
    QWidget *page = pageNebenkasseKassensturz;
    auto *v = new QVBoxLayout(page);
    pnlNebenkasseKassensturz = newHead(page, u"pnlNebenkasseKassensturz"_s, u"Kassensturz Nebenkasse"_s);
    v->addWidget(pnlNebenkasseKassensturz);

    auto *row = new QHBoxLayout;
    auto *notes = new QGroupBox(u"Scheine"_s, page);
    auto *coins = new QGroupBox(u"Münzen"_s, page);
    auto *gn = new QGridLayout(notes);
    auto *gc = new QGridLayout(coins);
    // Indexes 0 to 6 go into the notes box and 7 to 14 into the coins box, where the row starts
    // again at 0: the 2-euro coin with index 7 lands in row 0 of the coins.
    for (int i = 0; i < 15; ++i) {
        QGroupBox *box = i < 7 ? notes : coins;
        QGridLayout *g = i < 7 ? gn : gc;
        const int at = i < 7 ? i : i - 7;
        auto *e = new QLineEdit(u"0"_s, box);
        e->setObjectName(u"edCount"_s + QString::number(i));
        e->setAlignment(Qt::AlignRight);
        // The two largest notes take up to seven digits, the other fields eight. KeyClick reads
        // the upper limit back from this validator, so the keypad and the keyboard obey the same
        // limit. The field is the validator's parent and deletes it.
        e->setValidator(new QIntValidator(0, i < 2 ? 9999999 : 99999999, e));
        e->setMaxLength(i < 2 ? 7 : 8);
        e->installEventFilter(this);
        // Connected after the field got its "0". Calculate writes to total and Difference, which
        // are created further down, so it must not run while the fields are being built.
        connect(e, &QLineEdit::textChanged, this, [this] { Calculate(); });
        g->addWidget(new QLabel(QString::fromUtf8(kFaceLabels[i]), box), at, 0);
        g->addWidget(e, at, 1);
        edCount[size_t(i)] = e;
    }
    row->addWidget(notes);
    row->addWidget(coins);

    auto *keypad = new QGridLayout;
    // tags: 1 "0", 2 "00", 3 ",", 4..12 "1".."9", 13 "C", 14 Enter
    const struct
    {
        const char *caption;
        int tag, row, col;
    } keys[] = {{"7", 10, 0, 0}, {"8", 11, 0, 1},
                {"9", 12, 0, 2}, {"4", 7, 1, 0},
                {"5", 8, 1, 1},  {"6", 9, 1, 2},
                {"1", 4, 2, 0},  {"2", 5, 2, 1},
                {"3", 6, 2, 2},  {"0", 1, 3, 0},
                {"00", 2, 3, 1}, {",", 3, 3, 2},
                {"C", 13, 0, 3}, {"E\nN\nT\nE\nR", 14, 1, 3}};
    for (const auto &k : keys) {
        auto *b = newButton(page, u"Key"_s + QString::number(k.tag), QString::fromUtf8(k.caption));
        // The keys must not take the focus: KeyClick finds the field to write to through
        // focusWidget, and a key with the focus would leave it without a target.
        b->setFocusPolicy(Qt::NoFocus);
        b->setProperty("kivoTag", k.tag);
        // Enter spans rows 1 to 3 beside the digits, the other keys take one cell.
        keypad->addWidget(b, k.row, k.col, k.tag == 14 ? 3 : 1, 1);
        const int tag = k.tag;
        connect(b, &QPushButton::clicked, this, [this, tag] { KeyClick(tag); });
        Keys << b;
    }
    row->addLayout(keypad);
    v->addLayout(row);

    auto *sums = new QGridLayout;
    lblKassenbestandNebenkasse = newLabel(page, u"lblKassenbestandNebenkasse"_s);
    total = newLabel(page, u"total"_s);
    Difference = newLabel(page, u"Difference"_s);
    sums->addWidget(new QLabel(u"Gesamtkassenbestand Bar:"_s, page), 0, 0);
    sums->addWidget(lblKassenbestandNebenkasse, 0, 1);
    sums->addWidget(new QLabel(u"Gesamt"_s, page), 1, 0);
    sums->addWidget(total, 1, 1);
    sums->addWidget(new QLabel(u"Differenz"_s, page), 2, 0);
    sums->addWidget(Difference, 2, 1);
    for (QLabel *l : {lblKassenbestandNebenkasse, total, Difference})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    v->addLayout(sums);
    v->addStretch();

    auto *tools = new QHBoxLayout;
    btnProtocol = newButton(page, u"btnProtocol"_s, u"Protokollieren"_s);
    btnPrintCount = newButton(page, u"btnPrintCount"_s, u"Drucken"_s);
    btnPrintCount->setEnabled(false); // a printed secondary count is not defined
    VEXAToolbutton3 = newButton(page, u"VEXAToolbutton3"_s, u"Zurück"_s);
    btnCountBeenden = newButton(page, u"btnCountBeenden"_s, u"Beenden"_s);
    tools->addWidget(btnProtocol);
    tools->addWidget(btnPrintCount);
    tools->addStretch();
    tools->addWidget(VEXAToolbutton3);
    tools->addWidget(btnCountBeenden);
    v->addLayout(tools);
    connect(btnProtocol, &QPushButton::clicked, this, [this] { btnProtocolClick(); });
    connect(VEXAToolbutton3, &QPushButton::clicked, this, [this] { VEXAToolbutton3Click(); });
    connect(btnCountBeenden, &QPushButton::clicked, this, [this] { btnBookCancelClick(); });
}

// ---- helpers ---------------------------------------------------------------------------------------------------

QString TfrmManagerKassenbuch::SourceText(qint32 Quelle)
{
    switch (Quelle) {
    case 0:
        return u"Anfangsbestand"_s;
    case 3:
        return u"Verkauf"_s;
    case 4:
        return u"VK-Gutschrift"_s;
    case 5:
        return u"Einkauf"_s;
    case 13:
        return u"VK-Kasse"_s;
    case 88:
        return u"man. Buchung Nebenkasse"_s;
    case 99:
        return u"man. Buchung"_s;
    default:
        return u"???"_s;
    }
}

TCashBookAccounts TfrmManagerKassenbuch::Accounts() const
{
    // Gathers the account numbers read by FormActivate for TKIVOCashBooking. A booking object made
    // before the first activation would not get the configured numbers.
    TCashBookAccounts a;
    a.Kasse = FKassenKonto;
    a.Nebenkasse = FNebenkasseKto;
    a.Bank = FBankKonto;
    a.Privatentnahme = FPrivatentnahmeKto;
    a.Privateinlage = FPrivateinlageKto;
    return a;
}

QString TfrmManagerKassenbuch::Currency() const
{
    return FDM.Clients->Settings.AnchorCurrency;
}

QString TfrmManagerKassenbuch::Money(double Value) const
{
    // Fixed notation with two decimals, followed by a blank and the currency. Labels and headlines
    // are filled through this, so their amounts look alike.
    return rtl::FloatToStrF(Value, rtl::TFloatFormat::ffFixed, 18, 2) + u' ' + Currency();
}

void TfrmManagerKassenbuch::ShowError(const QString &Text)
{
    ShowMessageDialog(FDM.frmDialog, peError, Text);
}

void TfrmManagerKassenbuch::ShowPage(QWidget *Page)
{
    // Setting the page that is already current emits no signal, so the handler is called directly.
    // This way the buttons, and on the count page the zeroed fields, are prepared in both cases.
    if (pBuchhaltung->currentWidget() == Page)
        pBuchhaltungChange();
    else
        pBuchhaltung->setCurrentWidget(Page); // runs pBuchhaltungChange
}

void TfrmManagerKassenbuch::ConnectDateHandlers(bool On)
{
    // The old connections are dropped first even when switching on, so calling this twice with
    // true does not make a handler run twice per change. While it is off, ResetInput can set six
    // controls without a query for each one.
    for (const QMetaObject::Connection &c : FDateConnections)
        disconnect(c);
    FDateConnections.clear();
    FHandlersOn = On;
    if (!On)
        return;
    FDateConnections << connect(dtKassenbuchVon, &QDateEdit::dateChanged, this, [this] { CashBookDateChange(); })
                     << connect(dtKassenbuchBis, &QDateEdit::dateChanged, this, [this] { dtKassenbuchBisChange(); })
                     << connect(cbDatumRange, &QComboBox::currentIndexChanged, this, [this] { cbDatumRangeChange(); })
                     << connect(dtNebenkasseVon, &QDateEdit::dateChanged, this, [this] { dtNebenkasseVonChange(); })
                     << connect(dtNebenkasseBis, &QDateEdit::dateChanged, this, [this] { dtNebenkasseBisChange(); })
                     << connect(cbDatumNebenkasseRange, &QComboBox::currentIndexChanged, this,
                                [this] { cbDatumNebenkasseRangeChange(); });
}

// ---- the closing's properties ----------------------------------------------------------------------------------

void TfrmManagerKassenbuch::SetAccountNumber(const QString &Value)
{
    // Meant to be called after FormActivate, whose ResetInput clears the record number field
    // again.
    FAccountNumber = Value;
    edRecordNumber->setText(Value);
}

void TfrmManagerKassenbuch::SetEntryType(qint32 Value)
{
    FEntryType = Value;
    // Selects the row without applying the kind's presets: account, text and date lock stay as
    // they are. The value only takes effect once FormActivate has filled the list, and both
    // ResetInput and btnAccountingClick go back to row 0.
    const QSignalBlocker block(cbEntryType);
    cbEntryType->setCurrentIndex(Value);
}

void TfrmManagerKassenbuch::SetDifferenceValue(double Value)
{
    FDifferenceValue = Value;
    // The amount is fixed by the closing, so the field is locked against typing. ResetInput
    // unlocks it and sets 0, hence the value has to be set after the activation, not before.
    edBetrag->SetFloatValue(Value);
    edBetrag->setEnabled(false);
}

// ---- activation ------------------------------------------------------------------------------------------------

void TfrmManagerKassenbuch::FormActivate(QObject *Sender)
{
    Q_UNUSED(Sender);
    {
        // UpdateBalances and CanCancelCurrent ask which page is current, so the cash book page is
        // set before anything is loaded. The signal is blocked because the handler would run
        // before the data below is ready.
        const QSignalBlocker block(pBuchhaltung);
        pBuchhaltung->setCurrentWidget(pKassenBuch);
    }
    if (!FQuery)
        FQuery = FDM.GetQuery();
    if (!FQueryAccount)
        FQueryAccount = FDM.GetQuery();
    // Made anew on each activation and released in FormDeactivate. The balance methods check this
    // pointer and do nothing, or show 0, when it is missing.
    KIVOKasse = std::make_unique<TKIVOKasse>(&FDM);

    TKIVOClients &c = *FDM.Clients;
    const QString fibu = u"MAIN\\FIBU"_s;
    // The accounts are read before the first balance and the first list, which both use them. The
    // last argument is the default that applies when the setting has no value.
    FKontenrahmen = c.GetRegValue(fibu, u"KONTORAHMEN"_s, u"SKR04"_s);
    FBankKonto = c.GetRegValue(fibu, u"BANK_KTO"_s, qint32(1200));
    FKassenKonto = c.GetRegValue(fibu, u"KASSE_KTO"_s, qint32(1600));
    FNebenkasseKto = c.GetRegValue(fibu, u"NEBEN_KASSE_KTO"_s, qint32(1610));
    FPrivatentnahmeKto = c.GetRegValue(fibu, u"PRIVATENTNAHME_KTO"_s, qint32(2100));
    FPrivateinlageKto = c.GetRegValue(fibu, u"PRIVATEINLAGE_KTO"_s, qint32(2180));
    // A missing settings object or a text that is not a number gives till 0.
    FKassenNummer = FDM.frmSettings ? FDM.frmSettings->CashRegisterNumber.toInt() : 0;

    FIsTransfer = false;
    {
        const QSignalBlocker block(cbEntryType);
        cbEntryType->clear();
        // The row index is cast straight to TKassenbuchArt later on, so the kinds have to be added
        // without gaps in the order of the enum, starting with the one whose value is 0.
        for (qint32 k = kaEntnahme; k <= kaNebenkasseKasse; ++k)
            cbEntryType->addItem(TKIVOCashBooking::KindText(TKassenbuchArt(k)));
        cbEntryType->setCurrentIndex(0);
    }
    // Without the right the button is not shown at all. btnCancelRecordClick checks the same right
    // again before it cancels.
    btnCancelRecord->setVisible(c.CanInsert(kCashOfficeModul, 0));
    gridCashBook->HideColumn(gridCashBook->ColumnByFieldName(u"ISCANCEL"_s));

    // Comes before ResetInput, because the date field keeps its value within its limits: when the
    // latest day is 5 March and today is 7 March, setting today there ends up as 5 March.
    // FCallFromReport and FMaxBookDate have to be set before the activation for that.
    SetBookDateLimits();
    LoadBankAccounts();
    LoadVatRates();
    // Loads the stored periods and opens both lists, so from here on the form shows data.
    ResetInput();
    UpdateBalances();

    // The two buttons carry the same caption but lead to different places: btnCancel returns to
    // the cash book, btnPrev to the closing that called the form.
    btnCancel->setVisible(!FCallFromReport);
    btnPrev->setVisible(FCallFromReport);
    if (FCallFromReport) {
        // A call from the closing is there for one correcting booking, so the form goes directly
        // to the booking page, and cancelling and the opening balance are taken away.
        btnCancelRecord->setVisible(false);
        btnAccountingClick();
        btnOpenBalance->setVisible(false);
    } else {
        btnOpenBalance->setVisible(true);
    }
}

void TfrmManagerKassenbuch::FormDeactivate(QObject *Sender)
{
    Q_UNUSED(Sender);
    TKIVOClients &c = *FDM.Clients;
    // the periods as Unix seconds of their moments
    c.setUserValue(kUserKey, u"CASHBOOK_FROM"_s, qint64(DayStart(dtKassenbuchVon->date()).toSecsSinceEpoch()));
    // The end is stored as the last second of its day. ResetInput takes only the date from it, so
    // the time does not shift the period when it is read back.
    c.setUserValue(kUserKey, u"CASHBOOK_TO"_s,
                   qint64(QDateTime(dtKassenbuchBis->date(), QTime(23, 59, 59)).toSecsSinceEpoch()));
    c.setUserValue(kUserKey, u"CASCHBOOKDATUM_RANGE"_s, qint32(cbDatumRange->currentIndex()));
    c.setUserValue(kUserKey, u"NEBENKASSE_VON"_s, qint64(DayStart(dtNebenkasseVon->date()).toSecsSinceEpoch()));
    c.setUserValue(kUserKey, u"NEBENKASSE_BIS"_s,
                   qint64(QDateTime(dtNebenkasseBis->date(), QTime(23, 59, 59)).toSecsSinceEpoch()));
    // The helpers are released here and made again by FormActivate, so methods that use FQuery or
    // FQueryAccount may only run while the form is active.
    FQuery.reset();
    FQueryAccount.reset();
    KIVOKasse.reset();
    qryCashBook->Close();
    // The sessions are closed after the list that reads through one of them.
    FListSession->Close();
    FBalanceSession->Close();
    qryNebenkasse->Close();
}

void TfrmManagerKassenbuch::ResetInput()
{
    {
        // Without the blockers each of these assignments would run edKontoChange and read the
        // balances anew. cbEntryTypeChange below does it once when the values are complete.
        const QSignalBlocker b1(edKonto), b2(edBetrag), b3(dtBuchungsdatum), b4(cbEntryType);
        edKonto->setValue(0);
        edRecordNumber->clear();
        edBetrag->SetFloatValue(0);
        edBetrag->setEnabled(true);
        dtBuchungsdatum->setDate(QDate::currentDate());
        cbEntryType->setCurrentIndex(0);
    }
    cbEntryTypeChange();

    // Switched off before the periods are set; otherwise each date would open its list with a
    // half-updated period.
    ConnectDateHandlers(false);
    TKIVOClients &c = *FDM.Clients;
    const QDate today = QDate::currentDate();
    const qint64 monthStart = DayStart(QDate(today.year(), today.month(), 1)).toSecsSinceEpoch();
    // The first of this month plus one month minus one day is the last of this month, whatever its
    // length: 1 February becomes 1 March and then 28 or 29 February.
    const qint64 monthEnd =
        QDateTime(QDate(today.year(), today.month(), 1).addMonths(1).addDays(-1), QTime(23, 59, 59)).toSecsSinceEpoch();
    // Turns stored Unix seconds into a local date. A period that has not been stored yet starts
    // with the current month.
    const auto date = [&](const char *Name, qint64 Default) {
        return QDateTime::fromSecsSinceEpoch(c.GetUserValue(kUserKey, QString::fromLatin1(Name), Default)).date();
    };
    // A stored index outside the four ranges is pulled back to 0 or 3, so the box does not end up
    // without a choice.
    cbDatumRange->setCurrentIndex(qBound(0, c.GetUserValue(kUserKey, u"CASCHBOOKDATUM_RANGE"_s, qint32(0)), 3));
    cbDatumNebenkasseRange->setCurrentIndex(
        qBound(0, c.GetUserValue(kUserKey, u"NEBENKASSEDATUM_RANGE"_s, qint32(0)), 3));
    dtKassenbuchVon->setDate(date("CASHBOOK_FROM", monthStart));
    dtKassenbuchBis->setDate(date("CASHBOOK_TO", monthEnd));
    dtNebenkasseVon->setDate(date("NEBENKASSE_VON", monthStart));
    dtNebenkasseBis->setDate(date("NEBENKASSE_BIS", monthEnd));
    ConnectDateHandlers(true);

    // With "individuell" the stored dates apply as they are. The other ranges are worked out from
    // today: "aktueller Monat" stored in January shows February when the form is opened in
    // February, not the old dates.
    if (cbDatumRange->currentIndex() == 0) {
        CheckOpenBalance();
        OpenCashBook();
    } else {
        cbDatumRangeChange();
    }
    if (cbDatumNebenkasseRange->currentIndex() == 0)
        OpenSecondaryCashBook();
    else
        cbDatumNebenkasseRangeChange();
}

// ---- balances --------------------------------------------------------------------------------------------------

void TfrmManagerKassenbuch::UpdateBalances()
{
    if (!KIVOKasse)
        return;
    const bool bookPage = pBuchhaltung->currentWidget() == pKassenBuch;
    // The page decides which day the balance is for: the end of the period on the cash book page,
    // otherwise the booking date. Callers that switch the page therefore do so first and call this
    // afterwards.
    const QDate date = bookPage ? dtKassenbuchBis->date() : dtBuchungsdatum->date();
    // Set to 0 before the read, so that a failing query leaves no cash stock from an earlier day
    // behind. btnTransferClick passes this value to the booking.
    FBestandKasse = 0;
    KIVOKasse->GetBalance(FKassenKonto, FKassenNummer, QDateTime(date, QTime(0, 0)));
    FBestandKasse = KIVOKasse->BarBestand();
    FBestandNebenkasse = KIVOKasse->GetSaldoNebenkasse(FNebenkasseKto);
    // The headline shows the same text on both pages, with the till number, so it can be seen
    // which till is being booked.
    const QString head = u"Kasse "_s + QString::number(FKassenNummer) + u" - Kassenbestand: "_s + Money(FBestandKasse);
    pnlBook->SetHeadtext(head);
    pnlAccounting->SetHeadtext(head);
    lblBalance->setText(Money(KIVOKasse->Saldo()));
    lblCash->setText(Money(KIVOKasse->BarKasse()));
    lblCashCard->setText(Money(KIVOKasse->ECKarte()));
    lblCashBalance->setText(Money(FBestandKasse));
    lblEndSaldo->setText(u"Saldo "_s + dtBuchungsdatum->date().toString(u"dd.MM.yyyy"_s));
    lblSaldoNebenkasse->setText(Money(FBestandNebenkasse));
    lblBookBalance->setText(Money(KIVOKasse->Saldo()));
    lblBookCash->setText(Money(KIVOKasse->BarKasse()));
    lblBookCashBalance->setText(Money(FBestandKasse));
    lblNebenkasseGesamtBestand->setText(Money(FBestandNebenkasse));
}

void TfrmManagerKassenbuch::OpenCashBook()
{
    // the period's balances are sent ahead: the server sums them while the list is read, and they are taken after
    if (KIVOKasse)
        KIVOKasse->SendBalancePerDate(FKassenKonto, FKassenNummer, DayStart(dtKassenbuchVon->date()),
                                      QDateTime(dtKassenbuchBis->date(), QTime(23, 59, 59)), *FBalanceSession);
    // If the list fails, the balances already sent are dropped before the error goes on. Otherwise
    // their answer would stay pending although nobody collects it.
    try {
        TKIVOCashBooking(FDM, FKassenNummer, Accounts())
            .OpenCashBook(*qryCashBook, dtKassenbuchVon->date(), dtKassenbuchBis->date());
    } catch (...) {
        if (KIVOKasse)
            KIVOKasse->DropBalancePerDate();
        throw;
    }
    // Has to follow the list and uses the same account, till and period that were sent ahead. It
    // also refreshes the values the journal print uses.
    UpdatePeriodBalances();
    // Called directly as well, so the buttons are also right for a period without rows and do not
    // depend on a scroll event.
    qryCashBookAfterScroll();
}

void TfrmManagerKassenbuch::UpdatePeriodBalances()
{
    if (!KIVOKasse)
        return;
    // The period runs to the last second of the end day, matching the call in OpenCashBook.
    const QDateTime from = DayStart(dtKassenbuchVon->date());
    const QDateTime to(dtKassenbuchBis->date(), QTime(23, 59, 59));
    KIVOKasse->GetBalancePerDate(FKassenKonto, FKassenNummer, from, to);
    // FPeriodeText, both balances and FLastBookDate are kept for the print and are shared with
    // UpdateSecondaryBalances. Whoever comes back from the secondary cash book has to fill them
    // again, which btnKassenbuchClick does.
    FPeriodeText = KIVOKasse->GetPeriode(from, to);
    FStartBalance = KIVOKasse->StartSaldo();
    FEndBalance = KIVOKasse->EndSaldo();
    FLastBookDate = KIVOKasse->LastBookDate();
    lblStartDate->setText(from.date().toString(u"dd.MM.yyyy"_s));
    lblStartBalance->setText(Money(FStartBalance));
    lblEndDate->setText(to.date().toString(u"dd.MM.yyyy"_s));
    lblEndBalance->setText(Money(FEndBalance));
    lblEndSaldoBar->setText(Money(KIVOKasse->EndSaldoBar()));
}

bool TfrmManagerKassenbuch::CanCancelCurrent() const
{
    const db::Query &q = *qryCashBook;
    // Checked first, because the field reads below need an open list with a current row. The page
    // counts too: the list stays open behind the other pages.
    if (!q.Active() || q.IsEmpty() || pBuchhaltung->currentWidget() != pKassenBuch)
        return false;
    // With RKSV switched on or with DE as the fiscal country no row can be cancelled here,
    // whatever it contains.
    if ((FDM.frmSettings && FDM.frmSettings->UseRKSV()) || FDM.FiscalCountry() == u"DE")
        return false;
    // Three conditions on the row: no ZAHLBELEG, not cancelled yet and KA_ID equal to -1. A row
    // already cancelled thus cannot be cancelled a second time.
    return q.FieldByName(u"ZAHLBELEG"_s).AsString().isEmpty() && q.FieldByName(u"STORNO"_s).AsInteger() == 0 &&
           q.FieldByName(u"KA_ID"_s).AsInteger() == -1;
}

void TfrmManagerKassenbuch::SetCancelEnabled()
{
    btnCancelRecord->setEnabled(CanCancelCurrent());
    btnPrintJournal->setEnabled(pBuchhaltung->currentWidget() == pKassenBuch);
}

void TfrmManagerKassenbuch::qryCashBookAfterScroll()
{
    const db::Query &q = *qryCashBook;
    const bool rows = q.Active() && !q.IsEmpty();
    // Only manual bookings can be printed singly. rows stands first, so the field is not read on a
    // closed or empty list.
    btnPrint->setEnabled(rows && q.FieldByName(u"QUELLE"_s).AsInteger() == kqManuell &&
                         pBuchhaltung->currentWidget() == pKassenBuch);
    SetCancelEnabled();
}

void TfrmManagerKassenbuch::pBuchhaltungChange()
{
    // The cancel and journal buttons depend on the current page, so they are set on each change,
    // not just on the way to the count.
    SetCancelEnabled();
    if (pBuchhaltung->currentWidget() != pageNebenkasseKassensturz)
        return;
    // prepare the count of the secondary cash
    btnProtocol->setEnabled(true);
    // SaveSecondaryProtocol locks the keys, fields and button once a count is stored. Entering the
    // page starts a new count, so they are released here.
    for (QPushButton *k : Keys)
        k->setEnabled(true);
    for (QLineEdit *e : edCount) {
        // Blocked, because otherwise Calculate could run for each field that is set back. It runs
        // once at the end, after the booked balance has been loaded for the difference.
        const QSignalBlocker block(e);
        e->setEnabled(true);
        e->setText(u"0"_s);
    }
    btnPrint->setEnabled(false);
    edCount[0]->setFocus();
    edCount[0]->selectAll();
    LoadSecondaryBalance();
    Calculate();
}

// ---- periods ---------------------------------------------------------------------------------------------------

void TfrmManagerKassenbuch::ApplyRange(QComboBox *Range, QDateEdit *From, QDateEdit *To)
{
    const QDate today = QDate::currentDate();
    // The dates are set silently: their handlers would switch the range back to "individuell"
    // through FollowPicker and open the list for each date. The caller opens it once afterwards.
    const QSignalBlocker b1(From), b2(To);
    switch (Range->currentIndex()) {
    case 1:
        From->setDate(today);
        To->setDate(today);
        break;
    case 2:
        From->setDate(QDate(today.year(), today.month(), 1));
        // The end is the last day of the month and not today, so bookings dated later in the month
        // are included as well.
        To->setDate(QDate(today.year(), today.month(), 1).addMonths(1).addDays(-1));
        break;
    case 3:
        From->setDate(QDate(today.year(), 1, 1));
        To->setDate(QDate(today.year(), 12, 31));
        break;
    default:
        break;
    }
}

void TfrmManagerKassenbuch::cbDatumRangeChange()
{
    // "individuell" changes no date, so the list already shown still fits and is not read again.
    if (cbDatumRange->currentIndex() == 0)
        return;
    ApplyRange(cbDatumRange, dtKassenbuchVon, dtKassenbuchBis);
    // The opening balance belongs to the year of the start date, which the range may just have
    // changed, so its button is decided again.
    CheckOpenBalance();
    OpenCashBook();
}

void TfrmManagerKassenbuch::cbDatumNebenkasseRangeChange()
{
    if (cbDatumNebenkasseRange->currentIndex() == 0)
        return;
    ApplyRange(cbDatumNebenkasseRange, dtNebenkasseVon, dtNebenkasseBis);
    OpenSecondaryCashBook();
}

namespace {
// A picker changed by hand: the range choice goes back to "individuell" and the other picker follows.
void FollowPicker(QComboBox *Range, QDateEdit *Changed, QDateEdit *Other, bool ChangedIsFrom)
{
    {
        // Silent, as the range box would otherwise run its own handler in the middle of a date
        // change.
        const QSignalBlocker b(Range);
        Range->setCurrentIndex(0);
    }
    const QSignalBlocker b(Other);
    // Keeps the start from lying after the end by moving the other picker to the same day. With 1
    // to 31 March, a new start of 10 April also sets the end to 10 April; a new start of 15 March
    // leaves the end alone.
    if (ChangedIsFrom ? Changed->date() > Other->date() : Changed->date() < Other->date())
        Other->setDate(Changed->date());
}
} // namespace

void TfrmManagerKassenbuch::CashBookDateChange()
{
    FollowPicker(cbDatumRange, dtKassenbuchVon, dtKassenbuchBis, true);
    CheckOpenBalance();
    OpenCashBook();
}

void TfrmManagerKassenbuch::dtKassenbuchBisChange()
{
    // The arguments are swapped compared with the start date: now the end is the picker that was
    // changed, and the start is moved back only if it lies after it.
    FollowPicker(cbDatumRange, dtKassenbuchBis, dtKassenbuchVon, false);
    OpenCashBook();
}

void TfrmManagerKassenbuch::dtNebenkasseVonChange()
{
    FollowPicker(cbDatumNebenkasseRange, dtNebenkasseVon, dtNebenkasseBis, true);
    OpenSecondaryCashBook();
}

void TfrmManagerKassenbuch::dtNebenkasseBisChange()
{
    FollowPicker(cbDatumNebenkasseRange, dtNebenkasseBis, dtNebenkasseVon, false);
    OpenSecondaryCashBook();
}

// ---- the secondary cash book -----------------------------------------------------------------------------------

void TfrmManagerKassenbuch::OpenSecondaryCashBook()
{
    db::Query &q = *qryNebenkasse;
    q.Close();
    q.SQL().SetText(QString::fromLatin1(kSecondarySql));
    q.ParamByName(u"VDAT"_s).SetAsDateTime(DayStart(dtNebenkasseVon->date()));
    // Midnight of the day after the end, the open upper limit of kSecondarySql.
    q.ParamByName(u"BDAT"_s).SetAsDateTime(DayStart(dtNebenkasseBis->date().addDays(1)));
    q.Open();
    // The balances are only taken over while the page is shown, because they go into fields the
    // cash book shares. ResetInput opens this list behind the cash book page and must not
    // overwrite that page's values for the print.
    if (pBuchhaltung->currentWidget() == pageNebenkasse)
        UpdateSecondaryBalances();
}

void TfrmManagerKassenbuch::UpdateSecondaryBalances()
{
    if (!KIVOKasse)
        return;
    const QDateTime from = DayStart(dtNebenkasseVon->date());
    const QDateTime to(dtNebenkasseBis->date(), QTime(23, 59, 59));
    // Has to run before StartSaldo, EndSaldo and LastBookDate are read, since those return what
    // the last calculation left in KIVOKasse.
    KIVOKasse->GetSaldoNebenkasseNachDatum(from, to);
    FPeriodeText = KIVOKasse->GetPeriode(from, to);
    FStartBalance = KIVOKasse->StartSaldo();
    FEndBalance = KIVOKasse->EndSaldo();
    FLastBookDate = KIVOKasse->LastBookDate();
    lblNebenkasseStart->setText(from.date().toString(u"dd.MM.yyyy"_s));
    lblNebenkasseStartBestand->setText(Money(FStartBalance));
    lblNebenkasseEnd->setText(to.date().toString(u"dd.MM.yyyy"_s));
    lblNebenkasseEndBestand->setText(Money(FEndBalance));
    lblNebenkasseBestand->setText(Money(KIVOKasse->EndSaldoBar()));
}

void TfrmManagerKassenbuch::btnNebenkasseClick()
{
    ShowPage(pageNebenkasse);
    // Needed after the page change: the list may have been opened while the page was hidden, and
    // then OpenSecondaryCashBook skipped the balances.
    UpdateSecondaryBalances();
}

void TfrmManagerKassenbuch::btnKassenbuchClick()
{
    ShowPage(pKassenBuch);
    // Brings the cash book's balances and period text back into the shared fields. Without this a
    // journal printed next would carry the figures of the secondary cash.
    UpdatePeriodBalances();
}

void TfrmManagerKassenbuch::btnKassensturzNebenkasseClick()
{
    ShowPage(pageNebenkasseKassensturz);
}

void TfrmManagerKassenbuch::VEXAToolbutton3Click()
{
    ShowPage(pageNebenkasse);
}

void TfrmManagerKassenbuch::btnBookCancelClick()
{
    if (FHost)
        FHost->SetManagerStandardPage();
}

// ---- the secondary count ---------------------------------------------------------------------------------------

void TfrmManagerKassenbuch::LoadSecondaryBalance()
{
    // Kept in its own field for the whole count, so the difference shown and the balance stored in
    // the protocol rest on the same figure.
    FSaldoNebenkasse = KIVOKasse ? KIVOKasse->GetSaldoNebenkasse(FNebenkasseKto) : 0.0;
    lblKassenbestandNebenkasse->setText(Money(FSaldoNebenkasse));
}

void TfrmManagerKassenbuch::Calculate()
{
    // in cents, so the total is exact
    qint64 cents = 0;
    // An empty field counts as 0. Two 50-euro notes and three 20-cent coins give 2 * 5000 + 3 * 20
    // = 10060 cents, shown as 100.60.
    for (size_t i = 0; i < edCount.size(); ++i)
        cents += edCount[i]->text().toLongLong() * kFaceCents[i];
    FAmount = double(cents) / 100.0;
    // Counted minus booked, so missing money is negative: 149.50 counted against 150.00 booked
    // gives 14950 - 15000 = -50 cents, shown as -0.50 in red. Comparing whole cents avoids a red
    // zero caused by rounding in doubles.
    const qint64 difference = cents - Cents(FSaldoNebenkasse);
    FDifference = double(difference) / 100.0;
    total->setText(Money(FAmount));
    Difference->setText(Money(FDifference));
    Difference->setStyleSheet(difference != 0 ? u"color: red;"_s : QString());
}

void TfrmManagerKassenbuch::KeyClick(int Tag)
{
    // The target is the count field that has the focus. If the focus is elsewhere, the key is
    // ignored.
    auto *e = qobject_cast<QLineEdit *>(focusWidget());
    const auto at = std::find(edCount.begin(), edCount.end(), e);
    if (!e || at == edCount.end())
        return;
    if (Tag == 14) { // Enter: from the 1-cent field back to the 500-euro field
        const size_t i = size_t(at - edCount.begin());
        // The remainder leads from the last index back to the first: (14 + 1) % 15 = 0. The
        // content is selected so that the next digit replaces it.
        QLineEdit *next = edCount[(i + 1) % edCount.size()];
        next->setFocus();
        next->selectAll();
        return;
    }
    if (Tag == 13) {
        e->setText(u"0"_s);
        e->selectAll();
        return;
    }
    QString digits;
    if (Tag == 1)
        digits = u"0"_s;
    else if (Tag == 2)
        digits = u"00"_s;
    else if (Tag >= 4 && Tag <= 12)
        digits = QString::number(Tag - 3);
    else
        return; // the comma key does nothing
    // setText does not go through the validator, so the limit is checked here by hand.
    const auto *v = qobject_cast<const QIntValidator *>(e->validator());
    const qint64 max = v ? v->top() : 99999999;
    if (e->text().toLongLong() >= max)
        return;
    // A selection is replaced, otherwise the digits go to the end. With "0" selected the key 7
    // gives "7"; "5" without a selection and the key 00 gives "500".
    QString text = e->hasSelectedText() ? e->text().replace(e->selectionStart(), e->selectedText().size(), digits)
                                        : e->text() + digits;
    // a leading zero gives way to the digits typed
    while (text.size() > 1 && text.startsWith(u'0'))
        text.remove(0, 1);
    // Input that would go beyond the limit is dropped as a whole: 1234567 in the 500-euro field
    // plus a further 0 has eight digits, so the field keeps its old value.
    if (text.toLongLong() > max || text.size() > e->maxLength())
        return;
    e->setText(text);
    e->setCursorPosition(int(text.size()));
}

void TfrmManagerKassenbuch::btnProtocolClick()
{
    if (ShowMessageDialog(FDM.frmDialog, peQuestion,
                          u"Soll der Kassensturz protokolliert werden?\n\rDer Kassensturz wird in der Datenbank "
                          "gespeichert."_s,
                          pdYesNo) != prBtnOk)
        return;
    SaveSecondaryProtocol();
}

bool TfrmManagerKassenbuch::SaveSecondaryProtocol()
{
    // Locked before saving, so the amounts on screen stay those that were written and a second
    // click cannot store the count again. The lock stays until the page is entered anew, also
    // after an error.
    btnProtocol->setEnabled(false);
    for (QPushButton *k : Keys)
        k->setEnabled(false);
    for (QLineEdit *e : edCount)
        e->setEnabled(false);
    try {
        // Stores the booked and the counted amount, not the difference, which follows from the
        // two. A database error is shown and reported as false; other exceptions pass through.
        InsertCashCount(FDM, kSecondaryCashTill, FSaldoNebenkasse, FAmount);
    } catch (const db::DbError &e) {
        ShowError(u"Protokoll konnte nicht gespeichert werden!\r"_s + e.message());
        return false;
    }
    return true;
}

// ---- opening balance -------------------------------------------------------------------------------------------

void TfrmManagerKassenbuch::CheckOpenBalance()
{
    const qint32 year = dtKassenbuchVon->date().year();
    // The conditions are joined so that the database is asked for an existing opening balance only
    // when the others hold. An opening balance can thus be entered once per year, outside DE, with
    // the right to do so and not for a period ending in a future year.
    const bool enabled = FDM.FiscalCountry() != u"DE" &&
                         dtKassenbuchBis->date().year() <= QDate::currentDate().year() &&
                         FDM.Clients->CanInsert(kCashOfficeModul, 0) &&
                         !TKIVOCashBooking(FDM, FKassenNummer, Accounts()).HasOpeningBalance(year);
    btnOpenBalance->setEnabled(enabled);
}

void TfrmManagerKassenbuch::btnOpenBalanceClick()
{
    const qint32 year = dtKassenbuchVon->date().year();
    TKIVOCashBooking booking(FDM, FKassenNummer, Accounts());
    // The balance of the year before is offered in the dialog: for a period starting in 2024 it is
    // that of 2023. What gets booked is the amount in the dialog, which may differ.
    const double last = booking.YearBalance(year - 1);
    TfrmAnfangsbestand dialog(FDM.frmDialog, this);
    dialog.Fill(year, last, Currency());
    // ExecOpenBalance, when set, takes the place of the modal dialog and has to return the same
    // result codes.
    const int result = ExecOpenBalance ? ExecOpenBalance(dialog) : dialog.exec();
    if (result != TfrmAnfangsbestand::mrOk)
        return;
    const TCashBookResult r =
        booking.BookOpeningBalance(year, dialog.edAnfangsbestand->FloatValue(), dialog.BuchText->text());
    if (!r.Booked)
        ShowError(r.Message);
    // Runs after a refusal as well, so the button and figures show what is really stored, for
    // example when the year has an opening balance by now.
    CheckOpenBalance();
    UpdateBalances();
    OpenCashBook();
}

// ---- cancellation ----------------------------------------------------------------------------------------------

void TfrmManagerKassenbuch::btnCancelRecordClick()
{
    // Checks the right and the row itself again and does not rely on the button's state, which was
    // set at the last scroll or page change.
    if (!FDM.Clients->CanInsert(kCashOfficeModul, 0) || !CanCancelCurrent())
        return;
    if (ShowMessageDialog(FDM.frmDialog, peQuestion, u"Wollen Sie die Kassenbuchung wirklich stornieren?"_s, pdYesNo) !=
        prBtnOk)
        return;
    QString reason;
    // Repeats until a reason with at least one visible character is given; blanks alone lead back
    // to the question, with the last input still in the field. Cancelling the dialog ends the
    // whole operation without a change.
    do {
        bool ok;
        if (AskCancelReason) {
            ok = AskCancelReason(reason);
        } else {
            TfrmInputDialog input(this);
            input.SetEditText(reason);
            input.SetUseTouchscreen(false);
            input.SetHeadText(u"Stornierungsgrund"_s);
            input.SetLabelText(u"Geben Sie den Stornierungsgrund an:"_s);
            input.SetDialogTyp(piCaption);
            ok = input.exec() == QDialog::Accepted;
            reason = input.EditText();
        }
        if (!ok)
            return;
    } while (reason.trimmed().isEmpty());
    // Remembered before the list is opened again, as the current row is lost by that. Locate at
    // the end uses it to return to the cancelled booking.
    const qint32 recId = qryCashBook->FieldByName(u"REC_ID"_s).AsInteger();
    const TCashBookResult r = TKIVOCashBooking(FDM, FKassenNummer, Accounts()).Cancel(recId, reason);
    if (!r.Booked)
        ShowError(r.Message);
    UpdateBalances();
    CheckOpenBalance();
    OpenCashBook();
    qryCashBook->Locate(u"REC_ID"_s, recId);
}

// ---- prints ----------------------------------------------------------------------------------------------------

void TfrmManagerKassenbuch::btnPrintClick()
{
    if (!qryCashBook->Active() || qryCashBook->IsEmpty())
        return;
    FUseAccountingBook = false;
    // PrintBooking and CreatePrintText work with this number and not with the list's cursor, so a
    // booking just made can be printed through the same path.
    FRecordId = qryCashBook->FieldByName(u"REC_ID"_s).AsInteger();
    PrintBooking();
}

void TfrmManagerKassenbuch::btnPrintJournalClick()
{
    FUseAccountingBook = true;
    PrintBooking();
}

void TfrmManagerKassenbuch::PrintBooking()
{
    // Cleared so that no text from an earlier print is sent. It stays empty without a receipt
    // printer, and the host then gets an empty template.
    FTemplate.clear();
    if (FDM.frmSettings && FDM.frmSettings->Controls.cbUseReceiptPrinter)
        CreatePrintText();
    if (!FHost)
        return;
    // The journal gets the period, balances and last booking date left by the last balance update,
    // while a single booking is identified by its row number only.
    if (FUseAccountingBook)
        FHost->PrintCashBook(dtKassenbuchVon->date(), dtKassenbuchBis->date(), FLastBookDate.date(), FStartBalance,
                             FEndBalance, FPeriodeText, ptAccountingBook, FTemplate);
    else
        FHost->PrintProtocol(FRecordId, ptAccounting, FTemplate);
}

namespace {
QString TillLayout(TDM1 &DM, TTemplateMemo Memo, const char *BuiltIn)
{
    // An empty layout in the settings counts as not set, so the built-in text is used and there is
    // something to print in any case.
    const QString layout = DM.frmSettings ? DM.frmSettings->Controls.Memo(Memo) : QString();
    return layout.isEmpty() ? QString::fromUtf8(BuiltIn) : layout;
}
} // namespace

void TfrmManagerKassenbuch::CreatePrintText()
{
    // Reports a layout that does not fit its arguments, for instance with %d on a text. The print
    // is not stopped by this; each caller puts a substitute in place of the failed text.
    const auto layoutError = [this](const char *What, const rtl::EConvertError &e) {
        const QString text =
            u"Fehler bei der Zuordnung des "_s + QString::fromUtf8(What) + u" \r\n"_s + kLayoutError + e.message();
        if (FDM.MessageBoxes)
            FDM.MessageBoxes->ErrorBox(text);
    };
    const QString dd = u"dd.mm.yyyy"_s;
    if (FUseAccountingBook) {
        const QString book = TillLayout(FDM, TTemplateMemo::memoAccountingBook, kBookLayout);
        const QString position = TillLayout(FDM, TTemplateMemo::memoAccountingPosition, kPositionLayout);
        try {
            // Argument 6, the last booking date, is not used by the built-in layout but is open to
            // a layout from the settings.
            FTemplate = rtl::Format(book, {FKassenNummer, FPeriodeText,
                                           rtl::FormatDateTime(dd, DayStart(dtKassenbuchVon->date())), FStartBalance,
                                           rtl::FormatDateTime(dd, DayStart(dtKassenbuchBis->date())), FEndBalance,
                                           rtl::FormatDateTime(dd, FLastBookDate)});
        } catch (const rtl::EConvertError &e) {
            layoutError("Kassenbuch-Bon-Layouts", e);
            // The unformatted layout still contains the position marker, so the bookings get
            // printed even when the head could not be filled.
            FTemplate = book;
        }
        db::Query &q = *FQuery;
        q.Close();
        q.SQL().SetText(QString::fromLatin1(kPositionsSql));
        q.ParamByName(u"ID"_s).SetAsInteger(FKassenNummer);
        q.ParamByName(u"KTO"_s).SetAsInteger(FKassenKonto);
        q.ParamByName(u"VDAT"_s).SetAsDateTime(DayStart(dtKassenbuchVon->date()));
        q.ParamByName(u"BDAT"_s).SetAsDateTime(DayStart(dtKassenbuchBis->date().addDays(1)));
        q.Open();
        QStringList positions;
        for (q.First(); !q.Eof(); q.Next()) {
            const auto f = [&q](const char *Name) -> const db::Field & {
                return q.FieldByName(QString::fromLatin1(Name));
            };
            try {
                positions << rtl::Format(
                    position, {rtl::FormatDateTime(dd, f("DATUM").AsDateTime()), f("KASSEN_ID").AsInteger(),
                               f("BETRAG").AsFloat(), SourceText(f("QUELLE").AsInteger()), f("VERW_ZWECK").AsString(),
                               f("BELEGNUM").AsString(), f("FIBU_GEGENKTO").AsInteger(), f("SKONTO_PROZ").AsFloat(),
                               f("SKONTO_BETRAG").AsFloat(),
                               f("STORNO").AsInteger() != 0 ? u"-storniert-"_s : QString(), f("STORNOGRUND").AsString(),
                               rtl::FormatDateTime(dd, f("ERSTELLT_AM").AsDateTime()), f("ERSTELLT_NAME").AsString()});
            } catch (const rtl::EConvertError &e) {
                layoutError("Kassenbuch-Positionen-Bon-Layouts", e);
                // An empty entry takes the place of the failed position, and the loop goes on with
                // the next row.
                positions << QString();
            }
        }
        q.Close();
        // Inserted after formatting, so a percent sign in a booking text is not taken for a
        // placeholder. Without bookings the marker is replaced by nothing.
        FTemplate.replace(u"@KASSENBUCHPOSITION@"_s, positions.join(u"\r\n\r\n"_s));
        return;
    }
    db::Query &q = *FQuery;
    q.Close();
    q.SQL().SetText(QString::fromLatin1(kBookingSql));
    q.ParamByName(u"ID"_s).SetAsInteger(FRecordId);
    q.Open();
    // If the row is not found, the template stays empty as PrintBooking set it, and the host is
    // still called.
    if (q.RecordCount() != 1) {
        q.Close();
        return;
    }
    const QString layout = TillLayout(FDM, TTemplateMemo::memoProtocolAccounting, kBookingLayout);
    const QString belegnum = q.FieldByName(u"BELEGNUM"_s).AsString();
    // The entered receipt number is printed when there is one and the fiscal country is not DE; in
    // the other cases it is the running number.
    const QString number =
        !belegnum.isEmpty() && FDM.FiscalCountry() != u"DE" ? belegnum : q.FieldByName(u"LFD_NUMMMER"_s).AsString();
    try {
        FTemplate =
            rtl::Format(layout, {number, q.FieldByName(u"BETRAG"_s).AsFloat(),
                                 rtl::FormatDateTime(dd, q.FieldByName(u"DATUM"_s).AsDateTime()),
                                 q.FieldByName(u"FIBU_GEGENKTO"_s).AsInteger(), QString(),
                                 q.FieldByName(u"VERW_ZWECK"_s).AsString(), q.FieldByName(u"KASSEN_ID"_s).AsInteger(),
                                 q.FieldByName(u"ERSTELLT_NAME"_s).AsString()});
    } catch (const rtl::EConvertError &e) {
        layoutError("Bon-Layouts", e);
        FTemplate = layout;
    }
    q.Close();
}

// ---- the booking page ------------------------------------------------------------------------------------------

void TfrmManagerKassenbuch::SetBookDateLimits()
{
    db::Query &q = *FQuery;
    // The first day with open documents is the earliest day allowed. Only when there is none does
    // the date of the last closing take over, and without either the limit is 1900.
    QDate earliest = ReadOpenDocuments(FDM, FKassenNummer).FirstDay.date();
    if (!earliest.isValid()) {
        q.Close();
        q.SQL().SetText(QString::fromLatin1(kLastClosingSql));
        q.ParamByName(u"ID"_s).SetAsInteger(FKassenNummer);
        q.Open();
        if (!q.IsEmpty() && !q.FieldByName(u"DATUM"_s).IsNull())
            earliest = q.FieldByName(u"DATUM"_s).AsDateTime().date();
    }
    q.Close();
    // The closing may set its own latest day. 30 December 1899 is the zero of Delphi dates and
    // counts as not set, in which case today applies.
    const QDate latest = FCallFromReport && FMaxBookDate.isValid() && FMaxBookDate > QDate(1899, 12, 30)
                             ? FMaxBookDate
                             : QDate::currentDate();
    const QSignalBlocker block(dtBuchungsdatum);
    // qMin keeps the range from being turned round: if the earliest day is 8 March but the closing
    // allows bookings up to 5 March, both limits become 5 March. Blocked because narrowing the
    // range may change the date itself.
    dtBuchungsdatum->setDateRange(earliest.isValid() ? qMin(earliest, latest) : QDate(1900, 1, 1), latest);
}

void TfrmManagerKassenbuch::LoadBankAccounts()
{
    const QSignalBlocker block(cbAccount);
    cbAccount->clear();
    db::Query &q = *FQueryAccount;
    q.Close();
    q.SQL().SetText(QString::fromLatin1(kBankAccountsSql));
    q.ParamByName(u"KR"_s).SetAsString(FKontenrahmen);
    q.Open();
    for (q.First(); !q.Eof(); q.Next())
        cbAccount->addItem(q.FieldByName(u"KONTONAME"_s).AsString(), q.FieldByName(u"KONTO"_s).AsInteger());
    q.Close();
    // A combo box selects its first entry by itself when it is filled. -1 undoes that, so no bank
    // account seems chosen before the kind of booking asks for one.
    cbAccount->setCurrentIndex(-1);
}

void TfrmManagerKassenbuch::LoadVatRates()
{
    const QSignalBlocker block(cbMwSt);
    cbMwSt->clear();
    // The order of the table is kept, because CurrentEntry passes the row index on as the VAT
    // code. Sorting or skipping a rate would shift the codes.
    for (const double rate : FDM.Clients->Settings.VatTable)
        cbMwSt->addItem(rtl::FormatFloat(u"0.00 %"_s, rate));
    cbMwSt->setCurrentIndex(-1);
}

void TfrmManagerKassenbuch::btnAccountingClick()
{
    {
        const QSignalBlocker b1(edKonto), b2(edBetrag), b3(dtBuchungsdatum), b4(cbEntryType);
        edKonto->setValue(0);
        edRecordNumber->clear();
        edBetrag->SetFloatValue(0);
        dtBuchungsdatum->setDate(QDate::currentDate());
        cbEntryType->setCurrentIndex(0);
    }
    // The page comes before the balances, since UpdateBalances uses the booking date only when the
    // cash book is no longer the current page.
    ShowPage(pManuelleBuchung);
    UpdateBalances();
    cbEntryTypeChange();
}

void TfrmManagerKassenbuch::cbEntryTypeChange()
{
    // Without a selection the index is -1; it is raised to 0 so that the switch gets a valid kind.
    const auto kind = TKassenbuchArt(qMax(0, cbEntryType->currentIndex()));
    {
        const QSignalBlocker b1(edKonto), b2(cbAccount), b3(cbMwSt), b4(dtBuchungsdatum);
        // Everything goes back to the basic state first, then the kind changes what it needs. That
        // way no lock or account is left over from the kind chosen before.
        cbAccount->setEnabled(false);
        cbAccount->setCurrentIndex(-1);
        edKonto->setValue(0);
        edKonto->setEnabled(true);
        dtBuchungsdatum->setEnabled(FDM.FiscalCountry() != u"DE");
        cbMwSt->setCurrentIndex(-1);
        cbMwSt->setEnabled(false);
        // Replaces whatever text is in the field, also one typed by the user. The kinds up to
        // kaPrivateinlage get " BAR" added, the transfers do not.
        memoEntryText->setPlainText(TKIVOCashBooking::KindText(kind) +
                                    (kind <= kaPrivateinlage ? u" BAR"_s : QString()));
        switch (kind) {
        case kaEntnahme:
        case kaEinlage:
            // VAT can be chosen for these two kinds only. For the others the box stays locked at
            // -1, which is passed on as no rate.
            cbMwSt->setEnabled(true);
            break;
        case kaPrivatentnahme:
            edKonto->setValue(FPrivatentnahmeKto);
            edKonto->setEnabled(false);
            break;
        case kaPrivateinlage:
            edKonto->setValue(FPrivateinlageKto);
            edKonto->setEnabled(false);
            break;
        case kaKasseBank:
            // The first bank account of the chart is preset and can be changed through the list.
            // If there is none, the account from the settings is used and the list stays locked.
            if (cbAccount->count() > 0) {
                cbAccount->setEnabled(true);
                cbAccount->setCurrentIndex(0);
                edKonto->setValue(cbAccount->currentData().toInt());
            } else {
                edKonto->setValue(FBankKonto);
            }
            break;
        case kaBankKasse:
            edKonto->setValue(FKassenKonto);
            break;
        case kaKasseNebenkasse:
            edKonto->setValue(FNebenkasseKto);
            edKonto->setEnabled(false);
            // A transfer between the two cash registers keeps the date that is set, as the field
            // is locked. For that reason edKontoChange does not check the date for these kinds.
            dtBuchungsdatum->setEnabled(false);
            break;
        case kaNebenkasseKasse:
            edKonto->setValue(FKassenKonto);
            edKonto->setEnabled(false);
            dtBuchungsdatum->setEnabled(false);
            break;
        }
    }
    // Makes up for the blocked signals: balances and booking button are brought up to date once,
    // with the finished values.
    edKontoChange();
}

void TfrmManagerKassenbuch::cbAccountChange()
{
    // Setting a different number triggers edKontoChange through valueChanged, so no further call
    // is needed here.
    if (cbAccount->currentIndex() >= 0)
        edKonto->setValue(cbAccount->currentData().toInt());
}

void TfrmManagerKassenbuch::edKontoChange()
{
    // The cash stock depends on the booking date, so it is read again with each change and is
    // current when btnTransferClick hands it to the booking.
    UpdateBalances();
    const qint32 kind = cbEntryType->currentIndex();
    // Judged in whole cents: 0.004 rounds to 0 and leaves the button off, 0.01 is enough. Negative
    // amounts also count as an amount here.
    const bool amount = Cents(edBetrag->FloatValue()) != 0;
    if (kind == kaKasseNebenkasse || kind == kaNebenkasseKasse)
        btnTransfer->setEnabled(edKonto->value() != 0 && amount);
    else
        btnTransfer->setEnabled(kind >= 0 && edKonto->value() != 0 && amount &&
                                dtBuchungsdatum->date() > QDate(1899, 12, 30));
}

void TfrmManagerKassenbuch::edRecordNumberChange()
{
    FAccountNumber = edRecordNumber->text();
    // During a closing the number is passed on while it is being typed, so the closing has it
    // before the booking is made.
    if (FCallFromReport && ClosingHost)
        ClosingHost->SetAccountNumber(FAccountNumber);
}

TCashBookEntry TfrmManagerKassenbuch::CurrentEntry() const
{
    TCashBookEntry e;
    e.Kind = TKassenbuchArt(cbEntryType->currentIndex());
    e.CounterAccount = edKonto->value();
    e.RecordNumber = edRecordNumber->text();
    e.Amount = edBetrag->FloatValue();
    e.BookDate = DayStart(dtBuchungsdatum->date());
    e.Text = memoEntryText->toPlainText();
    // The index into the VAT table, or -1 when no rate was chosen.
    e.VatCode = cbMwSt->currentIndex();
    return e;
}

void TfrmManagerKassenbuch::btnTransferClick()
{
    if (!btnTransfer->isEnabled())
        return;
    if (memoEntryText->toPlainText().isEmpty() &&
        ShowMessageDialog(FDM.frmDialog, peWarning,
                          u"Es wurde kein Buchungstext angegeben!<br>Buchung trozdem durchführen?"_s,
                          pdYesNo) != prBtnOk)
        return;
    FIsTransfer = true;
    // The input is copied before booking, because ResetInput below clears the fields.
    const TCashBookEntry entry = CurrentEntry();
    TKIVOCashBooking booking(FDM, FKassenNummer, Accounts());
    const TCashBookResult r = booking.Book(entry, FBestandKasse);
    // A refused booking leaves the input as it is, so it can be corrected and sent again.
    if (!r.Booked) {
        ShowError(r.Message);
        return;
    }
    // A message together with Booked is a warning about something after the commit, so it must not
    // lead to the booking being entered a second time.
    UpdateBalances();
    // committed: the booking is done, whatever the TSE then reported
    if (!r.Message.isEmpty())
        ShowMessageDialog(FDM.frmDialog, peWarning, r.Message);
    // The message with the amount appears only when nothing is printed; otherwise the receipt
    // takes its place.
    const bool print = FDM.frmSettings && FDM.frmSettings->Controls.cbPrintAccounting;
    if (!print)
        ShowMessageDialog(FDM.frmDialog, peInfo,
                          u"Buchung über "_s + rtl::FloatToStrF(r.SignedAmount, rtl::TFloatFormat::ffFixed, 18, 2) +
                              u' ' + Currency() + u" durchgeführt."_s);
    ResetInput();
    if (print) {
        // The row number comes from the result and not from the list, since ResetInput has opened
        // the list again and its cursor may stand on another booking.
        FRecordId = r.CashRowId;
        FUseAccountingBook = false;
        PrintBooking();
    }
    FAccountNumber.clear();
    if (FCallFromReport) {
        if (ClosingHost) {
            // The row and the signed amount are handed over first, as ProtocolReport is the step
            // that lets the closing go on and should find them already set.
            ClosingHost->SetAccountNumber(QString());
            ClosingHost->SetTransferId(r.CashRowId);
            ClosingHost->SetTransferBalance(r.SignedAmount);
            ClosingHost->ProtocolReport();
        }
    } else {
        // Page first, then balances, so that these are read for the end of the period and no
        // longer for the booking date.
        ShowPage(pKassenBuch);
        UpdateBalances();
    }
}

void TfrmManagerKassenbuch::btnCancelClick()
{
    ShowPage(pKassenBuch);
    UpdateBalances();
}

void TfrmManagerKassenbuch::btnPrevClick()
{
    // The question appears when no booking was sent since the form was activated. Anything but Yes
    // keeps the user on the booking page.
    if (!FIsTransfer &&
        ShowMessageDialog(FDM.frmDialog, peWarning,
                          u"Es wurde noch keine korigierende Buchung vorgenommen!\n\rWollen Sie wirklich abbrechen?"_s,
                          pdYesNo) != prBtnOk)
        return;
    if (ClosingHost)
        ClosingHost->ProtocolReport();
}

// Enter in an input control moves to the next one (the key is consumed).
void TfrmManagerKassenbuch::MatchKeyPress(QWidget *Control)
{
    // The chain follows the rows of the page from top to bottom and ends at the booking text. For
    // a control without a successor, such as cbMwSt, nothing moves.
    QWidget *next = nullptr;
    if (Control == cbEntryType)
        next = edKonto;
    else if (Control == edKonto)
        next = cbAccount->isEnabled() ? static_cast<QWidget *>(cbAccount) : edRecordNumber;
    else if (Control == cbAccount)
        next = edRecordNumber;
    else if (Control == edRecordNumber)
        next = edBetrag;
    else if (Control == edBetrag)
        next = dtBuchungsdatum;
    else if (Control == dtBuchungsdatum)
        next = memoEntryText;
    if (next)
        next->setFocus();
}

bool TfrmManagerKassenbuch::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            auto *w = qobject_cast<QWidget *>(Watched);
            const auto count = std::find(edCount.begin(), edCount.end(), w);
            // In a count field Enter does the same as the Enter key on the screen, so both go
            // through KeyClick and move on in the same order.
            if (count != edCount.end()) {
                KeyClick(14);
                return true;
            }
            if (w == memoEntryText)
                return false; // the booking text takes line breaks
            MatchKeyPress(w);
            // Consumed even when there is no next control, so Enter does not reach the control
            // itself or a default button.
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

} // namespace kivo
