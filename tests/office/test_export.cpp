// The dataset export: CSV files against golden files (byte for byte, Windows-1252), the retry on a file another
// writer holds, and .xls workbooks read back by independent readers (xlrd for the workbook, olefile for the
// compound file around it).
//
// KIVO_UPDATE_GOLDEN=1 writes the produced bytes into the golden files instead of comparing (look at them first).
#include "office/export/kivo_exportfunctions.h"

#include "platform/db/memtable.h"
#include "platform/xls/xlsfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <sys/file.h>

#include <gtest/gtest.h>

using namespace kivo;
using db::FieldType;
using db::MemTable;

namespace {

// Checks the CSV and XLS exports by their finished files. For CSV, each CsvCase fills a MemTable
// through fill(), exports it and compares the bytes with the golden file of the same name; the
// locked-file tests hold a lock on the target and answer the retry question through
// ScriptedDialog. For XLS, readBack() hands the workbook to a Python script and returns its
// findings as JSON, which cell() and the txt() and num() helpers compare cell by cell. The last
// tests drive the workbook writer directly, at its limits.
const QString GoldenDir = QStringLiteral(KIVO_SOURCE_DIR "/tests/office/csvexport");
const QString XlsReader = QStringLiteral(KIVO_SOURCE_DIR "/tests/office/xlsread.py");

// A file that cannot be opened reads as empty, so a missing golden file shows up as a difference
// unless the export is empty too.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT leaves this helper but not the test that called it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

struct Col
{
    const char *name;
    FieldType type;
};

// A value of a table row; a null QVariant is a null value.
struct V
{
    QVariant v;
    // Needed for string literals: without it a const char pointer would convert to bool and the
    // cell would hold true.
    V(const char *s) : v(QString::fromUtf8(s)) {}
    V(const QString &s) : v(s) {}
    V(int i) : v(i) {}
    V(qint64 i) : v(i) {}
    V(double d) : v(d) {}
    V(bool b) : v(b) {}
    V(const QDate &d) : v(d) {}
    V(const QDateTime &d) : v(d) {}
    V(const QVariant &x) : v(x) {}
};
using Rows = QList<QList<V>>;

// A table of the given columns and rows.
void fill(MemTable &t, const QList<Col> &cols, const Rows &rows)
{
    // Strings get a size of 100, which the texts in these tables must fit; the other types take 0.
    for (const Col &c : cols)
        t.AddFieldDef(QString::fromLatin1(c.name), c.type, c.type == FieldType::String ? 100 : 0);
    t.CreateDataSet();
    for (const QList<V> &r : rows) {
        t.Append();
        // Null values are skipped, so their fields stay unset in the new record. A row shorter
        // than the column list leaves the remaining fields null as well.
        for (int i = 0; i < r.size(); ++i)
            if (!r.at(i).v.isNull())
                t.Fields(i).SetValue(r.at(i).v);
        t.Post();
    }
}

struct CsvCase
{
    // Names both the golden file and the test, so it must be unique and consist of letters, digits
    // and underscores.
    const char *name;
    QList<Col> cols;
    Rows rows;
    // The cases set these by position, so changing the order changes their meaning without a
    // compiler error.
    bool header = true, quote = false, append = false, oem = false;
    // A null pointer means that no file exists, while "" creates an empty one; the two start the
    // export differently.
    const char *before = nullptr; // the file's content before the export (none: no file)
};

QDateTime at(int y, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, mi, s));
}

