#pragma once
// Text to number with the program's settings; the Str... forms raise EConvertError.
//
// Integers: leading blanks, an optional sign, decimal digits or a hexadecimal number with "$" or
// "0x"; nothing may follow. Floats: blanks around, an optional sign, digits with the settings'
// decimal separator (no thousands separator) and an optional exponent ("E-3").

#include "platform/rtl/errors.h"
#include "platform/rtl/formatsettings.h"

#include <QString>

namespace kivo::rtl {

bool TryStrToInt(const QString &S, int &Value);
bool TryStrToInt64(const QString &S, qint64 &Value);
int StrToInt(const QString &S);
qint64 StrToInt64(const QString &S);
int StrToIntDef(const QString &S, int Default);
qint64 StrToInt64Def(const QString &S, qint64 Default);
QString IntToStr(qint64 Value);

bool TryStrToFloat(const QString &S, double &Value, const FormatSettings &Settings = programFormatSettings());
double StrToFloat(const QString &S, const FormatSettings &Settings = programFormatSettings());
double StrToFloatDef(const QString &S, double Default, const FormatSettings &Settings = programFormatSettings());

// The value of one hexadecimal digit (0-9, a-f, A-F), -1 for any other character.
int HexDigitValue(QChar c);

} // namespace kivo::rtl
