#pragma once
// The Windows Installer records and uninstall entries of a product taken away by
// force: found through its packed product code, deleted key by key. A step of the
// forced removal, working on the facts it is given.
#include <windows.h>

#include <string>
#include <vector>

inline constexpr const wchar_t* kInstallerClassesKeyPath = L"SOFTWARE\\Classes\\Installer";
inline constexpr const wchar_t* kInstallerKeyPath =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer";
inline constexpr const wchar_t* kInstallerProductsKeyPath = L"SOFTWARE\\Classes\\Installer\\Products";
inline constexpr const wchar_t* kSystemUserDataKeyPath =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18";
inline constexpr const wchar_t* kInstallerFoldersKeyPath =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\Folders";

// Windows Installer keeps its records in the 64-bit view wherever there is one;
// on 32-bit Windows the process's default view is the only one. The result is the
// 64-bit flag of the registry access.
BOOL InstallerRecordsIn64BitView(BOOL bWindows64);

// The subkeys of the key at strPath that match, in index order, the first nMost of
// them. With a value name: that string value equals strText, ignoring case. Without
// one (null): the subkey has a value named strText, ignoring case.
std::vector<std::wstring> FindSubkeysByValue(const std::wstring& strPath, const std::wstring& strText,
                                             const wchar_t* pszValueName, BOOL b64BitView,
                                             size_t nMost = static_cast<size_t>(-1));
// The first subkey that matches as in FindSubkeysByValue, or an empty text.
std::wstring FindSubkeyByValue(const std::wstring& strPath, const std::wstring& strText,
                               const wchar_t* pszValueName, BOOL b64BitView);
// Every subkey, in index order, that holds a value named strValueName; 1 when
// there is at least one.
int CollectSubkeysWithValueName(std::vector<std::wstring>& subkeys, const std::wstring& strPath,
                                const std::wstring& strValueName, BOOL b64BitView);
// 1 when the key is gone: missing, or deleted with everything below it.
int DeleteKeyTree(const std::wstring& strPath, HKEY hRoot, BOOL b64BitView);
// How the record clean-up deletes a key: DeleteKeyTree, or a test's stand-in for a
// delete that fails (Wine has no key permissions to refuse one).
using KeyTreeDeleter = int (*)(const std::wstring& strPath, HKEY hRoot, BOOL b64BitView);
// Removes one product's value from a key that can list several products (a
// component or an upgrade code); the key goes only when nothing else is left in
// it. 1 when the value and an emptied key are gone.
int RemoveProductValue(const std::wstring& strPath, const std::wstring& strValueName,
                       BOOL b64BitView, KeyTreeDeleter deleteKeyTree = DeleteKeyTree);

// The name Windows Installer files a product code under ("{A1B2C3D4-0001-...}" ->
// "4D3C2B1A1000..."); empty for text that is not a braced GUID.
std::wstring PackProductCode(const std::wstring& strCode);

// Which product record a removal takes: only the one filed under the product's
// own packed code, whatever its name; the records carrying the product's name
// under other codes belong to other products and are never taken.
struct ProductSIDChoice {
    std::wstring strTaken;              // empty: the product has no record of its own
    std::vector<std::wstring> foreign;  // named like the product, filed under another code
};
ProductSIDChoice ChooseProductSID(const std::vector<std::wstring>& named, const std::wstring& strOwnPacked,
                                  bool bOwnRecordExists);

// The product's packed code: its own product record in the installer view of that
// Windows, found by its code (chosen by ChooseProductSID); empty when there is
// none. A differing name and the namesakes not taken are logged.
std::wstring FindOwnProductSID(const std::wstring& strDisplayName, const std::wstring& strProductCode,
                               BOOL bWindows64);

// What the record clean-up takes away.
struct InstallerRecordsTarget {
    std::wstring strProductCode;      // upper case; names the uninstall entries
    std::wstring strProductSID;       // the packed code the records are filed under
    std::wstring strInstallLocation;  // names the folder records
    const wchar_t* pszSettingsKey;    // removed too when not null or empty (HKLM and HKCU)
    BOOL bWindows64;                  // selects the installer view
    KeyTreeDeleter deleteKeyTree = DeleteKeyTree;
};
// Deletes the product's installer records, folder records and uninstall entries
// (and the settings key). Every deletion is tried, each failure logged with its
// key and view; 1 when all succeeded.
int RemoveInstallerRecords(const InstallerRecordsTarget& target);
