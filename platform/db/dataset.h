#pragma once
// The dataset behind every grid and every record the program edits: cached rows, a cursor, typed fields with
// NULL, calculated fields, edit states and the events of the data-aware platform the program was written for.
//
//   qry.Open();
//   for (qry.First(); !qry.Eof(); qry.Next())
//       total += qry.FieldByName("GPREIS").AsFloat();
//   qry.Append();
//   qry.FieldByName("MENGE").SetAsFloat(1);
//   qry.Post();                       // writes the row (Query) and re-reads it
//
// Event order: Append/Insert: BeforeInsert, BeforeScroll, OnNewRecord, AfterInsert, AfterScroll;
// Edit: BeforeEdit, AfterEdit; Post: BeforePost, (write), AfterPost; Cancel: BeforeCancel, AfterCancel;
// Delete: BeforeDelete, BeforeScroll, (write), AfterDelete, AfterScroll; Open: BeforeOpen, AfterOpen and, when
// rows came, AfterScroll; cursor moves: BeforeScroll, AfterScroll. OnCalcFields runs for every row read or
// written and whenever a field of the edited row changes. A Before... handler stops its operation silently by
// throwing kivo::db::Abort (the operation then answers false). A row the cursor leaves (a move, a refresh, a new
// row) is posted first; when that post answers false the move does not happen (DbError).

#include "platform/db/value.h"

#include <QBitArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace kivo::db {

class DataSet;

struct FieldDef
{
    QString name;
    FieldType type = FieldType::String;
    int size = 0;
    bool calculated = false;
};

class Field
{
public:
    const QString &FieldName() const { return m_def.name; }
    FieldType DataType() const { return m_def.type; }
    int Size() const { return m_def.size; }
    bool Calculated() const { return m_def.calculated; }
    int Index() const { return m_index; }
    DataSet &Owner() const { return *m_ds; }

    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool ro) { m_readOnly = ro; }
    const QString &DisplayLabel() const { return m_label.isEmpty() ? m_def.name : m_label; }
    void SetDisplayLabel(const QString &l) { m_label = l; }
    const QString &DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const QString &f) { m_displayFormat = f; }

    // Value of the current row (of the edited row while editing).
    bool IsNull() const;
    const QVariant &Value() const;
    // Value as read from the database before the current edit.
    QVariant OldValue() const;
    QString AsString() const;
    int AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    bool AsBoolean() const;
    QDateTime AsDateTime() const;

    // Only in edit or insert state (calculated fields also in OnCalcFields). Throws DbError otherwise.
    void SetValue(const QVariant &v);
    void SetAsString(const QString &v) { SetValue(QVariant(v)); }
    void SetAsInteger(qint64 v) { SetValue(QVariant(v)); }
    void SetAsFloat(double v) { SetValue(QVariant(v)); }
    void SetAsBoolean(bool v) { SetValue(QVariant(v)); }
    void SetAsDateTime(const QDateTime &v) { SetValue(v.isValid() ? QVariant(v) : QVariant()); }
    void Clear() { SetValue(QVariant()); }

    // Where the column came from (filled by the query): its table as the statement named it.
    const QString &originTable() const { return m_origin; }
    void setOriginTable(const QString &t) { m_origin = t; }
    bool storedAsText() const { return m_storedAsText; }
    void setStoredAsText(bool t) { m_storedAsText = t; }

private:
    friend class DataSet;
    DataSet *m_ds = nullptr;
    int m_index = 0;
    FieldDef m_def;
    bool m_readOnly = false;
    bool m_storedAsText = false;
    QString m_label;
    QString m_displayFormat;
    QString m_origin;
};

// Notified of changes for a view of the rows (a grid) or of the current row (a data-aware control); nothing is
// sent while controls are disabled, and dataSetReset follows EnableControls. dataSetDestroyed is always sent.
class DataSetObserver
{
public:
    virtual ~DataSetObserver() = default;
    virtual void dataSetReset(DataSet &) {}
    virtual void rowChanged(DataSet &, int row) { Q_UNUSED(row); }
    virtual void rowInserted(DataSet &, int row) { Q_UNUSED(row); }
    virtual void rowRemoved(DataSet &, int row) { Q_UNUSED(row); }
    // The row was deleted in the database and is about to leave the cached rows (rowRemoved follows): a view
    // that keeps its own row count announces the removal now, while the rows still stand as before.
    virtual void rowAboutToBeRemoved(DataSet &, int row) { Q_UNUSED(row); }
    virtual void currentChanged(DataSet &) {}
    // State() became Edit or Insert (the new row is initialised), or went back to Browse by Post or Cancel.
    virtual void stateChanged(DataSet &) {}
    // A field of the edited row was assigned.
    virtual void fieldChanged(DataSet &, int field) { Q_UNUSED(field); }
    // Post is about to write: a control with text not yet in its field puts it there now; throwing stops Post.
    virtual void updateRecord(DataSet &) {}
    // The dataset is being destroyed (only the base part is left): the observer forgets it.
    virtual void dataSetDestroyed(DataSet &) {}
};

