/*
 * Reads the registry's Software trees and chosen folder trees into sorted lists of text lines, one
 * per key, value, file or folder. Two such lists taken before and after a run compare through
 * Differences, which relies on both being sorted. ReadTree and ReadFolder recurse depth-first and
 * only append to a shared output vector. The public readers sort once at the end, so the walk
 * order never matters.
 */
#include "machine_snapshot.h"

#include <algorithm>
#include <cwchar>

namespace checker_test {

namespace {

// Two lowercase digits per byte, high half first: byte 0x3A gives "3a", and a count of 0 gives an
// empty string.
std::wstring Hex(const BYTE* bytes, DWORD count) {
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring text;
    text.reserve(count * 2);
    for (DWORD i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Keys Wine itself rewrites while other programs of the prefix start (fonts and
// code pages for a test's locale, network cards): no program of ours writes there.
bool IsWineMaintained(const std::wstring& path) {
    // Matching is whole-path and case-insensitive, but ReadTree stops before recursing, so each
    // listed key's whole subtree is left out.
    static const wchar_t* const kKeys[] = {
        L"Software\\Wine",
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Fonts",
        L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
        L"Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes",
        L"Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards",
    };
    std::wstring plain = path;
    const std::wstring wow = L"Software\\Wow6432Node\\";
    // In the 64-bit view Wow6432Node is walked as an ordinary subkey. Its prefix is folded away so
    // that "Software\Wow6432Node\Wine" is skipped like "Software\Wine".
    if (_wcsnicmp(plain.c_str(), wow.c_str(), wow.size()) == 0) plain = L"Software\\" + plain.substr(wow.size());
    for (const wchar_t* key : kKeys)
        if (_wcsicmp(plain.c_str(), key) == 0) return true;
    return false;
}

// label marks the hive and view in every line, so the same path read through two views gives
// distinct lines.
void ReadTree(HKEY root, const std::wstring& label, const std::wstring& path, REGSAM view,
              std::vector<std::wstring>& out) {
    if (IsWineMaintained(path)) return;
    HKEY key = nullptr;
    // Keys that cannot be opened are left out silently, together with their subtrees.
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return;
    const std::wstring where = label + L"\\" + path;
    // The key's own line makes an added or removed empty key show up in a diff.
    out.push_back(where);
    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxData = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values, &maxValueName,
                     &maxData, nullptr, nullptr);
    // The queried maximum name length leaves out the terminating null, so the buffers get spare
    // room.
    std::vector<wchar_t> name(maxValueName + 2);
    std::vector<BYTE> data(maxData + 2);
    for (DWORD i = 0; i < values; ++i) {
        // cchName counts characters and cbData bytes; both are reset each pass because the call
        // overwrites them.
        DWORD cchName = static_cast<DWORD>(name.size()), cbData = static_cast<DWORD>(data.size()), type = 0;
        if (RegEnumValueW(key, i, name.data(), &cchName, nullptr, &type, data.data(), &cbData) != ERROR_SUCCESS)
            continue;
        // Line format is key|name|type|hex data. For example, a REG_DWORD holding 1 gives
        // "...|4|01000000".
        out.push_back(where + L"|" + std::wstring(name.data(), cchName) + L"|" + std::to_wstring(type) + L"|" +
                      Hex(data.data(), cbData));
    }
    // Subkey names are collected and the key is closed before descending, so only one key handle
    // is open at a time.
    std::vector<std::wstring> children;
    std::vector<wchar_t> child(maxSubKey + 2);
    for (DWORD i = 0; i < subKeys; ++i) {
        DWORD cch = static_cast<DWORD>(child.size());
        if (RegEnumKeyExW(key, i, child.data(), &cch, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
            children.emplace_back(child.data(), cch);
    }
    RegCloseKey(key);
    for (const std::wstring& sub : children) ReadTree(root, label, path + L"\\" + sub, view, out);
}

// skipped holds exact, case-sensitive names, matched at every depth of the walk.
void ReadFolder(const std::wstring& folder, const std::set<std::wstring>& skipped, std::vector<std::wstring>& out) {
    WIN32_FIND_DATAW data = {};
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    std::vector<std::wstring> folders;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L".." || skipped.count(name)) continue;
        const std::wstring path = folder + L"\\" + name;
        // The file size is assembled from its high and low 32-bit halves; the last write time is
        // the FILETIME as one 64-bit count.
        const ULONGLONG size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        const ULONGLONG written =
            (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
        // Folders get a line too, so a folder's changed write time or a new empty folder shows up.
        out.push_back(path + L"|" + std::to_wstring(data.dwFileAttributes) + L"|" + std::to_wstring(size) + L"|" +
                      std::to_wstring(written));
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) folders.push_back(path);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    for (const std::wstring& sub : folders) ReadFolder(sub, skipped, out);
}

} // namespace

// Four walks cover the machine and user hives, each through the 64-bit and the 32-bit view.
std::vector<std::wstring> ReadSoftwareRegistry() {
    std::vector<std::wstring> out;
    ReadTree(HKEY_LOCAL_MACHINE, L"HKLM64", L"Software", KEY_WOW64_64KEY, out);
    ReadTree(HKEY_LOCAL_MACHINE, L"HKLM32", L"Software", KEY_WOW64_32KEY, out);
    ReadTree(HKEY_CURRENT_USER, L"HKCU64", L"Software", KEY_WOW64_64KEY, out);
    ReadTree(HKEY_CURRENT_USER, L"HKCU32", L"Software", KEY_WOW64_32KEY, out);
    // Sorting is required by std::set_difference in Differences.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::wstring> ReadFileTrees(const std::vector<std::wstring>& roots,
                                        const std::set<std::wstring>& skippedNames) {
    std::vector<std::wstring> out;
    for (const std::wstring& root : roots) ReadFolder(root, skippedNames, out);
    std::sort(out.begin(), out.end());
    return out;
}

// Both inputs must be sorted. With a={x,y} and b={y,z} the result is {"-x", "+z"}: all removals
// first, then all additions.
std::vector<std::wstring> Differences(const std::vector<std::wstring>& a, const std::vector<std::wstring>& b) {
    std::vector<std::wstring> onlyA, onlyB, out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(onlyA));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(onlyB));
    for (const auto& line : onlyA) out.push_back(L"-" + line);
    for (const auto& line : onlyB) out.push_back(L"+" + line);
    return out;
}

} // namespace checker_test
