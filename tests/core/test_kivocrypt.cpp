// The cipher library: known answers of the ciphers and SHA-1, the modes against OpenSSL's own modes, round trips
// with split calls, the string forms and the errors.
#define OPENSSL_SUPPRESS_DEPRECATED // BF_ecb_encrypt: an independent Blowfish for the string-form reference
#include "core/kivocrypt.h"

#include <QBuffer>

#include <gtest/gtest.h>
#include <openssl/blowfish.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>

using namespace kivo;

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so a typo in a vector shortens the
// bytes instead of raising an error; the failure then shows up only in the comparison.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Byte i is (i * 37 + 11) mod 256, so the bytes start 11, 48, 85, and i = 7 gives 270 - 256 = 14.
// As 37 is odd, a value comes back only after 256 bytes, so the blocks within that stretch differ.
// A shorter pattern is a prefix of a longer one, which keeps expected values comparable between
// lengths.
QByteArray pattern(qsizetype size)
{
    // The buffer starts with undefined contents; the loop must write each index before the array
    // is returned.
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 37 + 11) & 0xFF);
    return data;
}

// Runs a single raw block, without mode or chaining. The cipher calls take no length, so block
// must be exactly one cipher block long (8 bytes for Blowfish, 16 for Rijndael); a shorter one
// would be read and written past its end.
QByteArray ecb(TKIVO_blockcipher &cipher, const QByteArray &block, bool encrypt)
{
    QByteArray out(block.size(), '\0');
    if (encrypt)
        cipher.EncryptECB(block.constData(), out.data());
    else
        cipher.DecryptECB(block.constData(), out.data());
    return out;
}

// Enciphers or deciphers data with the cipher's current mode in calls of the given lengths (the rest in a last call).
QByteArray run(TKIVO_blockcipher &cipher, bool encrypt, QByteArray data, std::initializer_list<qsizetype> pieces = {})
{
    // data is a by-value copy, so data.data() detaches before anything is written and the caller's
    // array stays intact for the later comparison. After the first call, source and destination
    // are the same buffer, so the later pieces are processed in place.
    qsizetype pos = 0;
    auto step = [&](qsizetype n) {
        if (encrypt)
            cipher.Encrypt(data.constData() + pos, data.data() + pos, n);
        else
            cipher.Decrypt(data.constData() + pos, data.data() + pos, n);
        pos += n;
    };
    for (qsizetype n : pieces)
        step(n);
    // This call is made even when nothing is left, so a split at the full size also exercises a
    // call of length zero. For 17 bytes and pieces {8} the lengths are 8 and 9. The pieces must
    // not add up to more than the data, or this length turns negative.
    step(data.size() - pos);
    return data;
}

// OpenSSL's own mode over data, no padding.
QByteArray openssl(const EVP_CIPHER *type, const QByteArray &key, const QByteArray &iv, const QByteArray &data,
                   bool encrypt)
{
    // The deleter releases the context on return, also after a failed expectation. The checks
    // below are EXPECT and not ASSERT because ASSERT can only be used in functions returning void.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    EXPECT_EQ(EVP_CipherInit_ex(ctx.get(), type, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                                reinterpret_cast<const unsigned char *>(iv.constData()), encrypt ? 1 : 0),
              1);
    // With padding on, OpenSSL would append up to a whole block and the output would no longer
    // match the library's length-keeping modes. With it off, the final call fails for ECB and CBC
    // unless the data is whole blocks, so callers must pass whole blocks for those two. ECB takes
    // no initial vector, hence the {} they pass for iv.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // The spare 32 bytes exceed the extra block OpenSSL may write; truncate cuts the array to the
    // bytes reported by the update and final calls.
    QByteArray out(data.size() + 32, '\0');
    int n = 0;
    int m = 0;
    EXPECT_EQ(EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &n,
                               reinterpret_cast<const unsigned char *>(data.constData()), int(data.size())),
              1);
    EXPECT_EQ(EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + n, &m), 1);
    out.truncate(n + m);
    return out;
}

// Init comes first on each use because Final leaves the object uninitialised, so one hash object
// can serve several messages in a row. The 20 bytes are the SHA-1 digest size, as Final writes
// through a bare pointer.
QByteArray sha1(TKIVO_hash &hash, const QByteArray &data)
{
    QByteArray digest(20, '\0');
    hash.Init();
    hash.UpdateStr(data);
    hash.Final(digest.data());
    return digest;
}