enum class DataSetState { Inactive, Browse, Edit, Insert, CalcFields };

struct LocateOptions
{
    bool caseInsensitive = false;
    bool partialKey = false; // text values match when the field begins with them
};

class DataSet
{
public:
    using Row = QList<QVariant>;
    using Event = std::function<void(DataSet &)>;

    DataSet();
    virtual ~DataSet();
    DataSet(const DataSet &) = delete;
    DataSet &operator=(const DataSet &) = delete;

    // Structure. Calculated fields and field-type rules are kept from one opening to the next.
    void AddCalculatedField(const QString &name, FieldType type, int size = 0);
    void SetFieldType(const QString &name, FieldType type);
    int FieldCount() const { return int(m_fields.size()); }
    Field &Fields(int i) const { return *m_fields.at(size_t(i)); }
    Field &FieldByName(const QString &name) const; // throws DbError when there is no such field
    Field *FindField(const QString &name) const;
    QStringList FieldNames() const;

    void Open();
    void Close();
    bool Active() const { return m_state != DataSetState::Inactive; }
    void SetActive(bool on) { on ? Open() : Close(); }
    // Reads the rows again and keeps the cursor on the same record (by key) where it still exists.
    void Refresh();
    // Reads again only the rows whose field holds one of the values (a value with no row here is read and
    // appended at the end): for a few rows changed beside the dataset, without reading the others. A value the
    // database no longer has leaves the dataset as it is. The cursor stays on its row.
    void RefreshRows(const QString &field, const QVariantList &values);
    // Puts in a row the caller has stored itself and knows as stored, without reading it: the row whose field holds
    // the value takes the given values (by field name); with no such row one is appended, starting from the values
    // a new row starts with. No events fire; the views are told; the cursor stays on its row.
    void PutRow(const QString &field, const QVariant &value, const QVariantHash &values);

    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    int MoveBy(int distance);
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    int RecNo() const; // 1-based; 0 when empty
    void SetRecNo(int recNo);
    int RecordCount() const { return int(m_rows.size()); }
    bool IsEmpty() const { return m_rows.isEmpty(); }
    // Moves to the first row whose fields (names separated by ';') hold the values; false leaves the cursor.
    bool Locate(const QString &fields, const QVariantList &values, LocateOptions options = {});
    bool Locate(const QString &field, const QVariant &value, LocateOptions options = {})
    {
        return Locate(field, QVariantList{value}, options);
    }

    bool Append();
    bool Insert();
    bool Edit();
    bool Post();
    void Cancel();
    bool Delete();
    DataSetState State() const { return m_state; }
    bool Modified() const { return m_modified; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool ro) { m_readOnly = ro; }
    // Whether a field was assigned in the current edit or insert.
    bool assigned(int field) const { return field < m_assigned.size() && m_assigned.testBit(field); }

    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_controlsDisabled > 0; }

    // Master-detail: whenever the master's current row changes, this dataset is reopened with the values of the
    // master fields (names separated by ';'), given to the detail parameter or field of the same position.
    void SetMasterSource(DataSet *master, const QString &masterFields, const QString &detailFields);
    DataSet *MasterSource() const { return m_master; }

    // Rows for views, without moving the cursor.
    QVariant valueAt(int row, int field) const;
    // The same without a copy (a NULL value for a row or field that does not exist); valid until rows change.
    const QVariant &valueRef(int row, int field) const;
    void addObserver(DataSetObserver *o);
    void removeObserver(DataSetObserver *o);

    Event BeforeOpen, AfterOpen, AfterClose;
    Event BeforeInsert, OnNewRecord, AfterInsert;
    Event BeforeEdit, AfterEdit;
    Event BeforePost, AfterPost;
    Event BeforeCancel, AfterCancel;
    Event BeforeDelete, AfterDelete;
    Event BeforeScroll, AfterScroll;
    Event OnCalcFields;
    // Runs every post (Post itself and the post of a row the cursor leaves): the owner calls post, which does the
    // writing with BeforePost and AfterPost, in the frame it needs (a unit of work with the rows it writes beside
    // it); answers what post answered. Unset: post runs by itself. A frame that throws after post wrote the row
    // (its COMMIT failed) has kept nothing of it: the cached rows are put back as they were and the row is in
    // its edit or insert again with the values it had before BeforePost, so it can be posted again or cancelled.
    std::function<bool(DataSet &, const std::function<bool()> &post)> PostFrame;

