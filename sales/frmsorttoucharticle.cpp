#include "sales/frmsorttoucharticle.h"

#include "core/dm1.h"
#include "core/idialogs.h"
#include "core/tillsettings.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/query.h"
#include "sales/touchpadsql.h"
#include "ui/vexapagecontrol.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {

const QString kSaveArticle = u"UPDATE ARTIKEL_SCHNELLZUGRIFF SET SORT=:SORT WHERE REC_ID=:ID"_s;
const QString kSaveGroup = u"UPDATE WARENGRUPPEN SET SORT=:SORT WHERE ID=:ID"_s;

bool shared(TDM1 &dm)
{
    return !dm.frmSettings || dm.frmSettings->UseSameArticles();
}

void bindTill(TDM1 &dm, db::Query &q)
{
    if (!shared(dm))
        q.ParamByName(u"KASSE"_s).SetAsInteger(dm.frmSettings->CashRegisterNumber.toInt());
}

} // namespace

TfrmSortTouchArticle::TfrmSortTouchArticle(TDM1 &DM, QWidget *Parent) : QDialog(Parent), FDM(DM)
{
    setObjectName(u"frmSortTouchArticle"_s);
    setWindowTitle(u"Schnellzugriff sortieren"_s);
    resize(720, 520);

    auto *layout = new QVBoxLayout(this);
    pager = new TVEXAPageControl(this);
    pager->setObjectName(u"pager"_s);
    pager->setMovable(true); // categories are reordered by dragging their tabs
    layout->addWidget(pager, 1);

    grid = new QTableWidget(this);
    grid->setObjectName(u"grid"_s);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setSectionsMovable(true); // rows are moved with the mouse
    grid->verticalHeader()->setVisible(true);
    grid->horizontalHeader()->setStretchLastSection(false);
    grid->installEventFilter(this);
    grid->hide();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnSave = new QPushButton(u"Speichern"_s, this);
    btnSave->setObjectName(u"btnSave"_s);
    btnSave->setToolTip(u"Speichern (Strg+S)"_s);
    btnClose = new QPushButton(u"Schließen"_s, this);
    btnClose->setObjectName(u"btnClose"_s);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    connect(btnSave, &QPushButton::clicked, this, &TfrmSortTouchArticle::SaveAndClose);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(pager, &QTabWidget::currentChanged, this, &TfrmSortTouchArticle::pagerChange);
    ResetGrid(false);
}

void TfrmSortTouchArticle::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    Activate();
}

void TfrmSortTouchArticle::ResetGrid(bool RemovePages)
{
    grid->setParent(this);
    grid->hide();
    grid->clear();
    grid->setColumnCount(colCount);
    grid->setRowCount(0);
    grid->setHorizontalHeaderLabels({QString(), u"Artikel Nr."_s, u"Kategorie"_s, u"Bezeichnung"_s, u"ID"_s});
    grid->setColumnHidden(colId, true);
    grid->setColumnWidth(colDrag, 28);
    grid->setColumnWidth(colArtNum, 110);
    grid->setColumnWidth(colCategory, 180);
    grid->setColumnWidth(colCaption, 300);
    // the visual order starts again from the rows as loaded
    QHeaderView *rows = grid->verticalHeader();
    for (int v = 0; v < rows->count(); ++v)
        rows->moveSection(rows->visualIndex(v), v);
    if (RemovePages) {
        const bool was = FLoading;
        FLoading = true;
        while (pager->count() > 0) {
            QWidget *page = pager->widget(0);
            pager->removeTab(0);
            delete page;
        }
        FLoading = was;
        FShownPage = -1;
    }
}

void TfrmSortTouchArticle::Activate()
{
    FLoading = true;
    ResetGrid(true);
    try {
        const std::unique_ptr<db::Query> q = FDM.GetQuery();
        q->SQL().Add(touchpad::categorySql(true, shared(FDM) ? QString() : touchpad::kTillFilter));
        bindTill(FDM, *q);
        q->Open();
        for (q->First(); !q->Eof(); q->Next()) {
            auto *page = new QWidget;
            page->setObjectName(q->FieldByName(u"GROUPID"_s).AsString());
            page->setProperty("Tag", q->FieldByName(u"ID"_s).AsInteger());
            auto *l = new QVBoxLayout(page);
            l->setContentsMargins(0, 0, 0, 0);
            pager->addTab(page, q->FieldByName(u"KATEGORIE"_s).AsString());
        }
    } catch (const db::DbError &e) {
        FLoading = false;
        ShowMessageDialog(FDM.frmDialog, peError, e.message());
        return;
    }
    FLoading = false;
    if (pager->count() > 0) {
        pager->setCurrentIndex(0);
        FShownPage = 0;
        LoadCategoryArticles();
    }
}