QList<CsvCase> csvCases()
{
    const QList<Col> ab = {{"A", FieldType::String}, {"B", FieldType::String}};
    // Some values are picked to expose a lossy path. 9007199254740993 is 2^53 + 1, which a double
    // cannot hold, so a detour through floating point would change its last digit. The dates
    // include a time at midnight beside one at 09:05:07, and the append case starts from a file
    // whose last line has no line break.
    return {
        {"header_only", ab, {}, true},
        {"two_rows_no_header", ab, {{"a", "b"}, {"c", "d"}}, false},
        {"append_no_second_header", ab, {{"c", "d"}, {"e", "f"}}, true, false, true, false, "A;B\r\na;b"},
        {"append_to_empty_without_header", ab, {{"c", "d"}}, false, false, true, false, ""},
        {"replaces_older_content", ab, {{"x", "y"}}, true, false, false, false, "old content that is longer"},
        {"quotes", ab, {{QStringLiteral("It's \"so\" good"), QStringLiteral("plain")}}, true, true},
        {"memo_breaks", {{"MEMO", FieldType::Memo}, {"N", FieldType::Integer}}, {{QStringLiteral("x\r\ny\nz"), 1}}, true, true},
        {"nulls",
         {{"D", FieldType::DateTime}, {"I", FieldType::Integer}, {"S", FieldType::String}, {"F", FieldType::Float}},
         {{QVariant(), QVariant(), QVariant(), QVariant()}, {QVariant(), 5, QString(), 0.0}}, true, true},
        {"code_page",
         {{"TEXT", FieldType::String}},
         {{QStringLiteral("5 € für Straße")}, {QStringLiteral("Łódź Ωmega 漢")}, {QStringLiteral("«Grüße»")}}, true, true},
        {"numbers",
         {{"I", FieldType::Integer}, {"L", FieldType::LargeInt}, {"S", FieldType::SmallInt}, {"F", FieldType::Float}},
         {{-7, qint64(9007199254740993LL), 3, 1.5}, {0, qint64(-1), -2, -2.25}, {1, qint64(0), 0, 0.1 + 0.2},
          {2, qint64(1), 1, 1e20}, {3, qint64(2), 2, 19.0}},
         true, true},
        {"dates",
         {{"DT", FieldType::DateTime}, {"D", FieldType::Date}, {"B", FieldType::Boolean}},
         {{at(2026, 12, 27, 9, 5, 7), QDate(2026, 1, 2), true}, {at(2026, 12, 27), QDate(2027, 2, 3), false}}, true, false},
        {"formula_guard",
         {{"T", FieldType::String}},
         {{"=SUM(A1:A9)"}, {"+49 30 1234"}, {"-5"}, {"-1,50"}, {"-"}, {"@home"}, {"-x"}, {"a=b"}, {"=1"}}, true, true},
        {"oem", ab, {{QStringLiteral("Äpfel"), QStringLiteral("€ ß é")}}, true, false, false, true},
    };
}

class CsvGolden : public ::testing::TestWithParam<CsvCase>
{
};

TEST_P(CsvGolden, WritesTheGoldenBytes)
{
    const CsvCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("export.csv"));
    // Tests the pointer, not the length, so that an empty string still creates the file.
    if (c.before)
        writeFile(file, QByteArray(c.before));
    MemTable t;
    fill(t, c.cols, c.rows);
    ExportDatasetToCSV(file, t, QStringLiteral(";"), c.append, c.header, c.quote, c.oem, nullptr);
    const QByteArray got = readFile(file);
    const QString golden = GoldenDir + u'/' + QString::fromLatin1(c.name) + QStringLiteral(".csv");
    // Update mode ends as skipped, so a run that compared nothing does not count as passed.
    if (qEnvironmentVariableIntValue("KIVO_UPDATE_GOLDEN") == 1) {
        writeFile(golden, got);
        GTEST_SKIP() << "golden file written";
    }
    // The hex dump shows bytes that are not valid UTF-8, such as a Windows-1252 umlaut, and tells
    // line ends apart.
    EXPECT_EQ(got, readFile(golden)) << "case " << c.name << ": got\n" << got.toHex(' ').constData();
}

INSTANTIATE_TEST_SUITE_P(Cases, CsvGolden, ::testing::ValuesIn(csvCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// Answers the retry question and counts how often it came; a hook may act before it answers.
class ScriptedDialog : public IKIVOMessageDialog
{
public:
    QList<TKIVOPosDialogResult> answers;
    QStringList texts;
    std::function<void()> onShow;
    TKIVOPosDialogErrorTyp typ = peInfo;
    TKIVOPosDialogType buttons = pdOK;
    void SetErrorTyp(TKIVOPosDialogErrorTyp v) override { typ = v; }
    void SetDialogTyp(TKIVOPosDialogType v) override { buttons = v; }
    void Show(const QString &c) override
    {
        texts << c;
        if (onShow)
            onShow();
    }
    TKIVOPosDialogResult BtnResult() const override
    {
        // The n-th question gets the n-th answer. Once the list is used up the answer is Cancel,
        // so an unexpected further question ends the export instead of repeating it forever.
        return texts.size() <= answers.size() ? answers.at(texts.size() - 1) : prBtnCancel;
    }
};

class CsvLockedFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("locked.csv"));
        writeFile(file, "another writer's rows");
        holder.setFileName(file);
        ASSERT_TRUE(holder.open(QIODevice::ReadWrite));
        // A flock lock belongs to the open file, not to the process, so it also blocks the
        // export's own handle within this same test. LOCK_NB makes the call fail at once instead
        // of waiting.
        ASSERT_EQ(::flock(holder.handle(), LOCK_EX | LOCK_NB), 0);
        fill(table, {{"A", FieldType::String}}, {{"mine"}});
    }
    QTemporaryDir dir;
    QString file;
    QFile holder;
    MemTable table;
};

