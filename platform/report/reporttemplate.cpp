#include "platform/report/reporttemplate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace kivo::report {

namespace {

struct KindName
{
    ElementKind kind;
    QLatin1StringView name;
};
constexpr KindName kKinds[] = {
    {ElementKind::Label, "label"_L1},           {ElementKind::Field, "field"_L1}, {ElementKind::Memo, "memo"_L1},
    {ElementKind::Image, "image"_L1},           {ElementKind::Line, "line"_L1},   {ElementKind::QRCode, "qrcode"_L1},
    {ElementKind::PageNumber, "pagenumber"_L1}, {ElementKind::Date, "date"_L1},   {ElementKind::Sum, "sum"_L1},
};

// A malformed template: the message names what is wrong.
struct Bad
{
    QString what;
};

QJsonObject fontJson(const TFontSpec &f)
{
    QJsonObject o{{u"family"_s, f.family}, {u"size"_s, f.size}};
    if (f.bold)
        o[u"bold"_s] = true;
    if (f.italic)
        o[u"italic"_s] = true;
    return o;
}

QJsonArray rectJson(const QRectF &r)
{
    return {r.x(), r.y(), r.width(), r.height()};
}

QJsonObject elementJson(const TElement &e)
{
    QJsonObject o{{u"type"_s, ElementKindName(e.kind)}, {u"rect"_s, rectJson(e.rect)}};
    auto put = [&o](const char *key, const QString &v) {
        if (!v.isEmpty())
            o[QLatin1StringView(key)] = v;
    };
    put("text", e.text);
    put("pipeline", e.pipeline);
    put("field", e.field);
    put("format", e.format);
    if (e.font != TFontSpec())
        o[u"font"_s] = fontJson(e.font);
    if (e.align != HAlign::Left)
        o[u"align"_s] = e.align == HAlign::Center ? u"center"_s : u"right"_s;
    if (e.stretch)
        o[u"stretch"_s] = true;
    if (e.kind == ElementKind::Line)
        o[u"lineWidth"_s] = e.lineWidth;
    if (!e.image.isEmpty())
        o[u"image"_s] = QString::fromLatin1(e.image.toBase64());
    return o;
}

QJsonObject bandJson(const TBand &b)
{
    QJsonArray elements;
    for (const TElement &e : b.elements)
        elements.append(elementJson(e));
    return {{u"height"_s, b.height}, {u"elements"_s, elements}};
}

QJsonObject sectionJson(const TSection &s)
{
    QJsonObject o{{u"pipeline"_s, s.pipeline}, {u"detail"_s, bandJson(s.detail)}};
    if (s.header.present())
        o[u"header"_s] = bandJson(s.header);
    if (s.footer.present())
        o[u"footer"_s] = bandJson(s.footer);
    if (!s.groups.isEmpty()) {
        QJsonArray groups;
        for (const TGroup &g : s.groups)
            groups.append(QJsonObject{
                {u"field"_s, g.field}, {u"header"_s, bandJson(g.header)}, {u"footer"_s, bandJson(g.footer)}});
        o[u"groups"_s] = groups;
    }
    if (!s.children.isEmpty()) {
        QJsonArray children;
        for (const TSection &c : s.children)
            children.append(sectionJson(c));
        o[u"children"_s] = children;
    }
    return o;
}

// ---- reading -------------------------------------------------------------------------------------------------

double number(const QJsonObject &o, const char *key, double fallback, bool required = false)
{
    const QJsonValue v = o.value(QLatin1StringView(key));
    if (v.isUndefined()) {
        if (required)
            throw Bad{u"„%1“ fehlt"_s.arg(QLatin1StringView(key))};
        return fallback;
    }
    if (!v.isDouble() || v.toDouble() < 0)
        throw Bad{u"„%1“ ist keine Länge"_s.arg(QLatin1StringView(key))};
    return v.toDouble();
}

QString text(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1StringView(key));
    if (v.isUndefined())
        return {};
    if (!v.isString())
        throw Bad{u"„%1“ ist kein Text"_s.arg(QLatin1StringView(key))};
    return v.toString();
}

bool flag(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1StringView(key));
    if (!v.isUndefined() && !v.isBool())
        throw Bad{u"„%1“ ist kein Schalter"_s.arg(QLatin1StringView(key))};
    return v.toBool();
}

QJsonObject object(const QJsonValue &v, const char *what)
{
    if (!v.isObject())
        throw Bad{u"„%1“ ist kein Objekt"_s.arg(QLatin1StringView(what))};
    return v.toObject();
}

