#pragma once
// The statements behind the quick-access pads and their sort dialog. A button's category is its own category
// name unless blank, else its article's trade-group name; GROUPID ("G" + the MD5 of that text) names its page, so
// same-named categories of two trade groups share one page. TillFilter is empty while the till shares the rows of
// all tills, else kTillFilter (bound as :KASSE).

#include <QString>

namespace kivo::touchpad {

using namespace Qt::StringLiterals;

inline const QString kCategory =
    u"IF(TRIM(IFNULL(S.KATEGORIE_NAME, '')) = '', IFNULL(W.NAME, ''), S.KATEGORIE_NAME)"_s;
inline const QString kGroupId = u"CONCAT('G', MD5("_s + kCategory + u"))"_s;
inline const QString kTillFilter = u" AND S.KASSEN_ID = :KASSE"_s;

// The joins of the pads (an article button needs its article) or of the sort dialog (every row is listed).
inline QString joins(bool Outer)
{
    return (Outer ? u" LEFT"_s : u" INNER"_s) +
           u" JOIN ARTIKEL A ON A.REC_ID = S.ARTIKEL_ID LEFT JOIN WARENGRUPPEN W ON W.ID = A.WARENGRUPPE "_s;
}

// One row per category of the article buttons, in the trade groups' order: ID (a trade group of it), KATEGORIE,
// GROUPID.
inline QString categorySql(bool Outer, const QString &TillFilter)
{
    return u"SELECT MIN(W.ID) AS ID, MIN("_s + kCategory + u") AS KATEGORIE, "_s + kGroupId +
           u" AS GROUPID FROM ARTIKEL_SCHNELLZUGRIFF S"_s + joins(Outer) + u"WHERE S.WG_ID = -1"_s + TillFilter +
           u" GROUP BY GROUPID ORDER BY MIN(W.SORT), MIN(W.NAME), KATEGORIE, GROUPID"_s;
}

// The article buttons with their looks, caption and GROUPID, in their sort order; Extra adds columns (the pads'
// price, the dialog's REC_ID and ARTNUM), Where narrows them further.
inline QString articleSql(bool Outer, const QString &Extra, const QString &TillFilter, const QString &Where = {})
{
    return u"SELECT S.REC_ID, S.ARTIKEL_ID, S.FARBE, S.FONT_FARBE, S.FONT_GROESSE, S.FONT_FETT, S.BUTTON_BREITE, "
           u"S.BUTTON_HOEHE, S.PREIS_ANZEIGEN, IFNULL(S.KURZNAME, A.KAS_NAME) AS CAPTION, "_s +
           kCategory + u" AS KATEGORIE, "_s + kGroupId + u" AS GROUPID"_s + Extra +
           u" FROM ARTIKEL_SCHNELLZUGRIFF S"_s + joins(Outer) + u"WHERE S.ARTIKEL_ID > 0"_s + TillFilter + Where +
           u" ORDER BY S.SORT, CAPTION"_s;
}

// The trade-group buttons.
inline QString groupSql(const QString &TillFilter)
{
    return u"SELECT S.WG_ID, S.FARBE, S.FONT_FARBE, S.FONT_GROESSE, S.FONT_FETT, S.BUTTON_BREITE, S.BUTTON_HOEHE, "
           u"IFNULL(S.KURZNAME, W.NAME) AS CAPTION "
           u"FROM ARTIKEL_SCHNELLZUGRIFF S LEFT JOIN WARENGRUPPEN W ON W.ID = S.WG_ID "
           u"WHERE S.WG_ID > 0"_s +
           TillFilter + u" ORDER BY S.SORT, W.NAME"_s;
}

} // namespace kivo::touchpad
