#pragma once
// Number to text as the program shows it: FloatToStr, FloatToStrF and FormatFloat masks.
//
// All of them round the value's decimal digits half away from zero, and a value that rounds to
// zero never carries a minus sign.

#include "platform/rtl/formatsettings.h"

#include <QString>

namespace kivo::rtl {

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Precision: significant digits (ffGeneral, ffExponent) or the digit count above which ffFixed,
// ffNumber and ffCurrency fall back to the general form. Digits: minimum exponent digits
// (ffGeneral, ffExponent, 0 to 4) or the number of decimals (the other forms, 0 to 18).
QString FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits,
                    const FormatSettings &Settings = programFormatSettings());

// Shortest general form with up to 15 significant digits ("1,5", "1E20", "1E-5").
QString FloatToStr(double Value, const FormatSettings &Settings = programFormatSettings());

// Formats with a mask: "0" digit, "#" optional digit, "." decimal separator, "," thousands
// grouping, "E+00"/"E-00" scientific form, text in quotes copied, up to three sections
// "positive;negative;zero". An empty mask gives FloatToStr.
QString FormatFloat(const QString &Mask, double Value, const FormatSettings &Settings = programFormatSettings());

} // namespace kivo::rtl
