#pragma once
// Removing an installed edition before the package is installed: through its own
// Windows Installer or InstallShield uninstaller, or by force.
#include <windows.h>

#include <functional>
#include <string>

#include "discover/product_record.h"

// TRUE when the edition is gone or had no uninstall entry.
BOOL RunUninstall(ProductRecord& product, const std::wstring& strPackageProductCode, BOOL bSilent);
// The same with the console-token question answered by the caller.
BOOL RunUninstallWith(ProductRecord& product, const std::wstring& strPackageProductCode,
                      BOOL bSilent, const std::function<bool()>& hasConsoleUserToken);

// Copies sourceName to targetName in the current folder with every oldCode
// replaced by newCode (through the thread's ANSI code page).
BOOL TransProductID(const std::wstring& strOldCode, const std::wstring& strSourceName,
                    const std::wstring& strTargetName, const std::wstring& strNewCode);
// Renames a file of the current folder; fails when the target exists.
BOOL RenameSetupfile(const std::wstring& strSourceName, const std::wstring& strTargetName);

// Returns once no process has parentId as its parent, looking once a second.
void WaitForProcessesLeftBehind(DWORD parentId);
