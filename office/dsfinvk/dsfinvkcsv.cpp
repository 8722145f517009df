#include "office/dsfinvk/dsfinvkcsv.h"

#include "office/dsfinvk/dsfinvkerrors.h"

#include <QDir>

#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace kivo::office::dsfinvk {

namespace {
constexpr qsizetype kFlushSize = 256 * 1024;
}

void appendNumber(QByteArray &out, double value, int decimals)
{
    // The value's 15 significant decimal digits are rounded to `decimals` places, half away from zero, so that
    // 2,675 (stored as 2,67499999...) gives 2,68 as the till shows it everywhere else.
    char sci[40];
    const double a = std::fabs(value);
    int exp10 = 0;
    char digits[32];
    int nd = 0;
    if (std::isfinite(a) && a != 0.0) {
        auto r = std::to_chars(sci, sci + sizeof sci, a, std::chars_format::scientific, 14);
        *r.ptr = '\0';
        // "d.dddddddddddddde+XX"
        digits[nd++] = sci[0];
        const char *p = sci + 2;
        while (*p != 'e')
            digits[nd++] = *p++;
        exp10 = std::atoi(p + 1);
    }
    // digits[0..nd) stand for 0.d1d2... * 10^(exp10+1); keep the digits down to 10^-decimals.
    const int keep = nd == 0 ? 0 : exp10 + 1 + decimals;
    char num[64];
    int nn = 0;
    if (keep > 0) {
        const int take = keep < nd ? keep : nd;
        for (int i = 0; i < take; ++i)
            num[nn++] = digits[i];
        for (int i = take; i < keep; ++i)
            num[nn++] = '0';
        if (keep < nd && digits[keep] >= '5') {
            int i = nn - 1;
            while (i >= 0 && num[i] == '9')
                num[i--] = '0';
            if (i >= 0) {
                ++num[i];
            } else {
                std::memmove(num + 1, num, size_t(nn));
                num[0] = '1';
                ++nn;
            }
        }
    } else if (keep == 0 && nd > 0 && digits[0] >= '5') {
        num[nn++] = '1';
    }
    // num[0..nn) is the rounded value in units of 10^-decimals; pad to at least decimals+1 digits.
    bool zero = true;
    for (int i = 0; i < nn; ++i)
        if (num[i] != '0')
            zero = false;
    if (!zero && value < 0)
        out += '-';
    if (nn < decimals + 1) {
        const int pad = decimals + 1 - nn;
        std::memmove(num + pad, num, size_t(nn));
        std::memset(num, '0', size_t(pad));
        nn += pad;
    }
    out.append(num, nn - decimals);
    if (decimals > 0) {
        out += ',';
        out.append(num + nn - decimals, decimals);
    }
}

QByteArray formatNumber(double value, int decimals)
{
    QByteArray s;
    appendNumber(s, value, decimals);
    return s;
}

QByteArray formatUnixUtc(qint64 seconds)
{
    // Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
    qint64 days = seconds / 86400;
    qint64 rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const qint64 z = days + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    const qint64 y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04lld-%02d-%02dT%02d:%02d:%02d", static_cast<long long>(y), m, d, int(rest / 3600),
                  int(rest / 60 % 60), int(rest % 60));
    return QByteArray(buf);
}

CsvFile::CsvFile(const QString &folder, const Table &t) : m_table(t), m_fileName(QString::fromLatin1(t.file))
{
    m_file = std::make_unique<QSaveFile>(QDir(folder).filePath(m_fileName));
    if (!m_file->open(QIODevice::WriteOnly))
        fail();
    m_buf.reserve(kFlushSize + 4096);
    m_buf += headerLine(t);
    m_buf += "\r\n";
}

CsvFile::~CsvFile()
{
    if (m_file && m_file->isOpen())
        m_file->cancelWriting(); // an unfinished file never takes the name
}

