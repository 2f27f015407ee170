// The portable parts of the deployment-value hand-over, checked against data made by
// the openssl command: Base64, value tags, pass phrase, AES layer, envelopes, sealing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "crypto/aes_layer.h"
#include "handover/auto_free_obj.h"
#include "crypto/dcode_base64.h"
#include "crypto/dcode_envelope.h"
#include "crypto/dcode_pass_phrase.h"
#include "dcode_seal.h"
#include "crypto/name_keys.h"
#include "openssl_vectors.h"
#include "crypto/value_tag.h"

using namespace dcode_test;

namespace {

// Str makes comparisons print as text; both Secret overloads copy their input into SecretBytes,
// which the decoding and envelope calls take.
std::string Str(const SecretBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
SecretBytes Secret(const Bytes& bytes) { return SecretBytes(bytes.begin(), bytes.end()); }
SecretBytes Secret(const std::string& text) { return SecretBytes(text.begin(), text.end()); }

// Made by openssl under the phrase "another-phrase" with a fixed salt; its padding
// check fails under the default pass phrase.
const char kOtherPhraseEnvelope[] = "U2FsdGVkX18BAgMEBQYHCB79GAelaRAhoAhBICXGYSp02vGmpWg9m0aH8AA7LA/P";

// Loads the vectors made by the openssl command before each test. A load failure stops the test
// and shows the loader's error text.
class OpensslData : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(LoadOpensslVectors(v, error)) << error;
    }
    OpensslVectors v;
};

} // namespace

