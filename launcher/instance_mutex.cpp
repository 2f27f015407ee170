/*
 * Decides the name of the single-instance mutex and whether another launcher already has it. The
 * constructor first tries a private namespace bounded by the Administrators SID, through entry
 * points looked up at run time. With a namespace it creates the private-named mutex and also the
 * global one; without one it creates only the global one; with a namespace that exists but cannot
 * be opened it creates none. The error reported by the deciding creation is kept for
 * IsHeldElsewhere.
 */
#include "instance_mutex.h"

const wchar_t kInstanceMutexName[] = L"Global\\{E6F1A8C3-9B5D-4C27-8A4E-D3B7F0C2E915}";
const wchar_t kInstanceMutexPrivateName[] = L"VanteloOstrel\\{E6F1A8C3-9B5D-4C27-8A4E-D3B7F0C2E915}";

namespace {

// The private namespace's alias.
constexpr wchar_t kInstanceNamespace[] = L"VanteloOstrel";

// The cast goes through void* because GetProcAddress returns a FARPROC; a missing export leaves
// the member null.
template <typename Fn>
void Look(HMODULE hModule, const char* pszName, Fn& fn) {
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(hModule, pszName)));
}

// The namespace handle, or null: none could be had (no such calls, or Wine's
// stubs), or it exists and cannot be opened (*pbUnreachable).
HANDLE OpenInstanceNamespace(const SInstanceMutexApi& api, bool* pbUnreachable) {
    *pbUnreachable = false;
    // Any one call missing means no namespace and no unreachable flag, so the global name is used.
    if (!api.createBoundary || !api.addSidToBoundary || !api.deleteBoundary || !api.createNamespace ||
        !api.openNamespace || !api.closeNamespace)
        return nullptr;
    HANDLE hBoundary = api.createBoundary(kInstanceNamespace, 0);
    if (hBoundary == nullptr) return nullptr;
    BYTE sid[SECURITY_MAX_SID_SIZE] = {};
    DWORD cbSid = sizeof(sid);
    HANDLE hNamespace = nullptr;
    if (::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &cbSid) &&
        api.addSidToBoundary(&hBoundary, sid)) {
        hNamespace = api.createNamespace(nullptr, hBoundary, kInstanceNamespace);
        // Only an existing namespace leads to opening; any other creation failure leaves null and
        // falls back to the global name.
        if (hNamespace == nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS) {
            // Another launcher made it; only members of the boundary can have.
            hNamespace = api.openNamespace(hBoundary, kInstanceNamespace);
            *pbUnreachable = hNamespace == nullptr;
        }
    }
    // The boundary is needed only to create or open the namespace; it is deleted on every path
    // once made.
    api.deleteBoundary(hBoundary);
    return hNamespace;
}

} // namespace

SInstanceMutexApi SystemInstanceMutexApi() {
    SInstanceMutexApi api;
    if (const HMODULE hKernel = ::GetModuleHandleW(L"kernel32.dll")) {
        Look(hKernel, "CreateBoundaryDescriptorW", api.createBoundary);
        Look(hKernel, "AddSIDToBoundaryDescriptor", api.addSidToBoundary);
        Look(hKernel, "DeleteBoundaryDescriptor", api.deleteBoundary);
        Look(hKernel, "CreatePrivateNamespaceW", api.createNamespace);
        Look(hKernel, "OpenPrivateNamespaceW", api.openNamespace);
        Look(hKernel, "ClosePrivateNamespace", api.closeNamespace);
    }
    return api;
}

CInstanceMutex::CInstanceMutex(const SInstanceMutexApi& api) : m_api(api) {
    bool bUnreachable = false;
    m_hNamespace = OpenInstanceNamespace(m_api, &bUnreachable);
    // No mutex is made; the stored ERROR_ACCESS_DENIED makes IsHeldElsewhere report TRUE.
    if (bUnreachable) {
        m_dwCreateError = ERROR_ACCESS_DENIED;
        m_strName = kInstanceMutexPrivateName;
        return;
    }
    m_strName = m_hNamespace != nullptr ? kInstanceMutexPrivateName : kInstanceMutexName;
    m_hMutex.Reset(m_api.createMutex(nullptr, FALSE, m_strName.c_str()));
    m_dwCreateError = ::GetLastError();
    if (m_hNamespace != nullptr) {
        // The global creation sets its own last error, so the private mutex's result is saved and
        // restored; only that one decides.
        const DWORD dwError = m_dwCreateError;
        m_hGlobalMutex.Reset(m_api.createMutex(nullptr, FALSE, kInstanceMutexName));
        m_dwCreateError = dwError;
    }
}

CInstanceMutex::~CInstanceMutex() {
    m_hMutex.Reset();
    // The private mutex is released before its namespace is closed.
    if (m_hNamespace != nullptr) m_api.closeNamespace(m_hNamespace, 0);
}

BOOL CInstanceMutex::IsHeldElsewhere() const {
    return m_dwCreateError == ERROR_ALREADY_EXISTS || m_dwCreateError == ERROR_ACCESS_DENIED;
}
