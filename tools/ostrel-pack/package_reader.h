#pragma once
// Reads a package the way the launcher does (trailer counted back from the end of
// the file or from the certificate table, then the entries from the offset the
// trailer gives) and checks every field the launcher relies on. Nothing is
// allocated or read by a size taken from the package.
#include <cstdint>
#include <string>
#include <vector>

#include "byte_source.h"
#include "package_format.h"
#include "pe_image.h"

namespace ostrel_pack {

struct EntryInfo {
    uint32_t position = 0;        // 1-based order in the archive
    uint32_t index = 0;           // the header's index field
    uint64_t headerOffset = 0;
    uint64_t dataOffset = 0;
    uint64_t size = 0;
    std::string name;             // bytes up to the first NUL (at most 260)
    ostrel::NameCheck nameCheck = ostrel::NameCheck::Ok;
    bool complete = false;        // all its data bytes lie in front of the trailer
    bool Writable() const { return complete && nameCheck == ostrel::NameCheck::Ok; }
};

enum class Severity { Warning, Error };

struct Finding {
    Severity severity;
    std::string text;
    std::string numbers;  // a second line with the figures behind text, each named; may be empty
};

// The text of every finding where the file cannot hold an offset or size it gives
// (its end is missing): what the user can do about it, the figures on the second line.
inline constexpr char kCutShortText[] = "the file is probably cut short; download or copy it again";

struct PackageInfo {
    uint64_t fileLength = 0;
    bool isPe = false;
    PeImageInfo image;
    bool hasTrailer = false;
    uint64_t trailerOffset = 0;
    ostrel::UnPackFileHeader trailer{};
    uint64_t firstEntryOffset = 0;  // 0: no archive
    uint32_t declaredCount = 0;     // count field of the first entry header
    std::vector<EntryInfo> entries; // as far as the walk got
    uint64_t archiveEnd = 0;        // end of the last complete entry
    std::vector<Finding> findings;

    bool Signed() const { return image.certSize > 0; }
    bool HasArchive() const { return firstEntryOffset != 0; }
    bool Sound() const;
};

PackageInfo ReadPackage(IByteSource& source);

// A name for messages: printable ASCII as is, everything else (and \ ") as \xNN.
std::string EscapeName(const std::string& name);

} // namespace ostrel_pack
