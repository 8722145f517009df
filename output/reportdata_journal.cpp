// The receipt journal: the detail, cancellation, payment-sum, training and transfer queries for the period and
// the four computed tables. Periods are half-open ranges on the date columns (from the first day up to, not
// including, the day after the last). Each computed table gives one row per key, wherever its source rows fall in
// the query's order, and counts a document's values once per row; payment columns add up over every payment.
#include "output/reportdata.h"

#include "core/dm1.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/formatsettings.h"
#include "ui/tools/kivo_tools.h"

#include <QHash>
#include <QSet>

#include <cmath>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {

// a purchase's sums are negative
const QString kSign = u"IF(J.QUELLE = 5, -1, 1)"_s;

QString signedSums(const char *prefix)
{
    QStringList l;
    for (const char *s : {"NSUMME", "MSUMME", "BSUMME"}) {
        l << u"%1 * %2.%3 AS %3"_s.arg(kSign, QString::fromLatin1(prefix), QString::fromLatin1(s));
        for (int c = 0; c < 4; ++c)
            l << u"%1 * %2.%3_%4 AS %3_%4"_s.arg(kSign, QString::fromLatin1(prefix), QString::fromLatin1(s)).arg(c);
    }
    l << u"%1 * J.ATMSUMME AS ATMSUMME, %1 * J.ATSUMME AS ATSUMME"_s.arg(kSign);
    return l.join(u", "_s);
}

// the payments of a document paid at the till, one row per document
const QString kPayments =
    u"(SELECT JOURNAL_ID, MAX(DATUM) AS ZDATUM, MIN(ZAHLART) AS ZAHLART, SUM(IF(ZAHLART = 1, BETRAG, 0)) AS BAR, "
    "SUM(IF(ZAHLART = 5, BETRAG, 0)) AS SCHECK, SUM(IF(ZAHLART = 6, BETRAG, 0)) AS EC, SUM(IF(ZAHLART = -6, BETRAG, "
    "0)) AS KREDIT, SUM(IFNULL(SKONTO_BETRAG, 0)) AS SKONTO FROM ZAHLUNGEN WHERE ZAHLART IN (1, 5, 6, -6) AND "
    "STORNO = 0 AND DATUM IS NOT NULL GROUP BY JOURNAL_ID)"_s;

QString detailSql(const QString &where)
{
    auto kind = [](const char *col, int z) {
        return u"%1 * IF(J.QUELLE_SUB = 2, IF(J.ZAHLART = %2, J.BSUMME, 0), IFNULL(P.%3, 0)) AS ZSUMME_%4"_s.arg(kSign)
            .arg(z)
            .arg(QString::fromLatin1(col))
            .arg(QString::fromLatin1(z == 1 ? "BAR" : z == 5 ? "SCHECK" : z == 6 ? "EC" : "KREDIT"));
    };
    return u"SELECT J.REC_ID, J.QUELLE, J.QUELLE_SUB, CASE WHEN J.QUELLE = 3 AND J.QUELLE_SUB = 2 THEN 'Kasse' WHEN "
           "J.QUELLE = 3 THEN 'Verkauf' WHEN J.QUELLE = 4 THEN 'Gutschrift' ELSE 'Einkauf' END AS QUELLE_STR, "
           "J.VRENUM, J.VLSNUM, J.RDATUM AS RDATUM_ZEIT, P.ZDATUM, J.KBDATUM AS BUCHDATUM, J.KASSEN_ID AS KASSE, "
           "J.MWST_0, J.MWST_1, J.MWST_2, J.MWST_3, "_s +
           signedSums("J") +
           u", IFNULL(P.ZAHLART, J.ZAHLART) AS ZAHLART, J.WAEHRUNG, ZA.NAME AS ZAHLART_KURZ, J.ERST_NAME, J.AT_MWST, "_s +
           kind("BAR", 1) + u", "_s + kind("SCHECK", 5) + u", "_s + kind("EC", 6) + u", "_s + kind("KREDIT", -6) +
           u", IFNULL(P.SKONTO, 0) AS SKONTOBETRAG, J.KUN_ANREDE, J.KUN_NAME1, J.KUN_NAME2, J.KUN_NAME3, "
           "J.KUN_ABTEILUNG, J.KUN_STRASSE, J.KUN_LAND, J.KUN_PLZ, J.KUN_ORT, J.BRUTTO_FLAG, IFNULL(P.ZDATUM, "
           "J.KBDATUM) AS KBDATUM, DATE(J.RDATUM) AS RDATUM, J.KUN_HAUSNR, J.KUN_ADRESSZUSATZ "
           "FROM JOURNAL J LEFT JOIN "_s +
           kPayments +
           u" P ON P.JOURNAL_ID = J.REC_ID LEFT JOIN ZAHLUNGSARTEN ZA ON ZA.REC_ID = IFNULL(P.ZAHLART, J.ZAHLART) "
           "WHERE "_s +
           where + u" ORDER BY IFNULL(P.ZDATUM, J.KBDATUM), J.VRENUM"_s;
}

