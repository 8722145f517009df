#include "platform/report/pipeline.h"

#include "platform/db/dataset.h"

namespace kivo::report {

QVariant TReportPipeline::FieldValue(const QString &NameOrAlias) const
{
    for (const TPipelineField &f : Fields())
        if (f.alias.compare(NameOrAlias, Qt::CaseInsensitive) == 0 ||
            f.name.compare(NameOrAlias, Qt::CaseInsensitive) == 0)
            return Value(f.name);
    return {};
}

bool TReportPipeline::HasField(const QString &NameOrAlias) const
{
    for (const TPipelineField &f : Fields())
        if (f.alias.compare(NameOrAlias, Qt::CaseInsensitive) == 0 ||
            f.name.compare(NameOrAlias, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// ---- dataset -------------------------------------------------------------------------------------------------

TDataSetPipeline::TDataSetPipeline(const QString &UserName, db::DataSet &DataSet, QList<TPipelineField> Fields)
    : TReportPipeline(UserName), FDataSet(DataSet), FFields(std::move(Fields))
{
}

QList<TPipelineField> TDataSetPipeline::Fields() const
{
    if (!FFields.isEmpty() || !FDataSet.Active())
        return FFields;
    QList<TPipelineField> all;
    for (const QString &n : FDataSet.FieldNames())
        all << TPipelineField{n, {}};
    return all;
}

void TDataSetPipeline::First()
{
    if (!FDataSet.Active())
        return;
    FDataSet.First();
    recordChanged();
}

void TDataSetPipeline::Next()
{
    if (!FDataSet.Active())
        return;
    FDataSet.Next();
    if (!FDataSet.Eof())
        recordChanged();
}

bool TDataSetPipeline::Eof() const
{
    return !FDataSet.Active() || FDataSet.IsEmpty() || FDataSet.Eof();
}

bool TDataSetPipeline::IsEmpty() const
{
    return !FDataSet.Active() || FDataSet.IsEmpty();
}

QVariant TDataSetPipeline::Value(const QString &FieldName) const
{
    if (!FDataSet.Active() || FDataSet.IsEmpty())
        return {};
    const db::Field *f = FDataSet.FindField(FieldName);
    if (!f)
        return {};
    return f->IsNull() ? QVariant(QMetaType(QMetaType::QString)) : f->Value();
}

// ---- rows ----------------------------------------------------------------------------------------------------

TListPipeline::TListPipeline(const QString &UserName, QList<TPipelineField> Fields)
    : TReportPipeline(UserName), FFields(std::move(Fields))
{
}

void TListPipeline::SetRows(QList<QVariantList> Rows)
{
    FRows = std::move(Rows);
    FPos = 0;
}

void TListPipeline::First()
{
    FPos = 0;
    if (!FRows.isEmpty())
        recordChanged();
}

void TListPipeline::Next()
{
    if (FPos < FRows.size())
        ++FPos;
    if (FPos < FRows.size())
        recordChanged();
}

QVariant TListPipeline::Value(const QString &FieldName) const
{
    if (FRows.isEmpty())
        return {};
    // past the end the last record still answers (footers that close it)
    const QVariantList &row = FRows[qMin(FPos, FRows.size() - 1)];
    for (qsizetype i = 0; i < FFields.size(); ++i)
        if (FFields[i].name.compare(FieldName, Qt::CaseInsensitive) == 0)
            return i < row.size() ? row[i] : QVariant();
    return {};
}

// ---- one record ----------------------------------------------------------------------------------------------

TRecordPipeline::TRecordPipeline(const QString &UserName, QList<TPipelineField> Fields, Lookup Values)
    : TReportPipeline(UserName), FFields(std::move(Fields)), FValues(std::move(Values))
{
}

void TRecordPipeline::First()
{
    FEof = false;
    recordChanged();
}

} // namespace kivo::report
