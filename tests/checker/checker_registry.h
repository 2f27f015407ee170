#pragma once
// Machine state for discovery tests: product keys, uninstall entries and updater
// platform keys in the 32-bit view, all inside one sandbox.
#include <windows.h>

#include <string>

#include "reg_sandbox.h"

namespace checker_test {

inline const std::wstring kServerKey = L"Software\\Vantelo Inc.\\Vantelo Remote Server";
inline const std::wstring kBusinessKey = L"Software\\Vantelo Inc.\\Vantelo Remote Server for Business";
inline const std::wstring kPlatformsKey =
    L"Software\\Vantelo Inc.\\Vantelo Software Updater\\Platforms";
inline const std::wstring kUninstallKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Sandbox over the streamer's product keys, the updater's platform keys and the
// uninstall entries of the given product codes (plain and "InstallShield_").
CRegSandbox MakeProductSandbox(const std::vector<std::wstring>& productCodes);

void SetString(const std::wstring& key, const std::wstring& name, const std::wstring& value,
               DWORD type = REG_SZ);
void SetDword(const std::wstring& key, const std::wstring& name, DWORD value);
void CreateKey(const std::wstring& key);

// Reading back what the code under test left: machine keys in the 32-bit view,
// the user's hive as it is. Missing values read as empty or 0xFFFFFFFF.
std::wstring MachineString(const std::wstring& key, const wchar_t* name);
DWORD MachineDword(const std::wstring& key, const wchar_t* name);
bool MachineKey(const std::wstring& key);
std::wstring UserString(const std::wstring& key, const wchar_t* name);
bool UserKey(const std::wstring& key);
void SetUserString(const std::wstring& key, const wchar_t* name, const std::wstring& value);

// A product key with the values discovery reads.
void WriteProductKey(const std::wstring& key, const std::wstring& productId,
                     const std::wstring& upgradeId, const std::wstring& version,
                     const std::wstring& platform = L"", const std::wstring& product = L"");
// An uninstall entry; an empty command writes none.
void WriteUninstallEntry(const std::wstring& entryName, const std::wstring& command);

} // namespace checker_test
