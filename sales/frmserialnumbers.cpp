// The serial-number dialogs: stock and selection lists, moving numbers, quick entry and the state.
#include "sales/frmserialnumbers.h"

#include "core/dm1.h"
#include "core/forms/frmlogin.h"
#include "core/texts/translatetext.h"
#include "platform/db/dberror.h"
#include "platform/rtl/format.h"
#include "sales/dialogrun.h"
#include "sales/saleslog.h"
#include "sales/serialnumberclaim.h"
#include "ui/dbkivogrid.h"
#include "ui/tools/kivo_tools.h"
#include "ui/vexacolor.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {

// Numbers of the article in the fitting status that no open document of the dialog's sources holds.
const char *const kStockSql =
    "SELECT SN.SNUM_ID, SN.SERNUMMER FROM ARTIKEL_SERNUM SN LEFT OUTER JOIN JOURNALPOS_SERNUM JPS ON "
    "JPS.ARTIKEL_ID=SN.ARTIKEL_ID AND JPS.SNUM_ID=SN.SNUM_ID AND JPS.QUELLE IN (12,13,15) WHERE "
    "SN.ARTIKEL_ID=:AID AND SN.STATUS IN ('LAGER') AND JPS.SNUM_ID IS NULL ORDER BY SN.SNUM_ID";
// For returns: numbers in status VK_RECH that no row of source 13 holds. The source test belongs
// in the ON clause: a number tied only to a row of source 12 finds no join partner, so it passes
// the IS NULL test and is listed, while one with a row of source 13 drops out. Moved into WHERE,
// the source test would contradict IS NULL and leave the list empty.
const char *const kStockBackSql =
    "SELECT SN.SNUM_ID, SN.SERNUMMER FROM ARTIKEL_SERNUM SN LEFT OUTER JOIN JOURNALPOS_SERNUM JPS ON "
    "JPS.ARTIKEL_ID=SN.ARTIKEL_ID AND JPS.SNUM_ID=SN.SNUM_ID AND JPS.QUELLE = 13 WHERE SN.ARTIKEL_ID=:AID AND "
    "SN.STATUS IN ('VK_RECH') AND JPS.SNUM_ID IS NULL GROUP BY SN.SNUM_ID ORDER BY SN.SNUM_ID";
// Reads what is bound to one document line, whatever the source or status of the number, so the
// row count is the number of serials the line holds.
const char *const kSelectionSql =
    "select SN.SERNUMMER,SN.SNUM_ID,SN.ARTIKEL_ID,SN.STATUS from JOURNALPOS_SERNUM JPS, ARTIKEL_SERNUM SN where "
    "JPS.ARTIKEL_ID=SN.ARTIKEL_ID and JPS.SNUM_ID=SN.SNUM_ID and JPS.JOURNAL_ID=:JOURNAL_ID and "
    "JPS.JOURNALPOS_ID=:JOURNALPOS_ID";
// Deletes only the link between line and number; the ARTIKEL_SERNUM row stays. Because the stock
// queries look for numbers without a link, a removed number can reappear in the left list once
// that list is read again.
const char *const kRemoveSql = "DELETE FROM JOURNALPOS_SERNUM WHERE JOURNAL_ID = :JOURNAL_ID AND JOURNALPOS_ID= "
                               ":JOURNALPOS_ID AND SNUM_ID = :SNUM_ID";
const char *const kRemoveAllSql = "DELETE FROM JOURNALPOS_SERNUM WHERE JOURNAL_ID = :JOURNAL_ID AND JOURNALPOS_ID= "
                                  ":JOURNALPOS_ID";

// Red and blue are the same value here, so the colour reads the same in either byte order.
const QColor kFoundColor(0xB0, 0xFF, 0xB0); // 11599792 as the platform stores colours ($00BBGGRR)

} // namespace

