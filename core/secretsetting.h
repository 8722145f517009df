#pragma once
// Secret REGISTRY settings: values the settings store keeps protected at rest and hands back in plain.
//
// The secrets are known by their setting name under any main key: "RKSV_AESKEY" (the till's RKSV AES key) and
// "RKSV_PINNUMBER" (the signature card's PIN). Their stored form is the text
//
//   "KIVOSEC1:" + Base64(nonce | ciphertext | tag)
//
// of AES-256-GCM with a random 12-byte nonce and a 16-byte tag. The key is the SHA-256 digest of the UTF-8 bytes
// of [Secrets] SettingsKey of the installation settings file; the setting's main key and name (upper case) are
// bound to the value as associated data, so a protected value copied to another setting fails to read. The plain
// text of a number is its decimal text.
//
// Neither function logs anything; no error text carries a value.

#include <QString>

#include <stdexcept>

namespace kivo {

// OpenSSL refused a step of the protection (not a failed check of a stored value).
class ESecretSetting : public std::runtime_error
{
public:
    explicit ESecretSetting(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

// The setting of this name is a secret (names compared without regard to case).
bool IsSecretSetting(const QString &Name);

// The stored text is in the protected form (it starts with "KIVOSEC1:"); any other text was stored in plain by an
// older version of the program.
bool IsProtectedSettingValue(const QString &Stored);

// The protected form of Plain for the setting (MainKey, Name). Throws InstallSettingsError when the installation
// has no SettingsKey, ESecretSetting when OpenSSL fails.
QString ProtectSettingValue(const QString &Plain, const QString &MainKey, const QString &Name);

// The plain value of a protected text into Plain; false (Plain empty) when the text is not in the protected form,
// is damaged, or fails the check (changed, copied from another setting, or protected under another key).
// Throws InstallSettingsError when the installation has no SettingsKey, ESecretSetting when OpenSSL fails.
bool UnprotectSettingValue(const QString &Stored, const QString &MainKey, const QString &Name, QString &Plain);

} // namespace kivo
