// The table model of the data grid over one dataset (see ui/dbkivogrid.h for the order of its notices).
#include "ui/dbkivogrid.h"

#include "ui/uilog.h"

#include "platform/db/dberror.h"

#include <QDateTime>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <bit>
#include <map>

namespace kivo {

namespace {

// ---- pictures of the grid --------------------------------------------------------------------------------------

QIcon SortGlyph(bool descending)
{
    // Both icons are drawn on first use and kept until the program ends.
    static QIcon up, down;
    QIcon &icon = descending ? down : up;
    if (icon.isNull()) {
        QPixmap pm(12, 12);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x50, 0x50, 0x50));
        QPainterPath tri;
        if (descending) {
            // The y axis points down, so this triangle has its tip at the bottom; the ascending
            // one below has it at the top.
            tri.moveTo(2, 4);
            tri.lineTo(10, 4);
            tri.lineTo(6, 9);
        } else {
            tri.moveTo(2, 8);
            tri.lineTo(10, 8);
            tri.lineTo(6, 3);
        }
        tri.closeSubpath();
        p.drawPath(tri);
        // The painter has to let go of the pixmap before the icon takes a copy.
        p.end();
        icon = QIcon(pm);
    }
    return icon;
}

// The indicator column: a triangle on the current row, an I-beam while it is edited, a star while inserted.
QIcon IndicatorGlyph(db::DataSetState state)
{
    // One icon is kept per dataset state. States other than Edit and Insert draw the same
    // triangle, each under its own key.
    static std::map<int, QIcon> icons;
    QIcon &icon = icons[int(state)];
    if (icon.isNull()) {
        QPixmap pm(10, 10);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.2));
        if (state == db::DataSetState::Edit) {
            p.drawLine(QPointF(5, 1), QPointF(5, 9));
            p.drawLine(QPointF(3, 1), QPointF(7, 1));
            p.drawLine(QPointF(3, 9), QPointF(7, 9));
        } else if (state == db::DataSetState::Insert) {
            p.drawLine(QPointF(5, 1), QPointF(5, 9));
            p.drawLine(QPointF(1.5, 3), QPointF(8.5, 7));
            p.drawLine(QPointF(1.5, 7), QPointF(8.5, 3));
        } else {
            QPainterPath tri;
            tri.moveTo(2, 1);
            tri.lineTo(8, 5);
            tri.lineTo(2, 9);
            tri.closeSubpath();
            p.setBrush(QColor(0x30, 0x30, 0x30));
            p.drawPath(tri);
        }
        p.end();
        icon = QIcon(pm);
    }
    return icon;
}

} // namespace

TDBKIVOGridModel::TDBKIVOGridModel(QObject *parent) : QAbstractTableModel(parent) {}

TDBKIVOGridModel::~TDBKIVOGridModel()
{
    // Without this the dataset would go on sending notices to a deleted model. The pointer is
    // already null if the dataset was destroyed first.
    if (FDataSet)
        FDataSet->removeObserver(this);
}

// The dataset is observed, not owned. Setting the same one again does nothing, and null leaves a
// model with columns but no rows.
void TDBKIVOGridModel::SetDataSet(db::DataSet *dataSet)
{
    if (FDataSet == dataSet)
        return;
    if (FDataSet)
        FDataSet->removeObserver(this);
    FDataSet = dataSet;
    if (FDataSet)
        FDataSet->addObserver(this);
    reset();
}

void TDBKIVOGridModel::AddColumn(const TDBKIVOGridColumn &column)
{
    const int at = int(FColumns.size());
    beginInsertColumns(QModelIndex(), at, at);
    FColumns.append(column);
    // An empty index list makes fieldIndex look up the field names again at the next query.
    FFieldIndex.clear();
    endInsertColumns();
}

void TDBKIVOGridModel::SetHeader(int i, const QString &header)
{
    if (i < 0 || i >= FColumns.size())
        return;
    FColumns[i].Header = header;
    Q_EMIT headerDataChanged(Qt::Horizontal, i, i);
}

// A section outside the columns, such as -1, takes the bold away. The new value is stored before
// the notices go out, because views answer them by reading headerData.
void TDBKIVOGridModel::SetBoldHeader(int section)
{
    if (section == FBoldHeader)
        return;
    const int old = FBoldHeader;
    FBoldHeader = section;
    if (old >= 0 && old < FColumns.size())
        Q_EMIT headerDataChanged(Qt::Horizontal, old, old);
    if (section >= 0 && section < FColumns.size())
        Q_EMIT headerDataChanged(Qt::Horizontal, section, section);
}