// Characters outside the alphabet are skipped, padding is optional, and a zero character ends the
// text. A trailing group of n characters yields n - 1 bytes: "aGVsbA" gives "hel" from its full
// group and one more byte from "bA".
TEST(DcodeBase64, DecodesLeniently) {
    struct Case {
        std::string text;
        std::string bytes;
    } cases[] = {
        {.text = "aGVsbG8gd29ybGQ=", .bytes = "hello world"},
        {.text = "aGVsbG8gd29ybGQ", .bytes = "hello world"},             // no padding
        {.text = " aGVs bG8g\r\nd29y\tbGQ= =", .bytes = "hello world"},  // blanks, line breaks, padding
        {.text = "@aGVsbG8gd29ybGQ=", .bytes = "hello world"},           // a stray tag character
        {.text = "aGVsbA", .bytes = "hell"},                             // last group of two: one byte
        {.text = "aGVsbGE", .bytes = "hella"},                           // last group of three: two bytes
        {.text = "aGVsb", .bytes = "hel"},                               // last group of one: nothing
        {.text = "", .bytes = ""},
        {.text = "==== !!", .bytes = ""},
        {.text = std::string("aGVs\0bG8g", 9), .bytes = "hel"},          // stops at a zero character
    };
    for (const Case& c : cases) EXPECT_EQ(Str(DecodeBase64(c.text)), c.bytes) << c.text;

    // For lengths 0 to 5 the encoded text is a multiple of four characters and decodes back to its
    // input. For example, five bytes encode to eight characters ending in one "=".
    for (const std::string plain : {"", "h", "he", "hel", "hell", "hello"}) {
        const std::string text = EncodeBase64(reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(Str(DecodeBase64(text)), plain);
    }
    EXPECT_EQ(EncodeBase64(reinterpret_cast<const unsigned char*>("hello"), 5), "aGVsbG8=");
}

// Only a full four-character tag is removed: "@", two letters, then ":". The mark is true only for
// the "@SO:" form, and a text shorter than four characters is never stripped.
TEST(DcodeValueTag, StripsOnlyCompleteTags) {
    struct Case {
        std::string text;
        std::string rest;  // the text once its tag is stripped
        bool stripped;
        bool overrideMark;
    } cases[] = {
        {.text = "@SO:body", .rest = "body", .stripped = true, .overrideMark = true},
        {.text = "@SX:body", .rest = "body", .stripped = true, .overrideMark = false},
        {.text = "@SO:", .rest = "", .stripped = true, .overrideMark = true},
        // The fourth character is not ":".
        {.text = "@SOXbody", .rest = "@SOXbody", .stripped = false, .overrideMark = false},
        {.text = "xSO:body", .rest = "xSO:body", .stripped = false, .overrideMark = false},
        {.text = "@S:", .rest = "@S:", .stripped = false, .overrideMark = false},
        {.text = "", .rest = "", .stripped = false, .overrideMark = false},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        // The mark starts as true so the test shows that each call writes it: a failed strip
        // leaves it false, not untouched.
        bool overrideMark = true;
        EXPECT_EQ(StripValueTag(text, overrideMark), c.stripped) << c.text;
        EXPECT_EQ(text, c.rest);
        EXPECT_EQ(overrideMark, c.overrideMark) << c.text;
    }
    std::wstring wide = L"@SO:abc";
    bool overrideMark = false;
    EXPECT_TRUE(StripValueTag(wide, overrideMark));
    EXPECT_EQ(wide, L"abc");
}

// The 16-byte key comes from the name's bytes and a rotation count. The two expected keys hold the
// same 16 bytes, only rotated against each other.
TEST(DcodeNameKeys, PassPhraseAndLayerKeysFromTheStreamerName) {
    EXPECT_EQ(ServerKeyName(), L"Vantelo Remote Server");
    const std::string name = AsciiBytes(ServerKeyName());
    unsigned char key[16];
    KeyFromName(name, kPassPhraseKeyRotation, key);
    EXPECT_EQ(ToHex(key, 16), "56616e74656c6f2052656d6f74652053");
    KeyFromName(name, kLayerKeyRotation, key);
    EXPECT_EQ(ToHex(key, 16), "6c6f2052656d6f7465205356616e7465");
    // The key is a zero-terminated string: a short name rotated starts with its
    // padding, and nothing behind a zero byte counts.
    KeyFromName("short", kLayerKeyRotation, key);
    // With zeros padding "short" out to 16 bytes, the rotation puts a zero first, so the whole key
    // reads as empty.
    EXPECT_EQ(ToHex(key, 16), std::string(32, '0'));
    KeyFromName(std::string("ab\0cd", 5), 0, key);
    // Rotation 0 keeps "ab", and everything after the embedded zero is dropped and left as zero
    // bytes.
    EXPECT_EQ(ToHex(key, 16), "6162" + std::string(28, '0'));
}

// A phrase of 1 to 31 bytes is turned into a hex seed and read back through the same name. Phrases
// of 32 bytes, empty phrases and phrases with a zero byte are refused.
TEST(DcodePassPhrase, SeedsRoundTripWithinTheirLimits) {
    const std::string name = AsciiBytes(ServerKeyName());
    for (const std::string& phrase : {std::string("p"), std::string("zivozaro-demo-deployment"), std::string(31, 'q')}) {
        std::string hex;
        ASSERT_TRUE(SeedForPassPhrase(phrase, name, hex)) << phrase;
        ASSERT_TRUE(IsHexText(hex, kSeedHexDigits));
        unsigned char seed[kSeedBytes];
        SeedFromHex(hex.c_str(), seed);
        EXPECT_EQ(Str(PassPhraseFromSeed(seed, name)), phrase);
    }
    std::string hex;
    EXPECT_FALSE(SeedForPassPhrase(std::string(32, 'q'), name, hex));
    EXPECT_FALSE(SeedForPassPhrase("", name, hex));
    EXPECT_FALSE(SeedForPassPhrase(std::string("a\0b", 3), name, hex));

    // Digits of either case; anything else, and missing digits, count as 0.
    unsigned char a[kSeedBytes], b[kSeedBytes];
    // Digits are read in pairs. "ABcd" fills a[0] = 0xab and a[1] = 0xcd, and the missing digits
    // leave the rest zero. In b, "zz" counts as 0, followed by explicit zeros, so both seeds
    // match.
    SeedFromHex("ABcd", a);
    SeedFromHex(("abCDzz" + std::string(58, '0')).c_str(), b);
    EXPECT_EQ(0, std::memcmp(a, b, kSeedBytes));
    EXPECT_EQ(a[0], 0xab);
    EXPECT_EQ(a[1], 0xcd);
    // A full-length text is rejected when its last digit is not hex.
    EXPECT_FALSE(IsHexText(std::string(63, 'a') + "g", kSeedHexDigits));
}

// Each vector must encipher to openssl's ECB output and decipher back.
TEST_F(OpensslData, AesLayerEqualsOpensslEcb) {
    for (const AesVector& c : v.aes) {
        unsigned char out[kAesLayerBytes];
        size_t count = 0;
        ASSERT_TRUE(EncipherAesLayer(c.key.data(), c.plain.data(), c.plain.size(), out, count));
        // The output length rounds the plain size up to whole 16-byte blocks; for example, 17
        // bytes give (17 + 15) / 16 * 16 = 32.
        EXPECT_EQ(count, (c.plain.size() + 15) / 16 * 16);
        EXPECT_EQ(ToHex(out, count), ToHex(c.cipher.data(), c.cipher.size()));
        SecretBytes back;
        ASSERT_TRUE(DecipherAesLayer(c.key.data(), out, count, back));
        // Deciphering returns the value only up to its first zero byte, so the expected bytes stop
        // there, or at the end when the plain bytes hold no zero.
        const size_t valueLength = std::strlen(reinterpret_cast<const char*>(c.plain.data()));
        EXPECT_EQ(ToHex(back.data(), back.size()), ToHex(c.plain.data(), std::min(valueLength, c.plain.size())));
    }
    // 15 bytes and their zero make one block, 16 and theirs two.
    EXPECT_EQ(v.aes[0].cipher.size(), 16u);
    EXPECT_EQ(v.aes[1].cipher.size(), 32u);

    // Input one byte over the layer size must be refused before anything is written. The count is
    // reset from 99 to 0, and the 0xAA fill, which includes 16 extra bytes past the layer, stays
    // untouched.
    unsigned char out[kAesLayerBytes + 16];
    std::memset(out, 0xAA, sizeof out);
    const Bytes tooLong(kAesLayerBytes + 1, 'x');
    size_t count = 99;
    EXPECT_FALSE(EncipherAesLayer(v.layerKey.data(), tooLong.data(), tooLong.size(), out, count));
    EXPECT_EQ(count, 0u);
    for (unsigned char b : out) ASSERT_EQ(b, 0xAA);
    SecretBytes back;
    // A length that is not a whole block, or one larger than the layer plus a block, is refused.
    EXPECT_FALSE(DecipherAesLayer(v.layerKey.data(), out, 15, back));
    EXPECT_FALSE(DecipherAesLayer(v.layerKey.data(), out, kAesLayerBytes + 16, back));
}

// An empty setting falls back to the name-derived layer key. Otherwise the setting must be exactly
// 32 hex digits, in either case; shorter text or a stray "g" is refused.
TEST(DcodeLayerKey, SettingOrDefault) {
    const std::string name = AsciiBytes(ServerKeyName());
    unsigned char key[16];
    ASSERT_TRUE(LayerKeyFromSetting("", name, key));
    EXPECT_EQ(ToHex(key, 16), "6c6f2052656d6f7465205356616e7465");
    ASSERT_TRUE(LayerKeyFromSetting("0123456789ABCDEF0123456789abcdef", name, key));
    EXPECT_EQ(ToHex(key, 16), "0123456789abcdef0123456789abcdef");
    EXPECT_FALSE(LayerKeyFromSetting("0123", name, key));
    EXPECT_FALSE(LayerKeyFromSetting("0123456789ABCDEF0123456789abcdeg", name, key));
}

TEST_F(OpensslData, OpensslEnvelopesOpen) {
    const SecretBytes phrase = Secret(v.phrase);
    for (const EnvelopeVector& c : v.envelopes) {
        // As written, and with blanks, line breaks and extra padding in the body.
        std::string spaced;
        // Inserts " \r\n" before every seventh character (i = 6, 13, ...), so "abcdefgh" becomes
        // "abcdef \r\ngh".
        for (size_t i = 0; i < c.text.size(); ++i) spaced += (i % 7 == 6 ? " \r\n" : "") + c.text.substr(i, 1);
        for (const std::string& body : {c.text, spaced + "=="}) {
            SecretBytes value;
            int code = 99;
            // Both forms must open with code 0: the text as written, and the spaced text with "=="
            // added.
            ASSERT_EQ(OpenEnvelope(body, phrase, value, code), EnvelopeStatus::Opened) << body;
            EXPECT_EQ(ToHex(value.data(), value.size()), ToHex(c.value.data(), c.value.size()));
            EXPECT_EQ(code, 0);
        }
    }
}

TEST_F(OpensslData, WhatDoesNotOpen) {
    const SecretBytes phrase = Secret(v.phrase);
    SecretBytes value;
    int code = 0;
    // Text with no Base64 characters gives no bytes at all, which is a separate status from a
    // failed decipher.
    EXPECT_EQ(OpenEnvelope("!!!! ====", phrase, value, code), EnvelopeStatus::NoEnvelopeBytes);
    // A different pass phrase fails the padding check.
    EXPECT_EQ(OpenEnvelope(kOtherPhraseEnvelope, phrase, value, code), EnvelopeStatus::NotDeciphered);
    // The code carries DecryptEnvelope's own result, here the failed padding check.
    EXPECT_EQ(code, kDecryptFinalFailed);
    EXPECT_EQ(OpenEnvelope(v.envelopes[0].text, Secret(std::string("another-phrase")), value, code),
              EnvelopeStatus::NotDeciphered);
    // Deciphered with valid padding, but no Base64 text: not taken for a value.
    EXPECT_EQ(OpenEnvelope(v.nonBase64[0].text, phrase, value, code), EnvelopeStatus::NotDeciphered);
    // Without the "Salted__" header nothing is deciphered, even under the right phrase.
    EXPECT_EQ(OpenEnvelope(v.unsalted[0].text, phrase, value, code), EnvelopeStatus::NotDeciphered);
    // Only the header and salt, or a cut ciphertext.
    EXPECT_EQ(OpenEnvelope(v.envelopes[0].text.substr(0, 24), phrase, value, code),
              EnvelopeStatus::NotDeciphered);
    // 40 characters decode to 30 bytes, leaving only 14 after the 8-byte header and 8-byte salt.
    EXPECT_EQ(OpenEnvelope(v.envelopes[0].text.substr(0, 40), phrase, value, code),
              EnvelopeStatus::NotDeciphered);
    // The last failed open leaves the value empty.
    EXPECT_TRUE(value.empty());
}

// Walks through the steps one at a time: split off the salt and ciphertext, derive the key and IV
// from the salt and phrase, then decrypt into a fixed buffer.
TEST_F(OpensslData, DecryptEnvelopeCodes) {
    const SecretBytes envelope = DecodeBase64(v.envelopes[0].text);
    const unsigned char* salt = nullptr;
    const unsigned char* data = nullptr;
    size_t length = 0;
    ASSERT_TRUE(SplitEnvelope(envelope, salt, data, length));
    const EVP_CIPHER* cipher = EVP_get_cipherbyname(kEnvelopeCipher);
    EnvelopeKey key;
    ASSERT_EQ(DeriveKeyAndIv(cipher, salt, Secret(v.phrase), key), 1);

    unsigned char out[kEnvelopePlainBytes];
    int outLength = 0;
    const int n = static_cast<int>(length);
    ASSERT_EQ(DecryptEnvelope(cipher, key.key.bytes, key.iv.bytes, data, n, out, sizeof out, outLength), kDecryptOk);
    const int plainLength = outLength;
    // The deciphered plaintext is the Base64 text of the value, not the raw value.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), plainLength),
              EncodeBase64(v.envelopes[0].value.data(), v.envelopes[0].value.size()));
    // The plaintext must leave one byte of the capacity free.
    EXPECT_EQ(DecryptEnvelope(cipher, key.key.bytes, key.iv.bytes, data, n, out, plainLength, outLength), kDecryptTooLong);
    EXPECT_EQ(DecryptEnvelope(cipher, key.key.bytes, key.iv.bytes, data, n, out, plainLength + 1, outLength), kDecryptOk);
    // Each of these is refused as a bad argument: a null cipher, zero input length, or zero
    // capacity.
    EXPECT_EQ(DecryptEnvelope(nullptr, key.key.bytes, key.iv.bytes, data, n, out, sizeof out, outLength), kDecryptBadArgument);
    EXPECT_EQ(DecryptEnvelope(cipher, key.key.bytes, key.iv.bytes, data, 0, out, sizeof out, outLength), kDecryptBadArgument);
    EXPECT_EQ(DecryptEnvelope(cipher, key.key.bytes, key.iv.bytes, data, n, out, 0, outLength), kDecryptBadArgument);
    // Flipping one key bit makes the final padding check fail in this case.
    key.key.bytes[0] ^= 1;
    EXPECT_EQ(DecryptEnvelope(cipher, key.key.bytes, key.iv.bytes, data, n, out, sizeof out, outLength), kDecryptFinalFailed);
    EXPECT_EQ(DeriveKeyAndIv(nullptr, salt, Secret(v.phrase), key), kDeriveFailed);
}

