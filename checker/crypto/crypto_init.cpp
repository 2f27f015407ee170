/*
 * Loads all ciphers and digests but reads no configuration file; true only when
 * OPENSSL_init_crypto succeeds.
 */
#include "crypto/crypto_init.h"

#include <openssl/crypto.h>

bool InitLibcrypto() {
    return OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_ADD_ALL_CIPHERS |
                                   OPENSSL_INIT_ADD_ALL_DIGESTS,
                               nullptr) == 1;
}
