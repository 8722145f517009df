// The workbook is written in two layers: the BIFF8 record stream "Workbook" (globals with the shared string
// table, then one worksheet), and the compound file around it (header, stream sectors, one directory sector,
// the allocation table and, for large streams, its DIFAT chain). The record stream is written straight into the
// file; only the string table is built in memory before it.
#include "platform/xls/xlsfile.h"

#include <QBuffer>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace kivo::xls {

namespace {

constexpr int kRecordLimit = 8224; // data bytes of one BIFF8 record
constexpr quint16 kCellXf = 15;    // the first cell format after the 15 style formats
constexpr int kSector = 512;
constexpr int kMiniStreamCutoff = 4096;
constexpr quint32 kFreeSect = 0xFFFFFFFF, kEndOfChain = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD, kDifSect = 0xFFFFFFFC;
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr int kHeaderDifat = 109;
constexpr int kFatPerSector = kSector / 4;

enum : quint16 {
    rtEof = 0x000A,
    rtContinue = 0x003C,
    rtWindow1 = 0x003D,
    rtCodePage = 0x0042,
    rtFont = 0x0031,
    rtBoundSheet = 0x0085,
    rtXf = 0x00E0,
    rtSst = 0x00FC,
    rtLabelSst = 0x00FD,
    rtDimensions = 0x0200,
    rtNumber = 0x0203,
    rtWindow2 = 0x023E,
    rtStyle = 0x0293,
    rtBof = 0x0809,
};

void put16(QByteArray &b, quint16 v)
{
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}
void put32(QByteArray &b, quint32 v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}
void putDouble(QByteArray &b, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    char c[8];
    qToLittleEndian(bits, c);
    b.append(c, 8);
}

void record(QByteArray &out, quint16 type, const QByteArray &data)
{
    put16(out, type);
    put16(out, quint16(data.size()));
    out.append(data);
}

bool isWide(QStringView s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() > 0xFF; });
}

void appendChars(QByteArray &b, QStringView s, bool wide)
{
    for (QChar c : s) {
        if (wide)
            put16(b, c.unicode());
        else
            b.append(char(c.unicode()));
    }
}

QByteArray bof(quint16 kind)
{
    QByteArray d;
    put16(d, 0x0600); // BIFF8
    put16(d, kind);
    put16(d, 0x0DBB); // build
    put16(d, 0x07CC); // year
    put32(d, 0);      // file history
    put32(d, 0x0006); // lowest version that can read the file
    return d;
}

// The shared string table as SST and CONTINUE records: a string's length and flags never split; its characters
// continue in the next record behind a new flags byte.
QByteArray sharedStrings(const QStringList &strings, quint32 total)
{
    QByteArray out;
    QByteArray cur;
    quint16 type = rtSst;
    auto flush = [&] {
        record(out, type, cur);
        cur.clear();
        type = rtContinue;
    };
    put32(cur, total);
    put32(cur, quint32(strings.size()));
    for (const QString &s : strings) {
        const bool wide = isWide(s);
        const int charSize = wide ? 2 : 1;
        const int len = int(s.size());
        if (cur.size() + 3 + (len > 0 ? charSize : 0) > kRecordLimit)
            flush();
        put16(cur, quint16(len));
        cur.append(char(wide ? 1 : 0));
        int pos = 0;
        while (pos < len) {
            int room = (kRecordLimit - int(cur.size())) / charSize;
            if (room == 0) {
                flush();
                cur.append(char(wide ? 1 : 0));
                room = (kRecordLimit - 1) / charSize;
            }
            const int n = std::min(room, len - pos);
            appendChars(cur, QStringView(s).mid(pos, n), wide);
            pos += n;
        }
    }
    flush();
    return out;
}

