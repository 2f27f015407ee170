#pragma once
// Standard Base64 (A-Z, a-z, 0-9, "+", "/"). The decoder reads package texts the
// lenient way they are written: every character outside the alphabet ("=" padding,
// blanks, line breaks, a stray "@") is skipped.
#include <cstddef>
#include <string>

#include "crypto/secret_bytes.h"

// Decodes up to the first zero character or the end. Every four alphabet characters
// give three bytes; a last group of three, two or one gives two, one or none. An
// empty result means the text held nothing to decode.
SecretBytes DecodeBase64(const char* text, std::size_t length);
inline SecretBytes DecodeBase64(const std::string& text) {
    return DecodeBase64(text.data(), text.size());
}

// Padded with "=", no line breaks.
std::string EncodeBase64(const unsigned char* data, std::size_t length);

// True when every byte is an alphabet character, "=", a blank, a tab or a line break.
bool IsBase64Text(const unsigned char* data, std::size_t length);