TEST_F(CsvLockedFile, GivingUpLeavesTheOtherWritersFileAsItWas)
{
    ScriptedDialog dialog;
    dialog.answers = {prBtnCancel};
    // The single answer is Cancel, so exactly one question may appear. The short duration replaces
    // the default one to keep the test quick.
    ExportDatasetToCSV(file, table, QStringLiteral(";"), false, true, true, false, &dialog, std::chrono::milliseconds(1));
    ASSERT_EQ(dialog.texts.size(), 1);
    EXPECT_EQ(dialog.typ, peError);
    EXPECT_EQ(dialog.buttons, pdYesNo);
    EXPECT_TRUE(dialog.texts.at(0).startsWith(QStringLiteral("Fehler: Die Datei \"") + file));
    EXPECT_TRUE(dialog.texts.at(0).endsWith(QStringLiteral("\r\n\r\nWollen Sie es erneut versuchen ?")));
    holder.close();
    // The old text must be intact, which shows that the export does not truncate the file before
    // it has the lock.
    EXPECT_EQ(readFile(file), QByteArray("another writer's rows"));
}

TEST_F(CsvLockedFile, YesTriesElevenTimesMoreAndWritesOnceTheFileIsFree)
{
    ScriptedDialog dialog;
    // Two answers for two questions: the lock is released while the second is open, so the round
    // after it succeeds. A third question would be answered with Cancel and fail the count.
    dialog.answers = {prBtnOk, prBtnOk};
    int shown = 0;
    dialog.onShow = [&] {
        if (++shown == 2)
            holder.close(); // the other writer finishes while the second question is open
    };
    ExportDatasetToCSV(file, table, QStringLiteral(";"), false, true, true, false, &dialog, std::chrono::milliseconds(1));
    EXPECT_EQ(dialog.texts.size(), 2);
    // The 9 new bytes replace 21 old ones completely. Quoting applies to the value, not to the
    // header, and no line break follows the last row.
    EXPECT_EQ(readFile(file), QByteArray("A\r\n\"mine\""));
}

TEST(CsvExport, DoubleSingleQuotes)
{
    EXPECT_EQ(DoubleSingleQuotes(QStringLiteral("abc")), QStringLiteral("abc"));
    // Each quote is doubled by itself, including those already in pairs: four quotes become eight.
    EXPECT_EQ(DoubleSingleQuotes(QStringLiteral("'a''b'")), QStringLiteral("''a''''b''"));
}

TEST(CsvExport, AFileThatCannotBeMadeAsksAndGivesUp)
{
    QTemporaryDir dir;
    MemTable t;
    fill(t, {{"A", FieldType::String}}, {{"x"}});
    ScriptedDialog dialog;
    const QString file = dir.filePath(QStringLiteral("no/such/folder/x.csv"));
    // The script has no answers, so the first question is cancelled. The export must not create
    // the missing folders.
    ExportDatasetToCSV(file, t, QStringLiteral(";"), false, true, true, false, &dialog, std::chrono::milliseconds(1));
    ASSERT_EQ(dialog.texts.size(), 1);
    EXPECT_FALSE(QFile::exists(file));
}

// ---- .xls

