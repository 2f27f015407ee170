#pragma once
// What the package builder and reader need to know about the launcher's PE image.
#include <cstdint>
#include <string>

#include "byte_source.h"

namespace ostrel_pack {

struct PeImageInfo {
    uint16_t magic = 0;             // 0x10B PE32, 0x20B PE32+
    uint32_t peOffset = 0;
    uint32_t certOffset = 0;        // security data-directory entry: file offset
    uint32_t certSize = 0;          //   and size (C); both 0 when unsigned
    // End of the image proper: the furthest of the headers, the sections' raw data
    // and a COFF symbol table with its string table (unstripped MinGW builds carry
    // one behind the last section). Bytes beyond it were appended to the image.
    uint64_t imageEnd = 0;
    // Set when the headers or sections run past the end of the file (imageEnd then
    // holds where they end): a file cut short inside the launcher.
    bool pastEndOfFile = false;
};

// "PE32" / "PE32+".
const char* PeKindName(uint16_t magic);

// Reads the headers at the start of the source. False, with a reason, when it is
// not a PE image whose certificate entry the launcher can find: no MZ or PE
// signature, an unknown optional-header magic, fewer than five data-directory
// entries, or headers and sections that run past the end of the file.
bool ReadPeImage(IByteSource& source, PeImageInfo& info, std::string& error);

} // namespace ostrel_pack
