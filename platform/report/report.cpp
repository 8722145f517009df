#include "platform/report/report.h"

#include "platform/rtl/datetime.h"
#include "platform/rtl/floatformat.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <QTextOption>

#include <qrencode.h>

#include <limits>
#include <memory>

using namespace Qt::StringLiterals;

namespace kivo::report {

namespace {

constexpr double kMeasureDpi = 1200;

// The device that every text is measured on, so the layout does not depend on the output device.
const QImage &measureDevice()
{
    static const QImage img = [] {
        QImage i(1, 1, QImage::Format_Mono);
        i.setDotsPerMeterX(qRound(kMeasureDpi / 0.0254));
        i.setDotsPerMeterY(qRound(kMeasureDpi / 0.0254));
        return i;
    }();
    return img;
}

// Height in mm that the text needs in the width (mm) with word wrap.
double textHeight(const QString &text, const TFontSpec &font, double width)
{
    // the lines as Paint breaks them: at word boundaries, a word longer than the line anywhere
    const double px = width / 25.4 * kMeasureDpi;
    double height = 0;
    for (const QString &paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, TReport::MakeFont(font), &measureDevice());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(px);
            height += line.height();
        }
        layout.endLayout();
    }
    return height / kMeasureDpi * 25.4;
}

class Layouter
{
public:
    Layouter(const TReport &Report, QList<TLaidPage> &Pages) : r(Report), t(Report.Template()), pages(Pages) {}

    bool run(QString *Error)
    {
        pages.clear();
        startPage();
        place(t.title);
        for (const TSection &s : t.sections)
            if (!section(s, Error))
                return false;
        place(t.summary);
        endPage();
        const int total = int(pages.size());
        for (const auto &[page, item, mask] : pageNumbers) {
            QString m = mask.isEmpty() ? u"%1"_s : mask;
            pages[page].items[item].text = m.replace(u"%1"_s, QString::number(page + 1))
                                               .replace(u"%2"_s, QString::number(total));
        }
        return true;
    }

private:
    double limit() const
    {
        if (t.page.roll)
            return std::numeric_limits<double>::max();
        return t.page.height - t.page.bottom - t.pageFooter.height;
    }

    void startPage()
    {
        pages.append(TLaidPage{QSizeF(t.page.width, t.page.height), {}});
        y = t.page.top;
        placeAt(t.pageHeader, y);
        y += height(t.pageHeader);
        fresh = true;
    }

    void endPage()
    {
        if (t.page.roll) {
            placeAt(t.pageFooter, y);
            y += height(t.pageFooter);
            pages.last().size.setHeight(qMax(y + t.page.bottom, t.page.top + t.page.bottom + 1));
            return;
        }
        placeAt(t.pageFooter, t.page.height - t.page.bottom - t.pageFooter.height);
    }

    bool section(const TSection &s, QString *Error)
    {
        TReportPipeline *p = r.Pipeline(s.pipeline);
        if (!p) {
            if (Error)
                *Error = u"Die Druckvorlage verlangt die Daten „%1“, die es für diesen Druck nicht gibt."_s.arg(
                    s.pipeline);
            return false;
        }
        p->First();
        if (p->Eof())
            return true;
        place(s.header);
        QList<QVariant> last;
        bool first = true;
        while (!p->Eof()) {
            QList<QVariant> now;
            for (const TGroup &g : s.groups)
                now << p->FieldValue(g.field);
            qsizetype changed = first ? 0 : s.groups.size();
            for (qsizetype i = 0; !first && i < s.groups.size(); ++i)
                if (now[i] != last[i]) {
                    changed = i;
                    break;
                }
            if (!first)
                for (qsizetype i = s.groups.size() - 1; i >= changed; --i)
                    groupFooter(s.groups[i]);
            for (qsizetype i = changed; i < s.groups.size(); ++i)
                place(s.groups[i].header);
            last = now;
            first = false;

            for (auto it = sums.begin(); it != sums.end(); ++it)
                if (it.key()->pipeline.compare(s.pipeline, Qt::CaseInsensitive) == 0)
                    it.value() += number(p->FieldValue(it.key()->field));
            place(s.detail);
            for (const TSection &c : s.children)
                if (!section(c, Error))
                    return false;
            // the footers that follow see the record they close
            for (const TGroup &g : s.groups)
                freeze(g.footer, s.pipeline);
            freeze(s.footer, s.pipeline);
            p->Next();
        }
        for (qsizetype i = s.groups.size() - 1; i >= 0; --i)
            groupFooter(s.groups[i]);
        place(s.footer);
        frozen.clear();
        return true;
    }

