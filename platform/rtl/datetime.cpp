#include "platform/rtl/datetime.h"

#include <QStringList>

#include <cmath>

namespace kivo::rtl {

namespace {

constexpr qint64 kMsPerDay = 86400000;

qint64 baseJulianDay()
{
    static const qint64 jd = QDate(1899, 12, 30).toJulianDay();
    return jd;
}

// Whole days since 30.12.1899 and milliseconds of the day, rounded to the millisecond.
struct Stamp
{
    qint64 days = 0;
    qint64 ms = 0;
};

Stamp toStamp(TDateTime v)
{
    Stamp s;
    // Outside 01.01.0001 to 31.12.9999 (and NaN) there is no date; such values read as the base date.
    if (!std::isfinite(v) || v <= -693594.0 || v >= 2958466.0)
        return s;
    const double whole = std::trunc(v);
    const double frac = std::fabs(v - whole);
    s.days = static_cast<qint64>(whole);
    s.ms = std::llround(frac * MSecsPerDay);
    if (s.ms >= kMsPerDay) {
        s.ms -= kMsPerDay;
        s.days += 1;
    }
    return s;
}

TDateTime fromStamp(qint64 days, qint64 ms)
{
    const double frac = static_cast<double>(ms) / MSecsPerDay;
    return days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
}

struct Parts
{
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, msec = 0;
    int dayOfWeek = 7; // 1 Sunday
};

Parts decode(TDateTime v)
{
    const Stamp s = toStamp(v);
    Parts p;
    const QDate date = QDate::fromJulianDay(baseJulianDay() + s.days);
    p.year = date.year();
    p.month = date.month();
    p.day = date.day();
    p.dayOfWeek = date.dayOfWeek() % 7 + 1;
    p.hour = static_cast<int>(s.ms / 3600000);
    p.minute = static_cast<int>(s.ms / 60000 % 60);
    p.second = static_cast<int>(s.ms / 1000 % 60);
    p.msec = static_cast<int>(s.ms % 1000);
    return p;
}

QString number(int value, int digits)
{
    QString s = QString::number(value < 0 ? -value : value);
    while (s.size() < digits)
        s.prepend(QLatin1Char('0'));
    return value < 0 ? QLatin1Char('-') + s : s;
}

bool startsWithCI(const QString &s, qsizetype at, const char *what)
{
    const QString w = QString::fromLatin1(what);
    return s.mid(at, w.size()).compare(w, Qt::CaseInsensitive) == 0;
}

bool isQuote(QChar c)
{
    return c == QLatin1Char('\'') || c == QLatin1Char('"');
}

void appendFormat(QString &out, const QString &fmt, const Parts &p, const FormatSettings &fs, int level)
{
    if (level >= 2)
        return;
    char16_t lastToken = 0;
    const qsizetype n = fmt.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar starter = fmt[i];
        const qsizetype tokenStart = i;
        ++i;
        char16_t token = starter.unicode();
        if (token >= 'a' && token <= 'z')
            token = static_cast<char16_t>(token - 32);
        if (token >= 'A' && token <= 'Z') {
            if (token == 'M' && lastToken == 'H')
                token = 'N';
            lastToken = token;
        }
        auto count = [&]() {
            int c = 1;
            while (i < n && fmt[i] == starter) {
                ++i;
                ++c;
            }
            return c;
        };
        switch (token) {
        case 'Y': {
            const int c = count();
            out += c <= 2 ? number(p.year % 100, 2) : number(p.year, 4);
            break;
        }
        case 'M': {
            const int c = count();
            if (c <= 2)
                out += number(p.month, c);
            else if (c == 3)
                out += fs.ShortMonthNames[static_cast<size_t>(p.month - 1)];
            else
                out += fs.LongMonthNames[static_cast<size_t>(p.month - 1)];
            break;
        }
        case 'D': {
            const int c = count();
            if (c <= 2)
                out += number(p.day, c);
            else if (c == 3)
                out += fs.ShortDayNames[static_cast<size_t>(p.dayOfWeek - 1)];
            else if (c == 4)
                out += fs.LongDayNames[static_cast<size_t>(p.dayOfWeek - 1)];
            else if (c == 5)
                appendFormat(out, fs.ShortDateFormat, p, fs, level + 1);
            else
                appendFormat(out, fs.LongDateFormat, p, fs, level + 1);
            break;
        }
        case 'H': {
            int c = count();
            // The hour is on the 12-hour clock when the next "a" after it (outside quotes, before
            // another hour) starts an am/pm marker.
            bool twelve = false;
            QChar quote;
            for (qsizetype j = i; j < n; ++j) {
                const QChar x = fmt[j];
                if (!quote.isNull()) {
                    if (x == quote)
                        quote = QChar();
                    continue;
                }
                if (isQuote(x)) {
                    quote = x;
                } else if (x == QLatin1Char('a') || x == QLatin1Char('A')) {
                    twelve =
                        startsWithCI(fmt, j, "am/pm") || startsWithCI(fmt, j, "a/p") || startsWithCI(fmt, j, "ampm");
                    break;
                } else if (x == QLatin1Char('h') || x == QLatin1Char('H')) {
                    break;
                }
            }
            int h = p.hour;
            if (twelve) {
                if (h == 0)
                    h = 12;
                else if (h > 12)
                    h -= 12;
            }
            out += number(h, c > 2 ? 2 : c);
            break;
        }
        case 'N': {
            const int c = count();
            out += number(p.minute, c > 2 ? 2 : c);
            break;
        }
        case 'S': {
            const int c = count();
            out += number(p.second, c > 2 ? 2 : c);
            break;
        }
        case 'Z': {
            const int c = count();
            out += number(p.msec, c > 3 ? 3 : c);
            break;
        }
        case 'T': {
            const int c = count();
            appendFormat(out, c == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, p, fs, level + 1);
            break;
        }
        case 'C': {
            count();
            appendFormat(out, fs.ShortDateFormat, p, fs, level + 1);
            if (p.hour != 0 || p.minute != 0 || p.second != 0) {
                out += QLatin1Char(' ');
                appendFormat(out, fs.LongTimeFormat, p, fs, level + 1);
            }
            break;
        }
        case 'A': {
            if (startsWithCI(fmt, tokenStart, "am/pm")) {
                out += fmt.mid(p.hour >= 12 ? tokenStart + 3 : tokenStart, 2);
                i = tokenStart + 5;
            } else if (startsWithCI(fmt, tokenStart, "a/p")) {
                out += fmt.mid(p.hour >= 12 ? tokenStart + 2 : tokenStart, 1);
                i = tokenStart + 3;
            } else if (startsWithCI(fmt, tokenStart, "ampm")) {
                out += p.hour < 12 ? fs.TimeAMString : fs.TimePMString;
                i = tokenStart + 4;
            } else if (startsWithCI(fmt, tokenStart, "aaaa")) {
                out += fs.LongDayNames[static_cast<size_t>(p.dayOfWeek - 1)];
                i = tokenStart + 4;
            } else if (startsWithCI(fmt, tokenStart, "aaa")) {
                out += fs.ShortDayNames[static_cast<size_t>(p.dayOfWeek - 1)];
                i = tokenStart + 3;
            } else {
                out += starter;
            }
            break;
        }
        case '/':
            if (!fs.DateSeparator.isNull())
                out += fs.DateSeparator;
            break;
        case ':':
            if (!fs.TimeSeparator.isNull())
                out += fs.TimeSeparator;
            break;
        case '\'':
        case '"': {
            const qsizetype close = fmt.indexOf(starter, i);
            const qsizetype stop = close < 0 ? n : close;
            out += fmt.mid(i, stop - i);
            i = stop < n ? stop + 1 : n;
            break;
        }
        default:
            out += starter;
            break;
        }
    }
}

bool allDigits(const QString &s, int minLen, int maxLen)
{
    if (s.size() < minLen || s.size() > maxLen)
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

enum class DateOrder { DMY, MDY, YMD };

DateOrder dateOrder(const FormatSettings &fs)
{
    for (QChar c : fs.ShortDateFormat) {
        const QChar u = c.toUpper();
        if (u == QLatin1Char('D'))
            return DateOrder::DMY;
        if (u == QLatin1Char('M'))
            return DateOrder::MDY;
        if (u == QLatin1Char('Y'))
            return DateOrder::YMD;
    }
    return DateOrder::DMY;
}

bool scanDate(const QString &text, TDateTime &value, const FormatSettings &fs)
{
    const QString s = text.trimmed();
    if (s.isEmpty() || fs.DateSeparator.isNull())
        return false;
    QStringList parts = s.split(fs.DateSeparator);
    if (parts.size() >= 3 && parts.last().isEmpty())
        parts.removeLast(); // "1.3." as German users type it
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    const DateOrder order = dateOrder(fs);
    int d = 0, m = 0, y = QDate::currentDate().year();
    QString yearText;
    auto num = [](const QString &t) { return t.toInt(); };
    if (parts.size() == 2) {
        if (!allDigits(parts[0], 1, 2) || !allDigits(parts[1], 1, 2))
            return false;
        if (order == DateOrder::DMY) {
            d = num(parts[0]);
            m = num(parts[1]);
        } else {
            m = num(parts[0]);
            d = num(parts[1]);
        }
    } else {
        const int yi = order == DateOrder::YMD ? 0 : 2;
        const int mi = order == DateOrder::MDY ? 0 : 1;
        const int di = order == DateOrder::DMY ? 0 : (order == DateOrder::MDY ? 1 : 2);
        if (!allDigits(parts[di], 1, 2) || !allDigits(parts[mi], 1, 2) || !allDigits(parts[yi], 1, 4))
            return false;
        d = num(parts[di]);
        m = num(parts[mi]);
        yearText = parts[yi];
        y = num(yearText);
        if (yearText.size() <= 2) {
            const int centuryBase = QDate::currentDate().year() - fs.TwoDigitYearCenturyWindow;
            y += centuryBase / 100 * 100;
            if (fs.TwoDigitYearCenturyWindow > 0 && y < centuryBase)
                y += 100;
        }
    }
    return TryEncodeDate(y, m, d, value);
}

bool scanTime(const QString &text, TDateTime &value, const FormatSettings &fs)
{
    const QString s = text.trimmed();
    if (s.isEmpty() || fs.TimeSeparator.isNull())
        return false;
    const QStringList parts = s.split(fs.TimeSeparator);
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    int ms = 0;
    QString secText = parts.size() == 3 ? parts[2] : QStringLiteral("0");
    const qsizetype dec = secText.indexOf(fs.DecimalSeparator);
    if (dec >= 0) {
        const QString msText = secText.mid(dec + 1);
        if (!allDigits(msText, 1, 3))
            return false;
        ms = msText.leftJustified(3, QLatin1Char('0')).toInt();
        secText = secText.left(dec);
    }
    if (!allDigits(parts[0], 1, 2) || !allDigits(parts[1], 1, 2) || !allDigits(secText, 1, 2))
        return false;
    return TryEncodeTime(parts[0].toInt(), parts[1].toInt(), secText.toInt(), ms, value);
}

} // namespace

bool TryEncodeDate(int Year, int Month, int Day, TDateTime &Value)
{
    if (Year < 1 || Year > 9999 || !QDate::isValid(Year, Month, Day))
        return false;
    Value = static_cast<double>(QDate(Year, Month, Day).toJulianDay() - baseJulianDay());
    return true;
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime &Value)
{
    if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999)
        return false;
    Value = static_cast<double>(((Hour * 60 + Min) * 60 + Sec) * 1000 + MSec) / MSecsPerDay;
    return true;
}

