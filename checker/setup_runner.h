#pragma once
// Installing the package: msiexec on setup.msi in the working folder.
#include <windows.h>

#include <string>

#include "product_info.h"

enum {
    SETUP_MODE_NEW = 0,
    SETUP_MODE_UPGRADE = 1,
    SETUP_MODE_MINOR = 2,
};

void RunSetup(const std::wstring& strExtraProperties, const std::wstring& strUserInfo,
              CProductInfoReg& current, const std::wstring& strPackageProductCode, BOOL bSilent,
              int nSetupMode);