// Builds the widgets and binds both queries, but opens nothing: article, document and line ids are
// needed first, and FormShow does the opening. The return flag picks the stock query here and is
// passed on later with each assignment.
TfrmSerialNumbersBase::TfrmSerialNumbersBase(TDM1 &DataModule, bool Return, QWidget *Parent)
    : QDialog(Parent), DM(DataModule), FReturn(Return)
{
    qrySerialNumbers.SetConnection(&DM.Connection);
    qrySelection.SetConnection(&DM.Connection);
    qrySerialNumbers.SQL().SetText(QString::fromLatin1(Return ? kStockBackSql : kStockSql));
    qrySelection.SQL().SetText(QString::fromLatin1(kSelectionSql));

    auto *outer = new QVBoxLayout(this);
    lblHead = new QLabel(u"Seriennummern auswählen"_s, this);
    QFont bold = lblHead->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    lblHead->setFont(bold);
    outer->addWidget(lblHead);
    lblHeadText = new QLabel(this);
    lblHeadText->setObjectName(u"lblHeadText"_s);
    outer->addWidget(lblHeadText);
    auto *article = new QHBoxLayout;
    lblArticleNumber = new QLabel(u"Artikelnr."_s, this);
    lblArticleNumber->setObjectName(u"lblArticleNumber"_s);
    lblMatchcode = new QLabel(u"Matchcode"_s, this);
    lblMatchcode->setObjectName(u"lblMatchcode"_s);
    QFont strong = lblArticleNumber->font();
    strong.setBold(true);
    lblArticleNumber->setFont(strong);
    article->addWidget(lblArticleNumber);
    article->addSpacing(16);
    article->addWidget(lblMatchcode, 1);
    outer->addLayout(article);

    auto *lists = new QHBoxLayout;
    const auto makeGrid = [this](db::Query &data, const QString &name, const QString &header) {
        auto *grid = new TDBKIVOGrid(this);
        grid->setObjectName(name);
        // The id column gets width 0 and no header; the moves read SNUM_ID from the query's
        // current record, not from a visible cell.
        grid->AddColumn(u"SNUM_ID"_s, QString(), 0);
        grid->AddColumn(u"SERNUMMER"_s, header, 230);
        grid->SetDataSource(&data);
        return grid;
    };
    grdSerialNumbers = makeGrid(qrySerialNumbers, u"grdSerialNumbers"_s, u"verfügbare Seriennummer(n)"_s);
    grdSelection = makeGrid(qrySelection, u"grdSelection"_s, u"ausgewählte Seriennummer(n)"_s);
    lists->addWidget(grdSerialNumbers, 1);
    auto *moves = new QVBoxLayout;
    moves->addStretch();
    btnAdd = new QPushButton(u">"_s, this);
    btnAdd->setToolTip(u"Seriennummer übernehmen"_s);
    btnAddAll = new QPushButton(u">>"_s, this);
    btnAddAll->setToolTip(u"Alle benötigten Seriennummern übernehmen"_s);
    btnRemove = new QPushButton(u"<"_s, this);
    btnRemove->setToolTip(u"Seriennummer entfernen"_s);
    btnRemoveAll = new QPushButton(u"<<"_s, this);
    btnRemoveAll->setToolTip(u"Alle Seriennummern entfernen"_s);
    // The tags follow the order of the button list: 1 adds one, 2 adds all needed, 3 removes one,
    // 4 removes all. Move switches on these values, so reordering the list changes what the
    // buttons do.
    int tag = 1;
    for (QPushButton *b : {btnAdd, btnAddAll, btnRemove, btnRemoveAll}) {
        // Without this, QDialog could treat one of the buttons as the default and press it on
        // Enter, which the quick entry needs for itself.
        b->setAutoDefault(false);
        b->setFixedSize(48, 36);
        moves->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, tag] { Move(tag); });
        ++tag;
    }
    moves->addStretch();
    lists->addLayout(moves);
    lists->addWidget(grdSelection, 1);
    outer->addLayout(lists, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(u"Schnellerfassung"_s, this));
    edQuickEdit = new QLineEdit(this);
    edQuickEdit->setObjectName(u"edQuickEdit"_s);
    edQuickEdit->setAutoFillBackground(true);
    bottom->addWidget(edQuickEdit, 1);
    btnApply = new QPushButton(u"Übernehmen"_s, this);
    btnApply->setEnabled(false);
    btnClose = new QPushButton(u"Abbrechen"_s, this);
    for (QPushButton *b : {btnApply, btnClose}) {
        b->setAutoDefault(false);
        b->setMinimumSize(110, 36);
        bottom->addWidget(b);
    }
    outer->addLayout(bottom);
    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(false);
    outer->addWidget(StatusBar);

    connect(btnApply, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btnClose, &QPushButton::clicked, this, [this] { done(mrCancel); });
    // A double click works like the ">" button, but does nothing once the selected count equals
    // the required count.
    connect(grdSerialNumbers, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &) {
        if (qrySerialNumbers.Active() && !qrySerialNumbers.IsEmpty() && Selected() != FSerialNumberCount)
            Move(1);
    });
    connect(grdSelection, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &) {
        if (qrySelection.Active() && !qrySelection.IsEmpty())
            Move(3);
    });
    connect(edQuickEdit, &QLineEdit::textChanged, this, [this](const QString &t) { QuickEditChanged(t); });
    edQuickEdit->installEventFilter(this);
    // UpdateState is left to FormShow, because the derived dialogs supply it and their part does
    // not exist yet while this constructor runs.
    INIT();
    resize(640, 480);
}