QJsonObject readBack(const QString &path, const QString &rows = QString())
{
    // Runs the reader script on the workbook and parses the JSON it prints. The optional list of
    // zero-based row numbers names the rows wanted from a large sheet. Output that is not JSON
    // gives an empty object, so the comparisons in the caller fail.
    QProcess p;
    QStringList args{XlsReader, path};
    if (!rows.isEmpty())
        args << QStringLiteral("--rows") << rows;
    p.start(QStringLiteral("/usr/bin/python3"), args);
    // Five minutes instead of Qt's default of 30 seconds, since the large workbooks take the
    // script longer.
    EXPECT_TRUE(p.waitForFinished(300000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// The reader gives each cell as a pair of kind and value, so a number stored as text does not pass
// for a number.
QJsonArray txt(const QString &s)
{
    return QJsonArray{QStringLiteral("text"), s};
}

QJsonArray txt(const char *s)
{
    return txt(QString::fromUtf8(s));
}

QJsonArray num(double v)
{
    return QJsonArray{QStringLiteral("number"), v};
}

// Row and column count from 0, and the rows are looked up by their number as text. A missing row
// or column gives an empty array, which matches no expected cell.
QJsonArray cell(const QJsonObject &book, int row, int col)
{
    return book.value(QStringLiteral("cells")).toObject().value(QString::number(row)).toArray().at(col).toArray();
}

TEST(XlsExport, FieldKindsComeFromTheColumnTypes)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("umsatz.xls"));
    MemTable t;
    fill(t,
         {{"ID", FieldType::LargeInt}, {"BELEG", FieldType::String}, {"BETRAG", FieldType::Float},
          {"DATUM", FieldType::DateTime}, {"MENGE", FieldType::Integer}, {"INFO", FieldType::Memo}},
         {{qint64(12), "000123", -19.99, at(2026, 12, 27, 10, 30), 3, QStringLiteral("5 € Rabatt")},
          {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
          {qint64(-4), "17", 0.5, at(2026, 1, 1), -2, QStringLiteral("Łódź")}});
    // The result is the number of records that did not fit, here none.
    EXPECT_EQ(ExportDatasetToXLS(file, t, true), 0);
    const QJsonObject book = readBack(file);
    EXPECT_EQ(book.value(QStringLiteral("streams")).toArray(), QJsonArray{QStringLiteral("Workbook")});
    EXPECT_EQ(book.value(QStringLiteral("nrows")).toInt(), 4);
    EXPECT_EQ(book.value(QStringLiteral("ncols")).toInt(), 6);
    const QStringList header = QStringLiteral("ID,BELEG,BETRAG,DATUM,MENGE,INFO").split(u',');
    for (int i = 0; i < header.size(); ++i)
        EXPECT_EQ(cell(book, 0, i), txt(header.at(i))) << i;
    // the number-like text stays text; a date is its text; "€" needs the wide form; "Ł" and "ź" are not in the code page
    EXPECT_EQ(cell(book, 1, 0), num(12));
    EXPECT_EQ(cell(book, 1, 1), txt("000123"));
    EXPECT_EQ(cell(book, 1, 2), num(-19.99));
    EXPECT_EQ(cell(book, 1, 3), txt("27.12.2026 10:30:00"));
    EXPECT_EQ(cell(book, 1, 4), num(3));
    EXPECT_EQ(cell(book, 1, 5), txt(QStringLiteral("5 € Rabatt")));
    for (int i = 0; i < 6; ++i) // nulls: numbers 0, texts empty
        EXPECT_EQ(cell(book, 2, i), (i == 0 || i == 2 || i == 4 ? num(0) : txt(QString()))) << i;
    EXPECT_EQ(cell(book, 3, 3), txt("01.01.2026"));
    EXPECT_EQ(cell(book, 3, 5), txt(QStringLiteral("?ód?")));
}

// The first row stays reserved for the header even when none is written, so one record gives two
// rows.
TEST(XlsExport, WithoutHeaderTheRowsStartBelowAnEmptyFirstRow)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("x.xls"));
    MemTable t;
    fill(t, {{"A", FieldType::String}}, {{"a"}});
    ExportDatasetToXLS(file, t, false);
    const QJsonObject book = readBack(file);
    EXPECT_EQ(book.value(QStringLiteral("nrows")).toInt(), 2);
    EXPECT_EQ(cell(book, 0, 0), (QJsonArray{QStringLiteral("empty"), QString()}));
    EXPECT_EQ(cell(book, 1, 0), txt("a"));
}

TEST(XlsExport, RecordsPastTheLastRowAreCountedAndLeftOut)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("many.xls"));
    MemTable t;
    t.AddFieldDef(QStringLiteral("N"), FieldType::Integer);
    t.CreateDataSet();
    for (int i = 1; i <= 70000; ++i) {
        t.Append();
        t.Fields(0).SetAsInteger(i);
        t.Post();
    }
    // The header takes row 0 and records 1 to 65533 take the rows of the same number. The
    // remaining 4467 of the 70000 are left out and returned as the count.
    EXPECT_EQ(ExportDatasetToXLS(file, t, true), 70000 - 65533);
    const QJsonObject book = readBack(file, QStringLiteral("0,1,65533"));
    EXPECT_EQ(book.value(QStringLiteral("nrows")).toInt(), 65534);
    EXPECT_EQ(cell(book, 1, 0), num(1));
    EXPECT_EQ(cell(book, 65533, 0), num(65533));
}

