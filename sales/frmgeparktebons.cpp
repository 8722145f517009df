// The parked receipts: views, take-over, abort, draft print and the moving of single lines.
#include "sales/frmgeparktebons.h"

#include "core/dm1.h"
#include "core/forms/frmlogin.h"
#include "core/kivoclients.h"
#include "core/texts/translatetext.h"
#include "core/tillsettings.h"
#include "fiscal/kivokasse.h"
#include "platform/db/dberror.h"
#include "sales/dialogrun.h"
#include "sales/frmmain.h"
#include "sales/parkedreceipts.h"
#include "sales/saleslog.h"
#include "ui/dbkivogrid.h"
#include "ui/tools/kivo_tools.h"
#include "ui/vexacolor.h"
#include "ui/vexagroupbox.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {

// %1 takes the conditions and %2 the order, both built in OpenReceipts. IFNULL is needed because
// CONCAT gives NULL as soon as one part is NULL, so a customer with only KUN_NAME1 would show no
// name at all. TRIM cuts the outer blanks only: parts A, NULL, B give A and B with two blanks
// between them.
const char *const kReceiptsSql =
    "SELECT REC_ID, RDATUM, PROJEKT, ERST_NAME, TRIM(CONCAT(IFNULL(KUN_NAME1,''),' ',IFNULL(KUN_NAME2,''),' ',"
    "IFNULL(KUN_NAME3,''))) AS KUN_NAME, KUN_NUM, KUN_ORT, BRUTTO_FLAG, KASSEN_ID, ADDR_ID, MWST_FREI_FLAG "
    "FROM JOURNAL WHERE %1 ORDER BY %2";
// JOURNAL_SRC is read along with the shown data because the colouring of grdItems and the first
// check in SelectPosition depend on it. %1 is the sort column, with DESC if wanted.
const char *const kItemsSql = "SELECT REC_ID, ARTIKEL_ID, JOURNAL_ID, JOURNAL_SRC, MENGE, BEZEICHNUNG, GPREIS FROM "
                              "JOURNALPOS WHERE JOURNAL_ID=:JOURNAL_ID AND TOP_POS_ID=-1 ORDER BY %1";
// Read again for one line just before it is chosen, since the list on screen may be older than the
// data.
const char *const kLineStateSql = "SELECT JOURNAL_ID, JOURNAL_SRC FROM JOURNALPOS WHERE REC_ID=:REC_ID";
// Ordered by POSITION, so the tax check in btnApplyClick names the first failing line in receipt
// order.
const char *const kLineCodesSql = "SELECT BEZEICHNUNG, STEUER_CODE FROM JOURNALPOS WHERE JOURNAL_ID=:JOURNAL_ID "
                                  "AND TOP_POS_ID=-1 ORDER BY POSITION";

const QString kNoLongerValid =
    QString::fromUtf8("Der Datensatz wurde zwischenzeitlich abgeschlossen und ist nicht mehr gültig!");
const QString kLineTaken =
    QString::fromUtf8("Die Position ist bereits übernommen und kann nicht nochmals übernommen werrden!");

// Minimum height of the receipt list while no lines are chosen. With the selection open it drops
// to 315 - 160 = 155, so the two together still need 315.
constexpr int kReceiptsHeight = 315;
constexpr int kSelectionHeight = 160;

} // namespace

