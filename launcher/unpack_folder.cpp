#include "unpack_folder.h"

#include <shlobj.h>

#include <cwchar>

#include "private_folder.h"
#include "utility.h"

namespace {

// Part of the log format: it names the step that asks for the folder, not this class.
constexpr wchar_t kDirTag[] = L"CUnPack::GetUnPackDir";
constexpr wchar_t kUnPackFolderName[] = L"unpack";
// Names tried for a fresh working folder when "unpack" is held by another process.
constexpr int kFreshFolderAttempts = 10;
// Processes that outlive the child may hold a file in the working folder for a
// moment (a console host, a virus scanner): the final clean-up retries this long.
constexpr int kCleanRetries = 20;
constexpr DWORD kCleanRetryPauseMs = 50;

// Holds the folder: read and write sharing let files be created and renamed inside;
// without delete sharing the folder itself cannot be renamed or removed while it is
// held. Invalid when the name is not a plain folder (a link is opened as itself).
zivo::CHandle PinFolder(const std::wstring& strFolder) {
    zivo::CHandle folder(::CreateFileW(strFolder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info = {};
    if (folder && ::GetFileInformationByHandle(folder.Get(), &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return folder;
    return {};
}

} // namespace

std::wstring CUnPackFolder::GetUnPackDir() {
    if (m_strUnPackDir.empty()) {
        const std::wstring strTemp = CUtility::GetTempFolder();
        m_strUnPackDir = strTemp + kUnPackFolderName + L"\\";
        // Without a temporary folder the name would be relative to the current one.
        m_bUnPackDirReady = !strTemp.empty() && MakeUnPackDir();
        if (!m_bUnPackDirReady)
            CUtility::WriteLog(L"[%s] Cannot create the working folder afresh:%s", kDirTag,
                               m_strUnPackDir.c_str());
    }
    return m_strUnPackDir;
}

BOOL CUnPackFolder::CreatePinnedFolder(const std::wstring& strFolder) {
    if (!ostrel::CreatePrivateFolder(strFolder)) return FALSE;
    // Replaced between creating and holding it, it is not the launcher's folder.
    m_hUnPackDir = PinFolder(strFolder);
    return m_hUnPackDir ? TRUE : FALSE;
}

BOOL CUnPackFolder::ClearLeftOver(const std::wstring& strFolder) {
    const DWORD dwAttributes = ::GetFileAttributesW(strFolder.c_str());
    if (dwAttributes == INVALID_FILE_ATTRIBUTES) return TRUE;
    // A file, or a link of any kind, is left alone: deleting or moving it by name
    // could reach what it points to. The run uses a fresh folder instead.
    if ((dwAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return FALSE;
    // A tree the launcher did not make is never walked: a user may turn any folder
    // in it into a link while it is being deleted. It is moved aside and left.
    wchar_t szSuffix[48] = {};
    std::swprintf(szSuffix, 48, L".left-over.%lu.%lu", ::GetCurrentProcessId(), ::GetTickCount());
    const std::wstring strAside = strFolder + szSuffix;
    if (!::MoveFileExW(strFolder.c_str(), strAside.c_str(), 0)) return FALSE;
    CUtility::WriteLog(L"[%s] Left-over working folder moved aside:%s", kDirTag, strAside.c_str());
    return TRUE;
}

BOOL CUnPackFolder::MakeUnPackDir() {
    std::wstring strFolder = m_strUnPackDir;
    strFolder.pop_back();
    std::wstring strParent = strFolder;
    CUtility::RemovePathLevels(strParent, 1);
    if (!CUtility::IsPathExist(strParent)) ::SHCreateDirectoryExW(nullptr, strParent.c_str(), nullptr);

    // Only a folder this call creates is used: one that was already there, or
    // that reappears between clearing and creating, may hold planted files.
    if (ClearLeftOver(strFolder) && CreatePinnedFolder(strFolder)) return TRUE;
    // "unpack" is held by another process, or is no plain folder: a fresh folder of
    // this run's own.
    for (int nAttempt = 0; nAttempt < kFreshFolderAttempts; ++nAttempt) {
        wchar_t szSuffix[32] = {};
        std::swprintf(szSuffix, 32, L".%lu.%d", ::GetCurrentProcessId(), nAttempt);
        if (CreatePinnedFolder(strFolder + szSuffix)) {
            m_strUnPackDir = strFolder + szSuffix + L"\\";
            CUtility::WriteLog(L"[%s] The working folder cannot be made afresh, a fresh one is used:%s", kDirTag,
                               m_strUnPackDir.c_str());
            return TRUE;
        }
    }
    return FALSE;
}

void CUnPackFolder::RemoveUnPackDirOnce() {
    std::wstring strFolder = m_strUnPackDir;
    while (!strFolder.empty() && strFolder.back() == L'\\') strFolder.pop_back();
    // The folder is the launcher's own (private and held): its contents are deleted
    // while it is still held, so that it cannot have been replaced meanwhile.
    if (m_hUnPackDir) CUtility::DeleteDirTree(m_strUnPackDir);
    std::wstring strTemp = strFolder;
    CUtility::RemovePathLevels(strTemp, 1);
    // The working folder may be the current directory, which cannot be removed.
    if (!::SetCurrentDirectoryW(strTemp.c_str()))
        CUtility::WriteLog(L"[%s] Cannot leave the working folder:%s", kDirTag, strFolder.c_str());
    // Released only for the removal: whatever stands at the name then is removed as
    // itself, never entered.
    m_hUnPackDir.Reset();
    CUtility::SafeRemoveDir(strFolder);
}

BOOL CUnPackFolder::CleanUnPackDir() {
    if (m_strUnPackDir.empty() || !m_bUnPackDirReady) return FALSE;
    std::wstring strFolder = m_strUnPackDir;
    strFolder.pop_back();
    for (int nAttempt = 0; nAttempt <= kCleanRetries; ++nAttempt) {
        if (nAttempt > 0) ::Sleep(kCleanRetryPauseMs);
        if (!m_hUnPackDir && !CUtility::IsPathExist(strFolder)) return TRUE;
        // Held again for the next try: the contents are only walked while held.
        if (!m_hUnPackDir) m_hUnPackDir = PinFolder(strFolder);
        RemoveUnPackDirOnce();
        if (!CUtility::IsPathExist(strFolder)) return TRUE;
    }
    CUtility::WriteLog(L"[%s] The working folder could not be removed:%s", kDirTag, strFolder.c_str());
    return FALSE;
}
