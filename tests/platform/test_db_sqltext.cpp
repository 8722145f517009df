// Reading SQL texts: parameters, macros, statement splitting, conditions and masking.
#include "platform/db/sqltext.h"

#include <gtest/gtest.h>

using namespace kivo::db::sqltext;

namespace {

struct ParamCase
{
    const char *sql;
    const char *positional;
    QStringList places;
};

class ParamParse : public ::testing::TestWithParam<ParamCase>
{
};

TEST_P(ParamParse, ReplacesOnlyParametersOfTheStatement)
{
    const ParamCase &c = GetParam();
    const Positional p = toPositional(QString::fromUtf8(c.sql));
    EXPECT_EQ(p.text.toStdString(), c.positional);
    EXPECT_EQ(p.places, c.places);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParamParse,
    ::testing::Values(
        ParamCase{"SELECT * FROM T WHERE ID=:ID", "SELECT * FROM T WHERE ID=?", {QStringLiteral("ID")}},
        ParamCase{"WHERE A=:A AND B=:B OR A=:a",
                  "WHERE A=? AND B=? OR A=?",
                  {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("a")}},
        ParamCase{"SELECT ':X', \":Y\", `:Z` FROM T WHERE V=:V",
                  "SELECT ':X', \":Y\", `:Z` FROM T WHERE V=?",
                  {QStringLiteral("V")}},
        ParamCase{"SELECT 'it''s :A', 'a\\':B' FROM T WHERE C=:C",
                  "SELECT 'it''s :A', 'a\\':B' FROM T WHERE C=?",
                  {QStringLiteral("C")}},
        ParamCase{"SELECT 1 -- :A\nFROM T # :B\nWHERE /* :C */ D=:D",
                  "SELECT 1 -- :A\nFROM T # :B\nWHERE /* :C */ D=?",
                  {QStringLiteral("D")}},
        ParamCase{"SELECT a::int, '12:30', @v:=1, :P FROM T",
                  "SELECT a::int, '12:30', @v:=1, ? FROM T",
                  {QStringLiteral("P")}},
        ParamCase{"SELECT 5-:N, x--:M\nFROM T", "SELECT 5-?, x--?\nFROM T", {QStringLiteral("N"), QStringLiteral("M")}},
        ParamCase{"INSERT INTO T (A,B) VALUES (:A,:B_2)",
                  "INSERT INTO T (A,B) VALUES (?,?)",
                  {QStringLiteral("A"), QStringLiteral("B_2")}},
        ParamCase{"SELECT 'unterminated :A", "SELECT 'unterminated :A", {}}));

TEST(ParamParse, NamesAreListedOnceInOrder)
{
    EXPECT_EQ(parameterNames(QStringLiteral("SELECT :B, :A, :b, ':C' -- :D\n, :E")),
              (QStringList{QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("E")}));
}

TEST(ParamParse, SqliteQuotingHasNoBackslashEscapes)
{
    // in SQLite 'a\' is a complete text, so :B is a parameter
    const Positional p = toPositional(QStringLiteral("SELECT 'a\\', :B"), Dialect::sqlite());
    EXPECT_EQ(p.places, QStringList{QStringLiteral("B")});
}

struct MacroCase
{
    const char *sql;
    const char *expanded;
};

class MacroExpand : public ::testing::TestWithParam<MacroCase>
{
};

TEST_P(MacroExpand, PutsInValuesOutsideQuotes)
{
    const auto valueOf = [](const QString &n) -> std::optional<QString> {
        if (n.compare(QStringLiteral("CASHREGISTER"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("3");
        if (n == u"ORDER")
            return QStringLiteral("ORDER BY POSITION");
        if (n == u"EMPTY")
            return QString();
        return std::nullopt;
    };
    EXPECT_EQ(expandMacros(QString::fromUtf8(GetParam().sql), valueOf).toStdString(), GetParam().expanded);
}

INSTANTIATE_TEST_SUITE_P(Cases, MacroExpand,
                         ::testing::Values(MacroCase{"SELECT * FROM KASSE&CASHREGISTER", "SELECT * FROM KASSE3"},
                                           MacroCase{"SELECT '&CASHREGISTER', A FROM T &ORDER",
                                                     "SELECT '&CASHREGISTER', A FROM T ORDER BY POSITION"},
                                           MacroCase{"SELECT A && B, C&4 FROM T &EMPTY", "SELECT A && B, C&4 FROM T "},
                                           MacroCase{"SELECT &UNKNOWN -- &CASHREGISTER",
                                                     "SELECT &UNKNOWN -- &CASHREGISTER"}));

TEST(Script, SplitsAtSeparatorsOutsideQuotesAndComments)
{
    const QStringList s = splitStatements(QStringLiteral(
        "INSERT INTO T VALUES ('a;b');\n-- comment; still\nUPDATE T SET A=1 /* ; */;\n\n;  -- only a comment\n"
        "DELETE FROM T"));
    ASSERT_EQ(s.size(), 3);
    EXPECT_EQ(s[0], QStringLiteral("INSERT INTO T VALUES ('a;b')"));
    EXPECT_TRUE(s[1].endsWith(QStringLiteral("UPDATE T SET A=1 /* ; */")));
    EXPECT_EQ(s[2], QStringLiteral("-- only a comment\nDELETE FROM T"));
}

TEST(Keywords, ReadsThatMayRunAgain)
{
    EXPECT_TRUE(isRepeatableRead(QStringLiteral("  (SELECT A FROM T)")));
    EXPECT_TRUE(isRepeatableRead(QStringLiteral("/* x */ SHOW TABLES")));
    EXPECT_FALSE(isRepeatableRead(QStringLiteral("UPDATE T SET A=1")));
    EXPECT_FALSE(isRepeatableRead(QStringLiteral("SELECT LAST_INSERT_ID()")));
    EXPECT_FALSE(isRepeatableRead(QStringLiteral("SELECT @A")));
    EXPECT_FALSE(isRepeatableRead(QStringLiteral("SELECT A INTO @x FROM T")));
    EXPECT_TRUE(isRepeatableRead(QStringLiteral("SELECT 'LAST_INSERT_ID() @' FROM T")));
}

TEST(Keywords, MainTableAndAlias)
{
    auto r = mainTable(QStringLiteral("SELECT *, 0.00 AS GEZAHLT FROM JOURNAL WHERE QUELLE=13 LIMIT 0,1"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->table, QStringLiteral("JOURNAL"));
    EXPECT_TRUE(r->alias.isEmpty());
    r = mainTable(QStringLiteral("select J.* from `JOURNAL` J left join ZAHLUNGEN Z on Z.JOURNAL_ID=J.REC_ID"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->table, QStringLiteral("JOURNAL"));
    EXPECT_EQ(r->alias, QStringLiteral("J"));
    EXPECT_TRUE(r->joined);
    r = mainTable(QStringLiteral("SELECT (SELECT MAX(X) FROM B) FROM A AS Q"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->table, QStringLiteral("A"));
    EXPECT_EQ(r->alias, QStringLiteral("Q"));
}

TEST(Keywords, ConditionGoesIntoTheStatementsWhere)
{
    EXPECT_EQ(addCondition(QStringLiteral(
                               "select A from JOURNALPOS\nwhere ARTIKELTYP!='X' and TOP_POS_ID=-1\norder by POSITION"),
                           QStringLiteral("JOURNAL_ID = :M")),
              QStringLiteral("select A from JOURNALPOS\nWHERE (JOURNAL_ID = :M) AND (ARTIKELTYP!='X' and "
                             "TOP_POS_ID=-1)\norder by POSITION"));
    EXPECT_EQ(addCondition(QStringLiteral("SELECT A FROM T ORDER BY A"), QStringLiteral("B = 1")),
              QStringLiteral("SELECT A FROM T\nWHERE B = 1\nORDER BY A"));
    EXPECT_EQ(addCondition(QStringLiteral("SELECT A FROM T WHERE (SELECT 1 FROM U WHERE X ORDER BY Y) LIMIT 1"),
                           QStringLiteral("B = 1")),
              QStringLiteral("SELECT A FROM T WHERE (B = 1) AND ((SELECT 1 FROM U WHERE X ORDER BY Y))\nLIMIT 1"));
}

TEST(Masking, PasswordsInStatementsAreHidden)
{
    const QString masked = maskSecrets(
        QStringLiteral("CREATE USER 'u'@'%' IDENTIFIED BY 'geheim1'; SET PASSWORD FOR 'u' = PASSWORD('geheim2'); "
                       "ALTER USER u IDENTIFIED VIA mysql_native_password USING 'geheim3'"));
    EXPECT_FALSE(masked.contains(QStringLiteral("geheim")));
    EXPECT_TRUE(masked.contains(QStringLiteral("'u'@'%'")));
    EXPECT_EQ(maskSecrets(QStringLiteral("SELECT 'PASSWORD' FROM T")), QStringLiteral("SELECT 'PASSWORD' FROM T"));
    EXPECT_TRUE(isSecretName(QStringLiteral("PASSWORT")));
    EXPECT_TRUE(isSecretName(QStringLiteral("TSE_PIN")));
    EXPECT_FALSE(isSecretName(QStringLiteral("MAINKEY")));
}

} // namespace
