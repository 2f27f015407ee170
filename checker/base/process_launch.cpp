/*
 * Starts child processes through one helper, Start, which copies the command line into a writable
 * buffer, maps a leading msiexec to the system folder's copy when no program is named, and calls
 * CreateProcessW. The hidden runners pass the new process to WaitWithin, which waits up to a
 * limit, ends an overrun one with kTimedOutExitCode and reports how it finished. The two launch
 * functions hand the process information back to the caller instead. LaunchWithUserEnvironment
 * adds the user's profile variables to the checker's own environment.
 */
#include "base/process_launch.h"


#include <vector>

#include "base/check_log.h"
#include "environment_block.h"
#include "handles.h"
#include "impersonate_user.h"
#include "system_library.h"

namespace {

struct SStart {
    const wchar_t* pszApplication = nullptr;  // null: taken from the command line
    BOOL bInherit = TRUE;
    DWORD dwFlags = CREATE_DEFAULT_ERROR_MODE;
    void* pEnvironment = nullptr;
    const wchar_t* pszFolder = nullptr;
    WORD wShow = SW_SHOWNORMAL;
};

BOOL Start(const std::wstring& commandLine, const SStart& start, PROCESS_INFORMATION* pInfo) {
    // CreateProcessW may write into the command line.
    std::vector<wchar_t> buffer(commandLine.size() + 1, L'\0');
    commandLine.copy(buffer.data(), commandLine.size());

    std::wstring installer;
    const wchar_t* application = start.pszApplication;
    // Only when no program is named: a command starting with msiexec then runs the system folder's
    // msiexec.exe, not one found through the search order.
    if (application == nullptr) {
        installer = SystemInstallerFor(commandLine, GetSystemFolder());
        if (!installer.empty()) application = installer.c_str();
    }
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = start.wShow;
    PROCESS_INFORMATION pi = {};
    const BOOL ok = ::CreateProcessW(application, buffer.data(), nullptr, nullptr, start.bInherit,
                                     start.dwFlags, start.pEnvironment, start.pszFolder, &si, &pi);
    // Filled even when the start failed; on success the handles copied out are the caller's to
    // close.
    if (pInfo) *pInfo = pi;
    return ok;
}

// How long a terminated process is given to be gone: the end takes effect
// asynchronously, and the next step must not meet it still holding files.
constexpr DWORD kTerminationWaitMs = 10000;

SBoundedRun WaitWithin(const PROCESS_INFORMATION& pi, DWORD dwLimitMs) {
    zivo::CHandle process(pi.hProcess);
    zivo::CHandle thread(pi.hThread);
    SBoundedRun run;
    // A process still running at the limit is ended with kTimedOutExitCode; with INFINITE the wait
    // never times out, so the result is Ended.
    if (::WaitForSingleObject(process.Get(), dwLimitMs) == WAIT_TIMEOUT &&
        ::TerminateProcess(process.Get(), kTimedOutExitCode)) {
        ::WaitForSingleObject(process.Get(), kTerminationWaitMs);
        run.end = BoundedRunEnd::TimedOut;
        return run;
    }
    // Ended in time, or just as the limit passed (it could not be terminated then).
    ::WaitForSingleObject(process.Get(), kTerminationWaitMs);
    run.end = BoundedRunEnd::Ended;
    // An exit code that cannot be read is reported as 0.
    if (!::GetExitCodeProcess(process.Get(), &run.dwExitCode)) run.dwExitCode = 0;
    return run;
}

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
    const size_t n = wcslen(prefix);
    // Ordinal, case-ignoring comparison of the first n characters only, so "MSIEXEC /i" matches
    // the prefix "msiexec".
    return text.size() >= n && ::CompareStringOrdinal(text.c_str(), static_cast<int>(n), prefix,
                                                      static_cast<int>(n), TRUE) == CSTR_EQUAL;
}

} // namespace

std::wstring SystemInstallerFor(const std::wstring& commandLine, const std::wstring& systemFolder) {
    if (systemFolder.empty()) return {};
    // The name must end the line or be followed by a space or tab. So "msiexec /i a.msi" with
    // folder C:\Windows\System32 gives C:\Windows\System32\msiexec.exe, while "msiexecx" or a
    // quoted name gives nothing.
    for (const wchar_t* name : {L"msiexec.exe", L"msiexec"}) {
        const size_t n = wcslen(name);
        if (StartsWithNoCase(commandLine, name) &&
            (commandLine.size() == n || commandLine[n] == L' ' || commandLine[n] == L'\t'))
            return systemFolder + L"\\msiexec.exe";
    }
    return {};
}

std::wstring CurrentFolder() {
    wchar_t folder[MAX_PATH];
    const DWORD n = ::GetCurrentDirectoryW(MAX_PATH, folder);
    // GetCurrentDirectoryW returns the size it needs when the buffer is too small, so an n of
    // MAX_PATH or more gives an empty folder, as does failure.
    return (n == 0 || n >= MAX_PATH) ? std::wstring() : std::wstring(folder, n);
}

