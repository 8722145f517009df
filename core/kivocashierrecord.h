#pragma once
// KIVOCashierRecord: one output row collected from one or more source rows, shared by the Z closing (its rows of
// KASSE_ABSCHLUSS_POS) and the receipt journal's computed tables (day, product-group, employee and till sums).
// Index 0..3 of the per-code arrays is the tax code (NSUMME_[1] is NSUMME_1). The journal tables keep their own
// column names on these fields: ANZAHL_ARTIKEL in ANZAHL, UMSATZ_NETTO/MWST/BRUTTO in NSUMME/MSUMME/BSUMME,
// RN_VON/RN_BIS in VON_BELEG/BIS_BELEG, the product group's or employee's name in NAME.

#include <QDateTime>
#include <QString>

#include <array>

namespace kivo {

struct KIVOCashierRecord
{
    QDateTime RDATUM, KBDATUM;
    qint32 KASSE = 0;
    qint32 QUELLE = 0;
    QString QUELLE_STR;
    QString VON_BELEG, BIS_BELEG;
    QDateTime DATUM_VON, DATUM_BIS; // the closing's period of the row
    qint32 ZAHLART = 0;
    QString ZAHLART_KURZ; // the payment kind's text
    double ZSUMME_BAR = 0; // journal: cash; closing: the payment sum of the row
    double ZSUMME_SCHECK = 0, ZSUMME_EC = 0, ZSUMME_KREDIT = 0, SKONTOBETRAG = 0;
    QString WAEHRUNG;
    QString ZEITRAUM;
    qint64 ANZAHL = 0;
    std::array<double, 4> NSUMME_{0, 0, 0, 0}, MSUMME_{0, 0, 0, 0}, BSUMME_{0, 0, 0, 0};
    double NSUMME = 0, MSUMME = 0, BSUMME = 0, ATSUMME = 0, ATMSUMME = 0;
    std::array<double, 4> MWST{0, 0, 0, 0};
    double AT_MWST = 0;
    qint32 WARENGRUPPE = -1;
    QString NAME; // product group's or employee's name
    qint32 MA_ID = -1;
    QString MA_NUMMER;
    QString MA_TEXT;
    qint32 SUB_QUELLE = 0;
    qint32 STEUER_CODE = 0;
    bool HasCount = true; // the closing writes ZAEHLER
};

} // namespace kivo