    void groupFooter(const TGroup &g)
    {
        place(g.footer);
        for (const TElement &e : g.footer.elements)
            if (e.kind == ElementKind::Sum)
                sums[&e] = 0;
    }

    void freeze(const TBand &b, const QString &pipeline)
    {
        for (const TElement &e : b.elements)
            if (e.kind != ElementKind::Sum && !e.pipeline.isEmpty() &&
                e.pipeline.compare(pipeline, Qt::CaseInsensitive) == 0)
                frozen[&e] = content(e);
    }

    static double number(const QVariant &v)
    {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? d : 0;
    }

    // The text of a field-like element.
    QString content(const TElement &e)
    {
        if (auto it = frozen.constFind(&e); it != frozen.cend())
            return *it;
        if (e.pipeline.isEmpty())
            return e.text;
        const TReportPipeline *p = r.Pipeline(e.pipeline);
        if (!p)
            return {};
        return TReport::FormatValue(p->FieldValue(e.field), e.format);
    }

    double height(const TBand &b)
    {
        double h = b.height;
        for (const TElement &e : b.elements) {
            if (!e.stretch)
                continue;
            h = qMax(h, e.rect.y() + qMax(e.rect.height(), textHeight(content(e), e.font, e.rect.width())));
        }
        return h;
    }

    void place(const TBand &b)
    {
        if (!b.present())
            return;
        const double h = height(b);
        if (!fresh && y + h > limit()) {
            endPage();
            startPage();
        }
        placeAt(b, y);
        y += h;
        fresh = false;
    }

    void placeAt(const TBand &b, double top)
    {
        TLaidPage &page = pages.last();
        for (const TElement &e : b.elements) {
            TDrawItem d;
            d.rect = e.rect.translated(0, top);
            d.rect.translate(t.page.left, 0);
            d.font = e.font;
            d.align = e.align;
            switch (e.kind) {
            case ElementKind::Label:
                d.text = e.text;
                break;
            case ElementKind::Field:
                d.text = content(e);
                d.wrap = e.stretch;
                break;
            case ElementKind::Memo:
                d.text = content(e);
                d.wrap = true;
                break;
            case ElementKind::Line:
                d.kind = TDrawItem::Line;
                d.lineWidth = e.lineWidth;
                break;
            case ElementKind::Image: {
                d.kind = TDrawItem::Image;
                if (!e.image.isEmpty() || e.pipeline.isEmpty()) {
                    d.data = e.image;
                } else if (const TReportPipeline *p = r.Pipeline(e.pipeline)) {
                    const QVariant v = p->FieldValue(e.field);
                    d.data = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toLatin1();
                }
                break;
            }
            case ElementKind::QRCode:
                d.kind = TDrawItem::QRCode;
                d.data = QrModules(content(e), &d.modules);
                break;
            case ElementKind::PageNumber:
                pageNumbers.append({int(pages.size() - 1), int(page.items.size()), e.text});
                break;
            case ElementKind::Date:
                d.text = rtl::FormatDateTime(e.text.isEmpty() ? u"dd.mm.yyyy"_s : e.text, QDateTime::currentDateTime());
                break;
            case ElementKind::Sum:
                d.text = TReport::FormatValue(sums.value(&e), e.format.isEmpty() ? u"#,##0.00"_s : e.format);
                break;
            }
            if (d.kind == TDrawItem::Text && e.stretch)
                d.rect.setHeight(qMax(d.rect.height(), textHeight(d.text, e.font, e.rect.width())));
            page.items.append(d);
        }
    }

public:
    void collectSums(const TBand &b)
    {
        for (const TElement &e : b.elements)
            if (e.kind == ElementKind::Sum)
                sums.insert(&e, 0);
    }
    void collectSums(const TSection &s)
    {
        collectSums(s.header);
        collectSums(s.detail);
        collectSums(s.footer);
        for (const TGroup &g : s.groups) {
            collectSums(g.header);
            collectSums(g.footer);
        }
        for (const TSection &c : s.children)
            collectSums(c);
    }

private:
    struct PageNumber
    {
        int page, item;
        QString mask;
    };
    const TReport &r;
    const TReportTemplate &t;
    QList<TLaidPage> &pages;
    QHash<const TElement *, double> sums;
    QHash<const TElement *, QString> frozen;
    QList<PageNumber> pageNumbers;
    double y = 0;
    bool fresh = true;
};

} // namespace

