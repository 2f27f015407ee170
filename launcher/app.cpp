#include "app.h"

#include <shellapi.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "deploy_code.h"
#include "deploy_values.h"
#include "launch_command.h"
#include "notice_box.h"
#include "ostrel_resource.h"
#include "running_image.h"
#include "environment_block.h"
#include "script_environment.h"
#include "switches.h"
#include "system_folders.h"
#include "unpack.h"
#include "utility.h"

namespace {

constexpr wchar_t kTag[] = L"CUnPackFileApp::InitInstance";
// Emptied, as the command interpreter's ">" would; others may read it meanwhile.
constexpr zivo::OwnFileAccess kScriptOutputAccess = {GENERIC_WRITE, FILE_SHARE_READ, true};

// Empty when the command line holds the launcher alone (package mode).
std::vector<std::wstring> CommandLineArguments(const std::wstring& strCommandLine) {
    std::vector<std::wstring> args;
    if (!ostrel::HasArguments(strCommandLine)) return args;
    int nArgs = 0;
    LPWSTR* ppszArgs = ::CommandLineToArgvW(strCommandLine.c_str(), &nArgs);
    if (ppszArgs == nullptr) return args;
    for (int i = 0; i < nArgs; ++i) args.emplace_back(ppszArgs[i]);
    ::LocalFree(ppszArgs);
    return args;
}

bool IsFile(const std::wstring& strPath) {
    const DWORD dwAttributes = ::GetFileAttributesW(strPath.c_str());
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// What runs from the working folder: the program named on the command line, or the
// command script through the command interpreter.
struct LaunchPlan {
    bool bCommandMode = false;
    std::wstring strFile;
    std::wstring strParameters;        // as logged
    std::wstring strScriptParameters;  // what the command interpreter runs
    zivo::CHandle output;              // the script's standard output; invalid: dropped
    std::wstring strPlannedDeployment; // for a plan run's script (deploy_values.h)
};

using ostrel::RunEnd;
using ostrel::LaunchOutcome;

void RefuseSecondInstance() {
    ostrel::ShowNoticeBox(kTag, L"another installation in progress", CUtility::LoadText(IDS_OSTREL_ANOTHER_INSTANCE),
                          CUtility::LoadText(IDS_OSTREL_CAPTION), MB_ICONINFORMATION);
}

// Opens the package before anything else, logs the system, checks that the package
// is the running program and unpacks it. false, with the ending, when nothing of it
// may run; an entry that could not be written is noted and the run goes on.
bool UnpackOwnPackage(CUnPack& unpack, LaunchOutcome& outcome) {
    // The package is held from the first moment: from here on it cannot be renamed
    // or replaced, and it must be the file this program was started from.
    const BOOL bPackageOpen = unpack.OpenPackage();
    CUtility::OSInfo();
    if (!bPackageOpen) {
        // Opened later, it could be another file by then.
        CUtility::FileException(unpack.PackageOpenError(), CUtility::GetModulePath());
        CUtility::WriteLog(L"[%s] The package file cannot be opened, nothing is started.", kTag);
        outcome.end = RunEnd::PackageNotOpened;
        return false;
    }
    if (ostrel::MatchRunningImage(unpack.PackageHandle()) == ostrel::ImageMatch::Different) {
        CUtility::WriteLog(L"[%s] The package file is not the running program, nothing is started.", kTag);
        outcome.end = RunEnd::PackageNotRunningImage;
        return false;
    }
    unpack.RunUnPackThread();
    if (unpack.IsArchiveMissing()) {
        // A bare launcher: a script run from an empty folder could only fail, or
        // find another run.bat.
        CUtility::WriteLog(L"[%s] The package holds no archive, nothing is started.", kTag);
        outcome.end = RunEnd::NoArchive;
        return false;
    }
    if (unpack.IsPackageDamaged()) {
        CUtility::WriteLog(L"[%s] The package is damaged, nothing is started.", kTag);
        outcome.end = RunEnd::PackageDamaged;
        return false;
    }
    outcome.dwWriteError = unpack.WriteError();
    return true;
}

bool PlanProgram(const std::vector<std::wstring>& args, const std::wstring& strParameters, const std::wstring& strDir,
                 LaunchPlan& plan, LaunchOutcome& outcome) {
    plan.bCommandMode = true;
    plan.strFile = ostrel::QualifyProgram(args[1], strDir, GetSystemFolder(), IsFile);
    if (plan.strFile.empty()) {
        CUtility::WriteLog(L"[%s] Neither the package nor the system folder holds %s, nothing is started.", kTag,
                           args[1].c_str());
        outcome.end = RunEnd::ProgramNotFound;
        return false;
    }
    plan.strParameters = strParameters;
    return true;
}

bool PlanScript(const ostrel::RunChoice& choice, const std::wstring& strDir, LaunchPlan& plan,
                LaunchOutcome& outcome) {
    if (choice.bIgnoredArgument)
        CUtility::WriteLog(L"[%s] The argument \"%s\" is no switch and names no program: it is ignored.", kTag,
                           choice.strIgnored.c_str());
    if (!::SetCurrentDirectoryW(strDir.c_str())) {
        outcome.dwError = ::GetLastError();
        // run.bat would be looked for in whatever folder is current.
        CUtility::WriteLog(L"[%s] Cannot enter the working folder, nothing is started.", kTag);
        outcome.end = RunEnd::WorkingFolderNotCurrent;
        return false;
    }
    plan.strFile = ostrel::CommandInterpreterPath(GetWindowsFolder(), GetSystemFolder(), CUtility::IsPreVista(),
                                                  CUtility::IsWow64());
    const std::wstring strLogPath = CUtility::GetLogPath();
    const std::wstring& strScriptArguments = choice.strScriptArguments;
    plan.strScriptParameters = ostrel::ScriptParameters(strScriptArguments);
    // Without a temporary folder there is no log beside which the output could go.
    // A name that is not the launcher's own gives way to a fresh one beside it,
    // which the logged command line then names.
    std::wstring strOutput;
    if (!strLogPath.empty())
        plan.output = CUtility::OpenBesideLog(strLogPath.substr(strLogPath.find_last_of(L'\\') + 1) + L".txt",
                                              kScriptOutputAccess, &strOutput);
    const bool bOutputBesideLog = plan.output && strOutput.size() > 4;
    plan.strParameters = ostrel::PackageModeParameters(
        bOutputBesideLog ? strOutput.substr(0, strOutput.size() - 4) : strLogPath, strScriptArguments);
    if (!plan.output)
        CUtility::WriteLog(L"[%s] The script's output file is not the launcher's own, the output is dropped:%s.txt",
                           kTag, strLogPath.c_str());
    return true;
}

// Starts what the plan names; the process to wait for, invalid when the start
// failed or the shell gave none (both logged, and the ending noted).
zivo::CHandle StartPlanned(LaunchPlan& plan, const std::wstring& strDir, LaunchOutcome& outcome) {
    zivo::CHandle process;
    BOOL bStarted = FALSE;
    if (plan.bCommandMode) {
        // The program and whatever it starts learn of a planned deployment from this
        // launcher alone: whatever the launcher's caller put there is not passed on.
        ::SetEnvironmentVariableW(zivo::kPlannedDeploymentVariable,
                                  plan.strPlannedDeployment.empty() ? nullptr : plan.strPlannedDeployment.c_str());
        HANDLE hProcess = nullptr;
        bStarted = ostrel::StartProgram(plan.strFile, plan.strParameters, strDir, &hProcess);
        process.Reset(hProcess);
    } else {
        const std::wstring strEnvironment = zivo::EnvironmentBlock(ostrel::ScriptEnvironment(
            zivo::CurrentEnvironment(), GetSystemFolder(), GetWindowsFolder(), plan.strPlannedDeployment));
        process = ostrel::StartScript(plan.strFile, plan.strScriptParameters, strDir, plan.output.Get(),
                                      strEnvironment);
        bStarted = process ? TRUE : FALSE;
    }
    // Taken before anything else can overwrite it.
    const DWORD dwStartError = bStarted ? ERROR_SUCCESS : ::GetLastError();
    plan.output.Reset();
    if (!bStarted) {
        ::SetLastError(dwStartError);
        CUtility::WriteLog(L"[%s] execute fail", kTag);
        ::SetLastError(dwStartError);
        CUtility::WriteLog(L"[%s] Cannot start %s", kTag,
                           CUtility::DescribeError(dwStartError, plan.strFile).c_str());
        outcome.end = RunEnd::StartFailed;
        outcome.dwError = dwStartError;
        return {};
    }
    CUtility::WriteLog(L"[%s] execute succ 0x%08X", kTag,
                       static_cast<unsigned>(reinterpret_cast<UINT_PTR>(process.Get())));
    if (!process) outcome.end = RunEnd::NoProcessToWaitFor;
    return process;
}

// Plans, starts and waits for the child in the working folder; the outcome's end
// says how far it came.
void LaunchFromWorkingFolder(const std::vector<std::wstring>& args, const ostrel::RunChoice& choice,
                             const std::wstring& strProgramParameters, const std::wstring& strPlannedDeployment,
                             const std::wstring& strDir, LaunchOutcome& outcome) {
    LaunchPlan plan;
    plan.strPlannedDeployment = strPlannedDeployment;
    if (!(choice.mode == ostrel::RunMode::Command ? PlanProgram(args, strProgramParameters, strDir, plan, outcome)
                                                  : PlanScript(choice, strDir, plan, outcome)))
        return;
    CUtility::WriteLog(L"[%s] dir:%s file:%s param:%s", kTag, strDir.c_str(), plan.strFile.c_str(),
                       plan.strParameters.c_str());
    zivo::CHandle process = StartPlanned(plan, strDir, outcome);
    if (!process) return;
    CUtility::WriteLog(L"[%s] execute wait pid:%d", kTag, static_cast<int>(::GetProcessId(process.Get())));
    outcome.end = RunEnd::ChildEnded;
    outcome.dwChildExitCode = ostrel::WaitForEnd(process.Get());
}

// A start that failed, or gave no process to wait for, leaves the working folder:
// what was started may still be using it.
bool LeavesWorkingFolder(RunEnd end) { return end == RunEnd::StartFailed || end == RunEnd::NoProcessToWaitFor; }

} // namespace

void CUnPackFileApp::SaveDeployCodeFromName() {
    ostrel::DeployCode code;
    if (!ostrel::ParseDeployCode(CUtility::GetModulePath(), code)) return;
    if (!m_bPlan) {
        ostrel::StoreDeployCode(code);
        return;
    }
    // A plan changes nothing: it says what a run would write, and the checker's plan
    // shows it too.
    CUtility::WriteLog(L"[%s] Plan: the deployment code is not stored; a run would write %s",
                       L"CUnPackFileApp::SaveDeployCodeFromName", ostrel::PlannedDeployLine(code).c_str());
    m_strPlannedDeployment = zivo::PlannedDeploymentText(code.strRegion, code.strCode.size());
}

void CUnPackFileApp::ShowUsage(const ostrel::RunChoice& choice) {
    std::wstring strRefused;
    for (const std::wstring& strArgument : choice.refused) {
        CUtility::WriteLog(L"[%s] \"%s\" is no switch of this package, nothing is unpacked.", kTag,
                           strArgument.c_str());
        strRefused += L"\"" + strArgument + L"\" is no switch of this package.\n";
    }
    const std::wstring strPath = CUtility::GetModulePath();
    const std::wstring strText = ostrel::UsageText(strPath.substr(strPath.find_last_of(L'\\') + 1));
    for (size_t start = 0; start < strText.size();) {
        size_t end = strText.find(L'\n', start);
        if (end == std::wstring::npos) end = strText.size();
        CUtility::WriteLog(L"[%s] %s", kTag, strText.substr(start, end - start).c_str());
        start = end + 1;
    }
    if (!choice.bSilent)
        ostrel::ShowNoticeBox(kTag, L"usage", strRefused.empty() ? strText : strRefused + L"\n" + strText,
                              CUtility::LoadText(IDS_OSTREL_CAPTION), MB_ICONINFORMATION);
}

LaunchOutcome CUnPackFileApp::Run() {
    LaunchOutcome outcome;
    const std::vector<std::wstring> args = CommandLineArguments(m_strCommandLine);
    const ostrel::RunChoice choice = ostrel::ChooseRun(args);
    // What command mode hands its program: a plan asked of it is a plan here too.
    const std::wstring strProgramParameters =
        choice.mode == ostrel::RunMode::Command ? ostrel::CommandModeParameters(m_strCommandLine, args) : L"";
    m_bPlan = choice.mode == ostrel::RunMode::Command ? ostrel::ParametersAskForPlan(strProgramParameters)
                                                       : choice.bPlan;
    if (choice.mode == ostrel::RunMode::Usage || choice.mode == ostrel::RunMode::Refused) {
        // Nothing is unpacked, whoever else runs.
        ShowUsage(choice);
        outcome.end = choice.mode == ostrel::RunMode::Usage ? RunEnd::Usage : RunEnd::SwitchRefused;
        return outcome;
    }
    if (m_instanceMutex.IsHeldElsewhere()) {
        RefuseSecondInstance();
        outcome.end = RunEnd::SecondInstance;
        return outcome;
    }
    CUnPack unpack(CUtility::GetModulePath());
    if (!UnpackOwnPackage(unpack, outcome)) return outcome;
    if (outcome.dwWriteError != ERROR_SUCCESS) {
        // A payload file missing from the working folder would be looked for
        // elsewhere (a bare name of the script along the search path): nothing runs.
        CUtility::WriteLog(L"[%s] An entry could not be written, nothing is started.", kTag);
        outcome.end = RunEnd::EntryNotWritten;
        unpack.CleanUnPackDir();
        return outcome;
    }
    SaveDeployCodeFromName();

    const std::wstring strDir = unpack.GetUnPackDir();
    if (!unpack.IsUnPackDirReady()) {
        // The folder may hold what another process put there: nothing runs from it.
        CUtility::WriteLog(L"[%s] No working folder of its own, nothing is started.", kTag);
        outcome.end = RunEnd::NoWorkingFolder;
        return outcome;
    }
    LaunchFromWorkingFolder(args, choice, strProgramParameters, m_strPlannedDeployment, strDir, outcome);
    if (LeavesWorkingFolder(outcome.end)) return outcome;
    unpack.CleanUnPackDir();
    if (outcome.end == RunEnd::ChildEnded)
        CUtility::WriteLog(L"[%s] execute done code:%d", kTag, static_cast<int>(outcome.dwChildExitCode));
    return outcome;
}

BOOL CUnPackFileApp::InitInstance() {
    m_outcome = Run();
    // A second launcher leaves the log to the first (its box aside).
    if (m_outcome.end == RunEnd::SecondInstance) return FALSE;
    if (m_outcome.dwWriteError != ERROR_SUCCESS)
        CUtility::WriteLog(L"[%s] Not every entry was written (error %lu).", kTag, m_outcome.dwWriteError);
    CUtility::WriteLog(L"[%s] exit code:%lu", kTag, ExitCode());
    return FALSE;
}