QByteArray CsvFile::keyFields(const QString &kasse, const QString &datum, qint64 nr)
{
    QByteArray k;
    auto quote = [&k](const QString &s) {
        k += '"';
        k += s.toUtf8().replace('"', "\"\"");
        k += '"';
    };
    quote(kasse);
    k += ';';
    quote(datum);
    k += ';';
    k += QByteArray::number(nr);
    return k;
}

const Column &CsvFile::next(ColumnType expected, bool anyType)
{
    if (m_field >= int(m_table.columns.size()))
        throw std::logic_error(std::string(m_table.file) + ": more fields than columns");
    const Column &c = m_table.columns[size_t(m_field)];
    if (!anyType && c.type != expected)
        throw std::logic_error(std::string(m_table.file) + ": wrong value type for " + c.name);
    if (m_field > 0)
        m_buf += ';';
    ++m_field;
    return c;
}

CsvFile &CsvFile::Key(const QByteArray &keyFields)
{
    if (m_field != 0)
        throw std::logic_error(std::string(m_table.file) + ": key columns not at the start");
    m_buf += keyFields;
    m_field = 3;
    return *this;
}

CsvFile &CsvFile::Text(const QByteArray &utf8)
{
    next(ColumnType::AlphaNumeric);
    m_buf += '"';
    if (utf8.contains('"'))
        m_buf += QByteArray(utf8).replace('"', "\"\"");
    else
        m_buf += utf8;
    m_buf += '"';
    return *this;
}

CsvFile &CsvFile::Text(const QString &v)
{
    return Text(v.toUtf8());
}

CsvFile &CsvFile::Int(qint64 v)
{
    next(ColumnType::Integer);
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    m_buf.append(buf, r.ptr - buf);
    return *this;
}

CsvFile &CsvFile::Num(double v)
{
    const Column &c = next(ColumnType::Decimal);
    appendNumber(m_buf, v, c.size);
    return *this;
}

CsvFile &CsvFile::Empty()
{
    next(ColumnType::AlphaNumeric, true);
    return *this;
}

CsvFile &CsvFile::Raw(const QByteArray &v)
{
    const Column &c = next(ColumnType::Integer, true);
    // index.xml declares these columns Numeric: nothing but a whole number or nothing at all, and nothing at all in
    // a column with decimals (which Num writes)
    if (c.type == ColumnType::AlphaNumeric)
        throw std::logic_error(std::string(m_table.file) + ": an unquoted value for the text " + c.name);
    if (c.type == ColumnType::Decimal && !v.isEmpty())
        throw std::logic_error(std::string(m_table.file) + ": a number without its decimals for " + c.name);
    for (qsizetype i = 0; i < v.size(); ++i)
        if (!(v[i] >= '0' && v[i] <= '9') && !(i == 0 && v[i] == '-' && v.size() > 1))
            throw std::logic_error(std::string(m_table.file) + ": not a whole number for " + c.name);
    m_buf += v;
    return *this;
}

void CsvFile::EndLine()
{
    if (m_field != int(m_table.columns.size()))
        throw std::logic_error(std::string(m_table.file) + ": line with too few fields");
    m_buf += "\r\n";
    m_field = 0;
    ++m_lines;
    flushIfFull();
}

void CsvFile::flushIfFull()
{
    if (m_buf.size() < kFlushSize)
        return;
    if (m_file->write(m_buf) != m_buf.size())
        fail();
    m_buf.clear();
}

void CsvFile::Commit()
{
    if (m_field != 0)
        throw std::logic_error(std::string(m_table.file) + ": unfinished line");
    if (m_file->write(m_buf) != m_buf.size())
        fail();
    m_buf.clear();
    if (!m_file->commit())
        fail();
}

void CsvFile::fail()
{
    if (m_file && m_file->isOpen())
        m_file->cancelWriting();
    throw ESchreibfehler(m_fileName);
}

} // namespace kivo::office::dsfinvk
