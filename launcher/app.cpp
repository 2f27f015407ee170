#include "app.h"

#include <shellapi.h>

#include <string>
#include <vector>

#include "deploy_code.h"
#include "launch_command.h"
#include "ostrel_resource.h"
#include "own_file.h"
#include "running_image.h"
#include "system_folders.h"
#include "unpack.h"
#include "utility.h"

const wchar_t kInstanceMutexName[] = L"Global\\{E6F1A8C3-9B5D-4C27-8A4E-D3B7F0C2E915}";

namespace {

constexpr wchar_t kTag[] = L"CUnPackFileApp::InitInstance";
// The child is waited for in periods of this length.
constexpr DWORD kPollIntervalMs = 3000;

// Empty when the command line holds the launcher alone (package mode).
std::vector<std::wstring> CommandLineArguments() {
    std::vector<std::wstring> args;
    if (!ostrel::HasArguments(::GetCommandLineW())) return args;
    int nArgs = 0;
    LPWSTR* ppszArgs = ::CommandLineToArgvW(::GetCommandLineW(), &nArgs);
    if (ppszArgs == nullptr) return args;
    for (int i = 0; i < nArgs; ++i) args.emplace_back(ppszArgs[i]);
    ::LocalFree(ppszArgs);
    return args;
}

bool IsFile(const std::wstring& strPath) {
    const DWORD dwAttributes = ::GetFileAttributesW(strPath.c_str());
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The command interpreter, hidden, in the working folder, its standard output going
// to the file the launcher opened (standard error stays as it is). Its console has
// no window at all: console programs the script starts share it unseen, and no
// window (nor, under Wine, a desktop process) has to be made for it.
BOOL StartScript(const std::wstring& strInterpreter, const std::wstring& strDir, HANDLE hOutput,
                 PROCESS_INFORMATION* pInfo) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    if (hOutput != nullptr) {
        // The one handle the child inherits; the launcher's others are not inheritable.
        ::SetHandleInformation(hOutput, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        startup.dwFlags |= STARTF_USESTDHANDLES;
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = hOutput;
        startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    }
    std::wstring strCommandLine = L"\"" + strInterpreter + L"\" " + ostrel::kScriptParameters;
    return ::CreateProcessW(strInterpreter.c_str(), strCommandLine.data(), nullptr, nullptr,
                            hOutput != nullptr ? TRUE : FALSE, CREATE_NO_WINDOW, nullptr, strDir.c_str(),
                            &startup, pInfo);
}

} // namespace

CInstanceMutex::CInstanceMutex(const wchar_t* pszName)
    : m_hMutex(::CreateMutexW(nullptr, FALSE, pszName)), m_dwCreateError(::GetLastError()) {}

BOOL CInstanceMutex::IsHeldElsewhere() const {
    return m_dwCreateError == ERROR_ALREADY_EXISTS || m_dwCreateError == ERROR_ACCESS_DENIED;
}

void CUnPackFileApp::SaveDeployCodeFromName() {
    ostrel::DeployCode code;
    if (ostrel::ParseDeployCode(CUtility::GetModulePath(), code)) ostrel::StoreDeployCode(code);
}

BOOL CUnPackFileApp::InitInstance() {
    if (m_instanceMutex.IsHeldElsewhere()) {
        ::MessageBoxW(nullptr, CUtility::LoadText(IDS_OSTREL_ANOTHER_INSTANCE).c_str(),
                      CUtility::LoadText(IDS_OSTREL_CAPTION).c_str(), MB_OK | MB_ICONINFORMATION);
        return FALSE;
    }
    // The package is held from the first moment: from here on it cannot be renamed
    // or replaced, and it must be the file this program was started from.
    CUnPack unpack(CUtility::GetModulePath());
    const BOOL bPackageOpen = unpack.OpenPackage();
    CUtility::OSInfo();
    if (bPackageOpen && ostrel::MatchRunningImage(unpack.PackageHandle()) == ostrel::ImageMatch::Different) {
        CUtility::WriteLog(L"[%s] The package file is not the running program, nothing is started.", kTag);
        return FALSE;
    }
    unpack.RunUnPackThread();
    if (unpack.IsPackageDamaged()) {
        CUtility::WriteLog(L"[%s] The package is damaged, nothing is started.", kTag);
        return FALSE;
    }

    SHELLEXECUTEINFOW request = {};
    request.cbSize = sizeof(request);
    request.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    request.lpVerb = L"open";
    request.nShow = SW_HIDE;

    SaveDeployCodeFromName();

    const std::vector<std::wstring> args = CommandLineArguments();
    const std::wstring strDir = unpack.GetUnPackDir();
    if (!unpack.IsUnPackDirReady()) {
        // The folder may hold what another process put there: nothing runs from it.
        CUtility::WriteLog(L"[%s] No working folder of its own, nothing is started.", kTag);
        return FALSE;
    }
    const bool bCommandMode = ostrel::IsCommandMode(args);
    std::wstring strFile;
    std::wstring strParameters;
    zivo::CHandle output;
    if (bCommandMode) {
        strFile = ostrel::QualifyProgram(args[1], strDir, GetSystemFolder(), IsFile);
        if (strFile.empty()) {
            CUtility::WriteLog(L"[%s] Neither the package nor the system folder holds %s, nothing is started.",
                               kTag, args[1].c_str());
            unpack.CleanUnPackDir();
            return FALSE;
        }
        strParameters = ostrel::CommandModeParameters(::GetCommandLineW(), args);
        request.lpDirectory = strDir.c_str();
        request.nShow = SW_SHOWNORMAL;
    } else {
        if (!::SetCurrentDirectoryW(strDir.c_str())) {
            // run.bat would be looked for in whatever folder is current.
            CUtility::WriteLog(L"[%s] Cannot enter the working folder, nothing is started.", kTag);
            unpack.CleanUnPackDir();
            return FALSE;
        }
        strFile = ostrel::CommandInterpreterPath(GetWindowsFolder(), GetSystemFolder(),
                                                 CUtility::IsPreVista(), CUtility::IsWow64());
        const std::wstring strLogPath = CUtility::GetLogPath();
        strParameters = ostrel::PackageModeParameters(strLogPath);
        // Without a temporary folder there is no log beside which the output could go.
        if (!strLogPath.empty()) output = ostrel::OpenOwnFile(strLogPath + L".txt", ostrel::OwnFileMode::Truncate);
        if (!output)
            CUtility::WriteLog(L"[%s] The script's output file is not the launcher's own, the output is dropped:%s.txt",
                               kTag, strLogPath.c_str());
    }
    CUtility::WriteLog(L"[%s] dir:%s file:%s param:%s", kTag, strDir.c_str(), strFile.c_str(),
                       strParameters.c_str());

    BOOL bStarted = FALSE;
    HANDLE hProcess = nullptr;
    if (bCommandMode) {
        request.lpFile = strFile.c_str();
        request.lpParameters = strParameters.c_str();
        bStarted = ::ShellExecuteExW(&request);
        hProcess = bStarted ? request.hProcess : nullptr;
    } else {
        PROCESS_INFORMATION info = {};
        bStarted = StartScript(strFile, strDir, output.Get(), &info);
        if (bStarted) {
            ::CloseHandle(info.hThread);
            hProcess = info.hProcess;
        }
        output.Reset();
    }
    if (!bStarted) {
        CUtility::WriteLog(L"[%s] execute fail", kTag);
        return FALSE;
    }
    CUtility::WriteLog(L"[%s] execute succ 0x%08X", kTag,
                       static_cast<unsigned>(reinterpret_cast<UINT_PTR>(hProcess)));
    if (hProcess == nullptr) return FALSE;
    zivo::CHandle process(hProcess);
    CUtility::WriteLog(L"[%s] execute wait pid:%d", kTag, static_cast<int>(::GetProcessId(process.Get())));
    // The end is judged by the process object, not by the exit code: a child may
    // well exit with the code that otherwise means "still active". The run ends the
    // moment the child does.
    while (::WaitForSingleObject(process.Get(), kPollIntervalMs) == WAIT_TIMEOUT) {
    }
    DWORD dwExitCode = 0;
    ::GetExitCodeProcess(process.Get(), &dwExitCode);
    process.Reset();
    unpack.CleanUnPackDir();
    CUtility::WriteLog(L"[%s] execute done code:%d", kTag, static_cast<int>(dwExitCode));
    return FALSE;
}
