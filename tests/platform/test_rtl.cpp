// The run-time layer: Format, FormatFloat, FloatToStr, text to number, TDateTime and Windows-1252.
#include "platform/rtl/rtl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

using namespace Qt::StringLiterals;

// Readable failure output for QString values.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace kivo::rtl;

// ---- Format ------------------------------------------------------------------------------

struct FormatCase
{
    const char *fmt;
    QList<FormatArg> args;
    const char *expected;
};

class FormatTable : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(FormatTable, GermanSettings)
{
    const FormatCase &c = GetParam();
    EXPECT_EQ(Format(QString::fromUtf8(c.fmt), c.args), QString::fromUtf8(c.expected)) << c.fmt;
}

INSTANTIATE_TEST_SUITE_P(
    Items, FormatTable,
    ::testing::Values(
        FormatCase{"%d", {42}, "42"}, FormatCase{"%5d|", {42}, "   42|"}, FormatCase{"%-5d|", {42}, "42   |"},
        FormatCase{"%.4d", {-12}, "-0012"}, FormatCase{"%3:5d", {0, 1, 2, 7}, "    7"},
        FormatCase{"%2d", {12345}, "12345"}, // width never cuts
        FormatCase{"%d", {static_cast<qint64>(-9007199254740993LL)}, "-9007199254740993"},
        FormatCase{"%u", {-1}, "4294967295"}, FormatCase{"%x", {255}, "FF"}, FormatCase{"%.4x", {255}, "00FF"},
        FormatCase{"%x", {-1}, "FFFFFFFF"}, FormatCase{"%x", {static_cast<qint64>(-1)}, "FFFFFFFFFFFFFFFF"},
        FormatCase{"%s", {"Kasse"}, "Kasse"}, FormatCase{"%.3s", {"abcdef"}, "abc"},
        FormatCase{"[%-8s]", {"ab"}, "[ab      ]"}, FormatCase{"[%8s]", {"ab"}, "[      ab]"},
        FormatCase{"%1:s %0:s %s", {"a", "b"}, "b a b"}, FormatCase{"%S/%D", {"x", 3}, "x/3"},
        FormatCase{"100%%", {}, "100%"}, FormatCase{"%f", {2.675}, "2,68"}, FormatCase{"%.2f", {-2.675}, "-2,68"},
        FormatCase{"%.2f", {1.005}, "1,01"}, FormatCase{"%.2f", {0.285}, "0,29"}, FormatCase{"%.2f", {-0.125}, "-0,13"},
        FormatCase{"%.2f", {-0.001}, "0,00"}, FormatCase{"%.2f", {-0.0}, "0,00"}, FormatCase{"%.0f", {2.5}, "3"},
        FormatCase{"%.0f", {-2.5}, "-3"}, FormatCase{"%.0f", {0.4999}, "0"}, FormatCase{"%.1f", {0.05}, "0,1"},
        FormatCase{"%f", {1234567.891}, "1234567,89"}, FormatCase{"%.3f", {1.0}, "1,000"},
        FormatCase{"%16:7.2f", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12.5}, "  12,50"},
        FormatCase{"%0:8.2f", {12.5}, "   12,50"}, FormatCase{"%-8.2f|", {-12.5}, "-12,50  |"},
        FormatCase{"%f", {999.995}, "1000,00"}, FormatCase{"%n", {1234567.891}, "1.234.567,89"},
        FormatCase{"%.0n", {-1234.5}, "-1.235"}, FormatCase{"%n", {999.999}, "1.000,00"},
        FormatCase{"%m", {1234.5}, "1.234,50 €"}, FormatCase{"%m", {-5.0}, "-5,00 €"},
        FormatCase{"%e", {1234.5}, "1,23450000000000E+003"}, FormatCase{"%.3e", {1234.5}, "1,23E+003"},
        FormatCase{"%.3e", {-0.000123456}, "-1,23E-004"}, FormatCase{"%g", {1234.5}, "1234,5"},
        FormatCase{"%g", {1e20}, "1E20"}, FormatCase{"%g", {0.00001}, "1E-5"}, FormatCase{"%.3g", {1234.5}, "1,23E3"},
        FormatCase{"%*d|", {5, 42}, "   42|"}, FormatCase{"%-*d|", {4, 7}, "7   |"},
        FormatCase{"%*d|", {-3, 7}, "7  |"}, FormatCase{"%.*d", {4, 7}, "0007"}, FormatCase{"%.*f", {1, 2.25}, "2,3"},
        FormatCase{"%f", {std::numeric_limits<double>::quiet_NaN()}, "NAN"},
        FormatCase{"%f", {-std::numeric_limits<double>::infinity()}, "-INF"},
        FormatCase{"BON %11:s", {"", "", "", "", "", "", "", "", "", "", "", "000123"}, "BON 000123"},
        // a receipt line: indexes out of order, widths, and the text padded on the right
        FormatCase{"%3:4.1f x %2:-20s a %4:8.2f|= %5:10.2f *%6:1d",
                   {0, 0, "Apfelsaft", 2.0, 1.495, 2.99, 1},
                   " 2,0 x Apfelsaft            a     1,50|=       2,99 *1"},
        FormatCase{"Skonto %7:2.2f%% %8:9.2f ", {0, 0, 0, 0, 0, 0, 0, 2.0, -0.6}, "Skonto 2,00%     -0,60 "},
        FormatCase{"%f €", {12.5}, "12,50 €"},
        FormatCase{"Kasse %42:s - %12:-8s %31:-5s",
                   {"0",  "1",     "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "01.03.2024", "13", "14",
                    "15", "16",    "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27",         "28", "29",
                    "30", "14:05", "32", "33", "34", "35", "36", "37", "38", "39", "40", "41", "3"},
                   "Kasse 3 - 01.03.2024 14:05"}));

