#include "ui/dbkivogrid.h"

#include "ui/uilog.h"

#include "platform/db/dberror.h"
#include "platform/rtl/convert.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>

#include <algorithm>
#include <map>

namespace kivo {

namespace {

// ---- sort mapping ----------------------------------------------------------------------------------------------

struct SortRow
{
    std::initializer_list<const char *> names;
    const char *expression;
};

// Exact upper-case names, first match wins; the expressions keep their blanks.
const SortRow kSortRows[] = {
    {{"STADIUM_STR", "S", "CALCSTADIUM", "CALCSTAD"}, "STADIUM"},
    {{"CALC_PRINT_FLAG"}, "PRINT_FLAG"},
    {{"CALC_SHOP_ARTIKEL"}, "SHOP_ID"},
    {{"CALCQUELLE"}, "QUELLE"},
    {{"CALC_SHOP_AKTIV"}, "SHOP_VISIBLE"},
    {{"CALC_PRINT_FLAG_GELANGEN"}, "GEDRUCKT"},
    {{"CALC_LS_STADIUM", "CALC_LS_STADIUM_STR"}, "LIEF_STADIUM"},
    {{"CALC_RE_STADIUM", "CALC_RE_STADIUM_STR"}, "STADIUM"},
    {{"CALC_SEPA_TYP"}, "SEPA_STYP"},
    {{"KONDIT"}, "SOLL_NTAGE"},
    {{"WEBOOL"}, "EKEINGANG"},
    {{"ZZIEHL"}, "ZZIEL"},
    {{"CALC_SHOPSTATUS"}, "SHOP_STATUS"},
    {{"STEUER_PROZ"}, "STEUER_CODE"},
    {{"LS"}, "LIEFER_STATUS"},
    {{"WV_DATUM-STR"}, "TERMIN"},
    {{"CALC_PROCESS"}, "VORGANG_ID"},
    {{"ZEIT_STD"}, "ZEIT"},
    {{"VK"}, "VK5"},
    {{"CALC_EK"}, "EK_PREIS"},
    {{"CALC_EK_GESAMT"}, "(EK_PREIS * MENGE)"},
    {{"RGW"}, " (PREIS - EK_PREIS) "},
    {{"LIEFERANTSTR"}, " NAME1, NAME2, NAME3 "},
    {{"VVTNUM"}, " LENGTH(VVTNUM),VVTNUM "},
    {{"CALC_CALENDARWEEK"}, "TERMIN"},
    {{"CALC_SEPA_TERMIN"}, "ZIEL_NETTO"},
    {{"CALC_MENGE_DIFF"}, " (MENGE_SOLL - MENGE_IST) "},
    {{"CALC_LAUFZEIT", "CALC_LAUFZEIT_MIN"}, "ERSTELLT"},
};

bool IsIdentifier(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(text).hasMatch();
}

// ---- pictures of the grid --------------------------------------------------------------------------------------

QIcon SortGlyph(bool descending)
{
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
        p.end();
        icon = QIcon(pm);
    }
    return icon;
}

// The indicator column: a triangle on the current row, an I-beam while it is edited, a star while inserted.
QIcon IndicatorGlyph(db::DataSetState state)
{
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

} // namespace

QString KIVOSortExpression(const QString &name)
{
    QString n = name.toUpper();
    for (const SortRow &row : kSortRows)
        for (const char *candidate : row.names)
            if (n == QLatin1String(candidate))
                return QString::fromLatin1(row.expression);
    if (n.contains(QLatin1String("CALC_")))
        n.remove(QStringLiteral("CALC_"));
    else if (n.contains(QLatin1String("_STRING")))
        n.remove(QStringLiteral("_STRING"));
    else if (n.contains(QLatin1String("_STR")) && !n.contains(QLatin1String("_STRASSE")))
        n.remove(QStringLiteral("_STR"));
    return n;
}

bool KIVOIsMappedSortExpression(const QString &text)
{
    for (const SortRow &row : kSortRows)
        if (text == QLatin1String(row.expression))
            return true;
    return false;
}

QString KIVOSortText(const QString &sortField, const QString &direction)
{
    if (direction.isEmpty())
        return sortField;
    // the parts at the top level (commas inside parentheses belong to a function call)
    QStringList parts;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < sortField.size(); ++i) {
        const QChar c = sortField[i];
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        else if (c == u',' && depth == 0) {
            parts << sortField.mid(start, i - start);
            start = i + 1;
        }
    }
    parts << sortField.mid(start);
    if (parts.size() == 1)
        return sortField + direction;
    const QString word = direction.trimmed();
    for (QString &p : parts) {
        qsizetype end = p.size();
        while (end > 0 && p[end - 1].isSpace())
            --end;
        p.insert(end, u' ' + word);
    }
    return parts.join(u',');
}

