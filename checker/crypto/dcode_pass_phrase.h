#pragma once
// The pass phrase of the package envelopes. It is stored nowhere: the build carries
// a 32-byte seed, which AES-128 under the streamer name's key deciphers into it.
#include <cstddef>
#include <string>

#include "crypto/secret_bytes.h"

inline constexpr std::size_t kSeedBytes = 32;
inline constexpr std::size_t kSeedHexDigits = 64;
// The seed must hold the phrase and at least one zero byte behind it.
inline constexpr std::size_t kMaxPassPhraseBytes = kSeedBytes - 1;

// Two hexadecimal digits per byte, first digit high; any other character, and a
// digit missing at the end, counts as 0.
void SeedFromHex(const char* hex, unsigned char* seed);

// True when text is exactly `digits` hexadecimal digits.
bool IsHexText(const std::string& text, std::size_t digits);

// The deciphered seed up to, not including, its first zero byte.
SecretBytes PassPhraseFromSeed(const unsigned char* seed, const std::string& keyNameBytes);

// The seed (64 lower-case digits) that gives phrase. False for an empty phrase, one
// longer than kMaxPassPhraseBytes or one holding a zero byte.
bool SeedForPassPhrase(const std::string& phrase, const std::string& keyNameBytes,
                       std::string& seedHex);