TEST(Format, PointSettingsWriteADecimalPoint)
{
    EXPECT_EQ(Format(u"%.2f"_s, {1.5}, pointFormatSettings()), u"1.50"_s);
    EXPECT_EQ(Format(u"%n"_s, {1234.5}, pointFormatSettings()), u"1,234.50"_s);
}

TEST(Format, BrokenItemsAndWrongArgumentsRaise)
{
    struct Bad
    {
        const char *fmt;
        QList<FormatArg> args;
    };
    const Bad cases[] = {
        {"%d", {1.5}},
        {"%f", {1}},
        {"%s", {1}},
        {"%d", {"1"}},
        {"%d", {}},
        {"%", {}},
        {"abc %", {1}},
        {"%5", {1}},
        {"%y", {1}},
        {"%3:d", {1}},
        {"%s %s", {"a"}},
        {"%*d", {"x", 1}},
        {"%5:", {1}},
        {"%.2", {1.0}},
        // widths and precisions without bound: undefined negation, gigabytes of padding
        {"%*d", {std::numeric_limits<int>::min(), 1}},
        {"%*d", {std::numeric_limits<qint64>::min(), 1}},
        {"%*d", {std::numeric_limits<int>::max(), 1}},
        {"%-*d", {-1000000000, 1}},
        {"%.*d", {2000000000, 1}},
        {"%.*s", {std::numeric_limits<int>::min(), "a"}},
        {"%999999999d", {1}},
        {"%.99999999f", {1.0}},
        {"%4097s", {"a"}},
    };
    for (const Bad &b : cases)
        EXPECT_THROW(Format(QString::fromUtf8(b.fmt), b.args), EConvertError) << b.fmt;
}

TEST(Format, ErrorNamesTheFormat)
{
    try {
        Format(u"%3:5d"_s, {1});
        FAIL() << "no exception";
    } catch (const EConvertError &e) {
        EXPECT_TRUE(e.message().contains(u"%3:5d"_s)) << e.message().toStdString();
    }
}