void TDBKIVOGridModel::SetSortGlyph(int section, bool descending, bool shown)
{
    // There is no early return for an unchanged section, since direction or visibility may have
    // changed on it.
    const int old = FGlyphSection;
    FGlyphSection = section;
    FGlyphDescending = descending;
    FGlyphShown = shown;
    if (old >= 0 && old < FColumns.size())
        Q_EMIT headerDataChanged(Qt::Horizontal, old, old);
    if (section >= 0 && section < FColumns.size())
        Q_EMIT headerDataChanged(Qt::Horizontal, section, section);
}

// Finds the dataset's field for a grid column, or -1 if the dataset is missing or closed, the
// column is out of range or its field name is empty or unknown.
int TDBKIVOGridModel::fieldIndex(int column) const
{
    if (!FDataSet || !FDataSet->Active() || column < 0 || column >= FColumns.size())
        return -1;
    // The names are looked up once for all columns and the result is kept. Clearing the list is
    // how other methods mark it outdated.
    if (FFieldIndex.size() != FColumns.size()) {
        FFieldIndex.clear();
        for (const TDBKIVOGridColumn &c : FColumns) {
            const db::Field *f = c.FieldName.isEmpty() ? nullptr : FDataSet->FindField(c.FieldName);
            FFieldIndex << (f ? f->Index() : -1);
        }
    }
    const int fi = FFieldIndex[column];
    // A kept index may lie past the end if the dataset now has fewer fields, so it is checked at
    // each call.
    return fi < FDataSet->FieldCount() ? fi : -1;
}

db::Field *TDBKIVOGridModel::FieldOf(int column) const
{
    const int fi = fieldIndex(column);
    return fi >= 0 ? &FDataSet->Fields(fi) : nullptr;
}

// The row shown for a new record has no number in the dataset yet. With FInsertRow 2, model rows 0
// and 1 stay the same, row 2 gives -1, and rows 3 and 4 become 2 and 3.
int TDBKIVOGridModel::DataSetRow(int modelRow) const
{
    if (modelRow < 0 || modelRow >= FRowCount || modelRow == FInsertRow)
        return -1;
    return FInsertRow >= 0 && modelRow > FInsertRow ? modelRow - 1 : modelRow;
}

int TDBKIVOGridModel::modelRowOfDataSetRow(int row) const
{
    // The reverse of DataSetRow: with FInsertRow 2, dataset row 1 stays 1 and dataset row 2
    // becomes 3. The range is left for the callers to check.
    return FInsertRow >= 0 && row >= FInsertRow ? row + 1 : row;
}

int TDBKIVOGridModel::CurrentModelRow() const
{
    if (!FDataSet || !FDataSet->Active())
        return -1;
    // During an insert the new row is the current one. Otherwise the record number counts from 1,
    // and 0 or a number beyond the rows gives -1.
    if (FInsertRow >= 0)
        return FInsertRow;
    const int recNo = FDataSet->RecNo();
    return recNo > 0 && recNo <= FRowCount ? recNo - 1 : -1;
}

QVariant TDBKIVOGridModel::CellValue(int row, int column) const
{
    const int fi = fieldIndex(column);
    if (fi < 0 || row < 0 || row >= FRowCount)
        return QVariant();
    // The row number is compared together with the dataset's state, because the state can already
    // have changed while the model has yet to get the notice.
    const bool buffered = (row == FInsertRow && FDataSet->State() == db::DataSetState::Insert) ||
                          (row == FEditRow && FDataSet->State() == db::DataSetState::Edit);
    if (buffered)
        return FDataSet->Fields(fi).Value();
    return FDataSet->valueAt(DataSetRow(row), fi);
}

// The footer's search reads cells through this, so it gets the same formatted text that data
// returns for display.
QString TDBKIVOGridModel::CellText(int row, int column) const
{
    const db::Field *field = FieldOf(column);
    if (!field)
        return QString();
    return displayText(row, column, *field, CellValue(row, column));
}

