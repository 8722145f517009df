/*
 * Turns field values into display text and carries a dataset's notices to the control bound to it.
 * A link registers as observer of one dataset, and its notices run one change callback; the notice
 * before a post has a callback of its own. The field link stores only a name and looks the field
 * up at each use, so no field pointer can go stale.
 */
#include "ui/vexadatalink.h"

#include "platform/rtl/datetime.h"
#include "platform/rtl/floatformat.h"

namespace kivo {

QString FieldDisplayText(const db::Field &field)
{
    return ValueDisplayText(field, field.Value());
}

QString ValueDisplayText(const db::Field &field, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    const QString &mask = field.DisplayFormat();
    if (!mask.isEmpty()) {
        // The mask counts for numbers and dates only. Other types leave the switch and get their
        // ordinary text below, mask or not.
        switch (field.DataType()) {
        case db::FieldType::SmallInt:
        case db::FieldType::Integer:
        case db::FieldType::LargeInt:
        case db::FieldType::Float:
            return rtl::FormatFloat(mask, db::asFloat(value, field.DataType(), field.FieldName()));
        case db::FieldType::Date:
        case db::FieldType::Time:
        case db::FieldType::DateTime:
            return rtl::FormatDateTime(mask, db::asDateTime(value, field.DataType(), field.FieldName()));
        default:
            break;
        }
    }
    return db::asString(value, field.DataType());
}

// ---------------------------------------------------------------------------------------------------------------

TVEXADataLink::TVEXADataLink(std::function<void()> changed) : FChanged(std::move(changed)) {}

TVEXADataLink::~TVEXADataLink()
{
    if (FDataSet)
        FDataSet->removeObserver(this);
}

void TVEXADataLink::SetDataSet(db::DataSet *dataSet)
{
    // Setting the same dataset again would register the link twice, so it ends here without a
    // notice.
    if (FDataSet == dataSet)
        return;
    if (FDataSet)
        FDataSet->removeObserver(this);
    FDataSet = dataSet;
    if (FDataSet)
        FDataSet->addObserver(this);
    // Runs for a null dataset too, so that the control can clear what it showed.
    Changed();
}

bool TVEXADataLink::Editing() const
{
    return FDataSet && (FDataSet->State() == db::DataSetState::Edit || FDataSet->State() == db::DataSetState::Insert);
}

void TVEXADataLink::Changed()
{
    if (FChanged)
        FChanged();
}

void TVEXADataLink::FieldAssigned(int)
{
    Changed();
}

void TVEXADataLink::updateRecord(db::DataSet &)
{
    if (FUpdateRecord)
        FUpdateRecord();
}

void TVEXADataLink::dataSetDestroyed(db::DataSet &dataSet)
{
    if (FDataSet != &dataSet)
        return;
    FDataSet = nullptr; // no removeObserver: the dataset is going
    Changed();
}

// ---------------------------------------------------------------------------------------------------------------

void TVEXAFieldDataLink::SetFieldName(const QString &name)
{
    if (FFieldName == name)
        return;
    FFieldName = name;
    Changed();
}

db::Field *TVEXAFieldDataLink::Field() const
{
    if (!Active() || FFieldName.isEmpty())
        return nullptr;
    return DataSet()->FindField(FFieldName);
}

bool TVEXAFieldDataLink::CanModify() const
{
    const db::Field *field = Field();
    return field && !field->Calculated() && !field->ReadOnly() && !DataSet()->ReadOnly();
}

QString TVEXAFieldDataLink::FieldDisplayText() const
{
    const db::Field *field = Field();
    return field ? kivo::FieldDisplayText(*field) : QString();
}

void TVEXAFieldDataLink::FieldAssigned(int field)
{
    // A calculated field is computed again whenever a data field of the row is assigned.
    const db::Field *own = Field();
    // An assignment to field 2 reaches a link on field 2 and a link on a calculated field, but not
    // one on a plain field 3.
    if (own && (own->Index() == field || own->Calculated()))
        Changed();
}

} // namespace kivo