// ---- FormatFloat ---------------------------------------------------------------------------

struct MaskCase
{
    const char *mask;
    double value;
    const char *expected;
};

class FormatFloatTable : public ::testing::TestWithParam<MaskCase>
{
};

TEST_P(FormatFloatTable, GermanSettings)
{
    const MaskCase &c = GetParam();
    EXPECT_EQ(FormatFloat(QString::fromUtf8(c.mask), c.value), QString::fromUtf8(c.expected))
        << c.mask << " " << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Masks, FormatFloatTable,
    ::testing::Values(
        MaskCase{",#0.00", 1234567.891, "1.234.567,89"}, MaskCase{",#0.00", -1234.5, "-1.234,50"},
        MaskCase{",#0.00", 0.0, "0,00"}, MaskCase{",#0.00", -0.001, "0,00"}, MaskCase{",#0.00", -0.0, "0,00"},
        MaskCase{",#0.00", 0.005, "0,01"}, MaskCase{",#0.00", -0.005, "-0,01"}, MaskCase{",#0.00", 999.995, "1.000,00"},
        MaskCase{",#0.00", 100.0, "100,00"}, MaskCase{",#0.00", 1000.0, "1.000,00"},
        MaskCase{"#,##0.00", 123456.0, "123.456,00"}, MaskCase{"#,##0", 1234567.0, "1.234.567"},
        MaskCase{"0.00", 2.675, "2,68"}, MaskCase{"0.00", 1.005, "1,01"}, MaskCase{"0.00", -1.005, "-1,01"},
        MaskCase{"0.00", 0.285, "0,29"}, MaskCase{"0.00", -0.125, "-0,13"}, MaskCase{"0.00", 1e-20, "0,00"},
        MaskCase{"0.00", 11.9, "11,90"}, MaskCase{"0.000", 1.0, "1,000"}, MaskCase{"0.00000", 1.23456789, "1,23457"},
        MaskCase{"0.00000", -0.000004, "0,00000"}, MaskCase{"0", 0.5, "1"}, MaskCase{"0", -0.5, "-1"},
        MaskCase{"0", 1.5, "2"}, MaskCase{"0", 2.5, "3"}, MaskCase{"0", 0.49999, "0"},
        MaskCase{"000000", 42.0, "000042"}, MaskCase{"000000", 1234567.0, "1234567"}, MaskCase{"000", 7.0, "007"},
        MaskCase{"'K'000000", 12.0, "K000012"}, MaskCase{"\"Nr. \"000", 5.0, "Nr. 005"},
        MaskCase{",#0.00 \"€\" ", 12.5, "12,50 € "}, MaskCase{",#0.00 \"€\"", -12.5, "-12,50 €"},
        MaskCase{"#.##", 0.0, ""}, MaskCase{"#.##", 0.5, ",5"}, MaskCase{"0.##", 1.0, "1"},
        MaskCase{"0.##", 1.5, "1,5"}, MaskCase{"0.0#", 1.5, "1,5"}, MaskCase{"0.0#", 1.555, "1,56"},
        MaskCase{"0.##", 0.999, "1"}, MaskCase{"00-00", 1234.0, "12-34"}, MaskCase{"00-00", 123456.0, "1234-56"},
        MaskCase{"00-00", 5.0, "00-05"}, MaskCase{"0.00;(0.00)", -5.0, "(5,00)"}, MaskCase{"0.00;(0.00)", 5.0, "5,00"},
        MaskCase{"0.00;(0.00)", -0.001, "0,00"}, MaskCase{"0.00;(0.00);\"null\"", 0.0, "null"},
        MaskCase{"0.00;(0.00);\"null\"", -0.001, "null"}, MaskCase{"0.00;;\"null\"", -5.0, "-5,00"},
        MaskCase{"0.00;\"a;b\"0", -5.0, "a;b5"}, MaskCase{"0.00E+00", 1234.5, "1,23E+03"},
        MaskCase{"0.00E+00", 0.000123, "1,23E-04"}, MaskCase{"0.0E-0", 1234.5, "1,2E3"},
        MaskCase{"0.0E-0", 0.00012, "1,2E-4"}, MaskCase{"00.0E+0", 1234.5, "12,3E+2"},
        MaskCase{"0.00e+00", 1234.5, "1,23e+03"}, MaskCase{"0.00E+00", 9.999, "1,00E+01"},
        MaskCase{"0.00E+00", 0.0, "0,00E+00"}, MaskCase{"0.00E+00", -1234.5, "-1,23E+03"}, MaskCase{"", 1.5, "1,5"},
        MaskCase{";0.00", 2.0, "2"},
        // Sections made of text only: no digits are written and the negative section gets no minus of its own.
        MaskCase{"0.00;-;-", 12.5, "12,50"}, MaskCase{"0.00;-;-", -12.5, "-"}, MaskCase{"0.00;-;-", 0.0, "-"},
        MaskCase{"0.00;-;-", -0.001, "-"}, MaskCase{",#0.0##;-,#0.0##; ", 1234.5, "1.234,5"},
        MaskCase{",#0.0##;-,#0.0##; ", -2.25, "-2,25"}, MaskCase{",#0.0##;-,#0.0##; ", 0.0, " "},
        MaskCase{",#0.0##;-,#0.0##; ", -0.0004, " "}, MaskCase{",#0.00 \"€\" ;-,#0.00 \"€\" ", -1234.5, "-1.234,50 € "},
        MaskCase{",#0.00 \"€\" ;-,#0.00 \"€\" ", 0.0, "0,00 € "}, MaskCase{",#0.", 1234.5, "1.235"},
        MaskCase{",#0.", 0.4, "0"}, MaskCase{",#0.###", 2.5, "2,5"}, MaskCase{",#0.0###", 1.0, "1,0"},
        MaskCase{",#0.0###", 0.12345, "0,1235"}, MaskCase{"0.0%", 19.0, "19,0%"}, MaskCase{"0.00 %", 7.0, "7,00 %"}));

