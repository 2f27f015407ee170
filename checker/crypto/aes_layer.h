#pragma once
// The inner layer of a protected value: AES-128 in ECB mode under the layer key,
// over the value zero-padded to whole blocks, at most 128 bytes. The reader of a
// protected value undoes DPAPI and then this layer with the same key.
#include <cstddef>
#include <string>

#include "crypto/aes128_ecb.h"
#include "crypto/secret_bytes.h"

inline constexpr std::size_t kAesLayerBytes = 128;
inline constexpr std::size_t kLayerKeyHexDigits = 32;

// Enciphers ceil(length / 16) zero-padded blocks into out (room for 128 bytes).
// False, with nothing written, when plain is longer than 128 bytes.
bool EncipherAesLayer(const unsigned char* key, const unsigned char* plain, std::size_t length,
                      unsigned char* out, std::size_t& outLength);

// Deciphers the blocks and gives the bytes before the first zero byte. False for
// data that is empty, not whole blocks or longer than the layer.
bool DecipherAesLayer(const unsigned char* key, const unsigned char* data, std::size_t length,
                      SecretBytes& value);

// The layer key of the build: settingHex (32 hexadecimal digits), or when that is
// empty the default made from the streamer key's name (its first 16 bytes rotated
// left by five). False for a setting of another form.
bool LayerKeyFromSetting(const char* settingHex, const std::string& nameBytes, unsigned char* key);
