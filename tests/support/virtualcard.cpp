#include "tests/support/virtualcard.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <stdexcept>
#include <utility>

namespace kivo::test {

struct TestSigningKey::Impl
{
    EVP_PKEY *key = nullptr;
    ~Impl() { EVP_PKEY_free(key); }
};

namespace {

TestSigningKey makeKey(const QByteArray &Serial)
{
    TestSigningKey k;
    k.impl = std::make_shared<TestSigningKey::Impl>();
    k.impl->key = EVP_EC_gen("P-256");
    if (!k.impl->key)
        throw std::runtime_error("no P-256 key");
    X509 *x = X509_new();
    X509_set_version(x, 2);
    BIGNUM *bn = BN_bin2bn(reinterpret_cast<const unsigned char *>(Serial.constData()), int(Serial.size()), nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(x), 0);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600L * 24 * 365);
    X509_set_pubkey(x, k.impl->key);
    // a name as long as a real card certificate's, so that its to-be-signed part needs a two-byte length (the
    // till reads the serial at the place that gives it)
    X509_NAME *name = X509_get_subject_name(x);
    for (const auto &[field, value] :
         {std::pair{"C", "AT"}, std::pair{"O", "A-Trust Ges. f. Sicherheitssysteme im elektr. Datenverkehr GmbH"},
          std::pair{"OU", "a-sign-Premium-Mobile-05"}, std::pair{"CN", "Testkarte RKSV"},
          std::pair{"serialNumber", "123456789012"}})
        X509_NAME_add_entry_by_txt(name, field, MBSTRING_ASC, reinterpret_cast<const unsigned char *>(value), -1, -1,
                                   0);
    X509_set_issuer_name(x, name);
    X509_sign(x, k.impl->key, EVP_sha256());
    unsigned char *der = nullptr;
    const int n = i2d_X509(x, &der);
    k.certificateDer = QByteArray(reinterpret_cast<const char *>(der), n);
    OPENSSL_free(der);
    X509_free(x);
    unsigned char *pub = nullptr;
    const int m = i2d_PUBKEY(k.impl->key, &pub);
    k.publicKeyDer = QByteArray(reinterpret_cast<const char *>(pub), m);
    OPENSSL_free(pub);
    k.serial = Serial;
    return k;
}

} // namespace

const TestSigningKey &TestSigningKey::instance()
{
    static const TestSigningKey k = makeKey(QByteArray::fromHex("1A2B3C4D"));
    return k;
}

const TestSigningKey &TestSigningKey::longSerial()
{
    static const TestSigningKey k = makeKey(QByteArray::fromHex("123456789A"));
    return k;
}

QByteArray TestSigningKey::sign(const QByteArray &Digest) const
{
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(impl->key, nullptr);
    size_t len = 0;
    QByteArray der;
    if (ctx && EVP_PKEY_sign_init(ctx) == 1 &&
        EVP_PKEY_sign(ctx, nullptr, &len, reinterpret_cast<const unsigned char *>(Digest.constData()),
                      size_t(Digest.size())) == 1) {
        der.resize(qsizetype(len));
        if (EVP_PKEY_sign(ctx, reinterpret_cast<unsigned char *>(der.data()), &len,
                          reinterpret_cast<const unsigned char *>(Digest.constData()), size_t(Digest.size())) == 1)
            der.resize(qsizetype(len));
        else
            der.clear();
    }
    EVP_PKEY_CTX_free(ctx);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    ECDSA_SIG *sig = d2i_ECDSA_SIG(nullptr, &p, long(der.size()));
    if (!sig)
        return {};
    QByteArray raw(64, '\0');
    BN_bn2binpad(ECDSA_SIG_get0_r(sig), reinterpret_cast<unsigned char *>(raw.data()), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(sig), reinterpret_cast<unsigned char *>(raw.data()) + 32, 32);
    ECDSA_SIG_free(sig);
    return raw;
}

bool TestSigningKey::verify(const QByteArray &Data, const QByteArray &RawSignature) const
{
    if (RawSignature.size() != 64)
        return false;
    // the certificate's key, not the signing key object
    const unsigned char *c = reinterpret_cast<const unsigned char *>(certificateDer.constData());
    X509 *x = d2i_X509(nullptr, &c, long(certificateDer.size()));
    if (!x)
        return false;
    EVP_PKEY *pub = X509_get_pubkey(x);
    X509_free(x);
    ECDSA_SIG *sig = ECDSA_SIG_new();
    const auto *r = reinterpret_cast<const unsigned char *>(RawSignature.constData());
    ECDSA_SIG_set0(sig, BN_bin2bn(r, 32, nullptr), BN_bin2bn(r + 32, 32, nullptr));
    unsigned char *der = nullptr;
    const int n = i2d_ECDSA_SIG(sig, &der);
    ECDSA_SIG_free(sig);
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    const bool ok = EVP_DigestVerifyInit(md, nullptr, EVP_sha256(), nullptr, pub) == 1 &&
                    EVP_DigestVerify(md, der, size_t(n), reinterpret_cast<const unsigned char *>(Data.constData()),
                                     size_t(Data.size())) == 1;
    EVP_MD_CTX_free(md);
    OPENSSL_free(der);
    EVP_PKEY_free(pub);
    return ok;
}

