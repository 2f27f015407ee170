#pragma once
// Turns a CRegistry root into a handle for one operation. HKEY_CURRENT_USER
// becomes the hive of the logged-on user (opened while impersonating that user);
// every other root is used as it is. Only a handle opened here is closed here.
#include <windows.h>

class CRootHandle {
public:
    explicit CRootHandle(HKEY hRoot);
    ~CRootHandle();
    CRootHandle(const CRootHandle&) = delete;
    CRootHandle& operator=(const CRootHandle&) = delete;

    HKEY Get() const { return m_hKey; }

private:
    HKEY m_hKey;
    bool m_bOwned;
};
