#pragma once
// Turns a CRegistry root into a handle for one operation. HKEY_CURRENT_USER
// becomes the hive of the logged-on user, and the calling thread acts as that user
// for as long as the handle lives, so that whatever the user's hive leads to (a
// registry link to a machine key) is reached with the user's rights only, never the
// elevated program's. Every other root is used as it is. Only a handle opened here
// is closed here.
#include <windows.h>

#include <memory>
#include <string>

class CImpersonateUser;

class CRootHandle {
public:
    explicit CRootHandle(HKEY hRoot);
    ~CRootHandle();
    CRootHandle(const CRootHandle&) = delete;
    CRootHandle& operator=(const CRootHandle&) = delete;

    HKEY Get() const { return m_hKey; }
    // Whether the keys below are the user's (HKEY_CURRENT_USER): their names are
    // checked, see registry_path.h.
    bool IsUserHive() const { return m_bUserHive; }
    // The registry's own name of the root ("\REGISTRY\USER\<sid>"), for the checks;
    // empty when it cannot be had.
    const std::wstring& Name() const { return m_strName; }

private:
    HKEY m_hKey;
    bool m_bOwned;
    bool m_bUserHive;
    std::wstring m_strName;
    // Held while the handle lives; none when the thread already acts as the user
    // (an outer handle) or no user is found.
    std::unique_ptr<CImpersonateUser> m_user;
};

// The registry's own full name of an open key ("\REGISTRY\MACHINE\..."); empty when
// it cannot be had.
std::wstring RegistryKeyName(HKEY hKey);
