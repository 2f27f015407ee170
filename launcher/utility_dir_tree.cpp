#include "utility.h"

#include <winioctl.h>

#include <vector>

#include "handles.h"
#include "reparse_probe.h"

// Folder deletion by path, guarded against links. No run of the launcher reaches
// it: the working folder is emptied through the handle held since its creation
// (held_tree.h), because a path looked up again can be swapped between the look-up
// and the delete. It is kept, with its tests, for trees nobody else can change.

namespace {

// Room for any reparse data the system returns.
constexpr DWORD kReparseBufferBytes = 4096;

const CReparseProbe g_systemProbe;
const CReparseProbe* g_pReparseProbe = &g_systemProbe;

} // namespace

BOOL CReparseProbe::IsReparsePoint(const std::wstring& strPath) const {
    const DWORD dwAttributes = ::GetFileAttributesW(strPath.c_str());
    return dwAttributes != INVALID_FILE_ATTRIBUTES &&
           (dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

BOOL CReparseProbe::ReadReparseTag(const std::wstring& strPath, DWORD* pdwTag) const {
    zivo::CHandle file(::CreateFileW(strPath.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                     nullptr));
    if (!file) return FALSE;
    std::vector<BYTE> buffer(kReparseBufferBytes);
    DWORD cbReturned = 0;
    if (!::DeviceIoControl(file.Get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                           kReparseBufferBytes, &cbReturned, nullptr) ||
        cbReturned < sizeof(DWORD))
        return FALSE;
    // Every kind of reparse data starts with its tag.
    *pdwTag = *reinterpret_cast<const DWORD*>(buffer.data());
    return TRUE;
}

void CUtility::SetReparseProbe(const CReparseProbe* pProbe) {
    g_pReparseProbe = pProbe != nullptr ? pProbe : &g_systemProbe;
}

BOOL CUtility::IsMountPoint(const std::wstring& strPath) {
    // Only the shared program-data tree is guarded against deleting through a mount.
    if (strPath.find(L"ProgramData") == std::wstring::npos) return FALSE;
    DWORD dwTag = 0;
    return g_pReparseProbe->ReadReparseTag(strPath, &dwTag) && dwTag == IO_REPARSE_TAG_MOUNT_POINT;
}

BOOL CUtility::SafeDeleteFile(const std::wstring& strPath) {
    if (!IsPathExist(strPath)) return TRUE;
    if (IsMountPoint(strPath)) return FALSE;
    return ::DeleteFileW(strPath.c_str());
}

BOOL CUtility::SafeRemoveDir(const std::wstring& strPath) {
    if (!IsPathExist(strPath)) return TRUE;
    if (IsMountPoint(strPath)) return FALSE;
    return ::RemoveDirectoryW(strPath.c_str());
}

void CUtility::DeleteDirTree(const std::wstring& strPath) {
    // A trailing backslash would make the system look through a link.
    std::wstring strDir = strPath;
    while (strDir.size() > 1 && strDir.back() == L'\\') strDir.pop_back();
    // A folder that is itself a link is removed as a link: walking into it would
    // delete whatever it points to.
    if (g_pReparseProbe->IsReparsePoint(strDir)) {
        SafeRemoveDir(strDir);
        return;
    }
    const std::wstring strBase = strDir + L'\\';
    WIN32_FIND_DATAW data = {};
    zivo::CFindHandle find(::FindFirstFileW((strBase + L"*").c_str(), &data));
    if (find) {
        do {
            const std::wstring strName = data.cFileName;
            const std::wstring strFull = strBase + strName;
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                if (strName != L"." && strName != L"..") DeleteDirTree(strFull);
            } else {
                SafeDeleteFile(strFull);
            }
        } while (::FindNextFileW(find.Get(), &data));
    }
    find.Reset();
    SafeRemoveDir(strDir);
}
