#pragma once
// Removing an installed edition before the package is installed: through its own
// Windows Installer or InstallShield uninstaller, or by force.
#include <windows.h>

#include <functional>
#include <string>

#include "discover/product_record.h"
#include "flows/left_behind.h"
#include "flows/uninstall_route.h"

// TRUE when the edition is gone or had no uninstall entry.
BOOL RunUninstall(ProductRecord& product, const std::wstring& strPackageProductCode, BOOL bSilent);
// The same with the console-token question answered by the caller, and the
// limit for the processes the uninstaller leaves behind.
BOOL RunUninstallWith(ProductRecord& product, const std::wstring& strPackageProductCode,
                      BOOL bSilent, const std::function<bool()>& hasConsoleUserToken,
                      DWORD dwLeftBehindLimitMs = kLeftBehindLimitMs);

// How one edition would be removed, decided once for the run that removes it and
// for the plan that notes it: whether its uninstall entry was found (nothing to
// remove without one), the route, the command the route starts (empty for a forced
// removal) and, for a forced one, its kind.
struct SRemovalChoice {
    bool bEntryFound = false;
    UninstallRoute route = UninstallRoute::AsIs;
    std::wstring strCommand;
    ProductKind forceKind = PRODUCT_KIND_NONE;
};
// Looks the entry up (FindUninstallEntry fills the record's uninstall facts) and
// decides; strFolder is the working folder the command runs in.
SRemovalChoice ChooseRemoval(ProductRecord& product, BOOL bSilent, bool bConsoleUserToken,
                             const std::wstring& strFolder);

// The kind of forced removal for the edition (logged as the removal logs it).
ProductKind ForceKindFor(const ProductRecord& product);
// The command line the route starts in that working folder; empty for a forced removal.
std::wstring UninstallCommandFor(UninstallRoute route, const ProductRecord& product,
                                 const std::wstring& strFolder, BOOL bSilent);

// Copies sourceName to targetName in the current folder with every oldCode
// replaced by newCode (through the thread's ANSI code page).
BOOL TransProductID(const std::wstring& strOldCode, const std::wstring& strSourceName,
                    const std::wstring& strTargetName, const std::wstring& strNewCode);
// Renames a file of the current folder; fails when the target exists.
BOOL RenameSetupfile(const std::wstring& strSourceName, const std::wstring& strTargetName);

// Returns once the uninstaller's children have ended, looking once a second: its
// copies and Windows Installer without a limit, any other for up to dwLimitMs
// after the uninstaller ended (then logged and no longer waited for).
void WaitForProcessesLeftBehind(const SUninstallerFacts& uninstaller, DWORD dwLimitMs);
