#pragma once
// How the till's data-aware controls reach a dataset: TVEXADataLink watches one dataset and tells its control
// whenever what the control shows may have changed; TVEXAFieldDataLink adds one field of the current row.
//
//   TVEXADBText total;
//   total.SetDataSource(&qryJournal);
//   total.SetDataField(QStringLiteral("BSUMME"));   // follows opening, scrolling, editing and posting
//
// A link forgets its dataset when the dataset is destroyed first, so a form may free its queries before or
// after its controls.
#include "platform/db/dataset.h"

#include <QString>

#include <functional>

namespace kivo {

// What a data-bound text needs of its field; the data layer's datasets reach it through TVEXAFieldDataLink.
class IVEXAFieldLink
{
public:
    virtual ~IVEXAFieldLink() = default;
    // Whether the link names a field that the dataset has.
    virtual bool HasField() const = 0;
    // The field's text as the dataset displays it.
    virtual QString FieldDisplayText() const = 0;
};

// The text a field shows: empty for NULL; numbers and dates in their display format when the field has one,
// else the field's text in the program's format.
QString FieldDisplayText(const db::Field &field);
// The same for a value of the field's type taken from any row (a grid reads rows without moving the cursor).
QString ValueDisplayText(const db::Field &field, const QVariant &value);

class TVEXADataLink : private db::DataSetObserver
{
public:
    // changed runs after every notice of the dataset (and when the dataset is set or goes away).
    explicit TVEXADataLink(std::function<void()> changed = {});
    ~TVEXADataLink() override;
    TVEXADataLink(const TVEXADataLink &) = delete;
    TVEXADataLink &operator=(const TVEXADataLink &) = delete;

    db::DataSet *DataSet() const { return FDataSet; }
    void SetDataSet(db::DataSet *dataSet);
    // A dataset is set and open.
    bool Active() const { return FDataSet && FDataSet->Active(); }
    // The dataset is in edit or insert state.
    bool Editing() const;

    void SetOnChange(std::function<void()> changed) { FChanged = std::move(changed); }
    // Runs before the dataset posts; a handler that throws stops the post.
    void SetOnUpdateRecord(std::function<void()> update) { FUpdateRecord = std::move(update); }

protected:
    // A field of the edited row was assigned; the default passes it on as a change.
    virtual void FieldAssigned(int field);
    void Changed();

private:
    void dataSetReset(db::DataSet &) override { Changed(); }
    void rowChanged(db::DataSet &, int) override { Changed(); }
    void rowInserted(db::DataSet &, int) override { Changed(); }
    void rowRemoved(db::DataSet &, int) override { Changed(); }
    void currentChanged(db::DataSet &) override { Changed(); }
    void stateChanged(db::DataSet &) override { Changed(); }
    void fieldChanged(db::DataSet &, int field) override { FieldAssigned(field); }
    void updateRecord(db::DataSet &) override;
    void dataSetDestroyed(db::DataSet &) override;

    db::DataSet *FDataSet = nullptr;
    std::function<void()> FChanged;
    std::function<void()> FUpdateRecord;
};

class TVEXAFieldDataLink : public TVEXADataLink, public IVEXAFieldLink
{
public:
    explicit TVEXAFieldDataLink(std::function<void()> changed = {}) : TVEXADataLink(std::move(changed)) {}

    QString FieldName() const { return FFieldName; }
    void SetFieldName(const QString &name);
    // The field of the open dataset, looked up by name each time (a new opening makes new fields); null while
    // the dataset is closed or has no such field.
    db::Field *Field() const;
    // The field can take a value now: it exists, is no calculated field and neither it nor the dataset is
    // read-only.
    bool CanModify() const;

    bool HasField() const override { return Field() != nullptr; }
    QString FieldDisplayText() const override;

protected:
    // Only assignments that change the linked field count.
    void FieldAssigned(int field) override;

private:
    QString FFieldName;
};

} // namespace kivo
