#pragma once
// What a run would do on this machine, gathered by the plan recorders as plain
// data; written out as the plan file.
#include <windows.h>

#include <string>
#include <vector>

struct SPlanDialog {
    int nId = 0;
    bool bShown = false;            // false: nobody could see it, the run skips it
    DWORD dwTimeLimitMs = INFINITE; // INFINITE: waits for the user
    int nUnattendedAnswer = 2;      // the answer that changes nothing
    int nPlanAnswer = 2;            // the answer the plan goes on with
};

// One step of a forced removal, named as its log names it.
struct SPlanForcedStep {
    std::wstring strStep;
    std::vector<std::wstring> commands;  // the programs it runs
};

struct SPlanRemoval {
    bool bPlanned = false;
    bool bEntryFound = false;
    BOOL bSilent = FALSE;
    std::wstring strRoute;          // windowsInstaller, responseFile, asIs, forced
    std::wstring strCommand;        // empty for a forced removal
    int nForceKind = -1;            // ProductKind of a forced removal
    std::vector<SPlanForcedStep> forcedSteps;  // the steps it would take, in order
    std::wstring strForcedStopsAt;  // the step it would stop at; empty: none foreseen
};

struct SPlanProduct {
    const void* pRecord = nullptr;  // which discovered record this is
    std::wstring strKey;            // product key name under the vendor key
    std::wstring strProductCode;
    std::wstring strUpgradeCode;
    std::wstring strVersion;
    std::wstring strProductId;      // the code its uninstall entry is named by
    int nUpdateStatus = 0;
    bool bKeptInPlace = false;      // upgraded in place, not removed
    SPlanRemoval removal;
};

struct SPlanCarry {
    std::wstring strProductKey;
    std::wstring strHive;           // HKLM or HKCU
    std::wstring strFrom;
    std::wstring strTo;
    bool bKeyExists = false;        // only an existing key is carried
};

struct SPlanUpdaterSettings {
    std::wstring strPlatform;
    DWORD dwEnableUpgradeEx = 0;
    DWORD dwNeverRemindMe = 0;
};

struct SRunPlan {
    bool bSilent = false;
    std::wstring strPackageProductCode;
    std::wstring strPackageUpgradeCode;
    std::wstring strPackageVersion;
    int nUpdateStatus = -1;
    std::wstring strFlow = L"none";
    std::vector<SPlanDialog> dialogs;
    std::vector<SPlanProduct> products;
    std::vector<SPlanCarry> carried;
    std::vector<SPlanUpdaterSettings> updaterSettings;
    bool bInstall = false;
    int nSetupMode = 0;
    std::wstring strInstallCommand;
    bool bServiceSetUpAfter = false;
    bool bDeploymentValueHandedOver = false;
    // The deployment code a plan run of the package would have stored (the launcher
    // tells it, deploy_values.h); none when the checker was planned on its own.
    bool bDeploymentCode = false;
    std::wstring strDeploymentRegion;
    size_t cchDeploymentCode = 0;
    DWORD dwExitCode = 0;
    std::wstring strOutcome;
};

// The entry for that record, added on first use.
SPlanProduct& PlanProductFor(SRunPlan& plan, const void* pRecord);
