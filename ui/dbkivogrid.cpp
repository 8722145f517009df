// The data grid as a view: columns and their states, properties, look, selection and the events of the view.
#include "ui/dbkivogrid.h"
#include "ui/dbkivogrid_p.h"

#include "ui/uilog.h"

#include "platform/db/dberror.h"
#include "platform/rtl/convert.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>

#include <algorithm>
#include <limits>
#include <map>

namespace kivo {

namespace {

// Splits a column-state list; a trailing comma is tolerated.
bool SplitInts(const QString &text, int count, QList<int> &out)
{
    QStringList parts = text.split(u',');
    if (parts.size() == count + 1 && parts.last().trimmed().isEmpty())
        parts.removeLast();
    if (parts.size() != count)
        return false;
    out.clear();
    for (const QString &p : std::as_const(parts)) {
        bool ok = false;
        const int v = p.trimmed().toInt(&ok);
        if (!ok)
            return false;
        out << v;
    }
    return true;
}

QString JoinInts(const QList<int> &values)
{
    QStringList parts;
    for (int v : values)
        parts << QString::number(v);
    return parts.join(u',');
}

// The row header (the indicator column). It has a fixed width, so the size hint the view asks for at each
// layout needs no look at its sections (which the plain header measures, up to 200 of them, after every new row).
class TDBKIVOGridRowHeader : public QHeaderView
{
public:
    explicit TDBKIVOGridRowHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent) {}
    QSize sizeHint() const override
    {
        if (minimumWidth() == maximumWidth())
            return QSize(minimumWidth(), defaultSectionSize());
        return QHeaderView::sizeHint();
    }
};

// The column header. Being a view on the grid's model, it is laid out again whenever rows come or go; with the
// same columns as at its last layout that changes nothing, and the header is not repainted for it.
class TDBKIVOGridColumnHeader : public QHeaderView
{
public:
    explicit TDBKIVOGridColumnHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {}
    void doItemsLayout() override
    {
        const int columns = model() ? model()->columnCount(rootIndex()) : -1;
        if (FLaidOut && columns == FColumns) {
            updateGeometries();
            return;
        }
        QHeaderView::doItemsLayout();
        FLaidOut = true;
        FColumns = columns;
    }
    void reset() override
    {
        FLaidOut = false;
        QHeaderView::reset();
    }
    void setModel(QAbstractItemModel *model) override
    {
        FLaidOut = false;
        QHeaderView::setModel(model);
    }

protected:
    void changeEvent(QEvent *event) override
    {
        FLaidOut = false;
        QHeaderView::changeEvent(event);
    }

private:
    bool FLaidOut = false;
    int FColumns = -1;
};

} // namespace

