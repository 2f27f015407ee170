/*
 * Finds and deletes a product's Windows Installer registration under HKEY_LOCAL_MACHINE, choosing
 * the 64-bit or 32-bit registry view from whether Windows is 64-bit. FindOwnProductSID packs the
 * product code into the form the installer files records under and takes a record only at that
 * name, logging others that merely share the display name. RemoveInstallerRecords then walks
 * component, product, feature and upgrade-code keys, folder values, uninstall entries and the
 * settings key, noting each failure and going on. Key deletion goes through a KeyTreeDeleter so
 * another deleter can be put in.
 */
#include "forced/installer_records.h"

#include <shlobj.h>

#include <cwctype>
#include <utility>

#include "forced/force_log.h"
#include "handles.h"
#include "impersonate_user.h"
#include "discover/product_discovery.h"
#include "registry.h"
#include "text.h"

namespace {

// Longest value name the registry allows, terminator included.
constexpr DWORD kValueNameChars = 16384;

// Always names one view explicitly, so a 32-bit process reads the same keys as a 64-bit one.
REGSAM ViewOf(BOOL b64BitView) { return b64BitView ? KEY_WOW64_64KEY : KEY_WOW64_32KEY; }

// Whether the key holds a value of that name, ignoring case, found by walking its
// values by index.
bool HasValueNamed(const std::wstring& strKeyPath, const std::wstring& strName, BOOL b64BitView) {
    zivo::CRegKey key;
    // A key that cannot be opened or counted is treated as holding no such value.
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, strKeyPath.c_str(), 0, KEY_READ | ViewOf(b64BitView),
                        key.Receive()) != ERROR_SUCCESS)
        return false;
    DWORD dwValues = 0;
    if (::RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           &dwValues, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    std::wstring buffer(kValueNameChars, L'\0');
    for (DWORD i = 0; i < dwValues; ++i) {
        // Reset on each pass, since RegEnumValueW replaces it with the name's length; an entry
        // that fails to read is skipped.
        DWORD cchName = kValueNameChars;
        if (::RegEnumValueW(key.Get(), i, buffer.data(), &cchName, nullptr, nullptr, nullptr,
                            nullptr) != ERROR_SUCCESS)
            continue;
        if (zivo::SameTextNoCase(buffer.substr(0, cchName), strName)) return true;
    }
    return false;
}

// The match rule of FindSubkeysByValue for one subkey.
bool SubkeyMatches(CRegistry& reg, const std::wstring& strPath, const std::wstring& strName,
                   const std::wstring& strText, const wchar_t* pszValueName, BOOL b64BitView) {
    // With no value name, strText is itself a value name to look for in the subkey; otherwise the
    // subkey's named value must equal strText ignoring case, and an empty or missing value never
    // matches.
    if (pszValueName == nullptr) return HasValueNamed(strPath + L"\\" + strName, strText, b64BitView);
    const std::wstring strValue = reg.GetStringValue(pszValueName, strName);
    return !strValue.empty() && zivo::SameTextNoCase(strValue, strText);
}

} // namespace

// Installer records are read in the 64-bit view on 64-bit Windows and in the 32-bit view
// otherwise.
BOOL InstallerRecordsIn64BitView(BOOL bWindows64) { return bWindows64 ? TRUE : FALSE; }

std::vector<std::wstring> FindSubkeysByValue(const std::wstring& strPath, const std::wstring& strText,
                                             const wchar_t* pszValueName, BOOL b64BitView,
                                             size_t nMost) {
    std::vector<std::wstring> found;
    CRegistry reg = CRegistry::OnRoot(HKEY_LOCAL_MACHINE);
    reg.m_b64BitView = b64BitView;
    // nMost of 0 asks for nothing; a path that cannot be opened gives an empty list.
    if (nMost == 0 || !reg.SetKey(strPath, FALSE)) return found;
    const int nCount = reg.GetSubKeyCount();
    for (int i = 0; i < nCount; ++i) {
        std::wstring strName;
        // Subkeys are tested in index order and a failed enumeration skips that index, so the list
        // keeps that order.
        if (!reg.EnumSubKey(i, strName)) continue;
        if (!SubkeyMatches(reg, strPath, strName, strText, pszValueName, b64BitView)) continue;
        found.push_back(strName);
        if (found.size() == nMost) break;
    }
    return found;
}

