// The quick-access pad layouts and their change log.

#include "core/kivoquickaccess.h"

#include "core/kivochain.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {

const QString kLogTable = u"ARTIKEL_SCHNELLZUGRIFF_LOG"_s;

// The newest log row as V1 text (the previous row of the chain).
const QString kLogPrevious =
    u"SELECT CONCAT_WS('|','V1',REC_ID,ID,KASSEN_ID,ARTIKEL_ID,WG_ID,FARBE,FONT_FARBE,FONT_GROESSE,FONT_FETT,"
    "PREIS_ANZEIGEN,SORT,IFNULL(KATEGORIE_NAME,'-'),IFNULL(KURZNAME,'-'),BUTTON_BREITE,BUTTON_HOEHE,ARTNUM,INFO,"
    "GEAEND,GEAEND_NAME) AS HASHSTRING FROM ARTIKEL_SCHNELLZUGRIFF_LOG ORDER BY REC_ID DESC LIMIT 0,1"_s;
// The stored button with its V1 text.
const QString kStoredArticle =
    u"SELECT S.*, A.ARTNUM, '-' AS WG_NAME, CONCAT_WS('|','V1',S.REC_ID,S.KASSEN_ID,S.ARTIKEL_ID,S.WG_ID,S.FARBE,"
    "S.FONT_FARBE,S.FONT_GROESSE,S.FONT_FETT,S.PREIS_ANZEIGEN,S.SORT,IFNULL(S.KATEGORIE_NAME,'-'),"
    "IFNULL(S.KURZNAME,'-'),S.BUTTON_BREITE,S.BUTTON_HOEHE,A.ARTNUM,'-') AS HASHSTRING FROM ARTIKEL_SCHNELLZUGRIFF S "
    "LEFT JOIN ARTIKEL A ON A.REC_ID = S.ARTIKEL_ID WHERE S.REC_ID=:REC_ID"_s;
const QString kStoredTradeGroup =
    u"SELECT S.*,'-' AS ARTNUM, W.NAME AS WG_NAME, CONCAT_WS('|','V1',S.REC_ID,S.KASSEN_ID,S.ARTIKEL_ID,S.WG_ID,"
    "S.FARBE,S.FONT_FARBE,S.FONT_GROESSE,S.FONT_FETT,S.PREIS_ANZEIGEN,S.SORT,IFNULL(S.KATEGORIE_NAME,'-'),"
    "IFNULL(S.KURZNAME,'-'),S.BUTTON_BREITE,S.BUTTON_HOEHE,'-',W.NAME) AS HASHSTRING FROM ARTIKEL_SCHNELLZUGRIFF S "
    "LEFT JOIN WARENGRUPPEN W ON W.ID=S.WG_ID WHERE S.REC_ID=:REC_ID"_s;
const QString kLogInsert =
    u"INSERT INTO ARTIKEL_SCHNELLZUGRIFF_LOG SET ID=:ID,KASSEN_ID=:KASSEN_ID,ARTIKEL_ID=:ARTIKEL_ID,WG_ID=:WG_ID,"
    "FARBE=:FARBE,FONT_FARBE=:FONT_FARBE,FONT_GROESSE=:FONT_GROESSE,FONT_FETT=:FONT_FETT,"
    "PREIS_ANZEIGEN=:PREIS_ANZEIGEN,SORT=:SORT,KATEGORIE_NAME=:KATEGORIE_NAME,KURZNAME=:KURZNAME,"
    "BUTTON_BREITE=:BUTTON_BREITE,BUTTON_HOEHE=:BUTTON_HOEHE,ARTNUM=:ARTNUM,WG_NAME=:WG_NAME,INFO=:INFO,"
    "GEAEND=:GEAEND,GEAEND_NAME=:GEAEND_NAME,HASHSUM=:HASHSUM"_s;

// The pads' statements.
const QString kArticlesShared = u"SELECT S.*, A.ARTNUM FROM ARTIKEL_SCHNELLZUGRIFF S LEFT JOIN ARTIKEL A ON "
                                "A.REC_ID = S.ARTIKEL_ID WHERE WG_ID = -1"_s;
