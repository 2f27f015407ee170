#pragma once
// Starting the checker's child processes: installers, uninstallers, the installed
// product's programs. Every form copies the command line into a writable buffer
// of its own, starts with CREATE_DEFAULT_ERROR_MODE and closes what it opened.
#include <windows.h>

#include <string>

// Hidden, inheriting handles, in the current folder; waits without a time limit.
// Nonzero when the process was started.
BOOL RunHiddenAndWait(const std::wstring& strCommandLine);

// How a run with a time limit ended.
enum class BoundedRunEnd { NotStarted, Ended, TimedOut };
struct SBoundedRun {
    BoundedRunEnd end = BoundedRunEnd::NotStarted;
    DWORD dwExitCode = 0;  // with Ended
};
// The exit code a process ended for running too long is given.
inline constexpr DWORD kTimedOutExitCode = ERROR_TIMEOUT;

// As RunHiddenAndWait, but waits at most dwLimitMs: a process still running then
// is ended (TerminateProcess) before this returns.
SBoundedRun RunHiddenWithin(const std::wstring& strCommandLine, DWORD dwLimitMs);
// strProgram (a full path) with that command line, hidden, inheriting nothing, in
// strFolder; waits at most dwLimitMs as RunHiddenWithin does.
SBoundedRun RunProgramHiddenWithin(const std::wstring& strProgram, const std::wstring& strCommandLine,
                                   const std::wstring& strFolder, DWORD dwLimitMs);

// Does not wait; *pInfo receives the handles, which the caller closes. With
// bPathInCommandLine the command line is "path args" (or the path alone) and no
// application name is passed; otherwise strPath is the application name and the
// command line is pszArgs alone.
BOOL LaunchProcess(const std::wstring& strPath, PROCESS_INFORMATION* pInfo, const wchar_t* pszArgs,
                   const std::wstring& strWorkFolder, WORD wShow, BOOL bPathInCommandLine);

// The checker's own token and environment, with the profile variables of the user
// of its session (kUserProfileVariableNames) taken from that user's environment;
// shown normally, nothing inherited. Does not wait.
BOOL LaunchWithUserEnvironment(const std::wstring& strCommandLine, PROCESS_INFORMATION* pInfo,
                               const std::wstring& strWorkFolder);

// The program to pass as application name for a command line: the system's
// msiexec.exe when the line starts with the bare name "msiexec" (or
// "msiexec.exe", any case), so that neither the checker's folder nor the current
// folder can supply one; empty for any other line. systemFolder has no trailing
// backslash.
std::wstring SystemInstallerFor(const std::wstring& commandLine, const std::wstring& systemFolder);

// The current folder, as the runner and the uninstaller use it; empty when it
// does not fit MAX_PATH.
std::wstring CurrentFolder();