// Builds the widgets and wires the events but reads no receipts; FormShow does that at each
// opening. The receipt and item queries run on the data module's connection, while the list of
// chosen lines is a data set in memory with its own field definitions, which FormShow creates
// empty.
TfrmGeparkteBons::TfrmGeparkteBons(TDM1 &DataModule, TfrmMain &Main, QWidget *Parent)
    : QDialog(Parent), DM(DataModule), FMain(Main)
{
    setObjectName(u"frmGeparkteBons"_s);
    qryJournal.SetConnection(&DM.Connection);
    qryItems.SetConnection(&DM.Connection);
    qrySelectetItems.AddFieldDef(u"MENGE"_s, db::FieldType::Float);
    qrySelectetItems.AddFieldDef(u"BEZEICHNUNG"_s, db::FieldType::String, 250);
    qrySelectetItems.AddFieldDef(u"GPREIS"_s, db::FieldType::Float);
    qrySelectetItems.AddFieldDef(u"REC_ID"_s, db::FieldType::Integer);
    qrySelectetItems.AddFieldDef(u"JOURNAL_ID"_s, db::FieldType::Integer);

    auto *outer = new QVBoxLayout(this);
    lblHead = new QLabel(u"Geparkte Bons"_s, this);
    QFont bold = lblHead->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    lblHead->setFont(bold);
    outer->addWidget(lblHead);

    auto *body = new QHBoxLayout;
    auto *lists = new QVBoxLayout;
    grpReceipts = new TVEXAGroupBox(u"Bons"_s, this);
    auto *receiptsBox = new QVBoxLayout(grpReceipts);
    receiptsBox->setContentsMargins(4, 4, 4, 4);
    grdReceipts = new TDBKIVOGrid(grpReceipts);
    grdReceipts->setObjectName(u"grdReceipts"_s);
    grdReceipts->AddColumn(u"RDATUM"_s, u"Datum"_s, 150);
    grdReceipts->AddColumn(u"ERST_NAME"_s, u"Ersteller"_s, 110);
    grdReceipts->AddColumn(u"KASSEN_ID"_s, u"Kasse"_s, 50);
    grdReceipts->AddColumn(u"KUN_NAME"_s, u"Kunde"_s, 180);
    grdReceipts->AddColumn(u"KUN_NUM"_s, u"Kundennummer"_s, 100);
    grdReceipts->AddColumn(u"KUN_ORT"_s, u"Kundenort"_s, 110);
    grdReceipts->AddColumn(u"PROJEKT"_s, u"Projekt/Info"_s, 150);
    grdReceipts->SetDataSource(&qryJournal);
    receiptsBox->addWidget(grdReceipts);
    lists->addWidget(grpReceipts, 1);

    grpItems = new TVEXAGroupBox(u"Details"_s, this);
    auto *itemsBox = new QVBoxLayout(grpItems);
    itemsBox->setContentsMargins(4, 4, 4, 4);
    grdItems = new TDBKIVOGrid(grpItems);
    grdItems->setObjectName(u"grdItems"_s);
    grdItems->AddColumn(u"MENGE"_s, u"Menge"_s, 70);
    grdItems->AddColumn(u"BEZEICHNUNG"_s, u"Artikelbezeichnung"_s, 330);
    grdItems->AddColumn(u"GPREIS"_s, u"G-Preis"_s, 100);
    grdItems->AddColumn(u"JOURNAL_SRC"_s, u"JID"_s, 50);
    for (int c : {1, 3})
        grdItems->SetColumnAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    grdItems->SetDataSource(&qryItems);
    // a line chosen for moving (here or at another till) is silver and struck out
    grdItems->OnGetCellColor = [this](int, int row, TDBKIVOCellStyle &style) {
        // The value comes from the grid's JOURNAL_SRC column, which FormShow hides but does not
        // remove. Taking the column out would leave this test without its source.
        if (grdItems->GetValue(u"JOURNAL_SRC"_s, row, -1) > 0) {
            style.FontColor = QColor(0xC0, 0xC0, 0xC0);
            style.StrikeOut = true;
        }
    };
    itemsBox->addWidget(grdItems);
    lists->addWidget(grpItems, 1);

    grpSelected = new TVEXAGroupBox(u"Zu übernehmende Positionen"_s, this);
    grpSelected->setObjectName(u"grpSelected"_s);
    auto *selectedBox = new QVBoxLayout(grpSelected);
    selectedBox->setContentsMargins(4, 4, 4, 4);
    lblSelectetPosition = new QLabel(u"Kunde:"_s, grpSelected);
    lblSelectetPosition->setObjectName(u"lblSelectetPosition"_s);
    selectedBox->addWidget(lblSelectetPosition);
    grdSelected = new TDBKIVOGrid(grpSelected);
    grdSelected->setObjectName(u"grdSelected"_s);
    grdSelected->AddColumn(u"MENGE"_s, u"Menge"_s, 70);
    grdSelected->AddColumn(u"BEZEICHNUNG"_s, u"Artikelbezeichnung"_s, 330);
    grdSelected->AddColumn(u"GPREIS"_s, u"G-Preis"_s, 100);
    for (int c : {1, 3})
        grdSelected->SetColumnAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    grdSelected->SetDataSource(&qrySelectetItems);
    selectedBox->addWidget(grdSelected);
    lists->addWidget(grpSelected);
    body->addLayout(lists, 1);

    auto *buttons = new QVBoxLayout;
    btnAllReceipts = new QPushButton(u"Alle Bons zeigen"_s, this);
    btnAllReceipts->setToolTip(u"F10"_s);
    btnPrintDraft = new QPushButton(u"Vorschau drucken"_s, this);
    btnSplit = new QPushButton(u"Pos. splitten"_s, this);
    btnPosApply = new QPushButton(u"Pos. übernehmen"_s, this);
    btnPosApply->setToolTip(u"F11"_s);
    btnApply = new QPushButton(u"Bon übernehmen"_s, this);
    btnApply->setToolTip(u"F12"_s);
    btnDelete = new QPushButton(u"Belegabbruch"_s, this);
    btnDelete->setToolTip(u"F2"_s);
    btnClose = new QPushButton(u"Schließen"_s, this);
    btnClose->setToolTip(u"Esc"_s);
    for (QPushButton *b : {btnAllReceipts, btnPrintDraft, btnSplit, btnPosApply, btnApply, btnDelete}) {
        // In a QDialog push buttons are auto-default, so without this Enter could trigger one of
        // them, for instance the abort.
        b->setAutoDefault(false);
        b->setMinimumSize(150, 44);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    btnClose->setAutoDefault(false);
    btnClose->setMinimumSize(150, 44);
    buttons->addWidget(btnClose);
    body->addLayout(buttons);
    outer->addLayout(body, 1);

    connect(btnAllReceipts, &QPushButton::clicked, this, [this] { btnAllReceiptsClick(); });
    connect(btnPrintDraft, &QPushButton::clicked, this, [this] { btnPrintDraftClick(); });
    connect(btnSplit, &QPushButton::clicked, this, [this] { btnSplitClick(); });
    connect(btnPosApply, &QPushButton::clicked, this, [this] { btnPosApplyClick(); });
    connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(grdItems, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &) { SelectPosition(); });
    connect(grdSelected, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &) { UnselectPosition(); });
    // A plain click decides what btnSplit does next: a click in the items makes it choose a line,
    // a click in the chosen lines makes it give one back. A double click does the matching step at
    // once.
    connect(grdItems, &QAbstractItemView::clicked, this, [this](const QModelIndex &) { SetSplitMode(smChoose); });
    connect(grdSelected, &QAbstractItemView::clicked, this, [this](const QModelIndex &) { SetSplitMode(smGiveBack); });
    // Scrolling and opening both lead to ReceiptChanged, so the lines and the buttons follow the
    // current receipt. Code that reopens qryJournal therefore need not load the items itself.
    qryJournal.AfterScroll = [this](db::DataSet &) { ReceiptChanged(); };
    qryJournal.AfterOpen = [this](db::DataSet &) { ReceiptChanged(); };
    qryItems.AfterOpen = [this](db::DataSet &d) {
        // Set at each open, as OpenItems closes and reopens the query with every change of
        // receipt. With EUR as the currency the format reads ,#0.00 "EUR".
        if (db::Field *f = d.FindField(u"GPREIS"_s))
            f->SetDisplayFormat(u",#0.00 \""_s + DM.Clients->Settings.AnchorCurrency + u"\""_s);
    };
    // The database does the sorting, so a click on a header runs the query again. The same column
    // flips the direction and another one starts ascending: FormShow sets RDATUM descending, so
    // the first click on Datum gives ascending and the next descending again.
    grdReceipts->OnCanSort = [this](int col, bool &) {
        const QString field = grdReceipts->ColumnFieldName(col);
        if (grdReceipts->ColumnByFieldName(field) < 0)
            return; // only the list's own columns order it
        FSortDescending = FSortField == field ? !FSortDescending : false;
        FSortField = field;
        OpenReceipts();
    };
    // Same rule as for the receipts, but only the items are read again, so the receipt list keeps
    // its state. The start is MENGE ascending, so a first click on Menge gives descending.
    grdItems->OnCanSort = [this](int col, bool &) {
        const QString field = grdItems->ColumnFieldName(col);
        if (grdItems->ColumnByFieldName(field) < 0)
            return;
        FItemsSortDescending = FItemsSortField == field ? !FItemsSortDescending : false;
        FItemsSortField = field;
        OpenItems();
    };
    INIT();
    resize(1000, 720);
}