const QString kDocuments = u"J.QUELLE IN (3, 4, 5) AND (J.QUELLE_SUB = 2 OR (J.QUELLE_SUB < 2 AND J.BEZAHLT_KASSE = "
                           "'Y' AND P.ZDATUM IS NOT NULL)) AND IFNULL(P.ZDATUM, J.KBDATUM) >= :VON AND IFNULL(P.ZDATUM, "
                           "J.KBDATUM) < :BIS"_s;
const QString kTill = u"J.QUELLE = 3 AND J.QUELLE_SUB = 2 AND J.KBDATUM >= :VON AND J.KBDATUM < :BIS"_s;

// Smallest and largest receipt number in SQL, numerically when every number is one.
QString numberRange(const char *fn)
{
    return u"IF(MIN(J.VRENUM REGEXP '^[0-9]+$') = 1, CAST(%1(CAST(J.VRENUM AS UNSIGNED)) AS CHAR), %1(J.VRENUM))"_s.arg(
        QString::fromLatin1(fn));
}

QString paySumSql()
{
    QStringList sums;
    for (const char *s : {"NSUMME", "BSUMME"}) {
        sums << u"SUM(J.%1) AS %1"_s.arg(QString::fromLatin1(s));
        for (int c = 0; c < 4; ++c)
            sums << u"SUM(J.%1_%2) AS %1_%2"_s.arg(QString::fromLatin1(s)).arg(c);
    }
    sums << u"SUM(J.MSUMME) AS MSUMME_GES"_s;
    for (int c = 0; c < 4; ++c)
        sums << u"SUM(J.MSUMME_%1) AS MSUMME_%1"_s.arg(c);
    return u"SELECT MIN(DATE(J.KBDATUM)) AS RDATUM, MAX(DATE(J.KBDATUM)) AS KBDATUM, J.KASSEN_ID AS KASSE, 'Kasse' AS "
           "QUELLE_STR, "_s +
           numberRange("MIN") + u" AS VON_BELEG, "_s + numberRange("MAX") +
           u" AS BIS_BELEG, J.ZAHLART, ZA.NAME AS ZAHLART_KURZ, SUM(IF(J.ZAHLART = 1, J.BSUMME, 0)) AS ZSUMME_BAR, "
           "SUM(IF(J.ZAHLART = 5, J.BSUMME, 0)) AS ZSUMME_SCHECK, SUM(IF(J.ZAHLART = 6, J.BSUMME, 0)) AS ZSUMME_EC, "
           "SUM(IF(J.ZAHLART = -6, J.BSUMME, 0)) AS ZSUMME_KREDIT, 0 AS SKONTOBETRAG, J.WAEHRUNG, COUNT(*) AS "
           "ANZAHL, "_s +
           sums.join(u", "_s) +
           u", SUM(J.ATMSUMME) AS ATMSUMME FROM JOURNAL J LEFT JOIN ZAHLUNGSARTEN ZA ON ZA.REC_ID = J.ZAHLART WHERE "_s +
           kTill + u" AND J.STADIUM NOT IN (127, 120, 121) GROUP BY DATE(J.KBDATUM), J.ZAHLART ORDER BY J.ZAHLART, "
                   "DATE(J.KBDATUM)"_s;
}

