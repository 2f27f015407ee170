/*
 * Builds a Windows Installer entry's removal command from its UninstallString with the quiet and
 * verbose-log switches, and holds that log while the uninstaller runs.
 */
#include "flows/route_windows_installer.h"

#include "flows/installer_log.h"

std::wstring BuildMsiUninstallCommand(const std::wstring& strUninstallString,
                                      const std::wstring& strLogPath, BOOL bSilent) {
    // With bSilent, string S and log L give S /qn /l*v "L"; without it, the /qn is left out.
    return strUninstallString + (bSilent ? L" /qn /l*v \"" : L" /l*v \"") + strLogPath + L"\"";
}

std::wstring WindowsInstallerCommand(const ProductRecord& product, const std::wstring&, BOOL bSilent) {
    return BuildMsiUninstallCommand(product.strUninstallString, product.strMsiLogPath, bSilent);
}

bool HoldWindowsInstallerLog(SRouteRun& run) {
    run.heldLog = HoldLogForMsiexec(run.product.strMsiLogPath, run.strCommand, L"RunUnInstall");
    // Returns true whatever the hold yields, so this step never keeps the uninstaller from
    // starting.
    return true;
}
