/*
 * Test helpers that set up a registry sandbox and read and write the product and uninstall keys
 * under the machine hive's 32-bit view and the user keys under the user hive's 64-bit view.
 * MakeProductSandbox lists the keys a test may change before it writes to them. The setters report
 * a failed write through gtest assertions. The getters return fallback values instead of failing.
 */
#include "checker_registry.h"

#include <gtest/gtest.h>

namespace checker_test {

// Covers the server, business and platform keys, "_bak" copies of the first two, and for each
// product code both its plain uninstall entry and its "InstallShield_" entry; an empty list gives
// only the five fixed keys.
CRegSandbox MakeProductSandbox(const std::vector<std::wstring>& productCodes) {
    std::vector<std::wstring> keys = {kServerKey,         kBusinessKey,         kPlatformsKey,
                                      kServerKey + L"_bak", kBusinessKey + L"_bak"};
    for (const auto& code : productCodes) {
        keys.push_back(kUninstallKey + L"\\" + code);
        keys.push_back(kUninstallKey + L"\\InstallShield_" + code);
    }
    return CRegSandbox(keys);
}

// The size passed counts the terminating null: "ab" is written as 6 bytes. A failed ASSERT only
// returns from this helper, so the calling test goes on running unless it checks for a fatal
// failure.
void SetString(const std::wstring& key, const std::wstring& name, const std::wstring& value,
               DWORD type) {
    ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, key, KEY_WOW64_32KEY, name, type, value.c_str(),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))))
        << "cannot write " << testing::PrintToString(key);
}

void SetDword(const std::wstring& key, const std::wstring& name, DWORD value) {
    ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, key, KEY_WOW64_32KEY, name, REG_DWORD, &value,
                            sizeof(value)));
}

// The result starts empty and the read's outcome is not checked, so callers see only the string.
std::wstring MachineString(const std::wstring& key, const wchar_t* name) {
    std::wstring value;
    RawGetString(HKEY_LOCAL_MACHINE, key, KEY_WOW64_32KEY, name, value);
    return value;
}

DWORD MachineDword(const std::wstring& key, const wchar_t* name) {
    // 0xFFFFFFFF is what a caller gets when the read does not set the value, which keeps an absent
    // DWORD apart from zero.
    DWORD value = 0xFFFFFFFF;
    RawGetDword(HKEY_LOCAL_MACHINE, key, KEY_WOW64_32KEY, name, value);
    return value;
}

bool MachineKey(const std::wstring& key) {
    return RawKeyExists(HKEY_LOCAL_MACHINE, key, KEY_WOW64_32KEY);
}

// User keys use the 64-bit view, while machine keys above use the 32-bit one.
std::wstring UserString(const std::wstring& key, const wchar_t* name) {
    std::wstring value;
    RawGetString(HKEY_CURRENT_USER, key, KEY_WOW64_64KEY, name, value);
    return value;
}

bool UserKey(const std::wstring& key) {
    return RawKeyExists(HKEY_CURRENT_USER, key, KEY_WOW64_64KEY);
}

void SetUserString(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    ASSERT_TRUE(RawSetValue(HKEY_CURRENT_USER, key, KEY_WOW64_64KEY, name, REG_SZ, value.c_str(),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))));
}

void CreateKey(const std::wstring& key) {
    HKEY handle = nullptr;
    // This opens the key if it already exists; the handle is closed at once, since only the key's
    // presence matters.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(handle);
}

// The key is always created; each empty argument leaves its value unwritten, so a test can build a
// key that lacks any of them.
void WriteProductKey(const std::wstring& key, const std::wstring& productId,
                     const std::wstring& upgradeId, const std::wstring& version,
                     const std::wstring& platform, const std::wstring& product) {
    CreateKey(key);
    if (!productId.empty()) SetString(key, L"PRODUCTID", productId);
    if (!upgradeId.empty()) SetString(key, L"UPGRADEID", upgradeId);
    if (!version.empty()) SetString(key, L"Version", version);
    if (!platform.empty()) SetString(key, L"NKW_NAME", platform);
    if (!product.empty()) SetString(key, L"NKW_PRODUCT", product);
}

// An empty command gives an entry with no UninstallString; a given command is stored as
// REG_EXPAND_SZ.
void WriteUninstallEntry(const std::wstring& entryName, const std::wstring& command) {
    const std::wstring key = kUninstallKey + L"\\" + entryName;
    CreateKey(key);
    SetString(key, L"DisplayName", L"Vantelo test edition");
    if (!command.empty()) SetString(key, L"UninstallString", command, REG_EXPAND_SZ);
}

} // namespace checker_test