TEST(FormatFloat, PointSettingsAndSpecialValues)
{
    EXPECT_EQ(FormatFloat(u"0.00"_s, 11.9, pointFormatSettings()), u"11.90"_s);
    EXPECT_EQ(FormatFloat(u"0.00"_s, 1234.5, pointFormatSettings()), u"1234.50"_s);
    EXPECT_EQ(FormatFloat(u"0.00"_s, std::numeric_limits<double>::quiet_NaN()), u"NAN"_s);
    EXPECT_EQ(FormatFloat(u"0.00"_s, std::numeric_limits<double>::infinity()), u"INF"_s);
}

TEST(FormatFloat, EveryCentBetweenMinusAndPlusTenRoundTrips)
{
    // Amounts computed as cents / 100 must print as exactly those cents.
    for (int cents = -1000; cents <= 1000; ++cents) {
        const double v = cents / 100.0;
        const int a = cents < 0 ? -cents : cents;
        const QString expected = (cents < 0 ? u"-"_s : QString()) + QString::number(a / 100) + u","_s +
                                 QString::number(a % 100).rightJustified(2, QLatin1Char('0'));
        ASSERT_EQ(FormatFloat(u"0.00"_s, v), expected) << cents;
    }
}

// ---- FloatToStr ------------------------------------------------------------------------------

