/*
 * Converts colours between TColor numbers, QColor and written text, and rewrites font tags into a
 * form Qt's rich text understands. A TColor is either a plain colour with red in the lowest byte
 * or, with a high byte of FF, an index into a fixed table of system colours. The markup conversion
 * finds each opening font tag, has its attributes rebuilt, and reads their colours through the
 * same text parser that other callers can use. Nothing here keeps state beyond constant tables and
 * compiled patterns.
 */
#include "ui/vexacolor.h"

#include <QHash>
#include <QRegularExpression>

#include <array>

namespace kivo {

namespace {

// The desktop's standard values of the system palette, by index, as 0xRRGGBB.
constexpr std::array<quint32, 31> kSystemColors = {
    0xC8C8C8, // scroll bar
    0x000000, // background
    0x99B4D1, // active caption
    0xBFCDDB, // inactive caption
    0xF0F0F0, // menu
    0xFFFFFF, // window
    0x646464, // window frame
    0x000000, // menu text
    0x000000, // window text
    0x000000, // caption text
    0xB4B4B4, // active border
    0xF4F7FC, // inactive border
    0xABABAB, // application work space
    0x0078D7, // highlight
    0xFFFFFF, // highlight text
    0xF0F0F0, // button face
    0xA0A0A0, // button shadow
    0x6D6D6D, // grey text
    0x000000, // button text
    0x000000, // inactive caption text
    0xFFFFFF, // button highlight
    0x696969, // 3-D dark shadow
    0xE3E3E3, // 3-D light
    0x000000, // info text
    0xFFFFE1, // info background
    0x000000, // (unused)
    0x0066CC, // hot light
    0xB9D1EA, // gradient active caption
    0xD7E4F2, // gradient inactive caption
    0x0078D7, // menu highlight
    0xF0F0F0, // menu bar
};

// Built on the first call and then shared. The keys are lower case, so a lookup must lower its
// text first. Plain values are in TColor order: 0xF0CAA6 is red A6, green CA, blue F0. Values
// starting with FF are indexes into kSystemColors.
const QHash<QString, TColor> &ColorNames()
{
    static const QHash<QString, TColor> names = {
        {QStringLiteral("clblack"), clBlack},
        {QStringLiteral("clmaroon"), clMaroon},
        {QStringLiteral("clgreen"), clGreen},
        {QStringLiteral("clolive"), clOlive},
        {QStringLiteral("clnavy"), clNavy},
        {QStringLiteral("clpurple"), clPurple},
        {QStringLiteral("clteal"), clTeal},
        {QStringLiteral("clgray"), clGray},
        {QStringLiteral("clsilver"), clSilver},
        {QStringLiteral("clred"), clRed},
        {QStringLiteral("cllime"), clLime},
        {QStringLiteral("clyellow"), clYellow},
        {QStringLiteral("clblue"), clBlue},
        {QStringLiteral("clfuchsia"), clFuchsia},
        {QStringLiteral("claqua"), clAqua},
        {QStringLiteral("clwhite"), clWhite},
        {QStringLiteral("clltgray"), clSilver},
        {QStringLiteral("cldkgray"), clGray},
        {QStringLiteral("clmoneygreen"), 0xC0DCC0},
        {QStringLiteral("clskyblue"), 0xF0CAA6},
        {QStringLiteral("clcream"), 0xF0FBFF},
        {QStringLiteral("clmedgray"), 0xA4A0A0},
        {QStringLiteral("clnone"), clNone},
        {QStringLiteral("cldefault"), clDefault},
        {QStringLiteral("clscrollbar"), 0xFF000000},
        {QStringLiteral("clbackground"), 0xFF000001},
        {QStringLiteral("clactivecaption"), 0xFF000002},
        {QStringLiteral("clinactivecaption"), 0xFF000003},
        {QStringLiteral("clmenu"), 0xFF000004},
        {QStringLiteral("clwindow"), clWindow},
        {QStringLiteral("clwindowframe"), 0xFF000006},
        {QStringLiteral("clmenutext"), 0xFF000007},
        {QStringLiteral("clwindowtext"), clWindowText},
        {QStringLiteral("clcaptiontext"), 0xFF000009},
        {QStringLiteral("clactiveborder"), 0xFF00000A},
        {QStringLiteral("clinactiveborder"), 0xFF00000B},
        {QStringLiteral("clappworkspace"), 0xFF00000C},
        {QStringLiteral("clhighlight"), clHighlight},
        {QStringLiteral("clhighlighttext"), clHighlightText},
        {QStringLiteral("clbtnface"), clBtnFace},
        {QStringLiteral("clbtnshadow"), clBtnShadow},
        {QStringLiteral("clgraytext"), clGrayText},
        {QStringLiteral("clbtntext"), clBtnText},
        {QStringLiteral("clinactivecaptiontext"), 0xFF000013},
        {QStringLiteral("clbtnhighlight"), clBtnHighlight},
        {QStringLiteral("cl3ddkshadow"), 0xFF000015},
        {QStringLiteral("cl3dlight"), 0xFF000016},
        {QStringLiteral("clinfotext"), 0xFF000017},
        {QStringLiteral("clinfobk"), 0xFF000018},
        {QStringLiteral("clhotlight"), 0xFF00001A},
        {QStringLiteral("clgradientactivecaption"), 0xFF00001B},
        {QStringLiteral("clgradientinactivecaption"), 0xFF00001C},
        {QStringLiteral("clmenuhighlight"), 0xFF00001D},
        {QStringLiteral("clmenubar"), 0xFF00001E},
    };
    return names;
}

QString HexName(const QColor &color)
{
    return color.name(QColor::HexRgb);
}

// Group 3 holds a double-quoted value, group 4 a single-quoted one and group 5 a bare one. Testing
// the start position rather than the text tells an empty quoted value from a group that took no
// part in the match.
QString Unquoted(const QRegularExpressionMatch &m)
{
    if (m.capturedStart(3) >= 0)
        return m.captured(3);
    if (m.capturedStart(4) >= 0)
        return m.captured(4);
    return m.captured(5);
}

// Rebuilds the tag from the attributes it knows and drops the others. For example,
// color="clSkyBlue" size=12 becomes color="#a6caf0" style="font-size:12pt". Background, size and
// given styles are collected first, because they have to share one style attribute.
QString ConvertFontTag(const QString &attributes)
{
    static const QRegularExpression attrRe(
        QStringLiteral(R"re(([A-Za-z-]+)\s*=\s*("([^"]*)"|'([^']*)'|([^\s"'>]+)))re"));
    QString out = QStringLiteral("<font");
    QStringList styles;
    auto it = attrRe.globalMatch(attributes);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString key = m.captured(1).toLower();
        const QString value = Unquoted(m);
        if (key == QLatin1String("color") || key == QLatin1String("bgcolor")) {
            // Text that cannot be read and names that mean no colour, such as clNone, both leave
            // the attribute out, so the surrounding colour stays in force.
            const auto color = ParseColorText(value);
            if (!color || !color->isValid())
                continue;
            if (key == QLatin1String("color"))
                out += QStringLiteral(" color=\"%1\"").arg(HexName(*color));
            else
                styles << QStringLiteral("background-color:%1").arg(HexName(*color));
        } else if (key == QLatin1String("size")) {
            bool ok = false;
            // The number is taken as points and moved into a style, because HTML's own size
            // attribute is a small relative scale. Zero, negative or non-numeric sizes are
            // dropped.
            const int points = value.trimmed().toInt(&ok);
            if (ok && points > 0)
                styles << QStringLiteral("font-size:%1pt").arg(points);
        } else if (key == QLatin1String("face")) {
            // Escaping keeps a quote inside the font name from ending the attribute early.
            out += QStringLiteral(" face=\"%1\"").arg(value.toHtmlEscaped());
        } else if (key == QLatin1String("style")) {
            styles << value;
        }
    }
    if (!styles.isEmpty())
        out += QStringLiteral(" style=\"%1\"").arg(styles.join(u';'));
    out += u'>';
    return out;
}

} // namespace