// The first match in index order, or empty when there is none.
std::wstring FindSubkeyByValue(const std::wstring& strPath, const std::wstring& strText,
                               const wchar_t* pszValueName, BOOL b64BitView) {
    const std::vector<std::wstring> found =
        FindSubkeysByValue(strPath, strText, pszValueName, b64BitView, 1);
    return found.empty() ? std::wstring() : found.front();
}

// Returns empty unless the code has braces, 32 hex digits and dashes at positions 9, 14, 19 and
// 24. Example: {12345678-9ABC-DEF0-1234-56789ABCDEF0} packs to 87654321CBA90FED21436587A9CBED0F.
std::wstring PackProductCode(const std::wstring& strCode) {
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
    if (strCode.size() != 38 || strCode.front() != L'{' || strCode.back() != L'}') return {};
    for (size_t i = 1; i < 37; ++i) {
        const bool bDash = i == 9 || i == 14 || i == 19 || i == 24;
        if (bDash != (strCode[i] == L'-') || (!bDash && !iswxdigit(strCode[i]))) return {};
    }
    std::wstring strPacked;
    // The first three groups are copied reversed by walking the reverse iterator: for {1, 8} that
    // is characters 8 down to 1.
    for (const auto& [start, length] : {std::pair<size_t, size_t>{1, 8}, {10, 4}, {15, 4}})
        strPacked.append(strCode.rbegin() + static_cast<std::ptrdiff_t>(38 - start - length),
                         strCode.rbegin() + static_cast<std::ptrdiff_t>(38 - start));
    // Each byte of the last 16 digits has its two digits swapped, stepping over the dash at 24.
    for (size_t i : {20, 22, 25, 27, 29, 31, 33, 35}) {
        strPacked += strCode[i + 1];
        strPacked += strCode[i];
    }
    return strPacked;
}

// Takes the own record only when it exists; every named record other than it is foreign. Example:
// named {A, B} with own A existing gives taken A and foreign {B}; with no own packed code nothing
// is taken and both are foreign.
ProductSIDChoice ChooseProductSID(const std::vector<std::wstring>& named, const std::wstring& strOwnPacked,
                                  bool bOwnRecordExists) {
    ProductSIDChoice choice;
    if (bOwnRecordExists && !strOwnPacked.empty()) choice.strTaken = strOwnPacked;
    for (const auto& strName : named)
        if (strOwnPacked.empty() || !zivo::SameTextNoCase(strName, strOwnPacked))
            choice.foreign.push_back(strName);
    return choice;
}

// Here strValueName is matched as a value name, not a value; the result is 1 when any subkey holds
// it.
int CollectSubkeysWithValueName(std::vector<std::wstring>& subkeys, const std::wstring& strPath,
                                const std::wstring& strValueName, BOOL b64BitView) {
    subkeys = FindSubkeysByValue(strPath, strValueName, nullptr, b64BitView);
    return subkeys.empty() ? 0 : 1;
}

int DeleteKeyTree(const std::wstring& strPath, HKEY hRoot, BOOL b64BitView) {
    CRegistry reg;
    if (!reg.SetRootKey(hRoot)) return 0;
    reg.m_b64BitView = b64BitView;
    // A key that is already gone counts as deleted, so a repeated removal still reports 1.
    if (!reg.IsKeyExist(nullptr, strPath)) return 1;
    return reg.DeleteKeyRecurse(strPath) ? 1 : 0;
}

