/*
 * Writes the rows of an open dataset to a delimited text file or an .xls workbook. For text,
 * ExportDatasetToCSV opens, locks and, unless appending, empties the file, then hands it to
 * WriteDatasetCSV, which builds each record as Unicode, encodes it to Windows-1252 and on request
 * maps those bytes to code page 850. The stream's position decides between header, line break and
 * plain start, so it must be set before the rows are written. ExportDatasetToXLS fills a workbook
 * object cell by cell and writes it at the end. Both walk the dataset from First to Eof.
 */
#include "office/export/kivo_exportfunctions.h"

#include "platform/db/dataset.h"
#include "platform/rtl/cp1252.h"
#include "platform/rtl/floatformat.h"
#include "platform/xls/xlsfile.h"

#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <sys/file.h>
#include <unistd.h>

namespace kivo {

namespace {

using db::FieldType;

// Picks the branch in WriteDatasetCSV: a type listed here is written bare by numericValue, any
// other goes through textValue with its quoting. The switch in ExportDatasetToXLS names the same
// types, so both must change together.
bool isNumeric(FieldType t)
{
    return t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::LargeInt || t == FieldType::Float;
}

// Windows-1252 to the OEM code page (850) byte for byte; a character 850 lacks becomes "?".
const std::array<char, 256> &oemTable()
{
    static const std::array<char, 256> table = [] {
        std::array<char, 256> t{};
        for (int i = 0; i < 128; ++i)
            t[size_t(i)] = char(i);
        iconv_t cd = iconv_open("CP850", "UTF-8");
        for (int i = 128; i < 256; ++i) {
            t[size_t(i)] = '?';
            if (cd == iconv_t(-1))
                continue;
            QByteArray in = rtl::Cp1252Decode(QByteArray(1, char(i))).toUtf8();
            char out[8];
            char *ip = in.data(), *op = out;
            size_t il = size_t(in.size()), ol = sizeof out;
            // The "?" stands unless iconv yields exactly one byte: "ä" (0xE4) becomes 0x84, while
            // "€" (0x80) is not in 850. If the converter could not be opened, every byte from 128
            // up stays "?".
            if (iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && op - out == 1)
                t[size_t(i)] = out[0];
            // Puts the converter back into its initial state, so a failed character cannot affect
            // the next one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
        if (cd != iconv_t(-1))
            iconv_close(cd);
        return t;
    }();
    return table;
}

// Expects Windows-1252 bytes, so it has to run after Cp1252Encode. The length is kept and ASCII,
// CR LF included, stays as it is.
void toOem(QByteArray &b)
{
    const auto &t = oemTable();
    for (char &c : b)
        c = t[uchar(c)];
}

// A text that a spreadsheet would take for a formula ("=…", "+…", "-…", "@…") and that is no number.
bool looksLikeFormula(const QString &s)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)([eE][+-]?\\d+)?$"));
    if (s.size() < 2)
        return false;
    const QChar c = s.at(0);
    if (c != u'=' && c != u'+' && c != u'-' && c != u'@')
        return false;
    // "-12,5" and "+3e4" are numbers and pass; "-A1" and "=5" are not and count as formulas.
    return !number.match(s).hasMatch();
}

QString textValue(const db::Field &f, bool Quote)
{
    QString s = f.AsString();
    // A line break inside the text would split the record: "a\r\nb" becomes "a b".
    s.remove(u'\r');
    s.replace(u'\n', u' ');
    s = DoubleSingleQuotes(s);
    // Comes after the doubling, so the added apostrophe stays single, and before the quoting, so
    // it ends up inside the quotes: -A1 gives "'-A1".
    if (looksLikeFormula(s))
        s.prepend(u'\'');
    if (Quote) {
        s.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        s = u'"' + s + u'"';
    }
    return s;
}

QString numericValue(const db::Field &f)
{
    if (f.DataType() == FieldType::Float)
        return rtl::FloatToStr(f.AsFloat());
    return QString::number(f.AsLargeInt());
}

// A short write counts as a failure too, not only a negative result.
void writeAll(QIODevice &Stream, const QByteArray &b)
{
    if (!b.isEmpty() && Stream.write(b) != b.size())
        throw ExportError(QStringLiteral("Die Exportdatei konnte nicht geschrieben werden: ") + Stream.errorString());
}

QString openFailure(const QString &FileName, int err)
{
    const QString why = err == EWOULDBLOCK
                            ? QStringLiteral("Die Datei wird von einem anderen Programm verwendet.")
                            : QString::fromLocal8Bit(std::strerror(err));
    return QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden. %2").arg(FileName, why);
}

} // namespace

QString DoubleSingleQuotes(const QString &Text)
{
    if (!Text.contains(u'\''))
        return Text;
    QString s = Text;
    return s.replace(QStringLiteral("'"), QStringLiteral("''"));
}

