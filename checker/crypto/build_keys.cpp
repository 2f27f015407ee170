/*
 * Builds the envelope pass phrase and the layer key from this build's settings and the server
 * key's name.
 */
#include "crypto/build_keys.h"

#include <windows.h>

#include <string>

#include "crypto/aes_layer.h"
#include "crypto/dcode_pass_phrase.h"
#include "dcode_settings.h"
#include "crypto/name_keys.h"
#include "text.h"

namespace {

std::string NarrowServerKeyName(UINT codePage) {
    const std::wstring name = ServerKeyName();
    std::string out = zivo::BytesFromWide(codePage, name);
    // When the conversion gives nothing, the name's ASCII bytes are used instead.
    return out.empty() ? AsciiBytes(name) : out;
}

} // namespace

SecretBytes BuildPassPhrase() {
    TSecretBlock<kSeedBytes> seed;
    SeedFromHex(DCODE_SEED_HEX, seed.bytes);
    return PassPhraseFromSeed(seed.bytes, NarrowServerKeyName(CP_UTF8));
}

bool BuildLayerKey(unsigned char* key) {
    // The thread's ANSI code page is used here, not UTF-8, so a non-ASCII name can give different
    // bytes than for the pass phrase.
    return LayerKeyFromSetting(DCODE_LAYER_KEY_HEX, NarrowServerKeyName(CP_THREAD_ACP), key);
}
