#pragma once
// Random-access reading of a package or launcher, so the layout checks run the same
// over a file and over bytes in memory (tests).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrel_pack {

class IByteSource {
public:
    virtual ~IByteSource() = default;
    virtual uint64_t Length() const = 0;
    // Exactly n bytes at offset; false when they are not all there or cannot be read.
    virtual bool ReadAt(uint64_t offset, void* buffer, size_t n) = 0;
};

class CMemorySource : public IByteSource {
public:
    explicit CMemorySource(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    uint64_t Length() const override { return m_bytes.size(); }
    bool ReadAt(uint64_t offset, void* buffer, size_t n) override;
private:
    std::vector<uint8_t> m_bytes;
};

} // namespace ostrel_pack
