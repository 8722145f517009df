#pragma once
// A laid-out report on a system printer (Qt PrintSupport over CUPS) and in Qt's print preview. The printer is
// chosen by name, the tray by its CUPS name (the option "InputSlot"), with copies and a document name.
// "Default" as printer or tray means the system's default.

#include "platform/report/report.h"

#include <QStringList>

class QPrinter;
class QWidget;
class QPrintPreviewDialog;

namespace kivo::report {

inline constexpr const char *kDefaultName = "Default";

struct TPrintSetup
{
    QString printer = QString::fromLatin1(kDefaultName);
    QString tray = QString::fromLatin1(kDefaultName);
    int copies = 1;
    QString documentName;
    QString outputFile; // not empty: print to this PDF file instead
};

// The installed printers' names (never "Screen").
QStringList PrinterNames();
QString DefaultPrinterName();
// The trays of a printer as CUPS names them; "Default" first.
QStringList TrayNames(const QString &Printer);

// Applies the setup to a printer object (name, tray, copies, document name, page size of the report).
void ApplySetup(QPrinter &Printer, const TPrintSetup &Setup, const TReport &Report);
// Lays out and prints; false with a message when the printer cannot be opened or the layout failed.
bool PrintReport(TReport &Report, const TPrintSetup &Setup, QString *Error);
// Paints the laid-out pages on a printer that is already set up (the preview's and the printer's path).
bool PaintPages(const TReport &Report, QPrinter &Printer);

// The preview dialog for the report (laid out already), maximised at 100 %; the caller shows it.
QPrintPreviewDialog *MakePreview(const TReport &Report, QPrinter &Printer, QWidget *Parent);

} // namespace kivo::report
