#pragma once
// KIVOCrypt: the program's small cipher library.
//
// A hash base class, a cipher base class, a block-cipher base with the modes CBC, CFB-8, CFB-block, OFB and
// CTR (plus the raw block as ECB), the Blowfish and Rijndael (AES) ciphers, the SHA-1 hash and Base64.
//
// Conventions the rest of the program relies on:
// - Key and block sizes are counted in bits, buffer sizes in bytes.
// - "ANSI" texts are byte strings (QByteArray): the caller converts to the code page it needs (the hash chains
//   use Windows-1252). "Unicode" texts are taken as their UTF-16 little-endian bytes, two per character.
// - Without an initial vector a block cipher uses the encryption of the all-zero block under its key.
// - The modes continue from the chaining value, so a message may be enciphered in one call or in several calls
//   without a reset in between. The split must fall on a block boundary, except for CFB-8, which may be split
//   anywhere: a final partial block (CBC, CFB-block, OFB, CTR) always consumes a whole step of the chain.
// - No mode pads: the output is always as long as the input.
// - The string forms (EncryptString & co.) of every block cipher use CFB-8 whatever its CipherMode, and continue
//   from the chaining value like the modes: a fresh object (or a Reset) gives reproducible values.
//
// The classes are not copyable; they burn their key material when destroyed.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>

class QIODevice;
struct evp_md_ctx_st;
struct evp_cipher_ctx_st;

namespace kivo {

class EDCP_hash : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class EDCP_cipher : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class EDCP_blockcipher : public EDCP_cipher
{
public:
    using EDCP_cipher::EDCP_cipher;
};

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
QString B64Encode(QByteArrayView data);
// Reads whole groups of four characters (a trailing incomplete group is ignored); a group yields one, two or three
// bytes by its padding ("xx==" one, "xxx=" two). A character outside the alphabet counts as zero.
QByteArray B64Decode(QStringView text);

// ---------------------------------------------------------------------------------------------------------------
// Hashes

class TKIVO_hash
{
public:
    TKIVO_hash() = default;
    TKIVO_hash(const TKIVO_hash &) = delete;
    TKIVO_hash &operator=(const TKIVO_hash &) = delete;
    virtual ~TKIVO_hash() = default;

    virtual int GetId() const { return -1; }
    virtual QString GetAlgorithm() const { return {}; }
    virtual int GetHashSize() const { return -1; } // bits
    virtual bool SelfTest() { return false; }
    virtual void Init() {}
    // Writes GetHashSize() / 8 bytes to digest and wipes the state: a new Init is needed afterwards.
    virtual void Final(void *digest) {}
    virtual void Burn() {}
    virtual void Update(const void *buffer, qsizetype size) {}

    void UpdateStr(QByteArrayView ansiText);
    void UpdateUnicodeStr(QStringView text);
    // Hashes up to size bytes read from stream in 8192-byte pieces; answers the count hashed.
    qint64 UpdateStream(QIODevice &stream, qint64 size);

    bool Initialized() const { return fInitialized; }

protected:
    bool fInitialized = false;
};

// A class reference of a hash: makes a fresh object of that hash.
using TKIVO_hashclass = std::unique_ptr<TKIVO_hash> (*)();

class TKIVO_sha1 : public TKIVO_hash
{
public:
    TKIVO_sha1();
    ~TKIVO_sha1() override;
    static std::unique_ptr<TKIVO_hash> Create();

    int GetId() const override { return 2; }
    QString GetAlgorithm() const override { return QStringLiteral("SHA1"); }
    int GetHashSize() const override { return 160; }
    bool SelfTest() override;
    void Init() override;
    void Final(void *digest) override;
    void Burn() override;
    void Update(const void *buffer, qsizetype size) override;

private:
    evp_md_ctx_st *fContext = nullptr;
};

// ---------------------------------------------------------------------------------------------------------------
// Ciphers

class TKIVO_cipher
{
public:
    TKIVO_cipher() = default;
    TKIVO_cipher(const TKIVO_cipher &) = delete;
    TKIVO_cipher &operator=(const TKIVO_cipher &) = delete;
    virtual ~TKIVO_cipher() = default;

    virtual int GetId() const { return -1; }
    virtual QString GetAlgorithm() const { return {}; }
    virtual int GetMaxKeySize() const { return -1; } // bits
    virtual bool SelfTest() { return false; }

