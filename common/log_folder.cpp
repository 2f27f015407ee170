/*
 * Chooses the folder for logs and working files and the names of files in it. OpenLogFolderFrom
 * opens the temporary folder with OpenOwnFolder and falls back to the Windows folder's Temp only
 * when the temporary one is refused; CLogFolderChoice caches that choice per temporary folder
 * path. OpenOwnFileOrSibling tries the requested name first, and otherwise CreateSiblingOf creates
 * a new file under a name carrying the process id and 8 random bytes, drawn from RtlGenRandom or
 * from a source a test sets.
 */
#include "log_folder.h"

#include <ntsecapi.h>

#include <atomic>

#include "system_folders.h"
#include "temp_folder.h"

namespace zivo {
namespace {

// Atomic so a test may swap the source at any time; CreateSiblingOf reads it afresh on each try.
std::atomic<RandomFill> g_pfnSiblingRandom{nullptr};

bool TryFolder(const std::wstring& strPath, SLogFolder& folder) {
    if (strPath.empty()) return false;
    folder.handle.Reset(OpenOwnFolder(strPath.c_str()));
    if (!folder.handle) return false;
    folder.path = strPath;
    return true;
}

} // namespace

SLogFolder OpenLogFolderFrom(const std::wstring& strTemp, const std::wstring& strWindowsTemp) {
    SLogFolder folder;
    if (TryFolder(strTemp, folder)) return folder;
    if (!strTemp.empty()) {
        // A folder that does not exist is no link: its path stays, and opening its
        // files fails as it always did.
        if (::GetLastError() != ERROR_BAD_PATHNAME) {
            folder.path = strTemp;
            return folder;
        }
        folder.refused = strTemp;
    }
    // Equal paths would only repeat the open that was just refused.
    if (strWindowsTemp != strTemp) TryFolder(strWindowsTemp, folder);
    return folder;
}

std::wstring WindowsTempFolder() {
    const std::wstring strWindows = GetWindowsFolder();
    return strWindows.empty() ? std::wstring() : WithBackslash(strWindows) + L"Temp\\";
}

const SLogFolder& CLogFolderChoice::Current(bool* pbChanged) {
    const std::wstring strTemp = GetTempFolder();
    // The temporary folder is read on every call, but the folder is reopened only when that path
    // differs from the cached one or nothing was chosen yet.
    const bool bChanged = !m_bChosen || strTemp != m_strTemp;
    if (bChanged) {
        m_folder = OpenLogFolderFrom(strTemp, WindowsTempFolder());
        m_strTemp = strTemp;
        m_bChosen = true;
    }
    if (pbChanged != nullptr) *pbChanged = bChanged;
    return m_folder;
}

void CLogFolderChoice::Forget() {
    m_folder = {};
    m_strTemp.clear();
    m_bChosen = false;
}

bool SystemRandomBytes(uint8_t* pBytes, size_t cb) {
    return cb <= 0xFFFFFFFFu && ::RtlGenRandom(pBytes, static_cast<ULONG>(cb)) != FALSE;
}

std::wstring SiblingName(const std::wstring& strName, DWORD dwProcessId,
                         const uint8_t (&random)[kSiblingRandomBytes]) {
    const size_t slash = strName.find_last_of(L"\\/");
    const size_t dot = strName.find_last_of(L'.');
    const size_t at = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash) ? dot : strName.size();
    static constexpr wchar_t kHex[] = L"0123456789abcdef";
    std::wstring unique = L"." + std::to_wstring(dwProcessId) + L"-";
    for (const uint8_t b : random) {
        unique += kHex[b >> 4];
        unique += kHex[b & 0xF];
    }
    return strName.substr(0, at) + unique + strName.substr(at);
}

std::wstring DrawSiblingName(const std::wstring& strName, DWORD dwProcessId, RandomFill pfnRandom) {
    uint8_t random[kSiblingRandomBytes] = {};
    // The chosen source must fill all 8 bytes; on failure no name is made rather than one built
    // from zeros.
    if (!(pfnRandom != nullptr ? pfnRandom : SystemRandomBytes)(random, sizeof(random))) {
        ::SetLastError(ERROR_GEN_FAILURE);
        return {};
    }
    return SiblingName(strName, dwProcessId, random);
}

void SetSiblingRandomSource(RandomFill pfnRandom) { g_pfnSiblingRandom = pfnRandom; }

CHandle CreateSiblingOf(HANDLE hFolder, const std::wstring& strName, const OwnFileAccess& access,
                        std::wstring* pstrUsed) {
    // pstrUsed must not be null; it is cleared so that a failure reports no name.
    pstrUsed->clear();
    // Each try draws new bytes, so a name found taken is not tried again.
    for (int i = 0; i < kSiblingTries; ++i) {
        const std::wstring strSibling = DrawSiblingName(strName, ::GetCurrentProcessId(), g_pfnSiblingRandom);
        if (strSibling.empty()) return {};
        // Only a name nobody made: an existing file there is not replaced.
        CHandle file(CreateNewOwnFileIn(hFolder, strSibling.c_str(), access));
        if (file) {
            *pstrUsed = strSibling;
            return file;
        }
    }
    return {};
}

CHandle OpenOwnFileOrSibling(HANDLE hFolder, const std::wstring& strName, const OwnFileAccess& access,
                             std::wstring* pstrUsed) {
    CHandle file(OpenOwnFileIn(hFolder, strName.c_str(), access));
    if (file) {
        *pstrUsed = strName;
        return file;
    }
    return CreateSiblingOf(hFolder, strName, access, pstrUsed);
}

} // namespace zivo
