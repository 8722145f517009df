#pragma once
// The field catalogues of the two extended searches: which fields a row can name, the column written into the
// condition (table, point, column) and the type letter (A alphanumeric, D date, J yes/no, N numeric, T long
// text). Entry 0 is the blank entry. The entries "Benutzerfeld 01" to "10" take the host's captions of the
// user-defined fields; a caption received stays until the library is unloaded.
#include <QChar>
#include <QString>

#include <vector>

namespace kivo::find {

struct Feld
{
    QString Name;   // caption in the field lists
    QString DBName; // column of the condition
    QChar Typ;      // type letter
};

// 55 entries; user-defined fields at 4 to 13.
std::vector<Feld> &ArticleFieldCatalogue();
// 75 entries; user-defined fields at 6 to 15.
std::vector<Feld> &AddressFieldCatalogue();

// Reads the host's captions of the user-defined fields (settings key such as "MAIN\ARTIKEL\USERFELDER") when
// the host handed over both setting slots and the user-defined fields are active.
void ApplyUserFieldCaptions(std::vector<Feld> &Catalogue, int FirstUserField, const QString &SettingsKey);

} // namespace kivo::find
