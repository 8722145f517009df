#pragma once
// The customer of a receipt and the till's address book, without a window: the look-up by customer number, the
// customer and debtor numbers a new customer is given, the price level a customer brings to the receipt, the
// parked receipts of a customer, the address list's statement and the checks before an address is stored. The
// sales window's customer commands and the address dialog call these; tests call them directly.
//
// Database failures come back as db::DbError. The list statement and the checks answer false or a message text
// for the caller to show.

#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>

namespace kivo {

class TDM1;
class TKIVOClients;
namespace db {
class Connection;
class DataSet;
class Query;
} // namespace db

namespace customers {

// ADDR_ID of a receipt without a customer.
inline constexpr qint32 kCashSale = -2;
// The rights module of the address book.
inline constexpr qint32 kAddressModule = 10300;
// Number ranges under "MAIN\NUMBERS": customer numbers (formatted with the range's mask) and debtor numbers.
inline constexpr qint32 kCustomerNumberRange = 99;
inline constexpr qint32 kDebtorNumberRange = 31;
// ADRESSEN.STATUS bit 0: the address is a customer.
inline constexpr qint32 kStatusCustomer = 1;

// REC_ID of the one address with KUNNUM1 = Number, -1 when there is none or more than one.
qint32 GetCustomerIdByNumber(db::Connection &Db, const QString &Number);
// The address row of REC_ID Id (empty when there is none).
std::unique_ptr<db::Query> ReadAddress(db::Connection &Db, qint32 Id);
// A customer or debtor number that is still to be given: empty or "0".
bool IsEmptyNumber(const QString &Number);
// Gives the address a customer number (range 99) where KUNNUM1 is empty or "0" and a debtor number (range 31)
// where DEB_NUM is, and marks it as a customer. Each number is drawn and claimed in one unit of work: the update
// carries "still empty" in its condition, so when another till was first its number stays and the drawn one goes
// back to the range. Throws db::DbError when a draw or the update fails (nothing of that number is kept).
void AssignCustomerNumbers(TKIVOClients &Clients, qint32 AddressId);
// The receipt's price level for a customer of price level AddressLevel: that level when it is 1 to 5 and not
// above the till's highest (MaxLevel), the till's level (TillLevel) when it is above that, Current when it is 0
// or above 5.
qint32 ReceiptPriceLevel(qint32 Current, qint32 AddressLevel, qint32 MaxLevel, qint32 TillLevel);
// The parked receipts (TERM_ID 99999) of till Till for the address.
qint32 CountParkedReceipts(db::Connection &Db, qint32 Till, qint32 AddressId);

// ---- the address list ---------------------------------------------------------------------------------------

// The filter fields of the list, in the order of the dialog's field list.
QStringList FilterFieldNames();
// The compared column expressions of a filter field (empty for an index outside the list).
QStringList FilterColumns(int Index);

struct TAddressListRequest
{
    qint32 GroupId = 0;  // 0 none chosen yet, -1 all groups, else ADRESSGRUPPEN.REC_ID
    QString GroupSql;    // the group's SQL_TEXT
    int FilterField = 0; // index of FilterFieldNames
    QString FilterText;
    QString SortField = QStringLiteral("KUNNUM1"); // a field of the list's grid (or a stored sort field)
    bool Descending = false;
};
// The list statement. False (Sql empty) with Message when the group's SQL is refused: it holds a statement
// separator or a comment. A search text the search parser refuses shows the parser's message (through the data
// module) and sets no search condition.
bool BuildAddressListSql(TDM1 &DM, const TAddressListRequest &Request, QString &Sql, QString &Message);
// The ORDER BY expression of a sort field of the list (a grid field or a stored sort field such as "NAME"), empty
// for any text that is not one of the list's columns.
QString AddressSortExpression(const QString &SortField);
// The grid column that shows the order of a stored sort field ("NAME1" on the name, "ORT" on the town).
QString AddressSortColumn(const QString &SortField);
// Whether a stored condition of the back office is one condition and no more: no ";" and no comment outside
// quoted text.
bool IsSingleCondition(const QString &Sql);

// The checks and stamps before an address row is posted: a new row gets ERSTELLT and ERST_NAME, every row GEAEND
// and GEAEND_NAME; KUNDENGRUPPE 0 takes GroupId (0: refused); LAND must have two characters, PLZ must not be
// empty; an empty WAEHRUNG becomes AnchorCurrency. Answers the message of a refused row, else empty.
QString CheckAddressBeforePost(db::DataSet &Address, bool IsNew, qint32 GroupId, const QString &UserName,
                               const QString &AnchorCurrency, const QDate &Today);

} // namespace customers
} // namespace kivo
