#pragma once
// What a plan's step would do on this machine, read by the rules the step itself
// uses when it runs (the backup's naming, ChooseRemoval, ForeseeSteps beside
// ForceUninstall, PrepareSetup) and noted in the plan. Nothing is run or changed;
// the reads log as the steps' own reads do.
#include <windows.h>

#include <string>

#include "discover/product_info.h"
#include "plan/run_plan.h"

// The keys a backup of the edition would carry, both hives; true with the updater
// preferences it would read and later put back.
bool ForeseeBackup(SPlanForesight& foresight, const ProductRecord& edition, bool bCompatible,
                   SPlanUpdaterSettings* pUpdater);

// The removal as the step would choose it; whether the plan foresees the edition
// gone: an uninstaller is taken as succeeding, a forced removal fails at the step
// its facts say it would stop at (its steps noted either way).
bool ForeseeRemoval(SPlanRemoval& removal, const ProductRecord& edition, BOOL bSilent);

// The install: its command, whether the service is set up after it, and whether
// the package's deployment value is handed over.
void ForeseeInstall(SPlanForesight& foresight, const std::wstring& strExtraProperties, const std::wstring& strUserInfo,
                    const CProductInfoReg& current, BOOL bSilent, int nSetupMode, bool bForceServerMode);