int RemoveProductValue(const std::wstring& strPath, const std::wstring& strValueName,
                       BOOL b64BitView, KeyTreeDeleter deleteKeyTree) {
    {
        zivo::CRegKey key;
        const LONG lOpen =
            ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, strPath.c_str(), 0,
                            KEY_QUERY_VALUE | KEY_SET_VALUE | ViewOf(b64BitView), key.Receive());
        // A missing key counts as done, as does a value already gone; any other open, delete or
        // query failure gives 0.
        if (lOpen == ERROR_FILE_NOT_FOUND) return 1;
        if (lOpen != ERROR_SUCCESS) return 0;
        const LONG lDelete = ::RegDeleteValueW(key.Get(), strValueName.c_str());
        if (lDelete != ERROR_SUCCESS && lDelete != ERROR_FILE_NOT_FOUND) return 0;
        DWORD dwSubkeys = 0;
        DWORD dwValues = 0;
        if (::RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &dwSubkeys, nullptr, nullptr,
                               &dwValues, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return 0;
        // Another product's registration stays with its key.
        if (dwSubkeys != 0 || dwValues != 0) return 1;
    }
    // The block has ended, so key is out of scope before the now empty key is deleted.
    return deleteKeyTree(strPath, HKEY_LOCAL_MACHINE, b64BitView);
}

std::wstring FindOwnProductSID(const std::wstring& strDisplayName, const std::wstring& strProductCode,
                               BOOL bWindows64) {
    const BOOL bView = InstallerRecordsIn64BitView(bWindows64);
    // Records whose ProductName matches the display name; they feed only the logs below and the
    // foreign list, never the record taken.
    const std::vector<std::wstring> named =
        FindSubkeysByValue(kInstallerProductsKeyPath, strDisplayName, L"ProductName", bView);
    const std::wstring strOwnPacked = PackProductCode(strProductCode);
    CRegistry own = CRegistry::OnRoot(HKEY_LOCAL_MACHINE);
    own.m_b64BitView = bView;
    // The own record exists only when the packed code is valid and its key opens.
    const bool bOwnExists = !strOwnPacked.empty() &&
                            own.SetKey(std::wstring(kInstallerProductsKeyPath) + L"\\" + strOwnPacked, FALSE);
    const ProductSIDChoice choice = ChooseProductSID(named, strOwnPacked, bOwnExists);

    // Another product of the same name must not lose its registration instead.
    for (const auto& strForeign : choice.foreign)
        LogForceUinst(L"FindProductSID - record %s is named (%s) but is not the record of %s (%s), not taken",
                      strForeign.c_str(), strDisplayName.c_str(), strProductCode.c_str(), strOwnPacked.c_str());
    if (choice.strTaken.empty()) {
        LogForceUinst(L"FindProductSID - no product record of %s (%s)", strProductCode.c_str(),
                      strOwnPacked.c_str());
        return {};
    }
    const std::wstring strOwnName = own.GetStringValue(L"ProductName");
    // A different name is only logged; the record at the product's own packed code is still taken.
    if (!zivo::SameTextNoCase(strOwnName, strDisplayName))
        LogForceUinst(L"FindProductSID - record %s of %s is named (%s), the uninstall entry (%s)",
                      choice.strTaken.c_str(), strProductCode.c_str(), strOwnName.c_str(),
                      strDisplayName.c_str());
    // named exceeds foreign only when the own record was among the named ones, so this logs when
    // it shared its name with others; for example named 3, foreign 2.
    if (named.size() > 1 && named.size() > choice.foreign.size())
        LogForceUinst(L"FindProductSID - %d products named (%s), took %s",
                      static_cast<int>(named.size()), strDisplayName.c_str(), choice.strTaken.c_str());
    return choice.strTaken;
}

