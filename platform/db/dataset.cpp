#include "dataset.h"

#include "dberror.h"
#include "dblog.h"

#include <algorithm>
#include <utility>

namespace kivo::db {

namespace {
const QVariant kNull;
}

// OnCalcFields sees the row being calculated as the current one; the state returns afterwards.
class DataSet::CalcScope
{
public:
    CalcScope(DataSet &ds, Row &row) : m_ds(ds), m_state(ds.m_state), m_row(ds.m_calcRow)
    {
        ds.m_state = DataSetState::CalcFields;
        ds.m_calcRow = &row;
    }
    ~CalcScope()
    {
        m_ds.m_state = m_state;
        m_ds.m_calcRow = m_row;
    }

private:
    DataSet &m_ds;
    DataSetState m_state;
    Row *m_row;
};

// ---- Field

bool Field::IsNull() const
{
    const QVariant &v = m_ds->fieldValue(m_index);
    return !v.isValid() || v.isNull();
}

const QVariant &Field::Value() const
{
    return m_ds->fieldValue(m_index);
}

QVariant Field::OldValue() const
{
    return m_ds->oldFieldValue(m_index);
}

QString Field::AsString() const
{
    return asString(Value(), m_def.type);
}

int Field::AsInteger() const
{
    return int(asLargeInt(Value(), m_def.type, m_def.name));
}

qint64 Field::AsLargeInt() const
{
    return asLargeInt(Value(), m_def.type, m_def.name);
}

double Field::AsFloat() const
{
    return asFloat(Value(), m_def.type, m_def.name);
}

bool Field::AsBoolean() const
{
    return asBoolean(Value(), m_def.type, m_def.name);
}

QDateTime Field::AsDateTime() const
{
    return asDateTime(Value(), m_def.type, m_def.name);
}

void Field::SetValue(const QVariant &v)
{
    m_ds->setFieldValue(m_index, v);
}

// ---- DataSet

DataSet::DataSet() = default;

DataSet::~DataSet()
{
    const QList<DataSetObserver *> obs = m_observers;
    for (DataSetObserver *o : obs)
        o->dataSetDestroyed(*this);
    if (m_master)
        m_master->m_details.removeAll(this);
    for (DataSet *d : std::as_const(m_details))
        d->m_master = nullptr;
}

void DataSet::AddCalculatedField(const QString &name, FieldType type, int size)
{
    if (Active())
        throw DbError(
            QStringLiteral("Berechnete Felder können nur einer geschlossenen Datenmenge hinzugefügt werden (%1)")
                .arg(name));
    m_calcDefs.append({name, type, size, true});
}

void DataSet::SetFieldType(const QString &name, FieldType type)
{
    for (auto &r : m_typeRules)
        if (r.first.compare(name, Qt::CaseInsensitive) == 0) {
            r.second = type;
            return;
        }
    m_typeRules.append({name, type});
}

Field *DataSet::FindField(const QString &name) const
{
    auto it = m_fieldByName.constFind(name);
    if (it == m_fieldByName.constEnd()) {
        it = m_fieldByUpper.constFind(name.toUpper());
        if (it == m_fieldByUpper.constEnd())
            return nullptr;
    }
    return m_fields[size_t(*it)].get();
}

Field &DataSet::FieldByName(const QString &name) const
{
    if (Field *f = FindField(name))
        return *f;
    throw DbError(QStringLiteral("Feld '%1' nicht gefunden").arg(name));
}

QStringList DataSet::FieldNames() const
{
    QStringList names;
    for (const auto &f : m_fields)
        names << f->FieldName();
    return names;
}

void DataSet::buildFields(const QList<FieldDef> &defs)
{
    QList<FieldDef> all = defs;
    for (FieldDef &d : all)
        for (const auto &r : std::as_const(m_typeRules))
            if (r.first.compare(d.name, Qt::CaseInsensitive) == 0)
                d.type = r.second;
    // a calculated field takes the place of a column of the same name
    for (const FieldDef &c : std::as_const(m_calcDefs)) {
        all.erase(std::remove_if(all.begin(), all.end(),
                                 [&](const FieldDef &d) { return d.name.compare(c.name, Qt::CaseInsensitive) == 0; }),
                  all.end());
    }
    all += m_calcDefs;
    std::vector<std::unique_ptr<Field>> fields;
    // every field in its place under the same name: the name indexes stay as they are
    bool inPlace = all.size() == qsizetype(m_fields.size());
    for (int i = 0; i < all.size(); ++i) {
        // a field of the same name and type lives on, so references to it stay valid (a statement opened again
        // has it in the same place)
        const auto same = [&](const std::unique_ptr<Field> &f) {
            return f && f->m_def.type == all[i].type && f->m_def.name.compare(all[i].name, Qt::CaseInsensitive) == 0;
        };
        auto it = size_t(i) < m_fields.size() && same(m_fields[size_t(i)])
                      ? m_fields.begin() + i
                      : std::find_if(m_fields.begin(), m_fields.end(), same);
        inPlace = inPlace && it == m_fields.begin() + i && (*it)->m_def.name == all[i].name;
        std::unique_ptr<Field> f;
        if (it != m_fields.end())
            f = std::move(*it);
        else
            f = std::make_unique<Field>();
        f->m_ds = this;
        f->m_index = i;
        f->m_def = all[i];
        f->m_origin.clear();
        f->m_storedAsText = false;
        fields.push_back(std::move(f));
    }
    for (auto &old : m_fields)
        if (old)
            m_retired.push_back(std::move(old));
    m_fields = std::move(fields);
    if (inPlace)
        return;
    m_fieldByName.clear();
    m_fieldByUpper.clear();
    for (int i = int(m_fields.size()) - 1; i >= 0; --i) { // the first of two equal names wins
        m_fieldByName.insert(m_fields[size_t(i)]->FieldName(), i);
        m_fieldByUpper.insert(m_fields[size_t(i)]->FieldName().toUpper(), i);
    }
}

void DataSet::Open()
{
    if (Active())
        return;
    if (!fireBefore(BeforeOpen))
        return;
    QList<FieldDef> defs;
    QList<Row> rows;
    if (m_master) {
        m_lastMasterValues = masterValues();
        m_haveMasterValues = true;
    }
    internalOpen(defs, rows);
    // columns replaced by calculated fields are dropped from the rows
    QList<int> keep;
    for (int i = 0; i < defs.size(); ++i) {
        bool replaced = false;
        for (const FieldDef &c : std::as_const(m_calcDefs))
            if (c.name.compare(defs[i].name, Qt::CaseInsensitive) == 0)
                replaced = true;
        if (!replaced)
            keep << i;
    }
    QList<FieldDef> kept;
    for (int i : keep)
        kept << defs[i];
    buildFields(kept);
    for (int k = 0; k < keep.size(); ++k)
        describeField(*m_fields[size_t(k)], keep[k]);
    // the rows read become the cached rows, each value put into its stored form where it stands
    const int total = FieldCount();
    const bool samePlaces = keep.size() == defs.size();
    m_rows = std::move(rows);
    for (Row &r : m_rows) {
        if (samePlaces) {
            r.resize(total);
        } else {
            Row row(total);
            for (int k = 0; k < keep.size(); ++k)
                if (keep[k] < r.size())
                    row[k] = std::move(r[keep[k]]);
            r = std::move(row);
        }
        for (int k = 0; k < keep.size(); ++k)
            store(r[k], m_fields[size_t(k)]->DataType(), m_fields[size_t(k)]->FieldName());
    }
    m_state = DataSetState::Browse;
    m_cur = 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
    m_modified = false;
    calculateAll();
    notify([this](DataSetObserver *o) { o->dataSetReset(*this); });
    notifyDetails();
    fire(AfterOpen);
    if (!m_rows.isEmpty() && Active())
        fire(AfterScroll);
}

void DataSet::loadRows(const QList<Row> &rows)
{
    m_rows = rows;
    for (Row &r : m_rows)
        r.resize(FieldCount());
    m_cur = 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
    calculateAll();
    notify([this](DataSetObserver *o) { o->dataSetReset(*this); });
}

void DataSet::Close()
{
    if (!Active())
        return;
    m_state = DataSetState::Inactive;
    m_rows.clear();
    m_buf.clear();
    m_assigned.clear();
    m_cur = 0;
    m_bof = m_eof = true;
    m_modified = false;
    m_haveMasterValues = false;
    notify([this](DataSetObserver *o) { o->dataSetReset(*this); });
    notifyDetails();
    fire(AfterClose);
}

void DataSet::Refresh()
{
    checkActive();
    checkBrowseMode();
    const QStringList ids = identityFields();
    QVariantList idValues;
    if (!m_rows.isEmpty())
        for (const QString &n : ids)
            if (Field *f = FindField(n))
                idValues << m_rows[m_cur].value(f->Index());
    const int oldCur = m_cur;
    QList<FieldDef> defs;
    QList<Row> rows;
    internalOpen(defs, rows);
    // the structure stays; columns are matched by name (the last of two equal names, as before)
    QHash<QString, int> columns;
    for (int i = 0; i < defs.size(); ++i)
        columns.insert(defs[i].name.toUpper(), i);
    QList<int> map;
    for (const auto &f : m_fields)
        map << (f->Calculated() ? -1 : columns.value(f->FieldName().toUpper(), -1));
    m_rows.clear();
    for (const Row &r : std::as_const(rows)) {
        Row row(FieldCount());
        for (int i = 0; i < FieldCount(); ++i)
            if (map[i] >= 0)
                row[i] = toStored(r.value(map[i]), m_fields[size_t(i)]->DataType(), m_fields[size_t(i)]->FieldName());
        m_rows.append(row);
    }
    int found = -1;
    if (!ids.isEmpty() && idValues.size() == ids.size()) {
        for (int r = 0; r < m_rows.size() && found < 0; ++r) {
            bool all = true;
            for (int k = 0; k < ids.size() && all; ++k)
                all = sameValue(m_rows[r].value(FieldByName(ids[k]).Index()), idValues[k]);
            if (all)
                found = r;
        }
    }
    m_cur = found >= 0 ? found : std::clamp(oldCur, 0, std::max(0, int(m_rows.size()) - 1));
    m_bof = m_eof = m_rows.isEmpty();
    calculateAll();
    notify([this](DataSetObserver *o) { o->dataSetReset(*this); });
    notifyDetails();
}

void DataSet::RefreshRows(const QString &field, const QVariantList &values)
{
    checkActive();
    checkBrowseMode();
    const Field &key = FieldByName(field);
    const bool wasEmpty = m_rows.isEmpty();
    for (const QVariant &value : values) {
        const QVariant wanted = toStored(value, key.DataType(), key.FieldName());
        int at = -1;
        for (int r = 0; r < m_rows.size() && at < 0; ++r)
            if (sameValue(m_rows[r].value(key.Index()), wanted))
                at = r;
        Row row = at >= 0 ? m_rows[at] : Row(FieldCount());
        if (!internalReadRow(key.FieldName(), value, row))
            continue;
        calculate(row);
        if (at >= 0) {
            m_rows[at] = row;
            notify([this, at](DataSetObserver *o) { o->rowChanged(*this, at); });
        } else {
            m_rows.append(row);
            const int added = int(m_rows.size()) - 1;
            notify([this, added](DataSetObserver *o) { o->rowInserted(*this, added); });
        }
    }
    if (wasEmpty && !m_rows.isEmpty()) {
        m_cur = 0;
        m_bof = m_eof = false;
    }
}

void DataSet::PutRow(const QString &field, const QVariant &value, const QVariantHash &values)
{
    checkActive();
    checkBrowseMode();
    const Field &key = FieldByName(field);
    const QVariant wanted = toStored(value, key.DataType(), key.FieldName());
    int at = -1;
    for (int r = 0; r < m_rows.size() && at < 0; ++r)
        if (sameValue(m_rows[r].value(key.Index()), wanted))
            at = r;
    Row row;
    if (at >= 0) {
        row = m_rows[at];
    } else {
        row = Row(FieldCount());
        initNewRow(row);
        row[key.Index()] = wanted;
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const Field &f = FieldByName(it.key());
        if (!f.Calculated())
            row[f.Index()] = toStored(it.value(), f.DataType(), f.FieldName());
    }
    calculate(row);
    if (at >= 0) {
        m_rows[at] = row;
        notify([this, at](DataSetObserver *o) { o->rowChanged(*this, at); });
        return;
    }
    const bool wasEmpty = m_rows.isEmpty();
    m_rows.append(row);
    const int added = int(m_rows.size()) - 1;
    notify([this, added](DataSetObserver *o) { o->rowInserted(*this, added); });
    if (wasEmpty) {
        m_cur = 0;
        m_bof = m_eof = false;
    }
}

void DataSet::checkActive() const
{
    if (!Active())
        throw DbError(QStringLiteral("Operation bei geschlossener Datenmenge nicht möglich"));
}

void DataSet::checkCanModify() const
{
    if (m_readOnly)
        throw DbError(QStringLiteral("Eine schreibgeschützte Datenmenge kann nicht geändert werden"));
}

void DataSet::checkBrowseMode()
{
    checkActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert) {
        // a refused post keeps the edit on its row: the cursor must not take it elsewhere
        if (m_modified) {
            if (!Post())
                throw DbError(QStringLiteral("Die Änderung wurde nicht gespeichert."));
        } else {
            Cancel();
        }
    }
}

