/*
 * Turns a value into the tagged text setup.ini carries. The value's bytes are Base64-encoded, and
 * that text is enciphered with a key and IV derived from the pass phrase and a random salt. The
 * header and cipher text are then Base64-encoded again behind kSealTag. SealedTextChars predicts
 * the length of that result, so SealValue can refuse a value before any cipher work when the text
 * would exceed kMaxSetupIniChars.
 */
#include "dcode_seal.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "crypto/crypto_init.h"
#include "crypto/dcode_base64.h"
#include "crypto/dcode_envelope.h"
#include "crypto/openssl_owners.h"

namespace dcode {
namespace {

std::size_t Base64Chars(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

} // namespace

std::size_t SealedTextChars(std::size_t valueBytes) {
    const std::size_t plain = Base64Chars(valueBytes);
    // The cipher text is a whole number of 16-byte blocks, always above the plain length: 12
    // Base64 characters give 16 cipher bytes, and 16 characters give 32.
    const std::size_t cipher = (plain / 16 + 1) * 16;  // PKCS#7 always adds padding
    return std::strlen(kSealTag) + Base64Chars(kEnvelopeHeaderBytes + cipher);
}

bool SealValue(const SecretBytes& value, const SecretBytes& passPhrase, std::string& text,
               std::string& error) {
    text.clear();
    if (value.empty()) {
        error = "the value is empty";
        return false;
    }
    if (std::find(value.begin(), value.end(), 0) != value.end()) {
        error = "the value holds a zero byte, where the streamer would cut it";
        return false;
    }
    if (SealedTextChars(value.size()) > kMaxSetupIniChars) {
        std::size_t fits = value.size();
        while (fits > 0 && SealedTextChars(fits) > kMaxSetupIniChars) --fits;
        error = "the value is " + std::to_string(value.size()) + " bytes; setup.ini takes " +
                std::to_string(kMaxSetupIniChars) + " characters, which hold at most " +
                std::to_string(fits) + " bytes";
        return false;
    }

    if (!InitLibcrypto()) {
        error = "libcrypto cannot be initialised";
        return false;
    }
    std::string plainText = EncodeBase64(value.data(), value.size());
    SecretBytes plain(plainText.begin(), plainText.end());
    // The intermediate Base64 string is wiped; only the SecretBytes copy carries the plain text
    // on.
    OPENSSL_cleanse(plainText.data(), plainText.size());
    CFetchedCipher cipher(EVP_CIPHER_fetch(nullptr, kEnvelopeCipher, nullptr));
    CCipherCtx ctx(EVP_CIPHER_CTX_new());
    // Makes room for the header, the plain text and the padding, which adds at most one 16-byte
    // block; the resize after enciphering trims the buffer to what was written.
    SecretBytes envelope(kEnvelopeHeaderBytes + plain.size() + 32);
    std::memcpy(envelope.data(), kEnvelopeMagic, kEnvelopeMagicBytes);
    unsigned char* salt = envelope.data() + kEnvelopeMagicBytes;
    EnvelopeKey key;
    int written = 0;
    int final = 0;
    // The salt is drawn in place, right after the magic, so it lands in the header the envelope
    // carries; any failing step in this chain short-circuits to the same error.
    if (!cipher || !ctx || RAND_bytes(salt, static_cast<int>(kEnvelopeSaltBytes)) != 1 ||
        DeriveKeyAndIv(cipher.get(), salt, passPhrase, key) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), cipher.get(), nullptr, key.key.bytes, key.iv.bytes) != 1 ||
        EVP_EncryptUpdate(ctx.get(), envelope.data() + kEnvelopeHeaderBytes, &written, plain.data(),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), envelope.data() + kEnvelopeHeaderBytes + written, &final) != 1) {
        error = "libcrypto could not encipher the value";
        return false;
    }
    envelope.resize(kEnvelopeHeaderBytes + static_cast<std::size_t>(written + final));
    text = kSealTag + EncodeBase64(envelope.data(), envelope.size());
    return true;
}

} // namespace dcode
