#include "unpack_folder.h"

#include <shlobj.h>

#include <cwchar>
#include <vector>

#include "folder_handle.h"
#include "held_tree.h"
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
    // Created and held in one call: a folder created by name and then opened by name
    // could be renamed away in between and another put in its place.
    DWORD dwError = ERROR_SUCCESS;
    m_hUnPackDir = ostrel::CreateHeldFolder(strFolder, &dwError);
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

BOOL CUnPackFolder::CleanUnPackDir() {
    if (m_strUnPackDir.empty() || !m_bUnPackDirReady || !m_hUnPackDir) return FALSE;
    std::wstring strFolder = m_strUnPackDir;
    while (!strFolder.empty() && strFolder.back() == L'\\') strFolder.pop_back();
    std::wstring strTemp = strFolder;
    CUtility::RemovePathLevels(strTemp, 1);
    // The working folder may be the current directory, which cannot be removed.
    if (!::SetCurrentDirectoryW(strTemp.c_str()))
        CUtility::WriteLog(L"[%s] Cannot leave the working folder:%s", kDirTag, strFolder.c_str());
    // Only through the handle held since the folder's creation: whatever a user puts
    // at its name (after renaming the folder away, say) is never looked at.
    std::vector<std::wstring> left;
    for (int nAttempt = 0; nAttempt <= kCleanRetries; ++nAttempt) {
        if (nAttempt > 0) ::Sleep(kCleanRetryPauseMs);
        left.clear();
        if (!m_hUnPackDir) break;
        if (!ostrel::EmptyHeldFolder(m_hUnPackDir.Get(), &left)) continue;
        if (ostrel::DeleteHeldFolder(m_hUnPackDir, strFolder)) {
            // The folder goes with its last handle.
            m_hUnPackDir.Reset();
            return TRUE;
        }
        left.push_back(L".");
    }
    for (const std::wstring& strLeft : left)
        CUtility::WriteLog(L"[%s] Left where it is, not removable through the launcher's handle:%s\\%s", kDirTag,
                           strFolder.c_str(), strLeft.c_str());
    CUtility::WriteLog(L"[%s] The working folder could not be removed:%s", kDirTag, strFolder.c_str());
    // Never searched for again by name.
    m_hUnPackDir.Reset();
    return FALSE;
}
