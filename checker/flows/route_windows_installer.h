#pragma once
// The removal route of a Windows Installer entry: its UninstallString with the
// installer's switches and a verbose log beside the check log.
#include <windows.h>

#include <string>

#include "flows/uninstall_route_row.h"

// "UninstallString /qn /l*v "log"" (silent) or without /qn.
std::wstring BuildMsiUninstallCommand(const std::wstring& strUninstallString,
                                      const std::wstring& strLogPath, BOOL bSilent);
std::wstring WindowsInstallerCommand(const ProductRecord& product, const std::wstring& strFolder, BOOL bSilent);
// msiexec's default log is the checker's own file, held until the uninstaller has
// ended (the command then names the file msiexec can write); always starts.
bool HoldWindowsInstallerLog(SRouteRun& run);
