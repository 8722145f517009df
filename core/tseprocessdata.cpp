#include "core/tseprocessdata.h"

#include "core/dsfinvkvat.h"
#include "core/kivocodes.h"

#include "platform/rtl/floatformat.h"

#include <cmath>

namespace kivo {

qint32 GetUStSchluessel(double Value)
{
    for (const TKIVOUst &k : UStSaetze)
        if (k.InTillTable && Value == k.Satz)
            return k.Schluessel;
    return 7;
}

QString TTSEProcessData::Amount(double Value)
{
    return rtl::FormatFloat(QStringLiteral("0.00"), Value, rtl::pointFormatSettings());
}

QString TTSEProcessData::ProcessType(TTSEVorgang Vorgang)
{
    switch (Vorgang) {
    case ptParken:
        return QStringLiteral("Bestellung-V1");
    case ptAbbruch:
    case ptTraining:
    case ptTransfer:
        return QStringLiteral("SonstigerVorgang");
    default:
        return QStringLiteral("Kassenbeleg-V1");
    }
}

QString TTSEProcessData::BonTyp(TTSEVorgang Vorgang)
{
    switch (Vorgang) {
    case ptParken:
        return QStringLiteral("Bestellung");
    case ptAbbruch:
        return QStringLiteral("AVBelegabbruch");
    case ptTraining:
        return QStringLiteral("AVTraining");
    case ptTransfer:
        return QStringLiteral("AVTransfer");
    default:
        return QStringLiteral("Beleg");
    }
}

QString TTSEProcessData::ReceiptForm(const TTSEProzessDaten &Daten, qint32 Zahlart, TTSEVorgang Vorgang)
{
    double sums[4] = {0, 0, 0, 0};
    for (int code = 1; code <= 3; ++code) {
        switch (GetUStSchluessel(Daten.MwStSatz[size_t(code)])) {
        case 1:
        case 11:
        case 21:
            sums[0] += Daten.Brutto[size_t(code)];
            break;
        case 2:
        case 12:
        case 22:
            sums[1] += Daten.Brutto[size_t(code)];
            break;
        case 3:
            sums[2] += Daten.Brutto[size_t(code)];
            break;
        case 4:
            sums[3] += Daten.Brutto[size_t(code)];
            break;
        default:
            break;
        }
    }
    const bool other = Vorgang == ptAbbruch || Vorgang == ptTraining || Vorgang == ptTransfer;
    QString text = BonTyp(Vorgang) + u'^';
    for (double s : sums)
        text += Amount(s) + u'_';
    text += Amount(Daten.Brutto[0]);
    const double total = other ? 0 : Daten.Brutto[4];
    if (std::llround(total * 100) != 0) // in whole cents
        text += u'^' + Amount(total) + (Zahlart == zaBar ? QStringLiteral(":Bar") : QStringLiteral(":Unbar"));
    return text;
}

QString TTSEProcessData::OrderForm(const QList<TLine> &Lines)
{
    QString text;
    for (const TLine &l : Lines) {
        QString name = l.Bezeichnung;
        name.replace(u'"', QStringLiteral("\"\""));
        text += rtl::FloatToStr(l.Menge, rtl::pointFormatSettings()) + QStringLiteral(";\"") + name +
                QStringLiteral("\";") + Amount(l.EPreis) + u'\r';
    }
    return text;
}

} // namespace kivo
