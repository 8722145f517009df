/*
 * Breaks SQL text into tokens and uses them to answer questions about a statement or to rewrite
 * it, without a full parser. tokenize drops comments and keeps quoted text in one token, so their
 * contents are not mistaken for parameters, macros, separators or keywords. Tokens hold positions
 * in the original text, and the rewriting functions copy what lies between them unchanged. No
 * result is kept between calls. Macros have to be expanded before the other steps, since a
 * parameter or table name inside a macro's value is not visible until then.
 */
#include "sqltext.h"

#include <QSet>

namespace kivo::db::sqltext {

namespace {

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Digits and '$' may continue a name but not start a macro, so "A &1" keeps its '&' as an
// operator. Parameters are not held to this: ":1" is a parameter named 1.
bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

} // namespace

// Begin and end are offsets into s, end being one past the token; value is the name without its
// ':' or '&', or the quoted content without its quotes. Tokens come in text order and do not
// overlap, which callers rely on when they cut the text between them.
QList<Token> tokenize(const QString &s, const Dialect &d)
{
    QList<Token> out;
    const qsizetype n = s.size();
    int depth = 0;
    qsizetype i = 0;
    // Past the end this gives a null character, so looking ahead needs no bounds check of its own.
    auto at = [&](qsizetype k) { return k < n ? s.at(k) : QChar(); };
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // comments
        if (c == u'-' && at(i + 1) == u'-' &&
            (!d.dashDashNeedsSpace || i + 2 >= n || at(i + 2).isSpace() || at(i + 2).unicode() < 32)) {
            // Where the dialect wants a blank after the dashes, "5--3" does not get here and stays
            // two minus signs, while "-- note" does.
            while (i < n && s.at(i) != u'\n')
                ++i;
            continue;
        }
        if (c == u'#' && d.hashComments) {
            while (i < n && s.at(i) != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && at(i + 1) == u'*') {
            qsizetype e = s.indexOf(QStringLiteral("*/"), i + 2);
            i = e < 0 ? n : e + 2;
            continue;
        }
        // quoted text and quoted names
        if (c == u'\'' || c == u'"' || c == u'`') {
            // Double quotes give Text just as single ones do; only backquotes make a QuotedName,
            // which mainTable accepts as a table.
            const qsizetype begin = i;
            QString content;
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar q = s.at(i);
                // The character behind the backslash is taken as it stands and cannot close the
                // quote: 'a\'b' has the content a'b. Other escapes are not decoded, so \n gives
                // just n.
                if (q == u'\\' && c != u'`' && d.backslashEscapes && i + 1 < n) {
                    content += s.at(i + 1);
                    i += 2;
                    continue;
                }
                if (q == c) {
                    if (at(i + 1) == c) { // doubled quote
                        content += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                content += q;
                ++i;
            }
            Q_UNUSED(closed);
            // An unclosed quote ends here too, its token reaching to the end of the text, so
            // nothing behind the open quote is read as a parameter or separator.
            out.append({c == u'`' ? TokenKind::QuotedName : TokenKind::Text, begin, i, depth, content});
            continue;
        }
        if (c == u':') {
            if (at(i + 1) == u':') { // "::" stays as it is
                out.append({TokenKind::Symbol, i, i + 2, depth, QStringLiteral("::")});
                i += 2;
                continue;
            }
            // A ':' with no name behind it, as in ":=", falls through to the single symbols below.
            if (isNameChar(at(i + 1))) {
                qsizetype e = i + 1;
                while (e < n && isNameChar(s.at(e)))
                    ++e;
                out.append({TokenKind::Param, i, e, depth, s.mid(i + 1, e - i - 1)});
                i = e;
                continue;
            }
        }
        if (c == u'&') {
            if (at(i + 1) == u'&') { // logical and
                out.append({TokenKind::Symbol, i, i + 2, depth, QStringLiteral("&&")});
                i += 2;
                continue;
            }
            // "FLAGS&MASK" written without blanks yields a macro MASK; expandMacros leaves it in
            // the text when there is no value for it.
            if (isNameStart(at(i + 1))) {
                qsizetype e = i + 1;
                while (e < n && isNameChar(s.at(e)))
                    ++e;
                out.append({TokenKind::Macro, i, e, depth, s.mid(i + 1, e - i - 1)});
                i = e;
                continue;
            }
        }
        if (isNameChar(c)) {
            qsizetype e = i;
            // A dot joins only if the word began with a digit and another digit follows: "1.5" is
            // one word, while "J.ID" gives three tokens, the form in which mainTable looks for
            // database.table.
            while (e < n && (isNameChar(s.at(e)) ||
                             (s.at(e) == u'.' && e + 1 < n && s.at(e + 1).isDigit() && s.at(i).isDigit())))
                ++e;
            out.append({TokenKind::Word, i, e, depth, s.mid(i, e - i)});
            i = e;
            continue;
        }
        // Depth rises before '(' is stored and falls after ')' is, so both carry the depth of what
        // they enclose: in "F(A)", F has 0 and the other three tokens have 1. A test for depth 0
        // thus skips the whole group. A stray ')' cannot take the depth below zero.
        if (c == u'(')
            ++depth;
        out.append({TokenKind::Symbol, i, i + 1, depth, QString(c)});
        if (c == u')' && depth > 0)
            --depth;
        ++i;
    }
    return out;
}

// A name is listed once per use, in the order of the question marks: "A=:X OR B=:X" becomes "A=?
// OR B=?" with the places X, X, so the caller binds X twice.
Positional toPositional(const QString &text, const Dialect &d)
{
    Positional p;
    qsizetype last = 0;
    for (const Token &t : tokenize(text, d)) {
        if (t.kind != TokenKind::Param)
            continue;
        p.text += QStringView(text).mid(last, t.begin - last);
        p.text += u'?';
        p.places << t.value;
        last = t.end;
    }
    p.text += QStringView(text).mid(last);
    return p;
}

// Names that differ only in case count as one; the first spelling and the order of first use are
// kept, so ":Id, :N, :ID" gives Id, N.
static QStringList uniqueNames(const QString &text, TokenKind kind, const Dialect &d)
{
    QStringList names;
    QSet<QString> seen;
    for (const Token &t : tokenize(text, d)) {
        if (t.kind != kind)
            continue;
        const QString key = t.value.toUpper();
        if (!seen.contains(key)) {
            seen.insert(key);
            names << t.value;
        }
    }
    return names;
}

QStringList parameterNames(const QString &text, const Dialect &d)
{
    return uniqueNames(text, TokenKind::Param, d);
}

QStringList macroNames(const QString &text, const Dialect &d)
{
    return uniqueNames(text, TokenKind::Macro, d);
}

// An inserted value is not searched again, so a macro inside a macro's value stays as text.
QString expandMacros(const QString &text, const std::function<std::optional<QString>(const QString &)> &valueOf,
                     const Dialect &d)
{
    QString out;
    qsizetype last = 0;
    for (const Token &t : tokenize(text, d)) {
        if (t.kind != TokenKind::Macro)
            continue;
        const std::optional<QString> v = valueOf(t.value);
        // last stays where it is, so the macro's own text, '&' included, is copied along with the
        // next piece.
        if (!v)
            continue;
        out += QStringView(text).mid(last, t.begin - last);
        out += *v;
        last = t.end;
    }
    out += QStringView(text).mid(last);
    return out;
}

// A semicolon inside quotes or a comment does not split, as it is no Symbol token. Each statement
// keeps its comments but loses its semicolon.
QStringList splitStatements(const QString &script, const Dialect &d)
{
    QStringList out;
    qsizetype start = 0;
    auto take = [&](qsizetype end) {
        const QString stmt = script.mid(start, end - start).trimmed();
        // a piece that holds only comments is no statement
        if (!stmt.isEmpty() && !tokenize(stmt, d).isEmpty())
            out << stmt;
    };
    for (const Token &t : tokenize(script, d)) {
        if (t.kind == TokenKind::Symbol && t.value == u';') {
            take(t.begin);
            start = t.end;
        }
    }
    // The last statement needs no semicolon; if nothing but blanks or comments is left, take drops
    // it.
    take(script.size());
    return out;
}

QString firstKeyword(const QString &text, const Dialect &d)
{
    // the common case without the tokenizer: a statement that starts with a plain word after blanks
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == u' ' || text.at(i) == u'\n' || text.at(i) == u'\r' || text.at(i) == u'\t'))
        ++i;
    const auto asciiLetter = [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
    if (i < text.size() && asciiLetter(text.at(i))) {
        qsizetype e = i;
        while (e < text.size() &&
               (asciiLetter(text.at(e)) || (text.at(e) >= u'0' && text.at(e) <= u'9') || text.at(e) == u'_'))
            ++e;
        // Only a blank, a parenthesis or the end of the text settles the word here; something like
        // "SELECT*" goes on to the tokenizer, which also copes with leading comments.
        if (e == text.size() || text.at(e) == u' ' || text.at(e) == u'\n' || text.at(e) == u'\r' ||
            text.at(e) == u'\t' || text.at(e) == u'(')
            return text.mid(i, e - i).toUpper();
    }
    for (const Token &t : tokenize(text, d)) {
        if (t.kind == TokenKind::Word)
            return t.value.toUpper();
        // Opening parentheses are passed over, so "(SELECT 1) UNION ..." gives SELECT. Any other
        // start, or an empty text, gives an empty string.
        if (t.kind == TokenKind::Symbol && t.value == u'(')
            continue;
        return QString();
    }
    return QString();
}

// Decides by words alone and leans towards false: a forbidden word refuses the statement even as
// an unquoted column name, but not in backquotes or in text. Besides session values the list bars
// effects a second run would repeat, such as NEXTVAL advancing a sequence.
bool isRepeatableRead(const QString &text, const Dialect &d)
{
    static const QSet<QString> reads = {QStringLiteral("SELECT"), QStringLiteral("SHOW"),    QStringLiteral("DESCRIBE"),
                                        QStringLiteral("DESC"),   QStringLiteral("EXPLAIN"), QStringLiteral("WITH")};
    // values that belong to the session that ran the statements before: a new session answers differently
    static const QSet<QString> sessionBound = {QStringLiteral("LAST_INSERT_ID"), QStringLiteral("FOUND_ROWS"),
                                               QStringLiteral("ROW_COUNT"),      QStringLiteral("CONNECTION_ID"),
                                               QStringLiteral("RELEASE_LOCK"),   QStringLiteral("RELEASE_ALL_LOCKS"),
                                               QStringLiteral("IS_USED_LOCK"),   QStringLiteral("INTO"),
                                               QStringLiteral("NEXTVAL"),        QStringLiteral("SETVAL")};
    const QList<Token> tokens = tokenize(text, d);
    bool first = true;
    for (const Token &t : tokens) {
        if (t.kind == TokenKind::Symbol && t.value == u'(' && first)
            continue;
        if (first) {
            if (t.kind != TokenKind::Word || !reads.contains(t.value.toUpper()))
                return false;
            first = false;
            continue;
        }
        if (t.kind == TokenKind::Word && sessionBound.contains(t.value.toUpper()))
            return false;
        // Covers user variables and "@@" system variables alike, as each '@' is a symbol of its
        // own.
        if (t.kind == TokenKind::Symbol && t.value == u'@')
            return false;
    }
    // Still true for an empty text or one with nothing but parentheses, which is no read.
    return !first;
}

bool isDefinition(const QString &text, const Dialect &d)
{
    static const QSet<QString> ddl = {QStringLiteral("CREATE"), QStringLiteral("ALTER"), QStringLiteral("DROP"),
                                      QStringLiteral("RENAME"), QStringLiteral("TRUNCATE")};
    return ddl.contains(firstKeyword(text, d));
}

// Quoted names do not match, so a column written `FROM` is not taken for the keyword.
static bool isWord(const Token &t, const char *w)
{
    return t.kind == TokenKind::Word && t.value.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
}

// Gives the table name without its database. There is no result if FROM is missing or is followed
// by something other than a name, such as a subquery or a macro not yet expanded.
std::optional<TableRef> mainTable(const QString &text, const Dialect &d)
{
    static const QSet<QString> notAlias = {
        QStringLiteral("WHERE"),         QStringLiteral("JOIN"),  QStringLiteral("LEFT"),   QStringLiteral("RIGHT"),
        QStringLiteral("INNER"),         QStringLiteral("OUTER"), QStringLiteral("CROSS"),  QStringLiteral("NATURAL"),
        QStringLiteral("STRAIGHT_JOIN"), QStringLiteral("GROUP"), QStringLiteral("ORDER"),  QStringLiteral("LIMIT"),
        QStringLiteral("HAVING"),        QStringLiteral("FOR"),   QStringLiteral("LOCK"),   QStringLiteral("UNION"),
        QStringLiteral("USE"),           QStringLiteral("FORCE"), QStringLiteral("IGNORE"), QStringLiteral("WINDOW"),
        QStringLiteral("PROCEDURE"),     QStringLiteral("INTO")};
    const QList<Token> t = tokenize(text, d);
    for (qsizetype i = 0; i < t.size(); ++i) {
        // Depth 0 passes over the FROM in "EXTRACT(YEAR FROM D)" and in subqueries of the column
        // list.
        if (t[i].depth != 0 || !isWord(t[i], "FROM"))
            continue;
        qsizetype k = i + 1;
        auto nameAt = [&](qsizetype j) {
            return j < t.size() && (t[j].kind == TokenKind::Word || t[j].kind == TokenKind::QuotedName);
        };
        if (!nameAt(k))
            return std::nullopt;
        TableRef ref;
        ref.table = t[k].value;
        // database.table
        if (k + 2 < t.size() && t[k + 1].kind == TokenKind::Symbol && t[k + 1].value == u'.' && nameAt(k + 2)) {
            ref.table = t[k + 2].value;
            k += 2;
        }
        ++k;
        if (k < t.size() && isWord(t[k], "AS"))
            ++k;
        // A bare word is an alias unless it can open the next clause: in "FROM JOURNAL WHERE"
        // there is none, in "FROM JOURNAL J" it is J. A backquoted name is taken as an alias
        // whatever it says.
        if (nameAt(k) && !(t[k].kind == TokenKind::Word && notAlias.contains(t[k].value.toUpper()))) {
            ref.alias = t[k].value;
            ++k;
        }
        // In "FROM JOURNAL J, PARTNER P WHERE ..." the comma sets joined. Commas inside
        // parentheses do not count, and the search stops at the listed clauses because the commas
        // in ORDER BY A, B join nothing.
        for (; k < t.size(); ++k) {
            if (t[k].depth != 0)
                continue;
            if (t[k].kind == TokenKind::Symbol && t[k].value == u',')
                ref.joined = true;
            if (isWord(t[k], "JOIN") || isWord(t[k], "STRAIGHT_JOIN"))
                ref.joined = true;
            if (isWord(t[k], "WHERE") || isWord(t[k], "GROUP") || isWord(t[k], "ORDER") || isWord(t[k], "LIMIT"))
                break;
        }
        return ref;
    }
    return std::nullopt;
}

// The condition goes in front of the first clause that must follow WHERE. With a UNION that is the
// UNION itself, so only the first select is narrowed. Words before FROM and inside parentheses are
// ignored.
QString addCondition(const QString &text, const QString &condition, const Dialect &d)
{
    const QList<Token> t = tokenize(text, d);
    qsizetype from = -1, where = -1, tail = -1;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i].depth != 0 || t[i].kind != TokenKind::Word)
            continue;
        const QString w = t[i].value.toUpper();
        if (from < 0) {
            if (w == u"FROM")
                from = i;
            continue;
        }
        if (where < 0 && w == u"WHERE") {
            where = i;
            continue;
        }
        // GROUP and ORDER end the search only with BY behind them, FOR only with UPDATE and LOCK
        // only with IN.
        const bool next = i + 1 < t.size() && t[i + 1].kind == TokenKind::Word;
        if ((w == u"GROUP" || w == u"ORDER") && next && t[i + 1].value.toUpper() == u"BY") {
            tail = i;
            break;
        }
        if (w == u"HAVING" || w == u"LIMIT" || w == u"WINDOW" || w == u"PROCEDURE" || w == u"UNION" ||
            (w == u"FOR" && next && t[i + 1].value.toUpper() == u"UPDATE") ||
            (w == u"LOCK" && next && t[i + 1].value.toUpper() == u"IN")) {
            tail = i;
            break;
        }
    }
    qsizetype tailPos = tail >= 0 ? t[tail].begin : text.size();
    if (tail < 0) { // keep a closing ';' behind the condition
        // Walking back over several semicolons moves tailPos to the first of the closing run.
        for (qsizetype i = t.size() - 1; i >= 0; --i) {
            if (t[i].kind == TokenKind::Symbol && t[i].value == u';' && t[i].depth == 0)
                tailPos = t[i].begin;
            else
                break;
        }
    }
    if (where >= 0) {
        // Both sides get parentheses, or an OR would escape the new condition: "WHERE A=1 OR B=2
        // ORDER BY C" with "D=3" becomes "WHERE (D=3) AND (A=1 OR B=2)", then ORDER BY C on a new
        // line.
        const QString existing = text.mid(t[where].end, tailPos - t[where].end).trimmed();
        return text.left(t[where].begin) + QStringLiteral("WHERE (") + condition + QStringLiteral(") AND (") +
               existing + QStringLiteral(")\n") + text.mid(tailPos);
    }
    QString head = text.left(tailPos);
    while (head.endsWith(u' ') || head.endsWith(u'\n') || head.endsWith(u'\r') || head.endsWith(u'\t'))
        head.chop(1);
    // WHERE starts on a new line, so a "--" comment ending the head does not swallow it.
    return head + QStringLiteral("\nWHERE ") + condition + u'\n' + text.mid(tailPos);
}

