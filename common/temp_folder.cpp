#include "temp_folder.h"

#include <windows.h>

std::wstring GetTempFolder() {
    wchar_t szTemp[MAX_PATH + 1] = {};
    const DWORD cch = ::GetTempPathW(MAX_PATH + 1, szTemp);
    if (cch > 0 && cch <= MAX_PATH) {
        std::wstring strTemp(szTemp, cch);
        if (strTemp.back() != L'\\') strTemp += L'\\';
        return strTemp;
    }
    wchar_t szWindows[MAX_PATH] = {};
    const UINT cchWindows = ::GetWindowsDirectoryW(szWindows, MAX_PATH);
    if (cchWindows == 0 || cchWindows >= MAX_PATH) return {};
    return std::wstring(szWindows, cchWindows) + L"\\Temp\\";
}
