/*
 * Thin wrappers over Windows calls for the launcher's own strings, module path, path presence,
 * WOW64 state and OS age.
 */
#include "utility.h"

#include "module_info.h"
#include "wow64.h"

// Text longer than 511 characters is cut to fit the buffer with its terminator.
std::wstring CUtility::LoadText(UINT uId) {
    wchar_t szText[512] = {};
    ::LoadStringW(::GetModuleHandleW(nullptr), uId, szText, 512);
    return szText;
}

std::wstring CUtility::GetModulePath() {
    return ::GetModulePath();
}

// Any attributes count, so a folder exists too; a path whose attributes cannot be read counts as
// absent.
BOOL CUtility::IsPathExist(const std::wstring& strPath) {
    return ::GetFileAttributesW(strPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

BOOL CUtility::IsWow64() {
    return zivo::ProcessRunsUnderWow64() ? TRUE : FALSE;
}

BOOL CUtility::IsPreVista() {
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    // A failed query answers FALSE, as if the system were Vista or later.
    if (!::GetVersionExW(&version)) return FALSE;
    return version.dwMajorVersion < 6;
}
