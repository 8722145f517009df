#pragma once
// TDBKIVOGrid: the data grid of every list in the till (receipt journal, cash book, closings, article, address and
// postcode searches, serial numbers), a table view over one dataset of the data layer.
//
//   TDBKIVOGrid grid;
//   grid.AddColumn(QStringLiteral("RDATUM"), QStringLiteral("Datum"));
//   grid.AddColumn(QStringLiteral("STADIUM"), QStringLiteral("S"), 40);
//   grid.SetDataSource(&qryJournal);
//   grid.OnCanSort = [&](int, bool &) { reopenOrderedBy(grid.KIVOSort()); };
//
// The grid never sorts its rows itself: a header click turns the column's field into an SQL sort expression
// (KIVOSortExpression), toggles " DESC" on the same column and leaves KIVOSort for the owning form, which reloads
// its query. Rows of aborted (STADIUM 127) and cancelling (126) documents are coloured; the grid disables itself
// while its dataset is empty. The per-user layout is kept by the grid-layout helper under RegistryKey.
//
// Numbering follows the grid the lists were designed on: row 0 is the header row and data rows count from 1;
// column 0 is the fixed indicator column (the vertical header) and data columns count from 1. The model behind
// the view (TDBKIVOGridModel) counts rows and columns from 0 without the fixed ones.
//
// The model follows the dataset's notices with the begin/end notifications of Qt's model/view: an appended or
// inserted row shows from the moment the dataset enters insert state until it is posted or cancelled; the
// view's current row follows the dataset's cursor and a row chosen in the view moves the cursor (which posts a
// pending edit, as leaving a row does). Painting a screenful reads only the rows on screen.
//
// Implemented in ui/dbkivogrid.cpp (the view: columns, states, look, events), dbkivogrid_model.cpp (the model),
// dbkivogrid_sort.cpp (sort mapping, header click, stored sort) and dbkivogrid_draw.cpp (cells, search footer).

#include "ui/vexacolor.h"
#include "ui/vexadatalink.h"

#include "platform/db/dataset.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <memory>
#include <vector>

#include <QMenu>
class QLineEdit;
class QCheckBox;
class QPushButton;
class QWidget;

namespace kivo {

// The SQL sort expression of a column's (upper-cased) field name: the fixed mapping table, else the name less its
// "CALC_", "_STRING" or "_STR" parts (a name with "_STRASSE" keeps its "_STR"), else the name itself.
QString KIVOSortExpression(const QString &name);
// Whether text is one of the expressions of the mapping table (blanks as the table has them).
bool KIVOIsMappedSortExpression(const QString &text);
// ORDER BY text of a sort field and a direction ("" or " DESC"): a descending multi-column expression is
// descending in each of its parts ("LENGTH(VVTNUM) DESC,VVTNUM DESC").
QString KIVOSortText(const QString &sortField, const QString &direction);

// A status colour list as the grid reads it: "name=caption|colour" items, comma-separated (items with blanks
// quoted); each name maps to the text after the item's last "|".
QHash<QString, QString> KIVOParseStatusColors(const QString &text);

// One data column of the grid.
struct TDBKIVOGridColumn
{
    QString FieldName;
    QString Header;
    int Tag = 0;
    int Width = 64;      // kept while the column is hidden
    bool Visible = true; // a visible column of width 0 takes no room but can be dragged open again
    bool Bands = true;   // row bands in this column
    int MinSize = 0;     // smallest width the user can drag the column to
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// How one cell is drawn; the grid's colour rules and the owner's OnGetCellColor change it.
struct TDBKIVOCellStyle
{
    QColor Brush;     // background; invalid: the band or window colour
    QColor FontColor; // invalid: the window text colour
    bool Bold = false;
    bool StrikeOut = false;
    bool DefaultDraw = true; // false: the cell's own text (or check box) is not drawn
};

class TDBKIVOGrid;

class TDBKIVOGridModel : public QAbstractTableModel, private db::DataSetObserver
{
    Q_OBJECT
public:
    explicit TDBKIVOGridModel(QObject *parent = nullptr);
    ~TDBKIVOGridModel() override;

    db::DataSet *DataSet() const { return FDataSet; }
    void SetDataSet(db::DataSet *dataSet);