const DataSet::Row &DataSet::current() const
{
    static const Row empty;
    switch (m_state) {
    case DataSetState::CalcFields:
        return *m_calcRow;
    case DataSetState::Edit:
    case DataSetState::Insert:
        return m_buf;
    default:
        return m_rows.isEmpty() ? empty : m_rows[m_cur];
    }
}

const QVariant &DataSet::fieldValue(int i) const
{
    const Row &r = current();
    return i < r.size() ? r[i] : kNull;
}

QVariant DataSet::oldFieldValue(int i) const
{
    if (m_state == DataSetState::Insert || m_rows.isEmpty())
        return QVariant();
    return m_rows[m_cur].value(i);
}

void DataSet::setFieldValue(int i, const QVariant &v)
{
    Field &f = *m_fields[size_t(i)];
    if (m_state == DataSetState::CalcFields) {
        if (!f.Calculated())
            throw DbError(QStringLiteral("Feld '%1' kann beim Berechnen nicht geändert werden").arg(f.FieldName()));
        (*m_calcRow)[i] = toStored(v, f.DataType(), f.FieldName());
        return;
    }
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw DbError(QStringLiteral("Datenmenge befindet sich nicht im Editier- oder Einfügemodus (Feld '%1')")
                          .arg(f.FieldName()));
    if (f.ReadOnly())
        throw DbError(QStringLiteral("Feld '%1' kann nicht verändert werden").arg(f.FieldName()));
    m_buf[i] = toStored(v, f.DataType(), f.FieldName());
    m_assigned.setBit(i);
    m_modified = true;
    if (!f.Calculated())
        calculate(m_buf);
    notify([this, i](DataSetObserver *o) { o->fieldChanged(*this, i); });
}

