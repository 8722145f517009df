#include "plugin/logic/searchlayout.h"

#include "plugin/logic/commatext.h"
#include "plugin/logic/condition.h"

#include <QRegularExpression>

namespace kivo::find {

namespace {

template <size_t N> QString JoinIndexes(const std::array<int, N> &values)
{
    QStringList parts;
    for (int v : values)
        parts << QString::number(v);
    return parts.join(QLatin1Char('|'));
}

template <size_t N> QString JoinTexts(const std::array<QString, N> &values)
{
    QStringList parts;
    for (const QString &v : values)
        parts << v.trimmed();
    return parts.join(QLatin1Char('|'));
}

} // namespace

QString TSearchLayout::ToCommaText() const
{
    const std::pair<QString, QString> groups[] = {
        {QStringLiteral("SQLAnzeige"), SQLAnzeige ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("JvCBxOP"), JoinIndexes(OP)},
        {QStringLiteral("JvCBx"), JoinIndexes(CB)},
        {QStringLiteral("JvNoCBx"), JoinIndexes(NoCB)},
        {QStringLiteral("JvCBxTyp"), JoinIndexes(CBTyp)},
        {QStringLiteral("JvNoCBxTyp"), JoinIndexes(NoCBTyp)},
        {QStringLiteral("JvCBxVON"), JoinTexts(CBVON)},
        {QStringLiteral("JvNoCBxVON"), JoinTexts(NoCBVON)},
        {QStringLiteral("JvCBxBIS"), JoinTexts(CBBIS)},
        {QStringLiteral("JvNoCBxBIS"), JoinTexts(NoCBBIS)},
    };
    QStringList items;
    for (const auto &[key, value] : groups)
        items << key << key + QLatin1Char('=') + value;
    return kivo::find::ToCommaText(items);
}

TStoredLayout::TStoredLayout(const QString &CommaText) : FItems(FromCommaText(CommaText)) {}

QString TStoredLayout::Value(const QString &Key) const
{
    return ValueOf(FItems, Key);
}

int TStoredLayout::Index(const QString &Key, int Part) const
{
    return LayoutIndex(Text(Key, Part));
}

QString TStoredLayout::Text(const QString &Key, int Part) const
{
    QString part;
    GetToken(Value(Key), QLatin1Char('|'), Part, part);
    return part;
}

int LayoutIndex(const QString &Part)
{
    static const QRegularExpression decimal(QStringLiteral("\\A[+-]?[0-9]{1,9}\\z"));
    if (!decimal.match(Part).hasMatch())
        return -1;
    return Part.toInt();
}

} // namespace kivo::find
