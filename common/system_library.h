#pragma once
// Libraries that are not among the system's known libraries are never imported at
// load time: the loader would look for them beside the program first, and a
// package runs from a download folder. They are loaded when needed, from System32.
#include <windows.h>

#include "handles.h"
#include "system_folders.h"

// Search flags of LoadLibraryExW that headers for Windows 7 lack; Vista and 7 take
// them only once updated (see LoadSystemLibrary).
#ifndef LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100
#endif
#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

// Every later load by name searches System32 only (SetDefaultDllDirectories),
// also for the libraries that system libraries load on their own. False where the
// call is missing (unpatched Vista and 7).
bool LoadLibrariesFromSystemOnly();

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