void DataSet::calculate(Row &row)
{
    if (m_calcDefs.isEmpty() && !OnCalcFields) // nothing to calculate (the common case, on every move)
        return;
    bool hasCalc = false;
    for (const auto &f : m_fields)
        if (f->Calculated()) {
            row[f->Index()] = QVariant();
            hasCalc = true;
        }
    if (!hasCalc && !OnCalcFields)
        return;
    if (OnCalcFields) {
        CalcScope scope(*this, row);
        OnCalcFields(*this);
    }
}

void DataSet::calculateAll()
{
    for (Row &r : m_rows)
        calculate(r);
}

void DataSet::fire(const Event &e)
{
    if (e)
        e(*this);
}

bool DataSet::fireBefore(const Event &e)
{
    if (!e)
        return true;
    try {
        e(*this);
    } catch (const Abort &) {
        return false;
    }
    return true;
}

void DataSet::notify(const std::function<void(DataSetObserver *)> &f)
{
    if (m_controlsDisabled > 0 || m_observers.isEmpty())
        return;
    const QList<DataSetObserver *> obs = m_observers;
    for (DataSetObserver *o : obs)
        f(o);
}

void DataSet::scrolled(bool rowChanged)
{
    if (rowChanged && !m_rows.isEmpty())
        calculate(m_rows[m_cur]);
    notify([this](DataSetObserver *o) { o->currentChanged(*this); });
    if (rowChanged)
        notifyDetails();
    fire(AfterScroll);
}

