#pragma once
// The secrets this build carries as settings: the envelope pass phrase (from the
// seed) and the key of the protection layer, shared with the reader of protected values.
#include "crypto/secret_bytes.h"

// The pass phrase deciphered from the build's seed under the streamer name's key
// (its UTF-8 form).
SecretBytes BuildPassPhrase();

// The layer key (16 bytes): the build's setting, or by default the streamer key's
// name in the thread's ANSI code page, rotated. False when the setting is unusable.
bool BuildLayerKey(unsigned char* key);
