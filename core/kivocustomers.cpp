// The customer of a receipt and the address book without a window (kivocustomers.h).
#include "core/kivocustomers.h"

#include "core/corelog.h"
#include "core/dm1.h"
#include "core/kivoclients.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"

using namespace Qt::StringLiterals;

namespace kivo::customers {

namespace {

// (the back office's "SELECT * FROM ADRESSEN &WHERE" with its WHERE macro filled in)
const char *const kAddressByNumberSql = "SELECT * FROM ADRESSEN WHERE KUNNUM1 = :CUSTOMERNO";
const char *const kAddressByIdSql = "SELECT * FROM ADRESSEN WHERE REC_ID = :REC_ID";
const char *const kParkedOfCustomerSql =
    "SELECT REC_ID FROM JOURNAL WHERE TERM_ID = 99999 AND KASSEN_ID = :KASSEN_ID AND ADDR_ID = :ADDR_ID";

// The numbers are claimed: a till that finds the number already given leaves it (and gives its draw back).
const char *const kClaimCustomerNumberSql =
    "UPDATE ADRESSEN SET KUNNUM1 = :KUNNUM1, STATUS = STATUS | 1 "
    "WHERE REC_ID = :REC_ID AND (KUNNUM1 IS NULL OR TRIM(KUNNUM1) IN ('', '0'))";
const char *const kClaimDebtorNumberSql = "UPDATE ADRESSEN SET DEB_NUM = :DEB_NUM, STATUS = STATUS | 1 "
                                          "WHERE REC_ID = :REC_ID AND (DEB_NUM IS NULL OR DEB_NUM = 0)";

const char *const kAddressListSql =
    "SELECT ADRESSEN.*, "
    "TRIM(CONCAT_WS(' ', TRIM(ADRESSEN.NAME1), TRIM(ADRESSEN.NAME2), TRIM(ADRESSEN.NAME3))) AS KUN_NAME, "
    "TRIM(CONCAT_WS(' ', TRIM(ADRESSEN.LAND), TRIM(ADRESSEN.PLZ), TRIM(ADRESSEN.ORT))) AS KUN_ADRESSE, "
    "TRIM(CONCAT_WS(' ', TRIM(ADRESSEN.STRASSE), TRIM(ADRESSEN.HAUSNR), TRIM(ADRESSEN.ADRESSZUSATZ))) "
    "AS STRASSE_ZUSATZ "
    "FROM ADRESSEN";

const char *const kFilterNames[] = {"Name", "Suchbegriff", "Info",   "Kundenr.", "PLZ",
                                    "Ort",  "Straße",      "Telefonnr.", "EMail"};

// The position of the first WHERE keyword outside quoted text and brackets, -1 when none.
int topLevelWhere(const QString &Sql)
{
    QChar quote;
    int depth = 0;
    for (int i = 0; i < Sql.size(); ++i) {
        const QChar c = Sql.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else if (c == u'\\')
                ++i;
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'`')
            quote = c;
        else if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        else if (depth == 0 && Sql.mid(i, 5).compare(u"WHERE"_s, Qt::CaseInsensitive) == 0 &&
                 (i == 0 || !Sql.at(i - 1).isLetterOrNumber()) &&
                 (i + 5 >= Sql.size() || !Sql.at(i + 5).isLetterOrNumber()))
            return i;
    }
    return -1;
}

} // namespace

qint32 GetCustomerIdByNumber(db::Connection &Db, const QString &Number)
{
    db::Query q(&Db);
    q.SQL().SetText(QString::fromLatin1(kAddressByNumberSql));
    q.ParamByName(u"CUSTOMERNO"_s).SetAsString(Number);
    q.Open();
    return q.RecordCount() == 1 ? q.FieldByName(u"REC_ID"_s).AsInteger() : -1;
}

std::unique_ptr<db::Query> ReadAddress(db::Connection &Db, qint32 Id)
{
    auto q = std::make_unique<db::Query>(&Db);
    q->SQL().SetText(QString::fromLatin1(kAddressByIdSql));
    q->ParamByName(u"REC_ID"_s).SetAsInteger(Id);
    q->Open();
    return q;
}

bool IsEmptyNumber(const QString &Number)
{
    const QString n = Number.trimmed();
    return n.isEmpty() || n == u"0";
}

