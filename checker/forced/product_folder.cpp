/*
 * Builds the strings a forced removal needs in the product folder: a quoted program path with
 * optional arguments, an install location with its trailing backslashes removed, and a check that
 * a location starts at a drive or a server share, so it cannot resolve against the current drive
 * or folder.
 */
#include "forced/product_folder.h"

namespace {

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

} // namespace

std::wstring BuildProductCommandLine(const std::wstring& strInstallLocation,
                                     const std::wstring& strSubfolder, const std::wstring& strExe,
                                     const wchar_t* pszArgs) {
    std::wstring command =
        L"\"" + strInstallLocation + L"\\" + strSubfolder + L"\\" + strExe + L"\"";
    if (pszArgs != nullptr) command += L" " + std::wstring(pszArgs);
    return command;
}

std::wstring TrimTrailingBackslashes(const std::wstring& strPath) {
    // With nothing but backslashes, or an empty path, this is npos and the result is empty;
    // "C:\App\\" gives "C:\App".
    const size_t end = strPath.find_last_not_of(L'\\');
    return end == std::wstring::npos ? std::wstring() : strPath.substr(0, end + 1);
}

bool IsFullyQualifiedFolder(const std::wstring& strPath) {
    // "C:" alone is accepted, but "C:App" is refused because it is relative to that drive's
    // current folder.
    if (strPath.size() >= 2 && IsAsciiLetter(strPath[0]) && strPath[1] == L':')
        return strPath.size() == 2 || strPath[2] == L'\\';
    // "\\server\share": both names present.
    if (strPath.size() < 5 || strPath.compare(0, 2, L"\\\\") != 0) return false;
    // In "\\srv\sh" the separator is at 5: more than 2 means there is a server name, and a
    // following character other than a backslash means there is a share name.
    const size_t shareStart = strPath.find(L'\\', 2);
    return shareStart != std::wstring::npos && shareStart > 2 && shareStart + 1 < strPath.size() &&
           strPath[shareStart + 1] != L'\\';
}