// Each sealed text must carry the override tag, fit in 255 characters, have exactly the length
// SealedTextChars predicts, and open back to the raw bytes. The test covers 1, 7 and 117 bytes.
TEST_F(OpensslData, SealedTextsOpenAndFitSetupIni) {
    const SecretBytes phrase = Secret(v.phrase);
    for (const Bytes& raw : {Bytes{'v'}, FromHex("4772c3bcc39f65"), Bytes(117, 'x')}) {
        std::string text, error;
        ASSERT_TRUE(dcode::SealValue(Secret(raw), phrase, text, error)) << error;
        EXPECT_LE(text.size(), 255u);
        EXPECT_EQ(text.size(), dcode::SealedTextChars(raw.size()));
        std::string body = text;
        bool overrideMark = false;
        ASSERT_TRUE(StripValueTag(body, overrideMark));
        EXPECT_TRUE(overrideMark);
        EXPECT_EQ(body.substr(0, 10), "U2FsdGVkX1");  // "Salted__"
        SecretBytes value;
        int code = 0;
        ASSERT_EQ(OpenEnvelope(body, phrase, value, code), EnvelopeStatus::Opened);
        EXPECT_EQ(ToHex(value.data(), value.size()), ToHex(raw.data(), raw.size()));
    }
    std::string text, error;
    // 118 bytes is over the limit, and the error names 117. Empty values and values with a zero
    // byte are refused too, and a failure leaves the text empty.
    EXPECT_FALSE(dcode::SealValue(Secret(Bytes(118, 'x')), phrase, text, error));
    EXPECT_NE(error.find("117"), std::string::npos) << error;
    EXPECT_FALSE(dcode::SealValue(SecretBytes(), phrase, text, error));
    EXPECT_FALSE(dcode::SealValue(Secret(Bytes{'a', 0, 'b'}), phrase, text, error));
    EXPECT_TRUE(text.empty());
}

