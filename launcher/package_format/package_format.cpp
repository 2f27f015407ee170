/*
 * Writes and reads the archive headers byte by byte in little-endian order, whatever the host's
 * own layout. It also reads the few PE fields that tell where the program image, its symbols and
 * its signature end. The range checks return a message or nullptr, so a caller can report each
 * refusal in words. CheckEntryName refuses names that would be written under another name or
 * somewhere else, or opened as a device.
 */
#include "package_format.h"

#include <algorithm>

#include <cstring>

namespace ostrel {
namespace {

void PutLe(uint8_t* out, uint64_t value, int bytes) {
    // Byte i takes bits 8i to 8i+7: 0x0102 in 2 bytes is written as 02 01.
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLe(const uint8_t* in, int bytes) {
    uint64_t value = 0;
    // Built from the last byte down: bytes 02 01 read as 0x0102.
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
    return value;
}

// Only ASCII letters fold, so the locale plays no part.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsNoCase(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    // b must already be upper case; only a is folded.
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (UpperAscii(a[i]) != b[i]) return false;
    return true;
}

// Windows opens a device for these stems whatever extension follows, and
// ignores blanks in front of the dot.
bool IsDeviceName(const std::string& name) {
    // The stem ends at the first dot and loses trailing blanks: "CON .log" gives "CON".
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : kDevices)
        if (EqualsNoCase(stem, device)) return true;
    // COM or LPT followed by one digit, 0 to 9, counts: "com1.txt" is a device, "com10" is not.
    if (stem.size() == 4 && stem[3] >= '0' && stem[3] <= '9') {
        std::string prefix = stem.substr(0, 3);
        if (EqualsNoCase(prefix, "COM") || EqualsNoCase(prefix, "LPT")) return true;
    }
    return false;
}

} // namespace

void EncodeHeader(const UnPackFileHeader& header, uint8_t out[kHeaderBytes]) {
    // Fields at offsets 0, 4, 8, 16 and 24, with the name filling the rest.
    PutLe(out + 0, header.count, 4);
    PutLe(out + 4, header.index, 4);
    PutLe(out + 8, header.size, 8);
    PutLe(out + 16, header.runningTotal, 8);
    std::memcpy(out + 24, header.name, kEntryNameBytes);
}

UnPackFileHeader DecodeHeader(const uint8_t in[kHeaderBytes]) {
    UnPackFileHeader header{};
    header.count = static_cast<uint32_t>(GetLe(in + 0, 4));
    header.index = static_cast<uint32_t>(GetLe(in + 4, 4));
    header.size = GetLe(in + 8, 8);
    header.runningTotal = GetLe(in + 16, 8);
    std::memcpy(header.name, in + 24, kEntryNameBytes);
    return header;
}

UnPackFileHeader MakeEntryHeader(uint32_t count, uint32_t index, uint64_t size,
                                 uint64_t runningTotal, const std::string& name) {
    UnPackFileHeader header{};
    header.count = count;
    header.index = index;
    header.size = size;
    header.runningTotal = runningTotal;
    // At most 259 bytes are copied, so the value-initialised field keeps at least one NUL; a
    // longer name is cut.
    std::memcpy(header.name, name.data(), name.size() < kEntryNameBytes ? name.size() : kEntryNameBytes - 1);
    return header;
}

UnPackFileHeader MakeTrailer(uint64_t firstEntryOffset, const std::string& launcherName) {
    // The trailer's size and running total both hold the first entry's offset.
    return MakeEntryHeader(0, 1, firstEntryOffset, firstEntryOffset, launcherName);
}

uint32_t PaddingBefore(uint64_t archiveEnd) {
    uint64_t trailerEnd = archiveEnd + kHeaderBytes;
    // The outer modulo turns a full alignment into 0 when the trailer already ends aligned.
    return static_cast<uint32_t>((kTrailerAlignment - trailerEnd % kTrailerAlignment) % kTrailerAlignment);
}

