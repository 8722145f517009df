#pragma once
// Texts that the code asks for by identifier, in the active language.

#include <QString>

namespace kivo {

// The text of identifier from the table strings of the active language file, else defaultText. The identifier
// "CHANGEME" marks texts that have no identifier of their own yet: it is never looked up, its default always shows.
// Before the first form has bound the translation (TTranslation::GetInstance) every call answers its default.
// In the result every "<br>" and every "<BR>" becomes a line feed followed by a carriage return.
QString TranslateText(const QString &identifier, const QString &defaultText);

// Replaces every "<br>" and then every "<BR>" by a line feed followed by a carriage return.
QString ReplaceBreakTags(const QString &text);

} // namespace kivo