QHash<QString, QString> KIVOParseStatusColors(const QString &text)
{
    // comma text: items separated by commas; an item in double quotes may hold commas and blanks ("" is a quote)
    QStringList items;
    QString cur;
    bool quoted = false;
    bool wasQuoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    cur += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cur += c;
            }
        } else if (c == u'"' && cur.trimmed().isEmpty()) {
            quoted = wasQuoted = true;
            cur.clear();
        } else if (c == u',') {
            items << (wasQuoted ? cur : cur.trimmed());
            cur.clear();
            wasQuoted = false;
        } else {
            cur += c;
        }
    }
    if (!cur.isEmpty() || wasQuoted)
        items << (wasQuoted ? cur : cur.trimmed());
    QHash<QString, QString> map;
    for (const QString &item : std::as_const(items)) {
        const qsizetype eq = item.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString name = item.left(eq);
        const QString value = item.mid(eq + 1);
        map.insert(name, value.mid(value.lastIndexOf(u'|') + 1));
    }
    return map;
}

// =============================================================================================================
// Model

TDBKIVOGridModel::TDBKIVOGridModel(QObject *parent) : QAbstractTableModel(parent) {}

TDBKIVOGridModel::~TDBKIVOGridModel()
{
    if (FDataSet)
        FDataSet->removeObserver(this);
}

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
    const int old = FGlyphSection;
    FGlyphSection = section;
    FGlyphDescending = descending;
    FGlyphShown = shown;
    if (old >= 0 && old < FColumns.size())
        Q_EMIT headerDataChanged(Qt::Horizontal, old, old);
    if (section >= 0 && section < FColumns.size())
        Q_EMIT headerDataChanged(Qt::Horizontal, section, section);
}

int TDBKIVOGridModel::fieldIndex(int column) const
{
    if (!FDataSet || !FDataSet->Active() || column < 0 || column >= FColumns.size())
        return -1;
    if (FFieldIndex.size() != FColumns.size()) {
        FFieldIndex.clear();
        for (const TDBKIVOGridColumn &c : FColumns) {
            const db::Field *f = c.FieldName.isEmpty() ? nullptr : FDataSet->FindField(c.FieldName);
            FFieldIndex << (f ? f->Index() : -1);
        }
    }
    const int fi = FFieldIndex[column];
    return fi < FDataSet->FieldCount() ? fi : -1;
}

db::Field *TDBKIVOGridModel::FieldOf(int column) const
{
    const int fi = fieldIndex(column);
    return fi >= 0 ? &FDataSet->Fields(fi) : nullptr;
}

int TDBKIVOGridModel::DataSetRow(int modelRow) const
{
    if (modelRow < 0 || modelRow >= FRowCount || modelRow == FInsertRow)
        return -1;
    return FInsertRow >= 0 && modelRow > FInsertRow ? modelRow - 1 : modelRow;
}

int TDBKIVOGridModel::modelRowOfDataSetRow(int row) const
{
    return FInsertRow >= 0 && row >= FInsertRow ? row + 1 : row;
}

int TDBKIVOGridModel::CurrentModelRow() const
{
    if (!FDataSet || !FDataSet->Active())
        return -1;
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
    const bool buffered = (row == FInsertRow && FDataSet->State() == db::DataSetState::Insert) ||
                          (row == FEditRow && FDataSet->State() == db::DataSetState::Edit);
    if (buffered)
        return FDataSet->Fields(fi).Value();
    return FDataSet->valueAt(DataSetRow(row), fi);
}

QString TDBKIVOGridModel::CellText(int row, int column) const
{
    const db::Field *field = FieldOf(column);
    if (!field)
        return QString();
    return ValueDisplayText(*field, CellValue(row, column));
}

