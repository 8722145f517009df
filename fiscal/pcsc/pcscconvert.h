#pragma once
// Conversions of the card-reader layer between reader-name lists, bytes and hexadecimal text.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kivo::pcsc {

// A list of names each ended by a zero character, the whole ended by a second zero, into List (empty names
// dropped); false when the list is not properly ended.
bool PCSCMultiStringToList(const char16_t *Names, qsizetype Size, QStringList &List);
bool PCSCMultiStringToList(const char *Names, qsizetype Size, QStringList &List);
// Upper-case pairs separated by single blanks ("3B DF 18").
QString BytesToHexText(const QByteArray &Bytes);
// Only the decimal digits of the bytes' two-digit hexadecimal form (BCD data as its digits).
QString BytesToDigitText(const QByteArray &Bytes);
// The value of a hexadecimal digit (either case); -1 for any other character.
int HexCharValue(QChar C);
// Every character but 0-9 and A-F (either case) dropped, a leading "0" when the count is odd, then pairs to bytes.
QByteArray HexTextToBytes(const QString &Text);

} // namespace kivo::pcsc
