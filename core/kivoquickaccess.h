#pragma once
// The layouts of the quick-access pads: table ARTIKEL_SCHNELLZUGRIFF, one row per pad button (an article button
// has WG_ID -1, a trade-group button ARTIKEL_ID -1), shared with the sales window, which builds its pads from it.
//
// TKIVOQuickAccessQuery is the dataset of one pad in the settings dialog. Every change and every deletion of a
// button writes the button's stored state (before the change) to the chained log ARTIKEL_SCHNELLZUGRIFF_LOG, in
// one transaction with the change and under the log's chain lock: a change that fails leaves no log row, and a
// log row that cannot be written stops the change. New buttons are not logged.

#include "platform/db/query.h"

#include <QString>

#include <functional>

namespace kivo {

enum class TKIVOPadKind { Article, TradeGroup };

// The log texts of a change and a deletion.
inline constexpr const char *kPadLogChanged = "Einstellung verändert";
inline constexpr const char *kPadLogDeleted = "Einstellung gelöscht";

// Appends the stored state of the button REC_ID to ARTIKEL_SCHNELLZUGRIFF_LOG with the action text Info; the
// caller holds the log's chain lock (TKIVOChainLock) until the row is committed. Nothing is written unless exactly
// one stored row is found. Throws db::DbError.
void WriteQuickAccessLog(db::Connection &Db, TKIVOPadKind Kind, qint32 RecId, const QString &Info,
                         const QString &UserName);

class TKIVOQuickAccessQuery : public db::Query
{
public:
    enum class TAddResult { Added, Present, Missing };

    TKIVOQuickAccessQuery(db::Connection *Db, TKIVOPadKind Kind);

    TKIVOPadKind Kind() const { return FKind; }
    // The till whose buttons are shown (and that new buttons belong to).
    qint32 CashRegisterId = 0;
    // The buttons of all tills (KASSE_X SAME_ARTICLE or SAME_TRADEGROUP), else those of CashRegisterId.
    bool Shared = true;
    // The name the log rows carry.
    std::function<QString()> UserName;

    // Opens the pad's buttons, in the order of a field of the list (ascending, or descending with Descending);
    // an empty field orders by SORT. A field that is not a column of the pad's statement is refused (DbError).
    void OpenPad(const QString &OrderField = QString(), bool Descending = false);
    const QString &OrderField() const { return FOrderField; }
    bool OrderDescending() const { return FDescending; }

    // Adds the button of an article (or trade group): Present when a button of any till already shows it (a pending
    // edit is cancelled), Missing when it does not exist; else the new row is appended and posted.
    TAddResult AddButton(qint32 Id);

protected:
    void internalUpdate(const Row &old, Row &row, const QBitArray &changed) override;
    void internalDelete(const Row &row) override;

private:
    QString LogUserName() const { return UserName ? UserName() : QString(); }

    TKIVOPadKind FKind;
    QString FOrderField;
    bool FDescending = false;
};

} // namespace kivo