// The writer itself: long and wide texts across the string table's CONTINUE records, and a workbook large enough
// that the compound file needs its DIFAT chain.
TEST(XlsWriter, LongAndWideTextsSurviveTheStringTableSplits)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("texts.xls"));
    xls::TXLSfile x;
    QStringList texts;
    const QString greek = QStringLiteral("Ωμέγα Straße € ");
    for (int i = 0; i < 300; ++i) // many strings so that some start right at a record's end
        texts << (i % 3 == 0 ? greek.repeated(1 + i % 17) : QStringLiteral("Zeile %1 ").arg(i).repeated(1 + i % 29));
    texts << QString(20000, u'x') << greek.repeated(3000) << QString() << QStringLiteral("x").repeated(40000);
    // The writer takes the column first and counts both from 1. Text 1 therefore lands in column
    // 2, row 1, the cell that is overwritten below.
    for (int i = 0; i < texts.size(); ++i)
        x.AddStrCell(1 + i % 3, 1 + i / 3, texts.at(i));
    x.AddDoubleCell(256, 65536, 42.0); // the last cell of the sheet
    x.AddStrCell(2, 1, QStringLiteral("überschrieben")); // a cell given twice keeps the later value
    texts[1] = QStringLiteral("überschrieben");
    // One column past the last, 256, must be refused, and so must row 0, since rows start at 1.
    EXPECT_THROW(x.AddStrCell(257, 1, QStringLiteral("zu weit")), xls::XlsError);
    EXPECT_THROW(x.AddDoubleCell(1, 0, 1), xls::XlsError);
    x.SetFileName(file);
    x.Write();
    QStringList rows;
    // 304 texts, three to a row, fill rows 0 to 101 as the reader counts them. The sheet's last
    // row is added for the number in its corner.
    for (int r = 0; r <= (int(texts.size()) - 1) / 3; ++r)
        rows << QString::number(r);
    rows << QStringLiteral("65535");
    const QJsonObject book = readBack(file, rows.join(u','));
    for (int i = 0; i < texts.size(); ++i) {
        // Longer texts are expected to be cut at the writer's limit, not refused.
        const QString want = texts.at(i).left(xls::kMaxTextLength);
        const QJsonArray got = cell(book, i / 3, i % 3);
        ASSERT_EQ(got.at(0).toString(), QStringLiteral("text")) << i;
        EXPECT_EQ(got.at(1).toString(), want) << "text " << i << " of length " << want.size();
    }
    EXPECT_EQ(book.value(QStringLiteral("ncols")).toInt(), 256);
    EXPECT_EQ(cell(book, 65535, 255), num(42));
}

TEST(XlsWriter, ALargeWorkbookTakesTheDifatChain)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("large.xls"));
    xls::TXLSfile x;
    // The header of a compound file has room for 109 FAT sector addresses, and more than that need
    // the DIFAT chain. These 524272 cells push the file past that mark; with far fewer the test
    // would no longer reach the chain.
    for (int r = 1; r <= 65534; ++r)
        for (int c = 1; c <= 8; ++c)
            x.AddDoubleCell(c, r, r * 10 + c + 0.25);
    x.SetFileName(file);
    x.Write();
    const QJsonObject book = readBack(file, QStringLiteral("0,65533"));
    EXPECT_GT(book.value(QStringLiteral("num_fat_sectors")).toInt(), 109);
    EXPECT_GE(book.value(QStringLiteral("num_difat_sectors")).toInt(), 1);
    EXPECT_EQ(book.value(QStringLiteral("nrows")).toInt(), 65534);
    EXPECT_EQ(cell(book, 0, 0), num(11.25));
    // Row 65534, column 8: 655340 + 8 + 0.25. The quarter is exact in binary, so the values can be
    // compared for equality.
    EXPECT_EQ(cell(book, 65533, 7), num(655348.25));
}

TEST(XlsWriter, AnEmptyWorkbookIsAValidFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("empty.xls"));
    xls::TXLSfile x;
    x.SetFileName(file);
    x.Write();
    const QJsonObject book = readBack(file);
    EXPECT_EQ(book.value(QStringLiteral("nrows")).toInt(), 0);
    EXPECT_EQ(book.value(QStringLiteral("num_difat_sectors")).toInt(), 0);
    // A compound file keeps streams below 4096 bytes in a separate mini stream. At exactly 4096
    // even an empty workbook sits in ordinary sectors.
    EXPECT_EQ(book.value(QStringLiteral("workbook_size")).toInt(), 4096);
}

TEST(XlsWriter, AFileThatCannotBeWrittenThrows)
{
    xls::TXLSfile x;
    x.AddStrCell(1, 1, QStringLiteral("a"));
    x.SetFileName(QStringLiteral("/nonexistent-folder/x.xls"));
    // Adding cells and setting the name touch no file, so the missing folder is noticed in
    // Write().
    EXPECT_THROW(x.Write(), xls::XlsError);
}

} // namespace
