#include "log_folder.h"

#include <cwchar>

#include "system_folders.h"
#include "temp_folder.h"

namespace zivo {
namespace {

// Tries for a fresh sibling name: a few numbers, in case one is taken.
constexpr int kSiblingTries = 4;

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
    if (strWindowsTemp != strTemp) TryFolder(strWindowsTemp, folder);
    return folder;
}

std::wstring WindowsTempFolder() {
    const std::wstring strWindows = GetWindowsFolder();
    return strWindows.empty() ? std::wstring() : WithBackslash(strWindows) + L"Temp\\";
}

const SLogFolder& CLogFolderChoice::Current(bool* pbChanged) {
    const std::wstring strTemp = GetTempFolder();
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

std::wstring SiblingName(const std::wstring& strName, DWORD dwProcessId, unsigned long long nonce) {
    const size_t slash = strName.find_last_of(L"\\/");
    const size_t dot = strName.find_last_of(L'.');
    const size_t at = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash) ? dot : strName.size();
    wchar_t unique[48] = {};
    _snwprintf(unique, 47, L".%lu-%llx", static_cast<unsigned long>(dwProcessId), nonce);
    return strName.substr(0, at) + unique + strName.substr(at);
}

CHandle CreateSiblingOf(HANDLE hFolder, const std::wstring& strName, const OwnFileAccess& access,
                        std::wstring* pstrUsed) {
    pstrUsed->clear();
    for (int i = 0; i < kSiblingTries; ++i) {
        const std::wstring strSibling = SiblingName(strName, ::GetCurrentProcessId(), ::GetTickCount64() + i);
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
