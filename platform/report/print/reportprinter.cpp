#include "platform/report/print/reportprinter.h"

#include <QCoreApplication>
#include <QPageSize>
#include <QPainter>
#include <QPrintEngine>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace kivo::report {

namespace {
// Qt's CUPS print engine takes its job options through this property: a list of name, value, name, value.
constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

bool isDefault(const QString &name)
{
    return name.isEmpty() || name.compare(QLatin1StringView(kDefaultName), Qt::CaseInsensitive) == 0;
}
} // namespace

QStringList PrinterNames()
{
    QStringList names = QPrinterInfo::availablePrinterNames();
    names.removeAll(u"Screen"_s);
    return names;
}

QString DefaultPrinterName()
{
    return QPrinterInfo::defaultPrinterName();
}

QStringList TrayNames(const QString &Printer)
{
    QStringList trays{QString::fromLatin1(kDefaultName)};
    if (isDefault(Printer) || QStandardPaths::findExecutable(u"lpoptions"_s).isEmpty())
        return trays;
    // "InputSlot/Media Source: *Auto Tray1 Tray2"
    QProcess p;
    p.start(u"lpoptions"_s, {u"-p"_s, Printer, u"-l"_s});
    if (!p.waitForFinished(3000) || p.exitCode() != 0)
        return trays;
    for (const QString &line : QString::fromLocal8Bit(p.readAllStandardOutput()).split(u'\n')) {
        if (!line.startsWith(u"InputSlot/"_s) && !line.startsWith(u"InputSlot:"_s))
            continue;
        const qsizetype colon = line.indexOf(u':');
        for (QString t : line.mid(colon + 1).split(u' ', Qt::SkipEmptyParts)) {
            if (t.startsWith(u'*'))
                t.remove(0, 1);
            if (!trays.contains(t))
                trays << t;
        }
    }
    return trays;
}

void ApplySetup(QPrinter &Printer, const TPrintSetup &Setup, const TReport &Report)
{
    if (!Setup.outputFile.isEmpty()) {
        Printer.setOutputFormat(QPrinter::PdfFormat);
        Printer.setOutputFileName(Setup.outputFile);
    } else {
        Printer.setOutputFormat(QPrinter::NativeFormat);
        Printer.setPrinterName(isDefault(Setup.printer) ? DefaultPrinterName() : Setup.printer);
        if (!isDefault(Setup.tray))
            Printer.printEngine()->setProperty(kCupsOptions, QStringList{u"InputSlot"_s, Setup.tray});
    }
    Printer.setCopyCount(qMax(1, Setup.copies));
    Printer.setDocName(Setup.documentName);
    Printer.setFullPage(true);
    const QSizeF size = Report.Pages().isEmpty() ? QSizeF(Report.Template().page.width, Report.Template().page.height)
                                                 : Report.Pages().first().size;
    Printer.setPageSize(QPageSize(size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    Printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

bool PaintPages(const TReport &Report, QPrinter &Printer)
{
    QPainter painter;
    if (!painter.begin(&Printer))
        return false;
    for (int i = 0; i < Report.Pages().size(); ++i) {
        if (i > 0 && !Printer.newPage())
            return false;
        Report.Paint(painter, i);
    }
    return painter.end();
}

bool PrintReport(TReport &Report, const TPrintSetup &Setup, QString *Error)
{
    if (!Report.Layout(Error))
        return false;
    QPrinter printer(QPrinter::HighResolution);
    ApplySetup(printer, Setup, Report);
    if (!printer.isValid() || !PaintPages(Report, printer)) {
        if (Error)
            *Error = u"Der Drucker „%1“ kann nicht drucken."_s.arg(
                Setup.outputFile.isEmpty() ? Setup.printer : Setup.outputFile);
        return false;
    }
    return true;
}

QPrintPreviewDialog *MakePreview(const TReport &Report, QPrinter &Printer, QWidget *Parent)
{
    auto *dlg = new QPrintPreviewDialog(&Printer, Parent);
    dlg->setObjectName(u"ppPreview"_s);
    dlg->setWindowTitle(u"Vorschau"_s);
    QObject::connect(dlg, &QPrintPreviewDialog::paintRequested, dlg,
                     [&Report](QPrinter *p) { PaintPages(Report, *p); });
    if (auto *w = dlg->findChild<QPrintPreviewWidget *>()) {
        w->setZoomMode(QPrintPreviewWidget::CustomZoom);
        w->setZoomFactor(1.0);
    }
    dlg->setWindowState(Qt::WindowMaximized);
    return dlg;
}

} // namespace kivo::report