TEST(FloatToStr, ShortestGeneralForm)
{
    const struct
    {
        double value;
        const char *expected;
    } cases[] = {
        {1.5, "1,5"},
        {0.1 + 0.2, "0,3"},
        {100.0, "100"},
        {1e15, "1E15"},
        {123456789012345.0, "123456789012345"},
        {1e-5, "1E-5"},
        {0.0001, "0,0001"},
        {-2.5, "-2,5"},
        {1.0 / 3.0, "0,333333333333333"},
        {0.0, "0"},
        {-0.0, "0"},
        {1.5e-10, "1,5E-10"},
        {-1e20, "-1E20"},
        {2.0 / 3.0, "0,666666666666667"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FloatToStr(c.value), QString::fromUtf8(c.expected)) << c.value;
    EXPECT_EQ(FloatToStr(1.5, pointFormatSettings()), u"1.5"_s);
}

// ---- text to number ---------------------------------------------------------------------------

TEST(StrToFloat, GermanText)
{
    const struct
    {
        const char *text;
        bool ok;
        double value;
    } cases[] = {
        {"1,5", true, 1.5}, {" 1,5 ", true, 1.5}, {"-1,5e3", true, -1500}, {"+3", true, 3},     {",5", true, 0.5},
        {"5,", true, 5},    {"1E-2", true, 0.01}, {"0", true, 0},          {"1.5", false, 0},   {"1.234,5", false, 0},
        {"", false, 0},     {"   ", false, 0},    {",", false, 0},         {"1e", false, 0},    {"abc", false, 0},
        {"1,5x", false, 0}, {"1,5,0", false, 0},  {"--1", false, 0},       {"1e999", false, 0},
    };
    for (const auto &c : cases) {
        double v = -99;
        EXPECT_EQ(TryStrToFloat(QString::fromUtf8(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        } else {
            EXPECT_EQ(v, -99) << c.text << " changed the value";
        }
    }
    double v = 0;
    EXPECT_TRUE(TryStrToFloat(u"1.5"_s, v, pointFormatSettings()));
    EXPECT_EQ(v, 1.5);
    EXPECT_EQ(StrToFloatDef(u"x"_s, 7.5), 7.5);
}

TEST(StrToFloat, RaisesWithGermanMessage)
{
    try {
        StrToFloat(u"abc"_s);
        FAIL() << "no exception";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.message(), u"'abc' ist kein gültiger Gleitkommawert"_s);
    }
}

TEST(StrToInt, DecimalAndHexadecimal)
{
    const struct
    {
        const char *text;
        bool ok;
        int value;
    } cases[] = {
        {"42", true, 42},
        {" 42", true, 42},
        {"-17", true, -17},
        {"+5", true, 5},
        {"$FF", true, 255},
        {"0x10", true, 16},
        {"$FFFFFFFF", true, -1},
        {"-2147483648", true, std::numeric_limits<int>::min()},
        {"2147483647", true, 2147483647},
        {"2147483648", false, 0},
        {"42 ", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"1.5", false, 0},
        {"12a", false, 0},
        {"$", false, 0},
        {"$100000000", false, 0},
    };
    for (const auto &c : cases) {
        int v = -99;
        EXPECT_EQ(TryStrToInt(QString::fromUtf8(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    qint64 w = 0;
    EXPECT_TRUE(TryStrToInt64(u"9223372036854775807"_s, w));
    EXPECT_EQ(w, std::numeric_limits<qint64>::max());
    EXPECT_TRUE(TryStrToInt64(u"-9223372036854775808"_s, w));
    EXPECT_EQ(w, std::numeric_limits<qint64>::min());
    EXPECT_FALSE(TryStrToInt64(u"9223372036854775808"_s, w));
    EXPECT_THROW(StrToInt(u"x1"_s), EConvertError);
    EXPECT_EQ(StrToIntDef(u"x1"_s, 3), 3);
    EXPECT_EQ(StrToInt64(u"-12"_s), -12);
}

// ---- TDateTime ------------------------------------------------------------------------------

TEST(TDateTime, DayCountFrom30December1899)
{
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(2024, 3, 1), 45352.0);
    EXPECT_EQ(EncodeDate(1899, 12, 29), -1.0);
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 1)), 6); // Friday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 3)), 1); // Sunday
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);

    // Before the base date the fraction is still the time of day.
    int y, m, d, h, n, s, ms;
    DecodeDate(-1.25, y, m, d);
    DecodeTime(-1.25, h, n, s, ms);
    EXPECT_EQ(QDate(y, m, d), QDate(1899, 12, 29));
    EXPECT_EQ(h, 6);
    EXPECT_EQ(QDateTimeToDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
}

TEST(TDateTime, QDateTimeRoundTripKeepsMilliseconds)
{
    const QDateTime samples[] = {
        QDateTime(QDate(2024, 3, 1), QTime(14, 5, 9, 7)),
        QDateTime(QDate(2024, 3, 1), QTime(0, 0, 0, 0)),
        QDateTime(QDate(2024, 3, 1), QTime(23, 59, 59, 999)),
        QDateTime(QDate(1899, 12, 30), QTime(0, 0, 0, 1)),
        QDateTime(QDate(1850, 6, 15), QTime(18, 30, 0, 500)),
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)),
        QDateTime(QDate(1, 1, 1), QTime(12, 0)),
    };
    for (const QDateTime &dt : samples) {
        const TDateTime v = QDateTimeToDateTime(dt);
        EXPECT_EQ(DateTimeToQDateTime(v), dt) << dt.toString(Qt::ISODateWithMs).toStdString();
    }
    // A fraction a hair below midnight is the next day.
    EXPECT_EQ(DateTimeToQDateTime(1.0 - 1e-11), QDateTime(QDate(1899, 12, 31), QTime(0, 0)));
    EXPECT_EQ(QDateTimeToDateTime(QDateTime()), 0.0);
}

