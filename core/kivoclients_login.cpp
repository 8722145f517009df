// TKIVOClients: login by name and password or by staff card, and the rights of the logged-in user.
//
// The till has no users of its own: it logs in the back office's employees (MITARBEITER) with their rights rows
// (BENUTZERRECHTE). The password is compared by the server with the stored MD5 digest, the form the back office
// writes; it goes to the server only as a secret parameter, so no trace or error text shows it.
// A refused login leaves no user behind: ClientActive is false and the user fields are empty.
#include "core/kivoclients.h"

#include "core/texts/translatetext.h"
#include "platform/db/dberror.h"

#include <QDate>

namespace kivo {

namespace {

// The join admits only cards of type 'M' and the filter on GUID then drops employees without a
// match. No password columns are selected, so Login skips both password checks for a card.
const char *const kCardQuery =
    "SELECT M.MA_ID,M.LOGIN_NAME, DATE(GUELTIG_BIS) AS GUELTIG_BIS, M.ANZEIGE_NAME, M.MAX_POSRABATT, K.GUID FROM "
    "MITARBEITER M LEFT JOIN KARTEN K ON K.ID = M.MA_ID AND K.TYP = 'M' WHERE GUID = :KARTE";

// An MD5 digest in hex has 32 characters, so PASSWORD_VALID tells an account without a stored
// digest from one where the password merely differs (PASSWORD_OK).
const char *const kUserQuery =
    "SELECT MA_ID,LOGIN_NAME, DATE(GUELTIG_BIS) AS GUELTIG_BIS, ANZEIGE_NAME, MAX_POSRABATT, "
    "LENGTH(USER_PASSWORD)=32 as PASSWORD_VALID, MD5(:USER_PASSWORD)=USER_PASSWORD AS PASSWORD_OK FROM MITARBEITER "
    "WHERE LOGIN_NAME=:USER_NAME";

// Membership is itself a rights row, marked by module 0 and submodule 0. The two rights queries
// below ask for MODUL_ID > 0 and so never return it.
const char *const kGroupQuery =
    "SELECT GRUPPEN_ID, USER_ID FROM BENUTZERRECHTE WHERE USER_ID= :USERID AND MODUL_ID=0 and SUBMODUL_ID=0";

// Personal rights carry -1 in the group column; group rights, in the next query, carry -1 in the
// user column.
const char *const kUserRightsQuery =
    "SELECT GRUPPEN_ID,USER_ID,MODUL_ID,SUBMODUL_ID,RECHTE FROM BENUTZERRECHTE WHERE USER_ID=:USERID AND "
    "GRUPPEN_ID=-1 and MODUL_ID > 0 ORDER BY MODUL_ID, SUBMODUL_ID";

const char *const kGroupRightsQuery =
    "SELECT GRUPPEN_ID,USER_ID,MODUL_ID,SUBMODUL_ID,RECHTE FROM BENUTZERRECHTE WHERE GRUPPEN_ID=:GROUPID AND "
    "USER_ID=-1 and MODUL_ID > 0 ORDER BY MODUL_ID, SUBMODUL_ID";

// Bits of the rights word.
enum : quint16 {
    // Rights combine by adding bits: a word of 0x0003 means open and edit. The highest bit is in
    // use, so the word has to stay unsigned 16 bit.
    rOpen = 0x0001,
    rEdit = 0x0002,
    rInsert = 0x0004,
    rDelete = 0x0008,
    rEKView = 0x0100,
    rEKEdit = 0x0200,
    rImport = 0x0400,
    rExport = 0x0800,
    rFinish = 0x1000,
    rPrint = 0x2000,
    rEditPrintForm = 0x4000,
    rAssign = 0x8000,
};

// Members of this group start from a full word in GetPermissions, without any lookup in the
// group's rows.
constexpr qint32 kAllRightsGroup = 1;

// The placeholder named by param must occur in sql. No rows give an empty list, which
// GetPermissions treats as no rights from that source.
QList<TKIVOPermissions> readRights(db::Connection &db, const char *sql, const QString &param, qint32 value)
{
    QList<TKIVOPermissions> list;
    db::Query q(&db);
    q.SQL().Add(QString::fromLatin1(sql));
    q.ParamByName(param).SetAsInteger(value);
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        TKIVOPermissions p;
        p.ModuleID = q.FieldByName(QStringLiteral("MODUL_ID")).AsInteger();
        p.SubModuleID = q.FieldByName(QStringLiteral("SUBMODUL_ID")).AsInteger();
        // Keeps the low 16 bits, so a column value stored as negative still yields its bit
        // pattern: -1 becomes 0xFFFF.
        p.Permissions = quint16(q.FieldByName(QStringLiteral("RECHTE")).AsLargeInt() & 0xFFFF);
        list << p;
    }
    return list;
}

// The result points into the list and is valid only while the list is unchanged. Null means no row
// at all, which differs from a row whose word is 0: such a row still overrides the group in
// GetPermissions.
const TKIVOPermissions *findEntry(const QList<TKIVOPermissions> &list, qint32 module, qint32 submodule)
{
    for (const TKIVOPermissions &p : list)
        if (p.ModuleID == module && p.SubModuleID == submodule)
            return &p;
    return nullptr;
}

} // namespace

