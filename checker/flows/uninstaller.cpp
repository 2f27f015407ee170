/*
 * Removes one installed edition. ChooseRemoval finds its uninstall entry and picks a route from
 * the route table. RunUninstallWith then either forces the removal, or runs the route's
 * preparation, starts the uninstaller by its resolved program and waits for it and for the
 * processes it left behind. Success is judged by whether the uninstall entry is gone, before the
 * route's clean-up. WaitForProcessesLeftBehind polls process snapshots once a second and leaves
 * each verdict to JudgeLeftBehind.
 */
#include "flows/uninstaller.h"

#include <vector>

#include "base/check_log.h"
#include "forced/force_uninstaller.h"
#include "handles.h"
#include "impersonate_user.h"
#include "process_facts.h"
#include "process_snapshot.h"
#include "text.h"
#include "discover/install_decision.h"
#include "flows/installer_log.h"
#include "base/process_launch.h"
#include "discover/product_discovery.h"
#include "registry.h"
#include "flows/uninstall_route.h"
#include "flows/uninstall_program.h"
#include "system_folders.h"

SRemovalChoice ChooseRemoval(ProductRecord& product, BOOL bSilent, bool bConsoleUserToken,
                             const std::wstring& strFolder) {
    SRemovalChoice choice;
    // Without an entry the choice is returned before any route is picked, and RunUninstallWith
    // treats that as nothing to remove.
    choice.bEntryFound = FindUninstallEntry(product) != 0;
    if (!choice.bEntryFound) return choice;
    choice.pRoute = &ChooseUninstallRoute(bConsoleUserToken, product.m_bUseMsiInstaller, bSilent);
    // The forced route fills no command, so its command text stays empty.
    if (choice.pRoute->command) choice.strCommand = choice.pRoute->command(product, strFolder, bSilent);
    return choice;
}

void WaitForProcessesLeftBehind(const SUninstallerFacts& uninstaller, DWORD dwLimitMs) {
    const ULONGLONG ullStart = ::GetTickCount64();
    std::vector<zivo::ProcessEntry> processes;
    bool bSeen = false;
    for (;;) {
        std::vector<zivo::ProcessEntry> now;
        if (zivo::SnapshotProcesses(now)) {
            // Only the uninstaller's children are opened; the rest need no times.
            for (zivo::ProcessEntry& process : now)
                if (process.dwParentId == uninstaller.dwProcessId)
                    process.ullCreationTime = zivo::ProcessCreationTime(process.dwProcessId);
            processes = std::move(now);
            bSeen = true;
        } else if (!bSeen) {
            return;  // no snapshot at all: nothing known to wait for
        }           // otherwise the processes of the last snapshot, judged again
        const SLeftBehindVerdict verdict =
            JudgeLeftBehind(processes, uninstaller, ::GetTickCount64() - ullStart, dwLimitMs);
        // Done ends the wait; GiveUp first logs each abandoned process; anything else sleeps a
        // second and looks again.
        if (verdict.step == LeftBehindStep::Done) return;
        if (verdict.step == LeftBehindStep::GiveUp) {
            for (const zivo::ProcessEntry& process : verdict.abandoned)
                WriteCheckLog(L"RunUnInstall left behind %s (pid:%u) still running; no longer waited for",
                              process.strExeName.c_str(), static_cast<unsigned>(process.dwProcessId));
            return;
        }
        ::Sleep(1000);
    }
}

BOOL RunUninstall(ProductRecord& product, const std::wstring& strPackageProductCode, BOOL bSilent) {
    return RunUninstallWith(product, strPackageProductCode, bSilent,
                            [] { return HasConsoleUserToken() != FALSE; });
}