const QString kArticlesOwn = u"SELECT S.*, A.ARTNUM FROM ARTIKEL_SCHNELLZUGRIFF S LEFT JOIN ARTIKEL A ON "
                             "A.REC_ID = S.ARTIKEL_ID WHERE WG_ID = -1 AND KASSEN_ID = :KASSEN_ID"_s;
const QString kGroupsShared = u"SELECT S.* FROM ARTIKEL_SCHNELLZUGRIFF S WHERE ARTIKEL_ID = -1 AND WG_ID > 0"_s;
const QString kGroupsOwn =
    u"SELECT S.* FROM ARTIKEL_SCHNELLZUGRIFF S WHERE ARTIKEL_ID = -1 AND WG_ID > 0 AND KASSEN_ID = :KASSEN_ID"_s;

const QString kArticlePresent = u"SELECT REC_ID from ARTIKEL_SCHNELLZUGRIFF WHERE ARTIKEL_ID = :ID"_s;
const QString kGroupPresent = u"SELECT REC_ID from ARTIKEL_SCHNELLZUGRIFF WHERE WG_ID = :ID"_s;
const QString kArticle = u"SELECT W.NAME AS KATEGORIE_NAME, A.* FROM ARTIKEL A LEFT JOIN WARENGRUPPEN W on W.ID = "
                         "A.WARENGRUPPE WHERE A.REC_ID = :ARTICLE_ID"_s;
const QString kGroup = u"SELECT NAME FROM WARENGRUPPEN WHERE ID = :ID"_s;

// The columns a pad may be ordered by.
const QStringList kPadColumns = {u"REC_ID"_s,         u"KASSEN_ID"_s,      u"ARTIKEL_ID"_s,    u"WG_ID"_s,
                                 u"FARBE"_s,          u"FONT_FARBE"_s,     u"FONT_GROESSE"_s,  u"FONT_FETT"_s,
                                 u"PREIS_ANZEIGEN"_s, u"SORT"_s,           u"KATEGORIE_NAME"_s, u"KURZNAME"_s,
                                 u"BUTTON_BREITE"_s,  u"BUTTON_HOEHE"_s};

// New buttons: silver with black text in size 8.
constexpr qint32 kNewButtonColor = 0xC0C0C0;

} // namespace

void WriteQuickAccessLog(db::Connection &Db, TKIVOPadKind Kind, qint32 RecId, const QString &Info,
                         const QString &UserName)
{
    TKIVOJournalHash hash(&Db);
    db::Query stored(&Db);
    stored.SQL().SetText(Kind == TKIVOPadKind::Article ? kStoredArticle : kStoredTradeGroup);
    stored.ParamByName(u"REC_ID"_s).SetAsInteger(RecId);
    stored.Open();
    if (stored.RecordCount() != 1)
        return;
    hash.SetV1Hash(kLogPrevious, stored.FieldByName(u"HASHSTRING"_s).AsString());

    db::Sql insert(&Db);
    insert.SQL().SetText(kLogInsert);
    insert.ParamByName(u"ID"_s).SetValue(stored.FieldByName(u"REC_ID"_s).Value());
    for (const char *name : {"KASSEN_ID", "ARTIKEL_ID", "WG_ID", "FARBE", "FONT_FARBE", "FONT_GROESSE", "FONT_FETT",
                             "PREIS_ANZEIGEN", "SORT", "KATEGORIE_NAME", "KURZNAME", "BUTTON_BREITE", "BUTTON_HOEHE",
                             "ARTNUM", "WG_NAME"}) {
        const QString field = QString::fromLatin1(name);
        insert.ParamByName(field).SetValue(stored.FieldByName(field).Value());
    }
    insert.ParamByName(u"INFO"_s).SetAsString(Info);
    insert.ParamByName(u"GEAEND"_s).SetAsDateTime(QDateTime::currentDateTime());
    insert.ParamByName(u"GEAEND_NAME"_s).SetAsString(UserName);
    insert.ParamByName(u"HASHSUM"_s).SetAsString(hash.Hash());
    insert.Execute();
}

