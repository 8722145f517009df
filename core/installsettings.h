#pragma once
// The per-installation settings file "kivotill.ini": keys and passwords the program must not build in.
//
// The file in use is $KIVO_INSTALL_SETTINGS when that is set (an absolute path; a relative one names no file);
// else "Kivo-Office/kivotill.ini" in the common application data folder when present; else "kivotill.ini" in the
// program's folder. Nothing else is looked at: never the working directory. A missing file, section or
// key, or an empty value, is an error: there is never a built-in fallback. Nothing read from the file is logged,
// and no error text carries a value.
//
// Format: INI lines "[Section]" and "Key=Value" (whitespace around both trimmed, names matched without regard to
// case, the first occurrence counts); lines starting with ";" or "#" are comments; UTF-8.

#include <QString>

#include <stdexcept>

namespace kivo {

class InstallSettingsError : public std::runtime_error
{
public:
    explicit InstallSettingsError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

class InstallSettings
{
public:
    // The path of the file in use by the rule above (it may not exist); empty when the rule names none.
    static QString filePath();

    // The value; throws InstallSettingsError "Die Installationseinstellungen sind unvollständig: <key> fehlt."
    static QString value(const QString &section, const QString &key);
    // The same without exception: false and the German text in error.
    static bool value(const QString &section, const QString &key, QString &result, QString &error);

    // [Secrets]: the kivo15.cfg password scrambler's default key, the hash-chain cipher key, the receipt-hash prefix,
    // and the key that protects the secret REGISTRY settings at rest.
    static QString scramblerKey() { return value(secrets(), QStringLiteral("ScramblerKey")); }
    static QString chainKey() { return value(secrets(), QStringLiteral("ChainKey")); }
    static QString receiptHashPrefix() { return value(secrets(), QStringLiteral("ReceiptHashPrefix")); }
    static QString settingsKey() { return value(secrets(), QStringLiteral("SettingsKey")); }

private:
    static QString secrets() { return QStringLiteral("Secrets"); }
};

} // namespace kivo
