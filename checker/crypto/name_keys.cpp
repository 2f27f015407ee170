/*
 * Builds the 16-byte AES keys from the last part of the streamer key's path.
 */
#include "crypto/name_keys.h"

#include <cstring>

#include "server_key.h"

std::wstring ServerKeyName() {
    const std::wstring path = kServerKeyPath;
    const std::size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::string AsciiBytes(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) out += c > 0 && c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

void KeyFromName(const std::string& nameBytes, unsigned rotate, unsigned char* key) {
    unsigned char name[kAes128KeyBytes] = {};
    std::memcpy(name, nameBytes.data(),
                nameBytes.size() < kAes128KeyBytes ? nameBytes.size() : kAes128KeyBytes);
    bool ended = false;
    for (std::size_t i = 0; i < kAes128KeyBytes; ++i) {
        // Example, rotate 5 and an 8-byte name: key bytes 0 to 2 are name bytes 5 to 7, then the
        // zero at name byte 8 ends it, leaving key bytes 3 to 15 zero.
        const unsigned char b = name[(i + rotate) % kAes128KeyBytes];
        ended = ended || b == 0;
        key[i] = ended ? 0 : b;
    }
}
