#pragma once
// The comma text of a string list, as the dialogs store their layout: items separated by ","; an item holding a
// blank, a control character, a comma or a double quote is put in double quotes with inner quotes doubled.
// Reading also splits unquoted items at blanks, so a text written here reads back item for item.
#include <QString>
#include <QStringList>

namespace kivo::find {

QString ToCommaText(const QStringList &Items);
QStringList FromCommaText(const QString &Text);

// The value of the first item "Name=value" (names compared without case); empty when there is none.
QString ValueOf(const QStringList &Items, const QString &Name);

} // namespace kivo::find