// Works in the order reset, look up, check, read rights, publish. Each false return has set
// FLastError first. In a card login UserName and Password are not used; the code comes from
// Settings.CardGUID.
bool TKIVOClients::Login(const QString &UserName, const QString &Password, bool SaveLogin)
{
    // The reset comes before any database access, so an exception from a query also leaves the
    // previous user's rights gone. With group -1 and both lists empty, GetPermissions returns 0
    // for everything.
    FClientActive = false;
    Settings.ActiveUser.clear();
    Settings.ActiveUserName.clear();
    Settings.ActiveUserId = 0;
    Settings.ActiveUserGroupId = -1;
    Settings.UserMaxDiscount = 0;
    FGroupPermissions.clear();
    FUserPermissions.clear();

    db::Connection &db = db::requireConnection(FConnection);
    const bool byCard = Settings.LoginFromCard;

    db::Query q(&db);
    if (byCard) {
        // An empty code is no card; a code must name exactly one employee card.
        if (Settings.CardGUID.trimmed().isEmpty()) {
            FLastError = TranslateText(QStringLiteral("LOGIN_ERROR_NOCARD"),
                                       QStringLiteral("Es existiert kein Konto für diese Mitarbeiterkarte"));
            return false;
        }
        q.SQL().Add(QString::fromLatin1(kCardQuery));
        // the card code is the whole credential of a card login
        q.ParamByName(QStringLiteral("KARTE")).SetSecret().SetAsString(Settings.CardGUID);
    } else {
        q.SQL().Add(QString::fromLatin1(kUserQuery));
        q.ParamByName(QStringLiteral("USER_PASSWORD")).SetSecret().SetAsString(Password);
        q.ParamByName(QStringLiteral("USER_NAME")).SetAsString(UserName);
    }
    q.Open();

    if (q.IsEmpty()) {
        FLastError = byCard ? TranslateText(QStringLiteral("LOGIN_ERROR_NOCARD"),
                                            QStringLiteral("Es existiert kein Konto für diese Mitarbeiterkarte"))
                            : TranslateText(QStringLiteral("LOGIN_ERROR_NOUSER"),
                                            QStringLiteral("Es existiert kein Benutzerkonto mit diesem Namen"));
        return false;
    }
    // Taking the first of several rows would let the row order decide who is logged in.
    if (byCard && q.RecordCount() > 1) {
        FLastError = TranslateText(QStringLiteral("CHANGEME"),
                                   QStringLiteral("Diese Mitarbeiterkarte ist mehreren Konten zugeordnet. Die "
                                                  "Anmeldung mit der Karte ist nicht möglich."));
        return false;
    }

    q.First();
    if (!byCard) {
        // Tested before PASSWORD_OK, because an account without a digest fails that comparison too
        // and would get the wrong message.
        if (q.FieldByName(QStringLiteral("PASSWORD_VALID")).AsInteger() == 0) {
            FLastError = TranslateText(QStringLiteral("LOGIN_ERROR_NOPW"), QStringLiteral("Kennwort ist Leer!"));
            return false;
        }
        if (q.FieldByName(QStringLiteral("PASSWORD_OK")).AsInteger() == 0) {
            FLastError = TranslateText(QStringLiteral("LOGIN_ERROR_PW"), QStringLiteral("Kennwort falsch!"));
            return false;
        }
    }

    // Access ends at the start of the day in GUELTIG_BIS. A date the server cannot give (a zero date) counts as
    // a limit that has passed.
    const db::Field &validTo = q.FieldByName(QStringLiteral("GUELTIG_BIS"));
    // NULL means access without a time limit.
    if (!validTo.IsNull()) {
        const QDateTime limit = validTo.AsDateTime();
        // The limit day itself is already refused: with a limit on the 10th, the last possible
        // login is on the 9th.
        if (!limit.isValid() || QDate::currentDate() >= limit.date()) {
            FLastError =
                TranslateText(QStringLiteral("LOGIN_ERROR_DENIED"), QStringLiteral("Der Zugang wurde verweigert!"));
            return false;
        }
    }

    // Everything needed later is copied out here; validTo refers to a field of q and must not be
    // used after the Close below.
    const qint32 userId = q.FieldByName(QStringLiteral("MA_ID")).AsInteger();
    const QString loginName = q.FieldByName(QStringLiteral("LOGIN_NAME")).AsString();
    const QString displayName = q.FieldByName(QStringLiteral("ANZEIGE_NAME")).AsString();
    const double maxDiscount = q.FieldByName(QStringLiteral("MAX_POSRABATT")).AsFloat();
    q.Close();

    // The user's group: exactly one membership row.
    qint32 groupId = -1;
    {
        db::Query g(&db);
        g.SQL().Add(QString::fromLatin1(kGroupQuery));
        g.ParamByName(QStringLiteral("USERID")).SetAsInteger(userId);
        g.Open();
        // No row or several rows leave groupId at -1, which the check below refuses.
        if (g.RecordCount() == 1) {
            g.First();
            groupId = g.FieldByName(QStringLiteral("GRUPPEN_ID")).AsInteger();
        }
    }
    if (groupId <= 0) {
        FLastError = TranslateText(
            QStringLiteral("LOGIN_ERROR_NOGROUP"),
            QStringLiteral("Der Benutzer ist keiner Gruppe zugeordnet.<br>Ordnen Sie im KIVO-Admin den Benutzer einer "
                           "Gruppe zu und starten Sie Kivo-Office anschließend erneut."));
        return false;
    }

    // Both lists are read into locals first, so a failing query cannot leave a user half logged
    // in.
    QList<TKIVOPermissions> userRights = readRights(db, kUserRightsQuery, QStringLiteral("USERID"), userId);
    QList<TKIVOPermissions> groupRights = readRights(db, kGroupRightsQuery, QStringLiteral("GROUPID"), groupId);

    // The remembered login for the next start (no password).
    Settings.RegUser = loginName;
    Settings.RegClient = FActiveClient.sName;
    Settings.RegAutoLogin = SaveLogin;
    // Takes name and tenant from Settings, so they must be set before this call. The name comes
    // from the employee row, so a card login is remembered by login name as well.
    WriteUserConfigRegistry();

    Settings.ActiveUser = loginName;
    Settings.ActiveUserName = displayName;
    Settings.ActiveUserId = userId;
    Settings.UserMaxDiscount = maxDiscount;
    Settings.ActiveUserGroupId = groupId;
    // The code is used up by a successful login; another card login needs a new one or ends at the
    // empty-code check.
    Settings.CardGUID.clear();
    FUserPermissions = std::move(userRights);
    FGroupPermissions = std::move(groupRights);
    // Set last, once user fields and rights are complete.
    FClientActive = true;
    return true;
}