namespace {

// Holds a pointer to a counter kept by the test, so each free stays visible after the object is
// deleted.
struct Counted {
    int* frees;
};
// Deleter for TAutoFreeObj that counts the call before it deletes.
int FreeCounted(Counted* c) {
    ++*c->frees;
    delete c;
    return 0;
}

} // namespace

TEST(DcodeOwners, AutoFreeObjFreesThroughItsDeleter) {
    int freesA = 0, freesB = 0;
    {
        TAutoFreeObj<Counted> a(new Counted{&freesA}, FreeCounted);
        TAutoFreeObj<Counted> b(new Counted{&freesB}, FreeCounted);
        // Swap exchanges the objects, so a now holds B's counter. The following SwapAll exchanges
        // them back.
        a.Swap(b);
        EXPECT_EQ(a->frees, &freesB);
        a.SwapAll(b);
        EXPECT_EQ(a->frees, &freesA);
        b.FreeNow();
        EXPECT_EQ(freesB, 1);
        EXPECT_FALSE(b);
        // A second FreeNow on an emptied owner must not free again, so the count stays 1.
        b.FreeNow();
        EXPECT_EQ(freesB, 1);
    }
    EXPECT_EQ(freesA, 1);

    int frees = 0;
    Counted* kept = nullptr;
    {
        TAutoFreeObj<Counted> owner(new Counted{&frees}, FreeCounted);
        // Detach hands the object out without freeing it, so leaving the scope frees nothing and
        // the caller must free it.
        kept = owner.Detach();
    }
    EXPECT_EQ(frees, 0);
    FreeCounted(kept);
    // An owner of nullptr must not call the deleter, which would dereference null.
    TAutoFreeObj<Counted> empty(nullptr, FreeCounted);  // nothing to free
}
