#include "registry_root.h"

#include "impersonate_user.h"

CRootHandle::CRootHandle(HKEY hRoot) : m_hKey(hRoot), m_bOwned(false) {
    if (hRoot != HKEY_CURRENT_USER) return;
    HKEY hUser = nullptr;
    LONG lResult;
    {
        // The impersonation ends with this scope; the opened hive stays valid.
        CImpersonateUser impersonate;
        lResult = ::RegOpenCurrentUser(KEY_ALL_ACCESS, &hUser);
    }
    if (lResult == ERROR_SUCCESS && hUser != nullptr) {
        m_hKey = hUser;
        m_bOwned = true;
    }
}

CRootHandle::~CRootHandle() {
    if (m_bOwned) ::RegCloseKey(m_hKey);
}