// The grids are child widgets, deleted by the QWidget base destructor after the members of this
// class are gone. Detaching them first keeps them from pointing at destroyed queries.
TfrmSerialNumbersBase::~TfrmSerialNumbersBase()
{
    grdSerialNumbers->SetDataSource(nullptr);
    grdSelection->SetDataSource(nullptr);
}

void TfrmSerialNumbersBase::INIT()
{
    tools::SetFormCaption(this, TranslateText(u"SELECT_SERIAL_NUMBER"_s, u"Seriennummern auswählen"_s));
    grdSerialNumbers->SetColumnHeader(2, TranslateText(u"CHANGE_ME"_s, u"verfügbare Seriennummer(n)"_s));
    grdSelection->SetColumnHeader(2, TranslateText(u"CHANGE_ME"_s, u"ausgewählte Seriennummer(n)"_s));
}

// Closes and reopens both queries, since a move changes both sides. The ids must be set
// beforehand. A DbError goes to the caller; if the stock query fails, the selection query is not
// reached and keeps its previous state.
void TfrmSerialNumbersBase::OpenLists()
{
    qrySerialNumbers.Close();
    qrySerialNumbers.ParamByName(u"AID"_s).SetAsInteger(FArticleId);
    qrySerialNumbers.Open();
    qrySelection.Close();
    qrySelection.ParamByName(u"JOURNAL_ID"_s).SetAsInteger(FJournalId);
    qrySelection.ParamByName(u"JOURNALPOS_ID"_s).SetAsInteger(FJournalPosId);
    qrySelection.Open();
}

// Returns mrOk, mrCancel or mrAbort, depending on how the dialog was left. Removals are executed
// at the moment of the move, and nothing is taken back here on cancel. Afterwards both queries are
// closed, so Selected gives 0 and the caller cannot use it to count.
int TfrmSerialNumbersBase::ShowModal()
{
    FormShow();
    const int result = RunModal(*this, OnShown);
    qrySerialNumbers.Close();
    qrySelection.Close();
    return result;
}

void TfrmSerialNumbersBase::FormShow()
{
    try {
        OpenLists();
    } catch (const db::DbError &e) {
        // A failed read is reported and the dialog still opens; Selected counts a closed selection
        // query as 0.
        QMessageBox::critical(this, windowTitle(), e.message());
    }
    edQuickEdit->clear();
    // Must come before the focus step, because it decides whether the quick entry is enabled, and
    // a disabled field cannot take the focus.
    UpdateState();
    if (edQuickEdit->isEnabled())
        edQuickEdit->setFocus();
}

// The count is taken from the rows last read, not kept separately, so it is only current after
// OpenLists.
int TfrmSerialNumbersBase::Selected() const
{
    return qrySelection.Active() ? qrySelection.RecordCount() : 0;
}

void TfrmSerialNumbersBase::SetStatus(const QString &Text)
{
    StatusBar->showMessage(Text);
}

QString TfrmSerialNumbersBase::StatusText() const
{
    return StatusBar->currentMessage();
}

// Tries to bind one number to the line and returns true only if that worked. A full line is
// refused silently, while a number already taken brings a warning. Move ignores the result, as it
// reads the lists again anyway.
bool TfrmSerialNumbersBase::Assign(qint32 SnumId)
{
    const serials::TSerialLine line{FArticleId, FJournalId, FJournalPosId, FSerialNumberCount};
    switch (serials::AssignSerialNumber(DM.Connection, line, SnumId, FReturn)) {
    case serials::arAssigned:
        return true;
    case serials::arFull:
        return false;
    case serials::arTaken:
        QMessageBox::warning(this, windowTitle(),
                             u"Die Seriennummer ist bereits vergeben und kann nicht übernommen werden!"_s);
        return false;
    }
    return false;
}

