#pragma once
// The data pipelines a report reads: a user name (by which templates refer to the pipeline), an ordered list of
// fields with their aliases (templates see the alias where there is one), a cursor, whether the designer offers
// the pipeline, and a hook that runs whenever the cursor lands on another record (where a detail pipeline moves
// the pipelines that follow its current record).
//
//   TDataSetPipeline lines(u"BonPositionen"_s, qryReceiptPos, {{u"MENGE"_s}, {u"EPREIS"_s}});
//   lines.OnRecordChange = [&] { serials.SetRows(...); };

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace kivo::db {
class DataSet;
}

namespace kivo::report {

struct TPipelineField
{
    QString name;
    QString alias; // empty: templates see the name
    QString shown() const { return alias.isEmpty() ? name : alias; }
};

class TReportPipeline
{
public:
    explicit TReportPipeline(const QString &UserName) : FUserName(UserName) {}
    virtual ~TReportPipeline() = default;
    TReportPipeline(const TReportPipeline &) = delete;
    TReportPipeline &operator=(const TReportPipeline &) = delete;

    const QString &UserName() const { return FUserName; }
    // Offered in the designer.
    bool Visible = true;

    virtual QList<TPipelineField> Fields() const = 0;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    virtual bool IsEmpty() const = 0;
    // The value of a field of the current record by its name.
    virtual QVariant Value(const QString &FieldName) const = 0;

    // By alias or name (either case); an invalid QVariant for a field the pipeline does not have.
    QVariant FieldValue(const QString &NameOrAlias) const;
    bool HasField(const QString &NameOrAlias) const;

    std::function<void()> OnRecordChange;

protected:
    void recordChanged()
    {
        if (OnRecordChange)
            OnRecordChange();
    }

private:
    QString FUserName;
};

// Over a dataset of the data layer. With no field list every field of the dataset is offered by its name.
class TDataSetPipeline : public TReportPipeline
{
public:
    TDataSetPipeline(const QString &UserName, db::DataSet &DataSet, QList<TPipelineField> Fields = {});
    QList<TPipelineField> Fields() const override;
    void First() override;
    void Next() override;
    bool Eof() const override;
    bool IsEmpty() const override;
    QVariant Value(const QString &FieldName) const override;
    db::DataSet &DataSet() const { return FDataSet; }

private:
    db::DataSet &FDataSet;
    QList<TPipelineField> FFields;
};

// Rows held by the pipeline itself (computed data).
class TListPipeline : public TReportPipeline
{
public:
    TListPipeline(const QString &UserName, QList<TPipelineField> Fields);
    void SetRows(QList<QVariantList> Rows);
    int RowCount() const { return int(FRows.size()); }
    QList<TPipelineField> Fields() const override { return FFields; }
    void First() override;
    void Next() override;
    bool Eof() const override { return FPos >= FRows.size(); }
    bool IsEmpty() const override { return FRows.isEmpty(); }
    QVariant Value(const QString &FieldName) const override;

private:
    QList<TPipelineField> FFields;
    QList<QVariantList> FRows;
    qsizetype FPos = 0;
};

// One record whose fields are answered by a function of the field name.
class TRecordPipeline : public TReportPipeline
{
public:
    using Lookup = std::function<QVariant(const QString &FieldName)>;
    TRecordPipeline(const QString &UserName, QList<TPipelineField> Fields, Lookup Values);
    QList<TPipelineField> Fields() const override { return FFields; }
    void First() override;
    void Next() override { FEof = true; }
    bool Eof() const override { return FEof; }
    bool IsEmpty() const override { return false; }
    QVariant Value(const QString &FieldName) const override { return FValues(FieldName); }

private:
    QList<TPipelineField> FFields;
    Lookup FValues;
    bool FEof = false;
};

} // namespace kivo::report
