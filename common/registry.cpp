/*
 * CRegistry keeps a predefined root and a current key path. It opens a fresh key for every read or
 * write, so no key handle is held between calls. SetKey checks that the path opens (or creates it)
 * and then keeps only the path. Later calls add an optional subpath through CurrentPath and always
 * include the view flag. Deletion walks subkeys depth-first using one shared path buffer and
 * removes each key through a handle on that key.
 */
#include "registry.h"

#include <vector>

#include "handles.h"
#include "registry_copy.h"
#include "registry_path.h"
#include "registry_root.h"
#include "server_key.h"

namespace {

// Room for the full path of every key the recursive delete visits, terminator included.
constexpr size_t kDeletePathChars = 520;
// Key and value names are read into buffers of this many characters; a longer name makes the
// enumeration call fail.
constexpr DWORD kNameChars = 260;


} // namespace

// A new object starts on HKEY_CURRENT_USER at the root itself, in the 32-bit view.
CRegistry::CRegistry()
    : m_lLastError(0), m_hRootKey(HKEY_CURRENT_USER), m_b64BitView(FALSE) {}

CRegistry::~CRegistry() {
    m_strKeyPath.clear();
    m_hRootKey = HKEY_CURRENT_USER;
}

// Only these four roots are accepted. Any other handle, an opened key included, is refused by
// SetRootKey and CopyKey.
bool CRegistry::IsPredefinedRoot(HKEY hKey) {
    return hKey == HKEY_CLASSES_ROOT || hKey == HKEY_CURRENT_USER ||
           hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_USERS;
}

// The default view is the 32-bit branch whatever the build, so that the shipped
// 32-bit programs and a 64-bit build address the same keys.
REGSAM CRegistry::ViewFlag() const {
    return m_b64BitView ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
}

// Example: the current path Software\A with subpath B gives Software\A\B. When either part is
// empty, the other is used alone.
std::wstring CRegistry::CurrentPath(const std::wstring& strSubPath) const {
    if (strSubPath.empty()) return m_strKeyPath;
    if (m_strKeyPath.empty()) return strSubPath;
    return m_strKeyPath + L"\\" + strSubPath;
}

LONG CRegistry::OpenCurrent(const std::wstring& strSubPath, REGSAM sam, CRootHandle& root,
                            HKEY* phKey) const {
    // Every access adds the same view flag, so all methods reach the same branch of the registry.
    return zivo::OpenKeyAt(root, CurrentPath(strSubPath), sam | ViewFlag(), phKey);
}

CRegistry CRegistry::OnRoot(HKEY hRoot) {
    CRegistry reg;
    // A root that is not predefined is ignored, which leaves HKEY_CURRENT_USER.
    reg.SetRootKey(hRoot);
    return reg;
}

BOOL CRegistry::SetRootKey(HKEY hRoot) {
    if (!IsPredefinedRoot(hRoot)) return FALSE;
    m_hRootKey = hRoot;
    return TRUE;
}

BOOL CRegistry::SetKey(const std::wstring& strPath, BOOL bCreate) {
    // An empty path points the object back at the root itself.
    if (strPath.empty()) {
        m_strKeyPath.clear();
        return TRUE;
    }
    CRootHandle root(m_hRootKey);
    zivo::CRegKey key;
    LONG lResult;
    if (bCreate) {
        lResult = zivo::CreateKeyAt(root, strPath, KEY_ALL_ACCESS | ViewFlag(), key.Receive());
    } else {
        lResult = zivo::OpenKeyAt(root, strPath, KEY_READ | ViewFlag(), key.Receive());
        m_lLastError = lResult;
    }
    if (lResult != ERROR_SUCCESS) return FALSE;
    // The path is kept only after it opened. The handle itself is not kept, and later calls reopen
    // by path.
    m_strKeyPath = strPath;
    return TRUE;
}

BOOL CRegistry::OpenServerKey(BOOL bCreate) {
    return SetKey(kServerKeyPath, bCreate);
}

