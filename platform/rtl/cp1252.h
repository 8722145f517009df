#pragma once
// Windows-1252, the single-byte code page of receipt files and printer text.
//
// Decoding is total: the five bytes the code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) become the control characters of the same number, so every byte string survives a round
// trip. Encoding writes "?" for each character (code point) the code page cannot hold.

#include <QByteArray>
#include <QString>

namespace kivo::rtl {

QString Cp1252Decode(const QByteArray &Bytes);
QByteArray Cp1252Encode(const QString &Text);

// The byte of one code point, or -1 when the code page has none.
int Cp1252Byte(char32_t CodePoint);

} // namespace kivo::rtl
