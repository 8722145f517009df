#pragma once
// TXLSfile: a writer of the old Excel workbook format (BIFF8 inside a compound file), one worksheet of text and
// numeric cells.
//
//   TXLSfile xls;
//   xls.AddStrCell(1, 1, QStringLiteral("BELEG"));   // column, row; both counted from 1
//   xls.AddDoubleCell(2, 1, 19.99);
//   xls.SetFileName(path);
//   xls.Write();                                      // throws XlsError; the file is written whole or not at all
//
// Cells are kept in memory until Write. Texts go into the shared string table once each (LABELSST cells); a text
// that only holds Latin-1 characters is stored with one byte per character, any other in UTF-16. The table is
// split into CONTINUE records where it outgrows a record. The compound file takes a DIFAT chain once the workbook
// needs more allocation sectors than its header can list, so workbooks of any size the sheet can hold are written.
// A worksheet holds rows 1 to 65536 and columns 1 to 256; a text cell at most 32767 characters (the rest is cut,
// as the spreadsheet programs would).

#include <QHash>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

namespace kivo::xls {

class XlsError : public std::runtime_error
{
public:
    explicit XlsError(const QString &Message) : std::runtime_error(Message.toStdString()), m_message(Message) {}
    const QString &Message() const { return m_message; }

private:
    QString m_message;
};

inline constexpr int kMaxRows = 65536;
inline constexpr int kMaxColumns = 256;
inline constexpr int kMaxTextLength = 32767;

class TXLSfile
{
public:
    TXLSfile() = default;

    // A cell given twice keeps the later value. Throws XlsError for a column or row outside the sheet.
    void AddStrCell(int Column, int Row, const QString &Text);
    void AddDoubleCell(int Column, int Row, double Value);

    void SetFileName(const QString &Name) { m_fileName = Name; }
    const QString &FileName() const { return m_fileName; }

    // Writes the workbook to the file name; throws XlsError when the file cannot be written.
    void Write();

    // The bytes Write would store (for tests and for callers that keep the workbook elsewhere).
    QByteArray ToBytes();

private:
    struct Cell
    {
        quint32 row;     // from 0
        quint16 column;  // from 0
        bool isText;
        quint32 sst;     // index into the string table for text cells
        double value;
    };

    void add(int Column, int Row, Cell c);
    template <class Sink> void writeCompound(Sink &out);
    QByteArray globals(quint32 sheetOffset) const;
    void sortCells();

    QString m_fileName;
    std::vector<Cell> m_cells;
    QStringList m_strings;
    QHash<QString, quint32> m_stringIndex;
    quint32 m_textCells = 0;
    bool m_sorted = true;
};

} // namespace kivo::xls
