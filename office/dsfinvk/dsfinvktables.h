#pragma once
// The one description of the 20 DSFinV-K files: per file its name, its table name in index.xml and its columns
// (name, type, length or decimals, the standard's German description). index.xml, every file's header line and the
// way a writer formats each value are all taken from this table, so they cannot drift apart.

#include <QByteArray>
#include <QString>

#include <span>

namespace kivo::office::dsfinvk {

enum class ColumnType : char {
    AlphaNumeric, // quoted text of at most `size` characters ("A n")
    Integer,      // unquoted whole number ("N")
    Decimal,      // unquoted number with exactly `size` decimals ("N k")
};

struct Column
{
    const char *name;
    ColumnType type;
    int size; // maximum length (AlphaNumeric) or decimals (Decimal); 0 for Integer
    const char *description;
};

struct Table
{
    const char *file; // "lines.csv"
    const char *name; // "Bonpos"
    std::span<const Column> columns;
};

// The files in the order the export writes them.
std::span<const Table> exportTables();
// The tables in the order index.xml lists them.
std::span<const Table> indexTables();
// The table of a file name; throws std::logic_error for an unknown name.
const Table &table(const char *file);

// The header line (column names joined by ';', without line end).
QByteArray headerLine(const Table &t);
// The complete index.xml (UTF-8 with byte-order mark, CR LF line ends).
QByteArray indexXml();

} // namespace kivo::office::dsfinvk