// The source rows of the computed tables: one per till receipt, one per payment of a document paid at the till.
QString documentRowsSql(bool tillReceipts)
{
    const QString common = u"J.QUELLE, J.RDATUM, J.VRENUM, J.WAEHRUNG, "_s + signedSums("J");
    if (tillReceipts)
        return u"SELECT J.REC_ID AS ID, 32 AS QID, J.KASSEN_ID AS KASSE, J.KBDATUM AS TAG, J.ZAHLART AS ZID, ZA.NAME "
               "AS ZAHLART_KURZ, J.BSUMME AS ZAHLUNGSSUMME, 0 AS SKONTOBETRAG, "_s +
               common +
               u" FROM JOURNAL J LEFT JOIN ZAHLUNGSARTEN ZA ON ZA.REC_ID = J.ZAHLART WHERE "_s + kTill +
               u" AND J.STADIUM NOT IN (127, 121, 120) ORDER BY J.KBDATUM, J.KASSEN_ID, J.REC_ID"_s;
    return u"SELECT J.REC_ID AS ID, IF(J.QUELLE = 3, 31, J.QUELLE) AS QID, Z.KASSEN_ID AS KASSE, Z.DATUM AS TAG, "
           "Z.ZAHLART AS ZID, ZA.NAME AS ZAHLART_KURZ, Z.BETRAG AS ZAHLUNGSSUMME, IFNULL(Z.SKONTO_BETRAG, 0) AS "
           "SKONTOBETRAG, "_s +
           common + u" FROM JOURNAL J JOIN ZAHLUNGEN Z ON Z.JOURNAL_ID = J.REC_ID AND Z.ZAHLART IN (1, 5, 6, -6) "
                    "AND Z.STORNO = 0 AND Z.DATUM IS NOT NULL LEFT JOIN ZAHLUNGSARTEN ZA ON ZA.REC_ID = Z.ZAHLART "
                    "WHERE J.QUELLE IN (3, 4, 5) AND J.QUELLE_SUB < 2 AND J.BEZAHLT_KASSE = 'Y' AND J.STADIUM NOT IN "
                    "(127, 121, 120) AND Z.DATUM >= :VON AND Z.DATUM < :BIS ORDER BY Z.DATUM, Z.KASSEN_ID, J.REC_ID"_s;
}

// The top-level lines of the same documents (a paid document's lines with its first payment in the period).
QString lineRowsSql(bool tillReceipts)
{
    const QString common =
        u"P.WARENGRUPPE, W.NAME AS WG_NAME, P.MENGE, P.GPREIS, P.ARTIKEL_ID, P.STEUER_CODE, J.BRUTTO_FLAG, J.MWST_0, "
        "J.MWST_1, J.MWST_2, J.MWST_3, J.QUELLE, M.MA_NUMMER, M.ANZEIGE_NAME"_s;
    if (tillReceipts)
        return u"SELECT J.REC_ID AS ID, 32 AS QID, J.ZAHLART AS ZID, ZA.NAME AS ZAHLART_NAME, J.MA_ID, J.KBDATUM AS "
               "TAG, "_s +
               common +
               u" FROM JOURNAL J JOIN JOURNALPOS P ON P.JOURNAL_ID = J.REC_ID AND P.TOP_POS_ID = -1 LEFT JOIN "
               "WARENGRUPPEN W ON W.ID = P.WARENGRUPPE LEFT JOIN ZAHLUNGSARTEN ZA ON ZA.REC_ID = J.ZAHLART LEFT JOIN "
               "MITARBEITER M ON M.MA_ID = J.MA_ID WHERE "_s +
               kTill + u" AND J.STADIUM NOT IN (127, 121, 120) ORDER BY P.WARENGRUPPE, J.REC_ID, P.REC_ID"_s;
    return u"SELECT J.REC_ID AS ID, IF(J.QUELLE = 3, 31, J.QUELLE) AS QID, Z.ZAHLART AS ZID, ZA.NAME AS "
           "ZAHLART_NAME, IF(Z.MA_ID > 0, Z.MA_ID, J.MA_ID) AS MA_ID, Z.DATUM AS TAG, "_s +
           common +
           u" FROM JOURNAL J JOIN (SELECT JOURNAL_ID, MIN(REC_ID) AS Z_ID FROM ZAHLUNGEN WHERE ZAHLART IN (1, 5, 6, -6) "
           "AND STORNO = 0 AND DATUM >= :VON AND DATUM < :BIS GROUP BY JOURNAL_ID) F ON F.JOURNAL_ID = J.REC_ID JOIN "
           "ZAHLUNGEN Z ON Z.REC_ID = F.Z_ID JOIN JOURNALPOS P ON P.JOURNAL_ID = J.REC_ID AND P.TOP_POS_ID = -1 LEFT "
           "JOIN WARENGRUPPEN W ON W.ID = P.WARENGRUPPE LEFT JOIN ZAHLUNGSARTEN ZA ON ZA.REC_ID = Z.ZAHLART LEFT JOIN "
           "MITARBEITER M ON M.MA_ID = IF(Z.MA_ID > 0, Z.MA_ID, J.MA_ID) WHERE J.QUELLE IN (3, 4, 5) AND "
           "J.QUELLE_SUB < 2 AND J.BEZAHLT_KASSE = 'Y' AND J.STADIUM NOT IN (127, 121, 120) ORDER BY P.WARENGRUPPE, "
           "J.REC_ID, P.REC_ID"_s;
}

