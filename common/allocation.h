#pragma once
// Allocation that reports failure as null instead of throwing, for the places that
// log an allocation failure and carry on.
#include <memory>
#include <new>
#include <utility>

namespace zivo {

// A T made from args (value-initialised without them), owned; null when memory
// runs out.
template <typename T, typename... Args>
std::unique_ptr<T> NewOrNull(Args&&... args) {
    return std::unique_ptr<T>(new (std::nothrow) T(std::forward<Args>(args)...));
}

} // namespace zivo