VirtualSignatureCard::VirtualSignatureCard(int Type, const QString &Pin, bool PinRef8A, const TestSigningKey &Key)
    : m_type(Type), m_pin(Pin), m_pinRef8A(PinRef8A), m_key(Key)
{
    if (Type == 0)
        m_atr = QByteArray::fromHex("3BBF11008131FE45455041000000000000000000000000F1");
    else if (PinRef8A)
        m_atr = QByteArray::fromHex("3BDF97008131FE588031B05202056405A100AC73D622C0F8");
    else
        m_atr = QByteArray::fromHex("3BDF18008131FE588031B05202046405C903AC73B7B1D422");
    m_cardSerial = QByteArray::fromHex("4711000000081542");
}

void VirtualSignatureCard::reset()
{
    m_verified = false;
    m_hash.clear();
    m_df = m_ef = 0;
}

QByteArray VirtualSignatureCard::answer(quint16 SW, const QByteArray &Data) const
{
    QByteArray a = Data;
    a.append(char(SW >> 8));
    a.append(char(SW & 0xFF));
    return a;
}

QByteArray VirtualSignatureCard::expectedPinBlock() const
{
    const QByteArray d = m_pin.toLatin1();
    QByteArray b;
    if (m_type == 0) {
        b = d;
        b.append(8 - b.size(), '\0');
    } else {
        b.append(char(0x20 + d.size()));
        for (int i = 0; i + 1 < d.size(); i += 2)
            b.append(char(((d[i] - '0') << 4) | (d[i + 1] - '0')));
        b.append(8 - b.size(), char(0xFF));
    }
    return b;
}

QByteArray VirtualSignatureCard::process(const QByteArray &Apdu)
{
    m_record << Apdu;
    if (m_mute)
        return {};
    if (Apdu.size() < 4)
        return answer(0x6700);
    const auto u = [&Apdu](int i) { return quint8(Apdu.at(i)); };
    if (u(0) != 0x00)
        return answer(0x6E00);
    const quint8 ins = u(1), p1 = u(2), p2 = u(3);
    if (m_failIns && ins == m_failIns)
        return answer(m_failSW);
    const int lc = Apdu.size() > 5 ? u(4) : 0;
    const QByteArray data = Apdu.mid(5, lc);
    if (Apdu.size() > 5 && data.size() != lc)
        return answer(0x6700);
    const quint16 sigDf = m_type == 0 ? 0xDF70 : 0xDF01;
    const quint16 certEf = m_type == 0 ? 0xC002 : 0xC000;
    switch (ins) {
    case 0xA4: { // SELECT by identifier
        if (lc != 2)
            return answer(0x6700);
        const quint16 id = quint16((quint8(data[0]) << 8) | quint8(data[1]));
        const bool isDf = id == 0x3F00 || id == 0xDF71 || id == 0xDF70 || id == 0xDF01;
        if ((m_type == 0 && (id == 0x3F00 || id == 0xDF01 || id == 0xC000)) ||
            (m_type == 1 && (id == 0xDF71 || id == 0xDF70 || id == 0xC002)))
            return answer(0x6A82);
        if (id == certEf && m_df != sigDf)
            return answer(0x6A82);
        if (isDf) {
            m_df = id;
            m_ef = 0;
            if (id != sigDf)
                m_verified = false;
        } else if (id == 0xD001 || id == certEf) {
            m_ef = id;
        } else {
            return answer(0x6A82);
        }
        return answer(0x9000);
    }
    case 0xB0: { // READ BINARY
        QByteArray file;
        if (m_ef == 0xD001)
            file = m_cardSerial;
        else if (m_ef == certEf)
            file = m_key.certificateDer;
        else
            return answer(0x6986);
        const int offset = (p1 << 8) | p2;
        int le = Apdu.size() == 5 ? u(4) : 256;
        if (le == 0)
            le = 256;
        if (offset >= file.size())
            return answer(0x6B00);
        const QByteArray part = file.mid(offset, le);
        return answer(part.size() < le ? 0x6282 : 0x9000, part);
    }
    case 0x22: // MANAGE SECURITY ENVIRONMENT (type 0)
        if (m_type != 0)
            return answer(0x6D00);
        return answer(m_df == sigDf ? 0x9000 : 0x6985);
    case 0x20: { // VERIFY
        const quint8 ref = m_pinRef8A ? 0x8A : 0x81;
        if (p2 != ref || m_df != sigDf)
            return answer(0x6A88);
        if (m_tries == 0)
            return answer(0x6983);
        if (data.isEmpty())
            return answer(quint16(0x63C0 | m_tries));
        if (data.size() != 8)
            return answer(0x6700);
        if (data != expectedPinBlock()) {
            --m_tries;
            return answer(m_tries ? quint16(0x63C0 | m_tries) : 0x6983);
        }
        m_tries = 3;
        m_verified = true;
        return answer(0x9000);
    }
    case 0x2A: { // PERFORM SECURITY OPERATION
        if (p1 == 0x90 && p2 == 0x81 && m_type == 0) {
            if (data.size() != 32)
                return answer(0x6700);
            m_hash = data;
            return answer(0x9000);
        }
        if (p1 == 0x9E && p2 == 0x9A) {
            if (!m_verified)
                return answer(0x6982);
            QByteArray digest = m_type == 0 ? m_hash : data;
            if (digest.size() != 32)
                return answer(m_type == 0 ? 0x6985 : 0x6700);
            if (m_type == 1 && Apdu.size() != 5 + 32 + 1)
                return answer(0x6700);
            m_hash.clear();
            return answer(0x9000, m_key.sign(digest));
        }
        return answer(0x6A86);
    }
    default:
        return answer(0x6D00);
    }
}

} // namespace kivo::test
