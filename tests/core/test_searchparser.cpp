// Search phrases: tokens, precedence and brackets of the parser, its two errors, the string stack, and the
// conditions GetSearchSQL builds, run against the tenant database (quotes and backslashes in words).
#include "core/dm1.h"
#include "core/searchparser.h"
#include "tests/core/receiptfixture.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace kivo;

namespace {

// The list as text: words as they are, operators as AND, OR, NOT.
QString rpn(const QString &phrase)
{
    // The parser is a local that outlives the walk below, so the nodes are read while it still
    // exists, and only the joined text leaves the function.
    TaaSearchParser p(phrase);
    QStringList out;
    // RPN() gives the first node or null. A phrase without a word gives null, so the loop is
    // skipped and the result is the empty string that the cases "" and "   " expect.
    for (const TaaRPNNode *n = p.RPN(); n; n = n->Next()) {
        if (const auto *w = dynamic_cast<const TaaRPNWord *>(n))
            out << w->Word();
        else if (dynamic_cast<const TaaRPN_AND *>(n))
            out << QStringLiteral("AND");
        else if (dynamic_cast<const TaaRPN_OR *>(n))
            out << QStringLiteral("OR");
        else
            out << QStringLiteral("NOT");
    }
    return out.join(u' ');
}

TEST(SearchParser, PrecedenceAndBrackets)
{
    // AND and OR have the same rank and group to the right: "a and b or c" gives "a b c OR AND",
    // which is a AND (b OR c). Brackets change that, two neighbouring words are joined by AND, and
    // a stray closing bracket ends the phrase. A tab is part of a word, not a separator.
    const std::pair<const char *, const char *> cases[] = {
        {"Schraube", "schraube"},
        {"a b", "a b AND"},
        {"a and b", "a b AND"},
        {"a b c", "a b c AND AND"},
        {"a and b or c", "a b c OR AND"},
        {"a or b and c", "a b c AND OR"},
        {"not a", "a NOT"},
        {"not not a", "a NOT NOT"},
        {"(a or b) c", "a b OR c AND"},
        {"AND Or NOT", nullptr},
        {"a OR b", "a b OR"},
        {"a ) b", "a"},
        {"a\tb", "a\tb"},
        {"x(y)", "x y AND"},
        {"", ""},
        {"   ", ""},
    };
    for (const auto &[phrase, expected] : cases) {
        SCOPED_TRACE(phrase);
        // A null expectation marks a phrase that must throw. "AND Or NOT" consists of operators in
        // mixed case, so no operand is found.
        if (!expected) {
            EXPECT_THROW(rpn(QString::fromUtf8(phrase)), ESearchSyntax);
            continue;
        }
        EXPECT_EQ(rpn(QString::fromUtf8(phrase)), QString::fromUtf8(expected));
    }
}

TEST(SearchParser, SyntaxErrors)
{
    const std::pair<const char *, const char *> cases[] = {
        {"a and", "SuchEngine: 1. Suchbegriff fehlt"},
        {"or", "SuchEngine: 1. Suchbegriff fehlt"},
        {"not", "SuchEngine: 1. Suchbegriff fehlt"},
        {"(a or b", "SuchEngine: letzter Suchbegriff fehlt"},
    };
    for (const auto &[phrase, text] : cases) {
        // The constructor stands outside the try block because the error is expected from RPN(),
        // where the phrase is parsed.
        TaaSearchParser p(QString::fromUtf8(phrase));
        try {
            p.RPN();
            // ADD_FAILURE does not leave the test, so the remaining phrases are still tried.
            ADD_FAILURE() << phrase << " parsed";
        } catch (const ESearchSyntax &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(text)) << phrase;
        }
    }
}

TEST(SearchParser, StringStack)
{
    TaaStringStack s;
    EXPECT_TRUE(s.IsEmpty());
    // Pop on an empty stack is allowed and gives a null string instead of failing.
    EXPECT_EQ(s.Pop(), QString());
    for (int i = 0; i < 40; ++i)
        s.Push(QString::number(i));
    EXPECT_EQ(s.Count(), 40);
    EXPECT_EQ(s.Pop(), QStringLiteral("39"));
    EXPECT_EQ(s.Count(), 39);
}

TEST(SearchParser, ALongPhraseIsFreedWithoutDeepRecursion)
{
    // 200 times "x or " and a last x make 201 words and 200 operators, hence the 401 nodes counted
    // below. Grouping to the right nests the operators 200 deep.
    TaaSearchParser p(QStringLiteral("x or ").repeated(200) + QStringLiteral("x"));
    int n = 0;
    for (const TaaRPNNode *node = p.RPN(); node; node = node->Next())
        ++n;
    EXPECT_EQ(n, 401);
}

class SearchSql : public test::ReceiptFixture
{
};