void AssignCustomerNumbers(TKIVOClients &Clients, qint32 AddressId)
{
    db::Connection &db = *Clients.Connection();
    std::unique_ptr<db::Query> a = ReadAddress(db, AddressId);
    if (a->RecordCount() != 1)
        return;
    const bool needCustomer = IsEmptyNumber(a->FieldByName(u"KUNNUM1"_s).AsString());
    const bool needDebtor = a->FieldByName(u"DEB_NUM"_s).AsLargeInt() == 0;
    auto claim = [&](const char *sql, const QString &param, const QVariant &value) {
        db::Sql u(&db);
        u.SQL().SetText(QString::fromLatin1(sql));
        u.ParamByName(param).SetValue(value);
        u.ParamByName(u"REC_ID"_s).SetAsInteger(AddressId);
        u.Execute();
        return u.RowsAffected() == 1;
    };
    if (needCustomer) {
        db::Transaction tx(db);
        const QString number =
            Clients.IncrementStringNumberRange(kCustomerNumberRange, u"MAIN\\NUMBERS"_s, QString(), -1);
        if (claim(kClaimCustomerNumberSql, u"KUNNUM1"_s, number))
            tx.Commit();
        else
            qCInfo(lcCore) << "another till gave address" << AddressId << "its customer number first";
    }
    if (needDebtor) {
        db::Transaction tx(db);
        const qint64 number = Clients.IncrementNumberRange(kDebtorNumberRange, u"MAIN\\NUMBERS"_s, -1);
        if (claim(kClaimDebtorNumberSql, u"DEB_NUM"_s, number))
            tx.Commit();
        else
            qCInfo(lcCore) << "another till gave address" << AddressId << "its debtor number first";
    }
}

qint32 ReceiptPriceLevel(qint32 Current, qint32 AddressLevel, qint32 MaxLevel, qint32 TillLevel)
{
    if (AddressLevel < 1 || AddressLevel > 5)
        return Current;
    return AddressLevel > MaxLevel ? TillLevel : AddressLevel;
}

qint32 CountParkedReceipts(db::Connection &Db, qint32 Till, qint32 AddressId)
{
    db::Query q(&Db);
    q.SQL().SetText(QString::fromLatin1(kParkedOfCustomerSql));
    q.ParamByName(u"KASSEN_ID"_s).SetAsInteger(Till);
    q.ParamByName(u"ADDR_ID"_s).SetAsInteger(AddressId);
    q.Open();
    return q.RecordCount();
}

// ---- the address list ---------------------------------------------------------------------------------------

QStringList FilterFieldNames()
{
    QStringList out;
    for (const char *n : kFilterNames)
        out << QString::fromUtf8(n);
    return out;
}

QStringList FilterColumns(int Index)
{
    switch (Index) {
    case 0:
        return {u"upper(trim(concat_ws(' ',ADRESSEN.ANREDE,ADRESSEN.NAME1,ADRESSEN.NAME2,ADRESSEN.NAME3,"
                "ADRESSEN.ABTEILUNG)))"_s};
    case 1:
        return {u"ADRESSEN.MATCHCODE"_s};
    case 2:
        return {u"ADRESSEN.INFO"_s};
    case 3:
        return {u"ADRESSEN.KUNNUM1"_s, u"ADRESSEN.KUNNUM2"_s};
    case 4:
        return {u"ADRESSEN.PLZ"_s};
    case 5:
        return {u"ADRESSEN.ORT"_s};
    case 6:
        return {u"ADRESSEN.STRASSE"_s};
    case 7:
        return {u"ADRESSEN.TELE1"_s, u"ADRESSEN.TELE2"_s, u"ADRESSEN.FAX"_s, u"ADRESSEN.FUNK"_s};
    case 8:
        return {u"ADRESSEN.EMAIL"_s, u"ADRESSEN.EMAIL2"_s};
    default:
        return {};
    }
}

bool IsSingleCondition(const QString &Sql)
{
    QChar quote;
    for (int i = 0; i < Sql.size(); ++i) {
        const QChar c = Sql.at(i);
        const QChar next = i + 1 < Sql.size() ? Sql.at(i + 1) : QChar();
        if (!quote.isNull()) {
            if (c == u'\\')
                ++i;
            else if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'`')
            quote = c;
        else if (c == u';' || c == u'#' || (c == u'-' && next == u'-') || (c == u'/' && next == u'*') ||
                 (c == u'*' && next == u'/'))
            return false;
    }
    return quote.isNull();
}

