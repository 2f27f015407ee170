#include "own_file.h"

namespace ostrel {
namespace {

// The handle's own file: with the reparse flag a link is opened as itself.
HANDLE OpenName(const std::wstring& strPath, DWORD dwAccess, DWORD dwShare, DWORD dwDisposition) {
    return ::CreateFileW(strPath.c_str(), dwAccess | FILE_READ_ATTRIBUTES, dwShare, nullptr, dwDisposition,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool IsOwnFile(HANDLE hFile) {
    BY_HANDLE_FILE_INFORMATION info = {};
    return ::GetFileInformationByHandle(hFile, &info) &&
           IsOwnPlainFile(info.dwFileAttributes, info.nNumberOfLinks);
}

} // namespace

bool IsOwnPlainFile(DWORD dwAttributes, DWORD dwLinks) {
    const DWORD dwNotPlain = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
    return (dwAttributes & dwNotPlain) == 0 && dwLinks == 1;
}

zivo::CHandle OpenOwnFile(const std::wstring& strPath, OwnFileMode mode) {
    const DWORD dwAccess = mode == OwnFileMode::Append ? FILE_APPEND_DATA : GENERIC_WRITE;
    // Appenders share writing: a second launcher adds its line to the log the first
    // one holds. Neither ever shares deleting, so the name stays this file's.
    const DWORD dwShare = mode == OwnFileMode::Append ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
    // Only an existing name is opened; creating goes through CREATE_NEW, which
    // never creates the target of a dangling link.
    zivo::CHandle file(OpenName(strPath, dwAccess, dwShare, OPEN_EXISTING));
    if (file) {
        if (IsOwnFile(file.Get())) {
            if (mode == OwnFileMode::Truncate && !::SetEndOfFile(file.Get())) return {};
            return file;
        }
        file.Reset();
        if (!::DeleteFileW(strPath.c_str())) ::RemoveDirectoryW(strPath.c_str());
    }
    file.Reset(OpenName(strPath, dwAccess, dwShare, CREATE_NEW));
    if (file && !IsOwnFile(file.Get())) file.Reset();
    return file;
}

} // namespace ostrel
