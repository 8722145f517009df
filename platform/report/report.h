#pragma once
// TReport: a template filled from its pipelines. Layout walks the template once over the data and gives the
// pages as lists of drawing items in millimetres (page numbers already resolved); Paint draws one page on any
// QPainter device, so the PDF file, a printer and the preview show the same pages. The end-of-page hook runs
// after each page is painted (the print form's watermark).
//
//   TReport r;
//   r.SetTemplate(t);
//   r.AddPipeline(&lines);
//   QString error;
//   if (!r.PrintToPdf(path, &error)) ...
//
// Bands of a section print for every record of its pipeline; a group's header prints before the first record
// and after every change of its field, its footer before each such change and after the last record; a band
// that does not fit on the page starts a new one (with the page footer below and the page header above).
// A sum adds its field over the detail records of its pipeline; a sum in a group footer starts again after it
// printed. Fields print with the program's German formats: FormatFloat and FormatDateTime masks, without a
// mask numbers as FloatToStr and dates as dd.mm.yyyy (with hh:nn:ss when they carry a time).

#include "platform/report/pipeline.h"
#include "platform/report/reporttemplate.h"

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>

class QPainter;

namespace kivo::report {

struct TDrawItem
{
    enum Kind { Text, Line, Image, QRCode } kind = Text;
    QRectF rect; // mm on the page
    QString text;
    TFontSpec font;
    HAlign align = HAlign::Left;
    bool wrap = false;
    double lineWidth = 0.2;
    QByteArray data;  // image bytes; QR code modules (one byte per module, row by row)
    int modules = 0;  // QR code: modules per side
};

struct TLaidPage
{
    QSizeF size; // mm
    QList<TDrawItem> items;
};

// Where and how large the page's printable area is, for the end-of-page hook (mm).
struct TPageGeometry
{
    QSizeF page;
    QRectF printable;
    double dotsPerMm = 1; // device units per millimetre
};

class TReport
{
public:
    void SetTemplate(const TReportTemplate &Template) { FTemplate = Template; }
    const TReportTemplate &Template() const { return FTemplate; }
    void AddPipeline(TReportPipeline *Pipeline);
    void ClearPipelines() { FPipelines.clear(); }
    TReportPipeline *Pipeline(const QString &UserName) const;
    const QList<TReportPipeline *> &Pipelines() const { return FPipelines; }

    QString DocumentName;
    // Runs after every page is painted, with the painter in device units.
    std::function<void(QPainter &, const TPageGeometry &)> OnEndPage;

    // Walks the data. False with a message when a section names a pipeline that is not there.
    bool Layout(QString *Error = nullptr);
    const QList<TLaidPage> &Pages() const { return FPages; }

    // Paints page Index on a painter whose device has the page's size; scales millimetres to the device.
    void Paint(QPainter &Painter, int Index) const;
    // Lays out and writes a PDF file, one page per laid page.
    bool PrintToPdf(const QString &FileName, QString *Error = nullptr);

    // The text a field element shows for a value.
    static QString FormatValue(const QVariant &Value, const QString &Format);
    static QFont MakeFont(const TFontSpec &Spec);

private:
    TReportTemplate FTemplate;
    QList<TReportPipeline *> FPipelines;
    QList<TLaidPage> FPages;
};

// The modules of a QR code for the text (UTF-8, error correction M); empty when it cannot be encoded.
QByteArray QrModules(const QString &Text, int *Size);

} // namespace kivo::report
