/*
 * Copies a key tree in the 32-bit view between two roots, measuring it first when the source is
 * the user's hive. CopyKeyTree wraps each HKEY in a CRootHandle, runs Measure against
 * kUserHiveCopyBounds for a user-hive source, and runs Copy only when that gives Copied. Both walk
 * the tree depth-first and open every key through OpenKeyAt or CreateKeyAt, so a key that is not
 * at its place turns into Link. Each closes a key before descending into its subkeys. The counts
 * Measure gathers stay in the returned outcome, so a caller can report how far it got.
 */
#include "registry_copy.h"

#include <algorithm>

#include "handles.h"
#include "registry_path.h"
#include "registry_root.h"
#include "text.h"

namespace zivo {
namespace {

// Longest value and key names the registry allows, terminator included.
constexpr DWORD kValueNameChars = 16384;
constexpr DWORD kKeyNameChars = 256;
// Every key in both Measure and Copy is reached in this view.
constexpr REGSAM kView = KEY_WOW64_32KEY;

// Each path is built from the start path, so every open goes through the root's path check again.
std::wstring Below(const std::wstring& strPath, const std::wstring& strName) { return strPath + L"\\" + strName; }

// The names of a key's subkeys; false when they cannot all be read.
bool SubkeyNames(HKEY hKey, std::vector<std::wstring>& names) {
    wchar_t name[kKeyNameChars] = {};
    for (DWORD i = 0;; ++i) {
        DWORD cchName = kKeyNameChars;
        // cchName is reset each round because the call overwrites it with the name's length, which
        // emplace_back then uses in place of the terminator.
        const LONG lResult = ::RegEnumKeyExW(hKey, i, name, &cchName, nullptr, nullptr, nullptr, nullptr);
        if (lResult == ERROR_NO_MORE_ITEMS) return true;
        if (lResult != ERROR_SUCCESS) return false;
        names.emplace_back(name, cchName);
    }
}

// OpenKeyAt gives ERROR_CANT_RESOLVE_FILENAME for a key that is not at its place, so that becomes
// Link; a missing key is NotFound, anything else Failed.
RegCopyResult ResultOfOpen(LONG lOpen) {
    if (lOpen == ERROR_CANT_RESOLVE_FILENAME) return RegCopyResult::Link;
    return lOpen == ERROR_FILE_NOT_FOUND ? RegCopyResult::NotFound : RegCopyResult::Failed;
}

// Counts the tree below strPath into seen, stopping as soon as it leaves the bounds
// or meets a key that is not at its place; Copied when the whole tree may be.
RegCopyResult Measure(const CRootHandle& root, const std::wstring& strPath, DWORD dwDepth,
                      const RegCopyBounds& bounds, RegCopyOutcome& seen) {
    CRegKey key;
    const LONG lOpen = OpenKeyAt(root, strPath, KEY_READ | kView, key.Receive());
    if (lOpen != ERROR_SUCCESS) return ResultOfOpen(lOpen);
    DWORD dwSubkeys = 0, dwValues = 0;
    if (::RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &dwSubkeys, nullptr, nullptr, &dwValues, nullptr,
                           nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return RegCopyResult::Failed;
    seen.dwKeys += 1;
    seen.dwValues += dwValues;
    seen.dwDepth = std::max(seen.dwDepth, dwDepth);
    // Keys are checked ahead: the subkeys about to be visited are added to the count so far, so
    // with 256 allowed, a key counted as the 200th that holds 60 subkeys stops here before any of
    // them is opened.
    if (!WithinBounds(seen, bounds) || seen.dwKeys + dwSubkeys > bounds.dwMaxKeys) return RegCopyResult::TooLarge;
    // The values' sizes, without their data.
    std::wstring name(kValueNameChars, L'\0');
    // Only sizes are asked for (no data buffer), so cbData gets each value's size; the total is
    // checked after every value, so one large value stops the walk at once.
    for (DWORD i = 0; i < dwValues; ++i) {
        DWORD cchName = kValueNameChars, cbData = 0;
        if (::RegEnumValueW(key.Get(), i, name.data(), &cchName, nullptr, nullptr, nullptr, &cbData) != ERROR_SUCCESS)
            break;
        seen.cbData += cbData;
        if (!WithinBounds(seen, bounds)) return RegCopyResult::TooLarge;
    }
    std::vector<std::wstring> names;
    if (!SubkeyNames(key.Get(), names)) return RegCopyResult::Failed;
    // Closed before recursing, so no handle stays open while its subtree is walked.
    key.Reset();
    for (const auto& name : names) {
        const RegCopyResult result = Measure(root, Below(strPath, name), dwDepth + 1, bounds, seen);
        // A subkey that vanished between listing and opening counts as Failed, since NotFound is
        // kept for a missing start key; Link and TooLarge pass through unchanged.
        if (result != RegCopyResult::Copied) return result == RegCopyResult::NotFound ? RegCopyResult::Failed : result;
    }
    return RegCopyResult::Copied;
}

// Case-insensitive, as registry value names are.
bool IsListed(const std::vector<std::wstring>& names, const std::wstring& strName) {
    for (const auto& name : names)
        if (SameTextNoCase(name, strName)) return true;
    return false;
}

// An enumeration error ends with false at once; a value that cannot be read or written only marks
// the result false, and the remaining values are still copied.
bool CopyValues(HKEY hSrc, HKEY hDest, const std::vector<std::wstring>& notCopied) {
    bool bResult = true;
    std::wstring name(kValueNameChars, L'\0');
    for (DWORD i = 0;; ++i) {
        DWORD cchName = kValueNameChars;
        DWORD dwType = 0;
        DWORD cbData = 0;
        LONG lResult = ::RegEnumValueW(hSrc, i, name.data(), &cchName, nullptr, &dwType, nullptr, &cbData);
        if (lResult == ERROR_NO_MORE_ITEMS) break;
        if (lResult != ERROR_SUCCESS) return false;
        const std::wstring strName = name.substr(0, cchName);
        if (IsListed(notCopied, strName)) continue;
        // Sized from the enumeration, then read by name; the read sets cbData to what it returned,
        // and that is what gets written.
        std::vector<BYTE> data(cbData);
        lResult = ::RegQueryValueExW(hSrc, strName.c_str(), nullptr, &dwType, data.data(), &cbData);
        if (lResult != ERROR_SUCCESS ||
            ::RegSetValueExW(hDest, strName.c_str(), 0, dwType, data.data(), cbData) != ERROR_SUCCESS)
            bResult = false;
    }
    return bResult;
}

// notCopied applies only to the start key: the recursive calls pass an empty list.
RegCopyResult Copy(const CRootHandle& dest, const CRootHandle& src, const std::wstring& strSrcPath,
                   const std::wstring& strDestPath, const std::vector<std::wstring>& notCopied) {
    CRegKey srcKey, destKey;
    LONG lOpen = OpenKeyAt(src, strSrcPath, KEY_READ | kView, srcKey.Receive());
    if (lOpen != ERROR_SUCCESS) return ResultOfOpen(lOpen);
    lOpen = CreateKeyAt(dest, strDestPath, KEY_ALL_ACCESS | kView, destKey.Receive());
    // The destination is checked as well; a link there stops the copy as Link.
    if (lOpen != ERROR_SUCCESS) return lOpen == ERROR_CANT_RESOLVE_FILENAME ? RegCopyResult::Link : RegCopyResult::Failed;
    // A failure among the values is remembered, but the subkeys are still copied.
    bool bCopied = CopyValues(srcKey.Get(), destKey.Get(), notCopied);
    std::vector<std::wstring> names;
    if (!SubkeyNames(srcKey.Get(), names)) return RegCopyResult::Failed;
    srcKey.Reset();
    destKey.Reset();
    for (const auto& name : names) {
        const RegCopyResult result = Copy(dest, src, Below(strSrcPath, name), Below(strDestPath, name), {});
        // Link aborts the whole copy at once; any other failure lets the remaining siblings be
        // copied but makes the result Failed.
        if (result == RegCopyResult::Link) return result;
        if (result != RegCopyResult::Copied) bCopied = false;
    }
    return bCopied ? RegCopyResult::Copied : RegCopyResult::Failed;
}

} // namespace

// The limits are inclusive: a tree of exactly 256 keys or exactly 4 << 20 bytes of data passes.
bool WithinBounds(const RegCopyOutcome& seen, const RegCopyBounds& bounds) {
    return seen.dwDepth <= bounds.dwMaxDepth && seen.dwKeys <= bounds.dwMaxKeys && seen.dwValues <= bounds.dwMaxValues &&
           seen.cbData <= bounds.cbMaxData;
}

RegCopyOutcome CopyKeyTree(HKEY hDestRoot, HKEY hSrcRoot, const std::wstring& strSrcPath,
                           const std::wstring& strDestPath, const std::vector<std::wstring>& notCopied) {
    RegCopyOutcome outcome;
    // Empty paths and roots that give no handle return the default outcome, Failed with zero
    // counts.
    if (strSrcPath.empty() || strDestPath.empty()) return outcome;
    const CRootHandle src(hSrcRoot);
    const CRootHandle dest(hDestRoot);
    if (src.Get() == nullptr || dest.Get() == nullptr) return outcome;
    // Only a source in the user's hive is measured; for other roots the counts stay zero.
    if (src.IsUserHive()) {
        outcome.result = Measure(src, strSrcPath, 0, kUserHiveCopyBounds, outcome);
        if (outcome.result != RegCopyResult::Copied) return outcome;
    }
    // Copy opens the source again key by key; Measure's result matters only as permission to
    // start.
    outcome.result = Copy(dest, src, strSrcPath, strDestPath, notCopied);
    return outcome;
}

} // namespace zivo
