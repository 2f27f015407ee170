#pragma once
// The silent InstallShield removal route: the edition's uninstaller answered by
// the package's uninst.iss, rewritten for that edition's code for the span of the
// removal and put back after it.
#include <windows.h>

#include <string>

#include "flows/uninstall_route_row.h"

// "UninstallString -s -f1"folder\uninst.iss"".
std::wstring BuildResponseFileCommand(const std::wstring& strUninstallString,
                                      const std::wstring& strFolder);
std::wstring ResponseFileCommand(const ProductRecord& product, const std::wstring& strFolder, BOOL bSilent);
// Moves the shipped uninst.iss aside and writes it for the edition; false (and
// logged) when either fails, and then nothing is started.
bool RewriteResponseFile(SRouteRun& run);
// Puts the shipped response file back after the removal.
void RestoreResponseFile(SRouteRun& run);

// Copies sourceName to targetName in the current folder with every oldCode
// replaced by newCode (through the thread's ANSI code page).
BOOL TransProductID(const std::wstring& strOldCode, const std::wstring& strSourceName,
                    const std::wstring& strTargetName, const std::wstring& strNewCode);
// Renames a file of the current folder; fails when the target exists.
BOOL RenameSetupfile(const std::wstring& strSourceName, const std::wstring& strTargetName);
