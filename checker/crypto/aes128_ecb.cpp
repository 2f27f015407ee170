/*
 * Encrypts or decrypts whole AES-128 blocks in ECB mode, using one libcrypto cipher context per
 * call.
 */
#include "crypto/aes128_ecb.h"

#include <openssl/evp.h>

#include <climits>

#include "crypto/crypto_init.h"
#include "crypto/openssl_owners.h"

namespace {

bool RunEcb(const unsigned char* key, const unsigned char* in, std::size_t length,
            unsigned char* out, int encrypt) {
    // The EVP calls take an int length, hence the INT_MAX bound.
    if (key == nullptr || in == nullptr || out == nullptr || length % kAesBlockBytes != 0 ||
        length > INT_MAX)
        return false;
    // An empty input succeeds without initialising libcrypto.
    if (length == 0) return true;
    if (!InitLibcrypto()) return false;
    CCipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key, nullptr, encrypt) != 1)
        return false;
    // Turning padding off keeps the output exactly as long as the input, and the final step then
    // writes nothing.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    int written = 0;
    int final = 0;
    if (EVP_CipherUpdate(ctx.get(), out, &written, in, static_cast<int>(length)) != 1) return false;
    if (EVP_CipherFinal_ex(ctx.get(), out + written, &final) != 1) return false;
    // The bytes written must add up to the input length: 32 bytes in must give 32 bytes out.
    return static_cast<std::size_t>(written + final) == length;
}

} // namespace

bool Aes128EcbEncrypt(const unsigned char* key, const unsigned char* in, std::size_t length,
                      unsigned char* out) {
    return RunEcb(key, in, length, out, 1);
}

bool Aes128EcbDecrypt(const unsigned char* key, const unsigned char* in, std::size_t length,
                      unsigned char* out) {
    return RunEcb(key, in, length, out, 0);
}
