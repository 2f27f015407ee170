/*
 * Merges one key into another below a single root in the 32-bit view. MergeKeyLeaving opens the
 * source for reading and creates the destination, both directly on the root handle. It then copies
 * the source's own values, skipping the listed names. For each direct subkey it creates the
 * matching destination subkey and hands the rest of that tree to SHCopyKeyW.
 */
#include "registry_merge.h"

#include <shlwapi.h>

#include "handles.h"
#include "registry.h"
#include "registry_root.h"
#include "text.h"

namespace {

// Longest value and key names the registry allows, terminator included.
constexpr DWORD kValueNameChars = 16384;
constexpr DWORD kKeyNameChars = 256;

bool IsListed(const std::vector<std::wstring>& names, const std::wstring& strName) {
    for (const auto& name : names)
        if (zivo::SameTextNoCase(name, strName)) return true;
    return false;
}

// An enumeration error ends with FALSE at once; a value that cannot be read or written only marks
// the result FALSE, and the rest are still copied.
BOOL CopyValues(HKEY hSrc, HKEY hDest, const std::vector<std::wstring>& notCopied) {
    BOOL bResult = TRUE;
    std::wstring name(kValueNameChars, L'\0');
    for (DWORD i = 0;; ++i) {
        DWORD cchName = kValueNameChars;
        DWORD dwType = 0;
        DWORD cbData = 0;
        LONG lResult = ::RegEnumValueW(hSrc, i, name.data(), &cchName, nullptr, &dwType, nullptr, &cbData);
        if (lResult == ERROR_NO_MORE_ITEMS) break;
        if (lResult != ERROR_SUCCESS) return FALSE;
        const std::wstring strName = name.substr(0, cchName);
        // Listed names are skipped entirely, so the destination's own value of that name is
        // neither overwritten nor deleted.
        if (IsListed(notCopied, strName)) continue;
        std::vector<BYTE> data(cbData);
        lResult = ::RegQueryValueExW(hSrc, strName.c_str(), nullptr, &dwType, data.data(), &cbData);
        if (lResult != ERROR_SUCCESS ||
            ::RegSetValueExW(hDest, strName.c_str(), 0, dwType, data.data(), cbData) != ERROR_SUCCESS)
            bResult = FALSE;
    }
    return bResult;
}

// A failure for one subkey marks the result FALSE, but the remaining subkeys are still copied.
BOOL CopySubkeys(HKEY hSrc, HKEY hDest) {
    BOOL bResult = TRUE;
    wchar_t name[kKeyNameChars] = {};
    for (DWORD i = 0;; ++i) {
        DWORD cchName = kKeyNameChars;
        const LONG lResult = ::RegEnumKeyExW(hSrc, i, name, &cchName, nullptr, nullptr, nullptr, nullptr);
        if (lResult == ERROR_NO_MORE_ITEMS) break;
        if (lResult != ERROR_SUCCESS) return FALSE;
        zivo::CRegKey destSub;
        // RegCreateKeyExW opens a destination subkey that already exists, so it is reused rather
        // than replaced before SHCopyKeyW copies into it.
        if (::RegCreateKeyExW(hDest, name, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr,
                              destSub.Receive(), nullptr) != ERROR_SUCCESS ||
            ::SHCopyKeyW(hSrc, name, destSub.Get(), 0) != ERROR_SUCCESS)
            bResult = FALSE;
    }
    return bResult;
}

} // namespace

BOOL MergeKeyLeaving(HKEY hRoot, const std::wstring& strSrcPath, const std::wstring& strDestPath,
                     const std::vector<std::wstring>& notCopied) {
    // Empty paths and roots that CRegistry::IsPredefinedRoot refuses fail before anything is
    // opened.
    if (!CRegistry::IsPredefinedRoot(hRoot) || strSrcPath.empty() || strDestPath.empty()) return FALSE;
    // For HKEY_CURRENT_USER this switches to the logged-on user's hive for the rest of the call.
    CRootHandle root(hRoot);
    if (root.Get() == nullptr) return FALSE;
    zivo::CRegKey srcKey;
    if (::RegOpenKeyExW(root.Get(), strSrcPath.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, srcKey.Receive()) !=
        ERROR_SUCCESS)
        return FALSE;
    zivo::CRegKey destKey;
    if (::RegCreateKeyExW(root.Get(), strDestPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                          nullptr, destKey.Receive(), nullptr) != ERROR_SUCCESS)
        return FALSE;
    // Both steps run even when the first fails, so as much as possible is merged; TRUE only when
    // both succeed.
    const BOOL bValues = CopyValues(srcKey.Get(), destKey.Get(), notCopied);
    const BOOL bSubkeys = CopySubkeys(srcKey.Get(), destKey.Get());
    return bValues && bSubkeys;
}
