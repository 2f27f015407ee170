#pragma once
// The deployment-value envelope of a package: the salted format of OpenSSL's `enc`
// tool ("Salted__", an 8-byte salt, AES-256-CBC ciphertext with PKCS#7 padding),
// key and IV from the pass phrase by EVP_BytesToKey with SHA-1 and one iteration.
// The enciphered text is the Base64 form of the value.
#include <openssl/evp.h>

#include <cstddef>
#include <string>

#include "crypto/secret_bytes.h"

inline constexpr char kEnvelopeCipher[] = "AES-256-CBC";
inline constexpr char kEnvelopeMagic[] = "Salted__";
inline constexpr std::size_t kEnvelopeMagicBytes = 8;
inline constexpr std::size_t kEnvelopeSaltBytes = 8;
inline constexpr std::size_t kEnvelopeHeaderBytes = kEnvelopeMagicBytes + kEnvelopeSaltBytes;
// The deciphered text must fit this buffer with a zero byte behind it.
inline constexpr std::size_t kEnvelopePlainBytes = 256;

// DecryptEnvelope's answers.
inline constexpr int kDecryptOk = 1;
inline constexpr int kDecryptBadArgument = -1;
inline constexpr int kDecryptInitFailed = -2;
inline constexpr int kDecryptNoMemory = -3;
inline constexpr int kDecryptUpdateFailed = -4;
inline constexpr int kDecryptFinalFailed = -5;  // padding check failed: wrong pass phrase
inline constexpr int kDecryptCleanupFailed = -6;
inline constexpr int kDecryptTooLong = -8;
// Further codes of the envelope steps.
inline constexpr int kCipherUnknown = -7;
inline constexpr int kDeriveFailed = -11;

struct EnvelopeKey {
    TSecretBlock<EVP_MAX_KEY_LENGTH> key;
    TSecretBlock<EVP_MAX_IV_LENGTH> iv;
};

// Key and IV for cipher from salt (kEnvelopeSaltBytes) and the pass phrase;
// 1, or kDeriveFailed.
int DeriveKeyAndIv(const EVP_CIPHER* cipher, const unsigned char* salt, const SecretBytes& passPhrase,
                   EnvelopeKey& result);

// Deciphers data and removes its padding into out; the plaintext must leave at least
// one byte of capacity free. kDecryptOk with outLength set, or a negative code.
int DecryptEnvelope(const EVP_CIPHER* cipher, const unsigned char* key, const unsigned char* iv,
                    const unsigned char* data, int length, unsigned char* out, int capacity,
                    int& outLength);

// Salt and ciphertext of a decoded envelope. False unless it starts with
// "Salted__" and holds at least one byte of ciphertext behind the salt.
bool SplitEnvelope(const SecretBytes& envelope, const unsigned char*& salt,
                   const unsigned char*& data, std::size_t& length);

enum class EnvelopeStatus {
    Opened,
    NoEnvelopeBytes,  // the body decodes to no bytes
    NoCipher,         // libcrypto does not know the cipher (code kCipherUnknown)
    KeyFailed,        // key derivation failed (code kDeriveFailed)
    NotDeciphered,    // no header, wrong pass phrase, damaged envelope, or no value inside
};

// Deciphers a body (Base64 text of the envelope, without value tag) into the value.
// code carries the failing step's code where there is one, otherwise 0.
EnvelopeStatus OpenEnvelope(const std::string& body, const SecretBytes& passPhrase,
                            SecretBytes& value, int& code);
