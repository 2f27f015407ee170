#pragma once
// Libraries that are not among the system's known libraries are never imported at
// load time: the loader would look for them beside the program first, and a
// package runs from a download folder. They are loaded when needed, from System32.
#include <windows.h>

#include "handles.h"

#include <string>

// The system folder (System32), without a trailing backslash; empty when it cannot
// be read whole.
std::wstring GetSystemFolder();

// The named library (a plain file name) from the system folder only; null when it
// cannot be loaded (the last error tells why).
HMODULE LoadSystemLibrary(const wchar_t* pszFileName);

// One function of a library loaded with LoadSystemLibrary, kept for the call.
template <typename Fn>
class TSystemFunction {
public:
    TSystemFunction(const wchar_t* pszLibrary, const char* pszFunction)
        : m_library(LoadSystemLibrary(pszLibrary)),
          m_pfn(m_library ? reinterpret_cast<Fn>(reinterpret_cast<void*>(
                                ::GetProcAddress(m_library.Get(), pszFunction)))
                          : nullptr) {}
    explicit operator bool() const { return m_pfn != nullptr; }
    Fn Get() const { return m_pfn; }

private:
    zivo::CLibrary m_library;
    Fn m_pfn;
};