// Splits each UTF-16 unit by arithmetic and not by copying memory, so the result does not depend
// on the byte order of the machine. The euro sign U+20AC becomes AC 20, and a character outside
// the basic plane becomes two units, four bytes.
QByteArray utf16le(const QString &text)
{
    QByteArray bytes;
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

} // namespace

// --- known answers ----------------------------------------------------------------------------------------------

TEST(KivoCryptBlowfish, KnownAnswers)
{
    // The published vectors: 64-bit keys, and keys of 1 to 24 bytes (F0E1D2C3... cut) on FEDCBA9876543210.
    const struct
    {
        // All three are hex text. cipher must be written in upper case, because the result is
        // passed through toUpper before the comparison.
        const char *key;
        const char *plain;
        const char *cipher;
    } cases[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"F0", "FEDCBA9876543210", "F9AD597C49DB005E"},
        {"F0E1D2C3B4A59687", "FEDCBA9876543210", "E87A244E2CC85E82"},
        {"F0E1D2C3B4A5968778695A4B3C2D1E0F00", "FEDCBA9876543210", "03429E838CE2D14B"},
        {"F0E1D2C3B4A5968778695A4B3C2D1E0F00112233", "FEDCBA9876543210", "10851C0E3858DA9F"},
        {"F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677", "FEDCBA9876543210", "05044B62FA52D080"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        // A new object per vector, so no key schedule carries over from the previous case; the
        // Rijndael test below does the opposite on purpose.
        TKIVO_blowfish bf;
        const QByteArray key = hex(c.key);
        bf.Init(key, int(key.size() * 8));
        EXPECT_EQ(ecb(bf, hex(c.plain), true).toHex().toUpper(), QByteArray(c.cipher));
        EXPECT_EQ(ecb(bf, hex(c.cipher), false), hex(c.plain));
    }
    // The self test is called on an object that has had no Init, so it must not depend on a key
    // set by the caller.
    TKIVO_blowfish bf;
    EXPECT_TRUE(bf.SelfTest());
}

TEST(KivoCryptRijndael, Fips197AppendixC)
{
    const QByteArray plain = hex("00112233445566778899aabbccddeeff");
    const struct
    {
        // These strings have to be lower case, since toHex produces lower case and nothing
        // converts it here.
        const char *key;
        const char *cipher;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
    };
    TKIVO_rijndael aes; // one object, re-initialised: Init burns the old key first
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        const QByteArray key = hex(c.key);
        aes.Init(key, int(key.size() * 8));
        EXPECT_EQ(ecb(aes, plain, true).toHex(), QByteArray(c.cipher));
        EXPECT_EQ(ecb(aes, hex(c.cipher), false), plain);
    }
    // Here the self test runs on an object that still holds the last 256-bit key, unlike the
    // Blowfish case.
    EXPECT_TRUE(aes.SelfTest());
}

TEST(KivoCryptRijndael, KeySizesBetweenTheStandardOnesArePaddedWithZeros)
{
    // 10 rounds up to 135 bits, 12 up to 199, 14 above; the whole key bytes, zero-padded.
    const QByteArray key = pattern(32);
    const QByteArray block = pattern(16);
    const struct
    {
        // The key size handed to Init. The OpenSSL type beside it fixes the expected number of
        // rounds, and padded is the key length in bytes which that type reads.
        int bits;
        const EVP_CIPHER *type;
        int padded;
    } cases[] = {
        {4, EVP_aes_128_ecb(), 16},   {64, EVP_aes_128_ecb(), 16},  {132, EVP_aes_128_ecb(), 16},
        {136, EVP_aes_192_ecb(), 24}, {160, EVP_aes_192_ecb(), 24}, {196, EVP_aes_192_ecb(), 24},
        {200, EVP_aes_256_ecb(), 32}, {248, EVP_aes_256_ecb(), 32},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bits);
        // The division drops odd bits: 132 bits give 16 key bytes and need no padding, while 136
        // bits give 17 bytes and 7 zeros up to 24. OpenSSL reads the full key length of its type,
        // so the reference key must really be that long.
        QByteArray padded = key.left(c.bits / 8);
        padded.append(QByteArray(c.padded - padded.size(), '\0'));
        TKIVO_rijndael aes;
        // Init gets all 32 pattern bytes, not just the part that counts. The results agree only if
        // it ignores everything beyond the given bit count and uses zeros there.
        aes.Init(key, c.bits);
        EXPECT_EQ(ecb(aes, block, true), openssl(c.type, padded, {}, block, true));
    }
}

