#include "own_file.h"

#include <cwchar>

#include "file_owner.h"

namespace ostrel {
namespace {

// The handle's own file: with the reparse flag a link is opened as itself.
HANDLE OpenName(const std::wstring& strPath, DWORD dwAccess, DWORD dwShare, DWORD dwDisposition) {
    return ::CreateFileW(strPath.c_str(), dwAccess | FILE_READ_ATTRIBUTES | READ_CONTROL, dwShare, nullptr,
                         dwDisposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// A file found at the name must also have an owner the launcher trusts; one it
// has just created is its own.
bool IsOwnFile(HANDLE hFile, bool bFound) {
    BY_HANDLE_FILE_INFORMATION info = {};
    return ::GetFileInformationByHandle(hFile, &info) && IsOwnPlainFile(info.dwFileAttributes, info.nNumberOfLinks) &&
           (!bFound || OwnerKeepsFile(FileOwnerOf(hFile)));
}

DWORD AccessFor(OwnFileMode mode) { return mode == OwnFileMode::Append ? FILE_APPEND_DATA : GENERIC_WRITE; }

// Appenders share writing: a second launcher adds its line to the log the first
// one holds. Neither ever shares deleting, so the name stays this file's.
DWORD ShareFor(OwnFileMode mode) {
    return mode == OwnFileMode::Append ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
}

// Tries for a fresh sibling name: a few numbers, in case one is taken.
constexpr int kSiblingTries = 4;

} // namespace

bool IsOwnPlainFile(DWORD dwAttributes, DWORD dwLinks) {
    const DWORD dwNotPlain = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
    return (dwAttributes & dwNotPlain) == 0 && dwLinks == 1;
}

zivo::CHandle OpenOwnFile(const std::wstring& strPath, OwnFileMode mode) {
    const DWORD dwAccess = AccessFor(mode), dwShare = ShareFor(mode);
    // Only an existing name is opened; creating goes through CREATE_NEW, which
    // never creates the target of a dangling link.
    zivo::CHandle file(OpenName(strPath, dwAccess, dwShare, OPEN_EXISTING));
    if (file) {
        if (IsOwnFile(file.Get(), true)) {
            if (mode == OwnFileMode::Truncate && !::SetEndOfFile(file.Get())) return {};
            return file;
        }
        file.Reset();
        if (!::DeleteFileW(strPath.c_str())) ::RemoveDirectoryW(strPath.c_str());
    }
    file.Reset(OpenName(strPath, dwAccess, dwShare, CREATE_NEW));
    if (file && !IsOwnFile(file.Get(), false)) file.Reset();
    return file;
}

std::wstring SiblingName(const std::wstring& strPath, DWORD dwProcessId, unsigned long long nonce) {
    const size_t slash = strPath.find_last_of(L"\\/");
    const size_t dot = strPath.find_last_of(L'.');
    const size_t at = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash) ? dot : strPath.size();
    wchar_t unique[48] = {};
    _snwprintf(unique, 47, L".%lu-%llx", static_cast<unsigned long>(dwProcessId), nonce);
    return strPath.substr(0, at) + unique + strPath.substr(at);
}

zivo::CHandle OpenOwnFileOrSibling(const std::wstring& strPath, OwnFileMode mode, std::wstring* pstrUsed) {
    pstrUsed->clear();
    zivo::CHandle file = OpenOwnFile(strPath, mode);
    if (file) {
        *pstrUsed = strPath;
        return file;
    }
    for (int i = 0; i < kSiblingTries; ++i) {
        const std::wstring strSibling = SiblingName(strPath, ::GetCurrentProcessId(), ::GetTickCount64() + i);
        // Only a name nobody made: an existing file there is not replaced.
        file.Reset(OpenName(strSibling, AccessFor(mode), ShareFor(mode), CREATE_NEW));
        if (file && IsOwnFile(file.Get(), false)) {
            *pstrUsed = strSibling;
            return file;
        }
        file.Reset();
    }
    return {};
}

} // namespace ostrel
