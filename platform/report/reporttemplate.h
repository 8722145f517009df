#pragma once
// A report template: the page, the fixed bands (title, page header and footer, summary) and the sections, each a
// detail band on one data pipeline with its group bands and its sub-sections on child pipelines. Lengths are in
// millimetres, positions relative to their band.
//
// Stored as JSON with the magic key "kivoReport" holding the format version (kivoreport.schema.json beside this
// file). ReadTemplate refuses every text that is not of this format, so a foreign template is never taken for
// one of ours; WriteTemplate writes version kFormatVersion.
//
//   TReportTemplate t;
//   t.page = TPageSpec::Roll80();
//   TSection &s = t.sections.emplace_back();
//   s.pipeline = u"BonPositionen"_s;
//   s.detail.elements << TElement::makeField(u"BonPositionen"_s, u"BEZEICHNUNG"_s, {0, 0, 50, 4});

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

namespace kivo::report {

inline constexpr int kFormatVersion = 1;
inline constexpr const char *kMagicKey = "kivoReport";

enum class ElementKind { Label, Field, Memo, Image, Line, QRCode, PageNumber, Date, Sum };
enum class HAlign { Left, Center, Right };

struct TFontSpec
{
    QString family = QStringLiteral("DejaVu Sans");
    double size = 9; // points
    bool bold = false;
    bool italic = false;
    bool operator==(const TFontSpec &) const = default;
};

struct TElement
{
    ElementKind kind = ElementKind::Label;
    QRectF rect;      // mm, relative to the band
    QString text;     // label and memo text; page-number mask ("Seite %1 von %2"); date mask
    QString pipeline; // user name of the pipeline (field, memo, image, QR code, sum)
    QString field;    // field name or alias
    QString format;   // FormatFloat mask for numbers, FormatDateTime mask for dates
    TFontSpec font;
    HAlign align = HAlign::Left;
    bool stretch = false;   // a memo or field grows downwards with its text
    double lineWidth = 0.2; // mm, lines
    QByteArray image;       // an embedded picture (PNG or JPEG) when no field is named
    bool operator==(const TElement &) const = default;

    static TElement makeLabel(const QString &text, const QRectF &rect);
    static TElement makeField(const QString &pipeline, const QString &field, const QRectF &rect,
                          const QString &format = QString());
};

struct TBand
{
    double height = 0; // 0: the band is absent
    QList<TElement> elements;
    bool present() const { return height > 0 || !elements.isEmpty(); }
    bool operator==(const TBand &) const = default;
};

struct TGroup
{
    QString field; // a break on a change of this field of the section's pipeline
    TBand header, footer;
    bool operator==(const TGroup &) const = default;
};

struct TSection
{
    QString pipeline;
    TBand header; // before the first record
    QList<TGroup> groups;
    TBand detail;
    QList<TSection> children; // sub-sections, printed after each detail record
    TBand footer;             // after the last record
    bool operator==(const TSection &Other) const;
};

struct TPageSpec
{
    QString paper = QStringLiteral("A4");
    double width = 210, height = 297;
    double left = 10, top = 10, right = 10, bottom = 10;
    bool roll = false; // a roll: one page as long as its content
    bool operator==(const TPageSpec &) const = default;
    static TPageSpec A4();
    static TPageSpec Roll80();
};

struct TReportTemplate
{
    QString name;
    TPageSpec page;
    TBand title, pageHeader, pageFooter, summary;
    QList<TSection> sections;
    bool operator==(const TReportTemplate &) const = default;
};

// Reads a stored template. Anything not of this format (another program's blob, a later version, broken JSON)
// gives nullopt and a German message in Error.
std::optional<TReportTemplate> ReadTemplate(const QByteArray &Data, QString *Error = nullptr);
// True when the bytes carry the magic key at all (of any version).
bool IsOurFormat(const QByteArray &Data);
QByteArray WriteTemplate(const TReportTemplate &Template);

QString ElementKindName(ElementKind Kind);

} // namespace kivo::report