    // size in bits: greater than 0, a multiple of 4, at most GetMaxKeySize() and not more than key holds;
    // else EDCP_cipher "Invalid key size". An empty initVector means none. An initialised cipher is burnt first.
    virtual void Init(QByteArrayView key, int size, QByteArrayView initVector = {});
    // The key is the digest of hashType over the text's bytes, min(GetMaxKeySize(), hash size) bits of it; no
    // initial vector. Every failure on the way raises EDCP_cipher "Unable to allocate sufficient memory for hash
    // digest".
    void InitStr(QByteArrayView ansiKey, TKIVO_hashclass hashType);
    void InitUnicodeStr(QStringView key, TKIVO_hashclass hashType);
    virtual void Burn();
    virtual void Reset() {}
    // in and out may be the same buffer.
    virtual void Encrypt(const void *inData, void *outData, qsizetype size) {}
    virtual void Decrypt(const void *inData, void *outData, qsizetype size) {}

    // Through one buffer of at most 8 MiB; answer the count of bytes written to out (less than size when in ends
    // early or a write fails).
    qint64 EncryptStream(QIODevice &in, QIODevice &out, qint64 size);
    qint64 DecryptStream(QIODevice &in, QIODevice &out, qint64 size);
    // In place over the first min(size, 16384, data.size()) bytes; answer that count.
    qsizetype PartialEncryptStream(QByteArray &data, qsizetype size);
    qsizetype PartialDecryptStream(QByteArray &data, qsizetype size);

    // The bytes enciphered, as Base64 text, and back. Raise EDCP_cipher "Cipher not initialized" before Init.
    virtual QString EncryptString(QByteArrayView ansiText);
    virtual QByteArray DecryptString(QStringView base64);
    virtual QString EncryptUnicodeString(QStringView text);
    virtual QString DecryptUnicodeString(QStringView base64);

    bool Initialized() const { return fInitialized; }

protected:
    // size in bits; key holds at least (size + 7) / 8 bytes.
    virtual void SetupKey(QByteArrayView key, int size) {}
    // What the string forms encipher with (in place), and how they refuse before Init.
    virtual void EncryptText(char *data, qsizetype size) { Encrypt(data, data, size); }
    virtual void DecryptText(char *data, qsizetype size) { Decrypt(data, data, size); }
    [[noreturn]] virtual void RaiseNotInitialized() const;

    bool fInitialized = false;
};

enum TKIVO_ciphermode { cmCBC, cmCFB8bit, cmCFBblock, cmOFB, cmCTR };

class TKIVO_blockcipher : public TKIVO_cipher
{
public:
    virtual int GetBlockSize() const { return -1; } // bits
    // The initial vector: the first GetBlockSize() / 8 bytes of value (EDCP_blockcipher "Invalid initial vector
    // size" when value is shorter); resets the chaining value to it.
    virtual void SetIV(QByteArrayView value) {}
    // The current chaining value.
    virtual QByteArray GetIV() const { return {}; }

    // One block of GetBlockSize() / 8 bytes.
    virtual void EncryptECB(const void *inData, void *outData) {}
    virtual void DecryptECB(const void *inData, void *outData) {}
    virtual void EncryptCBC(const void *inData, void *outData, qsizetype size) {}
    virtual void DecryptCBC(const void *inData, void *outData, qsizetype size) {}
    virtual void EncryptCFB8bit(const void *inData, void *outData, qsizetype size) {}
    virtual void DecryptCFB8bit(const void *inData, void *outData, qsizetype size) {}
    virtual void EncryptCFBblock(const void *inData, void *outData, qsizetype size) {}
    virtual void DecryptCFBblock(const void *inData, void *outData, qsizetype size) {}
    virtual void EncryptOFB(const void *inData, void *outData, qsizetype size) {}
    virtual void DecryptOFB(const void *inData, void *outData, qsizetype size) {}
    virtual void EncryptCTR(const void *inData, void *outData, qsizetype size) {}
    virtual void DecryptCTR(const void *inData, void *outData, qsizetype size) {}

    // Dispatch on CipherMode.
    void Encrypt(const void *inData, void *outData, qsizetype size) override;
    void Decrypt(const void *inData, void *outData, qsizetype size) override;

