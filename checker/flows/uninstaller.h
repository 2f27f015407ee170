#pragma once
// Removing an installed edition before the package is installed: through its own
// Windows Installer or InstallShield uninstaller, or by force.
#include <windows.h>

#include <functional>
#include <string>

#include "discover/product_record.h"
#include "flows/left_behind.h"
#include "flows/route_response_file.h"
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
// remove without one), the route's row and the command the route starts (empty for
// a route that starts none). A forced removal's kind is chosen when it is asked.
struct SRemovalChoice {
    bool bEntryFound = false;
    const SRemovalRoute* pRoute = nullptr;  // set when the entry was found
    std::wstring strCommand;
};
// Looks the entry up (FindUninstallEntry fills the record's uninstall facts) and
// decides; strFolder is the working folder the command runs in.
SRemovalChoice ChooseRemoval(ProductRecord& product, BOOL bSilent, bool bConsoleUserToken,
                             const std::wstring& strFolder);

// Returns once the uninstaller's children have ended, looking once a second: its
// copies and Windows Installer without a limit, any other for up to dwLimitMs
// after the uninstaller ended (then logged and no longer waited for).
void WaitForProcessesLeftBehind(const SUninstallerFacts& uninstaller, DWORD dwLimitMs);
