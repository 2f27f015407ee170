#pragma once
// Owners for the libcrypto objects a call makes, freed on every path.
#include <openssl/evp.h>

#include <memory>

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct CipherFree {
    void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
};
using CCipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using CFetchedCipher = std::unique_ptr<EVP_CIPHER, CipherFree>;