// Returns an invalid QColor for "no colour", which callers test with isValid(). Outside the system
// range the high byte is ignored, so 0x02FF9933 gives the same colour as 0xFF9933.
QColor ToQColor(TColor color)
{
    if (color == clNone || color == clDefault)
        return {};
    if ((color & 0xFF000000u) == 0xFF000000u) {
        const quint32 index = color & 0x00FFFFFFu;
        // The table has 31 entries, so 0xFF00001E is the last valid index and anything above it
        // gives no colour.
        if (index >= kSystemColors.size())
            return {};
        // The table is written as 0xRRGGBB, the reverse of a plain TColor, so red comes from the
        // high end here and from the low end below. Example: 0xFF00000F is index 15, the button
        // face, F0F0F0.
        const quint32 rgb = kSystemColors[index];
        return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
    }
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

// The result is always a plain colour: #ABD5FD becomes 0xFDD5AB. Transparency is lost, a system
// colour does not get its index back, and clDefault passed through ToQColor returns as clNone.
TColor FromQColor(const QColor &color)
{
    if (!color.isValid())
        return clNone;
    return TColor(color.red()) | (TColor(color.green()) << 8) | (TColor(color.blue()) << 16);
}

// An empty optional means the text was not understood; a filled one can still hold an invalid
// colour, as for clNone. Callers need to check both.
std::optional<QColor> ParseColorText(QStringView text)
{
    const QString t = text.trimmed().toString();
    if (t.isEmpty())
        return std::nullopt;
    if (t.startsWith(QLatin1String("cl"), Qt::CaseInsensitive)) {
        const auto it = ColorNames().constFind(t.toLower());
        if (it == ColorNames().constEnd())
            return std::nullopt;
        return ToQColor(*it);
    }
    bool ok = false;
    // Hexadecimal after a dollar sign is a TColor, so $FF9933 is the blue #3399FF, while the same
    // digits after a hash sign are read red first and give an orange. At most eight digits are
    // allowed.
    if (t.startsWith(u'$')) {
        const TColor value = t.mid(1).toUInt(&ok, 16);
        if (!ok || t.size() > 9)
            return std::nullopt;
        return ToQColor(value);
    }
    if (t.startsWith(u'#')) {
        QColor c(t);
        if (!c.isValid())
            return std::nullopt;
        return c;
    }
    // Read as 64 bits so that the whole unsigned 32-bit range fits and negative or larger numbers
    // can be refused. Decimal 255 is pure red, and 4278190095, which is 0xFF00000F, is the button
    // face.
    const qlonglong value = t.toLongLong(&ok);
    if (!ok || value < 0 || value > 0xFFFFFFFFLL)
        return std::nullopt;
    return ToQColor(TColor(value));
}

// Copies the text between matches unchanged and replaces only opening font tags. Closing tags do
// not match because of their slash and pass through as they are, as does all other markup.
QString VexaHtmlToQt(const QString &markup)
{
    static const QRegularExpression fontRe(QStringLiteral(R"re(<\s*font\b([^>]*)>)re"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString out;
    out.reserve(markup.size() + 32);
    qsizetype last = 0;
    auto it = fontRe.globalMatch(markup);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(markup).mid(last, m.capturedStart(0) - last);
        out += ConvertFontTag(m.captured(1));
        last = m.capturedEnd(0);
    }
    // Adds what follows the last tag; with no font tag at all this is the whole input.
    out += QStringView(markup).mid(last);
    return out;
}

// Meant for plain text before it is put into markup. Applied to finished markup, it would turn the
// tags themselves into visible text.
QString VexaHtmlEscape(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace kivo