// Writes through a buffer so that the many small cell records do not each reach the device.
class Out
{
public:
    explicit Out(QIODevice &dev) : m_dev(dev) { m_buf.reserve(1 << 16); }
    void write(const QByteArray &b)
    {
        m_buf.append(b);
        if (m_buf.size() >= (1 << 16))
            drain();
    }
    void zeros(qint64 n)
    {
        if (n > 0)
            write(QByteArray(n, '\0'));
    }
    void drain()
    {
        if (!m_buf.isEmpty() && m_dev.write(m_buf) != m_buf.size())
            throw XlsError(QStringLiteral("Die Datei konnte nicht geschrieben werden: ") + m_dev.errorString());
        m_buf.clear();
    }

private:
    QIODevice &m_dev;
    QByteArray m_buf;
};

} // namespace

void TXLSfile::add(int Column, int Row, Cell c)
{
    if (Column < 1 || Column > kMaxColumns || Row < 1 || Row > kMaxRows)
        throw XlsError(QStringLiteral("Die Zelle (Spalte %1, Zeile %2) liegt außerhalb des Tabellenblatts.")
                           .arg(Column)
                           .arg(Row));
    c.column = quint16(Column - 1);
    c.row = quint32(Row - 1);
    if (!m_cells.empty()) {
        const Cell &last = m_cells.back();
        if (c.row < last.row || (c.row == last.row && c.column <= last.column))
            m_sorted = false;
    }
    m_cells.push_back(c);
}

void TXLSfile::AddStrCell(int Column, int Row, const QString &Text)
{
    const QString t = Text.size() > kMaxTextLength ? Text.left(kMaxTextLength) : Text;
    auto it = m_stringIndex.constFind(t);
    quint32 index;
    if (it != m_stringIndex.cend()) {
        index = *it;
    } else {
        index = quint32(m_strings.size());
        m_strings.append(t);
        m_stringIndex.insert(t, index);
    }
    add(Column, Row, Cell{0, 0, true, index, 0.0});
}

void TXLSfile::AddDoubleCell(int Column, int Row, double Value)
{
    add(Column, Row, Cell{0, 0, false, 0, Value});
}

