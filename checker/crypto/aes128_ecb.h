#pragma once
// AES-128 (FIPS 197) in ECB mode over whole 16-byte blocks, by libcrypto.
#include <cstddef>

inline constexpr std::size_t kAesBlockBytes = 16;
inline constexpr std::size_t kAes128KeyBytes = 16;

// length must be a multiple of 16; in and out may be the same buffer. False when
// the length is not, or libcrypto fails.
bool Aes128EcbEncrypt(const unsigned char* key, const unsigned char* in, std::size_t length,
                      unsigned char* out);
bool Aes128EcbDecrypt(const unsigned char* key, const unsigned char* in, std::size_t length,
                      unsigned char* out);
