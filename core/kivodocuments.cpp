// Open back-office documents paid at the till, without a window (kivodocuments.h).
#include "core/kivodocuments.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace kivo::documents {

namespace {

// Every open receipt of the till but the parked ones: lines there would be lost from sight while a document is
// loaded in their place.
const char *const kOpenLinesSql =
    "SELECT JP.REC_ID FROM JOURNALPOS JP INNER JOIN JOURNAL J ON J.REC_ID=JP.JOURNAL_ID WHERE J.QUELLE = 13 "
    "AND J.QUELLE_SUB=2 AND KASSEN_ID=:KASSEN_ID AND TERM_ID <> 99999 LIMIT 1";
const char *const kFindSql =
    "SELECT REC_ID, QUELLE FROM JOURNAL WHERE VRENUM = :VRENUM AND QUELLE IN(3,4,5) and QUELLE_SUB != 2 AND "
    "STADIUM <= 7 AND MWST_1=:MWST_1 AND MWST_2=:MWST_2 AND MWST_3=:MWST_3";
const char *const kHideLinesSql = "UPDATE JOURNALPOS SET QUELLE = (QUELLE * -1) WHERE JOURNAL_ID= :JOURNAL_ID";
const char *const kHideHeaderSql = "UPDATE JOURNAL SET QUELLE = (QUELLE * -1) WHERE REC_ID= :JOURNAL_ID";

const char *const kDocumentHeaderSql =
    "SELECT J.*,SUM(Z.BETRAG+Z.SKONTO_BETRAG) AS GEZAHLT FROM JOURNAL J LEFT OUTER JOIN ZAHLUNGEN Z on "
    "Z.JOURNAL_ID=J.REC_ID AND Z.GEBUCHT!='S' AND Z.STORNO=0 WHERE J.REC_ID = :REC_ID GROUP BY J.REC_ID";
const char *const kDocumentItemsSql = "SELECT * FROM JOURNALPOS WHERE TOP_POS_ID=-1 and JOURNAL_ID=:ID";
const char *const kTillHeaderSql =
    "SELECT *, 0.00 AS GEZAHLT FROM JOURNAL WHERE QUELLE=13 AND QUELLE_SUB=2 and TERM_ID=:TID LIMIT 0,1";
const char *const kTillItemsSql = "SELECT * FROM JOURNALPOS WHERE TOP_POS_ID=-1 and JOURNAL_ID=:ID ORDER BY POSITION";

// The money sums of a credit note's header, shown with the sign of money paid out; every net sum is among them.
const char *const kNegatedHeaderColumns[] = {"NSUMME",   "NSUMME_0", "NSUMME_1", "NSUMME_2", "NSUMME_3",
                                             "MSUMME_0", "MSUMME_1", "MSUMME_2", "MSUMME_3", "MSUMME",
                                             "BSUMME_0", "BSUMME_1", "BSUMME_2", "BSUMME_3", "BSUMME",
                                             "ATSUMME",  "ATMSUMME"};
const char *const kNegatedLineColumns[] = {"MENGE", "GPREIS"};

QStringList columnsOf(db::Connection &Db, const QString &Table)
{
    db::Query q(&Db);
    q.SQL().SetText(u"SELECT * FROM "_s + Table + u" WHERE 1=0"_s);
    q.Open();
    return q.FieldNames();
}

// The column list of Table with the named columns negated, each column named once.
template <size_t N> QString selectList(db::Connection &Db, const QString &Table, const QString &Alias,
                                       const char *const (&Negated)[N])
{
    QSet<QString> negated;
    for (const char *n : Negated)
        negated.insert(QString::fromLatin1(n));
    QStringList out;
    for (const QString &c : columnsOf(Db, Table)) {
        const QString column = Alias.isEmpty() ? c : Alias + u'.' + c;
        out << (negated.contains(c.toUpper()) ? u"-"_s + column + u" AS "_s + c : column);
    }
    return out.join(u", "_s);
}

const char *const kListSql =
    "SELECT REC_ID, QUELLE, RDATUM, VRENUM, IF(QUELLE=4, -NSUMME, NSUMME) AS NSUMME, "
    "IF(QUELLE=4, -MSUMME, MSUMME) AS MSUMME, IF(QUELLE=4, -BSUMME, BSUMME) AS BSUMME, "
    "TRIM(CONCAT_WS(' ', TRIM(KUN_NAME1), TRIM(KUN_NAME2), TRIM(KUN_NAME3))) AS KUN_NAME, "
    "CONCAT_WS(' ', KUN_STRASSE, TRIM(KUN_HAUSNR), TRIM(KUN_ADRESSZUSATZ), '-', KUN_LAND, KUN_PLZ, KUN_ORT) "
    "AS KUN_ADRESSE, "
    "CASE QUELLE WHEN 3 THEN 'Rechnung' WHEN 4 THEN 'Gutschrift' WHEN 5 THEN 'EK-Rechnung' END AS VKTYP "
    "FROM JOURNAL";
// The tenant's current VAT rates, in every country: a document with other rates would book its sums under the
// wrong VAT keys.
const char *const kListVatCondition =
    "((MWST_FREI_FLAG='Y' AND (MWST_0=0 OR (MWST_1=:MWST_1 AND MWST_2=:MWST_2 AND MWST_3=:MWST_3))) OR "
    "(MWST_FREI_FLAG<>'Y' AND MWST_1=:MWST_1 AND MWST_2=:MWST_2 AND MWST_3=:MWST_3))";

} // namespace