BOOL RunHiddenAndWait(const std::wstring& strCommandLine) {
    return RunHiddenWithin(strCommandLine, INFINITE).end != BoundedRunEnd::NotStarted;
}

SBoundedRun RunHiddenWithin(const std::wstring& strCommandLine, DWORD dwLimitMs) {
    SStart start;
    start.wShow = SW_HIDE;
    const std::wstring folder = CurrentFolder();
    // An empty folder passes null, leaving CreateProcessW to use the caller's current directory.
    start.pszFolder = folder.empty() ? nullptr : folder.c_str();
    PROCESS_INFORMATION pi = {};
    if (!Start(strCommandLine, start, &pi)) return {};
    return WaitWithin(pi, dwLimitMs);
}

SBoundedRun RunProgramHiddenWithin(const std::wstring& strProgram, const std::wstring& strCommandLine,
                                   const std::wstring& strFolder, DWORD dwLimitMs) {
    SStart start;
    start.pszApplication = strProgram.c_str();
    // Unlike RunHiddenWithin, the child inherits no handles, and the program path is given apart
    // from the command line.
    start.bInherit = FALSE;
    start.wShow = SW_HIDE;
    start.pszFolder = strFolder.empty() ? nullptr : strFolder.c_str();
    PROCESS_INFORMATION pi = {};
    if (!Start(strCommandLine, start, &pi)) return {};
    return WaitWithin(pi, dwLimitMs);
}

BOOL LaunchProcess(const std::wstring& strPath, PROCESS_INFORMATION* pInfo, const wchar_t* pszArgs,
                   const std::wstring& strWorkFolder, WORD wShow, BOOL bPathInCommandLine) {
    SStart start;
    start.wShow = wShow;
    start.pszFolder = strWorkFolder.empty() ? nullptr : strWorkFolder.c_str();
    std::wstring commandLine;
    // With the flag, path and arguments join into one command line: C:\a\b.exe and /q give
    // "C:\a\b.exe /q". Without it, the path is the application name and the command line holds the
    // arguments alone.
    if (bPathInCommandLine) {
        commandLine = strPath;
        if (pszArgs != nullptr) commandLine += std::wstring(L" ") + pszArgs;
    } else {
        start.pszApplication = strPath.c_str();
        if (pszArgs != nullptr) commandLine = pszArgs;
    }
    return Start(commandLine, start, pInfo);
}

BOOL LaunchWithUserEnvironment(const std::wstring& strCommandLine, PROCESS_INFORMATION* pInfo,
                               const std::wstring& strWorkFolder) {
    // The user of the checker's session, or the owner of the desktop process.
    zivo::CHandle token;
    HANDLE hToken = nullptr;
    if (GetUserToken(static_cast<DWORD>(-1), &hToken)) token.Reset(hToken);

    using CreateFn = BOOL(WINAPI*)(LPVOID*, HANDLE, BOOL);
    using DestroyFn = BOOL(WINAPI*)(LPVOID);
    const TSystemFunction<CreateFn> createEnvironment(L"userenv.dll", "CreateEnvironmentBlock");
    const TSystemFunction<DestroyFn> destroyEnvironment(L"userenv.dll", "DestroyEnvironmentBlock");
    void* pEnvironment = nullptr;
    // No token, missing userenv functions or a failed block each leave pEnvironment null, and the
    // child then inherits the checker's own environment.
    if (token && createEnvironment && destroyEnvironment &&
        !createEnvironment.Get()(&pEnvironment, token.Get(), FALSE))
        pEnvironment = nullptr;

    SStart start;
    start.bInherit = FALSE;
    std::wstring block;
    if (pEnvironment != nullptr) {
        // The installer runs as SYSTEM: its environment is the checker's own, and the
        // user's block gives only where that user's profile lies and who the user is.
        const zivo::SEnvironmentMerge merge =
            zivo::TakeUserVariables(zivo::CurrentEnvironment(),
                                    zivo::VariablesOfBlock(static_cast<const wchar_t*>(pEnvironment)),
                                    zivo::kUserProfileVariableNames);
        destroyEnvironment.Get()(pEnvironment);
        if (!merge.taken.empty()) {
            std::wstring names;
            for (const std::wstring& name : merge.taken) names += (names.empty() ? L"" : L", ") + name;
            WriteCheckLog(L"User environment: the user's %s", names.c_str());
        }
        block = zivo::EnvironmentBlock(merge.variables);
        // block must outlive the Start call below, because the environment pointer points into it;
        // its wide characters need CREATE_UNICODE_ENVIRONMENT.
        start.pEnvironment = block.data();
        start.dwFlags |= CREATE_UNICODE_ENVIRONMENT;
    }
    start.pszFolder = strWorkFolder.empty() ? nullptr : strWorkFolder.c_str();
    return Start(strCommandLine, start, pInfo);
}
