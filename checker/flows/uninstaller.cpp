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

namespace {

constexpr wchar_t kResponseFile[] = L"uninst.iss";
constexpr wchar_t kResponseBackup[] = L"uninst.bak";
// A response file is a few hundred bytes; anything near this is not one.
constexpr LONGLONG kMaxResponseFileBytes = 16 * 1024 * 1024;

std::wstring InCurrentFolder(const std::wstring& name) {
    return CurrentFolder() + L"\\" + name;
}

// Puts the shipped response file back after a silent InstallShield removal.
void RestoreResponseFile() {
    if (!::DeleteFileW(InCurrentFolder(kResponseFile).c_str()))
        WriteCheckLog(L"DeleteFile transfered file error");
    if (!RenameSetupfile(kResponseBackup, kResponseFile))
        WriteCheckLog(L"RenameSetupfile to setup.iss failed");
    if (!::DeleteFileW(InCurrentFolder(kResponseBackup).c_str()))
        WriteCheckLog(L"DeleteFile backup file error");
}

std::wstring ServerKeyProductId() {
    CRegistry reg = CRegistry::OnRoot(HKEY_LOCAL_MACHINE);
    if (!reg.OpenServerKey(FALSE)) return {};
    return reg.GetStringValue(L"PRODUCTID");
}

} // namespace

SRemovalChoice ChooseRemoval(ProductRecord& product, BOOL bSilent, bool bConsoleUserToken,
                             const std::wstring& strFolder) {
    SRemovalChoice choice;
    choice.bEntryFound = FindUninstallEntry(product) != 0;
    if (!choice.bEntryFound) return choice;
    choice.route = ChooseUninstallRoute(bConsoleUserToken, product.m_bUseMsiInstaller, bSilent);
    if (choice.route == UninstallRoute::Forced)
        choice.forceKind = ForceKindFor(product);
    else
        choice.strCommand = UninstallCommandFor(choice.route, product, strFolder, bSilent);
    return choice;
}

ProductKind ForceKindFor(const ProductRecord& product) {
    WriteCheckLog((product.m_nUpdateStat & UPDATE_COMPATIBLE) ? L"Force uninstall S4B"
                                                               : L"Force uninstall ST2");
    return ChooseForceKind(product.m_nUpdateStat, product.strProductId, ServerKeyProductId);
}

std::wstring UninstallCommandFor(UninstallRoute route, const ProductRecord& product,
                                 const std::wstring& strFolder, BOOL bSilent) {
    switch (route) {
    case UninstallRoute::WindowsInstaller:
        return BuildMsiUninstallCommand(product.strUninstallString, product.strMsiLogPath, bSilent);
    case UninstallRoute::ResponseFile:
        return BuildResponseFileCommand(product.strUninstallString, strFolder);
    case UninstallRoute::AsIs:
        return product.strUninstallString;
    case UninstallRoute::Forced:
    default:
        return {};
    }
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
    if (!choice.bEntryFound) return TRUE;
    WriteCheckLog(L"m_nUpdateStat:%d, bSilent:%d, m_bUseMsiInstaller:%d", product.m_nUpdateStat,
                  bSilent, product.m_bUseMsiInstaller);

    const UninstallRoute route = choice.route;
    if (route == UninstallRoute::Forced) {
        CForceUninstaller uninstaller;
        return uninstaller.ForceUninstall(product.strProductId, choice.forceKind) == 1 ? TRUE : FALSE;
    }

    std::wstring commandLine = choice.strCommand;
    bool bRewritten = false;
    if (route == UninstallRoute::ResponseFile) {
        // The command answers from uninst.iss, rewritten for this edition first; without
        // it, nothing is started.
        commandLine.clear();
        if (!RenameSetupfile(kResponseFile, kResponseBackup)) {
            WriteCheckLog(L"RenameSetupfile failed");
        } else if (!TransProductID(strPackageProductCode, kResponseBackup, kResponseFile,
                                   product.strProductId)) {
            WriteCheckLog(L"TransProductID failed");
        } else {
            commandLine = choice.strCommand;
            bRewritten = true;
            WriteCheckLog(L"TransProductID Success");
            WriteCheckLog(L"%s", commandLine.c_str());
        }
    }

    // msiexec's default log is the checker's own file, held until the uninstaller has ended.
    zivo::CHandle heldLog;
    if (route == UninstallRoute::WindowsInstaller)
        heldLog = HoldLogForMsiexec(product.strMsiLogPath, commandLine, L"RunUnInstall");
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
        heldLog.Reset();
        WaitForProcessesLeftBehind(uninstaller, dwLeftBehindLimitMs);
    } else {
        WriteCheckLog(L"RunUnInstall fail");
    }
    WriteCheckLog(L"RunUnInstall stop");

    BOOL result = FALSE;
    if (!UninstallEntryExists(product)) {
        WriteCheckLog(L"RunUnInstall success");
        result = TRUE;
    }
    if (bSilent && bRewritten) RestoreResponseFile();
    WriteCheckLog(L"RunUninstall finish");
    return result;
}

BOOL RenameSetupfile(const std::wstring& strSourceName, const std::wstring& strTargetName) {
    return ::MoveFileW(InCurrentFolder(strSourceName).c_str(),
                       InCurrentFolder(strTargetName).c_str());
}

BOOL TransProductID(const std::wstring& strOldCode, const std::wstring& strSourceName,
                    const std::wstring& strTargetName, const std::wstring& strNewCode) {
    zivo::CHandle source(::CreateFileW(InCurrentFolder(strSourceName).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    zivo::CHandle target(::CreateFileW(InCurrentFolder(strTargetName).c_str(), GENERIC_WRITE,
                                       FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!source || !target) {
        WriteCheckLog(L"TransProductID Open file error!");
        return FALSE;
    }
    LARGE_INTEGER size = {};
    DWORD read = 0;
    std::vector<char> bytes;
    bool ok = ::GetFileSizeEx(source.Get(), &size) && size.QuadPart >= 0 &&
              size.QuadPart <= kMaxResponseFileBytes;
    if (ok) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        ok = bytes.empty() || (::ReadFile(source.Get(), bytes.data(),
                                          static_cast<DWORD>(bytes.size()), &read, nullptr) &&
                               read == bytes.size());
    }
    if (!ok) {
        WriteCheckLog(L"TransProductID Read file error!");
        return FALSE;
    }
    const std::wstring text = zivo::WideFromBytes(CP_THREAD_ACP, std::string_view(bytes.data(), bytes.size()));
    const std::string out = zivo::BytesFromWide(CP_THREAD_ACP, zivo::ReplaceAllText(text, strOldCode, strNewCode));
    DWORD written = 0;
    if (!out.empty() && (!::WriteFile(target.Get(), out.data(), static_cast<DWORD>(out.size()),
                                      &written, nullptr) ||
                         written != out.size())) {
        WriteCheckLog(L"TransProductID Write file error!");
        return FALSE;
    }
    WriteCheckLog(L"TransProductID Write file success!");
    return TRUE;
}