TEST(TDateTime, UnixSecondsAsUtc)
{
    EXPECT_EQ(UnixToDateTime(0), UnixDateDelta);
    const TDateTime v = UnixToDateTime(1709301909);
    EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd hh:nn:ss"_s, v), u"2024-03-01 14:05:09"_s);
    EXPECT_EQ(DateTimeToUnix(v), 1709301909);
    EXPECT_EQ(DateTimeToUnix(UnixToDateTime(-86401)), -86401);
    EXPECT_EQ(DateTimeToQDateTime(v, Qt::UTC).toSecsSinceEpoch(), 1709301909);
}

TEST(FormatDateTime, MaskLetters)
{
    const TDateTime t = QDateTimeToDateTime(QDateTime(QDate(2024, 3, 1), QTime(14, 5, 9, 7)));
    const TDateTime morning = QDateTimeToDateTime(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    const TDateTime midnight = QDateTimeToDateTime(QDateTime(QDate(2024, 3, 1), QTime(0, 30)));
    const struct
    {
        const char *mask;
        TDateTime value;
        const char *expected;
    } cases[] = {
        {"dd.mm.yyyy hh:nn:ss", t, "01.03.2024 14:05:09"},
        {"dd.mm.YYYY hh:nn:ss", t, "01.03.2024 14:05:09"},
        {"yyyy-mm-dd'T'hh:nn:ss:zzz", t, "2024-03-01T14:05:09:007"},
        {"yyyy_mm_dd_hh_mm", t, "2024_03_01_14_05"},
        {"dd.mm.yyyy hh:mm", t, "01.03.2024 14:05"},
        {"dd.mm.yyyyy hh:mm", t, "01.03.2024 14:05"},
        {"ddd, dd.mm.yyyy", t, "Fr, 01.03.2024"},
        {"dddd", t, "Freitag"},
        {"mmm mmmm", t, "Mär März"},
        {"d.m.yy", t, "1.3.24"},
        {"h:nn am/pm", t, "2:05 pm"},
        {"hh:nn AM/PM", morning, "09:00 AM"},
        {"h a/p", t, "2 p"},
        {"h:nn am/pm", midnight, "12:30 am"},
        {"c", t, "01.03.2024 14:05:09"},
        {"c", EncodeDate(2024, 3, 1), "01.03.2024"},
        {"", t, "01.03.2024 14:05:09"},
        {"ddddd", t, "01.03.2024"},
        {"dddddd", t, "Freitag, 1. März 2024"},
        {"t", t, "14:05"},
        {"tt", t, "14:05:09"},
        {"dd/mm/yyyy", t, "01.03.2024"},
        {"z|zzz", t, "7|007"},
        {"\"Datum:\" dd", t, "Datum: 01"},
        {"'hh' hh", t, "hh 14"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.mask), c.value), QString::fromUtf8(c.expected)) << c.mask;
    EXPECT_EQ(FormatDateTime(u"dd.mm.yyyy"_s, QDateTime(QDate(2026, 12, 15), QTime(11, 32, 42))), u"15.12.2026"_s);
}