TKIVOQuickAccessQuery::TKIVOQuickAccessQuery(db::Connection *Db, TKIVOPadKind Kind) : db::Query(Db), FKind(Kind)
{
    SetUpdatingTable(u"ARTIKEL_SCHNELLZUGRIFF"_s);
    SetKeyFields(u"REC_ID"_s);
    OnNewRecord = [this](db::DataSet &) {
        FieldByName(u"FARBE"_s).SetAsInteger(kNewButtonColor);
        FieldByName(u"FONT_FARBE"_s).SetAsInteger(0);
        FieldByName(u"FONT_GROESSE"_s).SetAsInteger(8);
        FieldByName(u"KASSEN_ID"_s).SetAsInteger(CashRegisterId);
    };
}

void TKIVOQuickAccessQuery::OpenPad(const QString &OrderField, bool Descending)
{
    const QString field = OrderField.toUpper();
    QString order;
    if (field.isEmpty())
        order = u"SORT ASC"_s;
    else if (kPadColumns.contains(field))
        order = u"S."_s + field;
    else if (field == u"ARTNUM" && FKind == TKIVOPadKind::Article)
        order = u"A.ARTNUM"_s;
    else
        throw db::DbError(u"Nach dem Feld %1 kann die Liste nicht sortiert werden."_s.arg(OrderField));
    if (Descending && !field.isEmpty())
        order += u" DESC"_s;
    Close();
    const bool article = FKind == TKIVOPadKind::Article;
    SQL().SetText((article ? (Shared ? kArticlesShared : kArticlesOwn) : (Shared ? kGroupsShared : kGroupsOwn)) +
                  u" ORDER BY "_s + order);
    if (!Shared)
        ParamByName(u"KASSEN_ID"_s).SetAsInteger(CashRegisterId);
    FOrderField = field;
    FDescending = Descending && !field.isEmpty();
    Open();
}

TKIVOQuickAccessQuery::TAddResult TKIVOQuickAccessQuery::AddButton(qint32 Id)
{
    const bool article = FKind == TKIVOPadKind::Article;
    db::Connection *db = GetConnection();
    {
        db::Query present(db);
        present.SQL().SetText(article ? kArticlePresent : kGroupPresent);
        present.ParamByName(u"ID"_s).SetAsInteger(Id);
        present.Open();
        if (!present.IsEmpty()) {
            Cancel();
            return TAddResult::Present;
        }
    }
    db::Query source(db);
    source.SQL().SetText(article ? kArticle : kGroup);
    source.ParamByName(article ? u"ARTICLE_ID"_s : u"ID"_s).SetAsInteger(Id);
    source.Open();
    if (source.IsEmpty())
        return TAddResult::Missing;
    Append();
    if (article) {
        FieldByName(u"ARTIKEL_ID"_s).SetAsInteger(Id);
        FieldByName(u"KURZNAME"_s).SetValue(source.FieldByName(u"KAS_NAME"_s).Value());
        FieldByName(u"KATEGORIE_NAME"_s).SetValue(source.FieldByName(u"KATEGORIE_NAME"_s).Value());
    } else {
        FieldByName(u"WG_ID"_s).SetAsInteger(Id);
        FieldByName(u"KURZNAME"_s).SetValue(source.FieldByName(u"NAME"_s).Value());
    }
    Post();
    return TAddResult::Added;
}

void TKIVOQuickAccessQuery::internalUpdate(const Row &old, Row &row, const QBitArray &changed)
{
    db::Connection &db = *GetConnection();
    TKIVOChainLock lock(db, kLogTable);
    WriteQuickAccessLog(db, FKind, old.at(FieldByName(u"REC_ID"_s).Index()).toInt(),
                        QString::fromUtf8(kPadLogChanged), LogUserName());
    db::Query::internalUpdate(old, row, changed);
    lock.Commit();
}

void TKIVOQuickAccessQuery::internalDelete(const Row &row)
{
    db::Connection &db = *GetConnection();
    TKIVOChainLock lock(db, kLogTable);
    WriteQuickAccessLog(db, FKind, row.at(FieldByName(u"REC_ID"_s).Index()).toInt(),
                        QString::fromUtf8(kPadLogDeleted), LogUserName());
    db::Query::internalDelete(row);
    lock.Commit();
}

} // namespace kivo
