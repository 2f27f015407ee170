#include "folder_handle.h"

#include <sddl.h>
#include <winternl.h>

#include <memory>

#include "private_folder.h"

namespace ostrel {
namespace {

struct LocalFreeDeleter {
    void operator()(void* p) const { ::LocalFree(p); }
};

// Holders may create and rename files inside; without delete sharing nobody can
// rename the folder away or delete it while it is held.
// No DELETE access: others (the current directory of the child, a listing) open the
// folder without delete sharing, which a holder of DELETE access would refuse.
constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_TRAVERSE |
                                      FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ULONG kFolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

UNICODE_STRING CountedString(const std::wstring& strText) {
    UNICODE_STRING text;
    text.Buffer = const_cast<wchar_t*>(strText.c_str());
    text.Length = static_cast<USHORT>(strText.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    return text;
}

DWORD ErrorOf(NTSTATUS status) { return ::RtlNtStatusToDosError(status); }

} // namespace

zivo::CHandle CreateHeldFolder(const std::wstring& strPath, DWORD* pdwError) {
    *pdwError = ERROR_SUCCESS;
    // A counted string holds any length, but a name the system cannot take back
    // as a path is no working folder.
    if (strPath.size() < 3 || strPath.size() > 32000 || strPath[1] != L':') {
        *pdwError = ERROR_BAD_PATHNAME;
        return {};
    }
    PSECURITY_DESCRIPTOR pDescriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kPrivateFolderSddl, SDDL_REVISION_1, &pDescriptor,
                                                                nullptr)) {
        *pdwError = ::GetLastError();
        return {};
    }
    const std::unique_ptr<void, LocalFreeDeleter> descriptorOwner(pDescriptor);
    const std::wstring strNtPath = L"\\??\\" + strPath;
    UNICODE_STRING name = CountedString(strNtPath);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, pDescriptor);
    IO_STATUS_BLOCK io = {};
    HANDLE hFolder = nullptr;
    // FILE_CREATE fails on anything already at the name, a link included: the handle
    // is always the folder this call made.
    const NTSTATUS status =
        ::NtCreateFile(&hFolder, kFolderAccess, &attributes, &io, nullptr, FILE_ATTRIBUTE_DIRECTORY, kFolderShare,
                       FILE_CREATE, FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT,
                       nullptr, 0);
    if (status < 0) {
        *pdwError = ErrorOf(status);
        return {};
    }
    return zivo::CHandle(hFolder);
}

zivo::CHandle CreateFileIn(HANDLE hFolder, const std::wstring& strName, DWORD* pdwError) {
    *pdwError = ERROR_SUCCESS;
    if (strName.empty() || strName.size() > MAX_PATH) {
        *pdwError = ERROR_INVALID_NAME;
        return {};
    }
    UNICODE_STRING name = CountedString(strName);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, hFolder, nullptr);
    IO_STATUS_BLOCK io = {};
    HANDLE hFile = nullptr;
    const NTSTATUS status = ::NtCreateFile(
        &hFile, GENERIC_WRITE | DELETE | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, 0,
        FILE_OVERWRITE_IF, FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr,
        0);
    if (status < 0) {
        *pdwError = ErrorOf(status);
        return {};
    }
    return zivo::CHandle(hFile);
}

BOOL DeleteByHandle(HANDLE hFile) {
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(hFile, FileDispositionInfo, &disposition, sizeof(disposition));
}

} // namespace ostrel

namespace ostrel {

namespace {

bool IdentityOf(HANDLE hFile, BY_HANDLE_FILE_INFORMATION* pInfo) {
    *pInfo = {};
    return ::GetFileInformationByHandle(hFile, pInfo) != FALSE;
}

bool SameIdentity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

} // namespace

BOOL DeleteHeldFolder(zivo::CHandle& held, const std::wstring& strPath, int attempts, DWORD pauseMs) {
    BY_HANDLE_FILE_INFORMATION heldInfo = {};
    if (!IdentityOf(held.Get(), &heldInfo)) return FALSE;
    // The holding handle shares no deletion, not even with a second handle of the
    // launcher's: it is let go for this one open.
    held.Reset();
    // Opened for deletion as itself (never through a link) and marked only when it is
    // the very folder that was held: whatever else stands at the name is left.
    zivo::CHandle again;
    for (int attempt = 1;; ++attempt) {
        again.Reset(::CreateFileW(strPath.c_str(), DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr));
        // A process that ends after the child (a console host, the child's own
        // child) may still have the folder as its current one for a moment; its
        // handle shares no deletion. Anything else is final.
        if (again || ::GetLastError() != ERROR_SHARING_VIOLATION || attempt >= attempts) break;
        ::Sleep(pauseMs);
    }
    if (!again) return FALSE;
    BY_HANDLE_FILE_INFORMATION againInfo = {};
    if (!IdentityOf(again.Get(), &againInfo) || !SameIdentity(heldInfo, againInfo)) {
        ::SetLastError(ERROR_FILE_INVALID);
        return FALSE;
    }
    if (DeleteByHandle(again.Get())) return TRUE;
    // Not removable after all (a file was added meanwhile): held again, as before.
    held = std::move(again);
    return FALSE;
}

} // namespace ostrel
