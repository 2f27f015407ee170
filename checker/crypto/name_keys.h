#pragma once
// The 16-byte AES keys made from the streamer key's name: the pass-phrase key (the
// name as it is) and the default key of the protection layer (rotated).
#include <string>

#include "crypto/aes128_ecb.h"

// "Vantelo Remote Server": the last part of the streamer key's path.
std::wstring ServerKeyName();

// The name narrowed byte for byte. It is plain ASCII, so this equals its UTF-8 form
// and its form in every ANSI code page; a character beyond ASCII becomes "?".
std::string AsciiBytes(const std::wstring& text);

// The first 16 bytes of nameBytes (zero-padded), rotated left by rotate positions
// (byte i of the key is byte (i + rotate) mod 16 of the name), then read as a
// zero-terminated string: every byte after a zero byte counts as zero.
void KeyFromName(const std::string& nameBytes, unsigned rotate, unsigned char* key);

inline constexpr unsigned kPassPhraseKeyRotation = 0;
inline constexpr unsigned kLayerKeyRotation = 5;
