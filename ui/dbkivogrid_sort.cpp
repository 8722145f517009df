// Sorting of the data grid: the mapping of a column's field to its SQL sort expression, the ORDER BY text of a
// direction, the status colour lists, and the grid's header click and stored sort.
#include "ui/dbkivogrid.h"

#include "ui/uilog.h"

#include <QRegularExpression>

namespace kivo {

namespace {

// ---- sort mapping ----------------------------------------------------------------------------------------------

struct SortRow
{
    // The braces of each row give its alias list, so one expression can serve several field names;
    // a new alias goes into an existing row instead of a second row with the same expression.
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

// ASCII letters, digits and underscores, not starting with a digit; an empty text, "A,B" or "1X"
// fails.
bool IsIdentifier(const QString &text)
{
    // Static, so the pattern is compiled on the first call and reused afterwards.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(text).hasMatch();
}

} // namespace

// Upper-cases the name and tries the table first, which lets CALC_EK become EK_PREIS; the general
// rules below would turn it into EK.
QString KIVOSortExpression(const QString &name)
{
    QString n = name.toUpper();
    for (const SortRow &row : kSortRows)
        for (const char *candidate : row.names)
            if (n == QLatin1String(candidate))
                return QString::fromLatin1(row.expression);
    // One of the three rules applies at most, so CALC_SUMME_STR becomes SUMME_STR and keeps its
    // suffix. _STRING is tested before _STR, as NAME_STRING would otherwise end up as NAMEING.
    // Names with _STRASSE are left alone, or LIEF_STRASSE would become LIEF_ASSE.
    if (n.contains(QLatin1String("CALC_")))
        n.remove(QStringLiteral("CALC_"));
    else if (n.contains(QLatin1String("_STRING")))
        n.remove(QStringLiteral("_STRING"));
    else if (n.contains(QLatin1String("_STR")) && !n.contains(QLatin1String("_STRASSE")))
        n.remove(QStringLiteral("_STR"));
    return n;
}

// Compares exactly, with case and outer blanks, so a stored sort has to carry the expression just
// as the table spells it.
bool KIVOIsMappedSortExpression(const QString &text)
{
    for (const SortRow &row : kSortRows)
        if (text == QLatin1String(row.expression))
            return true;
    return false;
}

// A direction in SQL applies to one sort term, so it has to be repeated for each: " NAME1, NAME2,
// NAME3 " with " DESC" becomes " NAME1 DESC, NAME2 DESC, NAME3 DESC ".
QString KIVOSortText(const QString &sortField, const QString &direction)
{
    if (direction.isEmpty())
        return sortField;
    // the parts at the top level (commas inside parentheses belong to a function call)
    QStringList parts;
    // Parenthesis depth; a comma splits only at depth 0, so " LENGTH(VVTNUM),VVTNUM " gives two
    // parts.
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
    // A single term gets the direction appended as it is, which is why the direction brings its
    // own leading blank.
    if (parts.size() == 1)
        return sortField + direction;
    const QString word = direction.trimmed();
    for (QString &p : parts) {
        // The word goes in front of the trailing blanks, so the spacing of the expression survives
        // the join.
        qsizetype end = p.size();
        while (end > 0 && p[end - 1].isSpace())
            --end;
        p.insert(end, u' ' + word);
    }
    return parts.join(u',');
}

// Turns items of the form name=value into a map from name to colour. A repeated name keeps its
// last value, and an item without an equals sign is skipped.
QHash<QString, QString> KIVOParseStatusColors(const QString &text)
{
    // comma text: items separated by commas; an item in double quotes may hold commas and blanks ("" is a quote)
    QStringList items;
    QString cur;
    bool quoted = false;
    // Remembers that the item began with a quote after the quote has closed; such an item is
    // stored untrimmed, and even an empty one is kept.
    bool wasQuoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                // A doubled quote inside quotes adds one quote character, and the extra step skips
                // its second half.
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
            // A quote opens an item only while nothing but blanks precede it; those blanks are
            // dropped. Later in an unquoted item it is an ordinary character.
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
        // Only the text after the last bar counts: "A=x|red" maps A to "red". Without a bar,
        // lastIndexOf gives -1 and the whole value is taken.
        map.insert(name, value.mid(value.lastIndexOf(u'|') + 1));
    }
    return map;
}

// ---- sorting --------------------------------------------------------------------------------------------------

bool TDBKIVOGrid::IsAllowedSortField(const QString &sortField) const
{
    if (sortField.isEmpty())
        return false;
    if (KIVOIsMappedSortExpression(sortField))
        return true;
    // Mapped expressions have passed already, since many of them contain blanks, commas or
    // parentheses; from here on the text must be a plain name.
    if (!IsIdentifier(sortField))
        return false;
    const db::DataSet *ds = DataSource();
    if (ds && ds->Active() && ds->FindField(sortField))
        return true;
    // Lets a column vouch for its field without an active data set: a column NAME_STR admits both
    // NAME_STR, in any case, and its derived expression NAME.
    for (const TDBKIVOGridColumn &c : FModel->Columns())
        if (!c.FieldName.isEmpty() &&
            (c.FieldName.compare(sortField, Qt::CaseInsensitive) == 0 || KIVOSortExpression(c.FieldName) == sortField))
            return true;
    return false;
}

// Grid columns count from 1 and model columns from 0, hence col - 1. No header is bold while
// FSortField is empty.
void TDBKIVOGrid::placeSortGlyph(int col, bool descending)
{
    FSortColumn = col;
    FSortDescending = descending;
    FModel->SetSortGlyph(col - 1, descending, FSortIndicator);
    FModel->SetBoldHeader(FSortField.isEmpty() ? -1 : col - 1);
}

// Column and direction stay stored while the glyph is hidden, so switching it on again brings back
// the same arrow.
void TDBKIVOGrid::SetSortIndicatorVisible(bool on)
{
    FSortIndicator = on;
    FModel->SetSortGlyph(FSortColumn - 1, FSortDescending, on);
}

bool TDBKIVOGrid::SortIndicatorVisible() const
{
    return FSortIndicator;
}

// Handles a click on a header: checks the column's expression, picks the direction, marks the
// header and hands the expression to SetKIVOSortField. A refused column leaves the current sort
// untouched.
void TDBKIVOGrid::DoCanSort(int col, bool &canSort)
{
    canSort = false; // the rows are ordered by the database, never by the grid
    if (col < 1 || col >= ColCount())
        return;
    const QString fieldName = ColumnFieldName(col);
    // A column without a field is looked up by its header text; FFieldName then keeps its previous
    // value.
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
    // Has to run before placeSortGlyph overwrites FSortDescending. Repeated clicks alternate
    // between ascending and descending. Expressions are compared, not columns, so S and
    // CALC_RE_STADIUM, both mapped to STADIUM, count as the same sort.
    if (expression == FSortField && !FSortDescending) {
        descending = true;
        FSortDirection = QStringLiteral(" DESC");
    }
    placeSortGlyph(col, descending);
    SetKIVOSortField(expression);
    if (OnCanSort)
        OnCanSort(col, canSort);
}

// Header sections count from 0, grid columns from 1. The canSort answer is not used here.
void TDBKIVOGrid::headerClicked(int section)
{
    bool canSort = false;
    DoCanSort(section + 1, canSort);
}

// Restores a sort saved earlier. The direction must be empty or exactly " DESC" with its blank;
// "DESC" or " ASC" is refused, and a refusal changes nothing.
void TDBKIVOGrid::SetSort(const QString &sortField, const QString &sortDirection, const QString &fName)
{
    if (!IsAllowedSortField(sortField) || (!sortDirection.isEmpty() && sortDirection != u" DESC")) {
        qCInfo(lcUi).noquote() << "stored sort" << sortField << sortDirection << "ignored";
        return;
    }
    const bool descending = sortDirection == u" DESC";
    // The clicked field can differ from the sort expression: with EK_PREIS and fName CALC_EK, the
    // glyph belongs on the CALC_EK column.
    const int col = !fName.isEmpty() && fName != sortField ? ColumnByFieldName(fName) : ColumnByFieldName(sortField);
    FSortDirection = sortDirection;
    // Assigned before placeSortGlyph, which reads it to decide whether a header is bold.
    FSortField = sortField;
    placeSortGlyph(col, descending);
    SetKIVOSortField(sortField);
    FFieldName = fName;
}

} // namespace kivo
