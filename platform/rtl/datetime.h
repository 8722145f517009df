#pragma once
// TDateTime: days since 30.12.1899 with the time of day as fraction, as stored values carry it,
// and FormatDateTime with the classic mask letters.
//
// A TDateTime has no time zone; conversions to and from QDateTime use the wall-clock date and
// time of the QDateTime (local time unless stated). Before 30.12.1899 the whole part counts the
// days backwards and the fraction is still the time of day: -1.25 is 29.12.1899 06:00.

#include "platform/rtl/errors.h"
#include "platform/rtl/formatsettings.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace kivo::rtl {

using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;
constexpr double UnixDateDelta = 25569.0; // 01.01.1970 as TDateTime

bool TryEncodeDate(int Year, int Month, int Day, TDateTime &Value);
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime &Value);
TDateTime EncodeDate(int Year, int Month, int Day);         // EConvertError when invalid
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec); // EConvertError when invalid
void DecodeDate(TDateTime Value, int &Year, int &Month, int &Day);
void DecodeTime(TDateTime Value, int &Hour, int &Min, int &Sec, int &MSec);
int DayOfWeek(TDateTime Value); // 1 Sunday ... 7 Saturday

TDateTime Now();
TDateTime Today();

// Wall clock of the QDateTime; an invalid QDateTime gives 0. A null time counts as midnight.
TDateTime QDateTimeToDateTime(const QDateTime &Value);
TDateTime QDateToDateTime(const QDate &Value);
// The moment as a QDateTime in the given time spec (local time by default).
QDateTime DateTimeToQDateTime(TDateTime Value, Qt::TimeSpec Spec = Qt::LocalTime);

// Unix seconds read as UTC wall clock, and back.
TDateTime UnixToDateTime(qint64 Seconds);
qint64 DateTimeToUnix(TDateTime Value);

// Masks: d dd ddd dddd ddddd (short date) dddddd (long date), m mm mmm mmmm (m after h is the
// minute), yy yyyy, h hh, n nn, s ss, z zzz, t (short time), tt (long time), c, am/pm, a/p,
// ampm, "/" date separator, ":" time separator, text in quotes. An empty mask means "c".
QString FormatDateTime(const QString &Mask, TDateTime Value, const FormatSettings &Settings = programFormatSettings());
QString FormatDateTime(const QString &Mask, const QDateTime &Value,
                       const FormatSettings &Settings = programFormatSettings());

// Reading dates and times in the order of the short date format (day, month, year); a missing
// year is the current one, a two-digit year falls into the settings' century window.
bool TryStrToDate(const QString &S, TDateTime &Value, const FormatSettings &Settings = programFormatSettings());
bool TryStrToTime(const QString &S, TDateTime &Value, const FormatSettings &Settings = programFormatSettings());
bool TryStrToDateTime(const QString &S, TDateTime &Value, const FormatSettings &Settings = programFormatSettings());
TDateTime StrToDate(const QString &S, const FormatSettings &Settings = programFormatSettings());
TDateTime StrToDateTime(const QString &S, const FormatSettings &Settings = programFormatSettings());

} // namespace kivo::rtl