namespace {
// Whether two stored values are the same for display: same type and same content, compared without conversions
// (a date-time by its date, time and kind of time, a float by its bits).
bool sameStoredValue(const QVariant &a, const QVariant &b)
{
    // A null and a filled value of the same type are told apart here, before their contents are
    // compared.
    if (a.metaType() != b.metaType() || a.isNull() != b.isNull())
        return false;
    switch (a.metaType().id()) {
    case QMetaType::QDateTime: {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x.timeSpec() == y.timeSpec() && x.date() == y.date() && x.time() == y.time();
    }
    case QMetaType::Double:
        // By their bits, a NaN equals itself and can be kept, while 0.0 and -0.0 count as
        // different.
        return std::bit_cast<quint64>(a.toDouble()) == std::bit_cast<quint64>(b.toDouble());
    case QMetaType::Float:
        return std::bit_cast<quint32>(a.toFloat()) == std::bit_cast<quint32>(b.toFloat());
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UShort:
        return a == b;
    default:
        return false; // anything else is formatted each time
    }
}
} // namespace

// The field must be the one of the given column, and the column must be in range; both callers
// make sure of this through FieldOf.
QString TDBKIVOGridModel::displayText(int row, int column, const db::Field &field, const QVariant &value) const
{
    const int dsRow = DataSetRow(row);
    // the row being edited or inserted shows the dataset's buffer, calculated fields change with the cursor
    if (dsRow < 0 || (row == FEditRow && FDataSet->State() == db::DataSetState::Edit) || field.Calculated() ||
        !value.isValid() || value.isNull())
        return ValueDisplayText(field, value);
    // The store grows as rows are asked for: a first request for row 500 makes room for 501 rows.
    if (size_t(dsRow) >= FTexts.size())
        FTexts.resize(size_t(dsRow) + 1);
    std::vector<CachedText> &cells = FTexts[size_t(dsRow)];
    if (cells.size() < size_t(FColumns.size()))
        cells.resize(size_t(FColumns.size()));
    CachedText &c = cells[size_t(column)];
    const int type = int(field.DataType());
    // Kept texts are not moved when records are inserted or removed. An entry may then belong to
    // another record, and this comparison of type, format and value finds that out and formats
    // again.
    if (c.Type == type && c.Mask == field.DisplayFormat() && sameStoredValue(c.Value, value))
        return c.Text;
    QString text = ValueDisplayText(field, value);
    c = CachedText{value, text, field.DisplayFormat(), type};
    return text;
}

int TDBKIVOGridModel::rowCount(const QModelIndex &parent) const
{
    // The model keeps its own row count instead of asking the dataset, because Qt requires the
    // count to change between the begin and end calls of an insert or remove. A valid parent has
    // no rows, as the table is flat.
    return parent.isValid() ? 0 : FRowCount;
}

int TDBKIVOGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FColumns.size());
}

QVariant TDBKIVOGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= FRowCount || index.column() >= FColumns.size())
        return QVariant();
    const TDBKIVOGridColumn &col = FColumns[index.column()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        const db::Field *field = FieldOf(index.column());
        // Boolean fields show a check box through CheckStateRole and give no text in either role.
        if (!field || field->DataType() == db::FieldType::Boolean)
            return QVariant();
        const QVariant v = CellValue(index.row(), index.column());
        // Editing gets the value without the display format, and a null becomes an empty text. In
        // setData an empty text turns back into null, except for text fields.
        if (role == Qt::EditRole)
            return v.isNull() ? QString() : db::asString(v, field->DataType());
        return displayText(index.row(), index.column(), *field, v);
    }
    case Qt::CheckStateRole: {
        const db::Field *field = FieldOf(index.column());
        if (!field || field->DataType() != db::FieldType::Boolean)
            return QVariant();
        const QVariant v = CellValue(index.row(), index.column());
        // A null is shown unchecked, the same as false.
        return v.isValid() && !v.isNull() && v.toBool() ? Qt::Checked : Qt::Unchecked;
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(col.Alignment);
    default:
        return QVariant();
    }
}