TDBKIVOGrid::TDBKIVOGrid(QWidget *parent) : QTableView(parent), FModel(new TDBKIVOGridModel(this))
{
    auto *rowHeader = new TDBKIVOGridRowHeader(this);
    rowHeader->setSectionsClickable(true); // as the view's own row header
    setVerticalHeader(rowHeader);
    setHorizontalHeader(new TDBKIVOGridColumnHeader(this));
    setModel(FModel);
    setItemDelegate(NewGridDelegate(this));
    setSortingEnabled(false);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setWordWrap(false);
    setTabKeyNavigation(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    QHeaderView *h = horizontalHeader();
    h->setSectionsClickable(true);
    h->setSectionsMovable(true);
    h->setHighlightSections(false);
    h->setMinimumSectionSize(0);
    h->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    h->setSortIndicatorShown(false);
    h->setStretchLastSection(false);
    h->setSectionResizeMode(QHeaderView::Interactive);
    QHeaderView *v = verticalHeader();
    v->setSectionResizeMode(QHeaderView::Fixed);
    v->setMinimumSectionSize(4);
    v->setDefaultSectionSize(22);
    v->setFixedWidth(16);
    v->setHighlightSections(false);
    v->viewport()->installEventFilter(this);

    connect(h, &QHeaderView::sectionClicked, this, &TDBKIVOGrid::headerClicked);
    connect(h, &QHeaderView::sectionResized, this, &TDBKIVOGrid::columnResized);
    connect(h, &QHeaderView::sectionMoved, this, &TDBKIVOGrid::columnMoved);
    connect(v, &QHeaderView::sectionResized, this, &TDBKIVOGrid::rowResized);

    // where the rows on screen are drawn, before rows come or go (their layout may move the row header alone)
    connect(FModel, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] { noteShownRows(); });
    connect(FModel, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { noteShownRows(); });
    connect(FModel, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { rowsChangedAt(first, last == FModel->rowCount() - 1); });
    connect(FModel, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int) { rowsChangedAt(first, first == FModel->rowCount()); });
    // anything else the model does lays out and repaints the whole list
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] { rowsChangedAt(0, false); });
    connect(FModel, &QAbstractItemModel::layoutChanged, this, [this] { rowsChangedAt(0, false); });
    // the indicator moving lays the view out (Qt's view does so for any header change): no row changes for it
    connect(FModel, &QAbstractItemModel::headerDataChanged, this, [this](Qt::Orientation o, int, int) {
        rowsChangedAt(o == Qt::Vertical ? std::numeric_limits<int>::max() : 0, o == Qt::Vertical);
    });
    connect(FModel, &QAbstractItemModel::columnsInserted, this, [this] { rowsChangedAt(0, false); });
    connect(FModel, &QAbstractItemModel::columnsRemoved, this, [this] { rowsChangedAt(0, false); });
    FModel->OnDataSetChanged = [this] { recordCountChanged(); };
    FModel->OnCurrentChanged = [this] { followCursor(); };
    FModel->OnEditError = [this](const QString &text) {
        if (OnEditError)
            OnEditError(text);
    };

    FSearchFooter = new TDBKIVOGridSearchFooter(this, this);
    FSearchFooter->hide();

    // the scroll bars' frames fill their own background, so a scroll bar that changes (every new row once the list
    // scrolls) repaints itself alone and not the strip of every widget beneath it up to the window
    for (QScrollBar *bar : {verticalScrollBar(), horizontalScrollBar()})
        if (QWidget *frame = bar->parentWidget(); frame && frame != this)
            frame->setAutoFillBackground(true);
}

TDBKIVOGrid::~TDBKIVOGrid() = default;

void TDBKIVOGrid::SetDataSource(db::DataSet *dataSet)
{
    FModel->SetDataSet(dataSet);
    for (int c = 1; c < ColCount(); ++c)
        applyColumn(c);
}

int TDBKIVOGrid::AddColumn(const QString &fieldName, const QString &header, int width, int tag)
{
    TDBKIVOGridColumn c;
    c.FieldName = fieldName;
    c.Header = header;
    c.Width = width;
    c.Tag = tag;
    FModel->AddColumn(c);
    const int col = ColCount() - 1;
    FReferenceOrder << col;
    applyColumn(col);
    return col;
}

int TDBKIVOGrid::ColumnByFieldName(const QString &fieldName) const
{
    if (fieldName.isEmpty())
        return -1;
    const QList<TDBKIVOGridColumn> &cols = FModel->Columns();
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i + 1;
    return -1;
}

QString TDBKIVOGrid::ColumnFieldName(int col) const
{
    return col >= 1 && col < ColCount() ? FModel->Columns()[col - 1].FieldName : QString();
}

QString TDBKIVOGrid::ColumnHeader(int col) const
{
    return col >= 1 && col < ColCount() ? FModel->headerData(col - 1, Qt::Horizontal).toString() : QString();
}

void TDBKIVOGrid::SetColumnHeader(int col, const QString &header)
{
    FModel->SetHeader(col - 1, header);
}

int TDBKIVOGrid::ColumnTag(int col) const
{
    return col >= 1 && col < ColCount() ? FModel->Columns()[col - 1].Tag : 0;
}

void TDBKIVOGrid::SetColumnTag(int col, int tag)
{
    if (col >= 1 && col < ColCount())
        FModel->Column(col - 1).Tag = tag;
}

