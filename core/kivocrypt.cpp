// KIVOCrypt: Base64, the hash and cipher base classes and the block-cipher modes.
#include "core/kivocrypt.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace kivo {

namespace {

constexpr const char *kNotInitialized = "Cipher not initialized";
constexpr const char *kInvalidKeySize = "Invalid key size";
constexpr const char *kInvalidIVSize = "Invalid initial vector size";
constexpr const char *kNoDigestMemory = "Unable to allocate sufficient memory for hash digest";

constexpr qint64 kMaxStreamBuffer = 8 * 1024 * 1024;
constexpr qsizetype kMaxPartialStream = 16384;

int b64Value(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'A' && u <= u'Z')
        return u - u'A';
    if (u >= u'a' && u <= u'z')
        return u - u'a' + 26;
    if (u >= u'0' && u <= u'9')
        return u - u'0' + 52;
    if (u == u'+')
        return 62;
    if (u == u'/')
        return 63;
    return 0;
}

QByteArray utf16le(QStringView text)
{
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        bytes[2 * i] = char(u & 0xFF);
        bytes[2 * i + 1] = char(u >> 8);
    }
    return bytes;
}

QString fromUtf16le(const QByteArray &bytes)
{
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto lo = static_cast<std::uint8_t>(bytes[2 * i]);
        const auto hi = static_cast<std::uint8_t>(bytes[2 * i + 1]);
        text[i] = QChar(char16_t(lo | (hi << 8)));
    }
    return text;
}

void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        bytes.fill('\xFF');
}

// Reads until buffer is full or the device has nothing more, so a chunk never ends inside a block by accident.
qint64 readFully(QIODevice &device, char *buffer, qint64 size)
{
    qint64 total = 0;
    while (total < size) {
        const qint64 n = device.read(buffer + total, size - total);
        if (n <= 0)
            break;
        total += n;
    }
    return total;
}

