#pragma once
// Rows of any open dataset into a file: a delimited text file (Windows-1252, CR LF between lines, none at the end)
// or an old-format Excel workbook. The columns are the dataset's fields in field order, their names the header.
// Numeric fields (integers, floats and decimals) are written as plain numbers with the program's decimal comma;
// every other field as its text.
//
// Failures: the CSV file is opened with other writers locked out; while another writer holds it the opening is
// retried every RetryWait, and after ten failures in a row Dialog asks whether to go on trying ("No" gives up
// quietly, nothing written). Failures while writing, and every failure of the workbook writer, throw (db::DbError
// from the dataset, kivo::xls::XlsError, or ExportError for the file).

#include "core/idialogs.h"

#include <QString>
#include <chrono>
#include <stdexcept>

class QIODevice;

namespace kivo {

namespace db {
class DataSet;
}

class ExportError : public std::runtime_error
{
public:
    explicit ExportError(const QString &Message) : std::runtime_error(Message.toStdString()), m_message(Message) {}
    const QString &Message() const { return m_message; }

private:
    QString m_message;
};

// The rows an .xls workbook holds: the header row and 65,533 data rows.
inline constexpr int kXlsLastRow = 65534;

// Text with every "'" doubled.
QString DoubleSingleQuotes(const QString &Text);

// Writes the dataset's rows at the stream's current position (the header only at position 0).
void WriteDatasetCSV(QIODevice &Stream, db::DataSet &Dataset, const QString &Separator, bool Header, bool Quote,
                     bool Oem);

void ExportDatasetToCSV(const QString &FileName, db::DataSet &Dataset, const QString &Separator, bool Append,
                        bool Header, bool Quote, bool Oem, IKIVOMessageDialog *Dialog,
                        std::chrono::milliseconds RetryWait = std::chrono::milliseconds(500));

// Writes the workbook and answers how many records did not fit below its last row (0 when all did).
int ExportDatasetToXLS(const QString &FileName, db::DataSet &Dataset, bool Header);

} // namespace kivo
