#pragma once
// One installed streamer edition as discovery found it, plus what the decision
// and the settings carry-over note about it.
#include <windows.h>

#include <memory>
#include <string>

#include "discover/update_status.h"

// A product key name setup.ini lists.
struct RegPathEntry {
    std::wstring strRegName;  // product key name under "Software\Vantelo Inc."
    int bMain = 0;            // 1 for the main path
};

struct CompatibleProduct {
    std::wstring strProductId;
    std::wstring strUpgradeId;
    std::wstring strUpdaterPlatform;
    std::wstring strRegBackTo;  // product key the settings go back to
    int nForceSteMode = 0;
};

struct ProductRecord {
    std::wstring strMsiLogPath;       // installer log of this product's removal
    std::wstring strRegName;          // product key name under "Software\Vantelo Inc."
    std::wstring strProductCode;      // compared with the package
    std::wstring strUpgradeCode;
    std::wstring strUpdaterPlatform;
    std::wstring strUpdaterProduct;
    std::wstring strVersion;          // dotted, may be empty
    std::wstring strProductId;        // the ProductCode as found; names the uninstall entry
    std::wstring strUninstallKey;
    std::wstring strUninstallString;
    int m_bUseMsiInstaller = 0;       // 1 Windows Installer entry, 0 InstallShield entry
    int bConsumerUpgrade = 0;         // old consumer install without cloud
    int nCloudEnable = 0;

    // Settings kept aside across the product's removal.
    BOOL bMachineBackupDone = FALSE;
    BOOL bMachineBackupIsBak = FALSE;
    std::wstring strMachineKey;
    std::wstring strMachineBackupKey;
    BOOL bUserBackupDone = FALSE;
    BOOL bUserBackupIsBak = FALSE;
    std::wstring strUserKey;
    std::wstring strUserBackupKey;
    BOOL bUpdaterSettingsSaved = FALSE;
    DWORD nEnableUpgradeEx = 0;
    DWORD nNeverRemindMe = 0;

    int m_nUpdateStat = UPDATE_DIFF_PRODUCT;
    const CompatibleProduct* pCompatible = nullptr;  // owned by the product description
};