void DataSet::First()
{
    checkBrowseMode();
    fire(BeforeScroll);
    const int old = m_cur;
    m_cur = 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
    scrolled(old != m_cur);
}

void DataSet::Last()
{
    checkBrowseMode();
    fire(BeforeScroll);
    const int old = m_cur;
    m_cur = std::max(0, int(m_rows.size()) - 1);
    m_eof = true;
    m_bof = m_rows.isEmpty();
    scrolled(old != m_cur);
}

int DataSet::MoveBy(int distance)
{
    checkBrowseMode();
    fire(BeforeScroll);
    if (!((distance > 0 && !m_eof) || (distance < 0 && !m_bof)))
        return 0;
    const int old = m_cur;
    m_bof = m_eof = false;
    const int n = int(m_rows.size());
    long target = long(m_cur) + distance;
    if (target >= n) {
        m_cur = std::max(0, n - 1);
        m_eof = true;
    } else if (target < 0) {
        m_cur = 0;
        m_bof = true;
    } else {
        m_cur = int(target);
    }
    if (n == 0)
        m_bof = m_eof = true;
    scrolled(old != m_cur);
    return m_cur - old;
}

int DataSet::RecNo() const
{
    if (m_state == DataSetState::Insert)
        return m_insertPos + 1;
    return m_rows.isEmpty() ? 0 : m_cur + 1;
}