QVariant TDBKIVOGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        if (section < 0 || section >= FRowCount)
            return QVariant();
        // The section is at least 0 here, so a match with CurrentModelRow proves that there is an
        // active dataset to ask for its state.
        if (role == Qt::DecorationRole && section == CurrentModelRow())
            return IndicatorGlyph(FDataSet->State());
        // The empty text keeps row numbers out of the indicator column.
        if (role == Qt::DisplayRole)
            return QString();
        return QVariant();
    }
    if (section < 0 || section >= FColumns.size())
        return QVariant();
    const TDBKIVOGridColumn &col = FColumns[section];
    switch (role) {
    case Qt::DisplayRole: {
        // A header set on the column goes first, then the field's label. The plain field name is
        // left for a closed dataset or an unknown field.
        if (!col.Header.isEmpty())
            return col.Header;
        const db::Field *field = FieldOf(section);
        return field ? field->DisplayLabel() : col.FieldName;
    }
    case Qt::FontRole:
        if (section == FBoldHeader) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return QVariant();
    case Qt::DecorationRole:
        if (FGlyphShown && section == FGlyphSection)
            return SortGlyph(FGlyphDescending);
        return QVariant();
    default:
        return QVariant();
    }
}

Qt::ItemFlags TDBKIVOGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const db::Field *field = FieldOf(index.column());
    // A field exists only with an active dataset, so the test of field also guards the use of
    // FDataSet. Boolean fields can be ticked but open no editor.
    if (FEditable && field && !field->Calculated() && !field->ReadOnly() && !FDataSet->ReadOnly()) {
        if (field->DataType() == db::FieldType::Boolean)
            f |= Qt::ItemIsUserCheckable;
        else
            f |= Qt::ItemIsEditable;
    }
    return f;
}

// String fields hold one line, so a pasted "ab\ncd" is saved as "abcd". Other types keep their
// line breaks.
QString TDBKIVOGridModel::SavedCellText(const db::Field &field, const QString &text)
{
    if (field.DataType() != db::FieldType::String)
        return text;
    QString t = text;
    t.remove(u'\n');
    return t;
}

void TDBKIVOGridModel::MoveTo(int modelRow)
{
    // Staying on the current row returns at once, so going from cell to cell within a row does not
    // post it.
    if (!FDataSet || !FDataSet->Active() || modelRow == CurrentModelRow())
        return;
    // The target is worked out as a dataset row before Post or Cancel, since both can change
    // FInsertRow. With a new row at 2, model row 4 is dataset row 3; once the new row is posted,
    // that record stands at 4 and the target is raised to match.
    int target = DataSetRow(modelRow);
    const int insertRow = FInsertRow;
    const db::DataSetState state = FDataSet->State();
    if (state == db::DataSetState::Edit || state == db::DataSetState::Insert) {
        // leaving a row posts what was changed in it (or drops an untouched new row)
        if (FDataSet->Modified()) {
            // A refused post throws before the cursor is moved, so the user stays on the row with
            // the unsaved change.
            if (!FDataSet->Post())
                throw db::DbError(QStringLiteral("Die Änderung wurde nicht gespeichert."));
            // the posted new row now stands among the rows: the ones from its place on moved down by one
            if (state == db::DataSetState::Insert && target >= insertRow)
                ++target;
        } else {
            // Cancel needs no correction of the target, as the dropped row was not counted in
            // dataset numbers.
            FDataSet->Cancel();
        }
    }
    // Record numbers count from 1. A target of -1, the new row itself, moves nothing.
    if (target >= 0 && target + 1 != FDataSet->RecNo())
        FDataSet->SetRecNo(target + 1);
}