qint64 pumpStream(TKIVO_cipher &cipher, bool encrypt, QIODevice &in, QIODevice &out, qint64 size)
{
    if (size <= 0)
        return 0;
    QByteArray buffer(std::min(size, kMaxStreamBuffer), Qt::Uninitialized);
    qint64 written = 0;
    while (written < size) {
        const qint64 wanted = std::min<qint64>(buffer.size(), size - written);
        const qint64 n = readFully(in, buffer.data(), wanted);
        if (n <= 0)
            break;
        if (encrypt)
            cipher.Encrypt(buffer.data(), buffer.data(), n);
        else
            cipher.Decrypt(buffer.data(), buffer.data(), n);
        const qint64 w = out.write(buffer.constData(), n);
        if (w > 0)
            written += w;
        if (w != n || n < wanted)
            break;
    }
    wipe(buffer);
    return written;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Base64

QString B64Encode(QByteArrayView data)
{
    return QString::fromLatin1(data.toByteArray().toBase64());
}

QByteArray B64Decode(QStringView text)
{
    QByteArray out;
    out.reserve(text.size() / 4 * 3);
    for (qsizetype i = 0; i + 4 <= text.size(); i += 4) {
        const int v0 = b64Value(text[i]);
        const int v1 = b64Value(text[i + 1]);
        const int v2 = b64Value(text[i + 2]);
        const int v3 = b64Value(text[i + 3]);
        out.append(char((v0 << 2) | (v1 >> 4)));
        if (text[i + 2] == u'=')
            continue;
        out.append(char(((v1 & 0x0F) << 4) | (v2 >> 2)));
        if (text[i + 3] == u'=')
            continue;
        out.append(char(((v2 & 0x03) << 6) | v3));
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------------------
// Hash base

void TKIVO_hash::UpdateStr(QByteArrayView ansiText)
{
    Update(ansiText.data(), ansiText.size());
}

void TKIVO_hash::UpdateUnicodeStr(QStringView text)
{
    QByteArray bytes = utf16le(text);
    Update(bytes.constData(), bytes.size());
    wipe(bytes);
}

qint64 TKIVO_hash::UpdateStream(QIODevice &stream, qint64 size)
{
    char buffer[8192];
    qint64 total = 0;
    while (total < size) {
        const qint64 n = stream.read(buffer, std::min<qint64>(sizeof buffer, size - total));
        if (n <= 0)
            break;
        Update(buffer, n);
        total += n;
    }
    return total;
}

// ---------------------------------------------------------------------------------------------------------------
// Cipher base

void TKIVO_cipher::Init(QByteArrayView key, int size, QByteArrayView initVector)
{
    if (fInitialized)
        Burn();
    if (size <= 0 || size % 4 != 0 || size > GetMaxKeySize() || (size + 7) / 8 > key.size())
        throw EDCP_cipher(kInvalidKeySize);
    fInitialized = true;
}

void TKIVO_cipher::InitStr(QByteArrayView ansiKey, TKIVO_hashclass hashType)
{
    QByteArray digest;
    try {
        if (!hashType)
            throw EDCP_cipher(kNoDigestMemory);
        const std::unique_ptr<TKIVO_hash> hash = hashType();
        if (!hash || hash->GetHashSize() <= 0)
            throw EDCP_cipher(kNoDigestMemory);
        digest = QByteArray(hash->GetHashSize() / 8, '\0');
        hash->Init();
        hash->UpdateStr(ansiKey);
        hash->Final(digest.data());
        Init(digest, std::min(GetMaxKeySize(), hash->GetHashSize()));
    } catch (...) {
        wipe(digest);
        throw EDCP_cipher(kNoDigestMemory);
    }
    wipe(digest);
}

void TKIVO_cipher::InitUnicodeStr(QStringView key, TKIVO_hashclass hashType)
{
    QByteArray bytes = utf16le(key);
    try {
        InitStr(bytes, hashType);
    } catch (...) {
        wipe(bytes);
        throw;
    }
    wipe(bytes);
}

void TKIVO_cipher::Burn()
{
    fInitialized = false;
}

qint64 TKIVO_cipher::EncryptStream(QIODevice &in, QIODevice &out, qint64 size)
{
    return pumpStream(*this, true, in, out, size);
}

qint64 TKIVO_cipher::DecryptStream(QIODevice &in, QIODevice &out, qint64 size)
{
    return pumpStream(*this, false, in, out, size);
}

qsizetype TKIVO_cipher::PartialEncryptStream(QByteArray &data, qsizetype size)
{
    const qsizetype n = std::min({size, kMaxPartialStream, data.size()});
    if (n <= 0)
        return 0;
    Encrypt(data.data(), data.data(), n);
    return n;
}

qsizetype TKIVO_cipher::PartialDecryptStream(QByteArray &data, qsizetype size)
{
    const qsizetype n = std::min({size, kMaxPartialStream, data.size()});
    if (n <= 0)
        return 0;
    Decrypt(data.data(), data.data(), n);
    return n;
}

QString TKIVO_cipher::EncryptString(QByteArrayView ansiText)
{
    if (!fInitialized)
        RaiseNotInitialized();
    QByteArray data = ansiText.toByteArray();
    EncryptText(data.data(), data.size());
    return B64Encode(data);
}

QByteArray TKIVO_cipher::DecryptString(QStringView base64)
{
    if (!fInitialized)
        RaiseNotInitialized();
    QByteArray data = B64Decode(base64);
    DecryptText(data.data(), data.size());
    return data;
}

QString TKIVO_cipher::EncryptUnicodeString(QStringView text)
{
    if (!fInitialized)
        RaiseNotInitialized();
    QByteArray data = utf16le(text);
    EncryptText(data.data(), data.size());
    return B64Encode(data);
}

QString TKIVO_cipher::DecryptUnicodeString(QStringView base64)
{
    if (!fInitialized)
        RaiseNotInitialized();
    QByteArray data = B64Decode(base64);
    DecryptText(data.data(), data.size());
    QString text = fromUtf16le(data);
    wipe(data);
    return text;
}

void TKIVO_cipher::RaiseNotInitialized() const
{
    throw EDCP_cipher(kNotInitialized);
}

// ---------------------------------------------------------------------------------------------------------------
// Block cipher base

void TKIVO_blockcipher::Encrypt(const void *inData, void *outData, qsizetype size)
{
    switch (fCipherMode) {
    case cmCBC:
        EncryptCBC(inData, outData, size);
        break;
    case cmCFB8bit:
        EncryptCFB8bit(inData, outData, size);
        break;
    case cmCFBblock:
        EncryptCFBblock(inData, outData, size);
        break;
    case cmOFB:
        EncryptOFB(inData, outData, size);
        break;
    case cmCTR:
        EncryptCTR(inData, outData, size);
        break;
    }
}

void TKIVO_blockcipher::Decrypt(const void *inData, void *outData, qsizetype size)
{
    switch (fCipherMode) {
    case cmCBC:
        DecryptCBC(inData, outData, size);
        break;
    case cmCFB8bit:
        DecryptCFB8bit(inData, outData, size);
        break;
    case cmCFBblock:
        DecryptCFBblock(inData, outData, size);
        break;
    case cmOFB:
        DecryptOFB(inData, outData, size);
        break;
    case cmCTR:
        DecryptCTR(inData, outData, size);
        break;
    }
}

void TKIVO_blockcipher::RaiseNotInitialized() const
{
    throw EDCP_blockcipher(kNotInitialized);
}

// ---------------------------------------------------------------------------------------------------------------
// Modes over blocks of B bytes

template <int B> TKIVO_blockcipherN<B>::~TKIVO_blockcipherN()
{
    if (fInitialized)
        TKIVO_blockcipherN::Burn();
}

template <int B> void TKIVO_blockcipherN<B>::checkInitialized() const
{
    if (!fInitialized)
        throw EDCP_blockcipher(kNotInitialized);
}

template <int B> void TKIVO_blockcipherN<B>::Init(QByteArrayView key, int size, QByteArrayView initVector)
{
    if (!initVector.isEmpty() && initVector.size() < B)
        throw EDCP_blockcipher(kInvalidIVSize);
    TKIVO_cipher::Init(key, size, initVector);
    try {
        SetupKey(key, size);
    } catch (...) {
        Burn();
        throw;
    }
    if (initVector.isEmpty()) {
        IV.fill(0);
        EncryptECB(IV.data(), IV.data());
    } else {
        std::memcpy(IV.data(), initVector.data(), B);
    }
    Reset();
}

template <int B> void TKIVO_blockcipherN<B>::Burn()
{
    IV.fill(0xFF);
    CV.fill(0xFF);
    TKIVO_blockcipher::Burn();
}

template <int B> void TKIVO_blockcipherN<B>::Reset()
{
    checkInitialized();
    CV = IV;
}

template <int B> void TKIVO_blockcipherN<B>::SetIV(QByteArrayView value)
{
    checkInitialized();
    if (value.size() < B)
        throw EDCP_blockcipher(kInvalidIVSize);
    std::memcpy(IV.data(), value.data(), B);
    Reset();
}

template <int B> QByteArray TKIVO_blockcipherN<B>::GetIV() const
{
    checkInitialized();
    return QByteArray(reinterpret_cast<const char *>(CV.data()), B);
}

template <int B> void TKIVO_blockcipherN<B>::xorWithNextCV(const std::uint8_t *in, std::uint8_t *out, qsizetype size)
{
    EncryptECB(CV.data(), CV.data());
    for (qsizetype j = 0; j < size; ++j)
        out[j] = in[j] ^ CV[j];
}

template <int B> void TKIVO_blockcipherN<B>::EncryptCBC(const void *inData, void *outData, qsizetype size)
{
    checkInitialized();
    const auto *in = static_cast<const std::uint8_t *>(inData);
    auto *out = static_cast<std::uint8_t *>(outData);
    qsizetype i = 0;
    for (; i + B <= size; i += B) {
        Block t;
        for (int j = 0; j < B; ++j)
            t[j] = in[i + j] ^ CV[j];
        EncryptECB(t.data(), t.data());
        std::memcpy(out + i, t.data(), B);
        CV = t;
    }
    if (i < size)
        xorWithNextCV(in + i, out + i, size - i);
}

template <int B> void TKIVO_blockcipherN<B>::DecryptCBC(const void *inData, void *outData, qsizetype size)
{
    checkInitialized();
    const auto *in = static_cast<const std::uint8_t *>(inData);
    auto *out = static_cast<std::uint8_t *>(outData);
    qsizetype i = 0;
    for (; i + B <= size; i += B) {
        Block c;
        std::memcpy(c.data(), in + i, B);
        Block p;
        DecryptECB(c.data(), p.data());
        for (int j = 0; j < B; ++j)
            out[i + j] = p[j] ^ CV[j];
        CV = c;
    }
    if (i < size)
        xorWithNextCV(in + i, out + i, size - i);
}

template <int B> void TKIVO_blockcipherN<B>::EncryptCFB8bit(const void *inData, void *outData, qsizetype size)
{
    checkInitialized();
    const auto *in = static_cast<const std::uint8_t *>(inData);
    auto *out = static_cast<std::uint8_t *>(outData);
    for (qsizetype i = 0; i < size; ++i) {
        Block t;
        EncryptECB(CV.data(), t.data());
        const std::uint8_t c = in[i] ^ t[0];
        std::memmove(CV.data(), CV.data() + 1, B - 1);
        CV[B - 1] = c;
        out[i] = c;
    }
}

template <int B> void TKIVO_blockcipherN<B>::DecryptCFB8bit(const void *inData, void *outData, qsizetype size)
{
    checkInitialized();
    const auto *in = static_cast<const std::uint8_t *>(inData);
    auto *out = static_cast<std::uint8_t *>(outData);
    for (qsizetype i = 0; i < size; ++i) {
        Block t;
        EncryptECB(CV.data(), t.data());
        const std::uint8_t c = in[i];
        std::memmove(CV.data(), CV.data() + 1, B - 1);
        CV[B - 1] = c;
        out[i] = c ^ t[0];
    }
}

template <int B> void TKIVO_blockcipherN<B>::EncryptCFBblock(const void *inData, void *outData, qsizetype size)
{
    checkInitialized();
    const auto *in = static_cast<const std::uint8_t *>(inData);
    auto *out = static_cast<std::uint8_t *>(outData);
    qsizetype i = 0;
    for (; i + B <= size; i += B) {
        EncryptECB(CV.data(), CV.data());
        for (int j = 0; j < B; ++j) {
            const std::uint8_t c = in[i + j] ^ CV[j];
            out[i + j] = c;
            CV[j] = c;
        }
    }
    if (i < size)
        xorWithNextCV(in + i, out + i, size - i);
}

template <int B> void TKIVO_blockcipherN<B>::DecryptCFBblock(const void *inData, void *outData, qsizetype size)
{
    checkInitialized();
    const auto *in = static_cast<const std::uint8_t *>(inData);
    auto *out = static_cast<std::uint8_t *>(outData);
    qsizetype i = 0;
    for (; i + B <= size; i += B) {
        EncryptECB(CV.data(), CV.data());
        for (int j = 0; j < B; ++j) {
            const std::uint8_t c = in[i + j];
            out[i + j] = c ^ CV[j];
            CV[j] = c;
        }
    }
    if (i < size)
        xorWithNextCV(in + i, out + i, size - i);
}

template <int B> void TKIVO_blockcipherN<B>::EncryptOFB(const void *inData, void *outData, qsizetype size)
{
    checkInitialized();
    const auto *in = static_cast<const std::uint8_t *>(inData);
    auto *out = static_cast<std::uint8_t *>(outData);
    for (qsizetype i = 0; i < size; i += B)
        xorWithNextCV(in + i, out + i, std::min<qsizetype>(B, size - i));
}

template <int B> void TKIVO_blockcipherN<B>::DecryptOFB(const void *inData, void *outData, qsizetype size)
{
    EncryptOFB(inData, outData, size);
}

template <int B> void TKIVO_blockcipherN<B>::EncryptCTR(const void *inData, void *outData, qsizetype size)
{
    checkInitialized();
    const auto *in = static_cast<const std::uint8_t *>(inData);
    auto *out = static_cast<std::uint8_t *>(outData);
    for (qsizetype i = 0; i < size; i += B) {
        Block t;
        EncryptECB(CV.data(), t.data());
        // The counter is the whole block as one big-endian number.
        for (int j = B - 1; j >= 0; --j) {
            if (++CV[j] != 0)
                break;
        }
        const qsizetype n = std::min<qsizetype>(B, size - i);
        for (qsizetype j = 0; j < n; ++j)
            out[i + j] = in[i + j] ^ t[j];
    }
}

template <int B> void TKIVO_blockcipherN<B>::DecryptCTR(const void *inData, void *outData, qsizetype size)
{
    EncryptCTR(inData, outData, size);
}

template class TKIVO_blockcipherN<8>;
template class TKIVO_blockcipherN<16>;

} // namespace kivo