TDateTime EncodeDate(int Year, int Month, int Day)
{
    TDateTime v = 0;
    if (!TryEncodeDate(Year, Month, Day, v))
        throw EConvertError(QStringLiteral("Ungültiges Argument für Datumskodierung"));
    return v;
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec)
{
    TDateTime v = 0;
    if (!TryEncodeTime(Hour, Min, Sec, MSec, v))
        throw EConvertError(QStringLiteral("Ungültiges Argument für Zeitkodierung"));
    return v;
}

void DecodeDate(TDateTime Value, int &Year, int &Month, int &Day)
{
    const Parts p = decode(Value);
    Year = p.year;
    Month = p.month;
    Day = p.day;
}

void DecodeTime(TDateTime Value, int &Hour, int &Min, int &Sec, int &MSec)
{
    const Parts p = decode(Value);
    Hour = p.hour;
    Min = p.minute;
    Sec = p.second;
    MSec = p.msec;
}

int DayOfWeek(TDateTime Value)
{
    return decode(Value).dayOfWeek;
}

TDateTime Now()
{
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}

TDateTime Today()
{
    return QDateToDateTime(QDate::currentDate());
}

TDateTime QDateTimeToDateTime(const QDateTime &Value)
{
    const QDate date = Value.date();
    if (!date.isValid())
        return 0.0;
    const QTime time = Value.time();
    const qint64 ms = time.isValid() ? time.msecsSinceStartOfDay() : 0;
    return fromStamp(date.toJulianDay() - baseJulianDay(), ms);
}

