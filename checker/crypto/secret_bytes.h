#pragma once
// Buffers for deciphered values, pass phrases and keys: their memory is wiped
// before it goes back to the heap, also when a vector grows and moves.
#include <openssl/crypto.h>

#include <cstddef>
#include <memory>
#include <vector>

template <typename T>
struct TWipingAllocator {
    using value_type = T;
    TWipingAllocator() = default;
    template <typename U>
    TWipingAllocator(const TWipingAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept {
        OPENSSL_cleanse(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
};
template <typename T, typename U>
bool operator==(const TWipingAllocator<T>&, const TWipingAllocator<U>&) { return true; }
template <typename T, typename U>
bool operator!=(const TWipingAllocator<T>&, const TWipingAllocator<U>&) { return false; }

using SecretBytes = std::vector<unsigned char, TWipingAllocator<unsigned char>>;

// A fixed-size secret on the stack (a key, an IV), wiped when it goes out of scope.
template <std::size_t N>
struct TSecretBlock {
    unsigned char bytes[N] = {};
    TSecretBlock() = default;
    TSecretBlock(const TSecretBlock&) = delete;
    TSecretBlock& operator=(const TSecretBlock&) = delete;
    ~TSecretBlock() { OPENSSL_cleanse(bytes, N); }
    static constexpr std::size_t size() { return N; }
};