void TXLSfile::sortCells()
{
    if (m_sorted)
        return;
    std::stable_sort(m_cells.begin(), m_cells.end(), [](const Cell &a, const Cell &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    // a cell given twice keeps its later value: the last of equal neighbours
    std::vector<Cell> kept;
    kept.reserve(m_cells.size());
    for (const Cell &c : m_cells) {
        if (!kept.empty() && kept.back().row == c.row && kept.back().column == c.column)
            kept.back() = c;
        else
            kept.push_back(c);
    }
    m_cells.swap(kept);
    m_sorted = true;
}

QByteArray TXLSfile::globals(quint32 sheetOffset) const
{
    QByteArray g;
    record(g, rtBof, bof(0x0005));
    {
        QByteArray d;
        put16(d, 1200); // texts are Unicode
        record(g, rtCodePage, d);
    }
    {
        QByteArray d;
        for (quint16 v : {quint16(0), quint16(0), quint16(0x3000), quint16(0x1E00), quint16(0x0038), quint16(0),
                          quint16(0), quint16(1), quint16(0x0258)})
            put16(d, v);
        record(g, rtWindow1, d);
    }
    // four fonts: the spreadsheet programs expect them before the formats
    for (int i = 0; i < 4; ++i) {
        QByteArray d;
        put16(d, 200);    // 10 pt
        put16(d, 0);      // plain
        put16(d, 0x7FFF); // automatic colour
        put16(d, 400);    // normal weight
        put16(d, 0);
        d.append(char(0)); // underline
        d.append(char(0)); // family
        d.append(char(0)); // character set
        d.append(char(0));
        const QString name = QStringLiteral("Arial");
        d.append(char(name.size()));
        d.append(char(0));
        appendChars(d, name, false);
        record(g, rtFont, d);
    }
    // fifteen style formats and the one cell format every cell uses
    for (int i = 0; i <= kCellXf; ++i) {
        QByteArray d;
        put16(d, 0);                                       // font
        put16(d, 0);                                       // number format "General"
        put16(d, i < kCellXf ? quint16(0xFFF5) : quint16(0x0001)); // style (locked, no parent) or cell of style 0
        d.append(char(0x20));                              // bottom aligned
        d.append(char(0));
        d.append(char(0));
        d.append(char(i < kCellXf ? 0xF4 : 0));            // style: attributes it does not define
        put32(d, 0);
        put32(d, 0);
        put16(d, 0x20C0); // pattern colours: automatic
        record(g, rtXf, d);
    }
    {
        QByteArray d;
        put16(d, 0x8000); // built-in style of format 0
        d.append(char(0)); // "Normal"
        d.append(char(0xFF));
        record(g, rtStyle, d);
    }
    {
        QByteArray d;
        put32(d, sheetOffset);
        d.append(char(0)); // visible
        d.append(char(0)); // worksheet
        const QString name = QStringLiteral("Tabelle1");
        d.append(char(name.size()));
        d.append(char(0));
        appendChars(d, name, false);
        record(g, rtBoundSheet, d);
    }
    g.append(sharedStrings(m_strings, m_textCells));
    record(g, rtEof, {});
    return g;
}

QByteArray TXLSfile::ToBytes()
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    writeCompound(buf);
    buf.close();
    return bytes;
}

void TXLSfile::Write()
{
    if (m_fileName.isEmpty())
        throw XlsError(QStringLiteral("Kein Dateiname für die Excel-Datei angegeben."));
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw XlsError(QStringLiteral("Die Datei \"%1\" kann nicht angelegt werden: %2").arg(m_fileName, file.errorString()));
    writeCompound(file);
    if (!file.commit())
        throw XlsError(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden: %2")
                           .arg(m_fileName, file.errorString()));
}

template <class Sink> void TXLSfile::writeCompound(Sink &dev)
{
    sortCells();
    m_textCells = quint32(std::count_if(m_cells.begin(), m_cells.end(), [](const Cell &c) { return c.isText; }));

    // sizes first: the compound file's header and tables depend on the stream's length
    const quint32 globalsSize = quint32(globals(0).size());
    quint64 sheetSize = 20 + 18 + 22 + 4; // BOF, DIMENSIONS, WINDOW2, EOF
    for (const Cell &c : m_cells)
        sheetSize += c.isText ? 14 : 18;
    const quint64 streamBytes = globalsSize + sheetSize;
    const quint64 streamSize = std::max<quint64>(streamBytes, kMiniStreamCutoff); // no mini stream needed
    if (streamSize > 0x7FFFFFFF)
        throw XlsError(QStringLiteral("Die Excel-Datei würde zu groß."));
    const quint32 streamSectors = quint32((streamSize + kSector - 1) / kSector);
    const quint32 dirSector = streamSectors;
    quint32 fatSectors = 0, difatSectors = 0;
    for (;;) {
        const quint32 total = streamSectors + 1 + fatSectors + difatSectors;
        const quint32 f = (total + kFatPerSector - 1) / kFatPerSector;
        const quint32 d = f > kHeaderDifat ? (f - kHeaderDifat + 126) / 127 : 0;
        if (f == fatSectors && d == difatSectors)
            break;
        fatSectors = f;
        difatSectors = d;
    }
    const quint32 firstFat = dirSector + 1;
    const quint32 firstDifat = firstFat + fatSectors;

    Out out(dev);
    // header
    {
        QByteArray h;
        h.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        h.append(QByteArray(16, '\0')); // class id
        put16(h, 0x003E);               // minor version
        put16(h, 0x0003);               // major version 3: 512-byte sectors
        put16(h, 0xFFFE);               // little-endian
        put16(h, 9);                    // sector shift
        put16(h, 6);                    // mini sector shift
        h.append(QByteArray(6, '\0'));
        put32(h, 0); // directory sectors (always 0 in version 3)
        put32(h, fatSectors);
        put32(h, dirSector);
        put32(h, 0); // transactions
        put32(h, kMiniStreamCutoff);
        put32(h, kEndOfChain); // no mini allocation table
        put32(h, 0);
        put32(h, difatSectors ? firstDifat : kEndOfChain);
        put32(h, difatSectors);
        for (int i = 0; i < kHeaderDifat; ++i)
            put32(h, quint32(i) < fatSectors ? firstFat + quint32(i) : kFreeSect);
        out.write(h);
    }
    // the stream: globals, then the worksheet
    out.write(globals(globalsSize));
    {
        QByteArray s;
        record(s, rtBof, bof(0x0010));
        QByteArray d;
        if (m_cells.empty()) {
            put32(d, 0);
            put32(d, 0);
            put16(d, 0);
            put16(d, 0);
        } else {
            const auto [minCol, maxCol] = std::minmax_element(
                m_cells.begin(), m_cells.end(), [](const Cell &a, const Cell &b) { return a.column < b.column; });
            put32(d, m_cells.front().row);
            put32(d, m_cells.back().row + 1);
            put16(d, minCol->column);
            put16(d, quint16(maxCol->column + 1));
        }
        put16(d, 0);
        record(s, rtDimensions, d);
        d.clear();
        put16(d, 0x06B6); // grid, headers, zeros, selected
        put16(d, 0);
        put16(d, 0);
        put16(d, 0x0040);
        put16(d, 0);
        put16(d, 0);
        put16(d, 0);
        put32(d, 0);
        record(s, rtWindow2, d);
        out.write(s);
    }
    {
        QByteArray rec;
        for (const Cell &c : m_cells) {
            rec.clear();
            put16(rec, c.isText ? rtLabelSst : rtNumber);
            put16(rec, c.isText ? 10 : 14);
            put16(rec, quint16(c.row));
            put16(rec, c.column);
            put16(rec, kCellXf);
            if (c.isText)
                put32(rec, c.sst);
            else
                putDouble(rec, c.value);
            out.write(rec);
        }
        rec.clear();
        record(rec, rtEof, {});
        out.write(rec);
    }
    out.zeros(qint64(streamSectors) * kSector - qint64(streamBytes));
    // directory: the root and the stream
    {
        QByteArray dir;
        auto entry = [&](const QString &name, quint8 type, quint32 child, quint32 start, quint32 size) {
            QByteArray e;
            if (!name.isEmpty()) {
                appendChars(e, name, true);
                put16(e, 0);
            }
            e.append(QByteArray(64 - e.size(), '\0'));
            put16(e, name.isEmpty() ? 0 : quint16((name.size() + 1) * 2));
            e.append(char(type));
            e.append(char(type ? 1 : 0)); // black
            put32(e, kNoStream);
            put32(e, kNoStream);
            put32(e, child);
            e.append(QByteArray(16 + 4 + 8 + 8, '\0')); // class id, state, times
            put32(e, start);
            put32(e, size);
            put32(e, 0);
            dir.append(e);
        };
        entry(QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
        entry(QStringLiteral("Workbook"), 2, kNoStream, 0, quint32(streamSize));
        entry(QString(), 0, kNoStream, 0, 0);
        entry(QString(), 0, kNoStream, 0, 0);
        out.write(dir);
    }
    // allocation table
    {
        QByteArray fat;
        const quint32 entries = fatSectors * kFatPerSector;
        fat.reserve(qsizetype(entries) * 4);
        for (quint32 i = 0; i < entries; ++i) {
            quint32 v = kFreeSect;
            if (i < streamSectors)
                v = i + 1 == streamSectors ? kEndOfChain : i + 1;
            else if (i == dirSector)
                v = kEndOfChain;
            else if (i >= firstFat && i < firstDifat)
                v = kFatSect;
            else if (i >= firstDifat && i < firstDifat + difatSectors)
                v = kDifSect;
            put32(fat, v);
            if (fat.size() >= (1 << 16)) {
                out.write(fat);
                fat.clear();
            }
        }
        out.write(fat);
    }
    // the DIFAT chain: the allocation sectors the header has no room for, 127 to a sector and the next sector last
    for (quint32 s = 0; s < difatSectors; ++s) {
        QByteArray d;
        for (quint32 i = 0; i < 127; ++i) {
            const quint32 n = kHeaderDifat + s * 127 + i;
            put32(d, n < fatSectors ? firstFat + n : kFreeSect);
        }
        put32(d, s + 1 < difatSectors ? firstDifat + s + 1 : kEndOfChain);
        out.write(d);
    }
    out.drain();
}

} // namespace kivo::xls
