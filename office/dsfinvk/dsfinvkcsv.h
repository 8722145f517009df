#pragma once
// Writing one DSFinV-K CSV file: UTF-8 without byte-order mark, ';' between fields, CR LF after every line,
// texts in double quotes (a quote inside doubled), numbers with a decimal comma and exactly the column's decimals
// (rounded half away from zero, never "-0,00"), whatever the computer's regional settings are.
//
// Lines are streamed to a temporary file beside the target and flushed in blocks; Commit renames it to the file's
// name, so a writer that fails leaves no partial file and an older file of that name stays until the new one is
// complete. Every value is written through the column table: each line must have exactly the header's fields.
//
//   CsvFile f(folder, table("vat.csv"));
//   f.Key(closingKey).Int(1).Num(19.0).Text(u"Allgemeiner Steuersatz"_s).EndLine();
//   f.Commit();

#include "office/dsfinvk/dsfinvktables.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <memory>

namespace kivo::office::dsfinvk {

// Text of a number with exactly `decimals` decimals and a decimal comma ("-12,50", "0,00000").
void appendNumber(QByteArray &out, double value, int decimals);
QByteArray formatNumber(double value, int decimals);
// Unix seconds as UTC in the form 2024-03-31T18:05:09.
QByteArray formatUnixUtc(qint64 seconds);

class CsvFile
{
public:
    // Opens the temporary file for `folder` + t.file and writes the header line. Throws ESchreibfehler.
    CsvFile(const QString &folder, const Table &t);
    ~CsvFile();
    CsvFile(const CsvFile &) = delete;
    CsvFile &operator=(const CsvFile &) = delete;

    // The three key columns, prepared once per closing (see keyFields).
    CsvFile &Key(const QByteArray &keyFields);
    CsvFile &Text(const QString &v);
    CsvFile &Text(const QByteArray &utf8);
    CsvFile &Int(qint64 v);
    // A number with the decimals of the current column.
    CsvFile &Num(double v);
    CsvFile &Empty();
    // A value of a number column that the database already delivered as its text (a whole number, or nothing),
    // written as it is; anything else, or a text column, is a program fault (std::logic_error).
    CsvFile &Raw(const QByteArray &v);
    // Ends the line; a line with fewer or more fields than the header is a program fault (std::logic_error).
    void EndLine();

    // Writes the rest and renames the file to its name. Throws ESchreibfehler.
    void Commit();
    qint64 Lines() const { return m_lines; }

    // Z_KASSE_ID, Z_ERSTELLUNG and Z_NR of a closing as the first three fields.
    static QByteArray keyFields(const QString &kasse, const QString &datum, qint64 nr);

private:
    const Column &next(ColumnType expected, bool anyType = false);
    void flushIfFull();
    [[noreturn]] void fail();

    const Table &m_table;
    QString m_fileName;
    std::unique_ptr<QSaveFile> m_file;
    QByteArray m_buf;
    int m_field = 0;
    qint64 m_lines = 0;
};

} // namespace kivo::office::dsfinvk