QString maskSecrets(const QString &text, const Dialect &d)
{
    // only a statement with one of the words below can hold a secret
    if (!text.contains(QLatin1String("IDENTIFIED"), Qt::CaseInsensitive) &&
        !text.contains(QLatin1String("PASSWORD"), Qt::CaseInsensitive) &&
        !text.contains(QLatin1String("USING"), Qt::CaseInsensitive))
        return text;
    const QList<Token> t = tokenize(text, d);
    QList<std::pair<qsizetype, qsizetype>> spans;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (!(isWord(t[i], "IDENTIFIED") || isWord(t[i], "PASSWORD") || isWord(t[i], "USING")))
            continue;
        // the next quoted text within a few tokens is the secret
        for (qsizetype k = i + 1; k < t.size() && k <= i + 4; ++k) {
            if (t[k].kind == TokenKind::Text) {
                spans.append({t[k].begin, t[k].end});
                // Going on behind the literal keeps it from being recorded twice: in "IDENTIFIED
                // BY PASSWORD 'x'" both IDENTIFIED and PASSWORD would reach it, and the copying
                // below needs spans that do not overlap.
                i = k;
                break;
            }
            // The next clause or statement starts here, and its text does not belong to this
            // keyword.
            if (t[k].kind == TokenKind::Symbol && (t[k].value == u';' || t[k].value == u','))
                break;
        }
    }
    if (spans.isEmpty())
        return text;
    QString out;
    qsizetype last = 0;
    for (const auto &[b, e] : spans) {
        out += QStringView(text).mid(last, b - last);
        // The span includes the quotes, and the fixed mask does not show the length of the text.
        out += QStringLiteral("'***'");
        last = e;
    }
    out += QStringView(text).mid(last);
    return out;
}

// The longer fragments count anywhere in the name, PIN and PUK only as a whole part at either end:
// CARD_PIN and PIN_CODE match, SHIPPING does not.
bool isSecretName(const QString &name)
{
    const QString n = name.toUpper();
    return n.contains(QStringLiteral("PASS")) || n.contains(QStringLiteral("PWD")) ||
           n.contains(QStringLiteral("SECRET")) || n == u"PIN" || n == u"PUK" || n.endsWith(QStringLiteral("_PIN")) ||
           n.endsWith(QStringLiteral("_PUK")) || n.startsWith(QStringLiteral("PIN_")) ||
           n.startsWith(QStringLiteral("PUK_"));
}

} // namespace kivo::db::sqltext
