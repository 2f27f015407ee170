#pragma once
// FNV-1a over bytes: the probe and the tests tell extracted files apart by it.
#include <cstddef>
#include <cstdint>

namespace launcher_test {

constexpr uint64_t kFnvStart = 14695981039346656037ULL;

inline uint64_t Fnv1a(uint64_t hash, const unsigned char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ULL;
    return hash;
}

} // namespace launcher_test