void TReport::AddPipeline(TReportPipeline *P)
{
    FPipelines.removeAll(P);
    FPipelines.append(P);
}

TReportPipeline *TReport::Pipeline(const QString &UserName) const
{
    for (TReportPipeline *p : FPipelines)
        if (p->UserName().compare(UserName, Qt::CaseInsensitive) == 0)
            return p;
    return nullptr;
}

bool TReport::Layout(QString *Error)
{
    Layouter l(*this, FPages);
    for (const TBand *b : {&FTemplate.title, &FTemplate.pageHeader, &FTemplate.pageFooter, &FTemplate.summary})
        l.collectSums(*b);
    for (const TSection &s : FTemplate.sections)
        l.collectSums(s);
    if (!l.run(Error)) {
        FPages.clear();
        return false;
    }
    return true;
}

QFont TReport::MakeFont(const TFontSpec &Spec)
{
    QFont f(Spec.family);
    f.setPointSizeF(Spec.size);
    f.setBold(Spec.bold);
    f.setItalic(Spec.italic);
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

QString TReport::FormatValue(const QVariant &Value, const QString &Format)
{
    if (!Value.isValid() || Value.isNull())
        return {};
    switch (Value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return Format.isEmpty() ? rtl::FloatToStr(Value.toDouble()) : rtl::FormatFloat(Format, Value.toDouble());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return Format.isEmpty() ? Value.toString() : rtl::FormatFloat(Format, Value.toDouble());
    case QMetaType::QDate:
        return rtl::FormatDateTime(Format.isEmpty() ? u"dd.mm.yyyy"_s : Format, QDateTime(Value.toDate(), QTime()));
    case QMetaType::QDateTime: {
        const QDateTime dt = Value.toDateTime();
        const QString mask = !Format.isEmpty()        ? Format
                             : dt.time() == QTime(0, 0) ? u"dd.mm.yyyy"_s
                                                        : u"dd.mm.yyyy hh:nn:ss"_s;
        return rtl::FormatDateTime(mask, dt);
    }
    case QMetaType::QByteArray:
        return QString::fromUtf8(Value.toByteArray());
    case QMetaType::Bool:
        return Value.toBool() ? u"Ja"_s : u"Nein"_s;
    default:
        break;
    }
    const QString s = Value.toString();
    if (!Format.isEmpty()) {
        bool ok = false;
        const double d = s.toDouble(&ok);
        if (ok)
            return rtl::FormatFloat(Format, d);
    }
    return s;
}

void TReport::Paint(QPainter &P, int Index) const
{
    if (Index < 0 || Index >= FPages.size())
        return;
    const TLaidPage &page = FPages[Index];
    const double sx = P.device()->width() / page.size.width();
    const double sy = P.device()->height() / page.size.height();
    auto px = [sx, sy](const QRectF &mm) {
        return QRectF(mm.x() * sx, mm.y() * sy, mm.width() * sx, mm.height() * sy);
    };
    P.save();
    for (const TDrawItem &d : page.items) {
        const QRectF rect = px(d.rect);
        switch (d.kind) {
        case TDrawItem::Text: {
            P.setFont(MakeFont(d.font));
            P.setPen(Qt::black);
            QTextOption option(d.align == HAlign::Center ? Qt::AlignHCenter
                               : d.align == HAlign::Right  ? Qt::AlignRight
                                                           : Qt::AlignLeft);
            option.setWrapMode(d.wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
            P.save();
            P.setClipRect(rect.adjusted(0, 0, 0, rect.height() * 0.05));
            P.drawText(rect, d.text, option);
            P.restore();
            break;
        }
        case TDrawItem::Line:
            P.setPen(QPen(Qt::black, qMax(1.0, d.lineWidth * sx)));
            P.drawLine(rect.topLeft(), rect.bottomRight());
            break;
        case TDrawItem::Image: {
            QImage img;
            if (!d.data.isEmpty() && img.loadFromData(d.data)) {
                const QSizeF fit = QSizeF(img.size()).scaled(rect.size(), Qt::KeepAspectRatio);
                P.drawImage(QRectF(rect.topLeft(), fit), img);
            }
            break;
        }
        case TDrawItem::QRCode: {
            if (d.modules <= 0)
                break;
            // a quiet zone of two modules inside the square
            const double side = qMin(rect.width(), rect.height());
            const double m = side / (d.modules + 4);
            const QPointF o = rect.topLeft() + QPointF(2 * m, 2 * m);
            P.fillRect(QRectF(rect.topLeft(), QSizeF(side, side)), Qt::white);
            for (int row = 0; row < d.modules; ++row) {
                int col = 0;
                while (col < d.modules) {
                    if (!d.data[row * d.modules + col]) {
                        ++col;
                        continue;
                    }
                    const int start = col;
                    while (col < d.modules && d.data[row * d.modules + col])
                        ++col;
                    P.fillRect(QRectF(o.x() + start * m, o.y() + row * m, (col - start) * m, m), Qt::black);
                }
            }
            break;
        }
        }
    }
    P.restore();
    if (OnEndPage) {
        const TPageSpec &ps = FTemplate.page;
        TPageGeometry g{page.size,
                        QRectF(ps.left, ps.top, page.size.width() - ps.left - ps.right,
                               page.size.height() - ps.top - ps.bottom),
                        sx};
        P.save();
        OnEndPage(P, g);
        P.restore();
    }
}

bool TReport::PrintToPdf(const QString &FileName, QString *Error)
{
    if (!Layout(Error))
        return false;
    QPdfWriter pdf(FileName);
    pdf.setResolution(600);
    pdf.setTitle(DocumentName);
    pdf.setCreator(u"kivotill"_s);
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    auto pageSize = [](const TLaidPage &p) {
        return QPageSize(p.size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    };
    pdf.setPageSize(pageSize(FPages.first()));
    QPainter painter;
    if (!painter.begin(&pdf)) {
        if (Error)
            *Error = u"Die PDF-Datei „%1“ kann nicht geschrieben werden."_s.arg(FileName);
        return false;
    }
    for (int i = 0; i < FPages.size(); ++i) {
        if (i > 0) {
            pdf.setPageSize(pageSize(FPages[i]));
            pdf.newPage();
        }
        Paint(painter, i);
    }
    if (!painter.end()) {
        if (Error)
            *Error = u"Die PDF-Datei „%1“ kann nicht geschrieben werden."_s.arg(FileName);
        return false;
    }
    return true;
}

QByteArray QrModules(const QString &Text, int *Size)
{
    *Size = 0;
    const QByteArray utf8 = Text.toUtf8();
    if (utf8.isEmpty())
        return {};
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(utf8.size()), reinterpret_cast<const unsigned char *>(utf8.constData()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return {};
    QByteArray modules(code->width * code->width, '\0');
    for (int i = 0; i < modules.size(); ++i)
        modules[i] = (code->data[i] & 1) ? 1 : 0;
    *Size = code->width;
    return modules;
}

} // namespace kivo::report
