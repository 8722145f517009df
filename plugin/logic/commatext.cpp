/*
 * Turns a string list into one line of comma text and back, and looks up Name=value items in such
 * a list. The writer quotes what the reader would otherwise split or unquote, so a change to the
 * quoting rule on one side must be matched on the other. The reader walks the text once with a
 * single index.
 */
#include "plugin/logic/commatext.h"

namespace kivo::find {

namespace {

bool IsBlank(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= ' ';
}

bool NeedsQuotes(const QString &item)
{
    for (const QChar c : item)
        if (c.unicode() <= ' ' || c == QLatin1Char('"') || c == QLatin1Char(','))
            return true;
    return false;
}

} // namespace

QString ToCommaText(const QStringList &Items)
{
    // A lone empty item would join to an empty text, which reads back as no items; the pair of
    // quotes keeps it.
    if (Items.size() == 1 && Items.first().isEmpty())
        return QStringLiteral("\"\"");
    QStringList parts;
    parts.reserve(Items.size());
    for (const QString &item : Items) {
        if (NeedsQuotes(item)) {
            QString quoted = item;
            quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            parts << QLatin1Char('"') + quoted + QLatin1Char('"');
        } else {
            parts << item;
        }
    }
    return parts.join(QLatin1Char(','));
}

QStringList FromCommaText(const QString &Text)
{
    QStringList items;
    const qsizetype n = Text.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < n && IsBlank(Text.at(i)))
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (Text.at(i) == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (Text.at(i) == QLatin1Char('"')) {
                    if (i + 1 < n && Text.at(i + 1) == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += Text.at(i++);
            }
            // Text after the closing quote up to the next separator belongs to the item.
            while (i < n && Text.at(i).unicode() > ' ' && Text.at(i) != QLatin1Char(','))
                item += Text.at(i++);
        } else {
            while (i < n && Text.at(i).unicode() > ' ' && Text.at(i) != QLatin1Char(','))
                item += Text.at(i++);
        }
        items << item;
        skipBlanks();
        if (i < n && Text.at(i) == QLatin1Char(',')) {
            ++i;
            // A comma at the very end stands for one more empty item: "a," gives a and an empty
            // item, which the loop would end without adding.
            if (i == n)
                items << QString();
            skipBlanks();
        }
    }
    return items;
}

QString ValueOf(const QStringList &Items, const QString &Name)
{
    for (const QString &item : Items) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        // Items without "=" or starting with it are skipped. The split is at the first "=", so
        // A=b=c gives b=c for A.
        if (eq > 0 && QStringView(item).left(eq).compare(Name, Qt::CaseInsensitive) == 0)
            return item.mid(eq + 1);
    }
    return QString();
}

} // namespace kivo::find
