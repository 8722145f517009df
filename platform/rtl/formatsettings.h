#pragma once
// Number and date settings used by every formatter of the run-time layer.
//
// The program formats with fixed German settings (decimal comma, thousands point, dd.mm.yyyy,
// hh:nn:ss) and never looks at the system locale. Places that must write a decimal point
// (SQL values, fiscal process data) pass pointFormatSettings() explicitly.

#include <QChar>
#include <QString>

#include <array>

namespace kivo::rtl {

struct FormatSettings
{
    QChar DecimalSeparator;
    QChar ThousandSeparator; // a null QChar switches digit grouping off
    QChar DateSeparator;     // what "/" stands for in date masks
    QChar TimeSeparator;     // what ":" stands for in date masks
    QString ShortDateFormat;
    QString LongDateFormat;
    QString ShortTimeFormat;
    QString LongTimeFormat;
    QString TimeAMString;
    QString TimePMString;
    QString CurrencyString;
    int CurrencyFormat = 0; // position of the currency for positive amounts (0 "$n", 1 "n$", 2 "$ n", 3 "n $")
    int NegCurrFormat = 0;  // layout of negative amounts, 0 to 15 as in the classic table
    int CurrencyDecimals = 2;
    int TwoDigitYearCenturyWindow = 50;
    std::array<QString, 12> ShortMonthNames;
    std::array<QString, 12> LongMonthNames;
    std::array<QString, 7> ShortDayNames; // index 0 is Sunday
    std::array<QString, 7> LongDayNames;
};

// The program's settings: German, fixed.
const FormatSettings &programFormatSettings();

// The program's settings with a decimal point and "," as thousands separator, for texts that
// other programs read (SQL values, process data, export files that want a point).
const FormatSettings &pointFormatSettings();

} // namespace kivo::rtl
