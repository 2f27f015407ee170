#pragma once
// Finding the installed streamer editions: their product keys under
// "Software\Vantelo Inc.", their uninstall entries, and old InstallShield installs
// told apart by the updater's platform keys. Machine-wide, 32-bit view.
#include <string>

#include "discover/product_record.h"

inline constexpr const wchar_t* kUninstallKeyPath =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// 1 when the product key could be opened; fills the record from it.
int ReadProductKey(ProductRecord& record, const RegPathEntry& entry);
// 1 when an uninstall entry was found (an InstallShield entry needs an
// UninstallString, a Windows Installer entry does not).
int FindUninstallEntry(ProductRecord& record);
// The CloudEnable value of the record's product key, 0 when it cannot be read.
int ReadCloudEnable(const ProductRecord& record);
// Gives the record the identity of the first old InstallShield release whose
// uninstall entry exists (with its CloudEnable for the old consumer release); 1
// when there was one.
int ReadOldRelease(ProductRecord& record);
// Gives an old install the identity of the legacy edition the updater knows it as.
void ApplyLegacyEdition(ProductRecord& record);
// "Software\Vantelo Inc.\<name>", empty without a name.
std::wstring GetProductKeyPath(const ProductRecord& record);
// 1 while the uninstall entry found for the record still exists.
int UninstallEntryExists(const ProductRecord& record);
// 1 when the product key holds a value named TvServerMode.
int HasServerModeValue(const ProductRecord& record);