QJsonArray array(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1StringView(key));
    if (v.isUndefined())
        return {};
    if (!v.isArray())
        throw Bad{u"„%1“ ist keine Liste"_s.arg(QLatin1StringView(key))};
    return v.toArray();
}

TFontSpec readFont(const QJsonObject &o)
{
    TFontSpec f;
    if (o.contains("family"_L1))
        f.family = text(o, "family");
    f.size = number(o, "size", f.size);
    if (f.size <= 0)
        throw Bad{u"Schriftgröße 0"_s};
    f.bold = flag(o, "bold");
    f.italic = flag(o, "italic");
    return f;
}

TElement readElement(const QJsonObject &o)
{
    TElement e;
    const QString type = text(o, "type");
    bool known = false;
    for (const KindName &k : kKinds)
        if (type == k.name) {
            e.kind = k.kind;
            known = true;
        }
    if (!known)
        throw Bad{u"unbekanntes Element „%1“"_s.arg(type)};
    const QJsonArray r = array(o, "rect");
    if (r.size() != 4)
        throw Bad{u"Element „%1“ ohne Lage"_s.arg(type)};
    for (const QJsonValue &v : r)
        if (!v.isDouble())
            throw Bad{u"Element „%1“ ohne Lage"_s.arg(type)};
    e.rect = QRectF(r[0].toDouble(), r[1].toDouble(), r[2].toDouble(), r[3].toDouble());
    e.text = text(o, "text");
    e.pipeline = text(o, "pipeline");
    e.field = text(o, "field");
    e.format = text(o, "format");
    if (o.contains("font"_L1))
        e.font = readFont(object(o.value("font"_L1), "font"));
    const QString align = text(o, "align");
    if (align == u"center")
        e.align = HAlign::Center;
    else if (align == u"right")
        e.align = HAlign::Right;
    else if (!align.isEmpty() && align != u"left")
        throw Bad{u"unbekannte Ausrichtung „%1“"_s.arg(align)};
    e.stretch = flag(o, "stretch");
    e.lineWidth = number(o, "lineWidth", e.lineWidth);
    const QString image = text(o, "image");
    if (!image.isEmpty()) {
        auto decoded = QByteArray::fromBase64Encoding(image.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw Bad{u"Bild ist kein Base64"_s};
        e.image = *decoded;
    }
    const bool needsField = e.kind == ElementKind::Field || e.kind == ElementKind::Sum;
    if (needsField && (e.pipeline.isEmpty() || e.field.isEmpty()))
        throw Bad{u"Element „%1“ ohne Pipeline und Feld"_s.arg(type)};
    return e;
}

TBand readBand(const QJsonValue &v, const char *what)
{
    TBand b;
    if (v.isUndefined())
        return b;
    const QJsonObject o = object(v, what);
    b.height = number(o, "height", 0, true);
    for (const QJsonValue &e : array(o, "elements"))
        b.elements << readElement(object(e, "element"));
    return b;
}

TSection readSection(const QJsonObject &o, int depth)
{
    if (depth > 8)
        throw Bad{u"Unterberichte zu tief verschachtelt"_s};
    TSection s;
    s.pipeline = text(o, "pipeline");
    if (s.pipeline.isEmpty())
        throw Bad{u"Bereich ohne Pipeline"_s};
    s.header = readBand(o.value("header"_L1), "header");
    s.detail = readBand(o.value("detail"_L1), "detail");
    s.footer = readBand(o.value("footer"_L1), "footer");
    for (const QJsonValue &g : array(o, "groups")) {
        const QJsonObject go = object(g, "group");
        TGroup group;
        group.field = text(go, "field");
        if (group.field.isEmpty())
            throw Bad{u"Gruppe ohne Feld"_s};
        group.header = readBand(go.value("header"_L1), "header");
        group.footer = readBand(go.value("footer"_L1), "footer");
        s.groups << group;
    }
    for (const QJsonValue &c : array(o, "children"))
        s.children << readSection(object(c, "children"), depth + 1);
    return s;
}

} // namespace

QString ElementKindName(ElementKind Kind)
{
    for (const KindName &k : kKinds)
        if (k.kind == Kind)
            return k.name;
    return {};
}

TElement TElement::makeLabel(const QString &text, const QRectF &rect)
{
    TElement e;
    e.kind = ElementKind::Label;
    e.text = text;
    e.rect = rect;
    return e;
}

