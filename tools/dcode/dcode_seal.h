#pragma once
// Sealing a deployment value the way packages carry it: the Base64 text of the value
// in a salted AES-256-CBC envelope (the format `openssl enc -aes-256-cbc -md sha1
// -salt` writes), Base64 again, behind the override tag "@SO:".
#include <cstddef>
#include <string>

#include "crypto/secret_bytes.h"

namespace dcode {

// setup.ini reads values of at most this many characters.
inline constexpr std::size_t kMaxSetupIniChars = 255;
inline constexpr char kSealTag[] = "@SO:";

// The text for setup.ini; false with a one-line reason for an empty value, one
// holding a zero byte (the reader stops there) or one whose text would not fit.
bool SealValue(const SecretBytes& value, const SecretBytes& passPhrase, std::string& text,
               std::string& error);

// The characters SealValue gives for a value of that many bytes.
std::size_t SealedTextChars(std::size_t valueBytes);

} // namespace dcode
