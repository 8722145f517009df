/*
 * Looks a text up in the active language file, falls back to the caller's default, and replaces
 * break tags in whichever text results.
 */
#include "core/texts/translatetext.h"

#include "core/texts/languagefile.h"
#include "core/texts/plainmessage.h"

namespace kivo {

QString ReplaceBreakTags(const QString &text)
{
    QString result = text;
    // The match is case-sensitive, so "<Br>" stays.
    result.replace(QStringLiteral("<br>"), QStringLiteral("\n\r"));
    result.replace(QStringLiteral("<BR>"), QStringLiteral("\n\r"));
    return result;
}

QString TranslateText(const QString &identifier, const QString &defaultText)
{
    QString result = defaultText;
    TLanguageFile *file = TLanguageFile::Instance();
    if (file && identifier != QStringLiteral("CHANGEME")) {
        QString value;
        QString error;
        switch (file->LookupString(identifier, value, error)) {
        case TLanguageFile::TLookup::Found:
            result = value;
            break;
        case TLanguageFile::TLookup::Failed:
            // The error is shown on each failing call, and the default text stays in result.
            ShowPlainMessage(error);
            break;
        case TLanguageFile::TLookup::Missing:
            break;
        }
    }
    return ReplaceBreakTags(result);
}

} // namespace kivo