// The data sets are members and are destroyed before QObject deletes the child widgets. The grids
// must let go of them here, or they would still point to destroyed data sets during their own
// destruction.
TfrmGeparkteBons::~TfrmGeparkteBons()
{
    grdReceipts->SetDataSource(nullptr);
    grdItems->SetDataSource(nullptr);
    grdSelected->SetDataSource(nullptr);
}

void TfrmGeparkteBons::INIT()
{
    tools::SetFormCaption(this, TranslateText(u"SELECT_RECEIPTS"_s, u"Geparkte Bons"_s));
}

// This switch decides several things at once: in Germany single lines cannot be moved, the draft
// button is hidden, the wide view stops at this till's receipts, and the tax rates are checked
// before a take-over.
bool TfrmGeparkteBons::Germany() const
{
    return DM.FiscalCountry() == u"DE";
}

// Without a clients object there are no rights, so the answer is false rather than a null access.
bool TfrmGeparkteBons::Can(qint32 Modul) const
{
    return DM.Clients && DM.Clients->CanOpenModul(Modul, 0);
}

// False also for a closed or empty list, so callers may ask without checking for a current receipt
// first.
bool TfrmGeparkteBons::OwnTill() const
{
    return qryJournal.Active() && !qryJournal.IsEmpty() &&
           qryJournal.FieldByName(u"KASSEN_ID"_s).AsInteger() == FCashRegisterNumber;
}

// The texts are shown as markup, as the bold tags in btnApplyClick show. Names and database
// messages must therefore go through VexaHtmlEscape before they are put in.
void TfrmGeparkteBons::ShowError(const QString &Text)
{
    ShowMessageDialog(DM.frmDialog, peError, Text);
}

// The yes button reports prBtnOk; whatever else comes back counts as no.
bool TfrmGeparkteBons::AskYesNo(const QString &Text)
{
    return ShowMessageDialog(DM.frmDialog, peQuestion, Text, pdYesNo) == prBtnOk;
}

// FormClose runs after the modal loop for OK and cancel alike, so lines that were chosen but not
// moved are given back on either way out.
int TfrmGeparkteBons::ShowModal()
{
    FormShow();
    const int result = RunModal(*this, OnShown);
    FormClose();
    return result;
}