// Needs an exact match of module and submodule; a submodule without a row does not inherit the
// module's word and gets 0, except in the all-rights group.
quint16 TKIVOClients::GetPermissions(qint32 ModulID, qint32 SubModulID) const
{
    quint16 word = 0;
    if (Settings.ActiveUserGroupId == kAllRightsGroup)
        word = 0xFFFF;
    else if (const TKIVOPermissions *g = findEntry(FGroupPermissions, ModulID, SubModulID))
        word = g->Permissions;
    // A personal row replaces the group's word instead of adding to it. With 0x000F from the group
    // and 0x0001 from the user the result is 0x0001, so a personal row can also withdraw rights,
    // even from a member of the all-rights group.
    if (const TKIVOPermissions *u = findEntry(FUserPermissions, ModulID, SubModulID))
        word = u->Permissions;
    return word;
}

// Opening is decided for the module as a whole: the row with submodule 0 counts, and an open bit
// in a submodule's own row has no effect here.
bool TKIVOClients::CanOpenModul(qint32 ModulID, qint32 SubModulID) const
{
    Q_UNUSED(SubModulID);
    return GetPermissions(ModulID, 0) & rOpen;
}

// Unlike CanOpenModul, this and the checks below look at the row of the given submodule.
bool TKIVOClients::CanEdit(qint32 ModulID, qint32 SubModulID) const
{
    return GetPermissions(ModulID, SubModulID) & rEdit;
}