void TDBKIVOGrid::SetColumnAlignment(int col, Qt::Alignment alignment)
{
    if (col < 1 || col >= ColCount())
        return;
    FModel->Column(col - 1).Alignment = alignment;
    viewport()->update();
}

void TDBKIVOGrid::SetColumnBands(int col, bool on)
{
    if (col >= 1 && col < ColCount())
        FModel->Column(col - 1).Bands = on;
}

void TDBKIVOGrid::SetColumnMinSize(int col, int width)
{
    if (col >= 1 && col < ColCount())
        FModel->Column(col - 1).MinSize = width;
}

int TDBKIVOGrid::ColWidth(int col) const
{
    if (col == 0)
        return verticalHeader()->width();
    return col >= 1 && col < ColCount() ? FModel->Columns()[col - 1].Width : 0;
}

void TDBKIVOGrid::SetColWidth(int col, int width)
{
    if (col == 0) {
        verticalHeader()->setFixedWidth(std::max(0, width));
        updateGeometries();
        return;
    }
    if (col < 1 || col >= ColCount())
        return;
    FModel->Column(col - 1).Width = std::max(0, width);
    applyColumn(col);
}

void TDBKIVOGrid::HideColumn(int col)
{
    if (col < 1 || col >= ColCount())
        return;
    FModel->Column(col - 1).Visible = false;
    applyColumn(col);
}

void TDBKIVOGrid::UnHideColumn(int col)
{
    if (col < 1 || col >= ColCount())
        return;
    FModel->Column(col - 1).Visible = true;
    applyColumn(col);
}

bool TDBKIVOGrid::IsHiddenColumn(int col) const
{
    return col >= 1 && col < ColCount() && !FModel->Columns()[col - 1].Visible;
}

void TDBKIVOGrid::UnHideColumnsAll()
{
    for (int c = 1; c < ColCount(); ++c)
        UnHideColumn(c);
}

void TDBKIVOGrid::applyColumn(int col)
{
    const TDBKIVOGridColumn &c = FModel->Columns()[col - 1];
    QHeaderView *h = horizontalHeader();
    const bool was = FApplying;
    FApplying = true;
    // a visible column of width 0 stays a section of its own, so it can be dragged open again
    h->setSectionHidden(col - 1, !c.Visible);
    if (c.Visible)
        h->resizeSection(col - 1, c.Width);
    FApplying = was;
}

int TDBKIVOGrid::DisplayColumn(int col) const
{
    if (col == 0)
        return 0;
    return col >= 1 && col < ColCount() ? horizontalHeader()->visualIndex(col - 1) + 1 : -1;
}

int TDBKIVOGrid::RealColumn(int position) const
{
    if (position == 0)
        return 0;
    return position >= 1 && position < ColCount() ? horizontalHeader()->logicalIndex(position - 1) + 1 : -1;
}

void TDBKIVOGrid::MoveColumn(int col, int position)
{
    if (col < 1 || col >= ColCount() || position < 1 || position >= ColCount())
        return;
    const bool was = FApplying;
    FApplying = true;
    horizontalHeader()->moveSection(horizontalHeader()->visualIndex(col - 1), position - 1);
    FApplying = was;
}

QString TDBKIVOGrid::ColumnStatesToString() const
{
    const int n = ColCount();
    QList<int> widths, order, visible;
    for (int k = 0; k < n; ++k) {
        const int col = k == 0 ? 0 : FReferenceOrder.value(k - 1, k);
        widths << ColWidth(col);
        order << DisplayColumn(col);
        visible << (col == 0 || !IsHiddenColumn(col) ? 1 : 0);
    }
    return QString::number(n) + u'#' + JoinInts(widths) + u'#' + JoinInts(order) + u'#' + JoinInts(visible);
}

