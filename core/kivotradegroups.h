#pragma once
// The tenant's trade groups (table WARENGRUPPEN of the back office) as a tree: each group once, below its parent
// (TOP_ID), the top groups those with TOP_ID -1. A group whose parents never lead to a top group is left out, and so
// is everything below it; no other group is hidden by it. Children keep the order of the rows read.

#include <QList>
#include <QString>

namespace kivo {

namespace db {
class Connection;
}

struct TTradeGroupRow
{
    qint32 Id = 0;
    qint32 TopId = -1;
    QString Name;
};

struct TTradeGroupNode
{
    qint32 Id = 0;
    QString Text;
    QList<TTradeGroupNode> Children;
};

// The rows of a statement over WARENGRUPPEN (ID, TOP_ID, NAME), in its order. Throws db::DbError.
QList<TTradeGroupRow> ReadTradeGroups(db::Connection &Db, const QString &Sql);

// The tree of the rows. Text is the name, with Numbered the ID in at least three digits and " - " in front of it.
// With TopIdAboveMinusOne only groups with an ID above -1 become top groups.
QList<TTradeGroupNode> BuildTradeGroupTree(const QList<TTradeGroupRow> &Rows, bool Numbered,
                                           bool TopIdAboveMinusOne = false);

// "007 - Name" with Numbered, else the name.
QString TradeGroupText(qint32 Id, const QString &Name, bool Numbered);

} // namespace kivo