TElement TElement::makeField(const QString &pipeline, const QString &field, const QRectF &rect, const QString &format)
{
    TElement e;
    e.kind = ElementKind::Field;
    e.pipeline = pipeline;
    e.field = field;
    e.rect = rect;
    e.format = format;
    return e;
}

bool TSection::operator==(const TSection &o) const
{
    return pipeline == o.pipeline && header == o.header && groups == o.groups && detail == o.detail &&
           children == o.children && footer == o.footer;
}

TPageSpec TPageSpec::A4()
{
    return {};
}

TPageSpec TPageSpec::Roll80()
{
    TPageSpec p;
    p.paper = u"Roll80"_s;
    p.width = 80;
    p.height = 297; // the longest piece before the roll goes on to a further page
    p.left = p.right = 4;
    p.top = p.bottom = 4;
    p.roll = true;
    return p;
}

bool IsOurFormat(const QByteArray &Data)
{
    const QJsonDocument doc = QJsonDocument::fromJson(Data);
    return doc.isObject() && doc.object().contains(QLatin1StringView(kMagicKey));
}

std::optional<TReportTemplate> ReadTemplate(const QByteArray &Data, QString *Error)
{
    auto fail = [Error](const QString &why) -> std::optional<TReportTemplate> {
        if (Error)
            *Error = why;
        return std::nullopt;
    };
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(Data, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject() ||
        !doc.object().contains(QLatin1StringView(kMagicKey)))
        return fail(u"Die Druckvorlage ist nicht im Format dieser Kasse gespeichert und kann nicht geladen werden."_s);
    const QJsonObject root = doc.object();
    const QJsonValue version = root.value(QLatin1StringView(kMagicKey));
    if (!version.isDouble() || version.toInt() < 1 || version.toInt() > kFormatVersion)
        return fail(u"Die Druckvorlage hat die Formatversion %1; diese Kasse liest bis Version %2."_s
                        .arg(version.toVariant().toString())
                        .arg(kFormatVersion));
    try {
        TReportTemplate t;
        t.name = text(root, "name");
        if (root.contains("page"_L1)) {
            const QJsonObject p = object(root.value("page"_L1), "page");
            t.page.paper = p.contains("paper"_L1) ? text(p, "paper") : t.page.paper;
            t.page.width = number(p, "width", t.page.width);
            t.page.height = number(p, "height", t.page.height);
            t.page.left = number(p, "left", t.page.left);
            t.page.top = number(p, "top", t.page.top);
            t.page.right = number(p, "right", t.page.right);
            t.page.bottom = number(p, "bottom", t.page.bottom);
            t.page.roll = flag(p, "roll");
            if (t.page.width <= t.page.left + t.page.right || t.page.height <= t.page.top + t.page.bottom)
                throw Bad{u"die Ränder sind größer als die Seite"_s};
        }
        t.title = readBand(root.value("title"_L1), "title");
        t.pageHeader = readBand(root.value("pageHeader"_L1), "pageHeader");
        t.pageFooter = readBand(root.value("pageFooter"_L1), "pageFooter");
        t.summary = readBand(root.value("summary"_L1), "summary");
        for (const QJsonValue &s : array(root, "sections"))
            t.sections << readSection(object(s, "section"), 0);
        return t;
    } catch (const Bad &b) {
        return fail(u"Die Druckvorlage ist beschädigt: "_s + b.what + u'.');
    }
}

QByteArray WriteTemplate(const TReportTemplate &t)
{
    QJsonObject root{{QLatin1StringView(kMagicKey), kFormatVersion}, {u"name"_s, t.name}};
    root[u"page"_s] = QJsonObject{{u"paper"_s, t.page.paper}, {u"width"_s, t.page.width},
                                  {u"height"_s, t.page.height}, {u"left"_s, t.page.left},
                                  {u"top"_s, t.page.top},       {u"right"_s, t.page.right},
                                  {u"bottom"_s, t.page.bottom}, {u"roll"_s, t.page.roll}};
    auto band = [&root](const char *key, const TBand &b) {
        if (b.present())
            root[QLatin1StringView(key)] = bandJson(b);
    };
    band("title", t.title);
    band("pageHeader", t.pageHeader);
    band("pageFooter", t.pageFooter);
    band("summary", t.summary);
    QJsonArray sections;
    for (const TSection &s : t.sections)
        sections.append(sectionJson(s));
    root[u"sections"_s] = sections;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace kivo::report
