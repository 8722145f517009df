#pragma once
// The bounds of a till window (position, size, maximised state), kept per user and computer under
// "SOFTWARE\Kivo-Office\Forms" of the user's registry. Errors are logged; a window without stored bounds keeps its
// own.
class QString;
class QWidget;

namespace kivo {

void LoadFormBounds(QWidget *Form, const QString &Key);
void SaveFormBounds(QWidget *Form, const QString &Key);

} // namespace kivo
