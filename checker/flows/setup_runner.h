#pragma once
// Installing the package: msiexec on setup.msi in the working folder.
#include <windows.h>

#include <functional>
#include <string>

#include "discover/product_info.h"
#include "base/run_outcome.h"
#include "flows/setup_command.h"

// The install's outcome: msiexec's exit code, or why it could not be started.
RunOutcome RunSetup(const std::wstring& strExtraProperties, const std::wstring& strUserInfo,
              CProductInfoReg& current, const std::wstring& strPackageProductCode, BOOL bSilent,
              int nSetupMode);

// The install command and whether the service is set up after it (the special
// case); reads the machine, changes nothing. bForceServerMode: several editions
// were confirmed for removal, so the install takes the server mode.
struct SSetupStart {
    std::wstring strCommand;
    bool bSpecial = false;
};
SSetupStart PrepareSetup(const std::wstring& strExtraProperties, const std::wstring& strUserInfo,
                         const CProductInfoReg& current, BOOL bSilent, int nSetupMode,
                         bool bForceServerMode);

// Starts the installer: (command line, process record to fill, working folder,
// special case). RunSetup starts it with LaunchWithUserEnvironment in the special
// case, else with LaunchProcess shown normally.
using SetupStarter =
    std::function<BOOL(const std::wstring&, PROCESS_INFORMATION*, const std::wstring&, bool)>;
RunOutcome RunSetupWith(const std::wstring& strExtraProperties, const std::wstring& strUserInfo,
                  CProductInfoReg& current, const std::wstring& strPackageProductCode,
                  BOOL bSilent, int nSetupMode, const SetupStarter& start);
