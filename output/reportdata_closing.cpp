// The twelve pipelines of a Z closing: made for one closing print and freed after it. The closing's rows are
// passed as the closing wrote them (QUELLE 18 and 19 are its totals and cash totals).
#include "output/reportdata.h"

#include "core/dm1.h"

using namespace Qt::StringLiterals;

namespace kivo {

namespace {

const QString kPaymentRows =
    u"ZAHLART_TEXT, ZAEHLER, BELEG_VON, BELEG_BIS, DATUM_VON, DATUM_BIS, MWST_0, NSUMME_0, MSUMME_0, BSUMME_0, "
    "MWST_1, NSUMME_1, MSUMME_1, BSUMME_1, MWST_2, NSUMME_2, MSUMME_2, BSUMME_2, MWST_3, NSUMME_3, MSUMME_3, "
    "BSUMME_3, NSUMME, MSUMME, BSUMME, AT_MWST, ATSUMME, ATMSUMME, WAEHRUNG, %1, "
    "IF(ZAHLSUMME = 0, BSUMME, ZAHLSUMME) AS ZAHLSUMME"_s;
const QString kGroupRows = u"ZAHLART_TEXT, ZAEHLER, BELEG_VON, BELEG_BIS, DATUM_VON, DATUM_BIS, WARENGRUPPE, "
                           "WARENGRUPPE_TEXT, NSUMME, BSUMME, %1"_s;
const QString kCashierRows =
    u"ZAEHLER, BELEG_VON, BELEG_BIS, DATUM_VON, DATUM_BIS, MA_ID, MA_TEXT, NSUMME, BSUMME, %1"_s;
const QString kQuelleStr = u"CASE SUB_QUELLE WHEN 0 THEN 'Kasse' WHEN 3 THEN 'Verkauf' WHEN 4 THEN 'Gutschrift' "
                           "WHEN 5 THEN 'Einkauf' ELSE '' END AS QUELLE_STR"_s;

struct ClosingPipeline
{
    const char *userName;
    int quelle; // 0: the header
    const QString *columns;
};

} // namespace

bool TKIVOReportData::OpenFinish(qint32 RecId)
{
    CloseClosing();
    static const QString manual = u"DATUM_VON, DATUM_BIS, BSUMME"_s;
    static const QString check = u"DATUM_VON, MA_ID, MA_TEXT, NSUMME, BSUMME"_s;
    static const QString sums = u"NSUMME_0, BSUMME_0, NSUMME_1, BSUMME_1, NSUMME_2, BSUMME_2, NSUMME, BSUMME"_s;
    const ClosingPipeline list[] = {
        {"Abschluss_Kopf", 0, nullptr},
        {"Abschluss_Gebucht", 1, &kPaymentRows},
        {"Abschluss_Storno", 2, &kPaymentRows},
        {"Abschluss_Zahlarten", 3, &kPaymentRows},
        {"Abschluss_Zahlarten_Storno", 4, &kPaymentRows},
        {"Abschluss_Zahlarten_Rechnung_Storno", 20, &kPaymentRows},
        {"Abschluss_Warengruppe", 6, &kGroupRows},
        {"Abschluss_Kassierer", 7, &kCashierRows},
        {"Abschluss_Manuelle_Buchung", 11, &manual},
        {"Abschluss_Kassensturz", 17, &check},
        {"Abschluss_Summen", 18, &sums},
        {"Abschluss_Barsummen", 19, &sums},
    };
    bool found = false;
    for (const ClosingPipeline &c : list) {
        auto q = std::make_unique<db::Query>(&FDM.Connection);
        if (c.quelle == 0) {
            q->SQL().SetText(
                u"SELECT KASSEN_ID,LFD_NUMMER, DATUM, ERSTELLT_NAME FROM KASSE_ABSCHLUSS WHERE REC_ID=:REC_ID"_s);
        } else {
            const QString columns =
                c.columns->contains(u"%1"_s) ? c.columns->arg(kQuelleStr) : *c.columns + u", "_s + kQuelleStr;
            q->SQL().SetText(u"SELECT "_s + columns +
                             u" FROM KASSE_ABSCHLUSS_POS WHERE QUELLE = :QUELLE AND ABSCHLUSS_ID = :REC_ID ORDER BY "
                             "REC_ID"_s);
            q->ParamByName(u"QUELLE"_s).SetAsInteger(c.quelle);
        }
        q->ParamByName(u"REC_ID"_s).SetAsInteger(RecId);
        q->Open();
        if (c.quelle == 0)
            found = !q->IsEmpty();
        FClosingPipelines.emplace_back(new report::TDataSetPipeline(QString::fromLatin1(c.userName), *q));
        FClosingQueries.push_back(std::move(q));
    }
    if (!FDM.qryCompany.Active())
        RestoreCompany();
    return found;
}

void TKIVOReportData::CloseClosing()
{
    FClosingPipelines.clear();
    FClosingQueries.clear();
}

} // namespace kivo
