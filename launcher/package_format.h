#pragma once
// Layout of the archive appended to the launcher image. Portable: compiled into the
// launcher and into the host-side package builder.
#include <cstdint>

namespace ostrel {

constexpr uint32_t kEntryNameBytes = 260;

#pragma pack(push, 1)
// Heads every entry and also forms the trailer (count 0, index 1, size = offset of
// the first entry header). All integers little-endian.
struct UnPackFileHeader {
    uint32_t count;        // entries in the archive (trailer: 0)
    uint32_t index;        // position in the package, entries from 2 (trailer: 1)
    uint64_t size;         // data bytes after this header (trailer: first entry offset)
    uint64_t runningTotal; // this size plus all earlier entries' sizes
    char name[kEntryNameBytes];  // ANSI file name, NUL-terminated, zero-filled
};
#pragma pack(pop)

static_assert(sizeof(UnPackFileHeader) == 284, "entry header is 284 bytes");

} // namespace ostrel