bool TDBKIVOGrid::StringToColumnStates(const QString &text)
{
    const QStringList parts = text.split(u'#');
    const int n = ColCount();
    bool ok = false;
    if (parts.size() != 4 || parts[0].trimmed().toInt(&ok) != n || !ok)
        return false;
    QList<int> widths, order, visible;
    if (!SplitInts(parts[1], n, widths) || !SplitInts(parts[2], n, order) || !SplitInts(parts[3], n, visible))
        return false;
    // the order must be a permutation that leaves the fixed column first
    QList<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (int k = 0; k < n; ++k)
        if (sorted[k] != k)
            return false;
    if (order[0] != 0)
        return false;
    for (int k = 0; k < n; ++k)
        if (widths[k] < 0 || (visible[k] != 0 && visible[k] != 1))
            return false;
    QList<int> byPosition(n, 0);
    for (int k = 0; k < n; ++k) {
        const int col = k == 0 ? 0 : FReferenceOrder.value(k - 1, k);
        byPosition[order[k]] = col;
        if (col == 0) {
            SetColWidth(0, widths[k]);
            continue;
        }
        FModel->Column(col - 1).Width = widths[k];
        FModel->Column(col - 1).Visible = visible[k] == 1;
        applyColumn(col);
    }
    for (int pos = 1; pos < n; ++pos)
        MoveColumn(byPosition[pos], pos);
    return true;
}

void TDBKIVOGrid::SetReferenceOrder()
{
    FReferenceOrder.clear();
    for (int pos = 1; pos < ColCount(); ++pos)
        FReferenceOrder << RealColumn(pos);
}

void TDBKIVOGrid::ResetColumnOrder()
{
    for (int k = 0; k < FReferenceOrder.size(); ++k)
        MoveColumn(FReferenceOrder[k], k + 1);
}

// ---- properties -----------------------------------------------------------------------------------------------

void TDBKIVOGrid::SetKIVOSortField(const QString &value)
{
    FSortField = value;
    FSort = KIVOSortText(FSortField, FSortDirection);
    FModel->SetBoldHeader(FSortField.isEmpty() ? -1 : FSortColumn - 1);
}

void TDBKIVOGrid::SetKIVOStadiumElipse(bool value)
{
    FStadiumElipse = value;
    viewport()->update();
}

void TDBKIVOGrid::SetKIVOStadiumBorder(int value)
{
    FStadiumBorder = value;
    viewport()->update();
}

void TDBKIVOGrid::SetKIVOActiveRowShow(bool value)
{
    FActiveRowShow = value;
    recordCountChanged();
}

void TDBKIVOGrid::SetKIVOGridEnabled(bool value)
{
    FGridEnabled = value;
    recordCountChanged();
}

void TDBKIVOGrid::SetKIVOStadiumFarben(const QString &value)
{
    FStadiumText = value;
    FStadiumColors = std::make_unique<QHash<QString, QString>>(KIVOParseStatusColors(value));
    viewport()->update();
}

void TDBKIVOGrid::SetKIVOLiefStadiumFarben(const QString &value)
{
    FLiefStadiumText = value;
    FLiefStadiumColors = std::make_unique<QHash<QString, QString>>(KIVOParseStatusColors(value));
    viewport()->update();
}

// ---- values ---------------------------------------------------------------------------------------------------

QString TDBKIVOGrid::Cells(int col, int row) const
{
    if (row == 0)
        return col == 0 ? QString() : ColumnHeader(col);
    if (col < 1 || col >= ColCount())
        return QString();
    return FModel->CellText(row - 1, col - 1);
}

QString TDBKIVOGrid::GetValue(const QString &fieldName, int row, const QString &defaultValue) const
{
    const int col = ColumnByFieldName(fieldName);
    return col < 0 ? defaultValue : Cells(col, row);
}

int TDBKIVOGrid::GetValue(const QString &fieldName, int row, int defaultValue) const
{
    const int col = ColumnByFieldName(fieldName);
    if (col < 0)
        return -1;
    return rtl::StrToIntDef(Cells(col, row).trimmed(), defaultValue);
}

double TDBKIVOGrid::GetValue(const QString &fieldName, int row, double defaultValue) const
{
    const int col = ColumnByFieldName(fieldName);
    if (col < 0)
        return -1;
    QString text = Cells(col, row).trimmed();
    text.remove(u'.'); // thousands separators of the display text
    return rtl::StrToFloatDef(text, defaultValue);
}

