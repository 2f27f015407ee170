#pragma once
// The flows that carry settings across the removal of installed editions and
// then install the package. Each takes the installed editions, the package's
// ProductCode, the run's silent flag, the extra installer properties and the
// user information.
#include <windows.h>

#include <string>

#include "product_info.h"

// One signature for all four flows.
using UpgradeFlow = void(CProductInfoReg& current, const std::wstring& strPackageProductCode,
                         BOOL bSilent, const std::wstring& strExtraProperties,
                         const std::wstring& strUserInfo);

UpgradeFlow DoDiffProductInstall;  // another edition installed
UpgradeFlow DoMinorUpgrade;        // the same product, upgraded in place
UpgradeFlow DoMajorUpgrade;        // the same upgrade line or updater identity
UpgradeFlow DoCompatibleUpgrade;   // an edition setup.ini lists as compatible