TEST(KivoCryptSha1, KnownAnswers)
{
    TKIVO_sha1 hash;
    EXPECT_EQ(sha1(hash, "abc").toHex(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(sha1(hash, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq").toHex(),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(sha1(hash, "").toHex(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_TRUE(hash.SelfTest());

    // A million "a", read from a stream in pieces.
    QByteArray million(1000000, 'a');
    // QBuffer reads from the array it points to and does not own it, so million has to outlive the
    // stream.
    QBuffer stream(&million);
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    QByteArray digest(20, '\0');
    hash.Init();
    // The request is 10 bytes longer than the stream. The count returned must be what was really
    // read, so reaching the end early is no error.
    EXPECT_EQ(hash.UpdateStream(stream, million.size() + 10), million.size());
    hash.Final(digest.data());
    EXPECT_EQ(digest.toHex(), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");

    // The UTF-16 form hashes two little-endian bytes per character.
    const QString text = QStringLiteral("Grüße €");
    // Init is needed again because Final above ended the previous message. The text has characters
    // on both sides of U+00FF, so both bytes of a unit matter.
    hash.Init();
    hash.UpdateUnicodeStr(text);
    hash.Final(digest.data());
    TKIVO_sha1 other;
    EXPECT_EQ(digest, sha1(other, utf16le(text)));
}

TEST(KivoCryptSha1, UpdateOrFinalWithoutInitIsRefused)
{
    TKIVO_sha1 hash;
    char digest[20];
    // Both calls are tried on an object that has never had Init; the checks further down cover the
    // other way into the same state, after Final.
    EXPECT_THROW(hash.Update("x", 1), EDCP_hash);
    EXPECT_THROW(hash.Final(digest), EDCP_hash);
    hash.Init();
    hash.Update("x", 1);
    hash.Final(digest);
    // Final ends the message and clears the initialised state, so each message needs its own Init.
    EXPECT_FALSE(hash.Initialized());
    // Caught by hand because EXPECT_THROW checks only the type, and the message text is part of
    // what is being tested.
    try {
        hash.Update("x", 1);
        FAIL() << "Update after Final was accepted";
    } catch (const EDCP_hash &e) {
        EXPECT_STREQ(e.what(), "Hash not initialized");
    }
}

// --- modes ------------------------------------------------------------------------------------------------------

TEST(KivoCryptModes, AgreeWithOpenSslOnAes)
{
    const QByteArray key = hex("2b7e151628aed2a6abf7158809cf4f3c");
    const struct
    {
        // A struct with a single member, so that the rows can be written and looped over in the
        // same way as the modes table.
        const char *iv;
    } ivs[] = {{"000102030405060708090a0b0c0d0e0f"},
               {"0000000000000000fffffffffffffffe"},  // the counter carries over the low 64 bits ...
               {"ffffffffffffffffffffffffffffffff"}}; // ... and wraps round
    const struct
    {
        TKIVO_ciphermode mode;
        const EVP_CIPHER *type;
        bool anyLength;
    } modes[] = {
        {cmCBC, EVP_aes_128_cbc(), false},        {cmCFB8bit, EVP_aes_128_cfb8(), true},
        {cmCFBblock, EVP_aes_128_cfb128(), true}, {cmOFB, EVP_aes_128_ofb(), true},
        {cmCTR, EVP_aes_128_ctr(), true},
    };
    for (const auto &iv : ivs) {
        for (const auto &m : modes) {
            // The lengths lie around the 16-byte block and beyond. With the second vector the
            // carry happens when the third counter block is formed, so only 33, 64 and 100 reach
            // it; the vector of all ones wraps at the second block, from length 17 on.
            for (qsizetype length : {0, 1, 15, 16, 17, 33, 64, 100}) {
                // OpenSSL refuses a partial block in CBC without padding, so CBC runs only with 0,
                // 16 and 64 bytes here. What the library does with the rest has its own test
                // below.
                if (!m.anyLength && length % 16 != 0)
                    continue;
                SCOPED_TRACE(testing::Message() << "mode " << m.mode << " length " << length << " iv " << iv.iv);
                const QByteArray plain = pattern(length);
                TKIVO_rijndael aes;
                aes.Init(key, 128, hex(iv.iv));
                aes.SetCipherMode(m.mode);
                const QByteArray cipher = run(aes, true, plain);
                EXPECT_EQ(cipher, openssl(m.type, key, hex(iv.iv), plain, true));
                // Enciphering has moved the chaining value on. Without Reset, deciphering would
                // start from that value and not from the initial vector, and the text would not
                // come back.
                aes.Reset();
                EXPECT_EQ(run(aes, false, cipher), plain);
            }
        }
    }
}

TEST(KivoCryptModes, CbcEnciphersAFinalPartialBlockWithTheNextChainingValue)
{
    // Full blocks as CBC; the rest XOR E(last ciphertext block), in both directions, no padding.
    const QByteArray key = hex("2b7e151628aed2a6abf7158809cf4f3c");
    const QByteArray iv = hex("000102030405060708090a0b0c0d0e0f");
    // 37 bytes are two full blocks and 5 bytes over, the smallest mix that shows both chaining
    // between blocks and the handling of the rest.
    const QByteArray plain = pattern(37);
    const QByteArray full = openssl(EVP_aes_128_cbc(), key, iv, plain.left(32), true);
    // The value after two blocks is the second ciphertext block. It is enciphered once more, and
    // only the first 5 of the 16 resulting bytes are used. Deciphering needs the same pad, so it
    // too has to run the cipher forwards for the rest.
    const QByteArray pad = openssl(EVP_aes_128_ecb(), key, {}, full.right(16), true);
    QByteArray expected = full;
    for (int i = 0; i < 5; ++i)
        expected.append(char(plain[32 + i] ^ pad[i]));

    TKIVO_rijndael aes;
    aes.Init(key, 128, iv);
    EXPECT_EQ(run(aes, true, plain), expected);
    aes.Reset();
    EXPECT_EQ(run(aes, false, expected), plain);

    // A message shorter than one block.
    aes.Reset();
    const QByteArray shortPlain = pattern(5);
    // With no ciphertext block before it, the chaining value is still the initial vector, so the
    // pad is E(iv). This also requires the Reset above, as the object has just deciphered 37
    // bytes.
    const QByteArray shortPad = openssl(EVP_aes_128_ecb(), key, {}, iv, true);
    QByteArray shortExpected;
    for (int i = 0; i < 5; ++i)
        shortExpected.append(char(shortPlain[i] ^ shortPad[i]));
    EXPECT_EQ(run(aes, true, shortPlain), shortExpected);
}

TEST(KivoCryptModes, RoundTripWithSplitCalls)
{
    // Per cipher and mode: the length is kept; two calls give what one call gives (split on a block boundary,
    // CFB-8 anywhere); deciphering in two calls gives the text back.
    const QByteArray key = hex("0123456789abcdeffedcba9876543210");
    const TKIVO_ciphermode allModes[] = {cmCBC, cmCFB8bit, cmCFBblock, cmOFB, cmCTR};
    for (int which = 0; which < 2; ++which) {
        // Held through the base class so that both ciphers pass through the same checks;
        // everything used below is part of that common interface.
        std::unique_ptr<TKIVO_blockcipher> cipher;
        if (which == 0)
            cipher = std::make_unique<TKIVO_blowfish>();
        else
            cipher = std::make_unique<TKIVO_rijndael>();
        cipher->Init(key, 128);
        // GetBlockSize counts bits, so this gives 8 for Blowfish and 16 for Rijndael.
        const qsizetype block = cipher->GetBlockSize() / 8;
        for (TKIVO_ciphermode mode : allModes) {
            for (qsizetype length : {0, 1, 7, 8, 9, 17}) {
                SCOPED_TRACE(testing::Message()
                             << cipher->GetAlgorithm().toStdString() << " mode " << mode << " length " << length);
                const QByteArray plain = pattern(length);
                // The integer division rounds down to a block boundary. Length 9 splits at 8 for
                // Blowfish but at 0 for Rijndael, so there the first call is empty; CFB-8 splits
                // the same length at 4. Outside CFB-8 a split inside a block is not covered by
                // what this test promises.
                const qsizetype split = mode == cmCFB8bit ? length / 2 : length / block * block;
                cipher->SetCipherMode(mode);
                cipher->Reset();
                const QByteArray whole = run(*cipher, true, plain);
                // Each pass has to start from the same vector, or the two results would differ for
                // a reason that has nothing to do with the split.
                cipher->Reset();
                const QByteArray twoCalls = run(*cipher, true, plain, {split});
                EXPECT_EQ(whole.size(), length);
                EXPECT_EQ(twoCalls, whole);
                // An empty text equals its ciphertext, and a single byte can do so by chance (one
                // in 256), so a difference is demanded only from 7 bytes on.
                if (length >= 7) {
                    EXPECT_NE(whole, plain);
                }
                cipher->Reset();
                // The ciphertext from the single call is deciphered in two, so the split position
                // need not be the one used for enciphering.
                EXPECT_EQ(run(*cipher, false, whole, {split}), plain);
            }
        }
    }
}

TEST(KivoCryptModes, Cfb8MaySplitAnywhereAndLeavesTheCiphertextInTheChainingValue)
{
    TKIVO_blowfish bf;
    bf.Init(hex("00112233445566778899aabbccddeeff"), 128);
    bf.SetCipherMode(cmCFB8bit);
    const QByteArray plain = pattern(17);
    const QByteArray whole = run(bf, true, plain);
    // CFB-8 shifts every ciphertext byte into the 8-byte chaining value and the oldest one out.
    // After 17 bytes it holds bytes 9 to 16, which are the last 8 of the ciphertext.
    EXPECT_EQ(bf.GetIV(), whole.right(8));
    // The upper bound is included: split 0 makes the first call empty and split 17 the last one,
    // so an empty call must leave the chaining value as it is.
    for (qsizetype split = 0; split <= plain.size(); ++split) {
        SCOPED_TRACE(split);
        bf.Reset();
        EXPECT_EQ(run(bf, true, plain, {split}), whole);
    }
}

TEST(KivoCryptModes, DefaultInitialVectorIsTheCipheredZeroBlock)
{
    const QByteArray key = hex("00112233445566778899aabbccddeeff");
    TKIVO_blowfish bf;
    bf.Init(key, 128);
    // No vector was passed to Init, so GetIV shows the one derived from the key. Nothing has been
    // enciphered in a mode yet, which matters because GetIV returns the current chaining value and
    // not the starting one.
    EXPECT_EQ(bf.GetIV(), ecb(bf, QByteArray(8, '\0'), true));

    TKIVO_rijndael aes;
    aes.Init(key, 128);
    EXPECT_EQ(aes.GetIV(), openssl(EVP_aes_128_ecb(), key, {}, QByteArray(16, '\0'), true));

    // SetIV sets the vector and resets; Reset goes back to it.
    const QByteArray iv = hex("0102030405060708");
    bf.SetIV(iv);
    EXPECT_EQ(bf.GetIV(), iv);
    bf.SetCipherMode(cmOFB);
    // The output is of no interest; the call is there to move the chaining value on, so that the
    // Reset below has something to undo.
    run(bf, true, pattern(16));
    EXPECT_NE(bf.GetIV(), iv);
    bf.Reset();
    EXPECT_EQ(bf.GetIV(), iv);
}

// --- string forms -----------------------------------------------------------------------------------------------

TEST(KivoCryptStrings, ChainFormMatchesAnIndependentComputation)
{
    // Blowfish keyed with the SHA-1 digest of the key text, initial vector E(0), CFB-8, Base64; computed here with
    // OpenSSL's SHA-1 and Blowfish.
    const QByteArray keyText = "A6D198E3-E219-40C0-9534-42A64FA05585";
    // The literal is broken after \xDF because a hex escape swallows every hex digit that follows,
    // and the next letter, e, is one.
    const QByteArray text = "V1|22|15|000123|2024-03-01 09:05:07|Gr\xFC\xDF"
                            "e \x80 12,50|$$"; // Windows-1252

    unsigned char digest[20];
    unsigned int digestLength = 0;
    ASSERT_EQ(EVP_Digest(keyText.constData(), size_t(keyText.size()), digest, &digestLength, EVP_sha1(), nullptr), 1);
    BF_KEY bfKey;
    BF_set_key(&bfKey, 20, digest);
    // Starts as the zero block and is enciphered in place, which yields the default initial
    // vector. From then on it is the shift register of the loop below.
    unsigned char cv[8] = {};
    BF_ecb_encrypt(cv, cv, &bfKey, BF_ENCRYPT);
    QByteArray expected;
    for (char p : text) {
        unsigned char t[8];
        // One cipher call per text byte: only the first byte of E(cv) is used and the other 7 are
        // thrown away. cv itself must stay unchanged here, since it is shifted afterwards.
        BF_ecb_encrypt(cv, t, &bfKey, BF_ENCRYPT);
        const auto c = static_cast<unsigned char>(p ^ t[0]);
        // The ranges overlap by 6 bytes, so memcpy would be undefined. The oldest byte drops out
        // on the left and the ciphertext byte, not the plain one, enters on the right; deciphering
        // can repeat that because it knows the ciphertext.
        std::memmove(cv, cv + 1, 7);
        cv[7] = c;
        expected.append(char(c));
    }

    TKIVO_blowfish bf;
    // The second argument is the factory for the hash object, so the choice of hash stays with the
    // caller.
    bf.InitStr(keyText, TKIVO_sha1::Create);
    const QString value = bf.EncryptString(text);
    EXPECT_EQ(value, QString::fromLatin1(expected.toBase64()));

    // A second object gives the same value, and deciphers it.
    TKIVO_blowfish other;
    other.InitStr(keyText, TKIVO_sha1::Create);
    EXPECT_EQ(other.EncryptString(text), value);
    // Deciphering must start at the initial vector. A newly keyed object stands there; an object
    // that has already enciphered is put back with Reset in the tests below.
    TKIVO_blowfish reader;
    reader.InitStr(keyText, TKIVO_sha1::Create);
    EXPECT_EQ(reader.DecryptString(value), text);
}

TEST(KivoCryptStrings, InitStrTakesTheDigestAsKey)
{
    // Blowfish: 160 bits of SHA-1. Rijndael: 160 bits as well, so 12 rounds with the key padded to 192 bits.
    const QByteArray keyText = "Schl\xFCssel";
    TKIVO_sha1 hash;
    const QByteArray digest = sha1(hash, keyText);

    TKIVO_blowfish fromText;
    fromText.InitStr(keyText, TKIVO_sha1::Create);
    TKIVO_blowfish fromDigest;
    // The 20 digest bytes are passed directly as a 160-bit key. Equal output for one block shows
    // that InitStr adds no step of its own between the digest and Init.
    fromDigest.Init(digest, 160);
    const QByteArray block = pattern(8);
    EXPECT_EQ(ecb(fromText, block, true), ecb(fromDigest, block, true));

    TKIVO_rijndael aes;
    aes.InitStr(keyText, TKIVO_sha1::Create);
    const QByteArray aesBlock = pattern(16);
    // 160 bits lie between 136 and 199, so the 20 digest bytes get 4 zeros to make the 24 that
    // AES-192 reads.
    EXPECT_EQ(ecb(aes, aesBlock, true), openssl(EVP_aes_192_ecb(), digest + QByteArray(4, '\0'), {}, aesBlock, true));

    // The UTF-16 form keys with the digest of the two-byte characters.
    TKIVO_blowfish unicode;
    unicode.InitUnicodeStr(QStringLiteral("Schlüssel"), TKIVO_sha1::Create);
    TKIVO_blowfish bytes;
    // The expected key is made through the byte form, so this compares only how the characters
    // become bytes; the digest step itself was checked above.
    bytes.InitStr(utf16le(QStringLiteral("Schlüssel")), TKIVO_sha1::Create);
    EXPECT_EQ(ecb(unicode, block, true), ecb(bytes, block, true));

    // Every failure is reported as the digest message.
    TKIVO_blowfish failing;
    try {
        // A null factory makes the key derivation fail before any key exists. The object must then
        // report itself as not initialised, so that a caller who swallows the exception cannot
        // encipher with it.
        failing.InitStr(keyText, nullptr);
        FAIL() << "InitStr without a hash class was accepted";
    } catch (const EDCP_cipher &e) {
        EXPECT_STREQ(e.what(), "Unable to allocate sufficient memory for hash digest");
    }
    EXPECT_FALSE(failing.Initialized());
}

TEST(KivoCryptStrings, StringFormsUseCfb8WhateverTheMode)
{
    const QByteArray key = hex("00112233445566778899aabbccddeeff");
    // 21 bytes are one AES block and 5 more, so a string form that used the mode set on the object
    // would give a different result.
    const QByteArray text = pattern(21);
    for (TKIVO_ciphermode mode : {cmCBC, cmCTR, cmOFB}) {
        SCOPED_TRACE(mode);
        TKIVO_rijndael aes;
        aes.Init(key, 128);
        aes.SetCipherMode(mode);
        const QString value = aes.EncryptString(text);
        TKIVO_rijndael reference;
        reference.Init(key, 128);
        reference.SetCipherMode(cmCFB8bit);
        // The reference sets CFB-8 explicitly and goes through the ordinary Encrypt call, so the
        // string form is measured against the mode code and not against itself.
        EXPECT_EQ(value, QString::fromLatin1(run(reference, true, text).toBase64()));
        aes.Reset();
        EXPECT_EQ(aes.DecryptString(value), text);
    }

    // The UTF-16 forms: CFB-8 over two little-endian bytes per character.
    const QString unicodeText = QStringLiteral("Grüße € ✓");
    TKIVO_blowfish bf;
    bf.Init(key, 128);
    const QString value = bf.EncryptUnicodeString(unicodeText);
    TKIVO_blowfish reference;
    reference.Init(key, 128);
    EXPECT_EQ(value, reference.EncryptString(utf16le(unicodeText)));
    bf.Reset();
    EXPECT_EQ(bf.DecryptUnicodeString(value), unicodeText);
}

TEST(KivoCryptStrings, Base64)
{
    EXPECT_EQ(B64Encode(""), QString());
    EXPECT_EQ(B64Encode("A"), QStringLiteral("QQ=="));
    EXPECT_EQ(B64Encode("AB"), QStringLiteral("QUI="));
    EXPECT_EQ(B64Encode("ABC"), QStringLiteral("QUJD"));
    // Covers the last two characters of the alphabet. FB FF is cut into 62, 63 and 60 (the last
    // one filled with two zero bits), which gives +, / and 8, then one padding sign.
    EXPECT_EQ(B64Encode("\xFB\xFF"), QStringLiteral("+/8="));

    // In the last row * counts as 0, and U, J, D are 20, 9 and 3, so the 24 bits are 01 42 43. In
    // the row with two padded groups the first gives A and the second AB; a decoder that stopped
    // at the first padding would return only A.
    const struct
    {
        const char *text;
        // Built from a C string, so an expected value containing a zero byte would be cut short;
        // such a row would need an explicit length.
        QByteArray bytes;
    } decodes[] = {
        {"", ""},
        {"QQ==", "A"},
        {"QUI=", "AB"},
        {"QUJD", "ABC"},
        {"QUJDQQ", "ABC"}, // a trailing incomplete group is ignored
        {"QUJ", ""},
        {"QQ==QUI=", "AAB"}, // each group by its own padding
        {"+/8=", "\xFB\xFF"},
        {"*UJD", "\x01"
                 "BC"}, // a character outside the alphabet counts as zero
    };
    for (const auto &d : decodes) {
        SCOPED_TRACE(d.text);
        EXPECT_EQ(B64Decode(QString::fromLatin1(d.text)), d.bytes);
    }
}

// --- streams ----------------------------------------------------------------------------------------------------

TEST(KivoCryptStreams, StreamAndPartialStreamForms)
{
    const QByteArray key = hex("00112233445566778899aabbccddeeff");
    // Longer than the 16384 bytes of the partial forms, so that 3616 bytes are left over to prove
    // untouched. It is not const because QBuffer takes a pointer to a modifiable array.
    QByteArray plain = pattern(20000);

    TKIVO_rijndael reference;
    reference.Init(key, 128);
    reference.SetCipherMode(cmCTR);
    const QByteArray expected = run(reference, true, plain);

    TKIVO_rijndael aes;
    aes.Init(key, 128);
    aes.SetCipherMode(cmCTR);
    QBuffer in(&plain);
    QByteArray sink;
    QBuffer out(&sink);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    EXPECT_EQ(aes.EncryptStream(in, out, plain.size()), plain.size());
    EXPECT_EQ(sink, expected);

    // The partial forms touch at most the first 16384 bytes.
    aes.Reset();
    // The partial forms change the array they are given, so they get a copy and plain remains
    // available for the comparisons.
    QByteArray data = plain;
    EXPECT_EQ(aes.PartialEncryptStream(data, data.size()), 16384);
    EXPECT_EQ(data.left(16384), expected.left(16384));
    EXPECT_EQ(data.mid(16384), plain.mid(16384));
    // The counter stands after 16384 bytes at this point. It has to go back to the start, because
    // the deciphering below begins again at byte 0.
    aes.Reset();
    // 100 is below the limit and no multiple of 16 (six blocks and 4 bytes), so the requested
    // count is honoured exactly, which CTR allows.
    EXPECT_EQ(aes.PartialDecryptStream(data, 100), 100);
    EXPECT_EQ(data.left(100), plain.left(100));
}

// --- errors -----------------------------------------------------------------------------------------------------

TEST(KivoCryptErrors, InvalidKeySizes)
{
    const QByteArray key(64, 'k');
    // The rows cover sizes that are zero or negative, sizes above the limit (452 after 448, 260
    // after 256), and 128 bits asked for with only 15 bytes supplied. The last row asks for 130
    // bits, whereas 132 is accepted in the padding test above.
    const struct
    {
        bool blowfish;
        int bits;
        qsizetype keyBytes;
    } cases[] = {
        {true, 0, 64},   {true, 6, 64},    {true, -8, 64},
        {true, 452, 64}, {true, 128, 15},  {true, 4, 64}, // Blowfish needs at least one whole key byte
        {false, 0, 64},  {false, 260, 64}, {false, 130, 16},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.blowfish ? "Blowfish " : "Rijndael ") << c.bits);
        std::unique_ptr<TKIVO_blockcipher> cipher;
        if (c.blowfish)
            cipher = std::make_unique<TKIVO_blowfish>();
        else
            cipher = std::make_unique<TKIVO_rijndael>();
        try {
            cipher->Init(key.left(c.keyBytes), c.bits);
            FAIL() << "accepted";
        } catch (const EDCP_cipher &e) {
            EXPECT_STREQ(e.what(), "Invalid key size");
        }
        // A refused key must not leave the object usable. FAIL returns from the test, so this line
        // is reached only after the exception was caught.
        EXPECT_FALSE(cipher->Initialized());
    }
    // The limits themselves are accepted.
    TKIVO_blowfish bf;
    // 448 bits are 56 bytes, fewer than the 64 supplied: surplus key bytes are no error, only
    // missing ones are.
    bf.Init(key, 448);
    EXPECT_TRUE(bf.Initialized());
    TKIVO_rijndael aes;
    aes.Init(key, 256);
    EXPECT_TRUE(aes.Initialized());
}

TEST(KivoCryptErrors, NothingRunsBeforeInitOrAfterBurn)
{
    auto expectRefused = [](TKIVO_blockcipher &c) {
        // 16 bytes hold a block of either cipher, so one buffer serves both if a call should go
        // through after all.
        char buffer[16] = {};
        // Takes any callable and checks the type and the message. ADD_FAILURE records the miss and
        // carries on, so one run lists every operation that was wrongly accepted.
        const auto refused = [](auto &&operation) {
            try {
                operation();
                ADD_FAILURE() << "accepted";
            } catch (const EDCP_blockcipher &e) {
                EXPECT_STREQ(e.what(), "Cipher not initialized");
            }
        };
        refused([&] { c.EncryptECB(buffer, buffer); });
        refused([&] { c.DecryptECB(buffer, buffer); });
        for (TKIVO_ciphermode mode : {cmCBC, cmCFB8bit, cmCFBblock, cmOFB, cmCTR}) {
            // Stands outside refused on purpose: choosing a mode needs no key and must not throw
            // here.
            c.SetCipherMode(mode);
            refused([&] { c.Encrypt(buffer, buffer, 16); });
            refused([&] { c.Decrypt(buffer, buffer, 16); });
        }
        refused([&] { c.Reset(); });
        refused([&] { c.GetIV(); });
        // The vector is long enough for both ciphers, so the refusal can only come from the
        // missing key; the message check confirms it.
        refused([&] { c.SetIV(QByteArray(16, '\0')); });
        refused([&] { c.EncryptString("text"); });
        refused([&] { c.DecryptString(u"dGV4dA=="); });
    };
    TKIVO_blowfish bf;
    expectRefused(bf);
    TKIVO_rijndael aes;
    expectRefused(aes);

    bf.Init(QByteArray(8, '\0'), 64);
    bf.Burn();
    EXPECT_FALSE(bf.Initialized());
    // Burn has to bring the object back to exactly the state before Init, so the same list of
    // refusals is applied again.
    expectRefused(bf);
    aes.Init(QByteArray(16, '\0'), 128);
    aes.Burn();
    expectRefused(aes);

    // A too short initial vector is refused rather than read past its end.
    EXPECT_THROW(aes.Init(QByteArray(16, '\0'), 128, QByteArray(8, '\0')), EDCP_blockcipher);
    // A valid Init comes first, because a missing key raises the same exception type and would
    // make the next check pass for the wrong reason. 15 bytes is one short of the AES block.
    aes.Init(QByteArray(16, '\0'), 128);
    EXPECT_THROW(aes.SetIV(QByteArray(15, '\0')), EDCP_blockcipher);
}