int TDBKIVOGrid::Row() const
{
    return FModel->CurrentModelRow() + 1;
}

// ---- look -----------------------------------------------------------------------------------------------------

void TDBKIVOGrid::SetBands(bool on)
{
    FBands = on;
    viewport()->update();
}

void TDBKIVOGrid::SetBandColors(const QColor &primary, const QColor &secondary)
{
    FBandPrimary = primary;
    FBandSecondary = secondary;
    viewport()->update();
}

void TDBKIVOGrid::SetActiveRowColor(const QColor &color)
{
    FActiveRowColor = color;
    viewport()->update();
}

void TDBKIVOGrid::SetEllipsis(bool on)
{
    setTextElideMode(on ? Qt::ElideRight : Qt::ElideNone);
}

int TDBKIVOGrid::DefaultRowHeight() const
{
    return verticalHeader()->defaultSectionSize();
}

void TDBKIVOGrid::SetDefaultRowHeight(int height)
{
    const bool was = FApplying;
    FApplying = true;
    verticalHeader()->setDefaultSectionSize(std::max(4, height));
    FApplying = was;
}

int TDBKIVOGrid::FixedRowHeight() const
{
    return horizontalHeader()->height();
}

void TDBKIVOGrid::SetFixedRowHeight(int height)
{
    horizontalHeader()->setFixedHeight(std::max(4, height));
    updateGeometries();
}

int TDBKIVOGrid::RowHeight(int row) const
{
    if (row >= 1 && row <= FModel->rowCount())
        return rowHeight(row - 1);
    return row == 0 ? FixedRowHeight() : DefaultRowHeight();
}

void TDBKIVOGrid::SetRowSizing(bool on)
{
    verticalHeader()->setSectionResizeMode(on ? QHeaderView::Interactive : QHeaderView::Fixed);
}

void TDBKIVOGrid::SetColSizing(bool on)
{
    horizontalHeader()->setSectionResizeMode(on ? QHeaderView::Interactive : QHeaderView::Fixed);
}

void TDBKIVOGrid::SetColMoving(bool on)
{
    horizontalHeader()->setSectionsMovable(on);
}

bool TDBKIVOGrid::ColMoving() const
{
    return horizontalHeader()->sectionsMovable();
}

void TDBKIVOGrid::SetEditing(bool on)
{
    FModel->SetEditable(on);
    setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                       : QAbstractItemView::NoEditTriggers);
}

void TDBKIVOGrid::SetSearchFooterVisible(bool on)
{
    FSearchFooter->setVisible(on);
    updateGeometries();
}

QString TDBKIVOGrid::SearchText() const
{
    return FSearchFooter->edSearch->text();
}

bool TDBKIVOGrid::SearchHighlight() const
{
    return FSearchFooter->cbHighlight->isChecked();
}

bool TDBKIVOGrid::SearchMatchCase() const
{
    return FSearchFooter->cbMatchCase->isChecked();
}

int TDBKIVOGrid::stadiumColumn() const
{
    return ColumnByFieldName(QStringLiteral("STADIUM"));
}

int TDBKIVOGrid::liefStatusColumn() const
{
    return ColumnByFieldName(QStringLiteral("LIEF_STATUS"));
}

TDBKIVOCellStyle TDBKIVOGrid::CellStyle(int col, int row) const
{
    TDBKIVOCellStyle s;
    if (row < 1)
        return s;
    if (FBands && col >= 1 && col < ColCount() && FModel->Columns()[col - 1].Bands)
        s.Brush = row % 2 == 1 ? FBandPrimary : FBandSecondary;
    if (FActiveRowShow && FModel->rowCount() > 1 && row == Row())
        s.Brush = FActiveRowColor;
    const db::DataSet *ds = DataSource();
    if (!ds)
        return s;
    if (ds->Active() && ds->IsEmpty() && ds->State() != db::DataSetState::Insert)
        return s; // an empty list is drawn as it is
    const int stc = stadiumColumn();
    if (stc > 0) {
        const QString stadium = Cells(stc, row);
        if (stadium == u"127") {
            s.FontColor = ToQColor(clSilver);
            s.StrikeOut = true;
        } else if (stadium == u"126") {
            s.FontColor = ToQColor(clNavy);
        }
        if (FStadiumColors && col == stc)
            s.DefaultDraw = false;
    }
    if (FLiefStadiumColors && col > 0 && col == liefStatusColumn())
        s.DefaultDraw = false;
    if (OnGetCellColor)
        OnGetCellColor(col, row, s);
    return s;
}