    // Columns (model column i is grid column i + 1).
    const QList<TDBKIVOGridColumn> &Columns() const { return FColumns; }
    TDBKIVOGridColumn &Column(int i) { return FColumns[i]; }
    void AddColumn(const TDBKIVOGridColumn &column);
    void SetHeader(int i, const QString &header);
    void SetBoldHeader(int section);
    // The sort glyph on a header section (-1: none).
    void SetSortGlyph(int section, bool descending, bool shown);
    void SetEditable(bool on) { FEditable = on; }
    bool Editable() const { return FEditable; }

    // The dataset row shown in a model row, -1 for the row being inserted (or none).
    int DataSetRow(int modelRow) const;
    // The model row of the dataset's cursor; -1 without rows.
    int CurrentModelRow() const;
    // The field of a column while the dataset is open; null otherwise.
    db::Field *FieldOf(int column) const;
    // Moves the cursor to the row shown in a model row. A pending edit of the row being left is posted first, an
    // untouched new row is dropped; a refused post throws db::DbError and the cursor stays.
    void MoveTo(int modelRow);
    // The stored value and the display text of a cell, without moving the cursor.
    QVariant CellValue(int row, int column) const;
    QString CellText(int row, int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // Whether a notice of the dataset is being passed on (a view ignores the current-row changes it causes).
    bool Notifying() const { return FNotifying > 0; }

    // Text a cell edit writes to a field: line feeds go from single-line text fields (never from memos).
    static QString SavedCellText(const db::Field &field, const QString &text);

    // Raised after each notice of the dataset (the grid updates its enabled state and current row).
    std::function<void()> OnDataSetChanged;
    // Raised when the dataset's cursor moved or a row came or went.
    std::function<void()> OnCurrentChanged;
    // A cell edit the dataset refused: the German message.
    std::function<void(const QString &)> OnEditError;

private:
    void dataSetReset(db::DataSet &) override;
    void rowChanged(db::DataSet &, int row) override;
    void rowInserted(db::DataSet &, int row) override;
    void rowAboutToBeRemoved(db::DataSet &, int row) override;
    void rowRemoved(db::DataSet &, int row) override;
    void currentChanged(db::DataSet &) override;
    void stateChanged(db::DataSet &) override;
    void fieldChanged(db::DataSet &, int field) override;
    void dataSetDestroyed(db::DataSet &) override;

    void reset();
    void changed();
    void indicatorMoved();
    int fieldIndex(int column) const;
    int modelRowOfDataSetRow(int row) const;
    QString displayText(int row, int column, const db::Field &field, const QVariant &value) const;

    // Display texts of stored cells, each kept with the value and the format it was made from: a receipt's rows are
    // repainted on every new line but seldom change, and formatting (dates in local time above all) is the costly
    // part of painting. An entry is used only while its value, the field's type and display format are the same.
    struct CachedText
    {
        QVariant Value;
        QString Text;
        QString Mask;
        int Type = -1;
    };
    mutable std::vector<std::vector<CachedText>> FTexts; // per dataset row, per column

    db::DataSet *FDataSet = nullptr;
    QList<TDBKIVOGridColumn> FColumns;
    mutable QList<int> FFieldIndex; // field index per column, -1 when the dataset has no such field
    int FRowCount = 0;
    int FInsertRow = -1; // model row of the row being inserted
    int FEditRow = -1;   // model row being edited
    bool FRemoving = false;
    int FNotifying = 0;
    int FIndicatorRow = -1;
    int FBoldHeader = -1;
    int FGlyphSection = -1;
    bool FGlyphDescending = false;
    bool FGlyphShown = true;
    bool FEditable = false;
};

// The search footer below the grid: a text, "Nächster", "Vorheriger", "Hervorheben" and
// "Groß-/Kleinschreibung". A search looks through the cell texts of the visible columns and moves the cursor.
class TDBKIVOGridSearchFooter : public QWidget
{
    Q_OBJECT
public:
    explicit TDBKIVOGridSearchFooter(TDBKIVOGrid *grid, QWidget *parent = nullptr);

    QLineEdit *edSearch = nullptr;
    QPushButton *btnNext = nullptr;
    QPushButton *btnPrevious = nullptr;
    QCheckBox *cbHighlight = nullptr;
    QCheckBox *cbMatchCase = nullptr;
    QPushButton *btnClose = nullptr;