protected:
    // Structure and rows of a new opening (rows in the order of defs, without calculated fields).
    virtual void internalOpen(QList<FieldDef> &defs, QList<Row> &rows) = 0;
    // Called for every data field once the structure is known (a query marks where columns came from).
    virtual void describeField(Field &, int column) { Q_UNUSED(column); }
    // Writing; row holds every field (calculated ones too) and may be changed to what was stored.
    virtual void internalInsert(Row &row, const QBitArray &assigned)
    {
        Q_UNUSED(row);
        Q_UNUSED(assigned);
    }
    virtual void internalUpdate(const Row &old, Row &row, const QBitArray &changed)
    {
        Q_UNUSED(old);
        Q_UNUSED(row);
        Q_UNUSED(changed);
    }
    virtual void internalDelete(const Row &row) { Q_UNUSED(row); }
    // Reads the row whose field holds value into row (its stored fields); false when there is none. The default
    // reads nothing.
    virtual bool internalReadRow(const QString &field, const QVariant &value, Row &row)
    {
        Q_UNUSED(field);
        Q_UNUSED(value);
        Q_UNUSED(row);
        return false;
    }
    // Values a new row starts with (not counted as assigned).
    virtual void initNewRow(Row &row) { Q_UNUSED(row); }
    // Fields that identify a row across a Refresh; empty: the position is kept.
    virtual QStringList identityFields() { return {}; }
    // The master's values for this detail; the default reopens with them.
    virtual void applyMasterValues(const QStringList &detailFields, const QVariantList &values);

    // The master's current values of the master fields (NULL when the master is closed).
    QVariantList masterValues() const;
    const QStringList &detailFieldNames() const { return m_detailFieldNames; }
    const QList<Row> &rows() const { return m_rows; }
    int calculatedFieldCount() const { return int(m_calcDefs.size()); }
    void loadRows(const QList<Row> &rows); // for tables that are filled directly

private:
    friend class Field;
    class CalcScope;

    const Row &current() const;
    const QVariant &fieldValue(int i) const;
    QVariant oldFieldValue(int i) const;
    void setFieldValue(int i, const QVariant &v);
    void checkActive() const;
    void checkCanModify() const;
    void checkBrowseMode();
    // What a post in a frame changes, to put it back when the frame fails after the write.
    struct PostUndo
    {
        bool written = false;
        DataSetState state = DataSetState::Browse;
        Row buf, old; // the edited values before BeforePost; the cached row before the write (an edit)
        QBitArray assigned;
        bool modified = false;
        int cur = 0, insertPos = 0, prevCur = 0;
        bool bof = true, eof = true;
    };
    bool postRow();
    void undoPost(const PostUndo &undo);
    bool beginInsert(bool append);
    void calculate(Row &row);
    void calculateAll();
    void scrolled(bool rowChanged);
    void notifyDetails();
    void masterChanged();
    void fire(const Event &e);
    bool fireBefore(const Event &e);
    void notify(const std::function<void(DataSetObserver *)> &f);
    void buildFields(const QList<FieldDef> &defs);

    std::vector<std::unique_ptr<Field>> m_fields;
    QHash<QString, int> m_fieldByName;             // field names as written
    QHash<QString, int> m_fieldByUpper;            // ... and upper-cased, for look-ups in any case
    std::vector<std::unique_ptr<Field>> m_retired; // fields of an earlier structure, kept alive for references
    QList<FieldDef> m_calcDefs;
    QList<std::pair<QString, FieldType>> m_typeRules;
    QList<Row> m_rows;
    Row m_buf;
    QBitArray m_assigned;
    Row *m_calcRow = nullptr;
    PostUndo *m_postUndo = nullptr; // while a post frame runs
    DataSetState m_state = DataSetState::Inactive;
    int m_cur = 0;
    int m_insertPos = 0;
    int m_prevCur = 0;
    bool m_bof = true, m_eof = true;
    bool m_modified = false;
    bool m_readOnly = false;
    int m_controlsDisabled = 0;
    QList<DataSetObserver *> m_observers;
    DataSet *m_master = nullptr;
    QStringList m_masterFieldNames;
    QStringList m_detailFieldNames;
    QVariantList m_lastMasterValues;
    bool m_haveMasterValues = false;
    QList<DataSet *> m_details;
};

// Appends every row of source to target, field by field where the names match; returns the rows appended.
int AppendRecords(DataSet &source, DataSet &target);

} // namespace kivo::db
