#pragma once
// In-memory launcher images and packages for the layout tests, including ones no
// correct builder would write.
#include <cstdint>
#include <string>
#include <vector>

#include "package_format.h"

namespace pack_test {

using Bytes = std::vector<uint8_t>;

// A minimal PE image of 1024 bytes (headers, one section) with the given optional
// header magic and security data-directory entry.
Bytes MakeFakePe(uint16_t magic = ostrel::kPe32Magic, uint32_t certOffset = 0, uint32_t certSize = 0);

// Builds a package byte by byte: image, entry headers and data, padding, trailer.
class CPackageBytes {
public:
    explicit CPackageBytes(Bytes image) : m_bytes(std::move(image)), m_imageSize(m_bytes.size()) {}
    // An entry as a correct builder writes it (index and running total follow from
    // the entries added before); its count stays 0 until SetCount or Finish.
    CPackageBytes& Entry(const std::string& name, const Bytes& data);
    // A raw header (any field values) followed by data.
    CPackageBytes& RawEntry(const ostrel::UnPackFileHeader& header, const Bytes& data);
    CPackageBytes& SetCount(uint32_t count);   // in every entry header so far
    CPackageBytes& Padding();                  // 0xFF up to the 16-byte rule
    CPackageBytes& Trailer(uint64_t firstEntry);
    CPackageBytes& Trailer() { return Trailer(m_imageSize); }
    // What a correct builder ends with: the count of all entries in every header,
    // padding and the trailer.
    CPackageBytes& Finish();
    CPackageBytes& Append(const Bytes& bytes);
    // Cuts the package to its first n bytes.
    CPackageBytes& Truncate(size_t n);
    const Bytes& Get() const { return m_bytes; }
    size_t ImageSize() const { return m_imageSize; }
private:
    Bytes m_bytes;
    size_t m_imageSize;
    std::vector<size_t> m_headerOffsets;
    uint64_t m_runningTotal = 0;
};

// Sets the security entry of the image in bytes (offset and size) in place.
void SetCertificateEntry(Bytes& bytes, uint32_t offset, uint32_t size);

Bytes Filled(size_t n, uint8_t seed = 1);

} // namespace pack_test
