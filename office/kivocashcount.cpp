// The stored cash counts: storing one, reading one back for its receipt, and the list of all tills' counts.
#include "office/kivocashcount.h"

#include "core/dm1.h"
#include "core/kivoclients.h"
#include "output/defaulttemplates.h"
#include "platform/db/query.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/format.h"

#include <QStringList>

#include <cstring>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {

const char *const kInsertSql =
    "INSERT INTO KASSE_PROTOKOLL (KASSEN_ID, ANFANG_BESTAND, ANFANG_DATUM, END_BESTAND, END_DATUM, END_MA_ID, "
    "END_NAME) VALUES (:KASSEN_ID, :ANFANG_BESTAND, :ANFANG_DATUM, :END_BESTAND, :END_DATUM, :END_MA_ID, :END_NAME)";

const char *const kReadSql = "SELECT REC_ID, KASSEN_ID, ANFANG_BESTAND, END_BESTAND, END_DATUM, END_NAME "
                             "FROM KASSE_PROTOKOLL WHERE REC_ID = :REC_ID";

// The day range is a range on END_DATUM itself (its index serves it): from the first day's start to the start of
// the day after the last.
const char *const kListSql =
    "SELECT P.REC_ID, P.KASSEN_ID, P.ANFANG_BESTAND AS SOLL, P.END_BESTAND AS IST, P.END_DATUM AS DATUM, "
    "P.END_NAME AS BENUTZER, IFNULL(A.LFD_NUMMER, '-') AS ZBON "
    "FROM KASSE_PROTOKOLL P LEFT OUTER JOIN KASSE_ABSCHLUSS A ON A.REC_ID = P.KA_ID "
    "WHERE P.END_DATUM >= :VON AND P.END_DATUM < :BIS "
    "ORDER BY &ORDER";

struct SortColumn
{
    const char *field;
    const char *expression; // each part takes the direction
};

// The Z number is text: shorter numbers first, so that 9 comes before 10.
const SortColumn kSortColumns[] = {
    {"KASSEN_ID", "P.KASSEN_ID"}, {"DATUM", "P.END_DATUM"},           {"END_DATUM", "P.END_DATUM"},
    {"SOLL", "P.ANFANG_BESTAND"}, {"IST", "P.END_BESTAND"},           {"BENUTZER", "P.END_NAME"},
    {"ZBON", "LENGTH(IFNULL(A.LFD_NUMMER, '-'))|IFNULL(A.LFD_NUMMER, '-')"},
};

const SortColumn *FindSortColumn(const QString &Field)
{
    const QByteArray f = Field.trimmed().toUpper().toLatin1();
    for (const SortColumn &c : kSortColumns)
        if (f == c.field)
            return &c;
    return nullptr;
}

} // namespace

qint32 InsertCashCount(TDM1 &DM, qint32 Till, double Expected, double Counted)
{
    std::unique_ptr<db::Sql> sql = DM.GetUniSql();
    sql->SQL().SetText(QString::fromLatin1(kInsertSql));
    const QDateTime now = QDateTime::currentDateTime();
    sql->ParamByName(u"KASSEN_ID"_s).SetAsInteger(Till);
    sql->ParamByName(u"ANFANG_BESTAND"_s).SetAsFloat(Expected);
    sql->ParamByName(u"ANFANG_DATUM"_s).SetAsDateTime(now);
    sql->ParamByName(u"END_BESTAND"_s).SetAsFloat(Counted);
    sql->ParamByName(u"END_DATUM"_s).SetAsDateTime(now);
    sql->ParamByName(u"END_MA_ID"_s).SetAsInteger(DM.Clients->Settings.ActiveUserId);
    sql->ParamByName(u"END_NAME"_s).SetAsString(DM.Clients->GetUserName());
    sql->Execute();
    return qint32(sql->LastInsertId());
}

bool ReadCashCount(TDM1 &DM, qint32 RecId, TCashCountRow &Row)
{
    std::unique_ptr<db::Query> q = DM.GetQuery();
    q->SQL().SetText(QString::fromLatin1(kReadSql));
    q->ParamByName(u"REC_ID"_s).SetAsInteger(RecId);
    q->Open();
    if (q->RecordCount() != 1)
        return false;
    Row.RecId = q->FieldByName(u"REC_ID"_s).AsInteger();
    Row.Till = q->FieldByName(u"KASSEN_ID"_s).AsInteger();
    Row.Expected = q->FieldByName(u"ANFANG_BESTAND"_s).AsFloat();
    Row.Counted = q->FieldByName(u"END_BESTAND"_s).AsFloat();
    Row.CountDate = q->FieldByName(u"END_DATUM"_s).AsDateTime();
    Row.UserName = q->FieldByName(u"END_NAME"_s).AsString();
    return true;
}

QString CashCountText(const QString &Layout, const TCashCountRow &Row)
{
    return rtl::Format(Layout, {Row.Till, Row.Expected, Row.Counted, Row.Counted - Row.Expected,
                                rtl::FormatDateTime(u"dd.mm.yyyy"_s, Row.CountDate),
                                rtl::FormatDateTime(u"hh:mm"_s, Row.CountDate), Row.UserName});
}

QString DefaultCashCountLayout()
{
    for (const TDefaultTemplate &t : DefaultTemplates)
        if (std::strcmp(t.Name, "BON_PROTOKOLL_KASSENSTURZ") == 0)
            return QString::fromUtf8(t.Text);
    return QString();
}

bool IsCashCountSortField(const QString &Field)
{
    return FindSortColumn(Field) != nullptr;
}

void OpenCashCountList(db::Query &List, const QDate &From, const QDate &To, const QString &Field, bool Descending)
{
    const SortColumn *column = FindSortColumn(Field);
    if (!column)
        column = FindSortColumn(u"END_DATUM"_s);
    QStringList parts = QString::fromLatin1(column->expression).split(u'|');
    parts << u"P.REC_ID"_s; // counts of one moment keep their order
    for (QString &p : parts)
        if (Descending)
            p += u" DESC"_s;
    List.Close();
    List.SQL().SetText(QString::fromLatin1(kListSql));
    List.MacroByName(u"ORDER"_s).SetValue(parts.join(u", "_s));
    List.ParamByName(u"VON"_s).SetAsDateTime(From.startOfDay());
    List.ParamByName(u"BIS"_s).SetAsDateTime(To.addDays(1).startOfDay());
    List.Open();
}

} // namespace kivo