// Carries out one of the four button actions, then reloads the lists and the button states in
// every case, including after an error or an action that found nothing to do.
void TfrmSerialNumbersBase::Move(int Tag)
{
    try {
        switch (Tag) {
        case 1:
            if (qrySerialNumbers.Active() && !qrySerialNumbers.IsEmpty())
                Assign(qrySerialNumbers.FieldByName(u"SNUM_ID"_s).AsInteger());
            break;
        case 2:
            // the first remaining number each time, until the line is complete or the stock is used up; a number
            // another till took meanwhile leaves the list when it is read again
            for (int tries = 0; Selected() < FSerialNumberCount && !qrySerialNumbers.IsEmpty() && tries < 1000;
                 ++tries) {
                // OpenLists has replaced the result set since the last pass, so the position is
                // set anew. With 3 needed and 1 selected, two successful passes end the loop; the
                // limit of 1000 stops it if numbers keep being refused.
                qrySerialNumbers.First();
                const qint32 id = qrySerialNumbers.FieldByName(u"SNUM_ID"_s).AsInteger();
                const serials::TSerialLine line{FArticleId, FJournalId, FJournalPosId, FSerialNumberCount};
                // Calls the assignment directly instead of Assign, so a taken number causes no
                // message box per pass; only a full line ends the loop early.
                if (serials::AssignSerialNumber(DM.Connection, line, id, FReturn) == serials::arFull)
                    break;
                OpenLists();
            }
            break;
        case 3:
        case 4: {
            if (!qrySelection.Active() || qrySelection.IsEmpty())
                break;
            db::Sql s(&DM.Connection);
            s.SQL().SetText(QString::fromLatin1(Tag == 3 ? kRemoveSql : kRemoveAllSql));
            s.ParamByName(u"JOURNAL_ID"_s).SetAsInteger(FJournalId);
            s.ParamByName(u"JOURNALPOS_ID"_s).SetAsInteger(FJournalPosId);
            // Only the single-removal statement contains the SNUM_ID parameter; the statement for
            // all has just the two line ids.
            if (Tag == 3)
                s.ParamByName(u"SNUM_ID"_s).SetAsInteger(qrySelection.FieldByName(u"SNUM_ID"_s).AsInteger());
            s.Execute();
            break;
        }
        default:
            break;
        }
    } catch (const db::DbError &e) {
        QMessageBox::critical(this, windowTitle(), e.message());
    }
    // A separate try block, so the lists are read again even if the move itself failed, and show
    // what the database really holds.
    try {
        OpenLists();
    } catch (const db::DbError &e) {
        QMessageBox::critical(this, windowTitle(), e.message());
    }
    UpdateState();
}

// Only colours the field; nothing is moved until Enter. The whole number must match, ignoring
// case: "ab12" matches "AB12", but "ab1" does not. The scan stops at the first hit, and an empty
// text restores the normal background.
void TfrmSerialNumbersBase::QuickEditChanged(const QString &Text)
{
    bool found = false;
    if (!Text.isEmpty() && qrySerialNumbers.Active()) {
        const int field = qrySerialNumbers.FieldByName(u"SERNUMMER"_s).Index();
        for (int row = 0; row < qrySerialNumbers.RecordCount() && !found; ++row)
            found = qrySerialNumbers.valueAt(row, field).toString().compare(Text, Qt::CaseInsensitive) == 0;
    }
    QPalette p = edQuickEdit->palette();
    p.setColor(QPalette::Base, found ? kFoundColor : palette().color(QPalette::Base));
    edQuickEdit->setPalette(p);
}

// Handles Enter in the quick entry, either closing the complete dialog or taking the typed number.
void TfrmSerialNumbersBase::QuickEditEnter()
{
    // at the full count Enter only closes: the line gets no more numbers than it needs
    if (Selected() >= FSerialNumberCount && FSerialNumberCount > 0 && btnApply->isEnabled()) {
        done(mrOk);
        return;
    }
    const QString text = edQuickEdit->text();
    if (!text.isEmpty() && qrySerialNumbers.Active() &&
        qrySerialNumbers.Locate(u"SERNUMMER"_s, text, db::LocateOptions{.caseInsensitive = true})) {
        // Locate has placed the stock query on the hit, and Move(1) takes the current record, so
        // the typed number is the one assigned.
        Move(1);
    }
    // Cleared after a miss too, so the next entry starts empty; this also resets the colour
    // through textChanged.
    edQuickEdit->clear();
}

bool TfrmSerialNumbersBase::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == edQuickEdit && Event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(Event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            QuickEditEnter();
            // Reports the key as handled, so neither the line edit nor the dialog reacts to Enter
            // a second time.
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

// F12 does what the apply button does and is swallowed while that button is disabled. Escape is
// caught here because QDialog would otherwise reject with its own result instead of mrAbort.
void TfrmSerialNumbersBase::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_F12) {
        if (btnApply->isEnabled())
            done(mrOk);
        return;
    }
    if (Event->key() == Qt::Key_Escape) {
        done(mrAbort);
        return;
    }
    QDialog::keyPressEvent(Event);
}

