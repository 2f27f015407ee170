/*
 * Builds the working folder's parent path and random name from plain values and judges create
 * errors, so the placement rules can be checked without touching the disk. The parent is picked by
 * whether the system folder accepted a create, and the name is drawn from random bytes.
 */
#include "working_folder_place.h"

#include "temp_folder.h"

namespace ostrel {

std::wstring SystemTempFolder(std::wstring_view windowsFolder) {
    return windowsFolder.empty() ? std::wstring() : WithBackslash(windowsFolder) + L"SystemTemp\\";
}

std::wstring WorkingFolderParent(std::wstring_view windowsFolder, bool bSystemTempAccepts) {
    if (windowsFolder.empty()) return {};
    return bSystemTempAccepts ? SystemTempFolder(windowsFolder) : WithBackslash(windowsFolder) + L"Temp\\";
}

// Both codes count, since a folder create and a file create report a taken name differently.
bool IsNameTaken(DWORD dwCreateError) {
    return dwCreateError == ERROR_ALREADY_EXISTS || dwCreateError == ERROR_FILE_EXISTS;
}

// A taken name still shows that the folder let this process create in it.
bool AcceptsCreate(DWORD dwCreateError) { return dwCreateError == ERROR_SUCCESS || IsNameTaken(dwCreateError); }

// Each byte gives two digits, high nibble first: 0xA3 becomes "a3", so 16 bytes add 32 characters.
std::wstring WorkingFolderName(const uint8_t (&random)[kFolderNameRandomBytes]) {
    constexpr wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring strName = kWorkingFolderPrefix;
    for (const uint8_t b : random) {
        strName += kDigits[b >> 4];
        strName += kDigits[b & 0x0F];
    }
    return strName;
}

} // namespace ostrel
