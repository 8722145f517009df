// Helper routines: money rounding, number texts, encoders, escape decoder, version texts,
// known folders and shell open.
#include "ui/tools/kivo_tools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>

using namespace Qt::StringLiterals;

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace kivo::tools;

// ---- rounding ---------------------------------------------------------------------------------

TEST(RoundDecimals, PinnedCases)
{
    const struct
    {
        double value;
        int decimals;
        double expected;
    } cases[] = {
        // ties of decimal amounts whose double lies just below or above the tie
        {1.005, 2, 1.01},
        {-1.005, 2, -1.01},
        {2.675, 2, 2.68},
        {-2.675, 2, -2.68},
        {0.285, 2, 0.29},
        {-0.285, 2, -0.29},
        {-0.125, 2, -0.13},
        {0.125, 2, 0.13},
        {1.115, 2, 1.12},
        {-1.115, 2, -1.12},
        {12.345, 2, 12.35},
        {-12.345, 2, -12.35},
        {2.5, 0, 3},
        {-2.5, 0, -3},
        {0.5, 0, 1},
        {-0.5, 0, -1},
        // the bias: a fraction from about 0.499999999 goes away from zero
        {0.4999999991, 0, 1},
        {0.4999999989, 0, 0},
        {-0.4999999991, 0, -1},
        {-0.4999999989, 0, 0},
        {100.4999999999999, 0, 101},
        {0.004999999991, 2, 0.01},
        {0.004999999989, 2, 0.0},
        // factors
        {1.23455, 4, 1.2346},
        {1.000005, 5, 1.00001},
        {1234.5678, 2, 1234.57},
        {0.0, 2, 0.0},
        {19.99, 2, 19.99},
        {-0.001, 2, 0.0},
        {123456789.125, 2, 123456789.13},
        // negative decimals count as 0
        {2.5, -3, 3},
        {-2.5, -1, -3},
        {1.4, -2, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RoundDecimals(c.value, c.decimals), c.expected) << c.value << " / " << c.decimals;
}

TEST(RoundDecimals, EveryHalfCentGoesAwayFromZero)
{
    // v = k / 1000 with k odd multiple of 5 is a half-cent amount as the till computes it.
    for (int k = -200005; k <= 200005; k += 10) {
        const double v = k / 1000.0;
        const int cents = k > 0 ? (k + 5) / 10 : (k - 5) / 10;
        ASSERT_EQ(RoundDecimals(v, 2), cents / 100.0) << v;
    }
}

TEST(RoundDecimals, WholeCentsStayTheSame)
{
    for (int cents = -100000; cents <= 100000; ++cents) {
        const double v = cents / 100.0;
        ASSERT_EQ(RoundDecimals(v, 2), v) << cents;
    }
}

TEST(RoundAwayFromZero, BiasAndLimits)
{
    EXPECT_EQ(RoundAwayFromZero(2.5), 3);
    EXPECT_EQ(RoundAwayFromZero(-2.5), -3);
    EXPECT_EQ(RoundAwayFromZero(0.0), 0);
    EXPECT_EQ(RoundAwayFromZero(2.4999999991), 3);
    EXPECT_EQ(RoundAwayFromZero(2.4999999989), 2);
    EXPECT_EQ(RoundAwayFromZero(-1.4999999991), -2);
    EXPECT_EQ(RoundAwayFromZero(119.0), 119);
    EXPECT_EQ(RoundAwayFromZero(1191.19), 1191);
    EXPECT_EQ(RoundAwayFromZero(999.6), 1000);
    // 2^53 - 1 plus the bias stays below 2^53 only in extended precision.
    EXPECT_EQ(RoundAwayFromZero(9007199254740991.0), 9007199254740991);
    EXPECT_EQ(RoundAwayFromZero(-9007199254740991.0), -9007199254740991);
    EXPECT_EQ(RoundAwayFromZero(1e300), std::numeric_limits<qint64>::max());
    EXPECT_EQ(RoundAwayFromZero(-1e300), std::numeric_limits<qint64>::min());
    EXPECT_EQ(RoundAwayFromZero(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(RoundToDecimals, NoBias)
{
    EXPECT_EQ(RoundToDecimals(1.005, 2), 1.0L); // 1.005 is stored below the tie
    EXPECT_EQ(RoundToDecimals(2.675, 2), 267.0L / 100.0L);
    EXPECT_EQ(RoundToDecimals(100.4999999999999, 0), 100.0L);
    EXPECT_EQ(RoundToDecimals(2.5, 0), 3.0L);
    EXPECT_EQ(RoundToDecimals(-2.5, 0), -3.0L);
    EXPECT_EQ(RoundToDecimals(1.125, 2), 113.0L / 100.0L); // exact binary tie goes away from zero
    EXPECT_EQ(RoundToDecimals(-1.125, 2), -113.0L / 100.0L);
    EXPECT_EQ(RoundToDecimals(0.4999999991, 0), 0.0L);
    EXPECT_EQ(RoundToDecimals(1250.0, -2), 1300.0L);
}

// ---- number texts --------------------------------------------------------------------------------

TEST(StrToFloatNoThousands, GermanAmounts)
{
    const struct
    {
        const char *text;
        double expected;
    } cases[] = {
        {"  1.234,56 ", 1234.56},
        {"1.234.567,5", 1234567.5},
        {"-12,5", -12.5},
        {"1,5", 1.5},
        {"12", 12},
        {"1.5", 15}, // the point is the thousands separator and is dropped
        {"abc", 0},
        {"", 0},
        {"  ", 0},
        {"12,5 €", 0},
        {"1,2,3", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StrToFloatNoThousands(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(FloatToStrDot, PointInsteadOfComma)
{
    const struct
    {
        double value;
        const char *expected;
    } cases[] = {
        {1.5, "1.5"},       {-0.25, "-0.25"},   {100.0, "100"},     {1e20, "1E20"},
        {0.1 + 0.2, "0.3"}, {1234.5, "1234.5"}, {3.0 * 1.1, "3.3"}, {-0.0, "0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FloatToStrDot(c.value), QString::fromUtf8(c.expected)) << c.value;
}

TEST(NewGuidString, UpperCaseWithoutBraces)
{
    static const QRegularExpression shape(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    const QString a = NewGuidString();
    const QString b = NewGuidString();
    EXPECT_TRUE(shape.match(a).hasMatch()) << a.toStdString();
    EXPECT_TRUE(shape.match(b).hasMatch()) << b.toStdString();
    EXPECT_NE(a, b);
}

// ---- encoders ------------------------------------------------------------------------------------

TEST(Base32, Rfc4648Vectors)
{
    const struct
    {
        const char *in;
        const char *out;
    } cases[] = {
        {"", ""},
        {"f", "MY======"},
        {"fo", "MZXQ===="},
        {"foo", "MZXW6==="},
        {"foob", "MZXW6YQ="},
        {"fooba", "MZXW6YTB"},
        {"foobar", "MZXW6YTBOI======"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BytesToBase32(QByteArray(c.in)), QString::fromUtf8(c.out)) << c.in;
    EXPECT_EQ(BytesToBase32(QByteArray("\xFF\xFF\xFF\xFF\xFF", 5)), u"77777777"_s);
    EXPECT_EQ(Base64ToBase32(u"Zm9vYmFy"_s), u"MZXW6YTBOI======"_s);
    EXPECT_EQ(Base64ToBase32(u"AAAAAAAAAAE="_s), u"AAAAAAAAAAAAC==="_s);
}

TEST(Base64, StandardAndUrlForms)
{
    EXPECT_EQ(Base64EncodeBytes(QByteArray("foobar")), u"Zm9vYmFy"_s);
    EXPECT_EQ(Base64EncodeBytes(QByteArray("\xFB\xFF", 2)), u"+/8="_s);
    EXPECT_EQ(Base64UrlEncodeBytes(QByteArray("\xFB\xFF", 2)), u"-_8"_s);
    EXPECT_EQ(Base64UrlEncodeBytes(QByteArray("f")), u"Zg"_s);
    // The JWS header of an ES256 signature.
    EXPECT_EQ(Base64UrlEncodeString(u"{\"alg\":\"ES256\"}"_s), u"eyJhbGciOiJFUzI1NiJ9"_s);
    EXPECT_FALSE(Base64EncodeBytes(QByteArray(200, 'x')).contains(QLatin1Char('\n')));
    EXPECT_EQ(Base64UrlEncodeString(QString()), QString());
}

TEST(RKSVCodeToOCR, ConvertsCounterChainAndSignature)
{
    const QString counter = u"AAAAAAAAAAE="_s;
    const QString chain = u"AAECAwQFBgc="_s;
    const QString signature = u"yMnKy8zNzs/Q0dLT1NXW19jZ2tvc3d7f4OHi4+Tl5ufo6err7O3u7/Dx8vP09fb3+Pn6+/z9/g=="_s;
    const QString head = u"_R1-AT1_KASSE-1_4711_2016-03-01T08:05:09_12,50_0,00_0,00_0,00_0,00_"_s;
    const QString code = head + counter + u"_3a6f8c1d_"_s + chain + u"_"_s + signature;
    const QString expected =
        head + u"AAAAAAAAAAAAC==="_s + u"_3a6f8c1d_"_s + u"AAAQEAYEAUDAO==="_s + u"_"_s +
        u"ZDE4VS6MZXHM7UGR2LJ5JVOW27MNTWW33TO55X7A4HROHZHF43T6R2PK5PWO33XP6DY7F47U6X3PP6HZ7L57Z7P6"_s;
    EXPECT_EQ(RKSVCodeToOCR(code), expected);
    EXPECT_EQ(RKSVCodeToOCR(u"abc"_s), QString());
    EXPECT_EQ(RKSVCodeToOCR(code.mid(1)), QString());    // no leading "_"
    EXPECT_EQ(RKSVCodeToOCR(code + u"_x"_s), QString()); // fourteen fields
}

TEST(SwapInt64BigEndian, ReversesTheBytes)
{
    qint64 v = 0x0102030405060708LL;
    SwapInt64BigEndian(v);
    EXPECT_EQ(v, 0x0807060504030201LL);
    qint64 counter = 1;
    SwapInt64BigEndian(counter);
    const QByteArray bytes(reinterpret_cast<const char *>(&counter), 8);
    EXPECT_EQ(bytes, QByteArray("\0\0\0\0\0\0\0\1", 8));
}

TEST(DecodeEscapeString, Escapes)
{
    const struct
    {
        const char *in;
        QString out;
    } cases[] = {
        {"\\x1B@", QString(QChar(27)) + u"@"_s},
        {"\\101", u"A"_s},
        {"\\q", u"\\q"_s},
        {"abc\\", u"abc\\"_s},
        {"\\x", u"\\x"_s},
        {"\\xG1", u"\\xG1"_s},
        {"\\\"\\'\\?\\\\", u"\"'?\\"_s},
        {"\\a\\b\\f\\n\\r\\t\\v", u"\a\b\f\n\r\t\v"_s},
        {"\\x1b", QString(QChar(27))},
        {"\\x41B", u"AB"_s},
        {"\\1234", u"S4"_s},
        {"\\400", QString(QChar(256))},
        {"\\777", QString(QChar(511))},
        {"a\\0b", u"a"_s + QChar(0) + u"b"_s},
        {"\\8", u"\\8"_s},
        {"\\X41", u"\\X41"_s},
        {"\\\\x41", u"\\x41"_s},
        {"\\x1B\\x70\\x00\\x19\\xFA", QString(QChar(27)) + u"p"_s + QChar(0) + QChar(0x19) + QChar(0xFA)},
        {"", QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecodeEscapeString(QString::fromUtf8(c.in)), c.out) << c.in;
}

// ---- version and captions ------------------------------------------------------------------------

TEST(AppVersion, TextsAndFlags)
{
    TVersionInfo info;
    info.Valid = true;
    info.Major = 15;
    info.Minor = 2;
    info.Release = 3;
    info.Build = 7;
    EXPECT_EQ(FormatAppVersion(info, true, false), u"15.2.3"_s);
    EXPECT_EQ(FormatAppVersion(info, true, true), u"15.2.3"_s);
    EXPECT_EQ(FormatAppVersion(info, false, true), u"15.2.3 Build 7"_s);
    EXPECT_EQ(FormatAppVersion(info, false, false), u"15.2.3.7"_s);
    info.FileFlags = VersionFlagSpecialBuild | VersionFlagPrivateBuild | VersionFlagDebug;
    EXPECT_EQ(FormatAppVersion(info, false, false), u"15.2.3.7 DEBUG PRIVATE BETA"_s);
    info.FileFlags = VersionFlagPreRelease; // not named by this text
    EXPECT_EQ(FormatAppVersion(info, true, false), u"15.2.3"_s);
    info.Valid = false;
    info.FileFlags = VersionFlagDebug;
    EXPECT_EQ(FormatAppVersion(info, false, true), u"??"_s);

    const TVersionInfo program = GetProgramVersionInfo();
    EXPECT_TRUE(program.Valid);
    EXPECT_TRUE(GetAppVersion(true, false)
                    .startsWith(QStringLiteral("%1.%2.%3").arg(program.Major).arg(program.Minor).arg(program.Release)));
}

TEST(FormCaption, TitleBitsVersionAndText)
{
    const QString expected = u"KIVO-Kasse (64 Bit) "_s + GetAppVersion(false, true) + u" | Benutzer anmelden"_s;
    EXPECT_EQ(FormCaption(u"Benutzer anmelden"_s), expected);

    QWidget form;
    SetFormCaption(&form, u"Benutzer anmelden"_s);
    EXPECT_EQ(form.windowTitle(), expected);

    QWindow window;
    SetFormCaption(&window, u"Erster Start"_s);
    EXPECT_TRUE(window.title().endsWith(u" | Erster Start"_s));

    QObject plain;
    SetFormCaption(&plain, u"x"_s); // no title to set: nothing happens
    SetFormCaption(nullptr, u"x"_s);
    EXPECT_FALSE(plain.property("windowTitle").isValid());
}

// ---- known folders ------------------------------------------------------------------------------

class SpecialFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        for (const char *name : {"KIVO_COMMON_DOCUMENTS", "KIVO_COMMON_APPDATA", "XDG_DATA_HOME"}) {
            m_saved.push_back(
                {name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt});
        }
    }
    void TearDown() override
    {
        for (const auto &[name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    QString path(const char *sub) const { return m_tmp.path() + QLatin1Char('/') + QString::fromUtf8(sub); }

    QTemporaryDir m_tmp;
    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

TEST_F(SpecialFolder, VariablesNameTheSharedFolders)
{
    qputenv("KIVO_COMMON_DOCUMENTS", path("docs").toUtf8());
    qputenv("KIVO_COMMON_APPDATA", (path("appdata") + u"/"_s).toUtf8());
    EXPECT_EQ(GetSpecialFolder(CSIDL_COMMON_DOCUMENTS), path("docs") + u"/"_s);
    EXPECT_EQ(GetSpecialFolder(CSIDL_COMMON_APPDATA), path("appdata") + u"/"_s);
    EXPECT_TRUE(QFileInfo(path("docs")).isDir()); // made when missing
    EXPECT_TRUE(QFileInfo(path("appdata")).isDir());
}

TEST_F(SpecialFolder, WithoutVariablesBelowTheUsersDataFolder)
{
    qunsetenv("KIVO_COMMON_DOCUMENTS");
    qunsetenv("KIVO_COMMON_APPDATA");
    qputenv("XDG_DATA_HOME", path("xdg").toUtf8());
    QDir().mkpath(path("xdg"));
    EXPECT_EQ(GetSpecialFolder(CSIDL_LOCAL_APPDATA), path("xdg") + u"/"_s);

    const QFileInfo systemDocs(u"/var/lib/kivo/documents"_s);
    const QString expectedDocs =
        systemDocs.isDir() && systemDocs.isWritable() ? u"/var/lib/kivo/documents/"_s : path("xdg/kivo/documents/");
    EXPECT_EQ(GetSpecialFolder(CSIDL_COMMON_DOCUMENTS), expectedDocs);
    const QFileInfo systemApp(u"/var/lib/kivo/appdata"_s);
    const QString expectedApp =
        systemApp.isDir() && systemApp.isWritable() ? u"/var/lib/kivo/appdata/"_s : path("xdg/kivo/appdata/");
    EXPECT_EQ(GetSpecialFolder(CSIDL_COMMON_APPDATA), expectedApp);
}

TEST_F(SpecialFolder, FailuresGiveEmptyText)
{
    QFile file(path("plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("KIVO_COMMON_DOCUMENTS", path("plain/below").toUtf8()); // cannot be made below a file
    EXPECT_EQ(GetSpecialFolder(CSIDL_COMMON_DOCUMENTS), QString());
    EXPECT_EQ(GetSpecialFolder(0x0005), QString()); // a folder the program does not know
}

// ---- user and computer -----------------------------------------------------------------------------

TEST(SystemNames, UserAndComputer)
{
    QProcess id;
    id.start(u"id"_s, {u"-un"_s});
    if (id.waitForFinished(10000) && id.exitCode() == 0) {
        EXPECT_EQ(GetWindowsUserName(), QString::fromLocal8Bit(id.readAllStandardOutput()).trimmed());
    } else {
        EXPECT_FALSE(GetWindowsUserName().isEmpty());
    }

    const QString host = QSysInfo::machineHostName();
    const QString name = GetComputerNameStr();
    EXPECT_LE(name.size(), 15);
    EXPECT_FALSE(name.contains(QLatin1Char('.')));
    EXPECT_TRUE(host.startsWith(name));
    if (!host.isEmpty()) {
        EXPECT_FALSE(name.isEmpty());
    }
}

// ---- shell open ------------------------------------------------------------------------------------

class ShellOpen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        SetShellErrorReporter(
            [this](const QString &text, const QString &caption) { m_reports << text + QLatin1Char('|') + caption; });
    }
    void TearDown() override { SetShellErrorReporter(nullptr); }

    QString makeScript()
    {
        const QString script = m_tmp.path() + u"/tool.sh"_s;
        QFile f(script);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$PWD/out.tmp\"\nmv \"$PWD/out.tmp\" \"$PWD/out.txt\"\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return script;
    }
    QStringList waitForOutput()
    {
        QFile out(m_tmp.path() + u"/out.txt"_s);
        QElapsedTimer timer;
        timer.start();
        while (!out.exists() && timer.elapsed() < 10000)
            QThread::msleep(20);
        if (!out.open(QIODevice::ReadOnly))
            return {u"<no output>"_s};
        return QString::fromUtf8(out.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir m_tmp;
    QStringList m_reports;
};

TEST_F(ShellOpen, StartsAProgramWithArgumentsAndNoShell)
{
    const QString script = makeScript();
    ASSERT_TRUE(ShellExecuteOpen(script, u"-b 12,50 \"a b\" $(touch pwned) ;rm"_s, m_tmp.path()));
    EXPECT_EQ(waitForOutput(), (QStringList{u"-b"_s, u"12,50"_s, u"a b"_s, u"$(touch"_s, u"pwned)"_s, u";rm"_s}));
    EXPECT_FALSE(QFileInfo::exists(m_tmp.path() + u"/pwned"_s));
    EXPECT_TRUE(m_reports.isEmpty());
}

TEST_F(ShellOpen, RelativeNameIsFoundInTheFolder)
{
    makeScript();
    ASSERT_TRUE(ShellExecuteOpen(u"tool.sh"_s, u"x"_s, m_tmp.path()));
    EXPECT_EQ(waitForOutput(), QStringList{u"x"_s});
}

TEST_F(ShellOpen, MissingFileIsReported)
{
    EXPECT_FALSE(ShellExecuteOpen(m_tmp.path() + u"/missing.pdf"_s));
    EXPECT_FALSE(ShellExecuteOpen(u"no-such-program-kivo-test"_s));
    EXPECT_FALSE(ShellExecuteOpen(QString()));
    EXPECT_EQ(m_reports, (QStringList{u"Fehler|Problem"_s, u"Fehler|Problem"_s, u"Fehler|Problem"_s}));
}