// ---- TfrmSerialNumbers -----------------------------------------------------------------------------------------

TfrmSerialNumbers::TfrmSerialNumbers(TDM1 &DataModule, QWidget *Parent)
    : TfrmSerialNumbersBase(DataModule, false, Parent)
{
    setObjectName(u"frmSerialNumbers"_s);
}

// Changes only the count and the hint; the buttons follow at the next UpdateState, so set it
// before the dialog is shown.
void TfrmSerialNumbers::SetSerialNumberCountReturn(qint32 Value)
{
    FSerialNumberCountReturn = Value;
    lblHeadText->setText(
        Value >= 1 ? TranslateText(u"CHANGEME"_s, u"Seriennumer auswählen, die zurück genommen werden soll!"_s)
                   : QString());
}

// The required count is what the line should hold at the end. With a return count of 2, 3 required
// and 5 selected, the status reports 2 back and 5 - 3 = 2 still to go; apply stays off until
// removals bring the selection to 3. Without a return count, numbers are collected until the
// required count is reached.
void TfrmSerialNumbers::UpdateState()
{
    const int selected = Selected();
    const int required = FSerialNumberCount;
    const int back = FSerialNumberCountReturn;
    // The literals contain umlauts, so they are decoded as UTF-8; fromLatin1, as used for the SQL,
    // would garble them.
    const auto text = [](const char *t) { return TranslateText(u"CHANGE_ME"_s, QString::fromUtf8(t)); };
    if (back > 0 && selected > required) {
        SetStatus(rtl::Format(text("%d Seriennummern zurück, %d noch zurück zunehmen"), {back, selected - required}));
        btnApply->setEnabled(false);
        btnAdd->setEnabled(false);
        btnAddAll->setEnabled(false);
        btnRemove->setEnabled(true);
        btnRemoveAll->setEnabled(true);
        edQuickEdit->setEnabled(false);
    } else if (back > 0 && selected == required) {
        SetStatus(text("alle Seriennummern zurück genommen"));
        btnApply->setEnabled(true);
        btnAdd->setEnabled(true);
        btnAddAll->setEnabled(true);
        btnRemove->setEnabled(false);
        btnRemoveAll->setEnabled(false);
        edQuickEdit->setEnabled(false);
    } else if (selected < required || back != 0) {
        SetStatus(rtl::Format(text("%d Seriennummern benötigt, %d erfasst"), {required, selected}));
        btnApply->setEnabled(false);
        btnAdd->setEnabled(true);
        btnAddAll->setEnabled(true);
        btnRemove->setEnabled(true);
        btnRemoveAll->setEnabled(true);
        edQuickEdit->setEnabled(true);
    } else {
        SetStatus(text("alle Seriennummern erfasst"));
        btnApply->setEnabled(true);
        btnAdd->setEnabled(false);
        btnAddAll->setEnabled(false);
        edQuickEdit->setEnabled(false);
    }
}

// ---- TfrmSerialNumbersBack -------------------------------------------------------------------------------------

TfrmSerialNumbersBack::TfrmSerialNumbersBack(TDM1 &DataModule, QWidget *Parent)
    : TfrmSerialNumbersBase(DataModule, true, Parent)
{
    setObjectName(u"frmSerialNumbersBack"_s);
    lblHeadText->setText(u"Geben Sie die Seriennummern für die Rückgabe ein"_s);
}

// Here numbers are only collected: with 2 required and 1 selected, the adding controls stay on and
// apply is off. At 2 this flips, while removing remains possible as long as something is selected.
// With 0 required, apply is available at once.
void TfrmSerialNumbersBack::UpdateState()
{
    const int selected = Selected();
    const bool missing = selected < FSerialNumberCount;
    SetStatus(missing ? rtl::Format(TranslateText(u"CHANGE_ME"_s, u"%d Seriennummern benötigt, %d erfasst"_s),
                                    {FSerialNumberCount, selected})
                      : TranslateText(u"CHANGE_ME"_s, u"alle Seriennummern erfasst"_s));
    btnApply->setEnabled(!missing);
    btnAdd->setEnabled(missing);
    btnAddAll->setEnabled(missing);
    edQuickEdit->setEnabled(missing);
    btnRemove->setEnabled(selected > 0);
    btnRemoveAll->setEnabled(selected > 0);
}

} // namespace kivo
