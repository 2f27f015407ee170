/*
 * Reads the running executable's path and the version from its version resource. GetModuleVersion
 * gets the path from GetModulePath and resolves three version.dll exports at run time. It then
 * sizes and reads the resource, takes the fixed-info block, and returns the chosen pair of version
 * words as numbers and, on request, as text.
 */
#include "module_info.h"

#include <cwchar>
#include <vector>

#include "system_library.h"

namespace {
// An executable path of MAX_PATH characters or more reads as empty.
constexpr DWORD kPathChars = MAX_PATH;
}

std::wstring GetModulePath() {
    wchar_t szPath[kPathChars] = {};
    const DWORD cch = ::GetModuleFileNameW(nullptr, szPath, kPathChars);
    // A path cut at the buffer's end would name some other file.
    if (cch == 0 || cch >= kPathChars) return {};
    return std::wstring(szPath, cch);
}

void CutLastPathPart(std::wstring& strPath) {
    const size_t pos = strPath.rfind(L'\\');
    if (pos != std::wstring::npos) strPath.resize(pos);
}

BOOL GetModuleVersion(DWORD* pdwLow, DWORD* pdwHigh, std::wstring* pstrText, int nKind) {
    const std::wstring strPath = GetModulePath();
    if (strPath.empty()) return FALSE;
    // The functions are looked up at run time, so a missing library or export only makes the call
    // return FALSE.
    const TSystemFunction<DWORD(WINAPI*)(LPCWSTR, LPDWORD)> getSize(L"version.dll", "GetFileVersionInfoSizeW");
    const TSystemFunction<BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID)> getInfo(L"version.dll",
                                                                               "GetFileVersionInfoW");
    const TSystemFunction<BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT)> queryValue(L"version.dll",
                                                                                     "VerQueryValueW");
    if (!getSize || !getInfo || !queryValue) return FALSE;
    DWORD dwHandle = 0;
    const DWORD cbInfo = getSize.Get()(strPath.c_str(), &dwHandle);
    // Zero means the file has no version resource or it could not be read.
    if (cbInfo == 0) return FALSE;
    std::vector<BYTE> info(cbInfo);
    if (!getInfo.Get()(strPath.c_str(), 0, cbInfo, info.data())) return FALSE;
    VS_FIXEDFILEINFO* pFixed = nullptr;
    UINT cbFixed = 0;
    // The block named "\\" is the root VS_FIXEDFILEINFO. A block shorter than that struct is
    // refused before any field is read.
    if (!queryValue.Get()(info.data(), L"\\", reinterpret_cast<void**>(&pFixed), &cbFixed) ||
        pFixed == nullptr || cbFixed < sizeof(VS_FIXEDFILEINFO))
        return FALSE;

    // The MS word holds the first two parts (high word, then low word) and the LS word holds the
    // last two.
    const DWORD dwHigh = nKind == VERSION_KIND_PRODUCT ? pFixed->dwProductVersionMS
                                                       : pFixed->dwFileVersionMS;
    const DWORD dwLow = nKind == VERSION_KIND_PRODUCT ? pFixed->dwProductVersionLS
                                                      : pFixed->dwFileVersionLS;
    if (pdwHigh != nullptr) *pdwHigh = dwHigh;
    if (pdwLow != nullptr) *pdwLow = dwLow;
    if (pstrText != nullptr) {
        wchar_t szText[kPathChars] = {};
        // Example: MS 0x00020003 and LS 0x00040005 print as 2.3.4.5.
        std::swprintf(szText, kPathChars, L"%u.%u.%u.%u", HIWORD(dwHigh), LOWORD(dwHigh),
                      HIWORD(dwLow), LOWORD(dwLow));
        *pstrText = szText;
    }
    return TRUE;
}