bool TillHasOpenLines(db::Connection &Db, qint32 Till)
{
    db::Query q(&Db);
    q.SQL().SetText(QString::fromLatin1(kOpenLinesSql));
    q.ParamByName(u"KASSEN_ID"_s).SetAsInteger(Till);
    q.Open();
    return !q.IsEmpty();
}

int FindOpenDocument(db::Connection &Db, const QString &Number, const TVATTable &Vat, qint32 &RecId,
                     qint32 &Quelle)
{
    db::Query q(&Db);
    q.SQL().SetText(QString::fromLatin1(kFindSql));
    q.ParamByName(u"VRENUM"_s).SetAsString(Number);
    for (int i = 1; i <= 3; ++i)
        q.ParamByName(u"MWST_%1"_s.arg(i)).SetAsFloat(Vat[size_t(i)]);
    q.Open();
    if (q.RecordCount() == 1) {
        RecId = q.FieldByName(u"REC_ID"_s).AsInteger();
        Quelle = q.FieldByName(u"QUELLE"_s).AsInteger();
    }
    return q.RecordCount();
}

void HideTillReceipt(db::Connection &Db, qint32 JournalId)
{
    db::Transaction tx(Db);
    for (const char *sql : {kHideLinesSql, kHideHeaderSql}) {
        db::Sql s(&Db);
        s.SQL().SetText(QString::fromLatin1(sql));
        s.ParamByName(u"JOURNAL_ID"_s).SetAsInteger(JournalId);
        s.Execute();
    }
    tx.Commit();
}

void SetDocumentQueries(db::Query &Journal, db::Query &Items, qint32 Quelle)
{
    db::Connection &db = *Journal.GetConnection();
    Journal.Close();
    Items.Close();
    if (Quelle == 4) {
        Journal.SQL().SetText(u"SELECT "_s + selectList(db, u"JOURNAL"_s, u"J"_s, kNegatedHeaderColumns) +
                              u", SUM(Z.BETRAG+Z.SKONTO_BETRAG) AS GEZAHLT FROM JOURNAL J LEFT OUTER JOIN ZAHLUNGEN "
                              "Z on Z.JOURNAL_ID=J.REC_ID AND Z.GEBUCHT!='S' AND Z.STORNO=0 WHERE J.REC_ID = "
                              ":REC_ID GROUP BY J.REC_ID"_s);
        Items.SQL().SetText(u"SELECT "_s + selectList(db, u"JOURNALPOS"_s, QString(), kNegatedLineColumns) +
                            u" FROM JOURNALPOS WHERE TOP_POS_ID=-1 and JOURNAL_ID=:ID"_s);
    } else {
        Journal.SQL().SetText(QString::fromLatin1(kDocumentHeaderSql));
        Items.SQL().SetText(QString::fromLatin1(kDocumentItemsSql));
    }
}

void SetTillQueries(db::Query &Journal, db::Query &Items, qint32 Till)
{
    Journal.Close();
    Journal.SQL().SetText(QString::fromLatin1(kTillHeaderSql));
    Journal.ParamByName(u"TID"_s).SetAsInteger(Till);
    Items.Close();
    Items.SQL().SetText(QString::fromLatin1(kTillItemsSql));
}

qint32 QuelleOfKind(int Kind)
{
    return Kind == 2 ? 4 : Kind == 3 ? 5 : 3;
}

QString DocumentListSortExpression(const QString &SortField)
{
    static const QStringList kColumns = {u"RDATUM"_s,  u"VRENUM"_s, u"VKTYP"_s,  u"KUN_NAME"_s,
                                         u"KUN_ADRESSE"_s, u"NSUMME"_s, u"MSUMME"_s, u"BSUMME"_s};
    const QString f = SortField.trimmed().toUpper();
    return kColumns.contains(f) ? f : QString();
}

QString DocumentListSql(int Kind, const QString &SortField, bool Descending)
{
    QString sort = DocumentListSortExpression(SortField);
    if (sort.isEmpty())
        sort = u"RDATUM"_s;
    return QString::fromLatin1(kListSql) + u" WHERE QUELLE IN("_s + QString::number(QuelleOfKind(Kind)) +
           u") and QUELLE_SUB != 2 AND STADIUM <= 7 AND "_s + QString::fromLatin1(kListVatCondition) +
           u" ORDER BY "_s + sort + (Descending ? u" DESC"_s : QString());
}

} // namespace kivo::documents
