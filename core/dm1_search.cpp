// TDM1: the SQL condition of a search phrase over one or more columns (parser in searchparser.h).
#include "core/dm1.h"

#include "core/corelog.h"
#include "core/searchparser.h"

#include <QRegularExpression>

namespace kivo {

namespace {

// The text inside a string literal: a quote or a backslash cannot end it. A backslash is also the escape of a
// LIKE pattern, so it goes in as an escaped backslash to match itself.
QString likeLiteral(const QString &pattern)
{
    QString out;
    out.reserve(pattern.size() + 8);
    for (const QChar c : pattern) {
        if (c == u'\'')
            out += QStringLiteral("''");
        else if (c == u'\\')
            out += QStringLiteral("\\\\\\\\");
        else
            out += c;
    }
    return out;
}

// The condition of the list for one column.
QString evaluate(const TaaRPNNode *head, const QString &column, const QString &Prefix, const QString &Suffix)
{
    TaaStringStack stack;
    for (const TaaRPNNode *n = head; n; n = n->Next()) {
        if (const auto *w = dynamic_cast<const TaaRPNWord *>(n)) {
            stack.Push(u'(' + column + QStringLiteral(" like '") + likeLiteral(Prefix + w->Word() + Suffix) +
                       QStringLiteral("')"));
        } else if (dynamic_cast<const TaaRPN_NOT *>(n)) {
            stack.Push(QStringLiteral("(not ") + stack.Pop() + u')');
        } else {
            const QString op = dynamic_cast<const TaaRPN_OR *>(n) ? QStringLiteral(" or ") : QStringLiteral(" and ");
            const QString right = stack.Pop();
            const QString left = stack.Pop();
            stack.Push(u'(' + left + op + right + u')');
        }
    }
    return stack.Pop();
}

} // namespace

QString TDM1::GetSearchSQL(const QStringList &Felder, const QString &Suchbegriff, const QString &Prefix,
                           const QString &Suffix)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
    for (const QString &f : Felder)
        if (!identifier.match(f).hasMatch()) {
            ShowError(QStringLiteral("Ungültiges Suchfeld: ") + f);
            return QString();
        }
    return GetSearchSQLOnExpressions(Felder, Suchbegriff, Prefix, Suffix);
}

QString TDM1::GetSearchSQLOnExpressions(const QStringList &Felder, const QString &Suchbegriff, const QString &Prefix,
                                        const QString &Suffix)
{
    try {
        TaaSearchParser parser(Suchbegriff);
        const TaaRPNNode *head = parser.RPN();
        if (!head)
            return QString(); // a phrase without any word sets no condition (empty brackets would be no SQL)
        QStringList pieces;
        // one evaluation per column gives what a field placeholder replaced per column would, without a marker
        // that a search word could imitate
        for (const QString &f : Felder)
            pieces << u'(' + evaluate(head, f, Prefix, Suffix) + u')';
        return pieces.join(QStringLiteral(" or "));
    } catch (const ESearchSyntax &e) {
        ShowError(e.message());
        return QString();
    }
}

} // namespace kivo
