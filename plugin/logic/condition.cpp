/*
 * Turns what a user typed in a search row into SQL text and collects the rows into the lines of
 * one condition. BuildRowCondition trims both values and maps the wildcards, then the type letter
 * picks a rule that yields a parenthesised condition or an empty text. Empty means the row does
 * not take part, and TConditionLines skips it. Text values pass through one of the two escaping
 * functions before they are quoted, numbers through IsPlainNumber.
 */
#include "plugin/logic/condition.h"

#include "platform/rtl/datetime.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace kivo::find {

namespace {

QString Quoted(const QString &body)
{
    return QLatin1Char('\'') + body + QLatin1Char('\'');
}

// Ordinal comparison of the character codes, as the range rules compare values.
bool Smaller(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

QString Range(const QString &column, const QString &low, const QString &high)
{
    return QLatin1Char('(') + column + QStringLiteral(">=") + low + QStringLiteral(" AND ") + column +
           QStringLiteral("<=") + high + QLatin1Char(')');
}

QString Like(const QString &column, const QString &value)
{
    return QLatin1Char('(') + column + QStringLiteral(" LIKE") + Quoted(LikePatternBody(value)) + QLatin1Char(')');
}

// "(c IN ('a','b'))": the value's commas separate the items.
QString TextList(const QString &column, const QString &value)
{
    QString items;
    // Escaping comes first, so the quotes inserted at the commas are not doubled: a,b becomes
    // 'a','b' once Quoted adds the outer pair.
    ReplaceCharByString(SqlStringBody(value), QLatin1Char(','), QStringLiteral("','"), items);
    return QLatin1Char('(') + column + QStringLiteral(" IN (") + Quoted(items) + QStringLiteral("))");
}

// A date typed in the program's short date format, as yyyy-mm-dd; empty when it is no date.
QString IsoDate(const QString &text)
{
    rtl::TDateTime value = 0;
    if (!rtl::TryStrToDate(text, value))
        return QString();
    return rtl::FormatDateTime(QStringLiteral("yyyy-mm-dd"), value);
}

bool AllPartsNumbers(const QString &value)
{
    const QStringList parts = value.split(QLatin1Char(','));
    for (const QString &part : parts)
        if (!IsPlainNumber(part.trimmed()))
            return false;
    return true;
}

// A comma in the from value makes a list, and the to value is then ignored. A to value smaller
// than the from value is dropped as well. By character codes "10" is smaller than "9", so 9 to 10
// gives a LIKE on 9.
QString TextCondition(const QString &c, const QString &f, const QString &t)
{
    if (f.contains(QLatin1Char(',')))
        return TextList(c, f);
    if (f.isEmpty())
        return QString();
    if (!t.isEmpty() && !Smaller(t, f))
        return Range(c, Quoted(SqlStringBody(f)), Quoted(SqlStringBody(t)));
    return Like(c, f);
}

QString DateCondition(const QString &c, QString f, QString t, const MessageSink &message)
{
    const QString column = QLatin1Char('"') + c + QLatin1Char('"');
    if (!f.isEmpty()) {
        f = IsoDate(f);
        if (f.isEmpty() && message)
            message(QStringLiteral("Von: Ungültiges Datum im Feld ") + column);
    }
    if (!t.isEmpty()) {
        t = IsoDate(t);
        if (t.isEmpty() && message)
            message(QStringLiteral("Bis: Ungültiges Datum im Feld ") + column);
    }
    if (f.isEmpty())
        return QString();
    // An invalid to date was reported above and is empty here, so the row still yields the single
    // day. Comparing as text works because yyyy-mm-dd sorts in date order.
    if (t.isEmpty() || Smaller(t, f))
        return QLatin1Char('(') + c + QStringLiteral("=") + Quoted(f) + QLatin1Char(')');
    return Range(c, Quoted(f), Quoted(t));
}

QString FlagCondition(const QString &c, QString f, const QString &t)
{
    // The condition compares with Y, so a typed "j" ends up as (c LIKE'Y').
    f = f.toUpper();
    f.replace(QLatin1Char('J'), QLatin1Char('Y'));
    if (f.contains(QLatin1Char(',')))
        return TextList(c, f);
    if (f.isEmpty())
        return QString();
    if (t.isEmpty() || Smaller(t, f))
        return Like(c, f);
    return Range(c, Quoted(SqlStringBody(f)), Quoted(SqlStringBody(t)));
}

QString NumberCondition(const QString &c, const QString &f, const QString &t)
{
    if (f.isEmpty())
        return QString();
    if (!IsPlainNumber(f)) {
        // The comma separates list items and is no decimal sign: 1,5 becomes IN (1,5). The text
        // goes into the SQL without quotes, so one part that is no plain number drops the whole
        // row.
        if (f.contains(QLatin1Char(',')) && AllPartsNumbers(f))
            return QLatin1Char('(') + c + QStringLiteral(" IN (") + f + QStringLiteral("))");
        return QString();
    }
    if (t.isEmpty() || !IsPlainNumber(t) || t.toDouble() < f.toDouble())
        return QLatin1Char('(') + c + QLatin1Char('=') + f + QLatin1Char(')');
    return QLatin1Char('(') + c + QStringLiteral(" BETWEEN ") + f + QStringLiteral(" AND ") + t + QLatin1Char(')');
}

QString LongTextCondition(const QString &c, const QString &f, const QString &t, const MessageSink &message)
{
    if (f.isEmpty())
        return QString();
    if (t.isEmpty())
        return Like(c, f);
    // With a to value the row yields nothing, even when the from value alone would have given a
    // condition.
    if (message)
        message(QStringLiteral("Für Textfelder wie (") + c + QStringLiteral(") sind Bis-Angaben ungültig"));
    return QString();
}

QString Wildcards(const QString &text)
{
    QString result = text.trimmed();
    result.replace(QLatin1Char('*'), QLatin1Char('%'));
    result.replace(QLatin1Char('?'), QLatin1Char('_'));
    return result;
}

} // namespace

void BuildRowCondition(const QString &FromEdit, const QString &ToEdit, const QString &Column, QString &Condition,
                       QChar TypeLetter, const MessageSink &Message)
{
    // The output is cleared before the inputs are read, so Condition must not be the same string
    // as FromEdit, ToEdit or Column.
    Condition.clear();
    const QString f = Wildcards(FromEdit);
    const QString t = Wildcards(ToEdit);
    if (Column.isEmpty() || (f.isEmpty() && t.isEmpty()))
        return;
    switch (TypeLetter.toUpper().unicode()) {
    case 'A':
        Condition = TextCondition(Column, f, t);
        break;
    case 'D':
        Condition = DateCondition(Column, f, t, Message);
        break;
    case 'J':
        Condition = FlagCondition(Column, f, t);
        break;
    case 'N':
        Condition = NumberCondition(Column, f, t);
        break;
    case 'T':
        Condition = LongTextCondition(Column, f, t, Message);
        break;
    default:
        break;
    }
    Condition = Condition.trimmed();
}

void JoinOperator(const QString &OperatorText, QString &Joiner)
{
    Joiner = OperatorText == QLatin1String("O") ? QStringLiteral(" OR ") : QStringLiteral(" AND ");
}

void ReplaceCharByString(const QString &Text, QChar Ch, const QString &Replacement, QString &Result)
{
    Result.clear();
    Result.reserve(Text.size());
    for (const QChar c : Text) {
        if (c == Ch)
            Result += Replacement;
        else
            Result += c;
    }
}

void GetToken(const QString &Text, QChar Separator, int Index, QString &Result)
{
    Result.clear();
    if (Index < 1)
        return;
    const QStringList parts = Text.split(Separator);
    if (Index <= parts.size())
        Result = parts.at(Index - 1);
}

bool IsPlainNumber(const QString &Text)
{
    // The end anchor is \z because $ would also match before a trailing line break.
    static const QRegularExpression plain(
        QStringLiteral("\\A[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?\\z"));
    if (!plain.match(Text).hasMatch())
        return false;
    bool ok = false;
    const double value = Text.toDouble(&ok);
    // The pattern alone accepts 1e999; the conversion to double is what rejects it.
    return ok && std::isfinite(value);
}

QString SqlStringBody(const QString &Text)
{
    QString body = Text;
    body.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    body.replace(QLatin1Char('\''), QStringLiteral("''"));
    return body;
}

QString LikePatternBody(const QString &Text)
{
    QString body = Text;
    // One typed backslash becomes four: the SQL literal reduces them to two, and LIKE's own escape
    // reduces these to the one to be matched.
    body.replace(QLatin1Char('\\'), QStringLiteral("\\\\\\\\"));
    body.replace(QLatin1Char('\''), QStringLiteral("''"));
    return body;
}

void TConditionLines::AddInclude(const QString &Condition, const QString &OperatorText)
{
    if (Condition.isEmpty())
        return;
    // The first condition kept may come from a later row if earlier ones were empty. Its operator
    // is dropped, since there is nothing before it to join.
    if (FIncludes.isEmpty()) {
        FIncludes << Condition;
        return;
    }
    QString joiner;
    JoinOperator(OperatorText, joiner);
    FIncludes << joiner + Condition;
}

void TConditionLines::AddExclude(const QString &Condition)
{
    if (!Condition.isEmpty())
        FExcludes << Condition;
}

QStringList TConditionLines::Lines() const
{
    QStringList lines = FIncludes;
    // Includes (A) and OR (B) with exclude (C) give "((A)", " OR (B))" and " AND NOT (C)". Without
    // the outer pair, AND would bind tighter than OR and the exclusion would apply to (B) alone.
    // The work is done on a copy, so repeated calls do not add more parentheses.
    if (lines.size() > 1 && !FExcludes.isEmpty()) {
        lines.first().prepend(QLatin1Char('('));
        lines.last().append(QLatin1Char(')'));
    }
    for (const QString &c : FExcludes)
        lines << (lines.isEmpty() ? QStringLiteral(" NOT ") : QStringLiteral(" AND NOT ")) + c;
    return lines;
}

} // namespace kivo::find