int32_t PeHeaderOffset(const uint8_t dos[kDosHeaderBytes]) {
    // The PE header offset is read from byte 60 of the DOS header. A value above 0x7FFFFFFF turns
    // negative.
    return static_cast<int32_t>(static_cast<uint32_t>(GetLe(dos + 60, 4)));
}

uint32_t CertificateSizeOffset(uint16_t magic) {
    // Signature (4) + file header (20), then the data directories at 96 (PE32) or
    // 112 (PE32+) into the optional header; entry 4 is 32 bytes in, Size 4 more.
    if (magic == kPe32Magic) return 24 + 96 + 4 * 8 + 4;
    // For any other magic the result is 0, which CertificateTableSize reads as no table.
    if (magic == kPe32PlusMagic) return 24 + 112 + 4 * 8 + 4;
    return 0;
}

uint16_t OptionalHeaderMagic(const uint8_t* peHead, size_t n) {
    // The magic is 2 bytes at 24 from the signature, so 26 bytes are needed.
    return n < 26 ? 0 : static_cast<uint16_t>(GetLe(peHead + 24, 2));
}

uint32_t CertificateTableSize(const uint8_t* peHead, size_t n) {
    uint32_t at = CertificateSizeOffset(OptionalHeaderMagic(peHead, n));
    // A head too short for the size field gives 0, as an unknown magic does.
    if (at == 0 || n < at + 4) return 0;
    return static_cast<uint32_t>(GetLe(peHead + at, 4));
}

bool TrailerOffset(uint64_t fileLength, uint32_t certSize, uint64_t& offset) {
    // Widened before adding, so a large certSize cannot wrap. The trailer sits just in front of
    // the certificate table.
    uint64_t tail = static_cast<uint64_t>(certSize) + kHeaderBytes;
    if (fileLength < tail) return false;
    offset = fileLength - tail;
    return true;
}

uint16_t SectionCount(const uint8_t* peHead, size_t n) {
    return n < 8 ? 0 : static_cast<uint16_t>(GetLe(peHead + 6, 2));
}

uint16_t OptionalHeaderSize(const uint8_t* peHead, size_t n) {
    return n < 22 ? 0 : static_cast<uint16_t>(GetLe(peHead + 20, 2));
}

uint64_t SectionsEnd(const uint8_t* sections, size_t n, uint32_t count) {
    uint64_t end = 0;
    // Stops at count or at the last whole section header within n bytes.
    for (uint32_t i = 0; i < count && (i + 1) * size_t{kSectionHeaderBytes} <= n; ++i) {
        const uint8_t* section = sections + i * kSectionHeaderBytes;
        const uint64_t rawSize = GetLe(section + 16, 4);
        const uint64_t rawPointer = GetLe(section + 20, 4);
        // Sections without raw data are skipped; the result is the highest raw pointer plus raw
        // size.
        if (rawSize > 0 && rawPointer + rawSize > end) end = rawPointer + rawSize;
    }
    return end;
}

uint32_t SymbolTablePointer(const uint8_t* peHead, size_t n) {
    return n < 16 ? 0 : static_cast<uint32_t>(GetLe(peHead + 12, 4));
}

uint32_t SymbolCount(const uint8_t* peHead, size_t n) {
    return n < 20 ? 0 : static_cast<uint32_t>(GetLe(peHead + 16, 4));
}

uint64_t SymbolsEnd(uint32_t pointer, uint32_t count, uint32_t stringTableBytes) {
    // A zero pointer means no symbol table, so the symbols end nowhere.
    if (pointer == 0) return 0;
    // The string table's size counts its own 4 bytes; a table too short for them is
    // still those 4 bytes.
    return uint64_t{pointer} + uint64_t{count} * kSymbolBytes + std::max<uint32_t>(stringTableBytes, 4);
}

