// Rijndael (AES) and SHA-1 of KIVOCrypt on OpenSSL's EVP interface. The modes stay our own (kivocrypt.cpp):
// OpenSSL only enciphers single blocks here.
#include "core/kivocrypt.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>

namespace kivo {

namespace {

bool sameBytes(const std::uint8_t *a, const char *hex, int size)
{
    return QByteArray(reinterpret_cast<const char *>(a), size).toHex() == QByteArrayView(hex);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// SHA-1

TKIVO_sha1::TKIVO_sha1() = default;

TKIVO_sha1::~TKIVO_sha1()
{
    EVP_MD_CTX_free(fContext); // cleanses the state
}

std::unique_ptr<TKIVO_hash> TKIVO_sha1::Create()
{
    return std::make_unique<TKIVO_sha1>();
}

void TKIVO_sha1::Init()
{
    Burn();
    if (!fContext)
        fContext = EVP_MD_CTX_new();
    if (!fContext || EVP_DigestInit_ex(fContext, EVP_sha1(), nullptr) != 1)
        throw EDCP_hash("Unable to initialise the hash");
    fInitialized = true;
}

void TKIVO_sha1::Update(const void *buffer, qsizetype size)
{
    if (!fInitialized)
        throw EDCP_hash("Hash not initialized");
    if (size > 0 && EVP_DigestUpdate(fContext, buffer, size_t(size)) != 1)
        throw EDCP_hash("Unable to update the hash");
}

void TKIVO_sha1::Final(void *digest)
{
    if (!fInitialized)
        throw EDCP_hash("Hash not initialized");
    unsigned int length = 0;
    const bool ok = EVP_DigestFinal_ex(fContext, static_cast<unsigned char *>(digest), &length) == 1;
    Burn();
    if (!ok || length != 20)
        throw EDCP_hash("Unable to finish the hash");
}

void TKIVO_sha1::Burn()
{
    if (fContext)
        EVP_MD_CTX_reset(fContext);
    fInitialized = false;
}

bool TKIVO_sha1::SelfTest()
{
    static constexpr struct
    {
        const char *text;
        const char *digest;
    } kVectors[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    };
    TKIVO_sha1 hash;
    for (const auto &v : kVectors) {
        std::uint8_t digest[20];
        hash.Init();
        hash.UpdateStr(QByteArrayView(v.text));
        hash.Final(digest);
        if (!sameBytes(digest, v.digest, 20))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Rijndael

TKIVO_rijndael::~TKIVO_rijndael()
{
    if (fInitialized)
        TKIVO_rijndael::Burn();
    freeContexts();
}

void TKIVO_rijndael::freeContexts()
{
    EVP_CIPHER_CTX_free(rk); // cleanses the key schedule
    EVP_CIPHER_CTX_free(drk);
    rk = nullptr;
    drk = nullptr;
}

void TKIVO_rijndael::SetupKey(QByteArrayView key, int size)
{
    // The whole key bytes, zero-padded to the AES key length that the size selects.
    const int bytes = size / 8;
    const EVP_CIPHER *cipher = nullptr;
    if (size <= 135) {
        numrounds = 10;
        cipher = EVP_aes_128_ecb();
    } else if (size <= 199) {
        numrounds = 12;
        cipher = EVP_aes_192_ecb();
    } else {
        numrounds = 14;
        cipher = EVP_aes_256_ecb();
    }
    std::uint8_t padded[32] = {};
    std::memcpy(padded, key.data(), bytes);

    freeContexts();
    rk = EVP_CIPHER_CTX_new();
    drk = EVP_CIPHER_CTX_new();
    const bool ok = rk && drk && EVP_EncryptInit_ex(rk, cipher, nullptr, padded, nullptr) == 1 &&
                    EVP_CIPHER_CTX_set_padding(rk, 0) == 1 &&
                    EVP_DecryptInit_ex(drk, cipher, nullptr, padded, nullptr) == 1 &&
                    EVP_CIPHER_CTX_set_padding(drk, 0) == 1;
    OPENSSL_cleanse(padded, sizeof padded);
    if (!ok) {
        freeContexts();
        throw EDCP_cipher("Unable to set up the key");
    }
}

void TKIVO_rijndael::Burn()
{
    freeContexts();
    numrounds = 0;
    TKIVO_blockcipher128::Burn();
}

void TKIVO_rijndael::EncryptECB(const void *inData, void *outData)
{
    checkInitialized();
    int length = 0;
    if (EVP_EncryptUpdate(rk, static_cast<unsigned char *>(outData), &length,
                          static_cast<const unsigned char *>(inData), 16) != 1 ||
        length != 16)
        throw EDCP_blockcipher("Unable to encipher the block");
}

void TKIVO_rijndael::DecryptECB(const void *inData, void *outData)
{
    checkInitialized();
    int length = 0;
    if (EVP_DecryptUpdate(drk, static_cast<unsigned char *>(outData), &length,
                          static_cast<const unsigned char *>(inData), 16) != 1 ||
        length != 16)
        throw EDCP_blockcipher("Unable to decipher the block");
}

bool TKIVO_rijndael::SelfTest()
{
    static constexpr struct
    {
        int keyBits;
        const char *cipher;
    } kVectors[] = {
        {128, "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {192, "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {256, "8ea2b7ca516745bfeafc49904b496089"},
    };
    std::uint8_t key[32];
    std::uint8_t plain[16];
    for (int i = 0; i < 32; ++i)
        key[i] = std::uint8_t(i);
    for (int i = 0; i < 16; ++i)
        plain[i] = std::uint8_t(i * 0x11);
    TKIVO_rijndael cipher;
    for (const auto &v : kVectors) {
        cipher.Init(QByteArrayView(key, v.keyBits / 8), v.keyBits);
        std::uint8_t block[16];
        cipher.EncryptECB(plain, block);
        if (!sameBytes(block, v.cipher, 16))
            return false;
        const QByteArray expected = QByteArray::fromHex(v.cipher);
        cipher.DecryptECB(expected.constData(), block);
        if (std::memcmp(block, plain, 16) != 0)
            return false;
    }
    return true;
}

} // namespace kivo
