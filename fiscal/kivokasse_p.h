#pragma once
// Small helpers shared by the files of TKIVOKasse.

#include "platform/db/query.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kivo::kasse {

inline const QString kMainNumbers = QStringLiteral("MAIN\\NUMBERS");

// The number ranges the engine draws from: of "MAIN\NUMBERS", and the payment documents' of "POS\REPORTNUMBER".
constexpr qint32 kRangeBeleg = 22;       // till receipts (and in Austria training receipts)
constexpr qint32 kRangeTraining = 29;    // German training receipts; aborted and transferred receipts
constexpr qint32 kRangeLieferschein = 2; // delivery notes
constexpr qint32 kRangeRechnung = 13;    // invoices in preparation
constexpr qint32 kRangeZahlbeleg = -90;  // payment documents

// Binds a parameter to a field's value and type (NULL of that type for a NULL field).
inline void bindField(db::Param &p, const db::Field &f)
{
    p.Clear();
    p.SetDataType(f.DataType());
    if (!f.IsNull())
        p.SetValue(f.Value()).SetDataType(f.DataType());
}

inline void setSql(db::Sql &s, const char *text)
{
    s.SQL().SetText(QString::fromUtf8(text));
}

inline void setSql(db::Query &q, const char *text)
{
    q.Close();
    q.SQL().SetText(QString::fromUtf8(text));
}

// Ids read from the database, joined by commas for an IN list.
inline QString idList(const QList<qint32> &ids)
{
    QStringList parts;
    for (qint32 id : ids)
        parts << QString::number(id);
    return parts.join(u',');
}

// Closes the work query and clears the statement text when an operation ends, however it ends.
struct WorkEnd
{
    db::Query *query;
    db::Sql *statement;
    ~WorkEnd()
    {
        if (query)
            query->Close();
        if (statement)
            statement->SQL().Clear();
    }
};

} // namespace kivo::kasse
