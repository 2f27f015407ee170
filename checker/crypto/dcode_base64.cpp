/*
 * Decodes Base64 into secret bytes, skipping anything outside the alphabet. It also encodes bytes
 * as padded Base64 and checks whether bytes can pass as Base64 text.
 */
#include "crypto/dcode_base64.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives each alphabet character its six-bit value and -1 for anything else, which the decoder
// skips.
int SextetOf(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

} // namespace

SecretBytes DecodeBase64(const char* text, std::size_t length) {
    SecretBytes out;
    // The reservation allows three bytes for every four characters, plus room for a partial group.
    out.reserve(length / 4 * 3 + 3);
    unsigned long group = 0;
    int count = 0;
    for (std::size_t i = 0; i < length && text[i] != '\0'; ++i) {
        const int sextet = SextetOf(static_cast<unsigned char>(text[i]));
        if (sextet < 0) continue;
        group = (group << 6) | static_cast<unsigned long>(sextet);
        if (++count == 4) {
            out.push_back(static_cast<unsigned char>(group >> 16));
            out.push_back(static_cast<unsigned char>(group >> 8));
            out.push_back(static_cast<unsigned char>(group));
            group = 0;
            count = 0;
        }
    }
    // A trailing group of n characters carries n - 1 whole bytes.
    if (count == 3) {
        // Three characters hold 18 bits: the top 16 form two bytes and the low 2 are dropped. For
        // example, "TWE" gives group 79236 and bytes 77 and 97.
        out.push_back(static_cast<unsigned char>(group >> 10));
        out.push_back(static_cast<unsigned char>(group >> 2));
    } else if (count == 2) {
        // Two characters hold 12 bits, whose top 8 form one byte; a lone character gives nothing.
        out.push_back(static_cast<unsigned char>(group >> 4));
    }
    group = 0;
    return out;
}

std::string EncodeBase64(const unsigned char* data, std::size_t length) {
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    for (std::size_t i = 0; i < length; i += 3) {
        // A last group of one or two bytes puts "==" or "=" in place of the missing characters; 4
        // input bytes give 8 characters.
        const std::size_t n = length - i < 3 ? length - i : 3;
        unsigned long group = static_cast<unsigned long>(data[i]) << 16;
        if (n > 1) group |= static_cast<unsigned long>(data[i + 1]) << 8;
        if (n > 2) group |= data[i + 2];
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += n > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        out += n > 2 ? kAlphabet[group & 63] : '=';
    }
    return out;
}

bool IsBase64Text(const unsigned char* data, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = data[i];
        // Padding and blanks are accepted in any position, and an empty input counts as true.
        if (SextetOf(c) < 0 && c != '=' && c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}