BOOL RunUninstallWith(ProductRecord& product, const std::wstring& strPackageProductCode,
                      BOOL bSilent, const std::function<bool()>& hasConsoleUserToken,
                      DWORD dwLeftBehindLimitMs) {
    WriteCheckLog(L"RunUninstall start");
    const std::wstring folder = CurrentFolder();
    const SRemovalChoice choice = ChooseRemoval(product, bSilent, hasConsoleUserToken(), folder);
    // An edition without an uninstall entry has nothing to remove, which counts as success.
    if (!choice.bEntryFound) return TRUE;
    WriteCheckLog(L"m_nUpdateStat:%d, bSilent:%d, m_bUseMsiInstaller:%d", product.m_nUpdateStat,
                  bSilent, product.m_bUseMsiInstaller);

    const SRemovalRoute& route = *choice.pRoute;
    if (route.forceKind) {
        // Chosen (and logged) only now, after the line above.
        const ProductKind kind = route.forceKind(product);
        CForceUninstaller uninstaller;
        // Only a result of 1 counts as removed; on this path the uninstall entry is not checked
        // and no clean-up runs.
        return uninstaller.ForceUninstall(product.strProductId, kind) == 1 ? TRUE : FALSE;
    }

    // The run refers to the product and the product code through references and starts with no
    // held log; the route's prepare may fill heldLog and rewrite the command.
    SRouteRun run{product, strPackageProductCode, bSilent, choice.strCommand, {}};
    const bool bPrepared = !route.prepare || route.prepare(run);
    if (!bPrepared) run.strCommand.clear();  // nothing is started
    const std::wstring commandLine = run.strCommand;
    WriteCheckLog(L"RunUnInstall start");
    WriteCheckLog(L"RunUnInstall command:%s", commandLine.c_str());
    // Named as application, so no part of the line is searched for.
    const std::wstring program = commandLine.empty()
                                     ? std::wstring()
                                     : UninstallProgramFor(commandLine, GetSystemFolder(), IsExistingFile);
    if (!commandLine.empty() && program.empty())
        WriteCheckLog(L"RunUnInstall no existing program in the uninstall string");
    PROCESS_INFORMATION pi = {};
    if (!program.empty() &&
        LaunchProcess(program, &pi, commandLine.c_str(), folder, SW_SHOWNORMAL, FALSE)) {
        zivo::CHandle process(pi.hProcess);
        zivo::CHandle thread(pi.hThread);
        SUninstallerFacts uninstaller;
        uninstaller.dwProcessId = pi.dwProcessId;
        uninstaller.strExeName = zivo::ProcessImageFileName(process.Get());
        ::WaitForSingleObject(process.Get(), INFINITE);
        // Read before the handle goes: the times tell the uninstaller's children
        // from processes that had or got its id.
        const zivo::ProcessTimes times = zivo::ReadProcessTimes(process.Get());
        uninstaller.ullCreationTime = times.ullCreation;
        uninstaller.ullExitTime = times.ullExit;
        // Logged only: the removal is judged by its uninstall entry.
        DWORD dwExitCode = 0;
        if (::GetExitCodeProcess(process.Get(), &dwExitCode))
            WriteCheckLog(L"RunUnInstall exit code:%d", static_cast<int>(dwExitCode));
        // The held log is let go once the uninstaller has ended, before the wait for what it left
        // behind.
        run.heldLog.Reset();
        WaitForProcessesLeftBehind(uninstaller, dwLeftBehindLimitMs);
    } else {
        WriteCheckLog(L"RunUnInstall fail");
    }
    WriteCheckLog(L"RunUnInstall stop");

    BOOL result = FALSE;
    // The result rests only on the entry being gone: a zero exit code with the entry still present
    // is a failure.
    if (!UninstallEntryExists(product)) {
        WriteCheckLog(L"RunUnInstall success");
        result = TRUE;
    }
    // Clean-up runs whatever the result, but only when preparation succeeded; for the
    // response-file route that is RestoreResponseFile.
    if (bPrepared && route.cleanUp) route.cleanUp(run);
    WriteCheckLog(L"RunUninstall finish");
    return result;
}
