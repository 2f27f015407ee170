/*
 * Serves reads from bytes in memory, refusing any range that runs past their end.
 */
#include "byte_source.h"

#include <cstring>

namespace ostrel_pack {

bool CMemorySource::ReadAt(uint64_t offset, void* buffer, size_t n) {
    if (offset > m_bytes.size() || n > m_bytes.size() - offset) return false;
    if (n > 0) std::memcpy(buffer, m_bytes.data() + offset, n);
    return true;
}

} // namespace ostrel_pack
