#pragma once
// An in-memory table: a dataset without a database, made from field definitions (or from another dataset).

#include "platform/db/dataset.h"

namespace kivo::db {

class MemTable : public DataSet
{
public:
    MemTable() = default;

    // Field definitions of the table; changes take effect at the next Open.
    void AddFieldDef(const QString &name, FieldType type, int size = 0);
    void ClearFieldDefs() { m_defs.clear(); }
    const QList<FieldDef> &FieldDefs() const { return m_defs; }

    // Creates the empty table (an alias of Open).
    void CreateDataSet() { Open(); }
    // Removes every row.
    void EmptyTable();
    // Takes the structure (data and calculated fields as data) and, with rows, the rows of another dataset.
    void CopyFrom(const DataSet &source, bool withRows = true);

protected:
    void internalOpen(QList<FieldDef> &defs, QList<Row> &rows) override;

private:
    QList<FieldDef> m_defs;
    QList<Row> m_keep; // the rows across Refresh
};

} // namespace kivo::db
