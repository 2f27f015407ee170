#include "utility.h"

#include "module_info.h"
#include "wow64_query.h"

namespace ostrel {

BOOL AskWow64(IsWow64ProcessFn pfnIsWow64Process, HANDLE hProcess) {
    if (pfnIsWow64Process == nullptr) return FALSE;
    BOOL bWow64 = FALSE;
    if (!pfnIsWow64Process(hProcess, &bWow64)) return FALSE;
    return bWow64 ? TRUE : FALSE;
}

} // namespace ostrel

std::wstring CUtility::LoadText(UINT uId) {
    wchar_t szText[512] = {};
    ::LoadStringW(::GetModuleHandleW(nullptr), uId, szText, 512);
    return szText;
}

std::wstring CUtility::GetModulePath() {
    return ::GetModulePath();
}

BOOL CUtility::IsPathExist(const std::wstring& strPath) {
    return ::GetFileAttributesW(strPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

BOOL CUtility::IsWow64() {
    // Looked up at the time of the call: older systems lack the function.
    const HMODULE hKernel = ::GetModuleHandleW(L"kernel32");
    const auto pfn = hKernel == nullptr
                         ? nullptr
                         : reinterpret_cast<ostrel::IsWow64ProcessFn>(
                               reinterpret_cast<void*>(::GetProcAddress(hKernel, "IsWow64Process")));
    return ostrel::AskWow64(pfn, ::GetCurrentProcess());
}

BOOL CUtility::IsPreVista() {
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    if (!::GetVersionExW(&version)) return FALSE;
    return version.dwMajorVersion < 6;
}
