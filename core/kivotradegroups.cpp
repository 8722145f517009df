// The trade-group tree.

#include "core/kivotradegroups.h"

#include "platform/db/query.h"

#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace kivo {

// The statement must deliver the columns ID, TOP_ID and NAME; its row order becomes the order of
// siblings in the tree.
QList<TTradeGroupRow> ReadTradeGroups(db::Connection &Db, const QString &Sql)
{
    db::Query q(&Db);
    q.SQL().SetText(Sql);
    q.Open();
    QList<TTradeGroupRow> rows;
    rows.reserve(q.RecordCount());
    // Fetched once; the references follow the query's current row through the loop.
    const db::Field &id = q.FieldByName(u"ID"_s);
    const db::Field &top = q.FieldByName(u"TOP_ID"_s);
    const db::Field &name = q.FieldByName(u"NAME"_s);
    for (q.First(); !q.Eof(); q.Next())
        rows.append({qint32(id.AsInteger()), qint32(top.AsInteger()), name.AsString()});
    return rows;
}

QString TradeGroupText(qint32 Id, const QString &Name, bool Numbered)
{
    // 7 and "Food" give "007 - Food"; 1234 keeps its four digits. The name goes in last, so a "%1"
    // inside it is not replaced.
    return Numbered ? u"%1 - %2"_s.arg(Id, 3, 10, QChar(u'0')).arg(Name) : Name;
}

namespace {

void addChildren(QList<TTradeGroupNode> &Into, qint32 ParentId, const QList<TTradeGroupRow> &Rows,
                 const QHash<qint32, QList<int>> &ByParent, QSet<qint32> &Shown, bool Numbered)
{
    const auto it = ByParent.constFind(ParentId);
    if (it == ByParent.constEnd())
        return;
    for (int i : *it) {
        const TTradeGroupRow &r = Rows.at(i);
        if (Shown.contains(r.Id)) // a group listed twice, or a parent loop
            continue;
        // Marked before descending, so a loop back to this group finds it and the recursion ends.
        // The set is shared by the whole tree.
        Shown.insert(r.Id);
        TTradeGroupNode node{r.Id, TradeGroupText(r.Id, r.Name, Numbered), {}};
        addChildren(node.Children, r.Id, Rows, ByParent, Shown, Numbered);
        Into.append(std::move(node));
    }
}

} // namespace

// Indexes the rows by parent, then descends from -1. A group whose chain of parents does not reach
// a top group is left out: of (1, -1), (2, 1), (3, 9), only 1 with child 2 appears.
QList<TTradeGroupNode> BuildTradeGroupTree(const QList<TTradeGroupRow> &Rows, bool Numbered, bool TopIdAboveMinusOne)
{
    QHash<qint32, QList<int>> byParent;
    for (int i = 0; i < Rows.size(); ++i) {
        const TTradeGroupRow &r = Rows.at(i);
        if (r.TopId == -1 && TopIdAboveMinusOne && r.Id <= -1)
            continue;
        // only a top group or a group below a real parent; a TOP_ID below -1 names no parent
        if (r.TopId == -1 || r.TopId > 0)
            byParent[r.TopId].append(i);
    }
    QList<TTradeGroupNode> tree;
    QSet<qint32> shown;
    addChildren(tree, -1, Rows, byParent, shown, Numbered);
    return tree;
}

} // namespace kivo
