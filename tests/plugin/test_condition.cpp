// The condition builder of the extended searches: each field type's conditions as a table, each run on the
// private server against known articles and addresses, so that quoting, escaping and precedence faults show;
// the joining of rows, the helpers and the catalogues.
#include "plugin/logic/condition.h"
#include "plugin/logic/fieldcatalogue.h"
#include "tests/plugin/host/searchdb.h"

#include <gtest/gtest.h>

#include <set>

using namespace kivo::find;
using kivo::test::TSearchDatabase;

namespace {

TSearchDatabase *s_db = nullptr;

class ConditionDb : public ::testing::Environment
{
public:
    void SetUp() override { s_db = new TSearchDatabase(QStringLiteral("findcond")); }
    void TearDown() override
    {
        delete s_db;
        s_db = nullptr;
    }
};
const auto *const s_env = ::testing::AddGlobalTestEnvironment(new ConditionDb);

struct Case
{
    const char *name;
    const char *column;
    char type;
    const char *from;
    const char *to;
    const char *condition; // expected; empty for none
    int count;             // rows the condition finds (unused when there is none)
    const char *message = "";
};

int Count(const QString &column, const QString &condition)
{
    return column.startsWith(QLatin1String("ADRESSEN.")) ? s_db->CountAddresses(condition)
                                                         : s_db->CountArticles(condition);
}

class RowCondition : public ::testing::TestWithParam<Case>
{
};

TEST_P(RowCondition, BuildsAndFindsTheRows)
{
    const Case &c = GetParam();
    QStringList messages;
    QString condition = QStringLiteral("left over");
    BuildRowCondition(QString::fromUtf8(c.from), QString::fromUtf8(c.to), QString::fromUtf8(c.column), condition,
                      QLatin1Char(c.type), [&](const QString &m) { messages << m; });
    EXPECT_EQ(condition, QString::fromUtf8(c.condition));
    if (*c.message)
        EXPECT_EQ(messages, QStringList{QString::fromUtf8(c.message)});
    else
        EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    if (!condition.isEmpty()) {
        try {
            EXPECT_EQ(Count(QString::fromUtf8(c.column), condition), c.count) << condition.toStdString();
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what();
        }
    }
}

const Case kCases[] = {
    // Alphanumeric: ranges, lists, patterns; quotes and backslashes as typed.
    {"TextRange", "ARTIKEL.ARTNUM", 'A', "2000", "3000", "(ARTIKEL.ARTNUM>='2000' AND ARTIKEL.ARTNUM<='3000')", 2},
    {"TextRangeReversedIsLike", "ARTIKEL.ARTNUM", 'A', "3000", "2000", "(ARTIKEL.ARTNUM LIKE'3000')", 1},
    {"TextList", "ARTIKEL.ARTNUM", 'A', "A,C,F,Z", "", "(ARTIKEL.ARTNUM IN ('A','C','F','Z'))", 3},
    {"TextWildcards", "ARTIKEL.MATCHCODE", 'A', " M?IER* ", "", "(ARTIKEL.MATCHCODE LIKE'M_IER%')", 3},
    {"TextQuote", "ARTIKEL.LAGERORT", 'A', "Kid's", "", "(ARTIKEL.LAGERORT LIKE'Kid''s')", 1},
    {"TextBackslashInLike", "ARTIKEL.USERFELD_01", 'A', "C:\\temp", "", "(ARTIKEL.USERFELD_01 LIKE'C:\\\\\\\\temp')",
     2},
    {"TextTrailingBackslash", "ARTIKEL.USERFELD_01", 'A', "C:\\", "", "(ARTIKEL.USERFELD_01 LIKE'C:\\\\\\\\')", 1},
    {"TextBackslashRange", "ARTIKEL.USERFELD_01", 'A', "C:\\", "C:\\zzz",
     "(ARTIKEL.USERFELD_01>='C:\\\\' AND ARTIKEL.USERFELD_01<='C:\\\\zzz')", 3},
    {"TextBackslashList", "ARTIKEL.USERFELD_01", 'A', "C:\\temp,x", "", "(ARTIKEL.USERFELD_01 IN ('C:\\\\temp','x'))",
     3},
    {"TextQuoteInList", "ARTIKEL.LAGERORT", 'A', "Kid's,AxB", "", "(ARTIKEL.LAGERORT IN ('Kid''s','AxB'))", 2},
    {"TextQuoteCannotEndLiteral", "ARTIKEL.LAGERORT", 'A', "x' OR '1'='1", "",
     "(ARTIKEL.LAGERORT LIKE'x'' OR ''1''=''1')", 0},
    {"TextPercentTypedIsWildcard", "ARTIKEL.LAGERORT", 'A', "A%B", "", "(ARTIKEL.LAGERORT LIKE'A%B')", 2},
    {"LowerCaseLetter", "ARTIKEL.KURZNAME", 'a', "ap*", "", "(ARTIKEL.KURZNAME LIKE'ap%')", 2},
    {"TextFieldAsNumber", "ARTIKEL.ARTNUM", 'N', "1000", "", "(ARTIKEL.ARTNUM=1000)", 1},
    {"UnitOfJoinedTable", "ME.BEZEICHNUNG", 'A', "kg", "", "(ME.BEZEICHNUNG LIKE'kg')", 2},
    {"TextOnlyTo", "ARTIKEL.ARTNUM", 'A', "", "3000", "", 0},
    // Numbers: written as typed, only when they are plain decimal numbers.
    {"NumberBetween", "ARTIKEL.VK1", 'N', "10", "20", "(ARTIKEL.VK1 BETWEEN 10 AND 20)", 3},
    {"NumberReversedIsEqual", "ARTIKEL.VK1", 'N', "20", "10", "(ARTIKEL.VK1=20)", 1},
    {"NumberToNotANumber", "ARTIKEL.VK1", 'N', "10", "abc", "(ARTIKEL.VK1=10)", 2},
    {"NumberList", "ARTIKEL.VK1", 'N', "10,30", "", "(ARTIKEL.VK1 IN (10,30))", 3},
    {"NumberListSpec", "ARTIKEL.VK1", 'N', "1,3,5,8,15", "", "(ARTIKEL.VK1 IN (1,3,5,8,15))", 0},
    {"NumberNegative", "ARTIKEL.VK1", 'N', "-5", "", "(ARTIKEL.VK1=-5)", 1},
    {"NumberSigned", "ARTIKEL.VK1", 'N', "+10", "", "(ARTIKEL.VK1=+10)", 2},
    {"NumberFraction", "ARTIKEL.VK1", 'N', "1.5", "", "(ARTIKEL.VK1=1.5)", 1},
    {"NumberExponent", "ARTIKEL.VK1", 'N', "1e1", "", "(ARTIKEL.VK1=1e1)", 2},
    {"NumberTrailingPoint", "ARTIKEL.VK1", 'N', "10.", "", "(ARTIKEL.VK1=10.)", 2},
    {"NumberLeadingPoint", "ARTIKEL.VK1", 'N', ".15e1", "", "(ARTIKEL.VK1=.15e1)", 1},
    {"NumberOrderedSum", "AB_EKBEST.SUM_MENGE", 'N', "5", "20", "(AB_EKBEST.SUM_MENGE BETWEEN 5 AND 20)", 2},
    {"NumberListWithLetter", "ARTIKEL.VK1", 'N', "1,a", "", "", 0},
    {"NumberInf", "ARTIKEL.VK1", 'N', "inf", "", "", 0},
    {"NumberNan", "ARTIKEL.VK1", 'N', "nan", "", "", 0},
    {"NumberHex", "ARTIKEL.VK1", 'N', "0x1A", "", "", 0},
    {"NumberTooLarge", "ARTIKEL.VK1", 'N', "1e400", "", "", 0},
    {"NumberListWithInf", "ARTIKEL.VK1", 'N', "1,inf", "", "", 0},
    {"NumberWithSql", "ARTIKEL.VK1", 'N', "10 OR 1=1", "", "", 0},
    {"NumberToWithSql", "ARTIKEL.VK1", 'N', "10", "20 OR 1=1", "(ARTIKEL.VK1=10)", 2},
    {"NumberGermanDecimal", "ARTIKEL.VK1", 'N', "1,5", "", "(ARTIKEL.VK1 IN (1,5))", 0},
    // Dates in the short German form, written as yyyy-mm-dd.
    {"DateEqual", "ARTIKEL.ERSTELLT", 'D', "01.03.2024", "", "(ARTIKEL.ERSTELLT='2024-03-01')", 1},
    {"DateShortForm", "ARTIKEL.ERSTELLT", 'D', "1.3.24", "", "(ARTIKEL.ERSTELLT='2024-03-01')", 1},
    {"DateRange", "ARTIKEL.ERSTELLT", 'D', "01.03.2024", "31.03.2024",
     "(ARTIKEL.ERSTELLT>='2024-03-01' AND ARTIKEL.ERSTELLT<='2024-03-31')", 2},
    {"DateReversedIsEqual", "ARTIKEL.ERSTELLT", 'D', "01.04.2024", "01.03.2024", "(ARTIKEL.ERSTELLT='2024-04-01')", 1},
    {"DateInvalidFrom", "ARTIKEL.ERSTELLT", 'D', "31.02.2024", "", "", 0,
     "Von: Ungültiges Datum im Feld \"ARTIKEL.ERSTELLT\""},
    {"DateInvalidTo", "ARTIKEL.ERSTELLT", 'D', "01.03.2024", "32.03.2024", "(ARTIKEL.ERSTELLT='2024-03-01')", 1,
     "Bis: Ungültiges Datum im Feld \"ARTIKEL.ERSTELLT\""},
    {"DateOfAddress", "ADRESSEN.KUN_GEBDATUM", 'D', "17.05.1980", "", "(ADRESSEN.KUN_GEBDATUM='1980-05-17')", 1},
    // Long texts: a pattern; a to value is refused.
    {"LongText", "ARTIKEL.INFO", 'T', "rot*", "", "(ARTIKEL.INFO LIKE'rot%')", 1},
    {"LongTextQuote", "ARTIKEL.INFO", 'T', "*Kid's*", "", "(ARTIKEL.INFO LIKE'%Kid''s%')", 1},
    {"LongTextWithTo", "ARTIKEL.INFO", 'T', "a", "b", "", 0,
     "Für Textfelder wie (ARTIKEL.INFO) sind Bis-Angaben ungültig"},
    // Yes/no flags: j is Y.
    {"FlagYes", "ADRESSEN.BRUTTO_FLAG", 'J', "j", "", "(ADRESSEN.BRUTTO_FLAG LIKE'Y')", 2},
    {"FlagList", "ADRESSEN.BRUTTO_FLAG", 'J', "j,n", "", "(ADRESSEN.BRUTTO_FLAG IN ('Y','N'))", 4},
    {"FlagRange", "ADRESSEN.BRUTTO_FLAG", 'J', "N", "Y", "(ADRESSEN.BRUTTO_FLAG>='N' AND ADRESSEN.BRUTTO_FLAG<='Y')",
     4},
    // Addresses.
    {"AddressQuote", "ADRESSEN.NAME1", 'A', "O'Brien", "", "(ADRESSEN.NAME1 LIKE'O''Brien')", 1},
    {"AddressMails", "ADRESSEN.EMAIL", 'A', "*GMX*", "", "(ADRESSEN.EMAIL LIKE'%GMX%')", 2},
    {"AddressPatternRange", "ADRESSEN.ORT", 'A', "A*", "C*", "(ADRESSEN.ORT>='A%' AND ADRESSEN.ORT<='C%')", 2},
    {"AddressNumberList", "ADRESSEN.KUNDENGRUPPE", 'N', "1,3", "", "(ADRESSEN.KUNDENGRUPPE IN (1,3))", 3},
    // No condition.
    {"NoColumn", "", 'A', "x", "", "", 0},
    {"NoValues", "ARTIKEL.ARTNUM", 'A', "  ", " ", "", 0},
    {"UnknownLetter", "ARTIKEL.ARTNUM", 'X', "x", "", "", 0},
};

INSTANTIATE_TEST_SUITE_P(Types, RowCondition, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// ---- joining rows ------------------------------------------------------------------------------------------

TEST(ConditionLines, FirstRowHasNoJoinerAndOperatorsJoin)
{
    TConditionLines lines;
    lines.AddInclude(QString(), QString());
    lines.AddInclude(QStringLiteral("(a)"), QStringLiteral("O"));
    lines.AddInclude(QStringLiteral("(b)"), QStringLiteral("O"));
    lines.AddInclude(QStringLiteral("(c)"), QStringLiteral("U"));
    lines.AddInclude(QStringLiteral("(d)"), QString());
    lines.AddInclude(QStringLiteral("(e)"), QStringLiteral("o"));
    EXPECT_EQ(lines.Lines(), (QStringList{QStringLiteral("(a)"), QStringLiteral(" OR (b)"), QStringLiteral(" AND (c)"),
                                          QStringLiteral(" AND (d)"), QStringLiteral(" AND (e)")}));
}

TEST(ConditionLines, ExcludeAloneAndAfterIncludes)
{
    TConditionLines alone;
    alone.AddExclude(QStringLiteral("(x)"));
    alone.AddExclude(QStringLiteral("(y)"));
    EXPECT_EQ(alone.Lines(), (QStringList{QStringLiteral(" NOT (x)"), QStringLiteral(" AND NOT (y)")}));

    TConditionLines one;
    one.AddInclude(QStringLiteral("(a)"), QString());
    one.AddExclude(QStringLiteral("(x)"));
    EXPECT_EQ(one.Lines(), (QStringList{QStringLiteral("(a)"), QStringLiteral(" AND NOT (x)")}));
}

TEST(ConditionLines, IncludesAreGroupedBeforeAnExcludeOnTheServer)
{
    // (Kurzname A* OR VK1 = 10) AND NOT Suchbegriff MEIER*: only article 6. Without the parentheses AND would
    // bind first and articles 1 and 3 would be found as well.
    QString a, b, c;
    BuildRowCondition(QStringLiteral("A*"), QString(), QStringLiteral("ARTIKEL.KURZNAME"), a, QLatin1Char('A'));
    BuildRowCondition(QStringLiteral("10"), QString(), QStringLiteral("ARTIKEL.VK1"), b, QLatin1Char('N'));
    BuildRowCondition(QStringLiteral("MEIER*"), QString(), QStringLiteral("ARTIKEL.MATCHCODE"), c, QLatin1Char('A'));
    TConditionLines lines;
    lines.AddInclude(a, QString());
    lines.AddInclude(b, QStringLiteral("O"));
    lines.AddExclude(c);
    const QStringList text = lines.Lines();
    EXPECT_EQ(text,
              (QStringList{QStringLiteral("((ARTIKEL.KURZNAME LIKE'A%')"), QStringLiteral(" OR (ARTIKEL.VK1=10))"),
                           QStringLiteral(" AND NOT (ARTIKEL.MATCHCODE LIKE'MEIER%')")}));
    EXPECT_EQ(s_db->CountArticles(text.join(QStringLiteral("\r\n"))), 1);

    TConditionLines excludeOnly;
    excludeOnly.AddExclude(c);
    EXPECT_EQ(s_db->CountArticles(excludeOnly.Lines().join(QStringLiteral("\r\n"))), 4);
}

// ---- helpers ------------------------------------------------------------------------------------------------

TEST(ConditionHelpers, JoinOperator)
{
    const std::pair<const char *, const char *> cases[] = {
        {"O", " OR "}, {"U", " AND "}, {"", " AND "}, {"o", " AND "}, {"X", " AND "}};
    for (const auto &[op, joiner] : cases) {
        QString result = QStringLiteral("old");
        JoinOperator(QString::fromUtf8(op), result);
        EXPECT_EQ(result, QString::fromUtf8(joiner)) << op;
    }
}

TEST(ConditionHelpers, GetToken)
{
    const std::tuple<const char *, int, const char *> cases[] = {{"a|b|c", 1, "a"}, {"a|b|c", 3, "c"}, {"a|b|c", 4, ""},
                                                                 {"a||c", 2, ""},   {"", 1, ""},       {"a|b", 0, ""},
                                                                 {"|x", 2, "x"}};
    for (const auto &[text, index, expected] : cases) {
        QString result = QStringLiteral("old");
        GetToken(QString::fromUtf8(text), QLatin1Char('|'), index, result);
        EXPECT_EQ(result, QString::fromUtf8(expected)) << text << " " << index;
    }
}

TEST(ConditionHelpers, ReplaceCharByString)
{
    QString result;
    ReplaceCharByString(QStringLiteral("a,b,,c"), QLatin1Char(','), QStringLiteral("','"), result);
    EXPECT_EQ(result, QStringLiteral("a','b','','c"));
    ReplaceCharByString(QString(), QLatin1Char(','), QStringLiteral("x"), result);
    EXPECT_EQ(result, QString());
}

TEST(ConditionHelpers, PlainNumbers)
{
    for (const char *yes : {"0", "12", "-5", "+5", "1.5", "1.", ".5", "1e5", "1E-3", "-2.5e+2"})
        EXPECT_TRUE(IsPlainNumber(QString::fromUtf8(yes))) << yes;
    for (const char *no :
         {"", " 1", "1 ", "inf", "-inf", "nan", "0x1A", "1e", "e5", "1,5", "1.2.3", "--1", "1e400", "١٢"})
        EXPECT_FALSE(IsPlainNumber(QString::fromUtf8(no))) << no;
}

// ---- catalogues --------------------------------------------------------------------------------------------

TEST(FieldCatalogues, EntriesAndUserFields)
{
    const auto &art = ArticleFieldCatalogue();
    const auto &adr = AddressFieldCatalogue();
    ASSERT_EQ(art.size(), 55u);
    ASSERT_EQ(adr.size(), 75u);
    EXPECT_TRUE(art[0].Name.isEmpty() && art[0].DBName.isEmpty() && art[0].Typ == QLatin1Char(' '));
    EXPECT_TRUE(adr[0].Name.isEmpty() && adr[0].DBName.isEmpty() && adr[0].Typ == QLatin1Char(' '));
    for (int nn = 1; nn <= 10; ++nn) {
        const QString caption = QStringLiteral("Benutzerfeld %1").arg(nn, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(art[size_t(3 + nn)].Name, caption);
        EXPECT_EQ(adr[size_t(5 + nn)].Name, caption);
        EXPECT_EQ(art[size_t(3 + nn)].DBName, QStringLiteral("ARTIKEL.USERFELD_%1").arg(nn, 2, 10, QLatin1Char('0')));
    }
    EXPECT_EQ(art[54].DBName, QStringLiteral("ARTIKEL.WARENGRUPPE"));
    EXPECT_EQ(adr[74].DBName, QStringLiteral("ADRESSEN.LIEF_ZAHLART"));
}

// Every entry of both catalogues names a column the server knows and yields a condition that runs.
TEST(FieldCatalogues, EveryEntryRunsOnTheServer)
{
    const std::pair<const std::vector<Feld> *, bool> catalogues[] = {{&ArticleFieldCatalogue(), true},
                                                                     {&AddressFieldCatalogue(), false}};
    for (const auto &[catalogue, articles] : catalogues) {
        std::set<QString> columns;
        for (size_t i = 1; i < catalogue->size(); ++i) {
            const Feld &f = (*catalogue)[i];
            EXPECT_TRUE(columns.insert(f.DBName).second) << "twice: " << f.DBName.toStdString();
            QString from;
            switch (f.Typ.unicode()) {
            case 'N':
                from = QStringLiteral("1");
                break;
            case 'D':
                from = QStringLiteral("01.01.2024");
                break;
            case 'J':
                from = QStringLiteral("j");
                break;
            default:
                from = QStringLiteral("x*");
                break;
            }
            QString condition;
            BuildRowCondition(from, QString(), f.DBName, condition, f.Typ);
            ASSERT_FALSE(condition.isEmpty()) << f.Name.toStdString();
            try {
                if (articles)
                    s_db->CountArticles(condition);
                else
                    s_db->CountAddresses(condition);
            } catch (const std::exception &e) {
                ADD_FAILURE() << f.Name.toStdString() << ": " << e.what();
            }
        }
    }
}

} // namespace
