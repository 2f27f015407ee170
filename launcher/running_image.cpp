/*
 * Asks the system for the name of the file this process's image was mapped from, rewrites it into
 * a path CreateFileW accepts, opens it for attributes only and compares it with the caller's
 * handle by volume serial and file index. Any step that fails yields Unknown rather than a guess.
 */
#include "running_image.h"

#include <string>

#include "handles.h"

namespace ostrel {
namespace {

using GetMappedFileNameFn = DWORD(WINAPI*)(HANDLE, LPVOID, LPWSTR, DWORD);

// The mapped file's name as the system keeps it ("\Device\...", or "\??\C:\...").
std::wstring MappedImageName() {
    // In kernel32 from Windows 7 on; looked up so that the launcher imports no more.
    const HMODULE hKernel = ::GetModuleHandleW(L"kernel32.dll");
    const auto pfn = hKernel == nullptr ? nullptr
                                        : reinterpret_cast<GetMappedFileNameFn>(reinterpret_cast<void*>(
                                              ::GetProcAddress(hKernel, "K32GetMappedFileNameW")));
    if (pfn == nullptr) return {};
    wchar_t szName[1024] = {};
    // A count of 1024 can mean the name was cut off, so only a count from 1 to 1023 is taken as a
    // whole name; anything else gives an empty string.
    const DWORD cch = pfn(::GetCurrentProcess(), ::GetModuleHandleW(nullptr), szName, 1024);
    return cch > 0 && cch < 1024 ? std::wstring(szName, cch) : std::wstring();
}

// A path CreateFileW opens for a system name.
std::wstring OpenablePath(const std::wstring& strName) {
    if (strName.compare(0, 4, L"\\??\\") == 0) return L"\\\\?\\" + strName.substr(4);
    if (strName.compare(0, 8, L"\\Device\\") == 0) return L"\\\\?\\GLOBALROOT" + strName;
    return {};
}

} // namespace

bool IsSameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

ImageMatch MatchRunningImage(HANDLE hFile) {
    const std::wstring strPath = OpenablePath(MappedImageName());
    if (strPath.empty()) return ImageMatch::Unknown;
    // Only attributes are asked for and every kind of sharing is allowed, so handles already open
    // on the file do not stop this open.
    const zivo::CHandle image(::CreateFileW(strPath.c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION imageInfo = {}, fileInfo = {};
    if (!image || !::GetFileInformationByHandle(image.Get(), &imageInfo) ||
        !::GetFileInformationByHandle(hFile, &fileInfo))
        return ImageMatch::Unknown;
    return IsSameFile(imageInfo, fileInfo) ? ImageMatch::Same : ImageMatch::Different;
}

} // namespace ostrel
