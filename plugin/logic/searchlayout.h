#pragma once
// The saved layout of an extended search dialog: the state of its controls as the host keeps it per user (key
// "DATA" under the dialog's layout key), written as comma text. For each of the ten groups the list holds the
// bare key and then "key=value", the value's parts joined by "|": list indexes (-1 for no selection) or the
// trimmed edit texts.
#include <QString>
#include <QStringList>

#include <array>

namespace kivo::find {

struct TSearchLayout
{
    static constexpr int IncludeRows = 10;
    static constexpr int ExcludeRows = 5;

    bool SQLAnzeige = false;
    std::array<int, IncludeRows - 1> OP{};    // operator lists of rows 2 to 10
    std::array<int, IncludeRows> CB{};        // field lists
    std::array<int, ExcludeRows> NoCB{};      // field lists of the exclude rows
    std::array<int, IncludeRows> CBTyp{};     // type lists
    std::array<int, ExcludeRows> NoCBTyp{};   // type lists of the exclude rows
    std::array<QString, IncludeRows> CBVON;   // from edits
    std::array<QString, ExcludeRows> NoCBVON; // from edits of the exclude rows
    std::array<QString, IncludeRows> CBBIS;   // to edits
    std::array<QString, ExcludeRows> NoCBBIS; // to edits of the exclude rows

    // The comma text the dialog stores.
    QString ToCommaText() const;
};

// A stored layout as read back: a group is present only when its value is not empty; a part of an index group
// that is missing or no decimal integer reads as -1.
class TStoredLayout
{
public:
    explicit TStoredLayout(const QString &CommaText);

    // The value of a group key ("SQLAnzeige", "JvCBxOP", "JvCBx", ...); empty when absent.
    QString Value(const QString &Key) const;
    bool Has(const QString &Key) const { return !Value(Key).isEmpty(); }
    // Part n (from 1) of a group as a list index, or as a text.
    int Index(const QString &Key, int Part) const;
    QString Text(const QString &Key, int Part) const;

private:
    QStringList FItems;
};

// A list index written in a stored layout: a decimal integer, else -1.
int LayoutIndex(const QString &Part);

} // namespace kivo::find
