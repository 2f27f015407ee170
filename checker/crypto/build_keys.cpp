#include "crypto/build_keys.h"

#include <windows.h>

#include <string>

#include "crypto/aes_layer.h"
#include "crypto/dcode_pass_phrase.h"
#include "dcode_settings.h"
#include "crypto/name_keys.h"

namespace {

std::string NarrowServerKeyName(UINT codePage) {
    const std::wstring name = ServerKeyName();
    const int bytes = WideCharToMultiByte(codePage, 0, name.c_str(), static_cast<int>(name.size()),
                                          nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return AsciiBytes(name);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(codePage, 0, name.c_str(), static_cast<int>(name.size()), out.data(), bytes,
                        nullptr, nullptr);
    return out;
}

} // namespace

SecretBytes BuildPassPhrase() {
    TSecretBlock<kSeedBytes> seed;
    SeedFromHex(DCODE_SEED_HEX, seed.bytes);
    return PassPhraseFromSeed(seed.bytes, NarrowServerKeyName(CP_UTF8));
}

bool BuildLayerKey(unsigned char* key) {
    return LayerKeyFromSetting(DCODE_LAYER_KEY_HEX, NarrowServerKeyName(CP_THREAD_ACP), key);
}
