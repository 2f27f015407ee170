#pragma once
// How an installed edition is removed, and the command lines for it, as plain
// data in and out.
#include <windows.h>

#include <functional>
#include <string>

#include "discover/editions.h"

enum class UninstallRoute {
    Forced,            // taken away by the checker itself
    WindowsInstaller,  // its UninstallString with the installer's switches
    ResponseFile,      // its InstallShield uninstaller, silent, answered by uninst.iss
    AsIs,              // its InstallShield uninstaller with its own dialogs
};

// A silent run over an InstallShield edition is forced when the console user's
// token can be had (the checker runs as the local system account).
UninstallRoute ChooseUninstallRoute(bool bConsoleUserToken, int nUseMsiInstaller, BOOL bSilent);

// Kind of forced removal: PRODUCT_KIND_LEGACY for a streamer edition; for a
// compatible record PRODUCT_KIND_BUSINESS, or PRODUCT_KIND_BUSINESS_MAIN for the
// business edition whose code the streamer key also carries as PRODUCTID.
// readServerKeyProductId is asked only for the business edition's code and answers
// empty when the streamer key cannot be opened.
ProductKind ChooseForceKind(int nUpdateStat, const std::wstring& strProductId,
                            const std::function<std::wstring()>& readServerKeyProductId);

// "UninstallString /qn /l*v "log"" (silent) or without /qn.
std::wstring BuildMsiUninstallCommand(const std::wstring& strUninstallString,
                                      const std::wstring& strLogPath, BOOL bSilent);
// "UninstallString -s -f1"folder\uninst.iss"".
std::wstring BuildResponseFileCommand(const std::wstring& strUninstallString,
                                      const std::wstring& strFolder);