bool TDBKIVOGrid::cellHasStatusMark(int col, int row) const
{
    if (row < 1 || col < 1)
        return false;
    return (FStadiumColors && col == stadiumColumn()) || (FLiefStadiumColors && col == liefStatusColumn());
}

// ---- selection and clipboard ----------------------------------------------------------------------------------

QString TDBKIVOGrid::SelectionText() const
{
    QModelIndexList cells = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    if (cells.isEmpty() && currentIndex().isValid())
        cells << currentIndex();
    std::map<int, std::map<int, QString>> rows; // row -> display position -> text
    for (const QModelIndex &i : std::as_const(cells)) {
        const int col = i.column() + 1;
        // what is not on screen is not copied: hidden columns (purchase prices without the right) and those of
        // width 0
        if (IsHiddenColumn(col) || ColWidth(col) == 0)
            continue;
        rows[i.row()][DisplayColumn(col)] = FModel->CellText(i.row(), i.column());
    }
    QStringList lines;
    for (const auto &[row, cols] : rows) {
        QStringList texts;
        for (const auto &[pos, text] : cols)
            texts << text;
        lines << texts.join(u'\t');
    }
    return lines.join(u'\n');
}

void TDBKIVOGrid::CopySelectionToClipboard() const
{
    QApplication::clipboard()->setText(SelectionText());
}

// ---- events ---------------------------------------------------------------------------------------------------

void TDBKIVOGrid::recordCountChanged()
{
    const db::DataSet *ds = DataSource();
    if (!ds || !ds->Active())
        return;
    const bool on = FGridEnabled || ds->RecordCount() > 0 || ds->State() == db::DataSetState::Insert;
    if (on != isEnabled())
        setEnabled(on);
    // A changed row count lays the view out at once instead of on the next turn of the event loop, so the
    // window paints the grid once for the change, not once before and once after that layout.
    executeDelayedItemsLayout();
    // Where a cell's look depends only on its own row, the model's notices mark what changed; otherwise any row
    // may look different now (the active row, the owner's colours).
    if (!keepsRowLook())
        viewport()->update();
}

bool TDBKIVOGrid::keepsRowLook()
{
    if (FActiveRowShow)
        return false; // the active row's look goes with the cursor, which the callers repaint for
    if (!OnGetCellColor)
        return true;
    if (!OnCellColorContext)
        return false;
    QVariant now = OnCellColorContext();
    if (now == FColorContext)
        return true;
    FColorContext = std::move(now);
    viewport()->update(); // every row in the new context
    return false;
}

void TDBKIVOGrid::rowsChangedAt(int first, bool atEnd)
{
    FChangedFrom = FChangedFrom < 0 ? first : std::min(FChangedFrom, first);
    FTailOnly = FTailOnly && atEnd;
}

void TDBKIVOGrid::doItemsLayout()
{
    const int from = FChangedFrom;
    const bool tailOnly = FTailOnly;
    const int shownLength = FShownLength;
    FChangedFrom = -1;
    FTailOnly = true;
    FShownLength = -1;
    if (from < 0 || !tailOnly || !keepsRowLook()) {
        QTableView::doItemsLayout();
        FShownOffset = -1; // the whole list is repainted
        return;
    }
    // Rows came or went at the end only: the rows above keep their place and look. Scrolling to follow the
    // cursor moves them on screen as they are; what the scroll uncovers is painted then.
    noteShownOffset();
    updateGeometries();
    // the layout may have moved the row header without the rows (at the end of the list it aligns the last row
    // with the bottom): the rows on screen follow it
    const int offset = verticalHeader()->offset();
    if (offset != FShownOffset)
        viewport()->scroll(0, FShownOffset - offset);
    FShownOffset = offset;
    if (!verticalHeader()->updatesEnabled())
        verticalHeader()->setUpdatesEnabled(true);
    updateRowsFrom(from, shownLength);
}

