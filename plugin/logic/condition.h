#pragma once
// The condition builder of the extended searches: one row (field, type, from and to value) becomes one
// parenthesised SQL condition over the row's column, and the rows are joined with AND, OR and AND NOT.
//
// Values reach the condition as SQL literals: text between single quotes with quotes doubled and backslashes
// escaped for MariaDB's default sql_mode (once more inside LIKE patterns, for LIKE's own escape), dates as
// 'yyyy-mm-dd', numbers only when they are plain decimal numbers. "*" and "?" typed by the user are the
// wildcards "%" and "_".
#include <QString>
#include <QStringList>

#include <functional>

namespace kivo::find {

// Receives the messages the builder shows the user (invalid date, to value on a text field).
using MessageSink = std::function<void(const QString &)>;

// The condition of one row, or empty when the row yields none. TypeLetter: A, D, J, N or T in either case.
void BuildRowCondition(const QString &FromEdit, const QString &ToEdit, const QString &Column, QString &Condition,
                       QChar TypeLetter, const MessageSink &Message = {});

// " OR " for "O"; " AND " for "U" and for anything else, the empty text included.
void JoinOperator(const QString &OperatorText, QString &Joiner);

// Text with every Ch replaced by Replacement.
void ReplaceCharByString(const QString &Text, QChar Ch, const QString &Replacement, QString &Result);

// The Index-th part (counting from 1) of Text split at Separator; empty when there is no such part.
void GetToken(const QString &Text, QChar Separator, int Index, QString &Result);

// An optional sign, digits with an optional "." fraction, an optional exponent; nothing else (no blanks, no
// "inf", "nan" or hexadecimal text). A value too large for a double counts as no number either.
bool IsPlainNumber(const QString &Text);

// Text as the inside of an SQL string literal, and as the inside of a LIKE pattern literal.
QString SqlStringBody(const QString &Text);
QString LikePatternBody(const QString &Text);

// The condition lines of a dialog: include rows joined by their operators, then exclude rows with AND NOT.
class TConditionLines
{
public:
    // Adds an include row's condition; the operator text is the row's operator list text (empty for row 1).
    void AddInclude(const QString &Condition, const QString &OperatorText);
    // Adds an exclude row's condition.
    void AddExclude(const QString &Condition);
    // The lines; when more than one include line is followed by exclude lines, the include lines are put in
    // parentheses first, so that "A OR B" and "not C" mean (A OR B) AND NOT C.
    QStringList Lines() const;

private:
    QStringList FIncludes;
    QStringList FExcludes;
};

} // namespace kivo::find