int TDBKIVOGridModel::rowCount(const QModelIndex &parent) const
{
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
        if (!field || field->DataType() == db::FieldType::Boolean)
            return QVariant();
        const QVariant v = CellValue(index.row(), index.column());
        if (role == Qt::EditRole)
            return v.isNull() ? QString() : db::asString(v, field->DataType());
        return ValueDisplayText(*field, v);
    }
    case Qt::CheckStateRole: {
        const db::Field *field = FieldOf(index.column());
        if (!field || field->DataType() != db::FieldType::Boolean)
            return QVariant();
        const QVariant v = CellValue(index.row(), index.column());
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
        if (role == Qt::DecorationRole && section == CurrentModelRow())
            return IndicatorGlyph(FDataSet->State());
        if (role == Qt::DisplayRole)
            return QString();
        return QVariant();
    }
    if (section < 0 || section >= FColumns.size())
        return QVariant();
    const TDBKIVOGridColumn &col = FColumns[section];
    switch (role) {
    case Qt::DisplayRole: {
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
    if (FEditable && field && !field->Calculated() && !field->ReadOnly() && !FDataSet->ReadOnly()) {
        if (field->DataType() == db::FieldType::Boolean)
            f |= Qt::ItemIsUserCheckable;
        else
            f |= Qt::ItemIsEditable;
    }
    return f;
}

QString TDBKIVOGridModel::SavedCellText(const db::Field &field, const QString &text)
{
    if (field.DataType() != db::FieldType::String)
        return text;
    QString t = text;
    t.remove(u'\n');
    return t;
}

bool TDBKIVOGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || (role != Qt::EditRole && role != Qt::CheckStateRole))
        return false;
    if (!(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    db::Field *field = FieldOf(index.column());
    try {
        const bool inserting = FDataSet->State() == db::DataSetState::Insert;
        if (index.row() == FInsertRow) {
            if (!inserting)
                return false;
        } else {
            const int row = DataSetRow(index.row());
            if (row < 0)
                return false;
            if (FDataSet->RecNo() != row + 1 || inserting)
                FDataSet->SetRecNo(row + 1);
            if (FDataSet->State() == db::DataSetState::Browse && !FDataSet->Edit())
                return false;
            field = FieldOf(index.column());
        }
        if (!field)
            return false;
        if (role == Qt::CheckStateRole) {
            field->SetAsBoolean(value.toInt() == Qt::Checked);
        } else {
            const QString text = SavedCellText(*field, value.toString());
            if (text.isEmpty() && !db::isTextType(field->DataType()))
                field->Clear();
            else
                field->SetAsString(text);
        }
    } catch (const db::DbError &e) {
        qCWarning(lcUi).noquote() << "cell edit refused:" << e.message();
        if (OnEditError)
            OnEditError(e.message());
        return false;
    }
    return true;
}

// ---- notices of the dataset ------------------------------------------------------------------------------------

namespace {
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
    FInsertRow = FEditRow = -1;
    FRowCount = 0;
    FRemoving = false;
    if (FDataSet && FDataSet->Active()) {
        FRowCount = FDataSet->RecordCount();
        if (FDataSet->State() == db::DataSetState::Insert) {
            FInsertRow = std::clamp(FDataSet->RecNo() - 1, 0, FRowCount);
            ++FRowCount;
        } else if (FDataSet->State() == db::DataSetState::Edit) {
            FEditRow = FDataSet->RecNo() - 1;
        }
    }
    FIndicatorRow = CurrentModelRow();
    endResetModel();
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
    const int mr = modelRowOfDataSetRow(row);
    if (mr >= 0 && mr < FRowCount && !FColumns.isEmpty())
        Q_EMIT dataChanged(index(mr, 0), index(mr, int(FColumns.size()) - 1));
    changed();
}

void TDBKIVOGridModel::rowInserted(db::DataSet &, int row)
{
    Notice notice(FNotifying);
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
    if (FInsertRow >= 0 || row < 0 || row >= FRowCount) {
        FRemoving = false;
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    FRemoving = true;
}

void TDBKIVOGridModel::rowRemoved(db::DataSet &, int)
{
    Notice notice(FNotifying);
    if (!FRemoving) {
        reset();
        return;
    }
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
        if (FInsertRow < 0) {
            const int at = std::clamp(ds.RecNo() - 1, 0, FRowCount);
            beginInsertRows(QModelIndex(), at, at);
            FInsertRow = at;
            ++FRowCount;
            endInsertRows();
        }
        break;
    case db::DataSetState::Edit:
        FEditRow = modelRowOfDataSetRow(ds.RecNo() - 1);
        if (FEditRow >= 0 && FEditRow < FRowCount && last >= 0)
            Q_EMIT dataChanged(index(FEditRow, 0), index(FEditRow, last));
        break;
    default:
        if (FInsertRow >= 0) { // the insert was cancelled
            const int at = FInsertRow;
            beginRemoveRows(QModelIndex(), at, at);
            FInsertRow = -1;
            --FRowCount;
            endRemoveRows();
        }
        if (FEditRow >= 0) {
            const int at = FEditRow;
            FEditRow = -1;
            if (at < FRowCount && last >= 0)
                Q_EMIT dataChanged(index(at, 0), index(at, last));
        }
        break;
    }
    indicatorMoved();
    changed();
    if (OnCurrentChanged)
        OnCurrentChanged();
}

void TDBKIVOGridModel::fieldChanged(db::DataSet &ds, int)
{
    Notice notice(FNotifying);
    const int row = FInsertRow >= 0 ? FInsertRow : FEditRow;
    if (row >= 0 && row < FRowCount && !FColumns.isEmpty())
        Q_EMIT dataChanged(index(row, 0), index(row, int(FColumns.size()) - 1));
    Q_UNUSED(ds);
}

void TDBKIVOGridModel::dataSetDestroyed(db::DataSet &dataSet)
{
    if (FDataSet != &dataSet)
        return;
    FDataSet = nullptr;
    reset();
}

// =============================================================================================================
// Delegate: the grid's colours, status marks, search highlight and the editors of memo fields.

class TDBKIVOGridDelegate : public QStyledItemDelegate
{
public:
    explicit TDBKIVOGridDelegate(TDBKIVOGrid *grid) : QStyledItemDelegate(grid), FGrid(grid) {}

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const int col = index.column() + 1;
        const int row = index.row() + 1;
        const TDBKIVOCellStyle s = FGrid->CellStyle(col, row);
        if (s.Brush.isValid())
            option->backgroundBrush = s.Brush;
        option->font.setBold(s.Bold || option->font.bold());
        option->font.setStrikeOut(s.StrikeOut);
        if (s.FontColor.isValid()) {
            option->palette.setColor(QPalette::Text, s.FontColor);
            option->palette.setColor(QPalette::HighlightedText, s.FontColor);
        }
        if (!s.DefaultDraw) {
            option->text.clear();
            option->features &= ~QStyleOptionViewItem::HasCheckIndicator;
            option->icon = QIcon();
        } else if (FGrid->SearchHighlight() && !option->text.isEmpty()) {
            const QString needle = FGrid->SearchText();
            const Qt::CaseSensitivity cs = FGrid->SearchMatchCase() ? Qt::CaseSensitive : Qt::CaseInsensitive;
            if (!needle.isEmpty() && option->text.contains(needle, cs)) {
                option->palette.setColor(QPalette::Text, FGrid->HighlightColor());
                option->font.setBold(true);
            }
        }
        option->textElideMode = FGrid->textElideMode();
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const int col = index.column() + 1;
        const int row = index.row() + 1;
        if (!FGrid->cellHasStatusMark(col, row))
            return;
        const bool stadium = col == FGrid->stadiumColumn() && FGrid->StadiumColors();
        const QHash<QString, QString> *list = stadium ? FGrid->StadiumColors() : FGrid->LiefStadiumColors();
        const QString text = FGrid->Cells(col, row);
        int value = 0;
        QColor fill = Qt::white;
        if (list->contains(text) && rtl::TryStrToInt(list->value(text).trimmed(), value))
            fill = ToQColor(TColor(quint32(value)) & 0x00FFFFFF);
        const int b = FGrid->KIVOStadiumBorder();
        const QRect r = option.rect.adjusted(b, b, -b, -b);
        if (r.width() <= 0 || r.height() <= 0)
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, FGrid->KIVOStadiumElipse());
        painter->setPen(QColor(0x80, 0x80, 0x80));
        painter->setBrush(fill);
        if (FGrid->KIVOStadiumElipse())
            painter->drawEllipse(r);
        else
            painter->drawRect(r.adjusted(0, 0, -1, -1));
        painter->restore();
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const db::Field *field = FGrid->GridModel()->FieldOf(index.column());
        if (field && field->DataType() == db::FieldType::Memo)
            return new QPlainTextEdit(parent);
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *memo = qobject_cast<QPlainTextEdit *>(editor)) {
            memo->setPlainText(index.data(Qt::EditRole).toString());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *memo = qobject_cast<QPlainTextEdit *>(editor)) {
            model->setData(index, memo->toPlainText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    TDBKIVOGrid *FGrid;
};

// =============================================================================================================
// Search footer

TDBKIVOGridSearchFooter::TDBKIVOGridSearchFooter(TDBKIVOGrid *grid, QWidget *parent) : QWidget(parent), FGrid(grid)
{
    setObjectName(QStringLiteral("SearchFooter"));
    setAutoFillBackground(true);
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(4, 2, 4, 2);
    lay->setSpacing(6);
    btnClose = new QPushButton(QStringLiteral("×"), this);
    btnClose->setFixedWidth(24);
    edSearch = new QLineEdit(this);
    btnNext = new QPushButton(this);
    btnPrevious = new QPushButton(this);
    cbHighlight = new QCheckBox(this);
    cbMatchCase = new QCheckBox(this);
    lay->addWidget(btnClose);
    lay->addWidget(edSearch, 1);
    lay->addWidget(btnNext);
    lay->addWidget(btnPrevious);
    lay->addWidget(cbHighlight);
    lay->addWidget(cbMatchCase);
    SetCaptions(QStringLiteral("Nächster"), QStringLiteral("Vorheriger"), QStringLiteral("Hervorheben"),
                QStringLiteral("Groß-/Kleinschreibung"));
    connect(btnNext, &QPushButton::clicked, this, [this] { Search(true); });
    connect(btnPrevious, &QPushButton::clicked, this, [this] { Search(false); });
    connect(edSearch, &QLineEdit::returnPressed, this, [this] { Search(true); });
    connect(edSearch, &QLineEdit::textChanged, this, [this] { FGrid->viewport()->update(); });
    connect(cbHighlight, &QCheckBox::toggled, this, [this] { FGrid->viewport()->update(); });
    connect(cbMatchCase, &QCheckBox::toggled, this, [this] { FGrid->viewport()->update(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { FGrid->SetSearchFooterVisible(false); });
}

void TDBKIVOGridSearchFooter::SetCaptions(const QString &next, const QString &previous, const QString &highlight,
                                          const QString &matchCase)
{
    btnNext->setText(next);
    btnPrevious->setText(previous);
    cbHighlight->setText(highlight);
    cbMatchCase->setText(matchCase);
}

void TDBKIVOGridSearchFooter::SetShowClose(bool on)
{
    btnClose->setVisible(on);
}

bool TDBKIVOGridSearchFooter::Search(bool forward)
{
    const QString needle = edSearch->text();
    TDBKIVOGridModel *m = FGrid->GridModel();
    if (needle.isEmpty() || m->rowCount() == 0)
        return false;
    const Qt::CaseSensitivity cs = cbMatchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const int from = std::max(0, FGrid->Row() - 1);
    const int step = forward ? 1 : -1;
    for (int r = from + step; r >= 0 && r < m->rowCount(); r += step) {
        for (int c = 0; c < m->columnCount(); ++c) {
            if (FGrid->IsHiddenColumn(c + 1))
                continue;
            if (m->CellText(r, c).contains(needle, cs)) {
                const int col = FGrid->currentIndex().isValid() ? FGrid->currentIndex().column() : c;
                FGrid->setCurrentIndex(m->index(r, col));
                return true;
            }
        }
    }
    return false;
}

// =============================================================================================================
// Grid

TDBKIVOGrid::TDBKIVOGrid(QWidget *parent) : QTableView(parent), FModel(new TDBKIVOGridModel(this))
{
    setModel(FModel);
    setItemDelegate(new TDBKIVOGridDelegate(this));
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

    FModel->OnDataSetChanged = [this] { recordCountChanged(); };
    FModel->OnCurrentChanged = [this] { followCursor(); };
    FModel->OnEditError = [this](const QString &text) {
        if (OnEditError)
            OnEditError(text);
    };

    FSearchFooter = new TDBKIVOGridSearchFooter(this, this);
    FSearchFooter->hide();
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

// ---- sorting --------------------------------------------------------------------------------------------------

bool TDBKIVOGrid::IsAllowedSortField(const QString &sortField) const
{
    if (sortField.isEmpty())
        return false;
    if (KIVOIsMappedSortExpression(sortField))
        return true;
    if (!IsIdentifier(sortField))
        return false;
    const db::DataSet *ds = DataSource();
    if (ds && ds->Active() && ds->FindField(sortField))
        return true;
    for (const TDBKIVOGridColumn &c : FModel->Columns())
        if (!c.FieldName.isEmpty() &&
            (c.FieldName.compare(sortField, Qt::CaseInsensitive) == 0 || KIVOSortExpression(c.FieldName) == sortField))
            return true;
    return false;
}

void TDBKIVOGrid::placeSortGlyph(int col, bool descending)
{
    FSortColumn = col;
    FSortDescending = descending;
    FModel->SetSortGlyph(col - 1, descending, FSortIndicator);
    FModel->SetBoldHeader(FSortField.isEmpty() ? -1 : col - 1);
}

void TDBKIVOGrid::SetSortIndicatorVisible(bool on)
{
    FSortIndicator = on;
    FModel->SetSortGlyph(FSortColumn - 1, FSortDescending, on);
}

bool TDBKIVOGrid::SortIndicatorVisible() const
{
    return FSortIndicator;
}

void TDBKIVOGrid::DoCanSort(int col, bool &canSort)
{
    canSort = false; // the rows are ordered by the database, never by the grid
    if (col < 1 || col >= ColCount())
        return;
    const QString fieldName = ColumnFieldName(col);
    const QString name = fieldName.isEmpty() ? ColumnHeader(col) : fieldName;
    const QString expression = KIVOSortExpression(name);
    if (!IsAllowedSortField(expression)) {
        qCInfo(lcUi).noquote() << "sort by" << name << "ignored: no column of the list";
        return;
    }
    FSortDirection.clear();
    if (!fieldName.isEmpty())
        FFieldName = fieldName;
    bool descending = false;
    if (expression == FSortField && !FSortDescending) {
        descending = true;
        FSortDirection = QStringLiteral(" DESC");
    }
    placeSortGlyph(col, descending);
    SetKIVOSortField(expression);
    if (OnCanSort)
        OnCanSort(col, canSort);
}

void TDBKIVOGrid::headerClicked(int section)
{
    bool canSort = false;
    DoCanSort(section + 1, canSort);
}

void TDBKIVOGrid::SetSort(const QString &sortField, const QString &sortDirection, const QString &fName)
{
    if (!IsAllowedSortField(sortField) || (!sortDirection.isEmpty() && sortDirection != u" DESC")) {
        qCInfo(lcUi).noquote() << "stored sort" << sortField << sortDirection << "ignored";
        return;
    }
    const bool descending = sortDirection == u" DESC";
    const int col = !fName.isEmpty() && fName != sortField ? ColumnByFieldName(fName) : ColumnByFieldName(sortField);
    FSortDirection = sortDirection;
    FSortField = sortField;
    placeSortGlyph(col, descending);
    SetKIVOSortField(sortField);
    FFieldName = fName;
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
    viewport()->update();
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
        int target = FModel->DataSetRow(current.row());
        const int insertRow = FModel->CurrentModelRow();
        const db::DataSetState state = ds->State();
        if (state == db::DataSetState::Edit || state == db::DataSetState::Insert) {
            // leaving a row posts what was changed in it (or cancels an untouched new row)
            if (ds->Modified()) {
                if (!ds->Post())
                    throw db::DbError(QStringLiteral("Die Änderung wurde nicht gespeichert."));
                if (state == db::DataSetState::Insert && target >= insertRow)
                    ++target;
            } else {
                ds->Cancel();
            }
        }
        if (target >= 0 && target + 1 != ds->RecNo())
            ds->SetRecNo(target + 1);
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
