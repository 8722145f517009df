// The stored layout of the search dialogs: the comma text as the back office's string lists write and read it,
// the ten groups in their order, and index parts that read as no selection when they are damaged.
#include "plugin/logic/commatext.h"
#include "plugin/logic/searchlayout.h"

#include <gtest/gtest.h>

using namespace kivo::find;

namespace {

TEST(CommaText, QuotesWhatWouldSplitAndReadsItBack)
{
    const QStringList items{QStringLiteral("plain"),      QStringLiteral("with blank"), QStringLiteral("a,b"),
                            QStringLiteral("say \"hi\""), QStringLiteral("tab\there"),  QString(),
                            QStringLiteral("x=1|2|")};
    const QString text = ToCommaText(items);
    EXPECT_EQ(text, QStringLiteral("plain,\"with blank\",\"a,b\",\"say \"\"hi\"\"\",\"tab\there\",,x=1|2|"));
    EXPECT_EQ(FromCommaText(text), items);
    EXPECT_EQ(ToCommaText({QString()}), QStringLiteral("\"\""));
    EXPECT_EQ(FromCommaText(QStringLiteral("\"\"")), QStringList{QString()});
    EXPECT_EQ(FromCommaText(QString()), QStringList{});
}

TEST(CommaText, ReadsAsTheStringListsDo)
{
    // Unquoted blanks separate items, blanks around separators are skipped, a trailing separator adds an empty
    // item, text after a closing quote belongs to the item.
    EXPECT_EQ(FromCommaText(QStringLiteral("  a b , \"c d\"e ,")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c de"), QString()}));
    EXPECT_EQ(FromCommaText(QStringLiteral("\"open")), QStringList{QStringLiteral("open")});
}

TEST(CommaText, ValueOfSkipsBareKeysAndIgnoresCase)
{
    const QStringList items{QStringLiteral("JvCBx"), QStringLiteral("jvcbx=1|2"), QStringLiteral("JvCBx=3"),
                            QStringLiteral("=x")};
    EXPECT_EQ(ValueOf(items, QStringLiteral("JvCBx")), QStringLiteral("1|2"));
    EXPECT_EQ(ValueOf(items, QStringLiteral("JvCBxOP")), QString());
    EXPECT_EQ(ValueOf(items, QString()), QString());
}

TEST(SearchLayout, GroupsInTheirOrder)
{
    TSearchLayout layout;
    layout.SQLAnzeige = true;
    layout.OP.fill(0);
    layout.OP[8] = 1;
    layout.CB.fill(-1);
    layout.CB[0] = 17;
    layout.NoCB.fill(-1);
    layout.CBTyp.fill(-1);
    layout.CBTyp[0] = 1;
    layout.NoCBTyp.fill(-1);
    layout.CBVON[0] = QStringLiteral(" 10 ");
    layout.NoCBBIS[4] = QStringLiteral("Kid's \"x\"");
    EXPECT_EQ(layout.ToCommaText(),
              QStringLiteral("SQLAnzeige,SQLAnzeige=1,JvCBxOP,JvCBxOP=0|0|0|0|0|0|0|0|1,JvCBx,"
                             "JvCBx=17|-1|-1|-1|-1|-1|-1|-1|-1|-1,JvNoCBx,JvNoCBx=-1|-1|-1|-1|-1,JvCBxTyp,"
                             "JvCBxTyp=1|-1|-1|-1|-1|-1|-1|-1|-1|-1,JvNoCBxTyp,JvNoCBxTyp=-1|-1|-1|-1|-1,JvCBxVON,"
                             "JvCBxVON=10|||||||||,JvNoCBxVON,JvNoCBxVON=||||,JvCBxBIS,JvCBxBIS=|||||||||,"
                             "JvNoCBxBIS,\"JvNoCBxBIS=||||Kid's \"\"x\"\"\""));

    const TStoredLayout stored(layout.ToCommaText());
    EXPECT_EQ(stored.Value(QStringLiteral("SQLAnzeige")), QStringLiteral("1"));
    EXPECT_EQ(stored.Index(QStringLiteral("JvCBx"), 1), 17);
    EXPECT_EQ(stored.Index(QStringLiteral("JvCBxOP"), 9), 1);
    EXPECT_EQ(stored.Text(QStringLiteral("JvCBxVON"), 1), QStringLiteral("10"));
    EXPECT_EQ(stored.Text(QStringLiteral("JvNoCBxBIS"), 5), QStringLiteral("Kid's \"x\""));
    EXPECT_TRUE(stored.Has(QStringLiteral("JvNoCBxVON")));
}

TEST(SearchLayout, DamagedIndexPartsReadAsNoSelection)
{
    const std::pair<const char *, int> cases[] = {{"12", 12},  {"-1", -1},  {"0", 0},    {"+3", 3},
                                                  {"", -1},    {"x", -1},   {"1x", -1},  {" 1", -1},
                                                  {"$1F", -1}, {"0x1", -1}, {"1.0", -1}, {"99999999999", -1}};
    for (const auto &[text, index] : cases)
        EXPECT_EQ(LayoutIndex(QString::fromUtf8(text)), index) << text;
    const TStoredLayout stored(QStringLiteral("JvCBx=5"));
    EXPECT_EQ(stored.Index(QStringLiteral("JvCBx"), 1), 5);
    EXPECT_EQ(stored.Index(QStringLiteral("JvCBx"), 2), -1);
    EXPECT_FALSE(stored.Has(QStringLiteral("JvCBxTyp")));
}

} // namespace
