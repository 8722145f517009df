#pragma once
// Colours as the till stores them ($00BBGGRR values and the classic colour names such as clRed),
// and the conversion of the till's rich-text markup into Qt rich text.
#include <QColor>
#include <QString>
#include <QStringView>
#include <optional>

namespace kivo {

using TColor = quint32;

// The named colours of the classic palette, as $00BBGGRR values.
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;
// System colours: the high byte 0xFF marks an index into the system palette.
inline constexpr TColor clWindow = 0xFF000005;
inline constexpr TColor clWindowText = 0xFF000008;
inline constexpr TColor clHighlight = 0xFF00000D;
inline constexpr TColor clHighlightText = 0xFF00000E;
inline constexpr TColor clBtnFace = 0xFF00000F;
inline constexpr TColor clBtnShadow = 0xFF000010;
inline constexpr TColor clGrayText = 0xFF000011;
inline constexpr TColor clBtnText = 0xFF000012;
inline constexpr TColor clBtnHighlight = 0xFF000014;

// A stored colour as a QColor. clNone and clDefault give an invalid QColor (nothing is painted);
// system colours give the standard desktop values.
QColor ToQColor(TColor color);

// The inverse for plain RGB colours (alpha is dropped).
TColor FromQColor(const QColor &color);

// A colour written in markup or settings: a name such as "clRed" (any case), "$00BBGGRR" or "$BBGGRR",
// "#RRGGBB", or a decimal number. Empty when the text is none of these.
std::optional<QColor> ParseColorText(QStringView text);

// The till's rich-text markup (FONT tags with colour names, $BBGGRR values and point sizes) as Qt rich text.
// Everything else of the text passes through unchanged.
QString VexaHtmlToQt(const QString &markup);

// Plain text made safe to put into rich text: <, >, & and " are escaped, line breaks are kept as they are.
QString VexaHtmlEscape(const QString &text);

} // namespace kivo