const char* CheckWithoutArchive(uint64_t fileLength, uint32_t certSize, uint64_t imageEnd) {
    // A signature is aligned to 8 bytes behind the image.
    constexpr uint64_t kSignatureAlignment = 8;
    // A certificate size beyond the file length gives 0.
    const uint64_t contentEnd = fileLength > certSize ? fileLength - certSize : 0;
    // Fewer than 8 bytes behind the image count as padding: with the image ending at 5000 and no
    // certificate, a 5006-byte file passes and a 5008-byte one is refused.
    if (contentEnd >= imageEnd + kSignatureAlignment)
        return "the file holds data behind the program but no archive trailer: it may be cut short";
    return nullptr;
}

const char* CheckFirstEntryOffset(uint64_t firstEntry, uint64_t imageEnd, uint64_t trailerOffset) {
    if (firstEntry < imageEnd) return "the archive would start inside the program image";
    if (firstEntry > trailerOffset) return "the archive would start behind the trailer";
    return nullptr;
}

const char* CheckEntryBounds(uint64_t at, uint64_t size, uint64_t archiveEnd) {
    // Subtracting from archiveEnd rather than adding to at keeps the sum from wrapping.
    if (at > archiveEnd || archiveEnd - at < kHeaderBytes) return "an entry header runs into the trailer";
    if (size > archiveEnd - at - kHeaderBytes) return "an entry's data run past the end of the archive";
    return nullptr;
}

NameCheck CheckEntryName(const std::string& name) {
    if (name.empty()) return NameCheck::Empty;
    // 260 bytes would leave no room for the field's NUL.
    if (name.size() >= kEntryNameBytes) return NameCheck::TooLong;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        // Checked first, so every later test sees printable ASCII only; strchr then never meets a
        // NUL.
        if (u < 0x20 || u > 0x7E) return NameCheck::NotPrintableAscii;
    }
    if (name == "." || name == "..") return NameCheck::DotName;
    for (char c : name) {
        if (c == '\\' || c == '/') return NameCheck::PathSeparator;
        if (c == ':') return NameCheck::DriveOrStream;
        if (std::strchr("<>\"|?*", c)) return NameCheck::ReservedChar;
    }
    // Windows drops trailing dots and blanks, so the file would get another name.
    if (name.back() == '.' || name.back() == ' ') return NameCheck::TrailingDotOrSpace;
    if (IsDeviceName(name)) return NameCheck::DeviceName;
    return NameCheck::Ok;
}

NameCheck CheckEntryNameField(const char field[kEntryNameBytes]) {
    // A field without NUL is refused before its text is read.
    if (std::memchr(field, 0, kEntryNameBytes) == nullptr) return NameCheck::NotTerminated;
    return CheckEntryName(EntryNameOf(field));
}

std::string EntryNameOf(const char field[kEntryNameBytes]) {
    const void* nul = std::memchr(field, 0, kEntryNameBytes);
    // Without a NUL the whole 260 bytes are taken.
    size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : kEntryNameBytes;
    return std::string(field, length);
}

std::string FoldedEntryName(const std::string& name) {
    std::string folded(name);
    // Names that differ only in ASCII case fold to the same text.
    for (char& c : folded) c = UpperAscii(c);
    return folded;
}

const char* DescribeNameCheck(NameCheck check) {
    switch (check) {
    case NameCheck::Ok: return "is a plain file name";
    case NameCheck::Empty: return "is empty";
    case NameCheck::NotTerminated: return "has no NUL within 260 bytes";
    case NameCheck::TooLong: return "is longer than 259 bytes";
    case NameCheck::NotPrintableAscii: return "has bytes outside printable ASCII";
    case NameCheck::PathSeparator: return "contains a path separator";
    case NameCheck::DotName: return "is \".\" or \"..\"";
    case NameCheck::DriveOrStream: return "contains ':' (drive or stream name)";
    case NameCheck::ReservedChar: return "contains a character Windows forbids in file names";
    case NameCheck::TrailingDotOrSpace: return "ends in a dot or blank";
    case NameCheck::DeviceName: return "is a Windows device name";
    }
    // Reached only for a value outside the enumeration.
    return "is not a valid name";
}

} // namespace ostrel