bool TDBKIVOGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || (role != Qt::EditRole && role != Qt::CheckStateRole))
        return false;
    // The flags are tested again here because a caller can reach setData without going through an
    // editor.
    if (!(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    db::Field *field = FieldOf(index.column());
    try {
        if (index.row() == FInsertRow) {
            // The new row is already in the dataset's buffer, so it needs neither a move nor a
            // call of Edit.
            if (FDataSet->State() != db::DataSetState::Insert)
                return false;
        } else {
            if (DataSetRow(index.row()) < 0)
                return false;
            // This may post the row being left and throws if that fails; the handler below then
            // reports it. Row numbers can shift by this step, so afterwards just the column of the
            // index is used.
            MoveTo(index.row());
            // A dataset already in Edit state on this row goes on with that edit.
            if (FDataSet->State() == db::DataSetState::Browse && !FDataSet->Edit())
                return false;
            // Posting and moving can lead to a reset of the fields, so the pointer from before is
            // fetched again.
            field = FieldOf(index.column());
        }
        if (!field)
            return false;
        if (role == Qt::CheckStateRole) {
            // Only a full check counts as true; a partial check is stored as false.
            field->SetAsBoolean(value.toInt() == Qt::Checked);
        } else {
            const QString text = SavedCellText(*field, value.toString());
            // An empty text has no meaning as a number or date, so it sets such a field to null. A
            // text field stores it as an empty string.
            if (text.isEmpty() && !db::isTextType(field->DataType()))
                field->Clear();
            else
                field->SetAsString(text);
        }
    } catch (const db::DbError &e) {
        // Database errors end here as a false result with a message; other exceptions pass through
        // to the caller.
        qCWarning(lcUi).noquote() << "cell edit refused:" << e.message();
        if (OnEditError)
            OnEditError(e.message());
        return false;
    }
    // No dataChanged is sent from here. The repaint comes with the dataset's notice in
    // fieldChanged.
    return true;
}

// ---- notices of the dataset ------------------------------------------------------------------------------------

namespace {
// Counts how deep the notices are nested. A counter is needed instead of a flag, because
// rowInserted can call reset and reach a depth of 2; the destructor also covers early returns and
// exceptions.
struct Notice
{
    int &depth;
    explicit Notice(int &d) : depth(d) { ++depth; }
    ~Notice() { --depth; }
};
} // namespace

void TDBKIVOGridModel::reset()
{
    Notice notice(FNotifying);
    beginResetModel();
    FFieldIndex.clear();
    FTexts.clear();
    FInsertRow = FEditRow = -1;
    FRowCount = 0;
    FRemoving = false;
    if (FDataSet && FDataSet->Active()) {
        FRowCount = FDataSet->RecordCount();
        if (FDataSet->State() == db::DataSetState::Insert) {
            // The new row stands at the cursor: record 3 of 5 gives model row 2 and 6 rows in
            // total. An empty dataset with record number 0 would give -1, which the clamp raises
            // to 0.
            FInsertRow = std::clamp(FDataSet->RecNo() - 1, 0, FRowCount);
            ++FRowCount;
        } else if (FDataSet->State() == db::DataSetState::Edit) {
            // No new row is shown in this state, so the dataset row is the model row.
            FEditRow = FDataSet->RecNo() - 1;
        }
    }
    // Row count and insert row must be set before this, since CurrentModelRow reads both.
    FIndicatorRow = CurrentModelRow();
    endResetModel();
    // The callbacks run after endResetModel, so they may query the model.
    changed();
    if (OnCurrentChanged)
        OnCurrentChanged();
}

void TDBKIVOGridModel::changed()
{
    if (OnDataSetChanged)
        OnDataSetChanged();
}

void TDBKIVOGridModel::indicatorMoved()
{
    // only the rows that lose and gain the indicator are repainted (a list may hold many rows)
    const int now = CurrentModelRow();
    // When the row has not moved it is still repainted, because its picture changes with the
    // dataset's state, for example from triangle to I-beam.
    for (int row : {FIndicatorRow, now})
        if (row >= 0 && row < FRowCount)
            Q_EMIT headerDataChanged(Qt::Vertical, row, row);
    FIndicatorRow = now;
}

void TDBKIVOGridModel::dataSetReset(db::DataSet &)
{
    reset();
}

void TDBKIVOGridModel::rowChanged(db::DataSet &, int row)
{
    Notice notice(FNotifying);
    // The dataset's number is shifted past a new row that is not posted yet. A row outside the
    // model sends no dataChanged, but the listener is still called.
    const int mr = modelRowOfDataSetRow(row);
    if (mr >= 0 && mr < FRowCount && !FColumns.isEmpty())
        Q_EMIT dataChanged(index(mr, 0), index(mr, int(FColumns.size()) - 1));
    changed();
}

void TDBKIVOGridModel::rowInserted(db::DataSet &, int row)
{
    Notice notice(FNotifying);
    // Posting at the place where the new row was shown changes no row count, as the row was
    // counted when the insert began. Its values now come from the stored record, hence the
    // repaint.
    if (FInsertRow >= 0 && FInsertRow == row) {
        // the row shown while inserting is the posted row now
        FInsertRow = -1;
        if (!FColumns.isEmpty())
            Q_EMIT dataChanged(index(row, 0), index(row, int(FColumns.size()) - 1));
        Q_EMIT headerDataChanged(Qt::Vertical, row, row);
    } else if (FInsertRow < 0 && row >= 0 && row <= FRowCount) {
        beginInsertRows(QModelIndex(), row, row);
        ++FRowCount;
        endInsertRows();
    } else {
        // The record landed at another place than the one shown, or the row is out of range, so
        // the model is rebuilt. The reset calls the callbacks itself, which is why the method
        // returns.
        reset();
        return;
    }
    indicatorMoved();
    changed();
    if (OnCurrentChanged)
        OnCurrentChanged();
}

void TDBKIVOGridModel::rowAboutToBeRemoved(db::DataSet &, int row)
{
    Notice notice(FNotifying);
    FEditRow = -1; // an edit goes with its row
    // While a new row is shown, or for a row out of range, no removal is announced to the views;
    // rowRemoved then rebuilds the model.
    if (FInsertRow >= 0 || row < 0 || row >= FRowCount) {
        FRemoving = false;
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    // Tells rowRemoved that beginRemoveRows was called and must be closed there. The two notices
    // have to come as a pair.
    FRemoving = true;
}

void TDBKIVOGridModel::rowRemoved(db::DataSet &, int)
{
    Notice notice(FNotifying);
    if (!FRemoving) {
        reset();
        return;
    }
    // The count drops after the dataset has removed its record and before endRemoveRows, when
    // views read it again.
    --FRowCount;
    FRemoving = false;
    endRemoveRows();
    indicatorMoved();
    changed();
    if (OnCurrentChanged)
        OnCurrentChanged();
}

void TDBKIVOGridModel::currentChanged(db::DataSet &)
{
    Notice notice(FNotifying);
    indicatorMoved();
    if (OnCurrentChanged)
        OnCurrentChanged();
    changed();
}

void TDBKIVOGridModel::stateChanged(db::DataSet &ds)
{
    Notice notice(FNotifying);
    const int last = int(FColumns.size()) - 1;
    switch (ds.State()) {
    case db::DataSetState::Insert:
        // A repeated notice, or a reset that already found the insert, must not add a second row.
        if (FInsertRow < 0) {
            const int at = std::clamp(ds.RecNo() - 1, 0, FRowCount);
            beginInsertRows(QModelIndex(), at, at);
            // Insert row and count change together between the begin and end calls, so the row
            // mapping is right once views ask for data.
            FInsertRow = at;
            ++FRowCount;
            endInsertRows();
        }
        break;
    case db::DataSetState::Edit:
        FEditRow = modelRowOfDataSetRow(ds.RecNo() - 1);
        // From now on the cells of this row are read from the dataset's edit buffer, so the whole
        // row is repainted.
        if (FEditRow >= 0 && FEditRow < FRowCount && last >= 0)
            Q_EMIT dataChanged(index(FEditRow, 0), index(FEditRow, last));
        break;
    default:
        if (FInsertRow >= 0) { // the insert was cancelled
            // A posted row does not get here, since rowInserted has already set FInsertRow back to
            // -1.
            const int at = FInsertRow;
            beginRemoveRows(QModelIndex(), at, at);
            FInsertRow = -1;
            --FRowCount;
            endRemoveRows();
        }
        if (FEditRow >= 0) {
            const int at = FEditRow;
            // Cleared before the notice, so that the repaint reads the stored record and can use
            // the kept texts again.
            FEditRow = -1;
            if (at < FRowCount && last >= 0)
                Q_EMIT dataChanged(index(at, 0), index(at, last));
        }
        break;
    }
    // Rows and numbers are final at this point, which CurrentModelRow relies on.
    indicatorMoved();
    changed();
    if (OnCurrentChanged)
        OnCurrentChanged();
}

void TDBKIVOGridModel::fieldChanged(db::DataSet &ds, int)
{
    Notice notice(FNotifying);
    // The change is in the buffer of the new row or else of the edited one. The whole row is
    // repainted, as calculated fields may depend on the changed field. OnDataSetChanged is not
    // called here.
    const int row = FInsertRow >= 0 ? FInsertRow : FEditRow;
    if (row >= 0 && row < FRowCount && !FColumns.isEmpty())
        Q_EMIT dataChanged(index(row, 0), index(row, int(FColumns.size()) - 1));
    Q_UNUSED(ds);
}

void TDBKIVOGridModel::dataSetDestroyed(db::DataSet &dataSet)
{
    if (FDataSet != &dataSet)
        return;
    // The pointer is cleared before the reset, so that nothing is called on the dataset while it
    // is being destroyed; the model becomes empty.
    FDataSet = nullptr;
    reset();
}

} // namespace kivo
