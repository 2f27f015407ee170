/*
 * Opens, creates and deletes keys by path below a CRootHandle. In the user's hive it checks that
 * each handle names exactly the place asked for. OpenKeyAt and CreateKeyAt pass their handle
 * through Checked, which compares the key's RegistryKeyName with the root's name plus the path.
 * Checked closes a key that does not match and gives ERROR_CANT_RESOLVE_FILENAME. CreateKeyAt
 * first walks up the path to the deepest existing key that passes that check and creates only the
 * rest below it. DeleteKeyAt deletes through the handle OpenKeyAt returned, so the key checked is
 * the key removed.
 */
#include "registry_path.h"

#include <winternl.h>

#include "handles.h"
#include "text.h"

extern "C" NTSTATUS NTAPI NtDeleteKey(HANDLE KeyHandle);

namespace zivo {
namespace {

// A handle kept only when the key is the place asked for.
LONG Checked(const CRootHandle& root, const std::wstring& strPath, HKEY hKey, HKEY* phKey) {
    // Other roots skip the check and keep the handle as opened.
    if (root.IsUserHive() && !IsKeyAtPath(RegistryKeyName(hKey), root.Name(), strPath)) {
        ::RegCloseKey(hKey);
        return ERROR_CANT_RESOLVE_FILENAME;
    }
    *phKey = hKey;
    return ERROR_SUCCESS;
}

} // namespace

bool IsKeyAtPath(const std::wstring& strKeyName, const std::wstring& strRootName, const std::wstring& strPath) {
    if (strRootName.empty() || strKeyName.empty()) return false;
    // Example: root \REGISTRY\USER\<sid> and path Software\A expect
    // \REGISTRY\USER\<sid>\Software\A; an empty path expects the root itself.
    const std::wstring strExpected = strPath.empty() ? strRootName : strRootName + L"\\" + strPath;
    return SameTextNoCase(strKeyName, strExpected);
}

LONG OpenKeyAt(const CRootHandle& root, const std::wstring& strPath, REGSAM sam, HKEY* phKey) {
    *phKey = nullptr;
    HKEY hKey = nullptr;
    const LONG lResult = ::RegOpenKeyExW(root.Get(), strPath.c_str(), 0, sam, &hKey);
    if (lResult != ERROR_SUCCESS) return lResult;
    return Checked(root, strPath, hKey, phKey);
}

LONG CreateKeyAt(const CRootHandle& root, const std::wstring& strPath, REGSAM sam, HKEY* phKey) {
    *phKey = nullptr;
    HKEY hParent = root.Get();
    CRegKey parent;
    std::wstring strRest = strPath;
    if (root.IsUserHive()) {
        // The longest part of the path that exists must be the user's own; only what
        // is missing below it is created, relative to it.
        size_t cut = strPath.size();
        // Tries the full path, then each shorter prefix: for A\B\C it opens A\B\C, then A\B, then
        // A; the first that opens becomes the parent, and the rest, say C, is created below it.
        for (;;) {
            const std::wstring strHead = strPath.substr(0, cut);
            HKEY hHead = nullptr;
            // KEY_CREATE_SUB_KEY is added so keys can be created under the prefix; a prefix that
            // exists but fails the check ends the walk with ERROR_CANT_RESOLVE_FILENAME.
            const LONG lOpen = strHead.empty() ? ERROR_FILE_NOT_FOUND : OpenKeyAt(root, strHead, sam | KEY_CREATE_SUB_KEY, &hHead);
            if (lOpen == ERROR_SUCCESS) {
                parent.Reset(hHead);
                hParent = hHead;
                strRest = cut < strPath.size() ? strPath.substr(cut + 1) : std::wstring();
                break;
            }
            if (lOpen != ERROR_FILE_NOT_FOUND) return lOpen;
            // No part of the path exists, so the whole path is created from the root.
            if (strHead.empty()) break;
            const size_t slash = strHead.find_last_of(L'\\');
            cut = slash == std::wstring::npos ? 0 : slash;
        }
        // The full path already exists and was checked, so its handle is returned as is.
        if (strRest.empty()) {
            *phKey = parent.Release();
            return ERROR_SUCCESS;
        }
    }
    HKEY hKey = nullptr;
    const LONG lResult =
        ::RegCreateKeyExW(hParent, strRest.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, &hKey, nullptr);
    if (lResult != ERROR_SUCCESS) return lResult;
    // The new key is checked against the full path too.
    return Checked(root, strPath, hKey, phKey);
}

LONG DeleteKeyAt(const CRootHandle& root, const std::wstring& strPath, REGSAM view) {
    CRegKey key;
    const LONG lOpen = OpenKeyAt(root, strPath, DELETE | KEY_QUERY_VALUE | view, key.Receive());
    if (lOpen == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (lOpen != ERROR_SUCCESS) return lOpen;
    const NTSTATUS status = ::NtDeleteKey(key.Get());
    // NT statuses are negative on failure and are turned into Win32 error codes for callers.
    return status >= 0 ? ERROR_SUCCESS : static_cast<LONG>(::RtlNtStatusToDosError(status));
}

} // namespace zivo