// Puts the window back to its start state, since the same instance can be shown more than once.
// FClosed must be cleared here, or the next FormClose would return at once and leave chosen lines
// marked.
void TfrmGeparkteBons::FormShow()
{
    FClosed = false;
    FIsShowAllReceipt = false;
    FIsTransferPosition = false;
    // -2 stands for no customer yet. SelectPosition asks about a different customer only if this
    // value is above 0, so the first chosen line sets it without a question.
    FCustomerId = -2;
    FSplitMode = smChoose;
    lblSelectetPosition->clear();
    qrySelectetItems.Close();
    // Created anew for each showing, so no chosen line is carried over from the last one.
    qrySelectetItems.CreateDataSet();
    FSortField = u"RDATUM"_s;
    FSortDescending = true;
    FItemsSortField = u"MENGE"_s;
    FItemsSortDescending = false;
    const bool outsideGermany = !Germany();
    btnPosApply->setVisible(outsideGermany);
    btnSplit->setVisible(outsideGermany);
    btnPrintDraft->setVisible(outsideGermany);
    grpSelected->setVisible(outsideGermany);
    btnAllReceipts->setText(Germany() ? u"Bons Kasse %1 zeigen"_s.arg(FCashRegisterNumber) : u"Alle Bons zeigen"_s);
    grdItems->HideColumn(grdItems->ColumnByFieldName(u"JOURNAL_SRC"_s));
    ExpandSelection(false);
    SetSplitMode(smChoose);
    // A failed read is reported and the window still opens, with the lists as far as they were
    // loaded.
    try {
        OpenReceipts();
    } catch (const db::DbError &e) {
        ShowError(VexaHtmlEscape(e.message()));
    }
    grdReceipts->setFocus();
}

// Builds the conditions for the current view and reads the list again. The own view filters by
// MA_ID; the wide view drops that filter and in Germany adds the till number, while elsewhere it
// covers the parked receipts of all tills. Throws db::DbError; RefreshLists is the variant that
// reports it instead.
void TfrmGeparkteBons::OpenReceipts()
{
    QStringList where{u"TERM_ID = :PARKED"_s, u"QUELLE = 13"_s, u"QUELLE_SUB = 2"_s};
    if (!FIsShowAllReceipt)
        where.prepend(u"MA_ID = :MA_ID"_s);
    else if (Germany())
        where << u"KASSEN_ID = :KASSEN_ID"_s;
    // Remembers the current receipt before the query closes, so that a refresh or a new order does
    // not throw the user back to the first row. -1 means there was none, and then no Locate is
    // tried.
    const qint32 keep =
        qryJournal.Active() && !qryJournal.IsEmpty() ? qryJournal.FieldByName(u"REC_ID"_s).AsInteger() : -1;
    qryItems.Close();
    qryJournal.Close();
    // The sort field goes into the SQL text itself, because a column name cannot be a parameter.
    // It may hold only names of real columns, which is why the OnCanSort handlers check the grid's
    // columns first.
    qryJournal.SQL().SetText(QString::fromLatin1(kReceiptsSql)
                                 .arg(where.join(u" AND "_s), FSortField + (FSortDescending ? u" DESC"_s : QString())));
    qryJournal.ParamByName(u"PARKED"_s).SetAsInteger(parked::kParkedTermId);
    // MA_ID and KASSEN_ID appear only in some views, so they are looked up with FindParam, and a
    // missing one is skipped.
    if (db::Param *p = qryJournal.FindParam(u"MA_ID"_s))
        p->SetAsInteger(FUserId);
    if (db::Param *p = qryJournal.FindParam(u"KASSEN_ID"_s))
        p->SetAsInteger(FCashRegisterNumber);
    // Opening fires AfterOpen, and with it the items and the buttons are brought up to date. If
    // the remembered receipt is gone by now, the Locate below finds nothing.
    qryJournal.Open();
    if (keep > 0)
        qryJournal.Locate(u"REC_ID"_s, keep);
    const int col = grdReceipts->ColumnByFieldName(FSortField);
    if (col >= 0)
        grdReceipts->SetSortColumn(col, FSortDescending);
}

// Without a current receipt the item query stays closed; SelectPosition checks for that before it
// reads a field. Throws db::DbError to the caller.
void TfrmGeparkteBons::OpenItems()
{
    qryItems.Close();
    if (!qryJournal.Active() || qryJournal.IsEmpty())
        return;
    qryItems.SQL().SetText(
        QString::fromLatin1(kItemsSql).arg(FItemsSortField + (FItemsSortDescending ? u" DESC"_s : QString())));
    qryItems.ParamByName(u"JOURNAL_ID"_s).SetAsInteger(qryJournal.FieldByName(u"REC_ID"_s).AsInteger());
    qryItems.Open();
}

void TfrmGeparkteBons::RefreshLists()
{
    try {
        OpenReceipts();
    } catch (const db::DbError &e) {
        ShowError(VexaHtmlEscape(e.message()));
    }
}

// Runs inside the events of qryJournal, so an error is logged here and not passed on into whatever
// moved the cursor. The buttons are set in either case.
void TfrmGeparkteBons::ReceiptChanged()
{
    try {
        OpenItems();
    } catch (const db::DbError &e) {
        qCWarning(lcSales) << "the lines of a parked receipt could not be read:" << e.message();
    }
    EnableButtons();
}

