/*
 * Supplies two constant sets of format settings: a German one and a variant with a decimal point.
 * The variant is built from the German set, so a change there reaches both unless it concerns the
 * two number separators. Each set is created on the first call of its accessor and then shared by
 * reference.
 */
#include "platform/rtl/formatsettings.h"

namespace kivo::rtl {

namespace {

FormatSettings makeGerman()
{
    FormatSettings fs;
    fs.DecimalSeparator = QLatin1Char(',');
    fs.ThousandSeparator = QLatin1Char('.');
    fs.DateSeparator = QLatin1Char('.');
    fs.TimeSeparator = QLatin1Char(':');
    fs.ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    fs.LongDateFormat = QStringLiteral("dddd, d. mmmm yyyy");
    fs.ShortTimeFormat = QStringLiteral("hh:nn");
    fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
    fs.TimeAMString = QStringLiteral("AM");
    fs.TimePMString = QStringLiteral("PM");
    fs.CurrencyString = QStringLiteral("€");
    // FloatToStrF maps these two codes to patterns: 3 puts the currency behind the number after a
    // space, and 8 does the same with a leading minus.
    fs.CurrencyFormat = 3; // "1,00 €"
    fs.NegCurrFormat = 8;  // "-1,00 €"
    fs.CurrencyDecimals = 2;
    fs.TwoDigitYearCenturyWindow = 50;
    fs.ShortMonthNames = {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mär"), QStringLiteral("Apr"),
                          QStringLiteral("Mai"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Aug"),
                          QStringLiteral("Sep"), QStringLiteral("Okt"), QStringLiteral("Nov"), QStringLiteral("Dez")};
    fs.LongMonthNames = {QStringLiteral("Januar"),  QStringLiteral("Februar"),  QStringLiteral("März"),
                         QStringLiteral("April"),   QStringLiteral("Mai"),      QStringLiteral("Juni"),
                         QStringLiteral("Juli"),    QStringLiteral("August"),   QStringLiteral("September"),
                         QStringLiteral("Oktober"), QStringLiteral("November"), QStringLiteral("Dezember")};
    // Both day lists start with Sunday at index 0 and must keep the same order.
    fs.ShortDayNames = {QStringLiteral("So"), QStringLiteral("Mo"), QStringLiteral("Di"), QStringLiteral("Mi"),
                        QStringLiteral("Do"), QStringLiteral("Fr"), QStringLiteral("Sa")};
    fs.LongDayNames = {QStringLiteral("Sonntag"),  QStringLiteral("Montag"),     QStringLiteral("Dienstag"),
                       QStringLiteral("Mittwoch"), QStringLiteral("Donnerstag"), QStringLiteral("Freitag"),
                       QStringLiteral("Samstag")};
    return fs;
}

// Only the number separators change; dates, names and the euro sign stay German. 1234.5 as
// ffNumber with two decimals gives "1,234.50" instead of "1.234,50".
FormatSettings makePoint()
{
    FormatSettings fs = makeGerman();
    fs.DecimalSeparator = QLatin1Char('.');
    fs.ThousandSeparator = QLatin1Char(',');
    return fs;
}

} // namespace

const FormatSettings &programFormatSettings()
{
    // Initialised once, even if several threads call first, and the reference stays valid until
    // static objects are destroyed at program exit.
    static const FormatSettings settings = makeGerman();
    return settings;
}

const FormatSettings &pointFormatSettings()
{
    static const FormatSettings settings = makePoint();
    return settings;
}

} // namespace kivo::rtl