TEST_F(SearchSql, Conditions)
{
    const QString pc = QStringLiteral("%");
    // The parser lower-cases the word, and the last two arguments are put before and after it
    // inside the quotes: Schraube becomes '%schraube%'.
    EXPECT_EQ(dm->GetSearchSQL({QStringLiteral("MATCHCODE")}, QStringLiteral("Schraube"), pc, pc),
              QStringLiteral("((MATCHCODE like '%schraube%'))"));
    EXPECT_EQ(dm->GetSearchSQL({QStringLiteral("A")}, QStringLiteral("a b"), QString(), QString()),
              dm->GetSearchSQL({QStringLiteral("A")}, QStringLiteral("a and b"), QString(), QString()));
    // The brackets in the SQL carry the parser's grouping to the right, so the server's own
    // precedence of and over or has no say.
    EXPECT_EQ(dm->GetSearchSQL({QStringLiteral("A")}, QStringLiteral("a or b and c"), QString(), QString()),
              QStringLiteral("(((A like 'a') or ((A like 'b') and (A like 'c'))))"));
    EXPECT_EQ(dm->GetSearchSQL({QStringLiteral("A")}, QStringLiteral("not not a"), QString(), QString()),
              QStringLiteral("((not (not (A like 'a'))))"));
    // The whole condition is repeated for each column in brackets of its own, and the copies are
    // joined with or.
    EXPECT_EQ(dm->GetSearchSQL({QStringLiteral("LANGNAME"), QStringLiteral("KURZNAME"), QStringLiteral("KAS_NAME")},
                               QStringLiteral("tisch"), pc, pc),
              QStringLiteral("((LANGNAME like '%tisch%')) or ((KURZNAME like '%tisch%')) or ((KAS_NAME like "
                             "'%tisch%'))"));
    EXPECT_EQ(dm->GetSearchSQL({QStringLiteral("A")}, QStringLiteral("o'neil"), QString(), QString()),
              QStringLiteral("((A like 'o''neil'))"));
    EXPECT_EQ(dm->GetSearchSQL({QStringLiteral("A")}, QStringLiteral("   "), pc, pc), QString())
        << "no word, no condition";
    EXPECT_TRUE(message.shown.isEmpty());
}

TEST_F(SearchSql, AnUnparsablePhraseIsShownAndGivesNoCondition)
{
    // The parser's exception does not reach the caller: its text goes to the message display and
    // the condition stays empty.
    EXPECT_EQ(dm->GetSearchSQL({QStringLiteral("A")}, QStringLiteral("(a or b"), QString(), QString()), QString());
    ASSERT_EQ(message.shown.size(), 1);
    EXPECT_EQ(message.shown[0].errorTyp, peError);
    EXPECT_EQ(message.shown[0].text, QStringLiteral("SuchEngine: letzter Suchbegriff fehlt"));
    EXPECT_EQ(dm->GetSearchSQL({QStringLiteral("A; DROP TABLE X")}, QStringLiteral("a"), QString(), QString()),
              QString())
        << "a column is a name, nothing else";
}

TEST_F(SearchSql, WordsWithQuotesAndBackslashesFindTheirRowsOnly)
{
    s_db->exec(QStringLiteral("UPDATE ARTIKEL SET MATCHCODE='O''NEIL GRILL' WHERE REC_ID=1"));
    // Four backslashes in the source are two in the SQL text, which the server stores as one. Row
    // 3 differs from row 2 just by that backslash, so a lost escape would find the wrong row.
    s_db->exec(QStringLiteral("UPDATE ARTIKEL SET MATCHCODE='KABEL A\\\\B' WHERE REC_ID=2"));
    s_db->exec(QStringLiteral("UPDATE ARTIKEL SET MATCHCODE='KABEL AB' WHERE REC_ID=3"));
    const QString pc = QStringLiteral("%");
    // "kabel not a\b" reads as kabel AND NOT a\b, so of rows 2 and 3 only 3 is left. The phrases
    // with SQL in them must be searched for as plain words and match nothing.
    const std::pair<const char *, const char *> cases[] = {
        {"o'neil", "1"},      {"a\\b", "2"},          {"kabel not a\\b", "3"},
        {"x' or '1'='1", ""}, {"\\' or 1=1 -- ", ""}, {"grill or kabel", "1,2,3"},
    };
    for (const auto &[phrase, ids] : cases) {
        SCOPED_TRACE(phrase);
        const QString cond = dm->GetSearchSQL({QStringLiteral("MATCHCODE")}, QString::fromUtf8(phrase), pc, pc);
        ASSERT_FALSE(cond.isEmpty());
        QSqlQuery q(s_db->connection());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT GROUP_CONCAT(REC_ID ORDER BY REC_ID) FROM ARTIKEL WHERE ") + cond))
            << q.lastError().text().toStdString() << " " << cond.toStdString();
        // GROUP_CONCAT returns one row even without a match; its NULL then reads as the empty
        // string of the cases.
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QString::fromUtf8(ids)) << cond.toStdString();
    }
}

} // namespace