    TKIVO_ciphermode CipherMode() const { return fCipherMode; }
    void SetCipherMode(TKIVO_ciphermode mode) { fCipherMode = mode; }

protected:
    // The string forms use CFB-8 whatever the CipherMode.
    void EncryptText(char *data, qsizetype size) override { EncryptCFB8bit(data, data, size); }
    void DecryptText(char *data, qsizetype size) override { DecryptCFB8bit(data, data, size); }
    [[noreturn]] void RaiseNotInitialized() const override;

    TKIVO_ciphermode fCipherMode = cmCBC;
};

// The modes for a block of BlockBytes bytes; TKIVO_blockcipher64 and TKIVO_blockcipher128 below.
template <int BlockBytes> class TKIVO_blockcipherN : public TKIVO_blockcipher
{
public:
    ~TKIVO_blockcipherN() override;

    int GetBlockSize() const override { return BlockBytes * 8; }
    void Init(QByteArrayView key, int size, QByteArrayView initVector = {}) override;
    void Burn() override;
    void Reset() override;
    void SetIV(QByteArrayView value) override;
    QByteArray GetIV() const override;

    void EncryptCBC(const void *inData, void *outData, qsizetype size) override;
    void DecryptCBC(const void *inData, void *outData, qsizetype size) override;
    void EncryptCFB8bit(const void *inData, void *outData, qsizetype size) override;
    void DecryptCFB8bit(const void *inData, void *outData, qsizetype size) override;
    void EncryptCFBblock(const void *inData, void *outData, qsizetype size) override;
    void DecryptCFBblock(const void *inData, void *outData, qsizetype size) override;
    void EncryptOFB(const void *inData, void *outData, qsizetype size) override;
    void DecryptOFB(const void *inData, void *outData, qsizetype size) override;
    void EncryptCTR(const void *inData, void *outData, qsizetype size) override;
    void DecryptCTR(const void *inData, void *outData, qsizetype size) override;

protected:
    using Block = std::array<std::uint8_t, BlockBytes>;
    // EDCP_blockcipher "Cipher not initialized" before Init.
    void checkInitialized() const;

    Block IV{};
    Block CV{};

private:
    // CV = E(CV); out = in XOR the first size bytes of CV (size at most one block).
    void xorWithNextCV(const std::uint8_t *in, std::uint8_t *out, qsizetype size);
};

extern template class TKIVO_blockcipherN<8>;
extern template class TKIVO_blockcipherN<16>;

class TKIVO_blockcipher64 : public TKIVO_blockcipherN<8>
{
};

class TKIVO_blockcipher128 : public TKIVO_blockcipherN<16>
{
};

class TKIVO_blowfish : public TKIVO_blockcipher64
{
public:
    ~TKIVO_blowfish() override;

    int GetId() const override { return 5; }
    QString GetAlgorithm() const override { return QStringLiteral("Blowfish"); }
    int GetMaxKeySize() const override { return 448; }
    bool SelfTest() override;
    void Burn() override;
    void EncryptECB(const void *inData, void *outData) override;
    void DecryptECB(const void *inData, void *outData) override;

protected:
    // Uses the whole bytes of the key (size / 8, at least one: EDCP_cipher "Invalid key size" below 8 bits).
    void SetupKey(QByteArrayView key, int size) override;

private:
    std::uint32_t f(std::uint32_t x) const;
    void encipher(std::uint32_t &left, std::uint32_t &right) const;
    void decipher(std::uint32_t &left, std::uint32_t &right) const;

    std::array<std::array<std::uint32_t, 256>, 4> SBox{};
    std::array<std::uint32_t, 18> PBox{};
};

class TKIVO_rijndael : public TKIVO_blockcipher128
{
public:
    ~TKIVO_rijndael() override;

    int GetId() const override { return 9; }
    QString GetAlgorithm() const override { return QStringLiteral("Rijndael"); }
    int GetMaxKeySize() const override { return 256; }
    bool SelfTest() override;
    void Burn() override;
    void EncryptECB(const void *inData, void *outData) override;
    void DecryptECB(const void *inData, void *outData) override;

protected:
    // The whole bytes of the key (size / 8), zero-padded to 128, 192 or 256 bits.
    void SetupKey(QByteArrayView key, int size) override;

private:
    void freeContexts();

    int numrounds = 0;                // 10, 12 or 14 after Init
    evp_cipher_ctx_st *rk = nullptr;  // encryption
    evp_cipher_ctx_st *drk = nullptr; // decryption
};

} // namespace kivo
