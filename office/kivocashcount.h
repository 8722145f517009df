#pragma once
// The stored cash counts (KASSE_PROTOKOLL), without a screen: the cash count page stores a count and prints its
// receipt text through these, the list of cash counts reads them. One row per stored count: the till (-88 for
// the secondary cash), the expected cash when it was stored (ANFANG_BESTAND), the counted cash (END_BESTAND),
// the time of storing, the user, and KA_ID, which only the Z closing that takes the count writes (-1 until then).
// Rows are only inserted. Database failures throw db::DbError; a layout that does not fit its arguments throws
// rtl::EConvertError.

#include <QDate>
#include <QDateTime>
#include <QString>

namespace kivo {

class TDM1;
namespace db {
class Query;
}

struct TCashCountRow
{
    qint32 RecId = -1;
    qint32 Till = 0;
    double Expected = 0; // ANFANG_BESTAND, "Soll"
    double Counted = 0;  // END_BESTAND, "Ist"
    QDateTime CountDate; // END_DATUM
    QString UserName;    // END_NAME
};

// The till number a count of the secondary cash is stored under.
constexpr qint32 kSecondaryCashTill = -88;

// Stores a count of till Till (or of the secondary cash) by the logged-in user, named by the display name, else
// the login name; answers the new REC_ID.
qint32 InsertCashCount(TDM1 &DM, qint32 Till, double Expected, double Counted);
// The row RecId; false when there is not exactly one.
bool ReadCashCount(TDM1 &DM, qint32 RecId, TCashCountRow &Row);
// The count receipt text: Layout formatted with 0 till, 1 expected, 2 counted, 3 counted - expected, 4 the date
// "dd.mm.yyyy", 5 the time "hh:mm", 6 the user.
QString CashCountText(const QString &Layout, const TCashCountRow &Row);
// The built-in layout of the count receipt (the till setting BON_PROTOKOLL_KASSENSTURZ when it is empty).
QString DefaultCashCountLayout();

// ---- the list of cash counts --------------------------------------------------------------------------------
// The columns a list of counts may be sorted by: KASSEN_ID, DATUM, SOLL, IST, ZBON, BENUTZER and END_DATUM.
bool IsCashCountSortField(const QString &Field);
// Opens List on the counts of every till stored from From to To (both days included), each with the Z number of
// the closing that took it ("-" for none), sorted by Field (one of the list's columns, else END_DATUM).
void OpenCashCountList(db::Query &List, const QDate &From, const QDate &To, const QString &Field, bool Descending);

} // namespace kivo
