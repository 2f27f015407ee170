#pragma once
// Allocation that reports failure as null instead of throwing, for the places that
// log an allocation failure and carry on.
#include <memory>
#include <new>

namespace zivo {

// A value-initialised T, owned; null when memory runs out.
template <typename T>
std::unique_ptr<T> NewOrNull() {
    return std::unique_ptr<T>(new (std::nothrow) T());
}

} // namespace zivo
