/*
 * Builds byte images for the package tests: a minimal PE image whose certificate directory entry
 * can be set, and package bytes assembled by chaining CPackageBytes calls. Entry and RawEntry
 * append an encoded header followed by its data and record where that header starts. Finish must
 * come last: it writes the final entry count into every recorded header, pads, and appends the
 * trailer. Append and Truncate let a test add stray bytes or cut a package short.
 */
#include "fake_package.h"

#include <cstring>

namespace pack_test {
namespace {

constexpr size_t kPeOffset = 64;
constexpr size_t kHeadersSize = 512;

// Writes value little-endian over width bytes starting at at. The caller must keep at + width
// within bytes.
void Put(Bytes& bytes, size_t at, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The optional header starts 24 bytes past the PE signature. Its data directory follows 96 bytes
// later in PE32, or 112 bytes later in PE32+.
size_t DataDirectoryOffset(uint16_t magic) {
    return kPeOffset + 24 + (magic == ostrel::kPe32PlusMagic ? 112 : 96);
}

// Reads the little-endian magic at the start of the optional header, so SetCertificateEntry can
// work on any image MakeFakePe built.
uint16_t MagicOf(const Bytes& bytes) {
    return static_cast<uint16_t>(bytes[kPeOffset + 24] | (bytes[kPeOffset + 25] << 8));
}

} // namespace

// The image is 1024 bytes: "MZ", the PE offset 64 stored at byte 60, then one .text section whose
// 512 raw bytes start at 512 and fill the rest of the image.
Bytes MakeFakePe(uint16_t magic, uint32_t certOffset, uint32_t certSize) {
    Bytes image(1024, 0);
    image[0] = 'M';
    image[1] = 'Z';
    Put(image, 60, kPeOffset, 4);
    std::memcpy(&image[kPeOffset], "PE\0\0", 4);
    bool plus = magic == ostrel::kPe32PlusMagic;
    uint16_t optionalSize = plus ? 240 : 224;
    Put(image, kPeOffset + 4, plus ? 0x8664 : 0x14C, 2);   // machine
    Put(image, kPeOffset + 6, 1, 2);                       // one section
    Put(image, kPeOffset + 20, optionalSize, 2);
    size_t optional = kPeOffset + 24;
    Put(image, optional, magic, 2);
    Put(image, optional + 60, kHeadersSize, 4);            // SizeOfHeaders
    Put(image, optional + (plus ? 108 : 92), 16, 4);       // NumberOfRvaAndSizes
    size_t section = optional + optionalSize;
    std::memcpy(&image[section], ".text", 5);
    Put(image, section + 16, 512, 4);                      // SizeOfRawData
    Put(image, section + 20, kHeadersSize, 4);             // PointerToRawData
    SetCertificateEntry(image, certOffset, certSize);
    return image;
}

void SetCertificateEntry(Bytes& bytes, uint32_t offset, uint32_t size) {
    // The certificate entry is data directory index 4, and each entry is 8 bytes: a 4-byte offset
    // followed by a 4-byte size.
    size_t entry = DataDirectoryOffset(MagicOf(bytes)) + 4 * 8;
    Put(bytes, entry, offset, 4);
    Put(bytes, entry + 4, size, 4);
}

CPackageBytes& CPackageBytes::Entry(const std::string& name, const Bytes& data) {
    // m_runningTotal adds up the data sizes of entries made through Entry, so each header carries
    // the total up to and including its own data.
    m_runningTotal += data.size();
    uint32_t position = static_cast<uint32_t>(m_headerOffsets.size());
    return RawEntry(ostrel::MakeEntryHeader(0, position + ostrel::kFirstEntryIndex, data.size(),
                                            m_runningTotal, name),
                    data);
}

CPackageBytes& CPackageBytes::RawEntry(const ostrel::UnPackFileHeader& header, const Bytes& data) {
    // The offset is recorded before the header goes in, so SetCount can later overwrite the first
    // 4 bytes of this header.
    m_headerOffsets.push_back(m_bytes.size());
    uint8_t raw[ostrel::kHeaderBytes];
    ostrel::EncodeHeader(header, raw);
    m_bytes.insert(m_bytes.end(), raw, raw + sizeof raw);
    return Append(data);
}

CPackageBytes& CPackageBytes::SetCount(uint32_t count) {
    // Only the headers recorded by Entry or RawEntry are patched, so appended raw bytes are left
    // alone.
    for (size_t at : m_headerOffsets) Put(m_bytes, at, count, 4);
    return *this;
}

CPackageBytes& CPackageBytes::Padding() {
    // The number of padding bytes depends only on the current length, so padding must come after
    // the last entry.
    m_bytes.resize(m_bytes.size() + ostrel::PaddingBefore(m_bytes.size()), ostrel::kPaddingByte);
    return *this;
}

CPackageBytes& CPackageBytes::Trailer(uint64_t firstEntry) {
    uint8_t raw[ostrel::kHeaderBytes];
    ostrel::EncodeHeader(ostrel::MakeTrailer(firstEntry, "Ostrel.exe"), raw);
    m_bytes.insert(m_bytes.end(), raw, raw + sizeof raw);
    return *this;
}

CPackageBytes& CPackageBytes::Finish() {
    // The count is patched before padding and the trailer are added, so only entry headers get the
    // count.
    return SetCount(static_cast<uint32_t>(m_headerOffsets.size())).Padding().Trailer();
}

CPackageBytes& CPackageBytes::Append(const Bytes& bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

CPackageBytes& CPackageBytes::Truncate(size_t n) {
    m_bytes.resize(n);
    return *this;
}

Bytes Filled(size_t n, uint8_t seed) {
    Bytes bytes(n);
    // Each byte is seed + 7·i modulo 256, a pattern that repeats every 256 bytes, so a test can
    // tell data placed at the wrong offset.
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

} // namespace pack_test
