#pragma once
// One launcher per machine. The mutex lives in a private object namespace whose
// boundary holds the Administrators group: a standard user can neither create that
// namespace nor open it, so no user can take the launcher's name first and refuse
// every package (a name in the global namespace anyone may create). Where the
// system offers no private namespaces (Wine, which lacks them), the global name is
// used, as before.
#include <windows.h>

#include <string>

#include "handles.h"

// The global name: decisive where there is no private namespace, and held
// besides by a launcher in its private namespace so that launchers of earlier
// releases, which look for it, still find this one.
extern const wchar_t kInstanceMutexName[];
// The mutex's name in the private namespace.
extern const wchar_t kInstanceMutexPrivateName[];

// The calls the instance mutex makes; the system's from kernel32 by default (null
// where the system lacks them). A test puts stand-ins here.
struct SInstanceMutexApi {
    HANDLE(WINAPI* createBoundary)(LPCWSTR, ULONG) = nullptr;
    BOOL(WINAPI* addSidToBoundary)(HANDLE*, PSID) = nullptr;
    VOID(WINAPI* deleteBoundary)(HANDLE) = nullptr;
    HANDLE(WINAPI* createNamespace)(LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR) = nullptr;
    HANDLE(WINAPI* openNamespace)(LPVOID, LPCWSTR) = nullptr;
    BOOLEAN(WINAPI* closeNamespace)(HANDLE, ULONG) = nullptr;
    HANDLE(WINAPI* createMutex)(LPSECURITY_ATTRIBUTES, BOOL, LPCWSTR) = ::CreateMutexW;
};
SInstanceMutexApi SystemInstanceMutexApi();

// Made during static initialisation, before the application object runs; keeps
// what the system reported right after creating the mutex.
class CInstanceMutex {
public:
    explicit CInstanceMutex(const SInstanceMutexApi& api = SystemInstanceMutexApi());
    ~CInstanceMutex();
    CInstanceMutex(const CInstanceMutex&) = delete;
    CInstanceMutex& operator=(const CInstanceMutex&) = delete;

    // Another launcher holds it, or it is out of reach (access denied; a private
    // namespace that exists but cannot be opened).
    BOOL IsHeldElsewhere() const;
    // The name that decides: the private one, or the global one without a namespace.
    const std::wstring& Name() const { return m_strName; }

private:
    SInstanceMutexApi m_api;
    HANDLE m_hNamespace = nullptr;
    zivo::CHandle m_hMutex;
    zivo::CHandle m_hGlobalMutex;  // for earlier releases only
    DWORD m_dwCreateError = ERROR_SUCCESS;
    std::wstring m_strName;
};
