/*
 * Works out where a PE image ends and where its certificate table sits, reading only header fields
 * and byte ranges those fields bound. ReadPeImage checks the MZ and PE signatures and picks the
 * optional-header layout from the magic. It reads the headers and section table in one read and
 * takes data-directory entry 4. After cross-checking that entry's size with the shared reader, it
 * extends the end over the sections' raw data and any COFF string table.
 */
#include "pe_image.h"

#include <algorithm>
#include <vector>

#include "package_format.h"

namespace ostrel_pack {
namespace {

uint32_t Le32(const uint8_t* p) {
    // The top byte is widened before shifting by 24, so the result never passes through a signed
    // int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

constexpr uint32_t kFileHeaderEnd = 24;        // signature + COFF file header
constexpr uint32_t kSectionHeaderBytes = 40;
constexpr uint32_t kSymbolBytes = 18;

struct OptionalLayout {
    uint32_t numberOfRvaAndSizes;  // offsets into the optional header
    uint32_t dataDirectory;
};

// The PE32+ offsets are 16 bytes further into the optional header than the PE32 ones.
bool LayoutFor(uint16_t magic, OptionalLayout& layout) {
    if (magic == ostrel::kPe32Magic) { layout = {92, 96}; return true; }
    if (magic == ostrel::kPe32PlusMagic) { layout = {108, 112}; return true; }
    return false;
}

} // namespace

const char* PeKindName(uint16_t magic) {
    return magic == ostrel::kPe32PlusMagic ? "PE32+" : magic == ostrel::kPe32Magic ? "PE32" : "unknown";
}

bool ReadPeImage(IByteSource& source, PeImageInfo& info, std::string& error) {
    info = PeImageInfo{};
    uint8_t dos[ostrel::kDosHeaderBytes];
    if (!source.ReadAt(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') {
        error = "no MZ header";
        return false;
    }
    int32_t peOffset = ostrel::PeHeaderOffset(dos);
    // 26 bytes: the signature, the COFF file header and the two-byte optional-header magic that
    // follows it.
    uint8_t fileHeader[kFileHeaderEnd + 2];
    // A negative e_lfanew is rejected here too, as is one that points inside the DOS header.
    if (peOffset < static_cast<int32_t>(sizeof dos) ||
        !source.ReadAt(static_cast<uint32_t>(peOffset), fileHeader, sizeof fileHeader) ||
        Le32(fileHeader) != 0x00004550) {
        error = "no PE header";
        return false;
    }
    info.peOffset = static_cast<uint32_t>(peOffset);
    info.magic = Le16(fileHeader + kFileHeaderEnd);
    OptionalLayout layout{};
    if (!LayoutFor(info.magic, layout)) {
        error = "unknown optional header magic";
        return false;
    }
    uint16_t sections = Le16(fileHeader + 6);
    uint32_t symbolTable = Le32(fileHeader + 12);
    uint32_t symbols = Le32(fileHeader + 16);
    uint16_t optionalSize = Le16(fileHeader + 20);
    // Directory entries are 8 bytes each and the certificate entry is the fifth, so five must fit:
    // for PE32, 96 + 40 = 136.
    uint32_t directoryEnd = layout.dataDirectory + 5 * 8;
    if (optionalSize < directoryEnd) {
        error = "optional header too short for the certificate entry";
        return false;
    }
    // Headers and section table, in one read bounded by what the header fields allow.
    uint64_t tableStart = info.peOffset + kFileHeaderEnd + optionalSize;
    // Both counts are 16-bit, so the size stays bounded whatever the file says; PE32 with 224
    // optional bytes and 3 sections reads 368.
    std::vector<uint8_t> head(kFileHeaderEnd + optionalSize + static_cast<size_t>(sections) * kSectionHeaderBytes);
    if (!source.ReadAt(info.peOffset, head.data(), head.size())) {
        // Tells the caller how far the headers claim to reach, for reporting a truncated file.
        info.imageEnd = info.peOffset + uint64_t{head.size()};
        info.pastEndOfFile = true;
        error = "headers run past the end of the file";
        return false;
    }
    const uint8_t* optional = head.data() + kFileHeaderEnd;
    if (Le32(optional + layout.numberOfRvaAndSizes) < 5) {
        error = "fewer than five data-directory entries";
        return false;
    }
    info.certOffset = Le32(optional + layout.dataDirectory + 4 * 8);
    info.certSize = Le32(optional + layout.dataDirectory + 4 * 8 + 4);
    // The shared reader must agree with what is parsed here.
    if (info.certSize != ostrel::CertificateTableSize(head.data(), head.size())) {
        error = "inconsistent certificate entry";
        return false;
    }

    // Offset 60 is SizeOfHeaders in both layouts.
    uint64_t end = std::max<uint64_t>(tableStart + uint64_t{sections} * kSectionHeaderBytes,
                                      Le32(optional + 60));  // SizeOfHeaders
    for (uint16_t i = 0; i < sections; ++i) {
        const uint8_t* section = head.data() + (tableStart - info.peOffset) + i * kSectionHeaderBytes;
        uint32_t rawSize = Le32(section + 16);
        uint32_t rawPointer = Le32(section + 20);
        // Sections with no raw data hold no file bytes, so their pointer must not move the end.
        if (rawSize > 0) end = std::max<uint64_t>(end, uint64_t{rawPointer} + rawSize);
    }
    // The string table follows the symbol table, also when there are no symbols: a
    // stripped MinGW image keeps it for its long section names.
    if (symbolTable != 0) {
        uint64_t strings = symbolTable + uint64_t{symbols} * kSymbolBytes;
        uint8_t length[4];
        // An unreadable length leaves the string table out instead of failing. A length below 4
        // still counts its own field: symbols at 0x1000 with 2 entries give strings at 0x1024,
        // ending at least at 0x1028.
        if (source.ReadAt(strings, length, sizeof length))
            end = std::max<uint64_t>(end, strings + std::max<uint32_t>(4, Le32(length)));
    }
    if (end > source.Length()) {
        info.imageEnd = end;
        info.pastEndOfFile = true;
        error = "image runs past the end of the file";
        return false;
    }
    info.imageEnd = end;
    return true;
}

} // namespace ostrel_pack