TDateTime QDateToDateTime(const QDate &Value)
{
    return Value.isValid() ? static_cast<double>(Value.toJulianDay() - baseJulianDay()) : 0.0;
}

QDateTime DateTimeToQDateTime(TDateTime Value, Qt::TimeSpec Spec)
{
    const Stamp s = toStamp(Value);
    return QDateTime(QDate::fromJulianDay(baseJulianDay() + s.days),
                     QTime::fromMSecsSinceStartOfDay(static_cast<int>(s.ms)), Spec);
}

TDateTime UnixToDateTime(qint64 Seconds)
{
    qint64 days = Seconds / 86400;
    qint64 rest = Seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    return fromStamp(days + static_cast<qint64>(UnixDateDelta), rest * 1000);
}

qint64 DateTimeToUnix(TDateTime Value)
{
    const Stamp s = toStamp(Value);
    return (s.days - static_cast<qint64>(UnixDateDelta)) * 86400 + (s.ms + 500) / 1000;
}

QString FormatDateTime(const QString &Mask, TDateTime Value, const FormatSettings &Settings)
{
    QString out;
    const Parts p = decode(Value);
    appendFormat(out, Mask.isEmpty() ? QStringLiteral("c") : Mask, p, Settings, 0);
    return out;
}

QString FormatDateTime(const QString &Mask, const QDateTime &Value, const FormatSettings &Settings)
{
    return FormatDateTime(Mask, QDateTimeToDateTime(Value), Settings);
}

