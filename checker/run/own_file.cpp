#include "run/own_file.h"

#include "file_owner.h"

namespace {

// With the reparse flag a link is opened as itself, not as what it names.
HANDLE OpenName(const wchar_t* pszPath, DWORD dwAccess, DWORD dwShare, DWORD dwDisposition) {
    return ::CreateFileW(pszPath, dwAccess | FILE_READ_ATTRIBUTES | READ_CONTROL, dwShare & ~FILE_SHARE_DELETE, nullptr,
                         dwDisposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool IsSingleName(HANDLE hFile) {
    BY_HANDLE_FILE_INFORMATION info = {};
    return ::GetFileInformationByHandle(hFile, &info) &&
           IsSingleNamePlainFile(info.dwFileAttributes, info.nNumberOfLinks);
}

// The handle when it is the name's own file and its owner one the checker trusts;
// otherwise closed, and the name removed.
HANDLE KeepOrRemove(HANDLE hFile, const wchar_t* pszPath) {
    if (IsSingleName(hFile) && OwnerKeepsFile(FileOwnerOf(hFile))) return hFile;
    ::CloseHandle(hFile);
    if (!::DeleteFileW(pszPath)) ::RemoveDirectoryW(pszPath);
    return INVALID_HANDLE_VALUE;
}

} // namespace

bool IsSingleNamePlainFile(DWORD dwAttributes, DWORD dwLinks) {
    const DWORD dwNotPlain = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
    return (dwAttributes & dwNotPlain) == 0 && dwLinks == 1;
}

HANDLE OpenCheckerFile(const wchar_t* pszPath, DWORD dwAccess, DWORD dwShare, bool bTruncate) {
    // Two tries: another checker may create the name between the two opens.
    for (int attempt = 0; attempt < 2; ++attempt) {
        HANDLE hFile = OpenName(pszPath, dwAccess, dwShare, OPEN_EXISTING);
        if (hFile != INVALID_HANDLE_VALUE) {
            hFile = KeepOrRemove(hFile, pszPath);
            if (hFile != INVALID_HANDLE_VALUE) {
                if (bTruncate && !::SetEndOfFile(hFile)) {
                    ::CloseHandle(hFile);
                    return INVALID_HANDLE_VALUE;
                }
                return hFile;
            }
        }
        // CREATE_NEW never creates the target of a dangling link.
        hFile = OpenName(pszPath, dwAccess, dwShare, CREATE_NEW);
        if (hFile != INVALID_HANDLE_VALUE) {
            if (IsSingleName(hFile)) return hFile;
            ::CloseHandle(hFile);
            return INVALID_HANDLE_VALUE;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS) return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}
