/*
 * A move-only wrapper whose Traits say which value means nothing held, how to tell a held value,
 * and how to close it; the four aliases bind it to kernel handles, find handles, loaded libraries
 * and registry keys. Moving hands the value over and leaves the source holding Traits::Invalid, so
 * only the receiving object closes it.
 */
#pragma once
// Scope owners for the system handles the programs use, so that every exit path
// releases what it opened.
#include <windows.h>
#include <utility>

namespace zivo {

template <typename T, typename Traits>
class TUniqueHandle {
public:
    TUniqueHandle() = default;
    explicit TUniqueHandle(T h) : m_h(h) {}
    ~TUniqueHandle() { Reset(); }
    TUniqueHandle(const TUniqueHandle&) = delete;
    TUniqueHandle& operator=(const TUniqueHandle&) = delete;
    TUniqueHandle(TUniqueHandle&& o) noexcept : m_h(std::exchange(o.m_h, Traits::Invalid())) {}
    TUniqueHandle& operator=(TUniqueHandle&& o) noexcept {
        // The self-move guard keeps Reset from closing the handle that is about to be taken back.
        if (this != &o) { Reset(); m_h = std::exchange(o.m_h, Traits::Invalid()); }
        return *this;
    }

    T Get() const { return m_h; }
    bool IsValid() const { return Traits::IsValid(m_h); }
    explicit operator bool() const { return IsValid(); }
    // For out-parameters of system calls; releases whatever was held before.
    T* Receive() { Reset(); return &m_h; }
    // Ownership passes to the caller, who must close the value; nothing is closed here.
    T Release() { return std::exchange(m_h, Traits::Invalid()); }
    void Reset(T h = Traits::Invalid()) {
        if (Traits::IsValid(m_h)) Traits::Close(m_h);
        m_h = h;
    }

private:
    T m_h = Traits::Invalid();
};

struct KernelHandleTraits {
    static HANDLE Invalid() { return nullptr; }
    // Both null and INVALID_HANDLE_VALUE count as nothing, since Windows calls fail with either
    // (OpenProcess with null, CreateFileW with INVALID_HANDLE_VALUE).
    static bool IsValid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { ::CloseHandle(h); }
};
struct FindHandleTraits {
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { ::FindClose(h); }
};
struct LibraryTraits {
    static HMODULE Invalid() { return nullptr; }
    static bool IsValid(HMODULE h) { return h != nullptr; }
    static void Close(HMODULE h) { ::FreeLibrary(h); }
};
struct RegKeyTraits {
    static HKEY Invalid() { return nullptr; }
    static bool IsValid(HKEY h) { return h != nullptr; }
    static void Close(HKEY h) { ::RegCloseKey(h); }
};

using CHandle = TUniqueHandle<HANDLE, KernelHandleTraits>;
using CFindHandle = TUniqueHandle<HANDLE, FindHandleTraits>;
using CLibrary = TUniqueHandle<HMODULE, LibraryTraits>;
using CRegKey = TUniqueHandle<HKEY, RegKeyTraits>;

} // namespace zivo