// Derives the state of all buttons except Close from the current receipt, the chosen lines, the
// rights and the till. Call it after a change to one of these; a change of receipt and
// SetSplitMode do so themselves.
void TfrmGeparkteBons::EnableButtons()
{
    const bool any = qryJournal.Active() && !qryJournal.IsEmpty();
    const bool chosen = qrySelectetItems.Active() && !qrySelectetItems.IsEmpty();
    const bool outsideGermany = !Germany();
    // Taking over a whole receipt and moving single lines exclude each other: one chosen line is
    // enough to switch this off until it is given back.
    btnApply->setEnabled(any && !chosen && !FIsTransferPosition);
    btnDelete->setEnabled(any && Can(10113));
    btnAllReceipts->setEnabled(Can(10109));
    btnPosApply->setEnabled(chosen && Can(10114) && OwnTill() && outsideGermany);
    btnPrintDraft->setEnabled(any && DM.Clients && DM.Clients->CanPrint(10010, 0) && OwnTill());
    // Choosing needs a receipt of this till whose MWST_FREI_FLAG is N. Giving back needs just a
    // chosen line and the right, so it still works after the cursor has moved to a receipt of
    // another till. The test of any comes first so that no field is read from an empty list.
    if (FSplitMode == smChoose)
        btnSplit->setEnabled(any && Can(10114) && OwnTill() && outsideGermany &&
                             qryJournal.FieldByName(u"MWST_FREI_FLAG"_s).AsString() == u"N");
    else
        btnSplit->setEnabled(chosen && Can(10114));
}

void TfrmGeparkteBons::SetSplitMode(TSplitMode Mode)
{
    FSplitMode = Mode;
    btnSplit->setText(Mode == smChoose ? u"Pos. splitten"_s : u"Split rückgängig"_s);
    EnableButtons();
}

// Opens or folds the area of the chosen lines. Folded, it is fixed to its minimum size hint; open,
// it takes 160 and the receipt list may shrink to 155.
void TfrmGeparkteBons::ExpandSelection(bool On)
{
    grpSelected->SetExpanded(On);
    grdSelected->setVisible(On);
    lblSelectetPosition->setVisible(On);
    grpSelected->setFixedHeight(On ? kSelectionHeight : grpSelected->minimumSizeHint().height());
    // the chosen lines take their room from the receipt list
    grpReceipts->setMinimumHeight(On ? kReceiptsHeight - kSelectionHeight : kReceiptsHeight);
}

// Applies the height rule of ExpandSelection again on each resize. The test for visibility matters
// where FormShow has hidden the group: it then takes no room, and the receipt list keeps its full
// 315.
void TfrmGeparkteBons::resizeEvent(QResizeEvent *Event)
{
    QDialog::resizeEvent(Event);
    grpReceipts->setMinimumHeight(
        grpSelected->Expanded() && grpSelected->isVisible() ? kReceiptsHeight - kSelectionHeight : kReceiptsHeight);
}

// Switches between the own receipts and the wide view. The caption names the view the next click
// leads to, not the current one: at till 3 in Germany it changes from "Bons Kasse 3 zeigen" to
// "Eig. Bons zeigen".
void TfrmGeparkteBons::btnAllReceiptsClick()
{
    if (!Can(10109))
        return;
    FIsShowAllReceipt = !FIsShowAllReceipt;
    if (FIsShowAllReceipt)
        btnAllReceipts->setText(u"Eig. Bons zeigen"_s);
    else
        btnAllReceipts->setText(Germany() ? u"Bons Kasse %1 zeigen"_s.arg(FCashRegisterNumber) : u"Alle Bons zeigen"_s);
    RefreshLists();
    grdReceipts->setFocus();
}

// True means the collective receipt was started and the caller must stop. False means the caller
// goes on, which covers both a till with nothing to collect and a user who answers no. The
// question comes only with RKSV in use, the signature working again and CollectRecord set.
bool TfrmGeparkteBons::AskCollectReceipt()
{
    TTillSettings *settings = FMain.frmSettings();
    if (!settings || !settings->UseRKSV() || settings->SigFail() || !settings->CollectRecord())
        return false;
    if (!AskYesNo(u"Es bestehen Buchungen, die während des Signaturausfalls erstellt wurden.<br>Sie müssen zuerst "
                  "einen Sammelbeleg erstellen!"_s))
        return false;
    FMain.Commands().MakeCollectReceipt();
    return true;
}

