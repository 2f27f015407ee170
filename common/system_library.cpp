#include "system_library.h"

#include <string>

bool LoadLibrariesFromSystemOnly() {
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    const HMODULE hKernel = ::GetModuleHandleW(L"kernel32.dll");
    const auto pfn = hKernel == nullptr ? nullptr
                                        : reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void*>(
                                              ::GetProcAddress(hKernel, "SetDefaultDllDirectories")));
    return pfn != nullptr && pfn(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

HMODULE LoadSystemLibrary(const wchar_t* pszFileName) {
    HMODULE hModule = ::LoadLibraryExW(pszFileName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Vista and 7 without the update that added the flag refuse it as a parameter:
    // there the full path of the system folder names the file.
    if (hModule != nullptr || ::GetLastError() != ERROR_INVALID_PARAMETER) return hModule;
    const std::wstring strSystem = GetSystemFolder();
    if (strSystem.empty()) return nullptr;
    const std::wstring strPath = strSystem + L"\\" + pszFileName;
    return ::LoadLibraryExW(strPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
