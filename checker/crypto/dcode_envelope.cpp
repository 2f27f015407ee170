/*
 * Opens a Base64 envelope that holds an enciphered value. The text is decoded, the header is
 * checked and the salt taken from it, and the cipher named by kEnvelopeCipher is fetched. Key and
 * IV come from the salt and the pass phrase, and the data is deciphered into a fixed block. The
 * plain text is itself Base64 and is decoded into the value. OpenEnvelope reports the failing
 * stage as an EnvelopeStatus and puts the failing step's code in code.
 */
#include "crypto/dcode_envelope.h"

#include <climits>
#include <cstring>
#include <new>

#include "crypto/crypto_init.h"
#include "crypto/dcode_base64.h"
#include "crypto/openssl_owners.h"

int DeriveKeyAndIv(const EVP_CIPHER* cipher, const unsigned char* salt, const SecretBytes& passPhrase,
                   EnvelopeKey& result) {
    // A pass phrase longer than INT_MAX is refused because EVP_BytesToKey takes an int length.
    if (cipher == nullptr || salt == nullptr || passPhrase.size() > INT_MAX) return kDeriveFailed;
    // One round of SHA-1 over the pass phrase and the salt fills both the key buffer and the IV
    // buffer.
    const int keyLength =
        EVP_BytesToKey(cipher, EVP_sha1(), salt, passPhrase.data(), static_cast<int>(passPhrase.size()),
                       1, result.key.bytes, result.iv.bytes);
    // Succeeds only when the derived length equals the cipher's key length.
    return keyLength > 0 && keyLength == EVP_CIPHER_get_key_length(cipher) ? 1 : kDeriveFailed;
}

int DecryptEnvelope(const EVP_CIPHER* cipher, const unsigned char* key, const unsigned char* iv,
                    const unsigned char* data, int length, unsigned char* out, int capacity,
                    int& outLength) {
    outLength = 0;
    // The bound keeps length + 64 from overflowing an int.
    if (cipher == nullptr || key == nullptr || data == nullptr || out == nullptr || length <= 0 ||
        capacity <= 0 || length > INT_MAX - 64)
        return kDecryptBadArgument;
    CCipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, key, iv) != 1) return kDecryptInitFailed;
    SecretBytes work;
    try {
        // The work buffer has 64 bytes beyond the input for whatever the cipher adds; a failed
        // allocation becomes kDecryptNoMemory.
        work.resize(static_cast<std::size_t>(length) + 64);
    } catch (const std::bad_alloc&) {
        return kDecryptNoMemory;
    }
    int written = 0;
    if (EVP_DecryptUpdate(ctx.get(), work.data(), &written, data, length) != 1)
        return kDecryptUpdateFailed;
    int final = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), work.data() + written, &final) != 1) return kDecryptFinalFailed;
    if (EVP_CIPHER_CTX_reset(ctx.get()) != 1) return kDecryptCleanupFailed;
    const int plainLength = written + final;
    // At least one byte of capacity always stays unused: with a capacity of 100, the plain text
    // may be at most 99 bytes.
    if (plainLength > capacity - 1) return kDecryptTooLong;
    std::memcpy(out, work.data(), static_cast<std::size_t>(plainLength));
    outLength = plainLength;
    return kDecryptOk;
}

bool SplitEnvelope(const SecretBytes& envelope, const unsigned char*& salt,
                   const unsigned char*& data, std::size_t& length) {
    // The envelope must hold the magic, then the salt, then at least one byte of data.
    if (envelope.size() <= kEnvelopeHeaderBytes ||
        std::memcmp(envelope.data(), kEnvelopeMagic, kEnvelopeMagicBytes) != 0)
        return false;
    salt = envelope.data() + kEnvelopeMagicBytes;
    data = envelope.data() + kEnvelopeHeaderBytes;
    length = envelope.size() - kEnvelopeHeaderBytes;
    return true;
}

EnvelopeStatus OpenEnvelope(const std::string& body, const SecretBytes& passPhrase,
                            SecretBytes& value, int& code) {
    value.clear();
    code = 0;
    const SecretBytes envelope = DecodeBase64(body);
    // Text with no alphabet characters yields no bytes, and code stays 0.
    if (envelope.empty()) return EnvelopeStatus::NoEnvelopeBytes;

    // Only what this call fetched is freed: libcrypto itself stays usable for the
    // next call (it cannot be initialised again after its final clean-up).
    CFetchedCipher cipher(InitLibcrypto() ? EVP_CIPHER_fetch(nullptr, kEnvelopeCipher, nullptr)
                                          : nullptr);
    if (!cipher) {
        code = kCipherUnknown;
        return EnvelopeStatus::NoCipher;
    }
    // Only salted envelopes are read: without the header there is no salt to
    // derive the key with.
    const unsigned char* salt = nullptr;
    const unsigned char* data = nullptr;
    std::size_t length = 0;
    // This bound matches DecryptEnvelope's own, so the int cast below cannot overflow.
    if (!SplitEnvelope(envelope, salt, data, length) || length > INT_MAX - 64)
        return EnvelopeStatus::NotDeciphered;

    EnvelopeKey key;
    if (DeriveKeyAndIv(cipher.get(), salt, passPhrase, key) != 1) {
        code = kDeriveFailed;
        return EnvelopeStatus::KeyFailed;
    }
    TSecretBlock<kEnvelopePlainBytes> plain;
    int plainLength = 0;
    code = DecryptEnvelope(cipher.get(), key.key.bytes, key.iv.bytes, data, static_cast<int>(length),
                           plain.bytes, static_cast<int>(kEnvelopePlainBytes), plainLength);
    if (code != kDecryptOk) return EnvelopeStatus::NotDeciphered;
    // Code goes back to 0 once deciphering has succeeded, so the checks after it report no
    // libcrypto code.
    code = 0;
    // A wrong pass phrase passes the padding check about once in 256 tries; what it
    // gives is then no Base64 text, and is not taken for a value.
    if (!IsBase64Text(plain.bytes, static_cast<std::size_t>(plainLength)))
        return EnvelopeStatus::NotDeciphered;
    value = DecodeBase64(reinterpret_cast<const char*>(plain.bytes), static_cast<std::size_t>(plainLength));
    // An Opened status therefore always comes with a nonempty value.
    return value.empty() ? EnvelopeStatus::NotDeciphered : EnvelopeStatus::Opened;
}