// Takes the whole parked receipt to this till. The checks run before anything is written, and the
// window closes with mrOk only after TakeOver has succeeded; on each failure it stays open.
void TfrmGeparkteBons::btnApplyClick()
{
    if (FIsTransferPosition || !qryJournal.Active() || qryJournal.IsEmpty())
        return;
    if (AskCollectReceipt())
        return;
    const qint32 id = qryJournal.FieldByName(u"REC_ID"_s).AsInteger();
    try {
        TKIVOKasse kasse(&DM);
        kasse.SetRecordId(id);
        // The list may be out of date, for instance when another till has finished the receipt
        // meanwhile. The refresh then shows the user the current state.
        if (kasse.IsReceiptModified()) {
            ShowError(kNoLongerValid);
            RefreshLists();
            return;
        }
        // In Germany one line with a tax code that CheckMwStSatz refuses stops the whole
        // take-over. As this comes before TakeOver, the receipt simply stays parked.
        if (Germany()) {
            const std::unique_ptr<db::Query> q = DM.GetQuery();
            q->SQL().SetText(QString::fromLatin1(kLineCodesSql));
            q->ParamByName(u"JOURNAL_ID"_s).SetAsInteger(id);
            q->Open();
            for (q->First(); !q->Eof(); q->Next())
                if (!DM.CheckMwStSatz(q->FieldByName(u"STEUER_CODE"_s).AsInteger(), false)) {
                    ShowError(u"Der Mehrwertsteuersatz des Artikels\r\n<b>"_s +
                              VexaHtmlEscape(q->FieldByName(u"BEZEICHNUNG"_s).AsString()) + u"</b>"_s + u"\r\n"_s +
                              u"entspricht nicht den Vorgaben!"_s + u"\r\n"_s + u"Übernahme nicht möglich."_s);
                    return;
                }
        }
        parked::TTakeOver t;
        t.ParkedId = id;
        // Names the till's present receipt: the current record of the sales journal if that is
        // open and filled, otherwise the id held in FRecordId.
        t.EmptyId = DM.qryJournal.Active() && !DM.qryJournal.IsEmpty()
                        ? DM.qryJournal.FieldByName(u"REC_ID"_s).AsInteger()
                        : FRecordId;
        t.Till = FCashRegisterNumber;
        t.UserId = DM.Clients->Settings.ActiveUserId;
        t.UserName = DM.Clients->GetUserName();
        t.Today = QDate::currentDate();
        // the receipt's TSE transaction opens again once the receipt is the till's; it cannot undo the take-over
        const bool taken = parked::TakeOver(DM.Connection, t, [this, id] {
            try {
                DM.StartTransaction(qint8(quKassenbeleg), id);
            } catch (const std::exception &e) {
                qCWarning(lcSales) << "TSE start of a taken-over receipt failed:" << e.what();
            }
        });
        // A receipt can still be lost between the check above and this step, so the result of
        // TakeOver decides, not the earlier check.
        if (!taken) {
            ShowError(kNoLongerValid);
            RefreshLists();
            return;
        }
    } catch (const db::DbError &e) {
        ShowError(VexaHtmlEscape(e.message()));
        RefreshLists();
        return;
    }
    done(mrOk);
}

// Removes the chosen lines of one receipt from the memory list, without touching the database. If
// that empties the list, the area folds and the customer goes back to -2, so the next chosen line
// sets its own customer.
void TfrmGeparkteBons::DropSelectionOf(qint32 JournalId)
{
    if (!qrySelectetItems.Active())
        return;
    qrySelectetItems.First();
    // Delete leaves the cursor on the following row, so Next may run only if nothing was deleted.
    // With rows of receipts 7, 7, 9 and JournalId 7, two deletes happen in place, then 9 is
    // passed; a Next after each delete would skip the second 7.
    while (!qrySelectetItems.Eof()) {
        if (qrySelectetItems.FieldByName(u"JOURNAL_ID"_s).AsInteger() == JournalId)
            qrySelectetItems.Delete();
        else
            qrySelectetItems.Next();
    }
    if (qrySelectetItems.IsEmpty()) {
        ExpandSelection(false);
        lblSelectetPosition->clear();
        FCustomerId = -2;
        SetSplitMode(smChoose);
    }
}

// Cancels a parked receipt after a question and a request for the reason. The lines chosen from it
// must leave the selection too, or they would later be offered for moving from a cancelled
// receipt.
void TfrmGeparkteBons::btnDeleteClick()
{
    if (!qryJournal.Active() || qryJournal.IsEmpty() || !Can(10113))
        return;
    if (!AskYesNo(u"Soll der geparkte Bon wirklich storniert werden?"_s))
        return;
    const QString reason = AskAbortReason(this, AskReason);
    const qint32 id = qryJournal.FieldByName(u"REC_ID"_s).AsInteger();
    try {
        // The transaction is started before the cancellation and in the same try block, so if the
        // start throws, StornoReceipt is not reached.
        DM.StartTransaction(qint8(quKassenbeleg), id);
        TKIVOKasse kasse(&DM);
        kasse.StornoReceipt(id, FCashRegisterNumber, reason, true);
    } catch (const std::exception &e) {
        ShowError(VexaHtmlEscape(QString::fromUtf8(e.what())));
    }
    DropSelectionOf(id);
    RefreshLists();
}

// Recalculates the receipt before printing it, so the lists are read again afterwards to show the
// stored result. If the calculation fails, nothing is printed.
void TfrmGeparkteBons::btnPrintDraftClick()
{
    if (!qryJournal.Active() || qryJournal.IsEmpty())
        return;
    const qint32 id = qryJournal.FieldByName(u"REC_ID"_s).AsInteger();
    try {
        TKIVOKasse kasse(&DM);
        kasse.SetRecordId(id);
        kasse.SetWithoutTax(false);
        kasse.CalculateInvoice(true);
    } catch (const std::exception &e) {
        ShowError(VexaHtmlEscape(QString::fromUtf8(e.what())));
        return;
    }
    RefreshLists();
    qryJournal.Locate(u"REC_ID"_s, id);
    FMain.ReceiptDraftPrint(id);
}

