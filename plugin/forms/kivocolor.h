#pragma once
// Colours of the plug-in's controls, written as the controls set them: Windows colour values in
// blue-green-red order (12289087 is $BB843F: red 63, green 132, blue 187).
#include <QColor>

namespace kivo::find {

inline QColor BgrColor(quint32 value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

inline constexpr quint32 clSilver = 0xC0C0C0;
inline constexpr quint32 clGray = 0x808080;
inline constexpr quint32 clWhite = 0xFFFFFF;
inline constexpr quint32 clBlack = 0x000000;
inline constexpr quint32 clBtnShadow = 0xA0A0A0;

} // namespace kivo::find
