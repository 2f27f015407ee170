#include "plan/plan_foresight.h"

#include <vector>

#include "base/process_launch.h"
#include "flows/settings_carry.h"
#include "flows/setup_runner.h"
#include "flows/uninstall_route.h"
#include "flows/uninstaller.h"
#include "forced/force_uninstaller.h"
#include "impersonate_user.h"
#include "registry.h"

namespace {

bool KeyExists(HKEY hRoot, const std::wstring& path) {
    CRegistry reg = CRegistry::OnRoot(hRoot);
    return !path.empty() && reg.SetKey(path, FALSE) != FALSE;
}

// The forced removal's steps as ForceUninstall would take them; false when it
// would stop at one.
bool ForeseeForcedRemoval(SPlanRemoval& removal, const std::wstring& strProductCode, int nKind) {
    removal.forcedSteps.clear();
    removal.strForcedStopsAt.clear();
    CForceUninstaller uninstaller;
    std::vector<CForceUninstaller::ForeseenStep> steps;
    ForceStep stopsAt = ForceStep::ProductInfo;
    const bool bThrough = uninstaller.ForeseeSteps(strProductCode, nKind, steps, &stopsAt);
    for (const auto& foreseen : steps) removal.forcedSteps.push_back({ForceStepName(foreseen.step), foreseen.commands});
    if (!bThrough) removal.strForcedStopsAt = ForceStepName(stopsAt);
    return bThrough;
}

} // namespace

bool ForeseeBackup(SPlanForesight& foresight, const ProductRecord& edition, bool bCompatible,
                   SPlanUpdaterSettings* pUpdater) {
    // Named on a copy, as the backup names them; a key that is not there is not carried.
    ProductRecord record = edition;
    bool bUpdater = false;
    if (bCompatible) {
        NameCompatibleBackupKeys(record);
    } else {
        NameProductBackupKeys(record);
        DWORD dwEnable = 0, dwNever = 0;
        bUpdater = ReadUpdaterSettings(record.strUpdaterPlatform, &dwEnable, &dwNever) != FALSE;
        if (bUpdater) *pUpdater = {record.strUpdaterPlatform, dwEnable, dwNever};
    }
    foresight.carried.push_back({record.strRegName, L"HKLM", record.strMachineKey, record.strMachineBackupKey,
                            KeyExists(HKEY_LOCAL_MACHINE, record.strMachineKey)});
    foresight.carried.push_back({record.strRegName, L"HKCU", record.strUserKey, record.strUserBackupKey,
                            KeyExists(HKEY_CURRENT_USER, record.strUserKey)});
    return bUpdater;
}

bool ForeseeRemoval(SPlanRemoval& removal, const ProductRecord& edition, BOOL bSilent) {
    removal.bPlanned = true;
    removal.bSilent = bSilent;
    // The removal's own choice, made on a copy: the step makes it again when it runs,
    // after the removals before it.
    ProductRecord record = edition;
    const SRemovalChoice choice = ChooseRemoval(record, bSilent, HasConsoleUserToken() != FALSE, CurrentFolder());
    removal.bEntryFound = choice.bEntryFound;
    if (!removal.bEntryFound) return true;
    removal.strRoute = choice.pRoute->planName.value;
    if (!choice.pRoute->forceKind) {
        removal.strCommand = choice.strCommand;
        return true;
    }
    removal.nForceKind = static_cast<int>(choice.pRoute->forceKind(record));
    return ForeseeForcedRemoval(removal, record.strProductId, removal.nForceKind);
}

void ForeseeInstall(SPlanForesight& foresight, const std::wstring& strExtraProperties, const std::wstring& strUserInfo,
                    const CProductInfoReg& current, BOOL bSilent, int nSetupMode, bool bForceServerMode) {
    const SSetupStart setup =
        PrepareSetup(strExtraProperties, strUserInfo, current, bSilent, nSetupMode, bForceServerMode);
    foresight.bInstall = true;
    foresight.nSetupMode = nSetupMode;
    foresight.strInstallCommand = setup.strCommand;
    foresight.bServiceSetUpAfter = setup.bSpecial;
    // The install hands the package's value over when it has one.
    foresight.bDeploymentValueHandedOver = !current.m_strDCodeHash.empty();
}