void TfrmGeparkteBons::btnSplitClick()
{
    if (FSplitMode == smChoose)
        SelectPosition();
    else
        UnselectPosition();
}

// Asks the database, not the list, whether the line in FPosRecordId can still be chosen; the
// caller must set that field first. A line that no longer exists counts as taken. So does one
// whose JOURNAL_SRC has risen from 0 to 8 since the list was read, or whose receipt has been
// modified.
bool TfrmGeparkteBons::IsPositionTaken()
{
    const std::unique_ptr<db::Query> q = DM.GetQuery();
    q->SQL().SetText(QString::fromLatin1(kLineStateSql));
    q->ParamByName(u"REC_ID"_s).SetAsInteger(FPosRecordId);
    q->Open();
    if (q->RecordCount() != 1)
        return true;
    if (q->FieldByName(u"JOURNAL_SRC"_s).AsInteger() > 0)
        return true;
    TKIVOKasse kasse(&DM);
    kasse.SetRecordId(q->FieldByName(u"JOURNAL_ID"_s).AsInteger());
    return kasse.IsReceiptModified();
}

// Marks the current line for moving, in the database and then in the memory list. Three checks
// follow each other: the data on screen, a fresh read in IsPositionTaken, and finally ChooseLine,
// whose answer is the binding one. True only if the line was chosen.
bool TfrmGeparkteBons::SelectPosition()
{
    if (Germany() || !Can(10114) || !OwnTill() || !qryItems.Active() || qryItems.IsEmpty())
        return false;
    if (qryItems.FieldByName(u"JOURNAL_SRC"_s).AsInteger() > 0)
        return false;
    ExpandSelection(true);
    btnApply->setEnabled(false);
    FPosRecordId = qryItems.FieldByName(u"REC_ID"_s).AsInteger();
    try {
        if (IsPositionTaken()) {
            ShowError(kLineTaken);
            OpenItems();
            return false;
        }
        const qint32 addr = qryJournal.FieldByName(u"ADDR_ID"_s).AsInteger();
        const QString name = qryJournal.FieldByName(u"KUN_NAME"_s).AsString();
        // Example: with -2 stored, a line of customer 17 sets 17 without a question. A line of
        // customer 23 then brings the question: yes stores 23, no keeps 17, and the line is chosen
        // in both cases. A receipt without a customer, ADDR_ID 0 or less, changes nothing.
        if (addr != FCustomerId && addr > 0 && FCustomerId > 0) {
            if (AskYesNo(u"Der gewählte Kunde, "_s + VexaHtmlEscape(name) +
                         u" ist ein anderer als in den zu übernehmenden Positionen!"_s + u"\n\r"_s +
                         u"Soll der Kunde in den zu übernehmenden Positionen ersetzt werden?"_s)) {
                FCustomerId = addr;
                lblSelectetPosition->setText(u"Kunde: "_s + name);
            }
        } else if (addr > 0) {
            FCustomerId = addr;
            lblSelectetPosition->setText(u"Kunde: "_s + name);
        }
        if (!parked::ChooseLine(DM.Connection, FPosRecordId)) {
            ShowError(kLineTaken); // another till chose it a moment ago
            OpenItems();
            EnableButtons();
            return false;
        }
        // Added only after ChooseLine succeeded, so the list holds just lines this window has
        // marked. The values are copied from the current row of qryItems and so must be read
        // before OpenItems closes it.
        qrySelectetItems.Append();
        qrySelectetItems.FieldByName(u"REC_ID"_s).SetAsInteger(FPosRecordId);
        qrySelectetItems.FieldByName(u"JOURNAL_ID"_s).SetAsInteger(qryItems.FieldByName(u"JOURNAL_ID"_s).AsInteger());
        qrySelectetItems.FieldByName(u"BEZEICHNUNG"_s).SetAsString(qryItems.FieldByName(u"BEZEICHNUNG"_s).AsString());
        qrySelectetItems.FieldByName(u"GPREIS"_s).SetAsFloat(qryItems.FieldByName(u"GPREIS"_s).AsFloat());
        qrySelectetItems.FieldByName(u"MENGE"_s).SetAsFloat(qryItems.FieldByName(u"MENGE"_s).AsFloat());
        qrySelectetItems.Post();
        if (db::Field *f = qrySelectetItems.FindField(u"GPREIS"_s))
            f->SetDisplayFormat(u",#0.00 \""_s + DM.Clients->Settings.AnchorCurrency + u"\""_s);
        // Reads the items again so that the line just chosen appears struck out.
        OpenItems();
    } catch (const db::DbError &e) {
        ShowError(VexaHtmlEscape(e.message()));
        return false;
    }
    EnableButtons();
    return true;
}

