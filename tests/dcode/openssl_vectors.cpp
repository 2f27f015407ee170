/*
 * Loads the reference vectors from the text file named by DCODE_VECTORS. Each line holds a kind
 * word followed by up to three whitespace-separated fields. FromHex turns the hex fields into
 * bytes, and ToHex goes the other way. The lists are appended to, so loading twice into one object
 * duplicates their entries, while phrase and layerKey keep the last line of their kind.
 */
#include "openssl_vectors.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace dcode_test {

// Reads one byte per pair of digits, and a trailing odd digit is dropped: "abc" gives {0xab}, and
// "" gives nothing. A pair that starts with a non-hex character makes std::stoi throw
// std::invalid_argument.
Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Writes lowercase digits, high nibble first, so 0x3f gives "3f". A length of 0 gives "".
std::string ToHex(const unsigned char* data, size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

bool LoadOpensslVectors(OpensslVectors& vectors, std::string& error) {
    const char* path = std::getenv("DCODE_VECTORS");
    // An empty value is refused just as an unset one is.
    if (path == nullptr || *path == '\0') {
        error = "DCODE_VECTORS is not set: run through ctest, which makes the openssl vectors first";
        return false;
    }
    std::ifstream file(path);
    if (!file) {
        error = std::string("cannot read the openssl vectors ") + path;
        return false;
    }
    std::string line;
    // Blank lines and unknown kinds are skipped. Missing fields stay empty, and FromHex turns them
    // into empty bytes.
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string kind, a, b, c;
        fields >> kind >> a >> b >> c;
        if (kind == "phrase") vectors.phrase = FromHex(a);
        else if (kind == "layerkey") vectors.layerKey = FromHex(a);
        else if (kind == "aes") vectors.aes.push_back({.key = FromHex(a), .plain = FromHex(b), .cipher = FromHex(c)});
        else if (kind == "envelope") vectors.envelopes.push_back({.value = FromHex(a), .text = b});
        else if (kind == "unsalted") vectors.unsalted.push_back({.value = FromHex(a), .text = b});
        else if (kind == "nonbase64") vectors.nonBase64.push_back({.value = FromHex(a), .text = b});
    }
    // layerKey is not required here, so a file without a layerkey line still loads, with layerKey
    // left empty.
    if (vectors.phrase.empty() || vectors.aes.empty() || vectors.envelopes.empty() ||
        vectors.unsalted.empty() || vectors.nonBase64.empty()) {
        error = std::string("incomplete openssl vectors in ") + path;
        return false;
    }
    return true;
}

} // namespace dcode_test
