/*
 * Installs the package by running msiexec on setup.msi in the current folder and turns its exit
 * code into a RunOutcome. PrepareSetup builds the command and decides the special case from the
 * record and the machine. RunSetupWith logs the command and holds the msiexec log. It then starts
 * the process through the given starter and waits for it. Afterwards it updates the handover hash,
 * refreshes the shell and, in the special case, sets up the service by force. RunSetup is
 * RunSetupWith with the real launchers.
 */
#include "flows/setup_runner.h"

#include <shlobj.h>

#include "base/check_log.h"
#include "handover/dcode_hash.h"
#include "forced/force_uninstaller.h"
#include "handles.h"
#include "impersonate_user.h"
#include "discover/install_decision.h"
#include "flows/installer_log.h"
#include "base/process_launch.h"
#include "flows/settings_carry.h"
#include "flows/setup_command.h"

RunOutcome RunSetup(const std::wstring& strExtraProperties, const std::wstring& strUserInfo,
                    CProductInfoReg& current, const std::wstring& strPackageProductCode, BOOL bSilent,
                    int nSetupMode) {
    return RunSetupWith(strExtraProperties, strUserInfo, current, strPackageProductCode, bSilent,
                 nSetupMode,
                 [](const std::wstring& command, PROCESS_INFORMATION* pi,
                    const std::wstring& folder, bool bSpecial) {
                     // In the special case the same command and working folder go to
                     // LaunchWithUserEnvironment instead.
                     if (bSpecial) return LaunchWithUserEnvironment(command, pi, folder);
                     // The whole line as command line: no application name beyond the
                     // system's msiexec, shown normally, handles inherited.
                     return LaunchProcess(command, pi, nullptr, folder, SW_SHOWNORMAL, TRUE);
                 });
}

SSetupStart PrepareSetup(const std::wstring& strExtraProperties, const std::wstring& strUserInfo,
                         const CProductInfoReg& current, BOOL bSilent, int nSetupMode,
                         bool bForceServerMode) {
    SSetupCommandInput input;
    input.nMode = nSetupMode;
    input.bSilent = bSilent;
    input.strLogPath = current.m_strMsiLogPath;
    input.strExtraProperties = strExtraProperties;
    input.strUserInfo = strUserInfo;
    if (nSetupMode == SETUP_MODE_MINOR)
        input.bPackageNewer = IsPackageVersionAllowed(current, /*bMinor=*/false) == 1;
    if (nSetupMode == SETUP_MODE_UPGRADE || nSetupMode == SETUP_MODE_MINOR)
        input.nServerMode =
            bForceServerMode ? 1 : static_cast<int>(ReadServerMode());

    SSetupStart setup;
    setup.strCommand = BuildSetupCommand(input);
    const auto& products = current.m_vecCurrentInstallProduct;
    // The token test is asked only where it can matter.
    setup.bSpecial = !products.empty() && bSilent &&
                     IsSetupSpecialCase(true, HasConsoleUserToken() != FALSE,
                                        products.front()->m_bUseMsiInstaller, bSilent);
    return setup;
}

RunOutcome RunSetupWith(const std::wstring& strExtraProperties, const std::wstring& strUserInfo,
                  CProductInfoReg& current, const std::wstring& strPackageProductCode,
                  BOOL bSilent, int nSetupMode, const SetupStarter& start) {
    WriteCheckLog(L"RunSetup start");
    const std::wstring workFolder = CurrentFolder();
    SSetupStart setup = PrepareSetup(strExtraProperties, strUserInfo, current, bSilent, nSetupMode,
                                     current.m_bForceServerMode != 0);
    // The default log is the checker's own file, held until msiexec has ended.
    zivo::CHandle heldLog = HoldLogForMsiexec(current.m_strMsiLogPath, setup.strCommand, L"RunSetup");
    const std::wstring& command = setup.strCommand;
    const bool bSpecial = setup.bSpecial;
    if (bSpecial) WriteCheckLog(L"RunSetup using special case");
    // The line a plan's install command is checked against.
    WriteCheckLog(L"RunSetup command:%s", command.c_str());

    PROCESS_INFORMATION pi = {};
    const BOOL bStarted = start(command, &pi, workFolder, bSpecial);
    // Read right away, before the logging below can overwrite the thread's last error.
    const DWORD dwStartError = bStarted ? ERROR_SUCCESS : ::GetLastError();
    WriteCheckLog(L"RunSetup stop");
    if (!bStarted) {
        WriteCheckLog(L"RunSetup fail");
        return InstallerNotStarted(dwStartError);
    }
    DWORD dwExitCode = ERROR_INSTALL_FAILURE;
    {
        zivo::CHandle process(pi.hProcess);
        zivo::CHandle thread(pi.hThread);
        ::WaitForSingleObject(process.Get(), INFINITE);
        if (!::GetExitCodeProcess(process.Get(), &dwExitCode)) dwExitCode = ERROR_INSTALL_FAILURE;
    }
    // The log is released only after msiexec has ended and its handles were closed by the inner
    // scope.
    heldLog.Reset();
    WriteCheckLog(L"RunSetup exit code:%d", static_cast<int>(dwExitCode));

    if (VerifyDCode(current)) UpdateDH(current);
    // The hash is deleted whether or not it verified.
    DeleteDCodeHash();
    WriteCheckLog(L"Install finished");
    ::SHChangeNotify(SHCNE_UPDATEIMAGE, SHCNF_FLUSH, nullptr, nullptr);

    if (bSpecial) {
        WriteCheckLog(L"Force Install service");
        // The forced service setup runs for the package's product code; what it does has no effect
        // on the returned outcome.
        CForceUninstaller installer;
        installer.ExecuteProcess(strPackageProductCode);
    }
    return InstallerOutcome(dwExitCode);
}