void DataSet::SetRecNo(int recNo)
{
    checkActive();
    if (m_rows.isEmpty() || recNo == RecNo())
        return;
    checkBrowseMode();
    fire(BeforeScroll);
    m_cur = std::clamp(recNo - 1, 0, int(m_rows.size()) - 1);
    m_bof = m_eof = false;
    scrolled(true);
}

static bool matches(const QVariant &stored, const QVariant &wanted, const Field &f, const LocateOptions &o)
{
    const bool storedNull = !stored.isValid() || stored.isNull();
    const bool wantedNull = !wanted.isValid() || wanted.isNull();
    if (storedNull || wantedNull)
        return storedNull && wantedNull;
    if (isTextType(f.DataType()) || o.partialKey) {
        const QString s = asString(stored, f.DataType());
        const QString w = wanted.toString();
        const Qt::CaseSensitivity cs = o.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
        return o.partialKey ? s.startsWith(w, cs) : s.compare(w, cs) == 0;
    }
    try {
        return sameValue(stored, toStored(wanted, f.DataType(), f.FieldName()));
    } catch (const DbError &) {
        return false;
    }
}

bool DataSet::Locate(const QString &fields, const QVariantList &values, LocateOptions options)
{
    checkBrowseMode();
    const QStringList names = fields.split(u';', Qt::SkipEmptyParts);
    if (names.size() != values.size())
        throw DbError(QStringLiteral("Locate: %1 Felder, aber %2 Werte").arg(names.size()).arg(values.size()));
    QList<Field *> fs;
    for (const QString &n : names)
        fs << &FieldByName(n.trimmed());
    for (int r = 0; r < m_rows.size(); ++r) {
        bool all = true;
        for (int k = 0; k < fs.size() && all; ++k)
            all = matches(m_rows[r].value(fs[k]->Index()), values[k], *fs[k], options);
        if (all) {
            fire(BeforeScroll);
            const bool changed = r != m_cur;
            m_cur = r;
            m_bof = m_eof = false;
            scrolled(changed);
            return true;
        }
    }
    return false;
}