// Gives the current chosen line back. The mark in the database goes first: if that fails, the row
// stays in the list and can be released by another try or by FormClose.
void TfrmGeparkteBons::UnselectPosition()
{
    if (!Can(10114) || !qrySelectetItems.Active() || qrySelectetItems.IsEmpty())
        return;
    try {
        parked::ReleaseLines(DM.Connection, {qrySelectetItems.FieldByName(u"REC_ID"_s).AsInteger()});
    } catch (const db::DbError &e) {
        ShowError(VexaHtmlEscape(e.message()));
        return;
    }
    qrySelectetItems.Delete();
    try {
        OpenItems();
    } catch (const db::DbError &e) {
        ShowError(VexaHtmlEscape(e.message()));
    }
    if (qrySelectetItems.IsEmpty())
        SetSplitMode(smChoose);
    EnableButtons();
}

// Reads the rows by index instead of moving the cursor, so the line the user has picked in the
// grid stays current. A closed list gives no ids, which is why FormClose must release the lines
// before it closes the data set.
QList<qint32> TfrmGeparkteBons::SelectedIds() const
{
    QList<qint32> ids;
    if (!qrySelectetItems.Active())
        return ids;
    const int field = qrySelectetItems.FieldByName(u"REC_ID"_s).Index();
    for (int row = 0; row < qrySelectetItems.RecordCount(); ++row)
        ids << qrySelectetItems.valueAt(row, field).toInt();
    return ids;
}

// Moves the chosen lines into the receipt FRecordId, together with the customer held in
// FCustomerId. Returns true only if they were moved; the caller closes the window on that alone.
bool TfrmGeparkteBons::TransferPositions()
{
    const QList<qint32> ids = SelectedIds();
    if (!Can(10114) || ids.isEmpty())
        return false;
    bool moved = false;
    try {
        moved = parked::MoveLines(DM.Connection, ids, FRecordId, FCustomerId);
        if (!moved) {
            // a line was given back or its receipt taken over meanwhile: nothing moved, the choice starts again
            parked::ReleaseLines(DM.Connection, ids);
            ShowError(kLineTaken);
        }
    } catch (const db::DbError &e) {
        ShowError(VexaHtmlEscape(e.message()));
    }
    qrySelectetItems.EmptyTable();
    if (moved) {
        // From here on btnApply stays off and ReleaseSelection does nothing, as the lines now
        // belong to the target receipt. FormShow clears the flag.
        FIsTransferPosition = true;
    } else {
        ExpandSelection(false);
        lblSelectetPosition->clear();
        FCustomerId = -2;
        SetSplitMode(smChoose);
        RefreshLists();
    }
    return moved;
}

// If the move does not succeed, the window stays open and a new choice can be made.
void TfrmGeparkteBons::btnPosApplyClick()
{
    if (Germany())
        return; // single lines are moved only outside Germany
    if (AskCollectReceipt())
        return;
    if (TransferPositions())
        done(mrOk);
}

// Frees lines that were chosen but not moved; otherwise they would stay marked and no till could
// choose them. It runs while the window closes, so an error is only logged.
void TfrmGeparkteBons::ReleaseSelection()
{
    const QList<qint32> ids = SelectedIds();
    if (FIsTransferPosition || ids.isEmpty())
        return;
    try {
        parked::ReleaseLines(DM.Connection, ids);
    } catch (const db::DbError &e) {
        qCWarning(lcSales) << "chosen lines of parked receipts could not be freed:" << e.message();
        return;
    }
    qrySelectetItems.EmptyTable();
}

// Can be reached from both ShowModal and FormDeactivate; FClosed lets the work run once per
// showing. The selection is released first, while its data set is still open.
void TfrmGeparkteBons::FormClose()
{
    if (FClosed)
        return;
    FClosed = true;
    ReleaseSelection();
    qrySelectetItems.Close();
    qryItems.Close();
    qryJournal.Close();
}

// The way out when the window is left without ShowModal; it does the same clean-up and also gives
// back chosen lines.
void TfrmGeparkteBons::FormDeactivate()
{
    FShowInside = false;
    FormClose();
}

// Closes the window from outside as a cancel and does nothing if it is not visible. The pending
// events are handled before it returns, so the window is off the screen when the caller goes on.
void TfrmGeparkteBons::CloseWindow()
{
    if (!isVisible())
        return;
    done(mrCancel);
    hide();
    QCoreApplication::processEvents();
}

void TfrmGeparkteBons::keyPressEvent(QKeyEvent *Event)
{
    // click() ignores a disabled button but still fires on a hidden one. The test for visibility
    // keeps F11, for example, without effect in Germany, where btnPosApply is hidden.
    const auto press = [](QPushButton *b) {
        if (b->isEnabled() && b->isVisible())
            b->click();
    };
    switch (Event->key()) {
    case Qt::Key_F10:
        press(btnAllReceipts);
        return;
    case Qt::Key_F11:
        press(btnPosApply);
        return;
    case Qt::Key_F12:
        press(btnApply);
        return;
    case Qt::Key_F2:
        press(btnDelete);
        return;
    case Qt::Key_Escape:
        done(mrCancel);
        return;
    default:
        QDialog::keyPressEvent(Event);
    }
}

} // namespace kivo