TEST(StrToDate, GermanOrder)
{
    const int year = QDate::currentDate().year();
    const struct
    {
        const char *text;
        bool ok;
        QDate date;
    } cases[] = {
        {"01.03.2024", true, QDate(2024, 3, 1)},
        {"1.3.2024", true, QDate(2024, 3, 1)},
        {" 1.3.24 ", true, QDate(2024, 3, 1)},
        {"1.3.", true, QDate(year, 3, 1)},
        {"1.3", true, QDate(year, 3, 1)},
        {"31.12.99", true, QDate(1999, 12, 31)},
        {"31.02.2024", false, {}},
        {"2024-03-01", false, {}},
        {"1.3.2024x", false, {}},
        {"", false, {}},
        {"1..2024", false, {}},
        {"1.3.12345", false, {}},
    };
    for (const auto &c : cases) {
        TDateTime v = -5;
        EXPECT_EQ(TryStrToDate(QString::fromUtf8(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(DateTimeToQDateTime(v).date(), c.date) << c.text;
        }
    }
    TDateTime v = 0;
    ASSERT_TRUE(TryStrToDateTime(u"01.03.2024 14:05:09"_s, v));
    EXPECT_EQ(DateTimeToQDateTime(v), QDateTime(QDate(2024, 3, 1), QTime(14, 5, 9)));
    ASSERT_TRUE(TryStrToDateTime(u"14:05"_s, v));
    EXPECT_EQ(FormatDateTime(u"hh:nn:ss"_s, v), u"14:05:00"_s);
    EXPECT_FALSE(TryStrToDateTime(u"01.03.2024 25:00"_s, v));
    EXPECT_THROW(StrToDate(u"x"_s), EConvertError);
}

// ---- Windows-1252 ------------------------------------------------------------------------------

TEST(Cp1252, EveryByteSurvivesARoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const QString text = Cp1252Decode(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(Cp1252Encode(text), all);
}

TEST(Cp1252, Mapping)
{
    EXPECT_EQ(Cp1252Decode(QByteArray("\x80")), u"€"_s);
    EXPECT_EQ(Cp1252Decode(QByteArray("\x9F")), u"Ÿ"_s);
    EXPECT_EQ(Cp1252Decode(QByteArray("\x84\x93\x96")), u"„“–"_s);
    EXPECT_EQ(Cp1252Decode(QByteArray("\x81")), QString(QChar(0x81)));
    EXPECT_EQ(Cp1252Encode(u"12,50 €"_s), QByteArray("12,50 \x80"));
    EXPECT_EQ(Cp1252Encode(u"Grüße ÄÖÜ"_s), QByteArray("Gr\xFC\xDF"
                                                       "e \xC4\xD6\xDC"));
    EXPECT_EQ(Cp1252Encode(u"Ω€"_s), QByteArray("?\x80"));
    EXPECT_EQ(Cp1252Encode(u"a😀b"_s), QByteArray("a?b")); // one "?" per character, not per UTF-16 unit
    EXPECT_EQ(Cp1252Encode(QString(QChar(0xD800))), QByteArray("?"));
    EXPECT_EQ(Cp1252Byte(0x20AC), 0x80);
    EXPECT_EQ(Cp1252Byte(0x0100), -1);
}
