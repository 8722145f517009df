#pragma once
// The reversible hex scrambler of the tenant passwords in kivo15.cfg.
//
// Each character's code plus the code of the key character at its position (the key repeated) is written as
// upper-case hexadecimal digits without leading zeros. Printable ASCII texts under the default key always give two
// digits per character, so they decode unchanged; other texts may not come back.
//
// An empty key means the default key of the installation settings ([Secrets] ScramblerKey); when that is not
// configured the functions throw InstallSettingsError. An empty text gives an empty text without a key.

#include <QString>

namespace kivo {

QString EncodeString(const QString &text, const QString &key);

// Reads two hexadecimal digits per character; a single trailing character is ignored. A pair that is not
// hexadecimal makes the result empty and *ok false.
QString DecodeString(const QString &text, const QString &key, bool *ok = nullptr);

} // namespace kivo