void WriteDatasetCSV(QIODevice &Stream, db::DataSet &Dataset, const QString &Separator, bool Header, bool Quote,
                     bool Oem)
{
    QByteArray line;
    const int count = Dataset.FieldCount();
    if (count > 0 && Stream.pos() == 0 && Header) {
        line = rtl::Cp1252Encode(Dataset.FieldNames().join(Separator));
        if (Oem)
            toOem(line);
        writeAll(Stream, line);
    }
    QString text;
    for (Dataset.First(); !Dataset.Eof(); Dataset.Next()) {
        text.clear();
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                text += Separator;
            const db::Field &f = Dataset.Fields(i);
            // Null leaves the place between the separators bare even with Quote, whereas an empty
            // text is then written as "".
            if (f.IsNull())
                continue;
            text += isNumeric(f.DataType()) ? numericValue(f) : textValue(f, Quote);
        }
        // The line break goes in front of a row, never behind it, so the file ends without one and
        // rows appended later supply their own.
        if (Header || Stream.pos() > 0)
            line = "\r\n" + rtl::Cp1252Encode(text);
        else
            line = line + rtl::Cp1252Encode(text); // the first line of a new file without header
        if (Oem)
            toOem(line);
        writeAll(Stream, line);
        line.clear();
    }
}

void ExportDatasetToCSV(const QString &FileName, db::DataSet &Dataset, const QString &Separator, bool Append,
                        bool Header, bool Quote, bool Oem, IKIVOMessageDialog *Dialog,
                        std::chrono::milliseconds RetryWait)
{
    // The file is made or emptied only once it is ours: emptying before the lock would clear what another writer
    // is still writing.
    const QByteArray path = QFile::encodeName(FileName);
    int fd = -1;
    int failures = 0;
    for (;;) {
        // O_CLOEXEC keeps a started child program from inheriting the descriptor and with it the
        // lock.
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        int err = fd < 0 ? errno : 0;
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Saved before close, which may overwrite errno; the message below needs the original
            // cause.
            err = errno;
            ::close(fd);
            fd = -1;
        }
        if (fd >= 0 && !Append && ::ftruncate(fd, 0) != 0) {
            err = errno;
            ::close(fd);
            fd = -1;
        }
        if (fd >= 0)
            break;
        ++failures;
        QThread::msleep(qulonglong(RetryWait.count()));
        // Any failure is retried, not just a held lock. The eleventh in a row brings up the
        // question, after about 5.5 s at the default 500 ms; "yes" starts the count afresh.
        if (failures > 10) {
            const QString text = QStringLiteral("Fehler: ") + openFailure(FileName, err) +
                                 QStringLiteral("\r\n\r\nWollen Sie es erneut versuchen ?");
            if (ShowMessageDialog(Dialog, peError, text, pdYesNo) != prBtnOk)
                return;
            failures = 0;
        }
    }
    QFile file;
    // From here the QFile owns the descriptor, so an exception further down also closes it and
    // frees the lock.
    if (!file.open(fd, Append ? QIODevice::ReadWrite : QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw ExportError(openFailure(FileName, EIO));
    }
    // Appending to an empty file leaves the position at 0, so the header is still written; in a
    // filled file the rows follow without one.
    if (Append && !file.seek(file.size()))
        throw ExportError(openFailure(FileName, EIO));
    WriteDatasetCSV(file, Dataset, Separator, Header, Quote, Oem);
    // QFile buffers its writes, so a full disk may show up only here; close itself returns no
    // result.
    if (!file.flush())
        throw ExportError(QStringLiteral("Die Exportdatei konnte nicht geschrieben werden: ") + file.errorString());
    file.close(); // closing the descriptor gives the lock back
}

int ExportDatasetToXLS(const QString &FileName, db::DataSet &Dataset, bool Header)
{
    xls::TXLSfile xls;
    // Row 1 is reserved for the header even when none is wanted; data starts in row 2 either way.
    int row = 1;
    const int count = Dataset.FieldCount();
    if (Header)
        for (int i = 0; i < count; ++i)
            xls.AddStrCell(i + 1, 1, Dataset.Fields(i).FieldName());
    int left = 0;
    for (Dataset.First(); !Dataset.Eof(); Dataset.Next()) {
        // The loop runs on only to count. 65,540 records fill rows 2 to 65,534 with 65,533 of them
        // and leave 7.
        if (row >= kXlsLastRow) {
            ++left;
            continue;
        }
        ++row;
        for (int i = 0; i < count; ++i) {
            const db::Field &f = Dataset.Fields(i);
            switch (f.DataType()) {
            case FieldType::SmallInt:
            case FieldType::Integer:
            case FieldType::LargeInt:
                // The cell holds a double, so integers are exact up to 2^53 and rounded beyond
                // that.
                xls.AddDoubleCell(i + 1, row, double(f.AsLargeInt()));
                break;
            case FieldType::Float:
                xls.AddDoubleCell(i + 1, row, f.AsFloat());
                break;
            default:
                // as the text would read in the Windows code page: what it cannot hold becomes "?"
                xls.AddStrCell(i + 1, row, f.IsNull() ? QString() : rtl::Cp1252Decode(rtl::Cp1252Encode(f.AsString())));
            }
        }
    }
    xls.SetFileName(FileName);
    xls.Write();
    return left;
}

} // namespace kivo