bool TKIVOClients::CanInsert(qint32 ModulID, qint32 SubModulID) const
{
    return GetPermissions(ModulID, SubModulID) & rInsert;
}

// Independent of the edit and insert bits: a word of 0x0007 allows both of those but not deleting.
bool TKIVOClients::CanDelete(qint32 ModulID, qint32 SubModulID) const
{
    return GetPermissions(ModulID, SubModulID) & rDelete;
}

bool TKIVOClients::CanEKView(qint32 ModulID, qint32 SubModulID) const
{
    return GetPermissions(ModulID, SubModulID) & rEKView;
}

// Does not imply CanEKView: a word of 0x0200 passes here and fails there, so callers needing both
// must ask both.
bool TKIVOClients::CanEKEdit(qint32 ModulID, qint32 SubModulID) const
{
    return GetPermissions(ModulID, SubModulID) & rEKEdit;
}

bool TKIVOClients::CanImport(qint32 ModulID, qint32 SubModulID) const
{
    return GetPermissions(ModulID, SubModulID) & rImport;
}

bool TKIVOClients::CanExport(qint32 ModulID, qint32 SubModulID) const
{
    return GetPermissions(ModulID, SubModulID) & rExport;
}

bool TKIVOClients::CanFinish(qint32 ModulID, qint32 SubModulID) const
{
    return GetPermissions(ModulID, SubModulID) & rFinish;
}

bool TKIVOClients::CanPrint(qint32 ModulID, qint32 SubModulID) const
{
    return GetPermissions(ModulID, SubModulID) & rPrint;
}

// Separate from CanPrint; a word of 0x4000 allows this but not printing.
bool TKIVOClients::CanEditPrintForm(qint32 ModulID, qint32 SubModulID) const
{
    return GetPermissions(ModulID, SubModulID) & rEditPrintForm;
}

// Tests the top bit; the operands are widened to int, so 0x8000 stays positive and converts to
// true.
bool TKIVOClients::CanAssign(qint32 ModulID, qint32 SubModulID) const
{
    return GetPermissions(ModulID, SubModulID) & rAssign;
}

} // namespace kivo
