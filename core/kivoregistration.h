#pragma once
// Workstation registrations: the rows under "KASSE\REGISTRIERT" that map a workstation's GUID (VAL_CHAR) to a till
// number (NAME). VAL_INT 1 means the number is in use; any other value that its workstation released it.
//
// Two workstations may ask for one number at the same moment, so a number is claimed, never checked and then
// written: a new registration relies on the table's key (MAINKEY, NAME) and a replacement changes the row only
// while it is still released, with exactly one row affected. The one that loses gets false and writes nothing.
//
// The settings copy of a new till runs in one transaction: all rows or none.

#include <QString>
#include <QStringList>

namespace kivo {

namespace db {
class Connection;
}

class TKIVORegistration
{
public:
    static constexpr const char *kMainKey = "KASSE\\REGISTRIERT";

    enum class TState { Free, InUse, Released };

    explicit TKIVORegistration(db::Connection &Db) : FDb(Db) {}

    // The state of a till number and the GUID its row holds ("@@" without a row).
    TState State(const QString &Number, QString *Guid = nullptr) const;
    // Registers a free number for Guid; false when another workstation holds a row for it (nothing written).
    bool Claim(const QString &Number, const QString &Guid);
    // Takes a released number over for Guid; false when it is not released (any more): nothing written.
    bool Replace(const QString &Number, const QString &Guid);

    // "KASSE" + NAME of every registration whose GUID is not Guid, in the order the database gives them.
    QStringList OtherTills(const QString &Guid) const;
    // Copies the settings of the main key Source to Target, less the names that belong to one workstation (card
    // reader, RKSV key material, TSE, location, start receipt, PROTOKOLL_KASSE...). A name Target still holds is
    // replaced. One transaction; answers the number of rows copied. Throws db::DbError (nothing copied).
    int CopySettings(const QString &Source, const QString &Target);

private:
    db::Connection &FDb;
};

} // namespace kivo