bool TryStrToDate(const QString &S, TDateTime &Value, const FormatSettings &Settings)
{
    return scanDate(S, Value, Settings);
}

bool TryStrToTime(const QString &S, TDateTime &Value, const FormatSettings &Settings)
{
    return scanTime(S, Value, Settings);
}

bool TryStrToDateTime(const QString &S, TDateTime &Value, const FormatSettings &Settings)
{
    const QString s = S.trimmed();
    const qsizetype blank = s.indexOf(QLatin1Char(' '));
    if (blank < 0) {
        if (scanDate(s, Value, Settings))
            return true;
        return scanTime(s, Value, Settings);
    }
    TDateTime date = 0, time = 0;
    if (!scanDate(s.left(blank), date, Settings) || !scanTime(s.mid(blank + 1), time, Settings))
        return false;
    Value = date >= 0 ? date + time : date - time;
    return true;
}

TDateTime StrToDate(const QString &S, const FormatSettings &Settings)
{
    TDateTime v = 0;
    if (!TryStrToDate(S, v, Settings))
        throw EConvertError(QStringLiteral("'%1' ist kein gültiges Datum").arg(S));
    return v;
}

TDateTime StrToDateTime(const QString &S, const FormatSettings &Settings)
{
    TDateTime v = 0;
    if (!TryStrToDateTime(S, v, Settings))
        throw EConvertError(QStringLiteral("'%1' ist kein gültiges Datum und Uhrzeit").arg(S));
    return v;
}

} // namespace kivo::rtl