void TDBKIVOGrid::noteShownOffset()
{
    if (FShownOffset < 0)
        FShownOffset = verticalHeader()->offset();
}

void TDBKIVOGrid::noteShownRows()
{
    noteShownOffset();
    if (FShownLength < 0)
        FShownLength = verticalHeader()->length();
}

bool TDBKIVOGrid::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Paint)
        FShownOffset = -1; // what is marked is painted now: the view's own offset holds again
    return QTableView::viewportEvent(event);
}

void TDBKIVOGrid::scrollContentsBy(int dx, int dy)
{
    QHeaderView *rows = verticalHeader();
    // Qt's view moves the rows on screen as far as the row header moves; where a layout had moved the header
    // alone, it goes back to where the rows on screen were drawn first, so they move as far as they must
    if (dy != 0 && FShownOffset >= 0 && rows->offset() != FShownOffset)
        rows->setOffset(FShownOffset);
    QTableView::scrollContentsBy(dx, dy);
    if (FShownOffset >= 0)
        FShownOffset = rows->offset();
}

void TDBKIVOGrid::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    // while rows are to be laid out the view leaves the cells to that layout: it repaints from these rows down
    if (FChangedFrom >= 0 && topLeft.isValid())
        FChangedFrom = std::min(FChangedFrom, topLeft.row());
    if (!keepsRowLook() || !topLeft.isValid() || !bottomRight.isValid() || topLeft == bottomRight) {
        QTableView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    if (FModel->Editable()) {
        // cell by cell, as the view passes one cell on to its editor and repaints it
        for (int r = topLeft.row(); r <= bottomRight.row(); ++r)
            for (int c = topLeft.column(); c <= bottomRight.column(); ++c) {
                const QModelIndex cell = FModel->index(r, c);
                QTableView::dataChanged(cell, cell, roles);
            }
        return;
    }
    // without editors a changed row repaints as one strip (a new line has some forty fields set one by one)
    if (!isVisible())
        return;
    const int width = viewport()->width();
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r)
        if (const int y = rowViewportPosition(r); y + rowHeight(r) > 0 && y < viewport()->height())
            viewport()->update(QRect(0, y, width, rowHeight(r)));
}

void TDBKIVOGrid::updateRowsFrom(int row, int shownLength)
{
    const int rows = FModel->rowCount();
    if (row == std::numeric_limits<int>::max())
        return;
    int top = 0;
    if (row < rows)
        top = rowViewportPosition(row);
    else if (rows > 0)
        top = rowViewportPosition(rows - 1) + rowHeight(rows - 1);
    const QRect list = viewport()->rect();
    top = std::max(top, 0);
    // below the rows as they are now and as they were drawn the list is empty, and stays so
    const QHeaderView *header = verticalHeader();
    const int bottom =
        std::min(list.height(), std::max(header->length(), shownLength) - header->offset());
    if (top < bottom)
        viewport()->update(QRect(0, top, list.width(), bottom - top));
}

void TDBKIVOGrid::followCursor()
{
    const int mr = FModel->CurrentModelRow();
    if (mr < 0 || FFollowing)
        return;
    int col = currentIndex().isValid() ? currentIndex().column() : -1;
    if (col < 0) {
        for (int pos = 1; pos < ColCount() && col < 0; ++pos) {
            const int c = RealColumn(pos);
            if (!IsHiddenColumn(c))
                col = c - 1;
        }
    }
    if (col < 0)
        return;
    const QModelIndex target = FModel->index(mr, col);
    if (currentIndex() == target)
        return;
    FFollowing = true;
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    FFollowing = false;
}

void TDBKIVOGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    db::DataSet *ds = DataSource();
    if (FFollowing || FModel->Notifying() || !current.isValid() || !ds || !ds->Active())
        return;
    if (current.row() == FModel->CurrentModelRow())
        return;
    FFollowing = true;
    try {
        FModel->MoveTo(current.row());
    } catch (const db::DbError &e) {
        qCWarning(lcUi).noquote() << "row change refused:" << e.message();
        FFollowing = false;
        followCursor();
        if (OnEditError)
            OnEditError(e.message());
        return;
    }
    FFollowing = false;
    followCursor();
}

void TDBKIVOGrid::contextMenuEvent(QContextMenuEvent *event)
{
    const db::DataSet *ds = DataSource();
    if (ds && ds->Active() && ds->IsEmpty()) {
        event->accept();
        return; // no menu over an empty list
    }
    if (!FPopupMenu) {
        QTableView::contextMenuEvent(event);
        return;
    }
    FPopupMenu->setProperty("kivoPopupComponent", QVariant::fromValue<QObject *>(this));
    FPopupMenu->popup(event->globalPos());
    event->accept();
}

void TDBKIVOGrid::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState &&
        event->modifiers() == Qt::NoModifier && FEnterAdvances && currentIndex().isValid()) {
        // Enter moves to the next visible cell, at the end of a row to the first one of the next row
        const QModelIndex cur = currentIndex();
        int pos = DisplayColumn(cur.column() + 1) + 1;
        int row = cur.row();
        while (true) {
            if (pos >= ColCount()) {
                pos = 1;
                ++row;
            }
            if (row >= FModel->rowCount())
                break;
            const int c = RealColumn(pos);
            if (!IsHiddenColumn(c) && ColWidth(c) > 0) {
                setCurrentIndex(FModel->index(row, c - 1));
                break;
            }
            ++pos;
        }
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool TDBKIVOGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == verticalHeader()->viewport() && event->type() == QEvent::MouseButtonRelease && FRowResizing) {
        FRowResizing = false;
        if (OnEndRowSize)
            OnEndRowSize();
    }
    return QTableView::eventFilter(watched, event);
}

void TDBKIVOGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    updateGeometries();
}

void TDBKIVOGrid::updateGeometries()
{
    QTableView::updateGeometries();
    if (!FSearchFooter)
        return;
    const QMargins m = viewportMargins();
    const int fh = FSearchFooter->isVisibleTo(this) ? FSearchFooter->sizeHint().height() : 0;
    if (m.bottom() != fh)
        setViewportMargins(m.left(), m.top(), m.right(), fh);
    if (fh > 0) {
        const QRect vr = viewport()->geometry();
        int bottom = vr.bottom() + 1;
        if (horizontalScrollBar()->isVisible())
            bottom = std::max(bottom, horizontalScrollBar()->geometry().bottom() + 1);
        FSearchFooter->setGeometry(0, bottom, width(), fh);
        FSearchFooter->raise();
    }
}

void TDBKIVOGrid::columnResized(int section, int oldSize, int newSize)
{
    if (FApplying || section < 0 || section >= FModel->columnCount())
        return;
    const int col = section + 1;
    if (horizontalHeader()->isSectionHidden(section))
        return;
    bool allow = true;
    if (OnColumnSize)
        OnColumnSize(col, allow);
    const int min = FModel->Columns()[section].MinSize;
    if (!allow || (newSize < min && oldSize >= min)) {
        const int back = allow ? min : oldSize;
        FApplying = true;
        horizontalHeader()->resizeSection(section, back);
        FApplying = false;
        FModel->Column(section).Width = back;
        return;
    }
    FModel->Column(section).Width = newSize;
}

void TDBKIVOGrid::columnMoved(int, int, int)
{
    viewport()->update();
}

void TDBKIVOGrid::rowResized(int, int, int newSize)
{
    if (FApplying)
        return;
    // rows are sized together
    FApplying = true;
    verticalHeader()->setDefaultSectionSize(newSize);
    FApplying = false;
    FRowResizing = true;
}

} // namespace kivo
