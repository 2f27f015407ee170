/*
 * Enciphers and deciphers a layer of at most 128 bytes with AES-128 ECB. It also derives the layer
 * key, either from a hex setting or from a name.
 */
#include "crypto/aes_layer.h"

#include <cstring>

#include "crypto/aes128_ecb.h"
#include "crypto/dcode_pass_phrase.h"
#include "crypto/name_keys.h"

bool EncipherAesLayer(const unsigned char* key, const unsigned char* plain, std::size_t length,
                      unsigned char* out, std::size_t& outLength) {
    outLength = 0;
    if (length > kAesLayerBytes || (length > 0 && plain == nullptr)) return false;
    TSecretBlock<kAesLayerBytes> area;
    if (length > 0) std::memcpy(area.bytes, plain, length);
    // Rounds up to whole blocks: 20 bytes give 2 blocks and 32 bytes out, while 0 bytes give 0
    // blocks, which succeeds with outLength 0.
    const std::size_t blocks = (length + kAesBlockBytes - 1) / kAesBlockBytes;
    if (!Aes128EcbEncrypt(key, area.bytes, blocks * kAesBlockBytes, out)) return false;
    outLength = blocks * kAesBlockBytes;
    return true;
}

bool DecipherAesLayer(const unsigned char* key, const unsigned char* data, std::size_t length,
                      SecretBytes& value) {
    value.clear();
    if (data == nullptr || length == 0 || length % kAesBlockBytes != 0 || length > kAesLayerBytes)
        return false;
    TSecretBlock<kAesLayerBytes> area;
    if (!Aes128EcbDecrypt(key, data, length, area.bytes)) return false;
    std::size_t end = 0;
    while (end < length && area.bytes[end] != 0) ++end;
    value.assign(area.bytes, area.bytes + end);
    return true;
}

bool LayerKeyFromSetting(const char* settingHex, const std::string& nameBytes, unsigned char* key) {
    const std::string setting = settingHex != nullptr ? settingHex : "";
    if (setting.empty()) {
        KeyFromName(nameBytes, kLayerKeyRotation, key);
        return true;
    }
    // A malformed setting returns false before key is touched.
    if (!IsHexText(setting, kLayerKeyHexDigits)) return false;
    // Same digit reading as the seed; the first 16 bytes are the key.
    unsigned char bytes[kSeedBytes] = {};
    SeedFromHex(setting.c_str(), bytes);
    std::memcpy(key, bytes, kAes128KeyBytes);
    // The stack copy of the digits' bytes is wiped once the key is taken from it.
    OPENSSL_cleanse(bytes, sizeof bytes);
    return true;
}