// Rows collected per key in the order their keys first came.
struct Collector
{
    QList<KIVOCashierRecord> rows;
    QHash<QString, qsizetype> index;
    QHash<QString, QSet<qint32>> documents;
    // The row of the key; Fresh tells whether the document is new to it.
    KIVOCashierRecord &at(const QString &key, qint32 document, bool &fresh)
    {
        auto it = index.find(key);
        if (it == index.end()) {
            it = index.insert(key, rows.size());
            rows.append(KIVOCashierRecord());
        }
        fresh = !documents[key].contains(document);
        documents[key].insert(document);
        return rows[*it];
    }
};

void addDocumentSums(KIVOCashierRecord &r, const db::DataSet &q)
{
    auto f = [&q](const QString &n) { return q.FieldByName(n).AsFloat(); };
    r.NSUMME += f(u"NSUMME"_s);
    r.MSUMME += f(u"MSUMME"_s);
    r.BSUMME += f(u"BSUMME"_s);
    r.ATMSUMME += f(u"ATMSUMME"_s);
    for (int c = 0; c < 4; ++c) {
        r.NSUMME_[size_t(c)] += f(u"NSUMME_%1"_s.arg(c));
        r.MSUMME_[size_t(c)] += f(u"MSUMME_%1"_s.arg(c));
        r.BSUMME_[size_t(c)] += f(u"BSUMME_%1"_s.arg(c));
    }
    ++r.ANZAHL;
}

void addPayment(KIVOCashierRecord &r, const db::DataSet &q)
{
    const double amount = q.FieldByName(u"ZAHLUNGSSUMME"_s).AsFloat();
    switch (q.FieldByName(u"ZID"_s).AsInteger()) {
    case 1: r.ZSUMME_BAR += amount; break;
    case 5: r.ZSUMME_SCHECK += amount; break;
    case 6: r.ZSUMME_EC += amount; break;
    case -6: r.ZSUMME_KREDIT += amount; break;
    default: break;
    }
    r.SKONTOBETRAG += q.FieldByName(u"SKONTOBETRAG"_s).AsFloat();
}

void widenNumbers(KIVOCashierRecord &r, const QString &number)
{
    if (r.VON_BELEG.isEmpty() || ReceiptNumberLess(number, r.VON_BELEG))
        r.VON_BELEG = number;
    if (r.BIS_BELEG.isEmpty() || ReceiptNumberLess(r.BIS_BELEG, number))
        r.BIS_BELEG = number;
}

double round2(double v)
{
    return tools::RoundDecimals(v, 2);
}

// Net, VAT and gross of a line at its document's rate.
void lineTurnover(const db::DataSet &q, double &net, double &vat, double &gross)
{
    const int code = qBound(0, q.FieldByName(u"STEUER_CODE"_s).AsInteger(), 3);
    const double r = q.FieldByName(u"MWST_%1"_s.arg(code)).AsFloat();
    const double g = q.FieldByName(u"GPREIS"_s).AsFloat();
    if (q.FieldByName(u"BRUTTO_FLAG"_s).AsString() == u"N") {
        net = g;
        vat = g * (1 + r / 100) - g;
        gross = g * (1 + r / 100);
    } else {
        net = g / (1 + r / 100);
        vat = g - g / (1 + r / 100);
        gross = g;
    }
}