    void SetCaptions(const QString &next, const QString &previous, const QString &highlight, const QString &matchCase);
    void SetShowClose(bool on);
    // Finds the next (or previous) row from the current one whose visible cells hold the text.
    bool Search(bool forward);

private:
    TDBKIVOGrid *FGrid;
};

class TDBKIVOGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TDBKIVOGrid(QWidget *parent = nullptr);
    ~TDBKIVOGrid() override;

    // ---- data and columns -------------------------------------------------------------------------------
    TDBKIVOGridModel *GridModel() const { return FModel; }
    db::DataSet *DataSource() const { return FModel->DataSet(); }
    void SetDataSource(db::DataSet *dataSet);

    // Appends a data column; answers its grid column number (from 1).
    int AddColumn(const QString &fieldName, const QString &header = QString(), int width = 64, int tag = 0);
    // Grid columns including the fixed column 0.
    int ColCount() const { return int(FModel->Columns().size()) + 1; }
    // The grid column bound to a field (case-insensitive), -1 for none.
    int ColumnByFieldName(const QString &fieldName) const;
    QString ColumnFieldName(int col) const;
    QString ColumnHeader(int col) const;
    void SetColumnHeader(int col, const QString &header);
    int ColumnTag(int col) const;
    void SetColumnTag(int col, int tag);
    void SetColumnAlignment(int col, Qt::Alignment alignment);
    void SetColumnBands(int col, bool on);
    void SetColumnMinSize(int col, int width);
    // Width of a column (the remembered width while it is hidden); column 0 is the indicator column.
    int ColWidth(int col) const;
    void SetColWidth(int col, int width);
    void HideColumn(int col);
    void UnHideColumn(int col);
    bool IsHiddenColumn(int col) const;
    void UnHideColumnsAll();
    // The column at a display position and back (position 0 is always the fixed column).
    int DisplayColumn(int col) const;
    int RealColumn(int position) const;
    void MoveColumn(int col, int position);

    // ---- column states ----------------------------------------------------------------------------------
    // "count#widths#order#visibility": count the grid's columns (with column 0), then one comma-separated entry
    // per column in reference order: width, display position, "1" shown or "0" hidden.
    QString ColumnStatesToString() const;
    // Applies a column-state text; false (nothing changed) when it does not fit this grid.
    bool StringToColumnStates(const QString &text);
    // The current column order becomes the order to which a column-state text refers.
    void SetReferenceOrder();
    // Back to the reference order.
    void ResetColumnOrder();

    // ---- properties of the lists ------------------------------------------------------------------------
    QString RegistryKey() const { return FRegistryKey; }
    void SetRegistryKey(const QString &value) { FRegistryKey = value; }
    QString KIVOColumnStates() const { return FColumnStates; }
    void SetKIVOColumnStates(const QString &value) { FColumnStates = value; }
    QString KIVOSortField() const { return FSortField; }
    void SetKIVOSortField(const QString &value);
    QString KIVOFieldName() const { return FFieldName; }
    void SetKIVOFieldName(const QString &value) { FFieldName = value; }
    QString KIVOSortDirection() const { return FSortDirection; }
    void SetKIVOSortDirection(const QString &value) { FSortDirection = value; }
    // The ORDER BY text the owning form applies; writing stores the text as given.
    QString KIVOSort() const { return FSort; }
    void SetKIVOSort(const QString &value) { FSort = value; }
    int KIVOMinRowHeight() const { return FMinRowHeight; }
    void SetKIVOMinRowHeight(int value) { FMinRowHeight = value; }
    int KIVOMaxRowHeight() const { return FMaxRowHeight; }
    void SetKIVOMaxRowHeight(int value) { FMaxRowHeight = value; }
    bool KIVOStadiumElipse() const { return FStadiumElipse; }
    void SetKIVOStadiumElipse(bool value);
    int KIVOStadiumBorder() const { return FStadiumBorder; }
    void SetKIVOStadiumBorder(int value);
    bool KIVOActiveRowShow() const { return FActiveRowShow; }
    void SetKIVOActiveRowShow(bool value);
    bool KIVOGridEnabled() const { return FGridEnabled; }
    void SetKIVOGridEnabled(bool value);
    QString KIVOStadiumFarben() const { return FStadiumText; }
    void SetKIVOStadiumFarben(const QString &value);
    QString KIVOLiefStadiumFarben() const { return FLiefStadiumText; }
    void SetKIVOLiefStadiumFarben(const QString &value);
    const QHash<QString, QString> *StadiumColors() const { return FStadiumColors.get(); }
    const QHash<QString, QString> *LiefStadiumColors() const { return FLiefStadiumColors.get(); }

