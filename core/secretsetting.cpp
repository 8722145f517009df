#include "core/secretsetting.h"

#include "core/installsettings.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <memory>

namespace kivo {

namespace {

const QString kPrefix = QStringLiteral("KIVOSEC1:");
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
constexpr int kKeySize = 32;

// The AES-256 key from the installation's SettingsKey; wiped when it goes.
class SettingsCipherKey
{
public:
    SettingsCipherKey()
    {
        QByteArray text = InstallSettings::settingsKey().toUtf8();
        unsigned int length = 0;
        const bool ok =
            EVP_Digest(text.constData(), size_t(text.size()), m_key.data(), &length, EVP_sha256(), nullptr) == 1 &&
            length == kKeySize;
        OPENSSL_cleanse(text.data(), size_t(text.size()));
        if (!ok)
            throw ESecretSetting(QStringLiteral("Der Schlüssel für geschützte Einstellungen konnte nicht gebildet "
                                                "werden."));
    }
    ~SettingsCipherKey() { OPENSSL_cleanse(m_key.data(), m_key.size()); }
    SettingsCipherKey(const SettingsCipherKey &) = delete;
    SettingsCipherKey &operator=(const SettingsCipherKey &) = delete;
    const unsigned char *data() const { return m_key.data(); }

private:
    std::array<unsigned char, kKeySize> m_key{};
};

struct CipherContextFree
{
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

CipherContext NewContext()
{
    CipherContext c(EVP_CIPHER_CTX_new());
    if (!c)
        throw ESecretSetting(QStringLiteral("Die Verschlüsselung geschützter Einstellungen ist nicht verfügbar."));
    return c;
}

// The setting the value belongs to, as associated data of the cipher.
QByteArray AssociatedData(const QString &MainKey, const QString &Name)
{
    return (kPrefix + MainKey.toUpper() + QChar(0x1F) + Name.toUpper()).toUtf8();
}

const unsigned char *Bytes(const QByteArray &b)
{
    return reinterpret_cast<const unsigned char *>(b.constData());
}

unsigned char *Bytes(QByteArray &b)
{
    return reinterpret_cast<unsigned char *>(b.data());
}

void Wipe(QByteArray &b)
{
    if (!b.isEmpty())
        OPENSSL_cleanse(b.data(), size_t(b.size()));
    b.clear();
}

} // namespace

bool IsSecretSetting(const QString &Name)
{
    static const QStringList names{QStringLiteral("RKSV_AESKEY"), QStringLiteral("RKSV_PINNUMBER")};
    return names.contains(Name.trimmed(), Qt::CaseInsensitive);
}

bool IsProtectedSettingValue(const QString &Stored)
{
    return Stored.startsWith(kPrefix);
}

QString ProtectSettingValue(const QString &Plain, const QString &MainKey, const QString &Name)
{
    const SettingsCipherKey key;
    QByteArray plain = Plain.toUtf8();
    const QByteArray aad = AssociatedData(MainKey, Name);
    QByteArray out(kNonceSize + plain.size() + kTagSize, '\0');
    unsigned char *nonce = Bytes(out);
    unsigned char *cipherText = nonce + kNonceSize;
    unsigned char *tag = cipherText + plain.size();

    CipherContext c = NewContext();
    int length = 0;
    bool ok = RAND_bytes(nonce, kNonceSize) == 1 &&
              EVP_EncryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
              EVP_EncryptInit_ex(c.get(), nullptr, nullptr, key.data(), nonce) == 1 &&
              EVP_EncryptUpdate(c.get(), nullptr, &length, Bytes(aad), int(aad.size())) == 1;
    int written = 0;
    if (ok && !plain.isEmpty()) {
        ok = EVP_EncryptUpdate(c.get(), cipherText, &length, Bytes(plain), int(plain.size())) == 1;
        written = length;
    }
    ok = ok && EVP_EncryptFinal_ex(c.get(), cipherText + written, &length) == 1 && written + length == plain.size() &&
         EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
    Wipe(plain);
    if (!ok)
        throw ESecretSetting(QStringLiteral("Die Einstellung %1 konnte nicht geschützt werden.").arg(Name));
    return kPrefix + QString::fromLatin1(out.toBase64());
}

bool UnprotectSettingValue(const QString &Stored, const QString &MainKey, const QString &Name, QString &Plain)
{
    Plain.clear();
    if (!IsProtectedSettingValue(Stored))
        return false;
    const auto decoded = QByteArray::fromBase64Encoding(QStringView(Stored).sliced(kPrefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < kNonceSize + kTagSize)
        return false;
    const QByteArray &in = decoded.decoded;
    const int textSize = int(in.size()) - kNonceSize - kTagSize;
    const unsigned char *nonce = Bytes(in);
    const unsigned char *cipherText = nonce + kNonceSize;
    // the tag is handed to OpenSSL through a non-const pointer
    QByteArray tag = in.right(kTagSize);

    const SettingsCipherKey key;
    const QByteArray aad = AssociatedData(MainKey, Name);
    QByteArray plain(textSize, '\0');
    CipherContext c = NewContext();
    int length = 0;
    if (EVP_DecryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(c.get(), nullptr, nullptr, key.data(), nonce) != 1)
        throw ESecretSetting(QStringLiteral("Die Entschlüsselung geschützter Einstellungen ist nicht verfügbar."));
    bool ok = EVP_DecryptUpdate(c.get(), nullptr, &length, Bytes(aad), int(aad.size())) == 1;
    int written = 0;
    if (ok && textSize > 0) {
        ok = EVP_DecryptUpdate(c.get(), Bytes(plain), &length, cipherText, textSize) == 1;
        written = length;
    }
    // the check of the tag: a changed byte anywhere, another setting or another key fails here
    ok = ok && EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, Bytes(tag)) == 1 &&
         EVP_DecryptFinal_ex(c.get(), Bytes(plain) + written, &length) == 1 && written + length == textSize;
    if (ok)
        Plain = QString::fromUtf8(plain);
    Wipe(plain);
    return ok;
}

} // namespace kivo