QVariant orDash(const QString &s)
{
    return s.isEmpty() ? u"-"_s : s;
}

} // namespace

void TKIVOReportData::OpenJournal(const QDate &From, const QDate &To)
{
    const rtl::FormatSettings &fs = rtl::programFormatSettings();
    FPeriode = From == To ? rtl::FormatDateTime(fs.ShortDateFormat, QDateTime(From, QTime(0, 0)))
                          : u"von "_s + rtl::FormatDateTime(fs.ShortDateFormat, QDateTime(From, QTime(0, 0))) +
                                u" bis "_s + rtl::FormatDateTime(fs.ShortDateFormat, QDateTime(To, QTime(0, 0)));
    const QDateTime von(From, QTime(0, 0)), bis(To.addDays(1), QTime(0, 0));
    auto open = [&](db::Query &q, const QString &sql) {
        q.Close();
        q.SQL().SetText(sql);
        q.ParamByName(u"VON"_s).SetAsDateTime(von);
        q.ParamByName(u"BIS"_s).SetAsDateTime(bis);
        // the period text as a calculated field
        if (!q.FindField(u"ZEITRAUM"_s))
            q.AddCalculatedField(u"ZEITRAUM"_s, db::FieldType::String);
        q.OnCalcFields = [this](db::DataSet &ds) { ds.FieldByName(u"ZEITRAUM"_s).SetAsString(FPeriode); };
        q.Open();
    };
    open(qryJournalDetail, detailSql(kDocuments + u" AND J.STADIUM < 126 AND J.STADIUM NOT IN (120, 121)"_s));
    open(qryJournalStorno, detailSql(kDocuments + u" AND J.STADIUM >= 126"_s));
    open(qryPosPaySum, paySumSql());
    open(qryTraining, detailSql(kTill + u" AND J.STADIUM = 120"_s));
    open(qryTransfer, detailSql(kTill + u" AND J.STADIUM = 121"_s));
    FillJournalTables(From, To);
    if (!FDM.qryCompany.Active())
        RestoreCompany();
}

