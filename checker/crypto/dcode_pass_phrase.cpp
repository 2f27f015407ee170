/*
 * Converts between the build's hexadecimal seed and the envelope pass phrase with AES-128 ECB
 * under the unrotated name key; a seed round-trips only when both directions get the same name
 * bytes.
 */
#include "crypto/dcode_pass_phrase.h"

#include <cstring>

#include "crypto/aes128_ecb.h"
#include "crypto/name_keys.h"

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

void SeedFromHex(const char* hex, unsigned char* seed) {
    std::memset(seed, 0, kSeedBytes);
    bool ended = hex == nullptr;
    for (std::size_t i = 0; i < kSeedHexDigits && !ended; ++i) {
        if (hex[i] == '\0') {
            ended = true;
            break;
        }
        // Digit i fills byte i/2, even i in the high nibble, so "a5" gives 0xa5; a non-digit adds
        // nothing and leaves its nibble 0 from the memset.
        const int value = HexValue(hex[i]);
        if (value > 0) seed[i / 2] |= static_cast<unsigned char>(i % 2 == 0 ? value << 4 : value);
    }
}

bool IsHexText(const std::string& text, std::size_t digits) {
    if (text.size() != digits) return false;
    for (char c : text)
        if (HexValue(c) < 0) return false;
    return true;
}

SecretBytes PassPhraseFromSeed(const unsigned char* seed, const std::string& keyNameBytes) {
    TSecretBlock<kAes128KeyBytes> key;
    KeyFromName(keyNameBytes, kPassPhraseKeyRotation, key.bytes);
    TSecretBlock<kSeedBytes> plain;
    if (!Aes128EcbDecrypt(key.bytes, seed, kSeedBytes, plain.bytes)) return {};
    std::size_t length = 0;
    while (length < kSeedBytes && plain.bytes[length] != 0) ++length;
    return SecretBytes(plain.bytes, plain.bytes + length);
}

bool SeedForPassPhrase(const std::string& phrase, const std::string& keyNameBytes,
                       std::string& seedHex) {
    if (phrase.empty() || phrase.size() > kMaxPassPhraseBytes ||
        phrase.find('\0') != std::string::npos)
        return false;
    TSecretBlock<kAes128KeyBytes> key;
    KeyFromName(keyNameBytes, kPassPhraseKeyRotation, key.bytes);
    TSecretBlock<kSeedBytes> plain;
    // The rest of plain stays zero, at least one byte given the length check, and
    // PassPhraseFromSeed stops there.
    std::memcpy(plain.bytes, phrase.data(), phrase.size());
    unsigned char seed[kSeedBytes] = {};
    if (!Aes128EcbEncrypt(key.bytes, plain.bytes, kSeedBytes, seed)) return false;
    static const char kDigits[] = "0123456789abcdef";
    // Every false return comes before this point, so a failure leaves seedHex as it was.
    seedHex.clear();
    for (unsigned char b : seed) {
        seedHex += kDigits[b >> 4];
        seedHex += kDigits[b & 15];
    }
    return true;
}
