#include "core/kivochain.h"

#include "core/corelog.h"
#include "core/installsettings.h"
#include "core/kivocrypt.h"
#include "platform/db/dberror.h"
#include "platform/db/monitor.h"
#include "platform/db/query.h"
#include "platform/rtl/cp1252.h"

#include <QCryptographicHash>

namespace kivo {

namespace {

// The server rebuilds the V1 text of a stored row; the texts are the back office's, word for word.
const char *const kRegistryLogPrevious =
    "SELECT  CONCAT_WS('|','V1',REC_ID,MAINKEY,NAME,IFNULL(VAL_CHAR,'-'),IFNULL(VAL_DATE,'-'),IFNULL(VAL_INT,'-'),"
    "IFNULL(VAL_INT2,'-'),            IFNULL(VAL_INT3,'-'),IFNULL(VAL_DOUBLE,'-'),IFNULL(VAL_BLOB,'-'),"
    "IFNULL(VAL_BIN,'-'),IFNULL(VAL_TYP,'-'),CACHABLE,READONLY,INFO,GEAEND,GEAEND_NAME) AS HASHSTRING FROM  "
    "REGISTRY_LOG ORDER BY REC_ID DESC LIMIT 0,1";

const char *const kNumberLogPrevious =
    "SELECT   CONCAT_WS('|','V1',REC_ID,QUELLE,JOURNAL_ID,NUMMER,ANGELEGT,ANGELEGT_NAME) AS HASHSTRING FROM   "
    "NUMMERN_LOG ORDER BY REC_ID DESC LIMIT 0,1";

const char *const kLoginPrevious =
    "SELECT   CONCAT_WS('|','V1',REC_ID,MA_ID,KASSEN_ID,LOGIN,LOGOUT,STANDORT,BEMERKUNG,MA_NAME) AS HASHSTRING FROM   "
    "LOGIN ORDER BY REC_ID DESC LIMIT 0,1";

const char *const kRksvPrevious =
    "SELECT   CONCAT_WS('|','V1',REC_ID,QUELLE,ID,KASSEN_ID,NUMMER,BEMERKUNG,ANGELEGT,ANGELEGT_NAME) AS HASHSTRING "
    "FROM   RKSV_LOG ORDER BY REC_ID DESC LIMIT 0,1";

const char *const kArticleLogPrevious =
    "SELECT CONCAT_WS('|',   'V1', REC_ID, ARTIKEL_ID, IFNULL(ARTNUM,'-'), IFNULL(EK_PREIS,0), IFNULL(VK1,0),   "
    "IFNULL(VK2,0), IFNULL(VK3,0), IFNULL(VK4,0), IFNULL(VK5,0), SHOP_PREIS_LISTE,   VPE, VPE_EK, PR_EINHEIT, "
    "INVENTUR_WERT, PROVIS_PROZ,   STEUER_CODE, ALTTEIL_FLAG, ME, IFNULL(ERLOES_KTO,0), IFNULL(AUFW_KTO,0),   INFO, "
    "GEAEND, GEAND_NAME, IFNULL(KURZNAME,''),   IFNULL(AKTION_VK1,0),IFNULL(AKTION_VK2,0),IFNULL(AKTION_VK3,0),"
    "IFNULL(AKTION_VK4,0),IFNULL(AKTION_VK5,0),    IFNULL(AKTION_VON,0),IFNULL(AKTION_BIS,0),   "
    "IFNULL(STAFEL_MENGE2,0),IFNULL(STAFEL_PROZ2,0),IFNULL(STAFEL_MENGE3,0),IFNULL(STAFEL_PROZ3,0),"
    "IFNULL(STAFEL_MENGE4,0),IFNULL(STAFEL_PROZ4,0),   IFNULL(STAFEL_MENGE5,0),IFNULL(STAFEL_PROZ5,0), "
    "IFNULL(STEUER_SATZ,0)) AS HASHSTRING FROM   ARTIKEL_LOG ORDER BY REC_ID DESC LIMIT 0,1";

const char *const kArticleText =
    "SELECT CONCAT_WS('|',    'V1', A.REC_ID, IFNULL(A.ARTNUM,'-'), A.EK_PREIS, A.VK1, A.VK2, A.VK3, A.VK4, A.VK5, "
    "A.SHOP_PREIS_LISTE, A.VPE, A.VPE_EK,   A.PR_EINHEIT, A.INVENTUR_WERT, A.PROVIS_PROZ, A.STEUER_CODE, "
    "A.ALTTEIL_FLAG,    IFNULL(M.BEZEICHNUNG,'keine Angabe'), IFNULL(A.ERLOES_KTO,0), IFNULL(A.AUFW_KTO,0), "
    "IFNULL(A.KURZNAME,''),   IFNULL(AP.PREIS,0),IFNULL(AP.PREIS2,0),IFNULL(AP.PREIS3,0),IFNULL(AP.PREIS4,0),"
    "IFNULL(AP.PREIS5,0),   IFNULL(AP.GUELTIG_VON,0), IFNULL(AP.GUELTIG_BIS,0),   "
    "IFNULL(ST.MENGE2,0),IFNULL(ST.PREIS2,0),IFNULL(ST.MENGE3,0),IFNULL(ST.PREIS3,0),IFNULL(ST.MENGE4,0),"
    "IFNULL(ST.PREIS4,0),   IFNULL(ST.MENGE5,0),IFNULL(ST.PREIS5,0) ) AS HASHSTRING FROM   ARTIKEL A LEFT OUTER "
    "JOIN MENGENEINHEIT M ON A.ME_ID=M.REC_ID LEFT OUTER JOIN ARTIKEL_PREIS AP ON AP.ARTIKEL_ID=A.REC_ID AND "
    "AP.ADRESS_ID=-99 AND AP.PREIS_TYP=6 LEFT OUTER JOIN ARTIKEL_PREIS ST ON ST.ARTIKEL_ID=A.REC_ID AND "
    "ST.ADRESS_ID=-99 AND ST.PREIS_TYP=3 WHERE A.REC_ID = :ID";

// The receipt hash: one MD5 per line over the listed header and line columns, the formula the back office checks.
// The server's MD5 of a concatenation with a NULL is NULL, which adds nothing; so a receipt without lines, or
// with a NULL among the listed columns, hashes to the prefix alone, as in the back office. The lines are taken in
// REC_ID order, so the value can be recomputed.
const char *const kReceiptHash =
    "SELECT MD5(CONCAT(J.REC_ID, J.KASSEN_ID, J.VRENUM, J.RDATUM, J.KBDATUM,  J.BSUMME_0,J.BSUMME_1,J.BSUMME_2,"
    "J.BSUMME_3,J.BSUMME,  J.NSUMME_0,J.NSUMME_1,J.NSUMME_2,J.NSUMME_3,J.NSUMME,  J.MSUMME_0,J.MSUMME_1,J.MSUMME_2,"
    "J.MSUMME_3,J.MSUMME,  J.KOST_NETTO, J.WERT_NETTO, J.LOHN, J.WARE, J.TKOST, J.ROHGEWINN, J.ATSUMME, J.ATMSUMME, "
    "J.GEGEBEN, J.ERSTELLT, J.ERST_NAME, J.KUN_NUM, JP.REC_ID, JP.ARTIKEL_ID, JP.MENGE, JP.EK_PREIS, JP.EPREIS, "
    "JP.GPREIS,  JP.E_RGEWINN, JP.G_RGEWINN, JP.RABATT, JP.RABATT2, JP.RABATT3, JP.E_RABATT_BETRAG, "
    "JP.G_RABATT_BETRAG, JP.STEUER_CODE )) AS HASHSTRING  FROM JOURNAL J  LEFT JOIN JOURNALPOS JP ON J.REC_ID = "
    "JP.JOURNAL_ID WHERE J.REC_ID = :ID ORDER BY JP.REC_ID";

const char *const kForUpdate = " FOR UPDATE";

QString text(const char *s)
{
    return QString::fromLatin1(s);
}

} // namespace

QString ChainEncrypt(const QString &plain)
{
    TKIVO_blowfish cipher;
    cipher.InitStr(rtl::Cp1252Encode(InstallSettings::chainKey()), &TKIVO_sha1::Create);
    const QString value = cipher.EncryptString(rtl::Cp1252Encode(plain));
    cipher.Burn();
    return value;
}

QString ChainDecrypt(const QString &value)
{
    TKIVO_blowfish cipher;
    cipher.InitStr(rtl::Cp1252Encode(InstallSettings::chainKey()), &TKIVO_sha1::Create);
    const QByteArray bytes = cipher.DecryptString(value);
    cipher.Burn();
    return rtl::Cp1252Decode(bytes);
}

QString V1Text(const QStringList &fields)
{
    return (QStringList{QStringLiteral("V1")} + fields).join(u'|');
}

QString EnvelopeHash(const QString &lastHash, const QString &newText)
{
    QString previous;
    if (!lastHash.isEmpty()) {
        const QString x = ChainDecrypt(lastHash);
        const QString own = text(kEnvelopeOwn);
        const qsizetype at = x.indexOf(own);
        if (at >= 0) {
            const qsizetype from = at + own.size();
            const qsizetype to = x.indexOf(text(kEnvelopePrevious), from);
            previous = to < 0 ? x.mid(from) : x.mid(from, to - from);
        }
    }
    return ChainEncrypt(previous.isEmpty() ? newText : newText + text(kEnvelopePrevious) + previous);
}

bool IsChainedLogTable(const QString &table)
{
    static const QStringList tables{QStringLiteral("REGISTRY_LOG"), QStringLiteral("NUMMERN_LOG"),
                                    QStringLiteral("ARTIKEL_LOG"),  QStringLiteral("LOGIN"),
                                    QStringLiteral("RKSV_LOG"),     QStringLiteral("ARTIKEL_SCHNELLZUGRIFF_LOG"),
                                    QStringLiteral("KASSE_LOG"),    QStringLiteral("TSE_LOG")};
    return tables.contains(table);
}

static bool isEnvelopeTable(const QString &table)
{
    return table == QLatin1String("KASSE_LOG") || table == QLatin1String("TSE_LOG");
}

// ---------------------------------------------------------------------------------------------------------------

TKIVOMonitorOff::TKIVOMonitorOff(db::Connection &db) : m_db(db)
{
    if (db::SqlMonitor *m = m_db.Monitor()) {
        m_wasActive = m->active();
        if (m_wasActive)
            m->setActive(false);
    }
}

TKIVOMonitorOff::~TKIVOMonitorOff()
{
    if (!m_wasActive)
        return;
    if (db::SqlMonitor *m = m_db.Monitor()) {
        try {
            m->setActive(true);
        } catch (const db::DbError &e) {
            qCWarning(lcCore) << "SQL monitor could not be switched on again:" << e.message();
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------

QString TKIVOChainLock::LockName(db::Connection &db, const QString &table)
{
    // GET_LOCK names are server-wide and at most 64 characters long.
    const QString database = db.Params().database;
    QString name = QStringLiteral("KIVOCHAIN:%1:%2").arg(table, database);
    if (name.size() > 64) {
        const QByteArray digest = QCryptographicHash::hash(database.toUtf8(), QCryptographicHash::Md5).toHex();
        name = QStringLiteral("KIVOCHAIN:%1:%2").arg(table, QString::fromLatin1(digest)).left(64);
    }
    return name;
}

static const QString &checkedTable(const QString &table)
{
    if (!IsChainedLogTable(table))
        throw db::DbError(QStringLiteral("Die Tabelle %1 ist keine verkettete Protokolltabelle.").arg(table));
    return table;
}

TKIVOChainLock::TKIVOChainLock(db::Connection &db, const QString &table)
    : m_lock(db, LockName(db, checkedTable(table)), kChainLockTimeout)
{
    if (!m_lock.Acquired())
        throw db::DbError(QStringLiteral("Die Protokolltabelle %1 ist von einer anderen Kasse belegt; der Eintrag "
                                         "konnte nicht geschrieben werden.")
                              .arg(table));
    // the newest row stays locked until the outermost transaction ends, and so does the chain
    m_lock.HoldToTransactionEnd();
    m_tx.emplace(db);
}

TKIVOChainLock::~TKIVOChainLock()
{
    m_tx.reset(); // rolls back what was not committed, then the lock is given back (at the outermost end)
}

void TKIVOChainLock::Commit()
{
    m_tx->Commit();
    m_lock.Release();
}

// ---------------------------------------------------------------------------------------------------------------

TKIVOJournalHash::TKIVOJournalHash(db::Connection *db) : m_db(db) {}

TKIVOJournalHash::~TKIVOJournalHash() = default;

QString TKIVOJournalHash::ReceiptHashQuery()
{
    return text(kReceiptHash);
}
QString TKIVOJournalHash::LoginPreviousQuery()
{
    return text(kLoginPrevious);
}
QString TKIVOJournalHash::RksvPreviousQuery()
{
    return text(kRksvPrevious);
}
QString TKIVOJournalHash::ArticleLogPreviousQuery()
{
    return text(kArticleLogPrevious);
}
QString TKIVOJournalHash::ArticleTextQuery()
{
    return text(kArticleText);
}
QString TKIVOJournalHash::NumberLogPreviousQuery()
{
    return text(kNumberLogPrevious);
}
QString TKIVOJournalHash::RegistryLogPreviousQuery()
{
    return text(kRegistryLogPrevious);
}

QString TKIVOJournalHash::PreviousQueryOf(const QString &table)
{
    if (table == QLatin1String("REGISTRY_LOG"))
        return RegistryLogPreviousQuery();
    if (table == QLatin1String("NUMMERN_LOG"))
        return NumberLogPreviousQuery();
    if (table == QLatin1String("LOGIN"))
        return LoginPreviousQuery();
    if (table == QLatin1String("RKSV_LOG"))
        return RksvPreviousQuery();
    if (table == QLatin1String("ARTIKEL_LOG"))
        return ArticleLogPreviousQuery();
    return QString();
}

void TKIVOJournalHash::SetJournalID(int id)
{
    m_recordId = id;
    db::Query q(m_db);
    q.SQL().Add(ReceiptHashQuery());
    q.ParamByName(QStringLiteral("ID")).SetAsInteger(id);
    q.Open();
    QByteArray joined = rtl::Cp1252Encode(InstallSettings::receiptHashPrefix());
    for (q.First(); !q.Eof(); q.Next()) {
        const db::Field &f = q.Fields(0);
        if (!f.IsNull())
            joined += f.AsString().toLatin1(); // lower-case hexadecimal digits
    }
    q.Close();
    m_hash = QString::fromLatin1(QCryptographicHash::hash(joined, QCryptographicHash::Md5).toHex());
}

void TKIVOJournalHash::SetArticleID(int id)
{
    m_articleId = id;
    QString article;
    {
        db::Query q(m_db);
        q.SQL().Add(ArticleTextQuery());
        q.ParamByName(QStringLiteral("ID")).SetAsInteger(id);
        q.Open();
        if (q.RecordCount() == 1)
            article = q.Fields(0).AsString();
    }
    TKIVOMonitorOff off(*m_db);
    m_hash = ChainEncrypt(article + u'|' + m_taxValue + u'|' + PreviousV1Value(ArticleLogPreviousQuery()));
}

// The locking read waits for an append of another till that is not committed yet, so the newest row is never
// missed. A V1 text over a blob column comes as bytes of the session's UTF-8, which AsString decodes.
QString TKIVOJournalHash::PreviousV1Value(const QString &previousRowQuery)
{
    db::Query q(m_db);
    q.SQL().Add(previousRowQuery + text(kForUpdate));
    q.Open();
    if (q.IsEmpty())
        return text(kChainFirstRow);
    return ChainEncrypt(q.Fields(0).AsString());
}

QString TKIVOJournalHash::LastLogHash(const QString &table)
{
    if (!isEnvelopeTable(table))
        throw db::DbError(QStringLiteral("Die Tabelle %1 ist keine verkettete Protokolltabelle.").arg(table));
    db::Query q(m_db);
    q.SQL().Add(QStringLiteral("SELECT HASHSUM FROM ") + table + QStringLiteral(" ORDER BY REC_ID DESC LIMIT 0,1") +
                text(kForUpdate));
    q.Open();
    return q.IsEmpty() ? QString() : q.Fields(0).AsString();
}

void TKIVOJournalHash::SetV1Hash(const QString &previousRowQuery, const QString &t)
{
    TKIVOMonitorOff off(*m_db);
    m_hash = ChainEncrypt(t + u'|' + PreviousV1Value(previousRowQuery));
}

void TKIVOJournalHash::SetLoginHash(const QString &t)
{
    SetV1Hash(LoginPreviousQuery(), t);
}

void TKIVOJournalHash::SetRKSVHash(const QString &t)
{
    SetV1Hash(RksvPreviousQuery(), t);
}

void TKIVOJournalHash::SetLogHash(const QString &lastHash, const QString &newText)
{
    m_hash = EnvelopeHash(lastHash, newText);
}

QString TKIVOJournalHash::AppendV1Row(const QString &table, const QString &t,
                                      const std::function<void(const QString &)> &insert)
{
    const QString previousQuery = PreviousQueryOf(table);
    if (previousQuery.isEmpty())
        throw db::DbError(QStringLiteral("Die Tabelle %1 ist keine verkettete Protokolltabelle.").arg(table));
    TKIVOChainLock lock(*m_db, table);
    SetV1Hash(previousQuery, t);
    insert(m_hash);
    lock.Commit();
    return m_hash;
}

qint64 TKIVOJournalHash::AppendEnvelopeRow(const QString &table, const std::function<qint64()> &insert,
                                           const std::function<QString(qint64)> &newText)
{
    if (!isEnvelopeTable(table))
        throw db::DbError(QStringLiteral("Die Tabelle %1 ist keine verkettete Protokolltabelle.").arg(table));
    TKIVOChainLock lock(*m_db, table);
    QString last;
    {
        TKIVOMonitorOff off(*m_db);
        last = LastLogHash(table);
    }
    const qint64 recId = insert();
    {
        TKIVOMonitorOff off(*m_db);
        SetLogHash(last, newText(recId));
        db::Sql update(m_db);
        update.SQL().Add(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET HASHSUM=:HASH WHERE REC_ID=:REC_ID"));
        update.ParamByName(QStringLiteral("HASH")).SetAsString(m_hash);
        update.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(recId);
        update.Execute();
        if (update.RowsAffected() != 1)
            throw db::DbError(
                QStringLiteral("Der Prüfwert des neuen Eintrags in %1 konnte nicht geschrieben werden.").arg(table));
    }
    lock.Commit();
    return recId;
}

} // namespace kivo