void TKIVOReportData::FillJournalTables(const QDate &From, const QDate &To)
{
    const QDateTime von(From, QTime(0, 0)), bis(To.addDays(1), QTime(0, 0));
    auto run = [&](const QString &sql, const std::function<void(db::Query &)> &row) {
        db::Query q(&FDM.Connection);
        q.SQL().SetText(sql);
        q.ParamByName(u"VON"_s).SetAsDateTime(von);
        q.ParamByName(u"BIS"_s).SetAsDateTime(bis);
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            row(q);
    };
    Collector days, tills, groups, agents;
    for (bool till : {true, false}) {
        run(documentRowsSql(till), [&](db::Query &q) {
            const qint32 id = q.FieldByName(u"ID"_s).AsInteger();
            const qint32 qid = q.FieldByName(u"QID"_s).AsInteger();
            const qint32 kasse = q.FieldByName(u"KASSE"_s).AsInteger();
            const QDateTime day = q.FieldByName(u"TAG"_s).AsDateTime();
            const QString number = q.FieldByName(u"VRENUM"_s).AsString();
            auto last = [&](KIVOCashierRecord &r) {
                r.RDATUM = QDateTime(q.FieldByName(u"RDATUM"_s).AsDateTime().date(), QTime(0, 0));
                r.KBDATUM = QDateTime(day.date(), QTime(0, 0));
                r.KASSE = kasse;
                r.QUELLE = qid;
                r.ZAHLART = q.FieldByName(u"ZID"_s).AsInteger();
                r.ZAHLART_KURZ = q.FieldByName(u"ZAHLART_KURZ"_s).AsString();
                r.WAEHRUNG = q.FieldByName(u"WAEHRUNG"_s).AsString();
                r.QUELLE_STR = qid == 32 ? u"Kasse"_s : qid == 31 ? u"Verkauf"_s : qid == 4 ? u"Gutschrift"_s
                                                                                            : u"Einkauf"_s;
            };
            bool fresh = false;
            KIVOCashierRecord &d = days.at(u"%1|%2|%3"_s.arg(kasse).arg(day.date().toJulianDay()).arg(qid), id, fresh);
            if (fresh)
                addDocumentSums(d, q);
            addPayment(d, q);
            widenNumbers(d, number);
            last(d);
            KIVOCashierRecord &t = tills.at(u"%1|%2"_s.arg(kasse).arg(qid), id, fresh);
            if (fresh)
                addDocumentSums(t, q);
            addPayment(t, q);
            widenNumbers(t, number);
            last(t);
        });
        run(lineRowsSql(till), [&](db::Query &q) {
            const qint32 id = q.FieldByName(u"ID"_s).AsInteger();
            const qint32 qid = q.FieldByName(u"QID"_s).AsInteger();
            const double sign = qid == 5 ? -1 : 1;
            double net = 0, vat = 0, gross = 0;
            lineTurnover(q, net, vat, gross);
            const double quantity = std::trunc(q.FieldByName(u"MENGE"_s).AsFloat());
            bool fresh = false;
            KIVOCashierRecord &g = groups.at(u"%1|%2|%3"_s.arg(q.FieldByName(u"WARENGRUPPE"_s).AsInteger())
                                                 .arg(q.FieldByName(u"ZID"_s).AsInteger())
                                                 .arg(qid),
                                             id, fresh);
            g.ANZAHL += qint64(quantity);
            g.NSUMME += sign * net;
            g.MSUMME += sign * vat;
            g.BSUMME += sign * gross;
            g.WARENGRUPPE = q.FieldByName(u"WARENGRUPPE"_s).AsInteger();
            g.NAME = q.FieldByName(u"WG_NAME"_s).AsString();
            g.QUELLE = qid;
            g.ZAHLART_KURZ = q.FieldByName(u"ZAHLART_NAME"_s).AsString();
            const qint32 ma = q.FieldByName(u"MA_ID"_s).AsInteger();
            KIVOCashierRecord &a = agents.at(u"%1|%2"_s.arg(ma).arg(qid), id, fresh);
            if (q.FieldByName(u"ARTIKEL_ID"_s).AsInteger() != -100)
                a.ANZAHL += qint64(quantity);
            a.NSUMME += sign * net;
            a.MA_ID = ma;
            a.KBDATUM = q.FieldByName(u"TAG"_s).AsDateTime();
            a.QUELLE = qid;
            a.MA_NUMMER = q.FieldByName(u"MA_NUMMER"_s).AsString();
            a.NAME = q.FieldByName(u"ANZEIGE_NAME"_s).AsString();
        });
    }

    auto define = [](db::MemTable &t, const QString &spaced) {
        t.Close();
        t.ClearFieldDefs();
        for (const QString &n : spaced.split(u' ', Qt::SkipEmptyParts)) {
            db::FieldType type = db::FieldType::Float;
            if (n == u"RDATUM" || n == u"KBDATUM")
                type = db::FieldType::DateTime;
            else if (n.contains(u"BELEG"_s) || n.startsWith(u"RN_"_s) || n == u"QUELLE_STR" || n == u"ZAHLART_KURZ" ||
                     n == u"WAEHRUNG" || n == u"ZEITRAUM" || n == u"NAME" || n == u"MA_NUMMER" ||
                     n == u"ANZEIGE_NAME")
                type = db::FieldType::String;
            else if (n == u"KASSE" || n == u"QUELLE" || n == u"ZAHLART" || n == u"WARENGRUPPE" || n == u"MA_ID" ||
                     n == u"ANZAHL" || n == u"ANZAHL_ARTIKEL")
                type = db::FieldType::Integer;
            t.AddFieldDef(n, type);
        }
        t.CreateDataSet();
    };
    auto sumsOf = [](const KIVOCashierRecord &r) {
        QVariantList v{round2(r.NSUMME)};
        for (double d : r.NSUMME_)
            v << round2(d);
        v << round2(r.MSUMME);
        for (double d : r.MSUMME_)
            v << round2(d);
        v << round2(r.BSUMME);
        for (double d : r.BSUMME_)
            v << round2(d);
        return v;
    };
    const QString sumCols = u" NSUMME NSUMME_0 NSUMME_1 NSUMME_2 NSUMME_3 MSUMME_GES MSUMME_0 MSUMME_1 MSUMME_2 "
                            "MSUMME_3 BSUMME BSUMME_0 BSUMME_1 BSUMME_2 BSUMME_3 ATMSUMME"_s;

    define(vtJournalPaySum, u"RDATUM KBDATUM KASSE QUELLE_STR VON_BELEG BIS_BELEG ZAHLART ZAHLART_KURZ ZSUMME_BAR "
                            "ZSUMME_SCHECK ZSUMME_EC ZSUMME_KREDIT SKONTOBETRAG WAEHRUNG ZEITRAUM ANZAHL"_s +
                                sumCols);
    for (const KIVOCashierRecord &r : days.rows) {
        vtJournalPaySum.Append();
        QVariantList v{r.RDATUM, r.KBDATUM, r.KASSE, r.QUELLE_STR, r.VON_BELEG, r.BIS_BELEG, r.ZAHLART,
                       orDash(r.ZAHLART_KURZ), round2(r.ZSUMME_BAR), round2(r.ZSUMME_SCHECK), round2(r.ZSUMME_EC),
                       round2(r.ZSUMME_KREDIT), round2(r.SKONTOBETRAG), r.WAEHRUNG, FPeriode, r.ANZAHL};
        v << sumsOf(r) << round2(r.ATMSUMME);
        for (int i = 0; i < v.size(); ++i)
            vtJournalPaySum.Fields(i).SetValue(v[i]);
        vtJournalPaySum.Post();
    }
    define(vtJournalCashierSum, u"RDATUM KBDATUM QUELLE RN_VON RN_BIS KASSE ANZAHL"_s + sumCols +
                                    u" ZSUMME_BAR ZSUMME_EC ZSUMME_SCHECK ZSUMME_KREDIT SKONTOBETRAG WAEHRUNG "
                                    "ZAHLART_KURZ"_s);
    for (const KIVOCashierRecord &r : tills.rows) {
        vtJournalCashierSum.Append();
        QVariantList v{r.RDATUM, r.KBDATUM, r.QUELLE, r.VON_BELEG, r.BIS_BELEG, r.KASSE, r.ANZAHL};
        v << sumsOf(r) << round2(r.ATMSUMME) << round2(r.ZSUMME_BAR) << round2(r.ZSUMME_EC) << round2(r.ZSUMME_SCHECK)
          << round2(r.ZSUMME_KREDIT) << round2(r.SKONTOBETRAG) << r.WAEHRUNG << orDash(r.ZAHLART_KURZ);
        for (int i = 0; i < v.size(); ++i)
            vtJournalCashierSum.Fields(i).SetValue(v[i]);
        vtJournalCashierSum.Post();
    }
    define(vtJournalPartGroup, u"QUELLE WARENGRUPPE NAME ANZAHL_ARTIKEL UMSATZ_NETTO UMSATZ_MWST UMSATZ_BRUTTO"_s);
    vtJournalPartGroup.Close();
    vtJournalPartGroup.AddFieldDef(u"ZAHLART"_s, db::FieldType::String);
    vtJournalPartGroup.CreateDataSet();
    for (const KIVOCashierRecord &r : groups.rows) {
        if (round2(r.NSUMME) == 0)
            continue;
        vtJournalPartGroup.Append();
        const QVariantList v{r.QUELLE, r.WARENGRUPPE, r.NAME, r.ANZAHL, round2(r.NSUMME), round2(r.MSUMME),
                             round2(r.BSUMME), r.ZAHLART_KURZ};
        for (int i = 0; i < v.size(); ++i)
            vtJournalPartGroup.Fields(i).SetValue(v[i]);
        vtJournalPartGroup.Post();
    }
    define(vtJournalAgent, u"KBDATUM QUELLE MA_ID MA_NUMMER ANZEIGE_NAME ANZAHL_ARTIKEL UMSATZ_NETTO"_s);
    for (const KIVOCashierRecord &r : agents.rows) {
        vtJournalAgent.Append();
        const QVariantList v{r.KBDATUM, r.QUELLE, r.MA_ID, r.MA_NUMMER, r.NAME, r.ANZAHL, round2(r.NSUMME)};
        for (int i = 0; i < v.size(); ++i)
            vtJournalAgent.Fields(i).SetValue(v[i]);
        vtJournalAgent.Post();
    }
    for (db::MemTable *t : {&vtJournalPaySum, &vtJournalPartGroup, &vtJournalAgent, &vtJournalCashierSum})
        t->First();
}

} // namespace kivo