bool DataSet::beginInsert(bool append)
{
    checkActive();
    checkCanModify();
    checkBrowseMode();
    if (!fireBefore(BeforeInsert))
        return false;
    fire(BeforeScroll);
    m_prevCur = m_cur;
    m_insertPos = append || m_rows.isEmpty() ? int(m_rows.size()) : m_cur;
    m_buf = Row(FieldCount());
    m_assigned = QBitArray(FieldCount());
    initNewRow(m_buf);
    m_state = DataSetState::Insert;
    m_modified = false;
    // a detail row belongs to the master's current row
    if (m_master && m_master->Active()) {
        for (int k = 0; k < m_detailFieldNames.size() && k < m_masterFieldNames.size(); ++k) {
            QString name = m_detailFieldNames[k];
            name = name.mid(name.lastIndexOf(u'.') + 1);
            Field *df = FindField(name);
            Field *mf = m_master->FindField(m_masterFieldNames[k]);
            if (df && mf && !df->Calculated()) {
                m_buf[df->Index()] = toStored(mf->Value(), df->DataType(), df->FieldName());
                m_assigned.setBit(df->Index());
            }
        }
    }
    try {
        fire(OnNewRecord);
    } catch (...) {
        m_state = DataSetState::Browse;
        m_buf.clear();
        m_cur = m_prevCur;
        throw;
    }
    calculate(m_buf);
    notify([this](DataSetObserver *o) { o->stateChanged(*this); });
    notifyDetails();
    fire(AfterInsert);
    fire(AfterScroll);
    return true;
}

bool DataSet::Append()
{
    try {
        return beginInsert(true);
    } catch (const Abort &) {
        if (m_state == DataSetState::Insert)
            Cancel();
        return false;
    }
}

bool DataSet::Insert()
{
    try {
        return beginInsert(false);
    } catch (const Abort &) {
        if (m_state == DataSetState::Insert)
            Cancel();
        return false;
    }
}

bool DataSet::Edit()
{
    checkActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return true;
    if (m_rows.isEmpty())
        return Insert();
    checkCanModify();
    if (!fireBefore(BeforeEdit))
        return false;
    m_buf = m_rows[m_cur];
    m_assigned = QBitArray(FieldCount());
    m_state = DataSetState::Edit;
    m_modified = false;
    notify([this](DataSetObserver *o) { o->stateChanged(*this); });
    fire(AfterEdit);
    return true;
}

bool DataSet::Post()
{
    checkActive();
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return true;
    if (!PostFrame)
        return postRow();
    PostUndo undo;
    PostUndo *const outer = std::exchange(m_postUndo, &undo);
    try {
        const bool posted = PostFrame(*this, [this] { return postRow(); });
        m_postUndo = outer;
        return posted;
    } catch (...) {
        m_postUndo = outer;
        if (undo.written)
            undoPost(undo);
        throw;
    }
}

void DataSet::undoPost(const PostUndo &undo)
{
    if (undo.state == DataSetState::Insert) {
        const int at = undo.insertPos;
        if (at < m_rows.size()) {
            notify([this, at](DataSetObserver *o) { o->rowAboutToBeRemoved(*this, at); });
            m_rows.removeAt(at);
            m_cur = undo.cur; // where the cursor was when the insert began
            notify([this, at](DataSetObserver *o) { o->rowRemoved(*this, at); });
        }
    } else if (undo.cur < m_rows.size()) {
        m_rows[undo.cur] = undo.old;
        notify([this, &undo](DataSetObserver *o) { o->rowChanged(*this, undo.cur); });
    }
    m_state = undo.state;
    m_buf = undo.buf;
    m_assigned = undo.assigned;
    m_modified = undo.modified;
    m_cur = undo.cur;
    m_insertPos = undo.insertPos;
    m_prevCur = undo.prevCur;
    m_bof = undo.bof;
    m_eof = undo.eof;
    notify([this](DataSetObserver *o) { o->stateChanged(*this); });
    notify([this](DataSetObserver *o) { o->currentChanged(*this); });
    try {
        notifyDetails();
    } catch (const DbError &e) { // the post's own failure is the one to report
        qCWarning(lcDb).noquote() << "details not read again after a failed post:" << e.message();
    }
}