BOOL CRegistry::IsKeyExist(HKEY hRoot, const std::wstring& strPath) {
    // A null root means the object's own root.
    CRootHandle root(hRoot != nullptr ? hRoot : m_hRootKey);
    zivo::CRegKey key;
    // The key is opened with KEY_ALL_ACCESS, so a key that exists but denies any of those rights
    // counts as absent.
    return zivo::OpenKeyAt(root, strPath, KEY_ALL_ACCESS | ViewFlag(), key.Receive()) == ERROR_SUCCESS;
}

BOOL CRegistry::IsValueExist(const std::wstring& strName) {
    CRootHandle root(m_hRootKey);
    zivo::CRegKey key;
    if (OpenCurrent(L"", KEY_ALL_ACCESS, root, key.Receive()) != ERROR_SUCCESS) return FALSE;
    return ::RegQueryValueExW(key.Get(), strName.c_str(), nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
}

DWORD CRegistry::GetValueType(const std::wstring& strSubPath, const std::wstring& strName) {
    CRootHandle root(m_hRootKey);
    zivo::CRegKey key;
    m_lLastError = OpenCurrent(strSubPath, KEY_QUERY_VALUE, root, key.Receive());
    if (m_lLastError != ERROR_SUCCESS) return 0;
    DWORD dwType = 0;
    m_lLastError =
        ::RegQueryValueExW(key.Get(), strName.c_str(), nullptr, &dwType, nullptr, nullptr);
    return m_lLastError == ERROR_SUCCESS ? dwType : 0;
}

std::wstring CRegistry::GetStringValue(const std::wstring& strName,
                                       const std::wstring& strSubPath) {
    const DWORD dwType = GetValueType(strSubPath, strName);
    // The type is read first so only text values are fetched; a DWORD or binary value gives an
    // empty string.
    if (dwType != REG_SZ && dwType != REG_EXPAND_SZ) return {};

    CRootHandle root(m_hRootKey);
    zivo::CRegKey key;
    m_lLastError = OpenCurrent(strSubPath, KEY_READ, root, key.Receive());
    if (m_lLastError != ERROR_SUCCESS) return {};
    DWORD cbData = 0;
    m_lLastError =
        ::RegQueryValueExW(key.Get(), strName.c_str(), nullptr, nullptr, nullptr, &cbData);
    if (m_lLastError != ERROR_SUCCESS) return {};

    // One character more than the data can fill: stored text need not end in a NUL,
    // and an odd byte count leaves half a character.
    std::vector<wchar_t> buffer(cbData / 2 + 1, L'\0');
    // Example: cbData 7 gives 4 elements. Three are filled from the data, and the spare one is
    // forced to NUL below. If the value grew between the two queries, this read fails and the
    // result is empty.
    m_lLastError = ::RegQueryValueExW(key.Get(), strName.c_str(), nullptr, nullptr,
                                      reinterpret_cast<BYTE*>(buffer.data()), &cbData);
    if (m_lLastError != ERROR_SUCCESS) return {};
    buffer.back() = L'\0';
    // The text ends at the first NUL, so embedded NULs cut it short and REG_EXPAND_SZ comes back
    // unexpanded.
    return std::wstring(buffer.data());
}

DWORD CRegistry::GetDWORDValue(const std::wstring& strName, DWORD dwDefault) {
    CRootHandle root(m_hRootKey);
    zivo::CRegKey key;
    if (OpenCurrent(L"", KEY_READ, root, key.Receive()) != ERROR_SUCCESS) return dwDefault;
    // Shorter data leave the missing high bytes zero; longer data do not fit and
    // give the default.
    DWORD dwValue = 0;
    DWORD cbData = sizeof(dwValue);
    if (::RegQueryValueExW(key.Get(), strName.c_str(), nullptr, nullptr,
                           reinterpret_cast<BYTE*>(&dwValue), &cbData) != ERROR_SUCCESS)
        return dwDefault;
    return dwValue;
}

BOOL CRegistry::SetDWORDValue(const std::wstring& strName, DWORD dwValue) {
    CRootHandle root(m_hRootKey);
    zivo::CRegKey key;
    if (OpenCurrent(L"", KEY_WRITE, root, key.Receive()) != ERROR_SUCCESS) return FALSE;
    return ::RegSetValueExW(key.Get(), strName.c_str(), 0, REG_DWORD,
                            reinterpret_cast<const BYTE*>(&dwValue),
                            sizeof(dwValue)) == ERROR_SUCCESS;
}

BOOL CRegistry::SetStringValue(const std::wstring& strName, const std::wstring& strText,
                               DWORD dwType) {
    // The terminator is stored too. Example: 5 characters take 12 bytes.
    const size_t cbData = (strText.size() + 1) * sizeof(wchar_t);
    if (cbData > MAXDWORD) return FALSE;
    CRootHandle root(m_hRootKey);
    zivo::CRegKey key;
    if (OpenCurrent(L"", KEY_WRITE, root, key.Receive()) != ERROR_SUCCESS) return FALSE;
    return ::RegSetValueExW(key.Get(), strName.c_str(), 0, dwType,
                            reinterpret_cast<const BYTE*>(strText.c_str()),
                            static_cast<DWORD>(cbData)) == ERROR_SUCCESS;
}

BOOL CRegistry::SetProxyPassword(const BYTE* pData, DWORD cbData) {
    CRootHandle root(m_hRootKey);
    zivo::CRegKey key;
    if (OpenCurrent(L"", KEY_WRITE, root, key.Receive()) != ERROR_SUCCESS) return FALSE;
    return ::RegSetValueExW(key.Get(), kProxyPasswordValue, 0, REG_BINARY, pData, cbData) ==
           ERROR_SUCCESS;
}

BOOL CRegistry::DeleteValue(const std::wstring& strName) {
    CRootHandle root(m_hRootKey);
    zivo::CRegKey key;
    if (OpenCurrent(L"", KEY_SET_VALUE, root, key.Receive()) != ERROR_SUCCESS) return FALSE;
    return ::RegDeleteValueW(key.Get(), strName.c_str()) == ERROR_SUCCESS;
}

int CRegistry::GetSubKeyCount() {
    CRootHandle root(m_hRootKey);
    zivo::CRegKey key;
    // -1 tells a failure apart from a key that has no subkeys.
    if (OpenCurrent(L"", KEY_READ, root, key.Receive()) != ERROR_SUCCESS) return -1;
    DWORD dwCount = 0;
    if (::RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &dwCount, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return -1;
    return static_cast<int>(dwCount);
}

BOOL CRegistry::EnumSubKey(int nIndex, std::wstring& strName) {
    strName.clear();
    if (nIndex < 0) return FALSE;
    CRootHandle root(m_hRootKey);
    zivo::CRegKey key;
    if (OpenCurrent(L"", KEY_READ, root, key.Receive()) != ERROR_SUCCESS) return FALSE;
    wchar_t szName[kNameChars] = {};
    DWORD cchName = kNameChars;
    // The index follows the key's current enumeration order, so deleting a key between calls
    // shifts the later indices.
    if (::RegEnumKeyExW(key.Get(), static_cast<DWORD>(nIndex), szName, &cchName, nullptr,
                        nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return FALSE;
    strName.assign(szName, cchName);
    return TRUE;
}

int CRegistry::GetValueCount(const std::wstring& strSubPath) {
    CRootHandle root(m_hRootKey);
    zivo::CRegKey key;
    if (OpenCurrent(strSubPath, KEY_ALL_ACCESS, root, key.Receive()) != ERROR_SUCCESS)
        return -1;
    DWORD dwCount = 0;
    if (::RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           &dwCount, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return -1;
    return static_cast<int>(dwCount);
}

std::wstring CRegistry::GetFirstValueName(const std::wstring& strSubPath) {
    CRootHandle root(m_hRootKey);
    zivo::CRegKey key;
    if (OpenCurrent(strSubPath, KEY_ALL_ACCESS, root, key.Receive()) != ERROR_SUCCESS)
        return {};
    wchar_t szName[kNameChars] = {};
    DWORD cchName = kNameChars;
    // Index 0 is whichever value the registry lists first. The result is also empty for a key with
    // no values.
    if (::RegEnumValueW(key.Get(), 0, szName, &cchName, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
        return {};
    return std::wstring(szName, cchName);
}

BOOL CRegistry::DeleteKeyRecurse(const std::wstring& strPath) {
    // The path, and every subkey path built from it below, must stay shorter than
    // kDeletePathChars.
    if (strPath.empty() || strPath.size() >= kDeletePathChars) return FALSE;
    CRootHandle root(m_hRootKey);
    std::wstring strBuffer = strPath;
    return DeleteKeyNodeRecurse(root, strBuffer);
}

BOOL CRegistry::DeleteKeyNodeRecurse(CRootHandle& root, std::wstring& strBuffer) {
    // A key with no subkeys is deleted in one step. Only when that fails are its children
    // enumerated.
    if (DeleteSingleKey(strBuffer)) return TRUE;

    zivo::CRegKey key;
    const LONG lOpen = zivo::OpenKeyAt(root, strBuffer, KEY_READ | ViewFlag(), key.Receive());
    // A key that is already gone counts as deleted.
    if (lOpen == ERROR_FILE_NOT_FOUND) {
        ::OutputDebugStringW(L"  [DeleteKeyNodeRecurse]..Key not found.\n");
        return TRUE;
    }
    if (lOpen != ERROR_SUCCESS) {
        // A link in the user's hive is left as it is, and so is every key above it.
        ::OutputDebugStringW(L"  [DeleteKeyNodeRecurse]..Error opening key.\n");
        m_lLastError = lOpen;
        return FALSE;
    }

    const size_t cchOwn = strBuffer.size();
    if (strBuffer.back() != L'\\') strBuffer += L'\\';
    const size_t cchBase = strBuffer.size();
    BOOL bResult = TRUE;
    std::wstring strPrevious;
    for (;;) {
        wchar_t szName[kNameChars] = {};
        DWORD cchName = kNameChars;
        // Always index 0, because each deleted child moves the next one to the front.
        if (::RegEnumKeyExW(key.Get(), 0, szName, &cchName, nullptr, nullptr, nullptr,
                            nullptr) != ERROR_SUCCESS)
            break;
        const std::wstring strName(szName, cchName);
        // A subkey that survived its own deletion would come back at index 0 forever.
        if (cchBase + strName.size() >= kDeletePathChars || strName == strPrevious) {
            bResult = FALSE;
            break;
        }
        strPrevious = strName;
        // The buffer is cut back to this key's path plus a backslash, then the next child's name
        // is appended.
        strBuffer.resize(cchBase);
        strBuffer += strName;
        bResult = DeleteKeyNodeRecurse(root, strBuffer);
        if (!bResult) break;
    }
    // The buffer is restored to this key's own path, because the caller reuses it for the next
    // sibling.
    strBuffer.resize(cchOwn);
    // The enumeration handle is released before this key itself is deleted.
    key.Reset();
    // A key is deleted only after all its children are gone. A failure anywhere leaves it, and
    // every key above it, in place.
    return bResult && DeleteSingleKey(strBuffer);
}

BOOL CRegistry::DeleteSingleKey(const std::wstring& strPath) {
    // Through a handle on the key itself: a name the user made a link deletes nothing
    // behind it.
    CRootHandle root(m_hRootKey);
    return zivo::DeleteKeyAt(root, strPath, ViewFlag()) == ERROR_SUCCESS;
}

BOOL CRegistry::CopyKey(HKEY hDestRoot, HKEY hSrcRoot, const std::wstring& strSrcPath,
                        const std::wstring& strDestPath) {
    if (!IsPredefinedRoot(hDestRoot) || !IsPredefinedRoot(hSrcRoot)) return FALSE;
    // Only a full copy counts; any other result gives FALSE.
    return zivo::CopyKeyTree(hDestRoot, hSrcRoot, strSrcPath, strDestPath).result == zivo::RegCopyResult::Copied;
}
