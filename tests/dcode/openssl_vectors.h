#pragma once
// Reference data made by the openssl command (make_vectors.py, run by ctest before
// the tests that need it); the file is named by the environment variable DCODE_VECTORS.
#include <string>
#include <vector>

namespace dcode_test {

using Bytes = std::vector<unsigned char>;

struct AesVector {
    Bytes key;
    Bytes plain;
    Bytes cipher;
};
struct EnvelopeVector {
    Bytes value;
    std::string text;
};

struct OpensslVectors {
    Bytes phrase;
    Bytes layerKey;
    std::vector<AesVector> aes;
    std::vector<EnvelopeVector> envelopes;
    std::vector<EnvelopeVector> unsalted;
    std::vector<EnvelopeVector> nonBase64;  // value: the enciphered bytes
};

// False (with the reason in error) when the variable is unset or the file unreadable.
bool LoadOpensslVectors(OpensslVectors& vectors, std::string& error);

Bytes FromHex(const std::string& hex);
std::string ToHex(const unsigned char* data, size_t length);

} // namespace dcode_test