bool DataSet::postRow()
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return true;
    notify([this](DataSetObserver *o) { o->updateRecord(*this); });
    if (m_postUndo) {
        PostUndo &u = *m_postUndo;
        u = PostUndo{};
        u.state = m_state;
        u.buf = m_buf;
        if (m_state == DataSetState::Edit)
            u.old = m_rows.value(m_cur);
        u.assigned = m_assigned;
        u.modified = m_modified;
        u.cur = m_cur;
        u.insertPos = m_insertPos;
        u.prevCur = m_prevCur;
        u.bof = m_bof;
        u.eof = m_eof;
    }
    if (!fireBefore(BeforePost))
        return false;
    if (m_state == DataSetState::Insert) {
        internalInsert(m_buf, m_assigned);
        m_rows.insert(m_insertPos, m_buf);
        if (m_postUndo)
            m_postUndo->written = true;
        m_cur = m_insertPos;
        m_state = DataSetState::Browse;
        calculate(m_rows[m_cur]);
        notify([this](DataSetObserver *o) { o->rowInserted(*this, m_cur); });
    } else if (m_state == DataSetState::Edit) {
        QBitArray changed(FieldCount());
        bool any = false;
        for (int i = 0; i < FieldCount(); ++i)
            if (m_assigned.testBit(i) && !m_fields[size_t(i)]->Calculated() && !sameValue(m_buf[i], m_rows[m_cur][i])) {
                changed.setBit(i);
                any = true;
            }
        if (any)
            internalUpdate(m_rows[m_cur], m_buf, changed);
        m_rows[m_cur] = m_buf;
        if (m_postUndo)
            m_postUndo->written = true;
        m_state = DataSetState::Browse;
        calculate(m_rows[m_cur]);
        notify([this](DataSetObserver *o) { o->rowChanged(*this, m_cur); });
    } else {
        return false; // a handler cancelled the edit
    }
    m_buf.clear();
    m_modified = false;
    m_bof = m_eof = false;
    notify([this](DataSetObserver *o) { o->stateChanged(*this); });
    notifyDetails();
    fire(AfterPost);
    return true;
}

void DataSet::Cancel()
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    if (!fireBefore(BeforeCancel))
        return;
    const bool wasInsert = m_state == DataSetState::Insert;
    m_state = DataSetState::Browse;
    m_buf.clear();
    m_modified = false;
    if (wasInsert) {
        m_cur = std::clamp(m_prevCur, 0, std::max(0, int(m_rows.size()) - 1));
        m_bof = m_eof = m_rows.isEmpty();
        notifyDetails();
    }
    notify([this](DataSetObserver *o) { o->stateChanged(*this); });
    fire(AfterCancel);
}

bool DataSet::Delete()
{
    checkActive();
    if (m_state == DataSetState::Insert) {
        Cancel();
        return true;
    }
    if (m_rows.isEmpty())
        throw DbError(QStringLiteral("Diese Operation kann bei einer leeren Datenmenge nicht ausgeführt werden"));
    checkCanModify();
    if (m_state == DataSetState::Edit) { // the edit goes with the row
        m_state = DataSetState::Browse;
        m_buf.clear();
        m_modified = false;
    }
    if (!fireBefore(BeforeDelete))
        return false;
    fire(BeforeScroll);
    internalDelete(m_rows[m_cur]);
    const int removed = m_cur;
    notify([this, removed](DataSetObserver *o) { o->rowAboutToBeRemoved(*this, removed); });
    m_rows.removeAt(m_cur);
    m_cur = std::clamp(m_cur, 0, std::max(0, int(m_rows.size()) - 1));
    m_bof = m_eof = m_rows.isEmpty();
    if (!m_rows.isEmpty())
        calculate(m_rows[m_cur]);
    notify([this, removed](DataSetObserver *o) { o->rowRemoved(*this, removed); });
    notifyDetails();
    fire(AfterDelete);
    if (Active())
        fire(AfterScroll);
    return true;
}

