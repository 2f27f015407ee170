#include "unpack_folder.h"

#include <ntsecapi.h>

#include "folder_handle.h"
#include "held_tree.h"
#include "system_folders.h"
#include "temp_folder.h"
#include "utility.h"
#include "working_folder_place.h"

namespace {

// Part of the log format: it names the step that asks for the folder, not this class.
constexpr wchar_t kDirTag[] = L"CUnPack::GetUnPackDir";
// Processes that outlive the child may hold a file in the working folder for a
// moment (a console host, a virus scanner), longer on a busy machine: the final
// clean-up retries for up to 5 s, which costs nothing when the first try succeeds.
constexpr int kCleanRetries = 100;
constexpr DWORD kCleanRetryPauseMs = 50;

// The system's cryptographic random source (advapi32, a known DLL, on every
// supported Windows).
bool SystemRandom(uint8_t* pBytes, size_t cb) {
    return cb <= 0xFFFFFFFFu && ::RtlGenRandom(pBytes, static_cast<ULONG>(cb)) != FALSE;
}

struct Surroundings {
    std::wstring strParent;         // empty: chosen in the Windows folder
    std::wstring strWindowsFolder;  // empty: the system's
    ostrel::RandomFill pfnRandom = SystemRandom;
};
Surroundings g_surroundings;

} // namespace

void ostrel::SetWorkingFolderSurroundings(const WorkingFolderSurroundings* pSurroundings) {
    g_surroundings = Surroundings();
    if (pSurroundings == nullptr) return;
    if (pSurroundings->pszParent != nullptr) g_surroundings.strParent = WithBackslash(pSurroundings->pszParent);
    if (pSurroundings->pszWindowsFolder != nullptr) g_surroundings.strWindowsFolder = pSurroundings->pszWindowsFolder;
    if (pSurroundings->pfnRandom != nullptr) g_surroundings.pfnRandom = pSurroundings->pfnRandom;
}

std::wstring CUnPackFolder::GetUnPackDir() {
    if (!m_bAsked) {
        m_bAsked = TRUE;
        m_bUnPackDirReady = MakeUnPackDir();
        if (!m_bUnPackDirReady)
            CUtility::WriteLog(L"[%s] Cannot create the working folder afresh:%s", kDirTag,
                               m_strUnPackDir.c_str());
    }
    return m_strUnPackDir;
}

BOOL CUnPackFolder::CreateInParent(const std::wstring& strParent, DWORD* pdwFirstError) {
    *pdwFirstError = ERROR_SUCCESS;
    for (int nAttempt = 0; nAttempt < ostrel::kFolderNameAttempts; ++nAttempt) {
        uint8_t random[ostrel::kFolderNameRandomBytes] = {};
        if (!g_surroundings.pfnRandom(random, sizeof(random))) {
            // A name anyone could guess is no name for it.
            CUtility::WriteLog(L"[%s] No random name for the working folder.", kDirTag);
            if (nAttempt == 0) *pdwFirstError = ERROR_GEN_FAILURE;
            return FALSE;
        }
        const std::wstring strFolder = strParent + ostrel::WorkingFolderName(random);
        m_strUnPackDir = strFolder + L"\\";
        // Created and held in one call: a folder created by name and then opened by
        // name could be renamed away in between and another put in its place. Only
        // a folder this call creates is used: one that stood there may hold planted
        // files, and is never entered, moved or deleted.
        DWORD dwError = ERROR_SUCCESS;
        m_hUnPackDir = ostrel::CreateHeldFolder(strFolder, &dwError);
        if (m_hUnPackDir) return TRUE;
        if (nAttempt == 0) *pdwFirstError = dwError;
        if (!ostrel::IsNameTaken(dwError)) return FALSE;
        CUtility::WriteLog(L"[%s] The name is taken, another is drawn:%s", kDirTag, m_strUnPackDir.c_str());
    }
    return FALSE;
}

BOOL CUnPackFolder::MakeUnPackDir() {
    DWORD dwFirstError = ERROR_SUCCESS;
    if (!g_surroundings.strParent.empty()) return CreateInParent(g_surroundings.strParent, &dwFirstError);
    // The Windows folder of the system itself, never from the environment.
    const std::wstring strWindows =
        g_surroundings.strWindowsFolder.empty() ? GetWindowsFolder() : g_surroundings.strWindowsFolder;
    if (strWindows.empty()) return FALSE;
    const std::wstring strSystemTemp = ostrel::WorkingFolderParent(strWindows, true);
    if (CreateInParent(strSystemTemp, &dwFirstError)) return TRUE;
    const std::wstring strParent = ostrel::WorkingFolderParent(strWindows, ostrel::AcceptsCreate(dwFirstError));
    // Where every name drawn was taken, someone plants them: nothing is safer elsewhere.
    if (strParent == strSystemTemp) return FALSE;
    return CreateInParent(strParent, &dwFirstError);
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
        if (ostrel::DeleteHeldFolder(m_hUnPackDir, strFolder, kCleanRetries - nAttempt + 1, kCleanRetryPauseMs)) {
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
