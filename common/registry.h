#pragma once
// Registry access for both programs. Every operation opens the key it needs and
// closes it again; an object holds only its root, key path and view between calls.
// HKEY_CURRENT_USER always means the hive of the logged-on interactive user, not
// that of the elevated process.
#include <windows.h>
#include <string>

class CRootHandle;

class CRegistry {
public:
    CRegistry();
    virtual ~CRegistry();

    // An object on that root, on no key yet (a root SetRootKey refuses leaves the default).
    static CRegistry OnRoot(HKEY hRoot);

    // Accepts only HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS.
    BOOL SetRootKey(HKEY hRoot);
    HKEY GetRootKey() const { return m_hRootKey; }
    const std::wstring& GetKeyPath() const { return m_strKeyPath; }

    BOOL SetKey(const std::wstring& strPath, BOOL bCreate);
    // Selects the streamer's settings key below the current root.
    BOOL OpenServerKey(BOOL bCreate);

    // hRoot may be null for the object's own root.
    BOOL IsKeyExist(HKEY hRoot, const std::wstring& strPath);
    BOOL IsValueExist(const std::wstring& strName);
    DWORD GetValueType(const std::wstring& strSubPath, const std::wstring& strName);
    std::wstring GetStringValue(const std::wstring& strName, const std::wstring& strSubPath = L"");
    DWORD GetDWORDValue(const std::wstring& strName, DWORD dwDefault);

    BOOL SetDWORDValue(const std::wstring& strName, DWORD dwValue);
    BOOL SetStringValue(const std::wstring& strName, const std::wstring& strText, DWORD dwType);
    BOOL SetProxyPassword(const BYTE* pData, DWORD cbData);
    BOOL DeleteValue(const std::wstring& strName);
    BOOL DeleteKeyRecurse(const std::wstring& strPath);

    int GetSubKeyCount();
    BOOL EnumSubKey(int nIndex, std::wstring& strName);
    int GetValueCount(const std::wstring& strSubPath);
    std::wstring GetFirstValueName(const std::wstring& strSubPath);

    static BOOL CopyKey(HKEY hDestRoot, HKEY hSrcRoot, const std::wstring& strSrcPath,
                        const std::wstring& strDestPath);

    static bool IsPredefinedRoot(HKEY hKey);

    LONG m_lLastError;
    HKEY m_hRootKey;
    std::wstring m_strKeyPath;
    // Set by callers that must reach the 64-bit branch of a 64-bit system.
    BOOL m_b64BitView;

private:
    REGSAM ViewFlag() const;
    std::wstring CurrentPath(const std::wstring& strSubPath) const;
    LONG OpenCurrent(const std::wstring& strSubPath, REGSAM sam, CRootHandle& root,
                     HKEY* phKey) const;
    BOOL DeleteKeyNodeRecurse(CRootHandle& root, std::wstring& strBuffer);
    BOOL DeleteSingleKey(const std::wstring& strPath);
};