void DataSet::DisableControls()
{
    ++m_controlsDisabled;
}

void DataSet::EnableControls()
{
    if (m_controlsDisabled == 0)
        return;
    if (--m_controlsDisabled == 0) {
        notify([this](DataSetObserver *o) { o->dataSetReset(*this); });
        notifyDetails();
    }
}

void DataSet::SetMasterSource(DataSet *master, const QString &masterFields, const QString &detailFields)
{
    if (m_master)
        m_master->m_details.removeAll(this);
    m_master = master;
    m_masterFieldNames = masterFields.split(u';', Qt::SkipEmptyParts);
    m_detailFieldNames = detailFields.split(u';', Qt::SkipEmptyParts);
    for (QString &s : m_masterFieldNames)
        s = s.trimmed();
    for (QString &s : m_detailFieldNames)
        s = s.trimmed();
    if (m_masterFieldNames.size() != m_detailFieldNames.size())
        throw DbError(
            QStringLiteral("Master- und Detailfelder passen nicht zusammen (%1 / %2)").arg(masterFields, detailFields));
    m_haveMasterValues = false;
    if (master) {
        master->m_details.append(this);
        masterChanged();
    }
}

void DataSet::notifyDetails()
{
    if (m_controlsDisabled > 0 || m_details.isEmpty())
        return;
    const QList<DataSet *> details = m_details;
    for (DataSet *d : details)
        d->masterChanged();
}

void DataSet::masterChanged()
{
    if (!m_master)
        return;
    if (!m_master->Active()) {
        Close();
        return;
    }
    if (!Active()) // a closed detail takes the master's values when it is opened
        return;
    const QVariantList values = masterValues();
    if (m_haveMasterValues && values.size() == m_lastMasterValues.size()) {
        bool same = true;
        for (int i = 0; i < values.size() && same; ++i)
            same = sameValue(values[i], m_lastMasterValues[i]);
        if (same)
            return;
    }
    applyMasterValues(m_detailFieldNames, values);
}

QVariantList DataSet::masterValues() const
{
    QVariantList values;
    if (!m_master)
        return values;
    for (const QString &n : m_masterFieldNames) {
        const Field *f = m_master->Active() ? m_master->FindField(n) : nullptr;
        if (m_master->Active() && !f)
            throw DbError(QStringLiteral("Masterfeld '%1' nicht gefunden").arg(n));
        values << (f ? f->Value() : QVariant());
    }
    return values;
}

void DataSet::applyMasterValues(const QStringList &, const QVariantList &)
{
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        Cancel();
    Close();
    Open();
}

const QVariant &DataSet::valueRef(int row, int field) const
{
    if (row < 0 || row >= m_rows.size())
        return kNull;
    const Row &r = m_rows[row];
    return field >= 0 && field < r.size() ? r[field] : kNull;
}

QVariant DataSet::valueAt(int row, int field) const
{
    if (row < 0 || row >= m_rows.size())
        return QVariant();
    return m_rows[row].value(field);
}

void DataSet::addObserver(DataSetObserver *o)
{
    if (!m_observers.contains(o))
        m_observers.append(o);
}

void DataSet::removeObserver(DataSetObserver *o)
{
    m_observers.removeAll(o);
}

int AppendRecords(DataSet &source, DataSet &target)
{
    int n = 0;
    QList<std::pair<Field *, Field *>> pairs;
    for (int i = 0; i < source.FieldCount(); ++i) {
        Field &s = source.Fields(i);
        if (Field *t = target.FindField(s.FieldName()); t && !t->Calculated())
            pairs.append(std::make_pair(&s, t));
    }
    for (source.First(); !source.Eof(); source.Next()) {
        if (!target.Append())
            continue;
        for (const auto &[s, t] : pairs)
            t->SetValue(s->Value());
        if (target.Post())
            ++n;
    }
    return n;
}

} // namespace kivo::db