QString AddressSortExpression(const QString &SortField)
{
    const QString f = SortField.trimmed().toUpper();
    if (f == u"KUN_NAME" || f == u"NAME" || f == u"NAME1")
        return u"ADRESSEN.NAME1"_s;
    if (f == u"KUN_ADRESSE" || f == u"ORT")
        return u"ADRESSEN.ORT"_s;
    if (f == u"STRASSE_ZUSATZ" || f == u"STRASSE")
        return u"ADRESSEN.STRASSE"_s;
    static const QStringList kColumns = {u"KUNNUM1"_s,      u"KUNNUM2"_s,  u"MATCHCODE"_s,   u"KUNDENGRUPPE"_s,
                                         u"KUN_LIEFSPERRE"_s, u"KUN_KRDLIMIT"_s, u"DIVERSES"_s, u"PLZ"_s,
                                         u"REC_ID"_s,       u"LAND"_s};
    return kColumns.contains(f) ? u"ADRESSEN."_s + f : QString();
}

QString AddressSortColumn(const QString &SortField)
{
    const QString f = SortField.trimmed().toUpper();
    if (f == u"NAME1" || f == u"NAME")
        return u"KUN_NAME"_s;
    if (f == u"ORT")
        return u"KUN_ADRESSE"_s;
    if (f == u"STRASSE")
        return u"STRASSE_ZUSATZ"_s;
    return f;
}

bool BuildAddressListSql(TDM1 &DM, const TAddressListRequest &Request, QString &Sql, QString &Message)
{
    Sql.clear();
    Message.clear();
    QString statement = QString::fromLatin1(kAddressListSql);
    QStringList conditions;
    bool hasWhere = false;
    if (Request.GroupId > 0) {
        const QString group = Request.GroupSql.trimmed();
        if (group.isEmpty()) {
            conditions << u"ADRESSEN.KUNDENGRUPPE="_s + QString::number(Request.GroupId);
        } else {
            if (!IsSingleCondition(group)) {
                Message = u"Die SQL-Bedingung der Kundengruppe enthält ein Trennzeichen oder einen Kommentar "
                          "und wird nicht ausgeführt."_s;
                return false;
            }
            const QString upper = group.toUpper();
            if (upper.contains(u"INNER JOIN"_s) || upper.contains(u"WHERE"_s)) {
                // the group's own WHERE keeps its meaning when more conditions follow
                const int where = topLevelWhere(group);
                if (where >= 0) {
                    statement += u' ' + group.left(where) + u"WHERE ("_s + group.mid(where + 5).trimmed() + u')';
                    hasWhere = true;
                } else {
                    statement += u' ' + group;
                }
            } else {
                conditions << u'(' + group + u')';
            }
        }
    }
    if (!Request.FilterText.isEmpty()) {
        const QString search =
            DM.GetSearchSQLOnExpressions(FilterColumns(Request.FilterField), Request.FilterText, u"%"_s, u"%"_s);
        if (!search.isEmpty())
            conditions << u'(' + search + u')';
    }
    if (!conditions.isEmpty())
        statement += (hasWhere ? u" AND "_s : u" WHERE "_s) + conditions.join(u" AND "_s);
    QString sort = AddressSortExpression(Request.SortField);
    if (sort.isEmpty())
        sort = u"ADRESSEN.KUNNUM1"_s;
    statement += u" ORDER BY "_s + sort + (Request.Descending ? u" DESC"_s : QString());
    Sql = statement;
    return true;
}

QString CheckAddressBeforePost(db::DataSet &Address, bool IsNew, qint32 GroupId, const QString &UserName,
                               const QString &AnchorCurrency, const QDate &Today)
{
    const QDateTime today(Today, QTime(0, 0));
    if (IsNew) {
        Address.FieldByName(u"ERSTELLT"_s).SetAsDateTime(today);
        Address.FieldByName(u"ERST_NAME"_s).SetAsString(UserName);
    }
    Address.FieldByName(u"GEAEND"_s).SetAsDateTime(today);
    Address.FieldByName(u"GEAEND_NAME"_s).SetAsString(UserName);
    db::Field &group = Address.FieldByName(u"KUNDENGRUPPE"_s);
    if (group.AsInteger() == 0) {
        if (GroupId == 0)
            return u"Bitte erst Kundengruppe zuweisen !"_s;
        group.SetAsInteger(GroupId);
    }
    if (Address.FieldByName(u"LAND"_s).AsString().size() != 2)
        return u"Bitte einen Ländercode (2 Stellen) zuweisen !"_s;
    if (Address.FieldByName(u"PLZ"_s).AsString().isEmpty())
        return u"Bitte eine PLZ zuweisen !"_s;
    db::Field &currency = Address.FieldByName(u"WAEHRUNG"_s);
    if (currency.AsString().isEmpty())
        currency.SetAsString(AnchorCurrency);
    return QString();
}

} // namespace kivo::customers