    // ---- sorting ----------------------------------------------------------------------------------------
    // A header click: the grid computes the new sort and raises OnCanSort (the grid's own sort is refused).
    void DoCanSort(int col, bool &canSort);
    // Restores a stored sort; a field that is neither a mapped expression nor a field of the grid's columns or
    // dataset, or a direction other than "" and " DESC", is ignored (the sort stays as it is).
    void SetSort(const QString &sortField, const QString &sortDirection, const QString &fName);
    // Whether a sort field may reach SQL: an expression of the mapping table or a field of the grid.
    bool IsAllowedSortField(const QString &sortField) const;
    // The sort glyph in the header (hidden until the layout helper switches it on).
    void SetSortIndicatorVisible(bool on);
    bool SortIndicatorVisible() const;
    // Puts the sort glyph on a column (-1: none), as a form does that chose the sort itself.
    void SetSortColumn(int col, bool descending) { placeSortGlyph(col, descending); }
    // The column the sort glyph stands on (-1 none) and whether it shows descending.
    int SortColumn() const { return FSortColumn; }
    bool SortDescending() const { return FSortDescending; }

    // ---- cell values ------------------------------------------------------------------------------------
    QString GetValue(const QString &fieldName, int row, const QString &defaultValue) const;
    int GetValue(const QString &fieldName, int row, int defaultValue) const;
    double GetValue(const QString &fieldName, int row, double defaultValue) const;
    QString GetValue(const QString &fieldName, int row, const char *defaultValue) const = delete;
    // Cell text of (col, row) in grid numbering.
    QString Cells(int col, int row) const;
    int RowCount() const { return FModel->rowCount() + 1; }
    // Current data row (from 1; 0 without rows).
    int Row() const;

    // ---- look -------------------------------------------------------------------------------------------
    void SetBands(bool on);
    bool Bands() const { return FBands; }
    void SetBandColors(const QColor &primary, const QColor &secondary);
    QColor PrimaryBandColor() const { return FBandPrimary; }
    QColor SecondaryBandColor() const { return FBandSecondary; }
    void SetActiveRowColor(const QColor &color);
    QColor ActiveRowColor() const { return FActiveRowColor; }
    void SetHighlightColor(const QColor &color) { FHighlightColor = color; }
    QColor HighlightColor() const { return FHighlightColor; }
    void SetEllipsis(bool on);
    int DefaultRowHeight() const;
    void SetDefaultRowHeight(int height);
    int FixedRowHeight() const;
    void SetFixedRowHeight(int height);
    // Height of a row (1 is the first data row).
    int RowHeight(int row) const;
    void SetRowSizing(bool on);
    void SetColSizing(bool on);
    void SetColMoving(bool on);
    bool ColMoving() const;
    void SetEditing(bool on);
    bool Editing() const { return FModel->Editable(); }
    void SetEnterAdvances(bool on) { FEnterAdvances = on; }
    bool EnterAdvances() const { return FEnterAdvances; }
    TDBKIVOGridSearchFooter *SearchFooter() const { return FSearchFooter; }
    // The search footer below the rows (hidden at first).
    void SetSearchFooterVisible(bool on);
    QString SearchText() const;
    bool SearchHighlight() const;
    bool SearchMatchCase() const;

    // The cell style of a data cell after the grid's rules and OnGetCellColor.
    TDBKIVOCellStyle CellStyle(int col, int row) const;

    // The context menu (not owned).
    QMenu *PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu *menu) { FPopupMenu = menu; }

    // Selected cells' text, tab-separated per row, hidden columns left out.
    QString SelectionText() const;
    void CopySelectionToClipboard() const;

