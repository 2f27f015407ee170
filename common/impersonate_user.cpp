#include "impersonate_user.h"

#include <wtsapi32.h>

#include "handles.h"
#include "system_library.h"

CImpersonateUser::CImpersonateUser() : m_bImpersonated(FALSE), m_hToken(nullptr) {
    if (GetUserToken(static_cast<DWORD>(-1), &m_hToken) && m_hToken != nullptr)
        m_bImpersonated = ::ImpersonateLoggedOnUser(m_hToken);
}

CImpersonateUser::~CImpersonateUser() {
    if (m_bImpersonated) ::RevertToSelf();
    m_bImpersonated = FALSE;
    if (m_hToken != nullptr) ::CloseHandle(m_hToken);
    m_hToken = nullptr;
}

BOOL GetUserToken(DWORD dwSessionId, HANDLE* phToken) {
    if (phToken == nullptr) return FALSE;
    if (dwSessionId == static_cast<DWORD>(-1) &&
        !::ProcessIdToSessionId(::GetCurrentProcessId(), &dwSessionId))
        return GetExplorerToken(phToken);
    HANDLE hToken = nullptr;
    const TSystemFunction<BOOL(WINAPI*)(ULONG, PHANDLE)> queryUserToken(L"wtsapi32.dll", "WTSQueryUserToken");
    if (queryUserToken && queryUserToken.Get()(dwSessionId, &hToken) && hToken != nullptr) {
        *phToken = hToken;
        return TRUE;
    }
    return GetExplorerToken(phToken);
}

BOOL GetExplorerToken(HANDLE* phToken) {
    if (phToken == nullptr) return FALSE;
    std::vector<DWORD> processIds;
    if (!FindExplorerProcesses(processIds) || processIds.empty()) return FALSE;

    zivo::CHandle process(::OpenProcess(PROCESS_ALL_ACCESS, TRUE, processIds.front()));
    if (!process) return FALSE;
    zivo::CHandle processToken;
    if (!::OpenProcessToken(process.Get(), TOKEN_ALL_ACCESS, processToken.Receive()))
        return FALSE;
    HANDLE hDuplicate = nullptr;
    if (!::DuplicateTokenEx(processToken.Get(), MAXIMUM_ALLOWED, nullptr, SecurityIdentification,
                            TokenPrimary, &hDuplicate))
        return FALSE;
    *phToken = hDuplicate;
    return TRUE;
}

std::vector<DWORD> ExplorerProcessIds(const std::vector<zivo::ProcessEntry>& processes) {
    std::vector<DWORD> processIds;
    for (const zivo::ProcessEntry& process : processes) {
        if (::lstrcmpiW(process.strExeName.c_str(), L"explorer.exe") == 0)
            processIds.push_back(process.dwProcessId);
    }
    return processIds;
}

BOOL FindExplorerProcesses(std::vector<DWORD>& processIds) {
    processIds.clear();
    std::vector<zivo::ProcessEntry> processes;
    if (!zivo::SnapshotProcesses(processes)) return FALSE;
    processIds = ExplorerProcessIds(processes);
    return TRUE;
}

BOOL HasConsoleUserToken() {
    const TSystemFunction<BOOL(WINAPI*)(ULONG, PHANDLE)> queryUserToken(L"wtsapi32.dll",
                                                                        "WTSQueryUserToken");
    zivo::CHandle token;
    return queryUserToken &&
           queryUserToken.Get()(::WTSGetActiveConsoleSessionId(), token.Receive()) &&
           token.IsValid();
}
