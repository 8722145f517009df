#include "memtable.h"

#include "dberror.h"

namespace kivo::db {

void MemTable::AddFieldDef(const QString &name, FieldType type, int size)
{
    for (const FieldDef &d : std::as_const(m_defs))
        if (d.name.compare(name, Qt::CaseInsensitive) == 0)
            throw DbError(QStringLiteral("Feld '%1' ist bereits definiert").arg(name));
    m_defs.append({name, type, size, false});
}

void MemTable::internalOpen(QList<FieldDef> &defs, QList<Row> &rows)
{
    if (m_defs.isEmpty())
        throw DbError(QStringLiteral("Die Tabelle hat keine Felder"));
    defs = m_defs;
    if (Active()) { // Refresh keeps the rows
        for (int r = 0; r < RecordCount(); ++r) {
            Row data;
            for (int i = 0; i < defs.size(); ++i)
                data << valueAt(r, FieldByName(defs[i].name).Index());
            rows << data;
        }
        return;
    }
    rows = m_keep;
    m_keep.clear();
}

void MemTable::EmptyTable()
{
    if (!Active())
        return;
    if (State() == DataSetState::Edit || State() == DataSetState::Insert)
        Cancel();
    loadRows({});
}

void MemTable::CopyFrom(const DataSet &source, bool withRows)
{
    Close();
    m_defs.clear();
    for (int i = 0; i < source.FieldCount(); ++i) {
        const Field &f = source.Fields(i);
        m_defs.append({f.FieldName(), f.DataType(), f.Size(), false});
    }
    m_keep.clear();
    if (withRows)
        for (int r = 0; r < source.RecordCount(); ++r) {
            Row row;
            for (int i = 0; i < source.FieldCount(); ++i)
                row << source.valueAt(r, i);
            m_keep << row;
        }
    Open();
}

} // namespace kivo::db