int RemoveInstallerRecords(const InstallerRecordsTarget& target) {
    const std::wstring& strProductSID = target.strProductSID;
    const std::wstring& strProductCode = target.strProductCode;
    // Empty names would address the parent keys themselves.
    if (strProductSID.empty() || strProductCode.empty()) return 0;
    const BOOL bView = InstallerRecordsIn64BitView(target.bWindows64);
    const KeyTreeDeleter deleteKeyTree = target.deleteKeyTree;
    // Every step runs even after a failure; bResult ends 0 when any noted step failed.
    int bResult = 1;
    // A failure names its key, so that the log tells what is left behind.
    const auto note = [&bResult](int bDone, HKEY hRoot, const std::wstring& strPath, BOOL b64BitView) {
        if (!bDone)
            LogForceUinst(L"RemoveRegistry - cannot delete %s\\%s (%s view)",
                          hRoot == HKEY_CURRENT_USER ? L"HKCU" : L"HKLM", strPath.c_str(),
                          b64BitView ? L"64-bit" : L"32-bit");
        bResult &= bDone;
    };
    const auto deleteTree = [&](const std::wstring& strPath, HKEY hRoot, BOOL b64BitView) {
        note(deleteKeyTree(strPath, hRoot, b64BitView), hRoot, strPath, b64BitView);
    };
    const auto removeValue = [&](const std::wstring& strPath) {
        note(RemoveProductValue(strPath, strProductSID, bView, deleteKeyTree), HKEY_LOCAL_MACHINE, strPath,
             bView);
    };

    // Components and the system user's product record.
    const std::wstring strComponents = std::wstring(kSystemUserDataKeyPath) + L"\\Components";
    std::vector<std::wstring> components;
    // Each component key holding a value named the SID loses that value, and the key is deleted
    // when nothing else is left in it.
    CollectSubkeysWithValueName(components, strComponents, strProductSID, bView);
    for (const auto& strComponent : components) removeValue(strComponents + L"\\" + strComponent);
    deleteTree(std::wstring(kSystemUserDataKeyPath) + L"\\Products\\" + strProductSID, HKEY_LOCAL_MACHINE,
               bView);

    // Folder records; a missing one is no failure.
    CRegistry folders = CRegistry::OnRoot(HKEY_LOCAL_MACHINE);
    // Folder values are deleted without being noted, so their results never change bResult.
    if (folders.SetKey(kInstallerFoldersKeyPath, FALSE)) {
        for (const wchar_t* pszSub : {L"plugin", L"VirtualDriver", L"VirtualDriver\\64bits",
                                      L"VirtualDriver\\utils"})
            folders.DeleteValue(target.strInstallLocation + L"\\Server\\" + pszSub + L"\\");
        wchar_t szWindows[MAX_PATH] = {};
        HRESULT hr;
        {
            // The Windows folder is resolved while a CImpersonateUser object is in scope, which
            // ends before the value is deleted.
            CImpersonateUser user;
            hr = ::SHGetFolderPathW(nullptr, CSIDL_WINDOWS, nullptr, SHGFP_TYPE_CURRENT, szWindows);
        }
        if (SUCCEEDED(hr))
            folders.DeleteValue(std::wstring(szWindows) + L"\\Installer\\" + strProductCode + L"\\");
    }

    // Features, products and upgrade codes under the classes and the installer.
    for (const wchar_t* pszSub : {L"\\Features\\", L"\\Products\\"})
        deleteTree(kInstallerClassesKeyPath + std::wstring(pszSub) + strProductSID, HKEY_LOCAL_MACHINE, bView);
    // In each base only the first upgrade-code key holding the SID value is handled.
    for (const wchar_t* pszBase : {kInstallerClassesKeyPath, kInstallerKeyPath}) {
        const std::wstring strUpgradeCodes = std::wstring(pszBase) + L"\\UpgradeCodes";
        const std::wstring strUpgrade =
            FindSubkeyByValue(strUpgradeCodes, strProductSID, nullptr, bView);
        if (!strUpgrade.empty()) removeValue(strUpgradeCodes + L"\\" + strUpgrade);
    }

    // Uninstall entries, in the 32-bit view like the discovery that found them.
    for (const wchar_t* pszPrefix : {L"", L"InstallShield_"})
        deleteTree(std::wstring(kUninstallKeyPath) + L"\\" + pszPrefix + strProductCode, HKEY_LOCAL_MACHINE,
                   FALSE);

    // The settings key is removed under both HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER in the
    // 32-bit view; a null or empty key, as with no kind row, is skipped.
    const wchar_t* pszSettingsKey = target.pszSettingsKey;
    if (pszSettingsKey != nullptr && pszSettingsKey[0] != L'\0') {
        deleteTree(pszSettingsKey, HKEY_LOCAL_MACHINE, FALSE);
        deleteTree(pszSettingsKey, HKEY_CURRENT_USER, FALSE);
    }
    // 1 only when every noted deletion succeeded or found nothing to delete.
    return bResult;
}
