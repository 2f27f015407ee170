/*
 * Obtains a primary token for a session's user, first from WTSQueryUserToken, loaded at run time,
 * and otherwise by duplicating the token of the system explorer.exe chosen in that session.
 * CImpersonateUser does this for the current session and impersonates on the calling thread until
 * it is destroyed. HasConsoleUserToken only probes whether the terminal services would give a
 * console token.
 */
#include "impersonate_user.h"

#include <wtsapi32.h>

#include "handles.h"
#include "system_library.h"

CImpersonateUser::CImpersonateUser() : m_bImpersonated(FALSE), m_hToken(nullptr) {
    // Without a token the object does nothing and its destructor has nothing to undo; the token
    // stays open as long as the impersonation lasts.
    if (GetUserToken(static_cast<DWORD>(-1), &m_hToken) && m_hToken != nullptr)
        m_bImpersonated = ::ImpersonateLoggedOnUser(m_hToken);
}

CImpersonateUser::~CImpersonateUser() {
    // Reverting comes before closing the token the thread is running under.
    if (m_bImpersonated) ::RevertToSelf();
    m_bImpersonated = FALSE;
    if (m_hToken != nullptr) ::CloseHandle(m_hToken);
    m_hToken = nullptr;
}

BOOL GetUserToken(DWORD dwSessionId, HANDLE* phToken) {
    if (phToken == nullptr) return FALSE;
    // Without its own session the run has no user whose token it may take.
    if (dwSessionId == static_cast<DWORD>(-1) &&
        !::ProcessIdToSessionId(::GetCurrentProcessId(), &dwSessionId))
        return FALSE;
    HANDLE hToken = nullptr;
    const TSystemFunction<BOOL(WINAPI*)(ULONG, PHANDLE)> queryUserToken(L"wtsapi32.dll", "WTSQueryUserToken");
    if (queryUserToken && queryUserToken.Get()(dwSessionId, &hToken) && hToken != nullptr) {
        *phToken = hToken;
        return TRUE;
    }
    return GetExplorerToken(dwSessionId, phToken);
}

BOOL GetExplorerToken(DWORD dwSessionId, HANDLE* phToken) {
    return GetExplorerTokenFrom(ExplorerCandidates(), dwSessionId, phToken);
}

BOOL GetExplorerTokenFrom(const std::vector<SExplorerCandidate>& candidates, DWORD dwSessionId,
                          HANDLE* phToken) {
    if (phToken == nullptr) return FALSE;
    const std::vector<std::wstring> images = SystemExplorerImages();
    const DWORD dwProcessId = ChooseExplorer(candidates, dwSessionId, images);
    if (dwProcessId == 0) return FALSE;

    zivo::CHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, dwProcessId));
    if (!process) return FALSE;
    // The list was read earlier; the handle pins the process now asked.
    if (ChooseExplorer({CandidateOf(process.Get())}, dwSessionId, images) != dwProcessId)
        return FALSE;
    zivo::CHandle processToken;
    if (!::OpenProcessToken(process.Get(), TOKEN_DUPLICATE | TOKEN_QUERY, processToken.Receive()))
        return FALSE;
    HANDLE hDuplicate = nullptr;
    // The explorer's token and process handles are closed by their CHandle owners on every path;
    // only the duplicate is handed out.
    if (!::DuplicateTokenEx(processToken.Get(), MAXIMUM_ALLOWED, nullptr, SecurityIdentification,
                            TokenPrimary, &hDuplicate))
        return FALSE;
    *phToken = hDuplicate;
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