    // ---- events -----------------------------------------------------------------------------------------
    // Raised by a header click after the grid's own sort was refused.
    std::function<void(int col, bool &canSort)> OnCanSort;
    // Per cell (grid numbering): the owner's colours, after the grid's own.
    std::function<void(int col, int row, TDBKIVOCellStyle &style)> OnGetCellColor;
    // What OnGetCellColor reads besides the cell's own row (a header flag, a margin). Without it any row may look
    // different after any change, and the whole list is repainted; with it, while it gives the value it gave at the
    // last repaint of the whole list, a cell's look depends on its own row alone and a change repaints the rows it
    // touched.
    std::function<QVariant()> OnCellColorContext;
    // The user ended resizing a row.
    std::function<void()> OnEndRowSize;
    // The user starts resizing a column: allow may be set to false.
    std::function<void(int col, bool &allow)> OnColumnSize;
    // A cell edit that the dataset refused.
    std::function<void(const QString &)> OnEditError;

    // Lays the rows out; after rows came or went only at the end of the list, only the rows from the first of
    // them down are repainted.
    void doItemsLayout() override;

protected Q_SLOTS:
    // A changed range of cells repaints its rows (Qt's view repaints the whole list for more than one cell).
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    friend class TDBKIVOGridDelegate;
    void recordCountChanged();
    void followCursor();
    void headerClicked(int section);
    void columnResized(int section, int oldSize, int newSize);
    void columnMoved(int logical, int oldVisual, int newVisual);
    void rowResized(int section, int oldSize, int newSize);
    void applyColumn(int col);
    void placeSortGlyph(int col, bool descending);
    bool cellHasStatusMark(int col, int row) const;
    int stadiumColumn() const;
    int liefStatusColumn() const;

    TDBKIVOGridModel *FModel;
    QPointer<QMenu> FPopupMenu;
    TDBKIVOGridSearchFooter *FSearchFooter = nullptr;
    QList<int> FReferenceOrder; // grid columns (from 1) in reference order
    QString FRegistryKey;
    QString FColumnStates;
    QString FSortField;
    QString FFieldName;
    QString FSortDirection;
    QString FSort;
    int FMinRowHeight = 22;
    int FMaxRowHeight = -1;
    bool FStadiumElipse = false;
    int FStadiumBorder = 4;
    bool FActiveRowShow = false;
    bool FGridEnabled = false;
    QString FStadiumText;
    QString FLiefStadiumText;
    std::unique_ptr<QHash<QString, QString>> FStadiumColors;
    std::unique_ptr<QHash<QString, QString>> FLiefStadiumColors;
    int FSortColumn = -1;
    bool FSortDescending = false;
    bool FSortIndicator = false;
    bool FBands = false;
    QColor FBandPrimary = Qt::white;
    QColor FBandSecondary = QColor(0xF5, 0xF5, 0xF5);
    QColor FActiveRowColor = ToQColor(0x00F8F8F8);
    QColor FHighlightColor = Qt::red;
    bool FEnterAdvances = true;
    bool FFollowing = false;
    bool FRowResizing = false;
    bool FApplying = false;
    // ---- repainting after rows came or went at the end of the list
    void rowsChangedAt(int first, bool atEnd);
    // Whether a cell's look depends on its own row alone: no active row shown, and no owner's colours or colours
    // whose context (OnCellColorContext) is unchanged. When that context changed, the whole list is marked for
    // repainting and the context given now is the one later changes are compared with.
    bool keepsRowLook();
    // Repaints the rows from row down to the end of the rows as they are and as they were drawn (shownLength,
    // the row header's length then; -1 for unknown).
    void updateRowsFrom(int row, int shownLength);
    void noteShownOffset();
    // Before rows come or go: where and how long the list on screen was drawn.
    void noteShownRows();
    // first model row that came, went or changed since the last layout (-1: none; the largest int: none, the row
    // header changed)
    int FChangedFrom = -1;
    bool FTailOnly = true; // and all of them at the end of the list
    // the row header's offset at which the rows on screen were drawn, from a change of rows until the next paint
    // (-1: the view's own offset)
    int FShownOffset = -1;
    // the row header's length before rows came or went, until the next layout (-1: none noted)
    int FShownLength = -1;
    // the owner's colour context at the last repaint of the whole list
    QVariant FColorContext;
};

} // namespace kivo
