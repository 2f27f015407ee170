#include "app.h"

#include <shellapi.h>

#include <string>
#include <vector>

#include "deploy_code.h"
#include "launch_command.h"
#include "ostrel_resource.h"
#include "unpack.h"
#include "utility.h"

const wchar_t kInstanceMutexName[] = L"Global\\{E6F1A8C3-9B5D-4C27-8A4E-D3B7F0C2E915}";

namespace {

constexpr wchar_t kTag[] = L"CUnPackFileApp::InitInstance";
constexpr DWORD kPollIntervalMs = 3000;

std::vector<std::wstring> CommandLineArguments() {
    std::vector<std::wstring> args;
    int nArgs = 0;
    LPWSTR* ppszArgs = ::CommandLineToArgvW(::GetCommandLineW(), &nArgs);
    if (ppszArgs == nullptr) return args;
    for (int i = 0; i < nArgs; ++i) args.emplace_back(ppszArgs[i]);
    ::LocalFree(ppszArgs);
    return args;
}

std::wstring SystemFolder(UINT(WINAPI* pfnQuery)(LPWSTR, UINT)) {
    wchar_t szFolder[MAX_PATH] = {};
    const UINT cch = pfnQuery(szFolder, MAX_PATH);
    return cch > 0 && cch < MAX_PATH ? std::wstring(szFolder, cch) : std::wstring();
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
    CUtility::OSInfo();

    CUnPack unpack(CUtility::GetModulePath());
    unpack.RunUnPackThread();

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
    std::wstring strFile;
    std::wstring strParameters;
    if (ostrel::IsCommandMode(args)) {
        strFile = args[1];
        strParameters = ostrel::CommandModeParameters(::GetCommandLineW(), args);
        request.lpDirectory = strDir.c_str();
        request.nShow = SW_SHOWNORMAL;
    } else {
        ::SetCurrentDirectoryW(strDir.c_str());
        strFile = ostrel::CommandInterpreterPath(SystemFolder(::GetSystemWindowsDirectoryW),
                                                 SystemFolder(::GetSystemDirectoryW),
                                                 CUtility::IsPreVista(), CUtility::IsWow64());
        strParameters = ostrel::PackageModeParameters(CUtility::GetLogPath());
    }
    request.lpFile = strFile.c_str();
    request.lpParameters = strParameters.c_str();
    CUtility::WriteLog(L"[%s] dir:%s file:%s param:%s", kTag, strDir.c_str(), strFile.c_str(),
                       strParameters.c_str());

    if (!::ShellExecuteExW(&request)) {
        CUtility::WriteLog(L"[%s] execute fail", kTag);
        return FALSE;
    }
    CUtility::WriteLog(L"[%s] execute succ 0x%08X", kTag,
                       static_cast<unsigned>(reinterpret_cast<UINT_PTR>(request.hProcess)));
    if (request.hProcess == nullptr) return FALSE;
    zivo::CHandle process(request.hProcess);
    CUtility::WriteLog(L"[%s] execute wait pid:%d", kTag, static_cast<int>(::GetProcessId(process.Get())));
    // The end is judged by the process object, not by the exit code: a child may
    // well exit with the code that otherwise means "still active".
    do {
        ::Sleep(kPollIntervalMs);
    } while (::WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT);
    DWORD dwExitCode = 0;
    ::GetExitCodeProcess(process.Get(), &dwExitCode);
    process.Reset();
    unpack.CleanUnPackDir();
    CUtility::WriteLog(L"[%s] execute done code:%d", kTag, static_cast<int>(dwExitCode));
    return FALSE;
}