void TfrmSortTouchArticle::pagerChange(int Index)
{
    if (FLoading)
        return;
    // the order shown so far is kept before the next category is shown
    if (FShownPage >= 0 && grid->rowCount() > 0 && !SaveSortOrder())
        return;
    ResetGrid(false);
    FShownPage = Index;
    LoadCategoryArticles();
}

void TfrmSortTouchArticle::LoadCategoryArticles()
{
    QWidget *page = pager->currentWidget();
    if (!page)
        return;
    grid->setParent(page);
    page->layout()->addWidget(grid);
    grid->show();
    try {
        const std::unique_ptr<db::Query> q = FDM.GetQuery();
        q->SQL().Add(touchpad::articleSql(true, u", A.ARTNUM"_s,
                                          shared(FDM) ? QString() : touchpad::kTillFilter,
                                          u" AND "_s + touchpad::kGroupId + u" = :GROUPID"_s));
        bindTill(FDM, *q);
        q->ParamByName(u"GROUPID"_s).SetAsString(page->objectName());
        q->Open();
        const QIcon drag = style()->standardIcon(QStyle::SP_ToolBarVerticalExtensionButton);
        for (q->First(); !q->Eof(); q->Next()) {
            const int row = grid->rowCount();
            grid->insertRow(row);
            auto *d = new QTableWidgetItem(drag, QString());
            grid->setItem(row, colDrag, d);
            grid->setItem(row, colArtNum, new QTableWidgetItem(q->FieldByName(u"ARTNUM"_s).AsString()));
            grid->setItem(row, colCategory, new QTableWidgetItem(q->FieldByName(u"KATEGORIE"_s).AsString()));
            grid->setItem(row, colCaption, new QTableWidgetItem(q->FieldByName(u"CAPTION"_s).AsString()));
            grid->setItem(row, colId, new QTableWidgetItem(q->FieldByName(u"REC_ID"_s).AsString()));
        }
    } catch (const db::DbError &e) {
        ShowMessageDialog(FDM.frmDialog, peError, e.message());
        return;
    }
    if (grid->rowCount() > 0)
        grid->setCurrentCell(0, colCaption);
}

bool TfrmSortTouchArticle::SaveSortOrder()
{
    try {
        db::Transaction tx(FDM.Connection);
        const std::unique_ptr<db::Query> q = FDM.GetQuery();
        q->SQL().Add(kSaveArticle);
        const QHeaderView *rows = grid->verticalHeader();
        for (int v = 0; v < grid->rowCount(); ++v) {
            const QTableWidgetItem *id = grid->item(rows->logicalIndex(v), colId);
            if (!id)
                continue;
            q->ParamByName(u"SORT"_s).SetAsInteger(v + 1);
            q->ParamByName(u"ID"_s).SetAsInteger(id->text().toInt());
            q->Execute();
        }
        const std::unique_ptr<db::Query> g = FDM.GetQuery();
        g->SQL().Add(kSaveGroup);
        for (int i = 0; i < pager->count(); ++i) {
            g->ParamByName(u"SORT"_s).SetAsInteger(i);
            g->ParamByName(u"ID"_s).SetAsInteger(pager->widget(i)->property("Tag").toInt());
            g->Execute();
        }
        tx.Commit();
    } catch (const db::DbError &e) {
        ShowMessageDialog(FDM.frmDialog, peError, e.message());
        return false;
    }
    return true;
}

void TfrmSortTouchArticle::SaveAndClose()
{
    if (SaveSortOrder())
        accept();
}

void TfrmSortTouchArticle::MoveCurrentRow(int Delta)
{
    const int row = grid->currentRow();
    if (row < 0)
        return;
    QHeaderView *rows = grid->verticalHeader();
    const int from = rows->visualIndex(row);
    const int to = from + Delta;
    if (to < 0 || to >= grid->rowCount())
        return;
    rows->moveSection(from, to);
    grid->setCurrentCell(row, grid->currentColumn() < 0 ? colCaption : grid->currentColumn());
}

bool TfrmSortTouchArticle::eventFilter(QObject *Watched, QEvent *Event)
{
    // the grid would move its cursor with Up and Down: with Ctrl the row moves with it
    if (Watched == grid && Event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(Event);
        if (key->modifiers() == Qt::ControlModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            MoveCurrentRow(key->key() == Qt::Key_Up ? -1 : 1);
            return true;
        }
        if (key->modifiers() == Qt::ControlModifier && key->key() == Qt::Key_S) {
            SaveAndClose();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TfrmSortTouchArticle::keyPressEvent(QKeyEvent *Event)
{
    if (Event->modifiers() == Qt::ControlModifier && Event->key() == Qt::Key_S) {
        SaveAndClose();
        return;
    }
    if (Event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(Event);
}

} // namespace kivo
