#pragma once
// Reading SQL texts the way the server does: quoted text, quoted names and comments are left alone, so that
// ":NAME" parameters, "&NAME" macros, statement separators and keywords are only found in the statement itself.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace kivo::db::sqltext {

// The lexical rules of a server's SQL.
struct Dialect
{
    bool backslashEscapes = true;   // '\'' inside quoted text (MariaDB without NO_BACKSLASH_ESCAPES)
    bool hashComments = true;       // "# ..." to the line end
    bool dashDashNeedsSpace = true; // "-- " starts a comment only before white space (MariaDB)
    static Dialect mariaDb() { return {}; }
    static Dialect sqlite() { return {false, false, false}; }
    bool operator==(const Dialect &) const = default;
};

enum class TokenKind { Word, Text, QuotedName, Param, Macro, Symbol };

struct Token
{
    TokenKind kind;
    qsizetype begin; // offset in the text
    qsizetype end;   // one past the last character
    int depth;       // parenthesis depth at the token
    QString value;   // Word: as written; Param/Macro: the name; Text/QuotedName: the content without quotes
};

// Splits a text into tokens; comments and white space produce none. Unterminated quotes or comments run to the end.
QList<Token> tokenize(const QString &text, const Dialect &d = Dialect::mariaDb());

// The text with every ":NAME" replaced by "?", and the parameter names in the order of their places.
struct Positional
{
    QString text;
    QStringList places;
};
Positional toPositional(const QString &text, const Dialect &d = Dialect::mariaDb());

// Parameter names, each once, in the order they first appear.
QStringList parameterNames(const QString &text, const Dialect &d = Dialect::mariaDb());
// Macro names, each once, in the order they first appear.
QStringList macroNames(const QString &text, const Dialect &d = Dialect::mariaDb());
// Replaces every "&NAME" by valueOf(NAME); a name without a value (nullopt) is left as written.
QString expandMacros(const QString &text, const std::function<std::optional<QString>(const QString &)> &valueOf,
                     const Dialect &d = Dialect::mariaDb());

// The statements of a script, split at the ';' between them; empty statements are dropped.
QStringList splitStatements(const QString &script, const Dialect &d = Dialect::mariaDb());

// First keyword of the statement, upper case ("SELECT", "INSERT", ...); empty when there is none.
QString firstKeyword(const QString &text, const Dialect &d = Dialect::mariaDb());
// The statement only reads and depends on nothing of the session, so it may run again on a new session.
bool isRepeatableRead(const QString &text, const Dialect &d = Dialect::mariaDb());
// The statement changes the structure of tables (CREATE, ALTER, DROP, RENAME, TRUNCATE).
bool isDefinition(const QString &text, const Dialect &d = Dialect::mariaDb());

// The table after the first FROM of the statement and its alias (empty when none).
struct TableRef
{
    QString table;
    QString alias;
    bool joined = false; // the FROM clause names further tables
};
std::optional<TableRef> mainTable(const QString &text, const Dialect &d = Dialect::mariaDb());

// Adds a condition to the statement's own WHERE clause (creating it when missing), before GROUP BY, HAVING,
// ORDER BY, LIMIT and the locking clauses.
QString addCondition(const QString &text, const QString &condition, const Dialect &d = Dialect::mariaDb());

// The text with passwords in CREATE/ALTER USER, GRANT, SET PASSWORD and PASSWORD(...) replaced by '***'.
QString maskSecrets(const QString &text, const Dialect &d = Dialect::mariaDb());

// Parameter names that always hold secrets (passwords, PINs, PUKs), whatever the caller says.
bool isSecretName(const QString &name);

} // namespace kivo::db::sqltext
