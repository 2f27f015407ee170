/*
 * Picks the temporary folder: the system's answer when it fits, otherwise the Windows folder's
 * Temp subfolder, always ending in a backslash.
 */
#include "temp_folder.h"

#include <windows.h>

#include "system_folders.h"

std::wstring WithBackslash(std::wstring_view folder) {
    std::wstring strFolder(folder);
    if (!strFolder.empty() && strFolder.back() != L'\\') strFolder += L'\\';
    return strFolder;
}

std::wstring ChooseTempFolder(std::wstring_view reported, std::wstring_view windowsFolder) {
    if (!reported.empty() && reported.size() <= kMaxTempFolderChars) return WithBackslash(reported);
    if (windowsFolder.empty()) return {};
    // For "C:\Windows" this gives "C:\Windows\Temp\".
    return WithBackslash(windowsFolder) + L"Temp\\";
}

std::wstring GetTempFolder() {
    wchar_t szTemp[kMaxTempFolderChars + 1] = {};
    const DWORD cch = ::GetTempPathW(kMaxTempFolderChars + 1, szTemp);
    // Too small a buffer gives the size it would need, and no path.
    const std::wstring_view reported =
        cch > 0 && cch <= kMaxTempFolderChars ? std::wstring_view(szTemp, cch) : std::wstring_view();
    // The Windows folder is queried only when no reported path is usable, for example when the
    // answer is 300 characters long.
    return ChooseTempFolder(reported, reported.empty() ? GetWindowsFolder() : std::wstring());
}
